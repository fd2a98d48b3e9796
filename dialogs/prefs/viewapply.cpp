/* Applying the view options to windows: the dialog's settings written into
 * the page view of the window's current page (its map recomputed when the
 * zoom or orientation changed), then copied into the page views of all
 * pages of the window's document tree, or of every window of every
 * document, or only the one window refreshed with the redraw its changes
 * need. */
#include <algorithm>
#include <cmath>
#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "view_state.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

// Applying works in two stages. While the dialog is still open, applyToCurrentView reads the
// controls and writes them into one page view, which then serves as the source. After the dialog
// has closed, applyToWindow copies that source through a window's document tree by way of
// applyToPages, or refreshWindow alone redraws the one window. ViewPrefsState links the stages:
// its changes say which redraw is due, zoomFactor carries the zoom and resolutionFactor turns a
// zoom into a map scale, so the source has to be written before the spreading starts.
constexpr int32_t kHintDisplay = 1035, kHintColours = 1036, kHintSampling = 1045;
constexpr uint32_t kFastLoad = 0x10;
constexpr UINT kFrameMessage = 2224;
constexpr WPARAM kFrameColourChange = 70;
constexpr int32_t kLastSetKind = 9;

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Guards the cast to DocwinData: null and an object of another class both give null, and the
// callers stop on that before they use the window.
DocwinData* docwin(void* window) {
  return window != nullptr && OBJ_GetClass(window) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(window) : nullptr;
}

MplRect displayRect(const DocwinData* w) {
  const RECT client{w->clientRect.x0, w->clientRect.y0, w->clientRect.x1, w->clientRect.y1};
  MplRect disp{};
  MPL_WINtoDISP(&client, &disp);
  return disp;
}

// The client rectangle's right and bottom edges are exclusive (it is a
// window rectangle): its width is right - left, the width of the display
// rectangle made of it.
void clientSize(const DocwinData* w, int32_t* width, int32_t* height) {
  *width = w->clientRect.x1 - w->clientRect.x0;
  *height = w->clientRect.y1 - w->clientRect.y0;
}

// Gives a page view a new map for a zoom mode and scale, then passes it the window's size. The
// scale includes the resolution factor, so callers multiply it in first: a zoom of 150 % at a
// factor of 1/6 arrives as 0.25.
void recomputeMap(DocwinData* w, void* page, PageViewData* v, int32_t mode, double scale) {
  const MplRect disp = displayRect(w);
  float s = static_cast<float>(scale);
  // NaN or infinity becomes 1, so the map is not built from a scale that is no number.
  if (!std::isfinite(s)) s = 1.0f;
  VDS_SetMap(page, v, mode, s, nullptr, &disp);
  int32_t width = 0, height = 0;
  clientSize(w, &width, &height);
  VDS_SetDISPsize(page, width, height, v);
}

// The settings a page view takes from the source view.
void copySettings(PageViewData* t, const PageViewData* s, float zoom) {
  // Snap, grid, alignment and annotation mode are not among the copied settings; a page keeps its
  // own.
  DisplayBlock& d = t->display;
  const DisplayBlock& e = s->display;
  d.dspShowEraseOutlines = e.dspShowEraseOutlines;
  d.dspShowPasteOutlines = e.dspShowPasteOutlines;
  d.dspShowAnnotations = e.dspShowAnnotations;
  d.dspShowHotspots = e.dspShowHotspots;
  d.dspHairlines = e.dspHairlines;
  d.dspWireframes = e.dspWireframes;
  d.dspMonochrome = e.dspMonochrome;
  d.dspInvert = e.dspInvert;
  d.dspNegative = e.dspNegative;
  d.dspScaleToGrey = e.dspScaleToGrey;
  d.dspRowColumn = e.dspRowColumn;
  d.dspSample = e.dspSample;
  d.dspRotation = e.dspRotation;
  d.dspMirror = e.dspMirror;
  d.dspDisplayMode = e.dspDisplayMode;
  d.dspZoomMode = e.dspZoomMode;
  d.dspScale = e.dspScale;
  if (e.dspZoomMode == 2) {
    // A factor of the source becomes a factor zoom of its own.
    d.dspZoomMode = 7;
    // This zoom is without the resolution factor; applyToPages passes the product of both to the
    // map right after the copy.
    d.dspScale = zoom;
  }
  t->horzBar = s->horzBar;
  t->vertBar = s->vertBar;
  t->scrollStep = s->scrollStep;
  t->refWindow = s->refWindow;
  t->zoomStep = s->zoomStep;
  t->unitScale = s->unitScale;
}

// The walk over a level of the tree and the levels below it: sets and
// documents lead to their children, pages take the settings.
void applyToPages(DocwinData* w, void* node, const PageViewData* source, float zoom, double factor) {
  // An empty level is reported. The recursive call for a set without children ends here too, and
  // the walk then goes on with that set's next sibling.
  if (node == nullptr) {
    MSG_DispError_Named(-1, MSG_NO_FIRST_PAGE, MSG_NO_FIRST_PAGE, 0, 0, "viewpref", __LINE__);
    return;
  }
  for (void* n = node; n != nullptr; n = OBJ_GetNextSibling(n)) {
    if (OBJ_GetClass(n) == OBJCLASS_LAYER) continue;
    // A node of unknown kind is a page not yet read.
    const intptr_t kind = TSL_GetProperty(n, PROP_KIND);
    if (kind != DOC_KIND_UNKNOWN && kind <= kLastSetKind) {
      applyToPages(w, OBJ_GetFirstChild(n), source, zoom, factor);
      continue;
    }
    // A page that has no view in this window is resolved and loaded before a view is made for it.
    auto* t = static_cast<PageViewData*>(DOC_GetView(w, n));
    if (t == nullptr) {
      void* resolved = nullptr;
      DOC_ResolveUnknown(n, &resolved);
      DOC_LoadAllData(n);
      t = static_cast<PageViewData*>(DOC_NewView(w, n));
    }
    if (t == nullptr) {
      MSG_DispError_Named(-1, MSG_VIEW_ALLOC_FAILED, MSG_VIEW_ALLOC_FAILED, 0, 0, "viewpref", __LINE__);
      // This leaves only the present level; a caller one level up continues with its next sibling.
      return;
    }
    // The source already has its settings and map, and copying it onto itself would turn its zoom
    // mode 2 into 7.
    if (t == source) continue;
    copySettings(t, source, zoom);
    recomputeMap(w, n, t, t->display.dspZoomMode, factor * zoom);
  }
}

}  // namespace

// Needs the live controls, so it must run before the dialog is gone. The zoom, rotation and mirror
// steps only note that a new map is needed; it is computed once near the end, when the view
// already holds the new rotation and mirror.
void applyToCurrentView(HWND dialog, ViewPrefsState* state) {
  DocwinData* w = docwin(state->window);
  void* page = currentPage(w);
  auto* v = w != nullptr ? static_cast<PageViewData*>(DOC_GetView(w, page)) : nullptr;
  if (v == nullptr) return;
  DisplayBlock& d = v->display;
  const int pos = GetScrollPos(GetDlgItem(dialog, kZoomSlider), SB_CTL);
  // The slider is logarithmic and runs backwards: position 0 is a factor of 100, 500 is 1 and 1000
  // is 0.01.
  const double s = std::pow(10.0, (500 - pos) * 0.004);
  const double z = fieldNumber(dialog, kZoomField) / 100.0;
  const double factor = state->resolutionFactor;
  bool remap = false;
  int32_t mode = d.dspZoomMode;
  // The stored scale includes the resolution factor, and dividing gives back the plain zoom: 0.25
  // at 1/6 is 1.5. This value stands when no branch below sets another, for example when only the
  // rotation changes.
  double scale = d.dspScale / factor;
  // These modes carry no typed factor, so a new map is due only when the mode differs from the
  // view's present one.
  auto fixedMode = [&](int32_t m) {
    if (d.dspZoomMode != m) remap = true;
    mode = m;
  };
  if (checked(dialog, kZoomFactor)) {
    mode = 2;
    scale = z;
    remap = true;
  } else if (checked(dialog, kZoomOne)) {
    fixedMode(0);
  } else if (checked(dialog, kZoomActual)) {
    fixedMode(4);
  } else if (checked(dialog, kZoomWidth)) {
    fixedMode(5);
  } else if (checked(dialog, kZoomHeight)) {
    fixedMode(6);
  } else if (checked(dialog, kZoomFit)) {
    if (d.dspZoomMode != 1) {
      // Fitting starts from the whole page again.
      d.dspView = d.dspExtent;
      VDS_SetDISPloc(page, v);
      remap = true;
    }
    mode = 1;
  } else if (static_cast<float>(factor * s) != d.dspScale) {
    // Reached when none of the six zoom buttons is checked; the slider then decides. The product
    // is rounded to float before the comparison, so the extra digits of a double do not count as a
    // change.
    mode = 2;
    scale = s;
    remap = true;
  }
  const double step = fieldNumber(dialog, kScrollStep) / 100.0;
  // The step is a fraction: 15 typed gives 0.15, and an empty field, read as 0, gives the minimum
  // 0.001.
  v->scrollStep = static_cast<float>(std::clamp(step, 0.001, 1.0));
  int32_t turns = d.dspRotation;
  // The button ids are consecutive, so the offset is the number of quarter turns: kRot180 - kRot0
  // = 2.
  for (int id = kRot0; id <= kRot270; ++id)
    if (checked(dialog, id)) turns = id - kRot0;
  if (turns != d.dspRotation) {
    d.dspRotation = turns;
    remap = true;
  }
  // Has to stand before dspScaleToGrey is overwritten below: switching grey off shows only in the
  // old value, switching it on only in the box. The flag makes the end of this function create the
  // palette again.
  if (d.dspScaleToGrey != 0 || checked(dialog, kGrey)) {
    TSL_SetViewProperty(w, page, VPROP_PALETTE, 0);
    state->changes |= DLG_VIEW_PALETTE;
  }
  const int32_t mirror = checked(dialog, kMirror) ? 4 : 0;
  if (mirror != d.dspMirror) {
    d.dspMirror = mirror;
    remap = true;
  }
  d.dspInvert = checked(dialog, kInvert);
  // The stored value runs against the box: checked is 0, unchecked is 100.
  d.dspSample = checked(dialog, kSample) ? 0 : 100;
  d.dspNegative = checked(dialog, kNegative);
  d.dspScaleToGrey = checked(dialog, kGrey);
  d.dspRowColumn = checked(dialog, kRowColumn);
  v->horzBar = checked(dialog, kHorzBar);
  v->vertBar = checked(dialog, kVertBar);
  d.dspHairlines = checked(dialog, kHairlines);
  d.dspWireframes = checked(dialog, kWireframes);
  d.dspMonochrome = checked(dialog, kMonochrome);
  d.dspShowHotspots = checked(dialog, kHotspots);
  d.dspShowAnnotations = checked(dialog, kAnnotations);
  d.dspShowPasteOutlines = checked(dialog, kPasteOutlines);
  d.dspShowEraseOutlines = checked(dialog, kEraseOutlines);
  d.dspAnnotationMode = checked(dialog, kPlainText) ? 0 : 1;
  // A negative result leaves the display mode as it was.
  if (const int32_t colourMap = COM_GetColourMap(&d); colourMap >= 0) d.dspDisplayMode = colourMap;
  d.dspSnapToGrid = checked(dialog, kSnapGrid);
  d.dspSnapOrthogonal = checked(dialog, kSnapOrtho);
  d.dspGridDisplay = checked(dialog, kGridDisplay);
  d.dspGridColour = static_cast<int32_t>(viewPrefsExtra().gridColour);
  d.dspGridSize = viewPrefsExtra().gridSize;
  d.dspAlign = state->centreMode >= 1 && state->centreMode <= 9 ? state->centreMode : 5;
  void* raster = tarvex::tslViewGet<VPROP_RASTER_LAYER>(w, page);
  if ((state->changes & DLG_VIEW_RASTER_COLOUR) != 0 && raster != nullptr) {
    char text[81] = {};
    const LRESULT at = SendDlgItemMessage(dialog, kRastColour, CB_GETCURSEL, 0, 0);
    if (at >= 0) SendDlgItemMessage(dialog, kRastColour, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    char original[81] = {};
    MSG_LoadString(kOriginalColourMsg, original, sizeof original);
    int32_t index = std::string(text) == original ? kOwnColours : EGF_XlatSTRtoCOLOUR16(text);
    // Anything outside 0 to 15 falls back to 254, the layer's own colours.
    if (index < 0 || (index > 15 && index != kOwnColours)) index = kOwnColours;
    TSL_SetViewProperty(w, raster, VPROP_COLOUR, index);
    if (void* ref = COM_GetRefDocwin(); ref != nullptr) TSL_SetViewProperty(ref, raster, VPROP_COLOUR, index);
    state->changes |= DLG_VIEW_PALETTE;
  }
  if (remap) recomputeMap(w, page, v, mode, factor * scale);
  // Kept without the resolution factor, because applyToPages multiplies it in again.
  if ((state->changes & DLG_VIEW_ALL_PAGES) != 0) state->zoomFactor = static_cast<float>(scale);
  if ((state->changes & DLG_VIEW_PALETTE) != 0) DOC_CreatePalette(w, raster);
}

// The walk starts at the root of the tree the current page belongs to, so pages before the current
// one are reached as well. The owner is the window that receives the colour message.
void applyToWindow(ViewPrefsState* state, void* window, HWND owner, void* source) {
  DocwinData* w = docwin(window);
  auto* s = static_cast<const PageViewData*>(source);
  if (w == nullptr || s == nullptr) return;
  void* page = currentPage(w);
  void* start = OBJ_GetRoot(page);
  applyToPages(w, start, s, state->zoomFactor, state->resolutionFactor);
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (system != nullptr && (static_cast<uint32_t>(system->optMode) & kFastLoad) != 0) {
    // The window's colour state back to plain.
    VIW_SetColours(nullptr, 0, DOC_GetView(w, page));
    // Posted, not sent, so the call does not wait until the frame has handled it.
    PostMessage(owner, kFrameMessage, kFrameColourChange, 0);
  }
  refreshWindow(state, w);
}

// One source serves the windows of each document; applyToPages leaves out the view that is the
// source itself. Documents that cannot be fetched are passed over, and the list of windows is
// destroyed here after use.
void applyToAllWindows(ViewPrefsState* state, void* source) {
  const int32_t count = CFG_GetNumInWorkspace();
  for (int32_t i = 0; i < count; ++i) {
    void* document = nullptr;
    int32_t windows = 0;
    if (CFG_GetDocument(i, &document, &windows) != 0 || document == nullptr) continue;
    void* list = DOC_GetDocwins(document);
    if (list == nullptr) continue;
    for (uint16_t k = 0; k < OBJ_ListGetCount(list); ++k) {
      DocwinData* w = docwin(OBJ_ListGetObject(list, k));
      if (w != nullptr) applyToWindow(state, w, w->guiRef.window, source);
    }
    OBJ_DestroyObject(list);
  }
}

// Later hints replace earlier ones: with the display, sample and invert bits all set, the update
// runs with kHintColours. Scroll bars are switched before the update, so the redraw comes after
// the client area has its new size.
void refreshWindow(ViewPrefsState* state, void* window) {
  DocwinData* w = docwin(window);
  if (w == nullptr) return;
  const uint32_t f = state->changes;
  int32_t hint = 0;
  if ((f & DLG_VIEW_DISPLAY) != 0) hint = kHintDisplay;
  if ((f & DLG_VIEW_SAMPLE) != 0) hint = kHintSampling;
  void* page = currentPage(w);
  if ((f & DLG_VIEW_INVERT) != 0) {
    VDS_SetColourMap(w, page);
    const auto* v = static_cast<const PageViewData*>(DOC_GetView(w, page));
    VIW_SetColours(w->guiRef.window, v != nullptr && v->display.dspInvert != 0 ? 1 : 0, DOC_GetView(w, page));
    hint = kHintColours;
  }
  const auto* v = static_cast<const PageViewData*>(DOC_GetView(w, page));
  HWND view = tarvex::tslGet<PROP_WINDOW_HANDLE>(w);
  if ((f & DLG_VIEW_HORZBAR) != 0 && v != nullptr) ShowScrollBar(view, SB_HORZ, v->horzBar != 0);
  if ((f & DLG_VIEW_VERTBAR) != 0 && v != nullptr) ShowScrollBar(view, SB_VERT, v->vertBar != 0);
  const uint32_t redraw = DLG_VIEW_DISPLAY | DLG_VIEW_INVERT | DLG_VIEW_HORZBAR | DLG_VIEW_VERTBAR |
                          DLG_VIEW_OBJECTS | DLG_VIEW_SAMPLE;
  if ((f & redraw) != 0) VIW_UpdateWindow(w, hint);
}

}  // namespace tarvex::dlg
