// Fuzz target for HP-GL plots: the bytes are probed, then read into a fresh
// vector layer with its edit descriptor by the HP-GL reader.
#include "vector_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_picture::probeAndRead(data, size, efl_IsHPGLFile,
                                    [](void* layer, Stream* s) { EFL_ReadHPGLFile(layer, s); });
}
