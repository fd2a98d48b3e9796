// Table borders drawn into a page at 200 dots per inch: the table's outer
// and inner borders, a cell's own sides (missing ones stay blank), single,
// double and thick lines, the border width and colour, a cell's
// background, how double and single borders join at corners and T-joins
// (once where rows meet), the room the top border takes above the cells'
// text and the room the table's bottom border takes below it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "page_bitmap.h"

namespace tarvex::test {
namespace {

// A page of 3 x 2.5 inches with half-inch margins: the column starts at
// pixel 100 and the table's first row at pixel row 100. Two cells, edges at
// 0, 1440 and 2400 twips (pixels 100, 300 and 433), in rows exactly 720
// twips (100 pixels) high.
std::string table(const std::string& rowWords, const std::string& cellWords, int rows = 1) {
  std::string body = "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red0\\green128\\blue255;}"
                     "\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 ";
  for (int r = 0; r < rows; ++r)
    body += "\\trowd\\trrh-720" + rowWords + cellWords + "\\cellx1440" + cellWords +
            "\\cellx2400\\pard\\intbl A\\cell B\\cell\\row ";
  return body + "\\pard\\par}";
}

bool tableBorderRenderDark(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

// A pixel that a probe looks at: (x, y) in twips from the table's top left
// corner (pixel 100, 100), and whether a line covers it.
struct Probe {
  int x, y;
  bool ink;
};

class EtxTableBorders : public PageBitmap {
 protected:
  // Checks each probe against the sheet drawn last.
  void expectProbes(const std::vector<Probe>& probes) const {
    for (const Probe& p : probes) {
      const int x = 100 + p.x * 200 / 1440, y = 100 + p.y * 200 / 1440;
      EXPECT_EQ(tableBorderRenderDark(pixel(x, y)), p.ink)
          << "at " << p.x << ", " << p.y << " twips (pixel " << x << ", " << y << ")";
    }
  }
  // Whether a dark pixel lies within 4 pixels of (x, y) across a line:
  // along the row for a vertical line, down the column for a horizontal one.
  bool verticalAt(int x, int y) const {
    for (int dx = -4; dx <= 4; ++dx)
      if (tableBorderRenderDark(pixel(x + dx, y))) return true;
    return false;
  }
  bool horizontalAt(int x, int y) const {
    for (int dy = -4; dy <= 4; ++dy)
      if (tableBorderRenderDark(pixel(x, y + dy))) return true;
    return false;
  }
  // The runs of dark pixels down pixel column x from y0 to y1, and the
  // length of the longest.
  int darkRuns(int x, int y0, int y1, int* longest = nullptr) const {
    int runs = 0, length = 0, best = 0;
    for (int y = y0; y < y1; ++y) {
      if (tableBorderRenderDark(pixel(x, y))) {
        if (length == 0) ++runs;
        best = std::max(best, ++length);
      } else {
        length = 0;
      }
    }
    if (longest != nullptr) *longest = best;
    return runs;
  }
};

// Probes right of and below the cells' text: verticals at pixel row 180,
// horizontals at pixel columns 250 and 400.
TEST_F(EtxTableBorders, SidesStandAtTheCellEdges) {
  const std::string all = "\\trbrdrt\\brdrs\\brdrw30\\trbrdrb\\brdrs\\brdrw30\\trbrdrl\\brdrs\\brdrw30"
                          "\\trbrdrr\\brdrs\\brdrw30";
  struct Case {
    const char* name;
    std::string row, cell;
    bool top, bottom, left, inner, right;
    int topRuns;  // lines crossed at the table's top
  };
  const Case cases[] = {
      {"table borders with an inner vertical", all + "\\trbrdrv\\brdrs\\brdrw30", "", true, true, true, true, true, 1},
      {"outer borders only", all, "", true, true, true, false, true, 1},
      {"a cell's bottom only", "", "\\clbrdrb\\brdrs\\brdrw30", false, true, false, false, false, 0},
      {"a cell's left and right", "", "\\clbrdrl\\brdrs\\brdrw30\\clbrdrr\\brdrs\\brdrw30", false, false, true, true,
       true, 0},
      {"double top", "\\trbrdrt\\brdrdb\\brdrw30", "", true, false, false, false, false, 2},
      {"a side without width", "\\trbrdrt\\brdrs", "", false, false, false, false, false, 0},
      {"no borders", "", "", false, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(table(c.row, c.cell)), 0);
    EXPECT_EQ(horizontalAt(250, 102), c.top);
    EXPECT_EQ(horizontalAt(400, 102), c.top);
    EXPECT_EQ(horizontalAt(250, 202), c.bottom);
    EXPECT_EQ(horizontalAt(400, 202), c.bottom);
    EXPECT_EQ(verticalAt(100, 180), c.left);
    EXPECT_EQ(verticalAt(300, 180), c.inner);
    EXPECT_EQ(verticalAt(434, 180), c.right);
    EXPECT_EQ(darkRuns(250, 90, 130), c.topRuns);
    // Nothing beyond the table.
    EXPECT_FALSE(verticalAt(470, 180));
    EXPECT_FALSE(horizontalAt(250, 240));
  }
}

TEST_F(EtxTableBorders, ALineIsAsThickAsItsWidth) {
  struct Case {
    const char* words;
    int twips;  // the line's thickness
  };
  const Case cases[] = {
      {"\\brdrs\\brdrw15", 15},
      {"\\brdrs\\brdrw45", 45},
      {"\\brdrs\\brdrw90", 90},
      {"\\brdrth\\brdrw45", 90},  // thick: twice the width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    clear();
    ASSERT_EQ(drawSheet(table(std::string("\\trbrdrt") + c.words, "")), 0);
    int longest = 0;
    EXPECT_EQ(darkRuns(250, 80, 140, &longest), 1);
    EXPECT_NEAR(longest, c.twips * 200 / 1440, 2);
  }
}

TEST_F(EtxTableBorders, ColoursOfLinesAndBackgrounds) {
  // The colour table's second colour (0, 128, 255) on a thick top line.
  ASSERT_EQ(drawSheet(table("\\trbrdrt\\brdrs\\brdrw90\\brdrcf2", "")), 0);
  EXPECT_EQ(pixel(250, 106), 0x0080FFu);
  EXPECT_EQ(pixel(250, 180), 0xFFFFFFu);
  // A cell's background fills the cell, not its neighbour.
  clear();
  ASSERT_EQ(drawSheet(table("", "\\clcbpat2")), 0);
  EXPECT_EQ(pixel(250, 180), 0x0080FFu);
  EXPECT_EQ(pixel(400, 180), 0x0080FFu);
  EXPECT_EQ(pixel(470, 180), 0xFFFFFFu);
  clear();
  ASSERT_EQ(drawSheet(table("", "\\clshdng5000")), 0);
  EXPECT_EQ(pixel(250, 180), 0x808080u);  // (255 - 127) in each channel
  // The background lies under the cells' text: "A" and "B" stay visible.
  int inked = 0;
  for (int y = 100; y < 150; ++y)
    for (int x = 100; x < 130; ++x) inked += tableBorderRenderDark(pixel(x, y)) ? 1 : 0;
  EXPECT_GT(inked, 0);
}

TEST_F(EtxTableBorders, InnerHorizontalsSeparateRows) {
  struct Case {
    const char* name;
    std::string row;
    int lines;  // horizontal lines crossed down the table
  };
  const std::string outer = "\\trbrdrt\\brdrs\\brdrw30\\trbrdrb\\brdrs\\brdrw30";
  const Case cases[] = {
      // The first row's top, the last row's bottom and the line between.
      {"outer and inner", outer + "\\trbrdrh\\brdrs\\brdrw30", 3},
      {"outer only", outer, 2},
      {"inner only", "\\trbrdrh\\brdrs\\brdrw30", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(table(c.row, "", 2)), 0);
    EXPECT_EQ(darkRuns(250, 90, 320), c.lines);
  }
}

// A row exactly 720 twips (100 pixels) high of empty cells with right
// edges `edges` (twips), and a page of table()'s size holding rows.
std::string gridRow(const std::string& rowWords, std::initializer_list<int> edges) {
  std::string row = "\\trowd\\trrh-720" + rowWords;
  for (int e : edges) row += "\\cellx" + std::to_string(e);
  row += "\\pard\\intbl";
  for (size_t i = 0; i < edges.size(); ++i) row += "\\cell";
  return row + "\\row ";
}
std::string gridPage(const std::string& rows) {
  return "{\\rtf1\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 " + rows + "\\pard\\par}";
}
std::string grid(const std::string& rowWords, std::initializer_list<int> edges, int rows = 1) {
  std::string body;
  for (int r = 0; r < rows; ++r) body += gridRow(rowWords, edges);
  return gridPage(body);
}

// Double borders 60 twips wide are 180 twips thick: 60-twip lines with a
// 60-twip gap (over 8 pixels each), so that every probe stands in the
// middle of a line or a gap. A horizontal border lies below its edge (the
// table's top at 0-180: lines at 30 and 150, the gap at 90); a vertical one
// is centred on its edge (at 0: lines at -60 and 60, the gap at 0).
TEST_F(EtxTableBorders, DoubleBordersJoinAtCornersAndTees) {
  const std::string top = "\\trbrdrt\\brdrdb\\brdrw60", left = "\\trbrdrl\\brdrdb\\brdrw60";
  const std::string right = "\\trbrdrr\\brdrdb\\brdrw60", bottom = "\\trbrdrb\\brdrdb\\brdrw60";
  struct Case {
    const char* name;
    std::string rtf;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"double meets double at the outer corner", grid(top + left, {2400}),
       {{-60, 30, true},     // the outer lines meet at the outer corner
        {-60, 90, true},     // the outer left line passes the top's gap
        {0, 30, true},       // the outer top line closes the left's gap
        {0, 90, false},      // the two gaps meet
        {60, 150, true},     // the inner lines meet at the inner corner
        {60, 90, false},     // the inner left line stops at the inner top line
        {0, 150, false},     // the inner top line stops at the inner left line
        {-60, -30, false},   // nothing above the table
        {-110, 30, false},   // nor left of it
        {1200, 30, true}, {1200, 90, false}, {1200, 150, true},     // the top further on
        {-60, 450, true}, {0, 450, false}, {60, 450, true}}},       // the left further down
      {"double meets double at the other three corners", grid(top + left + right + bottom, {2400}),
       {{2460, 30, true}, {2400, 30, true}, {2400, 90, false}, {2340, 150, true}, {2340, 90, false},
        {2400, 150, false}, {2520, 30, false},
        // bottom band at 720-900: the inner line at 750, the gap at 810, the outer at 870
        {-60, 870, true}, {0, 870, true}, {0, 810, false}, {60, 750, true}, {60, 810, false}, {0, 750, false},
        {2460, 870, true}, {2400, 870, true}, {2400, 810, false}, {2340, 750, true}, {2340, 810, false},
        {2400, 750, false}, {1200, 750, true}, {1200, 810, false}, {1200, 870, true}, {1200, 940, false}}},
      {"double top meets a single left", grid(top + "\\trbrdrl\\brdrs\\brdrw60", {2400}),
       {{0, 30, true},      // the single line reaches the outer corner
        {0, 90, true},      // across the top's gap
        {0, 150, true},
        {60, 30, true}, {60, 90, false}, {60, 150, true},  // both top lines start at it
        {-60, 30, false}}},                                // and not beyond
      {"single top meets a double left", grid("\\trbrdrt\\brdrs\\brdrw60" + left, {2400}),
       {{-60, 30, true}, {0, 30, true}, {60, 30, true},   // the top closes the left's gap
        {-60, 90, true}, {0, 90, false}, {60, 90, true},   // both left lines start at it
        {-60, -30, false}, {-110, 30, false}}},
      {"a single inner border meets the double top", grid(top + "\\trbrdrv\\brdrs\\brdrw60", {1440, 2400}),
       {{1440, 30, true}, {1440, 90, false}, {1440, 150, true}, {1440, 450, true}, {1300, 90, false},
        {1300, 30, true}, {1300, 150, true}}},
      {"a double inner border meets the double top", grid(top + "\\trbrdrv\\brdrdb\\brdrw60", {1440, 2400}),
       {{1440, 30, true},    // the outer top line goes on
        {1440, 90, false},   // the gaps meet
        {1440, 150, false},  // the inner top line is broken by the inner border's gap
        {1440, 450, false}, {1380, 450, true}, {1500, 450, true},
        {1380, 90, false}, {1500, 90, false}, {1380, 150, true}, {1500, 150, true}}},
      {"a double inner border meets the double bottom", grid(bottom + "\\trbrdrv\\brdrdb\\brdrw60", {1440, 2400}),
       {{1440, 870, true}, {1440, 810, false}, {1440, 750, false}, {1380, 750, true}, {1500, 750, true},
        {1380, 810, false}, {1500, 810, false}, {1380, 450, true}, {1500, 450, true}}},
      {"a single inner border meets a double left", grid(left + "\\trbrdrh\\brdrs\\brdrw60", {2400}, 2),
       // the second row's top band at 720-780
       {{-60, 750, true}, {0, 750, false}, {60, 750, true}, {300, 750, true}, {0, 600, false}, {0, 900, false}}},
      {"a double inner border meets a double left", grid(left + "\\trbrdrh\\brdrdb\\brdrw60", {2400}, 2),
       // the second row's top band at 720-900: lines at 750 and 870
       {{-60, 750, true}, {-60, 810, true}, {-60, 870, true},  // the outer left line goes on
        {0, 750, false}, {0, 810, false}, {0, 870, false},     // the gaps meet
        {60, 750, true}, {60, 810, false}, {60, 870, true},    // the inner left line is broken
        {60, 600, true}, {60, 1000, true}, {300, 750, true}, {300, 810, false}, {300, 870, true}}},
      // The cells stand mirrored: the first cell's left border goes to the
      // table's right edge and its right one, the inner border, stands at
      // 960, the second cell's right border at the left edge.
      {"a right-to-left row", grid("\\rtlrow" + top + left + "\\trbrdrr\\brdrs\\brdrw60\\trbrdrv\\brdrs\\brdrw60",
                                    {1440, 2400}),
       {{2460, 30, true}, {2460, 90, true}, {2400, 90, false}, {2340, 150, true}, {2340, 90, false},
        {2400, 30, true}, {2520, 30, false},
        {0, 90, true}, {60, 90, false}, {-60, 30, false},
        {960, 30, true}, {960, 90, false}, {960, 150, true}, {960, 450, true}}},
      // Between rows: the second row's top band at 720-900 (lines at 750
      // and 870), an inner double vertical at 1440 (lines at 1380 and 1500).
      {"double borders cross between rows",
       grid("\\trbrdrh\\brdrdb\\brdrw60\\trbrdrv\\brdrdb\\brdrw60", {1440, 2400}, 2),
       {{1440, 750, false}, {1440, 810, false}, {1440, 870, false},  // four corners, no line across
        {1380, 750, true}, {1380, 810, false}, {1380, 870, true},
        {1500, 750, true}, {1500, 810, false}, {1500, 870, true},
        {1440, 600, false}, {1440, 1000, false}, {1380, 600, true}, {1380, 1000, true},
        {1200, 750, true}, {1200, 810, false}, {1200, 870, true}}},
      {"a double border above ends at a double row border",
       gridPage(gridRow("\\trbrdrv\\brdrdb\\brdrw60", {1440, 2400}) + gridRow("\\trbrdrh\\brdrdb\\brdrw60", {2400})),
       {{1440, 750, false}, {1440, 810, false}, {1440, 870, true},  // the upper line broken, the lower goes on
        {1380, 750, true}, {1380, 810, false}, {1500, 750, true}, {1500, 810, false}, {1440, 600, false}}},
      {"a single border above ends at a double row border",
       gridPage(gridRow("\\trbrdrv\\brdrs\\brdrw60", {1440, 2400}) + gridRow("\\trbrdrh\\brdrdb\\brdrw60", {2400})),
       {{1440, 600, true}, {1440, 750, true}, {1440, 810, false}, {1440, 870, true}, {1440, 1000, false}}},
      {"a single border crosses a double row border",
       grid("\\trbrdrh\\brdrdb\\brdrw60\\trbrdrv\\brdrs\\brdrw60", {1440, 2400}, 2),
       {{1440, 750, true}, {1440, 810, true}, {1440, 870, true}, {1300, 750, true}, {1300, 810, false},
        {1300, 870, true}}},
      {"a double border goes on from row to row", grid("\\trbrdrv\\brdrdb\\brdrw60", {1440, 2400}, 2),
       {{1380, 700, true}, {1380, 720, true}, {1380, 740, true}, {1500, 700, true}, {1500, 720, true},
        {1500, 740, true}, {1440, 720, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(c.rtf), 0);
    expectProbes(c.probes);
  }
}

// A row like gridRow's whose cells each have the sides `cellWords` of
// their own.
std::string ownRow(const std::string& cellWords, std::initializer_list<int> edges) {
  std::string row = "\\trowd\\trrh-720";
  for (int e : edges) row += cellWords + "\\cellx" + std::to_string(e);
  row += "\\pard\\intbl";
  for (size_t i = 0; i < edges.size(); ++i) row += "\\cell";
  return row + "\\row ";
}

// Where two rows meet and the cells on both sides have double sides of
// their own (the upper cell's bottom, the lower cell's top), the band
// between them is drawn once, as for the table's inner borders: the gaps
// of the double borders that meet it stay open. Probes as in
// DoubleBordersJoinAtCornersAndTees: the band between the rows at 720-900
// (lines at 750 and 870), the double border between the cells at 1440
// (lines at 1380 and 1500), the table's left one at 0 (lines at -60, 60).
TEST_F(EtxTableBorders, OwnDoubleBordersBetweenRowsAreDrawnOnce) {
  const std::string box = "\\clbrdrt\\brdrdb\\brdrw60\\clbrdrl\\brdrdb\\brdrw60"
                          "\\clbrdrb\\brdrdb\\brdrw60\\clbrdrr\\brdrdb\\brdrw60";
  struct Case {
    const char* name;
    std::string rtf;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"both rows with their own double sides", gridPage(ownRow(box, {1440, 2400}) + ownRow(box, {1440, 2400})),
       {{1440, 750, false}, {1440, 810, false}, {1440, 870, false},  // four corners, no line across
        {1380, 750, true}, {1380, 810, false}, {1380, 870, true},
        {1500, 750, true}, {1500, 810, false}, {1500, 870, true},
        {1440, 600, false}, {1440, 1000, false}, {1380, 600, true}, {1380, 1000, true},
        {1200, 750, true}, {1200, 810, false}, {1200, 870, true},
        {-60, 810, true}, {0, 750, false}, {0, 810, false}, {0, 870, false},  // the table's left edge
        {60, 750, true}, {60, 810, false}, {60, 870, true}}},
      // The row below one of them: the upper cells' own bottom band stays
      // whole.
      {"a row without borders below", gridPage(ownRow(box, {1440, 2400}) + gridRow("", {1440, 2400})),
       {{1200, 750, true}, {1200, 810, false}, {1200, 870, true}, {1440, 870, true}, {1440, 810, false}}},
      // Two columns of 1440 twips, rows of 600 and 1200 twips wide: the
      // row at the foot of the first column keeps its band whole (its
      // lines at 1470 and 1590), the row at the top of the second draws
      // its own (lines at 30 and 150).
      {"a row at the foot of a column",
       gridPage("\\sectd\\cols2\\colsx0 " + ownRow(box, {600, 1200}) + ownRow(box, {600, 1200}) +
                ownRow(box, {600, 1200})),
       {{300, 1470, true}, {300, 1530, false}, {300, 1590, true}, {600, 1590, true}, {600, 1530, false},
        {1440 + 300, 30, true}, {1440 + 300, 90, false}, {1440 + 300, 150, true}, {1440 + 600, 150, false}}},
      // A thinner double top below: both bands stay (the upper one whole).
      {"a thinner double top below",
       gridPage(ownRow(box, {1440, 2400}) + ownRow("\\clbrdrt\\brdrdb\\brdrw20", {1440, 2400})),
       {{1200, 870, true}, {1440, 870, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(c.rtf), 0);
    expectProbes(c.probes);
  }
}

// The table's last row holds the table's bottom border: the block after
// the table starts below it. Here a paragraph whose single top line is 60
// twips thick; the table's row is 720 twips high.
TEST_F(EtxTableBorders, TheBlockAfterATableStartsBelowItsBottomBorder) {
  const std::string next = "\\pard\\sl-300\\brdrt\\brdrs\\brdrw60 X\\par";
  struct Case {
    const char* name;
    std::string rtf;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // the table's band at 720-900 (lines at 750 and 870), the paragraph's
      // line at 900-960
      {"a double bottom", gridPage(gridRow("\\trbrdrb\\brdrdb\\brdrw60", {1440, 2400}) + next),
       {{1200, 750, true}, {1200, 810, false}, {1200, 870, true}, {1200, 930, true}, {1200, 990, false}}},
      // the table's line at 720-810, the paragraph's at 810-870
      {"a thick single bottom", gridPage(gridRow("\\trbrdrb\\brdrs\\brdrw90", {1440, 2400}) + next),
       {{1200, 765, true}, {1200, 840, true}, {1200, 900, false}}},
      {"the cells' own double bottom", gridPage(ownRow("\\clbrdrb\\brdrdb\\brdrw60", {1440, 2400}) + next),
       {{1200, 750, true}, {1200, 810, false}, {1200, 870, true}, {1200, 930, true}, {1200, 990, false}}},
      // Only the last row: the first one's bottom is the inner border.
      {"two rows", gridPage(gridRow("\\trbrdrb\\brdrdb\\brdrw60", {1440, 2400}) +
                            gridRow("\\trbrdrb\\brdrdb\\brdrw60", {1440, 2400}) + next),
       {{1200, 1470, true}, {1200, 1530, false}, {1200, 1590, true}, {1200, 1650, true}, {1200, 1710, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(c.rtf), 0);
    expectProbes(c.probes);
  }
}

// A table that goes on at the top of the next column starts there with a
// whole top border: the double borders of the row that ended the first
// column do not break it.
TEST_F(EtxTableBorders, ARowAtTheTopOfAColumnHasAWholeTopBorder) {
  // Two columns of 1440 twips; three rows of 720 fill the first, the fourth
  // stands at the top of the second (from 1440 twips).
  std::string rows;
  for (int i = 0; i < 4; ++i) rows += gridRow("\\trbrdrh\\brdrdb\\brdrw60\\trbrdrv\\brdrdb\\brdrw60", {600, 1200});
  ASSERT_EQ(drawSheet(gridPage("\\sectd\\cols2\\colsx0 " + rows)), 0);
  struct Case {
    int x, y;
    bool ink;
  };
  const Case cases[] = {
      {1440 + 600, 30, true},    // the upper line goes on over the inner border's gap
      {1440 + 600, 150, false},  // the lower one is broken by it
      {1440 + 540, 150, true},
      {1440 + 660, 150, true},
      {600, 720 + 30, false},    // in the first column the rows above break the upper line
      {540, 720 + 30, true},
  };
  for (const Case& c : cases) {
    const int x = 100 + c.x * 200 / 1440, y = 100 + c.y * 200 / 1440;
    EXPECT_EQ(tableBorderRenderDark(pixel(x, y)), c.ink) << "at " << c.x << ", " << c.y << " twips";
  }
}

// The cells' text starts below the row's top border (the thickest among
// the row's cells), and the row grows by it.
TEST_F(EtxTableBorders, TheTopBorderTakesRoomAboveTheCellText) {
  auto tableOf = [](const std::string& rowWords) {
    return "{\\rtf1\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 \\trowd\\trgaph300" + rowWords +
           "\\trbrdrb\\brdrs\\brdrw15\\cellx1440\\cellx2400\\pard\\intbl X\\cell\\cell\\row\\pard\\par}";
  };
  // The first pixel row with ink where the text stands (right of the left
  // edge, before the inner edge) and where only the bottom line crosses.
  auto firstInk = [this](int x0, int x1) {
    for (int y = 80; y < 400; ++y)
      for (int x = x0; x < x1; ++x)
        if (tableBorderRenderDark(pixel(x, y))) return y;
    return -1;
  };
  ASSERT_EQ(drawSheet(tableOf("")), 0);
  const int text = firstInk(140, 180), bottom = firstInk(350, 420);
  ASSERT_GT(text, 100);
  ASSERT_GT(bottom, text);
  struct Case {
    const char* words;
    int twips;  // the room taken
  };
  const Case cases[] = {
      {"\\trbrdrt\\brdrs\\brdrw150", 150},
      {"\\trbrdrt\\brdrdb\\brdrw50", 150},  // double: three times the width
      {"\\trbrdrt\\brdrth\\brdrw75", 150},  // thick: twice the width
      {"\\trbrdrh\\brdrs\\brdrw150", 0},    // the first row has the table's top, not the inner one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    clear();
    ASSERT_EQ(drawSheet(tableOf(c.words)), 0);
    const int shift = c.twips * 200 / 1440;
    if (c.twips > 0) {
      // Only the top line above the text, then white, then the text.
      EXPECT_EQ(firstInk(140, 180), 100);
      for (int y = 100 + shift + 1; y < text + shift - 1; ++y)
        for (int x = 140; x < 180; ++x)
          if (tableBorderRenderDark(pixel(x, y))) ADD_FAILURE() << "ink at " << x << ", " << y;
    }
    int textNow = -1;
    for (int y = 100 + shift + 1; y < 400 && textNow < 0; ++y)
      for (int x = 140; x < 180; ++x)
        if (tableBorderRenderDark(pixel(x, y))) textNow = y;
    EXPECT_NEAR(textNow, text + shift, 1);
    // The row grows by the room: its bottom line moves down with the text.
    int bottomNow = -1;
    for (int y = 100 + shift + 1; y < 400 && bottomNow < 0; ++y)
      for (int x = 350; x < 420; ++x)
        if (tableBorderRenderDark(pixel(x, y))) bottomNow = y;
    EXPECT_NEAR(bottomNow, bottom + shift, 1);
  }
}

// Where a cell's own bottom border and the top border of the cell below
// differ in thickness, only the thicker is drawn, whichever row has it (as
// a word processor resolves the edge): the thinner line does not show
// inside the thicker band. Colour 2 is a light blue, colour 1 black.
TEST_F(EtxTableBorders, OfTwoBordersBetweenRowsTheThickerIsDrawn) {
  auto page = [](const std::string& upper, const std::string& lower) {
    return "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red0\\green128\\blue255;}"
           "\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 " +
           ownRow(upper, {1440, 2400}) + ownRow(lower, {1440, 2400}) + "\\pard\\par}";
  };
  struct Case {
    const char* name;
    std::string upper, lower;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // A thick blue bottom (720-810) over a thin black top (720-735).
      {"thick bottom, thin top", "\\clbrdrb\\brdrs\\brdrw90\\brdrcf2", "\\clbrdrt\\brdrs\\brdrw15\\brdrcf1",
       {{1200, 727, false}, {400, 727, false}, {1900, 727, false}}},
      // A thick black bottom over a blue double top (lines 720-740 and 760-780).
      {"thick bottom, double top", "\\clbrdrb\\brdrs\\brdrw90\\brdrcf1", "\\clbrdrt\\brdrdb\\brdrw20\\brdrcf2",
       {{1200, 730, true}, {1200, 770, true}, {1200, 800, true}, {1900, 730, true}}},
      // A thin black bottom over a thick blue top.
      {"thin bottom, thick top", "\\clbrdrb\\brdrs\\brdrw15\\brdrcf1", "\\clbrdrt\\brdrs\\brdrw90\\brdrcf2",
       {{1200, 727, false}, {1900, 727, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(page(c.upper, c.lower)), 0);
    expectProbes(c.probes);
    // The thicker band is there: not white in the middle of it.
    const uint32_t middle = pixel(100 + 1200 * 200 / 1440, 100 + 765 * 200 / 1440);
    EXPECT_NE(middle & 0xFFFFFF, 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace tarvex::test
