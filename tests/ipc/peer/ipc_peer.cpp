// The other program in the tests between processes: it links the platform
// layer only, as a client of the system does, and does what its arguments
// say, in order, telling the test what happened as lines on the descriptor
// given by --out=<fd>:
//   --dir=PATH      the per-user directory to use     start   take part
//   register=NAME   registers a message name          frame   makes a "Tarvex:Frame" window
//   loop            runs the message loop until WM_QUIT
//   find=CLASS      FindWindow; prints the handle and its process
//   settext=TEXT    sends WM_SETTEXT to the window found
//   secondstart=CMD does what a second start of the program does: hands the
//                   command line to a running frame, else makes the frame
//   mutex=NAME      CreateMutex, prints the last error
//   block=MODE      posts a 100-byte request block to the found window with
//                   "TA_API:Cmd" and waits for the result (MODE "plain" or
//                   "late": the first wait times out, a second block follows)
//   idle=MS         waits MS ms in the message loop; prints the CPU it used
//   slow            the frame answers a request block only with the next one
//   ddeserver       a DDE server "TARVEX" with the topics "System" and
//                   "Imaging"; its executes: "[nest]" runs a nested loop
//                   until another transaction is refused busy, "[hang]"
//                   never returns, "[fail]" is not processed,
//                   "[advise:TEXT]" posts TEXT to the advise links
//   ddeclient       a DDE client instance (client only)
//   connect=S/T     DdeConnect to service S, topic T
//   exec=TEXT@MS    an execute transaction with a time-out
//   request=ITEM    a request transaction
//   until=register  runs the loop until XTYP_REGISTER arrives
//   rawclient=TEXT  raw DDE: WM_DDE_INITIATE to every window for "TARVEX",
//                   then WM_DDE_EXECUTE with TEXT to the window that answered
//   embed           makes a child window inside the window found; its end
//                   ends the loop
//   destroyfound    DestroyWindow of the window found (another process's)
// The frame tells of WM_PARENTNOTIFY; "Peer:Check" (wParam: a window of
// another process made as the frame's child) makes it look at that child
// and send it a text.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvexplat.h"

namespace {

int g_out = 2;
bool g_slow = false;
HWND g_found = nullptr;
UINT g_cmd = 0, g_result = 0;
// A request block held back by a slow frame: client thread and address.
struct Held {
  DWORD thread = 0;
  LPARAM address = 0;
  DWORD pid = 0;
  bool held = false;
} g_held;
int g_answers = 0;

// DDE.
DWORD g_dde = 0;
HSZ g_service = nullptr, g_system = nullptr, g_imaging = nullptr, g_changePage = nullptr;
HDDEDATA g_adviseData = nullptr;
HCONV g_conv = nullptr;
bool g_busy = false;
bool g_registered = false;
constexpr UINT kEndNested = WM_USER + 1;
constexpr UINT kGotRegister = WM_USER + 2;
constexpr UINT kGotAck = WM_USER + 3;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  char b[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(b, sizeof b - 1, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof b) - 2) n = sizeof b - 2;
  b[n++] = '\n';
  if (write(g_out, b, static_cast<size_t>(n)) < 0) _exit(3);
}

/* Answers a request block: reads it (the 100 bytes, and not the 101st),
 * writes bytes 45-99 back and posts the result to the client's thread. */
void answerBlock(DWORD thread, LPARAM address, DWORD pid, WPARAM tag) {
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  unsigned char copy[101];
  size_t got = 0;
  const BOOL all = ReadProcessMemory(process, reinterpret_cast<void*>(address), copy, 100, &got);
  const BOOL beyond = ReadProcessMemory(process, reinterpret_cast<void*>(address + 100), copy + 100, 1, nullptr);
  const BOOL over = ReadProcessMemory(process, reinterpret_cast<void*>(address), copy, 101, nullptr);
  unsigned char back[55];
  for (int i = 0; i < 55; ++i) back[i] = static_cast<unsigned char>((45 + i) ^ 0x5A);
  const BOOL wrote = WriteProcessMemory(process, reinterpret_cast<char*>(address) + 45, back, sizeof back, nullptr);
  CloseHandle(process);
  say("block read=%d got=%zu beyond=%d over=%d wrote=%d first=%u", all, got, beyond, over, wrote, copy[4]);
  PostThreadMessage(thread, g_result, tag, 0);
}

std::string ddeText(HDDEDATA data) {
  const DWORD n = DdeGetData(data, nullptr, 0, 0);
  std::string t(n, '\0');
  if (n != 0) DdeGetData(data, t.data(), n, 0);
  while (!t.empty() && t.back() == '\0') t.pop_back();
  return t;
}

std::string hszText(HSZ h) {
  char b[256] = "";
  DdeQueryString(g_dde, h, b, sizeof b, CP_WINANSI);
  return b;
}

/* The server's callback: a busy flag guards requests and executes, as the
 * system's DDE server does. */
HDDEDATA serverCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t, uintptr_t) {
  const bool ourTopic = hsz1 == g_system || hsz1 == g_imaging;
  switch (type) {
    case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(ourTopic ? 1 : 0);
    case XTYP_WILDCONNECT: {
      if (hsz2 != nullptr && hsz2 != g_service) return nullptr;
      HSZPAIR pairs[3] = {};
      int n = 0;
      for (HSZ t : {g_system, g_imaging})
        if (hsz1 == nullptr || hsz1 == t) pairs[n++] = HSZPAIR{g_service, t};
      return DdeCreateDataHandle(g_dde, pairs, sizeof pairs, 0, nullptr, 0, 0);
    }
    case XTYP_EXECUTE: {
      if (g_busy) {
        say("busy refused");
        PostThreadMessage(GetCurrentThreadId(), kEndNested, 0, 0);
        return reinterpret_cast<HDDEDATA>(uintptr_t{DDE_FBUSY});
      }
      g_busy = true;
      const std::string text = ddeText(data);
      say("execute %s", text.c_str());
      uintptr_t answer = DDE_FACK;
      if (text == "[nest]") {
        say("nested");
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0) > 0 && m.message != kEndNested) DispatchMessage(&m);
      } else if (text == "[hang]") {
        say("hanging");
        for (;;) pause();
      } else if (text == "[fail]") {
        answer = DDE_FNOTPROCESSED;
      } else if (text.rfind("[advise:", 0) == 0) {
        const std::string value = text.substr(8, text.size() - 9);
        if (g_adviseData != nullptr) DdeFreeDataHandle(g_adviseData);
        g_adviseData = DdeCreateDataHandle(g_dde, value.c_str(), static_cast<DWORD>(value.size() + 1), 0,
                                           g_changePage, CF_TEXT, HDATA_APPOWNED);
        DdePostAdvise(g_dde, g_imaging, g_changePage);
      }
      g_busy = false;
      return reinterpret_cast<HDDEDATA>(answer);
    }
    case XTYP_REQUEST: {
      if (g_busy) return nullptr;
      const std::string item = hszText(hsz2);
      if (item == "Nothing") return nullptr;
      std::string text = "reply to " + item;
      if (item == "Bench100") text.assign(99, 'x');
      return DdeCreateDataHandle(g_dde, text.c_str(), static_cast<DWORD>(text.size() + 1), 0, hsz2, CF_TEXT, 0);
    }
    case XTYP_POKE:
      say("poke %s %s %u", hszText(hsz2).c_str(), ddeText(data).c_str(), format);
      return reinterpret_cast<HDDEDATA>(uintptr_t{DDE_FACK});
    case XTYP_ADVSTART:
      say("advstart %s", hszText(hsz2).c_str());
      return reinterpret_cast<HDDEDATA>(hsz2 == g_changePage ? 1 : 0);
    case XTYP_ADVREQ: return hsz2 == g_changePage ? g_adviseData : nullptr;
    case XTYP_ADVSTOP: say("advstop %s", hszText(hsz2).c_str()); return nullptr;
    case XTYP_DISCONNECT: say("disconnect"); return nullptr;
    default: (void)conv; return nullptr;
  }
}

HDDEDATA clientCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ, HDDEDATA data, uintptr_t, uintptr_t) {
  if (type == XTYP_REGISTER) {
    say("register %s", hszText(hsz1).c_str());
    g_registered = true;
    PostThreadMessage(GetCurrentThreadId(), kGotRegister, 0, 0);
  } else if (type == XTYP_ADVDATA) {
    say("advdata %s", ddeText(data).c_str());
    return reinterpret_cast<HDDEDATA>(uintptr_t{DDE_FACK});
  } else if (type == XTYP_DISCONNECT) {
    say("client disconnect");
  }
  return nullptr;
}

void startServer() {
  const UINT rc = DdeInitialize(&g_dde, serverCallback, APPCMD_FILTERINITS, 0);
  g_service = DdeCreateStringHandle(g_dde, "Tarvex", CP_WINANSI);
  g_system = DdeCreateStringHandle(g_dde, "System", CP_WINANSI);
  g_imaging = DdeCreateStringHandle(g_dde, "Imaging", CP_WINANSI);
  g_changePage = DdeCreateStringHandle(g_dde, "NotifyTV -- ChangePage", CP_WINANSI);
  const bool named = DdeNameService(g_dde, g_service, nullptr, DNS_REGISTER) != nullptr;
  say("ddeserver %u %d", rc, named);
}

void stopDde() {
  if (g_dde == 0) return;
  if (g_adviseData != nullptr) DdeFreeDataHandle(g_adviseData);
  for (HSZ h : {g_service, g_system, g_imaging, g_changePage})
    if (h != nullptr) DdeFreeStringHandle(g_dde, h);
  DdeUninitialize(g_dde);
  int strings = 0, data = 0, convs = 0;
  plat_DdeCounts(&strings, &data, &convs);
  say("ddeleft %d %d %d", strings, data, convs);
  g_dde = 0;
}

void clientTransaction(const std::string& key, const std::string& value) {
  if (key == "connect") {
    const size_t slash = value.find('/');
    HSZ service = DdeCreateStringHandle(g_dde, value.substr(0, slash).c_str(), CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(g_dde, value.substr(slash + 1).c_str(), CP_WINANSI);
    g_conv = DdeConnect(g_dde, service, topic, nullptr);
    const UINT err = DdeGetLastError(g_dde);
    say("connect %d err 0x%X", g_conv != nullptr, err);
    DdeFreeStringHandle(g_dde, service);
    DdeFreeStringHandle(g_dde, topic);
    return;
  }
  if (key == "exec") {
    const size_t at = value.rfind('@');
    const std::string text = value.substr(0, at);
    const DWORD timeout = at == std::string::npos ? 5000 : static_cast<DWORD>(atoi(value.c_str() + at + 1));
    DWORD flags = 0;
    HDDEDATA r = DdeClientTransaction(text.c_str(), static_cast<DWORD>(text.size() + 1), g_conv, nullptr, CF_TEXT,
                                      XTYP_EXECUTE, timeout, &flags);
    const UINT err = DdeGetLastError(g_dde);
    say("exec %s ret %d flags 0x%X err 0x%X", text.c_str(), r != nullptr, flags, err);
    return;
  }
  // request
  HSZ item = DdeCreateStringHandle(g_dde, value.c_str(), CP_WINANSI);
  DWORD flags = 0;
  HDDEDATA r = DdeClientTransaction(nullptr, 0, g_conv, item, CF_TEXT, XTYP_REQUEST, 5000, &flags);
  say("request %s", r != nullptr ? ddeText(r).c_str() : "(none)");
  if (r != nullptr) DdeFreeDataHandle(r);
  DdeFreeStringHandle(g_dde, item);
}

/* Runs the loop until a message of the kind arrives on this thread (or a
 * bound passes). */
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

// Raw DDE, the client's side.
HWND g_rawServer = nullptr;
HGLOBAL g_rawBlock = nullptr;

LRESULT rawClientProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DDE_ACK && g_rawServer == nullptr && g_rawBlock == nullptr) {
    // The answer to the initiate, sent: the atoms are ours to delete.
    char app[64] = "", topic[64] = "";
    GlobalGetAtomName(LOWORD(l), app, sizeof app);
    GlobalGetAtomName(HIWORD(l), topic, sizeof topic);
    GlobalDeleteAtom(LOWORD(l));
    GlobalDeleteAtom(HIWORD(l));
    g_rawServer = reinterpret_cast<HWND>(w);
    say("ack app %s topic %s", app, topic);
    return 0;
  }
  if (msg == WM_DDE_ACK) {
    uintptr_t status = 0, block = 0;
    UnpackDDElParam(WM_DDE_ACK, l, &status, &block);
    FreeDDElParam(WM_DDE_ACK, l);
    say("execack status 0x%lX own %d", static_cast<unsigned long>(status),
        block == reinterpret_cast<uintptr_t>(g_rawBlock));
    GlobalFree(reinterpret_cast<HGLOBAL>(block));
    PostThreadMessage(GetCurrentThreadId(), kGotAck, 0, 0);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

void rawClient(const std::string& text) {
  HWND me = plat_CreateWindow("PeerDdeClient", "", rawClientProc, nullptr, 0, 0, 10, 10);
  const ATOM app = GlobalAddAtom("TARVEX");
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(me), MAKELPARAM(app, 0));
  GlobalDeleteAtom(app);
  if (g_rawServer == nullptr) {
    say("no answer");
    return;
  }
  g_rawBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  memcpy(GlobalLock(g_rawBlock), text.c_str(), text.size() + 1);
  GlobalUnlock(g_rawBlock);
  if (!PostMessage(g_rawServer, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(me), reinterpret_cast<LPARAM>(g_rawBlock))) {
    say("post failed");
    GlobalFree(g_rawBlock);
    return;
  }
  loopUntil(kGotAck, 10000);
  DestroyWindow(me);
  say("rawleft blocks %d packed %d atoms %d", plat_GlobalBlockCount(), plat_DdePackedCount(),
      GlobalFindAtom("TARVEX") != 0 || GlobalFindAtom("Imaging") != 0);
}

UINT g_check = 0;

BOOL countWindow(HWND h, LPARAM found) {
  if (h == reinterpret_cast<HWND*>(found)[0]) reinterpret_cast<HWND*>(found)[1] = h;
  return TRUE;
}

/* Looks at a child another process made in the frame, then sends it a text. */
void checkChild(HWND frame, HWND child) {
  DWORD pid = 0;
  GetWindowThreadProcessId(child, &pid);
  HWND found[2] = {child, nullptr};
  EnumChildWindows(frame, countWindow, reinterpret_cast<LPARAM>(found));
  say("check ischild %d parent %lx pid %lu enum %d iswindow %d", IsChild(frame, child),
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetParent(child))), static_cast<unsigned long>(pid),
      found[1] == child, IsWindow(child));
  const LRESULT sent = SendMessage(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("from the parent"));
  say("checksent %ld", static_cast<long>(sent));
}

LRESULT embeddedProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT) say("childtext %s", reinterpret_cast<const char*>(l));
  if (msg == WM_DESTROY) {
    say("child destroyed");
    PostQuitMessage(0);
  }
  return DefWindowProc(h, msg, w, l);
}

void embed() {
  WNDCLASS wc{};
  wc.lpfnWndProc = embeddedProc;
  wc.lpszClassName = "Peer:Embedded";
  RegisterClass(&wc);
  HWND h = CreateWindow("Peer:Embedded", "embedded", WS_CHILD | WS_VISIBLE, 2, 2, 40, 20, g_found,
                        reinterpret_cast<HMENU>(9), nullptr, nullptr);
  say("embedded %lx parent %lx ischild %d", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)),
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetParent(h))), IsChild(g_found, h));
}

LRESULT frameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT) say("settext %s", reinterpret_cast<const char*>(l));
  if (msg == WM_PARENTNOTIFY) {
    say("parentnotify %s %u %lx", LOWORD(w) == WM_CREATE ? "create" : LOWORD(w) == WM_DESTROY ? "destroy" : "other",
        static_cast<unsigned>(HIWORD(w)), static_cast<unsigned long>(static_cast<uintptr_t>(l)));
    return 0;
  }
  if (msg == g_check && g_check != 0) {
    checkChild(h, reinterpret_cast<HWND>(w));
    return 0;
  }
  if (msg == WM_DDE_INITIATE) {
    // The frame answers an initiate without a topic with "Imaging".
    char app[64] = "";
    GlobalGetAtomName(LOWORD(l), app, sizeof app);
    if (HIWORD(l) == 0 && strcasecmp(app, "TARVEX") == 0)
      SendMessage(reinterpret_cast<HWND>(w), WM_DDE_ACK, reinterpret_cast<WPARAM>(h),
                  MAKELPARAM(GlobalAddAtom(app), GlobalAddAtom("Imaging")));
    return 0;
  }
  if (msg == WM_DDE_EXECUTE) {
    const char* text = static_cast<const char*>(GlobalLock(reinterpret_cast<HGLOBAL>(l)));
    say("rawexec %s", text ? text : "(none)");
    GlobalUnlock(reinterpret_cast<HGLOBAL>(l));
    PostMessage(reinterpret_cast<HWND>(w), WM_DDE_ACK, reinterpret_cast<WPARAM>(h),
                PackDDElParam(WM_DDE_ACK, DDE_FACK, static_cast<uintptr_t>(l)));
    say("rawserver blocks %d packed %d atoms %d", plat_GlobalBlockCount(), plat_DdePackedCount(),
        GlobalFindAtom("TARVEX") != 0 || GlobalFindAtom("Imaging") != 0);
    return 0;
  }
  if (msg == 2224 && w == 112) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(l);
    const char* text = static_cast<const char*>(GlobalLock(block));
    say("handover %s", text ? text : "(none)");
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
  }
  if (msg >= 0xC000 && msg <= 0xFFFF) {
    char name[256] = "";
    GetClipboardFormatName(msg, name, sizeof name);
    say("got %u %s %lu %ld", msg, name, static_cast<unsigned long>(w), static_cast<long>(l));
    if (msg == g_cmd) {
      // The client tells its process id (high half) and thread (low half).
      const DWORD pid = static_cast<DWORD>(static_cast<uint64_t>(w) >> 32);
      const DWORD thread = static_cast<DWORD>(w & 0xFFFFFFFFu);
      if (g_slow && !g_held.held) {
        g_held = Held{thread, l, pid, true};
        return 0;
      }
      if (g_held.held) {
        answerBlock(g_held.thread, g_held.address, g_held.pid, 1);
        g_held.held = false;
      }
      answerBlock(thread, l, pid, ++g_answers + (g_slow ? 1 : 0));
    }
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

HWND makeFrame() {
  WNDCLASS wc{};
  wc.lpfnWndProc = frameProc;
  wc.lpszClassName = "Tarvex:Frame";
  RegisterClass(&wc);
  g_check = RegisterWindowMessage("Peer:Check");
  HWND h = CreateWindow("Tarvex:Frame", "Tarvex", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                        nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  say("frame %lx pid %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)), static_cast<unsigned long>(pid));
  return h;
}

void runLoop() {
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  say("loop ended");
}

/* Waits for the result message on this thread, up to ms: its wParam, or -1. */
long waitResult(DWORD ms) {
  const uintptr_t timer = SetTimer(nullptr, 0, ms, nullptr);
  MSG m;
  long result = -1;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == g_result) {
      result = static_cast<long>(m.wParam);
      break;
    }
    if (m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  return result;
}

bool blockHolds(const unsigned char* b, bool written) {
  for (int i = 45; i < 100; ++i)
    if (b[i] != (written ? static_cast<unsigned char>(i ^ 0x5A) : static_cast<unsigned char>(i))) return false;
  return true;
}

void clientBlock(const std::string& mode) {
  unsigned char first[100], second[100];
  for (int i = 0; i < 100; ++i) first[i] = second[i] = static_cast<unsigned char>(i);
  const WPARAM who = (WPARAM{static_cast<DWORD>(getpid())} << 32) | GetCurrentThreadId();
  const DWORD seq1 = plat_IpcPostBlock(g_found, g_cmd, who, first, sizeof first);
  if (mode == "plain") {
    const long r = waitResult(5000);
    say("result %ld written=%d", r, blockHolds(first, true));
    plat_IpcEndBlock(seq1);
    return;
  }
  const long r1 = waitResult(300);
  plat_IpcEndBlock(seq1);
  const DWORD seq2 = plat_IpcPostBlock(g_found, g_cmd, who, second, sizeof second);
  const long r2 = waitResult(5000);
  plat_IpcEndBlock(seq2);
  say("late first=%ld next=%ld firstUntouched=%d secondWritten=%d", r1, r2, blockHolds(first, false),
      blockHolds(second, true));
}

void secondStart(const std::string& commandLine) {
  HWND frame = FindWindow("Tarvex:Frame", nullptr);
  if (frame != nullptr) {
    if (commandLine.empty()) {
      SetForegroundWindow(frame);
      HWND popup = GetLastActivePopup(frame);
      if (popup != nullptr && popup != frame) SetForegroundWindow(popup);
      say("raised");
    } else {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, commandLine.size() + 1);
      memcpy(GlobalLock(block), commandLine.c_str(), commandLine.size() + 1);
      GlobalUnlock(block);
      ShowWindow(frame, SW_SHOWNORMAL);
      SendMessage(frame, 2224, 112, reinterpret_cast<LPARAM>(block));
      GlobalFree(block);
      say("handedover");
    }
    plat_IpcStop();
    exit(0);
  }
  makeFrame();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<HANDLE> mutexes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    const std::string key = a.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
    if (key == "--out") {
      g_out = atoi(value.c_str());
      say("pid %d", static_cast<int>(getpid()));
    } else if (key == "--dir") {
      plat_IpcSetDirectory(value.c_str());
    } else if (key == "start") {
      say("start %d slot %u", plat_IpcStart(), plat_IpcSlot());
      g_cmd = RegisterWindowMessage("TA_API:Cmd");
      g_result = RegisterWindowMessage("TA_API:CmdResult");
    } else if (key == "register") {
      say("reg %s %u", value.c_str(), RegisterWindowMessage(value.c_str()));
    } else if (key == "frame") {
      makeFrame();
    } else if (key == "slow") {
      g_slow = true;
    } else if (key == "loop") {
      runLoop();
    } else if (key == "find") {
      g_found = FindWindow(value.c_str(), nullptr);
      DWORD pid = 0;
      GetWindowThreadProcessId(g_found, &pid);
      say("found %lx pid %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g_found)),
          static_cast<unsigned long>(pid));
    } else if (key == "settext") {
      say("sent %ld", static_cast<long>(SendMessage(g_found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()))));
    } else if (key == "secondstart") {
      secondStart(value);
    } else if (key == "mutex") {
      HANDLE m = CreateMutex(nullptr, FALSE, value.c_str());
      say("mutex %lu", static_cast<unsigned long>(GetLastError()));
      mutexes.push_back(m);
    } else if (key == "ddeserver") {
      startServer();
    } else if (key == "ddeclient") {
      say("ddeclient %u", DdeInitialize(&g_dde, clientCallback, APPCMD_CLIENTONLY, 0));
    } else if (key == "connect" || key == "exec" || key == "request") {
      clientTransaction(key, value);
    } else if (key == "until") {
      say("until %s %d", value.c_str(), g_registered || loopUntil(kGotRegister, 15000));
    } else if (key == "embed") {
      embed();
    } else if (key == "destroyfound") {
      say("destroy %d", DestroyWindow(g_found));
    } else if (key == "rawclient") {
      rawClient(value);
    } else if (key == "block") {
      clientBlock(value);
    } else if (key == "idle") {
      // A first short wait touches the code of the wait, so that what is
      // measured is the waiting.
      waitResult(1);
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      waitResult(static_cast<DWORD>(atoi(value.c_str())));
      getrusage(RUSAGE_SELF, &after);
      auto us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
      };
      say("cpu_us %ld", us(after) - us(before));
    } else {
      say("unknown %s", a.c_str());
      return 2;
    }
  }
  for (HANDLE m : mutexes) CloseHandle(m);
  if (g_conv != nullptr) DdeDisconnect(g_conv);
  stopDde();
  plat_IpcStop();
  say("done");
  return 0;
}
