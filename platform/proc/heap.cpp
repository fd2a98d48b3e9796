/* The process's heap on large pages. On this kind of machine (a virtual
 * one) the first touch of every small page of fresh memory traps to the
 * host, and a process's first document, text or drawing mostly fills fresh
 * heap: its first run took several times its later ones. When the library
 * loads, the heap is set up as glibc's own "glibc.malloc.hugetlb=1" tunable
 * would (a tunable the program cannot set for itself): blocks up to 32 MiB
 * come from the heap and go back to it when freed (the highest the
 * allocator's own threshold reaches; without it each such block is mapped
 * anew and unmapped again), the heap keeps up to 64 MiB free at its top
 * (twice that, as the allocator's own setting does), and a block just under
 * 32 MiB is taken from the heap, its whole 2 MiB units advised for large
 * pages, and given back. The heap's free top then lies on advised memory,
 * backed a large page at a time as it is first used; nothing is touched
 * here, so it costs nothing until used. Advice only: nothing depends on it.
 * Builds with a sanitizer keep their own allocator as it is. */
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define TARVEX_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEX_OWN_ALLOCATOR 1
#endif

namespace {

#ifndef TARVEX_OWN_ALLOCATOR
constexpr size_t kLargePage = size_t{2} << 20;
constexpr int kMapThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;
constexpr size_t kAdvised = size_t{30} << 20;

__attribute__((constructor)) void heapOnLargePages() {
  if (mallopt(M_MMAP_THRESHOLD, kMapThreshold) != 1 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1) return;
  void* block = malloc(kAdvised);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = (start + kAdvised) & ~(kLargePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  free(block);
}
#endif

}  // namespace
