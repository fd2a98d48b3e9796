// Shapes cut by the surface's edges and by clip regions: every shape drawn
// partly or wholly off a small surface, or through a clip rectangle or a
// region of two rectangles, sets exactly the pixels of the same shape drawn
// whole on a large surface, seen through the same window. Shapes with
// coordinates near the ends of the int range cover what they must.
#include <climits>
#include <functional>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// Where the reference surface puts the shapes' origin.
constexpr int kRefOrigin = 60;
constexpr int kRefSize = 160;

// A shape drawn with its origin at (ox, oy) with the pen and brush selected.
using Draw = std::function<void(HDC, int ox, int oy)>;

struct ShapeCase {
  const char* name;
  int penWidth;
  Draw draw;
};

// Shapes within (-25, 55) of their origin, so that the reference surface
// holds each whole.
std::vector<ShapeCase> shapes() {
  return {
      {"quad with thin pen", 1,
       [](HDC dc, int ox, int oy) {
         const POINT q[4] = {{ox + 2, oy + 30}, {ox + 5, oy + 26}, {ox + 36, oy + 4}, {ox + 39, oy + 9}};
         Polygon(dc, q, 4);
       }},
      {"quad with wide pen", 5,
       [](HDC dc, int ox, int oy) {
         const POINT q[4] = {{ox - 3, oy + 2}, {ox + 40, oy + 12}, {ox + 37, oy + 18}, {ox - 6, oy + 8}};
         Polygon(dc, q, 4);
       }},
      {"pie", 1, [](HDC dc, int ox, int oy) { Pie(dc, ox + 3, oy + 3, ox + 33, oy + 27, ox + 40, oy, ox, oy + 40); }},
      {"wide pie", 4,
       [](HDC dc, int ox, int oy) { Pie(dc, ox + 3, oy + 3, ox + 33, oy + 27, ox, oy + 40, ox + 40, oy + 1); }},
      {"ellipse", 1, [](HDC dc, int ox, int oy) { Ellipse(dc, ox - 4, oy + 1, ox + 38, oy + 31); }},
      {"arc", 3, [](HDC dc, int ox, int oy) { Arc(dc, ox, oy, ox + 36, oy + 30, ox + 36, oy + 15, ox + 18, oy + 30); }},
      {"chord", 1,
       [](HDC dc, int ox, int oy) { Chord(dc, ox + 1, oy + 2, ox + 35, oy + 33, ox + 35, oy + 2, ox, oy + 33); }},
      {"wide line", 5,
       [](HDC dc, int ox, int oy) {
         MoveToEx(dc, ox - 10, oy + 35, nullptr);
         LineTo(dc, ox + 45, oy - 8);
       }},
      {"wide polyline", 6,
       [](HDC dc, int ox, int oy) {
         const POINT p[4] = {{ox, oy}, {ox + 30, oy + 5}, {ox + 8, oy + 30}, {ox + 40, oy + 38}};
         Polyline(dc, p, 4);
       }},
      {"rectangle", 3, [](HDC dc, int ox, int oy) { Rectangle(dc, ox + 4, oy - 5, ox + 30, oy + 20); }},
  };
}

// The pen (black) and brush (red) of the cases, selected for a scope.
struct Tools {
  Tools(HDC dc, int penWidth)
      : pen(dc, CreatePen(PS_SOLID, penWidth, RGB(0, 0, 0))), brush(dc, CreateSolidBrush(RGB(255, 0, 0))) {}
  Use pen, brush;
};

// The pixel of the reference that a small surface shows at (x, y) when it
// puts the origin at (ox, oy); white beyond the reference.
uint32_t seen(const Surface& ref, int x, int y, int ox, int oy) {
  const int rx = x - ox + kRefOrigin, ry = y - oy + kRefOrigin;
  if (rx < 0 || ry < 0 || rx >= ref.width() || ry >= ref.height()) return kWhite;
  return ref.at(rx, ry);
}

class GdiClipTest : public DrawTest {};

TEST_F(GdiClipTest, ShapesOffTheSurfaceKeepTheirVisiblePixels) {
  // Origins of the shapes on a 40 x 36 surface: partly off each side, off
  // two sides at once, wholly off, and far away.
  const POINT origins[] = {{-20, 5},  {22, 4},    {3, -18},  {6, 20},        {-25, -22},
                           {25, 19},  {-70, 3},   {90, -4},  {2, 80},        {-100000, 7},
                           {5, 5},    {1000000000, -1000000000}};
  for (const ShapeCase& c : shapes()) {
    Surface ref(kRefSize, kRefSize);
    {
      Tools t(ref.dc(), c.penWidth);
      c.draw(ref.dc(), kRefOrigin, kRefOrigin);
    }
    for (const POINT& o : origins) {
      Surface s(40, 36);
      {
        Tools t(s.dc(), c.penWidth);
        c.draw(s.dc(), o.x, o.y);
      }
      for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
          ASSERT_EQ(s.at(x, y), seen(ref, x, y, o.x, o.y))
              << c.name << " at origin " << o.x << "," << o.y << ", pixel " << x << "," << y;
    }
  }
}

TEST_F(GdiClipTest, ClipRegionsCutShapesExactly) {
  struct ClipCase {
    const char* name;
    std::vector<RECT> rects;  // united
  } clips[] = {
      {"rectangle inside", {{7, 5, 31, 27}}},
      {"rectangle over the edge", {{-10, 12, 25, 60}}},
      {"rectangle off the surface", {{50, 50, 90, 90}}},
      {"two rectangles", {{2, 2, 14, 30}, {20, 9, 38, 20}}},
      {"empty rectangle", {{10, 10, 10, 20}}},
  };
  const POINT origins[] = {{2, 3}, {-12, 9}, {15, -6}};
  for (const ShapeCase& c : shapes()) {
    Surface ref(kRefSize, kRefSize);
    {
      Tools t(ref.dc(), c.penWidth);
      c.draw(ref.dc(), kRefOrigin, kRefOrigin);
    }
    for (const ClipCase& clip : clips) {
      for (const POINT& o : origins) {
        Surface s(40, 36);
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& r : clip.rects) {
          HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
          CombineRgn(region, region, part, RGN_OR);
          DeleteObject(part);
        }
        SelectClipRgn(s.dc(), region);
        {
          Tools t(s.dc(), c.penWidth);
          c.draw(s.dc(), o.x, o.y);
        }
        for (int y = 0; y < s.height(); ++y)
          for (int x = 0; x < s.width(); ++x) {
            bool in = false;
            for (const RECT& r : clip.rects)
              in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            ASSERT_EQ(s.at(x, y), in ? seen(ref, x, y, o.x, o.y) : kWhite)
                << c.name << " through " << clip.name << " at origin " << o.x << "," << o.y << ", pixel " << x
                << "," << y;
          }
        SelectClipRgn(s.dc(), nullptr);
        DeleteObject(region);
      }
    }
  }
}

TEST_F(GdiClipTest, HugeShapesCoverTheSurfaceWhereTheyMust) {
  // Each shape reaches across the whole surface on rows 10 to 14 (or all
  // of it), and leaves the rows named clear.
  struct HugeCase {
    const char* name;
    int penWidth;
    std::function<void(HDC)> draw;
    int fullRow;    // a row every pixel of which is drawn
    int clearRow;   // a row no pixel of which is drawn (-1: none)
  } cases[] = {
      {"quad along the surface", 5,
       [](HDC dc) {
         const POINT q[4] = {{INT_MIN + 8, 10}, {INT_MAX - 8, 10}, {INT_MAX - 8, 14}, {INT_MIN + 8, 14}};
         Polygon(dc, q, 4);
       },
       12, 30},
      {"wide line along the surface", 5,
       [](HDC dc) {
         MoveToEx(dc, -1000000000, 12, nullptr);
         LineTo(dc, 1000000000, 12);
       },
       12, 30},
      {"pie around the surface", 1,
       [](HDC dc) { Pie(dc, INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2, 0, INT_MIN / 2, 0, INT_MIN / 2); },
       20, -1},
      {"ellipse around the surface", 3, [](HDC dc) { Ellipse(dc, -1000000, -1000000, 1000000, 1000000); }, 20, -1},
      {"quad wholly above", 5,
       [](HDC dc) {
         const POINT q[4] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, -50}, {INT_MIN, -50}};
         Polygon(dc, q, 4);
       },
       -1, 0},
  };
  for (const HugeCase& c : cases) {
    Surface s(48, 40);
    {
      Tools t(s.dc(), c.penWidth);
      c.draw(s.dc());
    }
    if (c.fullRow >= 0) {
      for (int x = 0; x < s.width(); ++x) EXPECT_NE(s.at(x, c.fullRow), kWhite) << c.name << " at " << x;
    }
    if (c.clearRow >= 0) {
      for (int x = 0; x < s.width(); ++x) EXPECT_EQ(s.at(x, c.clearRow), kWhite) << c.name << " at " << x;
    }
  }
}

}  // namespace
