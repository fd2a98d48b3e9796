/* The rasteriser's lines: Bresenham lines without their last pixel in
 * every octant, cosmetic styled pens, geometric pens with round ends and
 * joins, and the line calls (MoveToEx, LineTo, Polyline and the solid line
 * helpers of the drawing engine). */
#include "raster_shapes.h"

namespace platgdi {

namespace {

// Bresenham from a to b without b, over the pixels whose major coordinate
// falls in the box; ties of the minor coordinate go towards the start, so a
// line and its mirror images in the eight octants set mirrored pixels.
// plot(x, y, i) gets the pixel and its index along the line.
template <class Plot>
void bresenham(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& box, Plot plot) {
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t dmaj = xMajor ? dx : dy, dmin = xMajor ? dy : dx;
  if (dmaj == 0) return;
  const int64_t c0 = xMajor ? x0 : y0;
  const int sc = xMajor ? sx : sy;
  const int64_t lo = xMajor ? box.left : box.top, hi = xMajor ? box.right : box.bottom;
  // Steps i in [0, dmaj) whose major coordinate c0 + sc i lies in [lo, hi).
  int64_t ia = 0, ib = dmaj;
  if (sc > 0) {
    ia = std::max(ia, lo - c0);
    ib = std::min(ib, hi - c0);
  } else {
    ia = std::max(ia, c0 - hi + 1);
    ib = std::min(ib, c0 - lo + 1);
  }
  if (ia >= ib) return;
  // The minor offset at step ia in closed form: ceil((2 i dmin - dmaj) / (2 dmaj)).
  // A line that starts inside the box (the usual case) starts at offset 0.
  int64_t minor = 0;
  int64_t e = 2 * dmin - dmaj;
  if (ia != 0) {
    const __int128 q = static_cast<__int128>(2) * ia * dmin - dmaj;
    const __int128 den = static_cast<__int128>(2) * dmaj;
    __int128 m = q / den;
    if (q % den != 0 && q > 0) ++m;
    minor = static_cast<int64_t>(m);
    e = static_cast<int64_t>(static_cast<__int128>(2) * (ia + 1) * dmin - dmaj - den * m);
  }
  const int64_t m0 = xMajor ? y0 : x0;
  const int sm = xMajor ? sy : sx;
  for (int64_t i = ia; i < ib; ++i) {
    const int64_t c = c0 + sc * i, n = m0 + sm * minor;
    if (xMajor)
      plot(c, n, i);
    else
      plot(n, c, i);
    if (e > 0) {
      ++minor;
      e -= 2 * dmaj;
    }
    e += 2 * dmin;
  }
}

// The run of the horizontal line y = cy within r of the segment from a to
// b (false when none): the union of the line's runs in the two end discs
// and in the band along the segment.
bool capsuleRow(double ax, double ay, double bx, double by, double r, double cy, double& left, double& right) {
  left = INFINITY;
  right = -INFINITY;
  auto add = [&](double l, double h) {
    if (l > h) return;
    left = std::min(left, l);
    right = std::max(right, h);
  };
  for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
    const double w = cy - py;
    if (w * w <= r * r) {
      const double h = std::sqrt(r * r - w * w);
      add(px - h, px + h);
    }
  }
  const double vx = bx - ax, vy = by - ay, vv = vx * vx + vy * vy;
  if (vv > 0) {
    // Points (ax + u, cy): 0 <= (u, w).v <= vv and |(u, w) x v| <= r |v|.
    const double w = cy - ay, len = std::sqrt(vv);
    double lo = -INFINITY, hi = INFINITY;
    auto clip = [&](double k, double c0, double c1) {  // c0 <= k u + (const) <= c1, const folded in
      if (k == 0) {
        if (c0 > 0 || c1 < 0) lo = INFINITY;
        return;
      }
      double a = c0 / k, b = c1 / k;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a);
      hi = std::min(hi, b);
    };
    clip(vx, -w * vy, vv - w * vy);
    clip(vy, w * vx - r * len, w * vx + r * len);
    if (lo <= hi) add(ax + lo, ax + hi);
  }
  return left <= right;
}

// Solid one-pixel lines of one colour on a canvas whose pixels are written
// as they are: a line with both ends inside the clip box goes straight to
// the surface (every pixel between its ends is inside too). identity: the
// context's logical coordinates are its device pixels.
class PlainLines {
 public:
  PlainLines(Canvas& c, const DcState& st, uint32_t colour)
      : identity(st.mapMode == MM_TEXT && st.windowOrg.x == st.viewportOrg.x && st.windowOrg.y == st.viewportOrg.y),
        plain_(c.plain()),
        box_(c.box()),
        base_(c.row(0)),
        stride_(c.surface().width),
        colour_(colour) {}
  const bool identity;
  // The line from a to b (device pixels, b left out); false when it must
  // take the checked road.
  bool line(POINT a, POINT b) const {
    if (!plain_ || !inside(a) || !inside(b)) return false;
    solidLineInside(base_ + a.y * stride_ + a.x, stride_, int64_t{b.x} - a.x, int64_t{b.y} - a.y, colour_);
    return true;
  }
  // The lines from each point to the next (device pixels, the last point
  // left out) when every point lies inside the box: each line starts at
  // the pixel where the one before it stopped, so the points are tested
  // once, all together. False, with nothing drawn, when one lies outside.
  bool path(const POINT* pts, size_t count) const {
    if (!plain_ || count == 0) return false;
    int32_t left = pts[0].x, right = pts[0].x, top = pts[0].y, bottom = pts[0].y;
    for (size_t i = 1; i < count; ++i) {
      left = std::min<int32_t>(left, pts[i].x);
      right = std::max<int32_t>(right, pts[i].x);
      top = std::min<int32_t>(top, pts[i].y);
      bottom = std::max<int32_t>(bottom, pts[i].y);
    }
    if (!inside(POINT{left, top}) || !inside(POINT{right, bottom})) return false;
    uint32_t* p = base_ + pts[0].y * stride_ + pts[0].x;
    for (size_t i = 1; i < count; ++i) {
      const int64_t dx = int64_t{pts[i].x} - pts[i - 1].x, dy = int64_t{pts[i].y} - pts[i - 1].y;
      solidLineInside(p, stride_, dx, dy, colour_);
      p += dy * stride_ + dx;
    }
    return true;
  }
  // A pixel known to lie inside the box.
  void pixel(POINT p) const { base_[p.y * stride_ + p.x] = colour_; }
  // Lines with their last pixels, each starting where the one before it
  // ended (ends[2k] is ends[2k - 1]), when every end lies inside the box:
  // the path through their ends and the last end's pixel, the same pixels
  // (each line's last pixel is where the next one starts). False, with
  // nothing drawn, when one lies outside.
  bool chain(const POINT* ends, size_t lines) const {
    if (!plain_ || lines == 0) return false;
    int32_t left = ends[0].x, right = ends[0].x, top = ends[0].y, bottom = ends[0].y;
    for (size_t k = 0; k < lines; ++k) {
      const POINT& q = ends[2 * k + 1];
      left = std::min<int32_t>(left, q.x);
      right = std::max<int32_t>(right, q.x);
      top = std::min<int32_t>(top, q.y);
      bottom = std::max<int32_t>(bottom, q.y);
    }
    if (!inside(POINT{left, top}) || !inside(POINT{right, bottom})) return false;
    // Every line's first pixel is drawn: by the line itself, or, for an
    // empty one, by the line after it or as the last end's pixel. So the
    // tiny lines may take their branch-free stores.
    uint32_t* p = base_ + ends[0].y * stride_ + ends[0].x;
    for (size_t k = 0; k < lines; ++k) {
      const POINT a = ends[2 * k], b = ends[2 * k + 1];
      const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
      if (tinyStep(dx, dy))
        tinyStepInside(p, stride_, dx, dy, colour_);
      else
        solidLineInside(p, stride_, dx, dy, colour_);
      p += dy * stride_ + dx;
    }
    *p = colour_;
    return true;
  }

 private:
  bool inside(POINT p) const { return p.x >= box_.left && p.x < box_.right && p.y >= box_.top && p.y < box_.bottom; }
  bool plain_;
  RECT box_;
  uint32_t* base_;
  int64_t stride_;
  uint32_t colour_;
};

}  // namespace

// A cosmetic line straight onto the canvas.
void cosmeticLine(Canvas& c, POINT a, POINT b, const Pen& pen, const DcState& st, Dashes& dashes) {
  const RECT& box = c.box();
  const int64_t len = std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y));
  if (c.plain() && dashes.solid()) {
    // A solid copy onto an unclipped true-colour surface: straight writes.
    const uint32_t colour = pen.colour;
    uint32_t* const base = c.row(0);
    const int64_t stride = c.surface().width;
    const int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    if (a.x >= left && a.x < right && a.y >= top && a.y < bottom && b.x >= left && b.x < right && b.y >= top &&
        b.y < bottom) {
      // Both ends inside the box, so every pixel between them is.
      solidLineInside(base + a.y * stride + a.x, stride, int64_t{b.x} - a.x, int64_t{b.y} - a.y, colour);
      return;
    }
    bresenham(a.x, a.y, b.x, b.y, box, [=](int64_t x, int64_t y, int64_t) {
      if (y >= top && y < bottom && x >= left && x < right) base[y * stride + x] = colour;
    });
    return;
  }
  bresenham(a.x, a.y, b.x, b.y, box, [&](int64_t x, int64_t y, int64_t i) {
    if (y < box.top || y >= box.bottom || x < box.left || x >= box.right) return;
    if (dashes.on(i))
      c.plot(static_cast<int>(x), static_cast<int>(y), pen.colour);
    else if (st.bkMode == OPAQUE)
      c.plot(static_cast<int>(x), static_cast<int>(y), st.bkColour);
  });
  dashes.advance(len);
}

// A cosmetic line into a mask (pen and gap pixels).
void maskLine(Mask& m, POINT a, POINT b, const DcState& st, Dashes& dashes) {
  const int64_t len = std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y));
  if (dashes.solid()) {
    // Every pixel is pen: no position along the pattern to ask for.
    if (m.solidLine(a, b)) return;
    bresenham(a.x, a.y, b.x, b.y, m.box(), [&m](int64_t x, int64_t y, int64_t) { m.set(x, y, kPen); });
    return;
  }
  bresenham(a.x, a.y, b.x, b.y, m.box(), [&](int64_t x, int64_t y, int64_t i) {
    if (!m.inside(x, y)) return;
    if (dashes.on(i))
      m.set(x, y, kPen);
    else if (st.bkMode == OPAQUE)
      m.set(x, y, kGap);
  });
  dashes.advance(len);
}

// A geometric pen of width w along a path: the pixels whose centre lies
// within w / 2 of a segment (round ends and joins). Even widths take their
// extra row and column on the top and left side.
void maskWidePath(Mask& m, std::span<const POINT> pts, bool closed, int width) {
  if (pts.empty() || m.empty()) return;
  const double r = width / 2.0, o = (width % 2 == 0) ? 0.5 : 0.0;
  const size_t n = pts.size();
  const size_t segs = closed ? n : (n > 1 ? n - 1 : 1);
  for (size_t k = 0; k < segs; ++k) {
    const POINT& p = pts[k];
    const POINT& q = n > 1 ? pts[(k + 1) % n] : pts[k];
    const double ax = p.x, ay = p.y, bx = q.x, by = q.y;
    const double vx = bx - ax, vy = by - ay, vv = vx * vx + vy * vy;
    const int64_t x0 = static_cast<int64_t>(std::floor(std::min(ax, bx) - r - 1));
    const int64_t x1 = static_cast<int64_t>(std::ceil(std::max(ax, bx) + r + 1));
    const int64_t y0 = static_cast<int64_t>(std::floor(std::min(ay, by) - r - 1));
    const int64_t y1 = static_cast<int64_t>(std::ceil(std::max(ay, by) + r + 1));
    const RECT& bx2 = m.box();
    const double rr = r + 1;  // a pixel of slack around the exact test below
    for (int64_t y = std::max<int64_t>(y0, bx2.top); y < std::min<int64_t>(y1, bx2.bottom); ++y) {
      // Only the part of the segment within rr of this row's centre can reach
      // it, so the row's candidates lie within rr of that part's x range.
      const double cy = static_cast<double>(y) + o;
      double sx0 = std::min(ax, bx), sx1 = std::max(ax, bx);
      if (vy != 0) {
        const double ta = std::clamp((cy - rr - ay) / vy, 0.0, 1.0), tb = std::clamp((cy + rr - ay) / vy, 0.0, 1.0);
        const double xa = ax + ta * vx, xb = ax + tb * vx;
        sx0 = std::min(xa, xb);
        sx1 = std::max(xa, xb);
      }
      const int64_t rx0 = static_cast<int64_t>(std::floor(sx0 - rr - o));
      const int64_t rx1 = static_cast<int64_t>(std::ceil(sx1 + rr - o)) + 1;
      const int64_t lo = std::max({x0, rx0, int64_t{bx2.left}}), hi = std::min({x1, rx1, int64_t{bx2.right}});
      if (lo >= hi) continue;
      // The pen covers one run of this row (a capsule is convex): its ends
      // are found by the exact test, from an estimate of the run worked
      // out analytically, and the pixels between them are marked at once.
      auto inside = [&](int64_t x) {
        const double px = static_cast<double>(x) + o - ax, py = static_cast<double>(y) + o - ay;
        double t = vv > 0 ? (px * vx + py * vy) / vv : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = px - t * vx, ey = py - t * vy;
        return ex * ex + ey * ey <= r * r;
      };
      double el = 0, er = 0;
      if (!capsuleRow(ax, ay, bx, by, r, cy, el, er)) {
        // No run by the estimate: the pixels near the estimate's failure
        // (a grazing row) are tested one by one.
        for (int64_t x = lo; x < hi; ++x)
          if (inside(x)) m.set(x, y, kPen);
        continue;
      }
      // Pixel x is at x + o: the estimate's run, one pixel wider each way.
      int64_t a = std::max<int64_t>(lo, static_cast<int64_t>(std::ceil(el - o)) - 1);
      int64_t b = std::min<int64_t>(hi - 1, static_cast<int64_t>(std::floor(er - o)) + 1);
      while (a <= b && !inside(a)) ++a;
      while (b >= a && !inside(b)) --b;
      if (a > b) continue;
      // Outward from the ends while the exact test still holds.
      while (a - 1 >= lo && inside(a - 1)) --a;
      while (b + 1 < hi && inside(b + 1)) ++b;
      m.fillRow(y, a, b + 1, kPen);
    }
  }
}

// Whether a shape's pen and brush pixels may go straight to the canvas
// without a mask: all of one colour (a solid pen, and a brush of the same
// colour where the shape marks brush pixels) copied onto a plain canvas, so
// that neither the order of the marks nor a pixel marked twice can change
// what is written.
bool solidShape(const Canvas& c, const DcState& st, bool brushMarks) {
  if (!c.plain() || (st.pen.style != PS_SOLID && st.pen.style != PS_INSIDEFRAME)) return false;
  return !brushMarks || (st.brush.style == BS_SOLID && st.brush.colour == st.pen.colour);
}

// A path's outline into a mask with the context's pen.
void maskOutline(Mask& m, std::span<const POINT> pts, bool closed, const DcState& st) {
  if (!penVisible(st.pen) || pts.size() < 2) return;
  const int w = penWidth(st);
  if (w > 1) {
    maskWidePath(m, pts, closed, w);
    return;
  }
  Dashes dashes(st.pen.style);
  const size_t n = pts.size();
  for (size_t k = 0; k + 1 < n + (closed ? 1 : 0); ++k) maskLine(m, pts[k], pts[(k + 1) % n], st, dashes);
}

// The bounding box of points, grown by a margin.
void boundsOf(const std::vector<POINT>& pts, int64_t margin, int64_t& l, int64_t& t, int64_t& r, int64_t& b) {
  l = t = INT64_MAX;
  r = b = INT64_MIN;
  for (const POINT& p : pts) {
    l = std::min<int64_t>(l, p.x);
    t = std::min<int64_t>(t, p.y);
    r = std::max<int64_t>(r, p.x);
    b = std::max<int64_t>(b, p.y);
  }
  l -= margin;
  t -= margin;
  r += margin + 1;
  b += margin + 1;
}

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (old != nullptr) *old = d.st.position;
    d.st.position = POINT{x, y};
    if (d.meta) metaShape(d, metafn::kMoveTo, {y, x});
    return true;
  });
}

PLAT_API BOOL GetCurrentPositionEx(HDC dc, POINT* pos) {
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (pos == nullptr) return false;
    *pos = d.st.position;
    return true;
  });
}

PLAT_API BOOL LineTo(HDC dc, int x, int y) {
  const POINT pts[2] = {{0, 0}, {x, y}};
  return drawOn(dc, [&](State&, DeviceContext& d) {
    POINT from = d.st.position;
    d.st.position = pts[1];
    if (d.meta) return metaShape(d, metafn::kLineTo, {y, x});
    if (!penVisible(d.st.pen)) return true;
    const POINT a = toDevice(d.st, from.x, from.y), b = toDevice(d.st, x, y);
    Canvas c(d, d.st.rop2);
    if (c.empty()) return true;
    if (penWidth(d.st) > 1) {
      std::vector<POINT> path{a, b};
      int64_t l, t, r, bb;
      boundsOf(path, penWidth(d.st) + 1, l, t, r, bb);
      Mask m(l, t, r, bb, c.box());
      maskWidePath(m, path, false, penWidth(d.st));
      m.emit(c, Paint{}, d.st.pen.colour, d.st.bkColour);
      return true;
    }
    Dashes dashes(d.st.pen.style);
    cosmeticLine(c, a, b, d.st.pen, d.st, dashes);
    return true;
  });
}

PLAT_API BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (points == nullptr || count < 2) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return metaPoly(d, metafn::kPolyline, points, &count, 1);
    if (!penVisible(d.st.pen)) return true;
    const std::vector<POINT>& dev = devicePoints(d.st, points, static_cast<size_t>(count));
    Canvas c(d, d.st.rop2);
    if (c.empty()) return true;
    if (penWidth(d.st) > 1) {
      int64_t l, t, r, b;
      boundsOf(dev, penWidth(d.st) + 1, l, t, r, b);
      Mask m(l, t, r, b, c.box());
      maskWidePath(m, dev, false, penWidth(d.st));
      m.emit(c, Paint{}, d.st.pen.colour, d.st.bkColour);
      return true;
    }
    Dashes dashes(d.st.pen.style);
    for (size_t i = 0; i + 1 < dev.size(); ++i) cosmeticLine(c, dev[i], dev[i + 1], d.st.pen, d.st, dashes);
    return true;
  });
}

PLAT_API BOOL plat_SolidPolyline(HDC dc, const POINT* points, int count, COLORREF colour, int rop2) {
  if (points == nullptr || count < 2 || rop2 < R2_BLACK || rop2 > R2_WHITE) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    // A recording context keeps the calls themselves: the caller makes them.
    if (d.meta) return false;
    Canvas c(d, rop2);
    if (c.empty()) return true;
    const Pen pen{PS_SOLID, 1, pixelOf(colour)};
    Dashes dashes(PS_SOLID);
    const PlainLines plain(c, d.st, pen.colour);
    if (plain.identity && plain.path(points, static_cast<size_t>(count))) return true;
    POINT from = plain.identity ? points[0] : toDevice(d.st, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
      const POINT to = plain.identity ? points[i] : toDevice(d.st, points[i].x, points[i].y);
      if (!plain.line(from, to)) cosmeticLine(c, from, to, pen, d.st, dashes);
      from = to;
    }
    return true;
  });
}

PLAT_API BOOL plat_SolidLinesWithLastPixel(HDC dc, const POINT* ends, int lines, COLORREF colour, int rop2) {
  if ((ends == nullptr && lines > 0) || lines < 0 || rop2 < R2_BLACK || rop2 > R2_WHITE) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) return false;
    if (lines == 0) return true;
    Canvas c(d, rop2);
    if (c.empty()) return true;
    const Pen pen{PS_SOLID, 1, pixelOf(colour)};
    Dashes dashes(PS_SOLID);
    const PlainLines plain(c, d.st, pen.colour);
    const size_t points = 2 * static_cast<size_t>(lines);
    size_t i = 0;
    while (i < points) {
      // Lines that go on from one another (a path's segments) up to ends[run].
      size_t run = i + 2;
      if (plain.identity) {
        while (run < points && ends[run].x == ends[run - 1].x && ends[run].y == ends[run - 1].y) run += 2;
        if (run - i > 2 && plain.chain(ends + i, (run - i) / 2)) {
          i = run;
          continue;
        }
      }
      for (; i < run; i += 2) {
        const POINT a = ends[i], b = ends[i + 1];
        if (plain.identity && plain.line(a, b)) {
          plain.pixel(b);  // inside the box as well
          continue;
        }
        const POINT pa = toDevice(d.st, a.x, a.y), pb = toDevice(d.st, b.x, b.y);
        const POINT pt = toDevice(d.st, b.x == INT_MAX ? b.x : b.x + 1, b.y);
        cosmeticLine(c, pa, pb, pen, d.st, dashes);
        cosmeticLine(c, pb, pt, pen, d.st, dashes);
      }
    }
    return true;
  });
}

}  // extern "C"
