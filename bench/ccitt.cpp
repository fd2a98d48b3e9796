/* CCITT codecs against libtiff (the peer): Group 4 and Group 3 two-
 * dimensional decoding to TBL and to packed lines, and Group 4 coding from
 * TBL lines, on a 300 dpi letter page scan and an E-size line drawing made
 * at start. libtiff decodes with TIFFReadEncodedStrip from an in-memory
 * TIFF (TIFFClientOpen) and codes with TIFFWriteEncodedStrip. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvex17.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Page {
  int width = 0;
  int height = 0;
  Bytes msb;                        /* packed rows, 1 black */
  std::vector<Bytes> tbl;           /* TBL lines with terminators */
  Bytes g4;                         /* Group 4, first bit in bit 7 */
  Bytes g3;                         /* Group 3 two-dimensional, EOL before each line */
};

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

void Set(Page& p, int x, int y) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  p.msb[static_cast<size_t>(y) * ((p.width + 7) / 8) + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void Box(Page& p, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) Set(p, x, y);
}

void LineTo(Page& p, int x0, int y0, int x1, int y1, int thick) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  for (int k = 0; k <= steps; ++k) {
    const int x = x0 + static_cast<int>(static_cast<int64_t>(x1 - x0) * k / steps);
    const int y = y0 + static_cast<int>(static_cast<int64_t>(y1 - y0) * k / steps);
    for (int t = 0; t < thick; ++t) {
      Set(p, x + t, y);
      Set(p, x, y + t);
    }
  }
}

/* A letter page at 300 dpi: lines of text-like glyph blocks, a table, some
 * scanner specks. */
Page LetterScan() {
  Page p;
  p.width = 2550;
  p.height = 3300;
  p.msb.assign(static_cast<size_t>(p.height) * ((p.width + 7) / 8), 0);
  Rng r{42};
  for (int y = 200; y < 2900; y += 50) {
    for (int x = 200; x < 2300;) {
      const int word = 3 + static_cast<int>(r.Next() % 8);
      for (int c = 0; c < word && x < 2350; ++c) {
        /* A glyph: a few strokes in a 24 x 32 cell. */
        for (int s = 0; s < 3; ++s) {
          const int gx = x + static_cast<int>(r.Next() % 18), gy = y + static_cast<int>(r.Next() % 26);
          if (r.Next() & 1)
            Box(p, gx, gy, 3 + static_cast<int>(r.Next() % 6), 3);
          else
            Box(p, gx, gy, 3, 4 + static_cast<int>(r.Next() % 20));
        }
        x += 26;
      }
      x += 24;
    }
  }
  for (int i = 0; i <= 8; ++i) LineTo(p, 200, 2950 + i * 40, 2350, 2950 + i * 40, 3);
  for (int i = 0; i <= 5; ++i) LineTo(p, 200 + i * 430, 2950, 200 + i * 430, 3270, 3);
  for (int i = 0; i < 4000; ++i) Set(p, static_cast<int>(r.Next() % p.width), static_cast<int>(r.Next() % p.height));
  return p;
}

/* An E-size sheet of line drawing: borders, a grid of views with outlines,
 * hatching, circles and dimension lines. */
Page ESizeDrawing() {
  Page p;
  p.width = 17000;
  p.height = 13500;
  p.msb.assign(static_cast<size_t>(p.height) * ((p.width + 7) / 8), 0);
  Rng r{7};
  for (int t = 0; t < 3; ++t) {
    LineTo(p, 100 + t * 20, 100 + t * 20, 16900 - t * 20, 100 + t * 20, 6);
    LineTo(p, 100 + t * 20, 13400 - t * 20, 16900 - t * 20, 13400 - t * 20, 6);
    LineTo(p, 100 + t * 20, 100 + t * 20, 100 + t * 20, 13400 - t * 20, 6);
    LineTo(p, 16900 - t * 20, 100 + t * 20, 16900 - t * 20, 13400 - t * 20, 6);
  }
  for (int i = 0; i < 2500; ++i) {
    const int x = 300 + static_cast<int>(r.Next() % 16000), y = 300 + static_cast<int>(r.Next() % 12800);
    const int len = 50 + static_cast<int>(r.Next() % 1500);
    switch (r.Next() % 4) {
      case 0: LineTo(p, x, y, x + len, y, 2 + static_cast<int>(r.Next() % 4)); break;
      case 1: LineTo(p, x, y, x, y + len, 2 + static_cast<int>(r.Next() % 4)); break;
      default: LineTo(p, x, y, x + len, y + static_cast<int>(r.Next() % 800) - 400, 2); break;
    }
  }
  for (int c = 0; c < 300; ++c) {
    const int cx = 500 + static_cast<int>(r.Next() % 16000), cy = 500 + static_cast<int>(r.Next() % 12500);
    const int rad = 20 + static_cast<int>(r.Next() % 400);
    for (int a = 0; a < 8 * rad; ++a) {
      const double t = 6.283185307 * a / (8 * rad);
      Set(p, cx + static_cast<int>(rad * __builtin_cos(t)), cy + static_cast<int>(rad * __builtin_sin(t)));
      Set(p, cx + 1 + static_cast<int>(rad * __builtin_cos(t)), cy + static_cast<int>(rad * __builtin_sin(t)));
    }
  }
  for (int h = 0; h < 40; ++h) {
    const int x = 1000 + static_cast<int>(r.Next() % 14000), y = 1000 + static_cast<int>(r.Next() % 11000);
    for (int k = 0; k < 60; k += 8) LineTo(p, x + k, y, x + k + 300, y + 300, 2);
  }
  return p;
}

void MakeTbl(Page& p) {
  const int rb = (p.width + 7) / 8;
  p.tbl.resize(p.height);
  std::vector<uint16_t> e;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.msb.data() + static_cast<size_t>(y) * rb;
    e.clear();
    int colour = 0;
    for (int x = 0; x < p.width; ++x) {
      const int b = (row[x >> 3] >> (7 - (x & 7))) & 1;
      if (b != colour) {
        e.push_back(static_cast<uint16_t>(x + 1));
        colour = b;
      }
    }
    for (int t = 0; t < 3; ++t) e.push_back(static_cast<uint16_t>(p.width + 1));
    p.tbl[y].resize(e.size() * 2);
    std::memcpy(p.tbl[y].data(), e.data(), e.size() * 2);
  }
}

/* ---- pipeline ends ---- */

struct Feed {
  const Bytes* data;
  size_t piece;
  size_t off;
};

int ByteSource(PipeLine* pipe, void* ctx, int msg) {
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

int LineSource(PipeLine* pipe, void* ctx, int msg) {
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

int CountSink(PipeLine* pipe, void* ctx, int msg) {
  if (msg != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  TransBuffer* in = ICL_GetNextInBuf(pipe);
  *static_cast<size_t*>(ctx) += in != nullptr ? in->length : 0;
  return 0;
}

/* Decodes the page through the stages; answers the bytes that arrived. */
size_t TarvexDecode(const Page& p, const Bytes& coded, int dataType, bool toMsb) {
  Feed feed{&coded, 65536, 0};
  size_t got = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, ByteSource, &feed, 0, ICL_KIND_SOURCE);
  TRL_OpenG4G3toTBL(pipe, static_cast<uint16_t>(p.width), p.height - 1, 0, 0, dataType, nullptr);
  if (toMsb) TRL_OpenTBLtoMSB(pipe, static_cast<uint16_t>(p.width));
  ICL_AddTransToPipe(pipe, CountSink, &got, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return got;
}

size_t TarvexEncodeG4(const Page& p) {
  LineFeed feed{&p.tbl, 0};
  size_t got = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, LineSource, &feed, 0, ICL_KIND_SOURCE);
  TRL_OpenTBLtoGR4M(pipe, p.height, static_cast<uint16_t>(p.width));
  ICL_AddTransToPipe(pipe, CountSink, &got, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return got;
}

#ifdef TARVEX_HAVE_LIBTIFF

/* ---- libtiff over memory ---- */

struct MemFile {
  Bytes data;
  toff_t pos = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  const toff_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
  const toff_t k = std::min<toff_t>(left, static_cast<toff_t>(n));
  std::memcpy(buf, m->data.data() + m->pos, k);
  m->pos += k;
  return static_cast<tsize_t>(k);
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
  std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += n;
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  if (whence == SEEK_SET) m->pos = off;
  if (whence == SEEK_CUR) m->pos += off;
  if (whence == SEEK_END) m->pos = m->data.size() + off;
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* OpenMem(MemFile& m, const char* mode) {
  m.pos = 0;
  return TIFFClientOpen("mem", mode, &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

/* Codes the page into an in-memory TIFF of one strip; answers the file. */
MemFile LibtiffEncode(const Page& p, int compression, uint32_t g3opts) {
  MemFile m;
  TIFF* t = OpenMem(m, "w");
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

Bytes RawStrip(MemFile& m) {
  TIFF* t = OpenMem(m, "r");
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
    letter = LetterScan();
    esize = ESizeDrawing();
    for (Page* p : {&letter, &esize}) MakeTbl(*p);
#ifdef TARVEX_HAVE_LIBTIFF
    TIFFSetWarningHandler(nullptr);
    letterG4 = LibtiffEncode(letter, COMPRESSION_CCITTFAX4, 0);
    letterG3 = LibtiffEncode(letter, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
    esizeG4 = LibtiffEncode(esize, COMPRESSION_CCITTFAX4, 0);
    esizeG3 = LibtiffEncode(esize, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
    letter.g4 = RawStrip(letterG4);
    letter.g3 = RawStrip(letterG3);
    esize.g4 = RawStrip(esizeG4);
    esize.g3 = RawStrip(esizeG3);
#endif
  }
};

Pages& GetPages() {
  static Pages pages;
  return pages;
}

const Page& Pick(int which) { return which == 0 ? GetPages().letter : GetPages().esize; }

}  // namespace

static const char* PageName(int which) { return which == 0 ? "letter 300dpi" : "E-size 17000x13500"; }

static void BM_Tarvex_DecodeG4_TBL(benchmark::State& state) {
  const Page& p = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TarvexDecode(p, p.g4, 12, false));
  state.SetLabel(PageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_DecodeG4_MSB(benchmark::State& state) {
  const Page& p = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TarvexDecode(p, p.g4, 12, true));
  state.SetLabel(PageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_DecodeG3_2D_TBL(benchmark::State& state) {
  const Page& p = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TarvexDecode(p, p.g3, 11, false));
  state.SetLabel(PageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_DecodeG3_2D_MSB(benchmark::State& state) {
  const Page& p = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TarvexDecode(p, p.g3, 11, true));
  state.SetLabel(PageName(static_cast<int>(state.range(0))));
}
static void BM_Tarvex_EncodeG4_FromTBL(benchmark::State& state) {
  const Page& p = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TarvexEncodeG4(p));
  state.SetLabel(PageName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Tarvex_DecodeG4_TBL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_DecodeG4_MSB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_DecodeG3_2D_TBL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_DecodeG3_2D_MSB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvex_EncodeG4_FromTBL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef TARVEX_HAVE_LIBTIFF
static void LibtiffDecode(benchmark::State& state, bool g4) {
  const int which = static_cast<int>(state.range(0));
  const Page& p = Pick(which);
  MemFile& m = which == 0 ? (g4 ? GetPages().letterG4 : GetPages().letterG3)
                          : (g4 ? GetPages().esizeG4 : GetPages().esizeG3);
  Bytes out(p.msb.size());
  for (auto _ : state) {
    TIFF* t = OpenMem(m, "r");
    benchmark::DoNotOptimize(TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size())));
    TIFFClose(t);
  }
  state.SetLabel(PageName(which));
}
static void BM_Libtiff_DecodeG4(benchmark::State& state) { LibtiffDecode(state, true); }
static void BM_Libtiff_DecodeG3_2D(benchmark::State& state) { LibtiffDecode(state, false); }
static void BM_Libtiff_EncodeG4(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Page& p = Pick(which);
  for (auto _ : state) benchmark::DoNotOptimize(LibtiffEncode(p, COMPRESSION_CCITTFAX4, 0).data.size());
  state.SetLabel(PageName(which));
}
BENCHMARK(BM_Libtiff_DecodeG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff_DecodeG3_2D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff_EncodeG4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
