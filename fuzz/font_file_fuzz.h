/* Shared run of the font-file fuzz targets: the input is probed by the
 * driver of its kind from a memory stream, then held as a font in memory:
 * indexed, its metrics derived, the glyphs of characters 0 to 130 parsed
 * into outlines and point lists (the form the drivers enumerate), and each
 * character drawn by the driver's DrawChar on a small in-memory surface.
 * The drawing varies with the input's length: upright or italic, four
 * orientations, two width factors, thin and bold pens. The file-reading
 * paths around it are tested in the tests. */
#ifndef TARVEX_FUZZ_FONT_FILE_FUZZ_H
#define TARVEX_FUZZ_FONT_FILE_FUZZ_H

#include <cstdlib>
#include <cstring>

#include "tarvex22.h"
#include "tarvexplat.h"

namespace fontfuzz {

// Inputs above this are not run: the seeds and every record form of the
// files fit, and longer inputs only repeat records.
constexpr size_t kMaxInput = 4096;
// The surface the characters are drawn on: glyphs a little larger than it,
// so that drawing is clipped at its edges too.
constexpr int kSurface = 48;

// The drawing surface and view, made once for the process: a 48 x 48
// memory device context under a view of 200 dots per inch in which one
// work unit is one display pixel. Drawing on it needs no clearing: nothing
// reads its pixels.
struct Surface {
  struct Record {
    HDC dc;
  } record{};
  MapRecord* map = nullptr;
  MplPoint at{};  // the work point of the characters
  Surface() {
    HDC screen = GetDC(nullptr);
    record.dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSurface, kSurface);
    ReleaseDC(nullptr, screen);
    SelectObject(record.dc, bitmap);
    map = MPL_AllocMap();
    MPL_SetElemMap(200, 200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, 4000, 4000, map);
    const float one = float(double(map->workPageX.work) / double(map->workPageX.page));
    MPL_SetMap(one, 1.0f, 0, 0, map);
    MPL_SetDISPsize(kSurface, kSurface, map);
    MplRect page{0, kSurface - 1, 0, kSurface - 1};
    MPL_SetDISPloc(&page, map);
    const MplPoint disp{kSurface / 4, kSurface * 3 / 4};
    MPL_PT_DISPtoXWORK(&disp, &at, map);
  }
};

inline void Run(FontTypeCode type, const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    return true;
  }();
  (void)silenced;
  static Surface surface;
  const FontDriver* driver = fnt_DriverOf(type);
  if (!driver) std::abort();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) == 0 && stream) {
    driver->probeFile(stream);
    FLR_Close(stream);
  }
  FontDesc desc{};
  std::strcpy(desc.primary.name, "fuzz");
  desc.primary.italic = (size & 1) != 0;
  desc.primary.weight = (size & 2) != 0 ? 700 : 400;
  desc.orientation = float(((size >> 2) & 3) * 900);
  desc.widthFactor = (size & 16) != 0 ? 1.5f : 1.0f;
  desc.size = 300;  // about 40 pixels at 200 dots per inch
  desc.colour = RGB(0, 0, 0);
  FontSizeMetrics metrics{};
  metrics.ascent = 24;
  metrics.descent = 8;
  // Eight characters are drawn, from a place that moves with the length
  // through the 131 characters (blanks, glyphs, codes past the font's last
  // glyph drawn as cells): every character is drawn by some inputs, and
  // drawing costs no more than parsing.
  const uint16_t from = static_cast<uint16_t>((size * 7) % 124);
  fnt_FontFileMemoryDraw(type, data, static_cast<int32_t>(size), 0, 130, from, from + 7, &surface.record,
                         surface.map, &desc, &metrics, surface.at.x, surface.at.y);
}

}  // namespace fontfuzz

#endif
