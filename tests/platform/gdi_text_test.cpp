// Text on FreeType and fontconfig: the Windows core font names, advances
// against python3-fonttools' hmtx, glyph ink against ImageMagick's
// (+antialias) rendering of the same font file, the Windows-1252 table,
// escapement, ExtTextOut advances, DrawText and the text metrics; the
// styles of every installed family, measured while listed and afterwards.
#include <climits>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;
using tarvex::test::kPython;
using tarvex::test::runTool;

namespace {

// The tests draw text on small surfaces or ask for its measures, and hold the result against an
// independent source: a tool reading the same font file, or a second way of drawing the same text.
// A drawing test selects a font for a scope, sets alignment and background mode, draws, and then
// takes the ink's bounding box or compares two surfaces pixel by pixel. Where a tool is needed,
// the context's own font file path is passed to it, so both sides measure the same face, and a
// missing tool skips the test. The last tests list families and styles through callbacks that
// collect into a structure passed as LPARAM, then measure the collected styles again.
struct Ink {
  // The start values lie outside any surface, so the first inked pixel replaces all four.
  // Coordinates are not negative, which is why right < 0 means that no pixel was found.
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < 0; }
};

// Counts any pixel that is not pure white, whatever its colour, so it needs a surface with a white
// background. Tests that fill the surface with another colour compare pixels instead.
Ink inkOf(const Surface& s) {
  Ink k;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) != 0xFFFFFF) {
        k.left = std::min(k.left, x);
        k.right = std::max(k.right, x);
        k.top = std::min(k.top, y);
        k.bottom = std::max(k.bottom, y);
      }
  return k;
}

std::string fontFile(HDC dc) {
  // Zeroed, so that a call that writes nothing yields an empty string, which the width tests check
  // for.
  char buf[1024] = {};
  plat_FontFile(dc, buf, sizeof buf);
  return buf;
}

// A font selected into a context for a scope.
HFONT font(int height, const char* face, int escapement = 0) {
  // A negative height sets the em size, a positive one the cell height. The angle is in tenths of
  // a degree and is given as orientation too, so that the glyphs turn together with their
  // baseline.
  return CreateFont(height, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
}

}  // namespace

class GdiTextTest : public DrawTest {};

TEST_F(GdiTextTest, WindowsCoreFontsAreTheLiberationFamilies) {
  TARVEX_REQUIRE_TOOL("fc-match");
  struct Case {
    const char* face;
    const char* family;
    const char* file;
  } cases[] = {{"Arial", "Liberation Sans", "LiberationSans-Regular.ttf"},
               {"Times New Roman", "Liberation Serif", "LiberationSerif-Regular.ttf"},
               {"Courier New", "Liberation Mono", "LiberationMono-Regular.ttf"}};
  for (const Case& c : cases) {
    // The mapping is checked twice: fc-match tells what fontconfig answers for the Windows name,
    // and the file path below tells what the context really opened.
    const auto r = runTool({"fc-match", "-f", "%{family}", c.face});
    EXPECT_EQ(r.status, 0);
    // Searched for as a part of the output, since fontconfig may print several names for one
    // family.
    EXPECT_NE(r.out.find(c.family), std::string::npos) << c.face << ": " << r.out;
    Surface s(4, 4);
    Use f(s.dc(), font(-12, c.face));
    const std::string file = fontFile(s.dc());
    EXPECT_NE(file.find(c.file), std::string::npos) << c.face << ": " << file;
  }
}

TEST_F(GdiTextTest, CharWidthsAreTheHmtxAdvancesScaledAndRounded) {
  TARVEX_REQUIRE_TOOL(kPython);
  for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
    Surface s(4, 4);
    // At 100 pixels per em an advance is units * 100 / unitsPerEm. An advance of 1366 in an em of
    // 2048 units gives 66.7, so a width of 67.
    Use f(s.dc(), font(-100, face));
    const std::string file = fontFile(s.dc());
    ASSERT_FALSE(file.empty());
    // 'A'..'z' and the euro sign at 100 pixels per em, rounded half up.
    const auto r = runTool({kPython, "-c",
                            "import math,sys\n"
                            "from fontTools.ttLib import TTFont\n"
                            "f=TTFont(sys.argv[1]); m=f.getBestCmap(); u=f['head'].unitsPerEm\n"
                            "cs=list(range(ord('A'),ord('z')+1))+[0x20AC]\n"
                            "print(' '.join(str(math.floor(f['hmtx'][m[c]][0]*100/u+0.5)) for c in cs))\n",
                            file});
    if (r.status != 0) TARVEX_SKIP_MISSING("python3-fonttools");
    std::vector<int> want;
    for (const char* p = r.out.c_str(); *p != 0;) {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      // strtol makes no progress at the trailing newline, and this ends the loop; without it the
      // loop would not end there.
      if (end == p) break;
      want.push_back(static_cast<int>(v));
      p = end;
    }
    // The range 'A' to 'z' has 58 codes, including the punctuation between the two alphabets, and
    // the euro sign makes 59.
    ASSERT_EQ(want.size(), static_cast<size_t>('z' - 'A' + 2));
    std::vector<int> got('z' - 'A' + 1);
    ASSERT_TRUE(GetCharWidth(s.dc(), 'A', 'z', got.data()));
    int euro = 0;
    ASSERT_TRUE(GetCharWidth(s.dc(), 0x80, 0x80, &euro));  // Windows-1252 0x80
    // Appended last, because the script prints the euro sign's advance after the range.
    got.push_back(euro);
    EXPECT_EQ(got, want) << face;
  }
}

TEST_F(GdiTextTest, GlyphInkIsWithinOnePixelOfImageMagicks) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // The same character is held twice: as one Windows-1252 byte for TextOut and as UTF-8 for the
  // tool's command line.
  struct Case {
    const char* face;
    const char* cp1252;
    const char* utf8;
  } cases[] = {{"Arial", "A", "A"},         {"Arial", "g", "g"},         {"Times New Roman", "W", "W"},
               {"Courier New", "j", "j"},   {"Arial", "\x80", "\xE2\x82\xAC"},  // the euro sign
               {"Times New Roman", "\xE9", "\xC3\xA9"}};
  for (const Case& c : cases) {
    Surface s(200, 200);
    Use f(s.dc(), font(-100, c.face));
    SetTextAlign(s.dc(), TA_BASELINE | TA_LEFT);
    SetBkMode(s.dc(), TRANSPARENT);
    ASSERT_TRUE(TextOut(s.dc(), 50, 140, c.cp1252, 1));
    const Ink ours = inkOf(s);
    ASSERT_FALSE(ours.empty()) << c.face << " " << c.utf8;
    // The canvas size, baseline point and font file are those of our drawing. At ImageMagick's
    // default 72 dots per inch a point is a pixel, so 100 points match the height of -100.
    const auto r = runTool({"/usr/bin/convert", "-size", "200x200", "xc:white", "+antialias", "-font",
                            fontFile(s.dc()), "-pointsize", "100", "-fill", "black", "-draw",
                            std::string("text 50,140 '") + c.utf8 + "'", "-depth", "8", "gray:-"});
    ASSERT_EQ(r.status, 0);
    // The raw gray output has no header and one byte per pixel: 200 * 200 = 40000.
    ASSERT_EQ(r.out.size(), 40000u);
    Ink theirs;
    // Pixels darker than the middle count as ink, and the box is gathered in the same way as in
    // inkOf.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if (static_cast<unsigned char>(r.out[static_cast<size_t>(y * 200 + x)]) < 128) {
          theirs.left = std::min(theirs.left, x);
          theirs.right = std::max(theirs.right, x);
          theirs.top = std::min(theirs.top, y);
          theirs.bottom = std::max(theirs.bottom, y);
        }
    EXPECT_LE(std::abs(ours.left - theirs.left), 1) << c.face << " " << c.utf8;
    EXPECT_LE(std::abs(ours.right - theirs.right), 1) << c.face << " " << c.utf8;
    EXPECT_LE(std::abs(ours.top - theirs.top), 1) << c.face << " " << c.utf8;
    EXPECT_LE(std::abs(ours.bottom - theirs.bottom), 1) << c.face << " " << c.utf8;
  }
}

TEST_F(GdiTextTest, Cp1252MapsByOneTable) {
  // Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1; 0x81, which has no character
  // there, maps to its own value. From 0xA0 on, byte and code are equal.
  struct Case {
    unsigned char byte;
    unsigned code;
  } cases[] = {{0x41, 0x41},     {0x80, 0x20AC}, {0x81, 0x81},   {0x8A, 0x0160}, {0x91, 0x2018},
               {0x96, 0x2013},   {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0xA0},   {0xE9, 0xE9},
               {0xFF, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(plat_Cp1252ToUnicode(c.byte), c.code) << int(c.byte);
}

// A font's character set decides the code page of the bytes it draws and
// measures, as in Windows: a byte is the character of that code page.
TEST_F(GdiTextTest, AFontsCharacterSetReadsItsBytes) {
  TARVEX_REQUIRE_TOOL(kPython);
  // The byte 0xCA appears under two character sets and must give two characters, U+00CA and
  // U+041A, so the answer cannot come from the byte alone.
  struct Case {
    BYTE charSet;
    unsigned char byte;
    unsigned code;
  } cases[] = {{ANSI_CHARSET, 0xCA, 0x00CA}, {204, 0xCA, 0x041A}, {204, 0xFF, 0x044F}, {238, 0xF8, 0x0159},
               {161, 0xC1, 0x0391},          {77, 0x8E, 0x00E9},  {77, 0xD5, 0x2019},  {186, 0xC0, 0x0104}};
  Surface probe(4, 4);
  // The expected advances are read from the file this ANSI font uses, so the comparison relies on
  // the other character sets opening the same file for Arial.
  Use any(probe.dc(), font(-100, "Arial"));
  const std::string file = fontFile(probe.dc());
  ASSERT_FALSE(file.empty());
  for (const Case& c : cases) {
    const auto r = runTool({kPython, "-c",
                            "import math,sys\n"
                            "from fontTools.ttLib import TTFont\n"
                            "f=TTFont(sys.argv[1]); m=f.getBestCmap(); u=f['head'].unitsPerEm\n"
                            "print(math.floor(f['hmtx'][m[int(sys.argv[2])]][0]*100/u+0.5))\n",
                            file, std::to_string(c.code)});
    if (r.status != 0) TARVEX_SKIP_MISSING("python3-fonttools");
    Surface s(4, 4);
    Use f(s.dc(), CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charSet, 0, 0, 0, 0, "Arial"));
    int width = 0;
    // A range of one byte; the width shows which character the byte was read as, provided the
    // candidates differ in advance.
    ASSERT_TRUE(GetCharWidth(s.dc(), c.byte, c.byte, &width));
    EXPECT_EQ(width, std::atoi(r.out.c_str())) << int(c.charSet) << " " << int(c.byte);
  }
}

TEST_F(GdiTextTest, EscapementTurnsTheText) {
  // Angles are tenths of a degree, counter-clockwise: 900 runs straight up and 2700 straight down,
  // so at these two the ink is taller than wide.
  struct Case {
    int escapement;
    bool tall;
  } cases[] = {{0, false}, {900, true}, {1800, false}, {2700, true}};
  for (const Case& c : cases) {
    Surface s(300, 300);
    Use f(s.dc(), font(-24, "Arial", c.escapement));
    SetTextAlign(s.dc(), TA_BASELINE | TA_LEFT);
    SetBkMode(s.dc(), TRANSPARENT);
    TextOut(s.dc(), 150, 150, "Hello, world", 12);
    const Ink k = inkOf(s);
    ASSERT_FALSE(k.empty());
    const int w = k.right - k.left + 1, h = k.bottom - k.top + 1;
    EXPECT_EQ(h > w, c.tall) << c.escapement << ": " << w << " x " << h;
    // The text runs from the reference point in the turned direction.
    if (c.escapement == 0) { EXPECT_GE(k.left, 150); }
    // The limits for the two vertical directions leave one pixel of play around the reference row
    // 150.
    if (c.escapement == 900) { EXPECT_LE(k.bottom, 151); }
    if (c.escapement == 1800) { EXPECT_LE(k.right, 150); }
    if (c.escapement == 2700) { EXPECT_GE(k.top, 149); }
  }
}

// Large glyphs are rendered only when they reach the canvas: drawn first on
// a small canvas beside, over each edge of, and across it, each draws there
// exactly the pixels it draws on a canvas large enough to hold it whole.
// Every case has a size and angle of its own, so that its glyph is not yet
// known when the small canvas is drawn.
TEST_F(GdiTextTest, LargeGlyphsDrawTheirPartOnASmallCanvas) {
  constexpr int kSmall = 40;
  struct Case {
    int height;
    int escapement;
    int x, y;  // reference point (baseline, left) on the small canvas
  } cases[] = {
      {-300, 0, -700, 20},    {-302, 0, 500, 20},      {-304, 0, 10, -400},    {-306, 0, 10, 600},
      {-308, 0, -150, 20},    {-310, 0, 30, 250},      {-312, 0, -20, 30},     {-314, 0, 0, 200},
      {-316, 450, -200, 100}, {-318, 450, 30, -100},   {-320, 2700, 10, -200}, {-322, 1350, 60, 60},
      {-290, 0, -150, 250},   {-292, 900, 300, -100},  {-294, 0, 5, 5},
  };
  for (const Case& c : cases) {
    // The big canvas continues the small one by this margin on all four sides. For height -300 the
    // margin is 600 and the side 40 + 2 * 600 = 1240, and small pixel (x, y) corresponds to (x +
    // 600, y + 600).
    const int margin = 2 * -c.height;
    const int big = kSmall + 2 * margin;
    Surface small(kSmall, kSmall);
    Surface whole(big, big);
    // The small canvas has to come first. In the other order, drawing on the big one would already
    // have rendered the glyph, and the partial path would go untested.
    for (Surface* s : {&small, &whole}) {
      Use f(s->dc(), font(c.height, "Arial", c.escapement));
      SetTextAlign(s->dc(), TA_BASELINE | TA_LEFT);
      SetBkMode(s->dc(), TRANSPARENT);
      const int shift = s == &small ? 0 : margin;
      TextOut(s->dc(), c.x + shift, c.y + shift, "Wg", 2);
    }
    // Guards against a test that passes because nothing was drawn on either canvas.
    EXPECT_FALSE(inkOf(whole).empty()) << c.height;
    int differ = 0;
    for (int y = 0; y < kSmall; ++y)
      for (int x = 0; x < kSmall; ++x) differ += small.at(x, y) != whole.at(x + margin, y + margin) ? 1 : 0;
    EXPECT_EQ(differ, 0) << "height " << c.height << " at " << c.x << ", " << c.y;
  }
}

// Glyph rows are set a bitmap byte (eight pixels) at a time where all eight
// lie on the canvas, pixel by pixel elsewhere; text drawn with a clip
// rectangle of the whole canvas goes pixel by pixel only. Both set the same
// pixels at every offset across the canvas's left and right edges, and the
// pixels between a glyph's set bits keep what was there.
TEST_F(GdiTextTest, GlyphBytesSetTheSamePixelsAsSinglePixels) {
  constexpr int kW = 64, kH = 24;
  for (int height : {-9, -13, -17}) {
    // Offsets run from -12 to 66 in single pixels, so the glyphs meet the eight-pixel boundaries
    // in all alignments; 13 to 33 are left out.
    for (int x = -12; x <= kW + 2; ++x) {
      if (x > 12 && x < kW - 30) continue;  // only across the two edges
      Surface bytes(kW, kH), single(kW, kH);
      for (Surface* s : {&bytes, &single}) {
        // The background is neither white nor the text colour, so a pixel wrongly overwritten
        // between set bits shows as a difference.
        HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x40, 0x20));
        const RECT all{0, 0, kW, kH};
        FillRect(s->dc(), &all, grey);
        DeleteObject(grey);
        Use f(s->dc(), font(height, "Arial", 0));
        SetTextAlign(s->dc(), TA_BASELINE | TA_LEFT);
        SetBkMode(s->dc(), TRANSPARENT);
        SetTextColor(s->dc(), RGB(0, 0, 0xFF));
        // The two surfaces differ in this call alone. The clip rectangle covers the whole canvas
        // and cuts nothing, but it selects the other way of drawing.
        if (s == &bytes) {
          TextOut(s->dc(), x, kH - 6, "W@m#g", 5);
        } else {
          ExtTextOut(s->dc(), x, kH - 6, ETO_CLIPPED, &all, "W@m#g", 5, nullptr);
        }
      }
      int differ = 0, inked = 0;
      for (int yy = 0; yy < kH; ++yy)
        for (int xx = 0; xx < kW; ++xx) {
          differ += bytes.at(xx, yy) != single.at(xx, yy) ? 1 : 0;
          // The corner pixel stands for the background: the baseline is at row 18 and the em is at
          // most 17 pixels, so the letters stay below row 0.
          inked += single.at(xx, yy) != bytes.at(0, 0) ? 1 : 0;
        }
      EXPECT_EQ(differ, 0) << "height " << height << " at " << x;
      // Ink is demanded only where the text starts on the canvas. At x = 66, for example, it
      // starts beyond the 64 columns and may leave nothing.
      if (x >= 0 && x < kW - 40) EXPECT_GT(inked, 0) << "height " << height << " at " << x;
    }
  }
}

// A run is painted a canvas row at a time over all its glyphs; the same
// characters drawn one at a time, each clipped to the whole surface (so
// that each goes glyph by glyph through the clipped path), at the places
// the run gives them set the same pixels: long runs, runs over each edge,
// overlapping characters and blanks.
TEST_F(GdiTextTest, RunsPaintedByRowsMatchCharactersDrawnOneByOne) {
  struct Case {
    const char* name;
    int width, height;  // of the surface
    int fontHeight;
    std::string text;
    int x, y;   // the run's baseline origin
    int extra;  // added to each character's advance
  };
  std::string pangrams;
  while (pangrams.size() < 700) pangrams += "The quick brown fox jumps over the lazy dog; PACK MY BOX! 0123456789 ";
  const std::string sample = "W@m#gjy|Q}";
  // A negative extra pulls characters together; -40 exceeds the advances at this size, so that run
  // moves left from 260. In the blanks case the literal is split before f, because a hex escape
  // takes in all the hex digits that follow and would swallow the letter.
  const std::vector<Case> cases = {
      {"long run", 1800, 24, -9, pangrams.substr(0, 330), 2, 16, 0},
      {"long overlapping run", 2000, 24, -13, pangrams, 3, 18, -4},
      {"off the left edge", 120, 40, -24, sample, -37, 28, 0},
      {"off the right edge", 120, 40, -24, sample, 61, 28, 0},
      {"off the top edge", 200, 40, -24, sample, 4, 9, 0},
      {"off the bottom edge", 200, 40, -24, sample, 4, 44, 0},
      {"over every edge", 60, 12, -30, sample, -25, 14, 1},
      {"wholly off the canvas", 60, 12, -20, sample, 10, 60, 0},
      {"overlapping characters", 200, 40, -24, sample, 6, 28, -6},
      {"running backwards", 300, 40, -24, sample, 260, 28, -40},
      {"blanks", 400, 40, -24, "  a b  c    d e\xA0\xA0" "f   ", 3, 28, 0},
      {"only blanks", 100, 30, -20, "      ", 3, 20, 0},
  };
  for (const Case& k : cases) {
    Surface run(k.width, k.height), single(k.width, k.height);
    const int n = static_cast<int>(k.text.size());
    std::vector<int> dx(static_cast<size_t>(n));
    for (Surface* s : {&run, &single}) {
      HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x40, 0x20));
      const RECT all{0, 0, k.width, k.height};
      FillRect(s->dc(), &all, grey);
      DeleteObject(grey);
      Use f(s->dc(), font(k.fontHeight, "Arial"));
      SetTextAlign(s->dc(), TA_BASELINE | TA_LEFT);
      SetBkMode(s->dc(), TRANSPARENT);
      SetTextColor(s->dc(), RGB(0, 0, 0xFF));
      // The advances are measured on the surface being drawn, since both the run and the single
      // characters are placed by them. The extra is added here, once for both ways.
      for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(k.text[static_cast<size_t>(i)]);
        GetCharWidth(s->dc(), c, c, &dx[static_cast<size_t>(i)]);
        dx[static_cast<size_t>(i)] += k.extra;
      }
      if (s == &run) {
        // No clip rectangle is given, so this call takes the path that paints by rows.
        ASSERT_TRUE(ExtTextOut(s->dc(), k.x, k.y, 0, nullptr, k.text.data(), static_cast<UINT>(n), dx.data()));
        continue;
      }
      // Repeats the run's placement by hand: character i starts at k.x plus the advances of the
      // characters before it. With advances 10 and 12 the third starts at k.x + 22.
      int at = k.x;
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(ExtTextOut(s->dc(), at, k.y, ETO_CLIPPED, &all, k.text.data() + i, 1, nullptr));
        at += dx[static_cast<size_t>(i)];
      }
    }
    const std::vector<uint32_t> ran = run.pixels(), one = single.pixels();
    EXPECT_TRUE(ran == one) << k.name;
    // The text colour as the surface holds it.
    const auto inked = std::count(one.begin(), one.end(), 0x0000FFu);
    // Two blank surfaces would be equal as well, so ink is required wherever text should show. The
    // two named cases must leave none; one has its baseline at row 60 of a surface 12 rows high.
    if (std::string(k.name) != "wholly off the canvas" && std::string(k.name) != "only blanks")
      EXPECT_GT(inked, 0) << k.name;
    else
      EXPECT_EQ(inked, 0) << k.name;
  }
}

// The glyph cache empties itself when full, possibly in the middle of a
// run: runs of every character at one size after another (over eight
// thousand glyphs in all) still set the pixels the characters drawn one at
// a time set.
TEST_F(GdiTextTest, RunsPaintedByRowsOutlastTheGlyphCacheEmptying) {
  // Codes 32 to 255, 224 characters, all in one run.
  std::string text;
  for (int c = 32; c < 256; ++c) text += static_cast<char>(c);
  const int n = static_cast<int>(text.size());
  // A fixed advance of 3 replaces the real widths, so the run overlaps heavily but fits: the last
  // character starts at 4 + 3 * 223 = 673 of 732 columns.
  const std::vector<int> dx(static_cast<size_t>(n), 3);
  constexpr int kW = 3 * 224 + 60, kH = 64;
  // Forty heights, -8 to -47, of 224 characters give 8960 glyphs. A new height each time brings
  // new glyphs into the cache.
  for (int height = -8; height >= -47; --height) {
    Surface run(kW, kH), single(kW, kH);
    const RECT all{0, 0, kW, kH};
    for (Surface* s : {&run, &single}) {
      Use f(s->dc(), font(height, "Arial"));
      SetTextAlign(s->dc(), TA_BASELINE | TA_LEFT);
      SetBkMode(s->dc(), TRANSPARENT);
      // The run goes first, so it meets the glyphs of this height before the single characters
      // have brought them in.
      if (s == &run) {
        ASSERT_TRUE(ExtTextOut(s->dc(), 4, 48, 0, nullptr, text.data(), static_cast<UINT>(n), dx.data()));
        continue;
      }
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(ExtTextOut(s->dc(), 4 + 3 * i, 48, ETO_CLIPPED, &all, text.data() + i, 1, nullptr));
    }
    EXPECT_TRUE(run.pixels() == single.pixels()) << "height " << height;
  }
}

TEST_F(GdiTextTest, ExtentsMetricsAndAdvances) {
  Surface s(400, 100);
  Use f(s.dc(), font(-40, "Arial"));
  const char* text = "Tarvex";
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32(s.dc(), text, 6, &size));
  int widths[6];
  int sum = 0;
  for (int i = 0; i < 6; ++i) {
    GetCharWidth(s.dc(), static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i]), &widths[i]);
    sum += widths[i];
  }
  // The extent is the plain sum of the advances, with no kerning between the letters.
  EXPECT_EQ(size.cx, sum);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(s.dc(), &tm));
  EXPECT_EQ(size.cy, tm.tmHeight);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // The font was asked for by em size, so what the cell has above 40 pixels is the internal
  // leading.
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 40);
  // A positive height is the cell height.
  for (int cell : {13, 16, 40, 57}) {
    Surface t(4, 4);
    Use g(t.dc(), font(cell, "Times New Roman"));
    TEXTMETRIC m{};
    GetTextMetrics(t.dc(), &m);
    EXPECT_EQ(m.tmHeight, cell);
  }
}

TEST_F(GdiTextTest, ExtTextOutPlacesEachCharacterByItsAdvance) {
  Surface one(200, 60), two(200, 60), both(200, 60);
  // These fonts are selected without the scoped helper, so the loop at the end has to put a stock
  // font back and delete what SelectObject returns. A font should not be deleted while it is
  // selected.
  for (Surface* s : {&one, &two, &both}) {
    SelectObject(s->dc(), font(-30, "Courier New"));
    SetBkMode(s->dc(), TRANSPARENT);
  }
  TextOut(one.dc(), 10, 10, "I", 1);
  TextOut(two.dc(), 10, 10, "I", 1);
  TextOut(two.dc(), 77, 10, "I", 1);
  // The second letter lands at 10 + 67 = 77, where the surface two draws it by a call of its own.
  // The last advance moves nothing that is visible.
  const int dx[2] = {67, 67};
  ExtTextOut(both.dc(), 10, 10, 0, nullptr, "II", 2, dx);
  EXPECT_EQ(joined(both.picture()), joined(two.picture()));
  // Shows that the second letter leaves ink of its own; otherwise the comparison above could pass
  // with that letter missing from both.
  EXPECT_NE(joined(one.picture()), joined(two.picture()));
  for (Surface* s : {&one, &two, &both}) DeleteObject(SelectObject(s->dc(), GetStockObject(SYSTEM_FONT)));
}

TEST_F(GdiTextTest, DrawTextMeasuresAndCentresOneLine) {
  Surface a(240, 60), b(240, 60);
  for (Surface* s : {&a, &b}) {
    SelectObject(s->dc(), font(-20, "Arial"));
    SetBkMode(s->dc(), TRANSPARENT);
  }
  // An empty rectangle away from the origin: measuring must keep left and top and move right and
  // bottom to 5 + cx and 7 + cy.
  RECT calc{5, 7, 5, 7};
  // A length of -1 means that the text ends at its null character.
  const int h = DrawText(a.dc(), "Centred text", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  SIZE size{};
  GetTextExtentPoint32(a.dc(), "Centred text", 12, &size);
  EXPECT_EQ(h, size.cy);
  EXPECT_EQ(calc.right, 5 + size.cx);
  EXPECT_EQ(calc.bottom, 7 + size.cy);
  EXPECT_EQ(inkOf(a).right, -1) << "DT_CALCRECT draws nothing";
  RECT box{0, 0, 240, 60};
  DrawText(a.dc(), "Centred text", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // Centring by hand with whole-number division: a width of 101 gives (240 - 101) / 2 = 69.
  // DrawText must round the same way to match pixel for pixel.
  TextOut(b.dc(), (240 - size.cx) / 2, (60 - size.cy) / 2, "Centred text", 12);
  EXPECT_EQ(joined(a.picture()), joined(b.picture()));
  for (Surface* s : {&a, &b}) DeleteObject(SelectObject(s->dc(), GetStockObject(SYSTEM_FONT)));
}

TEST_F(GdiTextTest, OpaqueTextFillsItsCell) {
  Surface s(200, 60);
  Use f(s.dc(), font(-30, "Arial"));
  // The background mode is left at its default, opaque, so the cell is filled with this colour
  // behind the letter.
  SetBkColor(s.dc(), RGB(255, 0, 0));
  TextOut(s.dc(), 10, 10, "i", 1);
  SIZE size{};
  GetTextExtentPoint32(s.dc(), "i", 1, &size);
  // The cell runs from (10, 10) through (10 + cx - 1, 10 + cy - 1). Both corners are checked as
  // filled and the pixels just outside as still white, which catches a size wrong by one.
  EXPECT_EQ(s.at(10, 10), 0xFF0000u);
  EXPECT_EQ(s.at(10 + size.cx - 1, 10 + size.cy - 1), 0xFF0000u);
  EXPECT_EQ(s.at(10 + size.cx, 10), 0xFFFFFFu);
  EXPECT_EQ(s.at(10, 10 + size.cy), 0xFFFFFFu);
  EXPECT_EQ(s.at(9, 10), 0xFFFFFFu);
}

// Underline and strike-out are bands along the whole run, where the font's
// post and OS/2 tables (read by python3-fonttools) put them; turned text
// turns them with it.
TEST_F(GdiTextTest, UnderlineAndStrikeOutFollowTheFontsTables) {
  TARVEX_REQUIRE_TOOL(kPython);
  for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
    SCOPED_TRACE(face);
    constexpr int kEm = 100, kX = 20, kBase = 120;
    Surface probe(4, 4);
    Use f(probe.dc(), font(-kEm, face));
    const auto r = runTool({kPython, "-c",
                            "import sys\n"
                            "from fontTools.ttLib import TTFont\n"
                            "f=TTFont(sys.argv[1]); u=f['head'].unitsPerEm; p=f['post']; o=f['OS/2']\n"
                            "print(p.underlinePosition/u, p.underlineThickness/u, o.yStrikeoutPosition/u,"
                            " o.yStrikeoutSize/u)\n",
                            fontFile(probe.dc())});
    if (r.status != 0) TARVEX_SKIP_MISSING("python3-fonttools");
    double top = 0, thick = 0, strike = 0, strikeSize = 0;  // in ems, y up
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf %lf", &top, &thick, &strike, &strikeSize), 4) << r.out;
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32(probe.dc(), "ab", 2, &size));
    // The tables give the top of each band with y upwards, so its centre lies half a thickness
    // lower. A top of -0.1 em and a thickness of 0.08 em give (0.1 + 0.04) * 100 = 14 pixels below
    // the baseline; a strike-out comes out negative, above it.
    struct Case {
      bool underline;
      double centre;     // pixels below the baseline
      double thickness;  // pixels
    } cases[] = {{true, (-top + thick / 2) * kEm, thick * kEm},
                 {false, -(strike - strikeSize / 2) * kEm, strikeSize * kEm}};
    for (const Case& c : cases) {
      Surface plain(300, 200), lined(300, 200);
      for (Surface* s : {&plain, &lined}) {
        // Exactly one of the two flags is set, and only for the lined surface; the plain one uses
        // the same font without a line.
        HFONT made = CreateFont(-kEm, 0, 0, 0, FW_NORMAL, 0, s == &lined && c.underline,
                                s == &lined && !c.underline, ANSI_CHARSET, 0, 0, 0, 0, face);
        Use g(s->dc(), made);
        SetTextAlign(s->dc(), TA_BASELINE | TA_LEFT);
        SetBkMode(s->dc(), TRANSPARENT);
        TextOut(s->dc(), kX, kBase, "ab", 2);
      }
      // The pixels the line adds: whole rows of the run's width.
      Ink added;
      std::vector<int> rows;
      for (int y = 0; y < 200; ++y) {
        int n = 0;
        for (int x = 0; x < 300; ++x) {
          // Black line pixels that fall on black letters do not differ between the surfaces, so
          // this box holds what the line adds, not necessarily all it covers.
          if (lined.at(x, y) == plain.at(x, y)) continue;
          ++n;
          added.left = std::min(added.left, x);
          added.right = std::max(added.right, x);
          added.top = std::min(added.top, y);
          added.bottom = std::max(added.bottom, y);
        }
        if (n > 0) rows.push_back(y);
      }
      ASSERT_FALSE(added.empty()) << (c.underline ? "underline" : "strike-out") << " drawn";
      EXPECT_EQ(added.left, kX);
      // The band spans the full advance width of the text and not just its ink.
      EXPECT_EQ(added.right, kX + size.cx - 1);
      // Looks at the lined surface itself, because the band must be solid black also where it
      // crosses a letter.
      for (int y = added.top; y <= added.bottom; ++y)
        for (int x = kX; x < kX + size.cx; ++x) EXPECT_EQ(lined.at(x, y), 0u) << x << ", " << y;
      // A line is expected to be at least one pixel thick, even if the table's thickness scales to
      // less.
      EXPECT_NEAR(added.bottom - added.top + 1, std::max(1.0, c.thickness), 1.0);
      // Rows are inclusive, hence the + 1: rows 130 to 136 cover 130 up to 137, with the centre at
      // 133.5, which is 13.5 below the baseline at 120.
      EXPECT_NEAR((added.top + added.bottom + 1) / 2.0 - kBase, c.centre, 1.0);
    }
  }
  // Turned a quarter, the underline runs down the right of the upward text.
  Surface plain(200, 300), lined(200, 300);
  for (Surface* s : {&plain, &lined}) {
    // Below the baseline becomes right of it after a quarter turn, so the line is looked for just
    // right of column 100, the reference point.
    Use g(s->dc(), CreateFont(-60, 0, 900, 900, FW_NORMAL, 0, s == &lined, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
    SetTextAlign(s->dc(), TA_BASELINE | TA_LEFT);
    SetBkMode(s->dc(), TRANSPARENT);
    TextOut(s->dc(), 100, 250, "abc", 3);
  }
  Ink added;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x)
      if (lined.at(x, y) != plain.at(x, y)) {
        added.left = std::min(added.left, x);
        added.right = std::max(added.right, x);
        added.top = std::min(added.top, y);
        added.bottom = std::max(added.bottom, y);
      }
  ASSERT_FALSE(added.empty());
  EXPECT_GE(added.left, 100);
  EXPECT_LE(added.right, 110);
  // A band along the whole text is much longer than it is thick; this tells it from a few stray
  // differing pixels.
  EXPECT_GT(added.bottom - added.top, 60);
}

// Reference points at the ends of the coordinate range put the text and
// its opaque cell off the surface: nothing is drawn and nothing overflows.
TEST_F(GdiTextTest, OpaqueTextAtTheEndsOfTheCoordinateRangeDrawsNothing) {
  struct Case {
    int x, y;
    UINT align;
  } cases[] = {{INT_MIN, INT_MIN, TA_TOP | TA_LEFT},
               {INT_MAX, INT_MAX, TA_BOTTOM | TA_RIGHT},
               {INT_MAX, INT_MIN, TA_BASELINE | TA_CENTER},
               {INT_MIN, INT_MAX, TA_TOP | TA_LEFT}};
  for (const Case& c : cases) {
    Surface s(40, 40);
    // The large font and four wide letters make an opaque cell far bigger than the surface, so a
    // coordinate that wrapped around could paint over it. The red cell would count as ink, since
    // inkOf takes in anything that is not white.
    Use f(s.dc(), font(-300, "Arial"));
    SetBkColor(s.dc(), RGB(255, 0, 0));
    SetTextAlign(s.dc(), c.align);
    TextOut(s.dc(), c.x, c.y, "WWWW", 4);
    EXPECT_TRUE(inkOf(s).empty()) << c.x << ", " << c.y;
  }
}

namespace {

// The fraction is unsigned and is added to the whole part, also below zero: value -1 with fract
// 32768 is -0.5.
double fx(const FIXED& f) { return f.value + f.fract / 65536.0; }

// FIXED holds the fraction first, so the zeros are fractions and the arguments whole numbers. The
// identity is matrix(1, 0, 0, 1).
MAT2 matrix(int a, int b, int c, int d) {
  return MAT2{FIXED{0, static_cast<short>(a)}, FIXED{0, static_cast<short>(b)}, FIXED{0, static_cast<short>(c)},
              FIXED{0, static_cast<short>(d)}};
}

}  // namespace

TEST_F(GdiTextTest, GlyphOutlinesAgreeWithTheirMetrics) {
  Surface s(4, 4);
  Use f(s.dc(), font(-100, "Arial"));
  struct Case {
    char ch;
    MAT2 m;
    bool curves;  // quadratic splines expected
  } cases[] = {{'I', matrix(1, 0, 0, 1), false}, {'O', matrix(1, 0, 0, 1), true},
               {'L', matrix(0, 1, -1, 0), false}};  // turned a quarter counter-clockwise
  for (const Case& c : cases) {
    GLYPHMETRICS gm{};
    // With no buffer the call returns the size needed; the second call with a buffer of exactly
    // this size must report the same number.
    const DWORD need = GetGlyphOutline(s.dc(), static_cast<unsigned char>(c.ch), GGO_NATIVE, &gm, 0, nullptr, &c.m);
    ASSERT_NE(need, GDI_ERROR);
    ASSERT_GT(need, sizeof(TTPOLYGONHEADER));
    std::vector<unsigned char> buf(need);
    ASSERT_EQ(GetGlyphOutline(s.dc(), static_cast<unsigned char>(c.ch), GGO_NATIVE, &gm, need, buf.data(), &c.m),
              need);
    // Walk the contours: their sizes add up, every point lies in the black box.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    bool sawCurve = false;
    size_t at = 0;
    int contours = 0;
    // Control points of splines are taken in along with points on the outline, so the box
    // comparison below relies on them staying within about a pixel of the black box.
    auto see = [&](const POINTFX& p) {
      minX = std::min(minX, fx(p.x));
      maxX = std::max(maxX, fx(p.x));
      minY = std::min(minY, fx(p.y));
      maxY = std::max(maxY, fx(p.y));
    };
    while (at < buf.size()) {
      TTPOLYGONHEADER h;
      // Headers, counts and points are copied out of the byte buffer, which avoids reading them
      // through pointers that might not be aligned.
      std::memcpy(&h, buf.data() + at, sizeof h);
      ASSERT_EQ(h.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
      ASSERT_LE(at + h.cb, buf.size());
      see(h.pfxStart);
      size_t p = at + sizeof h;
      while (p < at + h.cb) {
        // A record is a two-byte type, a two-byte count and then that many points of eight bytes:
        // three points make 4 + 3 * 8 = 28 bytes.
        WORD type, count;
        std::memcpy(&type, buf.data() + p, 2);
        std::memcpy(&count, buf.data() + p + 2, 2);
        ASSERT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
        sawCurve |= type == TT_PRIM_QSPLINE;
        for (WORD k = 0; k < count; ++k) {
          POINTFX q;
          std::memcpy(&q, buf.data() + p + 4 + k * sizeof(POINTFX), sizeof q);
          see(q);
        }
        p += 4 + count * sizeof(POINTFX);
      }
      // The records must end exactly where cb, which includes the header, says the contour ends;
      // otherwise the next header would be read from the wrong place.
      ASSERT_EQ(p, at + h.cb);
      at += h.cb;
      ++contours;
    }
    EXPECT_GE(contours, 1);
    EXPECT_EQ(sawCurve, c.curves) << c.ch;
    // The black box is in whole pixels and the outline in fractions, hence the play of one pixel.
    // The glyph origin is the box's upper left corner with y upwards, so it is compared with minX
    // and maxY.
    EXPECT_NEAR(maxX - minX, gm.gmBlackBoxX, 1.0) << c.ch;
    EXPECT_NEAR(maxY - minY, gm.gmBlackBoxY, 1.0) << c.ch;
    EXPECT_NEAR(minX, gm.gmptGlyphOrigin.x, 1.0) << c.ch;
    EXPECT_NEAR(maxY, gm.gmptGlyphOrigin.y, 1.0) << c.ch;
  }
  // The quarter turn makes the upright L lie on its side; the bitmap's size
  // is its rows padded to 32 bits.
  GLYPHMETRICS up{}, turned{};
  const MAT2 id = matrix(1, 0, 0, 1), quarter = matrix(0, 1, -1, 0);
  GetGlyphOutline(s.dc(), 'L', GGO_METRICS, &up, 0, nullptr, &id);
  GetGlyphOutline(s.dc(), 'L', GGO_METRICS, &turned, 0, nullptr, &quarter);
  EXPECT_NEAR(up.gmBlackBoxX, turned.gmBlackBoxY, 1.0);
  EXPECT_NEAR(up.gmBlackBoxY, turned.gmBlackBoxX, 1.0);
  GLYPHMETRICS bm{};
  const DWORD bytes = GetGlyphOutline(s.dc(), 'L', GGO_BITMAP, &bm, 0, nullptr, &id);
  // A box 33 pixels wide needs (33 + 31) / 32 = 2 words, so 8 bytes per row.
  EXPECT_EQ(bytes, ((bm.gmBlackBoxX + 31) / 32) * 4 * bm.gmBlackBoxY);
  std::vector<unsigned char> small(4);
  // Four bytes are too few for this letter, and the call must refuse instead of filling in a part.
  EXPECT_EQ(GetGlyphOutline(s.dc(), 'L', GGO_BITMAP, &bm, 4, small.data(), &id), GDI_ERROR);
}

TEST_F(GdiTextTest, EnumFontFamiliesListsTheCoreNamesFirst) {
  Surface s(4, 4);
  struct Seen {
    std::vector<std::string> names;
    // Far more than the families expected, so the full listing is not cut short; a run that
    // reached it would return 0 and fail the first check.
    int stopAfter = 1000;
  };
  // A lambda without captures converts to the plain function pointer the listing takes, so its
  // state has to travel through the LPARAM.
  auto proc = [](const LOGFONT* lf, const TEXTMETRIC*, DWORD type, LPARAM data) -> int {
    auto* seen = reinterpret_cast<Seen*>(data);
    seen->names.push_back(lf->lfFaceName);
    EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    return static_cast<int>(seen->names.size()) < seen->stopAfter ? 1 : 0;
  };
  Seen all;
  EXPECT_EQ(EnumFontFamilies(s.dc(), nullptr, proc, reinterpret_cast<LPARAM>(&all)), 1);
  ASSERT_GE(all.names.size(), 3u);
  EXPECT_EQ(all.names[0], "Arial");
  EXPECT_EQ(all.names[1], "Times New Roman");
  EXPECT_EQ(all.names[2], "Courier New");
  // The family behind Arial is listed under its own name as well, not just under the Windows name.
  EXPECT_NE(std::find(all.names.begin(), all.names.end(), "Liberation Sans"), all.names.end());
  Seen two;
  two.stopAfter = 2;
  // The listing returns the procedure's last answer, so stopping at the second name gives 0.
  EXPECT_EQ(EnumFontFamilies(s.dc(), nullptr, proc, reinterpret_cast<LPARAM>(&two)), 0);
  EXPECT_EQ(two.names.size(), 2u);
  Seen one;
  // The name is matched without regard to case, and the procedure receives the proper spelling.
  EXPECT_EQ(EnumFontFamilies(s.dc(), "courier new", proc, reinterpret_cast<LPARAM>(&one)), 1);
  EXPECT_EQ(one.names, std::vector<std::string>{"Courier New"});
  Seen none;
  // An unknown family is not an error: the procedure is not called and the result is still 1.
  EXPECT_EQ(EnumFontFamilies(s.dc(), "No Such Family", proc, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.names.empty());
}

namespace {

// Every field of a style's metrics, so that two can be compared at once.
auto fieldsOf(const NEWTEXTMETRIC& m) {
  // Comparing field by field keeps padding bytes, whose contents are not defined, out of the
  // result.
  return std::make_tuple(m.tmHeight, m.tmAscent, m.tmDescent, m.tmInternalLeading, m.tmExternalLeading,
                         m.tmAveCharWidth, m.tmMaxCharWidth, m.tmWeight, m.tmOverhang, m.tmDigitizedAspectX,
                         m.tmDigitizedAspectY, m.tmFirstChar, m.tmLastChar, m.tmDefaultChar, m.tmBreakChar,
                         m.tmItalic, m.tmUnderlined, m.tmStruckOut, m.tmPitchAndFamily, m.tmCharSet, m.ntmFlags,
                         m.ntmSizeEM, m.ntmCellHeight, m.ntmAvgWidth);
}

auto fieldsOf(const TEXTMETRIC& m) {
  return std::make_tuple(m.tmHeight, m.tmAscent, m.tmDescent, m.tmInternalLeading, m.tmExternalLeading,
                         m.tmAveCharWidth, m.tmMaxCharWidth, m.tmWeight, m.tmOverhang, m.tmDigitizedAspectX,
                         m.tmDigitizedAspectY, m.tmFirstChar, m.tmLastChar, m.tmDefaultChar, m.tmBreakChar,
                         m.tmItalic, m.tmUnderlined, m.tmStruckOut, m.tmPitchAndFamily, m.tmCharSet);
}

auto fieldsOf(const LOGFONT& f) {
  // The face name is cut at its terminator, so leftover bytes behind it do not count, and strnlen
  // keeps the read inside the array if there is none.
  return std::make_tuple(f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight, f.lfItalic,
                         f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision,
                         f.lfQuality, f.lfPitchAndFamily, std::string(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)));
}

// The TEXTMETRIC part of a style's metrics.
TEXTMETRIC textMetricOf(const NEWTEXTMETRIC& n) {
  // These are the twenty fields that the TEXTMETRIC overload of fieldsOf compares. A field added
  // there has to be copied here too, or it would compare as zero.
  TEXTMETRIC t{};
  t.tmHeight = n.tmHeight;
  t.tmAscent = n.tmAscent;
  t.tmDescent = n.tmDescent;
  t.tmInternalLeading = n.tmInternalLeading;
  t.tmExternalLeading = n.tmExternalLeading;
  t.tmAveCharWidth = n.tmAveCharWidth;
  t.tmMaxCharWidth = n.tmMaxCharWidth;
  t.tmWeight = n.tmWeight;
  t.tmOverhang = n.tmOverhang;
  t.tmDigitizedAspectX = n.tmDigitizedAspectX;
  t.tmDigitizedAspectY = n.tmDigitizedAspectY;
  t.tmFirstChar = n.tmFirstChar;
  t.tmLastChar = n.tmLastChar;
  t.tmDefaultChar = n.tmDefaultChar;
  t.tmBreakChar = n.tmBreakChar;
  t.tmItalic = n.tmItalic;
  t.tmUnderlined = n.tmUnderlined;
  t.tmStruckOut = n.tmStruckOut;
  t.tmPitchAndFamily = n.tmPitchAndFamily;
  t.tmCharSet = n.tmCharSet;
  return t;
}

// Holds copies, because what the procedure is pointed to need not outlive the call. The flag tells
// a listing without metrics from one whose metrics happen to be zero.
struct EnumeratedStyle {
  ENUMLOGFONT font{};
  bool hasMetrics = false;
  NEWTEXTMETRIC metrics{};
};

struct StyleList {
  std::vector<EnumeratedStyle> styles;
  size_t stopAfter = SIZE_MAX;
};

int collectStyle(const ENUMLOGFONT* font, const NEWTEXTMETRIC* metrics, DWORD type, LPARAM data) {
  auto* list = reinterpret_cast<StyleList*>(data);
  EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  EnumeratedStyle s;
  s.font = *font;
  // The names-only listing passes null here, so one procedure can serve both listings.
  if (metrics != nullptr) {
    s.hasMetrics = true;
    s.metrics = *metrics;
  }
  list->styles.push_back(s);
  // The style is stored before the limit is tested, so stopAfter = 1 collects one style and then
  // answers 0.
  return list->styles.size() < list->stopAfter ? 1 : 0;
}

std::vector<std::string> allFamilies(HDC dc) {
  std::vector<std::string> names;
  EnumFontFamilies(
      dc, nullptr,
      [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM data) -> int {
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(lf->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&names));
  return names;
}

}  // namespace

// For every installed family and style, in a plain and in a scaled context:
// the names-only listing gives the same styles in the same order without
// metrics; the metrics measured afterwards from a style's LOGFONT are those
// the measuring listing gave, and those are the text metrics of a font made
// from that LOGFONT.
TEST_F(GdiTextTest, StyleMetricsMeasuredLaterAreThoseTheListingGives) {
  struct Context {
    const char* name;
    int mapMode;
    int window, viewport;
  };
  // The second context maps 2 logical units to 3 pixels, so a logical height of 20 is 30 pixels.
  // It shows whether measures are turned back into logical units the same way by all routes.
  for (const Context& c : {Context{"MM_TEXT", MM_TEXT, 1, 1}, Context{"scaled 3:2", MM_ANISOTROPIC, 2, 3}}) {
    SCOPED_TRACE(c.name);
    Surface s(4, 4);
    SetMapMode(s.dc(), c.mapMode);
    // MM_TEXT has fixed extents, so they are set just for the anisotropic mode, and after the mode
    // itself.
    if (c.mapMode == MM_ANISOTROPIC) {
      SetWindowExtEx(s.dc(), c.window, c.window, nullptr);
      SetViewportExtEx(s.dc(), c.viewport, c.viewport, nullptr);
    }
    const std::vector<std::string> families = allFamilies(s.dc());
    ASSERT_GE(families.size(), 3u);
    size_t measuredStyles = 0;
    for (const std::string& family : families) {
      SCOPED_TRACE(family);
      StyleList measured, named;
      EXPECT_EQ(plat_EnumFontStyles(s.dc(), family.c_str(), collectStyle, reinterpret_cast<LPARAM>(&measured)), 1);
      EXPECT_EQ(plat_EnumFontStyleNames(s.dc(), family.c_str(), collectStyle, reinterpret_cast<LPARAM>(&named)),
                1);
      // Stops here on a mismatch, because the loop pairs the two lists by index.
      ASSERT_EQ(named.styles.size(), measured.styles.size());
      for (size_t i = 0; i < named.styles.size(); ++i) {
        const EnumeratedStyle& m = measured.styles[i];
        const EnumeratedStyle& n = named.styles[i];
        SCOPED_TRACE(m.font.elfFullName);
        EXPECT_TRUE(m.hasMetrics);
        EXPECT_FALSE(n.hasMetrics);
        EXPECT_EQ(fieldsOf(n.font.elfLogFont), fieldsOf(m.font.elfLogFont));
        EXPECT_STREQ(n.font.elfStyle, m.font.elfStyle);
        EXPECT_STREQ(n.font.elfFullName, m.font.elfFullName);
        NEWTEXTMETRIC later{};
        // Measures from the names-only entry, which carried no metrics, so the result cannot have
        // been copied from the listing.
        const BOOL ok = plat_FontStyleMetrics(s.dc(), &n.font.elfLogFont, &later);
        EXPECT_EQ(fieldsOf(later), fieldsOf(m.metrics));
        TEXTMETRIC direct{};
        HFONT f = CreateFontIndirect(&m.font.elfLogFont);
        HGDIOBJ previous = SelectObject(s.dc(), f);
        const BOOL directOk = GetTextMetrics(s.dc(), &direct);
        // The earlier font goes back in before the new one is deleted, which also leaves the
        // context unchanged for the next style.
        SelectObject(s.dc(), previous);
        DeleteObject(f);
        // A style may fail to measure, but then both routes must fail; the comparison with the
        // direct metrics is made only when there are some.
        EXPECT_EQ(ok, directOk);
        if (directOk) {
          ++measuredStyles;
          EXPECT_EQ(fieldsOf(textMetricOf(m.metrics)), fieldsOf(direct));
          EXPECT_EQ(m.metrics.ntmCellHeight, static_cast<UINT>(direct.tmHeight));
          EXPECT_EQ(m.metrics.ntmAvgWidth, static_cast<UINT>(direct.tmAveCharWidth));
        }
      }
    }
    // Without this the test would pass even if no style at all could be measured.
    EXPECT_GT(measuredStyles, 0u);
  }
}

// The names-only listing stops where the procedure answers 0, and answers
// 0 for a null family, procedure or context, as the measuring one does.
TEST_F(GdiTextTest, StyleNamesListingStopsAndRefusesAsTheMeasuringOne) {
  Surface s(4, 4);
  for (auto* list : {plat_EnumFontStyles, plat_EnumFontStyleNames}) {
    StyleList all;
    EXPECT_EQ(list(s.dc(), "Arial", collectStyle, reinterpret_cast<LPARAM>(&all)), 1);
    // With a single style, stopping after the first would look the same as reaching the end, so
    // the check needs at least two.
    if (all.styles.size() < 2) {
      TARVEX_SKIP_MISSING("fonts-liberation2 (Arial in two styles)");
    }
    StyleList one;
    one.stopAfter = 1;
    EXPECT_EQ(list(s.dc(), "Arial", collectStyle, reinterpret_cast<LPARAM>(&one)), 0);
    EXPECT_EQ(one.styles.size(), 1u);
    StyleList none;
    // An unknown family lists nothing and answers 1, while the null arguments below answer 0;
    // callers can tell the two apart.
    EXPECT_EQ(list(s.dc(), "No Such Family", collectStyle, reinterpret_cast<LPARAM>(&none)), 1);
    EXPECT_TRUE(none.styles.empty());
    EXPECT_EQ(list(s.dc(), nullptr, collectStyle, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(list(s.dc(), "Arial", nullptr, 0), 0);
    EXPECT_EQ(list(nullptr, "Arial", collectStyle, reinterpret_cast<LPARAM>(&none)), 0);
    // The refused calls must not have reached the procedure, which would have added to this list.
    EXPECT_TRUE(none.styles.empty());
  }
  NEWTEXTMETRIC m{};
  LOGFONT lf{};
  // Both pointers are required: a null LOGFONT and a null result are refused in turn, with the
  // other argument valid.
  EXPECT_FALSE(plat_FontStyleMetrics(s.dc(), nullptr, &m));
  EXPECT_FALSE(plat_FontStyleMetrics(s.dc(), &lf, nullptr));
}
