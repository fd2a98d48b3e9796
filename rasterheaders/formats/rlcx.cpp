/* RLCX files: a 524-byte big-endian header that begins with "Sane" and gives
 * the lines, the width and the resolution, followed by the run lists. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "printable.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kRawLength = 524;
// Offsets of big-endian 16-bit fields, which the reader and the writer share.
constexpr uint32_t kLines = 4;
constexpr uint32_t kWidth = 6;
constexpr uint32_t kResolution = 270;
// A stored resolution of 0 stands for this.
constexpr int32_t kDefaultResolution = 400;

// Bytes not set here stay 0, the resolution among them, so a header read from the bare template
// gives 400.
struct Template {
  uint8_t b[kRawLength] = {};
  constexpr Template() {
    b[0] = 'S';
    b[1] = 'a';
    b[2] = 'n';
    b[3] = 'e';
    b[30] = 0xF0;  // the double 1.0 at 24
    b[31] = 0x3F;
    b[260] = 0xD0;
  }
};
constexpr Template kTemplate;

// Guards the casts to 16 bits in rlcxWrite; without it 65536 lines would be stored as 0.
bool fits16(int32_t v) { return v >= 0 && v <= 0xFFFF; }

}  // namespace

const HeaderTemplate kRlcxTemplate = {sizeof kTemplate.b, kTemplate.b};

// On success the stream stands just behind the 524 bytes, at the run lists. The file has no
// separate padded size, so the size, the padded size and the tile size are set alike.
int32_t rlcxRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kRawLength || !readExact(s, raw, kRawLength)) return HEL_ERR_VALUE;
  *rawLength = kRawLength;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Rlcx);
  setDataType(i, RasterDataType::Rlcx);
  i.height = i.paddedLength = i.tileLength = bo::getU16BE(raw + kLines);
  i.width = i.paddedWidth = i.tileWidth = bo::getU16BE(raw + kWidth);
  i.stripCount = 1;
  const int32_t dpi = bo::getU16BE(raw + kResolution);
  i.xResolution = i.yResolution = dpi == 0 ? kDefaultResolution : dpi;
  return 0;
}

// Changes three fields of the existing raw header in place and writes it whole, so its other bytes
// are kept. There must already be a raw header of at least 524 bytes.
int32_t rlcxWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s || !h->rawHeader || h->rawLength < kRawLength) return -1;
  const RastHeaderInfo& i = h->info;
  // Checked before the first put, so a refused size leaves the raw header as it was.
  if (!fits16(i.paddedLength) || !fits16(i.paddedWidth) || !fits16(i.xResolution)) return -1;
  uint8_t* raw = h->rawHeader;
  bo::putU16BE(raw + kLines, static_cast<uint16_t>(i.paddedLength));
  bo::putU16BE(raw + kWidth, static_cast<uint16_t>(i.paddedWidth));
  // The one resolution field takes the horizontal value; the reader gives it to both directions.
  bo::putU16BE(raw + kResolution, static_cast<uint16_t>(i.xResolution));
  if (!writeExact(s, raw, h->rawLength)) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchRLCXHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 4) return 0;
  return std::memcmp(probe, "Sane", 4) == 0 ? hel::code(HeaderFormatId::Rlcx) : 0;
}

}  // extern "C"
