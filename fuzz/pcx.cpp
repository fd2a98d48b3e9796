/* Fuzz target: PCX run-length data through the decoding stage, with an
 * 8-bit colour table that takes the palette behind the lines. */
#include <vector>

#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  std::vector<PaletteColour> colours(256, 0);
  ColourTable table{};
  table.bitsPerPixel = (data[0] & 1) ? 8 : 1;
  table.capacity = 256;
  table.colours = colours.data();
  table.reserved1 = 1 + (data[0] >> 6);
  const uint16_t bytes = static_cast<uint16_t>(1 + ((data[0] >> 1) & 31) * 9);
  codecfuzz::Run(data + 1, size - 1, [&](PipeLine* p) { return TRL_OpenPCXtoMSB(p, 40, bytes, &table); });
  return 0;
}
