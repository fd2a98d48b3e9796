// The selection tool, its feedback and transforms, the selection commands
// and the packed DIB routines.
#include <fstream>

#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tools_fixture.h"

namespace {

// The texts the status bar is sent (code 51).
std::vector<std::string>& barTexts() {
  // Kept outside the fixture because barProc is a plain callback with no test object to reach. The
  // list lives as long as the program, so SetUp and TearDown both clear it to keep one test's
  // texts out of the next.
  static std::vector<std::string> t;
  return t;
}

// Stands in as the status bar. Every COM_FRAME_MSG is answered with 0, but only code 51 with a
// non-null pointer is recorded. The text is copied during the call, so nothing depends on the
// sender's buffer afterwards.
LRESULT barProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == COM_FRAME_MSG) {
    if (w == 51 && l != 0) barTexts().emplace_back(reinterpret_cast<const char*>(l));
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

// Tests draw elements with the real line tool, then work the select tool through window messages,
// and read the outcome from the layer, the tool state and the texts caught by barProc. The helpers
// take work units or handle codes and turn them into window points. Handle codes are bits: 1 left,
// 2 right, 4 top, 8 bottom. Corners add two bits, so 10 is right and bottom, and 16 stands for the
// centre.
class Selection : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    barTexts().clear();
    bar_ = plat_CreateWindow("SelectionBar", "", barProc, nullptr, 0, 0, 400, 20);
    COM_SetStatusWnd(bar_);
  }
  void TearDown() override {
    holdShift(false);
    // The status window is unregistered before it is destroyed, so no later status text is sent to
    // a dead window handle.
    COM_SetStatusWnd(nullptr);
    if (bar_ != nullptr) DestroyWindow(bar_);
    barTexts().clear();
    ToolTest::TearDown();
  }
  std::string lastText() const { return barTexts().empty() ? std::string() : barTexts().back(); }
  HWND bar_ = nullptr;
  // A line drawn with the line tool between two work points.
  void line(MplPoint a, MplPoint b) {
    // The tool is chosen only when it is not active yet: choosing 1235 a second time switches to
    // the select tool, and the drag would then pull a selection frame instead of drawing a line.
    if (tool()->toolCommand != 1235) ASSERT_EQ(command(window_, 1235), 0);
    drag(window_, windowPointOfWork(a.x, a.y), {windowPointOfWork(b.x, b.y)});
  }
  // Three lines; the select tool chosen.
  void threeLines() {
    // Other tests rely on these positions. The first two lines lie close together and the third
    // far off, so a frame from (10, 10) to (70, 50) takes in exactly two, and (100, 140) is empty
    // space.
    line({20, 20}, {60, 20});
    line({20, 40}, {60, 40});
    line({150, 100}, {190, 100});
    ASSERT_EQ(elements().size(), 3u);
    ASSERT_EQ(command(window_, 1285), 1);  // the sub-mode command is left to the window
    ASSERT_EQ(tool()->toolCommand, 1284);
  }
  // Sends move, press and release at one point. Shift travels in the key flags of all three
  // messages, and the release no longer carries the left button.
  void click(POINT p) {
    const WPARAM keys = shift_ ? MK_SHIFT : 0;
    proc(window_, WM_MOUSEMOVE, keys, at(p.x, p.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON | keys, at(p.x, p.y));
    proc(window_, WM_LBUTTONUP, keys, at(p.x, p.y));
  }
  // Sets a flag that click() reads. dragHandle() sends its own fixed key flags and is not
  // affected.
  void holdShift(bool down) { shift_ = down; }
  bool shift_ = false;
  int selected() const { return EEL_CountSelectedObjects(layer_); }
  Mer selectionMer() const {
    Mer m{};
    EEL_GetSelectedObjectsMer(layer_, &m);
    return m;
  }
  // The window point of the centre of a handle of the selection frame.
  POINT handlePoint(int32_t sides) {
    // The handle is found the way it is drawn: the selection's MER is converted to display
    // coordinates, the handle rectangle is laid out on that frame, and its middle is converted to
    // a window point. Something must be selected first, and the point is out of date as soon as
    // the selection or the view changes.
    const Mer m = selectionMer();
    const MplRect xw{m.xmin, m.xmax, m.ymin, m.ymax};
    MplRect frame{};
    MPL_XWORKtoDISP(&xw, &frame, map());
    HDC dc = GetDC(hwnd());
    DrawTarget target{dc, nullptr};
    MplRect h{};
    if (sides == 16) {
      const MplPoint c{(frame.x0 + frame.x1) / 2, (frame.y0 + frame.y1) / 2};
      EGF_DefineCenterControl(&target, &c, &h);
    } else {
      EGF_DefineControl(&target, &frame, sides, &h);
    }
    ReleaseDC(hwnd(), dc);
    const MplPoint c{(h.x0 + h.x1) / 2, (h.y0 + h.y1) / 2};
    POINT p{};
    MPL_PT_DISPtoWIN(&c, &p);
    return p;
  }
  // The handle point is taken once, before the press, and all later points are offsets from it in
  // window pixels. The move comes in two steps, half way and then the full distance, and the
  // release repeats the last position so it adds no movement.
  void dragHandle(int32_t sides, int dx, int dy) {
    const POINT p = handlePoint(sides);
    proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
    proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(p.x + dx / 2, p.y + dy / 2));
    proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(p.x + dx, p.y + dy));
    proc(window_, WM_LBUTTONUP, 0, at(p.x + dx, p.y + dy));
  }
  viewtest::Capture surface() { return viewtest::capture(hwnd()); }
  // What the last handle drag kept: the selection's MER at the press, and
  // how far the drag took it (XWORK).
  Mer keptMer() {
    // Slots 7 to 10 hold the MER in the order xmin, xmax, ymin, ymax. In moved(), slots 2 and 3
    // are the start of the drag and slots 4 and 5 its end, so a positive difference means towards
    // larger XWORK values.
    const int32_t* s = tool()->selectState;
    return Mer{s[7], s[8], s[9], s[10]};
  }
  MplPoint moved() {
    const int32_t* s = tool()->selectState;
    return MplPoint{s[4] - s[2], s[5] - s[3]};
  }
  // Distance past the last grid line for a grid of 10 work units of 4096 each. The remainder of a
  // negative number is negative in C++, hence the addition and second remainder: -4096 gives
  // -4096, then 36864, which stays 36864.
  static int64_t mod(int64_t v) { return ((v % 40960) + 40960) % 40960; }
};

// ---- Feedback and transforms ----

TEST_F(Selection, FeedbackDrawnTwiceLeavesTheWindowAsItWas) {
  threeLines();
  ASSERT_EQ(command(window_, 1288), 0);
  ASSERT_EQ(selected(), 3);
  const viewtest::Capture before = surface();
  // Selecting everything has already put the feedback on the screen, so this call takes it away
  // and the next one brings it back. Callers must therefore keep their calls in pairs.
  edt_SelectionFeedback(&window_->guiRef, layer_);
  EXPECT_FALSE(surface() == before);
  edt_SelectionFeedback(&window_->guiRef, layer_);
  EXPECT_TRUE(surface() == before);
}

TEST_F(Selection, OneSelectedElementDrawsNoGroupFrame) {
  threeLines();
  // The column 4 pixels left of the selection's display MER carries the
  // group frame and nothing else.
  auto columnChanges = [&]() {
    // Counts the rows of that column which change when the feedback is toggled. The second toggle
    // restores the screen before counting, so the helper can be called again. Rows and columns
    // outside the captured surface are skipped.
    const Mer m = selectionMer();
    const MplRect xw{m.xmin, m.xmax, m.ymin, m.ymax};
    MplRect d{};
    MPL_XWORKtoDISP(&xw, &d, map());
    const viewtest::Capture before = surface();
    edt_SelectionFeedback(&window_->guiRef, layer_);
    const viewtest::Capture after = surface();
    edt_SelectionFeedback(&window_->guiRef, layer_);
    int changed = 0;
    for (int y = d.y0; y <= d.y1; ++y)
      if (d.x0 - 4 >= 0 && y >= 0 && y < before.height && before.at(d.x0 - 4, y) != after.at(d.x0 - 4, y)) ++changed;
    return changed;
  };
  // The feedback of the select tool is shown; take it away to look at it.
  ASSERT_EQ(command(window_, 1288), 0);
  // The EEL calls that follow change the selection without drawing. The old feedback has to go
  // while the old selection still stands, since a later toggle would draw a different shape and
  // leave remains behind.
  edt_SelectionFeedback(&window_->guiRef, layer_);
  EEL_DeselectAll(layer_);
  EEL_SelectObject(layer_, elements()[0]);
  EXPECT_EQ(columnChanges(), 0);
  EEL_SelectObject(layer_, elements()[1]);
  EXPECT_GT(columnChanges(), 0);
  edt_SelectionFeedback(&window_->guiRef, layer_);
}

TEST_F(Selection, HandleSidesTurnWithTheView) {
  struct Case {
    int32_t rotation;
    int32_t display;
    int32_t work;
  };
  // Work sides use the same bits as display sides, with 1 and 2 for the minimum and maximum x edge
  // and 4 and 8 for y. At rotation 1 the left display side is the minimum y edge, so 1 becomes 4.
  // A corner turns bit by bit: 5 at rotation 2 becomes 10. Rotations 8 and -1 are out of range and
  // give 0.
  const Case cases[] = {{0, 1, 1}, {0, 10, 10}, {1, 1, 4}, {1, 2, 8}, {1, 4, 2},  {1, 8, 1},  {2, 5, 10},
                        {3, 1, 8}, {4, 1, 2},   {5, 4, 1}, {6, 4, 8}, {7, 10, 5}, {8, 1, 0},  {-1, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(edt_WorkSides(c.rotation, c.display), c.work) << c.rotation << " " << c.display;
}

TEST_F(Selection, ScaleFactorsAndTheZeroExtentAxis) {
  const Mer m{0, 100, 0, 50};
  double x = 0, y = 0;
  MplPoint anchor{};
  // The edge opposite the dragged one is the anchor. The width shrinks from 100 to 80, giving 0.8
  // with the anchor at x 100. The y offset of 10 is ignored because side 1 does not touch that
  // axis.
  edt_ScaleFactors(&m, 20, 10, 1, &x, &y, &anchor);  // left edge right by 20
  EXPECT_DOUBLE_EQ(x, 0.8);
  EXPECT_DOUBLE_EQ(y, 1.0);
  EXPECT_EQ(anchor.x, 100);
  // Both axes grow away from the minimum corner: (100 + 20) / 100 and (50 + 10) / 50 are both 1.2.
  edt_ScaleFactors(&m, 20, 10, 10, &x, &y, &anchor);  // right and bottom
  EXPECT_DOUBLE_EQ(x, 1.2);
  EXPECT_DOUBLE_EQ(y, 1.2);
  EXPECT_EQ(anchor.x, 0);
  EXPECT_EQ(anchor.y, 0);
  edt_ScaleFactors(&m, 0, 10, 4, &x, &y, &anchor);  // the minimum y edge
  EXPECT_DOUBLE_EQ(y, 0.8);
  EXPECT_EQ(anchor.y, 50);
  // A horizontal line has no height: that axis stays unscaled.
  const Mer flat{0, 100, 7, 7};
  // The width gives 110 / 100 = 1.1. The height is 0, so a ratio would divide by zero, and the
  // factor 1.0 is used instead.
  edt_ScaleFactors(&flat, 10, 10, 10, &x, &y, &anchor);
  EXPECT_DOUBLE_EQ(x, 1.1);
  EXPECT_DOUBLE_EQ(y, 1.0);
}

TEST_F(Selection, ScalingAHorizontalLineVerticallyKeepsIt) {
  threeLines();
  EEL_SelectObject(layer_, elements()[0]);
  const auto* l = reinterpret_cast<const LineElement*>(elements()[0]);
  const MplPoint start = l->start, end = l->end;
  // The line's MER is one work unit high on each side; its bottom handle
  // dragged down scales that extent, never divides by zero.
  dragHandle(8, 0, 20);
  const auto* after = reinterpret_cast<const LineElement*>(elements()[0]);
  EXPECT_EQ(after->start.x, start.x);
  EXPECT_EQ(after->end.x, end.x);
  // Both ends must keep the same y, or the vertical scale would have tilted the line.
  EXPECT_EQ(after->start.y, after->end.y);
}

// ---- The selection tool ----

TEST_F(Selection, AClickOnEmptySpaceDeselectsAndStartsAFrame) {
  threeLines();
  ASSERT_EQ(command(window_, 1288), 0);
  ASSERT_EQ(selected(), 3);
  const POINT empty = windowPointOfWork(100, 140);
  proc(window_, WM_MOUSEMOVE, 0, at(empty.x, empty.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(empty.x, empty.y));
  // The old selection goes at the press, not at the release, and the rubber band is open from then
  // until the button comes up.
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(tool()->rubberBand, 1);
  proc(window_, WM_LBUTTONUP, 0, at(empty.x, empty.y));
  EXPECT_EQ(tool()->rubberBand, 0);
  EXPECT_EQ(selected(), 0);  // a point frame encloses nothing
}

TEST_F(Selection, AFrameSelectsWhatItEncloses) {
  threeLines();
  const POINT a = windowPointOfWork(10, 10), b = windowPointOfWork(70, 50);
  proc(window_, WM_MOUSEMOVE, 0, at(a.x, a.y));
  drag(window_, a, {b});
  EXPECT_EQ(selected(), 2);
  const viewtest::Capture shown = surface();
  edt_SelectionFeedback(&window_->guiRef, layer_);
  EXPECT_FALSE(surface() == shown);  // the feedback was on the screen
  edt_SelectionFeedback(&window_->guiRef, layer_);
}

TEST_F(Selection, ClicksSelectAndShiftClicksToggle) {
  threeLines();
  const POINT first = windowPointOfWork(40, 20), second = windowPointOfWork(40, 40);
  click(first);
  EXPECT_EQ(selected(), 1);
  EXPECT_NE(elements()[0]->flags & ELF_SELECTED, 0u);
  click(second);  // a plain click replaces the selection
  EXPECT_EQ(selected(), 1);
  EXPECT_NE(elements()[1]->flags & ELF_SELECTED, 0u);
  holdShift(true);
  click(first);  // added
  EXPECT_EQ(selected(), 2);
  click(second);  // dropped
  EXPECT_EQ(selected(), 1);
  EXPECT_NE(elements()[0]->flags & ELF_SELECTED, 0u);
  holdShift(false);
}

TEST_F(Selection, AngleShownStaysInRange) {
  struct Case {
    int32_t in;
    int32_t out;
  };
  // Angles are tenths of a degree and the result lies from -1799 to 1800. A half turn is always
  // shown as positive, so -1800 becomes 1800, and 5401 loses 3600 twice to end at -1799.
  const Case cases[] = {{0, 0},        {1800, 1800}, {1801, -1799}, {-1799, -1799}, {-1800, 1800},
                        {3600, 0},     {5401, 1801 - 3600}, {-5400, 1800}, {473, 473}, {7201, 1}};
  for (const Case& c : cases) EXPECT_EQ(edt_ReduceAngle(c.in), c.out) << c.in;
}

TEST_F(Selection, OrthogonalRotationRoundsToQuarterTurns) {
  threeLines();
  EEL_SelectObject(layer_, elements()[0]);
  display()->dspSnapOrthogonal = 1;
  // Start and current angles set straight: the rotation applied at the
  // release is start minus current, rounded.
  struct Case {
    int32_t angle;
    int32_t applied;
  };
  // Quarter turns are 900. An exact half goes to the smaller turn: 450 gives 0 and 1350 gives 900,
  // while 1351 already gives 1800.
  for (const Case& c : {Case{473, 900}, Case{450, 0}, Case{-473, -900}, Case{1350, 900}, Case{1351, 1800}}) {
    edt_SelectionFeedback(&window_->guiRef, layer_);  // taken away while set up
    EEL_DeselectAll(layer_);
    EEL_SelectObject(layer_, elements()[0]);
    const auto* l = reinterpret_cast<const LineElement*>(elements()[0]);
    // Each case turns the line from where the case before left it, so its ends are copied anew
    // before the drag changes them.
    const MplPoint s0 = l->start, e0 = l->end;
    const POINT h = handlePoint(6);
    edt_SelectionFeedback(&window_->guiRef, layer_);
    proc(window_, WM_MOUSEMOVE, 0, at(h.x, h.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(h.x, h.y));
    ASSERT_EQ(tool()->rotating, 1);
    // Put the start angle so that the drag point's angle is c.angle less.
    const int32_t here = tool()->selectState[6];
    // No move is sent after the press, so the angle at the release is still the one read into
    // here. Start minus current is then exactly c.angle, for example 473, which must be applied as
    // 900.
    tool()->selectState[6] = here + c.angle;
    proc(window_, WM_LBUTTONUP, 0, at(h.x, h.y));
    const auto* r = reinterpret_cast<const LineElement*>(elements()[0]);
    MplPoint centre{(s0.x + e0.x) / 2, (s0.y + e0.y) / 2};
    MplPoint expect = s0;
    EEL_RotatePointByAngle(c.applied, &centre, &expect);
    // The tolerance is two work units of 4096, to absorb rounding in the handle position and the
    // rotation.
    EXPECT_NEAR(r->start.x, expect.x, 8192) << c.angle;
    EXPECT_NEAR(r->start.y, expect.y, 8192) << c.angle;
  }
  display()->dspSnapOrthogonal = 0;
}

TEST_F(Selection, AColourRasterTurnsByQuarterTurnsOnly) {
  threeLines();
  // A grey raster paste element (8 bits, no raster of its own) beside the
  // first line, both selected.
  PasteElement paste{};
  paste.hdr.type = ELT_PASTE;
  paste.rect = MplRect{150 * 4096, 170 * 4096, 20 * 4096, 40 * 4096};
  paste.colourTable = QEL_CLOR_Alloc(256);
  ASSERT_NE(paste.colourTable, nullptr);
  paste.colourTable->bitsPerPixel = 8;
  ElementRecord* stored = EEL_PutPaste(desc_->root, &paste, nullptr);
  // The test owns the colour table and frees it before checking the result, so a failed store does
  // not leak it.
  QEL_CLOR_Free(paste.colourTable);
  ASSERT_NE(stored, nullptr);
  // The element was put into the layer directly, not drawn with a tool, so its MER is worked out
  // here before the selection's MER and handles are taken from it.
  EEL_CalcObjectMer(map(), stored);
  EEL_SelectObject(layer_, elements()[0]);
  EEL_SelectObject(layer_, stored);
  const auto* l = reinterpret_cast<const LineElement*>(elements()[0]);
  const MplPoint s0 = l->start;
  const Mer m = selectionMer();
  // The turn is about the middle of the whole selection, raster included, not the middle of the
  // line. The sum is formed in 64 bits so that it cannot overflow.
  const MplPoint centre{static_cast<int32_t>((int64_t{m.xmin} + m.xmax) / 2),
                        static_cast<int32_t>((int64_t{m.ymin} + m.ymax) / 2)};
  const POINT h = handlePoint(6);
  edt_SelectionFeedback(&window_->guiRef, layer_);
  proc(window_, WM_MOUSEMOVE, 0, at(h.x, h.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(h.x, h.y));
  ASSERT_EQ(tool()->rotating, 1);
  tool()->selectState[6] += 473;  // 47.3 degrees: a quarter turn for a colour raster
  proc(window_, WM_LBUTTONUP, 0, at(h.x, h.y));
  MplPoint expect = s0;
  EEL_RotatePointByAngle(900, &centre, &expect);
  const auto* r = reinterpret_cast<const LineElement*>(elements()[0]);
  EXPECT_NEAR(r->start.x, expect.x, 8192);
  EXPECT_NEAR(r->start.y, expect.y, 8192);
}

TEST_F(Selection, SnappedMovePutsTheMinimumCornerOnTheGrid) {
  threeLines();
  EEL_SelectObject(layer_, elements()[0]);
  display()->dspSnapToGrid = 1;
  display()->dspGridSize = Measurement{MPL_UNIT_DOTS, 10.0};
  display()->dspGridRuntime[0] = display()->dspGridRuntime[1] = 0;
  edt_SelectionFeedback(&window_->guiRef, layer_);
  const auto* l = reinterpret_cast<const LineElement*>(elements()[0]);
  // Copied by value, because the move changes the element in place: l->start below is read as the
  // new position.
  const MplPoint start = l->start;
  dragHandle(16, 13, 7);
  // The MER (one work unit round the elements) moved so that its minimum
  // corner lies one work unit before a grid point.
  const Mer kept = keptMer();
  const MplPoint d = moved();
  EXPECT_EQ(mod(int64_t{kept.xmin} + d.x + 4096), 0);
  EXPECT_EQ(mod(int64_t{kept.ymin} + d.y + 4096), 0);
  // The line starts out at about x 20, already a multiple of the grid size, so a drag that moved
  // nothing could pass the two checks above.
  EXPECT_NE(d.x, 0);
  EXPECT_EQ(l->start.x, start.x + d.x);
  EXPECT_EQ(l->start.y, start.y + d.y);
  display()->dspSnapToGrid = 0;
}

TEST_F(Selection, ADraggedSideLandsOneWorkUnitOutsideAGridPoint) {
  threeLines();
  display()->dspSnapToGrid = 1;
  display()->dspGridSize = Measurement{MPL_UNIT_DOTS, 10.0};
  display()->dspGridRuntime[0] = display()->dspGridRuntime[1] = 0;
  ASSERT_EQ(command(window_, 1288), 0);
  auto* m = const_cast<MapRecord*>(map());
  const RotationCode saved = m->viewRotation;
  for (int32_t rotation = 0; rotation < 8; ++rotation) {
    m->viewRotation = rotation;
    for (int32_t side : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << "rotation " << rotation << " side " << side);
      edt_SelectionFeedback(&window_->guiRef, layer_);
      const POINT h = handlePoint(side);
      edt_SelectionFeedback(&window_->guiRef, layer_);
      // The cast relies on POINT and MplPoint having the same layout. This check makes sure the
      // press will hit the intended handle under the current rotation; otherwise the drag would do
      // something else.
      ASSERT_EQ(edt_HandleAtPoint(&window_->guiRef, layer_, reinterpret_cast<const MplPoint*>(&h)), side);
      // Every drag pulls its side outwards on the display, by 11 pixels across or 9 down or up, so
      // the selection grows from pass to pass and cannot collapse.
      dragHandle(side, side == 1 ? -11 : side == 2 ? 11 : 0, side == 4 ? -9 : side == 8 ? 9 : 0);
      const Mer kept = keptMer();
      const MplPoint d = moved();
      // The drag is given in display sides but the kept MER and the movement are in work
      // coordinates, so the side is turned first. A minimum edge lies one unit below its grid
      // point and a maximum edge one above: 71 units less 1 is 70, a multiple of 10.
      const int32_t w = edt_WorkSides(rotation, side);
      if (w == 1) EXPECT_EQ(mod(int64_t{kept.xmin} + d.x + 4096), 0);
      if (w == 2) EXPECT_EQ(mod(int64_t{kept.xmax} + d.x - 4096), 0);
      if (w == 4) EXPECT_EQ(mod(int64_t{kept.ymin} + d.y + 4096), 0);
      if (w == 8) EXPECT_EQ(mod(int64_t{kept.ymax} + d.y - 4096), 0);
      // The other axis does not move.
      if ((w & 3) != 0) EXPECT_EQ(d.y, 0);
      if ((w & 12) != 0) EXPECT_EQ(d.x, 0);
    }
  }
  m->viewRotation = saved;
  display()->dspSnapToGrid = 0;
}

TEST_F(Selection, ACornerScaleShowsEqualPercentages) {
  threeLines();
  ASSERT_EQ(command(window_, 1288), 0);
  // Corner 6 is left out because dragging it rotates. The pull is 17 pixels across but only 3
  // down, so equal percentages can only come from one common factor.
  for (int32_t corner : {10, 5, 9}) {
    SCOPED_TRACE(corner);
    barTexts().clear();
    dragHandle(corner, corner == 5 ? -17 : 17, 3);
    std::string shown;
    for (const std::string& t : barTexts())
      if (t.rfind("x:", 0) == 0) shown = t;
    ASSERT_FALSE(shown.empty());
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(shown.c_str(), "x:%lf%%   y:%lf%%", &x, &y), 2) << shown;
    // Without this, a drag that scaled nothing would pass, since 100 and 100 are equal as well.
    EXPECT_NE(x, 100.0) << shown;
    EXPECT_DOUBLE_EQ(x, y) << shown;
  }
}

// ---- Commands ----

TEST_F(Selection, DeleteWithNothingSelectedDoesNothing) {
  threeLines();
  barTexts().clear();
  ASSERT_EQ(command(window_, 1297), 0);
  EXPECT_TRUE(barTexts().empty());
  EXPECT_EQ(elements().size(), 3u);
  ASSERT_EQ(command(window_, 1288), 0);
  barTexts().clear();
  ASSERT_EQ(command(window_, 1297), 0);
  EXPECT_EQ(elements().size(), 0u);
  ASSERT_FALSE(barTexts().empty());
  // The comparison is byte for byte, so the encoding of this literal has to match that of the text
  // sent to the bar.
  EXPECT_EQ(barTexts().front(), "lösche gewählte Objekte");
}

TEST_F(Selection, TheStatusCountsTheSelection) {
  threeLines();
  EEL_SelectObject(layer_, elements()[0]);
  edt_SelectionCountText(layer_);
  EXPECT_EQ(lastText(), "1 Linie gewählt");
  EEL_SelectAll(layer_);
  edt_SelectionCountText(layer_);
  EXPECT_EQ(lastText(), "3 Objekte gewählt");
  EEL_DeselectAll(layer_);
  edt_SelectionCountText(layer_);
  EXPECT_EQ(lastText(), "0 Objekte gewählt");
  // A click on a line says so too.
  const POINT p = windowPointOfWork(40, 20);
  proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
  // The count is sent at the press, before the button is released.
  EXPECT_EQ(lastText(), "1 Linie gewählt");
  proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
}

TEST_F(Selection, SelectAllFromAnotherToolSwitchesToTheSelectTool) {
  line({20, 20}, {60, 20});
  ASSERT_EQ(tool()->toolCommand, 1235);
  ASSERT_EQ(command(window_, 1288), 0);
  EXPECT_EQ(tool()->toolCommand, 1284);
  EXPECT_EQ(tool()->selectionCommand, 1285);
  EXPECT_EQ(selected(), 1);
}

TEST_F(Selection, BindAndUnbind) {
  threeLines();
  ASSERT_EQ(command(window_, 1288), 0);
  ASSERT_EQ(command(window_, 1293), 0);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(elements()[0]->type, ELT_GROUP);
  EXPECT_EQ(desc_->dirty, 0);  // booked by the procedure
  // Nothing is selected in between: binding must leave the new group selected, or unbinding would
  // have nothing to work on.
  ASSERT_EQ(command(window_, 1294), 0);
  EXPECT_EQ(elements().size(), 3u);
}

// Steps of the scripted dialogs.
void emptyText(HWND dialog, void*) {
  // Selects the whole text, from 0 to -1, so that one Delete key empties the field.
  SendDlgItemMessage(dialog, 5100, EM_SETSEL, 0, static_cast<LPARAM>(-1));
  plat_DriverKey(VK_DELETE, 0);
  plat_DriverClickControl(dialog, IDOK);
}
// Types without selecting anything first. The test expects Hallox, so the dialog must open with
// the caret behind the stored text and no part of it marked.
void typeX(HWND dialog, void*) {
  plat_DriverType("x");
  plat_DriverClickControl(dialog, IDOK);
}
void cancelDialog(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }
// Looks the colour up by its text, so the order of the list does not matter. If the entry is
// missing, the dialog is confirmed unchanged and the caller's colour check fails. Running until
// idle lets the pick be handled before OK is clicked.
void pickBlueAndOk(HWND dialog, void*) {
  const auto n = static_cast<int>(SendDlgItemMessage(dialog, 2489, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char t[128] = {};
    SendDlgItemMessage(dialog, 2489, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    if (std::string(t) == "Blau") {
      plat_DriverPickLine(dialog, 2489, i, FALSE);
      plat_DriverRunUntilIdle();
    }
  }
  plat_DriverClickControl(dialog, IDOK);
  plat_DriverRunUntilIdle();
}

TEST_F(Selection, EditTextThatEndsEmptyDeletesTheText) {
  threeLines();
  TextElement text{};
  text.hdr.type = ELT_TEXT;
  text.position = MplPoint{100 * 4096, 120 * 4096};
  char hallo[] = "Hallo";
  text.text = hallo;
  text.attr.height = Measurement{MPL_UNIT_DOTS, 10.0};
  ElementRecord* stored = EEL_PutText(desc_->root, &text, nullptr);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(elements().size(), 4u);
  // Typed: the text kept and marked changed.
  EEL_SelectObject(layer_, stored);
  // The script is registered before the command, because the dialog runs inside it. The vector is
  // a temporary that is gone at the end of this statement, so the steps have to be taken over
  // during the call.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{typeX}.data(), 1, nullptr);
  ASSERT_EQ(command(window_, 1299), 0);
  ASSERT_EQ(elements().size(), 4u);
  EXPECT_STREQ(reinterpret_cast<TextElement*>(elements()[3])->text, "Hallox");
  EXPECT_NE(elements()[3]->flags & ELF_MODIFIED, 0u);
  // Cancelled: nothing changes.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{cancelDialog}.data(), 1, nullptr);
  ASSERT_EQ(command(window_, 1299), 0);
  EXPECT_STREQ(reinterpret_cast<TextElement*>(elements()[3])->text, "Hallox");
  // Emptied: the element goes.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{emptyText}.data(), 1, nullptr);
  ASSERT_EQ(command(window_, 1299), 0);
  EXPECT_EQ(elements().size(), 3u);
  // In measuring mode the command does nothing (no dialog runs).
  EEL_SelectObject(layer_, stored = elements()[0]);
  tool()->measuring = 1;
  command(window_, 1299);
  tool()->measuring = 0;
  EXPECT_EQ(elements().size(), 3u);
}

TEST_F(Selection, LongStoredTextIsCutForTheDialogAndKeptUnlessChanged) {
  TextElement text{};
  text.hdr.type = ELT_TEXT;
  text.position = MplPoint{100 * 4096, 120 * 4096};
  std::string longText(5000, 'a');
  text.text = longText.data();
  text.attr.height = Measurement{MPL_UNIT_DOTS, 10.0};
  ElementRecord* stored = EEL_PutText(desc_->root, &text, nullptr);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(command(window_, 1285), 1);
  EEL_SelectObject(layer_, stored);
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{[](HWND d, void*) {
                           plat_DriverClickControl(d, IDOK);
                         }}.data(),
                         1, nullptr);
  ASSERT_EQ(command(window_, 1299), 0);
  // OK without typing must not write the shortened dialog text back; all 5000 characters are still
  // there.
  EXPECT_EQ(std::strlen(reinterpret_cast<TextElement*>(stored)->text), 5000u);
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{[](HWND d, void*) {
                           SendDlgItemMessage(d, 5100, EM_SETSEL, 0, static_cast<LPARAM>(-1));
                           plat_DriverType("b");
                           plat_DriverClickControl(d, IDOK);
                         }}.data(),
                         1, nullptr);
  ASSERT_EQ(command(window_, 1299), 0);
  EXPECT_STREQ(reinterpret_cast<TextElement*>(elements()[0])->text, "b");
}

TEST_F(Selection, AttributesEmptyUndoAndApplyOnlyOnOk) {
  line({20, 20}, {60, 20});
  ASSERT_EQ(command(window_, 1243), 0);
  drag(window_, windowPointOfWork(20, 60), {windowPointOfWork(60, 60)});
  ASSERT_EQ(elements().size(), 2u);
  ASSERT_EQ(undoCount(), 2);
  ASSERT_EQ(command(window_, 1288), 0);
  const uint32_t colour = reinterpret_cast<LineElement*>(elements()[0])->colour;
  plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", std::vector<PLAT_DIALOGSTEP>{cancelDialog}.data(), 1, nullptr);
  ASSERT_EQ(command(window_, 1301), 0);
  // The two drawing steps are dropped from the undo list even though the dialog was cancelled.
  EXPECT_EQ(undoCount(), 0);
  EXPECT_EQ(reinterpret_cast<LineElement*>(elements()[0])->colour, colour);
  plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", std::vector<PLAT_DIALOGSTEP>{pickBlueAndOk}.data(), 1, nullptr);
  ASSERT_EQ(command(window_, 1301), 0);
  EXPECT_EQ(reinterpret_cast<LineElement*>(elements()[0])->colour, EGF_XlatSTRtoCOLOUR("Blau"));
}

TEST_F(Selection, DeleteTellsSubscribersOfTheHotspotsGone) {
  api_ResetState();
  API_Initialize();
  ASSERT_EQ(API_DDEInitDDEML(), 1);
  GroupElement header{};
  header.hdr.type = ELT_GROUP;
  header.groupFlags = GRF_HOT;
  char name[] = "HS0000000007";
  header.name = name;
  GroupElement* group = EEL_PutGroupHdr(desc_->root, &header);
  ASSERT_NE(group, nullptr);
  HotspotDataElement data{};
  data.hdr.type = ELT_HOTSPOT_DATA;
  char bytes[] = "abc";
  data.data = bytes;
  // Three letters and the terminating zero.
  data.length = 4;
  ASSERT_NE(EEL_PutHotspot(group, &data, nullptr), nullptr);
  LineElement l{};
  l.hdr.type = ELT_LINE;
  l.start = MplPoint{10 * 4096, 10 * 4096};
  l.end = MplPoint{50 * 4096, 10 * 4096};
  ASSERT_NE(EEL_PutLine(group, &l, nullptr), nullptr);
  ASSERT_EQ(command(window_, 1285), 1);
  char seen[1024] = "";
  // Not subscribed: nothing is told.
  EEL_SelectAll(layer_);
  ASSERT_EQ(command(window_, 1297), 0);
  // The buffer is still empty after the delete, which also shows that nothing was queued for a
  // later subscriber.
  EXPECT_EQ(api_GetAdviseData(2502, sizeof seen, seen), 0);
  EXPECT_STREQ(seen, "");
  ASSERT_EQ(command(window_, 1075), 0);  // undo brings the group back
  ASSERT_EQ(elements().size(), 1u);
  // A count of 1 adds a subscription to the item and -1 below takes it away again. The same delete
  // is then repeated on the restored group, so the subscription is the only difference.
  ASSERT_EQ(api_DdeAdviseLink(2502, 1), 0);
  EXPECT_NE(API_NotifyRequired(2502), 0);
  EEL_SelectAll(layer_);
  ASSERT_EQ(command(window_, 1297), 0);
  api_GetAdviseData(2502, sizeof seen, seen);
  EXPECT_NE(std::string(seen).find("(HID:HS0000000007) (DATA)abc"), std::string::npos) << seen;
  api_DdeAdviseLink(2502, -1);
  API_DDEUninitDDEML();
  API_ShuttingDown(0);
  api_ResetState();
}

// ---- Packed DIBs ----

TEST_F(Selection, DibHeaderSizes) {
  struct Case {
    int32_t width, height, bits;
    uint16_t bitCount;
    uint32_t image, colours;
  };
  // Rows are padded to 4 bytes. A width of 100 at 1 bit needs 13 bytes, padded to 16, and 10 rows
  // make 160. A width of 3 at 4 bits needs 2, padded to 4, and 2 rows make 8. Depths of 16 and 32
  // become 24 bits without a colour table, and 0 becomes 1 bit.
  const Case cases[] = {{100, 10, 1, 1, 160, 2},   {100, 10, 24, 24, 3000, 0}, {100, 10, 16, 24, 3000, 0},
                        {3, 2, 4, 4, 8, 16},       {3, 2, 8, 8, 8, 256},       {1, 1, 32, 24, 4, 0},
                        {7, 3, 0, 1, 12, 2}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{};
    EXPECT_EQ(edt_DibMakeHeader(&h, c.width, c.height, c.bits), c.image) << c.bits;
    EXPECT_EQ(h.biBitCount, c.bitCount);
    EXPECT_EQ(h.biSizeImage, c.image);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(edt_DibColourCount(&h), c.colours);
    EXPECT_EQ(edt_DibColourTableSize(&h), c.colours * 4);
    // Only the address is compared. Nothing lies behind the header on the stack, so the pointer
    // must not be read through.
    EXPECT_EQ(edt_DibPixels(&h), reinterpret_cast<uint8_t*>(&h) + 40 + c.colours * 4);
  }
  // A stated colour count wins; a core header counts 3 bytes a colour.
  BITMAPINFOHEADER used{};
  edt_DibMakeHeader(&used, 4, 4, 8);
  used.biClrUsed = 5;
  // 5 colours of 4 bytes, instead of the 256 that 8 bits would imply.
  EXPECT_EQ(edt_DibColourTableSize(&used), 20u);
  EdtCoreHeader core{12, 4, 4, 1, 4};
  EXPECT_EQ(edt_DibColourCount(&core), 16u);
  EXPECT_EQ(edt_DibColourTableSize(&core), 48u);
  EXPECT_EQ(edt_DibFromBitmap(nullptr, nullptr), nullptr);
}

TEST_F(Selection, ADibOfACapturedBitmapReadsInImageMagick) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 5, 3);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // A white first column and a different colour in each row make a flipped image, swapped red and
  // blue or a shifted row show up as wrong pixels.
  const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 128, 255), RGB(10, 200, 30)};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(memory, x, y, x == 0 ? RGB(255, 255, 255) : colours[y]);
  // The bitmap is taken out of the memory DC before the DC is deleted and before its bits are
  // read.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  void* dib = edt_DibFromBitmap(bitmap, nullptr);
  DeleteObject(bitmap);
  ASSERT_NE(dib, nullptr);
  const size_t size = GlobalSize(dib);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(dib));
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
  // Pixels start after the 14-byte file header, the 40-byte info header and the colour table. The
  // packed DIB has no file header, so the test writes one in front of it.
  const uint32_t offset = 14 + 40 + edt_DibColourTableSize(bytes);
  std::string file = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(static_cast<uint32_t>(14 + size));
  put32(0);
  put32(offset);
  file.append(reinterpret_cast<const char*>(bytes), size);
  EXPECT_EQ(header->biWidth, 5);
  GlobalUnlock(dib);
  GlobalFree(dib);
  const std::string path = dir_ / "captured.bmp";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the converter opens it.
  std::ofstream(path, std::ios::binary) << file;
  const auto r = tarvex::test::runTool({"/usr/bin/convert", path, "-depth", "8", "rgb:-"});
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 5u * 3u * 3u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Three bytes a pixel, top row first: x 2 in row 1 starts at (5 + 2) * 3 = 21.
      const auto* p = reinterpret_cast<const uint8_t*>(r.out.data()) + (y * 5 + x) * 3;
      const COLORREF c = x == 0 ? RGB(255, 255, 255) : colours[y];
      EXPECT_EQ(p[0], GetRValue(c)) << x << "," << y;
      EXPECT_EQ(p[1], GetGValue(c)) << x << "," << y;
      EXPECT_EQ(p[2], GetBValue(c)) << x << "," << y;
    }
}

}  // namespace
