// Typed calls for the raster header tests: format ids, data types and TIFF
// field types go through their enums, so that a test cannot pass a number of
// one space where another is meant. The header's fields and the exported
// functions keep their int32_t codes; the conversion is written here once.
#ifndef TARVEX_TEST_HEL_CODES_H
#define TARVEX_TEST_HEL_CODES_H

#include <cstdint>
#include <ostream>

#include "tarvex10.h"

inline constexpr int32_t code(HeaderFormatId f) { return static_cast<int32_t>(f); }
inline constexpr int32_t code(RasterDataType t) { return static_cast<int32_t>(t); }
inline constexpr uint16_t code(TiffFieldType t) { return static_cast<uint16_t>(t); }

inline HeaderFormatId formatOf(const RastHeaderObject* h) {
  return static_cast<HeaderFormatId>(h->info.formatId);
}
inline RasterDataType dataTypeOf(const RastHeaderObject* h) {
  return static_cast<RasterDataType>(h->info.dataType);
}
inline void setFormat(RastHeaderObject* h, HeaderFormatId f) { h->info.formatId = code(f); }
inline void setDataType(RastHeaderObject* h, RasterDataType t) { h->info.dataType = code(t); }

inline HeaderFormatId determineHeader(Stream* s) {
  return static_cast<HeaderFormatId>(HEL_DetermineHeader(s, nullptr));
}
inline int32_t setHeaderData(RastHeaderObject* h, RasterDataType t) {
  return HEL_SetHeaderData(h, code(t));
}
inline int32_t copyHeader(RastHeaderObject* src, RastHeaderObject* dst, HeaderFormatId f) {
  return HEL_CopyHeader(src, dst, code(f));
}
inline int32_t newHeader(RastHeaderObject* h, HeaderFormatId f) { return HEL_NewHeader(h, code(f)); }
inline int32_t testAttrib(HeaderFormatId f, RasterDataType t, int32_t kind) {
  return HEL_TestAttrib(code(f), code(t), kind);
}
inline HeaderFormat* findForm(HeaderFormatId f) { return hel_FindForm(code(f)); }

// GoogleTest prints the codes as numbers.
inline void PrintTo(HeaderFormatId f, std::ostream* os) { *os << "format " << code(f); }
inline void PrintTo(RasterDataType t, std::ostream* os) { *os << "data type " << code(t); }
inline void PrintTo(TiffFieldType t, std::ostream* os) { *os << "field type " << code(t); }

#endif
