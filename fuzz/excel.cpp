// Fuzz target for the Excel reader: the probe, then the token source over a
// "Book" stream drained to its end, checking the batch sizes and the token
// records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tarvex08.h"
#include "tarvex22.h"

namespace {

// Far more than a seed. A workbook may make 16 tokens a byte (a sheet's
// empty rows and cells), so the tokens of one execution grow with the
// input: a larger one only repeats the same steps more often.
constexpr size_t kMaxInput = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static const bool loggedIn = [] {
    MSG_Login("", 0);
    return true;
  }();
  (void)loggedIn;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || stream == nullptr) return 0;
  efl_IsExcelBook(stream);
  if (FLR_Seek(stream, 0, FLR_SEEK_CUR) != 0) std::abort();  // the probe keeps the position
  ExcelSource* source = efl_ExcelSrcCreate(stream);
  FLR_Close(stream);
  if (source == nullptr) return 0;
  Token* tokens = nullptr;
  int16_t count = 0;
  while (EFL_ExcelSrcReadTokens(source, &tokens, &count) == 0) {
    if (count < 1 || count > 2000) std::abort();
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
  EFL_ExcelSrcDestroy(source);
  return 0;
}
