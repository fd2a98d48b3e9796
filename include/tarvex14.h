/* Object services (tarvex14): object headers, classes, ids, the object tree
 * with on-demand loading, object lists, properties, system start and stop.
 * Exports TSL_ and OBJ_. */
#ifndef TARVEX14_H
#define TARVEX14_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Objects: header, classes, create and destroy (OBJ_) ==== */

/* ==== end Objects: header, classes, create and destroy (OBJ_) ==== */

/* ==== Object ids (OBJ_) ==== */

/* ==== end Object ids (OBJ_) ==== */

/* ==== Object tree and on-demand loading (OBJ_) ==== */

/* ==== end Object tree and on-demand loading (OBJ_) ==== */

/* ==== Object lists and user attributes (OBJ_) ==== */

/* ==== end Object lists and user attributes (OBJ_) ==== */

TARVEX_EXTERN_C_END

#endif
