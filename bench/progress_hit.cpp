// The progress box's step: microseconds per DLG_UPDATE_Hit on a level of
// many steps, with the box shown (each step refreshes its counter, bar and
// percentage) and with the frame minimised and the box preference off (no
// box: the step only counts). No peer: the figure is the cost a long
// operation pays per step for showing its progress.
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

void hits(benchmark::State& state, bool shown) {
  HWND frame = frameWindow();
  ShowWindow(frame, shown ? SW_SHOWNORMAL : SW_MINIMIZE);
  const intptr_t display = DLG_UPDATE_Start(1345, "bench", 1, 1);
  if (display <= 0) {
    state.SkipWithError("no progress display");
    return;
  }
  const intptr_t level = DLG_UPDATE_StartLevel(display, 1 << 30, 1);
  if (shown != (dlg_GetProgressBox() != nullptr)) state.SkipWithError("the box is not as asked");
  for (auto _ : state) benchmark::DoNotOptimize(DLG_UPDATE_Hit(level));
  DLG_UPDATE_End(level);
  DLG_UPDATE_End(display);
  state.SetItemsProcessed(state.iterations());
}

void BM_ProgressHitShown(benchmark::State& state) { hits(state, true); }
void BM_ProgressHitHidden(benchmark::State& state) { hits(state, false); }

BENCHMARK(BM_ProgressHitShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressHitHidden)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
