// Glyph outlines in 16.16 fixed point: the matrix that places a glyph, the
// transformation of an outline in place and its flattening into polygons
// (whole device units) or point lists (1/4096 units). Every font driver
// draws and enumerates glyphs through these.
#include <cmath>
#include <cstring>
#include <limits>

#include "fontint.h"

namespace {

// A product of two 16.16 values, each cut to 8 fraction bits first.
int32_t mul(int32_t a, int32_t b) {
  return int32_t(int64_t(a / 256) * int64_t(b / 256));
}

struct TrigCache {
  int32_t angle = 0;
  int32_t sine = 0;
  int32_t cosine = 65536;
};
TrigCache g_rotate, g_shear1, g_shear2;

void trig(TrigCache& cache, int32_t angle) {
  if (cache.angle == angle) return;
  const double r = double(angle) * (1.0 / 65536.0) * 0.01745329251888889;
  cache.angle = angle;
  cache.sine = int32_t(std::sin(r) * 65536.0);
  cache.cosine = int32_t(std::cos(r) * 65536.0);
}

int32_t roundShift(int32_t v, int shift) {
  const int64_t half = int64_t(1) << (shift - 1);
  const int64_t unit = int64_t(1) << shift;
  return int32_t(v >= 0 ? (int64_t(v) + half) / unit : (int64_t(v) - half) / unit);
}

struct Point {
  int32_t x, y;
};

// Reads the outline's records within its size.
class OutlineReader {
 public:
  OutlineReader(const uint8_t* data, uint16_t size) : data_(data), size_(size) {}
  bool u32(size_t at, uint32_t* v) const {
    if (at + 4 > size_) return false;
    *v = uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8 | uint32_t(data_[at + 2]) << 16 |
         uint32_t(data_[at + 3]) << 24;
    return true;
  }
  bool u16(size_t at, uint16_t* v) const {
    if (at + 2 > size_) return false;
    *v = uint16_t(data_[at] | data_[at + 1] << 8);
    return true;
  }
  bool point(size_t at, Point* p) const {
    uint32_t x, y;
    if (!u32(at, &x) || !u32(at + 4, &y)) return false;
    p->x = int32_t(x);
    p->y = int32_t(y);
    return true;
  }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  uint16_t size_;
};

void putU32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

struct PolygonSink {
  int32_t* points;
  int32_t maxPoints;
  int32_t used = 0;
  int shift;
  void add(Point p) {
    if (used >= maxPoints) return;
    points[2 * used] = roundShift(p.x, shift);
    points[2 * used + 1] = roundShift(p.y, shift);
    ++used;
  }
};

Point half(Point a, Point b) { return {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}; }

bool splineIsFlat(Point p, Point q, Point r) {
  constexpr float kMax = std::numeric_limits<float>::max();
  auto slope = [&](Point a, Point b) {
    const int32_t dx = (b.x - a.x) / 65536;
    const int32_t dy = (b.y - a.y) / 65536;
    return dx == 0 ? kMax : float(dy) / float(dx);
  };
  const float s1 = slope(p, q), s2 = slope(p, r);
  if (s2 >= -1.0f && s2 <= 1.0f) return std::fabs(s2 - s1) < 0.05f;
  if (s1 != 0) return std::fabs(1.0f / s2 - 1.0f / s1) < 0.05f;
  return 1.0f / s2 < 0.05f;
}

int subdivide(Point a, Point k, Point e, int depth, PolygonSink& sink) {
  const Point h1 = half(a, k), h2 = half(e, k), m = half(h1, h2);
  if (depth < 4 && !splineIsFlat(a, h1, m)) {
    return subdivide(a, h1, m, depth + 1, sink) + subdivide(m, h2, e, depth + 1, sink);
  }
  sink.add(m);
  sink.add(e);
  return 2;
}

int32_t flatten(const uint8_t* outline, uint16_t size, int32_t* points, int32_t maxPoints,
                int32_t* counts, int32_t maximum, bool pointList) {
  if (!outline || !points || !counts || maximum <= 0) return 0;
  OutlineReader r(outline, size);
  PolygonSink sink{points, maxPoints, 0, pointList ? 4 : 16};
  int32_t polygons = 0;
  size_t at = 0;
  while (polygons < maximum) {
    uint32_t contourSize = 0, kind = 0;
    Point start;
    if (!r.u32(at, &contourSize) || !r.u32(at + 4, &kind) || !r.point(at + 8, &start)) break;
    if (contourSize < 16) break;  // a contour holds at least its own record
    const size_t end = std::min(at + contourSize, r.size());
    const int32_t first = sink.used;
    sink.add(start);
    Point current = start;
    size_t p = at + 16;
    while (p + 4 <= end) {
      uint16_t curve = 0, n = 0;
      r.u16(p, &curve);
      r.u16(p + 2, &n);
      p += 4;
      if (p + size_t(n) * 8 > end) break;
      if (curve == 1) {
        for (uint16_t i = 0; i < n; ++i) {
          r.point(p + i * 8u, &current);
          sink.add(current);
        }
      } else if (curve == 2 && n >= 2) {
        std::vector<Point> pts(n);
        for (uint16_t i = 0; i < n; ++i) r.point(p + i * 8u, &pts[i]);
        Point a = current;
        for (int i = 0; i + 2 < n; ++i) {
          const Point e = half(pts[i], pts[i + 1]);
          if (pointList) {
            sink.add(half(half(a, pts[i]), half(e, pts[i])));
            sink.add(e);
          } else {
            subdivide(a, pts[i], e, 0, sink);
          }
          a = e;
        }
        if (pointList) {
          sink.add(half(half(a, pts[n - 2]), half(pts[n - 1], pts[n - 2])));
          sink.add(pts[n - 1]);
        } else {
          subdivide(a, pts[n - 2], pts[n - 1], 0, sink);
        }
        current = pts[n - 1];
      } else {
        break;  // the rest of this contour is passed over
      }
      p += size_t(n) * 8;
    }
    if (kind == 24) sink.add(start);
    counts[polygons++] = sink.used - first;
    at += contourSize;
  }
  return polygons;
}

}  // namespace

extern "C" {

TARVEX_API void fnt_MatrixSetDiagonal(GlyphMatrix* m, int32_t value) {
  if (!m) return;
  m->m00 = m->m11 = value;
  m->m01 = m->m10 = 0;
}

TARVEX_API void fnt_MatrixScale(GlyphMatrix* m, int32_t factor) {
  if (!m || factor == 0x10000) return;
  m->m00 = mul(m->m00, factor);
  m->m01 = mul(m->m01, factor);
  m->m10 = mul(m->m10, factor);
  m->m11 = mul(m->m11, factor);
}

TARVEX_API void fnt_MatrixRotate(GlyphMatrix* m, int32_t angle) {
  if (!m || angle == 0) return;
  trig(g_rotate, angle);
  const int32_t c = g_rotate.cosine, s = g_rotate.sine;
  const GlyphMatrix o = *m;
  m->m00 = mul(o.m00, c) + mul(o.m10, s);
  m->m01 = mul(o.m01, c) + mul(o.m11, s);
  m->m10 = mul(o.m10, c) - mul(o.m00, s);
  m->m11 = mul(o.m11, c) - mul(o.m01, s);
}

TARVEX_API void fnt_MatrixShear(GlyphMatrix* m, int32_t angle1, int32_t angle2) {
  if (!m) return;
  const GlyphMatrix o = *m;
  if (angle1 != 0) {
    trig(g_shear1, angle1);
    m->m10 += mul(o.m00, g_shear1.sine);
    m->m11 += mul(o.m01, g_shear1.sine);
  }
  if (angle2 != 0) {
    trig(g_shear2, angle2);
    m->m00 += mul(o.m10, g_shear2.sine);
    m->m01 += mul(o.m11, g_shear2.sine);
  }
}

TARVEX_API void fnt_OutlineTransform(uint8_t* outline, uint16_t size, const GlyphMatrix* m,
                                     int32_t dx, int32_t dy) {
  if (!outline || !m) return;
  OutlineReader r(outline, size);
  auto apply = [&](size_t at) {
    Point p;
    if (!r.point(at, &p)) return;
    putU32(outline + at, mul(m->m00, p.x) + mul(m->m01, p.y) + dx);
    putU32(outline + at + 4, mul(m->m10, p.x) + mul(m->m11, p.y) + dy);
  };
  size_t at = 0;
  for (;;) {
    uint32_t contourSize = 0;
    if (!r.u32(at, &contourSize) || contourSize < 16 || at + 16 > size) break;
    apply(at + 8);
    const size_t end = std::min(at + contourSize, size_t(size));
    size_t p = at + 16;
    while (p + 4 <= end) {
      uint16_t n = 0;
      r.u16(p + 2, &n);
      p += 4;
      for (uint16_t i = 0; i < n && p + 8 <= end; ++i, p += 8) apply(p);
    }
    at += contourSize;
  }
}

TARVEX_API int32_t fnt_OutlineToPolygons(const uint8_t* outline, uint16_t size, int32_t* points,
                                         int32_t maxPoints, int32_t* counts, int32_t maximum) {
  return flatten(outline, size, points, maxPoints, counts, maximum, false);
}

TARVEX_API int32_t fnt_OutlineToPointList(const uint8_t* outline, uint16_t size, int32_t* points,
                                          int32_t maxPoints, int32_t* counts, int32_t maximum) {
  return flatten(outline, size, points, maxPoints, counts, maximum, true);
}

}  // extern "C"
