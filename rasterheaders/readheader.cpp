/* Reading a raster file's header through its recognised format, the page
 * and layer queries, the display names of formats, data types and colour
 * depths, and the fixed matrix of attributes per format and data type. */
#include <algorithm>

#include "formatrow.h"
#include "helinternal.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

// What the library knows of a data type: its name message and the kinds of
// the attribute matrix that it allows (kinds 1 and 6 also need a format that
// allows them; kinds 7 and 8 any format).
namespace type_attr {
inline constexpr uint8_t kKind1 = 1 << 0;
inline constexpr uint8_t kKind6 = 1 << 1;
inline constexpr uint8_t kKind7 = 1 << 2;  // strips: kinds 7 and 8
inline constexpr uint8_t kKind8 = 1 << 3;  // tiles and bands: kind 8 only
}  // namespace type_attr

struct DataTypeRow {
  RasterDataType type;
  uint32_t message;
  uint8_t attributes = 0;
};
constexpr uint32_t kNoName = 1201;
// Rows are found by type, so their order has no meaning. A row without a third value has
// attributes 0. Types may share a message: RawMsb and RawLsb both use 1212.
constexpr DataTypeRow kDataTypes[] = {
    {RasterDataType::None, 1201},
    {RasterDataType::G4MonoLsb, 1202},
    {RasterDataType::G4MonoMsb, 1203},
    {RasterDataType::Cim, 1204},
    {RasterDataType::Cmp, 1205},
    {RasterDataType::FileNetTiled, 1206},
    {RasterDataType::Pcx, 1207, type_attr::kKind1 | type_attr::kKind6},
    {RasterDataType::WindowsBitmap, 1210, type_attr::kKind1 | type_attr::kKind6},
    {RasterDataType::FileNetBanded, 1211, type_attr::kKind8},
    {RasterDataType::RawMsb, 1212, type_attr::kKind1 | type_attr::kKind6},
    {RasterDataType::PackBits, 1213, type_attr::kKind1 | type_attr::kKind6},
    {RasterDataType::RawLsb, 1212},
    {RasterDataType::Rlc, 1216},
    {RasterDataType::G3Msb, 1218},
    {RasterDataType::TiffMh, 1219},
    {RasterDataType::G4Access, 1203},
    {RasterDataType::Gem, 1220},
    {RasterDataType::Morlu, 1224},
    {RasterDataType::G3Lsb, 1221},
    {RasterDataType::G4StripsLsb, 1215, type_attr::kKind7},
    {RasterDataType::G4StripsMsb, 1215, type_attr::kKind7},
    {RasterDataType::G4TilesLsb, 1208, type_attr::kKind8},
    {RasterDataType::G4TilesMsb, 1208, type_attr::kKind8},
    {RasterDataType::Ccrf, 1225},
    {RasterDataType::PackBitsStrips, kNoName, type_attr::kKind1 | type_attr::kKind7},
    {RasterDataType::RawTiles, 1227, type_attr::kKind1 | type_attr::kKind8},
    {RasterDataType::RawStrips, 1226, type_attr::kKind1 | type_attr::kKind7},
    {RasterDataType::IntergraphRle, 1228},
    {RasterDataType::S6, 1229},
    {RasterDataType::HitachiRleTiled, 1209, type_attr::kKind8},
    {RasterDataType::Rlcx, 1217},
    {RasterDataType::Lzw, 1230, type_attr::kKind1},
    {RasterDataType::IntergraphRaw, 1212},
    {RasterDataType::Jpeg, 1238, type_attr::kKind1 | type_attr::kKind6},
    {RasterDataType::G3TwoDMsb, 1223},
    {RasterDataType::G3TwoDLsb, 1222},
    {RasterDataType::PackBitsLsb, 1214},
    {RasterDataType::AutoTrol, 1292},
    {RasterDataType::IntergraphRle9, 1295},
    {RasterDataType::SunRle, 1296, type_attr::kKind1},
    {RasterDataType::BmpRle8, 1298},
    {RasterDataType::BmpRle4, 1299},
    {RasterDataType::Deflate, 1301, type_attr::kKind1 | type_attr::kKind6},
    {RasterDataType::DeflateInterlaced, 1201},
    {RasterDataType::TargaRle, 1302},
    {RasterDataType::WordPerfect, 1201},
};

// The row of a data type; null for a code without one.
const DataTypeRow* dataTypeRow(RasterDataType type) {
  for (const DataTypeRow& d : kDataTypes)
    if (d.type == type) return &d;
  return nullptr;
}

// Recognises the format when none is given; 0 when nothing is recognised.
int32_t recognisedFormat(Stream* stream, int32_t formatId) {
  return formatId != 0 ? formatId : HEL_DetermineHeader(stream, nullptr);
}

}  // namespace
}  // namespace hel

using namespace hel;

namespace hel {

// A refusal or a failed allocation leaves the header as it was. A length of 0 still gets a
// one-byte block, so null means failure. The first buffer a reader was given is not freed here but
// by HEL_ReadHeader.
uint8_t* growRaw(RastHeaderObject* header, const uint8_t* raw, uint32_t used, uint32_t length) {
  if (!header || length > kMaxRawLength || used > length || (used > 0 && !raw)) return nullptr;
  auto* grown = static_cast<uint8_t*>(rmmCalloc(1, std::max<uint32_t>(length, 1)));
  if (!grown) return nullptr;
  if (used > 0) std::memcpy(grown, raw, used);
  // Freed after the copy, since on a second growth raw can be this very buffer.
  RMM_Free(header->rawHeader);
  header->rawHeader = grown;
  header->rawLength = static_cast<uint16_t>(length);
  return grown;
}

}  // namespace hel

extern "C" {

TARVEX_API uint32_t hel_DataTypeMessage(int32_t dataType) {
  const DataTypeRow* row = dataTypeRow(hel::dataType(dataType));
  return row ? row->message : kNoName;
}

// The format is recognised, the header reset, and the format's reader run on a zeroed buffer from
// the position where the stream stood at the call, which need not be 0. The raw bytes are then cut
// or extended to the length the reader reported. Once a format is found, a failure does not bring
// back the old contents: the old raw header is gone and the format id replaced.
TARVEX_API int32_t HEL_ReadHeader(RastHeaderObject* header, Stream* stream) {
  if (!header || !stream) return -1;
  int32_t base = tell(stream);
  if (base < 0) return -1;
  int32_t id = HEL_DetermineHeader(stream, nullptr);
  HeaderFormat* f = id != 0 ? hel_FindForm(id) : nullptr;
  if (!f) {
    showError(-1, HEL_NOT_RECOGNISED, MSG_HEADER_NOT_RECOGNISED);
    boxesOff();
    return HEL_NOT_RECOGNISED;
  }
  // Null here is what lets the code after the reader tell a buffer made by growRaw from none; an
  // old one left in place would be taken for the reader's.
  RMM_Free(header->rawHeader);
  header->rawHeader = nullptr;
  header->rawLength = 0;
  hel_ResetHeader(header);
  header->info.formatId = id;
  if (!f->reader) {
    showError(-1, HEL_ERR_READ, MSG_HEADER_CANNOT_READ);
    boxesOff();
    return HEL_ERR_READ;
  }
  const uint32_t capacity = std::max<uint32_t>(f->maxRawSize, 1);
  auto* raw = static_cast<uint8_t*>(rmmCalloc(1, capacity));
  if (!raw) {
    showError(-1, HEL_ERR_NOMEM, MSG_NO_MEMORY);
    boxesOff();
    return HEL_ERR_NOMEM;
  }
  if (!seekTo(stream, base)) {
    RMM_Free(raw);
    return -1;
  }
  uint16_t rawLength = 0;
  int32_t st = f->reader(header, stream, raw, capacity, &rawLength);
  uint32_t kept = capacity;
  if (header->rawHeader) {
    // The reader grew its raw header: that buffer replaces the row's.
    RMM_Free(raw);
    // From here raw is the one owner, so the failure paths free a single buffer and the header
    // holds no pointer to it.
    raw = header->rawHeader;
    kept = header->rawLength;
    header->rawHeader = nullptr;
    header->rawLength = 0;
  }
  if (st != 0) {
    RMM_Free(raw);
    char name[80];
    MSG_LoadString(f->nameMessage, name, sizeof name);
    showError(-1, HEL_ERR_READ, MSG_HEADER_FORMAT_ERROR, reinterpret_cast<intptr_t>(name));
    boxesOff();
    return HEL_ERR_READ;
  }
  // The raw header takes the length the reader gave (grown with zeros).
  if (rawLength != kept) {
    // With a buffer of 100 bytes, a reported length of 60 gives a 60-byte block; a length of 120
    // gives 100 copied bytes and 20 zeros, and the min below keeps the copy from reading past the
    // buffer.
    auto* sized = static_cast<uint8_t*>(rmmCalloc(1, std::max<uint32_t>(rawLength, 1)));
    if (!sized) {
      RMM_Free(raw);
      showError(-1, HEL_ERR_NOMEM, MSG_NO_MEMORY);
      boxesOff();
      return HEL_ERR_NOMEM;
    }
    std::memcpy(sized, raw, std::min<uint32_t>(rawLength, kept));
    RMM_Free(raw);
    raw = sized;
  }
  header->rawHeader = raw;
  header->rawLength = rawLength;
  // The raw header and the values are already stored, so the header stays filled despite the
  // error. A width of 64000 passes, 64001 does not.
  if (header->info.paddedWidth > kMaxPaddedWidth) {
    showError(-1, HEL_ERR_READ, MSG_HEADER_WIDTH_TOO_LARGE, header->info.paddedWidth, kMaxPaddedWidth);
    boxesOff();
    return HEL_ERR_READ;
  }
  return 0;
}

// 0 means that nothing was recognised. A format without a page function, or an id unknown to
// hel_FindForm, counts as one page.
TARVEX_API int32_t HEL_QueryPages(Stream* stream, int32_t formatId) {
  int32_t id = recognisedFormat(stream, formatId);
  if (id == 0) return 0;
  HeaderFormat* f = hel_FindForm(id);
  if (!f || !f->pages) return 1;
  return f->pages(stream, nullptr, -1);
}

TARVEX_API int32_t HEL_QueryPagesUpTo(Stream* stream, int32_t formatId, int32_t limit) {
  int32_t id = recognisedFormat(stream, formatId);
  if (id == 0) return 0;
  HeaderFormat* f = hel_FindForm(id);
  if (!f || !f->pages) return 1;
  // The limit reaches only the two TIFF page functions, told by comparing function pointers; other
  // formats ignore it and may return more. A limit of 0 or less counts as none.
  if (limit > 0 && (f->pages == tiffPages || f->pages == tiffPagesM))
    return tiffPagesUpTo(stream, f->pages == tiffPagesM, limit);
  return f->pages(stream, nullptr, -1);
}

// Unlike the page queries, an id without a format gives 0 here, not 1. For a format without a page
// function one 'R' is written, with no NUL after it.
TARVEX_API int32_t HEL_QueryLayers(Stream* stream, char* kinds, int32_t count, int32_t formatId) {
  int32_t id = recognisedFormat(stream, formatId);
  if (id == 0) return 0;
  HeaderFormat* f = hel_FindForm(id);
  if (!f) return 0;
  if (!f->pages) {
    if (kinds && count > 0) kinds[0] = 'R';
    return 1;
  }
  return f->pages(stream, kinds, count);
}

TARVEX_API char* HEL_GetDataString(char* buffer, int32_t size, RastHeaderObject* header) {
  return MSG_LoadString(hel_DataTypeMessage(header ? header->info.dataType : 0), buffer, size);
}

TARVEX_API char* HEL_GetHdrString(char* buffer, int32_t size, RastHeaderObject* header) {
  HeaderFormat* f = header ? hel_FindForm(header->info.formatId) : nullptr;
  if (!f) {
    logMsg(-1, MSG_HEADER_INTERNAL_FORMAT);
    return MSG_LoadString(MSG_HEADER_INTERNAL_FORMAT, buffer, size);
  }
  return MSG_LoadString(f->nameMessage, buffer, size);
}

TARVEX_API int32_t HEL_GetColorString(char* buffer, int32_t size, RastHeaderObject* header) {
  if (!buffer || size <= 0) return 0;
  const ColourTable* p = header ? header->info.palette : nullptr;
  int32_t bits = p ? p->bitsPerPixel : 1;
  int32_t n = p ? p->colourCount : 0;
  // Without a colour count the depth supplies it: 8 bits make 256. The two bounds keep the shift
  // within what a 32-bit int can hold. The number is used only for depths of 2 to 8 bits.
  if (n <= 0) n = bits < 31 ? (1 << std::max(bits, 0)) : INT32_MAX;
  bool grey = p && p->greyKind != 0;
  uint32_t msg;
  intptr_t value;
  // The text gets a number of colours up to 8 bits and the depth itself above: 4 bits with 16
  // colours insert 16, 24 bits insert 24.
  if (bits < 2) {
    msg = 1303;
    value = 2;
  } else if (bits <= 8) {
    msg = grey ? 1305 : 1304;
    value = n;
  } else {
    msg = grey ? 1307 : 1306;
    value = bits;
  }
  char fmt[MSG_TEXT_SIZE];
  MSG_LoadString(msg, fmt, std::min<int32_t>(size, MSG_TEXT_SIZE));
  intptr_t args[1] = {value};
  return msg_FormatText(buffer, static_cast<size_t>(size), fmt, args, 1);
}

// Kinds 1 and 6 need both the format and the type to allow them, 2 to 5 ask the format alone, and
// 7 and 8 are met by either. An unknown type has no bits; an unknown format gets kUnknownFormat.
// The result is 0 or 1, not the bit.
TARVEX_API int32_t HEL_TestAttrib(int32_t format, int32_t type, int32_t kind) {
  const FormatRow* f = formatRow(formatId(format));
  const uint8_t fa = f ? f->attributes : attr::kUnknownFormat;
  const DataTypeRow* t = dataTypeRow(dataType(type));
  const uint8_t ta = t ? t->attributes : 0;
  switch (kind) {
    case 1: return (fa & attr::kKind1) && (ta & type_attr::kKind1);
    case 2: return (fa & attr::kKind2) != 0;
    case 3: return (fa & attr::kKind3) != 0;
    case 4: return (fa & attr::kKind4) != 0;
    case 5: return (fa & attr::kKind5) != 0;
    case 6: return (fa & attr::kKind6) && (ta & type_attr::kKind6);
    case 7: return (fa & attr::kStripsAnyType) || (ta & type_attr::kKind7);
    // A strip type meets this kind too: RawStrips gives 1 for 7 and 8, while RawTiles gives 0 for
    // 7 and 1 for 8 unless the format has kStripsAnyType.
    case 8: return (fa & attr::kStripsAnyType) || (ta & (type_attr::kKind7 | type_attr::kKind8));
    default: return 0;
  }
}

}  // extern "C"
