/* User attribute lists (class 1796, "uaData"): named values of any bytes
 * attached to a tree node, a layer or the system. Names are compared without
 * regard to case; new names go to the head of the chain. */
#include <strings.h>

#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr const char* kSource = "userattr";

struct UaEntry {
  char* name;      // stored in the same block right after the entry
  uint32_t size;
  void* data;      // a block of its own
  UaEntry* next;
};

struct UaData {
  ObjectHeader header;
  UaEntry* first;
};

UaData* asList(void* object) {
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_USER_ATTR) return nullptr;
  return static_cast<UaData*>(object);
}

/* The list of an owner: the list itself, a node's or layer's list, or the
 * system's list for none. */
UaData* listOf(void* owner) {
  if (owner == nullptr) {
    auto* system = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    return system != nullptr ? asList(system->userAttributes) : nullptr;
  }
  switch (OBJ_GetClass(owner)) {
    case OBJCLASS_USER_ATTR:
      return static_cast<UaData*>(owner);
    case OBJCLASS_NODE_257:
    case OBJCLASS_NODE:
      return asList(static_cast<DasData*>(owner)->userAttributes);
    case OBJCLASS_LAYER:
      return asList(static_cast<ElsData*>(owner)->userAttributes);
    default:
      return nullptr;
  }
}

UaEntry** findLink(UaData* list, const char* name) {
  for (UaEntry** link = &list->first; *link != nullptr; link = &(*link)->next)
    if (strcasecmp((*link)->name, name) == 0) return link;
  return nullptr;
}

void freeEntry(UaEntry* e) {
  RMM_Free(e->data);
  RMM_Free(e);
}

}  // namespace

extern "C" {

TARVEX_API void* TSL_CreateUserAttributeList(void) {
  return OBJ_Create(OBJCLASS_USER_ATTR, 0, sizeof(UaData), nullptr);
}

TARVEX_API int32_t TSL_DestroyUserAttributeList(void* object) {
  UaData* list = asList(object);
  if (list == nullptr) return -1;
  UaEntry* e = list->first;
  list->first = nullptr;
  while (e != nullptr) {
    UaEntry* next = e->next;
    freeEntry(e);
    e = next;
  }
  return 0;
}

TARVEX_API int32_t TSL_DeleteUserAttribute(void* owner, const char* name) {
  UaData* list = listOf(owner);
  if (list == nullptr) return -1;
  if (name == nullptr) return 0;
  UaEntry** link = findLink(list, name);
  if (link == nullptr) return 0;
  UaEntry* e = *link;
  *link = e->next;
  freeEntry(e);
  return 0;
}

TARVEX_API int32_t TSL_SetUserAttribute(void* owner, const char* name, uint32_t size, const void* data) {
  if (size == 0 || data == nullptr) return TSL_DeleteUserAttribute(owner, name);
  UaData* list = listOf(owner);
  if (list == nullptr || name == nullptr) return -1;
  // The new data is copied before the old block is freed: data may point
  // into the attribute's own block (a value set again from its own read).
  void* copy = RMM_AllocName(1, size, kSource, __LINE__);
  if (copy != nullptr) std::memcpy(copy, data, size);
  UaEntry* e = nullptr;
  if (UaEntry** link = findLink(list, name)) {
    e = *link;
    RMM_Free(e->data);
    e->data = nullptr;
  } else {
    size_t len = std::strlen(name);
    auto* block = len > UINT32_MAX - sizeof(UaEntry) - 1
                      ? nullptr
                      : static_cast<uint8_t*>(tarvex::obj::call::rmmCallocName(
                            1, static_cast<uint32_t>(sizeof(UaEntry) + len + 1), kSource, __LINE__));
    if (block == nullptr) {
      RMM_Free(copy);
      return -1;
    }
    e = reinterpret_cast<UaEntry*>(block);
    e->name = reinterpret_cast<char*>(block + sizeof(UaEntry));
    std::memcpy(e->name, name, len + 1);
    e->next = list->first;
    list->first = e;
  }
  if (copy == nullptr) return -1;  // the entry stays with no data and its former size
  e->data = copy;
  e->size = size;
  return 0;
}

TARVEX_API void* TSL_GetUserAttribute(void* owner, const char* name, uint32_t* sizeOut) {
  UaData* list = listOf(owner);
  if (list == nullptr || name == nullptr) return nullptr;
  UaEntry** link = findLink(list, name);
  if (link == nullptr) return nullptr;
  if (sizeOut != nullptr) *sizeOut = (*link)->size;
  return (*link)->data;
}

TARVEX_API uint32_t TSL_GetUserAttributeSize(void* owner, const char* name) {
  UaData* list = listOf(owner);
  if (list == nullptr || name == nullptr) return 0;
  UaEntry** link = findLink(list, name);
  return link != nullptr ? (*link)->size : 0;
}

TARVEX_API void* TSL_CopyUserAttributeList(void* object) {
  UaData* source = asList(object);
  if (source == nullptr) return nullptr;
  void* copy = TSL_CreateUserAttributeList();
  if (copy == nullptr) return nullptr;
  for (UaEntry* e = source->first; e != nullptr; e = e->next) {
    if (e->data == nullptr) continue;
    if (TSL_SetUserAttribute(copy, e->name, e->size, e->data) != 0) {
      OBJ_DestroyObject(copy);
      return nullptr;
    }
  }
  return copy;
}

}  // extern "C"
