// Reversing the PNG scanline filters (None, Sub, Up, Average, Paeth), shared
// by the scanline stage and the interlaced source's pass readers.
#ifndef TARVEX_PNG_FILTERS_H
#define TARVEX_PNG_FILTERS_H

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvex::png {

inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Reverses the filter of one scanline's n bytes (raw, after the type byte)
// into out, against the previous reconstructed line; bpp is the bytes of a
// whole pixel, at least 1.
inline void unfilter(int type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t n, uint32_t bpp) {
  const uint32_t lead = std::min(bpp, n);
  switch (type) {
    case 1:
      std::memcpy(out, raw, lead);
      for (uint32_t i = bpp; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + out[i - bpp]);
      break;
    case 2:
      for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prev[i]);
      break;
    case 3:
      for (uint32_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(raw[i] + (prev[i] >> 1));
      for (uint32_t i = bpp; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + ((out[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      for (uint32_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(raw[i] + prev[i]);
      for (uint32_t i = bpp; i < n; ++i)
        out[i] = static_cast<uint8_t>(raw[i] + paeth(out[i - bpp], prev[i], prev[i - bpp]));
      break;
    default:
      // None, and types the standard does not define, pass as they are.
      std::memcpy(out, raw, n);
      break;
  }
}

}  // namespace tarvex::png

#endif
