/* The outside TWAIN wrapper, as a fake: whether a scanner function (21
 * acquire, 22 select source) is available. No scanner is attached unless a
 * test says so. */
#ifndef TARVEXPLAT_TWAIN_H
#define TARVEXPLAT_TWAIN_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when the scanner function is available. */
PLAT_API int TWN_IsAvailable(int function);
/* Tests: the answer of TWN_IsAvailable for every function (0 turns the
 * fake scanner off again, as plat_ResetTestHooks does). */
PLAT_API void plat_SetTwainAvailable(int available);

#ifdef __cplusplus
}
#endif
#endif
