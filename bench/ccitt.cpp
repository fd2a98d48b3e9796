// CCITT codecs against libtiff (the peer): Group 4 and Group 3 two-
// dimensional decoding to TBL and to packed lines, and Group 4 coding from
// TBL lines, on a 300 dpi letter page scan and an E-size line drawing made
// at start; G4 decoding to packed lines on dense sheets (a real fax page
// tiled to E size, with and without specks and dither) and on a letter
// page in tiles of 16 x 16. libtiff decodes with TIFFReadEncodedStrip or
// TIFFReadEncodedTile from an in-memory TIFF (TIFFClientOpen) and codes
// with TIFFWriteEncodedStrip; the tiles are read by both sides from the same
// TIFF bytes inside the timed loop (ours: the header reader and the raster
// reader's load pipeline). The dense sheets and the tiles also report the
// first decoding of each side in a fresh process of its own ("first_ms":
// the program runs itself with --first=NAME; the sheets are made untimed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "first_run.h"
#include "sheets.h"
#include "tarvex17.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

#include "tiff_memory.h"
#include "tiff_pipe.h"
#endif

namespace {

using namespace bench_sheets;

// A letter page at 300 dpi: lines of text-like glyph blocks, a table, some
// scanner specks.
Page letterScan() {
  Page p;
  p.width = 2550;
  p.height = 3300;
  p.msb.assign(static_cast<size_t>(p.height) * ((p.width + 7) / 8), 0);
  Rng r{42};
  for (int y = 200; y < 2900; y += 50) {
    for (int x = 200; x < 2300;) {
      const int word = 3 + static_cast<int>(r.next() % 8);
      for (int c = 0; c < word && x < 2350; ++c) {
        // A glyph: a few strokes in a 24 x 32 cell.
        for (int s = 0; s < 3; ++s) {
          const int gx = x + static_cast<int>(r.next() % 18), gy = y + static_cast<int>(r.next() % 26);
          if (r.next() & 1)
            box(p, gx, gy, 3 + static_cast<int>(r.next() % 6), 3);
          else
            box(p, gx, gy, 3, 4 + static_cast<int>(r.next() % 20));
        }
        x += 26;
      }
      x += 24;
    }
  }
  for (int i = 0; i <= 8; ++i) lineTo(p, 200, 2950 + i * 40, 2350, 2950 + i * 40, 3);
  for (int i = 0; i <= 5; ++i) lineTo(p, 200 + i * 430, 2950, 200 + i * 430, 3270, 3);
  for (int i = 0; i < 4000; ++i) set(p, static_cast<int>(r.next() % p.width), static_cast<int>(r.next() % p.height));
  return p;
}

// ---- pipeline ends ----

struct Feed {
  const Bytes* data;
  size_t piece;
  size_t off;
};

int byteSource(PipeLine* pipe, void* ctx, int msg) {
  auto* f = static_cast<Feed*>(ctx);
  if (msg != ICL_MSG_DATA) return ICL_SendMsg(pipe, msg);
  if (f->off >= f->data->size()) return ICL_FINISHED;
  const size_t n = std::min(f->piece, f->data->size() - f->off);
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(f->data->data() + f->off);
  out->length = static_cast<uint32_t>(n);
  f->off += n;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

struct LineFeed {
  const std::vector<Bytes>* lines;
  size_t next;
};

int lineSource(PipeLine* pipe, void* ctx, int msg) {
  auto* f = static_cast<LineFeed*>(ctx);
  if (msg != ICL_MSG_DATA) return ICL_SendMsg(pipe, msg);
  if (f->next >= f->lines->size()) return ICL_FINISHED;
  const Bytes& l = (*f->lines)[f->next++];
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(l.data());
  out->length = static_cast<uint32_t>(l.size());
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int countSink(PipeLine* pipe, void* ctx, int msg) {
  if (msg != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  TransBuffer* in = ICL_GetNextInBuf(pipe);
  *static_cast<size_t*>(ctx) += in != nullptr ? in->length : 0;
  return 0;
}

// Decodes the page through the stages; answers the bytes that arrived.
size_t tarvexDecode(const Page& p, const Bytes& coded, int dataType, bool toMsb) {
  Feed feed{&coded, 65536, 0};
  size_t got = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, byteSource, &feed, 0, ICL_KIND_SOURCE);
  TRL_OpenG4G3toTBL(pipe, static_cast<uint16_t>(p.width), p.height - 1, 0, 0, dataType, nullptr);
  if (toMsb) TRL_OpenTBLtoMSB(pipe, static_cast<uint16_t>(p.width));
  ICL_AddTransToPipe(pipe, countSink, &got, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return got;
}

size_t tarvexEncodeG4(const Page& p) {
  LineFeed feed{&p.tbl, 0};
  size_t got = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, lineSource, &feed, 0, ICL_KIND_SOURCE);
  TRL_OpenTBLtoGR4M(pipe, p.height, static_cast<uint16_t>(p.width));
  ICL_AddTransToPipe(pipe, countSink, &got, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return got;
}

#ifdef TARVEX_HAVE_LIBTIFF

using namespace bench_tiffmem;

// Codes the page into an in-memory TIFF of one strip; answers the file.
MemFile libtiffEncode(const Page& p, int compression, uint32_t g3opts) {
  MemFile m;
  TIFF* t = openMem(m, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, g3opts);
  TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(p.msb.data()), static_cast<tmsize_t>(p.msb.size()));
  TIFFClose(t);
  return m;
}

Bytes rawStrip(MemFile& m) {
  TIFF* t = openMem(m, "r");
  uint64_t* counts = nullptr;
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  Bytes raw(counts[0]);
  TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(t);
  return raw;
}

#endif

struct Pages {
  Page letter;
  Page esize;
#ifdef TARVEX_HAVE_LIBTIFF
  MemFile letterG4, letterG3, esizeG4, esizeG3;
#endif
  Pages() {
    letter = letterScan();
    esize = eSizeDrawing();
    for (Page* p : {&letter, &esize}) makeTbl(*p);
#ifdef TARVEX_HAVE_LIBTIFF
    TIFFSetWarningHandler(nullptr);
    letterG4 = libtiffEncode(letter, COMPRESSION_CCITTFAX4, 0);
    letterG3 = libtiffEncode(letter, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
    esizeG4 = libtiffEncode(esize, COMPRESSION_CCITTFAX4, 0);
    esizeG3 = libtiffEncode(esize, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
    letter.g4 = rawStrip(letterG4);
    letter.g3 = rawStrip(letterG3);
    esize.g4 = rawStrip(esizeG4);
    esize.g3 = rawStrip(esizeG3);
#endif
  }
};

Pages& getPages() {
  static Pages pages;
  return pages;
}

const Page& pick(int which) { return which == 0 ? getPages().letter : getPages().esize; }

}  // namespace

static const char* pageName(int which) { return which == 0 ? "letter 300dpi" : "E-size 17000x13500"; }

static void BM_Tarvex_DecodeG4_TBL(benchmark::State& state) {
  const Page& p = pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tarvexDecode(p, p.g4, 12, false));
  state.SetLabel(pageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_DecodeG4_MSB(benchmark::State& state) {
  const Page& p = pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tarvexDecode(p, p.g4, 12, true));
  state.SetLabel(pageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_DecodeG3_2D_TBL(benchmark::State& state) {
  const Page& p = pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tarvexDecode(p, p.g3, 11, false));
  state.SetLabel(pageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_DecodeG3_2D_MSB(benchmark::State& state) {
  const Page& p = pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tarvexDecode(p, p.g3, 11, true));
  state.SetLabel(pageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_EncodeG4_FromTBL(benchmark::State& state) {
  const Page& p = pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tarvexEncodeG4(p));
  state.SetLabel(pageName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Tarvex_DecodeG4_TBL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_DecodeG4_MSB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_DecodeG3_2D_TBL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_DecodeG3_2D_MSB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_EncodeG4_FromTBL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Dense sheets and small tiles, decoded to packed lines ----
//
// Three sheets: a real 300 dpi fax page (from the shared corpus) tiled to
// 17000 x 13500; the same with 0.5 % scanner specks and an ordered-dither
// grey block; an ordered-dither grey ramp. And a letter page as G4 tiles of
// 16 x 16. Each is coded by libtiff in the set-up; both decoders then make
// packed lines (ours through the decoding and TBL-to-MSB stages, libtiff
// through TIFFReadEncodedStrip or TIFFReadEncodedTile).

#ifdef TARVEX_HAVE_LIBTIFF

namespace {

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The shared corpus: $TARVEX_CORPUS when set, else the folder beside the
// source folder (../shared/corpus), where the tests find it too.
std::string corpusFolder() {
  const char* env = std::getenv("TARVEX_CORPUS");
  return env != nullptr && env[0] != '\0' ? std::string(env) : std::string(TARVEX_CORPUS);
}

// A file of the corpus, or empty when it is absent.
std::string corpusFile(const std::string& name) {
  const std::string path = corpusFolder() + "/" + name;
  return fileExists(path) ? path : std::string();
}

// A bilevel TIFF page as packed rows, 1 black.
bool readBilevel(const std::string& path, Page& page) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  uint32_t w = 0, h = 0;
  uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
  bool ok = bits == 1 && w > 0 && h > 0;
  if (ok) {
    page.width = static_cast<int>(w);
    page.height = static_cast<int>(h);
    const size_t rb = (w + 7) / 8;
    page.msb.assign(rb * h, 0);
    for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFReadScanline(t, page.msb.data() + y * rb, y, 0) >= 0;
    if (photometric == PHOTOMETRIC_MINISBLACK)
      for (uint8_t& b : page.msb) b = static_cast<uint8_t>(~b);
    if (w & 7)
      for (uint32_t y = 0; y < h; ++y) page.msb[y * rb + rb - 1] &= static_cast<uint8_t>(0xFF << (8 - (w & 7)));
  }
  TIFFClose(t);
  return ok;
}

bool pixel(const Page& p, int x, int y) {
  return (p.msb[static_cast<size_t>(y) * ((p.width + 7) / 8) + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// The page repeated across and down a sheet of the given size.
Page tileSheet(const Page& page, int width, int height) {
  Page p;
  p.width = width;
  p.height = height;
  const size_t rb = (width + 7) / 8;
  p.msb.assign(rb * height, 0);
  std::vector<Bytes> rows(page.height, Bytes(rb, 0));
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixel(page, x % page.width, y)) rows[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  for (int y = 0; y < height; ++y) std::memcpy(p.msb.data() + y * rb, rows[y % page.height].data(), rb);
  return p;
}

// An 8 x 8 ordered-dither threshold (0..63).
int bayer(int x, int y) {
  static constexpr int kMatrix[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  return kMatrix[y & 7][x & 7];
}

// A grey block in ordered dither; the grey runs from light at the left to
// dark at the right (levels 0..64 of 64).
void ditherBlock(Page& p, int x0, int y0, int w, int h, int lightest, int darkest) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const int level = lightest + (darkest - lightest) * (x - x0) / std::max(1, w - 1);
      if (bayer(x, y) < level) set(p, x, y);
    }
}

void specks(Page& p, double share, uint32_t seed) {
  Rng r{seed};
  const size_t n = static_cast<size_t>(static_cast<double>(p.width) * p.height * share);
  for (size_t i = 0; i < n; ++i) set(p, static_cast<int>(r.next() % p.width), static_cast<int>(r.next() % p.height));
}

struct DenseSheet {
  bool present = false;
  const char* name = "";
  Page page;
  MemFile g4;
};

struct DenseSheets {
  DenseSheet sheets[3];
  DenseSheets() {
    TIFFSetWarningHandler(nullptr);
    sheets[0].name = "fax page tiled 17000x13500";
    sheets[1].name = "fax page + 0.5% specks + dither";
    sheets[2].name = "ordered-dither grey ramp 8192x4096";
    Page fax;
    const std::string path = corpusFile("libtiff-test-images/testfax4.tiff");
    if (!path.empty() && readBilevel(path, fax)) {
      sheets[0].page = tileSheet(fax, 17000, 13500);
      sheets[1].page = sheets[0].page;
      specks(sheets[1].page, 0.005, 99);
      ditherBlock(sheets[1].page, 6000, 5000, 3000, 2500, 8, 56);
      sheets[0].present = sheets[1].present = true;
    }
    Page& ramp = sheets[2].page;
    ramp.width = 8192;
    ramp.height = 4096;
    ramp.msb.assign(static_cast<size_t>(ramp.height) * (ramp.width / 8), 0);
    ditherBlock(ramp, 0, 0, ramp.width, ramp.height, 0, 64);
    sheets[2].present = true;
    for (DenseSheet& s : sheets) {
      if (!s.present) continue;
      s.g4 = libtiffEncode(s.page, COMPRESSION_CCITTFAX4, 0);
      s.page.g4 = rawStrip(s.g4);
    }
  }
};

DenseSheets& getDense() {
  static DenseSheets dense;
  return dense;
}

// A letter page as G4 tiles of 16 x 16, made by libtiff.
struct SmallTiles {
  static constexpr int kTile = 16;
  Page page;
  MemFile file;
  int across = 0;
  int down = 0;
  SmallTiles() {
    TIFFSetWarningHandler(nullptr);
    page = letterScan();
    across = (page.width + kTile - 1) / kTile;
    down = (page.height + kTile - 1) / kTile;
    TIFF* t = openMem(file, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
    const int rb = (page.width + 7) / 8;
    Bytes tile(kTile * kTile / 8);
    for (int ty = 0; ty < down; ++ty)
      for (int tx = 0; tx < across; ++tx) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = 0; y < kTile && ty * kTile + y < page.height; ++y)
          for (int b = 0; b < kTile / 8 && tx * kTile / 8 + b < rb; ++b)
            tile[y * (kTile / 8) + b] = page.msb[static_cast<size_t>(ty * kTile + y) * rb + tx * kTile / 8 + b];
        TIFFWriteEncodedTile(t, TIFFComputeTile(t, tx * kTile, ty * kTile, 0, 0), tile.data(),
                             static_cast<tmsize_t>(tile.size()));
      }
    TIFFClose(t);
  }
};

SmallTiles& getSmallTiles() {
  static SmallTiles tiles;
  return tiles;
}

// Ours from the same TIFF bytes as libtiff's, through the system's readers
// (tiff_pipe.h), the TBL lines made packed rows: the bytes of the rows
// handed on, or 0 when the file did not load.
size_t tarvexDecodeTiles(SmallTiles& s) {
  size_t got = 0;
  const bool ok = bench_tiffpipe::readThrough(s.file.data.data(), s.file.data.size(),
                                              [&got](PipeLine* pipe, int form, uint16_t width, int32_t) {
                                                if (form != 4) return -1;
                                                return TRL_OpenTBLtoMSB(pipe, width) |
                                                       ICL_AddTransToPipe(pipe, countSink, &got, 0, ICL_KIND_SINK);
                                              });
  return ok ? got : 0;
}

}  // namespace

static tmsize_t libtiffDecodeDense(DenseSheet& s, Bytes& out) {
  TIFF* t = openMem(s.g4, "r");
  const tmsize_t got = TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size()));
  TIFFClose(t);
  return got;
}

static size_t libtiffDecodeTiles(SmallTiles& s) {
  Bytes tile(SmallTiles::kTile * SmallTiles::kTile / 8);
  TIFF* t = openMem(s.file, "r");
  const uint32_t n = TIFFNumberOfTiles(t);
  size_t got = 0;
  for (uint32_t i = 0; i < n; ++i)
    got += static_cast<size_t>(TIFFReadEncodedTile(t, i, tile.data(), static_cast<tmsize_t>(tile.size())));
  TIFFClose(t);
  return got;
}

static double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first decoding in a fresh process; the argument of the dense cases
// is the sheet.
static const bool kFirstCases = [] {
  auto sheet = [](const std::vector<std::string>& args) -> DenseSheet* {
    const int which = args.empty() ? 0 : std::atoi(args[0].c_str());
    if (which < 0 || which > 2) return nullptr;
    DenseSheet& s = getDense().sheets[which];
    return s.present ? &s : nullptr;
  };
  first_run::add("dense", [sheet](const std::vector<std::string>& args) {
    DenseSheet* s = sheet(args);
    if (s == nullptr) return -1.0;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tarvexDecode(s->page, s->page.g4, RSL_DT_G4, true));
    return secondsSince(start);
  });
  first_run::add("dense_libtiff", [sheet](const std::vector<std::string>& args) {
    DenseSheet* s = sheet(args);
    if (s == nullptr) return -1.0;
    Bytes out(s->page.msb.size());
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(libtiffDecodeDense(*s, out));
    return secondsSince(start);
  });
  first_run::add("tiles", [](const std::vector<std::string>&) {
    SmallTiles& s = getSmallTiles();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tarvexDecodeTiles(s));
    return secondsSince(start);
  });
  first_run::add("tiles_libtiff", [](const std::vector<std::string>&) {
    SmallTiles& s = getSmallTiles();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(libtiffDecodeTiles(s));
    return secondsSince(start);
  });
  return true;
}();

static void BM_Dense_Tarvex_G4_MSB(benchmark::State& state) {
  DenseSheet& s = getDense().sheets[state.range(0)];
  if (!s.present) {
    state.SkipWithError(("no shared corpus at " + corpusFolder() + " (set TARVEX_CORPUS)").c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tarvexDecode(s.page, s.page.g4, RSL_DT_G4, true));
  state.counters["first_ms"] = 1000 * first_run::measure("dense", {std::to_string(state.range(0))});
  state.SetLabel(s.name);
}
static void BM_Dense_Libtiff_G4_MSB(benchmark::State& state) {
  DenseSheet& s = getDense().sheets[state.range(0)];
  if (!s.present) {
    state.SkipWithError(("no shared corpus at " + corpusFolder() + " (set TARVEX_CORPUS)").c_str());
    return;
  }
  Bytes out(s.page.msb.size());
  for (auto _ : state) benchmark::DoNotOptimize(libtiffDecodeDense(s, out));
  state.counters["first_ms"] = 1000 * first_run::measure("dense_libtiff", {std::to_string(state.range(0))});
  state.SetLabel(s.name);
}
BENCHMARK(BM_Dense_Tarvex_G4_MSB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense_Libtiff_G4_MSB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

static void BM_Tiles16_Tarvex_G4_MSB(benchmark::State& state) {
  SmallTiles& s = getSmallTiles();
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = tarvexDecodeTiles(s));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["first_ms"] = 1000 * first_run::measure("tiles");
  state.SetLabel("letter page, G4 tiles 16x16");
}
static void BM_Tiles16_Libtiff_G4(benchmark::State& state) {
  SmallTiles& s = getSmallTiles();
  for (auto _ : state) benchmark::DoNotOptimize(libtiffDecodeTiles(s));
  state.counters["first_ms"] = 1000 * first_run::measure("tiles_libtiff");
  state.SetLabel("letter page, G4 tiles 16x16");
}
BENCHMARK(BM_Tiles16_Tarvex_G4_MSB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tiles16_Libtiff_G4)->Unit(benchmark::kMillisecond);

#endif

#ifdef TARVEX_HAVE_LIBTIFF
static void libtiffDecode(benchmark::State& state, bool g4) {
  const int which = static_cast<int>(state.range(0));
  const Page& p = pick(which);
  MemFile& m = which == 0 ? (g4 ? getPages().letterG4 : getPages().letterG3)
                          : (g4 ? getPages().esizeG4 : getPages().esizeG3);
  Bytes out(p.msb.size());
  for (auto _ : state) {
    TIFF* t = openMem(m, "r");
    benchmark::DoNotOptimize(TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size())));
    TIFFClose(t);
  }
  state.SetLabel(pageName(which));
}
static void BM_Libtiff_DecodeG4(benchmark::State& state) { libtiffDecode(state, true); }
static void BM_Libtiff_DecodeG3_2D(benchmark::State& state) { libtiffDecode(state, false); }
static void BM_Libtiff_EncodeG4(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Page& p = pick(which);
  for (auto _ : state) benchmark::DoNotOptimize(libtiffEncode(p, COMPRESSION_CCITTFAX4, 0).data.size());
  state.SetLabel(pageName(which));
}
BENCHMARK(BM_Libtiff_DecodeG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff_DecodeG3_2D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff_EncodeG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

TARVEX_BENCH_MAIN()
