// Per-line cost of the pipeline engine on an A0 page at 400 dpi (13248 x
// 18720, bilevel): a memory source sends packed lines through MSB -> TBL ->
// MSB into a memory sink. Compared with the same run without conversions
// (the engine's own share) and with the conversion called as a plain
// function; the peer is a plain bit-by-bit conversion loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "tarvex17.h"

namespace {

constexpr int kWidth = 13248;
constexpr int kLines = 18720;
constexpr int kDistinct = 256;
constexpr int kBytes = kWidth / 8;

// Drawing-like content: long white runs, short black runs (lines and text).
const std::vector<uint8_t>& Page() {
  static std::vector<uint8_t> page = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kDistinct) * kBytes, 0);
    std::mt19937 rng(2024);
    for (int y = 0; y < kDistinct; ++y) {
      uint8_t* line = &p[static_cast<size_t>(y) * kBytes];
      const int meanWhite = y % 16 == 0 ? 40 : 400;  // some text-dense lines
      std::geometric_distribution<int> white(1.0 / meanWhite), black(1.0 / 4);
      for (int c = white(rng); c < kWidth;) {
        int run = 1 + black(rng);
        if (y % 64 == 0) run = 2000;  // a drawn horizontal line
        for (int k = 0; k < run && c < kWidth; ++k, ++c) line[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        c += 1 + white(rng);
      }
    }
    return p;
  }();
  return page;
}

struct Source {
  int sent = 0;
};

int SourceFn(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<Source*>(context);
  if (message != ICL_MSG_DATA) {
    ICL_SendMsg(pipe, message);
    return 0;
  }
  if (s->sent == kLines) return ICL_FINISHED;
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(&Page()[static_cast<size_t>(s->sent % kDistinct) * kBytes]);
  out->length = kBytes;
  ++s->sent;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

struct Sink {
  uint64_t bytes = 0;
};

int SinkFn(PipeLine* pipe, void* context, int message) {
  if (message == ICL_MSG_DATA) {
    ICL_ResetInput(pipe);
    static_cast<Sink*>(context)->bytes += ICL_GetNextInBuf(pipe)->length;
  }
  return 0;
}

void RunPage(benchmark::State& state, bool convert) {
  Page();
  for (auto _ : state) {
    Source source;
    Sink sink;
    PipeLine* pipe = ICL_OpenPipeLine();
    ICL_AddTransToPipe(pipe, SourceFn, &source, 0, ICL_KIND_SOURCE);
    if (convert) {
      TRL_OpenMSBtoTBL(pipe, kWidth);
      TRL_OpenTBLtoMSB(pipe, kWidth);
    }
    ICL_AddTransToPipe(pipe, SinkFn, &sink, 0, ICL_KIND_SINK);
    if (ICL_PoolCopy(pipe) != 0) state.SkipWithError("run failed");
    ICL_ClosePipeLine(pipe);
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PageMsbTblMsb(benchmark::State& state) { RunPage(state, true); }
void BM_PageEngineOnly(benchmark::State& state) { RunPage(state, false); }

void BM_PlainMsbToTbl(benchmark::State& state) {
  const auto& page = Page();
  std::vector<uint16_t> tbl(kWidth + 8);
  for (auto _ : state) {
    int total = 0;
    for (int y = 0; y < kLines; ++y)
      total += TRL_MSB_to_TBL(&page[static_cast<size_t>(y % kDistinct) * kBytes], tbl.data(), kWidth + 1);
    benchmark::DoNotOptimize(total);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}

// Peer: the plain bit-by-bit conversion loop.
void BM_PeerBitLoopMsbToTbl(benchmark::State& state) {
  const auto& page = Page();
  std::vector<uint16_t> tbl(kWidth + 8);
  for (auto _ : state) {
    int total = 0;
    for (int y = 0; y < kLines; ++y) {
      const uint8_t* line = &page[static_cast<size_t>(y % kDistinct) * kBytes];
      int colour = 0, n = 0;
      for (int c = 0; c < kWidth; ++c) {
        const int px = (line[c >> 3] >> (7 - (c & 7))) & 1;
        if (px != colour) {
          tbl[n++] = static_cast<uint16_t>(c + 1);
          colour = px;
        }
      }
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PageMsbTblMsb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageEngineOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMsbToTbl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerBitLoopMsbToTbl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
