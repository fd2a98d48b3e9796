/* Library entry, repeated in every library except the environment layer.
 * Each library gets its own copy with its own module-handle variable (the
 * symbols are hidden), so no library ever sees another's handle. The loader's
 * process-attach call is made by a constructor when the shared object loads,
 * and the detach call by a destructor when it unloads. */
#include "tarvexplat.h"
#include "tarvex_libentry.h"

namespace {
HINSTANCE g_moduleInstance = nullptr;
}

BOOL LibEntry(HINSTANCE module, DWORD reason, void* /*reserved*/) {
  if (reason == 1) {  // process attach
    g_moduleInstance = module;
  }
  return TRUE;
}

HINSTANCE LibModuleInstance() { return g_moduleInstance; }

namespace {
__attribute__((constructor)) void attachLibrary() { LibEntry(plat_ModuleOf((const void*)&LibEntry), 1, nullptr); }
__attribute__((destructor)) void detachLibrary() { LibEntry(g_moduleInstance, 0, nullptr); }
}  // namespace
