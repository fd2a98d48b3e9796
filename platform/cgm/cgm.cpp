/* The outside CGM reader stand-in: no CGM library is available on this
 * platform, so every file is answered as one that cannot be read. */
#include "tarvexplat/cgm.h"

extern "C" {

// -6405: unknown type or invalid file. Nothing is read or changed.
PLAT_API int32_t CGM_ReadFile(void*, void**, void*) { return -6405; }

}  // extern "C"
