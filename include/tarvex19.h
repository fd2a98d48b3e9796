/* Printing and fax (tarvex19): print windows, printing and faxing of
 * documents. Exports PRN_. */
#ifndef TARVEX19_H
#define TARVEX19_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Print windows (PRN_) ==== */
/* A property of a print window (class 1538); 0 when not answered. */
TARVEX_API intptr_t PRN_GetPrintDocwinProperty(void* printWindow, int32_t property);
/* ==== end Print windows (PRN_) ==== */

TARVEX_EXTERN_C_END

#endif
