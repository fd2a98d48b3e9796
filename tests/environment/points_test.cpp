// Point and rectangle conversions: ordinates, Windows rectangles and points,
// snapping to the WORK grid, polar vectors, distances, overlap tests, the
// display-block conversions and the scroll arithmetic of a view.
#include <gtest/gtest.h>

#include <memory>

#include "tarvex22.h"

namespace {

// Runs the MPL_ geometry functions on small inputs whose results can be worked out by hand. Tests
// that need a map allocate one and keep it in a PointsMapPtr, whose deleter hands it to
// MPL_FreeMap when the test ends, even after a failed ASSERT; they then set resolutions through
// MPL_SetElemMap or write scale, rotation and unit fields directly. Tests of views build their
// display block with block(). MplRect initialisers are ordered x0, x1, y0, y1, and both end
// ordinates belong to the rectangle.
struct PointsMapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};
using PointsMapPtr = std::unique_ptr<MapRecord, PointsMapFree>;

// Compares the fields directly, so the rectangle checks do not depend on MPL_RectsEqual, which is
// itself under test in RectangleTests.
bool pointsSame(const MplRect& a, const MplRect& b) {
  return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

DisplayBlock block(int w, int h, MplRect view, MplRect extent) {
  DisplayBlock d;
  // Has to come before the assignments, as it sets up the fields that are not assigned here.
  // DisplayBlockConversions relies on this for dspScale, which must start out as one to one.
  QEL_InitDSP(&d);
  d.dspWidth = w;
  d.dspHeight = h;
  d.dspView = view;
  d.dspExtent = extent;
  return d;
}

TEST(Points, XworkOrdinatesRoundHalfAwayFromZero) {
  struct Case {
    int32_t in, out;
  };
  // One WORK unit is 4096 XWORK units, so 2048 is exactly half and rounds to 1, and -2048 to -1.
  // The largest int32 is passed through unscaled, while INT32_MIN is an ordinary value:
  // -2147483648 / 4096 = -524288.
  for (Case c : {Case{2048, 1}, Case{2047, 0}, Case{-2048, -1}, Case{-2047, 0}, Case{2147483647, 2147483647},
                 Case{4096 * 5, 5}, Case{INT32_MIN, -524288}})
    EXPECT_EQ(MPL_ORD_XWORKtoWORK(c.in), c.out) << c.in;
  EXPECT_EQ(MPL_ORD_WORKtoXWORK(3), 12288);
  EXPECT_EQ(MPL_ORD_WORKtoXWORK(2147483647), 2147483647);
  double d = 8192.0, o = 0;
  MPL_DBL_XWORKtoWORK(&d, &o);
  EXPECT_DOUBLE_EQ(o, 2.0);
  MPL_DBL_WORKtoXWORK(&o, &d);
  EXPECT_DOUBLE_EQ(d, 8192.0);
}

TEST(Points, XworkPointToDispWithAFreshMap) {
  PointsMapPtr m(MPL_AllocMap());
  // This conversion takes the floor instead of rounding: 4095 / 4096 becomes 0 and -1 / 4096
  // becomes -1. Going back multiplies by 4096, so the remainder is lost and -1 returns as -4096.
  MplPoint in{4095, -1}, out{};
  MPL_PT_XWORKtoDISP(&in, &out, m.get());
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, -1);
  MplPoint back{};
  MPL_PT_DISPtoXWORK(&out, &back, m.get());
  EXPECT_EQ(back.x, 0);
  EXPECT_EQ(back.y, -4096);
}

TEST(Points, WindowsPointsAndRectangles) {
  // Ordinates beyond 28000 in either direction are clamped on the way to Windows; in this test the
  // opposite conversion passes its small values through unchanged.
  MplPoint p{30000, -30000};
  POINT w{};
  MPL_PT_DISPtoWIN(&p, &w);
  EXPECT_EQ(w.x, 28000);
  EXPECT_EQ(w.y, -28000);
  POINT wp{-5, 7};
  MplPoint dp{};
  MPL_PT_WINtoDISP(&wp, &dp);
  EXPECT_EQ(dp.x, -5);
  EXPECT_EQ(dp.y, 7);
  // A Windows RECT excludes its right and bottom edges, while MplRect includes its last ordinates.
  // Hence right 100 becomes x1 99, and the way back adds the 1 again.
  RECT r{0, 0, 100, 50}, back{};
  MplRect d{};
  MPL_WINtoDISP(&r, &d);
  EXPECT_TRUE(pointsSame(d, MplRect{0, 99, 0, 49}));
  MPL_DISPtoWIN(&d, &back);
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(back.right, 100);
  EXPECT_EQ(back.bottom, 50);
}

TEST(Points, SnappingToTheWorkGridWhenMagnified) {
  PointsMapPtr m(MPL_AllocMap());
  MplPoint p{13, -6};
  MPL_PT_Center(&p, m.get());  // one to one: nothing moves
  EXPECT_EQ(p.x, 13);
  EXPECT_EQ(p.y, -6);
  m->workScaleX = m->workScaleY = MplRatio{4, 1};
  // WORK unit 3 covers DISP 12 ... 15 and snaps to 14; unit -2 covers
  // -8 ... -5.
  for (int x = 12; x <= 15; ++x) {
    // For x the snapped value is (12 + 16 + 1) div 2 = 14, taken from the start of the unit and
    // the start of the next one, so it is the same for all four x values.
    MplPoint q{x, -7};
    MPL_PT_Center(&q, m.get());
    EXPECT_EQ(q.x, 14) << x;
    EXPECT_EQ(q.y, -5) << x;  // (-8 + -4 + 1) div 2, truncating toward zero
  }
  // Ordinates 1 and 2 both lie in WORK unit 0 and snap to (0 + 4 + 1) div 2 = 2, while 6 lies in
  // unit 1 and stays at 6. The y range thus shrinks to a single ordinate.
  MplRect r{1, 6, 1, 2};
  MPL_CenterRect(&r, m.get());
  EXPECT_TRUE(pointsSame(r, MplRect{2, 6, 2, 2}));
}

TEST(Points, WorkPageOrdinatesAndScalars) {
  PointsMapPtr m(MPL_AllocMap());
  MPL_SetElemMap(300, 200, 0, 0, m.get());
  // The PAGE factors follow from the resolutions set above: 1200 / 300 = 4 in x and 1200 / 200 = 6
  // in y, so the point (10, 10) further down becomes (40, 60).
  EXPECT_EQ(MPL_ORD_WORKtoPAGE(10, m.get()), 40);
  EXPECT_EQ(MPL_ORD_PAGEtoWORK(41, m.get()), 10);  // floor of 10.25
  MplPoint p{10, 10}, o{};
  MPL_PT_WORKtoPAGE(&p, &o, m.get());
  EXPECT_EQ(o.x, 40);
  EXPECT_EQ(o.y, 60);
  MPL_PT_PAGEtoWORK(&o, &p, m.get());
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);
  double v = 300.0, w = 0;
  // The return value is the address of the input, not of the result.
  EXPECT_EQ(MPL_DBL_WORKtoPAGE(&v, &w, m.get()), &v);
  EXPECT_DOUBLE_EQ(w, 1200.0);
  MPL_DBL_PAGEtoWORK(&w, &v, m.get());
  EXPECT_DOUBLE_EQ(v, 300.0);
  m->workScaleX = MplRatio{5, 2};
  EXPECT_EQ(MPL_SC_WORKtoDISP(10, m.get()), 25);
  EXPECT_EQ(MPL_SC_DISPtoWORK(10, m.get()), MPL_SC_WORKtoDISP(10, m.get()));
}

TEST(Points, PolarVectors) {
  PointsMapPtr m(MPL_AllocMap());
  // Angles are in tenths of a degree, start on the positive y axis and turn toward positive x: 0
  // gives (0, 100), 900 points along x, and 2250 has both parts negative. At 900 the length comes
  // out as 99, not 100, and the scaled polar form carries the same 99.
  MplPolar in{0, 100}, pol{};
  MplPoint cart{};
  MPL_WORKPOLtoSCALECART(&in, &cart, m.get());
  EXPECT_EQ(cart.x, 0);
  EXPECT_EQ(cart.y, 100);
  in = MplPolar{900, 100};
  MPL_WORKPOLtoSCALECART(&in, &cart, m.get());
  EXPECT_EQ(cart.x, 99);
  EXPECT_EQ(cart.y, 0);
  ASSERT_EQ(MPL_WORKPOLtoSCALEPOL(&in, &pol, m.get()), 0);
  EXPECT_EQ(pol.angle, 900);
  EXPECT_EQ(pol.radius, 99);
  // The sign survives: a vector pointing down and left.
  in = MplPolar{2250, 100};
  MPL_WORKPOLtoSCALECART(&in, &cart, m.get());
  EXPECT_LT(cart.x, 0);
  EXPECT_LT(cart.y, 0);
  in = MplPolar{450, 0};
  pol = MplPolar{-1, -1};
  // A vector of length 0 has no direction, so the call returns -1. The output was preset to -1 to
  // show that its angle is left alone.
  EXPECT_EQ(MPL_WORKPOLtoSCALEPOL(&in, &pol, m.get()), -1);
  EXPECT_EQ(pol.angle, -1);  // not written
  m->viewRotation = 1;
  in = MplPolar{0, 100};
  MPL_WORKPOLtoSCALECART(&in, &cart, m.get());
  EXPECT_EQ(cart.x, 100);  // (0, 100) turned to (100, 0)
  EXPECT_EQ(cart.y, 0);
}

TEST(Points, Distances) {
  MplRect r{0, 10, 0, 10};
  struct Case {
    MplPoint p;
    int32_t d;
  };
  // Points inside or on an edge have distance 0. Beside an edge only one axis counts, and past a
  // corner it is the diagonal: (13, 14) is 3 and 4 away from (10, 10), which gives 5.
  for (Case c : {Case{{13, 14}, 5}, Case{{5, 5}, 0}, Case{{5, 15}, 5}, Case{{5, -3}, 3}, Case{{12, 5}, 2},
                 Case{{-4, 5}, 4}, Case{{-3, -4}, 5}, Case{{0, 0}, 0}, Case{{10, 5}, 0}})
    EXPECT_EQ(MPL_DistPtToRect(&c.p, &r), c.d) << c.p.x << "," << c.p.y;
  // The ends are swapped on both axes, yet the distance must match that of the ordered rectangle.
  MplRect flipped{10, 0, 10, 0};
  MplPoint p{13, 14};
  EXPECT_EQ(MPL_DistPtToRect(&p, &flipped), 5);
  MplPoint a{0, 0}, b{3, 5};
  EXPECT_EQ(MPL_DistPtToPt(&a, &b), 5);  // 5.83 truncated
  // Even the difference along one axis exceeds int32 here, so the result is held at INT32_MAX
  // instead of wrapping.
  MplPoint far1{INT32_MIN, INT32_MIN}, far2{INT32_MAX, INT32_MAX};
  EXPECT_EQ(MPL_DistPtToPt(&far1, &far2), INT32_MAX);
  MplPoint mid{};
  MPL_CalcMidpoint(&a, &b, &mid);
  EXPECT_EQ(mid.x, 1);
  EXPECT_EQ(mid.y, 2);
}

TEST(Points, RectangleTests) {
  MplRect a{0, 10, 0, 10}, b{10, 20, 10, 20}, c{11, 20, 0, 10};
  EXPECT_EQ(MPL_RectsIntersect(&a, &b), 1);  // touching corners
  EXPECT_EQ(MPL_RectsIntersect(&a, &c), 0);
  MplRect inner{2, 10, 0, 3};
  // The inner rectangle is the first argument. Sharing an edge still counts as inside, here at x1
  // = 10 and y0 = 0.
  EXPECT_EQ(MPL_RectInRect(&inner, &a), 1);
  EXPECT_EQ(MPL_RectInRect(&b, &a), 0);
  MplPoint p{10, 0};
  EXPECT_EQ(MPL_PtInRect(&p, &a), 1);
  p.x = 11;
  EXPECT_EQ(MPL_PtInRect(&p, &a), 0);
  MplRect z{1, 2, 3, 4};
  EXPECT_EQ(MPL_InitWorkRect(&z), &z);
  EXPECT_EQ(MPL_WorkRectSet(&z), 0);
  // One nonzero field is enough for a rectangle to count as set; all four zero means unset.
  z.y1 = 1;
  EXPECT_EQ(MPL_PageRectSet(&z), 1);
  EXPECT_EQ(MPL_RectsEqual(&a, &a), 1);
  EXPECT_EQ(MPL_PageRectsEqual(&a, &b), 0);
  MplPoint q1{1, 2}, q2{1, 2};
  EXPECT_EQ(MPL_PtsEqual(&q1, &q2), 1);
}

TEST(Points, OverlapTest) {
  MplRect a{0, 10, 0, 10};
  struct Case {
    MplRect b;
    int r;
  };
  const Case cases[] = {
      {{5, 15, 5, 15}, 1},   // b.x0 and b.y0 inside
      {{5, 15, -5, 20}, 1},  // b spans a vertically
      {{5, 15, 11, 20}, 0},  // below a
      {{-5, 20, 5, 6}, 1},   // b reaches past a on both sides in x
      {{-5, 20, -5, 0}, 0},  // only touches a's y0 from above: not counted there
      {{-5, 20, -5, 5}, 1},
      {{11, 20, 0, 10}, 0},
  };
  // The argument order matters, since the edge rule is not that of MPL_RectsIntersect, where
  // touching is enough: a b that starts above a and ends exactly on its y0 gives 0, and ending at
  // 5 gives 1.
  for (const Case& c : cases) EXPECT_EQ(MPL_PageIntersect(&a, &c.b), c.r) << c.b.x0 << "," << c.b.y0;
  PointsMapPtr m(MPL_AllocMap());
  MplRect disp{0, 10, 0, 10}, page{5, 15, 5, 15};
  EXPECT_EQ(MPL_Intersect(m.get(), &disp, &page), 1);
}

TEST(Points, GrowingAMer) {
  MplRect mer{0, 0, 0, 0}, r{5, 9, 2, 3};
  // An all-zero mer is unset and takes over r whole. A plain union would keep 0 as its lower ends,
  // giving x0 = 0 instead of 5. Later calls take the minimum and maximum per axis.
  MPL_AdjustMER(&mer, &r);
  EXPECT_TRUE(pointsSame(mer, r));
  MplRect more{-1, 7, 1, 8};
  MPL_AdjustMER(&mer, &more);
  EXPECT_TRUE(pointsSame(mer, MplRect{-1, 9, 1, 8}));
  MplRect keep{0, 10, 0, 10}, empty{2147483647, 0, 0, 0};
  MPL_AdjustMER(&keep, &empty);
  EXPECT_TRUE(pointsSame(keep, MplRect{0, 10, 0, 10}));
}

TEST(Points, DisplayBlockConversions) {
  DisplayBlock d = block(100, 50, MplRect{100, 199, 200, 249}, MplRect{0, 999, 0, 499});
  MplRect out{};
  // The view's first corner maps to the display origin: 100 becomes 0 and 199 becomes 99 in x, 200
  // becomes 0 and 249 becomes 49 in y.
  ASSERT_EQ(MPL_PAGEtoDISP_Info(&d.dspView, &out, &d), 0);
  EXPECT_TRUE(pointsSame(out, MplRect{0, 99, 0, 49}));
  MplRect back{};
  MPL_DISPtoPAGE_Info(&out, &back, &d);
  EXPECT_TRUE(pointsSame(back, d.dspView));
  MplPoint p{150, 220}, q{}, r{};
  MPL_PT_PAGEtoDISP_Info(&p, &q, &d);
  EXPECT_EQ(q.x, 50);
  EXPECT_EQ(q.y, 20);
  MPL_PT_DISPtoPAGE_Info(&q, &r, &d);
  EXPECT_EQ(r.x, 150);
  EXPECT_EQ(r.y, 220);
  d.dspScale = 2.0f;
  MPL_PAGEtoDISP_Info(&d.dspView, &out, &d);
  // Corners are scaled as points, so the distance between them is 99 x 2 = 198.
  EXPECT_EQ(out.x1 - out.x0, 198);  // 100 -> 200, 199 -> 398
  d.dspScale = 10000.0f;  // no representation: refused, nothing written
  out = MplRect{7, 7, 7, 7};
  EXPECT_EQ(MPL_PAGEtoDISP_Info(&d.dspView, &out, &d), -1);
  EXPECT_TRUE(pointsSame(out, MplRect{7, 7, 7, 7}));
}

TEST(Points, ResolutionFactors) {
  double f = 0;
  // The factor is the resolution divided by the first argument, with 200 per inch when there is no
  // map. Unit 2 means per centimetre, so the next call gives 200 / 2.54. A first argument of 0
  // gives 1.0 instead of a division by zero.
  MPL_GetResXFactor(1, 1, nullptr, &f);
  EXPECT_DOUBLE_EQ(f, 200.0);
  MPL_GetResXFactor(1, 2, nullptr, &f);
  EXPECT_NEAR(f, 78.74015748031496, 1e-9);
  MPL_GetResXFactor(0, 1, nullptr, &f);
  EXPECT_DOUBLE_EQ(f, 1.0);
  PointsMapPtr m(MPL_AllocMap());
  MPL_SetElemMap(400, 300, 0, 0, m.get());
  MPL_GetResXFactor(1, 1, m.get(), &f);
  EXPECT_DOUBLE_EQ(f, 400.0);
  MPL_GetResYFactor(2, 1, m.get(), &f);
  EXPECT_DOUBLE_EQ(f, 150.0);
  // Now the map's 400 is already per centimetre: asking in unit 2 gives 400 unchanged, and asking
  // per inch gives 400 x 2.54 = 1016.
  m->resolutionUnit = 2;  // resolutions per centimetre
  MPL_GetResXFactor(1, 2, m.get(), &f);
  EXPECT_NEAR(f, 400.0, 1e-9);
  MPL_GetResXFactor(1, 1, m.get(), &f);
  EXPECT_NEAR(f, 1016.0, 1e-9);
}

TEST(Points, ScrollArithmetic) {
  DisplayBlock d = block(100, 50, MplRect{0, 99, 0, 49}, MplRect{0, 999, 0, 499});
  EXPECT_EQ(MPL_GetXscrollPos(&d), 900);  // 99 x 10000 / 1099
  int32_t size = 0, pos = 0;
  // Size uses a larger total than position does: 1099 + 99 = 1198, so 99 x 10000 / 1198 = 826,
  // against 900 above. The two inverse functions below must each use the total that belongs to
  // them.
  EXPECT_EQ(MPL_GetXscrollSize(&d, &size, &pos), 826);
  EXPECT_EQ(size, 826);
  EXPECT_EQ(pos, 826);
  EXPECT_EQ(MPL_GetXscaleSize(&d, 5000), 500);  // (5000 - 826) x 1198 div 10000
  EXPECT_EQ(MPL_GetXpagePos(&d, 5000), 450);    // (5000 - 900) x 1098 div 10000
  int32_t line = 0, page = 0;
  // A line is the fraction 0.1 of the 100 units in view and a page the other 90: 10 x 10000 / 1198
  // = 83 and 90 x 10000 / 1198 = 751. The page step is also the return value.
  EXPECT_EQ(MPL_GetXscrollIncs(&d, 0.1f, &line, &page), 751);
  EXPECT_EQ(line, 83);
  EXPECT_EQ(page, 751);
  // y: T = 49 + 499 + 1, position 49 x 10000 / 549.
  EXPECT_EQ(MPL_GetYscrollPos(&d), 892);
  EXPECT_EQ(MPL_GetYscrollSize(&d, &size, &pos), 49 * 10000 / 598);
  EXPECT_EQ(MPL_GetYscrollIncs(&d, 0.5f, &line, &page), 418);
  EXPECT_EQ(line, 418);
  EXPECT_EQ(MPL_GetYpagePos(&d, 10000), (10000 - 892) * 548 / 10000);
  // Scroll value 0 lies before the thumb's 819, so the result is negative; the division truncates
  // toward zero and gives -48.
  EXPECT_EQ(MPL_GetYscaleSize(&d, 0), -(49 * 10000 / 598) * 598 / 10000);
}

TEST(Points, ScrollPositionStaysBelowTheThumb) {
  // The last views run past the extent, which ends at 999: at 950 partly, at 1000 entirely. The
  // limits on size and position must hold there too.
  for (int v0 = 0; v0 <= 1000; v0 += 50) {
    DisplayBlock d = block(100, 50, MplRect{v0, v0 + 99, 0, 49}, MplRect{0, 999, 0, 499});
    int32_t size = 0, pos = 0;
    MPL_GetXscrollSize(&d, &size, &pos);
    EXPECT_GE(size, 5);
    EXPECT_LE(size, 9999);
    EXPECT_LE(pos, 9999 - size) << v0;
    EXPECT_GE(pos, 0);
  }
  // An empty extent and view still give a valid thumb.
  DisplayBlock e = block(0, 0, MplRect{0, 0, 0, 0}, MplRect{0, 0, 0, 0});
  int32_t size = 0, pos = 0;
  // With all spans 0 the computed size would be 0; the lower limit of 5 still applies.
  MPL_GetXscrollSize(&e, &size, &pos);
  EXPECT_GE(size, 5);
  EXPECT_LE(pos, 9999 - size);
}

}  // namespace
