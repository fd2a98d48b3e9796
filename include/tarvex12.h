/* Document-management library (tarvex12): the entry points through which
 * files would be handed to an outside document-management system. Each does
 * nothing and answers 0 (not handled), so the callers take their own road.
 * Exports ODMA_. */
#ifndef TARVEX12_H
#define TARVEX12_H

#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Document-management entry points (ODMA_) ==== */
TARVEX_API void ODMA_RegisterApp(HWND window);
TARVEX_API void ODMA_UnRegisterApp(void);
TARVEX_API void ODMA_Enable(int32_t enable);
TARVEX_API int32_t ODMA_Present(void);
TARVEX_API int32_t ODMA_IsDocODMA(const char* identifier);
TARVEX_API int32_t ODMA_OpenDoc(const char* identifier);
TARVEX_API int32_t ODMA_CloseDoc(const char* identifier);
TARVEX_API int32_t ODMA_FileOpen(void);
/* buffer: a chosen file's full name when handled (never written here). */
TARVEX_API int32_t ODMA_FileImport(char* buffer);
TARVEX_API int32_t ODMA_FileExport(HWND window, void* documentWindow, int32_t databaseMode, int32_t flag);
TARVEX_API int32_t ODMA_FileSave(HWND window, void* documentWindow, int32_t databaseMode, int32_t flag);
/* Offered a layer before a save of it as a file: non-zero when it took it. */
TARVEX_API int32_t ODMA_LayerExport(void* layer);
/* ==== end Document-management entry points (ODMA_) ==== */

TARVEX_EXTERN_C_END

#endif
