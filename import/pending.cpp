/* Import services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex08.h"

extern "C" {

// 1000: not recognised.
TARVEX_API int32_t EFL_DetermineEditFile(Stream*, const char*) { return 1000; }

TARVEX_API int32_t EFL_IsFtextFormat(int32_t) { return 0; }

TARVEX_API int32_t EFL_ReadSymbol(const char*) { return -1; }

}  // extern "C"
