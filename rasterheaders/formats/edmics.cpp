/* EDMICS C4 files: a 128-byte header with two image descriptors (the image
 * and a reduced image), each with a directory of Group 4 tiles of 512 x 512
 * pixels. The raw header is the 128 bytes and the image's tile directory.
 * Nothing writes EDMICS files. */
#include <vector>

#include "docsystems.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kHeader = 128;
constexpr uint32_t kMagic = 128;
constexpr uint32_t kImage = 0;
constexpr uint32_t kReduced = 14;
constexpr int32_t kTile = 512;
constexpr uint32_t kPreviewRaw = 5000;

// Fills a header from the descriptor at d of the header and its tile
// directory (4 bytes per tile).
int32_t fillImage(RastHeaderInfo& i, const uint8_t* header, uint32_t d, const uint8_t* dir) {
  const uint8_t* p = header + d;
  const int32_t lines = bo::getU16(p + 4), width = bo::getU16(p + 6) * 8;
  const uint32_t data = bo::getU32BE(p + 8);
  const int32_t tiles = bo::getU16(p + 12);
  setFormat(i, HeaderFormatId::EdmicsC4);
  setDataType(i, RasterDataType::G4TilesMsb);
  i.width = width;
  i.height = lines;
  i.paddedWidth = static_cast<int32_t>(ceilDiv(width, kTile) * kTile);
  i.paddedLength = static_cast<int32_t>(ceilDiv(lines, kTile) * kTile);
  i.tileWidth = i.tileLength = kTile;
  if (!newArrays(i, tiles)) return HEL_ERR_NOMEM;
  i.stripCount = tiles;
  // Each tile index gets its size and an offset that runs on by the sizes
  // in directory order.
  uint64_t at = data;
  for (int32_t k = 0; k < tiles; ++k) {
    const uint16_t index = bo::getU16(dir + 4 * k), size = bo::getU16(dir + 4 * k + 2);
    if (index >= tiles || at > UINT32_MAX) return HEL_ERR_VALUE;
    i.stripOffsets[index] = static_cast<uint32_t>(at);
    i.stripByteCounts[index] = size;
    at += size;
  }
  return 0;
}

// Reads the tile directory of the descriptor at d into dir.
bool readDirectory(Stream* s, const uint8_t* header, uint32_t d, int64_t fileSize, std::vector<uint8_t>& dir) {
  const uint32_t at = bo::getU32(header + d);
  const uint32_t bytes = 4u * bo::getU16(header + d + 12);
  if (int64_t{at} + bytes > fileSize) return false;
  dir.resize(bytes);
  return seekTo(s, at) && readExact(s, dir.data(), bytes);
}

int32_t readPreview(RastHeaderObject* h, Stream* s, const uint8_t* header, int64_t fileSize) {
  std::vector<uint8_t> dir;
  if (!readDirectory(s, header, kReduced, fileSize, dir)) return HEL_ERR_READ;
  RastHeaderObject* p = HEL_AllocateHeader();
  if (!p) return HEL_ERR_NOMEM;
  int32_t st = fillImage(p->info, header, kReduced, dir.data());
  if (st == 0 && !(p->rawHeader = static_cast<uint8_t*>(rmmCalloc(1, kPreviewRaw)))) st = HEL_ERR_NOMEM;
  if (st != 0) {
    HEL_FreeHeader(p);
    return st;
  }
  std::memcpy(p->rawHeader, header, kHeader);
  p->rawLength = kPreviewRaw;
  HEL_FreeHeader(h->preview);
  h->preview = p;
  p->previewType = h->previewType = 2;
  return 0;
}

}  // namespace

int32_t edmicsRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  if (capacity < kHeader || fileSize < 0 || !readExact(s, raw, kHeader)) return -1;
  std::vector<uint8_t> dir;
  if (!readDirectory(s, raw, kImage, fileSize, dir)) return HEL_ERR_READ;
  const uint32_t length = kHeader + static_cast<uint32_t>(dir.size());
  uint8_t* whole = length <= capacity ? raw : growRaw(h, raw, kHeader, length);
  if (!whole) return HEL_ERR_NOMEM;
  if (!dir.empty()) std::memcpy(whole + kHeader, dir.data(), dir.size());
  *rawLength = static_cast<uint16_t>(length);
  int32_t st = fillImage(h->info, whole, kImage, dir.data());
  if (st != 0) return st;
  if (h->previewType == 1 && bo::getU16(whole + kReduced + 12) > 0) return readPreview(h, s, whole, fileSize);
  return 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchEDMICS_C4Header(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < 4 || tarvex::bo::getU32(p) != hel::kMagic) return 0;
  return hel::code(HeaderFormatId::EdmicsC4);
}

}  // extern "C"
