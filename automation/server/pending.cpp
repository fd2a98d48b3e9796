/* Services of the automation server that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex01.h"

extern "C" {

TARVEX_API int32_t API_QueryResolveName(uint32_t, void*, const char*, char*) { return -1; }

TARVEX_API int32_t API_NotifyRequired(uint32_t) { return 0; }

TARVEX_API int32_t API_NotifyChangePage(void*, void*) { return -1; }

TARVEX_API int32_t API_NotifyHSAHotspotActivated(HANDLE) { return -1; }

TARVEX_API int32_t API_MenuNotifyRequired(int32_t) { return 0; }

TARVEX_API int32_t API_NotifyOCRRegion(void*, const char*) { return -1; }

}  // extern "C"
