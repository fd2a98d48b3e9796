/* Object services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex14.h"

extern "C" {

TARVEX_API int32_t TSL_SearchClose(void*) { return -1; }

}  // extern "C"
