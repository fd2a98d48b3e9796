// The selection tool: a click selects the topmost element under the
// pointer (Shift or Ctrl add and remove one), a click on empty space starts
// a frame that selects what it encloses, and the handles of the selection
// frame move, scale and rotate the selection when released. Its commands
// (select all, delete, bind, ...) are handed on to the selection commands.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvex02.h"
#include "../core/tools_internal.h"
#include "tarvex_messages.h"

namespace tarvex::edt {
namespace {

// The gesture's points in the window's selection state words.
enum Word { kCentreX, kCentreY, kPressX, kPressY, kDragX, kDragY, kStartAngle, kMerXmin, kMerXmax, kMerYmin, kMerYmax };

// What one selection gesture keeps for the process: the last pointer
// position (display) seen by a move, the handle-drag flag, the
// quarter-turn rule of a colour raster and the press's offsets from the
// selection's MER.
struct Gesture {
  MplPoint lastMove{};
  int32_t handleDrag = 0;
  int32_t rasterRotation = 0;
  // The offsets are taken at the press: offMinX is press minus xmin, offMaxX is xmax minus press.
  // Adding or subtracting them turns a pointer position into the position of an edge and back. The
  // two maximum offsets are filled for a scaling drag and keep older values during a move.
  int64_t offMinX = 0, offMinY = 0, offMaxX = 0, offMaxY = 0;
};

// One static object serves the whole process, not one per window, so two windows cannot have
// gestures under way independently. What belongs to a window is kept in its ToolTemplate instead.
Gesture& gesture() {
  static Gesture g;
  return g;
}

// Built anew for an event and filled by context(). Once that has returned true, t, map, desc and
// its root can be used without a test, but view may still be null, and callers then pass the layer
// instead.
struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  const MapRecord* map = nullptr;
  EdtDesc* desc = nullptr;
  void* view = nullptr;
};

bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->map = mapOf(c->window, layer);
  c->desc = descOf(layer);
  c->view = DOC_GetView(c->window, layer);
  return c->t != nullptr && c->map != nullptr && c->desc != nullptr && c->desc->root != nullptr;
}

// Reads the word x and the one after it, so x must be kCentreX, kPressX or kDragX. The enum has to
// keep the Y word directly behind its X word.
MplPoint point(const ToolTemplate* t, Word x) { return {t->selectState[x], t->selectState[x + 1]}; }
void setPoint(ToolTemplate* t, Word x, MplPoint p) {
  t->selectState[x] = p.x;
  t->selectState[x + 1] = p.y;
}
Mer keptMer(const ToolTemplate* t) {
  return {t->selectState[kMerXmin], t->selectState[kMerXmax], t->selectState[kMerYmin], t->selectState[kMerYmax]};
}
// Written once at the press and left alone during the drag. The outlines are worked out from this
// frame plus the whole travel from press to drag point, so rounding does not add up from move to
// move.
void keepMer(ToolTemplate* t, const Mer& m) {
  t->selectState[kMerXmin] = m.xmin;
  t->selectState[kMerXmax] = m.xmax;
  t->selectState[kMerYmin] = m.ymin;
  t->selectState[kMerYmax] = m.ymax;
}

// Shift or Ctrl held at the press: the keyboard as of the press message
// (its key flags say the same).
bool modifierHeld(const ToolEvent& e) {
  return (GetKeyState(VK_SHIFT) & 0x8000) != 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0 ||
         (e.wParam & (MK_SHIFT | MK_CONTROL)) != 0;
}

// A pen for the gesture pictures: 1 pixel, red, not-xor, no brush.
class GesturePen {
 public:
  // With R2_NOTXORPEN, drawing the same lines a second time restores the pixels. The draw
  // functions therefore both show and erase a picture, and the erasing call must find exactly the
  // state that the showing call used.
  GesturePen(HDC dc, int style) : dc_(dc) {
    pen_ = CreatePen(style, 1, RGB(255, 0, 0));
    oldPen_ = SelectObject(dc_, pen_);
    oldBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    oldRop_ = SetROP2(dc_, R2_NOTXORPEN);
  }
  // Puts the old objects back before DeleteObject, because a pen must not be deleted while it is
  // selected into a device context.
  ~GesturePen() {
    SetROP2(dc_, oldRop_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldPen_);
    DeleteObject(pen_);
  }
  // A copy would restore the device context and delete the pen a second time.
  GesturePen(const GesturePen&) = delete;
  GesturePen& operator=(const GesturePen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ oldPen_, oldBrush_;
  int oldRop_;
};

// The two opposite corners are converted to window coordinates and joined by a closed line; the
// fifth point repeats the first.
void outline(HDC dc, const MplRect& d) {
  POINT a{}, b{};
  const MplPoint p0{d.x0, d.y0}, p1{d.x1, d.y1};
  MPL_PT_DISPtoWIN(&p0, &a);
  MPL_PT_DISPtoWIN(&p1, &b);
  const POINT corners[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
  Polyline(dc, corners, 5);
}

MplRect displayOf(const Mer& m, const MapRecord* map) {
  const MplRect xw{m.xmin, m.xmax, m.ymin, m.ymax};
  MplRect d{};
  MPL_XWORKtoDISP(&xw, &d, map);
  return d;
}

// The window's scratch memory holds two display points: [0] stays at the press, [1] follows the
// pointer. It must have room for both, and callers test it for null first.
MplPoint* band(ToolTemplate* t) { return reinterpret_cast<MplPoint*>(t->scratch); }

void drawBand(GuiRef* ref, ToolTemplate* t) {
  if (t->scratch == nullptr) return;
  WindowDc dc(ref);
  if (dc.dc() == nullptr) return;
  GesturePen pen(dc.dc(), PS_DASHDOT);
  const MplPoint* b = band(t);
  outline(dc.dc(), MplRect{b[0].x, b[1].x, b[0].y, b[1].y});
}

// Shifts the kept frame by drag minus press. With xmin 1000, xmax 3000, a press at x 1500 and a
// drag point at 1700, dx is 200 and the outline runs from 1200 to 3200. The sums are made in 64
// bits and then limited to 32.
void drawMove(GuiRef* ref, const Context& c) {
  const MplPoint press = point(c.t, kPressX), drag = point(c.t, kDragX);
  const int64_t dx = int64_t{drag.x} - press.x, dy = int64_t{drag.y} - press.y;
  const Mer m = keptMer(c.t);
  const Mer shifted{sat32(m.xmin + dx), sat32(m.xmax + dx), sat32(m.ymin + dy), sat32(m.ymax + dy)};
  WindowDc dc(ref);
  if (dc.dc() == nullptr) return;
  GesturePen pen(dc.dc(), PS_DOT);
  outline(dc.dc(), displayOf(shifted, c.map));
}

// Works on the display rectangle because the handle code names sides as seen on the screen: 1 is
// x0, 2 is x1, 4 is y0 and 8 is y1. Code 9 is 1 + 8, so it moves x0 and y1 while the other two
// edges stay.
void drawScale(GuiRef* ref, const Context& c) {
  MplRect d = displayOf(keptMer(c.t), c.map);
  MplPoint press{}, drag{};
  const MplPoint pressX = point(c.t, kPressX), dragX = point(c.t, kDragX);
  MPL_PT_XWORKtoDISP(&pressX, &press, c.map);
  MPL_PT_XWORKtoDISP(&dragX, &drag, c.map);
  const int64_t dx = int64_t{drag.x} - press.x, dy = int64_t{drag.y} - press.y;
  const int32_t h = c.t->grabbedHandle;
  if ((h & 1) != 0) d.x0 = sat32(d.x0 + dx);
  if ((h & 2) != 0) d.x1 = sat32(d.x1 + dx);
  if ((h & 4) != 0) d.y0 = sat32(d.y0 + dy);
  if ((h & 8) != 0) d.y1 = sat32(d.y1 + dy);
  WindowDc dc(ref);
  if (dc.dc() == nullptr) return;
  GesturePen pen(dc.dc(), PS_DOT);
  outline(dc.dc(), d);
}

// The angle from the rotation centre to a display point, in tenths of a
// degree (both in XWORK).
int32_t angleTo(const Context& c, MplPoint display) {
  MplPoint p{};
  MPL_PT_DISPtoXWORK(&display, &p, c.map);
  const MplPoint centre = point(c.t, kCentreX);
  return EEL_GetAngleFromPoints(&centre, &p);
}

// The rotation of the drag: start minus current, in quarter turns under
// the orthogonal snap or for a colour raster (a remainder above 450 rounds
// away from 0).
int32_t dragAngle(const Context& c, const DisplayBlock* d) {
  int64_t angle = int64_t{c.t->selectState[kStartAngle]} - angleTo(c, point(c.t, kDragX));
  if ((d != nullptr && d->dspSnapOrthogonal != 0) || gesture().rasterRotation != 0) {
    // The remainder keeps the sign of the angle. For 1370 it is 470, above 450, so 430 is added to
    // give 1800; -1370 gives -1800 in the same way. For 1350 it is exactly 450, so it is taken off
    // and 900 remains.
    const int64_t r = angle % 900;
    const int64_t ar = std::llabs(r);
    angle = ar > 450 ? angle + (angle < 0 ? -1 : 1) * (900 - ar) : angle - r;
  }
  return sat32(angle);
}

// Brings an angle in tenths of a degree into -1799..1800. 1900 becomes -1700, -1900 becomes 1700,
// and -1800 becomes 1800, so a half turn has one form. The 64-bit copy keeps the sums from
// overflowing at the ends of the 32-bit range.
int32_t reduceAngle(int32_t angle) {
  int64_t a = angle;
  if (a > 1800) a -= 3600 * ((a + 1799) / 3600);
  if (a < -1799) a += 3600 * ((1800 - a) / 3600);
  return static_cast<int32_t>(a);
}

void drawRotation(GuiRef* ref, const Context& c, const DisplayBlock* d) {
  const int32_t angle = dragAngle(c, d);
  const Mer m = keptMer(c.t);
  const MplPoint centre = point(c.t, kCentreX);
  // The corners are listed in order round the frame, so joining them gives its outline and not
  // crossing diagonals. They are rotated in work coordinates and converted afterwards, which is
  // why four separate points are needed instead of a rectangle.
  MplPoint corners[4] = {{m.xmin, m.ymin}, {m.xmin, m.ymax}, {m.xmax, m.ymax}, {m.xmax, m.ymin}};
  POINT w[5]{};
  for (int i = 0; i < 4; ++i) {
    EEL_RotatePointByAngle(angle, &centre, &corners[i]);
    MplPoint disp{};
    MPL_PT_XWORKtoDISP(&corners[i], &disp, c.map);
    MPL_PT_DISPtoWIN(&disp, &w[i]);
  }
  w[4] = w[0];
  WindowDc dc(ref);
  if (dc.dc() == nullptr) return;
  GesturePen pen(dc.dc(), PS_DOT);
  Polyline(dc.dc(), w, 5);
}

void showAngle(const Context& c, const DisplayBlock* d) {
  const int32_t a = reduceAngle(dragAngle(c, d));
  char unit[16] = "";
  MSG_LoadString(MSG_DEGREE_SIGN, unit, sizeof unit);
  char text[41];
  // Integer division loses the sign between -9 and -1, so it is written separately there: -5 shows
  // as -0.5. For -15, the quotient -1 brings its own sign and the text is -1.5.
  std::snprintf(text, sizeof text, "%s%d.%d %s", a < 0 && a > -10 ? "-" : "", a / 10, std::abs(a % 10), unit);
  COM_StatusMsg(text);
}

// True when the root group holds, directly or in selected groups, a
// selected paste element of more than 1 bit per pixel.
bool colourRasterSelected(GroupElement* group, int depth = 0) {
  // A null group, or one nested more than 64 levels down, counts as holding no colour raster,
  // which also bounds the recursion.
  if (group == nullptr || depth > 64) return false;
  for (ElementRecord* e = group->firstChild; e != nullptr; e = e->next) {
    // An element must be selected and not deleted. A group that fails this is skipped with its
    // contents, even if elements inside it are marked as selected.
    if ((e->flags & (ELF_SELECTED | ELF_DELETED)) != ELF_SELECTED) continue;
    if (e->type == ELT_PASTE) {
      const auto* p = reinterpret_cast<const PasteElement*>(e);
      if (p->colourTable != nullptr && p->colourTable->bitsPerPixel > 1) return true;
    } else if (e->type == ELT_GROUP || e->type == ELT_SYMBOL) {
      if (colourRasterSelected(reinterpret_cast<GroupElement*>(e), depth + 1)) return true;
    }
  }
  return false;
}

void applyWaitCursor(GuiRef* ref, void* layer) { setCursorState(ref, layer, 20); }

// The handle drags: press.
int32_t handlePress(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  // A result of 1 means that no handle drag has begun, and leftDown then treats the press as a
  // click. On 0 the mouse is captured, the reference window is disabled and one of rotating,
  // moving or scaling is set; handleRelease undoes these.
  if (EEL_ObjectsSelected(layer) == 0) return 1;
  Mer mer{};
  EEL_GetSelectedObjectsMer(layer, &mer);
  if (mer.xmin == EEL_MER_EMPTY) return 1;
  Gesture& g = gesture();
  const int32_t code = edt_HandleAtPoint(ref, layer, &g.lastMove);
  c.t->grabbedHandle = code;
  if (code == 0) return 1;
  // Code 6 means rotation here, although as side bits it would read 2 + 4. It must be tested
  // before the code is used as a set of sides.
  if (code == 6) {
    recomputeCentre(ref, layer);
    selectionFeedback(ref, layer);
    g.rasterRotation = colourRasterSelected(c.desc->root) ? 1 : 0;
    capture(ref);
    COM_EnableRefWnd(ref, 0);
    keepMer(c.t, mer);
    recomputeCentre(ref, layer);
    // During a rotation the drag words hold a display point, whereas for moving and scaling they
    // hold work coordinates. The start angle is taken from this same point, so the first outline
    // is drawn at angle 0, exactly on the frame.
    setPoint(c.t, kDragX, g.lastMove);
    c.t->selectState[kStartAngle] = angleTo(c, g.lastMove);
    drawRotation(ref, c, d);
    c.t->rotating = 1;
    return 0;
  }
  recomputeCentre(ref, layer);
  selectionFeedback(ref, layer);
  capture(ref);
  COM_EnableRefWnd(ref, 0);
  keepMer(c.t, mer);
  // Press and drag start equal, so the first outline lies on the kept frame and a release without
  // a move gives a travel of zero.
  setPoint(c.t, kPressX, c.t->current);
  setPoint(c.t, kDragX, c.t->current);
  g.offMinX = int64_t{c.t->current.x} - mer.xmin;
  g.offMinY = int64_t{c.t->current.y} - mer.ymin;
  if (code == 16) {
    drawMove(ref, c);
    c.t->moving = 1;
    MplPoint disp{}, page{};
    MPL_PT_XWORKtoDISP(&c.t->current, &disp, c.map);
    // The anchor is set only if the point converts to page coordinates. The release resets it in
    // either case.
    if (d != nullptr && MPL_PT_DISPtoPAGE_Info(&disp, &page, d) == 0) COM_SetAnchor(ref, page.x, page.y);
    return 0;
  }
  g.offMaxX = int64_t{mer.xmax} - c.t->current.x;
  g.offMaxY = int64_t{mer.ymax} - c.t->current.y;
  drawScale(ref, c);
  c.t->scaling = 1;
  return 0;
}

// The ordinate of a snapped point (the grid snap acts on both at once).
int64_t snapped(int64_t v, bool yAxis, const MapRecord* map, const DisplayBlock* d) {
  // The ordinate that is not wanted goes in as 0, and its snapped value is dropped.
  MplPoint p{yAxis ? 0 : sat32(v), yAxis ? sat32(v) : 0};
  snapToGrid(&p, map, d);
  return yAxis ? p.y : p.x;
}

void scaleDrag(GuiRef* ref, const Context& c, DisplayBlock* d) {
  const Gesture& g = gesture();
  const Mer m = keptMer(c.t);
  const MplPoint press = point(c.t, kPressX);
  // The handle names sides on the screen, but the snapping below works on the frame in work
  // coordinates, so the sides are first translated for the view's rotation. From here on 1, 2, 4
  // and 8 mean xmin, xmax, ymin and ymax.
  const int32_t sides = workSides(c.map->viewRotation, c.t->grabbedHandle);
  const MplPoint cur = c.t->current;
  // Starting from the press leaves a travel of zero on an axis whose edges are not grabbed.
  MplPoint drag = press;
  // A moving minimum edge lands one work unit before a grid point, a
  // moving maximum edge one after.
  if ((sides & 1) != 0) drag.x = sat32(snapped(cur.x - g.offMinX + kXwork, false, c.map, d) + g.offMinX - kXwork);
  // The offset turns the pointer into the edge's position, that position is snapped, and the
  // offset is taken off again. Drag minus press is then exactly how far the edge travels, which
  // drawScale and scaleSelection rely on.
  if ((sides & 2) != 0) drag.x = sat32(snapped(cur.x + g.offMaxX - kXwork, false, c.map, d) - g.offMaxX + kXwork);
  if ((sides & 4) != 0) drag.y = sat32(snapped(cur.y - g.offMinY + kXwork, true, c.map, d) + g.offMinY - kXwork);
  if ((sides & 8) != 0) drag.y = sat32(snapped(cur.y + g.offMaxY - kXwork, true, c.map, d) - g.offMaxY + kXwork);
  const double w = static_cast<double>(m.xmax) - m.xmin, h = static_cast<double>(m.ymax) - m.ymin;
  // An outward pull should enlarge the frame on either side. At a minimum edge outward means a
  // negative travel, so its sign is turned round.
  const double dirX = (sides & 1) != 0 ? -1.0 : 1.0, dirY = (sides & 4) != 0 ? -1.0 : 1.0;
  if ((sides & 3) != 0 && (sides & 12) != 0 && w != 0) {
    // A corner keeps the proportions: the vertical drag follows the
    // horizontal one.
    const double dx = static_cast<double>(drag.x) - press.x;
    // With a frame 400 wide and 200 high and both maximum edges grabbed, dx 40 gives dy 40 * 200 /
    // 400 = 20. Both factors are then 1.1. A frame of zero width skips this step, as the division
    // would have no meaning.
    drag.y = satd(press.y + dx * dirX * dirY * h / w);
  }
  setPoint(c.t, kDragX, drag);
  drawScale(ref, c);
  const double dx = static_cast<double>(drag.x) - press.x, dy = static_cast<double>(drag.y) - press.y;
  // The new width divided by the old. A minimum edge pulled by -100 on a width of 400 gives (400 +
  // 100) / 400 = 1.25, shown as 125.0%. An axis that is not grabbed, or has no extent, stays at
  // 1.0.
  const double fx = (sides & 3) != 0 && w != 0 ? (w + dx * dirX) / w : 1.0;
  const double fy = (sides & 12) != 0 && h != 0 ? (h + dy * dirY) / h : 1.0;
  char x[11];
  std::snprintf(x, sizeof x, "%.1f", fx * 100.0);
  char text[64];
  std::snprintf(text, sizeof text, "x:%s%%   y:%.1f%%", x, fy * 100.0);
  COM_StatusMsg(text);
}

// The handle drags: move with the button down.
void handleDrag(GuiRef* ref, const Context& c, const ToolEvent& e, DisplayBlock* d) {
  // handlePress sets one of the three flags, so one branch runs. The old outline has to be erased
  // before the drag point changes; otherwise the second drawing would miss it and leave lines on
  // the screen.
  if (c.t->rotating != 0) {
    drawRotation(ref, c, d);
    setPoint(c.t, kDragX, e.point);
    drawRotation(ref, c, d);
    showAngle(c, d);
  } else if (c.t->moving != 0) {
    drawMove(ref, c);
    const Gesture& g = gesture();
    // The minimum corner is what snaps during a move, and the maximum corner follows with the size
    // unchanged. The next step turns the snapped corner back into a pointer position, so that drag
    // minus press is the shift of the selection.
    MplPoint p{sat32(c.t->current.x - g.offMinX + kXwork), sat32(c.t->current.y - g.offMinY + kXwork)};
    snapToGrid(&p, c.map, d);
    setPoint(c.t, kDragX, MplPoint{sat32(p.x + g.offMinX - kXwork), sat32(p.y + g.offMinY - kXwork)});
    drawMove(ref, c);
  } else if (c.t->scaling != 0) {
    // This call erases the old outline; scaleDrag stores the new drag point and draws the new one.
    drawScale(ref, c);
    scaleDrag(ref, c, d);
  }
}

// The handle drags: hover without a button.
void handleHover(GuiRef* ref, void* layer, const Context& c, const ToolEvent& e, DisplayBlock* d) {
  MplPoint p = c.t->current;
  snapToGrid(&p, c.map, d);
  int32_t state = 0;
  if (EEL_ObjectsSelected(layer) != 0) {
    // Opposite sides share a cursor state, and so do the opposite corners 5 (1 + 4) and 10 (2 +
    // 8). Corner 9 (1 + 8) has its own. Code 6 is the rotation handle, not a corner, and 16 is the
    // move.
    switch (edt_HandleAtPoint(ref, layer, &e.point)) {
      case 1: case 2: state = 2; break;
      case 4: case 8: state = 3; break;
      case 5: case 10: state = 4; break;
      case 9: state = 5; break;
      case 6: state = 11; break;
      case 16: state = 1; break;
      default: state = 0; break;
    }
  }
  setCursorState(ref, layer, state);
}

// The handle drags: release; 1 when nothing was under way.
int32_t handleRelease(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  ToolTemplate* t = c.t;
  const MplPoint press = point(t, kPressX), drag = point(t, kDragX);
  // While measuring is set, the outline is erased and the capture released as usual, but the
  // elements and the dirty flag are left alone.
  const bool apply = t->measuring == 0;
  if (t->rotating != 0) {
    release();
    t->rotating = 0;
    if (t->grabbedHandle != 0) {
      // Erases the last outline, so it must run before the rotation changes anything that the
      // drawing reads.
      drawRotation(ref, c, d);
      if (apply) {
        // Uses the same calculation as the outline, so the selection turns by the angle last
        // shown, quarter-turn rounding included.
        const int32_t angle = dragAngle(c, d);
        t->busy = 1;
        applyWaitCursor(ref, layer);
        EEL_FlushUndoList(layer);
        EEL_FlushRedoList(layer);
        rotateSelection(ref, layer, point(t, kCentreX), angle);
        t->busy = 0;
        c.desc->dirty = 1;
      }
      COM_EnableRefWnd(ref, 1);
    }
    COM_StatusMsg(" ");
    return 0;
  }
  if (t->moving != 0) {
    setCursorState(ref, layer, 0);
    applyWaitCursor(ref, layer);
    drawMove(ref, c);
    t->moving = 0;
    release();
    if (apply) {
      t->busy = 1;
      EEL_FlushUndoList(layer);
      EEL_FlushRedoList(layer);
      // The whole travel since the press is applied in one step; nothing in the layer was moved
      // during the drag.
      moveSelection(ref, layer, sat32(int64_t{drag.x} - press.x), sat32(int64_t{drag.y} - press.y));
      t->busy = 0;
      c.desc->dirty = 1;
    }
    COM_EnableRefWnd(ref, 1);
    COM_ResetAnchor(ref);
    setCursorState(ref, layer, 0);
    return 0;
  }
  if (t->scaling != 0) {
    applyWaitCursor(ref, layer);
    drawScale(ref, c);
    t->scaling = 0;
    release();
    if (apply) {
      t->busy = 1;
      EEL_FlushUndoList(layer);
      EEL_FlushRedoList(layer);
      // The handle is passed as the screen side that was grabbed, not as the translated sides that
      // scaleDrag uses.
      scaleSelection(ref, layer, sat32(int64_t{drag.x} - press.x), sat32(int64_t{drag.y} - press.y),
                     t->grabbedHandle);
      t->busy = 0;
      c.desc->dirty = 1;
    }
    COM_EnableRefWnd(ref, 1);
    COM_StatusMsg(" ");
    setCursorState(ref, layer, 0);
    return 0;
  }
  return 1;
}

int32_t leftDown(GuiRef* ref, void* layer, const Context& c, const ToolEvent& e, DisplayBlock* d) {
  Gesture& g = gesture();
  // A press comes after the move to its point; a press without one is
  // taken where it is.
  g.lastMove = e.point;
  // handlePress reads current as the press point, so the conversion has to come first.
  MPL_PT_DISPtoXWORK(&e.point, &c.t->current, c.map);
  recomputeCentre(ref, layer);
  c.t->selectState[kStartAngle] = 0;
  if (handlePress(ref, layer, c, d) == 0) {
    g.handleDrag = 1;
    return 0;
  }
  // With a modifier held, or the pointer on a handle, the selection is kept. Otherwise it is
  // emptied first, so that a plain click ends with just the element it hits.
  if (modifierHeld(e) || edt_HandleAtPoint(ref, layer, &g.lastMove) != 0)
    selectionFeedback(ref, layer);
  else
    EDT_DeselectAll(ref, layer);
  void* target = c.view != nullptr ? c.view : layer;
  ElementRecord* found = nullptr;
  // A hit in the first search is selected and a hit in the second is deselected. If both find
  // nothing, the frame is started.
  if (edt_ElementAtPoint(c.window, layer, &g.lastMove, 0, &found) != 0 && found != nullptr) {
    EEL_SelectObject(target, found);
  } else if (edt_ElementAtPoint(c.window, layer, &g.lastMove, 1, &found) != 0 && found != nullptr) {
    EEL_DeselectObject(target, found);
  } else {
    capture(ref);
    COM_EnableRefWnd(ref, 0);
    c.t->rubberBand = 1;
    // Both corners start at the press, so the band has no size until the first drag. The branch
    // returns early because the refresh and the count text follow in leftUp.
    if (c.t->scratch != nullptr) band(c.t)[0] = band(c.t)[1] = e.point;
    drawBand(ref, c.t);
    return 0;
  }
  COM_UI_Refresh(c.window);
  selectionCountText(layer);
  recomputeCentre(ref, layer);
  selectionFeedback(ref, layer);
  return 0;
}

int32_t leftUp(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  Gesture& g = gesture();
  if (g.handleDrag != 0) {
    handleRelease(ref, layer, c, d);
    g.handleDrag = 0;
    recomputeCentre(ref, layer);
    selectionFeedback(ref, layer);
  } else if (c.t->rubberBand != 0) {
    const int32_t before = setCursorState(ref, layer, 20);
    // Erases the band while its two points are still the ones last drawn and before the window is
    // refreshed.
    drawBand(ref, c.t);
    if (c.t->scratch != nullptr) {
      const MplPoint* b = band(c.t);
      // The pointer may have gone left or up from the press. Points (300, 200) and (100, 250) give
      // x 100 to 300 and y 200 to 250. The edges are ordered again after the conversion, since
      // that can reverse an axis.
      const MplRect disp{std::min(b[0].x, b[1].x), std::max(b[0].x, b[1].x), std::min(b[0].y, b[1].y),
                         std::max(b[0].y, b[1].y)};
      MplRect xw{};
      MPL_DISPtoXWORK(&disp, &xw, c.map);
      const Mer frame{std::min(xw.x0, xw.x1), std::max(xw.x0, xw.x1), std::min(xw.y0, xw.y1), std::max(xw.y0, xw.y1)};
      EEL_SelectByFrame(c.view != nullptr ? c.view : layer, &frame);
    }
    recomputeCentre(ref, layer);
    COM_UI_Refresh(c.window);
    selectionCountText(layer);
    c.t->rubberBand = 0;
    release();
    selectionFeedback(ref, layer);
    COM_EnableRefWnd(ref, 1);
    // If the wait state was already set on entry, 0 is restored instead, so that the wait cursor
    // does not stay on after the release.
    setCursorState(ref, layer, before == 20 ? 0 : before);
  }
  COM_UpdateReferenceWindow();
  return 0;
}

int32_t moveOrDrag(GuiRef* ref, void* layer, const Context& c, const ToolEvent& e, DisplayBlock* d) {
  // The drag and hover handlers take the pointer from current, so it is updated before they are
  // called.
  MPL_PT_DISPtoXWORK(&e.point, &c.t->current, c.map);
  if (e.code == TEV_LEFT_DRAG && (c.t->moving | c.t->scaling | c.t->rotating) != 0)
    handleDrag(ref, c, e, d);
  else if (e.code == TEV_MOVE && c.t->rubberBand == 0)
    handleHover(ref, layer, c, e, d);
  gesture().lastMove = e.point;
  if (e.code == TEV_LEFT_DRAG && c.t->rubberBand != 0 && c.t->scratch != nullptr) {
    // Erase, move the free corner, draw again: the first call needs the old corner.
    drawBand(ref, c.t);
    band(c.t)[1] = e.point;
    drawBand(ref, c.t);
  }
  COM_StatusCursor(ref, e.point.x, e.point.y);
  return 1;
}

}  // namespace

void recomputeCentre(GuiRef* ref, void* layer) { EDT_InitRotate(ref, layer); }

// Sets the process-wide values back to their defaults. It does not touch a window's template, so
// the flags there, the capture and the disabled reference window are not reset by it.
void resetSelectionTool() { gesture() = Gesture{}; }

int32_t selectionTool(GuiRef* ref, void* layer, const ToolEvent& e, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return 1;
  switch (e.code) {
    case IDM_GROUP_SELECT:
    case IDM_GROUP_MOVE:
    case IDM_GROUP_ROTATE:
      // Choosing the command that is already active switches the tool off; any other choice
      // switches to it.
      if (c.t->toolCommand == IDM_GROUP && c.t->selectionCommand == e.code)
        EDT_DeselectTool(ref, layer);
      else
        EDT_SelectTool(ref, layer, e.code);
      return 1;
    case IDM_GROUP_SELALL:
    case IDM_GROUP_DESELALL:
    case IDM_GROUP_BIND:
    case IDM_GROUP_UNBIND:
    case IDM_GROUP_DELETE:
    case IDM_GROUP_SVSYM:
    case IDM_GROUP_CHANGETEXT:
    case IDM_GROUP_ATTACHHOTSPOT:
    case IDM_GROUP_CHANGEATTRIB:
      // The command's own result is dropped, so the event counts as handled even if the command
      // did nothing.
      selectionCommand(ref, layer, e.code, d);
      return 0;
    case TEV_LEFT_DOWN: return leftDown(ref, layer, c, e, d);
    case TEV_LEFT_UP: return leftUp(ref, layer, c, d);
    case TEV_MOVE:
    case TEV_LEFT_DRAG: return moveOrDrag(ref, layer, c, e, d);
    default: return 1;
  }
}

}  // namespace tarvex::edt

extern "C" {

TARVEX_API int32_t edt_ReduceAngle(int32_t angle) { return tarvex::edt::reduceAngle(angle); }

}  // extern "C"
