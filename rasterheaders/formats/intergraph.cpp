/* Intergraph raster files: a little-endian header of 512-byte blocks (its
 * length from the words to follow), one strip of data after it, or for the
 * tiled code 65 a tile directory after the header. The six doubles of the
 * transformation are kept in the format area from its ninth byte; its first
 * 32 bits mark the run-length variant with record headers. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "docsystems.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint16_t kMagic = 0x0908;
constexpr uint32_t kBlock = 512;
// The longest header of whole blocks under this limit is 62 * 512 = 31744 bytes, which also fits
// the 16-bit raw length.
constexpr uint32_t kLongest = 32000;
constexpr int32_t kTile = 512;
constexpr uint32_t kTileDirectoryGap = 128;
// The reader uses the first eight bytes of an entry, the offset and the byte count.
constexpr uint32_t kTileEntry = 12;
// The offsets are not evenly spaced: the doubles at 72 and 104 are left out, three being taken on
// either side of the gap between the x and y rows.
constexpr uint32_t kDoubles[6] = {56, 64, 80, 88, 96, 112};
constexpr uint32_t kAreaDoubles = 8;

enum Code : uint16_t { kRaw = 1, kRle = 9, kG3 = 23, kG4 = 24, kTiled = 65 };

struct Orientation {
  uint8_t code;
  int32_t rotation, mirror;
};
// Used in both directions. Code 4 is absent: the reader then leaves rotation and mirror as they
// were, and the writer uses it when no row fits.
constexpr Orientation kOrientations[] = {
    {0, 270, 1}, {1, 270, 0}, {2, 90, 0}, {3, 90, 1}, {5, 0, 1}, {6, 180, 1}, {7, 180, 0},
};

// Shared by the reader and the matcher, so a code the matcher accepts is one the reader can
// handle. On false, t is left unset.
bool typeOfCode(uint16_t code, RasterDataType& t) {
  switch (code) {
    case kRaw: t = RasterDataType::IntergraphRaw; return true;
    case kRle: t = RasterDataType::IntergraphRle; return true;
    case kG3: t = RasterDataType::G3Lsb; return true;
    case kG4: t = RasterDataType::G4MonoLsb; return true;
    case kTiled: t = RasterDataType::G4TilesLsb; return true;
    default: return false;
  }
}

// A negative value is the resolution itself, so -300 gives 300. A positive one divides 25200: 84
// gives 300, while 5 gives 5040, which is out of range and becomes 200. Zero also means 200.
int32_t resolutionOf(int16_t v) {
  if (v == 0) return 200;
  if (v < 0) return -v;
  const int32_t dpi = 25200 / v;
  return dpi < 15 || dpi > 4000 ? 200 : dpi;
}

// The tile directory after the header: offsets from the header's end.
int32_t readTiles(RastHeaderInfo& i, Stream* s, uint32_t headerLength, int64_t fileSize) {
  const int64_t across = ceilDiv(i.width, kTile), down = ceilDiv(i.height, kTile);
  const int64_t count = across * down;
  const int64_t at = int64_t{headerLength} + kTileDirectoryGap;
  // The count is tested first, then the whole directory must lie in the file before the arrays are
  // made.
  if (count > kMaxStrips || at + count * kTileEntry > fileSize) return HEL_ERR_VALUE;
  // Rounding up can leave the signed range: a width of 2147483647 needs 4194304 tiles, or
  // 2147483648 pixels.
  if (across * kTile > INT32_MAX || down * kTile > INT32_MAX) return HEL_ERR_VALUE;
  if (!newArrays(i, count)) return HEL_ERR_NOMEM;
  i.stripCount = static_cast<int32_t>(count);
  i.tileWidth = i.tileLength = kTile;
  i.paddedWidth = static_cast<int32_t>(across * kTile);
  i.paddedLength = static_cast<int32_t>(down * kTile);
  if (!seekTo(s, at)) return -1;
  for (int64_t k = 0; k < count; ++k) {
    uint8_t e[kTileEntry];
    if (!readExact(s, e, kTileEntry)) return -1;
    // The caller passes the header's end as headerLength, so adding it turns the stored offset
    // into a file offset: 512 and a stored 6272 give 6784.
    i.stripOffsets[k] = headerLength + bo::getU32(e);
    i.stripByteCounts[k] = bo::getU32(e + 4);
  }
  return 0;
}

}  // namespace

int32_t intergraphRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  const int32_t base = tell(s);
  // Four bytes are read first because the second word decides how long the rest of the header is.
  if (capacity < kBlock || fileSize < 0 || base < 0 || !readExact(s, raw, 4)) return -1;
  const int32_t words = bo::getU16(raw + 2);
  // The word count leaves out the first two words: 254 gives one block, 510 gives two. Division
  // truncates toward zero, so smaller counts, even 0, still give one block and never less.
  const int64_t length = int64_t{kBlock} * ((words - 254) / 256 + 1);
  if (length > kLongest || length > capacity) return HEL_ERR_VALUE;
  const auto headerLength = static_cast<uint32_t>(length);
  if (!readExact(s, raw + 4, headerLength - 4)) return -1;
  *rawLength = static_cast<uint16_t>(headerLength);
  RastHeaderInfo& i = h->info;
  RasterDataType type;
  if (!typeOfCode(bo::getU16(raw + 4), type)) return HEL_ERR_VALUE;
  setDataType(i, type);
  // The doubles are copied byte for byte, since neither place need be aligned for a double.
  for (int k = 0; k < 6; ++k) std::memcpy(i.formatArea + kAreaDoubles + 8 * k, raw + kDoubles[k], 8);
  if (type == RasterDataType::IntergraphRle) areaSet(i, 0, raw[195] == 1 ? 1 : 0);
  const int32_t width = bo::getI32(raw + 184), lines = bo::getI32(raw + 188);
  if (width < 0 || lines < 0) return HEL_ERR_VALUE;
  i.width = i.paddedWidth = width;
  i.height = i.paddedLength = lines;
  i.xResolution = i.yResolution = resolutionOf(bo::getI16(raw + 192));
  for (const Orientation& o : kOrientations) {
    if (o.code != raw[194]) continue;
    i.rotation = o.rotation;
    i.mirror = o.mirror;
  }
  // The start position is included so that the directory and the tiles are found from the
  // beginning of the file.
  if (type == RasterDataType::G4TilesLsb) return readTiles(i, s, base + headerLength, fileSize);
  const int64_t data = int64_t{base} + headerLength;
  // The strip runs to the end of the file: 10512 bytes with a 512-byte header leave 10000. The
  // lower bound stops a negative difference from turning into a huge unsigned size.
  return doc::singleStrip(i, static_cast<uint32_t>(data), static_cast<uint32_t>(std::max<int64_t>(fileSize - data, 0)))
             ? 0
             : HEL_ERR_NOMEM;
}

int32_t intergraphWrite(RastHeaderObject* h, Stream* s) {
  std::vector<uint8_t> b(kBlock);
  // A kept header of at least one block is the starting point, so fields not set below survive,
  // its length word among them. A fresh block gets 254, the count for a single block.
  if (h->rawHeader && h->rawLength >= kBlock) b.assign(h->rawHeader, h->rawHeader + h->rawLength);
  bo::putU16(b.data(), kMagic);
  if (!h->rawHeader || h->rawLength < kBlock) bo::putU16(b.data() + 2, 254);
  const RastHeaderInfo& i = h->info;
  const RasterDataType type = dataTypeOf(i);
  uint16_t code = kG4;
  if (type == RasterDataType::IntergraphRaw) code = kRaw;
  // Both run-length types share code 9; byte 195, taken from the format area below, tells them
  // apart.
  if (type == RasterDataType::IntergraphRle || type == RasterDataType::IntergraphRle9) code = kRle;
  bo::putU16(b.data() + 4, code);
  bo::putU32(b.data() + 184, static_cast<uint32_t>(i.width));
  bo::putU32(b.data() + 188, static_cast<uint32_t>(i.height));
  // Written negative so that resolutionOf takes it as the resolution itself: 300 is stored as -300
  // and read back as 300. The clamp keeps the value within 16 signed bits.
  bo::putU16(b.data() + 192, static_cast<uint16_t>(-std::clamp(i.xResolution, 0, 32767)));
  // Stands for no rotation and no mirror, which has no row in the table.
  uint8_t orientation = 4;
  for (const Orientation& o : kOrientations)
    if (o.rotation == i.rotation && o.mirror == (i.mirror ? 1 : 0)) orientation = o.code;
  b[194] = orientation;
  b[195] = areaGet(i, 0) == 1 ? 1 : 0;
  return doc::writeAll(s, b.data(), static_cast<uint32_t>(b.size()), true);
}

// Intergraph: RLE9 data is marked in the format area.
Layout intergraphLayout(RastHeaderObject& h, RasterDataType type, bool) {
  // intergraphWrite copies this word into byte 195, so the layout has to be settled before the
  // header is written.
  if (type == RasterDataType::IntergraphRle9) areaSet(h.info, 0, 1);
  return {};
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchIntergraphHeader(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < 6 || tarvex::bo::getU16(p) != hel::kMagic) return 0;
  RasterDataType t;
  return hel::typeOfCode(tarvex::bo::getU16(p + 4), t) ? hel::code(HeaderFormatId::Intergraph) : 0;
}

// The calibration of an Intergraph raster: c0..c5 are the kept affine
// doubles (x pixel size, x shear, left edge; y shear, y pixel size, top
// edge), c6..c11 zero. -1 for a header of another format.
TARVEX_API int32_t hel_QueryCalibration(RastHeaderObject* header, double* calibration) {
  if (header == nullptr || calibration == nullptr ||
      header->info.formatId != static_cast<int32_t>(HeaderFormatId::Intergraph))
    return -1;
  // All twelve are cleared first, because the copy below fills just the first six.
  for (int k = 0; k < 12; ++k) calibration[k] = 0.0;
  for (int k = 0; k < 6; ++k)
    std::memcpy(&calibration[k], header->info.formatArea + hel::kAreaDoubles + 8 * k, sizeof(double));
  return 0;
}

}  // extern "C"
