/* Byte-order reads and writes as inline functions, for readers and codecs
 * whose inner loops must not call across a library boundary. The exported
 * bo_ routines of the environment layer are built from these same functions,
 * so both forms behave alike. C++ only. */
#ifndef TARVEX_BYTEORDER_H
#define TARVEX_BYTEORDER_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
namespace tarvex::bo {

inline uint16_t getU16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint16_t getU16BE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t getU32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint32_t getU32BE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}
inline int16_t getI16(const void* p) { return static_cast<int16_t>(getU16(p)); }
inline int16_t getI16BE(const void* p) { return static_cast<int16_t>(getU16BE(p)); }
inline int32_t getI32(const void* p) { return static_cast<int32_t>(getU32(p)); }
inline int32_t getI32BE(const void* p) { return static_cast<int32_t>(getU32BE(p)); }
inline uint64_t getU64(const void* p) {
  return static_cast<uint64_t>(getU32(p)) | (static_cast<uint64_t>(getU32(static_cast<const uint8_t*>(p) + 4)) << 32);
}
// Two little-endian 16-bit words, the high word first: b2 + b3<<8 + b0<<16 + b1<<24.
inline int32_t getI32Words(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<int32_t>(static_cast<uint32_t>(b[2]) | (static_cast<uint32_t>(b[3]) << 8) |
                              (static_cast<uint32_t>(b[0]) << 16) |
                              (static_cast<uint32_t>(b[1]) << 24));
}

inline void putU16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU16BE(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}
inline void putU32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}
inline void putU32BE(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}
inline void putU64(void* p, uint64_t v) {
  putU32(p, static_cast<uint32_t>(v));
  putU32(static_cast<uint8_t*>(p) + 4, static_cast<uint32_t>(v >> 32));
}

// IEEE values between file order (least significant byte first) and native order.
inline float getFloat(const void* p) {
  uint32_t bits = getU32(p);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}
inline double getDouble(const void* p) {
  uint64_t bits = getU64(p);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}
inline void putFloat(void* p, float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  putU32(p, bits);
}
inline void putDouble(void* p, double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  putU64(p, bits);
}

// Microsoft Binary Format single, 4 bytes as stored (mantissa low bytes
// first, sign in bit 23, exponent in bits 24-31), to the IEEE bit pattern:
// exponent field minus 2, sign moved to bit 31. A zero word stays zero. The
// subtraction works on the whole word, as the stored format is read: an
// exponent of 0 or 1 in a non-zero word gives no meaningful value.
inline uint32_t mbfToIeeeBits(uint32_t s) {
  if (s == 0) return 0;
  uint32_t sign = (s >> 23) & 1u;
  uint32_t ieee = ((s & 0xFF000000u) >> 1) | (s & 0x007FFFFFu);
  ieee -= 0x01000000u;  // exponent field (bits 23-30) lowered by 2
  return (ieee & 0x7FFFFFFFu) | (sign << 31);
}

}  // namespace tarvex::bo
#endif

#endif
