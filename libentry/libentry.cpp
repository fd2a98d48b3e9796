/* Library entry, repeated in every library except the environment layer.
 * Each library gets its own copy with its own module-handle variable (the
 * symbols are hidden), so no library ever sees another's handle. The loader's
 * process-attach call is made by a constructor when the shared object loads,
 * and the detach call by a destructor when it unloads; between the two the
 * library's record is registered with the environment layer, which is how
 * tests and diagnostics reach this copy (qel_FindLibrary). */
#include "tarvex22.h"
#include "tarvex_libentry.h"
#include "tarvexplat.h"

#ifndef TARVEX_LIBRARY_NAME
#error "the library entry needs TARVEX_LIBRARY_NAME"
#endif

// An in-process server that other programs load by itself (the
// data-transfer object's library) registers only where the environment
// layer is loaded: the registration is a weak reference there, so that the
// library loads in a client that has only the platform layer.
#ifdef TARVEX_LIBENTRY_STANDALONE
#pragma weak qel_RegisterLibrary
#pragma weak qel_UnregisterLibrary
#define TARVEX_LIBENTRY_REGISTERS (&qel_RegisterLibrary != nullptr)
#else
#define TARVEX_LIBENTRY_REGISTERS true
#endif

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
constexpr QelLibraryEntry kRecord = {TARVEX_LIBRARY_NAME, &LibEntry, &LibModuleInstance};

__attribute__((constructor)) void attachLibrary() {
  LibEntry(plat_ModuleOf((const void*)&LibEntry), 1, nullptr);
  if (TARVEX_LIBENTRY_REGISTERS) qel_RegisterLibrary(&kRecord);
}
__attribute__((destructor)) void detachLibrary() {
  if (TARVEX_LIBENTRY_REGISTERS) qel_UnregisterLibrary(&kRecord);
  LibEntry(g_moduleInstance, 0, nullptr);
}
}  // namespace
