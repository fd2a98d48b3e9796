// Fuzz target for the six-bit text reader: the bytes after the first are a
// six-bit text in a memory stream (buffered when the first byte's bit 0 is
// set), read in pieces of sizes the first byte picks, or through the
// pipeline's six-bit source stage into a sink (bit 1). Seeds and the commands
// that made them: corpus/sixbit/SOURCE.txt.
#include <vector>

#include "codec_fuzz.h"
#include "tarvex22.h"

namespace {

// Every kind of line, skip sequence and ending fits in far fewer bytes; the
// reader's 2048-byte block is crossed a few times.
constexpr size_t kMaxInput = 8 << 10;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MSG_Login("", 0);  // no boxes, no log records for this process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const uint8_t how = data[0];
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data + 1, FLR_MODE_READ, static_cast<uint32_t>(size - 1), &stream) != 0 || !stream) return 0;
  if (how & 1) FLR_Buffer(stream);
  FLR_InitS6Read();
  if (how & 2) {
    uint32_t sum = 0;
    PipeLine* pipe = ICL_OpenPipeLine();
    if (pipe != nullptr) {
      if (TRL_OpenReadS6(pipe, stream) == 0) {
        ICL_AddTransToPipe(pipe, codecfuzz::Sink, &sum, 0, ICL_KIND_SINK);
        ICL_PoolCopy(pipe);
      }
      ICL_ClosePipeLine(pipe);
    }
  } else {
    // Piece sizes from one to more than a block; four characters give three
    // bytes, so the text bounds what can come out.
    static const int32_t kPieces[8] = {1, 2, 3, 4, 7, 64, 1000, 3000};
    std::vector<uint8_t> out(3000);
    size_t total = 0;
    for (int i = 0; total <= size && i < static_cast<int>(size) + 8; ++i) {
      const int32_t want = kPieces[((how >> 2) + i) & 7];
      const int32_t n = FLR_S6Read(stream, out.data(), want);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
    }
    FLR_S6Read(stream, nullptr, 0);
  }
  FLR_S6CloseRead();
  FLR_Close(stream);
  return 0;
}
