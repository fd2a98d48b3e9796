/* Document-management entry points. The system hands no file to an outside
 * document-management system: every entry point does nothing and answers
 * that it handled nothing, so that its caller takes its own road. */
#include "tarvex12.h"

extern "C" {

TARVEX_API void ODMA_RegisterApp(HWND) {}
TARVEX_API void ODMA_UnRegisterApp(void) {}
TARVEX_API void ODMA_Enable(int32_t) {}
TARVEX_API int32_t ODMA_Present(void) { return 0; }
TARVEX_API int32_t ODMA_IsDocODMA(const char*) { return 0; }
TARVEX_API int32_t ODMA_OpenDoc(const char*) { return 0; }
TARVEX_API int32_t ODMA_CloseDoc(const char*) { return 0; }
TARVEX_API int32_t ODMA_FileOpen(void) { return 0; }
TARVEX_API int32_t ODMA_FileImport(char*) { return 0; }
TARVEX_API int32_t ODMA_FileExport(HWND, void*, int32_t, int32_t) { return 0; }
TARVEX_API int32_t ODMA_FileSave(HWND, void*, int32_t, int32_t) { return 0; }
TARVEX_API int32_t ODMA_LayerExport(void*) { return 0; }

}  // extern "C"
