// Fuzz target for the RTF tokenizer: the bytes are put into a memory stream,
// a token source is made on them (a source is made when they begin like
// RTF) and every batch is drained to the end of the document, checking the
// batch sizes and the token records. The probe, which looks at the first
// 20 bytes only, runs on short inputs.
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
  if (size <= 64) {
    efl_IsRTFFile(stream);
    FLR_Seek(stream, 0, FLR_SEEK_SET);
  }
  RtfSource* source = efl_RtfSrcCreate(stream, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(stream);
  if (source == nullptr) return 0;
  // Every batch takes at least one byte of the input or ends the document.
  const size_t maxBatches = size + 2;
  size_t batches = 0;
  Token* tokens = nullptr;
  int16_t count = 0;
  uint32_t binaryLeft = 0;  // a \bin word, then its data tokens
  while (efl_RtfSrcReadTokens(source, &tokens, &count) == 0) {
    if (count < 1 || count > EFL_RTF_BATCH + 2 || ++batches > maxBatches) std::abort();
    for (int16_t i = 0; i < count; ++i) {
      const Token& t = tokens[i];
      if (t.id >= CW_COUNT || t.record != efl_RtfGetControlWord(t.id)) std::abort();
      if (t.id == CW_TEXT) {
        volatile char sink = 0;
        for (uint16_t j = 0; j < t.size.word.length; ++j) sink = sink ^ t.text[j];
      } else if (t.id == CW_bin && binaryLeft == 0) {
        binaryLeft = t.size.count;
      } else if (t.id == CW_bin) {
        if (t.size.count == 0 || t.size.count > binaryLeft || t.size.count > EFL_RTF_BUFFER) std::abort();
        volatile char sink = t.text[0] ^ t.text[t.size.count - 1];
        (void)sink;
        binaryLeft -= t.size.count;
      }
    }
    count = 0;
  }
  efl_RtfSrcDestroy(source);
  return 0;
}
