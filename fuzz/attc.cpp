// Fuzz target for Auto-trol ATTC drawings: the bytes are read into a fresh
// vector layer by the ATTC reader (byte orders by machine name, the block
// chain, layers, polylines, polygons with holes and texts).
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  vectorfuzz::Read(data, size, EFL_ReadATTCFile);
  return 0;
}
