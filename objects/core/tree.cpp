/* The object tree: objects link into trees through the parent, first-child,
 * previous- and next-sibling links of their headers. For the node classes
 * (257 and 258: set, document and page nodes) every read of a child or a
 * sibling first asks the document manager to fetch and load it, so callers
 * walk a fully present tree; the "loaded" queries look at the links only. */
#include "obj_internal.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex_properties.h"

namespace {

using tarvex::obj::hdr;
using tarvex::obj::isNodeClass;
using tarvex::obj::unlinkFromTree;

constexpr intptr_t kKindMultiFileContainer = 8;

ObjectHeader* lastChildByLinks(ObjectHeader* parent) {
  ObjectHeader* c = parent->firstChild;
  while (c && c->nextSibling) c = c->nextSibling;
  return c;
}

// The ancestor of `below` (or `below` itself) that is a direct child of
// parent, or null when `below` does not lie below parent.
ObjectHeader* directChildOn(ObjectHeader* parent, ObjectHeader* below) {
  for (ObjectHeader* o = below; o; o = o->parent)
    if (o->parent == parent) return o;
  return nullptr;
}

bool isDescendant(const ObjectHeader* ancestor, const ObjectHeader* object) {
  for (const ObjectHeader* o = object; o; o = o->parent)
    if (o == ancestor) return true;
  return false;
}

// Links h under parent after `after` (null: as the first child).
void linkAfter(ObjectHeader* parent, ObjectHeader* after, ObjectHeader* h) {
  h->parent = parent;
  h->prevSibling = after;
  if (after) {
    h->nextSibling = after->nextSibling;
    after->nextSibling = h;
  } else {
    h->nextSibling = parent->firstChild;
    parent->firstChild = h;
  }
  if (h->nextSibling) h->nextSibling->prevSibling = h;
}

// Inserts one object after the resolved sibling (null: at the head). The
// document manager may refuse a node before it is linked; a layer is linked
// first and the document manager's answer returned.
int32_t insertOne(ObjectHeader* parent, ObjectHeader* after, ObjectHeader* object) {
  // An object under which the parent lies would close a cycle.
  if (isDescendant(object, parent)) return -1;
  const uint16_t cls = OBJ_CLASS_OF(object->classWord);
  if (after == object) after = object->prevSibling;  // already in that place
  if (cls == OBJCLASS_NODE_257 || cls == OBJCLASS_NODE) {
    int32_t r = tarvex::obj::call::docInsertObject(parent, after, object);
    if (r != 0) return r;
  }
  // An object still linked elsewhere leaves that place first, so that its
  // former siblings never point at it.
  if (object->parent || object->prevSibling || object->nextSibling) unlinkFromTree(object);
  linkAfter(parent, after, object);
  if (cls == OBJCLASS_LAYER) return tarvex::obj::call::docInsertObject(parent, after, object);
  return 0;
}

void* firstChildOf(void* object) {
  ObjectHeader* h = hdr(object);
  if (!isNodeClass(object)) return h->firstChild;
  if (tarvex::obj::call::docFetchAndLoad(object) != 0) return nullptr;
  ObjectHeader* first = h->firstChild;
  if (!first || tarvex::obj::call::docFetchAndLoad(first) != 0) return nullptr;
  return first;
}

}  // namespace

extern "C" {

TARVEX_API int32_t OBJ_InsertObject(void* parent, void* after, void* object) {
  if (!parent || !object) return -1;
  ObjectHeader* p = hdr(parent);
  ObjectHeader* a = nullptr;
  if (after == parent) {
    a = lastChildByLinks(p);
  } else if (after) {
    a = directChildOn(p, hdr(after));
    if (!a) return -1;
  }
  if (OBJ_CLASS_OF(hdr(object)->classWord) != OBJCLASS_OBJ_LIST) return insertOne(p, a, hdr(object));
  // An object list: its objects in list order, each after the previous one.
  const uint32_t count = OBJ_ListGetCount(object);
  for (uint32_t i = 0; i < count; ++i) {
    auto* o = static_cast<ObjectHeader*>(OBJ_ListGetObject(object, static_cast<uint16_t>(i)));
    if (!o) return -1;
    if (insertOne(p, a, o) != 0) return -1;
    a = o;
  }
  return 0;
}

TARVEX_API void* OBJ_RemoveObject(void* object) {
  if (!object) return nullptr;
  void* target = object;
  if (tarvex::obj::groupOf(object) == 1) {
    target = tarvex::obj::call::docRemoveObject(object);
    if (!target) return nullptr;
  }
  unlinkFromTree(hdr(target));
  return target;
}

TARVEX_API int32_t OBJ_MoveObject(void* newParent, void* after, void* object) {
  if (!object) return -1;
  ObjectHeader* h = hdr(object);
  ObjectHeader* p = newParent ? hdr(newParent) : h->parent;
  if (!p) return -1;
  ObjectHeader* a = nullptr;
  if (after && after == static_cast<void*>(p)) {
    a = static_cast<ObjectHeader*>(OBJ_GetLastChild(p));
  } else if (after) {
    a = directChildOn(p, hdr(after));
    if (!a) return -1;
  }
  if (h->parent == p && (a == h->prevSibling || a == h)) return 0;
  // Moving an object below itself would close a cycle.
  if (isDescendant(h, p)) return -1;
  unlinkFromTree(h);
  linkAfter(p, a, h);
  return 0;
}

TARVEX_API void* OBJ_CopyObject(void* object) {
  if (!object) return nullptr;
  switch (tarvex::obj::classOf(object)) {
    case OBJCLASS_LAYER:
      return tarvex::obj::call::elsCreateCopy(object);
    case OBJCLASS_USER_ATTR:
      return TSL_CopyUserAttributeList(object);
    default:
      return nullptr;
  }
}

TARVEX_API void* OBJ_GetParent(void* object) { return object ? hdr(object)->parent : nullptr; }

TARVEX_API void* OBJ_GetRoot(void* object) {
  if (!object) return nullptr;
  ObjectHeader* h = hdr(object);
  while (h->parent) h = h->parent;
  return h;
}

TARVEX_API int32_t OBJ_IsDescendant(void* ancestor, void* object) {
  if (!ancestor || !object) return 0;
  return isDescendant(hdr(ancestor), hdr(object)) ? 1 : 0;
}

TARVEX_API void* OBJ_GetFirstChild(void* object) {
  return object ? firstChildOf(object) : nullptr;
}

TARVEX_API void* OBJ_GetLastChild(void* object) {
  if (!object) return nullptr;
  if (isNodeClass(object) && tarvex::obj::call::docFetchAndLoad(object) != 0) return nullptr;
  ObjectHeader* first = hdr(object)->firstChild;
  return first ? OBJ_GetLastSibling(first) : nullptr;
}

TARVEX_API void* OBJ_GetNthChild(void* object, int32_t n) {
  if (!object || n < 0) return nullptr;
  if (!isNodeClass(object)) {
    ObjectHeader* c = hdr(object)->firstChild;
    for (int32_t i = 0; c && i < n; ++i) c = c->nextSibling;
    return c;
  }
  if (tarvex::obj::call::docFetchAndLoad(object) != 0) return nullptr;
  if (n == 0) return OBJ_GetFirstChild(object);
  // The present links up to the (n-1)th child; only the last step loads.
  ObjectHeader* c = hdr(object)->firstChild;
  for (int32_t i = 0; c && i < n - 1; ++i) c = c->nextSibling;
  return c ? OBJ_GetNextSibling(c) : nullptr;
}

TARVEX_API void* OBJ_GetNextSibling(void* object) {
  if (!object) return nullptr;
  ObjectHeader* h = hdr(object);
  if (!isNodeClass(object)) return h->nextSibling;
  if (!h->nextSibling && tarvex::obj::call::docLoadNextSibling(object) != 0) return nullptr;
  ObjectHeader* next = h->nextSibling;
  if (next) tarvex::obj::call::docFetchAndLoad(next);
  return next;
}

TARVEX_API void* OBJ_GetPrevSibling(void* object) {
  if (!object) return nullptr;
  ObjectHeader* prev = hdr(object)->prevSibling;
  if (prev && isNodeClass(object)) tarvex::obj::call::docFetchAndLoad(prev);
  return prev;
}

TARVEX_API void* OBJ_GetFirstSibling(void* object) {
  if (!object) return nullptr;
  ObjectHeader* f = hdr(object);
  while (f->prevSibling) f = f->prevSibling;
  // Reached through its next sibling, so that a node is fetched.
  return f->nextSibling ? OBJ_GetPrevSibling(f->nextSibling) : f;
}

TARVEX_API void* OBJ_GetLastSibling(void* object) {
  if (!object) return nullptr;
  ObjectHeader* h = hdr(object);
  if (!isNodeClass(object)) {
    while (h->nextSibling) h = h->nextSibling;
    return h;
  }
  void* cur = object;
  while (void* next = OBJ_GetNextSibling(cur)) cur = next;
  return cur;
}

// n counted from 0: 0 is the first sibling, 1 the second, and so on.
TARVEX_API void* OBJ_GetNthSibling(void* object, int32_t n) {
  if (!object || n < 0) return nullptr;
  auto* c = static_cast<ObjectHeader*>(OBJ_GetFirstSibling(object));
  if (!c || n == 0) return c;
  for (int32_t i = 0; c && i < n - 1; ++i) c = c->nextSibling;
  return c ? OBJ_GetNextSibling(c) : nullptr;
}

TARVEX_API int32_t OBJ_IsFirstChildLoaded(void* object) {
  return object && hdr(object)->firstChild ? 1 : 0;
}

TARVEX_API int32_t OBJ_IsNthChildLoaded(void* object, int32_t n) {
  if (!object || n < 0) return 0;
  ObjectHeader* c = hdr(object)->firstChild;
  for (int32_t i = 0; c && i < n; ++i) c = c->nextSibling;
  return c ? 1 : 0;
}

TARVEX_API int32_t OBJ_IsNextSiblingLoaded(void* object) {
  return object && hdr(object)->nextSibling ? 1 : 0;
}

TARVEX_API int32_t OBJ_IsPrevSiblingLoaded(void* object) {
  return object && hdr(object)->prevSibling ? 1 : 0;
}

TARVEX_API int32_t OBJ_IsNthSiblingLoaded(void* object, int32_t n) {
  if (!object || n < 0) return 0;
  ObjectHeader* c = hdr(object);
  while (c->prevSibling) c = c->prevSibling;
  for (int32_t i = 0; c && i < n; ++i) c = c->nextSibling;
  return c ? 1 : 0;
}

TARVEX_API int32_t OBJ_CountChildren(void* object) {
  if (!object) return 0;
  int32_t count = 0;
  for (void* c = OBJ_GetFirstChild(object); c; c = OBJ_GetNextSibling(c)) ++count;
  return count;
}

// Counts the children present (loading each one reached); the remaining
// pages of a multi-file container are counted by the page-count dialog.
TARVEX_API int32_t OBJ_CountLoadedChildren(void* object) {
  if (!object) return 0;
  void* last = OBJ_GetFirstChild(object);
  if (!last) return 0;
  int32_t count = 1;
  while (hdr(last)->nextSibling) {
    void* next = OBJ_GetNextSibling(last);
    if (!next) break;
    last = next;
    ++count;
  }
  if (tarvex::obj::groupOf(object) == 1 && tarvex::obj::classOf(object) != OBJCLASS_LAYER &&
      tarvex::obj::call::docGetProperty(object, PROP_KIND) == kKindMultiFileContainer)
    return tarvex::obj::call::dlgPageCntDlg(last);
  return count;
}

TARVEX_API int32_t OBJ_GetChildNum(void* object) {
  if (!object) return 0;
  int32_t n = 0;
  for (ObjectHeader* p = hdr(object)->prevSibling; p; p = p->prevSibling) ++n;
  return n;
}

}  // extern "C"
