/* Vector element engine (tarvex07): element records and types, their
 * geometry, undo lists and clipboard formats. Exports EEL_ and EGF_. */
#ifndef TARVEX07_H
#define TARVEX07_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Vector element services (EEL_, EGF_) ==== */

/* Destroy step of an edit descriptor (class 1804). */
TARVEX_API int32_t EEL_DestroyPrivateVectDataObject(void* edtDesc);
/* A new edit descriptor for a vector layer (mode 2: empty), or null. */
TARVEX_API void* EEL_CreateEdtDesc(void* layer, int32_t mode);
/* ==== end Vector element services (EEL_, EGF_) ==== */

/* ==== Colours of the 16-colour palette (EGF_) ==== */
/* The packed colour (first component in bits 16-23) of entry 0 to 15. */
TARVEX_API uint32_t EGF_XlatCOLOUR16toRGBCOLOUR(int32_t index);
/* ==== end Colours of the 16-colour palette (EGF_) ==== */

/* ==== Attribute checks (EGF_) ==== */
/* The colour when below 0x1000000, else 0xFFFFFF. */
TARVEX_API uint32_t EGF_ValidateRGB(uint32_t colour);
/* Keeps a measure of unit 0, 1, 2, 3, 5, 6 or 7, else sets unit 1 and value
 * 0.0; answers the unit (0 after a reset). */
TARVEX_API uint32_t EGF_ValidateMEAS(Measurement* measure);
/* ==== end Attribute checks (EGF_) ==== */

TARVEX_EXTERN_C_END

#endif
