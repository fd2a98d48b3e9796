/* What changes in the document tree when the object services insert, remove
 * or destroy one of its objects: component lists, access states and the
 * views of open windows. Also unloading, making a parent for a node and the
 * questions about a node's children. */
#include <cstdio>
#include <cstring>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex23.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

// The modified bit of TSL_GetObjectState.
constexpr int32_t kObjectStateModified = 1;

// An object without a file record counts as not deleted.
bool isDeleted(void* object, int32_t mode) {
  const FileRecord* f = doc_FileRecordOf(object);
  return f != nullptr && ACL_IsState(f, ACL_STATE_DELETED, mode) != 0;
}

// Decides whether parent may take a node as a child: 0 accepts, -1 refuses. A parent with a
// component list holds layers as a page does, so it can become a container of nodes only when all
// its children are marked deleted. The list and those children are then dropped.
int32_t insertNode(DasData* parent) {
  if (parent->kind == DOC_KIND_BOUND_DOCUMENT) return -1;
  if (parent->componentList != nullptr) {
    if (DOC_CountUndeletedChildren(parent) > 0) return -1;
    DOC_DestroyViews(parent, 1);
    // The first child is asked for anew on each pass because the one just handled is gone, and its
    // sibling links with it.
    while (void* child = OBJ_GetFirstChild(parent)) {
      OBJ_RemoveObject(child);
      OBJ_DestroyObject(child);
    }
    RMM_Free(parent->componentList);
    parent->componentList = nullptr;
  }
  ACL_SetState(&parent->file, ACL_STATE_MODIFIED, databaseMode());
  return 0;
}

// A layer just linked into a page: loaded and shown in the windows that
// show the page.
int32_t insertLayer(DasData* page, ElsData* layer) {
  // The change is noted under mode 0 as well as under the database mode, because the two are asked
  // separately: DOC_IsChildDeleted asks mode 0, DOC_CountUndeletedChildren the current mode.
  if (auto* list = static_cast<ComponentList*>(page->componentList)) {
    ACL_SetState(&list->file, ACL_STATE_MODIFIED, 0);
    ACL_SetState(&list->file, ACL_STATE_MODIFIED, databaseMode());
  }
  ACL_SetState(&layer->file, ACL_STATE_DB_NEW, databaseMode());
  if (!anyWindowViews()) return 0;  // no window shows anything
  void* windows = DOC_GetDocwins(page);
  const uint16_t count = OBJ_ListGetCount(windows);
  if (count == 0) {
    OBJ_DestroyObject(windows);
    return 0;
  }
  // A new layer has no stored data to fetch and counts as loaded from the start.
  layer->loaded = layer->isNew == 1 ? 1 : 0;
  // DOC_GetDocwins lists the windows with a view of anything in the same tree, so the page itself
  // still has to be looked for in each of them.
  bool showsPage = false;
  for (uint16_t i = 0; i < count && !showsPage; ++i) showsPage = findView(OBJ_ListGetObject(windows, i), page) != nullptr;
  if (!showsPage) {
    OBJ_DestroyObject(windows);
    return 0;
  }
  // A layer shown in a window is loaded at once.
  if (layer->loaded == 0) {
    if (DOC_LoadAllData(layer) != 0) {
      MSG_LogMsg_Named(-1, MSG_ELEMENT_FETCH_FAILED, reinterpret_cast<intptr_t>(layer->name), 0, "docobjs", 824);
      OBJ_DestroyObject(windows);
      // Taken out of the page again; the caller still holds the layer it
      // inserted and frees it as after any refused insertion.
      OBJ_RemoveObject(layer);
      return -1;
    }
    layer->loaded = 1;
  }
  if (layer->loaded != 0) {
    for (uint16_t i = 0; i < count; ++i) {
      void* w = OBJ_ListGetObject(windows, i);
      auto* pv = static_cast<PageViewData*>(findView(w, page));
      if (pv == nullptr || classOf(pv) != OBJCLASS_PAGE_VIEW) continue;
      auto* lv = static_cast<LayerViewData*>(DOC_NewView(w, layer));
      if (lv != nullptr && lv->map != nullptr) {
        // The new layer's map takes the scale, rotation, size and position of the page's display,
        // so that the layer lines up with those already shown.
        const DisplayBlock& d = pv->display;
        MPL_SetMap(d.dspScale, d.dspAspect, d.dspRotation, d.dspMirror, lv->map);
        MPL_SetDISPsize(d.dspWidth, d.dspHeight, lv->map);
        MPL_SetDISPloc(&d.dspView, lv->map);
      }
      pv->layerChange = 1;
      flagPalette(pv->palette);
      // A window may keep views of pages it is not showing. Only a window whose current page is
      // this one is redrawn; the others just have the change noted in their page view.
      if (DocwinData* dw = asDocwin(w); dw != nullptr && dw->currentPage == page) {
        dw->redraw = 1;
        dw->redraw2 = 1;
        VIW_UpdateWindow(dw, 0);
        // The window's own reference window shows the page too.
        if (dw->refWindow != nullptr) {
          void* reference = tarvex::docGet<PROP_REFERENCE_DOCWIN>(dw);
          if (reference != nullptr) {
            DOC_CopyViews(layer, dw, reference);
            VIW_UpdateWindow(reference, 0);
          }
        }
      }
    }
  }
  // The frame's reference window follows the active window.
  DOC_CopyViews(layer, COM_GetActiveDocwin(), COM_GetRefDocwin());
  COM_UpdateReferenceWindow();
  if (isRasterKind(layer->kind)) {
    for (uint16_t i = 0; i < count; ++i) {
      void* w = OBJ_ListGetObject(windows, i);
      if (findView(w, page) != nullptr) VDS_SetRefLayer(w, page, layer, static_cast<int32_t>(layer->kind));
    }
  }
  OBJ_DestroyObject(windows);
  return 0;
}

// Returns the layer when it is to leave the page, and null when it stays there, only marked
// deleted, which happens in database mode 1.
void* removeLayer(ElsData* layer) {
  void* page = OBJ_GetParent(layer);
  if (page == nullptr) return layer;
  // The page views hold plain pointers to their reference layers. They are cleared in every
  // window, or a view would go on pointing at a layer that may be destroyed next.
  for (const ViewEntry& e : viewEntries()) {
    if (e.object != page || e.window == nullptr || classOf(e.view) != OBJCLASS_PAGE_VIEW) continue;
    auto* pv = static_cast<PageViewData*>(e.view);
    if (pv->vectorRefLayer == layer) pv->vectorRefLayer = nullptr;
    if (pv->rasterRefLayer == layer) pv->rasterRefLayer = nullptr;
  }
  if (databaseMode() == 1) {
    ACL_SetState(&layer->file, ACL_STATE_DELETED, 0);
    OBJ_MoveObject(page, page, layer);
    return nullptr;
  }
  if (ComponentList* list = listOf(page)) ACL_SetState(&list->file, ACL_STATE_MODIFIED, 0);
  return layer;
}

// Having a view of the page is not enough here: it must be the current page of a window. The list
// from DOC_GetDocwins belongs to the caller and is destroyed before returning.
bool windowShowsPage(void* page) {
  void* windows = DOC_GetDocwins(page);
  bool shows = false;
  const uint16_t count = OBJ_ListGetCount(windows);
  for (uint16_t i = 0; i < count && !shows; ++i)
    if (DocwinData* w = asDocwin(OBJ_ListGetObject(windows, i))) shows = w->currentPage == page;
  OBJ_DestroyObject(windows);
  return shows;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// A result of 0 lets the insertion stand and -1 refuses it. A parent that is no node has no lists
// or states to keep here, so the insertion is accepted as it is.
TARVEX_API int32_t DOC_InsertObject(void* parent, void* after, void* object) {
  (void)after;
  using namespace tarvex::doc;
  DasData* p = asNode(parent);
  if (p == nullptr) return 0;
  if (isNode(object)) return insertNode(p);
  if (ElsData* l = asLayer(object)) return insertLayer(p, l);
  return 0;
}

// Returns the object when it may leave its parent, after marking the parent modified. Null is
// returned when the parent is no node or is a bound document, whose children stay.
TARVEX_API void* DOC_RemoveObject(void* object) {
  using namespace tarvex::doc;
  if (ElsData* l = asLayer(object)) return removeLayer(l);
  DasData* parent = asNode(OBJ_GetParent(object));
  if (parent == nullptr || parent->kind == DOC_KIND_BOUND_DOCUMENT) return nullptr;
  ACL_SetState(&parent->file, ACL_STATE_MODIFIED, 0);
  return object;
}

// Releases what the record owns, but not the record itself. Each pointer is cleared after its
// release, so that nothing reached later through the record finds a freed part.
TARVEX_API int32_t DOC_DestroyObject(void* object) {
  using namespace tarvex::doc;
  if (DasData* n = asNode(object)) {
    RMM_Free(n->componentList);
    n->componentList = nullptr;
    DOC_DestroyViews(n, 1);
    CFG_RemoveDocumentFromWorkspace(n, 0);
    // The storages a save prepared or made belong to the node.
    OBJ_DestroyObject(n->pendingStorage);
    n->pendingStorage = nullptr;
    OBJ_DestroyObject(n->currentStorage);
    n->currentStorage = nullptr;
    doc_FreeRecordParts(n);
    return 0;
  }
  if (ElsData* l = asLayer(object)) {
    // The views go before the layer's data, because a window showing the layer's page is updated
    // while it gives the layer up.
    DOC_DestroyViews(l, 1);
    ELS_FreeVectorObjectIds(l);
    OBJ_DestroyObject(l->currentStorage);
    l->currentStorage = nullptr;
    OBJ_DestroyObject(l->pendingStorage);
    l->pendingStorage = nullptr;
    OBJ_DestroyObject(l->dataObject);
    l->dataObject = nullptr;
    HEL_FreeHeader(l->rasterHeader);
    l->rasterHeader = nullptr;
    doc_FreeRecordParts(l);
    return 0;
  }
  return 0;
}

// Finds the page that node leads to by following first children, loading nodes of unknown kind on
// the way. For a set whose first document starts with page P, the result in out is P; a page gives
// itself.
TARVEX_API int32_t DOC_ResolveUnknown(void* node, void** out) {
  using namespace tarvex::doc;
  void* found = node;
  // Set before anything is loaded, so that a failed load still leaves node itself in out.
  if (out != nullptr) *out = found;
  // Nodes whose kind is not known yet are loaded to learn what they hold.
  for (void* n = node; asNode(n) != nullptr && asNode(n)->kind == 0; n = OBJ_GetFirstChild(n))
    if (DOC_LoadObject(n) != 0) return -1;
  for (void* c = found != nullptr ? OBJ_GetFirstChild(found) : nullptr; c != nullptr && !isLayer(c);
       c = OBJ_GetFirstChild(found))
    found = c;
  if (out != nullptr) *out = found;
  return 0;
}

// Drops data that can be read again from its file, while the objects stay in the tree. For a
// layer, -1 means that it was not made from a file or has changes that unloading would lose.
TARVEX_API int32_t DOC_UnloadObject(void* object) {
  using namespace tarvex::doc;
  if (ElsData* l = asLayer(object)) {
    if (l->file.referenceKindAtCreation != DOC_REF_FILE) return -1;
    if (ACL_IsState(&l->file, ACL_STATE_MODIFIED, databaseMode()) != 0) return -1;
    HEL_FreeHeader(l->rasterHeader);
    l->rasterHeader = nullptr;
    OBJ_DestroyObject(l->dataObject);
    l->dataObject = nullptr;
    // Puts back the kind of reference the layer was made with, so that it no longer passes for
    // loaded.
    l->file.referenceKind = l->file.referenceKindAtCreation;
    l->loaded = 0;
    return 0;
  }
  DasData* n = asNode(object);
  if (n == nullptr) return -1;
  if (n->kind < DOC_KIND_COMPLIST_PAGE) {
    // Only children already in memory are visited, since unloading must not load anything. A child
    // that refuses, such as a page on show, does not stop the others, and the result is still 0.
    for (void* c = OBJ_IsFirstChildLoaded(n) ? OBJ_GetFirstChild(n) : nullptr; c != nullptr;
         c = OBJ_IsNextSiblingLoaded(c) ? OBJ_GetNextSibling(c) : nullptr)
      DOC_UnloadObject(c);
    return 0;
  }
  if (windowShowsPage(n)) return -1;
  void* windows = DOC_GetDocwins(n);
  const uint16_t count = OBJ_ListGetCount(windows);
  if (count > 0 && (TSL_GetObjectState(n, 1) & kObjectStateModified) == 0) {
    for (void* c = OBJ_GetFirstChild(n); c != nullptr; c = OBJ_GetNextSibling(c)) {
      // A layer that refuses keeps its data, so it gives no reason to tell the views that
      // something is missing.
      if (!isLayer(c) || DOC_UnloadObject(c) != 0) continue;
      // Only a view the page already has is told that its layers are no
      // longer all loaded. Setting the flag through a window without one
      // would make the page's view there, and with it a new edit layer:
      // the page would count as changed and never unload again.
      for (uint16_t i = 0; i < count; ++i) {
        void* w = OBJ_ListGetObject(windows, i);
        if (DOC_GetView(w, n) != nullptr) DOC_SetViewProperty(w, n, VPROP_ALL_LOADED, 0);
      }
    }
  }
  OBJ_DestroyObject(windows);
  n->loadStamp = 0;
  return 0;
}

// Makes a document around a node or a page around a layer. For a list, the first object decides
// the kind of parent and the others are inserted after it has been made.
TARVEX_API void* DOC_CreateParent(void* object) {
  using namespace tarvex::doc;
  if (classOf(object) == OBJCLASS_OBJ_LIST) {
    const uint16_t count = OBJ_ListGetCount(object);
    if (count == 0) return nullptr;
    void* parent = DOC_CreateParent(OBJ_ListGetObject(object, 0));
    // The first refused insertion ends the loop; the parent is still returned, with the objects it
    // has taken so far.
    for (uint16_t i = 1; parent != nullptr && i < count; ++i)
      if (OBJ_InsertObject(parent, parent, OBJ_ListGetObject(object, i)) != 0) break;
    return parent;
  }
  uint32_t kind = 0;
  if (isNode(object)) kind = DOC_KIND_DOCUMENT;
  else if (isLayer(object)) kind = DOC_KIND_COMPLIST_PAGE;
  else return nullptr;
  char untitled[64];
  MSG_LoadString(MSG_UNTITLED, untitled, sizeof untitled);
  char title[81];
  // The text has at most 63 characters and the number at most 11, so the 74 together always fit
  // the 80 that title has room for.
  std::snprintf(title, sizeof title, "%s%d", untitled, nextParentNumber());
  const FileRecord* from = doc_FileRecordOf(object);
  FileSpec spec{};
  // The new file is named in the directory and on the volume of the object it is made for.
  copyText(spec.directory, sizeof spec.directory, from->directory);
  spec.volume = from->volume;
  const FilePrefs* f = filePrefs();
  FLR_GetUniqueFname(&spec, f != nullptr ? f->docOutputExt : "");
  void* parent = nullptr;
  if (DAS_CreateAssoc(&parent, title, &spec, 0, kind, DOC_REF_LOADED) != 0) return nullptr;
  if (OBJ_InsertObject(parent, nullptr, object) != 0) {
    OBJ_DestroyObject(parent);
    return nullptr;
  }
  CFG_UpdateWorkspace();
  return parent;
}

// Stops before the first deleted sibling, which relies on deleted children standing behind the
// others: A, B and a deleted C give B. It serves as the place after which a new layer is inserted.
// Null means that there are no children at all.
TARVEX_API void* DOC_GetLastUndeletedChild(void* node) {
  void* child = OBJ_GetFirstChild(node);
  if (child == nullptr) return nullptr;
  for (void* next = OBJ_GetNextSibling(child); next != nullptr && !tarvex::doc::isDeleted(next, 0);
       next = OBJ_GetNextSibling(next))
    child = next;
  return child;
}

// Counts under the current database mode, as insertNode needs it, whereas DOC_IsChildDeleted and
// DOC_IsChildNew ask under mode 0.
TARVEX_API int32_t DOC_CountUndeletedChildren(void* node) {
  const int32_t mode = tarvex::doc::databaseMode();
  int32_t count = 0;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c))
    if (!tarvex::doc::isDeleted(c, mode)) ++count;
  return count;
}

TARVEX_API int32_t DOC_IsChildDeleted(void* node) {
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c))
    if (tarvex::doc::isDeleted(c, 0)) return 1;
  return 0;
}

// A child that is both new and deleted does not count.
TARVEX_API int32_t DOC_IsChildNew(void* node) {
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    const FileRecord* f = doc_FileRecordOf(c);
    if (f != nullptr && ACL_IsState(f, ACL_STATE_NEW, 0) != 0 && !tarvex::doc::isDeleted(c, 0)) return 1;
  }
  return 0;
}

// A child that is not saved makes the answer 0 if it is a raster layer or is modified. An unsaved
// layer of another kind without changes is passed over, as is a child without a file record. No
// node, or one without children, counts as saved.
TARVEX_API int32_t DOC_AreChildrenSaved(void* node, int32_t databaseMode) {
  if (node == nullptr) return 1;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    const FileRecord* f = doc_FileRecordOf(c);
    if (f == nullptr || ACL_IsState(f, ACL_STATE_SAVED, databaseMode) != 0) continue;
    const ElsData* l = tarvex::doc::asLayer(c);
    if ((l != nullptr && l->kind == DOC_LAYER_RASTER) || ACL_IsState(f, ACL_STATE_MODIFIED, databaseMode) != 0)
      return 0;
  }
  return 1;
}

}  // extern "C"
