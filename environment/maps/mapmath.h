/* Integer arithmetic of the coordinate maps: outward rounding of a coordinate
 * scaled by a rational factor, the eight rotation codes, and saturation of
 * wide intermediate values back into the 32-bit coordinate planes. Inline so
 * that the per-point conversions stay free of calls and allocation. */
#ifndef TARVEX_ENV_MAPS_MAPMATH_H
#define TARVEX_ENV_MAPS_MAPMATH_H

#include <cmath>
#include <cstdint>

#include "tarvex_types.h"

namespace tarvex::maps {

constexpr int64_t kIntMax = INT32_MAX;
constexpr int64_t kIntMin = INT32_MIN;

// A wide value limited to the 32-bit plane.
inline int32_t sat(int64_t v) {
  if (v > kIntMax) return INT32_MAX;
  if (v < kIntMin) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A double limited to the 32-bit plane and truncated toward zero; NaN gives 0.
inline int32_t satd(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// v scaled by n/d with outward rounding: ceiling when the factor exceeds 1,
// floor when it is below 1, v itself when n == d. The product is formed in
// 64 bits so that large coordinates and factors cannot wrap. A factor with a
// denominator or numerator below 1 breaks the map's invariant and leaves v.
inline int64_t scaleOut(int64_t v, int64_t n, int64_t d) {
  if (v == 0 || n == d || n < 1 || d < 1) return v;
  int64_t p = v * n;
  // Products and divisors below 2^30 divide in 32 bits, which is several
  // times faster than a 64-bit division on common processors.
  if (static_cast<uint64_t>(p + 0x40000000) < 0x80000000u && d < 0x40000000) {
    int32_t p32 = static_cast<int32_t>(p), d32 = static_cast<int32_t>(d);
    if (n > d) return v > 0 ? (p32 + d32 - 1) / d32 : p32 / d32;
    return v < 0 ? (p32 - d32 + 1) / d32 : p32 / d32;
  }
  if (n > d) return v > 0 ? (p + d - 1) / d : p / d;
  return v < 0 ? (p - d + 1) / d : p / d;
}

// (x, y) under a rotation code.
inline void rotate(int32_t code, int64_t& x, int64_t& y) {
  int64_t a = x, b = y;
  switch (code & 7) {
    case 0: x = a; y = b; break;
    case 1: x = b; y = -a; break;
    case 2: x = -a; y = -b; break;
    case 3: x = -b; y = a; break;
    case 4: x = -a; y = b; break;
    case 5: x = b; y = a; break;
    case 6: x = a; y = -b; break;
    default: x = -b; y = -a; break;
  }
}

// The inverse mapping: codes 1 and 3 exchange, the others are their own.
inline int32_t inverseCode(int32_t code) {
  code &= 7;
  if (code == 1) return 3;
  if (code == 3) return 1;
  return code;
}

inline void rotateBack(int32_t code, int64_t& x, int64_t& y) { rotate(inverseCode(code), x, y); }

inline void normalise(MplRect& r) {
  if (r.x0 > r.x1) { int32_t t = r.x0; r.x0 = r.x1; r.x1 = t; }
  if (r.y0 > r.y1) { int32_t t = r.y0; r.y0 = r.y1; r.y1 = t; }
}

// WORK-to-SCALE factors along WORK x and y: the component's x factor serves
// WORK y when the component is turned by an odd number of quarter turns.
inline void workScaleFactors(const MapRecord& m, MplRatio& fx, MplRatio& fy) {
  if (m.compRotation & 1) { fx = m.workScaleY; fy = m.workScaleX; }
  else { fx = m.workScaleX; fy = m.workScaleY; }
}

// WORK-to-PAGE factors (num = page units, den = work units) along WORK x and y.
inline void workPageFactors(const MapRecord& m, MplRatio& fx, MplRatio& fy) {
  const MplWorkPage& a = (m.compRotation & 1) ? m.workPageY : m.workPageX;
  const MplWorkPage& b = (m.compRotation & 1) ? m.workPageX : m.workPageY;
  fx = MplRatio{a.page, a.work};
  fy = MplRatio{b.page, b.work};
}

// The map as allocated: one to one everywhere, 1200 page units per inch.
inline void defaultMap(MapRecord& m) {
  m = MapRecord{};
  m.displayRect = MplRect{0, 1, 0, 1};
  m.resolutionUnit = 1;
  m.compRect = MplRect{0, 1, 0, 1};
  m.pageResolution = 1200;
  m.pageScaleX = m.pageScaleY = MplRatio{1, 1};
  m.workPageX = m.workPageY = MplWorkPage{1, 1};
  m.workScaleX = m.workScaleY = MplRatio{1, 1};
  m.compLocation = MplLocation{0, 0, 1, 1};
  m.displaySize = MplSize{1, 1};
}

inline MplRatio inverse(MplRatio r) { return MplRatio{r.den, r.num}; }

// (x, y) under a rotation code known at compile time.
template <int Code>
inline void rotateFixed(int64_t& x, int64_t& y) {
  int64_t a = x, b = y;
  if constexpr (Code == 0) { x = a; y = b; }
  else if constexpr (Code == 1) { x = b; y = -a; }
  else if constexpr (Code == 2) { x = -a; y = -b; }
  else if constexpr (Code == 3) { x = -b; y = a; }
  else if constexpr (Code == 4) { x = -a; y = b; }
  else if constexpr (Code == 5) { x = b; y = a; }
  else if constexpr (Code == 6) { x = a; y = -b; }
  else { x = -b; y = -a; }
}

// The WORK-to-DISP step of a map, taken apart once for many points.
struct WorkToDisp {
  MplRatio fx, fy;
  int32_t code;
  int64_t ox, oy;

  explicit WorkToDisp(const MapRecord& m)
      : code(m.viewRotation & 7), ox(m.displayRect.x0), oy(m.displayRect.y0) {
    workScaleFactors(m, fx, fy);
  }

  template <int Code>
  void apply(int32_t x, int32_t y, int32_t& outX, int32_t& outY) const {
    int64_t sx = scaleOut(x, fx.num, fx.den);
    int64_t sy = scaleOut(y, fy.num, fy.den);
    rotateFixed<Code>(sx, sy);
    outX = sat(sx - ox);
    outY = sat(sy - oy);
  }

  template <int Code, bool Unit>
  void applyAll(const MplPoint* in, MplPoint* out, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
      const MplPoint p = in[i];
      if constexpr (Unit) {
        int64_t sx = p.x, sy = p.y;
        rotateFixed<Code>(sx, sy);
        out[i].x = sat(sx - ox);
        out[i].y = sat(sy - oy);
      } else {
        apply<Code>(p.x, p.y, out[i].x, out[i].y);
      }
    }
  }

  // The rotation is chosen once, outside the loop.
  template <bool Unit>
  void convertAs(const MplPoint* in, MplPoint* out, size_t count) const {
    switch (code) {
      case 0: applyAll<0, Unit>(in, out, count); break;
      case 1: applyAll<1, Unit>(in, out, count); break;
      case 2: applyAll<2, Unit>(in, out, count); break;
      case 3: applyAll<3, Unit>(in, out, count); break;
      case 4: applyAll<4, Unit>(in, out, count); break;
      case 5: applyAll<5, Unit>(in, out, count); break;
      case 6: applyAll<6, Unit>(in, out, count); break;
      default: applyAll<7, Unit>(in, out, count); break;
    }
  }

  // Every point of an array. A view at one to one (the usual fit of a
  // drawing made at the display's resolution) has no factor to apply: its
  // points are only turned and moved, with no test per point.
  void convert(const MplPoint* in, MplPoint* out, size_t count) const {
    // scaleOut leaves a value alone for n == d and for a factor it refuses.
    auto unit = [](const MplRatio& f) { return f.num == f.den || f.num < 1 || f.den < 1; };
    if (unit(fx) && unit(fy)) convertAs<true>(in, out, count);
    else convertAs<false>(in, out, count);
  }
};

// One point WORK -> DISP: the per-pixel, per-element conversion.
inline void pointWorkToDisp(const MapRecord& m, int32_t x, int32_t y, int32_t& ox, int32_t& oy) {
  MplRatio fx, fy;
  workScaleFactors(m, fx, fy);
  int64_t sx = scaleOut(x, fx.num, fx.den);
  int64_t sy = scaleOut(y, fy.num, fy.den);
  rotate(m.viewRotation, sx, sy);
  ox = sat(sx - m.displayRect.x0);
  oy = sat(sy - m.displayRect.y0);
}

inline void pointDispToWork(const MapRecord& m, int32_t x, int32_t y, int32_t& ox, int32_t& oy) {
  MplRatio fx, fy;
  workScaleFactors(m, fx, fy);
  int64_t sx = static_cast<int64_t>(x) + m.displayRect.x0;
  int64_t sy = static_cast<int64_t>(y) + m.displayRect.y0;
  rotateBack(m.viewRotation, sx, sy);
  ox = sat(scaleOut(sat(sx), fx.den, fx.num));
  oy = sat(scaleOut(sat(sy), fy.den, fy.num));
}

}  // namespace tarvex::maps

#endif
