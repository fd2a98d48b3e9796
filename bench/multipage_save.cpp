// Saving a document of 16 G4 letter pages (1700 x 2200 at 200 dpi, boxes and
// lines) as one multi-page TIFF file (QDF_WriteTIFFMultipage: each page's
// raster through the raster save, into a file beside the target renamed
// over it) against libtiff (the peer) writing the same pages
// (TIFFWriteEncodedStrip, TIFFWriteDirectory); and reading a QMF document of
// 1000 pages into a tree (QDF_LoadDasEntity on a memory stream; no peer).
// The pages are drawn once, outside the timed loops. Both saves also report
// their first run in a fresh process ("first_ms": the pages are drawn and
// the document opened untimed, then one save is timed), and so does the QMF
// read (the document's bytes made untimed, then one read timed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "sheets.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

namespace {

using bench_sheets::Page;

constexpr int kPages = 16;
constexpr int kWidth = 1700;
constexpr int kHeight = 2200;
constexpr int kQmfPages = 1000;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    HEL_OpenHeaderLib();
    DOC_InitializeViewRegistry();
    return true;
  }();
  (void)done;
}

// The run's folder in shared memory, removed at exit.
const std::string& folder() { return bench_scratch::memoryFolder(); }

// Letter pages of boxes and lines, each its own.
const std::vector<Page>& pages() {
  static const std::vector<Page> all = [] {
    std::vector<Page> out;
    for (int n = 0; n < kPages; ++n) {
      Page p;
      p.width = kWidth;
      p.height = kHeight;
      p.msb.assign(static_cast<size_t>((kWidth + 7) / 8) * kHeight, 0);
      bench_sheets::Rng rng{static_cast<uint32_t>(1234 + n)};
      bench_sheets::box(p, 100, 100, 1500, 6);
      bench_sheets::box(p, 100, 2094, 1500, 6);
      for (int i = 0; i < 60; ++i) {
        const int x = static_cast<int>(rng.next() % 1500) + 100, y = static_cast<int>(rng.next() % 2000) + 100;
        bench_sheets::lineTo(p, x, y, x + static_cast<int>(rng.next() % 300), y + static_cast<int>(rng.next() % 200), 3);
        bench_sheets::box(p, x, y, static_cast<int>(rng.next() % 80) + 4, static_cast<int>(rng.next() % 30) + 4);
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return all;
}

// The peer: libtiff codes every page as one G4 strip and a directory.
bool libtiffWrite(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  const size_t rb = (kWidth + 7) / 8;
  for (const Page& p : pages()) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(p.msb.data()), static_cast<tmsize_t>(rb * kHeight)) < 0 ||
        !TIFFWriteDirectory(t)) {
      TIFFClose(t);
      return false;
    }
  }
  TIFFClose(t);
  return true;
}

void BM_Libtiff_Write16G4Pages(benchmark::State& state) {
  const std::string path = folder() + "/peer.tif";
  pages();  // drawn once, outside the timed loop
  for (auto _ : state)
    if (!libtiffWrite(path)) state.SkipWithError("libtiff failed");
  state.counters["first_ms"] = first_run::measure("libtiff") * 1e3;
}
BENCHMARK(BM_Libtiff_Write16G4Pages)->Unit(benchmark::kMillisecond);

FileSpec specOf(const std::string& path) {
  FileSpec s{};
  FLR_SplitPath(path.c_str(), s.directory, s.name);
  return s;
}

// The 16 pages opened from a file libtiff wrote, every layer loaded.
void* document() {
  static void* doc = [] () -> void* {
    setUp();
    const std::string source = folder() + "/source.tif";
    if (!libtiffWrite(source)) return nullptr;
    const FileSpec spec = specOf(source);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    void* d = storage != nullptr ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 1) : nullptr;
    if (storage != nullptr) OBJ_DestroyObject(storage);
    if (d == nullptr) return nullptr;
    for (void* p = OBJ_GetFirstChild(d); p != nullptr; p = OBJ_GetNextSibling(p))
      if (DOC_LoadAllData(p) != 0) return nullptr;
    return d;
  }();
  return doc;
}

// After a save the layers refer to the new file; they still hold their
// rasters, so the next save needs no load.
void keepLoaded(void* doc) {
  for (void* p = OBJ_GetFirstChild(doc); p != nullptr; p = OBJ_GetNextSibling(p))
    for (void* l = OBJ_GetFirstChild(p); l != nullptr; l = OBJ_GetNextSibling(l))
      static_cast<ElsData*>(l)->file.referenceKind = DOC_REF_LOADED;
}

void BM_WriteTIFFMultipage_16G4Pages(benchmark::State& state) {
  void* doc = document();
  if (doc == nullptr) {
    state.SkipWithError("no document");
    return;
  }
  const FileSpec target = specOf(folder() + "/saved.tif");
  for (auto _ : state) {
    if (QDF_WriteTIFFMultipage(&target, doc, 0) != 0) state.SkipWithError("save failed");
    state.PauseTiming();
    keepLoaded(doc);
    state.ResumeTiming();
  }
  // The saved file holds the 16 pages, each its own.
  TIFF* t = TIFFOpen((folder() + "/saved.tif").c_str(), "r");
  if (t == nullptr || TIFFNumberOfDirectories(t) != kPages) state.SkipWithError("saved file is not 16 pages");
  if (t != nullptr) TIFFClose(t);
  state.counters["first_ms"] = first_run::measure("multipage") * 1e3;
}

// The first save of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("libtiff", [](const std::vector<std::string>&) {
    pages();
    const std::string path = folder() + "/peer.tif";
    return bench_time::once([&path] { return libtiffWrite(path); });
  });
  first_run::add("multipage", [](const std::vector<std::string>&) {
    void* doc = document();
    if (doc == nullptr) return -1.0;
    const FileSpec target = specOf(folder() + "/saved.tif");
    return bench_time::once([&] { return QDF_WriteTIFFMultipage(&target, doc, 0) == 0; });
  });
  return true;
}();
BENCHMARK(BM_WriteTIFFMultipage_16G4Pages)->Unit(benchmark::kMillisecond);

// ---- QMF reading ----

std::string none(uint8_t t) { return std::string{static_cast<char>(t), '\0'}; }
std::string word(uint8_t t, uint16_t v) {
  return std::string{static_cast<char>(t), 2, static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string dword(uint8_t t, uint32_t v) {
  return std::string{static_cast<char>(t), 3, static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
std::string name80(uint8_t t, const std::string& s) {
  std::string field = s;
  field.resize(80, '\0');
  return std::string{static_cast<char>(t), static_cast<char>(-80)} + field;
}
std::string head(uint8_t tag, const std::string& n, uint16_t count, uint32_t body = 0) {
  return none(tag) + dword(66, body) + name80(1, n) + word(64, 0) + word(7, count);
}

// A document of 1000 pages of one raster layer each (4 KB of data a page).
const std::string& qmf1000() {
  static const std::string bytes = [] {
    const std::string data(4096, '\x55');
    std::string pagesText;
    for (int i = 0; i < kQmfPages; ++i) {
      const std::string layer = head(61, "Raster", 1, static_cast<uint32_t>(2 + data.size() + 10)) + none(0) +
                                std::string("\x01\x00", 2) + data + std::string(10, '\0') + none(62);
      const std::string group = head(60, "Raster", 1) + none(0) + layer + none(62);
      pagesText += head(59, "Seite " + std::to_string(i + 1), 1) + word(20, 0) + word(21, 0) + word(13, 0) +
                   word(22, 0) + word(27, 100) + word(28, 0) + word(77, 0) + dword(18, 0) + dword(19, 0) +
                   word(15, 2) + none(0) + group + none(62);
    }
    return std::string("\x7C\x3E\x24\x24\x27\x58\x21", 7) + none(0) + head(58, "Dokument", 0) +
           word(65, kQmfPages) + word(69, 0) + none(0) + pagesText + none(62) + none(63);
  }();
  return bytes;
}

void BM_LoadDasEntity_1000Pages(benchmark::State& state) {
  setUp();
  const std::string& bytes = qmf1000();
  for (auto _ : state) {
    Stream* s = nullptr;
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) {
      state.SkipWithError("no stream");
      break;
    }
    FLR_Seek(s, 7, FLR_SEEK_SET);
    DasData* node = doc_NewNodeRecord();
    QDF_PrepareToLoadDas();
    if (QDF_LoadDasEntity(node, s, 0x21) != 0) state.SkipWithError("load failed");
    state.PauseTiming();
    if (OBJ_CountLoadedChildren(node) != kQmfPages) state.SkipWithError("not 1000 pages");
    FLR_Close(s);
    OBJ_DestroyObject(node);
    state.ResumeTiming();
  }
  state.counters["first_ms"] = first_run::measure("qmf_read") * 1e3;
}
BENCHMARK(BM_LoadDasEntity_1000Pages)->Unit(benchmark::kMillisecond);

// The first QMF read in a fresh process: the document is read from the
// stream after its 7-byte signature into a new tree.
[[maybe_unused]] const bool qmfRegistered = [] {
  first_run::add("qmf_read", [](const std::vector<std::string>&) {
    setUp();
    const std::string& bytes = qmf1000();
    Stream* s = nullptr;
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) return -1.0;
    FLR_Seek(s, 7, FLR_SEEK_SET);
    DasData* node = nullptr;
    const double seconds = bench_time::once([&] {
      node = doc_NewNodeRecord();
      QDF_PrepareToLoadDas();
      return QDF_LoadDasEntity(node, s, 0x21) == 0;
    });
    const bool all = node != nullptr && OBJ_CountLoadedChildren(node) == kQmfPages;
    FLR_Close(s);
    if (node != nullptr) OBJ_DestroyObject(node);
    return all ? seconds : -1.0;
  });
  return true;
}();

}  // namespace

#endif

TARVEX_BENCH_MAIN()
