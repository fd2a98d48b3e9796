/* Editing tool services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex06.h"

extern "C" {

TARVEX_API int32_t EDT_PlaceSymbol(void*, void*, void*, int32_t, int32_t) { return 0; }

TARVEX_API void EDT_DestroyInternalClipboard(void) {}




}  // extern "C"
