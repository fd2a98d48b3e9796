// The dimension tool: a group of a text, arrows and lines built from two or
// three clicks and a text asked for in the text entry dialog. Kind 0 puts
// the dimension line beside the two points with extension lines, kind 1 on
// the line between them (kept horizontal or vertical), kind 2 leads a text
// on a shoulder to a target point. Distances are in work units.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tarvex02.h"
#include "tarvex04.h"
#include "../core/tools_internal.h"
#include "tarvex_messages.h"

namespace tarvex::edt {
namespace {

// The product is formed in 64 bits, so the builders can add several offsets to a coordinate and
// leave the narrowing to sat32 at the end.
constexpr int64_t U(int64_t workUnits) { return workUnits * kXwork; }

struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  const MapRecord* map = nullptr;
  EdtDesc* desc = nullptr;
};

// All four fields are filled even when the result is false. The document description may be null
// on success, which is why store tests it again. The scratch memory is required because makeText
// uses it as the text buffer.
bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->map = mapOf(c->window, mapLayer(c->window, layer));
  c->desc = descOf(layer);
  return c->t != nullptr && c->map != nullptr && c->t->scratch != nullptr;
}

DimensionSketch& sketch(ToolTemplate* t) { return t->sketch.dimension; }

// The rubber band: first point, second point, third point.
void drawBand(GuiRef* ref, const Context& c) {
  // With a black pen R2_NOTXORPEN inverts the pixels, so drawing the same three points twice
  // restores the screen. Callers therefore draw once before changing a point, to erase, and once
  // after it. A missing or extra call leaves a stray line behind.
  WindowDc wdc(ref);
  HDC dc = wdc.dc();
  if (dc == nullptr) return;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int oldRop = SetROP2(dc, R2_NOTXORPEN);
  const DimensionSketch& s = sketch(c.t);
  POINT w[3]{};
  for (int i = 0; i < 3; ++i) {
    MplPoint d = markerPoint(s.points[i], c.map);
    MPL_PT_DISPtoWIN(&d, &w[i]);
  }
  Polyline(dc, w, 3);
  // The old pen goes back in before the deletion, because GDI does not delete a pen that is still
  // selected into a device context.
  SetROP2(dc, oldRop);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// First click of each kind. The disabling of the reference window and the capture made here are
// reversed by finish or cancel, so a started action has to end in one of them.
void start(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  ToolTemplate* t = c.t;
  copyToolDefaults(t, layer);
  t->sketch.hdr.type = ELT_DIMENSION;
  t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  snapToGrid(&t->current, c.map, d);
  DimensionSketch& s = sketch(t);
  // With all three points on the snapped pointer the band starts with no length, and later
  // drawBand calls have defined points to erase.
  s.points[0] = s.points[1] = s.points[2] = t->current;
  s.orientation = 0;
}

// Turns a measurement into a non-negative XWORK length. A failed conversion gives 0.
int64_t workXwork(const Measurement& m, const MapRecord* map) {
  Measurement work{};
  work.unit = MPL_UNIT_DOTS;
  if (MPL_XlatMEAStoMEAS(&m, &work, map) != 0) return 0;
  const double x = std::fabs(work.value) * kXwork;
  // The test x == x fails for NaN only. NaN and lengths from 2147483647 upwards become INT32_MAX
  // before the cast; smaller ones lose their fraction.
  return x >= 2147483647.0 || !(x == x) ? INT32_MAX : static_cast<int64_t>(x);
}

// An angle in tenths of a degree brought into 0..3599.
int32_t normalAngle(int64_t a) {
  // The remainder is taken of a non-negative number, since % keeps the sign in C++. For -10 it is
  // 3609 % 3600 = 9, giving 3590; for -3600 it is 3599, giving 0.
  if (a < 0) return static_cast<int32_t>(3599 - ((3599 - a) % 3600));
  if (a > 3599) return static_cast<int32_t>(a % 3600);
  return static_cast<int32_t>(a);
}

// What the build makes: the group and its text, placed at (0, 0) with its
// MER known. Null when the dialog gave no text.
struct Built {
  // Until append is called the text is not part of the group, and each has to be destroyed
  // separately. Builders test group for null to learn that there is nothing to place.
  GroupElement* group = nullptr;
  TextElement* text = nullptr;
  int64_t width = 0, height = 0;  // of the text's MER
  int64_t h = 0, H = 0;           // text height and its even part (XWORK)
};

// Has to be called again after each change of position or justification, because the element's own
// rectangle is refreshed here. Some callers want just that and drop the result.
Mer textMer(TextElement* text, const MapRecord* map) {
  EGF_CalcTextMer(&text->hdr, map);
  Mer m{};
  EEL_GetObjectMer(&text->hdr, &m, map);
  return m;
}

Built makeText(GuiRef* ref, const Context& c) {
  Built b;
  const DimensionSketch& s = sketch(c.t);
  b.group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_DIMENSION));
  b.text = reinterpret_cast<TextElement*>(EEL_AllocObject(ELT_TEXT));
  // One allocation can succeed without the other, so whichever exists is destroyed before the
  // empty result is returned.
  if (b.group == nullptr || b.text == nullptr) {
    if (b.group != nullptr) EEL_DestroyObject(&b.group->hdr);
    if (b.text != nullptr) EEL_DestroyObject(&b.text->hdr);
    return Built{};
  }
  EEL_SetGroupFlags(b.group, 7);
  TextAttributes& a = b.text->attr;
  a.colour = s.colour;
  a.typeface = s.typeface;
  std::memcpy(a.faceName, s.faceName, sizeof a.faceName);
  a.height = s.height;
  a.width = s.textWidth;
  // The style word is shared: bits 16 to 22 are the justification, while addLine takes the low 13
  // bits and addArrow the low 16. A style of 0x00140003 gives justification 0x14 and line style 3.
  a.justification = (s.style >> 16) & 0x7Fu;
  // Cleared before the dialog opens, so that a pointer move handled meanwhile neither changes the
  // points nor draws a band that finish has already erased.
  c.t->actionInProgress = 0;
  char* buffer = reinterpret_cast<char*>(c.t->scratch);
  buffer[0] = '\0';
  char title[40] = "";
  MSG_LoadString(MSG_DIMENSION_TEXT, title, sizeof title);
  TextEntryRequest request{buffer, title, 3, DLG_TEXT_BUFFER_SIZE - 2, 0};
  const int32_t answer = DLG_AcquireText(ref, &request);
  // Forces an end within the buffer, so strlen cannot run past it whatever the dialog wrote.
  buffer[DLG_TEXT_BUFFER_SIZE - 1] = '\0';
  const size_t n = std::strlen(buffer);
  // Bit 1 of the answer must be set: 2 and 3 go on, while 1, 4 and anything not positive drop the
  // dimension.
  const bool typed = answer > 0 && answer != 4 && (answer & 2) != 0;
  char* copy = typed ? static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(n + 1), 1)) : nullptr;
  // No confirmed text and no memory for its copy end the same way: both elements are destroyed and
  // the builder places nothing.
  if (copy == nullptr) {
    EEL_DestroyObject(&b.group->hdr);
    EEL_DestroyObject(&b.text->hdr);
    return Built{};
  }
  std::memcpy(copy, buffer, n + 1);
  b.text->text = copy;
  // The angle set for the display is converted through the map and normalised, because the
  // builders compare it with exactly 0, 900, 1800 and 2700.
  a.rotation = normalAngle(MPL_ANG_DISPtoWORK(s.rotation, c.map));
  b.text->position = MplPoint{0, 0};
  const Mer m = textMer(b.text, c.map);
  // The subtraction is done in 64 bits since the difference of two 32-bit coordinates may not fit
  // in 32, and llabs makes the order of the edges irrelevant.
  b.width = std::llabs(int64_t{m.xmax} - m.xmin);
  b.height = std::llabs(int64_t{m.ymax} - m.ymin);
  b.h = workXwork(s.height, c.map);
  b.H = 2 * (b.h / 2);
  return b;
}

// From here on the element goes with the group: when store has to give up, it destroys the group
// alone.
void append(Built& b, ElementRecord* e) { EEL_AppendObject(b.group, e); }

void addLine(Built& b, const Context& c, MplPoint from, MplPoint to) {
  auto* l = reinterpret_cast<LineElement*>(EEL_AllocObject(ELT_LINE));
  // Without memory the line is left out and the rest of the dimension is still built. addArrow
  // does the same.
  if (l == nullptr) return;
  const DimensionSketch& s = sketch(c.t);
  l->start = from;
  l->end = to;
  l->width = s.width;
  l->colour = s.colour;
  l->style = s.style & 0x1FFFu;
  EGF_CalcLineMer(&l->hdr, c.map);
  append(b, &l->hdr);
}

void addArrow(Built& b, const Context& c, MplPoint from, MplPoint to) {
  auto* a = reinterpret_cast<ArrowElement*>(EEL_AllocObject(ELT_ARROW));
  if (a == nullptr) return;
  const DimensionSketch& s = sketch(c.t);
  a->start = from;
  a->tip = to;
  a->width = s.width;
  a->headSize = s.headLength;
  a->colour = s.colour;
  a->style = s.style & 0xFFFFu;
  // The arrow is calculated from its two ends and head size before its MER is taken. The head sits
  // at the second point passed in.
  EGF_CalcArrow(a, c.map);
  EGF_CalcArrowMer(&a->hdr, c.map);
  append(b, &a->hdr);
}

void store(GuiRef* ref, void* layer, const Context& c, Built& b, DisplayBlock* d) {
  // Last chance to drop the group. Once it is appended to the root it belongs to the layer and
  // must not be destroyed here.
  if (c.desc == nullptr || c.desc->root == nullptr) {
    EEL_DestroyObject(&b.group->hdr);
    return;
  }
  // The group's rectangle has to be complete before the root's is expanded by it.
  EEL_CalcGroupMer(c.map, b.group);
  EEL_AppendObject(c.desc->root, &b.group->hdr);
  b.group->hdr.flags = (b.group->hdr.flags | ELF_NEW) & ~ELF_MODIFIED;
  EEL_ExpandMer(&c.desc->root->mer, &b.group->mer);
  {
    WindowDc wdc(ref);
    RECT client{};
    if (wdc.dc() != nullptr && d != nullptr && ref->window != nullptr && GetClientRect(ref->window, &client)) {
      // The clip rectangle is changed in a copy, so the caller's display block stays as it was.
      // The bounds are inclusive: a client area of 800 by 600 gives 0..799 and 0..599.
      DisplayBlock shown = *d;
      shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
      DrawTarget target{wdc.dc(), nullptr};
      EEL_DrwObject(&target, c.window, layer, &b.group->hdr, &shown);
    }
  }
  EEL_AddUndoItem(layer, UNDO_CREATED, &b.group->hdr);
  c.desc->dirty = 1;
  COM_UpdateReferenceWindow();
}

// The range from whose ends arrowsAlong measures the arrow tails, and whether the text may stay
// between the points.
struct Fit {
  int64_t lo, hi;
  bool fits10;
};

// The text's extent along the dimension line against the points': the
// arrows go outside when it does not fit with 25 units to spare, the text
// too when not even with 10.
Fit fitTest(const Mer& m, int32_t orientation, int64_t a, int64_t b) {
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  const int64_t tmin = orientation == 1 ? m.xmin : m.ymin, tmax = orientation == 1 ? m.xmax : m.ymax;
  // Points at 0 and 200 units with a text from 60 to 140 pass, as 60 - 25 = 35 and 140 + 25 = 165
  // lie inside; the text's own extent is returned. A text from 15 to 185 fails here but passes
  // with 10, so it stays in place and the range becomes -15..215.
  const bool fits25 = tmin - U(25) >= lo && hi >= tmax + U(25);
  const bool fits10 = tmin - U(10) >= lo && hi >= tmax + U(10);
  if (fits25) return {tmin, tmax, true};
  return {lo - U(15), hi + U(15), fits10};
}

void setPosition(TextElement* text, int64_t x, int64_t y) { text->position = MplPoint{sat32(x), sat32(y)}; }

void arrowsAlong(Built& b, const Context& c, int32_t orientation, int64_t centre, const Fit& f, int64_t at,
                 int64_t a, int64_t z) {
  // Only half the range's length is used, laid out around the centre. With the centre at 100, the
  // range 60..140 puts the tails at 50 and 150, pointing outwards to 0 and 200. The range -15..215
  // puts them at -25 and 225, pointing inwards.
  const int64_t half = (f.hi - f.lo) / 2;
  // Sorting the ends pairs the lower tail with the lower point, whichever was clicked first.
  const int64_t lo = std::min(a, z), hi = std::max(a, z);
  if (orientation == 1) {
    addArrow(b, c, {sat32(centre - half - U(10)), sat32(at)}, {sat32(lo), sat32(at)});
    addArrow(b, c, {sat32(centre + half + U(10)), sat32(at)}, {sat32(hi), sat32(at)});
  } else {
    addArrow(b, c, {sat32(at), sat32(centre - half - U(10))}, {sat32(at), sat32(lo)});
    addArrow(b, c, {sat32(at), sat32(centre + half + U(10))}, {sat32(at), sat32(hi)});
  }
}

// ---- Kind 0: extern linear ----

void buildExtern(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  Built b = makeText(ref, c);
  if (b.group == nullptr) return;
  const DimensionSketch& s = sketch(c.t);
  const int64_t x1 = s.points[0].x, y1 = s.points[0].y, x2 = s.points[1].x, y2 = s.points[1].y;
  const int64_t x3 = s.points[2].x, y3 = s.points[2].y;
  const int32_t o = s.orientation;
  const int32_t rot = b.text->attr.rotation;
  // Midpoint on the measured axis: x for orientation 1, where the dimension line is horizontal,
  // and y for orientation 2.
  const int64_t centre = o == 1 ? x1 + (x2 - x1) / 2 : y1 + (y2 - y1) / 2;
  if (o == 1)
    setPosition(b.text, centre, y3);
  else
    setPosition(b.text, x3, centre);
  // The bits cleared and the bits set cover all seven, so the result is 0x0C whatever the tool
  // settings held. The position must be set before this text is measured for the fit.
  b.text->attr.justification = (b.text->attr.justification & ~0x73u) | 0x0Cu;
  const Fit f = fitTest(textMer(b.text, c.map), o, o == 1 ? x1 : y1, o == 1 ? x2 : y2);
  // A text that does not fit moves beyond the greater x or below the smaller y. At angles other
  // than the four quarter turns it stays at the centre.
  if (!f.fits10) {
    // For points at 0 and 200 and a text 60 units wide the centre moves to 30 + 35 + 200 = 265.
    // Its near edge is then at 235, 10 units past the arrow tail at 225.
    if (o == 1 && (rot == 0 || rot == 1800)) b.text->position.x = sat32(b.width / 2 + U(20) + U(15) + std::max(x1, x2));
    if (o == 1 && (rot == 900 || rot == 2700)) b.text->position.x = sat32(U(15) + U(10) + std::max(x1, x2) + b.H);
    if (o == 2 && (rot == 0 || rot == 1800)) b.text->position.y = sat32(std::min(y1, y2) - U(10) - U(15) + b.H);
    if (o == 2 && (rot == 900 || rot == 2700))
      b.text->position.y = sat32(std::min(y1, y2) - b.height / 2 - U(20) - U(15));
  }
  textMer(b.text, c.map);
  append(b, &b.text->hdr);
  if (o == 1) {
    // The extension lines leave a gap of 10 units at the points and run 10 past the dimension
    // line. With y1 = 0, y3 = 100 the first goes from 10 to 110; with y3 = -100 from -10 to -110.
    const int64_t dd = y1 < y3 ? 1 : -1;
    addLine(b, c, {sat32(x1), sat32(y1 + U(10) * dd)}, {sat32(x1), sat32(y3 + U(10) * dd)});
    addLine(b, c, {sat32(x2), sat32(y2 + U(10) * dd)}, {sat32(x2), sat32(y3 + U(10) * dd)});
    arrowsAlong(b, c, 1, centre, f, y3, x1, x2);
  } else {
    const int64_t dd = x1 < x3 ? 1 : -1;
    addLine(b, c, {sat32(x1 + U(10) * dd), sat32(y1)}, {sat32(x3 + U(10) * dd), sat32(y1)});
    addLine(b, c, {sat32(x2 + U(10) * dd), sat32(y2)}, {sat32(x3 + U(10) * dd), sat32(y2)});
    arrowsAlong(b, c, 2, centre, f, x3, y1, y2);
  }
  store(ref, layer, c, b, d);
}

// Provisional third point until the pointer gives a real one. For (0, 0) and (100, 50) units it is
// (120, -20).
MplPoint besidePoints(const DimensionSketch& s) {
  return {sat32(int64_t{std::max(s.points[0].x, s.points[1].x)} + U(20)),
          sat32(int64_t{std::min(s.points[0].y, s.points[1].y)} - U(20))};
}

void finish(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d, void (*build)(GuiRef*, void*, const Context&,
                                                                                      DisplayBlock*)) {
  release();
  // Erases the band, so the caller must have left it drawn with the present points. This and
  // hiding the marker come before the build, which opens the text dialog and draws the finished
  // group.
  drawBand(ref, c);
  hideMarker(ref, layer);
  // While measuring is on, the clicks end here and no element is made.
  if (c.t->measuring == 0) build(ref, layer, c, d);
  showMarker(ref, layer);
  // Needed besides the reset in makeText, which does not run when nothing is built.
  c.t->actionInProgress = 0;
  c.t->dimensionStep = 0;
  COM_EnableRefWnd(ref, 1);
  COM_UI_Refresh(c.window);
}

// Each press advances one step: the first sets the start point, the second the other measured
// point, the third the place of the dimension line.
void externBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  DimensionSketch& s = sketch(t);
  if (t->actionInProgress == 0) {
    start(ref, layer, c, d);
    // The same offset besidePoints gives when both points coincide, so the band's third corner is
    // visible at once.
    s.points[2].x = sat32(int64_t{s.points[2].x} + U(20));
    s.points[2].y = sat32(int64_t{s.points[2].y} - U(20));
    t->dimensionStep = 1;
    drawBand(ref, c);
    return;
  }
  snapToGrid(&t->current, c.map, d);
  if (t->dimensionStep == 1) {
    orthogonal(&t->current, s.points[0], d);
    drawBand(ref, c);
    s.points[1] = t->current;
    s.points[2] = besidePoints(s);
    drawBand(ref, c);
    t->dimensionStep = 2;
    return;
  }
  const int32_t o = EGF_CalcDimOrient(&s.points[0], &s.points[1], &t->current);
  // The step stays at 2, so the next press tries again with the band unchanged.
  if (o == 0) return;  // inside the box of the points: ignored
  drawBand(ref, c);
  s.points[2] = t->current;
  s.orientation = o;
  drawBand(ref, c);
  finish(ref, layer, c, d, buildExtern);
}

void externMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  DimensionSketch& s = sketch(t);
  snapToGrid(&t->current, c.map, d);
  if (t->actionInProgress != 0 && t->dimensionStep == 1) {
    orthogonal(&t->current, s.points[0], d);
    moveMarker(ref, layer, markerPoint(t->current, c.map));
    drawBand(ref, c);
    s.points[1] = t->current;
    s.points[2] = besidePoints(s);
    drawBand(ref, c);
  } else if (t->actionInProgress != 0 && t->dimensionStep == 2) {
    moveMarker(ref, layer, markerPoint(t->current, c.map));
    const int32_t o = EGF_CalcDimOrient(&s.points[0], &s.points[1], &t->current);
    // While the orientation is 0 the last usable third point and its orientation are kept, and the
    // band stays where it was.
    if (o != 0) {
      drawBand(ref, c);
      s.points[2] = t->current;
      s.orientation = o;
      drawBand(ref, c);
    }
  } else {
    moveMarker(ref, layer, markerPoint(t->current, c.map));
  }
  const MplPoint p = markerPoint(t->current, c.map);
  COM_StatusCursor(ref, p.x, p.y);
}

// ---- Kind 1: intern linear ----

void buildIntern(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  Built b = makeText(ref, c);
  if (b.group == nullptr) return;
  const DimensionSketch& s = sketch(c.t);
  const int64_t x1 = s.points[0].x, y1 = s.points[0].y, x2 = s.points[1].x, y2 = s.points[1].y;
  const int32_t o = s.orientation;
  const int32_t rot = b.text->attr.rotation;
  const int64_t centre = o == 1 ? x1 + (x2 - x1) / 2 : y1 + (y2 - y1) / 2;
  if (o == 1)
    setPosition(b.text, centre, y1);
  else
    setPosition(b.text, x1, centre);
  // As in buildExtern all seven bits are fixed, here to 0x14. The justification chosen in the
  // settings survives in the leading text only.
  b.text->attr.justification = (b.text->attr.justification & ~0x6Bu) | 0x14u;
  const Fit f = fitTest(textMer(b.text, c.map), o, o == 1 ? x1 : y1, o == 1 ? x2 : y2);
  if (!f.fits10) {
    if (o == 1 && (rot == 0 || rot == 1800)) b.text->position.x = sat32(b.width / 2 + U(15) + U(10) + std::max(x1, x2));
    if (o == 1 && (rot == 900 || rot == 2700)) b.text->position.x = sat32(U(15) + U(10) + b.H + std::max(x1, x2));
    if (o == 2 && (rot == 0 || rot == 2700)) b.text->position.y = sat32(std::min(y1, y2) + b.H - U(10) - U(15));
    if (o == 2 && (rot == 900 || rot == 1800))
      b.text->position.y = sat32(std::min(y1, y2) - b.height / 2 - U(10) - U(15));
  }
  textMer(b.text, c.map);
  // Three quarters of the text height in whole numbers: a height of 100 gives 150 / 2 = 75. At the
  // quarter turns the text is shifted by this at right angles to its baseline, after the fit test,
  // so the test sees it unshifted.
  const int64_t A = (3 * (b.h / 2)) / 2;
  if (rot == 0) b.text->position.y = sat32(b.text->position.y + A);
  if (rot == 1800) b.text->position.y = sat32(b.text->position.y - A);
  if (rot == 900) b.text->position.x = sat32(b.text->position.x + A);
  if (rot == 2700) b.text->position.x = sat32(b.text->position.x - A);
  // The MER taken before the shift is out of date, and store builds the group's rectangle from its
  // elements.
  textMer(b.text, c.map);
  append(b, &b.text->hdr);
  arrowsAlong(b, c, o, centre, f, o == 1 ? y1 : x1, o == 1 ? x1 : y1, o == 1 ? x2 : y2);
  store(ref, layer, c, b, d);
}

void axisAligned(DimensionSketch& s) {
  // The smaller offset is dropped: from (0, 0), a point at (30, 40) becomes (0, 40). Equal offsets
  // keep the horizontal, so (30, 30) becomes (30, 0).
  if (std::llabs(int64_t{s.points[1].x} - s.points[0].x) < std::llabs(int64_t{s.points[1].y} - s.points[0].y))
    s.points[1].x = s.points[0].x;
  else
    s.points[1].y = s.points[0].y;
}

void internBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  DimensionSketch& s = sketch(t);
  if (t->actionInProgress == 0) {
    start(ref, layer, c, d);
    drawBand(ref, c);
    return;
  }
  snapToGrid(&t->current, c.map, d);
  drawBand(ref, c);
  s.points[1] = t->current;
  axisAligned(s);
  s.points[2] = s.points[1];
  drawBand(ref, c);
  // axisAligned has made one coordinate equal. Two coinciding points count as horizontal.
  s.orientation = s.points[1].y == s.points[0].y ? 1 : 2;
  finish(ref, layer, c, d, buildIntern);
}

// The second point follows the pointer; with keepAxis on a horizontal or
// vertical through the first, else under the orthogonal snap.
template <bool kKeepAxis>
void twoPointMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  DimensionSketch& s = sketch(t);
  snapToGrid(&t->current, c.map, d);
  // Applied after the first click only, since before it the first point belongs to no current
  // action.
  if (!kKeepAxis && t->actionInProgress != 0) orthogonal(&t->current, s.points[0], d);
  moveMarker(ref, layer, markerPoint(t->current, c.map));
  if (t->actionInProgress != 0) {
    drawBand(ref, c);
    s.points[1] = t->current;
    if (kKeepAxis) axisAligned(s);
    s.points[2] = s.points[1];
    drawBand(ref, c);
  }
  const MplPoint p = markerPoint(t->current, c.map);
  COM_StatusCursor(ref, p.x, p.y);
}

// ---- Kind 2: leading text ----

void buildLeader(GuiRef* ref, void* layer, const Context& c, DisplayBlock* d) {
  Built b = makeText(ref, c);
  if (b.group == nullptr) return;
  DimensionSketch& s = sketch(c.t);
  const int64_t x1 = s.points[0].x, y1 = s.points[0].y, x2 = s.points[1].x, y2 = s.points[1].y;
  int64_t x3 = x2, y3 = y2;
  const int32_t code = c.map->viewRotation;
  if (code == 0 || code == 2) {
    // The shoulder goes on in the direction the leader came from: x1 = 0, x2 = 50 gives x3 = 70.
    // When both x are equal the view's rotation code picks the side.
    const int64_t dir = x2 > x1 ? 1 : x2 < x1 ? -1 : (code == 0 ? 1 : -1);
    x3 = x2 + dir * U(20);
  } else if (code == 1 || code == 3) {
    const int64_t dir = y2 > y1 ? 1 : y2 < y1 ? -1 : (code == 1 ? 1 : -1);
    y3 = y2 + dir * U(20);
  }
  // Changing the point here disturbs no rubber band, because finish has erased it already.
  s.points[2] = {sat32(x3), sat32(y3)};
  const int64_t w = b.width, t = b.height;
  const int32_t rot = b.text->attr.rotation;
  int64_t tx = x3, ty = y3;
  const bool known = rot == 0 || rot == 900 || rot == 1800 || rot == 2700;
  if (known && x3 == x2) {
    const bool below = y3 < y2;
    // The position is taken as a corner of the text's box: lower left at 0, upper left at 900,
    // upper right at 1800, lower right at 2700. The box is centred on the shoulder and kept 10
    // units off its end. At rotation 0, 60 units wide and left of a shoulder ending at -70, it
    // starts at -70 - 60 - 10 = -140.
    tx = rot == 0 || rot == 900 ? x3 - w / 2 : x3 + w / 2;
    if (below)
      ty = rot == 0 || rot == 2700 ? y3 - t - U(10) : y3 - U(10);
    else
      ty = rot == 0 || rot == 2700 ? y3 + U(10) : y3 + t + U(10);
  } else if (known) {
    const bool left = x3 < x2;
    ty = rot == 0 || rot == 2700 ? y3 - t / 2 : y3 + t / 2;
    if (left)
      tx = rot == 0 || rot == 900 ? x3 - w - U(10) : x3 - U(10);
    else
      tx = rot == 0 || rot == 900 ? x3 + U(10) : x3 + w + U(10);
  }
  setPosition(b.text, tx, ty);
  textMer(b.text, c.map);
  append(b, &b.text->hdr);
  // The head is at the first click, the target; the shoulder is a plain line from the bend.
  addArrow(b, c, {sat32(x2), sat32(y2)}, {sat32(x1), sat32(y1)});
  addLine(b, c, {sat32(x2), sat32(y2)}, {sat32(x3), sat32(y3)});
  store(ref, layer, c, b, d);
}

void leaderBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  ToolTemplate* t = c.t;
  DimensionSketch& s = sketch(t);
  if (t->actionInProgress == 0) {
    start(ref, layer, c, d);
    drawBand(ref, c);
    return;
  }
  snapToGrid(&t->current, c.map, d);
  orthogonal(&t->current, s.points[0], d);
  drawBand(ref, c);
  s.points[1] = s.points[2] = t->current;
  drawBand(ref, c);
  finish(ref, layer, c, d, buildLeader);
}

void cancel(GuiRef* ref, void* layer, DisplayBlock*, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  // The one visible trace of an unfinished dimension is the band. No element exists before finish,
  // so nothing has to be destroyed.
  drawBand(ref, c);
  c.t->actionInProgress = 0;
  c.t->dimensionStep = 0;
  COM_UI_Refresh(c.window);
  COM_EnableRefWnd(ref, 1);
}

void noEnd(GuiRef*, void*, DisplayBlock*, int32_t) {}

constexpr Family kExtern{externBegin, externMove, noEnd, cancel};
constexpr Family kIntern{internBegin, twoPointMove<true>, noEnd, cancel};
constexpr Family kLeader{leaderBegin, twoPointMove<false>, noEnd, cancel};

}  // namespace

// The tables have static storage, so the caller may keep the pointer and must not free it. An
// unknown kind gives null.
const Family* dimensionFamily(int32_t kind) {
  switch (kind) {
    case 0: return &kExtern;
    case 1: return &kIntern;
    case 2: return &kLeader;
    default: return nullptr;
  }
}

}  // namespace tarvex::edt

extern "C" {

TARVEX_API int32_t edt_NormalAngle(int32_t angle) { return tarvex::edt::normalAngle(angle); }

}  // extern "C"
