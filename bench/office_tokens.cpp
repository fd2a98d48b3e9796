// The RTF tokenizer and the plain-text tokens against a plain read of the
// same bytes (the floor: the same memory stream read in the readers' buffer
// sizes with a memchr scan over each buffer). The RTF input is generated
// here (generateRtf: text runs, control words with parameters, groups,
// hexadecimal escapes and one \bin block, 20 MB); the plain text is 100 MB
// of lines. Each reports bytes per second, so that the ratio to the floor
// reads off directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "tarvex08.h"
#include "tarvex22.h"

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

// The floor: the stream read in buffers of the given size, each scanned.
void floorScan(benchmark::State& state, const std::string& input, uint32_t bufferSize, int c) {
  Stream* s = streamOf(input);
  std::string buffer(bufferSize, '\0');
  for (auto _ : state) {
    FLR_Seek(s, 0, FLR_SEEK_SET);
    size_t hits = 0;
    int32_t n = 0;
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
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void BM_RtfFloorMemchr(benchmark::State& state) { floorScan(state, rtfInput(), EFL_RTF_BUFFER, '\\'); }

void BM_RtfTokens(benchmark::State& state) {
  Stream* s = streamOf(rtfInput());
  size_t tokens = 0;
  for (auto _ : state) {
    FLR_Seek(s, 0, FLR_SEEK_SET);
    RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
    if (src == nullptr) {
      state.SkipWithError("no source");
      break;
    }
    Token* t = nullptr;
    int16_t n = 0;
    while (efl_RtfSrcReadTokens(src, &t, &n) == 0) {
      tokens += static_cast<size_t>(n);
      n = 0;
    }
    efl_RtfSrcDestroy(src);
  }
  FLR_Close(s);
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtfInput().size()));
}

void BM_TextFloorMemchr(benchmark::State& state) { floorScan(state, textInput(), 4096, '\n'); }

void BM_TextTokens(benchmark::State& state) {
  Stream* s = streamOf(textInput());
  size_t tokens = 0;
  for (auto _ : state) {
    FLR_Seek(s, 0, FLR_SEEK_SET);
    AscSource* src = efl_AscSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
    Token* t = nullptr;
    int16_t n = 0;
    while (EFL_AscSrcReadTokens(src, &t, &n) == 0) {
      tokens += static_cast<size_t>(n);
      n = 0;
    }
    EFL_AscSrcDestroy(src);
  }
  FLR_Close(s);
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(textInput().size()));
}

}  // namespace

BENCHMARK(BM_RtfFloorMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFloorMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextTokens)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
