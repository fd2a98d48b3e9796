// The MI reader against the DXF reader (the peer) in one binary, per entity:
// a generated MI drawing of 10^5 and 10^6 lines (one part, two point
// records and one line record per line, written from memory at start) and
// the same lines as an R12 DXF file that python3-ezdxf writes once per run
// in its temporary folder, removed at the end (bench/data/make_lines_dxf.py). Each file is read
// from memory into a fresh layer. Reported: MB/s of both, nanoseconds per
// line of both, the ratio of the MI time to the DXF time ("x_dxf", at most
// 1.0 wanted), the first read of each reader in a fresh process of its own
// ("first_ms", "dxf_first_ms", "x_dxf_first", through first_run.h) beside
// the warm means, and the MI time per line
// at 10^6 against 10^5 (both in one run: "linear", 1.0 is linear).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex30.h"

#include "first_run.h"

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

int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
  int fds[2];
  if (out != nullptr && pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (out != nullptr) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (out != nullptr) {
    close(fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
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

// Line i runs from (i % 1000, (i / 1000) * 3.5) to 0.75 right and 2 up, as
// in the DXF twin.
std::string miDrawing(int64_t count) {
  const int64_t firstLine = 10 + 2 * count, last = firstLine + count - 1;
  std::string s;
  s.reserve(static_cast<size_t>(count) * 90);
  s += "#~2\n1\npart0\n3\nTC61:10\nTC62:" + std::to_string(firstLine) + "\nTC91:" + std::to_string(last) +
       "\nPLAST\nLAST:" + std::to_string(last) + "\n#~3\n";
  for (int i = 1; i <= 50; ++i) {
    switch (i) {
      case 12: s += "2D\n"; break;
      case 14: s += "0.0\n"; break;
      case 15: s += "1000.0\n"; break;
      case 16: s += "0.0\n"; break;
      case 17: s += "700.0\n"; break;
      case 46: s += "3\n"; break;
      case 50: s += "1.0\n"; break;
      default: s += "0\n"; break;
    }
  }
  s += "#~6\n1\n#~61\n";
  char buffer[128];
  for (int64_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000) * 3.5;
    std::snprintf(buffer, sizeof buffer, "PNT\n%lld\n%.4f\n%.4f\n|~\nPNT\n%lld\n%.4f\n%.4f\n|~\n",
                  static_cast<long long>(10 + 2 * i), x, y, static_cast<long long>(11 + 2 * i), x + 0.75, y + 2.0);
    s += buffer;
  }
  s += "#~62\n";
  for (int64_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "LIN\n%lld\n7\n0\n0.25\n0\n%lld\n%lld\n|~\n",
                  static_cast<long long>(firstLine + i), static_cast<long long>(10 + 2 * i),
                  static_cast<long long>(11 + 2 * i));
    s += buffer;
  }
  s += "##~~\n";
  return s;
}

const std::string& dxfDrawing(int64_t count) {
  static std::map<int64_t, std::string> files;
  auto it = files.find(count);
  if (it != files.end()) return it->second;
  const std::string p =
      bench_scratch::path("twin_" + std::to_string(count) + ".dxf");
  if (!std::filesystem::exists(p))
    run({kPython, TARVEX_SOURCE_DIR "/bench/data/make_lines_dxf.py", std::to_string(count), p});
  return files.emplace(count, slurp(p)).first->second;
}

using Reader = int32_t (*)(void*, void**, Stream*);

// Seconds of one read of the bytes into a fresh layer; the elements made.
double readOnce(Reader reader, const std::string& bytes, size_t* elements) {
  void* layer = DOC_CreateLayer("bench", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  EEL_CreateEdtDesc(layer, 2);
  Stream* s = nullptr;
  FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
  void* cell = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t r = reader(layer, &cell, s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (elements != nullptr) {
    *elements = 0;
    if (r == 0)
      for (ElementRecord* e = eel_GetEdtDesc(layer)->root->firstChild; e != nullptr; e = e->next) ++*elements;
  }
  FLR_Close(s);
  if (cell != nullptr) RMM_Free(cell);
  OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  return seconds;
}

std::map<int64_t, double> gMiPerLine;

// The first read of each reader in a fresh process: the drawing is made
// untimed, the read alone is timed.
double firstRead(Reader reader, bool mi, const std::vector<std::string>& args) {
  if (args.size() != 1) return -1;
  setUp();
  const int64_t count = std::atoll(args[0].c_str());
  const std::string bytes = mi ? miDrawing(count) : dxfDrawing(count);
  size_t elements = 0;
  const double seconds = readOnce(reader, bytes, &elements);
  return elements == static_cast<size_t>(count) ? seconds : -1;
}

const bool kFirstRuns = [] {
  first_run::add("mi", [](const std::vector<std::string>& a) { return firstRead(EFL_ReadMIFile, true, a); });
  first_run::add("dxf", [](const std::vector<std::string>& a) { return firstRead(EFL_ReadDXFFile, false, a); });
  return true;
}();

void BM_MiAgainstDxf(benchmark::State& state) {
  setUp();
  const int64_t count = state.range(0);
  const std::string mi = miDrawing(count);
  const std::string& dxf = dxfDrawing(count);
  if (dxf.empty()) {
    state.SkipWithError("no DXF twin (python3-ezdxf)");
    return;
  }
  double miWarm = 0, dxfWarm = 0;
  size_t miElements = 0, dxfElements = 0;
  bool miFirst = true;
  for (auto _ : state) {
    // Each reader goes first in every other round.
    if (miFirst) {
      miWarm += readOnce(EFL_ReadMIFile, mi, &miElements);
      dxfWarm += readOnce(EFL_ReadDXFFile, dxf, &dxfElements);
    } else {
      dxfWarm += readOnce(EFL_ReadDXFFile, dxf, &dxfElements);
      miWarm += readOnce(EFL_ReadMIFile, mi, &miElements);
    }
    miFirst = !miFirst;
  }
  miWarm /= static_cast<double>(state.iterations());
  dxfWarm /= static_cast<double>(state.iterations());
  const double miCold = first_run::measure("mi", {std::to_string(count)});
  const double dxfCold = first_run::measure("dxf", {std::to_string(count)});
  if (miElements != static_cast<size_t>(count) || dxfElements != static_cast<size_t>(count)) {
    state.SkipWithError("a reader did not make one element per line");
    return;
  }
  const double n = static_cast<double>(count);
  state.counters["mi_MBps"] = static_cast<double>(mi.size()) / miWarm / 1e6;
  state.counters["dxf_MBps"] = static_cast<double>(dxf.size()) / dxfWarm / 1e6;
  state.counters["mi_ns_line"] = miWarm / n * 1e9;
  state.counters["dxf_ns_line"] = dxfWarm / n * 1e9;
  state.counters["x_dxf"] = miWarm / dxfWarm;
  state.counters["first_ms"] = miCold * 1e3;
  state.counters["dxf_first_ms"] = dxfCold * 1e3;
  if (miCold > 0 && dxfCold > 0) state.counters["x_dxf_first"] = miCold / dxfCold;
  gMiPerLine[count] = miWarm / n;
  if (count == 1000000 && gMiPerLine.count(100000) != 0)
    state.counters["linear"] = gMiPerLine[1000000] / gMiPerLine[100000];
}
BENCHMARK(BM_MiAgainstDxf)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

TARVEX_BENCH_MAIN()
