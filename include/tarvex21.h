/* Storage library (tarvex21): the system's own document storage (QMF files,
 * entity files, component lists), the multi-page TIFF, DCX and DC writers,
 * storage descriptors, and the probes that recognise DC and GTX project
 * files. Exports QDF_ and STG_. */
#ifndef TARVEX21_H
#define TARVEX21_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== QMF document files (QDF_) ==== */
/* Reads tag records from the stream's position and copies the value of the
 * first tag 1 into buffer (at most size + 1 bytes with the terminator). 0,
 * -5117 when a second tag 0 comes first, or a tagged-file status. */
TARVEX_API int32_t QDF_GetId(Stream* stream, char* buffer, int32_t size);
/* ==== end QMF document files (QDF_) ==== */

TARVEX_EXTERN_C_END

#endif
