/* The native edit file shared by its reader and writer: record types, the
 * subtype tables that name element types, the fixed colour table, measures
 * as fixed values and little-endian fields of a record held in memory. */
#ifndef TARVEX_IMPORT_EDT_FORMAT_H
#define TARVEX_IMPORT_EDT_FORMAT_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvex08.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_colours.h"

namespace tarvex::edt {

// Record types.
enum RecordType : uint16_t {
  kLine = 10, kPolylineHeader = 20, kPolylinePoints = 21, kOverlap = 30, kOldArrow = 40,
  kPolygonHeader = 100, kPolygonPoints = 101, kEllipse = 110, kIconOld = 128, kText = 200,
  kTextString = 201, kAnnotation = 210, kAnnotationText = 211, kGroupOld = 400, kGroupEnd = 401,
  kIcon = 500, kHotspot = 600, kHotspotData = 601, kArc = 1030, kArrow = 1040, kPasteOld = 1300,
  kGroup = 1400, kLayer = 1000, kCounter = 1001, kDash = 1002, kPaste = 2300, kPasteData = 2301,
  kEnd = 32767
};

// Fixed record lengths.
constexpr uint32_t kLineSize = 51, kArcSize = 59, kArrowSize = 83, kEllipseSize = 59,
                   kPolylineSize = 39, kPolygonBaseSize = 45, kTextSize = 128, kAnnotationSize = 129,
                   kPasteSize = 44, kIconSize = 34, kHotspotSize = 24, kGroupSize = 69, kLayerSize = 101,
                   kCounterSize = 4, kDashSize = 184;

// One subtype (a record type of older files) and its element type.
struct Subtype {
  uint16_t subtype;
  int32_t type;
};

inline constexpr Subtype kEllipseTypes[] = {
    {110, 6}, {111, 14}, {112, 67}, {113, 66}, {114, 91}, {115, 90},
    {116, 75}, {119, 74}, {117, 83}, {120, 82}, {118, 99}, {121, 98},
};
inline constexpr Subtype kPolygonTypes[] = {
    {100, 9}, {102, 3}, {103, 65}, {104, 68}, {105, 89}, {106, 92},
    {122, 76}, {125, 73}, {123, 84}, {126, 81}, {124, 100}, {127, 97},
};
inline constexpr Subtype kPolylineTypes[] = {{20, 8}, {22, 17}, {23, 18}, {24, 19}};
inline constexpr Subtype kGroupTypes[] = {{1400, 1}, {1402, 13}, {1403, 2}, {1404, 102}};

// The element type of a subtype; the first row's type when none matches.
template <size_t N>
constexpr int32_t typeOfSubtype(const Subtype (&table)[N], uint32_t subtype) {
  for (const Subtype& s : table)
    if (s.subtype == subtype) return s.type;
  return table[0].type;
}
// The subtype of an element type; the first row's subtype when none matches.
template <size_t N>
constexpr uint16_t subtypeOfType(const Subtype (&table)[N], int32_t type) {
  for (const Subtype& s : table)
    if (s.type == type) return s.subtype;
  return table[0].subtype;
}

// Fixed-value scale of a measure unit (0 dots, 1 inch, 2 cm).
constexpr double kDotScale = 4096.0;
constexpr double kUnitScale = 4096000.0;

// Style word fields.
constexpr uint32_t styleDash(uint32_t style) { return style & 0xFFu; }
constexpr uint32_t styleOperation(uint32_t style) { return (style >> 8) & 7u; }
constexpr uint32_t styleCap(uint32_t style) { return (style >> 11) & 3u; }

// Group flag bits in the file (bit 0, 1, 2, 5, 6) and in the element.
struct FlagBit {
  uint8_t file;
  uint32_t element;
};
inline constexpr FlagBit kGroupFlagBits[] = {
    {0x01, GRF_UNB}, {0x02, GRF_MOV}, {0x04, GRF_SCL}, {0x20, GRF_HOT}, {0x40, GRF_MSK}};

// Little-endian fields of a record in memory. Reads past the record's
// length are never made: the reader pads each record to its layout size.
using tarvex::bo::getI32;
using tarvex::bo::getU16;
using tarvex::bo::putU16;
// A signed value of any width stored as its low 32 bits.
inline void putI32(uint8_t* p, int64_t value) { tarvex::bo::putU32(p, static_cast<uint32_t>(value)); }
// Three colour bytes, bits 16-23 first.
inline void putColour(uint8_t* index, uint8_t* bytes, uint32_t colour) {
  *index = 255;
  bytes[0] = static_cast<uint8_t>(colour >> 16);
  bytes[1] = static_cast<uint8_t>(colour >> 8);
  bytes[2] = static_cast<uint8_t>(colour);
}

}  // namespace tarvex::edt

#endif
