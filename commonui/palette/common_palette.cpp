/* The common palette: one palette for all windows of a program on a screen
 * of up to 256 colours, made once with its logical palette and a table that
 * gives every 15-bit colour its nearest palette entry. On a 16-colour
 * screen it holds the sixteen element colours; otherwise a colour cube,
 * a grey ramp and a few strong colours. */
#include <array>
#include <cstdint>
#include <cstring>

#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex36.h"
#include "tarvexplat.h"

namespace dib {
namespace {

// The logical palette block: version, count and room for 256 entries.
constexpr uint32_t kLogPaletteBytes = 4 + 256 * 4;  // 1028, kept in a block of 1032
constexpr uint32_t kLogPaletteBlock = 1032;
constexpr WORD kPaletteVersion = 0x300;

// Levels of the colour cube, red slowest and blue fastest.
constexpr std::array<BYTE, 6> kCubeLevels = {0, 70, 128, 175, 217, 255};

struct Rgb {
  BYTE r, g, b;
};

// The seven strong colours after the greys.
constexpr std::array<Rgb, 7> kExtras = {{{0xC0, 0xC0, 0xC0},
                                         {240, 0, 0},
                                         {0, 240, 0},
                                         {0, 0, 240},
                                         {240, 240, 0},
                                         {240, 0, 240},
                                         {0, 240, 240}}};

struct PaletteState {
  HPALETTE handle = nullptr;
  LOGPALETTE* logPalette = nullptr;
  uint8_t* table = nullptr;
};

PaletteState& state() {
  static PaletteState s;
  return s;
}

void put(LOGPALETTE* pal, const Rgb& c) {
  PALETTEENTRY& e = pal->palPalEntry[pal->palNumEntries++];
  e.peRed = c.r;
  e.peGreen = c.g;
  e.peBlue = c.b;
  e.peFlags = 0;
}

// The sixteen colours of the element palette, in index order.
void fillSixteen(LOGPALETTE* pal) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = EGF_XlatCOLOUR16toRGBCOLOUR(i);  // 0x00RRGGBB
    put(pal, {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
  }
}

// The cube, 32 greys (7 j for j = 1..35 without 10, 25 and 31: 70, 175 and
// 217 are cube levels already) and the extras: 255 entries.
void fillCube(LOGPALETTE* pal) {
  for (BYTE r : kCubeLevels)
    for (BYTE g : kCubeLevels)
      for (BYTE b : kCubeLevels) put(pal, {r, g, b});
  for (int j = 1; j <= 35; ++j) {
    if (j == 10 || j == 25 || j == 31) continue;
    const auto v = static_cast<BYTE>(7 * j);
    put(pal, {v, v, v});
  }
  for (const Rgb& c : kExtras) put(pal, c);
}

// For each 15-bit colour the entry nearest (8 R, 8 G, 8 B) by squared
// distance; a later entry wins only when strictly nearer.
void fillNearest(const LOGPALETTE* pal, uint8_t* table) {
  const int n = pal->palNumEntries;
  for (int index = 0; index < DIB_15TO8_SIZE; ++index) {
    const int r = ((index >> 10) & 31) * 8, g = ((index >> 5) & 31) * 8, b = (index & 31) * 8;
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < n; ++i) {
      const PALETTEENTRY& e = pal->palPalEntry[i];
      const int dr = r - e.peRed, dg = g - e.peGreen, db = b - e.peBlue;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    table[index] = static_cast<uint8_t>(best);
  }
}

// The colour count of the screen (NUMCOLORS: negative above 256 colours).
int screenColours() {
  HDC screen = GetDC(nullptr);
  const int n = GetDeviceCaps(screen, NUMCOLORS);
  ReleaseDC(nullptr, screen);
  return n;
}

void release(PaletteState& s) {
  if (s.handle != nullptr) DeleteObject(s.handle);
  RMM_Free(s.logPalette);
  RMM_Free(s.table);
  s = PaletteState{};
}

}  // namespace
}  // namespace dib

extern "C" {

TARVEX_API HPALETTE DIB_CreateTheCommonPalette(void) {
  using namespace dib;
  PaletteState& s = state();
  if (s.handle != nullptr) return s.handle;
  const int colours = screenColours();
  if (colours < 0) return DIB_NO_COMMON_PALETTE;
  PaletteState made;
  made.logPalette = static_cast<LOGPALETTE*>(RMM_Calloc(1, kLogPaletteBlock));
  made.table = static_cast<uint8_t*>(RMM_Calloc(1, DIB_15TO8_SIZE));
  static_assert(kLogPaletteBytes <= kLogPaletteBlock);
  if (made.logPalette == nullptr || made.table == nullptr) {
    release(made);
    return nullptr;
  }
  made.logPalette->palVersion = kPaletteVersion;
  made.logPalette->palNumEntries = 0;
  if (colours == 16)
    fillSixteen(made.logPalette);
  else
    fillCube(made.logPalette);
  made.handle = CreatePalette(made.logPalette);
  if (made.handle == nullptr) {
    release(made);
    return nullptr;
  }
  fillNearest(made.logPalette, made.table);
  s = made;
  return s.handle;
}

TARVEX_API int32_t DIB_DestroyTheCommonPalette(void) {
  dib::release(dib::state());
  return 0;
}

TARVEX_API HPALETTE DIB_GetTheCommonPaletteHandle(void) { return dib::state().handle; }

TARVEX_API LOGPALETTE* DIB_GetTheCommonPaletteLOGPALETTE(void) { return dib::state().logPalette; }

TARVEX_API uint8_t* DIB_GetTheCommonPalette15to8Table(void) { return dib::state().table; }

}  // extern "C"
