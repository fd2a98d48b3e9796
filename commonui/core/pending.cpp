/* Common user-interface services that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex03.h"

extern "C" {

TARVEX_API uint16_t COM_CheckColourButton(int32_t) { return 0; }

TARVEX_API int32_t COM_ColourWindCommand(int32_t) { return -1; }

}  // extern "C"
