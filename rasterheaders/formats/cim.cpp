/* CIM files, the system's printable coding: any bytes, the six-byte
 * signature "|>$$'#", then the coded text. Everything up to the signature is
 * the raw header; the image is taken as one pixel, without a scan. CIM has
 * no writer. */
#include "../formatrow.h"
#include "../helinternal.h"
#include "printable.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

constexpr uint8_t kLetter = '#';
constexpr uint8_t kTemplate[6] = {0x7C, 0x3E, 0x24, 0x24, 0x27, kLetter};

}  // namespace

const HeaderTemplate kCimTemplate = {sizeof kTemplate, kTemplate};

int32_t cimRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t start = tell(s);
  const int32_t length = readToSignature(s, raw, std::min<uint32_t>(capacity, 65535), kLetter, -1);
  if (length < 0) return HEL_ERR_READ;
  *rawLength = static_cast<uint16_t>(length);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Cim);
  setDataType(i, RasterDataType::Cim);
  i.xResolution = i.yResolution = 200;
  i.height = i.paddedLength = i.tileLength = 1;
  i.width = i.paddedWidth = i.tileWidth = 1;
  if (!seekTo(s, int64_t{start} + length)) logMsg(-1, MSG_HEADER_CANNOT_READ);
  return 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchCIMHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::findPrintableSignature(probe, bytes, hel::kLetter) >= 0 ? hel::code(HeaderFormatId::Cim)
                                                                     : 0;
}

}  // extern "C"
