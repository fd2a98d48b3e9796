// Repainting a 1920 x 1080 window on an X server: invalidate, paint (the
// window copies its backing bitmap, as a document window does), put on
// screen by the X11 back end. The peer is a bare XShmPutImage of a buffer of
// the same size into a window of the same size, with the same round trip to
// the server. The two windows lie one above the other, neither covering the
// other, so that the server draws both puts in full. "Ratio" measures both
// alternately in one run and reports window time / bare time and frames
// per second, with the first repaint and the first put in a fresh process
// beside it ("first_ms", "peer_first_ms": the windows made and painted
// untimed). The two single benchmarks time the wall clock (the X server's
// work is not this process's CPU time), so their fps counters are real frames
// per second. Without DISPLAY the program runs itself under xvfb-run on a
// screen that holds both windows; with neither it reports nothing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvexplat.h"

namespace {

constexpr int kWinW = 1920, kWinH = 1080;

HDC g_backing = nullptr;  // the window's picture, made once

LRESULT repaintProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           g_backing, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

/* A picture of bands and diagonals, so that no row is like the next. */
void drawPicture(HDC dc) {
  for (int i = 0; i < 16; ++i) {
    RECT band{kWinW * i / 16, 0, kWinW * (i + 1) / 16, kWinH};
    HBRUSH b = CreateSolidBrush(RGB(i * 15, 255 - i * 13, (i * 37) % 256));
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  for (int x = -kWinH; x < kWinW; x += 24) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x + kWinH, kWinH);
  }
}

struct Window {
  HWND h = nullptr;
  bool ok = false;
};

Window& ourWindow() {
  static Window w = [] {
    Window made;
    if (plat_WinUseDisplay(PLAT_DISPLAY_X11) != 1) return made;
    HDC screen = GetDC(nullptr);
    g_backing = CreateCompatibleDC(screen);
    SelectObject(g_backing, CreateCompatibleBitmap(screen, kWinW, kWinH));
    ReleaseDC(nullptr, screen);
    drawPicture(g_backing);
    WNDCLASS wc{};
    wc.lpfnWndProc = repaintProc;
    wc.lpszClassName = "BenchRepaint";
    RegisterClass(&wc);
    made.h = CreateWindow("BenchRepaint", "repaint", WS_POPUP | WS_VISIBLE, 0, 0, kWinW, kWinH, nullptr, nullptr,
                          nullptr, nullptr);
    RECT c{};
    made.ok = made.h != nullptr && GetClientRect(made.h, &c) && c.right == kWinW && c.bottom == kWinH;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    return made;
  }();
  return w;
}

/* One repaint of the whole window, on screen when it returns. */
void repaintOurs(HWND h) {
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
  MSG m;
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // the back end puts it on screen
}

/* The peer: its own connection, window and shared image. */
struct Bare {
  Display* d = nullptr;
  ::Window w = 0;
  XImage* image = nullptr;
  XShmSegmentInfo seg{};
  bool ok = false;

  Bare() {
    d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(d, &major, &minor, &pixmaps)) return;
    const int s = DefaultScreen(d);
    // Below ours: a window the other covers costs the server nothing to put.
    if (DisplayHeight(d, s) < 2 * kWinH) {
      fprintf(stderr, "bench_x11_repaint: the screen is lower than two windows of %d x %d: nothing measured\n", kWinW,
              kWinH);
      return;
    }
    w = XCreateSimpleWindow(d, RootWindow(d, s), 0, kWinH, kWinW, kWinH, 0, 0, 0);
    XMapWindow(d, w);
    image = XShmCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap, nullptr, &seg,
                            kWinW, kWinH);
    if (image == nullptr) return;
    seg.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kWinH, IPC_CREAT | 0600);
    if (seg.shmid < 0) return;
    seg.shmaddr = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
    shmctl(seg.shmid, IPC_RMID, nullptr);
    if (seg.shmaddr == reinterpret_cast<char*>(-1)) return;
    image->data = seg.shmaddr;
    // The same picture as our window's.
    if (plat_DriverCapturePixels(ourWindow().h, reinterpret_cast<uint32_t*>(image->data), kWinW, kWinH) != 0) return;
    XShmAttach(d, &seg);
    XSync(d, False);
    ok = true;
  }

  void put() {
    XShmPutImage(d, w, DefaultGC(d, DefaultScreen(d)), image, 0, 0, 0, 0, kWinW, kWinH, False);
    XSync(d, False);
  }
};

Bare& bare() {
  static Bare b;
  return b;
}

bool ready(benchmark::State& st) {
  if (!ourWindow().ok || !bare().ok) {
    st.SkipWithError("no X server with MIT-SHM and a 24-bit screen of at least 1920 x 2160");
    return false;
  }
  return true;
}

void BM_RepaintWindow(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) repaintOurs(ourWindow().h);
  st.counters["fps"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareXShmPutImage(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) bare().put();
  st.counters["fps"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_Ratio(benchmark::State& st) {
  if (!ready(st)) return;
  using Clock = std::chrono::steady_clock;
  double window = 0, direct = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    repaintOurs(ourWindow().h);
    auto t1 = Clock::now();
    bare().put();
    auto t2 = Clock::now();
    window += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["window_ms"] = window * 1000.0 / n;
  st.counters["bare_ms"] = direct * 1000.0 / n;
  st.counters["window_fps"] = window > 0 ? n / window : 0.0;
  st.counters["bare_fps"] = direct > 0 ? n / direct : 0.0;
  st.counters["ratio"] = direct > 0 ? window / direct : 0.0;
  st.counters["first_ms"] = first_run::measure("window") * 1000.0;
  st.counters["peer_first_ms"] = first_run::measure("bare") * 1000.0;
}

// The first repaint and the first bare put in a fresh process, on the same
// display as the run's windows.
[[maybe_unused]] const bool registered = [] {
  using Clock = std::chrono::steady_clock;
  first_run::add("window", [](const std::vector<std::string>&) {
    if (!ourWindow().ok) return -1.0;
    const auto t0 = Clock::now();
    repaintOurs(ourWindow().h);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  });
  first_run::add("bare", [](const std::vector<std::string>&) {
    if (!ourWindow().ok || !bare().ok) return -1.0;
    const auto t0 = Clock::now();
    bare().put();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  });
  return true;
}();

BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareXShmPutImage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace

int main(int argc, char** argv) {
  // Without a display the benchmark runs itself on a private Xvfb.
  const char* display = getenv("DISPLAY");
  if ((display == nullptr || display[0] == '\0') && getenv("TARVEX_BENCH_XVFB") == nullptr) {
    setenv("TARVEX_BENCH_XVFB", "1", 1);
    std::vector<char*> args;
    std::string run = "xvfb-run", auto_ = "-a", server = "-s", screen = "-screen 0 1920x2160x24 -nolisten tcp";
    args.push_back(run.data());
    args.push_back(auto_.data());
    args.push_back(server.data());
    args.push_back(screen.data());
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    fprintf(stderr, "bench_x11_repaint: no DISPLAY and no xvfb-run: nothing measured\n");
    return 0;
  }
  int exitCode = 0;
  if (first_run::handle(argc, argv, &exitCode)) return exitCode;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
