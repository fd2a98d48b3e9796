/* Services of the storage library that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex21.h"

extern "C" {

TARVEX_API int32_t QDF_GetId(Stream*, char*, int32_t) { return -1; }

TARVEX_API int32_t QDF_PrepareToLoadDas(void) { return -1; }

TARVEX_API int32_t QDF_LoadDasEntity(void*, Stream*, int32_t) { return -1; }

}  // extern "C"
