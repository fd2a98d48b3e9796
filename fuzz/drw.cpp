// Fuzz target for Micrografx DRW drawings: the bytes are read into a fresh
// vector layer by the DRW reader (run-length coded records, objects,
// curves, texts, groups and paths).
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  vectorfuzz::Read(data, size, EFL_ReadDRWFile);
  return 0;
}
