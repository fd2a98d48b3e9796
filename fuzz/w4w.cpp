// Fuzz target for the intermediate code of the outside filters' spreadsheet
// route: the reader runs over the bytes in a memory stream to the end,
// checking the batch sizes and the token records.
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
  void* reader = efl_W4WTableCreate(stream);
  if (reader != nullptr) {
    Token* tokens = nullptr;
    int16_t count = 0;
    size_t batches = 0;
    while (efl_W4WTableReadTokens(reader, &tokens, &count) == 0) {
      if (count < 1 || count > 1000 || ++batches > 4 * size + 16) std::abort();
      for (int16_t i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        if (t.id >= CW_COUNT || t.record != efl_RtfGetControlWord(t.id)) std::abort();
        if (t.id == CW_TEXT) {
          volatile char sink = 0;
          for (uint16_t j = 0; j < t.size.word.length; ++j) sink = sink ^ t.text[j];
        }
      }
    }
    efl_W4WTableDestroy(reader);
  }
  FLR_Close(stream);
  return 0;
}
