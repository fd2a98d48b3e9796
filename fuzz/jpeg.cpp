/* Fuzz target: a JPEG file read by the JFIF header reader, its entropy-coded
 * data decoded by the JPEG stages (Huffman decoding, inverse DCT into rows,
 * colour transform) fed in pieces. The first byte picks the piece size (as
 * in codec_fuzz.h: its value mod 64 plus 1, whole from 192) and the colour
 * transform (planes when even, interleaved lines when odd); the rest is the
 * file. Seeds: corpus/jpeg/SOURCE.txt. */
#include <vector>

#include "codec_fuzz.h"
#include "reader_fuzz.h"

namespace {

// A few small MCU rows' worth of data; longer inputs repeat what short ones
// reach.
constexpr size_t kMaxInput = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  readerfuzz::SetUp();
  const uint8_t pick = data[0];
  readerfuzz::EachPage(data + 1, size - 1, 1, [&](Stream*, RastHeaderObject* header) {
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
    if (info->bandData == nullptr || info->bandDataLength < TARVEX_JPEG_PARMS_SIZE || info->stripCount < 1) return;
    const uint32_t at = info->stripOffsets[0];
    if (at > size - 1) return;
    const auto* parms = static_cast<const uint8_t*>(info->bandData);
    const JpegFrameInfo frame = trl_JpegFrameOfParms(parms);
    // The coded data after the header, behind a copy of the piece byte.
    std::vector<uint8_t> coded;
    coded.push_back(pick);
    coded.insert(coded.end(), data + 1 + at, data + size);
    codecfuzz::Run(coded.data(), coded.size(), [&](PipeLine* p) {
      int r = TRL_OpenHuffmantoDCT(p, parms);
      r |= TRL_OpenDCTtoSample(p, frame);
      r |= (pick & 1) != 0 ? TRL_OpenYUVBlocksToRGB(p, frame) : TRL_OpenYUVBlocksToBitPlanes(p, frame);
      return r;
    });
  });
  return 0;
}
