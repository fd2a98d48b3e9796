/* The rasteriser's shared parts: the shape mask every filled or wide
 * shape is marked in before it is written, the cosmetic pen styles, the pen
 * helpers, and the steps the drawing calls share. raster.cpp holds the
 * canvas and the pixel and rectangle calls, raster_lines.cpp the lines and
 * pens, raster_shapes.cpp the polygons, rectangles, ellipses and arcs. */
#ifndef TARVEXPLAT_RASTER_SHAPES_H
#define TARVEXPLAT_RASTER_SHAPES_H
#include <climits>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "raster.h"

namespace platgdi {

// The pixels of bresenham() from a pixel at p to one dx, dy away (that one
// left out), all known to lie on the surface: written by stepping a pointer,
// horizontal and vertical runs filled at once.
constexpr int64_t kShortLine = 48;

// ceil(2^32 / d) for the divisors 2 dmaj of the short lines: a fixed-point
// reciprocal that divides the numerators of a short line exactly (they
// stay below 2^32 / d).
struct ShortLineReciprocals {
  uint64_t of[2 * kShortLine + 1];
  constexpr ShortLineReciprocals() : of{} {
    for (int64_t d = 1; d <= 2 * kShortLine; ++d) of[d] = ((uint64_t{1} << 32) + uint64_t(d) - 1) / uint64_t(d);
  }
};
inline constexpr ShortLineReciprocals kShortLineReciprocals{};
inline void solidLineInside(uint32_t* p, int64_t stride, int64_t dx, int64_t dy, uint32_t colour) {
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
    // A short line: the minor offset of pixel i in closed form,
    // floor((2 i dmin + dmaj - 1) / (2 dmaj)), through the reciprocal, so
    // that no pixel waits for the error term of the one before it and no
    // branch has to learn the pattern of a line this short.
    const uint64_t r = kShortLineReciprocals.of[down];
    const uint64_t step = static_cast<uint64_t>(up) * r;
    uint64_t acc = static_cast<uint64_t>(dmaj - 1) * r;
    for (int64_t i = 0; i < dmaj; ++i, acc += step) p[i * major + static_cast<int64_t>(acc >> 32) * minor] = colour;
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

// The steps of at most kTinyStep pixels each way (the segments of a
// polyline seen whole, which are a few pixels long): the pixels of
// solidLineInside for each step, as offsets from its first pixel, in
// kTinyStep slots; the slots a step does not fill repeat its first pixel.
// Where that pixel is drawn anyway (see tinyStepInside), a step is then
// kTinyStep stores whatever its direction and length, without a branch to
// mispredict on the next step's.
constexpr int kTinyStep = 4;
struct TinySteps {
  struct Pixels {
    int8_t x[kTinyStep], y[kTinyStep];
  };
  Pixels of[2 * kTinyStep + 1][2 * kTinyStep + 1];  // [dy + kTinyStep][dx + kTinyStep]
  constexpr TinySteps() : of{} {
    for (int dy = -kTinyStep; dy <= kTinyStep; ++dy)
      for (int dx = -kTinyStep; dx <= kTinyStep; ++dx) {
        Pixels& px = of[dy + kTinyStep][dx + kTinyStep];
        const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        const bool xMajor = adx >= ady;
        const int dmaj = xMajor ? adx : ady, dmin = xMajor ? ady : adx;
        for (int i = 0; i < kTinyStep; ++i) {
          // Pixel i of the step: its minor offset as solidLineInside's short
          // lines work it out, floor((2 i dmin + dmaj - 1) / (2 dmaj)).
          const int k = i < dmaj ? i : 0;
          const int m = dmaj == 0 ? 0 : (2 * k * dmin + dmaj - 1) / (2 * dmaj);
          px.x[i] = static_cast<int8_t>(xMajor ? sx * k : sx * m);
          px.y[i] = static_cast<int8_t>(xMajor ? sy * m : sy * k);
        }
      }
  }
};
inline constexpr TinySteps kTinySteps{};

// Whether a step of dx, dy pixels is one of kTinySteps.
inline bool tinyStep(int64_t dx, int64_t dy) {
  return static_cast<uint64_t>(dx + kTinyStep) <= 2 * kTinyStep &&
         static_cast<uint64_t>(dy + kTinyStep) <= 2 * kTinyStep;
}

// The pixels of solidLineInside(p, stride, dx, dy, colour) for a tiny step,
// and its first pixel p even when the step is empty: only where p is drawn
// in that colour anyway (a path whose every point is drawn, or a line with
// its last pixel), so that the same pixels end up set.
[[gnu::always_inline]] inline void tinyStepInside(uint32_t* p, int64_t stride, int64_t dx, int64_t dy,
                                                  uint32_t colour) {
  const TinySteps::Pixels& px = kTinySteps.of[dy + kTinyStep][dx + kTinyStep];
  static_assert(kTinyStep == 4);
  p[px.y[0] * stride + px.x[0]] = colour;
  p[px.y[1] * stride + px.x[1]] = colour;
  p[px.y[2] * stride + px.x[2]] = colour;
  p[px.y[3] * stride + px.x[3]] = colour;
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
    TARVEX_FAST_TLS static thread_local Store shared;
    TARVEX_FAST_TLS static thread_local bool sharedInUse = false;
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

inline bool penVisible(const Pen& pen) { return pen.style != PS_NULL; }

// Pens are at most this wide in device pixels.
constexpr int kMaxPenWidth = 1 << 16;

// The device width of the context's pen (1 for a cosmetic pen).
inline int penWidth(const DcState& st) { return std::clamp(widthToDevice(st, st.pen.width), 1, kMaxPenWidth); }

// Whether a shape's pen and brush pixels may go straight to the canvas
// without a mask (raster_lines.cpp).
bool solidShape(const Canvas& c, const DcState& st, bool brushMarks);
// A cosmetic line straight onto the canvas.
void cosmeticLine(Canvas& c, POINT a, POINT b, const Pen& pen, const DcState& st, Dashes& dashes);
// A cosmetic line into a mask.
void maskLine(Mask& m, POINT a, POINT b, const DcState& st, Dashes& dashes);
// A wide pen's path into a mask, with round ends and joins.
void maskWidePath(Mask& m, std::span<const POINT> pts, bool closed, int width);
// A path's outline into a mask with the context's pen.
void maskOutline(Mask& m, std::span<const POINT> pts, bool closed, const DcState& st);
// The bounding box of points, grown by a margin.
void boundsOf(const std::vector<POINT>& pts, int64_t margin, int64_t& l, int64_t& t, int64_t& r, int64_t& b);

// The steps the calls share (raster.cpp).
bool metaPoly(DeviceContext& d, uint16_t function, const POINT* pts, const int* counts, int polygons);
const std::vector<POINT>& devicePoints(const DcState& st, const POINT* pts, size_t n);
void deviceBox(const DcState& st, int l, int t, int r, int b, int64_t& L, int64_t& T, int64_t& R, int64_t& B);

// Runs f on the context dc under the state's lock; FALSE for a context
// without a surface.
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

}  // namespace platgdi

#endif
