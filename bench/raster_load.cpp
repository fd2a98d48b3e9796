// The raster load of an E-size line drawing (17000 x 13500) kept as a G4
// TIFF of 64-row strips in memory, against libtiff (the peer) decoding
// every strip of the same file with TIFFReadEncodedStrip: the load with
// its screen-sized reduced copy ("Preview Image Size" 1920) and the load
// that keeps the coded strips. The peak memory of a load is measured in a
// forked child that runs only that load (growth of ru_maxrss), against the
// packed size of the sheet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sheets.h"
#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

#include "tiff_memory.h"

namespace {

using namespace bench_sheets;

using namespace bench_tiffmem;

constexpr uint32_t kRowsPerStrip = 64;

// The sheet as a G4 TIFF of 64-row strips, coded by libtiff.
const MemFile& sheet() {
  static const MemFile file = [] {
    const Page p = eSizeDrawing();
    MemFile m;
    TIFF* t = openMem(m, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 400.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 400.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const size_t rb = (p.width + 7) / 8;
    for (int y = 0; y < p.height; y += kRowsPerStrip) {
      const int rows = std::min<int>(kRowsPerStrip, p.height - y);
      TIFFWriteEncodedStrip(t, y / kRowsPerStrip, const_cast<uint8_t*>(p.msb.data() + y * rb),
                            static_cast<tmsize_t>(rows * rb));
    }
    TIFFClose(t);
    return m;
  }();
  return file;
}

constexpr double kPackedBytes = double((17000 + 7) / 8) * 13500;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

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
  const pid_t pid = fork();
  if (pid == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const bool ok = loadOnce(kind);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long grown = after.ru_maxrss - before.ru_maxrss;  // kilobytes
    _exit(ok ? static_cast<int>(std::min<long>(grown / 1024, 250)) : 255);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1.0;
  return WEXITSTATUS(status) * 1048576.0;
}

void BM_Libtiff_DecodeEveryStrip(benchmark::State& state) {
  MemFile m = sheet();
  for (auto _ : state) {
    TIFF* t = openMem(m, "r");
    const tstrip_t strips = TIFFNumberOfStrips(t);
    Bytes buf(TIFFStripSize(t));
    for (tstrip_t s = 0; s < strips; ++s) TIFFReadEncodedStrip(t, s, buf.data(), static_cast<tmsize_t>(buf.size()));
    benchmark::DoNotOptimize(buf.data());
    TIFFClose(t);
  }
}
BENCHMARK(BM_Libtiff_DecodeEveryStrip)->Unit(benchmark::kMillisecond);

void BM_Load_ReducedCopy(benchmark::State& state) {
  for (auto _ : state)
    if (!loadOnce(0)) state.SkipWithError("load failed");
  state.counters["peak_MB"] = childPeakGrowth(0) / 1048576.0;
  state.counters["peak_per_packed"] = childPeakGrowth(0) / kPackedBytes;
}
BENCHMARK(BM_Load_ReducedCopy)->Unit(benchmark::kMillisecond);

void BM_Load_KeepCompressed(benchmark::State& state) {
  for (auto _ : state)
    if (!loadOnce(1)) state.SkipWithError("load failed");
  state.counters["peak_MB"] = childPeakGrowth(1) / 1048576.0;
  state.counters["peak_per_packed"] = childPeakGrowth(1) / kPackedBytes;
}
BENCHMARK(BM_Load_KeepCompressed)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
