/* Raster header services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. The matchers of formats whose readers are not built
 * answer "not this format", so that the recogniser chain keeps its order. */
#include "tarvex10.h"

extern "C" {

}  // extern "C"
