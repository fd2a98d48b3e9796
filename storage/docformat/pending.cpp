/* Services of the storage library that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex21.h"

extern "C" {

TARVEX_API int32_t QDF_SaveAutotrolDC(const char*, const FileSpec*, int32_t, void*, void*, const MplRect*, int32_t) {
  return 0;
}

}  // extern "C"
