// The DGN reader against GDAL's OGR DGN driver (libgdal) in the same
// binary: a drawing of 200,000 line strings written by `ogr2ogr -f DGN` from
// GeoJSON generated once per run in its temporary folder (removed at the
// end), and the dgnlib design files of the corpus (tag.dgn among them),
// each without a DGN font library (texts are dropped) and with a generated
// one (texts are made, as GDAL lists them). Our side reads the file into a
// fresh layer with the extent pass on; GDAL's side opens the file and
// fetches every feature with its geometry. Reported: the ratio of our time
// to GDAL's (counter "ratio_to_gdal", at most 1.0 wanted), the elements made
// and GDAL's feature count, and the first read of each in a fresh process
// ("first_ms", "peer_first_ms"). Without libgdal our side runs alone.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "../tests/import/dgn_builder.h"

namespace {

constexpr int kLineStrings = 200000;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
#if TARVEX_HAVE_GDAL
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);  // the corpus files' unclosed rings are warned of per feature
#endif
    return true;
  }();
  (void)done;
}

// Runs argv without a shell, its output discarded: the exit status.
int run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 200,000 line strings of 2 to 9 vertices spread over a 100,000-unit
// square, from a fixed linear congruential sequence.
bool writeGeoJson(const std::string& path) {
  std::ofstream out(path);
  out << "{\"type\": \"FeatureCollection\", \"features\": [\n";
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  for (int i = 0; i < kLineStrings; ++i) {
    const int vertices = 2 + static_cast<int>(next(8));
    int x = static_cast<int>(next(100000)), y = static_cast<int>(next(100000));
    out << (i == 0 ? "" : ",\n")
        << "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"LineString\", \"coordinates\": [";
    for (int k = 0; k < vertices; ++k) {
      out << (k == 0 ? "" : ", ") << '[' << x << ", " << y << ']';
      x += static_cast<int>(next(2001)) - 1000;
      y += static_cast<int>(next(2001)) - 1000;
    }
    out << "]}}";
  }
  out << "\n]}\n";
  return static_cast<bool>(out);
}

const std::string& bigFile() {
  static const std::string path = [] {
    const std::filesystem::path dir = bench_scratch::folder();
    const std::string dgn = (dir / "tarvex_bench_lines_200k.dgn").string();
    if (std::filesystem::exists(dgn)) return dgn;
    const std::string json = (dir / "tarvex_bench_lines_200k.geojson").string();
    const std::string partial = dgn + ".part";
    std::filesystem::remove(partial);
    if (!writeGeoJson(json) || run({"ogr2ogr", "-f", "DGN", partial, json}) != 0) return std::string();
    std::filesystem::remove(json);
    std::filesystem::rename(partial, dgn);
    return dgn;
  }();
  return path;
}

// A font library with font 0 only, a one-stroke glyph for every printable
// character (the test builder's layout), written once to the temporary
// folder: the corpus files' texts then fall back to it.
const std::string& fontLibraryFile() {
  static const std::string path = [] {
    using namespace tarvex::test::dgnb;
    std::vector<Glyph> glyphs;
    for (int code = 32; code < 127; ++code) glyphs.push_back({code, 10, {{{0, 0}, {5, 10}, {10, 0}}}});
    const std::string lib = fontLibrary({{0, font(glyphs, 1, 10)}});
    const std::string p = bench_scratch::path("fontlib.bin");
    std::ofstream out(p, std::ios::binary);
    out << lib;
    return out ? p : std::string();
  }();
  return path;
}

std::filesystem::path corpusDir() {
  if (const char* env = std::getenv("TARVEX_CORPUS"); env != nullptr && env[0] != '\0')
    return std::filesystem::path(env) / "dgnlib-dgn-v7";
  return std::filesystem::path(TARVEX_SOURCE_DIR "/../shared/corpus/dgnlib-dgn-v7");
}

int64_t countElements(const GroupElement* g) {
  int64_t n = 0;
  for (const ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    ++n;
    if (EGF_GetObjectClass(const_cast<ElementRecord*>(e)) == ELC_GROUP)
      n += countElements(reinterpret_cast<const GroupElement*>(e));
  }
  return n;
}

// One read into a fresh layer: seconds, or a negative value on failure.
double readOurs(const std::string& path, int64_t* elements) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  void* layer = DOC_CreateLayer("bench", &spec, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer == nullptr) return -1;
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  if (EEL_CreateEdtDesc(layer, 2) == nullptr) {
    OBJ_DestroyObject(layer);
    return -1;
  }
  Stream* s = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &s) != 0 || s == nullptr) {
    OBJ_DestroyObject(layer);
    return -1;
  }
  void* cell = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t r = EFL_ReadDGNFile(static_cast<ElsData*>(layer), &cell, s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  FLR_Close(s);
  if (elements != nullptr) *elements = countElements(eel_GetEdtDesc(layer)->root);
  if (cell != nullptr) RMM_Free(cell);
  OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  return r == 0 ? seconds : -1;
}

#if TARVEX_HAVE_GDAL
// GDAL's time to open the file and fetch every feature with its geometry,
// or a negative value when it cannot open it.
double readGdal(const std::string& path, int64_t* features) {
  const char* drivers[] = {"DGN", nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  if (ds == nullptr) return -1;
  int64_t count = 0, points = 0;
  for (int i = 0; i < GDALDatasetGetLayerCount(ds); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(ds, i);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
      ++count;
      if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) points += OGR_G_GetPointCount(g);
      OGR_F_Destroy(f);
    }
  }
  GDALClose(ds);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(points);
  if (features != nullptr) *features = count;
  return seconds;
}
#endif

void readDgn(benchmark::State& state, const std::string& path, bool fonts = false) {
  setUp();
  if (path.empty() || !std::filesystem::exists(path)) {
    state.SkipWithError(("no file " + path).c_str());
    return;
  }
  auto* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (prefs == nullptr) {
    state.SkipWithError("no file preferences");
    return;
  }
  auto* fontPrefs = static_cast<DgnFontPrefs*>(CFG_GetDefaults(CFG_GROUP_DGNFONTS, 0));
  if (fontPrefs == nullptr || (fonts && fontLibraryFile().empty())) {
    state.SkipWithError("no DGN font preferences or font library");
    return;
  }
  const FilePrefs saved = *prefs;
  const DgnFontPrefs savedFonts = *fontPrefs;
  std::snprintf(fontPrefs->library, sizeof fontPrefs->library, "%s", fonts ? fontLibraryFile().c_str() : "");
  prefs->dgnInputAutoScale = 1;  // the extent pass on
  prefs->dgnLoadStroke2dObject = 0;
  prefs->dgnLoadStrokeFonts = 0;
  double ours = 0;
  int64_t runs = 0, elements = 0;
  for (auto _ : state) {
    const double seconds = readOurs(path, &elements);
    if (seconds < 0) {
      state.SkipWithError("EFL_ReadDGNFile failed");
      break;
    }
    state.SetIterationTime(seconds);
    ours += seconds;
    ++runs;
  }
  *prefs = saved;
  *fontPrefs = savedFonts;
  state.counters["elements"] = static_cast<double>(elements);
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * runs);
#if TARVEX_HAVE_GDAL
  double peer = 0;
  int64_t features = 0, peerRuns = 0;
  for (int64_t k = 0; k < std::max<int64_t>(runs, 1); ++k) {
    const double seconds = readGdal(path, &features);
    if (seconds < 0) break;
    peer += seconds;
    ++peerRuns;
  }
  state.counters["gdal_features"] = static_cast<double>(features);
  if (runs > 0 && peerRuns > 0 && peer > 0)
    state.counters["ratio_to_gdal"] = (ours / static_cast<double>(runs)) / (peer / static_cast<double>(peerRuns));
  state.counters["peer_first_ms"] = first_run::measure("gdal", {path}) * 1e3;
#endif
  state.counters["first_ms"] = first_run::measure("ours", {path, fonts ? "1" : "0"}) * 1e3;
}

void BM_ReadLineStrings200k(benchmark::State& state) { readDgn(state, bigFile()); }
BENCHMARK(BM_ReadLineStrings200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The corpus files, one benchmark each, registered at start-up.
const bool kCorpus = [] {
  const std::filesystem::path corpus = corpusDir();
  if (!std::filesystem::is_directory(corpus)) return false;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    if (!e.is_regular_file() || e.path().extension() != ".dgn") continue;
    const std::string path = e.path().string();
    for (const bool fonts : {false, true}) {
      const std::string name =
          std::string(fonts ? "BM_ReadCorpusWithFonts/" : "BM_ReadCorpus/") + e.path().filename().string();
      benchmark::RegisterBenchmark(name.c_str(), [path, fonts](benchmark::State& s) { readDgn(s, path, fonts); })
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime()
          ->Iterations(20);
    }
  }
  return true;
}();

// The first read of a file in a fresh process (the arguments: its path and
// 1 with the font library), with the preferences the benchmark sets.
[[maybe_unused]] const bool registered = [] {
  first_run::add("ours", [](const std::vector<std::string>& args) {
    if (args.size() < 2) return -1.0;
    setUp();
    const bool fonts = args[1] == "1";
    auto* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    auto* fontPrefs = static_cast<DgnFontPrefs*>(CFG_GetDefaults(CFG_GROUP_DGNFONTS, 0));
    if (prefs == nullptr || fontPrefs == nullptr || (fonts && fontLibraryFile().empty())) return -1.0;
    std::snprintf(fontPrefs->library, sizeof fontPrefs->library, "%s", fonts ? fontLibraryFile().c_str() : "");
    prefs->dgnInputAutoScale = 1;
    prefs->dgnLoadStroke2dObject = 0;
    prefs->dgnLoadStrokeFonts = 0;
    return readOurs(args[0], nullptr);
  });
#if TARVEX_HAVE_GDAL
  first_run::add("gdal", [](const std::vector<std::string>& args) {
    if (args.empty()) return -1.0;
    setUp();
    return readGdal(args[0], nullptr);
  });
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
