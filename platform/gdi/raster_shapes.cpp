/* The rasteriser's shapes: edge-table polygons (ALTERNATE, WINDING),
 * rectangles and ellipses without their right and bottom edges,
 * counter-clockwise arcs, pies and chords, with the kept runs of small
 * shapes drawn again and again, and their calls. */
#include "raster_shapes.h"
#include "tarvexplat/shapes.h"

namespace platgdi {

namespace {

// ---- Ellipses ------------------------------------------------------------------

// The rows of an ellipse inscribed in [l, r) x [t, b) from row `from` to
// `to`: the span of each row as [x0, x1), empty when x0 >= x1.
struct EllipseRows {
  int64_t from = 0;
  std::vector<int64_t> x0, x1;
  bool has(int64_t y) const {
    const int64_t i = y - from;
    return i >= 0 && i < static_cast<int64_t>(x0.size()) && x0[i] < x1[i];
  }
  int64_t left(int64_t y) const { return has(y) ? x0[y - from] : INT64_MAX; }
  int64_t right(int64_t y) const { return has(y) ? x1[y - from] : INT64_MIN; }
};

EllipseRows ellipseRows(int64_t l, int64_t t, int64_t r, int64_t b, int64_t from, int64_t to) {
  EllipseRows e;
  e.from = from;
  const std::vector<int> ins = ellipseInsets(l, t, r, b, from, to);
  const size_t rows = static_cast<size_t>(std::max<int64_t>(to - from, 0));
  e.x0.reserve(std::max(rows, ins.size()));
  e.x1.reserve(std::max(rows, ins.size()));
  for (int v : ins) {
    e.x0.push_back(v < 0 ? 0 : l + v);
    e.x1.push_back(v < 0 ? 0 : r - v);
  }
  e.x0.resize(static_cast<size_t>(std::max<int64_t>(to - from, 0)), 0);
  e.x1.resize(e.x0.size(), 0);
  return e;
}

// Marks an ellipse's pen ring and inside: a cosmetic pen takes the pixels
// next to the outside (4-neighbours), a geometric pen of width w the ring
// between the box grown by w / 2 and shrunk by the rest. keep(x, y)
// filters both (for arcs and pies); whole says it keeps everything.
template <class Keep>
void maskEllipse(Mask& m, int64_t l, int64_t t, int64_t r, int64_t b, const DcState& st, bool fill,
                 bool pen, bool whole, Keep keep) {
  const RECT& box = m.box();
  const int64_t y0 = box.top, y1 = box.bottom;
  const int w = penWidth(st);
  if (pen && w > 1) {
    int64_t h1 = w / 2, h2 = (w - 1) / 2, d = w - w / 2;
    if (st.pen.style == PS_INSIDEFRAME) {
      h1 = h2 = 0;
      d = w;
    }
    const EllipseRows outer = ellipseRows(l - h1, t - h1, r + h2, b + h2, y0, y1);
    const EllipseRows inner = ellipseRows(l + d, t + d, r - d, b - d, y0, y1);
    for (int64_t y = y0; y < y1; ++y) {
      const int64_t il = inner.left(y), ir = inner.right(y);
      const int64_t xa = std::max<int64_t>(outer.left(y), box.left), xz = std::min<int64_t>(outer.right(y), box.right);
      if (!fill) {
        // Only the ring: the inside is passed over.
        for (int64_t x = xa; x < std::min(xz, il); ++x)
          if (keep(x, y, false)) m.set(x, y, kPen);
        for (int64_t x = std::max(xa, std::max(ir, il)); x < xz; ++x)
          if (keep(x, y, false)) m.set(x, y, kPen);
        continue;
      }
      for (int64_t x = xa; x < xz; ++x) {
        const bool in = x >= il && x < ir;
        if (in && fill && keep(x, y, true)) m.set(x, y, kBrush);
        if (!in && keep(x, y, false)) m.set(x, y, kPen);
      }
    }
    return;
  }
  const EllipseRows e = ellipseRows(l, t, r, b, y0 - 1, y1 + 1);
  for (int64_t y = y0; y < y1; ++y) {
    if (!e.has(y)) continue;
    const int64_t a = e.left(y), z = e.right(y);
    // Pixels with a 4-neighbour outside: the ends of the row and those
    // beyond the rows above and below.
    const int64_t inL = std::max({a + 1, e.left(y - 1), e.left(y + 1)});
    const int64_t inR = std::min({z - 1, e.right(y - 1), e.right(y + 1)});
    if (whole) {
      // The whole ellipse: runs of pen and inside, no pixel tests.
      if (!pen) {
        if (fill) m.fillRow(y, a, z, kBrush);
        continue;
      }
      if (inL >= inR) {
        m.fillRow(y, a, z, kPen);
        continue;
      }
      m.fillRow(y, a, inL, kPen);
      if (fill) m.fillRow(y, inL, inR, kBrush);
      m.fillRow(y, inR, z, kPen);
      continue;
    }
    const int64_t xa = std::max<int64_t>(a, box.left), xz = std::min<int64_t>(z, box.right);
    if (!fill) {
      // An outline alone: the pen pixels at both ends of the row.
      if (!pen) continue;
      const int64_t gapA = inL < inR ? inL : xz, gapB = inL < inR ? inR : xz;
      for (int64_t x = xa; x < std::min(xz, gapA); ++x)
        if (keep(x, y, false)) m.set(x, y, kPen);
      for (int64_t x = std::max(xa, gapB); x < xz; ++x)
        if (keep(x, y, false)) m.set(x, y, kPen);
      continue;
    }
    for (int64_t x = xa; x < xz; ++x) {
      const bool in = x >= inL && x < inR;
      if (in || !pen) {
        if (fill && keep(x, y, true)) m.set(x, y, kBrush);
      } else if (keep(x, y, false)) {
        m.set(x, y, kPen);
      }
    }
  }
}

// The counter-clockwise sweep of an arc: angles measured with y up, from
// the start radial through the end radial (equal radials: all of it).
struct Sweep {
  double cx2, cy2;  // centre in doubled pixel units
  double start, span;
  bool full;
  // The unit directions of the start and end radials (y up), for the
  // quick side tests in contains().
  double sx = 0, sy = 0, ex = 0, ey = 0;
  bool contains(int64_t x, int64_t y) const {
    if (full) return true;
    const double X = 2.0 * static_cast<double>(x) - cx2, Y = 2.0 * static_cast<double>(y) - cy2;
    if (X == 0 && Y == 0) return true;
    // Pixels clearly away from both radials are decided by the signs of
    // two cross products; only those near a radial (or a sweep near a half
    // turn) need the angle itself. The margin is far above the rounding of
    // either way, so both ways agree wherever the quick one answers.
    const double px = X, py = -Y;
    const double margin = 1e-8 * (std::fabs(px) + std::fabs(py));
    const double fromStart = sx * py - sy * px;  // > 0: counter-clockwise of the start radial
    const double fromEnd = ex * py - ey * px;    // > 0: counter-clockwise of the end radial
    if (span < M_PI - 1e-6) {
      if (fromStart > margin && fromEnd < -margin) return true;
      if (fromStart < -margin || fromEnd > margin) return false;
    } else if (span > M_PI + 1e-6) {
      if (fromEnd > margin && fromStart < -margin) return false;
      if (fromEnd < -margin || fromStart > margin) return true;
    }
    double a = std::atan2(-Y, X) - start;
    while (a < 0) a += 2 * M_PI;
    while (a >= 2 * M_PI) a -= 2 * M_PI;
    return a <= span + 1e-12;
  }
};

Sweep sweepOf(int64_t l, int64_t t, int64_t r, int64_t b, POINT s, POINT e) {
  Sweep sw{static_cast<double>(l + r - 1), static_cast<double>(t + b - 1), 0, 0, false};
  const double sa = std::atan2(-(2.0 * s.y - sw.cy2), 2.0 * s.x - sw.cx2);
  const double ea = std::atan2(-(2.0 * e.y - sw.cy2), 2.0 * e.x - sw.cx2);
  sw.start = sa;
  double span = ea - sa;
  while (span < 0) span += 2 * M_PI;
  while (span >= 2 * M_PI) span -= 2 * M_PI;
  sw.span = span;
  sw.full = span == 0;
  // The radials' unit directions straight from their vectors: they differ
  // from the cosine and sine of the angles by rounding only, far below the
  // margin of the quick tests.
  auto unit = [](double x, double y, double& ux, double& uy) {
    const double len = std::sqrt(x * x + y * y);
    ux = len > 0 ? x / len : 1.0;
    uy = len > 0 ? y / len : 0.0;
  };
  unit(2.0 * s.x - sw.cx2, -(2.0 * s.y - sw.cy2), sw.sx, sw.sy);
  if (sw.full) {
    sw.ex = sw.sx;
    sw.ey = sw.sy;
  } else {
    unit(2.0 * e.x - sw.cx2, -(2.0 * e.y - sw.cy2), sw.ex, sw.ey);
  }
  return sw;
}

// Where the radial towards (px, py) meets the ellipse of the box.
POINT radialEnd(int64_t l, int64_t t, int64_t r, int64_t b, POINT p) {
  // Worked out from the box's corner, so that the end lies the same way
  // from the box wherever the box is.
  const double cx2 = static_cast<double>(r - l - 1), cy2 = static_cast<double>(b - t - 1);
  const double X = 2.0 * static_cast<double>(p.x - l) - cx2, Y = 2.0 * static_cast<double>(p.y - t) - cy2;
  // The ellipse through the outermost pixel centres, so that the radial
  // ends on the outline.
  const double w = std::max<double>(static_cast<double>(r - l - 1), 1), h = std::max<double>(static_cast<double>(b - t - 1), 1);
  const double k = std::sqrt((X / w) * (X / w) + (Y / h) * (Y / h));
  const double fl = static_cast<double>(l), ft = static_cast<double>(t);
  if (k == 0) return POINT{saturate(fl + std::floor(cx2 / 2)), saturate(ft + std::floor(cy2 / 2))};
  return POINT{saturate(fl + std::floor((cx2 + X / k) / 2 + 0.5)), saturate(ft + std::floor((cy2 + Y / k) / 2 + 0.5))};
}

// The rows of a polygon of one ring of up to kRingEdges points (every
// filled shape of a drawing's elements, wide pen piece and arrow head is
// one): the spans polygonSpans gives, from the ring's edges held on the
// stack without its working lists, sorts and calls through a function
// object. Each edge steps its crossing from row to row without a division,
// and the active edges change only at the rows where one starts or ends.
constexpr int kRingEdges = 64;

template <class Row>
void ringSpans(const POINT* pts, int n, int fillMode, int top, int bottom, Row row) {
  struct RingEdge {
    int64_t y0, y1, x0, dx, dy;
    int dir;
    // The crossing of the current row: x = x0 + ceil(k * dx / dy) at row
    // y0 + k, with rest = (x - x0) * dy - k * dx in [0, dy); steps is false
    // for an edge too long for 64-bit products, which divides on each row.
    int64_t x, rest, whole, part;
    bool steps;
  };
  // The edges as they come, and their order by first row: sorting indices
  // rather than the edges themselves keeps each edge where it was stored
  // (moving a just-stored edge stalls on its stores).
  RingEdge edges[kRingEdges];
  int order[kRingEdges];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const POINT& p = pts[i];
    const POINT& q = pts[i + 1 == n ? 0 : i + 1];
    if (p.y == q.y) continue;
    RingEdge e{};
    if (p.y < q.y) {
      e.y0 = p.y, e.y1 = q.y, e.x0 = p.x, e.dx = int64_t{q.x} - p.x, e.dir = 1;
    } else {
      e.y0 = q.y, e.y1 = p.y, e.x0 = q.x, e.dx = int64_t{p.x} - q.x, e.dir = -1;
    }
    e.dy = e.y1 - e.y0;
    // In order of first row (stable, as few edges as a ring has).
    const int index = count++;
    edges[index] = e;
    int at = index;
    for (; at > 0 && edges[order[at - 1]].y0 > e.y0; --at) order[at] = order[at - 1];
    order[at] = index;
  }
  if (count == 0) return;
  int64_t last = INT64_MIN;
  for (int i = 0; i < count; ++i) last = std::max(last, edges[i].y1);
  const int64_t lo = std::max<int64_t>(top, edges[order[0]].y0), hi = std::min<int64_t>(bottom, last);
  RingEdge* active[kRingEdges];
  int nActive = 0, next = 0;
  int64_t change = lo;  // the next row at which an edge starts or ends
  // The row's crossings and their edges' directions, kept apart: a
  // crossing moved while sorting is then read as it was stored.
  int64_t xs[kRingEdges];
  int dirs[kRingEdges];
  for (int64_t y = lo; y < hi; ++y) {
    if (y >= change) {
      int kept = 0;
      for (int i = 0; i < nActive; ++i)
        if (active[i]->y1 > y) active[kept++] = active[i];
      nActive = kept;
      for (; next < count && edges[order[next]].y0 <= y; ++next) {
        RingEdge& e = edges[order[next]];
        if (e.y1 <= y) continue;
        const int64_t k = y - e.y0;
        e.steps = e.dx > -(int64_t{1} << 31) && e.dx < (int64_t{1} << 31) && e.dy < (int64_t{1} << 31) &&
                  k < (int64_t{1} << 31);
        if (e.steps) {
          // An edge taken up at its first row (the usual case) crosses at
          // its start; dx and dy fit 32 bits here, whose division is the
          // quicker.
          const int64_t num = k * e.dx;
          int64_t q = 0;
          if (num != 0) {
            q = num / e.dy;
            if (num % e.dy != 0 && num > 0) ++q;
          }
          e.x = e.x0 + q;
          e.rest = q * e.dy - num;
          const int32_t dx32 = static_cast<int32_t>(e.dx), dy32 = static_cast<int32_t>(e.dy);
          e.whole = dx32 / dy32;
          e.part = dx32 % dy32;
          if (e.part < 0) {
            e.part += e.dy;
            --e.whole;
          }
        }
        active[nActive++] = &e;
      }
      change = next < count ? edges[order[next]].y0 : INT64_MAX;
      for (int i = 0; i < nActive; ++i) change = std::min(change, active[i]->y1);
    }
    if (nActive == 2 && active[0]->steps && active[1]->steps) {
      // Two crossings of opposite directions (a closed ring crosses a row
      // as often up as down) until the next change: one span a row under
      // either fill mode, the edges stepped in registers.
      RingEdge& e0 = *active[0];
      RingEdge& e1 = *active[1];
      int64_t x0 = e0.x, rest0 = e0.rest, x1 = e1.x, rest1 = e1.rest;
      const int64_t whole0 = e0.whole, part0 = e0.part, dy0 = e0.dy;
      const int64_t whole1 = e1.whole, part1 = e1.part, dy1 = e1.dy;
      const int64_t stop = std::min(change, hi);
      for (; y < stop; ++y) {
        const int64_t from = std::min(x0, x1), to = std::max(x0, x1);
        x0 += whole0;
        rest0 -= part0;
        if (rest0 < 0) {
          ++x0;
          rest0 += dy0;
        }
        x1 += whole1;
        rest1 -= part1;
        if (rest1 < 0) {
          ++x1;
          rest1 += dy1;
        }
        const int a = static_cast<int>(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX));
        const int b = static_cast<int>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX));
        if (a < b) row(static_cast<int>(y), a, b);
      }
      e0.x = x0;
      e0.rest = rest0;
      e1.x = x1;
      e1.rest = rest1;
      --y;  // the loop's step brings it to stop
      continue;
    }
    // The crossings of the row, ascending (first pixel at or right of each).
    int nx = 0;
    for (int i = 0; i < nActive; ++i) {
      RingEdge& e = *active[i];
      int64_t x;
      if (e.steps) {
        x = e.x;
        e.x += e.whole;
        e.rest -= e.part;
        if (e.rest < 0) {
          ++e.x;
          e.rest += e.dy;
        }
      } else {
        const __int128 num = static_cast<__int128>(y - e.y0) * e.dx;
        __int128 q = num / e.dy;
        if (num % e.dy != 0 && num > 0) ++q;
        x = e.x0 + static_cast<int64_t>(q);
      }
      int at = nx++;
      for (; at > 0 && xs[at - 1] > x; --at) {
        xs[at] = xs[at - 1];
        dirs[at] = dirs[at - 1];
      }
      xs[at] = x;
      dirs[at] = e.dir;
    }
    // Spans between crossings, touching ones joined.
    bool open = false;
    int a = 0, b = 0;
    auto add = [&](int64_t from, int64_t to) {
      const int x0 = static_cast<int>(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX));
      const int x1 = static_cast<int>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX));
      if (x0 >= x1) return;
      if (open && b >= x0) {
        b = std::max(b, x1);
        return;
      }
      if (open) row(static_cast<int>(y), a, b);
      open = true;
      a = x0;
      b = x1;
    };
    if (fillMode == WINDING) {
      int wind = 0;
      int64_t start = 0;
      for (int i = 0; i < nx; ++i) {
        const int before = wind;
        wind += dirs[i];
        if (before == 0 && wind != 0) start = xs[i];
        if (before != 0 && wind == 0) add(start, xs[i]);
      }
    } else {
      for (int i = 0; i + 1 < nx; i += 2) add(xs[i], xs[i + 1]);
    }
    if (open) row(static_cast<int>(y), a, b);
  }
}

// The rows of a polygon fill, span by span: row(y, x0, x1).
template <class Row>
void polygonRows(const std::vector<POINT>& pts, const std::vector<int>& counts, int fillMode, int top, int bottom,
                 Row row) {
  if (counts.size() == 1 && counts[0] <= kRingEdges && static_cast<size_t>(counts[0]) <= pts.size()) {
    ringSpans(pts.data(), counts[0], fillMode, top, bottom, row);
    return;
  }
  polygonSpans(pts, counts, fillMode, top, bottom, [&row](int y, const std::vector<Span>& spans) {
    for (const Span& sp : spans) row(y, sp.x0, sp.x1);
  });
}

bool polyPolygon(DeviceContext& d, const POINT* pts, const int* counts, int polygons) {
  if (pts == nullptr || counts == nullptr || polygons <= 0) return false;
  size_t total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return false;
    total += static_cast<size_t>(counts[i]);
  }
  const DcState& st = d.st;
  const std::vector<POINT>& dev = devicePoints(st, pts, total);
  Canvas c(d, st.rop2);
  if (c.empty()) return true;
  // The ring sizes in a buffer of the thread kept from call to call.
  TARVEX_FAST_TLS static thread_local std::vector<int> ringCounts;
  if (ringCounts.capacity() > 65536 && polygons <= 65536) std::vector<int>().swap(ringCounts);
  ringCounts.assign(counts, counts + polygons);
  if (!penVisible(st.pen)) {
    // No outline: the spans go straight to the surface.
    if (st.brush.style == BS_NULL) return true;
    const Paint brush = paintOf(st.brush, st);
    if (brush.kind == Paint::Solid && c.plain()) {
      const uint32_t colour = brush.colour;
      polygonRows(dev, ringCounts, st.fillMode, c.box().top, c.box().bottom,
                  [&c, colour](int y, int x0, int x1) { c.plainSpan(y, x0, x1, colour); });
      return true;
    }
    polygonRows(dev, ringCounts, st.fillMode, c.box().top, c.box().bottom,
                [&c, &brush](int y, int x0, int x1) { c.fillSpan(y, x0, x1, brush); });
    return true;
  }
  int64_t l, t, r, b;
  boundsOf(dev, penWidth(st) + 1, l, t, r, b);
  const bool brushMarks = st.brush.style != BS_NULL;
  Mask m(l, t, r, b, c.box(), solidShape(c, st, brushMarks) ? &c : nullptr, st.pen.colour);
  if (m.empty()) return true;
  if (brushMarks) {
    polygonRows(dev, ringCounts, st.fillMode, m.box().top, m.box().bottom,
                [&m](int y, int x0, int x1) { m.fillRow(y, x0, x1, kBrush); });
  }
  size_t first = 0;
  for (int i = 0; i < polygons; ++i) {
    maskOutline(m, std::span<const POINT>(dev).subspan(first, static_cast<size_t>(counts[i])), true, st);
    first += static_cast<size_t>(counts[i]);
  }
  m.emit(c, paintOf(st.brush, st), st.pen.colour, st.bkColour);
  return true;
}

enum class ArcKind { Arc, Pie, Chord, Full };

// The marks of an ellipse, arc, pie or chord inscribed in [l, r) x [t, b);
// s and e are the device points the radials go towards.
void markEllipseShape(Mask& m, const DcState& st, int64_t l, int64_t t, int64_t r, int64_t b, ArcKind kind, POINT s,
                      POINT e, bool fill, bool pen) {
  if (kind == ArcKind::Full) {
    maskEllipse(m, l, t, r, b, st, fill, pen, true, [](int64_t, int64_t, bool) { return true; });
    return;
  }
  const Sweep sw = sweepOf(l, t, r, b, s, e);
  if (kind == ArcKind::Chord) {
    // The inside on the arc's side of the chord from the start radial's
    // end to the end radial's; the outline the arc and the chord.
    const POINT a = radialEnd(l, t, r, b, s), z = radialEnd(l, t, r, b, e);
    const double mid = sw.start + sw.span / 2;
    const double mx = sw.cx2 / 2 + std::cos(mid) * static_cast<double>(r - l + b - t);
    const double my = sw.cy2 / 2 - std::sin(mid) * static_cast<double>(r - l + b - t);
    auto side = [&a, &z](double x, double y) {
      return static_cast<double>(z.x - a.x) * (y - a.y) - static_cast<double>(z.y - a.y) * (x - a.x);
    };
    const double arcSide = side(mx, my);
    const bool flat = (a.x == z.x && a.y == z.y) || sw.full;
    maskEllipse(m, l, t, r, b, st, fill, pen, false, [&](int64_t x, int64_t y, bool inside) {
      if (flat) return true;
      if (!inside) return sw.contains(x, y);
      const double v = side(static_cast<double>(x), static_cast<double>(y));
      return v == 0 || (v > 0) == (arcSide > 0);
    });
    if (pen && !flat) {
      if (penWidth(st) > 1) {
        maskWidePath(m, std::vector<POINT>{a, z}, false, penWidth(st));
      } else {
        Dashes dashes(PS_SOLID);
        maskLine(m, a, z, st, dashes);
        m.set(z.x, z.y, kPen);
      }
    }
    return;
  }
  maskEllipse(m, l, t, r, b, st, fill, pen, false, [&sw](int64_t x, int64_t y, bool) { return sw.contains(x, y); });
  if (kind == ArcKind::Pie && pen) {
    const POINT centre{saturate(std::floor((l + r - 1) / 2.0)), saturate(std::floor((t + b - 1) / 2.0))};
    const POINT a = radialEnd(l, t, r, b, s), z = radialEnd(l, t, r, b, e);
    const POINT path[3] = {a, centre, z};
    if (penWidth(st) > 1) {
      maskWidePath(m, path, false, penWidth(st));
    } else {
      Dashes dashes(PS_SOLID);
      maskLine(m, a, centre, st, dashes);
      maskLine(m, centre, z, st, dashes);
      m.set(z.x, z.y, kPen);
    }
  }
}

struct StampRun {
  int32_t y, x0, x1;  // relative to the corner of the box with its margin
};

// Kept runs of shapes of one family, by a key that says everything their
// pixels depend on. A slot holds the key and, for a shape of at most
// Inline runs, its runs as bytes (the box with its margin is under 256
// pixels each way); a shape of more runs keeps them in the slot's vector
// of the side table. Each key may sit in either slot of a pair, so that
// two shapes drawn again and again whose keys meet do not put each other
// out; a new shape takes the slot of the pair used less lately.
template <class Key, int Inline, size_t Slots, size_t Align>
class StampCache {
 public:
  struct alignas(Align) Slot {
    Key key{};
    uint8_t state = 0;  // 0 unused, 1 kept, 2 kept and the pair's last used
    uint8_t count = 0;  // inline runs, or Inline + 1: in the side table
    uint8_t runs[Inline][3]{};
  };
  static_assert(sizeof(Slot) == Align);
  static_assert((Slots & (Slots - 1)) == 0 && Slots >= 2);

  // The slot of the key (hash: the key's hash, every bit of it mixed into
  // the top ones); a shape not kept yet is marked by mark(Mask&) into a
  // mask of ow x oh pixels first.
  template <class Mark>
  size_t find(const Key& key, uint64_t hash, int64_t ow, int64_t oh, Mark mark) {
    const size_t pair = static_cast<size_t>(hash >> 40) & (Slots - 2);
    Slot* p = &slots_[pair];
    for (size_t w = 0; w < 2; ++w)
      if (p[w].state != 0 && p[w].key == key) {
        if (p[w].state != 2) {
          p[w].state = 2;
          if (p[w ^ 1].state == 2) p[w ^ 1].state = 1;
        }
        return pair + w;
      }
    const size_t w = p[0].state == 2 ? 1 : p[1].state == 2 ? 0 : p[0].state == 0 ? 0 : 1;
    Slot& slot = p[w];
    std::vector<StampRun>& big = big_[pair + w];
    const RECT whole{0, 0, static_cast<LONG>(ow), static_cast<LONG>(oh)};
    Mask m(0, 0, ow, oh, whole);
    mark(m);
    slot.key = key;
    slot.state = 2;
    if (p[w ^ 1].state == 2) p[w ^ 1].state = 1;
    big.clear();
    m.forEachRun([&big](int y, int x0, int x1) { big.push_back(StampRun{y, x0, x1}); });
    if (big.size() <= static_cast<size_t>(Inline)) {
      slot.count = static_cast<uint8_t>(big.size());
      for (size_t i = 0; i < big.size(); ++i) {
        slot.runs[i][0] = static_cast<uint8_t>(big[i].y);
        slot.runs[i][1] = static_cast<uint8_t>(big[i].x0);
        slot.runs[i][2] = static_cast<uint8_t>(big[i].x1);
      }
      std::vector<StampRun>().swap(big);
    } else {
      slot.count = Inline + 1;
    }
    return pair + w;
  }

  // Writes the runs of slot at with the box's corner at corner.
  void draw(size_t at, uint32_t* corner, size_t stride, uint32_t colour) const {
    const Slot& slot = slots_[at];
    if (slot.count <= Inline) {
      for (int i = 0; i < slot.count; ++i) {
        uint32_t* row = corner + slot.runs[i][0] * stride;
        std::fill(row + slot.runs[i][1], row + slot.runs[i][2], colour);
      }
      return;
    }
    for (const StampRun& run : big_[at]) {
      uint32_t* row = corner + static_cast<size_t>(run.y) * stride;
      std::fill(row + run.x0, row + run.x1, colour);
    }
  }

 private:
  std::vector<Slot> slots_ = std::vector<Slot>(Slots);
  std::vector<std::vector<StampRun>> big_ = std::vector<std::vector<StampRun>>(Slots);
};

// A 64-bit hash with every bit of the words mixed into its top bits.
inline uint64_t mixWords(std::initializer_list<uint64_t> words) {
  uint64_t v = 0;
  for (uint64_t w : words) {
    v = (v ^ w) * 0x9E3779B97F4A7C15u;
    v ^= v >> 32;
  }
  return v * 0xC2B2AE3D27D4EB4Fu;
}

// Small ellipses, arcs and pies of one solid colour with a one-pixel pen
// (the round ends and joins of wide lines and the arcs of a drawing: a few
// sizes and angles again and again) are marked once with their box at the
// origin and their runs kept. A shape's pixels depend only on its size,
// the pen and where the radials point from its box, so the runs serve
// wherever it is drawn again.
struct StampKey {
  int8_t kind, penStyle;
  bool fill;
  int16_t w, h;
  int32_t sx, sy, ex, ey;
  bool operator==(const StampKey&) const = default;
};
constexpr int64_t kStampSize = 64;        // largest box kept, each way
constexpr int64_t kStampReach = 1 << 20;  // farthest radial point kept
using EllipseStamps = StampCache<StampKey, 12, 16384, 64>;

// The kept runs (every drawing call holds the state's lock).
EllipseStamps& stamps() {
  static EllipseStamps kept;
  return kept;
}

// Draws the shape from its kept runs when it may be; false when it must
// take the mask.
bool stampEllipseShape(Canvas& c, const DcState& st, int64_t l, int64_t t, int64_t r, int64_t b, int64_t margin,
                       ArcKind kind, POINT s, POINT e, bool fill) {
  if (kind == ArcKind::Chord) return false;
  if (penWidth(st) != 1 || r - l > kStampSize || b - t > kStampSize) return false;
  const RECT& box = c.box();
  const int64_t ox = l - margin, oy = t - margin, ow = r - l + 2 * margin, oh = b - t + 2 * margin;
  if (ox < box.left || oy < box.top || ox + ow > box.right || oy + oh > box.bottom) return false;
  StampKey key{static_cast<int8_t>(kind), static_cast<int8_t>(st.pen.style), fill, static_cast<int16_t>(r - l),
               static_cast<int16_t>(b - t), 0, 0, 0, 0};
  if (kind != ArcKind::Full) {
    const int64_t v[4] = {int64_t{s.x} - ox, int64_t{s.y} - oy, int64_t{e.x} - ox, int64_t{e.y} - oy};
    for (int64_t x : v)
      if (x < -kStampReach || x > kStampReach) return false;
    key.sx = static_cast<int32_t>(v[0]);
    key.sy = static_cast<int32_t>(v[1]);
    key.ex = static_cast<int32_t>(v[2]);
    key.ey = static_cast<int32_t>(v[3]);
  }
  const uint64_t hash = mixWords({static_cast<uint64_t>(key.kind) | static_cast<uint64_t>(key.penStyle & 0xFF) << 8 |
                                      static_cast<uint64_t>(key.fill) << 16 | static_cast<uint64_t>(key.w & 0xFFFF) << 24 |
                                      static_cast<uint64_t>(key.h & 0xFFFF) << 40,
                                  static_cast<uint32_t>(key.sx) | static_cast<uint64_t>(static_cast<uint32_t>(key.sy)) << 32,
                                  static_cast<uint32_t>(key.ex) | static_cast<uint64_t>(static_cast<uint32_t>(key.ey)) << 32});
  EllipseStamps& kept = stamps();
  const size_t at = kept.find(key, hash, ow, oh, [&](Mask& m) {
    const POINT s0{static_cast<LONG>(key.sx), static_cast<LONG>(key.sy)};
    const POINT e0{static_cast<LONG>(key.ex), static_cast<LONG>(key.ey)};
    markEllipseShape(m, st, margin, margin, margin + key.w, margin + key.h, kind, s0, e0, fill, true);
  });
  kept.draw(at, c.row(static_cast<int>(oy)) + ox, static_cast<size_t>(c.surface().width), st.pen.colour);
  return true;
}

// The marks of a polygon of one ring as polyPolygon makes them with a
// solid one-pixel pen: the inside (when the brush marks) and the outline,
// edge by edge.
void markRing(Mask& m, const POINT* pts, int count, const DcState& st, bool fill) {
  if (fill)
    ringSpans(pts, count, st.fillMode, m.box().top, m.box().bottom,
              [&m](int y, int x0, int x1) { m.fillRow(y, x0, x1, kBrush); });
  Dashes solid(PS_SOLID);
  for (int k = 0; k < count; ++k) {
    const POINT a = pts[k], z = pts[k + 1 == count ? 0 : k + 1];
    if (!m.solidLine(a, z)) maskLine(m, a, z, st, solid);
  }
}

// Small polygons of a few points (the pieces of wide lines: a few lengths
// and directions again and again) are kept as their runs as the ellipses
// are: a polygon's pixels depend only on where its points lie from one
// another, the fill mode and whether the brush marks.
struct RingKey {
  uint64_t pts;   // byte 2k: x of point k, 2k + 1: its y, from the corner of the box with its margin
  uint32_t kind;  // the count, the fill mode and whether the brush marks
  bool operator==(const RingKey&) const = default;
};
constexpr int64_t kRingStampSize = 64;  // largest spread of the points kept, each way
using RingStamps = StampCache<RingKey, 36, 16384, 128>;

RingStamps& ringStamps() {
  static RingStamps kept;
  return kept;
}

// Draws a polygon of 2 to 4 device points with a solid one-pixel pen
// (and a brush of its colour when fill) from its kept runs when it may
// be: its box with the margin lies inside the canvas's box. False when it
// must be marked.
bool stampRing(Canvas& c, const DcState& st, const POINT* pts, int count, bool fill, uint32_t colour) {
  int64_t l = pts[0].x, t = pts[0].y, r = pts[0].x, b = pts[0].y;
  for (int k = 1; k < count; ++k) {
    l = std::min<int64_t>(l, pts[k].x);
    t = std::min<int64_t>(t, pts[k].y);
    r = std::max<int64_t>(r, pts[k].x);
    b = std::max<int64_t>(b, pts[k].y);
  }
  if (r - l > kRingStampSize || b - t > kRingStampSize) return false;
  constexpr int64_t margin = 2;
  const int64_t ox = l - margin, oy = t - margin, ow = r - l + 2 * margin + 1, oh = b - t + 2 * margin + 1;
  const RECT& box = c.box();
  if (ox < box.left || oy < box.top || ox + ow > box.right || oy + oh > box.bottom) return false;
  // The key worked out in registers: stored byte by byte and read back
  // whole, it would wait on the stores.
  RingKey key{0, static_cast<uint32_t>(count) | static_cast<uint32_t>(st.fillMode & 0xFF) << 8 |
                     static_cast<uint32_t>(fill) << 16};
  for (int k = 0; k < count; ++k)
    key.pts |= static_cast<uint64_t>(pts[k].x - ox) << (16 * k) | static_cast<uint64_t>(pts[k].y - oy) << (16 * k + 8);
  RingStamps& kept = ringStamps();
  const size_t at = kept.find(key, mixWords({key.pts, key.kind}), ow, oh, [&](Mask& m) {
    POINT local[4];
    for (int k = 0; k < count; ++k) local[k] = POINT{static_cast<LONG>(pts[k].x - ox), static_cast<LONG>(pts[k].y - oy)};
    markRing(m, local, count, st, fill);
  });
  kept.draw(at, c.row(static_cast<int>(oy)) + ox, static_cast<size_t>(c.surface().width), colour);
  return true;
}

bool ellipseShape(DeviceContext& d, int l0, int t0, int r0, int b0, ArcKind kind, POINT ps, POINT pe) {
  const DcState& st = d.st;
  int64_t l, t, r, b;
  deviceBox(st, l0, t0, r0, b0, l, t, r, b);
  const bool pen = penVisible(st.pen);
  if (!pen && kind != ArcKind::Arc) {
    // Without a pen the figure is one pixel smaller each way.
    --r;
    --b;
  }
  if (l >= r || t >= b) return true;
  Canvas c(d, st.rop2);
  if (c.empty()) return true;
  const int64_t margin = penWidth(st) + 1;
  const bool fill = kind != ArcKind::Arc && st.brush.style != BS_NULL;
  const bool direct = pen && solidShape(c, st, fill);
  POINT s{0, 0}, e{0, 0};
  if (kind != ArcKind::Full) {
    s = toDevice(st, ps.x, ps.y);
    e = toDevice(st, pe.x, pe.y);
  }
  if (direct && stampEllipseShape(c, st, l, t, r, b, margin, kind, s, e, fill)) return true;
  Mask m(l - margin, t - margin, r + margin, b + margin, c.box(), direct ? &c : nullptr, st.pen.colour);
  if (m.empty()) return true;
  if (kind == ArcKind::Arc && !pen) return true;
  markEllipseShape(m, st, l, t, r, b, kind, s, e, fill, pen);
  m.emit(c, paintOf(st.brush, st), st.pen.colour, st.bkColour);
  return true;
}

// The shapes of one figure, drawn as one: each marked as its own call
// marks it, into one mask over them all, and written once. Taken when every
// mark is one solid colour (a solid one-pixel pen, and a brush of the same
// colour or none), where writing each pixel once is what the calls in turn
// write under a raster operation that gives the same result written twice
// (copy, black, white, and, or) and what a figure needs under one that does
// not (XOR): the overlaps of its pieces stay drawn. False when the figure
// must be drawn shape by shape.
bool shapesAsOne(DeviceContext& d, const PlatShape* shapes, int count) {
  const DcState& st = d.st;
  if (!penVisible(st.pen) || (st.pen.style != PS_SOLID && st.pen.style != PS_INSIDEFRAME) || penWidth(st) != 1)
    return false;
  const bool brushMarks = st.brush.style != BS_NULL;
  if (brushMarks && (st.brush.style != BS_SOLID || st.brush.colour != st.pen.colour)) return false;
  Canvas c(d, st.rop2);
  if (c.empty()) return true;
  const int64_t margin = 2;  // penWidth + 1, as each call grows its box
  // The shapes in device pixels, and the box of them all.
  struct DeviceShape {
    int kind, count;
    POINT pts[4];
    int64_t l, t, r, b;  // an ellipse's box
  };
  DeviceShape dev[PLAT_SHAPES_AT_ONCE];
  int64_t L = INT64_MAX, T = INT64_MAX, R = INT64_MIN, B = INT64_MIN;
  for (int i = 0; i < count; ++i) {
    const PlatShape& s = shapes[i];
    DeviceShape& g = dev[i];
    g.kind = s.kind;
    g.count = s.count;
    int64_t l, t, r, b;
    if (s.kind == PLAT_SHAPE_POLYGON) {
      for (int k = 0; k < s.count; ++k) g.pts[k] = toDevice(st, s.pts[k].x, s.pts[k].y);
      l = t = INT64_MAX;
      r = b = INT64_MIN;
      for (int k = 0; k < s.count; ++k) {
        l = std::min<int64_t>(l, g.pts[k].x);
        t = std::min<int64_t>(t, g.pts[k].y);
        r = std::max<int64_t>(r, g.pts[k].x);
        b = std::max<int64_t>(b, g.pts[k].y);
      }
      l -= margin;
      t -= margin;
      r += margin + 1;
      b += margin + 1;
    } else {
      deviceBox(st, s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y, g.l, g.t, g.r, g.b);
      if (g.l >= g.r || g.t >= g.b) {
        g.kind = -1;  // draws nothing
        continue;
      }
      if (s.kind == PLAT_SHAPE_PIE) {
        g.pts[0] = toDevice(st, s.pts[2].x, s.pts[2].y);
        g.pts[1] = toDevice(st, s.pts[3].x, s.pts[3].y);
      }
      l = g.l - margin;
      t = g.t - margin;
      r = g.r + margin;
      b = g.b + margin;
    }
    L = std::min(L, l);
    T = std::min(T, t);
    R = std::max(R, r);
    B = std::max(B, b);
  }
  if (L >= R || T >= B) return true;
  const bool direct = solidShape(c, st, brushMarks);
  Mask m(L, T, R, B, c.box(), direct ? &c : nullptr, st.pen.colour);
  if (m.empty()) return true;
  for (int i = 0; i < count; ++i) {
    const DeviceShape& g = dev[i];
    if (g.kind == PLAT_SHAPE_POLYGON) {
      if (direct && stampRing(c, st, g.pts, g.count, brushMarks, st.pen.colour)) continue;
      // The inside and the solid one-pixel outline, edge by edge as
      // maskOutline draws it.
      markRing(m, g.pts, g.count, st, brushMarks);
    } else if (g.kind == PLAT_SHAPE_ELLIPSE || g.kind == PLAT_SHAPE_PIE) {
      const ArcKind kind = g.kind == PLAT_SHAPE_PIE ? ArcKind::Pie : ArcKind::Full;
      const POINT s = kind == ArcKind::Pie ? g.pts[0] : POINT{0, 0}, e = kind == ArcKind::Pie ? g.pts[1] : POINT{0, 0};
      if (direct && stampEllipseShape(c, st, g.l, g.t, g.r, g.b, margin, kind, s, e, brushMarks)) continue;
      markEllipseShape(m, st, g.l, g.t, g.r, g.b, kind, s, e, brushMarks, true);
    }
  }
  m.emit(c, paintOf(st.brush, st), st.pen.colour, st.bkColour);
  return true;
}

}  // namespace

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API BOOL Polygon(HDC dc, const POINT* points, int count) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaPoly(d, metafn::kPolygon, points, &count, 1);
    return polyPolygon(d, points, &count, 1);
  });
}

PLAT_API BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaPoly(d, metafn::kPolyPolygon, points, counts, polygons);
    return polyPolygon(d, points, counts, polygons);
  });
}

PLAT_API BOOL plat_Shapes(HDC dc, const PlatShape* shapes, int count) {
  if ((shapes == nullptr && count > 0) || count < 0 || count > PLAT_SHAPES_AT_ONCE) return FALSE;
  for (int i = 0; i < count; ++i) {
    const PlatShape& s = shapes[i];
    if (s.kind != PLAT_SHAPE_POLYGON && s.kind != PLAT_SHAPE_ELLIPSE && s.kind != PLAT_SHAPE_PIE) return FALSE;
    if (s.kind == PLAT_SHAPE_POLYGON && (s.count < 2 || s.count > 4)) return FALSE;
  }
  return drawOn(dc, [&](State&, DeviceContext& d) {
    // A recording context keeps the calls themselves: the caller makes them.
    if (d.meta) return false;
    if (count == 0 || shapesAsOne(d, shapes, count)) return true;
    for (int i = 0; i < count; ++i) {
      const PlatShape& s = shapes[i];
      if (s.kind == PLAT_SHAPE_POLYGON) {
        int n = s.count;
        polyPolygon(d, s.pts, &n, 1);
      } else {
        ellipseShape(d, s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y,
                     s.kind == PLAT_SHAPE_PIE ? ArcKind::Pie : ArcKind::Full, s.pts[2], s.pts[3]);
      }
    }
    return true;
  });
}

PLAT_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaShape(d, metafn::kRectangle, {bottom, right, top, left});
    const DcState& st = d.st;
    int64_t l, t, r, b;
    deviceBox(st, left, top, right, bottom, l, t, r, b);
    const bool pen = penVisible(st.pen);
    Canvas c(d, st.rop2);
    if (c.empty() || l >= r || t >= b) return true;
    const Paint brush = paintOf(st.brush, st);
    if (!pen) {
      // Without a pen the rectangle is one pixel smaller each way.
      for (int64_t y = std::max<int64_t>(t, c.box().top); y < std::min<int64_t>(b - 1, c.box().bottom); ++y)
        c.fillSpan(static_cast<int>(y), l, r - 1, brush);
      return true;
    }
    const int w = penWidth(st);
    int64_t inset = st.pen.style == PS_INSIDEFRAME && w > 1 ? w / 2 : 0;
    Mask m(l - w - 1, t - w - 1, r + w + 1, b + w + 1, c.box());
    if (m.empty()) return true;
    const int64_t fl = l + 1, ft = t + 1, fr = r - 1, fb = b - 1;
    const int64_t rowLo = m.box().top, rowHi = m.box().bottom;
    if (st.brush.style != BS_NULL)
      for (int64_t y = std::max(ft, rowLo); y < std::min(fb, rowHi); ++y) m.fillRow(y, fl, fr, kBrush);
    const int64_t pl = l + inset, pt = t + inset, pr = std::max(r - 1 - inset, pl), pb = std::max(b - 1 - inset, pt);
    if (pr == pl || pb == pt) {
      for (int64_t y = std::max(pt, rowLo); y < std::min(pb + 1, rowHi); ++y) m.fillRow(y, pl, pr + 1, kPen);
    } else {
      const std::vector<POINT> path{{saturate64(pl), saturate64(pt)},
                                    {saturate64(pr), saturate64(pt)},
                                    {saturate64(pr), saturate64(pb)},
                                    {saturate64(pl), saturate64(pb)}};
      maskOutline(m, path, true, st);
    }
    m.emit(c, brush, st.pen.colour, st.bkColour);
    return true;
  });
}

PLAT_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaShape(d, metafn::kEllipse, {bottom, right, top, left});
    return ellipseShape(d, left, top, right, bottom, ArcKind::Full, POINT{}, POINT{});
  });
}

PLAT_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                  int yEnd) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaShape(d, metafn::kArc, {yEnd, xEnd, yStart, xStart, bottom, right, top, left});
    return ellipseShape(d, left, top, right, bottom, ArcKind::Arc, POINT{xStart, yStart}, POINT{xEnd, yEnd});
  });
}

PLAT_API BOOL plat_SolidArc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                           int yEnd, BOOL whole, COLORREF colour, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    // A recording context keeps the calls themselves: the caller makes them.
    if (d.meta) return false;
    // The pen, null brush, raster operation and background mode of the
    // calls for the figure alone; the context's own come back after it.
    DcState& st = d.st;
    const Pen pen = st.pen;
    Brush brush = std::move(st.brush);
    const int rop = st.rop2, bkMode = st.bkMode;
    st.pen = Pen{PS_SOLID, 1, pixelOf(colour)};
    st.brush = Brush{BS_NULL, 0, nullptr};
    st.rop2 = rop2;
    st.bkMode = TRANSPARENT;
    ellipseShape(d, left, top, right, bottom, whole ? ArcKind::Full : ArcKind::Arc, POINT{xStart, yStart},
                 POINT{xEnd, yEnd});
    st.pen = pen;
    st.brush = std::move(brush);
    st.rop2 = rop;
    st.bkMode = bkMode;
    return true;
  });
}

PLAT_API BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                  int yEnd) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaShape(d, metafn::kPie, {yEnd, xEnd, yStart, xStart, bottom, right, top, left});
    return ellipseShape(d, left, top, right, bottom, ArcKind::Pie, POINT{xStart, yStart}, POINT{xEnd, yEnd});
  });
}

PLAT_API BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                    int yEnd) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaShape(d, metafn::kChord, {yEnd, xEnd, yStart, xStart, bottom, right, top, left});
    return ellipseShape(d, left, top, right, bottom, ArcKind::Chord, POINT{xStart, yStart}, POINT{xEnd, yEnd});
  });
}
}  // extern "C"
