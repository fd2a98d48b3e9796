/* PNG files: the raw header is the signature and every chunk before the
 * first IDAT chunk, CRCs included, so that ancillary chunks survive a read
 * and a save; the image data (the IDAT chunks) starts right after it. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"

namespace hel {
namespace {

using namespace pc;

// The matcher, the reader and the writer share this array and the next, so a change here alters
// what is recognised, accepted and written together.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The big-endian length 13 and the type of the IHDR chunk. Comparing these 8 bytes checks in one
// step that IHDR comes first and has its fixed size.
constexpr uint8_t kIhdrHead[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// The standard CRC-32 of PNG chunks (polynomial 0xEDB88320).
struct CrcTable {
  uint32_t v[256] = {};
  constexpr CrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // One step for each bit of the index, low bit first. For n = 128 seven steps shift it down
      // to 1 and the eighth gives v[128] = 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[n] = c;
    }
  }
};
constexpr CrcTable kCrc;

// p must point at a chunk's type, not at its length, because a PNG CRC covers the type and the
// data. The register starts with its bits set and is inverted at the end, so n = 0 gives 0.
uint32_t crcOf(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t k = 0; k < n; ++k) c = kCrc.v[(c ^ p[k]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool isLetter(uint8_t c) { return c >= 65 && c <= 122; }
bool typeIs(const uint8_t* head, const char* name) { return std::memcmp(head + 4, name, 4) == 0; }

// What the chunks before the image data said.
struct Chunks {
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colourType = 0, filter = 0, interlace = 0;
  // The three pointers point into the raw header buffer and own nothing; they are good only while
  // that buffer lives. Null means the chunk was not there.
  const uint8_t* plte = nullptr;
  uint32_t plteLength = 0;
  const uint8_t* bkgd = nullptr;
  uint32_t bkgdLength = 0;
  const uint8_t* phys = nullptr;
};

// Reads the signature and the chunks up to the first IDAT into raw; the
// stream is left at the IDAT chunk. Answers the raw length or a status.
int32_t readChunks(Stream* s, uint8_t* raw, uint32_t capacity, int64_t left, Chunks& c) {
  // 33 bytes are the 8-byte signature and the IHDR chunk: 8 bytes of head, 13 of data and 4 of
  // CRC.
  if (capacity < 33 || left < 33 || !readExact(s, raw, 33)) return HEL_ERR_VALUE;
  if (std::memcmp(raw, kSignature, 8) != 0 || std::memcmp(raw + 8, kIhdrHead, 8) != 0)
    return HEL_ERR_VALUE;
  c.width = getU32BE(raw + 16);
  c.height = getU32BE(raw + 20);
  c.depth = raw[24];
  c.colourType = raw[25];
  c.filter = raw[27];
  c.interlace = raw[28];
  uint32_t at = 33;
  for (;;) {
    uint8_t head[8];
    // 12 bytes are the smallest chunk: length, type and CRC with no data. A file that ends before
    // an IDAT chunk is refused here.
    if (left - at < 12 || !readExact(s, head, 8)) return HEL_ERR_VALUE;
    for (int k = 4; k < 8; ++k)
      if (!isLetter(head[k])) return HEL_ERR_VALUE;
    // Leaves before at moves on and before the head is copied, so the raw length ends just in
    // front of the IDAT chunk.
    if (typeIs(head, "IDAT")) break;
    // The length comes from the file and may be anything up to 32 bits. It is compared with the
    // capacity before it is added to at, so that the 32-bit sum cannot wrap.
    const uint32_t length = getU32BE(head);
    // The chunk, its head and its CRC lie inside the file and the raw header.
    if (length > left - at - 12 || length > capacity || at + 12 + length > capacity) return HEL_ERR_VALUE;
    std::memcpy(raw + at, head, 8);
    // The 4 extra bytes are the CRC, which is stored with the chunk but not compared.
    if (!readExact(s, raw + at + 8, length + 4)) return HEL_ERR_VALUE;
    const uint8_t* data = raw + at + 8;
    // The first chunk of a kind counts; a later one stays in the raw header but does not change c.
    if (typeIs(head, "PLTE") && !c.plte) {
      c.plte = data;
      c.plteLength = length;
    } else if (typeIs(head, "bKGD") && !c.bkgd) {
      c.bkgd = data;
      c.bkgdLength = length;
    } else if (typeIs(head, "pHYs") && !c.phys && length >= 9) {
      c.phys = data;
    }
    // A PLTE chunk of 6 data bytes at 33 puts the next chunk at 33 + 12 + 6 = 51.
    at += 12 + length;
  }
  return static_cast<int32_t>(at);
}

int32_t resolutions(RastHeaderInfo& i, const uint8_t* phys) {
  // These values stand when there is no pHYs chunk or its unit byte is neither 0 nor 1.
  i.xResolution = i.yResolution = 200;
  if (!phys) return 0;
  const uint32_t x = getU32BE(phys), y = getU32BE(phys + 4);
  if (phys[8] == 1) {
    const double perMetre = 0.0254000508001016;
    const double rx = x * perMetre, ry = y * perMetre;
    // The casts below drop the fraction, so less than 1 would become 0. 3780 pixels per metre give
    // 96.01 and are stored as 96.
    if (rx < 1 || ry < 1 || rx > INT32_MAX || ry > INT32_MAX) return HEL_ERR_VALUE;
    i.xResolution = static_cast<int32_t>(rx);
    i.yResolution = static_cast<int32_t>(ry);
  } else if (phys[8] == 0) {
    // An aspect ratio only.
    if (x == 0 || y == 0) return HEL_ERR_VALUE;
    // Multiplied in 64 bits, since 200 times a 32-bit value can exceed 32 bits.
    const int64_t ry = int64_t{200} * x / y;
    if (ry < 1 || ry > INT32_MAX) return HEL_ERR_VALUE;
    i.yResolution = static_cast<int32_t>(ry);
  }
  return 0;
}

// Near-white and near-black also count, so that a two-colour palette that is slightly off can
// still be taken as black and white.
bool light(const uint8_t* rgb) { return rgb[0] >= 250 && rgb[1] >= 250 && rgb[2] >= 250; }
bool dark(const uint8_t* rgb) { return rgb[0] < 6 && rgb[1] < 6 && rgb[2] < 6; }

}  // namespace

int32_t pngRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base) return HEL_ERR_VALUE;
  Chunks c;
  // The limit of 65535 keeps the length within the 16 bits of rawLength. The space left is counted
  // from base, so the PNG need not start at the beginning of the stream.
  const int32_t length = readChunks(s, raw, std::min<uint32_t>(capacity, 65535), end - base, c);
  if (length < 0) return length;
  *rawLength = static_cast<uint16_t>(length);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Png);
  if (c.filter != 0 || c.interlace > 1) return HEL_ERR_VALUE;
  setDataType(i, c.interlace == 0 ? RasterDataType::Deflate : RasterDataType::DeflateInterlaced);
  if (c.width < 1 || c.height < 1 || c.width > INT32_MAX || c.height > INT32_MAX) return HEL_ERR_VALUE;
  const int32_t st = resolutions(i, c.phys);
  if (st != 0) return st;
  i.width = i.paddedWidth = static_cast<int32_t>(c.width);
  i.height = i.paddedLength = static_cast<int32_t>(c.height);
  i.polarity = 1;
  const int32_t depth = c.depth;
  // bits is the pixel size of the palette made below, 8 or 24 whatever the depth; channelBits and
  // alphaBits keep the stored sizes. Colour type 6 at depth 16 gives 24, 48 and 16.
  int32_t bits, channelBits, alphaBits = 0;
  switch (c.colourType) {
    case 0: bits = 8; channelBits = depth; break;
    case 2: bits = 24; channelBits = 3 * depth; break;
    case 3: bits = 8; channelBits = depth; break;
    case 4: bits = 8; channelBits = depth; alphaBits = depth; break;
    case 6: bits = 24; channelBits = 3 * depth; alphaBits = depth; break;
    default: return HEL_ERR_VALUE;
  }
  if (c.colourType == 0 || c.colourType == 3) {
    int64_t w = c.width;
    // Rows are padded to whole bytes: a width of 5 becomes 8 at depth 2 and 6 at depth 4. Depth 1
    // is padded further down.
    if (depth == 2) w = (w + 3) & ~int64_t{3};
    if (depth == 4) w = (w + 1) & ~int64_t{1};
    i.paddedWidth = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  }
  // Colours of the PLTE chunk (at most 256), at least 4 entries.
  const bool palette = c.plte && c.colourType != 0;
  // Dividing by 3 drops an incomplete last entry, so the copy below stays inside the chunk.
  const int32_t colours = palette ? static_cast<int32_t>(std::min<uint32_t>(c.plteLength / 3, 256)) : 0;
  if (!newPalette(i, bits == 24 ? 1 << 24 : palette ? std::max(colours, 4) : 256, bits))
    return HEL_ERR_NOMEM;
  ColourTable* p = i.palette;
  p->allocBits = channelBits;
  p->reserved0 = alphaBits;
  if (c.colourType == 0 || c.colourType == 4) markGrey(p);
  if (palette && p->colours)
    for (int32_t k = 0; k < colours; ++k)
      p->colours[k] = colour(c.plte[3 * k], c.plte[3 * k + 1], c.plte[3 * k + 2]);
  if (depth == 1) {
    // -1 means that the two colours are not a black and white pair; the image then keeps the 8-bit
    // palette made above.
    int32_t polarity = -1;
    // Fewer than two colours must be caught first, because the tests below read the second entry
    // at c.plte + 3.
    if (!palette || colours < 2) polarity = 1;
    else if (light(c.plte) && dark(c.plte + 3)) polarity = 1;
    else if (dark(c.plte) && light(c.plte + 3)) polarity = 0;
    if (polarity >= 0) {
      i.polarity = polarity;
      const bool interlaced = c.interlace == 1;
      // This replaces the palette, so p must not be used after it; the background step takes
      // i.palette afresh.
      if (!newPalette(i, interlaced ? 256 : 2, interlaced ? 8 : 1)) return HEL_ERR_NOMEM;
      if (interlaced) markGrey(i.palette);
      i.palette->allocBits = channelBits;
      // A width of 10 becomes 16, a whole number of bytes.
      i.paddedWidth = static_cast<int32_t>(std::min<int64_t>((int64_t{c.width} + 7) & ~int64_t{7}, INT32_MAX));
    }
  }
  if (c.bkgd) {
    ColourTable* q = i.palette;
    int32_t background = -1;
    // The chunk's length tells its form: 1 byte is a palette index, 2 bytes a grey value, 6 bytes
    // three 16-bit samples, whose high bytes are matched to the nearest palette entry.
    if (c.bkgdLength == 1) background = c.bkgd[0];
    else if (c.bkgdLength == 2) background = getU16BE(c.bkgd);
    else if (c.bkgdLength >= 6)
      background = QEL_CLOR_GetNearestIndex(q, colour(getU16BE(c.bkgd) >> 8, getU16BE(c.bkgd + 2) >> 8,
                                                      getU16BE(c.bkgd + 4) >> 8));
    if (background >= 0) q->copiedValue2 = background;
  }
  i.stripCount = 1;
  // The offset counts from the start of the PNG, not of the stream.
  i.stripOffsets[0] = static_cast<uint32_t>(length);
  i.stripByteCounts[0] = 0;
  return 0;
}

int32_t pngWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  const ColourTable* p = i.palette;
  if (!p) return -1;
  uint8_t depth = 8, type;
  std::vector<PaletteColour> plte;
  if (p->bitsPerPixel == 1) {
    depth = 1;
    type = 3;
    const PaletteColour white = colour(255, 255, 255);
    // The order matches the reader's test: white first reads back as polarity 1, black first as 0.
    plte = i.polarity == 1 ? std::vector<PaletteColour>{white, 0} : std::vector<PaletteColour>{0, white};
  } else if (p->bitsPerPixel == 8) {
    type = p->greyKind != 0 ? 0 : 3;
    if (type == 3) {
      const int32_t n = listedColours(p);
      if (n < 1) return -1;
      plte.assign(p->colours, p->colours + n);
    }
  } else if (p->bitsPerPixel == 24) {
    type = 2;
  } else {
    return -1;
  }
  // A two-colour palette gives 33 + 12 + 6 = 51 bytes.
  const uint32_t length = 33 + (plte.empty() ? 0 : 12 + 3 * static_cast<uint32_t>(plte.size()));
  // The zeroed buffer already supplies the compression, filter and interlace bytes at 26 to 28,
  // which are 0 here.
  auto* raw = static_cast<uint8_t*>(rmmCalloc(1, length));
  if (!raw) return -1;
  std::memcpy(raw, kSignature, 8);
  std::memcpy(raw + 8, kIhdrHead, 8);
  putU32BE(raw + 16, static_cast<uint32_t>(std::max(i.width, 0)));
  putU32BE(raw + 20, static_cast<uint32_t>(std::max(i.height, 0)));
  raw[24] = depth;
  raw[25] = type;
  // 17 bytes: the type IHDR and its 13 data bytes, without the length.
  putU32BE(raw + 29, crcOf(raw + 12, 17));
  if (!plte.empty()) {
    const uint32_t n = 3 * static_cast<uint32_t>(plte.size());
    putU32BE(raw + 33, n);
    std::memcpy(raw + 37, "PLTE", 4);
    for (size_t k = 0; k < plte.size(); ++k) {
      raw[41 + 3 * k] = redOf(plte[k]);
      raw[42 + 3 * k] = greenOf(plte[k]);
      raw[43 + 3 * k] = blueOf(plte[k]);
    }
    putU32BE(raw + 41 + n, crcOf(raw + 37, 4 + n));
  }
  // The old header is released only once the new one is complete, so the early exits above leave h
  // unchanged. From here h owns raw.
  RMM_Free(h->rawHeader);
  h->rawHeader = raw;
  h->rawLength = static_cast<uint16_t>(length);
  return writeAll(s, raw, length, false);
}

}  // namespace hel

extern "C" {

// 16 bytes cover the signature and the head of IHDR, so no dimension is looked at.
TARVEX_API int32_t hel_MatchPNGHeader(Stream*, const uint8_t* p, int32_t bytes) {
  if (bytes < 16 || std::memcmp(p, hel::kSignature, 8) != 0 || std::memcmp(p + 8, hel::kIhdrHead, 8) != 0)
    return 0;
  return hel::code(HeaderFormatId::Png);
}

}  // extern "C"
