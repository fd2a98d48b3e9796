/* The view registry's index: (window, object) -> view.
 *
 * An open-addressing table in groups of 16 slots. Each slot has a control
 * byte beside the group's others: free, removed, or seven bits of the key's
 * hash. A lookup reads the 16 control bytes of the key's home group, matches
 * the seven bits against all of them at once and compares the whole key only
 * in the slots that match, so nearly every lookup reads one group of control
 * bytes and one slot, with no branch on a probe count. The control bytes
 * (one a slot) stay in the first-level cache at any count the registry
 * meets; the table is kept at most 7/8 full.
 *
 * Removal marks the slot removed only when its group has been full (a
 * lookup may have passed through it); a group that still has a free slot
 * was never passed, and its slot becomes free again. Removed slots are
 * reused by insertion and dropped when the table is rebuilt. */
#ifndef TARVEX_DOCUMENTS_VIEWINDEX_H
#define TARVEX_DOCUMENTS_VIEWINDEX_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex::doc {

class ViewIndex {
 public:
  constexpr ViewIndex() = default;
  ViewIndex(const ViewIndex&) = delete;
  ViewIndex& operator=(const ViewIndex&) = delete;
  ~ViewIndex() { clear(); }

  void* find(const void* window, const void* object) const {
    const Slot* s = slotOf(window, object);
    return s != nullptr ? s->view : nullptr;
  }

  // Adds the key, or gives it the new view when it is present already.
  // Throws std::bad_alloc when the table cannot grow.
  void insert(void* window, void* object, void* view) {
    if (Slot* s = slot(window, object)) {
      s->view = view;
      return;
    }
    // Past 7/8 in use, a table more than 7/16 live doubles; otherwise it is
    // rebuilt at its size, which drops the removed slots.
    if ((count_ + removed_ + 1) * 8 > capacity() * 7)
      rebuild((count_ + 1) * 16 > capacity() * 7 ? 2 * capacity() : capacity());
    put(Slot{window, object, view});
    ++count_;
  }

  void erase(const void* window, const void* object) {
    Slot* s = slot(window, object);
    if (s == nullptr) return;
    const size_t i = static_cast<size_t>(s - slots_);
    const uint8_t* group = ctrl_ + (i & ~(kGroup - 1));
    if (match(group, kFree) != 0) {
      ctrl_[i] = kFree;
    } else {
      ctrl_[i] = kRemoved;
      ++removed_;
    }
    *s = Slot{};
    --count_;
  }

  void clear() {
    release();
    ctrl_ = const_cast<uint8_t*>(kFreeGroup);
    slots_ = nullptr;
    groupMask_ = 0;
    count_ = removed_ = 0;
  }

  size_t size() const { return count_; }
  // The number of slots: 0 before the first insertion, then a power of two.
  size_t capacity() const { return slots_ == nullptr ? 0 : (groupMask_ + 1) * kGroup; }

 private:
  struct Slot {
    void* window = nullptr;
    void* object = nullptr;
    void* view = nullptr;
  };

  static constexpr size_t kGroup = 16;
  static constexpr uint8_t kFree = 0x80;
  static constexpr uint8_t kRemoved = 0xFE;
  alignas(16) static constexpr uint8_t kFreeGroup[kGroup] = {kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree,
                                                              kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree};

  // Two multiplications: the seven top bits are the control byte's, bits
  // 32 and up choose the home group; a pointer's low bits (zero by
  // alignment) weigh in neither.
  static uint64_t hash(const void* window, const void* object) {
    const uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)) * 0x9E3779B97F4A7C15ull ^
                       static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    return x * 0xBF58476D1CE4E5B9ull;
  }
  static uint8_t tagOf(uint64_t h) { return static_cast<uint8_t>(h >> 57); }
  size_t homeOf(uint64_t h) const { return static_cast<size_t>(h >> 32) & groupMask_; }

  // One bit for each of the group's 16 control bytes equal to b.
  static uint32_t match(const uint8_t* group, uint8_t b) {
#if defined(__SSE2__)
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(group));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(b)))));
#else
    uint32_t m = 0;
    for (size_t i = 0; i < kGroup; ++i) m |= static_cast<uint32_t>(group[i] == b) << i;
    return m;
#endif
  }

  // The key's slot, or null. An empty table's one free group matches no
  // tag (tags are below 0x80), so the probe never reaches its missing slots.
  const Slot* slotOf(const void* window, const void* object) const {
    const uint64_t h = hash(window, object);
    const uint8_t tag = tagOf(h);
    size_t g = homeOf(h);
    for (size_t step = 1;; ++step) {
      const uint8_t* c = ctrl_ + g * kGroup;
      for (uint32_t m = match(c, tag); m != 0; m &= m - 1) {
        const Slot& s = slots_[g * kGroup + static_cast<size_t>(__builtin_ctz(m))];
        if (s.window == window && s.object == object) return &s;
      }
      if (match(c, kFree) != 0) return nullptr;
      g = (g + step) & groupMask_;
    }
  }
  Slot* slot(const void* window, const void* object) {
    return const_cast<Slot*>(std::as_const(*this).slotOf(window, object));
  }

  // Places a key known to be absent in the first free or removed slot of its
  // probe sequence; the table has room.
  void put(const Slot& entry) {
    const uint64_t h = hash(entry.window, entry.object);
    size_t g = homeOf(h);
    for (size_t step = 1;; ++step) {
      const uint8_t* c = ctrl_ + g * kGroup;
      const uint32_t open = match(c, kFree) | match(c, kRemoved);
      if (open != 0) {
        const size_t i = g * kGroup + static_cast<size_t>(__builtin_ctz(open));
        if (ctrl_[i] == kRemoved) --removed_;
        ctrl_[i] = tagOf(h);
        slots_[i] = entry;
        return;
      }
      g = (g + step) & groupMask_;
    }
  }

  // Lays the live entries into a new table of n slots (at least one group).
  void rebuild(size_t n) {
    if (n < kGroup) n = kGroup;
    const size_t ctrlBytes = n;  // a multiple of 16: the slots stay aligned
    const size_t bytes = ctrlBytes + n * sizeof(Slot);  // a multiple of 16
    void* block = std::aligned_alloc(16, bytes);
    if (block == nullptr) throw std::bad_alloc();
    auto* ctrl = static_cast<uint8_t*>(block);
    std::memset(ctrl, kFree, ctrlBytes);
    auto* slots = reinterpret_cast<Slot*>(ctrl + ctrlBytes);
    for (size_t i = 0; i < n; ++i) new (&slots[i]) Slot{};

    uint8_t* oldCtrl = ctrl_;
    Slot* oldSlots = slots_;
    const size_t oldCapacity = capacity();
    void* oldBlock = block_;
    ctrl_ = ctrl;
    slots_ = slots;
    groupMask_ = n / kGroup - 1;
    block_ = block;
    removed_ = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
      if (oldCtrl[i] < 0x80) put(oldSlots[i]);
    std::free(oldBlock);
  }

  void release() {
    std::free(block_);
    block_ = nullptr;
  }

  uint8_t* ctrl_ = const_cast<uint8_t*>(kFreeGroup);  // capacity() bytes, or the one free group
  Slot* slots_ = nullptr;                             // capacity() slots, or none
  size_t groupMask_ = 0;                              // groups - 1
  size_t count_ = 0;                                  // live entries
  size_t removed_ = 0;                                // slots marked removed
  void* block_ = nullptr;                             // ctrl_ and slots_ when they are owned
};

}  // namespace tarvex::doc

#endif
