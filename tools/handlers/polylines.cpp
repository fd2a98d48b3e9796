// The tools of many points: the polyline (a point a left click, ended by a
// right click or a double click), the polygon family (the same, closed back
// to the first point; the area variants hand the shape to the raster cut
// or the hotspot) and the freehand strokes (a point a move while the button
// is down). The points are kept in the window's scratch buffer, at most
// 4000 an element.
#include <algorithm>
#include <cmath>

#include "tarvex02.h"
#include "../core/tools_internal.h"
#include "tarvex_messages.h"

namespace tarvex::edt {
namespace {

// Limit for the fixed points. The moving end sits one slot behind them, so at the limit slot 4000
// is in use and scratch needs room for 4001 points.
constexpr uint32_t kMaxPoints = 4000;

struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  const MapRecord* map = nullptr;
  EdtDesc* desc = nullptr;
};

// Unlike the other pointers, desc may be null on success, so its users test it themselves. The
// scratch buffer is required, because all these tools keep their points there.
bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->map = mapOf(c->window, mapLayer(c->window, layer));
  c->desc = descOf(layer);
  return c->t != nullptr && c->map != nullptr && c->t->scratch != nullptr;
}

MplPoint* points(ToolTemplate* t) { return reinterpret_cast<MplPoint*>(t->scratch); }

bool isPolygon(const ToolTemplate* t) { return egf_TypeClass(t->sketch.hdr.type) == ELC_POLYGON; }

// The point count of the sketch (polyline or polygon layout).
uint32_t& count(ToolTemplate* t) { return isPolygon(t) ? t->sketch.polygon.count : t->sketch.polyline.count; }

const Measurement& penWidth(const ToolTemplate* t) {
  return isPolygon(t) ? t->sketch.polygon.width : t->sketch.polyline.width;
}
uint32_t penStyle(const ToolTemplate* t) { return isPolygon(t) ? t->sketch.polygon.style : t->sketch.polyline.style; }

// Gives the pen width in the units of the points. Hairline display and a failed conversion both
// give 0.
int64_t widthXwork(const Measurement& m, const MapRecord* map, const DisplayBlock* d) {
  if (d != nullptr && d->dspHairlines != 0) return 0;
  Measurement work{};
  work.unit = MPL_UNIT_DOTS;
  if (MPL_XlatMEAStoMEAS(&m, &work, map) != 0) return 0;
  const double x = std::fabs(work.value) * kXwork;
  // The range is tested before the cast, because converting a double that doesn't fit is
  // undefined. Too large a value and NaN, the one value unequal to itself, both give INT32_MAX.
  return x >= 2147483647.0 || !(x == x) ? INT32_MAX : static_cast<int64_t>(x);
}

// A segment between two points of the list, drawn with the exclusive-or
// pen: a second drawing removes it.
void rubber(GuiRef* ref, const Context& c, uint32_t a, uint32_t b, DisplayBlock* d) {
  WindowDc wdc(ref);
  HDC dc = wdc.dc();
  if (dc == nullptr) return;
  HPEN pen = CreatePen(EGF_XlatLSTYLEtoGUI(static_cast<int32_t>(penStyle(c.t) & 0xFFu)), 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // With a black pen this mode inverts the pixels, so 0x00FF00 turns to 0xFF00FF and back at the
  // second drawing. Removal therefore needs the same two points and the same pen, and callers have
  // to erase before they change a point.
  const int oldRop = SetROP2(dc, R2_NOTXORPEN);
  drawThickLine(dc, points(c.t)[a], points(c.t)[b], widthXwork(penWidth(c.t), c.map, d), c.map, d);
  SetROP2(dc, oldRop);
  // The old pen goes back first, as GDI can't properly delete a pen that is still selected.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// A segment drawn for good in the element's pen, through the dash pattern
// set up at the start.
void solid(GuiRef* ref, const Context& c, uint32_t a, uint32_t b, uint32_t colour, int32_t rop, int32_t cap,
           DisplayBlock* d) {
  WindowDc wdc(ref);
  if (wdc.dc() == nullptr || d == nullptr) return;
  DrawTarget target{wdc.dc(), nullptr};
  // Copied into a pair because the two points need not be neighbours in the list: the closing edge
  // of a polygon runs from the first to the last.
  const MplPoint seg[2] = {points(c.t)[a], points(c.t)[b]};
  EGF_DrwPolylineSegments(&target, seg, 2, sat32(widthXwork(penWidth(c.t), c.map, d)), colour, rop, cap, 0, nullptr,
                          c.map, d);
}

// Reads the style from the sketch, so it has to follow copyToolDefaults. It is called once at the
// start of an element, not for each segment.
void setUpDashes(const Context& c) {
  EGF_SetIMLineStyle(static_cast<int32_t>(penStyle(c.t) & 0xFFu), 0, c.desc != nullptr ? c.desc->dashTable : nullptr,
                     c.map, EGF_DASH_XWORK);
}

void repaintArea(GuiRef* ref, void* layer, const Context& c) {
  Mer m{};
  // With no extents there is nothing to repaint.
  if (EEL_GetObjectMer(&c.t->sketch.hdr, &m, c.map) != 0 || m.xmin == EEL_MER_EMPTY) return;
  MplRect d{};
  const MplRect xw{m.xmin, m.xmax, m.ymin, m.ymax};
  MPL_XWORKtoDISP(&xw, &d, c.map);
  // One pixel more to the right and at the bottom, within the 28000 of
  // Windows coordinates.
  d.x0 = std::clamp(d.x0, -28000, 28000);
  d.y0 = std::clamp(d.y0, -28000, 28000);
  // The extra pixel is added after the clamp, so a far coordinate of 50000 ends at 28001.
  d.x1 = std::clamp(d.x1, -28000, 28000) + 1;
  d.y1 = std::clamp(d.y1, -28000, 28000) + 1;
  RECT r{};
  MPL_DISPtoWIN(&d, &r);
  (void)layer;
  // FALSE keeps the background from being erased before the repaint.
  if (ref->window != nullptr) InvalidateRect(ref->window, &r, FALSE);
}

void closeAction(GuiRef* ref, const Context& c) {
  c.t->actionInProgress = 0;
  COM_UI_Refresh(c.window);
  COM_EnableRefWnd(ref, 1);
}

// Gives the mouse back before the warning is shown. The caller then ends the element itself, so
// the points gathered so far are kept.
void overflow(GuiRef* ref) {
  release();
  MSG_LogMsg_Named(0, MSG_POINT_BUFFER_OVERFLOW, 0, 0, "tools", __LINE__);
  MSG_LogMsg_Named(0, MSG_INTERNAL_POINT_BUFFER_EXCEEDED, 0, 0, "tools", __LINE__);
  MSG_DispWarning_Named(0, 0, MSG_OBJECT_POINT_LIMIT, 0, 0, "tools", __LINE__);
  (void)ref;
}

// Stores a copy of the sketch: created bit, drawn, dirty, undo item 1.
template <typename Element>
ElementRecord* store(GuiRef* ref, void* layer, const Context& c,
                     ElementRecord* (*put)(GroupElement*, const Element*, void*), const Element* element,
                     DisplayBlock* d, bool draw) {
  // Null tells the caller that nothing was stored, be it for measuring mode, a missing root group
  // or a failed put.
  if (c.t->measuring != 0 || c.desc == nullptr || c.desc->root == nullptr) return nullptr;
  ElementRecord* e = put(c.desc->root, element, nullptr);
  if (e == nullptr) return nullptr;
  e->flags = (e->flags | ELF_NEW) & ~ELF_MODIFIED;
  // A stroke that is already on the screen passes false, which skips the drawing and the marker
  // changes around it but not the dirty mark or the undo item.
  if (draw) {
    hideMarker(ref, layer);
    WindowDc wdc(ref);
    RECT client{};
    if (wdc.dc() != nullptr && d != nullptr && ref->window != nullptr && GetClientRect(ref->window, &client)) {
      DisplayBlock shown = *d;
      shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
      DrawTarget target{wdc.dc(), nullptr};
      EEL_DrwObject(&target, c.window, layer, e, &shown);
    }
  }
  c.desc->dirty = 1;
  if (draw) showMarker(ref, layer);
  EEL_AddUndoItem(layer, UNDO_CREATED, e);
  COM_UpdateReferenceWindow();
  return e;
}

void startMany(GuiRef* ref, void* layer, Context& c, DisplayBlock* d) {
  ToolTemplate* t = c.t;
  t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  copyToolDefaults(t, layer);
  snapToGrid(&t->current, c.map, d);
  if (isPolygon(t)) {
    // The sketch points straight into scratch, so points written there later belong to it without
    // copying.
    t->sketch.polygon.points = points(t);
    t->sketch.polygon.ringCount = 0;
    t->sketch.polygon.ringSizes = nullptr;
  } else {
    t->sketch.polyline.points = points(t);
  }
  // Sets up the rule the click tools rely on: slots 0 to count - 1 are fixed points and slot count
  // is the moving end. Here slot 0 is the click and slot 1 follows the pointer.
  points(t)[0] = points(t)[1] = t->current;
  count(t) = 1;
  setUpDashes(c);
}

// ---- Polyline ----

void polylineEnd(GuiRef* ref, void* layer, DisplayBlock* d, Context& c, int32_t mode) {
  ToolTemplate* t = c.t;
  release();
  // Takes off the segment to the moving end. That slot lies outside the count, so the stored
  // polyline has just the clicked points.
  if (count(t) > 0) rubber(ref, c, count(t) - 1, count(t), d);
  if (t->measuring == 0) {
    EGF_CalcPolylineMer(&t->sketch.hdr, c.map);
    store(ref, layer, c, EEL_PutPolyline, &t->sketch.polyline, d, true);
  }
  // Cleared after the element is stored, since the put function reads the count. With 0 points
  // manyMove draws nothing.
  count(t) = 0;
  if (mode == 3) t->rightButtonEnd = 1;
  closeAction(ref, c);
}

void polylineBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  if (mode == 1 && t->actionInProgress == 0) {
    startMany(ref, layer, c, d);
  } else if (mode == 1) {
    snapToGrid(&t->current, c.map, d);
    uint32_t& n = count(t);
    // The click that would go beyond the limit isn't added; it ends the polyline with its 4000
    // points as a right click would.
    if (n >= kMaxPoints) {
      overflow(ref);
      polylineEnd(ref, layer, d, c, 3);
      return;
    }
    if (n > 0) {
      rubber(ref, c, n - 1, n, d);
      // Bits 8 to 10 of the style give the operation and bits 11 and 12 the cap: 0x1305 gives
      // operation 3 and cap 2.
      solid(ref, c, n - 1, n, t->sketch.polyline.colour, static_cast<int32_t>((t->sketch.polyline.style >> 8) & 7u),
            static_cast<int32_t>((t->sketch.polyline.style >> 11) & 3u), d);
    }
    // n refers to the sketch's own count, so raising it turns the moving end into a fixed point.
    // The next slot then starts as a copy of it and follows the pointer.
    ++n;
    points(t)[n] = points(t)[n - 1];
  } else if ((mode == 3 || mode == 9) && t->actionInProgress != 0) {
    polylineEnd(ref, layer, d, c, mode);
  }
  updateRows(t);
}

void manyMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  snapToGrid(&t->current, c.map, d);
  const uint32_t n = count(t);
  const bool drawing = t->actionInProgress != 0 && n > 0;
  // The constraint is measured from the last fixed point, not from the start of the shape.
  if (drawing) orthogonal(&t->current, points(t)[n - 1], d);
  moveMarker(ref, layer, markerPoint(t->current, c.map));
  if (drawing) {
    const bool polygon = isPolygon(t);
    // A polygon shows two moving edges, from the last point and back to the first. With one fixed
    // point both are the segment 0 to 1, and drawing it twice would cancel it, so one is left out.
    if (!polygon || n != 1) rubber(ref, c, n - 1, n, d);
    if (polygon) rubber(ref, c, 0, n, d);
    // The point changes between the two rounds of drawing: the first takes off the old edges, the
    // second draws the new ones.
    points(t)[n] = t->current;
    if (!polygon || n != 1) rubber(ref, c, n - 1, n, d);
    if (polygon) rubber(ref, c, 0, n, d);
  }
  const MplPoint p = markerPoint(t->current, c.map);
  COM_StatusCursor(ref, p.x, p.y);
  updateRows(t);
}

void manyKey(GuiRef* ref, void* layer, DisplayBlock* d, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  ToolTemplate* t = c.t;
  release();
  const uint32_t n = count(t);
  if (isPolygon(t)) {
    if (n != 1) rubber(ref, c, n - 1, n, d);
    rubber(ref, c, 0, n, d);
    EGF_CalcPolygonMer(&t->sketch.hdr, c.map);
  } else {
    if (n > 0) rubber(ref, c, n - 1, n, d);
    EGF_CalcPolylineMer(&t->sketch.hdr, c.map);
  }
  // Fixed edges may be drawn solid, which a second drawing can't remove, so the window repaints
  // the shape's area. The count is cleared afterwards because the extents are computed from it.
  repaintArea(ref, layer, c);
  count(t) = 0;
  closeAction(ref, c);
  updateRows(t);
}

// Points are set by presses, so releasing the button has no effect.
void noEnd(GuiRef*, void*, DisplayBlock*, int32_t) {}

// ---- Polygon family ----

bool xorEdges(const ToolTemplate* t) {
  // In these modes the fixed edges are drawn with the exclusive-or pen too, so polygonEnd can take
  // them off by drawing them again.
  return t->measuring != 0 || t->toolCommand == IDM_EDIT_CUT || t->toolCommand == IDM_EDIT_COPY ||
         t->toolCommand == IDM_TOOL_ERASEAREA;
}

void polygonEnd(GuiRef* ref, void* layer, DisplayBlock* d, Context& c, int32_t mode) {
  ToolTemplate* t = c.t;
  PolygonElement& g = t->sketch.polygon;
  const uint32_t n = g.count;
  rubber(ref, c, 0, n, d);
  if (xorEdges(t)) {
    // Four points have three fixed edges, 0-1, 1-2 and 2-3. Writing i + 1 < n keeps the unsigned
    // count from wrapping round when it is 0.
    for (uint32_t i = 0; i + 1 < n; ++i) rubber(ref, c, i, i + 1, d);
  } else if (n > 0) {
    // The closing edge becomes solid. Operation 3 in the style is passed on as 1 and the others as
    // 0: 0x300 gives 1, 0x200 gives 0.
    solid(ref, c, 0, n - 1, g.lineColour, ((g.style >> 8) & 7u) == 3 ? 1 : 0, 0, d);
  }
  release();
  hideMarker(ref, layer);
  EGF_CalcPolygonMer(&g.hdr, c.map);
  switch (t->toolCommand) {
    case IDM_EDIT_CUT:
    case IDM_EDIT_COPY:
      t->actionInProgress = 0;
      if (t->measuring == 0) recordCut(layer, rasterArea(ref, layer, t->toolCommand, d));
      // The outline isn't kept as an element here, so its area is repainted once the raster has
      // been taken.
      repaintArea(ref, layer, c);
      EDT_DeselectTool(ref, layer);
      break;
    case IDM_TOOL_HOTSPOT:
      t->actionInProgress = 0;
      repaintArea(ref, layer, c);
      if (t->measuring == 0) placeHotspot(ref, layer, g.hdr.type, &g.hdr, d);
      break;
    default:
      store(ref, layer, c, EEL_PutPolygon, &g, d, true);
      break;
  }
  showMarker(ref, layer);
  if (mode == 3) t->rightButtonEnd = 1;
  // The count must last through the switch, where the extents and the stored copy still depend on
  // it.
  g.count = 0;
  closeAction(ref, c);
}

void polygonBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  if (mode == 1 && t->actionInProgress == 0) {
    startMany(ref, layer, c, d);
    // Puts the zero-length edge on the screen that the first manyMove takes off again.
    rubber(ref, c, 0, 1, d);
  } else if (mode == 1) {
    snapToGrid(&t->current, c.map, d);
    uint32_t& n = t->sketch.polygon.count;
    if (n >= kMaxPoints) {
      overflow(ref);
      polygonEnd(ref, layer, d, c, 3);
      return;
    }
    if (xorEdges(t)) {
      // The edge to the new point is already drawn with the exclusive-or pen and stays as the
      // fixed edge, so just the closing edge goes. With one point the two are the same segment,
      // and it is left standing.
      if (n > 1) rubber(ref, c, 0, n, d);
    } else {
      // Here the new edge becomes solid, so both moving edges are removed before it is drawn in
      // the polygon's own pen.
      if (n != 1) rubber(ref, c, n - 1, n, d);
      rubber(ref, c, 0, n, d);
      const PolygonElement& g = t->sketch.polygon;
      solid(ref, c, n - 1, n, g.lineColour, ((g.style >> 8) & 7u) == 3 ? 1 : 0, 0, d);
    }
    ++n;
    points(t)[n] = points(t)[n - 1];
    // Draws both moving edges for the new end, the state manyMove expects. Going from one point to
    // two, these are 1-2, still without length, and 0-2.
    if (n != 1) rubber(ref, c, n - 1, n, d);
    rubber(ref, c, 0, n, d);
  } else if ((mode == 3 || mode == 9) && t->actionInProgress != 0) {
    polygonEnd(ref, layer, d, c, mode);
  }
  updateRows(t);
}

// ---- Freehand ----

void freehandEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode);

void freehandBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  // A press while a stroke is running is ignored, so the points gathered so far are not reset.
  if (mode != 1 || !context(ref, layer, &c) || c.t->actionInProgress != 0) return;
  ToolTemplate* t = c.t;
  snapToGrid(&t->current, c.map, d);
  t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  copyToolDefaults(t, layer);
  t->sketch.polyline.points = points(t);
  points(t)[0] = t->current;
  t->sketch.polyline.count = 1;
  setUpDashes(c);
  updateRows(t);
}

void freehandMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  PolylineElement& s = t->sketch.polyline;
  snapToGrid(&t->current, c.map, d);
  if (t->actionInProgress != 0 && s.count > 0 && s.count < kMaxPoints)
    orthogonal(&t->current, points(t)[s.count - 1], d);
  const MplPoint shown = markerPoint(t->current, c.map);
  if (t->actionInProgress != 0) {
    if (s.count >= kMaxPoints) {
      overflow(ref);
      // Mode 1 is passed because freehandEnd ignores other values. The full stroke of 4000 points
      // is stored as if the button had been released.
      freehandEnd(ref, layer, d, 1);
      return;
    }
    // Each move during a stroke writes the slot behind the last point, draws the segment solid and
    // then counts it. There is no rubber band, so the screen already shows the finished stroke.
    points(t)[s.count] = t->current;
    // The marker is off while the segment is drawn, then shown again and moved to the new point.
    hideMarker(ref, layer);
    if (s.count > 0)
      solid(ref, c, s.count - 1, s.count, s.colour, static_cast<int32_t>((s.style >> 8) & 7u),
            static_cast<int32_t>((s.style >> 11) & 3u), d);
    showMarker(ref, layer);
    moveMarker(ref, layer, shown);
    ++s.count;
  } else {
    moveMarker(ref, layer, shown);
  }
  COM_StatusCursor(ref, shown.x, shown.y);
  updateRows(t);
}

void freehandEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  ToolTemplate* t = c.t;
  release();
  if (t->measuring == 0) {
    EGF_CalcPolylineMer(&t->sketch.hdr, c.map);
    // The stroke is on the screen already.
    store(ref, layer, c, EEL_PutPolyline, &t->sketch.polyline, d, false);
  }
  // The count keeps its value here; freehandBegin sets it back to 1 for the next stroke.
  closeAction(ref, c);
  updateRows(t);
}

void freehandKey(GuiRef* ref, void* layer, DisplayBlock*, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  // The segments were drawn for good, so a cancelled stroke disappears by repainting its area, and
  // the extents have to be brought up to date first.
  EGF_CalcPolylineMer(&c.t->sketch.hdr, c.map);
  repaintArea(ref, layer, c);
  closeAction(ref, c);
}

constexpr Family kPolyline{polylineBegin, manyMove, noEnd, manyKey};
constexpr Family kPolygon{polygonBegin, manyMove, noEnd, manyKey};
// The freehand tool ends on release and so has a real third handler, where the click tools have
// noEnd.
constexpr Family kFreehand{freehandBegin, freehandMove, freehandEnd, freehandKey};

}  // namespace

// Returns the handler table for a type, or null for types these tools don't serve. Polyline and
// polygon have their own press handlers but share the move and key handlers, which ask isPolygon
// for the sketch layout.
const Family* manyPointFamily(int32_t type) {
  switch (type) {
    case 8: return &kPolyline;
    case 9: case 68: case 76: case 84: case 100: return &kPolygon;
    case 17: case 18: case 19: return &kFreehand;
    default: return nullptr;
  }
}

}  // namespace tarvex::edt
