/* Byte-order routines: 16- and 32-bit integers in both byte orders, IEEE
 * singles and doubles in file order, the Microsoft Binary Format single, and
 * 16- and 32-bit values read from and written to streams. Every file reader
 * and writer of the system goes through these (or their inline forms in
 * tarvex_byteorder.h, from which they are built). */
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"

namespace bo = tarvex::bo;

extern "C" {

TARVEX_API uint16_t bo_GetU16(const void* p) { return bo::getU16(p); }
TARVEX_API uint16_t bo_GetU16BE(const void* p) { return bo::getU16BE(p); }
TARVEX_API uint32_t bo_GetU32(const void* p) { return bo::getU32(p); }
TARVEX_API uint32_t bo_GetU32BE(const void* p) { return bo::getU32BE(p); }
TARVEX_API int16_t bo_GetI16(const void* p) { return bo::getI16(p); }
TARVEX_API int16_t bo_GetI16BE(const void* p) { return bo::getI16BE(p); }
TARVEX_API int32_t bo_GetI32(const void* p) { return bo::getI32(p); }
TARVEX_API int32_t bo_GetI32BE(const void* p) { return bo::getI32BE(p); }
TARVEX_API int32_t bo_GetI32Words(const void* p) { return bo::getI32Words(p); }

TARVEX_API void bo_PutU16(void* p, uint16_t value) { bo::putU16(p, value); }
TARVEX_API void bo_PutU16BE(void* p, uint16_t value) { bo::putU16BE(p, value); }
TARVEX_API void bo_PutU32(void* p, uint32_t value) { bo::putU32(p, value); }
TARVEX_API void bo_PutU32BE(void* p, uint32_t value) { bo::putU32BE(p, value); }

TARVEX_API int32_t bo_GetFloat(void* destination, const void* source) {
  bo::putU32(destination, bo::getU32(source));  // file order equals native order here
  return 0;
}

TARVEX_API int32_t bo_GetDouble(void* destination, const void* source) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  bo::putU32(d, bo::getU32(s));
  bo::putU32(d + 4, bo::getU32(s + 4));
  return 0;
}

TARVEX_API int32_t bo_PutFloat(const void* source, void* destination) {
  return bo_GetFloat(destination, source);
}

TARVEX_API int32_t bo_PutDouble(const void* source, void* destination) {
  return bo_GetDouble(destination, source);
}

TARVEX_API int32_t bo_MbfToFloat(const void* source, void* destination) {
  bo::putU32(destination, bo::mbfToIeeeBits(bo::getU32(source)));
  return 0;
}

TARVEX_API int32_t bo_WriteU16(void* stream, uint16_t value) {
  uint8_t bytes[2];
  bo::putU16(bytes, value);
  return FLR_Write(static_cast<Stream*>(stream), bytes, 2);
}

TARVEX_API int32_t bo_WriteU32(void* stream, uint32_t value) {
  uint8_t bytes[4];
  bo::putU32(bytes, value);
  return FLR_Write(static_cast<Stream*>(stream), bytes, 4);
}

TARVEX_API int32_t bo_ReadU16(void* stream, uint16_t* destination) {
  uint8_t bytes[2];
  if (FLR_Read(static_cast<Stream*>(stream), bytes, 2) != 2) return -1;
  if (destination) *destination = bo::getU16(bytes);
  return 0;
}

TARVEX_API int32_t bo_ReadU32(void* stream, uint32_t* destination) {
  uint8_t bytes[4];
  if (FLR_Read(static_cast<Stream*>(stream), bytes, 4) != 4) return -1;
  if (destination) *destination = bo::getU32(bytes);
  return 0;
}

}  // extern "C"
