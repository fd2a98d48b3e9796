/* Environment services that are not built yet. Each answers a failure status
 * or null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex22.h"

extern "C" {

TARVEX_API void* FNT_FontCreate(const FontDesc*) { return nullptr; }

TARVEX_API int32_t FNT_FontDestroy(void*) { return -1; }

TARVEX_API int32_t FNT_FontCalcStringMer(void*, int32_t, const MplPoint*, const char*, int32_t, MplRect*) {
  return -1;
}

TARVEX_API float FNT_CalcScreenRotation(const MapRecord*, float) { return 0.0f; }

}  // extern "C"
