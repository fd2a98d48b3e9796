/* Fuzz target: Group 3 data (one-dimensional, TIFF Modified Huffman,
 * two-dimensional, tiled) through the CCITT decoding stage. */
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t width = static_cast<uint16_t>(1 + (data[0] >> 2) * 29);
  static const int32_t kTypes[4] = {3, 10, 11, 2};
  const int32_t type = kTypes[data[0] & 3];
  codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) {
    if (type == 2) return TRL_OpenG4G3toTBL(p, width, 300, width, 30, 2, nullptr) | TRL_OpenCombTileTBLS(p, 2);
    return TRL_OpenG4G3toTBL(p, width, 300, 0, 0, type, nullptr);
  });
  return 0;
}
