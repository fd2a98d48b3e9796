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

TARVEX_API int32_t COM_InitImgInterface(void*, void*, void*, void*, void*) { return -1; }

TARVEX_API int32_t COM_SetFrameWnd(HWND) { return -1; }

TARVEX_API void COM_SetCMCMailSupport(int32_t) {}

TARVEX_API int32_t COM_BuildMenus(void) { return -1; }

TARVEX_API int32_t COM_UI_BuildAccelerators(void) { return -1; }

TARVEX_API void COM_UI_RefreshEnable(int32_t) {}

TARVEX_API int32_t COM_UI_CustomTranslateAccelerator(HWND, MSG*) { return 0; }

TARVEX_API int32_t COM_BuildFileMenuMRU(HMENU) { return -1; }

TARVEX_API int32_t COM_UI_Destroy(void) { return -1; }

TARVEX_API int32_t COM_UI_BuildButtonBoxes(void) { return -1; }

TARVEX_API int32_t COM_UI_ShowTarvex(int32_t) { return -1; }

TARVEX_API int32_t COM_GetHelpMode(void) { return 0; }

TARVEX_API void COM_SetHelpMode(int32_t, int32_t) {}

TARVEX_API void COM_SetQueryCursor(void) {}

TARVEX_API int32_t COM_CallHelpQuery(HWND, uint32_t) { return 0; }

TARVEX_API int32_t COM_CallHelp(HWND, uint32_t, uintptr_t) { return -1; }

TARVEX_API int32_t COM_CallHelpAPI(HWND, uint32_t, uintptr_t) { return -1; }

TARVEX_API int32_t COM_CallHelpF1(HWND, uint32_t) { return -1; }

TARVEX_API uint32_t COM_MapNCtoHelp(int32_t) { return 0; }

TARVEX_API void COM_SetDialogId(uint32_t) {}

TARVEX_API uint32_t COM_GetDialogId(void) { return 0; }

TARVEX_API int32_t COM_ColourWindCommand(int32_t) { return -1; }

TARVEX_API HINSTANCE OEM_Instance(void) { return nullptr; }

TARVEX_API int32_t OEM_ParseCmdLine(char*) { return -1; }

}  // extern "C"
