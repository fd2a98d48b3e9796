// Byte-order reads as the file readers use them: the exported routines, the
// inline forms, and libtiff's array swab (the peer) over one megabyte of
// big-endian 32-bit words; and object lookups by id.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_byteorder.h"
#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

std::vector<uint8_t> words() {
  std::vector<uint8_t> data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  return data;
}

void BM_ExportedGetU32BE(benchmark::State& state) {
  const std::vector<uint8_t> data = words();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= data.size(); i += 4) sum += bo_GetU32BE(&data[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ExportedGetU32BE);

void BM_InlineGetU32BE(benchmark::State& state) {
  const std::vector<uint8_t> data = words();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= data.size(); i += 4) sum += tarvex::bo::getU32BE(&data[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_InlineGetU32BE);

#ifdef TARVEX_HAVE_LIBTIFF
void BM_LibtiffSwabThenSum(benchmark::State& state) {
  const std::vector<uint8_t> data = words();
  std::vector<uint32_t> copy(data.size() / 4);
  for (auto _ : state) {
    memcpy(copy.data(), data.data(), data.size());
    TIFFSwabArrayOfLong(copy.data(), static_cast<tmsize_t>(copy.size()));
    uint32_t sum = 0;
    for (uint32_t v : copy) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_LibtiffSwabThenSum);
#endif

void BM_ObjectFromId(benchmark::State& state) {
  obj_ResetAll();
  std::vector<void*> objects;
  std::vector<ObjectId> ids;
  for (int i = 0; i < 20000; ++i) {
    objects.push_back(OBJ_Create(OBJCLASS_API_DATA, OBJ_FLAG_WITH_ID, 64, nullptr));
    ids.push_back(OBJ_GetObjectID(objects.back()));
  }
  for (auto _ : state) {
    uintptr_t acc = 0;
    for (ObjectId id : ids) acc += reinterpret_cast<uintptr_t>(OBJ_GetObjectFromID(id));
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
  for (void* o : objects) OBJ_DestroyObject(o);
  obj_ResetAll();
}
BENCHMARK(BM_ObjectFromId);

}  // namespace

BENCHMARK_MAIN();
