// Helpers shared by the operations that render what a view shows of a page
// (merging into a raster, print and fax files). Not exported.
#ifndef TARVEX_VIEW_RENDER_H
#define TARVEX_VIEW_RENDER_H

#include <cstdint>

#include "tarvex22.h"

namespace tarvex::pil {

// A page merged at square pixels for a view of aspect A comes back to the
// view's proportions through this map (copied from the view map of the
// first layer): width and lines in, the scaled size out. Null when no map
// can be made; the caller frees it.
MapRecord* scaleBackMap(void* owner, void* first, float aspect, int32_t* width, int32_t* lines);

// The layer that frames what an owner renders: a print window's banner
// layer (its property 30), which also gives a merge its header and footer.
// Null for every other owner: property 30 of a page-utility record is its
// caller's process control record, never a layer.
void* bannerLayer(void* owner);

}  // namespace tarvex::pil

#endif
