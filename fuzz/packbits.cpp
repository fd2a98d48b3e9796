/* Fuzz target: PackBits data through the decoding stage and the one-buffer
 * decoder. */
#include <vector>

#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  static const int32_t kDepths[5] = {1, 2, 4, 8, 24};
  const uint16_t width = static_cast<uint16_t>(1 + (data[0] >> 3) * 37);
  const int32_t depth = kDepths[data[0] % 5];
  codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) { return TRL_OpenPBITtoMSB(p, width, depth); });
  std::vector<uint8_t> out(width);
  TRL_PBIT_to_MSB(data, out.data(), static_cast<uint16_t>(size > 65535 ? 65535 : size), width);
  return 0;
}
