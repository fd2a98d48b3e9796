// Fuzz target for the text readers: lines, characters and six-bit text read
// from a memory stream holding the bytes, buffered and unbuffered.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvex22.h"

namespace {

// Inputs above this are not run: every kind of line end, character and
// six-bit sequence fits, and the readers' blocks are crossed.
constexpr size_t kMaxInput = 8 << 10;

Stream* open(const uint8_t* data, size_t size, bool buffered) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0) return nullptr;
  if (stream && buffered) FLR_Buffer(stream);
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  // One stream of each kind, taken back to its start between the readers:
  // opening a memory stream copies the bytes into a fresh block.
  for (bool buffered : {false, true}) {
    Stream* s = open(data, size, buffered);
    if (s == nullptr) continue;
    char line[64];
    for (size_t i = 0; i <= size + 1 && FLR_GetLine(line, sizeof line, s); ++i) {
    }
    FLR_Seek(s, 0, FLR_SEEK_SET);
    StreamChar c;
    for (size_t i = 0; i <= size + 1 && FLR_GetChar(s, &c) == 0; ++i) {
      if (i % 7 == 3) FLR_UngetChar(s, &c), FLR_GetChar(s, &c);
    }
    if (!buffered && FLR_Seek(s, 0, FLR_SEEK_SET) == 0) {
      FLR_InitS6Read();
      std::vector<uint8_t> out(1000);
      // Four characters give three bytes: the data bounds what can come out.
      for (size_t total = 0; total <= size + 16;) {
        int32_t n = FLR_S6Read(s, out.data(), 7);
        if (n < 7) break;
        total += static_cast<size_t>(n);
      }
      FLR_S6CloseRead();
    }
    FLR_Close(s);
  }
  return 0;
}
