// Showing the E-size line drawing (17000 x 13500, a G4 TIFF of 64-row
// strips in memory) in a 1920 x 1080 window bitmap, against libtiff (the
// peer) decoding the same file: the first display at fit (the load with its
// reduced copy, then the paint), a repaint at fit from the reduced copy,
// and a repaint of a 1920 x 1080 area at 1:1 against libtiff decoding the
// strips under that area. The peak memory growth of the first display is
// measured in a forked child, against the packed size of the sheet. Each
// case with a peer reports its first run in a fresh process ("first_ms": the
// sheet is coded in memory untimed; the repaint's load is untimed too).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "first_run.h"
#include "sheets.h"
#include "tarvex02.h"
#include "time_once.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

#include "sheet_load.h"
#include "tiff_memory.h"

namespace {

using namespace bench_sheets;
using namespace bench_tiffmem;

using bench_load::kRowsPerStrip;
constexpr int kWindowW = 1920;
constexpr int kWindowH = 1080;
constexpr int kAreaTop = 6400;  // the 1:1 area starts on a strip boundary
constexpr int kAreaLeft = 7000;
using bench_load::kPackedBytes;

const MemFile& sheet() { return bench_load::sheetInMemory(); }

// The sheet loaded with its screen-sized reduced copy behind it.
void* load() {
  bench_load::setUp();
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return nullptr;
  prefs->optMode = 16;
  prefs->fastLoadSizeThr = 160;
  prefs->previewImageSize = 1920;
  prefs->previewScale = 1.1f;
  const MemFile& m = sheet();
  Stream* s = nullptr;
  if (FLR_OpenMemory(m.data.data(), FLR_MODE_READ, static_cast<uint32_t>(m.data.size()), &s) != 0) return nullptr;
  RastHeaderObject* h = HEL_AllocateHeader();
  void* raster = HEL_ReadHeader(h, s) == 0 && FLR_Seek(s, 0, FLR_SEEK_SET) == 0 ? PIL_LoadRaster(s, h) : nullptr;
  HEL_FreeHeader(h);
  FLR_Close(s);
  return raster;
}

struct View {
  MapRecord map{};
  DisplayBlock block{};
};

// At fit: the smallest whole reduction that brings the sheet into the window.
View fitView() {
  View v;
  int k = 1;
  while (17000 / k > kWindowW || 13500 / k > kWindowH) ++k;
  v.map.workScaleX = MplRatio{1, k};
  v.map.workScaleY = MplRatio{1, k};
  v.map.compRect = MplRect{0, 16999, 0, 13499};
  v.map.compLocation = MplLocation{0, 0, 17000, 13500};
  QEL_InitDSP(&v.block);
  v.block.dspClipRect = MplRect{0, (17000 + k - 1) / k - 1, 0, (13500 + k - 1) / k - 1};
  return v;
}

// At 1:1: the window shows a 1920 x 1080 area of the sheet.
View oneToOneView() {
  View v;
  v.map.workScaleX = MplRatio{1, 1};
  v.map.workScaleY = MplRatio{1, 1};
  v.map.compRect = MplRect{0, 16999, 0, 13499};
  v.map.compLocation = MplLocation{0, 0, 17000, 13500};
  v.map.displayRect = MplRect{kAreaLeft, kAreaLeft + kWindowW - 1, kAreaTop, kAreaTop + kWindowH - 1};
  QEL_InitDSP(&v.block);
  v.block.dspClipRect = MplRect{0, kWindowW - 1, 0, kWindowH - 1};
  return v;
}

bool display(void* raster, const View& v, BitmapDesc* window) {
  ElsData layer{};
  layer.dataObject = raster;
  return PIL_DispRastLayer(&layer, window, &v.block, &v.map) == 0;
}

BitmapDesc* windowBitmap() { return QEL_BMAP_Alloc(kWindowW, kWindowH, 32, 1, 1, 2); }

bool firstDisplayOnce() {
  void* raster = load();
  BitmapDesc* window = windowBitmap();
  const bool ok = raster != nullptr && window != nullptr && display(raster, fitView(), window);
  QEL_BMAP_Free(window);
  if (raster != nullptr) RSL_FreeRast(raster);
  return ok;
}

double childPeakGrowth() {
  sheet();
  bench_load::setUp();
  return bench_load::childPeakGrowth(firstDisplayOnce);
}

void BM_Libtiff_DecodeEveryStrip(benchmark::State& state) {
  bench_load::libtiffDecodeEveryStrip(state);
  state.counters["first_ms"] = first_run::measure("libtiff_every_strip") * 1e3;
}
BENCHMARK(BM_Libtiff_DecodeEveryStrip)->Unit(benchmark::kMillisecond);

// libtiff decoding the strips under the 1:1 area.
bool libtiffStripsUnderArea(MemFile& m) {
  TIFF* t = openMem(m, "r");
  if (t == nullptr) return false;
  Bytes buf(TIFFStripSize(t));
  for (uint32_t s = kAreaTop / kRowsPerStrip; s * kRowsPerStrip < kAreaTop + kWindowH; ++s)
    TIFFReadEncodedStrip(t, s, buf.data(), static_cast<tmsize_t>(buf.size()));
  benchmark::DoNotOptimize(buf.data());
  TIFFClose(t);
  return true;
}

void BM_Libtiff_DecodeStripsUnderArea(benchmark::State& state) {
  MemFile m = sheet();
  for (auto _ : state) libtiffStripsUnderArea(m);
  state.counters["first_ms"] = first_run::measure("libtiff_under_area") * 1e3;
}
BENCHMARK(BM_Libtiff_DecodeStripsUnderArea)->Unit(benchmark::kMillisecond);

void BM_Display_FirstAtFit(benchmark::State& state) {
  for (auto _ : state)
    if (!firstDisplayOnce()) state.SkipWithError("display failed");
  const double peak = childPeakGrowth();
  const double window = double(kWindowW / 8) * kWindowH;
  state.counters["peak_MB"] = peak / 1048576.0;
  state.counters["peak_minus_window_per_packed"] = (peak - window) / kPackedBytes;
  state.counters["first_ms"] = first_run::measure("first_at_fit") * 1e3;
}
BENCHMARK(BM_Display_FirstAtFit)->Unit(benchmark::kMillisecond);

void repaint(benchmark::State& state, const View& v) {
  void* raster = load();
  BitmapDesc* window = windowBitmap();
  if (raster == nullptr || window == nullptr) state.SkipWithError("load failed");
  for (auto _ : state)
    if (raster != nullptr && window != nullptr && !display(raster, v, window)) state.SkipWithError("display failed");
  QEL_BMAP_Free(window);
  if (raster != nullptr) RSL_FreeRast(raster);
}

void BM_Display_RepaintAtFit(benchmark::State& state) { repaint(state, fitView()); }
BENCHMARK(BM_Display_RepaintAtFit)->Unit(benchmark::kMillisecond);

void BM_Display_RepaintOneToOne(benchmark::State& state) {
  repaint(state, oneToOneView());
  state.counters["first_ms"] = first_run::measure("repaint_one_to_one") * 1e3;
}
BENCHMARK(BM_Display_RepaintOneToOne)->Unit(benchmark::kMillisecond);

// The first run of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("first_at_fit", [](const std::vector<std::string>&) {
    sheet();
    bench_load::setUp();
    return bench_time::once(firstDisplayOnce);
  });
  first_run::add("libtiff_every_strip", [](const std::vector<std::string>&) {
    MemFile m = sheet();
    return bench_time::once([&m] { return bench_load::libtiffDecodeOnce(m); });
  });
  first_run::add("repaint_one_to_one", [](const std::vector<std::string>&) {
    void* raster = load();
    BitmapDesc* window = windowBitmap();
    const View v = oneToOneView();
    const double seconds = raster == nullptr || window == nullptr
                               ? -1.0
                               : bench_time::once([&] { return display(raster, v, window); });
    QEL_BMAP_Free(window);
    if (raster != nullptr) RSL_FreeRast(raster);
    return seconds;
  });
  first_run::add("libtiff_under_area", [](const std::vector<std::string>&) {
    MemFile m = sheet();
    return bench_time::once([&m] { return libtiffStripsUnderArea(m); });
  });
  return true;
}();

}  // namespace

#endif

TARVEX_BENCH_MAIN()
