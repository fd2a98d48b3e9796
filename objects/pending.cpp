/* Object services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. None is left today. */
#include "tarvex14.h"
