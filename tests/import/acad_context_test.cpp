// The CAD import context (defaults, the fitted and the fixed transform, the
// point mapping) and the AutoCAD routines: "%%" text codes, the tenth-degree
// angle normaliser and the outline of wide polylines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import_fixture.h"
#include "reset_all.h"

namespace tarvex::test {
namespace {

// Fixture for the import context tests. It copies the whole preference record before each test and
// puts it back afterwards, so a test may change any key of file_ without affecting the next one.
class AcadContext : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    saved_ = *file_;
  }
  void TearDown() override {
    *file_ = saved_;
    // Contexts are freed before the base class tears down, while the fixture's environment is
    // still up.
    for (ACADinfo* c : contexts_) RMM_Free(c);
    ImportTest::TearDown();
  }
  // Each context that is not null is remembered for TearDown, so a test must not free it itself.
  // Null is passed on for the test to check.
  ACADinfo* make(void* layer, int32_t code) {
    ACADinfo* c = EFL_CreateACADinfo(layer, code);
    if (c != nullptr) contexts_.push_back(c);
    return c;
  }
  MapRecord* mapOf(void* layer) { return reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24)); }
  FilePrefs saved_{};
  std::vector<ACADinfo*> contexts_;
};

TEST_F(AcadContext, DxfContextWithUnitsZeroHasUnitScalesAndDefaults) {
  file_->dxfInputUnits = 0;
  file_->dxfInputScaleFactor = 1.0;
  file_->dxfInputAutoScale = 1;  // the default family gets its fixed scale here anyway
  ElsData* layer = newLayer();
  ASSERT_NE(layer, nullptr);
  ACADinfo* c = make(layer, EFC_DXF);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->xScale, 1.0);
  EXPECT_EQ(c->yScale, 1.0);
  EXPECT_EQ(c->xOffset, 0);
  EXPECT_EQ(c->yOffset, 0);
  EXPECT_EQ(c->extMinX, 0.0);
  EXPECT_EQ(c->extMinY, 0.0);
  EXPECT_EQ(c->extMaxX, 1.0);
  EXPECT_EQ(c->extMaxY, 1.0);
  // Creating a context leaves this at 0. The explicit call of efl_CalcImportTransform in the
  // fitted test turns it to 1.
  EXPECT_EQ(c->transformSet, 0);
  EXPECT_EQ(c->tileMode, 1);
  EXPECT_EQ(c->ltScale, 1.0);
  EXPECT_EQ(c->vpCenter[0], 0.5);
  EXPECT_EQ(c->vpViewDirection[2], 1.0);
  EXPECT_EQ(c->vpViewHeight, 5.0);
  EXPECT_EQ(c->vpLensLength, 50.0);
  EXPECT_EQ(c->vpCircleZoom, 100);
  EXPECT_EQ(c->autoTrolDc, 0);
  EXPECT_EQ(file_->dxfInputAutoScale, 1) << "the switch is put back";
}

TEST_F(AcadContext, FittedTransformPutsTheTopLeftCornerAtTheOrigin) {
  file_->dxfInputAutoScale = 1;
  ElsData* layer = newLayer();
  ACADinfo* c = make(layer, EFC_DXF);
  ASSERT_NE(c, nullptr);
  // The extents must be set before the call, because scale and offset are worked out from them. A
  // width of 100 gives 52800 / 100 = 528, and the top edge at 50 gives the offset -50 * 528 =
  // -26400.
  c->extMinX = 0;
  c->extMinY = 0;
  c->extMaxX = 100;
  c->extMaxY = 50;
  efl_CalcImportTransform(layer, c, EFC_DXF);
  EXPECT_EQ(c->xScale, 528.0);
  EXPECT_EQ(c->yScale, 528.0);
  EXPECT_EQ(c->xOffset, 0);
  EXPECT_EQ(c->yOffset, -26400);
  EXPECT_EQ(c->transformSet, 1);
  const MplPoint top = efl_AcadMapPoint(c, 0, 50);
  EXPECT_EQ(top.x, 0);
  EXPECT_EQ(top.y, 0);
  // Mapping flips y and multiplies by 4096: x is 100 * 528 = 52800, and the bottom edge y = 0
  // lands 26400 below the origin.
  const MplPoint right = efl_AcadMapPoint(c, 100, 0);
  EXPECT_EQ(right.x, 52800 * 4096);
  EXPECT_EQ(right.y, 26400 * 4096);
}

TEST_F(AcadContext, FixedScaleUnitsTable) {
  struct Case {
    int32_t units;
    double factor;
    double expected;
  };
  const Case cases[] = {
      {0, 2.5, 2.5},
      {1, 1.0, 1200.0},
      {1, 0.5, 600.0},
      {2, 1.0, 1200 * 0.39370078740157477},
  };
  ElsData* layer = newLayer();
  ASSERT_NE(mapOf(layer), nullptr);
  // The map and the preferences have to be in place before make, which already computes the scale.
  // Units 0 take the factor as it is; the other units multiply it by the map's 1200, so factor 0.5
  // gives 600.
  MPL_SetElemMap(1200, 1200, 0, 0, mapOf(layer));
  for (const Case& k : cases) {
    file_->dxfInputAutoScale = 0;
    file_->dxfInputUnits = k.units;
    file_->dxfInputScaleFactor = k.factor;
    ACADinfo* c = make(layer, EFC_DXF);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->xScale, k.expected) << k.units << " " << k.factor;
    EXPECT_DOUBLE_EQ(c->yScale, k.expected) << k.units << " " << k.factor;
  }
}

// The factors 3, 7 and 11 differ so that a context reading another family's key shows up at once.
// DWG and DGN2D share the DXF keys, and EFC_NOREADER shares the autotrol keys but also sets
// autoTrolDc.
TEST_F(AcadContext, FamiliesTakeTheirOwnKeys) {
  file_->dxfInputAutoScale = 0;
  file_->dxfInputUnits = 0;
  file_->dxfInputScaleFactor = 3.0;
  file_->miInputAutoScale = 0;
  file_->miInputUnits = 0;
  file_->miInputScaleFactor = 7.0;
  file_->autotrolInputAutoScale = 0;
  file_->autotrolInputUnits = 0;
  file_->autotrolInputScaleFactor = 11.0;
  ElsData* layer = newLayer();
  EXPECT_EQ(make(layer, EFC_MI)->xScale, 7.0);
  EXPECT_EQ(make(layer, EFC_ATTC)->xScale, 11.0);
  ACADinfo* trol = make(layer, EFC_NOREADER);
  EXPECT_EQ(trol->xScale, 11.0);
  EXPECT_EQ(trol->autoTrolDc, 1);
  EXPECT_EQ(make(layer, EFC_DWG)->xScale, 3.0);
  EXPECT_EQ(make(layer, EFC_DGN2D)->xScale, 3.0);
}

TEST_F(AcadContext, HeightBeyondThirtyTwoBitsLogs1079AndLeavesOffsetZero) {
  login();
  file_->dxfInputAutoScale = 0;
  file_->dxfInputUnits = 0;
  file_->dxfInputScaleFactor = 1.0;
  ElsData* layer = newLayer();
  ACADinfo* c = make(layer, EFC_DXF);
  c->extMinY = 0;
  // At scale 1 this height exceeds the 32-bit maximum of 2147483647, so the offset stays 0 and a
  // message is logged. The height of 1000 further down fits and becomes the offset.
  c->extMaxY = 3e9;
  efl_CalcImportTransform(layer, c, EFC_DXF);
  EXPECT_EQ(c->yOffset, 0);
  EXPECT_NE(log().find("Zeichnug zu gro"), std::string::npos) << log();
  c->extMaxY = 1000;
  efl_CalcImportTransform(layer, c, EFC_DXF);
  EXPECT_EQ(c->yOffset, 1000);
}

TEST_F(AcadContext, MappingSaturatesNanAndHugeValues) {
  ElsData* layer = newLayer();
  ACADinfo* c = make(layer, EFC_DXF);
  c->xScale = c->yScale = 1;
  EXPECT_EQ(efl_AcadMapPoint(c, std::nan(""), 0).x, 0);
  EXPECT_EQ(efl_AcadMapPoint(c, 1e308, 0).x, INT32_MAX);
  EXPECT_EQ(efl_AcadMapPoint(c, -1e308, 0).x, INT32_MIN);
  // y is negated while mapping, so a huge positive y saturates at the minimum, where a huge
  // positive x goes to the maximum.
  EXPECT_EQ(efl_AcadMapPoint(c, 0, 1e308).y, INT32_MIN);
}

TEST(AcadTextCodes, Table) {
  struct Case {
    const char* in;
    std::string out;
    uint16_t flags;
  };
  // Upper and lower case codes act alike. %%U sets 64 and %%O sets 32, together 96, and a second
  // %%u does not clear the flag. Three digits give a character code, so %%065 becomes A; code 000
  // adds nothing, and a code cut short by the end of the text is dropped.
  const Case cases[] = {
      {"%%UHello%%O", "Hello", 96},
      {"45%%d", std::string("45") + static_cast<char>(176), 0},
      {"%%c10 %%P1", std::string(1, static_cast<char>(216)) + "10 " + static_cast<char>(177) + "1", 0},
      {"%%%", "%", 0},
      {"%%065B", "AB", 0},
      {"%%x", "", 0},
      {"plain", "plain", 0},
      {"end%%", "end", 0},
      {"cut%%06", "cut", 0},
      {"%%u%%u", "", 64},
      {"%%000x", "x", 0},
  };
  for (const Case& k : cases) {
    std::string buffer = k.in;
    buffer.push_back('\0');
    const uint16_t flags = efl_AcadTextCodes(buffer.data());
    // The text is rewritten in place and may get shorter while buffer keeps its size, so the
    // result is read through c_str() up to the new terminator.
    EXPECT_EQ(std::string(buffer.c_str()), k.out) << k.in;
    EXPECT_EQ(flags, k.flags) << k.in;
  }
}

TEST(AcadTextCodes, LongTextsAreWorkedInFull) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "ab%%d";
  text += "%%U";
  std::string buffer = text + '\0';
  EXPECT_EQ(efl_AcadTextCodes(buffer.data()), 64);
  const std::string out = buffer.c_str();
  // Each of the 100 groups shrinks from five characters to three, and the closing %%U leaves only
  // its flag.
  EXPECT_EQ(out.size(), 300u);
  EXPECT_EQ(static_cast<unsigned char>(out[299]), 176);
}

TEST(AcadAngles, NormaliseTenths) {
  struct Case {
    int32_t angle, negate, mirror, expected;
  };
  // Mirroring takes the angle from 1800, negating flips its sign, and the result is brought into
  // one turn of 3600. For 2700 mirrored, 1800 - 2700 = -900 becomes 2700; 450 with both gives
  // 2250.
  const Case cases[] = {{-900, 0, 0, 2700}, {900, 0, 1, 900}, {2700, 1, 0, 900},
                        {0, 0, 1, 1800},    {2700, 0, 1, 2700}, {450, 1, 1, 2250}};
  for (const Case& k : cases)
    EXPECT_EQ(efl_NormalizeAngle10(k.angle, k.negate, k.mirror), k.expected) << k.angle;
}

// Starts each test with a zeroed state, so outline is null until a routine allocates it. The
// buffer then belongs to the caller, here TearDown.
class AcadOutline : public tarvex::test::ProcessTest {
 protected:
  void TearDown() override {
    if (state_.outline != nullptr) RMM_Free(state_.outline);
  }
  AcadPolyState state_{};
  MplPoint at(int slot) const { return state_.outline[slot]; }
};

TEST_F(AcadOutline, HorizontalSegmentOfWidthFour) {
  const MplPoint pts[] = {{0, 0}, {10, 0}};
  state_.startWidth = 4;
  efl_WidePolylineOutline(pts, &state_, 2);
  ASSERT_NE(state_.outline, nullptr);
  EXPECT_EQ(state_.outlineOn, 1);
  // One side fills slots upwards from 0 and the other downwards from 7999, each point lying half
  // the width, 2, from the line. Both counters name the next free slot: 0 and 1 are used in front,
  // 7999 and 7998 at the back.
  EXPECT_EQ(state_.outlineFront, 2);
  EXPECT_EQ(state_.outlineBack, 7997);
  EXPECT_EQ(at(0).x, 0);
  EXPECT_EQ(at(0).y, -2);
  EXPECT_EQ(at(1).x, 10);
  EXPECT_EQ(at(1).y, -2);
  EXPECT_EQ(at(7999).x, 0);
  EXPECT_EQ(at(7999).y, 2);
  EXPECT_EQ(at(7998).x, 10);
  EXPECT_EQ(at(7998).y, 2);
}

TEST_F(AcadOutline, RightAngleGetsOneMitrePointAndItsMirror) {
  const MplPoint pts[] = {{0, 0}, {10, 0}, {10, 10}};
  state_.startWidth = 4;
  efl_WidePolylineOutline(pts, &state_, 3);
  ASSERT_NE(state_.outline, nullptr);
  EXPECT_EQ(state_.outlineFront, 3);
  // Left of the first segment is y = -2, of the second x = 12: they meet at (12, -2).
  EXPECT_EQ(at(1).x, 12);
  EXPECT_EQ(at(1).y, -2);
  // Its mirror through the vertex (10, 0).
  EXPECT_EQ(at(7998).x, 8);
  EXPECT_EQ(at(7998).y, 2);
  // The last vertex has no following segment to meet, so its two points lie straight across the
  // line at 10 + 2 and 10 - 2.
  EXPECT_EQ(at(2).x, 12);
  EXPECT_EQ(at(2).y, 10);
  EXPECT_EQ(at(7997).x, 8);
  EXPECT_EQ(at(7997).y, 10);
}

TEST_F(AcadOutline, ParallelSegmentsKeepTheirEndPoints) {
  const MplPoint pts[] = {{0, 0}, {10, 0}, {20, 0}};
  state_.startWidth = 4;
  efl_WidePolylineOutline(pts, &state_, 3);
  // The offset lines of both segments coincide and have no single crossing, so the middle vertex
  // keeps the plain offset point instead of a mitre.
  EXPECT_EQ(at(1).x, 10);
  EXPECT_EQ(at(1).y, -2);
  EXPECT_EQ(at(2).x, 20);
  EXPECT_EQ(at(2).y, -2);
}

TEST_F(AcadOutline, TooManyPointsLeaveTheStateUnchanged) {
  std::vector<MplPoint> pts(4000);
  state_.startWidth = 4;
  efl_WidePolylineOutline(pts.data(), &state_, 4000);
  EXPECT_EQ(state_.outlineOn, 0);
  EXPECT_EQ(state_.outline, nullptr);
}

TEST_F(AcadOutline, TaperedStripsWiden) {
  const MplPoint pts[] = {{0, 0}, {100, 0}};
  // This call without points comes first, and the strip added afterwards still starts at slot 0.
  // Each end is then offset by half its own width, 2 at the start and 4 at the end.
  efl_WidePolylineOutline(pts, &state_, 0);
  state_.startWidth = 4;
  state_.endWidth = 8;
  efl_TaperSegmentOutline(pts, &state_, 2);
  EXPECT_EQ(state_.outlineFront, 2);
  EXPECT_EQ(at(0).y, -2);
  EXPECT_EQ(at(1).y, -4);
  EXPECT_EQ(at(7999).y, 2);
  EXPECT_EQ(at(7998).y, 4);
}

TEST(AcadLines, ThroughAndIntersect) {
  AcadLine a{}, b{};
  // A vertical line returns 1 and carries 1.7e308 as its slope. Intersecting must still work with
  // it: x = 5 meets y = x at (5, 5).
  EXPECT_EQ(efl_LineThrough(&a, 5, 0, 5, 10), 1);
  EXPECT_EQ(a.m, 1.7e308);
  EXPECT_EQ(efl_LineThrough(&b, 0, 0, 10, 10), 0);
  int32_t x = 0, y = 0;
  EXPECT_EQ(efl_IntersectLines(&a, &b, &x, &y), 0);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  AcadLine c{};
  // This line is y = x + 1, parallel to b, so there is no crossing and the result is -1.
  efl_LineThrough(&c, 0, 1, 10, 11);
  EXPECT_EQ(efl_IntersectLines(&b, &c, &x, &y), -1);
}

}  // namespace
}  // namespace tarvex::test
