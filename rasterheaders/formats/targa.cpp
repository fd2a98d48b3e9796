/* Truevision Targa files: the 18-byte header, little-endian, then the image
 * id text, the colour map and the pixel data (run-length coded for image
 * types 9 to 11). Read only. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

// Recognises Targa headers by the plausibility of their fields and fills a RastHeaderInfo from
// them. targaRead walks the stream in file order, through header, id text and colour map, while a
// running offset tracks where the pixels start. It ends by seeking there, which also skips map
// entries it did not read.
constexpr uint32_t kTargaRaw = 18;

bool imageTypeKnown(uint8_t t) { return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11; }
bool depthKnown(uint8_t d) { return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }

// A colour map entry of entrySize bits as a table colour.
PaletteColour mapColour(const uint8_t* e, uint32_t entrySize) {
  if (entrySize <= 16) {
    const uint32_t v = getU16(e);
    // Widens 5 bits to 8 by repeating the top bits below, so 31 becomes 255 and 16 becomes 132.
    // The mask drops bit 15 of the entry.
    auto five = [](uint32_t x) { return (x & 31) << 3 | (x & 31) >> 2; };
    return colour(five(v >> 10), five(v >> 5), five(v));
  }
  // Larger entries are stored blue, green, red; a fourth byte is ignored.
  return colour(e[2], e[1], e[0]);
}

}  // namespace

int32_t targaRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kTargaRaw) return -1;
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base || !readExact(s, raw, kTargaRaw)) return HEL_ERR_VALUE;
  *rawLength = kTargaRaw;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Targa);
  const uint8_t idLength = raw[0], mapType = raw[1], imageType = raw[2], depth = raw[16];
  setDataType(i, imageType >= 9 ? RasterDataType::TargaRle : RasterDataType::RawMsb);
  int32_t entries;
  switch (depth) {
    case 8: entries = 256; break;
    case 4: entries = 16; break;
    case 15:
    case 16: entries = 32768; break;
    case 24:
    case 32: entries = 1 << 24; break;
    default: return refuse(-1, MSG_HEADER_BIT_COLOURS, depth);
  }
  const int32_t width = getU16(raw + 12), height = getU16(raw + 14);
  if (width < 1 || height < 1) return HEL_ERR_VALUE;
  i.width = i.paddedWidth = width;
  i.height = i.paddedLength = height;
  i.xResolution = i.yResolution = 200;
  // Bit 0x20 means the top line comes first, bit 0x10 that lines run right to left. For 0x00,
  // bottom line first, a half turn flips both directions and the mirror undoes the sideways one.
  switch (raw[17] & 0x30) {
    case 0x00: i.rotation = 180; i.mirror = 1; break;
    case 0x10: i.rotation = 180; i.mirror = 0; break;
    case 0x20: i.rotation = 0; i.mirror = 0; break;
    default: i.rotation = 0; i.mirror = 1; break;
  }
  if (!newPalette(i, entries, depth)) return HEL_ERR_NOMEM;
  ColourTable* p = i.palette;
  if (imageType == 3 || imageType == 11) markGrey(p);
  if (idLength > 0) {
    // idLength comes from one byte, so it cannot exceed this buffer.
    uint8_t text[255];
    if (!readExact(s, text, idLength) || !setDescription(i, text, idLength)) return HEL_ERR_VALUE;
  }
  int64_t data = kTargaRaw + idLength;
  if (mapType == 1) {
    const uint32_t count = getU16(raw + 5), entrySize = raw[7];
    // Entries take whole bytes: 15 bits use 2, 24 use 3 and 32 use 4. An id of 10 bytes and 256
    // entries of 24 bits put the pixels at 18 + 10 + 768 = 796.
    const uint32_t size = entrySize <= 16 ? 2 : entrySize <= 24 ? 3 : 4;
    data += int64_t{count} * size;
    if (base + data > end) return HEL_ERR_VALUE;
    // At most 256 colours are kept; the rest of the map is skipped.
    const uint32_t kept = p->colours ? std::min<uint32_t>({count, 256, static_cast<uint32_t>(p->capacity)}) : 0;
    uint8_t e[4];
    for (uint32_t k = 0; k < kept; ++k) {
      if (!readExact(s, e, size)) return HEL_ERR_VALUE;
      p->colours[k] = mapColour(e, entrySize);
    }
  }
  // Repeated for files without a map, and it keeps the byte count below from going negative.
  if (base + data > end) return HEL_ERR_VALUE;
  i.stripCount = 1;
  i.stripOffsets[0] = static_cast<uint32_t>(data);
  // The count is all that remains of the file, including anything stored after the pixels.
  i.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - base - data, UINT32_MAX));
  return seekTo(s, base + data) ? 0 : HEL_ERR_VALUE;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchTARGAHeader(Stream*, const uint8_t* p, int32_t bytes) {
  if (bytes < 18) return 0;
  // There is no magic number to test, so several fields must be plausible together. Depth 1 passes
  // here, though targaRead refuses it.
  const bool ok = hel::imageTypeKnown(p[2]) && p[7] < 33 && hel::pc::getU16(p + 12) > 0 && p[1] < 2 &&
                  hel::depthKnown(p[16]);
  return ok ? hel::code(HeaderFormatId::Targa) : 0;
}

}  // extern "C"
