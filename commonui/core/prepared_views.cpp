/* Prepared views: printing, saving a view and the page utilities work on a
 * copy of what a document window shows. This file makes that copy (a view
 * of the page and its layers in another window object, showing the layers
 * of a selection choice), works out which choices make sense for a page,
 * fills and reads the combo box that offers them, and marks a page as
 * changed. */
#include <array>
#include <cstdint>

#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::com {
namespace {

constexpr int32_t kRoutine = 2802;

// The choice bits in the order a selection box lists them, with the text of
// each line.
struct BoxLine {
  uint32_t bit;
  uint32_t message;
};
constexpr std::array<BoxLine, 8> kBoxLines{{{COM_SEL_EXTRA, 2781},
                                            {COM_SEL_RASTER, 2782},
                                            {COM_SEL_PAGE, 2783},
                                            {COM_SEL_SHOWN, 2784},
                                            {COM_SEL_VISIBLE, 2785},
                                            {COM_SEL_EDIT, 2786},
                                            {COM_SEL_RASTERS, 2787},
                                            {COM_SEL_VECTORS, 2788}}};
constexpr int32_t kBeyondTable = 0x8000;
constexpr int32_t kBoxTextSize = 41;  // 40 characters and the terminator

// The bits of the lines the last filled box got, in line order.
struct SelBoxTable {
  std::array<uint32_t, kBoxLines.size()> bits{};
  size_t count = 0;
};
SelBoxTable& selBoxTable() {
  static SelBoxTable table;
  return table;
}

bool isRaster(void* layer) { return DOC_GetProperty(layer, PROP_KIND) == DOC_LAYER_RASTER; }
bool isVector(void* layer) {
  const intptr_t kind = DOC_GetProperty(layer, PROP_KIND);
  return kind >= 2 && kind <= 8;
}
bool isDeleted(void* layer) {
  const FileRecord* f = doc_FileRecordOf(layer);
  return f != nullptr && ACL_IsState(f, ACL_STATE_DELETED, 0) != 0;
}

// A layer's rectangle on the page (PAGE), empty when it has none.
MplRect layerRect(void* layer) {
  MplRect r;
  MPL_InitPageRect(&r);
  if (const auto* m = tarvex::docGet<PROP_EXTENT>(layer))
    r = MplRect{m->xmin, m->xmax, m->ymin, m->ymax};
  return r;
}

template <typename F>
void forEachLayer(void* page, F&& f) {
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c))
    if (OBJ_GetClass(c) == OBJCLASS_LAYER) f(c);
}

// Step 1: a view of the page and of each layer in the target.
bool makeViews(void* target, void* page) {
  if (DOC_NewView(target, page) == nullptr) return false;
  bool made = true;
  forEachLayer(page, [&](void* layer) { made = made && DOC_NewView(target, layer) != nullptr; });
  return made;
}

// Step 2: the source's display parameters, and each layer's map and
// display parameters, into the target's views.
void copyViewParameters(void* source, void* target, void* page) {
  DOC_SetViewProperty(target, page, VPROP_DISPLAY_COPY, DOC_GetViewProperty(source, page, VPROP_DISPLAY));
  forEachLayer(page, [&](void* layer) {
    DOC_SetViewProperty(target, layer, VPROP_MAP_COPY, DOC_GetViewProperty(source, layer, VPROP_MAP));
    DOC_SetViewProperty(target, layer, VPROP_DISPLAY_COPY, DOC_GetViewProperty(source, layer, VPROP_DISPLAY));
  });
}

bool shownIn(void* window, void* layer) { return DOC_GetViewProperty(window, layer, VPROP_SHOWN) != 0; }

struct Choice {
  void* source;
  void* target;
  void* page;
  MplRect rect;
};

// Shows in the target the layers the test picks (never a deleted one) and
// adds their rectangles to the choice's rectangle.
template <typename Pick>
void showPicked(Choice& c, Pick&& pick) {
  forEachLayer(c.page, [&](void* layer) {
    const bool shown = !isDeleted(layer) && pick(layer);
    DOC_SetViewProperty(c.target, layer, VPROP_SHOWN, shown ? 1 : 0);
    if (shown) {
      const MplRect r = layerRect(layer);
      MPL_AdjustMER(&c.rect, &r);
    }
  });
}

// Choice 4: the display rectangle on the page, with the source's layers
// that are shown and meet it.
bool chooseVisibleArea(Choice& c, const MplRect* displayRect) {
  MplRect disp;
  if (displayRect != nullptr) {
    disp = *displayRect;
  } else {
    const auto* clip = tarvex::docViewGet<VPROP_CLIP_RECT>(c.target, c.page);
    if (clip == nullptr) return false;
    disp = *clip;
  }
  const auto* display = tarvex::docViewGet<VPROP_DISPLAY>(c.source, c.page);
  if (display == nullptr || MPL_DISPtoPAGE_Info(&disp, &c.rect, display) != 0) return false;
  const MplRect area = c.rect;
  showPicked(c, [&](void* layer) {
    const MplRect r = layerRect(layer);
    return shownIn(c.source, layer) && MPL_RectsIntersect(&r, &area) != 0;
  });
  c.rect = area;
  return true;
}

// Choices 8 and 16: the source's active raster or edit layer alone.
bool chooseActive(Choice& c, ViewPropertyId property) {
  void* active = reinterpret_cast<void*>(DOC_GetViewProperty(c.source, c.page, property));
  bool found = false;
  forEachLayer(c.page, [&](void* layer) { found = found || layer == active; });
  if (!found || isDeleted(active)) return false;
  showPicked(c, [&](void* layer) { return layer == active; });
  c.rect = layerRect(active);
  return true;
}

int32_t failChoice(int32_t choice, uint32_t message) {
  MSG_DispError_Named(kRoutine, -1, message, choice, 0, "comprep", __LINE__);
  return -1;
}

// The window of a page view: the document window whose view of the page it is.
void* windowOfPageView(void* page, void* view) {
  void* windows = DOC_GetDocwins(page);
  void* found = nullptr;
  const uint16_t n = OBJ_ListGetCount(windows);
  for (uint16_t i = 0; i < n && found == nullptr; ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    if (DOC_GetView(w, page) == view) found = w;
  }
  if (windows != nullptr) OBJ_DestroyObject(windows);
  return found;
}

}  // namespace
}  // namespace tarvex::com

extern "C" {

TARVEX_API int32_t COM_NewPrepElems(void* source, void* target, void* page, const MplRect* displayRect,
                                    MplRect* pageRect, int32_t choice) {
  using namespace tarvex::com;
  if (target == nullptr || page == nullptr || !makeViews(target, page)) return -1;
  if (source == nullptr) return 0;
  copyViewParameters(source, target, page);
  Choice c{source, target, page, {}};
  MPL_InitPageRect(&c.rect);
  bool served = true;
  switch (choice) {
    case COM_SEL_PAGE: showPicked(c, [](void*) { return true; }); break;
    case COM_SEL_SHOWN: showPicked(c, [&](void* layer) { return shownIn(source, layer); }); break;
    case COM_SEL_VISIBLE: served = chooseVisibleArea(c, displayRect); break;
    case COM_SEL_RASTER: served = chooseActive(c, VPROP_RASTER_LAYER); break;
    case COM_SEL_EDIT: served = chooseActive(c, VPROP_EDIT_LAYER); break;
    case COM_SEL_RASTERS:
      showPicked(c, [&](void* layer) { return isRaster(layer) && shownIn(source, layer); });
      break;
    case COM_SEL_VECTORS:
      showPicked(c, [&](void* layer) { return !isRaster(layer) && shownIn(source, layer); });
      break;
    default: return failChoice(choice, MSG_UNKNOWN_TEST_CASE);
  }
  if (!served) return failChoice(choice, MSG_PREPARE_FAILED);
  if (pageRect != nullptr) *pageRect = c.rect;
  else DOC_SetViewProperty(target, page, VPROP_EXTENT, reinterpret_cast<intptr_t>(&c.rect));
  return 0;
}

TARVEX_API uint32_t COM_BuildSelMask(void* page, void* view) {
  using namespace tarvex::com;
  uint32_t mask = COM_SEL_PAGE;
  if (page == nullptr || view == nullptr || OBJ_GetClass(view) != OBJCLASS_PAGE_VIEW) return mask;
  const auto* v = static_cast<const PageViewData*>(view);
  if (v->vectorRefLayer != nullptr) mask |= COM_SEL_EDIT;
  if (v->rasterRefLayer != nullptr) mask |= COM_SEL_RASTER;
  void* window = windowOfPageView(page, view);
  int rasters = 0, vectors = 0, shown = 0, hidden = 0;
  bool rasterShown = false, vectorShown = false;
  forEachLayer(page, [&](void* layer) {
    if (isDeleted(layer)) return;
    const bool on = window != nullptr && shownIn(window, layer);
    (on ? shown : hidden)++;
    if (isRaster(layer)) {
      ++rasters;
      rasterShown = rasterShown || on;
    } else if (isVector(layer)) {
      ++vectors;
      vectorShown = vectorShown || on;
    }
  });
  if (rasterShown && (rasters > 1 || vectors > 0)) mask |= COM_SEL_RASTERS;
  if (vectorShown && (vectors > 1 || rasters > 0)) mask |= COM_SEL_VECTORS;
  if (shown > 0) {
    mask |= COM_SEL_VISIBLE;
    if (hidden > 0) mask |= COM_SEL_SHOWN;
  }
  return mask;
}

TARVEX_API int32_t COM_LoadSelBox(HWND dialog, int32_t control, uint32_t mask, uint32_t chosen) {
  using namespace tarvex::com;
  if (GetDlgItem(dialog, control) == nullptr) return -1;
  SelBoxTable& table = selBoxTable();
  table = SelBoxTable{};
  LRESULT first = CB_ERR, pick = CB_ERR;
  for (const BoxLine& line : kBoxLines) {
    if ((mask & line.bit) == 0) continue;
    char text[kBoxTextSize] = {};
    MSG_LoadString(line.message, text, sizeof text);
    const LRESULT at = SendDlgItemMessage(dialog, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) break;
    table.bits[table.count++] = line.bit;
    if (first == CB_ERR) first = at;
    if (line.bit == chosen) pick = at;
  }
  SendDlgItemMessage(dialog, control, CB_SETCURSEL, static_cast<WPARAM>(pick != CB_ERR ? pick : first), 0);
  return 0;
}

TARVEX_API int32_t COM_GetSelBox(HWND dialog, int32_t control) {
  using namespace tarvex::com;
  if (GetDlgItem(dialog, control) == nullptr) return -1;
  const LRESULT at = SendDlgItemMessage(dialog, control, CB_GETCURSEL, 0, 0);
  if (at < 0) return -1;
  const SelBoxTable& table = selBoxTable();
  if (static_cast<size_t>(at) >= table.count) return kBeyondTable;
  return static_cast<int32_t>(table.bits[static_cast<size_t>(at)]);
}

TARVEX_API void COM_SetDirtyFlags(void* window, int32_t isNew) {
  using namespace tarvex::com;
  void* page = tarvex::docGet<PROP_CURRENT_PAGE>(window);
  if (page == nullptr) return;
  const int32_t database = COM_IsDBIStartup();
  ACL_SetState(doc_FileRecordOf(page), ACL_STATE_MODIFIED, database);
  if (auto* list = tarvex::docGet<PROP_COMPONENT_LIST>(page))
    ACL_SetState(&list->file, ACL_STATE_MODIFIED, database);
  void* layer = tarvex::docViewGet<VPROP_EDIT_LAYER>(window, page);
  if (layer != nullptr) ACL_SetState(doc_FileRecordOf(layer), isNew != 0 ? ACL_STATE_NEW : ACL_STATE_MODIFIED, database);
}

}  // extern "C"
