/* X Window dump files (X11, version 7): a big-endian header of at least 100
 * bytes whose first field is its own length (the window name follows the
 * fixed fields), then 12-byte colour records and the pixel lines. The whole
 * header is kept and written back unchanged. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

constexpr uint32_t kFixed = 100;
constexpr uint32_t kColourRecord = 12;

uint32_t field(const uint8_t* p, int index) { return getU32BE(p + 4 * index); }

}  // namespace

int32_t xwdRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base || capacity < kFixed || !readExact(s, raw, kFixed)) return HEL_ERR_VALUE;
  const uint32_t headerSize = field(raw, 0);
  if (headerSize < kFixed || headerSize > capacity || base + int64_t{headerSize} > end) return HEL_ERR_VALUE;
  if (!readExact(s, raw + kFixed, headerSize - kFixed)) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(headerSize);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::XWindowDump);
  setDataType(i, RasterDataType::RawMsb);
  const uint32_t format = field(raw, 2), depth = field(raw, 3);
  const uint32_t width = field(raw, 4), height = field(raw, 5), pad = field(raw, 10);
  const uint32_t colours = field(raw, 19);
  if (format != 2) return refuse(-1, MSG_HEADER_UNSUPPORTED_TYPE);
  if (depth > 8) return refuse(-1, MSG_HEADER_BIT_COLOURS, static_cast<intptr_t>(depth));
  if (width < 1 || height < 1 || width > INT32_MAX / 2 || height > INT32_MAX) return HEL_ERR_VALUE;
  i.width = i.paddedWidth = static_cast<int32_t>(width);
  i.height = i.paddedLength = static_cast<int32_t>(height);
  i.xResolution = i.yResolution = 200;
  // The line is padded to the bitmap pad, counted in pixels.
  int64_t padPixels = 0;
  if (depth == 8) padPixels = pad / 8;
  else if (depth == 4) padPixels = pad / 4;
  else if (depth == 1) padPixels = pad;
  if (padPixels > 1) i.paddedWidth = static_cast<int32_t>(ceilDiv(width, padPixels) * padPixels);
  const int32_t entries = depth == 8 ? 256 : depth == 4 ? 16 : 2;
  if (!newPalette(i, entries, static_cast<int32_t>(std::max<uint32_t>(depth, 1)))) return HEL_ERR_NOMEM;
  ColourTable* p = i.palette;
  const int64_t data = int64_t{headerSize} + int64_t{colours} * kColourRecord;
  if (base + data > end) return HEL_ERR_VALUE;
  if (colours > 0) {
    // The high bytes of red, green and blue; at most the table's entries.
    const uint32_t kept = std::min<uint32_t>(colours, static_cast<uint32_t>(entries));
    uint8_t c[kColourRecord];
    for (uint32_t k = 0; k < kept && p->colours; ++k) {
      if (!readExact(s, c, kColourRecord)) return HEL_ERR_VALUE;
      p->colours[k] = colour(c[4], c[6], c[8]);
    }
  } else {
    markGrey(p);
  }
  i.stripCount = 0;
  i.stripOffsets[0] = static_cast<uint32_t>(data);
  i.stripByteCounts[0] = static_cast<uint32_t>(std::min<int64_t>(end - base - data, UINT32_MAX));
  return seekTo(s, base + data) ? 0 : HEL_ERR_VALUE;
}

int32_t xwdWrite(RastHeaderObject* h, Stream* s) {
  if (!h->rawHeader || h->rawLength == 0) return -1;
  return pc::writeAll(s, h->rawHeader, h->rawLength, false);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchXWDHeader(Stream*, const uint8_t* p, int32_t bytes) {
  using hel::field;
  if (bytes < 100 || field(p, 0) < 100 || field(p, 1) != 7 || field(p, 4) == 0 || field(p, 5) == 0 ||
      field(p, 7) != 1 || field(p, 9) != 1)
    return 0;
  const uint32_t depth = field(p, 3), pad = field(p, 10);
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return 0;
  if (pad != 8 && pad != 16 && pad != 32) return 0;
  return hel::code(HeaderFormatId::XWindowDump);
}

}  // extern "C"
