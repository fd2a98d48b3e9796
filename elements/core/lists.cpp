/* Child lists of groups and the one walk over element trees that the rest of
 * the engine and the other libraries build on: a mask filters elements by
 * state, decides which groups are entered and whether a group is reported
 * before or after its children, and every walk ends with one call that has
 * no element. */
#include <cstdint>
#include <vector>

#include "records.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::eel {
namespace {

// The next child after cursor (the first with a null cursor) that matches
// the mask's state filter, or null.
inline ElementRecord* nextMatch(GroupElement* group, ElementRecord* cursor, uint32_t mask) {
  const bool reverse = (mask & EEM_REVERSE) != 0;
  ElementRecord* e = cursor == nullptr ? (reverse ? group->lastChild : group->firstChild)
                                       : (reverse ? cursor->previous : cursor->next);
  // Flags that exclude a child: selected without 0x4, unselected without
  // 0x8, invisible without 0x1, undeleted without 0x4000, deleted without 0x2.
  for (; e != nullptr; e = reverse ? e->previous : e->next) {
    const uint32_t f = e->flags;
    if ((f & ELF_SELECTED) != 0 ? (mask & EEM_SELECTED) == 0 : (mask & EEM_UNSELECTED) == 0) continue;
    if ((f & ELF_VISIBLE) == 0 && (mask & EEM_INVISIBLE) == 0) continue;
    if ((f & ELF_DELETED) != 0 ? (mask & EEM_DELETED) == 0 : (mask & EEM_UNDELETED) == 0) continue;
    return e;
  }
  return nullptr;
}

struct Walk {
  void* context;
  EnumCallback callback;
  void* data;
  EnumState state;
};

void report(Walk& w, ElementRecord* e) {
  if (!w.state.stop) w.callback(w.context, e, w.data, &w.state);
}

void visit(Walk& w, ElementRecord* e) {
  if (!isWalkGroup(e)) {
    report(w, e);
    return;
  }
  auto* g = reinterpret_cast<GroupElement*>(e);
  const uint32_t mask = w.state.mask;
  const bool enter = ((g->groupFlags & GRF_UNB) != 0 || (mask & EEM_BOUND_GROUPS) != 0) &&
                     ((g->groupFlags & GRF_HOT) == 0 || (mask & EEM_HOTSPOT_GROUPS) != 0);
  if (!enter) return;
  if ((mask & EEM_BEFORE) != 0 && ((g->groupFlags & GRF_MSTR) == 0 || (mask & EEM_MASTERS) != 0)) {
    w.state.inGroupCall = 1;
    report(w, e);
    w.state.inGroupCall = 0;
  }
  if ((mask & EEM_ALL_DEPTHS) != 0 || ((mask & EEM_DEPTH0) != 0 && w.state.depth == 0)) {
    ElementRecord* const saved = w.state.currentGroup;
    ++w.state.depth;
    w.state.currentGroup = e;
    // The next child is found after the visit, from the child's links as
    // they are then (callbacks act on an element one call late); a child of
    // type 0 ends the list, as the type is what the child search answers.
    for (ElementRecord* c = nextMatch(g, nullptr, mask); c != nullptr && c->type != ELT_NONE && !w.state.stop;
         c = nextMatch(g, c, mask)) {
      // The following record is read from memory while this one is
      // visited (a hint only: the links are read again afterwards).
      if (const ElementRecord* ahead = (mask & EEM_REVERSE) != 0 ? c->previous : c->next) {
        const auto at = reinterpret_cast<uintptr_t>(ahead);
        for (uintptr_t line = 0; line < 192; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(at + line));
      }
      visit(w, c);
    }
    --w.state.depth;
    w.state.currentGroup = saved;
  }
  if ((mask & EEM_AFTER) != 0) report(w, e);
}

int32_t enumerate(void* context, ElementRecord* start, uint32_t mask, EnumCallback callback, void* data) {
  if (callback == nullptr) return 0;
  Walk w{context, callback, data, EnumState{0, 0, 0, nullptr, mask & 0xFFFFu}};
  if (start != nullptr) visit(w, start);
  return callback(context, nullptr, data, &w.state);
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API void EEL_AppendObject(GroupElement* group, ElementRecord* element) {
  if (group == nullptr || element == nullptr) return;
  element->previous = element->next = element->parent = nullptr;
  if (group->lastChild == nullptr) {
    group->firstChild = group->lastChild = element;
    element->parent = &group->hdr;
    return;
  }
  element->previous = group->lastChild;
  group->lastChild->next = element;
  group->lastChild = element;
}

TARVEX_API void EEL_RemoveObject(GroupElement* group, ElementRecord* element) {
  if (group == nullptr || element == nullptr) return;
  if (group->lastChild == element) group->lastChild = element->previous;
  if (group->firstChild == element) {
    group->firstChild = element->next;
    if (element->next != nullptr) element->next->parent = &group->hdr;
  }
  if (element->previous != nullptr) element->previous->next = element->next;
  if (element->next != nullptr) element->next->previous = element->previous;
  element->previous = element->next = element->parent = nullptr;
}

TARVEX_API void EEL_ReplaceObject(GroupElement* group, ElementRecord* old, ElementRecord* replacement) {
  if (group == nullptr || old == nullptr || replacement == nullptr) return;
  replacement->parent = nullptr;
  replacement->previous = old;
  replacement->next = old->next;
  if (old->next != nullptr)
    old->next->previous = replacement;
  else
    group->lastChild = replacement;
  old->next = replacement;
  replacement->flags = old->flags;
  old->flags |= ELF_DELETED | ELF_SHADOW;
}

TARVEX_API GroupElement* EEL_GetParent(const ElementRecord* element) {
  if (element == nullptr) return nullptr;
  while (element->previous != nullptr) element = element->previous;
  return reinterpret_cast<GroupElement*>(element->parent);
}

TARVEX_API int32_t EEL_GetNextObject(GroupElement* group, ElementRecord** cursor, uint32_t mask) {
  if (group == nullptr || cursor == nullptr) return 0;
  ElementRecord* e = nextMatch(group, *cursor, mask);
  if (e == nullptr) return 0;
  *cursor = e;
  return e->type;
}

TARVEX_API int32_t EEL_EnumerateObject(void* context, ElementRecord* start, uint32_t mask,
                                       EnumCallback callback, void* data) {
  return enumerate(context, start, mask, callback, data);
}

TARVEX_API int32_t EEL_EnumerateMapptr(void* context, ElementRecord* start, uint32_t mask,
                                       EnumCallback callback, void* data) {
  return enumerate(context, start, mask, callback, data);
}

TARVEX_API void EEL_EnumerateFromReference(void* layerView, ElementRecord* reference, uint32_t mask,
                                           EnumCallback callback, void* data) {
  if (layerView == nullptr || callback == nullptr) return;
  EdtDesc* desc = eel_GetEdtDesc(layerView);
  if (desc == nullptr) return;
  if (reference == nullptr) {
    enumerate(layerView, &desc->root->hdr, mask, callback, data);
    return;
  }
  Walk w{layerView, callback, data, EnumState{0, 0, 0, nullptr, mask & 0xFFFFu}};
  GroupElement* group = EEL_GetParent(reference);
  w.state.currentGroup = group != nullptr ? &group->hdr : nullptr;
  ElementRecord* cursor = reference;
  while (group != nullptr && !w.state.stop && EEL_GetNextObject(group, &cursor, mask) != 0) visit(w, cursor);
  callback(layerView, nullptr, data, &w.state);
}

// Children go before their group; the list is followed before anything is
// freed, so the whole tree goes without recursion.
TARVEX_API int32_t EEL_DestroyObject(ElementRecord* element) {
  if (element == nullptr) return 0;
  std::vector<ElementRecord*> pending{element};
  std::vector<ElementRecord*> order;
  while (!pending.empty()) {
    ElementRecord* e = pending.back();
    pending.pop_back();
    order.push_back(e);
    if (GroupElement* g = asGroup(e))
      for (ElementRecord* c = g->firstChild; c != nullptr; c = c->next) pending.push_back(c);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) EEL_FreeObject(*it);
  return 0;
}

}  // extern "C"
