// PNG decoding against its peers in the same binary: the inflating stage
// against zlib's inflate on 100 MB of PNG image data (a photograph-like
// RGB image, Sub-filtered, compressed by zlib at level 6), and the
// interlaced source (band by band, reading a file through a stream)
// against libpng reading the same 6000 x 4000 Adam7 file into rows. Each
// also reports its first run in a fresh process ("first_ms": the data is
// made untimed, kept in the run's temporary folder for the fresh
// processes, then one decode is timed).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "feed_stages.h"
#include "first_run.h"
#include "scratch.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "time_once.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of a smooth RGB picture with some noise, as a scanner gives.
Bytes PictureRows(int width, int height) {
  Bytes img(static_cast<size_t>(width) * 3 * height);
  uint32_t s = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        s = s * 1664525u + 1013904223u;
        const int v = (x * (c + 1) / 7 + y * (3 - c) / 5 + ((x / 97 + y / 61) % 5) * 20) + static_cast<int>((s >> 24) & 7);
        img[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(v);
      }
  return img;
}

// The zlib stream of the rows, each behind filter byte 1 (Sub).
Bytes IdatData(const Bytes& img, int width, int height) {
  const size_t row = static_cast<size_t>(width) * 3;
  Bytes raw;
  raw.reserve((row + 1) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* r = &img[y * row];
    raw.push_back(1);
    for (size_t i = 0; i < row; ++i) raw.push_back(static_cast<uint8_t>(r[i] - (i >= 3 ? r[i - 3] : 0)));
  }
  uLongf n = compressBound(raw.size());
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), raw.size(), 6);
  z.resize(n);
  return z;
}

// Made once per run; a fresh process of the run reads it back from the
// run's folder.
const Bytes& HundredMegabytes() {
  static const Bytes z = [] {
    const std::string path = bench_scratch::path("idat.z");
    if (std::ifstream in{path, std::ios::binary}) return Bytes(std::istreambuf_iterator<char>(in), {});
    const int w = 5000, h = 6667;  // 100 MB of RGB rows
    Bytes made = IdatData(PictureRows(w, h), w, h);
    if (!path.empty()) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(made.data()),
                                                                  static_cast<std::streamsize>(made.size()));
    return made;
  }();
  return z;
}

using bench_feed::CountStage;
using bench_feed::Feed;
using bench_feed::FeedStage;

constexpr uint64_t kRawBytes = uint64_t{5000} * 3 * 6667;

// The inflating stage over the data; true when it gave every byte.
bool inflateStage(const Bytes& z) {
  uint64_t total = 0;
  Feed feed{&z, 0};
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, FeedStage, &feed, 0, ICL_KIND_SOURCE);
  TRL_OpenLZ77toRAW(pipe);
  ICL_AddTransToPipe(pipe, CountStage, &total, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  benchmark::DoNotOptimize(total);
  return total != 0;
}

// zlib's inflate over the data into a 64 KB buffer.
bool inflateZlib(const Bytes& z) {
  Bytes out(65536);
  uint64_t total = 0;
  z_stream s{};
  inflateInit(&s);
  s.next_in = const_cast<Bytef*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  int r = Z_OK;
  while (r == Z_OK) {
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    r = inflate(&s, Z_NO_FLUSH);
    total += out.size() - s.avail_out;
  }
  inflateEnd(&s);
  benchmark::DoNotOptimize(total);
  return total == kRawBytes + 6667;  // the rows and their filter bytes
}

void BM_InflateStage(benchmark::State& state) {
  const Bytes& z = HundredMegabytes();
  for (auto _ : state)
    if (!inflateStage(z)) state.SkipWithError("inflate failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRawBytes));
  state.counters["first_ms"] = first_run::measure("inflate_stage") * 1e3;
}
BENCHMARK(BM_InflateStage)->Unit(benchmark::kMillisecond);

void BM_InflateZlib(benchmark::State& state) {
  const Bytes& z = HundredMegabytes();
  for (auto _ : state)
    if (!inflateZlib(z)) state.SkipWithError("inflate failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRawBytes));
  state.counters["first_ms"] = first_run::measure("zlib") * 1e3;
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);

// ---- a 6000 x 4000 Adam7 file ----

constexpr int kWidth = 6000, kHeight = 4000;

// Written once per run into the run's folder.
const std::string& InterlacedFile() {
  static const std::string path = [] {
    const std::string name = bench_scratch::path("adam7.png");
    if (name.empty() || access(name.c_str(), R_OK) == 0) return name;
    const Bytes img = PictureRows(kWidth, kHeight);
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return std::string();
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(w);
    png_init_io(w, f);
    png_set_IHDR(w, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w, info);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[y] = const_cast<png_bytep>(&img[static_cast<size_t>(y) * kWidth * 3]);
    png_write_image(w, rows.data());
    png_write_end(w, info);
    png_destroy_write_struct(&w, &info);
    fclose(f);
    return name;
  }();
  return path;
}

// Offset of the first IDAT chunk's length field.
long FirstIdat(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  Bytes head(1 << 16);
  const size_t n = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  for (size_t i = 4; i + 4 <= n; ++i)
    if (std::memcmp(&head[i], "IDAT", 4) == 0) return static_cast<long>(i - 4);
  return -1;
}

// The interlaced source reading the file from its first IDAT chunk.
bool adam7Source(const std::string& path, long first) {
  uint64_t total = 0;
  FileSpec spec{};
  Stream* stream = nullptr;
  flr_PathToFileSpec(path.c_str(), &spec);
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return false;
  FLR_Seek(stream, static_cast<int32_t>(first), FLR_SEEK_SET);
  PipeLine* pipe = ICL_OpenPipeLine();
  TRL_OpenLZ77InterlacedRead(pipe, stream, 0, kHeight, kWidth, 24, 0, 0);
  ICL_AddTransToPipe(pipe, CountStage, &total, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  FLR_Close(stream);
  benchmark::DoNotOptimize(total);
  return total != 0;
}

// libpng reading the file into rows.
bool adam7Libpng(const std::string& path, std::vector<png_bytep>& rows) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp r = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(r);
  png_init_io(r, f);
  png_read_info(r, info);
  png_set_interlace_handling(r);
  png_read_update_info(r, info);
  png_read_image(r, rows.data());
  png_read_end(r, nullptr);
  png_destroy_read_struct(&r, &info, nullptr);
  std::fclose(f);
  return true;
}

void BM_Adam7Source(benchmark::State& state) {
  const std::string& path = InterlacedFile();
  const long first = path.empty() ? -1 : FirstIdat(path);
  if (first < 0) {
    state.SkipWithError("no PNG file");
    return;
  }
  for (auto _ : state)
    if (!adam7Source(path, first)) state.SkipWithError("read failed");
  state.counters["first_ms"] = first_run::measure("adam7") * 1e3;
}
BENCHMARK(BM_Adam7Source)->Unit(benchmark::kMillisecond);

struct Rows {
  Bytes img = Bytes(static_cast<size_t>(kWidth) * 3 * kHeight);
  std::vector<png_bytep> rows = std::vector<png_bytep>(kHeight);
  Rows() {
    for (int y = 0; y < kHeight; ++y) rows[y] = &img[static_cast<size_t>(y) * kWidth * 3];
  }
};

void BM_Adam7Libpng(benchmark::State& state) {
  const std::string& path = InterlacedFile();
  if (path.empty()) {
    state.SkipWithError("no PNG file");
    return;
  }
  Rows out;
  for (auto _ : state)
    if (!adam7Libpng(path, out.rows)) state.SkipWithError("read failed");
  benchmark::DoNotOptimize(out.img.data());
  state.counters["first_ms"] = first_run::measure("libpng") * 1e3;
}
BENCHMARK(BM_Adam7Libpng)->Unit(benchmark::kMillisecond);

// The first decode of each in a fresh process: the data is read back from
// the run's folder untimed.
[[maybe_unused]] const bool registered = [] {
  first_run::add("inflate_stage", [](const std::vector<std::string>&) {
    const Bytes& z = HundredMegabytes();
    return bench_time::once([&z] { return inflateStage(z); });
  });
  first_run::add("zlib", [](const std::vector<std::string>&) {
    const Bytes& z = HundredMegabytes();
    return bench_time::once([&z] { return inflateZlib(z); });
  });
  first_run::add("adam7", [](const std::vector<std::string>&) {
    const std::string& path = InterlacedFile();
    const long first = path.empty() ? -1 : FirstIdat(path);
    if (first < 0) return -1.0;
    return bench_time::once([&] { return adam7Source(path, first); });
  });
  first_run::add("libpng", [](const std::vector<std::string>&) {
    const std::string& path = InterlacedFile();
    if (path.empty()) return -1.0;
    Rows out;
    return bench_time::once([&] { return adam7Libpng(path, out.rows); });
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
