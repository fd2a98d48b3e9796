/* Point and rectangle conversions that complete the coordinate map: WORK and
 * PAGE, PAGE and DISP, single points between the spaces, ordinates and
 * scalars, conversions driven by a view's display block, the resolution
 * factors, the scroll-bar arithmetic of a view, and the rectangle and point
 * tests used for hit testing. Integer only except where a double is given. */
#include <cmath>
#include <cstdlib>

#include "mapmath.h"
#include "tarvex22.h"

using namespace tarvex::maps;

namespace {

// Carries coordinates through the map by arithmetic on ratios and rotations read from a MapRecord,
// and answers geometric questions about the results. The rectangle and point forms take that
// record from the caller, while the display-block forms build a temporary one on each call and
// then run the plain forms. The scroll functions build on those: they take extent and view to
// DISP, reduce them to one axis and work on a scale of 0 to 10000. Differences and sums are mostly
// formed in 64 bits and narrowed at the end. No state is kept here between calls.
constexpr int32_t kEmpty = 2147483647;
constexpr int32_t kWinLimit = 28000;

// The fields of MplRect run x0, x1, y0, y1, so both x edges come first and use fx. The result is
// built in a local before the caller stores it, which lets callers pass the same rectangle as in
// and out.
MplRect scaleRect(const MplRect& r, MplRatio fx, MplRatio fy) {
  MplRect o{sat(scaleOut(r.x0, fx.num, fx.den)), sat(scaleOut(r.x1, fx.num, fx.den)),
            sat(scaleOut(r.y0, fy.num, fy.den)), sat(scaleOut(r.y1, fy.num, fy.den))};
  normalise(o);
  return o;
}

// Holds a window ordinate within -28000 to 28000, so 30000 becomes 28000 and -30000 becomes
// -28000.
int32_t limitWin(int32_t v) { return v > kWinLimit ? kWinLimit : v < -kWinLimit ? -kWinLimit : v; }

// A map set from a display block: scale, aspect, rotation and mirror, the
// display size and the visible PAGE area. Kept on the stack: these forms run
// for every scroll-bar update and need no heap.
bool mapFromDisplay(const DisplayBlock& d, MapRecord& m) {
  MapRecord* fresh = &m;
  // The defaults must go in first, because the setters below fill only part of the record. A
  // scale, aspect, rotation or mirror that MPL_SetMap refuses ends the build, and callers must
  // then not use m.
  defaultMap(m);
  if (MPL_SetMap(d.dspScale, d.dspAspect, d.dspRotation, d.dspMirror, fresh) != 0) return false;
  MPL_SetDISPsize(d.dspWidth, d.dspHeight, fresh);
  MPL_SetDISPloc(&d.dspView, fresh);
  return true;
}

// The view's extent and visible area taken to DISP.
struct ScrollRects {
  MplRect e;
  MplRect v;
};

// Fills s for the scroll functions. On false, for a null block or a failed conversion, s may be
// unset or half filled and must not be read.
bool scrollRects(const DisplayBlock* dsp, ScrollRects& s) {
  if (!dsp) return false;
  if (MPL_PAGEtoDISP_Info(&dsp->dspExtent, &s.e, dsp) != 0) return false;
  return MPL_PAGEtoDISP_Info(&dsp->dspView, &s.v, dsp) == 0;
}

// The range on one axis: e0, e1 of the extent and v0, v1 of the view.
struct Axis {
  // Held in 64 bits so that differences of two 32-bit edges, and twice such a difference, cannot
  // overflow.
  int64_t e0, e1, v0, v1;
};

Axis axisX(const ScrollRects& s) { return Axis{s.e.x0, s.e.x1, s.v.x0, s.v.x1}; }
Axis axisY(const ScrollRects& s) { return Axis{s.e.y0, s.e.y1, s.v.y0, s.v.y1}; }

int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Places the far edge of the view on a scale of 0 to 10000 over extent plus view. With an extent
// of 0 to 999 and a view of 0 to 199, t is 999 + 199 + 1 = 1199 and the result is 199 * 10000 /
// 1199, cut to 1659. With the view at 800 to 999 it is 8331, so a view inside the extent does not
// reach 10000.
int32_t scrollPos(const Axis& a) {
  int64_t t = (a.e1 - a.e0) + (a.v1 - a.v0) + 1;
  if (t <= 0) return 0;
  double p = std::trunc(static_cast<double>(a.v1 - a.e0) * 10000.0 / static_cast<double>(t));
  return static_cast<int32_t>(clampI(satd(p), 0, 10000));
}

struct ScrollSize {
  int64_t total;
  int32_t position;  // before it is lowered below 9999 - size
  int32_t size;
};

// Counts the view twice in the total, unlike scrollPos, so positions from the two are not
// interchangeable. For an extent of 0 to 999 and a view of 0 to 199 the total is 398 + 999 + 1 =
// 1398, and both size and position are 1990000 / 1398, cut to 1423. A total of zero or less leaves
// position 0 and size 5.
ScrollSize scrollSize(const Axis& a) {
  ScrollSize s{2 * (a.v1 - a.v0) + (a.e1 - a.e0) + 1, 0, 5};
  if (s.total <= 0) return s;
  double p = std::trunc(static_cast<double>(a.v1 - a.e0) * 10000.0 / static_cast<double>(s.total));
  s.position = static_cast<int32_t>(clampI(satd(p), 0, 10000));
  // The lower bound of 5 keeps a tiny view from giving a size of zero, and the upper bound of 9999
  // keeps 9999 - size from going negative in scrollSizeResult.
  s.size = static_cast<int32_t>(clampI((a.v1 - a.v0) * 10000 / s.total, 5, 9999));
  return s;
}

int32_t scrollSizeResult(const Axis& a, int32_t* size, int32_t* position) {
  ScrollSize s = scrollSize(a);
  // Keeps position + size at 9999 or less. With size 1423 a position of 9000 is lowered to 8576,
  // while 1423 stays as it is.
  int32_t pos = s.position > 9999 - s.size ? 9999 - s.size : s.position;
  if (size) *size = s.size;
  if (position) *position = pos;
  return s.size;
}

// Turns a step on the scroll scale back into a signed DISP distance, measured from the position
// before it is lowered. With position 1423 and total 1398, a target of 2423 gives 1000 * 1398 /
// 10000, cut to 139.
int32_t scaleSize(const Axis& a, int32_t target) {
  ScrollSize s = scrollSize(a);
  return sat((static_cast<int64_t>(target) - s.position) * s.total / 10000);
}

// Splits the display length into a line step of fraction f and a page step of the rest, both on
// the scale of scrollSize. With extent 200, f 0.25 and t 1398, the line step is 357 and the page
// step 1072. The steps never fall below 1 and 10, which are also the results when t is not
// positive.
int32_t scrollIncs(const Axis& a, int32_t extent, float f, int32_t* line, int32_t* page) {
  int64_t t = 2 * (a.v1 - a.v0) + (a.e1 - a.e0) + 1;
  int32_t l = 1, p = 10;
  if (t > 0) {
    double ld = std::trunc(extent * static_cast<double>(f) * 10000.0 / static_cast<double>(t));
    double pd = std::trunc((1.0 - static_cast<double>(f)) / static_cast<double>(t) * extent * 10000.0);
    l = satd(ld) < 1 ? 1 : satd(ld);
    p = satd(pd) < 10 ? 10 : satd(pd);
  }
  if (line) *line = l;
  if (page) *page = p;
  return p;
}

// The PAGE distance from the current scroll position to a target position.
int32_t pagePos(const DisplayBlock* dsp, int32_t target, bool xForm) {
  if (!dsp) return 0;
  // An odd dspRotation exchanges the axes, so the horizontal form must then measure the PAGE y
  // range and the vertical form the x range. The current position needs no such exchange, because
  // scrollRects has already rotated it into DISP.
  bool useY = ((dsp->dspRotation & 1) != 0) == xForm;
  ScrollRects s;
  if (!scrollRects(dsp, s)) return 0;
  int32_t current = scrollPos(xForm ? axisX(s) : axisY(s));
  const MplRect& v = dsp->dspView;
  const MplRect& e = dsp->dspExtent;
  int64_t w = useY ? (static_cast<int64_t>(v.y1) - v.y0) + (static_cast<int64_t>(e.y1) - e.y0)
                   : (static_cast<int64_t>(v.x1) - v.x0) + (static_cast<int64_t>(e.x1) - e.x0);
  // A view of 200 and an extent of 1000 PAGE units give w = 1200, so a target 500 above the
  // current position yields 60. A target below the current position yields a negative distance.
  return sat((static_cast<int64_t>(target) - current) * w / 10000);
}

// Both ends belong to the range, which makes the rectangle tests count a shared edge as contact.
bool between(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// The overlap test of a and b.
int overlap(const MplRect& a, const MplRect& b) {
  if (between(b.x0, a.x0, a.x1) || between(b.x1, a.x0, a.x1)) {
    return (between(b.y0, a.y0, a.y1) || between(b.y1, a.y0, a.y1) || (b.y0 < a.y0 && a.y0 < b.y1))
               ? 1 : 0;
  }
  // Reached only when neither x edge of b lies within a, so for ordered rectangles b spans the
  // whole width of a here.
  if (b.x0 < a.x0 && b.x1 > a.x0) {
    return (between(b.y0, a.y0, a.y1) || (b.y0 < a.y0 && b.y1 > a.y0)) ? 1 : 0;
  }
  return 0;
}

// A polar WORK vector turned into a SCALE vector with its sign: the corner
// (x, y) of the rectangle {0, x, 0, y} through the WORK-to-SCALE step.
void polarToScale(const MplPolar& p, const MapRecord& m, int64_t& dx, int64_t& dy) {
  // An angle of 1800 becomes about 3.14159 radians, so angles count tenths of a degree. Sine feeds
  // x and cosine feeds y, which puts angle 0 on the positive y axis.
  double t = p.angle / 572.9582790879778;
  int32_t x = satd(p.radius * std::sin(t));
  int32_t y = satd(p.radius * std::cos(t));
  MplRatio fx, fy;
  workScaleFactors(m, fx, fy);
  dx = sat(scaleOut(x, fx.num, fx.den));
  dy = sat(scaleOut(y, fy.num, fy.den));
  // The rotation must follow the scaling, since fx and fy belong to the axes before they are
  // turned.
  rotate(m.viewRotation, dx, dy);
}

// f may be null only together with map, as both callers arrange, because the null map returns
// before f is read. A zero divisor or a zero page value gives the neutral factor 1.0 instead of a
// division by zero.
double resFactor(int32_t divisor, int32_t kind, const MapRecord* map, const MplWorkPage* f) {
  double start = kind == 2 ? 0.39370078740157477 : 1.0;
  if (divisor == 0) return 1.0;
  // Without a map, divisor 100 and a kind other than 2 give 1 / 100 * 200 = 2.0. A map with
  // pageResolution 200, equal work and page values and a unit other than 2 gives the same.
  if (!map) return start / divisor * 200.0;
  // When kind and resolutionUnit are both 2, the two factors cancel to 1, as 0.3937 * 2.54 shows.
  if (map->resolutionUnit == 2) start *= 2.54;
  if (f->page == 0) return 1.0;
  return static_cast<double>(map->pageResolution) / (static_cast<double>(f->page) * divisor) *
         f->work * start;
}

}  // namespace

extern "C" {

/* ---- Rectangles ---- */

TARVEX_API int MPL_WORKtoPAGE(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workPageFactors(*map, fx, fy);
  *out = scaleRect(*in, fx, fy);
  return 0;
}

TARVEX_API int MPL_PAGEtoWORK(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workPageFactors(*map, fx, fy);
  *out = scaleRect(*in, inverse(fx), inverse(fy));
  return 0;
}

// Works in two steps through WORK, with out holding the intermediate rectangle. If the second step
// fails, out has already been overwritten.
TARVEX_API int MPL_PAGEtoCOMP(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (MPL_PAGEtoWORK(in, out, map) != 0) return -1;
  return MPL_WORKtoCOMPneg(out, out, map);
}

TARVEX_API int MPL_COMPtoPAGE(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (MPL_COMPtoWORK(in, out, map) != 0) return -1;
  return MPL_WORKtoPAGE(out, out, map);
}

TARVEX_API int MPL_PAGEtoDISP(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect r = *in;
  int64_t ax = scaleOut(r.x0, map->pageScaleX.num, map->pageScaleX.den);
  int64_t bx = scaleOut(r.x1, map->pageScaleX.num, map->pageScaleX.den);
  int64_t ay = scaleOut(r.y0, map->pageScaleY.num, map->pageScaleY.den);
  int64_t by = scaleOut(r.y1, map->pageScaleY.num, map->pageScaleY.den);
  // The page scale must be applied before this turn, because pageScaleX belongs to the PAGE x axis
  // and not to the display's. Both corners are turned separately, so they may change order and
  // normalise has to come afterwards.
  rotate(map->pageRotation, ax, ay);
  rotate(map->pageRotation, bx, by);
  MplRect s{sat(ax), sat(bx), sat(ay), sat(by)};
  normalise(s);
  return MPL_SCALEtoDISP(&s, out, map);
}

// Undoes MPL_PAGEtoDISP in reverse order: DISP to SCALE, rotation back, then the inverse page
// scale. The corners may be out of order after the rotation, which the normalise inside scaleRect
// deals with.
TARVEX_API int MPL_DISPtoPAGE(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect s;
  MPL_DISPtoSCALE(in, &s, map);
  int64_t ax = s.x0, ay = s.y0, bx = s.x1, by = s.y1;
  rotateBack(map->pageRotation, ax, ay);
  rotateBack(map->pageRotation, bx, by);
  MplRect r{sat(ax), sat(bx), sat(ay), sat(by)};
  *out = scaleRect(r, inverse(map->pageScaleX), inverse(map->pageScaleY));
  return 0;
}

// A Windows RECT excludes its right and bottom edges, while a DISP rectangle includes them. Left
// 0, top 0, right 100, bottom 50 becomes x 0 to 99 and y 0 to 49, and MPL_DISPtoWIN adds the 1
// back.
TARVEX_API int MPL_WINtoDISP(const RECT* in, MplRect* out) {
  if (!in || !out) return -1;
  RECT w = *in;
  *out = MplRect{w.left, sat(static_cast<int64_t>(w.right) - 1), w.top,
                 sat(static_cast<int64_t>(w.bottom) - 1)};
  return 0;
}

TARVEX_API int MPL_DISPtoWIN(const MplRect* in, RECT* out) {
  if (!in || !out) return -1;
  MplRect r = *in;
  *out = RECT{r.x0, r.y0, sat(static_cast<int64_t>(r.x1) + 1), sat(static_cast<int64_t>(r.y1) + 1)};
  return 0;
}

/* ---- Points ---- */

TARVEX_API int MPL_PT_WORKtoPAGE(const MplPoint* in, MplPoint* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workPageFactors(*map, fx, fy);
  MplPoint p = *in;
  *out = MplPoint{sat(scaleOut(p.x, fx.num, fx.den)), sat(scaleOut(p.y, fy.num, fy.den))};
  return 0;
}

// Reads the same factors as MPL_PT_WORKtoPAGE but passes den and num exchanged, which inverts the
// ratio.
TARVEX_API int MPL_PT_PAGEtoWORK(const MplPoint* in, MplPoint* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workPageFactors(*map, fx, fy);
  MplPoint p = *in;
  *out = MplPoint{sat(scaleOut(p.x, fx.den, fx.num)), sat(scaleOut(p.y, fy.den, fy.num))};
  return 0;
}

TARVEX_API int MPL_PT_WORKtoDISP(const MplPoint* in, MplPoint* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplPoint p = *in;
  pointWorkToDisp(*map, p.x, p.y, out->x, out->y);
  return 0;
}

TARVEX_API int mpl_PointsWORKtoDISP(const MplPoint* in, MplPoint* out, size_t count,
                                    const MapRecord* map) {
  // An empty batch may come with null arrays, but the map is needed even then. One WorkToDisp
  // object serves the whole batch.
  if (!map || (count && (!in || !out))) return -1;
  WorkToDisp(*map).convert(in, out, count);
  return 0;
}

TARVEX_API int MPL_PT_DISPtoWORK(const MplPoint* in, MplPoint* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplPoint p = *in;
  pointDispToWork(*map, p.x, p.y, out->x, out->y);
  return 0;
}

TARVEX_API int MPL_PT_XWORKtoDISP(const MplPoint* in, MplPoint* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplPoint p = *in;
  // An arithmetic shift by 12 is a floor division by 4096 (0 ... 4095 give 0).
  int32_t wx = p.x >> 12, wy = p.y >> 12;
  // The floor above sends 4095 to 0 and -1 to -1, whereas MPL_ORD_XWORKtoWORK rounds 4095 to 1.
  // The fraction of a unit is thus dropped, and MPL_PT_Center then puts the point in the middle of
  // that unit on the display.
  pointWorkToDisp(*map, wx, wy, out->x, out->y);
  return MPL_PT_Center(out, map);
}

TARVEX_API int MPL_PT_DISPtoXWORK(const MplPoint* in, MplPoint* out, const MapRecord* map) {
  if (MPL_PT_DISPtoWORK(in, out, map) != 0) return -1;
  return MPL_PT_WORKtoXWORK(out, out);
}

TARVEX_API int MPL_PT_XWORKtoWORK(const MplPoint* in, MplPoint* out) {
  if (!in || !out) return -1;
  MplPoint p = *in;
  *out = MplPoint{MPL_ORD_XWORKtoWORK(p.x), MPL_ORD_XWORKtoWORK(p.y)};
  return 0;
}

TARVEX_API int MPL_PT_WORKtoXWORK(const MplPoint* in, MplPoint* out) {
  if (!in || !out) return -1;
  MplPoint p = *in;
  *out = MplPoint{MPL_ORD_WORKtoXWORK(p.x), MPL_ORD_WORKtoXWORK(p.y)};
  return 0;
}

TARVEX_API int MPL_PT_WINtoDISP(const POINT* in, MplPoint* out) {
  if (!in || !out) return -1;
  POINT p = *in;
  *out = MplPoint{p.x, p.y};
  return 0;
}

TARVEX_API int MPL_PT_DISPtoWIN(const MplPoint* in, POINT* out) {
  if (!in || !out) return -1;
  MplPoint p = *in;
  *out = POINT{limitWin(p.x), limitWin(p.y)};
  return 0;
}

TARVEX_API int MPL_PT_Center(MplPoint* point, const MapRecord* map) {
  if (!point || !map) return -1;
  // Only an enlarging scale spreads one WORK unit over several display positions, so with both
  // ratios at 1 or less the point stays where it is. Enlargement on one axis is enough to go on.
  if (map->workScaleX.num <= map->workScaleX.den && map->workScaleY.num <= map->workScaleY.den)
    return 0;
  MplPoint w;
  MPL_PT_DISPtoWORK(point, &w, map);
  MplRect unit{w.x, sat(static_cast<int64_t>(w.x) + 1), w.y, sat(static_cast<int64_t>(w.y) + 1)};
  MplRect d;
  MPL_WORKtoDISP(&unit, &d, map);
  // The 64-bit sum cannot overflow. Edges of 40 and 48 give (40 + 48 + 1) / 2 = 44.
  point->x = sat((static_cast<int64_t>(d.x0) + d.x1 + 1) / 2);
  point->y = sat((static_cast<int64_t>(d.y0) + d.y1 + 1) / 2);
  return 0;
}

/* ---- Ordinates and scalars ---- */

TARVEX_API int32_t MPL_ORD_XWORKtoWORK(int32_t value) {
  // The value kEmpty marks an ordinate that is not set, so it passes through unscaled in both
  // directions.
  if (value == kEmpty) return value;
  int64_t v = value;
  // Rounds to the nearest unit with halves going away from zero: 2047 gives 0, 2048 gives 1 and
  // -2048 gives -1. Division truncates toward zero, so negative values need the half subtracted
  // rather than added.
  return static_cast<int32_t>(v >= 0 ? (v + 2048) / 4096 : (v - 2048) / 4096);
}

TARVEX_API int32_t MPL_ORD_WORKtoXWORK(int32_t value) {
  if (value == kEmpty) return value;
  // The largest value whose product still fits in 32 bits is 524287; from 524288 upward sat has to
  // limit it.
  return sat(static_cast<int64_t>(value) * 4096);
}

// Takes the x ratio whatever the ordinate is, so it suits y values only where both axes share one
// ratio. A null map returns the value unchanged rather than an error.
TARVEX_API int32_t MPL_ORD_PAGEtoWORK(int32_t value, const MapRecord* map) {
  if (!map) return value;
  return sat(scaleOut(value, map->workPageX.work, map->workPageX.page));
}

TARVEX_API int32_t MPL_ORD_WORKtoPAGE(int32_t value, const MapRecord* map) {
  if (!map) return value;
  return sat(scaleOut(value, map->workPageX.page, map->workPageX.work));
}

TARVEX_API int32_t MPL_SC_WORKtoDISP(int32_t value, const MapRecord* map) {
  if (!map) return value;
  return sat(scaleOut(value, map->workScaleX.num, map->workScaleX.den));
}

// The display-to-work form gives the same value as the work-to-display form:
// callers use it for lengths that are already display lengths.
TARVEX_API int32_t MPL_SC_DISPtoWORK(int32_t value, const MapRecord* map) {
  return MPL_SC_WORKtoDISP(value, map);
}

// The factor is exactly 1 / 4096, a power of two, so no rounding to whole units takes place here,
// unlike the integer form.
TARVEX_API int MPL_DBL_XWORKtoWORK(const double* in, double* out) {
  if (!in || !out) return -1;
  *out = *in * 0.000244140625;
  return 0;
}

TARVEX_API int MPL_DBL_WORKtoXWORK(const double* in, double* out) {
  if (!in || !out) return -1;
  *out = *in * 4096.0;
  return 0;
}

// Returns in on every path, so the result is no status. With a null argument or a zero page value
// nothing is written to out.
TARVEX_API const double* MPL_DBL_PAGEtoWORK(const double* in, double* out, const MapRecord* map) {
  if (!in || !out || !map || map->workPageX.page == 0) return in;
  *out = *in * map->workPageX.work / map->workPageX.page;
  return in;
}

TARVEX_API const double* MPL_DBL_WORKtoPAGE(const double* in, double* out, const MapRecord* map) {
  if (!in || !out || !map || map->workPageX.work == 0) return in;
  *out = *in * map->workPageX.page / map->workPageX.work;
  return in;
}

/* ---- Display-block conversions ---- */

TARVEX_API int MPL_DISPtoPAGE_Info(const MplRect* in, MplRect* out, const DisplayBlock* dsp) {
  MapRecord m;
  if (!in || !out || !dsp || !mapFromDisplay(*dsp, m)) return -1;
  return MPL_DISPtoPAGE(in, out, &m);
}

TARVEX_API int MPL_PAGEtoDISP_Info(const MplRect* in, MplRect* out, const DisplayBlock* dsp) {
  MapRecord m;
  if (!in || !out || !dsp || !mapFromDisplay(*dsp, m)) return -1;
  return MPL_PAGEtoDISP(in, out, &m);
}

TARVEX_API int MPL_PT_DISPtoPAGE_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp) {
  MapRecord m;
  if (!in || !out || !dsp || !mapFromDisplay(*dsp, m)) return -1;
  // Runs the WORK form on the temporary map, so the result counts as PAGE only as long as
  // defaultMap leaves WORK and PAGE in the same units. MPL_PT_PAGEtoDISP_Info depends on the same
  // thing.
  return MPL_PT_DISPtoWORK(in, out, &m);
}

TARVEX_API int MPL_PT_PAGEtoDISP_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp) {
  MapRecord m;
  if (!in || !out || !dsp || !mapFromDisplay(*dsp, m)) return -1;
  return MPL_PT_WORKtoDISP(in, out, &m);
}

/* ---- Resolution factors ---- */

TARVEX_API int MPL_GetResXFactor(int32_t divisor, int32_t kind, const MapRecord* map, double* out) {
  if (out) *out = resFactor(divisor, kind, map, map ? &map->workPageX : nullptr);
  return 0;
}

TARVEX_API int MPL_GetResYFactor(int32_t divisor, int32_t kind, const MapRecord* map, double* out) {
  if (out) *out = resFactor(divisor, kind, map, map ? &map->workPageY : nullptr);
  return 0;
}

/* ---- Scroll arithmetic ---- */

TARVEX_API int32_t MPL_GetXscrollPos(const DisplayBlock* dsp) {
  ScrollRects s;
  return scrollRects(dsp, s) ? scrollPos(axisX(s)) : 0;
}

TARVEX_API int32_t MPL_GetYscrollPos(const DisplayBlock* dsp) {
  ScrollRects s;
  return scrollRects(dsp, s) ? scrollPos(axisY(s)) : 0;
}

TARVEX_API int32_t MPL_GetXscrollSize(const DisplayBlock* dsp, int32_t* size, int32_t* position) {
  ScrollRects s;
  // A failed conversion returns 0 and leaves size and position unwritten, so callers should set
  // them beforehand or test the result. A successful call returns at least 5.
  if (!scrollRects(dsp, s)) return 0;
  return scrollSizeResult(axisX(s), size, position);
}

TARVEX_API int32_t MPL_GetYscrollSize(const DisplayBlock* dsp, int32_t* size, int32_t* position) {
  ScrollRects s;
  if (!scrollRects(dsp, s)) return 0;
  return scrollSizeResult(axisY(s), size, position);
}

TARVEX_API int32_t MPL_GetXscaleSize(const DisplayBlock* dsp, int32_t target) {
  ScrollRects s;
  return scrollRects(dsp, s) ? scaleSize(axisX(s), target) : 0;
}

TARVEX_API int32_t MPL_GetYscaleSize(const DisplayBlock* dsp, int32_t target) {
  ScrollRects s;
  return scrollRects(dsp, s) ? scaleSize(axisY(s), target) : 0;
}

TARVEX_API int32_t MPL_GetXpagePos(const DisplayBlock* dsp, int32_t target) {
  return pagePos(dsp, target, true);
}

TARVEX_API int32_t MPL_GetYpagePos(const DisplayBlock* dsp, int32_t target) {
  return pagePos(dsp, target, false);
}

TARVEX_API int32_t MPL_GetXscrollIncs(const DisplayBlock* dsp, float lineFraction, int32_t* line,
                                      int32_t* page) {
  ScrollRects s;
  if (!scrollRects(dsp, s)) return 0;
  return scrollIncs(axisX(s), dsp->dspWidth, lineFraction, line, page);
}

TARVEX_API int32_t MPL_GetYscrollIncs(const DisplayBlock* dsp, float lineFraction, int32_t* line,
                                      int32_t* page) {
  ScrollRects s;
  if (!scrollRects(dsp, s)) return 0;
  return scrollIncs(axisY(s), dsp->dspHeight, lineFraction, line, page);
}

/* ---- Tests on rectangles and points ---- */

TARVEX_API MplRect* MPL_InitDispRect(MplRect* rect) {
  if (rect) *rect = MplRect{0, 0, 0, 0};
  return rect;
}
TARVEX_API MplRect* MPL_InitWorkRect(MplRect* rect) { return MPL_InitDispRect(rect); }
TARVEX_API MplRect* MPL_InitPageRect(MplRect* rect) { return MPL_InitDispRect(rect); }

// A rectangle with four zero edges counts as not set, which is the state the init functions
// produce. One nonzero edge is enough to make it set.
TARVEX_API int MPL_WorkRectSet(const MplRect* rect) {
  return rect && (rect->x0 || rect->x1 || rect->y0 || rect->y1) ? 1 : 0;
}
TARVEX_API int MPL_PageRectSet(const MplRect* rect) { return MPL_WorkRectSet(rect); }

TARVEX_API int MPL_AdjustMER(MplRect* mer, const MplRect* rect) {
  if (!mer || !rect) return -1;
  MplRect r = *rect;
  // A rectangle marked empty in x0 adds nothing, and leaving it out keeps the huge marker from
  // entering the bounds.
  if (r.x0 == kEmpty) return 0;
  // The first real rectangle replaces an unset mer. Merging instead would stretch it to the
  // origin: x 5 to 9 would become 0 to 9.
  if (!MPL_WorkRectSet(mer)) {
    *mer = r;
    return 0;
  }
  if (r.x0 < mer->x0) mer->x0 = r.x0;
  if (r.y0 < mer->y0) mer->y0 = r.y0;
  if (r.x1 > mer->x1) mer->x1 = r.x1;
  if (r.y1 > mer->y1) mer->y1 = r.y1;
  return 0;
}

TARVEX_API int MPL_RectsEqual(const MplRect* a, const MplRect* b) {
  if (!a || !b) return 0;
  return a->x0 == b->x0 && a->x1 == b->x1 && a->y0 == b->y0 && a->y1 == b->y1 ? 1 : 0;
}
TARVEX_API int MPL_WorkRectsEqual(const MplRect* a, const MplRect* b) { return MPL_RectsEqual(a, b); }
TARVEX_API int MPL_PageRectsEqual(const MplRect* a, const MplRect* b) { return MPL_RectsEqual(a, b); }

TARVEX_API int MPL_PtsEqual(const MplPoint* a, const MplPoint* b) {
  return a && b && a->x == b->x && a->y == b->y ? 1 : 0;
}

// Edges count as inside. The rectangle is not put in order here, so one with x0 above x1 contains
// no point.
TARVEX_API int MPL_PtInRect(const MplPoint* p, const MplRect* r) {
  if (!p || !r) return 0;
  return p->x >= r->x0 && p->x <= r->x1 && p->y >= r->y0 && p->y <= r->y1 ? 1 : 0;
}

TARVEX_API int MPL_RectInRect(const MplRect* inner, const MplRect* outer) {
  if (!inner || !outer) return 0;
  const MplRect& i = *inner;
  const MplRect& o = *outer;
  return between(i.x0, o.x0, o.x1) && between(i.x1, o.x0, o.x1) && between(i.y0, o.y0, o.y1) &&
                 between(i.y1, o.y0, o.y1)
             ? 1 : 0;
}

TARVEX_API int MPL_RectsIntersect(const MplRect* a, const MplRect* b) {
  if (!a || !b) return 0;
  // Rejects only a real gap on one axis, so x 0 to 10 and x 10 to 20 intersect if their y ranges
  // also meet. Both rectangles must have ordered edges.
  if (a->x1 < b->x0 || a->x0 > b->x1 || a->y1 < b->y0 || a->y0 > b->y1) return 0;
  return 1;
}

TARVEX_API int MPL_Intersect(const MapRecord* map, const MplRect* disp, const MplRect* page) {
  if (!map || !disp || !page) return 0;
  MplRect a, b;
  // Both rectangles are brought to WORK first, because overlap compares raw numbers and needs one
  // common space.
  MPL_DISPtoWORK(disp, &a, map);
  MPL_PAGEtoWORK(page, &b, map);
  return overlap(a, b);
}

TARVEX_API int MPL_PageIntersect(const MplRect* a, const MplRect* b) {
  if (!a || !b) return 0;
  return overlap(*a, *b);
}

TARVEX_API int32_t MPL_DistPtToPt(const MplPoint* a, const MplPoint* b) {
  if (!a || !b) return 0;
  // The subtraction is done in double, so points far apart cannot overflow a 32-bit difference.
  double dx = static_cast<double>(b->x) - a->x, dy = static_cast<double>(b->y) - a->y;
  return satd(std::sqrt(dx * dx + dy * dy));
}

TARVEX_API int32_t MPL_DistPtToRect(const MplPoint* point, const MplRect* rect) {
  if (!point || !rect) return 0;
  MplRect r = *rect;
  normalise(r);
  int64_t x = point->x, y = point->y;
  // Strictly between the side edges the nearest point lies straight above or below, so the
  // distance is purely vertical; the next block does the same for rows. Inside the rectangle the
  // result is 0.
  if (x > r.x0 && x < r.x1) {
    if (y > r.y1) return sat(y - r.y1);
    if (y < r.y0) return sat(r.y0 - y);
    return 0;
  }
  if (y > r.y0 && y < r.y1) {
    if (x > r.x1) return sat(x - r.x1);
    if (x < r.x0) return sat(r.x0 - x);
    return 0;
  }
  // Here the point is outside or level with an edge on both axes, so a corner is nearest. For a
  // rectangle of 0 to 10 on both axes, point (13, 14) picks (10, 10) and gives 5.
  MplPoint c{x <= r.x0 ? r.x0 : r.x1, y <= r.y0 ? r.y0 : r.y1};
  return MPL_DistPtToPt(point, &c);
}

TARVEX_API int MPL_CalcMidpoint(const MplPoint* a, const MplPoint* b, MplPoint* out) {
  if (!a || !b || !out) return -1;
  MplPoint p = *a, q = *b;
  *out = MplPoint{sat((static_cast<int64_t>(q.x) - p.x) / 2 + p.x),
                  sat((static_cast<int64_t>(q.y) - p.y) / 2 + p.y)};
  return 0;
}

TARVEX_API int MPL_WORKPOLtoSCALECART(const MplPolar* in, MplPoint* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  int64_t dx, dy;
  polarToScale(*in, *map, dx, dy);
  *out = MplPoint{sat(dx), sat(dy)};
  return 0;
}

TARVEX_API int MPL_WORKPOLtoSCALEPOL(const MplPolar* in, MplPolar* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  int64_t dx, dy;
  polarToScale(*in, *map, dx, dy);
  double len = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  int32_t length = satd(len);
  // A vector that shrinks to length 0 has no direction, so the call fails before out is touched.
  if (length == 0) return -1;
  // Passing dx before dy matches the sine for x in polarToScale and measures from the y axis
  // again. Vectors with negative dx give negative angles, down to about -1800.
  out->angle = satd(std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 572.9582790879778);
  out->radius = length;
  return 0;
}

}  // extern "C"
