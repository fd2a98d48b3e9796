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

// Derives the geometry from the rectangles and the map; false when the
// arguments cannot describe a scaling.
inline bool makeGeometry(const Mer* component, const Mer* display, const MapRecord* map, Geometry& g) {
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
