// Compound files written and read through the structured-storage helpers
// against libgsf (its OLE2 writer and reader), in one binary: one 64 MB
// stream, and 10,000 small streams of 100 bytes each. Each reports its
// first write and read in a fresh process ("first_ms").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "tarvex16.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_GSF
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#endif

namespace {

// 67,108,864 bytes, which is also the size of the payload and of the read buffers, so a stream of
// either layout fits. It stays below 2^31, as the int32_t cast in oursWrite requires.
constexpr size_t kLarge = 64u << 20;
constexpr int kSmallCount = 10000;
constexpr size_t kSmall = 100;

// The path is worked out on the first call and kept for the process. Both libraries use it, so
// each run unlinks the file when it is done.
std::string scratchFile() {
  static const std::string path = [] {
    const std::string file = bench_scratch::path("bench.ole");
    if (file.empty()) std::abort();
    return file;
  }();
  return path;
}

// The buffer is filled on the first call and only refilled for a larger size, which may move it
// and leave earlier pointers dangling. The callers here all ask for kLarge, so it is built once.
const std::vector<char>& payload(size_t size) {
  static std::vector<char> data;
  if (data.size() < size) {
    data.resize(size);
    // The bytes vary but are the same in every run: byte 0 is 0, and byte 1 is 2654435761 >> 13 =
    // 324027, cut to its low eight bits, 187.
    for (size_t i = 0; i < size; ++i) data[i] = char((i * 2654435761u) >> 13);
  }
  return data;
}

// Starting at 100000 gives every name six digits, S100000 to S109999, so all are unique and
// equally long.
std::string smallName(int i) { return "S" + std::to_string(100000 + i); }

struct Stream {
  std::string name;
  size_t size;
};

std::vector<Stream> layout(bool large) {
  if (large) return {{"Big", kLarge}};
  std::vector<Stream> out;
  for (int i = 0; i < kSmallCount; ++i) out.push_back({smallName(i), kSmall});
  return out;
}

// Each stream is written from the start of the payload, so the small ones all hold the same 100
// bytes. A stream is closed before the next is opened, and the storage last.
void oursWrite(const std::string& file, const std::vector<Stream>& streams) {
  void* storage = nullptr;
  if (OLE_OpenStorageFile(nullptr, file.c_str(), 10, &storage) != 0) std::abort();
  const char* data = payload(kLarge).data();
  for (const Stream& s : streams) {
    void* stream = nullptr;
    if (OLE_OpenStreamInStorage(storage, s.name.c_str(), 10, &stream) != 0) std::abort();
    if (OLE_StreamHugeWrite(stream, data, uint32_t(s.size)) != int32_t(s.size)) std::abort();
    OLE_CloseStream(stream);
  }
  OLE_CloseStorage(storage);
}

// The buffer must hold the largest stream, since each read starts again at its beginning. Complete
// reads add up to 67,108,864 bytes for the large layout and 10,000 x 100 = 1,000,000 for the small
// one.
size_t oursRead(const std::string& file, const std::vector<Stream>& streams, std::vector<char>& buffer) {
  void* storage = nullptr;
  if (OLE_OpenStorageFile(nullptr, file.c_str(), 1, &storage) != 0) std::abort();
  size_t total = 0;
  for (const Stream& s : streams) {
    void* stream = nullptr;
    if (OLE_OpenStreamInStorage(storage, s.name.c_str(), 1, &stream) != 0) std::abort();
    total += size_t(OLE_StreamHugeRead(stream, buffer.data(), uint32_t(s.size)));
    OLE_CloseStream(stream);
  }
  OLE_CloseStorage(storage);
  return total;
}

void BM_Ours(benchmark::State& state) {
  const auto streams = layout(state.range(0) != 0);
  std::vector<char> buffer(kLarge);
  const std::string file = scratchFile();
  for (auto _ : state) {
    oursWrite(file, streams);
    // Using the total keeps the compiler from treating the read's result as unused. One iteration
    // is a whole write plus the read back.
    benchmark::DoNotOptimize(oursRead(file, streams, buffer));
  }
  unlink(file.c_str());
  state.counters["first_ms"] = first_run::measure("ours", {std::to_string(state.range(0))}) * 1e3;
}

#ifdef TARVEX_HAVE_GSF
// The children are closed and released one by one before the container is closed, which completes
// the compound file. The sink is held by a reference of its own and released last.
void gsfWrite(const std::string& file, const std::vector<Stream>& streams) {
  GError* err = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(file.c_str(), &err);
  if (!sink) std::abort();
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  const char* data = payload(kLarge).data();
  for (const Stream& s : streams) {
    GsfOutput* child = gsf_outfile_new_child(ole, s.name.c_str(), FALSE);
    if (!gsf_output_write(child, s.size, reinterpret_cast<const guint8*>(data))) std::abort();
    gsf_output_close(child);
    g_object_unref(child);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(sink);
}

size_t gsfRead(const std::string& file, const std::vector<Stream>& streams, std::vector<char>& buffer) {
  GError* err = nullptr;
  GsfInput* source = gsf_input_stdio_new(file.c_str(), &err);
  if (!source) std::abort();
  GsfInfile* ole = gsf_infile_msole_new(source, &err);
  if (!ole) std::abort();
  size_t total = 0;
  for (const Stream& s : streams) {
    GsfInput* child = gsf_infile_child_by_name(ole, s.name.c_str());
    if (!child) std::abort();
    // The length comes from the file, not from the layout as in oursRead, so the buffer has to fit
    // what gsfWrite stored.
    const gsf_off_t size = gsf_input_size(child);
    if (!gsf_input_read(child, size_t(size), reinterpret_cast<guint8*>(buffer.data()))) std::abort();
    total += size_t(size);
    g_object_unref(child);
  }
  g_object_unref(ole);
  g_object_unref(source);
  return total;
}

void BM_Gsf(benchmark::State& state) {
  gsf_init();
  const auto streams = layout(state.range(0) != 0);
  std::vector<char> buffer(kLarge);
  const std::string file = scratchFile();
  for (auto _ : state) {
    gsfWrite(file, streams);
    benchmark::DoNotOptimize(gsfRead(file, streams, buffer));
  }
  unlink(file.c_str());
  state.counters["first_ms"] = first_run::measure("gsf", {std::to_string(state.range(0))}) * 1e3;
}
BENCHMARK(BM_Gsf)->ArgName("large")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Ours)->ArgName("large")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The first write and read of each in a fresh process; the argument is 1
// for the large stream, 0 for the small ones. The payload is made untimed.
[[maybe_unused]] const bool registered = [] {
  first_run::add("ours", [](const std::vector<std::string>& args) {
    if (args.empty()) return -1.0;
    const auto streams = layout(args[0] != "0");
    std::vector<char> buffer(kLarge);
    // The result is dropped: the call fills the static buffer, so the one inside the timed
    // oursWrite finds it ready.
    payload(kLarge);
    const std::string file = scratchFile();
    const double seconds = bench_time::once([&] {
      oursWrite(file, streams);
      benchmark::DoNotOptimize(oursRead(file, streams, buffer));
      // Failed opens and short writes abort the process, so reaching this point counts as success.
      return true;
    });
    unlink(file.c_str());
    return seconds;
  });
#ifdef TARVEX_HAVE_GSF
  first_run::add("gsf", [](const std::vector<std::string>& args) {
    if (args.empty()) return -1.0;
    // This runs in a process of its own, where BM_Gsf has not initialised the library.
    gsf_init();
    const auto streams = layout(args[0] != "0");
    std::vector<char> buffer(kLarge);
    payload(kLarge);
    const std::string file = scratchFile();
    const double seconds = bench_time::once([&] {
      gsfWrite(file, streams);
      benchmark::DoNotOptimize(gsfRead(file, streams, buffer));
      return true;
    });
    unlink(file.c_str());
    return seconds;
  });
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
