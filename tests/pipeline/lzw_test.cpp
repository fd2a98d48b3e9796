/* The TIFF LZW decoder: hand-made code streams for the width changes, the
 * code that names the next free code and damaged data, and strips written
 * by libtiff's tiffcp compared line for line with tiffcp -c none. */
#include <gtest/gtest.h>

#include <tiffio.h>

#include "ccitt_support.h"

using namespace codectest;

namespace {

/* Packs codes most significant bit first, with the decoder's width rule:
 * 9 bits after a clear code, one more once the next free code reaches 511,
 * 1023 and 2047. */
class CodeWriter {
 public:
  void put(int code) {
    acc_ = (acc_ << width_) | static_cast<uint64_t>(code);
    bits_ += width_;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> bits_));
    }
    if (code == 256) {
      width_ = 9;
      next_ = 258;
      first_ = true;
      return;
    }
    if (code == 257) {
      flush();
      width_ = 9;
      return;
    }
    if (first_) {
      first_ = false;
      return;
    }
    ++next_;
    if (next_ == 511 || next_ == 1023 || next_ == 2047) ++width_;
  }
  void flush() {
    if (bits_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
    bits_ = 0;
  }
  int next() const { return next_; }
  Bytes bytes() {
    flush();
    return out_;
  }

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
  int width_ = 9;
  int next_ = 258;
  bool first_ = true;
};

RunResult LzwDecode(const Bytes& data, size_t piece, uint16_t width, int bits, Sink& sink) {
  Source src = Chunks(data, piece);
  return RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenLZWtoRAW(p, width, bits); });
}

TEST(Lzw, NextFreeCodeAndEnd) {
  /* "a", then 258 = "aa" (the code being defined), then 259 = "aaa". */
  CodeWriter w;
  for (int c : {256, int{'a'}, 258, 259, int{'b'}, 257}) w.put(c);
  Sink sink;
  const RunResult r = LzwDecode(w.bytes(), 1, 8, 8, sink);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.dataError, 0);
  ASSERT_EQ(sink.messages.size(), 0u);  /* 7 bytes: no whole line of 8 */
  Sink one;
  LzwDecode(w.bytes(), 0, 7, 8, one);
  ASSERT_EQ(one.messages.size(), 1u);
  EXPECT_EQ(one.messages[0], (Bytes{'a', 'a', 'a', 'a', 'a', 'a', 'b'}));
}

TEST(Lzw, WidthsGrowOneCodeEarly) {
  /* Enough single-byte codes to pass 511, 1023 and 2047, then a clear code
   * and more: a decoder that grows at the powers of two reads garbage. */
  CodeWriter w;
  Bytes expect;
  w.put(256);
  for (int i = 0; i < 2100; ++i) {
    const int v = (i * 37 + i / 7) & 0xFF;
    w.put(v);
    expect.push_back(static_cast<uint8_t>(v));
  }
  EXPECT_EQ(w.next(), 258 + 2099);
  w.put(256);
  for (int i = 0; i < 300; ++i) {
    w.put(i & 0x7F);
    expect.push_back(static_cast<uint8_t>(i & 0x7F));
  }
  w.put(257);
  const uint16_t width = 100;
  expect.resize(expect.size() / width * width);
  for (size_t piece : {size_t{0}, size_t{1}, size_t{5}, size_t{999}, size_t{1001}}) {
    Sink sink;
    const RunResult r = LzwDecode(w.bytes(), piece, width, 8, sink);
    EXPECT_EQ(r.dataError, 0);
    EXPECT_EQ(Joined(sink), expect) << "piece " << piece;
  }
}

TEST(Lzw, DamagedCodesEndTheImage) {
  struct Case {
    const char* what;
    std::vector<int> codes;
    int extraLiterals;  /* single-byte codes added after the listed ones */
    size_t lines;       /* of 4 bytes */
  };
  const Case cases[] = {
      {"code past the next free code", {256, 1, 2, 3, 4, 5, 6, 7, 8, 400, 9}, 0, 2},
      {"first code after a clear names an entry", {256, 300}, 0, 0},
      {"end code not followed by a clear code", {256, 1, 2, 3, 4, 257, 9, 9, 9, 9}, 0, 1},
      {"dictionary full without a clear code", {256}, 4000, 959},
  };
  for (const Case& c : cases) {
    CodeWriter w;
    for (int code : c.codes) w.put(code);
    for (int i = 0; i < c.extraLiterals; ++i) w.put(i & 0xFF);
    Sink sink;
    const RunResult r = LzwDecode(w.bytes(), 3, 4, 8, sink);
    EXPECT_EQ(sink.messages.size(), c.lines) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
  /* The full dictionary is a data error that the pipeline records. */
  CodeWriter w;
  w.put(256);
  for (int i = 0; i < 4000; ++i) w.put(i & 0xFF);
  Sink sink;
  EXPECT_EQ(LzwDecode(w.bytes(), 0, 4, 8, sink).dataError, 1);
}

TEST(Lzw, OpeningRefusesDepthsAndLongLines) {
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenLZWtoRAW(pipe, 10, 3), -1);
  EXPECT_EQ(TRL_OpenLZWtoRAW(pipe, 10, 16), -1);
  EXPECT_EQ(TRL_OpenLZWtoRAW(pipe, 12033, 24), -1);
  EXPECT_EQ(TRL_OpenLZWtoRAW(pipe, 0, 8), -1);
  ICL_ClosePipeLine(pipe);
}

/* ---- files of libtiff ---- */

struct Picture {
  const char* name;
  uint16_t width;
  uint32_t height;
  uint16_t bits;     /* per sample */
  uint16_t samples;
  int pattern;       /* 0 noise and ramps, 1 flat (long strings) */
};

Bytes PictureRow(const Picture& p, uint32_t y) {
  const size_t n = (static_cast<size_t>(p.width) * p.bits * p.samples + 7) / 8;
  Bytes row(n);
  uint32_t s = y * 2654435761u + 17;
  for (size_t i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    if (p.pattern == 1)
      row[i] = static_cast<uint8_t>(y / 50);
    else if ((i / 64 + y / 16) % 3 == 0)
      row[i] = static_cast<uint8_t>(s >> 16);
    else
      row[i] = static_cast<uint8_t>(i + y);
  }
  return row;
}

bool WritePicture(const std::string& path, const Picture& p) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    Bytes row = PictureRow(p, y);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  return true;
}

/* All strips of a file as they are stored. */
Bytes RawStrips(const std::string& path) {
  Bytes all;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return all;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    const tmsize_t n = TIFFRawStripSize(t, s);
    if (n <= 0) continue;
    Bytes strip(static_cast<size_t>(n));
    const tmsize_t got = TIFFReadRawStrip(t, s, strip.data(), n);
    strip.resize(got > 0 ? static_cast<size_t>(got) : 0);
    all.insert(all.end(), strip.begin(), strip.end());
  }
  TIFFClose(t);
  return all;
}

std::vector<Bytes> Scanlines(const std::string& path) {
  std::vector<Bytes> rows;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return rows;
  uint32_t h = 0;
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  for (uint32_t y = 0; y < h; ++y) {
    Bytes row(static_cast<size_t>(TIFFScanlineSize(t)));
    if (TIFFReadScanline(t, row.data(), y, 0) < 0) break;
    rows.push_back(row);
  }
  TIFFClose(t);
  return rows;
}

TEST(Lzw, TiffcpStripsEqualUncompressed) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const Picture pictures[] = {
      {"bilevel", 1203, 97, 1, 1, 0}, {"grey", 640, 300, 8, 1, 0}, {"rgb", 333, 120, 8, 3, 0},
      {"grey4", 257, 60, 4, 1, 0},    {"wide-flat", 12032, 40, 8, 3, 1},
      // Several hundred KB: the decoded bytes move through the decoder's
      // area many times while strings are copied from earlier output.
      {"grey-long", 4000, 150, 8, 1, 0},
  };
  for (const Picture& p : pictures) {
    const std::string src = dir.File(std::string(p.name) + ".tif");
    ASSERT_TRUE(WritePicture(src, p));
    const std::string plain = dir.File(std::string(p.name) + "-none.tif");
    ASSERT_EQ(RunTool({"tiffcp", "-c", "none", src, plain}), 0);
    const std::vector<Bytes> want = Scanlines(plain);
    ASSERT_EQ(want.size(), p.height) << p.name;
    for (const char* rows : {"", "16"}) {
      const std::string lzw = dir.File(std::string(p.name) + "-lzw" + rows + ".tif");
      std::vector<std::string> args = {"tiffcp", "-c", "lzw"};
      if (rows[0] != '\0') args.insert(args.end(), {"-r", rows});
      args.insert(args.end(), {src, lzw});
      ASSERT_EQ(RunTool(args), 0);
      const Bytes data = RawStrips(lzw);
      ASSERT_FALSE(data.empty());
      for (size_t piece : {size_t{0}, size_t{1}, size_t{4096}}) {
        Sink sink;
        const RunResult r = LzwDecode(data, piece, p.width, p.bits * p.samples, sink);
        EXPECT_EQ(r.dataError, 0) << p.name;
        EXPECT_EQ(sink.messages, want) << p.name << " rows " << rows << " piece " << piece;
      }
    }
  }
}

/* Horizontal differencing (tiffcp -c lzw:2) undone after the decoder gives
 * the rows of the uncompressed file; the sums restart with every row. */
TEST(Lzw, PredictorTwoUndoneEqualsUncompressed) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const Picture pictures[] = {
      {"grey", 640, 300, 8, 1, 0}, {"rgb", 333, 120, 8, 3, 0}, {"flat-rgb", 1001, 40, 8, 3, 1},
  };
  for (const Picture& p : pictures) {
    const std::string src = dir.File(std::string(p.name) + ".tif");
    ASSERT_TRUE(WritePicture(src, p));
    const std::vector<Bytes> want = Scanlines(src);
    ASSERT_EQ(want.size(), p.height) << p.name;
    for (const char* rows : {"", "16"}) {
      const std::string lzw = dir.File(std::string(p.name) + "-p2" + rows + ".tif");
      std::vector<std::string> args = {"tiffcp", "-c", "lzw:2"};
      if (rows[0] != '\0') args.insert(args.end(), {"-r", rows});
      args.insert(args.end(), {src, lzw});
      ASSERT_EQ(RunTool(args), 0);
      const Bytes data = RawStrips(lzw);
      ASSERT_FALSE(data.empty());
      for (size_t piece : {size_t{0}, size_t{7}}) {
        Source src2 = Chunks(data, piece);
        Sink sink;
        const RunResult r = RunPipe(src2, sink, [&](PipeLine* pipe) {
          return TRL_OpenLZWtoRAW(pipe, p.width, p.bits * p.samples) |
                 trl_OpenUndoDifferencing(pipe, p.width, p.samples, p.bits);
        });
        EXPECT_EQ(r.dataError, 0) << p.name;
        EXPECT_EQ(sink.messages, want) << p.name << " rows " << rows << " piece " << piece;
        // Without the undo the rows differ: the file is really differenced.
        if (piece == 0 && p.pattern == 0) {
          Sink coded;
          LzwDecode(data, 0, p.width, p.bits * p.samples, coded);
          EXPECT_NE(coded.messages, want) << p.name;
        }
      }
    }
  }
}

TEST(Lzw, DifferencingSumsWrapAndRestartEachRow) {
  // Two RGB pixels a row: the second pixel's samples add to the first's,
  // modulo 256; a row of two bytes of a four-sample pixel stays as it is.
  const std::vector<Bytes> rows = {{10, 20, 30, 5, 250, 1}, {200, 0, 0, 100, 0, 255}};
  const Sink sink = Through(rows, [](PipeLine* pipe) { return trl_OpenUndoDifferencing(pipe, 2, 3, 8); });
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0], (Bytes{10, 20, 30, 15, 14, 31}));
  EXPECT_EQ(sink.messages[1], (Bytes{200, 0, 0, 44, 0, 255}));
  const Sink grey = Through({{1, 1, 1, 255}}, [](PipeLine* pipe) { return trl_OpenUndoDifferencing(pipe, 4, 1, 8); });
  ASSERT_EQ(grey.messages.size(), 1u);
  EXPECT_EQ(grey.messages[0], (Bytes{1, 2, 3, 2}));
  const Sink shortRow =
      Through({{7, 9}}, [](PipeLine* pipe) { return trl_OpenUndoDifferencing(pipe, 3, 4, 8); });
  ASSERT_EQ(shortRow.messages.size(), 1u);
  EXPECT_EQ(shortRow.messages[0], (Bytes{7, 9}));
}

TEST(Lzw, DifferencingOpeningRefusesWhatItCannotUndo) {
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(trl_OpenUndoDifferencing(pipe, 10, 1, 16), -1);  // 16-bit samples
  EXPECT_EQ(trl_OpenUndoDifferencing(pipe, 10, 1, 1), -1);
  EXPECT_EQ(trl_OpenUndoDifferencing(pipe, 10, 0, 8), -1);
  EXPECT_EQ(trl_OpenUndoDifferencing(pipe, 10, 5, 8), -1);
  EXPECT_EQ(trl_OpenUndoDifferencing(pipe, 0, 3, 8), -1);
  EXPECT_EQ(trl_OpenUndoDifferencing(pipe, 30000, 3, 8), -1);  // longer than a row may be
  EXPECT_EQ(trl_OpenUndoDifferencing(nullptr, 10, 3, 8), -1);
  ICL_ClosePipeLine(pipe);
}

}  // namespace
