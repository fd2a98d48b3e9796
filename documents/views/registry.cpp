/* The view registry: one entry per pair of a document window (0 for the
 * default views) and a node or layer, kept in creation order, with a hash
 * index beside it so that looking a view up costs the same however many
 * views exist. */
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "../docinternal.h"

namespace tarvex::doc {
namespace {

struct KeyHash {
  size_t operator()(const ViewKey& k) const noexcept {
    const auto a = reinterpret_cast<uintptr_t>(k.window);
    const auto b = reinterpret_cast<uintptr_t>(k.object);
    return std::hash<uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
  }
};

struct Registry {
  std::vector<ViewEntry> entries;                     // creation order
  std::unordered_map<ViewKey, void*, KeyHash> index;  // (window, object) -> view
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

const std::vector<ViewEntry>& viewEntries() { return registry().entries; }

void* findView(void* window, void* object) {
  const auto& index = registry().index;
  const auto it = index.find(ViewKey{window, object});
  return it == index.end() ? nullptr : it->second;
}

void registerView(void* window, void* object, void* view) {
  Registry& r = registry();
  r.entries.push_back(ViewEntry{window, object, view});
  r.index[ViewKey{window, object}] = view;
}

void unregisterView(void* view) {
  Registry& r = registry();
  const auto it = std::find_if(r.entries.begin(), r.entries.end(), [view](const ViewEntry& e) { return e.view == view; });
  if (it == r.entries.end()) return;
  r.index.erase(ViewKey{it->window, it->object});
  r.entries.erase(it);
}

void clearRegistry() {
  Registry& r = registry();
  r.entries.clear();
  r.entries.shrink_to_fit();
  r.index.clear();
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
  if (windowOrView != nullptr && groupOf(windowOrView) == 4) return windowOrView;
  if (object == nullptr) return nullptr;
  void* view = findView(windowOrView, object);
  if (view != nullptr) return view;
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
  if (list == nullptr || node == nullptr) return list;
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
