// Fuzz target for the vector part of DSI hybrid files: the header's extent,
// raster size and block lengths place the DSI-DWG records read into a fresh
// vector layer.
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  vectorfuzz::Read(data, size, EFL_ReadDSIFile);
  return 0;
}
