/* Inside the element engine's editing half: what the selection, transform,
 * copy, find, group and text-search files share (the view's map and layer,
 * saturating arithmetic, the measurement window's seam). */
#ifndef TARVEX_ELEMENTS_EDIT_EDIT_H
#define TARVEX_ELEMENTS_EDIT_EDIT_H

#include <cmath>
#include <cstdint>

#include "../core/records.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::eel {

inline const MapRecord* viewMap(void* layerView) {
  return layerView == nullptr
             ? nullptr
             : tarvex::tslViewGet<VPROP_MAP>(nullptr, layerView);
}

// The layer of a layer view (a layer answers itself).
inline void* layerOfView(void* layerView) {
  if (layerView == nullptr) return nullptr;
  if (OBJ_GetClass(layerView) == OBJCLASS_LAYER) return layerView;
  return tarvex::tslGet<PROP_VIEW_OBJECT>(layerView);
}

inline int32_t sat(int64_t v) { return mpl_Int64ToInt32Sat(v); }
inline int32_t satd(double v) { return mpl_DoubleToInt32Sat(v); }
inline MplPoint addPoint(const MplPoint& p, int32_t dx, int32_t dy) {
  return MplPoint{sat(int64_t{p.x} + dx), sat(int64_t{p.y} + dy)};
}

// Empties the undo and redo lists of the layer of a layer or view.
void flushHistory(void* layerOrView);
// Reports to the measurement window through the seam.
void reportMeasure(void* window, ElementRecord* element);
// Recomputes an element's MER by its class (formatted text by its object).
void recalcMer(ElementRecord* e, const MapRecord* map);

}  // namespace tarvex::eel

#endif
