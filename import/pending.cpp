/* Import services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. Probes answer 0 (not this format), readers -6407 (no
 * reader), writers 1 (nothing written). */
#include "tarvex08.h"

extern "C" {

}  // extern "C"
