// Raster pipeline services that are not built yet. Each answers a failure
// status or null and does nothing else; an entry leaves this file when its
// real function is built.
#include "tarvex17.h"

extern "C" {

TARVEX_API int32_t PIL_Paste(void*, const MapRecord*, const MplRect*, uint32_t, const DisplayBlock*) { return -1; }

TARVEX_API int TRL_OpenMerge(void*, PipeLine*, void*, uint32_t*, uint16_t*, uint32_t*, int32_t, ColourTable**) {
  return -1;
}


TARVEX_API void* PIL_Merge(void*, void*, int32_t*, uint16_t*, uint32_t, int32_t*, int32_t, ColourTable**) {
  return nullptr;
}

}  // extern "C"
