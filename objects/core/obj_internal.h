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

#endif
