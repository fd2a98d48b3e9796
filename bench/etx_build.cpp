// Building the formatted text tree from RTF against the RTF tokenizer alone
// (the floor: the office readers' tokenizer on the same generated 20 MB RTF,
// the generator of bench_office_tokens). Tokenizing and building the whole
// tree with delays off; with delays on, the time until the first delayed
// object appears for 2 MB and 20 MB inputs (it should not grow with the
// input). Reports MB/s and the memory the built tree holds per input byte.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>

#include "tarvex08.h"
#include "tarvex09.h"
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

size_t liveBytes() { return mallinfo2().uordblks; }

void BM_RtfTokenizerFloor(benchmark::State& state) {
  const std::string& in = input(20);
  Stream* s = streamOf(in);
  for (auto _ : state) {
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
    benchmark::DoNotOptimize(tokens);
    efl_RtfSrcDestroy(src);
  }
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Tokenizes and builds; with delays, stops at the first delayed object.
// Answers the live bytes the tree holds when it is built.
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
  ETX_SrcDestroy(source);
  return held;
}

void BM_BuildTreeDelaysOff(benchmark::State& state) {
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
BENCHMARK(BM_FirstDelay)->Arg(2)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
