// Fuzz target for the plain-text reader's tokens: the bytes are put into a
// memory stream, the text probe runs, and a plain-text source (text or
// hexadecimal dump, no template) is drained batch by batch to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tarvex08.h"
#include "tarvex22.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loggedIn = [] {
    MSG_Login("", 0);
    return true;
  }();
  (void)loggedIn;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || stream == nullptr) return 0;
  efl_IsASCIIFile(stream);
  AscSource* source = efl_AscSrcCreate(stream, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(stream);
  if (source == nullptr) return 0;
  // The head, one batch per byte at most (a dump line per 16), the closing.
  const size_t maxBatches = size + 3;
  size_t batches = 0;
  Token* tokens = nullptr;
  int16_t count = 0;
  while (EFL_AscSrcReadTokens(source, &tokens, &count) == 0) {
    if (count < 1 || count > 300 || ++batches > maxBatches) std::abort();
    for (int16_t i = 0; i < count; ++i) {
      const Token& t = tokens[i];
      if (t.id >= CW_COUNT || t.record != efl_RtfGetControlWord(t.id)) std::abort();
      if (t.id == CW_TEXT) {
        volatile char sink = 0;
        for (uint16_t j = 0; j < t.size.word.length; ++j) sink = sink ^ t.text[j];
      }
    }
    count = 0;
  }
  EFL_AscSrcDestroy(source);
  return 0;
}
