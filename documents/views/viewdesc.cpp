/* View descriptors: the default view of a node, the view of a layer and the
 * view of a page in a window, made on demand, copied between windows and
 * destroyed with their window or object; the palettes a window shows. */
#include <cstring>

#include "../docinternal.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex23.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

constexpr int kMaxPlacedLayers = 100;   // placement offsets noted per page
// An extent whose xmax and ymax both have this value is no rectangle: its xmin and ymin are an
// offset by which to move the layer.
constexpr int32_t kPlacedMarker = 12345;
constexpr float kUnitScale = 1.0f / 1200.0f;

// Registers the view under window 0 and fills it from the preferences. Page views made later take
// their first settings from it in takeDefaults.
void* makeDefaultView(void* node) {
  auto* view = static_cast<DefaultViewData*>(OBJ_Create(OBJCLASS_DEFAULT_VIEW, 0, sizeof(DefaultViewData), nullptr));
  if (view == nullptr) return nullptr;
  registerView(nullptr, node, view);
  if (const ViewEditPrefs* p = viewPrefs()) {
    view->invert = p->invert;
    view->negative = p->negative;
    int32_t rotation = 0;
    MPL_DegToMPLRot(p->rotation, 0, &rotation);
    view->rotation = static_cast<uint32_t>(rotation);
    // View and preference use different values: a preference of 1 becomes 4 here and anything else
    // 0, and for the sample below 1 becomes 0 and anything else 100.
    view->mirror = p->mirror == 1 ? 4 : 0;
    view->scale = p->scale;
    view->scaleMode = p->scaleMode;
    view->sample = p->sample == 1 ? 0 : 100;
    view->rasterColour = static_cast<uint16_t>(p->rastColor);
    view->scaleToGrey = p->scaleToGray;
    view->rowColumn = p->displayRowAndColumn;
  }
  MPL_InitPageRect(&view->pageRect);
  // The map set is made by its first user: nothing reads the default view's
  // yet, and every page of an opened file has a default view.
  view->mapSet = nullptr;
  return view;
}

void* makeLayerView(void* window, void* layer) {
  auto* view = static_cast<LayerViewData*>(OBJ_Create(OBJCLASS_LAYER_VIEW, 0, sizeof(LayerViewData), nullptr));
  if (view == nullptr) return nullptr;
  registerView(window, layer, view);
  view->shown = 1;
  view->colour = 15;
  view->layer = layer;
  // The two map sets are made by their first user: nothing reads them yet,
  // and every layer of an opened file has a view.
  view->mapSets[0] = view->mapSets[1] = nullptr;
  view->map = MPL_AllocMap();
  view->display = QEL_AllocDSP();
  if (view->map == nullptr || view->display == nullptr) {
    // Destroying a view frees its parts but does not touch the registry, so the entry must go
    // first, or findView would hand out a destroyed view.
    unregisterView(view);
    OBJ_DestroyObject(view);
    return nullptr;
  }
  if (window != nullptr) {
    // A window's view starts from the layer's default view. The contents of the map and display
    // are copied, not the pointers, because each view frees its own.
    if (auto* def = static_cast<LayerViewData*>(findView(nullptr, layer))) {
      view->shown = def->shown;
      view->colour = def->colour;
      *view->map = *def->map;
      QEL_CopyDSP(view->display, def->display);
    }
    // The page's palette is combined from those of its layers, so one more layer in the window
    // calls for a new one.
    if (auto* pageView = static_cast<PageViewData*>(findView(window, OBJ_GetParent(layer))))
      flagPalette(pageView->palette);
  }
  return view;
}

// Fills a new page view in layers: the page's default view, then the preferences, then the cases
// that overrule both. The order matters, since later steps replace values set earlier.
void takeDefaults(PageViewData* view, void* node) {
  DisplayBlock& d = view->display;
  // Makes the default view if the node has none yet.
  auto* def = static_cast<DefaultViewData*>(DOC_NewView(nullptr, node));
  if (def != nullptr && classOf(def) == OBJCLASS_DEFAULT_VIEW) {
    d.dspInvert = static_cast<int32_t>(def->invert);
    d.dspNegative = static_cast<int32_t>(def->negative);
    d.dspRotation = static_cast<int32_t>(def->rotation);
    d.dspMirror = static_cast<int32_t>(def->mirror);
    d.dspSample = static_cast<int32_t>(def->sample);
    d.dspZoomMode = static_cast<int32_t>(def->scaleMode);
    d.dspScale = def->scale;
    d.dspScaleToGrey = static_cast<int32_t>(def->scaleToGrey);
    d.dspRowColumn = static_cast<int32_t>(def->rowColumn);
    // The page rectangle serves both as the extent and as the visible area, so the view starts out
    // covering all of it.
    d.dspExtent = def->pageRect;
    d.dspView = def->pageRect;
  }
  view->mapSet = MPL_Set_Alloc();
  if (const ViewEditPrefs* p = viewPrefs()) {
    d.dspShowEraseOutlines = p->showEraseOutlines;
    d.dspShowPasteOutlines = p->showPasteOutlines;
    d.dspShowAnnotations = p->showAnnotations;
    d.dspShowHotspots = p->showHotspots;
    d.dspHairlines = p->displayHairlines;
    d.dspWireframes = p->displayWireframes;
    d.dspMonochrome = p->displayMonochrome;
    d.dspAnnotationMode = p->annotationDisplayMode;
    d.dspGridSize = p->gridSize;
    d.dspSnapToGrid = p->snapToGrid;
    d.dspSnapOrthogonal = p->snapOrthogonal;
    d.dspGridDisplay = p->gridDisplay;
    d.dspGridColour = static_cast<int32_t>(p->gridColour);
    d.dspGridRuntime[0] = p->runtime[0];
    d.dspGridRuntime[1] = p->runtime[1];
    d.dspAlign = p->centerMode;
    view->horzBar = static_cast<uint32_t>(p->horzBar);
    view->vertBar = static_cast<uint32_t>(p->vertBar);
    view->refWindow = static_cast<uint32_t>(p->refWind);
    view->zoomStep = p->zoomStep;
    view->scrollStep = p->scrollStep;
  }
  if (const SystemPrefs* s = systemPrefs()) d.dspGreekThreshold = s->textGreekingThreshold;
  void* parent = OBJ_GetParent(node);
  // The two alignments set from here on must follow the preferences, which would otherwise replace
  // them with the general centring mode.
  if (d.dspZoomMode == 5 && asNode(parent) != nullptr && asNode(parent)->kind == DOC_KIND_FTEXT_DOCUMENT)
    d.dspAlign = 2;
  if (d.dspZoomMode == 1) d.dspAlign = 0;
  // Both ends of the rectangle belong to it, hence the added one: from 0 to 639 is a width of 640.
  d.dspWidth = d.dspClipRect.x1 - d.dspClipRect.x0 + 1;
  d.dspHeight = d.dspClipRect.y1 - d.dspClipRect.y0 + 1;
  view->unitScale = kUnitScale;
  // The aspect and the display mode are taken over only when the calls succeed; otherwise the view
  // keeps what it had.
  float aspect = 0.0f;
  if (COM_GetAspect(&aspect) == 0) d.dspAspect = aspect;
  if (const int32_t mode = COM_GetColourMap(&d); mode >= 0) d.dspDisplayMode = mode;
  VDS_MoveViewport(view);
}

void clipToClient(DisplayBlock& d, const MplRect& client) {
  // RECT is filled in the order left, top, right, bottom, that is, one corner after the other.
  const RECT r{client.x0, client.y0, client.x1, client.y1};
  MPL_WINtoDISP(&r, &d.dspClipRect);
  d.dspWidth = d.dspClipRect.x1 - d.dspClipRect.x0 + 1;
  d.dspHeight = d.dspClipRect.y1 - d.dspClipRect.y0 + 1;
}

// Takes the view out of the registry before destroying it, so that no lookup can find it any more.
void destroyFailedView(void* view) {
  unregisterView(view);
  OBJ_DestroyObject(view);
}

// The parts of making a page view that only a document window needs.
bool finishInDocumentWindow(PageViewData* view, DocwinData* window, void* node) {
  DisplayBlock& d = view->display;
  // Stays 1 only if each layer has its data object; a page without layers counts as loaded too.
  // The page is mapped below only in that case.
  uint32_t allLoaded = 1;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c))
    if (ElsData* l = asLayer(c); l != nullptr && l->dataObject == nullptr) allLoaded = 0;
  clipToClient(d, window->clientRect);
  VDS_MoveViewport(view);
  MplPoint offsets[kMaxPlacedLayers] = {};
  const bool missing = asNode(node)->kind == DOC_KIND_MISSING;
  int placed = 0;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr && placed < kMaxPlacedLayers; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    // For a marked layer with xmin 200 and ymin 300 the offset is 200, 300. Other layers, and all
    // layers of a missing page, keep the offset 0, 0.
    if (!missing && l->extent.xmax == kPlacedMarker && l->extent.ymax == kPlacedMarker)
      offsets[placed] = MplPoint{l->extent.xmin, l->extent.ymin};
    ++placed;
  }
  if (OBJ_GetFirstChild(node) == nullptr) d.dspZoomMode = 0;
  // Without a usable visible area the view falls back to the full extent of the page.
  if (MPL_PageRectSet(&d.dspView) == 0) d.dspView = d.dspExtent;
  if (allLoaded != 0 && VDS_SetMap(node, view, d.dspZoomMode, 0.0f, &d.dspView, &d.dspClipRect) != 0) return false;
  // Counts layers just as placed did above, including those that are not moved, so that each layer
  // meets its own offset.
  int at = 0;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr && at < kMaxPlacedLayers; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    if (isRasterKind(l->kind) && l->kind == DOC_LAYER_RASTER) {
      const MplRect moved{l->extent.xmin + offsets[at].x, l->extent.xmax + offsets[at].x,
                          l->extent.ymin + offsets[at].y, l->extent.ymax + offsets[at].y};
      VDS_MoveLayer(node, view, l, &moved);
    }
    ++at;
  }
  void* parent = OBJ_GetParent(node);
  void* first = OBJ_GetFirstChild(node);
  // In such a document a page takes its name from its first layer.
  if (asNode(parent) != nullptr && asNode(parent)->kind == DOC_KIND_FTEXT_DOCUMENT && first != nullptr) {
    const char* name = tarvex::docGet<PROP_NAME>(first);
    if (name != nullptr) copyText(asNode(node)->name, sizeof asNode(node)->name, name);
  }
  view->allLoaded = allLoaded;
  // Looks the view up through DOC_NewView, which finds it because makePageView registered it
  // beforehand.
  VDS_SetColourMap(window, node);
  // The page's new empty edit layer is no change of the page: its list
  // keeps the state it had before the layer came.
  auto* list = static_cast<ComponentList*>(asNode(node)->componentList);
  const auto listState = list != nullptr ? list->file.accessState : 0;
  void* layer = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
  // The layer goes behind the last undeleted child, so that deleted ones stay at the end. If the
  // page refuses it, it still belongs to this function and is destroyed here.
  if (layer == nullptr || OBJ_InsertObject(node, DOC_GetLastUndeletedChild(node), layer) != 0) {
    if (layer != nullptr) OBJ_DestroyObject(layer);
    MSG_LogMsg_Named(0, MSG_LAYER_ADD_FAILED, 0, 0, "viewdesc", 542);
    return false;
  }
  if (list != nullptr) list->file.accessState = listState;
  // With no raster reference layer chosen so far, the first raster layer of the page becomes it.
  if (view->rasterRefLayer == nullptr) {
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
      if (ElsData* l = asLayer(c); l != nullptr && l->kind == DOC_LAYER_RASTER) {
        view->rasterRefLayer = l;
        break;
      }
    }
  }
  return true;
}

void* makePageView(void* window, void* node) {
  auto* view = static_cast<PageViewData*>(OBJ_Create(OBJCLASS_PAGE_VIEW, 0, sizeof(PageViewData), nullptr));
  if (view == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_MEMORY, 0, 0, "viewdesc", 352);
    return nullptr;
  }
  // The view is registered before it is filled, because the steps below look it up again. Without
  // the entry, DOC_NewView would start making another view for the same page.
  registerView(window, node, view);
  // Each layer gets its view in this window too. If the children are nodes, the call makes page
  // views for them and so covers the whole tree below.
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) DOC_NewView(window, c);
  view->allLoaded = 0;
  view->vectorRefLayer = nullptr;
  view->rasterRefLayer = nullptr;
  QEL_InitDSP(&view->display);
  takeDefaults(view, node);
  if (DocwinData* w = asDocwin(window)) {
    if (!finishInDocumentWindow(view, w, node)) {
      destroyFailedView(view);
      return nullptr;
    }
  } else if (classOf(window) == OBJCLASS_REF_DOCWIN) {
    DisplayBlock& d = view->display;
    // A reference window's client rectangle is kept by the view library.
    const auto* client = tarvex::tslGet<PROP_CLIENT_RECT>(window);
    if (client != nullptr) clipToClient(d, *client);
    // A reference window shows the page without bars, outlines or annotations, so these settings
    // replace what takeDefaults has just taken from the preferences.
    view->layerChange = 0;
    view->horzBar = view->vertBar = view->refWindow = 0;
    view->zoomStep = 0.0f;
    view->unitScale = 0.0f;
    d.dspRowColumn = 0;
    d.dspShowEraseOutlines = d.dspShowPasteOutlines = d.dspShowAnnotations = d.dspShowHotspots = 0;
    d.dspScale = 0.0f;
    d.dspZoomMode = 1;
    // Comes last because the page is fitted into the clip rectangle set above.
    VDS_SetRefMap(node, view, &d.dspClipRect);
  }
  return view;
}

// True when page lies under node (or is node).
bool isUnder(void* node, void* page) { return page != nullptr && OBJ_IsDescendant(node, page) != 0; }

// Follows first children down to the node that holds layers or has no children. Null gives null.
void* descendToPage(void* node) {
  void* n = node;
  for (void* c = n != nullptr ? OBJ_GetFirstChild(n) : nullptr; c != nullptr && !isLayer(c); c = OBJ_GetFirstChild(n))
    n = c;
  return n;
}

// A window gives up a node or a layer that is about to lose its views.
void windowGivesUp(void* window, void* object) {
  if (classOf(window) == OBJCLASS_REF_DOCWIN) return;
  DocwinData* w = asDocwin(window);
  if (w == nullptr || w->currentPage == nullptr) return;
  if (isLayer(object)) {
    // A layer on a page that the window is not showing changes nothing on the screen.
    if (OBJ_GetParent(object) != w->currentPage) return;
    if (auto* pv = static_cast<PageViewData*>(findView(window, w->currentPage))) {
      flagPalette(pv->palette);
      if (pv->vectorRefLayer == object) VDS_SetRefLayer(window, w->currentPage, nullptr, 2);
      if (pv->rasterRefLayer == object) VDS_SetRefLayer(window, w->currentPage, nullptr, 1);
    }
    VIW_UpdateLayersWin(window, w->currentPage);
    return;
  }
  if (!isUnder(object, w->currentPage)) return;
  // Chooses the page to show instead. With pages 1, 2 and 3, a window on page 2 goes to page 1
  // when page 2 leaves; when page 1 leaves, a window on it goes to page 2.
  void* page = descendToPage(OBJ_GetRoot(object));
  if (page == object || isUnder(object, page)) {
    // Only a sibling already in memory is considered, so that destroying an object does not load
    // another one.
    void* next = OBJ_IsNextSiblingLoaded(object) ? OBJ_GetNextSibling(object) : nullptr;
    page = next != nullptr ? descendToPage(next) : nullptr;
  }
  if (page != w->currentPage) {
    // Set before the notification, so that whoever receives it finds the new page in the window.
    w->currentPage = page;
    if (API_NotifyRequired(2514)) API_NotifyChangePage(window, page);
  }
  // With no page left, the window keeps a null current page and nothing is displayed.
  if (page != nullptr) VIW_DisplayComponent(window);
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// Returns the view that exists or makes one, so callers may use it without checking first. Null
// comes back for a null object, for one that is neither node nor layer, and when making the view
// fails.
TARVEX_API void* DOC_NewView(void* window, void* object) {
  using namespace tarvex::doc;
  if (object == nullptr) return nullptr;
  if (void* found = findView(window, object)) return found;
  void* view = nullptr;
  if (isNode(object)) view = window != nullptr ? makePageView(window, object) : makeDefaultView(object);
  else if (isLayer(object)) view = makeLayerView(window, object);
  if (window == nullptr && isLayer(object) && view != nullptr && anyWindowViews()) {
    // Give the layer a view in every window that shows its page (while no
    // window shows anything, as when a file is opened, there is none to walk).
    void* page = OBJ_GetParent(object);
    void* root = OBJ_GetRoot(object);
    // The windows are collected first because each new view adds an entry to the registry, which
    // may move the entries being walked. A window can be listed several times; the later calls
    // just find the view already made.
    std::vector<void*> windows;
    for (const auto& e : viewEntries())
      if (e.window != nullptr && OBJ_IsDescendant(root, e.object) && findView(e.window, page) != nullptr)
        windows.push_back(e.window);
    for (void* w : windows) DOC_NewView(w, object);
  }
  return view;
}

// Frees the palettes, maps and displays that a view owns. The view itself and its registry entry
// are left to the caller.
TARVEX_API void DOC_DestroyViewObject(void* view) {
  using namespace tarvex::doc;
  switch (classOf(view)) {
    case OBJCLASS_PAGE_VIEW: {
      auto* v = static_cast<PageViewData*>(view);
      QEL_CLOR_Free(v->palette);
      v->palette = nullptr;
      MPL_Srv_FreeMap(v->mapSet);
      v->mapSet = nullptr;
      break;
    }
    case OBJCLASS_DEFAULT_VIEW: {
      auto* v = static_cast<DefaultViewData*>(view);
      MPL_Srv_FreeMap(v->mapSet);
      v->mapSet = nullptr;
      break;
    }
    case OBJCLASS_LAYER_VIEW: {
      auto* v = static_cast<LayerViewData*>(view);
      QEL_CLOR_Free(v->palette);
      v->palette = nullptr;
      QEL_FreeDSP(v->display);
      v->display = nullptr;
      MPL_FreeMap(v->map);
      v->map = nullptr;
      MPL_Srv_FreeMap(v->mapSets[0]);
      MPL_Srv_FreeMap(v->mapSets[1]);
      v->mapSets[0] = v->mapSets[1] = nullptr;
      break;
    }
    default:
      break;
  }
}

// For a window, removes all its views; for a node or layer, its views in all windows, and the
// default view as well only when flag is 1.
TARVEX_API void DOC_DestroyViews(void* object, int32_t flag) {
  using namespace tarvex::doc;
  if (object == nullptr) return;
  const bool ofWindow = groupOf(object) == 6;
  if (!ofWindow && !anyWindowViews()) {
    // Only default views exist: the object has at most the one of window 0.
    if (flag != 1) return;
    if (void* view = findView(nullptr, object)) {
      unregisterView(view);
      OBJ_DestroyObject(view);
    }
    return;
  }
  // Backwards, so that removing an entry leaves the ones still to visit in place.
  for (size_t i = viewEntries().size(); i-- > 0;) {
    // Giving up a page or destroying a view can itself remove entries, so the index may have
    // passed the end by now.
    if (i >= viewEntries().size()) continue;
    // A copy, because the entry in the registry is gone after unregisterView while its view is
    // still needed.
    const ViewEntry e = viewEntries()[i];
    if (ofWindow) {
      if (e.window != object) continue;
    } else {
      if (e.object != object || (e.window == nullptr && flag != 1)) continue;
      // The window turns to another page or updates its layers first, while the view still exists.
      if (e.window != nullptr) windowGivesUp(e.window, object);
    }
    unregisterView(e.view);
    OBJ_DestroyObject(e.view);
  }
}

// Brings the target's views of an object into line with the source's, where a null window stands
// for the default views. The views on the target side are made if needed, those on the source side
// are not.
TARVEX_API void DOC_CopyViews(void* object, void* source, void* target) {
  using namespace tarvex::doc;
  if (!isNode(object) && !isLayer(object)) return;
  if (source == target) return;
  auto isWindowArg = [](void* w) { return w == nullptr || classOf(w) == OBJCLASS_DOCWIN || classOf(w) == OBJCLASS_REF_DOCWIN; };
  if (!isWindowArg(source) || !isWindowArg(target)) return;
  if (isNode(object)) {
    for (void* c = OBJ_GetFirstChild(object); c != nullptr; c = OBJ_GetNextSibling(c)) DOC_CopyViews(c, source, target);
    void* first = OBJ_GetFirstChild(object);
    // A node whose children are nodes is finished once they are copied, since only pages have
    // settings of their own to pass on.
    if (first != nullptr && isNode(first)) return;
  }
  void* from = DOC_GetView(source, object);
  void* to = DOC_NewView(target, object);
  if (from == nullptr || to == nullptr) return;
  if (classOf(from) == OBJCLASS_PAGE_VIEW && classOf(to) == OBJCLASS_PAGE_VIEW) {
    auto* s = static_cast<PageViewData*>(from);
    auto* t = static_cast<PageViewData*>(to);
    if (DocwinData* w = asDocwin(target)) {
      QEL_CopyDSP(&t->display, &s->display);
      t->allLoaded = s->allLoaded;
      t->layerChange = s->layerChange;
      t->horzBar = s->horzBar;
      t->vertBar = s->vertBar;
      t->refWindow = s->refWindow;
      t->zoomStep = s->zoomStep;
      t->unitScale = s->unitScale;
      t->scrollStep = s->scrollStep;
      t->vectorRefLayer = s->vectorRefLayer;
      t->rasterRefLayer = s->rasterRefLayer;
      t->startRect = s->startRect;
      t->anchor = s->anchor;
      t->origin = s->origin;
      t->anchorFlag = s->anchorFlag;
      // The copied display has the size of the source window, so it is cut again to the target's
      // own client area.
      clipToClient(t->display, w->clientRect);
      // The old palette was prepared for the settings just replaced, so it is dropped.
      QEL_CLOR_Free(t->palette);
      t->palette = nullptr;
    } else {
      DisplayBlock& td = t->display;
      const DisplayBlock& sd = s->display;
      // A reference window takes over how the page looks, but not its scale, position or grid,
      // because VDS_SetRefMap fits the page to that window afterwards.
      td.dspDisplayMode = sd.dspDisplayMode;
      td.dspNegative = sd.dspNegative;
      td.dspInvert = sd.dspInvert;
      td.dspSample = sd.dspSample;
      td.dspRotation = sd.dspRotation;
      td.dspMirror = sd.dspMirror;
      td.dspGreekThreshold = sd.dspGreekThreshold;
      td.dspHairlines = sd.dspHairlines;
      td.dspWireframes = sd.dspWireframes;
      td.dspMonochrome = sd.dspMonochrome;
      t->allLoaded = s->allLoaded;
      VDS_SetRefMap(object, t, &td.dspClipRect);
    }
  } else if (classOf(from) == OBJCLASS_PAGE_VIEW && classOf(to) == OBJCLASS_DEFAULT_VIEW) {
    auto* s = static_cast<PageViewData*>(from);
    auto* t = static_cast<DefaultViewData*>(to);
    t->invert = static_cast<uint32_t>(s->display.dspInvert);
    t->negative = static_cast<uint32_t>(s->display.dspNegative);
    t->rotation = static_cast<uint32_t>(s->display.dspRotation);
    t->mirror = static_cast<uint32_t>(s->display.dspMirror);
    t->scale = s->display.dspScale;
    t->scaleMode = 8;  // keep the visible area
    t->sample = static_cast<uint32_t>(s->display.dspSample);
    t->scaleToGrey = static_cast<uint32_t>(s->display.dspScaleToGrey);
    t->rowColumn = static_cast<uint32_t>(s->display.dspRowColumn);
    // The area visible now becomes the page rectangle, so a page view made from this default later
    // opens on it.
    t->pageRect = s->display.dspView;
  } else if (classOf(from) == OBJCLASS_LAYER_VIEW && classOf(to) == OBJCLASS_LAYER_VIEW) {
    auto* s = static_cast<LayerViewData*>(from);
    auto* t = static_cast<LayerViewData*>(to);
    t->shown = s->shown;
    t->colour = s->colour;
    QEL_CLOR_Free(t->palette);
    // The target gets a palette of its own, since each view frees the one it holds; a shared one
    // would be freed twice.
    t->palette = s->palette != nullptr ? QEL_CLOR_Copy(s->palette) : nullptr;
    *t->map = *s->map;
    QEL_CopyDSP(t->display, s->display);
  }
  DocwinData* sw = asDocwin(source);
  DocwinData* tw = asDocwin(target);
  // The target follows to the source's current page only if it has a view of that page to show.
  if (sw != nullptr && tw != nullptr && sw->currentPage != nullptr && findView(target, sw->currentPage) != nullptr)
    tw->currentPage = sw->currentPage;
  if (tw != nullptr) VIW_UpdateWindow(tw, 1035);
}

TARVEX_API int32_t DOC_CopyDefaultView(void* target, void* source) {
  // The view properties from inversion up to scaling to grey.
  for (int32_t p = VPROP_INVERT; p <= VPROP_SCALE_TO_GREY; ++p) {
    const intptr_t value = DOC_GetViewProperty(nullptr, source, p);
    // The scale is a float and travels by address, not in the value itself, so it is read through
    // the pointer and handed on from a local copy. A missing scale is skipped.
    if (p == VPROP_SCALE) {
      const auto* scale = reinterpret_cast<const float*>(value);
      if (scale == nullptr) continue;
      float copy = *scale;
      DOC_SetViewProperty(nullptr, target, p, reinterpret_cast<intptr_t>(&copy));
    } else {
      DOC_SetViewProperty(nullptr, target, p, value);
    }
  }
  return 0;
}

// Fits all pages of a window to its new size. The result is the number of views in the whole
// registry, not of those fitted; with a null rect nothing else happens.
TARVEX_API uint32_t DOC_ResizeRefViews(void* window, const RECT* rect) {
  using namespace tarvex::doc;
  if (rect != nullptr) {
    // Collected first: fitting a map may make views.
    std::vector<ViewEntry> pages;
    for (const ViewEntry& e : viewEntries())
      if (e.window == window && classOf(e.view) == OBJCLASS_PAGE_VIEW) pages.push_back(e);
    for (const ViewEntry& e : pages) {
      DisplayBlock& d = static_cast<PageViewData*>(e.view)->display;
      // The right and bottom edges serve as width and height, which holds for a rectangle starting
      // at 0, 0, as a client area does.
      d.dspWidth = rect->right;
      d.dspHeight = rect->bottom;
      MPL_WINtoDISP(rect, &d.dspClipRect);
      VDS_SetDISPsize(e.object, d.dspWidth, d.dspHeight, e.view);
      VDS_SetRefMap(e.object, e.view, &d.dspClipRect);
    }
  }
  return static_cast<uint32_t>(viewEntries().size());
}

// Matches the display mode to the inversion: with inversion on, 0 becomes 4096 and 1 becomes 4097,
// and with it off they go back. Other modes stay as they are, so repeating the call is harmless.
// The result is the mode before the call, or 0 if there is no page view.
TARVEX_API int32_t VDS_SetColourMap(void* window, void* node) {
  auto* view = static_cast<PageViewData*>(DOC_NewView(window, node));
  if (view == nullptr || tarvex::doc::classOf(view) != OBJCLASS_PAGE_VIEW) return 0;
  DisplayBlock& d = view->display;
  const int32_t before = d.dspDisplayMode;
  if (d.dspInvert == 1) {
    if (before == 0) d.dspDisplayMode = 4096;
    else if (before == 1) d.dspDisplayMode = 4097;
  } else {
    if (before == 4096) d.dspDisplayMode = 0;
    else if (before == 4097) d.dspDisplayMode = 1;
  }
  return before;
}

}  // extern "C"
