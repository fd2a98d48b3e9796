/* Fuzz target: Group 4 data (whole stream and tiles) through the CCITT
 * decoding stage and the tile-combining stage, or through the quick test
 * that a file's first bytes decode. The first byte picks the width (1 + 13
 * times its value) and, in its low two bits, the path: 0 and 2 the whole
 * stream, 1 tiles, 3 the quick test (bits 2-3 then pick the file's data
 * type: G4 strips, G4, G3 one-dimensional, G4 least significant bit first).
 * Each input sets up one decoder: its set-up is most of an execution's
 * time. Seeds: corpus/ccitt_g4/SOURCE.txt. */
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
  const uint16_t width = static_cast<uint16_t>(1 + data[0] * 13);
  switch (data[0] & 3) {
    case 1:
      codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) {
        return codecfuzz::OpenG4G3toTBL(p, width, kLastLine, width, 40, RSL_DT_G4_TILED) |
               codecfuzz::OpenCombTileTBLS(p, RSL_DT_G4_TILED);
      });
      break;
    case 3: {
      // The quick test takes a file's data type; bits 2-3 pick one.
      static const RasterDataType kFileTypes[4] = {RasterDataType::G4StripsMsb, RasterDataType::G4MonoMsb,
                                                   RasterDataType::G3Msb, RasterDataType::G4MonoLsb};
      codecfuzz::TestG4(data + 1, size - 1, kFileTypes[(data[0] >> 2) & 3], width, 50);
      break;
    }
    default:
      codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) {
        return codecfuzz::OpenG4G3toTBL(p, width, kLastLine, 0, 0, RSL_DT_G4) | TRL_OpenTBLtoMSB(p, width);
      });
      break;
  }
  return 0;
}
