// Sources that read coded data by a header's tables (TIFF strips, CALS tile
// rows), the CALS tile writer and the tile-to-line joiner. TIFF files come
// from tiffcp and libtiff; a blank strip is checked by decoding it with
// tiffcp.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pipe_helpers.h"
#include "tarvex_test.h"
#include "tarvex10.h"
#include "tarvex22.h"
#include "reset_all.h"
#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {

namespace {
// Runs a tool, standard output to a file when given: its exit status.
int RunTool(const std::vector<std::string>& argv, const std::string& stdoutPath = "") {
  tarvex::test::ToolRun how;
  how.stdoutPath = stdoutPath;
  return tarvex::test::runTool(argv, how).status;
}
}  // namespace
namespace fs = std::filesystem;

namespace {

// Fixture for one pipeline run: a test writes its data file, fills the header through info (strip
// tables, data type, tile sizes), opens the stage under test on pipe, adds the sink, and lets
// ICL_PoolCopy push every unit through. The order matters, because stages are linked in the order
// they are opened and the sink collects what comes out of the last one.
class FileStages : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // A failed assertion here skips the test body but TearDown still runs, which is why it checks
    // pipe and stream for null.
    ASSERT_FALSE(dir.empty());
    pipe = ICL_OpenPipeLine();
    header = HEL_AllocateHeader();
    ASSERT_NE(header, nullptr);
    info = HEL_QueryUsefulInfo(header);
  }
  void TearDown() override {
    // The pipeline goes first, while the stream its source stage was opened on is still open.
    if (pipe != nullptr) ICL_ClosePipeLine(pipe);
    if (stream != nullptr) FLR_Close(stream);
    HEL_FreeHeader(header);
  }
  std::string Path(const std::string& n) { return dir + "/" + n; }
  void Write(const std::string& n, const Bytes& b) {
    // The temporary stream is destroyed at the end of this statement, so the file is closed and
    // complete before a tool or Open reads it.
    std::ofstream(Path(n), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // Keeps the stream in the fixture for TearDown to close. There is one slot, so call this once
  // per test: a second call would overwrite the first stream and leave it open.
  Stream* Open(const std::string& n) {
    FileSpec spec{};
    EXPECT_EQ(flr_PathToFileSpec(Path(n).c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &stream), 0);
    return stream;
  }
  // Gives the header strip tables of n entries.
  void Tables(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) {
    // The header's present tables are released first, so a test may replace them. The new ones
    // must come from the RMM allocator too, since the next call frees them here.
    RMM_Free(info->stripOffsets);
    RMM_Free(info->stripByteCounts);
    const uint32_t n = static_cast<uint32_t>(offsets.size());
    // One entry more than n, so that even empty tables get an allocation; stripCount below still
    // says n.
    info->stripOffsets = static_cast<uint32_t*>(RMM_CallocName(n + 1, 4, "test", 0));
    info->stripByteCounts = static_cast<uint32_t*>(RMM_CallocName(n + 1, 4, "test", 0));
    for (uint32_t i = 0; i < n; ++i) {
      info->stripOffsets[i] = offsets[i];
      info->stripByteCounts[i] = sizes[i];
    }
    info->stripCount = static_cast<int32_t>(n);
  }
  std::vector<size_t> Sizes() {
    std::vector<size_t> v;
    // Measures just the first buffer of each unit. Units with several buffers, such as rows of
    // CALS tiles, need their own checks.
    for (auto& u : sink.units) v.push_back(u.at(0).size());
    return v;
  }
  tarvex::test::TempDir tmp{"tarvex-filestages"};
  // Must be declared after tmp, because members are initialised in declaration order and this one
  // reads tmp's path.
  const std::string dir = tmp.path();
  PipeLine* pipe = nullptr;
  Stream* stream = nullptr;
  RastHeaderObject* header = nullptr;
  RastHeaderInfo* info = nullptr;
  Feed feed;
  Sink sink;
};

// Test bytes that depend on position. The 13 step alone repeats every 256 bytes; adding i >> 9
// raises the values by one for each 512-byte block, so misplaced blocks show up. With seed 11,
// byte 0 is 11, byte 1 is 24 and byte 512 is 12.
Bytes StagesFilesPattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
  return b;
}

TEST_F(FileStages, TiffStripsFromPamtotiffMatchLibtiffRawStrips) {
#ifndef TARVEX_HAVE_LIBTIFF
  TARVEX_SKIP_MISSING("libtiff");
#else
  // A 300 x 100 bitmap, Group 4 coded in strips of 16 rows by netpbm.
  Bytes pbm{'P', '4', '\n', '3', '0', '0', ' ', '1', '0', '0', '\n'};
  // A PBM row is padded to whole bytes: 300 pixels need 37.5, so 38 bytes a row.
  const Bytes bits = StagesFilesPattern(38 * 100, 11);
  pbm.insert(pbm.end(), bits.begin(), bits.end());
  Write("in.pbm", pbm);
  // pamtotiff writes the TIFF to standard output, hence the second argument.
  const int made = RunTool({"pamtotiff", "-g4", "-rowsperstrip", "16", Path("in.pbm")}, Path("g4.tif"));
  // 127 is the customary exit status for a command that was not found, so the test is skipped;
  // another non-zero status is a failure.
  if (made == 127) TARVEX_SKIP_MISSING("pamtotiff");
  ASSERT_EQ(made, 0);
  TIFF* tif = TIFFOpen(Path("g4.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  const uint32_t strips = TIFFNumberOfStrips(tif);
  uint64_t* off = nullptr;
  uint64_t* cnt = nullptr;
  TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &off);
  TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &cnt);
  std::vector<uint32_t> offsets, sizes;
  std::vector<Bytes> raw;
  for (uint32_t s = 0; s < strips; ++s) {
    offsets.push_back(static_cast<uint32_t>(off[s]));
    sizes.push_back(static_cast<uint32_t>(cnt[s]));
    Bytes b(cnt[s]);
    ASSERT_EQ(TIFFReadRawStrip(tif, s, b.data(), static_cast<tmsize_t>(b.size())), static_cast<tmsize_t>(b.size()));
    raw.push_back(b);
  }
  TIFFClose(tif);
  // 100 rows in strips of 16 make six full strips and a last one of 4 rows.
  ASSERT_EQ(strips, 7u);
  Tables(offsets, sizes);
  info->dataType = 20;
  info->tileLength = 16;
  ASSERT_EQ(TRL_OpenTIFFsRead(pipe, Open("g4.tif"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), raw.size());
  // The stage hands on the coded bytes undecoded, one unit for each strip here, so they must equal
  // libtiff's raw strips.
  for (size_t s = 0; s < raw.size(); ++s) EXPECT_EQ(sink.units[s][0], raw[s]) << s;
#endif
}

TEST_F(FileStages, EmptyTiffStripIsAWhiteG4StripThatTiffcpDecodes) {
  Write("data", StagesFilesPattern(100, 1));
  Tables({8, 0, 50}, {10, 0, 5});
  info->dataType = 20;
  info->tileLength = 16;
  ASSERT_EQ(TRL_OpenTIFFsRead(pipe, Open("data"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  // The strip with a zero byte count is replaced by a made-up one of 16 / 8 + 20 = 22 bytes; its
  // neighbours keep their table sizes.
  ASSERT_EQ(Sizes(), (std::vector<size_t>{10, 22, 5}));
  const Bytes blank = sink.units[1][0];
  // In Group 4 a white row below a white row is the single bit 1, so 16 rows give FF FF. The two
  // end-of-line codes that close the block, 000000000001 twice, give 00 10 01.
  EXPECT_EQ(Bytes(blank.begin(), blank.begin() + 6), (Bytes{0xFF, 0xFF, 0x00, 0x10, 0x01, 0x00}));
  // The blank strip as the one strip of a 64 x 16 Group 4 TIFF.
  TARVEX_REQUIRE_TOOL("tiffcp");
  Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint16_t v) { tiff.push_back(v & 0xFF); tiff.push_back(v >> 8); };
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) tiff.push_back((v >> (8 * i)) & 0xFF); };
  // One 12-byte directory entry with a count of 1. A type 3 value is 16 bits wide and sits in the
  // first half of the 4-byte value field, so the other half is padded.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(tag); put16(type); put32(1);
    if (type == 3) { put16(static_cast<uint16_t>(value)); put16(0); } else put32(value);
  };
  // Header, entry count, eight entries and the next-directory offset: 8 + 2 + 96 + 4 = 110. Adding
  // an entry means changing the 8 here and in put16 below, and tags must stay in ascending order.
  const uint32_t dataAt = 8 + 2 + 8 * 12 + 4;
  put16(8);
  entry(256, 3, 64);
  entry(257, 3, 16);
  entry(258, 3, 1);
  entry(259, 3, 4);
  entry(262, 3, 0);
  entry(273, 4, dataAt);
  entry(278, 3, 16);
  entry(279, 4, static_cast<uint32_t>(blank.size()));
  put32(0);
  tiff.insert(tiff.end(), blank.begin(), blank.end());
  Write("blank.tif", tiff);
  ASSERT_EQ(RunTool({"tiffcp", "-c", "none", Path("blank.tif"), Path("plain.tif")}), 0);
#ifdef TARVEX_HAVE_LIBTIFF
  TIFF* tif = TIFFOpen(Path("plain.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  Bytes row(TIFFScanlineSize(tif));
  for (uint32_t y = 0; y < 16; ++y) {
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
    // Photometric 0 means that zero is white, so a white row of 64 pixels is eight zero bytes.
    EXPECT_EQ(row, Bytes(8, 0)) << y;
  }
  TIFFClose(tif);
#endif
}

TEST_F(FileStages, OneDimensionalG3StripGetsAnEolInFront) {
  Bytes data(40, 0);
  data[10] = 0x35;  // strip 0 starts with a non-zero byte
  data[20] = 0x00;  // strip 1 starts with an end-of-line already
  data[21] = 0x01;
  Write("g3", data);
  Tables({10, 20}, {5, 6});
  info->dataType = 13;
  ASSERT_EQ(TRL_OpenTIFFsRead(pipe, Open("g3"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 2u);
  // Strip 0 is the five bytes from offset 10 with 00 01 put before them, seven in all. Strip 1
  // already opens with 00 01 and keeps its six bytes.
  EXPECT_EQ(sink.units[0][0], (Bytes{0x00, 0x01, 0x35, 0, 0, 0, 0}));
  EXPECT_EQ(sink.units[1][0].size(), 6u);
}

TEST_F(FileStages, LongStripEndsInTwoSimilarPieces) {
  const Bytes data = StagesFilesPattern(150000, 3);
  Write("long", data);
  Tables({0}, {150000});
  info->dataType = 20;
  info->tileLength = 8;
  ASSERT_EQ(TRL_OpenTIFFsRead(pipe, Open("long"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  // After the first 64000 bytes 86000 remain, which go out as two halves of 43000 rather than as
  // 64000 and a short rest of 22000.
  EXPECT_EQ(Sizes(), (std::vector<size_t>{64000, 43000, 43000}));
  Bytes joined;
  for (auto& u : sink.units) joined.insert(joined.end(), u[0].begin(), u[0].end());
  EXPECT_EQ(joined, data);
}

TEST_F(FileStages, TruncatedStripIsAnError) {
  Write("short", StagesFilesPattern(100, 2));
  // The strip would end at byte 130 of a 100-byte file. Opening the stage still succeeds; the
  // error appears when the copy reads the strip.
  Tables({50}, {80});
  info->dataType = 20;
  ASSERT_EQ(TRL_OpenTIFFsRead(pipe, Open("short"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), ICL_ERROR);
}

TEST_F(FileStages, CalsTileRowsWithBlankTiles) {
  Bytes data = StagesFilesPattern(4000, 5);
  Write("cals", data);
  // 2 x 2 tiles of 512 lines; tile 1 has 60 bytes (threshold 512 / 8 + 3 = 67).
  Tables({100, 400, 1000, 2000}, {200, 60, 500, 900});
  info->dataType = 2;
  info->tileWidth = 512;
  info->tileLength = 512;
  // 1024 / 512 gives two tiles across, so the four table entries form two rows. Each row is one
  // unit with one buffer per tile.
  info->paddedWidth = 1024;
  ASSERT_EQ(TRL_OpenCals2Read(pipe, Open("cals"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 2u);
  ASSERT_EQ(sink.units[0].size(), 2u);
  EXPECT_EQ(sink.units[0][0], Bytes(data.begin() + 100, data.begin() + 300));
  const Bytes blank = sink.units[0][1];
  // The 60-byte tile is under the threshold and is replaced by a white one: 512 / 8 = 64 bytes of
  // FF, one bit a line, then 20 bytes that begin with the end code. Bytes 63 and 64 are the two
  // sides of that border.
  ASSERT_EQ(blank.size(), 512u / 8 + 20);
  EXPECT_EQ(blank[63], 0xFF);
  EXPECT_EQ(blank[64], 0x00);
  EXPECT_EQ(sink.units[1][1], Bytes(data.begin() + 2000, data.begin() + 2900));
}

TEST_F(FileStages, CalsPackBitsBlankTile) {
  Write("cals", StagesFilesPattern(100, 1));
  Tables({0}, {0});
  info->dataType = 10;
  info->tileWidth = 64;
  info->tileLength = 64;
  info->paddedWidth = 64;
  ASSERT_EQ(TRL_OpenCals2Read(pipe, Open("cals"), header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 1u);
  // In PackBits 129 repeats the next byte 257 - 129 = 128 times, so these 32 pairs unpack to 4096
  // zero bytes, which is 64 x 64.
  EXPECT_EQ(sink.units[0][0], (Bytes{129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0,
                                     129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0,
                                     129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0,
                                     129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0, 129, 0}));
}

TEST_F(FileStages, CalsTileWriterPrefixes) {
  // The table length tells the writer how many tiles to expect; the zeros are placeholders that it
  // fills in as the tiles pass.
  Tables({0, 0}, {0, 0});
  const Bytes t1 = StagesFilesPattern(200, 7), t2 = StagesFilesPattern(1000, 8), t3 = StagesFilesPattern(5, 9);
  feed.units = {{t1}, {t2}, {t3}};
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenWriteCals2(pipe, header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 5u);
  // Each tile is preceded by a unit with a BER octet string header: tag 04, then the length. 200
  // takes one length byte (81 C8), 1000 takes two (82 03 E8).
  EXPECT_EQ(sink.units[0][0], (Bytes{0x04, 0x81, 0xC8}));
  EXPECT_EQ(sink.units[1][0], t1);
  EXPECT_EQ(sink.units[2][0], (Bytes{0x04, 0x82, 0x03, 0xE8}));
  EXPECT_EQ(sink.units[3][0], t2);
  EXPECT_EQ(sink.units[4][0][0], 0x04);  // more tiles than counted: an end unit
  EXPECT_EQ(sink.units[4][0].size(), 4u);
  EXPECT_EQ(info->stripByteCounts[0], 200u);
  EXPECT_EQ(info->stripOffsets[0], 3u);
  EXPECT_EQ(info->stripByteCounts[1], 1000u);
  // Offsets point at the tile data, past its prefix, and count from the start of the writer's
  // output: 3 for the first tile, 3 + 200 + 4 = 207 for the second.
  EXPECT_EQ(info->stripOffsets[1], 3u + 200u + 4u);
}

TEST_F(FileStages, TilesBackToLines) {
  info->paddedWidth = 24;
  info->tileWidth = 8;
  info->tileLength = 2;
  ASSERT_NE(info->palette, nullptr);
  info->palette->bitsPerPixel = 1;
  // Lines of 24 pixels cut into three tiles 8 pixels (one byte) wide and
  // joined again.
  feed.units = {{Bytes{1, 2, 3}}, {Bytes{4, 5, 6}}, {Bytes{7, 8, 9}}, {Bytes{10, 11, 12}}};
  AddFeed(pipe, &feed);
  // Three tiles across, one byte wide and two lines high, matching the header fields set above (24
  // / 8 = 3). The four lines make two rows of tiles, and the joiner must give back the same four
  // lines.
  ASSERT_EQ(TRL_OpenRAWtoTILE(pipe, 3, 1, 2), 0);
  ASSERT_EQ(TRL_OpenTiletoMSB(pipe, header), 0);
  AddSink(pipe, &sink);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(sink.units.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sink.units[i][0], feed.units[i][0]) << i;
}

TEST_F(FileStages, CalsTileTableShorterThanOneRowIsRefused) {
  Write("cals", StagesFilesPattern(100, 1));
  Tables({0, 0}, {10, 10});
  info->dataType = 2;
  info->tileWidth = 1;
  info->tileLength = 512;
  info->paddedWidth = 100000000;  // a hundred million tiles across, two in the table
  EXPECT_EQ(TRL_OpenCals2Read(pipe, Open("cals"), header), -1);
  // The refusal comes at opening, before a stage is linked, so the pipeline is still empty.
  EXPECT_EQ(pipe->root, nullptr);
}

}  // namespace

}  // namespace testpipe
