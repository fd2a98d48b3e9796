/* The library entry that every library but the environment layer carries (a
 * private copy in each library, from libentry/): LibEntry stores the module
 * handle at process attach; LibModuleInstance hands it out. Not exported:
 * each copy is reached from outside through its record in the environment
 * layer's list of library entries (qel_FindLibrary). */
#ifndef TARVEX_LIBENTRY_H
#define TARVEX_LIBENTRY_H

#include "tarvexplat/types.h"

BOOL LibEntry(HINSTANCE module, DWORD reason, void* reserved);
HINSTANCE LibModuleInstance();

#endif
