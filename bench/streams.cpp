// Stream reads of many small items, the pattern of the font, configuration
// and format readers: byte by byte through the 16384-byte read buffer, and
// 4-byte items through FLR_Read, against the C library's buffered stdio
// (getc and fread on a FILE*) as peer. Also appends to a memory stream.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "scratch.h"
#include "tarvex14.h"
#include "tarvex22.h"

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

void BM_StreamGetByte(benchmark::State& state) {
  for (auto _ : state) {
    Stream* s = openBuffered();
    uint32_t sum = 0;
    for (int32_t b; (b = flr_GetByte(s)) >= 0;) sum += uint32_t(b);
    benchmark::DoNotOptimize(sum);
    FLR_Close(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_StreamGetByte);

void BM_StdioGetc(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = std::fopen(testFile().c_str(), "rb");
    uint32_t sum = 0;
    for (int c; (c = getc(f)) != EOF;) sum += uint32_t(c);
    benchmark::DoNotOptimize(sum);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_StdioGetc);

void BM_StreamRead4(benchmark::State& state) {
  for (auto _ : state) {
    Stream* s = openBuffered();
    uint32_t item = 0, sum = 0;
    while (FLR_Read(s, &item, 4) == 4) sum += item;
    benchmark::DoNotOptimize(sum);
    FLR_Close(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_StreamRead4);

void BM_StdioFread4(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = std::fopen(testFile().c_str(), "rb");
    uint32_t item = 0, sum = 0;
    while (std::fread(&item, 4, 1, f) == 1) sum += item;
    benchmark::DoNotOptimize(sum);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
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

}  // namespace

BENCHMARK_MAIN();
