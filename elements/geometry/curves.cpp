/* Curve conversions: ellipses and arcs into polygons and polylines of
 * straight segments (more segments for larger radii), a polyline into a
 * polygon, and the point list of a cubic B-spline with clamped ends through
 * control points. */
#include <cmath>

#include "../core/records.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {

// Turns curved elements into records or lists of straight points. Coordinates are fixed point with
// 4096 to the whole unit, and arc angles are millionths of a degree. The ellipse and arc
// converters allocate a new record, copy its pen attributes and let sweep() allocate the points;
// if that fails, the half-built record is freed and null comes back. The polyline converter moves
// the existing points into a polygon instead of copying them. The spline routine picks a weight
// set for each segment through openKind() and blends four neighbouring control points with
// weights().
constexpr int64_t kFullTurn = 360000000;
constexpr uint32_t kMaxCurvePoints = 4000;
// A segment count beyond this would need more points than a record holds.
constexpr double kMaxSegments = 1 << 20;

// Points on an ellipse or arc around {cx, cy} from angle a over span s
// (millionths of a degree); null when memory runs out.
MplPoint* sweep(const MplPoint& c, double rx, double ry, int64_t a, int64_t s, uint32_t& count) {
  // The factor is 1/4096, so the segment count below depends on the radii in whole units.
  const double cx = c.x * 0.000244140625, cy = c.y * 0.000244140625;
  rx *= 0.000244140625;
  ry *= 0.000244140625;
  const double sigma = static_cast<double>(s) * 1.7453292518888887e-8;
  // One step spans 2 / sqrt(rx + ry) radians. A circle of radius 50 gives steps of 0.2, so a full
  // turn of 6.283 yields 31 segments and 32 points.
  double n = (rx + ry) > 0 ? std::trunc(sigma / std::sqrt(4.0 / (rx + ry))) : 1.0;
  // Written as a negated test so that a NaN also ends up as one segment, along with short or
  // negative spans.
  if (!(n >= 1.0)) n = 1.0;
  if (n > kMaxSegments) n = kMaxSegments;
  const auto segments = static_cast<uint32_t>(n);
  auto* pts = static_cast<MplPoint*>(RMM_AllocName(segments + 1, sizeof(MplPoint), "eelxlat", __LINE__));
  if (pts == nullptr) return nullptr;
  const double a0 = static_cast<double>(a) * 1.7453292518888887e-8;
  // Both ends are included, so a full turn repeats its first point at the end, up to rounding. The
  // y term is subtracted because angles run counter-clockwise while y grows downward.
  for (uint32_t k = 0; k <= segments; ++k) {
    const double th = a0 + k * sigma / segments;
    pts[k].x = mpl_DoubleToInt32Sat((std::cos(th) * rx + cx) * 4096.0);
    pts[k].y = mpl_DoubleToInt32Sat((cy - std::sin(th) * ry) * 4096.0);
  }
  count = segments + 1;
  return pts;
}

// Weights of the four control points of a segment of the given kind at t.
void weights(int kind, double t, double w[4]) {
  // In each case the four weights add up to 1 for every t, so moving all control points moves the
  // curve by the same amount. Kinds 2 and -2 mirror each other, as do 1 and -1: swapping t with 1
  // - t reverses the order of the weights. Where kind 2 ends, the weights on the shared points are
  // 1/4, 7/12 and 1/6, exactly those kind 1 starts with, so the curve doesn't jump there.
  const double t2 = t * t, t3 = t2 * t, u = 1.0 - t, u3 = u * u * u;
  switch (kind) {
    case 2:
      w[0] = u3;
      w[1] = 7 * t3 / 4 - 9 * t2 / 2 + 3 * t;
      w[2] = -11 * t3 / 12 + 3 * t2 / 2;
      w[3] = t3 / 6;
      return;
    case 1:
      w[0] = u3 / 4;
      w[1] = 7 * t3 / 12 - 5 * t2 / 4 + t / 4 + 7.0 / 12;
      w[2] = -t3 / 2 + t2 / 2 + t / 2 + 1.0 / 6;
      w[3] = t3 / 6;
      return;
    case -1:
      w[0] = u3 / 6;
      w[1] = t3 / 2 - t2 + 2.0 / 3;
      w[2] = -7 * t3 / 12 + t2 / 2 + t / 2 + 1.0 / 6;
      w[3] = t3 / 4;
      return;
    case -2:
      w[0] = u3 / 6;
      w[1] = 11 * t3 / 12 - 5 * t2 / 4 - t / 4 + 7.0 / 12;
      w[2] = -7 * t3 / 4 + 3 * t2 / 4 + 3 * t / 4 + 1.0 / 4;
      w[3] = t3;
      return;
    case 3:
      w[0] = u3 / 4;
      w[1] = 7 * t3 / 12 - 5 * t2 / 4 + t / 4 + 7.0 / 12;
      w[2] = -7 * t3 / 12 + t2 / 2 + t / 2 + 1.0 / 6;
      w[3] = t3 / 4;
      return;
    case -3:
      w[0] = u3;
      w[1] = 3 * t * u * u;
      w[2] = 3 * t2 * u;
      w[3] = t3;
      return;
    default:
      w[0] = u3 / 6;
      w[1] = t3 / 2 - t2 + 2.0 / 3;
      w[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
      w[3] = t3 / 6;
      return;
  }
}

// Kind of open segment i (1 ... count - 3) of a curve with count points.
int openKind(int32_t count, int32_t i) {
  // Positive kinds belong near the start and negative ones near the end; 0 is the uniform
  // interior. Eight control points give five segments of kinds 2, 1, 0, -1, -2, while four give a
  // single Bezier segment, kind -3.
  const int32_t last = count - 3;
  if (count == 4) return -3;
  if (count == 5) return i == 1 ? 2 : -2;
  if (count == 6) return i == 1 ? 2 : i == 2 ? 3 : -2;
  if (i == 1) return 2;
  if (i == last) return -2;
  if (i == 2) return 1;
  if (i == last - 1) return -1;
  return 0;
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API PolygonElement* EEL_XlatEllipseToPolygon(const EllipseElement* ellipse) {
  if (ellipse == nullptr) return nullptr;
  auto* poly = reinterpret_cast<PolygonElement*>(EEL_AllocObject(ELT_POLYGON));
  if (poly == nullptr) return nullptr;
  setMerEmpty(&poly->mer);
  poly->width = ellipse->width;
  poly->lineColour = ellipse->lineColour;
  poly->fillColour = ellipse->fillColour;
  poly->style = (ellipse->style & 0x7FFu) | ELS_CLOSED;
  // The corner may lie on either side of the centre, hence the absolute value. Widening to 64 bits
  // first keeps the difference of two far-apart coordinates from overflowing.
  const double rx = std::fabs(static_cast<double>(int64_t{ellipse->corner.x} - ellipse->centre.x));
  const double ry = std::fabs(static_cast<double>(int64_t{ellipse->corner.y} - ellipse->centre.y));
  uint32_t count = 0;
  poly->points = sweep(ellipse->centre, rx, ry, 0, kFullTurn, count);
  if (poly->points == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_MEMORY, 0, 0, "eelxlat", __LINE__);
    EEL_FreeObject(&poly->hdr);
    return nullptr;
  }
  poly->count = count;
  return poly;
}

TARVEX_API PolylineElement* EEL_XlatArcToPolyline(const ArcElement* arc) {
  if (arc == nullptr) return nullptr;
  // An arc from 350 to 10 degrees first gives -340, and the added turn makes it 20.
  int64_t span = int64_t{arc->endAngle} - arc->startAngle;
  if (arc->endAngle < arc->startAngle) span += kFullTurn;
  auto* line = reinterpret_cast<PolylineElement*>(EEL_AllocObject(ELT_POLYLINE));
  if (line == nullptr) return nullptr;
  setMerEmpty(&line->mer);
  line->width = arc->width;
  line->colour = arc->colour;
  line->style = arc->style & 0x1FFFu;
  uint32_t count = 0;
  if (span != 0)
    line->points = sweep(arc->centre, std::fabs(static_cast<double>(arc->rx)),
                         std::fabs(static_cast<double>(arc->ry)), arc->startAngle, span, count);
  if (line->points == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_MEMORY, 0, 0, "eelxlat", __LINE__);
    EEL_FreeObject(&line->hdr);
    return nullptr;
  }
  line->count = count;
  return line;
}

// Replaces the caller's polyline with a polygon in place. On -1 the caller's pointer and record
// are untouched; on 0 the old record is gone, so other pointers to it must not be used.
TARVEX_API int32_t EEL_ConvertPolylineToPolygon(ElementRecord** element, const PolygonPen* pen) {
  if (element == nullptr || *element == nullptr || typeClass((*element)->type) != ELC_POLYLINE) return -1;
  auto* poly = reinterpret_cast<PolygonElement*>(EEL_AllocObject(ELT_POLYGON));
  if (poly == nullptr) return -1;
  auto* line = reinterpret_cast<PolylineElement*>(*element);
  poly->points = line->points;
  poly->count = line->count;
  // The polygon owns the points now. The old record must let go of them before it is freed, or
  // they could be released along with it.
  line->points = nullptr;
  if (pen != nullptr) {
    poly->width = pen->width;
    poly->lineColour = pen->lineColour;
    poly->fillColour = pen->fillColour;
    poly->style = pen->style;
  }
  EEL_FreeObject(&line->hdr);
  *element = &poly->hdr;
  return 0;
}

// Samples each segment at 13 values of t, from 0 to 1 in twelfths, and returns an array the caller
// must free. A non-null result can still hold no points, so the caller has to go by outCount.
TARVEX_API MplPoint* EEL_DiscretizeCurve(const MplPoint* points, int32_t count, int32_t, int32_t closed,
                                         int32_t* outCount) {
  if (outCount != nullptr) *outCount = 0;
  // Room for at least 13 points per segment: a closed curve has count segments, an open one count
  // - 3. The limit of 4000 admits 307 control points when closed and 308 when open.
  const int64_t size = closed ? 13 * int64_t{count} + 1 : 13 * int64_t{count} - 12;
  if (size < 0 || size > kMaxCurvePoints) return nullptr;
  auto* out = static_cast<MplPoint*>(RMM_AllocName(static_cast<uint32_t>(size > 0 ? size : 1), sizeof(MplPoint),
                                                   "eelxlat", __LINE__));
  if (out == nullptr) return nullptr;
  if (points == nullptr) return out;
  // Closed curves with fewer than three control points have no segment:
  // their cyclic neighbours would reach past the array.
  int32_t first = 1, last = count - 3;
  if (closed) {
    first = 0;
    last = count >= 3 ? count - 1 : -1;
  }
  int32_t n = 0;
  for (int32_t i = first; i <= last; ++i) {
    const int kind = closed ? 0 : openKind(count, i);
    const MplPoint* p[4];
    for (int j = 0; j < 4; ++j) {
      int32_t idx = i - 1 + j;
      // Wraps around the ring, also for the index -1: with five points, segment 0 uses points 4,
      // 0, 1 and 2.
      if (closed) idx = ((idx % count) + count) % count;
      p[j] = &points[idx];
    }
    // Each segment writes both its ends, so where two segments join the point appears twice.
    for (int k = 0; k <= 12; ++k) {
      double w[4];
      weights(kind, k / 12.0, w);
      double x = 0, y = 0;
      for (int j = 0; j < 4; ++j) {
        x += w[j] * p[j]->x;
        y += w[j] * p[j]->y;
      }
      out[n].x = mpl_DoubleToInt32Sat(x);
      out[n].y = mpl_DoubleToInt32Sat(y);
      ++n;
    }
  }
  if (outCount != nullptr) *outCount = n;
  return out;
}

}  // extern "C"
