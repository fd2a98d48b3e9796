// The DSI-DWG writer: the records each element class gives (checked field
// by field and against bytes the test builder writes), what the reader
// makes of them again, the elements the format cannot carry, and writes
// that fail at the header or at a record.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../formattedtext/etx_tokens.h"
#include "dsi_builder.h"
#include "tarvexplat/fs.h"
#include "vec_fixture.h"

// The file's helpers and tests live in the builder's namespace: its names
// come before those of other test files compiled in the same translation unit.
namespace tarvex::test::dsib {
namespace {

// One unit of the output, decoded here with IEEE floats.
struct Unit {
  // The first 56 bytes of a unit. `code` is read from offset 20, inside `v[5]`, so that float
  // holds nothing to compare in a record that carries a code.
  float v[14] = {};
  int16_t code = 0, colour = 0, lineCode = 0, segment = 0, fill = 0;
};
// Splits the output into 64-byte units and decodes each one as a record, even the unit that holds
// a text's characters. Bytes after the last whole unit are dropped, so a test that cares about the
// exact file length has to check `bytes.size()` as well.
std::vector<Unit> unitsOf(const std::string& bytes) {
  std::vector<Unit> out;
  for (size_t at = 0; at + 64 <= bytes.size(); at += 64) {
    Unit u;
    for (int i = 0; i < 14; ++i) std::memcpy(&u.v[i], bytes.data() + at + 4 * i, 4);
    // The 16-bit fields are copied out with `memcpy`, as the floats are, because an offset into a
    // string's buffer need not be aligned for the type.
    auto i16 = [&](size_t off) {
      int16_t v;
      std::memcpy(&v, bytes.data() + at + off, 2);
      return v;
    };
    u.code = i16(20);
    u.colour = i16(56);
    u.lineCode = i16(58);
    u.segment = i16(60);
    u.fill = i16(62);
    out.push_back(u);
  }
  return out;
}

// Each test fills `layer_` through `root()`, turns it into file bytes with `write()`, and checks
// them as units, then often as the elements `readBack()` makes of them.
class DsiWrite : public VecTest {
 protected:
  void SetUp() override {
    VecTest::SetUp();
    layer_ = newLayer();
    ASSERT_NE(layer_, nullptr);
  }
  GroupElement* root() { return desc(layer_)->root; }
  // Writes the layer with a context of 1 dot per unit and no offset: an
  // element point (X, Y) is the drawing point (X / 4096 + 1, -1 - Y / 4096).
  std::string write(int32_t* status = nullptr, bool plain = true) {
    Stream* s = openWrite("out.dwg");
    // The writer gets the address of this slot, not the context itself. With `plain` false the
    // slot starts out null, and whatever it holds after the call is handed to `adopt()`.
    void* slot = plain ? static_cast<void*>(context(1, 1)) : nullptr;
    const int32_t r = EFL_WriteDSIDWGFile(layer_, s, reinterpret_cast<intptr_t>(&slot));
    if (!plain) adopt(slot);
    // The stream is closed before the file is read, so that `readFile()` sees everything that was
    // written.
    FLR_Close(s);
    // A caller that passes no `status` thereby also asserts that the write returned 0; tests that
    // expect a loss or a failure must pass one.
    if (status != nullptr) *status = r;
    else EXPECT_EQ(r, 0);
    return readFile(dir_ / "out.dwg");
  }
  // Reads into a fresh layer with the same 1 dot per unit context as `write()`, so the coordinate
  // mapping is undone exactly and positions can be compared with those of the source elements.
  Elements readBack(const std::string& bytes) {
    ElsData* back = newLayer();
    void* slot = context(1, 1);
    EXPECT_EQ(readBytes(EFL_ReadDSIDWGFile, back, bytes, &slot), 0);
    return elementsOf(back);
  }
  // The line is 2 dots wide, and its rectangle is computed before it is put into the root.
  ElementRecord* line(MplPoint a, MplPoint b, uint32_t colour = 0) {
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = a;
    e.end = b;
    e.colour = colour;
    e.width = Measurement{MPL_UNIT_DOTS, 2};
    EGF_CalcLineMer(&e.hdr, nullptr);
    return EEL_PutLine(root(), &e, nullptr);
  }
  ElsData* layer_ = nullptr;
};

// One drawing unit in element coordinates. A point {2 * 4096, 3 * 4096} is written as (2 + 1, -1 -
// 3) = (3, -4).
constexpr int32_t DsiWriteU = 4096;

TEST_F(DsiWrite, EmptyLayerIsOneHeaderUnit) {
  const std::string bytes = write();
  ASSERT_EQ(bytes.size(), 64u);
  const Unit h = unitsOf(bytes)[0];
  EXPECT_EQ(h.code, 0);
  // The first float counts the units of the file with the header included, so an empty layer gives
  // 1, not 0.
  EXPECT_FLOAT_EQ(h.v[0], 1.0f);
  EXPECT_FLOAT_EQ(h.v[7], 1.0f);
  EXPECT_FLOAT_EQ(h.v[11], 1.0f);
  EXPECT_FLOAT_EQ(h.v[12], 1.0f);
  // A completed write marks the layer with format code 5; the test starts no read, so the writer
  // itself must have set it.
  EXPECT_EQ(desc(layer_)->formatCode1, 5);
  EXPECT_EQ(desc(layer_)->formatCode2, 5);
}

TEST_F(DsiWrite, GoldenBytesOfALine) {
  // From drawing point (1, -1) to (3, -4), red, 2 dots wide.
  ASSERT_NE(line({0, 0}, {2 * DsiWriteU, 3 * DsiWriteU}, 0xFF0000), nullptr);
  // The expected header below is built from the root's rectangle, so that rectangle has to be
  // brought up to date for the new line first.
  EEL_CalcObjectMer(nullptr, &root()->hdr);
  const std::string bytes = write();
  Rec r = segment(1, -1, 3, -4);
  r.v[10] = -10002;
  r.v[11] = r.v[12] = 1;
  r.colour = 4;
  r.lineCode = 1001;
  Rec header;
  header.v[0] = 2;
  // The drawing's size: the root's rectangle (the line's width in it) in
  // whole dots.
  const Mer m = root()->mer;
  // The subtraction is done in 64 bits so that a wide rectangle can't overflow, and the integer
  // division cuts the size to whole dots before it becomes a float.
  header.v[1] = static_cast<float>((static_cast<int64_t>(m.xmax) - m.xmin) / DsiWriteU);
  header.v[13] = static_cast<float>((static_cast<int64_t>(m.ymax) - m.ymin) / DsiWriteU);
  // The line alone spans 2 dots across, so a smaller value would mean an empty or stale rectangle,
  // which the byte comparison alone would not reveal.
  EXPECT_GE(header.v[1], 2);
  header.v[7] = header.v[11] = header.v[12] = 1;
  header.colour = header.lineCode = 0;
  // Comparing whole strings also covers the fields that the other tests never look at, and any
  // surplus byte at the end.
  EXPECT_EQ(bytes, unit(header, false) + unit(r, false));
  // The header's first bytes: 2.0 as an IEEE single, little-endian.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x00\x40", 4));
  const Elements back = readBack(bytes);
  ASSERT_EQ(back.lines.size(), 1u);
  EXPECT_EQ(back.lines[0]->start.x, 0);
  EXPECT_EQ(back.lines[0]->end.y, 3 * DsiWriteU);
  const Measurement width = back.lines[0]->width;
  EXPECT_DOUBLE_EQ(width.value, 2.5) << "half a dot wider";
  EXPECT_EQ(back.lines[0]->colour, 0xFF0000u);
}

// Orange has no entry of its own and falls back to 4, the number that pure red gets; cyan keeps
// its own number, 6, which shows that the fallback is not applied to everything.
TEST_F(DsiWrite, ColoursOutsideTheBasicTableAreRed) {
  line({0, 0}, {DsiWriteU, DsiWriteU}, 0xFF8000);
  line({0, 0}, {DsiWriteU, DsiWriteU}, 0x00FFFF);
  const std::vector<Unit> u = unitsOf(write());
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[1].colour, 4);
  EXPECT_EQ(u[2].colour, 6);
}

// The format takes a double-headed arrow as two records of code 20, one per head, and the reader
// has to join them into a single element again.
TEST_F(DsiWrite, DoubleHeadedArrowComesBackWhole) {
  ArrowElement a{};
  a.hdr.type = ELT_ARROW;
  a.start = {0, 0};
  a.tip = {10 * DsiWriteU, 0};
  a.tipBarb1 = {8 * DsiWriteU, -DsiWriteU / 2};
  a.tipBarb2 = {8 * DsiWriteU, DsiWriteU / 2};
  a.startBarb1 = {2 * DsiWriteU, DsiWriteU / 2};
  a.startBarb2 = {2 * DsiWriteU, -DsiWriteU / 2};
  a.style = ELS_ARROW_SOLID | ELS_ARROW_DOUBLE;
  EGF_CalcArrowMer(&a.hdr, nullptr);
  ASSERT_NE(EEL_PutArrow(root(), &a, nullptr), nullptr);
  const std::string bytes = write();
  const std::vector<Unit> u = unitsOf(bytes);
  ASSERT_EQ(u.size(), 3u);
  EXPECT_FLOAT_EQ(u[0].v[0], 3.0f);
  EXPECT_EQ(u[1].code, 20);
  EXPECT_EQ(u[2].code, 20);
  // The tip is at x = 10 dots and its barbs at x = 8, which gives a length of 2. The barbs lie
  // half a dot to either side, so the head is 1 dot wide and the ratio is 1 / 2 = 0.5.
  EXPECT_FLOAT_EQ(u[1].v[2], 2.0f) << "head length";
  EXPECT_FLOAT_EQ(u[1].v[12], 0.5f) << "width / length";
  // The second record starts at the x where the first one ends.
  EXPECT_FLOAT_EQ(u[2].v[7], u[1].v[0]);
  const Elements back = readBack(bytes);
  ASSERT_EQ(back.arrows.size(), 1u);
  EXPECT_NE(back.arrows[0]->style & ELS_ARROW_DOUBLE, 0u);
  // The barb is rebuilt from the stored length and ratio, so a deviation of 2 element units, far
  // below a dot, is accepted.
  EXPECT_NEAR(back.arrows[0]->tipBarb1.x, 8 * DsiWriteU, 2);
}

TEST_F(DsiWrite, FilledTriangle) {
  MplPoint pts[3] = {{0, 0}, {4 * DsiWriteU, 0}, {0, 4 * DsiWriteU}};
  PolygonElement p{};
  p.hdr.type = ELT_POLYGON;
  p.points = pts;
  p.count = 3;
  p.style = 0x4000 | 0x100;
  p.lineColour = 0x000000;
  p.fillColour = 0x0000FF;
  EGF_CalcPolygonMer(&p.hdr, nullptr);
  ASSERT_NE(EEL_PutPolygon(root(), &p, nullptr), nullptr);
  const std::string bytes = write();
  const std::vector<Unit> u = unitsOf(bytes);
  // One header, three outline segments and one fill record that follows them.
  ASSERT_EQ(u.size(), 5u);
  EXPECT_FLOAT_EQ(u[0].v[0], 5.0f);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(u[k].code, 16);
    EXPECT_EQ(u[k].segment, 20000 + k);
  }
  EXPECT_FLOAT_EQ(u[3].v[0], u[1].v[7]) << "the closing segment ends at the first point";
  EXPECT_EQ(u[4].code, 15);
  // The fill record carries the number of outline segments before it, here 3.
  EXPECT_EQ(u[4].segment, 3);
  EXPECT_FLOAT_EQ(u[4].v[6], 2.0f);
  EXPECT_FLOAT_EQ(u[4].v[10], -1.0f);
  EXPECT_EQ(u[4].colour, 2);
  const Elements back = readBack(bytes);
  ASSERT_EQ(back.polygons.size(), 1u);
  EXPECT_EQ(back.polygons[0]->count, 3u);
  EXPECT_EQ(back.polygons[0]->style & 0x700u, 0x100u);
  // The outline was put in as black but comes back in the fill's blue: the separate line colour
  // does not survive the round trip.
  EXPECT_EQ(back.polygons[0]->lineColour, 0x0000FFu);
  EXPECT_EQ(back.polygons[0]->points[1].x, 4 * DsiWriteU);
}

TEST_F(DsiWrite, PolylinesAndPolygonsWithoutPoints) {
  // The last point repeats the first. With `count` 3 the polyline stays open, with 4 it is closed,
  // and both use this one array.
  MplPoint pts[4] = {{0, 0}, {DsiWriteU, 0}, {DsiWriteU, DsiWriteU}, {0, 0}};
  PolylineElement open{};
  open.hdr.type = ELT_POLYLINE;
  open.points = pts;
  open.count = 3;
  EEL_PutPolyline(root(), &open, nullptr);
  PolylineElement closed = open;
  closed.count = 4;
  EEL_PutPolyline(root(), &closed, nullptr);
  PolylineElement single = open;
  single.count = 1;
  EEL_PutPolyline(root(), &single, nullptr);
  PolygonElement empty{};
  empty.hdr.type = ELT_POLYGON;
  EEL_PutPolygon(root(), &empty, nullptr);
  const std::string bytes = write();
  // The open polyline gives 2 segments and the closed one 3. The single point and the empty
  // polygon give no record, and since `write()` is called without a status, leaving them out must
  // not count as an error.
  EXPECT_EQ(bytes.size(), 64u * (1 + 2 + 3));
  const Elements back = readBack(bytes);
  EXPECT_EQ(back.polylines.size(), 1u);
  ASSERT_EQ(back.polygons.size(), 1u) << "a closed polyline comes back as a polygon";
  // The repeated closing point is dropped, so the four points come back as three corners.
  EXPECT_EQ(back.polygons[0]->count, 3u);
}

TEST_F(DsiWrite, TextsAreCutTo63Characters) {
  const std::string seventy(70, 'T');
  TextElement t{};
  t.hdr.type = ELT_TEXT;
  t.position = {2 * DsiWriteU, 2 * DsiWriteU};
  t.text = const_cast<char*>(seventy.c_str());
  std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "Courier");
  t.attr.height = Measurement{MPL_UNIT_DOTS, 54};
  t.attr.width = Measurement{MPL_UNIT_DOTS, 20};
  t.attr.colour = 0x00FF00;
  EGF_CalcTextMer(&t.hdr, nullptr);
  ASSERT_NE(EEL_PutText(root(), &t, nullptr), nullptr);
  int32_t status = 0;
  const std::string bytes = write(&status);
  // The text is shortened, yet the file is completed: 0x4000 reports the loss, whereas a failed
  // write returns 1.
  EXPECT_EQ(status, 0x4000);
  const std::vector<Unit> u = unitsOf(bytes);
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[1].code, 21);
  EXPECT_FLOAT_EQ(u[1].v[3], 50.0f) << "54 dots = 1.08 x 50";
  // The characters fill the unit after the text record, from byte 2 * 64 = 128. With 64 bytes and
  // a closing NUL, 63 characters are left.
  EXPECT_EQ(bytes.substr(128, 64), std::string(63, 'T') + '\0');
  const Elements back = readBack(bytes);
  ASSERT_EQ(back.texts.size(), 1u);
  EXPECT_EQ(std::string(back.texts[0]->text), std::string(63, 'T'));
  const Measurement height = back.texts[0]->attr.height;
  // The reader applies the factor the other way: 50 x 1.08 = 54.
  EXPECT_NEAR(height.value, 54, 0.001);
  EXPECT_EQ(back.texts[0]->position.x, 2 * DsiWriteU);
  EXPECT_NEAR(back.texts[0]->position.y, 2 * DsiWriteU, 1);
  // The typeface is not kept: a text put in as Courier comes back as Arial.
  EXPECT_STREQ(back.texts[0]->attr.faceName, "Arial");
  EXPECT_EQ(back.texts[0]->attr.colour, 0x00FF00u);
}

TEST_F(DsiWrite, AnnotationIsReportedAndLeftOut) {
  login();
  AnnotationElement a{};
  a.hdr.type = ELT_ANNOTATION;
  a.position = {0, 0};
  std::string note = "note";
  a.note = note.data();
  ASSERT_NE(EEL_PutAnnotn(root(), &a, nullptr), nullptr);
  // Comes after the annotation on purpose, to show that the writer goes on to later elements when
  // it has left one out.
  line({0, 0}, {DsiWriteU, DsiWriteU});
  int32_t status = 0;
  const std::string bytes = write(&status);
  EXPECT_EQ(status, 0x4000);
  EXPECT_EQ(unitsOf(bytes).size(), 2u);
  const std::string text = log();
  EXPECT_NE(text.find("Fehler beim Schreiben des Elementes ANNOTATION."), std::string::npos) << text;
  EXPECT_NE(text.find("Fehler beim Schreiben der Datei in ENTITIES Sektion."), std::string::npos) << text;
  // Unlike a failed write, a write with omissions still sets the format code.
  EXPECT_EQ(desc(layer_)->formatCode1, 5);
}

// The row's number picks the write that fails. Write 1 is the header, 2 the first line and 3 the
// second line, so in the second row one line is still to come when the error strikes.
TEST_F(DsiWrite, FailingWrites) {
  struct Row {
    const char* what;
    int failing;
    int32_t status;
    const char* logged;
  };
  const Row rows[] = {
      {"header", 1, 1, "Fehler beim Schreiben der Datei Kopf Sektion."},
      {"second record", 3, 1, "Fehler beim Schreiben des Elementes LINE."},
  };
  for (const Row& r : rows) {
    login();
    layer_ = newLayer();
    // A value the writer does not set itself, so that the check at the end can tell an untouched
    // code from one set to 5.
    desc(layer_)->formatCode1 = desc(layer_)->formatCode2 = 9;
    for (int i = 0; i < 3; ++i) line({0, 0}, {DsiWriteU, DsiWriteU});
    // Each record is one write of the stream.
    plat_FailNthWrite(r.failing);
    int32_t status = 0;
    write(&status);
    // Disarmed straight after the write, so that nothing later in the test or in the next row is
    // made to fail.
    plat_FailNthWrite(0);
    EXPECT_EQ(status, r.status) << r.what;
    const std::string text = log();
    EXPECT_NE(text.find(r.logged), std::string::npos) << r.what << "\n" << text;
    // The message about the ENTITIES section is expected only when a record fails, not when the
    // header does.
    if (r.failing > 1)
      EXPECT_NE(text.find("Fehler beim Schreiben der Datei in ENTITIES Sektion."), std::string::npos) << r.what;
    EXPECT_EQ(desc(layer_)->formatCode1, 9) << r.what;
  }
}

// Elements inside a group are written as if they stood in the root, in tree order: line, ellipse,
// then the arc that follows the group. The group itself gets no record.
TEST_F(DsiWrite, GroupsAreFlattenedAndFlagsCleared) {
  GroupElement g{};
  g.hdr.type = ELT_GROUP;
  GroupElement* group = EEL_PutGroupHdr(root(), &g);
  ASSERT_NE(group, nullptr);
  LineElement l{};
  l.hdr.type = ELT_LINE;
  l.end = {DsiWriteU, DsiWriteU};
  ElementRecord* inside = EEL_PutLine(group, &l, nullptr);
  ASSERT_NE(inside, nullptr);
  // Set by hand after the element is in the tree, so that finding both flags cleared below can
  // only be the work of the writer.
  inside->flags |= ELF_NEW | ELF_MODIFIED;
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.centre = {10 * DsiWriteU, 10 * DsiWriteU};
  e.corner = {14 * DsiWriteU, 12 * DsiWriteU};
  e.rotation = 300;
  e.style = 0x100;
  e.fillColour = 0xFFFF00;
  ArcElement a{};
  a.hdr.type = ELT_ARC;
  a.centre = {0, 0};
  a.rx = a.ry = 3 * DsiWriteU;
  // The arc runs from 300 to 60 degrees, across zero. The start is written as 300 - 360 = -60, so
  // that it lies below the end and the sweep stays 120 degrees.
  a.startAngle = 300000000;
  a.endAngle = 60000000;
  EEL_PutEllipse(group, &e, nullptr);
  EEL_PutArc(root(), &a, nullptr);
  const std::string bytes = write();
  EXPECT_EQ(inside->flags & (ELF_NEW | ELF_MODIFIED), 0u);
  const std::vector<Unit> u = unitsOf(bytes);
  ASSERT_EQ(u.size(), 4u);
  // The element's rotation of 300 stands for 30 degrees in the record, a tenth of the number.
  EXPECT_FLOAT_EQ(u[2].v[4], 30.0f);
  EXPECT_FLOAT_EQ(u[2].v[9], 32000.0f);
  EXPECT_FLOAT_EQ(u[2].v[7], 105.0f);
  EXPECT_FLOAT_EQ(u[3].v[3], -60.0f) << "the start less 360 when the end is not greater";
  EXPECT_FLOAT_EQ(u[3].v[6], 60.0f);
  const Elements back = readBack(bytes);
  EXPECT_TRUE(back.groups.empty());
  EXPECT_EQ(back.lines.size(), 1u);
  ASSERT_EQ(back.arcs.size(), 1u);
  EXPECT_EQ(back.arcs[0]->rx, 3 * DsiWriteU);
  // The ellipse's rotation comes back applied to its geometry: a polygon.
  ASSERT_EQ(back.polygons.size(), 1u);
  EXPECT_EQ(back.polygons[0]->fillColour, 0xFFFF00u);
  EXPECT_EQ(back.polygons[0]->lineColour, 0xFFFF00u);
}

// Goes through the general save entry instead of calling the writer directly. The 128 bytes are a
// header and one line, and the file is then recognised as format 5, the code the writer also gives
// a layer.
TEST_F(DsiWrite, SaveCode106ReachesTheWriter) {
  line({0, 0}, {DsiWriteU, DsiWriteU});
  Stream* s = openWrite("save.dwg");
  EXPECT_EQ(EFL_WriteEditFile(layer_, s, 0, "name", 106), 0);
  FLR_Close(s);
  const std::string bytes = readFile(dir_ / "save.dwg");
  EXPECT_EQ(bytes.size(), 128u);
  Stream* in = streamOf(bytes, "again.dwg");
  EXPECT_EQ(EFL_DetermineEditFile(in, ""), 5);
  FLR_Close(in);
}

}  // namespace
}  // namespace tarvex::test::dsib

namespace tarvex::test::dsib {
namespace {

// A formatted text is written through its standard element form, placed
// at the element's position and turned by its angle; the form is put back.
TEST_F(DsiWrite, FormattedTextIsWrittenThroughItsStandardForm) {
  TokenSource* source = build(rtfTokens("{\\rtf1 {\\*\\do\\dprect\\dpxsize1440\\dpysize720}x}"));
  ASSERT_NE(source, nullptr);
  const std::vector<void*> drawings = objectsOf(etx_SrcRoot(source), 11);
  ASSERT_EQ(drawings.size(), 1u);
  auto* standard = reinterpret_cast<PolygonElement*>(ETX_ObjQueryStdObj(drawings[0], 1));
  ASSERT_NE(standard, nullptr);
  // A copy, not a pointer, since the writer moves the standard form's points for the time of the
  // write and the check at the end needs the values from before.
  const std::vector<MplPoint> before(standard->points, standard->points + standard->count);
  auto* f = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(ELT_FORMATTED_TEXT));
  ASSERT_NE(f, nullptr);
  f->textObject = ETX_ObjClone(drawings[0]);
  // Scale 1 and angle 0 leave only the shift, so each expected coordinate is the old one plus 10
  // dots.
  f->placement = FtxtPlacement{10 * DsiWriteU, 10 * DsiWriteU, 1.0f, 1.0f, 0};
  EEL_AppendObject(root(), &f->hdr);
  const std::string bytes = write();
  const std::vector<Unit> u = unitsOf(bytes);
  ASSERT_GE(u.size(), 5u);
  EXPECT_FLOAT_EQ(u[0].v[0], static_cast<float>(u.size()));
  EXPECT_EQ(u[1].code, 16);
  EXPECT_EQ(u[1].segment, 20001);
  const Elements back = readBack(bytes);
  // The outline may come back closed or open, so either kind is accepted as long as there is
  // exactly one figure.
  ASSERT_EQ(back.polygons.size() + back.polylines.size(), 1u);
  const MplPoint first = back.polygons.empty() ? back.polylines[0]->points[0] : back.polygons[0]->points[0];
  EXPECT_EQ(first.x, before[0].x + 10 * DsiWriteU);
  EXPECT_EQ(first.y, before[0].y + 10 * DsiWriteU);
  ASSERT_EQ(standard->count, before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(standard->points[i].x, before[i].x) << i;
  // Destroyed last, because `standard` was obtained from an object of this source and is read up
  // to here.
  ETX_SrcDestroy(source);
}

}  // namespace
}  // namespace tarvex::test::dsib

namespace tarvex::test::dsib {
namespace {

// Segment numbers start again after 32767: a polyline of 13,000 points
// comes back as figures (of at most 3,999 points), never as single lines.
TEST_F(DsiWrite, VeryLongPolylinesKeepTheirSegmentsInFigures) {
  std::vector<MplPoint> pts;
  // The points step an eighth of a dot to the right and alternate between two heights, so no two
  // neighbours coincide and no segment has zero length.
  for (int i = 0; i < 13000; ++i) pts.push_back({i * DsiWriteU / 8, (i % 2) * DsiWriteU});
  PolylineElement p{};
  p.hdr.type = ELT_POLYLINE;
  p.points = pts.data();
  p.count = static_cast<uint32_t>(pts.size());
  ASSERT_NE(EEL_PutPolyline(root(), &p, nullptr), nullptr);
  const std::string bytes = write();
  const std::vector<Unit> u = unitsOf(bytes);
  ASSERT_EQ(u.size(), 13000u);
  // Unit k carries segment number 20000 + k, so unit 12767 reaches 32767, the largest 16-bit
  // value. The next one starts again at 20001 instead of overflowing.
  EXPECT_EQ(u[12767].segment, 32767);
  EXPECT_EQ(u[12768].segment, 20001);
  const Elements back = readBack(bytes);
  // The restart must not make the reader take segments for separate lines.
  EXPECT_TRUE(back.lines.empty());
  uint32_t points = 0;
  for (const PolylineElement* q : back.polylines) points += q->count;
  // 12,999 segments: each figure has one point more than its segments.
  EXPECT_EQ(points, 12999u + static_cast<uint32_t>(back.polylines.size()));
}

}  // namespace
}  // namespace tarvex::test::dsib
