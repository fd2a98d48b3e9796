// Curve conversions: B-spline point lists checked against python3's
// evaluation of the same weight table, the point counts and limits, and
// arcs and ellipses turned into polylines and polygons.
#include <cmath>
#include <sstream>

#include "element_fixture.h"
#include "tarvex_test.h"

using namespace tarvex::test;

namespace {

// The weight table and segment kinds, evaluated by python3.
const char* kSplineScript = R"(
import sys
def w(kind, t):
    u = 1 - t
    if kind == 0: return [u**3/6, t**3/2 - t**2 + 2/3, (-3*t**3 + 3*t**2 + 3*t + 1)/6, t**3/6]
    if kind == 2: return [u**3, 7*t**3/4 - 9*t**2/2 + 3*t, -11*t**3/12 + 3*t**2/2, t**3/6]
    if kind == 1: return [u**3/4, 7*t**3/12 - 5*t**2/4 + t/4 + 7/12, -t**3/2 + t**2/2 + t/2 + 1/6, t**3/6]
    if kind == -1: return [u**3/6, t**3/2 - t**2 + 2/3, -7*t**3/12 + t**2/2 + t/2 + 1/6, t**3/4]
    if kind == -2: return [u**3/6, 11*t**3/12 - 5*t**2/4 - t/4 + 7/12, -7*t**3/4 + 3*t**2/4 + 3*t/4 + 1/4, t**3]
    if kind == 3: return [u**3/4, 7*t**3/12 - 5*t**2/4 + t/4 + 7/12, -7*t**3/12 + t**2/2 + t/2 + 1/6, t**3/4]
    if kind == -3: return [u**3, 3*t*u*u, 3*t*t*u, t**3]
closed = int(sys.argv[1])
pts = [tuple(map(int, p.split(','))) for p in sys.argv[2:]]
n = len(pts)
if closed:
    segs = [(i, 0) for i in range(n)]
elif n == 4: segs = [(1, -3)]
elif n == 5: segs = [(1, 2), (2, -2)]
elif n == 6: segs = [(1, 2), (2, 3), (3, -2)]
else:
    last = n - 3
    segs = []
    for i in range(1, last + 1):
        k = 2 if i == 1 else -2 if i == last else 1 if i == 2 else -1 if i == last - 1 else 0
        segs.append((i, k))
for i, k in segs:
    for j in range(13):
        ws = w(k, j / 12)
        x = sum(ws[m] * pts[(i - 1 + m) % n][0] for m in range(4))
        y = sum(ws[m] * pts[(i - 1 + m) % n][1] for m in range(4))
        print(int(x), int(y))
)";

// Makes a repeatable curve that moves right by about 100 work units per point and jumps up and
// down: point 0 is (0, -600000) and point 1 is (421945, -399994). A point depends on its index
// alone, so a shorter list is the start of a longer one.
std::vector<MplPoint> controlPoints(int32_t n) {
  std::vector<MplPoint> pts;
  for (int32_t i = 0; i < n; ++i)
    pts.push_back(MplPoint{i * 409600 + (i % 3) * 12345, ((i * 7919) % 13) * 100003 - 600000});
  return pts;
}

}  // namespace

TEST(Curves, SplinePointsMatchPython) {
  TARVEX_REQUIRE_TOOL(kPython);
  for (int32_t closed : {0, 1}) {
    // Starts at the shortest lists that yield points. Open curves of 4, 5 and 6 points each have
    // their own segment list in the script, and 8 is the first open length with a plain inner
    // segment of kind 0.
    for (int32_t n = closed ? 3 : 4; n <= 10; ++n) {
      const auto pts = controlPoints(n);
      std::vector<std::string> argv{kPython, "-c", kSplineScript, std::to_string(closed)};
      for (const MplPoint& p : pts) argv.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
      const ToolResult r = runTool(argv);
      ASSERT_EQ(r.status, 0);
      std::istringstream in(r.out);
      std::vector<MplPoint> expected;
      long long x = 0, y = 0;
      while (in >> x >> y) expected.push_back(MplPoint{int32_t(x), int32_t(y)});
      int32_t count = -1;
      MplPoint* out = EEL_DiscretizeCurve(pts.data(), n, 0, closed, &count);
      ASSERT_NE(out, nullptr);
      // Must stop the test on a difference, because the loop below indexes both lists up to count.
      ASSERT_EQ(count, static_cast<int32_t>(expected.size())) << n << " closed " << closed;
      for (int32_t i = 0; i < count; ++i) {
        // Truncation of the same sums may differ by one unit in the last place.
        EXPECT_NEAR(out[i].x, expected[i].x, 1) << n << " " << i;
        EXPECT_NEAR(out[i].y, expected[i].y, 1) << n << " " << i;
      }
      RMM_Free(out);
    }
  }
}

// Each segment gives 13 points. An open curve has n - 3 segments, so 308 points give 305 * 13 =
// 3965; a closed one has n, so 307 give 3991. One control point more is refused with null in both
// cases. Lists that are too short but not empty return an array with a count of 0, while 0 and -1
// return null.
TEST(Curves, CountsAndLimits) {
  // One more than the largest n used below, so no case reads past the end of the list.
  const auto pts = controlPoints(310);
  struct Case {
    int32_t n;
    int32_t closed;
    bool array;
    int32_t count;
  };
  const Case cases[] = {{4, 0, true, 13},      {3, 0, true, 0},       {308, 0, true, 3965},
                        {309, 0, false, 0},    {307, 1, true, 3991},  {308, 1, false, 0},
                        {2, 1, true, 0},       {1, 1, true, 0},       {0, 0, false, 0},
                        {-1, 1, false, 0},     {5, 0, true, 26},      {7, 1, true, 91}};
  for (const Case& c : cases) {
    int32_t count = -1;
    MplPoint* out = EEL_DiscretizeCurve(pts.data(), c.n, 0, c.closed, &count);
    EXPECT_EQ(out != nullptr, c.array) << c.n << " " << c.closed;
    EXPECT_EQ(count, c.count) << c.n << " " << c.closed;
    RMM_Free(out);
  }
  // Four open control points: from P0 to P3.
  int32_t count = 0;
  MplPoint* out = EEL_DiscretizeCurve(pts.data(), 4, 0, 0, &count);
  // The end points can be compared exactly: at t = 0 the script's weights for this kind are 1, 0,
  // 0, 0 and at t = 1 they are 0, 0, 0, 1.
  ASSERT_EQ(count, 13);
  EXPECT_EQ(out[0].x, pts[0].x);
  EXPECT_EQ(out[0].y, pts[0].y);
  EXPECT_EQ(out[12].x, pts[3].x);
  EXPECT_EQ(out[12].y, pts[3].y);
  RMM_Free(out);
}

TEST(Curves, ArcsAndEllipsesAsPointLists) {
  // A quarter arc of radius 1 work unit: one segment, two points.
  auto* arc = alloc<ArcElement>(4);
  arc->centre = {40960, 40960};
  arc->rx = arc->ry = 4096;
  arc->startAngle = 0;
  // A quarter turn is 90000000, so angles count millionths of a degree. They run towards smaller
  // y, which puts the end point at 40960 - 4096 = 36864.
  arc->endAngle = 90000000;
  // Sets 0x7FFF so that the result can show which bits are dropped: the polyline keeps just the
  // low 13, 0x1FFF.
  arc->style = 0x1FFFu | 0x6000u;
  PolylineElement* line = EEL_XlatArcToPolyline(arc);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->hdr.type, 8);
  EXPECT_EQ(line->count, 2u);
  EXPECT_EQ(line->points[0].x, 40960 + 4096);
  EXPECT_EQ(line->points[1].y, 40960 - 4096);
  EXPECT_EQ(line->style, 0x1FFFu);
  // The conversion leaves the MER empty; a caller that needs it has to calculate it afterwards.
  EXPECT_EQ(line->mer.xmin, EEL_MER_EMPTY);
  EEL_FreeObject(&line->hdr);
  // A zero span gives null.
  arc->endAngle = 0;
  EXPECT_EQ(EEL_XlatArcToPolyline(arc), nullptr);
  EEL_FreeObject(&arc->hdr);
  // A circle of radius 1000 work units: 140 segments; the polygon is closed.
  auto* e = alloc<EllipseElement>(14);
  e->centre = {4096000, 4096000};
  // The corner lies one radius from the centre on each axis, 1000 * 4096 = 4096000.
  e->corner = {4096000 + 4096000, 4096000 + 4096000};
  e->style = 0x1FFFFu;
  e->lineColour = 0x123456;
  PolygonElement* poly = EEL_XlatEllipseToPolygon(e);
  ASSERT_NE(poly, nullptr);
  // The 140 segments need 141 points because the first is repeated at the end, as the next two
  // checks confirm.
  EXPECT_EQ(poly->count, 141u);
  EXPECT_EQ(poly->points[0].x, poly->points[140].x);
  EXPECT_EQ(poly->points[0].y, poly->points[140].y);
  EXPECT_EQ(poly->style, 0x7FFu | 0x4000u);
  EXPECT_EQ(poly->lineColour, 0x123456u);
  EXPECT_EQ(poly->ringCount, 0u);
  EEL_FreeObject(&poly->hdr);
  // Zero and huge radii still give bounded point lists.
  e->corner = e->centre;
  poly = EEL_XlatEllipseToPolygon(e);
  ASSERT_NE(poly, nullptr);
  // A radius of zero still yields one segment, that is a start point and its repetition.
  EXPECT_EQ(poly->count, 2u);
  EEL_FreeObject(&poly->hdr);
  e->centre = {0, 0};
  e->corner = {2147483647, -2147483647};
  poly = EEL_XlatEllipseToPolygon(e);
  ASSERT_NE(poly, nullptr);
  EXPECT_GT(poly->count, 141u);
  EEL_FreeObject(&poly->hdr);
  // The ellipse served three conversions, none of which takes it over, so it is freed here.
  EEL_FreeObject(&e->hdr);
}

// The element pointer is passed by address and the result is read back through it, with type 8
// turned into 9. After the call the test uses e and no longer line. Count and points carry over,
// while colours, style and width come from the pen.
TEST(Curves, PolylineBecomesPolygon) {
  auto* line = alloc<PolylineElement>(8);
  line->points = static_cast<MplPoint*>(RMM_CallocName(3, sizeof(MplPoint), "test", 1));
  line->points[2] = {7, 8};
  line->count = 3;
  ElementRecord* e = &line->hdr;
  PolygonPen pen{};
  pen.width.unit = 0;
  pen.width.value = 3.0;
  pen.lineColour = 1;
  pen.fillColour = 2;
  pen.style = 0x4000;
  ASSERT_EQ(EEL_ConvertPolylineToPolygon(&e, &pen), 0);
  auto* poly = reinterpret_cast<PolygonElement*>(e);
  EXPECT_EQ(poly->hdr.type, 9);
  EXPECT_EQ(poly->count, 3u);
  EXPECT_EQ(poly->points[2].y, 8);
  EXPECT_EQ(poly->fillColour, 2u);
  EXPECT_EQ(poly->style, 0x4000u);
  EEL_FreeObject(e);
  ElementRecord* none = nullptr;
  // A null element is reported as -1 instead of being followed.
  EXPECT_EQ(EEL_ConvertPolylineToPolygon(&none, &pen), -1);
}
