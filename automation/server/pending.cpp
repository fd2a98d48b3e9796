/* Services of the automation server that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex01.h"
#include "tarvex22.h"

extern "C" {

TARVEX_API int32_t API_QueryResolveName(uint32_t, void*, const char*, char*) { return -1; }

TARVEX_API int32_t API_NotifyRequired(uint32_t) { return 0; }

TARVEX_API int32_t API_NotifyRemotePrint(void*, const char*) { return -1; }

TARVEX_API int32_t API_NotifyCloseDocwin(void*) { return -1; }

TARVEX_API int32_t API_NotifyChangePage(void*, void*) { return -1; }

TARVEX_API int32_t API_NotifyHSAHotspotActivated(HANDLE) { return -1; }

TARVEX_API int32_t API_MenuNotifyRequired(int32_t) { return 0; }

TARVEX_API int32_t API_NotifyOCRRegion(void*, const char*) { return -1; }

// The echo reaches no subscriber: delivery to clients is not built.
TARVEX_API int32_t API_NotifyAPIInUse(int16_t, const char*) { return -1; }

// No advise item or poke item is served yet: advise links are refused and
// pokes are not taken.
TARVEX_API int32_t api_DdeAdviseStart(HSZ, UINT) { return 0; }

TARVEX_API HDDEDATA api_DdeAdviseRequest(HSZ, UINT) { return nullptr; }

TARVEX_API void api_DdeAdviseStop(HSZ, UINT) {}

TARVEX_API int32_t api_DdePoke(HSZ, HDDEDATA) { return 0; }

TARVEX_API void api_DdeFreeAdviseItems(void) {}

TARVEX_API int32_t API_Initialize(void) { return -1; }

TARVEX_API int32_t API_Uninitialize(void) { return -1; }

TARVEX_API int32_t API_Dispatch(WPARAM, LPARAM) { return -1; }

TARVEX_API int32_t API_HandleMenuIntercept(const GuiRef*, int32_t) { return 0; }

TARVEX_API int32_t API_QueryTerminate(int32_t*) { return -1; }

TARVEX_API int32_t API_ShuttingDown(int32_t) { return -1; }

TARVEX_API int32_t API_NotifyTerminate(void) { return -1; }

TARVEX_API int32_t API_DdePostAdvise(uint32_t, const char*, int32_t) { return -1; }

TARVEX_API int32_t API_QueryCloseDocwin(void*, int32_t*) { return -1; }

TARVEX_API int32_t API_NotifyCloseAll(void) { return -1; }

TARVEX_API int32_t API_NotifyCheckIn(void*) { return -1; }

TARVEX_API int32_t API_NotifyCheckOut(void*) { return -1; }

}  // extern "C"
