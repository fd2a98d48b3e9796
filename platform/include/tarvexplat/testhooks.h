/* The one reset of the platform layer's test hooks. */
#ifndef TARVEXPLAT_TESTHOOKS_H
#define TARVEXPLAT_TESTHOOKS_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Brings every test hook and cache of the platform layer back to its
 * starting state: windows, message queue, timers, scripted message-box and
 * dialog answers and the message boxes shown (plat_ResetWindows), device
 * contexts, palettes and the screen (plat_ResetGdi), the write-failure
 * and rename-refusal hooks, the refused opens, the virtual clock (back to
 * the real one), the spawn recorder (off, nothing recorded), the Windows
 * and system directories (back to the defaults) and the cached profile
 * files. The specific resets stay for callers that need only one. */
PLAT_API void plat_ResetTestHooks(void);

#ifdef __cplusplus
}
#endif
#endif
