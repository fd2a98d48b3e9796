// The polyline, polygon and freehand tools: how clicks, right clicks and
// double clicks end them, the 4000-point limit, freehand points, Esc, and
// the polygon raster cut area ending in the select tool.
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex_test.h"
#include "tools_fixture.h"

using namespace tarvex::test;

namespace {

// The tests click in work units and count the points of the stored element. They cover the
// multi-point tools, which collect points over several messages until a right click, a double
// click, a button release, Esc or the point limit ends the action.
class ManyPoints : public ToolTest {
 protected:
  POINT w(int32_t x, int32_t y) const { return windowPointOfWork(x, y); }
  // A move comes before the press, as with a real mouse, so the tool has seen the pointer at the
  // point it is about to take.
  void leftClick(POINT p) {
    proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
    proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  }
  void rightClick(POINT p) {
    proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
    proc(window_, WM_RBUTTONDOWN, MK_RBUTTON, at(p.x, p.y));
    proc(window_, WM_RBUTTONUP, 0, at(p.x, p.y));
  }
  // Polygons and polylines keep their count in different structures, so the type class decides the
  // cast. A freehand element is read as a polyline.
  uint32_t storedCount(size_t i) const {
    const ElementRecord* e = elements()[i];
    if (egf_TypeClass(e->type) == ELC_POLYGON) return reinterpret_cast<const PolygonElement*>(e)->count;
    return reinterpret_cast<const PolylineElement*>(e)->count;
  }
};

TEST_F(ManyPoints, ARightClickEndsAPolylineAndAddsAPointToAPolygon) {
  struct Case {
    int32_t command;
    int32_t type;
    uint32_t points;
  };
  // Both tools get three left clicks and one right click. The polyline ignores the right click's
  // position and keeps 3 points; the polygon takes it as its fourth.
  for (const Case& c : {Case{1241, ELT_POLYLINE, 3}, Case{1242, ELT_POLYGON, 4}}) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(command(window_, c.command), 0);
    const size_t before = elements().size();
    leftClick(w(20, 20));
    leftClick(w(60, 20));
    leftClick(w(60, 60));
    rightClick(w(20, 60));
    ASSERT_EQ(elements().size(), before + 1);
    EXPECT_EQ(elements().back()->type, c.type);
    EXPECT_EQ(storedCount(before), c.points);
    EXPECT_EQ(tool()->actionInProgress, 0);
    EXPECT_EQ(tool()->rightButtonEnd, 0);
  }
  EXPECT_EQ(undoCount(), 2);
}

TEST_F(ManyPoints, ADoubleClickAfterTwoClicksStoresThreePoints) {
  ASSERT_EQ(command(window_, 1241), 0);
  leftClick(w(20, 20));
  leftClick(w(60, 20));
  const POINT p = w(60, 60);
  proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
  // Windows reports a double click as press, release, double click, release. The first press
  // already adds the third point, so the double click must end the line without adding the same
  // point again.
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
  proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  proc(window_, WM_LBUTTONDBLCLK, MK_LBUTTON, at(p.x, p.y));
  proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(storedCount(0), 3u);
  const auto* l = reinterpret_cast<const PolylineElement*>(elements()[0]);
  EXPECT_EQ(l->points[2].x, 60 * 4096);
}

TEST_F(ManyPoints, ThePointLimitStoresFourThousandAndSaysSo) {
  TempDir dir("tarvex-polyline");
  // The log is written under a relative name, so the current directory has to be the temporary one
  // before logging in.
  CurrentDir cwd(dir.path());
  UserFolder user(dir.path());
  msg_ResetState();
  ASSERT_EQ(MSG_Login("tools.log", MSG_MODE_BOX | MSG_MODE_LOG), 0);
  ASSERT_EQ(command(window_, 1241), 0);
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDOK);
  // The points fill rows of 100: click 0 is at (20, 20), click 100 at (20, 21) and click 4000, the
  // one too many, at (20, 60).
  for (int i = 0; i < 4001; ++i) leftClick(w(20 + i % 100, 20 + (i / 100) % 100));
  // Logging out comes before the log file is read and before the message state is reset.
  MSG_Logout();
  const std::string log = readFile("TARVEX.LOG");
  msg_ResetState();
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(storedCount(0), 4000u);
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_NE(log.find("Punktpuffer Überlauf"), std::string::npos) << log;
  EXPECT_NE(log.find("Interner Punktpuffer"), std::string::npos) << log;
  EXPECT_LT(log.find("Punktpuffer Überlauf"), log.find("Interner Punktpuffer"));
  // The overflow is reported in one box only, although 4001 clicks were sent.
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("max. zulässige Zahl Punkte"), std::string::npos);
}

TEST_F(ManyPoints, FreehandMovesEachAddAPoint) {
  ASSERT_EQ(command(window_, 1240), 0);
  const POINT start = w(20, 20);
  proc(window_, WM_MOUSEMOVE, 0, at(start.x, start.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(start.x, start.y));
  // Ten moves, some to the same point.
  for (int i = 0; i < 10; ++i) {
    // i / 2 gives each position twice: x is 20, 20, 25, 25 and so on up to 40, 40. Repeated
    // positions are kept, so the press and ten moves make 11 points, and the release adds none.
    const POINT p = w(20 + (i / 2) * 5, 30);
    proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(p.x, p.y));
  }
  proc(window_, WM_LBUTTONUP, 0, at(start.x, start.y));
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(elements()[0]->type, ELT_SKETCH);
  EXPECT_EQ(storedCount(0), 11u);
  EXPECT_EQ(undoCount(), 1);
}

TEST_F(ManyPoints, EscStoresNothing) {
  for (int32_t id : {1241, 1242, 1240}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(command(window_, id), 0);
    const POINT a = w(20, 20), b = w(60, 40);
    proc(window_, WM_MOUSEMOVE, 0, at(a.x, a.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
    proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
    // Freehand draws with the button held down, so it gets no further click. Its release comes
    // only after Esc and must not store anything.
    if (id != 1240) leftClick(b);
    proc(window_, WM_CHAR, 27, 0);
    EXPECT_EQ(tool()->actionInProgress, 0);
    if (id == 1240) proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
    EXPECT_EQ(elements().size(), 0u);
  }
  EXPECT_EQ(undoCount(), 0);
}

TEST_F(ManyPoints, APolygonCutAreaEndsInTheSelectTool) {
  ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
  // The tool choice is set both in the layer's own defaults and, below, in the general preference,
  // so the cut command finds 9 in either place.
  static_cast<ToolPrefs*>(desc_->defaults)->cutCopy.tool = 9;
  auto* prefs = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(prefs, nullptr);
  // The preference goes back to its value however the test ends.
  struct Restore {
    ToolPrefs* prefs;
    uint32_t saved;
    ~Restore() { prefs->cutCopy.tool = saved; }
  } restore{prefs, prefs->cutCopy.tool};
  prefs->cutCopy.tool = 9;
  ASSERT_EQ(command(window_, 1077), 0);
  ASSERT_EQ(tool()->sketch.hdr.type, 68) << "the cut tool sketches a polygon cut area on this layer";
  leftClick(w(20, 20));
  leftClick(w(60, 20));
  // The right click ends the area, as it does for the polygon tool, and the active tool then
  // changes to 1284.
  rightClick(w(60, 60));
  EXPECT_EQ(tool()->toolCommand, 1284);
  EXPECT_EQ(tool()->selectionCommand, 1285);
  // The cut leaves the polygon on the layer as a cut element.
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(elements()[0]->type, 68);
}

}  // namespace
