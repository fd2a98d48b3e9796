/* Object services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex14.h"

extern "C" {

TARVEX_API int32_t TSL_UtilInfoFree(void*) { return -1; }

TARVEX_API int32_t TSL_SearchClose(void*) { return -1; }

// The object's saved, modified and new state; -1 until saving is built.
TARVEX_API int32_t TSL_GetObjectState(void*, int32_t) { return -1; }

TARVEX_API int32_t TSL_PageCountLayers(int32_t*, void*) { return -1; }

TARVEX_API int32_t TSL_PageCheckForObjects(int32_t*, void*) { return -1; }

}  // extern "C"
