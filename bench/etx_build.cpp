// Building the formatted text tree from RTF against the RTF tokenizer alone
// (the floor: the office readers' tokenizer on the same generated 20 MB RTF,
// the generator of bench_office_tokens). Tokenizing and building the whole
// tree with delays off, builds as many as Google Benchmark runs; the build
// against the tokenizer, the two timed in turn in one process ("x_tokenizer",
// the ratio of the warm times), and the first build and the first tokenizing
// in a fresh process of their own ("first_ms", "tokenizer_first_ms";
// "x_tokenizer_first" is the first build over the warm tokenizer, at most 4
// wanted; the builds' times leave out destroying the tree, reported beside
// as "teardown_ms"); with delays on, the time until the first delayed object appears
// for 2 MB and 20 MB inputs (it should not grow with the input). Reports MB/s
// and the memory the built tree holds per input byte.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"
#include "tarvexplat.h"

#include "first_run.h"
#include "rtf_sample.h"

namespace {

using rtfsample::generateRtf;

Stream* streamOf(const std::string& bytes) {
  static const bool loggedIn = [] {
    MSG_Login("", 0);
    return true;
  }();
  (void)loggedIn;
  Stream* s = nullptr;
  FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s);
  return s;
}

const std::string& input(size_t megabytes) {
  static const std::string big = generateRtf(20u << 20);
  static const std::string small = generateRtf(2u << 20);
  return megabytes >= 20 ? big : small;
}

// Bytes the heap hands out, in its arenas and in blocks it maps apart, and
// the platform's large blocks (the text engine's pools take their largest
// blocks there).
size_t liveBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + plat_LargeBlockBytesInUse();
}

// Tokenizes the whole stream: the tokens read.
size_t tokenize(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  Token* t = nullptr;
  int16_t n = 0;
  size_t tokens = 0;
  for (;;) {
    n = 0;
    const int32_t end = efl_RtfSrcReadTokens(src, &t, &n);
    tokens += static_cast<size_t>(n > 0 ? n : 0);
    if (end != 0) break;
  }
  efl_RtfSrcDestroy(src);
  return tokens;
}

void BM_RtfTokenizerFloor(benchmark::State& state) {
  const std::string& in = input(20);
  Stream* s = streamOf(in);
  for (auto _ : state) benchmark::DoNotOptimize(tokenize(s));
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Seconds the last buildTree spent destroying its tree, after the build.
double gTeardown = 0;

// Tokenizes and builds; with delays, stops at the first delayed object.
// Answers the live bytes the tree holds when it is built. The tree is then
// destroyed, and the seconds that took kept in gTeardown: the ratios to the
// tokenizer leave them out (a person waits for the build when a document
// opens; the tree goes when it closes) and report them beside.
size_t buildTree(Stream* s, bool delays, bool* delayed) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  const size_t before = liveBytes();
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  TokenSource* source = ETX_SrcCreate(nullptr);
  if (delays) ETX_SrcSetDelayActive(source);
  *delayed = false;
  Token* t = nullptr;
  int16_t n = 0;
  for (;;) {
    n = 0;
    const int32_t end = efl_RtfSrcReadTokens(src, &t, &n);
    if (n > 0) ETX_SrcAppendTokens(source, t, n);
    if (DelayObject* d = ETX_SrcQueryDelay(source)) {
      ETX_SrcCreateDelayObjB(efl_RtfSrcReadTokens, efl_RtfSrcDestroy, src, source, d);
      src = nullptr;
      *delayed = true;
      break;
    }
    if (end != 0) break;
  }
  if (src != nullptr) {
    ETX_SrcAppendTokens(source, nullptr, 0);
    efl_RtfSrcDestroy(src);
  }
  const size_t held = liveBytes() - before;
  const auto t0 = std::chrono::steady_clock::now();
  ETX_SrcDestroy(source);
  gTeardown = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return held;
}

void buildTreeDelaysOff(benchmark::State& state) {
  const std::string& in = input(20);
  Stream* s = streamOf(in);
  size_t held = 0;
  for (auto _ : state) {
    bool delayed = false;
    held = buildTree(s, false, &delayed);
    if (delayed) state.SkipWithError("delayed with delays off");
  }
  FLR_Close(s);
  state.counters["held_bytes_per_input_byte"] = static_cast<double>(held) / static_cast<double>(in.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Builds as the library goes on making them, as many as Google Benchmark
// runs (the floor's figure is taken the same way).
void BM_BuildTreeDelaysOff(benchmark::State& state) { buildTreeDelaysOff(state); }

template <typename Work>
double secondsOf(Work work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first build and the first tokenizing of a fresh process: the input is
// made and opened untimed.
const bool kFirstRuns = [] {
  first_run::add("build", [](const std::vector<std::string>&) {
    Stream* s = streamOf(input(20));
    bool delayed = false;
    const double seconds = secondsOf([&] { buildTree(s, false, &delayed); }) - gTeardown;
    FLR_Close(s);
    return delayed ? -1.0 : seconds;
  });
  first_run::add("tokenize", [](const std::vector<std::string>&) {
    Stream* s = streamOf(input(20));
    const double seconds = secondsOf([&] { benchmark::DoNotOptimize(tokenize(s)); });
    FLR_Close(s);
    return seconds;
  });
  return true;
}();

// The build and the tokenizer timed in turn, each first in every other
// round, and both first runs.
void BM_BuildAgainstTokenizer(benchmark::State& state) {
  const std::string& in = input(20);
  Stream* s = streamOf(in);
  double build = 0, tokens = 0, teardown = 0;
  bool buildFirst = true;
  for (auto _ : state) {
    bool delayed = false;
    auto b = [&] {
      build += secondsOf([&] { buildTree(s, false, &delayed); }) - gTeardown;
      teardown += gTeardown;
    };
    auto t = [&] { tokens += secondsOf([&] { benchmark::DoNotOptimize(tokenize(s)); }); };
    if (buildFirst) {
      b();
      t();
    } else {
      t();
      b();
    }
    buildFirst = !buildFirst;
    if (delayed) state.SkipWithError("delayed with delays off");
  }
  FLR_Close(s);
  const double n = static_cast<double>(state.iterations());
  build /= n;
  tokens /= n;
  teardown /= n;
  const double first = first_run::measure("build"), tokenizerFirst = first_run::measure("tokenize");
  state.counters["build_ms"] = build * 1e3;
  state.counters["teardown_ms"] = teardown * 1e3;
  state.counters["tokenizer_ms"] = tokens * 1e3;
  state.counters["x_tokenizer"] = build / tokens;
  state.counters["first_ms"] = first * 1e3;
  state.counters["tokenizer_first_ms"] = tokenizerFirst * 1e3;
  if (first > 0) state.counters["x_tokenizer_first"] = first / tokens;
}

void BM_FirstDelay(benchmark::State& state) {
  const std::string& in = input(static_cast<size_t>(state.range(0)));
  Stream* s = streamOf(in);
  for (auto _ : state) {
    bool delayed = false;
    buildTree(s, true, &delayed);
    if (!delayed) state.SkipWithError("no delayed object");
  }
  FLR_Close(s);
}

}  // namespace

BENCHMARK(BM_RtfTokenizerFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeDelaysOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAgainstTokenizer)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FirstDelay)->Arg(2)->Arg(20)->Unit(benchmark::kMicrosecond);
TARVEX_BENCH_MAIN()
