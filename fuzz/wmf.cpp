// Fuzz target for Windows metafiles: the bytes are probed, then read into a fresh
// vector layer with its edit descriptor by the metafile reader.
#include "vector_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_picture::probeAndRead(data, size, efl_IsWMFFile,
                                    [](void* layer, Stream* s) { EFL_ReadWMFFile(layer, nullptr, s); });
}
