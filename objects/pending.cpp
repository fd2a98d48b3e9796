/* Object services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex14.h"

extern "C" {

TARVEX_API int32_t TSL_UtilInfoFree(void*) { return -1; }

TARVEX_API int32_t TSL_SearchClose(void*) { return -1; }

TARVEX_API intptr_t TSL_GetProperty(void*, int32_t) { return 0; }

TARVEX_API int32_t TSL_SetProperty(void*, int32_t, intptr_t) { return -1; }

TARVEX_API intptr_t TSL_GetViewProperty(void*, void*, int32_t) { return 0; }

}  // extern "C"
