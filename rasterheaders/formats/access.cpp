/* ACCESS image files: a 256-byte little-endian header ("HEADER" and two
 * zeros) before one strip of uncompressed or Group 4 data; coding 14 leaves
 * a gap of 2048 bytes before the data. */
#include <array>

#include "docsystems.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

// Translates between the fixed header and RastHeaderInfo, with the image always held as a single
// strip. Reading takes the data type from the coding and leaves the stream at the data for coding
// 14 by skipping the gap. Writing starts from the template or the kept raw header and replaces
// only resolution, size and byte count.
constexpr uint32_t kHeader = 256;
constexpr uint32_t kGap = 2048;
constexpr uint8_t kMagic[8] = {'H', 'E', 'A', 'D', 'E', 'R', 0, 0};

enum Coding : uint16_t { kUncompressed = 10, kGroup4 = 13, kGroup4AfterGap = 14 };

// A Group 4 header at 200 dpi, with the producing program named at 45.
constexpr std::array<uint8_t, kHeader> makeTemplate() {
  std::array<uint8_t, kHeader> t{};
  for (int k = 0; k < 8; ++k) t[k] = kMagic[k];
  // Only low bytes are set: the fields are little-endian and each value, even 200, fits in one
  // byte.
  t[12] = kGroup4;
  t[14] = 200;
  t[18] = 1;
  const char* text = "Tarvex";
  for (int k = 0; text[k]; ++k) t[45 + k] = static_cast<uint8_t>(text[k]);
  return t;
}
constexpr std::array<uint8_t, kHeader> kTemplateBytes = makeTemplate();

}  // namespace

const HeaderTemplate kAccessTemplate = {kHeader, kTemplateBytes.data()};

int32_t accessRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t base = tell(s);
  if (capacity < kHeader || base < 0 || !readExact(s, raw, kHeader)) return -1;
  *rawLength = kHeader;
  RastHeaderInfo& i = h->info;
  // Offsets count from the start of the stream: with base 0 the data is at 256, or at 256 + 2048 =
  // 2304 for coding 14.
  uint32_t data = base + kHeader;
  switch (bo::getU16(raw + 12)) {
    case kUncompressed: setDataType(i, RasterDataType::RawMsb); break;
    case kGroup4: setDataType(i, RasterDataType::G4Access); break;
    case kGroup4AfterGap:
      setDataType(i, RasterDataType::G4MonoMsb);
      data += kGap;
      if (!seekTo(s, data)) return -1;
      break;
    default: return doc::refuse(HEL_ERR_VALUE, MSG_HEADER_UNSUPPORTED_TYPE);
  }
  if (bo::getU16(raw + 18) != 1) return doc::refuse(HEL_ERR_VALUE, MSG_HEADER_UNSUPPORTED_TYPE);
  i.xResolution = i.yResolution = bo::getU16(raw + 14);
  i.width = i.paddedWidth = bo::getU16(raw + 20);
  i.height = i.paddedLength = bo::getU16(raw + 22);
  i.polarity = 1;
  return doc::singleStrip(i, data, bo::getU32(raw + 148)) ? 0 : HEL_ERR_NOMEM;
}

int32_t accessWrite(RastHeaderObject* h, Stream* s) {
  uint8_t b[kHeader];
  std::memcpy(b, kTemplateBytes.data(), kHeader);
  // A complete raw header replaces the template, so its coding and the fields not set below are
  // written back as read; a shorter one is ignored.
  if (h->rawHeader && h->rawLength >= kHeader) std::memcpy(b, h->rawHeader, kHeader);
  const RastHeaderInfo& i = h->info;
  bo::putU16(b + 14, static_cast<uint16_t>(i.yResolution));
  bo::putU16(b + 20, static_cast<uint16_t>(i.width));
  bo::putU16(b + 22, static_cast<uint16_t>(i.height));
  bo::putU32(b + 148, i.stripByteCounts ? i.stripByteCounts[0] : 0);
  return doc::writeAll(s, b, kHeader, true);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchACCESSHeader(Stream*, const uint8_t* p, int32_t n) {
  // The null and length tests come first so that memcmp never reads past the probe.
  if (!p || n < 8 || std::memcmp(p, hel::kMagic, 8) != 0) return 0;
  return hel::code(HeaderFormatId::Access);
}

}  // extern "C"
