/* Document manager (tarvex05): set, document, page and layer nodes, views,
 * loading and saving documents. Exports DOC_, VDS_, ELS_, DAS_ and CLS_.
 * Also declares the calls made of the outside view library (VIW_). */
#ifndef TARVEX05_H
#define TARVEX05_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Tree nodes, layers and file records (DOC_) ==== */

/* ==== end Tree nodes, layers and file records (DOC_) ==== */

/* ==== Tree operations, loading and unloading (DOC_) ==== */
/* Called by the object services for objects of the document tree (group 1):
 * insert answers 0 or -1 to refuse (for a node before it is linked, for a
 * layer after); remove answers the object to unlink or null to refuse;
 * destroy answers 0 when the object services may free the block. */
TARVEX_API int32_t DOC_InsertObject(void* parent, void* after, void* object);
TARVEX_API void* DOC_RemoveObject(void* object);
TARVEX_API int32_t DOC_DestroyObject(void* object);
/* ==== end Tree operations, loading and unloading (DOC_) ==== */

/* ==== Node, window and view properties (DOC_) ==== */
/* Numbered property of a node, layer, view or window; 0 when not answered. */
TARVEX_API intptr_t DOC_GetProperty(void* object, int32_t property);
/* ==== end Node, window and view properties (DOC_) ==== */

/* ==== View registry and view descriptors (DOC_) ==== */
TARVEX_API void DOC_DestroyViews(void* object, int32_t flag);
TARVEX_API void DOC_DestroyViewObject(void* view);
/* ==== end View registry and view descriptors (DOC_) ==== */

/* ==== Fetching and loading tree nodes (DOC_) ==== */
/* Lazy-load entry for nodes of class 257 and 258: 0, or a negative code. */
TARVEX_API int32_t DOC_FetchAndLoad(void* node);
/* Loads the next page of a multi-file container: 0, or -4004. */
TARVEX_API int32_t DOC_LoadNextSibling(void* page);
/* ==== end Fetching and loading tree nodes (DOC_) ==== */

/* ==== Layer copy, reload and layer utilities (ELS_) ==== */
/* A new layer (not in the tree) sharing the source's data, or null. */
TARVEX_API void* ELS_CreateCopy(void* layer);
/* ==== end Layer copy, reload and layer utilities (ELS_) ==== */

/* ==== The view library (VIW_) ==== */
/* The view library is stood in for by the platform layer:
 * platform/include/tarvexplat/viewlib.h. */

/* ==== end The view library (VIW_) ==== */

TARVEX_EXTERN_C_END

#endif
