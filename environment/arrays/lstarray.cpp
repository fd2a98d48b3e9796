/* Dynamic arrays (LstArray): a growable array of fixed-size elements held by
 * its owner as a pointer to the first element, with the capacity and the
 * count as 16-bit values in the 4 bytes in front of it. Inserts that do not
 * fit grow the block to the new count plus 16 slots; deletes shrink it to the
 * new count plus 16 only when more than 32 slots are spare. */
#include <string.h>

#include "tarvex22.h"
#include "base/tarvex_byteorder.h"

namespace {

// The block holds 8 bytes in front of the first element, so that elements
// of pointers, 64-bit integers and doubles are aligned; the capacity and the
// count are the last 4 of them (data - 4 and data - 2).
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kSpareSlots = 16;   // slots added to every new block
constexpr uint32_t kShrinkSlack = 32;  // spare slots tolerated before a shrink
constexpr uint32_t kMaxSlots = 0xFFFF; // capacity and count are 16-bit

uint8_t* blockOf(void* data) { return static_cast<uint8_t*>(data) - kHeaderBytes; }
uint16_t capacityOf(const void* data) {
  return tarvex::bo::getU16(static_cast<const uint8_t*>(data) - 4);
}
uint16_t countOf(const void* data) {
  return tarvex::bo::getU16(static_cast<const uint8_t*>(data) - 2);
}
void setCount(void* data, uint32_t count) {
  tarvex::bo::putU16(static_cast<uint8_t*>(data) - 2, static_cast<uint16_t>(count));
}

// A zero-filled block of capacity slots holding count elements; the pointer
// to its first element, or null when the heap refuses.
uint8_t* newBlock(uint32_t capacity, uint32_t count, uint32_t elementSize) {
  uint64_t bytes = static_cast<uint64_t>(capacity) * elementSize + kHeaderBytes;
  if (bytes > UINT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(RMM_Calloc(1, static_cast<uint32_t>(bytes)));
  if (!block) return nullptr;
  uint8_t* data = block + kHeaderBytes;
  tarvex::bo::putU16(data - 4, static_cast<uint16_t>(capacity));
  tarvex::bo::putU16(data - 2, static_cast<uint16_t>(count));
  return data;
}

}  // namespace

extern "C" {

TARVEX_API uint16_t lst_GetCount(const void* array) { return array ? countOf(array) : 0; }

TARVEX_API uint16_t lst_GetCapacity(const void* array) { return array ? capacityOf(array) : 0; }

TARVEX_API void lst_Free(void** array) {
  if (!array || !*array) return;
  RMM_Free(blockOf(*array));
  *array = nullptr;
}

// Makes room for count elements at index; the caller fills them. The opened
// slots are zero in a fresh block and keep the old bytes otherwise. The
// counts are checked against the 16-bit limit: an insert that would need
// more slots than a 16-bit capacity holds fails like a refused allocation.
TARVEX_API int16_t lst_Insert(void** array, uint16_t elementSize, uint16_t index, uint16_t count) {
  if (!array || count == 0) return 0;
  const uint32_t size = elementSize;
  if (!*array) {
    if (static_cast<uint32_t>(count) + kSpareSlots > kMaxSlots) return -1;
    uint8_t* data = newBlock(count + kSpareSlots, count, size);
    if (!data) return -1;
    *array = data;
    return 0;
  }
  uint8_t* data = static_cast<uint8_t*>(*array);
  const uint32_t n = countOf(data);
  const uint32_t capacity = capacityOf(data);
  const uint32_t added = index > n ? index + static_cast<uint32_t>(count) - n : count;
  const uint32_t newCount = n + added;
  if (newCount <= capacity) {
    if (index < n) memmove(data + (index + added) * size, data + index * size, (n - index) * size);
    setCount(data, newCount);
    return 0;
  }
  if (newCount + kSpareSlots > kMaxSlots) return -1;
  uint8_t* grown = newBlock(newCount + kSpareSlots, newCount, size);
  if (!grown) return -1;
  if (index >= n) {
    memcpy(grown, data, n * size);
  } else {
    memcpy(grown, data, index * size);
    memcpy(grown + (index + added) * size, data + index * size, (n - index) * size);
  }
  RMM_Free(blockOf(data));
  *array = grown;
  return 0;
}

// Removes count elements at index (fewer when the range passes the end).
// Removing every element frees the block; more than 32 spare slots after a
// delete shrink the block to the new count plus 16.
TARVEX_API int16_t lst_Delete(void** array, uint16_t elementSize, uint16_t index, uint16_t count) {
  if (!array || !*array || count == 0) return 0;
  uint8_t* data = static_cast<uint8_t*>(*array);
  const uint32_t size = elementSize;
  const uint32_t n = countOf(data);
  if (index > n) return 0;
  const uint32_t removed =
      static_cast<uint32_t>(index) + count > n ? n - index : static_cast<uint32_t>(count);
  if (removed == n) {
    RMM_Free(blockOf(data));
    *array = nullptr;
    return 0;
  }
  const uint32_t newCount = n - removed;
  const uint32_t tail = n - index - removed;
  if (tail > 0) memmove(data + index * size, data + (index + removed) * size, tail * size);
  setCount(data, newCount);
  if (newCount + kShrinkSlack < capacityOf(data)) {
    uint8_t* shrunk = newBlock(newCount + kSpareSlots, newCount, size);
    if (!shrunk) return -1;
    memcpy(shrunk, data, newCount * size);
    RMM_Free(blockOf(data));
    *array = shrunk;
  }
  return 0;
}

}  // extern "C"
