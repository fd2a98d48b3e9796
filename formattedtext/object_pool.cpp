// The pool the objects of a document come from. Reading a long document
// makes millions of small objects (runs, paragraphs, formats) that mostly
// live as long as the document; one heap allocation each was most of the
// reading time. A pool carves slots of a few sizes from blocks that grow
// from 16 KiB (a short text stays small) to 2 MiB, keeps freed slots for
// reuse by size, and frees its blocks when its owner (the token source) has
// let go and its last object is released, so that objects still referenced
// after the source is gone stay valid.
//
// The text of a finished run is moved to a text arena carved from the same
// blocks: bytes with no header, no rounding and no room to grow, which are
// never given back one by one and go with the blocks.
//
// Every slot starts with a header naming its pool (null for an object from
// the heap), which the delete operator reads; the object's size, which the
// sized delete operator is given, names the slot's size. The text of a run
// takes its bytes from the same pool the same way (poolBytes). Objects need no
// more than 8-byte alignment (the sanitizer build checks alignment). Under
// AddressSanitizer a freed slot is poisoned and never reused, and every slot
// is followed by a poisoned gap, so that use after release and overruns are
// still reported.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "etx.h"
#include "base/tarvex_alloc.h"
#include "tarvexplat.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_POOL_ASAN 1
#endif
#endif

#ifdef TARVEX_POOL_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace tarvex::etx {

namespace {

#ifdef TARVEX_POOL_ASAN
constexpr bool kChecked = true;
constexpr size_t kRedZone = 16;
#else
constexpr bool kChecked = false;
constexpr size_t kRedZone = 0;
#endif

struct SlotHeader {
  ObjectPool* pool;  // null: the object came from the heap
};
static_assert(sizeof(SlotHeader) == 8);

constexpr size_t kGranule = 8;
constexpr size_t kClasses = 64;  // slots up to 512 bytes with their header

// The slot bytes of an object size, and the size class of a slot.
constexpr size_t slotBytes(size_t size) { return (size + sizeof(SlotHeader) + kGranule - 1) / kGranule * kGranule; }
constexpr size_t classOf(size_t slot) { return slot / kGranule - 1; }
constexpr size_t kFirstBlockBytes = size_t{16} << 10;
// Blocks of the largest size come from the platform's large blocks: backed
// at once in one call and kept for the next document, because a
// long document's first reading otherwise spent most of its time on the
// first write to each fresh page (each a fault, costly in a virtual
// machine). Under AddressSanitizer they come from the heap like the others,
// since the leak checker looks for pointers in heap blocks only.
constexpr size_t kLastBlockBytes = size_t{2} << 20;
constexpr bool kLargeBlocks = !kChecked;
// Heap blocks from this size on are fresh mappings that a text reaching
// them goes on to fill: their pages are backed in one call as well, not a
// fault at each page's first write.
constexpr size_t kPrefaultBlockBytes = size_t{128} << 10;
// The text arena takes spans from the blocks: a quarter of the newest
// block, at most this (a short text keeps its pool small).
constexpr size_t kArenaSpan = size_t{16} << 10;

// The pool of the scope open now: read by every object made.
TARVEX_FAST_TLS thread_local ObjectPool* gCurrent = nullptr;

}  // namespace

class ObjectPool {
 public:
  ObjectPool() = default;
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;
  ~ObjectPool() {
    for (const Block& b : blocks_) {
      ASAN_UNPOISON_MEMORY_REGION(b.at, b.bytes);
      if (b.large) {
        plat_LargeBlockFree(b.at, b.bytes);
      } else {
        std::free(b.at);
      }
    }
  }

  // A slot for an object of the size, or null when the size has no class
  // or no memory is left.
  void* allocate(size_t size) {
    const size_t slot = slotBytes(size);
    const size_t cls = classOf(slot);
    if (cls >= kClasses) return nullptr;
    char* at = nullptr;
    if (!kChecked && free_[cls] != nullptr) {
      at = free_[cls];
      std::memcpy(&free_[cls], at + sizeof(SlotHeader), sizeof(char*));
    } else {
      const size_t span = slot + kRedZone;
      if (static_cast<size_t>(end_ - next_) < span && !addBlock()) return nullptr;
      at = next_;
      next_ += span;
    }
    ASAN_UNPOISON_MEMORY_REGION(at, slot);
    auto* h = reinterpret_cast<SlotHeader*>(at);
    h->pool = this;
    ++live_;
    return at + sizeof(SlotHeader);
  }

  // Bytes of the text arena (no header, byte aligned), or null when no
  // memory is left.
  char* arenaBytes(size_t size) {
    const size_t span = size + kRedZone;
    if (static_cast<size_t>(arenaEnd_ - arenaNext_) < span) {
      const size_t take = std::min(kArenaSpan, (blocks_.empty() ? kFirstBlockBytes : blocks_.back().bytes) / 4);
      // A text as long as half a span keeps its own room.
      if (span > take / 2) return nullptr;
      if (static_cast<size_t>(end_ - next_) < take && !addBlock()) return nullptr;
      arenaNext_ = next_;
      arenaEnd_ = next_ + take;
      next_ += take;
    }
    char* at = arenaNext_;
    arenaNext_ += span;
    ASAN_UNPOISON_MEMORY_REGION(at, size);
    return at;
  }

  // Takes back a slot; the pool goes with its last slot once let go.
  void free(SlotHeader* h, size_t size) {
    const size_t slot = slotBytes(size);
    const size_t cls = classOf(slot);
    char* at = reinterpret_cast<char*>(h);
    if (kChecked) {
      ASAN_POISON_MEMORY_REGION(at, slot);
    } else {
      std::memcpy(at + sizeof(SlotHeader), &free_[cls], sizeof(char*));
      free_[cls] = at;
    }
    if (--live_ == 0 && !owned_) delete this;
  }

  // A new block, each twice the last up to the largest size.
  bool addBlock() {
    const size_t bytes = blocks_.empty() ? kFirstBlockBytes : std::min(blocks_.back().bytes * 2, kLastBlockBytes);
    const bool large = kLargeBlocks && bytes == kLastBlockBytes;
    Block b{static_cast<char*>(large ? plat_LargeBlockAlloc(bytes) : std::malloc(bytes)), bytes, large};
    if (b.at == nullptr) return false;
    if (!tarvex::allocates([&] { blocks_.push_back(b); })) {
      if (large) {
        plat_LargeBlockFree(b.at, bytes);
      } else {
        std::free(b.at);
      }
      return false;
    }
    if (!large && bytes >= kPrefaultBlockBytes) plat_PrefaultMemory(b.at, bytes);
    ASAN_POISON_MEMORY_REGION(b.at, bytes);
    next_ = b.at;
    end_ = b.at + bytes;
    return true;
  }

  void letGo() {
    owned_ = false;
    if (live_ == 0) delete this;
  }

 private:
  struct Block {
    char* at;
    size_t bytes;
    bool large;  // a platform large block, else from the heap
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* arenaNext_ = nullptr;
  char* arenaEnd_ = nullptr;
  std::array<char*, kClasses> free_{};
  size_t live_ = 0;
  bool owned_ = true;
};

ObjectPool* poolCreate() { return new (std::nothrow) ObjectPool(); }

void poolRelease(ObjectPool* pool) {
  if (pool != nullptr) pool->letGo();
}

PoolScope::PoolScope(ObjectPool* pool) : previous_(gCurrent) { gCurrent = pool; }
PoolScope::~PoolScope() { gCurrent = previous_; }

ObjectPool* poolOf(const Object* o) {
  if (o == nullptr) return nullptr;
  // The slot begins where the whole object does.
  return (static_cast<const SlotHeader*>(dynamic_cast<const void*>(o)) - 1)->pool;
}

void* poolBytes(size_t size) {
  if (gCurrent != nullptr) {
    if (void* p = gCurrent->allocate(size)) return p;
  }
  if (size > SIZE_MAX - sizeof(SlotHeader)) return nullptr;
  auto* h = static_cast<SlotHeader*>(std::malloc(size + sizeof(SlotHeader)));
  if (h == nullptr) return nullptr;
  h->pool = nullptr;
  return h + 1;
}

char* poolArenaBytes(ObjectPool* pool, size_t size) { return pool != nullptr ? pool->arenaBytes(size) : nullptr; }

void poolFreeBytes(void* p, size_t size) {
  if (p == nullptr) return;
  SlotHeader* h = static_cast<SlotHeader*>(p) - 1;
  if (h->pool != nullptr) {
    h->pool->free(h, size);
  } else {
    std::free(h);
  }
}

void* Object::operator new(size_t size, const std::nothrow_t&) noexcept { return poolBytes(size); }

void* Object::operator new(size_t size) {
  void* p = operator new(size, std::nothrow);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Object::operator delete(void* p, size_t size) noexcept { poolFreeBytes(p, size); }

void Object::operator delete(void* p, const std::nothrow_t&) noexcept {
  // Only a constructor that threw lands here, and none of ours throws: the
  // slot is given up to its block.
  if (p == nullptr) return;
  SlotHeader* h = static_cast<SlotHeader*>(p) - 1;
  if (h->pool == nullptr) std::free(h);
}

}  // namespace tarvex::etx
