/* Document manager services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex05.h"

extern "C" {

TARVEX_API int32_t DOC_PrepareDocForSave(void*, const FileSpec*, int32_t, const char*, uint16_t, const char*) {
  return -1;
}

TARVEX_API int32_t DOC_SaveDocument(void*, int32_t, int32_t) { return -1; }

}  // extern "C"
