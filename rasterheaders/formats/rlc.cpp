/* RLC files: a 4-byte header (lines and width, big-endian) followed by each
 * line's list of black runs. RLC2 files are RLC files with a 552-byte
 * trailer behind the data that gives the resolution; the RLC reader finds
 * the trailer and then reads the file as RLC2. The raw header of both is
 * the 4 header bytes followed by the trailer. */
#include <algorithm>
#include <cmath>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"
#include "printable.h"
#include "base/tarvex_byteorder.h"
#include "base/tarvex_alloc.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kHeader = 4;
constexpr uint32_t kTrailer = 552;
constexpr uint32_t kRawLength = kHeader + kTrailer;
// The trailer is looked for in the last bytes of the file.
constexpr uint32_t kSearch = 2048;
// The matcher looks at most at this many bytes.
constexpr int32_t kMatchBytes = 1000;

// Trailer offsets.
constexpr uint32_t kPaddedLength = 4;
constexpr uint32_t kPaddedWidth = 6;
constexpr uint32_t kResolution = 32;
constexpr uint32_t kByteCount1 = 244;
constexpr uint32_t kByteCount2 = 256;

struct Template {
  uint8_t b[kRawLength] = {};
  constexpr Template() {
    uint8_t* t = b + kHeader;
    t[0] = t[1] = 'M';
    t[30] = 0xF0;  // the double 1.0 at 24
    t[31] = 0x3F;
    t[54] = 1;
    t[56] = 7;
    constexpr uint8_t mark[12] = {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A, 0x49, 0x49, 0xFF, 0xFF};
    for (uint32_t k = 0; k < 12; ++k) t[216 + k] = mark[k];
    for (uint32_t k : {228, 230, 234, 236, 248, 252}) t[k] = 2;
    t[232] = t[254] = 1;
    t[260] = 0xD0;
  }
};
constexpr Template kTemplate;

// A trailer starts at p: "MM" and its fixed marks.
bool isTrailer(const uint8_t* p) {
  return p[0] == 'M' && p[1] == 'M' && p[54] == 1 && p[56] == 7 && p[216] == 26 && p[248] == 2 &&
         p[252] == 2 && p[254] == 1;
}

// Looks for the trailer in the last 2048 bytes of the file (the whole file
// after the header's start when it is shorter) and takes the last one found
// into the raw header. The resolution it gives; 0 when there is none, -1
// when it gives none that can be used.
int64_t findTrailer(Stream* s, int32_t start, uint8_t* raw) {
  const int64_t end = streamSize(s);
  if (end < 0) return 0;
  const int64_t from = std::max<int64_t>(start, end - kSearch);
  std::vector<uint8_t> tail;
  if (!tarvex::allocates([&] { tail.resize(kSearch); })) {
    return 0;
  }
  if (!seekTo(s, from)) return 0;
  const int32_t n = FLR_HugeRead(s, tail.data(), kSearch);
  if (n < static_cast<int32_t>(kTrailer)) return 0;
  int64_t dpi = 0;
  for (int32_t k = 0; k + kTrailer <= static_cast<uint32_t>(n); ++k) {
    const uint8_t* p = tail.data() + k;
    if (!isTrailer(p)) continue;
    std::memcpy(raw + kHeader, p, kTrailer);
    const double d = bo::getDouble(p + kResolution);
    dpi = std::isfinite(d) && d >= 1 && d <= INT32_MAX ? static_cast<int64_t>(d) : -1;
  }
  return dpi;
}

int32_t writeBytes(Stream* s, const uint8_t* p, uint32_t n) {
  if (!writeExact(s, p, n)) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

// Puts the lines and the width into the 4 header bytes; false when they do
// not fit in 16 bits.
bool putHeader(const RastHeaderInfo& i, uint8_t* raw) {
  if (i.paddedLength < 0 || i.paddedLength > 0xFFFF || i.paddedWidth < 0 || i.paddedWidth > 0xFFFF)
    return false;
  bo::putU16BE(raw, static_cast<uint16_t>(i.paddedLength));
  bo::putU16BE(raw + 2, static_cast<uint16_t>(i.paddedWidth));
  return true;
}

}  // namespace

const HeaderTemplate kRlcTemplate = {sizeof kTemplate.b, kTemplate.b};

// RLC (second kind): the first strip's byte count starts at 0.
Layout rlc2Layout(RastHeaderObject& h, RasterDataType, bool) {
  if (h.info.stripByteCounts) h.info.stripByteCounts[0] = 0;
  return {};
}

int32_t rlcRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t start = tell(s);
  if (start < 0 || capacity < kRawLength) return -1;
  const int32_t n = FLR_HugeRead(s, raw, kRawLength);
  if (n < static_cast<int32_t>(kHeader) + 1) return HEL_ERR_VALUE;
  *rawLength = kRawLength;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Rlc);
  setDataType(i, RasterDataType::Rlc);
  i.height = i.paddedLength = i.tileLength = bo::getU16BE(raw);
  i.width = i.paddedWidth = i.tileWidth = bo::getU16BE(raw + 2);
  i.stripCount = 1;
  i.xResolution = i.yResolution = 200;
  const int64_t dpi = findTrailer(s, start, raw);
  if (dpi < 0) return HEL_ERR_VALUE;
  if (dpi > 0) {
    setFormat(i, HeaderFormatId::Rlc2);
    i.xResolution = i.yResolution = static_cast<int32_t>(dpi);
  }
  if (!seekTo(s, int64_t{start} + kHeader)) return HEL_ERR_READ;
  return 0;
}

int32_t rlcWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  uint8_t b[kHeader];
  if (!putHeader(h->info, b)) return -1;
  if (h->rawHeader && h->rawLength >= kHeader) std::memcpy(h->rawHeader, b, kHeader);
  return writeBytes(s, b, kHeader);
}

int32_t rlc2Write(RastHeaderObject* h, Stream* s) {
  if (!h || !s || !h->rawHeader || h->rawLength < kRawLength) return -1;
  RastHeaderInfo& i = h->info;
  uint8_t* raw = h->rawHeader;
  if (!putHeader(i, raw)) return -1;
  uint8_t* t = raw + kHeader;
  bo::putU16(t + kPaddedLength, static_cast<uint16_t>(i.paddedLength));
  bo::putU16(t + kPaddedWidth, static_cast<uint16_t>(i.paddedWidth));
  bo::putDouble(t + kResolution, i.xResolution);
  const uint32_t count = i.stripByteCounts ? i.stripByteCounts[0] : 0;
  bo::putU32(t + kByteCount1, count);
  bo::putU32(t + kByteCount2, count);
  int32_t st = writeBytes(s, raw, kHeader);
  if (st != 0 || count == 0) return st;
  // The trailer goes behind the image data that the caller writes next.
  const int32_t here = tell(s);
  if (here < 0 || !seekTo(s, int64_t{here} + count)) return -1;
  return writeBytes(s, t, kTrailer);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchRLCHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  namespace bo = tarvex::bo;
  const int32_t n = std::min(bytes, hel::kMatchBytes);
  if (!probe || n < 8) return 0;
  const uint32_t lines = bo::getU16BE(probe), width = bo::getU16BE(probe + 2);
  if (lines == 0 || width == 0) return 0;
  // Line records until the bytes are used up: a pair count, then pairs of
  // start and end columns, each pair right of the one before.
  int32_t at = 4;
  while (at + 2 <= n) {
    const uint32_t pairs = bo::getU16BE(probe + at);
    at += 2;
    if (pairs > width) return 0;
    int64_t previousEnd = -1;
    for (uint32_t k = 0; k < pairs && at + 4 <= n; ++k, at += 4) {
      const uint32_t first = bo::getU16BE(probe + at), last = bo::getU16BE(probe + at + 2);
      if (static_cast<int64_t>(first) <= previousEnd || first > width || last <= first || last > width)
        return 0;
      previousEnd = last;
    }
  }
  return hel::code(HeaderFormatId::Rlc);
}

// RLC2 files are recognised as RLC files, whose reader finds the trailer.
TARVEX_API int32_t hel_MatchRLC2Header(Stream*, const uint8_t*, int32_t) { return 0; }

}  // extern "C"
