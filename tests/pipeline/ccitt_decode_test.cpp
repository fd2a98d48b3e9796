// The G3/G4 decoding stage against data coded by libtiff's tools and by
// ImageMagick: every strip and tile decodes to the pixels that libtiff reads
// from the uncompressed twin, fed whole and one byte per message.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include "ccitt_support.h"
#include "reset_all.h"

using namespace codectest;

namespace {

#ifdef TARVEX_HAVE_LIBTIFF

struct CcittDecodeImage {
  int width = 0;
  int height = 0;
  std::vector<Bytes> rows;
};

bool writeTiff(const std::string& path, const CcittDecodeImage& img) { return WriteBilevelTiff(path, img.rows, img.width); }

// The pixels of a TIFF as libtiff decodes them, strip by strip.
bool readPixels(const std::string& path, CcittDecodeImage& img) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  uint32_t w = 0, h = 0, rps = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
  img.width = static_cast<int>(w);
  img.height = static_cast<int>(h);
  const size_t rb = (w + 7) / 8;
  img.rows.assign(h, Bytes(rb, 0));
  Bytes strip(static_cast<size_t>(TIFFStripSize(t)));
  bool ok = true;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    const tmsize_t got = TIFFReadEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    if (got < 0) ok = false;
    for (uint32_t r = 0; r < rps && s * rps + r < h; ++r)
      if (static_cast<size_t>((r + 1) * rb) <= static_cast<size_t>(std::max<tmsize_t>(got, 0)))
        std::memcpy(img.rows[s * rps + r].data(), strip.data() + r * rb, rb);
  }
  TIFFClose(t);
  return ok;
}

// The same through an uncompressed copy tiffcp makes at plain (libtiff
// decoding the file once, as tiffcp reads it).
bool readThroughUncompressedCopy(const std::string& path, const std::string& plain, CcittDecodeImage& img) {
  return RunTool({"tiffcp", "-c", "none", path, plain}) == 0 && readPixels(plain, img);
}

struct Coded {
  int width = 0;
  int height = 0;
  int rowsPerStrip = 0;
  int dataType = 0;
  bool lsbFirst = false;
  bool tiled = false;
  int tileWidth = 0;
  int tileLength = 0;
  std::vector<Bytes> units;  // strips, or tiles in row order
};

bool readCoded(const std::string& path, Coded& c) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  uint32_t w = 0, h = 0, rps = 0, opts = 0;
  uint16_t comp = 0, fill = FILLORDER_MSB2LSB;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
  if (comp == COMPRESSION_CCITTFAX3) TIFFGetFieldDefaulted(t, TIFFTAG_GROUP3OPTIONS, &opts);
  c.width = static_cast<int>(w);
  c.height = static_cast<int>(h);
  c.lsbFirst = fill == FILLORDER_LSB2MSB;
  c.tiled = TIFFIsTiled(t) != 0;
  if (comp == COMPRESSION_CCITTFAX4)
    c.dataType = c.tiled ? 16 : 12;
  else if (comp == COMPRESSION_CCITTRLE)
    c.dataType = 10;
  else if (comp == COMPRESSION_CCITTFAX3)
    c.dataType = (opts & GROUP3OPT_2DENCODING) ? 11 : (c.tiled ? 2 : 3);
  uint64_t* counts = nullptr;
  if (c.tiled) {
    uint32_t tw = 0, tl = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
    c.tileWidth = static_cast<int>(tw);
    c.tileLength = static_cast<int>(tl);
    TIFFGetField(t, TIFFTAG_TILEBYTECOUNTS, &counts);
    for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
      Bytes raw(counts[i]);
      TIFFReadRawTile(t, i, raw.data(), static_cast<tmsize_t>(raw.size()));
      c.units.push_back(std::move(raw));
    }
  } else {
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    c.rowsPerStrip = static_cast<int>(std::min(rps, h));
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
      Bytes raw(counts[i]);
      TIFFReadRawStrip(t, i, raw.data(), static_cast<tmsize_t>(raw.size()));
      c.units.push_back(std::move(raw));
    }
  }
  TIFFClose(t);
  return c.dataType != 0;
}

// Decodes every strip through a pipeline (bits reversed first where the
// file stores them the other way round).
// What the strips are decoded to: transition lines, painted here, or packed
// lines from the TBL-to-MSB stage behind the decoder.
enum class Out { Tbl, Packed };

std::vector<Bytes> decodeStrips(const Coded& c, size_t chunk, int* dataError = nullptr, Out out = Out::Tbl) {
  std::vector<Bytes> rows;
  for (size_t s = 0; s < c.units.size(); ++s) {
    const int lines = std::min(c.rowsPerStrip, c.height - static_cast<int>(s) * c.rowsPerStrip);
    Source src = Chunks(c.units[s], chunk);
    Sink sink;
    const RunResult r = RunPipe(src, sink, [&](PipeLine* p) {
      int st = 0;
      if (c.lsbFirst) st |= TRL_OpenFlipBits(p, 0);
      st |= TRL_OpenG4G3toTBL(p, static_cast<uint16_t>(c.width), lines - 1, 0, 0, c.dataType, nullptr);
      if (out == Out::Packed) st |= TRL_OpenTBLtoMSB(p, static_cast<uint16_t>(c.width));
      return st;
    });
    EXPECT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.status, 0);
    if (dataError != nullptr) *dataError |= r.dataError;
    for (const Bytes& m : sink.messages) rows.push_back(out == Out::Packed ? m : Paint(ToLine(m), c.width));
  }
  return rows;
}

int ignoreStage(PipeLine*, void*, int) { return 0; }

// The combined lines of a tiled image, decoded band by band. With a second
// child beside the tile combiner the decoder hands it the tiles' line
// records; as the combiner's only child it combines the bands itself.
// A sink that ends after `endAfter` lines (-1: never) ends the combiner.
std::vector<Bytes> combinedTileLines(const Coded& c, bool secondChild, int endAfter = -1) {
  const int across = (c.width + c.tileWidth - 1) / c.tileWidth;
  const int down = (c.height + c.tileLength - 1) / c.tileLength;
  Source src;
  for (int b = 0; b < down; ++b) {
    std::vector<Bytes> band;
    for (int i = 0; i < across; ++i) band.push_back(c.units[b * across + i]);
    src.units.push_back(band);
  }
  Sink sink;
  sink.answerAfter = endAfter;
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) {
    int st = TRL_OpenG4G3toTBL(p, static_cast<uint16_t>(c.width), c.height, static_cast<uint16_t>(c.tileWidth),
                               c.tileLength, c.dataType, nullptr);
    if (secondChild) {
      Trans* decoder = ICL_GetCurTrans(p);
      st |= ICL_AddTransToPipe(p, ignoreStage, nullptr, 0, ICL_KIND_SINK);
      ICL_SetCurTrans(p, decoder);
    }
    return st | TRL_OpenCombTileTBLS(p, c.dataType);
  });
  EXPECT_EQ(r.openStatus, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.dataError, 0);
  return sink.messages;
}

// Decodes a tiled image band by band into whole lines; both ways of
// combining give the same lines.
std::vector<Bytes> decodeTiles(const Coded& c) {
  const int across = (c.width + c.tileWidth - 1) / c.tileWidth;
  const std::vector<Bytes> lines = combinedTileLines(c, false);
  EXPECT_TRUE(lines == combinedTileLines(c, true));
  const std::vector<Bytes> cut = combinedTileLines(c, false, 3);
  EXPECT_EQ(cut.size(), std::min<size_t>(lines.size(), 3));
  EXPECT_TRUE(cut == combinedTileLines(c, true, 3));
  std::vector<Bytes> rows;
  for (const Bytes& m : lines) {
    Bytes row = Paint(ToLine(m), across * c.tileWidth);
    row.resize((c.width + 7) / 8);
    if (c.width & 7) row.back() &= static_cast<uint8_t>(0xFF << (8 - (c.width & 7)));
    rows.push_back(row);
  }
  return rows;
}

void expectRows(const std::vector<Bytes>& got, const CcittDecodeImage& want, const std::string& what) {
  ASSERT_GE(got.size(), static_cast<size_t>(want.height)) << what;
  int bad = 0;
  for (int y = 0; y < want.height && bad < 3; ++y)
    if (got[y] != want.rows[y]) {
      ADD_FAILURE() << what << ": row " << y << " differs";
      ++bad;
    }
}

class CcittFromTools : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    TARVEX_REQUIRE_TOOL("tiffcp");
    ASSERT_TRUE(dir_.ok());
    src_.width = 1733;
    src_.height = 300;
    src_.rows = Drawing(src_.width, src_.height, 7);
    ASSERT_TRUE(writeTiff(dir_.File("src.tif"), src_));
    ASSERT_TRUE(readThroughUncompressedCopy(dir_.File("src.tif"), dir_.File("twin.tif"), twin_));
  }
  TempDir dir_;
  CcittDecodeImage src_;
  CcittDecodeImage twin_;
};

TEST_F(CcittFromTools, StripsDecodeLikeLibtiffWholeAndBytewise) {
  const std::vector<std::vector<std::string>> variants = {
      {"-c", "g4"},
      {"-c", "g3:1d"},
      {"-c", "g3:2d"},
      {"-c", "g3:1d:fill"},
      {"-c", "g3:2d:fill"},
      {"-c", "g4", "-f", "lsb2msb"},
      {"-c", "g3:1d", "-f", "lsb2msb"},
      {"-c", "g3:2d", "-f", "lsb2msb"},
      {"-c", "g4", "-r", "64"},
      {"-c", "g3:1d", "-r", "64"},
      {"-c", "g3:2d", "-r", "64"},
  };
  int n = 0;
  for (const auto& v : variants) {
    std::vector<std::string> args = {"tiffcp"};
    args.insert(args.end(), v.begin(), v.end());
    const std::string out = dir_.File("v" + std::to_string(n++) + ".tif");
    args.push_back(dir_.File("src.tif"));
    args.push_back(out);
    ASSERT_EQ(RunTool(args), 0);
    Coded c;
    ASSERT_TRUE(readCoded(out, c));
    std::string what;
    for (const auto& a : v) what += a + " ";
    int err = 0;
    expectRows(decodeStrips(c, 0, &err), twin_, what + "(whole)");
    expectRows(decodeStrips(c, 1, &err), twin_, what + "(bytewise)");
    expectRows(decodeStrips(c, 0, &err, Out::Packed), twin_, what + "(whole, packed)");
    EXPECT_EQ(err, 0) << what;
  }
}

TEST_F(CcittFromTools, ModifiedHuffmanWithoutEolDecodes) {
  // Compression 2 (no end-of-line codes, lines byte aligned), written by
  // libtiff itself.
  const std::string path = dir_.File("mh.tif");
  ASSERT_TRUE(WriteBilevelTiff(path, src_.rows, src_.width, COMPRESSION_CCITTRLE, 100));
  Coded c;
  ASSERT_TRUE(readCoded(path, c));
  ASSERT_EQ(c.dataType, 10);
  expectRows(decodeStrips(c, 0), twin_, "mh whole");
  expectRows(decodeStrips(c, 1), twin_, "mh bytewise");
}

TEST_F(CcittFromTools, TilesCombineIntoLines) {
  for (const char* comp : {"g4", "g3:1d"}) {
    const std::string out = dir_.File(std::string("t_") + comp[1] + ".tif");
    ASSERT_EQ(RunTool({"tiffcp", "-c", comp, "-t", "-w", "512", "-l", "128", dir_.File("src.tif"), out}), 0);
    Coded c;
    ASSERT_TRUE(readCoded(out, c));
    ASSERT_TRUE(c.tiled);
    expectRows(decodeTiles(c), twin_, comp);
  }
}

TEST_F(CcittFromTools, TilesOf512DecodeLikeLibtiff) {
  CcittDecodeImage big;
  big.width = 1100;
  big.height = 700;
  big.rows = Drawing(big.width, big.height, 3);
  ASSERT_TRUE(writeTiff(dir_.File("big.tif"), big));
  ASSERT_EQ(RunTool({"tiffcp", "-c", "g4", "-t", "-w", "512", "-l", "512", dir_.File("big.tif"),
                     dir_.File("bigt.tif")}),
            0);
  CcittDecodeImage want;
  ASSERT_TRUE(readThroughUncompressedCopy(dir_.File("big.tif"), dir_.File("bign.tif"), want));
  Coded c;
  ASSERT_TRUE(readCoded(dir_.File("bigt.tif"), c));
  expectRows(decodeTiles(c), want, "g4 512x512 tiles");
}

TEST_F(CcittFromTools, TilesLongerThanAJoinedBandDecodeLikeLibtiff) {
  // Bands of more lines than the decoder joins in memory go to the
  // combining stage as records, also when it is the only child.
  CcittDecodeImage tall;
  tall.width = 70;
  tall.height = 1200;
  tall.rows = Drawing(tall.width, tall.height, 5);
  ASSERT_TRUE(writeTiff(dir_.File("tall.tif"), tall));
  ASSERT_EQ(RunTool({"tiffcp", "-c", "g4", "-t", "-w", "32", "-l", "1184", dir_.File("tall.tif"),
                     dir_.File("tallt.tif")}),
            0);
  CcittDecodeImage want;
  ASSERT_TRUE(readThroughUncompressedCopy(dir_.File("tall.tif"), dir_.File("talln.tif"), want));
  Coded c;
  ASSERT_TRUE(readCoded(dir_.File("tallt.tif"), c));
  ASSERT_TRUE(c.tiled);
  ASSERT_EQ(c.tileLength, 1184);
  expectRows(decodeTiles(c), want, "g4 32x1184 tiles");
}

TEST_F(CcittFromTools, SmallTilesDecodeLikeLibtiff) {
  // Tiles of 16 x 16 and the like: many tiles per band, most lines of a
  // tile repeating the line before it.
  const std::vector<std::vector<std::string>> variants = {
      {"-c", "g4", "-w", "16", "-l", "16"},
      {"-c", "g4", "-w", "32", "-l", "16"},
      {"-c", "g4", "-w", "16", "-l", "48"},
      {"-c", "g3:1d", "-w", "16", "-l", "16"},
  };
  int n = 0;
  for (const auto& v : variants) {
    std::vector<std::string> args = {"tiffcp", "-t"};
    args.insert(args.end(), v.begin(), v.end());
    const std::string out = dir_.File("small" + std::to_string(n++) + ".tif");
    args.push_back(dir_.File("src.tif"));
    args.push_back(out);
    ASSERT_EQ(RunTool(args), 0);
    Coded c;
    ASSERT_TRUE(readCoded(out, c));
    ASSERT_TRUE(c.tiled);
    std::string what;
    for (const auto& a : v) what += a + " ";
    expectRows(decodeTiles(c), twin_, what);
  }
}

TEST_F(CcittFromTools, DenseSmallTilesDecodeLikeLibtiff) {
  // Every pixel a change (a checkerboard and an ordered dither): tile lines
  // of 16 x 16 tiles with the most transitions a tile line can hold.
  CcittDecodeImage dense;
  dense.width = 100;
  dense.height = 70;
  dense.rows.assign(dense.height, Bytes((dense.width + 7) / 8, 0));
  for (int y = 0; y < dense.height; ++y)
    for (int x = 0; x < dense.width; ++x) {
      static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
      const bool black = y < 30 ? ((x + y) & 1) != 0 : kBayer[y & 3][x & 3] < (x * 16) / dense.width;
      if (black) dense.rows[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  ASSERT_TRUE(writeTiff(dir_.File("dense.tif"), dense));
  ASSERT_EQ(RunTool({"tiffcp", "-c", "g4", "-t", "-w", "16", "-l", "16", dir_.File("dense.tif"),
                     dir_.File("denset.tif")}),
            0);
  CcittDecodeImage want;
  ASSERT_TRUE(readThroughUncompressedCopy(dir_.File("dense.tif"), dir_.File("densen.tif"), want));
  Coded c;
  ASSERT_TRUE(readCoded(dir_.File("denset.tif"), c));
  expectRows(decodeTiles(c), want, "dense g4 16x16 tiles");
}

TEST_F(CcittFromTools, RepeatedTileLinesDecodeLikeLibtiff) {
  // Stripes that keep the same columns for a few lines, then move: in
  // tiles, runs of lines that repeat the line before them, of few and of
  // many changes, ending inside a tile, at its end and past it, and
  // reaching a line that repeats its reference but for one column.
  CcittDecodeImage stripes;
  stripes.width = 150;
  stripes.height = 190;
  stripes.rows.assign(stripes.height, Bytes((stripes.width + 7) / 8, 0));
  for (int y = 0; y < stripes.height; ++y) {
    const int period = 1 + (y / 9) % 6;  // 1: every column a change
    const int shift = (y / 13) % 3;
    for (int x = 0; x < stripes.width; ++x) {
      bool black = ((x + shift) / period) % 2 == 1;
      if (y % 23 == 22 && x == 40) black = !black;
      if (black) stripes.rows[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  ASSERT_TRUE(writeTiff(dir_.File("stripes.tif"), stripes));
  CcittDecodeImage want;
  ASSERT_TRUE(readThroughUncompressedCopy(dir_.File("stripes.tif"), dir_.File("stripesn.tif"), want));
  const std::vector<std::pair<std::string, std::string>> sizes = {
      {"16", "16"}, {"32", "16"}, {"16", "64"}, {"48", "32"}, {"64", "80"}};
  for (const auto& [w, l] : sizes) {
    const std::string out = dir_.File("stripes" + w + "x" + l + ".tif");
    ASSERT_EQ(RunTool({"tiffcp", "-c", "g4", "-t", "-w", w, "-l", l, dir_.File("stripes.tif"), out}), 0);
    Coded c;
    ASSERT_TRUE(readCoded(out, c));
    ASSERT_TRUE(c.tiled);
    expectRows(decodeTiles(c), want, "stripes in g4 " + w + "x" + l + " tiles");
  }
}

// Dense sheets, where most codes are horizontal codes with two short runs
// (found by one lookup) or vertical and pass codes close together: scanner
// specks, ordered dither, random short runs of every length up to past one
// make-up code, and random lines beside repeats of them.
TEST_F(CcittFromTools, DenseSheetsDecodeLikeLibtiff) {
  struct Sheet {
    const char* name;
    int width;
    int maxRun;       // random runs of 1 to maxRun pixels; 0: none
    int speckPerMil;  // specks per thousand pixels
    int ditherLevel;  // ordered dither of level 1..63 of 64; 0: none
  };
  const Sheet sheets[] = {
      {"specks", 1500, 0, 5, 0},          {"many specks", 777, 0, 60, 0},
      {"dither light", 640, 0, 0, 9},     {"dither mid", 641, 0, 0, 32},
      {"dither dark", 639, 0, 0, 55},     {"short runs", 1001, 8, 0, 0},
      {"runs to 20", 999, 20, 0, 0},      {"runs past 64", 1500, 90, 0, 0},
      {"runs and specks", 1200, 12, 20, 0},
      // Black runs over whole words of 64 pixels, and a line narrower than one.
      {"long runs", 2000, 700, 2, 0},     {"narrow", 50, 30, 20, 0},
      // Wider than the lines whose vertical codes go four at a time.
      {"wide specks", 40000, 0, 3, 0},
  };
  static constexpr int kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  std::mt19937 rng(31);
  int n = 0;
  for (const Sheet& k : sheets) {
    CcittDecodeImage img;
    img.width = k.width;
    img.height = 96;
    img.rows.assign(img.height, Bytes((img.width + 7) / 8, 0));
    auto setPixel = [&](int x, int y) { img.rows[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    for (int y = 0; y < img.height; ++y) {
      // Every fourth line repeats the one above it.
      if (y % 4 == 3) {
        img.rows[y] = img.rows[y - 1];
        continue;
      }
      if (k.maxRun > 0) {
        bool black = (rng() & 1) != 0;
        for (int x = 0; x < img.width;) {
          const int run = 1 + static_cast<int>(rng() % k.maxRun);
          for (int i = 0; i < run && x < img.width; ++i, ++x)
            if (black) setPixel(x, y);
          black = !black;
        }
      }
      for (int x = 0; x < img.width; ++x) {
        if (k.ditherLevel > 0 && kBayer[y & 7][x & 7] < k.ditherLevel) setPixel(x, y);
        if (k.speckPerMil > 0 && static_cast<int>(rng() % 1000) < k.speckPerMil) setPixel(x, y);
      }
    }
    const std::string src = dir_.File("dense" + std::to_string(n) + ".tif");
    const std::string plain = dir_.File("densen" + std::to_string(n) + ".tif");
    ASSERT_TRUE(writeTiff(src, img));
    CcittDecodeImage want;
    ASSERT_TRUE(readThroughUncompressedCopy(src, plain, want));
    for (const char* comp : {"g4", "g3:2d"}) {
      const std::string coded = dir_.File("densec" + std::to_string(n) + comp + ".tif");
      ASSERT_EQ(RunTool({"tiffcp", "-c", comp, src, coded}), 0);
      Coded c;
      ASSERT_TRUE(readCoded(coded, c));
      int err = 0;
      const std::string what = std::string(k.name) + " " + comp;
      expectRows(decodeStrips(c, 0, &err), want, what + " (whole)");
      expectRows(decodeStrips(c, 1, &err), want, what + " (bytewise)");
      expectRows(decodeStrips(c, 7, &err, Out::Packed), want, what + " (packed)");
      EXPECT_EQ(err, 0) << what;
    }
    ++n;
  }
}

// Runs of every make-up code (64 to 2560, both colours, and two make-up
// codes past 2560) with terminating codes of each length behind them: the
// decoder reads a make-up code and the terminating code behind it together,
// so the code lengths at which the pair outgrows a lookup, and a
// terminating run of 0, are all present. The runs stand on every other
// line with white lines between, so that the two-dimensional codings write
// them as horizontal codes too; a second sheet puts the same runs under
// lines that differ from them by a few columns.
TEST_F(CcittFromTools, RunsAroundMakeupCodesDecodeLikeLibtiff) {
  // Terminating runs whose white or black codes change length: 0 (8 and 10
  // bits), 1, 2 (4 and 2 bits), 7/8, 11/12, 13/14, 17/18, 28/29, 63.
  const int tails[] = {0, 1, 2, 3, 7, 8, 11, 12, 13, 14, 17, 18, 28, 29, 40, 63};
  std::vector<int> runs;
  for (int k = 0; k <= 42; ++k)
    for (int t : tails)
      if (64 * k + t >= 1) runs.push_back(64 * k + t);
  std::mt19937 rng(64);
  struct Sheet {
    const char* name;
    bool nearCopies;  // each run line follows a copy of it moved by a few columns
  };
  const Sheet sheets[] = {{"make-up runs", false}, {"make-up runs near copies", true}};
  int n = 0;
  for (const Sheet& k : sheets) {
    CcittDecodeImage img;
    img.width = 6000;
    std::vector<int> order = runs;
    std::shuffle(order.begin(), order.end(), rng);
    size_t next = 0;
    while (next < order.size()) {
      Bytes line((img.width + 7) / 8, 0);
      bool black = img.rows.size() % 4 == 0;
      for (int x = 0; x < img.width && next < order.size();) {
        const int run = order[next++];
        for (int i = 0; i < run && x < img.width; ++i, ++x)
          if (black) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        black = !black;
      }
      if (k.nearCopies) {
        // The same line shifted right by 1 to 5 columns above it.
        const int shift = 1 + static_cast<int>(rng() % 5);
        Bytes moved(line.size(), 0);
        for (int x = shift; x < img.width; ++x)
          if (line[(x - shift) / 8] & (0x80 >> ((x - shift) % 8))) moved[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        img.rows.push_back(moved);
      } else {
        img.rows.push_back(Bytes(line.size(), 0));
      }
      img.rows.push_back(line);
    }
    img.height = static_cast<int>(img.rows.size());
    const std::string src = dir_.File("makeup" + std::to_string(n) + ".tif");
    const std::string plain = dir_.File("makeupn" + std::to_string(n) + ".tif");
    ASSERT_TRUE(writeTiff(src, img));
    CcittDecodeImage want;
    ASSERT_TRUE(readThroughUncompressedCopy(src, plain, want));
    for (const char* comp : {"g4", "g3:1d", "g3:2d"}) {
      const std::string coded = dir_.File("makeupc" + std::to_string(n) + comp + ".tif");
      ASSERT_EQ(RunTool({"tiffcp", "-c", comp, src, coded}), 0);
      Coded c;
      ASSERT_TRUE(readCoded(coded, c));
      int err = 0;
      const std::string what = std::string(k.name) + " " + comp;
      expectRows(decodeStrips(c, 0, &err), want, what + " (whole)");
      expectRows(decodeStrips(c, 1, &err), want, what + " (bytewise)");
      expectRows(decodeStrips(c, 0, &err, Out::Packed), want, what + " (packed)");
      EXPECT_EQ(err, 0) << what;
    }
    ++n;
  }
}

// A stage beside the TBL-to-MSB stage that leaves at the first line: the
// decoder then hands every line over as usual, which is the reference for
// the packed lines it paints itself when TBL-to-MSB is its only child.
int leaveAtOnce(PipeLine*, void*, int message) { return message == ICL_MSG_DATA ? ICL_FINISHED : 0; }

TEST_F(CcittFromTools, PackedLinesGoOnAsFromTheirOwnStage) {
  const std::string path = dir_.File("g4.tif");
  ASSERT_EQ(RunTool({"tiffcp", "-c", "g4", "-r", "1000", dir_.File("src.tif"), path}), 0);
  Coded c;
  ASSERT_TRUE(readCoded(path, c));
  ASSERT_EQ(c.units.size(), 1u);
  struct Case {
    const char* name;
    size_t keep;       // bytes of the stream given; 0: all
    size_t chunk;      // bytes per message; 0: one message
    int answerAfter;   // the sink finishes after this many lines; -1: never
    int32_t lastLine;  // the decoder's last line
  };
  const size_t all = c.units[0].size();
  const Case cases[] = {
      {"whole", 0, 0, -1, c.height - 1},       {"bytewise", 0, 1, -1, c.height - 1},
      {"sink leaves early", 0, 0, 5, c.height - 1}, {"sink leaves at the first", 0, 100, 1, c.height - 1},
      {"fewer lines", 0, 0, -1, 40},            {"stream cut", all / 2, 0, -1, c.height - 1},
      {"stream cut in pieces", all / 3, 64, -1, c.height - 1},
  };
  for (const Case& k : cases) {
    const Bytes data(c.units[0].begin(), c.units[0].begin() + (k.keep == 0 ? all : k.keep));
    Sink results[2];
    RunResult runs[2];
    size_t taken[2] = {0, 0};  // messages the source sent before the pipe stopped
    for (int beside = 0; beside < 2; ++beside) {
      Source src = Chunks(data, k.chunk);
      results[beside].answerAfter = k.answerAfter;
      runs[beside] = RunPipe(src, results[beside], [&](PipeLine* p) {
        int st = TRL_OpenG4G3toTBL(p, static_cast<uint16_t>(c.width), k.lastLine, 0, 0, c.dataType, nullptr);
        if (beside == 1) {
          Trans* decoder = ICL_GetCurTrans(p);
          st |= ICL_AddTransToPipe(p, leaveAtOnce, nullptr, 0, ICL_KIND_SINK);
          ICL_SetCurTrans(p, decoder);
        }
        return st | TRL_OpenTBLtoMSB(p, static_cast<uint16_t>(c.width));
      });
      taken[beside] = src.next;
    }
    EXPECT_EQ(taken[0], taken[1]) << k.name;
    EXPECT_EQ(runs[0].openStatus, 0) << k.name;
    EXPECT_EQ(runs[0].status, runs[1].status) << k.name;
    EXPECT_EQ(runs[0].dataError, runs[1].dataError) << k.name;
    EXPECT_EQ(results[0].ends, results[1].ends) << k.name;
    EXPECT_EQ(results[0].closes, results[1].closes) << k.name;
    EXPECT_EQ(results[0].chains, results[1].chains) << k.name;
    if (k.keep == 0 && k.answerAfter < 0) {
      EXPECT_EQ(results[0].messages.size(), static_cast<size_t>(std::min(k.lastLine + 1, c.height))) << k.name;
      for (size_t y = 0; y < results[0].messages.size(); ++y)
        ASSERT_EQ(results[0].messages[y], twin_.rows[y]) << k.name << " row " << y;
    }
  }
}

TEST_F(CcittFromTools, ImageMagickGroup4AndFax) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // GROUP4: one strip of Group 4; FAX: raw Group 3 one-dimensional lines
  // with end-of-line codes, at the image's own width.
  struct Form {
    std::string prefix;
    const char* file;
    int dataType;
  };
  for (const Form& f : {Form{"GROUP4:", "im.g4", 12}, Form{"FAX:", "im.g3", 3}}) {
    ASSERT_EQ(RunTool({"/usr/bin/convert", dir_.File("twin.tif"), f.prefix + dir_.File(f.file)}), 0);
    Coded c;
    c.width = src_.width;
    c.height = src_.height;
    c.rowsPerStrip = src_.height;
    c.dataType = f.dataType;
    c.units.push_back(ReadFile(dir_.File(f.file)));
    ASSERT_FALSE(c.units[0].empty()) << f.prefix;
    expectRows(decodeStrips(c, 0), twin_, f.prefix);
    expectRows(decodeStrips(c, 1), twin_, f.prefix + " bytewise");
  }
}

// ---- The shared corpus of libtiff's test images ----

std::string corpus(const std::string& name) { return tarvex::test::corpusRoot() + "/libtiff-test-images/" + name; }

TEST(CcittCorpus, TestFax4DecodesLikeLibtiff) {
  const std::string path = corpus("testfax4.tiff");
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  CcittDecodeImage want;
  ASSERT_TRUE(readPixels(path, want));
  Coded c;
  ASSERT_TRUE(readCoded(path, c));
  int err = 0;
  expectRows(decodeStrips(c, 0, &err), want, "testfax4");
  EXPECT_EQ(err, 0);
}

TEST(CcittCorpus, OneDimensionalWithoutEolDecodesWhereLibtiffStops) {
  // libtiff 4.5 slides over this whole strip looking for end-of-line codes
  // and gives up; the lines are plain Modified Huffman without them.
  const std::string path = corpus("testfax3_bug54_1dnoEOL.tif");
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  Coded c;
  ASSERT_TRUE(readCoded(path, c));
  int err = 0;
  const std::vector<Bytes> rows = decodeStrips(c, 0, &err);
  EXPECT_EQ(rows.size(), static_cast<size_t>(c.height));
  EXPECT_EQ(err, 0);
  // The page has text: some rows carry black.
  size_t inked = 0;
  for (const Bytes& r : rows)
    for (uint8_t b : r) inked += b != 0;
  EXPECT_GT(inked, 1000u);
}

TEST(CcittCorpus, DamagedFaxFailsCleanly) {
  const std::string path = corpus("testfax3_bug_513.tiff");
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  Coded c;
  ASSERT_TRUE(readCoded(path, c));
  for (size_t chunk : {size_t{0}, size_t{1}}) {
    const std::vector<Bytes> rows = decodeStrips(c, chunk);
    EXPECT_LE(rows.size(), static_cast<size_t>(c.height));
  }
}

TEST(CcittCorpus, RawG3MatchesFax2tiff) {
  const std::string path = corpus("miniswhite-1c-1b.g3");
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  TARVEX_REQUIRE_TOOL("fax2tiff");
  TempDir dir;
  ASSERT_EQ(RunTool({"fax2tiff", "-M", "-o", dir.File("f.tif"), path}), 0);
  CcittDecodeImage want;
  ASSERT_TRUE(readThroughUncompressedCopy(dir.File("f.tif"), dir.File("n.tif"), want));
  Coded c;
  c.width = 1728;
  c.height = want.height;
  c.rowsPerStrip = want.height;
  c.dataType = 3;
  c.units.push_back(ReadFile(path));
  const std::vector<Bytes> rows = decodeStrips(c, 0);
  // fax2tiff counts the empty lines of the end-of-page sequence as rows; the
  // decoder ends the page there. Every row it gives equals fax2tiff's, and
  // fax2tiff's further rows are white.
  ASSERT_GT(rows.size(), 1000u);
  ASSERT_LE(rows.size(), static_cast<size_t>(want.height));
  for (size_t y = 0; y < rows.size(); ++y) ASSERT_EQ(rows[y], want.rows[y]) << "row " << y;
  for (size_t y = rows.size(); y < static_cast<size_t>(want.height); ++y)
    EXPECT_EQ(want.rows[y], Bytes(want.rows[y].size(), 0));
}

#endif  // TARVEX_HAVE_LIBTIFF

}  // namespace
