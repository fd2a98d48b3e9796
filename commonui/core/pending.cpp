/* Common user-interface services that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex03.h"

extern "C" {

TARVEX_API HWND COM_GetFrameWnd(void) { return nullptr; }

TARVEX_API HWND COM_GetStatusWnd(void) { return nullptr; }

TARVEX_API HWND COM_GetDetailWnd(void) { return nullptr; }

TARVEX_API HWND COM_GetLineWidthWnd(void) { return nullptr; }

TARVEX_API HWND COM_GetReferenceWindow(void) { return nullptr; }

TARVEX_API HWND COM_GetContentsWnd(void) { return nullptr; }

TARVEX_API HWND COM_GetSymbolWnd(void) { return nullptr; }

TARVEX_API HWND COM_GetMeasurementWnd(void) { return nullptr; }

TARVEX_API int32_t COM_UI_IsButtonBox(int32_t) { return 0; }

// 0: no document database.
TARVEX_API int32_t COM_IsDBIStartup(void) { return 0; }

TARVEX_API void COM_UpdateReferenceWindow(void) {}

// No main-program callback registered: 0.
TARVEX_API int32_t COM_PointAtDocument(void*) { return 0; }

TARVEX_API void* COM_GetActiveDocwin(void) { return nullptr; }

TARVEX_API void* COM_GetRefDocwin(void) { return nullptr; }

TARVEX_API void* COM_GetDocWinObject(HWND) { return nullptr; }

TARVEX_API int32_t COM_RegisterHWnd(HWND, void*) { return -1; }

TARVEX_API int32_t COM_UnregisterHWnd(HWND) { return -1; }

TARVEX_API void* COM_GetDocWinDesc(const GuiRef*) { return nullptr; }

TARVEX_API void COM_UI_Refresh(void*) {}

TARVEX_API int32_t COM_GetAspect(float*) { return -1; }

TARVEX_API int32_t COM_GetColourMap(const DisplayBlock*) { return -1; }

TARVEX_API void COM_StatusMsg(const char*) {}

TARVEX_API void* COM_GetLoadedRaster(void*) { return nullptr; }

TARVEX_API void* COM_GetActiveRasterElement(void) { return nullptr; }

TARVEX_API int32_t COM_GetMaxScreenDim(void) { return 0; }

TARVEX_API int32_t COM_UI_LoadExtResource(const char*) { return -1; }

TARVEX_API uint16_t COM_CheckColourButton(int32_t) { return 0; }

TARVEX_API int32_t COM_IsCMCMailSupported(void) { return 0; }

}  // extern "C"
