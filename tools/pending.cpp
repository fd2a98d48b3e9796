/* Editing tool services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex06.h"

extern "C" {

}  // extern "C"
