// Converting points from WORK to DISP under a rotated, scaled map: the
// per-element and per-mouse-move conversion. Ten million points per
// iteration, through the batch form, the single-point form, and, as the peer
// it is compared with, the floating-point affine map of a view (a double
// matrix with truncation, the way a general transform library converts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tarvex22.h"

namespace {

constexpr size_t kPoints = 10'000'000;

std::vector<MplPoint> makePoints() {
  std::vector<MplPoint> pts(kPoints);
  uint32_t s = 12345;
  for (auto& p : pts) {
    s = s * 1664525u + 1013904223u;
    p.x = static_cast<int32_t>(s % 200000) - 20000;
    s = s * 1664525u + 1013904223u;
    p.y = static_cast<int32_t>(s % 150000) - 15000;
  }
  return pts;
}

MapRecord* makeMap() {
  MapRecord* m = MPL_AllocMap();
  MPL_SetElemMap(400, 300, 1, 0, m);     // component turned a quarter, 400 x 300 dpi
  MPL_SetCOMPloc(0, 0, 160000, 120000, m);
  MPL_SetMap(0.37f, 1.0f, 3, 4, m);       // view scaled 0.37, turned and mirrored
  MPL_SetDISPsize(1920, 1080, m);
  return m;
}

void BM_WorkToDispBatch(benchmark::State& state) {
  std::vector<MplPoint> in = makePoints(), out(kPoints);
  MapRecord* m = makeMap();
  for (auto _ : state) {
    mpl_PointsWORKtoDISP(in.data(), out.data(), kPoints, m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
  MPL_FreeMap(m);
}
BENCHMARK(BM_WorkToDispBatch)->Unit(benchmark::kMillisecond);

void BM_WorkToDispSingle(benchmark::State& state) {
  std::vector<MplPoint> in = makePoints(), out(kPoints);
  MapRecord* m = makeMap();
  for (auto _ : state) {
    for (size_t i = 0; i < kPoints; ++i) MPL_PT_WORKtoDISP(&in[i], &out[i], m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
  MPL_FreeMap(m);
}
BENCHMARK(BM_WorkToDispSingle)->Unit(benchmark::kMillisecond);

// Peer: the floating-point affine map (double matrix, truncated results).
void BM_PeerAffineDouble(benchmark::State& state) {
  std::vector<MplPoint> in = makePoints(), out(kPoints);
  AffineMap* a = MPL_Set_Alloc();
  MPL_Set_ScaleXY(0.37 * 4.0, 0.37 * 4.0, a);
  MPL_Set_Rotation(4.71238898038469, 7, a);
  for (auto _ : state) {
    for (size_t i = 0; i < kPoints; ++i) MPL_Cvt_iPt(&in[i], &out[i], a);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
  MPL_Srv_FreeMap(a);
}
BENCHMARK(BM_PeerAffineDouble)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
