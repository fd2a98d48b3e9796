/* Drawing the pieces of one figure in one call (kept apart from gdi.h:
 * only the drawing code that makes such figures includes it). */
#ifndef TARVEXPLAT_SHAPES_H
#define TARVEXPLAT_SHAPES_H

#include "tarvexplat/gdi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pieces of one figure (the quadrilaterals, round ends and joins of a
 * wide line) with the context's pen, brush and raster operation, in one
 * call: a shape is PLAT_SHAPE_POLYGON (Polygon of its count points, 2 to
 * 4), PLAT_SHAPE_ELLIPSE (Ellipse of the box from pts[0] to pts[1]) or
 * PLAT_SHAPE_PIE (Pie of that box, its radials towards pts[2] and pts[3]).
 * With a solid one-pixel pen and a brush of its colour (or none) the
 * figure's pixels are written once each, a pixel two pieces share as well:
 * the calls in turn under a raster operation that writes the same twice
 * (copy, black, white, and, or), and the figure drawn whole under one that
 * does not (XOR). Otherwise the calls in turn. FALSE, with nothing drawn,
 * on a recording (metafile) context (the caller makes the calls there) and
 * for more than PLAT_SHAPES_AT_ONCE shapes or a shape not as above. */
enum { PLAT_SHAPE_POLYGON = 1, PLAT_SHAPE_ELLIPSE = 2, PLAT_SHAPE_PIE = 3, PLAT_SHAPES_AT_ONCE = 256 };
typedef struct PlatShape {
  int kind;
  int count;
  POINT pts[4];
} PlatShape;
PLAT_API BOOL plat_Shapes(HDC dc, const PlatShape* shapes, int count);

#ifdef __cplusplus
}
#endif

#endif
