/* FileNet image files, tiled (a directory of images, each with a 40-byte
 * header) and banded (an 8-byte header and a directory of 64-row bands).
 * Everything is big-endian. The header library reads and writes the headers;
 * the pipeline's FileNet stages move the strips and write the directories. */
#include <algorithm>

#include "../formatrow.h"
#include "docsystems.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

// Stands at the start of the file, where the recogniser tests it, and at the start of each image
// header, where fillImage tests it and fileNetWrite puts it.
constexpr uint32_t kMagic = 0x12345678;
constexpr uint32_t kImageHeader = 40;
constexpr uint32_t kEntry = 12;
// Also sizes the entries array in fileNetRead, so a count from the file must be checked against it
// before the array is filled.
constexpr uint32_t kLargestDirectory = 80;  // entries the recogniser accepts
constexpr uint32_t kBandedHeader = 8;
constexpr int32_t kBandRows = 64;
constexpr int32_t kMaxBands = 1024;

enum class ImageKind : uint32_t { Reduced = 0, Full = 1 };

// One directory entry. The offset counts from the start of the file and points to the image's
// 40-byte header, not to its data.
struct DirEntry {
  uint32_t kind, offset, length;
};

// Fills a header from an image's 40-byte header. asOneTile: the reduced
// image of a preview, read as one tile.
int32_t fillImage(RastHeaderInfo& i, const uint8_t* b, uint32_t offset, bool asOneTile) {
  if (bo::getU32BE(b) != kMagic) return HEL_ERR_READ;
  const uint16_t orient = bo::getU16BE(b + 12);
  const int32_t width = bo::getI32BE(b + 24), lines = bo::getI32BE(b + 28);
  const int32_t tileWidth = bo::getI32BE(b + 32), tileLength = bo::getI32BE(b + 36);
  if (width < 0 || lines < 0 || tileWidth < 0 || tileLength < 0) return HEL_ERR_VALUE;
  setFormat(i, HeaderFormatId::FileNet);
  setDataType(i, RasterDataType::FileNetTiled);
  i.rotation = doc::fileNetRotation(orient);
  // Bit 2 is the mirror flag: an orientation word of 6 gives mirror 1. fileNetWrite sets the same
  // bit by adding 4 to the rotation code.
  i.mirror = (orient >> 2) & 1;
  areaSet(i, 0, (bo::getU16BE(b + 14) & 3) * 90);
  i.xResolution = i.yResolution = bo::getI32BE(b + 16);
  i.width = i.paddedWidth = width;
  i.height = i.paddedLength = lines;
  const uint32_t data = offset + kImageHeader;
  // A tile size of 0 means an image that is not tiled. It must leave here, as the count below
  // divides by both tile sizes.
  if (asOneTile || tileWidth == 0 || tileLength == 0) return doc::singleStrip(i, data, 0) ? 0 : HEL_ERR_NOMEM;
  // The count is a 16-bit field of the format.
  const int64_t count = (ceilDiv(width, tileWidth) * ceilDiv(lines, tileLength)) & 0xFFFF;
  if (!newArrays(i, count)) return HEL_ERR_NOMEM;
  i.stripCount = static_cast<int32_t>(count);
  // The count comes from the sizes alone: 2550 x 3300 in tiles of 1024 x 1024 makes 3 x 4 = 12
  // strips. The image header gives only the place of the first one, right behind itself.
  i.stripOffsets[0] = data;
  i.tileWidth = tileWidth;
  i.tileLength = tileLength;
  return 0;
}

// The reduced image as the header's preview, when one was asked for.
int32_t readPreview(RastHeaderObject* h, Stream* s, const DirEntry& e, int64_t fileSize) {
  uint8_t b[kImageHeader];
  // The sum is taken in 64 bits, so an offset near 4 GB cannot wrap round and pass the test.
  if (int64_t{e.offset} + kImageHeader > fileSize || !seekTo(s, e.offset) || !readExact(s, b, sizeof b))
    return HEL_ERR_READ;
  RastHeaderObject* p = HEL_AllocateHeader();
  if (!p) return HEL_ERR_NOMEM;
  int32_t st = fillImage(p->info, b, e.offset, true);
  if (st == 0) {
    p->rawHeader = static_cast<uint8_t*>(rmmCalloc(1, kImageHeader));
    if (!p->rawHeader) st = HEL_ERR_NOMEM;
  }
  // Until it is hung on h, the new header belongs to this function and is freed on failure.
  if (st != 0) {
    HEL_FreeHeader(p);
    return st;
  }
  std::memcpy(p->rawHeader, b, kImageHeader);
  p->rawLength = kImageHeader;
  // The old preview goes only once the new one is complete, so a failure above leaves h as it was.
  HEL_FreeHeader(h->preview);
  h->preview = p;
  p->previewType = 2;
  // The 1 that fileNetRead takes as a request for a preview becomes 2 once the preview is there.
  h->previewType = 2;
  return 0;
}

// The resolution of a banded header's code; 0 for the codes refused.
int32_t bandedResolution(uint32_t code) {
  // The index is the upper half of the header's second byte, less its top bit: 0x20 gives code 2,
  // thus 300. Codes 5 to 7 give 0, which bandedRead refuses.
  constexpr int32_t kDpi[8] = {200, 200, 300, 400, 100, 0, 0, 0};
  return kDpi[code & 7];
}

}  // namespace

int32_t fileNetRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  uint8_t count[4];
  // The file's directory starts the file.
  if (capacity < kImageHeader || fileSize < 8 || !seekTo(s, 4) || !readExact(s, count, 4)) return HEL_ERR_READ;
  const uint32_t n = bo::getU32BE(count);
  if (n > kLargestDirectory || 8 + int64_t{n} * kEntry > fileSize) return HEL_ERR_READ;
  DirEntry entries[kLargestDirectory];
  int64_t end = 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t e[kEntry];
    if (!readExact(s, e, kEntry)) return HEL_ERR_READ;
    entries[k] = {bo::getU32BE(e), bo::getU32BE(e + 4), bo::getU32BE(e + 8)};
    // Entries must lie in rising order without overlap: after one at 100 of length 50, the next
    // may start at 150 but not at 149.
    if (entries[k].offset < end) return HEL_ERR_READ;
    end = int64_t{entries[k].offset} + entries[k].length;
  }
  const DirEntry* image = nullptr;
  const DirEntry* reduced = nullptr;
  for (uint32_t k = 0; k < n; ++k) {
    // The first entry of each kind is taken; later ones and other kinds are passed over. A full
    // image is required, a reduced one is not.
    if (!image && entries[k].kind == static_cast<uint32_t>(ImageKind::Full)) image = &entries[k];
    if (!reduced && entries[k].kind == static_cast<uint32_t>(ImageKind::Reduced)) reduced = &entries[k];
  }
  if (!image) return HEL_ERR_READ;
  if (int64_t{image->offset} + kImageHeader > fileSize || !seekTo(s, image->offset) ||
      !readExact(s, raw, kImageHeader))
    return HEL_ERR_READ;
  *rawLength = kImageHeader;
  int32_t st = fillImage(h->info, raw, image->offset, false);
  if (st != 0) return st;
  if (h->previewType == 1 && reduced) {
    st = readPreview(h, s, *reduced, fileSize);
    if (st != 0) return st;
    // Reading the preview moved the stream, so it goes back to the start of the full image's data,
    // where it stands when no preview is read.
    if (!seekTo(s, int64_t{image->offset} + kImageHeader)) return HEL_ERR_READ;
  }
  return 0;
}

int32_t fileNetWrite(RastHeaderObject* h, Stream* s) {
  uint8_t b[kImageHeader] = {};
  // Starting from the raw header carries over the bytes not set below, 4 to 11 and 20 to 23;
  // without one they are 0.
  if (h->rawHeader) std::memcpy(b, h->rawHeader, std::min<uint32_t>(h->rawLength, kImageHeader));
  const RastHeaderInfo& i = h->info;
  bo::putU32BE(b, kMagic);
  bo::putU16BE(b + 12, static_cast<uint16_t>(doc::fileNetRotationCode(i.rotation) | (i.mirror ? 4 : 0)));
  bo::putU16BE(b + 14, 0);
  // The format has one resolution for both directions, so only the horizontal one is stored.
  bo::putU32BE(b + 16, static_cast<uint32_t>(i.xResolution));
  bo::putU32BE(b + 24, static_cast<uint32_t>(i.paddedWidth));
  bo::putU32BE(b + 28, static_cast<uint32_t>(i.paddedLength));
  bo::putU32BE(b + 32, static_cast<uint32_t>(i.tileWidth));
  bo::putU32BE(b + 36, static_cast<uint32_t>(i.tileLength));
  return doc::writeAll(s, b, kImageHeader, true);
}

// Reads the 8 fixed bytes first, because only they tell how long the directory is, then header and
// directory together into the grown raw header.
int32_t bandedRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  const int32_t base = tell(s);
  if (capacity < kBandedHeader || fileSize < 0 || base < 0 || !readExact(s, raw, kBandedHeader)) return -1;
  const int32_t bands = bo::getU16BE(raw + 2);
  const uint32_t length = kBandedHeader + 4 * static_cast<uint32_t>(bands);
  // The band limit keeps the length at 8 + 4 x 1024 = 4104 bytes or less, which fits the 16-bit
  // rawLength.
  if (bands < 1 || bands > kMaxBands || base + int64_t{length} > fileSize) return HEL_ERR_READ;
  uint8_t* table = growRaw(h, raw, kBandedHeader, length);
  if (!table) return HEL_ERR_NOMEM;
  if (!seekTo(s, base) || !readExact(s, table, length)) return -1;
  *rawLength = static_cast<uint16_t>(length);
  RastHeaderInfo& i = h->info;
  const int32_t dpi = bandedResolution(table[1] >> 4);
  if (dpi == 0) return HEL_ERR_READ;
  setDataType(i, RasterDataType::FileNetBanded);
  i.xResolution = i.yResolution = dpi;
  i.width = i.paddedWidth = i.tileWidth = bo::getU16BE(table + 4);
  i.height = i.paddedLength = bo::getU16BE(table + 6);
  // The nominal height of a band; each directory entry's own row count is kept in its FileNetBand.
  i.tileLength = kBandRows;
  if (!newArrays(i, bands)) return HEL_ERR_NOMEM;
  i.stripCount = bands;
  // The band list, in file order; the strips follow the directory.
  FileNetBand** tail = reinterpret_cast<FileNetBand**>(&i.bandData);
  // The directory holds lengths but no offsets, so these are summed up: with base 0 and two bands
  // the first strip is at 16, and if it has 500 bytes the second is at 516.
  uint32_t at = base + length;
  for (int32_t k = 0; k < bands; ++k) {
    const uint8_t* e = table + kBandedHeader + 4 * k;
    auto* band = static_cast<FileNetBand*>(rmmCalloc(1, sizeof(FileNetBand)));
    if (!band) return HEL_ERR_READ;
    band->type = e[0];
    band->rows = e[1];
    band->length = bo::getU16BE(e + 2);
    *tail = band;
    // Pointing tail at the last link appends each band without walking the list and keeps the
    // file's order.
    tail = &band->next;
    i.stripOffsets[k] = at;
    i.stripByteCounts[k] = band->length;
    at += band->length;
  }
  return 0;
}

int32_t bandedWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  uint8_t b[kBandedHeader] = {2};
  // These are the codes of bandedResolution already shifted by four bits: 32 is code 2, 300.
  // Resolutions not named here get 16, code 1, which reads back as 200.
  uint32_t resolution = 16;
  if (i.xResolution == 100) resolution = 64;
  if (i.xResolution == 300) resolution = 32;
  if (i.xResolution == 400) resolution = 48;
  b[1] = static_cast<uint8_t>(doc::fileNetRotationCode(i.rotation) | (i.mirror ? 4 : 0) | resolution);
  bo::putU16BE(b + 2, static_cast<uint16_t>(i.stripCount));
  bo::putU16BE(b + 4, static_cast<uint16_t>(i.paddedWidth));
  bo::putU16BE(b + 6, static_cast<uint16_t>(i.paddedLength));
  return doc::writeAll(s, b, kBandedHeader, true);
}

// FileNet (tiled and banded): one tile when a preview is to be written, else
// 1024 x 1024 tiles; the band list is given up.
Layout fileNetLayout(RastHeaderObject& h, RasterDataType, bool) {
  RastHeaderInfo& i = h.info;
  Layout l;
  if (h.previewType == 1) {
    i.tileLength = i.paddedLength;
    i.tileWidth = i.paddedWidth;
    l.count = 1;
  } else {
    i.tileLength = i.tileWidth = 1024;
    // A negative size counts as 0 and gives no tiles.
    l.count = ceilDiv(std::max(i.paddedWidth, 0), 1024) * ceilDiv(std::max(i.paddedLength, 0), 1024);
  }
  // The list describes 64-row bands, which no longer match the tile sizes set above.
  freeBandData(i);
  return l;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchFNTHeader(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < 8 || tarvex::bo::getU32BE(p) != hel::kMagic) return 0;
  return tarvex::bo::getU32BE(p + 4) <= hel::kLargestDirectory ? hel::code(HeaderFormatId::FileNet) : 0;
}

TARVEX_API int32_t hel_MatchBandedHeader(Stream*, const uint8_t* p, int32_t n) {
  namespace bo = tarvex::bo;
  if (!p || n < 8 || p[0] != 2) return 0;
  const int32_t bands = bo::getU16BE(p + 2), width = bo::getU16BE(p + 4), lines = bo::getU16BE(p + 6);
  if (width == 0 || bands < 1 || bands > hel::kMaxBands) return 0;
  // The format has no magic number beyond the leading 2, so the fields must agree: 10 bands allow
  // 576 to 640 lines.
  if (lines < 64 * (bands - 1) || lines > 64 * bands) return 0;
  return hel::code(HeaderFormatId::FileNetBanded);
}

}  // extern "C"
