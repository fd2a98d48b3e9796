/* Object lists (class 1797, "objListData"): an ordered array of object
 * pointers that functions hand back when they answer several objects. The
 * list holds the references handed to it and releases them only when it is
 * destroyed together with its objects. */
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

struct ObjListData {
  ObjectHeader header;
  void* array;  // LstArray of void*; null when empty
};

constexpr uint16_t kElement = sizeof(void*);

ObjListData* asList(void* object) {
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_OBJ_LIST) return nullptr;
  return static_cast<ObjListData*>(object);
}

void** slots(ObjListData* list) { return static_cast<void**>(list->array); }

}  // namespace

extern "C" {

TARVEX_API void* OBJ_CreateList(void) {
  return OBJ_Create(OBJCLASS_OBJ_LIST, 0, sizeof(ObjListData), nullptr);
}

TARVEX_API int32_t OBJ_DestroyPrivateObjectList(void* object) {
  ObjListData* list = asList(object);
  if (list == nullptr) return -1;
  lst_Free(&list->array);
  return 0;
}

TARVEX_API int32_t OBJ_DestroyListAndObjects(void* object) {
  ObjListData* list = asList(object);
  if (list == nullptr) return -1;
  while (lst_GetCount(list->array) > 0) {
    void* first = slots(list)[0];
    lst_Delete(&list->array, kElement, 0, 1);
    OBJ_DestroyObject(first);
  }
  return OBJ_DestroyObject(list);
}

TARVEX_API uint16_t OBJ_ListGetCount(void* object) {
  ObjListData* list = asList(object);
  return list != nullptr ? lst_GetCount(list->array) : 0;
}

TARVEX_API void* OBJ_ListGetObject(void* object, uint16_t index) {
  ObjListData* list = asList(object);
  if (list == nullptr || index >= lst_GetCount(list->array)) return nullptr;
  return slots(list)[index];
}

TARVEX_API int32_t OBJ_ListInsertObject(void* object, uint16_t index, void* item) {
  ObjListData* list = asList(object);
  if (list == nullptr) return -1;
  // An index past the end appends: the array never holds unset slots.
  uint16_t count = lst_GetCount(list->array);
  if (index > count) index = count;
  if (lst_Insert(&list->array, kElement, index, 1) != 0) return -1;
  slots(list)[index] = item;
  return 0;
}

TARVEX_API void* OBJ_ListRemoveObject(void* object, uint16_t index) {
  ObjListData* list = asList(object);
  if (list == nullptr || index >= lst_GetCount(list->array)) return nullptr;
  void* item = slots(list)[index];
  if (lst_Delete(&list->array, kElement, index, 1) != 0) return nullptr;
  return item;
}

TARVEX_API void* OBJ_ListGetTail(void* object) {
  ObjListData* list = asList(object);
  uint16_t count = list != nullptr ? lst_GetCount(list->array) : 0;
  return count > 0 ? slots(list)[count - 1] : nullptr;
}

TARVEX_API void* OBJ_ListRemoveTail(void* object) {
  ObjListData* list = asList(object);
  uint16_t count = list != nullptr ? lst_GetCount(list->array) : 0;
  return count > 0 ? OBJ_ListRemoveObject(object, static_cast<uint16_t>(count - 1)) : nullptr;
}

TARVEX_API int32_t OBJ_SwapObjects(void* object, uint16_t index1, uint16_t index2) {
  ObjListData* list = asList(object);
  if (list == nullptr) return 0;
  if (index1 == index2) return 1;
  // Swaps stay inside the array: an index at or past the count is refused.
  uint16_t count = lst_GetCount(list->array);
  if (index1 >= count || index2 >= count) return 0;
  void** s = slots(list);
  void* t = s[index1];
  s[index1] = s[index2];
  s[index2] = t;
  return 1;
}

}  // extern "C"
