/* Printing services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex19.h"

extern "C" {

// Plot servers and FileNet print.
TARVEX_API int32_t prn_RemotePrintPage(PrintDocwin*, void*, int32_t, const char*, intptr_t) { return -1; }
TARVEX_API int32_t prn_FileNetPrintPage(PrintDocwin*, void*, int32_t, intptr_t) { return -1; }
TARVEX_API int32_t prn_OpenPrintJob(PrintDocwin*, struct PrintPrefs*, char*, size_t) { return -1; }
TARVEX_API int32_t prn_FinishPrintJob(PrintDocwin*, struct PrintPrefs*, const char*) { return -1; }
TARVEX_API void prn_DiscardPrintJob(const char*) {}

}  // extern "C"
