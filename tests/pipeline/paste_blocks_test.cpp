// Paste blocks: the DGN line builder's stored lines for each line kind and
// coding (with lines packed by libtiff as the independent coder), the older
// paste block's Group 4 data, and the newer block's whole raster files made
// by libtiff, ImageMagick and netpbm read back equal the tools' decoding.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "load_support.h"
#include "tarvex_elements.h"
#include "tarvexplat.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace loadtest {
using testpipe::Bytes;

namespace {

// Fixture that owns what the tests allocate: rasters and colour tables are gathered in two lists
// and freed in TearDown, so a test that stops at a failed ASSERT still releases them. A raster or
// table made in a test must therefore go through Keep, ReadV3 or the tables list, and must not
// also be freed by hand.
class PasteBlocks : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // The header library's formats: registered again when a test before
    // closed the library (as the JPEG and scanning tests do).
    if (hel_GetFirstForm() == nullptr) ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    icl_ResetState();
    mode = MSG_GetCurMode();
    // Clears the bit of value 2 in the message mode while a test runs and leaves the other bits
    // alone. The mode is global, so the whole old value is saved first and put back in TearDown.
    MSG_ChangeMode(mode & ~2);
  }
  void TearDown() override {
    MSG_ChangeMode(mode);
    for (void* r : rasters) RSL_FreeRast(r);
    for (ColourTable* t : tables) QEL_CLOR_Free(t);
  }
  // Registers a raster for TearDown and passes it through, so a call can be wrapped in place. Null
  // is passed on but not listed, which lets tests wrap a result before they assert on it.
  void* Keep(void* r) {
    if (r != nullptr) rasters.push_back(r);
    return r;
  }
  std::string Path(const std::string& name) const { return tmp.path() + "/" + name; }
  // Runs a tool and tells whether it exited with 0. Status 127 means the command was not found;
  // its name then goes into missing, which callers use to choose between skipping the test and
  // failing it.
  bool Tool(const std::vector<std::string>& argv, const std::string& stdoutFile = "") {
    tarvex::test::ToolRun how;
    how.stdoutPath = stdoutFile;
    const int status = tarvex::test::runTool(argv, how).status;
    if (status == 127) missing = argv[0];
    return status == 0;
  }
  // The stored lines of a built raster, as the units its blocks hold.
  static std::vector<Bytes> StoredLines(void* raster) {
    std::vector<Bytes> lines;
    // The area is first and last column, then first and last row, both ends included, hence the
    // minus 1. For a raster 100 wide and 1 long it is {0, 99, 0, 0}.
    int32_t area[4] = {0, RSL_GetWidth(raster) - 1, 0, RSL_GetLength(raster) - 1};
    RastCon* con = RSL_OpenRast(raster, area, RSL_MODE_READ);
    if (con == nullptr) return lines;
    uint32_t count = 0;
    // Blocks are fetched until null comes back. Each holds packed lines: a two-byte length, low
    // byte first, then that many bytes. A block starting 06 00 has a 6-byte line at offset 2 and
    // its next length at offset 8.
    while (uint8_t* block = RSL_NGetBlock(con, 0, &count)) {
      size_t at = 0;
      while (at + 2 <= count) {
        const size_t n = block[at] | (block[at + 1] << 8);
        // A length that runs past the block's byte count ends the walk of this block, so nothing
        // is copied from beyond it.
        if (at + 2 + n > count) break;
        lines.emplace_back(block + at + 2, block + at + 2 + n);
        at += 2 + n;
      }
    }
    RSL_CloseRast(con);
    return lines;
  }
  // A V3 read of the bytes from the given position of a memory stream.
  int32_t ReadV3(const std::string& bytes, PasteElement* e, int32_t at = 0) {
    Stream* s = nullptr;
    // The -9 is this helper's own value for a stream that did not open, kept apart from the -1
    // that tests expect of a refused read.
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) return -9;
    FLR_Seek(s, at, FLR_SEEK_SET);
    const int32_t r = PIL_PasteV3Read(s, e);
    FLR_Close(s);
    // Raster and table are registered whatever the read returned, so a partly filled element is
    // released too. The caller may use both until the test ends but does not own them.
    Keep(e->raster);
    if (e->colourTable != nullptr) tables.push_back(e->colourTable);
    return r;
  }

  tarvex::test::TempDir tmp;
  std::string missing;
  std::vector<void*> rasters;
  std::vector<ColourTable*> tables;
  uint32_t mode = 0;
};

// A bilevel test pattern: rows of varying runs, row y column x black (1).
uint8_t PatternBit(int x, int y) { return static_cast<uint8_t>(((x * 7 + y * 3) / (1 + (y % 5))) % 3 == 0); }
// Wraps at 256: column 20 of row 0 gives 260, stored as 4. Neighbouring columns differ by 13
// modulo 256, so no two adjacent pixels of a row are equal.
uint8_t PatternGrey(int x, int y) { return static_cast<uint8_t>((x * 13 + y * 29) & 0xFF); }

// Packs a row with the leftmost pixel in the highest bit: x = 9 sets 0x40 in byte 1. The buffer
// starts at zero, so the unused bits of the last byte stay white; a width of 203 takes 26 bytes
// and leaves 5 such bits.
Bytes MsbRow(int width, int y) {
  Bytes row((width + 7) / 8, 0);
  for (int x = 0; x < width; ++x)
    if (PatternBit(x, y) != 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return row;
}

// The expected image, built from the same pixel functions that feed libtiff, one value per pixel
// and row by row. In a bilevel image 1 is black, so decoded rasters must use that sense to compare
// equal.
Image Pattern(int width, int height, bool grey) {
  Image im;
  im.width = width;
  im.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) im.px.push_back(grey ? PatternGrey(x, y) : PatternBit(x, y));
  return im;
}

// Writes run lengths as 16-bit values, low byte first, whatever the host's byte order: 500 becomes
// F4 01.
Bytes PasteBlocksRuns(std::initializer_list<uint16_t> runs) {
  Bytes b;
  for (uint16_t r : runs) {
    b.push_back(static_cast<uint8_t>(r & 0xFF));
    b.push_back(static_cast<uint8_t>(r >> 8));
  }
  return b;
}

// Each row of the pattern coded by libtiff in a strip of its own, and the
// coded strips as they are in the file.
std::vector<Bytes> LibtiffRows(const std::string& path, int width, int height, bool grey, uint16_t compression,
                               bool oneStrip = false) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, grey ? 8 : 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // MINISWHITE makes a 1 bit black, the sense of PatternBit, so the bits need no inversion before
  // or after coding. Grey uses the opposite sense, with 0 as black.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
  // One row per strip makes each strip a complete coded line that can be handed to the line
  // builder. Group 4 codes each row against the one above it, so its rows must share one strip
  // whatever oneStrip says.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, oneStrip || compression == COMPRESSION_CCITTFAX4 ? height : 1);
  std::vector<uint8_t> row(grey ? width : (width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    if (grey) {
      for (int x = 0; x < width; ++x) row[x] = PatternGrey(x, y);
    } else {
      const Bytes m = MsbRow(width, y);
      std::copy(m.begin(), m.end(), row.begin());
    }
    // A failed write gives an empty list, as a failed open does; callers see it through their
    // assertion on the number of strips.
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0) {
      TIFFClose(t);
      return {};
    }
  }
  TIFFClose(t);
  std::vector<Bytes> strips;
  // The file is opened again to fetch the strips as stored. TIFFReadRawStrip does no decoding, so
  // the bytes still carry the requested compression.
  t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return {};
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    Bytes raw(TIFFRawStripSize(t, s));
    const tmsize_t n = TIFFReadRawStrip(t, s, raw.data(), static_cast<tmsize_t>(raw.size()));
    // The buffer is cut to the bytes really read, since its size is later passed on as the line's
    // byte count. A failed read leaves an empty strip in its place, so the strip numbers still
    // match the rows.
    raw.resize(n < 0 ? 0 : static_cast<size_t>(n));
    strips.push_back(raw);
  }
  TIFFClose(t);
  return strips;
}

// Kind 9 is uncompressed bits, 10 PackBits and 12 a list of 16-bit runs that starts with white. A
// stored TBL line lists the 1-based columns where the colour changes, starting from white, then
// three entries of width + 1. Width 20 with the byte 0x0F has columns 1 to 4 white, 5 to 8 black
// and the rest white: 5, 9, 21, 21, 21.
TEST_F(PasteBlocks, LineKindsGiveTheStoredTblLines) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t kind;
    // For kinds 9 and 10 this is the number of coded bytes; for kind 12 it is a number of pixels
    // at which the runs stop. With runs 10, 20, 70, 5 and count 50 the sums are 10, 30, 100: the
    // third passes 50, so it is stored and the 5 is not read.
    int32_t count;
    Bytes bytes;
    // Each run of kind 12 adds an entry for its end, even at the line's end, so {10, 20, 70} on
    // 100 columns gives 11, 31, 101 and then the three closing 101s. In the PackBits case FF 00
    // repeats a white byte twice and 00 F0 is one literal byte: black covers columns 17 to 20,
    // giving 17 and 21.
    std::vector<uint16_t> entries;
  } cases[] = {
      {"white uncompressed", 100, 9, 13, Bytes(13, 0), {101, 101, 101}},
      {"black uncompressed", 16, 9, 2, Bytes{0xFF, 0xFF}, {1, 17, 17, 17}},
      {"one byte of a longer line: white beyond", 20, 9, 1, Bytes{0x0F}, {5, 9, 21, 21, 21}},
      {"runs bounded by the count", 100, 12, 100, PasteBlocksRuns({10, 20, 70}), {11, 31, 101, 101, 101, 101}},
      {"the run that passes the count is the last",
       100,
       12,
       50,
       PasteBlocksRuns({10, 20, 70, 5}),
       {11, 31, 101, 101, 101, 101}},
      {"black first", 100, 12, 100, PasteBlocksRuns({0, 40, 60}), {1, 41, 101, 101, 101, 101}},
      {"count 0 stores no runs", 100, 12, 0, PasteBlocksRuns({10, 20}), {101, 101, 101}},
      {"a run past the line ends at its end", 100, 12, 100, PasteBlocksRuns({10, 500}), {11, 101, 101, 101, 101}},
      {"PackBits run of white then literal", 24, 10, 4, Bytes{0xFF, 0x00, 0x00, 0xF0}, {17, 21, 25, 25, 25}},
      {"PackBits short of the line: white beyond", 24, 10, 2, Bytes{0x00, 0x80}, {1, 2, 25, 25, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* b = PIL_BuildPaste_Open(c.width, 1, RSL_DT_TBL);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b, c.kind, c.count, c.bytes.data()), 0);
    void* r = Keep(PIL_BuildPaste_Close(b));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetDataType(r), RSL_DT_TBL);
    const std::vector<Bytes> lines = StoredLines(r);
    ASSERT_EQ(lines.size(), 1u);
    // Two bytes per entry. The size is checked apart from the entries, so a stray odd byte at the
    // end of the line would show.
    EXPECT_EQ(lines[0].size(), c.entries.size() * 2);
    EXPECT_EQ(testpipe::Entries(lines[0]), c.entries);
  }
}

TEST_F(PasteBlocks, RunsStopAtTheEndOfTheBytes) {
  void* b = PIL_BuildPaste_Open(100, 2, RSL_DT_TBL);
  ASSERT_NE(b, nullptr);
  // Zero runs never pass the count: the bytes end the line.
  const Bytes zeros(64, 0);
  // This entry point also takes the number of bytes available, here 6, or three runs. Each zero
  // run changes colour without moving on, so column 1 is stored three times before the closing
  // 101s.
  EXPECT_EQ(pil_BuildPaste_AddLine(b, 12, 100, zeros.data(), 6), 0);
  const Bytes odd = PasteBlocksRuns({10, 20});
  // Three bytes hold the run of 10 and half of the next one. The half is dropped, which leaves 11
  // and the three closing entries.
  EXPECT_EQ(pil_BuildPaste_AddLine(b, 12, 100, odd.data(), 3), 0);
  void* r = Keep(PIL_BuildPaste_Close(b));
  const std::vector<Bytes> lines = StoredLines(r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(testpipe::Entries(lines[0]), (std::vector<uint16_t>{1, 1, 1, 101, 101, 101}));
  EXPECT_EQ(testpipe::Entries(lines[1]), (std::vector<uint16_t>{11, 101, 101, 101}));
}

// The kind must suit the coding the builder was opened with. The count and the zero bytes are the
// same for each pair, so the pair alone decides the refusal.
TEST_F(PasteBlocks, RefusedLines) {
  struct Case {
    const char* what;
    int32_t coding;
    int32_t kind;
  } cases[] = {
      {"PackBits line on colour", RSL_DT_RGB, 10}, {"uncompressed line on colour", RSL_DT_RGB, 9},
      {"runs on 8-bit", RSL_DT_BYTE, 12},           {"runs on PackBits", RSL_DT_PACKBITS, 12},
      {"unknown kind", RSL_DT_TBL, 11},             {"uncompressed on PackBits", RSL_DT_PACKBITS, 9},
  };
  const Bytes line(64, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* b = PIL_BuildPaste_Open(32, 1, c.coding);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b, c.kind, 4, line.data()), -1);
    // A refused line does not spoil the builder: closing it still yields a raster, although its
    // one row was not added.
    EXPECT_NE(Keep(PIL_BuildPaste_Close(b)), nullptr);
  }
  EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(nullptr, 9, 4, line.data()), -1);
  EXPECT_EQ(PIL_BuildPaste_Close(nullptr), nullptr);
  // Widths 0 and 65536 lie just outside the accepted range; 65535 is opened in the wide line test.
  EXPECT_EQ(PIL_BuildPaste_Open(0, 1, RSL_DT_TBL), nullptr);
  EXPECT_EQ(PIL_BuildPaste_Open(65536, 1, RSL_DT_TBL), nullptr);
}

// A stored line's length is a 16-bit byte count, so it cannot reach 32768 two-byte entries. Bytes
// of 0x55 change colour at nearly every one of 65535 columns, about twice that many, and must be
// refused.
TEST_F(PasteBlocks, WideLinesAreSizedByTheWidth) {
  // Every column a change: more than a TBL line holds, refused without
  // writing past the line buffer; a line of fewer changes is kept.
  struct Case {
    int32_t kind;
    Bytes bytes;
    int expected;
  } cases[] = {
      {9, Bytes(8192, 0x55), -1},
      {10, Bytes{0x81, 0x55, 0x81, 0x55, 0x81, 0x55, 0x81, 0x55}, -1},
      {9, Bytes(1200, 0x0F), 0},
  };
  for (const Case& c : cases) {
    void* b = PIL_BuildPaste_Open(65535, 1, RSL_DT_TBL);
    ASSERT_NE(b, nullptr);
    Bytes bytes = c.bytes;
    // The bytes in the table for this kind are replaced here by a line long enough to cover the
    // full width.
    if (c.kind == 10) {
      // 64 runs of 128 bytes cover the line.
      bytes.clear();
      // 0x81 is -127 as a signed byte, which PackBits reads as 128 copies of the next byte. 64
      // such pairs give 8192 bytes, or 65536 bits, one more than the width, from only 128 coded
      // bytes.
      for (int k = 0; k < 64; ++k) bytes.insert(bytes.end(), {0x81, 0x55});
    }
    EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b, c.kind, static_cast<int32_t>(bytes.size()), bytes.data()), c.expected);
    void* r = Keep(PIL_BuildPaste_Close(b));
    if (c.expected == 0) {
      const std::vector<Bytes> lines = StoredLines(r);
      ASSERT_EQ(lines.size(), 1u);
      // Each 0x0F byte gives two changes, to black at its fifth column and back to white just
      // after its last. 1200 bytes make 2400 entries, plus 3 closing ones, at two bytes each: 4806
      // bytes.
      EXPECT_EQ(lines[0].size(), (1200u * 2 + 3) * 2);
    }
  }
}

TEST_F(PasteBlocks, LibtiffRowsBuildTheImage) {
  // A width that is not a multiple of 8 leaves padding bits in the last byte of a bilevel row;
  // they must not appear as pixels or changes.
  constexpr int kW = 203, kH = 37;
  struct Case {
    const char* what;
    int32_t coding;
    int32_t kind;
    bool grey;
    uint16_t compression;
  } cases[] = {
      {"bilevel uncompressed", RSL_DT_TBL, 9, false, COMPRESSION_NONE},
      {"bilevel PackBits", RSL_DT_TBL, 10, false, COMPRESSION_PACKBITS},
      {"grey uncompressed", RSL_DT_BYTE, 9, true, COMPRESSION_NONE},
      {"grey PackBits unpacked", RSL_DT_BYTE, 10, true, COMPRESSION_PACKBITS},
      {"grey PackBits kept", RSL_DT_PACKBITS, 10, true, COMPRESSION_PACKBITS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Bytes> rows = LibtiffRows(Path("rows.tif"), kW, kH, c.grey, c.compression);
    ASSERT_EQ(rows.size(), size_t(kH));
    void* b = PIL_BuildPaste_Open(kW, kH, c.coding);
    ASSERT_NE(b, nullptr);
    // The builder has no row argument: lines land in the order they are added, so the strips must
    // be passed from the top row down.
    for (const Bytes& row : rows)
      ASSERT_EQ(PIL_BuildPaste_AddDGN88Line(b, c.kind, static_cast<int32_t>(row.size()), row.data()), 0);
    void* r = Keep(PIL_BuildPaste_Close(b));
    ASSERT_NE(r, nullptr);
    // The raster keeps the coding asked for at Open. PackBits rows can thus be unpacked into a
    // byte raster or kept packed, and both must decode to the same pixels.
    EXPECT_EQ(RSL_GetDataType(r), c.coding);
    const Image got = ReadRaster(r);
    const Image want = Pattern(kW, kH, c.grey);
    EXPECT_EQ(Differences(got, want), 0u) << FirstDifference(got, want);
  }
}

TEST_F(PasteBlocks, BuildersKeepTheirOwnBuffers) {
  // Two builders open at once do not share line buffers.
  void* a = PIL_BuildPaste_Open(16, 1, RSL_DT_TBL);
  void* b = PIL_BuildPaste_Open(8, 1, RSL_DT_TBL);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const Bytes black{0xFF, 0xFF};
  const Bytes white{0x00};
  // The line for a is added after b was opened, and the widths and colours differ. A shared buffer
  // would show as entries of 9 in the 16-column line or as black in the white one.
  EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(a, 9, 2, black.data()), 0);
  EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b, 9, 1, white.data()), 0);
  void* ra = Keep(PIL_BuildPaste_Close(a));
  void* rb = Keep(PIL_BuildPaste_Close(b));
  EXPECT_EQ(testpipe::Entries(StoredLines(ra).at(0)), (std::vector<uint16_t>{1, 17, 17, 17}));
  EXPECT_EQ(testpipe::Entries(StoredLines(rb).at(0)), (std::vector<uint16_t>{9, 9, 9}));
}

TEST_F(PasteBlocks, VersionTwoReadsGroupFourData) {
  constexpr int kW = 301, kH = 45;
  const std::vector<Bytes> strips = LibtiffRows(Path("g4.tif"), kW, kH, false, COMPRESSION_CCITTFAX4);
  ASSERT_EQ(strips.size(), 1u);
  // The block stands behind other data: the read starts at the position.
  std::string bytes = "record";
  bytes.append(strips[0].begin(), strips[0].end());
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
  // Skips the 6 bytes of "record", so decoding must begin at the stream's position and not at its
  // start.
  FLR_Seek(s, 6, FLR_SEEK_SET);
  // The length comes before the width here, the reverse of PIL_BuildPaste_Open. Group 4 data
  // carries no dimensions, so the caller has to supply them.
  void* r = Keep(PIL_PasteV2Read(s, kH, kW));
  FLR_Close(s);
  ASSERT_NE(r, nullptr);
  // The raster stays in Group 4 coding. It is decoded by ReadRaster after the stream is closed, so
  // it must not depend on the stream.
  EXPECT_EQ(RSL_GetDataType(r), RSL_DT_G4);
  EXPECT_EQ(RSL_GetWidth(r), kW);
  EXPECT_EQ(RSL_GetLength(r), kH);
  const Image got = ReadRaster(r);
  const Image want = Pattern(kW, kH, false);
  EXPECT_EQ(Differences(got, want), 0u) << FirstDifference(got, want);
}

// Maps the TIFF orientation tag to the paste's rotation code. Codes 0 to 3 are the unmirrored
// orientations 1, 8, 3 and 6, each a further quarter turn; codes 4 to 7 are the mirrored ones.
TEST_F(PasteBlocks, VersionThreeRotationCodes) {
  struct Case {
    uint16_t orientation;
    uint8_t code;
  } cases[] = {{1, 0}, {8, 1}, {3, 2}, {6, 3}, {2, 4}, {7, 5}, {4, 6}, {5, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const std::string path = Path("o.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    TIFFSetField(t, TIFFTAG_ORIENTATION, c.orientation);
    // The two resolutions differ so that a swap of the axes would be noticed.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    uint8_t row[2] = {0xF0, 0x0F};
    for (int y = 0; y < 4; ++y) TIFFWriteScanline(t, row, y, 0);
    TIFFClose(t);
    PasteElement e{};
    // Starts from a nonzero code, so the first case proves that the read writes 0 for orientation
    // 1 and does not merely leave the field alone.
    e.rotation = 2;
    ASSERT_EQ(ReadV3(tarvex::test::readFile(path), &e), 0);
    EXPECT_EQ(e.rotation, c.code);
    EXPECT_EQ(e.resolutionX, 300u);
    EXPECT_EQ(e.resolutionY, 150u);
    ASSERT_NE(e.colourTable, nullptr);
    EXPECT_EQ(e.colourTable->bitsPerPixel, 1);
  }
}

// Reads files made by one tool and compares them with what a second, independent decoder makes of
// the same file. Colour reduction by convert thus cannot cause a mismatch, since the comparison is
// not with the original drawing.
TEST_F(PasteBlocks, VersionThreeFilesEqualTheToolsDecoding) {
  struct Case {
    const char* file;
    std::vector<std::string> make;        // IN: the drawing, OUT: the file
    std::vector<std::string> decode;      // OUT: the file; writes PNM to stdout
  } cases[] = {
      {"d.png", {"/usr/bin/convert", "IN", "-colors", "16", "-type", "Palette", "OUT"}, {"pngtopnm", "OUT"}},
      {"g.png", {"/usr/bin/convert", "IN", "-colorspace", "Gray", "-depth", "8", "OUT"}, {"pngtopnm", "OUT"}},
      {"b.png", {"/usr/bin/convert", "IN", "-monochrome", "OUT"}, {"pngtopnm", "OUT"}},
      {"d.pcx", {"/usr/bin/convert", "IN", "-colors", "16", "-type", "Palette", "OUT"}, {"pcxtoppm", "OUT"}},
      {"c.pcx", {"/usr/bin/convert", "IN", "-type", "TrueColor", "OUT"}, {"pcxtoppm", "OUT"}},
      {"b.pcx", {"/usr/bin/convert", "IN", "-monochrome", "OUT"}, {"pcxtoppm", "OUT"}},
  };
  const std::string drawing = Path("drawing.ppm");
  if (!Tool({"/usr/bin/convert", "-size", "97x61", "gradient:red-blue", "-fill", "yellow", "-draw",
             "circle 40,30 60,30", "-fill", "black", "-draw", "rectangle 3,3 30,12", drawing})) {
    // A missing tool skips the test, while a tool that ran and failed is an error.
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    FAIL() << "convert failed";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = Path(c.file);
    // Takes the argument list by value, so the table keeps its IN and OUT markers while the copy
    // receives the real paths.
    auto fill = [&](std::vector<std::string> argv) {
      for (std::string& a : argv) a = a == "IN" ? drawing : a == "OUT" ? out : a;
      return argv;
    };
    ASSERT_TRUE(Tool(fill(c.make))) << missing;
    const std::string pnm = Path(std::string(c.file) + ".pnm");
    if (!Tool(fill(c.decode), pnm)) {
      if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
      FAIL() << "decode failed";
    }
    Image want = FromPnm(pnm);
    PasteElement e{};
    ASSERT_EQ(ReadV3(tarvex::test::readFile(out), &e, 0), 0);
    ASSERT_NE(e.raster, nullptr);
    int32_t form = 0;
    Image got = ReadRaster(e.raster, &form);
    // A byte raster may hold palette indices, so its values are looked up in the colour table
    // first. The tool's channel count decides whether the result has three channels or one.
    if (form == TRL_FORM_BYTE) got = ThroughPalette(got, e.colourTable, want.channels == 3);
    if (form == TRL_FORM_TBL) {
      // Bilevel: the tool's grey or colour decoding as black and white.
      want = FirstChannel(want);
      // Values above 1 mean the tool wrote grey or colour levels, where 0 is black. They are
      // turned into the raster's sense: 0 becomes 1 and 255 becomes 0. Values of 0 and 1 are
      // compared as they stand.
      if (std::any_of(want.px.begin(), want.px.end(), [](uint8_t p) { return p > 1; }))
        for (uint8_t& p : want.px) p = p < 128 ? 1 : 0;
    }
    // A one-channel decoding of a file that reads as colour is widened by repeating each value, so
    // 40 becomes 40, 40, 40 and the two images have the same layout.
    if (got.channels == 3 && want.channels == 1) {
      Image rgb = want;
      rgb.channels = 3;
      rgb.px.clear();
      for (uint8_t p : want.px) rgb.px.insert(rgb.px.end(), {p, p, p});
      want = rgb;
    }
    EXPECT_EQ(Differences(got, want), 0u) << FirstDifference(got, want);
  }
}

TEST_F(PasteBlocks, VersionThreeAtAPositionAndDamaged) {
  const std::string path = Path("p.tif");
  const std::vector<Bytes> strips = LibtiffRows(path, 40, 10, false, COMPRESSION_NONE, true);
  ASSERT_EQ(strips.size(), 1u);
  const std::string file = tarvex::test::readFile(path);
  // A block within a file: the header's offsets count from its position.
  PasteElement e{};
  // The 17 leading bytes shift the whole file, while the offsets stored in the TIFF stay as they
  // were. A reader that took them from the start of the stream would land 17 bytes too early.
  ASSERT_EQ(ReadV3(std::string(17, 'x') + file, &e, 17), 0);
  EXPECT_EQ(Differences(ReadRaster(e.raster), Pattern(40, 10, false)), 0u);
  // The cut file keeps the 8-byte TIFF header and 4 more bytes, too few for even one directory
  // entry, so the header points at a directory that is not there.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"noise", std::string(300, '\xA5')},
      {"TIFF cut in its header", file.substr(0, 12)},
  };
  for (const Case& c : cases) {
    PasteElement d{};
    // The expected -1 comes from the paste reader. ReadV3 would give -9 if the stream had not
    // opened, so the empty case also shows that a stream of zero bytes opens.
    EXPECT_EQ(ReadV3(c.bytes, &d), -1) << c.what;
    EXPECT_EQ(d.raster, nullptr) << c.what;
  }
}

TEST_F(PasteBlocks, WritingNeedsARasterAndADepth) {
  void* b = PIL_BuildPaste_Open(8, 1, RSL_DT_TBL);
  ASSERT_NE(b, nullptr);
  void* r = Keep(PIL_BuildPaste_Close(b));
  std::string buffer(64, '\0');
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenMemory(buffer.data(), FLR_MODE_WRITE, static_cast<uint32_t>(buffer.size()), &s), 0);
  PasteElement none{};
  // The element has neither raster nor colour table.
  EXPECT_EQ(PIL_PasteWrite(s, &none), -1);
  PasteElement four{};
  four.raster = r;
  four.colourTable = QEL_CLOR_Alloc(16);
  ASSERT_NE(four.colourTable, nullptr);
  tables.push_back(four.colourTable);
  // Depth 4 is set on an otherwise complete element, so the depth is the ground for refusal. The
  // table goes into the list first, to be freed at the end of the test.
  four.colourTable->bitsPerPixel = 4;
  EXPECT_EQ(PIL_PasteWrite(s, &four), -1);
  // A seek by 0 from the current position returns that position. It covers both refused writes:
  // the checks must come before the first byte goes out.
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0) << "nothing written";
  FLR_Close(s);
}

// Pastes read from files of outside tools are written as blocks (alone, and
// after other bytes of a file): libtiff's tiffinfo accepts the block alone,
// tifftopnm decodes it as the tool decoded the source, and the block read
// back at its position holds the same pixels and colours.
TEST_F(PasteBlocks, WrittenBlocksPassTiffinfoAndReadBack) {
  struct Case {
    const char* file;
    std::vector<std::string> make;  // IN: the drawing, OUT: the file
    int bits;                       // of the paste's colour table
  } cases[] = {
      {"b.png", {"/usr/bin/convert", "IN", "-monochrome", "OUT"}, 1},
      {"g.png", {"/usr/bin/convert", "IN", "-colorspace", "Gray", "-depth", "8", "OUT"}, 8},
      {"c.pcx", {"/usr/bin/convert", "IN", "-type", "TrueColor", "OUT"}, 24},
  };
  const std::string drawing = Path("drawing.ppm");
  if (!Tool({"/usr/bin/convert", "-size", "97x61", "gradient:red-blue", "-fill", "yellow", "-draw",
             "circle 40,30 60,30", "-fill", "black", "-draw", "rectangle 3,3 30,12", drawing})) {
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    FAIL() << "convert failed";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = Path(c.file);
    std::vector<std::string> make = c.make;
    for (std::string& a : make) a = a == "IN" ? drawing : a == "OUT" ? source : a;
    ASSERT_TRUE(Tool(make)) << missing;
    PasteElement e{};
    ASSERT_EQ(ReadV3(tarvex::test::readFile(source), &e), 0);
    ASSERT_NE(e.colourTable, nullptr);
    ASSERT_EQ(e.colourTable->bitsPerPixel, c.bits);
    int32_t form = 0;
    // Decoded before any writing and used as the reference for both prefixes. The same element is
    // written twice, so a write must leave its raster intact.
    const Image first = ReadRaster(e.raster, &form);
    // The block is written at the start of a file and again behind 23 other bytes, where its
    // offsets must still count from the block's own first byte.
    for (const size_t prefix : {size_t{0}, size_t{23}}) {
      SCOPED_TRACE(prefix);
      const std::string block = Path("block" + std::to_string(prefix) + ".tif");
      FileSpec spec{};
      ASSERT_EQ(flr_PathToFileSpec(block.c_str(), &spec), 0);
      Stream* s = nullptr;
      ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_CREATE, &s), 0);
      const std::string before(prefix, 'z');
      if (prefix != 0) {
        ASSERT_EQ(FLR_Write(s, before.data(), static_cast<uint32_t>(prefix)), static_cast<int32_t>(prefix));
      }
      const int32_t written = PIL_PasteWrite(s, &e);
      // The position is taken before the close and compared with the file's size below, so a
      // caller can go on writing directly after the block.
      const int32_t end = FLR_Seek(s, 0, FLR_SEEK_CUR);
      FLR_Close(s);
      ASSERT_EQ(written, 0);
      const std::string bytes = tarvex::test::readFile(block);
      EXPECT_EQ(static_cast<size_t>(end), bytes.size()) << "the stream is left at the block's end";
      ASSERT_GT(bytes.size(), prefix + 8);
      EXPECT_EQ(bytes.substr(0, prefix), std::string(prefix, 'z'));
      // Little-endian TIFF header: the byte order mark II, then 42 as a 16-bit value. The explicit
      // length of 4 keeps the zero byte in the string.
      EXPECT_EQ(bytes.substr(prefix, 4), std::string("II*\0", 4));
      // Outside tools expect the TIFF header at the start of the file, so they can check just the
      // block without a prefix.
      if (prefix == 0) {
        const tarvex::test::ToolResult info = tarvex::test::runTool({"tiffinfo", block});
        if (info.status == 127) TARVEX_SKIP_MISSING("tiffinfo");
        EXPECT_EQ(info.status, 0) << info.out;
        // Catches both "Error" and "error", in case tiffinfo reports trouble and still exits with
        // 0.
        EXPECT_EQ(info.out.find("rror"), std::string::npos) << info.out;
        const std::string pnm = Path("block.pnm");
        if (!Tool({"tifftopnm", block}, pnm)) {
          if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
          FAIL() << "tifftopnm failed";
        }
        Image tool = FromPnm(pnm);
        Image mine = first;
        if (form == TRL_FORM_BYTE) mine = ThroughPalette(first, e.colourTable, tool.channels == 3);
        if (form == TRL_FORM_TBL) tool = FirstChannel(tool);
        EXPECT_EQ(Differences(mine, tool), 0u) << FirstDifference(mine, tool);
      }
      PasteElement back{};
      ASSERT_EQ(ReadV3(bytes, &back, static_cast<int32_t>(prefix)), 0);
      int32_t backForm = 0;
      const Image again = ReadRaster(back.raster, &backForm);
      EXPECT_EQ(backForm, form);
      // Compares the raster values themselves, without the palette, so the block must keep the
      // same indices and not just the same visible colours.
      EXPECT_EQ(Differences(again, first), 0u) << FirstDifference(again, first);
      ASSERT_NE(back.colourTable, nullptr);
      EXPECT_EQ(back.colourTable->bitsPerPixel, c.bits);
    }
  }
}

// Every rotation code of a paste, mirrored or not, is written into its block
// and read back as it was.
TEST_F(PasteBlocks, RotationCodesReadBackAsWritten) {
  const std::string source = Path("r.png");
  if (!Tool({"/usr/bin/convert", "-size", "21x13", "xc:white", "-fill", "black", "-draw", "rectangle 2,2 9,6",
             "-monochrome", source})) {
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    FAIL() << "convert failed";
  }
  PasteElement e{};
  ASSERT_EQ(ReadV3(tarvex::test::readFile(source), &e), 0);
  // One element is written eight times with a new code each time, to the same path. Reader and
  // writer must use inverse tables: mixing up two codes on one side alone would show here.
  for (uint8_t code = 0; code < 8; ++code) {
    SCOPED_TRACE(static_cast<int>(code));
    e.rotation = code;
    Stream* s = nullptr;
    const std::string block = Path("rot.tif");
    FileSpec spec{};
    ASSERT_EQ(flr_PathToFileSpec(block.c_str(), &spec), 0);
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_CREATE, &s), 0);
    const int32_t written = PIL_PasteWrite(s, &e);
    FLR_Close(s);
    ASSERT_EQ(written, 0);
    // A fresh element each round, so the code found in it comes from the file and not from the
    // round before.
    PasteElement back{};
    ASSERT_EQ(ReadV3(tarvex::test::readFile(block), &back), 0);
    EXPECT_EQ(back.rotation, code);
  }
}

}  // namespace

}  // namespace loadtest
