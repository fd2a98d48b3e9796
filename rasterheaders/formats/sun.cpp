/* Sun raster files: the 32-byte big-endian header, an optional colour map
 * (all reds, then all greens, then all blues) and the lines, raw or in
 * Sun's run-length coding. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

// Turns the header and colour map of a Sun raster file into the fields of a RastHeaderInfo, and
// writes such a header from them. The match function judges probe bytes alone. sunRead then takes
// size, coding and palette from the stream and leaves it at the first pixel byte, while sunWrite
// emits header and map but no pixels. Offsets count from where the stream stood on entry, so an
// image may begin inside a larger file.
constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kSunRaw = 32;

}  // namespace

int32_t sunRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kSunRaw) return -1;
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base || !readExact(s, raw, kSunRaw)) return HEL_ERR_VALUE;
  *rawLength = kSunRaw;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::SunRaster);
  const uint32_t width = getU32BE(raw + 4), height = getU32BE(raw + 8), depth = getU32BE(raw + 12);
  const uint32_t type = getU32BE(raw + 20), mapType = getU32BE(raw + 24), mapLength = getU32BE(raw + 28);
  // The depth is checked first: true-colour files (ImageMagick writes them
  // with type 3, pixels in red-green-blue order) are refused by their depth.
  if (depth > 8) return refuse(-1, MSG_HEADER_BIT_COLOURS, static_cast<intptr_t>(depth));
  if (type == 0 || type == 1) setDataType(i, RasterDataType::RawMsb);
  else if (type == 2) setDataType(i, RasterDataType::SunRle);
  else return HEL_ERR_VALUE;
  // The 16 held back from INT32_MAX keep the rounding of paddedWidth below from overflowing.
  if (width < 1 || height < 1 || width > INT32_MAX - 16 || height > INT32_MAX) return HEL_ERR_VALUE;
  i.width = static_cast<int32_t>(width);
  i.height = i.paddedLength = static_cast<int32_t>(height);
  i.paddedWidth = i.width;
  // Lines fill whole 16-bit units: at 8 bits a width of 5 pads to 6, at 1 bit a width of 17 pads
  // to 32.
  if (depth == 8) i.paddedWidth = (i.width + 1) & ~1;
  if (depth == 1) i.paddedWidth = (i.width + 15) & ~15;
  i.xResolution = i.yResolution = 200;
  const int32_t entries = depth == 8 ? 256 : depth == 4 ? 16 : 2;
  // Summed in 64 bits, as mapLength may be any 32-bit value. This must precede the map buffer
  // below, whose size it limits to what the file holds.
  if (base + int64_t{kSunRaw} + mapLength > end) return HEL_ERR_VALUE;
  // Without a map the palette is marked grey. Any mapLength bytes are still skipped, since the
  // data offset includes them.
  if (mapType == 0) {
    if (!newPalette(i, entries, static_cast<int32_t>(std::max<uint32_t>(depth, 1)))) return HEL_ERR_NOMEM;
    markGrey(i.palette);
  } else if (mapType == 1) {
    // length / 3 colours; at most 256 are kept.
    const uint32_t count = mapLength / 3;
    const uint32_t kept = std::min<uint32_t>(count, 256);
    if (!newPalette(i, std::max<int32_t>(static_cast<int32_t>(kept), 2), static_cast<int32_t>(depth)))
      return HEL_ERR_NOMEM;
    std::vector<uint8_t> map(mapLength);
    if (!readExact(s, map.data(), mapLength)) return HEL_ERR_VALUE;
    ColourTable* p = i.palette;
    // The planes lie count bytes apart, not kept: with a mapLength of 900, count is 300, and the
    // greens start at 300 and the blues at 600 although 256 colours are kept.
    for (uint32_t k = 0; k < kept && p->colours; ++k)
      p->colours[k] = colour(map[k], map[count + k], map[2 * count + k]);
  } else {
    return refuse(-1, MSG_HEADER_BIT_COLOURS, static_cast<intptr_t>(mapType));
  }
  i.stripCount = 0;
  i.stripOffsets[0] = kSunRaw + mapLength;
  i.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - base - kSunRaw - mapLength, UINT32_MAX));
  return seekTo(s, base + kSunRaw + mapLength) ? 0 : HEL_ERR_VALUE;
}

int32_t sunWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  const ColourTable* p = i.palette;
  const uint32_t depth = p ? static_cast<uint32_t>(std::max(p->bitsPerPixel, 1)) : 1;
  const int32_t entries = p ? std::clamp(p->colourCount, 0, 256) : 0;
  const uint32_t width = static_cast<uint32_t>(std::max(i.paddedWidth, 0));
  const uint32_t height = static_cast<uint32_t>(std::max(i.paddedLength, 0));
  std::vector<uint8_t> out(kSunRaw);
  putU32BE(out.data(), kMagic);
  putU32BE(out.data() + 4, width);
  putU32BE(out.data() + 8, height);
  putU32BE(out.data() + 12, depth);
  // The product needs 64 bits: 30000 by 30000 at 8 bits is 7,200,000,000 bits, too many for 32,
  // yet the 900,000,000 bytes fit the field.
  putU32BE(out.data() + 16, static_cast<uint32_t>(uint64_t{width} * height * depth / 8));
  putU32BE(out.data() + 20, dataTypeOf(i) == RasterDataType::SunRle ? 2 : 1);
  // Palettes of two entries or fewer go out without a map, so type and length are both 0; 256
  // entries give type 1 and length 768. Both tests must agree with the one that appends the map.
  putU32BE(out.data() + 24, entries > 2 ? 1 : 0);
  putU32BE(out.data() + 28, entries >= 3 ? 3 * static_cast<uint32_t>(entries) : 0);
  if (entries > 2) {
    // A grey palette writes ramps; any other its reds, greens and blues.
    const bool grey = p->greyKind != 0 || !p->colours;
    for (int plane = 0; plane < 3; ++plane)
      for (int32_t k = 0; k < entries; ++k) {
        const PaletteColour c = grey ? 0 : p->colours[k];
        out.push_back(grey ? static_cast<uint8_t>(k) : plane == 0 ? redOf(c) : plane == 1 ? greenOf(c) : blueOf(c));
      }
  }
  return writeAll(s, out.data(), static_cast<uint32_t>(out.size()), false);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchSUNHeader(Stream*, const uint8_t* p, int32_t bytes) {
  using hel::pc::getU32BE;
  // The length test comes first because fields up to byte 31 are read. sunRead does not compare
  // the magic number itself.
  if (bytes < 32 || getU32BE(p) != hel::kMagic || getU32BE(p + 4) == 0 || getU32BE(p + 8) == 0) return 0;
  const uint32_t depth = getU32BE(p + 12), mapType = getU32BE(p + 24), mapLength = getU32BE(p + 28);
  // A match does not promise a successful read: depths 24 and 32 and map type 2 pass here, but
  // sunRead refuses them.
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return 0;
  const bool map = mapType == 0 || ((mapType == 1 || mapType == 2) && mapLength != 0);
  return map ? hel::code(HeaderFormatId::SunRaster) : 0;
}

}  // extern "C"
