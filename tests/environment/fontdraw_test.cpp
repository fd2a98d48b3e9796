// Drawing text: the stroke drivers' glyphs on in-memory device contexts,
// checked pixel by pixel against the same strokes drawn with Polyline from
// the glyphs' own points; the placement of characters along the base line
// and the rectangle of a string, through a recording driver in the system
// driver's row; the built-in stroke font below the greeking threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "font_canvas.h"
#include "fontfiles_fixture.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using fontfiles::contoursOf;
using fontfiles::DriverInstance;

using fontcanvas::Canvas;
using fontcanvas::MapPtr;
using fontcanvas::viewMap;
using fontcanvas::workOf;

// Horizontal resolution of the map in dots per inch. The result starts at 0, so a call that leaves
// it unwritten yields 0 and not garbage.
double resolution(const MapRecord* map) {
  double r = 0;
  MPL_GetResXFactor(1, 1, map, &r);
  return r;
}

// The smallest size in twips whose characters are h device pixels high.
float sizeForHeight(const MapRecord* map, int h) {
  // The resolution is cut to a whole number of dots before the search, so the formula below works
  // with 200 for the map from viewMap.
  const int k = int(resolution(map));
  for (int s = 1; s < 100000; ++s) {
    // The factor is 4096 / 1440: twips become 1/4096 pixel units, the fraction is cut, and the
    // integer division then leaves whole pixels. At 200 dots and h = 36, s = 259 gives 147342 /
    // 4096 = 35 and s = 260 gives 147911 / 4096 = 36, so 260 is returned.
    if (int64_t(std::trunc(k * double(s) * 2.8444444444444446)) / 4096 == h) return float(s);
  }
  // No size gave the height. Zero is not a usable size, so a caller can test for it.
  return 0;
}

// The way back from workOf: the expected strokes start from the pixel that the driver's XWORK
// point maps to. The casts cut fractions towards zero, which loses nothing for points that came
// from workOf.
MplPoint displayOf(double x, double y, const MapRecord* map) {
  const MplPoint work{int32_t(x), int32_t(y)};
  MplPoint disp{};
  MPL_PT_XWORKtoDISP(&work, &disp, map);
  return disp;
}

// The strokes of an outline at scale s from the display point, drawn with
// Polyline, the last one a pixel longer (its end point is drawn too).
void drawExpected(HDC dc, const uint8_t* outline, int32_t size, double s, MplPoint at) {
  // Each contour becomes a Polyline of its own, so no stroke joins two contours.
  const auto contours = contoursOf(outline, size);
  for (size_t i = 0; i < contours.size(); ++i) {
    std::vector<POINT> line;
    for (auto [x, y] : contours[i].points) {
      // The scaled offset is rounded by itself and then added to the whole display point, so a
      // glyph has the same pixel shape wherever it stands.
      line.push_back(POINT{LONG(at.x + std::lround(x * s)), LONG(at.y + std::lround(y * s))});
    }
    // Polyline leaves out the end point of its last segment, so moving the end one pixel on gets
    // the true end point inked. A contour of one point has no segment to lengthen and is left
    // alone.
    if (i + 1 == contours.size() && line.size() >= 2) {
      POINT& e = line.back();
      const POINT& b = line[line.size() - 2];
      // Any change in y decides the direction, so a slanted stroke is lengthened in y alone; only
      // a level one grows in x. Two equal points grow to the right, which turns them into a single
      // inked pixel.
      if (e.y != b.y) e.y += e.y > b.y ? 1 : -1;
      else e.x += e.x >= b.x ? 1 : -1;
    }
    Polyline(dc, line.data(), int(line.size()));
  }
}

// For each character the driver draws on one canvas and drawExpected on the other, from the
// outline the font itself reports. The test therefore checks scaling, placement and pen, not the
// shape of the glyphs.
TEST(StrokeDrawing, BuiltinCharactersAreTheirStrokesAtTheFontHeight) {
  DriverInstance hershey(FNT_TYPE_HERSHEY);
  ASSERT_TRUE(hershey.ok());
  ResourceFont* font = hershey.find("TVLineDraw");
  ASSERT_NE(font, nullptr);
  MapPtr map = viewMap();
  FontDesc desc{};
  std::strcpy(desc.primary.name, "TVLineDraw");
  desc.primary.weight = 400;
  desc.size = sizeForHeight(map.get(), 36);  // one design unit a pixel
  ASSERT_GT(desc.size, 0);
  desc.widthFactor = 1.0f;
  desc.colour = RGB(0, 0, 0);
  const MplPoint at = workOf(100, 120, map.get());
  const double x = at.x, y = at.y;
  // A mix of capitals, a small letter, a digit and a sign, drawn on fresh canvases in each pass so
  // that ink from one character cannot hide a fault in the next.
  for (char c : std::string("AHSx8@")) {
    SCOPED_TRACE(std::string(1, c));
    Canvas got(300, 250), want(300, 250);
    FontSizeMetrics metrics{};
    FontBinding* binding = nullptr;
    // The binding filled in here is what drawChar and resetDC work on, so the three calls must
    // keep this order.
    ASSERT_EQ(hershey->setDC(font, &metrics, &desc, got.record(), map.get(), &binding), 0);
    EXPECT_EQ(hershey->drawChar(hershey.instance(), x, y, uint16_t(c), 1, 0, binding), 0);
    EXPECT_EQ(hershey->resetDC(hershey.instance(), binding), 0);
    const uint8_t* outline = nullptr;
    const int32_t size = fnt_GlyphOutlineOf(font, uint16_t(c), &outline);
    ASSERT_GT(size, 0);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(want.dc(), pen);
    drawExpected(want.dc(), outline, size, 1.0, displayOf(x, y, map.get()));
    // The pen has to leave the device context before DeleteObject, since GDI does not delete a pen
    // that is still selected.
    SelectObject(want.dc(), old);
    DeleteObject(pen);
    // Two blank canvases would also compare equal, so some ink is required first.
    EXPECT_GT(got.inked(), 10);
    EXPECT_EQ(got.pixels(), want.pixels());
  }
}

// The codes are the blank, the neighbours on both sides of the range 32 to 126, and one beyond a
// byte. Each is refused with -1 and must leave the surface white; setDC is also given no size
// metrics here.
TEST(StrokeDrawing, BlankAndCodesOutsideTheBuiltinFontDrawNothing) {
  DriverInstance hershey(FNT_TYPE_HERSHEY);
  ResourceFont* font = hershey.find("TVLineDraw");
  ASSERT_NE(font, nullptr);
  MapPtr map = viewMap();
  FontDesc desc{};
  desc.size = 300;
  desc.widthFactor = 1.0f;
  Canvas canvas(200, 200);
  FontBinding* binding = nullptr;
  ASSERT_EQ(hershey->setDC(font, nullptr, &desc, canvas.record(), map.get(), &binding), 0);
  for (uint16_t code : {uint16_t(' '), uint16_t(31), uint16_t(127), uint16_t(256)}) {
    // The position is pixel 50 in each direction at 4096 XWORK units a pixel, well inside the 200
    // by 200 canvas, so stray ink would be counted.
    EXPECT_EQ(hershey->drawChar(hershey.instance(), 50 * 4096.0, 50 * 4096.0, code, 1, 0, binding), -1)
        << code;
  }
  EXPECT_EQ(hershey->resetDC(hershey.instance(), binding), 0);
  EXPECT_EQ(canvas.inked(), 0);
}

// Unlike the built-in font, this one takes its scale from the size metrics: the 36 pixel height is
// spread over ascent plus descent, and the same factor of 3 goes to drawExpected.
TEST(StrokeDrawing, Me10GlyphScaledByTheSizeMetrics) {
  tarvex::test::TempDir dir("fontdraw");
  const std::string path = dir / "std.mac";
  ASSERT_TRUE(tarvex::test::writeFile(path,
                                      "DEFINE_FONT 'Std' 3 10 8\n"
                                      "CHAR_LAYOUT 1 2 3\n"
                                      "'A' 0,0 4,10 8,0 BREAK 2,5 6,5 9\n"));
  DriverInstance me10(FNT_TYPE_ME10);
  ASSERT_TRUE(me10.ok());
  ASSERT_EQ(me10.add(path), 0);
  ResourceFont* font = me10.find("Std");
  ASSERT_NE(font, nullptr);
  const uint8_t* outline = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(font, 'A', &outline);
  ASSERT_GT(size, 0);
  MapPtr map = viewMap();
  FontDesc desc{};
  desc.size = sizeForHeight(map.get(), 36);
  desc.widthFactor = 1.0f;
  desc.primary.weight = 700;  // a pen of two pixels
  FontSizeMetrics metrics{};
  metrics.ascent = 9;
  metrics.descent = 3;  // 36 pixels for 12 units: scale 3
  Canvas got(300, 250), want(300, 250);
  FontBinding* binding = nullptr;
  ASSERT_EQ(me10->setDC(font, &metrics, &desc, got.record(), map.get(), &binding), 0);
  const MplPoint at = workOf(60, 150, map.get());
  EXPECT_EQ(me10->drawChar(me10.instance(), at.x, at.y, 'A', 1, 0, binding), 0);
  EXPECT_EQ(me10->resetDC(me10.instance(), binding), 0);
  // The width must match the pen the driver picks for weight 700, or the comparison of whole
  // surfaces fails.
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(want.dc(), pen);
  drawExpected(want.dc(), outline, size, 3.0, displayOf(at.x, at.y, map.get()));
  SelectObject(want.dc(), old);
  DeleteObject(pen);
  EXPECT_GT(got.inked(), 20);
  EXPECT_EQ(got.pixels(), want.pixels());
}

// The strokes of an outline through the linear map (x, y) -> (a x + b y,
// s y) from the display point, drawn with Polyline as drawExpected does.
// The cases below keep every mapped coordinate away from a half pixel, so
// that the expectation does not depend on how the driver rounds.
void drawMapped(HDC dc, const uint8_t* outline, int32_t size, double a, double b, double s, MplPoint at) {
  const auto contours = contoursOf(outline, size);
  for (size_t i = 0; i < contours.size(); ++i) {
    std::vector<POINT> line;
    for (auto [x, y] : contours[i].points) {
      // Both terms of x are summed before the one rounding. For the point (0, -8) with a = 3, b =
      // -1.026 and s = 3, x is 8.2 and y is -24, so the point lands 8 pixels right of and 24 above
      // the start.
      line.push_back(POINT{LONG(at.x + std::lround(a * x + b * y)), LONG(at.y + std::lround(s * y))});
    }
    if (i + 1 == contours.size() && line.size() >= 2) {
      POINT& e = line.back();
      const POINT& p = line[line.size() - 2];
      if (e.y != p.y) e.y += e.y > p.y ? 1 : -1;
      else e.x += e.x >= p.x ? 1 : -1;
    }
    Polyline(dc, line.data(), int(line.size()));
  }
}

// A compiled shape font: shape 0 (the font's name and its heights) and the
// shapes of the given codes, each a name and its command bytes.
std::string compiledShapes(const std::vector<std::pair<int, std::vector<int>>>& shapes) {
  // The bytes are laid out as the signature, three 16-bit numbers, an index of code and length for
  // each shape, and then the shape bodies in the order of the index.
  std::string out = "AutoCAD-86 shapes 1.0\r\n\x1a";
  // Writes the low byte first, whatever the byte order of the machine running the test.
  auto u16 = [&](int v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
  };
  // The bodies are built before anything else is written because the index in front of them needs
  // their lengths.
  std::vector<std::string> bodies;
  for (auto& [code, bytes] : shapes) {
    // The zero is added as a character; a string literal holding just a zero would add nothing.
    // Shape 0 with four bytes makes 8 + 4 = 12 bytes, and 'N' with four makes 2 + 4 = 6.
    std::string body = (code == 0 ? std::string("STROKES") : std::string(1, char(code))) + '\0';
    for (int b : bytes) body += char(b);
    bodies.push_back(body);
  }
  u16(0);
  u16(255);
  u16(int(shapes.size()));
  for (size_t i = 0; i < shapes.size(); ++i) {
    u16(shapes[i].first);
    u16(int(bodies[i].size()));
  }
  for (const std::string& b : bodies) out += b;
  return out;
}

// One glyph of a stroke font drawn by its driver on one canvas and by
// drawMapped on another, at the display point (60, 150) and 36 pixels for
// ascent 9 + descent 3 of the size metrics: three pixels a font unit.
void expectGlyphDrawn(const DriverInstance& driver, ResourceFont* font, uint16_t code, bool italic,
                      float widthFactor, double a, double b) {
  // The ASSERT checks in this helper end the helper alone and the calling test goes on, so callers
  // put a SCOPED_TRACE around each call to tell the cases apart.
  const uint8_t* outline = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(font, code, &outline);
  ASSERT_GT(size, 0);
  MapPtr map = viewMap();
  FontDesc desc{};
  desc.size = sizeForHeight(map.get(), 36);
  desc.widthFactor = widthFactor;
  desc.primary.weight = 400;
  desc.primary.italic = italic ? 1 : 0;
  FontSizeMetrics metrics{};
  metrics.ascent = 9;
  metrics.descent = 3;
  Canvas got(300, 250), want(300, 250);
  FontBinding* binding = nullptr;
  ASSERT_EQ(driver->setDC(font, &metrics, &desc, got.record(), map.get(), &binding), 0);
  const MplPoint at = workOf(60, 150, map.get());
  EXPECT_EQ(driver->drawChar(driver.instance(), at.x, at.y, code, 1, 0, binding), 0);
  EXPECT_EQ(driver->resetDC(driver.instance(), binding), 0);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(want.dc(), pen);
  // The height scale is fixed at 3, so a and b alone carry what the width factor and the slant do
  // to x.
  drawMapped(want.dc(), outline, size, a, b, 3.0, displayOf(at.x, at.y, map.get()));
  SelectObject(want.dc(), old);
  DeleteObject(pen);
  EXPECT_GT(got.inked(), 20);
  EXPECT_EQ(got.pixels(), want.pixels());
}

TEST(StrokeDrawing, ShapeGlyphIsItsVectorsAtTheFontHeight) {
  tarvex::test::TempDir dir("fontdraw");
  const std::string path = dir / "strokes.shx";
  // 'N': eight up, eight down to the right, eight up (one unit a step).
  ASSERT_TRUE(tarvex::test::writeFile(path, compiledShapes({{0, {9, 3, 2, 0}}, {'N', {0x84, 0x8E, 0x84, 0}}})));
  DriverInstance shapes(FNT_TYPE_SHAPE);
  ASSERT_TRUE(shapes.ok());
  ASSERT_EQ(shapes.add(path), 0);
  ResourceFont* font = shapes.find("STROKES");
  ASSERT_NE(font, nullptr);
  const uint8_t* outline = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(font, 'N', &outline);
  ASSERT_GT(size, 0);
  const auto contours = contoursOf(outline, size);
  ASSERT_EQ(contours.size(), 1u);
  // The y axis points down, so up is negative. In a byte such as 0x84 the high digit is the length
  // 8 and the low digit the direction; 0x8E goes eight right and eight down, from (0, -8) to (8,
  // 0). The pen stays down throughout, hence one contour.
  EXPECT_EQ(contours[0].points, (std::vector<std::pair<double, double>>{{0, 0}, {0, -8}, {8, 0}, {8, -8}}));
  {
    SCOPED_TRACE("upright");
    expectGlyphDrawn(shapes, font, 'N', false, 1.0f, 3.0, 0.0);
  }
  {
    SCOPED_TRACE("twice as wide");
    // The width factor doubles the x scale from 3 to 6 and leaves the height at 3.
    expectGlyphDrawn(shapes, font, 'N', false, 2.0f, 6.0, 0.0);
  }
}

// Italic is the shear x' = x - 0.342 y (the sine of 20 degrees; parts above
// the base line, at negative y, lean right). The shape driver shears the
// glyph before it is scaled and widened, so the width factor widens the
// slant too; the Hershey and ME10 drivers shear after the width factor, so
// the slant keeps the height's scale.
TEST(StrokeDrawing, ItalicShearsBeforeOrAfterTheWidthFactorByDriver) {
  constexpr double kSine20 = 0.34202014332566873;
  tarvex::test::TempDir dir("fontdraw");
  const std::string shx = dir / "strokes.shx";
  ASSERT_TRUE(tarvex::test::writeFile(shx, compiledShapes({{0, {9, 3, 2, 0}}, {'N', {0x84, 0x8E, 0x84, 0}}})));
  const std::string mac = dir / "std.mac";
  ASSERT_TRUE(tarvex::test::writeFile(mac,
                                      "DEFINE_FONT 'Std' 3 10 8\n"
                                      "CHAR_LAYOUT 1 2 3\n"
                                      "'A' 0,0 4,10 8,0 BREAK 2,5 6,5 9\n"));
  DriverInstance shapes(FNT_TYPE_SHAPE), me10(FNT_TYPE_ME10);
  ASSERT_TRUE(shapes.ok());
  ASSERT_TRUE(me10.ok());
  ASSERT_EQ(shapes.add(shx), 0);
  ASSERT_EQ(me10.add(mac), 0);
  ResourceFont* shape = shapes.find("STROKES");
  ResourceFont* macro = me10.find("Std");
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(macro, nullptr);
  // The driver is held by reference, so the instances above must outlive the table.
  struct Case {
    const char* what;
    const DriverInstance& driver;
    ResourceFont* font;
    uint16_t code;
    float widthFactor;
    double a, b;  // x' = a x + b y
  };
  // The two orders part only at width factor 2. A point 8 units above the base line moves right by
  // 6 x 0.342 x 8 = 16.4 pixels in the shape font but by 3 x 0.342 x 8 = 8.2 in the ME10 font.
  const Case cases[] = {
      {"shape", shapes, shape, 'N', 1.0f, 3.0, -3 * kSine20},
      {"shape, twice as wide", shapes, shape, 'N', 2.0f, 6.0, -6 * kSine20},
      {"ME10", me10, macro, 'A', 1.0f, 3.0, -3 * kSine20},
      {"ME10, twice as wide", me10, macro, 'A', 2.0f, 6.0, -3 * kSine20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectGlyphDrawn(c.driver, c.font, c.code, true, c.widthFactor, c.a, c.b);
  }
}

TEST(StrokeDrawing, PolylinesLengthenOnlyTheLastOne) {
  struct Case {
    // The points are x, y pairs of all polylines run together, and counts tells how many points
    // belong to each. In the third case {2, 2} splits eight numbers into two lines: the first
    // stops short at x = 19, while the second is lengthened and inks x = 20.
    std::vector<int32_t> points;
    std::vector<int32_t> counts;
    std::vector<std::pair<int, int>> inked, blank;
  };
  const Case cases[] = {
      {{10, 10, 20, 10}, {2}, {{10, 10}, {20, 10}}, {{21, 10}}},
      {{10, 10, 10, 20}, {2}, {{10, 10}, {10, 20}}, {{10, 21}}},
      {{10, 10, 20, 10, 10, 30, 20, 30}, {2, 2}, {{19, 10}, {20, 30}}, {{20, 10}, {21, 30}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 40);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    EXPECT_EQ(fnt_DrawPolylines(canvas.record(), c.points.data(), c.counts.data(),
                                int32_t(c.counts.size())),
              0);
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
    for (auto [x, y] : c.inked) EXPECT_EQ(canvas.at(x, y), 0u) << x << "," << y;
    // The top byte is masked off by at(), so white reads as 0xFFFFFF.
    for (auto [x, y] : c.blank) EXPECT_EQ(canvas.at(x, y), 0xFFFFFFu) << x << "," << y;
  }
}

// ---- Placement through a recording driver in the system driver's row ----

struct DrawCall {
  // The start of the character on the base line, in XWORK units of 1/4096 pixel.
  double x, y;
  uint16_t code;
  // First is 1 for the character that opens a string and 0 for those after it; advance is the
  // character's width in whole pixels.
  int first, advance;
};

// The recording driver hands out the address of head as the font and of face as its description,
// so both must stay put while a pool uses them.
struct RecordingFont {
  ResourceFont head{FNT_TYPE_SYSTEM};
  FontFaceRef face{};
};

struct Recorder {
  RecordingFont font;
  FontBinding binding{};
  std::vector<DrawCall> calls;
  int creates = 0, binds = 0, resets = 0;
};
// The driver's callbacks are lambdas without captures, so they share their state through this
// global. SetUp resets it by assignment, which keeps its address the same.
Recorder g_rec;

// The entries are matched to the FontDriver fields by position, so a callback must not be moved
// and an unused slot has to stay as nullptr.
const FontDriver kRecordingDriver = {
    FNT_TYPE_SYSTEM,
    [](FontPool*) -> void* {
      ++g_rec.creates;
      return &g_rec;
    },
    [](void*) {},
    nullptr,
    nullptr,
    [](void*, const char* name) -> ResourceFont* {
      // Arial is the one name this driver knows; any other gets null.
      return std::strcmp(name, "Arial") == 0 ? &g_rec.font.head : nullptr;
    },
    [](const ResourceFont*) -> const FontFaceRef* { return &g_rec.font.face; },
    [](void*, ResourceFont*, FontDeriveProc cb, void* ctx) -> int32_t {
      // The callback receives the address of this lambda's own parameter, which is gone once the
      // call returns.
      auto u16 = [&](int tag, uint16_t v) { cb(ctx, tag, &v); };
      cb(ctx, 10, nullptr);
      u16(59, FNT_TYPE_SYSTEM);
      cb(ctx, 65, nullptr);
      u16(67, 1000);  // height: ascent 800, descent 200, no internal leading
      u16(68, 800);
      u16(69, 200);
      u16(71, 0);
      u16(75, 500);
      cb(ctx, 76, nullptr);
      u16(78, 32);
      u16(79, 126);
      std::vector<uint16_t> widths;
      // The loop covers the same bounds that were sent with tags 78 and 79, giving 126 - 32 + 1 =
      // 95 widths. W is twice as wide as the rest, so a width taken from the wrong character shows
      // up in the positions.
      for (int c = 32; c <= 126; ++c) widths.push_back(uint16_t(c == 'W' ? 1000 : 500));
      cb(ctx, 80, widths.data());
      cb(ctx, 66, nullptr);
      cb(ctx, 11, nullptr);
      return 0;
    },
    nullptr,
    [](ResourceFont* font, const FontSizeMetrics*, const FontDesc*, void*, const MapRecord*,
       FontBinding** binding) -> int32_t {
      // Counting binds and resets lets a test check that several draws share one binding.
      ++g_rec.binds;
      g_rec.binding.font = font;
      *binding = &g_rec.binding;
      return 0;
    },
    [](void*, FontBinding*) -> int32_t {
      ++g_rec.resets;
      return 0;
    },
    [](void*, double x, double y, uint16_t code, int32_t first, int32_t advance,
       FontBinding*) -> int32_t {
      // The character is noted and nothing is drawn, so the pixels of the canvas do not matter to
      // tests that use this driver.
      g_rec.calls.push_back({x, y, code, first, advance});
      return 0;
    },
    nullptr,
    nullptr,
};

// Each test gets a fresh recorder, a pool on a database in a temporary directory and the map of
// viewMap. Fonts made in a test must be destroyed there, before TearDown destroys the pool.
class TextPlacement : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    g_rec = Recorder{};
    std::strcpy(g_rec.font.face.name, "Arial");
    g_rec.font.face.weight = 400;
    // The hook is in place before the pool exists and is removed after the pool is destroyed, so
    // the pool can reach the recording callbacks all its life.
    fnt_SetDriverHook(FNT_TYPE_SYSTEM, &kRecordingDriver);
    FileSpec db{};
    ASSERT_EQ(flr_PathToFileSpec((dir_ / "FONTS.FDB").c_str(), &db), 0);
    pool_ = FNT_PoolCreate(&db);
    ASSERT_NE(pool_, nullptr);
    prefs_ = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(prefs_, nullptr);
    // The preferences are shared by the process, so they are copied before being changed and put
    // back in TearDown.
    saved_ = *prefs_;
    // With both settings at 0 text goes to the recording driver; the greeking test shows that
    // either of them can switch it to the stroke font.
    prefs_->optMode = 0;
    prefs_->textGreekingThreshold = 0;
    map_ = viewMap();
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT stopped SetUp early, and then the pointer may still be
    // null.
    if (prefs_) *prefs_ = saved_;
    FNT_PoolDestroy(pool_);
    fnt_SetDriverHook(FNT_TYPE_SYSTEM, nullptr);
    EXPECT_GT(g_rec.creates, 0);  // the hook was reached
  }
  // Orientation follows escapement, so the characters turn with their line. The caller owns the
  // font and has to destroy it.
  FontObject* make(float escapement, uint16_t hAlign, float size = 240) {
    FontDesc d{};
    std::strcpy(d.primary.name, "Arial");
    d.primary.weight = 400;
    d.size = size;
    d.widthFactor = 1.0f;
    d.escapement = escapement;
    d.orientation = escapement;
    d.hAlign = hAlign;
    d.vAlign = 24;
    return fnt_FontCreateIn(pool_, nullptr, &d);
  }
  // Twips to XWORK units: at 200 dots per inch, 240 twips are 240 x 200 / 1440 = 33.3 pixels, or
  // about 136533 units. Callers round the result as the text code is expected to.
  double extended(double twips) const { return twips * resolution(map_.get()) * 4096.0 / 1440.0; }

  tarvex::test::TempDir dir_{"fontdraw"};
  FontPool* pool_ = nullptr;
  SystemPrefs* prefs_ = nullptr;
  SystemPrefs saved_{};
  MapPtr map_;
  // Just supplies a drawing record for FNT_FontSetDC; its small size does not limit where
  // characters may be placed.
  Canvas canvas_{16, 16};
};

TEST_F(TextPlacement, CentredTextStartsHalfItsWidthBeforeItsPoint) {
  struct Case {
    float escapement;
    double dx, dy;  // start minus reference point, in units of W / 2
  };
  // The angles are tenths of a degree. At 900 the text runs up the display, and as y grows
  // downwards its start lies half the width below the point, hence dy = 1.
  const Case cases[] = {{0, -1, 0}, {900, 0, 1}, {1800, 1, 0}, {2700, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    // The recorder lives through the whole loop, so the calls of the previous angle must go before
    // they are counted.
    g_rec.calls.clear();
    FontObject* font = make(c.escapement, 6);
    ASSERT_NE(font, nullptr);
    float total = 0;
    ASSERT_EQ(FNT_FontGetStringWidth(font, "AB", 2, &total), 0);
    const double half = std::llround(extended(total)) / 2.0;
    ASSERT_EQ(FNT_FontSetDC(font, canvas_.record(), 0, map_.get()), 0);
    const double x = 1000 * 4096.0, y = 2000 * 4096.0;
    EXPECT_EQ(FNT_FontDrawString(font, x, y, "AB", 2), 0);
    EXPECT_EQ(FNT_FontResetDC(font), 0);
    ASSERT_EQ(g_rec.calls.size(), 2u);
    // The tolerance is one XWORK unit, 1/4096 of a pixel, which leaves room for rounding after the
    // turn.
    EXPECT_NEAR(g_rec.calls[0].x - x, c.dx * half, 1.0);
    EXPECT_NEAR(g_rec.calls[0].y - y, c.dy * half, 1.0);
    EXPECT_EQ(g_rec.calls[0].first, 1);
    EXPECT_EQ(g_rec.calls[1].first, 0);
    EXPECT_EQ(g_rec.calls[0].code, 'A');
    FNT_FontDestroy(font);
  }
}

TEST_F(TextPlacement, CharactersFollowTheirWidthsAlongTheBaseLine) {
  FontObject* font = make(0, 0);
  ASSERT_NE(font, nullptr);
  float widths[3] = {};
  float total = 0;
  ASSERT_EQ(FNT_FontGetStringWids(font, "AWA", 3, &total, widths), 0);
  ASSERT_EQ(FNT_FontSetDC(font, canvas_.record(), 0, map_.get()), 0);
  EXPECT_EQ(FNT_FontDrawString(font, 0, 0, "AWA", 3), 0);
  // An empty string is refused with -1 and adds no call, so the count below stays at three.
  EXPECT_EQ(FNT_FontDrawString(font, 0, 0, "", 0), -1);
  EXPECT_EQ(FNT_FontResetDC(font), 0);
  ASSERT_EQ(g_rec.calls.size(), 3u);
  // Each width is rounded to whole units before it is added, so the third character stands at the
  // sum of two rounded widths and not at the rounded sum.
  const double a = std::llround(extended(widths[0])), w = std::llround(extended(widths[1]));
  EXPECT_DOUBLE_EQ(g_rec.calls[1].x, a);
  EXPECT_DOUBLE_EQ(g_rec.calls[2].x, a + w);
  for (const DrawCall& c : g_rec.calls) EXPECT_DOUBLE_EQ(c.y, 0);
  EXPECT_EQ(g_rec.calls[1].advance, int(int64_t(w) / 4096));
  // Two draw calls, one of them refused, still take a single bind and a single reset.
  EXPECT_EQ(g_rec.binds, 1);
  EXPECT_EQ(g_rec.resets, 1);
  FNT_FontDestroy(font);
}

TEST_F(TextPlacement, MultiLineStringsStepDownByAscentAndDescent) {
  FontObject* font = make(0, 0);
  ASSERT_NE(font, nullptr);
  FontDesc d{};
  fnt_FontGetDesc(font, &d, nullptr, nullptr);
  ASSERT_EQ(FNT_FontSetDC(font, canvas_.record(), 0, map_.get()), 0);
  EXPECT_EQ(FNT_FontDrawMLString(font, 0, 0, "AB\r\nCD", 6), 0);
  FNT_FontResetDC(font);
  ASSERT_EQ(g_rec.calls.size(), 6u);  // the line break is drawn as a character
  // Calls 0 to 3 are A, B, the carriage return and the line feed, so C is call 4. It must be back
  // at the starting x, one line step down.
  EXPECT_EQ(g_rec.calls[4].code, 'C');
  EXPECT_DOUBLE_EQ(g_rec.calls[4].y, double(std::llround(extended(d.ascent + d.descent))));
  EXPECT_DOUBLE_EQ(g_rec.calls[4].x, 0);
  FNT_FontDestroy(font);
}

TEST_F(TextPlacement, RectangleOfTwoLinesReachesOneLineStepFurtherDown) {
  FontObject* font = make(0, 0);
  ASSERT_NE(font, nullptr);
  const int r = int(resolution(map_.get()));
  const MplPoint origin{4096 * 100, 4096 * 100};
  MplRect one{}, two{};
  // A line keeps its line break, which is measured as a character.
  ASSERT_EQ(FNT_FontCalcStringMer(font, r, &origin, "AB\n", 3, &one), 0);
  ASSERT_EQ(FNT_FontCalcStringMer(font, r, &origin, "AB\nAB", 5, &two), 0);
  int16_t metrics[8] = {};
  ASSERT_EQ(FNT_FontGetFontSize(font, metrics), 0);
  // Entries 1 and 2 of the metrics are the ascent and descent in twips. They are added before the
  // conversion so that rounding happens once, as for the line step.
  const int64_t step = std::llround((metrics[1] + metrics[2]) * r * 4096.0 / 1440.0);
  EXPECT_EQ(two.y1 - one.y1, step);
  EXPECT_EQ(two.y0, one.y0);
  EXPECT_EQ(two.x0, one.x0);
  // The first line holds the measured line break and is the wider one in both strings, so the
  // right edge does not move.
  EXPECT_EQ(two.x1, one.x1);
  // Baseline alignment: the ascent above, the descent below the origin.
  EXPECT_LT(one.y0, origin.y);
  EXPECT_GT(one.y1, origin.y);
  EXPECT_EQ(one.x0, origin.x);
  float w = 0;
  FNT_FontGetStringWidth(font, "AB\n", 3, &w);
  EXPECT_EQ(one.x1 - origin.x, std::llround(w * r * 4096.0 / 1440.0)) << w;
  MplRect empty{};
  ASSERT_EQ(FNT_FontCalcStringMer(font, r, &origin, "", 0, &empty), 0);
  // Empty text is measured without an error, unlike drawing it, and its rectangle still sits at
  // the origin.
  EXPECT_EQ(empty.x0, origin.x);
  EXPECT_EQ(empty.y1, origin.y);
  FNT_FontDestroy(font);
}

TEST_F(TextPlacement, SizesThatAreNoNumbersOrEndlessGiveBoundedMetrics) {
  // A damaged drawing's text height reaches the metrics as any float.
  FontObject* font = make(0, 0);
  ASSERT_NE(font, nullptr);
  FontDesc d{};
  uint16_t primary = 0;
  ASSERT_EQ(fnt_FontGetDesc(font, &d, &primary, nullptr), 0);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float size;
    // Converting a float outside the range of int16_t is undefined in C++, so the expected values
    // pin down explicit bounds: zero for no number and the nearest limit for the infinities.
    int16_t ascent;
  } const cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {inf, 32767}, {-inf, -32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    d.size = c.size;
    // The ones make sure that a zero found afterwards was written by the call.
    int16_t metrics[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(fnt_InfoTblScaledMetrics(pool_, primary, &d, metrics), 0);
    EXPECT_EQ(metrics[1], c.ascent);
    if (std::isnan(c.size)) {
      for (int16_t m : metrics) EXPECT_EQ(m, 0);
    }
  }
  FNT_FontDestroy(font);
}

TEST_F(TextPlacement, TurnedAndSlantedRectanglesHoldEveryCell) {
  // Escapement 300 with upright characters: each character's cell (its
  // width, ascent and descent) where drawing puts it lies inside.
  for (float orientation : {0.0f, 300.0f}) {
    SCOPED_TRACE(orientation);
    // The description is filled in by hand because make() would set the orientation equal to the
    // escapement, and here the two have to differ in one pass.
    FontDesc d{};
    std::strcpy(d.primary.name, "Arial");
    d.primary.weight = 400;
    d.size = 240;
    d.widthFactor = 1.0f;
    d.escapement = 300;
    d.orientation = orientation;
    d.vAlign = 24;
    FontObject* font = fnt_FontCreateIn(pool_, nullptr, &d);
    ASSERT_NE(font, nullptr);
    const int r = int(resolution(map_.get()));
    const MplPoint origin{4096 * 1000, 4096 * 1000};
    MplRect box{};
    ASSERT_EQ(FNT_FontCalcStringMer(font, r, &origin, "AWAW", 4, &box), 0);
    ASSERT_EQ(FNT_FontSetDC(font, canvas_.record(), 0, map_.get()), 0);
    g_rec.calls.clear();
    FNT_FontDrawString(font, origin.x, origin.y, "AWAW", 4);
    FNT_FontResetDC(font);
    ASSERT_EQ(g_rec.calls.size(), 4u);
    for (const DrawCall& c : g_rec.calls) {
      // The start point of each character is held against the rectangle, with one XWORK unit of
      // slack for rounding.
      EXPECT_GE(c.x, box.x0 - 1);
      EXPECT_LE(c.x, box.x1 + 1);
      EXPECT_GE(c.y, box.y0 - 1);
      EXPECT_LE(c.y, box.y1 + 1);
    }
    FNT_FontDestroy(font);
  }
}

TEST_F(TextPlacement, TextAtTheGreekingThresholdDrawsInTheBuiltinStrokeFont) {
  // 8 device pixels at 200 dots per inch: 8 x 1440 / 200 twips.
  const float size = 8 * 1440.0f / float(resolution(map_.get()));
  struct Case {
    int threshold, optMode;
    bool stroke;
  };
  // The threshold counts in device pixels and includes its own value: text 8 pixels high is
  // replaced at 8 but not at 7. The last case gets the stroke font through optMode 32 although the
  // threshold is 0.
  for (const Case& c : {Case{8, 0, true}, Case{7, 0, false}, Case{0, 32, true}}) {
    prefs_->textGreekingThreshold = c.threshold;
    prefs_->optMode = c.optMode;
    FontObject* font = make(0, 0, size);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(FNT_FontSetDC(font, canvas_.record(), 0, map_.get()), 0);
    // The bound font can be asked for only between FNT_FontSetDC and FNT_FontResetDC; after the
    // reset the answer is null again.
    ResourceFont* bound = fnt_FontBoundFont(font, 0);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->type, c.stroke ? FNT_TYPE_HERSHEY : FNT_TYPE_SYSTEM) << c.threshold;
    FNT_FontResetDC(font);
    EXPECT_EQ(fnt_FontBoundFont(font, 0), nullptr);
    FNT_FontDestroy(font);
  }
}

TEST_F(TextPlacement, BuiltinStrokeTextIsDrawnInThePixels) {
  prefs_->optMode = 32;
  FontObject* font = make(0, 0, 600);
  ASSERT_NE(font, nullptr);
  // Here the stroke driver really draws, so the test needs a surface large enough for text of 600
  // twips, about 83 pixels high at 200 dots per inch.
  Canvas canvas(400, 300);
  ASSERT_EQ(FNT_FontSetDC(font, canvas.record(), 0, map_.get()), 0);
  const MplPoint at = workOf(50, 100, map_.get());
  EXPECT_EQ(FNT_FontDrawString(font, at.x, at.y, "HI", 2), 0);
  FNT_FontResetDC(font);
  EXPECT_GT(canvas.inked(), 20);
  FNT_FontDestroy(font);
}

}  // namespace
