/* Packed device-independent bitmaps read from bytes the caller does not
 * vouch for (resources, icon files): the header, the colour table and the
 * rows, every offset checked against the bytes held. */
#ifndef TARVEXPLAT_DIB_H
#define TARVEXPLAT_DIB_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvexplat.h"

namespace platgdi {

// A decoded DIB: 0x00RRGGBB pixels, rows top down; the colour table of a
// DIB of 8 bits or fewer.
struct DecodedDib {
  int width = 0, height = 0, bits = 0;
  std::vector<uint32_t> table;
  std::vector<uint32_t> pixels;
  // Where the rows ended in the bytes (icons keep their mask behind them).
  size_t end = 0;
};

// Decodes a packed DIB (header of 40 to 124 bytes, colour table, rows;
// BI_RGB, BI_RLE8 or BI_RLE4). rowsShown divides the stated height (2 for
// the image of an icon, whose height counts the mask too). False for a
// damaged or unsupported one.
bool decodePackedDib(const BYTE* data, size_t size, DecodedDib& out, int rowsShown = 1);

// Expands RLE8 (bits 8) or RLE4 (bits 4) data into indices, one byte per
// pixel, rows bottom up as stored. Pixels the data skips stay 0; runs past
// the end of a row or of the bitmap are cut; the data ends at its
// end-of-bitmap code or at its last byte.
void expandRle(const BYTE* data, size_t size, int bits, int width, int height, std::vector<BYTE>& indices);

}  // namespace platgdi

#endif
