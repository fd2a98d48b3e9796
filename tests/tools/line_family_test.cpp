// The line-family tools (line, arrow, arc, rectangle, circle, ellipse), the
// measurement rows they fill and the hit tests on what they store.
#include "tools_fixture.h"

namespace {

// The tests draw with mouse messages given in work units and check the stored elements, which hold
// 4096 steps per work unit. Measurements are looked up by the label of their row, not by position.
class LineFamily : public ToolTest {
 protected:
  void dragWork(DocwinData* w, MplPoint a, MplPoint b) {
    const POINT p = windowPointOfWork(a.x, a.y), q = windowPointOfWork(b.x, b.y);
    drag(w, p, {q});
  }
  // Answers null for a label the current template lacks. Tests that read shown straight from the
  // result therefore need the label to be present.
  const MeasureRow* row(int16_t label) const {
    for (int i = 0; i < window_->toolTemplate->rowCount; ++i)
      if (window_->toolTemplate->rows[i].label == label) return &window_->toolTemplate->rows[i];
    return nullptr;
  }
  // A missing row gives a number none of the tests expects, so the comparison fails instead of a
  // null pointer being read.
  double value(int16_t label) const {
    const MeasureRow* r = row(label);
    return r != nullptr ? r->value.measure.value : -12345.0;
  }
};

TEST_F(LineFamily, AClickWithoutMoveStoresEqualEnds) {
  ASSERT_EQ(command(window_, 1235), 0);
  const POINT a = windowPointOfWork(33, 44);
  // The empty list of moves means a press and a release at the same point.
  drag(window_, a, {});
  const auto es = elements();
  ASSERT_EQ(es.size(), 1u);
  const auto* l = reinterpret_cast<const LineElement*>(es[0]);
  EXPECT_EQ(l->start.x, l->end.x);
  EXPECT_EQ(l->start.y, l->end.y);
}

TEST_F(LineFamily, OrthogonalLineEndsOnTheStartsHorizontal) {
  display()->dspSnapOrthogonal = 1;
  ASSERT_EQ(command(window_, 1235), 0);
  dragWork(window_, {50, 60}, {60, 57});  // 10 right, 3 up
  // Switched back before the first ASSERT, which could leave the test early with the setting still
  // on.
  display()->dspSnapOrthogonal = 0;
  const auto es = elements();
  ASSERT_EQ(es.size(), 1u);
  const auto* l = reinterpret_cast<const LineElement*>(es[0]);
  EXPECT_EQ(l->start.y, 60 * 4096);
  // The drag goes from (50, 60) to (60, 57). Horizontally it covers 10 and vertically 3, so the
  // larger distance stays and y falls back to the start's 60. The 60 expected for x is the dragged
  // end.
  EXPECT_EQ(l->end.y, 60 * 4096);
  EXPECT_EQ(l->end.x, 60 * 4096);
}

TEST_F(LineFamily, ArrowGetsItsHeads) {
  ASSERT_EQ(command(window_, 1243), 0);
  dragWork(window_, {10, 10}, {100, 10});
  const auto es = elements();
  ASSERT_EQ(es.size(), 1u);
  ASSERT_EQ(es[0]->type, ELT_ARROW);
  const auto* a = reinterpret_cast<const ArrowElement*>(es[0]);
  EXPECT_EQ(a->tip.x, 100 * 4096);
  // Barbs still at (0, 0) would mean that the heads were never calculated.
  EXPECT_FALSE(a->tipBarb1.x == 0 && a->tipBarb1.y == 0);
  EXPECT_EQ(undoCount(), 1);
}

TEST_F(LineFamily, ThreeCollinearArcClicksStoreALineWithTheArcPen) {
  auto* defaults = static_cast<ToolPrefs*>(desc_->defaults);
  defaults->arc.colour = 0x00FF00;
  // The low 13 bits hold 0x0102 and the bits from 13 up hold 3. The check on the stored line masks
  // with 0x1FFF and so compares the low part only.
  defaults->arc.style = 0x0102 | (3u << 13);
  ASSERT_EQ(command(window_, 1236), 0);
  const POINT a = windowPointOfWork(10, 20), b = windowPointOfWork(90, 20), c = windowPointOfWork(50, 20);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  proc(window_, WM_LBUTTONUP, 0, at(a.x, a.y));
  EXPECT_EQ(tool()->sketch.arc.colour, 0xFFFFFFu);  // the rubber band's pen
  proc(window_, WM_MOUSEMOVE, 0, at(b.x, b.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(b.x, b.y));
  proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  // Two points do not store anything yet; the arc needs its third.
  EXPECT_TRUE(elements().empty());
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(c.x, c.y));
  proc(window_, WM_LBUTTONUP, 0, at(c.x, c.y));
  const auto es = elements();
  ASSERT_EQ(es.size(), 1u);
  // All three points have y = 20, so no circle passes through them and a line is stored instead.
  // It runs from the first click to the second, x from 10 to 90; the third click at 50 only
  // completes the action.
  ASSERT_EQ(es[0]->type, ELT_LINE);
  const auto* l = reinterpret_cast<const LineElement*>(es[0]);
  EXPECT_EQ(l->start.x, 10 * 4096);
  EXPECT_EQ(l->end.x, 90 * 4096);
  EXPECT_EQ(l->colour, 0x00FF00u);
  EXPECT_EQ(l->style & 0x1FFFu, 0x0102u);
  EXPECT_EQ(undoCount(), 1);
  // Three points off a line give an arc with the same pen.
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  // No release is sent between these presses: each press alone sets a point. The arc tool is also
  // still active after the first element, so no new command is needed.
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(b.x, b.y));
  const POINT off = windowPointOfWork(50, 60);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(off.x, off.y));
  const auto arcs = elements();
  ASSERT_EQ(arcs.size(), 2u);
  ASSERT_EQ(arcs[1]->type, ELT_ARC);
  EXPECT_EQ(reinterpret_cast<const ArcElement*>(arcs[1])->colour, 0x00FF00u);
}

TEST_F(LineFamily, EscapeInTheArcsSecondStepStoresNothing) {
  ASSERT_EQ(command(window_, 1236), 0);
  const POINT a = windowPointOfWork(10, 20), b = windowPointOfWork(90, 40);
  // Taken before the first press, so that the surface after the cancel can be compared with one
  // that never showed a band.
  const viewtest::Capture before = viewtest::capture(hwnd());
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(b.x, b.y));
  ASSERT_EQ(tool()->sketch.arc.step, 2);
  // Draws a band for the second step, which Esc then has to erase.
  proc(window_, WM_MOUSEMOVE, 0, at(a.x, b.y));
  EXPECT_EQ(proc(window_, WM_CHAR, 27, 0), 1);
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(undoCount(), 0);
  // The pointer marker can outlive the cancelled action. It is removed first, or the captures
  // would differ because of it.
  EDT_KillSketchTool(&window_->guiRef, layer_);
  EXPECT_TRUE(viewtest::capture(hwnd()) == before);
}

TEST_F(LineFamily, ArcsInterleavedInTwoWindowsKeepTheirOwnPens) {
  DocwinData* other = openPage("second");
  ASSERT_NE(other, nullptr);
  void* otherLayer = addEditLayer(other);
  ASSERT_NE(otherLayer, nullptr);
  static_cast<ToolPrefs*>(desc_->defaults)->arc.colour = 0x0000FF;
  // Each layer's descriptor has its own defaults, so the two windows can be given different arc
  // colours.
  static_cast<ToolPrefs*>(eel_GetEdtDesc(otherLayer)->defaults)->arc.colour = 0xFF00FF;
  ASSERT_EQ(command(window_, 1236), 0);
  ASSERT_EQ(command(other, 1236), 0);
  const POINT a = windowPointOfWork(10, 20), b = windowPointOfWork(90, 20), c = windowPointOfWork(50, 50);
  // The windows take turns for each of the three points, and the order changes for the second.
  // Tool state or a pen shared between windows would mix up points or colours here.
  for (DocwinData* w : {window_, other}) proc(w, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  for (DocwinData* w : {other, window_}) proc(w, WM_LBUTTONDOWN, MK_LBUTTON, at(b.x, b.y));
  for (DocwinData* w : {window_, other}) proc(w, WM_LBUTTONDOWN, MK_LBUTTON, at(c.x, c.y));
  const auto mine = elements();
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(mine[0]->type, ELT_ARC);
  EXPECT_EQ(reinterpret_cast<const ArcElement*>(mine[0])->colour, 0x0000FFu);
  // elements() is not used for the second window; its layer's tree is read from the root directly.
  const ElementRecord* theirs = eel_GetEdtDesc(otherLayer)->root->firstChild;
  ASSERT_NE(theirs, nullptr);
  ASSERT_EQ(theirs->type, ELT_ARC);
  EXPECT_EQ(reinterpret_cast<const ArcElement*>(theirs)->colour, 0xFF00FFu);
}

TEST_F(LineFamily, CircleAndEllipseCorners) {
  struct Case {
    int32_t command;
    int32_t type;
    MplPoint corner;
  };
  // The drag is 3 right and 5 up from the centre (50, 50). The circle uses the larger distance
  // both ways, giving (55, 55). The ellipse keeps each distance without its sign, giving (53, 55).
  const Case cases[] = {{1238, ELT_CIRCLE, {55, 55}}, {1239, ELT_ELLIPSE, {53, 55}}};
  for (const Case& c : cases) {
    ASSERT_EQ(command(window_, c.command), 0);
    dragWork(window_, {50, 50}, {53, 45});  // (3, -5) from the centre
    const auto es = elements();
    // In the second round the circle is still stored, so the newest element is looked at.
    ASSERT_FALSE(es.empty());
    ASSERT_EQ(es.back()->type, c.type);
    const auto* e = reinterpret_cast<const EllipseElement*>(es.back());
    EXPECT_EQ(e->centre.x, 50 * 4096);
    EXPECT_EQ(e->corner.x, c.corner.x * 4096) << c.command;
    EXPECT_EQ(e->corner.y, c.corner.y * 4096) << c.command;
  }
}

TEST_F(LineFamily, RectangleFromRightToLeftKeepsItsCornerOrder) {
  ASSERT_EQ(command(window_, 1237), 0);
  dragWork(window_, {80, 20}, {30, 60});
  const auto es = elements();
  ASSERT_EQ(es.size(), 1u);
  ASSERT_EQ(es[0]->type, ELT_RECTANGLE);
  const auto* g = reinterpret_cast<const PolygonElement*>(es[0]);
  ASSERT_EQ(g->count, 4u);
  // The corners start at the press, go along x first, pass the release point and come back. They
  // are not sorted, so a drag to the left gives points that begin on the right.
  const MplPoint expected[] = {{80, 20}, {30, 20}, {30, 60}, {80, 60}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g->points[i].x, expected[i].x * 4096) << i;
    EXPECT_EQ(g->points[i].y, expected[i].y * 4096) << i;
  }
}

TEST_F(LineFamily, MeasurementRowsOfTheLineTool) {
  ASSERT_EQ(command(window_, 1235), 0);
  ASSERT_EQ(tool()->rowCount, 8);
  const int16_t labels[] = {421, 422, 423, 424, 426, 427, 429, 433};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tool()->rows[i].label, labels[i]) << i;
  EXPECT_EQ(tool()->rows[0].kind, 11);
  // Between actions the relative rows are hidden and zero.
  const POINT p = windowPointOfWork(70, 30);
  proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
  EXPECT_EQ(row(426)->shown, 0);
  EXPECT_EQ(value(426), 0.0);
  EXPECT_EQ(value(427), 0.0);
  // The row for the pointer's x is filled even while no action runs.
  EXPECT_EQ(value(423), 70.0);
  // A horizontal line from right to left has the angle 0, not 180.
  const POINT a = windowPointOfWork(90, 30), b = windowPointOfWork(40, 30);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  EXPECT_EQ(row(433)->shown, 1);
  // From x = 90 to x = 40 the signed difference is -50, while the length in row 429 is 50.
  EXPECT_EQ(value(426), -50.0);
  EXPECT_EQ(value(429), 50.0);
  EXPECT_EQ(value(433), 0.0);
  // A row whose value does not change keeps its changed flag.
  tool()->rows[1].changed = 0;
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  EXPECT_EQ(tool()->rows[1].changed, 0);
  proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_EQ(row(426)->shown, 0);
  EXPECT_EQ(value(426), 0.0);
}

TEST_F(LineFamily, MeasuringElements) {
  // A level direction to the left gives 0 and not 180, while other directions keep their sign and
  // quadrant, as the -135 below shows.
  EXPECT_EQ(edt_Angle(-5.0, 0.0), 0.0);
  EXPECT_NEAR(edt_Angle(0.0, 1.0), 90.0, 1e-6);
  EXPECT_NEAR(edt_Angle(-1.0, -1.0), -135.0, 1e-6);
  const MplPoint two[] = {{0, 0}, {4096 * 10, 0}};
  EXPECT_EQ(edt_RingArea(two, 2), 0.0);
  // The sides are 10 work units long in steps of 4096, and the area comes out in square work
  // units.
  const MplPoint square[] = {{0, 0}, {4096 * 10, 0}, {4096 * 10, 4096 * 10}, {0, 4096 * 10}};
  EXPECT_EQ(edt_RingArea(square, 4), 100.0);
  // A polygon of two points measures the area 0; a rotated rectangle only
  // perimeter and area.
  PolygonElement g{};
  g.hdr.type = ELT_POLYGON;
  MplPoint pts[] = {{0, 0}, {4096 * 3, 4096 * 4}};
  g.points = pts;
  g.count = 2;
  EXPECT_EQ(EDT_ObjectMeasure(window_, &g.hdr), EDT_ObjectMeasure(window_, &g.hdr));
  ASSERT_EQ(tool()->rowCount, 4);
  EXPECT_EQ(value(435), 0.0);
  // The segment (3, 4) has the length 5. The way back to the first point is not added.
  EXPECT_EQ(value(432), 5.0);
  // The sides are (3, 4), (-4, 3), (-3, -4) and (4, -3), each 5 long and at right angles to the
  // next, so the area is 25.
  MplPoint rotated[] = {{0, 0}, {4096 * 3, 4096 * 4}, {4096 * -1, 4096 * 7}, {4096 * -4, 4096 * 3}};
  g.hdr.type = ELT_RECTANGLE;
  g.points = rotated;
  g.count = 4;
  EDT_ObjectMeasure(window_, &g.hdr);
  EXPECT_EQ(tool()->rowCount, 4);
  EXPECT_NEAR(value(435), 25.0, 1e-9);
  // A line: eight rows; no element: one row naming a group.
  LineElement l{};
  l.hdr.type = ELT_LINE;
  l.start = {4096 * 8, 0};
  l.end = {0, 0};
  EDT_ObjectMeasure(window_, &l.hdr);
  EXPECT_EQ(tool()->rowCount, 8);
  EXPECT_EQ(value(433), 0.0);
  EXPECT_EQ(value(429), 8.0);
  EDT_ObjectMeasure(window_, nullptr);
  EXPECT_EQ(tool()->rowCount, 1);
  // This row holds a message number in place of a measure, so value() does not apply to it.
  EXPECT_EQ(tool()->rows[0].value.messageId, 437);
}

TEST_F(LineFamily, HitTestsFindTheTopmostAndMissTheFarEdges) {
  ASSERT_EQ(command(window_, 1237), 0);
  dragWork(window_, {20, 20}, {100, 100});
  dragWork(window_, {50, 50}, {150, 120});
  const auto es = elements();
  ASSERT_EQ(es.size(), 2u);
  MplPoint centre{};
  // The rectangles overlap from 50 to 100 both ways, so (70, 70) lies in both and the one drawn
  // later must be found. Hit tests take display coordinates, hence the conversion.
  const MplPoint work{70, 70};
  MPL_PT_WORKtoDISP(&work, &centre, map());
  ElementRecord* found = nullptr;
  EXPECT_EQ(edt_ElementAtPoint(window_, layer_, &centre, 0, &found), ELT_RECTANGLE);
  EXPECT_EQ(found, es[1]);
  MplRect r{};
  ASSERT_NE(EEL_GetObjectMerInDSP(es[1], &r, map()), -1);
  // The far edges x1 and y1 do not belong to the element; one step inside them does. Both edge
  // points also lie outside the first rectangle, so a miss cannot turn into a hit on the lower
  // element.
  const MplPoint right{r.x1, (r.y0 + r.y1) / 2}, bottom{(r.x0 + r.x1) / 2, r.y1}, inside{r.x1 - 1, r.y1 - 1};
  EXPECT_EQ(edt_ElementAtPoint(window_, layer_, &right, 0, &found), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(edt_ElementAtPoint(window_, layer_, &bottom, 0, &found), 0);
  EXPECT_EQ(edt_ElementAtPoint(window_, layer_, &inside, 0, &found), ELT_RECTANGLE);
  EXPECT_EQ(found, es[1]);
  // Among the selected ones there is none.
  EXPECT_EQ(edt_ElementAtPoint(window_, layer_, &centre, 1, &found), 0);
}

}  // namespace

namespace {

class HitTests : public ToolTest {
 protected:
  // Takes work units and scales them. The bounding rectangle is calculated before the line is put
  // into the group, or into the root when none is given. Tests must use the returned record,
  // because e ends with the call.
  ElementRecord* putLine(MplPoint a, MplPoint b, GroupElement* into = nullptr) {
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = {a.x * 4096, a.y * 4096};
    e.end = {b.x * 4096, b.y * 4096};
    EGF_CalcLineMer(&e.hdr, map());
    return EEL_PutLine(into != nullptr ? into : desc_->root, &e, nullptr);
  }
};

TEST_F(HitTests, NearestElementOfATypeByItsGroupsCentre) {
  // Two lines through (50, 50) in the root: the same group centre, the
  // first found is answered.
  ElementRecord* first = putLine({0, 50}, {100, 50});
  ElementRecord* second = putLine({50, 0}, {50, 100});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const MplPoint at{50 * 4096, 50 * 4096};
  // Both lines have the root as their group, so their distances are equal and the earlier one
  // wins.
  EXPECT_EQ(edt_NearestOfType(window_, layer_, &at, ELT_LINE), first);
  EXPECT_EQ(edt_NearestOfType(window_, layer_, &at, ELT_ARC), nullptr);
  const MplPoint off{10 * 4096, 90 * 4096};
  // Being nearest is not enough: a point away from the group's centre finds nothing.
  EXPECT_EQ(edt_NearestOfType(window_, layer_, &off, ELT_LINE), nullptr);
  EXPECT_EQ(edt_NearestHotspotOrAnnotation(window_, layer_, &at, nullptr), 0);
}

TEST_F(HitTests, HotspotGroupNearADisplayPointAndTheSelectionsHandles) {
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  ASSERT_NE(g, nullptr);
  // The group is flagged as a hotspot and filled before its rectangle is calculated, as that
  // rectangle has to cover the line.
  EEL_SetGroupFlags(g, 23);
  putLine({20, 20}, {40, 40}, g);
  EEL_AppendObject(desc_->root, &g->hdr);
  EEL_CalcGroupMer(map(), g);
  MplRect r{};
  ASSERT_EQ(EEL_GetObjectMerInDSP(&g->hdr, &r, map()), 0);
  ElementRecord* found = nullptr;
  const MplPoint inside{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  EXPECT_EQ(edt_NearestHotspotGroup(window_, layer_, &inside, &found, 3), 0);
  EXPECT_EQ(found, &g->hdr);
  // Two display units beyond the corner is within the range of 3 and gives a positive distance,
  // where a point inside gives 0. Fifty units beyond gives -1 and clears found.
  const MplPoint near{r.x1 + 2, r.y1 + 2};
  EXPECT_GT(edt_NearestHotspotGroup(window_, layer_, &near, &found, 3), 0);
  const MplPoint far{r.x1 + 50, r.y1 + 50};
  EXPECT_EQ(edt_NearestHotspotGroup(window_, layer_, &far, &found, 3), -1);
  EXPECT_EQ(found, nullptr);
  // No selection: no handle; with the group selected its centre square.
  EXPECT_EQ(edt_HandleAtPoint(&window_->guiRef, layer_, &inside), 0);
  EEL_SelectAll(layer_);
  // The same point gave 0 before the selection, so handles are found only on selected elements.
  EXPECT_EQ(edt_HandleAtPoint(&window_->guiRef, layer_, &inside), 16);
  const MplPoint outside{r.x1 + 200, r.y1 + 200};
  EXPECT_EQ(edt_HandleAtPoint(&window_->guiRef, layer_, &outside), 0);
}

}  // namespace
