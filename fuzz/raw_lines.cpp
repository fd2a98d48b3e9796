// Fuzz target for the raw-lines reader of the pipeline: uncompressed pixel
// bytes cut into rows of a file's depth (padded to four bytes for 24-bit BMP
// rows), and those rows cut into bands of tiles. The first five bytes choose:
// byte 0 bits 0-2 the depth, bit 3 BMP rows, bit 4 the tile stage behind, bit 5
// an unknown depth; bytes 1-2 the width; byte 3 the tile width in bytes; byte 4
// the rows per band. Seeds and their commands: corpus/raw_lines/SOURCE.txt.
#include <cstdint>

#include "codec_fuzz.h"

namespace {

// Rows of every kind and bands of tiles fit; the work is bound by the bytes.
constexpr size_t kMaxInput = 16 << 10;
// Bytes the tile bands of one row may take (tiles across times band size).
constexpr uint64_t kMaxBand = 4u << 20;

constexpr int32_t kDepths[8] = {1, 2, 4, 8, 15, 16, 24, 32};

// Bytes of one row as the rows stage cuts them.
uint64_t RowBytes(uint16_t width, int32_t depth, bool bmp) {
  if (depth == 15) return 2ull * width;
  if (depth == 24) {
    const uint64_t row = 3ull * width;
    return bmp ? (row + 3) & ~3ull : row;
  }
  return (static_cast<uint64_t>(width) + 7 / depth) * static_cast<uint64_t>(depth) / 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > kMaxInput) return 0;
  const uint8_t flags = data[0];
  const int32_t depth = (flags & 0x20) ? 3 : kDepths[flags & 7];
  const bool bmp = (flags & 0x08) != 0;
  const bool tiles = (flags & 0x10) != 0;
  const uint16_t width = static_cast<uint16_t>(data[1] | data[2] << 8);
  const int32_t tileBytes = 1 + data[3];
  const uint32_t rowsPerBand = 1u + data[4] % 64;
  const uint64_t lineBytes = RowBytes(width, depth, bmp);
  if (tiles && lineBytes > 0) {
    const uint64_t across = (lineBytes + tileBytes - 1) / tileBytes;
    const uint64_t band = (static_cast<uint64_t>(tileBytes) + 31) / 32 * 32 * rowsPerBand;
    if (across * band > kMaxBand) return 0;
  }
  const HeaderFormatId format = bmp ? HeaderFormatId::Bmp : HeaderFormatId::TiffLsb;
  codecfuzz::Run(data + 5, size - 5, [&](PipeLine* p) {
    int r = codecfuzz::OpenRAWtoMSB(p, width, depth, format);
    if (r == 0 && tiles) r = TRL_OpenRAWtoTILE(p, static_cast<int32_t>(lineBytes), tileBytes, rowsPerBand);
    return r;
  });
  return 0;
}
