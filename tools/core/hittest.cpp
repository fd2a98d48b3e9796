// Element hit tests: the element under a display point (the topmost
// top-level element whose display MER holds it, right and bottom edges
// excluded), the nearest element of a type, hotspot or annotation under an
// XWORK point, the nearest hotspot group near a display point, and the
// handle of the selection frame under a display point.
#include <algorithm>
#include <climits>
#include <vector>

#include "tools_internal.h"

namespace tarvex::edt {
namespace {

bool pointInDisplayMer(const MplPoint& p, ElementRecord* element, const MapRecord* map) {
  MplRect r{};
  if (EEL_GetObjectMerInDSP(element, &r, map) == -1) return false;
  return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

// Every visible, undeleted element at any depth, hotspot groups entered
// (a group reported before its children).
constexpr uint32_t kAllVisible = EEM_ALL_DEPTHS | EEM_UNDELETED | EEM_SELECTED | EEM_UNSELECTED |
                                 EEM_BOUND_GROUPS | EEM_HOTSPOT_GROUPS | EEM_MASTERS | EEM_BEFORE;

// The elements of a type whose MER holds the XWORK point and on which it
// lies; freed by the caller with RMM_Free.
std::vector<ElementRecord*> onPoint(void* window, void* layer, const MplPoint& p, int32_t type) {
  std::vector<ElementRecord*> out;
  void* view = DOC_GetView(window, layer);
  const MapRecord* map = mapOf(window, layer);
  if (view == nullptr) return out;
  // Key 4: the walk starts at the layer's root group.
  const FindCriteria c[] = {{1, type}, {4, 1}, {6, p.x}, {7, p.y}, {0, 0}};
  ElementRecord** found = EEL_FindObjectByCriteria(view, c, nullptr, kAllVisible);
  if (found == nullptr) return out;
  for (ElementRecord** e = found; *e != nullptr; ++e)
    if (EEL_PtOnObject(*e, &p, map) != 0) out.push_back(*e);
  RMM_Free(found);
  return out;
}

int64_t distance(void* window, void* layer, ElementRecord* e, const MplPoint& p, bool ofGroup) {
  const MapRecord* map = mapOf(window, layer);
  ElementRecord* centreOf = e;
  if (ofGroup)
    if (GroupElement* g = EEL_GetParent(e)) centreOf = &g->hdr;
  MplPoint c{};
  EEL_GetObjectCenter(centreOf, &c, map);
  return MPL_DistPtToPt(&c, &p);
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API int32_t EDT_Callback_PtOnObject(void*, ElementRecord* element, void* data, EnumState* state) {
  auto* hit = static_cast<EdtHitTest*>(data);
  // The start group itself (reported after its children) is no hit.
  if (element == nullptr || hit == nullptr || state == nullptr || state->depth == 0) return 0;
  if (pointInDisplayMer(hit->point, element, hit->map)) {
    hit->found = element;
    state->stop = 1;
  }
  return 0;
}

TARVEX_API ElementRecord* edt_NearestOfType(void* window, void* layer, const MplPoint* point, int32_t type) {
  if (point == nullptr || descOf(layer) == nullptr) return nullptr;
  ElementRecord* best = nullptr;
  int64_t bestDistance = 0;
  for (ElementRecord* e : onPoint(window, layer, *point, type)) {
    const int64_t d = distance(window, layer, e, *point, true);
    if (best == nullptr || d < bestDistance) {
      best = e;
      bestDistance = d;
    }
  }
  return best;
}

TARVEX_API int32_t edt_NearestHotspotOrAnnotation(void* window, void* layer, const MplPoint* point,
                                                  ElementRecord** found) {
  if (found != nullptr) *found = nullptr;
  if (point == nullptr || descOf(layer) == nullptr) return 0;
  ElementRecord* best = nullptr;
  int64_t bestDistance = INT32_MAX;
  for (ElementRecord* e : onPoint(window, layer, *point, ELT_HOTSPOT_DATA)) {
    const int64_t d = distance(window, layer, e, *point, true);
    if (d < bestDistance) best = e, bestDistance = d;
  }
  for (ElementRecord* e : onPoint(window, layer, *point, ELT_ANNOTATION)) {
    const int64_t d = distance(window, layer, e, *point, false);
    if (d < bestDistance) best = e, bestDistance = d;
  }
  if (best == nullptr) return 0;
  if (found != nullptr) *found = best;
  return best->type == ELT_HOTSPOT_DATA ? 96 : 11;
}

TARVEX_API int32_t edt_NearestHotspotGroup(void* window, void* layer, const MplPoint* point, ElementRecord** found,
                                           int32_t tolerance) {
  if (found != nullptr) *found = nullptr;
  void* view = DOC_GetView(window, mapLayer(window, layer));
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (point == nullptr || view == nullptr || descOf(mapLayer(window, layer)) == nullptr) return -1;
  // The hotspot groups; their display MERs (in the window's map) must meet
  // the square about the point.
  const FindCriteria c[] = {{1, ELT_GROUP}, {4, 1}, {10, 1}, {0, 0}};
  const MplRect square{sat32(int64_t{point->x} - tolerance), sat32(int64_t{point->x} + tolerance),
                       sat32(int64_t{point->y} - tolerance), sat32(int64_t{point->y} + tolerance)};
  ElementRecord** list = EEL_FindObjectByCriteria(view, c, nullptr, kAllVisible);
  if (list == nullptr) return -1;
  int32_t best = -1;
  for (ElementRecord** e = list; *e != nullptr; ++e) {
    MplRect r{};
    if (EEL_GetObjectMerInDSP(*e, &r, map) != 0 || MPL_RectsIntersect(&square, &r) == 0) continue;
    const int32_t d = MPL_DistPtToRect(point, &r);
    if (best < 0 || d < best) {
      best = d;
      if (found != nullptr) *found = *e;
    }
  }
  RMM_Free(list);
  return best;
}

TARVEX_API int32_t edt_HandleAtPoint(GuiRef* ref, void* layer, const MplPoint* point) {
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, layer);
  if (point == nullptr || map == nullptr || descOf(layer) == nullptr) return 0;
  Mer mer{};
  EEL_GetSelectedObjectsMer(layer, &mer);
  if (mer.xmin == EEL_MER_EMPTY) return 0;
  const MplRect xw{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  MplRect frame{};
  MPL_XWORKtoDISP(&xw, &frame, map);
  // As the feedback draws it: within the 28000 of Windows coordinates.
  frame.x0 = std::clamp(frame.x0, -28000, 28000);
  frame.x1 = std::clamp(frame.x1, -28000, 28000);
  frame.y0 = std::clamp(frame.y0, -28000, 28000);
  frame.y1 = std::clamp(frame.y1, -28000, 28000);
  WindowDc dc(ref);
  DrawTarget target{dc.dc(), nullptr};
  static constexpr int32_t kOrder[] = {5, 6, 10, 9, 1, 4, 2, 8};
  for (int32_t sides : kOrder) {
    MplRect handle{};
    if (EGF_DefineControl(&target, &frame, sides, &handle) == 0 && MPL_PtInRect(point, &handle) != 0) return sides;
  }
  const MplPoint centre{sat32((int64_t{frame.x0} + frame.x1) / 2), sat32((int64_t{frame.y0} + frame.y1) / 2)};
  MplRect square{};
  EGF_DefineCenterControl(&target, &centre, &square);
  return MPL_PtInRect(point, &square) != 0 ? 16 : 0;
}

TARVEX_API int32_t edt_ElementAtPoint(void* window, void* layer, const MplPoint* point, int32_t selected,
                                      ElementRecord** found) {
  if (found != nullptr) *found = nullptr;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || desc->root == nullptr || point == nullptr) return 0;
  EdtHitTest hit{*point, mapOf(window, layer), nullptr};
  // The root's direct children, last first; a group counts as one element
  // (reported after its own children, which this depth does not visit).
  const uint32_t mask = EEM_DEPTH0 | EEM_REVERSE | EEM_UNDELETED | EEM_AFTER | EEM_BOUND_GROUPS |
                        EEM_HOTSPOT_GROUPS | EEM_MASTERS | (selected != 0 ? EEM_SELECTED : EEM_UNSELECTED);
  EEL_EnumerateObject(window, &desc->root->hdr, mask, EDT_Callback_PtOnObject, &hit);
  if (hit.found == nullptr) return 0;
  if (found != nullptr) *found = hit.found;
  return hit.found->type;
}

}  // extern "C"
