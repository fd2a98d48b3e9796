/* View maps: keeps a page view's display parameters and the maps of its
 * layers in step. Computes the page's extent and visible area in PAGE
 * units, chooses the scale of a zoom mode, limits it by the layers'
 * resolutions, sets every layer map and places and aligns the display area.
 * Also answers which kinds of layers a page holds, tests layer permissions,
 * moves layers in a page and re-links a replaced layer. */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

// VDS_SetMap and VDS_SetRefMap return this for an object that is not a page view, for a null
// display rectangle and for a map that refuses its factors.
constexpr int32_t kMapError = -4310;
constexpr uint32_t kMapErrorMessage = 1440;
// A scale ratio's largest denominator when the map takes the exact form.
constexpr int32_t kExactDenominator = 4096;
// The open end of the fit-to-width and fit-to-height modes.
constexpr int32_t kOpenRange = 0xFFFFF;
// One screen pixel per page unit at 1200 units per inch, per screen dot.
constexpr float kInchPerPageUnit = 0.00083333335f;
// A layer pixel at most this many display pixels wide...
constexpr double kLargestPixel = 250.0;
// ... and at least this part of one (grey and colour, bilevel).
constexpr double kSmallestColourPixel = 0.004;
constexpr double kSmallestBilevelPixel = 0.00025;

// Null for an object of another class; the functions below use this as their argument check before
// they touch the display block.
PageViewData* pageView(void* view) {
  return classOf(view) == OBJCLASS_PAGE_VIEW ? static_cast<PageViewData*>(view) : nullptr;
}

void* windowOfView(void* view) { return tarvex::docGet<PROP_VIEW_WINDOW>(view); }

// A snapshot of the layers in sibling order, with children that are not layers left out. The
// pointers are borrowed, so a layer destroyed during a loop over the list would leave a dangling
// entry.
std::vector<ElsData*> layersOf(void* node) {
  std::vector<ElsData*> out;
  if (node == nullptr) return out;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c))
    if (ElsData* l = asLayer(c)) out.push_back(l);
  return out;
}

// The map belongs to the pair of window and layer, so the same layer can be placed differently in
// two windows.
MapRecord* mapOf(void* window, ElsData* layer) {
  return tarvex::docViewGet<VPROP_MAP>(window, layer);
}

// No window is named in the query, so the answer does not depend on which window shows the layer.
const ColourTable* defaultPalette(ElsData* layer) {
  return tarvex::docViewGet<VPROP_PALETTE>(nullptr, layer);
}

bool isDeleted(const ElsData* layer) { return ACL_IsState(&layer->file, ACL_STATE_DELETED, 0) != 0; }

// Kind 5 counts as a vector layer here, although VDS_IsElemType leaves it out of its reference
// layer test.
bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8; }

// Both rectangle types hold the x pair first and then the y pair. Initialisers in this file follow
// that order, not corner by corner.
MplRect rectOf(const Mer& m) { return MplRect{m.xmin, m.xmax, m.ymin, m.ymax}; }
Mer merOf(const MplRect& r) { return Mer{r.x0, r.x1, r.y0, r.y1}; }

bool rectSet(const MplRect& r) { return MPL_PageRectSet(&r) != 0; }

// A layer counts for the extent and the visible area when the window shows
// it, it is loaded, not deleted and not drawn at screen size.
bool counted(void* window, ElsData* layer) {
  // The property must be exactly 1; another nonzero value does not count here.
  return DOC_GetViewProperty(window, layer, VPROP_SHOWN) == 1 && layer->loaded != 0 && !isDeleted(layer) &&
         layer->screenSize == 0;
}

// Selects between the two map forms in setLayerMap. A page without layers passes, as does a raster
// layer without a palette or with up to 2 bits per pixel.
bool allBilevelRaster(const std::vector<ElsData*>& layers) {
  for (ElsData* l : layers) {
    if (l->kind != DOC_LAYER_RASTER) return false;
    const ColourTable* p = defaultPalette(l);
    if (p != nullptr && p->bitsPerPixel > 2) return false;
  }
  return true;
}

// The result starts as the given scale, so that value comes back if MPL_CheckScale stores nothing;
// its status is not used.
float checked(float scale) {
  float out = scale;
  MPL_CheckScale(scale, &out);
  return out;
}

// The scale that fits rect into display under the view's rotation and aspect. A failed calculation
// gives 1.0, whatever the call may have stored before it failed.
float fitted(const MplRect& rect, const MplRect& display, const DisplayBlock& d) {
  float out = 1.0f;
  if (MPL_CalcScale(&rect, &display, d.dspRotation, d.dspAspect, &out) != 0) out = 1.0f;
  return out;
}

// At 96 dots per inch this is 96 / 1200 = 0.08. Without system preferences the value handed to the
// check is 0.
float screenScale() {
  const SystemPrefs* s = systemPrefs();
  return checked(static_cast<float>((s != nullptr ? s->dpi : 0) * static_cast<double>(kInchPerPageUnit)));
}

// The reference layer's y resolution in dots per 1200 page units, or 0.
double referenceFactor(void* window, ElsData* reference) {
  if (reference == nullptr) return 0.0;
  double factor = 0.0;
  if (MPL_GetResYFactor(1200, 1, mapOf(window, reference), &factor) != 0) return 0.0;
  return factor;
}

// The sum is taken in 64 bits, so two large coordinates cannot overflow. Division rounds toward
// zero: 0 and 3 give 1, -3 and 0 give -1.
int32_t mid(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2); }

// Step 4 of setting the maps: the scale of the zoom mode.
void chooseScale(DisplayBlock& d, void* window, ElsData* reference, float scale, const MplRect* rect,
                 const MplRect& display) {
  const bool extentSet = rectSet(d.dspExtent);
  const bool odd = (d.dspRotation & 1) != 0;
  switch (d.dspZoomMode) {
    case 0:
      d.dspScale = reference != nullptr ? checked(static_cast<float>(referenceFactor(window, reference))) : 1.0f;
      break;
    case 1:
      // An unset extent gives scale 1.0, and the visible area still takes the extent as it stands.
      d.dspScale = extentSet ? fitted(d.dspExtent, display, d) : 1.0f;
      d.dspView = d.dspExtent;
      break;
    case 2:
      // A rectangle takes precedence over a scale. With neither a rectangle nor a positive scale,
      // the current scale and area stay.
      if (rect != nullptr) {
        const MplRect wanted = *rect;
        d.dspScale = fitted(wanted, display, d);
        d.dspView = wanted;
      } else if (scale > 0.0f) {
        d.dspScale = checked(scale);
      }
      break;
    case 4:
      d.dspScale = screenScale();
      break;
    case 5:
    case 6: {
      const bool width = d.dspZoomMode == 5;
      if (extentSet) {
        // The direction that must not limit the fit is widened to 0 through 1048575, so the
        // display's other side decides the scale.
        MplRect open = display;
        if (width) {
          open.y0 = 0;
          open.y1 = kOpenRange;
        } else {
          open.x0 = 0;
          open.x1 = kOpenRange;
        }
        d.dspScale = fitted(d.dspExtent, open, d);
      } else {
        d.dspScale = 1.0f;
      }
      // The fitted range of the extent becomes that of the visible area.
      if (width != odd) {
        // On an odd quarter turn the page's y axis runs along the display's width. Mode 5 at
        // rotation 0 therefore takes the extent's x range, and at rotation 1 its y range; mode 6
        // does the opposite. The other range keeps its old values.
        d.dspView.x0 = d.dspExtent.x0;
        d.dspView.x1 = d.dspExtent.x1;
      } else {
        d.dspView.y0 = d.dspExtent.y0;
        d.dspView.y1 = d.dspExtent.y1;
      }
      break;
    }
    case 7: {
      // The factor multiplies the scale already in the block, not the scale argument: 0.5 with a
      // factor of 0.25 becomes 0.125. Storing mode 2 afterwards keeps a later call with the stored
      // mode from multiplying again.
      const double factor = reference != nullptr ? referenceFactor(window, reference) : 0.16666667;
      d.dspScale = checked(static_cast<float>(d.dspScale * factor));
      d.dspZoomMode = 2;
      break;
    }
    case 8:
      // Fits the present visible area into the block's own clip rectangle; the display rectangle
      // passed in plays no part.
      d.dspScale = fitted(d.dspView, d.dspClipRect, d);
      d.dspZoomMode = 2;
      break;
    // Other modes, 3 among them, keep the scale and the visible area.
    default:
      break;
  }
}

// Step 5: no layer pixel wider than 250 display pixels or narrower than
// 1/250 (grey and colour) or 1/4000 (bilevel) of one.
void limitScale(DisplayBlock& d, void* window, const std::vector<ElsData*>& layers) {
  for (ElsData* l : layers) {
    // Screen-size layers get a scale of their own in setLayerMaps, so they must not restrict the
    // page's.
    if (l->screenSize != 0) continue;
    const MapRecord* map = mapOf(window, l);
    const int32_t xres = MPL_GetXres(map);
    if (xres <= 0) continue;
    // Page units per layer pixel; times the scale it is display pixels per layer pixel. With 1200
    // units and 200 pixels r is 6, so the scale may be at most 250 / 6, about 41.7, and for a
    // colour layer at least 0.004 / 6, about 0.00067.
    const double r = static_cast<double>(MPL_GetPAGEres(map)) / xres;
    if (r <= 0.0) continue;
    // The corrected scale carries over to the next layer, which tests the value its predecessors
    // left.
    if (r * d.dspScale > kLargestPixel) d.dspScale = static_cast<float>(kLargestPixel / r);
    const ColourTable* p = defaultPalette(l);
    // A layer without a palette, or with at most two colours, gets the lower bilevel limit.
    const double smallest = p != nullptr && p->colourCount > 2 ? kSmallestColourPixel : kSmallestBilevelPixel;
    if (r * d.dspScale < smallest) d.dspScale = static_cast<float>(smallest / r);
  }
}

// Both forms return nonzero when the map refuses the factors. The exact form takes the scale as a
// double, with the largest denominator for its ratio.
int setLayerMap(bool bilevel, double scale, double aspect, int32_t rotation, int32_t mirror, MapRecord* map) {
  if (bilevel)
    return MPL_SetMap(static_cast<float>(scale), static_cast<float>(aspect), rotation, mirror, map);
  return MPL_SetMapExact(scale, aspect, rotation, mirror, map, kExactDenominator);
}

// The line comes in as an argument because __LINE__ written here would give the same number for
// every caller.
void logMapError(int line) { MSG_LogMsg_Named(-1, kMapErrorMessage, 0, 0, "setmap", line); }

// Step 6: every layer map from the page view's scale, or a screen-size
// layer's own scale. -4310 when a map refuses its factors.
int32_t setLayerMaps(const DisplayBlock& d, void* window, const std::vector<ElsData*>& layers, bool bilevel,
                     const MplRect& display) {
  const auto mirror = static_cast<int16_t>(d.dspMirror);
  for (ElsData* l : layers) {
    MapRecord* map = mapOf(window, l);
    if (map == nullptr) continue;
    if (l->screenSize == 0) {
      if (setLayerMap(bilevel, d.dspScale, d.dspAspect, d.dspRotation, mirror, map) != 0) {
        logMapError(__LINE__);
        // Stops at the first refusal. Layers earlier in the list already have their new maps, and
        // the caller returns before it places the display.
        return kMapError;
      }
      continue;
    }
    const float s = screenScale();
    const MplRect extent = rectOf(l->extent);
    float t = s;
    // The fit is tried only on an extent that is neither marked empty nor unset; otherwise the
    // plain screen scale stands.
    if (extent.x0 != DOC_MER_EMPTY && rectSet(extent)) {
      if (MPL_CalcScale(&extent, &display, 0, d.dspAspect, &t) != 0) t = s;
    }
    // The smaller scale wins: the layer keeps its screen size, but shrinks when its extent would
    // not fit the display. With 0.08 for the screen and 0.05 for the fit it gets 0.05. Rotation
    // and mirroring are left at 0, and a refusal here does not fail the call.
    setLayerMap(bilevel, std::min(s, t), d.dspAspect, 0, 0, map);
  }
  return 0;
}

// Step 8: an alignment request places the visible area on the extent.
void align(DisplayBlock& d) {
  const MplRect e = d.dspExtent;
  // Widths are taken in 64 bits and saturated when written back, since the difference of two
  // 32-bit coordinates can overflow.
  const int64_t w = static_cast<int64_t>(d.dspView.x1) - d.dspView.x0;
  const int64_t h = static_cast<int64_t>(d.dspView.y1) - d.dspView.y0;
  MplRect v = d.dspView;
  // Values 1 to 9 form a grid of three columns and three rows; this switch picks the column. For
  // an extent of 0 to 1000 and a view 400 wide, column one gives 0 to 400, column two the whole 0
  // to 1000, and column three 600 to 1000.
  switch (d.dspAlign) {
    case 1: case 4: case 7: v.x0 = e.x0; v.x1 = mpl_Int64ToInt32Sat(e.x0 + w); break;
    case 2: case 5: case 8: v.x0 = e.x0; v.x1 = e.x1; break;
    default: v.x0 = mpl_Int64ToInt32Sat(e.x1 - w); v.x1 = e.x1; break;
  }
  // The row works the same way: 1 to 3 keep the height from y0, 4 to 6 take the whole range, and 7
  // to 9 measure back from y1.
  switch (d.dspAlign) {
    case 1: case 2: case 3: v.y0 = e.y0; v.y1 = mpl_Int64ToInt32Sat(e.y0 + h); break;
    case 4: case 5: case 6: v.y0 = e.y0; v.y1 = e.y1; break;
    default: v.y0 = mpl_Int64ToInt32Sat(e.y1 - h); v.y1 = e.y1; break;
  }
  d.dspView = v;
}

// The layer at a 0-based position among the node's children, or null.
void* childAt(void* node, int32_t position) {
  if (position < 0) return nullptr;
  void* c = OBJ_GetFirstChild(node);
  // Children of any class are counted, so a position here can differ from an index into layersOf.
  // A position past the end gives null.
  for (int32_t i = 0; c != nullptr && i < position; ++i) c = OBJ_GetNextSibling(c);
  return c;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// Takes the centre from the visible area. Call it after dspView changes and before VDS_SetDISPloc,
// which rebuilds the area around the stored centre. The result is the centre's y, so 0 may also
// mean that there was no page view.
TARVEX_API int32_t VDS_MoveViewport(void* view) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr) return 0;
  DisplayBlock& d = v->display;
  d.dspCentre.x = mid(d.dspView.x0, d.dspView.x1);
  d.dspCentre.y = mid(d.dspView.y0, d.dspView.y1);
  return d.dspCentre.y;
}

// Rebuilds the page's extent from nothing as the union of the counted layers' extents. With no
// counted layer it becomes the zero rectangle.
TARVEX_API void VDS_SetMer(void* node, void* view) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr) return;
  void* window = windowOfView(view);
  MplRect result{0, 0, 0, 0};
  for (ElsData* l : layersOf(node)) {
    if (!counted(window, l)) continue;
    // A vector layer's extent follows its elements, so it is measured again and stored in the
    // layer before use. Raster layers and vector layers without objects contribute the extent they
    // already hold.
    if (isVectorKind(l->kind) && EEL_ObjectsPresent(l) != 0) {
      MplRect mer{};
      EEL_GetElementMer(DOC_GetView(window, l), &mer);
      l->extent = merOf(mer);
    }
    const MplRect extent = rectOf(l->extent);
    MPL_AdjustMER(&result, &extent);
  }
  v->display.dspExtent = result;
}

// Reads the visible area back from the layer maps, the reverse of VDS_SetDISPloc. Layers whose map
// cannot supply an area are passed over.
TARVEX_API void VDS_SetViewport(void* node, void* view) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr) return;
  void* window = windowOfView(view);
  MplRect result{0, 0, 0, 0};
  for (ElsData* l : layersOf(node)) {
    if (!counted(window, l)) continue;
    MplRect visible{};
    if (MPL_GetVIEW(&visible, mapOf(window, l)) == 0) MPL_AdjustMER(&result, &visible);
  }
  // With nothing to read back, the previous area is kept rather than cleared.
  if (rectSet(result)) v->display.dspView = result;
}

// Keeps the visible area's size, moves it onto the stored centre and hands it to the maps.
TARVEX_API void VDS_SetDISPloc(void* node, void* view) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr) return;
  void* window = windowOfView(view);
  DisplayBlock& d = v->display;
  const int64_t w = static_cast<int64_t>(d.dspView.x1) - d.dspView.x0;
  const int64_t h = static_cast<int64_t>(d.dspView.y1) - d.dspView.y0;
  const int64_t cx = d.dspCentre.x;
  const int64_t cy = d.dspCentre.y;
  // Splitting the width into w / 2 and (w + 1) / 2 preserves odd sizes: width 5 around 10 gives 8
  // to 13, still 5 wide.
  d.dspView = MplRect{mpl_Int64ToInt32Sat(cx - w / 2), mpl_Int64ToInt32Sat(cx + (w + 1) / 2),
                      mpl_Int64ToInt32Sat(cy - h / 2), mpl_Int64ToInt32Sat(cy + (h + 1) / 2)};
  for (ElsData* l : layersOf(node)) {
    MapRecord* map = mapOf(window, l);
    if (map == nullptr) continue;
    MplRect place = d.dspView;
    if (l->screenSize != 0) {
      // A screen-size layer does not follow the page's area. Its own map turns the display's pixel
      // rectangle into page units, and an area of that size is laid from the extent's xmin and
      // ymin.
      const MplRect screen{0, d.dspWidth - 1, 0, d.dspHeight - 1};
      MplRect page{};
      MPL_DISPtoPAGE(&screen, &page, map);
      const int64_t pw = static_cast<int64_t>(page.x1) - page.x0;
      const int64_t ph = static_cast<int64_t>(page.y1) - page.y0;
      place = MplRect{l->extent.xmin, mpl_Int64ToInt32Sat(l->extent.xmin + pw), l->extent.ymin,
                      mpl_Int64ToInt32Sat(l->extent.ymin + ph)};
    }
    MPL_SetDISPloc(&place, map);
    MPL_SetDISPsize(d.dspWidth, d.dspHeight, map);
  }
  // Afterwards dspView holds what the maps report, which need not equal the rectangle requested
  // above.
  VDS_SetViewport(node, view);
}

// Stores the size in the block as well as in the maps, because VDS_SetDISPloc reads it from the
// block. The visible area is then read back, as a new size shows a different part of the page.
TARVEX_API int32_t VDS_SetDISPsize(void* node, int32_t width, int32_t height, void* view) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr) return 0;
  void* window = windowOfView(view);
  v->display.dspWidth = width;
  v->display.dspHeight = height;
  for (ElsData* l : layersOf(node)) MPL_SetDISPsize(width, height, mapOf(window, l));
  VDS_SetViewport(node, view);
  return 0;
}

// Scrolls the page's layers by dx and dy; screen-size layers stay in place.
TARVEX_API void VDS_MoveDISPloc(void* node, int32_t dx, int32_t dy, void* view) {
  using namespace tarvex::doc;
  if (pageView(view) == nullptr) return;
  void* window = windowOfView(view);
  for (ElsData* l : layersOf(node))
    if (l->screenSize == 0) MPL_MoveDISPloc(dx, dy, mapOf(window, l));
  // The order matters: the area is read from the moved maps first, then the centre from that area.
  // With a stale centre the next VDS_SetDISPloc would undo the scroll.
  VDS_SetViewport(node, view);
  VDS_MoveViewport(view);
}

TARVEX_API int32_t VDS_SetMap(void* node, void* view, int32_t zoomMode, float scale, const MplRect* rect,
                              const MplRect* displayRect) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr || displayRect == nullptr) return kMapError;
  // Copied first, so writes to the display block cannot alter it if the caller passed a rectangle
  // from there.
  const MplRect display = *displayRect;
  void* window = windowOfView(view);
  DisplayBlock& d = v->display;
  const std::vector<ElsData*> layers = layersOf(node);
  const bool bilevel = allBilevelRaster(layers);
  // The raster reference layer is preferred, then the vector one, then the page's first layer.
  // Modes 0 and 7 take their resolution from it.
  ElsData* reference = asLayer(v->rasterRefLayer);
  if (reference == nullptr) reference = asLayer(v->vectorRefLayer);
  if (reference == nullptr && !layers.empty()) reference = layers.front();

  d.dspZoomMode = zoomMode;
  // The extent must be current before the scale is chosen, since modes 1, 5 and 6 fit it.
  VDS_SetMer(node, view);
  // Keeps the requested mode, because chooseScale rewrites modes 7 and 8 to 2.
  const int32_t mode = d.dspZoomMode;
  chooseScale(d, window, reference, scale, rect, display);
  // These modes have just taken the visible area, or one range of it, from the extent, so the
  // centre must follow before the area is rebuilt around it.
  if (mode == 1 || mode == 5 || mode == 6) VDS_MoveViewport(view);
  if (mode == 5 || mode == 6) {
    // Modes 5 and 6 replace one range and keep the other, which may lie off the page; the clamp
    // brings the centre back onto the extent. The min and max are needed because std::clamp
    // requires ordered bounds.
    d.dspCentre.x = std::clamp(d.dspCentre.x, std::min(d.dspExtent.x0, d.dspExtent.x1),
                               std::max(d.dspExtent.x0, d.dspExtent.x1));
    d.dspCentre.y = std::clamp(d.dspCentre.y, std::min(d.dspExtent.y0, d.dspExtent.y1),
                               std::max(d.dspExtent.y0, d.dspExtent.y1));
  }
  limitScale(d, window, layers);
  // On a refusal the new extent, scale and mode remain in the block, and a pending alignment
  // request is not cleared.
  if (const int32_t r = setLayerMaps(d, window, layers, bilevel, display); r != 0) return r;
  VDS_SetDISPloc(node, view);
  // The display rectangle's corners are both included, hence the + 1: 0 to 799 is 800 pixels.
  VDS_SetDISPsize(node, mpl_Int64ToInt32Sat(static_cast<int64_t>(display.x1) - display.x0 + 1),
                  mpl_Int64ToInt32Sat(static_cast<int64_t>(display.y1) - display.y0 + 1), view);
  if (rectSet(d.dspExtent) && d.dspAlign >= 1 && d.dspAlign <= 9) {
    // Alignment needs the view size that the steps above settled. It changes only dspView, so the
    // centre and then the maps have to be brought up to date after it.
    align(d);
    VDS_MoveViewport(view);
    VDS_SetDISPloc(node, view);
    VDS_SetViewport(node, view);
  }
  // An alignment request serves one call and is dropped even when it was out of range or the
  // extent was unset.
  d.dspAlign = 0;
  return 0;
}

// Fits the whole page in one pass. Unlike VDS_SetMap it applies no resolution limits, gives
// screen-size layers the page's scale too, and leaves the alignment request alone.
TARVEX_API int32_t VDS_SetRefMap(void* node, void* view, const MplRect* displayRect) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr || displayRect == nullptr) return kMapError;
  const MplRect display = *displayRect;
  void* window = windowOfView(view);
  DisplayBlock& d = v->display;
  VDS_SetMer(node, view);
  if (rectSet(d.dspExtent)) {
    d.dspScale = fitted(d.dspExtent, display, d);
    d.dspView = d.dspExtent;
  } else {
    d.dspView = MplRect{0, 0, 0, 0};
    d.dspScale = 1.0f;
  }
  // Recorded as mode 1, which is the same fit of the whole extent in VDS_SetMap.
  d.dspZoomMode = 1;
  for (ElsData* l : layersOf(node)) {
    MapRecord* map = mapOf(window, l);
    if (map == nullptr) continue;
    if (MPL_SetMap(d.dspScale, d.dspAspect, d.dspRotation, static_cast<int16_t>(d.dspMirror), map) != 0) {
      logMapError(__LINE__);
      return kMapError;
    }
  }
  VDS_MoveViewport(view);
  VDS_SetDISPloc(node, view);
  VDS_SetDISPsize(node, mpl_Int64ToInt32Sat(static_cast<int64_t>(display.x1) - display.x0 + 1),
                  mpl_Int64ToInt32Sat(static_cast<int64_t>(display.y1) - display.y0 + 1), view);
  return 0;
}

// Changes the stored rotation only; the layer maps turn when they are next set, for example by
// VDS_SetMap.
TARVEX_API int32_t VDS_Rotate90(void* view, int32_t direction) {
  using namespace tarvex::doc;
  PageViewData* v = pageView(view);
  if (v == nullptr) return 0;
  int32_t& r = v->display.dspRotation;
  if (r < 0 || r > 3) return r;
  // Direction 1 steps down, so 0 becomes 3; another value steps up, so 3 becomes 0. Adding 3
  // instead of subtracting 1 keeps the remainder from going negative.
  r = direction == 1 ? (r + 3) % 4 : (r + 1) % 4;
  return r;
}

TARVEX_API int32_t VDS_MoveLayer(void* node, void* view, void* layer, const MplRect* rect) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (pageView(view) == nullptr || l == nullptr || rect == nullptr) return -1;
  MapRecord* map = mapOf(windowOfView(view), l);
  if (map == nullptr) return -1;
  MPL_SetCOMPlocPAGE(rect, map);
  MplRect mer{};
  // The map has the last word on where the layer lies; if it cannot tell, the layer keeps its old
  // extent. The page's extent is rebuilt next, as it depends on this one.
  if (MPL_GetMER(&mer, map) == 0) l->extent = merOf(mer);
  VDS_SetMer(node, view);
  return 0;
}

TARVEX_API int32_t VDS_RefLayerMove(void* window, void* node, void* /*unused*/, void* view) {
  using namespace tarvex::doc;
  for (ElsData* l : layersOf(node)) {
    if (l->kind != DOC_LAYER_RASTER || l->rasterHeader == nullptr) continue;
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
    if (info == nullptr || info->width <= 0 || info->height <= 0) continue;
    // Pixel corners are inclusive, so a raster 1728 wide spans 0 to 1727. The page position is
    // read from the map in the given window, while VDS_MoveLayer writes to the map in the view's
    // window.
    const MplRect comp{0, mpl_Int64ToInt32Sat(static_cast<int64_t>(info->width) - 1), 0,
                       mpl_Int64ToInt32Sat(static_cast<int64_t>(info->height) - 1)};
    MplRect page{};
    if (MPL_COMPtoPAGE(&comp, &page, mapOf(window, l)) != 0) continue;
    VDS_MoveLayer(node, view, l, &page);
  }
  return 0;
}

// Makes the target window show the same layers as the source window. A layer about to be shown has
// its data loaded if that has not happened yet.
TARVEX_API int32_t VDS_RefSetDisplay(void* source, void* target, void* node) {
  using namespace tarvex::doc;
  for (ElsData* l : layersOf(node)) {
    const intptr_t shown = DOC_GetViewProperty(source, l, VPROP_SHOWN);
    DOC_SetViewProperty(target, l, VPROP_SHOWN, shown);
    if (l->loaded == 0 && shown != 0) DOC_LoadAllData(l);
  }
  return 0;
}

// Copies how the page is drawn, not where: scale, zoom mode, centre and areas stay the target's
// own. The copied rotation, mirror and aspect reach the layer maps only when those are set again.
TARVEX_API int32_t VDS_CopyRefAttrs(void* target, void* source) {
  using namespace tarvex::doc;
  PageViewData* t = pageView(target);
  const PageViewData* s = pageView(source);
  if (t == nullptr || s == nullptr) return 0;
  DisplayBlock& td = t->display;
  const DisplayBlock& sd = s->display;
  td.dspRotation = sd.dspRotation;
  td.dspMirror = sd.dspMirror;
  td.dspAspect = sd.dspAspect;
  td.dspInvert = sd.dspInvert;
  td.dspNegative = sd.dspNegative;
  td.dspHairlines = sd.dspHairlines;
  td.dspWireframes = sd.dspWireframes;
  td.dspMonochrome = sd.dspMonochrome;
  td.dspSample = sd.dspSample;
  td.dspDisplayMode = sd.dspDisplayMode;
  td.dspGreekThreshold = sd.dspGreekThreshold;
  return 0;
}

// The view's reference layers can answer before the layers are searched, and that shortcut does
// not test whether they are deleted. An object that is not a page view merely skips it.
TARVEX_API int32_t VDS_IsElemType(void* node, void* view, int32_t kind) {
  using namespace tarvex::doc;
  if (const PageViewData* v = pageView(view)) {
    if (kind == 1 && v->rasterRefLayer != nullptr) return 1;
    if ((kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8) && v->vectorRefLayer != nullptr)
      return 1;
    // Kind 10 asks for a raster reference layer with more than one bit per pixel.
    if (kind == 10) {
      if (ElsData* r = asLayer(v->rasterRefLayer)) {
        const ColourTable* p = defaultPalette(r);
        if (p != nullptr && p->bitsPerPixel > 1) return 1;
      }
    }
  }
  for (ElsData* l : layersOf(node))
    if (static_cast<int64_t>(l->kind) == kind && !isDeleted(l)) return 1;
  return 0;
}

TARVEX_API int32_t VDS_ElemCheckPerm(void* node, int32_t right) {
  using namespace tarvex::doc;
  // Translates a single right into its bit in the layer's permissions: right 4 is bit 18, mask
  // 0x40000. Combined rights such as 3, and 128, have no entry and give 0.
  int bit = -1;
  switch (right) {
    case 1: bit = 16; break;
    case 2: bit = 17; break;
    case 4: bit = 18; break;
    case 8: bit = 19; break;
    case 16: bit = 20; break;
    case 32: bit = 21; break;
    case 64: bit = 22; break;
    case 256: bit = 14; break;
    case 512: bit = 15; break;
    default: return 0;
  }
  // One layer that is not deleted and grants the right is enough.
  for (ElsData* l : layersOf(node))
    if (!isDeleted(l) && (l->permissions & (1u << bit)) != 0) return 1;
  return 0;
}

TARVEX_API int32_t VDS_MoveElFlag(void* node, int32_t from, int32_t to) {
  using namespace tarvex::doc;
  if (node == nullptr) return -1;
  void* moved = childAt(node, from);
  if (moved == nullptr) return -1;
  // Both positions are counted before the move. The child at to - 1 is the one to follow; moving
  // position 2 to 3 would make the child follow itself, so nothing is done.
  void* after = to > 0 ? childAt(node, to - 1) : nullptr;
  if (after == moved) return 0;
  return OBJ_MoveObject(node, after, moved);
}

TARVEX_API int32_t VDS_SetRefLayer(void* window, void* node, void* layer, int32_t kind) {
  using namespace tarvex::doc;
  if (window == nullptr || node == nullptr) return -1;
  // The reference is kept as a property of the page's view in the window, so a view is created
  // when there is none yet.
  if (DOC_GetView(window, node) == nullptr && DOC_NewView(window, node) == nullptr) return -1;
  DOC_SetViewProperty(window, node, kind == DOC_LAYER_RASTER ? VPROP_RASTER_LAYER : VPROP_EDIT_LAYER,
                      reinterpret_cast<intptr_t>(layer));
  return 0;
}

// Puts the new layer in the old one's place, first in the windows' reference layers and then in
// the tree. The new layer's own links are overwritten, so it must not be linked elsewhere. The old
// layer is detached but not destroyed.
TARVEX_API int32_t DOC_ReplaceLayer(void* newLayer, void* oldLayer) {
  using namespace tarvex::doc;
  ElsData* fresh = asLayer(newLayer);
  ElsData* old = asLayer(oldLayer);
  if (fresh == nullptr || old == nullptr || fresh == old) return -1;
  if (void* windows = DOC_GetDocwins(old)) {
    const uint16_t count = OBJ_ListGetCount(windows);
    for (uint16_t i = 0; i < count; ++i) {
      void* w = OBJ_ListGetObject(windows, i);
      // Only the page a window currently shows is examined.
      auto* page = tarvex::docGet<PROP_CURRENT_PAGE>(w);
      if (page == nullptr) continue;
      PageViewData* v = pageView(DOC_GetView(w, page));
      if (v == nullptr) continue;
      if (v->vectorRefLayer == old || v->rasterRefLayer == old)
        VDS_SetRefLayer(w, page, fresh, static_cast<int32_t>(fresh->kind));
    }
    // The list of windows is this function's to destroy.
    OBJ_DestroyObject(windows);
  }
  ObjectHeader& n = fresh->header;
  ObjectHeader& o = old->header;
  n.parent = o.parent;
  n.prevSibling = o.prevSibling;
  n.nextSibling = o.nextSibling;
  if (o.prevSibling != nullptr) o.prevSibling->nextSibling = &n;
  if (o.nextSibling != nullptr) o.nextSibling->prevSibling = &n;
  // The parent points at its first child directly, so that pointer needs changing when the old
  // layer came first.
  if (o.parent != nullptr && o.parent->firstChild == &o) o.parent->firstChild = &n;
  // Cleared last, because the steps above still read the old links.
  o.parent = o.prevSibling = o.nextSibling = nullptr;
  return 0;
}

}  // extern "C"
