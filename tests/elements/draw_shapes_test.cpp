// Drawing of ellipses, text, annotations, icons and pasted rasters, and the
// text helpers (advances, span corners, replacement, match text). Shapes
// are checked on a recording (metafile) context for the GDI calls made and
// on a surface for the pixels; advances against python3-fonttools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "draw_canvas.h"
#include "element_fixture.h"
#include "tarvex11.h"
#include "tarvex_test.h"

using namespace drawcanvas;
using tarvex::test::alloc;
using tarvex::test::TreeOwner;

namespace {

// In the paste test this all-ones value comes out as pixel 0 on the white surface, so an element
// colour of 0xFFFFFF and a surface pixel of 0xFFFFFF mean opposite things. Red reads 0xFF0000 in
// both.
constexpr uint32_t kDrawShapesRed = 0xFF0000;
constexpr uint32_t kDrawShapesBlack = 0xFFFFFF;

// The records of a metafile: function and parameter words.
struct Record {
  uint16_t function;
  std::vector<uint16_t> params;
};

// Draws on a recording context and answers its records.
template <typename F>
std::vector<Record> record(F draw) {
  // A null name keeps the metafile in memory. CloseMetaFile ends the context and hands back the
  // metafile, so drawing has to be finished before it.
  HDC dc = CreateMetaFile(nullptr);
  DrawTarget t{dc, nullptr};
  draw(&t);
  HMETAFILE mf = CloseMetaFile(dc);
  std::vector<Record> out;
  // With no buffer the call only answers the size, which sizes the vector for the second call. The
  // handle can go once the bytes are copied.
  const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
  std::vector<uint8_t> bytes(size);
  GetMetaFileBitsEx(mf, size, bytes.data());
  DeleteMetaFile(mf);
  // The metafile header takes 18 bytes. Each record after it holds its size in 16-bit words as
  // four bytes, then two bytes of function, then the parameters, all little-endian.
  size_t at = 18;
  while (at + 6 <= bytes.size()) {
    const uint32_t words = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                           uint32_t(bytes[at + 3]) << 24;
    // The size counts its own three header words, so a smaller one is malformed, and zero would
    // keep the loop in place for ever. A record that would run past the buffer also ends the walk.
    if (words < 3 || at + size_t(words) * 2 > bytes.size()) break;
    Record r;
    r.function = uint16_t(bytes[at + 4] | bytes[at + 5] << 8);
    // A record of 5 words is 10 bytes: the parameters fill bytes 6 to 9 and give two entries.
    for (size_t i = at + 6; i < at + size_t(words) * 2; i += 2) r.params.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    out.push_back(r);
    at += size_t(words) * 2;
  }
  return out;
}

constexpr uint16_t kMetaPolygon = 0x0324;
constexpr uint16_t kMetaEllipse = 0x0418;

int countOf(const std::vector<Record>& rs, uint16_t f) {
  int n = 0;
  for (const Record& r : rs) n += r.function == f;
  return n;
}

// The first parameter of a polygon record is its number of points. Only the first polygon with
// parameters counts, and -1 tells that none was recorded.
int polygonPoints(const std::vector<Record>& rs) {
  for (const Record& r : rs)
    if (r.function == kMetaPolygon && !r.params.empty()) return r.params[0];
  return -1;
}

// The corner is stored as an absolute point, centre plus radii, not as an offset. Fill, width and
// style are left for the test to set.
EllipseElement* ellipse(TreeOwner& own, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t rotation = 0) {
  auto* e = own.own(alloc<EllipseElement>(ELT_ELLIPSE));
  e->centre = {cx, cy};
  e->corner = {cx + rx, cy + ry};
  e->rotation = rotation;
  e->lineColour = kDrawShapesBlack;
  return e;
}

TextAttributes arial(double points) {
  // Value initialisation clears the fields not set below, so two calls with the same size give the
  // same attributes.
  TextAttributes a{};
  a.colour = kDrawShapesBlack;
  std::strcpy(a.faceName, "Arial");
  a.height.unit = MPL_UNIT_POINT;
  a.height.value = points;
  a.width.unit = MPL_UNIT_POINT;
  a.width.value = 0;
  a.fontKind = 1;
  return a;
}

// Advances of Liberation Sans (fonttools) in font units, and units per em.
bool fontToolsAdvances(const std::string& text, std::vector<int>& out, int& unitsPerEm) {
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "import subprocess\n"
      "path = subprocess.run(['fc-match', '-f', '%{file}', 'Liberation Sans'], capture_output=True, text=True).stdout\n"
      "f = TTFont(path)\n"
      "cmap = f.getBestCmap(); hmtx = f['hmtx']\n"
      "print(f['head'].unitsPerEm, *[hmtx[cmap[ord(c)]][0] for c in sys.argv[1]])\n";
  // The text travels as an argument of its own, so blanks and punctuation need no quoting inside
  // the script.
  const auto r = tarvex::test::runTool({tarvex::test::kPython, "-c", script, text});
  if (r.status != 0) return false;
  std::istringstream in(r.out);
  in >> unitsPerEm;
  int v = 0;
  while (in >> v) out.push_back(v);
  // The advances are appended, so the caller must pass an empty vector. The size check also fails
  // when the tool printed fewer numbers than the text has characters.
  return out.size() == text.size();
}

}  // namespace

TEST(DrawShapes, LargeCircleBecomesAPolygonAndSmallOneAnEllipse) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  struct Case {
    int32_t r;         // work units
    int32_t rotation;  // tenths of a degree
    int ellipses;
    int points;        // of the polygon, -1 none
  } cases[] = {
      {30, 0, 1, -1},
      {3000, 0, 0, 172},  // 2 pi / sqrt(4 / 3000) = 172.04
      {10, 450, 0, 40},   // 9.93 -> 10, at least 40
      {100000, 0, 0, -1}, // beyond 15000 display units: nothing
  };
  // Each case records into a metafile of its own, so the counts do not add up across cases. The
  // third case is a circle, which looks the same at any angle, yet its 45 degrees alone lead to a
  // polygon where the larger, unrotated radius 30 stays an ellipse.
  for (const Case& c : cases) {
    auto* e = ellipse(own, X(200), X(150), X(c.r), X(c.r), c.rotation);
    const auto rs = record([&](DrawTarget* t) {
      EGF_DrwEllipse(t, &e->hdr, nullptr, nullptr, map.get(), &d, 1);
    });
    EXPECT_EQ(countOf(rs, kMetaEllipse), c.ellipses) << c.r;
    EXPECT_EQ(polygonPoints(rs), c.points) << c.r;
  }
  // Below one work unit in both radii nothing is drawn.
  auto* tiny = ellipse(own, X(200), X(150), 2000, 3000, 10);
  // The radii 2000 and 3000 were passed raw, without X(). Skipping the shape counts as success,
  // hence the 0.
  Canvas canvas;
  EXPECT_EQ(EGF_DrwEllipse(canvas.target(), &tiny->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  EXPECT_EQ(canvas.inked(), 0);
}

TEST(DrawShapes, EllipsePixelsAndFill) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* e = ellipse(own, X(200), X(150), X(40), X(20));
  e->fillColour = kDrawShapesRed;
  // Bit 8 accompanies the fill colour in the filled shapes of these tests; the low bits carry the
  // line style.
  e->style = 1u << 8;
  Canvas c, ref;
  ASSERT_EQ(EGF_DrwEllipse(c.target(), &e->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(ref.dc(), red);
  // GDI leaves out the right and bottom edges of the bounding box. Centre 200 with radius 40
  // covers columns 160 to 240, so the right edge is 241; likewise 150 and 20 give 130 to 171.
  Ellipse(ref.dc(), 160, 130, 241, 171);
  // The brush must be out of the context before it can be deleted.
  SelectObject(ref.dc(), old);
  DeleteObject(red);
  EXPECT_EQ(c.pixels(), ref.pixels());
  EXPECT_EQ(c.at(200, 150), 0xFF0000u);
}

// Line style 253 is the null pen: a wide filled ellipse (drawn as a
// polygon) and a filled polygon show their fill and no outline.
TEST(DrawShapes, NullLineStyleDrawsTheFillAlone) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* e = ellipse(own, X(200), X(150), X(40), X(20));
  e->fillColour = kDrawShapesRed;
  e->lineColour = kDrawShapesBlack;
  e->width = dots(4.0);
  e->style = (1u << 8) | 253u;
  // The points and the polygon element live on the stack, so they are not handed to the tree
  // owner.
  MplPoint pts[3] = {{X(20), X(20)}, {X(120), X(30)}, {X(60), X(110)}};
  PolygonElement g{};
  g.hdr.type = ELT_POLYGON;
  g.points = pts;
  g.count = 3;
  g.width = dots(3.0);
  g.lineColour = kDrawShapesBlack;
  g.fillColour = kDrawShapesRed;
  g.style = ELS_CLOSED | (1u << 8) | 253u;
  Canvas c;
  ASSERT_EQ(EGF_DrwEllipse(c.target(), &e->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  ASSERT_EQ(EGF_DrwPolygon(c.target(), &g.hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  EXPECT_EQ(c.at(200, 150), 0xFF0000u);
  // On row 50 the triangle runs from about x = 33 to x = 105, so this pixel lies well inside the
  // fill.
  EXPECT_EQ(c.at(60, 50), 0xFF0000u);
  // An outline could show anywhere along either shape, so the whole surface is searched instead of
  // single pixels.
  size_t black = 0;
  for (uint32_t p : c.pixels()) black += p == 0x000000u;
  EXPECT_EQ(black, 0u);
}

TEST(DrawShapes, MaskEllipseInstallsAClipRegion) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* e = ellipse(own, X(200), X(150), X(40), X(20));
  e->hdr.flags |= ELF_MASK;
  Canvas c;
  ASSERT_EQ(EGF_DrwEllipse(c.target(), &e->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  EXPECT_EQ(c.inked(), 0);
  ASSERT_NE(c.target()->clipRegion, nullptr);
  // The mask itself leaves no ink, so its effect is made visible by painting the whole surface
  // black: only pixels inside the region may change. The second probe lies 100 pixels left of the
  // centre, beyond the radius of 40.
  RECT all{0, 0, kW, kH};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(c.ink(200, 150));
  EXPECT_FALSE(c.ink(100, 150));
  // The context works on its own copy of a selected region. Resetting the clip therefore does not
  // free the handle, and the test deletes it separately.
  SelectClipRgn(c.dc(), nullptr);
  DeleteObject(c.target()->clipRegion);
}

TEST(DrawText, TypeTwentyFiveAndEmptyTextsAreNotDrawn) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* block = own.own(alloc<TextElement>(ELT_TEXT_BLOCK));
  // The allocation may answer null for this type; the stack record below covers the refusal in
  // that case.
  if (block != nullptr) {
    block->attr = arial(12);
    block->text = static_cast<char*>(RMM_Alloc(6, 1));
    std::strcpy(block->text, "Hello");
    Canvas c;
    EXPECT_EQ(EGF_DrwText(c.target(), &block->hdr, nullptr, nullptr, map.get(), &d, 2), -1);
    EXPECT_EQ(c.inked(), 0);
  }
  // A type-25 header on a text record is refused however it was made.
  TextElement t{};
  t.hdr.type = ELT_TEXT_BLOCK;
  t.attr = arial(12);
  char hello[] = "Hello";
  t.text = hello;
  Canvas c;
  EXPECT_EQ(EGF_DrwText(c.target(), &t.hdr, nullptr, nullptr, map.get(), &d, 2), -1);
  EXPECT_EQ(c.inked(), 0);
  auto* empty = own.own(alloc<TextElement>(ELT_TEXT));
  empty->attr = arial(12);
  // The first call has no text assigned, the second a text of just the terminator. Both answer 0,
  // unlike the -1 of the refused type.
  EXPECT_EQ(EGF_DrwText(c.target(), &empty->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  empty->text = static_cast<char*>(RMM_Alloc(1, 1));
  empty->text[0] = '\0';
  EXPECT_EQ(EGF_DrwText(c.target(), &empty->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  EXPECT_EQ(c.inked(), 0);
}

TEST(DrawText, TextLinesAreDrawnOneBelowTheOther) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* t = own.own(alloc<TextElement>(ELT_TEXT));
  t->attr = arial(12);  // 12 points at 200 dpi: about 33 pixels
  t->position = {X(20), X(40)};
  const char text[] = "Line\r\nLine";
  t->text = static_cast<char*>(RMM_Alloc(sizeof text, 1));
  std::memcpy(t->text, text, sizeof text);
  Canvas c;
  // A mode other than the default R2_COPYPEN is set first; otherwise a drawing call that reset the
  // mode instead of restoring it would go unnoticed.
  SetROP2(c.dc(), R2_XORPEN);
  ASSERT_EQ(EGF_DrwText(c.target(), &t->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  EXPECT_EQ(GetROP2(c.dc()), R2_XORPEN) << "the context is restored";
  // Two copies of the same line, one line height apart.
  int top = kH, bottom = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (c.ink(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_LT(top, bottom);
  // 12 / 72 * 200 is 33.33, rounded to 33 rows.
  const int lineHeight = int(std::lround(12.0 / 72.0 * 200.0));
  const auto px = c.pixels();
  int mismatched = 0, inked = 0;
  // Row y of the first line is compared with row y + 33 of the second. The first condition keeps
  // that lower row inside the surface.
  for (int y = top; y + lineHeight < kH && y < top + lineHeight; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool a = px[size_t(y) * kW + size_t(x)] != 0xFFFFFF;
      const bool b = px[size_t(y + lineHeight) * kW + size_t(x)] != 0xFFFFFF;
      inked += a;
      mismatched += a != b;
    }
  // Two blank bands would match as well, so a minimum of ink is required for the comparison to
  // mean anything.
  EXPECT_GT(inked, 50);
  EXPECT_EQ(mismatched, 0);
}

TEST(DrawText, TabAdvanceReachesFiveBlankWidths) {
  const TextAttributes a = arial(12);
  // The -1 marks would show an entry that was never written. The entries belong to a, the tab and
  // b in turn.
  float w[3] = {-1, -1, -1};
  EGF_CalcTextWids("a\tb", &a, nullptr, w);
  float blank[2] = {0, 0};
  EGF_CalcTextWids(" ", &a, nullptr, blank);
  ASSERT_GT(blank[0], 0.0f);
  // The tab fills up to a stop measured from the start of the line, not a fixed width. With blanks
  // of 60 and an a of 135 it would be 300 - 135 = 165.
  EXPECT_FLOAT_EQ(w[1], std::trunc(5 * blank[0]) - std::trunc(w[0]));
  EXPECT_FLOAT_EQ(w[2], w[0]) << "a and b are equally wide in Liberation Sans";
  // An empty text or no output leaves the output untouched.
  float keep[1] = {7};
  EGF_CalcTextWids("", &a, nullptr, keep);
  EXPECT_EQ(keep[0], 7);
  // There is nothing to compare here; the call merely has to return.
  EGF_CalcTextWids("abc", &a, nullptr, nullptr);
}

TEST(DrawText, AdvancesAreThoseOfTheFontFile) {
  TARVEX_REQUIRE_TOOL("fc-match");
  const std::string text = "Tarvex draws: 0123 WAVY";
  std::vector<int> adv;
  int upem = 0;
  if (!fontToolsAdvances(text, adv, upem)) TARVEX_SKIP_MISSING("python3-fonttools");
  // At 12 points (16 pixels at 96 dots per inch, 15 twips a pixel) each
  // advance is the font file's, to the pixel.
  {
    // The attributes name Arial while the expected values come from Liberation Sans, so the test
    // relies on the system substituting that font.
    const TextAttributes a = arial(12);
    std::vector<float> w(text.size());
    EGF_CalcTextWids(text.c_str(), &a, nullptr, w.data());
    // An advance of 1139 in 2048 units per em gives 1139 * 16 / 2048 = 8.9, rounded to 9 pixels,
    // or 135 twips. Rounding comes before the factor 15, so the widths are whole pixels.
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_NEAR(w[i], std::round(adv[i] * 16.0 / upem) * 15.0, 0.01) << "'" << text[i] << "'";
  }
}

TEST(DrawText, ReplaceChangesTheLength) {
  TreeOwner own;
  auto* t = own.own(alloc<TextElement>(ELT_TEXT));
  const char text[] = "abcdefgh";
  t->text = static_cast<char*>(RMM_Alloc(sizeof text, 1));
  std::memcpy(t->text, text, sizeof text);
  // The cases work on one text in turn, so each expectation builds on the case before and their
  // order matters. Position 8 in a text of 8 is accepted when nothing is taken out, which appends;
  // position 9 in a text of 9 with one character to take out is refused. Refused calls must leave
  // the text as it was.
  struct Case {
    int32_t pos, oldLen;
    const char* with;
    int32_t newLen;
    int32_t rc;
    const char* expect;
  } cases[] = {
      {2, 3, "12345", 5, 0, "ab12345fgh"},  // 3 by 5: two longer
      {0, 2, "XY", 2, 0, "XY12345fgh"},     // in place
      {8, 2, "", 0, 0, "XY12345f"},
      {8, 0, "!", 1, 0, "XY12345f!"},
      {9, 1, "x", 1, -1, "XY12345f!"},      // past the end
      {-1, 1, "x", 1, -1, "XY12345f!"},
      {0, 1, nullptr, 3, -1, "XY12345f!"},
      {0, 9, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EGF_TextReplace(&t->hdr, c.pos, c.oldLen, c.with, c.newLen), c.rc) << c.expect;
    // The text is read through the element each time: the block was requested with 9 bytes, but
    // the first result needs 11 with its terminator.
    EXPECT_STREQ(t->text, c.expect);
  }
  LineElement* notText = own.own(alloc<LineElement>(ELT_LINE));
  EXPECT_EQ(EGF_TextReplace(&notText->hdr, 0, 0, "x", 1), -1);
}

TEST(DrawText, SpanCornersRunAlongTheText) {
  auto map = viewMap();
  TreeOwner own;
  auto* t = own.own(alloc<TextElement>(ELT_TEXT));
  t->attr = arial(12);
  t->position = {X(20), X(40)};
  const char text[] = "ab\rcd";
  t->text = static_cast<char*>(RMM_Alloc(sizeof text, 1));
  std::memcpy(t->text, text, sizeof text);
  // The corners run top left, top right, bottom right, bottom left, with y growing downwards. The
  // carriage return occupies offset 2, so offset 3 is the c that opens the second line.
  MplPoint first[4], second[4], lower[4];
  ASSERT_EQ(EGF_CalcTextRect(&t->hdr, 0, 1, map.get(), first), 0);
  ASSERT_EQ(EGF_CalcTextRect(&t->hdr, 1, 1, map.get(), second), 0);
  ASSERT_EQ(EGF_CalcTextRect(&t->hdr, 3, 1, map.get(), lower), 0);
  EXPECT_EQ(first[0].x, t->position.x);
  EXPECT_EQ(first[1].x, second[0].x) << "the second span starts where the first ends";
  EXPECT_GT(first[1].x, first[0].x);
  EXPECT_EQ(first[0].y, first[1].y);
  EXPECT_GT(first[2].y, first[1].y);
  EXPECT_EQ(first[3].x, first[0].x);
  EXPECT_EQ(lower[0].x, t->position.x) << "a carriage return starts the line again";
  EXPECT_GT(lower[0].y, first[0].y);
  EXPECT_EQ(EGF_CalcTextRect(&t->hdr, 99, 1, map.get(), lower), -1);
}

TEST(DrawText, MatchesAreHighlightedAndTheirTextCollected) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* t = own.own(alloc<TextElement>(ELT_TEXT));
  const char text[] = "Hello world";
  t->text = static_cast<char*>(RMM_Alloc(sizeof text, 1));
  std::memcpy(t->text, text, sizeof text);
  // This stands in for a match list with room for three entries and is cast below, so its count
  // and entries must lie exactly where TextMatchList has them.
  struct {
    uint16_t count;
    TextMatch m[3];
  } list{};
  list.count = 3;
  const MplPoint box[4] = {{X(10), X(10)}, {X(50), X(10)}, {X(50), X(30)}, {X(10), X(30)}};
  for (auto& m : list.m) {
    std::memcpy(m.corners, box, sizeof box);
    m.element = &t->hdr;
  }
  // The pieces are joined in list order, not text order: "world", then "H", then "ld", as only two
  // characters remain from offset 9. That makes 5 + 1 + 2 = 8.
  list.m[0].offset = 6;
  list.m[0].length = 5;
  list.m[1].offset = 0;
  list.m[1].length = 1;
  list.m[2].offset = 9;
  list.m[2].length = 50;  // cut at the end of the text
  auto* matches = reinterpret_cast<TextMatchList*>(&list);
  char buffer[32] = {};
  EXPECT_EQ(EGF_MatchGetText(matches, buffer), 8);
  EXPECT_STREQ(buffer, "worldHld");
  // Without a buffer the call still answers the length, so a caller can size the buffer first.
  EXPECT_EQ(EGF_MatchGetText(matches, nullptr), 8);
  Canvas c;
  ASSERT_EQ(EGF_DrawMatch(c.target(), &d, map.get(), matches, kDrawShapesRed), 0);
  // All three matches share one box, from 10 to 50 across and 10 to 30 down, and this is its
  // middle.
  EXPECT_EQ(c.at(30, 20), 0xFF0000u);
  EXPECT_EQ(GetROP2(c.dc()), R2_COPYPEN);
}

TEST(DrawNotes, IconsAndAnnotations) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  auto inkedBox = [](const Canvas& c, int& x0, int& y0, int& x1, int& y1) {
    // The box starts inside out so that the first inked pixel sets all four sides. If there is
    // none, x1 stays -1 and the answer is false.
    x0 = y0 = 1 << 30;
    x1 = y1 = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (c.ink(x, y)) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 >= 0;
  };
  int x0, y0, x1, y1;
  {
    auto* icon = own.own(alloc<IconElement>(ELT_ICON));
    icon->position = {X(100), X(100)};
    icon->iconId = 3;
    Canvas c;
    ASSERT_EQ(EGF_DrwIcon(c.target(), &icon->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    ASSERT_TRUE(inkedBox(c, x0, y0, x1, y1));
    // The icon is centred on its position: one 32 pixels wide would cover columns 84 to 115. Only
    // bounds are checked, since its picture may leave the edges blank.
    EXPECT_GE(x0, 100 - cx / 2);
    EXPECT_GE(y0, 100 - cy / 2);
    EXPECT_LT(x1, 100 - cx / 2 + cx);
    EXPECT_LT(y1, 100 - cy / 2 + cy);
  }
  auto* a = own.own(alloc<AnnotationElement>(ELT_ANNOTATION));
  a->position = {X(100), X(100)};
  a->colour = kDrawShapesBlack;
  std::strcpy(a->faceName, "Arial");
  a->height = dots(30);
  a->iconIndex = 2;
  a->iconOnly = 1;
  {
    Canvas off, on;
    // Hidden annotations are no error: the call answers 0 and leaves the surface blank. The
    // display block is shared by the later blocks, so the flag has to be set again.
    d.dspShowAnnotations = 0;
    EXPECT_EQ(EGF_DrwAnnotn(off.target(), &a->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    EXPECT_EQ(off.inked(), 0);
    d.dspShowAnnotations = 1;
    EXPECT_EQ(EGF_DrwAnnotn(on.target(), &a->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    ASSERT_TRUE(inkedBox(on, x0, y0, x1, y1));
    EXPECT_GE(x0, 100) << "top-left corner at the position";
    EXPECT_GE(y0, 100);
  }
  a->iconOnly = 0;
  a->state = ANN_CLOSED | ANN_ICON_CENTRED;
  {
    Canvas c;
    EXPECT_EQ(EGF_DrwAnnotn(c.target(), &a->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    ASSERT_TRUE(inkedBox(c, x0, y0, x1, y1));
    // Unlike the bounds above, this is an exact match, because the frame inks the outermost left
    // column and top row.
    EXPECT_EQ(x0, 100 - cx / 2) << "the note icon's frame";
    EXPECT_EQ(y0, 100 - cy / 2);
  }
  a->state = 0;
  a->note = static_cast<char*>(RMM_Alloc(16, 1));
  std::strcpy(a->note, "Note\r\nNote");
  {
    Canvas c;
    EXPECT_EQ(EGF_DrwAnnotn(c.target(), &a->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    ASSERT_TRUE(inkedBox(c, x0, y0, x1, y1));
    EXPECT_GE(y0, 100);
    EXPECT_GE(y1, 130) << "the second line lies one height below";
    EXPECT_EQ(a->state & ANN_CLOSED, 0u);
    // Printing changes the element itself, not just the picture, so the open state has to be
    // checked before this flag is set.
    d.dspPrinting = 1;
    Canvas p;
    EXPECT_EQ(EGF_DrwAnnotn(p.target(), &a->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    EXPECT_NE(a->state & ANN_CLOSED, 0u) << "printed annotations are closed";
  }
}

TEST(DrawPaste, BackgroundFillPlaceholderAndFailedRaster) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* p = own.own(alloc<PasteElement>(ELT_PASTE));
  // The order is left, right, top, bottom: the area spans columns 100 to 180 and rows 50 to 120.
  p->rect = MplRect{X(100), X(180), X(50), X(120)};
  {
    Canvas c;
    RECT all{0, 0, kW, kH};
    // Grey differs from both the white paper and the green background colour, so painted and
    // untouched pixels can be told apart.
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(c.dc(), &all, grey);
    DeleteObject(grey);
    SetBkColor(c.dc(), RGB(0, 255, 0));
    EXPECT_EQ(EGF_DrwPaste(c.target(), &p->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    EXPECT_EQ(c.at(140, 85), 0x00FF00u);
    EXPECT_EQ(c.at(100, 50), 0x00FF00u);
    EXPECT_EQ(c.at(90, 85), 0x808080u);
  }
  p->colour = kDrawShapesBlack;
  d.dspShowPasteOutlines = 1;
  {
    Canvas c;
    EXPECT_EQ(EGF_DrwPaste(c.target(), &p->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    // The placeholder is a diagonal hatch repeating every 4 pixels: (112, 60) is black as both
    // remainders are 0, while (113, 60) is white. The scan stays 10 pixels inside the area, clear
    // of its border.
    for (int y = 60; y < 110; ++y)
      for (int x = 110; x < 170; ++x)
        ASSERT_EQ(c.at(x, y), x % 4 == y % 4 ? 0u : 0xFFFFFFu) << x << "," << y;
  }
  d.dspShowPasteOutlines = 0;
  {
    Canvas c;
    // The paste that succeeded as a plain background fill now has a colour, and without the
    // placeholder its raster is needed, which this element was never given. The raster operation
    // must be back at its default even on this failing path.
    EXPECT_EQ(EGF_DrwPaste(c.target(), &p->hdr, nullptr, nullptr, map.get(), &d, 2), -1);
    EXPECT_EQ(GetROP2(c.dc()), R2_COPYPEN);
  }
}
