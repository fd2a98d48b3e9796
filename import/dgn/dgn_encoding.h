/* The data encodings of a DGN design file, read and written: 16-bit
 * little-endian words; 32-bit integers as two words, the most significant
 * word first (bytes b2 b3 b0 b1 of the little-endian value); range values,
 * the same with the sign bit inverted so that unsigned comparison orders
 * them; doubles in VAX D-floating, four words most significant first.
 * Internal to the import library; the reader and the writer both use it. */
#ifndef TARVEX_IMPORT_DGN_DGN_ENCODING_H
#define TARVEX_IMPORT_DGN_DGN_ENCODING_H

#include <cstdint>
#include <cstring>

#include "base/tarvex_byteorder.h"

namespace tarvex::dgn {

inline uint16_t getWord(const uint8_t* p) { return tarvex::bo::getU16(p); }
inline void putWord(uint8_t* p, uint16_t v) { tarvex::bo::putU16(p, v); }

// 32-bit integer in the file's word order: value = word0 * 65536 + word1.
inline uint32_t getUInt32(const uint8_t* p) {
  return (static_cast<uint32_t>(getWord(p)) << 16) | getWord(p + 2);
}

inline int32_t getInt32(const uint8_t* p) {
  return static_cast<int32_t>(getUInt32(p));
}

inline void putUInt32(uint8_t* p, uint32_t v) {
  putWord(p, static_cast<uint16_t>(v >> 16));
  putWord(p + 2, static_cast<uint16_t>(v));
}

inline void putInt32(uint8_t* p, int32_t v) { putUInt32(p, static_cast<uint32_t>(v)); }

// Range values: stored = value XOR 0x80000000.
inline int32_t getRange(const uint8_t* p) {
  return static_cast<int32_t>(getUInt32(p) ^ 0x80000000u);
}

inline void putRange(uint8_t* p, int32_t v) {
  putUInt32(p, static_cast<uint32_t>(v) ^ 0x80000000u);
}

// VAX D-floating to IEEE double: sign, 8-bit exponent (bias 128, binary
// point before the hidden bit), 55 fraction bits of which the upper 52 are
// kept. A VAX exponent of 0 is 0.0 whatever the other bits hold. Bit
// operations only.
inline double getDouble(const uint8_t* p) {
  const uint64_t vax = (static_cast<uint64_t>(getUInt32(p)) << 32) | getUInt32(p + 4);
  const uint64_t exponent = (vax >> 55) & 0xFF;
  if (exponent == 0) return 0.0;
  const uint64_t bits = (vax & 0x8000000000000000ull) | ((exponent + 894) << 52) |
                        ((vax & 0x007FFFFFFFFFFFFFull) >> 3);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// IEEE double to VAX D-floating: exponent - 894, the 52 fraction bits
// shifted up by 3. Zero, values too small for the VAX range and NaN are
// written as eight zero bytes; values too large saturate to the largest VAX
// magnitude with their sign.
inline void putDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const uint64_t sign = bits & 0x8000000000000000ull;
  const int64_t exponent = static_cast<int64_t>((bits >> 52) & 0x7FF) - 894;
  const uint64_t fraction = bits & 0x000FFFFFFFFFFFFFull;
  uint64_t vax = 0;
  const bool nan = ((bits >> 52) & 0x7FF) == 0x7FF && fraction != 0;
  if (!nan && exponent >= 1) {
    if (exponent > 255) {
      vax = sign | 0x7FFFFFFFFFFFFFFFull;
    } else {
      vax = sign | (static_cast<uint64_t>(exponent) << 55) | (fraction << 3);
    }
  }
  putUInt32(p, static_cast<uint32_t>(vax >> 32));
  putUInt32(p + 4, static_cast<uint32_t>(vax));
}

}  // namespace tarvex::dgn

#endif
