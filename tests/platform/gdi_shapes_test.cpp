// The rasteriser, pixel by pixel: lines in all eight octants without their
// last pixel, rectangles, ellipses, arcs and pies without right and bottom
// edges, pens and brushes, and polygon fills checked against ImageMagick's
// (+antialias) on every pixel at least one pixel from an edge.
#include <climits>
#include <cmath>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;
using tarvex::test::runTool;

namespace {

constexpr uint32_t kGdiShapesWhite = 0xFFFFFF;

std::vector<std::pair<int, int>> blackPixels(const Surface& s) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) == 0) out.emplace_back(x, y);
  return out;
}

// Distance from point p to segment ab.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay, vv = vx * vx + vy * vy;
  double t = vv > 0 ? ((px - ax) * vx + (py - ay) * vy) / vv : 0;
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

// ImageMagick's rendering (+antialias, the fill rule set in the drawing
// commands: convert -draw "fill-rule evenodd polygon ...") of a primitive on a white w x h
// canvas, as grey bytes; empty when convert is missing.
std::string magickFill(int w, int h, const std::string& rule, const std::string& primitive) {
  tarvex::test::ToolResult r = runTool({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                                        "xc:white", "+antialias", "-fill", "black", "-stroke", "none",
                                        "-draw", "fill-rule " + rule + " " + primitive, "-depth", "8", "gray:-"});
  if (r.status != 0) return {};
  return r.out;
}

// Pixels with one clear pixel between them and every edge (centre more than
// 1.5 pixels away) must agree: next to an edge ImageMagick's scanline
// rounding differs from point sampling by up to about 1.1 pixels.
void expectSameInside(const Surface& s, const std::string& magick, const std::vector<std::vector<POINT>>& rings,
                      int& compared) {
  ASSERT_EQ(magick.size(), static_cast<size_t>(s.width() * s.height()));
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      double d = 1e9;
      for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
          const POINT& a = ring[i];
          const POINT& b = ring[(i + 1) % ring.size()];
          d = std::fmin(d, segmentDistance(x, y, a.x, a.y, b.x, b.y));
        }
      if (d <= 1.5) continue;
      ++compared;
      const bool ours = s.at(x, y) == 0;
      const bool theirs = static_cast<unsigned char>(magick[static_cast<size_t>(y * s.width() + x)]) < 128;
      ASSERT_EQ(ours, theirs) << "pixel " << x << "," << y;
    }
}

// Our pixel (x, y) samples the point (x, y); ImageMagick's pixel centre is
// at (x + 0.5, y + 0.5), so its points are ours moved by half a pixel.
std::string magickPoints(const std::vector<POINT>& ring) {
  std::string s;
  for (const POINT& p : ring) s += std::to_string(p.x) + ".5," + std::to_string(p.y) + ".5 ";
  return s;
}

}  // namespace

class GdiShapesTest : public DrawTest {};

TEST_F(GdiShapesTest, LineToLeavesOutItsLastPixelInAllEightOctants) {
  // From (10, 10) by (dx, dy); the pixels of the first octant's line by
  // (5, 2) are offsets (0,0) (1,0) (2,1) (3,1) (4,2): ties of the minor
  // coordinate stay on the start's side. Every octant mirrors them.
  const std::pair<int, int> base[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
  struct Case {
    int sx, sy;
    bool swap;
  } cases[] = {{1, 1, false}, {-1, 1, false}, {1, -1, false}, {-1, -1, false},
               {1, 1, true},  {-1, 1, true},  {1, -1, true},  {-1, -1, true}};
  for (const Case& c : cases) {
    Surface s(21, 21);
    const int dx = c.swap ? 2 * c.sx : 5 * c.sx, dy = c.swap ? 5 * c.sy : 2 * c.sy;
    MoveToEx(s.dc(), 10, 10, nullptr);
    LineTo(s.dc(), 10 + dx, 10 + dy);
    std::vector<std::pair<int, int>> want;
    for (auto [a, b] : base) {
      const int ox = c.swap ? b : a, oy = c.swap ? a : b;
      want.emplace_back(10 + c.sx * ox, 10 + c.sy * oy);
    }
    std::sort(want.begin(), want.end(), [](auto p, auto q) { return p.second != q.second ? p.second < q.second : p.first < q.first; });
    EXPECT_EQ(blackPixels(s), want) << "octant " << c.sx << "," << c.sy << "," << c.swap;
    POINT pos{};
    GetCurrentPositionEx(s.dc(), &pos);
    EXPECT_EQ(pos.x, 10 + dx);
  }
}

TEST_F(GdiShapesTest, AxisLinesSetAllButTheirEnd) {
  struct Case {
    POINT a, b;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {{0, 0}, {5, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {{5, 0}, {0, 0}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {{1, 4}, {1, 1}, {{1, 2}, {1, 3}, {1, 4}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{2, 2}, {2, 2}, {}},
  };
  for (const Case& c : cases) {
    Surface s(7, 6);
    MoveToEx(s.dc(), c.a.x, c.a.y, nullptr);
    LineTo(s.dc(), c.b.x, c.b.y);
    EXPECT_EQ(blackPixels(s), c.pixels) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
  }
}

TEST_F(GdiShapesTest, ShapesLeaveOutRightAndBottomEdges) {
  struct Case {
    const char* name;
    void (*draw)(HDC);
    std::vector<std::string> rows;
  } cases[] = {
      {"Rectangle(1,1,4,4)", [](HDC dc) { Rectangle(dc, 1, 1, 4, 4); },
       {"......", ".###..", ".#+#..", ".###..", "......", "......"}},
      {"FillRect(1,1,4,4)",
       [](HDC dc) {
         RECT r{1, 1, 4, 4};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       {"......", ".###..", ".###..", ".###..", "......", "......"}},
      {"Rectangle null pen", [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         Rectangle(dc, 1, 1, 5, 5);
         SelectObject(dc, GetStockObject(BLACK_PEN));
       },
       {"......", ".+++..", ".+++..", ".+++..", "......", "......"}},
      {"Ellipse(0,0,5,5)", [](HDC dc) { Ellipse(dc, 0, 0, 5, 5); },
       {".###..", "#+++#.", "#+++#.", "#+++#.", ".###..", "......"}},
      {"Ellipse(0,0,4,4)", [](HDC dc) { Ellipse(dc, 0, 0, 4, 4); },
       {".##...", "#++#..", "#++#..", ".##...", "......", "......"}},
      {"Ellipse(0,0,6,3)", [](HDC dc) { Ellipse(dc, 0, 0, 6, 3); },
       {".####.", "#++++#", ".####.", "......", "......", "......"}},
      {"FrameRect", [](HDC dc) {
         RECT r{1, 1, 5, 4};
         FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       },
       {"......", ".####.", ".#..#.", ".####.", "......", "......"}},
      {"Rectangle(4,4,1,1) is normalised", [](HDC dc) { Rectangle(dc, 4, 4, 1, 1); },
       {"......", ".###..", ".#+#..", ".###..", "......", "......"}},
  };
  for (const Case& c : cases) {
    Surface s(6, 6);
    Use brush(s.dc(), CreateSolidBrush(RGB(128, 128, 128)));
    c.draw(s.dc());
    EXPECT_EQ(joined(s.picture()), joined(c.rows)) << c.name;
  }
}

TEST_F(GdiShapesTest, PensDrawTheirStyles) {
  struct Case {
    const char* name;
    int style, width;
    int bkMode;
    std::vector<std::string> rows;
  } cases[] = {
      {"dot", PS_DOT, 1, TRANSPARENT, {"###...###...###...###...###.", "............................"}},
      {"dot opaque red gaps", PS_DOT, 1, OPAQUE, {"###rrr###rrr###rrr###rrr###r", "............................"}},
      {"dash", PS_DASH, 1, TRANSPARENT, {"##################......####", "............................"}},
      {"null", PS_NULL, 1, OPAQUE, {"............................", "............................"}},
  };
  for (const Case& c : cases) {
    Surface s(28, 2);
    SetBkMode(s.dc(), c.bkMode);
    SetBkColor(s.dc(), RGB(255, 0, 0));
    Use pen(s.dc(), CreatePen(c.style, c.width, RGB(0, 0, 0)));
    MoveToEx(s.dc(), 0, 0, nullptr);
    LineTo(s.dc(), 28, 0);
    EXPECT_EQ(joined(s.picture()), joined(c.rows)) << c.name;
  }
}

TEST_F(GdiShapesTest, GeometricPensHaveRoundEndsAndJoins) {
  struct Case {
    const char* name;
    int width;
    std::vector<POINT> path;
    std::vector<std::string> rows;
  } cases[] = {
      // Width 3: every pixel centre within 1.5 of the segment (2,3)-(6,3).
      {"width 3", 3, {{2, 3}, {6, 3}},
       {".........", ".........", ".#######.", ".#######.", ".#######.", ".........", "........."}},
      // Width 5: within 2.5, so the corners of the 9 x 5 block fall away.
      {"width 5", 5, {{3, 3}, {5, 3}},
       {".........", "..#####..", ".#######.", ".#######.", ".#######.", "..#####..", "........."}},
      // A right-angle join: both segments with their round ends.
      {"join", 3, {{1, 5}, {5, 5}, {5, 1}},
       {"....###..", "....###..", "....###..", "....###..", "#######..", "#######..", "#######.."}},
  };
  for (const Case& c : cases) {
    Surface s(9, 7);
    Use pen(s.dc(), CreatePen(PS_SOLID, c.width, RGB(0, 0, 0)));
    Polyline(s.dc(), c.path.data(), static_cast<int>(c.path.size()));
    EXPECT_EQ(joined(s.picture()), joined(c.rows)) << c.name;
  }
}

TEST_F(GdiShapesTest, QuarterArcRunsCounterClockwiseFromItsStartRadial) {
  // The whole outline of the circle in (0, 0, 11, 11), centre (5, 5).
  Surface full(11, 11);
  SelectObject(full.dc(), GetStockObject(NULL_BRUSH));
  Ellipse(full.dc(), 0, 0, 11, 11);
  const auto outline = blackPixels(full);
  struct Case {
    POINT start, end;
    bool (*keep)(int, int);
  } cases[] = {
      // East to north: the upper right quarter, both axis pixels included.
      {{10, 5}, {5, 0}, [](int x, int y) { return x >= 5 && y <= 5; }},
      // North to east: the other three quarters and both axis pixels.
      {{5, 0}, {10, 5}, [](int x, int y) { return x <= 5 || y >= 5; }},
      // West to south: the lower left quarter.
      {{0, 5}, {5, 10}, [](int x, int y) { return x <= 5 && y >= 5; }},
  };
  for (const Case& c : cases) {
    Surface s(11, 11);
    Arc(s.dc(), 0, 0, 11, 11, c.start.x, c.start.y, c.end.x, c.end.y);
    std::vector<std::pair<int, int>> want;
    for (auto [x, y] : outline)
      if (c.keep(x, y)) want.emplace_back(x, y);
    EXPECT_EQ(blackPixels(s), want) << "from " << c.start.x << "," << c.start.y;
  }
}

TEST_F(GdiShapesTest, PieFillsItsSectorInsideItsRadials) {
  Surface s(11, 11);
  Use brush(s.dc(), CreateSolidBrush(RGB(128, 128, 128)));
  Pie(s.dc(), 0, 0, 11, 11, 10, 5, 5, 0);
  struct Case {
    int x, y;
    uint32_t pixel;
  } cases[] = {{5, 5, 0},        {7, 5, 0},        {10, 5, 0},       {5, 2, 0},      {5, 0, 0},
               {7, 3, 0x808080}, {8, 2, 0x808080}, {3, 7, kGdiShapesWhite},   {3, 3, kGdiShapesWhite}, {7, 7, kGdiShapesWhite},
               {0, 5, kGdiShapesWhite},   {5, 10, kGdiShapesWhite}};
  for (const Case& c : cases) EXPECT_EQ(s.at(c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST_F(GdiShapesTest, PatternBrushesAlignToTheContextOrigin) {
  // An 8 x 8 monochrome pattern: 0 bits in the text colour (red), 1 bits in
  // the background colour (white), tiled from the brush origin wherever the
  // shape starts.
  // Rows padded to 16 bits, zero bits on the diagonal.
  const BYTE rows[16] = {0x7F, 0, 0xBF, 0, 0xDF, 0, 0xEF, 0, 0xF7, 0, 0xFB, 0, 0xFD, 0, 0xFE, 0};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  ASSERT_NE(pattern, nullptr);
  struct Case {
    RECT r;
    POINT org;
  } cases[] = {{{0, 0, 16, 16}, {0, 0}}, {{3, 5, 14, 13}, {0, 0}}, {{1, 1, 9, 7}, {2, 3}}};
  for (const Case& c : cases) {
    Surface s(16, 16);
    SetTextColor(s.dc(), RGB(255, 0, 0));
    SetBkColor(s.dc(), RGB(255, 255, 255));
    SetBrushOrgEx(s.dc(), c.org.x, c.org.y, nullptr);
    HBRUSH b = CreatePatternBrush(pattern);
    FillRect(s.dc(), &c.r, b);
    DeleteObject(b);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
        const bool diagonal = (((x - c.org.x) - (y - c.org.y)) & 7) == 0;
        ASSERT_EQ(s.at(x, y), in && diagonal ? 0xFF0000u : kGdiShapesWhite) << x << "," << y;
      }
  }
  // With R2_MASKPEN over white only the diagonal takes colour.
  Surface s(16, 16);
  SetTextColor(s.dc(), RGB(255, 0, 0));
  SetROP2(s.dc(), R2_MASKPEN);
  Use brush(s.dc(), CreatePatternBrush(pattern));
  SelectObject(s.dc(), GetStockObject(NULL_PEN));
  Rectangle(s.dc(), 0, 0, 17, 17);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(s.at(x, y), ((x - y) & 7) == 0 ? 0xFF0000u : kGdiShapesWhite);
  DeleteObject(pattern);
}

TEST_F(GdiShapesTest, HatchGapsFollowTheBackgroundMode) {
  struct Case {
    int mode;
    uint32_t gap;
  } cases[] = {{OPAQUE, 0xFF0000}, {TRANSPARENT, kGdiShapesWhite}};
  for (const Case& c : cases) {
    Surface s(8, 8);
    SetBkMode(s.dc(), c.mode);
    SetBkColor(s.dc(), RGB(255, 0, 0));
    HBRUSH b = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
    RECT r{0, 0, 8, 8};
    FillRect(s.dc(), &r, b);
    DeleteObject(b);
    EXPECT_EQ(s.at(3, 4), 0u);
    EXPECT_EQ(s.at(3, 3), c.gap);
  }
}

// Solid fills of whole rows (a surface cleared) and of parts of rows, with
// and without a clip rectangle, on a surface wide enough for long runs: the
// pixels inside take the colour, every other keeps its own.
TEST_F(GdiShapesTest, SolidFillsOfWholeRowsAndOfPartsOfRows) {
  constexpr int kW = 300, kH = 40;
  struct Case {
    const char* name;
    RECT r;
    RECT clip;  // all zero: none
  } cases[] = {
      {"whole surface", {0, 0, kW, kH}, {}},
      {"whole rows, past every edge", {-5, 3, kW + 100, 30}, {}},
      {"one whole row", {0, 7, kW, 8}, {}},
      {"two whole rows at the bottom", {0, kH - 2, kW, kH + 5}, {}},
      {"from the second column", {1, 3, kW, 30}, {}},
      {"to the last but one column", {0, 3, kW - 1, 30}, {}},
      {"short run", {10, 2, 20, 6}, {}},
      {"whole rows in a narrower clip", {0, 3, kW, 30}, {5, 0, kW - 5, kH}},
      {"whole rows in a lower clip", {0, 0, kW, kH}, {0, 10, kW, 20}},
  };
  for (const Case& c : cases) {
    Surface s(kW, kH);
    // A pattern under the fill, so that a pixel written outside shows.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if ((x + y) % 3 == 0) SetPixel(s.dc(), x, y, RGB(0, 0, 255));
    if (c.clip.right > c.clip.left) IntersectClipRect(s.dc(), c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(s.dc(), &c.r, b);
    DeleteObject(b);
    const bool clipped = c.clip.right > c.clip.left;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom &&
                        (!clipped || (x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom));
        const uint32_t under = (x + y) % 3 == 0 ? 0x0000FFu : kGdiShapesWhite;
        ASSERT_EQ(s.at(x, y), in ? 0xFF0000u : under) << c.name << " at " << x << "," << y;
      }
  }
}

TEST_F(GdiShapesTest, StockObjectsAndSystemColours) {
  struct Case {
    int stock;
    uint32_t pixel;
  } cases[] = {{WHITE_BRUSH, 0xFFFFFF}, {LTGRAY_BRUSH, 0xC0C0C0}, {GRAY_BRUSH, 0x808080},
               {DKGRAY_BRUSH, 0x404040}, {BLACK_BRUSH, 0x000000}};
  for (const Case& c : cases) {
    Surface s(2, 2);
    PatBlt(s.dc(), 0, 0, 2, 2, BLACKNESS);
    RECT r{0, 0, 2, 2};
    FillRect(s.dc(), &r, static_cast<HBRUSH>(GetStockObject(c.stock)));
    EXPECT_EQ(s.at(1, 1), c.pixel) << c.stock;
  }
  Surface s(2, 2);
  RECT r{0, 0, 2, 2};
  FillRect(s.dc(), &r, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
  EXPECT_EQ(s.at(0, 0), 0x808080u);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  FillRect(s.dc(), &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(s.at(1, 0), 0x000080u);
}

TEST_F(GdiShapesTest, PixelsAndFocusRectangles) {
  Surface s(6, 5);
  struct Case {
    int x, y;
    COLORREF set, get;
  } cases[] = {{0, 0, RGB(1, 2, 3), RGB(1, 2, 3)},
               {5, 4, RGB(255, 0, 0), RGB(255, 0, 0)},
               {6, 0, RGB(1, 1, 1), CLR_INVALID},
               {-1, 2, RGB(1, 1, 1), CLR_INVALID},
               {0, INT_MAX, RGB(1, 1, 1), CLR_INVALID}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetPixel(s.dc(), c.x, c.y, c.set), c.get);
    EXPECT_EQ(GetPixel(s.dc(), c.x, c.y), c.get);
  }
  Surface f(6, 5);
  RECT r{0, 0, 5, 4};
  DrawFocusRect(f.dc(), &r);
  EXPECT_EQ(joined(f.picture()), joined({"#.#.#.", "......", "#...#.", ".#.#..", "......"}));
  DrawFocusRect(f.dc(), &r);
  EXPECT_EQ(joined(f.picture()), joined({"......", "......", "......", "......", "......"}));
}

TEST_F(GdiShapesTest, PolygonFillsEqualImageMagicks) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // A pentagram: hollow with ALTERNATE, full with WINDING.
  const std::vector<POINT> star = {{50, 5}, {76, 86}, {7, 36}, {93, 36}, {24, 86}};
  struct Case {
    int mode;
    const char* rule;
    bool centreFilled;
  } cases[] = {{ALTERNATE, "evenodd", false}, {WINDING, "nonzero", true}};
  for (const Case& c : cases) {
    Surface s(100, 100);
    SetPolyFillMode(s.dc(), c.mode);
    SelectObject(s.dc(), GetStockObject(NULL_PEN));
    SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Polygon(s.dc(), star.data(), 5));
    EXPECT_EQ(s.at(50, 50) == 0, c.centreFilled) << c.rule;
    const std::string magick = magickFill(100, 100, c.rule, "polygon " + magickPoints(star));
    ASSERT_FALSE(magick.empty());
    int compared = 0;
    expectSameInside(s, magick, {star}, compared);
    EXPECT_GT(compared, 2500);
  }
}

TEST_F(GdiShapesTest, PolyPolygonKeepsTheHoleOfNestedSquares) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::vector<POINT> outer = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
  const std::vector<POINT> innerSame = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};
  const std::vector<POINT> innerBack = {{30, 30}, {30, 70}, {70, 70}, {70, 30}};
  struct Case {
    int mode;
    const char* rule;
    const std::vector<POINT>* inner;
  } cases[] = {{ALTERNATE, "evenodd", &innerSame}, {WINDING, "nonzero", &innerBack}};
  for (const Case& c : cases) {
    Surface s(100, 100);
    SetPolyFillMode(s.dc(), c.mode);
    SelectObject(s.dc(), GetStockObject(NULL_PEN));
    SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
    std::vector<POINT> pts = outer;
    pts.insert(pts.end(), c.inner->begin(), c.inner->end());
    const int counts[] = {4, 4};
    ASSERT_TRUE(PolyPolygon(s.dc(), pts.data(), counts, 2));
    EXPECT_EQ(s.at(50, 50), kGdiShapesWhite) << "the hole stays";
    EXPECT_EQ(s.at(20, 20), 0u);
    auto path = [](const std::vector<POINT>& ring) {
      std::string p = "M ";
      for (const POINT& q : ring) p += std::to_string(q.x) + ".5," + std::to_string(q.y) + ".5 ";
      return p + "Z ";
    };
    const std::string magick = magickFill(100, 100, c.rule, "path '" + path(outer) + path(*c.inner) + "'");
    ASSERT_FALSE(magick.empty());
    int compared = 0;
    expectSameInside(s, magick, {outer, *c.inner}, compared);
    EXPECT_GT(compared, 3000);
  }
}

TEST_F(GdiShapesTest, EllipseFillsEqualImageMagicks) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  struct Case {
    int l, t, r, b;
  } cases[] = {{10, 10, 90, 70}, {5, 20, 96, 81}, {30, 3, 61, 97}};
  for (const Case& c : cases) {
    Surface s(100, 100);
    SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
    Ellipse(s.dc(), c.l, c.t, c.r, c.b);
    // The ellipse through the edges of the box, in ImageMagick's pixel units.
    const double cx = (c.l + c.r) / 2.0, cy = (c.t + c.b) / 2.0, rx = (c.r - c.l) / 2.0, ry = (c.b - c.t) / 2.0;
    char prim[128];
    std::snprintf(prim, sizeof prim, "ellipse %.1f,%.1f %.1f,%.1f 0,360", cx, cy, rx, ry);
    const std::string magick = magickFill(100, 100, "nonzero", prim);
    ASSERT_EQ(magick.size(), 10000u);
    int compared = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        // Distance (in pixels, roughly) of the pixel centre from the outline.
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        const double k = std::sqrt(px * px / (rx * rx) + py * py / (ry * ry));
        if (std::fabs(k - 1) * std::fmin(rx, ry) <= 1.5) continue;
        ++compared;
        ASSERT_EQ(s.at(x, y) == 0, static_cast<unsigned char>(magick[static_cast<size_t>(y * 100 + x)]) < 128)
            << x << "," << y;
      }
    EXPECT_GT(compared, 8000);
  }
}

TEST_F(GdiShapesTest, BadInputIsRefusedOrBounded) {
  Surface s(16, 16);
  const POINT few[] = {{1, 1}, {5, 5}, {9, 1}};
  const int zero[] = {0};
  const int one[] = {1};
  struct Case {
    const char* name;
    BOOL result;
    BOOL want;
  } cases[] = {
      {"polygon of 0", Polygon(s.dc(), few, 0), FALSE},
      {"polygon of 1", Polygon(s.dc(), few, 1), FALSE},
      {"polygon of 2", Polygon(s.dc(), few, 2), TRUE},
      {"polygon null", Polygon(s.dc(), nullptr, 3), FALSE},
      {"polypolygon ring of 0", PolyPolygon(s.dc(), few, zero, 1), FALSE},
      {"polypolygon ring of 1", PolyPolygon(s.dc(), few, one, 1), FALSE},
      {"polypolygon no rings", PolyPolygon(s.dc(), few, one, 0), FALSE},
      {"polyline of 1", Polyline(s.dc(), few, 1), FALSE},
      {"huge ellipse", Ellipse(s.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX), TRUE},
      {"huge rectangle", Rectangle(s.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX), TRUE},
      {"huge pie", Pie(s.dc(), INT_MIN, -5, INT_MAX, 5, 0, 0, 1, 1), TRUE},
      {"empty ellipse", Ellipse(s.dc(), 5, 5, 5, 9), TRUE},
      {"bad dc", Rectangle(reinterpret_cast<HDC>(0x40), 0, 0, 1, 1), FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.want) << c.name;
  const POINT huge[] = {{INT_MIN, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX}, {INT_MIN, INT_MAX}};
  EXPECT_TRUE(Polygon(s.dc(), huge, 4));
  MoveToEx(s.dc(), INT_MAX, INT_MIN, nullptr);
  EXPECT_TRUE(LineTo(s.dc(), INT_MIN, INT_MAX));
  HPEN wide = CreatePen(PS_SOLID, 7, RGB(0, 0, 0));
  SelectObject(s.dc(), wide);
  EXPECT_TRUE(Polyline(s.dc(), huge, 4));
  SelectObject(s.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  // Saturating mapping: a scale that overflows the int range.
  SetMapMode(s.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(s.dc(), 1, 1, nullptr);
  SetViewportExtEx(s.dc(), INT_MAX, INT_MAX, nullptr);
  POINT p{INT_MAX, INT_MIN};
  LPtoDP(s.dc(), &p, 1);
  EXPECT_EQ(p.x, INT_MAX);
  EXPECT_EQ(p.y, INT_MIN);
  EXPECT_TRUE(Rectangle(s.dc(), -3, -3, 3, 3));
}

namespace {

std::vector<uint32_t> gdiShapesPixelsOf(const Surface& s) {
  int w = 0, h = 0;
  const uint32_t* p = plat_DcPixels(s.dc(), &w, &h);
  return std::vector<uint32_t>(p, p + static_cast<size_t>(w) * h);
}

void clear(const Surface& s) {
  RECT all{0, 0, s.width(), s.height()};
  FillRect(s.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

}  // namespace

TEST_F(GdiShapesTest, SmallRoundShapesOfOneColourMatchTheirMarkedPixels) {
  // Small ellipses, pies and arcs of one colour on a plain context are drawn
  // from runs kept per size and angle; R2_MASKPEN (black over white gives black
  // too) takes the marked pixels. Both agree, wherever the shape lies and
  // whether its runs were kept already or not.
  Surface kept(48, 48), marked(48, 48);
  for (Surface* s : {&kept, &marked}) {
    SelectObject(s->dc(), GetStockObject(BLACK_PEN));
    SelectObject(s->dc(), GetStockObject(BLACK_BRUSH));
  }
  SetROP2(marked.dc(), R2_MASKPEN);
  constexpr int kDirections = 12;
  int drawn = 0;
  for (int w = 1; w <= 12; ++w) {
    for (int i = -1; i < kDirections; ++i) {
      for (int j = 0; j < kDirections; ++j) {
        // i = -1: the whole ellipse; else a pie between two radials, as far
        // out as the joins of wide lines put them (ten widths).
        const double a = 2 * M_PI * i / kDirections + 0.1, b = 2 * M_PI * j / kDirections + 0.05 * w;
        for (const POINT at : {POINT{6, 7}, POINT{25, 20}}) {
          const int l = at.x, t = at.y, r = l + w, bt = t + w;
          const double cx = l + w / 2.0, cy = t + w / 2.0, far = 10.0 * w;
          const int sx = int(std::lround(cx + far * std::cos(a))), sy = int(std::lround(cy - far * std::sin(a)));
          const int ex = int(std::lround(cx + far * std::cos(b))), ey = int(std::lround(cy - far * std::sin(b)));
          for (const bool pie : {true, false}) {
            for (Surface* s : {&kept, &marked}) {
              clear(*s);
              if (i < 0) ASSERT_TRUE(Ellipse(s->dc(), l, t, r, bt));
              else if (pie) ASSERT_TRUE(Pie(s->dc(), l, t, r, bt, sx, sy, ex, ey));
              else ASSERT_TRUE(Arc(s->dc(), l, t, r, bt, sx, sy, ex, ey));
            }
            const std::vector<uint32_t> got = gdiShapesPixelsOf(kept), want = gdiShapesPixelsOf(marked);
            if (got != want) {
              ADD_FAILURE() << "width " << w << (pie ? " pie " : " arc ") << i << ", " << j << " at " << l << ","
                            << t << "\n"
                            << joined(kept.picture()) << "\n"
                            << joined(marked.picture());
              return;
            }
            ++drawn;
            if (i < 0) break;
          }
        }
        if (i < 0) break;
      }
    }
  }
  EXPECT_GT(drawn, 2 * 12 * kDirections * kDirections);
}

TEST_F(GdiShapesTest, SmallPolygonFillsEqualTheirRegions) {
  // Polygons of up to eight points (and one of nine, for the general road),
  // convex or not, partly off the surface, filled without a pen, against
  // the region of the same points filled with the same brush.
  Surface poly(32, 32), region(32, 32);
  SelectObject(poly.dc(), GetStockObject(NULL_PEN));
  SelectObject(poly.dc(), GetStockObject(BLACK_BRUSH));
  uint32_t seed = 2024;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 600; ++round) {
    const int n = 3 + round % 7;
    std::vector<POINT> pts;
    for (int k = 0; k < n; ++k) pts.push_back(POINT{next(40) - 4, next(40) - 4});
    if (round % 5 == 0) pts[1].y = pts[0].y;  // a horizontal edge
    clear(poly);
    clear(region);
    ASSERT_TRUE(Polygon(poly.dc(), pts.data(), n));
    HRGN rgn = CreatePolygonRgn(pts.data(), n, ALTERNATE);
    ASSERT_NE(rgn, nullptr);
    FillRgn(region.dc(), rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(rgn);
    if (gdiShapesPixelsOf(poly) != gdiShapesPixelsOf(region)) {
      ADD_FAILURE() << "round " << round << "\n" << joined(poly.picture()) << "\n" << joined(region.picture());
      return;
    }
  }
}

TEST_F(GdiShapesTest, RingFillsEqualTheirRegionsUnderBothFillModes) {
  // Single rings of many points (regular 20-gons and random stars, some
  // past the surface's edges, one past the ring size drawn without the
  // edge table's lists) and of three and four (two crossings a row, as a
  // wide line's pieces) under each fill mode, filled without a pen, against
  // the region of the same points and mode.
  struct Case {
    int points;
    int fillMode;
    bool regular;
  };
  const Case cases[] = {{20, ALTERNATE, true},  {20, WINDING, true},   {13, ALTERNATE, false},
                        {13, WINDING, false},   {40, ALTERNATE, false}, {40, WINDING, false},
                        {64, WINDING, false},   {65, ALTERNATE, false}, {5, WINDING, false},
                        {3, ALTERNATE, false},  {4, WINDING, false},    {4, ALTERNATE, false}};
  Surface poly(48, 48), region(48, 48);
  SelectObject(poly.dc(), GetStockObject(NULL_PEN));
  SelectObject(poly.dc(), GetStockObject(BLACK_BRUSH));
  uint32_t seed = 77;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (const Case& c : cases) {
    SetPolyFillMode(poly.dc(), c.fillMode);
    for (int round = 0; round < 60; ++round) {
      std::vector<POINT> pts;
      const int cx = next(60) - 6, cy = next(60) - 6, rx = 2 + next(30), ry = 2 + next(30);
      for (int k = 0; k < c.points; ++k) {
        const double a = 2 * M_PI * k / c.points;
        if (c.regular)
          pts.push_back(POINT{cx + static_cast<int>(std::lround(rx * std::cos(a))),
                              cy + static_cast<int>(std::lround(ry * std::sin(a)))});
        else
          pts.push_back(POINT{next(56) - 4, next(56) - 4});
      }
      clear(poly);
      clear(region);
      ASSERT_TRUE(Polygon(poly.dc(), pts.data(), c.points));
      HRGN rgn = CreatePolygonRgn(pts.data(), c.points, c.fillMode);
      ASSERT_NE(rgn, nullptr);
      FillRgn(region.dc(), rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      DeleteObject(rgn);
      if (gdiShapesPixelsOf(poly) != gdiShapesPixelsOf(region)) {
        ADD_FAILURE() << c.points << " points, mode " << c.fillMode << ", round " << round << "\n"
                      << joined(poly.picture()) << "\n"
                      << joined(region.picture());
        break;
      }
    }
  }
  SetPolyFillMode(poly.dc(), ALTERNATE);
}

TEST_F(GdiShapesTest, WideRingFillsEqualTheirRegionsWithAndWithoutAClip) {
  // Rings whose rows run from a few pixels to several hundred (short spans
  // are stored in place, long ones through the general span writer), partly
  // off the surface, with no clip and through a rectangular clip, filled
  // without a pen, against the region of the same points filled through
  // the same clip.
  struct Case {
    const char* name;
    RECT clip;  // empty: none
  };
  const Case cases[] = {{"no clip", {0, 0, 0, 0}}, {"rectangle clip", {37, 5, 611, 52}}};
  Surface poly(700, 60), region(700, 60);
  SelectObject(poly.dc(), GetStockObject(NULL_PEN));
  uint32_t seed = 4242;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (const Case& c : cases) {
    for (const Surface* s : {&poly, &region}) {
      clear(*s);
      if (c.clip.right > c.clip.left) {
        HRGN clip = CreateRectRgnIndirect(&c.clip);
        SelectClipRgn(s->dc(), clip);
        DeleteObject(clip);
      } else {
        SelectClipRgn(s->dc(), nullptr);
      }
    }
    for (int round = 0; round < 40; ++round) {
      const int points = round % 2 == 0 ? 20 : 7;
      const int cx = next(760) - 30, cy = next(80) - 10, rx = 2 + next(400), ry = 2 + next(30);
      std::vector<POINT> pts;
      for (int k = 0; k < points; ++k) {
        const double a = 2 * M_PI * k / points;
        pts.push_back(POINT{cx + static_cast<int>(std::lround(rx * std::cos(a))),
                            cy + static_cast<int>(std::lround(ry * std::sin(a)))});
      }
      // Every third ring white, so that rings overlap in both colours.
      const HGDIOBJ brush = GetStockObject(round % 3 == 0 ? WHITE_BRUSH : BLACK_BRUSH);
      SelectObject(poly.dc(), brush);
      ASSERT_TRUE(Polygon(poly.dc(), pts.data(), points));
      HRGN rgn = CreatePolygonRgn(pts.data(), points, ALTERNATE);
      ASSERT_NE(rgn, nullptr);
      FillRgn(region.dc(), rgn, static_cast<HBRUSH>(brush));
      DeleteObject(rgn);
    }
    EXPECT_EQ(gdiShapesPixelsOf(poly), gdiShapesPixelsOf(region)) << c.name;
  }
  SelectClipRgn(poly.dc(), nullptr);
  SelectClipRgn(region.dc(), nullptr);
}
