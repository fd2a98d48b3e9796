/* Document manager services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex05.h"

extern "C" {

TARVEX_API void* ELS_CreateCopy(void*) { return nullptr; }

TARVEX_API int32_t ELS_ReloadBase(void*) { return -1; }

TARVEX_API int32_t VDS_SetMap(void*, void*, int32_t, double, MplRect*, MplRect*) { return -1; }

TARVEX_API int32_t VDS_MoveLayer(void*, void*, const MplRect*) { return -1; }

TARVEX_API int32_t VDS_MoveViewport(void*) { return -1; }

TARVEX_API int32_t VDS_SetRefMap(void*, void*) { return -1; }

TARVEX_API int32_t VDS_SetRefLayer(void*, void*, void*, int32_t) { return -1; }

TARVEX_API int32_t VDS_SetDISPsize(void*, int32_t, int32_t) { return -1; }

TARVEX_API void ELS_ModifyId(void*, const char*, const FileSpec*, uint32_t) {}

TARVEX_API int32_t ELS_UnregisterVectorObject(void*, void*) { return -1; }

TARVEX_API int32_t VDS_IsElemType(void*, void*, int32_t) { return 0; }

TARVEX_API int32_t VDS_ElemCheckPerm(void*, int32_t) { return 0; }

}  // extern "C"
