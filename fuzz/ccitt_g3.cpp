/* Fuzz target: Group 3 data (one-dimensional, TIFF Modified Huffman,
 * two-dimensional, tiled) through the CCITT decoding stage. The first byte
 * picks the coding (low two bits) and the width (1 + 29 times the rest).
 * Seeds: corpus/ccitt_g3/SOURCE.txt. */
#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 4096;
// Lines decoded at most (0-based number of the last one): several rows of
// tiles; each line costs the same decoding steps as the one before it.
constexpr int32_t kLastLine = 99;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const uint16_t width = static_cast<uint16_t>(1 + (data[0] >> 2) * 29);
  static const RslDataType kTypes[4] = {RSL_DT_G3_STRIP, RSL_DT_G3_TIFF, RSL_DT_G3_2D, RSL_DT_G3_TILED};
  const RslDataType type = kTypes[data[0] & 3];
  codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) {
    if (type == RSL_DT_G3_TILED)
      return codecfuzz::OpenG4G3toTBL(p, width, kLastLine, width, 30, type) | codecfuzz::OpenCombTileTBLS(p, type);
    return codecfuzz::OpenG4G3toTBL(p, width, kLastLine, 0, 0, type);
  });
  return 0;
}
