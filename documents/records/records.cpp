/* Tree node and layer records: a new set, document or page node (class 258)
 * and a new layer (class 259) with their user attribute lists, the layer's
 * default palette and empty extent, and the layer permission word as the
 * automation interface reports it. */
#include <cstring>

#include "../docinternal.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

struct PermissionBit {
  uint32_t word;
  uint32_t api;
};

constexpr PermissionBit kPermissionBits[] = {
    {0x10000u, 1},   {0x100000u, 2},  {0x4000u, 4},    {0x40000u, 8},    {0x20000u, 16},
    {0x80000u, 32},  {0x200000u, 64}, {0x8000u, 128},  {0x400000u, 256}, {0x800000u, 512},
};

// Every new layer starts with the system's default palette. Building one
// per layer costs a table and a colour array each, and most layers never
// look at theirs: they share one until a layer's palette is first used
// (ownPalette), when that layer gets a default palette of its own.
ColourTable* sharedDefaultPalette() {
  static ColourTable* shared = nullptr;  // one reference kept for good
  if (shared == nullptr) shared = QEL_CLOR_GetDefaultPalette();  // again after a failed allocation
  return shared;
}

}  // namespace

namespace tarvex::doc {

ColourTable* ownPalette(ElsData* layer) {
  if (layer == nullptr) return nullptr;
  if (layer->palette == nullptr || layer->palette != sharedDefaultPalette()) return layer->palette;
  ColourTable* own = QEL_CLOR_GetDefaultPalette();
  if (own == nullptr) return nullptr;
  QEL_CLOR_Free(layer->palette);
  layer->palette = own;
  return own;
}

}  // namespace tarvex::doc

extern "C" {

TARVEX_API uint32_t doc_PermissionsToApi(uint32_t word) {
  uint32_t api = 0;
  for (const PermissionBit& b : kPermissionBits)
    if ((word & b.word) != 0) api |= b.api;
  return api;
}

TARVEX_API uint32_t doc_PermissionsFromApi(uint32_t api) {
  uint32_t word = 0;
  for (const PermissionBit& b : kPermissionBits)
    if ((api & b.api) != 0) word |= b.word;
  return word;
}

TARVEX_API uint32_t doc_DefaultPermissions(int32_t source) {
  switch (source) {
    case 1:
      return DOC_PERM_RASTER_DEFAULT;
    case 3:
      return DOC_PERM_VECTOR_DEFAULT;
    default:
      return 0;
  }
}

TARVEX_API DasData* doc_NewNodeRecord(void) {
  void* attributes = TSL_CreateUserAttributeList();
  if (attributes == nullptr) return nullptr;
  auto* node = static_cast<DasData*>(OBJ_Create(OBJCLASS_NODE, OBJ_FLAG_WITH_ID, sizeof(DasData), nullptr));
  if (node == nullptr) {
    OBJ_DestroyObject(attributes);
    return nullptr;
  }
  node->userAttributes = attributes;
  node->currentFormat = DOC_FORMAT_NONE;
  node->pendingFormat = DOC_FORMAT_NONE;
  return node;
}

TARVEX_API ElsData* doc_NewLayerRecord(uint32_t kind, int32_t permissionSource, uint32_t referenceKind) {
  ColourTable* palette = sharedDefaultPalette();
  if (palette == nullptr) return nullptr;  // no layer without its palette
  ++palette->refCount;
  void* attributes = TSL_CreateUserAttributeList();
  if (attributes == nullptr) {
    QEL_CLOR_Free(palette);
    return nullptr;
  }
  auto* layer =
      static_cast<ElsData*>(OBJ_Create(OBJCLASS_LAYER, OBJ_FLAG_WITH_ID, sizeof(ElsData), nullptr));
  if (layer == nullptr) {
    OBJ_DestroyObject(attributes);
    QEL_CLOR_Free(palette);
    return nullptr;
  }
  layer->kind = kind;
  layer->extent = Mer{DOC_MER_EMPTY, DOC_MER_EMPTY, DOC_MER_EMPTY, DOC_MER_EMPTY};
  layer->permissions = doc_DefaultPermissions(permissionSource);
  layer->file.referenceKind = referenceKind;
  layer->file.referenceKindAtCreation = referenceKind;
  layer->palette = palette;
  layer->userAttributes = attributes;
  layer->anchorPosition = 1;
  layer->pendingRotation = 0xFFFF;
  layer->pendingFormat = -1;
  return layer;
}

TARVEX_API void doc_FreeRecordParts(void* object) {
  if (object == nullptr) return;
  switch (OBJ_GetClass(object)) {
    case OBJCLASS_NODE_257:
    case OBJCLASS_NODE: {
      auto* node = static_cast<DasData*>(object);
      OBJ_DestroyObject(node->userAttributes);
      node->userAttributes = nullptr;
      RMM_Free(node->writerBlock);
      node->writerBlock = nullptr;
      RMM_Free(node->pendingTitle);
      node->pendingTitle = nullptr;
      // A page utility's undo copy goes with its page.
      OBJ_DestroyObject(node->undoCopy);
      node->undoCopy = nullptr;
      break;
    }
    case OBJCLASS_LAYER: {
      auto* layer = static_cast<ElsData*>(object);
      OBJ_DestroyObject(layer->userAttributes);
      layer->userAttributes = nullptr;
      QEL_CLOR_Free(layer->palette);
      layer->palette = nullptr;
      RMM_Free(layer->pendingCadContext);
      layer->pendingCadContext = nullptr;
      RMM_Free(layer->pendingHeaderText);
      layer->pendingHeaderText = nullptr;
      RMM_Free(layer->pendingName);
      layer->pendingName = nullptr;
      break;
    }
    default:
      break;
  }
}

TARVEX_API FileRecord* doc_FileRecordOf(void* object) {
  if (object == nullptr) return nullptr;
  switch (OBJ_GetClass(object)) {
    case OBJCLASS_NODE_257:
    case OBJCLASS_NODE:
      return &static_cast<DasData*>(object)->file;
    case OBJCLASS_LAYER:
      return &static_cast<ElsData*>(object)->file;
    default:
      return nullptr;
  }
}

}  // extern "C"
