// Saving the E-size line drawing (17000 x 13500, loaded from a G4 TIFF of
// 64-row strips) as a G4 TIFF of 64-row strips, against libtiff (the peer)
// coding the same rows with TIFFWriteEncodedStrip: the raster save into a
// memory stream against libtiff into memory, and the document save of the
// raster layer into a file (written beside the target, renamed over it)
// against libtiff writing the file. The sheet is drawn and coded once,
// outside the timed loops. Each also reports its first run in a fresh
// process ("first_ms": the sheet is drawn and loaded untimed, then one save
// is timed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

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
#include "tiff_memory.h"
#include "time_once.h"

namespace {

using namespace bench_load;

// The run's folder in shared memory, removed at exit.
const std::string& folder() { return bench_scratch::memoryFolder(); }

// The sheet loaded once as a raster (TBL lines) with its header.
struct Loaded {
  void* raster = nullptr;
  RastHeaderObject* header = nullptr;
};
const Loaded& sheet() {
  static const Loaded loaded = [] {
    setUp();
    Loaded l;
    auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (prefs == nullptr) return l;
    prefs->optMode = 0;
    prefs->fastLoadSizeThr = -1;
    const bench_tiffmem::MemFile& m = sheetInMemory();
    Stream* s = nullptr;
    if (FLR_OpenMemory(m.data.data(), FLR_MODE_READ, static_cast<uint32_t>(m.data.size()), &s) != 0) return l;
    l.header = HEL_AllocateHeader();
    if (HEL_ReadHeader(l.header, s) == 0 && FLR_Seek(s, 0, FLR_SEEK_SET) == 0) l.raster = PIL_LoadRaster(s, l.header);
    FLR_Close(s);
    return l;
  }();
  return loaded;
}

// The peer: libtiff codes the sheet's rows as G4 strips of 64 rows into
// memory.
bool libtiffEncode() {
  bench_tiffmem::MemFile m;
  TIFF* t = bench_tiffmem::openMem(m, "w");
  if (t == nullptr) return false;
  writeSheet(t);
  TIFFClose(t);
  benchmark::DoNotOptimize(m.data.data());
  return true;
}

// The raster save of the loaded sheet into a memory stream.
bool saveRast() {
  const Loaded& l = sheet();
  StorageObject* storage = FLR_CreateMemoryStorage();
  Stream* s = nullptr;
  if (storage == nullptr || FLR_Open(storage, FLR_MODE_CREATE, &s) != 0) {
    if (storage != nullptr) OBJ_DestroyObject(storage);
    return false;
  }
  const bool ok = PIL_SaveRast(l.raster, s, l.header, nullptr, 1, static_cast<int32_t>(RasterDataType::G4StripsMsb), 0,
                               nullptr, nullptr, nullptr, -1, nullptr) == 0;
  FLR_Close(s);
  OBJ_DestroyObject(storage);
  return ok;
}

// The peer writing the file.
bool libtiffEncodeFile() {
  TIFF* t = TIFFOpen((folder() + "/peer.tif").c_str(), "w");
  if (t == nullptr) return false;
  writeSheet(t);
  TIFFClose(t);
  return true;
}

// Whether libtiff decodes the file to the sheet's rows (1 black).
bool savedEqualsSheet(const std::string& path) {
  const bench_sheets::Page& p = eSizeSheet();
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  uint32_t w = 0, h = 0;
  uint16_t photometric = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  bool ok = static_cast<int>(w) == p.width && static_cast<int>(h) == p.height && photometric == PHOTOMETRIC_MINISWHITE;
  const size_t rb = (p.width + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
  for (uint32_t y = 0; ok && y < h; ++y)
    ok = TIFFReadScanline(t, row.data(), y) >= 0 && std::memcmp(row.data(), p.msb.data() + y * rb, rb) == 0;
  TIFFClose(t);
  return ok;
}

// A raster layer holding a copy of the loaded sheet, to be saved as G4
// strips into target (null when it cannot be made).
ElsData* rasterLayer(FileSpec* target) {
  const Loaded& l = sheet();
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  if (layer == nullptr) return nullptr;
  layer->loaded = 1;
  layer->rasterHeader = pil_SaveCopyHeader(l.header, 1);
  HEL_SetHeaderData(layer->rasterHeader, static_cast<int32_t>(RasterDataType::G4StripsMsb));
  layer->dataObject = RSL_DupRast(l.raster);
  FLR_SplitPath((folder() + "/saved.tif").c_str(), target->directory, target->name);
  return layer;
}

bool docSave(ElsData* layer, FileSpec* target) {
  return DOC_PrepareDocForSave(layer, target, 0, nullptr, 0xFFFF, nullptr) == 0 && DOC_SaveDocument(layer, 1, 0) == 0;
}

// The first save of each in a fresh process: the sheet is drawn, coded and
// loaded untimed (and the layer made), then one save is timed.
[[maybe_unused]] const bool registered = [] {
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    eSizeSheet();
    return bench_time::once(libtiffEncode);
  });
  first_run::add("save", [](const std::vector<std::string>&) {
    if (sheet().raster == nullptr) return -1.0;
    return bench_time::once(saveRast);
  });
  first_run::add("libtiff_file", [](const std::vector<std::string>&) {
    eSizeSheet();
    if (folder().empty()) return -1.0;
    return bench_time::once(libtiffEncodeFile);
  });
  first_run::add("document", [](const std::vector<std::string>&) {
    if (sheet().raster == nullptr || folder().empty()) return -1.0;
    FileSpec target{};
    ElsData* layer = rasterLayer(&target);
    if (layer == nullptr) return -1.0;
    const double seconds = bench_time::once([&] { return docSave(layer, &target); });
    OBJ_DestroyObject(layer);
    return seconds;
  });
  return true;
}();

void BM_Libtiff_EncodeG4(benchmark::State& state) {
  eSizeSheet();
  for (auto _ : state)
    if (!libtiffEncode()) state.SkipWithError("libtiff failed");
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
}
BENCHMARK(BM_Libtiff_EncodeG4)->Unit(benchmark::kMillisecond);

void BM_SaveRast_G4Tiff(benchmark::State& state) {
  if (sheet().raster == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state)
    if (!saveRast()) {
      state.SkipWithError("save failed");
      break;
    }
  state.counters["first_ms"] = first_run::measure("save") * 1e3;
}
BENCHMARK(BM_SaveRast_G4Tiff)->Unit(benchmark::kMillisecond);

void BM_Libtiff_EncodeG4File(benchmark::State& state) {
  eSizeSheet();
  if (folder().empty()) {
    state.SkipWithError("no folder");
    return;
  }
  for (auto _ : state)
    if (!libtiffEncodeFile()) {
      state.SkipWithError("cannot write");
      break;
    }
  state.counters["first_ms"] = first_run::measure("libtiff_file") * 1e3;
}
BENCHMARK(BM_Libtiff_EncodeG4File)->Unit(benchmark::kMillisecond);

// The document save of a raster layer holding the sheet, as G4 strips.
void BM_DocSave_RasterLayerG4(benchmark::State& state) {
  if (sheet().raster == nullptr || folder().empty()) {
    state.SkipWithError("load failed");
    return;
  }
  FileSpec target{};
  ElsData* layer = rasterLayer(&target);
  if (layer == nullptr) {
    state.SkipWithError("no layer");
    return;
  }
  for (auto _ : state) {
    if (!docSave(layer, &target)) {
      state.SkipWithError("save failed");
      break;
    }
  }
  OBJ_DestroyObject(layer);
  // The saved file decodes, through libtiff, to the sheet's rows.
  state.counters["rows_equal"] = savedEqualsSheet(folder() + "/saved.tif") ? 1 : 0;
  state.counters["first_ms"] = first_run::measure("document") * 1e3;
}
BENCHMARK(BM_DocSave_RasterLayerG4)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

TARVEX_BENCH_MAIN()
