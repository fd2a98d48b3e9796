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
/* Records DasData (class 258) and ElsData (class 259), FileRecord and the
 * kind and format codes: include/tarvex_types.h, "Document records". */

/* The permission word as automation permission bits (property 27) and back. */
TARVEX_API uint32_t doc_PermissionsToApi(uint32_t word);
TARVEX_API uint32_t doc_PermissionsFromApi(uint32_t api);
/* The word of a new layer: source 1 raster, 3 vector, any other 0. */
TARVEX_API uint32_t doc_DefaultPermissions(int32_t source);
/* A new zero-filled tree node with an id and its user attribute list; null
 * when either cannot be made. */
TARVEX_API DasData* doc_NewNodeRecord(void);
/* A new layer with an id, its user attribute list, the default palette, an
 * empty extent, anchor position 1, no pending rotation or format, and both
 * reference kinds set to referenceKind; null when any part cannot be made
 * (no layer without its palette). */
TARVEX_API ElsData* doc_NewLayerRecord(uint32_t kind, int32_t permissionSource, uint32_t referenceKind);
/* Frees what a node or layer record owns of its own (user attributes,
 * palette, CAD contexts, pending texts); the object itself stays. */
TARVEX_API void doc_FreeRecordParts(void* object);
/* The FileRecord inside a node or layer (property 112), or null. */
TARVEX_API FileRecord* doc_FileRecordOf(void* object);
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

/* ==== Older raw QMF files (DAS_) ==== */
/* Reads the title of the next entry of an older raw QMF file (the stream
 * after the file id) into buffer, at most 81 bytes. 0 or -1. */
TARVEX_API int32_t DAS_GetQmurfId(Stream* stream, char* buffer, int32_t size);
/* ==== end Older raw QMF files (DAS_) ==== */

/* ==== Layer copy, reload and layer utilities (ELS_) ==== */
/* A new layer (not in the tree) sharing the source's data, or null. */
TARVEX_API void* ELS_CreateCopy(void* layer);
/* Removes an element from the layer's registry of vector-object ids. */
TARVEX_API int32_t ELS_UnregisterVectorObject(void* layer, void* element);
/* ==== end Layer copy, reload and layer utilities (ELS_) ==== */

/* ==== The view library (VIW_) ==== */
/* The view library is stood in for by the platform layer:
 * platform/include/tarvexplat/viewlib.h. */

/* ==== end The view library (VIW_) ==== */

TARVEX_EXTERN_C_END

#endif
