/* Records shared between the libraries of Tarvex. In-memory records are
 * natural structs in field order; pointer-carrying fields are pointer-sized.
 * File and wire formats are never read or written by copying these structs. */
#ifndef TARVEX_TYPES_H
#define TARVEX_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Environment records ==== */

/* ==== end Environment records ==== */

/* ==== Object records ==== */

/* ==== end Object records ==== */

/* ==== Coordinate, colour and display records ==== */

/* ==== end Coordinate, colour and display records ==== */

/* ==== Preference records ==== */

/* ==== end Preference records ==== */

/* ==== Document records ==== */

/* ==== end Document records ==== */

/* ==== Raster records ==== */

/* ==== end Raster records ==== */

#ifdef __cplusplus
}
#endif
#endif
