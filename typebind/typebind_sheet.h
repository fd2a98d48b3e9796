/* The registration sheet of typebind: the pages of the built-in types and
 * of the registry database over the registry work. */
#ifndef TARVEX_TYPEBIND_SHEET_H
#define TARVEX_TYPEBIND_SHEET_H

#include "tarvex_api.h"

// Shows the sheet modally until it is closed: 0, or -1 when it cannot be
// shown.
TARVEX_API int tb_ShowRegistrationSheet(const char* folder);
// The silent mode with the progress window shown while it writes.
TARVEX_API void tb_AutoRegisterWithProgress(const char* folder);

#endif
