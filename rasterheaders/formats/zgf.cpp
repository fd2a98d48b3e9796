/* ZGF multi-page files: a small file header, then a directory of fixed-size
 * page records, each with its page's size, coding, resolution, position,
 * colour map and data offset. Every page becomes a header of its own; the
 * first fills the caller's header and the others hang from it as next
 * pages. Offsets count from the file's first byte. Nothing writes ZGF. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"
#include "printable.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint8_t kMagic[4] = {0xDE, 0xBC, 0x9A, 0x78};
constexpr uint8_t kTemplate[10] = {0xDE, 0xBC, 0x9A, 0x78, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kFileHeader = 40;
// The fields a page record gives lie in its first 68 bytes; records longer
// than 65535 bytes are refused.
constexpr uint32_t kFieldsUsed = 68;
constexpr uint32_t kLargestRecord = 65535;
constexpr int32_t kMaxColours = 256;

// What a page's coding makes of its header.
struct Coding {
  bool skipped;
  RasterDataType type;
  int32_t rotation, mirror, polarity, count;
};
constexpr Coding kCodings[9] = {
    {false, RasterDataType::RawMsb, 0, 0, 1, 1},
    {false, RasterDataType::BmpRle8, 180, 1, 1, 1},
    {false, RasterDataType::G3Msb, 0, 0, 0, 1},
    {false, RasterDataType::G4StripsLsb, 0, 0, 1, 0},
    {true, RasterDataType::None, 0, 0, 0, 0},
    {false, RasterDataType::Pcx, 0, 0, 1, 0},
    {false, RasterDataType::PackBits, 0, 0, 1, 0},
    {false, RasterDataType::G3TwoDLsb, 0, 0, 1, 0},
    {true, RasterDataType::None, 0, 0, 0, 0},
};

// The page's colour table: bits per pixel, colour count and the kept value
// from the record, and the colour map when the record points at one.
int32_t readColours(RastHeaderInfo& i, Stream* s, const uint8_t* r, int64_t fileSize) {
  if (!i.palette || !i.palette->colours) {
    ColourTable* fresh = QEL_CLOR_Alloc(kMaxColours);
    if (!fresh) return -1;
    QEL_CLOR_Free(i.palette);
    i.palette = fresh;
  }
  ColourTable* p = i.palette;
  const int32_t bits = bo::getU16(r + 30);
  int64_t colours = std::clamp<int64_t>(bo::getI32(r + 44), 0, kMaxColours);
  p->bitsPerPixel = bits;
  p->copiedValue1 = bo::getI32(r + 48);
  if (bits == 1 && colours == 0) colours = 2;
  p->colourCount = static_cast<int32_t>(colours);
  std::fill(p->colours, p->colours + std::min(p->capacity, kMaxColours), 0u);
  const uint32_t mapAt = bo::getU32(r + 56);
  if (mapAt == 0) return 0;
  uint8_t map[3 * kMaxColours];
  const auto bytes = static_cast<uint32_t>(3 * colours);
  if (int64_t{mapAt} + bytes > fileSize || !seekTo(s, mapAt) || !readExact(s, map, bytes)) return -1;
  for (int64_t k = 0; k < colours; ++k) {
    const uint8_t* c = map + 3 * k;
    p->colours[k] = static_cast<uint32_t>(c[2]) | static_cast<uint32_t>(c[0]) << 8 |
                    static_cast<uint32_t>(c[1]) << 16;
  }
  p->colourCount = static_cast<int32_t>(std::max<int64_t>(colours, 4));
  return 0;
}

// Fills a page's header from its record.
int32_t readPage(RastHeaderInfo& i, Stream* s, const uint8_t* r, const Coding& c, int64_t fileSize) {
  setFormat(i, HeaderFormatId::Zgf);
  setDataType(i, c.type);
  i.rotation = c.rotation;
  i.mirror = c.mirror;
  i.polarity = c.polarity;
  i.stripCount = c.count;
  i.stripByteCounts[0] = 0;
  i.pageNumber = bo::getI16(r);
  i.positionX = bo::getI32(r + 8);
  i.positionY = bo::getI32(r + 12);
  const int32_t width = bo::getI32(r + 20), lines = bo::getI32(r + 24);
  const int64_t padded = ceilDiv(width, 32) * 32;
  if (width < 0 || lines < 0 || padded > INT32_MAX) return -1;
  i.width = i.tileWidth = width;
  i.paddedWidth = static_cast<int32_t>(padded);
  i.height = i.tileLength = i.paddedLength = lines;
  i.xResolution = bo::getI32(r + 36);
  i.yResolution = bo::getI32(r + 40);
  if (i.xResolution == 0 || i.yResolution == 0) i.xResolution = i.yResolution = 200;
  const uint32_t data = bo::getU32(r + 64);
  if (data > fileSize) return -1;
  i.stripOffsets[0] = data;
  return readColours(i, s, r, fileSize);
}

}  // namespace

const HeaderTemplate kZgfTemplate = {sizeof kTemplate, kTemplate};

int32_t zgfRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  if (capacity < kFileHeader || fileSize < 0 || !readExact(s, raw, kFileHeader)) return -1;
  const uint32_t count = bo::getU32(raw + 10), size = bo::getU32(raw + 22), first = bo::getU32(raw + 26);
  if (size > kLargestRecord || size < kFieldsUsed) return -1;
  *rawLength = static_cast<uint16_t>(std::min<int64_t>(int64_t{first} + int64_t{count} * size, 65535));
  std::vector<uint8_t> record(size);
  RastHeaderObject* last = nullptr;  // the page kept last
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t at = int64_t{first} + int64_t{k} * size;
    // Every record must lie in the file: the loop ends with the file.
    if (at + size > fileSize || !seekTo(s, at) || !readExact(s, record.data(), size)) return -1;
    const uint32_t coding = bo::getU32(record.data() + 32);
    if (coding >= std::size(kCodings)) return -1;
    const Coding& c = kCodings[coding];
    if (c.skipped) continue;
    RastHeaderObject* page = last ? HEL_AllocateHeader() : h;
    if (!page) return 0;
    const int32_t st = readPage(page->info, s, record.data(), c, fileSize);
    if (st != 0) {
      if (page != h) HEL_FreeHeader(page);
      return st;
    }
    if (last) HEL_SetNext(last, page);
    last = page;
  }
  return 0;
}

int32_t zgfWrite(RastHeaderObject*, Stream*) { return 0; }

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchZGFHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 4) return 0;
  return std::memcmp(probe, hel::kMagic, 4) == 0 ? hel::code(HeaderFormatId::Zgf) : 0;
}

}  // extern "C"
