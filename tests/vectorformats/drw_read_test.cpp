// The DRW reader: record framing and run-length coding, object kinds
// (rectangles, pies, ellipses, lines and arrows, point lists with their
// curves, texts, paragraph texts, groups with their transforms, paths of
// several members, bitmaps), and files that end early or nest too deep.
#include <string>
#include <vector>

#include "drw_builder.h"
#include "vec_fixture.h"

// The file's helpers and tests live in the builder's namespace: its names
// come before those of other test files compiled in the same translation unit.
namespace tarvex::test::drwb {
namespace {

constexpr int32_t U = 4096;

class DrwRead : public VecTest {
 protected:
  int32_t read(const std::string& bytes) {
    layer_ = newLayer();
    return readBytes(EFL_ReadDRWFile, layer_, bytes, nullptr);
  }
  Elements elements() { return elementsOf(layer_); }
  ElsData* layer_ = nullptr;
};

TEST_F(DrwRead, EndRecordsAndVersions) {
  for (int version : {1, 2}) {
    EXPECT_EQ(read(drawing(version, "")), 0) << version;
    EXPECT_EQ(desc(layer_)->formatCode1, 10) << version;
    EXPECT_EQ(desc(layer_)->formatCode2, 10) << version;
  }
  // A file that ends inside a record header: -1.
  EXPECT_EQ(read(drawing(1, "", false)), -1);
  EXPECT_EQ(read(drawing(1, "", false) + "\xFF\x05"), -1);
  // Type 254 and unknown types end the drawing.
  EXPECT_EQ(read(drawing(1, drwb::record(254, "", false), false)), 0);
  EXPECT_EQ(read(drawing(1, drwb::record(99, "", false), false)), 0);
}

TEST_F(DrwRead, LongLengthsAndRunLengthCoding) {
  // 41 FF 05 42 43 of length 7: 41 42 42 42 42 42 43, a text of 7.
  Obj text(5);
  text.set16(37, 7).set16(39, 20).set16(41, 10).set16(45, 100).set16(47, 200);
  std::string coded = "\x07\x08";
  coded += std::string("\x41\xFF\x05\x42\x43", 5);
  ASSERT_EQ(read(drawing(1, text.rec() + coded)), 0);
  Elements e = elements();
  ASSERT_EQ(e.texts.size(), 1u);
  EXPECT_STREQ(e.texts[0]->text, "ABBBBBC");
  EXPECT_EQ(e.texts[0]->position.x, 100 * U);
  // A run past the length is cut; a length of 255 takes 16 bits.
  Obj longText(5);
  longText.set16(37, 300).set16(39, 20).set16(41, 10);
  const std::string chars(300, 'x');
  ASSERT_EQ(read(drawing(1, longText.rec() + drwb::record(8, chars))), 0);
  e = elements();
  ASSERT_EQ(e.texts.size(), 1u);
  EXPECT_EQ(std::string(e.texts[0]->text), chars);
  EXPECT_EQ(drwb::record(8, chars).substr(0, 4), std::string("\xFF\x2C\x01\x08", 4));
}

TEST_F(DrwRead, RectanglesPiesAndEllipses) {
  Obj rect(10);
  rect.set16(39, 10).set16(41, 20).set16(43, 30).set16(45, 40);
  Obj rounded = rect;
  rounded.set8(0, 11);
  Obj pie(9);
  pie.set16(39, 20).set16(41, 10).set16(43, 10).set16(45, 20).set16(47, 0).set16(49, 0).set16(51, 20).set16(53, 20);
  pie.fill(0, 0, 0);
  Obj ellipse(3);
  ellipse.set16(39, 0).set16(41, 0).set16(43, 40).set16(45, 20).colour(255, 0, 0);
  ASSERT_EQ(read(drawing(1, rect.rec() + rounded.rec() + pie.rec() + ellipse.rec())), 0);
  const Elements e = elements();
  ASSERT_EQ(e.polygons.size(), 4u);
  EXPECT_EQ(e.polygons[0]->count, 4u);
  EXPECT_EQ(e.polygons[0]->points[2].x, 30 * U);
  EXPECT_EQ(e.polygons[1]->count, 4u);
  EXPECT_EQ(e.polygons[2]->style & 0x700u, 0x100u);
  EXPECT_EQ(e.polygons[2]->fillColour, 0xFFFFFFu) << "fill bytes 0, 0, 0 fill white";
  const PolygonElement* p = e.polygons[2];
  EXPECT_EQ(p->points[p->count - 1].x, 10 * U) << "the centre closes the pie";
  EXPECT_GT(e.polygons[3]->count, 8u);
  EXPECT_EQ(e.polygons[3]->lineColour, 0x0000FFu) << "colour bytes are blue, green, red";
}

// White lines and texts, the page's own colour, are drawn in the
// foreground colour; black ones too; a white fill stays the background.
TEST_F(DrwRead, WhiteLinesAndTextsShowOnThePage) {
  Obj rect(10);
  rect.set16(39, 10).set16(41, 20).set16(43, 30).set16(45, 40).colour(255, 255, 255).fill(255, 255, 255);
  Obj black(10);
  black.set16(39, 10).set16(41, 20).set16(43, 30).set16(45, 40).colour(0, 0, 0);
  Obj text(5);
  text.set16(37, 2).set16(39, 20).set16(41, 10).set16(45, 100).set16(47, 200).colour(255, 255, 255);
  ASSERT_EQ(read(drawing(1, rect.rec() + black.rec() + text.rec() + drwb::record(8, "OK"))), 0);
  const Elements e = elements();
  ASSERT_EQ(e.polygons.size(), 2u);
  EXPECT_EQ(e.polygons[0]->lineColour, 0xFFFFFFu) << "a white outline";
  EXPECT_EQ(e.polygons[0]->style & 0x700u, 0x100u);
  EXPECT_EQ(e.polygons[0]->fillColour, 0u) << "a white fill covers as the background";
  EXPECT_EQ(e.polygons[1]->lineColour, 0xFFFFFFu) << "a black outline";
  ASSERT_EQ(e.texts.size(), 1u);
  EXPECT_EQ(e.texts[0]->attr.colour, 0xFFFFFFu) << "a white text";
}

TEST_F(DrwRead, LinesAndArrows) {
  struct Row {
    int arrowKind;
    int type;
    uint32_t solid;
  };
  for (const Row& r : {Row{0, ELT_LINE, 0}, Row{32, ELT_ARROW, 0x4000}, Row{16, ELT_ARROW, 0}, Row{2, ELT_ARROW, 0x4000}}) {
    Obj line(6);
    line.origin(5, 5).set16(34, 0).set16(36, 0).set16(38, 40).set16(40, 0).set8(62, r.arrowKind).set8(63, 3);
    ASSERT_EQ(read(drawing(1, line.rec())), 0);
    const Elements e = elements();
    ASSERT_EQ(e.all.size(), 1u) << r.arrowKind;
    EXPECT_EQ(e.all[0]->type, r.type) << r.arrowKind;
    if (r.type != ELT_ARROW) continue;
    const ArrowElement* a = e.arrows[0];
    EXPECT_EQ(a->style & 0x4000u, r.solid) << r.arrowKind;
    EXPECT_EQ(a->tip.x, (r.arrowKind == 2 ? 5 : 45) * U) << r.arrowKind;
    const Measurement head = a->headSize;
    EXPECT_DOUBLE_EQ(head.value, 10);
    EXPECT_NEAR(std::abs(a->tipBarb1.y - a->tipBarb2.y), 6 * U, 2);
  }
}

TEST_F(DrwRead, PointListsAndCurves) {
  Obj straight(1);
  straight.set16(41, 3).fill(0, 255, 0).origin(100, 0);
  Obj spline(19);
  spline.set16(41, 2);
  Obj bezier(23);
  bezier.set16(41, 4);
  ASSERT_EQ(read(drawing(1, straight.rec() + points({{0, 0}, {10, 0}, {0, 10}}) + spline.rec() +
                                points({{0, 0}, {60, 0}}) + bezier.rec() + points({{0, 0}, {10, 0}, {20, 0}, {30, 0}}))),
            0);
  const Elements e = elements();
  ASSERT_EQ(e.polygons.size(), 1u);
  EXPECT_EQ(e.polygons[0]->count, 3u);
  EXPECT_EQ(e.polygons[0]->points[0].x, 100 * U) << "x values are moved by the origin";
  EXPECT_EQ(e.polygons[0]->lineColour, 0x00FF00u) << "a filled point polygon takes its fill as pen";
  ASSERT_EQ(e.polylines.size(), 2u);
  // Two B-spline points: the first point and the samples of one span.
  EXPECT_GE(e.polylines[0]->count, 5u);
  EXPECT_LE(e.polylines[0]->count, 7u);
  EXPECT_EQ(e.polylines[0]->points[0].x, 0);
  // A horizontal Bézier keeps its 21 distinct samples.
  EXPECT_EQ(e.polylines[1]->count, 21u);
  EXPECT_EQ(e.polylines[1]->points[20].x, 30 * U);
}

TEST_F(DrwRead, ShortPointListsAndLongCurvesAreBounded) {
  Obj short_(8);
  short_.set16(41, 50);
  EXPECT_EQ(read(drawing(1, short_.rec() + points({{0, 0}, {1, 1}}) + Obj(10).rec())), 0);
  EXPECT_TRUE(elements().all.empty()) << "a list shorter than its count stops the read";
  // 550 Bézier points sample to more than the work buffer holds.
  std::vector<std::pair<int, int>> many;
  for (int i = 0; i < 550; ++i) many.push_back({i * 10 % 3000, (i * 37) % 500});
  Obj bezier(23);
  bezier.set16(41, 550);
  ASSERT_EQ(read(drawing(1, bezier.rec() + points(many))), 0);
  const Elements e = elements();
  ASSERT_EQ(e.polylines.size(), 1u);
  EXPECT_LE(e.polylines[0]->count, 4005u);
}

TEST_F(DrwRead, GroupsTurnWhole) {
  Obj group(2);
  group.set16(38, 3).set16(14, 900).set16(64, 0).set16(66, 0);
  Obj line(6);
  line.set16(38, 10).set16(40, 0);
  ASSERT_EQ(read(drawing(1, group.rec() + line.rec() + line.rec() + line.rec() + Obj(10).rec())), 0);
  const Elements e = elements();
  ASSERT_EQ(e.groups.size(), 1u);
  const auto members = children(e.groups[0]);
  EXPECT_EQ(members.size(), 3u);
  EXPECT_EQ(children(desc(layer_)->root).size(), 2u) << "the fourth object is outside the group";
  // Turned by 90 degrees about the origin: the line along x now runs
  // along y, and all three turned alike.
  for (ElementRecord* m : members) {
    const auto* l = reinterpret_cast<LineElement*>(m);
    EXPECT_EQ(l->start.x, l->end.x);
    EXPECT_EQ(std::abs(l->end.y - l->start.y), 10 * U);
  }
  // Groups nested past the limit end the read.
  std::string deep;
  Obj nest(2);
  nest.set16(38, 1);
  for (int i = 0; i < 300; ++i) deep += nest.rec();
  EXPECT_EQ(read(drawing(1, deep + line.rec())), 0);
  size_t depth = 0;
  for (GroupElement* g = desc(layer_)->root; g != nullptr;) {
    ElementRecord* c = g->firstChild;
    g = c != nullptr && c->type == ELT_GROUP ? reinterpret_cast<GroupElement*>(c) : nullptr;
    if (g != nullptr) ++depth;
  }
  EXPECT_EQ(depth, 256u) << "the 257th group ends the read";
  EXPECT_TRUE(elements().lines.empty());
}

TEST_F(DrwRead, PathOfTwoArcsIsOnePolygon) {
  Obj path(17);
  path.set16(43, 2);
  Obj arc(0);
  arc.set16(39, 20).set16(41, 10).set16(43, 0).set16(45, 10).set16(47, 0).set16(49, 0).set16(51, 20).set16(53, 20);
  Obj arc2 = arc;
  arc2.set16(39, 0).set16(43, 20);
  ASSERT_EQ(read(drawing(1, path.rec() + arc.rec() + arc2.rec())), 0);
  const Elements e = elements();
  ASSERT_EQ(e.all.size(), 1u);
  ASSERT_EQ(e.polygons.size(), 1u);
  EXPECT_GT(e.polygons[0]->count, 10u);
  // A text or a bitmap among the members ends the read.
  Obj text(5);
  text.set16(37, 1).set16(39, 10).set16(41, 5);
  for (const std::string& member : {text.rec() + drwb::record(8, "A"), Obj(22).rec()}) {
    EXPECT_EQ(read(drawing(1, path.rec() + arc.rec() + member + Obj(10).rec())), 0);
    EXPECT_TRUE(elements().all.empty());
  }
}

TEST_F(DrwRead, BitmapsAndUnknownKinds) {
  login();
  ASSERT_EQ(read(drawing(1, Obj(22).rec() + Obj(22).rec() + Obj(30).rec() + Obj(99).rec() + Obj(10).rec())), 0);
  EXPECT_TRUE(elements().all.empty());
  const std::string text = log();
  EXPECT_NE(text.find("      2 nicht unterstützte Objekte S_BITMAP"), std::string::npos) << text;
  EXPECT_NE(text.find("S_METAFILE"), std::string::npos) << text;
  EXPECT_NE(text.find("      1 unbekannte Objekte 99."), std::string::npos) << text;
}

TEST_F(DrwRead, ParagraphTexts) {
  Obj para(25);
  para.set16(38, 10).set16(40, 20);
  std::string run = std::string("\x04\x00\x00", 3) + le16(1) + le16(2) + le16(8) + le16(30) + std::string(4, '\0') +
                    le16(2) + "Hi";
  std::string run2 = std::string("\x04\x00\x00", 3) + le16(1) + le16(2) + le16(8) + le16(30) + std::string(4, '\0') +
                     le16(3) + "you";
  ASSERT_EQ(read(drawing(1, para.rec() + drwb::record(34, run) + drwb::record(34, run2) + drwb::record(36, "x"))), 0);
  const Elements e = elements();
  ASSERT_EQ(e.texts.size(), 1u);
  EXPECT_STREQ(e.texts[0]->text, "Hi\r\nyou");
  EXPECT_STREQ(e.texts[0]->attr.faceName, "Roman");
  const Measurement h = e.texts[0]->attr.height, w = e.texts[0]->attr.width;
  EXPECT_DOUBLE_EQ(h.value, 30);
  EXPECT_DOUBLE_EQ(w.value, 4);
  EXPECT_EQ(e.texts[0]->position.x, 11 * U);
}

TEST_F(DrwRead, NoDescriptor) {
  login();
  EXPECT_EQ(readBytes(EFL_ReadDRWFile, bareLayer(), drawing(1, ""), nullptr), -6402);
  EXPECT_NE(log().find("Deskriptor ist NULL"), std::string::npos);
}

}  // namespace
}  // namespace tarvex::test::drwb

namespace tarvex::test::drwb {
namespace {

// The fuzz seeds, written by an independent Python coder.
TEST_F(DrwRead, SeedDrawingsOfBothVersions) {
  const std::string dir = std::string(TARVEX_TEST_DATA) + "/../../../fuzz/corpus/drw/";
  for (const char* name : {"version1.drw", "version2.drw"}) {
    const std::string bytes = readFile(dir + name);
    ASSERT_FALSE(bytes.empty()) << name;
    Stream* s = streamOf(bytes, name);
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), name[7] == '1' ? 10 : 11);
    FLR_Close(s);
    ASSERT_EQ(read(bytes), 0) << name;
    const Elements e = elements();
    EXPECT_EQ(e.groups.size(), 1u) << name;
    EXPECT_EQ(e.arrows.size(), 1u) << name;
    EXPECT_EQ(e.texts.size(), 2u) << name;
    EXPECT_GE(e.polygons.size(), 5u) << name;
    EXPECT_EQ(desc(layer_)->formatCode1, 10);
    // The dispatcher reaches the reader by either code.
    Stream* again = streamOf(bytes, name);
    ElsData* layer = newLayer();
    EXPECT_EQ(EFL_ReadFile(layer, again, nullptr, nullptr), 0) << name;
    FLR_Close(again);
    EXPECT_EQ(elementsOf(layer).all.size(), e.all.size()) << name;
  }
}

}  // namespace
}  // namespace tarvex::test::drwb

namespace tarvex::test::drwb {
namespace {

// An object's stretch scales it about its corner; its box keeps it inside.
TEST_F(DrwRead, StretchAndBox) {
  struct Row {
    const char* what;
    int stretchX, stretchY, boxLeft, boxTop;
    bool proportional;
    int32_t x0, x1, y1;  // in DRW units after the transform
  };
  const Row rows[] = {
      {"nothing", 0, 0, -30000, -30000, false, 0, 10, 10},
      {"stretched in x", 10, 0, -30000, -30000, false, 0, 20, 10},
      {"stretched in proportion", 10, 0, -30000, -30000, true, 0, 20, 20},
      {"moved into its box", 0, 0, 100, 50, false, 100, 110, 60},
  };
  for (const Row& r : rows) {
    Obj rect(10);
    rect.set16(39, 0).set16(41, 0).set16(43, 10).set16(45, 10).set16(16, r.stretchX).set16(18, r.stretchY);
    rect.set16(6, r.boxLeft).set16(8, r.boxTop);
    if (r.proportional) rect.set8(1, 0x20);
    ASSERT_EQ(read(drawing(1, rect.rec())), 0) << r.what;
    const Elements e = elements();
    ASSERT_EQ(e.polygons.size(), 1u) << r.what;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (uint32_t i = 0; i < e.polygons[0]->count; ++i) {
      minX = std::min(minX, e.polygons[0]->points[i].x);
      maxX = std::max(maxX, e.polygons[0]->points[i].x);
      maxY = std::max(maxY, e.polygons[0]->points[i].y);
    }
    EXPECT_NEAR(minX, r.x0 * U, 2) << r.what;
    EXPECT_NEAR(maxX, r.x1 * U, 2) << r.what;
    EXPECT_NEAR(maxY, r.y1 * U, 2) << r.what;
  }
}

}  // namespace
}  // namespace tarvex::test::drwb

namespace tarvex::test::drwb {
namespace {

// An arc's polyline runs from its start point to its end point on the
// full ellipse: kind 0 the short way (counter-clockwise as the page shows
// it), kind 14 the other way round.
TEST_F(DrwRead, ArcsRunFromStartToEnd) {
  for (int kind : {0, 14}) {
    Obj arc(kind);
    // Full ellipse 0..20 x 0..20 (centre 10, 10); start (20, 10), end (10, 0).
    arc.set16(39, 20).set16(41, 10).set16(43, 10).set16(45, 0).set16(47, 0).set16(49, 0).set16(51, 20).set16(53, 20);
    ASSERT_EQ(read(drawing(1, arc.rec())), 0);
    const Elements e = elements();
    ASSERT_EQ(e.polylines.size(), 1u) << kind;
    const PolylineElement* p = e.polylines[0];
    ASSERT_GE(p->count, 3u);
    EXPECT_NEAR(p->points[0].x, 20 * U, U / 8) << kind;
    EXPECT_NEAR(p->points[0].y, 10 * U, U / 8) << kind;
    EXPECT_NEAR(p->points[p->count - 1].x, 10 * U, U / 8) << kind;
    EXPECT_NEAR(p->points[p->count - 1].y, 0, U / 8) << kind;
    int32_t minX = INT32_MAX;
    for (uint32_t i = 0; i < p->count; ++i) minX = std::min(minX, p->points[i].x);
    if (kind == 0) EXPECT_GE(minX, 10 * U - U / 8) << "a quarter";
    else EXPECT_LE(minX, U / 8) << "three quarters";
  }
}

}  // namespace
}  // namespace tarvex::test::drwb

namespace tarvex::test::drwb {
namespace {

// The small value records are coded after a skipped record of a type below
// 96 and plain after one of type 255.
TEST_F(DrwRead, ValueRecordsFollowTheCodingState) {
  Obj rect(10);
  rect.set16(43, 10).set16(45, 10);
  // Coded: FF 02 00 stands for two zero bytes.
  const std::string codedValue = std::string("\x02\x0A\xFF\x02\x00", 5);
  // Plain: the two bytes FF 01 as they stand.
  const std::string plainValue = std::string("\x02\x0A\xFF\x01", 4);
  const std::string afterSkipped = drwb::record(2, std::string(6, 'a')) + codedValue + rect.rec();
  const std::string afterPlain = drwb::record(2, "ab") + drwb::record(255, "xyz", false) + plainValue + rect.rec();
  // At the start the state is off.
  const std::string atStart = plainValue + rect.rec();
  for (const std::string& body : {afterSkipped, afterPlain, atStart}) {
    std::string file = drwb::record(255, std::string(1, '\x01'), false) + body + drwb::record(0, "", false);
    ASSERT_EQ(read(file), 0);
    EXPECT_EQ(elements().polygons.size(), 1u) << "the record after the value is found";
  }
}

}  // namespace
}  // namespace tarvex::test::drwb
