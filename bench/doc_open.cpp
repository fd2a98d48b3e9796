// Opening documents against libtiff (the peer): DOC_CreateDocumentObj of a
// 1000-page G4 TIFF made with tiffcp at start and the document destroyed,
// against a loop of TIFFReadDirectory over the same file and TIFFClose; and
// the cost of one DOC_GetView lookup with 1000 and with 10000 views
// registered, looking up every view or
// the views of fewer windows (a repaint looks up the views of the windows
// on screen, however many views the registry holds). The opens also report
// their first run in a fresh process ("first_ms": the file is made untimed,
// then one open is timed).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

extern char** environ;

namespace {

constexpr int kPages = 1000;

bool run(const std::vector<std::string>& argv, const std::string& out = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!out.empty()) posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The 1000-page file, made once per run: a G4 page by pnmtotiff, copied by
// tiffcp.
const std::string& thousandPages() {
  static const std::string path = [] {
    const std::string& dir = bench_scratch::folder();
    if (dir.empty()) return std::string();
    if (access((dir + "/thousand.tif").c_str(), R_OK) == 0) return dir + "/thousand.tif";
    // A letter page of fax resolution, white: the file stays small (16 MB is
    // the most a document file may have) and the directories are what count.
    if (!run({"pbmmake", "-white", "1728", "2200"}, dir + "/page.pbm")) return std::string();
    if (!run({"pnmtotiff", "-g4", dir + "/page.pbm"}, dir + "/page.tif")) return std::string();
    std::vector<std::string> argv{"tiffcp"};
    for (int i = 0; i < kPages; ++i) argv.push_back(dir + "/page.tif");
    argv.push_back(dir + "/thousand.tif");
    return run(argv) ? dir + "/thousand.tif" : std::string();
  }();
  return path;
}

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

// The first open of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("document", [](const std::vector<std::string>&) {
    setUp();
    const std::string& path = thousandPages();
    if (path.empty()) return -1.0;
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    return bench_time::once([&spec] {
      StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
      void* doc = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
      if (doc != nullptr) OBJ_DestroyObject(doc);
      if (storage != nullptr) OBJ_DestroyObject(storage);
      return doc != nullptr;
    });
  });
#ifdef TARVEX_HAVE_LIBTIFF
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    const std::string& path = thousandPages();
    if (path.empty()) return -1.0;
    return bench_time::once([&path] {
      TIFF* tif = TIFFOpen(path.c_str(), "r");
      if (tif == nullptr) return false;
      int pages = 0;
      do {
        uint32_t width = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        benchmark::DoNotOptimize(width);
        ++pages;
      } while (TIFFReadDirectory(tif));
      TIFFClose(tif);
      return pages == kPages;
    });
  });
#endif
  return true;
}();

void BM_CreateDocumentObj(benchmark::State& state) {
  setUp();
  const std::string& path = thousandPages();
  if (path.empty()) {
    state.SkipWithError("pbmmake, pnmtotiff or tiffcp missing");
    return;
  }
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  // The document is destroyed inside the timed loop, as the peer's loop
  // times TIFFClose.
  for (auto _ : state) {
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    void* doc = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    benchmark::DoNotOptimize(doc);
    if (doc != nullptr) OBJ_DestroyObject(doc);
    OBJ_DestroyObject(storage);
    if (doc == nullptr) {
      state.SkipWithError("not opened");
      break;
    }
  }
  state.counters["pages"] = kPages;
  state.counters["first_ms"] = first_run::measure("document") * 1e3;
}
BENCHMARK(BM_CreateDocumentObj)->Unit(benchmark::kMillisecond);

// The header library's part of opening: every directory read into a chain
// of raster headers.
void BM_ReadHeaderChain(benchmark::State& state) {
  setUp();
  const std::string& path = thousandPages();
  if (path.empty()) {
    state.SkipWithError("pbmmake, pnmtotiff or tiffcp missing");
    return;
  }
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  for (auto _ : state) {
    Stream* stream = nullptr;
    RastHeaderObject* header = HEL_AllocateHeader();
    if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) == 0) {
      benchmark::DoNotOptimize(HEL_ReadHeader(header, stream));
      FLR_Close(stream);
    }
    HEL_FreeHeader(header);
  }
}
BENCHMARK(BM_ReadHeaderChain)->Unit(benchmark::kMillisecond);

#ifdef TARVEX_HAVE_LIBTIFF
void BM_LibtiffReadDirectory(benchmark::State& state) {
  const std::string& path = thousandPages();
  if (path.empty()) {
    state.SkipWithError("pbmmake, pnmtotiff or tiffcp missing");
    return;
  }
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    int pages = 0;
    if (tif != nullptr) {
      do {
        uint32_t width = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        benchmark::DoNotOptimize(width);
        ++pages;
      } while (TIFFReadDirectory(tif));
      TIFFClose(tif);
    }
    if (pages != kPages) state.SkipWithError("libtiff read another page count");
  }
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
}
BENCHMARK(BM_LibtiffReadDirectory)->Unit(benchmark::kMillisecond);
#endif

// One layer with a view in each of n windows; a lookup finds a view of one
// of the first m windows (all n when m is 0), taken in an order spread over
// the registry. Whatever n is, one lookup is one probe of the index: what
// differs with n is whether the probed slots stay in the first-level cache,
// which depends on how many windows are looked up (m), not on n.
void BM_GetView(benchmark::State& state) {
  setUp();
  DOC_InitializeViewRegistry();
  const int n = static_cast<int>(state.range(0));
  const int m = state.range(1) == 0 ? n : static_cast<int>(state.range(1));
  void* layer = DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  std::vector<void*> windows;
  for (int i = 0; i < n; ++i) {
    void* w = OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr);
    windows.push_back(w);
    DOC_NewView(w, layer);
  }
  // The windows in a spread order, read one after another: the loop's own
  // reads cost the same at any count, the lookups are what differ.
  std::vector<void*> order(static_cast<size_t>(m));
  for (size_t i = 0; i < order.size(); ++i) order[i] = windows[(i * 7919) % order.size()];
  size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DOC_GetView(order[at], layer));
    if (++at == order.size()) at = 0;
  }
  state.SetItemsProcessed(state.iterations());
  for (void* w : windows) DOC_DestroyViews(w, 0);
  OBJ_DestroyObject(layer);
}
BENCHMARK(BM_GetView)
    ->ArgNames({"views", "looked_up"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Args({10000, 1000});

}  // namespace

TARVEX_BENCH_MAIN()
