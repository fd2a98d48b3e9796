// The stroke calls that take their pen by value: every pixel equal to the
// calls they stand for (pen made and selected, raster operation set; for
// arcs and ellipses also the null brush and transparent background), on
// true colour and palette surfaces, through rectangular and banded clips
// and a scaling map mode; the context's pen, raster operation and position
// untouched; a recording context refused without a record. Also the
// outline-only shapes (no brush) against the same shapes filled white, and
// the lines and shapes written straight to a plain surface against the same
// drawn through a clip that is no rectangle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gdi_draw_common.h"
#include "tarvexplat/shapes.h"

using namespace gdidraw;

namespace {

struct Lcg {
  uint32_t s;
  int in(int lo, int hi) {
    s = s * 1664525u + 1013904223u;
    return lo + static_cast<int>((s >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }
};

std::vector<uint32_t> gdiStrokesPixelsOf(const Surface& s) {
  std::vector<uint32_t> out;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) out.push_back(s.at(x, y));
  return out;
}

// A context set up as a case says: grey so that every raster operation
// shows, a clip and a map mode.
struct StrokeSetup {
  int bits;
  int clip;  // 0 none, 1 rectangle, 2 two rectangles (banded)
  bool scaled;
};

void prepare(Surface& s, const StrokeSetup& c) {
  Use grey(s.dc(), CreateSolidBrush(RGB(0x80, 0x90, 0xA0)));
  PatBlt(s.dc(), 0, 0, s.width() / 2, s.height(), PATCOPY);
  if (c.clip == 1) {
    HRGN r = CreateRectRgn(5, 7, 50, 41);
    SelectClipRgn(s.dc(), r);
    DeleteObject(r);
  } else if (c.clip == 2) {
    HRGN a = CreateRectRgn(3, 3, 30, 25), b = CreateRectRgn(20, 15, 58, 44);
    CombineRgn(a, a, b, RGN_OR);
    SelectClipRgn(s.dc(), a);
    DeleteObject(a);
    DeleteObject(b);
  }
  if (c.scaled) {
    SetMapMode(s.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(s.dc(), 4, 4, nullptr);
    SetViewportExtEx(s.dc(), 3, 5, nullptr);
    SetViewportOrgEx(s.dc(), -2, 1, nullptr);
  }
}

const StrokeSetup kSetups[] = {{32, 0, false}, {32, 1, false}, {32, 2, false}, {32, 0, true}, {8, 2, false}, {8, 0, true}};
const int kRops[] = {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN, R2_MASKPEN, R2_MERGEPEN, R2_NOT};
const COLORREF kColours[] = {RGB(0, 0, 0), RGB(200, 30, 90), RGB(255, 255, 255)};

class GdiStrokesTest : public DrawTest {};

// The lines of ends (pairs of ends) drawn one call at a time, each with
// its last pixel, as plat_SolidLinesWithLastPixel draws them in one.
void drawEachWithLastPixel(HDC dc, const std::vector<POINT>& ends, COLORREF colour, int rop) {
  Use pen(dc, CreatePen(PS_SOLID, 1, colour));
  SetROP2(dc, rop);
  for (size_t i = 0; i + 1 < ends.size(); i += 2) {
    MoveToEx(dc, ends[i].x, ends[i].y, nullptr);
    LineTo(dc, ends[i + 1].x, ends[i + 1].y);
    LineTo(dc, ends[i + 1].x + 1, ends[i + 1].y);
  }
}

}  // namespace

TEST_F(GdiStrokesTest, SolidPolylineEqualsThePenAndPolyline) {
  Lcg rng{7};
  int index = 0;
  for (const StrokeSetup& setup : kSetups)
    for (int rop : kRops)
      for (COLORREF colour : kColours) {
        // Points beyond the surface too, and repeated points.
        std::vector<POINT> pts;
        const int n = rng.in(2, 12);
        for (int i = 0; i < n; ++i) pts.push_back(POINT{rng.in(-20, 80), rng.in(-20, 70)});
        pts.push_back(pts.back());
        Surface want(60, 48, setup.bits), got(60, 48, setup.bits);
        prepare(want, setup);
        prepare(got, setup);
        {
          Use pen(want.dc(), CreatePen(PS_SOLID, 1, colour));
          SetROP2(want.dc(), rop);
          Polyline(want.dc(), pts.data(), static_cast<int>(pts.size()));
          SetROP2(want.dc(), R2_COPYPEN);
        }
        MoveToEx(got.dc(), 3, 4, nullptr);
        HGDIOBJ original = SelectObject(got.dc(), GetStockObject(BLACK_PEN));
        EXPECT_TRUE(plat_SolidPolyline(got.dc(), pts.data(), static_cast<int>(pts.size()), colour, rop));
        EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << "case " << index;
        EXPECT_EQ(GetROP2(got.dc()), R2_COPYPEN);
        EXPECT_EQ(SelectObject(got.dc(), original), GetStockObject(BLACK_PEN)) << "the pen stays selected";
        POINT at{};
        GetCurrentPositionEx(got.dc(), &at);
        EXPECT_EQ(at.x, 3);
        EXPECT_EQ(at.y, 4);
        ++index;
      }
}

TEST_F(GdiStrokesTest, SolidLinesWithLastPixelEqualTheirCalls) {
  Lcg rng{11};
  for (const StrokeSetup& setup : kSetups)
    for (int rop : kRops) {
      // Pieces that touch, cross and repeat (XOR shows every double write),
      // single points, and pieces far outside.
      std::vector<POINT> ends;
      for (int i = 0; i < 9; ++i) {
        const POINT a{rng.in(-10, 70), rng.in(-10, 58)};
        const POINT b = i % 4 == 3 ? a : POINT{a.x + rng.in(-25, 25), a.y + rng.in(-25, 25)};
        ends.push_back(a);
        ends.push_back(b);
      }
      ends.push_back(ends[0]);
      ends.push_back(ends[1]);
      ends.push_back(POINT{-19999, 5});
      ends.push_back(POINT{19999, 9});
      Surface want(60, 48, setup.bits), got(60, 48, setup.bits);
      prepare(want, setup);
      prepare(got, setup);
      drawEachWithLastPixel(want.dc(), ends, RGB(10, 120, 250), rop);
      EXPECT_TRUE(plat_SolidLinesWithLastPixel(got.dc(), ends.data(), static_cast<int>(ends.size() / 2),
                                               RGB(10, 120, 250), rop));
      EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << setup.bits << " " << setup.clip << " " << rop;
    }
}

// Many lines in one call on a plain surface, as a layer draw sends them:
// every octant and length up to beyond the short-line steps, one pixel
// long, ending on each edge of the surface and crossing it, and
// overlapping (XOR shows a pixel drawn twice).
TEST_F(GdiStrokesTest, ManyLinesInOneCallEqualTheirCalls) {
  Lcg rng{23};
  const int w = 120, h = 90;
  std::vector<POINT> ends;
  for (int i = 0; i < 400; ++i) {
    const int len = i % 5 == 0 ? 1 : rng.in(0, 70);
    const double t = i * 0.39;
    const POINT a{rng.in(0, w - 1), rng.in(0, h - 1)};
    ends.push_back(a);
    ends.push_back(POINT{a.x + static_cast<int>(std::lround(len * std::cos(t))),
                         a.y + static_cast<int>(std::lround(len * std::sin(t)))});
  }
  const POINT edges[] = {{0, 0},     {w - 1, 0},     {w - 1, h - 1}, {0, h - 1}, {0, 0},
                         {w - 1, 5}, {w / 2, h - 1}, {3, 0},         {-4, 20},   {w + 9, h + 3}};
  for (const POINT& e : edges) {
    ends.push_back(POINT{w / 2, h / 2});
    ends.push_back(e);
  }
  // Paths: lines that each start where the one before ended, short steps
  // crossing back over their own pixels, one wholly inside, one that
  // leaves the surface and comes back, one along the edges.
  auto path = [&ends](std::initializer_list<POINT> pts) {
    for (auto p = pts.begin(); p + 1 != pts.end(); ++p) {
      ends.push_back(p[0]);
      ends.push_back(p[1]);
    }
  };
  POINT at{40, 40};
  std::vector<POINT> walk{at};
  for (int i = 0; i < 60; ++i) {
    at = POINT{std::clamp(at.x + rng.in(-4, 4), 0, w - 1), std::clamp(at.y + rng.in(-4, 4), 0, h - 1)};
    walk.push_back(at);
  }
  for (size_t i = 0; i + 1 < walk.size(); ++i) {
    ends.push_back(walk[i]);
    ends.push_back(walk[i + 1]);
  }
  path({{10, 10}, {30, 12}, {30, 12}, {12, 40}, {11, 41}, {10, 10}});
  path({{100, 20}, {130, 25}, {110, 60}, {119, 60}});
  path({{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 1}});
  for (int rop : {R2_COPYPEN, R2_XORPEN})
    for (size_t count : {size_t{1}, size_t{7}, size_t{415}, ends.size() / 2}) {
      Surface want(w, h, 32), got(w, h, 32);
      {
        Use pen(want.dc(), CreatePen(PS_SOLID, 1, RGB(10, 120, 250)));
        SetROP2(want.dc(), rop);
        for (size_t i = 0; i < 2 * count; i += 2) {
          MoveToEx(want.dc(), ends[i].x, ends[i].y, nullptr);
          LineTo(want.dc(), ends[i + 1].x, ends[i + 1].y);
          LineTo(want.dc(), ends[i + 1].x + 1, ends[i + 1].y);
        }
      }
      EXPECT_TRUE(plat_SolidLinesWithLastPixel(got.dc(), ends.data(), static_cast<int>(count), RGB(10, 120, 250), rop));
      EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << rop << " " << count;
    }
}

// Paths of short steps in one call on a plain surface, as a layer draw
// sends a polyline's segments: every step of up to five pixels each way
// (shallow, steep, diagonal, horizontal, vertical, and none), taken from
// the middle, from each side and corner of the surface and across them,
// with empty steps at the start, in the middle and at the end, equal their
// lines drawn one by one.
TEST_F(GdiStrokesTest, PathsOfShortStepsEqualTheirCalls) {
  const int w = 16, h = 12;
  struct Case {
    std::string name;
    std::vector<POINT> points;  // the path; each step a line with its last pixel
  };
  std::vector<Case> cases;
  const POINT starts[] = {{8, 6}, {0, 6},         {w - 1, 6}, {8, 0},    {8, h - 1},
                          {0, 0}, {w - 1, h - 1}, {0, h - 1}, {w - 1, 0}};
  for (const POINT& p : starts)
    for (int dy = -5; dy <= 5; ++dy)
      for (int dx = -5; dx <= 5; ++dx) {
        const POINT q{p.x + dx, p.y + dy}, r{p.x + 2 * dx, p.y + 2 * dy};
        const std::string at = std::to_string(p.x) + "," + std::to_string(p.y) + " step " + std::to_string(dx) +
                               "," + std::to_string(dy);
        cases.push_back({at + " twice, empty between", {p, q, q, r}});
        cases.push_back({at + " there and back", {p, q, p}});
        cases.push_back({at + " empty first and last", {p, p, q, q}});
        cases.push_back({at + " then across", {p, q, POINT{w - 1 - q.x, h - 1 - q.y}}});
      }
  // Along each side, and one pixel past it and back.
  cases.push_back({"along the top", {{0, 0}, {3, 0}, {7, 1}, {11, 0}, {w - 1, 0}}});
  cases.push_back({"along the bottom", {{w - 1, h - 1}, {12, h - 1}, {8, h - 2}, {4, h - 1}, {0, h - 1}}});
  cases.push_back({"down the left", {{0, 0}, {0, 4}, {1, 8}, {0, h - 1}}});
  cases.push_back({"up the right", {{w - 1, h - 1}, {w - 1, 7}, {w - 2, 3}, {w - 1, 0}}});
  cases.push_back({"out of the top", {{5, 2}, {7, 0}, {8, -1}, {10, 1}}});
  cases.push_back({"out of the bottom", {{5, h - 3}, {7, h - 1}, {8, h}, {10, h - 2}}});
  cases.push_back({"out of the left", {{2, 5}, {0, 6}, {-1, 8}, {1, 9}}});
  cases.push_back({"out of the right", {{w - 3, 5}, {w - 1, 6}, {w, 8}, {w - 2, 9}}});
  cases.push_back({"one pixel", {{4, 4}, {4, 4}, {4, 4}}});
  for (const Case& c : cases)
    for (int rop : {R2_COPYPEN, R2_XORPEN}) {
      std::vector<POINT> ends;
      for (size_t i = 0; i + 1 < c.points.size(); ++i) {
        ends.push_back(c.points[i]);
        ends.push_back(c.points[i + 1]);
      }
      Surface want(w, h, 32), got(w, h, 32);
      drawEachWithLastPixel(want.dc(), ends, RGB(10, 120, 250), rop);
      EXPECT_TRUE(plat_SolidLinesWithLastPixel(got.dc(), ends.data(), static_cast<int>(ends.size() / 2),
                                               RGB(10, 120, 250), rop));
      EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << c.name << " rop " << rop;
    }
}

// Whole ellipses and arcs (small and large, partly off the surface, with
// start and end radials anywhere) equal the pen, null brush, raster
// operation and transparent background set, the call made and all put
// back; the context's own pen, brush, raster operation and background mode
// stay as they were.
TEST_F(GdiStrokesTest, SolidArcEqualsThePenAndArcOrEllipse) {
  Lcg rng{23};
  int index = 0;
  for (const StrokeSetup& setup : kSetups)
    for (int rop : kRops)
      for (BOOL whole : {TRUE, FALSE}) {
        const int cx = rng.in(-10, 70), cy = rng.in(-10, 58), rx = rng.in(1, 40), ry = rng.in(1, 30);
        const int sx = rng.in(-60, 120), sy = rng.in(-60, 110), ex = rng.in(-60, 120), ey = rng.in(-60, 110);
        const COLORREF colour = kColours[index % 3];
        Surface want(60, 48, setup.bits), got(60, 48, setup.bits);
        prepare(want, setup);
        prepare(got, setup);
        {
          Use pen(want.dc(), CreatePen(PS_SOLID, 1, colour));
          HGDIOBJ brush = SelectObject(want.dc(), GetStockObject(NULL_BRUSH));
          SetROP2(want.dc(), rop);
          const int bk = SetBkMode(want.dc(), TRANSPARENT);
          if (whole)
            Ellipse(want.dc(), cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
          else
            Arc(want.dc(), cx - rx, cy - ry, cx + rx + 1, cy + ry + 1, sx, sy, ex, ey);
          SetBkMode(want.dc(), bk);
          SetROP2(want.dc(), R2_COPYPEN);
          SelectObject(want.dc(), brush);
        }
        HGDIOBJ originalPen = SelectObject(got.dc(), GetStockObject(BLACK_PEN));
        HGDIOBJ originalBrush = SelectObject(got.dc(), GetStockObject(GRAY_BRUSH));
        SetBkMode(got.dc(), OPAQUE);
        EXPECT_TRUE(plat_SolidArc(got.dc(), cx - rx, cy - ry, cx + rx + 1, cy + ry + 1, sx, sy, ex, ey, whole, colour,
                                  rop));
        SelectObject(got.dc(), originalBrush);
        EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << "case " << index;
        EXPECT_EQ(GetROP2(got.dc()), R2_COPYPEN);
        EXPECT_EQ(GetBkMode(got.dc()), OPAQUE);
        EXPECT_EQ(SelectObject(got.dc(), originalPen), GetStockObject(BLACK_PEN)) << "the pen stays selected";
        ++index;
      }
  HDC meta = CreateMetaFile(nullptr);
  EXPECT_FALSE(plat_SolidArc(meta, 0, 0, 10, 10, 0, 0, 0, 0, TRUE, 0, R2_COPYPEN));
  DeleteMetaFile(CloseMetaFile(meta));
  Surface s(10, 10);
  EXPECT_FALSE(plat_SolidArc(s.dc(), 0, 0, 10, 10, 0, 0, 0, 0, TRUE, 0, 0)) << "rop 0";
  EXPECT_FALSE(plat_SolidArc(s.dc(), 0, 0, 10, 10, 0, 0, 0, 0, TRUE, 0, 17)) << "rop 17";
}

TEST_F(GdiStrokesTest, RecordingContextsAndBadArgumentsAreRefused) {
  HDC meta = CreateMetaFile(nullptr);
  const POINT pts[3] = {{1, 1}, {20, 9}, {21, 9}};
  EXPECT_FALSE(plat_SolidPolyline(meta, pts, 3, 0, R2_COPYPEN));
  EXPECT_FALSE(plat_SolidLinesWithLastPixel(meta, pts, 1, 0, R2_COPYPEN));
  EXPECT_FALSE(plat_SolidLinesWithLastPixel(meta, nullptr, 0, 0, R2_COPYPEN));
  HMETAFILE mf = CloseMetaFile(meta);
  HDC none = CreateMetaFile(nullptr);
  HMETAFILE nothing = CloseMetaFile(none);
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), GetMetaFileBitsEx(nothing, 0, nullptr)) << "no record made";
  DeleteMetaFile(mf);
  DeleteMetaFile(nothing);

  Surface s(10, 10);
  struct Case {
    const char* what;
    BOOL result;
  } cases[] = {
      {"one point", plat_SolidPolyline(s.dc(), pts, 1, 0, R2_COPYPEN)},
      {"no points", plat_SolidPolyline(s.dc(), nullptr, 3, 0, R2_COPYPEN)},
      {"rop 0", plat_SolidPolyline(s.dc(), pts, 3, 0, 0)},
      {"rop 17", plat_SolidLinesWithLastPixel(s.dc(), pts, 1, 0, 17)},
      {"negative count", plat_SolidLinesWithLastPixel(s.dc(), pts, -1, 0, R2_COPYPEN)},
      {"no ends", plat_SolidLinesWithLastPixel(s.dc(), nullptr, 2, 0, R2_COPYPEN)},
      {"stale context", plat_SolidPolyline(reinterpret_cast<HDC>(uintptr_t{0xD} << 44 | 0x7770), pts, 3, 0,
                                            R2_COPYPEN)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.result) << c.what;
  EXPECT_TRUE(plat_SolidLinesWithLastPixel(s.dc(), nullptr, 0, 0, R2_COPYPEN)) << "a drawing context";
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(s.at(x, y), 0xFFFFFFu);
}

TEST_F(GdiStrokesTest, OutlineShapesWithoutABrushEqualThemFilledWhite) {
  // On white, a white fill adds nothing: the pen pixels must be the same
  // whether the inside is marked or passed over.
  struct Shape {
    int kind;  // 0 pie, 1 chord
    int width;
    int l, t, r, b;
    POINT s, e;
  } shapes[] = {
      {0, 1, 2, 2, 40, 30, {40, 10}, {5, 2}},   {0, 1, 2, 2, 40, 30, {5, 2}, {40, 10}},
      {1, 1, 4, 3, 44, 37, {0, 0}, {44, 37}},   {1, 1, 4, 3, 44, 37, {44, 37}, {0, 0}},
      {0, 3, 6, 6, 38, 34, {38, 20}, {20, 6}},  {1, 4, 6, 6, 38, 34, {6, 20}, {38, 20}},
      {0, 6, 8, 5, 40, 40, {8, 40}, {40, 40}},  {1, 1, 10, 10, 11, 30, {10, 10}, {11, 30}},
  };
  for (const Shape& sh : shapes) {
    Surface plain(48, 44), filled(48, 44);
    for (Surface* s : {&plain, &filled}) {
      Use pen(s->dc(), CreatePen(PS_SOLID, sh.width, RGB(0, 0, 0)));
      HGDIOBJ before = SelectObject(s->dc(), GetStockObject(s == &plain ? NULL_BRUSH : WHITE_BRUSH));
      if (sh.kind == 0)
        Pie(s->dc(), sh.l, sh.t, sh.r, sh.b, sh.s.x, sh.s.y, sh.e.x, sh.e.y);
      else
        Chord(s->dc(), sh.l, sh.t, sh.r, sh.b, sh.s.x, sh.s.y, sh.e.x, sh.e.y);
      SelectObject(s->dc(), before);
    }
    EXPECT_EQ(plain.picture(), filled.picture()) << sh.kind << " width " << sh.width;
    int inked = 0;
    for (uint32_t v : gdiStrokesPixelsOf(plain)) inked += v == 0;
    EXPECT_GT(inked, 10);
  }
}

TEST_F(GdiStrokesTest, OneColourShapesEqualThemThroughABandedClip) {
  // A pen and brush of one colour copied onto a plain surface are written
  // without marking the shape first; through a banded clip (the surface, or
  // a rectangle, less one pixel no shape reaches) every shape is marked
  // first. Both must set the same pixels, at the surface's and the clip's
  // edges too.
  struct Shape {
    const char* what;
    int kind;  // 0 polygon, 1 ellipse, 2 pie, 3 chord, 4 arc
    int fillMode;
    std::vector<POINT> pts;  // polygon points, or box corners and radials
  };
  const std::vector<Shape> shapes = {
      {"quad", 0, ALTERNATE, {{-3, 5}, {20, -4}, {27, 12}, {4, 22}}},
      {"thin sliver", 0, ALTERNATE, {{10, 10}, {52, 13}, {52, 14}, {10, 11}}},
      {"bow tie", 0, ALTERNATE, {{30, 20}, {62, 44}, {62, 20}, {30, 44}}},
      {"star winding", 0, WINDING, {{20, 2}, {30, 40}, {2, 14}, {40, 14}, {8, 40}}},
      {"star alternate", 0, ALTERNATE, {{20, 2}, {30, 40}, {2, 14}, {40, 14}, {8, 40}}},
      {"ellipse", 1, ALTERNATE, {{40, 25}, {70, 50}}},
      {"small ellipse", 1, ALTERNATE, {{4, 4}, {9, 8}}},
      {"pie", 2, ALTERNATE, {{-6, 8}, {30, 40}, {30, 10}, {0, 8}}},
      {"wide pie", 2, ALTERNATE, {{20, 10}, {58, 46}, {20, 30}, {58, 20}}},
      {"chord", 3, ALTERNATE, {{35, -5}, {66, 30}, {35, 0}, {66, 30}}},
      {"arc", 4, ALTERNATE, {{5, 5}, {60, 45}, {60, 10}, {5, 40}}},
  };
  const COLORREF ink = RGB(0x20, 0x40, 0x60);
  for (const Shape& sh : shapes)
    for (int width : {1, 2, 5})
      for (bool rect : {false, true}) {
        Surface direct(64, 48), banded(64, 48);
        const RECT area = rect ? RECT{6, 5, 51, 40} : RECT{0, 0, 64, 48};
        for (Surface* s : {&direct, &banded}) {
          Use grey(s->dc(), CreateSolidBrush(RGB(0x80, 0x90, 0xA0)));
          PatBlt(s->dc(), 0, 0, 32, 48, PATCOPY);
          HRGN clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
          if (s == &banded) {
            HRGN corner = CreateRectRgn(area.right - 1, area.bottom - 1, area.right, area.bottom);
            CombineRgn(clip, clip, corner, RGN_DIFF);
            DeleteObject(corner);
          }
          if (rect || s == &banded) SelectClipRgn(s->dc(), clip);
          DeleteObject(clip);
          Use pen(s->dc(), CreatePen(PS_SOLID, width, ink));
          Use brush(s->dc(), CreateSolidBrush(ink));
          SetPolyFillMode(s->dc(), sh.fillMode);
          const std::vector<POINT>& p = sh.pts;
          switch (sh.kind) {
            case 0: Polygon(s->dc(), p.data(), static_cast<int>(p.size())); break;
            case 1: Ellipse(s->dc(), p[0].x, p[0].y, p[1].x, p[1].y); break;
            case 2: Pie(s->dc(), p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y); break;
            case 3: Chord(s->dc(), p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y); break;
            default: Arc(s->dc(), p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y); break;
          }
          SelectClipRgn(s->dc(), nullptr);
        }
        const std::string label = std::string(sh.what) + " width " + std::to_string(width) + (rect ? " clipped" : "");
        // The pixel left out of the banded clip is left out of the comparison.
        std::vector<uint32_t> a = gdiStrokesPixelsOf(direct), b = gdiStrokesPixelsOf(banded);
        const size_t skip = static_cast<size_t>(area.bottom - 1) * 64 + static_cast<size_t>(area.right - 1);
        a[skip] = b[skip] = 0;
        EXPECT_EQ(a, b) << label;
        int inked = 0;
        for (uint32_t v : a) inked += v == 0x204060u;
        EXPECT_GT(inked, 3) << label;
      }
}

TEST_F(GdiStrokesTest, SolidLinesInsideTheClipEqualThemThroughABandedClip) {
  // A solid line with both ends inside the clip box is written without a
  // test per pixel; through a banded clip (the same area less one pixel no
  // line reaches) every pixel is tested. Ends on the box's edges, one
  // pixel outside them, single pixels and all eight octants.
  struct Line {
    POINT a, b;
  };
  std::vector<Line> lines = {{{0, 0}, {39, 0}},   {{39, 1}, {0, 1}},   {{0, 0}, {0, 29}},   {{1, 29}, {1, 0}},
                             {{0, 0}, {39, 29}},  {{39, 29}, {0, 0}},  {{39, 0}, {0, 29}},  {{0, 29}, {39, 0}},
                             {{5, 5}, {6, 5}},    {{5, 7}, {5, 8}},    {{9, 9}, {9, 9}},    {{-1, 3}, {39, 20}},
                             {{3, -1}, {20, 30}}, {{40, 4}, {0, 28}},  {{10, 10}, {13, 29}}, {{20, 15}, {2, 14}},
                             {{38, 28}, {39, 29}}, {{0, 29}, {1, 27}}, {{17, 3}, {23, 26}}, {{35, 2}, {4, 9}}};
  Lcg rng{99};
  for (int i = 0; i < 40; ++i)
    lines.push_back({{rng.in(-2, 41), rng.in(-2, 31)}, {rng.in(-2, 41), rng.in(-2, 31)}});
  for (const Line& ln : lines)
    for (bool rect : {false, true}) {
      // The surface is one pixel wider and taller than the area; the pixel
      // the banded clip adds is left out of the comparison.
      Surface direct(41, 31), banded(41, 31);
      const RECT area = rect ? RECT{2, 3, 37, 27} : RECT{0, 0, 40, 30};
      for (Surface* s : {&direct, &banded}) {
        HRGN clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
        if (s == &banded) {
          // One more pixel, outside the area: the clip is no rectangle.
          HRGN notch = CreateRectRgn(40, 0, 41, 1);
          CombineRgn(clip, clip, notch, RGN_OR);
          DeleteObject(notch);
        }
        SelectClipRgn(s->dc(), clip);
        DeleteObject(clip);
        const POINT pts[2] = {ln.a, ln.b};
        EXPECT_TRUE(plat_SolidPolyline(s->dc(), pts, 2, RGB(0, 0, 0), R2_COPYPEN));
        EXPECT_TRUE(plat_SolidLinesWithLastPixel(s->dc(), pts, 1, RGB(0x80, 0x80, 0x80), R2_COPYPEN));
        SelectClipRgn(s->dc(), nullptr);
      }
      std::vector<std::string> want = direct.picture(), got = banded.picture();
      want[0][40] = got[0][40] = '.';
      EXPECT_EQ(want, got)
          << ln.a.x << "," << ln.a.y << " to " << ln.b.x << "," << ln.b.y << (rect ? " clipped" : "");
    }
}

// Polylines of many short steps (each step starts where the one before it
// stopped) written straight to a plain surface, against the same through a
// banded clip (every pixel tested): wholly inside the box, touching its
// edges, and crossing them, in colours that show a pixel written twice by
// another line.
TEST_F(GdiStrokesTest, SolidPolylinesInsideTheClipEqualThemThroughABandedClip) {
  Lcg rng{2024};
  std::vector<std::vector<POINT>> paths;
  for (int k = 0; k < 24; ++k) {
    std::vector<POINT> pts{POINT{rng.in(0, 39), rng.in(0, 29)}};
    const int n = rng.in(2, 40), reach = k < 8 ? 3 : k < 16 ? 9 : 30;
    for (int i = 1; i < n; ++i) {
      POINT p{pts.back().x + rng.in(-reach, reach), pts.back().y + rng.in(-reach, reach)};
      if (k < 20) p = POINT{std::clamp<LONG>(p.x, 0, 39), std::clamp<LONG>(p.y, 0, 29)};
      pts.push_back(p);
    }
    paths.push_back(pts);
  }
  paths.push_back({{0, 0}, {39, 0}, {39, 29}, {0, 29}, {0, 0}, {39, 29}});
  paths.push_back({{5, 5}, {5, 5}, {6, 5}, {6, 5}});
  for (size_t k = 0; k < paths.size(); ++k) {
    const std::vector<POINT>& pts = paths[k];
    Surface direct(41, 31), banded(41, 31);
    for (Surface* s : {&direct, &banded}) {
      HRGN clip = CreateRectRgn(0, 0, 40, 30);
      if (s == &banded) {
        HRGN notch = CreateRectRgn(40, 0, 41, 1);
        CombineRgn(clip, clip, notch, RGN_OR);
        DeleteObject(notch);
      }
      SelectClipRgn(s->dc(), clip);
      DeleteObject(clip);
      const POINT cross[2] = {{0, 15}, {39, 14}};
      EXPECT_TRUE(plat_SolidPolyline(s->dc(), cross, 2, RGB(0x80, 0x80, 0x80), R2_COPYPEN));
      EXPECT_TRUE(plat_SolidPolyline(s->dc(), pts.data(), static_cast<int>(pts.size()), RGB(0, 0, 0), R2_COPYPEN));
      SelectClipRgn(s->dc(), nullptr);
    }
    std::vector<std::string> want = direct.picture(), got = banded.picture();
    want[0][40] = got[0][40] = '.';
    EXPECT_EQ(want, got) << "path " << k;
  }
}

// Lines of every length up to a few hundred pixels, short and long ones
// stepped differently when written straight to a plain surface, against
// the same lines drawn through a banded clip (every pixel tested), and
// against a logical origin moved away from the device's, which takes the
// mapped road. Each line alone, so that a wrong pixel cannot hide.
TEST_F(GdiStrokesTest, LinesOfEveryLengthEqualThemThroughABandedClipAndAMovedOrigin) {
  Lcg rng{4711};
  struct Line {
    POINT a, b;
  };
  std::vector<Line> lines;
  for (int len : {1, 2, 3, 7, 31, 47, 48, 49, 50, 64, 65, 127, 128, 200, 299})
    for (int k = 0; k < 6; ++k) {
      const POINT a{rng.in(0, 299), rng.in(0, 199)};
      // An end len pixels away along the major axis, any minor offset.
      const int minor = rng.in(-len, len);
      const bool xMajor = (k & 1) == 0;
      POINT b{a.x + (xMajor ? ((k & 2) ? len : -len) : minor), a.y + (xMajor ? minor : ((k & 2) ? len : -len))};
      b.x = std::clamp<LONG>(b.x, 0, 299);
      b.y = std::clamp<LONG>(b.y, 0, 199);
      lines.push_back({a, b});
    }
  for (const Line& ln : lines) {
    Surface direct(301, 201), banded(301, 201), moved(301, 201);
    for (Surface* s : {&direct, &banded, &moved}) {
      HRGN clip = CreateRectRgn(0, 0, 300, 200);
      if (s == &banded) {
        HRGN notch = CreateRectRgn(300, 0, 301, 1);
        CombineRgn(clip, clip, notch, RGN_OR);
        DeleteObject(notch);
      }
      SelectClipRgn(s->dc(), clip);
      DeleteObject(clip);
      POINT pts[2] = {ln.a, ln.b};
      if (s == &moved) {
        // Logical (x, y) is device (x - 7, y + 5): the points move back.
        SetWindowOrgEx(s->dc(), 7, -5, nullptr);
        for (POINT& p : pts) p = POINT{p.x + 7, p.y - 5};
      }
      EXPECT_TRUE(plat_SolidPolyline(s->dc(), pts, 2, RGB(0, 0, 0), R2_COPYPEN));
      EXPECT_TRUE(plat_SolidLinesWithLastPixel(s->dc(), pts, 1, RGB(0x80, 0x80, 0x80), R2_COPYPEN));
      SelectClipRgn(s->dc(), nullptr);
    }
    std::vector<std::string> want = direct.picture(), got = banded.picture(), mapped = moved.picture();
    want[0][300] = got[0][300] = mapped[0][300] = '.';
    EXPECT_EQ(want, got) << ln.a.x << "," << ln.a.y << " to " << ln.b.x << "," << ln.b.y;
    EXPECT_EQ(want, mapped) << ln.a.x << "," << ln.a.y << " to " << ln.b.x << "," << ln.b.y << " moved";
  }
}

namespace {

// The pieces of a wide line as the drawing code makes them: for each
// segment a quadrilateral half the width either side, round ends as
// ellipses and joins as pies of the pen's circle. Segments of every
// direction, shorter than their width, of no length, and reaching over the
// surface's edges.
std::vector<PlatShape> wideFigure(Lcg& rng, int w) {
  std::vector<PlatShape> out;
  POINT p{rng.in(-8, 66), rng.in(-8, 54)};
  const int pieces = rng.in(1, 6);
  auto disc = [w](POINT c) {
    return PlatShape{PLAT_SHAPE_ELLIPSE,
                     0,
                     {POINT{c.x - w / 2 + 1, c.y - w / 2 + 1}, POINT{c.x + (w + 1) / 2, c.y + (w + 1) / 2}, POINT{},
                      POINT{}}};
  };
  out.push_back(disc(p));
  for (int i = 0; i < pieces; ++i) {
    const int reach = i % 3 == 0 ? w : 30;  // some shorter than the width
    const POINT q{p.x + rng.in(-reach, reach), p.y + rng.in(-reach, reach)};
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, len = std::sqrt(dx * dx + dy * dy);
    const double u = len > 0 ? (w - 1) * dy / len : 0, v = len > 0 ? (w - 1) * dx / len : w - 1;
    const LONG hu = LONG(u / 2), hv = LONG(v / 2), hu2 = LONG((u + (u >= 0 ? 1.999 : -1.999)) / 2),
               hv2 = LONG((v + (v >= 0 ? 1.999 : -1.999)) / 2);
    out.push_back(PlatShape{PLAT_SHAPE_POLYGON,
                            4,
                            {POINT{p.x - hu, p.y + hv}, POINT{p.x + hu2, p.y - hv2}, POINT{q.x + hu2, q.y - hv2},
                             POINT{q.x - hu, q.y + hv}}});
    if (i + 1 < pieces) {
      // A join over a random side of the vertex.
      const POINT s{q.x + rng.in(-10 * w, 10 * w), q.y + rng.in(-10 * w, 10 * w)};
      const POINT e{q.x + rng.in(-10 * w, 10 * w), q.y + rng.in(-10 * w, 10 * w)};
      out.push_back(PlatShape{PLAT_SHAPE_PIE,
                              0,
                              {POINT{q.x - w / 2 + 1, q.y - w / 2 + 1}, POINT{q.x + (w + 1) / 2, q.y + (w + 1) / 2}, s, e}});
    }
    p = q;
  }
  out.push_back(disc(p));
  return out;
}

void drawInTurn(HDC dc, const std::vector<PlatShape>& shapes) {
  for (const PlatShape& s : shapes) {
    if (s.kind == PLAT_SHAPE_POLYGON) Polygon(dc, s.pts, s.count);
    else if (s.kind == PLAT_SHAPE_ELLIPSE) Ellipse(dc, s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y);
    else Pie(dc, s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y, s.pts[2].x, s.pts[2].y, s.pts[3].x, s.pts[3].y);
  }
}

// Raster operations that write the same when they write a pixel twice.
bool sameTwice(int rop) {
  return rop == R2_BLACK || rop == R2_NOP || rop == R2_COPYPEN || rop == R2_NOTCOPYPEN || rop == R2_MASKPEN ||
         rop == R2_MERGEPEN || rop == R2_MASKNOTPEN || rop == R2_MERGENOTPEN || rop == R2_WHITE;
}

}  // namespace

// A figure's pieces in one call: under every raster operation each pixel
// the figure covers is written once, as plotting the figure's pixels one by
// one with that operation writes them (XOR leaves no hole where pieces
// overlap); where writing twice changes nothing, the pixels of the calls in
// turn. On true colour and palette surfaces, through clips, under a map.
TEST_F(GdiStrokesTest, FigureOfPiecesWritesEachPixelOnce) {
  Lcg rng{23};
  int index = 0, covered = 0;
  for (const StrokeSetup& setup : kSetups)
    for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop)
      for (int w : {3, 5, 6, 9}) {
        const std::vector<PlatShape> shapes = wideFigure(rng, w);
        const COLORREF colour = kColours[index % 3] ^ RGB(0, 0x40, 0);
        Surface want(60, 48, setup.bits), got(60, 48, setup.bits), calls(60, 48, setup.bits), cover(60, 48);
        prepare(want, setup);
        prepare(got, setup);
        prepare(calls, setup);
        PatBlt(cover.dc(), 0, 0, 60, 48, WHITENESS);
        if (setup.scaled) {
          prepare(cover, StrokeSetup{32, 0, true});
          PatBlt(cover.dc(), -100, -100, 300, 300, WHITENESS);
        }
        auto ink = [colour](HDC dc) {
          SelectObject(dc, CreatePen(PS_SOLID, 1, colour));
          SelectObject(dc, CreateSolidBrush(colour));
        };
        auto unink = [](HDC dc) {
          DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
          DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
        };
        ink(got.dc());
        SetROP2(got.dc(), rop);
        EXPECT_TRUE(plat_Shapes(got.dc(), shapes.data(), static_cast<int>(shapes.size())));
        unink(got.dc());
        ink(calls.dc());
        SetROP2(calls.dc(), rop);
        drawInTurn(calls.dc(), shapes);
        unink(calls.dc());
        // The pixels the figure covers, in black on white, then each written
        // once under the operation in device pixels (the clip applies).
        {
          Use pen(cover.dc(), CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
          Use brush(cover.dc(), CreateSolidBrush(RGB(0, 0, 0)));
          drawInTurn(cover.dc(), shapes);
        }
        SetMapMode(want.dc(), MM_TEXT);
        SetWindowOrgEx(want.dc(), 0, 0, nullptr);
        SetViewportOrgEx(want.dc(), 0, 0, nullptr);
        {
          Use pen(want.dc(), CreatePen(PS_SOLID, 1, colour));
          SetROP2(want.dc(), rop);
          for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 60; ++x)
              if (cover.at(x, y) == 0) {
                MoveToEx(want.dc(), x, y, nullptr);
                LineTo(want.dc(), x + 1, y);
                ++covered;
              }
        }
        EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << "case " << index << " rop " << rop << " width " << w;
        // On a palette surface AND and OR are matched to the palette after
        // each write, so a second write can move a pixel: only copies there.
        const bool copyLike = rop == R2_BLACK || rop == R2_NOP || rop == R2_COPYPEN || rop == R2_NOTCOPYPEN ||
                              rop == R2_WHITE;
        if (sameTwice(rop) && (setup.bits == 32 || copyLike)) EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(calls)) << "case " << index << " rop " << rop;
        ++index;
      }
  EXPECT_GT(covered, index * 20) << "the figures lie mostly on the surface";
}

// Pens or brushes that are not one solid colour take the calls in turn; a
// recording context and shapes not as the call takes them are refused.
TEST_F(GdiStrokesTest, FigureOfPiecesOtherwiseMakesTheCalls) {
  Lcg rng{29};
  struct Ink {
    int penStyle, penWidth;
    COLORREF pen, brush;
    bool hatch;
  };
  const Ink inks[] = {{PS_SOLID, 1, RGB(200, 0, 0), RGB(0, 0, 200), false},
                      {PS_DASH, 1, RGB(0, 0, 0), RGB(0, 0, 0), false},
                      {PS_SOLID, 3, RGB(0, 0, 0), RGB(0, 0, 0), false},
                      {PS_SOLID, 1, RGB(0, 0, 0), RGB(0, 0, 0), true},
                      {PS_NULL, 1, RGB(0, 0, 0), RGB(0, 0, 0), false}};
  for (const Ink& k : inks)
    for (int rop : {R2_COPYPEN, R2_XORPEN}) {
      const std::vector<PlatShape> shapes = wideFigure(rng, 5);
      Surface want(60, 48), got(60, 48);
      prepare(want, kSetups[0]);
      prepare(got, kSetups[0]);
      for (Surface* s : {&want, &got}) {
        SelectObject(s->dc(), CreatePen(k.penStyle, k.penWidth, k.pen));
        SelectObject(s->dc(), k.hatch ? CreateHatchBrush(HS_CROSS, k.brush) : CreateSolidBrush(k.brush));
        SetROP2(s->dc(), rop);
      }
      drawInTurn(want.dc(), shapes);
      EXPECT_TRUE(plat_Shapes(got.dc(), shapes.data(), static_cast<int>(shapes.size())));
      EXPECT_EQ(gdiStrokesPixelsOf(got), gdiStrokesPixelsOf(want)) << k.penStyle << " " << k.penWidth << " " << rop;
      for (Surface* s : {&want, &got}) {
        DeleteObject(SelectObject(s->dc(), GetStockObject(BLACK_PEN)));
        DeleteObject(SelectObject(s->dc(), GetStockObject(WHITE_BRUSH)));
      }
    }
  Surface s(20, 20);
  PlatShape bad{PLAT_SHAPE_POLYGON, 5, {}};
  EXPECT_FALSE(plat_Shapes(s.dc(), &bad, 1));
  bad = PlatShape{7, 0, {}};
  EXPECT_FALSE(plat_Shapes(s.dc(), &bad, 1));
  EXPECT_FALSE(plat_Shapes(s.dc(), nullptr, 1));
  EXPECT_FALSE(plat_Shapes(s.dc(), nullptr, -1));
  std::vector<PlatShape> many(PLAT_SHAPES_AT_ONCE + 1, PlatShape{PLAT_SHAPE_ELLIPSE, 0, {{1, 1}, {5, 5}, {}, {}}});
  EXPECT_FALSE(plat_Shapes(s.dc(), many.data(), static_cast<int>(many.size())));
  EXPECT_TRUE(plat_Shapes(s.dc(), many.data(), PLAT_SHAPES_AT_ONCE));
  HDC meta = CreateMetaFile(nullptr);
  EXPECT_FALSE(plat_Shapes(meta, many.data(), 1));
  DeleteMetaFile(CloseMetaFile(meta));
}
