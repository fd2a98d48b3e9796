// The view map of a drawing surface of w x h pixels at 200 dots per inch,
// with work unit 0 at pixel 0: what the drawing tests and the drawing fuzz
// targets lay their elements on. compExtent is the map's composition extent
// in work units.
#ifndef TARVEX_TESTS_COMMON_PIXEL_MAP_H
#define TARVEX_TESTS_COMMON_PIXEL_MAP_H

#include <cstdint>

#include "tarvex22.h"
#include "tarvexplat.h"

namespace tarvex::test {

inline void setPixelMap(MapRecord* map, int w, int h, int32_t compExtent) {
  MPL_SetElemMap(200, 200, 0, 0, map);
  MPL_SetCOMPloc(0, 0, compExtent, compExtent, map);
  const float one = float(double(map->workPageX.work) / double(map->workPageX.page));
  MPL_SetMap(one, 1.0f, 0, 0, map);
  MPL_SetDISPsize(w, h, map);
  MplRect page{0, w - 1, 0, h - 1};
  MPL_SetDISPloc(&page, map);
  // Work unit 0 moved onto display pixel 0.
  const MplPoint origin{0, 0};
  MplPoint d0{}, d1{};
  MPL_PT_WORKtoDISP(&origin, &d0, map);
  MPL_MoveDISPloc(d0.x, d0.y, map);
  MPL_PT_WORKtoDISP(&origin, &d1, map);
  if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, map);
}

// A memory device context holding a bitmap of w x h pixels made like the
// screen's: the surface the drawing fuzz targets draw into.
inline HDC memorySurface(int w, int h) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  SelectObject(dc, CreateCompatibleBitmap(screen, w, h));
  ReleaseDC(nullptr, screen);
  return dc;
}

}  // namespace tarvex::test

#endif
