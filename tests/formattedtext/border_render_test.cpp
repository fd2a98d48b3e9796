// Paragraph borders and shading drawn into a page at 200 dots per inch:
// the lines of a box, one box for consecutive paragraphs with the same
// borders (a between border separates them), separate boxes for different
// borders, double lines, the grey of "shading" and the colour of "cfpat",
// how the lines of double sides join, and the room the top border takes
// above the first line.
#include <algorithm>
#include <string>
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

// Double borders 60 twips wide are 180 twips thick: 60-twip lines with a
// 60-twip gap (over 8 pixels each), probed at the middle of a line or a
// gap, (x, y) in twips from the column's left edge and the first
// paragraph's top (pixel 100, 100). Lines of exactly 300 twips: a box of
// one line is 480 twips high (the top band at 0-180, lines at 30 and 150),
// its bottom band below it at 480-660 (lines at 510 and 630). The left band
// lies left of the column (-181 to -1: lines at -151 and -31, the gap at
// -91), the right one right of it (2880-3060: lines at 2910 and 3030).
TEST_F(EtxBorders, DoubleBoxLinesLieInTheOuterAndInnerThirds) {
  struct Probe {
    int x, y;
    bool ink;
  };
  struct Case {
    const char* name;
    std::string body;
    std::vector<Probe> probes;
  };
  const std::string box = "\\pard\\sl-300\\box\\brdrdb\\brdrw60";
  const std::string between = "\\brdrbtw\\brdrdb\\brdrw60";
  const Case cases[] = {
      {"the top left corner", box + " one\\par",
       {{-151, 30, true},    // the outer lines meet at the outer corner
        {-151, 90, true},    // the outer left line passes the top's gap
        {-91, 30, true},     // the outer top line closes the left's gap
        {-91, 90, false},    // the two gaps meet
        {-31, 150, true},    // the inner lines meet at the inner corner
        {-31, 90, false},    // the inner left line stops at the inner top line
        {-91, 150, false},   // the inner top line stops at the inner left line
        {-151, -30, false},  // nothing above the corner
        {-211, 30, false},   // nor left of it
        {1440, 30, true}, {1440, 90, false}, {1440, 150, true},   // the top further on
        {-151, 330, true}, {-91, 330, false}, {-31, 330, true}}},  // the left further down
      {"the bottom right corner", box + " one\\par",
       {{3030, 630, true}, {2970, 630, true}, {2970, 570, false}, {2910, 510, true}, {2910, 570, false},
        {2970, 510, false}, {1440, 510, true}, {1440, 570, false}, {1440, 630, true},
        {3030, 690, false}, {3090, 630, false},  // nothing past the corner
        {2910, 330, true}, {2970, 330, false}, {3030, 330, true}}},
      // The second paragraph goes on in the box from 480: no lines between
      // them, the sides run on whole; its bottom band at 780-960.
      {"a box of two paragraphs", box + " one\\par two\\par",
       {{1440, 510, false}, {1440, 570, false}, {1440, 630, false},
        {-151, 480, true}, {-91, 480, false}, {-31, 480, true}, {-151, 570, true}, {-31, 570, true},
        {3030, 480, true}, {2970, 480, false}, {2910, 480, true},
        {1440, 810, true}, {1440, 870, false}, {1440, 930, true},
        {-31, 870, false}, {-151, 870, true}, {-31, 930, true}}},
      // A between border at 480-660 (lines at 510 and 630) meets the sides
      // as an inner border: it stops at their inner lines, which it breaks.
      {"a between border", box + between + " one\\par two\\par",
       {{1440, 510, true}, {1440, 570, false}, {1440, 630, true},
        {-151, 510, true}, {-151, 570, true}, {-151, 630, true},   // the outer left line goes on
        {-91, 510, false}, {-91, 570, false}, {-91, 630, false},   // the gaps meet
        {-31, 510, true}, {-31, 570, false}, {-31, 630, true},     // the inner left line is broken
        {-31, 330, true}, {-31, 800, true},
        {2910, 510, true}, {2910, 570, false}, {2910, 630, true}, {2970, 570, false}, {3030, 570, true}}},
      {"a double top on a single left",
       "\\pard\\sl-300\\brdrt\\brdrdb\\brdrw60\\brdrl\\brdrs\\brdrw60 one\\par",
       // the single left band at -61 to -1
       {{-31, 30, true}, {-31, 90, true}, {-31, 150, true}, {-31, 330, true},
        {30, 30, true}, {30, 90, false}, {30, 150, true}, {-91, 30, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(page(c.body)), 0);
    for (const Probe& p : c.probes) {
      const int x = 100 + p.x * 200 / 1440, y = 100 + p.y * 200 / 1440;
      EXPECT_EQ(dark(pixel(x, y)), p.ink) << "at " << p.x << ", " << p.y << " twips (pixel " << x << ", " << y
                                          << ")";
    }
  }
}

struct BorderRenderDoc {
  TokenSource* s;
  explicit BorderRenderDoc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~BorderRenderDoc() { ETX_SrcDestroy(s); }
  int32_t used() const {
    EtxPageInfo info[2]{};
    return etx_LayoutPages(s, info, 2) >= 1 ? info[0].columnBottom[0] : -1;
  }
};

TEST(EtxBorderSpace, TheTopBorderTakesRoomAboveTheFirstLine) {
  const int32_t plain = BorderRenderDoc("{\\rtf1 \\pard\\sl-300 one\\par}").used();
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
    EXPECT_EQ(BorderRenderDoc(std::string("{\\rtf1 \\pard\\sl-300") + c.words + " one\\par}").used(), plain + c.extra)
        << c.words;
  }
  // Two paragraphs in one box: the second takes no room for a top line; a
  // paragraph after a box makes room for the box's bottom line.
  const int32_t two = BorderRenderDoc("{\\rtf1 \\pard\\sl-300 one\\par two\\par}").used();
  EXPECT_EQ(BorderRenderDoc("{\\rtf1 \\pard\\sl-300\\box\\brdrs\\brdrw30 one\\par two\\par}").used(), two + 30);
  EXPECT_EQ(BorderRenderDoc("{\\rtf1 \\pard\\sl-300\\box\\brdrs\\brdrw30 one\\par\\pard\\sl-300 two\\par}").used(),
            two + 60);
}

}  // namespace
}  // namespace tarvex::test
