/* ZSoft PCX files: the 128-byte header, little-endian, followed by the
 * run-length coded lines (of several planes for colour images). */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

constexpr uint32_t kPcxRaw = 128;

// Accepts exactly the bit and plane pairs listed in kDepths. Change both together, or the match
// will claim files that pcxRead refuses.
bool depthAccepted(uint32_t bits, uint32_t planes) {
  if (planes == 1) return bits == 1 || bits == 2 || bits == 8 || bits == 16;
  if (planes == 3 || planes == 4) return bits == 1 || (planes == 3 && bits == 8);
  return false;
}

// The palette of a depth: its bits, entries and pixel depth.
struct PcxDepth {
  uint32_t bits, planes;
  // paletteBits becomes the table's bitsPerPixel and depth its allocBits. They can differ: four
  // planes of 1 bit give 16 entries and depth 4, but paletteBits 8.
  int32_t paletteBits, entries, depth;
};
constexpr PcxDepth kDepths[] = {{1, 1, 1, 2, 1},          {2, 1, 8, 4, 2},
                                {1, 3, 8, 8, 3},          {1, 4, 8, 16, 4},
                                {8, 1, 8, 256, 8},        {16, 1, 24, 1 << 24, 16},
                                {8, 3, 24, 1 << 24, 24}};

// Resolutions kept when both are set and equal or one is half the other.
bool resolutionsKept(int32_t x, int32_t y) {
  // 300 by 150 passes, while 300 by 100 fails and pcxRead then uses 200 for both.
  return x > 0 && y > 0 && (x == y || 2 * x == y || 2 * y == x);
}

}  // namespace

int32_t pcxRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kPcxRaw) return -1;
  const int32_t base = tell(s);
  if (base < 0 || !readExact(s, raw, kPcxRaw)) return HEL_ERR_VALUE;
  *rawLength = kPcxRaw;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Pcx);
  setDataType(i, RasterDataType::Pcx);
  const uint32_t bits = raw[3], planes = raw[65];
  const PcxDepth* d = nullptr;
  for (const PcxDepth& k : kDepths)
    if (k.bits == bits && k.planes == planes) d = &k;
  if (!d) return refuse(-1, MSG_HEADER_BIT_COLOURS, static_cast<intptr_t>(bits * planes));
  // The corners are inclusive, so 0 to 639 gives 640. The signed arithmetic lets reversed corners
  // come out below 1 and be refused.
  const int32_t width = int32_t{getU16(raw + 8)} - getU16(raw + 4) + 1;
  const int32_t height = int32_t{getU16(raw + 10)} - getU16(raw + 6) + 1;
  if (width < 1 || height < 1) return HEL_ERR_VALUE;
  i.width = i.paddedWidth = width;
  i.height = i.paddedLength = height;
  const int32_t x = getU16(raw + 12), y = getU16(raw + 14);
  const bool kept = resolutionsKept(x, y);
  i.xResolution = kept ? x : 200;
  i.yResolution = kept ? y : 200;
  i.polarity = 1;
  i.bytesPerLine = getU16(raw + 66);
  // A line of each plane holds at least the width's bits.
  if (int64_t{i.bytesPerLine} * 8 < int64_t{width} * bits) return HEL_ERR_VALUE;
  if (!newPalette(i, d->entries, d->paletteBits)) return HEL_ERR_NOMEM;
  ColourTable* p = i.palette;
  p->allocBits = d->depth;
  p->reserved1 = static_cast<int32_t>(planes);
  const uint16_t paletteType = getU16(raw + 68);
  if (paletteType == 2) markGrey(p);
  // The header holds 16 colours of 3 bytes, at bytes 16 to 63, so only depths 2 to 4 can take
  // their whole table from it.
  if (d->depth >= 2 && d->depth <= 4 && paletteType == 1 && p->colours) {
    for (int32_t k = 0; k < d->entries && k < 16; ++k) {
      const uint8_t* c = raw + 16 + 3 * k;
      p->colours[k] = colour(c[0], c[1], c[2]);
    }
  }
  const int64_t end = streamSize(s);
  if (end < base + int64_t{kPcxRaw}) return HEL_ERR_VALUE;
  i.stripCount = 1;
  // Counted from the start of the header, not of the stream, so the base is left out here and
  // subtracted from the length below.
  i.stripOffsets[0] = kPcxRaw;
  // No data length is read from the header, so the strip runs to the end of the stream and
  // includes whatever follows the coded lines.
  i.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - base - kPcxRaw, UINT32_MAX));
  return 0;
}

int32_t pcxWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  uint8_t out[kPcxRaw] = {};
  // Starting from the kept raw header preserves fields not set below, such as the colours at bytes
  // 16 to 63.
  if (h->rawHeader && h->rawLength >= kPcxRaw) std::memcpy(out, h->rawHeader, kPcxRaw);
  out[0] = 10;
  out[2] = 1;
  putU16(out + 4, 0);
  putU16(out + 6, 0);
  // With the left corner at 0, the right one is the width less 1: 640 is stored as 639. A width of
  // 0 is also stored as 0, which reads back as 1.
  putU16(out + 8, static_cast<uint32_t>(std::clamp(i.paddedWidth - 1, 0, 65535)));
  putU16(out + 10, static_cast<uint32_t>(std::clamp(i.paddedLength - 1, 0, 65535)));
  putU16(out + 12, static_cast<uint32_t>(std::clamp(i.xResolution, 0, 65535)));
  putU16(out + 14, static_cast<uint32_t>(std::clamp(i.yResolution, 0, 65535)));
  putU16(out + 66, static_cast<uint32_t>(std::clamp(i.bytesPerLine, 0, 65535)));
  // Bilevel, palette or grey (8 bits, one plane), or true colour (3 planes).
  const ColourTable* p = i.palette;
  // An image without a palette is written as bilevel.
  const int32_t bits = p ? p->bitsPerPixel : 1;
  if (bits <= 1) {
    out[1] = 3;
    out[3] = 1;
    out[65] = 1;
  } else if (bits <= 8) {
    // Images of 4, 8 or 16 colours also land here, since pcxRead gives their tables 8 bits; their
    // planes are not restored.
    out[1] = 5;
    out[3] = 8;
    out[65] = 1;
    putU16(out + 68, p->greyKind != 0 ? 2 : 1);
  } else {
    out[1] = 5;
    out[3] = 8;
    out[65] = 3;
  }
  return writeAll(s, out, kPcxRaw, true);
}

// The stored bytes of a line (16-bit words for bilevel images).
Layout pcxLayout(RastHeaderObject& h, RasterDataType, bool) {
  // Both branches give an even count: a bilevel width of 100 takes 7 words, or 14 bytes, and
  // otherwise a width of 101 takes 102 bytes. For true colour this is the line of one plane.
  RastHeaderInfo& i = h.info;
  if (!i.palette || i.palette->bitsPerPixel < 2)
    i.bytesPerLine = static_cast<int32_t>(2 * ceilDiv(std::max(i.paddedWidth, 0), 16));
  else
    i.bytesPerLine = (std::max(i.paddedWidth, 0) + 1) & ~1;
  return {};
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchPCXHeader(Stream*, const uint8_t* p, int32_t bytes) {
  // The length is tested first because the plane count is read from byte 65.
  if (bytes < 70 || p[0] != 10 || p[2] != 1 || p[1] >= 6) return 0;
  return hel::depthAccepted(p[3], p[65]) ? hel::code(HeaderFormatId::Pcx) : 0;
}

}  // extern "C"
