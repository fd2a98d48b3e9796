// Raster objects holding CCITT-coded data: strips and tiles coded by tiffcp
// (libtiff) are stored through the raster writer, read back through the
// composed decoder, and compared with libtiff's own decoding of the same
// file; reading from a line inside the raster starts at a restart point.
#include <gtest/gtest.h>

#include "ccitt_support.h"
#include "rslstages_support.h"
#include "reset_all.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace rsltest {

namespace {

#ifdef TARVEX_HAVE_LIBTIFF

constexpr int kWidth = 1000;
constexpr int kHeight = 300;
constexpr int kTile = 256;
constexpr int kTileRows = 64;

// An uncompressed bilevel TIFF (1 black) of the test drawing.
bool writePlain(const std::string& path, const std::vector<Bytes>& rows) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  bool ok = true;
  for (int y = 0; y < kHeight && ok; ++y) ok = TIFFWriteScanline(t, const_cast<uint8_t*>(rows[y].data()), y, 0) >= 0;
  TIFFClose(t);
  return ok;
}

class RslCcitt : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    icl_ResetState();
    ASSERT_TRUE(dir.ok());
    TARVEX_REQUIRE_TOOL("tiffcp");
    ASSERT_TRUE(writePlain(dir.File("plain.tif"), codectest::Drawing(kWidth, kHeight, 3)));
  }
  void TearDown() override {
    for (NRastDataObject* r : rasters) RSL_NFreeRast(r);
  }
  NRastDataObject* Keep(NRastDataObject* r) {
    if (r != nullptr) rasters.push_back(r);
    return r;
  }
  // tiffcp with the given options; the result opened with libtiff.
  TIFF* Coded(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"tiffcp"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.File("plain.tif"));
    args.push_back(dir.File("coded.tif"));
    if (codectest::RunTool(args) != 0) return nullptr;
    return TIFFOpen(dir.File("coded.tif").c_str(), "r");
  }
  codectest::TempDir dir;
  std::vector<NRastDataObject*> rasters;
};

// libtiff's decoding of a one-strip file, row by row.
std::vector<Bytes> libtiffRows(TIFF* t) {
  std::vector<Bytes> rows(kHeight, Bytes(TIFFScanlineSize(t)));
  for (int y = 0; y < kHeight; ++y)
    if (TIFFReadScanline(t, rows[y].data(), y, 0) < 0) return {};
  return rows;
}

Bytes rawStrip(TIFF* t) {
  Bytes raw(TIFFRawStripSize(t, 0));
  const tmsize_t n = TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  raw.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return raw;
}

// The stored coding read back as lines, painted at the image width.
std::vector<Bytes> painted(const ReadBack& rb) {
  std::vector<Bytes> rows;
  for (const Bytes& b : Firsts(rb.units)) rows.push_back(codectest::Paint(codectest::ToLine(b), kWidth));
  return rows;
}

TEST_F(RslCcitt, StripsCodedByTiffcpDecodeAsLibtiffDecodesThem) {
  struct Case {
    std::string compression;
    int32_t type;
  } cases[] = {{"g4", RSL_DT_G4}, {"g3:1d", RSL_DT_G3_STRIP}, {"g3:2d", RSL_DT_G3_2D}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    TIFF* t = Coded({"-c", c.compression, "-r", std::to_string(kHeight)});
    ASSERT_NE(t, nullptr);
    uint16_t fill = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
    ASSERT_EQ(fill, FILLORDER_MSB2LSB);
    const Bytes raw = rawStrip(t);
    const std::vector<Bytes> expected = libtiffRows(t);
    TIFFClose(t);
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(expected.size(), static_cast<size_t>(kHeight));
    // The coded bytes arrive in units of 4096 like a file source's.
    const std::vector<Unit> units = codectest::Chunks(raw, 4096).units;
    Written w = Write(units, WriteData(kHeight, kWidth, kHeight, kWidth, c.type));
    ASSERT_EQ(w.run, 0);
    ASSERT_NE(Keep(w.raster), nullptr);
    EXPECT_EQ(RSL_GetDataType(w.raster), c.type);
    ReadBack rb = Read(w.raster);
    EXPECT_EQ(rb.open, 0);
    EXPECT_EQ(rb.form, TRL_FORM_TBL);
    EXPECT_EQ(rb.width, kWidth);
    EXPECT_EQ(rb.lines, kHeight);
    std::vector<Bytes> got = painted(rb);
    ASSERT_GE(got.size(), static_cast<size_t>(kHeight));
    got.resize(kHeight);
    for (int y = 0; y < kHeight; ++y) ASSERT_EQ(got[y], expected[y]) << "row " << y;
  }
}

class RslTiles : public RslCcitt {
 protected:
  void SetUp() override {
    RslCcitt::SetUp();
    if (IsSkipped()) return;
    TIFF* t = Coded({"-c", "g4", "-t", "-w", std::to_string(kTile), "-l", std::to_string(kTileRows)});
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(TIFFIsTiled(t));
    across = (kWidth + kTile - 1) / kTile;
    down = (kHeight + kTileRows - 1) / kTileRows;
    // libtiff's decoding of every tile, put together as rows of the image.
    expected.assign(kHeight, Bytes((kWidth + 7) / 8, 0));
    Bytes tile(TIFFTileSize(t));
    for (int ty = 0; ty < down; ++ty) {
      Unit unit;
      for (int tx = 0; tx < across; ++tx) {
        const uint32_t index = TIFFComputeTile(t, tx * kTile, ty * kTileRows, 0, 0);
        Bytes raw(TIFFTileSize(t) + 64);
        const tmsize_t n = TIFFReadRawTile(t, index, raw.data(), static_cast<tmsize_t>(raw.size()));
        ASSERT_GT(n, 0);
        raw.resize(static_cast<size_t>(n));
        unit.push_back(raw);
        ASSERT_GT(TIFFReadEncodedTile(t, index, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
        for (int y = 0; y < kTileRows && ty * kTileRows + y < kHeight; ++y)
          for (int x = 0; x < kTile && tx * kTile + x < kWidth; ++x)
            if ((tile[y * (kTile / 8) + x / 8] >> (7 - x % 8)) & 1) {
              const int gx = tx * kTile + x;
              expected[ty * kTileRows + y][gx / 8] |= static_cast<uint8_t>(0x80 >> (gx % 8));
            }
      }
      units.push_back(unit);
    }
    TIFFClose(t);
    Written w = Write(units, WriteData(down * kTileRows, kWidth, kTileRows, kTile, RSL_DT_G4_TILED));
    ASSERT_EQ(w.open, 0);
    ASSERT_EQ(w.run, 0);
    raster = Keep(w.raster);
    ASSERT_NE(raster, nullptr);
  }
  int across = 0;
  int down = 0;
  std::vector<Unit> units;
  std::vector<Bytes> expected;
  NRastDataObject* raster = nullptr;
};

TEST_F(RslTiles, EachTileRowIsABlockWithARestartPointAtItsFirstLine) {
  ASSERT_EQ(raster->stripCount, across);
  for (int s = 0; s < across; ++s) {
    int blocks = 0;
    uint32_t offset = 0;
    for (RastBlock* b = raster->strips[s].blocks; b != nullptr; b = b->next, ++blocks) {
      EXPECT_EQ(b->offset, offset);
      EXPECT_EQ(Bytes(b->data, b->data + b->length), units[blocks][s]);
      offset += b->length;
    }
    EXPECT_EQ(blocks, down);
    int points = 0;
    for (RastSS* p = raster->strips[s].restarts; p != nullptr; p = p->next, ++points) {
      EXPECT_EQ(p->line, points * kTileRows);
      EXPECT_EQ(p->byteOffset, 0u);
      EXPECT_EQ(p->bit, 0u);
    }
    EXPECT_EQ(points, down);
  }
}

TEST_F(RslTiles, TilesDecodeAndJoinAsLibtiffDecodesThem) {
  ReadBack rb = Read(raster);
  EXPECT_EQ(rb.open, 0);
  EXPECT_EQ(rb.run, 0);
  EXPECT_EQ(rb.form, TRL_FORM_TBL);
  EXPECT_EQ(rb.width, across * kTile);  // whole tiles
  EXPECT_EQ(rb.lines, down * kTileRows);
  std::vector<Bytes> got = painted(rb);
  ASSERT_GE(got.size(), static_cast<size_t>(kHeight));
  for (int y = 0; y < kHeight; ++y) ASSERT_EQ(got[y], expected[y]) << "row " << y;
}

TEST_F(RslTiles, ReadFromALineInsideStartsAtTheRestartPointBefore) {
  // First line 70 is lowered to 69; the restart point at or before it is at
  // line 64, so 64 is the first line delivered.
  const int32_t area[4] = {0, kWidth - 1, 70, 200};
  ReadBack rb = Read(raster, area);
  EXPECT_EQ(rb.run, 0);
  EXPECT_EQ(rb.area[2], 64);
  EXPECT_EQ(rb.area[3], 200);
  EXPECT_EQ(rb.lines, 200 - 64 + 1);
  std::vector<Bytes> got = painted(rb);
  ASSERT_GE(got.size(), static_cast<size_t>(rb.lines));
  for (int i = 0; i < rb.lines; ++i) ASSERT_EQ(got[i], expected[64 + i]) << "row " << 64 + i;
  // First line 64 is lowered to 63: the read starts at line 0.
  const int32_t top[4] = {0, kWidth - 1, 64, 100};
  EXPECT_EQ(Read(raster, top).area[2], 0);
  // First line 0 reads from line 0.
  const int32_t zero[4] = {0, kWidth - 1, 0, 10};
  ReadBack z = Read(raster, zero);
  EXPECT_EQ(z.area[2], 0);
  EXPECT_EQ(z.lines, 11);
}

TEST_F(RslTiles, DamagedTileDataEndsInBoundedTime) {
  // Every stored tile overwritten with noise: the decoder reports the bad
  // data and fills the tiles; nothing reads past a block.
  for (int s = 0; s < across; ++s)
    for (RastBlock* b = raster->strips[s].blocks; b != nullptr; b = b->next) {
      const Bytes noise = Noise(b->length, 99 + s);
      std::copy(noise.begin(), noise.end(), b->data);
    }
  ReadBack rb = Read(raster);
  EXPECT_EQ(rb.open, 0);
  EXPECT_EQ(rb.run, 0);
}

#else
TEST(RslCcitt, NeedsLibtiff) { TARVEX_SKIP_MISSING("libtiff"); }
#endif

}  // namespace

}  // namespace rsltest
