// The raster load of an E-size line drawing (17000 x 13500) kept as a G4
// TIFF of 64-row strips in memory, against libtiff (the peer) decoding
// every strip of the same file with TIFFReadEncodedStrip: the load with
// its screen-sized reduced copy ("Preview Image Size" 1920) and the load
// that keeps the coded strips. The peak memory of a load is measured in a
// forked child that runs only that load (growth of ru_maxrss), against the
// packed size of the sheet. Each load and the peer's decode also report
// their first run in a fresh process ("first_ms": the sheet is coded in
// memory untimed, then one load is timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "first_run.h"
#include "sheets.h"
#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

#include "sheet_load.h"
#include "tiff_memory.h"
#include "time_once.h"

namespace {

using namespace bench_sheets;
using namespace bench_tiffmem;
using namespace bench_load;

const MemFile& sheet() { return bench_load::sheetInMemory(); }

// Loads the sheet from memory: 0 reduced copy, 1 keep coded.
bool loadOnce(int kind) {
  setUp();
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return false;
  prefs->optMode = kind == 0 ? 16 : 4;
  prefs->fastLoadSizeThr = 160;
  prefs->previewImageSize = 1920;
  prefs->previewScale = 1.1f;
  const MemFile& m = sheet();
  Stream* s = nullptr;
  if (FLR_OpenMemory(m.data.data(), FLR_MODE_READ, static_cast<uint32_t>(m.data.size()), &s) != 0) return false;
  RastHeaderObject* h = HEL_AllocateHeader();
  bool ok = HEL_ReadHeader(h, s) == 0 && FLR_Seek(s, 0, FLR_SEEK_SET) == 0;
  void* raster = ok ? PIL_LoadRaster(s, h) : nullptr;
  ok = raster != nullptr && (kind != 0 || RSL_GetNext(raster) != nullptr);
  if (raster != nullptr) RSL_NFreeRast(raster);
  HEL_FreeHeader(h);
  FLR_Close(s);
  return ok;
}

// Growth of the peak resident size of a child that loads once, in bytes.
double childPeakGrowth(int kind) {
  sheet();
  return bench_load::childPeakGrowth([kind] { return loadOnce(kind); });
}

// The first load of each kind, and the peer's first decode, in a fresh
// process: the sheet is coded and the libraries opened untimed.
[[maybe_unused]] const bool registered = [] {
  for (int kind : {0, 1})
    first_run::add(kind == 0 ? "load_reduced" : "load_keep", [kind](const std::vector<std::string>&) {
      setUp();
      sheet();
      return bench_time::once([kind] { return loadOnce(kind); });
    });
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    MemFile m = sheet();
    return bench_time::once([&m] { return libtiffDecodeOnce(m); });
  });
  return true;
}();

void BM_Libtiff_DecodeEveryStrip(benchmark::State& state) {
  bench_load::libtiffDecodeEveryStrip(state);
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
}
BENCHMARK(BM_Libtiff_DecodeEveryStrip)->Unit(benchmark::kMillisecond);

void BM_Load_ReducedCopy(benchmark::State& state) {
  for (auto _ : state)
    if (!loadOnce(0)) state.SkipWithError("load failed");
  state.counters["peak_MB"] = childPeakGrowth(0) / 1048576.0;
  state.counters["peak_per_packed"] = childPeakGrowth(0) / kPackedBytes;
  state.counters["first_ms"] = first_run::measure("load_reduced") * 1e3;
}
BENCHMARK(BM_Load_ReducedCopy)->Unit(benchmark::kMillisecond);

void BM_Load_KeepCompressed(benchmark::State& state) {
  for (auto _ : state)
    if (!loadOnce(1)) state.SkipWithError("load failed");
  state.counters["peak_MB"] = childPeakGrowth(1) / 1048576.0;
  state.counters["peak_per_packed"] = childPeakGrowth(1) / kPackedBytes;
  state.counters["first_ms"] = first_run::measure("load_keep") * 1e3;
}
BENCHMARK(BM_Load_KeepCompressed)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

TARVEX_BENCH_MAIN()
