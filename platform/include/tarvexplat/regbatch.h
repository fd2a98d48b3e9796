/* Batches of registry changes, for those who write many keys at once (the
 * OLE libraries' registration tables at every start): between
 * plat_RegistryBeginBatch and the matching plat_RegistryEndBatch (batches
 * nest) this process holds the store's lock, and its changes are saved
 * once, at the end, instead of one save each; other processes see the
 * store as it was before the batch or after it. The end answers the save's
 * status (ERROR_SUCCESS when nothing changed, ERROR_INVALID_PARAMETER
 * without an open batch). */
#ifndef TARVEXPLAT_REGBATCH_H
#define TARVEXPLAT_REGBATCH_H

#include "tarvexplat/registry.h"

#ifdef __cplusplus
extern "C" {
#endif

PLAT_API void plat_RegistryBeginBatch(void);
PLAT_API LONG plat_RegistryEndBatch(void);

#ifdef __cplusplus
}
#endif

#endif
