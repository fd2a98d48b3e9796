// Opening an E-size line drawing (17000 x 13500, a G4 TIFF of 64-row strips
// written to a file at start) as a document and loading its page through
// the document tree (DOC_CreateDocumentObj, OBJ_GetFirstChild and the
// page's layer data), against libtiff (the peer) opening the same file and
// decoding every strip with TIFFReadEncodedStrip. The peak memory of one
// open and load is measured in a forked child (growth of ru_maxrss).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sheets.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

namespace {

using namespace bench_sheets;

constexpr uint32_t kRowsPerStrip = 64;

// The sheet's file, written once per process.
const std::string& sheetPath() {
  static const std::string path = [] {
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/docload-XXXXXX" : "/tmp/docload-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return std::string();
    const std::string file = dir + "/sheet.tif";
    const Page p = eSizeDrawing();
    TIFF* t = TIFFOpen(file.c_str(), "w");
    if (t == nullptr) return std::string();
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
    std::atexit([] {
      std::remove(sheetPath().c_str());
      rmdir(sheetPath().substr(0, sheetPath().rfind('/')).c_str());
    });
    return file;
  }();
  return path;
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

// Opens the sheet as a document and loads its page; true when its raster
// layer holds the whole sheet.
bool openAndLoad() {
  setUp();
  FileSpec spec{};
  FLR_SplitPath(sheetPath().c_str(), spec.directory, spec.name);
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  void* doc = storage != nullptr ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 1) : nullptr;
  OBJ_DestroyObject(storage);
  bool ok = false;
  if (doc != nullptr) {
    void* layer = OBJ_GetFirstChild(doc);
    // A one-page file is the page itself.
    if (layer != nullptr && DOC_GetProperty(layer, 106) != DOC_LAYER_RASTER) layer = OBJ_GetFirstChild(layer);
    if (layer != nullptr && DOC_LoadObject(layer) == 0) {
      void* raster = static_cast<ElsData*>(layer)->dataObject;
      ok = raster != nullptr && RSL_GetWidth(raster) == 17000 && RSL_GetLength(raster) == 13500;
    }
  }
  OBJ_DestroyObject(doc);
  return ok;
}

double childPeakGrowth(bool (*run)()) {
  sheetPath();
  const pid_t pid = fork();
  if (pid == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const bool ok = run();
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

bool libtiffDecode() {
  TIFF* t = TIFFOpen(sheetPath().c_str(), "r");
  if (t == nullptr) return false;
  const tstrip_t strips = TIFFNumberOfStrips(t);
  Bytes buf(static_cast<size_t>(TIFFStripSize(t)));
  bool ok = true;
  for (tstrip_t s = 0; s < strips && ok; ++s)
    ok = TIFFReadEncodedStrip(t, s, buf.data(), static_cast<tmsize_t>(buf.size())) >= 0;
  benchmark::DoNotOptimize(buf.data());
  TIFFClose(t);
  return ok;
}

void BM_Libtiff_OpenAndDecode(benchmark::State& state) {
  if (sheetPath().empty()) state.SkipWithError("no sheet file");
  for (auto _ : state)
    if (!libtiffDecode()) state.SkipWithError("decode failed");
  state.counters["peak_MB"] = childPeakGrowth(libtiffDecode) / 1048576.0;
}
BENCHMARK(BM_Libtiff_OpenAndDecode)->Unit(benchmark::kMillisecond);

void BM_Document_OpenAndLoadPage(benchmark::State& state) {
  if (sheetPath().empty()) state.SkipWithError("no sheet file");
  for (auto _ : state)
    if (!openAndLoad()) state.SkipWithError("load failed");
  const double peak = childPeakGrowth(openAndLoad);
  state.counters["peak_MB"] = peak / 1048576.0;
  state.counters["peak_per_packed"] = peak / kPackedBytes;
}
BENCHMARK(BM_Document_OpenAndLoadPage)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
