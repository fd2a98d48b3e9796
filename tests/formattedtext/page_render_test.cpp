// Drawn pages at 200 dots per inch: a page cuts what runs past its edges
// (a page that grows does not), and the spreadsheet headings: column
// letters above the page and row numbers beside the rows, shown only with
// the view's row and column display switched on and never when printing.
#include <cstring>
#include <string>

#include "page_bitmap.h"

namespace tarvex::test {
namespace {

bool pageRenderDark(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

class EtxPageRender : public PageBitmap {
 protected:
  // Dark pixels in the box [x0, x1) x [y0, y1).
  int darkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (pageRenderDark(pixel(x, y))) ++n;
    return n;
  }
};

// A page 2 inches (400 pixels) wide in the 600-pixel bitmap; a right indent
// of -2880 twips lets the lines run 400 pixels past the right margin.
TEST_F(EtxPageRender, TextPastThePageIsCutAtItsEdge) {
  const std::string text = "\\pard\\ri-2880 " + std::string(40, 'W') + " " + std::string(40, 'M') + "\\par}";
  struct Case {
    const char* name;
    const char* words;
    bool cut;
  };
  const Case cases[] = {
      {"a page is cut", "", true},
      // A page that grows downwards is not cut at all.
      {"a growing page", "\\tarvexpgexpandy", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    const std::string rtf = std::string("{\\rtf1\\paperw2880\\paperh3600\\margl360\\margr360\\margt360\\margb360") +
                            c.words + " " + text;
    ASSERT_EQ(drawSheet(rtf), 0);
    EXPECT_GT(darkIn(300, 40, 398, 120), 0);  // the line reaches the page's edge
    if (c.cut) {
      EXPECT_EQ(darkIn(402, 0, 600, 500), 0);
    } else {
      EXPECT_GT(darkIn(402, 40, 600, 120), 0);
    }
  }
}

// Runs draw in their foreground colour from the colour table; a run without
// one, or with an index the table lacks, draws in the foreground (black).
TEST_F(EtxPageRender, RunsDrawInTheirColourTablesColour) {
  struct Case {
    const char* name;
    const char* words;
    uint32_t colour;  // 0x00RRGGBB
  };
  const Case cases[] = {
      {"red", "\\cf1", 0xFF0000}, {"green", "\\cf2", 0x00FF00}, {"blue", "\\cf3", 0x0000FF},
      {"no colour", "", 0x000000}, {"an index past the table", "\\cf9", 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    const std::string rtf = std::string("{\\rtf1\\paperw2880\\paperh3600\\margl360\\margr360\\margt360\\margb360"
                                        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
                                        "\\red0\\green0\\blue255;}\\pard\\fs48") +
                            c.words + " WWWW\\par}";
    ASSERT_EQ(drawSheet(rtf), 0);
    // Inside the page's grey frame (400 x 500 pixels).
    int inColour = 0, other = 0;
    for (int y = 5; y < 495; ++y)
      for (int x = 5; x < 395; ++x) {
        const uint32_t p = pixel(x, y);
        if (p == 0xFFFFFF) continue;
        if (p == c.colour) ++inColour;
        else ++other;
      }
    EXPECT_GT(inColour, 100);
    EXPECT_EQ(other, 0);
  }
}

// A light grey of a heading tag.
bool tagGrey(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r == g && g == b && r >= 0xA0 && r <= 0xE0;
}

// A 3 x 2.5 inch page with half-inch margins: two rows exactly 720 twips
// (100 pixels) high from pixel row 100, cells from pixel 100 to 300 and on
// to 433.
std::string sheetDocument(const std::string& rowWords) {
  std::string rtf = "{\\rtf1\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 ";
  for (int r = 0; r < 2; ++r)
    rtf += "\\trowd\\trrh-720" + rowWords + "\\cellx1440\\cellx2400\\pard\\intbl x\\cell y\\cell\\row ";
  return rtf + "\\pard\\par}";
}

TEST_F(EtxPageRender, SpreadsheetHeadingsShowWithTheRowAndColumnDisplay) {
  struct Case {
    const char* name;
    const char* words;
    int32_t rowColumn, printing;
    bool shown;
  };
  const Case cases[] = {
      {"a spreadsheet with the display on", "\\tarvexspreadsht", 1, 0, true},
      {"the display off", "\\tarvexspreadsht", 0, 0, false},
      {"printing", "\\tarvexspreadsht", 1, 1, false},
      {"a text table", "", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    display_.dspRowColumn = c.rowColumn;
    display_.dspPrinting = c.printing;
    ASSERT_EQ(drawSheet(sheetDocument(c.words)), 0);
    // Column letters: tags above pixel row 25 (an eighth of an inch), one
    // per cell, each with its letter inside.
    EXPECT_EQ(tagGrey(pixel(120, 8)), c.shown);
    EXPECT_EQ(tagGrey(pixel(420, 8)), c.shown);
    EXPECT_EQ(darkIn(150, 5, 250, 25) > 0, c.shown);  // "A"
    EXPECT_EQ(darkIn(320, 5, 420, 25) > 0, c.shown);  // "B"
    EXPECT_FALSE(tagGrey(pixel(460, 8)));             // no third column
    // Row numbers: tags left of the table beside each row.
    EXPECT_EQ(tagGrey(pixel(84, 110)), c.shown);
    EXPECT_EQ(tagGrey(pixel(84, 290)), c.shown);
    EXPECT_EQ(darkIn(82, 130, 98, 170) > 0, c.shown);  // "1"
    EXPECT_EQ(darkIn(82, 230, 98, 270) > 0, c.shown);  // "2"
    EXPECT_FALSE(tagGrey(pixel(84, 320)));             // no third row
  }
}

TEST(EtxColumnLabels, LettersCountColumns) {
  struct Case {
    int32_t column;
    const char* label;
  };
  const Case cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {255, "IV"}};
  for (const Case& c : cases) {
    char out[8] = {};
    EXPECT_EQ(etx_ColumnLabel(c.column, out, sizeof out), static_cast<int32_t>(std::strlen(c.label))) << c.column;
    EXPECT_STREQ(out, c.label) << c.column;
  }
}

}  // namespace
}  // namespace tarvex::test
