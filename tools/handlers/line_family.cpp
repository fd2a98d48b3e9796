// The line-family tools: line, arrow, arc, rectangle, ellipse and circle,
// drawn with two or three clicks of the left button. Each keeps its state
// in the window's tool state (its sketch element and flags), shows a
// rubber band while the button is down and stores the element in the edit
// layer's root group with an undo item when it is finished.
#include <algorithm>
#include <cstdlib>

#include "../core/tools_internal.h"

namespace tarvex::edt {
namespace {

// Holds what a handler looks up for one event. It lives on the handler's stack; whatever must last
// from click to click is kept in the ToolTemplate.
struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  const MapRecord* map = nullptr;
};

// Returns false when the window has no tool template or the layer no map, and handlers then leave
// before they touch either. Callers test the button or key first, so an event that isn't theirs
// costs no lookup.
bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->map = mapOf(c->window, mapLayer(c->window, layer));
  return c->t != nullptr && c->map != nullptr;
}

void liveMeasure(ToolTemplate* t) {
  updateRows(t);
  COM_UpdateMeasurementWnd();
}

// Start: action flag, capture, reference window off, the tool's defaults,
// the snapped current point; the caller sets the sketch points.
void startAction(GuiRef* ref, void* layer, Context& c, DisplayBlock* d) {
  c.t->actionInProgress = 1;
  capture(ref);
  COM_EnableRefWnd(ref, 0);
  // The caller places its points after this call, because they are taken from the current point
  // that is snapped last.
  copyToolDefaults(c.t, layer);
  snapToGrid(&c.t->current, c.map, d);
}

void pointerUpdate(GuiRef* ref, void* layer, Context& c) {
  moveMarker(ref, layer, markerPoint(c.t->current, c.map));
}

void moveDone(GuiRef* ref, Context& c) {
  const MplPoint p = markerPoint(c.t->current, c.map);
  COM_StatusCursor(ref, p.x, p.y);
  updateRows(c.t);
}

// Stores a copy of the element in the edit layer's root group, unless in
// measuring mode: created bit set, changed bit cleared, drawn once, the
// layer dirty and one undo item of action 1.
template <typename Element>
void store(GuiRef* ref, void* layer, Context& c, ElementRecord* (*put)(GroupElement*, const Element*, void*),
           const Element* element, DisplayBlock* d) {
  if (c.t->measuring != 0 || layer == nullptr) return;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || desc->root == nullptr) return;
  ElementRecord* e = put(desc->root, element, nullptr);
  if (e == nullptr) return;
  // From here on the work is on the stored record that put returned, not on the sketch, which is
  // free for the next drawing.
  e->flags = (e->flags | ELF_NEW) & ~ELF_MODIFIED;
  // The marker is off the window while the element is drawn and comes back afterwards, when the
  // block below has ended the life of its device context.
  hideMarker(ref, layer);
  {
    WindowDc dc(ref);
    DrawTarget target{dc.dc(), nullptr};
    RECT client{};
    if (target.dc != nullptr && d != nullptr && ref->window != nullptr && GetClientRect(ref->window, &client)) {
      // Drawn outside a paint: the visible area is the client area.
      DisplayBlock shown = *d;
      // Order is x low, x high, y low, y high, with inclusive ends: a client area 800 wide and 600
      // high gives 0, 799, 0, 599. The change is made to a copy, so the caller's display block
      // keeps its own clip.
      shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
      EEL_DrwObject(&target, c.window, layer, e, &shown);
    }
  }
  showMarker(ref, layer);
  // Reached even when there was no device context or display block to draw with: the element is in
  // the group by then and needs its dirty mark and undo item.
  desc->dirty = 1;
  EEL_AddUndoItem(layer, UNDO_CREATED, e);
  COM_UpdateReferenceWindow();
}

// Ends what the start of an action set up, except the mouse capture, which callers give back with
// release() beforehand. The flag is cleared first so that the refresh finds the tool at rest.
void closeAction(GuiRef* ref, Context& c) {
  c.t->actionInProgress = 0;
  COM_UI_Refresh(c.window);
  COM_EnableRefWnd(ref, 1);
  updateRows(c.t);
}

void cancel(GuiRef* ref, void* layer, DisplayBlock* d, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  // Drawing the unchanged sketch a second time takes the rubber band off the screen. Nothing has
  // been stored yet, so there is nothing else to undo.
  drawSketch(ref, layer, c.t, d);
  closeAction(ref, c);
}

// ---- Line and arrow ----

MplPoint& lineEnd(ToolTemplate* t) { return t->sketch.hdr.type == ELT_ARROW ? t->sketch.arrow.tip : t->sketch.line.end; }
// Returns a reference, so the handlers use it both to read and to set the point. The type in the
// sketch header picks the layout, which lets line and arrow share their handlers.
MplPoint& lineStart(ToolTemplate* t) {
  return t->sketch.hdr.type == ELT_ARROW ? t->sketch.arrow.start : t->sketch.line.start;
}

void lineBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c)) return;
  startAction(ref, layer, c, d);
  lineStart(c.t) = c.t->current;
  // Both ends start on the click. This first zero-length drawing is the one that the next move
  // takes off again.
  lineEnd(c.t) = c.t->current;
  drawSketch(ref, layer, c.t, d);
  liveMeasure(c.t);
}

void lineMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  // The constraint is applied before the marker moves, so that marker, rubber band and status line
  // show the same point.
  if (c.t->actionInProgress != 0) orthogonal(&c.t->current, lineStart(c.t), d);
  pointerUpdate(ref, layer, c);
  if (c.t->actionInProgress != 0) {
    // Old band off, end moved, new band on. Setting the end before the first drawing would leave
    // the old line on the screen.
    drawSketch(ref, layer, c.t, d);
    lineEnd(c.t) = c.t->current;
    drawSketch(ref, layer, c.t, d);
  }
  moveDone(ref, c);
}

// Finishes with the end point that the last move left; the position is not snapped again here.
void lineEndEntry(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  drawSketch(ref, layer, c.t, d);
  if (c.t->sketch.hdr.type == ELT_ARROW) {
    ArrowElement& a = c.t->sketch.arrow;
    EGF_CalcArrow(&a, c.map);
    EGF_CalcArrowMer(&a.hdr, c.map);
    store(ref, layer, c, EEL_PutArrow, &a, d);
  } else {
    LineElement& l = c.t->sketch.line;
    EGF_CalcLineMer(&l.hdr, c.map);
    store(ref, layer, c, EEL_PutLine, &l, d);
  }
  closeAction(ref, c);
}

// ---- Arc: three clicks ----

void arcBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c)) return;
  ArcSketch& s = c.t->sketch.arc;
  // The press handler does the whole arc: no action means the first click, step 1 the second, and
  // step 2 the third.
  if (c.t->actionInProgress == 0) {
    c.t->actionInProgress = 1;
    COM_EnableRefWnd(ref, 0);
    capture(ref);
    copyToolDefaults(c.t, layer);
    s.step = 0;
    snapToGrid(&c.t->current, c.map, d);
    // All three points start on the click, so the sketch can be drawn before the other two are
    // known.
    s.points[0] = s.points[1] = s.points[2] = c.t->current;
    s.step = 1;
    // The arc's own pen is kept in the window's tool state; the rubber band
    // draws white with operation 2.
    c.t->arcPen = ToolPenState{s.width, s.colour, s.style};
    s.colour = 0xFFFFFF;
    // Bits 8 to 10 hold the drawing operation and the rest of the style is kept: 0x1305 becomes
    // 0x1205. The pen has to be saved before this, since the finished element takes its colour and
    // style from arcPen.
    s.style = (s.style & ~0x700u) | 0x200u;
    drawSketch(ref, layer, c.t, d);
    liveMeasure(c.t);
    return;
  }
  if (s.step == 1) {
    snapToGrid(&c.t->current, c.map, d);
    orthogonal(&c.t->current, s.points[0], d);
    drawSketch(ref, layer, c.t, d);
    // The third point starts on the second and follows the pointer from there. The band was taken
    // off just before, while the points still had their old values.
    s.points[1] = s.points[2] = c.t->current;
    s.step = 2;
    drawSketch(ref, layer, c.t, d);
    return;
  }
  // Third click: the arc through the three points, or a line when they give
  // no arc. The rubber band stays to be overdrawn by the stored element.
  s.points[2] = c.t->current;
  // The capture taken at the first click is held over all three clicks and ends here.
  release();
  if (c.t->measuring == 0) {
    const ToolPenState pen = c.t->arcPen;
    ArcElement arc{};
    arc.hdr.type = ELT_ARC;
    arc.hdr.flags = ELF_VISIBLE;
    arc.hdr.cadLayer = 0xFF;
    // A result of 0 means an arc was found. It is built as a new element, because the sketch holds
    // the click points and the rubber band's pen.
    if (EGF_CalcArc(&arc, &s.points[0], &s.points[1], &s.points[2]) == 0) {
      arc.width = pen.width;
      arc.colour = pen.colour;
      arc.style = pen.style;
      EGF_CalcArcMer(&arc.hdr, c.map);
      store(ref, layer, c, EEL_PutArc, &arc, d);
    } else {
      LineElement line{};
      line.hdr.type = ELT_LINE;
      line.hdr.flags = ELF_VISIBLE;
      line.hdr.cadLayer = 0xFF;
      line.width = pen.width;
      line.colour = pen.colour;
      // The low 13 bits come from the arc's pen, while bits 13 and 14 stay as they are in the new
      // line: a pen style of 0x7305 contributes 0x1305.
      line.style = (line.style & 0x6000u) | (pen.style & 0x1FFFu);
      // The fallback line joins the first two clicks; the third point is not used.
      line.start = s.points[0];
      line.end = s.points[1];
      EGF_CalcLineMer(&line.hdr, c.map);
      store(ref, layer, c, EEL_PutLine, &line, d);
    }
  }
  closeAction(ref, c);
}

void arcMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ArcSketch& s = c.t->sketch.arc;
  snapToGrid(&c.t->current, c.map, d);
  // The constraint applies just while the second point is being placed. In step 2 the third point
  // moves freely, since it sets the bend of the arc.
  if (c.t->actionInProgress != 0 && s.step == 1) orthogonal(&c.t->current, s.points[0], d);
  pointerUpdate(ref, layer, c);
  if (c.t->actionInProgress != 0) {
    drawSketch(ref, layer, c.t, d);
    // In step 1 the second and third points move together; in step 2 the second stays fixed.
    if (s.step == 1) s.points[1] = c.t->current;
    s.points[2] = c.t->current;
    drawSketch(ref, layer, c.t, d);
  }
  moveDone(ref, c);
}

// Releasing the button does nothing, as the arc advances on presses.
void arcEnd(GuiRef*, void*, DisplayBlock*, int32_t) {}

void arcKey(GuiRef* ref, void* layer, DisplayBlock* d, int32_t key) {
  Context c;
  if (key == kEscape && context(ref, layer, &c) && c.t->actionInProgress != 0) {
    // The sketch's pen goes back to the arc's own before the next arc.
    c.t->sketch.arc.colour = c.t->arcPen.colour;
    cancel(ref, layer, d, key);
    c.t->sketch.arc.style = c.t->arcPen.style;
  }
}

// ---- Rectangle shapes ----

MplPoint* corners(ToolTemplate* t) { return reinterpret_cast<MplPoint*>(t->scratch); }

// During the drag the first two scratch points hold opposite corners, the click and the pointer.
// rectEnd turns them into four, so scratch must have room for four points.
void rectBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c) || c.t->scratch == nullptr) return;
  c.t->actionInProgress = 1;
  capture(ref);
  COM_EnableRefWnd(ref, 0);
  c.t->sketch.polygon.count = 4;
  c.t->sketch.polygon.points = corners(c.t);
  copyToolDefaults(c.t, layer);
  snapToGrid(&c.t->current, c.map, d);
  corners(c.t)[0] = corners(c.t)[1] = c.t->current;
  drawSketch(ref, layer, c.t, d);
  liveMeasure(c.t);
}

void rectMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c) || c.t->scratch == nullptr) return;
  snapToGrid(&c.t->current, c.map, d);
  pointerUpdate(ref, layer, c);
  if (c.t->actionInProgress != 0) {
    drawSketch(ref, layer, c.t, d);
    corners(c.t)[1] = c.t->current;
    drawSketch(ref, layer, c.t, d);
  }
  moveDone(ref, c);
}

void rectEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0 || c.t->scratch == nullptr) return;
  release();
  // The band has to go before the corners are filled in, because the second point changes its
  // meaning from dragged corner to neighbour of the start.
  drawSketch(ref, layer, c.t, d);
  MplPoint* p = corners(c.t);
  // Copies are needed because the second slot is overwritten next. A drag from (10,20) to (50,80)
  // gives (10,20), (50,20), (50,80), (10,80).
  const MplPoint start = p[0], dragged = p[1];
  p[1] = {dragged.x, start.y};
  p[2] = dragged;
  p[3] = {start.x, dragged.y};
  PolygonElement& g = c.t->sketch.polygon;
  g.points = p;
  g.count = 4;
  EGF_CalcPolygonMer(&g.hdr, c.map);
  switch (c.t->toolCommand) {
    case IDM_FILE_OCR_REGION: {
      c.t->actionInProgress = 0;
      hideMarker(ref, layer);
      // The first and third points are opposite corners, and a drag may run up or to the left, so
      // the limits are sorted: from (50,80) to (10,20) still gives x 10 to 50 and y 20 to 80.
      const MplRect xw{std::min(p[0].x, p[2].x), std::max(p[0].x, p[2].x), std::min(p[0].y, p[2].y),
                       std::max(p[0].y, p[2].y)};
      MplRect work{}, page{};
      MPL_XWORKtoWORK(&xw, &work);
      MPL_WORKtoPAGE(&work, &page, c.map);
      ocrRegion(c.window, &page);
      showMarker(ref, layer);
      EDT_DeselectTool(ref, layer);
      break;
    }
    case IDM_EDIT_CUT:
    case IDM_EDIT_COPY:
      c.t->actionInProgress = 0;
      hideMarker(ref, layer);
      // Measuring mode leaves the raster alone, but the tool is still deselected afterwards.
      if (c.t->measuring == 0) recordCut(layer, rasterArea(ref, layer, c.t->toolCommand, d));
      showMarker(ref, layer);
      EDT_DeselectTool(ref, layer);
      break;
    case IDM_TOOL_HOTSPOT:
      c.t->actionInProgress = 0;
      if (c.t->measuring == 0) placeHotspot(ref, layer, g.hdr.type, &g.hdr, d);
      break;
    default:
      store(ref, layer, c, EEL_PutPolygon, &g, d);
      break;
  }
  closeAction(ref, c);
}

// ---- Ellipse and circle ----

template <bool kCircle>
void ellipseBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c)) return;
  startAction(ref, layer, c, d);
  c.t->sketch.ellipse.centre = c.t->sketch.ellipse.corner = c.t->current;
  drawSketch(ref, layer, c.t, d);
  liveMeasure(c.t);
}

void ellipseMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  pointerUpdate(ref, layer, c);
  EllipseElement& e = c.t->sketch.ellipse;
  // On a grid many moves snap to the same point; skipping those avoids redrawing an unchanged
  // band.
  if (c.t->actionInProgress != 0 && MPL_PtsEqual(&c.t->current, &e.corner) == 0) {
    drawSketch(ref, layer, c.t, d);
    e.corner = c.t->current;
    drawSketch(ref, layer, c.t, d);
  }
  moveDone(ref, c);
}

template <bool kCircle>
void ellipseEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t button) {
  Context c;
  if (button != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  drawSketch(ref, layer, c.t, d);
  EllipseElement& e = c.t->sketch.ellipse;
  // Computed in 64 bits, since the distance between two 32-bit coordinates can reach about 4.29
  // billion.
  int64_t dx = std::llabs(int64_t{e.corner.x} - e.centre.x), dy = std::llabs(int64_t{e.corner.y} - e.centre.y);
  // A circle takes the larger distance both ways. With centre (100,100) and corner (130,60) the
  // distances are 30 and 40, so the circle's corner becomes (140,140) and an ellipse's (130,140).
  if (kCircle) dx = dy = std::max(dx, dy);
  e.corner = {sat32(e.centre.x + dx), sat32(e.centre.y + dy)};
  EGF_CalcEllipseMer(&e.hdr, c.map);
  switch (c.t->toolCommand) {
    case IDM_EDIT_CUT:
    case IDM_EDIT_COPY:
      c.t->actionInProgress = 0;
      hideMarker(ref, layer);
      if (c.t->measuring == 0) recordCut(layer, rasterArea(ref, layer, c.t->toolCommand, d));
      showMarker(ref, layer);
      EDT_DeselectTool(ref, layer);
      break;
    case IDM_TOOL_HOTSPOT:
      c.t->actionInProgress = 0;
      if (c.t->measuring == 0) placeHotspot(ref, layer, e.hdr.type, &e.hdr, d);
      break;
    default:
      store(ref, layer, c, EEL_PutEllipse, &e, d);
      break;
  }
  closeAction(ref, c);
}

constexpr Family kLine{lineBegin, lineMove, lineEndEntry, cancel};
constexpr Family kArc{arcBegin, arcMove, arcEnd, arcKey};
constexpr Family kRectangle{rectBegin, rectMove, rectEnd, cancel};
constexpr Family kEllipse{ellipseBegin<false>, ellipseMove, ellipseEnd<false>, cancel};
// ellipseMove serves both shapes because it records the plain pointer position; the equal radii
// are made in ellipseEnd.
constexpr Family kCircleFamily{ellipseBegin<true>, ellipseMove, ellipseEnd<true>, cancel};

}  // namespace

// Gives the shared handler table for an element type, or null when the type belongs to none of
// these tools. Types with the same table are told apart later by the sketch's type or by
// toolCommand.
const Family* lineFamily(int32_t type) {
  switch (type) {
    case 5:
    case 7: return &kLine;
    case 4: return &kArc;
    case 3: case 65: case 73: case 81: case 97: case 128: return &kRectangle;
    case 6: case 67: case 75: case 83: case 99: return &kEllipse;
    case 14: case 66: case 74: case 82: case 98: return &kCircleFamily;
    default: return nullptr;
  }
}

}  // namespace tarvex::edt
