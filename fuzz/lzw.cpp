/* Fuzz target: the TIFF LZW decoder. The first byte picks the depth, the
 * second the width; the rest is coded data fed in pieces. */
#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 16384;
constexpr int32_t kDepths[5] = {1, 2, 4, 8, 24};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > kMaxInput) return 0;
  const int32_t depth = kDepths[data[0] % 5];
  const uint16_t width = static_cast<uint16_t>(1 + data[1] * 47 + (data[0] >> 3));
  codecfuzz::Run(data + 2, size - 2, [&](PipeLine* p) { return TRL_OpenLZWtoRAW(p, width, depth); });
  return 0;
}
