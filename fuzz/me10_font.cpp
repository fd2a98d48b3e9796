// Fuzz target for the ME10 driver: the bytes are an ME10 macro font file;
// probe, header, definition index, metrics, the outlines of characters 0 to
// 130 as outlines and point lists, and the characters drawn by DrawChar.
#include "font_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fontfuzz::kMaxInput) return 0;
  fontfuzz::Run(FNT_TYPE_ME10, data, size);
  return 0;
}
