// Paragraph borders and shading drawn into a page at 200 dots per inch:
// the lines of a box, one box for consecutive paragraphs with the same
// borders (a between border separates them), separate boxes for different
// borders, double lines, the grey of "shading" and the colour of "cfpat",
// and the room the top border takes above the first line.
#include <algorithm>
#include <vector>

#include "page_bitmap.h"

namespace tarvex::test {
namespace {

// A page of 3 x 2.5 inches with half-inch margins: the column spans pixels
// 100-500, the first paragraph starts at pixel row 100.
std::string page(const std::string& body) {
  return "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red0\\green128\\blue255;}"
         "\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 " + body + "}";
}

bool dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60; }

class EtxBorders : public PageBitmap {
 protected:
  // The runs of dark pixels down pixel column x between rows y0 and y1.
  int darkRuns(int x, int y0, int y1) const {
    int runs = 0;
    bool in = false;
    for (int y = y0; y < y1; ++y) {
      const bool d = dark(pixel(x, y));
      if (d && !in) ++runs;
      in = d;
    }
    return runs;
  }
};

// Pixel column 450 lies right of the short texts: only border lines cross it.
TEST_F(EtxBorders, BoxesJoinWhenTheirBordersAreEqual) {
  struct Case {
    const char* name;
    const char* body;
    int lines;  // horizontal lines crossed
  };
  const std::string box = "\\box\\brdrs\\brdrw30 ";
  const Case cases[] = {
      {"one boxed paragraph", "\\pard\\box\\brdrs\\brdrw30 one\\par", 2},
      {"two with equal borders", "\\pard\\box\\brdrs\\brdrw30 one\\par two\\par", 2},
      {"a between border", "\\pard\\box\\brdrs\\brdrw30\\brdrbtw\\brdrs\\brdrw30 one\\par two\\par", 3},
      // Two boxes: the first's bottom line stays and meets the second's top.
      {"different borders", "\\pard\\box\\brdrs\\brdrw30 one\\par\\pard\\box\\brdrs\\brdrw45 two\\par", 3},
      {"top and bottom only", "\\pard\\brdrt\\brdrs\\brdrw30\\brdrb\\brdrs\\brdrw30 one\\par", 2},
      {"double top", "\\pard\\brdrt\\brdrdb\\brdrw30 one\\par", 2},
      {"no border", "\\pard one\\par", 0},
      {"a width-less side draws nothing", "\\pard\\brdrt\\brdrs one\\par", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(page(c.body)), 0);
    EXPECT_EQ(darkRuns(450, 60, 450), c.lines);
  }
}

TEST_F(EtxBorders, SidesOfABoxStandBesideTheColumn) {
  ASSERT_EQ(drawSheet(page("\\pard\\box\\brdrs\\brdrw30 one\\par")), 0);
  // Left line about 16 twips (2 pixels) left of the column, right line
  // 15 twips right of it, both down the paragraph's height.
  int leftmost = width(), rightmost = -1;
  for (int x = 80; x < 520; ++x)
    if (dark(pixel(x, 115))) {
      leftmost = std::min(leftmost, x);
      rightmost = std::max(rightmost, x);
    }
  EXPECT_NEAR(leftmost, 96, 3);
  EXPECT_NEAR(rightmost, 504, 3);
  // The top line sits at the box's top (15 twips down its middle).
  int topmost = height();
  for (int y = 80; y < 200; ++y)
    if (dark(pixel(300, y))) topmost = std::min(topmost, y);
  EXPECT_NEAR(topmost, 100, 3);
}

TEST_F(EtxBorders, ShadingFillsTheBox) {
  struct Case {
    const char* name;
    const char* words;
    uint32_t colour;
  };
  const Case cases[] = {
      {"half grey", "\\shading5000", 0x808080},                 // (255 - 127) in each channel
      {"light grey", "\\shading1000", 0xE6E6E6},                // 255 - 25
      {"pattern colour wins", "\\shading5000\\cfpat2", 0x0080FF},  // the colour table's second colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(page(std::string("\\pard") + c.words + " shaded\\par\\pard plain\\par")), 0);
    EXPECT_EQ(pixel(450, 110), c.colour);
    EXPECT_EQ(pixel(450, 60), 0xFFFFFFu);   // above the box
    EXPECT_EQ(pixel(450, 160), 0xFFFFFFu);  // beside the next paragraph
    // The shading lies under the text.
    int inked = 0;
    for (int y = 100; y < 140; ++y)
      for (int x = 100; x < 200; ++x) inked += dark(pixel(x, y)) ? 1 : 0;
    EXPECT_GT(inked, 0);
  }
  clear();
  ASSERT_EQ(drawSheet(page("\\pard\\shading0 plain\\par")), 0);
  EXPECT_EQ(pixel(450, 110), 0xFFFFFFu);
}

struct Doc {
  TokenSource* s;
  explicit Doc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~Doc() { ETX_SrcDestroy(s); }
  int32_t used() const {
    EtxPageInfo info[2]{};
    return etx_LayoutPages(s, info, 2) >= 1 ? info[0].columnBottom[0] : -1;
  }
};

TEST(EtxBorderSpace, TheTopBorderTakesRoomAboveTheFirstLine) {
  const int32_t plain = Doc("{\\rtf1 \\pard\\sl-300 one\\par}").used();
  ASSERT_GT(plain, 0);
  struct Case {
    const char* words;
    int32_t extra;
  };
  const Case cases[] = {
      {"\\brdrt\\brdrs\\brdrw60", 60},
      {"\\brdrt\\brdrdb\\brdrw20", 60},  // double: three times the width
      {"\\brdrt\\brdrth\\brdrw20", 40},  // thick: twice the width
      {"\\box\\brdrs\\brdrw30", 30},
      {"\\brdrb\\brdrs\\brdrw60", 0},    // a bottom border takes no room here
      {"\\brdrt\\brdrs", 0},             // no width, no border
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Doc(std::string("{\\rtf1 \\pard\\sl-300") + c.words + " one\\par}").used(), plain + c.extra) << c.words;
  }
  // Two paragraphs in one box: the second takes no room for a top line; a
  // paragraph after a box makes room for the box's bottom line.
  const int32_t two = Doc("{\\rtf1 \\pard\\sl-300 one\\par two\\par}").used();
  EXPECT_EQ(Doc("{\\rtf1 \\pard\\sl-300\\box\\brdrs\\brdrw30 one\\par two\\par}").used(), two + 30);
  EXPECT_EQ(Doc("{\\rtf1 \\pard\\sl-300\\box\\brdrs\\brdrw30 one\\par\\pard\\sl-300 two\\par}").used(), two + 60);
}

}  // namespace
}  // namespace tarvex::test
