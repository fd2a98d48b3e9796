/* Raster header services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. The matchers of formats whose readers are not built
 * answer "not this format", so that the recogniser chain keeps its order. */
#include "tarvex10.h"

extern "C" {

#define HEL_PENDING_MATCHER(name) \
  TARVEX_API int32_t name(Stream*, const uint8_t*, int32_t) { return 0; }

HEL_PENDING_MATCHER(hel_MatchGENG4Header)

TARVEX_API int32_t hel_ReadPendingFormat(RastHeaderObject*, Stream*, uint8_t*, uint32_t,
                                         uint16_t*) {
  return -1;
}
TARVEX_API int32_t hel_WritePendingFormat(RastHeaderObject*, Stream*) { return -1; }

}  // extern "C"
