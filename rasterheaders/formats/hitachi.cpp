/* Hitachi raster files: a 2520-byte little-endian header ("CADC/KR RST",
 * a date, a world rectangle and a parameter block) and a table of tiles,
 * raw or run-length coded, each behind a 4-byte length. The raw header is
 * the 2520 bytes with the tile table appended. */
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../formatrow.h"
#include "docsystems.h"
#include "base/tarvex_byteorder.h"
#include "tarvexplat.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kHeader = 2520;
constexpr uint32_t kParameters = 2368;
constexpr uint32_t kParameterBlock = kHeader - kParameters;
constexpr uint32_t kParameterPosition = 280;
constexpr uint32_t kDate = 20;
constexpr uint32_t kWorld = 2116;
constexpr uint32_t kTableEntry = 6;
constexpr char kMagic[] = "CADC/KR RST";
constexpr uint32_t kMagicLength = sizeof kMagic - 1;

// Offsets of the parameters in the header.
enum : uint32_t {
  kPolarity = 2440, kRunLength = 2442, kLines = 2444, kWidth = 2448, kXRes = 2452, kYRes = 2454,
  kAcross = 2476, kDown = 2478, kTileWidth = 2480, kTileLength = 2484, kTable = 2488,
  kXMargin = 2492, kYMargin = 2494,
};

// Fills the header from the parameter block p (its bytes as they lie at
// kParameters) and the header's world rectangle.
int32_t fillParameters(RastHeaderInfo& i, const uint8_t* header, const uint8_t* p) {
  auto at = [p](uint32_t offset) { return p + (offset - kParameters); };
  const int32_t lines = bo::getI32(at(kLines)), width = bo::getI32(at(kWidth));
  const int32_t tileWidth = bo::getI32(at(kTileWidth)), tileLength = bo::getI32(at(kTileLength));
  const int32_t across = bo::getU16(at(kAcross)), down = bo::getU16(at(kDown));
  const int32_t xMargin = bo::getU16(at(kXMargin)), yMargin = bo::getU16(at(kYMargin));
  if (lines < 0 || width < 0 || tileWidth < 0 || tileLength < 0) return HEL_ERR_VALUE;
  setDataType(i, bo::getU16(at(kRunLength)) ? RasterDataType::HitachiRleTiled : RasterDataType::RawTiles);
  // The count is the 16-bit product of the tile counts.
  i.stripCount = static_cast<uint16_t>(static_cast<uint32_t>(across) * static_cast<uint32_t>(down));
  i.width = width;
  i.height = lines;
  i.tileWidth = tileWidth;
  i.tileLength = tileLength;
  const int64_t paddedWidth = int64_t{width} + xMargin, paddedLength = int64_t{lines} + yMargin;
  if (paddedWidth > INT32_MAX || paddedLength > INT32_MAX) return HEL_ERR_VALUE;
  i.paddedWidth = int64_t{across} * tileWidth >= paddedWidth ? static_cast<int32_t>(paddedWidth) : width;
  i.paddedLength = int64_t{down} * tileLength >= paddedLength ? static_cast<int32_t>(paddedLength) : lines;
  i.xResolution = bo::getU16(at(kXRes));
  i.yResolution = bo::getU16(at(kYRes));
  i.polarity = bo::getU16(at(kPolarity)) != 0 ? 1 : 0;
  double x0 = bo::getDouble(header + kWorld), y0 = bo::getDouble(header + kWorld + 8);
  double x1 = bo::getDouble(header + kWorld + 16), y1 = bo::getDouble(header + kWorld + 24);
  // The margins shift the rectangle by their share of its size.
  if (xMargin != 0) {
    if (width == 0) return HEL_ERR_VALUE;
    const double dx = xMargin * (x1 - x0) / width;
    x0 -= dx;
    x1 -= dx;
  }
  if (yMargin != 0) {
    if (lines == 0) return HEL_ERR_VALUE;
    const double dy = yMargin * (y1 - y0) / lines;
    y0 += dy;
    y1 += dy;
  }
  i.world[0] = x0;
  i.world[1] = y0;
  i.world[2] = x1;
  i.world[3] = y1;
  return 0;
}

// Reads the tile table after the raw header and each tile's length.
int32_t readTiles(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t tableAt, int64_t fileSize,
                  uint16_t* rawLength) {
  RastHeaderInfo& i = h->info;
  const uint32_t count = static_cast<uint32_t>(i.stripCount);
  const uint32_t table = 4 + kTableEntry * count;
  if (int64_t{tableAt} + table > fileSize) return -1;
  uint8_t* whole = growRaw(h, raw, kHeader, kHeader + table);
  if (!whole) return HEL_ERR_NOMEM;
  *rawLength = static_cast<uint16_t>(kHeader + table);
  if (!seekTo(s, tableAt) || !readExact(s, whole + kHeader, table)) return -1;
  if (!newArrays(i, count)) return HEL_ERR_NOMEM;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = bo::getU32(whole + kHeader + 4 + kTableEntry * k);
    uint8_t length[2];
    if (int64_t{at} + 2 > fileSize || !seekTo(s, at) || !readExact(s, length, 2)) return -1;
    const uint32_t l = bo::getU16(length);
    if (l < 4) return HEL_ERR_VALUE;
    i.stripOffsets[k] = at + 4;
    i.stripByteCounts[k] = l - 4;
  }
  return 0;
}

}  // namespace

int32_t hitachiRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  if (capacity < kHeader || fileSize < 0 || !readExact(s, raw, kHeader)) {
    logMsg(-1, MSG_HEADER_CANNOT_READ);
    return HEL_ERR_READ;
  }
  *rawLength = kHeader;
  const uint32_t position = bo::getU32(raw + kParameterPosition);
  if (position != kParameters) {
    // The block read from elsewhere takes its standard place in the copy,
    // which then names that place: written back, the header reads alike.
    uint8_t block[kParameterBlock];
    if (int64_t{position} + kParameterBlock > fileSize || !seekTo(s, position) ||
        !readExact(s, block, kParameterBlock))
      return -1;
    std::memcpy(raw + kParameters, block, kParameterBlock);
    bo::putU32(raw + kParameterPosition, kParameters);
  }
  const int32_t st = fillParameters(h->info, raw, raw + kParameters);
  if (st != 0) return st;
  return readTiles(h, s, raw, bo::getU32(raw + kTable), fileSize, rawLength);
}

int32_t hitachiWrite(RastHeaderObject* h, Stream* s) {
  uint8_t b[kHeader] = {};
  if (h->rawHeader && h->rawLength >= kHeader) {
    std::memcpy(b, h->rawHeader, kHeader);
  } else {
    std::memcpy(b, kMagic, kMagicLength);
    bo::putU32(b + kParameterPosition, kParameters);
  }
  const RastHeaderInfo& i = h->info;
  const time_t now = plat_Time();
  std::tm t{};
  char date[12] = "01/01/00";
  if (localtime_r(&now, &t))
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", (t.tm_mon % 12) + 1, t.tm_mday, t.tm_year % 100);
  std::memcpy(b + kDate, date, 8);
  bo::putU16(b + kRunLength, dataTypeOf(i) == RasterDataType::HitachiRleTiled ? 1 : 0);
  bo::putU32(b + kLines, static_cast<uint32_t>(i.height));
  bo::putU32(b + kWidth, static_cast<uint32_t>(i.width));
  bo::putU32(b + kTileWidth, static_cast<uint32_t>(i.tileWidth));
  bo::putU32(b + kTileLength, static_cast<uint32_t>(i.tileLength));
  bo::putU16(b + kAcross, static_cast<uint16_t>(ceilDiv(i.paddedWidth, i.tileWidth)));
  bo::putU16(b + kDown, static_cast<uint16_t>(ceilDiv(i.paddedLength, i.tileLength)));
  bo::putU16(b + kXRes, static_cast<uint16_t>(i.xResolution));
  bo::putU16(b + kYRes, static_cast<uint16_t>(i.yResolution));
  bo::putU16(b + kPolarity, i.polarity ? 1 : 0);
  for (int k = 0; k < 4; ++k) bo::putDouble(b + kWorld + 8 * k, i.world[k]);
  return doc::writeAll(s, b, kHeader, true);
}

// Hitachi: tiles of 320 lines by 400 pixels over the image's own size.
Layout hitachiLayout(RastHeaderObject& h, RasterDataType, bool) {
  RastHeaderInfo& i = h.info;
  i.tileLength = 320;
  i.tileWidth = 400;
  return {ceilDiv(std::max(i.height, 0), 320) * ceilDiv(std::max(i.width, 0), 400)};
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchHIRFHeader(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < static_cast<int32_t>(hel::kMagicLength) || std::memcmp(p, hel::kMagic, hel::kMagicLength) != 0)
    return 0;
  return hel::code(HeaderFormatId::Hitachi);
}

}  // extern "C"
