/* Pages and layers maintained for clients: a page or layer deleted, the
 * data of one page or of every page but the current one unloaded, the page
 * of a window resized, and a page moved to another place in its document.
 * A window that showed a deleted page shows its neighbour; a move that
 * would put a page inside itself is refused. */
#include <string.h>

#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

constexpr int32_t kNoPage = -44;
// The view properties of the active edit layer and the active raster layer.
// A bound on the depth of a document tree walked upwards.
constexpr int kDeepestTree = 4096;

void* objectOfId(uint32_t id) { return id != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(id)) : nullptr; }

// A page is a tree node without children or with layers as children.
bool isPage(void* o) {
  if (o == nullptr || OBJ_GetClass(o) != OBJCLASS_NODE) return false;
  void* first = OBJ_GetFirstChild(o);
  return first == nullptr || asLayerObject(first) != nullptr;
}

// The document windows of an object's list (the list destroyed).
std::vector<DocwinData*> windowsOf(void* object) {
  std::vector<DocwinData*> out;
  void* list = DOC_GetDocwins(object);
  if (list == nullptr) return out;
  for (uint16_t i = 0, n = OBJ_ListGetCount(list); i < n; ++i) {
    void* o = OBJ_ListGetObject(list, i);
    if (o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN) out.push_back(static_cast<DocwinData*>(o));
  }
  OBJ_DestroyObject(list);
  return out;
}

// The pages of an object's document in page order.
std::vector<void*> pagesOf(void* object) {
  std::vector<void*> out;
  int32_t status = API_OK;
  void* list = pageListOf(object, &status);
  if (list == nullptr) return out;
  for (uint16_t i = 0, n = OBJ_ListGetCount(list); i < n; ++i) out.push_back(OBJ_ListGetObject(list, i));
  OBJ_DestroyObject(list);
  return out;
}

// The window shows the page (clients told when it is another one).
void showPage(DocwinData* w, void* page) {
  if (page != w->currentPage) API_NotifyChangePage(w, page);
  DOC_SetProperty(w, PROP_CURRENT_PAGE, reinterpret_cast<intptr_t>(page));
  VIW_DisplayComponent(w);
}

// Unlinks and releases a node; a refused release puts it back where it
// was, so that nothing is left unlinked.
bool removeNode(void* node) {
  void* parent = OBJ_GetParent(node);
  void* previous = OBJ_GetPrevSibling(node);
  if (OBJ_RemoveObject(node) == nullptr) return false;
  if (OBJ_DestroyObject(node) == 0) return true;
  if (OBJ_GetReference(node) == 0) OBJ_AddReference(node);
  if (parent != nullptr) OBJ_InsertObject(parent, previous, node);
  return false;
}

int32_t deletePage(void* page) {
  const std::vector<DocwinData*> windows = windowsOf(page);
  if (windows.empty() || DOC_CountPages(OBJ_GetRoot(page)) < 2) return kNoPage;
  // The windows that show the page go to its neighbour: the next page, or
  // the one before the last.
  const std::vector<void*> pages = pagesOf(page);
  void* neighbour = nullptr;
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i] == page) neighbour = i + 1 < pages.size() ? pages[i + 1] : (i > 0 ? pages[i - 1] : nullptr);
  if (neighbour == nullptr) return kNoPage;
  std::vector<DocwinData*> showing;
  for (DocwinData* w : windows)
    if (w->currentPage == page) showing.push_back(w);
  for (DocwinData* w : showing) showPage(w, neighbour);
  if (!removeNode(page)) {
    for (DocwinData* w : showing) showPage(w, page);
    return API_ERR_FAILED;
  }
  return API_OK;
}

int32_t deleteLayer(ElsData* layer) {
  const std::vector<DocwinData*> windows = windowsOf(layer);
  // A window whose view has the layer as its active edit or raster layer
  // lets it go first: the view would keep the deleted layer's address.
  struct Active {
    DocwinData* window;
    ViewPropertyId property;
  };
  std::vector<Active> cleared;
  void* page = OBJ_GetParent(layer);
  for (DocwinData* w : windows) {
    if (page == nullptr || DOC_GetView(w, page) == nullptr) continue;
    for (ViewPropertyId property : {VPROP_EDIT_LAYER, VPROP_RASTER_LAYER})
      if (reinterpret_cast<void*>(DOC_GetViewProperty(w, page, property)) == layer) {
        DOC_SetViewProperty(w, page, property, 0);
        cleared.push_back({w, property});
      }
  }
  if (!removeNode(layer)) {
    for (const Active& a : cleared) DOC_SetViewProperty(a.window, page, a.property, reinterpret_cast<intptr_t>(layer));
    return API_ERR_FAILED;
  }
  for (DocwinData* w : windows) repaintDocwin(w);
  return API_OK;
}

}  // namespace

// The delete worker of pages and layers (the DeleteTVObject request and
// the DeletePage and DeleteLayer commands).
int32_t deleteTVObject(uint32_t id) {
  void* o = objectOfId(id);
  if (o == nullptr) return API_ERR_NO_OBJECT;
  if (ElsData* layer = asLayerObject(o)) return deleteLayer(layer);
  if (!isPage(o)) return API_ERR_NO_OBJECT;
  return deletePage(o);
}

namespace {

int32_t unloadPage(uint32_t pageId) {
  void* o = objectOfId(pageId);
  if (o == nullptr || OBJ_GetClass(o) != OBJCLASS_NODE) return kNoPage;
  return DOC_UnloadObject(o) == 0 ? API_OK : API_ERR_FAILED;
}

int32_t unloadPages(uint32_t docwinId) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  if (w->currentPage == nullptr) return API_ERR_NO_OBJECT;
  int32_t status = API_OK;
  void* list = pageListOf(w, &status);
  if (list == nullptr) return status;
  int32_t r = API_OK;
  for (uint16_t i = 0, n = OBJ_ListGetCount(list); i < n && r == API_OK; ++i) {
    void* page = OBJ_ListGetObject(list, i);
    if (page != w->currentPage) r = unloadPage(objectIdOf(page));
  }
  OBJ_DestroyObject(list);
  return r;
}

int32_t resizePage(uint32_t docwinId, double width, double height, uint32_t* out) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  if (DOC_GetView(w, w->currentPage) == nullptr ||
      DOC_GetViewProperty(w, w->currentPage, VPROP_RASTER_LAYER) == 0)
    return API_ERR_NO_DOCWIN;
  if (VIW_PageResizeUtil(w, width, height) != 0) return API_ERR_NO_OBJECT;
  *out = activeDocwinId();
  return API_OK;
}

// True when o is node or lies below it.
bool within(void* o, void* node) {
  for (int depth = 0; o != nullptr && depth < kDeepestTree; ++depth, o = OBJ_GetParent(o))
    if (o == node) return true;
  return false;
}

int32_t reorderPage(uint32_t pageId, uint16_t position, uint16_t mode, uint32_t parentId) {
  void* page = objectOfId(pageId);
  if (!isPage(page) || OBJ_GetRoot(page) == nullptr) return kNoPage;
  if (position == 0 || mode > 1) return API_ERR_INVALID_ARGUMENT;
  // Mode 0 puts the page before the page at the position, mode 1 after it.
  const uint32_t target = mode == 0 ? position - 1u : position;
  const std::vector<void*> pages = pagesOf(page);
  void* predecessor = nullptr;
  if (target != 0) {
    if (target > pages.size()) return API_ERR_NO_OBJECT;
    predecessor = pages[target - 1];
  }
  void* parent = nullptr;
  if (parentId != 0) {
    parent = objectOfId(parentId);
  } else if (predecessor != nullptr) {
    parent = OBJ_GetParent(predecessor);
  } else if (!pages.empty()) {
    parent = OBJ_GetParent(pages.front());
  }
  // A page goes under a node of the tree, never into itself.
  if (parent == nullptr || !isTreeNode(parent) || within(parent, page)) return API_ERR_NO_OBJECT;
  if (predecessor != nullptr && OBJ_GetParent(predecessor) != parent) return API_ERR_NO_OBJECT;
  if (predecessor == page) return API_OK;  // already in its place
  return OBJ_MoveObject(parent, predecessor, page) == 0 ? API_OK : API_ERR_FAILED;
}

}  // namespace

int32_t plainDeleteTVObject(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDeleteTVObject;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 4)) return API_ERR_INVALID_ARGUMENT;
  return deleteTVObject(b.get32(row.at("object")));
}

int32_t plainUnloadPage(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kUnloadPage;
  ApiBlock b(block);
  if (!b.holds(row.at("page"), 4)) return API_ERR_INVALID_ARGUMENT;
  return unloadPage(b.get32(row.at("page")));
}

int32_t plainUnloadPages(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kUnloadPages;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  return unloadPages(b.get32(row.at("docwin")));
}

int32_t plainResizePage(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kResizePage;
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 4) || !b.holds(row.at("page"), 32)) return API_ERR_INVALID_ARGUMENT;
  double width = 0, height = 0;
  memcpy(&width, b.at(row.at("p1")), sizeof width);
  memcpy(&height, b.at(row.at("p2")), sizeof height);
  uint32_t id = 0;
  const int32_t r = resizePage(b.get32(row.at("page")), width, height, &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainReorderPage(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kReorderPage;
  ApiBlock b(block);
  if (!b.holds(row.at("page"), 12)) return API_ERR_INVALID_ARGUMENT;
  return reorderPage(b.get32(row.at("page")), b.get16(row.at("p1")), b.get16(row.at("p2")), b.get32(row.at("p3")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_DELETEPAGE(int32_t argc, char** argv, char*) {
  if (argc != 1 && argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, argc == 2 ? argId(argv[1]) : 0);
  if (page == nullptr) return kNoPage;
  return deleteTVObject(objectIdOf(page));
}

TARVEX_API int32_t DDE_UNLOADPAGE(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const uint32_t pageId = argId(argv[1]);
  if (pageId == 0) return kNoPage;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, pageId);
  if (page == nullptr) return kNoPage;
  return unloadPage(objectIdOf(page));
}

TARVEX_API int32_t DDE_UNLOADPAGES(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return unloadPages(argId(argv[0]));
}

TARVEX_API int32_t DDE_RESIZEPAGE(int32_t argc, char** argv, char* result) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = resizePage(argId(argv[0]), QEL_OS_atof(argv[1] != nullptr ? argv[1] : "", nullptr),
                               QEL_OS_atof(argv[2] != nullptr ? argv[2] : "", nullptr), &id);
  if (r == API_OK) api_WriteResult(result, "ResizePage", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_REORDERPAGE(int32_t argc, char** argv, char*) {
  if (argc != 5) return API_ERR_ARGUMENT_COUNT;
  return reorderPage(argId(argv[1]), static_cast<uint16_t>(argShort(argv[2])),
                     static_cast<uint16_t>(argShort(argv[3])), argId(argv[4]));
}

}  // extern "C"
