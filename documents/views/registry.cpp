/* The view registry: one entry per pair of a document window (0 for the
 * default views) and a node or layer, kept in creation order, with a hash
 * index beside it so that looking a view up costs the same however many
 * views exist. */
#include <algorithm>
#include <span>
#include <vector>

#include "../docinternal.h"

namespace tarvex::doc {
namespace {

// An open-addressing table of (window, object) -> view with linear probing,
// kept at most half full; a removal shifts the following entries back so
// that no tombstones pile up. Flat slots keep a lookup to one or two cache
// lines however many views exist.
class ViewIndex {
 public:
  void* find(const void* window, const void* object) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(window, object);; i = next(i)) {
      const Slot& s = slots_[i];
      if (s.view == nullptr) return nullptr;
      if (s.window == window && s.object == object) return s.view;
    }
  }

  void insert(void* window, void* object, void* view) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(Slot{window, object, view});
  }

  void erase(const void* window, const void* object) {
    if (slots_.empty()) return;
    size_t hole = home(window, object);
    for (;; hole = next(hole)) {
      if (slots_[hole].view == nullptr) return;
      if (slots_[hole].window == window && slots_[hole].object == object) break;
    }
    slots_[hole] = Slot{};
    --count_;
    for (size_t j = next(hole); slots_[j].view != nullptr; j = next(j)) {
      const size_t k = home(slots_[j].window, slots_[j].object);
      // The entry at j stays when its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < k && k <= j) : (k > hole || k <= j);
      if (stays) continue;
      slots_[hole] = slots_[j];
      slots_[j] = Slot{};
      hole = j;
    }
  }

  void clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
  }

 private:
  struct Slot {
    void* window = nullptr;
    void* object = nullptr;
    void* view = nullptr;  // null: the slot is free
  };

  size_t home(const void* window, const void* object) const {
    uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<size_t>(x) & (slots_.size() - 1);
  }
  size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void place(const Slot& slot) {
    for (size_t i = home(slot.window, slot.object);; i = next(i)) {
      Slot& s = slots_[i];
      if (s.view == nullptr) {
        s = slot;
        ++count_;
        return;
      }
      if (s.window == slot.window && s.object == slot.object) {
        s.view = slot.view;
        return;
      }
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    count_ = 0;
    for (const Slot& s : old)
      if (s.view != nullptr) place(s);
  }

  std::vector<Slot> slots_;  // a power of two long, or empty
  size_t count_ = 0;
};

struct Registry {
  // Creation order; the entries before head are gone. Trees are destroyed
  // from their root down, which removes the oldest views first: those only
  // move head on, instead of moving every later entry down.
  std::vector<ViewEntry> entries;
  size_t head = 0;
  ViewIndex index;                 // (window, object) -> view
  size_t windowEntries = 0;        // entries of a window other than 0

  std::span<const ViewEntry> live() const { return std::span<const ViewEntry>(entries).subspan(head); }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::span<const ViewEntry> viewEntries() { return registry().live(); }

bool anyWindowViews() { return registry().windowEntries != 0; }

void* findView(void* window, void* object) { return registry().index.find(window, object); }

void registerView(void* window, void* object, void* view) {
  Registry& r = registry();
  r.entries.push_back(ViewEntry{window, object, view});
  r.index.insert(window, object, view);
  if (window != nullptr) ++r.windowEntries;
}

void unregisterView(void* view) {
  Registry& r = registry();
  const auto first = r.entries.begin() + static_cast<std::ptrdiff_t>(r.head);
  const auto it = std::find_if(first, r.entries.end(), [view](const ViewEntry& e) { return e.view == view; });
  if (it == r.entries.end()) return;
  r.index.erase(it->window, it->object);
  if (it->window != nullptr) --r.windowEntries;
  if (it != first) {
    r.entries.erase(it);
    return;
  }
  ++r.head;
  if (r.head == r.entries.size()) {
    r.entries.clear();
    r.head = 0;
  } else if (r.head * 2 > r.entries.size()) {
    r.entries.erase(r.entries.begin(), r.entries.begin() + static_cast<std::ptrdiff_t>(r.head));
    r.head = 0;
  }
}

void clearRegistry() {
  Registry& r = registry();
  r.entries.clear();
  r.entries.shrink_to_fit();
  r.head = 0;
  r.index.clear();
  r.windowEntries = 0;
}

}  // namespace tarvex::doc

extern "C" {

TARVEX_API void DOC_InitializeViewRegistry(void) { tarvex::doc::clearRegistry(); }

TARVEX_API void DOC_DestroyViewRegistry(void) { tarvex::doc::clearRegistry(); }

TARVEX_API uint32_t doc_ViewRegistryCount(void) {
  return static_cast<uint32_t>(tarvex::doc::viewEntries().size());
}

TARVEX_API void* DOC_GetView(void* windowOrView, void* object) {
  using namespace tarvex::doc;
  if (viewEntries().empty()) return nullptr;
  // The usual call names a window (or 0) and an object that has a view
  // there: the index answers without reading either record, so a lookup
  // touches the same memory however many windows and views exist. No
  // entry is registered under a view, so a view passed as the window
  // misses here and is answered below.
  if (object != nullptr) {
    if (void* view = findView(windowOrView, object)) return view;
  }
  if (windowOrView != nullptr && groupOf(windowOrView) == 4) return windowOrView;
  if (object == nullptr) return nullptr;
  // A document's view is the view of its first page, once its children are loaded.
  if (isNode(object) && OBJ_IsFirstChildLoaded(object)) {
    void* child = OBJ_GetFirstChild(object);
    if (child == nullptr || isLayer(child)) return nullptr;
    return DOC_GetView(windowOrView, child);
  }
  return nullptr;
}

TARVEX_API void* DOC_GetNextView(void* object, void* view) {
  const auto& entries = tarvex::doc::viewEntries();
  size_t at = 0;
  if (view != nullptr) {
    while (at < entries.size() && entries[at].view != view) ++at;
    if (at == entries.size()) return nullptr;
    ++at;
  }
  for (; at < entries.size(); ++at)
    if (entries[at].object == object) return entries[at].view;
  return nullptr;
}

TARVEX_API void* DOC_GetDocwins(void* node) {
  void* list = OBJ_CreateList();
  if (list == nullptr || node == nullptr || !tarvex::doc::anyWindowViews()) return list;
  void* root = OBJ_GetRoot(node);
  for (const auto& e : tarvex::doc::viewEntries()) {
    if (e.window == nullptr || !OBJ_IsDescendant(root, e.object)) continue;
    bool present = false;
    const uint16_t count = OBJ_ListGetCount(list);
    for (uint16_t i = 0; i < count && !present; ++i) present = OBJ_ListGetObject(list, i) == e.window;
    if (!present) OBJ_ListInsertObject(list, 0, e.window);
  }
  return list;
}

}  // extern "C"
