/* Object services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex14.h"

extern "C" {

TARVEX_API int32_t TSL_UtilInfoFree(void*) { return -1; }

TARVEX_API int32_t TSL_SearchClose(void*) { return -1; }

TARVEX_API int32_t OBJ_DestroyPrivateObjectList(void*) { return -1; }

TARVEX_API uint16_t OBJ_ListGetCount(void*) { return 0; }

TARVEX_API void* OBJ_ListGetObject(void*, uint16_t) { return nullptr; }

TARVEX_API int32_t TSL_DestroyUserAttributeList(void*) { return -1; }

TARVEX_API void* TSL_CopyUserAttributeList(void*) { return nullptr; }

TARVEX_API void* OBJ_CreateList(void) { return nullptr; }

TARVEX_API int32_t OBJ_ListInsertObject(void*, uint16_t, void*) { return -1; }

TARVEX_API int32_t OBJ_DestroyListAndObjects(void*) { return -1; }

}  // extern "C"
