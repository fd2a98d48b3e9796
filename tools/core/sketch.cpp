// Feedback that is not part of the document: the pointer marker, the
// rubber band of the element being drawn and the grid, all drawn straight
// into the window with the exclusive-or pen so that drawing a figure twice
// removes it; the orthogonal and grid constraints on points; the mouse
// capture of a drag; and the painting of an edit layer with this feedback.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tarvex02.h"
#include "tools_internal.h"
#include "tarvex_properties.h"

namespace tarvex::edt {
namespace {

// The window point of an XWORK point: to display, centred, to window.
POINT windowPoint(const MplPoint& xwork, const MapRecord* map) {
  // The order matters: MPL_PT_Center works on display coordinates, so it comes after the
  // conversion from XWORK and before the one to window coordinates.
  MplPoint d{};
  MPL_PT_XWORKtoDISP(&xwork, &d, map);
  MPL_PT_Center(&d, map);
  POINT w{};
  MPL_PT_DISPtoWIN(&d, &w);
  return w;
}

// A pen of width 1 in the element's line style, exclusive-or, no brush, for
// the scope.
class XorPen {
 public:
  XorPen(HDC dc, int style, COLORREF colour) : dc_(dc) {
    pen_ = CreatePen(style, 1, colour);
    oldPen_ = SelectObject(dc_, pen_);
    oldBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    // Under this mode a black pen inverts the pixels, and on a white ground a coloured pen shows
    // its own colour. Drawing the same figure again restores what was there.
    oldRop_ = SetROP2(dc_, R2_NOTXORPEN);
  }
  // Puts everything back before deleting the pen, which must not be selected at that moment.
  // Nested pens on one device context work because the inner scope ends first and restores the
  // outer pen.
  ~XorPen() {
    SetROP2(dc_, oldRop_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldPen_);
    DeleteObject(pen_);
  }
  // A copy would restore the context and delete the same pen a second time.
  XorPen(const XorPen&) = delete;
  XorPen& operator=(const XorPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
  int oldRop_ = 0;
};

// LineTo leaves out the end pixel. Segments joined end to end therefore invert a shared corner
// once, not twice, which would make it vanish.
void segment(HDC dc, POINT a, POINT b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

// A measurement in XWORK units (0 with hairlines).
int64_t widthXwork(const Measurement& m, const MapRecord* map, const DisplayBlock* display) {
  // Zero is also the answer when the conversion fails; drawThickLine then draws the centre line
  // alone.
  if (display != nullptr && display->dspHairlines != 0) return 0;
  Measurement work{};
  work.unit = MPL_UNIT_DOTS;
  if (MPL_XlatMEAStoMEAS(&m, &work, map) != 0) return 0;
  const double x = std::fabs(work.value) * kXwork;
  // The second test catches NaN, which is unequal to itself. NaN and oversized widths both become
  // INT32_MAX, so the cast stays defined.
  return x >= 2147483647.0 || !(x == x) ? INT32_MAX : static_cast<int64_t>(x);
}

// The marker at its position: a circle or an I-beam.
void drawMarker(HDC dc, const ToolTemplate* t) {
  const int x = t->markerPosition.x, y = t->markerPosition.y, s = t->markerSize;
  POINT p{};
  MPL_PT_DISPtoWIN(&t->markerPosition, &p);
  // The shapes are laid out in display coordinates, and this offset shifts each of their points to
  // window coordinates.
  const int dx = p.x - x, dy = p.y - y;
  XorPen pen(dc, PS_SOLID, 0x000000);
  if (t->markerKind == 1) {
    // The two halves add up to s for odd and even sizes: 5 gives 3 + 2 and 4 gives 2 + 2. At size
    // 1 or less a one-step segment sets a single pixel, as its end is left out.
    if (s > 1)
      Ellipse(dc, x - (s + 1) / 2 + dx, y - (s + 1) / 2 + dy, x + s / 2 + dx, y + s / 2 + dy);
    else
      segment(dc, {x + dx, y + dy}, {x + 1 + dx, y + 1 + dy});
  } else if (t->markerKind == 2) {
    if (s > 1) {
      // Two cross strokes, then the stem between them. With s = 12 the strokes run from x - 2 to x
      // + 3, end excluded, at y + 1 and y + 13, so the beam hangs below the marker position.
      segment(dc, {x - s / 6 + dx, y + 1 + dy}, {x + s / 6 + 1 + dx, y + 1 + dy});
      segment(dc, {x - s / 6 + dx, y + s + 1 + dy}, {x + s / 6 + 1 + dx, y + s + 1 + dy});
      segment(dc, {x + 1 + dx, y + 1 + dy}, {x + 1 + dx, y + s + 1 + dy});
    } else {
      segment(dc, {x + dx, y + dy}, {x + dx, y - 2 + dy});
    }
  }
}

// The marker operations act only on the window's edit layer (or in
// measuring mode, without one).
ToolTemplate* markerTemplate(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return nullptr;
  // While measuring, a null layer is accepted, but a layer that is given must still be the edit
  // layer. Otherwise the layer has to be the edit layer in any case.
  if (t->measuring != 0 ? layer != nullptr && !isEditLayer(window, layer) : !isEditLayer(window, layer))
    return nullptr;
  return t;
}

// Draws or removes, depending on what is on the screen. The callers track that in markerShown, and
// position, size and kind must not change between the drawing and its removal.
void toggleMarker(GuiRef* ref, ToolTemplate* t) {
  if (t->markerKind == 0) return;
  WindowDc dc(ref);
  if (dc.dc() != nullptr) drawMarker(dc.dc(), t);
}

// The rectangle's four edges of two XWORK corners.
void rectangleOutline(HDC dc, MplPoint a, MplPoint c, int64_t w, const MapRecord* map, const DisplayBlock* d) {
  // The two remaining corners. Going a, b, c, e and back to a, each edge starts where the last one
  // ended.
  const MplPoint b{c.x, a.y}, e{a.x, c.y};
  drawThickLine(dc, a, b, w, map, d);
  drawThickLine(dc, b, c, w, map, d);
  drawThickLine(dc, c, e, w, map, d);
  drawThickLine(dc, e, a, w, map, d);
}

void ellipseOutline(HDC dc, const ToolTemplate* t, bool circle, const MapRecord* map, const DisplayBlock* d) {
  const EllipseElement& e = t->sketch.ellipse;
  // The radii are the distances from centre to corner on each axis, widened to 64 bits before
  // subtracting. A circle takes the larger: 30 across and 10 down gives radius 30.
  int64_t rx = std::llabs(int64_t{e.corner.x} - e.centre.x), ry = std::llabs(int64_t{e.corner.y} - e.centre.y);
  if (circle) rx = ry = std::max(rx, ry);
  MplPoint c{};
  MPL_PT_XWORKtoDISP(&e.centre, &c, map);
  MPL_PT_Center(&c, map);
  POINT cw{};
  MPL_PT_DISPtoWIN(&c, &cw);
  const int32_t drx = std::abs(MPL_SC_WORKtoDISP(sat32(rx / kXwork), map));
  const int32_t dry = std::abs(MPL_SC_WORKtoDISP(sat32(ry / kXwork), map));
  const int64_t wx = widthXwork(e.width, map, d);
  const int32_t w = std::abs(MPL_SC_WORKtoDISP(sat32(wx / kXwork), map));
  auto one = [&](int64_t ax, int64_t ay) {
    Ellipse(dc, sat32(cw.x - ax), sat32(cw.y - ay), sat32(cw.x + ax), sat32(cw.y + ay));
  };
  one(drx, dry);
  // A thick outline is shown as the middle ellipse plus one at half the width on either side. With
  // radius 40 and width 6 these have radii 37 and 43.
  if (w > 0) {
    one(int64_t{drx} - w / 2, int64_t{dry} - w / 2);
    one(int64_t{drx} + w / 2, int64_t{dry} + w / 2);
  }
}

void arcSketch(HDC dc, const ToolTemplate* t, const MapRecord* map, const DisplayBlock* d) {
  const ArcSketch& s = t->sketch.arc;
  const int64_t w = widthXwork(s.width, map, d);
  // While the last two points coincide they determine no circle, so the band is the straight line
  // from the first to the second point. The same line serves when EGF_CalcArc reports failure.
  if (MPL_PtsEqual(&s.points[1], &s.points[2]) != 0) {
    drawThickLine(dc, s.points[0], s.points[1], w, map, d);
    return;
  }
  ArcElement arc{};
  arc.hdr.type = ELT_ARC;
  arc.width = s.width;
  arc.colour = s.colour;
  // Replaces the bits under 0x700 by 0x200 and keeps the rest, so 0x512 becomes 0x212. Only the
  // local arc is changed, not the sketch.
  arc.style = (s.style & ~0x700u) | 0x200u;
  if (EGF_CalcArc(&arc, &s.points[0], &s.points[1], &s.points[2]) != 0) {
    drawThickLine(dc, s.points[0], s.points[1], w, map, d);
    return;
  }
  // The arc as the pixels of its circle between the two angles, through the
  // arc primitive of Windows.
  POINT c = windowPoint(arc.centre, map);
  const int32_t rx = std::abs(MPL_SC_WORKtoDISP(arc.rx / kXwork, map));
  const int32_t ry = std::abs(MPL_SC_WORKtoDISP(arc.ry / kXwork, map));
  const POINT a = windowPoint(s.points[0], map), b = windowPoint(s.points[1], map);
  // Arc uses the two end points only as directions from the centre, so they need not lie exactly
  // on the circle after rounding. The sketch's width is not drawn in this case.
  Arc(dc, c.x - rx, c.y - ry, c.x + rx, c.y + ry, a.x, a.y, b.x, b.y);
}

}  // namespace

MplPoint markerPoint(const MplPoint& xwork, const MapRecord* map) {
  MplPoint d{};
  // Without a map the result is the point (0, 0).
  if (map == nullptr) return d;
  MPL_PT_XWORKtoDISP(&xwork, &d, map);
  MPL_PT_Center(&d, map);
  return d;
}

// Draws the centre line and, for widths above one kXwork, a parallel on each side. The caller
// selects the pen; for reversible drawing that has to be an XorPen in scope.
void drawThickLine(HDC dc, MplPoint a, MplPoint b, int64_t width, const MapRecord* map, const DisplayBlock* d) {
  if (d != nullptr && d->dspHairlines != 0) width = 0;
  segment(dc, windowPoint(a, map), windowPoint(b, map));
  if (width <= kXwork) return;
  // Half the distance between the outer lines. A width of 5 kXwork gives 2 kXwork; on a horizontal
  // line the angle is 0, so ox is 0 and oy is 2 kXwork, with the sign loop giving the two sides.
  const double bOff = static_cast<double>(width - kXwork) / 2.0;
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  // A line of no length has no direction and is treated as horizontal.
  const double alpha = dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
  const double ox = -bOff * std::sin(alpha), oy = bOff * std::cos(alpha);
  for (int sign : {1, -1}) {
    const MplPoint a2{satd(a.x + sign * ox - kXwork), satd(a.y + sign * oy - kXwork)};
    const MplPoint b2{satd(b.x + sign * ox - kXwork), satd(b.y + sign * oy - kXwork)};
    segment(dc, windowPoint(a2, map), windowPoint(b2, map));
  }
}

// Toggles the rubber band of the current sketch. To remove it, call again before the sketch, the
// scratch points, the map or the display settings change; otherwise the second figure misses the
// first and both remain visible.
void drawSketch(GuiRef* ref, void* layer, ToolTemplate* t, DisplayBlock* display) {
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (t == nullptr || map == nullptr) return;
  WindowDc wdc(ref);
  HDC dc = wdc.dc();
  if (dc == nullptr) return;
  const int32_t type = t->sketch.hdr.type;
  // The rubber band's line style: the low 8 bits of the element's style word.
  uint32_t style = 0;
  switch (egf_TypeClass(type)) {
    case ELC_LINE: style = t->sketch.line.style; break;
    case ELC_ARROW: style = t->sketch.arrow.style; break;
    case ELC_ARC: style = t->sketch.arc.style; break;
    case ELC_ELLIPSE: style = t->sketch.ellipse.style; break;
    case ELC_POLYGON: style = t->sketch.polygon.style; break;
    default: break;
  }
  // For this type the arc sketch's style is taken whatever class egf_TypeClass reports.
  if (type == ELT_ARC) style = t->sketch.arc.style;
  XorPen pen(dc, EGF_XlatLSTYLEtoGUI(static_cast<int32_t>(style & 0xFFu)), 0x000000);
  switch (type) {
    case ELT_LINE:
      drawThickLine(dc, t->sketch.line.start, t->sketch.line.end, widthXwork(t->sketch.line.width, map, display), map,
                    display);
      return;
    case ELT_ARROW:
      drawThickLine(dc, t->sketch.arrow.start, t->sketch.arrow.tip, widthXwork(t->sketch.arrow.width, map, display),
                    map, display);
      return;
    case ELT_ARC: arcSketch(dc, t, map, display); return;
    case 3: case 65: case 73: case 81: case 97: case 128: {
      // For these types the scratch memory holds two opposite corners in XWORK units. Without it
      // nothing is drawn.
      const auto* pts = reinterpret_cast<const MplPoint*>(t->scratch);
      if (pts == nullptr) return;
      rectangleOutline(dc, pts[0], pts[1], widthXwork(t->sketch.polygon.width, map, display), map, display);
      return;
    }
    case 2: case 102: {
      // The symbol's rectangle moved to the pointer: a red box with its
      // diagonals.
      const auto* w = reinterpret_cast<const int32_t*>(t->scratch);
      if (w == nullptr) return;
      // Words 0 and 1 are the target point, 2 to 5 the symbol's two corners. For 50, 40, 10, 10,
      // 30, 20 the shift is 40, 30, so the box runs from (50, 40) to (70, 50). The shift is kept
      // in 64 bits and the sums are saturated.
      const int64_t dx = int64_t{w[0]} - w[2], dy = int64_t{w[1]} - w[3];
      const MplPoint a{sat32(w[2] + dx), sat32(w[3] + dy)}, b{sat32(w[4] + dx), sat32(w[5] + dy)};
      // Replaces the black pen until the end of this case, then hands it back to the outer scope.
      XorPen red(dc, PS_SOLID, 0x0000FF);
      const POINT p0 = windowPoint(a, map), p1 = windowPoint(MplPoint{b.x, a.y}, map);
      const POINT p2 = windowPoint(b, map), p3 = windowPoint(MplPoint{a.x, b.y}, map);
      segment(dc, p0, p1);
      segment(dc, p1, p2);
      segment(dc, p2, p3);
      segment(dc, p3, p0);
      segment(dc, p0, p2);
      segment(dc, p1, p3);
      return;
    }
    case 6: case 67: case 75: case 83: case 99: ellipseOutline(dc, t, false, map, display); return;
    case 14: case 66: case 74: case 82: case 98: ellipseOutline(dc, t, true, map, display); return;
    default: return;
  }
}

void orthogonal(MplPoint* point, const MplPoint& anchor, const DisplayBlock* display) {
  if (display == nullptr || display->dspSnapOrthogonal == 0) return;
  // The axis with the larger distance from the anchor stays free and the other is set to the
  // anchor's value. With the anchor at (0, 0), (30, 20) becomes (30, 0). Equal distances give a
  // horizontal line.
  if (std::llabs(int64_t{point->x} - anchor.x) >= std::llabs(int64_t{point->y} - anchor.y))
    point->y = anchor.y;
  else
    point->x = anchor.x;
}

namespace {
// One ordinate to the nearest grid line: r = (v - origin mod G) mod G,
// remainders with the sign of the dividend; |r| = G/2 moves away from 0.
int32_t snapOrdinate(int64_t v, int64_t origin, int64_t g) {
  // With origin 3 and step 10 the lines lie at -7, 3, 13, 23. For 17 the remainder is 4, giving
  // 13; for 18 it is 5, exactly half, giving 23; for -2 it is -5, giving -7.
  const int64_t r = (v - origin % g) % g;
  const int64_t ar = r < 0 ? -r : r;
  if (2 * ar < g) return sat32(v - r);
  return sat32(v + (r < 0 ? -1 : 1) * (g - ar));
}

int64_t gridStep(const MapRecord* map, const DisplayBlock* display) {
  Measurement work{};
  work.unit = MPL_UNIT_DOTS;
  double g = 0;
  if (MPL_XlatMEAStoMEAS(&display->dspGridSize, &work, map) == 0) g = std::fabs(work.value);
  if (!(g == g) || g > 524287.0) g = 524287.0;  // keeps G within 31 bits
  // The step is cut to whole dots and is at least 1, also when the conversion failed and g is 0.
  // snapOrdinate divides by it and drawGrid advances by it, so it must never be 0.
  const int64_t whole = std::max<int64_t>(1, static_cast<int64_t>(g));
  return whole * kXwork;
}
}  // namespace

void snapToGrid(MplPoint* point, const MapRecord* map, const DisplayBlock* display) {
  // With snapping switched off the point is left alone; drawGrid has to work round this.
  if (display == nullptr || display->dspSnapToGrid == 0) return;
  const int64_t g = gridStep(map, display);
  point->x = snapOrdinate(point->x, display->dspGridRuntime[0], g);
  point->y = snapOrdinate(point->y, display->dspGridRuntime[1], g);
}

void drawGrid(GuiRef* ref, void* layer, DisplayBlock* display) {
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (display == nullptr || map == nullptr || display->dspGridDisplay == 0) return;
  const int64_t g = gridStep(map, display);
  // A grid whose step comes out too small on the display is not drawn at all. The step goes in
  // with its kXwork factor still on it, so the limit is on that finer scale.
  if (MPL_SC_WORKtoDISP(sat32(g), map) <= 12287) return;
  void* page = pageOf(window);
  const auto* clip = page != nullptr ? tarvex::tslViewGet<VPROP_CLIP_RECT>(window, page)
                                     : nullptr;
  MplRect area = clip != nullptr ? *clip : MplRect{};
  if (area.x1 <= area.x0 || area.y1 <= area.y0) {
    // No visible area recorded (outside a paint): the client area.
    RECT rc{};
    if (ref->window == nullptr || !GetClientRect(ref->window, &rc)) return;
    MPL_WINtoDISP(&rc, &area);
  }
  MplPoint a{}, b{};
  const MplPoint da{area.x0, area.y0}, db{area.x1, area.y1};
  MPL_PT_DISPtoXWORK(&da, &a, map);
  MPL_PT_DISPtoXWORK(&db, &b, map);
  // The corners must lie on grid lines, since the loops start from them. As snapToGrid does
  // nothing with snapping off, the setting is switched on for the two calls and then put back.
  const int32_t savedSnap = display->dspSnapToGrid;
  display->dspSnapToGrid = 1;
  snapToGrid(&a, map, display);
  snapToGrid(&b, map, display);
  display->dspSnapToGrid = savedSnap;
  WindowDc wdc(ref);
  if (wdc.dc() == nullptr) return;
  const COLORREF colour = EGF_XlatCOLOURtoGUI(static_cast<uint32_t>(display->dspGridColour), display);
  // A rotated or mirrored view can exchange the corners, so they are sorted. The 64-bit counters
  // can step past the 32-bit range and still end the loops.
  const int64_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // A bound on the points set: a screen holds far fewer grid points.
  int64_t budget = 4'000'000;
  // Only the inner loop lowers the budget, but both test it, so the outer loop stops as well once
  // it is used up.
  for (int64_t y = y0; y <= y1 && budget > 0; y += g)
    for (int64_t x = x0; x <= x1 && budget > 0; x += g, --budget) {
      const MplPoint p{sat32(x), sat32(y)};
      MplPoint work{}, disp{};
      MPL_PT_XWORKtoWORK(&p, &work);
      MPL_PT_WORKtoDISP(&work, &disp, map);
      POINT w{};
      MPL_PT_DISPtoWIN(&disp, &w);
      // SetPixel writes the colour outright, so unlike the pen figures a repeated drawing leaves
      // the grid visible.
      SetPixel(wdc.dc(), w.x, w.y, colour);
    }
}

void capture(const GuiRef* ref) {
  if (ref == nullptr || ref->window == nullptr) return;
  RECT client{};
  GetClientRect(ref->window, &client);
  POINT tl{client.left, client.top}, br{client.right, client.bottom};
  ClientToScreen(ref->window, &tl);
  ClientToScreen(ref->window, &br);
  // The area is cut at the parent's upper left corner only, which keeps the pointer out of a part
  // scrolled or moved beyond the parent's top or left edge. The lower right corner remains that of
  // the window.
  HWND parent = GetParent(ref->window);
  if (parent != nullptr) {
    RECT pc{};
    GetClientRect(parent, &pc);
    POINT ptl{pc.left, pc.top};
    ClientToScreen(parent, &ptl);
    tl.x = std::max(tl.x, ptl.x);
    tl.y = std::max(tl.y, ptl.y);
  }
  const RECT clip{tl.x, tl.y, br.x, br.y};
  ClipCursor(&clip);
  SetCapture(ref->window);
}

// Undoes both halves of capture. The pointer's confinement does not end with the mouse capture, so
// it has to be lifted separately.
void release() {
  ReleaseCapture();
  ClipCursor(nullptr);
}

void moveMarker(GuiRef* ref, void* layer, MplPoint displayPoint) {
  ToolTemplate* t = markerTemplate(ref, layer);
  if (t == nullptr) return;
  // The old marker is removed while markerPosition still holds the place where it was drawn.
  // Storing the new position first would leave the old figure on the screen.
  if (t->markerShown != 0) toggleMarker(ref, t);
  t->markerPosition = displayPoint;
  toggleMarker(ref, t);
  t->markerShown = 1;
}

void showMarker(GuiRef* ref, void* layer) {
  ToolTemplate* t = markerTemplate(ref, layer);
  if (t == nullptr) return;
  // The flag makes repeated calls harmless: a second toggle would erase the marker instead of
  // showing it.
  if (t->markerShown == 0) toggleMarker(ref, t);
  t->markerShown = 1;
}

void hideMarker(GuiRef* ref, void* layer) {
  ToolTemplate* t = markerTemplate(ref, layer);
  if (t == nullptr) return;
  if (t->markerShown != 0) toggleMarker(ref, t);
  t->markerShown = 0;
}

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

// Sets the marker's shape and size for the current element type and leaves it hidden; the caller
// shows it afterwards. Returns -1 if the layer may carry no marker or has no map.
TARVEX_API int32_t EDT_InitSketchTool(GuiRef* ref, void* layer) {
  ToolTemplate* t = markerTemplate(ref, layer);
  if (t == nullptr) return -1;
  void* window = windowObject(ref);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (map == nullptr) return -1;
  const int32_t type = t->sketch.hdr.type;
  const int32_t kind = egf_TypeClass(type) == ELC_TEXT ? 2 : 1;
  // One work unit serves as the size unless the defaults hold a width for this type and that width
  // can be converted.
  int32_t size = MPL_SC_WORKtoDISP(1, map);
  if (const Measurement* width = defaultsBlockWidth(layer, type); width != nullptr) {
    Measurement work{};
    work.unit = MPL_UNIT_DOTS;
    if (MPL_XlatMEAStoMEAS(width, &work, map) == 0) size = MPL_SC_WORKtoDISP(satd(std::fabs(work.value)), map);
  }
  // Must come before size and kind change, as the marker can only be removed with the values it
  // was drawn with.
  hideMarker(ref, layer);
  t->markerShown = 0;
  t->markerSize = std::clamp(size, 0, 4096);
  t->markerKind = kind;
  return 0;
}

TARVEX_API int32_t EDT_KillSketchTool(GuiRef* ref, void* layer) {
  hideMarker(ref, layer);
  return 0;
}

// Paints from the bottom up: the elements, the selection's feedback, the grid, the rubber band and
// last the marker. The reversible figures have to follow the layer, which they invert.
TARVEX_API int32_t EDT_PaintActiveLayer(GuiRef* ref, void* layer, DisplayBlock* display) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr || descOf(layer) == nullptr || display == nullptr) return 0;
  DrawTarget target{ref->dc, nullptr};
  WindowDc wdc(ref);
  target.dc = wdc.dc();
  if (target.dc == nullptr) return 0;
  EEL_DrwLayer(&target, window, layer, display);
  if (isEditLayer(window, layer) && t->toolCommand == IDM_GROUP) selectionFeedback(ref, layer);
  if (display->dspGridDisplay != 0) drawGrid(ref, layer, display);
  // The outline is left out while the idle sketch shows the whole element.
  if (isEditLayer(window, layer) && t->actionInProgress != 0 && t->idleShown == 0) drawSketch(ref, layer, t, display);
  if (t->markerShown != 0) {
    // The repaint is taken to have covered the old marker. Clearing the flag first keeps the
    // hideMarker inside EDT_InitSketchTool from drawing it anew; the call then fits the size to
    // the current map, and showMarker draws it once.
    t->markerShown = 0;
    EDT_InitSketchTool(ref, layer);
    showMarker(ref, layer);
  }
  return 0;
}

}  // extern "C"

extern "C" {

TARVEX_API void edt_SnapToGrid(MplPoint* point, const MapRecord* map, const DisplayBlock* display) {
  if (point != nullptr) snapToGrid(point, map, display);
}

TARVEX_API void edt_Orthogonal(MplPoint* point, const MplPoint* anchor, const DisplayBlock* display) {
  if (point != nullptr && anchor != nullptr) orthogonal(point, *anchor, display);
}

TARVEX_API void edt_DrawSketch(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  drawSketch(ref, layer, templateOf(window), displayOf(window));
}

TARVEX_API void edt_DrawGrid(GuiRef* ref, void* layer) { drawGrid(ref, layer, displayOf(windowObject(ref))); }

}  // extern "C"

// The idle sketch of the paste and symbol tools: once the pointer rests for
// "Idle Sketch Lag Time" milliseconds (timer 77 of the window), the whole
// element is drawn; a move takes it away again. A lag of 0 switches it off.
namespace tarvex::edt {
namespace {

constexpr UINT_PTR kIdleTimer = 77;

uint32_t idleLag() {
  const auto* ui = static_cast<const UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  // Missing preferences and negative values count as 0, which the functions below treat as
  // switched off.
  return ui != nullptr && ui->idleSketchLagTime > 0 ? static_cast<uint32_t>(ui->idleSketchLagTime) : 0;
}

}  // namespace
}  // namespace tarvex::edt

extern "C" {

TARVEX_API int32_t edt_IdleSketchStart(GuiRef* ref, ElementRecord* element) {
  ToolTemplate* t = templateOf(windowObject(ref));
  const uint32_t lag = idleLag();
  if (t == nullptr || element == nullptr || lag == 0) return 0;  // the caller keeps the element
  // A return of 1 means the template now owns the element and destroys it when it is replaced or
  // the idle sketch stops. Passing the same element again only restarts the wait.
  if (t->idleElement != nullptr && t->idleElement != element) EEL_DestroyObject(t->idleElement);
  t->idleElement = element;
  t->idleShown = 0;
  t->idleWords[0] = t->idleWords[1] = 0;
  if (ref->window != nullptr) SetTimer(ref->window, kIdleTimer, lag, nullptr);
  return 1;
}

// Returns 0 if the full element was on the screen and has been taken away, otherwise 1.
TARVEX_API int32_t edt_IdleSketchMoved(GuiRef* ref) {
  ToolTemplate* t = templateOf(windowObject(ref));
  const uint32_t lag = idleLag();
  if (t == nullptr || lag == 0 || t->idleElement == nullptr) return 1;
  const bool wasShown = t->idleShown != 0;
  if (wasShown && ref->window != nullptr) {
    RECT r{};
    MPL_DISPtoWIN(&t->idleRect, &r);
    // The display rectangle includes its last column and row while a RECT excludes them, hence the
    // extra 1.
    r.right += 1;
    r.bottom += 1;
    InvalidateRect(ref->window, &r, FALSE);
    // Repaints at once, while idleShown is still set. EDT_PaintActiveLayer, if it runs for this
    // paint, therefore does not add the rubber band; the flag is cleared only afterwards.
    UpdateWindow(ref->window);
  }
  t->idleShown = 0;
  // Setting a timer with the same number restarts it, so the lag counts from the latest move.
  if (ref->window != nullptr) SetTimer(ref->window, kIdleTimer, lag, nullptr);
  return wasShown ? 0 : 1;
}

TARVEX_API int32_t edt_IdleSketchTimer(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr || idleLag() == 0 || t->idleElement == nullptr) return -1;
  // A window timer repeats until it is killed. Stopping it here makes the sketch appear once per
  // rest of the pointer.
  if (ref->window != nullptr) KillTimer(ref->window, kIdleTimer);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  DisplayBlock* display = displayOf(window);
  WindowDc dc(ref);
  RECT client{};
  if (dc.dc() == nullptr || display == nullptr || map == nullptr || ref->window == nullptr ||
      !GetClientRect(ref->window, &client))
    return -1;
  // The clip rectangle is changed in a copy, so the window's own display settings stay as they
  // are. The bounds are inclusive: a client width of 800 gives 0 to 799.
  DisplayBlock shown = *display;
  shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
  DrawTarget target{dc.dc(), nullptr};
  EEL_DrwObject(&target, window, mapLayer(window, layer), t->idleElement, &shown);
  MplRect r{};
  // Remembers the area that edt_IdleSketchMoved invalidates to remove the element. If the box
  // cannot be found, the previous area stays.
  if (EEL_GetObjectMerInDSP(t->idleElement, &r, map) == 0) t->idleRect = r;
  t->idleShown = 1;
  return 0;
}

TARVEX_API void edt_IdleSketchStop(GuiRef* ref) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr || idleLag() == 0) return;
  if (ref->window != nullptr) KillTimer(ref->window, kIdleTimer);
  t->idleShown = 0;
  // Ends the template's ownership. The pointer is cleared next, so a later start or stop does not
  // destroy the element again.
  if (t->idleElement != nullptr) EEL_DestroyObject(t->idleElement);
  t->idleElement = nullptr;
}

}  // extern "C"
