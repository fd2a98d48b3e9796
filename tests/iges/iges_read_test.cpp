// The IGES reader on files written by the test builder: the scan (line ends,
// Start and Terminate records, the Global section's delimiters), the
// placement on the page, colours and line styles, the entity store's
// numbers and strings, the drawing engine's curves, transformations,
// instances and arrays, notes, annotations and hatching, the trace, and
// damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../import/import_fixture.h"
#include "iges_builder.h"
#include "tarvex27.h"

namespace tarvex::test {
namespace {

using E = IgesBuilder::Entity;

class Iges : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    igs_ResetState();
    ASSERT_NE(file_, nullptr);
    saved_ = {file_->igsInputAutoScale, file_->igsInputScaleFactor, file_->igsInputUnits};
    // Fixed scale 1 by default: model units are element units.
    file_->igsInputAutoScale = 0;
    file_->igsInputScaleFactor = 1.0;
    file_->igsInputUnits = 0;
  }
  void TearDown() override {
    file_->igsInputAutoScale = saved_.autoScale;
    file_->igsInputScaleFactor = saved_.factor;
    file_->igsInputUnits = saved_.units;
    igs_ResetState();
    ImportTest::TearDown();
  }

  int32_t read(const std::string& bytes, ElsData** out = nullptr, void** info = nullptr) {
    ElsData* layer = newLayer();
    EXPECT_NE(layer, nullptr);
    if (out != nullptr) *out = layer;
    Stream* s = streamOf(bytes, "drawing" + std::to_string(++n_) + ".igs");
    const int32_t r = IGES_ReadFile(layer, info, s);
    FLR_Close(s);
    return r;
  }

  static std::vector<PolylineElement*> polylines(ElsData* layer) {
    std::vector<PolylineElement*> out;
    for (ElementRecord* e : children(desc(layer)->root))
      if (e->type == ELT_POLYLINE) out.push_back(reinterpret_cast<PolylineElement*>(e));
    return out;
  }
  static std::vector<TextElement*> texts(ElsData* layer) {
    std::vector<TextElement*> out;
    for (ElementRecord* e : children(desc(layer)->root))
      if (e->type == ELT_TEXT) out.push_back(reinterpret_cast<TextElement*>(e));
    return out;
  }
  // Points in model units (scale 1, y offset = the drawing's height).
  struct Pt {
    double x, y;
  };
  static std::vector<Pt> pointsOf(const PolylineElement* p) {
    std::vector<Pt> out;
    for (uint32_t i = 0; i < p->count; ++i) out.push_back({p->points[i].x / 4096.0, p->points[i].y / 4096.0});
    return out;
  }

  struct Saved {
    int32_t autoScale;
    double factor;
    int32_t units;
  } saved_{};
  int n_ = 0;
};

std::string line(double x0, double y0, double x1, double y1) {
  char b[128];
  std::snprintf(b, sizeof b, "%g,%g,0.,%g,%g,0.", x0, y0, x1, y1);
  return b;
}

// ---- scan

TEST_F(Iges, LineEndsGiveTheRecordLength) {
  struct Row {
    const char* what;
    std::string end;
    bool last;
  };
  const Row rows[] = {{"CR LF", "\r\n", true}, {"LF", "\n", true},        {"none", "", true},
                      {"CR LF, last without", "\r\n", false}, {"LF, last without", "\n", false}};
  for (const Row& r : rows) {
    IgesBuilder b;
    b.lineEnd(r.end, r.last);
    b.add(E{110, line(0, 0, 10, 5)});
    ElsData* layer = nullptr;
    EXPECT_EQ(read(b.bytes(), &layer), 0) << r.what;
    const auto p = polylines(layer);
    ASSERT_EQ(p.size(), 1u) << r.what;
    EXPECT_EQ(p[0]->count, 2u) << r.what;
    EXPECT_EQ(desc(layer)->formatCode1, EFC_IGES) << r.what;
  }
}

TEST_F(Iges, NotAnIgesFileLeavesTheLayerUntouched) {
  IgesBuilder b;
  b.add(E{110, line(0, 0, 1, 1)});
  std::string bytes = b.bytes();
  std::string noStart = bytes;
  noStart[72] = 'X';
  // A file that starts as IGES but is cut before its Terminate record is
  // damaged: the document manager reports it (-6401), which no one would
  // for -1.
  std::string noTerminate = bytes.substr(0, bytes.size() - 81);
  const std::pair<std::string, int32_t> rows[] = {
      {noStart, -1}, {noTerminate, EFL_ERR_DAMAGED}, {std::string("S      1\n"), -1}, {std::string(), -1}};
  for (const auto& [x, code] : rows) {
    ElsData* layer = nullptr;
    EXPECT_EQ(read(x, &layer), code);
    EXPECT_TRUE(children(desc(layer)->root).empty());
    EXPECT_EQ(EGF_GetDashRecordByName(desc(layer)->dashTable, "Phantom"), nullptr);  // no line style installed
  }
}

// Surfaces and solids have no drawing: each independent one is counted by
// its kind in the register of things not shown; the curves that bound them
// (dependent entities) are not counted, and a line beside them is drawn.
TEST_F(Iges, SurfacesAndSolidsAreCountedAsNotShown) {
  IgesBuilder b;
  E bound{110, line(0, 0, 1, 1)};
  bound.status = 10000;  // physically dependent
  const int edge = b.add(bound);
  b.add(E{144, std::to_string(edge) + ",0,0,0"});
  b.add(E{144, std::to_string(edge) + ",0,0,0"});
  b.add(E{186, std::to_string(edge) + ",1,0"});
  b.add(E{110, line(0, 0, 10, 5)});
  efl_ResetMissingItems();
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  EXPECT_EQ(polylines(layer).size(), 1u) << "the line, and not the dependent edge";
  std::map<std::string, uint32_t> counted;
  for (const MissingItem* m = efl_GetMissingItems(); m != nullptr; m = m->next) {
    EXPECT_EQ(m->msgid, 1069u);
    counted[m->name] = m->count;
  }
  EXPECT_EQ(counted,
            (std::map<std::string, uint32_t>{{"Trimmed Surface (144)", 2}, {"Manifold Solid B-Rep Object (186)", 1}}));
  efl_ResetMissingItems();
}

TEST_F(Iges, GlobalDelimitersApplyFromTheThirdParameter) {
  IgesBuilder b;
  b.delimiters(';', '/');
  b.add(E{110, "1.5D1;0.;0.;3;2.;0."});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  const auto pts = pointsOf(p[0]);
  // 1.5D1 is 15; the integer 3 in a real cell 3.0.
  EXPECT_DOUBLE_EQ(pts[0].x, 15.0);
  EXPECT_DOUBLE_EQ(pts[1].x, 3.0);
}

TEST_F(Iges, FitToThePageWithoutARaster) {
  file_->igsInputAutoScale = 1;
  IgesBuilder b;
  b.add(E{110, line(10, 20, 210, 70)});
  ElsData* layer = nullptr;
  void* info = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer, &info), 0);
  ASSERT_NE(info, nullptr);
  auto* c = static_cast<ACADinfo*>(info);
  // The extents include the origin (every pass ends with a move there): 210
  // wide, 52800 / 210 per unit.
  EXPECT_DOUBLE_EQ(c->xScale, 52800.0 / 210);
  EXPECT_DOUBLE_EQ(c->yScale, 52800.0 / 210);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  // Left edge of the extents (x 0) at page x 0; top (y 70) at page y 0.
  EXPECT_NEAR(p[0]->points[1].y / 4096.0, 0.0, 1e-6);
  EXPECT_NEAR(p[0]->points[1].x / 4096.0, 52800.0, 1.0);
  RMM_Free(info);
}

TEST_F(Iges, TwoHundredUnitsWideScaleBy264) {
  file_->igsInputAutoScale = 1;
  IgesBuilder b;
  b.add(E{110, line(0, -50, 200, 0)});
  ElsData* layer = nullptr;
  void* info = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer, &info), 0);
  auto* c = static_cast<ACADinfo*>(info);
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c->xScale, 264.0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->points[0].x, 0);       // left edge at page x 0
  EXPECT_EQ(p[0]->points[1].y, 0);       // top edge (y 0) at page y 0
  EXPECT_EQ(p[0]->points[1].x, 52800 * 4096);
  RMM_Free(info);
}

TEST_F(Iges, ASecondReadWithoutInfoReusesTheContext) {
  IgesBuilder b;
  b.add(E{110, line(0, 0, 5, 5)});
  void* first = nullptr;
  ASSERT_EQ(read(b.bytes(), nullptr, nullptr), 0);  // the reader keeps its context
  ASSERT_EQ(read(b.bytes(), nullptr, &first), 0);   // and hands it over now
  ASSERT_NE(first, nullptr);
  void* second = nullptr;
  ASSERT_EQ(read(b.bytes(), nullptr, &second), 0);  // a new one after the hand-over
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  RMM_Free(first);
  RMM_Free(second);
}

TEST_F(Iges, ColoursAndLineStyles) {
  struct Row {
    int colour;
    uint32_t expected;
  };
  IgesBuilder b;
  const Row rows[] = {{1, 0xFFFFFF}, {8, 0xFFFFFF}, {2, 0xFF0000}, {3, 0x00FF00}, {4, 0x0000FF},
                      {5, 0xFFFF00}, {6, 0xFF00FF}, {7, 0x00FFFF}, {0, 0xFFFFFF}};
  for (const Row& r : rows) {
    E e{110, line(0, 0, 1, 1)};
    e.colour = r.colour;
    b.add(e);
  }
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), std::size(rows));
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i]->colour, rows[i].expected) << rows[i].colour;
  // The nine styles are in the dash table; a dashed line takes the second.
  int styles = 0;
  for (DashRecord* d = desc(layer)->dashTable; d != nullptr; d = d->next) ++styles;
  EXPECT_GE(styles, 9);
  IgesBuilder c;
  E dashed{110, line(0, 0, 1, 1)};
  dashed.lineFont = 2;
  c.add(dashed);
  E blanked{110, line(0, 0, 2, 2)};
  blanked.lineFont = 2;
  blanked.status = 1000000;  // blanked: drawn, solid
  c.add(blanked);
  ASSERT_EQ(read(c.bytes(), &layer), 0);
  const auto q = polylines(layer);
  ASSERT_EQ(q.size(), 2u);
  const DashRecord* dash = EGF_GetDashRecordByName(desc(layer)->dashTable, "Strichpunktiert");
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(q[0]->style & 0xFF, static_cast<uint32_t>(dash->style));
  const DashRecord* solid = EGF_GetDashRecordByName(desc(layer)->dashTable, "Deckend");
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(q[1]->style & 0xFF, static_cast<uint32_t>(solid->style));
}

// ---- store

// Numbers and strings as the store reads them: a D exponent, a real written
// as an integer and an integer written as a real, an empty parameter before
// the record's end, a Hollerith string holding both delimiters, a View of
// scale 0.
TEST_F(Iges, TheStoreReadsNumbersAndStrings) {
  IgesBuilder b;
  // Line: 1.5D3 read as 1500; "3" in a real cell is 3.0.
  b.add(E{110, "1.5D3,0.,0.,3,2.,0."});
  // A note whose text holds the delimiters; NC written "4." (an integer
  // cell read from a real).
  b.add(E{212, "1,4.,4.,1.,1,1.5707963,0.,0,0,10.,10.,0.,4Ha,b;"});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_DOUBLE_EQ(pointsOf(p[0])[0].x, 1500.0);
  EXPECT_DOUBLE_EQ(pointsOf(p[0])[1].x, 3.0);
  const auto t = texts(layer);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_STREQ(t[0]->text, "a,b;");
}

TEST_F(Iges, AViewOfScaleZeroDrawsAtScaleOne) {
  IgesBuilder b;
  const int view = b.add(E{410, "1,0.,0,0,0,0,0,0"});
  b.add(E{110, line(0, 0, 10, 0)});
  (void)view;
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(pointsOf(p[0])[1].x - pointsOf(p[0])[0].x, 10.0, 1e-9);
}

// A spline of three segments has four coefficient blocks: the last holds
// the end point the drawing ends at.
TEST_F(Iges, ASplineEndsAtItsTerminateBlock) {
  IgesBuilder b;
  b.add(E{112,
          "3,1,2,3,0.,1.,2.,3.,"
          "0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,"
          "1.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,"
          "2.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,"
          "7.,0.,0.,0.,5.,0.,0.,0.,0.,0.,0.,0."});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 3u);
  const Pt end = pointsOf(p[2]).back();
  const Pt start = pointsOf(p[0]).front();
  EXPECT_NEAR(end.x - start.x, 7.0, 1e-9);   // the terminate block's x
  EXPECT_NEAR(start.y - end.y, 5.0, 1e-9);   // and y (page y grows down)
}

// Spacing and the units of hatch pattern 19: an intercharacter-spacing
// property of 50 spaces stroked characters by half a glyph cell; pattern 19
// in a file of millimetres hatches at 0.0635.
TEST_F(Iges, SpacingPropertyAndMillimetreHatch) {
  {
    IgesBuilder b;
    const int spacing = b.add(E{406, "1,50.", 18});
    E note{212, "1,2,2.,1.,1,1.5707963,0.,1,0,0.,0.,0.,2HII"};  // mirrored: stroked
    note.properties = {spacing};
    b.add(note);
    ElsData* layer = nullptr;
    ASSERT_EQ(read(b.bytes(), &layer), 0);
    const auto p = polylines(layer);
    // "I" is one stroke in its cell: the strokes stand a cell's width (21
    // width units of WT / NC / 21) and 21 spacing units (half the height
    // unit each, HT / 21) apart: 1 + 0.5, leftwards as the text is
    // mirrored.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(pointsOf(p[0])[0].x - pointsOf(p[1])[0].x, 1.5, 1e-6);
  }
  {
    IgesBuilder b;
    E boundary{106, "1,5,0.,0.,0.,1.,0.,1.,1.,0.,1.,0.,0."};
    boundary.form = 63;
    boundary.status = 10000;
    const int bd = b.add(boundary);
    b.add(E{230, std::to_string(bd) + ",19,0.,0.01,0.,1.,0.,0"});
    ElsData* layer = nullptr;
    ASSERT_EQ(read(b.bytes(), &layer), 0);  // the builder's file says MM (units flag 2)
    // 1 unit across at 0.0635 apart: 16 lines (0.01, 0.0735, ... 0.9625).
    EXPECT_EQ(polylines(layer).size() - 1, 16u);
  }
}

// ---- engine

TEST_F(Iges, ArcsAreCutIntoTheirSteps) {
  IgesBuilder b;
  b.add(E{100, "0.,0.,0.,1.,0.,1.,0."});     // full circle, radius 1
  b.add(E{100, "0.,5.,5.,5.1,5.,5.,5.1"});   // quarter circle, radius 0.1
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_LE(p[0]->count, 66u);  // one move, at most 65 draws
  EXPECT_GE(p[0]->count, 65u);
  // Every point lies on the circle (found from the points' box).
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const Pt& q : pointsOf(p[0])) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  for (const Pt& q : pointsOf(p[0])) EXPECT_NEAR(std::hypot(q.x - (x0 + x1) / 2, q.y - (y0 + y1) / 2), 1.0, 1e-3);
  EXPECT_GE(p[1]->count, 13u);  // 12 steps of the sweep, and the end point
  EXPECT_LE(p[1]->count, 14u);
}

TEST_F(Iges, UnboundedLinesAndPointsDrawNothing) {
  IgesBuilder b;
  E ray{110, line(0, 0, 1, 1)};
  ray.form = 1;
  b.add(ray);
  E unbounded{110, line(0, 0, 1, 1)};
  unbounded.form = 2;
  b.add(unbounded);
  b.add(E{116, "500.,500.,0.,0"});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  EXPECT_TRUE(polylines(layer).empty());
}

TEST_F(Iges, AMatrixTurnsItsEntity) {
  IgesBuilder b;
  const int m = b.add(E{124, "0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0."});  // 90 degrees about z
  E l{110, line(0, 0, 10, 0)};
  l.matrix = m;
  b.add(l);
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  const auto pts = pointsOf(p[0]);
  // (10, 0) turned counter-clockwise is (0, 10): ten units up the page.
  EXPECT_NEAR(pts[1].x - pts[0].x, 0.0, 1e-6);
  EXPECT_NEAR(pts[0].y - pts[1].y, 10.0, 1e-6);
}

TEST_F(Iges, ColourDefinitionsByTheirMix) {
  IgesBuilder b;
  const int yellow = b.add(E{314, "60.,70.,10.,6Hyellow"});
  E l{110, line(0, 0, 1, 1)};
  l.colour = -yellow;
  b.add(l);
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->colour, 0xFFFF00u);
}

TEST_F(Iges, ASplineOfTwoSegments) {
  // x = t, y = t*t on [0, 1] and [1, 2]; the terminate block holds (2, 4).
  IgesBuilder b;
  b.add(E{112,
          "3,1,2,2,0.,1.,2.,"
          "0.,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.,"
          "1.,1.,0.,0.,1.,2.,1.,0.,0.,0.,0.,0.,"
          "2.,0.,0.,0.,4.,0.,0.,0.,0.,0.,0.,0."});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  // One polyline for each segment: 66 points (a move, 65 draws), the end
  // point added to the last.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]->count, 66u);
  EXPECT_EQ(p[1]->count, 67u);
  const auto last = pointsOf(p[1]).back();
  EXPECT_NEAR(last.x, 2.0, 1e-6);
}

TEST_F(Iges, SubfigureMembersAreDrawnOncePerInstance) {
  IgesBuilder b;
  E member{110, line(0, 0, 1, 0)};
  member.status = 10000;  // subordinate: only through its definition
  const int l = b.add(member);
  const int def = b.add(E{308, "0,3Hsub,1," + std::to_string(l)});
  b.add(E{408, std::to_string(def) + ",10.,0.,0.,1."});
  b.add(E{408, std::to_string(def) + ",20.,0.,0.,2."});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(pointsOf(p[0])[0].x, 10.0, 1e-6);
  EXPECT_NEAR(pointsOf(p[1])[1].x - pointsOf(p[1])[0].x, 2.0, 1e-6);  // scaled by 2
}

// A network subfigure definition (its record goes on after the entity list
// with its text, name, type and connect points) drawn through an instance.
TEST_F(Iges, NetworkSubfiguresAreDrawnThroughTheirInstances) {
  IgesBuilder b;
  E member{110, line(0, 0, 1, 0)};
  member.status = 10000;
  const int l = b.add(member);
  const int def = b.add(E{320, "0,3Hnet,1," + std::to_string(l) + ",0,1HN,0,0"});
  b.add(E{420, std::to_string(def) + ",5.,0.,0.,2.,2.,2.,0,1HA,0,0"});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(pointsOf(p[0])[1].x - pointsOf(p[0])[0].x, 2.0, 1e-9);
}

TEST_F(Iges, ArraysByTheirPositionLists) {
  IgesBuilder b;
  E member{110, line(0, 0, 1, 0)};
  member.status = 10000;
  const int l = b.add(member);
  const int def = b.add(E{308, "0,3Hsub,1," + std::to_string(l)});
  // 3 x 2 positions, list {2} with the do-don't flag 1: five drawn.
  b.add(E{412, std::to_string(def) + ",1.,0.,0.,0.,3,2,10.,10.,0.,1,1,2"});
  // A circular array of 4, list {1, 3} flag 0: two drawn.
  b.add(E{414, std::to_string(def) + ",4,0.,0.,0.,50.,0.,1.5707963,2,0,1,3"});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  EXPECT_EQ(polylines(layer).size(), 7u);
}

TEST_F(Iges, ACycleOfInstancesEnds) {
  IgesBuilder b;
  // Entity 1: a definition whose member is the instance 3, which names 1.
  const int def = b.add(E{308, "0,4Hloop,1,3"});
  b.add(E{408, std::to_string(def) + ",1.,0.,0.,1."});
  b.add(E{110, line(0, 0, 1, 1)});
  ElsData* layer = nullptr;
  EXPECT_EQ(read(b.bytes(), &layer), 0);
  EXPECT_EQ(polylines(layer).size(), 1u);
}

// ---- notes

// The slant angle measures the characters against their base line: a right
// angle (or none given, the standard's default) is upright, 75 degrees
// leans them 15 degrees forward; the text element's second angle holds the
// lean, which turns the characters on the screen.
TEST_F(Iges, NoteSlantIsTheLeanFromUpright) {
  IgesBuilder b;
  b.add(E{212, "1,4,4.,1.,1,1.5707963,0.,0,0,10.,10.,0.,4HNote"});
  b.add(E{212, "1,4,4.,1.,1,,0.,0,0,10.,20.,0.,4HNote"});
  b.add(E{212, "1,4,4.,1.,1,1.3089969,0.,0,0,10.,30.,0.,4HNote"});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto t = texts(layer);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->attr.extraAngle, 0);
  EXPECT_EQ(t[1]->attr.extraAngle, 0);
  EXPECT_NEAR(t[2]->attr.extraAngle, -150, 1);
}

// A note's box stands on its base line: the text element, placed by its
// top left corner, lies the box height above the start point (where a line
// drawn at that height lies), also for a note turned by 90 degrees.
TEST_F(Iges, NoteStandsOnItsBaseLine) {
  IgesBuilder b;
  b.add(E{110, line(0, 14, 10, 14)});
  b.add(E{212, "1,4,4.,4.,1,1.5707963,0.,0,0,0.,10.,0.,4HNote"});
  b.add(E{110, line(16, 30, 16, 40)});
  b.add(E{212, "1,4,4.,4.,1,1.5707963,1.5707963,0,0,20.,30.,0.,4HNote"});
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto t = texts(layer);
  const auto p = polylines(layer);
  ASSERT_EQ(t.size(), 2u);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(t[0]->position.x, p[0]->points[0].x);
  EXPECT_EQ(t[0]->position.y, p[0]->points[0].y) << "the top of the box, above the base line";
  EXPECT_NEAR(t[1]->position.x, p[1]->points[0].x, 1);
  EXPECT_NEAR(t[1]->position.y, p[1]->points[0].y, 1);
}

TEST_F(Iges, NotesBecomeTextsOrStrokes) {
  IgesBuilder b;
  // NC, WT, HT, FC, SL, A, M, VH, XS, YS, ZS, text.
  b.add(E{212, "1,4,4.,1.,1001,1.5707963,0.,0,0,10.,10.,0.,4HNote"});
  b.add(E{212, "1,2,2.,1.,5,1.5707963,0.,0,1,30.,10.,0.,2HUp"});
  b.add(E{212, "1,1,1.,1.,1,1.5707963,0.,1,0,50.,10.,0.,1HA"});   // mirrored: strokes
  b.add(E{212, "1,4,4.,1.,2001,1.5707963,0.,1,0,60.,10.,0.,4Habcd"});  // Kanji: nothing
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto t = texts(layer);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_STREQ(t[0]->attr.faceName, "igs1001");
  EXPECT_STREQ(t[0]->text, "Note");
  EXPECT_STREQ(t[1]->attr.faceName, "igs1");
  EXPECT_EQ(t[1]->attr.rotation, -900);
  // Upright characters (a slant of a right angle against the base line):
  // the horizontal note's characters are not turned against their base
  // line; the vertical one's are turned back upright against its base line
  // running down.
  EXPECT_EQ(t[0]->attr.rotation, 0);
  EXPECT_EQ(t[0]->attr.extraAngle, 0);
  EXPECT_EQ(t[1]->attr.extraAngle, 900);
  // The mirrored "A": two strokes (the legs, the bar) running right to
  // left from its start.
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 2u);
  for (const auto* q : p)
    for (const Pt& pt : pointsOf(q)) EXPECT_LE(pt.x, 50.0 + 1e-9);
}

TEST_F(Iges, UnderscoreRunsUnderItsCharacters) {
  IgesBuilder b;
  const int prop = b.add(E{406, "4,1,1,2,4", 34});
  E note{212, "1,10,5.,1.,1,1.5707963,0.,0,0,0.,0.,0.,10HABCDEFGHIJ"};
  note.properties = {prop};
  b.add(note);
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  const auto pts = pointsOf(p[0]);
  EXPECT_NEAR(pts[0].x, 0.5, 1e-9);
  EXPECT_NEAR(pts[1].x, 2.0, 1e-9);
  EXPECT_NEAR(pts[0].y, pts[1].y, 1e-9);
}

// ---- annotations

TEST_F(Iges, LeadersByForm) {
  IgesBuilder b;
  // N, arrow height, width, ZT, head, segment ends.
  E none{214, "1,1.,0.1,0.,0.,0.,10.,0."};
  none.form = 4;
  b.add(none);
  E triangle{214, "1,1.,0.1,0.,0.,20.,10.,20."};
  triangle.form = 3;
  b.add(triangle);
  E origin{214, "1,1.,0.1,0.,0.,40.,10.,40."};
  origin.form = 12;
  b.add(origin);
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  // Form 4: the line only; form 3: the line and 30 strokes; form 12: the
  // line and a circle.
  size_t strokes = 0, lines = 0, circles = 0;
  for (const auto* q : p) {
    const auto pts = pointsOf(q);
    const double y = -pts[0].y;
    if (q->count == 2 && std::fabs(pts[0].y - pts[1].y) < 1e-9) ++lines;
    if (q->count == 2 && std::fabs(pts[0].y - pts[1].y) > 1e-9) ++strokes;
    if (q->count > 10) ++circles;
    (void)y;
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(strokes, 30u);
  EXPECT_EQ(circles, 1u);
}

TEST_F(Iges, ABasicDimensionEndsWithItsBox) {
  IgesBuilder b;
  E text{212, "1,2,2.,1.,1,1.5707963,0.,0,0,5.,5.,0.,2H10"};
  text.status = 10000;  // drawn through its dimension only
  const int note = b.add(text);
  const int box = b.add(E{406, "8,4.,4.,9.,4.,9.,7.,4.,7.", 31});
  E dim{216, std::to_string(note) + ",0,0,0,0"};
  dim.properties = {box};
  b.add(dim);
  ElsData* layer = nullptr;
  ASSERT_EQ(read(b.bytes(), &layer), 0);
  const auto p = polylines(layer);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->count, 5u);  // closed rectangle
  EXPECT_EQ(texts(layer).size(), 1u);
}

TEST_F(Iges, HatchPatterns) {
  struct Row {
    int pattern;
    size_t hatch;  // hatch lines drawn over a 10 x 10 square at distance 1
  };
  // Lines at 0 degrees through the reference point (0, 0.5) every 1 across
  // the square: 10 of them; pattern 2 leaves every third out.
  // Pattern 16 adds the perpendicular family: 9 more (the two along the
  // square's sides meet it in one point only).
  const Row rows[] = {{0, 0}, {1, 10}, {2, 7}, {16, 19}};
  for (const Row& r : rows) {
    IgesBuilder b;
    E boundary{106, "1,5,0.,0.,0.,10.,0.,10.,10.,0.,10.,0.,0."};
    boundary.form = 63;
    boundary.status = 10000;
    const int bd = b.add(boundary);
    b.add(E{230, std::to_string(bd) + "," + std::to_string(r.pattern) + ",0.,0.5,0.,1.,0.,0"});
    ElsData* layer = nullptr;
    ASSERT_EQ(read(b.bytes(), &layer), 0) << r.pattern;
    const auto p = polylines(layer);
    // The boundary, then one polyline per hatch segment.
    ASSERT_GE(p.size(), 1u) << r.pattern;
    EXPECT_EQ(p.size() - 1, r.hatch) << r.pattern;
  }
}

// ---- trace

TEST_F(Iges, TheTraceWhenOn) {
  IgesBuilder b;
  for (int i = 0; i < 25; ++i) b.add(E{110, line(i, 0, i, 1)});
  igs_SetTrace(1);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(read(b.bytes()), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  igs_SetTrace(0);
  size_t lastDe = 0;
  for (size_t at = out.find("The last DE number in '"); at != std::string::npos;
       at = out.find("The last DE number in '", at + 1))
    ++lastDe;
  EXPECT_EQ(lastDe, 2u);
  EXPECT_NE(out.find("' is 49\n"), std::string::npos);
  size_t fetched = 0;
  for (size_t at = err.find("\tDE = "); at != std::string::npos; at = err.find("\tDE = ", at + 1)) ++fetched;
  EXPECT_EQ(fetched, 50u);  // 25 entities in each pass
  EXPECT_NE(err.find("\tDE =      1\r"), std::string::npos);
  // Off by default: nothing.
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(read(b.bytes()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---- damaged files

TEST_F(Iges, DamagedFilesEndCleanly) {
  IgesBuilder b;
  b.add(E{110, line(0, 0, 1, 1)});
  b.add(E{212, "1,4,4.,1.,1,1.5707963,0.,0,0,10.,10.,0.,4HNote"});
  b.add(E{126, "2,2,0,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,0.,0.,0.,1.,0.,0.,1."});
  const std::string good = b.bytes();
  struct Row {
    const char* what;
    std::string bytes;
  };
  std::string hugeCount = good;
  IgesBuilder c;
  c.add(E{102, "2000000000,1,1,1"});
  c.add(E{106, "1,2000000000,0.,1.,1."});
  c.add(E{212, "99999999,1,1.,1.,1,0.,0.,0,0,0.,0.,0.,99999H"});
  c.add(E{126, "99999999,3,0,0,1,0,0.,1."});
  c.add(E{412, "1,1.,0.,0.,0.,100000,100000,1.,1.,0.,0,0"});
  c.add(E{112, "3,1,2,2000000000,0."});
  c.add(E{112, "3,1,2,2147483647,0."});  // the largest count: one more break point overflows an int
  const Row rows[] = {
      {"a cut file", good.substr(0, good.size() * 2 / 3) + good.substr(good.size() - 81)},
      {"counts beyond the file", c.bytes()},
      {"Terminate counts beyond the file", good.substr(0, good.size() - 81) +
                                               "S      1G      4D9999999P9999999" + std::string(41, ' ') + "T      1\n"},
  };
  for (const Row& r : rows) {
    ElsData* layer = nullptr;
    const int32_t result = read(r.bytes, &layer);
    EXPECT_TRUE(result == 0 || result == -1 || result == -6403 || result == EFL_ERR_DAMAGED)
        << r.what << ": " << result;
  }
}

}  // namespace
}  // namespace tarvex::test

// ---- files Open CASCADE writes

namespace tarvex::test {
namespace {

#ifdef TARVEX_OCCT_IGES
struct OcctReading {
  std::vector<std::vector<std::pair<double, double>>> edges;
  double box[4] = {};
};

OcctReading occtRead(const std::string& path) {
  OcctReading r;
  const ToolResult out = runTool({TARVEX_OCCT_IGES, "read", path});
  std::istringstream in(out.out);
  std::string word;
  while (in >> word) {
    if (word == "edge") {
      int n = 0;
      in >> n;
      r.edges.emplace_back();
    } else if (word == "p") {
      double x = 0, y = 0;
      in >> x >> y;
      if (!r.edges.empty()) r.edges.back().push_back({x, y});
    } else if (word == "box") {
      in >> r.box[0] >> r.box[1] >> r.box[2] >> r.box[3];
    }
  }
  return r;
}

// The distance of a point to a polyline.
double distanceTo(const std::vector<std::pair<double, double>>& line, double x, double y) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double ax = line[i].first, ay = line[i].second, bx = line[i + 1].first, by = line[i + 1].second;
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
  }
  return best;
}

TEST_F(Iges, CurvesOpenCascadeWritesLieOnItsCurves) {
  for (const char* kind : {"line", "circle", "arc", "ellipse", "bspline", "all"}) {
    const std::string path = dir_ / (std::string(kind) + ".igs");
    ASSERT_EQ(runTool({TARVEX_OCCT_IGES, "write", kind, path}).status, 0) << kind;
    const OcctReading occt = occtRead(path);
    ASSERT_FALSE(occt.edges.empty()) << kind;
    ElsData* layer = nullptr;
    void* info = nullptr;
    ASSERT_EQ(read(readFile(path), &layer, &info), 0) << kind;
    ASSERT_NE(info, nullptr);
    const auto* c = static_cast<ACADinfo*>(info);
    const auto lines = polylines(layer);
    ASSERT_EQ(lines.size(), occt.edges.size()) << kind << ": one polyline for each curve";
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const PolylineElement* p : lines) {
      // Back through the returned context into model units.
      std::vector<std::pair<double, double>> pts;
      for (uint32_t i = 0; i < p->count; ++i) {
        const double x = (p->points[i].x / 4096.0 - c->xOffset) / c->xScale;
        const double y = (c->yOffset - p->points[i].y / 4096.0) / c->yScale;
        pts.push_back({x, y});
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
      double best = 1e300;
      for (const auto& edge : occt.edges) {
        double worst = 0;
        for (const auto& [x, y] : pts) worst = std::max(worst, distanceTo(edge, x, y));
        best = std::min(best, worst);
      }
      EXPECT_LT(best, 1e-3) << kind << ": every point on Open CASCADE's curve, within a thousandth of a dot";
    }
    // The drawing's box: Open CASCADE's, within the chord of the steps and a dot.
    EXPECT_NEAR(x0, occt.box[0], 1.0) << kind;
    EXPECT_NEAR(y0, occt.box[1], 1.0) << kind;
    EXPECT_NEAR(x1, occt.box[2], 1.0) << kind;
    EXPECT_NEAR(y1, occt.box[3], 1.0) << kind;
    RMM_Free(info);
  }
}
#endif

}  // namespace
}  // namespace tarvex::test

namespace tarvex::test {
namespace {

// Files of another project's tests (skipped without the shared corpus).
TEST_F(Iges, CorpusFiles) {
  const std::string dir = corpusRoot() + "/pyiges-iges";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  struct Row {
    const char* name;
    size_t polylines;
  };
  // example-arcs: its group's arc, B-spline and conic, the conic's 5,679
  // points (its steps of asin(1/64 / ((a + b) / 4))) in two polylines, the
  // second going on from the first's last point at the 4,005 points a
  // polyline holds; sample: points and an attribute table, nothing drawn;
  // impeller: surfaces only.
  const Row rows[] = {{"example-arcs.iges", 4}, {"sample.igs", 0}, {"impeller.igs", 0}};
  for (const Row& r : rows) {
    ElsData* layer = nullptr;
    EXPECT_EQ(read(readFile(dir + "/" + r.name), &layer), 0) << r.name;
    EXPECT_EQ(polylines(layer).size(), r.polylines) << r.name;
    EXPECT_TRUE(texts(layer).empty()) << r.name;
  }
#ifdef TARVEX_OCCT_IGES
  // The arcs file's curves lie on Open CASCADE's reading of them.
  const OcctReading occt = occtRead(dir + "/example-arcs.iges");
  ElsData* layer = nullptr;
  void* info = nullptr;
  ASSERT_EQ(read(readFile(dir + "/example-arcs.iges"), &layer, &info), 0);
  const auto* c = static_cast<ACADinfo*>(info);
  ASSERT_NE(c, nullptr);
  const auto lines = polylines(layer);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2]->count, 4005u);
  EXPECT_EQ(lines[2]->points[4004].x, lines[3]->points[0].x);
  EXPECT_EQ(lines[2]->points[4004].y, lines[3]->points[0].y);
  for (const PolylineElement* p : lines) {
    double best = 1e300;
    for (const auto& edge : occt.edges) {
      double worst = 0;
      for (uint32_t i = 0; i < p->count; ++i) {
        const double x = (p->points[i].x / 4096.0 - c->xOffset) / c->xScale;
        const double y = (c->yOffset - p->points[i].y / 4096.0) / c->yScale;
        worst = std::max(worst, distanceTo(edge, x, y));
      }
      best = std::min(best, worst);
    }
    EXPECT_LT(best, 1e-3);
  }
  RMM_Free(info);
#endif
}

}  // namespace
}  // namespace tarvex::test

namespace tarvex::test {
namespace {

#ifdef TARVEX_OCCT_IGES
// The dispatcher finds Open CASCADE's files by the probe chain (code 21)
// and reads them through the reader.
TEST_F(Iges, TheDispatcherReadsOpenCascadeFiles) {
  const std::string path = dir_ / "occt.igs";
  ASSERT_EQ(runTool({TARVEX_OCCT_IGES, "write", "all", path}).status, 0);
  Stream* s = openRead("occt.igs");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EFL_DetermineEditFile(s, path.c_str()), EFC_IGES);
  FLR_Close(s);
  ElsData* layer = newLayer();
  s = openRead("occt.igs");
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  EXPECT_EQ(desc(layer)->formatCode1, EFC_IGES);
  EXPECT_EQ(polylines(layer).size(), 5u);
}
#endif

}  // namespace
}  // namespace tarvex::test

