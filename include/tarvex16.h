/* OLE integration (tarvex16): the OLE server and automation object,
 * embedding, structured storage helpers, clipboard and drag source.
 * Exports OLE_. */
#ifndef TARVEX16_H
#define TARVEX16_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Structured storage (OLE_) ==== */

/* ==== end Structured storage (OLE_) ==== */

TARVEX_EXTERN_C_END

#endif
