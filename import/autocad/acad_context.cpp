/* The CAD import context: the placement of drawing coordinates on the page
 * (scales, extents, offsets) with the drawing settings a reader found, and
 * the AutoCAD routines the DXF and DWG readers share: the "%%" text codes,
 * the tenth-degree angle normaliser and the outline geometry of polylines
 * with width and bulges. */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::acad {
namespace {

// Element sub-units per element unit.
constexpr double kSub = 4096.0;
// The page width a drawing is fitted to when there is no raster.
constexpr int32_t kDefaultPageExtent = 52800;
constexpr double kInchesPerCm = 0.39370078740157477;
// The slope stored for a vertical line. It is assigned and compared as this exact value, so it
// must not be the result of arithmetic.
constexpr double kVertical = 1.7e308;

// The three import preferences of a format's family.
struct Family {
  int32_t autoScale;
  double factor;
  // 0 takes the factor as the scale itself, 1 multiplies it by the map resolution, 2 does the same
  // for centimetres.
  int32_t units;
};

// Without preferences the result is a fixed scale of 1.0 in unit 0, so callers need no null check
// of their own.
Family familyOf(const FilePrefs* p, int32_t format) {
  if (p == nullptr) return {0, 1.0, 0};
  switch (format) {
    case EFC_MI: return {p->miInputAutoScale, p->miInputScaleFactor, p->miInputUnits};
    case EFC_ATTC:
    case EFC_NOREADER: return {p->autotrolInputAutoScale, p->autotrolInputScaleFactor, p->autotrolInputUnits};
    case EFC_CGM: return {p->cgmInputAutoScale, p->cgmInputScaleFactor, p->cgmInputUnits};
    case EFC_IGES: return {p->igsInputAutoScale, p->igsInputScaleFactor, p->igsInputUnits};
    default: return {p->dxfInputAutoScale, p->dxfInputScaleFactor, p->dxfInputUnits};
  }
}

const MapRecord* mapOf(void* layer) {
  if (layer == nullptr) return nullptr;
  return tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
}

int32_t sat(int64_t v) { return mpl_Int64ToInt32Sat(v); }

// The offset perpendicular to A->B with length h (integer rules of the
// outline: axis-parallel segments exactly, others truncated).
MplPoint offsetOf(const MplPoint& a, const MplPoint& b, int32_t h) {
  // The differences are taken in 64 bits because two int32 coordinates can lie further apart than
  // int32 holds.
  const int64_t dx = static_cast<int64_t>(b.x) - a.x;
  const int64_t dy = static_cast<int64_t>(b.y) - a.y;
  // Two equal points also end here and get (h, 0), so the division by len below never sees zero.
  if (dx == 0) return {dy >= 0 ? h : -h, 0};
  if (dy == 0) return {0, dx >= 0 ? -h : h};
  const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  // The direction is turned by a right angle and scaled to h: from (0,0) to (300,400) with h 10,
  // len is 500 and the offset is (8,-6).
  return {mpl_DoubleToInt32Sat(h * static_cast<double>(dy) / len),
          mpl_DoubleToInt32Sat(-h * static_cast<double>(dx) / len)};
}

MplPoint plus(const MplPoint& p, const MplPoint& o) {
  return {sat(static_cast<int64_t>(p.x) + o.x), sat(static_cast<int64_t>(p.y) + o.y)};
}
MplPoint minus(const MplPoint& p, const MplPoint& o) {
  return {sat(static_cast<int64_t>(p.x) - o.x), sat(static_cast<int64_t>(p.y) - o.y)};
}

// Free slots between the two sides of the outline.
int32_t freeSlots(const AcadPolyState* s) {
  // Both indexes name the next slot to write, one from each end, so the range between them is
  // inclusive and needs the + 1.
  return static_cast<int32_t>(s->outlineBack) - static_cast<int32_t>(s->outlineFront) + 1;
}

MplPoint average(const MplPoint& a, const MplPoint& b) {
  return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
          static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

}  // namespace
}  // namespace tarvex::acad

using namespace tarvex::acad;

extern "C" {

// Returns null when the allocation fails. The block starts zeroed, so only defaults other than
// zero are set here.
TARVEX_API ACADinfo* EFL_CreateACADinfo(void* layer, int32_t format) {
  auto* c = static_cast<ACADinfo*>(RMM_CallocName(1, sizeof(ACADinfo), __FILE__, __LINE__));
  if (c == nullptr) return nullptr;
  c->paperExtMaxX = c->paperExtMaxY = 1.0;
  c->tileMode = 1;
  c->ltScale = 1.0;
  c->vpUpperRight[0] = c->vpUpperRight[1] = 1.0;
  c->vpCenter[0] = c->vpCenter[1] = 0.5;
  c->vpSnapSpacing[0] = c->vpSnapSpacing[1] = 0.1;
  c->vpGridSpacing[0] = c->vpGridSpacing[1] = 0.1;
  c->vpViewDirection[2] = 1.0;
  c->vpViewHeight = 5.0;
  c->vpAspect = 1.0;
  c->vpLensLength = 50.0;
  c->vpCircleZoom = 100;
  c->vpFastZoom = 1;
  c->vpSnapOn = 1;
  c->vpGridOn = 1;
  // The default family always gets its fixed-scale transform here.
  auto* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  int32_t savedAuto = 0;
  if (prefs != nullptr) {
    savedAuto = prefs->dxfInputAutoScale;
    prefs->dxfInputAutoScale = 0;
  }
  // The extents are still zero at this point, so in the fixed-scale branch without a raster the y
  // offset comes out as 0. The 0 to 1 extents are set only afterwards.
  efl_CalcImportTransform(layer, c, format);
  if (prefs != nullptr) prefs->dxfInputAutoScale = savedAuto;
  c->extMinX = c->extMinY = 0.0;
  c->extMaxX = c->extMaxY = 1.0;
  // The calculation above has set this mark. Clearing it last shows that no transform has yet been
  // made from a drawing's real extents.
  c->transformSet = 0;
  return c;
}

// Derives scales and offsets from the extents in c, so a reader must store the extents first and
// call this before mapping points with efl_AcadMapPoint. With auto scale it can also change the
// resolution in the layer's map.
TARVEX_API void efl_CalcImportTransform(void* layer, ACADinfo* c, int32_t format) {
  if (c == nullptr) return;
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  void* raster = layer != nullptr ? COM_GetLoadedRaster(layer) : nullptr;
  auto* layerMap = const_cast<MapRecord*>(mapOf(layer));
  const MapRecord* rasterMap = mapOf(raster);
  c->xOffset = 0;
  c->yOffset = 0;
  c->autoTrolDc = format == EFC_NOREADER ? 1 : 0;
  const Family f = familyOf(prefs, format);
  if (f.autoScale != 0) {
    double pageExtent = 0;
    if (raster != nullptr && rasterMap != nullptr) {
      if (layerMap != nullptr) MPL_SetElemMap(MPL_GetXres(rasterMap), MPL_GetYres(rasterMap), 0, 0, layerMap);
      MplRect mer{}, work{};
      MPL_GetMER(&mer, rasterMap);
      MPL_PAGEtoWORK(&mer, &work, rasterMap);
      pageExtent = work.x1 != work.x0 ? static_cast<double>(work.x1) - work.x0 : 1.0;
    }
    // A raster of zero width has already been given 1.0, so zero here means that no raster extent
    // was found.
    if (pageExtent == 0) pageExtent = kDefaultPageExtent;
    double d = std::fabs(c->extMaxX - c->extMinX);
    // Empty or NaN extents count as one unit wide, which keeps the division below defined.
    if (d == 0 || std::isnan(d)) d = 1.0;
    // The width alone sets the scale for both axes, which keeps the proportions. With x from 0 to
    // 100 and no raster, s is 52800 / 100 = 528.
    const double s = pageExtent / d;
    c->xScale = c->yScale = s;
    c->xOffset = mpl_DoubleToInt32Sat(-(s * c->extMinX));
    // The top of the drawing lands on page y 0. With extMaxY 50 and s 528 the offset is -26400,
    // and mapping y 50 gives 26400 - 26400 = 0.
    c->yOffset = mpl_DoubleToInt32Sat(-(c->extMaxY * s));
  } else {
    switch (f.units) {
      case 0: c->xScale = c->yScale = f.factor; break;
      case 1:
        c->xScale = MPL_GetXres(layerMap) * f.factor;
        c->yScale = MPL_GetYres(layerMap) * f.factor;
        break;
      case 2:
        // At a resolution of 200 and a factor of 1, one drawing unit becomes about 78.74 element
        // units.
        c->xScale = MPL_GetXres(layerMap) * f.factor * kInchesPerCm;
        c->yScale = MPL_GetYres(layerMap) * f.factor * kInchesPerCm;
        break;
      default: break;
    }
    double h = (c->extMaxY - c->extMinY) * c->yScale;
    // With a raster loaded, its height on the page takes the place of the scaled drawing height.
    if (raster != nullptr && rasterMap != nullptr) {
      MplRect mer{}, work{};
      MPL_GetMER(&mer, rasterMap);
      MPL_PAGEtoWORK(&mer, &work, rasterMap);
      h = static_cast<double>(work.y1) - work.y0;
    }
    // The test is written as a negated range so that NaN, which fails every comparison, is refused
    // too. The y offset then stays 0 and a message is logged, but the transform still counts as
    // set.
    if (!(h <= 2147483647.0 && h >= -2147483647.0)) {
      MSG_LogMsg_Named(-1, MSG_DRAWING_TOO_BIG_FOR_OFFSETS, 0, 0, "acadctx", __LINE__);
    } else {
      c->yOffset = static_cast<int32_t>(h);
    }
  }
  c->transformSet = 1;
}

// Offsets are in element units, so they are added before the step to sub-units. The negative
// factor turns the drawing's upward y into the page's downward y. With xScale 528 and xOffset 0, x
// 1 becomes 528 * 4096 = 2162688; results beyond int32 saturate.
TARVEX_API MplPoint efl_AcadMapPoint(const ACADinfo* c, double x, double y) {
  return {mpl_DoubleToInt32Sat((c->xScale * x + c->xOffset) * kSub),
          mpl_DoubleToInt32Sat((c->yScale * y + c->yOffset) * -kSub)};
}

// Rewrites the text in place and returns 32 if an overline code was met, 64 for underline, or both
// combined. The flags cover the whole text, and a second such code does not clear them. Each code
// is replaced by at most one character, so the result always fits the caller's buffer.
TARVEX_API uint16_t efl_AcadTextCodes(char* text) {
  if (text == nullptr) return 0;
  // The whole text is worked, however long; a code cut off by the end of
  // the text is dropped with it.
  std::string w(text);
  uint16_t flags = 0;
  size_t pos = 0;
  while ((pos = w.find("%%", pos)) != std::string::npos) {
    w.erase(pos, 2);
    if (pos >= w.size()) break;
    const unsigned char ch = static_cast<unsigned char>(w[pos]);
    // The third percent sign is kept as text: "%%%" becomes "%". The position stays on it, so it
    // can still pair with a percent sign that follows.
    if (ch == '%') continue;
    if (ch >= '0' && ch <= '9') {
      if (w.size() - pos < 3) {
        w.erase(pos);
        break;
      }
      int value = 0;
      for (size_t i = pos; i < pos + 3 && w[i] >= '0' && w[i] <= '9'; ++i) value = value * 10 + (w[i] - '0');
      // Only the low byte is kept: 300 becomes 44, a comma. A result of 0 is removed, since a zero
      // byte would end the text early.
      const auto code = static_cast<unsigned char>(value & 0xFF);
      if (code == 0) {
        w.erase(pos, 3);
      } else {
        w.replace(pos, 3, 1, static_cast<char>(code));
        // Stepping past the new character keeps it from being read as part of a code: "%%037"
        // gives a percent sign that must stay text.
        ++pos;
      }
      continue;
    }
    switch (ch) {
      // These are single-byte characters, in Latin-1 the slashed O, the degree sign and the
      // plus-minus sign.
      case 'c': case 'C': w[pos] = static_cast<char>(216); break;
      case 'd': case 'D': w[pos] = static_cast<char>(176); break;
      case 'p': case 'P': w[pos] = static_cast<char>(177); break;
      case 'o': case 'O': w.erase(pos, 1); flags |= 32; break;
      case 'u': case 'U': w.erase(pos, 1); flags |= 64; break;
      default: w.erase(pos, 1); break;
    }
  }
  std::memcpy(text, w.c_str(), w.size() + 1);
  return flags;
}

// Negates first, then mirrors about the vertical axis: 450 mirrored gives 1350, and 2700 gives
// -900, then 2700. Each step adds one turn at most and nothing is reduced from above, so the angle
// should come in within one turn. The 64-bit value lets the lowest int32 be negated.
TARVEX_API int32_t efl_NormalizeAngle10(int32_t angle, int32_t negate, int32_t mirror) {
  int64_t a = negate ? -static_cast<int64_t>(angle) : angle;
  if (a < 0) a += 3600;
  int64_t b = mirror ? 1800 - a : a;
  if (b < 0) b += 3600;
  return sat(b);
}

// Stores the line as y = m * x + c and returns 0. For a vertical line, or two equal points, it
// returns 1 and c holds the x position instead.
TARVEX_API int32_t efl_LineThrough(AcadLine* line, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 == x1) {
    line->m = kVertical;
    line->c = x1;
    return 1;
  }
  line->m = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
  line->c = y2 - x2 * line->m;
  return 0;
}

// Returns 0 with the crossing point, or -1 for parallel lines, in which case x and y are left
// untouched.
TARVEX_API int32_t efl_IntersectLines(const AcadLine* a, const AcadLine* b, int32_t* x, int32_t* y) {
  // Two vertical lines have the same slope value and leave here, so at most one line is vertical
  // below.
  if (std::fabs(a->m - b->m) < 1e-6) return -1;
  if (a->m == kVertical) {
    *x = mpl_DoubleToInt32Sat(a->c);
    *y = mpl_DoubleToInt32Sat(*x * b->m + b->c);
  } else if (b->m != kVertical) {
    // Equates the two lines: for y = x and y = -x + 10 this is 10 / 2 = 5.
    const double ix = (b->c - a->c) / (a->m - b->m);
    *x = mpl_DoubleToInt32Sat(ix);
    *y = mpl_DoubleToInt32Sat(a->m * ix + a->c);
  } else {
    *x = mpl_DoubleToInt32Sat(b->c);
    *y = mpl_DoubleToInt32Sat(*x * a->m + a->c);
  }
  return 0;
}

// Builds the outline of a polyline of constant width, taken from startWidth. One side fills the
// buffer from the front, the other from the back in reverse, so reading the front part and then
// the back part runs once round the shape. A count too large for the buffer returns before
// anything is changed.
TARVEX_API void efl_WidePolylineOutline(const MplPoint* points, AcadPolyState* s, int32_t count) {
  if (s == nullptr || count < 0 || 2 * static_cast<int64_t>(count) + 2 > ACAD_OUTLINE_SLOTS) return;
  s->outlineOn = 1;
  // The buffer is allocated once and reused by later calls; only the two indexes are reset.
  if (s->outline == nullptr)
    s->outline = static_cast<MplPoint*>(RMM_CallocName(ACAD_OUTLINE_SLOTS, sizeof(MplPoint), __FILE__, __LINE__));
  s->outlineFront = 0;
  s->outlineBack = ACAD_OUTLINE_SLOTS - 1;
  // With fewer than two points the call still switches the outline on and empties it, ready for
  // the segment and arc routines to add to.
  if (count < 2 || s->outline == nullptr || points == nullptr) return;
  MplPoint* out = s->outline;
  const int32_t h = s->startWidth / 2;
  AcadLine previous{};
  for (int32_t i = 1; i < count; ++i) {
    const MplPoint& a = points[i - 1];
    const MplPoint& b = points[i];
    const MplPoint o = offsetOf(a, b, h);
    const MplPoint la = plus(a, o), lb = plus(b, o);
    if (i == 1) {
      out[0] = la;
      out[1] = lb;
      s->outlineFront = 2;
      out[ACAD_OUTLINE_SLOTS - 1] = minus(a, o);
      out[ACAD_OUTLINE_SLOTS - 2] = minus(b, o);
      s->outlineBack = ACAD_OUTLINE_SLOTS - 3;
      efl_LineThrough(&previous, la.x, la.y, lb.x, lb.y);
      continue;
    }
    // These slots hold the end of the previous segment at the joint. They must be noted before the
    // new points move the indexes.
    const uint16_t lastLeft = s->outlineFront - 1;
    const uint16_t lastRight = s->outlineBack + 1;
    out[s->outlineFront++] = lb;
    out[s->outlineBack--] = minus(b, o);
    AcadLine line{};
    efl_LineThrough(&line, la.x, la.y, lb.x, lb.y);
    int32_t ix = 0, iy = 0;
    // If the segments run parallel there is no crossing, and the joint keeps the previous
    // segment's end points.
    if (efl_IntersectLines(&line, &previous, &ix, &iy) == 0) {
      out[lastLeft] = {ix, iy};
      // The other corner is the first one mirrored through the centre point. For (0,0), (100,0),
      // (100,100) and width 20 the corners are (110,-10) and (90,10).
      out[lastRight] = {sat(2 * static_cast<int64_t>(a.x) - ix), sat(2 * static_cast<int64_t>(a.y) - iy)};
    }
    previous = line;
  }
}

// Adds the segment ending at the one-based point index, with startWidth at its start and endWidth
// at its end. The buffer must already exist; with fewer than four free slots nothing is added.
// Joints are not mitred, so adjoining segments leave two points per side there.
TARVEX_API void efl_TaperSegmentOutline(const MplPoint* points, AcadPolyState* s, int32_t index) {
  if (s == nullptr || s->outline == nullptr || points == nullptr || index < 2 || freeSlots(s) < 4) return;
  const MplPoint& a = points[index - 2];
  const MplPoint& b = points[index - 1];
  const MplPoint o0 = offsetOf(a, b, s->startWidth / 2);
  const MplPoint o1 = offsetOf(a, b, s->endWidth / 2);
  MplPoint* out = s->outline;
  out[s->outlineFront] = plus(a, o0);
  out[s->outlineFront + 1] = plus(b, o1);
  out[s->outlineBack] = minus(a, o0);
  out[s->outlineBack - 1] = minus(b, o1);
  s->outlineFront += 2;
  s->outlineBack -= 2;
}

// Outlines the last arcCount points as short tapered segments, then merges the doubled joints.
// From width 10 to 50 over 5 points the step is 10, giving 10-20, 20-30, 30-40 and 40-50. The
// widths in s serve as working values and are restored at the end.
TARVEX_API void efl_TaperArcOutline(int32_t* count, int32_t arcCount, const MplPoint* points, AcadPolyState* s) {
  if (count == nullptr || s == nullptr || s->outline == nullptr || arcCount < 2) return;
  const int32_t savedStart = s->startWidth, savedEnd = s->endWidth;
  const int32_t f0 = s->outlineFront, b0 = s->outlineBack;
  const int64_t diff = static_cast<int64_t>(s->endWidth) - s->startWidth;
  const int32_t step = sat(arcCount > 2 ? diff / (arcCount - 1) : diff);
  const int32_t n = *count;
  // With 7 points of which 5 belong to the arc, i runs from 4 to 7, and the first segment joins
  // points[2] and points[3].
  for (int32_t i = n - arcCount + 2; i <= n; ++i) {
    s->endWidth = sat(static_cast<int64_t>(s->startWidth) + step);
    efl_TaperSegmentOutline(points, s, i);
    s->startWidth = s->endWidth;
  }
  MplPoint* out = s->outline;
  // Left side: the joint pairs become their averages, the last point follows.
  const int32_t lastLeft = static_cast<int32_t>(s->outlineFront) - 1;
  // Four segments leave 8 points on this side: a start, three pairs and an end, which shrink to 5.
  // Writing never overtakes reading, so this works in place, and the index moves back to free the
  // slots. If nothing was added the side is skipped.
  if (lastLeft > f0) {
    const MplPoint last = out[lastLeft];
    int32_t to = f0 + 1;
    for (int32_t k = f0 + 1; k + 1 <= lastLeft && k < lastLeft; k += 2) out[to++] = average(out[k], out[k + 1]);
    out[to] = last;
    s->outlineFront = static_cast<uint16_t>(to + 1);
  }
  const int32_t lastRight = static_cast<int32_t>(s->outlineBack) + 1;
  // The same merge for the other side, running downwards because that side grows towards lower
  // slots.
  if (lastRight < b0) {
    const MplPoint last = out[lastRight];
    int32_t to = b0 - 1;
    for (int32_t k = b0 - 1; k - 1 >= lastRight && k > lastRight; k -= 2) out[to--] = average(out[k], out[k - 1]);
    out[to] = last;
    s->outlineBack = static_cast<uint16_t>(to - 1);
  }
  s->startWidth = savedStart;
  s->endWidth = savedEnd;
}

// Replaces the straight last segment by the points of an arc and updates count. The array must
// have room for growth up to ACAD_OUTLINE_SLOTS points. If the bulge is not finite, or the arc
// cannot be built or does not fit, the segment stays straight.
TARVEX_API void efl_BulgeArc(int32_t* count, MplPoint* points, AcadPolyState* s) {
  if (count == nullptr || points == nullptr || s == nullptr || *count < 2) return;
  const int32_t n = *count;
  // Both ends are copied because the slot of b is overwritten by the first inner arc point.
  const MplPoint a = points[n - 2], b = points[n - 1];
  const double k = s->bulge;
  if (!std::isfinite(k)) return;
  const MplPoint m{mpl_DoubleToInt32Sat((static_cast<double>(a.x) + b.x) * 0.5),
                   mpl_DoubleToInt32Sat((static_cast<double>(a.y) + b.y) * 0.5)};
  // The bulge is the arc's height divided by half the chord, so half the chord turned by a right
  // angle and scaled by k leads from the midpoint to the arc. From (0,0) to (100,0) with k 1 this
  // is (50,50), a half circle.
  const MplPoint p{mpl_DoubleToInt32Sat(m.x - std::trunc((static_cast<double>(b.y) - m.y) * k)),
                   mpl_DoubleToInt32Sat(m.y + std::trunc((static_cast<double>(b.x) - m.x) * k))};
  auto* arc = reinterpret_cast<ArcElement*>(EEL_AllocObject(ELT_ARC));
  if (arc == nullptr) return;
  PolylineElement* poly = nullptr;
  if (EGF_CalcArc(arc, &a, &b, &p) == 0) poly = EEL_XlatArcToPolyline(arc);
  if (poly != nullptr && poly->points != nullptr && poly->count >= 2) {
    const auto c = static_cast<int32_t>(poly->count);
    if (static_cast<int64_t>(n) + c < ACAD_OUTLINE_SLOTS) {
      int32_t to = n - 1;
      // Only inner points are copied, as a is already in place and b follows. For a bulge that is
      // not positive they are taken in reverse order.
      for (int32_t i = 1; i < c - 1; ++i) points[to++] = k > 0 ? poly->points[i] : poly->points[c - 1 - i];
      points[to] = b;
      *count = n + c - 2;
      // The count must be updated first, because the outline routine finds the arc by counting
      // back from the end.
      if (s->outlineOn == 1) efl_TaperArcOutline(count, c, points, s);
    }
  }
  if (poly != nullptr) EEL_FreeObject(&poly->hdr);
  EEL_FreeObject(&arc->hdr);
}

}  // extern "C"
