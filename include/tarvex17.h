/* Raster pipeline (tarvex17): the pipeline engine, raster objects, raster
 * operations and the transform stages and codecs. Exports PIL_, ICL_, RSL_
 * and TRL_. */
#ifndef TARVEX17_H
#define TARVEX17_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Raster pipeline services (PIL_, ICL_, RSL_) ==== */

/* ==== end Raster pipeline services (PIL_, ICL_, RSL_) ==== */

TARVEX_EXTERN_C_END

#endif
