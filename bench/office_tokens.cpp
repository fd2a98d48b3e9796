// The RTF tokenizer and the plain-text tokens against a plain read of the
// same bytes (the floor: the same memory stream read in the readers' buffer
// sizes with a memchr scan over each buffer). The RTF input is generated
// here (generateRtf: text runs, control words with parameters, groups,
// hexadecimal escapes and one \bin block, 20 MB); the plain text is 100 MB
// of lines. Each reports bytes per second, so that the ratio to the floor
// reads off directly, and its first pass in a fresh process ("first_ms": the
// input is generated untimed, then one pass is timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "time_once.h"

#include "rtf_sample.h"

namespace {

using rtfsample::generateRtf;
using rtfsample::Rng;

std::string generateText(size_t size) {
  std::string out;
  out.reserve(size + 100);
  Rng rng{99};
  static const char* const kLines[] = {"A plain line of text with some words in it.\r\n", "\tindented line\n",
                                       "short\n", ("A somewhat longer line that goes on and on, past the sixty "
                                                   "characters of a terminal, to the end.\r\n"),
                                       "\n", "\f"};
  while (out.size() < size) out += kLines[rng.next() % 6];
  return out;
}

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

const std::string& rtfInput() {
  static const std::string input = generateRtf(20u << 20);
  return input;
}
const std::string& textInput() {
  static const std::string input = generateText(100u << 20);
  return input;
}

// One floor pass: the stream read in buffers of the given size, each
// scanned.
void floorPass(Stream* s, std::string& buffer, int c) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  size_t hits = 0;
  int32_t n = 0;
  const auto bufferSize = static_cast<uint32_t>(buffer.size());
  while ((n = FLR_Read(s, buffer.data(), bufferSize)) > 0) {
    const char* p = buffer.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)))) != nullptr) {
      ++hits;
      ++p;
    }
  }
  benchmark::DoNotOptimize(hits);
}

// One RTF pass: the tokens read, -1 when no source was made.
long rtfPass(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  if (src == nullptr) return -1;
  long tokens = 0;
  Token* t = nullptr;
  int16_t n = 0;
  while (efl_RtfSrcReadTokens(src, &t, &n) == 0) {
    tokens += n;
    n = 0;
  }
  efl_RtfSrcDestroy(src);
  return tokens;
}

// One plain-text pass: the tokens read, -1 when no source was made.
long textPass(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  AscSource* src = efl_AscSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  if (src == nullptr) return -1;
  long tokens = 0;
  Token* t = nullptr;
  int16_t n = 0;
  while (EFL_AscSrcReadTokens(src, &t, &n) == 0) {
    tokens += n;
    n = 0;
  }
  EFL_AscSrcDestroy(src);
  return tokens;
}

void floorScan(benchmark::State& state, const std::string& input, uint32_t bufferSize, int c, const char* first) {
  Stream* s = streamOf(input);
  std::string buffer(bufferSize, '\0');
  for (auto _ : state) floorPass(s, buffer, c);
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["first_ms"] = first_run::measure(first) * 1e3;
}

void BM_RtfFloorMemchr(benchmark::State& state) {
  floorScan(state, rtfInput(), EFL_RTF_BUFFER, '\\', "rtf_floor");
}

void BM_RtfTokens(benchmark::State& state) {
  Stream* s = streamOf(rtfInput());
  size_t tokens = 0;
  for (auto _ : state) {
    const long n = rtfPass(s);
    if (n < 0) {
      state.SkipWithError("no source");
      break;
    }
    tokens += static_cast<size_t>(n);
  }
  FLR_Close(s);
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtfInput().size()));
  state.counters["first_ms"] = first_run::measure("rtf_tokens") * 1e3;
}

void BM_TextFloorMemchr(benchmark::State& state) { floorScan(state, textInput(), 4096, '\n', "text_floor"); }

void BM_TextTokens(benchmark::State& state) {
  Stream* s = streamOf(textInput());
  size_t tokens = 0;
  for (auto _ : state) tokens += static_cast<size_t>(std::max(0L, textPass(s)));
  FLR_Close(s);
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(textInput().size()));
  state.counters["first_ms"] = first_run::measure("text_tokens") * 1e3;
}

// The first pass of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("rtf_floor", [](const std::vector<std::string>&) {
    Stream* s = streamOf(rtfInput());
    std::string buffer(EFL_RTF_BUFFER, '\0');
    const double seconds = bench_time::once([&] {
      floorPass(s, buffer, '\\');
      return true;
    });
    FLR_Close(s);
    return seconds;
  });
  first_run::add("rtf_tokens", [](const std::vector<std::string>&) {
    Stream* s = streamOf(rtfInput());
    const double seconds = bench_time::once([s] { return rtfPass(s) >= 0; });
    FLR_Close(s);
    return seconds;
  });
  first_run::add("text_floor", [](const std::vector<std::string>&) {
    Stream* s = streamOf(textInput());
    std::string buffer(4096, '\0');
    const double seconds = bench_time::once([&] {
      floorPass(s, buffer, '\n');
      return true;
    });
    FLR_Close(s);
    return seconds;
  });
  first_run::add("text_tokens", [](const std::vector<std::string>&) {
    Stream* s = streamOf(textInput());
    const double seconds = bench_time::once([s] { return textPass(s) >= 0; });
    FLR_Close(s);
    return seconds;
  });
  return true;
}();

}  // namespace

BENCHMARK(BM_RtfFloorMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFloorMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextTokens)->Unit(benchmark::kMillisecond);
TARVEX_BENCH_MAIN()
