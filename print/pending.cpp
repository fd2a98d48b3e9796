/* Printing services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex19.h"

extern "C" {

TARVEX_API intptr_t PRN_GetPrintDocwinProperty(void*, int32_t) { return 0; }

// The print object and print state the print and fax dialogs use.
TARVEX_API int16_t PRN_GetPrintInfo(PrintDocwin*, struct PrintPrefs*) { return 0; }
TARVEX_API int16_t PRN_SetPrintInfo(PrintDocwin*, struct PrintPrefs*) { return 0; }
TARVEX_API int16_t PRN_DeleteBannerInfo(PrintDocwin*) { return 0; }
TARVEX_API PrintMiscVars* PRN_GetMiscGlobalVars(void) { return nullptr; }
TARVEX_API int16_t PRN_WinPrtSetup(HWND, const char*, const char*, const char*) { return -1; }

}  // extern "C"
