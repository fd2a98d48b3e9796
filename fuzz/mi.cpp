// Fuzz target for MI text drawings: the bytes are read into a fresh vector
// layer by the MI reader (part directory, header, part structure and
// instances, points, geometry, contours, leaders, filled areas, texts and
// dimensions).
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  vectorfuzz::Read(data, size, EFL_ReadMIFile);
  return 0;
}
