/* Import framework (tarvex08): recognition and reading of vector, CAD and
 * formatted-text files. Exports EFL_. */
#ifndef TARVEX08_H
#define TARVEX08_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Import recognition (EFL_) ==== */
/* The import format code of the stream (fullName for the probes that need
 * it): 1000 and 1001 not recognised, -512 in use by another program. */
TARVEX_API int32_t EFL_DetermineEditFile(Stream* stream, const char* fullName);
/* Nonzero when the import format is a formatted-text format. */
TARVEX_API int32_t EFL_IsFtextFormat(int32_t format);
/* Makes the symbol file named by the text the current symbol. */
TARVEX_API int32_t EFL_ReadSymbol(const char* fullName);
/* ==== end Import recognition (EFL_) ==== */

TARVEX_EXTERN_C_END

#endif
