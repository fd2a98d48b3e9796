// LZW decoding against libtiff (the peer) in the same binary: an 8-bit
// grey scan of 4000 x 6000 pixels (a letter page at 400 dpi: white paper
// with slight noise, grey text blocks and a photograph), coded by libtiff
// in strips of 16 rows. Ours decodes the strips one after another through
// the decoding stage; libtiff with TIFFReadEncodedStrip from the file.
// Both also report their first run in a fresh process ("first_ms": the scan
// is written untimed into the run's temporary folder and read back, then
// one decode is timed).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "feed_stages.h"
#include "first_run.h"
#include "scratch.h"
#include "tarvex17.h"
#include "time_once.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 4000, kHeight = 6000, kRowsPerStrip = 16;

struct Scan {
  std::string path;
  Bytes strips;  // all strips as coded, one after another
};

const Scan& TheScan() {
  static const Scan scan = [] {
    Scan s;
    s.path = bench_scratch::path("scan.tif");
    const char* name = s.path.c_str();
    // A fresh process of the run reads the file the run wrote.
    TIFF* t = access(name, R_OK) == 0 ? nullptr : TIFFOpen(name, "w");
    if (t != nullptr) {
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
      Bytes row(kWidth);
      uint32_t r = 1;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          r = r * 1664525u + 1013904223u;
          int v = 250 - static_cast<int>((r >> 28) & 3);
          const bool text = (y / 60) % 3 != 2 && (x / 23) % 7 != 0 && y > 600 && y < 5400 && x > 400 && x < 3600;
          if (text && ((x * 7 + y * 3) / 5) % 4 == 0) v = 40 + static_cast<int>((r >> 24) & 15);
          if (y > 3000 && y < 4200 && x > 2000 && x < 3400) v = (x + y) / 40 % 200 + static_cast<int>((r >> 25) & 15);
          row[x] = static_cast<uint8_t>(v);
        }
        TIFFWriteScanline(t, row.data(), y, 0);
      }
      TIFFClose(t);
    }
    t = TIFFOpen(name, "r");
    if (t == nullptr) return Scan{};
    for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
      Bytes strip(static_cast<size_t>(TIFFRawStripSize(t, i)));
      TIFFReadRawStrip(t, i, strip.data(), static_cast<tmsize_t>(strip.size()));
      s.strips.insert(s.strips.end(), strip.begin(), strip.end());
    }
    TIFFClose(t);
    return s;
  }();
  return scan;
}

using bench_feed::CountStage;
using bench_feed::Feed;
using bench_feed::FeedStage;

// The decoding stage over every strip.
bool lzwStage(const Scan& s) {
  uint64_t total = 0;
  Feed feed{&s.strips, 0};
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, FeedStage, &feed, 0, ICL_KIND_SOURCE);
  TRL_OpenLZWtoRAW(pipe, kWidth, 8);
  ICL_AddTransToPipe(pipe, CountStage, &total, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  benchmark::DoNotOptimize(total);
  return total != 0;
}

// libtiff decoding every strip of the file.
bool lzwLibtiff(const Scan& s, Bytes& strip) {
  TIFF* t = TIFFOpen(s.path.c_str(), "r");
  if (t == nullptr) return false;
  uint64_t total = 0;
  for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i)
    total += static_cast<uint64_t>(TIFFReadEncodedStrip(t, i, strip.data(), static_cast<tmsize_t>(strip.size())));
  TIFFClose(t);
  benchmark::DoNotOptimize(total);
  return total == uint64_t{kWidth} * kHeight;
}

void BM_LzwStage(benchmark::State& state) {
  const Scan& s = TheScan();
  if (s.strips.empty()) {
    state.SkipWithError("no scan");
    return;
  }
  for (auto _ : state)
    if (!lzwStage(s)) state.SkipWithError("decode failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
  state.counters["first_ms"] = first_run::measure("stage") * 1e3;
}
BENCHMARK(BM_LzwStage)->Unit(benchmark::kMillisecond);

void BM_LzwLibtiff(benchmark::State& state) {
  const Scan& s = TheScan();
  if (s.strips.empty()) {
    state.SkipWithError("no scan");
    return;
  }
  Bytes strip(static_cast<size_t>(kWidth) * kRowsPerStrip);
  for (auto _ : state)
    if (!lzwLibtiff(s, strip)) state.SkipWithError("decode failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
}
BENCHMARK(BM_LzwLibtiff)->Unit(benchmark::kMillisecond);

// The first decode of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("stage", [](const std::vector<std::string>&) {
    const Scan& s = TheScan();
    if (s.strips.empty()) return -1.0;
    return bench_time::once([&s] { return lzwStage(s); });
  });
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    const Scan& s = TheScan();
    if (s.strips.empty()) return -1.0;
    Bytes strip(static_cast<size_t>(kWidth) * kRowsPerStrip);
    return bench_time::once([&] { return lzwLibtiff(s, strip); });
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
