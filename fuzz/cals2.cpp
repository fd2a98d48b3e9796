// Fuzz target for the CALS Type II tile reader of the pipeline: the bytes are
// a file in a memory stream; when its header reads, its tiles are read row by
// row (one buffer per tile across, a blank tile for tiles too small to hold
// data) into a sink that reads every byte. Seeds and how they were made:
// corpus/cals2/SOURCE.txt.
#include <algorithm>

#include "codec_fuzz.h"
#include "reader_fuzz.h"

namespace {

// Inputs above this are not run: a Type II header and a tile table of some
// hundred entries fit well below it.
constexpr size_t kMaxInput = 16 << 10;
// Bytes one input may send down the pipeline, and bytes the row buffers of
// one row of tiles may take.
constexpr uint64_t kMaxOutput = 4u << 20;
constexpr uint64_t kMaxRowBuffers = 4u << 20;
// The reader takes larger table entries as damaged and gives a blank tile.
constexpr uint64_t kReaderMaxTile = 16u << 20;

// The reader's work for the header: every tile is its bytes or a blank tile
// (at most a Group 4 one of tileLength lines or a PackBits one of the tile's
// rows); the buffers of a row are as large as the largest tile.
bool WithinBounds(const RastHeaderInfo& info, size_t fileSize) {
  if (info.stripCount <= 0 || info.stripByteCounts == nullptr || info.tileWidth <= 0 || info.tileLength <= 0)
    return true;  // refused when the stage opens
  const uint64_t tl = static_cast<uint64_t>(info.tileLength);
  const uint64_t blank = std::max<uint64_t>(tl / 8 + 20, static_cast<uint64_t>(info.tileWidth) * tl / 64);
  const int64_t width = info.paddedWidth > 0 ? info.paddedWidth : info.width;
  const uint64_t across = std::max<int64_t>(1, (width + info.tileWidth - 1) / info.tileWidth);
  uint64_t largest = blank <= kReaderMaxTile ? blank : 0;
  uint64_t total = 0;
  for (int32_t i = 0; i < std::min<int32_t>(info.stripCount, 0xFFFF); ++i) {
    const uint64_t n = info.stripByteCounts[i];
    if (n <= kReaderMaxTile) largest = std::max(largest, n);
    total += std::max(std::min<uint64_t>(n, fileSize), std::min(blank, kReaderMaxTile));
  }
  if (across > static_cast<uint64_t>(std::max(1, info.stripCount))) return true;  // refused
  return total <= kMaxOutput && (largest + 32) * across <= kMaxRowBuffers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  readerfuzz::SetUp();
  readerfuzz::EachPage(data, size, 1, [&](Stream* stream, RastHeaderObject* page) {
    if (!WithinBounds(page->info, size)) return;
    uint32_t sum = 0;
    PipeLine* pipe = ICL_OpenPipeLine();
    if (pipe == nullptr) return;
    if (TRL_OpenCals2Read(pipe, stream, page) == 0) {
      ICL_AddTransToPipe(pipe, codecfuzz::Sink, &sum, 0, ICL_KIND_SINK);
      ICL_PoolCopy(pipe);
    }
    ICL_ClosePipeLine(pipe);
  });
  return 0;
}
