/* The byte reader of the element fuzz targets (element trees and the
 * per-class drawing routines): bytes, big-endian 32-bit values, and
 * coordinates that are mostly on or near the drawing surface, sometimes
 * anywhere in the 32-bit range. Past the end every read answers 0. */
#ifndef TARVEX_FUZZ_ELEMENT_INPUT_H
#define TARVEX_FUZZ_ELEMENT_INPUT_H

#include <cstddef>
#include <cstdint>

#include "tarvex22.h"

namespace elementfuzz {

// The short form of a coordinate: a 15-bit value v stands for
// v * step - origin.
struct CoordScale {
  int32_t step;
  int32_t origin;
};

struct Bytes {
  const uint8_t* p;
  size_t n;
  CoordScale scale;

  uint8_t u8() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  int32_t i32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
    return static_cast<int32_t>(v);
  }
  // A first byte with its top bit set takes the full range from the next
  // four; otherwise its low seven bits and the next byte are the short form.
  int32_t coord() {
    const uint8_t kind = u8();
    if (kind & 0x80) return i32();
    const int64_t v = static_cast<int64_t>((kind & 0x7F) << 8 | u8());
    return static_cast<int32_t>(v * scale.step - scale.origin);
  }
  MplPoint point() {
    const int32_t x = coord();
    return MplPoint{x, coord()};
  }
};

}  // namespace elementfuzz

#endif
