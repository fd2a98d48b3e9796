// Helpers of the element drawing: colours against CAD layers, widths in
// XWORK and display units, conversion of points to the display, thin lines
// with their last pixel and point lists longer than the display buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw.h"
#include "tarvex_properties.h"

namespace tarvex::egf {

uint32_t effectiveColour(uint32_t colour, void* cadLayer) {
  if (cadLayer == nullptr) return colour;
  const auto forced = static_cast<uint32_t>(EEL_GetCadLayerProp(cadLayer, CADPROP_FORCED_COLOUR));
  if (forced < CAD_COLOUR_UNSET) return forced;
  if (colour == 0x8300000u) return static_cast<uint32_t>(EEL_GetCadLayerProp(cadLayer, CADPROP_COLOUR));
  return colour;
}

int32_t xworkWidth(const Measurement& width, const MapRecord* map) {
  if (width.unit == 0) {
    // Dots already: the value is read in place (a copy of the packed record
    // would be stored in two parts and read back in one).
    const double dots = width.value;
    return std::isfinite(dots) ? satd(dots * 4096.0) : 0;
  }
  Measurement from = width;
  Measurement to{};
  to.unit = 0;
  to.value = 0.0;
  if (MPL_XlatMEAStoMEAS(&from, &to, map) != 0) return 0;
  if (!std::isfinite(to.value)) return 0;
  return satd(to.value * 4096.0);
}

int32_t displayWidth(int32_t xwork, const MapRecord* map) {
  const int64_t w64 = xwork;
  const int64_t w = w64 >= 0 ? (w64 + 2048) >> 12 : -((-w64 + 2048) >> 12);
  int64_t n = 1, d = 1;
  if (map != nullptr && map->workScaleX.num > 0 && map->workScaleX.den > 0) {
    n = map->workScaleX.num;
    d = map->workScaleX.den;
  }
  if (n == d) return sat64(w);
  const int64_t p = n * w;
  const int64_t trunc = p / d;
  const int64_t up = p % d == 0 ? trunc : (p > 0 ? trunc + 1 : trunc - 1);
  if (w >= 0) return sat64(n > d ? up : trunc);
  return sat64(n > d ? trunc : up);
}

void widthsOf(const Measurement& width, const MapRecord* map, const DisplayBlock* display, int32_t& xwork,
              int32_t& disp) {
  xwork = xworkWidth(width, map);
  disp = displayWidth(xwork, map);
  if (thinLines(display) || disp <= 0) xwork = disp = 0;
}

POINT toDisplay(const MplPoint& p, const MapRecord* map) {
  MplPoint out{p.x >> 12, p.y >> 12};
  if (map != nullptr) MPL_PT_XWORKtoDISP(&p, &out, map);
  return POINT{out.x, out.y};
}

void toDisplayAll(const MplPoint* in, POINT* out, size_t count, const MapRecord* map) {
  if (map == nullptr) {
    for (size_t i = 0; i < count; ++i) out[i] = POINT{in[i].x >> 12, in[i].y >> 12};
    return;
  }
  // Whole work units first, then the map's one conversion for the lot (in
  // place); a map that enlarges also centres each point on its display cell.
  const bool centre = map->workScaleX.num > map->workScaleX.den || map->workScaleY.num > map->workScaleY.den;
  constexpr size_t kChunk = 64;
  MplPoint work[kChunk];
  for (size_t at = 0; at < count; at += kChunk) {
    const size_t n = std::min(kChunk, count - at);
    for (size_t i = 0; i < n; ++i) work[i] = MplPoint{in[at + i].x >> 12, in[at + i].y >> 12};
    mpl_PointsWORKtoDISP(work, work, n, map);
    if (centre)
      for (size_t i = 0; i < n; ++i) MPL_PT_Center(&work[i], map);
    for (size_t i = 0; i < n; ++i) out[at + i] = POINT{work[i].x, work[i].y};
  }
}

MplRect clipRect(const DisplayBlock* display) {
  if (display == nullptr) return MplRect{-kGdiLimit, kGdiLimit, -kGdiLimit, kGdiLimit};
  return display->dspClipRect;
}

void lineWithLastPixel(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  // The pixel LineTo leaves out, in the pen's colour and raster operation.
  LineTo(dc, x1 + 1, y1);
}

void polylineInParts(HDC dc, const POINT* points, size_t count) {
  size_t at = 0;
  while (count - at >= 2) {
    const size_t n = std::min(count - at, static_cast<size_t>(kPointBuffer));
    Polyline(dc, points + at, static_cast<int>(n));
    at += n - 1;
  }
}

namespace {

struct LengthTables {
  double pixels[kLengthSide * kLengthSide];
  double work[kLengthSide * kLengthSide];
  LengthTables() {
    for (int a = -kLengthReach; a <= kLengthReach; ++a)
      for (int b = -kLengthReach; b <= kLengthReach; ++b) {
        const int at = (a + kLengthReach) * kLengthSide + b + kLengthReach;
        pixels[at] = std::hypot(double(a), double(b));
        work[at] = std::hypot(4096.0 * a, 4096.0 * b);
      }
  }
};
const LengthTables kLengths;

}  // namespace

const double* const kPixelLengths = kLengths.pixels;
const double* const kWorkLengths = kLengths.work;

int64_t pathLength(const MplPoint* points, size_t count, bool closed) {
  double sum = 0;
  for (size_t i = 1; i < count; ++i)
    sum += segmentLength(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y);
  if (closed && count > 2)
    sum += segmentLength(double(points[0].x) - points[count - 1].x, double(points[0].y) - points[count - 1].y);
  return sum > 9.0e18 ? INT64_MAX : static_cast<int64_t>(sum);
}

// A ring cut to a rectangle (Sutherland-Hodgman): the parity of every point
// inside the rectangle stays as it was, and the region made from it never
// reaches far beyond what can be seen.
std::vector<POINT> clipRing(const POINT* ring, size_t n, const MplRect& box) {
  std::vector<POINT> in(ring, ring + n), out;
  for (int side = 0; side < 4 && !in.empty(); ++side) {
    auto inside = [&](const POINT& p) {
      switch (side) {
        case 0: return p.x >= box.x0;
        case 1: return p.x <= box.x1;
        case 2: return p.y >= box.y0;
        default: return p.y <= box.y1;
      }
    };
    auto cross = [&](const POINT& a, const POINT& b) {
      const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
      double t = 0;
      if (side < 2) {
        const double x = side == 0 ? box.x0 : box.x1;
        t = (x - ax) / (bx - ax);
        return POINT{static_cast<LONG>(x), static_cast<LONG>(std::lround(ay + (by - ay) * t))};
      }
      const double y = side == 2 ? box.y0 : box.y1;
      t = (y - ay) / (by - ay);
      return POINT{static_cast<LONG>(std::lround(ax + (bx - ax) * t)), static_cast<LONG>(y)};
    };
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      const POINT& cur = in[i];
      const POINT& prev = in[(i + in.size() - 1) % in.size()];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci) {
        if (!pi) out.push_back(cross(prev, cur));
        out.push_back(cur);
      } else if (pi) {
        out.push_back(cross(prev, cur));
      }
    }
    in.swap(out);
  }
  return in;
}

}  // namespace tarvex::egf
