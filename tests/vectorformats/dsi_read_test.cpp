// DSI-DWG reading: the probe, the frame of a read (target, context slot,
// default fit, memory check, register of unsupported records), and the
// record loop's elements (figures joined from segments, fills, arcs and
// ellipses, arrows, texts, colours, widths) from files the builder writes
// with IEEE and MBF floats; files that end early or lie about their count.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "../elements/draw_canvas.h"
#include "dsi_builder.h"
#include "vec_fixture.h"

// The file's helpers and tests live in the builder's namespace: its names
// come before those of other test files compiled in the same translation unit.
namespace tarvex::test::dsib {
namespace {

// Where the test context (100 dots per unit, no offset) puts a point.
int32_t DsiReadX(double x) { return static_cast<int32_t>(std::trunc((100 * x - 1) * 4096 + 0.5)); }
int32_t DsiReadY(double y) { return static_cast<int32_t>(std::trunc((-100 * y - 1) * 4096 + 0.5)); }

class DsiDwg : public VecTest {
 protected:
  // Reads the drawing into a new layer with the test context.
  Elements read(const std::string& bytes, int32_t* status = nullptr) {
    layer_ = newLayer();
    void* slot = context(100, 100);
    const int32_t r = readBytes(EFL_ReadDSIDWGFile, layer_, bytes, &slot);
    if (status != nullptr) *status = r;
    else EXPECT_EQ(r, 0);
    return elementsOf(layer_);
  }
  ElsData* layer_ = nullptr;
};

int32_t probe(const std::string& bytes) {
  Stream* s = nullptr;
  EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
  const int32_t r = EFL_isDSIDWGFile(s);
  FLR_Close(s);
  return r;
}

TEST_F(DsiDwg, ProbeTakesTheCountAndTheFirstTenUnits) {
  Drawing lines;
  for (int i = 0; i < 12; ++i) lines.add(segment(0, 0, 1, 1));
  Drawing badEleventh = lines;
  Rec bad;
  bad.code = 77;
  Drawing eleven;
  for (int i = 0; i < 9; ++i) eleven.add(segment(0, 0, 1, 1));
  eleven.add(bad);
  Drawing badThird;
  badThird.add(segment(0, 0, 1, 1)).add(bad);
  Drawing text;
  text.add(segment(0, 0, 1, 1)).add(dsib::text(0, 0, 1, 1, 2), "AB");
  const std::string cut = text.bytes().substr(0, 64 * 3 + 10);
  struct Row {
    const char* what;
    std::string bytes;
    int32_t expected;
  };
  const Row rows[] = {
      {"lines", lines.bytes(), 1},
      {"lines, MBF", lines.bytes(true), 1},
      {"count 0", lines.bytes(false, 0), 0},
      {"negative count", lines.bytes(false, -5), 0},
      {"count above 2^32", lines.bytes(false, 5e9), 0},
      {"count 0.5", lines.bytes(false, 0.5), 0},
      {"bad code in unit 11", eleven.bytes(), 1},
      {"bad code in unit 3", badThird.bytes(), 0},
      {"text with its block", text.bytes(), 1},
      {"text block cut short", cut, 0},
      {"header only", Drawing().bytes(), 1},
      {"under one unit", std::string(63, '\0'), 0},
      {"nothing", "", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(probe(r.bytes), r.expected) << r.what << " " << r.bytes.size();
}

TEST_F(DsiDwg, UnitElevenIsReadAndNotedAsUndefined) {
  Drawing d;
  for (int i = 0; i < 9; ++i) d.add(segment(0, 0, 1, 1));
  Rec bad;
  bad.code = 77;
  d.add(bad);
  ASSERT_EQ(probe(d.bytes()), 1);
  login();
  const Elements e = read(d.bytes());
  EXPECT_EQ(e.lines.size(), 9u);
  const MissingItem* m = efl_GetMissingItems();
  EXPECT_EQ(m, nullptr) << "the register was logged and emptied";
  EXPECT_NE(log().find("Undefined entity: 77"), std::string::npos) << log();
}

TEST_F(DsiDwg, LayerWithoutDescriptorLogs1050) {
  login();
  ElsData* layer = bareLayer();
  ASSERT_NE(layer, nullptr);
  Drawing d;
  d.add(segment(0, 0, 1, 1));
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, layer, d.bytes(), nullptr), -1);
  EXPECT_EQ(readBytes(EFL_ReadDSIFile, layer, d.bytes(), nullptr), -1);
  EXPECT_NE(log().find("Deskriptor ist NULL"), std::string::npos) << log();
  EXPECT_EQ(desc(layer), nullptr);
}

TEST_F(DsiDwg, ContextSlots) {
  Drawing d;
  d.add(segment(0, 0, 1, 1));
  // No slot: a context of the read's own.
  ElsData* a = newLayer();
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, a, d.bytes(), nullptr), 0);
  EXPECT_EQ(elementsOf(a).lines.size(), 1u);
  // A slot holding null gets the context made with code 4.
  ElsData* b = newLayer();
  void* slot = nullptr;
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, b, d.bytes(), &slot), 0);
  ASSERT_NE(slot, nullptr);
  adopt(slot);
  EXPECT_NE(static_cast<ACADinfo*>(slot)->xScale, 0);
  // A context handed in is used as it is.
  ElsData* c = newLayer();
  void* given = context(100, 100);
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, c, d.bytes(), &given), 0);
  const Elements e = elementsOf(c);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0]->end.x, DsiReadX(1));
  EXPECT_EQ(e.lines[0]->end.y, DsiReadY(1));
  EXPECT_EQ(desc(c)->formatCode1, 5);
  EXPECT_EQ(desc(c)->formatCode2, 5);
}

TEST_F(DsiDwg, ScaleZeroWithoutRasterFitsThePage) {
  ASSERT_EQ(COM_GetActiveRasterElement(), nullptr);
  Drawing d;
  d.add(segment(0, 0, 100, 200));
  ElsData* layer = newLayer();
  ACADinfo* c = context(0, 0);
  c->extMinX = 0;
  c->extMaxX = 100;
  c->extMinY = 0;
  c->extMaxY = 200;
  void* slot = c;
  ASSERT_EQ(readBytes(EFL_ReadDSIDWGFile, layer, d.bytes(), &slot), 0);
  EXPECT_DOUBLE_EQ(c->xScale, 408.0);
  EXPECT_DOUBLE_EQ(c->yScale, 264.0);
  EXPECT_EQ(c->yOffset, 52800);
  const Elements e = elementsOf(layer);
  ASSERT_EQ(e.lines.size(), 1u);
  // (0, 0) lands on dot (-1, 52799) and (100, 200) on (40799, -1), each
  // rounded by half a unit and truncated toward zero.
  EXPECT_EQ(e.lines[0]->start.x, -4095);
  EXPECT_EQ(e.lines[0]->start.y, 52799 * 4096);
  EXPECT_EQ(e.lines[0]->end.x, 40799 * 4096);
  EXPECT_EQ(e.lines[0]->end.y, -4095);
}

TEST_F(DsiDwg, SmallFilesAskTheMemoryCheckForOneKilobyte) {
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  const int32_t savedWarning = prefs->lowMemoryWarningThr;
  prefs->lowMemoryWarningThr = prefs->lowMemoryStopThr;
  // Room for exactly one kilobyte above the reserve.
  plat_SetAvailableMemory((static_cast<int64_t>(prefs->lowMemoryStopThr) + 1) * 1024);
  Drawing small;
  small.add(segment(0, 0, 1, 1));
  Drawing large;
  for (int i = 0; i < 40; ++i) large.add(segment(0, 0, 1, 1));
  ASSERT_LT(small.bytes().size(), 1024u);
  ASSERT_GE(large.bytes().size(), 2048u);
  login(MSG_MODE_LOG | MSG_MODE_BOX);
  ElsData* a = newLayer();
  void* slot = context(100, 100);
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, a, small.bytes(), &slot), 0);
  EXPECT_EQ(elementsOf(a).lines.size(), 1u);
  EXPECT_NE(MSG_GetCurMode() & MSG_MODE_BOX, 0);
  ElsData* b = newLayer();
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, b, large.bytes(), &slot), -1);
  EXPECT_TRUE(elementsOf(b).all.empty());
  EXPECT_EQ(MSG_GetCurMode() & MSG_MODE_BOX, 0) << "the failing load shows no more boxes";
  prefs->lowMemoryWarningThr = savedWarning;
}

TEST_F(DsiDwg, UnsupportedRecordsAreLoggedOneLinePerKind) {
  Drawing d;
  Rec undefined;
  undefined.code = 99;
  d.add(undefined).add(fillRecord(1, 0, 0)).add(undefined);
  Rec symbol;
  symbol.code = 26;
  d.add(symbol, std::string("LIB") + std::string(29, '\0') + "ID7");
  d.add(segment(0, 0, 1, 1));
  login();
  layer_ = newLayer(DOC_LAYER_EDIT, "plan.dwg");
  void* slot = context(100, 100);
  EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, layer_, d.bytes(), &slot), 0);
  EXPECT_EQ(elementsOf(layer_).lines.size(), 1u);
  // The record ends with the warning and one line per kind and count.
  const std::string text = log();
  const std::string task = ",  Task " + std::to_string(getpid()) + ",  Routine 4294967295\r\n";
  const size_t at = text.rfind(task);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + task.size()),
            "   Nachricht ist 'Das Laden der Datei plan.dwg verursachte die folgenden Warnungne'"
            "\r\n      2 nicht unterstützte Objekte Undefined entity: 99"
            "\r\n      1 nicht unterstützte Objekte Fill"
            "\r\n      1 nicht unterstützte Objekte Symbol - Data Base Name: LIB File ID: ID7");
}

TEST_F(DsiDwg, MbfAndIeeeTwinsReadAlike) {
  Drawing d;
  d.add(segment(1.5f, 2.25f, 3.75f, -4.5f));
  d.add(arc(10, 10, 2.5f, 0, 360));
  d.add(arc(10, 10, 2.5f, 30, 120.5f));
  d.add(arrow(0, 0, 5, 5, 1, 0.5f));
  d.add(dsib::text(3, 4, 0.5f, 1, 3), "abc");
  d.add(segment(0, 0, 1, 0, 20001)).add(segment(1, 0, 1, 1, 20002)).add(segment(1, 1, 0, 0, 20003));
  Rec tiny = segment(0.0001f, 0, 1e-30f, 0);
  d.add(tiny);
  const Elements ieee = read(d.bytes(false));
  ElsData* first = layer_;
  const Elements mbf = read(d.bytes(true));
  ASSERT_EQ(ieee.all.size(), mbf.all.size());
  ASSERT_EQ(ieee.all.size(), 7u);
  EXPECT_EQ(ieee.byClass, mbf.byClass);
  for (size_t i = 0; i < ieee.all.size(); ++i) EXPECT_EQ(ieee.all[i]->type, mbf.all[i]->type) << i;
  EXPECT_EQ(ieee.lines[0]->start.x, mbf.lines[0]->start.x);
  EXPECT_EQ(ieee.lines[0]->end.y, mbf.lines[0]->end.y);
  EXPECT_EQ(ieee.lines[0]->end.y, DsiReadY(-4.5));
  EXPECT_EQ(ieee.ellipses[0]->corner.x, mbf.ellipses[0]->corner.x);
  EXPECT_EQ(ieee.arcs[0]->startAngle, mbf.arcs[0]->startAngle);
  EXPECT_EQ(ieee.arrows[0]->tipBarb1.x, mbf.arrows[0]->tipBarb1.x);
  EXPECT_STREQ(ieee.texts[0]->text, mbf.texts[0]->text);
  EXPECT_EQ(ieee.polygons[0]->count, mbf.polygons[0]->count);
  EXPECT_NE(first, layer_);
}

TEST_F(DsiDwg, MbfExponentsZeroAndOneReadZero) {
  Drawing d;
  d.add(segment(1, 1, 2, 2));
  std::string bytes = d.bytes(true);
  // value 7 (x of the start) with exponent byte 1, value 8 with 0.
  bytes[64 + 28 + 3] = 1;
  bytes[64 + 28 + 2] = 0x55;
  bytes[64 + 32 + 3] = 0;
  bytes[64 + 32 + 0] = 0x11;
  const Elements e = read(bytes);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0]->start.x, DsiReadX(0));
  EXPECT_EQ(e.lines[0]->start.y, DsiReadY(0));
}

TEST_F(DsiDwg, SegmentsJoinIntoFigures) {
  struct Row {
    const char* what;
    std::vector<Rec> recs;
    size_t polylines, polygons, lines;
    std::vector<uint32_t> counts;  // points of the figures in order
  };
  const Row rows[] = {
      {"three meeting segments",
       {segment(0, 0, 1, 0, 20001), segment(1, 0, 1, 1, 20002), segment(1, 1, 2, 1, 20003)}, 1, 0, 0, {4}},
      {"gap in the numbers",
       {segment(0, 0, 1, 0, 20001), segment(1, 0, 1, 1, 20002), segment(1, 1, 2, 1, 20004)}, 2, 0, 0, {3, 2}},
      {"segment turned round", {segment(0, 0, 1, 0, 20001), segment(2, 0, 1, 0, 20002)}, 1, 0, 0, {3}},
      {"first segment reversed", {segment(0, 0, 1, 0, 20001), segment(0, 0, 0, 1, 20002)}, 1, 0, 0, {3}},
      {"segments that do not meet", {segment(0, 0, 1, 0, 20001), segment(5, 5, 6, 6, 20002)}, 2, 0, 0, {2, 2}},
      {"closed run", {segment(0, 0, 1, 0, 20001), segment(1, 0, 1, 1, 20002), segment(1, 1, 0, 0, 20003)},
       0, 1, 0, {3}},
      {"line then figure", {segment(0, 0, 1, 0, 5), segment(1, 0, 1, 1, 20001)}, 1, 0, 1, {2}},
  };
  for (const Row& r : rows) {
    Drawing d;
    for (const Rec& rec : r.recs) d.add(rec);
    const Elements e = read(d.bytes());
    EXPECT_EQ(e.polylines.size(), r.polylines) << r.what;
    EXPECT_EQ(e.polygons.size(), r.polygons) << r.what;
    EXPECT_EQ(e.lines.size(), r.lines) << r.what;
    std::vector<uint32_t> counts;
    for (ElementRecord* el : e.all) {
      if (el->type == ELT_POLYLINE) counts.push_back(reinterpret_cast<PolylineElement*>(el)->count);
      if (el->type == ELT_POLYGON) counts.push_back(reinterpret_cast<PolygonElement*>(el)->count);
    }
    EXPECT_EQ(counts, r.counts) << r.what;
  }
  // The first segment turned round: the figure runs 1,0 -> 0,0 -> 0,1.
  Drawing d;
  d.add(segment(0, 0, 1, 0, 20001)).add(segment(0, 0, 0, 1, 20002));
  const Elements e = read(d.bytes());
  ASSERT_EQ(e.polylines.size(), 1u);
  EXPECT_EQ(e.polylines[0]->points[0].x, DsiReadX(1));
  EXPECT_EQ(e.polylines[0]->points[1].x, DsiReadX(0));
  EXPECT_EQ(e.polylines[0]->points[2].y, DsiReadY(1));
  EXPECT_EQ(e.polylines[0]->style & 0x1800u, 0x800u) << "end caps 1";
}

TEST_F(DsiDwg, FourThousandSegmentsStartASecondFigure) {
  Drawing straight;
  for (int k = 0; k < 4000; ++k)
    straight.add(segment(static_cast<float>(k) / 100, 0, static_cast<float>(k + 1) / 100, 0,
                         static_cast<int16_t>(20001 + k)));
  const Elements e = read(straight.bytes());
  // 3998 segments fill the first figure; the last two start the next.
  ASSERT_EQ(e.polylines.size(), 2u);
  EXPECT_EQ(e.polylines[0]->count, 3999u);
  EXPECT_EQ(e.polylines[1]->count, 3u);
  EXPECT_EQ(e.polylines[1]->points[0].x, e.polylines[0]->points[3998].x);
}

TEST_F(DsiDwg, FillRecordsOfClosedRuns) {
  struct Row {
    const char* what;
    float mode;
    bool withFill;
    uint32_t fillBits;
  };
  const Row rows[] = {{"value 10 = -1 fills", -1, true, 0x100},
                      {"value 10 = 3 does not", 3, true, 0},
                      {"value 10 = -8 does not", -8, true, 0},
                      {"value 10 = 9 fills", 9, true, 0x100},
                      {"no fill record", 0, false, 0}};
  for (const Row& r : rows) {
    Drawing d;
    d.add(segment(0, 0, 1, 0, 20001)).add(segment(1, 0, 1, 1, 20002)).add(segment(1, 1, 0, 0, 20003));
    if (r.withFill) d.add(fillRecord(2, r.mode, 3));
    Rec after = segment(5, 5, 6, 6);
    after.colour = 4;
    d.add(after);
    const Elements e = read(d.bytes());
    ASSERT_EQ(e.polygons.size(), 1u) << r.what;
    const PolygonElement* p = e.polygons[0];
    EXPECT_EQ(p->count, 3u) << r.what << ": the last point is not repeated";
    EXPECT_EQ(p->style & 0x700u, r.fillBits) << r.what;
    EXPECT_EQ(p->style & 0x4000u, 0x4000u) << r.what;
    // The segments' colour 1 (black) is drawn in the foreground colour.
    EXPECT_EQ(p->lineColour, r.withFill ? 0x0000FFu : 0xFFFFFFu) << r.what;
    EXPECT_EQ(p->fillColour, p->lineColour) << r.what;
    ASSERT_EQ(e.lines.size(), 1u) << r.what << ": the record after the figure is read";
    EXPECT_EQ(e.lines[0]->colour, 0xFF0000u) << r.what;
  }
  // A standalone code 15 is an unsupported fill.
  Drawing lone;
  lone.add(fillRecord(2, -1, 0));
  login();
  EXPECT_TRUE(read(lone.bytes()).all.empty());
  EXPECT_NE(log().find("nicht unterstützte Objekte Fill"), std::string::npos);
}

TEST_F(DsiDwg, FillMarkedRecordGivesAFilledCopyFirst) {
  Drawing d;
  Rec marker = segment(0, 0, 0, 0, 20000);
  marker.fill = -200;
  marker.colour = 3;
  d.add(marker).add(segment(0, 0, 1, 0, 20001)).add(segment(1, 0, 1, 1, 20002)).add(segment(1, 1, 0, 0, 20003));
  const Elements e = read(d.bytes());
  ASSERT_EQ(e.polygons.size(), 2u);
  EXPECT_EQ(e.polygons[0]->style & 0x700u, 0x100u);
  EXPECT_EQ(e.polygons[0]->fillColour, 0x00FF00u);
  EXPECT_EQ(e.polygons[0]->lineColour, 0x00FF00u);
  EXPECT_EQ(e.polygons[1]->style & 0x700u, 0u);
  EXPECT_EQ(e.polygons[1]->lineColour, 0xFFFFFFu) << "colour 1 (black): the foreground";
}

TEST_F(DsiDwg, ArcsEllipsesAndTheirFill) {
  Rec filled = arc(0, 0, 1, 0, 360);
  filled.v[9] = 32000;
  filled.v[7] = 105;
  Rec rotated = arc(0, 0, 1, 0, 360);
  rotated.v[12] = 0.5f;
  rotated.v[4] = 90;
  Drawing d;
  d.add(arc(0, 0, 1, 0, 360)).add(arc(0, 0, 1, 0, 359.9f)).add(filled).add(rotated).add(arc(2, 2, 1, -90, 45));
  const Elements e = read(d.bytes());
  // The turned oval comes out as the polygon the element engine makes.
  ASSERT_EQ(e.ellipses.size(), 2u);
  ASSERT_EQ(e.polygons.size(), 1u);
  ASSERT_EQ(e.arcs.size(), 2u);
  EXPECT_EQ(e.ellipses[0]->corner.x - e.ellipses[0]->centre.x, 100 * 4096);
  EXPECT_EQ(e.ellipses[0]->style & 0x700u, 0u);
  EXPECT_EQ(e.ellipses[1]->style & 0x700u, 0x100u);
  EXPECT_EQ(e.ellipses[1]->fillColour, 0xFFFF00u) << "colour 105 - 100: yellow";
  EXPECT_EQ(e.ellipses[1]->lineColour, 0xFFFF00u);
  // Millionths of the float's value, rounded up by a half and truncated.
  EXPECT_EQ(e.arcs[0]->endAngle, static_cast<int32_t>(static_cast<double>(359.9f) * 1000000 + 0.5));
  EXPECT_EQ(e.arcs[0]->style & 0x1800u, 0x800u);
  EXPECT_EQ(e.arcs[1]->startAngle, 270000001);
  EXPECT_EQ(e.arcs[1]->endAngle, 45000000);
  EXPECT_EQ(e.arcs[1]->rx, 100 * 4096);
}

// Arcs a little short of a full turn, whose ends meet on the radials at the
// size they are drawn (a radius of 100 pixels: 359.8 and 359.9 degrees, the
// latter read as the float 359.899994), are drawn, as 359.0, 359.5 and
// 359.99 degrees and 90 to 89.9 degrees are: nearly the whole circle.
TEST_F(DsiDwg, ArcsNearlyAFullTurnAreDrawn) {
  const drawcanvas::MapPtr map = drawcanvas::viewMap();
  DisplayBlock display = drawcanvas::display();
  const std::pair<float, float> sweeps[] = {{0, 359.0f}, {0, 359.5f}, {0, 359.8f}, {0, 359.9f}, {0, 359.99f},
                                            {90, 89.9f}, {0, 360}};
  int full = 0;
  for (const auto& [start, end] : sweeps) {
    SCOPED_TRACE(std::to_string(start) + " to " + std::to_string(end));
    Drawing d;
    d.add(arc(0, 0, 1, start, end));
    const Elements e = read(d.bytes());
    const bool ellipse = end == 360;
    ASSERT_EQ(ellipse ? e.ellipses.size() : e.arcs.size(), 1u);
    drawcanvas::Canvas c;
    if (ellipse) {
      EllipseElement o = *e.ellipses[0];
      o.corner = {drawcanvas::X(300), drawcanvas::X(250)};
      o.centre = {drawcanvas::X(200), drawcanvas::X(150)};
      o.lineColour = 0xFF0000;
      ASSERT_EQ(EGF_DrwEllipse(c.target(), &o.hdr, nullptr, nullptr, map.get(), &display, 2), 0);
      full = c.inked();
      continue;
    }
    ArcElement a = *e.arcs[0];
    EXPECT_EQ(a.rx, 100 * 4096);
    a.centre = {drawcanvas::X(200), drawcanvas::X(150)};
    a.colour = 0xFF0000;
    ASSERT_EQ(EGF_DrwArc(c.target(), &a.hdr, nullptr, nullptr, map.get(), &display, 2), 0);
    EXPECT_GT(c.inked(), 500) << "a circle of radius 100 has some 560 pixels";
  }
  EXPECT_GT(full, 500);
}

TEST_F(DsiDwg, Arrows) {
  Drawing twice;
  twice.add(arrow(0, 0, 10, 0, 2, 0.5f)).add(arrow(10, 0, 0, 0, 2, 0.5f));
  Drawing same;
  same.add(arrow(0, 0, 10, 0, 2, 0.5f)).add(arrow(0, 0, 10, 0, 2, 0.5f));
  const Elements a = read(twice.bytes());
  ASSERT_EQ(a.arrows.size(), 1u);
  EXPECT_EQ(a.arrows[0]->style & 0xE000u, 0xC000u) << "solid, double-headed";
  const ArrowElement* w = a.arrows[0];
  // Head length 2 and width 1 at the tip (10, 0).
  EXPECT_EQ(w->tipBarb1.x, DsiReadX(8));
  EXPECT_EQ(w->tipBarb2.x, DsiReadX(8));
  EXPECT_NEAR(std::abs(w->tipBarb1.y - w->tipBarb2.y), 100 * 4096, 2);
  EXPECT_EQ(w->startBarb1.x + w->tipBarb2.x, w->start.x + w->tip.x);
  const Elements b = read(same.bytes());
  ASSERT_EQ(b.arrows.size(), 2u);
  EXPECT_EQ(b.arrows[0]->style & 0x8000u, 0u);
  // A vertical arrow.
  Drawing up;
  up.add(arrow(0, 0, 0, 10, 2, 1));
  const Elements c = read(up.bytes());
  ASSERT_EQ(c.arrows.size(), 1u);
  EXPECT_EQ(c.arrows[0]->tipBarb1.y, DsiReadY(8));
}

TEST_F(DsiDwg, ColoursAndLineCodes) {
  struct Row {
    int16_t colour;
    int16_t lineCode;
    float value10;
    uint32_t rgb;
    uint32_t style;
    double width;
  };
  const Row rows[] = {
      {20, 1001, 0, 0x0000FF, 0, 1},   {7, 1000, 0, 0xFF00FF, 0, 0},    {-7, 3005, 0, 0xFF00FF, 2, 5},
      {2003, 2003, 0, 0xC0C0C0, 1, 3}, {415, 4001, 0, 0xC0C0C0, 1, 1},  {300, 1001, 0, 0xFF0000, 0, 1},
      // White (0) and black (1) are both drawn in the foreground colour:
      // black is the page's background value, which no line would show in.
      {0, 2003, 0, 0xFFFFFF, 1, 3},    {1, 1001, -10002, 0xFFFFFF, 0, 200.5},
  };
  for (const Row& r : rows) {
    Rec line = segment(0, 0, 1, 1);
    line.colour = r.colour;
    line.lineCode = r.lineCode;
    line.v[10] = r.value10;
    Drawing d;
    d.add(line);
    const Elements e = read(d.bytes());
    ASSERT_EQ(e.lines.size(), 1u) << r.colour;
    EXPECT_EQ(e.lines[0]->colour, r.rgb) << r.colour;
    EXPECT_EQ(e.lines[0]->style & 0xFFu, r.style) << r.lineCode;
    const Measurement width = e.lines[0]->width;
    EXPECT_EQ(width.unit, 0u);
    EXPECT_DOUBLE_EQ(width.value, r.width) << r.lineCode;
  }
}

TEST_F(DsiDwg, Texts) {
  Drawing d;
  d.add(dsib::text(1, 2, 0.5f, 1, 5), "Plan\xE4");
  d.add(dsib::text(1, 2, 0.5f, 1, 64), std::string(64, 'x'));
  const Elements e = read(d.bytes());
  ASSERT_EQ(e.texts.size(), 2u);
  EXPECT_STREQ(e.texts[0]->text, "Plan\xC3\xA4");
  EXPECT_EQ(std::string(e.texts[1]->text), std::string(64, 'x')) << "no NUL: 64 characters";
  const TextElement* t = e.texts[0];
  EXPECT_STREQ(t->attr.faceName, "Arial");
  EXPECT_EQ(t->attr.justification, 2u);
  const Measurement height = t->attr.height;
  EXPECT_EQ(height.unit, 0u);
  EXPECT_NEAR(height.value, 1.08 * 0.5 * 100, 0.001);
  EXPECT_EQ(t->position.x, DsiReadX(1));
  EXPECT_EQ(t->position.y, DsiReadY(2) - static_cast<int32_t>(0.825 * 0.5 * 100 * 4096));
}

TEST_F(DsiDwg, TheEndOfTheDataEndsTheLoop) {
  Drawing d;
  for (int i = 0; i < 5; ++i) d.add(segment(0, 0, static_cast<float>(i + 1), 1));
  // The count says a billion units; the five lines read stay.
  int32_t status = -99;
  const Elements e = read(d.bytes(false, 1e9), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e.lines.size(), 5u);
  // Cut inside a figure and inside a text's block.
  Drawing fig;
  fig.add(segment(0, 0, 1, 0, 20001)).add(segment(1, 0, 1, 1, 20002)).add(dsib::text(0, 0, 1, 1, 2), "ab");
  const std::string bytes = fig.bytes();
  for (size_t cut : {bytes.size() - 10, bytes.size() - 64 - 10, size_t{64 * 2 + 5}, size_t{64}}) {
    const Elements c = read(bytes.substr(0, cut), &status);
    EXPECT_EQ(status, 0) << cut;
    EXPECT_LE(c.all.size(), 2u) << cut;
  }
  // A count below the records read leaves the rest unread.
  const Elements few = read(d.bytes(false, 3));
  EXPECT_EQ(few.lines.size(), 2u);
}

TEST_F(DsiDwg, ReadFileReachesTheReaderByItsCode) {
  Drawing d;
  for (int i = 0; i < 3; ++i) d.add(segment(0, 0, 1, 1));
  const std::string bytes = d.bytes();
  Stream* s = streamOf(bytes, "plan.dwg");
  EXPECT_EQ(EFL_DetermineEditFile(s, ""), 5);
  ElsData* layer = newLayer();
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  EXPECT_EQ(elementsOf(layer).lines.size(), 3u);
  EXPECT_EQ(desc(layer)->formatCode1, 5);
}

// A read started while another runs (here from a timer that fires while
// the memory check's warning box of the first read is up) is told the
// file is busy, not that memory ran out, and changes nothing; the first
// read goes on. Every reader of the library shares the one guard.
using Reader = int32_t (*)(void*, void**, Stream*);
struct Reentry {
  Reader reader = nullptr;
  void* layer = nullptr;
  std::string bytes;
  int32_t result = 99;
  int calls = 0;
};
Reentry gReentry;

void readFromTimer(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  ++gReentry.calls;
  Stream* s = nullptr;
  FLR_OpenMemory(gReentry.bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(gReentry.bytes.size()), &s);
  gReentry.result = gReentry.reader(gReentry.layer, nullptr, s);
  FLR_Close(s);
}

TEST_F(DsiDwg, OneReadAtATime) {
  const struct {
    const char* name;
    Reader reader;
  } kInner[] = {
      {"DSI-DWG", EFL_ReadDSIDWGFile}, {"DSI", EFL_ReadDSIFile}, {"DRW", EFL_ReadDRWFile},
      {"MI", EFL_ReadMIFile},          {"ATTC", EFL_ReadATTCFile},
  };
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  const int32_t savedWarning = prefs->lowMemoryWarningThr;
  Drawing d;
  d.add(segment(0, 0, 1, 1));
  for (const auto& inner : kInner) {
    SCOPED_TRACE(inner.name);
    // Enough memory to go on, too little not to be warned.
    prefs->lowMemoryWarningThr = prefs->lowMemoryStopThr + 100;
    plat_SetAvailableMemory((static_cast<int64_t>(prefs->lowMemoryStopThr) + 50) * 1024);
    login(MSG_MODE_LOG | MSG_MODE_BOX);
    gReentry = Reentry{};
    gReentry.reader = inner.reader;
    gReentry.layer = newLayer();
    gReentry.bytes = d.bytes();
    plat_ScriptMessageBox(IDYES);
    plat_ScriptMessageBoxDelay(100);
    ASSERT_NE(SetTimer(nullptr, 0, 10, readFromTimer), 0u);
    ElsData* outer = newLayer();
    EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, outer, d.bytes(), nullptr), 0);
    prefs->lowMemoryWarningThr = savedWarning;
    plat_SetAvailableMemory(-1);
    EXPECT_EQ(plat_CheckScripts(), 0);
    EXPECT_EQ(gReentry.calls, 1);
    EXPECT_EQ(gReentry.result, EFL_ERR_INUSE);
    EXPECT_TRUE(elementsOf(gReentry.layer).all.empty());
    EXPECT_EQ(elementsOf(outer).lines.size(), 1u);
    // The guard is released after a read.
    EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, gReentry.layer, d.bytes(), nullptr), 0);
    EXPECT_EQ(elementsOf(gReentry.layer).lines.size(), 1u);
  }
}

}  // namespace
}  // namespace tarvex::test::dsib

namespace tarvex::test::dsib {
namespace {

// A turned ellipse of two radii becomes the polygon the element engine
// makes of it (the ellipse stays, deleted, until the list is compacted); a
// turned circle stays a circle.
TEST_F(DsiDwg, TurnedEllipses) {
  Rec oval = arc(5, 5, 2, 0, 360);
  oval.v[12] = 0.5f;
  oval.v[4] = 30;
  Rec circle = arc(5, 5, 2, 0, 360);
  circle.v[4] = 30;
  Drawing d;
  d.add(oval).add(circle);
  const Elements e = read(d.bytes());
  EXPECT_EQ(e.all.size(), 2u);
  EXPECT_EQ(e.polygons.size(), 1u);
  EXPECT_EQ(e.ellipses.size(), 1u);
}

}  // namespace
}  // namespace tarvex::test::dsib
