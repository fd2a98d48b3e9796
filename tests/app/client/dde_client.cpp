// A client of the running main program in the main program's tests: it
// links the platform layer only, as an outside program does, and does what
// its arguments say, in order, telling what happened line by line on its
// standard output:
//   connect         DdeConnect to "Tarvex"/"Imaging"; when the service is
//                   not there yet, waits (bounded) for it to register
//   request=TEXT    a request transaction; an answer "1,<id>" keeps <id>
//   exec=TEXT       an execute transaction
//   raw=TEXT        the shell's road: WM_DDE_INITIATE to every window with
//                   no topic, then WM_DDE_EXECUTE with TEXT to the window
//                   that answered
//   close           posts WM_CLOSE to the main program's frame
//   advise=ITEM     starts an advise link on the item
//   unadvise=ITEM   stops it
//   waitadvise      waits for the next advise data: its item, length, text
//   poke=ITEM|TEXT  a poke transaction of the text to the item
//   waitdocwin      asks "GetDocWins" until a document window is open
//                   (bounded) and keeps the first window's id
// "{id}" in a text stands for the id kept last. The program waits for
// events only, each wait bounded so that a broken server fails the test.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tarvexplat.h"

namespace {

constexpr DWORD kWaitMs = 15000;
constexpr UINT kGotRegister = WM_USER + 2;
constexpr UINT kGotAck = WM_USER + 3;
constexpr UINT kGotAdvise = WM_USER + 4;

DWORD g_dde = 0;
HCONV g_conv = nullptr;
bool g_registered = false;
std::string g_id;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  putchar('\n');
  fflush(stdout);
}

std::string ddeText(HDDEDATA data) {
  const DWORD n = DdeGetData(data, nullptr, 0, 0);
  std::string t(n, '\0');
  if (n != 0) DdeGetData(data, t.data(), n, 0);
  while (!t.empty() && t.back() == '\0') t.pop_back();
  return t;
}

std::string g_adviseItem, g_adviseData;
size_t g_adviseLength = 0;

HDDEDATA clientCallback(UINT type, UINT, HCONV, HSZ, HSZ item, HDDEDATA data, uintptr_t, uintptr_t) {
  if (type == XTYP_REGISTER) {
    g_registered = true;
    PostThreadMessage(GetCurrentThreadId(), kGotRegister, 0, 0);
  }
  if (type == XTYP_ADVDATA) {
    char name[64] = "";
    DdeQueryString(g_dde, item, name, sizeof name, CP_WINANSI);
    g_adviseItem = name;
    g_adviseLength = data != nullptr ? DdeGetData(data, nullptr, 0, 0) : 0;
    g_adviseData = data != nullptr ? ddeText(data) : "";
    PostThreadMessage(GetCurrentThreadId(), kGotAdvise, 0, 0);
    return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
  }
  return nullptr;
}

/* Runs the loop until a thread message of the kind arrives (or the bound
 * passes). */
bool loopUntil(UINT kind, DWORD ms) {
  const uintptr_t timer = SetTimer(nullptr, 0, ms, nullptr);
  MSG m;
  bool got = false;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == kind) {
      got = true;
      break;
    }
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  return got;
}

std::string withId(std::string text) {
  const size_t at = text.find("{id}");
  if (at != std::string::npos) text.replace(at, 4, g_id);
  return text;
}

void connect() {
  HSZ service = DdeCreateStringHandle(g_dde, "Tarvex", CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(g_dde, "Imaging", CP_WINANSI);
  g_conv = DdeConnect(g_dde, service, topic, nullptr);
  // The service registers once the frame is made: the notice comes to
  // every instance that was there before, so none is missed.
  if (g_conv == nullptr && (g_registered || loopUntil(kGotRegister, kWaitMs)))
    g_conv = DdeConnect(g_dde, service, topic, nullptr);
  say("connect %d", g_conv != nullptr);
  DdeFreeStringHandle(g_dde, service);
  DdeFreeStringHandle(g_dde, topic);
}

void request(const std::string& text) {
  HSZ item = DdeCreateStringHandle(g_dde, text.c_str(), CP_WINANSI);
  DWORD flags = 0;
  HDDEDATA r = item != nullptr ? DdeClientTransaction(nullptr, 0, g_conv, item, CF_TEXT, XTYP_REQUEST, kWaitMs, &flags)
                               : nullptr;
  const std::string answer = r != nullptr ? ddeText(r) : "(none)";
  if (answer.rfind("1,", 0) == 0) g_id = answer.substr(2);
  say("request %s", answer.c_str());
  if (r != nullptr) DdeFreeDataHandle(r);
  if (item != nullptr) DdeFreeStringHandle(g_dde, item);
}

// The answer of a request, empty for none.
std::string answerOf(const char* text) {
  HSZ item = DdeCreateStringHandle(g_dde, text, CP_WINANSI);
  DWORD flags = 0;
  HDDEDATA r = item != nullptr ? DdeClientTransaction(nullptr, 0, g_conv, item, CF_TEXT, XTYP_REQUEST, kWaitMs, &flags)
                               : nullptr;
  std::string answer = r != nullptr ? ddeText(r) : "";
  if (r != nullptr) DdeFreeDataHandle(r);
  if (item != nullptr) DdeFreeStringHandle(g_dde, item);
  return answer;
}

// Another client opens the window: asked again after each tick of a timer,
// in the message loop, until one is there.
void waitDocwin() {
  const DWORD start = GetTickCount();
  std::string answer;
  while ((answer = answerOf("GetDocWins")).empty() || answer == "0") {
    if (GetTickCount() - start >= kWaitMs) break;
    const uintptr_t timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
      DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
  }
  const size_t comma = answer.find(',');
  if (comma != std::string::npos) g_id = answer.substr(comma + 1, answer.find(',', comma + 1) - comma - 1);
  say("docwin %d", comma != std::string::npos ? 1 : 0);
}

void execute(const std::string& text) {
  DWORD flags = 0xFFFF;
  DdeClientTransaction(text.c_str(), static_cast<DWORD>(text.size() + 1), g_conv, nullptr, CF_TEXT, XTYP_EXECUTE,
                       kWaitMs, &flags);
  say("exec flags 0x%X", flags);
}

void advise(const std::string& text, UINT type) {
  HSZ item = DdeCreateStringHandle(g_dde, text.c_str(), CP_WINANSI);
  DWORD flags = 0;
  HDDEDATA r = DdeClientTransaction(nullptr, 0, g_conv, item, CF_TEXT, type, kWaitMs, &flags);
  say("%s %d", type == XTYP_ADVSTART ? "advise" : "unadvise", r != nullptr ? 1 : 0);
  DdeFreeStringHandle(g_dde, item);
}

void waitAdvise() {
  if (!loopUntil(kGotAdvise, kWaitMs)) {
    say("advdata none");
    return;
  }
  say("advdata %s %zu '%s'", g_adviseItem.c_str(), g_adviseLength, g_adviseData.c_str());
}

void poke(const std::string& value) {
  const size_t bar = value.find('|');
  const std::string name = value.substr(0, bar);
  const std::string text = bar == std::string::npos ? "" : value.substr(bar + 1);
  HSZ item = DdeCreateStringHandle(g_dde, name.c_str(), CP_WINANSI);
  DWORD flags = 0xFFFF;
  DdeClientTransaction(text.c_str(), static_cast<DWORD>(text.size() + 1), g_conv, item, CF_TEXT, XTYP_POKE, kWaitMs,
                       &flags);
  say("poke flags 0x%X", flags);
  DdeFreeStringHandle(g_dde, item);
}

// The shell's road, the client's side.
HWND g_rawServer = nullptr;
HGLOBAL g_rawBlock = nullptr;

LRESULT rawClientProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DDE_ACK && g_rawBlock == nullptr) {
    // The answer to the initiate, sent: the atoms are ours to delete.
    char app[64] = "", topic[64] = "";
    GlobalGetAtomName(LOWORD(l), app, sizeof app);
    GlobalGetAtomName(HIWORD(l), topic, sizeof topic);
    GlobalDeleteAtom(LOWORD(l));
    GlobalDeleteAtom(HIWORD(l));
    if (g_rawServer == nullptr) g_rawServer = reinterpret_cast<HWND>(w);
    say("rawinit app %s topic %s", app, topic);
    return 0;
  }
  if (msg == WM_DDE_ACK) {
    uintptr_t status = 0, block = 0;
    UnpackDDElParam(WM_DDE_ACK, l, &status, &block);
    FreeDDElParam(WM_DDE_ACK, l);
    say("rawack status 0x%lX own %d", static_cast<unsigned long>(status),
        block == reinterpret_cast<uintptr_t>(g_rawBlock));
    if (block == reinterpret_cast<uintptr_t>(g_rawBlock)) {
      GlobalFree(g_rawBlock);
      g_rawBlock = nullptr;
    }
    PostThreadMessage(GetCurrentThreadId(), kGotAck, 0, 0);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

void raw(const std::string& text) {
  HWND me = plat_CreateWindow("DdeClientRaw", "", rawClientProc, nullptr, 0, 0, 10, 10);
  g_rawServer = nullptr;
  const ATOM app = GlobalAddAtom("TARVEX");
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(me), MAKELPARAM(app, 0));
  GlobalDeleteAtom(app);
  if (g_rawServer == nullptr) {
    say("rawinit none");
    DestroyWindow(me);
    return;
  }
  g_rawBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  memcpy(GlobalLock(g_rawBlock), text.c_str(), text.size() + 1);
  GlobalUnlock(g_rawBlock);
  if (!PostMessage(g_rawServer, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(me), reinterpret_cast<LPARAM>(g_rawBlock))) {
    say("rawpost failed");
  } else if (!loopUntil(kGotAck, kWaitMs)) {
    say("rawack none");
  }
  if (g_rawBlock != nullptr) GlobalFree(g_rawBlock);
  g_rawBlock = nullptr;
  DestroyWindow(me);
}

}  // namespace

int main(int argc, char** argv) {
  if (!plat_IpcStart()) {
    say("start failed");
    return 1;
  }
  if (DdeInitialize(&g_dde, clientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    say("ddeinit failed");
    plat_IpcStop();
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    const std::string key = a.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : withId(a.substr(eq + 1));
    if (key == "connect") {
      connect();
    } else if (key == "request") {
      request(value);
    } else if (key == "exec") {
      execute(value);
    } else if (key == "raw") {
      raw(value);
    } else if (key == "advise") {
      advise(value, XTYP_ADVSTART);
    } else if (key == "unadvise") {
      advise(value, XTYP_ADVSTOP);
    } else if (key == "waitadvise") {
      waitAdvise();
    } else if (key == "waitdocwin") {
      waitDocwin();
    } else if (key == "poke") {
      poke(value);
    } else if (key == "close") {
      HWND frame = FindWindow("Tarvex:Frame", nullptr);
      say("close %d", frame != nullptr && PostMessage(frame, WM_CLOSE, 0, 0));
    } else {
      say("unknown %s", a.c_str());
    }
  }
  if (g_conv != nullptr) DdeDisconnect(g_conv);
  DdeUninitialize(g_dde);
  plat_IpcStop();
  return 0;
}
