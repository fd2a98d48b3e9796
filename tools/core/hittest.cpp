// Element hit tests: the element under a display point, found as the
// topmost top-level element of the edit layer whose display MER holds the
// point (right and bottom edges excluded).
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

bool pointInDisplayMer(const MplPoint& p, ElementRecord* element, const MapRecord* map) {
  MplRect r{};
  if (EEL_GetObjectMerInDSP(element, &r, map) == -1) return false;
  return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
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
