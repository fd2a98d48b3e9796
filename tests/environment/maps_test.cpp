// Coordinate maps: outward rounding, the setters, rotation codes, and round
// trips between every pair of coordinate spaces under all rotation codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tarvex22.h"

namespace {

// Checks the integer coordinate map, whose scales are kept as fractions, across the spaces WORK,
// SCALE, DISP, PAGE, COMP and XWORK. The early tests fix the rounding, the setters and the
// rotation codes with small worked numbers; the later ones run sweeps over rotation codes and
// compare conversions with each other. Some tests write fields of the record directly to isolate
// one conversion, while others go through the setters, where element resolution and component
// location come before scale, display size and display place. MplRect is filled in the order x0,
// x1, y0, y1, and both ends belong to the rectangle when a display size is counted.
struct MapsMapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};
using MapsMapPtr = std::unique_ptr<MapRecord, MapsMapFree>;

// The caller owns the map through the smart pointer. A failed allocation is only recorded, as
// EXPECT_NE does not end the test, so the null pointer would still reach the caller.
MapsMapPtr newMap() {
  MapsMapPtr m(MPL_AllocMap());
  EXPECT_NE(m, nullptr);
  return m;
}

bool same(const MplRect& a, const MplRect& b) {
  return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

std::string str(const MplRect& r) {
  return "{" + std::to_string(r.x0) + "," + std::to_string(r.x1) + "," + std::to_string(r.y0) + "," +
         std::to_string(r.y1) + "}";
}

TEST(Maps, FreshMapHasTheDefaults) {
  MapsMapPtr m = newMap();
  EXPECT_EQ(m->viewRotation, 0);
  EXPECT_TRUE(same(m->displayRect, MplRect{0, 1, 0, 1}));
  EXPECT_TRUE(same(m->compRect, MplRect{0, 1, 0, 1}));
  EXPECT_EQ(m->resolutionUnit, 1);
  EXPECT_EQ(m->pageResolution, 1200);
  EXPECT_EQ(m->workScaleX.num, 1);
  EXPECT_EQ(m->workScaleX.den, 1);
  EXPECT_EQ(m->workPageY.work, 1);
  EXPECT_EQ(m->compLocation.width, 1);
  EXPECT_EQ(m->displaySize.height, 1);
  EXPECT_EQ(MPL_FreeMap(nullptr), 0);
}

TEST(Maps, FreshMapConvertsRectanglesUnchanged) {
  MapsMapPtr m = newMap();
  // A fresh display area starts at 0, so DISP equals SCALE.
  const MplRect r{-7, 12, 3, 40};
  using Fn = int (*)(const MplRect*, MplRect*, const MapRecord*);
  // With 1/1 factors and no rotation, a conversion that rounds, swaps axes or mistreats the
  // negative edge would show up here.
  for (Fn f : {MPL_WORKtoSCALE, MPL_SCALEtoWORK, MPL_WORKtoPAGE, MPL_PAGEtoWORK, MPL_WORKtoDISP,
               MPL_DISPtoWORK, MPL_PAGEtoDISP, MPL_DISPtoPAGE}) {
    MplRect o{};
    ASSERT_EQ(f(&r, &o, m.get()), 0);
    EXPECT_TRUE(same(o, r)) << str(o);
  }
}

TEST(Maps, ScalingRoundsOutward) {
  MapsMapPtr m = newMap();
  // The fractions are written straight into the record, so the approximation that a setter makes
  // from a floating-point scale plays no part in the result.
  m->workScaleX = MplRatio{3, 2};
  m->workScaleY = MplRatio{3, 2};
  MplRect o{};
  MplRect in{1, 3, 1, 3};
  MPL_WORKtoSCALE(&in, &o, m.get());
  EXPECT_TRUE(same(o, MplRect{2, 5, 2, 5})) << str(o);  // ceil 1.5 = 2, ceil 4.5 = 5
  m->workScaleX = MplRatio{2, 3};
  m->workScaleY = MplRatio{2, 3};
  in = MplRect{-1, 2, -1, 2};
  MPL_WORKtoSCALE(&in, &o, m.get());
  EXPECT_TRUE(same(o, MplRect{-1, 1, -1, 1})) << str(o);  // floor -0.67 = -1, floor 1.33 = 1
}

TEST(Maps, LargeProductsDoNotWrap) {
  MapsMapPtr m = newMap();
  m->workScaleX = MplRatio{2, 3};
  m->workScaleY = MplRatio{2, 3};
  // 1.5e9 x 2 does not fit 32 bits; the result 1e9 does.
  MplRect in{1500000000, 1500000000, -1500000000, -1500000000}, o{};
  MPL_WORKtoSCALE(&in, &o, m.get());
  EXPECT_EQ(o.x0, 1000000000);
  EXPECT_EQ(o.y0, -1000000000);
  // A result beyond the plane saturates instead of wrapping.
  m->workScaleX = MplRatio{4096, 1};
  m->workScaleY = MplRatio{4096, 1};
  in = MplRect{2000000000, 2000000000, -2000000000, -2000000000};
  MPL_WORKtoSCALE(&in, &o, m.get());
  EXPECT_EQ(o.x0, INT32_MAX);
  EXPECT_EQ(o.y0, INT32_MIN);
  // One WORK unit is 4096 XWORK units, so 1000000 would become 4096000000, beyond 32 bits.
  EXPECT_EQ(MPL_ORD_WORKtoXWORK(1000000), INT32_MAX);
  EXPECT_EQ(MPL_ORD_WORKtoXWORK(-1000000), INT32_MIN);
}

TEST(Maps, SaturatingConversionHelper) {
  // NaN has no nearest integer and compares false with any limit, so it needs a result of its own,
  // 0.
  EXPECT_EQ(mpl_DoubleToInt32Sat(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(mpl_DoubleToInt32Sat(1e20), INT32_MAX);
  EXPECT_EQ(mpl_DoubleToInt32Sat(-1e20), INT32_MIN);
  EXPECT_EQ(mpl_DoubleToInt32Sat(std::numeric_limits<double>::infinity()), INT32_MAX);
  EXPECT_EQ(mpl_DoubleToInt32Sat(-2.7), -2);
  // Just below the limit the fraction is dropped, not saturated; -2.7 likewise moves towards zero
  // to -2.
  EXPECT_EQ(mpl_DoubleToInt32Sat(2147483646.9), 2147483646);
  EXPECT_EQ(mpl_Int64ToInt32Sat(int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(mpl_Int64ToInt32Sat(-(int64_t{1} << 40)), INT32_MIN);
  EXPECT_EQ(mpl_Int64ToInt32Sat(-5), -5);
}

TEST(Maps, SetMapAtScaleOneIsOneToOne) {
  MapsMapPtr m = newMap();
  // With the element at the page resolution of 1200, scale 1 needs no enlargement, so the WORK to
  // SCALE factor is exactly 1/1.
  ASSERT_EQ(MPL_SetElemMap(1200, 1200, 0, 0, m.get()), 0);
  ASSERT_EQ(MPL_SetMap(1.0f, 1.0f, 0, 0, m.get()), 0);
  EXPECT_EQ(m->workScaleX.num, 1);
  EXPECT_EQ(m->workScaleX.den, 1);
  EXPECT_EQ(m->workScaleY.num, 1);
  EXPECT_EQ(m->workScaleY.den, 1);
  // The PAGE to SCALE factor combines the WORK to SCALE factor with work over page; as the first
  // is 1/1, only the second remains.
  EXPECT_EQ(m->pageScaleX.num, m->workPageX.work);
  EXPECT_EQ(m->pageScaleX.den, m->workPageX.page);
}

TEST(Maps, SetMapKeepsFineFactorsBelowOne) {
  MapsMapPtr m = newMap();
  ASSERT_EQ(MPL_SetMap(0.3001f, 1.0f, 0, 0, m.get()), 0);
  // 0.3001 x 4096 = 1229.2, which is kept as 1229/4096, about 0.30005.
  EXPECT_EQ(m->workScaleX.num, 1229);
  EXPECT_EQ(m->workScaleX.den, 4096);
  EXPECT_EQ(m->workScaleY.num, 1229);
  EXPECT_EQ(m->workScaleY.den, 4096);
  float s = 0;
  MPL_GetScale(m.get(), &s);
  EXPECT_NEAR(s, 1229.0 / 4096.0, 1e-6);
}

TEST(Maps, SetMapRefusesUnrepresentableScaleAndLeavesTheMap) {
  MapsMapPtr m = newMap();
  ASSERT_EQ(MPL_SetMap(2.0f, 1.0f, 1, 0, m.get()), 0);
  // The copy covers the whole record, so a refused call must not have changed one field before it
  // finds out that the scale does not fit.
  MapRecord before = *m;
  EXPECT_EQ(MPL_SetMap(5000.0f, 1.0f, 0, 0, m.get()), -1);
  EXPECT_EQ(std::memcmp(&before, m.get(), sizeof(MapRecord)), 0);
  // A denominator of 0 is refused as well, with the map unchanged.
  EXPECT_EQ(MPL_SetMapExact(2.0, 1.0, 0, 0, m.get(), 0), -1);
  EXPECT_EQ(MPL_SetElemScale(5000.0, 1.0, 0, 0, m.get()), -1);
  EXPECT_EQ(std::memcmp(&before, m.get(), sizeof(MapRecord)), 0);
}

TEST(Maps, SetMapKeepsDisplaySizeAndCentre) {
  MapsMapPtr m = newMap();
  MPL_SetElemMap(200, 200, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 2000, 1000, m.get());
  MPL_SetMap(1.0f, 1.0f, 0, 0, m.get());
  MPL_SetDISPsize(400, 300, m.get());
  MplRect page{1200, 2399, 1200, 2099};
  MPL_SetDISPloc(&page, m.get());
  MplRect before{};
  // The centre is compared in WORK because SCALE coordinates themselves change with the new factor
  // and rotation.
  MPL_SCALEtoWORK(&m->displayRect, &before, m.get());
  ASSERT_EQ(MPL_SetMap(2.0f, 1.0f, 1, 0, m.get()), 0);
  // The display size counts in SCALE units and survives the change of scale: at the doubled factor
  // the same 400 units cover half as many WORK units.
  EXPECT_EQ(m->displayRect.x1 - m->displayRect.x0 + 1, 400);
  EXPECT_EQ(m->displayRect.y1 - m->displayRect.y0 + 1, 300);
  EXPECT_EQ(m->viewRotation, 1);
  EXPECT_EQ(m->pageRotation, 1);
  MplRect after{};
  MPL_SCALEtoWORK(&m->displayRect, &after, m.get());
  // Rounding outward can shift each edge by a fraction of a unit, hence the tolerance of 1 on the
  // centre.
  EXPECT_NEAR((after.x0 + after.x1) / 2.0, (before.x0 + before.x1) / 2.0, 1.0);
  EXPECT_NEAR((after.y0 + after.y1) / 2.0, (before.y0 + before.y1) / 2.0, 1.0);
}

TEST(Maps, SetMapExactUsesTheGivenDenominator) {
  MapsMapPtr m = newMap();
  ASSERT_EQ(MPL_SetMapExact(0.3001, 1.0, 0, 0, m.get(), 100), 0);
  // 0.3001 x 100 = 30.01 gives 30/100, which is stored reduced as 3/10.
  EXPECT_EQ(m->workScaleX.num, 3);
  EXPECT_EQ(m->workScaleX.den, 10);
  // 1.01 is 101/100 at this denominator and must not be drawn to 1/1. The mirror argument of 1 is
  // stored as 4 in the rotation code.
  ASSERT_EQ(MPL_SetMapExact(1.01, 1.0, 0, 1, m.get(), 100), 0);
  EXPECT_NE(m->workScaleX.num, m->workScaleX.den);  // no snapping to 1/1
  EXPECT_EQ(m->viewRotation, 4);
}

TEST(Maps, ElementMapAndResolutions) {
  MapsMapPtr m = newMap();
  // The code is the quarter turns plus 4 for the mirror: 1 + 4 = 5.
  MPL_SetElemMap(300, 0, 1, 4, m.get());
  EXPECT_EQ(m->compRotation, 5);
  EXPECT_EQ(m->workPageX.work, 300);
  EXPECT_EQ(m->workPageX.page, 1200);
  EXPECT_EQ(m->workPageY.work, 100);  // 0 counts as 100
  EXPECT_EQ(MPL_GetXres(m.get()), 300);
  EXPECT_EQ(MPL_GetYres(m.get()), 100);
  EXPECT_EQ(MPL_GetPAGEres(m.get()), 1200);
  // A missing map answers 200, which differs from the 100 that stands in for a resolution of 0.
  EXPECT_EQ(MPL_GetXres(nullptr), 200);
  EXPECT_EQ(MPL_GetPAGEres(nullptr), 1200);
  MPL_SetResolution(0, 400, 2, 3, m.get());
  EXPECT_EQ(m->workPageX.work, 100);
  EXPECT_EQ(m->resolutionUnit, 2);
  EXPECT_EQ(m->compRotation, 3);
  // The scales replace the resolution pair with a reduced fraction, 1/2 and 2/1, so afterwards the
  // work member no longer holds dots per inch.
  MPL_SetElemScale(0.5, 2.0, 0, 0, m.get());
  EXPECT_EQ(m->workPageX.work, 1);
  EXPECT_EQ(m->workPageX.page, 2);
  EXPECT_EQ(m->workPageY.work, 2);
  EXPECT_EQ(m->workPageY.page, 1);
}

TEST(Maps, ComponentLocation) {
  MapsMapPtr m = newMap();
  // The far edge is start + size - 1: in x, 10 - 5 - 1 = 4. The edges are then put in order as 4
  // to 10, and the width is counted anew as 7.
  MPL_SetCOMPloc(10, 20, -5, 8, m.get());
  EXPECT_TRUE(same(m->compRect, MplRect{4, 10, 20, 27})) << str(m->compRect);
  EXPECT_EQ(m->compLocation.x, 4);
  EXPECT_EQ(m->compLocation.width, 7);
  EXPECT_EQ(m->compLocation.height, 8);
  // Only the start of the page rectangle is used: the component keeps its 7 by 8 units, and the
  // 500 and 70 have no effect.
  MplRect page{100, 500, 60, 70};
  MPL_SetCOMPlocPAGE(&page, m.get());
  EXPECT_TRUE(same(m->compRect, MplRect{100, 106, 60, 67})) << str(m->compRect);
}

TEST(Maps, RotationCodes) {
  // Turns add modulo 4 and the mirror is kept: 5 is mirror plus 1 turn, and 1 + 3 = 4 turns wrap
  // to 0, leaving 4.
  EXPECT_EQ(MPL_RotAdd(5, 3), 4);
  // 1 - 3 = -2 turns wrap to 2.
  EXPECT_EQ(MPL_RotSub(1, 3), 2);
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) {
      int c = MPL_RotAdd(a, b);
      EXPECT_GE(c, 0);
      EXPECT_LE(c, 7);
      // Subtraction has to undo addition for all 64 pairs, mirrored codes included.
      EXPECT_EQ(MPL_RotSub(c, b), a) << a << " " << b;
    }
  int deg = -1, mir = -1, code = -1;
  MPL_MPLRotToDeg(5, &deg, &mir);
  EXPECT_EQ(deg, 90);
  EXPECT_EQ(mir, 1);
  MPL_MPLRotToDeg(4, &deg, &mir);
  EXPECT_EQ(deg, 0);
  EXPECT_EQ(mir, 1);
  // A code outside 0 to 7 gives no turn and no mirror, and both outputs are still written.
  MPL_MPLRotToDeg(9, &deg, &mir);
  EXPECT_EQ(deg, 0);
  EXPECT_EQ(mir, 0);
  MPL_DegToMPLRot(270, 1, &code);
  EXPECT_EQ(code, 7);
  // An angle that is no quarter turn falls back to code 0, unlike the floating-point form, which
  // answers with a code above 7.
  MPL_DegToMPLRot(45, 0, &code);
  EXPECT_EQ(code, 0);
}

TEST(Maps, CombinedRotationAndMirror) {
  MapsMapPtr m = newMap();
  m->viewRotation = 1;
  m->compRotation = 2;
  EXPECT_EQ(MPL_GetRotation(m.get()), 3);
  EXPECT_EQ(MPL_GetMirror(m.get()), 0);
  m->viewRotation = 5;  // mirrored view: quarter turns subtract
  // 5 - 2 = 3 turns, and the mirror adds 4, so the code is 7.
  EXPECT_EQ(MPL_GetRotation(m.get()), ((5 - 2) & 3) | 4);
  EXPECT_EQ(MPL_GetMirror(m.get()), 1);
  m->compRotation = 6;
  // View and component are both mirrored now, and the two mirrors cancel.
  EXPECT_EQ(MPL_GetMirror(m.get()), 0);
  EXPECT_EQ(MPL_GetRotation(nullptr), 0);
  EXPECT_EQ(MPL_GetCOMPRotation(m.get()), 6);
}

TEST(Maps, CheckAndCalcScale) {
  float s = 0;
  // The scale is held between 0.00025 and 100, and NaN ends at the lower limit.
  MPL_CheckScale(0.0f, &s);
  EXPECT_FLOAT_EQ(s, 0.00025f);
  MPL_CheckScale(250.0f, &s);
  EXPECT_FLOAT_EQ(s, 100.0f);
  MPL_CheckScale(std::numeric_limits<float>::quiet_NaN(), &s);
  EXPECT_FLOAT_EQ(s, 0.00025f);
  // The display is 505 by 205 units, of which 5 on each axis are left out, so the work area of
  // 1000 by 500 has to fit into 500 by 200.
  MplRect work{0, 999, 0, 499}, disp{0, 504, 0, 204};
  MPL_CalcScale(&work, &disp, 0, 1.0f, &s);
  EXPECT_FLOAT_EQ(s, 200.0f / 500.0f);  // the height limits: 200 / 500
  MPL_CalcScale(&work, &disp, 1, 1.0f, &s);
  EXPECT_FLOAT_EQ(s, 200.0f / 1000.0f);  // extents exchanged
  // The aspect stretches the width to 2000, so now x is the tighter axis: 500 / 2000 = 0.25
  // against 200 / 500 = 0.4.
  MPL_CalcScale(&work, &disp, 0, 2.0f, &s);
  EXPECT_FLOAT_EQ(s, 500.0f / 2000.0f);
}

TEST(Maps, Angles) {
  MapsMapPtr m = newMap();
  // In tenths of a degree: each quarter turn adds 900 and a mirror another 1800, taken modulo
  // 3600. Code 6 is therefore 1800 + 1800 = 3600, which is 0.
  const int32_t add[8] = {0, 900, 1800, 2700, 1800, 2700, 0, 900};
  for (int code = 0; code < 8; ++code) {
    m->viewRotation = code;
    // The result is not brought back into one full turn: code 3 gives 3500 + 2700 = 6200, and the
    // way back can go negative.
    EXPECT_EQ(MPL_ANG_WORKtoDISP(3500, m.get()), 3500 + add[code]);
    EXPECT_EQ(MPL_ANG_DISPtoWORK(100, m.get()), 100 - add[code]);
  }
  m->viewRotation = 2;
  // These angles count millionths of a degree, so the half turn is 180000000.
  EXPECT_EQ(MPL_XANG_WORKtoDISP(5, m.get()), 180000005);
  EXPECT_EQ(MPL_XANG_DISPtoWORK(5, m.get()), 5 - 180000000);
  m->viewRotation = 7;
  // In this form a mirrored code subtracts the angle from a constant instead of adding one.
  EXPECT_EQ(MPL_XANG_WORKtoDISP(5, m.get()), 450000000 - 5);
  EXPECT_EQ(MPL_XANG_DISPtoWORK(5, m.get()), -450000000 - 5);
  // 450000000 + 2147483648 = 2597483648 does not fit 32 bits.
  EXPECT_EQ(MPL_XANG_WORKtoDISP(INT32_MIN, m.get()), INT32_MAX);  // saturates
  // A code outside 0 ... 7 gives 0 in all four angle forms.
  for (int32_t code : {8, 12, -1}) {
    m->viewRotation = code;
    EXPECT_EQ(MPL_XANG_WORKtoDISP(5, m.get()), 0) << code;
    EXPECT_EQ(MPL_XANG_DISPtoWORK(5, m.get()), 0) << code;
    EXPECT_EQ(MPL_ANG_WORKtoDISP(3500, m.get()), 0) << code;
    EXPECT_EQ(MPL_ANG_DISPtoWORK(100, m.get()), 0) << code;
  }
}

TEST(Maps, ComponentRotationsPlaceTheComponent) {
  MapsMapPtr m = newMap();
  MPL_SetCOMPloc(100, 200, 11, 21, m.get());  // W = 10, H = 20
  struct Case {
    int code;
    MplRect comp;  // WORK {101, 101, 202, 202} in COMP
  };
  // With the offset (1, 2) from the component's origin, code 1 gives x = 10 - 2 = 8 and y = 1. A
  // mirrored code takes its unmirrored partner's x from the width: code 5 has 10 - 8 = 2 and the
  // same y.
  const Case cases[] = {{0, {1, 1, 2, 2}},   {1, {8, 8, 1, 1}},   {2, {9, 9, 18, 18}},
                        {3, {2, 2, 19, 19}}, {4, {9, 9, 2, 2}},   {5, {2, 2, 1, 1}},
                        {6, {1, 1, 18, 18}}, {7, {8, 8, 19, 19}}};
  // The rectangle is a single point, so the exchange of edges under a rotation cannot hide a wrong
  // formula.
  const MplRect work{101, 101, 202, 202};
  for (const Case& c : cases) {
    m->compRotation = c.code;
    MplRect o{}, back{};
    MPL_WORKtoCOMPneg(&work, &o, m.get());
    EXPECT_TRUE(same(o, c.comp)) << c.code << " " << str(o);
    MPL_COMPtoWORK(&o, &back, m.get());
    EXPECT_TRUE(same(back, work)) << c.code << " " << str(back);
  }
  m->compRotation = 0;
  // Less the origin (100, 200) both axes run from -10 to 5; the plain form cuts the negative part
  // to 0, while the neg form keeps it.
  MplRect left{90, 105, 190, 205}, neg{}, clipped{};
  MPL_WORKtoCOMPneg(&left, &neg, m.get());
  MPL_WORKtoCOMP(&left, &clipped, m.get());
  EXPECT_TRUE(same(neg, MplRect{-10, 5, -10, 5})) << str(neg);
  EXPECT_TRUE(same(clipped, MplRect{0, 5, 0, 5})) << str(clipped);
}

// A 300 dpi component of 1000 x 500 at scale 1 (4 SCALE units per WORK unit)
// shown in a 400 x 300 display. The fresh display {0, 1, 0, 1} is WORK
// {0, 1, 0, 1}, which becomes SCALE {0, 4, 0, 4}; resized about its centre to
// 2 x 2 it is {1, 2, 1, 2}, then to 400 x 300 about the same centre.
TEST(Maps, VisibleAreaExtentInDispAndAspect) {
  MapsMapPtr m = newMap();
  MPL_SetElemMap(300, 300, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 1000, 500, m.get());
  ASSERT_EQ(MPL_SetMap(1.0f, 1.0f, 0, 0, m.get()), 0);
  MPL_SetDISPsize(400, 300, m.get());
  EXPECT_TRUE(same(m->displayRect, MplRect{-198, 201, -148, 151})) << str(m->displayRect);
  MplRect r{};
  // SCALE to WORK floors (-49.5 -> -50, 50.25 -> 50, -37, 37.75 -> 37), then x 4 to PAGE.
  ASSERT_EQ(MPL_GetVIEW(&r, m.get()), 0);
  EXPECT_TRUE(same(r, MplRect{-200, 200, -148, 148})) << str(r);
  // The extent {0, 1000, 0, 500} x 4, less the display origin.
  ASSERT_EQ(MPL_GetMER_DISP(&r, m.get()), 0);
  EXPECT_TRUE(same(r, MplRect{198, 4198, 148, 2148})) << str(r);
  float v = 0;
  MPL_GetScale(m.get(), &v);
  // The scale read back is the WORK to SCALE factor, 1200 / 300 = 4, not the 1.0 given to
  // MPL_SetMap.
  EXPECT_FLOAT_EQ(v, 4.0f);
  MPL_GetAspect(m.get(), &v);
  EXPECT_FLOAT_EQ(v, 1.0f);
  ASSERT_EQ(MPL_SetMap(1.0f, 1.5f, 0, 0, m.get()), 0);  // x factor 6/1, y 4/1
  MPL_GetAspect(m.get(), &v);
  EXPECT_FLOAT_EQ(v, 1.5f);
  MPL_GetAspect(nullptr, &v);
  EXPECT_FLOAT_EQ(v, 1.0f);
  MPL_GetScale(nullptr, &v);
  EXPECT_FLOAT_EQ(v, 1.0f);
  // A missing map is an error here, while the scale and aspect above answer 1.
  EXPECT_EQ(MPL_GetVIEW(&r, nullptr), -1);
}

TEST(Maps, MerAndViewInPage) {
  MapsMapPtr m = newMap();
  MPL_SetElemMap(300, 300, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 300, 600, m.get());
  MplRect mer{};
  MPL_GetMER(&mer, m.get());
  // The extent ends at start + size: 300 and 600 units x 4 give 1200 and 2400, not 299 x 4.
  EXPECT_TRUE(same(mer, MplRect{0, 1200, 0, 2400})) << str(mer);
  // The field is set directly so that the location stays as it was, and a quarter turn exchanges
  // the extents.
  m->compRotation = 1;  // the component's x axis runs down the page
  MPL_GetMER(&mer, m.get());
  EXPECT_EQ(mer.x1 - mer.x0, 2400);
  EXPECT_EQ(mer.y1 - mer.y0, 1200);
}

// A turned or mirrored component lies where it lies unturned: a bottom-up
// raster (turned 180 degrees and mirrored) has the extent of the same
// raster stored top down, also in DISP and for the centring.
TEST(Maps, TurnedOrMirroredComponentKeepsItsExtent) {
  for (int32_t code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    MapsMapPtr m = newMap();
    MPL_SetElemMap(300, 300, code & 3, code & 4, m.get());
    MPL_SetCOMPloc(0, 0, 300, 600, m.get());
    MplRect mer{};
    MPL_GetMER(&mer, m.get());
    if ((code & 1) == 0)
      EXPECT_TRUE(same(mer, MplRect{0, 1200, 0, 2400})) << str(mer);
    else
      EXPECT_TRUE(same(mer, MplRect{0, 2400, 0, 1200})) << str(mer);
    ASSERT_EQ(MPL_SetMap(1.0f, 1.0f, 0, 0, m.get()), 0);
    // Position 1 puts the top left corner of the extent at the display's origin, so the extent
    // must start at 0 in DISP for each code; a wrongly turned extent would start elsewhere.
    MPL_CenterImage(100, 50, 1, m.get());
    MplRect disp{};
    ASSERT_EQ(MPL_GetMER_DISP(&disp, m.get()), 0);
    EXPECT_EQ(disp.x0, 0) << str(disp);
    EXPECT_EQ(disp.y0, 0) << str(disp);
  }
}

TEST(Maps, DisplaySizeAndPlace) {
  MapsMapPtr m = newMap();
  MPL_SetDISPsize(100, 50, m.get());
  // The fresh display has its centre at 0.5, and -49 to 50 and -24 to 25 keep it there.
  EXPECT_TRUE(same(m->displayRect, MplRect{-49, 50, -24, 25})) << str(m->displayRect);
  EXPECT_EQ(m->displaySize.width, 100);
  EXPECT_EQ(m->windowLocation.x, -49);
  MplRect page{100, 199, 200, 249};
  MPL_SetDISPloc(&page, m.get());
  EXPECT_TRUE(same(m->displayRect, page)) << str(m->displayRect);
  // The centre of 100 to 199 is 149.5 and is stored as 149.
  EXPECT_EQ(m->pageCentre.x, 149);
  EXPECT_EQ(m->pageCentre.y, 224);
  // The shift moves both edges and the stored page centre, so the two stay in step.
  MPL_MoveDISPloc(10, -20, m.get());
  EXPECT_TRUE(same(m->displayRect, MplRect{110, 209, 180, 229}));
  EXPECT_EQ(m->pageCentre.x, 159);
  EXPECT_EQ(m->pageCentre.y, 204);
}

TEST(Maps, CenterImage) {
  MapsMapPtr m = newMap();
  MPL_SetCOMPloc(0, 0, 1000, 500, m.get());  // extent in SCALE {0, 1000, 0, 500}
  // Position 5 is the middle: (1000 - 200) / 2 = 400 and (500 - 100) / 2 = 200.
  MPL_CenterImage(200, 100, 5, m.get());
  EXPECT_TRUE(same(m->displayRect, MplRect{400, 599, 200, 299})) << str(m->displayRect);
  MPL_CenterImage(200, 100, 1, m.get());
  EXPECT_TRUE(same(m->displayRect, MplRect{0, 199, 0, 99})) << str(m->displayRect);
  // Position 9 is the bottom right: the display starts at 1000 - 200 = 800 and 500 - 100 = 400.
  MPL_CenterImage(200, 100, 9, m.get());
  EXPECT_TRUE(same(m->displayRect, MplRect{800, 999, 400, 499})) << str(m->displayRect);
  MplRect before = m->displayRect;
  MPL_CenterImage(200, 100, 0, m.get());
  EXPECT_TRUE(same(m->displayRect, before));
  MPL_CenterImage(100, 40, 10, m.get());  // only the size changes, about the centre
  EXPECT_EQ(m->displayRect.x1 - m->displayRect.x0 + 1, 100);
  EXPECT_EQ(m->displayRect.y1 - m->displayRect.y0 + 1, 40);
}

TEST(Maps, ConvAndMergeMaps) {
  MapsMapPtr a = newMap(), b = newMap(), t = newMap();
  MPL_SetCOMPloc(10, 20, 101, 201, a.get());
  MPL_SetMap(2.0f, 1.0f, 1, 0, a.get());
  ASSERT_EQ(MPL_ConvMap(2.0, a.get(), t.get()), 0);
  // The component 10 to 110 by 20 to 220 is divided by 2 while the factor is doubled to 4/1, so
  // its picture in SCALE keeps its size.
  EXPECT_TRUE(same(t->compRect, MplRect{5, 55, 10, 110})) << str(t->compRect);
  EXPECT_EQ(t->workScaleX.num, 4);
  EXPECT_EQ(t->workScaleX.den, 1);
  EXPECT_EQ(t->viewRotation, 1);
  EXPECT_EQ(MPL_ConvMap(0.0, a.get(), t.get()), -1);
  MPL_SetElemMap(300, 400, 2, 0, b.get());
  // The view side, rotation and scale, comes from the first map, and the element side, component
  // rotation and resolution, from the second.
  MPL_MergeMap(a.get(), b.get(), t.get());
  EXPECT_EQ(t->viewRotation, 1);
  EXPECT_EQ(t->compRotation, 2);
  EXPECT_EQ(t->workPageY.work, 400);
  // The factor is taken over from a as it is, though b brings another resolution.
  EXPECT_EQ(t->workScaleX.num, 2);
}

TEST(Maps, MapToMapScalesBetweenComponents) {
  MapsMapPtr a = newMap(), b = newMap();
  MPL_SetCOMPloc(0, 0, 101, 101, a.get());   // extent 100
  MPL_SetCOMPloc(50, 50, 201, 201, b.get());  // extent 200
  MplRect r{10, 20, 30, 40};
  // The extents 100 and 200 give a factor of 2, and b's origin is then added: 50 + 2 x 10 = 70 up
  // to 50 + 2 x 40 = 130.
  MPL_MAPtoMAP(&r, a.get(), b.get());
  EXPECT_TRUE(same(r, MplRect{70, 90, 110, 130})) << str(r);
}

TEST(Maps, ScaleToUnrotated) {
  MapsMapPtr m = newMap();
  MPL_SetCOMPloc(0, 0, 100, 50, m.get());
  MplRect s{10, 20, 5, 8}, u{};
  MPL_SCALEtoUNROT(&s, &u, m.get());
  EXPECT_TRUE(same(u, s)) << str(u);
  m->viewRotation = 2;  // SCALE {-20, -10, -8, -5} turns back to {10, 20, 5, 8}
  MplRect turned{-20, -10, -8, -5};
  MPL_SCALEtoUNROT(&turned, &u, m.get());
  EXPECT_TRUE(same(u, s)) << str(u);
}

TEST(Maps, XworkRectanglesCoverWholeWorkUnitsInDisp) {
  MapsMapPtr m = newMap();
  MplRect x{4096, 8191, 0, 4095}, d{}, back{};
  MPL_XWORKtoDISP(&x, &d, m.get());
  EXPECT_TRUE(same(d, MplRect{1, 3, 0, 2})) << str(d);
  MPL_DISPtoXWORK(&d, &back, m.get());
  // The way back gives a larger rectangle than x, since the edges 3 and 2 are multiplied by 4096
  // and the widening done on the way there remains.
  EXPECT_TRUE(same(back, MplRect{4096, 12288, 0, 8192})) << str(back);
  m->workScaleX = m->workScaleY = MplRatio{4, 1};
  MPL_XWORKtoDISP(&x, &d, m.get());
  // The WORK rectangle {1, 3, 0, 2} is settled before scaling: 3 x 4 = 12 and 2 x 4 = 8. Scaling
  // the raw 8191 / 4096 first would end near 8 in x.
  EXPECT_TRUE(same(d, MplRect{4, 12, 0, 8})) << str(d);
}

// ---- Round trips between every pair of spaces (XWORK and DISP meet
// through WORK, whose pairs are checked) ----

using RectFn = int (*)(const MplRect*, MplRect*, const MapRecord*);

// Holds two conversions that undo each other up to rounding, with a name for the failure message.
struct Pair {
  const char* name;
  RectFn there;
  RectFn back;
};

// The XWORK conversions take no map, so this and the next function drop it to fit RectFn.
int xworkToWork(const MplRect* in, MplRect* out, const MapRecord*) { return MPL_XWORKtoWORK(in, out); }
int workToXwork(const MplRect* in, MplRect* out, const MapRecord*) { return MPL_WORKtoXWORK(in, out); }

// WORK to COMP uses the form that keeps negative values: the clipping form would lose points left
// of or above the component, and they could not come back.
const Pair kPairs[] = {
    {"WORK-SCALE", MPL_WORKtoSCALE, MPL_SCALEtoWORK}, {"SCALE-DISP", MPL_SCALEtoDISP, MPL_DISPtoSCALE},
    {"WORK-DISP", MPL_WORKtoDISP, MPL_DISPtoWORK},   {"WORK-COMP", MPL_WORKtoCOMPneg, MPL_COMPtoWORK},
    {"WORK-PAGE", MPL_WORKtoPAGE, MPL_PAGEtoWORK},   {"PAGE-COMP", MPL_PAGEtoCOMP, MPL_COMPtoPAGE},
    {"PAGE-DISP", MPL_PAGEtoDISP, MPL_DISPtoPAGE},   {"WORK-XWORK", workToXwork, xworkToWork}};

// The size of one unit along one axis of the source space, measured in the
// target space (a quarter turn may carry it to the other axis there).
double axisUnit(RectFn f, const MapRecord* m, bool xAxis) {
  // A length of 200000 units makes the rounding of the ends negligible in the measured ratio.
  MplRect a = xAxis ? MplRect{-100000, 100000, 0, 0} : MplRect{0, 0, -100000, 100000}, b{};
  f(&a, &b, m);
  return std::max(b.x1 - b.x0, b.y1 - b.y0) / 200000.0;
}

// A round trip through a finer space lands within one unit; through a
// coarser one, within one unit of the coarser space.
double tolerance(double unit) { return unit >= 1.0 ? 1.0 : std::ceil(1.0 / unit) + 1.0; }

TEST(Maps, EverySpacePairRoundTripsWithinOneUnit) {
  struct Setup {
    int xres, yres;
    float scale, aspect;
  };
  // The setups mix equal and unequal resolutions, enlarging and reducing scales, and aspects on
  // both sides of 1, as errors in one axis cancel too easily when both factors agree.
  const Setup setups[] = {{300, 300, 1.0f, 1.0f}, {200, 400, 2.5f, 1.0f}, {400, 300, 0.37f, 1.5f},
                          {1200, 1200, 4.0f, 0.5f}, {150, 150, 0.1f, 1.0f}};
  for (const Setup& s : setups)
    for (int comp = 0; comp < 8; ++comp)
      for (int view = 0; view < 8; ++view) {
        MapsMapPtr m = newMap();
        MPL_SetElemMap(s.xres, s.yres, comp & 3, comp & 4, m.get());
        // The component starts away from the origin, with a negative y, so that a forgotten or
        // wrongly signed offset shows.
        MPL_SetCOMPloc(37, -11, 4001, 2999, m.get());
        ASSERT_EQ(MPL_SetMap(s.scale, s.aspect, view & 3, view & 4, m.get()), 0);
        MPL_SetDISPsize(640, 480, m.get());
        MplRect page{100, 2000, 300, 1900};
        MPL_SetDISPloc(&page, m.get());
        for (const Pair& p : kPairs) {
          // For a unit that shrinks to 0.25 in the target, ceil(4) + 1 = 5 units are allowed; a
          // unit that does not shrink allows 1.
          const double tolAx = tolerance(axisUnit(p.there, m.get(), true));
          const double tolAy = tolerance(axisUnit(p.there, m.get(), false));
          const double tolBx = tolerance(axisUnit(p.back, m.get(), true));
          const double tolBy = tolerance(axisUnit(p.back, m.get(), false));
          // The grid reaches past the component on all sides, so outside points and negative
          // coordinates are covered too.
          for (int x = -700; x <= 4700; x += 337)
            for (int y = -500; y <= 3100; y += 421) {
              MplRect a{x, x, y, y}, b{}, a2{};
              p.there(&a, &b, m.get());
              p.back(&b, &a2, m.get());
              EXPECT_LE(std::abs(a2.x0 - x), tolAx) << p.name << " comp " << comp << " view " << view;
              EXPECT_LE(std::abs(a2.y0 - y), tolAy) << p.name << " comp " << comp << " view " << view;
              // The same numbers are now read as coordinates of the second space, so the trip
              // starts with the back conversion and needs the other tolerances.
              MplRect c{x, x, y, y}, d{}, c2{};
              p.back(&c, &d, m.get());
              p.there(&d, &c2, m.get());
              EXPECT_LE(std::abs(c2.x0 - x), tolBx) << p.name << " back, comp " << comp << " view " << view;
              EXPECT_LE(std::abs(c2.y0 - y), tolBy) << p.name << " back, comp " << comp << " view " << view;
            }
        }
      }
}

TEST(Maps, PointsAgreeWithRectangles) {
  // A reducing view, and one at one to one (whose points are only turned
  // and moved), in every rotation and mirror; the display moved far off
  // so that the move itself saturates.
  for (int kase = 0; kase < 16; ++kase) {
    const bool unit = kase >= 8;
    const int view = kase & 7;
    MapsMapPtr m = newMap();
    MPL_SetElemMap(300, 200, 1, 4, m.get());
    MPL_SetCOMPloc(0, 0, 3000, 2000, m.get());
    if (unit) {
      // For one to one, the scale is y's work over page and the aspect the ratio of x to y: 200 /
      // 1200 and 0.25 / (1/6) = 1.5. The factors are then 1/6 x 6 and 1/6 x 1.5 x 4, both 1.
      const double sy = double(m->workPageY.work) / double(m->workPageY.page);
      const double sx = double(m->workPageX.work) / double(m->workPageX.page);
      MPL_SetMap(float(sy), float(sx / sy), view & 3, view & 4, m.get());
      // The scale went through float, so the test first makes sure that the fractions really came
      // out as 1/1.
      ASSERT_EQ(m->workScaleX.num, m->workScaleX.den);
      ASSERT_EQ(m->workScaleY.num, m->workScaleY.den);
    } else {
      MPL_SetMap(0.75f, 1.25f, view & 3, view & 4, m.get());
    }
    MPL_SetDISPsize(800, 600, m.get());
    // With the display origin near two thousand million, taking it from a point can pass the
    // 32-bit range.
    if (unit && (view & 1) != 0) MPL_MoveDISPloc(-2000000000, 2000000000, m.get());
    std::vector<MplPoint> pts;
    for (int x = -1000; x < 4000; x += 211)
      for (int y = -1000; y < 3000; y += 307) pts.push_back(MplPoint{x, y});
    pts.push_back(MplPoint{INT32_MAX, INT32_MIN});  // the 64-bit path
    pts.push_back(MplPoint{-900000000, 900000000});
    std::vector<MplPoint> batch(pts.size());
    // The batch form is checked against the single-point form, and that against a rectangle of no
    // extent, so all three must round and saturate alike.
    mpl_PointsWORKtoDISP(pts.data(), batch.data(), pts.size(), m.get());
    for (size_t i = 0; i < pts.size(); ++i) {
      MplPoint p = pts[i], d{}, w{};
      MplRect r{p.x, p.x, p.y, p.y}, rd{};
      MPL_PT_WORKtoDISP(&p, &d, m.get());
      MPL_WORKtoDISP(&r, &rd, m.get());
      EXPECT_EQ(d.x, rd.x0) << kase;
      EXPECT_EQ(d.y, rd.y0) << kase;
      EXPECT_EQ(batch[i].x, d.x) << kase << " " << i;
      EXPECT_EQ(batch[i].y, d.y) << kase << " " << i;
      MPL_PT_DISPtoWORK(&d, &w, m.get());
      // This overwrites r, which is no longer needed as input, with the way back of the rectangle.
      MPL_DISPtoWORK(&rd, &r, m.get());
      EXPECT_EQ(w.x, r.x0);
      EXPECT_EQ(w.y, r.y0);
    }
    // In place.
    mpl_PointsWORKtoDISP(pts.data(), pts.data(), pts.size(), m.get());
    // The points were overwritten by their own results, so the separate batch from before serves
    // as the reference.
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i].x, batch[i].x);
  }
}

}  // namespace
