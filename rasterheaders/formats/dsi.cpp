/* The raster part of DSI hybrid files: a 164-byte little-endian header, five
 * blocks of the vector part, then the raster data. The blocks other than the
 * third are kept as the header's band data and written back after it; the
 * layer query tells a file with raster data from one without. */
#include <algorithm>

#include "docsystems.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kHeader = 164;
// Header positions of the five 32-bit block lengths, not the lengths themselves.
constexpr uint32_t kBlockLengths[5] = {48, 64, 80, 96, 112};
constexpr uint32_t kSkippedBlock = 2;  // the third
constexpr uint32_t kRasterBytes = 128;

enum Coding : uint16_t { kRaw = 0, kG3 = 2, kG3TwoD = 3, kG4 = 4 };

}  // namespace

int32_t dsiRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  const int32_t base = tell(s);
  if (capacity < kHeader || fileSize < 0 || base < 0 || !readExact(s, raw, kHeader)) return -1;
  *rawLength = kHeader;
  RastHeaderInfo& i = h->info;
  switch (bo::getU16(raw + 132)) {
    case kRaw:
      setDataType(i, RasterDataType::RawMsb);
      i.polarity = 1;
      break;
    case kG3: setDataType(i, RasterDataType::G3Msb); break;
    case kG4: setDataType(i, RasterDataType::G4MonoMsb); break;
    case kG3TwoD: return doc::refuse(HEL_ERR_VALUE, MSG_HEADER_G3_TWO_D);
    default: return HEL_ERR_VALUE;
  }
  int64_t lengths[5], all = 0, kept = 0;
  for (int k = 0; k < 5; ++k) {
    lengths[k] = bo::getU32(raw + kBlockLengths[k]);
    all += lengths[k];
    if (k != kSkippedBlock) kept += lengths[k];
  }
  // With base 0 and lengths 100, 0, 50, 20 and 10, all is 180, kept is 130 and the raster data
  // starts at 344. The sums are 64-bit because five 32-bit lengths can pass 32 bits.
  const int64_t data = int64_t{base} + kHeader + all;
  if (data > fileSize) return HEL_ERR_VALUE;
  // The kept blocks, in file order; without memory for them all are skipped.
  auto* blocks = kept > 0 ? static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(kept))) : nullptr;
  if (blocks) {
    uint8_t* to = blocks;
    for (int k = 0; k < 5; ++k) {
      if (k == kSkippedBlock) {
        if (!seekTo(s, tell(s) + lengths[k])) break;
        continue;
      }
      if (!readExact(s, to, static_cast<uint32_t>(lengths[k]))) {
        // The header does not own the buffer until bandData is set below, so a failed read frees
        // it here.
        RMM_Free(blocks);
        return -1;
      }
      to += lengths[k];
    }
    freeBandData(i);
    i.bandData = blocks;
    i.bandDataLength = static_cast<int32_t>(kept);
  }
  const int32_t dpi = bo::getU16(raw + 40);
  i.xResolution = i.yResolution = dpi == 0 ? 200 : dpi;
  const int32_t width = bo::getI32(raw + 134), lines = bo::getI32(raw + 138);
  if (width < 0 || lines < 0) return HEL_ERR_VALUE;
  i.width = i.paddedWidth = width;
  i.height = i.paddedLength = lines;
  // singleStrip copies width and height into the tile size, so both must be set before this call.
  if (!doc::singleStrip(i, static_cast<uint32_t>(data), bo::getU32(raw + kRasterBytes))) return HEL_ERR_NOMEM;
  // The position is absolute, so the stream ends at the raster data whether the blocks were kept
  // or not.
  return seekTo(s, data) ? 0 : -1;
}

int32_t dsiWrite(RastHeaderObject* h, Stream* s) {
  uint8_t b[kHeader] = {'D', 'I'};
  // A full raw header supplies the fields not set below, among them the kept blocks' lengths. One
  // built from zeros needs the 1 at 38, which hel_MatchDSIHeader checks.
  if (h->rawHeader && h->rawLength >= kHeader) std::memcpy(b, h->rawHeader, kHeader);
  else bo::putU16(b + 38, 1);
  const RastHeaderInfo& i = h->info;
  // This range holds the third block's length at 80. That block is not in the band data, so a
  // length left here would shift the data position dsiRead computes.
  std::fill(b + 80, b + 96, 0);
  bo::putU32(b + 148, 0);
  bo::putU32(b + 160, 0);
  bo::putFloat(b + 152, static_cast<float>(i.paddedWidth));
  bo::putFloat(b + 156, static_cast<float>(i.paddedLength));
  bo::putU32(b + 134, static_cast<uint32_t>(i.width));
  bo::putU32(b + 138, static_cast<uint32_t>(i.height));
  bo::putU16(b + 40, static_cast<uint16_t>(i.xResolution));
  bo::putU16(b + 132, kG4);
  // The data's byte count, once the header knows it.
  if (i.stripByteCounts && i.stripByteCounts[0] > 0) bo::putU32(b + kRasterBytes, i.stripByteCounts[0]);
  int32_t st = doc::writeAll(s, b, kHeader, true);
  if (st == 0 && i.bandData && i.bandDataLength > 0)
    st = doc::writeAll(s, i.bandData, static_cast<uint32_t>(i.bandDataLength), true);
  return st;
}

// Answers the full number of layers even when count is smaller: with raster data and count 1,
// kinds gets 'R' and the result is 2. A null kinds only asks for the number; no terminating zero
// is written.
int32_t dsiLayers(Stream* s, char* kinds, int32_t count) {
  const int32_t here = tell(s);
  uint8_t bytes[4] = {};
  // A failed seek or read counts as no raster data, the same as a zero byte count.
  const bool raster = here >= 0 && seekTo(s, kRasterBytes) && readExact(s, bytes, 4) && bo::getU32(bytes) != 0;
  if (here >= 0) seekTo(s, here);
  const char* letters = raster ? "RE" : "E";
  const int32_t n = raster ? 2 : 1;
  for (int32_t k = 0; kinds && k < std::min(n, count); ++k) kinds[k] = letters[k];
  return n;
}

}  // namespace hel

extern "C" {

// A file whose raster byte count is zero is not matched, nor is one with coding 3. The 136 bytes
// asked for cover the last field tested, at 132.
TARVEX_API int32_t hel_MatchDSIHeader(Stream*, const uint8_t* p, int32_t n) {
  namespace bo = tarvex::bo;
  if (!p || n < 136 || p[0] != 'D' || p[1] != 'I' || bo::getU16(p + 100) != 0) return 0;
  const uint16_t coding = bo::getU16(p + 132);
  if (coding != 0 && coding != 2 && coding != 4) return 0;
  if (bo::getU32(p + 128) == 0 || bo::getU16(p + 38) != 1) return 0;
  return hel::code(HeaderFormatId::Dsi);
}

}  // extern "C"
