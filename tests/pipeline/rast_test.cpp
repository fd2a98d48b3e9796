// Raster objects: strips, packed and per-unit blocks, restart points, read
// contexts over areas, duplication of chains and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "reset_all.h"

namespace {

// Drives the raster store through its C-style calls and checks both the results and the strip
// records behind them. Data goes in through a write context, which appends blocks and restart
// points to a strip, and comes back through a read context, which widens the asked area to whole
// strips and goes back to a usable restart line. A write context is closed before the raster is
// opened again for reading, and a context before its raster is freed. Two helpers build tiled
// rasters whose bytes name their strip and tile row, so a read shows where it began.
std::vector<uint32_t> BlockLengths(NRastDataObject* r, int record) {
  std::vector<uint32_t> out;
  for (RastBlock* b = r->strips[record].blocks; b != nullptr; b = b->next) out.push_back(b->length);
  return out;
}

// Bytes step by 7 modulo 256, and as 7 is odd the run repeats only after 256 bytes, so data copied
// from a slightly wrong position does not compare equal. The first byte is the seed itself, which
// lets tests recognise a unit by p[0].
std::vector<uint8_t> RastPattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  uint8_t value = seed;
  for (uint8_t& b : v) {
    b = value;
    value = static_cast<uint8_t>(value + 7);
  }
  return v;
}

TEST(Rast, AllocationStrips) {
  NRastDataObject* r = RSL_NAllocRast(10, 5, 0, 1);
  ASSERT_NE(r, nullptr);
  // Ten columns at 4 per strip need three strips. The last one keeps the full width of 4 although
  // only 2 of its columns lie in the raster.
  EXPECT_EQ(r->stripCount, 3);  // tile width 0 counts as 4
  EXPECT_EQ(RSL_GetTWidth(r), 4);
  EXPECT_EQ(RSL_GetTLength(r), 5);
  EXPECT_EQ(RSL_GetScale(r), 1.0);
  EXPECT_EQ(RSL_GetClass(r), 0);
  EXPECT_EQ(RSL_GetDataType(r), 0);
  EXPECT_EQ(r->strips[2].width, 4);
  RSL_NFreeRast(r);
  r = RSL_NAllocRast(0, 5, 16, 3);
  ASSERT_NE(r, nullptr);
  // A width of 0 still gets one strip. The 3 given as last argument multiplies the records:
  // RSL_GetNumStrips answers 1 x 3, while stripCount stays 1.
  EXPECT_EQ(r->stripCount, 1);
  EXPECT_EQ(RSL_GetNumStrips(r), 3);
  RSL_NFreeRast(r);
}

TEST(Rast, AccessorsWithoutRaster) {
  EXPECT_EQ(RSL_GetLength(nullptr), -1);
  EXPECT_EQ(RSL_GetNumStrips(nullptr), -1);
  EXPECT_EQ(RSL_GetNegative(nullptr), 0);
  EXPECT_EQ(RSL_GetScale(nullptr), -1.0);
  EXPECT_EQ(RSL_GetVersion(nullptr), -1);
  EXPECT_EQ(RSL_GetJPEG_PARMS(nullptr), nullptr);
  EXPECT_EQ(RSL_DupRast(nullptr), nullptr);
  int32_t area[4] = {0, 0, 0, 0};
  EXPECT_EQ(RSL_OpenRast(nullptr, area, RSL_MODE_READ), nullptr);
}

TEST(Rast, PackedCodedUnitSplitsAcrossBlocks) {
  NRastDataObject* r = RSL_NAllocRast(100, 100, 100, 1);
  int32_t area[4] = {0, 99, 0, 99};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_WRITE);
  ASSERT_NE(con, nullptr);
  RSL_SetDataTypeCon(con, RSL_DT_G4);
  auto a = RastPattern(63600, 1), b = RastPattern(1000, 9);
  ASSERT_EQ(RSL_NAddBlock(con, 0, 63600, a.data()), 0);
  ASSERT_EQ(RSL_NAddBlock(con, 0, 1000, b.data()), 0);
  // The blocks of coded data fill up to 64100 bytes: the first has 63600 and takes 500 of the next
  // 1000, and the other 500 open a second block. Its offset, 64100, is its position in the strip's
  // whole stream.
  EXPECT_EQ(BlockLengths(r, 0), (std::vector<uint32_t>{64100, 500}));
  EXPECT_EQ(r->strips[0].blocks->next->offset, 64100u);
  EXPECT_EQ(std::memcmp(r->strips[0].blocks->data + 63600, b.data(), 500), 0);
  EXPECT_EQ(std::memcmp(r->strips[0].blocks->next->data, b.data() + 500, 500), 0);
  RSL_CloseRast(con);
  // Read back: the stream is the concatenation.
  int32_t all[4] = {0, 99, 0, 99};
  con = RSL_OpenRast(r, all, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  std::vector<uint8_t> got;
  uint32_t n = 0;
  // Each call moves the context on to the next block and sets n before the body uses it. The end
  // is a null pointer with n set back to 0.
  for (uint8_t* p = RSL_NGetBlock(con, 0, &n); p != nullptr; p = RSL_NGetBlock(con, 0, &n)) got.insert(got.end(), p, p + n);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(got.size(), 64600u);
  EXPECT_EQ(std::memcmp(got.data() + 63600, b.data(), 1000), 0);
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

TEST(Rast, LineStorageNeverSplitsALine) {
  NRastDataObject* r = RSL_NAllocRast(100, 100, 100, 1);
  int32_t area[4] = {0, 99, 0, 99};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_WRITE);
  RSL_SetDataTypeCon(con, RSL_DT_TBL);
  EXPECT_EQ(RSL_IsLineStorage(r), 1);
  auto line = RastPattern(1000, 3);
  for (int i = 0; i < 65; ++i) ASSERT_EQ(RSL_NAddBlock(con, 0, 1000, line.data()), 0);
  // 64 lines make 64000 bytes. The 65th would reach 65000, past the 64100 a block holds, so it
  // goes whole into a new block and the last 100 bytes of the first stay unused.
  EXPECT_EQ(BlockLengths(r, 0), (std::vector<uint32_t>{64000, 1000}));
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

TEST(Rast, OpenRefusesReadAndWriteTogether) {
  NRastDataObject* r = RSL_NAllocRast(10, 10, 10, 1);
  int32_t area[4] = {0, 9, 0, 9};
  EXPECT_EQ(RSL_OpenRast(r, area, RSL_MODE_READ | RSL_MODE_WRITE), nullptr);
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(RSL_NAddBlock(con, 0, 1, "x"), -1);  // not opened for writing
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

// A tiled raster of 4 strips written a unit per tile row with restart points
// at lines 0, 16, 32, 48 (as the raster-writing stage does).
NRastDataObject* TiledRaster() {
  NRastDataObject* r = RSL_NAllocRast(100, 64, 32, 1);
  r->tileLength = 16;
  int32_t area[4] = {0, 0, 0, 0};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_BLOCK_PER_UNIT | RSL_MODE_RESTARTS | RSL_MODE_WRITE);
  // The area passed in is all zeros and comes back changed: 100 columns need four strips of 32, so
  // the last column is 4 x 32 - 1 = 127.
  EXPECT_EQ(area[1], 127);  // whole strips
  RSL_SetDataTypeCon(con, RSL_DT_G4_TILED);
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 4; ++k) {
      // The length gives the tile row (10 to 13 bytes) and the first byte gives row and strip: row
      // 2 of strip 1 starts with 2 x 16 + 1 = 33.
      auto unit = RastPattern(10 + row, static_cast<uint8_t>(row * 16 + k));
      EXPECT_EQ(RSL_NAddBlock(con, k, static_cast<uint32_t>(unit.size()), unit.data()), 0);
      // The restart point must follow its block, because it takes the offset of the block just
      // added. In each strip the offsets come out as 0, 10, 21 and 33.
      EXPECT_EQ(RSL_NAddSS(con, k, con->records[k].curBlock->offset, row * 16, 0, 2, "ab"), 0);
    }
  }
  RSL_CloseRast(con);
  return r;
}

TEST(Rast, ReadStartsAtLastRestartPointAtOrBeforeFirstLine) {
  NRastDataObject* r = TiledRaster();
  int32_t area[4] = {40, 70, 40, 50};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(area[0], 32);
  EXPECT_EQ(area[1], 95);
  EXPECT_EQ(area[2], 32);
  EXPECT_EQ(area[3], 50);
  EXPECT_EQ(RSL_GetNumStripsCon(con), 2);
  EXPECT_EQ(RSL_GetSSLineCon(con, 0), 32);
  EXPECT_EQ(RSL_GetSSNumDataCon(con, 1), 2u);
  EXPECT_EQ(std::memcmp(RSL_GetSSDataCon(con, 1), "ab", 2), 0);
  uint32_t n = 0;
  uint8_t* p = RSL_NGetBlock(con, 0, &n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 12u);  // the unit of tile row 2
  EXPECT_EQ(p[0], static_cast<uint8_t>(2 * 16 + 1));
  EXPECT_EQ(RSL_GetSSByteOffset(con, 0), 10u + 11u);
  RSL_CloseRast(con);
  // Exactly on a restart line, and from line 0.
  int32_t at[4] = {0, 99, 16, 63};
  con = RSL_OpenRast(r, at, RSL_MODE_READ);
  EXPECT_EQ(at[2], 16);
  EXPECT_EQ(at[1], 127);
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

TEST(Rast, ColumnOnAStripBoundarySelectsTheStripHoldingIt) {
  NRastDataObject* r = TiledRaster();
  int32_t area[4] = {32, 64, 0, 63};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(area[0], 32);
  EXPECT_EQ(area[1], 95);  // column 64 lies in the third strip
  EXPECT_EQ(RSL_GetNumStripsCon(con), 2);
  uint32_t n = 0;
  uint8_t* p = RSL_NGetBlock(con, 0, &n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 1);  // tile row 0 of strip 1
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

TEST(Rast, ReadWithoutRestartPointsFromColumnZeroTakesWholeRaster) {
  NRastDataObject* r = RSL_NAllocRast(50, 30, 50, 1);
  int32_t area[4] = {0, 10, 12, 20};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  // Opening for reading adds the restart flag to the mode by itself, even for a raster that has no
  // restart points.
  EXPECT_EQ(RSL_GetModeCon(con), RSL_MODE_READ | RSL_MODE_RESTARTS);
  EXPECT_EQ(area[0], 0);
  EXPECT_EQ(area[1], 49);
  EXPECT_EQ(area[2], 0);
  EXPECT_EQ(area[3], 29);
  // Starts at a value other than 0 so that the check below proves the call clears the length when
  // a strip has no blocks.
  uint32_t n = 7;
  EXPECT_EQ(RSL_NGetBlock(con, 0, &n), nullptr);
  EXPECT_EQ(n, 0u);
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

TEST(Rast, DupCopiesChainWithoutRestartPointsWithOwnJpegParameters) {
  NRastDataObject* base = TiledRaster();
  NRastDataObject* reduced = RSL_NAllocRast(20, 10, 20, 1);
  RSL_SetClass(reduced, 1);
  RSL_SetScale(reduced, 4.0);
  RSL_SetNext(base, reduced);
  std::vector<uint8_t> parms(TARVEX_JPEG_PARMS_SIZE);
  for (size_t i = 0; i < parms.size(); ++i) parms[i] = static_cast<uint8_t>(i);
  RSL_SetJPEG_PARMS(base, parms.data());
  auto* dup = static_cast<NRastDataObject*>(RSL_DupRast(base));
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup, base);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(BlockLengths(dup, k), BlockLengths(base, k));
    EXPECT_EQ(dup->strips[k].restarts, nullptr);
    EXPECT_NE(dup->strips[k].blocks, base->strips[k].blocks);
    // The second block is the unit of tile row 1, hence 11 bytes.
    EXPECT_EQ(std::memcmp(dup->strips[k].blocks->next->data, base->strips[k].blocks->next->data, 11), 0);
  }
  ASSERT_NE(RSL_GetJPEG_PARMS(dup), nullptr);
  EXPECT_NE(RSL_GetJPEG_PARMS(dup), RSL_GetJPEG_PARMS(base));
  EXPECT_EQ(std::memcmp(RSL_GetJPEG_PARMS(dup), parms.data(), parms.size()), 0);
  // The copy goes down the whole chain: the next raster is a new object too, so each chain is
  // freed through its own head and reduced is never freed directly.
  auto* dupNext = static_cast<NRastDataObject*>(RSL_GetNext(dup));
  ASSERT_NE(dupNext, nullptr);
  EXPECT_NE(dupNext, reduced);
  EXPECT_EQ(RSL_GetScale(dupNext), 4.0);
  EXPECT_EQ(RSL_GetBaseRast(dupNext), dupNext);  // class 1 with no base behind
  EXPECT_EQ(RSL_FreeRast(dup), 0);
  RSL_NFreeRast(base);
}

TEST(Rast, DupHasItsOwnColourTable) {
  NRastDataObject* r = RSL_NAllocRast(20, 10, 20, 1);
  ColourTable* table = QEL_CLOR_Alloc(256);
  ASSERT_NE(table, nullptr);
  RSL_SetColour(r, table);
  auto* dup = static_cast<NRastDataObject*>(RSL_DupRast(r));
  ASSERT_NE(dup, nullptr);
  ASSERT_NE(RSL_GetColour(dup), nullptr);
  EXPECT_NE(RSL_GetColour(dup), table);
  // Has to come before the source is freed, since it still reads the source's own table.
  EXPECT_EQ(RSL_GetColour(dup)->colourCount, table->colourCount);
  RSL_FreeRast(r);  // drops the table with the raster
  EXPECT_EQ(RSL_GetColour(dup)->bitsPerPixel, 8);
  RSL_FreeRast(dup);
}

TEST(Rast, DestroyDropsTheNextRaster) {
  NRastDataObject* base = RSL_NAllocRast(20, 10, 20, 1);
  NRastDataObject* reduced = RSL_NAllocRast(5, 3, 5, 1);
  RSL_SetNext(base, reduced);
  // The chain takes over the reference made at allocation. This second one keeps reduced alive
  // when base is freed, and the last line of the test gives it back.
  OBJ_AddReference(reduced);
  EXPECT_EQ(OBJ_GetReference(reduced), 2);
  RSL_NFreeRast(base);
  EXPECT_EQ(OBJ_GetReference(reduced), 1);
  RSL_NFreeRast(reduced);
}

TEST(Rast, BaseRasterOfAChain) {
  NRastDataObject* preview = RSL_NAllocRast(5, 3, 5, 1);
  NRastDataObject* base = RSL_NAllocRast(20, 10, 20, 1);
  RSL_SetClass(preview, 1);
  RSL_SetNext(preview, base);
  // The search follows the next links from a raster of class 1 to one of class 0. A raster already
  // of class 0 answers itself.
  EXPECT_EQ(RSL_GetBaseRast(preview), base);
  EXPECT_EQ(RSL_GetBaseRast(base), base);
  RSL_NFreeRast(preview);  // drops base too
}

TEST(Rast, RestartPointBeforeTheCurrentBlockIsRefused) {
  NRastDataObject* r = RSL_NAllocRast(10, 10, 10, 1);
  int32_t area[4] = {};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_BLOCK_PER_UNIT | RSL_MODE_RESTARTS | RSL_MODE_WRITE);
  EXPECT_EQ(RSL_NAddSS(con, 0, 0, 0, 0, 0, nullptr), -1);  // no block yet
  ASSERT_EQ(RSL_NAddBlock(con, 0, 5, "abcde"), 0);
  ASSERT_EQ(RSL_NAddBlock(con, 0, 5, "fghij"), 0);
  // The current block covers bytes 5 to 9 of the stream. Offset 4 lies before it and is refused;
  // offset 7 lies inside it and is accepted.
  EXPECT_EQ(RSL_NAddSS(con, 0, 4, 1, 0, 0, nullptr), -1);
  EXPECT_EQ(RSL_NAddSS(con, 0, 7, 2, 3, 0, nullptr), 0);
  RSL_CloseRast(con);
  int32_t read[4] = {0, 9, 5, 9};
  con = RSL_OpenRast(r, read, RSL_MODE_READ);
  EXPECT_EQ(read[2], 2);
  EXPECT_EQ(RSL_GetSSBitCon(con, 0), 3u);
  uint32_t n = 0;
  uint8_t* p = RSL_NGetBlock(con, 0, &n);
  // A restart point may lie in the middle of a block: reading from byte 7 of 10 hands out only the
  // 3 bytes left, not the whole block.
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(std::memcmp(p, "hij", 3), 0);
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

TEST(Rast, HugeStripAndPlaneCountsAreRefused) {
  // strips x planes x record size would pass 64 bits.
  EXPECT_EQ(RSL_NAllocRast(INT32_MAX, 1, 1, INT32_MAX), nullptr);
  EXPECT_EQ(RSL_NAllocRast(INT32_MAX, 1, 1, 3), nullptr);
}

// Two strips written a unit per tile row; strip 0 has restart points at every
// tile row, strip 1 at the rows given (none: no restart point at all).
NRastDataObject* TwoStrips(const std::vector<int>& restartRowsOfStrip1) {
  NRastDataObject* r = RSL_NAllocRast(64, 64, 32, 1);
  r->tileLength = 16;
  int32_t area[4] = {};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_BLOCK_PER_UNIT | RSL_MODE_RESTARTS | RSL_MODE_WRITE);
  RSL_SetDataTypeCon(con, RSL_DT_G4_TILED);
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 2; ++k) {
      // Row times 16 is also the first line of the tile row, so the first byte of a unit equals
      // that line plus the strip number. The parameterised test relies on this.
      auto unit = RastPattern(8, static_cast<uint8_t>(row * 16 + k));
      EXPECT_EQ(RSL_NAddBlock(con, k, 8, unit.data()), 0);
      const bool mark = k == 0 || std::find(restartRowsOfStrip1.begin(), restartRowsOfStrip1.end(), row) !=
                                      restartRowsOfStrip1.end();
      if (mark) {
        EXPECT_EQ(RSL_NAddSS(con, k, con->records[k].curBlock->offset, row * 16, 0, 0, nullptr), 0);
      }
    }
  }
  RSL_CloseRast(con);
  return r;
}

struct RestartCase {
  std::vector<int> strip1Rows;  // tile rows of strip 1 with a restart point
  int32_t firstLine;
  int32_t expectLine;           // where both strips start
};

class RastRestarts : public tarvex::test::ProcessTestWithParam<RestartCase> {};

// Every strip of a read starts at the same line: where the strips' restart
// points differ, the read goes back to a line at which all of them have one,
// and to the top of every strip when one strip has none.
TEST_P(RastRestarts, AllStripsStartAtTheSameLine) {
  const RestartCase c = GetParam();
  NRastDataObject* r = TwoStrips(c.strip1Rows);
  int32_t area[4] = {0, 63, c.firstLine, 63};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(area[2], c.expectLine);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(RSL_GetSSLineCon(con, k), c.expectLine) << k;
    uint32_t n = 0;
    uint8_t* p = RSL_NGetBlock(con, k, &n);
    ASSERT_NE(p, nullptr) << k;
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(p[0], static_cast<uint8_t>(c.expectLine + k)) << k;  // the unit of that tile row
  }
  if (c.strip1Rows.empty()) {
    EXPECT_EQ(RSL_GetUsingSSCon(con, 0), nullptr);
  }
  RSL_CloseRast(con);
  RSL_NFreeRast(r);
}

INSTANTIATE_TEST_SUITE_P(Strips, RastRestarts,
                         ::testing::Values(RestartCase{{0, 1, 2, 3}, 40, 32}, RestartCase{{0, 2}, 20, 0},
                                           RestartCase{{0, 2}, 40, 32}, RestartCase{{0, 1}, 50, 16},
                                           RestartCase{{}, 40, 0}));

}  // namespace
