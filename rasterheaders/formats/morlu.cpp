/* MORLU scanner files in their three forms: the original (format 19, an
 * optional table of line positions), the extended form (format 20) and
 * version 1 (format 21), both with a table of strip positions behind the
 * data. Each has a 128-byte header whose unused tail is filled with 0xAA;
 * the reader appends the line or strip table to the raw header. The writers
 * write the 128 bytes and leave the tables to the save, in the form that the
 * header's arrays are turned into here. */
#include <algorithm>

#include "../formatrow.h"
#include "faxscan.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;
using namespace faxscan;

constexpr uint32_t kHeader = 128;
constexpr uint8_t kFill = 0xAA;
// Where the 0xAA tail of each form starts.
constexpr uint32_t kOriginalTail = 32, kExtendedTail = 42, kV1Tail = 92;
constexpr uint32_t kBlock = 128;

// Extended and version 1 header fields.
constexpr uint32_t kStrips = 4, kBytesPerLine = 6, kCoding = 36, kLinesPerStrip = 37;
constexpr uint32_t kResolution = 38, kPolarity = 40, kLastStrip = 41, kHasTable = 43, kBitOrder = 44;

struct Filled {
  uint8_t b[kHeader] = {};
  constexpr explicit Filled(uint32_t tail) {
    for (uint32_t k = tail; k < kHeader; ++k) b[k] = kFill;
  }
};
constexpr Filled kOriginalBytes(kOriginalTail);
constexpr Filled kExtendedBytes(kExtendedTail);
constexpr Filled kV1Bytes(kV1Tail);

int32_t matchTail(const uint8_t* p, int32_t n, uint32_t tail, HeaderFormatId format) {
  if (!p || n < static_cast<int32_t>(kHeader)) return 0;
  for (uint32_t k = tail; k < kHeader; ++k)
    if (p[k] != kFill) return 0;
  return code(format);
}

// Strips of rows lines across the padded width, counted over the height.
Layout stripsOf(RastHeaderInfo& i, int32_t rows, bool spareEntry) {
  i.tileLength = rows;
  i.tileWidth = i.paddedWidth;
  return {ceilDiv(std::max(i.height, 0), rows), spareEntry};
}

// Reads the table of `bytes` bytes at block `position` and appends it to the
// raw header; the grown raw header, or null when the table does not lie in
// the file or the raw header cannot hold it.
uint8_t* appendTable(RastHeaderObject* h, Stream* s, uint8_t* raw, int32_t start, int64_t position,
                     int64_t bytes) {
  const int64_t size = streamSize(s);
  const int64_t at = position * kBlock;
  if (size < 0 || at + bytes > size - start || kHeader + bytes > kMaxRawLength) return nullptr;
  uint8_t* grown = growRaw(h, raw, kHeader, static_cast<uint32_t>(kHeader + bytes));
  if (!grown || !seekTo(s, start + at) || !readExact(s, grown + kHeader, static_cast<uint32_t>(bytes)))
    return nullptr;
  return grown;
}

// A strip table entry: a 32-bit position stored high word first.
uint32_t tableValue(const uint8_t* e) { return static_cast<uint32_t>(bo::getU16(e)) << 16 | bo::getU16(e + 2); }
// The in-memory form of a value that the save writes as a table entry.
uint32_t tableForm(uint32_t v) { return v >> 16 | v << 16; }

// Data type of an extended header's coding; None for a coding refused.
RasterDataType extendedType(uint8_t coding) {
  return coding == 0 ? RasterDataType::RawMsb : coding == 1 ? RasterDataType::Morlu : RasterDataType::None;
}

// Data type of a version 1 header's coding; a status when refused.
int32_t v1Type(uint8_t coding, bool msbFirst, bool table, RasterDataType& type) {
  switch (coding) {
    case 0:
      type = !table ? RasterDataType::RawMsb : msbFirst ? RasterDataType::RawStrips : RasterDataType::RawLsb;
      return 0;
    case 1:
      type = RasterDataType::Morlu;
      return 0;
    case 2:
      if (!msbFirst) return refuse(HEL_ERR_VALUE, MSG_HEADER_UNSUPPORTED_TYPE);
      type = RasterDataType::G3Msb;
      return 0;
    case 3:
      return refuse(HEL_ERR_VALUE, 1125);
    case 4:
      type = msbFirst ? RasterDataType::G4MonoMsb : RasterDataType::G4MonoLsb;
      return 0;
    case 5:
      return refuse(HEL_ERR_VALUE, MSG_HEADER_UNSUPPORTED_TYPE);
    default:
      return HEL_ERR_READ;
  }
}

// The extended and version 1 reader; v1 tells the two apart.
int32_t readStrips(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength,
                   bool v1) {
  const int32_t start = tell(s);
  if (start < 0 || capacity < kHeader || !readExact(s, raw, kHeader)) return HEL_ERR_VALUE;
  *rawLength = kHeader;
  RastHeaderInfo& i = h->info;
  const int64_t position = v1 ? bo::getU32(raw) : bo::getU16(raw);
  const int32_t strips = bo::getU16(raw + kStrips);
  const int32_t perStrip = raw[kLinesPerStrip] == kFill ? 1 : raw[kLinesPerStrip];
  const int32_t last = raw[kLastStrip] == 0 ? perStrip : raw[kLastStrip];
  if (strips < 1 || strips > kMaxStrips || perStrip < 1) return HEL_ERR_VALUE;
  const bool table = v1 ? raw[kHasTable] == kFill : position != 0;

  RasterDataType type = RasterDataType::None;
  if (v1) {
    if (int32_t st = v1Type(raw[kCoding], raw[kBitOrder] != 0, table, type); st != 0) return st;
  } else {
    type = extendedType(raw[kCoding]);
    if (type == RasterDataType::None) return HEL_ERR_READ;
  }
  setDataType(i, type);
  const int32_t dpi = bo::getU16(raw + kResolution);
  if (!v1 && dpi != 200 && dpi != 300 && dpi != 400 && dpi != 500) return HEL_ERR_READ;
  if (dpi == 0) return HEL_ERR_VALUE;
  i.xResolution = i.yResolution = dpi;
  i.polarity = raw[kPolarity] == 0 ? 1 : 0;
  const int32_t lines = (strips - 1) * perStrip + last;
  const int32_t width = bo::getU16(raw + kBytesPerLine) * 8;

  const bool oneStrip = !table || (!v1 && type == RasterDataType::RawMsb);
  if (oneStrip) {
    singleStrip(i, width, lines, kHeader, 0);
    return 0;
  }
  uint8_t* grown = appendTable(h, s, raw, start, position, int64_t{4} * strips);
  if (!grown || !newArrays(i, strips)) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(kHeader + 4 * strips);
  i.width = i.paddedWidth = i.tileWidth = width;
  i.height = i.paddedLength = lines;
  i.tileLength = perStrip;
  i.stripCount = strips;
  // The table ends the data: the last strip runs up to it.
  const int64_t tableAt = position * kBlock;
  for (int32_t k = 0; k < strips; ++k) {
    const int64_t from = int64_t{tableValue(grown + kHeader + 4 * k)} + kHeader;
    const int64_t to = k + 1 < strips ? int64_t{tableValue(grown + kHeader + 4 * (k + 1))} + kHeader : tableAt;
    i.stripOffsets[k] = static_cast<uint32_t>(from);
    i.stripByteCounts[k] = to > from ? static_cast<uint32_t>(std::min<int64_t>(to - from, UINT32_MAX)) : 0;
  }
  return 0;
}

// The coding bytes (36 and 44) of a data type; false for a type not written.
bool codingOf(RasterDataType t, bool v1, uint8_t& coding, uint8_t& bitOrder) {
  using T = RasterDataType;
  bitOrder = 0;
  if (!v1) {
    if (t == T::RawStrips || t == T::RawMsb) coding = 0;
    else if (t == T::Morlu) coding = 1;
    else return false;
    return true;
  }
  switch (t) {
    case T::RawStrips: case T::RawMsb: coding = 0; bitOrder = kFill; return true;
    case T::RawLsb: coding = 0; return true;
    case T::Morlu: coding = 1; return true;
    case T::G3Msb: coding = 2; bitOrder = kFill; return true;
    case T::G3Lsb: coding = 2; return true;
    case T::G4MonoLsb: coding = 4; return true;
    case T::G4MonoMsb: coding = 4; bitOrder = kFill; return true;
    default: return false;
  }
}

int32_t writeStrips(RastHeaderObject* h, Stream* s, bool v1) {
  if (!h || !s) return -1;
  RastHeaderInfo& i = h->info;
  uint8_t coding, bitOrder;
  if (!codingOf(dataTypeOf(i), v1, coding, bitOrder)) return HEL_ERR_SHORTWRITE;
  uint8_t b[kHeader];
  startFrom(h, v1 ? kMorluV1Template : kMorluExtendedTemplate, b, kHeader);
  b[kCoding] = coding;
  if (v1) b[kBitOrder] = bitOrder;
  const int64_t count = i.stripCount, rows = i.tileLength, length = i.paddedLength;
  const int64_t strips = count == 1 ? length : count;
  if (!fits16(strips) || !fits16((int64_t{i.paddedWidth} + 7) / 8) || i.paddedWidth < 0) return -1;
  bo::putU16(b + kStrips, static_cast<uint16_t>(strips));
  bo::putU16(b + kBytesPerLine, static_cast<uint16_t>((i.paddedWidth + 7) / 8));
  const int64_t lastStrip = count * rows > length ? length - (count - 1) * rows : 0;
  b[kLastStrip] = static_cast<uint8_t>(std::clamp<int64_t>(lastStrip, 0, 255));
  b[kLinesPerStrip] = rows == 1 || rows == length ? kFill : static_cast<uint8_t>(std::clamp<int64_t>(rows, 0, 255));
  const int32_t x = i.xResolution;
  const uint16_t dpi = x < 251 ? 200 : x > 450 ? 500 : x > 350 ? 400 : 300;
  bo::putU16(b + kResolution, dpi);
  b[kPolarity] = i.polarity == 1 ? 0 : kFill;
  if (i.stripOffsets && i.stripByteCounts && count >= 1 && count <= kMaxStrips) {
    for (int64_t k = 0; k < count; ++k) {
      i.stripOffsets[k] = tableForm(i.stripOffsets[k]);
      i.stripByteCounts[k] = tableForm(i.stripByteCounts[k]);
    }
  }
  keepWritten(h, b, kHeader);
  return writeAll(s, b, kHeader, true);
}

// The 3-byte line table form of a position.
uint32_t lineForm(uint32_t w) {
  uint8_t e[4] = {static_cast<uint8_t>(w >> 7), static_cast<uint8_t>(w >> 15), static_cast<uint8_t>(w & 127), 0};
  uint32_t v;
  std::memcpy(&v, e, 4);
  return v;
}

}  // namespace

const HeaderTemplate kMorluOriginalTemplate = {kHeader, kOriginalBytes.b};
const HeaderTemplate kMorluExtendedTemplate = {kHeader, kExtendedBytes.b};
const HeaderTemplate kMorluV1Template = {kHeader, kV1Bytes.b};

// MORLU: one line per strip, with one spare array entry.
Layout morluOriginalLayout(RastHeaderObject& h, RasterDataType, bool) {
  return stripsOf(h.info, 1, true);
}

// MORLU extended: strips of 8 lines; uncompressed data is one strip.
Layout morluExtendedLayout(RastHeaderObject& h, RasterDataType type, bool) {
  int32_t rows = type == RasterDataType::RawMsb ? std::max(h.info.paddedLength, 1) : 8;
  return stripsOf(h.info, rows, false);
}

// MORLU version 1: strips of 8 lines.
Layout morluV1Layout(RastHeaderObject& h, RasterDataType, bool) {
  return stripsOf(h.info, 8, false);
}

int32_t morluOriginalRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                          uint16_t* rawLength) {
  const int32_t start = tell(s);
  if (start < 0 || capacity < kHeader || !readExact(s, raw, kHeader)) return HEL_ERR_VALUE;
  *rawLength = kHeader;
  RastHeaderInfo& i = h->info;
  setDataType(i, RasterDataType::Morlu);
  i.xResolution = i.yResolution = 200;
  const int64_t position = bo::getU16(raw);
  const int32_t lines = bo::getU16(raw + 4);
  const int32_t width = bo::getU16(raw + 6) * 8;
  if (position == 0) {
    singleStrip(i, width, lines, kHeader, 0);
    return 0;
  }
  if (lines > kMaxStrips) return -1;
  if (lines < 1) return HEL_ERR_VALUE;
  uint8_t* grown = appendTable(h, s, raw, start, position, int64_t{4} * (lines + 1));
  if (!grown || !newArrays(i, lines + 1)) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(kHeader + 4 * (lines + 1));
  i.width = i.paddedWidth = i.tileWidth = width;
  i.height = i.paddedLength = lines;
  i.tileLength = 1;
  i.stripCount = lines;
  for (int32_t k = 0; k <= lines; ++k) {
    const uint8_t* e = grown + kHeader + 4 * k;
    i.stripOffsets[k] = kBlock * (e[0] + 256u * e[1]) + e[2];
  }
  for (int32_t k = 0; k < lines; ++k)
    i.stripByteCounts[k] =
        i.stripOffsets[k + 1] > i.stripOffsets[k] ? i.stripOffsets[k + 1] - i.stripOffsets[k] : 0;
  return 0;
}

int32_t morluOriginalWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  RastHeaderInfo& i = h->info;
  const int64_t bytesPerLine = (int64_t{i.paddedWidth} + 7) / 8;
  if (!fits16(i.paddedLength) || !fits16(bytesPerLine) || i.paddedWidth < 0) return -1;
  uint8_t b[kHeader];
  startFrom(h, kMorluOriginalTemplate, b, kHeader);
  bo::putU16(b + 4, static_cast<uint16_t>(i.paddedLength));
  bo::putU16(b + 6, static_cast<uint16_t>(bytesPerLine));
  const int64_t count = i.stripCount;
  if (i.stripOffsets && i.stripByteCounts && count >= 1 && count <= kMaxStrips) {
    // The table has an entry past the last line: the arrays may have lost
    // their spare entry in a copy, so the offsets get arrays of their own.
    auto* offsets = static_cast<uint32_t*>(rmmCalloc(static_cast<uint32_t>(count + 1), 4));
    if (!offsets) return -1;
    std::memcpy(offsets, i.stripOffsets, static_cast<size_t>(count) * 4);
    offsets[count] = offsets[count - 1] + i.stripByteCounts[count - 1];
    for (int64_t k = 0; k <= count; ++k) offsets[k] = lineForm(offsets[k] + kHeader);
    RMM_Free(i.stripOffsets);
    i.stripOffsets = offsets;
  }
  keepWritten(h, b, kHeader);
  return writeAll(s, b, kHeader, true);
}

int32_t morluExtendedRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                          uint16_t* rawLength) {
  return readStrips(h, s, raw, capacity, rawLength, false);
}
int32_t morluV1Read(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  return readStrips(h, s, raw, capacity, rawLength, true);
}
int32_t morluExtendedWrite(RastHeaderObject* h, Stream* s) { return writeStrips(h, s, false); }
int32_t morluV1Write(RastHeaderObject* h, Stream* s) { return writeStrips(h, s, true); }

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchMORLUORIHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchTail(probe, bytes, hel::kOriginalTail, HeaderFormatId::MorluOriginal);
}
TARVEX_API int32_t hel_MatchMORLUEXTHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchTail(probe, bytes, hel::kExtendedTail, HeaderFormatId::MorluExtended);
}
TARVEX_API int32_t hel_MatchMORLUv1Header(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchTail(probe, bytes, hel::kV1Tail, HeaderFormatId::MorluV1);
}

}  // extern "C"
