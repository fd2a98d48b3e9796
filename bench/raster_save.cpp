// Saving the E-size line drawing (17000 x 13500, loaded from a G4 TIFF of
// 64-row strips) as a G4 TIFF of 64-row strips, against libtiff (the peer)
// coding the same rows with TIFFWriteEncodedStrip: the raster save into a
// memory stream against libtiff into memory, and the document save of the
// raster layer into a file (written beside the target, renamed over it)
// against libtiff writing the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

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

namespace {

using namespace bench_load;

// A folder for the files of the run, removed at exit.
const std::string& folder() {
  static const std::string dir = [] {
    std::string d = access("/dev/shm", W_OK) == 0 ? "/dev/shm/rastsave-XXXXXX" : "/tmp/rastsave-XXXXXX";
    if (mkdtemp(d.data()) == nullptr) return std::string();
    std::atexit([] {
      for (const char* f : {"/sheet.tif", "/saved.tif", "/peer.tif"}) std::remove((folder() + f).c_str());
      rmdir(folder().c_str());
    });
    return d;
  }();
  return dir;
}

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

// The peer: libtiff codes the sheet's rows as G4 strips of 64 rows.
void BM_Libtiff_EncodeG4(benchmark::State& state) {
  for (auto _ : state) {
    bench_tiffmem::MemFile m;
    TIFF* t = bench_tiffmem::openMem(m, "w");
    writeSheet(t);
    TIFFClose(t);
    benchmark::DoNotOptimize(m.data.data());
  }
}
BENCHMARK(BM_Libtiff_EncodeG4)->Unit(benchmark::kMillisecond);

void BM_SaveRast_G4Tiff(benchmark::State& state) {
  const Loaded& l = sheet();
  if (l.raster == nullptr) state.SkipWithError("load failed");
  for (auto _ : state) {
    StorageObject* storage = FLR_CreateMemoryStorage();
    Stream* s = nullptr;
    if (storage == nullptr || FLR_Open(storage, FLR_MODE_CREATE, &s) != 0) {
      state.SkipWithError("no memory stream");
      break;
    }
    if (PIL_SaveRast(l.raster, s, l.header, nullptr, 1, static_cast<int32_t>(RasterDataType::G4StripsMsb), 0, nullptr,
                     nullptr, nullptr, -1, nullptr) != 0)
      state.SkipWithError("save failed");
    FLR_Close(s);
    OBJ_DestroyObject(storage);
  }
}
BENCHMARK(BM_SaveRast_G4Tiff)->Unit(benchmark::kMillisecond);

void BM_Libtiff_EncodeG4File(benchmark::State& state) {
  const std::string path = folder() + "/peer.tif";
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr) {
      state.SkipWithError("cannot write");
      break;
    }
    writeSheet(t);
    TIFFClose(t);
  }
}
BENCHMARK(BM_Libtiff_EncodeG4File)->Unit(benchmark::kMillisecond);

// Whether libtiff decodes the file to the sheet's rows (1 black).
bool savedEqualsSheet(const std::string& path) {
  const bench_sheets::Page p = bench_sheets::eSizeDrawing();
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

// The document save of a raster layer holding the sheet, as G4 strips.
void BM_DocSave_RasterLayerG4(benchmark::State& state) {
  const Loaded& l = sheet();
  if (l.raster == nullptr || folder().empty()) {
    state.SkipWithError("load failed");
    return;
  }
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  if (layer == nullptr) {
    state.SkipWithError("no layer");
    return;
  }
  layer->loaded = 1;
  layer->rasterHeader = pil_SaveCopyHeader(l.header, 1);
  HEL_SetHeaderData(layer->rasterHeader, static_cast<int32_t>(RasterDataType::G4StripsMsb));
  layer->dataObject = RSL_DupRast(l.raster);
  FileSpec target{};
  FLR_SplitPath((folder() + "/saved.tif").c_str(), target.directory, target.name);
  for (auto _ : state) {
    if (DOC_PrepareDocForSave(layer, &target, 0, nullptr, 0xFFFF, nullptr) != 0 || DOC_SaveDocument(layer, 1, 0) != 0) {
      state.SkipWithError("save failed");
      break;
    }
  }
  OBJ_DestroyObject(layer);
  // The saved file decodes, through libtiff, to the sheet's rows.
  state.counters["rows_equal"] = savedEqualsSheet(folder() + "/saved.tif") ? 1 : 0;
}
BENCHMARK(BM_DocSave_RasterLayerG4)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
