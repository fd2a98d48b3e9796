// The layer draw's spatial index: a uniform grid over the stored MERs of a
// layer's top-level elements, built at the first draw after the layer
// changed, so that a draw of a small part of a large layer looks only at
// the elements near it instead of walking them all.
#ifndef TARVEX_ELEMENTS_DRAW_DRAW_INDEX_H
#define TARVEX_ELEMENTS_DRAW_DRAW_INDEX_H

#include <cstdint>
#include <vector>

#include "tarvex07.h"

namespace tarvex::egf {

// A box in XWORK, edges included (a MER meets it unless it lies wholly
// before or after one of its edges).
struct XworkBox {
  int64_t x0, x1, y0, y1;
};

// The top-level elements of the descriptor's root, in list order, that the
// walk of a draw culled to box may have to visit: every element whose
// stored MER may meet the box and every element the index does not place
// (groups, annotations, records without a stored MER). False when the index
// does not serve the draw (no root, an empty or inverted box, a small layer,
// or a box over most of the layer, where the plain walk costs less); the
// caller walks the tree as usual then.
bool drawCandidates(EdtDesc* desc, const XworkBox& box, std::vector<ElementRecord*>& out);

// Frees the descriptor's index (with the descriptor, or when it is of no
// more use).
void dropDrawIndex(EdtDesc* desc);

}  // namespace tarvex::egf

#endif
