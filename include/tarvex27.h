/* The IGES reader (tarvex27): IGES exchange files (fixed ASCII form,
 * versions 1.0 to 5.3) read into a vector layer as polylines and texts.
 * Exports IGES_ and, for tests, igs_. */
#ifndef TARVEX27_H
#define TARVEX27_H

#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Reader (IGES_) ==== */
/* Reads the IGES file of the stream into the layer's element list: 0 when it
 * was read, -1 when the file is no readable IGES file (the layer is left as
 * it was), -6402 when the layer has no edit descriptor, -6403 when memory is
 * short or the file ends the read (a damaged file). cad may be null; when it
 * points to a null context the reader's own context (scales, offsets,
 * extents of the drawing) is handed over, else the reader keeps it for the
 * next read. A read runs on one thread at a time per thread (a read started
 * from inside a read answers -1). */
TARVEX_API int32_t IGES_ReadFile(void* layer, void** cad, Stream* stream);
/* ==== end Reader (IGES_) ==== */

/* ==== Tests (igs_) ==== */
/* The running trace (the last DE number of each scan on the standard output,
 * each fetched entity and a Drawing's contents on the standard error): off
 * (0, the default) or on. */
TARVEX_API void igs_SetTrace(int32_t on);
/* The pen operations and hatch tests a read may do before its drawing
 * stops (a limit for the fuzz target; 0 restores the default, far beyond
 * real drawings). */
TARVEX_API void igs_SetWorkLimit(int64_t limit);
/* Frees the context the reader keeps between reads, turns the trace off and
 * restores the work limit. */
TARVEX_API void igs_ResetState(void);
/* ==== end Tests (igs_) ==== */

TARVEX_EXTERN_C_END

#endif
