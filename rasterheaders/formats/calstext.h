/* The CALS text header's numbers, shared by the CALS formats and the S6
 * format, whose six-bit text decodes to the same 2048-byte header: number
 * and pair fields of a record and the standard densities of written files. */
#ifndef TARVEX_RASTERHEADERS_FORMATS_CALSTEXT_H
#define TARVEX_RASTERHEADERS_FORMATS_CALSTEXT_H

#include <cstdint>

namespace hel {

// A number of a record: at most 20 characters; blanks and '+' before the
// first digit skipped, '-' makes it negative. extent: characters before the
// one that ended it.
struct Number {
  bool ok = false;
  int64_t value = 0;
  uint32_t extent = 0;
};
Number numberAt(const uint8_t* p, uint32_t size, uint32_t pos);
// Two numbers of at least two characters each, separated by one character.
bool pairAt(const uint8_t* p, uint32_t size, uint32_t pos, int64_t& a, int64_t& b);
// The standard density nearest to a resolution (200, 240, 300, 400, 600 or
// 1200) as written densities are.
int32_t standardDensity(int32_t x);

}  // namespace hel

#endif
