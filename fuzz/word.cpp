// Fuzz target for the Word 6 reader: the probe, then the token source over a
// "WordDocument" stream drained to its end, checking the batch sizes, the
// token records and every byte a text or data token points to.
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
  efl_IsWrdFile(stream);
  if (FLR_Seek(stream, 0, FLR_SEEK_CUR) != 0) std::abort();  // the probe keeps the position
  WrdSource* source = efl_WrdSrcCreate(stream);
  FLR_Close(stream);
  if (source == nullptr) return 0;
  Token* tokens = nullptr;
  int16_t count = 0;
  bool dataNext = false;
  while (EFL_WrdSrcReadTokens(source, &tokens, &count) == 0) {
    if (count < 1 || count > 2000) std::abort();
    for (int16_t i = 0; i < count; ++i) {
      const Token& t = tokens[i];
      if (t.id >= CW_COUNT || t.record != efl_RtfGetControlWord(t.id)) std::abort();
      volatile char sink = 0;
      if (t.id == CW_TEXT) {
        for (uint16_t j = 0; j < t.size.word.length; ++j) sink = sink ^ t.text[j];
      } else if (t.id == CW_bin) {
        // A \bin word, then its data token.
        if (dataNext) {
          for (uint32_t j = 0; j < t.size.count; ++j) sink = sink ^ t.text[j];
        }
        dataNext = !dataNext;
      }
    }
    count = 0;
  }
  EFL_WrdSrcDestroy(source);
  return 0;
}
