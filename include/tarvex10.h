/* Raster header library (tarvex10): recognition of raster file formats and
 * their headers. Exports HEL_ and hel_. */
#ifndef TARVEX10_H
#define TARVEX10_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Raster header services (HEL_) ==== */

/* Destroy step of a raster header object (class 1805). */
TARVEX_API int32_t HEL_DestroyPrivateRastHeaderObject(void* header);
/* ==== end Raster header services (HEL_) ==== */

TARVEX_EXTERN_C_END

#endif
