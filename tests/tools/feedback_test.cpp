// Feedback and snapping: rubber bands drawn twice leave the window as it
// was, grid snapping to the nearest grid point, the grid drawn only when
// its step is large enough on the screen.
#include "tarvex02.h"
#include "tools_fixture.h"

namespace {

class ToolFeedback : public ToolTest {
 protected:
  viewtest::Capture surface() { return viewtest::capture(hwnd()); }
};

TEST_F(ToolFeedback, EachRubberBandDrawnTwiceLeavesTheSurfaceAsItWas) {
  plat_DriverRunUntilIdle();
  const POINT a = windowPointOfWork(20, 20);
  const POINT b = windowPointOfWork(130, 90);
  for (int32_t id : {1235, 1243, 1236, 1237, 1238, 1239}) {
    ASSERT_EQ(command(window_, id), 0) << id;
    plat_DriverRunUntilIdle();
    const viewtest::Capture before = surface();
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
    proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
    if (id == 1236) {  // the arc's second point, then a third off the line
      proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(b.x, b.y));
      proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(a.x, b.y));
    }
    ASSERT_EQ(tool()->actionInProgress, 1) << id;
    const viewtest::Capture banded = surface();
    edt_DrawSketch(&window_->guiRef, layer_);
    const viewtest::Capture once = surface();
    EXPECT_FALSE(once == banded) << id << ": the rubber band shows";
    edt_DrawSketch(&window_->guiRef, layer_);
    EXPECT_TRUE(surface() == banded) << id;
    proc(window_, WM_CHAR, 27, 0);  // cancel: erases the band
    EXPECT_EQ(tool()->actionInProgress, 0);
    // Only the pointer marker may remain of the action.
    EDT_KillSketchTool(&window_->guiRef, layer_);
    EXPECT_TRUE(surface() == before) << id;
  }
}

TEST_F(ToolFeedback, GridSnapMovesToTheNearestGridPoint) {
  DisplayBlock d = *display();
  d.dspSnapToGrid = 1;
  d.dspGridRuntime[0] = d.dspGridRuntime[1] = 0;
  // Grid size 0: every work unit.
  d.dspGridSize = Measurement{MPL_UNIT_DOTS, 0.0};
  struct Case {
    int32_t in;
    int32_t out;
  };
  const Case unit[] = {{0, 0}, {1, 0}, {2047, 0}, {2048, 4096}, {-2048, -4096}, {-2047, 0}, {4097, 4096}, {6144, 8192}};
  for (const Case& c : unit) {
    MplPoint p{c.in, c.in};
    edt_SnapToGrid(&p, map(), &d);
    EXPECT_EQ(p.x, c.out) << c.in;
    EXPECT_EQ(p.y, c.out) << c.in;
  }
  // A grid of 10 work units (G = 40960): +G/2 goes up, -G/2 down.
  d.dspGridSize = Measurement{MPL_UNIT_DOTS, 10.0};
  const Case ten[] = {{20480, 40960}, {-20480, -40960}, {20479, 0}, {-20479, 0}, {61440, 81920}, {40961, 40960}};
  for (const Case& c : ten) {
    MplPoint p{c.in, 0};
    edt_SnapToGrid(&p, map(), &d);
    EXPECT_EQ(p.x, c.out) << c.in;
  }
  // An origin moves the grid.
  d.dspGridRuntime[0] = 4096;
  MplPoint p{4096 + 20479, 0};
  edt_SnapToGrid(&p, map(), &d);
  EXPECT_EQ(p.x, 4096);
  // Snapping off leaves the point; extreme points stay within 32 bits.
  d.dspGridRuntime[0] = 0;
  MplPoint far{INT32_MAX, INT32_MIN};
  edt_SnapToGrid(&far, map(), &d);
  EXPECT_GE(far.x, INT32_MAX - 40960);
  EXPECT_LE(far.y, INT32_MIN + 40960);
  d.dspSnapToGrid = 0;
  MplPoint q{12345, -777};
  edt_SnapToGrid(&q, map(), &d);
  EXPECT_EQ(q.x, 12345);
  EXPECT_EQ(q.y, -777);
}

TEST_F(ToolFeedback, OrthogonalKeepsTheLargerDistance) {
  DisplayBlock d = *display();
  d.dspSnapOrthogonal = 1;
  const MplPoint anchor{0, 0};
  MplPoint p{10 * 4096, -3 * 4096};
  edt_Orthogonal(&p, &anchor, &d);
  EXPECT_EQ(p.x, 10 * 4096);
  EXPECT_EQ(p.y, 0);
  MplPoint q{2 * 4096, 7 * 4096};
  edt_Orthogonal(&q, &anchor, &d);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 7 * 4096);
  d.dspSnapOrthogonal = 0;
  MplPoint r{5, 6};
  edt_Orthogonal(&r, &anchor, &d);
  EXPECT_EQ(r.x, 5);
}

TEST_F(ToolFeedback, AGridWithASmallScreenStepIsNotDrawn) {
  DisplayBlock* d = display();
  d->dspGridDisplay = 1;
  d->dspGridColour = 0x0000FF;
  d->dspGridSize = Measurement{MPL_UNIT_DOTS, 1.0};
  plat_DriverRunUntilIdle();
  const viewtest::Capture before = surface();
  edt_DrawGrid(&window_->guiRef, layer_);
  EXPECT_TRUE(surface() == before);
  // A step that is large on the screen draws points.
  d->dspGridSize = Measurement{MPL_UNIT_DOTS, 40.0};
  const int32_t step = MPL_SC_WORKtoDISP(40 * 4096, map());
  edt_DrawGrid(&window_->guiRef, layer_);
  if (step > 12287) EXPECT_FALSE(surface() == before);
  d->dspGridDisplay = 0;
}

}  // namespace

namespace {

TEST_F(ToolFeedback, IdleSketchFollowsItsLagTime) {
  auto* ui = static_cast<UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  ASSERT_NE(ui, nullptr);
  const int32_t saved = ui->idleSketchLagTime;
  auto line = [this] {
    auto* e = reinterpret_cast<LineElement*>(EEL_AllocObject(ELT_LINE));
    e->start = {10 * 4096, 10 * 4096};
    e->end = {90 * 4096, 60 * 4096};
    e->colour = 0x0000FF;
    EGF_CalcLineMer(&e->hdr, map());
    return e;
  };
  GuiRef* ref = &window_->guiRef;
  // Lag 0: nothing taken, nothing drawn.
  ui->idleSketchLagTime = 0;
  LineElement* kept = line();
  EXPECT_EQ(edt_IdleSketchStart(ref, &kept->hdr), 0);
  EXPECT_EQ(tool()->idleElement, nullptr);
  EXPECT_EQ(edt_IdleSketchTimer(ref, layer_), -1);
  EEL_DestroyObject(&kept->hdr);
  // With a lag the element is taken, drawn when the timer fires and taken
  // away by a move.
  ui->idleSketchLagTime = 150;
  plat_DriverRunUntilIdle();
  const viewtest::Capture before = surface();
  LineElement* taken = line();
  EXPECT_EQ(edt_IdleSketchStart(ref, &taken->hdr), 1);
  EXPECT_EQ(tool()->idleElement, &taken->hdr);
  EXPECT_EQ(edt_IdleSketchTimer(ref, layer_), 0);
  EXPECT_EQ(tool()->idleShown, 1);
  EXPECT_FALSE(surface() == before);
  EXPECT_EQ(edt_IdleSketchMoved(ref), 0);
  plat_DriverRunUntilIdle();
  EXPECT_TRUE(surface() == before);
  EXPECT_EQ(edt_IdleSketchMoved(ref), 1);
  edt_IdleSketchStop(ref);
  EXPECT_EQ(tool()->idleElement, nullptr);
  ui->idleSketchLagTime = saved;
}

}  // namespace
