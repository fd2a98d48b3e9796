// The DWG reader against its peer. No DWG reader runs here (Debian has no
// LibreDWG tools and GDAL's DWG driver is not free), so the peer is our own
// DXF reader on the drawing's DXF twin: each DWG/DXF pair of the libredwg
// test corpus, and a drawing of 200,000 LINEs written as AC1009 by the DWG
// tests' byte builder against the same lines as an R12 DXF written by ezdxf
// (bench/data/make_lines_dxf.py, made once per run in its temporary folder,
// removed at the end).
// Each file is read from memory into a fresh layer. Reported: bytes per
// second of the DWG, the ratio of the DWG read's time to the twin's
// (counter "x_dxf_twin"; at most 1.0 is the goal) and the peak resident
// memory, and the first read of each in a fresh process ("first_ms" the
// DWG, "peer_first_ms" the DXF twin; the bytes are made or read untimed).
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

#include "first_run.h"
#include "scratch.h"
#include "../tests/import/dwg_builder.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kLines = 200000;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
    efl_DwgXrefLookup(0);
    return true;
  }();
  (void)done;
}

int run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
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

// The builder's AC1009 drawing of the lines make_lines_dxf.py writes.
const std::string& bigDwg() {
  static const std::string bytes = [] {
    tarvex::test::dwgfile::DwgFile f;
    f.extMin[0] = f.extMin[1] = 0;
    f.extMax[0] = 1000;
    f.extMax[1] = 700;
    f.layer("0");
    for (int i = 0; i < kLines; ++i) {
      const double x = i % 1000, y = (i / 1000) * 3.5;
      f.add(f.line(x, y, x + 0.75, y + 2.0));
    }
    return f.bytes();
  }();
  return bytes;
}

const std::string& bigDxf() {
  static const std::string bytes = [] {
    const std::string p = bench_scratch::path("lines_r12.dxf");
    if (!std::filesystem::exists(p))
      run({kPython, TARVEX_SOURCE_DIR "/bench/data/make_lines_dxf.py", std::to_string(kLines), p});
    return slurp(p);
  }();
  return bytes;
}

double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

using Reader = int32_t (*)(void*, void**, const FileSpec*, Stream*);

int32_t readDxfTwin(void* layer, void** cell, const FileSpec*, Stream* s) { return EFL_ReadDXFFile(layer, cell, s); }

// One read of the bytes into a fresh layer: its time in seconds.
double timedRead(const std::string& bytes, Reader reader, int32_t* status) {
  void* layer = DOC_CreateLayer("bench", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  EEL_CreateEdtDesc(layer, 2);
  Stream* s = nullptr;
  FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
  void* cell = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  *status = reader(layer, &cell, nullptr, s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  FLR_Close(s);
  if (cell != nullptr) RMM_Free(cell);
  OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  return seconds;
}

// The pair's first reads in a fresh process: firstArgs are the two files'
// paths, none for the generated pair.
void readPair(benchmark::State& state, const std::string& dwg, const std::string& dxf, Reader reader,
              const std::vector<std::string>& firstArgs) {
  setUp();
  if (dwg.empty() || dxf.empty()) {
    state.SkipWithError("a file of the pair is missing");
    return;
  }
  double seconds = 0;
  int64_t runs = 0;
  int32_t status = 0;
  // One untimed read of each first: the process-wide font pool and the
  // like are made at the first text, whichever benchmark meets it.
  timedRead(dwg, reader, &status);
  timedRead(dxf, readDxfTwin, &status);
  for (auto _ : state) {
    const double t = timedRead(dwg, reader, &status);
    state.SetIterationTime(t);
    seconds += t;
    ++runs;
  }
  if (status != 0) {
    state.SkipWithError("the drawing did not read");
    return;
  }
  double twin = 0;
  for (int64_t i = 0; i < runs; ++i) twin += timedRead(dxf, readDxfTwin, &status);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dwg.size()));
  if (twin > 0) state.counters["x_dxf_twin"] = seconds / twin;
  const double twinBytes = static_cast<double>(dxf.size()) * static_cast<double>(runs);
  state.counters["twin_MBps"] = twin > 0 ? twinBytes / twin / 1e6 : 0.0;
  state.counters["peak_MB"] = peakMegabytes();
  state.counters["first_ms"] = first_run::measure("dwg", firstArgs) * 1e3;
  state.counters["peer_first_ms"] = first_run::measure("dxf_twin", firstArgs) * 1e3;
}

void BM_ReadLinesAC1009(benchmark::State& state) { readPair(state, bigDwg(), bigDxf(), EFL_ReadDWGFile, {}); }
BENCHMARK(BM_ReadLinesAC1009)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The corpus pairs: each drawing one of the two readers takes, with its twin.
const bool kCorpus = [] {
  const char* env = std::getenv("TARVEX_CORPUS");
  const std::filesystem::path corpus =
      std::filesystem::path(env != nullptr && env[0] != '\0' ? env : TARVEX_SOURCE_DIR "/../shared/corpus") /
      "libredwg-test-data";
  if (!std::filesystem::is_directory(corpus)) return false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file() || e.path().extension() != ".dwg") continue;
    std::filesystem::path twin = e.path();
    twin.replace_extension(".dxf");
    if (!std::filesystem::exists(twin)) continue;
    const std::string dwg = slurp(e.path().string());
    Stream* s = nullptr;
    if (FLR_OpenMemory(dwg.data(), FLR_MODE_READ, static_cast<uint32_t>(dwg.size()), &s) != 0) continue;
    Reader reader = efl_IsDWGFile(s) == 1 ? EFL_ReadDWGFile : efl_IsDWG13File(s) == 1 ? EFL_ReadDWG13File : nullptr;
    FLR_Close(s);
    if (reader == nullptr) continue;
    const std::string dxf = slurp(twin.string());
    const std::string name = "BM_ReadCorpusPair/" + std::filesystem::relative(e.path(), corpus).string();
    const std::vector<std::string> paths{e.path().string(), twin.string()};
    auto pair = [dwg, dxf, reader, paths](benchmark::State& st) { readPair(st, dwg, dxf, reader, paths); };
    benchmark::RegisterBenchmark(name.c_str(), pair)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(20);
  }
  return true;
}();

// The first read of a pair's DWG and of its DXF twin in a fresh process:
// the arguments are the two files' paths, none for the 200,000 lines.
[[maybe_unused]] const bool registered = [] {
  first_run::add("dwg", [](const std::vector<std::string>& args) {
    setUp();
    const std::string bytes = args.size() == 2 ? slurp(args[0]) : bigDwg();
    Reader reader = EFL_ReadDWGFile;
    if (args.size() == 2) {
      Stream* s = nullptr;
      if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) return -1.0;
      reader = efl_IsDWGFile(s) == 1 ? EFL_ReadDWGFile : EFL_ReadDWG13File;
      FLR_Close(s);
    }
    int32_t status = 0;
    const double seconds = timedRead(bytes, reader, &status);
    return status == 0 ? seconds : -1.0;
  });
  first_run::add("dxf_twin", [](const std::vector<std::string>& args) {
    setUp();
    const std::string bytes = args.size() == 2 ? slurp(args[1]) : bigDxf();
    if (bytes.empty()) return -1.0;
    int32_t status = 0;
    const double seconds = timedRead(bytes, readDxfTwin, &status);
    return status == 0 ? seconds : -1.0;
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
