/* Shared parts of the TIFF reader and writers: byte order of a file, the
 * IFD copy kept in a header's format buffer and the lookup of its entries. */
#ifndef TARVEX_RASTERHEADERS_FORMATS_TIFF_H
#define TARVEX_RASTERHEADERS_FORMATS_TIFF_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/tarvex_byteorder.h"
#include "tarvex_types.h"

namespace hel::tiff {

// Size of the IFD copy; an IFD whose entries do not fit is refused.
inline constexpr uint32_t kCopySize = 64000;
// Offset and byte count arrays longer than this are kept apart from the copy.
inline constexpr uint32_t kApartAbove = 1000;

struct Order {
  bool big;
  uint16_t u16(const uint8_t* p) const { return big ? tarvex::bo::getU16BE(p) : tarvex::bo::getU16(p); }
  uint32_t u32(const uint8_t* p) const { return big ? tarvex::bo::getU32BE(p) : tarvex::bo::getU32(p); }
  void put16(uint8_t* p, uint16_t v) const { big ? tarvex::bo::putU16BE(p, v) : tarvex::bo::putU16(p, v); }
  void put32(uint8_t* p, uint32_t v) const { big ? tarvex::bo::putU32BE(p, v) : tarvex::bo::putU32(p, v); }
};

// Bytes of one value of a field type; 0 for a type without a known size.
inline uint32_t typeSize(TiffFieldType type) {
  switch (type) {
    case TiffFieldType::Byte: case TiffFieldType::Ascii: case TiffFieldType::SByte:
    case TiffFieldType::Undefined:
      return 1;
    case TiffFieldType::Short: case TiffFieldType::SShort:
      return 2;
    case TiffFieldType::Long: case TiffFieldType::SLong: case TiffFieldType::Float:
      return 4;
    case TiffFieldType::Rational: case TiffFieldType::SRational: case TiffFieldType::Double:
      return 8;
  }
  return 0;
}
// The field type of a file's or copy's 16-bit type field (any value kept).
inline TiffFieldType fieldType(uint16_t raw) { return static_cast<TiffFieldType>(raw); }
inline uint16_t rawType(TiffFieldType type) { return static_cast<uint16_t>(type); }
inline bool isShort(TiffFieldType t) { return t == TiffFieldType::Short || t == TiffFieldType::SShort; }
inline bool isRational(TiffFieldType t) {
  return t == TiffFieldType::Rational || t == TiffFieldType::SRational;
}
// FLOAT and DOUBLE: values the reader leaves in the file.
inline bool isFloating(TiffFieldType t) { return t == TiffFieldType::Float || t == TiffFieldType::Double; }

// One entry of a copy, read in host order.
struct Entry {
  uint16_t tag = 0;
  TiffFieldType type{};
  uint32_t count = 0;
  uint32_t value = 0;
  const uint8_t* field = nullptr;  // the 4-byte value field in the copy
};

// A view of an IFD copy (the bytes of a header's format buffer).
class CopyView {
 public:
  CopyView(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  uint16_t count() const { return n_ >= 4 ? tarvex::bo::getU16(d_ + 2) : 0; }
  bool entry(uint32_t index, Entry& e) const {
    size_t at = 4 + static_cast<size_t>(index) * 12;
    if (index >= count() || at + 12 > n_) return false;
    e.tag = tarvex::bo::getU16(d_ + at);
    e.type = fieldType(tarvex::bo::getU16(d_ + at + 2));
    e.count = tarvex::bo::getU32(d_ + at + 4);
    e.value = tarvex::bo::getU32(d_ + at + 8);
    e.field = d_ + at + 8;
    return true;
  }
  bool find(uint16_t tag, Entry& e) const {
    for (uint32_t i = 0; i < count(); ++i)
      if (entry(i, e) && e.tag == tag) return true;
    return false;
  }
  // Where the values of an entry lie in the copy (inline or at an offset),
  // null when they do not lie within it.
  const uint8_t* values(const Entry& e) const {
    uint64_t bytes = static_cast<uint64_t>(typeSize(e.type)) * e.count;
    if (typeSize(e.type) == 0) return nullptr;
    if (bytes <= 4) {
      // A single SHORT is kept in the value itself.
      return e.field;
    }
    if (e.value == 0 || e.value + bytes > n_) return nullptr;
    return d_ + e.value;
  }
  // Value i of a BYTE, SHORT or LONG entry (signed kinds alike).
  bool number(const Entry& e, uint32_t i, uint32_t& out) const {
    if (i >= e.count) return false;
    if (isShort(e.type) && e.count == 1) {
      out = e.value;
      return true;
    }
    if (isFloating(e.type) || isRational(e.type)) return false;
    const uint8_t* v = values(e);
    if (!v) return false;
    switch (typeSize(e.type)) {
      case 1: out = v[i]; return true;
      case 2: out = tarvex::bo::getU16(v + 2 * i); return true;
      case 4: out = tarvex::bo::getU32(v + 4 * i); return true;
      default: return false;
    }
  }
  bool rational(const Entry& e, uint32_t i, uint32_t& num, uint32_t& den) const {
    if (!isRational(e.type) || i >= e.count) return false;
    const uint8_t* v = values(e);
    if (!v) return false;
    num = tarvex::bo::getU32(v + 8 * i);
    den = tarvex::bo::getU32(v + 8 * i + 4);
    return true;
  }
  const uint8_t* data() const { return d_; }
  size_t size() const { return n_; }

 private:
  const uint8_t* d_;
  size_t n_;
};

// System tags.
enum : uint16_t {
  kNewSubfileType = 254, kSubfileType = 255, kImageWidth = 256, kImageLength = 257,
  kBitsPerSample = 258, kCompression = 259, kPhotometric = 262, kFillOrder = 266,
  kImageDescription = 270, kStripOffsets = 273, kOrientation = 274, kSamplesPerPixel = 277,
  kRowsPerStrip = 278, kStripByteCounts = 279, kXResolution = 282, kYResolution = 283,
  kPlanarConfig = 284, kT4Options = 292, kT6Options = 293, kResolutionUnit = 296,
  kPageNumber = 297, kSoftware = 305, kColorMap = 320, kTileWidth = 322, kTileLength = 323,
  kTileOffsets = 324, kTileByteCounts = 325,
};

}  // namespace hel::tiff

#endif
