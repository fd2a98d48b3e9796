// Raster object stages with stored lines: TBL, 8-bit (kept as PackBits) and
// colour planes written and read back, colour delivered plane after plane,
// the choice of Group 4 storage, the answered area, line count and width,
// and the failures of the openers and of the stages.
#include <gtest/gtest.h>

#include "ccitt_support.h"
#include "rslstages_support.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "owners.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace rsltest {

namespace {

using tarvex::test::PipeOwner;

class RslStages : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    icl_ResetState();
    prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(prefs, nullptr);
    savedOpt = prefs->optMode;
    savedThreshold = prefs->fastLoadSizeThr;
    prefs->optMode = 0;
    prefs->fastLoadSizeThr = -1;
  }
  void TearDown() override {
    prefs->optMode = savedOpt;
    prefs->fastLoadSizeThr = savedThreshold;
    for (NRastDataObject* r : rasters) RSL_NFreeRast(r);
  }
  NRastDataObject* Keep(NRastDataObject* r) {
    if (r != nullptr) rasters.push_back(r);
    return r;
  }
  SystemPrefs* prefs = nullptr;
  int32_t savedOpt = 0;
  int32_t savedThreshold = 0;
  std::vector<NRastDataObject*> rasters;
};

std::vector<Bytes> TblLines(int width, int height) {
  std::vector<Bytes> out;
  for (const Bytes& row : codectest::Drawing(width, height, 7))
    out.push_back(testpipe::TblOf(codectest::WithTerminators(codectest::Transitions(row.data(), width), width)));
  return out;
}

TEST_F(RslStages, TblLinesComeBackAsTheyWereStored) {
  const std::vector<Bytes> lines = TblLines(700, 120);
  Written w = Write(Units(lines), WriteLines(120, 700, RSL_DT_TBL));
  ASSERT_EQ(w.open, 0);
  EXPECT_EQ(w.run, 0);
  ASSERT_NE(Keep(w.raster), nullptr);
  EXPECT_EQ(RSL_GetDataType(w.raster), RSL_DT_TBL);
  EXPECT_EQ(RSL_IsLineStorage(w.raster), 1);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.open, 0);
  EXPECT_EQ(rb.run, 0);
  EXPECT_EQ(rb.form, TRL_FORM_TBL);
  EXPECT_EQ(rb.lines, 120);
  EXPECT_EQ(rb.width, 700);
  EXPECT_EQ(Firsts(rb.units), lines);
}

TEST_F(RslStages, ByteLinesAreKeptAsPackBitsAcrossBlocks) {
  // 8-bit lines whose PackBits data passes several 64100-byte blocks.
  std::vector<Bytes> lines;
  for (int i = 0; i < 90; ++i) lines.push_back(Noise(3001, static_cast<uint32_t>(i), i % 3 == 0 ? 40 : 0));
  Written w = Write(Units(lines), WriteLines(90, 3001, RSL_DT_BYTE));
  ASSERT_EQ(w.open, 0);
  EXPECT_EQ(w.run, 0);
  ASSERT_NE(Keep(w.raster), nullptr);
  EXPECT_EQ(RSL_GetDataType(w.raster), RSL_DT_PACKBITS);
  EXPECT_EQ(RSL_IsLineStorage(w.raster), 0);
  int blocks = 0;
  for (RastBlock* b = w.raster->strips[0].blocks; b != nullptr; b = b->next) ++blocks;
  EXPECT_GE(blocks, 3);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.run, 0);
  EXPECT_EQ(rb.form, TRL_FORM_BYTE);
  EXPECT_EQ(rb.width, 3001);
  EXPECT_EQ(Firsts(rb.units), lines);
  // Data type 9 is read like 6.
  w.raster->dataType = RSL_DT_PACKBITS2;
  EXPECT_EQ(Firsts(Read(w.raster).units), lines);
}

TEST_F(RslStages, ByteLinesWrittenAsTheyAreAndRead) {
  std::vector<Bytes> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(Noise(33, static_cast<uint32_t>(i + 10)));
  Written w = Write(Units(lines), WriteData(5, 33, 5, 33, RSL_DT_BYTE));
  ASSERT_NE(Keep(w.raster), nullptr);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.form, TRL_FORM_BYTE);
  EXPECT_EQ(Firsts(rb.units), lines);
}

TEST_F(RslStages, ColourPlanesTravelSideBySide) {
  std::vector<Unit> units;
  for (int i = 0; i < 40; ++i)
    units.push_back({Noise(50, 3 * i), Noise(50, 3 * i + 1), Noise(50, 3 * i + 2)});
  Written w = Write(units, WriteLines(40, 50, RSL_DT_RGB));
  ASSERT_EQ(w.run, 0);
  ASSERT_NE(Keep(w.raster), nullptr);
  EXPECT_EQ(RSL_GetNumStrips(w.raster), 3);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.form, TRL_FORM_RGB);
  EXPECT_EQ(rb.lines, 40);
  EXPECT_EQ(rb.units, units);
}

TEST_F(RslStages, PlaneAfterPlaneColourSwitchesPlanesAtEachLength) {
  // 301 lines for a raster of length 100: R 1-100, G 101-200, B 201-300;
  // the writer is finished after line 300 and line 301 is not stored.
  std::vector<Bytes> lines;
  for (int i = 0; i < 301; ++i) lines.push_back(Noise(20, static_cast<uint32_t>(i)));
  Written w = Write(Units(lines), WriteLines(100, 20, RSL_DT_RGB_PLANAR));
  ASSERT_EQ(w.open, 0);
  EXPECT_EQ(w.run, 0);
  ASSERT_NE(Keep(w.raster), nullptr);
  EXPECT_EQ(RSL_GetDataType(w.raster), RSL_DT_RGB);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.form, TRL_FORM_RGB);
  ASSERT_EQ(rb.units.size(), 100u);
  for (size_t i = 0; i < 100; ++i) {
    ASSERT_EQ(rb.units[i].size(), 3u);
    EXPECT_EQ(rb.units[i][0], lines[i]);
    EXPECT_EQ(rb.units[i][1], lines[100 + i]);
    EXPECT_EQ(rb.units[i][2], lines[200 + i]);
  }
}

/* A source that sends one short line per data message and notes what the
 * children answered. */
struct LineSender {
  std::vector<int> answers;
  Bytes line = Bytes(4, 9);
  size_t limit = 10;
};

int SendLines(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<LineSender*>(context);
  if (message != ICL_MSG_DATA) {
    const int r = ICL_SendMsg(pipe, message);
    return r == ICL_FINISHED ? 0 : r;
  }
  if (c->answers.size() >= c->limit) return ICL_FINISHED;
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = c->line.data();
  out->length = static_cast<uint32_t>(c->line.size());
  c->answers.push_back(ICL_SendMsg(pipe, ICL_MSG_DATA));
  return c->answers.back();
}

TEST_F(RslStages, PlaneAfterPlaneIsFinishedAfterThreeLengths) {
  // Length 2: the writer takes six lines and is finished.
  LineSender sender;
  PipeOwner pipe(ICL_OpenPipeLine());
  ASSERT_EQ(ICL_AddTransToPipe(pipe, SendLines, &sender, 0, ICL_KIND_SOURCE), 0);
  NRastDataObject* r = nullptr;
  ASSERT_EQ(TRL_OpenRSLWriteData(pipe, 2, 4, 2, 4, RSL_DT_RGB_PLANAR, &r), 0);
  Keep(r);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  pipe.reset();
  // Lines 7 on find the writer finished (the line cutter before it ends
  // once its only child has gone), and none of them is stored.
  ASSERT_GE(sender.answers.size(), 7u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(sender.answers[i], 0) << i;
  EXPECT_EQ(sender.answers.back(), ICL_FINISHED);
  EXPECT_LT(sender.answers.size(), sender.limit);
  for (int plane = 0; plane < 3; ++plane) {
    ASSERT_NE(r->strips[plane].blocks, nullptr);
    EXPECT_EQ(r->strips[plane].blocks->length, 12u);  // two lines behind their counts
  }
}

TEST_F(RslStages, TblLinesBecomeGroup4ByTheSizeRule) {
  struct Case {
    int32_t optMode, threshold, width, length, stored;
  } cases[] = {
      {0, 10, 2000, 200, RSL_DT_G4},   {0, 10, 2000, 199, RSL_DT_TBL}, {0, -1, 20000, 20000, RSL_DT_TBL},
      {2, -1, 10, 10, RSL_DT_G4},      {0, 0, 1, 1, RSL_DT_G4},
      // The product is taken in 64 bits: it does not wrap to a small value.
      {0, 100, 65000, 66100, RSL_DT_G4},
  };
  for (const Case& c : cases) {
    prefs->optMode = c.optMode;
    prefs->fastLoadSizeThr = c.threshold;
    PipeOwner pipe(ICL_OpenPipeLine());
    NRastDataObject* r = nullptr;
    testpipe::Feed feed;
    testpipe::AddFeed(pipe, &feed);
    EXPECT_EQ(TRL_OpenRSLWrite(pipe, c.length, c.width, c.length, c.width, RSL_DT_TBL, &r), 0);
    ASSERT_NE(Keep(r), nullptr);
    EXPECT_EQ(RSL_GetDataType(r), c.stored) << c.width << "x" << c.length << " threshold " << c.threshold;
    pipe.reset();
  }
}

TEST_F(RslStages, TblLinesStoredAsGroup4ComeBackAsTheSameLines) {
  prefs->optMode = 2;
  const std::vector<Bytes> lines = TblLines(1000, 150);
  Written w = Write(Units(lines), WriteLines(150, 1000, RSL_DT_TBL));
  ASSERT_EQ(w.run, 0);
  ASSERT_NE(Keep(w.raster), nullptr);
  ASSERT_EQ(RSL_GetDataType(w.raster), RSL_DT_G4);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.run, 0);
  EXPECT_EQ(rb.form, TRL_FORM_TBL);
  const std::vector<Bytes> got = Firsts(rb.units);
  ASSERT_GE(got.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(codectest::Paint(codectest::ToLine(got[i]), 1000), codectest::Paint(codectest::ToLine(lines[i]), 1000))
        << "line " << i;
}

TEST_F(RslStages, AreaOfALineRasterIsTheWholeRaster) {
  // No restart points: from column 0 the read covers the whole raster, and
  // a first line of 10 is read from line 0.
  const std::vector<Bytes> lines = TblLines(64, 30);
  Written w = Write(Units(lines), WriteLines(30, 64, RSL_DT_TBL));
  ASSERT_NE(Keep(w.raster), nullptr);
  const int32_t area[4] = {0, 63, 10, 20};
  ReadBack rb = Read(w.raster, area);
  EXPECT_EQ(rb.area[0], 0);
  EXPECT_EQ(rb.area[1], 63);
  EXPECT_EQ(rb.area[2], 0);
  EXPECT_EQ(rb.area[3], 29);
  EXPECT_EQ(rb.lines, 30);
  EXPECT_EQ(rb.width, 64);
  EXPECT_EQ(Firsts(rb.units), lines);
}

TEST_F(RslStages, WidthOfLinesInARasterOfSeveralStripsIsTheRastersWidth) {
  // Lines of width 100 kept in strips 64 wide: the covered strips reach
  // column 127, but the lines are 100 pixels wide.
  const std::vector<Bytes> lines = TblLines(100, 8);
  Written w = Write(Units(lines), WriteData(8, 100, 8, 64, RSL_DT_TBL));
  ASSERT_EQ(w.run, 0);
  ASSERT_NE(Keep(w.raster), nullptr);
  EXPECT_EQ(w.raster->stripCount, 2);
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.run, 0);
  EXPECT_EQ(rb.width, 100);
  EXPECT_EQ(Firsts(rb.units), lines);
}

TEST_F(RslStages, WritersRefuseUnknownTypesAndLeaveNothing) {
  for (int32_t type : {0, 1, 7, 9, 13, 14, 15, 19, -4}) {
    PipeOwner pipe(ICL_OpenPipeLine());
    NRastDataObject* r = reinterpret_cast<NRastDataObject*>(&type);
    EXPECT_EQ(TRL_OpenRSLWriteData(pipe, 10, 10, 10, 10, type, &r), -1) << type;
    EXPECT_EQ(r, nullptr);
    r = reinterpret_cast<NRastDataObject*>(&type);
    EXPECT_NE(TRL_OpenRSLWrite(pipe, 10, 10, 10, 10, type, &r), 0) << type;
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(pipe->root, nullptr);
    pipe.reset();
  }
}

TEST_F(RslStages, ReaderRefusesUnknownTypesAndLeavesNothing) {
  for (int32_t type : {0, 7, 13, 14, 15, 18}) {
    NRastDataObject* r = Keep(RSL_NAllocRast(10, 10, 10, 1));
    r->dataType = type;
    PipeOwner pipe(ICL_OpenPipeLine());
    int32_t form = 0;
    int32_t area[4] = {0, 9, 0, 9};
    EXPECT_EQ(TRL_OpenRSLRead(pipe, &form, area, nullptr, nullptr, 0, r), -1) << type;
    EXPECT_EQ(form, -1);
    EXPECT_EQ(pipe->root, nullptr);
    pipe.reset();
  }
  PipeOwner pipe(ICL_OpenPipeLine());
  int32_t area[4] = {0, 9, 0, 9};
  RastCon* con = reinterpret_cast<RastCon*>(area);
  EXPECT_EQ(TRL_OpenRSLReadData(pipe, area, nullptr, nullptr, nullptr, &con), -1);
  EXPECT_EQ(con, nullptr);
  EXPECT_EQ(pipe->root, nullptr);
  pipe.reset();
}

TEST_F(RslStages, RefusedRasterAllocationAndRefusedNodeLeaveNothing) {
  PipeOwner pipe(ICL_OpenPipeLine());
  NRastDataObject* r = nullptr;
  // Strips one pixel wide across the widest line: the raster is refused.
  EXPECT_EQ(TRL_OpenRSLWriteData(pipe, 10, INT32_MAX, 10, 1, RSL_DT_RGB, &r), -1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(pipe->root, nullptr);
  // A node with three children takes no fourth: raster, context and read
  // context are freed again (the leak checker watches this run).
  testpipe::Feed feed;
  testpipe::AddFeed(pipe, &feed);
  Trans* root = ICL_GetCurTrans(pipe);
  for (int i = 0; i < 3; ++i) {
    ICL_SetCurTrans(pipe, root);
    ASSERT_EQ(TRL_OpenDeadEnd(pipe), 0);
  }
  for (int32_t type : {RSL_DT_G4, RSL_DT_G4_TILED, RSL_DT_TBL}) {
    ICL_SetCurTrans(pipe, root);
    EXPECT_EQ(TRL_OpenRSLWriteData(pipe, 10, 10, 10, 10, type, &r), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(root->childCount, 3);
  }
  pipe.reset();
}

TEST_F(RslStages, FailingStoreIsAnErrorNotTheEnd) {
  // A line longer than a block cannot be stored: the run fails, and the
  // raster keeps the lines stored before.
  std::vector<Bytes> lines = {Bytes(100, 1), Bytes(65000, 2), Bytes(100, 3)};
  for (int32_t type : {RSL_DT_BYTE, RSL_DT_RGB_PLANAR}) {
    Written w = Write(Units(lines), WriteData(3, 65000, 3, 65000, type));
    ASSERT_EQ(w.open, 0);
    EXPECT_EQ(w.run, ICL_ERROR) << type;
    ASSERT_NE(Keep(w.raster), nullptr);
    ASSERT_NE(w.raster->strips[0].blocks, nullptr);
    EXPECT_EQ(w.raster->strips[0].blocks->length, 102u);
  }
}

TEST_F(RslStages, DamagedLineCountInAStoredBlockIsAnError) {
  const std::vector<Bytes> lines = TblLines(64, 4);
  Written w = Write(Units(lines), WriteLines(4, 64, RSL_DT_TBL));
  ASSERT_NE(Keep(w.raster), nullptr);
  RastBlock* b = w.raster->strips[0].blocks;
  ASSERT_NE(b, nullptr);
  // The second line's count runs past the block's used bytes.
  const uint32_t second = 2u + lines[0].size();
  b->data[second] = 0xFF;
  b->data[second + 1] = 0x7F;
  ReadBack rb = Read(w.raster);
  EXPECT_EQ(rb.open, 0);
  EXPECT_EQ(rb.run, ICL_ERROR);
  EXPECT_EQ(rb.units.size(), 1u);
  // A count cut by the block's end.
  b->length = second + 1;
  EXPECT_EQ(Read(w.raster).run, ICL_ERROR);
}

TEST_F(RslStages, JpegDataNeedsTheJpegDecoder) {
  NRastDataObject* r = Keep(RSL_NAllocRast(16, 16, 16, 1));
  r->dataType = RSL_DT_JPEG;
  PipeOwner pipe(ICL_OpenPipeLine());
  int32_t form = 0;
  int32_t area[4] = {0, 15, 0, 15};
  // Without parameters the decoder cannot be set up.
  EXPECT_NE(TRL_OpenRSLRead(pipe, &form, area, nullptr, nullptr, 0, r), 0);
  pipe.reset();
  Bytes parms(TARVEX_JPEG_PARMS_SIZE, 0);
  parms[TRL_JPEG_FRAME_OFFSET] = 3;
  RSL_SetJPEG_PARMS(r, parms.data());
  pipe.reset(ICL_OpenPipeLine());
  EXPECT_NE(TRL_OpenRSLRead(pipe, &form, area, nullptr, nullptr, 0, r), 0);
  EXPECT_EQ(form, TRL_FORM_RGB);
  pipe.reset();
}

}  // namespace

}  // namespace rsltest
