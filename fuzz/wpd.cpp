// Fuzz target for the WordPerfect readers: both probes, then the token
// generator of the version the bytes claim (6.x when the probe says so,
// else 5.x, which takes any bytes) drained to its end, checking the batch
// sizes and the token records.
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
  efl_IsWpfFile(stream);
  const bool six = efl_IsWpf6File(stream) == 1;
  if (FLR_Seek(stream, 0, FLR_SEEK_CUR) != 0) std::abort();  // the probes keep the position
  void* source = six ? static_cast<void*>(efl_Wpf6SrcCreate(stream, EFL_BYTE_LIMIT))
                     : static_cast<void*>(efl_WpfSrcCreate(stream, EFL_BYTE_LIMIT));
  FLR_Close(stream);
  if (source == nullptr) return 0;
  auto read = six ? efl_Wpf6SrcReadTokens : efl_WpfSrcReadTokens;
  Token* tokens = nullptr;
  int16_t count = 0;
  while (read(source, &tokens, &count) == 0) {
    if (count < 1 || count > 1024) std::abort();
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
  if (six)
    efl_Wpf6SrcDestroy(source);
  else
    efl_WpfSrcDestroy(source);
  return 0;
}
