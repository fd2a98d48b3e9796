/* Dialog services (tarvex04): the dialog kit and every dialog of the system.
 * Exports DLG_. */
#ifndef TARVEX04_H
#define TARVEX04_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Dialog services (DLG_) ==== */

/* ==== end Dialog services (DLG_) ==== */

TARVEX_EXTERN_C_END

#endif
