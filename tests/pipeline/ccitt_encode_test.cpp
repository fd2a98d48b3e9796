// The CCITT coding stages: their output, wrapped in a TIFF or given to
// fax2tiff, decodes in libtiff to the lines that went in; the byte forms of
// the edge cases; the tile-combining stage.
#include <gtest/gtest.h>

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include "ccitt_support.h"
#include "reset_all.h"

using namespace codectest;

namespace {

// Turns drawn pixel rows into transition lines, runs them through one coding stage picked by the
// caller's callback, and returns the coded bytes as one buffer. Some tests compare those bytes
// with codes worked out by hand; others hand them to libtiff's tools, or to the decoding stage,
// and compare the pixels that come back with those that went in. Status checks here are EXPECTs,
// so a failed run still returns whatever the sink holds, and the caller's own comparison goes on
// from there.
Bytes encode(const std::vector<Bytes>& rows, int width, const std::function<int(PipeLine*)>& add) {
  Source src = LineSource(TblUnits(rows, width));
  Sink sink;
  const RunResult r = RunPipe(src, sink, add);
  EXPECT_EQ(r.openStatus, 0);
  EXPECT_EQ(r.status, 0);
  return Joined(sink);
}

TEST(CcittEncode, AllWhiteG4PageIsOnesThenEofb) {
  const int width = 100;
  // Eight lines give 8 + 24 = 32 bits, which fill four bytes exactly; five give 5 + 24 = 29, so
  // three zero bits pad the last byte. The two counts cover both the padded and the unpadded end.
  for (int lines : {8, 5}) {
    std::vector<Bytes> rows(lines, Bytes((width + 7) / 8, 0));
    const Bytes g4m = encode(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, lines, width); });
    // N one bits, then 000000000001 twice.
    const Bytes want = lines == 8 ? Bytes{0xFF, 0x00, 0x10, 0x01} : Bytes{0xF8, 0x00, 0x80, 0x08};
    EXPECT_EQ(g4m, want) << lines;
  }
}

TEST(CcittEncode, Gr4IsBitReversedGr4m) {
  const int width = 777;
  const std::vector<Bytes> rows = Drawing(width, 120, 11);
  const Bytes m = encode(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 120, width); });
  // The tile size equals the page size, so the page is a single tile and its stream can be
  // compared with that of the untiled coder.
  const Bytes r = encode(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, 120, width, 120, width, 16); });
  ASSERT_EQ(m.size(), r.size());
  // Two empty or tiny outputs would also agree, so a real amount of code is demanded first.
  ASSERT_GT(m.size(), 100u);
  // The bytes keep their order and only the bits inside each are mirrored: 0x10 in one stream is
  // 0x08 in the other.
  for (size_t i = 0; i < m.size(); ++i) ASSERT_EQ(r[i], Reverse(m[i])) << i;
}

TEST(CcittEncode, RefusesOtherOutputKindsAndMalformedLines) {
  PipeLine* pipe = ICL_OpenPipeLine();
  // The unknown kind 17 must be refused when the stage is opened, before any data flows.
  EXPECT_EQ(TRL_OpenTBLtoGR4(pipe, 10, 100, 10, 100, 17), -1);
  ICL_ClosePipeLine(pipe);
  // Transitions that go backwards cannot be coded.
  Source src;
  // 101 is one past the width of 100, the value that closes a line. The fault is therefore in the
  // pair 30, 20 and not in a missing end.
  const uint16_t bad[] = {30, 20, 101, 101, 101};
  src.units.push_back({Bytes(reinterpret_cast<const uint8_t*>(bad), reinterpret_cast<const uint8_t*>(bad) + 10)});
  Sink sink;
  const RunResult r = RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 1, 100); });
  EXPECT_EQ(r.status, ICL_ERROR);
}

TEST(CcittEncode, G3EdgeCases) {
  const int width = 6000;
  // A black run of 5000: make-up 2560, make-up 2432, terminating 8, after a
  // white run of 1 (000111) at the start.
  Line l = {2, 5002};
  // Transitions are one-based columns where the colour changes: 2 leaves one white pixel before
  // it, 5002 - 2 = 5000 pixels are black, and columns 5002 to 6000 are white again.
  l = WithTerminators(l, width);
  Source src;
  Bytes b(l.size() * 2);
  std::memcpy(b.data(), l.data(), b.size());
  src.units.push_back({b});
  Sink sink;
  RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, 0, width, 1, 1, 1); });
  const Bytes out = Joined(sink);
  ASSERT_GE(out.size(), 4u);
  // The end-of-line code is filled up in front so that its final one bit closes a byte. The codes
  // of the line thus begin at the top bit of out[4], which the byte values below rely on.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x01}));
  // white 1 = 000111, black make-up 2560 = 000000011111, 2432 = 000000011101,
  // black 8 = 000101: 0001 1100 0000 0111 1100 0000 0111 0100 0101 ...
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out[4], 0x1C);
  EXPECT_EQ(out[5], 0x07);
  EXPECT_EQ(out[6], 0xC0);
  EXPECT_EQ(out[7], 0x74);
  // The codes before black 8 take 6 + 12 + 12 = 30 bits, so its first two bits end out[7] and its
  // last four, 0101, open out[8]. The low half belongs to the white run that follows and is masked
  // off.
  EXPECT_EQ(out[8] & 0xF0, 0x50);
}

TEST(CcittEncode, CombineTwoTilesOfWidthEight) {
  // Line records as the tiled decoder writes them, built through a G3 tile
  // decode of two coded tiles.
  const int tw = 8;
  std::vector<Bytes> tiles;
  for (const Line& t : {Line{5}, Line{1, 4}}) {
    std::vector<Bytes> rows = {Paint(WithTerminators(t, tw), tw)};
    tiles.push_back(encode(rows, tw, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, 0, tw, 1, 0, 0); }));
  }
  Source src;
  // Both tiles go into one unit, as the two buffers of a single band.
  src.units.push_back(tiles);
  Sink sink;
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) {
    return TRL_OpenG4G3toTBL(p, 16, 1, tw, 1, 2, nullptr) | TRL_OpenCombTileTBLS(p, 2);
  });
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(sink.messages.size(), 1u);
  // The first tile is black from 5 to its edge and the second from 1 to 3, so the runs join and no
  // transition appears at column 9. The second tile's 4 becomes 8 + 4 = 12, and 17 is the joined
  // width plus one.
  EXPECT_EQ(ToLine(sink.messages[0]), (Line{5, 12, 17, 17, 17, 17}));
  // Any other data type adds nothing.
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenCombTileTBLS(pipe, 12), 0);
  EXPECT_EQ(pipe->root, nullptr);
  ICL_ClosePipeLine(pipe);
}

#ifdef TARVEX_HAVE_LIBTIFF

// Wraps coded strips into a TIFF and lets tiffcp decode it.
bool wrapAndDecode(const TempDir& dir, const std::string& name, int width, int height, uint16_t compression,
                   uint16_t fill, uint32_t g3opts, const Bytes& coded, std::vector<Bytes>& rows) {
  const std::string path = dir.File(name + ".tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // With white stored as 0 the decoded bytes have the same polarity as the drawn rows and can be
  // compared without inverting.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, fill);
  // The whole image is one strip, because the coded data is one continuous stream written as strip
  // 0.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, g3opts);
  // The raw call stores the bytes as they are; the encoding call would run libtiff's own coder
  // over them.
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size()));
  TIFFClose(t);
  const std::string plain = dir.File(name + "_n.tif");
  if (RunTool({"tiffcp", "-c", "none", path, plain}) != 0) return false;
  TIFF* n = TIFFOpen(plain.c_str(), "r");
  if (n == nullptr) return false;
  rows.assign(height, Bytes((width + 7) / 8, 0));
  bool ok = true;
  // A failed read clears ok but does not leave the loop, so the file is still closed below.
  for (int y = 0; y < height; ++y) ok &= TIFFReadScanline(n, rows[y].data(), y, 0) >= 0;
  TIFFClose(n);
  return ok;
}

// Shared drawing for the tests that decode through tiffcp. The width of 1501 is 187 * 8 + 5, so
// the last byte of a row holds five pixels and three padding bits, and row ends off a byte
// boundary are exercised too.
class CcittEncodeTools : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    TARVEX_REQUIRE_TOOL("tiffcp");
    rows_ = Drawing(width_, height_, 5);
  }
  TempDir dir_;
  int width_ = 1501;
  int height_ = 260;
  std::vector<Bytes> rows_;
};

TEST_F(CcittEncodeTools, G4DecodesInLibtiff) {
  const Bytes m = encode(rows_, width_, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, height_, width_); });
  std::vector<Bytes> got;
  ASSERT_TRUE(wrapAndDecode(dir_, "g4m", width_, height_, COMPRESSION_CCITTFAX4, FILLORDER_MSB2LSB, 0, m, got));
  EXPECT_EQ(got, rows_);
  const Bytes r = encode(rows_, width_,
                         [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, height_, width_, height_, width_, 16); });
  ASSERT_TRUE(wrapAndDecode(dir_, "g4", width_, height_, COMPRESSION_CCITTFAX4, FILLORDER_LSB2MSB, 0, r, got));
  EXPECT_EQ(got, rows_);
}

TEST_F(CcittEncodeTools, ShortInputIsCompletedWithWhiteLines) {
  std::vector<Bytes> first(rows_.begin(), rows_.begin() + 100);
  // The stage is promised 260 lines but gets 100, and has to code the other 160 itself.
  const Bytes m = encode(first, width_, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, height_, width_); });
  std::vector<Bytes> got;
  ASSERT_TRUE(wrapAndDecode(dir_, "short", width_, height_, COMPRESSION_CCITTFAX4, FILLORDER_MSB2LSB, 0, m, got));
  for (int y = 0; y < height_; ++y)
    ASSERT_EQ(got[y], y < 100 ? rows_[y] : Bytes(rows_[y].size(), 0)) << y;
}

TEST_F(CcittEncodeTools, TiffG3WithoutEolDecodesInLibtiff) {
  // End-of-line codes off, alignment on: compression 2 of TIFF.
  const Bytes g3 =
      encode(rows_, width_, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, height_, width_, 0, 1, 0); });
  std::vector<Bytes> got;
  // This compression has no end-of-line codes to find a row by: the decoder expects each row to
  // start on a byte boundary, hence alignment on.
  ASSERT_TRUE(wrapAndDecode(dir_, "mh", width_, height_, COMPRESSION_CCITTRLE, FILLORDER_MSB2LSB, 0, g3, got));
  EXPECT_EQ(got, rows_);
  // With end-of-line codes: a Group 3 one-dimensional strip.
  const Bytes eol =
      encode(rows_, width_, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, height_, width_, 1, 0, 0); });
  // The options value 0 declares one-dimensional coding without byte-aligned end-of-line codes,
  // which must agree with the alignment argument 0 above.
  ASSERT_TRUE(wrapAndDecode(dir_, "g3", width_, height_, COMPRESSION_CCITTFAX3, FILLORDER_MSB2LSB, 0, eol, got));
  EXPECT_EQ(got, rows_);
}

TEST_F(CcittEncodeTools, RawG3DecodesInFax2tiff) {
  TARVEX_REQUIRE_TOOL("fax2tiff");
  // The numbers follow the order of the coder's last three arguments; the flag tells fax2tiff
  // whether end-of-line codes are byte-aligned and has to match align.
  struct Variant {
    int eol, align, eop;
    const char* alignFlag;
  };
  for (const Variant v : {Variant{1, 1, 1, "-A"}, Variant{1, 0, 1, "-P"}, Variant{1, 0, 0, "-P"}}) {
    const Bytes g3 = encode(rows_, width_, [&](PipeLine* p) {
      return TRL_OpenTBLtoGR3(p, height_, width_, v.eol, v.align, v.eop);
    });
    if (v.eol && v.align) {
      // Every end-of-line code ends on a byte boundary.
      ASSERT_GE(g3.size(), 4u);
      EXPECT_EQ(Bytes(g3.begin(), g3.begin() + 4), (Bytes{0, 0, 0, 1}));
    }
    const std::string raw = dir_.File("fax.g3");
    WriteFile(raw, g3);
    // Raw G3 data carries no header, so the bit order (-M) and the width (-X) must be given.
    ASSERT_EQ(RunTool({"fax2tiff", "-M", v.alignFlag, "-X", std::to_string(width_), "-o", dir_.File("fax.tif"), raw}),
              0);
    ASSERT_EQ(RunTool({"tiffcp", "-c", "none", dir_.File("fax.tif"), dir_.File("faxn.tif")}), 0);
    TIFF* t = TIFFOpen(dir_.File("faxn.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t h = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // Extra rows at the end are tolerated; the loop compares the first 260.
    ASSERT_GE(h, static_cast<uint32_t>(height_));
    Bytes row((width_ + 7) / 8);
    for (int y = 0; y < height_; ++y) {
      TIFFReadScanline(t, row.data(), y, 0);
      ASSERT_EQ(row, rows_[y]) << "row " << y << " eol " << v.eol << " align " << v.align;
    }
    TIFFClose(t);
  }
}

TEST_F(CcittEncodeTools, TiledG4DecodesInLibtiff) {
  // Tiles fill the width here, as TIFF wants them.
  const int tw = 512, tl = 64, width = 1536, height = 200;
  const std::vector<Bytes> rows = Drawing(width, height, 9);
  Source src = LineSource(TblUnits(rows, width));
  Sink sink;
  // The coder takes height before width and tile length before tile width, while the decoder
  // further down takes width first in both pairs.
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, height, width, tl, tw, 32); });
  ASSERT_EQ(r.status, 0);
  const int across = width / tw;
  // Rounded up: (200 + 63) / 64 = 4 bands, the last with only 8 lines of the drawing. The sink
  // gets one chain per band with one buffer per tile.
  const int down = (height + tl - 1) / tl;
  ASSERT_EQ(sink.chains.size(), static_cast<size_t>(down));
  const std::string path = dir_.File("tiled.tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, tw);
  TIFFSetField(t, TIFFTAG_TILELENGTH, tl);
  for (int b = 0; b < down; ++b) {
    ASSERT_EQ(sink.chains[b].size(), static_cast<size_t>(across));
    for (int i = 0; i < across; ++i) {
      Bytes& tile = sink.chains[b][i];
      // The tile index comes from a pixel position: band 1, tile 2 starts at x 1024, y 64 and is
      // tile 5.
      TIFFWriteRawTile(t, TIFFComputeTile(t, i * tw, b * tl, 0, 0), tile.data(), static_cast<tmsize_t>(tile.size()));
    }
  }
  TIFFClose(t);
  // The -s option writes strips, which the scanline reads below need, as libtiff does not read
  // tiled images by scanline.
  ASSERT_EQ(RunTool({"tiffcp", "-c", "none", "-s", path, dir_.File("tiledn.tif")}), 0);
  TIFF* n = TIFFOpen(dir_.File("tiledn.tif").c_str(), "r");
  ASSERT_NE(n, nullptr);
  Bytes row(width / 8);
  for (int y = 0; y < height; ++y) {
    ASSERT_GE(TIFFReadScanline(n, row.data(), y, 0), 0);
    ASSERT_EQ(row, rows[y]) << y;
  }
  TIFFClose(n);
  // And back through the tiled decoder and the combining stage.
  Source back;
  for (const auto& band : sink.chains) {
    // Output kind 32 has its bits mirrored, and they are turned back in a copy before decoding as
    // type 16.
    std::vector<Bytes> flipped = band;
    for (Bytes& tile : flipped)
      for (uint8_t& x : tile) x = Reverse(x);
    back.units.push_back(flipped);
  }
  Sink lines;
  const RunResult d = RunPipe(back, lines, [&](PipeLine* p) {
    return TRL_OpenG4G3toTBL(p, width, height, tw, tl, 16, nullptr) | TRL_OpenCombTileTBLS(p, 16);
  });
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.dataError, 0);
  // Four bands of 64 have room for 256 lines, so more than 200 are accepted and the first 200
  // compared.
  ASSERT_GE(lines.messages.size(), static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) ASSERT_EQ(Paint(ToLine(lines.messages[y]), width), rows[y]) << y;
}

TEST(CcittEncodeTiles, LastTileTakesTheRestOfTheWidth) {
  // Width 2500 in tiles of 1024: widths 1024, 1024 and 452; a black run
  // from 1000 to 1100 ends at the first border and goes on in the second.
  const int width = 2500;
  Line l = WithTerminators(Line{1000, 1100}, width);
  Bytes unit(l.size() * 2);
  std::memcpy(unit.data(), l.data(), unit.size());
  Source src;
  src.units.push_back({unit});
  Sink sink;
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, 1, width, 1, 1024, 32); });
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(sink.chains.size(), 1u);
  ASSERT_EQ(sink.chains[0].size(), 3u);
  const int widths[3] = {1024, 1024, 452};
  // The run covers columns 1000 to 1099: 25 pixels, 1000 to 1024, fall in the first tile and 75 in
  // the second, where it ends at 1100 - 1024 = 76. The third tile is all white.
  const Line want[3] = {WithTerminators(Line{1000}, 1024), WithTerminators(Line{1, 76}, 1024),
                        WithTerminators(Line{}, 452)};
  for (int i = 0; i < 3; ++i) {
    Bytes tile = sink.chains[0][i];
    for (uint8_t& x : tile) x = Reverse(x);
    Source one = Chunks(tile, 0);
    Sink got;
    // Each tile is decoded alone with its own width, since Group 4 codes depend on where the line
    // ends. The line limit 0 is the index of the last line, so one line is delivered.
    RunPipe(one, got, [&](PipeLine* p) { return TRL_OpenG4G3toTBL(p, widths[i], 0, 0, 0, 12, nullptr); });
    ASSERT_EQ(got.messages.size(), 1u) << i;
    // Pixels are compared instead of transition lists, so the test does not depend on how the
    // decoder closes a line.
    EXPECT_EQ(Paint(ToLine(got.messages[0]), widths[i]), Paint(want[i], widths[i])) << i;
  }
}

#endif  // TARVEX_HAVE_LIBTIFF

}  // namespace
