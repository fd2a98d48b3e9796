// The plot and metafile readers against their peers, and the probe chain
// against a plain scan:
//  - HP-GL: a generated plot of 1,000,000 PD points (in PD commands of 100
//    points, pens changing every 10,000 points) read from memory into a fresh
//    layer, against hp2xx -q -m eps -f /dev/null on the same file, run as a
//    child process and timed by its CPU time (wait4). Counter "ratio" is our
//    CPU time over hp2xx's (at most 1.0 is the goal).
//  - WMF: a generated metafile of 200,000 shapes (polylines of 20 points,
//    lines, rectangles, hexagons, ellipses) read into a fresh layer, against
//    libwmf's wmf_scan over the same bytes in this process. Counter "ratio"
//    is our CPU time over libwmf's.
//  - The import probe chain over 100 MB of zero bytes against a memchr scan
//    of the same buffer (counter "ratio", at most 2 is the goal).
// Each side keeps its fastest run, as the machine may be shared. Each case
// also reports the first run of each side in a fresh process ("first_ms",
// "peer_first_ms"), in CPU time as the ratio (the input is made untimed;
// hp2xx runs once more as a child).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#ifdef TARVEX_HAVE_LIBWMF
#include <libwmf/api.h>
#include <libwmf/eps.h>
#endif

#include "first_run.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    DOC_InitializeViewRegistry();
    return true;
  }();
  (void)done;
}

void* newLayer() {
  void* layer = DOC_CreateLayer("bench", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr) EEL_CreateEdtDesc(layer, 2);
  return layer;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// ---- HP-GL ------------------------------------------------------------------

constexpr int kHpglPoints = 1000000;

std::string makeHpgl() {
  std::string out = "IN;SC;SP1;PU0,0;";
  out.reserve(static_cast<size_t>(kHpglPoints) * 12);
  Rng rng{1234};
  char buf[32];
  for (int i = 0; i < kHpglPoints; i += 100) {
    if (i % 10000 == 0) {
      out += "SP";
      out += static_cast<char>('1' + (i / 10000) % 8);
      out += ';';
    }
    out += "PD";
    for (int k = 0; k < 100; ++k) {
      const int n = std::snprintf(buf, sizeof buf, "%s%u,%u", k == 0 ? "" : ",", rng.next() % 10000u,
                                  rng.next() % 10000u);
      out.append(buf, static_cast<size_t>(n));
    }
    out += ";PU;";
  }
  out += "SP0;";
  return out;
}

const std::string& hpglBytes() {
  static const std::string bytes = makeHpgl();
  return bytes;
}

#ifdef TARVEX_HP2XX
// The plot written to a temporary file for the peer; removed after its runs.
std::string writeHpglFile() {
  const std::string p =
      (std::filesystem::temp_directory_path() / ("tarvex_bench_1m_" + std::to_string(getpid()) + ".plt")).string();
  std::ofstream(p, std::ios::binary) << hpglBytes();
  return p;
}

// The child's CPU seconds (user and system), or a negative value when it
// could not run or failed.
double childSeconds(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
#endif

void BM_HpglRead(benchmark::State& state) {
  setUp();
  const std::string& bytes = hpglBytes();
  double best = std::numeric_limits<double>::max();
  int32_t status = 0;
  for (auto _ : state) {
    state.PauseTiming();
    void* layer = newLayer();
    Stream* s = nullptr;
    FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
    const double t0 = threadSeconds();
    state.ResumeTiming();
    status = EFL_ReadHPGLFile(layer, s);
    state.PauseTiming();
    best = std::min(best, threadSeconds() - t0);
    FLR_Close(s);
    OBJ_DestroyObject(layer);
    efl_ResetMissingItems();
    state.ResumeTiming();
  }
  if (status != 0) {
    state.SkipWithError("the HP-GL reader failed on the generated plot");
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["ours_ms"] = best * 1e3;
#ifdef TARVEX_HP2XX
  const std::string path = writeHpglFile();
  double peer = std::numeric_limits<double>::max();
  for (int i = 0; i < 3 && peer >= 0; ++i) {
    const double t = childSeconds({TARVEX_HP2XX, "-q", "-m", "eps", "-f", "/dev/null", path});
    peer = t < 0 ? t : std::min(peer, t);
  }
  std::filesystem::remove(path);
  if (peer < 0) {
    state.SkipWithError("hp2xx did not run");
    return;
  }
  state.counters["hp2xx_ms"] = peer * 1e3;
  if (peer > 0) state.counters["ratio"] = best / peer;
  state.counters["peer_first_ms"] = first_run::measure("hp2xx") * 1e3;
#endif
  state.counters["first_ms"] = first_run::measure("hpgl") * 1e3;
}
BENCHMARK(BM_HpglRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- WMF --------------------------------------------------------------------

void put16(std::string& out, int v) {
  const auto u = static_cast<uint16_t>(v);
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<int>(v & 0xFFFF));
  put16(out, static_cast<int>(v >> 16));
}

struct WmfWriter {
  std::string records;
  uint32_t maxRecord = 0;
  void rec(uint16_t function, const std::vector<int>& params) {
    const auto words = static_cast<uint32_t>(3 + params.size());
    maxRecord = std::max(maxRecord, words);
    put32(records, words);
    put16(records, function);
    for (int p : params) put16(records, p);
  }
};

std::string makeWmf() {
  WmfWriter w;
  Rng rng{99};
  auto c = [&rng] { return static_cast<int>(rng.next() % 9000u); };
  w.rec(0x020B, {0, 0});            // SetWindowOrg
  w.rec(0x020C, {10000, 10000});    // SetWindowExt
  w.rec(0x02FA, {0, 1, 0, 0, 0});   // CreatePenIndirect -> 0
  w.rec(0x02FC, {0, 0x80, 0x40, 0});  // CreateBrushIndirect -> 1
  w.rec(0x012D, {0});
  w.rec(0x012D, {1});
  std::vector<int> params;
  for (int i = 0; i < 200000; ++i) {
    if (i % 1000 == 999) {
      w.rec(0x01F0, {0});  // DeleteObject
      w.rec(0x02FA, {0, 1 + (i / 1000) % 3, 0, static_cast<int>(rng.next() & 0xFFFF), 0});
      w.rec(0x012D, {0});
    }
    const int x = c(), y = c();
    switch (i % 5) {
      case 0:
        params.assign(1, 20);
        for (int k = 0; k < 20; ++k) {
          params.push_back(x + k * 40);
          params.push_back(y + (k % 2) * 40);
        }
        w.rec(0x0325, params);  // Polyline
        break;
      case 1:
        w.rec(0x0214, {y, x});            // MoveTo
        w.rec(0x0213, {y + 300, x + 500});  // LineTo
        break;
      case 2:
        w.rec(0x041B, {y + 400, x + 600, y, x});  // Rectangle
        break;
      case 3:
        params.assign(1, 6);
        for (int k = 0; k < 6; ++k) {
          static constexpr int dx[] = {0, 200, 300, 200, 0, -100};
          static constexpr int dy[] = {0, 0, 170, 340, 340, 170};
          params.push_back(x + dx[k]);
          params.push_back(y + dy[k]);
        }
        w.rec(0x0324, params);  // Polygon
        break;
      default:
        w.rec(0x0418, {y + 250, x + 500, y, x});  // Ellipse
        break;
    }
  }
  w.rec(0x0000, {});  // EOF
  // Placeable header, then the standard header.
  std::string out;
  put32(out, 0x9AC6CDD7u);
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  put16(out, 10000);
  put16(out, 10000);
  put16(out, 1440);
  put32(out, 0);
  uint16_t sum = 0;
  for (size_t k = 0; k < 20; k += 2)
    sum ^= static_cast<uint16_t>(static_cast<uint8_t>(out[k]) | (static_cast<uint8_t>(out[k + 1]) << 8));
  put16(out, sum);
  put16(out, 1);
  put16(out, 9);
  put16(out, 0x0300);
  put32(out, static_cast<uint32_t>((18 + w.records.size()) / 2));
  put16(out, 2);
  put32(out, w.maxRecord);
  put16(out, 0);
  return out + w.records;
}

const std::string& wmfBytes() {
  static const std::string bytes = makeWmf();
  return bytes;
}

#ifdef TARVEX_HAVE_LIBWMF
// libwmf's scan of the bytes (the pass that measures the picture), seconds.
double libwmfScan(const std::string& bytes, bool* ok) {
  wmfAPI* api = nullptr;
  wmfAPI_Options options{};
  options.function = wmf_eps_function;
  *ok = false;
  if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &options) != wmf_E_None) {
    if (api != nullptr) wmf_api_destroy(api);
    return 0;
  }
  std::string copy = bytes;
  const double t0 = threadSeconds();
  wmfD_Rect box{};
  wmf_error_t err = wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), static_cast<long>(copy.size()));
  if (err == wmf_E_None) err = wmf_scan(api, 0, &box);
  const double t = threadSeconds() - t0;
  *ok = err == wmf_E_None;
  wmf_mem_close(api);
  wmf_api_destroy(api);
  return t;
}
#endif

void BM_WmfRead(benchmark::State& state) {
  setUp();
  const std::string& bytes = wmfBytes();
  double best = std::numeric_limits<double>::max();
  int32_t status = 0;
  for (auto _ : state) {
    state.PauseTiming();
    void* layer = newLayer();
    Stream* s = nullptr;
    FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
    const double t0 = threadSeconds();
    state.ResumeTiming();
    status = EFL_ReadWMFFile(layer, nullptr, s);
    state.PauseTiming();
    best = std::min(best, threadSeconds() - t0);
    FLR_Close(s);
    OBJ_DestroyObject(layer);
    efl_ResetMissingItems();
    state.ResumeTiming();
  }
  if (status != 0) {
    state.SkipWithError("the WMF reader failed on the generated metafile");
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["ours_ms"] = best * 1e3;
#ifdef TARVEX_HAVE_LIBWMF
  double peer = std::numeric_limits<double>::max();
  for (int i = 0; i < 5; ++i) {
    bool ok = false;
    const double t = libwmfScan(bytes, &ok);
    if (!ok) {
      state.SkipWithError("wmf_scan failed on the generated metafile");
      return;
    }
    peer = std::min(peer, t);
  }
  state.counters["libwmf_ms"] = peer * 1e3;
  if (peer > 0) state.counters["ratio"] = best / peer;
  state.counters["peer_first_ms"] = first_run::measure("libwmf") * 1e3;
#endif
  state.counters["first_ms"] = first_run::measure("wmf") * 1e3;
}
BENCHMARK(BM_WmfRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The probe chain ---------------------------------------------------------

const std::string& zeroBytes() {
  static const std::string bytes(100u << 20, '\0');
  return bytes;
}

// A memchr scan for a byte the buffer does not hold, every hit stepped over.
double scanSeconds(const std::string& bytes, size_t* hits) {
  const double t0 = threadSeconds();
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const void* hit = std::memchr(p, 0x5A, static_cast<size_t>(end - p));
    if (hit == nullptr) break;
    ++*hits;
    p = static_cast<const char*>(hit) + 1;
  }
  return threadSeconds() - t0;
}

void BM_ProbeChain(benchmark::State& state) {
  setUp();
  const std::string& bytes = zeroBytes();
  Stream* s = nullptr;
  FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
  double best = std::numeric_limits<double>::max();
  int32_t code = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    code = EFL_DetermineEditFile(s, "");
    best = std::min(best, threadSeconds() - t0);
    benchmark::DoNotOptimize(code);
  }
  FLR_Close(s);
  double floor = std::numeric_limits<double>::max();
  size_t hits = 0;
  for (int i = 0; i < 5; ++i) floor = std::min(floor, scanSeconds(bytes, &hits));
  benchmark::DoNotOptimize(hits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["ours_ms"] = best * 1e3;
  state.counters["memchr_ms"] = floor * 1e3;
  state.counters["code"] = code;
  if (floor > 0) state.counters["ratio"] = best / floor;
  state.counters["first_ms"] = first_run::measure("probe") * 1e3;
  state.counters["peer_first_ms"] = first_run::measure("memchr") * 1e3;
}
BENCHMARK(BM_ProbeChain)->Unit(benchmark::kMillisecond)->Iterations(5);

// One read into a fresh layer in CPU seconds, negative when it failed.
double readSeconds(const std::string& bytes, bool wmf) {
  setUp();
  void* layer = newLayer();
  Stream* s = nullptr;
  if (layer == nullptr || FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0)
    return -1;
  const double t0 = threadSeconds();
  const int32_t status = wmf ? EFL_ReadWMFFile(layer, nullptr, s) : EFL_ReadHPGLFile(layer, s);
  const double seconds = threadSeconds() - t0;
  FLR_Close(s);
  OBJ_DestroyObject(layer);
  return status == 0 ? seconds : -1;
}

// The first run of each side in a fresh process, in CPU seconds.
[[maybe_unused]] const bool registered = [] {
  first_run::add("hpgl", [](const std::vector<std::string>&) { return readSeconds(hpglBytes(), false); });
  first_run::add("wmf", [](const std::vector<std::string>&) { return readSeconds(wmfBytes(), true); });
#ifdef TARVEX_HP2XX
  first_run::add("hp2xx", [](const std::vector<std::string>&) {
    const std::string path = writeHpglFile();
    const double seconds = childSeconds({TARVEX_HP2XX, "-q", "-m", "eps", "-f", "/dev/null", path});
    std::filesystem::remove(path);
    return seconds;
  });
#endif
#ifdef TARVEX_HAVE_LIBWMF
  first_run::add("libwmf", [](const std::vector<std::string>&) {
    bool ok = false;
    const double seconds = libwmfScan(wmfBytes(), &ok);
    return ok ? seconds : -1.0;
  });
#endif
  first_run::add("probe", [](const std::vector<std::string>&) {
    setUp();
    const std::string& bytes = zeroBytes();
    Stream* s = nullptr;
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) return -1.0;
    const double t0 = threadSeconds();
    benchmark::DoNotOptimize(EFL_DetermineEditFile(s, ""));
    const double seconds = threadSeconds() - t0;
    FLR_Close(s);
    return seconds;
  });
  first_run::add("memchr", [](const std::vector<std::string>&) {
    size_t hits = 0;
    const double seconds = scanSeconds(zeroBytes(), &hits);
    benchmark::DoNotOptimize(hits);
    return seconds;
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
