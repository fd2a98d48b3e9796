/* Fuzz target: Group 4 data (whole stream and tiles) through the CCITT
 * decoding stage and the tile-combining stage. */
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  /* The second byte picks the width. */
  const uint16_t width = static_cast<uint16_t>(1 + data[0] * 13);
  if ((data[0] & 1) == 0) {
    codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) {
      return TRL_OpenG4G3toTBL(p, width, 300, 0, 0, 12, nullptr) | TRL_OpenTBLtoMSB(p, width);
    });
  } else {
    codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) {
      return TRL_OpenG4G3toTBL(p, width, 300, width, 40, 16, nullptr) | TRL_OpenCombTileTBLS(p, 16);
    });
  }
  TRL_TestG4(data, static_cast<uint32_t>(size), 2, width, 50);
  return 0;
}
