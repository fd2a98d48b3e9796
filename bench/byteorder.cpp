// Byte-order reads as the file readers use them: the exported routines, the
// inline forms, and libtiff's array swab (the peer) over one megabyte of
// big-endian 32-bit words; and object lookups by id. Each read of the
// words also reports its first pass in a fresh process ("first_ms": the words
// are made untimed, then one pass is timed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"
#include "time_once.h"
#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

// The same bytes on each call, so the fresh process reads what the loop reads. As 131 is odd, each
// run of 256 bytes holds every byte value once; the first word is 07 8A 0D 90, read big-endian as
// 0x078A0D90.
std::vector<uint8_t> words() {
  std::vector<uint8_t> data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  return data;
}

// The sum wraps modulo 2^32, which does no harm: it exists so that DoNotOptimize keeps the reads
// from being dropped. The bound i + 4 <= size leaves out a tail shorter than a word.
void exportedPass(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= data.size(); i += 4) sum += bo_GetU32BE(&data[i]);
  benchmark::DoNotOptimize(sum);
}

void inlinePass(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= data.size(); i += 4) sum += tarvex::bo::getU32BE(&data[i]);
  benchmark::DoNotOptimize(sum);
}

void BM_ExportedGetU32BE(benchmark::State& state) {
  const std::vector<uint8_t> data = words();
  for (auto _ : state) exportedPass(data);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  // Measured after the loop, so it stays out of the timed iterations; the name must match one
  // given to first_run::add below. Seconds become milliseconds.
  state.counters["first_ms"] = first_run::measure("exported") * 1e3;
}
BENCHMARK(BM_ExportedGetU32BE);

void BM_InlineGetU32BE(benchmark::State& state) {
  const std::vector<uint8_t> data = words();
  for (auto _ : state) inlinePass(data);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["first_ms"] = first_run::measure("inline") * 1e3;
}
BENCHMARK(BM_InlineGetU32BE);

#ifdef TARVEX_HAVE_LIBTIFF
// The copy must hold data.size() / 4 words, since memcpy fills it unchecked. The swab works in
// place, so each pass needs fresh bytes: a second swab would turn them back. The time therefore
// includes the copying.
void libtiffPass(const std::vector<uint8_t>& data, std::vector<uint32_t>& copy) {
  memcpy(copy.data(), data.data(), data.size());
  TIFFSwabArrayOfLong(copy.data(), static_cast<tmsize_t>(copy.size()));
  uint32_t sum = 0;
  for (uint32_t v : copy) sum += v;
  benchmark::DoNotOptimize(sum);
}

void BM_LibtiffSwabThenSum(benchmark::State& state) {
  const std::vector<uint8_t> data = words();
  // Allocated once, outside the loop, so that no iteration pays for it.
  std::vector<uint32_t> copy(data.size() / 4);
  for (auto _ : state) libtiffPass(data, copy);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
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
  // Ids are looked up in the order of creation; summing the pointers keeps the lookups alive.
  for (auto _ : state) {
    uintptr_t acc = 0;
    for (ObjectId id : ids) acc += reinterpret_cast<uintptr_t>(OBJ_GetObjectFromID(id));
    benchmark::DoNotOptimize(acc);
  }
  // One item is one lookup, 20000 to an iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
  for (void* o : objects) OBJ_DestroyObject(o);
  obj_ResetAll();
}
BENCHMARK(BM_ObjectFromId);

// The first pass of each word read in a fresh process.
[[maybe_unused]] const bool registered = [] {
  // Runs during static initialisation, so the cases are registered before main starts.
  first_run::add("exported", [](const std::vector<std::string>&) {
    const std::vector<uint8_t> data = words();
    return bench_time::once([&] {
      exportedPass(data);
      return true;
    });
  });
  first_run::add("inline", [](const std::vector<std::string>&) {
    const std::vector<uint8_t> data = words();
    return bench_time::once([&] {
      inlinePass(data);
      return true;
    });
  });
#ifdef TARVEX_HAVE_LIBTIFF
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    const std::vector<uint8_t> data = words();
    // The vector zeroes its memory here, before the clock starts, so first touching those pages is
    // not timed.
    std::vector<uint32_t> copy(data.size() / 4);
    return bench_time::once([&] {
      libtiffPass(data, copy);
      return true;
    });
  });
#endif
  // The value carries nothing; it only gives the initialiser something to store.
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
