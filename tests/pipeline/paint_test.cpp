// Tests of the painters: lines placed into one-bit, 8-bit and 24-bit
// bitmaps under the eight rotation codes (checked against pamflip's
// transforms), bottom-up bitmaps, missing lines, refused rectangles and the
// device-context painters that draw runs as segments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/tarvex_test.h"
#include "pipe_helpers.h"
#include "pnm_support.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/win.h"
#include "tarvexplat/winui.h"

namespace {

using testpipe::Bytes;
using testpipe::Feed;
using testpipe::Unit;
namespace tt = tarvex::test;

// The fields are left, right, top, bottom and the bounds are inclusive: rectOf(10, 10) is {0, 9,
// 0, 9}. A right edge one below the left therefore means an empty rectangle.
MplRect rectOf(int w, int h) { return MplRect{0, w - 1, 0, h - 1}; }

// A TBL line of a row of pixels (true black), three terminators.
Bytes tblOfRow(const std::vector<bool>& row) {
  // Entries are 1-based columns of colour changes, starting from white: {true, false} gives 1, 2,
  // 3, 3, 3 and an all-white row of two pixels gives just 3, 3, 3.
  std::vector<uint16_t> e;
  bool black = false;
  for (size_t x = 0; x < row.size(); ++x)
    if (row[x] != black) {
      e.push_back(static_cast<uint16_t>(x + 1));
      black = row[x];
    }
  for (int k = 0; k < 3; ++k) e.push_back(static_cast<uint16_t>(row.size() + 1));
  return testpipe::TblOf(e);
}

// The -1 values mark steps that were not reached. lastAnswer is what the feed last got back from
// the stage behind it, which shows whether the painter declared itself finished.
struct PaintRun {
  int opened = -1;
  int run = -1;
  int lastAnswer = 0;
};

// Opens the feed and the painter made by `open`, runs the lines through.
template <class Open>
PaintRun paint(const std::vector<Unit>& lines, Open&& open) {
  PaintRun r;
  PipeLine* pipe = ICL_OpenPipeLine();
  Feed feed;
  feed.units = lines;
  // The feed goes in before the painter is opened, so the painter becomes the stage that receives
  // its lines.
  testpipe::AddFeed(pipe, &feed);
  r.opened = open(pipe);
  // A refused open leaves run at -1, and the pipeline is closed on both paths.
  if (r.opened == 0) r.run = ICL_PoolCopy(pipe);
  r.lastAnswer = feed.lastAnswer;
  // Closing comes before the return, so callers look at the bitmap only when the painter is done
  // with it. They free the bitmap after that, not before.
  ICL_ClosePipeLine(pipe);
  return r;
}

// Reads the raw bit with the leftmost pixel in the highest position. It means black only for
// bitmaps of bit order 1 and polarity 1, as oneBit() makes them by default.
bool bitAt(const BitmapDesc* b, int x, int y) {
  return (b->pixels[static_cast<size_t>(y) * b->rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

BitmapDesc* oneBit(int w, int h, int polarity = 1) { return QEL_BMAP_Alloc(w, h, 16, polarity, 1, 2); }

// Under code 1 line i goes to column i and its pixel j to row 1 - j. The first line {black, white}
// therefore blackens (0, 1) and leaves (0, 0) white. The line length is the rectangle's height, 2,
// and three lines fill its three columns.
TEST(PaintTT, Code1OnThreeByTwoFillsColumnsFromTheLeftBottomUp) {
  BitmapDesc* b = oneBit(3, 2);
  ASSERT_NE(b, nullptr);
  const MplRect r = rectOf(3, 2);
  // Each line is 2 pixels (H); the first has its first pixel black.
  // A fourth line finds the stage finished after the third.
  std::vector<Unit> lines = {{tblOfRow({true, false})}, {tblOfRow({false, true})}, {tblOfRow({true, true})},
                             {tblOfRow({true, true})}};
  PaintRun run = paint(lines, [&](PipeLine* p) { return TRL_OpenPaintTT(p, &r, 1, b); });
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.lastAnswer, ICL_FINISHED);
  EXPECT_TRUE(bitAt(b, 0, 1));
  EXPECT_FALSE(bitAt(b, 0, 0));
  EXPECT_TRUE(bitAt(b, 1, 0));
  EXPECT_FALSE(bitAt(b, 1, 1));
  EXPECT_TRUE(bitAt(b, 2, 0));
  EXPECT_TRUE(bitAt(b, 2, 1));
  QEL_BMAP_Free(b);
}

TEST(PaintTT, WhiteIsOneWritesTheExpectedBytes) {
  struct Case {
    std::vector<uint16_t> line;
    uint8_t byte;
  };
  // Black clears bits here. Entries 1, 3 blacken pixels 0 and 1, giving 00111111 = 0x3F; entries
  // 4, 6 blacken pixels 3 and 4, giving 11100111 = 0xE7; entry 8 with 9 blackens the last pixel
  // alone, giving 0xFE.
  const std::vector<Case> cases = {
      {{1, 3, 9, 9, 9}, 0x3F}, {{9, 9, 9}, 0xFF}, {{1, 9, 9, 9}, 0x00}, {{8, 9, 9, 9}, 0xFE}, {{4, 6, 9, 9, 9}, 0xE7}};
  for (const Case& c : cases) {
    BitmapDesc* b = oneBit(8, 1, 0);  // polarity 0: white is a 1 bit
    const MplRect r = rectOf(8, 1);
    paint({{testpipe::TblOf(c.line)}}, [&](PipeLine* p) { return TRL_OpenPaintTT(p, &r, 0, b); });
    EXPECT_EQ(b->pixels[0], c.byte) << c.line[0];
    QEL_BMAP_Free(b);
  }
}

TEST(PaintTT, BitOrderTwoPutsTheLeftmostPixelInBitZero) {
  BitmapDesc* b = QEL_BMAP_Alloc(8, 1, 16, 1, 2, 2);
  const MplRect r = rectOf(8, 1);
  // Pixels 0 and 1 are black. With the leftmost pixel in bit 0 this is 0x03, where bit order 1
  // would give 0xC0.
  paint({{testpipe::TblOf({1, 3, 9, 9, 9})}}, [&](PipeLine* p) { return TRL_OpenPaintTT(p, &r, 0, b); });
  EXPECT_EQ(b->pixels[0], 0x03);
  QEL_BMAP_Free(b);
}

TEST(PaintTT, BottomUpBitmapGetsTheFirstLineLast) {
  BitmapDesc* b = oneBit(8, 3);
  // The direction is an attribute of the bitmap and is set before the painter is opened; rectangle
  // and code stay the same as for a top-down bitmap.
  QEL_BMAP_SetAttrib(b, BMAP_ATTR_MODE, 2);
  const MplRect r = rectOf(8, 3);
  std::vector<Unit> lines = {{tblOfRow({true, true, true, true, true, true, true, true})},
                             {tblOfRow(std::vector<bool>(8, false))},
                             {tblOfRow(std::vector<bool>(8, false))}};
  paint(lines, [&](PipeLine* p) { return TRL_OpenPaintTT(p, &r, 0, b); });
  // The first line is the black one, and of three stored rows it lands in the last, at offset 2 *
  // rowBytes.
  EXPECT_EQ(b->pixels[2 * b->rowBytes], 0xFF);
  EXPECT_EQ(b->pixels[0], 0x00);
  QEL_BMAP_Free(b);
}

TEST(Paint8Bit, MissingLinesEndAsZero) {
  BitmapDesc* b = QEL_BMAP_Alloc(4, 3, 32, 0, 1, 256);
  // Filling with 0x55 beforehand makes sure that a zero found later was written by the painter and
  // was not there from the start.
  std::memset(b->pixels, 0x55, b->imageBytes);
  const MplRect r = rectOf(4, 3);
  // One line is fed for a rectangle of three, so rows 1 and 2 receive no data and must be cleared.
  PaintRun run = paint({{Bytes{1, 2, 3, 4}}}, [&](PipeLine* p) { return TRL_OpenPaint8Bit(p, &r, 0, b); });
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(b->pixels[3], 4);
  for (int y = 1; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b->pixels[y * b->rowBytes + x], 0) << x << "," << y;
  QEL_BMAP_Free(b);
}

TEST(PaintOpen, RefusedBitmapsAndRectangles) {
  BitmapDesc* eight = QEL_BMAP_Alloc(10, 10, 32, 0, 1, 256);
  BitmapDesc* mono = oneBit(10, 10);
  PipeLine* pipe = ICL_OpenPipeLine();
  struct Case {
    const char* what;
    MplRect rect;
    int expected;
    // The three painters share this signature, so the table can hold them side by side and each
    // row says which one it means.
    int (*open)(PipeLine*, const MplRect*, int32_t, BitmapDesc*);
    BitmapDesc* bitmap;
  };
  // The 8-bit painter refuses a width that differs from the bitmap's in either direction, not
  // merely one that is too large. For the huge rectangle, right - left + 1 is 2 to the power of
  // 31, one more than a signed 32-bit value holds.
  const std::vector<Case> cases = {
      {"24-bit painter, 8-bit bitmap", rectOf(10, 10), -1, TRL_OpenPaint24Bit, eight},
      {"8-bit painter, width one less", rectOf(9, 10), -1, TRL_OpenPaint8Bit, eight},
      {"8-bit painter, width one more", rectOf(11, 10), -1, TRL_OpenPaint8Bit, eight},
      {"8-bit painter, too many rows", rectOf(10, 11), -1, TRL_OpenPaint8Bit, eight},
      {"8-bit painter, one-bit bitmap", rectOf(10, 10), -1, TRL_OpenPaint8Bit, mono},
      {"one-bit painter, huge rectangle", MplRect{0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, -1, TRL_OpenPaintTT, mono},
      {"one-bit painter, empty rectangle", MplRect{5, 4, 0, 9}, -1, TRL_OpenPaintTT, mono},
      {"one-bit painter, 8-bit bitmap", rectOf(10, 10), -1, TRL_OpenPaintTT, eight},
      {"8-bit painter, fitting", rectOf(10, 10), 0, TRL_OpenPaint8Bit, eight},
  };
  for (const Case& c : cases) EXPECT_EQ(c.open(pipe, &c.rect, 0, c.bitmap), c.expected) << c.what;
  EXPECT_EQ(TRL_OpenPaintTT(pipe, nullptr, 0, mono), -1);
  // The rectangle fits the one-bit bitmap, so the code is the sole reason for refusal: valid codes
  // run from 0 to 7.
  EXPECT_EQ(TRL_OpenPaintTT(pipe, &cases[0].rect, 8, mono), -1);
  // The last case of the table opened a painter on the 8-bit bitmap, so the pipeline is closed
  // before the bitmaps are freed.
  ICL_ClosePipeLine(pipe);
  QEL_BMAP_Free(eight);
  QEL_BMAP_Free(mono);
}

// Lines longer than the rectangle, and more lines than it has, stay inside.
TEST(PaintOpen, OverlongAndSurplusLinesStayInside) {
  BitmapDesc* b = QEL_BMAP_Alloc(3, 2, 8, 0, 1, 256);
  const MplRect r = rectOf(3, 2);
  // Under code 1 this rectangle takes three lines of 2 pixels; it gets five lines of 1000 bytes,
  // too long and too many at once.
  std::vector<Unit> lines(5, Unit{Bytes(1000, 7)});
  PaintRun run = paint(lines, [&](PipeLine* p) { return TRL_OpenPaint8Bit(p, &r, 1, b); });
  EXPECT_EQ(run.opened, 0);
  QEL_BMAP_Free(b);
  BitmapDesc* m = oneBit(3, 2);
  // The run starts at column 0 and ends at 59999, far beyond either rectangle, so each line has to
  // be cut at the edge.
  std::vector<Unit> tbl(5, Unit{testpipe::TblOf({1, 60000, 60001, 60001, 60001})});
  for (int code = 0; code < 8; ++code) {
    // Odd codes swap the axes. With a 2 x 3 rectangle they still take two lines of 3 pixels, the
    // same shape as the even codes with 3 x 2, and they need a bitmap of their own size.
    const MplRect rr = (code & 1) ? rectOf(2, 3) : rectOf(3, 2);
    BitmapDesc* target = (code & 1) ? oneBit(2, 3) : m;
    paint(tbl, [&](PipeLine* p) { return TRL_OpenPaintTT(p, &rr, code, target); });
    if (target != m) QEL_BMAP_Free(target);
  }
  QEL_BMAP_Free(m);
}

// ---- Against pamflip ----

const char* pamflipArg(int code) {
  // The index is the rotation code. Odd codes exchange width and height, even ones keep them. Code
  // 7 has no short option, so its transform is spelled out: transposed and then mirrored both
  // ways, which takes pixel (0, 0) of a 13 x 7 picture to (6, 12).
  static const char* const args[8] = {"-null", "-r90", "-r180", "-r270", "-lr", "-xy", "-tb",
                                      "-xform=transpose,leftright,topbottom"};
  return args[code];
}

// Unequal sides expose exchanged axes, and neither is a multiple of 8, so one-bit rows end inside
// a byte under every code.
constexpr int kPaintW = 13;
constexpr int kPaintH = 7;

// The factors for x and y differ, so the picture has no symmetry that could hide a wrong code. The
// remainder stays within 0 to 250 and fits a byte and the PGM maximum of 255.
int sample(int x, int y) { return (x * 37 + y * 91 + x * y * 13) % 251; }
bool ink(int x, int y) { return ((x * 7 + y * 3) % 5) < 2 || x == y; }

pnmtest::Pnm flipped(const tt::TempDir& dir, const std::string& input, int code) {
  // Each code writes a file of its own, so one temporary directory serves the whole loop. The
  // caller checks ok() on the result, as a failed tool run is only recorded here.
  const std::string out = dir / ("flip" + std::to_string(code));
  tt::ToolRun how;
  how.stdinPath = input;
  how.stdoutPath = out;
  EXPECT_EQ(tt::runTool({"pamflip", pamflipArg(code)}, how).status, 0);
  return pnmtest::ParsePnm(tt::readFile(out));
}

TEST(PaintCodes, OneBitMatchesPamflip) {
  TARVEX_REQUIRE_TOOL("pamflip");
  tt::TempDir dir("paint");
  std::string pbm = "P1\n" + std::to_string(kPaintW) + " " + std::to_string(kPaintH) + "\n";
  std::vector<Unit> lines;
  for (int y = 0; y < kPaintH; ++y) {
    std::vector<bool> row;
    for (int x = 0; x < kPaintW; ++x) {
      row.push_back(ink(x, y));
      // Plain PBM uses 1 for black, as the TBL rows do, so the file and the lines describe the
      // same picture without inversion.
      pbm += ink(x, y) ? "1 " : "0 ";
    }
    pbm += "\n";
    lines.push_back({tblOfRow(row)});
  }
  ASSERT_TRUE(tt::writeFile(dir / "in.pbm", pbm));
  for (int code = 0; code < 8; ++code) {
    const pnmtest::Pnm want = flipped(dir, dir / "in.pbm", code);
    ASSERT_TRUE(want.ok()) << code;
    // Bitmap and rectangle take the size pamflip produced: 13 x 7 for even codes and 7 x 13 for
    // odd ones.
    BitmapDesc* b = oneBit(want.width, want.height);
    const MplRect r = rectOf(want.width, want.height);
    PaintRun run = paint(lines, [&](PipeLine* p) { return TRL_OpenPaintTT(p, &r, code, b); });
    ASSERT_EQ(run.opened, 0) << code;
    // The bitmap has polarity 1 while the parsed picture has 0 for black, so a set bit must meet a
    // sample of 0.
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x)
        ASSERT_EQ(bitAt(b, x, y), want.at(x, y, 0) == 0) << "code " << code << " at " << x << "," << y;
    QEL_BMAP_Free(b);
  }
}

TEST(PaintCodes, EightAndTwentyFourBitMatchPamflip) {
  TARVEX_REQUIRE_TOOL("pamflip");
  tt::TempDir dir("paint");
  std::string pgm = "P2\n" + std::to_string(kPaintW) + " " + std::to_string(kPaintH) + "\n255\n";
  std::string ppm = "P3\n" + std::to_string(kPaintW) + " " + std::to_string(kPaintH) + "\n255\n";
  std::vector<Unit> grey, colour;
  for (int y = 0; y < kPaintH; ++y) {
    Bytes g, rr, gg, bb;
    for (int x = 0; x < kPaintW; ++x) {
      const int v = sample(x, y);
      g.push_back(static_cast<uint8_t>(v));
      // The three planes carry different values, v, 255 - v and 10x + y, so a mix-up of planes
      // shows. The last reaches at most 12 * 10 + 6 = 126.
      rr.push_back(static_cast<uint8_t>(v));
      gg.push_back(static_cast<uint8_t>(255 - v));
      bb.push_back(static_cast<uint8_t>(x * 10 + y));
      pgm += std::to_string(v) + " ";
      ppm += std::to_string(v) + " " + std::to_string(255 - v) + " " + std::to_string(x * 10 + y) + " ";
    }
    grey.push_back({g});
    // A colour line is one unit of three buffers, red, green and blue in this order, where a grey
    // line has a single buffer.
    colour.push_back({rr, gg, bb});
  }
  ASSERT_TRUE(tt::writeFile(dir / "in.pgm", pgm));
  ASSERT_TRUE(tt::writeFile(dir / "in.ppm", ppm));
  for (int code = 0; code < 8; ++code) {
    const pnmtest::Pnm want = flipped(dir, dir / "in.pgm", code);
    ASSERT_TRUE(want.ok());
    BitmapDesc* b = QEL_BMAP_Alloc(want.width, want.height, 32, 0, 1, 256);
    const MplRect r = rectOf(want.width, want.height);
    ASSERT_EQ(paint(grey, [&](PipeLine* p) { return TRL_OpenPaint8Bit(p, &r, code, b); }).opened, 0);
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x)
        ASSERT_EQ(b->pixels[y * b->rowBytes + x], want.at(x, y, 0)) << "code " << code << " at " << x << "," << y;
    QEL_BMAP_Free(b);

    const pnmtest::Pnm wantC = flipped(dir, dir / "in.ppm", code);
    ASSERT_TRUE(wantC.ok());
    // Asking for 65536 colours yields a bitmap of 24 bits a pixel. This is checked before
    // painting, because the 24-bit painter refuses other depths.
    BitmapDesc* c = QEL_BMAP_Alloc(wantC.width, wantC.height, 32, 0, 1, 65536);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(QEL_BMAP_GetAttrib(c, BMAP_ATTR_BITS), 24);
    ASSERT_EQ(paint(colour, [&](PipeLine* p) { return TRL_OpenPaint24Bit(p, &r, code, c); }).opened, 0);
    for (int y = 0; y < wantC.height; ++y)
      for (int x = 0; x < wantC.width; ++x) {
        const uint8_t* px = c->pixels + y * c->rowBytes + 3 * x;
        // Bytes within a pixel are stored blue, green, red, so the red plane of the line is found
        // at offset 2.
        ASSERT_EQ(px[2], wantC.at(x, y, 0)) << code;
        ASSERT_EQ(px[1], wantC.at(x, y, 1)) << code;
        ASSERT_EQ(px[0], wantC.at(x, y, 2)) << code;
      }
    QEL_BMAP_Free(c);
  }
}

// ---- Device-context painters ----

struct MemoryDc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  int w = 0, h = 0;
  MemoryDc(int width, int height) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, width, height);
    // The object selected before is kept because a bitmap that is still selected into a context
    // must not be deleted; the destructor puts it back first, then deletes the bitmap and the
    // context.
    old = SelectObject(dc, bitmap);
    // A new bitmap has no defined content, so it is made white before pixels are counted.
    PatBlt(dc, 0, 0, width, height, WHITENESS);
  }
  ~MemoryDc() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int blackPixels() const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((GetPixel(dc, x, y) & 0xFFFFFF) == 0) ++n;
    return n;
  }
};

TEST(TblToRotDC, OneSegmentPerBlackRunAndNothingForWhite) {
  MemoryDc m(64, 64);
  struct Case {
    std::vector<uint16_t> line;
    int blacks;
  };
  // Width 20: runs [a, b) drawn from a to b, the last point left out.
  const std::vector<Case> cases = {
      {{21, 21, 21}, 0},
      {{3, 8, 21, 21, 21}, 5},
      {{3, 8, 10, 12, 21, 21, 21}, 7},
      {{3, 8, 22, 30, 30, 30}, 5},  // a run from past the width is ignored
  };
  for (const Case& c : cases) {
    // The context is shared by all cases, so it is cleared each time and the count covers one line
    // alone.
    PatBlt(m.dc, 0, 0, 64, 64, WHITENESS);
    const void* record[4] = {m.dc, nullptr, nullptr, nullptr};
    PaintRun run = paint({{testpipe::TblOf(c.line)}},
                    [&](PipeLine* p) { return TRL_OpenTblToRotDC(p, record, 10, 10, 0, 0, 0, 20); });
    ASSERT_EQ(run.opened, 0);
    EXPECT_EQ(m.blackPixels(), c.blacks) << c.line[0];
  }
}

TEST(TblToDC, RunsBecomeRowsAndCodeAboveSevenIsRefused) {
  MemoryDc m(32, 32);
  GuiRef gui{m.dc, nullptr, 0, 0};
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenTblToDC(pipe, &gui, 8, 0, 0, 0), -1);
  ICL_ClosePipeLine(pipe);
  // The lines become rows 0 and 1: entries 2, 6 blacken columns 1 to 4 and entries 1, 3 blacken
  // columns 0 and 1, six pixels together. Column 5 of row 0 is checked to be the first white one
  // after the run.
  PaintRun run = paint({{testpipe::TblOf({2, 6, 33, 33, 33})}, {testpipe::TblOf({1, 3, 33, 33, 33})}},
                  [&](PipeLine* p) { return TRL_OpenTblToDC(p, &gui, 0, 0, 0, 0); });
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(GetPixel(m.dc, 1, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(m.dc, 4, 0) & 0xFFFFFF, 0u);
  EXPECT_NE(GetPixel(m.dc, 5, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(m.dc, 0, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(m.blackPixels(), 6);
}

// A TBL line to a one-bit row, against the row set pixel by pixel: runs
// inside one byte, across bytes and whole bytes, a line ending black (no
// closing entry) and one cut by an entry that does not grow, in both bit
// orders and both polarities; the padding bits are white.
TEST(TblToRow, MatchesThePixelsInBothBitOrdersAndPolarities) {
  struct Case {
    int w;
    std::vector<uint16_t> entries;
    std::vector<bool> black;  // the expected pixels
  };
  auto pixels = [](int w, std::vector<std::pair<int, int>> runs) {  // [from, to), 0-based
    std::vector<bool> b(static_cast<size_t>(w), false);
    for (auto [from, to] : runs)
      for (int x = from; x < to; ++x) b[static_cast<size_t>(x)] = true;
    return b;
  };
  // Entries 5, 9, 25 leave the last run open, so black goes from column 24 to the end. In 5, 9,
  // 12, 10 the 10 does not grow and stops the reading while black is on, so the row stays black
  // from 11. In 5, 9, 7 the stop comes while white is on, so the rest stays white.
  const std::vector<Case> cases = {
      {20, {3, 5, 21, 21, 21}, pixels(20, {{2, 4}})},
      {20, {7, 11, 21, 21, 21}, pixels(20, {{6, 10}})},
      {40, {2, 34, 36, 37, 41, 41, 41}, pixels(40, {{1, 33}, {35, 36}})},
      {40, {9, 17, 41, 41, 41}, pixels(40, {{8, 16}})},
      {13, {1, 14, 14, 14}, pixels(13, {{0, 13}})},
      {30, {5, 9, 25}, pixels(30, {{4, 8}, {24, 30}})},
      {30, {5, 9, 12, 10, 31}, pixels(30, {{4, 8}, {11, 30}})},
      {30, {5, 9, 7, 31}, pixels(30, {{4, 8}})},
      {17, {17, 18, 18, 18}, pixels(17, {{16, 17}})},
  };
  for (const Case& c : cases)
    for (int order : {1, 2})
      for (int whiteIsOne : {0, 1}) {
        SCOPED_TRACE("w " + std::to_string(c.w) + " order " + std::to_string(order) + " whiteIsOne " +
                     std::to_string(whiteIsOne));
        Bytes tbl = testpipe::TblOf(c.entries);
        TransBuffer in{};
        in.data = tbl.data();
        in.length = static_cast<uint32_t>(tbl.size());
        const size_t bytes = static_cast<size_t>((c.w + 7) / 8);
        // The row starts as 0x5A and not as zero, so a byte the function leaves out is noticed.
        // Two extra bytes behind the row must keep that value.
        Bytes row(bytes + 2, 0x5A);
        trl_TblToRow(&in, row.data(), c.w, order, whiteIsOne);
        // The loop runs over whole bytes, past the width, so the padding is compared as white too:
        // 1 when white is one, otherwise 0.
        for (int x = 0; x < 8 * static_cast<int>(bytes); ++x) {
          const int bit = order == 2 ? (row[static_cast<size_t>(x / 8)] >> (x % 8)) & 1
                                     : (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
          const bool black = x < c.w && c.black[static_cast<size_t>(x)];
          EXPECT_EQ(bit, black != (whiteIsOne != 0) ? 1 : 0) << "pixel " << x;
        }
        EXPECT_EQ(row[bytes], 0x5A);
        EXPECT_EQ(row[bytes + 1], 0x5A);
      }
}

// Runs of every offset within a byte and of lengths about a 64-bit word,
// alone and two beside each other, near the start and the end of a wide
// row (the row ends four bits into its last byte), in both bit orders and
// polarities: the row equals the one set pixel by pixel, the padding
// white and the bytes behind the row untouched.
TEST(TblToRow, RunsAboutAWordLongAtEveryOffsetInAWideRow) {
  const int w = 156;
  // 156 is 19 * 8 + 4, so the row has 20 bytes and the last four bits are padding.
  const size_t bytes = (w + 7) / 8;
  size_t checked = 0;
  for (int from : {0, 1, 3, 7, 8, 13, 63, 64, 71, 90, 99, 100, 101, 107, 150, 155})
    for (int length : {1, 2, 7, 8, 9, 55, 56, 57, 58, 63, 64, 65, 70}) {
      for (int gap : {0, 1, 5}) {
        std::vector<std::pair<int, int>> runs{{from, std::min(from + length, w)}};
        // A second run after a white gap (none when gap is 0).
        if (gap > 0 && runs[0].second + gap < w) runs.push_back({runs[0].second + gap, std::min(runs[0].second + gap + length, w)});
        std::vector<uint16_t> entries;
        for (auto [a, b] : runs) {
          entries.push_back(static_cast<uint16_t>(a + 1));
          // A run that reaches the end of the row gets no closing entry of its own; the first
          // terminator, w + 1, has the same value and closes it.
          if (b < w) entries.push_back(static_cast<uint16_t>(b + 1));
        }
        for (int k = 0; k < 3; ++k) entries.push_back(static_cast<uint16_t>(w + 1));
        Bytes tbl = testpipe::TblOf(entries);
        TransBuffer in{};
        in.data = tbl.data();
        in.length = static_cast<uint32_t>(tbl.size());
        for (int order : {1, 2})
          for (int whiteIsOne : {0, 1}) {
            // Eight guard bytes follow the row, so writing a whole 64-bit word past the end would
            // be seen.
            Bytes row(bytes + 8, 0x5A);
            trl_TblToRow(&in, row.data(), w, order, whiteIsOne);
            size_t wrong = 0;
            for (int x = 0; x < 8 * static_cast<int>(bytes); ++x) {
              bool black = false;
              for (auto [a, b] : runs) black = black || (x >= a && x < b);
              const int bit = order == 2 ? (row[static_cast<size_t>(x / 8)] >> (x % 8)) & 1
                                         : (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
              // Mismatches are counted and reported once per combination, not per pixel, which
              // keeps a failure readable. Without polarity the bit equals black, with it the
              // opposite.
              wrong += bit != (black != (whiteIsOne != 0) ? 1 : 0);
            }
            for (size_t i = bytes; i < row.size(); ++i) wrong += row[i] != 0x5A;
            EXPECT_EQ(wrong, 0u) << "from " << from << " length " << length << " gap " << gap << " order " << order
                                 << " whiteIsOne " << whiteIsOne;
            ++checked;
          }
      }
    }
  // 16 starts, 13 lengths, 3 gaps and 4 combinations of order and polarity make 2496 rows. The
  // count has to be changed along with the lists above.
  EXPECT_EQ(checked, 16u * 13u * 3u * 4u);
}

TEST(PaintDC, RefusesWideRectanglesAndNonWindows) {
  PipeLine* pipe = ICL_OpenPipeLine();
  GuiRef gui{nullptr, reinterpret_cast<HWND>(0x1234), 0, 0};
  const MplRect wide{0, 32767, 0, 9};
  EXPECT_EQ(TRL_OpenPaintDC(pipe, &wide, 0, &gui, 10, nullptr, 4, 0), -1);
  // This rectangle is a modest 100 x 10, so what gets it refused is the handle, which belongs to
  // no window.
  const MplRect ok{0, 99, 0, 9};
  EXPECT_EQ(TRL_OpenPaintDC(pipe, &ok, 0, &gui, 10, nullptr, 4, 0), -1);  // no window
  ICL_ClosePipeLine(pipe);
}

TEST(ScrollDC, MovesPixelsAndAnswersTheUncoveredStrip) {
  MemoryDc m(8, 8);
  SetPixel(m.dc, 2, 5, RGB(0, 0, 0));
  RECT all{0, 0, 8, 8}, open{};
  // Moving up by 3 takes the pixel from row 5 to row 2. Rows 5 to 7 have no source left, so the
  // uncovered strip runs from 5 to 8, with the bottom excluded as usual in a RECT.
  ASSERT_TRUE(ScrollDC(m.dc, 0, -3, &all, &all, nullptr, &open));
  EXPECT_EQ(GetPixel(m.dc, 2, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(open.top, 5);
  EXPECT_EQ(open.bottom, 8);
}

}  // namespace

namespace {

LRESULT quietWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// 105 lines into a window rectangle of 95 rows with bands of 10: the last
// band scrolls the window up by 10, so row y shows line y + 10. Line i has
// one black pixel, in column i mod 40.
TEST(PaintDC, BandsScrollTheWindowOnceTheRectangleIsFull) {
  HWND w = plat_CreateWindow("PaintDCTest", "paint", quietWindowProc, nullptr, 0, 0, 100, 120);
  ASSERT_NE(w, nullptr);
  GuiRef gui{nullptr, w, 0, 0};
  // Bounds are inclusive: 40 columns and 95 rows, smaller than the window of 100 x 120.
  const MplRect rect{0, 39, 0, 94};
  std::vector<Unit> lines;
  for (int i = 0; i < 105; ++i) {
    std::vector<bool> row(40, false);
    row[static_cast<size_t>(i % 40)] = true;
    lines.push_back({tblOfRow(row)});
  }
  PaintRun run = paint(lines, [&](PipeLine* p) { return TRL_OpenPaintDC(p, &rect, 0, &gui, 10, nullptr, 4, 0); });
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.run, 0);
  HDC dc = GetDC(w);
  for (int y = 0; y < 95; ++y) {
    const int black = (y + 10) % 40;
    EXPECT_EQ(GetPixel(dc, black, y) & 0xFFFFFF, 0u) << "row " << y;
    // The next column is where the black would be if the picture had moved up one line too far, so
    // this catches a scroll that is off by one.
    EXPECT_NE(GetPixel(dc, (black + 1) % 40, y) & 0xFFFFFF, 0u) << "row " << y;
  }
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

}  // namespace
