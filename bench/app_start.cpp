// Start of the main program to its first painted document window, in
// process and headless: WinMain with the README's sample G4 drawing on its
// command line, timed until the document window's first paint has finished
// (the paint-time report the window sends the frame afterwards); the frame
// is then closed and the program stops in order before the next run. The
// peer is the same start and stop with an empty command line, timed until
// the message loop runs: the difference is opening and painting the drawing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "scratch.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexmain.h"
#include "tarvexplat.h"

namespace {

using Clock = std::chrono::steady_clock;

// The frame message code a document window sends after each paint.
constexpr WPARAM kPaintTime = 61;

struct Run {
  bool waitForPaint = true;
  bool done = false;
  WNDPROC frameProc = nullptr;
  Clock::time_point end;
};
Run g_run;

void finish(HWND frame) {
  g_run.done = true;
  g_run.end = Clock::now();
  PostMessage(frame, WM_CLOSE, 0, 0);
}

LRESULT watchFrame(HWND frame, UINT message, WPARAM w, LPARAM l) {
  const LRESULT r = CallWindowProc(g_run.frameProc, frame, message, w, l);
  if (message == IMG_FRAME_MSG && w == kPaintTime && !g_run.done) finish(frame);
  return r;
}

void onStep(const char* step) {
  if (strcmp(step, "message loop") != 0) return;
  HWND frame = img_GetFrame();
  if (frame == nullptr) return;
  if (!g_run.waitForPaint) {
    finish(frame);
    return;
  }
  g_run.frameProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(frame, GWLP_WNDPROC));
  SetWindowLongPtr(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchFrame));
}

const std::string& windowsDirectory() {
  static const std::string dir = [] {
    // The program's per-user folder (its sockets and message directory)
    // goes into the run's folder too, not into /tmp/tarvex-<uid>.
    const std::string runtime = bench_scratch::subfolder("runtime");
    if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return bench_scratch::subfolder("windows");
  }();
  return dir;
}

// One start and stop; the seconds from the start to the end mark, or a
// negative value when the run never reached it.
double startOnce(const std::string& commandLine, bool waitForPaint) {
  // The state a run leaves behind (window classes, the program's and the
  // view library's records) goes before the next.
  plat_ResetWindows();
  img_ResetState();
  viw_ResetState();
  plat_SetWindowsDirectory(windowsDirectory().c_str());
  QEL_SetINIFilename((windowsDirectory() + "/TARVEX.INI").c_str());
  // No splash screen: it would hold the frame back on a timer of its own.
  if (auto* window = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0))) window->logo = 0;
  g_run = Run{};
  g_run.waitForPaint = waitForPaint;
  img_SetTraceHook(onStep);
  std::string line = commandLine;
  const Clock::time_point start = Clock::now();
  const int status = WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  img_SetTraceHook(nullptr);
  if (status != 0 || !g_run.done) return -1.0;
  return std::chrono::duration<double>(g_run.end - start).count();
}

void runStarts(benchmark::State& state, const std::string& commandLine, bool waitForPaint) {
  if (windowsDirectory().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    const double seconds = startOnce(commandLine, waitForPaint);
    if (seconds < 0) {
      state.SkipWithError("the program did not reach its mark");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_StartToFirstPaintedWindow(benchmark::State& state) {
  const std::filesystem::path sample = std::filesystem::path(TARVEX_SOURCE_DIR) / "demo/samples/plan_g4.tif";
  if (!std::filesystem::exists(sample)) {
    state.SkipWithError("the sample drawing is missing");
    return;
  }
  runStarts(state, sample.string(), true);
}
// A fixed count of runs: the window layer's reset between runs does not
// give class atoms back, and its atoms run out after some two thousand.
constexpr int kRuns = 40;

BENCHMARK(BM_StartToFirstPaintedWindow)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void BM_StartToMessageLoop(benchmark::State& state) { runStarts(state, "", false); }
BENCHMARK(BM_StartToMessageLoop)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
