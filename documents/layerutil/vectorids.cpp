/* Vector object ids: a number per element of a vector layer that stays valid
 * while the layer is loaded. Each layer keeps a sorted array of blocks of
 * 2048 slots; an id is a block base (a multiple of 2048) plus a slot. Slot 0
 * of the block of base 0 holds a marker, so that 0 is never an id.
 * A client may name any id, so a block holds its few elements in a short
 * sorted list and takes a table of all 2048 slots only once it holds many;
 * looking an id up makes nothing, and a block whose last element leaves is
 * dropped. The registry's memory thus follows the elements registered, not
 * how far apart their ids lie. */
#include <cstdint>

#include "../docinternal.h"
#include "tarvex07.h"

namespace tarvex::doc {
namespace {

constexpr uint32_t kSlots = 2048;
constexpr uint32_t kSlotMask = kSlots - 1;
// Elements a block keeps in its list before it takes a table of all slots.
constexpr uint16_t kListLimit = 64;
// Slot 0 of block 0 holds this value: not an element, never handed out.
void* const kMarker = reinterpret_cast<void*>(1);
// Elements the registering walk visits: shown and not deleted, groups entered.
constexpr uint32_t kRegisterMask = 0x713C;

struct ListEntry {
  uint32_t slot;
  void* element;
};

struct IdBlock {
  uint32_t base;
  void** table;         // all 2048 slots, or null while the block keeps a list
  ListEntry* entries;   // the list, sorted by slot
  uint16_t entryCount;
  uint16_t freeCount;
};

ElsData* layerOf(void* layer) { return asLayer(layer); }

IdBlock* blocks(ElsData* l) { return static_cast<IdBlock*>(l->vectorObjectIds); }
uint16_t blockCount(ElsData* l) { return lst_GetCount(l->vectorObjectIds); }

uint32_t baseOf(uint32_t id) { return id & ~kSlotMask; }

bool isElement(void* slot) { return slot != nullptr && slot != kMarker; }

uint16_t emptyCount(uint32_t base) { return static_cast<uint16_t>(base == 0 ? kSlots - 1 : kSlots); }

// The position of the first block whose base is not below the id's base.
uint16_t positionOf(ElsData* l, uint32_t base) {
  uint16_t at = 0;
  const uint16_t n = blockCount(l);
  while (at < n && blocks(l)[at].base < base) ++at;
  return at;
}

IdBlock* findBlock(ElsData* l, uint32_t id) {
  const uint32_t base = baseOf(id);
  const uint16_t at = positionOf(l, base);
  return at < blockCount(l) && blocks(l)[at].base == base ? &blocks(l)[at] : nullptr;
}

// The list entry of the slot, or where it would go.
uint16_t entryAt(const IdBlock& b, uint32_t slot) {
  uint16_t at = 0;
  while (at < b.entryCount && b.entries[at].slot < slot) ++at;
  return at;
}

void* slotValue(const IdBlock& b, uint32_t slot) {
  if (b.table != nullptr) return b.table[slot];
  if (b.base == 0 && slot == 0) return kMarker;
  const uint16_t at = entryAt(b, slot);
  return at < b.entryCount && b.entries[at].slot == slot ? b.entries[at].element : nullptr;
}

// The list becomes a table of all slots.
bool takeTable(IdBlock& b) {
  auto** table = static_cast<void**>(RMM_CallocName(kSlots, sizeof(void*), "vectorids", __LINE__));
  if (table == nullptr) return false;
  if (b.base == 0) table[0] = kMarker;
  for (uint16_t i = 0; i < b.entryCount; ++i) table[b.entries[i].slot] = b.entries[i].element;
  RMM_Free(b.entries);
  b.entries = nullptr;
  b.entryCount = 0;
  b.table = table;
  return true;
}

// Stores the element in an empty slot; false when no room can be made.
bool fillSlot(IdBlock& b, uint32_t slot, void* element) {
  if (b.table == nullptr && b.entryCount >= kListLimit && !takeTable(b)) return false;
  if (b.table != nullptr) {
    b.table[slot] = element;
  } else {
    auto* grown = static_cast<ListEntry*>(
        RMM_ReAllocName(b.entries, b.entryCount + 1u, sizeof(ListEntry), "vectorids", __LINE__));
    if (grown == nullptr) return false;
    b.entries = grown;
    const uint16_t at = entryAt(b, slot);
    for (uint16_t i = b.entryCount; i > at; --i) b.entries[i] = b.entries[i - 1];
    b.entries[at] = ListEntry{slot, element};
    ++b.entryCount;
  }
  if (b.freeCount > 0) --b.freeCount;
  return true;
}

void emptySlot(IdBlock& b, uint32_t slot) {
  if (b.table != nullptr) {
    b.table[slot] = nullptr;
  } else {
    const uint16_t at = entryAt(b, slot);
    if (at >= b.entryCount || b.entries[at].slot != slot) return;
    for (uint16_t i = at; i + 1 < b.entryCount; ++i) b.entries[i] = b.entries[i + 1];
    --b.entryCount;
  }
  if (b.freeCount < kSlots) ++b.freeCount;
}

void freeBlock(IdBlock& b) {
  RMM_Free(b.table);
  RMM_Free(b.entries);
  b.table = nullptr;
  b.entries = nullptr;
  b.entryCount = 0;
}

// A block that holds no element any more is dropped: a missing block and
// an empty one give the same ids.
void dropIfEmpty(ElsData* l, uint32_t base) {
  const uint16_t at = positionOf(l, base);
  if (at >= blockCount(l) || blocks(l)[at].base != base) return;
  IdBlock& b = blocks(l)[at];
  if (b.freeCount < emptyCount(base)) return;
  freeBlock(b);
  lst_Delete(&l->vectorObjectIds, sizeof(IdBlock), at, 1);
}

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
    if (b[i].freeCount == 0) continue;
    for (uint32_t s = 0; s < kSlots; ++s)
      if (slotValue(b[i], s) == nullptr) return b[i].base + s;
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
  const uint16_t at = positionOf(l, base);
  if (at < blockCount(l) && blocks(l)[at].base == base) return &blocks(l)[at];
  if (lst_Insert(&l->vectorObjectIds, sizeof(IdBlock), at, 1) < 0) return nullptr;
  IdBlock& b = blocks(l)[at];
  b = IdBlock{base, nullptr, nullptr, 0, emptyCount(base)};
  return &b;
}

TARVEX_API uint32_t ELS_RegisterVectorObject(void* layer, uint32_t id, void* element) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return 0;
  if (id == 0) id = ELS_FindFreeVectorObjectId(layer);
  if (id == 0) return 0;
  const uint32_t slot = id & kSlotMask;
  if (element == nullptr) {
    // Emptying a slot makes no block. (The marker's slot is that of id 0,
    // which never gets here.)
    if (IdBlock* b = findBlock(l, id)) {
      if (isElement(slotValue(*b, slot))) emptySlot(*b, slot);
      dropIfEmpty(l, baseOf(id));
    }
    return id;
  }
  auto* b = static_cast<IdBlock*>(ELS_GetVectorObjectIdBlock(layer, id));
  if (b == nullptr) return 0;
  // The marker slot is not an element's place, nor is a taken one.
  if (slotValue(*b, slot) != nullptr) return 0;
  if (!fillSlot(*b, slot, element)) {
    dropIfEmpty(l, baseOf(id));
    return 0;
  }
  return id;
}

TARVEX_API uint32_t ELS_GetIDFromVectorObject(void* layer, void* element) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr || !isElement(element)) return 0;
  const IdBlock* b = blocks(l);
  for (uint16_t i = 0, n = blockCount(l); i < n; ++i) {
    if (b[i].table == nullptr) {
      for (uint16_t k = 0; k < b[i].entryCount; ++k)
        if (b[i].entries[k].element == element) return b[i].base + b[i].entries[k].slot;
      continue;
    }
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
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return nullptr;
  // A range without a block holds nothing; looking there makes no block.
  const IdBlock* b = findBlock(l, id);
  if (b == nullptr) return nullptr;
  void* slot = slotValue(*b, id & kSlotMask);
  return isElement(slot) ? slot : nullptr;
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
  for (uint16_t i = 0, n = blockCount(l); i < n; ++i) freeBlock(b[i]);
  lst_Free(&l->vectorObjectIds);
  return 0;
}

TARVEX_API size_t doc_VectorObjectIdBytes(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = layerOf(layer);
  if (l == nullptr) return 0;
  const IdBlock* b = blocks(l);
  const uint16_t n = blockCount(l);
  size_t bytes = size_t{n} * sizeof(IdBlock);
  for (uint16_t i = 0; i < n; ++i)
    bytes += b[i].table != nullptr ? kSlots * sizeof(void*) : size_t{b[i].entryCount} * sizeof(ListEntry);
  return bytes;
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
