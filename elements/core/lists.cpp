/* Child lists of groups and the one walk over element trees that the rest of
 * the engine and the other libraries build on: a mask filters elements by
 * state, decides which groups are entered and whether a group is reported
 * before or after its children, and every walk ends with one call that has
 * no element. */
#include <cstdint>
#include <vector>

#include "records.h"
#include "walk.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::eel {
namespace {

// The callback of EEL_EnumerateObject as a walk's report.
struct CallbackReport {
  void* context;
  EnumCallback callback;
  void* data;
  void operator()(ElementRecord* e, EnumState& state) const { callback(context, e, data, &state); }
};

int32_t enumerate(void* context, ElementRecord* start, uint32_t mask, EnumCallback callback, void* data) {
  if (callback == nullptr) return 0;
  CallbackReport report{context, callback, data};
  EnumState state = walkTree(start, mask, report);
  return callback(context, nullptr, data, &state);
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API void EEL_AppendObject(GroupElement* group, ElementRecord* element) {
  if (group == nullptr || element == nullptr) return;
  noteListChange(group);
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
  noteListChange(group);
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
  noteListChange(group);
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
  CallbackReport report{layerView, callback, data};
  EnumState state = walkFromReference(reference, mask, report);
  callback(layerView, nullptr, data, &state);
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
