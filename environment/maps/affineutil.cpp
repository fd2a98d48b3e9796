/* Companions of the floating-point map: tests on double rectangles and
 * points, rotations with arbitrary angles, Windows rectangles and points,
 * and the measurement conversions with dots taken from a floating-point map.
 * Members that the views never needed take their arguments and answer 0. */
#include <cmath>
#include <utility>

#include "affine_internal.h"
#include "mapmath.h"
#include "tarvex22.h"
#include "../units/units_internal.h"

using tarvex::maps::satd;

namespace {

// Tests, measures and merges rectangles given as corner pairs in double, converts to and from
// Windows coordinates, and converts measurements between units. The rectangle code keeps no state
// and mostly expects ascending corners, with edges counted as inside. A measurement conversion
// first gets dots per inch and per centimetre, from a map or a device, then passes both to
// srvConvert, which works out one factor. The bounded form goes through that path once to compare
// in dots and, if a limit is passed, a second time to come back.
constexpr double kWinLimit = 28000.0;

// Both ends belong to the range. A NaN, or a range with lo above hi, answers false.
bool between(double v, double lo, double hi) { return v >= lo && v <= hi; }

// The overlap test on corner-pair rectangles.
int overlapF(const MplFRect& a, const MplFRect& b) {
  // First case: a vertical edge of b lies within a. The y test then needs an edge of b inside a,
  // or b reaching across a's top. Rectangles that merely touch count: 0 to 10 and 10 to 20
  // overlap.
  if (between(b.x0, a.x0, a.x1) || between(b.x1, a.x0, a.x1))
    return (between(b.y0, a.y0, a.y1) || between(b.y1, a.y0, a.y1) || (b.y0 < a.y0 && a.y0 < b.y1)) ? 1 : 0;
  // Second case: b is wider than a on both sides, so neither of its vertical edges falls inside a
  // and the first test misses it.
  if (b.x0 < a.x0 && b.x1 > a.x0) return (between(b.y0, a.y0, a.y1) || (b.y0 < a.y0 && b.y1 > a.y0)) ? 1 : 0;
  return 0;
}

bool isZero(double v) { return v == 0.0; }  // -0.0 counts as zero

// Drops the fraction towards zero and holds the result within 28000 either way: 12.9 gives 12,
// -12.9 gives -12, 40000.7 gives 28000. NaN becomes 0, since it would slip through the
// comparisons.
double winLimit(double v) {
  if (std::isnan(v)) return 0.0;
  if (v >= 2147483648.0) return kWinLimit;
  if (v <= -2147483649.0) return -kWinLimit;
  double t = std::trunc(v);
  return t > kWinLimit ? kWinLimit : t < -kWinLimit ? -kWinLimit : t;
}

// Grows mer to take in r. An x0 equal to the empty mark means r has no content, and mer is left
// alone. Both are expected with ascending corners.
template <typename R, typename T>
void adjustMer(R& mer, const R& r, T empty) {
  if (r.x0 == empty) return;
  // Four zeros mean nothing has been gathered yet, so r is taken whole. Merging would pull the
  // origin in: 5 to 9 would become 0 to 9.
  if (mer.x0 == 0 && mer.y0 == 0 && mer.x1 == 0 && mer.y1 == 0) {
    mer = r;
    return;
  }
  if (r.x0 < mer.x0) mer.x0 = r.x0;
  if (r.y0 < mer.y0) mer.y0 = r.y0;
  if (r.x1 > mer.x1) mer.x1 = r.x1;
  if (r.y1 > mer.y1) mer.y1 = r.y1;
}

// Dots per inch and per centimetre of a floating-point map.
void affineResolutions(const AffineMap* map, double& rIn, double& rCm) {
  if (!map) {
    // The same values MPL_Get_ResXFactor gives for a null map: 200 per inch, and 200 / 2.54 per
    // centimetre.
    rIn = 200.0;
    rCm = 78.74015748031496;
    return;
  }
  // Both figures follow the x scale; the y scale has no part in measurements.
  MPL_Get_ResXFactor(1, 1, map, &rIn);
  MPL_Get_ResXFactor(1, 2, map, &rCm);
}

// Whole unit codes: lengths, dots and custom units; no areas, volumes or
// angles. A custom target keeps its code.
void srvConvert(const Measurement& from, Measurement& to, double rIn, double rCm) {
  const double value = from.value;
  // Equal codes skip the factor, so the value comes back exactly, without rounding.
  if (from.unit == to.unit) {
    to.value = value;
    return;
  }
  uint32_t a = from.unit, b = to.unit;
  double f = 1.0;
  CustomUnit cu;
  // A custom source is reduced to its base unit and its factor goes into f. The target below
  // divides by its own factor: a source factor of 3 and a target factor of 2 make 1.5 before the
  // base units are converted.
  if (tarvex::units::customUnit(a, cu)) {
    f = cu.factor;
    a = cu.baseUnit;
  }
  if (tarvex::units::customUnit(b, cu)) {
    // A target factor this close to zero is left out, which avoids dividing by it; the base unit
    // is still used.
    if (std::fabs(cu.factor) >= 1e-6) f /= cu.factor;
    b = cu.baseUnit;
  }
  // With a code above 7 on either side no unit conversion takes place, and the value carries just
  // the custom factors.
  if (a <= 7 && b <= 7) f *= tarvex::units::conversionFactor(a, b, rIn, rCm);
  to.value = value * f;
}

}  // namespace

extern "C" {

/* ---- Rectangles, points and rotations without a map ---- */

TARVEX_API int MPL_Srv_fIntersect(const AffineMap* map, const MplFRect* a, const MplFRect* b) {
  if (!map || !a || !b) return 0;
  MplFRect bb;
  // b is brought into the map's target coordinates; a is taken to be there already.
  MPL_Cvt_fRect(b, &bb, map);
  return overlapF(*a, bb);
}

TARVEX_API int MPL_Srv_fPtInRect(const MplFPoint* p, const MplFRect* r) {
  return p && r && between(p->x, r->x0, r->x1) && between(p->y, r->y0, r->y1) ? 1 : 0;
}

TARVEX_API int MPL_Srv_fRectInRect(const MplFRect* inner, const MplFRect* outer) {
  if (!inner || !outer) return 0;
  MplFPoint a{inner->x0, inner->y0}, b{inner->x1, inner->y1};
  // Two opposite corners are enough, because both rectangles lie along the axes.
  return MPL_Srv_fPtInRect(&a, outer) && MPL_Srv_fPtInRect(&b, outer) ? 1 : 0;
}

TARVEX_API int MPL_Srv_fRectsIntersect(const MplFRect* a, const MplFRect* b) {
  if (!a || !b) return 0;
  // Looks for a gap on either axis; without one they intersect, and a shared edge is no gap.
  if (a->x1 < b->x0 || a->x0 > b->x1 || a->y1 < b->y0 || a->y0 > b->y1) return 0;
  return 1;
}

// Exact comparison without a tolerance. A null on either side answers 0, two nulls included.
TARVEX_API int MPL_Srv_fPtsEqual(const MplFPoint* a, const MplFPoint* b) {
  return a && b && a->x == b->x && a->y == b->y ? 1 : 0;
}

TARVEX_API int MPL_Srv_fRectsEqual(const MplFRect* a, const MplFRect* b) {
  return a && b && a->x0 == b->x0 && a->y0 == b->y0 && a->x1 == b->x1 && a->y1 == b->y1 ? 1 : 0;
}

TARVEX_API double MPL_Srv_fDistPtToPt(const MplFPoint* a, const MplFPoint* b) {
  if (!a || !b) return 0.0;
  return std::hypot(b->x - a->x, b->y - a->y);
}

TARVEX_API double MPL_Srv_fDistPtToRect(const MplFPoint* point, const MplFRect* rect) {
  // Minus 1 marks a missing argument or a NaN and cannot be mistaken for a distance, as 0 would be
  // for a point inside or on the edge.
  if (!point || !rect) return -1.0;
  MplFRect r = *rect;
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
  double x = point->x, y = point->y;
  // Strictly between the vertical edges the nearest point is straight above or below, so the y
  // difference is the distance. The next block does the same for the sides.
  if (x > r.x0 && x < r.x1) {
    if (y > r.y1) return y - r.y1;
    if (y < r.y0) return r.y0 - y;
    if (y >= r.y0 && y <= r.y1) return 0.0;
    return -1.0;
  }
  if (y > r.y0 && y < r.y1) {
    if (x > r.x1) return x - r.x1;
    if (x < r.x0) return r.x0 - x;
    if (x >= r.x0 && x <= r.x1) return 0.0;
    return -1.0;
  }
  // What remains lies diagonally off a corner or level with an edge, and the nearest corner gives
  // the distance: from (13, 14) to a rectangle of 0 to 10 it is 5, measured from (10, 10).
  MplFPoint c;
  if (x <= r.x0 && y <= r.y0) c = MplFPoint{r.x0, r.y0};
  else if (x <= r.x0 && y >= r.y1) c = MplFPoint{r.x0, r.y1};
  else if (x >= r.x1 && y <= r.y0) c = MplFPoint{r.x1, r.y0};
  else if (x >= r.x1 && y >= r.y1) c = MplFPoint{r.x1, r.y1};
  else return -1.0;  // a coordinate that compares with nothing (NaN)
  return MPL_Srv_fDistPtToPt(point, &c);
}

TARVEX_API int MPL_Srv_fCalcMidpoint(const MplFPoint* a, const MplFPoint* b, MplFPoint* out) {
  if (!a || !b || !out) return -1;
  MplFPoint p = *a, q = *b;
  *out = MplFPoint{p.x + (q.x - p.x) * 0.5, p.y + (q.y - p.y) * 0.5};
  return 0;
}

// Four zeros count as not set, the same convention adjustMer uses for a rectangle with nothing
// gathered.
TARVEX_API int MPL_Srv_iRectSet(const MplIRect* r) { return r && (r->x0 || r->y0 || r->x1 || r->y1) ? 1 : 0; }

TARVEX_API int MPL_Srv_fRectSet(const MplFRect* r) {
  return r && !(isZero(r->x0) && isZero(r->y0) && isZero(r->x1) && isZero(r->y1)) ? 1 : 0;
}

TARVEX_API int MPL_Mod_Adjust_iMER(MplIRect* mer, const MplIRect* rect) {
  if (!mer || !rect) return -1;
  adjustMer(*mer, *rect, 2147483647);
  return 0;
}

TARVEX_API int MPL_Mod_Adjust_fMER(MplFRect* mer, const MplFRect* rect) {
  if (!mer || !rect) return -1;
  adjustMer(*mer, *rect, 2147483647.0);
  return 0;
}

// The angles are added without wrapping at a full turn. Of the codes just the mirror bit survives,
// and two mirrors cancel.
TARVEX_API MplFRotation MPL_Srv_fRotAdd(MplFRotation a, MplFRotation b) {
  return MplFRotation{a.angle + b.angle, (a.code ^ b.code) & 4};
}

// The mirror bit is combined as in the sum, since a mirror undoes itself.
TARVEX_API MplFRotation MPL_Srv_fRotSub(MplFRotation a, MplFRotation b) {
  return MplFRotation{a.angle - b.angle, (a.code ^ b.code) & 4};
}

TARVEX_API int MPL_Srv_iMPLRotToDeg(int32_t code, int32_t* degrees, int32_t* mirror) {
  return MPL_MPLRotToDeg(code, degrees, mirror);
}

TARVEX_API int MPL_Srv_iDegToMPLRot(int32_t degrees, int32_t mirror, int32_t* code) {
  return MPL_DegToMPLRot(degrees, mirror, code);
}

TARVEX_API int MPL_Srv_fMPLRotToDeg(int32_t code, double* degrees, int32_t* mirror) {
  int32_t d = 0, m = 0;
  MPL_MPLRotToDeg(code, &d, &m);
  if (degrees) *degrees = d;
  if (mirror) *mirror = m;
  return 0;
}

TARVEX_API int MPL_Srv_fDegToMPLRot(double degrees, int32_t mirror, int32_t* code) {
  // The four right angles are matched exactly; other values, 360 and -90 among them, give 8, the
  // code the map setters store beside a free angle. A mirror adds 4, so 90 mirrored is 5.
  int32_t c = degrees == 0.0 ? 0 : degrees == 90.0 ? 1 : degrees == 180.0 ? 2 : degrees == 270.0 ? 3 : 8;
  if (mirror) c |= 4;
  if (code) *code = c;
  return 0;
}

TARVEX_API int MPL_Srv_TestAng(double, double, double third, double fourth) {
  return third == fourth ? 0 : -1;
}

// A Windows rectangle ends one past its last pixel, this one on it: right 100 becomes 99.
// Subtracting 1.0 works in double and cannot overflow at the lowest integer.
TARVEX_API int MPL_Cvt_fWINtoDISP(const RECT* in, MplFRect* out) {
  if (!in || !out) return -1;
  RECT r = *in;
  *out = MplFRect{static_cast<double>(r.left), static_cast<double>(r.top), r.right - 1.0, r.bottom - 1.0};
  return 0;
}

TARVEX_API int MPL_Cvt_fDISPtoWIN(const MplFRect* in, RECT* out) {
  if (!in || !out) return -1;
  // The way back adds the 1 again, in 64 bits, because the largest 32-bit value plus 1 would
  // overflow before sat could limit it.
  MplFRect r = *in;
  *out = RECT{satd(r.x0), satd(r.y0), tarvex::maps::sat(static_cast<int64_t>(satd(r.x1)) + 1),
              tarvex::maps::sat(static_cast<int64_t>(satd(r.y1)) + 1)};
  return 0;
}

TARVEX_API int MPL_Cvt_iPT_WINtoDISP(const POINT* in, MplPoint* out) { return MPL_PT_WINtoDISP(in, out); }

TARVEX_API int MPL_Cvt_fPT_WINtoDISP(const MplFPoint* in, MplFPoint* out) {
  if (!in || !out) return -1;
  *out = *in;
  return 0;
}

TARVEX_API int MPL_Cvt_iPT_DISPtoWIN(const MplPoint* in, POINT* out) { return MPL_PT_DISPtoWIN(in, out); }

TARVEX_API int MPL_Cvt_fPT_DISPtoWIN(const MplFPoint* in, MplFPoint* out) {
  if (!in || !out) return -1;
  // Points have no exclusive edge, so nothing is added; the coordinates are cut to whole numbers
  // within the Windows limit.
  MplFPoint p = *in;
  *out = MplFPoint{winLimit(p.x), winLimit(p.y)};
  return 0;
}

TARVEX_API int MPL_Srv_iRotAdd(int32_t, int32_t) { return 0; }
TARVEX_API int MPL_Srv_iRotSub(int32_t, int32_t) { return 0; }
TARVEX_API int MPL_Srv_iPtInRect(const MplPoint*, const MplIRect*) { return 0; }
TARVEX_API int MPL_Srv_iRectInRect(const MplIRect*, const MplIRect*) { return 0; }
TARVEX_API int MPL_Srv_iRectsIntersect(const MplIRect*, const MplIRect*) { return 0; }
TARVEX_API int MPL_Srv_iPtsEqual(const MplPoint*, const MplPoint*) { return 0; }
TARVEX_API int MPL_Srv_iRectsEqual(const MplIRect*, const MplIRect*) { return 0; }
TARVEX_API int MPL_Srv_iDistPtToPt(const MplPoint*, const MplPoint*) { return 0; }
TARVEX_API int MPL_Srv_iDistPtToRect(const MplPoint*, const MplIRect*) { return 0; }
TARVEX_API int MPL_Srv_iCalcMidpoint(const MplPoint*, const MplPoint*, MplPoint*) { return 0; }

/* ---- Measurements with a floating-point map ---- */

TARVEX_API int MPL_Srv_XlatSTRtoMEAS(const char* text, uint32_t unit, Measurement* out) {
  return MPL_XlatSTRtoMEAS(text, unit, out);
}

TARVEX_API int MPL_Srv_XlatMEAStoSTR(const Measurement* measure, char* out) {
  return MPL_XlatMEAStoSTR(measure, out);
}

// The caller sets the target unit in to beforehand; just its value is written.
TARVEX_API int MPL_Srv_XlatMEAStoMEAS(const Measurement* from, Measurement* to, const AffineMap* map) {
  if (!from || !to) return -1;
  double rIn, rCm;
  affineResolutions(map, rIn, rCm);
  srvConvert(*from, *to, rIn, rCm);
  return 0;
}

TARVEX_API int MPL_Srv_XlatMEAStoMEAS_DEV(const HDC* dc, const Measurement* from, Measurement* to,
                                          const void* /*unused*/) {
  if (!from || !to) return -1;
  double rIn, rCm;
  tarvex::units::deviceResolutions(dc, rIn, rCm);
  srvConvert(*from, *to, rIn, rCm);
  return 0;
}

TARVEX_API int MPL_Srv_XlatSTRtoMEAS_Bounded(char* text, uint32_t unit, Measurement* measure, int32_t lower,
                                             int32_t upper, const AffineMap* map) {
  if (!measure) return -1;
  MPL_Srv_XlatSTRtoMEAS(text, unit, measure);
  // The limits are in dots, so the parsed measure is turned into dots for the comparison. A value
  // on a limit passes, and measure and text then stay as they are.
  Measurement dots{MPL_UNIT_DOTS, 0.0};
  MPL_Srv_XlatMEAStoMEAS(measure, &dots, map);
  double bound;
  if (dots.value < static_cast<double>(lower)) bound = lower;
  else if (dots.value > static_cast<double>(upper)) bound = upper;
  else return 0;
  // The limit goes back into the unit of the measure. At 300 dots per inch, 3 inches are 900 dots;
  // an upper limit of 600 makes them 2 inches.
  Measurement limited{MPL_UNIT_DOTS, bound}, back{measure->unit, 0.0};
  MPL_Srv_XlatMEAStoMEAS(&limited, &back, map);
  *measure = back;
  // The text is rewritten just when a limit took effect, so the buffer must have room for the
  // formatted measure.
  if (text) MPL_Srv_XlatMEAStoSTR(measure, text);
  return 0;
}

TARVEX_API const char* MPL_Srv_XlatUNITStoSTR(uint32_t) { return nullptr; }
TARVEX_API uint32_t MPL_Srv_XlatSTRtoUNITS(const char*) { return MPL_UNIT_INCH; }

}  // extern "C"
