/* Preferences and user-interface configuration (tarvex02): the preference
 * groups of the initialisation file, the most-recently-used list, the
 * workspace and the user-interface configuration. Exports CFG_ and TSLINI_. */
#ifndef TARVEX02_H
#define TARVEX02_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Preference store (CFG_) ==== */

/* ==== end Preference store (CFG_) ==== */

/* ==== Typed preference access (CFG_) ==== */

/* ==== end Typed preference access (CFG_) ==== */

/* ==== Preference groups ==== */

/* ==== end Preference groups ==== */

/* ==== User-interface configuration file (CFG_) ==== */
/* Destroy step of the configuration objects (classes 769-774). */
TARVEX_API int32_t CFG_DestroyCFGObj(void* object);
/* ==== end User-interface configuration file (CFG_) ==== */

TARVEX_EXTERN_C_END

#endif
