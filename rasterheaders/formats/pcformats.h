/* Helpers shared by the PC and workstation bitmap formats (BMP, PCX, GEM,
 * Targa, Sun raster, X Window dump, PNG): numbers in a fixed byte order,
 * palettes built from a file's colours, and the refusal and write-failure
 * conventions of these readers and writers. */
#ifndef TARVEX_RASTERHEADERS_FORMATS_PCFORMATS_H
#define TARVEX_RASTERHEADERS_FORMATS_PCFORMATS_H

#include <cstdint>

#include "../helinternal.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel::pc {

// Byte-order reads and writes of the shared inline helpers.
using tarvex::bo::getU16;
using tarvex::bo::getU16BE;
using tarvex::bo::getU32;
using tarvex::bo::getU32BE;
using tarvex::bo::putU16;
using tarvex::bo::putU16BE;
using tarvex::bo::putU32;
using tarvex::bo::putU32BE;

// A colour of a table from its red, green and blue bytes.
inline PaletteColour colour(uint32_t red, uint32_t green, uint32_t blue) {
  return (blue & 0xFF) | (red & 0xFF) << 8 | (green & 0xFF) << 16;
}
inline uint8_t blueOf(PaletteColour c) { return static_cast<uint8_t>(c); }
inline uint8_t redOf(PaletteColour c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t greenOf(PaletteColour c) { return static_cast<uint8_t>(c >> 16); }

// Replaces the header's palette by a new table of count entries whose bits
// per pixel are bits (1, 2 colours; up to 256 with a colour list; 32768,
// 65536 and 2^24 without). False when the count has no table or memory runs
// out; the header then keeps its old palette.
bool newPalette(RastHeaderInfo& info, int32_t count, int32_t bits);
// The entries of a palette that have a colour (at most 256).
inline int32_t listedColours(const ColourTable* p) {
  if (!p || !p->colours) return 0;
  return std::clamp(p->colourCount, 0, std::min(p->capacity, 256));
}
// Marks the palette as the default grey ramp.
void markGrey(ColourTable* p);

// Shows a refusal as an error, turns message boxes off and answers -2413.
int32_t refuse(int32_t routine, uint32_t msg, intptr_t a1 = 0);

// Writes count bytes; on a short write logs message 1112 when asked and
// answers -2403, else 0.
int32_t writeAll(Stream* s, const void* bytes, uint32_t count, bool logged);

}  // namespace hel::pc

#endif
