/* The system's default palette as a colour table: the colours of the stock
 * default palette (the twenty static colours), then the sixteen standard
 * colours where they are not there yet, every colour marked to be kept when
 * tables are combined. */
#include <algorithm>

#include "luminance.h"
#include "tarvex22.h"
#include "tarvex_colours.h"
#include "tarvexplat.h"

using namespace tarvex::colour;

namespace {

constexpr UINT kLargestPalette = 256;

// The stock default palette's entries into the table.
void readDefaultPalette(ColourTable& t) {
  PALETTEENTRY entries[kLargestPalette];
  auto palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  const UINT n = palette ? std::min(GetPaletteEntries(palette, 0, kLargestPalette, entries), kLargestPalette) : 0;
  for (UINT i = 0; i < n; ++i)
    t.colours[t.colourCount++] = makeColour(entries[i].peBlue, entries[i].peRed, entries[i].peGreen);
}

}  // namespace

extern "C" {

TARVEX_API ColourTable* QEL_CLOR_GetDefaultPalette(void) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  if (!t) return nullptr;
  readDefaultPalette(*t);
  for (PaletteColour c : kStandardColours) QEL_CLOR_AddColour(t, c);
  for (int32_t i = 0; i < t->colourCount; ++i) t->colours[i] |= CLOR_FLAG_KEEP;
  t->changed = 1;
  return t;
}

}  // extern "C"
