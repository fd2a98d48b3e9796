// A client of the running main program that links the client library (and
// the platform layer for its own window) only, as an outside program does.
// It does what its arguments say, in order, telling what happened line by
// line on its standard output:
//   waitframe       waits (bounded) until the main program's frame exists
//   waitgone        waits (bounded) until no frame exists
//   startup         TA_Startup
//   subscribe=K     registers its advise window for notification kind K
//   answer=N        answers questions with N (4 bytes) and returns N
//   veto, refuse    answers questions with 0 (4 bytes) and returns 1: an
//                   answer given, that refuses
//   die             ends the process (exit status 0) when asked a question
//   open=PATH       "OpenDocumentWindow" through ta_CallServer: count, id
//   pages           "GetNumberPages" of the window last opened: result, count
//   goto=N          "GotoPage" of the window last opened: result
//   closewin=F      TA_CloseDocumentWindow of the window last opened with
//                   the close flag F: result
//   unknown         a handler the main program does not have: result and
//                   whether the block stayed as it was
//   notify-self     posts "TA_API:Notify" and a quit to its own thread,
//                   then makes a call: the notification comes back after
//                   it, the quit does not
//   close           posts WM_CLOSE to the frame
//   endframe        TA_EndFrame: its result
//   failing         a handler that fails after changing the block: its
//                   result and the changed field
//   timedstartup    TA_Startup, with whether more than 10 s had passed
//   silentframe     makes a window of the frame's class that answers no
//                   request, until it is closed
//   loop            takes messages until the terminate event (kind 2) was
//                   heard, bounded by a timer
//   blocks          the number of global blocks still held
//   advisewin       TA_SetAdviseHWnd of its advise window
//   notify=K        TA_RegisterNotify of kind K (its usual callback)
//   notifyb=K       the same with another callback, which prints "eventb"
//   unadvise=K      TA_UnregisterAdvise of kind K (0 every kind)
//   pageid=N        TA_GetPageID of page N of the window last opened
//   resize=V,R      TA_ResizePage of the window last opened by the vertical
//                   factor V and the ratio R: result, and whether the
//                   answer is that window
//   rasters         the pixel width and height of each raster layer of
//                   the first page of the window last opened
//   events=N        takes messages until N more callbacks were heard,
//                   bounded by a timer
//   job=DRAWING|DIR the main job through the wrappers: opens the drawing,
//                   exports its first layer as DIR/ta_copy.cal, writes the
//                   preview DIR/ta_view.tif, closes the window and ends the
//                   frame, telling each result
// Every callback prints its kind and fields.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvexpi.h"

namespace {

constexpr UINT kLoopBoundMs = 60000;

HWND g_window = nullptr;
int32_t g_answer = 1;
bool g_veto = false;
bool g_die = false;
bool g_terminated = false;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  putchar('\n');
  fflush(stdout);
}

uint32_t wireHandle(HWND window) {
  auto v = reinterpret_cast<uintptr_t>(window);
  if (v != 0 && (v >> 20) == 0) v |= uintptr_t{plat_IpcSlot()} << 20;
  return static_cast<uint32_t>(v);
}

int32_t onWindow(int32_t docwin) {
  say("event window %d", docwin);
  return 0;
}
int32_t onProgram() {
  say("event program");
  return 0;
}
int32_t onTerminate() {
  say("event terminate");
  g_terminated = true;
  return 0;
}
int32_t onCloseAll() {
  say("event closeall");
  return 0;
}
int32_t onPage(int32_t docwin, uint16_t number, uint32_t page) {
  say("event page %d %u %u", docwin, number, page);
  return 0;
}
int32_t onPageB(int32_t docwin, uint16_t number, uint32_t page) {
  say("eventb page %d %u %u", docwin, number, page);
  return 0;
}
int32_t onCloseQuery(int32_t docwin, void* answer) {
  say("query close %d", docwin);
  memcpy(answer, &g_answer, 4);
  if (g_veto) {
    const int32_t refused = 0;
    memcpy(answer, &refused, 4);
    return 1;
  }
  return g_answer;
}
int32_t onTerminateQuery(void* answer) {
  say("query terminate");
  if (g_die) {
    say("dying");
    _exit(0);
  }
  memcpy(answer, &g_answer, 4);
  return g_answer;
}

TaCallback callbackOf(int kind) {
  switch (kind) {
    case 1: case 8: return reinterpret_cast<TaCallback>(onWindow);
    case 2: return reinterpret_cast<TaCallback>(onTerminate);
    case 12: return reinterpret_cast<TaCallback>(onCloseAll);
    case 9: case 10: return reinterpret_cast<TaCallback>(onPage);
    case 100: return reinterpret_cast<TaCallback>(onCloseQuery);
    case 101: return reinterpret_cast<TaCallback>(onTerminateQuery);
    default: return reinterpret_cast<TaCallback>(onProgram);
  }
}

int g_heard = 0;  // callbacks run by the hook

LRESULT adviseProc(HWND h, UINT message, WPARAM w, LPARAM l) {
  int32_t result = 0;
  if (TA_MessageHook(h, message, w, l, &result) != 0) {
    ++g_heard;
    return result;
  }
  return DefWindowProc(h, message, w, l);
}

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void subscribe(int kind) {
  HGLOBAL handle = nullptr;
  auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(75, &handle));
  put16(b + 45, static_cast<uint16_t>(kind));
  put32(b + 51, wireHandle(g_window));
  put32(b + 55, ta_RegisterCallback(kind, callbackOf(kind)));
  const int32_t r = ta_CallServer("RegisterAdvise", &handle, b, 75, 0);
  ta_FreeRequestBlock(&handle);
  say("subscribe %d %d", kind, r);
}

uint32_t g_opened = 0;  // the id of the window last opened

void pageCount() {
  unsigned char b[64] = {};
  put32(b + 45, g_opened);
  const int32_t r = ta_CallServer("GetNumberPages", nullptr, b, sizeof b, 0);
  say("pages %d count %u", r, b[45] | b[46] << 8);
}

void gotoPage(int page) {
  unsigned char b[64] = {};
  put32(b + 45, g_opened);
  put16(b + 53, static_cast<uint16_t>(page));
  say("goto %d %d", page, ta_CallServer("GotoPage", nullptr, b, sizeof b, 0));
}

void openDrawing(const std::string& path) {
  constexpr uint16_t kSize = 563;
  HGLOBAL handle = nullptr;
  auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(kSize, &handle));
  put16(b + 45, 0);
  snprintf(reinterpret_cast<char*>(b + 47), 514, "%s", path.c_str());
  put16(b + 561, 0xFFFF);
  const int32_t r = ta_CallServer("OpenDocumentWindow", &handle, b, kSize, 0);
  say("open %d count %u id %u", r, b[45] | b[46] << 8, get32(b + 47));
  g_opened = get32(b + 47);
  ta_FreeRequestBlock(&handle);
}

void unknownHandler() {
  unsigned char block[60];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<unsigned char>(i);
  const int32_t r = ta_CallServer("NoSuchHandler", nullptr, block, sizeof block, 0);
  bool same = true;
  for (size_t i = 45; i < sizeof block; ++i) same = same && block[i] == static_cast<unsigned char>(i);
  say("unknown %d unchanged %d", r, same ? 1 : 0);
}

void notifySelf() {
  const UINT notify = RegisterWindowMessage("TA_API:Notify");
  PostThreadMessage(GetCurrentThreadId(), notify, 1, 101);
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), notify, 2, 102);
  unsigned char block[49] = {};
  const int32_t r = ta_CallServer("GetAPIDataSize", nullptr, block, sizeof block, 0);
  std::vector<std::string> seen;
  MSG m;
  while (PeekMessage(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE))
    seen.push_back(m.message == notify ? "notify" + std::to_string(m.wParam) : m.message == WM_QUIT ? "quit" : "other");
  std::string all;
  for (const std::string& s : seen) all += " " + s;
  say("notify-self %d%s", r, all.c_str());
}

void failing() {
  // An empty file name: the handler writes its count (0) over the field
  // and fails.
  constexpr uint16_t kSize = 563;
  HGLOBAL handle = nullptr;
  auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(kSize, &handle));
  put16(b + 45, 0x7777);
  const int32_t r = ta_CallServer("OpenDocumentWindow", &handle, b, kSize, 0);
  say("failing %d field %u", r, b[45] | b[46] << 8);
  ta_FreeRequestBlock(&handle);
}

void timedStartup() {
  const DWORD start = GetTickCount();
  const int32_t r = TA_Startup(0);
  say("timedstartup %d after10 %d", r, GetTickCount() - start > 10000 ? 1 : 0);
}

LRESULT silentProc(HWND h, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, message, w, l);
}

void silentFrame() {
  WNDCLASS wc{};
  wc.lpfnWndProc = silentProc;
  wc.lpszClassName = "Tarvex:Frame";
  RegisterClass(&wc);
  HWND frame = CreateWindow("Tarvex:Frame", "silent", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  say("silent %d", frame != nullptr ? 1 : 0);
  const uintptr_t timer = SetTimer(nullptr, 0, kLoopBoundMs, nullptr);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
}

// Waits in the message loop (not asleep: a search that found nothing keeps
// the class's lock until the loop waits, and the program could not make
// its frame meanwhile) until the frame exists, at most bound ms.
HWND waitForFrame(DWORD bound) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND frame = FindWindow("Tarvex:Frame", nullptr)) return frame;
    if (GetTickCount() - start >= bound) return nullptr;
    const uintptr_t timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
      DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
  }
}

bool waitForNoFrame(DWORD bound) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (FindWindow("Tarvex:Frame", nullptr) == nullptr) return true;
    if (GetTickCount() - start >= bound) return false;
    const uintptr_t timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
      DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
  }
}

void events(int n) {
  const int until = g_heard + n;
  const uintptr_t timer = SetTimer(nullptr, 0, kLoopBoundMs, nullptr);
  MSG m;
  while (g_heard < until && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  say("events %s", g_heard >= until ? "heard" : "timed out");
}

void job(const std::string& argument) {
  const size_t bar = argument.find('|');
  const std::string drawing = argument.substr(0, bar);
  const std::string dir = bar != std::string::npos ? argument.substr(bar + 1) : ".";
  int32_t count = 0, ids[4] = {};
  const int32_t opened = TA_OpenDocumentWindow(0, drawing.c_str(), 4, &count, ids);
  say("job open %d count %d", opened, count);
  const int32_t docwin = ids[0];
  int32_t page = 0, layers[8] = {};
  int16_t layerCount = 0;
  const int32_t listed = TA_GetPageID(docwin, 1, &page) == 0 ? TA_GetLayerIDs(page, 8, &layerCount, layers) : -1;
  say("job layers %d count %d", listed, layerCount);
  const std::string copy = dir + "/ta_copy.cal", view = dir + "/ta_view.tif";
  // Overwrite (0x1) and export a copy (0x2), in the format of code 1.
  say("job export %d", TA_SaveObject(docwin, layers[0], 0x3, copy.c_str(), "", 1));
  say("job preview %d", TA_CreatePreviewFile(docwin, 320, 320, 0, 1, 3, view.c_str()));
  say("job close %d", TA_CloseDocumentWindow(docwin, 0));
  say("job end %d", TA_EndFrame());
}

void resize(const std::string& factors) {
  const size_t comma = factors.find(',');
  const double vertical = atof(factors.substr(0, comma).c_str());
  const double ratio = comma != std::string::npos ? atof(factors.c_str() + comma + 1) : 1.0;
  int32_t out = 0;
  const int32_t r = TA_ResizePage(static_cast<int32_t>(g_opened), vertical, ratio, &out);
  say("resize %d same %d", r, static_cast<uint32_t>(out) == g_opened ? 1 : 0);
}

// A raster layer's description carries the worker's type code 6.
void rasters() {
  constexpr int16_t kRasterLayer = 6;
  int32_t page = 0, layers[16] = {};
  int16_t count = 0;
  if (TA_GetPageID(static_cast<int32_t>(g_opened), 1, &page) != 0 || TA_GetLayerIDs(page, 16, &count, layers) != 0) {
    say("rasters none");
    return;
  }
  for (int16_t i = 0; i < count && i < 16; ++i) {
    TaLayerInfo info{};
    if (TA_GetLayerInfo(static_cast<int32_t>(g_opened), layers[i], &info) == 0 && info.f45 == kRasterLayer)
      say("raster %d %d", info.f51, info.f55);
  }
}

void loop() {
  const uintptr_t timer = SetTimer(nullptr, 0, kLoopBoundMs, nullptr);
  MSG m;
  while (!g_terminated && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  say("loop %s", g_terminated ? "ended" : "timed out");
}

}  // namespace

int main(int argc, char** argv) {
  if (!plat_IpcStart()) {
    say("no ipc");
    return 2;
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = adviseProc;
  wc.lpszClassName = "TaClientAdvise";
  RegisterClass(&wc);
  g_window = CreateWindow("TaClientAdvise", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "waitframe") {
      // The program starts beside this one: look for its frame a while.
      say("frame %d", waitForFrame(kLoopBoundMs) != nullptr ? 1 : 0);
    } else if (a == "waitgone") {
      say("gone %d", waitForNoFrame(kLoopBoundMs) ? 1 : 0);
    } else if (a == "startup") {
      say("startup %d", TA_Startup(0));
    } else if (a.rfind("subscribe=", 0) == 0) {
      subscribe(atoi(a.c_str() + 10));
    } else if (a.rfind("answer=", 0) == 0) {
      g_answer = atoi(a.c_str() + 7);
    } else if (a.rfind("open=", 0) == 0) {
      openDrawing(a.substr(5));
    } else if (a == "pages") {
      pageCount();
    } else if (a.rfind("goto=", 0) == 0) {
      gotoPage(atoi(a.c_str() + 5));
    } else if (a == "unknown") {
      unknownHandler();
    } else if (a == "notify-self") {
      notifySelf();
    } else if (a == "close") {
      HWND frame = FindWindow("Tarvex:Frame", nullptr);
      say("close %d", frame != nullptr && PostMessage(frame, WM_CLOSE, 0, 0) ? 1 : 0);
    } else if (a == "veto" || a == "refuse") {
      g_veto = true;
    } else if (a == "endframe") {
      say("endframe %d", TA_EndFrame());
    } else if (a.rfind("closewin=", 0) == 0) {
      const int flag = atoi(a.c_str() + 9);
      say("closewin %d %d", flag, TA_CloseDocumentWindow(static_cast<int32_t>(g_opened), flag));
    } else if (a == "die") {
      g_die = true;
    } else if (a == "failing") {
      failing();
    } else if (a == "timedstartup") {
      timedStartup();
    } else if (a == "silentframe") {
      silentFrame();
    } else if (a == "loop") {
      loop();
    } else if (a == "advisewin") {
      say("advisewin %d", TA_SetAdviseHWnd(g_window));
    } else if (a.rfind("notify=", 0) == 0) {
      const int kind = atoi(a.c_str() + 7);
      say("notify %d %d", kind, TA_RegisterNotify(kind, 0, callbackOf(kind)));
    } else if (a.rfind("notifyb=", 0) == 0) {
      const int kind = atoi(a.c_str() + 8);
      say("notifyb %d %d", kind, TA_RegisterNotify(kind, 0, reinterpret_cast<TaCallback>(onPageB)));
    } else if (a.rfind("unadvise=", 0) == 0) {
      const int kind = atoi(a.c_str() + 9);
      say("unadvise %d %d", kind, TA_UnregisterAdvise(kind, 0, callbackOf(kind)));
    } else if (a.rfind("pageid=", 0) == 0) {
      int32_t page = 0;
      const int32_t r = TA_GetPageID(static_cast<int32_t>(g_opened), atoi(a.c_str() + 7), &page);
      say("pageid %d %d", r, page);
    } else if (a.rfind("resize=", 0) == 0) {
      resize(a.substr(7));
    } else if (a == "rasters") {
      rasters();
    } else if (a.rfind("job=", 0) == 0) {
      job(a.substr(4));
    } else if (a.rfind("events=", 0) == 0) {
      events(atoi(a.c_str() + 7));
    } else if (a == "blocks") {
      say("blocks %d", plat_GlobalBlockCount());
    }
  }
  DestroyWindow(g_window);
  plat_IpcStop();
  return 0;
}
