// The DSI-DWG reader and writer against GDAL's OGR DGN driver (libgdal) in
// the same binary: 1,000,000 line records. Our side reads a DSI-DWG file of
// the lines (made by the tests' byte builder, written once to the temporary
// folder) into a fresh layer, then writes the layer back as a DSI-DWG file
// there; GDAL's side writes the same lines as a DGN file in the same folder
// through OGR and reads every feature back with its geometry. Reported: records per second of each step
// and the ratios of our time to GDAL's ("read_ratio_to_gdal",
// "write_ratio_to_gdal", at most 1.0 wanted), and the first run of each in a
// fresh process (one read and write, GDAL's write and read: "first_ms" and
// "peer_first_ms" are the reads, "write_first_ms" and "peer_write_first_ms"
// the writes). Without libgdal our side runs alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if TARVEX_HAVE_GDAL
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#endif

#include "first_run.h"
#include "scratch.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex30.h"
#include "../tests/vectorformats/dsi_builder.h"

namespace {

constexpr int kLines = 1000000;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
#if TARVEX_HAVE_GDAL
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
#endif
    return true;
  }();
  (void)done;
}

// The line k: from a fixed linear congruential sequence over a
// 10,000-unit square.
struct Line {
  float x0, y0, x1, y1;
};
Line lineAt(uint32_t& seed) {
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) % range);
  };
  const float x = next(10000), y = next(10000);
  return {x, y, x + next(200) - 100, y + next(200) - 100};
}

// The DSI-DWG file of the lines in the temporary folder, written once.
const std::string& dsiFile() {
  static const std::string path = [] {
    const std::string p = bench_scratch::path("lines.dwg");
    if (std::filesystem::exists(p)) return p;  // made by the run, for a first run
    tarvex::test::dsib::Drawing d;
    uint32_t seed = 12345;
    for (int i = 0; i < kLines; ++i) {
      const Line l = lineAt(seed);
      d.add(tarvex::test::dsib::segment(l.x0, l.y0, l.x1, l.y1));
    }
    std::ofstream out(p, std::ios::binary);
    out << d.bytes();
    return out ? p : std::string();
  }();
  return path;
}

Stream* openFile(const std::string& path, StreamOpenMode mode) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  Stream* s = nullptr;
  return FLR_OpenFile(&spec, mode, &s) == 0 ? s : nullptr;
}

// Our read and write: seconds of each, the elements read and the bytes
// written.
bool runOurs(double& read, double& write, int64_t& elements, int64_t& written) {
  void* layer = DOC_CreateLayer("bench", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer == nullptr) return false;
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  if (EEL_CreateEdtDesc(layer, 2) == nullptr) {
    OBJ_DestroyObject(layer);
    return false;
  }
  // 0.1 dots per drawing unit: the drawing spans 1,000 dots.
  auto* context = static_cast<ACADinfo*>(RMM_CallocName(1, sizeof(ACADinfo), __FILE__, __LINE__));
  context->xScale = context->yScale = 0.1;
  void* slot = context;
  Stream* in = openFile(dsiFile(), FLR_MODE_READ);
  auto t0 = std::chrono::steady_clock::now();
  const int32_t r = in != nullptr ? EFL_ReadDSIDWGFile(layer, &slot, in) : -1;
  read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (in != nullptr) FLR_Close(in);
  elements = 0;
  for (ElementRecord* e = eel_GetEdtDesc(layer)->root->firstChild; e != nullptr; e = e->next) ++elements;
  const std::string outPath = bench_scratch::path("written.dwg");
  t0 = std::chrono::steady_clock::now();
  Stream* out = openFile(outPath, FLR_MODE_CREATE);
  const int32_t w = out != nullptr ? EFL_WriteDSIDWGFile(layer, out, reinterpret_cast<intptr_t>(&slot)) : 1;
  if (out != nullptr) FLR_Close(out);
  write = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  written = std::filesystem::exists(outPath) ? static_cast<int64_t>(std::filesystem::file_size(outPath)) : 0;
  std::filesystem::remove(outPath);
  RMM_Free(context);
  OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  return r == 0 && w == 0;
}

#if TARVEX_HAVE_GDAL
// GDAL writes the lines as a DGN file and reads them back: seconds of each.
bool runGdal(double& write, double& read, int64_t& features) {
  const std::string path = bench_scratch::path("lines.dgn");
  std::filesystem::remove(path);
  GDALDriverH driver = GDALGetDriverByName("DGN");
  if (driver == nullptr) return false;
  auto t0 = std::chrono::steady_clock::now();
  GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (ds == nullptr) return false;
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "elements", nullptr, wkbUnknown, nullptr);
  uint32_t seed = 12345;
  for (int i = 0; layer != nullptr && i < kLines; ++i) {
    const Line l = lineAt(seed);
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
    OGR_G_AddPoint_2D(g, l.x0, l.y0);
    OGR_G_AddPoint_2D(g, l.x1, l.y1);
    OGR_F_SetGeometryDirectly(f, g);
    const OGRErr err = OGR_L_CreateFeature(layer, f);
    OGR_F_Destroy(f);
    if (err != OGRERR_NONE) break;
  }
  GDALClose(ds);
  write = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const char* drivers[] = {"DGN", nullptr};
  t0 = std::chrono::steady_clock::now();
  ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  if (ds == nullptr) return false;
  int64_t count = 0, points = 0;
  for (int i = 0; i < GDALDatasetGetLayerCount(ds); ++i) {
    OGRLayerH l = GDALDatasetGetLayer(ds, i);
    OGR_L_ResetReading(l);
    while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
      ++count;
      if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) points += OGR_G_GetPointCount(g);
      OGR_F_Destroy(f);
    }
  }
  GDALClose(ds);
  read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(points);
  features = count;
  std::filesystem::remove(path);
  return true;
}
#endif

void BM_LinesReadAndWritten(benchmark::State& state) {
  setUp();
  if (dsiFile().empty()) {
    state.SkipWithError("cannot write the DSI-DWG file");
    return;
  }
  double read = 0, write = 0;
  int64_t runs = 0, elements = 0, written = 0;
  for (auto _ : state) {
    double r = 0, w = 0;
    if (!runOurs(r, w, elements, written)) {
      state.SkipWithError("reading or writing DSI-DWG failed");
      return;
    }
    state.SetIterationTime(r + w);
    read += r;
    write += w;
    ++runs;
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["bytes_written"] = static_cast<double>(written);
  state.counters["read_records_per_s"] = kLines * static_cast<double>(runs) / read;
  state.counters["write_records_per_s"] = kLines * static_cast<double>(runs) / write;
  state.counters["first_ms"] = first_run::measure("ours_read") * 1e3;
  state.counters["write_first_ms"] = first_run::measure("ours_write") * 1e3;
#if TARVEX_HAVE_GDAL
  double peerRead = 0, peerWrite = 0;
  int64_t features = 0, peerRuns = 0;
  for (int64_t k = 0; k < std::max<int64_t>(runs, 1); ++k) {
    double r = 0, w = 0;
    if (!runGdal(w, r, features)) break;
    peerRead += r;
    peerWrite += w;
    ++peerRuns;
  }
  state.counters["gdal_features"] = static_cast<double>(features);
  state.counters["peer_first_ms"] = first_run::measure("gdal_read") * 1e3;
  state.counters["peer_write_first_ms"] = first_run::measure("gdal_write") * 1e3;
  if (peerRuns > 0 && runs > 0) {
    state.counters["gdal_read_records_per_s"] = kLines * static_cast<double>(peerRuns) / peerRead;
    state.counters["gdal_write_records_per_s"] = kLines * static_cast<double>(peerRuns) / peerWrite;
    state.counters["read_ratio_to_gdal"] = (read / static_cast<double>(runs)) / (peerRead / static_cast<double>(peerRuns));
    state.counters["write_ratio_to_gdal"] =
        (write / static_cast<double>(runs)) / (peerWrite / static_cast<double>(peerRuns));
  }
#endif
}
BENCHMARK(BM_LinesReadAndWritten)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The first read and write of each in a fresh process: "ours_read" and
// "ours_write" answer the two steps of our run, "gdal_read" and
// "gdal_write" those of GDAL's.
[[maybe_unused]] const bool registered = [] {
  for (const bool reading : {true, false}) {
    first_run::add(reading ? "ours_read" : "ours_write", [reading](const std::vector<std::string>&) {
      setUp();
      if (dsiFile().empty()) return -1.0;
      double r = 0, w = 0;
      int64_t elements = 0, written = 0;
      if (!runOurs(r, w, elements, written)) return -1.0;
      return reading ? r : w;
    });
#if TARVEX_HAVE_GDAL
    first_run::add(reading ? "gdal_read" : "gdal_write", [reading](const std::vector<std::string>&) {
      setUp();
      double r = 0, w = 0;
      int64_t features = 0;
      if (!runGdal(w, r, features)) return -1.0;
      return reading ? r : w;
    });
#endif
  }
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
