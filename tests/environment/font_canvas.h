// Shared by the text drawing tests: a white in-memory surface with the
// drawing record whose first field is its device context, and a view map of
// 200 dots per inch where one work unit is one display pixel.
#ifndef TARVEX_TEST_FONT_CANVAS_H
#define TARVEX_TEST_FONT_CANVAS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvex22.h"
#include "tarvexplat.h"

namespace fontcanvas {

// A white in-memory surface and the drawing record whose first field is its
// device context.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT r{0, 0, w, h};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    record_.dc = dc_;
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  void* record() { return &record_; }
  std::vector<uint32_t> pixels() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    return std::vector<uint32_t>(p, p + size_t(w) * size_t(h));
  }
  // Pixels that are not white, counted on the surface itself.
  int inked() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    int n = 0;
    for (size_t i = 0; p != nullptr && i < size_t(w) * size_t(h); ++i) n += (p[i] & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  uint32_t at(int x, int y) const { return pixels()[size_t(y) * size_t(w_) + size_t(x)] & 0xFFFFFF; }

 private:
  struct Record {
    HDC dc;
  } record_{};
  int w_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

struct MapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};
using MapPtr = std::unique_ptr<MapRecord, MapFree>;

// 200 dots per inch, one work unit a display pixel.
inline MapPtr viewMap(int mirror = 0) {
  MapPtr m(MPL_AllocMap());
  MPL_SetElemMap(200, 200, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 4000, 4000, m.get());
  // The scale at which one work unit is one display pixel.
  const float one = float(double(m->workPageX.work) / double(m->workPageX.page));
  MPL_SetMap(one, 1.0f, 0, mirror, m.get());
  MPL_SetDISPsize(400, 300, m.get());
  MplRect page{0, 399, 0, 299};
  MPL_SetDISPloc(&page, m.get());
  return m;
}

// The XWORK point shown at a display point.
inline MplPoint workOf(int x, int y, const MapRecord* map) {
  const MplPoint disp{x, y};
  MplPoint work{};
  MPL_PT_DISPtoXWORK(&disp, &work, map);
  return work;
}

}  // namespace fontcanvas

#endif
