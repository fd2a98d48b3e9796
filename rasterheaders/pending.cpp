/* Raster header services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex10.h"

extern "C" {

TARVEX_API int32_t HEL_DestroyPrivateRastHeaderObject(void*) { return -1; }

}  // extern "C"
