/* Vector element services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex07.h"

extern "C" {

TARVEX_API void EEL_MoveObject(void*, ElementRecord*, int32_t, int32_t) {}

TARVEX_API void EEL_RotateObject(void*, ElementRecord*, const MplPoint*, int32_t, int32_t) {}

TARVEX_API void EEL_SetGroupFlags(GroupElement*, uint32_t) {}

TARVEX_API int32_t EEL_CountObjects(void*) { return 0; }

TARVEX_API int32_t EEL_ObjectsPresent(void*) { return 0; }

TARVEX_API ElementRecord** EEL_FindObjectByCriteria(void*, const intptr_t*, void*, uint32_t) { return nullptr; }

}  // extern "C"
