/* Preference and user-interface configuration services that are not built
 * yet. Each answers a failure status or null and does nothing else; an entry
 * leaves this file when its real function is built. */
#include "tarvex02.h"

extern "C" {

TARVEX_API void* CFG_ReadPrintPrefs(int32_t) { return nullptr; }

TARVEX_API int32_t CFG_WritePrintPrefs(const void*, int32_t) { return -1; }

TARVEX_API int32_t CFG_PRINT_GetBandPassCount(void) { return -1; }

TARVEX_API int32_t CFG_PRINT_SetBandPassCount(int32_t) { return -1; }

TARVEX_API void* CFG_ReadFaxPrefs(int32_t) { return nullptr; }

TARVEX_API int32_t CFG_WriteFaxPrefs(const void*, int32_t) { return -1; }

TARVEX_API int32_t CFG_ReadXRefPaths(const FileSpec*) { return -1; }

TARVEX_API int32_t CFG_WriteXRefPaths(const FileSpec*) { return -1; }

TARVEX_API int32_t CFG_FreeXRefPaths(void) { return -1; }

TARVEX_API int32_t CFG_SetXRefPath(int32_t, const char*) { return -1; }

}  // extern "C"
