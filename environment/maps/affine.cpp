/* The floating-point map of a view: an affine transform (scale, any angle,
 * mirror, translation) held as a 3 x 3 matrix with its inverse. Setting up,
 * queries, conversions of points and rectangles, the display-block
 * conversions and the scroll arithmetic in double precision. Members that
 * the views never needed in this form take their arguments and answer 0. */
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "affine_internal.h"
#include "mapmath.h"
#include "tarvex22.h"

namespace tarvex::affine {

// Keeps a view's scale, angle, mirror, offset and translation as plain fields and turns them into
// a forward matrix and its inverse, which carry points and rectangles one way or the other.
// Setters store their fields and go through rebuild, which fills the forward matrix and lets
// invert derive the other; the conversions read the two matrices and not the fields.
// MPL_Srv_BuildMap writes the matrices directly, so the next rebuild replaces what it made. The
// scroll queries build a temporary map from the display block, turn extent and view into display
// axes, and work on a scale of 0 to 10000.
void defaults(AffineMap& m) {
  std::memset(&m, 0, sizeof m);
  m.scaleX = m.scaleY = 1.0;
  m.offsetX = m.offsetY = 1.0;
  m.unit = 1;
  rebuild(m);
}

// Zero, which defaults leaves in the field, and negative values count as not set, so the callers
// that divide by the result get a positive number.
int32_t pageResolution(const AffineMap& m) {
  return m.pageResolution > 0 ? m.pageResolution : kDefaultPageResolution;
}

// Row-major 3 x 3 from the stored order and back.
static void toRows(const double m[9], double r[3][3]) {
  // Entries 0 to 3 are the linear part row by row. The translation sits in entries 4 and 5 and
  // goes to the third column, which is why the indices do not run straight across a row.
  r[0][0] = m[0]; r[0][1] = m[1]; r[0][2] = m[4];
  r[1][0] = m[2]; r[1][1] = m[3]; r[1][2] = m[5];
  r[2][0] = m[6]; r[2][1] = m[7]; r[2][2] = m[8];
}

static void fromRows(const double r[3][3], double m[9]) {
  m[0] = r[0][0]; m[1] = r[0][1]; m[4] = r[0][2];
  m[2] = r[1][0]; m[3] = r[1][1]; m[5] = r[1][2];
  m[6] = r[2][0]; m[7] = r[2][1]; m[8] = r[2][2];
}

// Inverts by cofactors over the determinant. The result is gathered in a local matrix and written
// at the very end, so in and out may be the same array, and on -1 out keeps its former contents.
int invert(const double in[9], double out[9]) {
  double a[3][3], inv[3][3];
  toRows(in, a);
  double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // The limit is absolute: a uniform scale s gives a determinant of s squared, so scales below
  // about 0.00003 count as singular. The negated comparison also turns away a NaN determinant,
  // which a plain "less than" would let through.
  if (!(std::fabs(det) >= kSingular)) return -1;
  inv[0][0] = c00 / det;
  inv[1][0] = c01 / det;
  inv[2][0] = c02 / det;
  inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  fromRows(inv, out);
  return 0;
}

// The product a times b stands for applying b first and then a. Both inputs are copied into rows
// before out is written, so out may be either of them.
void multiply(const double a[9], const double b[9], double out[9]) {
  double ra[3][3], rb[3][3], r[3][3];
  toRows(a, ra);
  toRows(b, rb);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = ra[i][0] * rb[0][j] + ra[i][1] * rb[1][j] + ra[i][2] * rb[2][j];
  fromRows(r, out);
}

// The bottom row is not looked at and nothing is divided by it, so the matrix has to end in 0 0 1.
// Coordinates come in by value, which lets ox and oy refer to the point being converted.
void apply(const double m[9], double x, double y, double& ox, double& oy) {
  ox = m[0] * x + m[1] * y + m[4];
  oy = m[2] * x + m[3] * y + m[5];
}

int rebuild(AffineMap& m) {
  // The mirror negates the x scale ahead of the rotation, so it flips the page's own x axis and
  // not the axis of the turned result.
  double sx = (m.rotationCode & 4) ? -m.scaleX : m.scaleX, sy = m.scaleY;
  // The angle is in radians. With scale 1 and a quarter turn the point (1, 0) goes to (0, 1)
  // before offset and translation.
  double c = std::cos(m.angle), s = std::sin(m.angle);
  double* f = m.forward;
  f[0] = sx * c;
  f[1] = -sy * s;
  f[2] = sx * s;
  f[3] = sy * c;
  // The offset passes through scale and rotation, the translation is added afterwards: x' = L(x +
  // offset) + translate, L being the four entries above. With scale 2, no turn and offset 1, x = 3
  // gives 2 * 3 + 2 = 8.
  f[4] = f[0] * m.offsetX + f[1] * m.offsetY + m.translateX;
  f[5] = f[2] * m.offsetX + f[3] * m.offsetY + m.translateY;
  f[6] = f[7] = 0.0;
  f[8] = 1.0;
  return invert(m.forward, m.inverse);
}

}  // namespace tarvex::affine

using namespace tarvex::affine;
using tarvex::maps::satd;

namespace {

// Guards the divisions in MPL_Set_fMap: a stored scale of zero, infinity or NaN counts as 1 and
// leaves the dividend as it is.
double safeScale(double v) { return v != 0.0 && std::isfinite(v) ? v : 1.0; }

MplFRect toF(const MplRect& r) {
  return MplFRect{static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1),
                  static_cast<double>(r.y1)};
}

// A turn or a mirror can swap which corner comes first. Code that takes x1 - x0 as a width needs
// this step after a conversion.
void normaliseF(MplFRect& r) {
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
}

// A map set from a display block: scale, aspect, its quarter turns as an
// angle, and the mirror.
void mapFromDisplay(const DisplayBlock& d, AffineMap& m) {
  // Has to come first: the caller's map is uninitialised, and MPL_Set_fMap divides by the scales
  // it finds. Starting from 1 makes the block's scale absolute.
  defaults(m);
  // Just the low two bits count as quarter turns, so 3 becomes 3/2 pi. The mirror is taken from
  // its own field of the block, not from the rotation.
  MPL_Set_fMap(d.dspScale, d.dspAspect, (d.dspRotation & 3) * (std::numbers::pi / 2.0), d.dspMirror, &m);
}

// One display axis: e0 to e1 is the page extent, v0 to v1 the view, both in display coordinates
// and in ascending order once scrollAxes has filled them.
struct FAxis {
  double e0, e1, v0, v1;
};

// Extent and view pass through the display map before they are split into axes, so on a page
// turned by 90 degrees x already holds what was the page's y. On false x and y stay unset and must
// not be read.
bool scrollAxes(const DisplayBlock* d, FAxis& x, FAxis& y) {
  if (!d) return false;
  MplFRect e = toF(d->dspExtent), v = toF(d->dspView), E, V;
  MPL_Cvt_fPAGEtoDISP_Info(&e, &E, d);
  MPL_Cvt_fPAGEtoDISP_Info(&v, &V, d);
  normaliseF(E);
  normaliseF(V);
  x = FAxis{E.x0, E.x1, V.x0, V.x1};
  y = FAxis{E.y0, E.y1, V.y0, V.y1};
  return true;
}

// A NaN fails both comparisons and comes back unchanged.
double limit(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// The position is how far the view's far end has moved past the extent's start, as a share of
// extent plus view. With an extent of 0 to 800 and a view of 0 to 199 the total is 1000 and the
// position 1990; a view starting at 800 gives 9990. A NaN total fails the test and answers 0.
double fScrollPos(const FAxis& a) {
  double t = (a.e1 - a.e0) + (a.v1 - a.v0) + 1.0;
  return t > 0.0 ? limit((a.v1 - a.e0) * 10000.0 / t, 0.0, 10000.0) : 0.0;
}

// Total is in display units; position and size are on the scale of 0 to 10000.
struct FSize {
  double total, position, size;
};

// Here the view counts twice in the total, unlike in fScrollPos, so positions from the two
// functions cannot be mixed. An extent of 0 to 601 with a view of 0 to 199 gives a total of 398 +
// 601 + 1 = 1000, and position and size are both 1990. The size stays between 5 and 9999; 5 is
// also the answer when the total is not positive.
FSize fScrollSize(const FAxis& a) {
  FSize s{2.0 * (a.v1 - a.v0) + (a.e1 - a.e0) + 1.0, 0.0, 5.0};
  if (s.total > 0.0) {
    s.position = limit((a.v1 - a.e0) * 10000.0 / s.total, 0.0, 10000.0);
    s.size = limit((a.v1 - a.v0) * 10000.0 / s.total, 5.0, 9999.0);
  }
  return s;
}

// Turns a scroll target into a distance in page units from the present position, not into a page
// coordinate. With extent plus view at 1000 units, a target 500 above the current position gives
// 50.
double fPagePos(const DisplayBlock* d, double target, bool xForm) {
  if (!d) return 0.0;
  // On a quarter or three-quarter turn the horizontal bar runs along the page's y, so x takes the
  // y lengths and y takes the x lengths. The lengths below come from the block before any turn,
  // which is why the swap is made here.
  bool useY = ((d->dspRotation & 1) != 0) == xForm;
  double current = xForm ? MPL_Get_fXscrollPos(d) : MPL_Get_fYscrollPos(d);
  const MplRect& v = d->dspView;
  const MplRect& e = d->dspExtent;
  double w = useY ? (static_cast<double>(v.y1) - v.y0) + (static_cast<double>(e.y1) - e.y0)
                  : (static_cast<double>(v.x1) - v.x0) + (static_cast<double>(e.x1) - e.x0);
  return (target - current) * w / 10000.0;
}

// Splits the window length into a line step of fraction f and a page step of the rest, both on the
// scroll scale. A window of 200, f = 0.1 and a total of 1000 give a line of 200 and a page of
// 1800. The total is that of fScrollSize, so the steps match its positions.
double fScrollIncs(const FAxis& a, double extent, double f, double* line, double* page) {
  double t = 2.0 * (a.v1 - a.v0) + (a.e1 - a.e0) + 1.0;
  double l = 1.0, p = 10.0;
  if (t > 0.0) {
    l = extent * f * 10000.0 / t;
    p = (1.0 - f) / t * extent * 10000.0;
    // Written as a negation so that NaN also ends at the minimum. Steps below 1 for a line or 10
    // for a page are raised, so a step does not vanish on a very large page.
    if (!(l >= 1.0)) l = 1.0;
    if (!(p >= 10.0)) p = 10.0;
  }
  if (line) *line = l;
  if (page) *page = p;
  return p;
}

}  // namespace

extern "C" {

/* ---- Setting up ---- */

TARVEX_API AffineMap* MPL_Set_Alloc(void) {
  // Answers null when the allocation fails. The caller owns the map and gives it back through
  // MPL_Srv_FreeMap.
  auto* m = static_cast<AffineMap*>(RMM_CallocName(1, sizeof(AffineMap), "mplsetx", __LINE__));
  if (m) defaults(*m);
  return m;
}

TARVEX_API int MPL_Srv_FreeMap(AffineMap* map) {
  if (map) RMM_Free(map);
  return 0;
}

// Here aspect multiplies the y scale, whereas MPL_Set_fMap multiplies x by it. Scale 2 with aspect
// 0.5 gives 2 in x and 1 in y.
TARVEX_API int MPL_Set_ScaleAspect(double scale, double aspect, AffineMap* map) {
  if (!map) return -1;
  map->scaleX = scale;
  map->scaleY = aspect * scale;
  rebuild(*map);
  return 0;
}

// The result of rebuild is not passed on: with scales too small to invert the answer is still 0,
// and the inverse stays as it was before the call.
TARVEX_API int MPL_Set_ScaleXY(double xScale, double yScale, AffineMap* map) {
  if (!map) return -1;
  map->scaleX = xScale;
  map->scaleY = yScale;
  rebuild(*map);
  return 0;
}

TARVEX_API int MPL_Set_ScaleUnit(double xScale, double yScale, int32_t unit, AffineMap* map) {
  if (!map) return -1;
  map->unit = unit;
  return MPL_Set_ScaleXY(xScale, yScale, map);
}

// Replaces the whole code, mirror bit included, so a mirror must be set after the rotation. Of the
// code the matrix uses just bit 2; the turn itself comes from the angle.
TARVEX_API int MPL_Set_Rotation(double angle, int32_t code, AffineMap* map) {
  if (!map) return -1;
  map->angle = angle;
  map->rotationCode = code;
  rebuild(*map);
  return 0;
}

// The mirror is part of the matrix: every rebuild mirrors x while bit 2 of
// the rotation code is set.
TARVEX_API int MPL_Set_Mirror(int32_t flag, AffineMap* map) {
  if (!map) return -1;
  if (flag) map->rotationCode |= 4;
  else map->rotationCode &= ~4;
  rebuild(*map);
  return 0;
}

// The unit is no part of the matrix, so no rebuild follows. It takes effect in affineResFactor.
TARVEX_API int MPL_Set_Unit(int32_t unit, AffineMap* map) {
  if (!map) return -1;
  map->unit = unit;
  return 0;
}

TARVEX_API int MPL_Set_fElemMap(int32_t xResolution, int32_t yResolution, double angle, int32_t mirror,
                                AffineMap* map) {
  if (!map) return -1;
  // Code 8 has bit 2 clear and so drops an earlier mirror; MPL_Set_Mirror then sets the bit again
  // where it is wanted. The reverse order would lose the mirror.
  MPL_Set_Rotation(angle, 8, map);
  MPL_Set_Mirror(mirror, map);
  double page = pageResolution(*map);
  // A resolution of 0 counts as 100. The page resolution is held as a double to keep the fraction:
  // 300 over 1200 is 0.25.
  map->scaleX = (xResolution ? xResolution : 100) / page;
  map->scaleY = (yResolution ? yResolution : 100) / page;
  return 0;
}

TARVEX_API int MPL_Set_fElemScale(double xScale, double yScale, double angle, int32_t mirror, AffineMap* map) {
  if (!map) return -1;
  MPL_Set_Rotation(angle, 8, map);
  MPL_Set_Mirror(mirror, map);
  return MPL_Set_ScaleXY(xScale, yScale, map);
}

// The new scales are divided by the ones the map holds, so the result depends on its state: scale
// 2 with aspect 1 on a map at 1 gives 2, and the same call again gives 1. Start from defaults, as
// mapFromDisplay does, for an absolute scale.
TARVEX_API int MPL_Set_fMap(double scale, double aspect, double angle, int32_t mirror, AffineMap* map) {
  if (!map) return -1;
  MPL_Set_ScaleXY(aspect * scale / safeScale(map->scaleX), scale / safeScale(map->scaleY), map);
  MPL_Set_Rotation(angle, 8, map);
  return MPL_Set_Mirror(mirror, map);
}

TARVEX_API int MPL_Set_fMapExact(double scale, double aspect, double angle, int32_t mirror, AffineMap* map,
                                 int32_t /*unused*/) {
  return MPL_Set_fMap(scale, aspect, angle, mirror, map);
}

TARVEX_API int MPL_Set_Resolution(int32_t xResolution, int32_t yResolution, int32_t unit, int32_t angle,
                                  AffineMap* map) {
  if (!map) return -1;
  int32_t page = pageResolution(*map);
  MPL_Set_ScaleXY(xResolution / page, yResolution / page, map);
  MPL_Set_Rotation(angle, 8, map);
  return MPL_Set_Unit(unit, map);
}

TARVEX_API MplFRect* MPL_Set_Init_fRect(MplFRect* rect) {
  if (rect) *rect = MplFRect{0, 0, 0, 0};
  return rect;
}

TARVEX_API MplIRect* MPL_Set_Init_iRect(MplIRect* rect) {
  if (rect) *rect = MplIRect{0, 0, 0, 0};
  return rect;
}

TARVEX_API int MPL_Set_iElemMap(int32_t, int32_t, int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_iElemScale(double, double, int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_iMap(double, double, int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_iMapExact(double, double, int32_t, int32_t, AffineMap*, int32_t) { return 0; }
TARVEX_API int MPL_Set_iCOMPloc(int32_t, int32_t, int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_fCOMPloc(double, double, double, double, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_iCOMPlocPAGE(const MplIRect*, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_fCOMPlocPAGE(const MplFRect*, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_iDISPloc(const MplIRect*, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_fDISPloc(const MplFRect*, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_iDISPsize(int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Set_fDISPsize(double, double, AffineMap*) { return 0; }

/* ---- Queries ---- */

TARVEX_API int MPL_Get_ScaleXY(double* xScale, double* yScale, const AffineMap* map) {
  if (!map) return -1;
  if (xScale) *xScale = map->scaleX;
  if (yScale) *yScale = map->scaleY;
  return 0;
}

TARVEX_API int MPL_Get_ScaleUnit(double* xScale, double* yScale, int32_t* unit, const AffineMap* map) {
  if (!map) return -1;
  if (unit) *unit = map->unit;
  return MPL_Get_ScaleXY(xScale, yScale, map);
}

TARVEX_API int MPL_Get_Rotation(MplFRotation* out, const AffineMap* map) {
  if (!map || !out) return -1;
  *out = MplFRotation{map->angle, map->rotationCode};
  return 0;
}

TARVEX_API int MPL_Get_Unit(int32_t* unit, const AffineMap* map) {
  if (!map || !unit) return -1;
  *unit = map->unit;
  return 0;
}

// This is x over y, the ratio MPL_Set_fMap takes and the reciprocal of the one in
// MPL_Set_ScaleAspect. A y scale of zero answers 1 in place of a division by zero.
TARVEX_API int MPL_Get_Aspect(const AffineMap* map, float* aspect) {
  if (!map || !aspect) return -1;
  *aspect = static_cast<float>(map->scaleY != 0.0 ? map->scaleX / map->scaleY : 1.0);
  return 0;
}

TARVEX_API int MPL_Get_Scale(const AffineMap* map, float* scale) {
  if (!map || !scale) return -1;
  *scale = static_cast<float>(map->scaleX);
  return 0;
}

// Two mirrors cancel, hence the exclusive or: the answer is 1 when exactly one of the two codes
// has bit 2 set. The matrix follows rotationCode alone. A null map answers 0.
TARVEX_API int32_t MPL_Get_Mirror(const AffineMap* map) {
  return map && ((map->rotationCode ^ map->compRotation) & 4) ? 1 : 0;
}

// Undoes the division made when a scale is set from a resolution: 0.25 on a page of 1200 gives
// 300. Without a map a fixed resolution stands in.
TARVEX_API double MPL_Get_fXres(const AffineMap* map) { return map ? pageResolution(*map) * map->scaleX : 200.0; }
TARVEX_API double MPL_Get_fYres(const AffineMap* map) { return map ? pageResolution(*map) * map->scaleY : 200.0; }
TARVEX_API double MPL_Get_fPAGEres(const AffineMap* map) { return map ? pageResolution(*map) : 1200.0; }

// Scaled page resolution over the divisor, per inch, or per centimetre for kind 2, whose start
// value is 1 / 2.54. A map in unit 2 is brought from centimetres to inches first. With unit 1,
// kind 2, divisor 1, page 1200 and scale 0.25 the result is about 118.11.
static double affineResFactor(int32_t divisor, int32_t kind, const AffineMap* map, double scale) {
  double start = kind == 2 ? 0.39370078740157477 : 1.0;
  // Tested ahead of the null map, because that branch divides as well.
  if (divisor == 0) return 1.0;
  if (!map) return start / divisor * 200.0;
  if (map->unit == 2) start *= 2.54;
  return static_cast<double>(pageResolution(*map)) / divisor * start * scale;
}

// The scale is read before the call, so a null map needs its own substitute here; affineResFactor
// does not use it in that case. The answer is 0 even when out is null.
TARVEX_API int MPL_Get_ResXFactor(int32_t divisor, int32_t kind, const AffineMap* map, double* out) {
  if (out) *out = affineResFactor(divisor, kind, map, map ? map->scaleX : 1.0);
  return 0;
}

TARVEX_API int MPL_Get_ResYFactor(int32_t divisor, int32_t kind, const AffineMap* map, double* out) {
  if (out) *out = affineResFactor(divisor, kind, map, map ? map->scaleY : 1.0);
  return 0;
}

TARVEX_API double MPL_Get_fXscrollPos(const DisplayBlock* dsp) {
  FAxis x, y;
  return scrollAxes(dsp, x, y) ? fScrollPos(x) : 0.0;
}

TARVEX_API double MPL_Get_fYscrollPos(const DisplayBlock* dsp) {
  FAxis x, y;
  return scrollAxes(dsp, x, y) ? fScrollPos(y) : 0.0;
}

// Holds the position back so that position plus size does not pass 9999: a size of 1990 limits it
// to 8009. Both outputs are optional, and the size is also the return value.
static double sizeResult(const FAxis& a, double* size, double* position) {
  FSize s = fScrollSize(a);
  double pos = s.position > 9999.0 - s.size ? 9999.0 - s.size : s.position;
  if (size) *size = s.size;
  if (position) *position = pos;
  return s.size;
}

TARVEX_API double MPL_Get_XscrollSize(const DisplayBlock* dsp, double* size, double* position) {
  FAxis x, y;
  return scrollAxes(dsp, x, y) ? sizeResult(x, size, position) : 0.0;
}

TARVEX_API double MPL_Get_YscrollSize(const DisplayBlock* dsp, double* size, double* position) {
  FAxis x, y;
  return scrollAxes(dsp, x, y) ? sizeResult(y, size, position) : 0.0;
}

TARVEX_API double MPL_Get_XscrollIncs(const DisplayBlock* dsp, double lineFraction, double* line, double* page) {
  FAxis x, y;
  // scrollAxes answers false for a null block, so the window width is read just when there is one.
  // The width belongs to the display and is not swapped on a turned page.
  return scrollAxes(dsp, x, y) ? fScrollIncs(x, dsp->dspWidth, lineFraction, line, page) : 0.0;
}

TARVEX_API double MPL_Get_YscrollIncs(const DisplayBlock* dsp, double lineFraction, double* line, double* page) {
  FAxis x, y;
  return scrollAxes(dsp, x, y) ? fScrollIncs(y, dsp->dspHeight, lineFraction, line, page) : 0.0;
}

// The counterpart of fPagePos in display units, measured against the doubled-view total of
// fScrollSize. With a total of 1000, a target 500 above the position gives 50. The position is the
// one before sizeResult holds it back.
TARVEX_API double MPL_Get_XscaleSize(const DisplayBlock* dsp, double target) {
  FAxis x, y;
  if (!scrollAxes(dsp, x, y)) return 0.0;
  FSize s = fScrollSize(x);
  return (target - s.position) * s.total / 10000.0;
}

TARVEX_API double MPL_Get_YscaleSize(const DisplayBlock* dsp, double target) {
  FAxis x, y;
  if (!scrollAxes(dsp, x, y)) return 0.0;
  FSize s = fScrollSize(y);
  return (target - s.position) * s.total / 10000.0;
}

TARVEX_API double MPL_Get_XpagePos(const DisplayBlock* dsp, double target) { return fPagePos(dsp, target, true); }
TARVEX_API double MPL_Get_YpagePos(const DisplayBlock* dsp, double target) { return fPagePos(dsp, target, false); }

TARVEX_API int MPL_Get_Xform(const AffineMap*, double*) { return 0; }
TARVEX_API int MPL_Get_iCOMPRotation(const AffineMap*, int32_t*) { return 0; }
TARVEX_API int MPL_Get_fCOMPRotation(const AffineMap*, MplFRotation*) { return 0; }
TARVEX_API int MPL_Get_iMER(MplIRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_fMER(MplFRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_iMER_DISP(MplIRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_fMER_DISP(MplFRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_iVIEW(MplIRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_fVIEW(MplFRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_iXres(const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_iYres(const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_iPAGEres(const AffineMap*) { return 0; }
TARVEX_API int MPL_Get_iXscrollPos(const DisplayBlock*) { return 0; }
TARVEX_API int MPL_Get_iYscrollPos(const DisplayBlock*) { return 0; }

/* ---- Conversions with a map ---- */

TARVEX_API int MPL_Cvt_fPt(const MplFPoint* in, MplFPoint* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  // Working from a copy allows in and out to be the same point.
  MplFPoint p = *in;
  apply(map->forward, p.x, p.y, out->x, out->y);
  return 0;
}

TARVEX_API int MPL_CvtInv_fPt(const MplFPoint* in, MplFPoint* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  MplFPoint p = *in;
  apply(map->inverse, p.x, p.y, out->x, out->y);
  return 0;
}

// Both coordinates are worked out in double and converted at the end, so the fractions of scale
// and turn are not lost on the way. The callers have checked the pointers.
static int cvtIPoint(const MplPoint* in, MplPoint* out, const double m[9]) {
  double x, y;
  apply(m, in->x, in->y, x, y);
  *out = MplPoint{satd(x), satd(y)};
  return 0;
}

TARVEX_API int MPL_Cvt_iPt(const MplPoint* in, MplPoint* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  return cvtIPoint(in, out, map->forward);
}

TARVEX_API int MPL_CvtInv_iPt(const MplPoint* in, MplPoint* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  return cvtIPoint(in, out, map->inverse);
}

// Converts the two corners and nothing else. The result may have its corners reversed, and at an
// oblique angle it is not the enclosing box: 0 to 10 in both axes, turned by 45 degrees about the
// origin, gives two corners with the same x.
static void cvtFRect(const MplFRect& r, MplFRect& o, const double m[9]) {
  MplFRect in = r;
  apply(m, in.x0, in.y0, o.x0, o.y0);
  apply(m, in.x1, in.y1, o.x1, o.y1);
}

static void cvtIRect(const MplIRect& r, MplIRect& o, const double m[9]) {
  MplIRect in = r;
  double x0, y0, x1, y1;
  apply(m, in.x0, in.y0, x0, y0);
  apply(m, in.x1, in.y1, x1, y1);
  o = MplIRect{satd(x0), satd(y0), satd(x1), satd(y1)};
}

TARVEX_API int MPL_Cvt_fRect(const MplFRect* in, MplFRect* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  cvtFRect(*in, *out, map->forward);
  return 0;
}

TARVEX_API int MPL_CvtInv_fRect(const MplFRect* in, MplFRect* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  cvtFRect(*in, *out, map->inverse);
  return 0;
}

TARVEX_API int MPL_Cvt_iRect(const MplIRect* in, MplIRect* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  cvtIRect(*in, *out, map->forward);
  return 0;
}

TARVEX_API int MPL_CvtInv_iRect(const MplIRect* in, MplIRect* out, const AffineMap* map) {
  if (!in || !out || !map) return -1;
  cvtIRect(*in, *out, map->inverse);
  return 0;
}

// The given six entries as a full matrix.
static void sixEntries(const double* e, double m[9]) {
  // The six come in the stored order, translation last, and the caller's array must hold at least
  // that many. The fixed last row makes the matrix affine, as apply needs.
  for (int i = 0; i < 6; ++i) m[i] = e[i];
  m[6] = m[7] = 0.0;
  m[8] = 1.0;
}

TARVEX_API int MPL_Xlat_FPOINT(MplFPoint* out, const MplFPoint* in, const double* entries) {
  if (!out || !in || !entries) return -1;
  double m[9];
  sixEntries(entries, m);
  MplFPoint p = *in;
  apply(m, p.x, p.y, out->x, out->y);
  return 0;
}

TARVEX_API int MPL_Xlat_IPOINT(MplPoint* out, const MplPoint* in, const double* entries) {
  if (!out || !in || !entries) return -1;
  double m[9];
  sixEntries(entries, m);
  return cvtIPoint(in, out, m);
}

TARVEX_API int MPL_Xlat_FRECT(MplFRect* out, const MplFRect* in, const double* entries) {
  if (!out || !in || !entries) return -1;
  double m[9];
  sixEntries(entries, m);
  cvtFRect(*in, *out, m);
  // Unlike MPL_Cvt_fRect, this form puts the corners in ascending order, so a mirroring matrix
  // still yields a usable rectangle.
  normaliseF(*out);
  return 0;
}

TARVEX_API int MPL_Xlat_IRECT(MplIRect* out, const MplIRect* in, const double* entries) {
  if (!out || !in || !entries) return -1;
  double m[9];
  sixEntries(entries, m);
  cvtIRect(*in, *out, m);
  if (out->x0 > out->x1) std::swap(out->x0, out->x1);
  if (out->y0 > out->y1) std::swap(out->y0, out->y1);
  return 0;
}

TARVEX_API int MPL_Cvt_PT_Center(MplFPoint* point, const AffineMap* map) {
  if (!point || !map) return -1;
  // One scale above 1 is enough to move both coordinates. Negative ones stay where they are: with
  // an x scale of 2 the point (3, -1) becomes (4, -1).
  if (map->scaleX > 1.0 || map->scaleY > 1.0) {
    if (point->x >= 0.0) point->x += 1.0;
    if (point->y >= 0.0) point->y += 1.0;
  }
  return 0;
}

TARVEX_API int MPL_Srv_fCenterRect(MplFRect* rect, const AffineMap* map) {
  if (!rect || !map) return -1;
  // The corners are treated as separate points, so a rectangle across zero grows by one: -5 to 3
  // becomes -5 to 4, while 2 to 3 moves to 3 to 4.
  MplFRect r = *rect;
  normaliseF(r);
  MplFPoint a{r.x0, r.y0}, b{r.x1, r.y1};
  MPL_Cvt_PT_Center(&a, map);
  MPL_Cvt_PT_Center(&b, map);
  *rect = MplFRect{a.x, a.y, b.x, b.y};
  normaliseF(*rect);
  return 0;
}

TARVEX_API int MPL_Mod_ConvMap(double factor, const AffineMap* source, AffineMap* target) {
  if (!source || !target) return -1;
  double sx = source->scaleX, sy = source->scaleY;
  target->scaleX = sx * factor;
  target->scaleY = sy * factor;
  return 0;
}

TARVEX_API int MPL_Srv_BuildMap(AffineMap* map, const double* a, const double* b) {
  if (!map || !a || !b) return -1;
  double product[9];
  // b acts first, then a. The product is built aside, so a and b may be the map's own matrices.
  // Scale, angle and the other fields keep their values and no longer describe the matrix.
  multiply(a, b, product);
  std::memcpy(map->forward, product, sizeof product);
  // On a singular product the answer is -1, with the forward matrix already replaced and the
  // inverse still the earlier one.
  return invert(map->forward, map->inverse);
}

TARVEX_API int MPL_Srv_fSCALEtoUNROT(const MplFRect*, MplFRect*, AffineMap* map) {
  if (map) map->rotationCode = 0;
  return 0;
}

TARVEX_API int MPL_Srv_InvertMatrix(double* out, const double* in) {
  if (!out || !in) return -1;
  double copy[9];
  std::memcpy(copy, in, sizeof copy);
  // A singular input answers -1 and leaves out untouched.
  return invert(copy, out);
}

TARVEX_API int MPL_Srv_MultMatrices(double* out, const double* a, const double* b) {
  if (!out || !a || !b) return -1;
  double product[9];
  multiply(a, b, product);
  std::memcpy(out, product, sizeof product);
  return 0;
}

TARVEX_API int MPL_Srv_MergeMap(const AffineMap*, const AffineMap*, AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_iMAPtoMAP(MplIRect*, const AffineMap*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_fMAPtoMAP(MplFRect*, const AffineMap*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_iCenterRect(MplIRect*, const AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_iSCALEtoUNROT(const MplIRect*, MplIRect*, AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_iIntersect(const AffineMap*, const MplIRect*, const MplIRect*) { return 0; }
TARVEX_API int MPL_Srv_iCenterImage(int32_t, int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_fCenterImage(double, double, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_iMoveDISPloc(int32_t, int32_t, AffineMap*) { return 0; }
TARVEX_API int MPL_Srv_fMoveDISPloc(double, double, AffineMap*) { return 0; }
TARVEX_API int MPL_Cvt_fScalar(const double*, double*, const AffineMap*) { return 0; }
TARVEX_API int MPL_CvtInv_fScalar(const double*, double*, const AffineMap*) { return 0; }

/* ---- Display-block conversions ---- */

TARVEX_API int MPL_Cvt_fPAGEtoDISP_Info(const MplFRect* in, MplFRect* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  // The map is built anew on each call, so a changed block takes effect at once. Corners come out
  // unsorted, which is why scrollAxes sorts them itself.
  mapFromDisplay(*dsp, m);
  cvtFRect(*in, *out, m.forward);
  return 0;
}

TARVEX_API int MPL_Cvt_fDISPtoPAGE_Info(const MplFRect* in, MplFRect* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  mapFromDisplay(*dsp, m);
  // With a block scale of 0 the forward matrix cannot be inverted and the inverse from defaults
  // stays in force: coordinates then come back less 1.
  cvtFRect(*in, *out, m.inverse);
  return 0;
}

TARVEX_API int MPL_Cvt_fPT_PAGEtoDISP_Info(const MplFPoint* in, MplFPoint* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  mapFromDisplay(*dsp, m);
  return MPL_Cvt_fPt(in, out, &m);
}

TARVEX_API int MPL_Cvt_fPT_DISPtoPAGE_Info(const MplFPoint* in, MplFPoint* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  mapFromDisplay(*dsp, m);
  return MPL_CvtInv_fPt(in, out, &m);
}

// The integer forms set their map with the empty integer setter: the
// default map applies.
TARVEX_API int MPL_Cvt_iPAGEtoDISP_Info(const MplIRect* in, MplIRect* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  // Of the block nothing but the null test matters here. The default map has scale 1 and offset 1,
  // so the forward matrix adds 1 to x and y: 10 becomes 11.
  defaults(m);
  cvtIRect(*in, *out, m.forward);
  return 0;
}

TARVEX_API int MPL_Cvt_iDISPtoPAGE_Info(const MplIRect* in, MplIRect* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  defaults(m);
  // The way back takes off the 1 that the forward default map adds, so the two integer forms undo
  // each other.
  cvtIRect(*in, *out, m.inverse);
  return 0;
}

TARVEX_API int MPL_Cvt_iPT_PAGEtoDISP_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  defaults(m);
  return cvtIPoint(in, out, m.forward);
}

TARVEX_API int MPL_Cvt_iPT_DISPtoPAGE_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp) {
  if (!in || !out || !dsp) return -1;
  AffineMap m;
  defaults(m);
  return cvtIPoint(in, out, m.inverse);
}

}  // extern "C"
