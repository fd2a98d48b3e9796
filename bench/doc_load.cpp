// Opening an E-size line drawing (17000 x 13500, a G4 TIFF of 64-row strips
// written to a file at start) as a document and loading its page through
// the document tree (DOC_CreateDocumentObj, OBJ_GetFirstChild and the
// page's layer data), against libtiff (the peer) opening the same file and
// decoding every strip with TIFFReadEncodedStrip. The peak memory of one
// open and load is measured in a forked child (growth of ru_maxrss). Both
// also report their first run in a fresh process ("first_ms": the file is
// written and the libraries opened untimed, then one open is timed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "sheets.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

#include "sheet_load.h"
#include "time_once.h"

namespace {

using namespace bench_sheets;
using namespace bench_load;

// The sheet's file, written once per run in its shared-memory folder.
const std::string& sheetPath() {
  static const std::string path = [] {
    const std::string& dir = bench_scratch::memoryFolder();
    if (dir.empty()) return std::string();
    const std::string file = dir + "/sheet.tif";
    if (access(file.c_str(), R_OK) == 0) return file;
    TIFF* t = TIFFOpen(file.c_str(), "w");
    if (t == nullptr) return std::string();
    writeSheet(t);
    TIFFClose(t);
    return file;
  }();
  return path;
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
  return bench_load::childPeakGrowth(run);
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

// The first open of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("document", [](const std::vector<std::string>&) {
    setUp();
    if (sheetPath().empty()) return -1.0;
    return bench_time::once(openAndLoad);
  });
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    if (sheetPath().empty()) return -1.0;
    return bench_time::once(libtiffDecode);
  });
  return true;
}();

void BM_Libtiff_OpenAndDecode(benchmark::State& state) {
  if (sheetPath().empty()) state.SkipWithError("no sheet file");
  for (auto _ : state)
    if (!libtiffDecode()) state.SkipWithError("decode failed");
  state.counters["peak_MB"] = childPeakGrowth(libtiffDecode) / 1048576.0;
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
}
BENCHMARK(BM_Libtiff_OpenAndDecode)->Unit(benchmark::kMillisecond);

void BM_Document_OpenAndLoadPage(benchmark::State& state) {
  if (sheetPath().empty()) state.SkipWithError("no sheet file");
  for (auto _ : state)
    if (!openAndLoad()) state.SkipWithError("load failed");
  const double peak = childPeakGrowth(openAndLoad);
  state.counters["peak_MB"] = peak / 1048576.0;
  state.counters["peak_per_packed"] = peak / kPackedBytes;
  state.counters["first_ms"] = first_run::measure("document") * 1e3;
}
BENCHMARK(BM_Document_OpenAndLoadPage)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

TARVEX_BENCH_MAIN()
