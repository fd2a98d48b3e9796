// Merging two bilevel E-size sheets (17000 x 13500, G4 in 64-row strips,
// kept coded in the raster objects) into one output against libvips: the
// same two G4 TIFFs loaded from memory and or-ed by vips_boolean with one
// thread and sequential access, the result written to memory. Both sides
// decode the G4 data in the timed loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "sheet_load.h"
#include "tarvex02.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using bench_tiffmem::MemFile;

void* loadSheet() {
  bench_load::setUp();
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return nullptr;
  prefs->optMode = 4;  // keep the G4 data coded
  prefs->fastLoadSizeThr = -1;
  const MemFile& m = bench_load::sheetInMemory();
  Stream* s = nullptr;
  if (FLR_OpenMemory(m.data.data(), FLR_MODE_READ, static_cast<uint32_t>(m.data.size()),
                     &s) != 0)
    return nullptr;
  RastHeaderObject* h = HEL_AllocateHeader();
  void* raster = nullptr;
  if (HEL_ReadHeader(h, s) == 0 && FLR_Seek(s, 0, FLR_SEEK_SET) == 0) raster = PIL_RasterLoad(s, h);
  HEL_FreeHeader(h);
  FLR_Close(s);
  return raster;
}

struct Layers {
  void* rasters[2] = {};
  MapRecord* maps[2] = {};
  TrlMergeLayer descs[2] = {};
  bool ok = false;
  Layers() {
    for (int i = 0; i < 2; ++i) {
      rasters[i] = loadSheet();
      if (rasters[i] == nullptr) return;
      maps[i] = MPL_AllocMap();
      MPL_SetElemMap(400, 400, 0, 0, maps[i]);
      MPL_SetCOMPloc(0, 0, RSL_GetWidth(rasters[i]), RSL_GetLength(rasters[i]), maps[i]);
      MplRect mer{};
      MPL_GetMER(&mer, maps[i]);
      descs[i] = TrlMergeLayer{rasters[i], maps[i], mer, nullptr};
    }
    ok = true;
  }
};

struct RowCounter {
  uint64_t rows = 0;
  uint32_t check = 0;
};

int countRows(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RowCounter*>(context);
  if (message != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  TransBuffer* in = ICL_GetNextInBuf(pipe);
  if (in != nullptr && in->length != 0) c->check += in->data[in->length / 2];
  ++c->rows;
  return 0;
}

void BM_Tarvex_MergeTwoSheets(benchmark::State& state) {
  static Layers layers;
  if (!layers.ok) return state.SkipWithError("the sheet did not load");
  for (auto _ : state) {
    PipeLine* pipe = ICL_OpenPipeLine();
    // A strip width as wide as the sheet: one strip, bands of about 1 MB.
    TrlMergeParams p{0, 0, 0, 0, 64000, 100};
    uint32_t lines = 0, type = 0;
    uint16_t width = 0;
    ColourTable* table = nullptr;
    RowCounter counter;
    if (trl_OpenMergeLayers(pipe, layers.descs, 2, &p, &lines, &width, &type, &table) != 0 ||
        ICL_AddTransToPipe(pipe, countRows, &counter, 0, ICL_KIND_SINK) != 0 || ICL_PoolCopy(pipe) != 0 ||
        counter.rows != 13500) {
      state.SkipWithError("merge failed");
    }
    benchmark::DoNotOptimize(counter.check);
    QEL_CLOR_Free(table);
    ICL_ClosePipeLine(pipe);
  }
  state.SetLabel("two sheets stored as data type " + std::to_string(RSL_GetDataType(layers.rasters[0])) +
                 ", one output of 17000 x 13500");
}
BENCHMARK(BM_Tarvex_MergeTwoSheets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

#ifdef TARVEX_HAVE_VIPS
bool vipsReady() {
  static const bool ready = [] {
    if (VIPS_INIT("bench_merge") != 0) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  return ready;
}

void BM_Vips_BooleanOrTwoSheets(benchmark::State& state) {
  if (!vipsReady()) return state.SkipWithError("libvips did not start");
  const MemFile& m = bench_load::sheetInMemory();
  for (auto _ : state) {
    // Sequential access: each G4 strip is decoded once, top to bottom.
    VipsImage* a =
        vips_image_new_from_buffer(m.data.data(), m.data.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    VipsImage* b =
        vips_image_new_from_buffer(m.data.data(), m.data.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    VipsImage* out = nullptr;
    size_t size = 0;
    if (a != nullptr && b != nullptr && vips_boolean(a, b, &out, VIPS_OPERATION_BOOLEAN_OR, nullptr) == 0) {
      void* bytes = vips_image_write_to_memory(out, &size);
      g_free(bytes);
    }
    if (size == 0) state.SkipWithError("vips failed");
    if (out != nullptr) g_object_unref(out);
    if (a != nullptr) g_object_unref(a);
    if (b != nullptr) g_object_unref(b);
  }
  state.SetLabel("tiffload of both G4 sheets, boolean or, written to memory");
}
BENCHMARK(BM_Vips_BooleanOrTwoSheets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

}  // namespace

BENCHMARK_MAIN();
