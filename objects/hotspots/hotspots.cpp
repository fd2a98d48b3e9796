/* Hotspots for automation clients: named, clickable element groups on a
 * vector layer, each holding a hotspot element (its data text) and usually
 * an icon element. A hotspot is addressed by its group's name; ids compare
 * exactly. Operations on shown hotspots search only the elements that are
 * shown and not deleted; the others search every element.
 *
 * Renaming and replacing data allocate the new text before the old one is
 * let go, so running out of memory answers -1 and keeps the hotspot as it
 * was. */
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace {

constexpr uint32_t kShownOnly = 0x793C;  // shown, not flagged deleted
constexpr uint32_t kEvery = 0x793F;      // hidden and deleted ones included
constexpr size_t kIdLength = 40;
constexpr int32_t kAccessModified = 2;

void* layerView(void* layer) {
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return nullptr;
  return DOC_GetView(nullptr, layer);
}

/* The first element an array of found elements holds; the array is freed. */
ElementRecord* firstFound(ElementRecord** found) {
  if (found == nullptr) return nullptr;
  ElementRecord* first = found[0];
  RMM_Free(found);
  return first;
}

GroupElement* findGroup(void* layer, const char* id, uint32_t mask) {
  void* view = layerView(layer);
  if (view == nullptr || id == nullptr) return nullptr;
  const FindCriteria criteria[] = {{1, ELT_GROUP}, {2, reinterpret_cast<intptr_t>(id)}, {5, 0}, {0, 0}};
  return reinterpret_cast<GroupElement*>(firstFound(EEL_FindObjectByCriteria(view, criteria, nullptr, mask)));
}

ElementRecord* findMember(void* layer, GroupElement* group, int32_t type) {
  void* view = layerView(layer);
  if (view == nullptr || group == nullptr) return nullptr;
  const FindCriteria criteria[] = {{1, type}, {4, 0}, {5, 0}, {0, 0}};
  return firstFound(EEL_FindObjectByCriteria(view, criteria, &group->hdr, kEvery));
}

void markModified(void* layer) {
  auto* file = tarvex::docGet<PROP_FILE_RECORD>(layer);
  if (file != nullptr) ACL_SetState(file, kAccessModified, 0);
}

/* A copy of an id, cut to 40 characters; null when out of memory. */
char* copyId(const char* id) {
  const size_t n = strnlen(id, kIdLength);
  auto* name = static_cast<char*>(tarvex::obj::call::rmmCallocName(1, static_cast<uint32_t>(n + 1), "hotspot", __LINE__));
  if (name == nullptr) return nullptr;
  std::memcpy(name, id, n);
  name[n] = '\0';
  return name;
}

/* Replaces the group's name; -1 (the old name kept) when out of memory. */
int32_t rename(GroupElement* group, const char* id) {
  char* name = copyId(id);
  if (name == nullptr) return -1;
  if (group->name != nullptr) RMM_Free(group->name);
  group->name = name;
  return 0;
}

/* The data block of a text: the text with its zero, in a zero-filled block
 * one byte longer. */
char* dataCopy(const char* text) {
  const size_t n = std::strlen(text);
  auto* data = static_cast<char*>(tarvex::obj::call::rmmCallocName(1, static_cast<uint32_t>(n + 1), "hotspot", __LINE__));
  if (data != nullptr) std::memcpy(data, text, n + 1);
  return data;
}

void replaceData(HotspotDataElement* h, char* data) {
  if (h->data != nullptr) RMM_Free(h->data);
  h->data = data;
  h->length = static_cast<uint32_t>(std::strlen(data) + 1);
}

}  // namespace

extern "C" {

TARVEX_API void* TSL_GetHotspotGroup(void* layer, const char* id) { return findGroup(layer, id, kEvery); }

TARVEX_API int32_t TSL_SetHotspotIconNumber(void* layer, const char* id, int32_t icon) {
  auto* icons = reinterpret_cast<IconElement*>(findMember(layer, findGroup(layer, id, kShownOnly), ELT_ICON));
  if (icons == nullptr) return -1;
  icons->iconId = static_cast<uint32_t>(icon);
  markModified(layer);
  return 0;
}

TARVEX_API int32_t TSL_SetHotspotData(void* layer, const char* id, const char* text) {
  if (text == nullptr) return -1;
  auto* h = reinterpret_cast<HotspotDataElement*>(
      findMember(layer, findGroup(layer, id, kShownOnly), ELT_HOTSPOT_DATA));
  if (h == nullptr) return -1;
  char* data = dataCopy(text);
  if (data == nullptr) return -1;
  replaceData(h, data);
  markModified(layer);
  return 0;
}

TARVEX_API int32_t TSL_SetHotspotID(void* layer, const char* id, const char* newId) {
  if (newId == nullptr || std::strchr(newId, ':') != nullptr) return -1;
  GroupElement* group = findGroup(layer, id, kEvery);
  if (group == nullptr) return -1;
  return rename(group, newId);
}

TARVEX_API int32_t TSL_SetHotspot(void* layer, const char* id, const char* newId, const char* text) {
  if (newId == nullptr || text == nullptr || std::strchr(newId, ':') != nullptr) return -1;
  GroupElement* group = findGroup(layer, id, kEvery);
  auto* h = reinterpret_cast<HotspotDataElement*>(findMember(layer, group, ELT_HOTSPOT_DATA));
  if (group == nullptr || h == nullptr) return -1;
  // Both new texts first: nothing changes unless both could be made.
  char* name = copyId(newId);
  char* data = name != nullptr ? dataCopy(text) : nullptr;
  if (data == nullptr) {
    if (name != nullptr) RMM_Free(name);
    return -1;
  }
  if (group->name != nullptr) RMM_Free(group->name);
  group->name = name;
  replaceData(h, data);
  markModified(layer);
  return 0;
}

TARVEX_API int32_t TSL_ActivateHotspot(void* window, void* layer, const char* id) {
  GroupElement* group = findGroup(layer, id, kShownOnly);
  if (group == nullptr) return -1;
  EDT_ActivateHotspot(window, layer, group);
  return 0;
}

TARVEX_API int32_t TSL_ActivateAllHotspots(void* window, void* layer) {
  void* view = layerView(layer);
  if (view == nullptr) return 0;
  const FindCriteria criteria[] = {{1, ELT_GROUP}, {10, 0}, {0, 0}};
  ElementRecord** found = EEL_FindObjectByCriteria(view, criteria, nullptr, kShownOnly);
  if (found == nullptr) return 0;
  int32_t count = 0;
  for (ElementRecord** g = found; *g != nullptr; ++g, ++count)
    EDT_ActivateHotspot(window, layer, reinterpret_cast<GroupElement*>(*g));
  RMM_Free(found);
  return count;
}

TARVEX_API int32_t TSL_DestroyHotspot(void* layer, const char* id) {
  GroupElement* group = findGroup(layer, id, kEvery);
  if (group == nullptr) return -1;
  EEL_DeleteObject(&group->hdr);
  return 0;
}

TARVEX_API int32_t TSL_ShowHotspot(void* layer, const char* id, int32_t show) {
  GroupElement* group = findGroup(layer, id, kEvery);
  if (group == nullptr) return -1;
  if (show != 0) group->hdr.flags |= ELF_VISIBLE;
  else group->hdr.flags &= ~ELF_VISIBLE;
  return 0;
}

}  // extern "C"
