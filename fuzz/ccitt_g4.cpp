/* Fuzz target: Group 4 data (whole stream and tiles) through the CCITT
 * decoding stage and the tile-combining stage, or through the quick test
 * that a file's first bytes decode. The first byte picks the width (1 + 13
 * times its value) and, in its low two bits, the path: 0 and 2 the whole
 * stream, 1 tiles, 3 the quick test (bits 2-3 then pick the file's data
 * type: G4 strips, G4, G3 one-dimensional, G4 least significant bit first).
 * On the tile path the second byte picks the piece size (its low six bits)
 * and the tiles across a band (its top two bits, 1 to 3; 3 means one tile
 * of the whole rest); each piece is a tile. The bands stop once they cover
 * as many lines as the whole-stream path decodes: more bands only repeat
 * the same steps, and their lines made most of an execution's time.
 * Seeds: corpus/ccitt_g4/SOURCE.txt. */
#include <algorithm>

#include "codec_fuzz.h"

namespace {

// Far more than a seed; longer inputs only repeat what short ones reach.
constexpr size_t kMaxInput = 4096;
// Lines decoded at most (0-based number of the last one): several rows of
// tiles; each line costs the same decoding steps as the one before it.
constexpr int32_t kLastLine = 99;
// Lines of a tile, and bands at most: the bands cover the lines above. A
// band's joined lines take a line's most entries each (20 KB), in memory
// made for every execution: four lines keep that small enough for the
// allocator to hand back the same memory each time (and a tile of four
// lines reaches the joining steps a taller one does).
constexpr int32_t kTileLines = 4;
constexpr int kMaxBands = (kLastLine + kTileLines) / kTileLines;

// Pieces of the input as bands of tiles.
struct BandFeed {
  const uint8_t* data;
  size_t size;
  size_t piece;
  int across;
  size_t offset = 0;
  int bands = 0;
};

int bandSource(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<BandFeed*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (f->offset >= f->size || f->bands >= kMaxBands) return ICL_FINISHED;
  ++f->bands;
  ICL_ResetOutput(pipe);
  for (int t = 0; t < f->across && f->offset < f->size; ++t) {
    const size_t n = std::min(f->piece, f->size - f->offset);
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    out->data = const_cast<uint8_t*>(f->data + f->offset);
    out->length = static_cast<uint32_t>(n);
    f->offset += n;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

void runTiles(const uint8_t* data, size_t size, uint16_t width) {
  if (size < 1) return;
  const int top = data[0] >> 6;
  BandFeed feed{data + 1, size - 1, top == 3 ? size : static_cast<size_t>(data[0] % 64) + 1, top + 1};
  if (top == 3) feed.across = 1;
  codecfuzz::RunWith(bandSource, &feed, [&](PipeLine* p) {
    return codecfuzz::OpenG4G3toTBL(p, width, kLastLine, width, kTileLines, RSL_DT_G4_TILED) |
           codecfuzz::OpenCombTileTBLS(p, RSL_DT_G4_TILED);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const uint16_t width = static_cast<uint16_t>(1 + data[0] * 13);
  switch (data[0] & 3) {
    case 1:
      runTiles(data + 1, size - 1, width);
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
