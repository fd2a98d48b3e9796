/* Formtek raster files (big-endian): a 64-byte header whose offset at 60
 * leads through a 12-byte record to the image record, followed by one
 * 12-byte entry per Group 4 tile. The header is written back as it was read. */
#include "docsystems.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kHeader = 64;
constexpr uint32_t kLink = 12;
constexpr uint32_t kImageRecord = 92;
constexpr uint32_t kTileEntry = 12;
constexpr uint16_t kGroup4 = 4;
// The first offset past the byte that follows the header. Only the recogniser applies these two
// limits; formtekRead relies on its seeks and reads failing.
constexpr uint32_t kLowestLink = 65;
constexpr uint32_t kHighestLink = (1u << 24) - 1;

}  // namespace

// Follows two offsets, header to link record to image record, and then reads the tile entries.
// Only the 64-byte header is kept as raw header.
int32_t formtekRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  if (capacity < kHeader || fileSize < 0 || !readExact(s, raw, kHeader)) return -1;
  *rawLength = kHeader;
  uint8_t link[kLink], image[kImageRecord];
  const uint32_t linkAt = bo::getU32BE(raw + 60);
  if (!seekTo(s, linkAt) || !readExact(s, link, kLink)) return HEL_ERR_VALUE;
  const uint32_t imageAt = bo::getU32BE(link + 4);
  if (!seekTo(s, imageAt) || !readExact(s, image, kImageRecord)) return HEL_ERR_VALUE;
  RastHeaderInfo& i = h->info;
  const int32_t width = bo::getI32BE(image + 64), lines = bo::getI32BE(image + 68);
  const int32_t tileLength = bo::getI32BE(image + 72), tileWidth = bo::getI32BE(image + 76);
  // Tile sizes of 0 are refused here because the next line divides by them.
  if (width < 0 || lines < 0 || tileLength <= 0 || tileWidth <= 0) return HEL_ERR_VALUE;
  const int64_t across = ceilDiv(width, tileWidth), down = ceilDiv(lines, tileLength);
  const int64_t count = across * down;
  // The padded size is whole tiles: 2550 x 3300 in tiles of 512 x 512 takes 5 across and 7 down,
  // so 35 entries and 2560 x 3584 pixels. In 64 bits the products cannot overflow before they are
  // checked.
  const int64_t paddedWidth = across * tileWidth, paddedLength = down * tileLength;
  // Every tile entry lies in the file.
  if (paddedWidth > INT32_MAX || paddedLength > INT32_MAX || count > kMaxStrips ||
      int64_t{imageAt} + kImageRecord + count * kTileEntry > fileSize)
    return HEL_ERR_VALUE;
  setDataType(i, RasterDataType::G4TilesMsb);
  i.width = width;
  i.height = lines;
  i.paddedWidth = static_cast<int32_t>(paddedWidth);
  i.paddedLength = static_cast<int32_t>(paddedLength);
  i.tileWidth = tileWidth;
  i.tileLength = tileLength;
  if (!newArrays(i, count)) return HEL_ERR_NOMEM;
  i.stripCount = static_cast<int32_t>(count);
  // The entries follow the image record directly, and the stream still stands there after the read
  // of that record; nothing in between may move it.
  for (int64_t k = 0; k < count; ++k) {
    uint8_t e[kTileEntry];
    if (!readExact(s, e, kTileEntry)) return HEL_ERR_VALUE;
    // A single tile of another coding refuses the whole image, though the sizes and earlier strips
    // are already filled in.
    if (bo::getU16BE(e + 8) != kGroup4) return doc::refuse(HEL_ERR_VALUE, MSG_HEADER_UNSUPPORTED_TYPE);
    i.stripOffsets[k] = bo::getU32BE(e);
    i.stripByteCounts[k] = bo::getU32BE(e + 4);
  }
  return 0;
}

int32_t formtekWrite(RastHeaderObject* h, Stream* s) { return doc::writeRawUnchanged(h, s); }

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchFormtekHeader(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < 64) return 0;
  const uint32_t link = tarvex::bo::getU32BE(p + 60);
  if (link < hel::kLowestLink || link > hel::kHighestLink) return 0;
  // The bytes before the two tags, 0 and 8, are not compared.
  if (std::memcmp(p + 1, "HM_", 3) != 0 || std::memcmp(p + 9, "FD_", 3) != 0) return 0;
  return hel::code(HeaderFormatId::Formtek);
}

}  // extern "C"
