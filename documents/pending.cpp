/* Document manager services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex05.h"

extern "C" {

TARVEX_API int32_t DOC_InsertObject(void*, void*, void*) { return -1; }

TARVEX_API void* DOC_RemoveObject(void*) { return nullptr; }

// 0: the object services free the block themselves.
TARVEX_API int32_t DOC_DestroyObject(void*) { return 0; }

TARVEX_API intptr_t DOC_GetProperty(void*, int32_t) { return 0; }

TARVEX_API void DOC_DestroyViews(void*, int32_t) {}

TARVEX_API void DOC_DestroyViewObject(void*) {}

TARVEX_API int32_t DOC_FetchAndLoad(void*) { return -1; }

TARVEX_API int32_t DAS_GetQmurfId(Stream*, char*, int32_t) { return -1; }

TARVEX_API int32_t DOC_LoadNextSibling(void*) { return -1; }

TARVEX_API void* ELS_CreateCopy(void*) { return nullptr; }

TARVEX_API int32_t ELS_UnregisterVectorObject(void*, void*) { return -1; }

}  // extern "C"
