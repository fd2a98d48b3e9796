/* What the command handlers share: document windows, their pages and
 * layers found by id or position, the view window of a document window,
 * argument conversions and the repaint and rebuild requests. */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "server_internal.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Layer ids up to this one are positions among a page's children.
constexpr uint32_t kLastPosition = 1023;
// The frame's code that rebuilds menus and button boxes.
constexpr WPARAM kRebuildMenus = 87;
// The view window's repaint command.
constexpr WPARAM kRepaintCommand = 1130;

// Null answers class 0 without reaching OBJ_GetClass, so the class tests built on this can be
// given a null pointer.
uint16_t classOf(const void* o) { return o != nullptr ? OBJ_GetClass(o) : 0; }

}  // namespace

HWND mdiClientWindow() {
  HWND frame = COM_GetFrameWnd();
  for (HWND c = frame != nullptr ? GetWindow(frame, GW_CHILD) : nullptr; c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    // The buffer holds 15 characters and a terminator. A longer class name arrives cut, which
    // cannot make it equal to the nine-letter name sought here.
    char name[16] = {};
    if (GetClassName(c, name, sizeof name) > 0 && strcasecmp(name, "MDICLIENT") == 0) return c;
  }
  return nullptr;
}

uint32_t activeDocwinId() {
  DocwinData* w = docwinById(0);
  return w != nullptr ? objectIdOf(w) : 0;
}

HWND docwinViewWindow(const DocwinData* w) {
  if (w == nullptr || w->guiRef.window == nullptr) return nullptr;
  // The stored handle can outlive its window, so it is handed out only while the system still
  // knows it.
  return IsWindow(w->guiRef.window) ? w->guiRef.window : nullptr;
}

uint32_t argId(const char* text) { return static_cast<uint32_t>(QEL_OS_atol(text != nullptr ? text : "")); }
// Only the low 16 bits survive, read as signed: "40000" gives -25536 and "65537" gives 1.
int32_t argShort(const char* text) { return static_cast<int16_t>(QEL_OS_atoi(text != nullptr ? text : "")); }

bool isTreeNode(const void* o) { return classOf(o) == OBJCLASS_NODE || classOf(o) == OBJCLASS_NODE_257; }
ElsData* asLayerObject(void* o) { return classOf(o) == OBJCLASS_LAYER ? static_cast<ElsData*>(o) : nullptr; }
uint32_t objectIdOf(const void* o) { return o != nullptr ? static_cast<uint32_t>(OBJ_GetObjectID(o)) : 0; }

// Takes a document window, which stands for its current page, or a tree node, and lists the pages
// under that node's root. The caller owns the list and must destroy it, as pageOfDocwin does.
void* pageListOf(void* object, int32_t* status) {
  *status = API_OK;
  void* node = object;
  if (classOf(object) == OBJCLASS_DOCWIN) node = static_cast<DocwinData*>(object)->currentPage;
  if (node == nullptr || !isTreeNode(node)) {
    *status = API_ERR_NO_OBJECT;
    return nullptr;
  }
  void* list = DOC_GetPages(OBJ_GetRoot(node));
  if (list == nullptr) *status = API_ERR_NO_OBJECT;
  return list;
}

void* pageOfDocwin(DocwinData* w, uint32_t pageId) {
  if (w == nullptr) return nullptr;
  if (pageId == 0) return w->currentPage;
  int32_t status = API_OK;
  void* list = pageListOf(w, &status);
  if (list == nullptr) return nullptr;
  void* found = nullptr;
  for (uint16_t i = 0, n = OBJ_ListGetCount(list); i < n && found == nullptr; ++i) {
    void* p = OBJ_ListGetObject(list, i);
    if (objectIdOf(p) == pageId) found = p;
  }
  OBJ_DestroyObject(list);
  return found;
}

// The index counts from 0, while childPosition counts from 1 and keeps 0 for "not a child".
void* nthChild(void* parent, uint32_t index) {
  if (parent == nullptr) return nullptr;
  void* c = OBJ_GetFirstChild(parent);
  for (uint32_t i = 0; c != nullptr && i < index; ++i) c = OBJ_GetNextSibling(c);
  return c;
}

uint32_t childPosition(void* parent, void* child) {
  uint32_t n = 1;
  for (void* c = parent != nullptr ? OBJ_GetFirstChild(parent) : nullptr; c != nullptr; c = OBJ_GetNextSibling(c), ++n)
    if (c == child) return n;
  return 0;
}

ElsData* layerOfPage(void* page, uint32_t layerId) {
  if (page == nullptr || layerId == 0) return nullptr;
  // Id 5 is the fifth child, index 4. All children count, so a position held by something other
  // than a layer gives null, not the next layer.
  if (layerId <= kLastPosition) return asLayerObject(nthChild(page, layerId - 1));
  ElsData* l = asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(layerId)));
  // An object id is valid across documents, so the layer must also hang directly under this page.
  return l != nullptr && OBJ_GetParent(l) == page ? l : nullptr;
}

// The page's data must be loaded and its component list present before a view is looked up or
// made. The layer is searched for last, so a layer returned here belongs to a page that has a view
// in this window.
ElsData* loadedLayer(DocwinData* w, uint32_t pageId, uint32_t layerId) {
  void* page = pageOfDocwin(w, pageId);
  if (page == nullptr || DOC_LoadAllData(page) != 0) return nullptr;
  if (DOC_GetProperty(page, PROP_COMPONENT_LIST) == 0) return nullptr;
  if (DOC_GetView(w, page) == nullptr && DOC_NewView(w, page) == nullptr) return nullptr;
  return layerOfPage(page, layerId);
}

// Maps px and py, in hundred-thousandths of the rectangle's width and height, to coordinates. With
// x0 1000, x1 5000 and px 25000, x becomes 1000 + 1000 = 2000. A nonzero flag fails and leaves
// both outputs untouched.
int32_t mapRelative(const MplRect& r, int32_t flag, int32_t px, int32_t py, int32_t* x, int32_t* y) {
  if (flag != 0) return API_ERR_FAILED;
  const int64_t w = int64_t{r.x1} - r.x0, h = int64_t{r.y1} - r.y0;
  // A rectangle without width or height gives no scale, so both values are multiplied by 4096
  // instead: 2 becomes 8192. The 64-bit product lets 600000 be clamped to INT32_MAX rather than
  // overflow.
  if (w == 0 || h == 0) {
    *x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{px} * 4096, INT32_MIN, INT32_MAX));
    *y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{py} * 4096, INT32_MIN, INT32_MAX));
    return API_OK;
  }
  *x = static_cast<int32_t>(std::clamp<double>(r.x0 + std::trunc(static_cast<double>(w) * px * 0.00001), INT32_MIN,
                                                INT32_MAX));
  *y = static_cast<int32_t>(std::clamp<double>(r.y0 + std::trunc(static_cast<double>(h) * py * 0.00001), INT32_MIN,
                                                INT32_MAX));
  return API_OK;
}

void postMenuRebuild() {
  HWND frame = COM_GetFrameWnd();
  // Posted, not sent: the caller goes on before the frame handles the rebuild.
  if (frame != nullptr) PostMessage(frame, COM_FRAME_MSG, kRebuildMenus, 0);
}

void repaintDocwin(DocwinData* w) {
  if (w == nullptr) return;
  // The flag is set even when there is no view window to tell. The command is then sent, so it has
  // been handled when this returns.
  w->redraw = 1;
  if (HWND view = docwinViewWindow(w); view != nullptr) SendMessage(view, WM_COMMAND, kRepaintCommand, 0);
}

}  // namespace tarvex::api
