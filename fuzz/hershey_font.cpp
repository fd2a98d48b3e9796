// Fuzz target for the Hershey driver: the bytes are a Hershey font file;
// probe, glyph index, metrics, the outlines of characters 0 to 130, the
// point lists of their outlines, and the characters drawn by DrawChar.
#include "font_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fontfuzz::kMaxInput) return 0;
  fontfuzz::Run(FNT_TYPE_HERSHEY, data, size);
  return 0;
}
