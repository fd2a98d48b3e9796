/* Vector object ids: a number per element of a vector layer that stays valid
 * while the layer is loaded. Each layer keeps a sorted array of blocks of
 * 2048 slots; an id is a block base (a multiple of 2048) plus a slot. Slot 0
 * of the block of base 0 holds a marker, so that 0 is never an id. */
#include <cstdint>

#include "../docinternal.h"
#include "tarvex07.h"

namespace tarvex::doc {
namespace {

constexpr uint32_t kSlots = 2048;
constexpr uint32_t kSlotMask = kSlots - 1;
// Slot 0 of block 0 holds this value: not an element, never handed out.
void* const kMarker = reinterpret_cast<void*>(1);
// Elements the registering walk visits: shown and not deleted, groups entered.
constexpr uint32_t kRegisterMask = 0x713C;

struct IdBlock {
  uint32_t base;
  void** table;
  uint16_t freeCount;
};

ElsData* layerOf(void* layer) { return asLayer(layer); }

IdBlock* blocks(ElsData* l) { return static_cast<IdBlock*>(l->vectorObjectIds); }
uint16_t blockCount(ElsData* l) { return lst_GetCount(l->vectorObjectIds); }

uint32_t baseOf(uint32_t id) { return id & ~kSlotMask; }

bool isElement(void* slot) { return slot != nullptr && slot != kMarker; }

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API uint32_t ELS_FindFreeVectorObjectId(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return 0;
  const IdBlock* b = blocks(l);
  const uint16_t n = blockCount(l);
  uint64_t expected = 0;
  for (uint16_t i = 0; i < n; ++i, expected += kSlots) {
    if (b[i].base != expected) return expected == 0 ? 1u : static_cast<uint32_t>(expected);
    if (b[i].freeCount == 0 || b[i].table == nullptr) continue;
    for (uint32_t s = 0; s < kSlots; ++s)
      if (b[i].table[s] == nullptr) return b[i].base + s;
  }
  if (n == 0) return 1;
  // Past the last block: the id space is used up when this overflows.
  const uint64_t next = static_cast<uint64_t>(n) * kSlots;
  return next > UINT32_MAX - kSlotMask ? 0u : static_cast<uint32_t>(next);
}

TARVEX_API void* ELS_GetVectorObjectIdBlock(void* layer, uint32_t id) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return nullptr;
  const uint32_t base = baseOf(id);
  uint16_t at = 0;
  const uint16_t n = blockCount(l);
  while (at < n && blocks(l)[at].base < base) ++at;
  if (at < n && blocks(l)[at].base == base) return &blocks(l)[at];
  auto** table = static_cast<void**>(RMM_CallocName(kSlots, sizeof(void*), "vectorids", __LINE__));
  if (table == nullptr) return nullptr;
  if (lst_Insert(&l->vectorObjectIds, sizeof(IdBlock), at, 1) < 0) {
    RMM_Free(table);
    return nullptr;
  }
  IdBlock& b = blocks(l)[at];
  b.base = base;
  b.table = table;
  b.freeCount = static_cast<uint16_t>(kSlots == 65536 ? 0 : kSlots);
  if (base == 0) {
    table[0] = kMarker;
    b.freeCount = kSlots - 1;
  }
  return &b;
}

TARVEX_API uint32_t ELS_RegisterVectorObject(void* layer, uint32_t id, void* element) {
  using namespace tarvex::doc;
  if (layerOf(layer) == nullptr) return 0;
  if (id == 0) id = ELS_FindFreeVectorObjectId(layer);
  if (id == 0) return 0;
  auto* b = static_cast<IdBlock*>(ELS_GetVectorObjectIdBlock(layer, id));
  if (b == nullptr || b->table == nullptr) return 0;
  void*& slot = b->table[id & kSlotMask];
  // The marker slot is not an element's place.
  if (slot == kMarker) return 0;
  if (slot != nullptr && element != nullptr) return 0;
  if (element != nullptr) {
    slot = element;
    if (b->freeCount > 0) --b->freeCount;
  } else {
    if (slot != nullptr && b->freeCount < kSlots) ++b->freeCount;
    slot = nullptr;
  }
  return id;
}

TARVEX_API uint32_t ELS_GetIDFromVectorObject(void* layer, void* element) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr || !isElement(element)) return 0;
  const IdBlock* b = blocks(l);
  for (uint16_t i = 0, n = blockCount(l); i < n; ++i) {
    if (b[i].table == nullptr) continue;
    for (uint32_t s = 0; s < kSlots; ++s)
      if (b[i].table[s] == element) return b[i].base + s;
  }
  return 0;
}

TARVEX_API int32_t ELS_UnregisterVectorObject(void* layer, void* element) {
  const uint32_t id = ELS_GetIDFromVectorObject(layer, element);
  if (id != 0) ELS_RegisterVectorObject(layer, id, nullptr);
  return 0;
}

TARVEX_API void* ELS_GetVectorObjectFromID(void* layer, uint32_t id) {
  auto* b = static_cast<tarvex::doc::IdBlock*>(ELS_GetVectorObjectIdBlock(layer, id));
  if (b == nullptr || b->table == nullptr) return nullptr;
  void* slot = b->table[id & tarvex::doc::kSlotMask];
  return tarvex::doc::isElement(slot) ? slot : nullptr;
}

TARVEX_API void ELS_Callback_RegisterAllVectorObjects(void* layer, void* element, void*, void*) {
  if (element == nullptr || ELS_GetIDFromVectorObject(layer, element) != 0) return;
  ELS_RegisterVectorObject(layer, 0, element);
}

TARVEX_API int32_t ELS_FreeVectorObjectIds(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return 0;
  IdBlock* b = blocks(l);
  for (uint16_t i = 0, n = blockCount(l); i < n; ++i) RMM_Free(b[i].table);
  lst_Free(&l->vectorObjectIds);
  return 0;
}

}  // extern "C"

namespace tarvex::doc {
namespace {

int32_t registerStep(void* context, ElementRecord* element, void*, EnumState*) {
  ELS_Callback_RegisterAllVectorObjects(context, element, nullptr, nullptr);
  return 0;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API int32_t ELS_RegisterAllVectorObjects(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return 0;
  EdtDesc* desc = eel_GetEdtDesc(l);
  if (desc == nullptr || desc->root == nullptr) return 0;
  EEL_EnumerateObject(layer, &desc->root->hdr, kRegisterMask, registerStep, nullptr);
  return 0;
}

}  // extern "C"
