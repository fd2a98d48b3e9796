/* The view registry: one entry per pair of a document window (0 for the
 * default views) and a node or layer, kept in creation order, with a hash
 * index beside it so that looking a view up costs the same however many
 * views exist. */
#include <algorithm>
#include <span>
#include <vector>

#include "../docinternal.h"
#include "viewindex.h"

namespace tarvex::doc {
namespace {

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

constinit Registry g_registry;
Registry& registry() { return g_registry; }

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

namespace {

// DOC_GetView when the index has no view for the pair.
[[gnu::noinline]] void* getViewMissed(void* windowOrView, void* object) {
  if (viewEntries().empty()) return nullptr;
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

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API void DOC_InitializeViewRegistry(void) { tarvex::doc::clearRegistry(); }

TARVEX_API void DOC_DestroyViewRegistry(void) { tarvex::doc::clearRegistry(); }

TARVEX_API uint32_t doc_ViewRegistryCount(void) {
  return static_cast<uint32_t>(tarvex::doc::viewEntries().size());
}

TARVEX_API void* DOC_GetView(void* windowOrView, void* object) {
  // The usual call names a window (or 0) and an object that has a view
  // there: the index answers without reading either record, so a lookup
  // touches the same memory however many windows and views exist. No
  // entry is registered under a view, so a view passed as the window
  // misses here and is answered by the rest, kept out of line so that a
  // hit saves no registers.
  if (object != nullptr) {
    if (void* view = tarvex::doc::findView(windowOrView, object)) return view;
  }
  return tarvex::doc::getViewMissed(windowOrView, object);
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
