/* The coordinate map record: allocation, the setters that place a component
 * on the page and a view over it, the queries, and the rotation-code, angle
 * and scale helpers. Rational factors are chosen here with the continued-
 * fraction approximation; every conversion afterwards is integer only. */
#include <cmath>
#include <cstdlib>
#include <utility>

#include "mapmath.h"
#include "tarvex22.h"

using namespace tarvex::maps;

namespace {

// Bound for the approximated factors, and the denominator of the finer grid used for view factors
// below 1.
constexpr int32_t kLargestDenominator = 4096;

// A factor as a rational with the given largest denominator. False when it
// has no representation (integer part above the limit, not a number, or not
// positive); a numerator of 0 becomes 1/4096.
bool toRational(double x, int32_t limit, MplRatio& out) {
  // Rejects negative values, infinities and NaN; zero goes on to the approximation. On any failure
  // out keeps its old value.
  if (!std::isfinite(x) || x < 0.0 || limit < 1) return false;
  int32_t n = 0, d = 0;
  QEL_MATH_DoubleToRational(x, &n, &d, limit);
  if (d <= 0) return false;
  // A numerator of 0 would make scaleOut return coordinates unscaled, turning the strongest
  // reduction into one to one.
  if (n <= 0) { n = 1; d = kLargestDenominator; }
  out = MplRatio{n, d};
  return true;
}

// A view factor below 1 keeps n/4096 (n = factor x 4096 truncated) when that
// is within 2 percent of the factor: a finer grid than the approximation's.
void refineBelowOne(double f, MplRatio& r) {
  // Written as a negated comparison so that NaN also leaves r alone.
  if (!(f < 1.0) || f <= 0.0) return;
  double n = std::trunc(f * 4096.0);
  if (n < 1.0) return;
  // For f = 0.3, 1228.8 truncates to 1228, a ratio of 0.999, and 1228/4096 is taken. For f =
  // 0.003, 12.288 truncates to 12, a ratio of 0.977, and the approximation stays.
  if ((n / 4096.0) / f > 0.98) r = MplRatio{static_cast<int32_t>(n), 4096};
}

// A zero denominator reads as 0.0 instead of dividing by zero.
double ratioValue(MplRatio r) { return r.den ? static_cast<double>(r.num) / r.den : 0.0; }

// compLocation repeats compRect as corner and size, so a setter that moves compRect calls this
// afterwards. The + 1 counts both inclusive corners: 10 to 14 is 5 wide.
void recomputeLocation(MapRecord& m) {
  m.compLocation.x = m.compRect.x0;
  m.compLocation.y = m.compRect.y0;
  m.compLocation.width = sat(static_cast<int64_t>(m.compRect.x1) - m.compRect.x0 + 1);
  m.compLocation.height = sat(static_cast<int64_t>(m.compRect.y1) - m.compRect.y0 + 1);
}

// The result is used as a divisor in the view factors, so zero and negative resolutions are
// replaced.
int32_t positiveResolution(int32_t r) { return r > 0 ? r : 100; }

// The sum is formed in 64 bits, and the halving truncates toward zero: 0 and 3 give 1, -3 and 0
// give -1.
int32_t centre(int32_t a, int32_t b) { return sat((static_cast<int64_t>(a) + b) / 2); }

// Reads displayRect, the factors and the rotation codes, so it has to run after all of them have
// their final values.
void updatePageCentre(MapRecord& m) {
  MplRect w, p;
  MPL_SCALEtoWORK(&m.displayRect, &w, &m);
  MPL_WORKtoPAGE(&w, &p, &m);
  m.pageCentre = MplPoint{centre(p.x0, p.x1), centre(p.y0, p.y1)};
}

// The part the two scale setters share: keep the visible WORK area's centre
// and the display size while the view factors change.
struct ViewState {
  // The visible area in WORK, which does not depend on the view factors that are about to change.
  MplRect work;
  int32_t width;
  int32_t height;
};

// Must run before the factors or viewRotation change: the conversion to WORK is valid only with
// the values that displayRect was built from.
ViewState rememberView(const MapRecord& m) {
  ViewState v;
  MPL_SCALEtoWORK(&m.displayRect, &v.work, &m);
  v.width = sat(std::llabs(static_cast<int64_t>(m.displayRect.x1) - m.displayRect.x0) + 1);
  v.height = sat(std::llabs(static_cast<int64_t>(m.displayRect.y1) - m.displayRect.y0) + 1);
  return v;
}

// Needs the new factors and rotation in place. Going from scale 1 to 2, a display of 0 to 99 comes
// back as 0 to 198, and MPL_SetDISPsize cuts it about its centre to 49 to 148, again 100 wide.
void restoreView(MapRecord& m, const ViewState& v) {
  MplRect s;
  MPL_WORKtoSCALE(&v.work, &s, &m);
  m.displayRect = s;
  MPL_SetDISPsize(v.width, v.height, &m);
  updatePageCentre(m);
}

// Any nonzero mirror sets bit 4; a mirror bit already present in rotation is kept even when mirror
// is 0.
int32_t rotationCode(int32_t rotation, int32_t mirror) { return (rotation & 7) | (mirror ? 4 : 0); }

}  // namespace

extern "C" {

TARVEX_API int32_t mpl_DoubleToInt32Sat(double value) { return satd(value); }
TARVEX_API int32_t mpl_Int64ToInt32Sat(int64_t value) { return sat(value); }

TARVEX_API MapRecord* MPL_AllocMap(void) {
  // The zeroed block is not yet a usable map, since its factors would be 0/0; defaultMap sets them
  // to one to one. Returns null when the allocation fails, and the caller releases the record with
  // MPL_FreeMap.
  auto* m = static_cast<MapRecord*>(RMM_CallocName(1, sizeof(MapRecord), "mplmset", __LINE__));
  if (m) defaultMap(*m);
  return m;
}

TARVEX_API int MPL_FreeMap(MapRecord* map) {
  if (map) RMM_Free(map);
  return 0;
}

TARVEX_API int MPL_SetMap(float scale, float aspect, int32_t rotation, int32_t mirror, MapRecord* map) {
  if (!map) return -1;
  MapRecord& m = *map;
  // Captured while the old factors and rotation still apply, as restoreView has to bring back this
  // same area.
  ViewState view = rememberView(m);
  double s = scale, a = aspect;
  // The view factor is page units per work unit times the scale: 200 work units to 1200 page units
  // at scale 0.5 gives 6 x 0.5 = 3. The aspect multiplies x alone.
  double fy = static_cast<double>(m.workPageY.page) / m.workPageY.work * s;
  double fx = static_cast<double>(m.workPageX.page) / m.workPageX.work * a * s;
  // The factors are chosen before anything is stored, so that a factor
  // without a representation leaves the map as it was.
  MplRatio wx, wy, px, py;
  if (!toRational(fx, kLargestDenominator, wx)) return -1;
  refineBelowOne(fx, wx);
  if (!toRational(fy, kLargestDenominator, wy)) return -1;
  refineBelowOne(fy, wy);
  if (!toRational(a * s, kLargestDenominator, px)) return -1;
  if (!toRational(s, kLargestDenominator, py)) return -1;
  m.workScaleX = wx;
  m.workScaleY = wy;
  m.pageScaleX = px;
  m.pageScaleY = py;
  int32_t code = rotationCode(rotation, mirror);
  m.pageRotation = code;
  // Factors within 2 percent of 1 become exactly one to one.
  if (std::fabs(ratioValue(m.workScaleX) - 1.0) < 0.02) {
    m.workScaleX = MplRatio{1, 1};
    // Keeps the page factor in step with the forced 1/1: with 200 work units to 1200 page units it
    // becomes 200/1200, and 1200/200 times that is exactly 1.
    m.pageScaleX = MplRatio{m.workPageX.work, m.workPageX.page};
  }
  if (std::fabs(ratioValue(m.workScaleY) - 1.0) < 0.02) {
    m.workScaleY = MplRatio{1, 1};
    m.pageScaleY = MplRatio{m.workPageY.work, m.workPageY.page};
  }
  m.viewRotation = code;
  // The saved width and height are put back unexchanged even if the new code is a quarter turn, so
  // the display keeps its shape.
  restoreView(m, view);
  return 0;
}

// Differs from MPL_SetMap in that factors near 1 are not forced to one to one, those below 1 are
// not moved to the 4096 grid, and the caller sets the largest denominator. A limit below 1 returns
// -1.
TARVEX_API int MPL_SetMapExact(double scale, double aspect, int32_t rotation, int32_t mirror,
                               MapRecord* map, int32_t largestDenominator) {
  if (!map) return -1;
  MapRecord& m = *map;
  ViewState view = rememberView(m);
  double fy = static_cast<double>(m.workPageY.page) / m.workPageY.work * scale;
  double fx = static_cast<double>(m.workPageX.page) / m.workPageX.work * aspect * scale;
  MplRatio wx, wy, px, py;
  // All four factors go into locals first, so a failure in any of them leaves the map unchanged.
  if (!toRational(fx, largestDenominator, wx) || !toRational(fy, largestDenominator, wy) ||
      !toRational(aspect * scale, largestDenominator, px) ||
      !toRational(scale, largestDenominator, py))
    return -1;
  m.workScaleX = wx;
  m.workScaleY = wy;
  m.pageScaleX = px;
  m.pageScaleY = py;
  int32_t code = rotationCode(rotation, mirror);
  m.pageRotation = code;
  m.viewRotation = code;
  restoreView(m, view);
  return 0;
}

TARVEX_API int MPL_SetElemMap(int32_t xResolution, int32_t yResolution, int32_t rotation,
                              int32_t mirrorValue, MapRecord* map) {
  if (!map) return -1;
  // mirrorValue is combined as it stands, so a mirror has to be passed as 4; a 1 would add a
  // quarter turn, unlike the mirror flag of MPL_SetMap.
  map->compRotation = rotation | mirrorValue;
  // Uses the page resolution already in the map. The view factors are not recomputed here, so
  // MPL_SetMap or MPL_SetMapExact has to follow for the new resolution to reach the display.
  map->workPageX = MplWorkPage{positiveResolution(xResolution), map->pageResolution};
  map->workPageY = MplWorkPage{positiveResolution(yResolution), map->pageResolution};
  recomputeLocation(*map);
  return 0;
}

TARVEX_API int MPL_SetElemScale(double xScale, double yScale, int32_t rotation, int32_t mirrorValue,
                                MapRecord* map) {
  if (!map) return -1;
  MplRatio rx, ry;
  // Both scales are converted before the map is touched. Their numerators become work units and
  // their denominators page units, so 0.5 stores 1 work unit to 2 page units.
  if (!toRational(xScale, kLargestDenominator, rx) || !toRational(yScale, kLargestDenominator, ry))
    return -1;
  map->compRotation = rotation | mirrorValue;
  map->workPageX = MplWorkPage{rx.num, rx.den};
  map->workPageY = MplWorkPage{ry.num, ry.den};
  recomputeLocation(*map);
  return 0;
}

TARVEX_API int MPL_SetResolution(int32_t xResolution, int32_t yResolution, int32_t resolutionUnit,
                                 int32_t compRotation, MapRecord* map) {
  if (!map) return -1;
  // A resolution of 0 would make a zero work-unit count, a divisor of every
  // later conversion: it counts as 100 as in MPL_SetElemMap.
  map->workPageX = MplWorkPage{positiveResolution(xResolution), map->pageResolution};
  map->workPageY = MplWorkPage{positiveResolution(yResolution), map->pageResolution};
  // The unit is stored without converting the resolutions. compLocation needs no update, since
  // compRect does not move.
  map->resolutionUnit = resolutionUnit;
  map->compRotation = compRotation;
  return 0;
}

TARVEX_API int MPL_SetCOMPloc(int32_t x, int32_t y, int32_t width, int32_t height, MapRecord* map) {
  if (!map) return -1;
  // The far corner is inclusive: x = 10 with width 5 gives 10 to 14. A negative width puts the
  // corners in reverse, which normalise puts right.
  MplRect r{x, sat(static_cast<int64_t>(x) + width - 1), y, sat(static_cast<int64_t>(y) + height - 1)};
  normalise(r);
  map->compRect = r;
  recomputeLocation(*map);
  return 0;
}

TARVEX_API int MPL_SetCOMPlocPAGE(const MplRect* page, MapRecord* map) {
  if (!map || !page) return -1;
  MplRect w;
  MPL_PAGEtoWORK(page, &w, map);
  MplRect& c = map->compRect;
  // The extents are read before c, a reference into the map, is overwritten. Only the first corner
  // of the page rectangle places the component; its size in WORK stays.
  int64_t ex = static_cast<int64_t>(c.x1) - c.x0, ey = static_cast<int64_t>(c.y1) - c.y0;
  c = MplRect{w.x0, sat(w.x0 + ex), w.y0, sat(w.y0 + ey)};
  recomputeLocation(*map);
  return 0;
}

TARVEX_API int MPL_SetDISPsize(int32_t width, int32_t height, MapRecord* map) {
  if (!map) return -1;
  MplRect& d = map->displayRect;
  int64_t w = width, h = height;
  // A rectangle that already has the right size is skipped because recentring can shift it: -99 to
  // -1 with width 99 would become -98 to 0, as the halving truncates toward zero.
  if (std::llabs(static_cast<int64_t>(d.x1) - d.x0) + 1 != w) {
    // Keeps the centre: 0 to 99 resized to 50 gives 50 - 25 = 25, so the rectangle becomes 25 to
    // 74.
    int64_t x0 = (static_cast<int64_t>(d.x0) + d.x1 + 1) / 2 - w / 2;
    d.x0 = sat(x0);
    d.x1 = sat(x0 + w - 1);
  }
  if (std::llabs(static_cast<int64_t>(d.y1) - d.y0) + 1 != h) {
    int64_t y0 = (static_cast<int64_t>(d.y0) + d.y1 + 1) / 2 - h / 2;
    d.y0 = sat(y0);
    d.y1 = sat(y0 + h - 1);
  }
  // The window moves by half the change in size to keep its centre too: from 100 to 50 its x grows
  // by 25. This is judged by displaySize, independently of displayRect.
  if (map->displaySize.width != width) {
    map->windowLocation.x =
        sat(map->windowLocation.x + (static_cast<int64_t>(map->displaySize.width) - w) / 2);
    map->displaySize.width = width;
  }
  if (map->displaySize.height != height) {
    map->windowLocation.y =
        sat(map->windowLocation.y + (static_cast<int64_t>(map->displaySize.height) - h) / 2);
    map->displaySize.height = height;
  }
  return 0;
}

TARVEX_API int MPL_SetDISPloc(const MplRect* page, MapRecord* map) {
  if (!map || !page) return -1;
  MplRect& d = map->displayRect;
  // The size is taken before displayRect is cleared, since it is restored further down.
  int32_t w = sat(static_cast<int64_t>(d.x1) - d.x0 + 1);
  int32_t h = sat(static_cast<int64_t>(d.y1) - d.y0 + 1);
  MplRect p = *page;
  // With the display origin at 0, display and SCALE coordinates coincide, so the converted page
  // rectangle can be stored as displayRect directly.
  d = MplRect{0, 0, 0, 0};
  MplRect s;
  MPL_PAGEtoDISP(&p, &s, map);
  d = s;
  MPL_SetDISPsize(w, h, map);
  map->displaySize = MplSize{w, h};
  // Taken from the requested page rectangle rather than converted back from the display, which
  // would add rounding.
  map->pageCentre = MplPoint{centre(p.x0, p.x1), centre(p.y0, p.y1)};
  return 0;
}

TARVEX_API int MPL_MoveDISPloc(int32_t dx, int32_t dy, MapRecord* map) {
  if (!map) return -1;
  MplRect& d = map->displayRect;
  // dx and dy are in SCALE units. Both corners move alike, so the size holds unless one of them
  // saturates.
  d.x0 = sat(static_cast<int64_t>(d.x0) + dx);
  d.x1 = sat(static_cast<int64_t>(d.x1) + dx);
  d.y0 = sat(static_cast<int64_t>(d.y0) + dy);
  d.y1 = sat(static_cast<int64_t>(d.y1) + dy);
  updatePageCentre(*map);
  return 0;
}

// The component's extent in WORK: its pixels taken to WORK, the far edges
// one past the last pixel. Taking the edge rectangle {0, W + 1, 0, H + 1}
// through the pixel conversion instead would turn a mirrored or turned
// component about its last pixel and move its extent a unit up or left of
// where the same component lies unturned.
static void componentExtentWork(const MapRecord* map, MplRect* work) {
  MplRect comp{0, sat(static_cast<int64_t>(map->compRect.x1) - map->compRect.x0), 0,
               sat(static_cast<int64_t>(map->compRect.y1) - map->compRect.y0)};
  MPL_COMPtoWORK(&comp, work, map);
  // The + 1 follows the turn, so it extends the far side whatever the code. Ten pixels at WORK x
  // 100 under code 2 map to 109 and 100, and the extent becomes 100 to 110; converting 0 to 10
  // would give 99 to 109.
  work->x1 = sat(static_cast<int64_t>(work->x1) + 1);
  work->y1 = sat(static_cast<int64_t>(work->y1) + 1);
}

TARVEX_API int MPL_CenterImage(int32_t width, int32_t height, int32_t position, MapRecord* map) {
  if (!map) return -1;
  // The component's extent taken to SCALE.
  MplRect s, work;
  componentExtentWork(map, &work);
  MPL_WORKtoSCALE(&work, &s, map);
  if (position >= 1 && position <= 9) {
    MplRect& d = map->displayRect;
    // Positions run row by row through a 3 by 3 grid: 6 gives column 2, row 1, the right edge at
    // middle height. Anything outside 1 ... 9 leaves the display where it is and only resizes it.
    int col = (position - 1) % 3, row = (position - 1) / 3;
    // The outer columns start from one edge of the component; the middle one takes its whole
    // extent, which the resize below then cuts about the centre.
    if (col == 0) { d.x0 = s.x0; d.x1 = sat(static_cast<int64_t>(s.x0) + width); }
    else if (col == 1) { d.x0 = s.x0; d.x1 = s.x1; }
    else { d.x0 = sat(static_cast<int64_t>(s.x1) - width); d.x1 = s.x1; }
    if (row == 0) { d.y0 = s.y0; d.y1 = sat(static_cast<int64_t>(s.y0) + height); }
    else if (row == 1) { d.y0 = s.y0; d.y1 = s.y1; }
    else { d.y0 = sat(static_cast<int64_t>(s.y1) - height); d.y1 = s.y1; }
  }
  // Trims the edge cases as well: x from 0 to 100 with width 100 becomes 0 to 99.
  MPL_SetDISPsize(width, height, map);
  return 0;
}

TARVEX_API int MPL_ConvMap(double factor, const MapRecord* source, MapRecord* target) {
  // The negated comparison also turns away NaN.
  if (!source || !target || !(factor > 0.0) || !std::isfinite(factor)) return -1;
  MplRatio rx, ry;
  if (!toRational(ratioValue(source->workScaleX) * factor, kLargestDenominator, rx) ||
      !toRational(ratioValue(source->workScaleY) * factor, kLargestDenominator, ry))
    return -1;
  MplRect c = source->compRect;
  target->viewRotation = source->viewRotation;
  target->displayRect = source->displayRect;
  // The rectangle shrinks by the factor by which the view scale grows, so the component keeps its
  // place in SCALE and displayRect can be copied as it is. With factor 2, 0 to 199 becomes 0 to 99
  // and a scale of 1/1 becomes 2/1.
  target->compRect = MplRect{satd(c.x0 / factor), satd(c.x1 / factor), satd(c.y0 / factor),
                             satd(c.y1 / factor)};
  target->workScaleX = rx;
  target->workScaleY = ry;
  return 0;
}

TARVEX_API int MPL_MergeMap(const MapRecord* displayMap, const MapRecord* compMap, MapRecord* target) {
  if (!displayMap || !compMap || !target) return -1;
  // Both sources are copied first, so target may be either of them.
  MapRecord d = *displayMap, c = *compMap;
  target->viewRotation = d.viewRotation;
  target->displayRect = d.displayRect;
  // The view factors come from the display map as they are and are not recomputed for the
  // component's own resolution.
  target->workScaleX = d.workScaleX;
  target->workScaleY = d.workScaleY;
  target->compRotation = c.compRotation;
  target->resolutionUnit = c.resolutionUnit;
  target->compRect = c.compRect;
  target->pageResolution = c.pageResolution;
  target->workPageX = c.workPageX;
  target->workPageY = c.workPageY;
  return 0;
}

/* ---- Queries ---- */

TARVEX_API int MPL_GetScale(const MapRecord* map, float* scale) {
  if (scale) *scale = map ? static_cast<float>(ratioValue(map->workScaleY)) : 1.0f;
  return 0;
}

TARVEX_API int MPL_GetAspect(const MapRecord* map, float* aspect) {
  if (!aspect) return 0;
  if (!map) { *aspect = 1.0f; return 0; }
  // A zero y factor yields aspect 1 instead of a division by zero; a null map also reads as 1.
  double y = ratioValue(map->workScaleY);
  *aspect = y != 0.0 ? static_cast<float>(ratioValue(map->workScaleX) / y) : 1.0f;
  return 0;
}

// The component's extent in WORK: its COMP rectangle {0, W + 1, 0, H + 1}.

TARVEX_API int MPL_GetMER(MplRect* out, const MapRecord* map) {
  if (!out || !map) return -1;
  MplRect w;
  componentExtentWork(map, &w);
  return MPL_WORKtoPAGE(&w, out, map);
}

TARVEX_API int MPL_GetMER_DISP(MplRect* out, const MapRecord* map) {
  if (!out || !map) return -1;
  MplRect w;
  componentExtentWork(map, &w);
  return MPL_WORKtoDISP(&w, out, map);
}

TARVEX_API int MPL_GetVIEW(MplRect* out, const MapRecord* map) {
  if (!out || !map) return -1;
  MplRect w;
  MPL_SCALEtoWORK(&map->displayRect, &w, map);
  return MPL_WORKtoPAGE(&w, out, map);
}

TARVEX_API int32_t MPL_GetRotation(const MapRecord* map) {
  if (!map) return 0;
  int32_t v = map->viewRotation, c = map->compRotation;
  // The component's turn applies first, then the view's. A mirrored view reverses the sense of the
  // component's turns, hence the subtraction: view 5 with component 1 gives 0 turns plus the
  // mirror bit, code 4.
  int32_t turns = (v & 4) ? ((v - c) & 3) : ((v + c) & 3);
  return turns | ((v ^ c) & 4);
}

TARVEX_API int32_t MPL_GetCOMPRotation(const MapRecord* map) { return map ? map->compRotation : 0; }

TARVEX_API int32_t MPL_GetMirror(const MapRecord* map) {
  if (!map) return 0;
  // Two mirrors cancel, so just one of the codes may carry the bit for the answer to be 1.
  return ((map->compRotation ^ map->viewRotation) & 4) ? 1 : 0;
}

static int32_t resolutionOf(const MapRecord* map, const MplWorkPage& f) {
  if (!map) return 200;
  if (f.page == 0) return 0;
  // Inverts what MPL_SetElemMap stores: page resolution 1200 with 200 work units to 1200 page
  // units gives 200. The product is formed in 64 bits and the quotient truncated.
  return sat(static_cast<int64_t>(map->pageResolution) * f.work / f.page);
}

// The null test has to stand here, because forming the workPageX argument already goes through the
// pointer.
TARVEX_API int32_t MPL_GetXres(const MapRecord* map) { return map ? resolutionOf(map, map->workPageX) : 200; }
TARVEX_API int32_t MPL_GetYres(const MapRecord* map) { return map ? resolutionOf(map, map->workPageY) : 200; }
TARVEX_API int32_t MPL_GetPAGEres(const MapRecord* map) { return map ? map->pageResolution : 1200; }

/* ---- Rotation codes, angles and scales ---- */

TARVEX_API int32_t MPL_RotAdd(int32_t a, int32_t b) { return ((a + b) & 3) + ((a ^ b) & 4); }

// Turns and mirror bit are handled apart, and the mask wraps a negative difference: 1 less 2 is
// -1, which becomes 3 turns.
TARVEX_API int32_t MPL_RotSub(int32_t a, int32_t b) { return ((a - b) & 3) + ((a & 4) ^ (b & 4)); }

TARVEX_API int MPL_MPLRotToDeg(int32_t code, int32_t* degrees, int32_t* mirror) {
  int32_t d = 0, mi = 0;
  // A code outside 1 ... 7 reports 0 degrees and no mirror, still with return value 0. Code 6
  // gives 180 degrees, mirrored.
  if (code >= 1 && code <= 7) {
    d = (code & 3) * 90;
    mi = (code & 4) ? 1 : 0;
  }
  if (degrees) *degrees = d;
  if (mirror) *mirror = mi;
  return 0;
}

TARVEX_API int MPL_DegToMPLRot(int32_t degrees, int32_t mirror, int32_t* code) {
  // Matches exact quarter turns only; 360, -90 or 45 all count as no turn.
  int32_t c = degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
  if (mirror) c |= 4;
  if (code) *code = c;
  return 0;
}

TARVEX_API int MPL_CheckScale(float scale, float* out) {
  float s = scale;
  // NaN fails both comparisons and would pass through, so it is tested by name and takes the lower
  // limit, as negative scales do.
  if (std::isnan(s) || s < 0.00025f) s = 0.00025f;
  if (s > 100.0f) s = 100.0f;
  if (out) *out = s;
  return 0;
}

TARVEX_API int MPL_CalcScale(const MplRect* work, const MplRect* disp, int32_t flags, float aspect,
                             float* scale) {
  if (!work || !disp) return -1;
  float ww = static_cast<float>(std::llabs(static_cast<int64_t>(work->x1) - work->x0) + 1);
  float wh = static_cast<float>(std::llabs(static_cast<int64_t>(work->y1) - work->y0) + 1);
  // Bit 0 exchanges the WORK sides, as a quarter turn does, before they are compared with the
  // display's.
  if (flags & 1) std::swap(ww, wh);
  float dw = static_cast<float>(std::llabs(static_cast<int64_t>(disp->x1) - disp->x0 - 4));
  float dh = static_cast<float>(std::llabs(static_cast<int64_t>(disp->y1) - disp->y0 - 4));
  // The x factor of a view is aspect times scale, so the aspect is divided out to leave the scale
  // itself.
  float sx = aspect == 1.0f ? dw / ww : dw / (aspect * ww);
  float sy = dh / wh;
  // The smaller value lets both sides fit: WORK 100 by 50 in a display of 0 to 103 both ways gives
  // 99/100 and 99/50, so 0.99 is used.
  float s = sx < sy ? sx : sy;
  return MPL_CheckScale(s, scale);
}

// Tenths of a degree added by each view rotation code (the mirror codes only add).
static constexpr int32_t kAngleTurn[8] = {0, 900, 1800, 2700, 1800, 2700, 0, 900};

// Like the finer angle forms, a rotation code outside 0 ... 7 gives 0.
TARVEX_API int32_t MPL_ANG_WORKtoDISP(int32_t angle, const MapRecord* map) {
  int32_t code = map ? map->viewRotation : 0;
  // Also keeps the index inside the eight entries of kAngleTurn. A null map counts as code 0 and
  // returns the angle unchanged.
  if (code < 0 || code > 7) return 0;
  // The sum is not reduced to one full turn: 3000 under code 3 gives 5700.
  return sat(static_cast<int64_t>(angle) + kAngleTurn[code]);
}

TARVEX_API int32_t MPL_ANG_DISPtoWORK(int32_t angle, const MapRecord* map) {
  int32_t code = map ? map->viewRotation : 0;
  if (code < 0 || code > 7) return 0;
  // Takes off what MPL_ANG_WORKtoDISP adds, so the result can be negative.
  return sat(static_cast<int64_t>(angle) - kAngleTurn[code]);
}

TARVEX_API int32_t MPL_XANG_WORKtoDISP(int32_t angle, const MapRecord* map) {
  int32_t code = map ? map->viewRotation : 0;
  if (code < 0 || code > 7) return 0;
  int64_t a = angle, step = static_cast<int64_t>(code & 3) * 90000000;
  // Mirror codes reverse the sense of the angle as well as turning it: 10000000 under code 5 gives
  // 180000000 + 90000000 - 10000000 = 260000000. The sum is formed in 64 bits because a large
  // angle plus the turns can exceed 32.
  return sat(code < 4 ? a + step : 180000000 + step - a);
}

TARVEX_API int32_t MPL_XANG_DISPtoWORK(int32_t angle, const MapRecord* map) {
  int32_t code = map ? map->viewRotation : 0;
  if (code < 0 || code > 7) return 0;
  int64_t a = angle, step = static_cast<int64_t>(code & 3) * 90000000;
  return sat(code < 4 ? a - step : -180000000 - step - a);
}

}  // extern "C"
