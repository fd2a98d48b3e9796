/* The shared allocator: every block that crosses a library boundary is
 * allocated and freed here, so that one heap serves the whole system. The
 * standard heap serves; source file and line of the callers are accepted and
 * not recorded. A count x size that overflows 32 bits is refused with null.
 * Tests make the named allocations of one source fail, as when the memory
 * runs out. */
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "tarvex22.h"

namespace {
// The block size is count x size of two unsigned 32-bit values; a product
// that does not fit in 32 bits is refused instead of wrapping around.
bool blockSize(uint32_t count, uint32_t size, size_t* bytes) {
  uint64_t product = static_cast<uint64_t>(count) * size;
  if (product > UINT32_MAX) return false;
  *bytes = static_cast<size_t>(product);
  return true;
}

// The named allocations that are to fail: their source name and how many
// more of them.
struct FailingAllocations {
  std::atomic<bool> armed{false};  // read without the lock on every allocation
  std::mutex lock;
  std::string name;
  int32_t count = 0;
};

FailingAllocations& failing() {
  static FailingAllocations f;
  return f;
}

// True when this named allocation is one that is to fail (and counts it).
bool failsNamed(const char* file) {
  FailingAllocations& f = failing();
  if (!f.armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> g(f.lock);
  if (f.count <= 0 || file == nullptr || f.name != file) return false;
  --f.count;
  f.armed = f.count > 0;
  return true;
}
}  // namespace

extern "C" {

TARVEX_API void* RMM_Alloc(uint32_t count, uint32_t size) {
  size_t bytes;
  if (!blockSize(count, size, &bytes)) return nullptr;
  return malloc(bytes == 0 ? 1 : bytes);
}

TARVEX_API void* RMM_Calloc(uint32_t count, uint32_t size) {
  size_t bytes;
  if (!blockSize(count, size, &bytes)) return nullptr;
  return calloc(bytes == 0 ? 1 : bytes, 1);
}

TARVEX_API void* RMM_ReAlloc(void* block, uint32_t count, uint32_t size) {
  size_t bytes;
  if (!blockSize(count, size, &bytes)) return nullptr;
  return realloc(block, bytes == 0 ? 1 : bytes);
}

TARVEX_API int RMM_Free(void* block) {
  free(block);
  return 0;
}

TARVEX_API size_t RMM_Size(void* block) { return block ? malloc_usable_size(block) : 0; }

TARVEX_API void* RMM_ShareAlloc(uint32_t count, uint32_t size) { return RMM_Alloc(count, size); }
TARVEX_API void* RMM_ShareCalloc(uint32_t count, uint32_t size) { return RMM_Calloc(count, size); }
TARVEX_API int RMM_ShareFree(void* block) { return RMM_Free(block); }

TARVEX_API void* RMM_AllocName(uint32_t count, uint32_t size, const char* file, int /*line*/) {
  if (failsNamed(file)) return nullptr;
  return RMM_Alloc(count, size);
}

TARVEX_API void* RMM_CallocName(uint32_t count, uint32_t size, const char* file, int /*line*/) {
  if (failsNamed(file)) return nullptr;
  return RMM_Calloc(count, size);
}

TARVEX_API void* RMM_ReAllocName(void* block, uint32_t count, uint32_t size, const char* file, int /*line*/) {
  if (failsNamed(file)) return nullptr;
  return RMM_ReAlloc(block, count, size);
}

TARVEX_API void rmm_FailNamedAllocations(const char* name, int32_t count) {
  FailingAllocations& f = failing();
  std::lock_guard<std::mutex> g(f.lock);
  f.name = name != nullptr ? name : "";
  f.count = name != nullptr ? count : 0;
  f.armed = f.count > 0;
}

TARVEX_API void* RMM_ChownName(void* block, const char* /*file*/, int /*line*/) { return block; }

TARVEX_API int RMM_HeapWalk(void) { return 0; }

}  // extern "C"
