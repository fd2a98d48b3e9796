// Drawn pages at 200 dots per inch: a page cuts what runs past its edges
// (a page that grows does not), and the spreadsheet headings: column
// letters above the page and row numbers beside the rows, shown only with
// the view's row and column display switched on and never when printing.
#include <string>

#include "page_bitmap.h"

namespace tarvex::test {
namespace {

bool dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60; }

class EtxPageRender : public PageBitmap {
 protected:
  // Dark pixels in the box [x0, x1) x [y0, y1).
  int darkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (dark(pixel(x, y))) ++n;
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

}  // namespace
}  // namespace tarvex::test
