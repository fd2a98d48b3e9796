/* The printable-coded and scanner codec stages: the coded forms of the edge
 * cases, CMP round trips with the text split anywhere, overflow reported as
 * an error by both difference decoders, and zero-length runs that stay
 * within the line. */
#include <gtest/gtest.h>

#include "ccitt_support.h"

using namespace codectest;

namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Printable, CmpTextShape) {
  const int width = 500;
  const std::vector<Bytes> rows = Drawing(width, 40, 31);
  const Bytes cmp = Joined(Through(TblUnits(rows, width), [&](PipeLine* p) { return TRL_OpenTBLtoCMP(p, width); }));
  const std::string t = Text(cmp);
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t.substr(0, 2), "?\n");
  EXPECT_EQ(t.substr(t.size() - 2), "?>");
  /* Every text line between holds at most 80 bytes and starts and ends with '?'. */
  size_t start = 2;
  while (start < t.size() - 2) {
    const size_t nl = t.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    const std::string line = t.substr(start, nl - start);
    EXPECT_LE(line.size() + 1, 80u);
    EXPECT_EQ(line.front(), '?');
    EXPECT_EQ(line.back(), '?');
    start = nl + 1;
  }
}

TEST(Printable, CmpRoundTripSplitAnywhere) {
  const int width = 733;
  const std::vector<Bytes> rows = Drawing(width, 60, 32);
  const Bytes cmp = Joined(Through(TblUnits(rows, width), [&](PipeLine* p) { return TRL_OpenTBLtoCMP(p, width); }));
  for (bool bytewise : {false, true}) {
    const Sink s = Through(bytewise ? Split(cmp) : std::vector<Bytes>{cmp},
                           [&](PipeLine* p) { return TRL_OpenCMPtoTBL(p, width); });
    ASSERT_EQ(s.messages.size(), rows.size());
    for (size_t y = 0; y < rows.size(); ++y) ASSERT_EQ(Paint(ToLine(s.messages[y]), width), rows[y]) << y;
  }
}

TEST(Printable, CmpCodes) {
  /* All lines equal: every line after the first is a single ','. */
  const int width = 120;
  std::vector<Bytes> rows(4, Bytes(15, 0));
  rows[0][3] = 0xF0;
  for (int y = 1; y < 4; ++y) rows[y] = rows[0];
  std::string t = Text(Joined(Through(TblUnits(rows, width), [&](PipeLine* p) { return TRL_OpenTBLtoCMP(p, width); })));
  EXPECT_NE(t.find(",,,"), std::string::npos);
  /* 140 units all changed: '+', '+' (132) and '(' (8). */
  const int wide = 140 * 6 + 5;
  Line full = WithTerminators({1}, wide);
  t = Text(Joined(Through({TblBytes(full)}, [&](PipeLine* p) { return TRL_OpenTBLtoCMP(p, wide); })));
  EXPECT_NE(t.find("++("), std::string::npos) << t;
  /* A same run of 46 units is written 0x40, '>', '.' and reads back. */
  const int w46 = 48 * 6;
  const std::vector<Bytes> two = {Paint(WithTerminators({}, w46), w46),
                                  Paint(WithTerminators({1, 2, 283, 284}, w46), w46)};
  const Bytes cmp = Joined(Through(TblUnits(two, w46), [&](PipeLine* p) { return TRL_OpenTBLtoCMP(p, w46); }));
  EXPECT_NE(Text(cmp).find("A\x40>.A,"), std::string::npos) << Text(cmp);
  const Sink s = Through({cmp}, [&](PipeLine* p) { return TRL_OpenCMPtoTBL(p, w46); });
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(Paint(ToLine(s.messages[1]), w46), two[1]);
}

TEST(Printable, CmpTwoCharacterCodeAcrossTextLines) {
  /* '+' ends one text line and '(' starts the next: 11 x 43 + 40 - 384 = 129 units. */
  const std::string t = "?\n?+?\n?(,?\n?>";
  const int width = 129 * 6;
  const Sink s = Through({Bytes(t.begin(), t.end())}, [&](PipeLine* p) { return TRL_OpenCMPtoTBL(p, width); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(ToLine(s.messages[0]), WithTerminators({1}, width, 4));
}

TEST(Printable, CimRunsAndOverflowIsAnError) {
  /* 0x05: a changed run of 36 pixels; 0x82: a same run of 18. */
  Sink s = Through({{0x82, 0x05, 0x40}}, [](PipeLine* p) { return TRL_OpenCIMtoTBL(p); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(ToLine(s.messages[0]), (Line{19, 55}));
  /* Units alternating every pixel overflow the line: both decoders now
   * answer the error (the CMP decoder used to report it as finished). */
  Bytes many(2000, 0x55);
  many.push_back(0x40);
  int status = 0;
  s = Through({many}, [](PipeLine* p) { return TRL_OpenCIMtoTBL(p); }, &status);
  EXPECT_EQ(status, ICL_ERROR);
  std::string t(2000, 'U');
  t += ",>";
  s = Through({Bytes(t.begin(), t.end())}, [](PipeLine* p) { return TRL_OpenCMPtoTBL(p, 60000); }, &status);
  EXPECT_EQ(status, ICL_ERROR);
}

TEST(Printable, CcrfVectorsAndRoundTrip) {
  Sink s = Through({Bytes(300, 0x00)}, [](PipeLine* p) { return TRL_OpenMSBtoCCRF(p, 2400); });
  EXPECT_EQ(s.messages.at(0), (Bytes{0x00, 0x81, 0x2C, 0x00}));
  EXPECT_EQ(s.messages.back(), (Bytes{0x00, 0x03, 0x00, 0x00}));
  s = Through({Bytes(3, 0x12)}, [](PipeLine* p) { return TRL_OpenMSBtoCCRF(p, 24); });
  EXPECT_EQ(s.messages.at(0), (Bytes{0x03, 0x12}));
  const int width = 999;
  const std::vector<Bytes> rows = Drawing(width, 30, 33);
  const Bytes coded = Joined(Through(rows, [&](PipeLine* p) { return TRL_OpenMSBtoCCRF(p, width); }));
  /* Commands between lines are skipped, command 5 with its value. */
  Bytes withCommands = {0x00, 0x05, 0x12, 0x34, 0x00, 0x0B, 1, 2, 3, 4, 5};
  withCommands.insert(withCommands.end(), coded.begin(), coded.end());
  s = Through(Split(withCommands), [&](PipeLine* p) { return TRL_OpenCCRFtoMSB(p, width); });
  EXPECT_EQ(s.messages, rows);
}

TEST(Printable, CtxVectorsAndZeroRuns) {
  Sink s = Through({{0x85, 0x03, 0x83, 0x00}}, [](PipeLine* p) { return TRL_OpenCTXtoTBL(p, 10, 5); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(ToLine(s.messages[0]), (Line{6, 9, 11, 11, 11}));
  s = Through({{0x85, 0x03, 0x00}}, [](PipeLine* p) { return TRL_OpenCTXtoTBL(p, 10, 5); });
  EXPECT_EQ(ToLine(s.messages.at(0)), (Line{6, 11, 11, 11}));
  /* Runs of length 0 in alternating colours once added entries without end. */
  Bytes hostile = {0x81};
  for (int i = 0; i < 30000; ++i) {
    hostile.push_back(0x80);
    hostile.push_back(0x7F);
  }
  hostile.push_back(0);
  s = Through({hostile}, [](PipeLine* p) { return TRL_OpenCTXtoTBL(p, 60000, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_LE(s.messages[0].size(), 20000u);
}

TEST(Printable, DxVectors) {
  const uint16_t counts[3] = {2, 4, 3};
  const Sink s = Through(Split({3, 5, 3, 0, 4, 2, 3, 0, 4}), [&](PipeLine* p) { return TRL_OpenDXtoTBL(p, 20, 3, counts); });
  ASSERT_EQ(s.messages.size(), 3u);
  EXPECT_EQ(ToLine(s.messages[0]), (Line{4, 9, 21, 21, 21, 21}));
  EXPECT_EQ(ToLine(s.messages[1]), (Line{8, 10, 21, 21, 21, 21}));
  EXPECT_EQ(ToLine(s.messages[2]), (Line{21, 21, 21, 21}));
  /* A line of no bytes goes out white at once. */
  const uint16_t some[2] = {0, 2};
  const Sink z = Through({{3, 5}}, [&](PipeLine* p) { return TRL_OpenDXtoTBL(p, 20, 2, some); });
  ASSERT_EQ(z.messages.size(), 2u);
  EXPECT_EQ(ToLine(z.messages[0]), (Line{21, 21, 21, 21}));
}

TEST(Printable, MrleRunAndRawModes) {
  Sink s = Through({{0x01, 0x05, 0x03, 0xFF}}, [](PipeLine* p) { return TRL_OpenMRLEtoTBL(p, 16, 5, 0); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(ToLine(s.messages[0]), (Line{6, 9, 17, 17, 17, 17}));
  /* Inverted: a line starting black with its first change at 1 cancels. */
  s = Through({{0x01, 0x00, 0x04, 0xFF}}, [](PipeLine* p) { return TRL_OpenMRLEtoTBL(p, 16, 5, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(ToLine(s.messages[0]), (Line{5, 17, 17, 17, 17}));
  /* 255 255 0 switches to raw lines (1 white, two spare bytes). */
  const Bytes data = {0x01, 0x05, 0xFF, 0xFF, 0x00, 0xF0, 0xFF, 0x00, 0x00};
  s = Through(Split(data), [](PipeLine* p) { return TRL_OpenMRLEtoTBL(p, 16, 5, 0); });
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(ToLine(s.messages[1]), (Line{5, 9, 17, 17, 17, 17}));
  /* Zero-length runs stay within the line. */
  Bytes zeros = {0x01};
  zeros.insert(zeros.end(), 50000, 0x00);
  zeros.push_back(0xFF);
  s = Through({zeros}, [](PipeLine* p) { return TRL_OpenMRLEtoTBL(p, 100, 1, 0); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_LE(s.messages[0].size(), 20000u);
}

}  // namespace
