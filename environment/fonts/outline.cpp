// Glyph outlines: writing open contours, placing them with a 16.16 matrix
// (products keep eight fractional bits of each factor), and turning them
// into polylines for drawing or point lists for glyph enumeration.
#include "outline.h"

#include "tarvex22.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "base/tarvex_byteorder.h"

namespace tarvex::fnt {

namespace {

// Saturates instead of wrapping, so an oversized product or sum ends at the limit with its sign
// kept.
int32_t clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// a x b of two 16.16 values, each divided by 256 first (truncating).
int32_t mul16(int32_t a, int32_t b) { return clamp32(int64_t(a / 256) * int64_t(b / 256)); }

// The sine and cosine of the last angle, computed only when it changes.
struct TrigCache {
  // The starting values match angle 0, so set(0) on a fresh cache can return early with the right
  // sine and cosine.
  int32_t angle = 0;
  int32_t sine = 0;
  int32_t cosine = 0x10000;
  void set(int32_t a) {
    if (a == angle) return;
    // Angles are degrees in 16.16 and are turned into radians here. The results are truncated to
    // 16.16: 45 degrees give 46340 for both, from about 46340.95.
    const double r = double(a) * (1.0 / 65536.0) * 0.01745329251888889;
    angle = a;
    sine = int32_t(std::sin(r) * 65536.0);
    cosine = int32_t(std::cos(r) * 65536.0);
  }
};
// Rotation and the two shears each have their own cache, so a glyph run that repeats the same
// three angles doesn't keep evicting them.
TrigCache g_rotate, g_shear1, g_shear2;

// Rounds to the nearest unit, with halves going away from zero; shift must be at least 1. Dividing
// rather than shifting keeps both signs symmetric: with shift 16, 98304 (1.5) gives 2 and -98304
// gives -2.
int64_t roundShift(int64_t v, int shift) {
  const int64_t half = int64_t(1) << (shift - 1);
  const int64_t unit = int64_t(1) << shift;
  return v >= 0 ? (v + half) / unit : (v - half) / unit;
}

// Walks the contours of an outline; every record is checked against the size.
template <class Contour, class Curve>
void walk(const uint8_t* outline, size_t size, int maxContours, Contour onContour, Curve onCurve) {
  size_t at = 0;
  int made = 0;
  while (at + 16 <= size && made < maxContours) {
    const uint32_t csize = tarvex::bo::getU32(outline + at);
    // A size smaller than the contour record itself can't be stepped over; a size of 0 would keep
    // the loop at the same place.
    if (csize < 16) break;
    // A contour that claims more than the outline holds is read up to the
    // outline's end.
    const size_t end = at + std::min<size_t>(csize, size - at);
    int32_t sx, sy;
    std::memcpy(&sx, outline + at + 8, 4);
    std::memcpy(&sy, outline + at + 12, 4);
    onContour(tarvex::bo::getU32(outline + at + 4), sx, sy);
    ++made;
    size_t p = at + 16;
    while (p + 4 <= end) {
      const uint16_t kind = tarvex::bo::getU16(outline + p);
      const uint16_t count = tarvex::bo::getU16(outline + p + 2);
      // A curve record whose points run past the contour ends the reading of this contour. The
      // subtraction can't wrap, because the loop condition ensures p + 4 <= end.
      if (size_t(count) * 8 > end - p - 4) break;
      if (!onCurve(kind, count, outline + p + 4)) break;
      p += 4 + size_t(count) * 8;
    }
    // Sent even when the loop above broke off, so a contour cut short is still completed by the
    // receiver.
    onCurve(0, 0, nullptr);  // end of contour
    // The next contour is found from the size in the record, not from how far the curves were
    // read, so a bad curve record doesn't lose the contours after it.
    at = end;
  }
}

struct Collector {
  PolylineSet& out;
  int shift;
  bool subdivide;
  size_t maxPoints;
  int64_t current = 0;
  bool full = false;
  // Adds to the newest polyline, so an entry must already be in counts. The limit applies to all
  // polylines together, and a dropped point isn't counted, which keeps the sum of counts equal to
  // the points stored.
  void point(int32_t x, int32_t y) {
    if (out.points.size() / 2 >= maxPoints) {
      full = true;
      return;
    }
    out.points.push_back(int32_t(roundShift(x, shift)));
    out.points.push_back(int32_t(roundShift(y, shift)));
    ++out.counts.back();
  }
};

// Compares the slope from p to q with the slope from p to r, in whole units. When both x distances
// are below one unit, both slopes are the float maximum and the curve counts as flat, which stops
// splitting at tiny pieces.
bool splineIsFlat(int32_t px, int32_t py, int32_t qx, int32_t qy, int32_t rx, int32_t ry) {
  auto slope = [](int32_t dx, int32_t dy) -> float {
    if (dx / 65536 == 0) return std::numeric_limits<float>::max();
    return float(dy / 65536) / float(dx / 65536);
  };
  const float s1 = slope(qx - px, qy - py);
  const float s2 = slope(rx - px, ry - py);
  if (s2 >= -1.0f && s2 <= 1.0f) return std::fabs(s2 - s1) < 0.05f;
  // Steep lines are compared by their reciprocals, since a small turn changes a large slope a lot:
  // 20 and 25 differ by 5, but 0.05 and 0.04 differ by 0.01 and pass as flat.
  if (s1 != 0.0f) return std::fabs(1.0f / s2 - 1.0f / s1) < 0.05f;
  return 1.0f / s2 < 0.05f;
}

// Halves a quadratic curve with start a, control k and end e. From (0,0), (8,16), (16,0) the half
// controls are (4,8) and (12,8) and the middle is (8,8). The start is not emitted, as it is
// already the last point of the polyline. Four levels of splitting give at most 16 pieces, or 32
// points.
void subdivide(Collector& c, int32_t ax, int32_t ay, int32_t kx, int32_t ky, int32_t ex, int32_t ey,
               int depth) {
  // Each value is halved before adding, so the sum of two large coordinates can't overflow 32
  // bits.
  const int32_t h1x = ax / 2 + kx / 2, h1y = ay / 2 + ky / 2;
  const int32_t h2x = ex / 2 + kx / 2, h2y = ey / 2 + ky / 2;
  const int32_t mx = h1x / 2 + h2x / 2, my = h1y / 2 + h2y / 2;
  if (c.subdivide && depth < 4 && !splineIsFlat(ax, ay, h1x, h1y, mx, my)) {
    subdivide(c, ax, ay, h1x, h1y, mx, my, depth + 1);
    subdivide(c, mx, my, h2x, h2y, ex, ey, depth + 1);
    return;
  }
  c.point(mx, my);
  c.point(ex, ey);
}

int toPolylines(const uint8_t* outline, size_t size, int maxLines, size_t maxPoints, int shift,
                bool sub, PolylineSet& out) {
  // Cleared before the argument test, so a null outline or a limit of 0 leaves an empty set and
  // not the previous glyph.
  out.points.clear();
  out.counts.clear();
  if (!outline || maxLines <= 0) return 0;
  Collector c{out, shift, sub, maxPoints};
  uint32_t kind = 0;
  int32_t sx = 0, sy = 0, ax = 0, ay = 0;
  bool stopped = false;
  walk(
      outline, size, maxLines,
      [&](uint32_t k, int32_t x, int32_t y) {
        kind = k;
        sx = ax = x;
        sy = ay = y;
        stopped = false;
        // The entry has to exist before the start point is added, because point() increments the
        // last count.
        out.counts.push_back(0);
        c.point(x, y);
      },
      [&](uint16_t k, uint16_t n, const uint8_t* p) -> bool {
        if (!p) {  // end of contour: a closed one returns to its start
          // Also reached after an unknown record, so a closed contour that was cut there still
          // returns to its start.
          if (kind == kContourClosed) c.point(sx, sy);
          return true;
        }
        if (stopped) return false;
        auto px = [&](int i) { int32_t v; std::memcpy(&v, p + 8 * i, 4); return v; };
        auto py = [&](int i) { int32_t v; std::memcpy(&v, p + 8 * i + 4, 4); return v; };
        if (k == kCurveLines) {
          for (int i = 0; i < n; ++i) c.point(px(i), py(i));
          if (n > 0) {
            ax = px(n - 1);
            ay = py(n - 1);
          }
          return true;
        }
        if (k == kCurveSpline && n >= 2) {
          // All points but the last are controls, and the curve passes through the midpoint
          // between two neighbouring controls. Three points p0, p1, p2 make two pieces: one to the
          // middle of p0 and p1 with control p0, then one to p2 with control p1.
          for (int i = 0; i + 2 < n; ++i) {
            const int32_t ex = px(i) / 2 + px(i + 1) / 2, ey = py(i) / 2 + py(i + 1) / 2;
            subdivide(c, ax, ay, px(i), py(i), ex, ey, 0);
            ax = ex;
            ay = ey;
          }
          subdivide(c, ax, ay, px(n - 2), py(n - 2), px(n - 1), py(n - 1), 0);
          ax = px(n - 1);
          ay = py(n - 1);
          return true;
        }
        stopped = true;  // an unknown record ends this contour
        return false;
      });
  // Polylines that lost every point to the point limit are not reported.
  while (!out.counts.empty() && out.counts.back() == 0) out.counts.pop_back();
  return int(out.counts.size());
}

}  // namespace

// Flushes with a minimum of 1, so even a contour of a single point is kept when the next one
// starts.
void OutlineWriter::moveTo(int32_t x, int32_t y) {
  flush(1);
  points_.push_back(x);
  points_.push_back(y);
}

// Needs no moveTo before it: after a flush the first point added becomes the start of the new
// contour.
void OutlineWriter::lineTo(int32_t x, int32_t y) {
  points_.push_back(x);
  points_.push_back(y);
}

void OutlineWriter::endContour(int minPoints) { flush(minPoints); }

void OutlineWriter::reserve(size_t points) {
  // Room for one contour of them: 8 bytes a point and 20 of records.
  points_.reserve(2 * std::min(points, capacity_ / 8 + 1));
  bytes_.reserve(std::min(capacity_, 8 * points + 20));
}

void OutlineWriter::flush(int minPoints) {
  size_t n = points_.size() / 2;
  // Contours below the minimum are dropped on purpose and don't count as truncation.
  if (n == 0 || n < size_t(minPoints)) {
    points_.clear();
    return;
  }
  // 16 bytes of contour record, 4 of curve record, 8 per further point.
  const size_t room = capacity_ > bytes_.size() ? capacity_ - bytes_.size() : 0;
  if (room < 20) {
    truncated_ = true;
    points_.clear();
    return;
  }
  // Cuts the contour to what fits: with 50 bytes left and 10 points, 92 would be needed, so n
  // becomes 30 / 8 + 1 = 4 and takes 44 bytes.
  if (20 + 8 * (n - 1) > room) {
    n = (room - 20) / 8 + 1;
    truncated_ = true;
  }
  // One contour record, one curve record of lines: written in one piece.
  const size_t at = bytes_.size();
  bytes_.resize(at + 20 + 8 * (n - 1));
  uint8_t* p = bytes_.data() + at;
  const uint32_t head[4] = {uint32_t(20 + 8 * (n - 1)), kContourOpen, uint32_t(points_[0]),
                            uint32_t(points_[1])};
  std::memcpy(p, head, sizeof head);
  // The start point sits in the contour record, so the curve record counts one less; a single
  // point gets a curve record with count 0. At the default capacity the count is at most 7497 and
  // fits 16 bits.
  const uint16_t curve[2] = {kCurveLines, uint16_t(n - 1)};
  std::memcpy(p + 16, curve, sizeof curve);
  if (n > 1) std::memcpy(p + 20, points_.data() + 2, 8 * (n - 1));
  ++contours_;
  points_.clear();
}

// Moves the bytes out of the writer, so use a writer for one outline.
std::vector<uint8_t> OutlineWriter::finish(int minPoints) {
  flush(minPoints);
  return std::move(bytes_);
}

void matrixSetDiagonal(GlyphMatrix& m, int32_t value) {
  m.m00 = m.m11 = value;
  m.m01 = m.m10 = 0;
}

void matrixScale(GlyphMatrix& m, int32_t factor) {
  // More than a shortcut: mul16 drops the low 8 bits of each factor, so multiplying 0x12345 by 1.0
  // would give 0x12300.
  if (factor == 0x10000) return;
  m.m00 = mul16(m.m00, factor);
  m.m01 = mul16(m.m01, factor);
  m.m10 = mul16(m.m10, factor);
  m.m11 = mul16(m.m11, factor);
}

void matrixRotate(GlyphMatrix& m, int32_t angle) {
  if (angle == 0) return;
  g_rotate.set(angle);
  const int32_t c = g_rotate.cosine, s = g_rotate.sine;
  // The old values are copied because m00 and m01 are overwritten before the second row is
  // computed from them. Rotating the identity by 90 degrees gives m01 = 65536, m10 = -65536 and a
  // zero diagonal, which is counter-clockwise with y downward.
  const GlyphMatrix o = m;
  m.m00 = clamp32(int64_t(mul16(o.m00, c)) + mul16(o.m10, s));
  m.m01 = clamp32(int64_t(mul16(o.m01, c)) + mul16(o.m11, s));
  m.m10 = clamp32(int64_t(mul16(o.m10, c)) - mul16(o.m00, s));
  m.m11 = clamp32(int64_t(mul16(o.m11, c)) - mul16(o.m01, s));
}

void matrixShear(GlyphMatrix& m, int32_t angle1, int32_t angle2) {
  // Both shears read the matrix as it was on entry, so the second does not build on the first.
  const GlyphMatrix o = m;
  if (angle1 != 0) {
    g_shear1.set(angle1);
    m.m10 = clamp32(int64_t(o.m10) + mul16(o.m00, g_shear1.sine));
    m.m11 = clamp32(int64_t(o.m11) + mul16(o.m01, g_shear1.sine));
  }
  if (angle2 != 0) {
    g_shear2.set(angle2);
    m.m00 = clamp32(int64_t(o.m00) + mul16(o.m10, g_shear2.sine));
    m.m01 = clamp32(int64_t(o.m01) + mul16(o.m11, g_shear2.sine));
  }
}

// Rewrites the points in place and leaves sizes, kinds and counts alone. Points of any curve kind
// are moved, since the kind isn't looked at.
void outlineTransform(uint8_t* outline, size_t size, const GlyphMatrix& m, int32_t dx, int32_t dy) {
  if (!outline) return;
  auto place = [&](uint8_t* p) {
    int32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + 4, 4);
    // The offset is added after the product and is not scaled: with m00 = 0x8000 and m01 = 0, an x
    // of 10.0 becomes 5.0 plus dx.
    tarvex::bo::putU32(p, clamp32(int64_t(mul16(m.m00, x)) + mul16(m.m01, y) + dx));
    tarvex::bo::putU32(p + 4, clamp32(int64_t(mul16(m.m10, x)) + mul16(m.m11, y) + dy));
  };
  size_t at = 0;
  while (at + 16 <= size) {
    const uint32_t csize = tarvex::bo::getU32(outline + at);
    if (csize < 16) break;
    // A contour that claims more than the outline holds is read up to the
    // outline's end.
    const size_t end = at + std::min<size_t>(csize, size - at);
    place(outline + at + 8);
    size_t p = at + 16;
    while (p + 4 <= end) {
      const uint16_t count = tarvex::bo::getU16(outline + p + 2);
      if (size_t(count) * 8 > end - p - 4) break;
      for (size_t i = 0; i < count; ++i) place(outline + p + 4 + 8 * i);
      p += 4 + size_t(count) * 8;
    }
    at = end;
  }
}

int outlineToPolygons(const uint8_t* outline, size_t size, int maxLines, PolylineSet& out) {
  return toPolylines(outline, size, maxLines, 30000, 16, true, out);
}

int outlineToPointList(const uint8_t* outline, size_t size, int maxLines, size_t maxPoints,
                       PolylineSet& out) {
  return toPolylines(outline, size, maxLines, maxPoints, 4, false, out);
}

}  // namespace tarvex::fnt

// The exported forms of the helpers, for the font objects and for callers
// outside the font library.
namespace {

tarvex::fnt::GlyphMatrix fromC(const ::GlyphMatrix& m) { return {m.m00, m.m01, m.m10, m.m11}; }
void toC(const tarvex::fnt::GlyphMatrix& from, ::GlyphMatrix* to) {
  to->m00 = from.m00;
  to->m01 = from.m01;
  to->m10 = from.m10;
  to->m11 = from.m11;
}

// Copies polylines out, cutting at maxPoints points; the polylines copied.
int32_t copyOut(const tarvex::fnt::PolylineSet& set, int32_t* points, int32_t maxPoints,
                int32_t* counts) {
  int32_t used = 0, lines = 0;
  size_t at = 0;
  for (int32_t count : set.counts) {
    // With counts 5 and 4 and room for 7 points, the second polyline is cut to 2 and both are
    // reported. The counts array isn't checked here; the callers pass its size as the line limit
    // of the conversion.
    const int32_t take = std::min(count, maxPoints - used);
    if (take <= 0) break;
    std::memcpy(points + 2 * used, set.points.data() + at, size_t(take) * 2 * sizeof(int32_t));
    counts[lines++] = take;
    used += take;
    at += size_t(count) * 2;
  }
  return lines;
}

}  // namespace

extern "C" {

TARVEX_API void fnt_MatrixSetDiagonal(::GlyphMatrix* m, int32_t value) {
  if (!m) return;
  tarvex::fnt::GlyphMatrix g = fromC(*m);
  tarvex::fnt::matrixSetDiagonal(g, value);
  toC(g, m);
}

TARVEX_API void fnt_MatrixScale(::GlyphMatrix* m, int32_t factor) {
  if (!m) return;
  tarvex::fnt::GlyphMatrix g = fromC(*m);
  tarvex::fnt::matrixScale(g, factor);
  toC(g, m);
}

TARVEX_API void fnt_MatrixRotate(::GlyphMatrix* m, int32_t angle) {
  if (!m) return;
  tarvex::fnt::GlyphMatrix g = fromC(*m);
  tarvex::fnt::matrixRotate(g, angle);
  toC(g, m);
}

TARVEX_API void fnt_MatrixShear(::GlyphMatrix* m, int32_t angle1, int32_t angle2) {
  if (!m) return;
  tarvex::fnt::GlyphMatrix g = fromC(*m);
  tarvex::fnt::matrixShear(g, angle1, angle2);
  toC(g, m);
}

TARVEX_API void fnt_OutlineTransform(uint8_t* outline, uint16_t size, const ::GlyphMatrix* m,
                                     int32_t dx, int32_t dy) {
  if (!outline || !m) return;
  tarvex::fnt::outlineTransform(outline, size, fromC(*m), dx, dy);
}

TARVEX_API int32_t fnt_OutlineToPolygons(const uint8_t* outline, uint16_t size, int32_t* points,
                                         int32_t maxPoints, int32_t* counts, int32_t maximum) {
  if (!outline || !points || !counts || maximum <= 0 || maxPoints <= 0) return 0;
  tarvex::fnt::PolylineSet set;
  // Converted under the fixed internal point limit first; copyOut then cuts the result to the
  // caller's maxPoints.
  tarvex::fnt::outlineToPolygons(outline, size, maximum, set);
  return copyOut(set, points, maxPoints, counts);
}

TARVEX_API int32_t fnt_OutlineToPointList(const uint8_t* outline, uint16_t size, int32_t* points,
                                          int32_t maxPoints, int32_t* counts, int32_t maximum) {
  if (!outline || !points || !counts || maximum <= 0 || maxPoints <= 0) return 0;
  tarvex::fnt::PolylineSet set;
  tarvex::fnt::outlineToPointList(outline, size, maximum, size_t(maxPoints), set);
  return copyOut(set, points, maxPoints, counts);
}

}  // extern "C"
