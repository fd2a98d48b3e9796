/* Editing tool services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex06.h"

extern "C" {

TARVEX_API int32_t EDT_SelectTool(GuiRef*, void*, int32_t) { return -1; }

// 1: no tool takes the message, the window handles it.
TARVEX_API int32_t EDT_Proc(GuiRef*, uint32_t, uintptr_t, intptr_t, int32_t) { return 1; }

TARVEX_API int32_t EDT_PaintActiveLayer(GuiRef*, void*, DisplayBlock*) { return 0; }

TARVEX_API void* EDT_AllocBuildArea(void) { return nullptr; }

TARVEX_API void EDT_FreeBuildArea(void*) {}

TARVEX_API int32_t EDT_DeselectTool(GuiRef*, void*) { return -1; }

TARVEX_API int32_t EDT_InitRotate(GuiRef*, void*) { return -1; }

TARVEX_API int32_t EDT_CheckPermsByTool(void*, void*, int32_t, int32_t) { return 0; }

TARVEX_API void EDT_ObjectMeasure(void*, ElementRecord*) {}

TARVEX_API int32_t EDT_ActivateHotspot(void*, void*, GroupElement*) { return -1; }

TARVEX_API int32_t EDT_PlaceSymbol(void*, void*, void*, int32_t, int32_t) { return 0; }

TARVEX_API int32_t EDT_CheckPermsByObject(void*, void*, int32_t, int32_t) { return 0; }

TARVEX_API int32_t EDT_SetStatusMsg(int32_t) { return -1; }

TARVEX_API void EDT_DestroyInternalClipboard(void) {}

TARVEX_API int32_t EDT_InitSketchTool(GuiRef*, void*) { return -1; }

TARVEX_API int32_t EDT_KillSketchTool(GuiRef*, void*) { return -1; }

TARVEX_API int32_t edt_GetToolState(void*, int32_t*, int32_t*, int32_t*) { return -1; }

}  // extern "C"
