/* Page navigation: the first, last, previous and next page in document order
 * across document and set boundaries, counting and listing pages. A page is
 * a tree node whose first child is a layer, or one without children. */
#include "../docinternal.h"

namespace tarvex::doc {
namespace {

bool isPage(void* node) {
  void* first = OBJ_GetFirstChild(node);
  return first == nullptr || isLayer(first);
}

// Loads a candidate page's own file on the way when asked to; false on failure.
bool loadOnTheWay(void* node, int32_t load) {
  DasData* n = asNode(node);
  if (load == 0 || n == nullptr || n->file.referenceKind == DOC_REF_LOADED) return true;
  return DAS_ResolveAssoc(n) == 0 && DAS_LoadNodeFile(n) >= 0;
}

// Goes down from candidate to a page, taking the first child at each level, or the last one when
// last is set. A node's file is loaded before its children are asked for, since a document not
// read yet could show none and pass for a page.
void* descend(void* candidate, int32_t load, bool last) {
  void* node = candidate;
  while (node != nullptr) {
    if (!loadOnTheWay(node, load)) return nullptr;
    void* first = OBJ_GetFirstChild(node);
    if (first == nullptr || isLayer(first)) return node;
    if (last) {
      void* c = first;
      for (void* n = OBJ_GetNextSibling(c); n != nullptr; n = OBJ_GetNextSibling(n)) c = n;
      node = c;
    } else {
      node = first;
    }
  }
  return nullptr;
}

// Climbs from the page until a node has a sibling on the wanted side, then lets descend find the
// nearest page under that sibling. From the last page of document A it climbs to A, moves on to
// the next document B and returns B's first page. Null means the end of the tree or a failed load.
void* step(void* page, int32_t load, bool forward) {
  if (page == nullptr) return nullptr;
  OBJ_GetFirstChild(page);
  void* node = page;
  for (;;) {
    const bool loaded = forward ? OBJ_IsNextSiblingLoaded(node) != 0 : OBJ_IsPrevSiblingLoaded(node) != 0;
    if (loaded) break;
    if (load != 0 && (forward ? OBJ_GetNextSibling(node) : OBJ_GetPrevSibling(node)) != nullptr) break;
    void* parent = OBJ_GetParent(node);
    if (parent == nullptr) return nullptr;
    node = parent;
  }
  void* candidate = forward ? OBJ_GetNextSibling(node) : OBJ_GetPrevSibling(node);
  return descend(candidate, load, !forward);
}

// Takes in node, its later siblings and everything below them: called for the first of three pages
// it counts three, for the second it counts two. With a null list it only counts.
void collectPages(void* node, void* list, int32_t& count) {
  for (void* n = node; n != nullptr; n = OBJ_GetNextSibling(n)) {
    if (isPage(n)) {
      ++count;
      if (list != nullptr) OBJ_ListInsertObject(list, OBJ_ListGetCount(list), n);
    } else {
      collectPages(OBJ_GetFirstChild(n), list, count);
    }
  }
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API void* DOC_GetNextPage(void* page, int32_t load) { return tarvex::doc::step(page, load, true); }

TARVEX_API void* DOC_GetPrevPage(void* page, int32_t load) { return tarvex::doc::step(page, load, false); }

// Finds some page under node, then steps back until there is none. The steps cross document
// borders, so the result is the first page of the whole tree, not of node alone.
TARVEX_API void* DOC_GetFirstPage(void* node, int32_t load) {
  void* page = tarvex::doc::descend(node, 0, false);
  if (page == nullptr) return nullptr;
  for (void* p = DOC_GetPrevPage(page, load); p != nullptr; p = DOC_GetPrevPage(p, load)) page = p;
  return page;
}

TARVEX_API void* DOC_GetLastPage(void* node, int32_t load) {
  void* page = tarvex::doc::descend(node, 0, false);
  if (page == nullptr) return nullptr;
  for (void* p = DOC_GetNextPage(page, load); p != nullptr; p = DOC_GetNextPage(p, load)) page = p;
  return page;
}

TARVEX_API int32_t DOC_CountPages(void* node) {
  int32_t count = 0;
  tarvex::doc::collectPages(node, nullptr, count);
  return count;
}

TARVEX_API void* DOC_GetPages(void* node) {
  void* list = OBJ_CreateList();
  if (list == nullptr) return nullptr;
  int32_t count = 0;
  tarvex::doc::collectPages(node, list, count);
  return list;
}

}  // extern "C"
