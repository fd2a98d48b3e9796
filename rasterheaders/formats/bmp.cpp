/* Windows bitmaps: BMP files (the 14-byte file header and a 40-byte or
 * 12-byte info header, or a larger one read by its first 40 bytes) and bare
 * bitmap info headers, as other formats embed them. Lines are stored
 * bottom-up. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kBmpRaw = kFileHeader + kInfoHeader;

// The info headers that grew from the 40-byte one (with colour masks, and
// the version 4 and 5 headers with colour spaces, as current writers make
// them by default): their first 40 bytes are the 40-byte header, and the
// colours follow the whole header.
bool grownInfoHeader(uint32_t size) { return size == 52 || size == 56 || size == 108 || size == 124; }

bool infoHeaderMatches(const uint8_t* p, int32_t bytes, bool bare) {
  if (bytes < 12) return false;
  const uint32_t size = getU32(p);
  if ((size == kInfoHeader || (!bare && grownInfoHeader(size))) && bytes >= 20) {
    const uint16_t planes = getU16(p + 12), bits = getU16(p + 14);
    const uint32_t compression = getU32(p + 16);
    if (planes != 1) return false;
    if (compression == 0 || compression == 1)
      return bits == 8 || bits == 4 || bits == 1 || (!bare && bits == 24);
    if (compression == 2) return bits == 4 || bits == 1;
    return false;
  }
  if (size == kCoreHeader) {
    const uint16_t planes = getU16(p + 8), bits = getU16(p + 10);
    return planes == 1 && (bits == 8 || bits == 4 || bits == 1 || (!bare && bits == 24));
  }
  return false;
}

// What a reader knows of the info header it has read.
struct Info {
  bool core = false;
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0, coloursUsed = 0;
};

Info infoOf(const uint8_t* p) {
  Info n;
  n.core = getU32(p) == kCoreHeader;
  if (n.core) {
    n.width = getU16(p + 4);
    n.height = getU16(p + 6);
    n.bits = getU16(p + 10);
  } else {
    n.width = static_cast<int32_t>(getU32(p + 4));
    n.height = static_cast<int32_t>(getU32(p + 8));
    n.bits = getU16(p + 14);
    n.compression = getU32(p + 16);
    n.coloursUsed = getU32(p + 32);
  }
  return n;
}

// Fills the header from an info header and reads the colours that follow it
// at the stream's position. embedded: the rules of a bare info header.
int32_t readInfo(RastHeaderObject* h, Stream* s, const Info& n, bool embedded) {
  RastHeaderInfo& i = h->info;
  switch (n.compression) {
    case 0: setDataType(i, RasterDataType::RawMsb); break;
    case 1: setDataType(i, RasterDataType::BmpRle8); break;
    case 2: setDataType(i, RasterDataType::BmpRle4); break;
    default: return refuse(-1, MSG_HEADER_RUN_LENGTH);
  }
  // A top-down bitmap (negative height) or an empty one is refused.
  if (n.width < 1 || n.height < 1 || n.width > INT32_MAX || n.height > INT32_MAX)
    return HEL_ERR_VALUE;
  i.width = static_cast<int32_t>(n.width);
  i.height = i.paddedLength = static_cast<int32_t>(n.height);
  i.stripCount = 1;
  i.rotation = 180;
  i.mirror = 1;
  i.polarity = 1;
  i.bytesPerLine = 0;
  i.xResolution = i.yResolution = 200;
  int32_t entries = 0, bits = 0;
  int64_t padded = n.width;
  switch (n.bits) {
    case 24:
      entries = 1 << 24;
      bits = 24;
      i.bytesPerLine = static_cast<int32_t>(std::min<int64_t>((3 * n.width + 3) & ~int64_t{3}, INT32_MAX));
      break;
    case 8:
      entries = 256;
      bits = 8;
      padded = (n.width + 3) & ~int64_t{3};
      break;
    case 4:
      entries = 16;
      bits = dataTypeOf(i) == RasterDataType::BmpRle4 ? 8 : 4;
      padded = (n.width + 7) & ~int64_t{7};
      break;
    case 1:
      entries = 2;
      bits = 1;
      padded = (n.width + 31) & ~int64_t{31};
      break;
    default:
      return refuse(-1, MSG_HEADER_COLOURS, n.bits);
  }
  i.paddedWidth = static_cast<int32_t>(std::min<int64_t>(padded, INT32_MAX));
  if (!n.core && n.coloursUsed > 0 && entries <= 256 && n.coloursUsed < static_cast<uint32_t>(entries))
    entries = static_cast<int32_t>(n.coloursUsed);
  if (!newPalette(i, entries, bits)) return HEL_ERR_NOMEM;
  if (n.bits <= 8) {
    ColourTable* p = i.palette;
    const uint32_t size = n.core ? 3 : 4;
    const int32_t count = p->colours ? std::min(entries, p->capacity) : 0;
    uint8_t c[4];
    for (int32_t k = 0; k < count; ++k) {
      if (!readExact(s, c, size)) return HEL_ERR_VALUE;
      p->colours[k] = colour(c[2], c[1], c[0]);
    }
    QEL_CLOR_Test_Greyscale(p);
    const bool lightFirst = count > 0 && blueOf(p->colours[0]) > 128;
    if (embedded ? n.bits == 1 && lightFirst : n.coloursUsed == 2 && lightFirst) i.polarity = 0;
  }
  return 0;
}

// The data of a bitmap: from offset to the end of the file.
int32_t setData(RastHeaderInfo& i, Stream* s, int64_t base, int64_t offset) {
  const int64_t end = streamSize(s);
  if (end < 0 || offset < 0 || base + offset > end) return HEL_ERR_VALUE;
  i.stripOffsets[0] = static_cast<uint32_t>(offset);
  i.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - base - offset, UINT32_MAX));
  return seekTo(s, base + offset) ? 0 : HEL_ERR_VALUE;
}

}  // namespace

int32_t bmpRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kBmpRaw) return -1;
  const int32_t base = tell(s);
  if (base < 0) return HEL_ERR_VALUE;
  uint8_t magic[2];
  if (!readExact(s, magic, 2) || !seekTo(s, base)) return HEL_ERR_VALUE;
  setFormat(h->info, HeaderFormatId::Bmp);
  if (magic[0] != 'B' || magic[1] != 'M') {
    // A bare info header handed to this format.
    if (!readExact(s, raw + kFileHeader, kInfoHeader)) return HEL_ERR_VALUE;
    *rawLength = kBmpRaw;
    Info n = infoOf(raw + kFileHeader);
    if (n.core) return HEL_ERR_VALUE;
    int32_t st = readInfo(h, s, n, false);
    if (st != 0) return st;
    const int32_t here = tell(s);
    return here < base ? HEL_ERR_VALUE : setData(h->info, s, base, here - base);
  }
  if (!readExact(s, raw, kFileHeader + kCoreHeader)) return HEL_ERR_VALUE;
  uint32_t length = kFileHeader + kCoreHeader;
  if (getU32(raw + kFileHeader) != kCoreHeader) {
    if (!readExact(s, raw + length, kBmpRaw - length)) return HEL_ERR_VALUE;
    length = kBmpRaw;
  }
  *rawLength = static_cast<uint16_t>(length);
  Info n = infoOf(raw + kFileHeader);
  // The colours follow the info header: after a grown header, its first 40
  // bytes are kept as the 40-byte header they are.
  const uint32_t infoSize = getU32(raw + kFileHeader);
  if (grownInfoHeader(infoSize)) {
    putU32(raw + kFileHeader, kInfoHeader);
    if (!seekTo(s, int64_t{base} + kFileHeader + infoSize)) return HEL_ERR_VALUE;
  }
  int32_t st = readInfo(h, s, n, false);
  if (st != 0) return st;
  return setData(h->info, s, base, getU32(raw + 10));
}

int32_t bltRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kInfoHeader) return -1;
  const int32_t base = tell(s);
  if (base < 0 || !readExact(s, raw, kCoreHeader)) return HEL_ERR_VALUE;
  uint32_t length = kCoreHeader;
  if (getU32(raw) != kCoreHeader) {
    if (!readExact(s, raw + length, kInfoHeader - length)) return HEL_ERR_VALUE;
    length = kInfoHeader;
  }
  *rawLength = static_cast<uint16_t>(length);
  setFormat(h->info, HeaderFormatId::EmbeddedBmp);
  Info n = infoOf(raw);
  if (!n.core && n.coloursUsed > 256) return HEL_ERR_VALUE;
  int32_t st = readInfo(h, s, n, true);
  if (st != 0) return st;
  // The data follows the colours; the stream is left there.
  const int32_t here = tell(s);
  const int64_t end = streamSize(s);
  if (here < base || end < here) return HEL_ERR_VALUE;
  h->info.stripOffsets[0] = static_cast<uint32_t>(here - base);
  h->info.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - here, UINT32_MAX));
  return 0;
}

namespace {

// The 40-byte info header of a header: size, width, height, planes, bits,
// 16 zero bytes, colours used and important.
void putInfoHeader(uint8_t* p, const RastHeaderInfo& i, uint32_t bits, uint32_t colours) {
  std::memset(p, 0, kInfoHeader);
  putU32(p, kInfoHeader);
  putU32(p + 4, static_cast<uint32_t>(i.width));
  putU32(p + 8, static_cast<uint32_t>(i.height));
  putU16(p + 12, 1);
  putU16(p + 14, bits);
  putU32(p + 32, colours);
  putU32(p + 36, colours);
}

void putColour(uint8_t* p, PaletteColour c) {
  p[0] = blueOf(c);
  p[1] = greenOf(c);
  p[2] = redOf(c);
  p[3] = 0;
}

}  // namespace

int32_t bmpWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  const ColourTable* p = i.palette;
  const int32_t count = p ? p->colourCount : 0;
  const uint32_t n = count >= 2 && count <= 256 ? static_cast<uint32_t>(count) : 2;
  const uint32_t bits = p ? static_cast<uint32_t>(p->bitsPerPixel) : 1;
  uint8_t out[kBmpRaw + 4 * 256] = {};
  const uint32_t data = i.stripByteCounts && i.stripCount > 0 ? i.stripByteCounts[0] : 0;
  out[0] = 'B';
  out[1] = 'M';
  putU32(out + 2, data + 4 * n + kBmpRaw);
  putU32(out + 10, 4 * n + kBmpRaw);
  putInfoHeader(out + kFileHeader, i, bits, n);
  const bool own = static_cast<uint32_t>(count) == n && listedColours(p) >= static_cast<int32_t>(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t v = k * 255 / (n - 1);
    putColour(out + kBmpRaw + 4 * k, own ? p->colours[k] : colour(v, v, v));
  }
  return writeAll(s, out, kBmpRaw + 4 * n, true);
}

int32_t bltWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  const ColourTable* p = i.palette;
  const int32_t count = p ? p->colourCount : 0;
  uint8_t out[kInfoHeader + 4 * 256] = {};
  putInfoHeader(out, i, p ? static_cast<uint32_t>(p->bitsPerPixel) : 1, static_cast<uint32_t>(count));
  uint32_t length = kInfoHeader;
  if (count == 2) {
    putColour(out + length, 0);
    putColour(out + length + 4, colour(255, 255, 255));
    length += 8;
  } else if (count >= 3 && count <= 256) {
    const int32_t have = listedColours(p);
    for (int32_t k = 0; k < count; ++k, length += 4)
      putColour(out + length, k < have ? p->colours[k] : 0);
  }
  return writeAll(s, out, length, true);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchBMPHeader(Stream*, const uint8_t* p, int32_t bytes) {
  if (bytes < 7 || p[0] != 'B' || p[1] != 'M' || p[5] != 0 || p[6] != 0) return 0;
  return bytes > 14 && hel::infoHeaderMatches(p + 14, bytes - 14, false)
             ? hel::code(HeaderFormatId::Bmp)
             : 0;
}

TARVEX_API int32_t hel_MatchBLTHeader(Stream*, const uint8_t* p, int32_t bytes) {
  if (bytes < 40) return 0;
  // A bare header of 24 bits is read as a BMP file.
  if (hel::pc::getU32(p) == 40 && hel::pc::getU16(p + 12) == 1 && hel::pc::getU16(p + 14) == 24 &&
      hel::pc::getU32(p + 16) == 0)
    return hel::code(HeaderFormatId::Bmp);
  return hel::infoHeaderMatches(p, bytes, true) ? hel::code(HeaderFormatId::EmbeddedBmp) : 0;
}

}  // extern "C"
