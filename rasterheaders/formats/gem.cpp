/* GEM IMG files: a big-endian header of 8 or 9 words (its length is its
 * second word), then the coded lines. Pixel sizes are in micrometres. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

constexpr double kInchPerMicrometre = 3.937e-5;
// Version 1, 8 words, 1 plane, pattern length 256, pixels of 85 micrometres.
constexpr uint8_t kGem[16] = {0, 1, 0, 8, 0, 1, 1, 0, 0, 85, 0, 85, 0, 0, 0, 0};

uint16_t word(const uint8_t* p, int index) { return getU16BE(p + 2 * index); }

// Dots per inch of a pixel size, rounded to tens; 0 for a size of 0.
int32_t dpiOf(uint16_t micrometres) {
  if (micrometres == 0) return 0;
  const int32_t v = static_cast<int32_t>(1.0 / (micrometres * kInchPerMicrometre));
  return (v + 5) / 10 * 10;
}

}  // namespace

const HeaderTemplate kGemTemplate = {sizeof kGem, kGem};

int32_t gemRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base || capacity < 4 || !readExact(s, raw, 4)) return HEL_ERR_VALUE;
  const uint32_t length = 2u * word(raw, 1);
  if (length < 16 || length > capacity || !readExact(s, raw + 4, length - 4)) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(length);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::GemImg);
  setDataType(i, RasterDataType::Gem);
  i.height = i.paddedLength = word(raw, 7);
  i.width = i.paddedWidth = word(raw, 6);
  i.polarity = 1;
  areaSet(i, 0, word(raw, 3));
  i.stripCount = 1;
  i.stripOffsets[0] = length;
  i.stripByteCounts[0] = static_cast<uint32_t>(std::max<int64_t>(end - base - length, 0));
  if (!newPalette(i, 2, 1)) return HEL_ERR_NOMEM;
  i.xResolution = dpiOf(word(raw, 4));
  i.yResolution = dpiOf(word(raw, 5));
  // The fields are filled before a refusal.
  if (word(raw, 2) != 1) return refuse(-1, MSG_HEADER_COLOURS, word(raw, 2));
  if (i.xResolution <= 0 || i.yResolution <= 0 || i.width < 1 || i.height < 1) return HEL_ERR_VALUE;
  return 0;
}

int32_t gemWrite(RastHeaderObject* h, Stream* s) {
  const RastHeaderInfo& i = h->info;
  if (i.xResolution <= 0 || i.yResolution <= 0) return HEL_ERR_VALUE;
  uint8_t out[18];
  uint32_t length = sizeof kGem;
  if (h->rawHeader && (h->rawLength == 16 || h->rawLength == 18)) length = h->rawLength;
  std::memcpy(out, length == h->rawLength && h->rawHeader ? h->rawHeader : kGem, length);
  putU16BE(out + 14, static_cast<uint32_t>(std::clamp(i.paddedLength, 0, 65535)));
  putU16BE(out + 12, static_cast<uint32_t>(std::clamp((std::max(i.paddedWidth, 0) + 7) & ~7, 0, 65535)));
  const auto size = [](int32_t dpi) {
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(1.0 / (dpi * kInchPerMicrometre)), 0, 65535));
  };
  putU16BE(out + 8, size(i.xResolution));
  putU16BE(out + 10, size(i.yResolution));
  return writeAll(s, out, length, true);
}

// The pattern length is the bytes of a padded line.
Layout gemLayout(RastHeaderObject& h, RasterDataType, bool) {
  areaSet(h.info, 0, static_cast<int32_t>(ceilDiv(std::max(h.info.paddedWidth, 0), 8)));
  return {};
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchGEMHeader(Stream*, const uint8_t* p, int32_t bytes) {
  if (bytes < 4 || hel::word(p, 0) != 1) return 0;
  const uint16_t words = hel::word(p, 1);
  return words == 8 || words == 9 ? hel::code(HeaderFormatId::GemImg) : 0;
}

}  // extern "C"
