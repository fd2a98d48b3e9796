/* Services of the formatted text engine that are not built yet. Each answers
 * a failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex09.h"
