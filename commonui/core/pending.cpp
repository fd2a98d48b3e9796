/* Common user-interface services that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. Every service of this library is built
 * now. */
#include "tarvex03.h"
