// Stream reads of many small items, the pattern of the font, configuration
// and format readers: byte by byte through the 16384-byte read buffer, and
// 4-byte items through FLR_Read, against the C library's buffered stdio
// (getc and fread on a FILE*) as peer. Also appends to a memory stream.
// Each read reports its first pass in a fresh process ("first_ms": the file
// is written untimed, then one pass is timed).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "time_once.h"

namespace {

constexpr size_t kFileSize = 4 << 20;

// A file of kFileSize bytes in a private temporary directory, made once.
const std::string& testFile() {
  static std::string name = [] {
    std::string n = bench_scratch::path("data.bin");
    if (n.empty()) std::abort();
    FILE* f = std::fopen(n.c_str(), "wb");
    for (size_t i = 0; i < kFileSize; ++i) std::fputc(int((i * 131) & 0xFF), f);
    std::fclose(f);
    return n;
  }();
  return name;
}

Stream* openBuffered() {
  FileSpec spec{};
  flr_PathToFileSpec(testFile().c_str(), &spec);
  Stream* s = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &s) != 0) std::abort();
  FLR_Buffer(s);
  return s;
}

void streamGetBytePass() {
  Stream* s = openBuffered();
  uint32_t sum = 0;
  for (int32_t b; (b = flr_GetByte(s)) >= 0;) sum += uint32_t(b);
  benchmark::DoNotOptimize(sum);
  FLR_Close(s);
}

void BM_StreamGetByte(benchmark::State& state) {
  for (auto _ : state) streamGetBytePass();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  state.counters["first_ms"] = first_run::measure("stream_getbyte") * 1e3;
}
BENCHMARK(BM_StreamGetByte);

void stdioGetcPass() {
  FILE* f = std::fopen(testFile().c_str(), "rb");
  uint32_t sum = 0;
  for (int c; (c = getc(f)) != EOF;) sum += uint32_t(c);
  benchmark::DoNotOptimize(sum);
  std::fclose(f);
}

void BM_StdioGetc(benchmark::State& state) {
  for (auto _ : state) stdioGetcPass();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  state.counters["first_ms"] = first_run::measure("stdio_getc") * 1e3;
}
BENCHMARK(BM_StdioGetc);

void streamRead4Pass() {
  Stream* s = openBuffered();
  uint32_t item = 0, sum = 0;
  while (FLR_Read(s, &item, 4) == 4) sum += item;
  benchmark::DoNotOptimize(sum);
  FLR_Close(s);
}

void BM_StreamRead4(benchmark::State& state) {
  for (auto _ : state) streamRead4Pass();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  state.counters["first_ms"] = first_run::measure("stream_read4") * 1e3;
}
BENCHMARK(BM_StreamRead4);

void stdioFread4Pass() {
  FILE* f = std::fopen(testFile().c_str(), "rb");
  uint32_t item = 0, sum = 0;
  while (std::fread(&item, 4, 1, f) == 1) sum += item;
  benchmark::DoNotOptimize(sum);
  std::fclose(f);
}

void BM_StdioFread4(benchmark::State& state) {
  for (auto _ : state) stdioFread4Pass();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  state.counters["first_ms"] = first_run::measure("stdio_fread4") * 1e3;
}
BENCHMARK(BM_StdioFread4);

void BM_MemoryAppend(benchmark::State& state) {
  std::string block(size_t(state.range(0)), 'x');
  for (auto _ : state) {
    Stream* s = nullptr;
    FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, &s);
    for (size_t done = 0; done < kFileSize; done += block.size()) {
      FLR_Write(s, block.data(), uint32_t(block.size()));
    }
    FLR_Close(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_MemoryAppend)->Arg(16)->Arg(4096);

// The first pass of each read in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("stream_getbyte", [](const std::vector<std::string>&) {
    testFile();
    return bench_time::once([] {
      streamGetBytePass();
      return true;
    });
  });
  first_run::add("stdio_getc", [](const std::vector<std::string>&) {
    testFile();
    return bench_time::once([] {
      stdioGetcPass();
      return true;
    });
  });
  first_run::add("stream_read4", [](const std::vector<std::string>&) {
    testFile();
    return bench_time::once([] {
      streamRead4Pass();
      return true;
    });
  });
  first_run::add("stdio_fread4", [](const std::vector<std::string>&) {
    testFile();
    return bench_time::once([] {
      stdioFread4Pass();
      return true;
    });
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
