// Table borders drawn into a page at 200 dots per inch: the table's outer
// and inner borders, a cell's own sides (missing ones stay blank), single,
// double and thick lines, the border width and colour, and a cell's
// background.
#include <algorithm>
#include <string>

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

bool dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60; }

class EtxTableBorders : public PageBitmap {
 protected:
  // Whether a dark pixel lies within 4 pixels of (x, y) across a line:
  // along the row for a vertical line, down the column for a horizontal one.
  bool verticalAt(int x, int y) const {
    for (int dx = -4; dx <= 4; ++dx)
      if (dark(pixel(x + dx, y))) return true;
    return false;
  }
  bool horizontalAt(int x, int y) const {
    for (int dy = -4; dy <= 4; ++dy)
      if (dark(pixel(x, y + dy))) return true;
    return false;
  }
  // The runs of dark pixels down pixel column x from y0 to y1, and the
  // length of the longest.
  int darkRuns(int x, int y0, int y1, int* longest = nullptr) const {
    int runs = 0, length = 0, best = 0;
    for (int y = y0; y < y1; ++y) {
      if (dark(pixel(x, y))) {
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
    for (int x = 100; x < 130; ++x) inked += dark(pixel(x, y)) ? 1 : 0;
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

}  // namespace
}  // namespace tarvex::test
