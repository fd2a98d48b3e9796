/* Fuzz target: the byte run-length and printable decoders (GEM, RLC, RLE,
 * RLE9, RLES, CMP, CIM, CCRF, DX, CTX, MRLE), each behind a TBL-to-MSB
 * stage where it gives lines of transitions, so every line it forwards is
 * also painted. The first byte picks the decoder, the second the width. */
#include <vector>

#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > kMaxInput) return 0;
  const int which = data[0] % 13;
  const uint16_t width = static_cast<uint16_t>(1 + data[1] * 61 + (data[0] >> 4));
  /* DX takes its line lengths from outside: made from the data itself. */
  std::vector<uint16_t> counts(64);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint16_t>(data[(i + 2) % size] % 40);
  codecfuzz::Run(data + 2, size - 2, [&](PipeLine* p) {
    switch (which) {
      case 0:
        return TRL_OpenGEMtoMSB(p, width, static_cast<uint16_t>(1 + (data[0] >> 6)));
      case 1:
        return TRL_OpenRLCtoTBL(p, width, 50) | TRL_OpenTBLtoMSB(p, width);
      case 2:
        return TRL_OpenRLEtoMSB(p, width, 50);
      case 3:
        return TRL_OpenRLE9toTBL(p, width, 50, 0) | TRL_OpenTBLtoMSB(p, width);
      case 4:
        return TRL_OpenRLE9toTBL(p, width, 50, 1) | TRL_OpenTBLtoMSB(p, width);
      case 5:
        return TRL_OpenRLEStoMSB(p, width, 50);
      case 6:
        return TRL_OpenCMPtoTBL(p, width) | TRL_OpenTBLtoMSB(p, width);
      case 7:
        return TRL_OpenCIMtoTBL(p);
      case 8:
        return TRL_OpenCCRFtoMSB(p, width);
      case 9:
        return TRL_OpenDXtoTBL(p, width, static_cast<int32_t>(counts.size()), counts.data()) |
               TRL_OpenTBLtoMSB(p, width);
      case 10:
        return TRL_OpenCTXtoTBL(p, width, 50) | TRL_OpenTBLtoMSB(p, width);
      case 11:
        return TRL_OpenMRLEtoTBL(p, width, 50, 0) | TRL_OpenTBLtoMSB(p, width);
      default:
        return TRL_OpenMRLEtoTBL(p, width, 50, 1) | TRL_OpenTBLtoMSB(p, width);
    }
  });
  return 0;
}
