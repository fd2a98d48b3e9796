/* Environment services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex22.h"

extern "C" {

/* Font drivers: a kind without a driver finds no fonts. */
TARVEX_API const FontDriver* fnt_SystemDriverTable(void) { return nullptr; }

}
