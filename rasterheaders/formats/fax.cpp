/* Fax-board files: Brooktrout (a 128-byte header before Group 3 data, 0xBB
 * and 1 at its start) and WinFax (a 128-byte header starting 0B 23, Group 3
 * data at fine or Group 4 data at normal resolution, with a page count).
 * Numbers are little-endian, some at odd offsets. */
#include "../formatrow.h"
#include "faxscan.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;
using namespace faxscan;

constexpr uint32_t kHeader = 128;

struct BrooktroutBytes {
  uint8_t b[kHeader] = {};
  constexpr BrooktroutBytes() {
    b[0] = 0xBB;
    b[3] = 1;
  }
};
constexpr BrooktroutBytes kBrooktrout;

struct WinFaxBytes {
  uint8_t b[kHeader] = {};
  constexpr WinFaxBytes() {
    b[0] = 0x0B;
    b[1] = 0x23;
  }
};
constexpr WinFaxBytes kWinFax;

constexpr uint16_t kWinFaxMark = 8971;
// Bytes 97 to 100 point 129 bytes past the end of the Group 3 data.
constexpr uint32_t kDataEndBias = 129;

}  // namespace

const HeaderTemplate kBrooktroutTemplate = {kHeader, kBrooktrout.b};
const HeaderTemplate kWinFaxTemplate = {kHeader, kWinFax.b};

int32_t brooktroutRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                       uint16_t* rawLength) {
  if (capacity < kHeader || !readExact(s, raw, kHeader)) return HEL_ERR_VALUE;
  *rawLength = kHeader;
  RastHeaderInfo& i = h->info;
  setDataType(i, RasterDataType::G3Msb);
  i.xResolution = bo::getU16(raw + 4);
  i.yResolution = bo::getU16(raw + 6);
  if (i.xResolution == 0 || i.yResolution == 0) return HEL_ERR_VALUE;
  const int32_t width = bo::getU16(raw + 9);
  int32_t lines = bo::getU16(raw + 45);
  // A board that did not count its lines: a page of A4 proportions.
  if (lines == 0) lines = width * 5 / 4;
  singleStrip(i, width, lines, kHeader, 0);
  return 0;
}

int32_t brooktroutWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const RastHeaderInfo& i = h->info;
  if (!fits16(i.paddedLength) || !fits16(i.paddedWidth) || !fits16(i.xResolution) ||
      !fits16(i.yResolution))
    return -1;
  uint8_t b[kHeader];
  startFrom(h, kBrooktroutTemplate, b, kHeader);
  bo::putU16(b + 4, static_cast<uint16_t>(i.xResolution));
  bo::putU16(b + 6, static_cast<uint16_t>(i.yResolution));
  bo::putU16(b + 9, static_cast<uint16_t>(i.paddedWidth));
  bo::putU16(b + 45, static_cast<uint16_t>(i.paddedLength));
  keepWritten(h, b, kHeader);
  return writeAll(s, b, kHeader, true);
}

int32_t winFaxRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                   uint16_t* rawLength) {
  if (capacity < kHeader || !readExact(s, raw, kHeader)) return HEL_ERR_VALUE;
  *rawLength = kHeader;
  RastHeaderInfo& i = h->info;
  const int32_t width = bo::getU16(raw + 3), lines = bo::getU16(raw + 5);
  i.width = i.paddedWidth = i.tileWidth = width;
  i.paddedLength = i.tileLength = lines;
  i.xResolution = 200;
  i.stripCount = 0;
  if (raw[7] == 1) {
    // Group 4 at normal resolution: every line is stored twice.
    setDataType(i, RasterDataType::G4MonoLsb);
    i.yResolution = 100;
    i.height = lines / 2;
    return 0;
  }
  setDataType(i, RasterDataType::G3Lsb);
  i.yResolution = 200;
  i.height = lines;
  const uint32_t dataEnd = bo::getU32(raw + 97);
  const int64_t size = streamSize(s);
  const int64_t end = int64_t{dataEnd} - kDataEndBias;
  i.stripByteCounts[0] = dataEnd != 0 && end >= 0 && size >= 0 && end <= size ? static_cast<uint32_t>(end) : 0;
  return 0;
}

// The raw header goes back unchanged.
int32_t winFaxWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  if (!h->rawHeader || h->rawLength == 0) return 0;
  return writeAll(s, h->rawHeader, h->rawLength, false);
}

int32_t winFaxPages(Stream* s, char* kinds, int32_t count) {
  if (kinds || count != -1) return oneRasterLayer(kinds, count);
  const int32_t here = tell(s);
  uint8_t b[kHeader];
  const bool read = here >= 0 && seekTo(s, 0) && readExact(s, b, kHeader);
  if (here >= 0) seekTo(s, here);
  return read ? b[101] + 1 : 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchBrooktroutHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 128) return 0;
  return probe[0] == 0xBB && probe[3] == 1 ? hel::code(HeaderFormatId::Brooktrout) : 0;
}

TARVEX_API int32_t hel_MatchFXSHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  namespace bo = tarvex::bo;
  if (!probe || bytes < 128) return 0;
  return bo::getU16(probe) == hel::kWinFaxMark && bo::getU16(probe + 3) >= 1 &&
                 bo::getU16(probe + 5) >= 1
             ? hel::code(HeaderFormatId::WinFax)
             : 0;
}

}  // extern "C"
