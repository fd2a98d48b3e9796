/* Fuzz target: the PNG reading stages. The first byte picks what the data
 * are (bit 0: IDAT chunks or a bare zlib stream; bit 1: interlaced) and
 * the depth, the second and third the width and height; the rest is fed
 * in pieces through the chunk reader (when chosen), the inflater and the
 * scanline stage. */
#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 65536;
constexpr int32_t kDepths[9] = {1, 2, 4, 8, 16, 24, 32, 48, 64};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > kMaxInput) return 0;
  const bool chunks = (data[0] & 1) != 0;
  const uint32_t interlaced = (data[0] >> 1) & 1;
  const int32_t depth = kDepths[(data[0] >> 2) % 9];
  const uint16_t width = static_cast<uint16_t>(1 + data[1] * 3);
  const uint32_t height = 1u + data[2];
  codecfuzz::Run(data + 3, size - 3, [&](PipeLine* p) {
    int r = chunks ? TRL_OpenChunktoLZ77(p) : 0;
    return r | TRL_OpenLZ77toRAW(p) | TRL_OpenFilterLine(p, height, width, depth, interlaced);
  });
  return 0;
}
