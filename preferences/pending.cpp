/* Preference and user-interface configuration services that are not built
 * yet. Each answers a failure status or null and does nothing else; an entry
 * leaves this file when its real function is built. */
#include "tarvex02.h"

extern "C" {

TARVEX_API int32_t CFG_DestroyCFGObj(void*) { return -1; }

}  // extern "C"
