// Selection and the geometric operations of the element engine: point and
// angle arithmetic (compared with an independent python3 evaluation of the
// formulas), moving, rotating and scaling by class, conversions of elliptical
// arcs, pastes, widths, mirrored arcs, the measurement window's reports and
// hostile factors and coordinates.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

#include "editing_fixture.h"
#include "tarvex_test.h"

using namespace tarvex::test;

namespace {

// Checks the geometry of elements from single points up to whole selections. The first tests call
// the point and angle functions directly, with tables and with a python3 script as the second
// opinion. The later ones put elements on an editing layer, transform them one by one or as a
// selection, and look at the coordinates and at the layer's child list, since some elements are
// replaced by another type when turned. Function arguments give angles in tenths of a degree,
// while arcs store theirs in millionths.
struct RotateCase {
  int32_t angle;
  MplPoint centre, point, expected;
};

TEST(PointArithmetic, RotatePointTable) {
  // 900 is a quarter turn. A positive angle takes (10, 0) to (0, -10), so it runs from the
  // positive x axis towards negative y.
  const RotateCase cases[] = {
      {0, {5, 5}, {123, -77}, {123, -77}},
      {900, {0, 0}, {10, 0}, {0, -10}},
      {-900, {0, 0}, {10, 0}, {0, 10}},
      {1800, {0, 0}, {10, 0}, {-10, 0}},
      {3600, {3, 3}, {13, 3}, {13, 3}},
  };
  for (const auto& c : cases) {
    MplPoint p = c.point;
    EEL_RotatePointByAngle(c.angle, &c.centre, &p);
    EXPECT_EQ(p.x, c.expected.x) << c.angle;
    EXPECT_EQ(p.y, c.expected.y) << c.angle;
  }
}

TEST(PointArithmetic, AngleSums) {
  // The sum is brought into 0 to 3600, and 3600 itself is kept: 100 + 3500 stays 3600, but 200 +
  // 3500 gives 100. The last row needs a sum wider than 32 bits: 4294967294 leaves 1694 after
  // whole turns, where a wrapped sum of -2 would give 3598.
  struct Case {
    int32_t angle, value, tenths;
  } const tenths[] = {{100, 3500, 3600}, {200, 3500, 100}, {-100, 50, 3550}, {0, 0, 0}, {7300, 0, 100},
                      {-7300, 0, 3500}, {3600, 0, 3600}, {INT32_MAX, INT32_MAX, 1694}};
  for (const auto& c : tenths) EXPECT_EQ(EEL_RotateAngleByAngle(c.angle, c.value), c.tenths) << c.angle;
  // The angle is in tenths and the value in millionths, so 900 counts as 90000000; added to
  // 300000000 it passes a full turn and leaves 30000000. INT32_MIN tenths leave 2752 after whole
  // turns, hence 275200000.
  struct XCase {
    int32_t angle, value, millionths;
  } const x[] = {{900, 0, 90000000},          {3600, 0, 360000000},       {3700, 0, 10000000},
                 {-900, 0, 270000000},        {900, 300000000, 30000000}, {INT32_MIN, 0, 275200000},
                 {INT32_MAX, INT32_MAX, 72183647}};
  for (const auto& c : x) EXPECT_EQ(EEL_RotateXAngleByAngle(c.angle, c.value), c.millionths) << c.angle;
  // The direction from a to b is signed, not brought into 0 to 3600: (10, -10) gives -450. Equal
  // points give 0. In the last row both differences exceed 32 bits, and they must stay equal to
  // give 450.
  struct ACase {
    MplPoint a, b;
    int32_t tenths;
  } const a[] = {{{0, 0}, {0, 10}, 900}, {{0, 0}, {0, 0}, 0}, {{0, 0}, {-10, 0}, 1800}, {{0, 0}, {10, -10}, -450},
                 {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, 450}};
  for (const auto& c : a) EXPECT_EQ(EEL_GetAngleFromPoints(&c.a, &c.b), c.tenths);
}

// The formulas evaluated by python3 for 10,000 random cases.
TEST(PointArithmetic, RandomRotationsAndScalesMatchPython) {
  TARVEX_REQUIRE_TOOL(kPython);
  TempDir dir("eelrot");
  std::mt19937 rng(12345);
  // An offset is at most 40000000 and a factor at most 8, so results stay well inside 32 bits. The
  // script has no saturation and would disagree beyond that.
  std::uniform_int_distribution<int32_t> coord(-20000000, 20000000);
  std::uniform_int_distribution<int32_t> angle(-7200, 7200);
  std::uniform_real_distribution<double> factor(-8.0, 8.0);
  std::ostringstream in;
  // 17 digits carry a double through text unchanged, so the script calculates with the very same
  // factors.
  in.precision(17);
  std::vector<std::pair<MplPoint, MplPoint>> got;
  for (int i = 0; i < 10000; ++i) {
    const MplPoint c{coord(rng), coord(rng)}, p{coord(rng), coord(rng)};
    // Puts a zero angle into every 17th case, since the script returns the point untouched there
    // and a random draw would rarely hit it.
    const int32_t a = i % 17 == 0 ? 0 : angle(rng);
    const double sx = factor(rng), sy = factor(rng);
    MplPoint r = p;
    EEL_RotatePointByAngle(a, &c, &r);
    // Scaling through a line's end points.
    LineElement* l = newLine(p.x, p.y, p.x, p.y);
    // Both ends of the line lie on the point, so its start afterwards is the scaled point. The
    // line is on no layer; the view is null and the test frees it itself.
    EEL_ScaleObject(nullptr, &l->hdr, &c, sx, sy);
    got.push_back({r, l->start});
    EEL_FreeObject(&l->hdr);
    in << c.x << ' ' << c.y << ' ' << p.x << ' ' << p.y << ' ' << a << ' ' << sx << ' ' << sy << '\n';
  }
  ASSERT_TRUE(writeFile(dir / "in.txt", in.str()));
  // The offset from the centre is truncated towards zero before the centre is added; truncating
  // the sum would differ when the two have opposite signs. The angle is taken from 360, which
  // gives the turning direction of the table above. F isn't exactly pi / 180, and another value
  // could shift a truncated result by one.
  ASSERT_TRUE(writeFile(dir / "eval.py", R"(import math, sys
F = 0.01745329251888889
for line in open(sys.argv[1]):
    cx, cy, px, py, a = (int(v) for v in line.split()[:5])
    sx, sy = (float(v) for v in line.split()[5:])
    if a == 0:
        rx, ry = px, py
    else:
        t = (360 - a / 10) * F
        dx, dy = px - cx, py - cy
        rx = cx + math.trunc(dx * math.cos(t) - dy * math.sin(t))
        ry = cy + math.trunc(dx * math.sin(t) + dy * math.cos(t))
    qx = cx + math.trunc((px - cx) * sx)
    qy = cy + math.trunc((py - cy) * sy)
    print(rx, ry, qx, qy)
)"));
  ToolRun how;
  how.stdoutPath = dir / "out.txt";
  ASSERT_EQ(runTool({kPython, dir / "eval.py", dir / "in.txt"}, how).status, 0);
  std::istringstream out(readFile(dir / "out.txt"));
  int mismatches = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int64_t rx = 0, ry = 0, qx = 0, qy = 0;
    // Output that ends early fails here and isn't compared as zeros.
    ASSERT_TRUE(out >> rx >> ry >> qx >> qy) << i;
    // Only the first four differing cases are printed; the count goes on for the check after the
    // loop.
    if (rx != got[i].first.x || ry != got[i].first.y || qx != got[i].second.x || qy != got[i].second.y)
      if (++mismatches < 5) ADD_FAILURE() << "case " << i;
  }
  EXPECT_EQ(mismatches, 0);
}

// Adds nothing to EditLayer; gtest builds a new fixture for each test, so each starts with its own
// layer.
class Transforms : public EditLayer {};

TEST_F(Transforms, AnEllipticalArcRotatedLeavesADeletedArcThenAPolyline) {
  auto* arc = alloc<ArcElement>(ELT_ARC);
  arc->centre = {409600, 409600};
  arc->rx = 204800;
  arc->ry = 102400;
  arc->startAngle = 0;
  arc->endAngle = 180000000;
  put(arc);
  // Converted before the turn, as the reference for the polyline that will replace the arc. It
  // never joins the layer, so the test frees it.
  PolylineElement* expected = EEL_XlatArcToPolyline(arc);
  ASSERT_NE(expected, nullptr);
  const MplPoint centre{0, 0};
  EEL_RotateObject(view_, &arc->hdr, &centre, 900, 0);
  const auto kids = children();
  ASSERT_EQ(kids.size(), 2u);
  // The arc isn't unlinked: it stays in the child list with the deleted flag, and the polyline
  // follows it.
  EXPECT_EQ(kids[0], &arc->hdr);
  EXPECT_NE(arc->hdr.flags & ELF_DELETED, 0u);
  ASSERT_EQ(kids[1]->type, ELT_POLYLINE);
  EXPECT_EQ(kids[1]->flags & ELF_DELETED, 0u);
  auto* poly = reinterpret_cast<PolylineElement*>(kids[1]);
  // Has to hold before the loop, which indexes both point arrays with one counter.
  ASSERT_EQ(poly->count, expected->count);
  for (uint32_t i = 0; i < poly->count; ++i) {
    MplPoint p = expected->points[i];
    EEL_RotatePointByAngle(900, &centre, &p);
    EXPECT_EQ(poly->points[i].x, p.x);
    EXPECT_EQ(poly->points[i].y, p.y);
  }
  EEL_FreeObject(&expected->hdr);
  // A circular arc turns its angles instead.
  auto* round = alloc<ArcElement>(ELT_ARC);
  round->rx = round->ry = 4096;
  round->centre = {8192, 0};
  round->endAngle = 90000000;
  put(round);
  // With equal radii no conversion is needed: the centre moves from (8192, 0) to (0, -8192), and
  // 900 tenths add 90000000 to both angles.
  EEL_RotateObject(view_, &round->hdr, &centre, 900, 0);
  EXPECT_EQ(round->centre.x, 0);
  EXPECT_EQ(round->centre.y, -8192);
  EXPECT_EQ(round->startAngle, 90000000);
  EXPECT_EQ(round->endAngle, 180000000);
}

TEST_F(Transforms, SelectionRotationConvertsEllipsesOnce) {
  auto* e = alloc<EllipseElement>(ELT_ELLIPSE);
  e->centre = {409600, 409600};
  // The corner lies one radius from the centre on each axis, here 204800 and 102400, so this is no
  // circle.
  e->corner = {409600 + 204800, 409600 + 102400};
  put(e);
  e->hdr.flags |= ELF_SELECTED;
  PolygonElement* expected = EEL_XlatEllipseToPolygon(e);
  ASSERT_NE(expected, nullptr);
  const MplPoint centre{0, 0};
  EEL_RotateSelectedObjects(view_, &centre, 900, 1);
  const auto kids = children();
  ASSERT_EQ(kids.size(), 2u);
  ASSERT_EQ(kids[1]->type, ELT_POLYGON);
  auto* poly = reinterpret_cast<PolygonElement*>(kids[1]);
  ASSERT_EQ(poly->count, expected->count);
  // One point is enough to tell one turn from two, as a second quarter turn would put it
  // elsewhere.
  MplPoint p = expected->points[0];
  EEL_RotatePointByAngle(900, &centre, &p);
  EXPECT_EQ(poly->points[0].x, p.x) << "turned once, by the walk";
  EXPECT_EQ(poly->points[0].y, p.y);
  EEL_FreeObject(&expected->hdr);
}

TEST_F(Transforms, PastesTurnByTheirKind) {
  const MplPoint centre{0, 0};
  auto* bilevel = alloc<PasteElement>(ELT_PASTE);
  // The initialiser gives x0, x1, y0, y1. The corner (40960, 0) turns to (0, -40960), while the
  // width of 40960 and height of 20480 stay as they are; the turn itself is kept in the angle.
  bilevel->rect = {40960, 81920, 0, 20480};
  put(bilevel);
  EEL_RotateObject(view_, &bilevel->hdr, &centre, 900, 0);
  EXPECT_EQ(bilevel->rect.x0, 0);
  EXPECT_EQ(bilevel->rect.y0, -40960);
  EXPECT_EQ(bilevel->rect.x1, 40960);
  EXPECT_EQ(bilevel->rect.y1, -40960 + 20480);
  EXPECT_EQ(bilevel->angle, 900);
  EEL_RotateObject(view_, &bilevel->hdr, &centre, 3000, 0);
  // 900 + 3000 passes a full turn and leaves 300.
  EXPECT_EQ(bilevel->angle, 300);

  auto* colour = alloc<PasteElement>(ELT_PASTE);
  colour->rect = {40960, 81920, 0, 20480};
  // The colour table is what sets this paste apart from the one above and makes it turn by
  // rotation code.
  colour->colourTable = QEL_CLOR_Alloc(256);
  ASSERT_NE(colour->colourTable, nullptr);
  colour->colourTable->bitsPerPixel = 8;
  // Starts off zero so that the reset to 0 shows.
  colour->angle = 77;
  put(colour);
  // One paste goes through all rows, so the rotation adds up in quarter turns and the order
  // matters: 1, then 1 + 2 = 3, 3 - 1 = 2, 2 - 2 = 0. The 45 degrees of the last row add no
  // quarter.
  struct Turn {
    int32_t angle;
    uint8_t rotation;
  } const turns[] = {{900, 1}, {1800, 3}, {-900, 2}, {-1800, 0}, {450, 0}};
  for (const auto& t : turns) {
    EEL_RotateObject(view_, &colour->hdr, &centre, t.angle, 0);
    EXPECT_EQ(colour->rotation, t.rotation) << t.angle;
    EXPECT_EQ(colour->angle, 0);
    EXPECT_EQ(colour->rect.x0, 40960) << "a colour raster keeps its place";
  }
}

TEST_F(Transforms, LineWidthsScaleOnlyUniformly) {
  // The width starts at 3. Equal factors scale it by their size without the sign, so -2 gives 6,
  // and 0.5 gives 1 because 1.5 loses its fraction. Unequal factors leave it at 3.
  struct Case {
    double sx, sy, width;
  } const cases[] = {{2, 2, 6}, {2, 1, 3}, {-2, -2, 6}, {0.5, 0.5, 1}, {1.00001, 1, 3}, {2, 0, 3}};
  for (const auto& c : cases) {
    LineElement* l = line(0, 0, 4096, 4096);
    l->width = Measurement{0, 3.0};
    const MplPoint o{0, 0};
    EEL_ScaleObject(view_, &l->hdr, &o, c.sx, c.sy);
    const double w = l->width.value;
    EXPECT_EQ(w, c.width) << c.sx << " " << c.sy;
  }
}

TEST_F(Transforms, MirroredArcsRunTheOtherWay) {
  // The arc runs from 0 to 90 degrees. Mirroring x takes an angle a to 180 - a and swaps the ends,
  // giving 90 to 180; mirroring y takes it to 360 - a, giving 270 to 0. Both together are a half
  // turn, which adds 180 and swaps nothing.
  struct Case {
    double sx, sy;
    int32_t start, end;
  } const cases[] = {{-1, 1, 90000000, 180000000},
                     {1, -1, 270000000, 0},
                     {-1, -1, 180000000, 270000000},
                     {2, 2, 0, 90000000}};
  for (const auto& c : cases) {
    auto* arc = alloc<ArcElement>(ELT_ARC);
    arc->rx = arc->ry = 4096;
    arc->endAngle = 90000000;
    put(arc);
    const MplPoint o{0, 0};
    EEL_ScaleObject(view_, &arc->hdr, &o, c.sx, c.sy);
    EXPECT_EQ(arc->startAngle, c.start) << c.sx << " " << c.sy;
    EXPECT_EQ(arc->endAngle, c.end) << c.sx << " " << c.sy;
    // A negative factor must not leave a negative radius.
    EXPECT_GT(arc->rx, 0);
  }
}

struct TransformsReports {
  std::vector<ElementRecord*> elements;
};
// The hook is set as a bare function, so the recorder finds its list through this pointer. Null
// means nobody is listening.
TransformsReports* gReports = nullptr;
void transformsRecordMeasure(void*, ElementRecord* e) {
  if (gReports != nullptr) gReports->elements.push_back(e);
}

TEST_F(Transforms, SelectionReportsToTheMeasurementWindowAndEmptiesTheLists) {
  TransformsReports r;
  gReports = &r;
  eel_SetMeasureHook(transformsRecordMeasure);
  LineElement* a = line(0, 0, 4096, 4096);
  GroupElement* g = group(GRF_UNB);
  LineElement* b = line(0, 0, 8192, 8192, g);
  LineElement* c = line(0, 0, 8192, 8192, g);
  // Gives the undo list an entry, so that the check after the selection shows it being emptied.
  ASSERT_EQ(EEL_AddUndoItem(layer_, UNDO_CREATED, &a->hdr), 0);
  EEL_SelectObject(layer_, &a->hdr);
  EXPECT_EQ(r.elements, (std::vector<ElementRecord*>{&a->hdr})) << "one leaf: that element";
  EXPECT_EQ(desc_->undoList, nullptr);
  r.elements.clear();
  EEL_SelectObject(layer_, &g->hdr);
  // A null element in a report stands for several selected elements.
  EXPECT_EQ(r.elements, (std::vector<ElementRecord*>{&g->hdr, nullptr})) << "a group: several";
  EXPECT_NE(b->hdr.flags & ELF_SELECTED, 0u);
  EXPECT_NE(c->hdr.flags & ELF_SELECTED, 0u);
  r.elements.clear();
  // Moving the selection: three leaves and a group are selected.
  EEL_MoveSelectedObjects(view_, 4096, 0);
  EXPECT_EQ(a->start.x, 4096);
  EXPECT_EQ(b->end.x, 12288);
  EXPECT_EQ(r.elements, (std::vector<ElementRecord*>{nullptr}));
  // The lines now span x 4096 to 12288 and y 0 to 8192, and one unit is added on each side.
  EXPECT_TRUE(merIs(desc_->root->mer, 4095, 12289, -1, 8193)) << "a line's MER reaches one unit further";
  EXPECT_NE(a->hdr.flags & ELF_MODIFIED, 0u);
  r.elements.clear();
  EEL_DeselectAll(layer_);
  EXPECT_EQ(r.elements, (std::vector<ElementRecord*>{nullptr}));
  EXPECT_EQ(EEL_CountSelectedObjects(layer_), 0);
  // By frame: only what lies inside.
  Mer frame{0, 8200, -10, 4100};
  EEL_SelectByFrame(layer_, &frame);
  EXPECT_NE(a->hdr.flags & ELF_SELECTED, 0u) << "moved to 4095..8193, -1..4097: inside";
  EXPECT_EQ(b->hdr.flags & ELF_SELECTED, 0u);
  // The hook stays installed while r ends with this test; with the pointer cleared, later reports
  // are dropped.
  gReports = nullptr;
}

// Factors and coordinates from hostile files end in saturated coordinates.
TEST_F(Transforms, HostileFactorsAndCoordinatesSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double factors[] = {0.0, nan, 1e300, -1e300, std::numeric_limits<double>::infinity()};
  const int32_t coords[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX};
  for (double f : factors)
    for (int32_t v : coords) {
      // Dividing by -2 stays in range even for INT32_MIN, which gives 1073741824.
      LineElement* l = line(v, v, v / -2, INT32_MAX);
      l->width = Measurement{0, 1e300};
      TextElement* t = text("x", v, v);
      t->attr.rotation = v;
      auto* arc = alloc<ArcElement>(ELT_ARC);
      arc->centre = {v, v};
      arc->rx = v;
      arc->ry = INT32_MAX;
      arc->startAngle = v;
      put(arc);
      // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow; INT32_MAX
      // stands in for it.
      const MplPoint o{v == INT32_MIN ? INT32_MAX : -v, v};
      EEL_ScaleObject(view_, &l->hdr, &o, f, f);
      EEL_ScaleObject(view_, &t->hdr, &o, f, -f);
      EEL_ScaleObject(view_, &arc->hdr, &o, f, 1);
      EEL_MoveObject(view_, &l->hdr, v, v);
      EEL_RotateObject(view_, &l->hdr, &o, v, 0);
      EEL_RotateObject(view_, &t->hdr, &o, v, 0);
      // NaN compares unequal even to itself, so equal NaN factors fail the uniformity test and the
      // width keeps its value.
      if (std::isnan(f)) {
        const double w = l->width.value;
        EXPECT_EQ(w, 1e300) << "a NaN factor is not uniform";
      }
      const double h = t->attr.height.value;
      // Whatever the factor, the text height must not end as NaN or infinity.
      EXPECT_TRUE(std::isfinite(h));
    }
  EXPECT_GT(EEL_CountObjects(layer_), 0);
}

}  // namespace
