/* Pages as they are viewed: turning a page or layer in a window, putting a
 * computed raster layer on a page in place of its base raster, and writing
 * a region of a page to a raster file (also for text recognition). */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages_internal.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvexplat/fs.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::obj::pages {
namespace {

// Turns views, swaps a page's base raster for a computed layer and draws page regions into raster
// files. TSL_PageSaveOverwrite and TSL_PageOverwrite check their input and hand the layer to
// replaceBaseRaster, whose placed flag then settles who owns it. TSL_PrepareRegionForOCR opens the
// output and leaves the drawing to TSL_RegionToFile, which sets up a temporary record and its
// display mapping before the pipeline writes to the stream. Window lists, records and headers
// obtained on the way are released here, on failure as well.
constexpr uint32_t kPermMergeable = 0x40000;  // permission bit 18: merged into a utility's result
constexpr float kPageUnit = 0.00083333335f;   // 1/1200 inch, the page unit
// A map's resolution above this is not used for a region; regionResolution then falls back to the
// default.
constexpr int32_t kLargestResolution = 100000;

}  // namespace

int32_t defaultResolution() {
  const SystemPrefs* prefs = systemPrefs();
  return prefs != nullptr && prefs->defaultLayerResolution > 0 ? prefs->defaultLayerResolution : 200;
}

void* windowOfView(void* page, void* view) {
  if (page == nullptr || view == nullptr) return nullptr;
  // The window noted in the view is tried first, but it counts only if it still shows this very
  // view for the page. Otherwise all windows of the page are searched.
  if (auto* w = tarvex::docGet<PROP_VIEW_WINDOW>(view); w != nullptr && DOC_GetView(w, page) == view)
    return w;
  void* windows = DOC_GetDocwins(page);
  void* found = nullptr;
  const uint16_t count = OBJ_ListGetCount(windows);
  for (uint16_t i = 0; i < count && found == nullptr; ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    if (DOC_GetView(w, page) == view) found = w;
  }
  // The list was obtained for this call and has to be destroyed whether or not a window was found.
  OBJ_DestroyObject(windows);
  return found;
}

// Views of a layer just put on the page in every window that shows it.
void giveViews(void* page, void* layer) {
  void* windows = DOC_GetDocwins(page);
  const uint16_t count = OBJ_ListGetCount(windows);
  for (uint16_t i = 0; i < count; ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    // A window without a view of the page gets no view of the layer either.
    if (DOC_GetView(w, page) != nullptr) DOC_NewView(w, layer);
  }
  OBJ_DestroyObject(windows);
}

// The return code and *placed answer different questions. If the edit layer at the end cannot be
// added, the result is -1 although the new raster is already on the page and *placed is true.
// Callers must therefore decide ownership by *placed, never by the return code.
int32_t replaceBaseRaster(void* page, PageViewData* view, ElsData* newLayer, int32_t operation, int32_t mode,
                          bool* placed) {
  *placed = false;
  if (asNode(page) == nullptr || newLayer == nullptr) return -1;
  ElsData* old = view != nullptr ? asLayer(view->rasterRefLayer) : nullptr;
  // The view's reference counts only while that layer is still a child of this page. Otherwise the
  // new layer is inserted with no predecessor and nothing is destroyed.
  if (old != nullptr && OBJ_GetParent(old) == page) {
    if (DOC_ReplaceLayer(newLayer, old) != 0) return -1;
    // Unlinked before it is destroyed, so that no sibling or parent is left pointing at a freed
    // layer.
    unlinkFromTree(hdr(old));
    OBJ_DestroyObject(old);
  } else if (OBJ_InsertObject(page, nullptr, newLayer) != 0) {
    return -1;
  }
  *placed = true;
  giveViews(page, newLayer);
  // After a replacement the view still refers to the destroyed layer. It has to name the new one
  // before anything reads the base raster through the view again.
  if (view != nullptr) view->rasterRefLayer = newLayer;
  const SystemPrefs* prefs = systemPrefs();
  if (operation >= 1 && operation <= 5 && prefs != nullptr && prefs->removeMergedLayers != 0) {
    void* c = OBJ_GetFirstChild(page);
    while (c != nullptr) {
      // The next sibling is fetched first because the present layer may be destroyed below.
      void* next = OBJ_GetNextSibling(c);
      ElsData* l = asLayer(c);
      // Only mergeable layers that are not deleted go, and never the new raster itself. In modes 4
      // and 64 a layer must also be shown: a hidden mergeable layer survives mode 4 but is removed
      // in mode 1.
      if (l != nullptr && l != newLayer && (l->permissions & kPermMergeable) != 0 && !isDeletedLayer(l) &&
          (DOC_GetViewProperty(nullptr, l, VPROP_SHOWN) != 0 || (mode != 4 && mode != 64))) {
        if (OBJ_RemoveObject(l) == nullptr) unlinkFromTree(hdr(l));
        OBJ_DestroyObject(l);
      }
      c = next;
    }
  }
  void* edit = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
  // The edit layer goes behind the last layer that is not deleted, which keeps it in front of the
  // deleted ones.
  if (edit == nullptr || OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), edit) != 0) {
    OBJ_DestroyObject(edit);
    MSG_LogMsg_Named(0, MSG_LAYER_ADD_FAILED, 0, 0, "pagereplace", __LINE__);
    return -1;
  }
  giveViews(page, edit);
  return 0;
}

namespace {

constexpr int64_t kMostRasterSide = UINT16_MAX;

// Both sides need a positive extent: a rectangle with x0 equal to x1 is refused, as is one with
// its corners swapped.
bool validRegion(const MplRect* r) { return r != nullptr && r->x0 < r->x1 && r->y0 < r->y1; }

// The resolution of a region's raster: that of the base raster shown in the
// view when the preferences say so, else the default layer resolution.
int32_t regionResolution(void* page, void* view) {
  const SystemPrefs* prefs = systemPrefs();
  PageViewData* pv = asPageView(view);
  // The base raster's own resolution needs the preference, a page view with a raster layer and a
  // window that shows that view. If one of these is missing, the default is used.
  if (prefs != nullptr && prefs->runtime3 != 0 && pv != nullptr && asLayer(pv->rasterRefLayer) != nullptr) {
    if (void* w = windowOfView(page, pv)) {
      const auto* map = tarvex::docViewGet<VPROP_MAP>(w, pv->rasterRefLayer);
      const int32_t y = map != nullptr ? MPL_GetYres(map) : 0;
      if (y > 0 && y <= kLargestResolution) return y;
    }
  }
  return defaultResolution();
}

}  // namespace
}  // namespace tarvex::obj::pages

extern "C" {

// Directions 1, 2 and 3 step the quarter-turn count back by one, on by one and on by two. A node
// gets a new view property and a new map, a layer only new values in its map. Another object is
// left alone and its class is returned.
TARVEX_API int32_t TSL_ObjectRotate(void* window, void* object, int32_t direction, const MplRect* mapArgument) {
  using namespace tarvex::obj;
  using namespace tarvex::obj::pages;
  if (window == nullptr || object == nullptr || mapArgument == nullptr) return -1;
  const intptr_t rotation = DOC_GetViewProperty(window, object, VPROP_ROTATION);
  if (rotation < 0 || rotation > 3) return -1;
  int32_t turned = 0;
  switch (direction) {
    // Adding 3 is stepping back by 1 without going negative: 0 becomes 3, and 2 becomes 1.
    case 1: turned = static_cast<int32_t>((rotation + 3) % 4); break;
    case 2: turned = static_cast<int32_t>((rotation + 1) % 4); break;
    case 3: turned = static_cast<int32_t>((rotation + 2) % 4); break;
    default: return -1;
  }
  if (DasData* node = asNode(object)) {
    DOC_SetViewProperty(window, node, VPROP_ROTATION, turned);
    void* view = DOC_GetView(window, node);
    const auto zoom = static_cast<int32_t>(DOC_GetViewProperty(window, node, VPROP_ZOOM_MODE));
    VDS_SetMap(node, view, zoom, 0.0f, nullptr, mapArgument);
    return 0;
  }
  if (ElsData* layer = asLayer(object)) {
    auto* map = tarvex::docViewGet<VPROP_MAP>(window, layer);
    if (map == nullptr) return -1;
    void* parent = OBJ_GetParent(layer);
    // Values 4 to 7 stand for the same turns on a mirrored page. Rotation 2 with direction 2 gives
    // 3, and 7 when the parent is mirrored.
    if (parent != nullptr && DOC_GetViewProperty(window, parent, VPROP_MIRROR) != 0) turned += 4;
    map->viewRotation = turned;
    map->pageRotation = turned;
    return 0;
  }
  return OBJ_GetClass(object);
}

TARVEX_API int32_t TSL_PageSaveOverwrite(SaveInfo* info) {
  using namespace tarvex::obj::pages;
  if (info == nullptr || info->page == nullptr || info->window == nullptr) return -1;
  ElsData* layer = asLayer(info->resultLayer);
  if (layer == nullptr || layer->loaded == 0 || asNode(info->page) == nullptr) return -1;
  // The view's turn, mirroring and inversion are cleared first, so that they are not applied to
  // the new raster when it is shown.
  for (int32_t property : {VPROP_ROTATION, VPROP_MIRROR, VPROP_INVERT, VPROP_NEGATIVE})
    DOC_SetViewProperty(info->window, info->page, property, 0);
  VDS_SetColourMap(info->window, info->page);
  // Release tells the caller whether the layer is still theirs to free. It is changed only once
  // the checks above have passed.
  info->release = 0;
  bool placed = false;
  const int32_t rc = replaceBaseRaster(info->page, asPageView(DOC_GetView(info->window, info->page)), layer, 1, 1,
                                       &placed);
  if (!placed) info->release = 1;  // still the caller's
  return rc;
}

TARVEX_API int32_t TSL_PageOverwrite(void* page, MergeDocwinData* record) {
  using namespace tarvex::obj;
  using namespace tarvex::obj::pages;
  if (record == nullptr || classOf(record) != OBJCLASS_MERGE_DOCWIN) return -1;
  ElsData* layer = asLayer(record->sourceLayer);
  if (layer == nullptr || layer->loaded == 0 || record->view == nullptr || asNode(page) == nullptr) return -1;
  // The record's source layer is cleared further down whenever it was placed, even if the call
  // returns -1, because TSL_UtilInfoFree would otherwise destroy a layer the page now owns.
  record->result = nullptr;
  bool placed = false;
  const int32_t rc =
      replaceBaseRaster(page, asPageView(record->view), layer, record->operation, record->mode, &placed);
  // Once on the page the layer is the page's: freeing the record leaves it.
  if (placed) record->sourceLayer = nullptr;
  return rc;
}

TARVEX_API int32_t TSL_RegionToFile(void* page, void* view, const MplRect* rectangle, int32_t format,
                                    int32_t variant, Stream* stream) {
  using namespace tarvex::obj::pages;
  if (asNode(page) == nullptr || !validRegion(rectangle) || stream == nullptr) return -1;
  const MplRect region = *rectangle;
  const int32_t resolution = regionResolution(page, view);
  void* window = windowOfView(page, view);
  RastHeaderObject* header = HEL_AllocateHeader();
  MergeDocwinData* record = TSL_UtilInfoAlloc();
  int32_t rc = -1;
  if (header != nullptr && record != nullptr) {
    record->page = page;
    record->window = window;
    if (void* active = COM_GetActiveDocwin(); active != nullptr && tarvex::obj::classOf(active) == OBJCLASS_DOCWIN)
      record->guiRef = static_cast<DocwinData*>(active)->guiRef;
    // The preparation takes a pointer it may write through, so it gets a copy, and region keeps
    // the corners that were asked for.
    MplRect prepared = region;
    if (COM_NewPrepElems(window, record, page, nullptr, &prepared, 2) == 0) {
      auto* dsp = tarvex::docViewGet<VPROP_DISPLAY>(record, page);
      if (dsp != nullptr) {
        // Scale is pixels per page unit. A resolution of 200 gives 200/1200, about 0.167, so a
        // width of 8.5 inches (10200 units) comes to about 1700 pixels.
        dsp->dspScale = static_cast<float>(resolution) * kPageUnit;
        dsp->dspDisplayMode = 0x4000;
        dsp->dspView = region;
        // The sum is formed in 64 bits because two large corners could overflow 32 bits before the
        // division.
        dsp->dspCentre = MplPoint{static_cast<int32_t>((static_cast<int64_t>(region.x0) + region.x1) / 2),
                                  static_cast<int32_t>((static_cast<int64_t>(region.y0) + region.y1) / 2)};
        dsp->dspZoomMode = 2;
        dsp->dspAlign = 0;
        // The mapping is handed dsp, so scale, view and centre have to be set before this call.
        MPL_PAGEtoDISP_Info(&region, &dsp->dspClipRect, dsp);
        // Both edges belong to the rectangle, hence the added 1: columns 0 to 1699 are 1700
        // pixels.
        const int64_t width = int64_t{dsp->dspClipRect.x1} - dsp->dspClipRect.x0 + 1;
        const int64_t height = int64_t{dsp->dspClipRect.y1} - dsp->dspClipRect.y0 + 1;
        dsp->dspWidth = static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX));
        dsp->dspHeight = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
        // A raster file holds at most 65,535 pixels a side: a larger region
        // (a client's corners far outside the page) is refused before any
        // line is drawn.
        const bool fits = width > 0 && height > 0 && width <= kMostRasterSide && height <= kMostRasterSide;
        // The size is tested first, so a refused region does not even cause the page to be loaded.
        if (fits && DOC_LoadAllData(page) == 0 &&
            PIL_SaveRastAsViewed(record, page, stream, header, nullptr, format, variant, 1, dsp, nullptr, nullptr,
                                 -1, 0) == 0)
          rc = 0;
      }
    }
  }
  OBJ_DestroyObject(record);
  HEL_FreeHeader(header);
  return rc;
}

TARVEX_API int32_t TSL_PrepareRegionForOCR(void* window, void* page, const MplRect* rectangle,
                                           int32_t rasterFormat, const FileSpec* file) {
  using namespace tarvex::obj::pages;
  // All arguments and the format are checked before the output is opened, so a bad request never
  // gets as far as the file.
  if (file == nullptr || asNode(page) == nullptr || !validRegion(rectangle)) return -1;
  int32_t format = 0;
  int32_t dataType = 0;
  int32_t flag = 0;
  if (CFG_CfgToHelHeader(rasterFormat, &format, &dataType, &flag) != 0 || format <= 0) return -1;
  tarvex::ReplacingFile out(*file);
  if (out.stream() == nullptr) return -1;
  // A null view is allowed: the region is then drawn without a window, at the default resolution.
  void* view = window != nullptr ? DOC_GetView(window, page) : nullptr;
  if (TSL_RegionToFile(page, view, rectangle, format, dataType, out.stream()) != 0) return -1;
  if (!out.commit()) return -1;
  // Sent only after the commit, so whoever is notified finds the finished file under its full
  // name.
  API_NotifyOCRRegion(window, out.fullName());
  return 0;
}

}  // extern "C"
