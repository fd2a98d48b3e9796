// The DXF reader against GDAL's OGR DXF driver in this process (the peer
// that counts: the same bytes as a /vsimem/ file, opened and every feature
// fetched with its geometry, the two read in turn; counter "ratio_to_ogr",
// ours over OGR, and OGR's first read "peer_first_ms") and, as a sanity
// figure, ezdxf's readfile (Debian python3-ezdxf), on the same files: a generated R12 drawing of about 60 MB (200,000 LINEs, 50,000
// POLYLINEs, 20,000 TEXTs; bench/data/make_big_dxf.py, made once per run in
// its temporary folder, removed at the end), a drawing of 50,000 LINEs of about 3.8 MB
// (bench/data/make_lines_dxf.py, made in the temporary folder and removed at
// the end) and the DXF files of the libredwg test corpus. Each file is read
// from memory into a fresh layer; the peer runs in a child process that
// times readfile alone. Reported: bytes per second, the ratio to ezdxf
// (counter "x_ezdxf") and the peak resident memory; for the 50,000 lines
// also the first read in a fresh process of its own ("first_MBps", at least
// 100 wanted, and "first_ms", through first_run.h) beside the warm reads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if TARVEX_HAVE_GDAL
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#endif

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

#include "first_run.h"
#include "scratch.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
#if TARVEX_HAVE_GDAL
    GDALAllRegister();
#endif
    return true;
  }();
  (void)done;
}

// Runs argv, standard output into the string: the exit status.
int run(const std::vector<std::string>& argv, std::string* out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    if (out != nullptr) out->append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& bigFile() {
  static const std::string path = [] {
    const std::string p = bench_scratch::path("big_r12.dxf");
    if (!std::filesystem::exists(p)) run({kPython, TARVEX_SOURCE_DIR "/bench/data/make_big_dxf.py", p}, nullptr);
    return p;
  }();
  return path;
}

// ezdxf's readfile time in seconds for the file, or 0 when it cannot run.
double peerSeconds(const std::string& path) {
  std::string out;
  const int status = run({kPython, "-c",
                          "import sys, time, ezdxf\n"
                          "t = time.perf_counter()\n"
                          "ezdxf.readfile(sys.argv[1])\n"
                          "print(time.perf_counter() - t)\n",
                          path},
                         &out);
  return status == 0 ? std::atof(out.c_str()) : 0.0;
}

double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Seconds of one read of the bytes into a fresh layer, the reader's status
// in *status; the layer is made and destroyed untimed.
double readOnce(const std::string& bytes, int32_t* status) {
  void* layer = DOC_CreateLayer("bench", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  EEL_CreateEdtDesc(layer, 2);
  Stream* s = nullptr;
  FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
  void* cell = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  *status = EFL_ReadDXFFile(layer, &cell, s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  FLR_Close(s);
  if (cell != nullptr) RMM_Free(cell);
  OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  return seconds;
}

#if TARVEX_HAVE_GDAL
// Seconds of OGR's DXF driver opening the bytes and fetching every feature
// with its geometry (the file is put into GDAL's memory files and closed
// untimed), or a negative value when it cannot open them.
double readOgr(const std::string& bytes, int64_t* features) {
  const std::string name = "/vsimem/tarvex_bench_" + std::to_string(getpid()) + ".dxf";
  VSILFILE* file = VSIFileFromMemBuffer(name.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(bytes.data())),
                                        static_cast<vsi_l_offset>(bytes.size()), FALSE);
  if (file == nullptr) return -1;
  VSIFCloseL(file);
  const char* drivers[] = {"DXF", nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  GDALDatasetH ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  int64_t count = 0, points = 0;
  for (int i = 0; ds != nullptr && i < GDALDatasetGetLayerCount(ds); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(ds, i);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
      ++count;
      if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) points += OGR_G_GetPointCount(g);
      OGR_F_Destroy(f);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(points);
  if (ds != nullptr) GDALClose(ds);
  VSIUnlink(name.c_str());
  if (features != nullptr) *features = count;
  return ds != nullptr ? seconds : -1;
}
#endif

// withOgr: OGR reads the same bytes in turn with ours (each first in every
// other iteration).
void readDxf(benchmark::State& state, const std::string& path, const char* firstCase = nullptr,
             bool withOgr = false) {
  setUp();
  const std::string bytes = slurp(path);
  if (bytes.empty()) {
    state.SkipWithError(("no file " + path).c_str());
    return;
  }
  double seconds = 0, ogr = 0;
  int64_t runs = 0, features = 0;
  bool ogrFailed = !withOgr;
  auto readPeer = [&] {
#if TARVEX_HAVE_GDAL
    const double t = ogrFailed ? -1.0 : readOgr(bytes, &features);
    ogrFailed = t < 0;
    if (!ogrFailed) ogr += t;
#endif
  };
  for (auto _ : state) {
    int32_t status = 0;
    if (runs % 2 == 1) readPeer();
    const double t = readOnce(bytes, &status);
    if (runs % 2 == 0) readPeer();
    state.SetIterationTime(t);
    seconds += t;
    ++runs;
  }
  if (!ogrFailed && runs > 0 && ogr > 0) {
    state.counters["ratio_to_ogr"] = seconds / ogr;
    state.counters["ogr_features"] = static_cast<double>(features);
    state.counters["ogr_MBps"] = static_cast<double>(bytes.size()) * static_cast<double>(runs) / ogr / 1e6;
    state.counters["peer_first_ms"] = first_run::measure("lines_ogr", {path}) * 1e3;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  const double peer = peerSeconds(path);
  if (peer > 0 && runs > 0) state.counters["x_ezdxf"] = peer / (seconds / static_cast<double>(runs));
  state.counters["ezdxf_MBps"] = peer > 0 ? static_cast<double>(bytes.size()) / peer / 1e6 : 0.0;
  state.counters["peak_MB"] = peakMegabytes();
  if (runs > 0) state.counters["MBps"] = static_cast<double>(bytes.size()) * static_cast<double>(runs) / seconds / 1e6;
  if (firstCase != nullptr) {
    const double first = first_run::measure(firstCase, {path});
    state.counters["first_ms"] = first * 1e3;
    state.counters["first_MBps"] = first > 0 ? static_cast<double>(bytes.size()) / first / 1e6 : 0.0;
  }
}

void BM_ReadBigR12(benchmark::State& state) { readDxf(state, bigFile()); }
BENCHMARK(BM_ReadBigR12)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The 50,000 lines: written once by the process that makes them, which
// removes the file when it ends (a first-run child only reads it).
struct LinesFile {
  std::string path;
  bool made = false;
  ~LinesFile() {
    if (made) std::filesystem::remove(path);
  }
};

const std::string& linesFile() {
  static LinesFile file;
  if (file.path.empty()) {
    file.path = (std::filesystem::temp_directory_path() / ("tarvex_bench_lines_50000_" + std::to_string(getpid()) + ".dxf"))
                    .string();
    file.made = run({kPython, TARVEX_SOURCE_DIR "/bench/data/make_lines_dxf.py", "50000", file.path}, nullptr) == 0;
  }
  return file.path;
}

// The first read of a fresh process: the file is read into memory untimed.
const bool kFirstRuns = [] {
  first_run::add("lines", [](const std::vector<std::string>& args) {
    if (args.size() != 1) return -1.0;
    setUp();
    const std::string bytes = slurp(args[0]);
    int32_t status = -1;
    const double seconds = bytes.empty() ? 0.0 : readOnce(bytes, &status);
    return status == 0 ? seconds : -1.0;
  });
#if TARVEX_HAVE_GDAL
  first_run::add("lines_ogr", [](const std::vector<std::string>& args) {
    if (args.size() != 1) return -1.0;
    setUp();
    const std::string bytes = slurp(args[0]);
    return bytes.empty() ? -1.0 : readOgr(bytes, nullptr);
  });
#endif
  return true;
}();

void BM_ReadLines50k(benchmark::State& state) { readDxf(state, linesFile(), "lines", true); }
BENCHMARK(BM_ReadLines50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The corpus files, one benchmark each, registered at start-up.
const bool kCorpus = [] {
  const std::filesystem::path corpus = std::filesystem::path(TARVEX_SOURCE_DIR "/../shared/corpus/libredwg-test-data");
  if (!std::filesystem::is_directory(corpus)) return false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file() || e.path().extension() != ".dxf") continue;
    const std::string path = e.path().string();
    const std::string name = "BM_ReadCorpus/" + std::filesystem::relative(e.path(), corpus).string();
    benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State& s) { readDxf(s, path); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
