// The client program of the main job: it links the client library (and
// the platform layer for its own window) only, as another program would.
// Against a running `tarvex` it subscribes its window to the terminate and
// close questions and to the close-all and terminate events, opens the
// drawing named on its command line through the transport, closes the
// frame, answers both questions yes and waits until it hears the program
// end. Usage: tarvexclient DRAWING. Exit status 0 when everything came as
// described.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "tarvexpi.h"

namespace {

constexpr UINT kBoundMs = 60000;

HWND g_window = nullptr;
int g_asked = 0, g_heard = 0;
bool g_ended = false;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  putchar('\n');
  fflush(stdout);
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

int32_t yes(void* answer) {
  const int32_t one = 1;
  memcpy(answer, &one, sizeof one);
  return 1;
}
int32_t onTerminateQuery(void* answer) {
  ++g_asked;
  say("asked: may the program end? yes");
  return yes(answer);
}
int32_t onCloseQuery(int32_t docwin, void* answer) {
  ++g_asked;
  say("asked: may window %d close? yes", docwin);
  return yes(answer);
}
int32_t onCloseAll() {
  ++g_heard;
  say("heard: every window closed");
  return 0;
}
int32_t onTerminate() {
  ++g_heard;
  g_ended = true;
  say("heard: the program ends");
  return 0;
}

LRESULT adviseProc(HWND h, UINT message, WPARAM w, LPARAM l) {
  int32_t result = 0;
  if (TA_MessageHook(h, message, w, l, &result) != 0) return result;
  return DefWindowProc(h, message, w, l);
}

// The window as the program names it: this process's slot in the top bits.
uint32_t wireHandle(HWND window) {
  auto v = reinterpret_cast<uintptr_t>(window);
  if (v != 0 && (v >> 20) == 0) v |= uintptr_t{plat_IpcSlot()} << 20;
  return static_cast<uint32_t>(v);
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

int32_t subscribe(uint16_t kind, TaCallback callback) {
  HGLOBAL handle = nullptr;
  auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(75, &handle));
  if (b == nullptr) return TA_ERR_NO_MEMORY;
  put16(b + 45, kind);
  put32(b + 51, wireHandle(g_window));
  put32(b + 55, ta_RegisterCallback(kind, callback));
  const int32_t r = ta_CallServer("RegisterAdvise", &handle, b, 75, 0);
  ta_FreeRequestBlock(&handle);
  return r;
}

// "OpenDocumentWindow": the kind at 45, the name from 47, the largest
// number of windows at 561; the count comes back at 45, the ids from 47.
int32_t openDrawing(const std::string& path, uint32_t* count, uint32_t* id) {
  constexpr uint16_t kSize = 563;
  if (path.size() >= 514) return TA_ERR_INVALID_ARGUMENT;
  HGLOBAL handle = nullptr;
  auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(kSize, &handle));
  if (b == nullptr) return TA_ERR_NO_MEMORY;
  memcpy(b + 47, path.c_str(), path.size() + 1);
  put16(b + 561, 0xFFFF);
  const int32_t r = ta_CallServer("OpenDocumentWindow", &handle, b, kSize, 0);
  if (r == 0) {
    *count = static_cast<uint32_t>(b[45] | b[46] << 8);
    *id = get32(b + 47);
  }
  ta_FreeRequestBlock(&handle);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tarvexclient DRAWING\n");
    return 2;
  }
  char full[4096];
  const std::string drawing = realpath(argv[1], full) != nullptr ? full : argv[1];
  if (!plat_IpcStart()) return 1;
  WNDCLASS wc{};
  wc.lpfnWndProc = adviseProc;
  wc.lpszClassName = "TarvexClientAdvise";
  RegisterClass(&wc);
  g_window = CreateWindow("TarvexClientAdvise", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The program starts beside this one: wait for its frame a while.
  HWND frame = waitForFrame(kBoundMs);
  const int32_t started = TA_Startup(0);
  say("started: %d", started);
  int failures = started != 0 ? 1 : 0;
  const struct {
    uint16_t kind;
    TaCallback callback;
  } subscriptions[] = {{101, reinterpret_cast<TaCallback>(onTerminateQuery)},
                       {100, reinterpret_cast<TaCallback>(onCloseQuery)},
                       {12, reinterpret_cast<TaCallback>(onCloseAll)},
                       {2, reinterpret_cast<TaCallback>(onTerminate)}};
  for (const auto& s : subscriptions) {
    const int32_t r = subscribe(s.kind, s.callback);
    say("subscribed to kind %u: %d", s.kind, r);
    failures += r != 0;
  }
  uint32_t count = 0, id = 0;
  const int32_t opened = openDrawing(drawing, &count, &id);
  say("opened %s: %d, %u window(s), id %u", drawing.c_str(), opened, count, id);
  failures += opened != 0 || count != 1 || id == 0;
  say("closing the frame: %d", frame != nullptr && PostMessage(frame, WM_CLOSE, 0, 0) ? 1 : 0);
  const uintptr_t timer = SetTimer(nullptr, 0, kBoundMs, nullptr);
  MSG m;
  while (!g_ended && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  say("asked %d time(s), heard %d event(s)", g_asked, g_heard);
  failures += g_asked != 2 || g_heard != 2;
  DestroyWindow(g_window);
  plat_IpcStop();
  return failures == 0 ? 0 : 1;
}
