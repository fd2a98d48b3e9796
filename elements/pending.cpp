/* Vector element services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex07.h"

extern "C" {

TARVEX_API int32_t EEL_DestroyPrivateVectDataObject(void*) { return -1; }

TARVEX_API uint32_t EGF_XlatCOLOUR16toRGBCOLOUR(int32_t) { return 0; }

TARVEX_API void* EEL_CreateEdtDesc(void*, int32_t) { return nullptr; }

}  // extern "C"
