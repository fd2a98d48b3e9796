// The dimension tool: its three kinds built from clicks and a typed text,
// the extension lines, the arrows and text put outside when the text does
// not fit, the shoulder of a leading text, and the text's rotation.
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tools_fixture.h"

namespace {

// A step of a scripted dialog: the pointer is the text handed over when the script was set up.
void typeAndOk(HWND dialog, void* text) {
  plat_DriverType(static_cast<const char*>(text));
  plat_DriverClickControl(dialog, IDOK);
}
void cancelIt(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }

// Element coordinates per work unit, so 20 * U is the stored form of 20.
constexpr int32_t U = 4096;

class Dimension : public ToolTest {
 protected:
  // The style goes into the layer's defaults before the command, so that the tool starts with it.
  // A failed ASSERT here leaves this helper but not the test that called it.
  void kind(int32_t k, int32_t rotation = 0) {
    auto* p = static_cast<ToolPrefs*>(desc_->defaults);
    p->dimension.style = k;
    p->dimension.rotation = rotation;
    ASSERT_EQ(command(window_, 1245), 0);
    ASSERT_EQ(tool()->sketch.hdr.type, ELT_DIMENSION);
  }
  void clickWork(int32_t x, int32_t y) {
    const POINT p = windowPointOfWork(x, y);
    // A move comes before the press, as with a real mouse, so the sketch has followed to the point
    // before it is fixed.
    proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
    proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  }
  void text(char* typed) {
    // Must be called before the click that opens the dialog, as the dialog runs inside that click.
    // Callers pass static buffers, which outlive the script.
    plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{typeAndOk}.data(), 1, typed);
  }
  std::vector<ElementRecord*> parts(int32_t type) {
    std::vector<ElementRecord*> out;
    if (elements().empty()) return out;
    // Looks into the first element alone and takes it for a group, so a test has to build its
    // dimension on an empty layer.
    auto* g = reinterpret_cast<GroupElement*>(elements()[0]);
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next)
      if (e->type == type) out.push_back(e);
    return out;
  }
};

TEST_F(Dimension, ExternLinearPutsExtensionLinesBesideThePoints) {
  kind(0);
  static char five[] = "5";
  clickWork(20, 20);
  clickWork(120, 20);
  EXPECT_EQ(tool()->dimensionStep, 2);
  text(five);
  clickWork(70, 60);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(elements()[0]->type, ELT_DIMENSION);
  const auto lines = parts(ELT_LINE);
  ASSERT_EQ(lines.size(), 2u);
  const auto* a = reinterpret_cast<const LineElement*>(lines[0]);
  const auto* b = reinterpret_cast<const LineElement*>(lines[1]);
  EXPECT_EQ(a->start.x, 20 * U);
  EXPECT_EQ(a->end.x, 20 * U);
  EXPECT_EQ(b->start.x, 120 * U);
  const int32_t d = 60 > 20 ? 1 : -1;
  // The lines start 10 units away from the points and end 10 beyond the third click's height: from
  // 30 to 70 here, with d = 1.
  EXPECT_EQ(a->start.y, (20 + 10 * d) * U);
  EXPECT_EQ(a->end.y, (60 + 10 * d) * U);
  EXPECT_EQ(b->end.y, (60 + 10 * d) * U);
  ASSERT_EQ(parts(ELT_ARROW).size(), 2u);
  ASSERT_EQ(parts(ELT_TEXT).size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const TextElement*>(parts(ELT_TEXT)[0])->text, "5");
  EXPECT_EQ(undoCount(), 1);
  // A third click inside the points' box is ignored.
  clickWork(20, 100);
  clickWork(60, 100);
  // The point 40,100 lies between the two points at 20 and 60 on the same height, so the tool goes
  // on waiting until Escape ends it.
  clickWork(40, 100);
  EXPECT_EQ(tool()->actionInProgress, 1);
  proc(window_, WM_CHAR, 27, 0);
  EXPECT_EQ(tool()->actionInProgress, 0);
}

TEST_F(Dimension, AWideTextPutsTheArrowsAndTheTextOutside) {
  kind(0);
  static char wide[] = "Ein sehr langer Text";
  clickWork(40, 20);
  clickWork(60, 20);
  // The points are 20 units apart, too little for this text.
  text(wide);
  clickWork(50, 60);
  ASSERT_EQ(elements().size(), 1u);
  const auto arrows = parts(ELT_ARROW);
  ASSERT_EQ(arrows.size(), 2u);
  const auto* a = reinterpret_cast<const ArrowElement*>(arrows[0]);
  const auto* b = reinterpret_cast<const ArrowElement*>(arrows[1]);
  // 25 units long, pointing in at the points from outside.
  EXPECT_EQ(a->tip.x, 40 * U);
  // 40 - 25 = 15 on the left and 60 + 25 = 85 on the right.
  EXPECT_EQ(a->start.x, 15 * U);
  EXPECT_EQ(b->tip.x, 60 * U);
  EXPECT_EQ(b->start.x, 85 * U);
  const auto* t = reinterpret_cast<const TextElement*>(parts(ELT_TEXT)[0]);
  EXPECT_GT(t->mer.xmin, 60 * U);
}

TEST_F(Dimension, InternLinearKeepsTheSecondPointOnAnAxis) {
  kind(1);
  clickWork(20, 20);
  const POINT p = windowPointOfWork(80, 24);
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(p.x, p.y));
  // The point is 60 across and 4 up from the first, so the larger distance wins and y is held at
  // 20. At 23,90 it is 3 across and 70 up, and x is held instead.
  EXPECT_EQ(tool()->sketch.dimension.points[1].y, 20 * U);
  EXPECT_EQ(tool()->sketch.dimension.points[1].x, 80 * U);
  const POINT q = windowPointOfWork(23, 90);
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(q.x, q.y));
  EXPECT_EQ(tool()->sketch.dimension.points[1].x, 20 * U);
  static char ten[] = "10";
  text(ten);
  // This kind is finished by the second click, so the text has to be scripted before it.
  clickWork(80, 24);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(parts(ELT_ARROW).size(), 2u);
  EXPECT_EQ(parts(ELT_LINE).size(), 0u);
}

TEST_F(Dimension, ALeadingTextSitsBeyondItsShoulder) {
  // The shoulder is expected to be level in stored coordinates, which the test ties to an
  // unrotated view.
  ASSERT_EQ(map()->viewRotation, 0);
  kind(2);
  static char note[] = "A";
  clickWork(20, 20);
  text(note);
  clickWork(60, 40);
  ASSERT_EQ(elements().size(), 1u);
  const auto lines = parts(ELT_LINE);
  ASSERT_EQ(lines.size(), 1u);
  const auto* shoulder = reinterpret_cast<const LineElement*>(lines[0]);
  EXPECT_EQ(shoulder->start.x, 60 * U);
  // The shoulder runs 20 units on from the second click, and the text starts 10 units after its
  // end: 60, 80, 90.
  EXPECT_EQ(shoulder->end.x, 80 * U);
  EXPECT_EQ(shoulder->end.y, 40 * U);
  const auto* t = reinterpret_cast<const TextElement*>(parts(ELT_TEXT)[0]);
  EXPECT_EQ(t->position.x, 90 * U);
  const auto* arrow = reinterpret_cast<const ArrowElement*>(parts(ELT_ARROW)[0]);
  EXPECT_EQ(arrow->tip.x, 20 * U);
  EXPECT_EQ(arrow->start.x, 60 * U);
}

TEST_F(Dimension, TheTextRotationIsBroughtIntoATurn) {
  // Angles are in tenths of a degree and end up in 0 to 3599: -900 + 3600 = 2700, 7300 - 7200 =
  // 100, and a full 3600 becomes 0.
  const std::pair<int32_t, int32_t> cases[] = {{-900, 2700}, {0, 0}, {3600, 0}, {3599, 3599}, {-1, 3599}, {7300, 100}};
  for (const auto& [in, out] : cases) EXPECT_EQ(edt_NormalAngle(in), out) << in;
  kind(2, -900);
  static char note[] = "A";
  clickWork(20, 20);
  text(note);
  clickWork(60, 40);
  ASSERT_EQ(elements().size(), 1u);
  // Shows that the tool itself brings the angle into range when it builds the text, not just the
  // function tested above.
  EXPECT_EQ(reinterpret_cast<const TextElement*>(parts(ELT_TEXT)[0])->attr.rotation, 2700);
}

TEST_F(Dimension, ACancelledTextBuildsNothing) {
  kind(1);
  clickWork(20, 20);
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{cancelIt}.data(), 1, nullptr);
  // The second click opens the dialog, and cancelling it drops the whole dimension, including the
  // point already set.
  clickWork(80, 20);
  EXPECT_EQ(elements().size(), 0u);
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_EQ(undoCount(), 0);
}

}  // namespace
