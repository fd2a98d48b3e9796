/* Rectangle conversions of the coordinate map between the component's own
 * grid (COMP), the component placed on the page (WORK, and XWORK with twelve
 * bits of sub-unit precision), the display plane (SCALE) and the display area
 * (DISP). Every scaling rounds outward; results are normalised. Input and
 * output may be the same record: each function reads its input first. */
#include "mapmath.h"
#include "tarvex22.h"

using namespace tarvex::maps;

namespace {

// Scales the four values, turns the two corners and takes the origin
// (ox, oy) off, all in 64 bits so that only the result saturates.
MplRect scaleAndRotate(const MplRect& r, MplRatio fx, MplRatio fy, int32_t code, int64_t ox = 0,
                       int64_t oy = 0) {
  // Scaling comes before the turn because fx and fy belong to the WORK axes, and the odd codes
  // exchange the axes. By 3/2, 3 gives 4.5 and rounds up to 5; by 1/2 it gives 1.5 and rounds down
  // to 1.
  int64_t ax = scaleOut(r.x0, fx.num, fx.den), bx = scaleOut(r.x1, fx.num, fx.den);
  int64_t ay = scaleOut(r.y0, fy.num, fy.den), by = scaleOut(r.y1, fy.num, fy.den);
  rotate(code, ax, ay);
  rotate(code, bx, by);
  // The origin comes off while the values are still 64 bits wide, so a corner beyond the 32-bit
  // SCALE plane can still land at its true display position.
  MplRect o{sat(ax - ox), sat(bx - ox), sat(ay - oy), sat(by - oy)};
  // A turn can reverse the corners: code 2 takes x 0 and 10 to 0 and -10, which become -10 and 0
  // here.
  normalise(o);
  return o;
}

// Adds the origin (ox, oy), turns the two corners back, then scales the
// four values.
MplRect rotateBackAndScale(const MplRect& r, MplRatio fx, MplRatio fy, int32_t code, int64_t ox = 0,
                           int64_t oy = 0) {
  int64_t ax = r.x0 + ox, ay = r.y0 + oy, bx = r.x1 + ox, by = r.y1 + oy;
  rotateBack(code, ax, ay);
  rotateBack(code, bx, by);
  // The inner sat brings the sum of coordinate and origin back into 32 bits, so the product formed
  // in scaleOut stays within 2^62.
  MplRect o{sat(scaleOut(sat(ax), fx.num, fx.den)), sat(scaleOut(sat(bx), fx.num, fx.den)),
            sat(scaleOut(sat(ay), fy.num, fy.den)), sat(scaleOut(sat(by), fy.num, fy.den))};
  normalise(o);
  return o;
}

// Distance between the two corners of compRect, one less than the pixel count because both corners
// are inclusive: x from 100 to 109 gives w = 9.
struct Extent {
  int64_t w;
  int64_t h;
};

Extent compExtent(const MapRecord& m) {
  return Extent{static_cast<int64_t>(m.compRect.x1) - m.compRect.x0,
                static_cast<int64_t>(m.compRect.y1) - m.compRect.y0};
}

// One WORK offset (dx, dy from the component origin) to COMP.
void workToComp(int32_t code, Extent e, int64_t dx, int64_t dy, int64_t& cx, int64_t& cy) {
  // The mask folds any code into 0 ... 7. A reversed axis is counted from the last pixel: with e.w
  // = 9, code 1 takes the offset (2, 3) to cx = 9 - 3 = 6, cy = 2.
  switch (code & 7) {
    case 0: cx = dx; cy = dy; break;
    case 1: cx = e.w - dy; cy = dx; break;
    case 2: cx = e.w - dx; cy = e.h - dy; break;
    case 3: cx = dy; cy = e.h - dx; break;
    case 4: cx = e.w - dx; cy = dy; break;
    case 5: cx = dy; cy = dx; break;
    case 6: cx = dx; cy = e.h - dy; break;
    default: cx = e.w - dy; cy = e.h - dx; break;
  }
}

// The exact inverse: COMP to a WORK offset.
void compToWork(int32_t code, Extent e, int64_t cx, int64_t cy, int64_t& dx, int64_t& dy) {
  // e.w and e.h are measured along the COMP axes, so in the odd codes e.w bounds a WORK y offset.
  // With e.w = 9, code 1 takes (6, 2) back to dx = 2, dy = 9 - 6 = 3. The two tables must change
  // together.
  switch (code & 7) {
    case 0: dx = cx; dy = cy; break;
    case 1: dx = cy; dy = e.w - cx; break;
    case 2: dx = e.w - cx; dy = e.h - cy; break;
    case 3: dx = e.h - cy; dy = cx; break;
    case 4: dx = e.w - cx; dy = cy; break;
    case 5: dx = cy; dy = cx; break;
    case 6: dx = cx; dy = e.h - cy; break;
    default: dx = e.h - cy; dy = e.w - cx; break;
  }
}

}  // namespace

extern "C" {

// The result lies in the turned view plane with the display origin still in it. A null argument
// returns -1 and leaves *out untouched.
TARVEX_API int MPL_WORKtoSCALE(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workScaleFactors(*map, fx, fy);
  *out = scaleAndRotate(*in, fx, fy, map->viewRotation);
  return 0;
}

// The inverted factors make scaleOut round the other way, so an enlarged view gives back the
// starting value: 3 by 3/2 is 5, and 5 by 2/3 is 3. A reduced view loses detail: 3 by 1/2 is 1,
// which comes back as 2.
TARVEX_API int MPL_SCALEtoWORK(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workScaleFactors(*map, fx, fy);
  *out = rotateBackAndScale(*in, inverse(fx), inverse(fy), map->viewRotation);
  return 0;
}

// displayRect is itself held in SCALE units, so this is a plain shift by its first corner; the
// corner order of the input stays.
TARVEX_API int MPL_SCALEtoDISP(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect r = *in;
  int64_t ox = map->displayRect.x0, oy = map->displayRect.y0;
  *out = MplRect{sat(r.x0 - ox), sat(r.x1 - ox), sat(r.y0 - oy), sat(r.y1 - oy)};
  return 0;
}

TARVEX_API int MPL_DISPtoSCALE(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect r = *in;
  int64_t ox = map->displayRect.x0, oy = map->displayRect.y0;
  *out = MplRect{sat(r.x0 + ox), sat(r.x1 + ox), sat(r.y0 + oy), sat(r.y1 + oy)};
  return 0;
}

TARVEX_API int MPL_WORKtoDISP(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workScaleFactors(*map, fx, fy);
  *out = scaleAndRotate(*in, fx, fy, map->viewRotation, map->displayRect.x0, map->displayRect.y0);
  return 0;
}

// The display origin belongs to the turned plane, so it is added before the turn is undone.
TARVEX_API int MPL_DISPtoWORK(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRatio fx, fy;
  workScaleFactors(*map, fx, fy);
  *out = rotateBackAndScale(*in, inverse(fx), inverse(fy), map->viewRotation, map->displayRect.x0,
                            map->displayRect.y0);
  return 0;
}

// Points left of or above the component come out negative and are kept that way, which
// MPL_MAPtoMAP relies on to carry a rectangle that overhangs the component.
TARVEX_API int MPL_WORKtoCOMPneg(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect r = *in;
  Extent e = compExtent(*map);
  int64_t ox = map->compRect.x0, oy = map->compRect.y0;
  int64_t ax, ay, bx, by;
  workToComp(map->compRotation, e, r.x0 - ox, r.y0 - oy, ax, ay);
  workToComp(map->compRotation, e, r.x1 - ox, r.y1 - oy, bx, by);
  MplRect o{sat(ax), sat(bx), sat(ay), sat(by)};
  normalise(o);
  *out = o;
  return 0;
}

TARVEX_API int MPL_WORKtoCOMP(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (MPL_WORKtoCOMPneg(in, out, map) != 0) return -1;
  // Limits the low side alone; values past the far edge stay. The corners are already in order and
  // remain so, and a rectangle wholly on the negative side collapses to 0, 0 while the call still
  // returns 0.
  if (out->x0 < 0) out->x0 = 0;
  if (out->x1 < 0) out->x1 = 0;
  if (out->y0 < 0) out->y0 = 0;
  if (out->y1 < 0) out->y1 = 0;
  return 0;
}

TARVEX_API int MPL_COMPtoWORK(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect r = *in;
  Extent e = compExtent(*map);
  int64_t ox = map->compRect.x0, oy = map->compRect.y0;
  int64_t ax, ay, bx, by;
  // The turn works on offsets, so compRect's corner is added afterwards. With x from 100 to 109
  // and code 2, COMP x 0 becomes offset 9 and WORK x 109.
  compToWork(map->compRotation, e, r.x0, r.y0, ax, ay);
  compToWork(map->compRotation, e, r.x1, r.y1, bx, by);
  MplRect o{sat(ax + ox), sat(bx + ox), sat(ay + oy), sat(by + oy)};
  normalise(o);
  *out = o;
  return 0;
}

TARVEX_API int MPL_SCALEtoUNROT(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect r = *in;
  int64_t ax = r.x0, ay = r.y0, bx = r.x1, by = r.y1;
  rotateBack(map->viewRotation, ax, ay);
  rotateBack(map->viewRotation, bx, by);
  // The component's scaled extent with the view unturned.
  MapRecord flat = *map;
  // The corners above are already turned back, so the extent they are measured against must lie in
  // the same unturned plane. Clearing the code in a copy leaves the caller's map as it was.
  flat.viewRotation = 0;
  MplRect comp{0, sat(compExtent(*map).w + 1), 0, sat(compExtent(*map).h + 1)}, work, e;
  MPL_COMPtoWORK(&comp, &work, &flat);
  MPL_WORKtoSCALE(&work, &e, &flat);
  // Follows the same eight cases as workToComp, but measures from the edges of the scaled extent,
  // so the result has COMP orientation at the view's scale.
  auto corner = [&](int64_t ux, int64_t uy, int64_t& cx, int64_t& cy) {
    switch (map->compRotation & 7) {
      case 0: cx = ux - e.x0; cy = uy - e.y0; break;
      case 1: cx = e.y1 - uy; cy = ux - e.x0; break;
      case 2: cx = e.x1 - ux; cy = e.y1 - uy; break;
      case 3: cx = uy - e.y0; cy = e.x1 - ux; break;
      case 4: cx = e.x1 - ux; cy = uy - e.y0; break;
      case 5: cx = uy - e.y0; cy = ux - e.x0; break;
      case 6: cx = ux - e.x0; cy = e.y1 - uy; break;
      default: cx = e.y1 - uy; cy = e.x1 - ux; break;
    }
  };
  int64_t cax, cay, cbx, cby;
  corner(ax, ay, cax, cay);
  corner(bx, by, cbx, cby);
  MplRect o{sat(cax), sat(cbx), sat(cay), sat(cby)};
  normalise(o);
  *out = o;
  return 0;
}

TARVEX_API int MPL_XWORKtoWORK(const MplRect* in, MplRect* out) {
  if (!in || !out) return -1;
  MplRect r = *in;
  *out = MplRect{MPL_ORD_XWORKtoWORK(r.x0), MPL_ORD_XWORKtoWORK(r.x1), MPL_ORD_XWORKtoWORK(r.y0),
                 MPL_ORD_XWORKtoWORK(r.y1)};
  return 0;
}

TARVEX_API int MPL_WORKtoXWORK(const MplRect* in, MplRect* out) {
  if (!in || !out) return -1;
  MplRect r = *in;
  *out = MplRect{MPL_ORD_WORKtoXWORK(r.x0), MPL_ORD_WORKtoXWORK(r.x1), MPL_ORD_WORKtoXWORK(r.y0),
                 MPL_ORD_WORKtoXWORK(r.y1)};
  return 0;
}

TARVEX_API int MPL_XWORKtoDISP(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect w;
  MPL_XWORKtoWORK(in, &w);
  // The corners must be in order before the next two lines, which extend the larger one.
  normalise(w);
  // Moves the far edges one past the last unit so that the whole unit is covered once scaled: WORK
  // x 2 to 2 at 4/1 becomes 8 to 12, not 8 to 8.
  w.x1 = sat(static_cast<int64_t>(w.x1) + 1);
  w.y1 = sat(static_cast<int64_t>(w.y1) + 1);
  return MPL_WORKtoDISP(&w, out, map);
}

TARVEX_API int MPL_DISPtoXWORK(const MplRect* in, MplRect* out, const MapRecord* map) {
  if (!in || !out || !map) return -1;
  MplRect w;
  // Passing through whole WORK units means that the result carries no sub-unit detail.
  MPL_DISPtoWORK(in, &w, map);
  return MPL_WORKtoXWORK(&w, out);
}

TARVEX_API int MPL_MAPtoMAP(MplRect* rect, const MapRecord* first, const MapRecord* second) {
  if (!rect || !first || !second) return -1;
  MplRect c, c1, c2;
  MPL_WORKtoCOMPneg(rect, &c, first);
  // Each compRect taken through its own map gives that component's far COMP coordinates. For
  // unturned components with extents 99 and 199, x 99 lands on 199, and x 50 on 100.5, rounded up
  // to 101.
  MPL_WORKtoCOMPneg(&first->compRect, &c1, first);
  MPL_WORKtoCOMPneg(&second->compRect, &c2, second);
  // The COMP extents X1, Y1 and X2, Y2 give the factors between the two grids.
  int64_t X1 = c1.x1, Y1 = c1.y1, X2 = c2.x1, Y2 = c2.y1;
  MplRect s = c;
  // A component one pixel wide has extent 0 and yields no factor; its coordinates pass unscaled.
  // The two axes are decided separately.
  if (X1 >= 1 && X2 >= 1) {
    s.x0 = sat(scaleOut(c.x0, X2, X1));
    s.x1 = sat(scaleOut(c.x1, X2, X1));
  }
  if (Y1 >= 1 && Y2 >= 1) {
    s.y0 = sat(scaleOut(c.y0, Y2, Y1));
    s.y1 = sat(scaleOut(c.y1, Y2, Y1));
  }
  return MPL_COMPtoWORK(&s, rect, second);
}

TARVEX_API int MPL_CenterRect(MplRect* rect, const MapRecord* map) {
  if (!rect || !map) return -1;
  MplPoint a{rect->x0, rect->y0}, b{rect->x1, rect->y1};
  MPL_PT_Center(&a, map);
  MPL_PT_Center(&b, map);
  MplRect o{a.x, b.x, a.y, b.y};
  normalise(o);
  *rect = o;
  return 0;
}

}  // extern "C"
