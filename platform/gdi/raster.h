/* The writer every drawing call goes through: a context's surface seen
 * through its clip, with its raster operation applied to each pixel, and
 * the paints (solid, tiled pattern, hatch) that brushes give. Shapes build
 * a mask of brush and pen pixels first, so each pixel is written once. */
#ifndef TARVEXPLAT_RASTER_H
#define TARVEXPLAT_RASTER_H

#include <algorithm>

#include "gdistate.h"

namespace platgdi {

// The result of a ROP2 code (1..16) for pen P over destination D, by its
// truth table: bit (2 P + D) of code - 1.
inline uint32_t applyRop2(int rop, uint32_t p, uint32_t d) {
  const unsigned t = static_cast<unsigned>(rop - 1);
  uint32_t r = 0;
  if (t & 8u) r |= p & d;
  if (t & 4u) r |= p & ~d;
  if (t & 2u) r |= ~p & d;
  if (t & 1u) r |= ~p & ~d;
  return r & 0x00FFFFFFu;
}

// The result of a ROP3 truth-table byte for pattern P, source S and
// destination D: bit (4 P + 2 S + D) of the byte.
inline uint32_t applyRop3(unsigned rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0x00: return 0;
    case 0xFF: return 0x00FFFFFFu;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    default: break;
  }
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (((rop >> i) & 1u) == 0) continue;
    r |= ((i & 4u) ? p : ~p) & ((i & 2u) ? s : ~s) & ((i & 1u) ? d : ~d);
  }
  return r & 0x00FFFFFFu;
}

// What a brush paints at a device pixel.
struct Paint {
  enum Kind { None, Solid, Tile } kind = None;
  uint32_t colour = 0;
  const Pattern* pattern = nullptr;
  uint32_t zero = 0, one = 0;   // colours of 0 and 1 bits (mono and hatch tiles)
  bool skipZero = false;        // hatch gaps under TRANSPARENT
  int orgX = 0, orgY = 0;
  // The colour at (x, y); false where nothing is painted.
  bool at(int x, int y, uint32_t& out) const {
    if (kind == Solid) {
      out = colour;
      return true;
    }
    if (kind == None) return false;
    const int pw = pattern->width, ph = pattern->height;
    int tx = (x - orgX) % pw, ty = (y - orgY) % ph;
    if (tx < 0) tx += pw;
    if (ty < 0) ty += ph;
    const uint32_t v = pattern->pixels[static_cast<size_t>(ty) * pw + tx];
    if (!pattern->mono && !pattern->hatch) {
      out = v;
      return true;
    }
    if (v == 0 && skipZero) return false;
    out = v != 0 ? one : zero;
    return true;
  }
};

Paint paintOf(const Brush& b, const DcState& st);

class Canvas {
 public:
  Canvas(DeviceContext& d, int rop2);
  Surface& surface() { return sf_; }
  const RECT& box() const { return box_; }
  bool empty() const { return box_.left >= box_.right || box_.top >= box_.bottom; }
  bool visiblePoint(int x, int y) const;
  // Whether a pixel inside the box is written as it is: R2_COPYPEN, a
  // rectangular clip and a true-colour surface.
  bool plain() const { return rop_ == R2_COPYPEN && rectOnly_ && !quantise_; }
  // Whether the whole box is visible (a rectangular clip or none).
  bool rectangular() const { return rectOnly_; }
  // Calls f(a, b) for each visible run of row y within [x0, x1).
  template <class F>
  void visible(int y, int64_t x0, int64_t x1, const F& f) const {
    if (y < box_.top || y >= box_.bottom) return;
    const int a = static_cast<int>(std::max<int64_t>(x0, box_.left));
    const int b = static_cast<int>(std::min<int64_t>(x1, box_.right));
    if (a >= b) return;
    if (rectOnly_) {
      f(a, b);
      return;
    }
    for (const Span& sp : spansOf(y)) {
      const int c = std::max(a, sp.x0), e = std::min(b, sp.x1);
      if (c < e) f(c, e);
    }
  }
  uint32_t* row(int y) { return sf_.pixels.data() + static_cast<size_t>(y) * sf_.width; }
  uint32_t combine(uint32_t src, uint32_t dst) const {
    uint32_t v = rop_ == R2_COPYPEN ? src : applyRop2(rop_, src, dst);
    return quantise_ ? sf_.nearest(v) : v;
  }
  uint32_t quantise(uint32_t v) const { return quantise_ ? sf_.nearest(v) : v; }
  bool quantiseNeeded() const { return quantise_; }
  // A pixel of one colour through the clip and the raster operation.
  void plot(int x, int y, uint32_t src) {
    if (!visiblePoint(x, y)) return;
    uint32_t& d = row(y)[x];
    d = combine(src, d);
  }
  void fillSpan(int y, int64_t x0, int64_t x1, const Paint& p);
  void colourSpan(int y, int64_t x0, int64_t x1, uint32_t colour);
  // colourSpan on a plain canvas (plain() holds), stored in place: the
  // spans of small filled shapes come by the hundred thousand, and the
  // calls through fillSpan, colourSpan and visible cost as much as the
  // stores. Long spans still go through colourSpan.
  void plainSpan(int y, int64_t x0, int64_t x1, uint32_t colour) {
    if (y < box_.top || y >= box_.bottom) return;
    const int64_t a = std::max<int64_t>(x0, box_.left);
    const int64_t b = std::min<int64_t>(x1, box_.right);
    if (b - a > kInlineSpan) {
      colourSpan(y, a, b, colour);
      return;
    }
    uint32_t* r = row(y);
    for (int64_t x = a; x < b; ++x) r[x] = colour;
  }

 private:
  static constexpr int64_t kInlineSpan = 256;
  const std::vector<Span>& spansOf(int y) const;
  Surface& sf_;
  RECT box_{0, 0, 0, 0};
  bool rectOnly_ = true;
  Region clip_;
  int rop_ = R2_COPYPEN;
  bool quantise_ = false;
};

}  // namespace platgdi

#endif
