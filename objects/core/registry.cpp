/* The object id registry: maps an ObjectId (block << 13 | slot) to its object
 * in constant time. Ids come from three ranges: document windows take ids
 * below 1024 first, layers ids below 65536 first, every other object ids of
 * 65536 and up. Freed ids are reused oldest first through one free list per
 * range, linked through the slots themselves. */
#include <string.h>

#include "obj_internal.h"
#include "tarvex22.h"

namespace {

constexpr uint32_t kSlotBits = 13;
constexpr uint32_t kSlotsPerBlock = 1u << kSlotBits;  // 8192
constexpr uint32_t kRange1Blocks = 8;                 // blocks 0-7 hold ranges 0 and 1
constexpr uint32_t kRange0End = 1024;
constexpr uint32_t kRange1End = 65536;
constexpr int kRangeCount = 3;

// A slot: the used word (nonzero while the id belongs to an object) and the
// value word (the object while used; the next free id of the range while free).
struct Slot {
  uint32_t used;
  uintptr_t value;
};

struct RangeRecord {
  ObjectId firstFree;
  ObjectId lastFree;
};

// Module state of the registry. The block list is an LstArray of block
// pointers indexed by block number; an entry may be empty.
struct RegistryState {
  Slot** blocks = nullptr;
  RangeRecord ranges[kRangeCount] = {};
  uint32_t blockLimit = UINT32_MAX;  // tests: blocks beyond this count are refused
};

RegistryState g_registry;

int rangeOf(ObjectId id) {
  if (id < kRange0End) return 0;
  if (id < kRange1End) return 1;
  return 2;
}

uint32_t blockCount() { return lst_GetCount(g_registry.blocks); }

Slot* slotOf(ObjectId id) {
  if (id == 0) return nullptr;
  uint32_t block = id >> kSlotBits;
  if (block >= blockCount()) return nullptr;
  Slot* slots = g_registry.blocks[block];
  if (!slots) return nullptr;
  return &slots[id & (kSlotsPerBlock - 1)];
}

// Appends a free id at the tail of its range's free list.
int32_t releaseId(ObjectId id) {
  Slot* slot = slotOf(id);
  if (!slot) return -1;
  slot->used = 0;
  slot->value = 0;
  RangeRecord& range = g_registry.ranges[rangeOf(id)];
  if (range.firstFree == 0) {
    range.firstFree = id;
  } else {
    Slot* last = slotOf(range.lastFree);
    if (last) last->value = id;
  }
  range.lastFree = id;
  return 0;
}

// The block number a range would grow into, or -1 when it cannot grow.
int64_t chooseBlock(int range) {
  const uint32_t count = blockCount();
  switch (range) {
    case 0:
      if (count == 0 || g_registry.blocks[0] == nullptr) return 0;
      return -1;
    case 1:
      // Range 1 only fills empty entries 0-7 that the list already has.
      for (uint32_t b = 0; b < count && b < kRange1Blocks; ++b)
        if (g_registry.blocks[b] == nullptr) return b;
      return -1;
    default:
      return count > kRange1Blocks ? count : kRange1Blocks;
  }
}

// Makes one new block of 8192 slots for the range and gives every id of it
// to the free list of the id's own range.
bool growRange(int range) {
  int64_t chosen = chooseBlock(range);
  if (chosen < 0) return false;
  const uint32_t block = static_cast<uint32_t>(chosen);
  if (block >= g_registry.blockLimit) return false;
  const uint32_t count = blockCount();
  if (block >= count) {
    const uint32_t added = block - count + 1;
    if (added > UINT16_MAX) return false;
    void* list = g_registry.blocks;
    if (lst_Insert(&list, sizeof(Slot*), static_cast<uint16_t>(count),
                   static_cast<uint16_t>(added)) != 0)
      return false;
    g_registry.blocks = static_cast<Slot**>(list);
    for (uint32_t b = count; b <= block; ++b) g_registry.blocks[b] = nullptr;
  }
  auto* slots = static_cast<Slot*>(
      tarvex::obj::call::rmmCallocName(kSlotsPerBlock, sizeof(Slot), "registry", __LINE__));
  if (!slots) return false;
  g_registry.blocks[block] = slots;
  const ObjectId first = block << kSlotBits;
  for (uint32_t i = 0; i < kSlotsPerBlock; ++i)
    if (first + i != 0) releaseId(first + i);
  return true;
}

// Takes the oldest free id of the range, growing the range when it has none.
ObjectId takeId(int range, void* object) {
  RangeRecord& r = g_registry.ranges[range];
  if (r.firstFree == 0 && !growRange(range)) return 0;
  const ObjectId id = r.firstFree;
  Slot* slot = slotOf(id);
  if (!slot) return 0;
  r.firstFree = static_cast<ObjectId>(slot->value);
  if (r.firstFree == 0) r.lastFree = 0;
  slot->used = 1;
  slot->value = reinterpret_cast<uintptr_t>(object);
  return id;
}

void freeAllBlocks() {
  const uint32_t count = blockCount();
  for (uint32_t b = 0; b < count; ++b) RMM_Free(g_registry.blocks[b]);
  void* list = g_registry.blocks;
  lst_Free(&list);
  g_registry.blocks = nullptr;
}

}  // namespace

extern "C" {

TARVEX_API ObjectId obj_RegisterObject(void* object, uint16_t classId) {
  static constexpr int kWindowOrder[] = {0, 1, 2};
  static constexpr int kLayerOrder[] = {1, 2};
  static constexpr int kOtherOrder[] = {2};
  const int* order = kOtherOrder;
  int steps = 1;
  if (classId == OBJCLASS_DOCWIN) {
    order = kWindowOrder;
    steps = 3;
  } else if (classId == OBJCLASS_LAYER) {
    order = kLayerOrder;
    steps = 2;
  }
  for (int i = 0; i < steps; ++i) {
    ObjectId id = takeId(order[i], object);
    if (id != 0) return id;
  }
  tarvex::obj::logMessage("registry", __LINE__, 1449, classId);
  return 0;
}

// Releases an id in use. An id whose slot is already free is left alone:
// releasing it twice would link it into its free list twice and hand it to
// two objects later.
TARVEX_API int32_t obj_ReleaseId(ObjectId id) {
  Slot* slot = slotOf(id);
  if (!slot) return -1;
  if (slot->used == 0) return 0;
  return releaseId(id);
}

TARVEX_API void* OBJ_GetObjectFromID(ObjectId id) {
  Slot* slot = slotOf(id);
  if (!slot || slot->used == 0) return nullptr;
  return reinterpret_cast<void*>(slot->value);
}

TARVEX_API ObjectId OBJ_GetObjectID(const void* object) {
  return object ? tarvex::obj::hdr(object)->id : 0;
}

// The registry keeps no statistics; called at shut-down.
TARVEX_API void OBJ_Statistics(void) {}

TARVEX_API void obj_RegistryStart(void) {
  freeAllBlocks();
  for (RangeRecord& r : g_registry.ranges) r = {};
}

TARVEX_API void obj_RegistryShutdown(void) {
  freeAllBlocks();
  OBJ_Statistics();
  for (RangeRecord& r : g_registry.ranges) r = {};
}

TARVEX_API uint32_t obj_RegistryBlockCount(void) { return blockCount(); }

TARVEX_API int32_t obj_RegistryHasBlock(uint32_t block) {
  return block < blockCount() && g_registry.blocks[block] != nullptr ? 1 : 0;
}

TARVEX_API void obj_RegistryLimitBlocks(uint32_t maxBlocks) { g_registry.blockLimit = maxBlocks; }

TARVEX_API void obj_ResetAll(void) {
  obj_RegistryShutdown();
  g_registry.blockLimit = UINT32_MAX;
}

}  // extern "C"
