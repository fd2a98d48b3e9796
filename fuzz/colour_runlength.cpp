/* Fuzz target: the run-length decoders of colour files (BMP RLE8 and
 * RLE4, Targa, WPG). The first byte picks the decoder and its depth, the
 * second the width; the rest is coded data fed in pieces. */
#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 4096;
constexpr int32_t kTargaDepths[6] = {1, 8, 15, 16, 24, 32};
constexpr uint16_t kWpgDepths[5] = {1, 2, 4, 8, 24};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > kMaxInput) return 0;
  const int which = data[0] % 4;
  const int variant = data[0] / 4;
  const uint16_t width = static_cast<uint16_t>(1 + data[1] * 31 + variant);
  codecfuzz::Run(data + 2, size - 2, [&](PipeLine* p) {
    switch (which) {
      case 0:
        return TRL_OpenRLE8to8BIT(p, width);
      case 1:
        return TRL_OpenRLE4to8BIT(p, width);
      case 2:
        return TRL_OpenTARGARLEtoRAW(p, kTargaDepths[variant % 6], width);
      default:
        return TRL_OpenWPGtoRAW(p, kWpgDepths[variant % 5], width, static_cast<uint16_t>(1 + variant));
    }
  });
  return 0;
}
