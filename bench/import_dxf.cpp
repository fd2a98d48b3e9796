// The DXF reader against ezdxf's readfile (Debian python3-ezdxf) on the
// same files: a generated R12 drawing of about 60 MB (200,000 LINEs, 50,000
// POLYLINEs, 20,000 TEXTs; bench/data/make_big_dxf.py, made on first use in
// the temporary folder) and the DXF files of the libredwg test corpus.
// Each file is read from memory into a fresh layer; the peer runs in a
// child process that times readfile alone. Reported: bytes per second, the
// ratio to ezdxf (counter "x_ezdxf") and the peak resident memory.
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

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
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
    const std::string p = (std::filesystem::temp_directory_path() / "tarvex_bench_big_r12.dxf").string();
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

void readDxf(benchmark::State& state, const std::string& path) {
  setUp();
  const std::string bytes = slurp(path);
  if (bytes.empty()) {
    state.SkipWithError(("no file " + path).c_str());
    return;
  }
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    void* layer = DOC_CreateLayer("bench", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
    EEL_CreateEdtDesc(layer, 2);
    Stream* s = nullptr;
    FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
    void* cell = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    benchmark::DoNotOptimize(EFL_ReadDXFFile(layer, &cell, s));
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    FLR_Close(s);
    if (cell != nullptr) RMM_Free(cell);
    OBJ_DestroyObject(layer);
    efl_ResetMissingItems();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  const double peer = peerSeconds(path);
  if (peer > 0 && runs > 0) state.counters["x_ezdxf"] = peer / (seconds / static_cast<double>(runs));
  state.counters["ezdxf_MBps"] = peer > 0 ? static_cast<double>(bytes.size()) / peer / 1e6 : 0.0;
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_ReadBigR12(benchmark::State& state) { readDxf(state, bigFile()); }
BENCHMARK(BM_ReadBigR12)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
