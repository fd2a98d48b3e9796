/* Windows whose parent lives in another process of the user: a client
 * embedding one of our windows, or one of ours made inside a peer's
 * window. The parent's process records such children so that IsChild and
 * EnumChildWindows see them and so that destroying the parent destroys
 * them; a child whose parent's process ends is destroyed with it. */
#include <algorithm>

#include "winstate.h"

namespace platwin {

namespace {

thread_local int t_parentGoing = 0;

struct ParentGoing {
  ParentGoing() { ++t_parentGoing; }
  ~ParentGoing() { --t_parentGoing; }
  ParentGoing(const ParentGoing&) = delete;
  ParentGoing& operator=(const ParentGoing&) = delete;
};

uint32_t slotOf(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) >> 20); }

}  // namespace

bool parentGoing() { return t_parentGoing > 0; }

std::vector<HWND> takeForeignChildren(State& s, const std::vector<HWND>& tree) {
  std::vector<HWND> out;
  for (auto it = s.foreignChildren.begin(); it != s.foreignChildren.end();) {
    if (std::find(tree.begin(), tree.end(), it->second) != tree.end()) {
      out.push_back(handleOf(it->first));
      it = s.foreignChildren.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

}  // namespace platwin

using namespace platwin;

namespace platint {

bool winAdoptChild(HWND parent, HWND child) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, parent);
  if (w == nullptr || w->destroying || !ipcIsRemote(child)) return false;
  s.foreignChildren[reinterpret_cast<uintptr_t>(child)] = handleOf(w->id);
  return true;
}

void winDisownChild(HWND parent, HWND child) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.foreignChildren.find(reinterpret_cast<uintptr_t>(child));
  Window* w = find(s, parent);
  if (it != s.foreignChildren.end() && w != nullptr && it->second == handleOf(w->id)) s.foreignChildren.erase(it);
}

bool winDestroyAsked(HWND child, uint32_t askerSlot) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, child);
    // Only the parent's own process may ask.
    if (w == nullptr || !ipcIsRemote(w->parent) || slotOf(w->parent) != askerSlot) return false;
  }
  ParentGoing going;
  DestroyWindow(child);
  return true;
}

void winProcessGone(uint32_t slot) {
  std::vector<HWND> orphans;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    for (auto it = s.foreignChildren.begin(); it != s.foreignChildren.end();)
      it = (it->first >> 20) == slot ? s.foreignChildren.erase(it) : std::next(it);
    for (auto& [id, w] : s.windows)
      if (w->parent != nullptr && !w->destroying && ipcIsRemote(w->parent) && slotOf(w->parent) == slot)
        orphans.push_back(handleOf(id));
  }
  ParentGoing going;
  for (HWND h : orphans) DestroyWindow(h);
}

}  // namespace platint
