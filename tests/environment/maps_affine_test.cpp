// The floating-point map of a view: matrix building, inversion and products,
// point and rectangle conversions, rotations with any angle, the display-block
// forms, the Windows limits and the members that answer 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "tarvex22.h"

namespace {

// Checks the floating-point map by setting it up through its setters, converting points or
// rectangles, and comparing with results worked out by hand. AffinePtr owns the map in tests that
// need one and returns it through MPL_Srv_FreeMap. A fresh map adds 1 to both coordinates, and
// scale, mirror and rotation act after that offset, so expected values start from p + 1. MplFRect
// and MplIRect are filled in the order x0, y0, x1, y1, unlike MplRect, which is x0, x1, y0, y1.
struct AffineFree {
  void operator()(AffineMap* m) const { MPL_Srv_FreeMap(m); }
};
using AffinePtr = std::unique_ptr<AffineMap, AffineFree>;

TEST(MapsAffine, FreshMapMovesTheOriginToOneOne) {
  AffinePtr m(MPL_Set_Alloc());
  ASSERT_NE(m, nullptr);
  MplFPoint p{0, 0}, q{}, r{};
  MPL_Cvt_fPt(&p, &q, m.get());
  EXPECT_DOUBLE_EQ(q.x, 1.0);
  EXPECT_DOUBLE_EQ(q.y, 1.0);
  MPL_CvtInv_fPt(&q, &r, m.get());
  EXPECT_DOUBLE_EQ(r.x, 0.0);
  EXPECT_DOUBLE_EQ(r.y, 0.0);
  int32_t unit = 0;
  MPL_Get_Unit(&unit, m.get());
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(MPL_Srv_FreeMap(nullptr), 0);
}

TEST(MapsAffine, ScalesAndRotations) {
  AffinePtr m(MPL_Set_Alloc());
  // The offset comes before the factors: (1, 1) becomes (2, 2), then (2 x 2, 2 x 3) = (4, 6).
  MPL_Set_ScaleXY(2, 3, m.get());
  MplFPoint p{1, 1}, q{};
  MPL_Cvt_fPt(&p, &q, m.get());
  EXPECT_DOUBLE_EQ(q.x, 4.0);
  EXPECT_DOUBLE_EQ(q.y, 6.0);
  // The aspect multiplies the y factor here: x gets 2 and y gets 2 x 1.5 = 3.
  MPL_Set_ScaleAspect(2, 1.5, m.get());
  double sx = 0, sy = 0;
  MPL_Get_ScaleXY(&sx, &sy, m.get());
  EXPECT_DOUBLE_EQ(sx, 2.0);
  EXPECT_DOUBLE_EQ(sy, 3.0);
  float aspect = 0, scale = 0;
  MPL_Get_Aspect(m.get(), &aspect);
  MPL_Get_Scale(m.get(), &scale);
  // The aspect read back is x over y, 2 / 3, so it is the reciprocal of the 1.5 that was passed
  // in.
  EXPECT_FLOAT_EQ(aspect, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(scale, 2.0f);
  // A quarter turn: (x, y) -> (-y, x) around the offset point.
  MPL_Set_ScaleXY(1, 1, m.get());
  MPL_Set_Rotation(std::numbers::pi / 2, 1, m.get());
  // The offset makes (2, 0) into (3, 1), and the quarter turn makes that (-1, 3).
  p = MplFPoint{2, 0};
  MPL_Cvt_fPt(&p, &q, m.get());
  EXPECT_NEAR(q.x, -1.0, 1e-12);
  EXPECT_NEAR(q.y, 3.0, 1e-12);
  MplFPoint back{};
  MPL_CvtInv_fPt(&q, &back, m.get());
  EXPECT_NEAR(back.x, 2.0, 1e-12);
  EXPECT_NEAR(back.y, 0.0, 1e-12);
  MplFRotation rot{};
  MPL_Get_Rotation(&rot, m.get());
  EXPECT_EQ(rot.code, 1);
}

TEST(MapsAffine, MirrorIsPartOfTheMatrix) {
  AffinePtr m(MPL_Set_Alloc());
  MPL_Set_Mirror(1, m.get());
  EXPECT_EQ(MPL_Get_Mirror(m.get()), 1);
  MplFPoint p{3, 2}, q{};
  MPL_Cvt_fPt(&p, &q, m.get());
  // The offset gives (4, 3), and the mirror then negates x only.
  EXPECT_DOUBLE_EQ(q.x, -4.0);
  EXPECT_DOUBLE_EQ(q.y, 3.0);
  MPL_Set_ScaleXY(2, 2, m.get());  // a later rebuild keeps the mirror
  MPL_Cvt_fPt(&p, &q, m.get());
  EXPECT_DOUBLE_EQ(q.x, -8.0);
  MPL_Set_Mirror(0, m.get());
  EXPECT_EQ(MPL_Get_Mirror(m.get()), 0);
  MPL_Cvt_fPt(&p, &q, m.get());
  EXPECT_DOUBLE_EQ(q.x, 8.0);
}

TEST(MapsAffine, MatricesInvertAndMultiply) {
  // The first four entries are the linear part, the next two the translation, and the last three
  // stay 0, 0, 1.
  const double a[9] = {2, 1, 1, 3, 5, -7, 0, 0, 1};
  double inv[9], prod[9];
  ASSERT_EQ(MPL_Srv_InvertMatrix(inv, a), 0);
  MPL_Srv_MultMatrices(prod, a, inv);
  const double identity[9] = {1, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], identity[i], 1e-12) << i;
  // Its determinant is 1 x 4 - 2 x 2 = 0, so no inverse exists.
  const double singular[9] = {1, 2, 2, 4, 0, 0, 0, 0, 1};
  double out[9] = {42};
  EXPECT_EQ(MPL_Srv_InvertMatrix(out, singular), -1);
  EXPECT_EQ(out[0], 42);  // not written
  // b applied first, then a: a translation after a doubling.
  const double twice[9] = {2, 0, 0, 2, 0, 0, 0, 0, 1};
  const double shift[9] = {1, 0, 0, 1, 5, 7, 0, 0, 1};
  AffinePtr m(MPL_Set_Alloc());
  // (1, 1) is doubled to (2, 2) and then shifted by (5, 7) to (7, 9); the other order would give
  // (12, 16).
  ASSERT_EQ(MPL_Srv_BuildMap(m.get(), shift, twice), 0);
  MplFPoint p{1, 1}, q{};
  MPL_Cvt_fPt(&p, &q, m.get());
  EXPECT_DOUBLE_EQ(q.x, 7.0);
  EXPECT_DOUBLE_EQ(q.y, 9.0);
  double before[9];
  std::memcpy(before, m->inverse, sizeof before);
  EXPECT_EQ(MPL_Srv_BuildMap(m.get(), singular, twice), -1);
  // Only the inverse is compared, so nothing is established here about the forward matrix after a
  // failed build.
  EXPECT_EQ(std::memcmp(before, m->inverse, sizeof before), 0);  // the previous inverse stays
}

TEST(MapsAffine, IntegerAndRectangleForms) {
  AffinePtr m(MPL_Set_Alloc());
  MPL_Set_ScaleXY(0.5, -1.5, m.get());
  MplPoint p{3, 3}, q{};
  MPL_Cvt_iPt(&p, &q, m.get());
  EXPECT_EQ(q.x, 2);   // (3 + 1) x 0.5
  EXPECT_EQ(q.y, -6);  // (3 + 1) x -1.5
  MplFRect r{0, 0, 2, 2}, o{};
  MPL_Cvt_fRect(&r, &o, m.get());
  EXPECT_DOUBLE_EQ(o.y0, -1.5);
  EXPECT_DOUBLE_EQ(o.y1, -4.5);  // not normalised
  // These entries map y to 10 - y, so the edges 0 and 2 become 10 and 8 and must be exchanged to
  // stay in order.
  const double entries[6] = {1, 0, 0, -1, 10, 10};
  MplFRect x{};
  MPL_Xlat_FRECT(&x, &r, entries);
  EXPECT_DOUBLE_EQ(x.y0, 8.0);  // normalised
  EXPECT_DOUBLE_EQ(x.y1, 10.0);
  MplIRect ir{0, 0, 2, 2}, io{};
  MPL_Xlat_IRECT(&io, &ir, entries);
  EXPECT_EQ(io.y0, 8);
  EXPECT_EQ(io.y1, 10);
  MplFPoint fp{1, 2}, fq{};
  MPL_Xlat_FPOINT(&fq, &fp, entries);
  EXPECT_DOUBLE_EQ(fq.y, 8.0);
  MplPoint big{0, 0}, bq{};
  const double huge[6] = {1, 0, 0, 1, 1e30, -1e30};
  MPL_Xlat_IPOINT(&bq, &big, huge);
  EXPECT_EQ(bq.x, INT32_MAX);  // saturates
  EXPECT_EQ(bq.y, INT32_MIN);
}

TEST(MapsAffine, ElementMapsAndResolutions) {
  AffinePtr m(MPL_Set_Alloc());
  MPL_Set_fElemMap(300, 0, 0.0, 0, m.get());  // no page resolution: 1200
  double sx, sy;
  MPL_Get_ScaleXY(&sx, &sy, m.get());
  EXPECT_DOUBLE_EQ(sx, 0.25);
  // A y resolution of 0 counts as 100, hence 100 / 1200.
  EXPECT_DOUBLE_EQ(sy, 100.0 / 1200.0);
  EXPECT_DOUBLE_EQ(MPL_Get_fXres(m.get()), 300.0);
  EXPECT_DOUBLE_EQ(MPL_Get_fPAGEres(m.get()), 1200.0);
  // The page resolution stays 1200, so the factors become 2400 / 1200 and 1200 / 1200.
  MPL_Set_Resolution(2400, 1200, 2, 0, m.get());
  MPL_Get_ScaleXY(&sx, &sy, m.get());
  EXPECT_DOUBLE_EQ(sx, 2.0);
  EXPECT_DOUBLE_EQ(sy, 1.0);
  double f = 0;
  MPL_Get_ResXFactor(1, 2, m.get(), &f);  // per centimetre, unit 2
  EXPECT_NEAR(f, 2400.0, 1e-9);
  MPL_Get_ResXFactor(0, 1, m.get(), &f);
  EXPECT_DOUBLE_EQ(f, 1.0);
  // Without a map the resolution falls back to 100.
  MPL_Get_ResYFactor(2, 1, nullptr, &f);
  EXPECT_DOUBLE_EQ(f, 100.0);
  AffinePtr t(MPL_Set_Alloc());
  // The factor multiplies the scale of the source map: 2 x 3 = 6 in the target.
  MPL_Mod_ConvMap(3.0, m.get(), t.get());
  MPL_Get_ScaleXY(&sx, &sy, t.get());
  EXPECT_DOUBLE_EQ(sx, 6.0);
}

TEST(MapsAffine, RotationsWithAnyAngle) {
  int32_t code = -1;
  MPL_Srv_fDegToMPLRot(45.0, 1, &code);
  // 12 is 4 for the mirror plus 8, a value that no quarter-turn code from 0 to 7 reaches.
  EXPECT_EQ(code, 12);
  MPL_Srv_fDegToMPLRot(-0.0, 0, &code);
  EXPECT_EQ(code, 0);
  MPL_Srv_fDegToMPLRot(270.0, 0, &code);
  EXPECT_EQ(code, 3);
  double deg = 0;
  int32_t mirror = 0;
  MPL_Srv_fMPLRotToDeg(6, &deg, &mirror);
  EXPECT_DOUBLE_EQ(deg, 180.0);
  EXPECT_EQ(mirror, 1);
  MplFRotation s = MPL_Srv_fRotAdd(MplFRotation{1.0, 5}, MplFRotation{0.5, 1});
  EXPECT_DOUBLE_EQ(s.angle, 1.5);
  // The angles add up, but the code keeps only the combined mirror: 5 and 1 give 4, and below, 5
  // and 4 cancel to 0.
  EXPECT_EQ(s.code, 4);
  s = MPL_Srv_fRotSub(MplFRotation{1.0, 5}, MplFRotation{0.5, 4});
  EXPECT_DOUBLE_EQ(s.angle, 0.5);
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(MPL_Srv_TestAng(1, 2, 3, 3), 0);
  EXPECT_EQ(MPL_Srv_TestAng(1, 2, 3, 4), -1);
}

TEST(MapsAffine, RectanglesAndPoints) {
  MplFRect r{0, 0, 10, 10};
  MplFPoint p{13, 14};
  // The nearest point is the corner (10, 10), so the offsets 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(MPL_Srv_fDistPtToRect(&p, &r), 5.0);
  p = MplFPoint{5, 5};
  EXPECT_DOUBLE_EQ(MPL_Srv_fDistPtToRect(&p, &r), 0.0);
  p = MplFPoint{NAN, 5};
  // A NaN coordinate gives -1, which no real distance can be.
  EXPECT_DOUBLE_EQ(MPL_Srv_fDistPtToRect(&p, &r), -1.0);
  MplFPoint a{0, 0}, b{3, 4}, mid{};
  EXPECT_DOUBLE_EQ(MPL_Srv_fDistPtToPt(&a, &b), 5.0);
  MPL_Srv_fCalcMidpoint(&a, &b, &mid);
  EXPECT_DOUBLE_EQ(mid.x, 1.5);
  MplFRect inner{1, 1, 2, 2}, touching{10, 10, 20, 20};
  EXPECT_EQ(MPL_Srv_fRectInRect(&inner, &r), 1);
  // Sharing just the corner (10, 10) counts as intersecting.
  EXPECT_EQ(MPL_Srv_fRectsIntersect(&r, &touching), 1);
  EXPECT_EQ(MPL_Srv_fPtInRect(&b, &r), 1);
  // Negative zero must count as zero, so an all-zero rectangle is unset whatever the signs.
  MplFRect zero{-0.0, 0.0, -0.0, 0.0};
  EXPECT_EQ(MPL_Srv_fRectSet(&zero), 0);
  MplIRect mer{0, 0, 0, 0}, add{1, 2, 3, 4};
  MPL_Mod_Adjust_iMER(&mer, &add);
  // An all-zero rectangle is replaced, not united with the new one; a union would have left x0 at
  // 0.
  EXPECT_EQ(mer.x0, 1);
  EXPECT_EQ(mer.y1, 4);
  MplIRect empty{2147483647, 0, 0, 0};
  MPL_Mod_Adjust_iMER(&mer, &empty);
  EXPECT_EQ(mer.x0, 1);
  MplFRect fmer{0, 0, 0, 0}, fadd{-1, -2, 3, 4};
  MPL_Mod_Adjust_fMER(&fmer, &fadd);
  MplFRect more{-5, 0, 1, 9};
  MPL_Mod_Adjust_fMER(&fmer, &more);
  EXPECT_DOUBLE_EQ(fmer.x0, -5);
  EXPECT_DOUBLE_EQ(fmer.y1, 9);
  AffinePtr m(MPL_Set_Alloc());
  MplFRect bb{-1, -1, 5, 5};  // becomes {0, 0, 6, 6} through the fresh map
  EXPECT_EQ(MPL_Srv_fIntersect(m.get(), &r, &bb), 1);
}

TEST(MapsAffine, WindowsLimits) {
  MplFPoint p{7.0, -30000000000.0}, q{};
  // Values are held within -28000 to 28000, and the fraction is dropped, so 12.7 below becomes 12.
  MPL_Cvt_fPT_DISPtoWIN(&p, &q);
  EXPECT_DOUBLE_EQ(q.x, 7.0);
  EXPECT_DOUBLE_EQ(q.y, -28000.0);
  p = MplFPoint{5e20, 12.7};
  MPL_Cvt_fPT_DISPtoWIN(&p, &q);
  EXPECT_DOUBLE_EQ(q.x, 28000.0);
  EXPECT_DOUBLE_EQ(q.y, 12.0);
  MplPoint ip{30000, -30000};
  POINT w{};
  MPL_Cvt_iPT_DISPtoWIN(&ip, &w);
  EXPECT_EQ(w.x, 28000);
  EXPECT_EQ(w.y, -28000);
  RECT wr{0, 0, 100, 50}, back{};
  MplFRect fr{};
  MPL_Cvt_fWINtoDISP(&wr, &fr);
  // The right and bottom of a RECT lie one past the last pixel, while the display form includes
  // it: 100 becomes 99, and the way back adds the 1 again.
  EXPECT_DOUBLE_EQ(fr.x1, 99.0);
  EXPECT_DOUBLE_EQ(fr.y1, 49.0);
  MPL_Cvt_fDISPtoWIN(&fr, &back);
  EXPECT_EQ(back.right, 100);
  EXPECT_EQ(back.bottom, 50);
}

TEST(MapsAffine, CentringWhenMagnified) {
  AffinePtr m(MPL_Set_Alloc());
  MplFPoint p{2, -3};
  MPL_Cvt_PT_Center(&p, m.get());
  EXPECT_DOUBLE_EQ(p.x, 2.0);
  MPL_Set_ScaleXY(1.5, 1, m.get());
  MPL_Cvt_PT_Center(&p, m.get());
  EXPECT_DOUBLE_EQ(p.x, 3.0);
  EXPECT_DOUBLE_EQ(p.y, -3.0);
  MplFRect r{5, 5, -2, 1};
  MPL_Srv_fCenterRect(&r, m.get());
  // The corners arrive reversed: 5 and -2 come back in order, and the far edge on each axis lies
  // one beyond the larger input, 5 + 1 = 6.
  EXPECT_DOUBLE_EQ(r.x0, -2.0);
  EXPECT_DOUBLE_EQ(r.x1, 6.0);
  EXPECT_DOUBLE_EQ(r.y1, 6.0);
}

TEST(MapsAffine, DisplayBlockForms) {
  DisplayBlock d;
  QEL_InitDSP(&d);
  d.dspScale = 2.0f;
  MplFPoint p{10, 20}, q{}, r{};
  MPL_Cvt_fPT_PAGEtoDISP_Info(&p, &q, &d);
  EXPECT_DOUBLE_EQ(q.x, 22.0);  // (10 + 1) x 2
  EXPECT_DOUBLE_EQ(q.y, 42.0);
  MPL_Cvt_fPT_DISPtoPAGE_Info(&q, &r, &d);
  EXPECT_NEAR(r.x, 10.0, 1e-12);
  d.dspRotation = 1;  // a quarter turn
  MPL_Cvt_fPT_PAGEtoDISP_Info(&p, &q, &d);
  // (11, 21) x 2 = (22, 42), which the quarter turn makes (-42, 22).
  EXPECT_NEAR(q.x, -42.0, 1e-9);
  EXPECT_NEAR(q.y, 22.0, 1e-9);
  MplPoint ip{10, 20}, iq{};
  // The scale of 2 and the turn set in the block have no effect on the integer form, which only
  // adds 1.
  MPL_Cvt_iPT_PAGEtoDISP_Info(&ip, &iq, &d);  // the default map
  EXPECT_EQ(iq.x, 11);
  EXPECT_EQ(iq.y, 21);
  MplIRect ir{0, 0, 5, 5}, io{};
  MPL_Cvt_iDISPtoPAGE_Info(&ir, &io, &d);
  EXPECT_EQ(io.x0, -1);
  EXPECT_EQ(io.x1, 4);
}

TEST(MapsAffine, DoubleScrollArithmetic) {
  DisplayBlock d;
  QEL_InitDSP(&d);
  d.dspWidth = 100;
  d.dspHeight = 50;
  d.dspView = MplRect{0, 99, 0, 49};
  d.dspExtent = MplRect{0, 999, 0, 499};
  EXPECT_NEAR(MPL_Get_fXscrollPos(&d), 99 * 10000.0 / 1099, 1e-9);
  double size = 0, pos = 0;
  // 1198 is the 1000 units of the extent plus the view's span of 99 twice; in y, 500 + 2 x 49
  // gives the 598 used below.
  EXPECT_NEAR(MPL_Get_XscrollSize(&d, &size, &pos), 99 * 10000.0 / 1198, 1e-9);
  // Position plus size may not pass 9999, the last step of the 10000-step range.
  EXPECT_LE(pos, 9999.0 - size);
  double line = 0, page = 0;
  MPL_Get_XscrollIncs(&d, 0.1, &line, &page);
  EXPECT_NEAR(line, 100 * 0.1 * 10000 / 1198, 1e-9);
  EXPECT_NEAR(page, 0.9 / 1198 * 100 * 10000, 1e-9);
  EXPECT_NEAR(MPL_Get_XpagePos(&d, 5000), (5000 - 99 * 10000.0 / 1099) * 1098 / 10000, 1e-9);
  // The terms cancel to -49, the view's span in y.
  EXPECT_NEAR(MPL_Get_YscaleSize(&d, 0), -(49 * 10000.0 / 598) * 598 / 10000, 1e-9);
}

TEST(MapsAffine, MeasurementsWithAFloatingMap) {
  AffinePtr m(MPL_Set_Alloc());
  MPL_Set_ScaleXY(1.0 / 3.0, 1.0 / 3.0, m.get());  // 400 dots per inch at 1200
  Measurement a{MPL_UNIT_DOTS, 100.0}, b{MPL_UNIT_INCH, 0};
  MPL_Srv_XlatMEAStoMEAS(&a, &b, m.get());
  // 1200 / 3 = 400 dots per inch, so 100 dots are 0.25 inch.
  EXPECT_NEAR(b.value, 0.25, 1e-12);
  Measurement c{MPL_UNIT_INCH, 1.0}, d{MPL_UNIT_MM, 0};
  MPL_Srv_XlatMEAStoMEAS(&c, &d, nullptr);
  EXPECT_NEAR(d.value, 25.4, 1e-12);
  Measurement angle{MPL_UNIT_DEGREE, 90.0}, rad{MPL_UNIT_RADIAN, 0};
  MPL_Srv_XlatMEAStoMEAS(&angle, &rad, nullptr);
  EXPECT_DOUBLE_EQ(rad.value, 90.0);  // no angles in this form
  char text[81] = "3";
  Measurement e{};
  // The bounds are in dots: 800 dots at 400 per inch are 2 inches, so the 3 read from the text is
  // cut to 2.
  MPL_Srv_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &e, 0, 800, m.get());
  EXPECT_NEAR(e.value, 2.0, 1e-12);
  EXPECT_EQ(MPL_Srv_XlatUNITStoSTR(2), nullptr);
  EXPECT_EQ(MPL_Srv_XlatSTRtoUNITS("mm"), 1u);
}

TEST(MapsAffine, EmptyMembersAnswerZeroAndWriteNothing) {
  AffinePtr m(MPL_Set_Alloc());
  AffineMap before = *m;
  MplFRect fr{1, 2, 3, 4};
  MplIRect ir{1, 2, 3, 4};
  EXPECT_EQ(MPL_Set_iMap(2.0, 1.0, 1, 0, m.get()), 0);
  EXPECT_EQ(MPL_Set_iElemMap(300, 300, 1, 0, m.get()), 0);
  EXPECT_EQ(MPL_Set_fDISPsize(10, 10, m.get()), 0);
  EXPECT_EQ(MPL_Get_fMER(&fr, m.get()), 0);
  EXPECT_EQ(MPL_Get_iVIEW(&ir, m.get()), 0);
  EXPECT_EQ(MPL_Srv_iIntersect(m.get(), &ir, &ir), 0);
  EXPECT_EQ(MPL_Srv_iRotAdd(1, 2), 0);
  EXPECT_EQ(MPL_Get_iXres(m.get()), 0);
  // The whole record is compared, so a 0 from these members does not mean that a value was set or
  // an output filled.
  EXPECT_EQ(std::memcmp(&before, m.get(), sizeof before), 0);
  EXPECT_DOUBLE_EQ(fr.x0, 1);
  EXPECT_EQ(ir.y1, 4);
}

}  // namespace
