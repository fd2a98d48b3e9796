// What the scaling stages share: the ratios of the map, the source and the
// target rectangles in scaled, unrotated coordinates, the two roundings
// (floor, and the map rule that rounds up when enlarging), and the line
// counters (top offset, lines still to send, the current source line).
#ifndef TARVEX_SCALE_COMMON_H
#define TARVEX_SCALE_COMMON_H

#include <algorithm>
#include <cstdint>

#include "../engine/trl_stage.h"

namespace trl::scale {

constexpr int32_t kToTheEnd = 0x7FFFFFFF;

// floor(v * a / b) for any sign of v (b > 0).
inline int64_t floorDiv(int64_t p, int64_t b) {
  const int64_t q = p / b;
  return (p % b != 0 && (p < 0) != (b < 0)) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t p, int64_t b) { return -floorDiv(-p, b); }
inline int64_t floorScale(int64_t v, int64_t a, int64_t b) { return floorDiv(v * a, b); }
// The map rule: floor when a <= b, else ceil.
inline int64_t mapScale(int64_t v, int64_t a, int64_t b) { return a <= b ? floorDiv(v * a, b) : ceilDiv(v * a, b); }

struct Geometry {
  int64_t n = 1, d = 1;    // x ratio
  int64_t yn = 1, yd = 1;  // y ratio
  // Component (COMP coordinates).
  int64_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  // Source and target in scaled, unrotated coordinates.
  int64_t sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool toTheEnd = false;
  int64_t targetWidth() const { return x1 - x0 + 1; }
  int64_t componentWidth() const { return xmax - xmin + 1; }
  bool reducingX() const { return n < d; }
  bool reducingY() const { return yn <= yd; }
};

// How a stage rounds scaled positions: floor, or the map rule.
enum class Rounding { Floor, MapRule };

inline int64_t roundedScale(Rounding r, int64_t v, int64_t a, int64_t b) {
  return r == Rounding::MapRule ? mapScale(v, a, b) : floorScale(v, a, b);
}

// The component's own axes that run against the display's, by the combined
// rotation code under which the painters place the lines: a flipped line
// axis (rows painted bottom up, or columns right to left) and a flipped
// pixel axis.
inline bool linesFlipped(int32_t code) { return code == 2 || code == 3 || code == 6 || code == 7; }
inline bool pixelsFlipped(int32_t code) { return code == 1 || code == 2 || code == 4 || code == 7; }

// Along an axis that runs against the display the stage's first line or
// column is the one nearest the component's far edge. The scaled component
// covers `length` scaled units (by the stage's own rounding) from its near
// edge `nearEdge` in SCALE, so the unrotated position of the SCALE range
// [t0, t1] is its mirror within that span; the source range starts at the
// scaled position of its first line. Without this the painted page would
// sit a line away from where the same page unturned lies, as the map's
// pixel conversions turn a rectangle's far edge about the last pixel.
inline void mirrorAxis(int64_t nearEdge, int64_t length, int64_t t0, int64_t t1, int64_t first, int64_t last,
                       int64_t a, int64_t b, Rounding r, int64_t& s0, int64_t& s1, int64_t& u0, int64_t& u1) {
  const int64_t anchor = nearEdge + length - 1;
  u0 = anchor - t1;
  u1 = anchor - t0;
  s0 = roundedScale(r, first, a, b);
  s1 = roundedScale(r, last, a, b);
}

// Derives the geometry from the rectangles and the map; false when the
// arguments cannot describe a scaling.
inline bool makeGeometry(const Mer* component, const Mer* display, const MapRecord* map, Geometry& g,
                         Rounding rounding) {
  if (component == nullptr || display == nullptr || map == nullptr) return false;
  if (component->xmax < component->xmin || component->ymax < component->ymin) return false;
  if (display->xmax < display->xmin || display->ymax < display->ymin) return false;
  g.n = map->workScaleX.num;
  g.d = map->workScaleX.den;
  g.yn = map->workScaleY.num;
  g.yd = map->workScaleY.den;
  if (g.n < 1 || g.d < 1 || g.yn < 1 || g.yd < 1) return false;
  g.xmin = component->xmin;
  g.xmax = component->xmax;
  g.ymin = component->ymin;
  g.ymax = component->ymax;
  MplRect comp{component->xmin, component->xmax, component->ymin, component->ymax}, work, scaled, source;
  MPL_COMPtoWORK(&comp, &work, map);
  MPL_WORKtoSCALE(&work, &scaled, map);
  MPL_SCALEtoUNROT(&scaled, &source, map);
  g.sx0 = source.x0;
  g.sx1 = source.x1;
  g.sy0 = source.y0;
  g.sy1 = source.y1;
  g.toTheEnd = display->ymax == kToTheEnd;
  // To the end: the target's height is the source's; its last line is set
  // out of reach below.
  MplRect disp{display->xmin, display->xmax, display->ymin, g.toTheEnd ? display->ymin : display->ymax};
  MplRect target, unrot;
  MPL_DISPtoSCALE(&disp, &target, map);
  MPL_SCALEtoUNROT(&target, &unrot, map);
  g.x0 = unrot.x0;
  g.x1 = unrot.x1;
  g.y0 = unrot.y0;
  g.y1 = g.toTheEnd ? int64_t{kToTheEnd} : unrot.y1;
  const int32_t code = MPL_GetRotation(map) & 7;
  if (!linesFlipped(code) && !pixelsFlipped(code)) return true;
  // The component's edges in SCALE: its pixels to WORK, the far edges one
  // past the last pixel, then scaled.
  const MplRect pixels{0, map->compRect.x1 - map->compRect.x0, 0, map->compRect.y1 - map->compRect.y0};
  MplRect edges{}, edgesScaled{};
  MPL_COMPtoWORK(&pixels, &edges, map);
  edges.x1 += 1;
  edges.y1 += 1;
  MPL_WORKtoSCALE(&edges, &edgesScaled, map);
  // A view turned or mirrored negates SCALE axes: there a pixel's rows lie
  // below its coordinate, so the page's first row is one after the negated
  // far edge.
  const int32_t view = map->viewRotation & 7;
  const int64_t nearX = edgesScaled.x0 + ((view == 2 || view == 3 || view == 4 || view == 7) ? 1 : 0);
  const int64_t nearY = edgesScaled.y0 + ((view == 1 || view == 2 || view == 6 || view == 7) ? 1 : 0);
  const bool transposed = (code & 1) != 0;
  // SCALE ranges along the axes that carry the component's lines and pixels.
  const int64_t lineNear = transposed ? nearX : nearY;
  const int64_t pixelNear = transposed ? nearY : nearX;
  const int64_t lineT0 = transposed ? target.x0 : target.y0, lineT1 = transposed ? target.x1 : target.y1;
  const int64_t pixelT0 = transposed ? target.y0 : target.x0, pixelT1 = transposed ? target.y1 : target.x1;
  const int64_t lines = static_cast<int64_t>(map->compRect.y1) - map->compRect.y0 + 1;
  const int64_t columns = static_cast<int64_t>(map->compRect.x1) - map->compRect.x0 + 1;
  if (linesFlipped(code) && !g.toTheEnd)
    mirrorAxis(lineNear, roundedScale(rounding, lines, g.yn, g.yd), lineT0, lineT1, g.ymin, g.ymax, g.yn, g.yd, rounding,
               g.sy0, g.sy1, g.y0, g.y1);
  if (pixelsFlipped(code))
    mirrorAxis(pixelNear, roundedScale(rounding, columns, g.n, g.d), pixelT0, pixelT1, g.xmin, g.xmax, g.n, g.d, rounding,
               g.sx0, g.sx1, g.x0, g.x1);
  return true;
}

// The line counters of a stage: white lines above, skipped output lines,
// the target lines still to send and the source line at hand.
struct LineCounters {
  int64_t topOffset = 0;  // > 0: white lines first; < 0: output lines to skip
  int64_t remaining = 0;
  int64_t k = 0;          // the current source line (component coordinates)
  void start(const Geometry& g) {
    topOffset = g.sy0 - g.y0;
    remaining = g.toTheEnd ? INT64_MAX : g.y1 - g.y0 + 1;
    k = g.ymin;
  }
};

// Fill lines (white, or the background) go through a stage's own sender:
// fill(n) sends n of them and answers the first failing send's answer, else 0.

// The fill lines above the source (the top offset), at most as many as are
// still to send.
template <class Fill>
int sendTopLines(LineCounters& lines, Fill&& fill) {
  if (lines.topOffset <= 0) return 0;
  const int64_t n = std::min(lines.topOffset, lines.remaining);
  lines.topOffset = 0;
  lines.remaining -= n;
  return fill(n);
}

// A source that misses the target: every line still to send is fill.
template <class Fill>
int sendMissedLines(LineCounters& lines, Fill&& fill) {
  const int64_t n = lines.remaining;
  lines.remaining = 0;
  const int status = fill(n);
  return status != 0 ? status : ICL_FINISHED;
}

// At the end of the data: the top lines not sent yet and the lines below
// the source, unless the target runs to the source's end.
template <class Fill>
void finishLines(bool toTheEnd, LineCounters& lines, Fill&& fill) {
  if (toTheEnd) return;
  if (sendTopLines(lines, fill) != 0) return;
  const int64_t n = lines.remaining;
  lines.remaining = 0;
  fill(n);
}

// The output lines that source line k completes, by floor or by the map rule.
inline int64_t linesOfFloor(const Geometry& g, int64_t k) {
  return floorScale(k + 1, g.yn, g.yd) - floorScale(k, g.yn, g.yd);
}
inline int64_t linesOfMapRule(const Geometry& g, int64_t k) {
  return mapScale(k + 1, g.yn, g.yd) - mapScale(k, g.yn, g.yd);
}

}  // namespace trl::scale

#endif
