/* Drawing a vector layer, or one element, into a device context: the area
 * being painted becomes the clip region, the layer's tree is walked, and
 * each visible element that meets the area goes to the drawing routine of
 * its class (ordinary elements first, annotations and icons on top in a
 * second pass). Clip region and colour override are put back afterwards. */
#include <array>
#include <cstdint>
#include <vector>

#include "../core/records.h"
#include "../core/walk.h"
#include "draw.h"
#include "draw_index.h"

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::egf {
namespace {

// Walk masks: the top-level visible undeleted elements of the root (with or
// without hotspot groups); one element or group on its own.
constexpr uint32_t kLayerMask = 0x721C;
constexpr uint32_t kLayerMaskHotspots = 0x723C;
constexpr uint32_t kGroupMask = 0x783C;
constexpr uint32_t kElementMask = 0x7A3C;
constexpr uint16_t kNoColour = 254;
constexpr uint8_t kNoCadLayer = 0xFF;
// Which pass draws a class, and with what.
enum class Pass { None, Ordinary, Notes, FormattedText };
struct ClassDraw {
  int32_t cls;
  Pass pass;
  EgfDrawProc draw;
};
constexpr std::array<ClassDraw, 11> kClassDraw = {{
    {ELC_ARC, Pass::Ordinary, &EGF_DrwArc},
    {ELC_LINE, Pass::Ordinary, &EGF_DrwLine},
    {ELC_ELLIPSE, Pass::Ordinary, &EGF_DrwEllipse},
    {ELC_ARROW, Pass::Ordinary, &EGF_DrwArrow},
    {ELC_POLYLINE, Pass::Ordinary, &EGF_DrwPolyline},
    {ELC_POLYGON, Pass::Ordinary, &EGF_DrwPolygon},
    {ELC_TEXT, Pass::Ordinary, &EGF_DrwText},
    {ELC_PASTE, Pass::Ordinary, &EGF_DrwPaste},
    {ELC_ANNOTATION, Pass::Notes, &EGF_DrwAnnotn},
    {ELC_ICON, Pass::Notes, &EGF_DrwIcon},
    {ELC_FORMATTED_TEXT, Pass::FormattedText, nullptr},
}};

const ClassDraw* classDraw(int32_t cls) {
  for (const ClassDraw& c : kClassDraw)
    if (c.cls == cls) return &c;
  return nullptr;
}

// The CAD layer object of an element, or null.
void* cadLayerOf(const ElementRecord* e, const EdtDesc* desc) {
  if (e->cadLayer == kNoCadLayer || desc == nullptr || desc->cadLayers == nullptr) return nullptr;
  if (e->cadLayer >= desc->cadLayerCount) return nullptr;
  return desc->cadLayers[e->cadLayer];
}

// 0 when the MER misses the update rectangle, 2 when it lies wholly inside
// it, 1 when it meets it (rectangles inclusive, work coordinates).
int32_t containment(const MplRect& mer, const MplRect& update) {
  if (mer.x1 < update.x0 || mer.x0 > update.x1 || mer.y1 < update.y0 || mer.y0 > update.y1) return 0;
  if (mer.x0 >= update.x0 && mer.x1 <= update.x1 && mer.y0 >= update.y0 && mer.y1 <= update.y1)
    return EGF_DRAW_INSIDE;
  return EGF_DRAW_PARTLY;
}

// A draw in progress: the walk's data and the update rectangle's culling
// edges (none culls nothing).
struct CullEdges {
  int64_t xmaxBelow = INT64_MIN, xminAbove = INT64_MAX, ymaxBelow = INT64_MIN, yminAbove = INT64_MAX;
};
struct LayerDraw : DrawData {
  CullEdges cull;
  bool culling = false;  // cull holds the update rectangle's edges
};

// Culling before any other work on an element: the update rectangle's
// edges in XWORK, so that a stored MER is compared as it is, without being
// converted. The conversion to work units is monotone, so that a MER edge
// lies before a work edge u exactly when it lies before the first XWORK
// value that converts to u or beyond: the answer is the one of containment,
// only found sooner.
bool gCulling = true;

int64_t firstAtLeast(int32_t u) {  // least v with f(v) >= u
  int64_t lo = INT32_MIN, hi = INT32_MAX;
  if (MPL_ORD_XWORKtoWORK(INT32_MIN) >= u) return lo;
  while (hi - lo > 1) {  // f(lo) < u <= f(hi)
    const int64_t mid = lo + (hi - lo) / 2;
    if (MPL_ORD_XWORKtoWORK(static_cast<int32_t>(mid)) >= u) hi = mid;
    else lo = mid;
  }
  return hi;
}

int64_t lastAtMost(int32_t u) {  // greatest v with f(v) <= u
  if (MPL_ORD_XWORKtoWORK(INT32_MIN) > u) return int64_t{INT32_MIN} - 1;
  int64_t lo = INT32_MIN, hi = INT32_MAX;
  if (MPL_ORD_XWORKtoWORK(INT32_MAX) <= u) return hi;
  while (hi - lo > 1) {  // f(lo) <= u < f(hi)
    const int64_t mid = lo + (hi - lo) / 2;
    if (MPL_ORD_XWORKtoWORK(static_cast<int32_t>(mid)) <= u) lo = mid;
    else hi = mid;
  }
  return lo;
}

CullEdges cullEdges(const MplRect& update) {
  return CullEdges{firstAtLeast(update.x0), lastAtMost(update.x1), firstAtLeast(update.y0), lastAtMost(update.y1)};
}

// Whether the element's stored MER misses the update rectangle, for the
// classes whose MER is read as stored (the others are left to drawOne,
// which recomputes theirs first).
bool missesUpdate(const CullEdges& c, ElementRecord* e) {
  const int32_t cls = tarvex::eel::classOf(e);
  if (cls == ELC_GROUP) {
    if ((reinterpret_cast<const GroupElement*>(e)->groupFlags & (GRF_HOT | GRF_MSK)) != 0) return false;
  } else if (!tarvex::eel::merHoldsAsStored(cls)) {
    return false;
  }
  const Mer* m = tarvex::eel::merInPlace(e);
  if (m == nullptr) return false;
  return m->xmax < c.xmaxBelow || m->xmin > c.xminAbove || m->ymax < c.ymaxBelow || m->ymin > c.yminAbove;
}

// The clip region of the painted area: made, selected and put into the
// target; the former one comes back when it ends.
class AreaClip {
 public:
  AreaClip(DrawTarget* target, const MplRect& area) : target_(target) {
    former_ = target_->clipRegion;
    region_ = CreateRectRgn(area.x0, area.y0, saturatedPlusOne(area.x1), saturatedPlusOne(area.y1));
    SelectClipRgn(target_->dc, region_);
    target_->clipRegion = region_;
  }
  ~AreaClip() {
    SelectClipRgn(target_->dc, static_cast<HRGN>(former_));
    target_->clipRegion = former_;
    if (region_ != nullptr) DeleteObject(region_);
  }
  AreaClip(const AreaClip&) = delete;
  AreaClip& operator=(const AreaClip&) = delete;

 private:
  static int saturatedPlusOne(int32_t v) { return v == INT32_MAX ? v : v + 1; }
  DrawTarget* target_;
  void* former_;
  HRGN region_;
};

void drawOne(LayerDraw* d, ElementRecord* e);

// The point list or text of the element after e is read from memory while e
// is drawn (a hint only: the walk has already asked for that element's
// record, and its own lists live in blocks of their own).
inline void prefetchFollowing(const ElementRecord* e) {
  const ElementRecord* next = e->next;
  if (next == nullptr) return;
  const void* owned = nullptr;
  switch (tarvex::eel::classOf(next)) {
    case ELC_POLYLINE: owned = reinterpret_cast<const PolylineElement*>(next)->points; break;
    case ELC_POLYGON: owned = reinterpret_cast<const PolygonElement*>(next)->points; break;
    case ELC_TEXT: owned = reinterpret_cast<const TextElement*>(next)->text; break;
    default: return;
  }
  if (owned == nullptr) return;
  const auto at = reinterpret_cast<uintptr_t>(owned);
  __builtin_prefetch(owned);
  __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
  __builtin_prefetch(reinterpret_cast<const void*>(at + 128));
}

// Every walk of a draw reports to drawOne directly: the walk is the one of
// EEL_EnumerateObject with EEL_Callback_DrawObject, without a call through a
// pointer per element (its closing call without an element does nothing).
int32_t walk(LayerDraw* data, ElementRecord* start, uint32_t mask) {
  const uint32_t saved = data->mask;
  data->mask = mask;
  auto report = [data](ElementRecord* e, EnumState&) {
    if (e == nullptr) return;
    prefetchFollowing(e);
    if (!missesUpdate(data->cull, e)) drawOne(data, e);
  };
  tarvex::eel::walkTree(start, mask, report);
  data->mask = saved;
  return 0;
}

// Whether a walk of the root from the top reports exactly its children,
// each as the walk of one child at depth 1 would: the root is entered,
// neither reported before nor after them, and the children are taken in
// list order.
bool walkReportsChildren(const GroupElement* root, uint32_t mask) {
  const uint32_t f = root->groupFlags;
  if (!tarvex::eel::entersGroup(&root->hdr)) return false;
  if ((f & GRF_UNB) == 0 && (mask & EEM_BOUND_GROUPS) == 0) return false;
  if ((f & GRF_HOT) != 0 && (mask & EEM_HOTSPOT_GROUPS) == 0) return false;
  if ((mask & EEM_BEFORE) != 0 && ((f & GRF_MSTR) == 0 || (mask & EEM_MASTERS) != 0)) return false;
  if ((mask & (EEM_AFTER | EEM_REVERSE)) != 0) return false;
  return (mask & (EEM_ALL_DEPTHS | EEM_DEPTH0)) != 0;
}

// The layer's walk from its root: through the layer's spatial index where
// it serves the painted area, visiting the elements it names as the walk
// would (state filter, the end at a record of type 0, groups entered as
// children at depth 1); else the walk itself.
int32_t walkLayer(LayerDraw* data, uint32_t mask) {
  GroupElement* root = data->desc->root;
  // Its own list: a formatted text drawn on the way may draw a layer too.
  std::vector<ElementRecord*> candidates;
  const XworkBox box{data->cull.xmaxBelow, data->cull.xminAbove, data->cull.ymaxBelow, data->cull.yminAbove};
  if (!gCulling || !walkReportsChildren(root, mask) || !drawCandidates(data->desc, box, candidates))
    return walk(data, &root->hdr, mask);
  const uint32_t saved = data->mask;
  data->mask = mask;
  auto report = [data](ElementRecord* e, EnumState&) {
    if (e != nullptr && !missesUpdate(data->cull, e)) drawOne(data, e);
  };
  tarvex::eel::TreeWalk<decltype(report)> w(report, mask);
  w.state.depth = 1;
  w.state.currentGroup = &root->hdr;
  for (ElementRecord* c : candidates) {
    if (!tarvex::eel::passesFilter(c, mask)) continue;
    if (c->type == ELT_NONE || w.state.stop) break;
    if (tarvex::eel::entersGroup(c))
      w.visit(c);
    else
      w.reportOne(c);
  }
  data->mask = saved;
  return 0;
}

// Groups inside groups are drawn to this depth; deeper ones (only a damaged
// or hostile file nests so far) are left out rather than run the stack dry.
constexpr int32_t kMaxGroupDepth = 256;

// The group types that walks enter; other records of the group class (the
// hotspot group) are reported as single elements.
bool walkEnters(const ElementRecord* e) {
  return e->type == ELT_GROUP || e->type == ELT_SYMBOL || e->type == ELT_DIMENSION;
}

// A group: its children with the group marked as master, so that the walk
// visits exactly them; a mask group's clip region goes when it is done.
void drawGroup(LayerDraw* d, GroupElement* g) {
  if (d->depth >= kMaxGroupDepth) return;
  // Hotspot groups only when the walk asks for them (walks report a
  // hotspot group record as one element, whatever its flags).
  if ((g->groupFlags & GRF_HOT) != 0 && (d->mask & EEM_HOTSPOT_GROUPS) == 0) return;
  ++d->depth;
  void* const formerClip = d->target->clipRegion;
  const uint32_t formerMaster = g->groupFlags & GRF_MSTR;
  g->groupFlags |= GRF_MSTR;
  const uint32_t mask = (d->mask & ~EEM_MASTERS) | EEM_DEPTH0;
  if (walkEnters(&g->hdr)) {
    walk(d, &g->hdr, mask);
  } else {
    ElementRecord* child = nullptr;
    // Each child on its own: a child group is reported, not entered twice.
    while (EEL_GetNextObject(g, &child, mask) != 0) walk(d, child, mask & ~EEM_DEPTH0);
  }
  g->groupFlags = (g->groupFlags & ~GRF_MSTR) | formerMaster;
  flushLineBatch();
  if ((g->groupFlags & GRF_MSK) != 0 && d->target->clipRegion != formerClip) {
    void* made = d->target->clipRegion;
    SelectClipRgn(d->target->dc, static_cast<HRGN>(formerClip));
    d->target->clipRegion = formerClip;
    if (made != nullptr) DeleteObject(made);
  }
  --d->depth;
}

// The containment code of a stored MER read against the culling edges: the
// answer of containment after the MER's conversion to work units (each
// edge compares through the same monotone conversion).
int32_t containmentInXwork(const CullEdges& c, const Mer& m) {
  if (m.xmax < c.xmaxBelow || m.xmin > c.xminAbove || m.ymax < c.ymaxBelow || m.ymin > c.yminAbove) return 0;
  if (m.xmin >= c.xmaxBelow && m.xmax <= c.xminAbove && m.ymin >= c.ymaxBelow && m.ymax <= c.yminAbove)
    return EGF_DRAW_INSIDE;
  return EGF_DRAW_PARTLY;
}

void drawOne(LayerDraw* d, ElementRecord* e) {
  const MapRecord* map = d->map;
  const int32_t cls = tarvex::eel::classOf(e);
  int32_t code = 0;
  const Mer* stored = nullptr;
  if (d->culling && cls != ELC_GROUP && tarvex::eel::merHoldsAsStored(cls)) stored = tarvex::eel::merInPlace(e);
  void* cad = nullptr;
  if (stored != nullptr) {
    // The MER as stored, compared in XWORK.
    cad = cadLayerOf(e, d->desc);
    if (cad != nullptr && EEL_GetCadLayerProp(cad, CADPROP_SHOWN) == 0) return;
    code = containmentInXwork(d->cull, *stored);
  } else {
    Mer mer;
    EEL_InitMer(&mer);
    if (EEL_GetObjectMer(e, &mer, map) != 0) return;  // no MER: hotspot data
    cad = cadLayerOf(e, d->desc);
    if (cad != nullptr && cls != ELC_GROUP && EEL_GetCadLayerProp(cad, CADPROP_SHOWN) == 0) return;
    MplRect work{};
    const MplRect xwork{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
    MPL_XWORKtoWORK(&xwork, &work);
    code = containment(work, d->update);
  }
  if (code == 0) return;
  // Lines waiting to be drawn together go out before anything else is
  // (lines and polylines send them out themselves when they do not join).
  if (cls != ELC_LINE && cls != ELC_POLYLINE) flushLineBatch();
  if (cls == ELC_GROUP) {
    drawGroup(d, reinterpret_cast<GroupElement*>(e));
    return;
  }
  const ClassDraw* c = classDraw(cls);
  if (c == nullptr) return;
  DashRecord* dashes = d->desc != nullptr ? d->desc->dashTable : nullptr;
  switch (c->pass) {
    case Pass::Ordinary:
      if (d->ordinaryPass) c->draw(d->target, e, dashes, cad, map, d->display, code);
      break;
    case Pass::Notes:
      if (d->notesPass) c->draw(d->target, e, dashes, cad, map, d->display, code);
      break;
    case Pass::FormattedText:
      if (d->ordinaryPass) {
        auto* f = reinterpret_cast<FormattedTextElement*>(e);
        if (f->textObject != nullptr)
          ETX_ObjRender(f->textObject, d->window, d->layer, d->target->dc, d->display, &f->placement);
      }
      break;
    case Pass::None:
      break;
  }
}

// The painted area in work coordinates.
void setUpdate(LayerDraw& d) {
  const MplRect& area = d.display->dspClipRect;
  MPL_DISPtoWORK(&area, &d.update, d.map);
  d.cull = gCulling ? cullEdges(d.update) : CullEdges{};
  d.culling = gCulling;
}

// Steps of a layer after its clip region is in place: the layer colour as
// override, the ordinary pass, the notes pass on kinds 4, 6 and 8, and the
// override put back.
void drawTree(LayerDraw& d, uint16_t colour, intptr_t kind) {
  if (d.desc == nullptr || d.desc->root == nullptr) return;
  DisplayBlock* display = d.display;
  const uint16_t formerColour = display->dspRasterColour;
  const int32_t formerFlag = display->dspColourFlag != nullptr ? *display->dspColourFlag : 0;
  display->dspRasterColour = colour;
  if (colour != kNoColour && display->dspColourFlag != nullptr) *display->dspColourFlag = 1;
  setUpdate(d);
  const uint32_t mask = display->dspShowHotspots ? kLayerMaskHotspots : kLayerMask;
  PenScope pens(d.target->dc);
  LineBatchScope lines(d.target->dc);
  TextFontScope fonts;
  d.ordinaryPass = 1;
  d.notesPass = 0;
  walkLayer(&d, mask);
  if (kind == 4 || kind == 6 || kind == 8) {
    d.ordinaryPass = 0;
    d.notesPass = 1;
    walkLayer(&d, mask);
  }
  display->dspRasterColour = formerColour;
  if (display->dspColourFlag != nullptr) *display->dspColourFlag = formerFlag;
}

}  // namespace
}  // namespace tarvex::egf

using namespace tarvex::egf;

extern "C" {

TARVEX_API void egf_SetCulling(int32_t on) { gCulling = on != 0; }

TARVEX_API int32_t EEL_Callback_DrawObject(void*, ElementRecord* element, void* data, EnumState*) {
  if (element == nullptr || data == nullptr) return 0;
  // A caller's own walk: nothing is culled before drawOne's own test.
  auto* caller = static_cast<DrawData*>(data);
  LayerDraw d{};
  static_cast<DrawData&>(d) = *caller;
  drawOne(&d, element);
  *caller = d;
  return 0;
}

TARVEX_API int32_t EEL_DrwLayer(DrawTarget* target, void* window, void* layer, DisplayBlock* display) {
  if (target == nullptr || display == nullptr) return -1;
  AreaClip clip(target, display->dspClipRect);
  LayerDraw d{};
  d.target = target;
  d.display = display;
  d.window = window;
  d.layer = DOC_GetView(window, layer);
  if (d.layer == nullptr) return 0;
  d.desc = eel_GetEdtDesc(d.layer);
  d.map = tarvex::tslViewGet<VPROP_MAP>(d.layer, nullptr);
  const auto colour = static_cast<uint16_t>(TSL_GetViewProperty(d.layer, nullptr, VPROP_COLOUR));
  drawTree(d, colour, TSL_GetProperty(layer, PROP_KIND));
  return 0;
}

TARVEX_API int32_t eel_DrawTree(DrawTarget* target, EdtDesc* desc, const MapRecord* map, DisplayBlock* display,
                                uint16_t layerColour, int32_t layerKind) {
  if (target == nullptr || display == nullptr) return -1;
  AreaClip clip(target, display->dspClipRect);
  LayerDraw d{};
  d.target = target;
  d.display = display;
  d.desc = desc;
  d.map = map;
  drawTree(d, layerColour, layerKind);
  return 0;
}

TARVEX_API int32_t EEL_DrwObject(DrawTarget* target, void* window, void* layer, ElementRecord* element,
                                 DisplayBlock* display) {
  if (target == nullptr || display == nullptr) return -1;
  AreaClip clip(target, display->dspClipRect);
  if (layer == nullptr || element == nullptr) return 0;
  LayerDraw d{};
  d.target = target;
  d.display = display;
  d.window = window;
  d.layer = DOC_GetView(window, layer);
  if (d.layer == nullptr) return 0;
  d.desc = eel_GetEdtDesc(d.layer);
  d.map = tarvex::tslViewGet<VPROP_MAP>(d.layer, nullptr);
  setUpdate(d);
  d.ordinaryPass = 1;
  d.notesPass = 1;
  uint32_t mask = EGF_GetObjectClass(element) == ELC_GROUP ? kGroupMask : kElementMask;
  if (!display->dspShowHotspots) mask &= ~EEM_HOTSPOT_GROUPS;
  PenScope pens(target->dc);
  LineBatchScope lines(target->dc);
  TextFontScope fonts;
  walk(&d, element, mask);
  return 0;
}

}  // extern "C"
