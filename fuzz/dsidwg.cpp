// Fuzz target for DSI-DWG files: the bytes are probed as DSI-DWG and read
// into a fresh vector layer by the DSI-DWG reader (IEEE or MBF records,
// figures, fills, arcs, arrows and texts).
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  vectorfuzz::Read(data, size, EFL_ReadDSIDWGFile, EFL_isDSIDWGFile);
  return 0;
}
