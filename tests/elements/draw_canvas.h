// Shared by the element drawing tests: a white in-memory surface with its
// drawing target, a view map of 200 dots per inch where one work unit is one
// display pixel (XWORK = pixel x 4096), and a display record clipping to the
// surface.
#ifndef TARVEX_TESTS_ELEMENTS_DRAW_CANVAS_H
#define TARVEX_TESTS_ELEMENTS_DRAW_CANVAS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace drawcanvas {

constexpr int kW = 400;
constexpr int kH = 300;

class Canvas {
 public:
  explicit Canvas(int w = kW, int h = kH) : w_(w), h_(h) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    clear();
    target_.dc = dc_;
    target_.clipRegion = nullptr;
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  void clear() {
    RECT r{0, 0, w_, h_};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  HDC dc() const { return dc_; }
  DrawTarget* target() { return &target_; }
  std::vector<uint32_t> pixels() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    std::vector<uint32_t> out(p, p + size_t(w) * size_t(h));
    for (uint32_t& v : out) v &= 0xFFFFFF;
    return out;
  }
  // Pixels that are not white, counted on the surface itself.
  int inked() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    int n = 0;
    for (size_t i = 0; p != nullptr && i < size_t(w) * size_t(h); ++i) n += (p[i] & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  uint32_t at(int x, int y) const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    return p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
  }
  bool ink(int x, int y) const { return at(x, y) != 0xFFFFFF; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DrawTarget target_{};
};

struct MapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};
using MapPtr = std::unique_ptr<MapRecord, MapFree>;

// 200 dots per inch; zoom 1 shows one work unit as one display pixel.
inline MapPtr viewMap(float zoom = 1.0f) {
  MapPtr m(MPL_AllocMap());
  MPL_SetElemMap(200, 200, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 40000, 40000, m.get());
  const float one = float(double(m->workPageX.work) / double(m->workPageX.page));
  MPL_SetMap(one * zoom, 1.0f, 0, 0, m.get());
  MPL_SetDISPsize(kW, kH, m.get());
  MplRect page{0, kW - 1, 0, kH - 1};
  MPL_SetDISPloc(&page, m.get());
  // Work unit 0 at display pixel 0.
  const MplPoint origin{0, 0};
  MplPoint d0{}, d1{};
  MPL_PT_WORKtoDISP(&origin, &d0, m.get());
  MPL_MoveDISPloc(d0.x, d0.y, m.get());
  MPL_PT_WORKtoDISP(&origin, &d1, m.get());
  if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, m.get());
  return m;
}

inline DisplayBlock display() {
  DisplayBlock d;
  QEL_InitDSP(&d);
  d.dspClipRect = MplRect{0, kW - 1, 0, kH - 1};
  return d;
}

// XWORK of a pixel position at zoom 1.
constexpr int32_t X(int32_t pixel) { return pixel * 4096; }

inline Measurement dots(double v) {
  Measurement m{};
  m.unit = 0;
  m.value = v;
  return m;
}

}  // namespace drawcanvas

#endif
