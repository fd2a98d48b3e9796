// The native edit file and the probe chain against a plain read of the same
// bytes (the floor: a memchr scan over them). A generated layer of 200,000
// elements (70 % lines, 20 % polylines of 20 points, 10 % arcs) is written
// to a memory stream and read back into a fresh layer; the probe chain runs
// over 100 MB of zero bytes. Each reports bytes per second, so that the
// ratio to the floor reads off directly, and its first pass in a fresh
// process ("first_ms": the bytes are made untimed, then one pass is timed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "time_once.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  int32_t coord() { return static_cast<int32_t>(next() % 17000u) * 4096; }
};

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

void* generatedLayer(size_t n) {
  void* layer = newLayer();
  GroupElement* root = eel_GetEdtDesc(layer)->root;
  Rng rng{4711};
  std::vector<MplPoint> pts(20);
  for (size_t i = 0; i < n; ++i) {
    const MplPoint a{rng.coord(), rng.coord()};
    if (i % 10 < 7) {
      LineElement l{};
      l.hdr.type = ELT_LINE;
      l.start = a;
      l.end = {a.x + 40960, a.y + 40960};
      l.mer = {a.x, a.x + 40960, a.y, a.y + 40960};
      EEL_PutLine(root, &l, nullptr);
    } else if (i % 10 < 9) {
      for (int k = 0; k < 20; ++k) pts[static_cast<size_t>(k)] = {a.x + k * 4096, a.y + (k % 2) * 4096};
      PolylineElement p{};
      p.hdr.type = ELT_POLYLINE;
      p.points = pts.data();
      p.count = 20;
      p.mer = {a.x, a.x + 19 * 4096, a.y, a.y + 4096};
      EEL_PutPolyline(root, &p, nullptr);
    } else {
      ArcElement c{};
      c.hdr.type = ELT_ARC;
      c.centre = a;
      c.rx = c.ry = 40960;
      c.endAngle = 90000000;
      c.mer = {a.x - 40960, a.x + 40960, a.y - 40960, a.y + 40960};
      EEL_PutArc(root, &c, nullptr);
    }
  }
  return layer;
}

// The bytes of a stream from its start.
std::string streamBytes(Stream* s) {
  const int32_t size = FLR_Seek(s, 0, FLR_SEEK_END);
  FLR_Seek(s, 0, FLR_SEEK_SET);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) FLR_Read(s, out.data(), static_cast<uint32_t>(size));
  return out;
}

const std::string& nativeFile() {
  static const std::string bytes = [] {
    setUp();
    void* layer = generatedLayer(200000);
    Stream* s = nullptr;
    FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, &s);
    EFL_WriteTVFile(layer, "bench", s, 0);
    std::string b = streamBytes(s);
    FLR_Close(s);
    OBJ_DestroyObject(layer);
    return b;
  }();
  return bytes;
}

// One floor pass. Every hit is stepped over, so the whole buffer is scanned
// whatever it holds.
void floorPass(const std::string& bytes) {
  size_t hits = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const void* hit = std::memchr(p, 0x5A, static_cast<size_t>(end - p));
    if (hit == nullptr) break;
    ++hits;
    p = static_cast<const char*>(hit) + 1;
  }
  benchmark::DoNotOptimize(hits);
}

void floorScan(benchmark::State& state, const std::string& bytes, const char* first) {
  for (auto _ : state) floorPass(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["first_ms"] = first_run::measure(first) * 1e3;
}

void BM_NativeFloor(benchmark::State& state) { floorScan(state, nativeFile(), "native_floor"); }

void BM_NativeRead(benchmark::State& state) {
  const std::string& bytes = nativeFile();
  for (auto _ : state) {
    state.PauseTiming();
    void* layer = newLayer();
    Stream* s = nullptr;
    FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
    state.ResumeTiming();
    benchmark::DoNotOptimize(EFL_ReadTVFile(layer, s));
    state.PauseTiming();
    FLR_Close(s);
    OBJ_DestroyObject(layer);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["first_ms"] = first_run::measure("native_read") * 1e3;
}

void BM_NativeWrite(benchmark::State& state) {
  const std::string& bytes = nativeFile();
  setUp();
  void* layer = generatedLayer(200000);
  for (auto _ : state) {
    Stream* s = nullptr;
    FLR_OpenMemory(nullptr, FLR_MODE_WRITE, 0, &s);
    benchmark::DoNotOptimize(EFL_WriteTVFile(layer, "bench", s, 0));
    FLR_Close(s);
  }
  OBJ_DestroyObject(layer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

const std::string& zeroBytes() {
  static const std::string bytes(100u << 20, '\0');
  return bytes;
}

void BM_ProbeFloor(benchmark::State& state) { floorScan(state, zeroBytes(), "probe_floor"); }

void BM_ProbeChain(benchmark::State& state) {
  setUp();
  const std::string& bytes = zeroBytes();
  Stream* s = nullptr;
  FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
  for (auto _ : state) benchmark::DoNotOptimize(EFL_DetermineEditFile(s, ""));
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["first_ms"] = first_run::measure("probe_chain") * 1e3;
}

// The first pass of the reads and the probe chain and of their floors in a
// fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("native_floor", [](const std::vector<std::string>&) {
    const std::string& bytes = nativeFile();
    return bench_time::once([&bytes] {
      floorPass(bytes);
      return true;
    });
  });
  first_run::add("native_read", [](const std::vector<std::string>&) {
    const std::string& bytes = nativeFile();
    void* layer = newLayer();
    Stream* s = nullptr;
    if (layer == nullptr ||
        FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0)
      return -1.0;
    const double seconds = bench_time::once([&] {
      EFL_ReadTVFile(layer, s);
      return true;
    });
    FLR_Close(s);
    OBJ_DestroyObject(layer);
    return seconds;
  });
  first_run::add("probe_floor", [](const std::vector<std::string>&) {
    const std::string& bytes = zeroBytes();
    return bench_time::once([&bytes] {
      floorPass(bytes);
      return true;
    });
  });
  first_run::add("probe_chain", [](const std::vector<std::string>&) {
    setUp();
    const std::string& bytes = zeroBytes();
    Stream* s = nullptr;
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) return -1.0;
    const double seconds = bench_time::once([s] {
      benchmark::DoNotOptimize(EFL_DetermineEditFile(s, ""));
      return true;
    });
    FLR_Close(s);
    return seconds;
  });
  return true;
}();

BENCHMARK(BM_NativeFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeChain)->Unit(benchmark::kMillisecond);

}  // namespace

TARVEX_BENCH_MAIN()
