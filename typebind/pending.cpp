/* Services of the registration tool that are not built yet. Each answers a
 * failure status and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "typebind_sheet.h"

TARVEX_API int tb_ShowRegistrationSheet(const char*) { return -1; }
