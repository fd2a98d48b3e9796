// Drawing modes and the line-like element classes: pens, brushes and raster
// operations per fill style, dash patterns, widths, caps and joins, arcs,
// thin paths, polygons against ImageMagick's fill, long point lists, bad
// ring sizes, failed mode allocations and hostile coordinates and widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw_canvas.h"
#include "element_fixture.h"
#include "golden_png.h"
#include "tarvex_test.h"

using namespace drawcanvas;
using tarvex::test::alloc;
using tarvex::test::TreeOwner;

namespace {

// Element colours are 0xRRGGBB; 0 is the background (white) and white
// itself is drawn black.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlack = 0xFFFFFF;

struct DashTableOwner {
  DashRecord* table = nullptr;
  ~DashTableOwner() { EGF_DestroyDashTable(table); }
  // A record numbered style with the lengths (pixels at zoom 1, gaps negative).
  void add(int32_t style, const std::vector<int32_t>& pixels, uint8_t flags = 0) {
    DashRecord* r = EGF_CreateDashRecord();
    r->style = style;
    std::snprintf(r->name, sizeof r->name, "s%d", style);
    r->unit = 0;
    r->count = static_cast<uint8_t>(pixels.size());
    r->flags = flags;
    for (size_t i = 0; i < pixels.size(); ++i) r->lengths[i] = pixels[i] * 4096 * 1024;
    if (table == nullptr) {
      table = r;
    } else {
      DashRecord* last = table;
      while (last->next != nullptr) last = last->next;
      last->next = r;
    }
  }
};

LineElement* drawLinesLine(TreeOwner& own, int x0, int y0, int x1, int y1, double width = 0, uint32_t style = 0) {
  auto* l = own.own(alloc<LineElement>(ELT_LINE));
  l->start = {X(x0), X(y0)};
  l->end = {X(x1), X(y1)};
  l->width = dots(width);
  l->colour = kBlack;
  l->style = style;
  return l;
}

// Runs of inked pixels along a row from x0 to x1: {start, length}.
std::vector<std::pair<int, int>> runs(const Canvas& c, int y, int x0, int x1) {
  std::vector<std::pair<int, int>> out;
  for (int x = x0; x <= x1; ++x) {
    if (!c.ink(x, y)) continue;
    if (!out.empty() && out.back().first + out.back().second == x) ++out.back().second;
    else out.push_back({x, 1});
  }
  return out;
}

struct ModeCase {
  int32_t fillStyle;
  bool noFill;
  int expectRop;
  bool interiorFilled;
};

}  // namespace

TEST(DrawModes, MapShowsOneWorkUnitPerPixel) {
  auto map = viewMap();
  const MplPoint w{X(123), X(45)};
  MplPoint d{};
  MPL_PT_XWORKtoDISP(&w, &d, map.get());
  EXPECT_EQ(d.x, 123);
  EXPECT_EQ(d.y, 45);
}

TEST(DrawModes, FillStylesSelectPenBrushAndRasterOperation) {
  const ModeCase cases[] = {
      {0, false, R2_COPYPEN, false},  {1, false, R2_COPYPEN, true},  {2, false, R2_COPYPEN, true},
      {3, false, R2_MASKPEN, true},   {4, false, R2_MASKPEN, true},  {5, false, R2_NOTXORPEN, false},
      {1, true, R2_COPYPEN, false},   {3, true, R2_COPYPEN, false},  {4, true, R2_COPYPEN, false},
      {2, true, R2_COPYPEN, true},
  };
  for (const ModeCase& c : cases) {
    Canvas canvas;
    DisplayBlock d = display();
    d.dspWireframes = c.noFill ? 1 : 0;
    SetBkColor(canvas.dc(), RGB(255, 255, 255));
    DrawMode* m = EGF_SetFillMode(canvas.target(), 1, 0, kRed, 0, c.fillStyle, &d);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetROP2(canvas.dc()), c.expectRop) << c.fillStyle << " " << c.noFill;
    EXPECT_EQ(GetBkMode(canvas.dc()), TRANSPARENT);
    EXPECT_EQ(GetPolyFillMode(canvas.dc()), ALTERNATE);
    // Paint a grey square first so that erasing shows.
    RECT grey{20, 20, 60, 60};
    HBRUSH g = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(canvas.dc(), &grey, g);
    DeleteObject(g);
    Rectangle(canvas.dc(), 10, 10, 70, 70);
    EGF_ResetMode(canvas.target(), m);
    const uint32_t inside = canvas.at(40, 40);
    if (c.fillStyle == 2) {
      EXPECT_EQ(inside, 0xFFFFFFu) << "erase paints the background colour";
    } else if (c.interiorFilled && c.fillStyle == 1) {
      EXPECT_EQ(inside, 0xFF0000u) << "opaque red (pixels are 0xRRGGBB)";
    } else if (!c.interiorFilled) {
      EXPECT_EQ(inside, 0x808080u) << c.fillStyle << " " << c.noFill;
    }
  }
}

TEST(DrawModes, HatchDrawsTheDiagonalInTheFillColour) {
  Canvas canvas;
  DisplayBlock d = display();
  SetBkColor(canvas.dc(), RGB(255, 255, 255));
  DrawMode* m = EGF_SetFillMode(canvas.target(), 1, kRed, kRed, 0, 4, &d);
  ASSERT_NE(m, nullptr);
  Rectangle(canvas.dc(), 8, 8, 72, 72);
  EGF_ResetMode(canvas.target(), m);
  for (int y = 16; y < 64; ++y)
    for (int x = 16; x < 64; ++x) {
      const bool diagonal = x % 8 == 7 - y % 8;
      ASSERT_EQ(canvas.at(x, y), diagonal ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
    }
}

TEST(DrawModes, ResetLeavesTheContextAsItWas) {
  for (int32_t style = 0; style <= 7; ++style) {
    Canvas canvas;
    DisplayBlock d = display();
    HDC dc = canvas.dc();
    SetROP2(dc, R2_XORPEN);
    SetBkMode(dc, OPAQUE);
    SetPolyFillMode(dc, WINDING);
    SetTextColor(dc, RGB(1, 2, 3));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(9, 9, 9));
    HBRUSH brush = CreateSolidBrush(RGB(7, 7, 7));
    HGDIOBJ pen0 = SelectObject(dc, pen), brush0 = SelectObject(dc, brush);
    DrawMode* m = EGF_SetFillMode(canvas.target(), 4, kRed, kRed, 1, style, &d);
    ASSERT_NE(m, nullptr);
    EGF_ResetMode(canvas.target(), m);
    EXPECT_EQ(GetROP2(dc), R2_XORPEN) << style;
    EXPECT_EQ(GetBkMode(dc), OPAQUE) << style;
    EXPECT_EQ(GetPolyFillMode(dc), WINDING) << style;
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3)) << style;
    EXPECT_EQ(SelectObject(dc, pen0), static_cast<HGDIOBJ>(pen)) << style;
    EXPECT_EQ(SelectObject(dc, brush0), static_cast<HGDIOBJ>(brush)) << style;
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

TEST(DrawModes, OutlineModeOfWidth) {
  Canvas canvas;
  DisplayBlock d = display();
  DrawMode* m = EGF_SetOutlineMode(canvas.target(), 1, kRed, 0, 0, &d);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetROP2(canvas.dc()), R2_COPYPEN);
  MoveToEx(canvas.dc(), 10, 10, nullptr);
  LineTo(canvas.dc(), 20, 10);
  EGF_ResetMode(canvas.target(), m);
  EXPECT_EQ(canvas.at(15, 10), 0xFF0000u);
  // Colour 0 with erasure marking takes raster operation 1.
  d.dspShowEraseOutlines = 1;
  m = EGF_SetOutlineMode(canvas.target(), 1, 0, 0, 0, &d);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetROP2(canvas.dc()), R2_MASKPEN);
  EGF_ResetMode(canvas.target(), m);
}

// Every caller of the mode functions draws nothing when the record cannot
// be allocated.
TEST(DrawModes, FailedModeAllocationDrawsNothing) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  DashTableOwner dashes;
  dashes.add(1, {5, -5});
  auto* thin = drawLinesLine(own, 10, 10, 100, 10);
  auto* thick = drawLinesLine(own, 10, 20, 100, 20, 5);
  auto* dashed = drawLinesLine(own, 10, 30, 100, 30, 0, 1);
  auto* poly = own.own(alloc<PolylineElement>(ELT_POLYLINE));
  const MplPoint pts[3] = {{X(10), X(50)}, {X(50), X(80)}, {X(90), X(50)}};
  poly->points = static_cast<MplPoint*>(RMM_Alloc(3, sizeof(MplPoint)));
  std::memcpy(poly->points, pts, sizeof pts);
  poly->count = 3;
  poly->colour = kBlack;
  auto* gon = own.own(alloc<PolygonElement>(ELT_POLYGON));
  gon->points = static_cast<MplPoint*>(RMM_Alloc(3, sizeof(MplPoint)));
  std::memcpy(gon->points, pts, sizeof pts);
  gon->count = 3;
  gon->style = ELS_CLOSED | (1u << 8);
  gon->fillColour = kRed;
  auto* ell = own.own(alloc<EllipseElement>(ELT_ELLIPSE));
  ell->centre = {X(200), X(150)};
  ell->corner = {X(230), X(170)};
  ell->lineColour = kBlack;
  auto* arrow = own.own(alloc<ArrowElement>(ELT_ARROW));
  arrow->start = {X(100), X(200)};
  arrow->tip = {X(200), X(200)};
  arrow->tipBarb1 = {X(190), X(195)};
  arrow->tipBarb2 = {X(190), X(205)};
  arrow->style = ELS_ARROW_SOLID;
  arrow->colour = kBlack;
  auto* arc = own.own(alloc<ArcElement>(ELT_ARC));
  arc->centre = {X(300), X(100)};
  arc->rx = X(20);
  arc->ry = X(20);
  arc->endAngle = 90000000;
  arc->colour = kBlack;
  std::vector<ElementRecord*> all = {&thin->hdr, &thick->hdr, &dashed->hdr, &poly->hdr, &gon->hdr,
                                     &ell->hdr,  &arrow->hdr, &arc->hdr};
  using Proc = int32_t (*)(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t);
  const Proc procs[] = {EGF_DrwLine, EGF_DrwLine, EGF_DrwLine, EGF_DrwPolyline, EGF_DrwPolygon,
                        EGF_DrwEllipse, EGF_DrwArrow, EGF_DrwArc};
  for (size_t i = 0; i < all.size(); ++i) {
    for (int32_t containment : {1, 2}) {
      Canvas canvas;
      egf_FailModeAllocations(1000);
      procs[i](canvas.target(), all[i], dashes.table, nullptr, map.get(), &d, containment);
      egf_FailModeAllocations(0);
      EXPECT_EQ(canvas.inked(), 0) << i << " " << containment;
      // And it draws once the allocation succeeds.
      procs[i](canvas.target(), all[i], dashes.table, nullptr, map.get(), &d, containment);
      EXPECT_GT(canvas.inked(), 0) << i << " " << containment;
    }
  }
  Canvas canvas;
  egf_FailModeAllocations(1);
  TextMatchList list{};
  list.count = 0;
  EXPECT_EQ(EGF_DrawMatch(canvas.target(), &d, map.get(), &list, kRed), -1);
}

TEST(DrawLines, DashesAndGapsOfEqualLength) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  DashTableOwner dashes;
  dashes.add(1, {10, -10});
  dashes.add(2, {10, -10, 10});  // three lengths: a fourth of 1 follows
  struct Case {
    int x1;
    int32_t style;
    std::vector<std::pair<int, int>> expect;
  } cases[] = {
      // Ten times the length: five dashes, the first at the start; each
      // dash piece sets its last pixel.
      {150, 1, {{50, 11}, {70, 11}, {90, 11}, {110, 11}, {130, 11}}},
      // Below the period: solid.
      {65, 1, {{50, 16}}},
      // Odd count: dash 10, gap 10, dash 10 and one more XWORK unit, so
      // that the next period's first dash joins the third.
      {120, 2, {{50, 11}, {70, 21}, {100, 21}}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    auto* l = drawLinesLine(own, 50, 100, c.x1, 100, 0, uint32_t(c.style));
    ASSERT_EQ(EGF_DrwLine(canvas.target(), &l->hdr, dashes.table, nullptr, map.get(), &d, 2), 0);
    EXPECT_EQ(runs(canvas, 100, 0, 399), c.expect) << c.x1 << " style " << c.style;
  }
}

TEST(DrawLines, DashedPolylineContinuesAcrossVertices) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  DashTableOwner dashes;
  dashes.add(1, {10, -10});
  auto* p = own.own(alloc<PolylineElement>(ELT_POLYLINE));
  const MplPoint pts[3] = {{X(50), X(100)}, {X(75), X(100)}, {X(75), X(160)}};
  p->points = static_cast<MplPoint*>(RMM_Alloc(3, sizeof(MplPoint)));
  std::memcpy(p->points, pts, sizeof pts);
  p->count = 3;
  p->style = 1;
  p->colour = kBlack;
  Canvas canvas;
  ASSERT_EQ(EGF_DrwPolyline(canvas.target(), &p->hdr, dashes.table, nullptr, map.get(), &d, 2), 0);
  // First segment: dash 50-60, gap, dash from 70 running 5 into the second
  // segment (75,100)-(75,105), gap to 115, dash to 125.
  EXPECT_EQ(runs(canvas, 100, 0, 399), (std::vector<std::pair<int, int>>{{50, 11}, {70, 6}}));
  EXPECT_TRUE(canvas.ink(75, 104));
  EXPECT_FALSE(canvas.ink(75, 110));
  EXPECT_TRUE(canvas.ink(75, 120));
  EXPECT_FALSE(canvas.ink(75, 130));
  EXPECT_TRUE(canvas.ink(75, 140));
}

TEST(DrawLines, WideTriangleGetsRoundJoinsAndNoCaps) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  const MplPoint pts[3] = {{X(100), X(100)}, {X(200), X(100)}, {X(150), X(180)}};
  auto draw = [&](uint32_t joinStyle, Canvas& c) {
    auto* g = own.own(alloc<PolygonElement>(ELT_POLYGON));
    g->count = 3;
    g->width = dots(5);
    g->lineColour = kBlack;
    g->style = ELS_CLOSED | (joinStyle << 11);
    g->points = static_cast<MplPoint*>(RMM_Alloc(3, sizeof(MplPoint)));
    std::memcpy(g->points, pts, sizeof pts);
    return EGF_DrwPolygon(c.target(), &g->hdr, nullptr, nullptr, map.get(), &d, 2);
  };
  Canvas round, none;
  ASSERT_EQ(draw(0, round), 0);
  ASSERT_EQ(draw(1, none), 0);
  // Pies add pixels near each of the three vertices and nowhere else.
  const auto a = round.pixels(), b = none.pixels();
  int extra[3] = {0, 0, 0}, elsewhere = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = size_t(y) * kW + size_t(x);
      ASSERT_FALSE(b[i] != 0xFFFFFF && a[i] == 0xFFFFFF) << "joins only add pixels";
      if (a[i] == b[i]) continue;
      bool near = false;
      for (int v = 0; v < 3; ++v)
        if (std::abs(x - pts[v].x / 4096) <= 4 && std::abs(y - pts[v].y / 4096) <= 4) {
          ++extra[v];
          near = true;
        }
      if (!near) ++elsewhere;
    }
  EXPECT_GT(extra[0], 0);
  EXPECT_GT(extra[1], 0);
  EXPECT_GT(extra[2], 0);
  EXPECT_EQ(elsewhere, 0);
}

TEST(DrawLines, CapStyleOneDrawsNoEndCircles) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  for (uint32_t cap : {0u, 1u}) {
    auto* p = own.own(alloc<PolylineElement>(ELT_POLYLINE));
    p->points = static_cast<MplPoint*>(RMM_Alloc(2, sizeof(MplPoint)));
    p->points[0] = {X(100), X(100)};
    p->points[1] = {X(200), X(100)};
    p->count = 2;
    p->width = dots(7);
    p->style = cap << 11;
    p->colour = kBlack;
    Canvas c;
    ASSERT_EQ(EGF_DrwPolyline(c.target(), &p->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    EXPECT_TRUE(c.ink(150, 103));
    EXPECT_EQ(c.ink(202, 100), cap == 0) << cap;
    EXPECT_EQ(c.ink(98, 100), cap == 0) << cap;
  }
}

TEST(DrawLines, ArcWithZeroXRadiusDrawsAVerticalSegment) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  for (int32_t containment : {1, 2}) {
    auto* a = own.own(alloc<ArcElement>(ELT_ARC));
    a->centre = {X(200), X(150)};
    a->rx = 0;
    a->ry = X(20);
    a->startAngle = 0;
    a->endAngle = 90000000;
    a->colour = kBlack;
    Canvas c;
    ASSERT_EQ(EGF_DrwArc(c.target(), &a->hdr, nullptr, nullptr, map.get(), &d, containment), 0);
    for (int y = 130; y <= 170; ++y) EXPECT_TRUE(c.ink(200, y)) << y << " " << containment;
    EXPECT_EQ(c.inked(), 41) << containment;
  }
}

// The arc's ends through a map changed in place (the same record, another
// aspect), and through maps alike after arcs of other angles: each drawn
// as through a map made afresh for it.
TEST(DrawLines, ArcEndsFollowTheMapAndTheAnglesOfEachArc) {
  TreeOwner own;
  auto arcOf = [&](int32_t start, int32_t end) {
    auto* a = own.own(alloc<ArcElement>(ELT_ARC));
    a->centre = {X(100), X(70)};
    a->rx = X(30);
    a->ry = X(30);
    a->startAngle = start;
    a->endAngle = end;
    a->colour = kBlack;
    return a;
  };
  auto* first = arcOf(30000000, 120000000);
  auto* second = arcOf(200000000, 10000000);
  auto aspectMap = [](MapRecord* m, float aspect) {
    const float one = float(double(m->workPageX.work) / double(m->workPageX.page));
    MPL_SetMap(one, aspect, 0, 0, m);
    const MplPoint origin{0, 0};
    MplPoint d0{}, d1{};
    MPL_PT_WORKtoDISP(&origin, &d0, m);
    MPL_MoveDISPloc(d0.x, d0.y, m);
    MPL_PT_WORKtoDISP(&origin, &d1, m);
    if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, m);
  };
  DisplayBlock d = display();
  auto reused = viewMap();
  for (float aspect : {1.0f, 0.5f, 2.0f, 1.0f}) {
    aspectMap(reused.get(), aspect);
    for (ArcElement* a : {first, second, first}) {
      Canvas drawn;
      ASSERT_EQ(EGF_DrwArc(drawn.target(), &a->hdr, nullptr, nullptr, reused.get(), &d, 2), 0);
      auto fresh = viewMap();
      aspectMap(fresh.get(), aspect);
      // An arc of other angles first, so that the expected ends are worked
      // out afresh whatever was drawn before.
      Canvas scratch, expected;
      ArcElement* other = a == first ? second : first;
      ASSERT_EQ(EGF_DrwArc(scratch.target(), &other->hdr, nullptr, nullptr, fresh.get(), &d, 2), 0);
      ASSERT_EQ(EGF_DrwArc(expected.target(), &a->hdr, nullptr, nullptr, fresh.get(), &d, 2), 0);
      EXPECT_GT(expected.inked(), 5) << aspect;
      EXPECT_TRUE(drawn.pixels() == expected.pixels()) << "aspect " << aspect << " start " << a->startAngle;
    }
  }
  // The ends differ with the aspect: the drawings above are not all one.
  Canvas wide, tall;
  aspectMap(reused.get(), 0.5f);
  ASSERT_EQ(EGF_DrwArc(wide.target(), &first->hdr, nullptr, nullptr, reused.get(), &d, 2), 0);
  aspectMap(reused.get(), 2.0f);
  ASSERT_EQ(EGF_DrwArc(tall.target(), &first->hdr, nullptr, nullptr, reused.get(), &d, 2), 0);
  EXPECT_FALSE(wide.pixels() == tall.pixels());
}

TEST(DrawLines, ArcQuarterThroughTheEngineAndGdiMeet) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* a = own.own(alloc<ArcElement>(ELT_ARC));
  a->centre = {X(200), X(150)};
  a->rx = X(50);
  a->ry = X(50);
  a->startAngle = 0;
  a->endAngle = 90000000;
  a->colour = kBlack;
  Canvas gdi, engine;
  ASSERT_EQ(EGF_DrwArc(gdi.target(), &a->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  ASSERT_EQ(EGF_ArcPrimitive(engine.target(), &a->hdr, nullptr, nullptr, 0, map.get(), &d), 0);
  // Both draw the upper right quarter only.
  for (const Canvas* c : {&gdi, &engine}) {
    EXPECT_TRUE(c->ink(250, 150) || c->ink(249, 150));
    EXPECT_TRUE(c->ink(200, 100) || c->ink(200, 101));
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (c->ink(x, y) && (x < 199 || y > 151)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DrawLines, ThinSolidLineInsideGoesToGdiWithItsLastPixel) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* l = drawLinesLine(own, 10, 10, 40, 25);
  Canvas c, ref;
  ASSERT_EQ(EGF_DrwLine(c.target(), &l->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  MoveToEx(ref.dc(), 10, 10, nullptr);
  LineTo(ref.dc(), 40, 25);
  SetPixel(ref.dc(), 40, 25, 0);
  EXPECT_EQ(c.pixels(), ref.pixels());
  EXPECT_TRUE(c.ink(40, 25));
}

TEST(DrawLines, ThinPolygonFillEqualsImageMagickAwayFromEdges) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  const std::vector<std::vector<POINT>> shapes = {
      {{40, 30}, {300, 60}, {220, 250}, {60, 200}},
      {{200, 20}, {380, 150}, {200, 280}, {20, 150}},
      {{50, 50}, {350, 50}, {60, 260}, {200, 10}, {340, 260}},  // self-intersecting: alternate fill
  };
  tarvex::test::TempDir tmp("draw");
  for (const auto& shape : shapes) {
    auto* g = own.own(alloc<PolygonElement>(ELT_POLYGON));
    g->points = static_cast<MplPoint*>(RMM_Alloc(uint32_t(shape.size()), sizeof(MplPoint)));
    std::string pts;
    for (size_t i = 0; i < shape.size(); ++i) {
      g->points[i] = {X(shape[i].x), X(shape[i].y)};
      pts += std::to_string(shape[i].x) + "," + std::to_string(shape[i].y) + " ";
    }
    g->count = uint32_t(shape.size());
    g->style = ELS_CLOSED | (1u << 8);
    g->lineColour = kRed;
    g->fillColour = kRed;
    Canvas c;
    ASSERT_EQ(EGF_DrwPolygon(c.target(), &g->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
    const std::string out = tmp.path() + "/im.txt";
    const auto r = tarvex::test::runTool({"/usr/bin/convert", "-size", "400x300", "xc:white", "-fill", "red", "-stroke",
                                          "none", "+antialias", "-draw", "fill-rule evenodd polygon " + pts,
                                          "-depth", "8", "gray:" + out});
    ASSERT_EQ(r.status, 0);
    const std::string grey = tarvex::test::readFile(out);
    ASSERT_EQ(grey.size(), size_t(kW * kH));
    // ImageMagick's grey of red is not 255; inked where not white.
    auto imInk = [&](int x, int y) { return static_cast<unsigned char>(grey[size_t(y) * kW + size_t(x)]) != 255; };
    int compared = 0;
    for (int y = 1; y < kH - 1; ++y)
      for (int x = 1; x < kW - 1; ++x) {
        bool uniform = true;
        for (int dy = -2; dy <= 2 && uniform; ++dy)
          for (int dx = -2; dx <= 2 && uniform; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= kW || yy >= kH) continue;
            uniform = imInk(xx, yy) == imInk(x, y);
          }
        if (!uniform) continue;
        ++compared;
        ASSERT_EQ(c.ink(x, y), imInk(x, y)) << x << "," << y;
      }
    EXPECT_GT(compared, 10000);
  }
}

// A thin polyline's repeated display points are dropped before it is
// drawn: runs of one point at the start, in the middle and at the end, a
// path going back and forth, one point only, and lists past the ones
// converted on the stack, with the pixels copied and with overlaps shown,
// set the pixels of the path through its distinct points and its last
// pixel.
TEST(DrawLines, RepeatedPointsOfAThinPolylineAreDropped) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  std::vector<std::vector<POINT>> cases = {
      {{10, 10}, {10, 10}, {20, 15}, {20, 15}, {20, 15}, {25, 30}},
      {{50, 50}, {50, 50}, {50, 50}, {50, 50}, {50, 50}},
      {{5, 5}, {40, 8}, {40, 8}},
      {{30, 30}, {34, 30}, {30, 30}, {34, 30}, {34, 30}, {30, 31}, {30, 31}},
      {{60, 60}, {61, 60}, {61, 61}, {60, 61}, {60, 60}},
  };
  for (size_t length : {62u, 63u, 64u, 130u}) {
    std::vector<POINT> path;
    for (size_t i = 0; i < length; ++i)
      path.push_back({100 + int(i / 3) % 17 + int(i % 5 == 4), 100 + int((i / 3) * 7 % 23)});
    cases.push_back(path);
  }
  for (const std::vector<POINT>& pts : cases)
    for (uint32_t rop : {0u, 2u}) {
      auto* p = own.own(alloc<PolylineElement>(ELT_POLYLINE));
      p->points = static_cast<MplPoint*>(RMM_Alloc(pts.size(), sizeof(MplPoint)));
      std::vector<POINT> disp;
      for (size_t i = 0; i < pts.size(); ++i) {
        p->points[i] = {X(pts[i].x), X(pts[i].y)};
        if (disp.empty() || disp.back().x != pts[i].x || disp.back().y != pts[i].y) disp.push_back(pts[i]);
      }
      p->count = static_cast<uint32_t>(pts.size());
      p->style = rop << 8;  // raster operation 2: overlaps show
      p->colour = kBlack;
      Canvas c, ref;
      ASSERT_EQ(EGF_DrwPolyline(c.target(), &p->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
      disp.push_back({disp.back().x, disp.back().y + 1});
      HPEN pen = CreatePen(PS_SOLID, 1, 0);
      HGDIOBJ old = SelectObject(ref.dc(), pen);
      SetROP2(ref.dc(), rop == 2 ? R2_NOTXORPEN : R2_COPYPEN);
      Polyline(ref.dc(), disp.data(), int(disp.size()));
      SelectObject(ref.dc(), old);
      DeleteObject(pen);
      EXPECT_EQ(c.pixels(), ref.pixels()) << pts.size() << " points, raster operation " << rop;
    }
}

// The display buffer holds 4000 points: a longer thin polyline is drawn as
// its parts in turn.
TEST(DrawLines, LongPolylineDrawsItsPartsInTurn) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  auto* p = own.own(alloc<PolylineElement>(ELT_POLYLINE));
  const uint32_t n = 10000;
  p->points = static_cast<MplPoint*>(RMM_Alloc(n, sizeof(MplPoint)));
  std::vector<POINT> disp;
  for (uint32_t i = 0; i < n; ++i) {
    const int x = 5 + int(i % 390), y = 5 + int((i * 7919u) % 290);
    p->points[i] = {X(x), X(y)};
    if (disp.empty() || disp.back().x != x || disp.back().y != y) disp.push_back({x, y});
  }
  p->count = n;
  p->style = 2u << 8;  // raster operation 2: overlaps show
  p->colour = kBlack;
  Canvas c, ref;
  ASSERT_EQ(EGF_DrwPolyline(c.target(), &p->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  disp.push_back({disp.back().x, disp.back().y + 1});
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HGDIOBJ old = SelectObject(ref.dc(), pen);
  SetROP2(ref.dc(), R2_NOTXORPEN);
  size_t at = 0, parts = 0;
  while (disp.size() - at >= 2) {
    const size_t k = std::min<size_t>(disp.size() - at, 4000);
    Polyline(ref.dc(), disp.data() + at, int(k));
    at += k - 1;
    ++parts;
  }
  SelectObject(ref.dc(), old);
  DeleteObject(pen);
  EXPECT_EQ(parts, 3u);
  EXPECT_EQ(c.pixels(), ref.pixels());
}

TEST(DrawLines, RingsThatDoNotAddUpAreSkipped) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  uint16_t good[2] = {4, 3}, bad[2] = {4, 4}, zero[2] = {7, 0};
  struct Case {
    uint16_t* sizes;
    uint32_t rings;
    bool drawn;
  } cases[] = {{good, 2, true}, {bad, 2, false}, {zero, 2, false}, {nullptr, 2, false}, {good, 1, false}};
  for (const Case& c : cases) {
    auto* g = own.own(alloc<PolygonElement>(ELT_POLYGON));
    g->points = static_cast<MplPoint*>(RMM_Alloc(7, sizeof(MplPoint)));
    const int xy[7][2] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {80, 80}, {120, 80}, {100, 120}};
    for (int i = 0; i < 7; ++i) g->points[i] = {X(xy[i][0]), X(xy[i][1])};
    g->count = 7;
    g->ringCount = c.rings;
    g->ringSizes = c.sizes;
    g->style = ELS_CLOSED | (1u << 8);
    g->fillColour = kRed;
    Canvas canvas;
    const int32_t rc = EGF_DrwPolygon(canvas.target(), &g->hdr, nullptr, nullptr, map.get(), &d, 2);
    EXPECT_EQ(rc == 0, c.drawn);
    EXPECT_EQ(canvas.inked() > 0, c.drawn);
    if (c.drawn) {
      EXPECT_EQ(canvas.at(60, 60), 0xFF0000u);
      EXPECT_EQ(canvas.at(100, 95), 0xFFFFFFu) << "the inner ring is a hole";
    }
    g->ringSizes = nullptr;  // not owned
    g->ringCount = 0;
  }
}

TEST(DrawLines, HostileCoordinatesWidthsAndDashRecords) {
  auto map = viewMap();
  DisplayBlock d = display();
  TreeOwner own;
  DashTableOwner dashes;
  std::vector<int32_t> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(i % 2 == 0 ? 1 + i % 5 : -(1 + i % 3));
  dashes.add(1, forty);
  dashes.add(2, {});
  dashes.add(3, {0, 0, 0, 0});
  dashes.add(4, {INT32_MAX / 4194304, -(INT32_MAX / 4194304)});
  dashes.add(5, {1, -1});
  const int32_t big = INT32_MAX, small = INT32_MIN;
  struct Case {
    MplPoint a, b;
    double width;
    uint32_t style;
  } cases[] = {
      {{small, small}, {big, big}, 0, 1},   {{small, small}, {big, big}, 5, 1},
      {{small, X(100)}, {big, X(100)}, 0, 5}, {{small, X(100)}, {big, X(100)}, 9, 5},
      {{X(10), X(10)}, {X(300), X(200)}, 0, 2}, {{X(10), X(10)}, {X(300), X(200)}, 0, 3},
      {{X(10), X(10)}, {X(300), X(200)}, 3, 4}, {{X(10), X(10)}, {X(300), X(200)}, 1e12, 0},
      {{X(10), X(10)}, {X(300), X(200)}, 1e300, 1}, {{X(10), X(10)}, {X(300), X(200)}, -50, 1},
      {{big, big}, {big, big}, 5, 0},
  };
  for (const Case& c : cases) {
    for (int32_t containment : {1, 2}) {
      auto* l = own.own(alloc<LineElement>(ELT_LINE));
      l->start = c.a;
      l->end = c.b;
      l->width = dots(c.width);
      l->style = c.style;
      l->colour = kBlack;
      Canvas canvas;
      EGF_DrwLine(canvas.target(), &l->hdr, dashes.table, nullptr, map.get(), &d, containment);
      EXPECT_EQ(GetROP2(canvas.dc()), R2_COPYPEN);
    }
  }
  // A solid line across the whole range saturates and still shows its
  // visible part.
  auto* l = own.own(alloc<LineElement>(ELT_LINE));
  l->start = {small, X(100)};
  l->end = {big, X(100)};
  l->width = dots(5);
  l->colour = kBlack;
  Canvas canvas;
  EGF_DrwLine(canvas.target(), &l->hdr, dashes.table, nullptr, map.get(), &d, 1);
  EXPECT_TRUE(canvas.ink(200, 100));
  // A huge width draws nothing rather than a wrong shape.
  l->start = {X(10), X(100)};
  l->end = {X(300), X(100)};
  l->width = dots(1e9);
  Canvas huge;
  EGF_DrwLine(huge.target(), &l->hdr, nullptr, nullptr, map.get(), &d, 2);
  EXPECT_EQ(huge.inked(), 0);
  // The pattern with no lengths, or only zero lengths, is solid.
  for (uint32_t style : {2u, 3u}) {
    auto* s = drawLinesLine(own, 50, 100, 150, 100, 0, style);
    Canvas solid;
    EGF_DrwLine(solid.target(), &s->hdr, dashes.table, nullptr, map.get(), &d, 2);
    EXPECT_EQ(runs(solid, 100, 0, 399), (std::vector<std::pair<int, int>>{{50, 101}})) << style;
  }
  // Arcs without a map take their angles as they are: sweeps of many turns,
  // backwards beyond a turn, or of huge radii end without harm.
  const int32_t angles[][2] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {0, 0}, {-1, 1}};
  for (const auto& sweep : angles)
    for (int32_t radius : {X(40), big}) {
      auto* a = own.own(alloc<ArcElement>(ELT_ARC));
      a->centre = {X(200), X(150)};
      a->rx = a->ry = radius;
      a->startAngle = sweep[0];
      a->endAngle = sweep[1];
      a->style = 1;
      a->colour = kBlack;
      Canvas arcs;
      EGF_DrwArc(arcs.target(), &a->hdr, dashes.table, nullptr, nullptr, &d, 1);
      EXPECT_EQ(GetROP2(arcs.dc()), R2_COPYPEN);
    }
}

TEST(DrawLines, PatternStaysForFollowingSegmentCalls) {
  auto map = viewMap();
  DisplayBlock d = display();
  DashTableOwner dashes;
  dashes.add(1, {10, -10});
  EXPECT_EQ(EGF_SetIMLineStyle(1, 0, dashes.table, map.get(), EGF_DASH_XWORK | EGF_DASH_NOFIT), 0);
  const MplPoint a[2] = {{X(50), X(100)}, {X(65), X(100)}};
  const MplPoint b[2] = {{X(65), X(100)}, {X(100), X(100)}};
  Canvas c;
  EXPECT_EQ(EGF_DrwPolylineSegments(c.target(), a, 2, 0, kBlack, 0, 0, 0, nullptr, map.get(), &d), 0);
  EXPECT_EQ(EGF_DrwPolylineSegments(c.target(), b, 2, 0, kBlack, 0, 0, 0, nullptr, map.get(), &d), 0);
  EXPECT_EQ(runs(c, 100, 0, 399), (std::vector<std::pair<int, int>>{{50, 11}, {70, 11}, {90, 11}}));
  EXPECT_EQ(EGF_DrwPolylineSegments(c.target(), a, 1, 0, 0, 0, 0, 0, nullptr, map.get(), &d), -1);
  EXPECT_EQ(EGF_SetTVLineStyle(0, 100, dashes.table, map.get(), 3), 1);
}

// Thin lines reach the pixels of a drawing context by faster calls than the
// pen, mode and line calls a recording context keeps; both must give the
// same picture. Each case draws once on a canvas and once on a recording
// context played back onto a canvas prepared the same way (grey on the
// left so that every raster operation shows, a background colour).
TEST(DrawLines, ThinLinesDrawTheSamePixelsAsTheirRecordedCalls) {
  auto map = viewMap();
  TreeOwner own;
  DashTableOwner dashes;
  dashes.add(1, {4, -3});
  dashes.add(2, {1, -1, 6, -2});
  struct Display {
    int32_t mode;
    bool erase, wireframes, hairlines;
  } displays[] = {{1, false, false, false}, {0, false, false, false}, {1, true, false, false},
                  {1, false, true, true},   {2, false, false, false}};
  const uint32_t colours[] = {0, kRed, kBlack, 0x123456};
  const uint32_t styles[] = {0, 1, 2};               // solid, two dash records
  const uint32_t rops[] = {0, 1u << 8, 2u << 8, 5u << 8};  // copy, mask/merge, xor, unknown
  const COLORREF backgrounds[] = {RGB(255, 255, 255), RGB(0, 0, 0)};
  // Lines inside, crossing the edge of the clip, far outside and of one
  // point; a polyline of 30 points.
  std::vector<LineElement*> lines = {drawLinesLine(own, 10, 10, 150, 80), drawLinesLine(own, 300, 20, 20, 250),
                                     drawLinesLine(own, -50, 40, 500, 60), drawLinesLine(own, 40, 40, 40, 40),
                                     drawLinesLine(own, 100, 290, 100, 100, 1.0)};
  auto* poly = own.own(alloc<PolylineElement>(ELT_POLYLINE));
  poly->points = static_cast<MplPoint*>(RMM_Alloc(30, sizeof(MplPoint)));
  for (int i = 0; i < 30; ++i) poly->points[i] = {X(20 + 12 * i), X(150 + ((i * 37) % 23) * 5)};
  poly->count = 30;
  poly->colour = kBlack;
  auto prepare = [](HDC dc, COLORREF bk) {
    HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x90, 0xA0));
    RECT left{0, 0, kW / 2, kH};
    FillRect(dc, &left, grey);
    DeleteObject(grey);
    SetBkColor(dc, bk);
  };
  int index = 0, changed = 0;
  for (const Display& dsp : displays)
    for (uint32_t colour : colours)
      for (uint32_t style : styles)
        for (uint32_t rop : rops)
          for (COLORREF bk : backgrounds) {
            ++index;
            // Not every combination: a spread that visits each value often.
            if (index % 3 != 0) continue;
            DisplayBlock d = display();
            d.dspDisplayMode = dsp.mode;
            d.dspShowEraseOutlines = dsp.erase ? 1 : 0;
            d.dspWireframes = dsp.wireframes ? 1 : 0;
            d.dspHairlines = dsp.hairlines ? 1 : 0;
            d.dspClipRect = MplRect{0, kW - 60, 0, kH - 40};
            auto drawAll = [&](DrawTarget* t) {
              for (LineElement* l : lines) {
                l->colour = colour;
                l->style = style | rop;
                for (int32_t containment : {1, 2}) EGF_DrwLine(t, &l->hdr, dashes.table, nullptr, map.get(), &d, containment);
              }
              poly->colour = colour;
              poly->style = style | rop;
              for (int32_t containment : {1, 2})
                EGF_DrwPolyline(t, &poly->hdr, dashes.table, nullptr, map.get(), &d, containment);
            };
            Canvas direct;
            prepare(direct.dc(), bk);
            drawAll(direct.target());
            HDC rec = CreateMetaFile(nullptr);
            SetBkColor(rec, bk);
            DrawTarget recTarget{rec, nullptr};
            drawAll(&recTarget);
            HMETAFILE mf = CloseMetaFile(rec);
            Canvas replayed;
            prepare(replayed.dc(), bk);
            EXPECT_TRUE(PlayMetaFile(replayed.dc(), mf));
            DeleteMetaFile(mf);
            Canvas untouched;
            prepare(untouched.dc(), bk);
            changed += direct.pixels() != untouched.pixels();
            ASSERT_TRUE(direct.pixels() == replayed.pixels())
                << "display " << dsp.mode << dsp.erase << dsp.wireframes << " colour " << colour << " style "
                << style << " rop " << (rop >> 8) << " bk " << bk;
          }
  EXPECT_GT(changed, index / 6) << "most cases draw something";
}

namespace widepieces {

constexpr double kPi = 3.14159265358979323846;

// The quadrilateral of a wide piece from a to b, its corners from the
// piece's angle.
void quadByAngle(HDC dc, POINT a, POINT b, int w) {
  const double theta = (a.x == b.x && a.y == b.y) ? 0.0 : std::atan2(double(b.y) - a.y, double(b.x) - a.x);
  const double u = (w - 1) * std::cos(kPi / 2 - theta), v = (w - 1) * std::sin(kPi / 2 - theta);
  const double u2 = u + (u >= 0 ? 1.999 : -1.999), v2 = v + (v >= 0 ? 1.999 : -1.999);
  const LONG hu = LONG(std::trunc(u / 2)), hv = LONG(std::trunc(v / 2));
  const LONG hu2 = LONG(std::trunc(u2 / 2)), hv2 = LONG(std::trunc(v2 / 2));
  const POINT quad[4] = {{a.x - hu, a.y + hv}, {a.x + hu2, a.y - hv2}, {b.x + hu2, b.y - hv2}, {b.x - hu, b.y + hv}};
  Polygon(dc, quad, 4);
}

// The round join at v between the pieces from p and to n: a pie of the
// pen's circle over the outer side, its radials from the angles of the
// edges (taken from the work coordinates, y up).
void joinByAngle(HDC dc, POINT p, POINT v, POINT n, int w) {
  const double e1x = double(X(p.x)) - X(v.x), e1y = -(double(X(p.y)) - X(v.y));
  const double e2x = double(X(n.x)) - X(v.x), e2y = -(double(X(n.y)) - X(v.y));
  const double l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
  const double a1 = std::atan2(e1y, e1x), a2 = std::atan2(e2y, e2x);
  double diff = std::fabs(a1 - a2);
  if (diff > kPi) diff = 2 * kPi - diff;
  const double bx = e1x / l1 + e2x / l2, by = e1y / l1 + e2y / l2;
  const double outer = std::hypot(bx, by) < 1e-9 ? a1 - kPi / 2 : std::atan2(by, bx) + kPi;
  const double half = (std::fabs(diff - kPi) + 5.0 * kPi / 180.0) / 2;
  const double s = outer - half, e = outer + half, r = 10.0 * w;
  const LONG sx = v.x + LONG(std::llround(r * std::cos(s))), sy = v.y - LONG(std::llround(r * std::sin(s)));
  const LONG ex = v.x + LONG(std::llround(r * std::cos(e))), ey = v.y - LONG(std::llround(r * std::sin(e)));
  if (sx == ex && sy == ey) return;
  Pie(dc, v.x - w / 2 + 1, v.y - w / 2 + 1, v.x + (w + 1) / 2, v.y + (w + 1) / 2, sx, sy, ex, ey);
}

// Pen and brush of one colour for the expected pictures.
class Ink {
 public:
  explicit Ink(HDC dc) : dc_(dc) {
    pen_ = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    brush_ = CreateSolidBrush(RGB(0, 0, 0));
    oldPen_ = SelectObject(dc, pen_);
    oldBrush_ = SelectObject(dc, brush_);
  }
  ~Ink() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    DeleteObject(pen_);
    DeleteObject(brush_);
  }
  Ink(const Ink&) = delete;
  Ink& operator=(const Ink&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_, oldBrush_;
};

}  // namespace widepieces

// A wide piece is a quadrilateral whose corners lie half the width (less a
// pixel, and a little under a pixel more on one side) across its ends.
// Directions whose half widths come out whole pixels (axes, diagonals, the
// slopes of 3-4-5 and other Pythagorean triangles) are where the way the
// normal is worked out could move a corner: each case is compared with the
// quadrilateral whose corners come from the piece's angle, filled and
// outlined in one colour.
TEST(DrawLines, WidePiecesHaveTheCornersOfTheirAngle) {
  auto map = viewMap();
  DisplayBlock d = display();
  const POINT dirs[] = {{4, 3},  {3, 4},   {-4, 3},   {12, 5},  {5, -12}, {15, 8}, {-8, -15}, {20, 21},
                        {1, 1},  {-1, 1},  {7, 1},    {0, 9},   {9, 0},   {-9, 0}, {0, -9},   {1, 40},
                        {24, 7}, {-7, 24}, {40, -9},  {33, 56}, {0, 0}};
  for (const POINT& dir : dirs)
    for (int w : {2, 3, 5, 6, 11, 21, 31}) {
      const int k = std::max(1, 60 / std::max(1, std::max(std::abs(int(dir.x)), std::abs(int(dir.y)))));
      const POINT a{100, 100}, b{100 + k * dir.x, 100 + k * dir.y};
      Canvas got(200, 200), want(200, 200);
      EXPECT_EQ(EGF_SetTVLineStyle(0, 0, nullptr, map.get(), EGF_DASH_XWORK), 1);
      const MplPoint pts[2] = {{X(a.x), X(a.y)}, {X(b.x), X(b.y)}};
      ASSERT_EQ(EGF_DrwPolylineSegments(got.target(), pts, 2, X(w), kBlack, 0, 1, 1, nullptr, map.get(), &d), 0);
      {
        widepieces::Ink ink(want.dc());
        widepieces::quadByAngle(want.dc(), a, b, w);
      }
      EXPECT_EQ(got.pixels(), want.pixels()) << dir.x << "," << dir.y << " width " << w;
      EXPECT_GE(got.inked(), w) << dir.x << "," << dir.y << " width " << w;
    }
}

// A round join is a pie over the outer side of the vertex, its radials at
// half its angle either side of the outer bisector: turns of every size,
// a straight continuation and a reversal, at several widths, each compared
// with the pie whose radials come from the edges' angles.
TEST(DrawLines, WideJoinsHaveThePieOfTheirAngles) {
  auto map = viewMap();
  DisplayBlock d = display();
  const POINT v{100, 100};
  const POINT ins[] = {{-40, 0}, {-30, -40}, {-12, 5}, {0, 40}, {-1, -1}};
  const POINT outs[] = {{40, 0},  {40, 3},  {0, 40},  {30, 40},  {-40, 1}, {-40, 0},  {12, -5},
                        {-5, 12}, {1, 1},   {-3, 40}, {40, -40}, {24, 7},  {-30, -40}};
  for (const POINT& in : ins)
    for (const POINT& out : outs)
      for (int w : {3, 5, 6, 11, 20}) {
        const POINT p{v.x + in.x, v.y + in.y}, n{v.x + out.x, v.y + out.y};
        if ((p.x == n.x && p.y == n.y)) continue;
        Canvas got(200, 200), want(200, 200);
        EXPECT_EQ(EGF_SetTVLineStyle(0, 0, nullptr, map.get(), EGF_DASH_XWORK), 1);
        const MplPoint pts[3] = {{X(p.x), X(p.y)}, {X(v.x), X(v.y)}, {X(n.x), X(n.y)}};
        ASSERT_EQ(EGF_DrwPolylineSegments(got.target(), pts, 3, X(w), kBlack, 0, 1, 0, nullptr, map.get(), &d), 0);
        {
          widepieces::Ink ink(want.dc());
          widepieces::quadByAngle(want.dc(), p, v, w);
          widepieces::joinByAngle(want.dc(), p, v, n, w);
          widepieces::quadByAngle(want.dc(), v, n, w);
        }
        EXPECT_EQ(got.pixels(), want.pixels()) << in.x << "," << in.y << " then " << out.x << "," << out.y << " width " << w;
      }
}

// The thin solid road of an element wholly inside converts its points in
// one batch; the polyline engine, which a partly visible element takes,
// converts them one by one. A visible thin solid polyline or line sets the
// same pixels either way, under maps that enlarge along one or both axes
// (whose display points are centred on their cells), reduce or move the
// view, with points between work units and short and long point lists.
TEST(DrawLines, ThinElementsInsideSetThePixelsOfThePartlyVisibleRoad) {
  struct ViewCase {
    float zoom, aspect;
    int32_t moveX, moveY;
  } views[] = {{1.0f, 1.0f, 0, 0}, {3.0f, 1.0f, 0, 0},  {8.0f, 1.0f, -5, -3}, {2.5f, 0.6f, 0, 0},
               {0.5f, 1.0f, 0, 0}, {0.37f, 2.9f, 2, 1}, {1.0f, 4.0f, 0, 0}};
  const size_t counts[] = {2, 5, 20, 62, 63, 200};
  int drawn = 0;
  for (const ViewCase& v : views)
    for (size_t count : counts) {
      // As viewMap, with the aspect: work unit 0 at display pixel 0, then
      // the view moved by a few pixels.
      MapPtr map(MPL_AllocMap());
      MPL_SetElemMap(200, 200, 0, 0, map.get());
      MPL_SetCOMPloc(0, 0, 40000, 40000, map.get());
      const float one = float(double(map->workPageX.work) / double(map->workPageX.page));
      ASSERT_EQ(MPL_SetMap(one * v.zoom, v.aspect, 0, 0, map.get()), 0);
      MPL_SetDISPsize(kW, kH, map.get());
      MplRect page{0, kW - 1, 0, kH - 1};
      MPL_SetDISPloc(&page, map.get());
      const MplPoint origin{0, 0};
      MplPoint d0{}, d1{};
      MPL_PT_WORKtoDISP(&origin, &d0, map.get());
      MPL_MoveDISPloc(d0.x, d0.y, map.get());
      MPL_PT_WORKtoDISP(&origin, &d1, map.get());
      if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, map.get());
      if (v.moveX != 0 || v.moveY != 0) MPL_MoveDISPloc(v.moveX, v.moveY, map.get());
      TreeOwner own;
      auto* poly = own.own(alloc<PolylineElement>(ELT_POLYLINE));
      poly->points = static_cast<MplPoint*>(RMM_Alloc(count, sizeof(MplPoint)));
      uint32_t seed = static_cast<uint32_t>(count * 7919);
      auto next = [&seed](int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
      };
      // XWORK points anywhere within their work units, some repeated, in
      // an area that stays well inside the surface at the view's scale (the
      // engine cuts its pieces at the clip's edge in XWORK, which can leave
      // out part of an edge row of a reducing view).
      const double sx = std::max(1.0, double(v.zoom) * v.aspect), sy = std::max(1.0, double(v.zoom));
      const auto spanX = static_cast<int32_t>(X(60) / sx), spanY = static_cast<int32_t>(X(45) / sy);
      for (size_t i = 0; i < count; ++i) {
        if (i > 0 && next(5) == 0) {
          poly->points[i] = poly->points[i - 1];
          continue;
        }
        poly->points[i] = {X(20) + next(spanX), X(20) + next(spanY)};
      }
      poly->count = static_cast<uint32_t>(count);
      poly->colour = kBlack;
      LineElement* l = drawLinesLine(own, 0, 0, 0, 0);
      l->start = {X(20) + spanX / 5 + 1234, X(20) + spanY - 1};
      l->end = {X(20) + spanX - 77, X(20) + spanY / 3 + 2048};
      Canvas inside, partly;
      DisplayBlock d = display();
      ASSERT_EQ(EGF_DrwPolyline(inside.target(), &poly->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_INSIDE), 0);
      ASSERT_EQ(EGF_DrwPolyline(partly.target(), &poly->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_PARTLY), 0);
      ASSERT_EQ(EGF_DrwLine(inside.target(), &l->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_INSIDE), 0);
      ASSERT_EQ(EGF_DrwLine(partly.target(), &l->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_PARTLY), 0);
      EXPECT_TRUE(inside.pixels() == partly.pixels())
          << "zoom " << v.zoom << " aspect " << v.aspect << " points " << count;
      drawn += inside.inked() > 0;
    }
  EXPECT_EQ(drawn, static_cast<int>(std::size(views) * std::size(counts)));
}

namespace {

// One panel of the dashed-walk picture: a map, the clip of the panel and
// what is drawn through them.
struct DashPanel {
  float zoom;
  MplRect clip;
  void (*draw)(DrawTarget*, DashRecord*, const MapRecord*, const DisplayBlock*, TreeOwner&);
};

constexpr uint32_t kDashColours[] = {kBlack, kRed, 0x00A000, 0x0000FF};

// A star of dashed lines around (cx, cy) in pixels of zoom 1 (XWORK
// 4096 a pixel), at 40 angles with lengths from short to long, ends off
// the work-unit grid, every dash record in turn.
void dashedStar(DrawTarget* t, DashRecord* table, const MapRecord* map, const DisplayBlock* d, TreeOwner& own,
                double cx, double cy, double shortest, double longest) {
  for (int k = 0; k < 40; ++k) {
    const double a = k * 2 * 3.14159265358979323846 / 40 + 0.01 * (k % 3);
    const double len = shortest + (longest - shortest) * ((k * 7) % 40) / 39.0;
    auto* l = own.own(alloc<LineElement>(ELT_LINE));
    l->start = {int32_t(std::lround(cx * 4096)) + 517 * (k % 5), int32_t(std::lround(cy * 4096))};
    l->end = {int32_t(std::lround((cx + len * std::cos(a)) * 4096)), int32_t(std::lround((cy - len * std::sin(a)) * 4096))};
    l->colour = kDashColours[k % 4];
    l->style = uint32_t(1 + k % 5);
    EGF_DrwLine(t, &l->hdr, table, nullptr, map, d, 1 + k % 2);
  }
}

// Dashed polylines of short steps (a few work units), of long ones, and
// crossing the panel's edge; dashed arcs of many radii and sweeps.
void dashedPaths(DrawTarget* t, DashRecord* table, const MapRecord* map, const DisplayBlock* d, TreeOwner& own,
                 int x0, int y0) {
  for (int k = 0; k < 6; ++k) {
    auto* p = own.own(alloc<PolylineElement>(ELT_POLYLINE));
    const uint32_t n = 24;
    p->points = static_cast<MplPoint*>(RMM_Alloc(n, sizeof(MplPoint)));
    int x = x0 + 5 + 30 * k, y = y0 + 10 + (k % 2) * 40;
    const int step = k < 3 ? 4 : 9;
    for (uint32_t i = 0; i < n; ++i) {
      p->points[i] = {X(x), X(y)};
      x += int((i * 5 + k) % (2 * step + 1)) - step;
      y += int((i * 3 + 2 * k) % (step + 1)) - (i % 2 == 0 ? step / 3 : 0);
    }
    p->count = n;
    p->colour = kDashColours[k % 4];
    p->style = uint32_t(1 + k % 5);
    EGF_DrwPolyline(t, &p->hdr, table, nullptr, map, d, 1);
  }
  for (int k = 0; k < 12; ++k) {
    auto* a = own.own(alloc<ArcElement>(ELT_ARC));
    a->centre = {X(x0 + 20 + 32 * (k % 6)), X(y0 + 95 + 30 * (k / 6))};
    a->rx = X(3 + 4 * k);
    a->ry = k % 3 == 0 ? X(2 + 3 * k) : a->rx;
    a->startAngle = 37000000 * k;
    a->endAngle = a->startAngle + 90000000 + 23000000 * k;
    a->colour = kDashColours[(k + 1) % 4];
    a->style = uint32_t(1 + k % 5);
    EGF_DrwArc(t, &a->hdr, table, nullptr, map, d, 1);
  }
}

}  // namespace

// Thin dashed lines, polylines and arcs at many angles, lengths, patterns
// (odd counts, centred) and zooms, whole and cut by their panel's edge,
// drawn into four panels and compared pixel for pixel with
// tests/elements/data/dash_walks.png (ImageMagick's compare, AE 0): the
// picture the pattern walk has always drawn, kept as the walk changes.
// TARVEX_UPDATE_GOLDEN=1 writes the image there instead, for review.
TEST(DrawLines, DashedWalksKeepTheirPixels) {
  DashTableOwner dashes;
  dashes.add(1, {4, -3});
  dashes.add(2, {1, -1, 6, -2});
  dashes.add(3, {10, -3, 2});
  dashes.add(4, {3, -2}, 1);  // centred
  dashes.add(5, {2, -5});
  const DashPanel panels[] = {
      {1.0f, MplRect{0, 199, 0, 149},
       [](DrawTarget* t, DashRecord* table, const MapRecord* map, const DisplayBlock* d, TreeOwner& own) {
         dashedStar(t, table, map, d, own, 100.3, 75.6, 6, 70);
         dashedStar(t, table, map, d, own, 190, 140, 20, 90);  // cut by the panel's edge
       }},
      {8.0f, MplRect{200, 399, 0, 149},
       [](DrawTarget* t, DashRecord* table, const MapRecord* map, const DisplayBlock* d, TreeOwner& own) {
         dashedStar(t, table, map, d, own, 37.5, 9.2, 5, 16);
       }},
      {1.0f, MplRect{0, 199, 150, 299},
       [](DrawTarget* t, DashRecord* table, const MapRecord* map, const DisplayBlock* d, TreeOwner& own) {
         dashedPaths(t, table, map, d, own, 0, 150);
       }},
      {0.37f, MplRect{200, 399, 150, 299},
       [](DrawTarget* t, DashRecord* table, const MapRecord* map, const DisplayBlock* d, TreeOwner& own) {
         dashedStar(t, table, map, d, own, 810, 608, 40, 230);
         dashedPaths(t, table, map, d, own, 560, 410);
       }},
  };
  Canvas canvas;
  TreeOwner own;
  for (const DashPanel& p : panels) {
    auto map = viewMap(p.zoom);
    DisplayBlock d = display();
    d.dspClipRect = p.clip;
    p.draw(canvas.target(), dashes.table, map.get(), &d, own);
  }
  EXPECT_GT(canvas.inked(), 4000);

  goldenpng::expectMatchesGolden(canvas.dc(), "dash_walks");
}

// The display clip seen in work coordinates follows the map and the clip
// of each call: a map record changed in place (zoomed) or a new clip draws
// what a fresh map and display record draw.
TEST(DrawLines, DashedLinesFollowAMapChangedInPlace) {
  DashTableOwner dashes;
  dashes.add(1, {4, -3});
  TreeOwner own;
  // Crossing the clip's edges at every zoom, so that the cut depends on
  // where the clip lies in work coordinates.
  auto* l = drawLinesLine(own, -30, 20, 390, 140, 0, 1);
  struct Step {
    float zoom;
    MplRect clip;
  } steps[] = {{1.0f, {0, 399, 0, 299}}, {2.0f, {0, 399, 0, 299}}, {2.0f, {50, 300, 10, 200}}, {0.5f, {50, 300, 10, 200}},
               {1.0f, {0, 399, 0, 299}}};
  auto reused = viewMap();
  DisplayBlock d = display();
  for (const Step& s : steps) {
    const float one = float(double(reused->workPageX.work) / double(reused->workPageX.page));
    MPL_SetMap(one * s.zoom, 1.0f, 0, 0, reused.get());
    const MplPoint origin{0, 0};
    MplPoint d0{};
    MPL_PT_WORKtoDISP(&origin, &d0, reused.get());
    MPL_MoveDISPloc(d0.x, d0.y, reused.get());
    MplPoint d1{};
    MPL_PT_WORKtoDISP(&origin, &d1, reused.get());
    if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, reused.get());
    d.dspClipRect = s.clip;
    Canvas drawn;
    ASSERT_EQ(EGF_DrwLine(drawn.target(), &l->hdr, dashes.table, nullptr, reused.get(), &d, 1), 0);
    auto fresh = viewMap(s.zoom);
    // A draw through another clip first, so that the expected picture is
    // worked out afresh whatever was drawn before it.
    DisplayBlock other = display();
    other.dspClipRect = MplRect{1, 2, 1, 2};
    Canvas scratch;
    ASSERT_EQ(EGF_DrwLine(scratch.target(), &l->hdr, dashes.table, nullptr, fresh.get(), &other, 1), 0);
    DisplayBlock fd = display();
    fd.dspClipRect = s.clip;
    Canvas expected;
    ASSERT_EQ(EGF_DrwLine(expected.target(), &l->hdr, dashes.table, nullptr, fresh.get(), &fd, 1), 0);
    EXPECT_GT(expected.inked(), 20) << "zoom " << s.zoom;
    EXPECT_TRUE(drawn.pixels() == expected.pixels()) << "zoom " << s.zoom << " clip " << s.clip.x0;
  }
}

// On a reducing view one display pixel spans many work units. Points in the
// far part of the last row's and column's cells are visible: an element
// there sets the same pixels whether it is drawn as wholly inside or as
// partly visible (which cuts its pieces at the clip converted to XWORK).
TEST(DrawLines, EdgeRowsOfAReducingViewAreTheSameOnBothRoads) {
  struct ViewCase {
    float zoom, aspect;
  } views[] = {{0.5f, 1.0f}, {0.37f, 2.9f}, {0.2f, 1.0f}, {0.3f, 0.5f}};
  for (const ViewCase& v : views) {
    SCOPED_TRACE(std::to_string(v.zoom) + " " + std::to_string(v.aspect));
    MapPtr map(MPL_AllocMap());
    MPL_SetElemMap(200, 200, 0, 0, map.get());
    MPL_SetCOMPloc(0, 0, 40000, 40000, map.get());
    const float one = float(double(map->workPageX.work) / double(map->workPageX.page));
    ASSERT_EQ(MPL_SetMap(one * v.zoom, v.aspect, 0, 0, map.get()), 0);
    MPL_SetDISPsize(kW, kH, map.get());
    MplRect page{0, kW - 1, 0, kH - 1};
    MPL_SetDISPloc(&page, map.get());
    // The XWORK point furthest along an axis whose pixel is still `last`.
    const auto farInCell = [&](MplPoint start, bool alongX, int32_t last) {
      MplPoint p = start, d{};
      // Back into the cell first: the inverse conversion may round past it.
      for (int k = 0; k < 100000; ++k) {
        MPL_PT_XWORKtoDISP(&p, &d, map.get());
        if ((alongX ? d.x : d.y) <= last) break;
        (alongX ? p.x : p.y) -= 64;
      }
      for (int k = 0; k < 100000; ++k) {
        MplPoint n = p;
        (alongX ? n.x : n.y) += 64;
        MPL_PT_XWORKtoDISP(&n, &d, map.get());
        if ((alongX ? d.x : d.y) > last) break;
        p = n;
      }
      return p;
    };
    const MplPoint cornerDisp{kW - 1, kH - 1};
    MplPoint corner{};
    MPL_PT_DISPtoXWORK(&cornerDisp, &corner, map.get());
    MplPoint edge = farInCell(corner, true, kW - 1);
    edge = farInCell(edge, false, kH - 1);
    MplPoint check{};
    MPL_PT_XWORKtoDISP(&edge, &check, map.get());
    ASSERT_EQ(check.x, kW - 1);
    ASSERT_EQ(check.y, kH - 1);
    const MplPoint middleDisp{kW / 2, kH / 2};
    MplPoint middle{};
    MPL_PT_DISPtoXWORK(&middleDisp, &middle, map.get());
    TreeOwner own;
    // Along the last row, along the last column, and to the corner.
    auto* poly = own.own(alloc<PolylineElement>(ELT_POLYLINE));
    poly->points = static_cast<MplPoint*>(RMM_Alloc(4, sizeof(MplPoint)));
    poly->points[0] = {middle.x, edge.y};
    poly->points[1] = edge;
    poly->points[2] = {edge.x, middle.y};
    poly->points[3] = middle;
    poly->count = 4;
    poly->colour = kBlack;
    LineElement* l = drawLinesLine(own, 0, 0, 0, 0);
    l->start = {middle.x / 3, edge.y};
    l->end = {edge.x, middle.y / 2};
    Canvas inside, partly;
    DisplayBlock d = display();
    ASSERT_EQ(EGF_DrwPolyline(inside.target(), &poly->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_INSIDE), 0);
    ASSERT_EQ(EGF_DrwPolyline(partly.target(), &poly->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_PARTLY), 0);
    ASSERT_EQ(EGF_DrwLine(inside.target(), &l->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_INSIDE), 0);
    ASSERT_EQ(EGF_DrwLine(partly.target(), &l->hdr, nullptr, nullptr, map.get(), &d, EGF_DRAW_PARTLY), 0);
    EXPECT_GT(inside.inked(), 0);
    EXPECT_TRUE(inside.pixels() == partly.pixels()) << inside.inked() << " inked inside, " << partly.inked() << " partly";
  }
}
