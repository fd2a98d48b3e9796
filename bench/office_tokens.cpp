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

namespace {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// A generated RTF document of about the given size.
std::string generateRtf(size_t size) {
  static const char* const kWords[] = {"b", "i", "ul", "fs", "f", "cf", "li", "ri", "sa", "sb", "qc", "ql", "par",
                                       "pard", "plain", "tab", "cell", "cellx", "trowd", "row", "highlight", "lang"};
  static const char* const kText[] = {"The quick brown fox ", "jumps over the lazy dog. ", "Lorem ipsum dolor ",
                                      "sit amet, consectetur ", "adipiscing elit ", "Grundstücksverkehr "};
  Rng rng{1234};
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}\n";
  int depth = 1;
  bool binDone = false;
  while (out.size() < size) {
    const uint32_t r = rng.next() % 100;
    if (r < 45) {
      out += kText[rng.next() % 6];
    } else if (r < 80) {
      out += '\\';
      out += kWords[rng.next() % 22];
      if (rng.next() % 3 != 0) out += std::to_string(static_cast<int>(rng.next() % 2000) - 100);
      if (rng.next() % 2 == 0) out += ' ';
    } else if (r < 88) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[8 + rng.next() % 8];
      out += kHex[rng.next() % 16];
    } else if (r < 94 && depth < 20) {
      out += '{';
      ++depth;
    } else if (depth > 1) {
      out += '}';
      --depth;
    } else {
      out += "\\par\n";
    }
    if (!binDone && out.size() > size / 2) {
      out += "{\\*\\blipuid \\bin65536 ";
      for (int i = 0; i < 65536; ++i) out += static_cast<char>(rng.next() & 0xFF);
      out += '}';
      binDone = true;
    }
  }
  while (depth-- > 0) out += '}';
  return out;
}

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
