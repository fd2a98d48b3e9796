/* Large blocks for memory pools: mapped in whole 2 MiB units aligned to the
 * unit, on large pages backed in one call, and kept after release for the
 * next pool up to a bound. */
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "../internal/platinternal.h"
#include "tarvexplat.h"

namespace {

constexpr size_t kUnit = size_t{2} << 20;
// Released blocks kept for reuse, in bytes and in blocks: enough for the
// blocks of a long document read again, little for a process to hold idle.
constexpr size_t kKeepBytes = size_t{32} << 20;
constexpr int kKeepBlocks = 16;

struct Kept {
  void* at;
  size_t bytes;
};

struct Cache {
  std::mutex lock;
  Kept kept[kKeepBlocks]{};
  int count = 0;
  size_t bytes = 0;
};

// Bytes handed out and not yet released.
std::atomic<size_t> gInUse{0};

// Never destroyed: a pool may release its blocks while statics are
// destroyed at exit.
Cache& cache() {
  static Cache* c = new Cache();
  return *c;
}

// Whole units, or 0 when the size has none.
size_t unitsOf(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - kUnit) return 0;
  return (bytes + kUnit - 1) / kUnit * kUnit;
}

// A fresh block for a pool: large pages, backed at once.
void* mapAligned(size_t bytes) {
  void* block = platint::mapUnitAligned(bytes);
  if (block == nullptr) return nullptr;
  // Large pages: in a virtual machine whose host keeps the guest's page
  // tables, a process's first write to each small page traps to the host
  // even when the page was backed in advance (microseconds a page, most of
  // a fresh block's cost); a large page takes one such trap for 2 MiB.
#ifdef MADV_HUGEPAGE
  (void)madvise(block, bytes, MADV_HUGEPAGE);
#endif
  plat_PrefaultMemory(block, bytes);
  return block;
}

}  // namespace

namespace platint {

// One unit more is mapped and the ends cut off.
void* mapUnitAligned(size_t bytes) {
  if (bytes > SIZE_MAX - kUnit) return nullptr;
  const size_t span = bytes + kUnit;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t at = (begin + kUnit - 1) & ~(kUnit - 1);
  if (at > begin) munmap(raw, at - begin);
  const uintptr_t end = begin + span;
  if (end > at + bytes) munmap(reinterpret_cast<void*>(at + bytes), end - (at + bytes));
  return reinterpret_cast<void*>(at);
}

}  // namespace platint

extern "C" {

PLAT_API void plat_PrefaultMemory(void* at, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (at == nullptr || bytes == 0) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(at);
  if (page == 0 || bytes > UINTPTR_MAX - begin) return;
  const uintptr_t from = (begin + page - 1) & ~(page - 1);
  const uintptr_t to = (begin + bytes) & ~(page - 1);
  // Older kernels answer EINVAL: the pages then fault in one by one.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)bytes;
#endif
}

PLAT_API size_t plat_LargeBlockUnit(void) { return kUnit; }

PLAT_API void* plat_LargeBlockAlloc(size_t bytes) {
  const size_t size = unitsOf(bytes);
  if (size == 0) return nullptr;
  {
    Cache& c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    for (int i = c.count - 1; i >= 0; --i) {
      if (c.kept[i].bytes != size) continue;
      void* at = c.kept[i].at;
      c.kept[i] = c.kept[--c.count];
      c.bytes -= size;
      gInUse += size;
      return at;
    }
  }
  void* at = mapAligned(size);
  if (at != nullptr) gInUse += size;
  return at;
}

PLAT_API size_t plat_LargeBlockBytesInUse(void) { return gInUse.load(); }

PLAT_API void plat_LargeBlockFree(void* block, size_t bytes) {
  const size_t size = unitsOf(bytes);
  if (block == nullptr || size == 0) return;
  gInUse -= size;
  {
    Cache& c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.count < kKeepBlocks && c.bytes + size <= kKeepBytes) {
      c.kept[c.count++] = Kept{block, size};
      c.bytes += size;
      return;
    }
  }
  munmap(block, size);
}

}  // extern "C"
