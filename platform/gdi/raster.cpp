/* Our rasteriser: Bresenham lines without their last pixel in every octant,
 * cosmetic styled pens and geometric pens with round ends and joins,
 * edge-table polygons (ALTERNATE, WINDING), rectangles and ellipses without
 * their right and bottom edges, counter-clockwise arcs and pies, pixels,
 * and the rectangle helpers (FillRect, FrameRect, InvertRect,
 * DrawFocusRect, FillRgn). Loops run over the clip box only, so saturated
 * coordinates cost no more than the surface. */
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

#include "raster.h"

namespace platgdi {

// ---- Canvas -----------------------------------------------------------------

Canvas::Canvas(DeviceContext& d, int rop2) : sf_(*d.surface), rop_(rop2) {
  sf_.allocate();
  quantise_ = sf_.bits <= 8 && !sf_.table.empty();
  box_ = RECT{0, 0, sf_.width, sf_.height};
  if (d.st.hasClip) {
    const Region& clip = d.st.clip;
    if (clip.bands.size() == 1 && clip.bands[0].spans.size() == 1) {
      // One rectangle (the usual clip of a painted area): its box cut to
      // the surface, without copying the region for every call.
      const Band& band = clip.bands[0];
      box_ = RECT{std::max(band.spans[0].x0, 0), std::max(band.top, 0), std::min(band.spans[0].x1, sf_.width),
                  std::min(band.bottom, sf_.height)};
      if (box_.left >= box_.right || box_.top >= box_.bottom) box_ = RECT{0, 0, 0, 0};
      return;
    }
    clip_ = cutRegion(clip, sf_.width, sf_.height);
    box_ = regionBox(clip_);
    rectOnly_ = regionKind(clip_) == SIMPLEREGION;
    if (clip_.empty()) box_ = RECT{0, 0, 0, 0};
  }
}

const std::vector<Span>& Canvas::spansOf(int y) const {
  static const std::vector<Span> none;
  auto it = std::upper_bound(clip_.bands.begin(), clip_.bands.end(), y,
                             [](int v, const Band& b) { return v < b.bottom; });
  if (it == clip_.bands.end() || it->top > y) return none;
  return it->spans;
}

bool Canvas::visiblePoint(int x, int y) const {
  if (x < box_.left || x >= box_.right || y < box_.top || y >= box_.bottom) return false;
  if (rectOnly_) return true;
  for (const Span& sp : spansOf(y))
    if (sp.x0 <= x && x < sp.x1) return true;
  return false;
}

namespace {

// Fills n pixels with one colour. A long run is written as its first
// pixels and then copied onto itself in doubling blocks: a few block copies
// instead of one store per pixel, which the sanitizer build checks one by
// one (clearing a surface cost a tenth of each formatted-text fuzz input).
void fillPixels(uint32_t* p, size_t n, uint32_t colour) {
  constexpr size_t kShort = 8;
  if (n <= kShort) {
    std::fill(p, p + n, colour);
    return;
  }
  std::fill(p, p + kShort, colour);
  for (size_t done = kShort; done < n;) {
    const size_t k = std::min(done, n - done);
    std::memcpy(p + done, p, k * sizeof *p);
    done += k;
  }
}

// Copies the first of rows rows of width pixels (one after the other) onto
// the others, in blocks that double.
void fillRows(uint32_t* first, size_t width, size_t rows) {
  const size_t n = width * rows;
  for (size_t done = width; done < n;) {
    const size_t k = std::min(done, n - done);
    std::memcpy(first + done, first, k * sizeof *first);
    done += k;
  }
}

}  // namespace

void Canvas::colourSpan(int y, int64_t x0, int64_t x1, uint32_t colour) {
  visible(y, x0, x1, [&](int a, int b) {
    uint32_t* r = row(y);
    if (rop_ == R2_COPYPEN && !quantise_) {
      fillPixels(r + a, static_cast<size_t>(b - a), colour);
      return;
    }
    for (int x = a; x < b; ++x) r[x] = combine(colour, r[x]);
  });
}

void Canvas::fillSpan(int y, int64_t x0, int64_t x1, const Paint& p) {
  if (p.kind == Paint::None) return;
  if (p.kind == Paint::Solid) {
    colourSpan(y, x0, x1, p.colour);
    return;
  }
  visible(y, x0, x1, [&](int a, int b) {
    uint32_t* r = row(y);
    uint32_t c = 0;
    for (int x = a; x < b; ++x)
      if (p.at(x, y, c)) r[x] = combine(c, r[x]);
  });
}

Paint paintOf(const Brush& b, const DcState& st) {
  Paint p;
  p.orgX = st.brushOrg.x;
  p.orgY = st.brushOrg.y;
  switch (b.style) {
    case BS_SOLID:
      p.kind = Paint::Solid;
      p.colour = b.colour;
      break;
    case BS_HATCHED:
    case BS_PATTERN:
      if (!b.pattern || b.pattern->width <= 0 || b.pattern->height <= 0) break;
      p.kind = Paint::Tile;
      p.pattern = b.pattern.get();
      if (b.pattern->hatch) {
        p.one = b.colour;
        p.zero = st.bkColour;
        p.skipZero = st.bkMode == TRANSPARENT;
      } else {
        p.zero = st.textColour;
        p.one = st.bkColour;
      }
      break;
    default: break;
  }
  return p;
}

namespace {

// The pixels of bresenham() from a pixel at p to one dx, dy away (that one
// left out), all known to lie on the surface: written by stepping a pointer,
// horizontal and vertical runs filled at once.
constexpr int64_t kShortLine = 48;
void solidLineInside(uint32_t* p, int64_t stride, int64_t dx, int64_t dy, uint32_t colour) {
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -stride : stride;
  if (ady == 0) {
    if (adx == 0) return;
    std::fill(dx < 0 ? p - adx + 1 : p, dx < 0 ? p + 1 : p + adx, colour);
    return;
  }
  if (adx == 0) {
    for (int64_t i = 0; i < ady; ++i, p += stepY) *p = colour;
    return;
  }
  const bool xMajor = adx >= ady;
  const int64_t dmaj = xMajor ? adx : ady, dmin = xMajor ? ady : adx;
  const int64_t major = xMajor ? stepX : stepY, minor = xMajor ? stepY : stepX;
  int64_t e = 2 * dmin - dmaj;
  const int64_t up = 2 * dmin, down = 2 * dmaj;
  if (dmaj <= kShortLine) {
    // A short line takes its minor steps by masks rather than a branch,
    // which could not learn the pattern of a line this short.
    for (int64_t i = 0; i < dmaj; ++i) {
      *p = colour;
      const int64_t step = -static_cast<int64_t>(e > 0);  // all ones when the minor coordinate moves
      p += major + (minor & step);
      e += up - (down & step);
    }
    return;
  }
  for (int64_t i = 0; i < dmaj; ++i) {
    *p = colour;
    p += major;
    if (e > 0) {
      p += minor;
      e -= down;
    }
    e += up;
  }
}

// ---- Shape masks ------------------------------------------------------------

enum : uint8_t { kNone = 0, kBrush = 1, kPen = 2, kGap = 3 };

// The pixels of one shape over its box (within the clip box), each marked
// once as brush, pen or pen gap before anything is written. Each row keeps
// the range it has marked, so that writing and clearing cost what the shape
// covers rather than its whole box.
class Mask {
 public:
  Mask(int64_t l, int64_t t, int64_t r, int64_t b, const RECT& clip) : Mask(l, t, r, b, clip, nullptr, 0) {}
  // With a canvas: the marks are written straight into it in one colour
  // (see solidShape), and nothing is kept.
  Mask(int64_t l, int64_t t, int64_t r, int64_t b, const RECT& clip, Canvas* direct, uint32_t colour) {
    box_.left = static_cast<int>(std::max<int64_t>(l, clip.left));
    box_.top = static_cast<int>(std::max<int64_t>(t, clip.top));
    box_.right = static_cast<int>(std::min<int64_t>(r, clip.right));
    box_.bottom = static_cast<int>(std::min<int64_t>(b, clip.bottom));
    if (box_.left >= box_.right || box_.top >= box_.bottom) box_ = RECT{0, 0, 0, 0};
    w_ = box_.right - box_.left;
    h_ = box_.bottom - box_.top;
    if (direct != nullptr) {
      direct_ = direct->row(0);
      stride_ = static_cast<size_t>(direct->surface().width);
      colour_ = colour;
      return;
    }
    // The marks of one shape at a time live in one buffer per thread, kept
    // between calls and all clear while no shape uses it (a shape nested in
    // another takes a buffer of its own).
    static thread_local Store shared;
    static thread_local bool sharedInUse = false;
    if (!sharedInUse) {
      sharedInUse = true;
      owner_ = &sharedInUse;
      store_ = &shared;
    } else {
      store_ = &own_;
    }
    const size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_);
    if (store_->marks.size() < n) store_->marks.resize(n, kNone);
    store_->lo.assign(static_cast<size_t>(h_), INT32_MAX);
    store_->hi.assign(static_cast<size_t>(h_), INT32_MIN);
  }
  ~Mask() {
    if (direct_ != nullptr) return;
    // Only the marked ranges need clearing to leave the buffer clear.
    const std::vector<int>& lo = store_->lo;
    const std::vector<int>& hi = store_->hi;
    for (int i = 0; i < h_; ++i)
      if (lo[i] < hi[i]) {
        uint8_t* row = store_->marks.data() + static_cast<size_t>(i) * w_ - box_.left;
        std::fill(row + lo[i], row + hi[i], kNone);
      }
    if (owner_ != nullptr) *owner_ = false;
  }
  Mask(const Mask&) = delete;
  Mask& operator=(const Mask&) = delete;
  const RECT& box() const { return box_; }
  bool empty() const { return w_ == 0 || h_ == 0; }
  bool inside(int64_t x, int64_t y) const {
    return x >= box_.left && x < box_.right && y >= box_.top && y < box_.bottom;
  }
  void set(int64_t x, int64_t y, uint8_t value) {
    if (!inside(x, y)) return;
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    if (direct_ != nullptr) {
      direct_[static_cast<size_t>(yi) * stride_ + static_cast<size_t>(xi)] = colour_;
      return;
    }
    rowOf(yi)[xi] = value;
    mark(yi - box_.top, xi, xi + 1);
  }
  // A solid pen line from a to b (b left out) written straight through,
  // when the mask writes through and both ends lie in its box; false
  // otherwise (nothing done).
  bool solidLine(POINT a, POINT b) {
    if (direct_ == nullptr || !inside(a.x, a.y) || !inside(b.x, b.y)) return false;
    solidLineInside(direct_ + static_cast<size_t>(a.y) * stride_ + static_cast<size_t>(a.x),
                    static_cast<int64_t>(stride_), int64_t{b.x} - a.x, int64_t{b.y} - a.y, colour_);
    return true;
  }
  // Marks [x0, x1) of row y, leaving pen pixels as they are when under.
  void fillRow(int64_t y, int64_t x0, int64_t x1, uint8_t value, bool under = false) {
    if (y < box_.top || y >= box_.bottom) return;
    const int a = static_cast<int>(std::max<int64_t>(x0, box_.left));
    const int b = static_cast<int>(std::min<int64_t>(x1, box_.right));
    if (a >= b) return;
    if (direct_ != nullptr) {
      uint32_t* out = direct_ + static_cast<size_t>(y) * stride_;
      std::fill(out + a, out + b, colour_);
      return;
    }
    uint8_t* row = rowOf(static_cast<int>(y));
    mark(static_cast<int>(y) - box_.top, a, b);
    if (!under) {
      std::fill(row + a, row + b, value);
      return;
    }
    for (int x = a; x < b; ++x)
      if (row[x] == kNone) row[x] = value;
  }
  // Calls f(y, x0, x1) for each run of marked pixels, relative to the box
  // (a mask that keeps its marks).
  template <class F>
  void forEachRun(F f) const {
    if (direct_ != nullptr) return;
    for (int i = 0; i < h_; ++i) {
      const int lo = store_->lo[static_cast<size_t>(i)], hi = store_->hi[static_cast<size_t>(i)];
      const uint8_t* row = store_->marks.data() + static_cast<size_t>(i) * w_ - box_.left;
      int x = lo;
      while (x < hi) {
        if (row[x] == kNone) {
          ++x;
          continue;
        }
        int end = x + 1;
        while (end < hi && row[end] != kNone) ++end;
        f(i, x - box_.left, end - box_.left);
        x = end;
      }
    }
  }
  void emit(Canvas& c, const Paint& brush, uint32_t pen, uint32_t bk) {
    if (direct_ != nullptr) return;  // written already
    const int* lo = store_->lo.data();
    const int* hi = store_->hi.data();
    // The mask's box lies within the canvas's clip box: on a plain canvas
    // solid runs are stored straight into the row.
    const bool direct = c.plain();
    for (int y = box_.top; y < box_.bottom; ++y) {
      const int i = y - box_.top;
      if (lo[i] >= hi[i]) continue;
      const uint8_t* row = rowOf(y);
      uint32_t* out = direct ? c.row(y) : nullptr;
      int x = lo[i];
      const int end = hi[i];
      while (x < end) {
        const uint8_t m = row[x];
        int e = x + 1;
        while (e < end && row[e] == m) ++e;
        if (direct && m != kNone && (m != kBrush || brush.kind == Paint::Solid)) {
          std::fill(out + x, out + e, m == kBrush ? brush.colour : m == kPen ? pen : bk);
        } else {
          if (m == kBrush) c.fillSpan(y, x, e, brush);
          if (m == kPen) c.colourSpan(y, x, e, pen);
          if (m == kGap) c.colourSpan(y, x, e, bk);
        }
        x = e;
      }
    }
  }

 private:
  RECT box_{0, 0, 0, 0};
  int w_ = 0, h_ = 0;
  // The marks, and the marked range of each row.
  struct Store {
    std::vector<uint8_t> marks;
    std::vector<int> lo, hi;
  };
  bool* owner_ = nullptr;
  Store* store_ = nullptr;
  Store own_;
  uint32_t* direct_ = nullptr;
  size_t stride_ = 0;
  uint32_t colour_ = 0;
  // Row y indexed by x.
  uint8_t* rowOf(int y) { return store_->marks.data() + static_cast<size_t>(y - box_.top) * w_ - box_.left; }
  void mark(int i, int a, int b) {
    store_->lo[i] = std::min(store_->lo[i], a);
    store_->hi[i] = std::max(store_->hi[i], b);
  }
};

// ---- Lines -------------------------------------------------------------------

// The on and off runs of the cosmetic pen styles, in pixels.
struct StyleRuns {
  int runs[6];
  int count;
};
constexpr StyleRuns kStyles[] = {
    {{1}, 1},                     // PS_SOLID
    {{18, 6}, 2},                 // PS_DASH
    {{3, 3}, 2},                  // PS_DOT
    {{9, 6, 3, 6}, 4},            // PS_DASHDOT
    {{9, 3, 3, 3, 3, 3}, 6},      // PS_DASHDOTDOT
};

// Where a styled pen is along its path: on or off at each pixel.
class Dashes {
 public:
  explicit Dashes(int style) {
    if (style <= PS_SOLID || style > PS_DASHDOTDOT) return;
    const StyleRuns& s = kStyles[style];
    for (int i = 0; i < s.count; ++i)
      for (int k = 0; k < s.runs[i]; ++k) on_.push_back((i & 1) == 0);
  }
  bool solid() const { return on_.empty(); }
  bool on(int64_t i) const {
    if (on_.empty()) return true;
    const auto n = static_cast<int64_t>(on_.size());
    return on_[static_cast<size_t>(((pos_ + i) % n + n) % n)];
  }
  void advance(int64_t n) {
    if (!on_.empty()) pos_ = (pos_ + n) % static_cast<int64_t>(on_.size());
  }

 private:
  std::vector<bool> on_;
  int64_t pos_ = 0;
};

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

bool penVisible(const Pen& pen) { return pen.style != PS_NULL; }

// Pens are at most this wide in device pixels.
constexpr int kMaxPenWidth = 1 << 16;

// The device width of the context's pen (1 for a cosmetic pen).
int penWidth(const DcState& st) { return std::clamp(widthToDevice(st, st.pen.width), 1, kMaxPenWidth); }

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

// ---- Calls --------------------------------------------------------------------

// A polyline, polygon or polypolygon record: ring counts, then the points.
bool metaPoly(DeviceContext& d, uint16_t function, const POINT* pts, const int* counts, int polygons) {
  if (pts == nullptr || counts == nullptr || polygons <= 0 || polygons > 0xFFFF) return false;
  std::vector<uint16_t> w;
  size_t total = 0;
  if (function == metafn::kPolyPolygon) w.push_back(static_cast<uint16_t>(polygons));
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0 || counts[i] > 0xFFFF) return false;
    w.push_back(static_cast<uint16_t>(counts[i]));
    total += static_cast<size_t>(counts[i]);
  }
  for (size_t i = 0; i < total; ++i) {
    w.push_back(metaWord(pts[i].x));
    w.push_back(metaWord(pts[i].y));
  }
  metaAppend(d, function, w);
  return true;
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
  // A pixel known to lie inside the box.
  void pixel(POINT p) const { base_[p.y * stride_ + p.x] = colour_; }

 private:
  bool inside(POINT p) const { return p.x >= box_.left && p.x < box_.right && p.y >= box_.top && p.y < box_.bottom; }
  bool plain_;
  RECT box_;
  uint32_t* base_;
  int64_t stride_;
  uint32_t colour_;
};

template <class F>
BOOL drawOn(HDC dc, F f) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr || !d->surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return f(s, *d) ? TRUE : FALSE;
}

// The points of one call in device pixels, in a buffer of the thread kept
// from call to call (valid until the next call; calls never nest).
const std::vector<POINT>& devicePoints(const DcState& st, const POINT* pts, size_t n) {
  static thread_local std::vector<POINT> out;
  if (out.capacity() > 65536 && n <= 65536) std::vector<POINT>().swap(out);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = toDevice(st, pts[i].x, pts[i].y);
  return out;
}

// A box in device pixels, normalised.
void deviceBox(const DcState& st, int l, int t, int r, int b, int64_t& L, int64_t& T, int64_t& R, int64_t& B) {
  const POINT a = toDevice(st, l, t), z = toDevice(st, r, b);
  L = std::min(a.x, z.x);
  R = std::max(a.x, z.x);
  T = std::min(a.y, z.y);
  B = std::max(a.y, z.y);
}

// The rows of a polygon of one small ring under ALTERNATE filling (every
// wide pen piece and arrow head is one): the spans polygonSpans gives, from
// the ring's few edges held in place, without its working lists and sorts.
constexpr int kSmallRing = 8;

template <class Row>
void smallRingSpans(const POINT* pts, int n, int top, int bottom, Row row) {
  struct SmallEdge {
    int64_t x0, y0, x1, y1;
  };
  SmallEdge edges[kSmallRing];
  int count = 0;
  int64_t first = INT64_MAX, last = INT64_MIN;
  for (int i = 0; i < n; ++i) {
    const POINT& p = pts[i];
    const POINT& q = pts[(i + 1) % n];
    if (p.y == q.y) continue;
    edges[count] = p.y < q.y ? SmallEdge{p.x, p.y, q.x, q.y} : SmallEdge{q.x, q.y, p.x, p.y};
    first = std::min(first, edges[count].y0);
    last = std::max(last, edges[count].y1);
    ++count;
  }
  if (count == 0) return;
  const int64_t lo = std::max<int64_t>(top, first), hi = std::min<int64_t>(bottom, last);
  for (int64_t y = lo; y < hi; ++y) {
    // The crossings of the row, ascending (first pixel at or right of each).
    int64_t xs[kSmallRing];
    int nx = 0;
    for (int i = 0; i < count; ++i) {
      const SmallEdge& e = edges[i];
      if (e.y0 > y || e.y1 <= y) continue;
      const int64_t dx = e.x1 - e.x0, dy = e.y1 - e.y0, k = y - e.y0;
      int64_t x = 0;
      if (dx > -(int64_t{1} << 31) && dx < (int64_t{1} << 31) && dy < (int64_t{1} << 31)) {
        const int64_t num = k * dx;
        int64_t q = num / dy;
        if (num % dy != 0 && num > 0) ++q;
        x = e.x0 + q;
      } else {
        const __int128 num = static_cast<__int128>(k) * dx;
        __int128 q = num / dy;
        if (num % dy != 0 && num > 0) ++q;
        x = e.x0 + static_cast<int64_t>(q);
      }
      int at = nx++;
      for (; at > 0 && xs[at - 1] > x; --at) xs[at] = xs[at - 1];
      xs[at] = x;
    }
    // Pairs of crossings, touching ones joined.
    bool open = false;
    int a = 0, b = 0;
    for (int i = 0; i + 1 < nx; i += 2) {
      const int x0 = static_cast<int>(std::clamp<int64_t>(xs[i], INT32_MIN, INT32_MAX));
      const int x1 = static_cast<int>(std::clamp<int64_t>(xs[i + 1], INT32_MIN, INT32_MAX));
      if (x0 >= x1) continue;
      if (open && b >= x0) {
        b = std::max(b, x1);
        continue;
      }
      if (open) row(static_cast<int>(y), a, b);
      open = true;
      a = x0;
      b = x1;
    }
    if (open) row(static_cast<int>(y), a, b);
  }
}

// The rows of a polygon fill, span by span: row(y, x0, x1).
template <class Row>
void polygonRows(const std::vector<POINT>& pts, const std::vector<int>& counts, int fillMode, int top, int bottom,
                 Row row) {
  if (counts.size() == 1 && counts[0] <= kSmallRing && fillMode == ALTERNATE &&
      static_cast<size_t>(counts[0]) <= pts.size()) {
    smallRingSpans(pts.data(), counts[0], top, bottom, row);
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
  static thread_local std::vector<int> ringCounts;
  if (ringCounts.capacity() > 65536 && polygons <= 65536) std::vector<int>().swap(ringCounts);
  ringCounts.assign(counts, counts + polygons);
  if (!penVisible(st.pen)) {
    // No outline: the spans go straight to the surface.
    if (st.brush.style == BS_NULL) return true;
    const Paint brush = paintOf(st.brush, st);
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

// Small ellipses, arcs and pies of one solid colour with a one-pixel pen
// (the round ends and joins of wide lines and the arcs of a drawing: a few
// sizes and angles again and again) are marked once with their box at the
// origin and their runs kept. A shape's pixels depend only on its size, the pen and where the radials
// point from its box, so the runs serve wherever it is drawn again.
struct StampKey {
  int kind;
  int64_t w, h, sx, sy, ex, ey;
  int penStyle;
  bool fill;
  bool operator==(const StampKey&) const = default;
};
struct StampKeyHash {
  size_t operator()(const StampKey& k) const {
    uint64_t v = static_cast<uint64_t>(k.kind) * 0x9E3779B97F4A7C15u;
    for (int64_t x : {k.w, k.h, k.sx, k.sy, k.ex, k.ey, int64_t{k.penStyle}, int64_t{k.fill}})
      v = (v ^ static_cast<uint64_t>(x)) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<size_t>(v ^ (v >> 31));
  }
};
struct StampRun {
  int32_t y, x0, x1;  // relative to the corner of the box with its margin
};
constexpr int64_t kStampSize = 64;        // largest box kept, each way
constexpr int64_t kStampReach = 1 << 20;  // farthest radial point kept
constexpr size_t kStampSlots = 4096;      // one shape per slot, the latest wins

struct StampSlot {
  bool used = false;
  StampKey key{};
  std::vector<StampRun> runs;
};

// The kept runs (every drawing call holds the state's lock).
std::vector<StampSlot>& stamps() {
  static std::vector<StampSlot> kept(kStampSlots);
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
  StampKey key{static_cast<int>(kind), r - l, b - t, 0, 0, 0, 0, st.pen.style, fill};
  if (kind != ArcKind::Full) {
    key.sx = int64_t{s.x} - ox;
    key.sy = int64_t{s.y} - oy;
    key.ex = int64_t{e.x} - ox;
    key.ey = int64_t{e.y} - oy;
    for (int64_t v : {key.sx, key.sy, key.ex, key.ey})
      if (v < -kStampReach || v > kStampReach) return false;
  }
  StampSlot& slot = stamps()[StampKeyHash{}(key) % kStampSlots];
  if (!slot.used || !(slot.key == key)) {
    const RECT whole{0, 0, static_cast<LONG>(ow), static_cast<LONG>(oh)};
    Mask m(0, 0, ow, oh, whole);
    const POINT s0{static_cast<LONG>(key.sx), static_cast<LONG>(key.sy)};
    const POINT e0{static_cast<LONG>(key.ex), static_cast<LONG>(key.ey)};
    markEllipseShape(m, st, margin, margin, margin + key.w, margin + key.h, kind, s0, e0, fill, true);
    slot.used = true;
    slot.key = key;
    slot.runs.clear();
    m.forEachRun([&slot](int y, int x0, int x1) { slot.runs.push_back(StampRun{y, x0, x1}); });
  }
  const uint32_t colour = st.pen.colour;
  for (const StampRun& run : slot.runs) {
    uint32_t* row = c.row(static_cast<int>(oy + run.y)) + ox;
    std::fill(row + run.x0, row + run.x1, colour);
  }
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

}  // namespace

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
    for (size_t i = 0; i < 2 * static_cast<size_t>(lines); i += 2) {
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
    return true;
  });
}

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

PLAT_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  COLORREF out = CLR_INVALID;
  drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) {
      std::vector<uint16_t> w = metaDword(colour & 0x00FFFFFFu);
      w.push_back(metaWord(y));
      w.push_back(metaWord(x));
      metaAppend(d, metafn::kSetPixel, w);
      out = colour & 0x00FFFFFFu;
      return true;
    }
    const POINT p = toDevice(d.st, x, y);
    Canvas c(d, R2_COPYPEN);
    if (!c.visiblePoint(p.x, p.y)) return false;
    const uint32_t v = c.quantise(pixelOf(colour));
    c.row(p.y)[p.x] = v;
    out = colorRefOf(v);
    return true;
  });
  return out;
}

PLAT_API BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
  return SetPixel(dc, x, y, colour) != CLR_INVALID ? TRUE : FALSE;
}

PLAT_API COLORREF GetPixel(HDC dc, int x, int y) {
  COLORREF out = CLR_INVALID;
  drawOn(dc, [&](State&, DeviceContext& d) {
    const POINT p = toDevice(d.st, x, y);
    Canvas c(d, R2_COPYPEN);
    if (!c.visiblePoint(p.x, p.y)) return false;
    out = colorRefOf(c.row(p.y)[p.x]);
    return true;
  });
  return out;
}

PLAT_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  return drawOn(dc, [&](State& s, DeviceContext& d) {
    const Brush* br = brushFor(s, brush);
    if (br == nullptr) return false;
    if (d.meta) {
      metaFillRect(s, d, *br, *rect);
      return true;
    }
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    Canvas c(d, R2_COPYPEN);
    const Paint p = paintOf(*br, d.st);
    const int64_t y0 = std::max<int64_t>(t, c.box().top), y1 = std::min<int64_t>(b, c.box().bottom);
    const int width = c.surface().width;
    if (p.kind == Paint::Solid && c.plain() && y1 - y0 > 1 && c.box().left == 0 && c.box().right == width &&
        l <= 0 && r >= width) {
      // Whole rows of one colour (clearing a surface): they lie one after
      // the other, so the first is filled and copied onto the rest.
      c.colourSpan(static_cast<int>(y0), l, r, p.colour);
      fillRows(c.row(static_cast<int>(y0)), static_cast<size_t>(width), static_cast<size_t>(y1 - y0));
      return true;
    }
    for (int64_t y = y0; y < y1; ++y)
      c.fillSpan(static_cast<int>(y), l, r, p);
    return true;
  });
}

PLAT_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  return drawOn(dc, [&](State& s, DeviceContext& d) {
    const Brush* br = brushFor(s, brush);
    if (br == nullptr) return false;
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    if (l >= r || t >= b) return true;
    Canvas c(d, R2_COPYPEN);
    const Paint p = paintOf(*br, d.st);
    for (int64_t y = std::max<int64_t>(t, c.box().top); y < std::min<int64_t>(b, c.box().bottom); ++y) {
      if (y == t || y == b - 1) {
        c.fillSpan(static_cast<int>(y), l, r, p);
      } else {
        c.fillSpan(static_cast<int>(y), l, l + 1, p);
        if (r - 1 > l) c.fillSpan(static_cast<int>(y), r - 1, r, p);
      }
    }
    return true;
  });
}

PLAT_API BOOL InvertRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) {
      std::vector<uint16_t> w = metaDword(DSTINVERT);
      for (int64_t v : {int64_t{rect->bottom} - rect->top, int64_t{rect->right} - rect->left, int64_t{rect->top},
                        int64_t{rect->left}})
        w.push_back(metaWord(v));
      metaAppend(d, metafn::kPatBlt, w);
      return true;
    }
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    Canvas c(d, R2_NOT);
    for (int64_t y = std::max<int64_t>(t, c.box().top); y < std::min<int64_t>(b, c.box().bottom); ++y)
      c.colourSpan(static_cast<int>(y), l, r, 0);
    return true;
  });
}

PLAT_API BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    if (l >= r || t >= b) return true;
    // Every other pixel of the border (checkered from the device origin),
    // inverted; each border pixel once.
    Canvas c(d, R2_NOT);
    Mask m(l, t, r, b, c.box());
    auto dot = [&m](int64_t x, int64_t y) {
      if (((x + y) & 1) == 0) m.set(x, y, kPen);
    };
    for (int64_t x = std::max<int64_t>(l, m.box().left); x < std::min<int64_t>(r, m.box().right); ++x) {
      dot(x, t);
      dot(x, b - 1);
    }
    for (int64_t y = std::max<int64_t>(t, m.box().top); y < std::min<int64_t>(b, m.box().bottom); ++y) {
      dot(l, y);
      dot(r - 1, y);
    }
    m.emit(c, Paint{}, 0, 0);
    return true;
  });
}

PLAT_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  return drawOn(dc, [&](State& s, DeviceContext& d) {
    const Brush* br = brushFor(s, brush);
    GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
    if (br == nullptr || o == nullptr) return false;
    // Region coordinates are logical: moved by the origins of the mapping.
    const POINT origin = toDevice(d.st, 0, 0);
    Canvas c(d, R2_COPYPEN);
    const Paint p = paintOf(*br, d.st);
    for (const Band& band : o->region.bands) {
      const int64_t y0 = std::max<int64_t>(int64_t{band.top} + origin.y, c.box().top);
      const int64_t y1 = std::min<int64_t>(int64_t{band.bottom} + origin.y, c.box().bottom);
      for (int64_t y = y0; y < y1; ++y)
        for (const Span& sp : band.spans)
          c.fillSpan(static_cast<int>(y), int64_t{sp.x0} + origin.x, int64_t{sp.x1} + origin.x, p);
    }
    return true;
  });
}

PLAT_API const uint32_t* plat_DcPixels(HDC dc, int* width, int* height) {
  Surface* sf = surfaceOf(dc);
  if (sf == nullptr) return nullptr;
  if (width != nullptr) *width = sf->width;
  if (height != nullptr) *height = sf->height;
  return sf->pixels.data();
}

}  // extern "C"
