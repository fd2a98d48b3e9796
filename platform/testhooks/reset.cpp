/* One reset for every test hook and cache of the platform layer, so that a
 * test fixture brings the whole layer back to its starting state with one
 * call instead of knowing each area's own reset. */
#include "../internal/platinternal.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"
#include "tarvexplat/twain.h"

extern "C" {

PLAT_API void plat_ResetTestHooks(void) {
  plat_ResetWindows();  // windows, queue, timers, scripted answers, message boxes; GDI and screen
  plat_FailEveryNthWrite(0);  // turns off every write-failure hook
  plat_RefuseReplaceRenames(0);
  plat_RefuseOpensOf(nullptr, 0);
  plat_UseVirtualClock(0, 0, 0);
  platint::resetSpawnRecorder();
  plat_SetWindowsDirectory(nullptr);
  plat_SetSystemDirectory(nullptr);
  plat_ProfileFlush();
  plat_SetTwainAvailable(0);
  plat_SetScanSourceDirectory(nullptr);
  plat_ResetTwain();
  plat_ResetPrinters();
}

}  // extern "C"
