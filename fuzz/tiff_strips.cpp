// Fuzz target for the TIFF strip reader of the pipeline: the bytes are a file
// in a memory stream; each page whose header reads is sent through the strip
// source (strips read by the header's tables, a blank Group 4 strip for a
// strip of no bytes, an end-of-line code put in front of one-dimensional
// Group 3 strips) into a sink that reads every byte. Seeds and the commands
// that made them: corpus/tiff_strips/SOURCE.txt.
#include <algorithm>

#include "codec_fuzz.h"
#include "reader_fuzz.h"

namespace {

// Inputs above this are not run: every field and table of a TIFF fits well
// below it, and the strip tables (four bytes an entry) stay short.
constexpr size_t kMaxInput = 16 << 10;
// Bytes the pages of one input may send down the pipeline.
constexpr uint64_t kMaxOutput = 4u << 20;

// What the strip source will send for a page: each strip's bytes (a read
// cannot give more than the file holds) or a blank strip for empty ones.
uint64_t OutputOf(const RastHeaderInfo& info, size_t fileSize) {
  if (info.stripCount <= 0 || info.stripByteCounts == nullptr) return 0;
  const uint64_t blank = info.tileLength > 0 ? static_cast<uint64_t>(info.tileLength) / 8 + 20 : 20;
  uint64_t total = 0;
  for (int32_t i = 0; i < std::min<int32_t>(info.stripCount, 0xFFFF); ++i) {
    const uint32_t n = info.stripByteCounts[i];
    total += n == 0 ? std::min<uint64_t>(blank, 64000) : std::min<uint64_t>(n, fileSize);
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  readerfuzz::SetUp();
  uint64_t sent = 0;
  readerfuzz::EachPage(data, size, 8, [&](Stream* stream, RastHeaderObject* page) {
    sent += OutputOf(page->info, size);
    if (sent > kMaxOutput) return;
    uint32_t sum = 0;
    PipeLine* pipe = ICL_OpenPipeLine();
    if (pipe == nullptr) return;
    if (TRL_OpenTIFFsRead(pipe, stream, page) == 0) {
      ICL_AddTransToPipe(pipe, codecfuzz::Sink, &sum, 0, ICL_KIND_SINK);
      ICL_PoolCopy(pipe);
    }
    ICL_ClosePipeLine(pipe);
  });
  return 0;
}
