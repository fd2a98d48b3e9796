/* The system's default palette as a colour table: the twenty static colours
 * of the default palette, then the sixteen standard colours where they are
 * not there yet, every colour marked to be kept when tables are combined. */
#include "luminance.h"
#include "tarvex22.h"

using namespace tarvex::colour;

namespace {

struct Rgb {
  uint8_t red, green, blue;
};

// The entries of the default palette, in its order.
constexpr Rgb kDefaultPalette[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Black, blue, magenta, green, yellow, red, cyan, light grey, dark blue,
// purple, dark green, olive, dark red, dark cyan, grey, white.
constexpr PaletteColour kStandard[16] = {0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00,
                                         0xFF00FF, 0xC0C0C0, 0x000080, 0x008080, 0x800000, 0x808000,
                                         0x008000, 0x800080, 0x808080, 0xFFFFFF};

}  // namespace

extern "C" {

TARVEX_API ColourTable* QEL_CLOR_GetDefaultPalette(void) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  if (!t) return nullptr;
  for (const Rgb& e : kDefaultPalette) t->colours[t->colourCount++] = makeColour(e.blue, e.red, e.green);
  for (PaletteColour c : kStandard) QEL_CLOR_AddColour(t, c);
  for (int32_t i = 0; i < t->colourCount; ++i) t->colours[i] |= CLOR_FLAG_KEEP;
  t->changed = 1;
  return t;
}

}  // extern "C"
