// The window procedures of the view library and the commands of a document
// window: every message goes first to the editing tools; the window paints,
// refits when resized, scrolls (its scroll bars show while the page is
// larger than the window), zooms (fit, 1:1, whole width or height, true
// size, double and half), repaints, inverts, toggles the reference window,
// measuring mode and the display switches (mirror, sampling, negative, grey,
// row and column, and how vector layers are drawn: wireframe, hairline,
// monochrome),
// runs the page utilities with the values the page offers, opens the
// raster resize and raster operations dialogs and runs the layer commands
// (layers.cpp). Also the reference window.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex22.h"
#include "tarvex_commands.h"
#include "viewlib_internal.h"
#include "tarvex_properties.h"

namespace tarvex::viw {

namespace {

struct ZoomCommand {
  WPARAM command;
  int32_t mode;
};
// Fit, 1:1 (pixel size), whole width, whole height, true size.
constexpr ZoomCommand kZoomCommands[] = {{1125, 1}, {1126, 0}, {1127, 5}, {1128, 6}, {1129, 4}};

constexpr WPARAM kDoubleScale = 1134;
constexpr WPARAM kHalveScale = 1135;
constexpr WPARAM kRepaint = 1130;
constexpr WPARAM kInvert = 1131;
constexpr WPARAM kReferenceWindow = 1136;
// The reference window's width and height when it opens.
constexpr int kReferenceSide = 256;
// Printing: fax, print, print of the part shown.
constexpr WPARAM kFax = 1031;
constexpr WPARAM kPrint = 1032;
constexpr WPARAM kPrintShown = 1054;

// Page utility commands and the operation of each.
struct UtilityCommand {
  WPARAM command;
  int32_t operation;
};
constexpr UtilityCommand kUtilityCommands[] = {{1326, 4}, {1328, 3}, {1330, 5}, {1331, 2}, {1334, 1}};

// The display switches of the View menu: measuring mode, mirror, sampling,
// negative and grey scaling, each checked by the rule of its command while
// the view property it toggles is on.
constexpr WPARAM kMeasure = 1141;
constexpr WPARAM kMirror = 1151;
constexpr WPARAM kSample = 1152;
constexpr WPARAM kNegative = 1153;
constexpr WPARAM kScaleToGrey = 1160;
constexpr int32_t kMirrored = 4;      // dspMirror of a mirrored view
constexpr int32_t kUnsampled = 100;   // dspSample of a view that does not sample
// The vector drawing switches and the view property each turns on and
// off; the element engine reads them from the view's display block.
struct VectorSwitch {
  WPARAM command;
  ViewPropertyId property;
};
constexpr VectorSwitch kVectorSwitches[] = {{IDM_VIEW_HAIRLINE, VPROP_HAIRLINES},
                                            {IDM_VIEW_WIREFRAME, VPROP_WIREFRAMES},
                                            {IDM_VIEW_MONOCHROME, VPROP_MONOCHROME}};

// The view library's own commands that open the raster resize and the
// raster operations dialogs.
constexpr WPARAM kResizeDialog = 1333;
constexpr WPARAM kOperationsDialog = 1329;

PageViewData* viewOf(DocwinData* r) { return static_cast<PageViewData*>(pageViewOf(r, r->currentPage)); }

// The base raster of the window's page (view property 19) and its map.
void* baseRasterOf(DocwinData* r) {
  return r->currentPage != nullptr ? tarvex::docViewGet<VPROP_RASTER_LAYER>(r, r->currentPage) : nullptr;
}
MapRecord* mapOf(DocwinData* r, void* layer) {
  return layer != nullptr ? tarvex::docViewGet<VPROP_MAP>(r, layer) : nullptr;
}

// The values a page utility runs with, as the page offers them: the
// measured skew, the ink range, the configured despeckle size, the base
// raster's resolution. False when the page offers none.
bool fillUtility(DocwinData* r, MergeDocwinData* m, int32_t operation) {
  void* base = baseRasterOf(r);
  const MapRecord* map = mapOf(r, base);
  switch (operation) {
    case 3: {  // deskew
      double largest = 0.0, angle = 0.0;
      if (TSL_PageDeskewMaxAngle(r->currentPage, &largest, m->view) != 0) return false;
      if (TSL_PageDeskewGuess(&angle, largest, m->view) != 0 || !std::isfinite(angle)) return false;
      m->angle = static_cast<float>(angle);
      return true;
    }
    case 4: {  // despeckle
      const auto* prefs = static_cast<const UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, 0));
      if (prefs == nullptr) return false;
      m->despeckleSize = prefs->despeckleSize;
      return true;
    }
    case 5: {  // crop to the ink
      uint32_t range[4] = {};
      if (map == nullptr || TSL_PageAutoCropRange(range, m->view) != 0) return false;
      auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(base);
      const RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
      if (info == nullptr || info->height <= 0) return false;
      const int64_t bottom = int64_t{info->height} - 1 - range[3];
      if (range[1] < range[0] || bottom < range[2]) return false;
      const MplRect comp{static_cast<int32_t>(range[0]), static_cast<int32_t>(range[1]),
                         static_cast<int32_t>(range[2]), static_cast<int32_t>(bottom)};
      return MPL_COMPtoPAGE(&comp, &m->cropRect, map) == 0;
    }
    case 2:  // raster at the base raster's resolution
      if (map == nullptr || MPL_GetXres(map) <= 0 || MPL_GetYres(map) <= 0) return false;
      m->xResolution = MPL_GetXres(map);
      m->yResolution = MPL_GetYres(map);
      return true;
    default:  // merge
      return true;
  }
}

LRESULT runPageUtility(DocwinData* r, int32_t operation) {
  if (r->currentPage == nullptr) return 0;
  MergeDocwinData* m = TSL_UtilInfoAlloc();
  if (m == nullptr) return 0;
  m->window = r;
  m->page = r->currentPage;
  m->view = viewOf(r);
  m->guiRef = r->guiRef;
  int32_t result = -1;
  if (fillUtility(r, m, operation)) result = TSL_RasterUtility(r, m, operation);
  OBJ_DestroyObject(m);
  if (result == 0 && extraOf(r) != nullptr) invalidate(r, kRedrawData);
  return result == 0 ? 1 : 0;
}

// The raster operations dialog's map becomes the base raster's, and its
// display settings the page view's, shown at the new scale.
LRESULT rasterOperations(DocwinData* r) {
  MapRecord* current = mapOf(r, baseRasterOf(r));
  PageViewData* v = viewOf(r);
  if (current == nullptr || v == nullptr) return 0;
  MapRecord map = *current;
  DisplayBlock display = v->display;
  RasterOperationsRequest request{r, &map, &display};
  if (DLG_RasterOperationsDialog(&r->guiRef, &request) != 0) return 0;
  MPL_SetResolution(MPL_GetXres(&map), MPL_GetYres(&map), 1, MPL_GetCOMPRotation(current), current);
  v->display.dspNegative = display.dspNegative;
  v->display.dspSample = display.dspSample;
  v->display.dspRotation = display.dspRotation;
  v->display.dspMirror = display.dspMirror;
  v->display.dspAspect = display.dspAspect;
  float allowed = display.dspScale;
  MPL_CheckScale(display.dspScale, &allowed);
  zoom(r, 2, allowed);
  return 1;
}

// Steps of a scroll bar over the part of the page that lies outside the
// window.
constexpr int kScrollSteps = 1000;

// One scroll bar: a range while the page is longer than the visible part
// along it, none (it disappears) while the whole page shows.
void setScrollBar(HWND window, int bar, int64_t page0, int64_t page1, int64_t seen0, int64_t seen1) {
  const int64_t page = page1 - page0, seen = seen1 - seen0;
  if (seen <= 0 || page <= seen) {
    SetScrollRange(window, bar, 0, 0, TRUE);
    return;
  }
  const int64_t position = std::clamp<int64_t>((seen0 - page0) * kScrollSteps / (page - seen), 0, kScrollSteps);
  SetScrollRange(window, bar, 0, kScrollSteps, FALSE);
  SetScrollPos(window, bar, static_cast<int>(position), TRUE);
}

// The zoom mode a resize keeps: the fitting modes fit again, 1:1 and the
// actual size keep their mode (their scale does not depend on the window),
// the others keep the visible area.
int32_t resizeMode(const PageViewData* v) {
  const int32_t m = v->display.dspZoomMode;
  return (m == 0 || m == 1 || m == 4 || m == 5 || m == 6) ? m : 8;
}

void refit(DocwinData* r, int width, int height, int32_t mode) {
  noteClientArea(r, width, height);
  PageViewData* v = viewOf(r);
  if (v != nullptr && width > 0 && height > 0) {
    const int32_t m = mode < 0 ? resizeMode(v) : mode;
    // Keeping the visible area keeps its scale: the window shows more or
    // less of the page around the same centre (fitting the old visible area
    // into the new size would change the scale).
    if (m == 8)
      fitDisplay(r, r->currentPage, v, 2, v->display.dspScale, width, height);
    else
      fitDisplay(r, r->currentPage, v, m, 0.0f, width, height);
  }
  updateScrollBars(r);
  makeBitmap(r);
  invalidate(r, kRedrawDisplay);
}

LRESULT paintMessage(HWND window, DocwinData* r) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (r != nullptr) paintWindow(r, dc);
  if (IsWindow(window)) EndPaint(window, &ps);
  return 0;
}

int32_t scrollAction(WPARAM w) {
  const int32_t code = LOWORD(w);
  return code <= 3 ? code : -1;  // line up, line down, page up, page down
}

// The start of the visible area along a bar and its length, and the
// page's, in page units.
struct Along {
  int64_t page0, page, seen0, seen;
};
Along alongBar(const PageViewData* v, bool across) {
  const MplRect& p = v->display.dspExtent;
  const MplRect& s = v->display.dspView;
  const int64_t p0 = across ? std::min(p.x0, p.x1) : std::min(p.y0, p.y1);
  const int64_t p1 = across ? std::max(p.x0, p.x1) : std::max(p.y0, p.y1);
  const int64_t s0 = across ? std::min(s.x0, s.x1) : std::min(s.y0, s.y1);
  const int64_t s1 = across ? std::max(s.x0, s.x1) : std::max(s.y0, s.y1);
  return Along{p0, p1 - p0, s0, s1 - s0};
}

// The thumb of a bar dragged to a position (0 to kScrollSteps): the view
// moves so that the part of the page before the visible area is that
// share of the part that does not show. The view moves by window pixels;
// how many page units a pixel is comes out of the first move (the visible
// area's length is only an estimate of it), so a second move corrects
// the first.
void scrollToPosition(DocwinData* r, int bar, int position) {
  PageViewData* v = viewOf(r);
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  if (v == nullptr || w <= 0 || h <= 0) return;
  const bool across = bar == SB_HORZ;
  Along a = alongBar(v, across);
  if (a.seen <= 0 || a.page <= a.seen) return;
  const int64_t wanted = a.page0 + (a.page - a.seen) * std::clamp(position, 0, kScrollSteps) / kScrollSteps;
  double pixelsPerUnit = static_cast<double>(across ? w : h) / static_cast<double>(a.seen);
  bool moved = false;
  for (int round = 0; round < 8 && wanted != a.seen0; ++round) {
    int32_t step = mpl_Int64ToInt32Sat(std::llround(static_cast<double>(wanted - a.seen0) * pixelsPerUnit));
    if (step == 0) step = wanted > a.seen0 ? 1 : -1;
    VDS_MoveDISPloc(r->currentPage, across ? step : 0, across ? 0 : step, v);
    moved = true;
    const Along now = alongBar(v, across);
    if (now.seen0 == a.seen0) {
      // Too short a move to show: a longer one.
      pixelsPerUnit *= 2.0;
      continue;
    }
    // At either end of the page a view past the end shows the end.
    const bool end = (wanted == a.page0 && now.seen0 <= wanted) || (wanted == a.page0 + a.page - a.seen && now.seen0 >= wanted);
    if (!end && std::llabs(now.seen0 - wanted) >= std::llabs(a.seen0 - wanted)) {
      // The view moves in steps: a step that brings it no nearer is taken
      // back (else each request would jump between the two sides).
      VDS_MoveDISPloc(r->currentPage, across ? -step : 0, across ? 0 : -step, v);
      break;
    }
    pixelsPerUnit = static_cast<double>(step) / static_cast<double>(now.seen0 - a.seen0);
    if (!(pixelsPerUnit > 0.0)) break;
    a = now;
  }
  if (!moved) return;
  updateScrollBars(r);
  invalidate(r, 0);
}

// The record of the reference window and the window it follows.
RefDocwinData* referenceOf(HWND window) {
  State& s = state();
  return window != nullptr && window == s.referenceWindow ? s.reference : nullptr;
}

void referenceFollow(RefDocwinData* ref, DocwinData* source) {
  if (ref == nullptr) return;
  ref->docwin = source;
  void* page = source != nullptr ? source->currentPage : nullptr;
  ref->currentPage = page;
  if (page == nullptr) return;
  void* view = pageViewOf(ref, page);
  if (view == nullptr) view = DOC_NewView(ref, page);
  int w = 0, h = 0;
  clientSize(ref->guiRef.window, &w, &h);
  if (view != nullptr && w > 0 && h > 0) {
    const MplRect disp{0, w - 1, 0, h - 1};
    VDS_SetRefMap(page, view, &disp);
  }
  if (IsWindow(ref->guiRef.window)) InvalidateRect(ref->guiRef.window, nullptr, FALSE);
}

LRESULT referenceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RefDocwinData* ref = referenceOf(window);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      int w = 0, h = 0;
      clientSize(window, &w, &h);
      if (ref != nullptr) paintPage(ref, ref->currentPage, dc, w, h, false, nullptr);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SIZE:
      if (ref != nullptr) referenceFollow(ref, static_cast<DocwinData*>(ref->docwin));
      return 0;
    case WM_DESTROY:
      if (ref != nullptr) {
        State& s = state();
        s.referenceWindow = nullptr;
        ref->guiRef.window = nullptr;
        DOC_DestroyViews(ref, 0);
        OBJ_DestroyObject(ref);  // its destroy step lets it go: the window is gone
        s.reference = nullptr;
      }
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void referenceLetGo(DocwinData* r) {
  State& s = state();
  if (s.reference == nullptr || r == nullptr || s.reference->docwin != r) return;
  referenceFollow(s.reference, nullptr);
  if (IsWindow(s.referenceWindow)) InvalidateRect(s.referenceWindow, nullptr, FALSE);
}

void updateScrollBars(DocwinData* r) {
  HWND window = r->guiRef.window;
  if (!IsWindow(window)) return;
  const PageViewData* v = viewOf(r);
  if (v == nullptr) {
    SetScrollRange(window, SB_HORZ, 0, 0, TRUE);
    SetScrollRange(window, SB_VERT, 0, 0, TRUE);
    return;
  }
  const MplRect& page = v->display.dspExtent;
  const MplRect& seen = v->display.dspView;
  setScrollBar(window, SB_HORZ, std::min(page.x0, page.x1), std::max(page.x0, page.x1), std::min(seen.x0, seen.x1),
               std::max(seen.x0, seen.x1));
  setScrollBar(window, SB_VERT, std::min(page.y0, page.y1), std::max(page.y0, page.y1), std::min(seen.y0, seen.y1),
               std::max(seen.y0, seen.y1));
}

namespace {

// The centre along one axis that keeps the page in the window: a page
// shorter than the visible area lies in its middle, as fitting places it;
// a longer one covers it from edge to edge.
int64_t keptCentre(int64_t page0, int64_t page1, int64_t seen0, int64_t seen1, int64_t centre) {
  if (page1 <= page0) return centre;
  if (seen1 - seen0 >= page1 - page0) return (page0 + page1) / 2;
  if (seen0 < page0) return centre + (page0 - seen0);
  if (seen1 > page1) return centre - (seen1 - page1);
  return centre;
}

// After a zoom by a factor the visible area keeps its centre, which after
// scrolling may lie where the page, now smaller, leaves the window partly
// empty: the view moves back over the page.
void keepPageInView(DocwinData* r, PageViewData* v) {
  DisplayBlock& d = v->display;
  const MplRect& p = d.dspExtent;
  const MplRect& s = d.dspView;
  const int64_t cx = keptCentre(std::min(p.x0, p.x1), std::max(p.x0, p.x1), std::min(s.x0, s.x1),
                                std::max(s.x0, s.x1), d.dspCentre.x);
  const int64_t cy = keptCentre(std::min(p.y0, p.y1), std::max(p.y0, p.y1), std::min(s.y0, s.y1),
                                std::max(s.y0, s.y1), d.dspCentre.y);
  if (cx == d.dspCentre.x && cy == d.dspCentre.y) return;
  d.dspCentre = MplPoint{mpl_Int64ToInt32Sat(cx), mpl_Int64ToInt32Sat(cy)};
  VDS_SetDISPloc(r->currentPage, v);
}

// Measuring mode on or off: the tools then draw and measure without
// storing anything. A tool that the new mode does not allow is put down.
void toggleMeasuring(DocwinData* r) {
  ToolTemplate* t = r->toolTemplate;
  if (t == nullptr) return;
  t->measuring = t->measuring != 0 ? 0 : 1;
  void* layer = r->currentPage != nullptr ? tarvex::docViewGet<VPROP_EDIT_LAYER>(r, r->currentPage) : nullptr;
  if (t->toolCommand != 0 && EDT_CheckPermsByTool(r, layer, t->toolCommand, t->measuring != 0 ? 2 : 1) == 0)
    EDT_DeselectTool(&r->guiRef, layer);
  COM_UpdateMeasurementWnd();
}

// One display switch of the View menu, when its rule lets it run now.
LRESULT toggleDisplay(DocwinData* r, WPARAM id) {
  if ((TSL_TestCommand(r, static_cast<int32_t>(id), 8) & 1u) == 0) return 0;
  if (id == kMeasure) {
    toggleMeasuring(r);
    COM_UI_Refresh(r);
    return 1;
  }
  PageViewData* v = viewOf(r);
  if (v == nullptr) return 0;
  DisplayBlock& d = v->display;
  switch (id) {
    case kMirror:
      // The map changes with the mirror: the view is laid out again.
      d.dspMirror = d.dspMirror == kMirrored ? 0 : kMirrored;
      VIW_UpdateWindow(r, kRedrawDisplay);
      break;
    case kSample:
      d.dspSample = d.dspSample == 0 ? kUnsampled : 0;
      invalidate(r, kRedrawSampling);
      break;
    case kNegative:
      DOC_SetViewProperty(r, r->currentPage, VPROP_NEGATIVE, -1);
      invalidate(r, kRedrawColours);
      break;
    case IDM_VIEW_DISPROWCOL:
      DOC_SetViewProperty(r, r->currentPage, VPROP_ROW_COLUMN, -1);
      invalidate(r, kRedrawDisplay);
      break;
    case IDM_VIEW_HAIRLINE:
    case IDM_VIEW_WIREFRAME:
    case IDM_VIEW_MONOCHROME: {
      int32_t property = 0;
      for (const VectorSwitch& s : kVectorSwitches)
        if (s.command == id) property = s.property;
      const intptr_t on = DOC_GetViewProperty(r, r->currentPage, property) != 0 ? 0 : 1;
      DOC_SetViewProperty(r, r->currentPage, property, on);
      // One colour: the colour mapping of the display follows the switch.
      if (property == VPROP_MONOCHROME)
        if (const int32_t mode = COM_GetColourMap(&d); mode >= 0)
          DOC_SetViewProperty(r, r->currentPage, VPROP_DISPLAY_MODE, mode);
      invalidate(r, kRedrawColours);
      break;
    }
    default:  // grey scaling: the palette is made again for it
      DOC_SetViewProperty(r, r->currentPage, VPROP_SCALE_TO_GREY, -1);
      DOC_SetViewProperty(r, r->currentPage, VPROP_PALETTE, 0);
      DOC_CreatePalette(r, baseRasterOf(r));
      invalidate(r, kRedrawColours);
      break;
  }
  COM_UI_Refresh(r);
  return 1;
}

}  // namespace

int32_t zoom(DocwinData* r, int32_t mode, float scale) {
  return zoomAbout(r, mode, scale, nullptr);
}

int32_t zoomAbout(DocwinData* r, int32_t mode, float scale, const POINT* pointer) {
  PageViewData* v = viewOf(r);
  // A scale is laid out for the whole window: scroll bars shown for the
  // old scale would make the window smaller, and the page, which may now
  // fit, would keep them. They come back below when it does not fit.
  if (v != nullptr && mode == 2 && IsWindow(r->guiRef.window)) {
    SetScrollRange(r->guiRef.window, SB_HORZ, 0, 0, TRUE);
    SetScrollRange(r->guiRef.window, SB_VERT, 0, 0, TRUE);
  }
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  if (v == nullptr || w <= 0 || h <= 0) return -1;
  const float before = v->display.dspScale;
  const int32_t result = fitDisplay(r, r->currentPage, v, mode, scale, w, h);
  if (result == 0 && mode == 2) {
    // The page point under the pointer stays there: the view moves by the
    // pointer's distance from the window's centre, grown as the scale grew.
    if (pointer != nullptr && before > 0.0f && v->display.dspScale != before) {
      const double grown = static_cast<double>(v->display.dspScale) / static_cast<double>(before) - 1.0;
      const int32_t dx = mpl_Int64ToInt32Sat(std::llround((pointer->x - w / 2) * grown));
      const int32_t dy = mpl_Int64ToInt32Sat(std::llround((pointer->y - h / 2) * grown));
      if (dx != 0 || dy != 0) VDS_MoveDISPloc(r->currentPage, dx, dy, v);
    }
    keepPageInView(r, v);
  }
  updateScrollBars(r);
  invalidate(r, kRedrawDisplay);
  return result;
}

// Doubles or halves the scale within the map library's limits, about the
// pointer's place in the window when one is given.
int32_t rescale(DocwinData* r, float factor, const POINT* pointer) {
  PageViewData* v = viewOf(r);
  if (v == nullptr) return -1;
  float wanted = v->display.dspScale * factor;
  if (!std::isfinite(wanted) || wanted <= 0.0f) return -1;
  float allowed = wanted;
  MPL_CheckScale(wanted, &allowed);
  return zoomAbout(r, 2, allowed, pointer);
}

// The wheel: turned, it scrolls up and down; with Shift, sideways; with
// Ctrl, it zooms in (away from the user) or out about the pointer, a
// notch doubling or halving the scale as the View menu's commands do.
// Each notch scrolls as far as three clicks on a scroll bar's arrow.
constexpr int kWheelNotch = 120;
constexpr int kLinesPerNotch = 3;

void wheel(DocwinData* r, HWND window, WPARAM wParam, LPARAM lParam) {
  const int delta = static_cast<int16_t>(HIWORD(wParam));
  const int notches = delta / kWheelNotch != 0 ? delta / kWheelNotch : (delta > 0 ? 1 : -1);
  if (delta == 0) return;
  const WORD keys = LOWORD(wParam);
  if (keys & MK_CONTROL) {
    POINT at{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    ScreenToClient(window, &at);
    for (int i = 0; i < std::abs(notches); ++i) rescale(r, notches > 0 ? 2.0f : 0.5f, &at);
    COM_UI_Refresh(r);
    return;
  }
  const int32_t bar = (keys & MK_SHIFT) ? SB_HORZ : SB_VERT;
  int low = 0, high = 0;
  GetScrollRange(window, bar, &low, &high);
  if (high <= low) return;  // the whole page shows that way
  for (int i = 0; i < std::abs(notches) * kLinesPerNotch; ++i) {
    int32_t moved = 0;
    VIW_ScrollBarAdjust(bar, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0, r, &moved);
  }
  // The wheel stops at the page's edge.
  if (PageViewData* v = viewOf(r)) {
    keepPageInView(r, v);
    updateScrollBars(r);
  }
}

LRESULT command(DocwinData* r, WPARAM id) {
  for (const ZoomCommand& z : kZoomCommands)
    if (z.command == id) {
      zoom(r, z.mode, 0.0f);
      return 1;
    }
  switch (id) {
    case kDoubleScale:
      rescale(r, 2.0f, nullptr);
      return 1;
    case kHalveScale:
      rescale(r, 0.5f, nullptr);
      return 1;
    case kRepaint:
      invalidate(r, 0);
      return 1;
    case kInvert:
      r->inverted = r->inverted != 0 ? 0 : 1;
      invalidate(r, kRedrawColours);
      return 1;
    case kReferenceWindow: {
      WindowExtra* e = extraOf(r);
      VIW_ReferenceWin(r->frame, e != nullptr ? e->mdiClient : nullptr);
      return 1;
    }
    case kFax:
      PRN_Fax(&r->guiRef, r);
      return 1;
    case kPrint:
      PRN_Print(r, 0);
      return 1;
    case kMeasure:
    case kMirror:
    case kSample:
    case kNegative:
    case kScaleToGrey:
    case IDM_VIEW_DISPROWCOL:
    case IDM_VIEW_HAIRLINE:
    case IDM_VIEW_WIREFRAME:
    case IDM_VIEW_MONOCHROME:
      return toggleDisplay(r, id);
    case kPrintShown: {
      // The part of the page the window shows, in page coordinates.
      const auto* d = tarvex::docViewGet<VPROP_DISPLAY>(r, r->currentPage);
      if (r->currentPage == nullptr || d == nullptr) return 0;
      const int32_t area[4] = {d->dspView.x0, d->dspView.x1, d->dspView.y0, d->dspView.y1};
      PRN_PrintArea(r, r->currentPage, area, 0);
      return 1;
    }
    default:
      break;
  }
  for (const UtilityCommand& u : kUtilityCommands) {
    if (u.command != id) continue;
    return runPageUtility(r, u.operation);
  }
  if (id == kResizeDialog) return DLG_RasterResizeDialog(r) == 0 ? 1 : 0;
  if (id == kOperationsDialog) return rasterOperations(r);
  if (LRESULT done = 0; layerCommand(r, id, &done)) return done;
  return 0;
}

// Whether the automation clients let the window close (no subscriber, or
// none that answers no).
bool clientsLetClose(DocwinData* r) {
  int32_t allowed = 1;
  API_QueryCloseDocwin(r, &allowed);
  return allowed != 0;
}

// A click on a document window that is not the active one activates it;
// the tools ignore that click (its press and its release).
void activatingClick(DocwinData* r, HWND window) {
  WindowExtra* e = extraOf(r);
  HWND client = e != nullptr ? e->mdiClient : nullptr;
  if (client == nullptr || r->toolTemplate == nullptr || GetParent(window) != client) return;
  HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  if (active == window) return;
  r->toolTemplate->clickGuard = 1;
  SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
}

}  // namespace tarvex::viw

using namespace tarvex::viw;

extern "C" {

TARVEX_API LRESULT VIW_ViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DocwinData* r = recordOfWindow(window);
  if (r != nullptr && message == WM_LBUTTONDOWN) activatingClick(r, window);
  if (r != nullptr && message == WM_MOUSEMOVE)
    noteDetailPoint(r, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
  if (r != nullptr && EDT_Proc(&r->guiRef, message, wParam, lParam, 0) != 1) return 0;
  switch (message) {
    case WM_PAINT:
      return paintMessage(window, r);
    case WM_ERASEBKGND:
      return 1;  // the painting covers the client area
    case WM_SIZE:
      if (r != nullptr) refit(r, LOWORD(lParam), HIWORD(lParam), -1);
      break;
    case WM_COMMAND: {
      const LRESULT done = r != nullptr ? command(r, LOWORD(wParam)) : 0;
      // The menus show the window's new zoom (checked entries).
      if (r != nullptr && done != 0) {
        COM_UI_Refresh(r);
        showWhereabouts(r);
      }
      return done;
    }
    case WM_MDIACTIVATE:
      // The menus and buttons follow the window that became active, and
      // the status bar tells its page and layer.
      if (r != nullptr && reinterpret_cast<HWND>(lParam) == window) {
        COM_UI_Refresh(r);
        showWhereabouts(r);
        // The reference window shows the active document window's page.
        if (state().reference != nullptr && state().reference->docwin != r) referenceFollow(state().reference, r);
      }
      break;
    case WM_MOUSEWHEEL:
      if (r != nullptr) wheel(r, window, wParam, lParam);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (r != nullptr && scrollAction(wParam) >= 0) {
        int32_t moved = 0;
        VIW_ScrollBarAdjust(message == WM_HSCROLL ? SB_HORZ : SB_VERT, scrollAction(wParam), 0, r, &moved);
      } else if (r != nullptr && (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION)) {
        scrollToPosition(r, message == WM_HSCROLL ? SB_HORZ : SB_VERT, HIWORD(wParam));
      }
      return 0;
    case WM_CLOSE:
      // Clients subscribed to the close question are asked first; one
      // that answers no keeps the window open.
      if (r != nullptr && !clientsLetClose(r)) return 0;
      VIW_CloseWindow(window, r);
      return 0;
    case WM_DESTROY:
      if (r != nullptr) {
        windowDestroyed(r);
        // The menus and buttons follow: the window may have been the last.
        COM_UI_Refresh(nullptr);
        HWND client = GetParent(window);
        HWND active = client != nullptr ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
        if (active == nullptr || active == window) clearWhereabouts();
      }
      break;
    default:
      break;
  }
  return DefMDIChildProc(window, message, wParam, lParam);
}

TARVEX_API LRESULT VIW_RefWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return referenceProc(window, message, wParam, lParam);
}

TARVEX_API LRESULT VIW_ReferenceWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return referenceProc(window, message, wParam, lParam);
}

TARVEX_API LRESULT VIW_ViewWndCommand(HWND window, int32_t commandId, HWND control, int32_t notification) {
  DocwinData* r = recordOfWindow(window);
  // The tools see the command first, as they do in the window procedure.
  if (r != nullptr) {
    const WPARAM w = MAKEWPARAM(static_cast<WORD>(commandId), static_cast<WORD>(notification));
    if (EDT_Proc(&r->guiRef, WM_COMMAND, w, reinterpret_cast<LPARAM>(control), 0) != 1) return 1;
  }
  const LRESULT done = r != nullptr ? command(r, static_cast<WPARAM>(commandId)) : 0;
  if (r != nullptr && done != 0) COM_UI_Refresh(r);
  return done;
}

TARVEX_API int32_t VIW_ExtWindProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DocwinData* r = recordOfWindow(window);
  WindowExtra* e = r != nullptr ? extraOf(r) : nullptr;
  if (e == nullptr || !e->external) return 0;
  if (EDT_Proc(&r->guiRef, message, wParam, lParam, 0) != 1) return 1;
  switch (message) {
    case WM_PAINT:
      paintMessage(window, r);
      return 1;
    case WM_SIZE:
      refit(r, LOWORD(lParam), HIWORD(lParam), -1);
      return 1;
    case WM_COMMAND:
      return command(r, LOWORD(wParam)) != 0 ? 1 : 0;
    case WM_DESTROY:
      windowDestroyed(r);
      return 0;
    default:
      return 0;
  }
}

TARVEX_API int32_t VIW_ChangeWindow(HWND window, void* descriptor, int32_t width, int32_t height) {
  DocwinData* r = recordOfWindow(window);
  if (r == nullptr) r = recordOf(descriptor);
  if (r == nullptr || width <= 0 || height <= 0) return -1;
  refit(r, width, height, 1);
  return 0;
}

TARVEX_API int32_t VIW_ChangeScale(intptr_t, void* windowData, int32_t mode, intptr_t, const MplRect* displayRect) {
  DocwinData* r = recordOf(windowData);
  if (r == nullptr || displayRect == nullptr) return -1;
  PageViewData* v = static_cast<PageViewData*>(pageViewOf(r, r->currentPage));
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  const int64_t rw = int64_t{displayRect->x1} - displayRect->x0 + 1;
  const int64_t rh = int64_t{displayRect->y1} - displayRect->y0 + 1;
  if (v == nullptr || w <= 0 || h <= 0 || rw <= 0 || rh <= 0) return -1;
  const double factor = std::min(static_cast<double>(w) / static_cast<double>(rw),
                                 static_cast<double>(h) / static_cast<double>(rh));
  float wanted = static_cast<float>(v->display.dspScale * factor);
  if (!std::isfinite(wanted) || wanted <= 0.0f) return -1;
  float allowed = wanted;
  MPL_CheckScale(wanted, &allowed);
  (void)mode;  // only the explicit scale (2) is asked for
  return zoom(r, 2, allowed) == 0 ? 0 : -1;
}

TARVEX_API int32_t VIW_ScrollBarAdjust(int32_t bar, int32_t action, int32_t, void* windowData, int32_t* offset) {
  if (offset != nullptr) *offset = 0;
  DocwinData* r = recordOf(windowData);
  if (r == nullptr || action < 0 || action > 3 || (bar != SB_HORZ && bar != SB_VERT)) return -1;
  PageViewData* v = static_cast<PageViewData*>(pageViewOf(r, r->currentPage));
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  if (v == nullptr || w <= 0 || h <= 0) return -1;
  const int extent = bar == SB_HORZ ? w : h;
  const int line = std::max(1, extent / 10);
  const int page = std::max(1, extent - line);
  int step = action < 2 ? line : page;
  if (action == 0 || action == 2) step = -step;
  VDS_MoveDISPloc(r->currentPage, bar == SB_HORZ ? step : 0, bar == SB_VERT ? step : 0, v);
  updateScrollBars(r);
  if (offset != nullptr) *offset = step;
  invalidate(r, 0);
  return 0;
}

TARVEX_API int32_t VIW_ReferenceWin(HWND frame, HWND mdiClient) {
  State& s = state();
  if (IsWindow(s.referenceWindow)) {
    DestroyWindow(s.referenceWindow);
    return 0;
  }
  if (!registerClasses()) return -1;
  // At the top left of the document windows' area (the frame's client
  // area below its menu bar), inside the work area.
  POINT at{0, 0};
  HWND below = IsWindow(mdiClient) ? mdiClient : IsWindow(frame) ? frame : nullptr;
  if (below != nullptr) ClientToScreen(below, &at);
  RECT work{};
  if (SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) {
    at.x = std::clamp<LONG>(at.x, work.left, std::max<LONG>(work.left, work.right - kReferenceSide));
    at.y = std::clamp<LONG>(at.y, work.top, std::max<LONG>(work.top, work.bottom - kReferenceSide));
  }
  HWND window = CreateWindowEx(0, s.referenceClass.c_str(), "Referenz", WS_POPUP | WS_CAPTION | WS_VISIBLE, at.x, at.y,
                               kReferenceSide, kReferenceSide, IsWindow(frame) ? frame : nullptr, nullptr, nullptr,
                               nullptr);
  if (window == nullptr) return -1;
  auto* ref =
      static_cast<RefDocwinData*>(OBJ_Create(OBJCLASS_REF_DOCWIN, OBJ_FLAG_WITH_ID, sizeof(RefDocwinData), nullptr));
  if (ref == nullptr) {
    DestroyWindow(window);
    return -1;
  }
  ref->guiRef.window = window;
  s.referenceWindow = window;
  s.reference = ref;
  DocwinData* source = static_cast<DocwinData*>(COM_GetActiveDocwin());
  if (recordOf(source) == nullptr && IsWindow(mdiClient))
    source = recordOfWindow(reinterpret_cast<HWND>(SendMessage(mdiClient, WM_MDIGETACTIVE, 0, 0)));
  referenceFollow(ref, recordOf(source));
  return 0;
}

}  // extern "C"
