/* Shared helpers of the object services: header access, class tests and the
 * module state of the id registry. Private to tarvex14. */
#ifndef TARVEX_OBJ_INTERNAL_H
#define TARVEX_OBJ_INTERNAL_H

#include <stdint.h>

#include "tarvex14.h"

namespace tarvex::obj {

inline ObjectHeader* hdr(void* object) { return static_cast<ObjectHeader*>(object); }
inline const ObjectHeader* hdr(const void* object) {
  return static_cast<const ObjectHeader*>(object);
}
inline uint16_t classOf(const void* object) { return OBJ_CLASS_OF(hdr(object)->classWord); }
inline uint16_t groupOf(const void* object) { return OBJ_GROUP_OF(hdr(object)->classWord); }

// Set, document and page nodes: the classes whose children and siblings are
// loaded on demand by the document manager.
inline bool isNodeClass(const void* object) {
  uint16_t c = classOf(object);
  return c == OBJCLASS_NODE_257 || c == OBJCLASS_NODE;
}

// Logs a message of the object services (routine -1) with one argument,
// under the given source name and line.
void logMessage(const char* source, int line, uint32_t msgid, intptr_t a1);

// Takes the object out of its parent's child list and its siblings' links.
inline void unlinkFromTree(ObjectHeader* h) {
  if (h->prevSibling) h->prevSibling->nextSibling = h->nextSibling;
  else if (h->parent && h->parent->firstChild == h) h->parent->firstChild = h->nextSibling;
  if (h->nextSibling) h->nextSibling->prevSibling = h->prevSibling;
  h->parent = nullptr;
  h->prevSibling = nullptr;
  h->nextSibling = nullptr;
}

}  // namespace tarvex::obj

// The neighbours this library calls, through the table set by
// obj_SetNeighbours (neighbours.cpp): each answers as the real function of
// the same name unless a test stands in for it.
namespace tarvex::obj::call {
int32_t docInsertObject(void* parent, void* after, void* object);
void* docRemoveObject(void* object);
int32_t docDestroyObject(void* object);
intptr_t docGetProperty(void* object, int32_t property);
int32_t docFetchAndLoad(void* node);
int32_t docLoadNextSibling(void* page);
void docDestroyViews(void* object, int32_t flag);
void docDestroyViewObject(void* view);
void* elsCreateCopy(void* layer);
int32_t dlgPageCntDlg(void* lastCountedPage);
int32_t cfgDestroyCFGObj(void* object);
int32_t tslUtilInfoFree(void* record);
int32_t tslSearchClose(void* search);
int flrDestroyObject(void* object);
int32_t tslDestroyUserAttributeList(void* list);
int32_t objDestroyPrivateObjectList(void* list);
int rslDestroyPrivateRastDataObject(void* object);
int rslDestroyPrivateNRastDataObject(void* object);
int32_t eelDestroyPrivateVectDataObject(void* object);
int32_t helDestroyPrivateRastHeaderObject(void* header);
int msgLogMsgNamed(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2, const char* file,
                   int32_t line);
void* rmmCallocName(uint32_t count, uint32_t size, const char* file, int line);
}  // namespace tarvex::obj::call

#endif
