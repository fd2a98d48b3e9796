// Merging two bilevel E-size sheets (17000 x 13500, G4 in 64-row strips,
// kept coded in the raster objects) into one output of 1-bit rows against
// the same work done with libtiff and leptonica (the peer): libtiff decodes
// both G4 TIFFs from memory strip by strip, the rows go into two 1-bit
// PIXes of one strip and pixRasterop ors one into the other; each strip of
// the result is handed on, as our rows go to a sink. Both sides decode the
// G4 data in the timed loop. Reported beside: libvips' vips_boolean with one
// thread on the same two TIFFs, expanded to one byte a pixel and written to
// memory (more work than ours). "x_peer" is our CPU time over the peer's (at
// most 0.5 wanted); "first_ms" and "peer_first_ms" are the first merge in a
// fresh process of its own (the program runs itself with --first=NAME).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sheet_load.h"
#include "tarvex02.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_VIPS
#include <vips/vips.h>
#endif
#ifdef TARVEX_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

#include "first_run.h"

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

// One merge of the two layers into rows handed to a sink; false when it
// failed.
bool mergeOnce(Layers& layers) {
  PipeLine* pipe = ICL_OpenPipeLine();
  // A strip width as wide as the sheet: one strip, bands of about 1 MB.
  TrlMergeParams p{0, 0, 0, 0, 64000, 100};
  uint32_t lines = 0, type = 0;
  uint16_t width = 0;
  ColourTable* table = nullptr;
  RowCounter counter;
  const bool ok = trl_OpenMergeLayers(pipe, layers.descs, 2, &p, &lines, &width, &type, &table) == 0 &&
                  ICL_AddTransToPipe(pipe, countRows, &counter, 0, ICL_KIND_SINK) == 0 &&
                  ICL_PoolCopy(pipe) == 0 && counter.rows == 13500;
  benchmark::DoNotOptimize(counter.check);
  QEL_CLOR_Free(table);
  ICL_ClosePipeLine(pipe);
  return ok;
}

Layers& layers() {
  static Layers* made = new Layers;
  return *made;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The process's CPU seconds, as the benchmarks measure them.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

#ifdef TARVEX_HAVE_LEPTONICA
// libtiff and leptonica: both sheets decoded strip by strip, the rows of a
// strip copied into two 1-bit PIXes and the second or-ed into the first.
struct PeerMerge {
  PIX* strips[2] = {};
  std::vector<uint8_t> coded;
  bench_tiffmem::MemFile files[2];  // the two sheets, each a file of its own
  PeerMerge() {
    for (PIX*& p : strips) p = pixCreate(17000, static_cast<int>(bench_load::kRowsPerStrip), 1);
    for (auto& f : files) f = bench_load::sheetInMemory();
  }
  ~PeerMerge() {
    for (PIX*& p : strips) pixDestroy(&p);
  }
  // Answers a check of the result, or 0 when a sheet did not decode.
  uint32_t run() {
    TIFF* t[2] = {bench_tiffmem::openMem(files[0], "r"), bench_tiffmem::openMem(files[1], "r")};
    uint32_t check = 0;
    bool ok = t[0] != nullptr && t[1] != nullptr;
    if (ok) {
      const tstrip_t count = TIFFNumberOfStrips(t[0]);
      const size_t rb = (17000 + 7) / 8;
      coded.resize(static_cast<size_t>(TIFFStripSize(t[0])));
      uint32_t height = 0;
      TIFFGetField(t[0], TIFFTAG_IMAGELENGTH, &height);
      for (tstrip_t s = 0; s < count && ok; ++s) {
        const uint32_t rows = std::min<uint32_t>(bench_load::kRowsPerStrip, height - s * bench_load::kRowsPerStrip);
        for (int i = 0; i < 2 && ok; ++i) {
          ok = TIFFReadEncodedStrip(t[i], s, coded.data(), static_cast<tmsize_t>(coded.size())) >= 0;
          auto* dst = reinterpret_cast<uint8_t*>(pixGetData(strips[i]));
          const size_t stride = static_cast<size_t>(pixGetWpl(strips[i])) * 4;
          for (uint32_t y = 0; y < rows; ++y) std::memcpy(dst + y * stride, coded.data() + y * rb, rb);
        }
        pixRasterop(strips[0], 0, 0, 17000, static_cast<int>(rows), PIX_SRC | PIX_DST, strips[1], 0, 0);
        check += pixGetData(strips[0])[pixGetWpl(strips[0]) * (rows / 2) + 100];
      }
    }
    for (TIFF* x : t)
      if (x != nullptr) TIFFClose(x);
    return ok ? check | 1u : 0;
  }
};

PeerMerge& peer() {
  static PeerMerge* made = new PeerMerge;
  return *made;
}
#endif

// The first merge in a fresh process: the layers are loaded untimed.
const bool kFirstCases = [] {
  first_run::add("tarvex", [](const std::vector<std::string>&) {
    Layers& l = layers();
    if (!l.ok) return -1.0;
    const auto start = Clock::now();
    const bool ok = mergeOnce(l);
    const double s = seconds(start);
    return ok ? s : -1.0;
  });
#ifdef TARVEX_HAVE_LEPTONICA
  first_run::add("peer", [](const std::vector<std::string>&) {
    PeerMerge& m = peer();
    const auto start = Clock::now();
    const uint32_t check = m.run();
    const double s = seconds(start);
    return check != 0 ? s : -1.0;
  });
#endif
  return true;
}();

// The warm time of one side (seconds an iteration), kept for the ratio.
double gOurs = 0, gPeer = 0;

void BM_Tarvex_MergeTwoSheets(benchmark::State& state) {
  Layers& l = layers();
  if (!l.ok) return state.SkipWithError("the sheet did not load");
  const double start = cpuSeconds();
  for (auto _ : state)
    if (!mergeOnce(l)) state.SkipWithError("merge failed");
  gOurs = (cpuSeconds() - start) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["first_ms"] = 1000 * first_run::measure("tarvex");
  if (gPeer > 0) state.counters["x_peer"] = gOurs / gPeer;
  state.SetLabel("two sheets stored as data type " + std::to_string(RSL_GetDataType(l.rasters[0])) +
                 ", one output of 17000 x 13500");
}

#ifdef TARVEX_HAVE_LEPTONICA
void BM_LibtiffLeptonica_OrTwoSheets(benchmark::State& state) {
  PeerMerge& m = peer();
  const double start = cpuSeconds();
  for (auto _ : state) {
    const uint32_t check = m.run();
    if (check == 0) state.SkipWithError("libtiff did not decode the sheet");
    benchmark::DoNotOptimize(check);
  }
  gPeer = (cpuSeconds() - start) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peer_first_ms"] = 1000 * first_run::measure("peer");
  if (gOurs > 0) state.counters["x_peer"] = gOurs / gPeer;
  state.SetLabel("libtiff strips of both G4 sheets, pixRasterop or, 1-bit rows");
}
#endif

BENCHMARK(BM_Tarvex_MergeTwoSheets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#ifdef TARVEX_HAVE_LEPTONICA
BENCHMARK(BM_LibtiffLeptonica_OrTwoSheets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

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

TARVEX_BENCH_MAIN()
