/* Colour tables and the screen's palettes: a logical palette made from a
 * colour table for display code to select, and a colour table read from the
 * system palette of a device, whose colours are kept whenever tables are
 * combined so that the screen's own colours stay exact. */
#include <algorithm>
#include <new>
#include <vector>

#include "../colour/luminance.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "base/tarvex_alloc.h"

using namespace tarvex::colour;

namespace {

constexpr int32_t kLargestPalette = 256;
constexpr WORD kPaletteVersion = 0x300;

// The device's system palette into the table: at most n entries.
void readSystemPalette(HDC dc, int32_t n, ColourTable& t) {
  PALETTEENTRY entries[kLargestPalette];
  const UINT read = n > 0 ? GetSystemPaletteEntries(dc, 0, static_cast<UINT>(n), entries) : 0;
  const int32_t count = std::min(static_cast<int32_t>(read), n);
  for (int32_t i = 0; i < count; ++i)
    t.colours[i] = makeColour(entries[i].peBlue, entries[i].peRed, entries[i].peGreen, CLOR_FLAG_KEEP);
  t.colourCount = count;
}

}  // namespace

extern "C" {

TARVEX_API HPALETTE QEL_GetPaletteWIN(const ColourTable* table) {
  if (!table) return nullptr;
  const int32_t n = table->colourCount;
  if (n < 0 || n > kLargestPalette || (n > 0 && !table->colours)) return nullptr;
  std::vector<unsigned char> block;
  if (!tarvex::allocates([&] {
        block.resize(sizeof(LOGPALETTE) + static_cast<size_t>(std::max(n, 1)) * sizeof(PALETTEENTRY));
      })) {
    return nullptr;
  }
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = kPaletteVersion;
  lp->palNumEntries = static_cast<WORD>(n);
  PALETTEENTRY* entries = lp->palPalEntry;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = table->colours[i];
    entries[i] = PALETTEENTRY{static_cast<BYTE>(redOf(c)), static_cast<BYTE>(greenOf(c)),
                              static_cast<BYTE>(blueOf(c)), PC_NOCOLLAPSE};
  }
  return CreatePalette(lp);
}

TARVEX_API ColourTable* QEL_GetPaletteFromGUI(const GuiRef* gui, int32_t largest) {
  if (!gui) return nullptr;
  HDC dc = gui->dc;
  const bool own = dc == nullptr;
  if (own) {
    if (gui->window == nullptr || !IsWindow(gui->window)) return nullptr;
    dc = GetDC(gui->window);
    if (dc == nullptr) return nullptr;
  }
  // The table holds at most 256 colours whatever the device or caller says.
  const int32_t n = std::clamp(std::min(GetDeviceCaps(dc, SIZEPALETTE), largest), 0, kLargestPalette);
  ColourTable* t = QEL_CLOR_Alloc(n);
  if (t && t->colours) readSystemPalette(dc, n, *t);
  if (own) ReleaseDC(gui->window, dc);
  return t;
}

}  // extern "C"
