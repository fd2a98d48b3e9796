// The progress box's step: microseconds per DLG_UPDATE_Hit on a level of
// many steps, with the box shown and with the frame minimised and the box
// preference off (no box: the step only counts). A page level redraws its
// counter, percentage and bar at every step; a plain level only when the
// whole percentage grows, which over 2^30 steps it almost never does. No
// peer: the figure is the cost a long operation pays per step for showing
// its progress.
#include <benchmark/benchmark.h>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

HWND frameWindow() {
  static HWND frame = [] {
    HWND f = plat_CreateWindow("BenchFrame", "frame", nullptr, nullptr, 0, 0, 800, 600);
    MSG_SetFrameWnd(f);
    COM_SetIconicDialogs(0);
    return f;
  }();
  return frame;
}

void hits(benchmark::State& state, bool shown, int32_t kind) {
  HWND frame = frameWindow();
  ShowWindow(frame, shown ? SW_SHOWNORMAL : SW_MINIMIZE);
  const intptr_t display = DLG_UPDATE_Start(1345, "bench", 1, 1);
  if (display <= 0) {
    state.SkipWithError("no progress display");
    return;
  }
  const intptr_t level = DLG_UPDATE_StartLevel(display, 1 << 30, kind);
  if (shown != (dlg_GetProgressBox() != nullptr)) state.SkipWithError("the box is not as asked");
  for (auto _ : state) benchmark::DoNotOptimize(DLG_UPDATE_Hit(level));
  DLG_UPDATE_End(level);
  DLG_UPDATE_End(display);
  state.SetItemsProcessed(state.iterations());
}

constexpr int32_t kPlainLevel = 1;
constexpr int32_t kPageLevel = 3;

void BM_ProgressHitShownPages(benchmark::State& state) { hits(state, true, kPageLevel); }
void BM_ProgressHitShownPlain(benchmark::State& state) { hits(state, true, kPlainLevel); }
void BM_ProgressHitHiddenPages(benchmark::State& state) { hits(state, false, kPageLevel); }

BENCHMARK(BM_ProgressHitShownPages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressHitShownPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressHitHiddenPages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
