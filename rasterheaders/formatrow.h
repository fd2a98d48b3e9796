/* The row of a raster format in the registry's table: its recogniser, reader,
 * writer and page query, and what the rest of the library knows of it — the
 * data types it accepts for writing and how a header is laid out for them,
 * its row of the attribute matrix, and the traits that other functions ask
 * for. registry.cpp holds the table, one row per format; a new format is one
 * row there and its own file under formats/. */
#ifndef TARVEX_RASTERHEADERS_FORMATROW_H
#define TARVEX_RASTERHEADERS_FORMATROW_H

#include <cstdint>
#include <initializer_list>

#include "tarvex10.h"

namespace hel {

// A set of data types (every code is below 64).
class DataTypeSet {
 public:
  constexpr DataTypeSet() = default;
  constexpr DataTypeSet(std::initializer_list<RasterDataType> types) {
    for (RasterDataType t : types) bits_ |= bit(t);
  }
  constexpr bool contains(RasterDataType t) const { return (bits_ & bit(t)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  // The lowest member (the only one of a one-member set).
  constexpr RasterDataType first() const {
    for (int32_t k = 0; k < 64; ++k)
      if (bits_ & (uint64_t{1} << k)) return static_cast<RasterDataType>(k);
    return RasterDataType::None;
  }

 private:
  static constexpr uint64_t bit(RasterDataType t) {
    auto k = static_cast<int32_t>(t);
    return k >= 0 && k < 64 ? uint64_t{1} << k : 0;
  }
  uint64_t bits_ = 0;
};

// What HEL_SetHeaderData does with the header's data type.
enum class TypeRule : uint8_t {
  Asked,         // becomes the type asked for, accepted or not
  Fixed,         // becomes the format's one accepted type, whatever was asked
  WhenAccepted,  // changes, and the layout is done, only for an accepted type
};

// What a format's layout step decided: the strip or tile count for which the
// arrays are made anew.
struct Layout {
  int64_t count = -1;       // -1: the arrays stay as they are
  bool spareEntry = false;  // arrays of count + 1 entries
};
// A format's layout step of HEL_SetHeaderData: sets the tile size and the
// fields the format derives from the layout. sameType: the header had the
// type before the call.
using LayoutFunc = Layout (*)(RastHeaderObject& header, RasterDataType type, bool sameType);

// Bits of a row's attribute matrix entry: kinds 1 to 6 of HEL_TestAttrib
// (kinds 1 and 6 also need a data type that allows them), and kinds 7 and 8
// for every data type.
namespace attr {
inline constexpr uint8_t kKind1 = 1 << 0;
inline constexpr uint8_t kKind2 = 1 << 1;
inline constexpr uint8_t kKind3 = 1 << 2;
inline constexpr uint8_t kKind4 = 1 << 3;
inline constexpr uint8_t kKind5 = 1 << 4;
inline constexpr uint8_t kKind6 = 1 << 5;
inline constexpr uint8_t kStripsAnyType = 1 << 6;
// The entry of a format without a row.
inline constexpr uint8_t kUnknownFormat = kKind4;
}  // namespace attr

struct FormatRow {
  HeaderFormatId id;
  uint32_t nameMessage;
  int32_t probe;        // probe size of the recogniser
  uint16_t maxRaw;      // largest raw header
  HelMatchFunc matcher;
  HelReadFunc reader;
  HelWriteFunc writer;
  HelPagesFunc pages;
  const HeaderTemplate* tmpl;
  // Writing: the data types accepted, what becomes of the header's type, and
  // the layout step (none: the arrays stay). The TIFF kinds (1, 17, 48) are
  // the rows whose layout is tiffLayout.
  DataTypeSet writeTypes{};
  TypeRule typeRule = TypeRule::WhenAccepted;
  LayoutFunc layout = nullptr;
  // The row of the attribute matrix.
  uint8_t attributes = attr::kKind4;
  // Padded length and width held apart from the height and width.
  bool keepsPadding = false;
  bool isCals = false;    // a CALS text header: conversions keep its record
  bool bandList = false;  // band data is a list of band records
  int32_t routine = -1;   // routine number of its registration messages
  // What completes a raster written through a pipeline after its data.
  HelSaveCompletion saveCompletion = HSC_REWRITE_ASKED;
};

// The row of a format; null for an id without one.
const FormatRow* formatRow(HeaderFormatId id);

// Traits asked outside the registry.
inline bool isCals(HeaderFormatId id) {
  const FormatRow* r = formatRow(id);
  return r && r->isCals;
}
inline bool keepsPadding(HeaderFormatId id) {
  const FormatRow* r = formatRow(id);
  return r && r->keepsPadding;
}
inline bool holdsBandList(HeaderFormatId id) {
  const FormatRow* r = formatRow(id);
  return r && r->bandList;
}

// Layout steps of the formats built here.
Layout tiffLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout calsTypeTwoLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout rlc2Layout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout pcxLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout gemLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout morluOriginalLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout morluExtendedLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout morluV1Layout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout fileNetLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout intergraphLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout hitachiLayout(RastHeaderObject& h, RasterDataType type, bool sameType);
Layout oneTileLayout(RastHeaderObject& h, RasterDataType type, bool sameType);

}  // namespace hel

#endif
