// The FileNet readers: strips of every coding turned into G4 (white, raw,
// half-resolution raw, G3 with and without segments, G4), the tile geometry
// by rotation, and tiled and banded files built here around images from
// netpbm, read through the header library and the G4 decoder back to the
// image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filenet_support.h"
#include "base/tarvex_byteorder.h"

using namespace codectest;

namespace {

namespace bo = tarvex::bo;

// A bit string ("0010...") as bytes, first bit in the most significant bit.
Bytes Bits(const std::string& s) {
  Bytes b((s.size() + 7) / 8, 0);
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '1') b[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
  return b;
}

Bytes Reversed(Bytes b) {
  for (uint8_t& x : b) x = Reverse(x);
  return b;
}

// The G4 data of a strip, in the file's bit order.
Bytes StripG4(uint8_t type, uint32_t rows, const Bytes& data, uint32_t width, int32_t* status,
              uint32_t capacity = 64000) {
  Bytes out(capacity);
  uint32_t n = 0;
  *status = trl_FileNetStripToG4(type, rows, data.data(), static_cast<uint32_t>(data.size()), width, out.data(),
                                 capacity, 100, &n);
  out.resize(n);
  return Reversed(out);
}

// G4 data (first bit in the most significant bit) decoded to packed rows.
std::vector<Bytes> DecodeG4(const Bytes& g4, int width, int rows) {
  RunResult r;
  Source src = Chunks(g4, 0);
  Sink sink;
  r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenG4G3toTBL(p, width, rows - 1, 0, 0, 12, nullptr); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.dataError, 0);
  std::vector<Bytes> out;
  for (const Bytes& m : sink.messages) out.push_back(Paint(ToLine(m), width));
  return out;
}

Bytes Row(int width, std::initializer_list<std::pair<int, int>> black) {
  Bytes r((width + 7) / 8, 0);
  for (auto [a, b] : black)
    for (int x = a; x < b; ++x) r[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  return r;
}

const std::string kEol = "000000000001";
const std::string kH = "001";
// Run codes of one-dimensional coding: make-up code, then terminating code.
const std::string kW0 = "00110101";
const std::string kW300 = "0110111" "00101101";
const std::string kW500 = "01100100" "01010101";
const std::string kW800 = "011001101" "00011011";
const std::string kW1000 = "011010100" "00101001";
const std::string kW1400 = "011011010" "01011001";
const std::string kB0 = "0000110111";
const std::string kB100 = "0000001111" "000011010100";
const std::string kB200 = "000011001001" "000101";
const std::string kB500 = "000000110101" "000000100100";
const std::string kB600 = "000000110110" "100000010111";
const std::string kB1000 = "0000001110011" "000001101100";

TEST(FileNetStrip, WhiteStripDecodesAllWhite) {
  int32_t st = 0;
  const Bytes g4 = StripG4(0, 64, {}, 1024, &st);
  ASSERT_EQ(st, 0);
  const std::vector<Bytes> rows = DecodeG4(g4, 1024, 64);
  ASSERT_EQ(rows.size(), 64u);
  for (const Bytes& r : rows) EXPECT_EQ(r, Bytes(128, 0));
}

TEST(FileNetStrip, RawAndHalfResolutionRows) {
  // 16 x 4 raw rows; at half resolution 8 x 2 rows doubled both ways.
  const Bytes raw = {0xF0, 0x0F, 0x00, 0x00, 0x81, 0x18, 0xFF, 0xFF};
  int32_t st = 0;
  std::vector<Bytes> rows = DecodeG4(StripG4(1, 4, raw, 16, &st), 16, 4);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(rows.size(), 4u);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(rows[y], Bytes(raw.begin() + 2 * y, raw.begin() + 2 * y + 2)) << y;
  rows = DecodeG4(StripG4(3, 4, {0xC3, 0x10}, 16, &st), 16, 4);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Bytes{0xF0, 0x0F}));
  EXPECT_EQ(rows[1], (Bytes{0xF0, 0x0F}));
  EXPECT_EQ(rows[2], (Bytes{0x03, 0x00}));
  EXPECT_EQ(rows[3], (Bytes{0x03, 0x00}));
}

// Lines of 3000 pixels in two segments of 1500: the pair at the join is one.
TEST(FileNetStrip, SegmentsJoinIntoOneRun) {
  struct Case {
    const char* what;
    std::string g3;        // the two segments, each ended by an end-of-line code
    std::string g4;        // horizontal codes expected
    Bytes row;
  } cases[] = {
      {"white meets white",
       // W1000 B200 W300 | W500 B1000
       kW1000 + kB200 + kW300 + kEol + kW500 + kB1000 + kEol,
       // H W1000 B200, H W800 B1000
       kH + kW1000 + kB200 + kH + kW800 + kB1000, Row(3000, {{1000, 1200}, {2000, 3000}})},
      {"black meets black",
       // W1000 B500 | W0 B100 W1400
       kW1000 + kB500 + kEol + kW0 + kB100 + kW1400 + kEol,
       // H W1000 B600, H W1400 B0
       kH + kW1000 + kB600 + kH + kW1400 + kB0, Row(3000, {{1000, 1600}})},
  };
  for (const Case& c : cases) {
    int32_t st = 0;
    const Bytes g4 = StripG4(2, 1, Bits(c.g3), 3000, &st);
    ASSERT_EQ(st, 0) << c.what;
    EXPECT_EQ(g4, Bits(c.g4 + kEol + kEol + kEol)) << c.what;
    const std::vector<Bytes> rows = DecodeG4(g4, 3000, 1);
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0], c.row) << c.what;
  }
}

TEST(FileNetStrip, G3LinesWithoutSegmentsAndSearchForEol) {
  // Type 5, width 40: W10 B5 W25 EOL, then junk bits before a byte-aligned
  // EOL and the second line, W40 alone.
  const std::string line1 = "00111" "0011" "0101011";
  std::string g3 = kEol + line1 + kEol;
  g3 += "00101001" "1";  // W40 then a stray bit: no EOL follows directly
  while (g3.size() % 8) g3 += "0";
  g3 += "0000000000000001";  // a byte-aligned EOL
  int32_t st = 0;
  const Bytes g4 = StripG4(5, 2, Bits(g3), 40, &st);
  ASSERT_EQ(st, 0);
  const std::vector<Bytes> rows = DecodeG4(g4, 40, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Row(40, {{10, 15}}));
  EXPECT_EQ(rows[1], Row(40, {}));
}

TEST(FileNetStrip, Failures) {
  struct Case {
    const char* what;
    uint8_t type;
    Bytes data;
    uint32_t capacity;
    int32_t status;
  } cases[] = {
      {"type 6 larger than the buffer", 6, Bytes(64001, 0x55), 64000, -6},
      {"type 4", 4, Bytes(4, 0), 64000, -7},
      {"type 7", 7, Bytes(4, 0), 64000, -7},
      {"bad white code", 5, Bits("000000001111"), 64000, -1},
      {"bad black code", 5, Bits("1000" "0000000000000"), 64000, -2},
      {"no end of line after the runs", 5, Bits("00101001"), 64000, -3},
      {"output too small", 5, Bits("00101001" + kEol + "00101001" + kEol), 104, -4},
  };
  for (const Case& c : cases) {
    int32_t st = 0;
    StripG4(c.type, 2, c.data, 40, &st, c.capacity);
    EXPECT_EQ(st, c.status) << c.what;
  }
}

TEST(FileNetTiles, SizesByRotation) {
  struct Case {
    int32_t rotation;
    int32_t widths[3];
    int32_t heights[2];
  } cases[] = {
      {0, {1024, 1024, 452}, {1024, 476}},
      {90, {452, 1024, 1024}, {1024, 476}},
      {180, {452, 1024, 1024}, {476, 1024}},
      {270, {1024, 1024, 452}, {476, 1024}},
  };
  for (const Case& c : cases) {
    for (int col = 0; col < 3; ++col) {
      for (int row = 0; row < 2; ++row) {
        int32_t w = 0, h = 0;
        ASSERT_EQ(trl_FileNetTileSize(2500, 1500, 1024, 1024, c.rotation, col, row, &w, &h), 0);
        EXPECT_EQ(w, c.widths[col]) << c.rotation << " " << col;
        EXPECT_EQ(h, c.heights[row]) << c.rotation << " " << row;
      }
    }
    int32_t w = 0, h = 0;
    EXPECT_EQ(trl_FileNetTileSize(2500, 1500, 1024, 1024, c.rotation, 3, 0, &w, &h), -1);
  }
}

// ---- Files ----

class FileNetFiles : public FileNetFixture {
 protected:
  // Reads the file's header and its image through the reader and the G4
  // decoder; the packed rows.
  std::vector<Bytes> ReadBack(const Bytes& file, bool banded, int* status) {
    WriteFile(Path("f.fnt"), file);
    FileSpec spec{};
    Stream* s = nullptr;
    EXPECT_EQ(flr_PathToFileSpec(Path("f.fnt").c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
    RastHeaderObject* h = HEL_AllocateHeader();
    std::vector<Bytes> rows;
    *status = HEL_ReadHeader(h, s);
    if (*status == 0) {
      RastHeaderInfo* info = HEL_QueryUsefulInfo(h);
      EXPECT_EQ(info->formatId, banded ? 11 : 7);
      const int width = info->paddedWidth, height = info->paddedLength;
      PipeLine* pipe = ICL_OpenPipeLine();
      Sink sink;
      int r = banded ? TRL_OpenBandedRead(pipe, h, s) : TRL_OpenFileNetRead(pipe, h, s);
      r |= TRL_OpenFlipBits(pipe, 0);
      if (banded)
        r |= TRL_OpenG4G3toTBL(pipe, width, height - 1, width, 64, 16, nullptr) | TRL_OpenCombTileTBLS(pipe, 16);
      else
        r |= TRL_OpenG4G3toTBL(pipe, width, height - 1, std::min(info->tileWidth, width), 64, 16, nullptr) |
             TRL_OpenCombTileTBLS(pipe, 16);
      EXPECT_EQ(r, 0);
      ICL_AddTransToPipe(pipe, SinkStage, &sink, 0, ICL_KIND_SINK);
      *status = ICL_PoolCopy(pipe);
      EXPECT_EQ(pipe->dataError, 0);
      ICL_ClosePipeLine(pipe);
      // The last band stops at the image's height.
      if (*status == 0) {
        EXPECT_EQ(sink.messages.size(), static_cast<size_t>(height));
      }
      for (const Bytes& m : sink.messages) rows.push_back(Paint(ToLine(m), width));
    }
    HEL_FreeHeader(h);
    FLR_Close(s);
    return rows;
  }

};

struct TileStrip {
  uint8_t type;
  uint8_t rows;
  Bytes data;
};

// A tiled file: directory, the 40-byte image header at 968, the tile
// directory and the tiles (each a list of strips). The tiles' rotation is
// the second rotation code (0, 90, 180, 270 degrees for 0 to 3).
Bytes TiledFile(int width, int height, int rotationCode, const std::vector<std::vector<TileStrip>>& tiles) {
  Bytes f(968 + 40 + 8 * tiles.size(), 0);
  bo::putU32BE(&f[0], 0x12345678);
  bo::putU32BE(&f[4], 1);
  bo::putU32BE(&f[8], 1);
  bo::putU32BE(&f[12], 968);
  bo::putU32BE(&f[968], 0x12345678);
  bo::putU16BE(&f[968 + 14], static_cast<uint16_t>(rotationCode));
  bo::putU32BE(&f[968 + 16], 200);
  bo::putU32BE(&f[968 + 24], static_cast<uint32_t>(width));
  bo::putU32BE(&f[968 + 28], static_cast<uint32_t>(height));
  bo::putU32BE(&f[968 + 32], 1024);
  bo::putU32BE(&f[968 + 36], 1024);
  for (size_t t = 0; t < tiles.size(); ++t) {
    Bytes tile(8 + 4 * tiles[t].size(), 0);
    bo::putU32BE(&tile[0], 0x33323349);
    bo::putU32BE(&tile[4], static_cast<uint32_t>(tiles[t].size()));
    for (size_t k = 0; k < tiles[t].size(); ++k) {
      tile[8 + 4 * k] = tiles[t][k].type;
      tile[9 + 4 * k] = tiles[t][k].rows;
      bo::putU16BE(&tile[10 + 4 * k], static_cast<uint16_t>(tiles[t][k].data.size()));
      tile.insert(tile.end(), tiles[t][k].data.begin(), tiles[t][k].data.end());
    }
    bo::putU32BE(&f[1008 + 8 * t], static_cast<uint32_t>(f.size() - 968));
    bo::putU32BE(&f[1012 + 8 * t], static_cast<uint32_t>(tile.size()));
    f.insert(f.end(), tile.begin(), tile.end());
  }
  bo::putU32BE(&f[16], static_cast<uint32_t>(f.size() - 968));
  return f;
}

// The raw rows [y0, y0 + n) of columns [x0, x0 + w) (w a multiple of 8).
Bytes Cut(const std::vector<Bytes>& rows, int x0, int w, int y0, int n) {
  Bytes out;
  for (int y = y0; y < y0 + n; ++y) out.insert(out.end(), rows[y].begin() + x0 / 8, rows[y].begin() + (x0 + w) / 8);
  return out;
}

TEST_F(FileNetFiles, TiledRawAndWhiteStripsReadBack) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  ASSERT_TRUE(Image({"/usr/bin/convert", "-size", "300x150", "pattern:bricks", "-fill", "black", "-draw",
                     "circle 150,75 150,20", "-monochrome", "pbm:-"},
                    &width, &height, &rows));
  // Widths that are whole bytes keep the cut simple; the tile is one.
  width &= ~7;
  for (Bytes& r : rows) r.resize(width / 8);
  ASSERT_LE(width, 1024);
  std::vector<TileStrip> strips;
  for (int y = 0; y < height; y += 64) {
    const int n = std::min(64, height - y);
    if (y == 64)
      strips.push_back({0, static_cast<uint8_t>(n), {}});  // this band as white
    else
      strips.push_back({1, static_cast<uint8_t>(n), Cut(rows, 0, width, y, n)});
  }
  for (int y = 64; y < std::min(128, height); ++y) rows[y].assign(width / 8, 0);
  int status = 0;
  const std::vector<Bytes> back = ReadBack(TiledFile(width, height, 0, {strips}), false, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(back.size(), rows.size());
  for (int y = 0; y < height; ++y) ASSERT_EQ(back[y], rows[y]) << y;
}

TEST_F(FileNetFiles, TiledNarrowColumnFirstAtRotation180) {
  // 2500 x 1500 at rotation 180: tile columns 452, 1024, 1024 wide, rows 476
  // and 1024 high. Every strip is raw with its tile's last column black.
  std::vector<std::vector<TileStrip>> tiles;
  const int widths[3] = {452, 1024, 1024}, heights[2] = {476, 1024};
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      std::vector<TileStrip> strips;
      const int lineBytes = (widths[col] + 7) / 8;
      for (int y = 0; y < heights[row]; y += 64) {
        const int n = std::min(64, heights[row] - y);
        Bytes data;
        for (int k = 0; k < n; ++k) {
          Bytes line = Row(lineBytes * 8, {{widths[col] - 1, widths[col]}});
          data.insert(data.end(), line.begin(), line.end());
        }
        strips.push_back({1, static_cast<uint8_t>(n), data});
      }
      tiles.push_back(strips);
    }
  }
  WriteFile(Path("r.fnt"), TiledFile(2500, 1500, 2, tiles));
  FileSpec spec{};
  Stream* s = nullptr;
  ASSERT_EQ(flr_PathToFileSpec(Path("r.fnt").c_str(), &spec), 0);
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_EQ(HEL_ReadHeader(h, s), 0);
  PipeLine* pipe = ICL_OpenPipeLine();
  Sink sink;
  ASSERT_EQ(TRL_OpenFileNetRead(pipe, h, s), 0);
  ICL_AddTransToPipe(pipe, SinkStage, &sink, 0, ICL_KIND_SINK);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  HEL_FreeHeader(h);
  FLR_Close(s);
  // 8 strips for the short row, 16 for the full one.
  ASSERT_EQ(sink.chains.size(), 24u);
  for (size_t band : {size_t{0}, size_t{7}, size_t{8}, size_t{23}}) {
    ASSERT_EQ(sink.chains[band].size(), 3u);
    const int rowsOf = band == 7 ? 476 - 7 * 64 : 64;
    for (int col = 0; col < 3; ++col) {
      const std::vector<Bytes> lines = DecodeG4(Reversed(sink.chains[band][col]), widths[col], rowsOf);
      ASSERT_EQ(lines.size(), static_cast<size_t>(rowsOf)) << band << " " << col;
      EXPECT_EQ(lines[0], Row(widths[col], {{widths[col] - 1, widths[col]}})) << band << " " << col;
    }
  }
  // The whole image through the tiled G4 decoder laid out by the rotation
  // and the tile combiner: 1500 lines, each black at the last column of
  // every tile (the narrow one first).
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
  h = HEL_AllocateHeader();
  ASSERT_EQ(HEL_ReadHeader(h, s), 0);
  RastHeaderInfo* info = HEL_QueryUsefulInfo(h);
  int32_t rotation = 0;
  std::memcpy(&rotation, info->formatArea, sizeof rotation);
  EXPECT_EQ(rotation, 180);
  pipe = ICL_OpenPipeLine();
  Sink whole;
  ASSERT_EQ(TRL_OpenFileNetRead(pipe, h, s) | TRL_OpenFlipBits(pipe, 0) |
                trl_OpenFileNetG4toTBL(pipe, 2500, 1500, 1024, 1024, 64, rotation) | TRL_OpenCombTileTBLS(pipe, 16),
            0);
  ICL_AddTransToPipe(pipe, SinkStage, &whole, 0, ICL_KIND_SINK);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(pipe->dataError, 0);
  ICL_ClosePipeLine(pipe);
  HEL_FreeHeader(h);
  FLR_Close(s);
  ASSERT_EQ(whole.messages.size(), 1500u);
  const Bytes want = Row(2500, {{451, 452}, {1475, 1476}, {2499, 2500}});
  for (size_t y = 0; y < whole.messages.size(); ++y) ASSERT_EQ(Paint(ToLine(whole.messages[y]), 2500), want) << y;
}

// A banded file: the 8-byte header, the band directory, the bands.
Bytes BandedFile(int width, int height, const std::vector<TileStrip>& bands) {
  Bytes f(8 + 4 * bands.size(), 0);
  f[0] = 2;
  f[1] = 16;
  bo::putU16BE(&f[2], static_cast<uint16_t>(bands.size()));
  bo::putU16BE(&f[4], static_cast<uint16_t>(width));
  bo::putU16BE(&f[6], static_cast<uint16_t>(height));
  for (size_t k = 0; k < bands.size(); ++k) {
    f[8 + 4 * k] = bands[k].type;
    f[9 + 4 * k] = bands[k].rows;
    bo::putU16BE(&f[10 + 4 * k], static_cast<uint16_t>(bands[k].data.size()));
  }
  for (const TileStrip& b : bands) f.insert(f.end(), b.data.begin(), b.data.end());
  return f;
}

TEST_F(FileNetFiles, BandedRawBandsReadBack) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  ASSERT_TRUE(Image({"pbmmake", "-gray", "96", "130"}, &width, &height, &rows));
  std::vector<TileStrip> bands;
  for (int y = 0; y < height; y += 64) {
    const int n = std::min(64, height - y);
    bands.push_back({1, static_cast<uint8_t>(n), Cut(rows, 0, width, y, n)});
  }
  ASSERT_EQ(bands.size(), 3u);
  int status = 0;
  const std::vector<Bytes> back = ReadBack(BandedFile(width, height, bands), true, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(back.size(), rows.size());
  for (int y = 0; y < height; ++y) ASSERT_EQ(back[y], rows[y]) << y;
}

TEST_F(FileNetFiles, LargeG4BandFailsWithItsCode) {
  msg_ResetState();
  tarvex::test::CurrentDir cwd(dir_.path());
  tarvex::test::UserFolder user(dir_.path());  // the log lies there
  ASSERT_EQ(MSG_Login("read.log", MSG_MODE_LOG), 0);
  int status = 0;
  ReadBack(BandedFile(64, 10, {{6, 10, Bytes(65000, 0)}}), true, &status);
  EXPECT_EQ(status, ICL_ERROR);
  MSG_Logout();
  const Bytes raw = ReadFile(Path("TARVEX.LOG"));
  const std::string log(raw.begin(), raw.end());
  // The strip's code (-6) is the strip decoder's, checked above.
  const size_t routine = log.find("Routine 2601");
  ASSERT_NE(routine, std::string::npos) << log;
  EXPECT_NE(log.find("'FileNet Datei ist defekt.'", routine), std::string::npos) << log;
  msg_ResetState();
}

TEST_F(FileNetFiles, ShortBandBecomesWhite) {
  // The band's length runs past the file's end: the band reads white.
  Bytes f = BandedFile(64, 10, {{1, 10, Bytes(80, 0xFF)}});
  f.resize(f.size() - 40);
  int status = 0;
  const std::vector<Bytes> back = ReadBack(f, true, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(back.size(), 10u);
  for (const Bytes& r : back) EXPECT_EQ(r, Bytes(8, 0));
}

}  // namespace
