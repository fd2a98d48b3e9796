// The native edit file writer: write, read and write again byte for byte
// for every record kind, dashes, symbol origins, paste rotations, empty
// texts, layer kinds without a file type and write failures.
#include <cstring>
#include <functional>
#include <string>

#include "import_fixture.h"
#include "tarvex10.h"
#include "tarvex17.h"

using namespace tarvex::test;

namespace {

// Puts elements into a fresh layer, writes it with writeLayer and judges the result in one of two
// ways. The round-trip tests read the file back and compare a second write with the first; the
// others search the bytes for a record header and check fields at fixed offsets behind it. The
// table from kinds() feeds the parameterised RoundTrip tests, one element kind at a time.
// expectRoundTrip leaves its first output as first.edt in the test directory, and the dash and
// paste tests read that file afterwards, so the call has to come before them.
class Edt : public ImportTest {
 protected:
  GroupElement* root(void* layer) { return desc(layer)->root; }

  // Writes the layer, reads the file into a fresh layer and writes that:
  // the two files must be the same bytes.
  void expectRoundTrip(ElsData* layer, const char* what) {
    // Starts at a value no check accepts, so a write that does not report its status fails too. A
    // failed ASSERT here leaves just this helper, and the calling test goes on.
    int32_t status = -99;
    const std::string first = writeLayer(layer, &status, "first.edt");
    ASSERT_EQ(status, 0) << what;
    ElsData* again = newLayer();
    ASSERT_EQ(readInto(again, first), 0) << what;
    const std::string second = writeLayer(again, &status, "second.edt");
    ASSERT_EQ(status, 0) << what;
    // Comparing sizes first gives a readable hint on a mismatch, while the plain truth check keeps
    // the binary content of both files out of the test output.
    EXPECT_EQ(first.size(), second.size()) << what;
    EXPECT_TRUE(first == second) << what;
  }
};

template <typename R>
R* put(GroupElement* parent, R& record, ElementRecord* (*fn)(GroupElement*, const R*, void*)) {
  return reinterpret_cast<R*>(fn(parent, &record, nullptr));
}

// Takes both x bounds first and then both y bounds, not two corner points. The line from (4096,
// 8192) to (40960, 81920) therefore has mer(4096, 40960, 8192, 81920).
Mer mer(int32_t x0, int32_t x1, int32_t y0, int32_t y1) { return Mer{x0, x1, y0, y1}; }

// One element put into a group: a row of the round-trip table.
struct Kind {
  const char* what;
  std::function<void(GroupElement*)> build;
};

// The tests refer to rows by index, so the order here decides the test numbers. Rows 0 to 2 are
// line, arc and arrow, 3 to 14 the ellipse types, 15 to 18 the polylines and 19 to 30 the
// polygons; the five single rows follow. Several rows share one label, so the index tells which
// type failed: row 5 is the third ellipse type, 67.
std::vector<Kind> kinds() {
  std::vector<Kind> rows;
  rows.push_back({"line", [](GroupElement* g) {
                    LineElement l{};
                    l.hdr.type = ELT_LINE;
                    l.hdr.flags = ELF_VISIBLE | ELF_MASK;
                    l.start = {4096, 8192};
                    l.end = {40960, 81920};
                    l.mer = mer(4096, 40960, 8192, 81920);
                    l.width = {2, 0.25};
                    l.colour = 0x123456;
                    l.style = 1 | (2u << 8) | (1u << 11);
                    EEL_PutLine(g, &l, nullptr);
                  }});
  rows.push_back({"arc", [](GroupElement* g) {
                    ArcElement a{};
                    a.hdr.type = ELT_ARC;
                    a.centre = {10000, 20000};
                    a.rx = 5000;
                    a.ry = 5000;
                    a.startAngle = 45000000;
                    a.endAngle = 270000000;
                    // The bounds follow from centre and radius: 10000 - 5000 to 10000 + 5000
                    // across, 20000 - 5000 to 20000 + 5000 for y.
                    a.mer = mer(5000, 15000, 15000, 25000);
                    a.width = {1, 0.01};
                    a.colour = 0xFF0000;
                    EEL_PutArc(g, &a, nullptr);
                  }});
  rows.push_back({"arrow", [](GroupElement* g) {
                    ArrowElement a{};
                    a.hdr.type = ELT_ARROW;
                    a.start = {0, 0};
                    a.tip = {100, 200};
                    a.tipBarb1 = {90, 180};
                    a.tipBarb2 = {110, 180};
                    a.startBarb1 = {-10, 20};
                    a.startBarb2 = {10, 20};
                    // The bounds take in the barbs as well as the shaft: x runs from -10 at
                    // startBarb1 to 110 at tipBarb2. This also sends a negative coordinate through
                    // the file.
                    a.mer = mer(-10, 110, 0, 200);
                    a.style = ELS_ARROW_DOUBLE | (1u << 13) | (1u << 14);
                    EEL_PutArrow(g, &a, nullptr);
                  }});
  for (int32_t type : {6, 14, 67, 66, 91, 90, 75, 83, 99, 74, 82, 98}) {
    // The type is captured by value because the function runs long after this loop variable is
    // gone.
    rows.push_back({"ellipse", [type](GroupElement* g) {
                      EllipseElement e{};
                      e.hdr.type = type;
                      e.centre = {50000, 60000};
                      e.corner = {58192, 64096};
                      // The corner lies 8192 and 4096 from the centre, and the bounds extend that
                      // far on both sides: 50000 - 8192 = 41808 and 60000 - 4096 = 55904.
                      e.mer = mer(41808, 58192, 55904, 64096);
                      e.lineColour = 0x00FF00;
                      e.fillColour = 0x0000FF;
                      e.style = 2 | (1u << 8) | (3u << 11);
                      EEL_PutEllipse(g, &e, nullptr);
                    }});
  }
  for (int32_t type : {8, 17, 18, 19}) {
    rows.push_back({"polyline", [type](GroupElement* g) {
                      MplPoint pts[3] = {{0, 0}, {4096, 0}, {4096, 4096}};
                      PolylineElement p{};
                      p.hdr.type = type;
                      p.points = pts;
                      p.count = 3;
                      p.mer = mer(0, 4096, 0, 4096);
                      p.colour = 0xFFFFFF;
                      EEL_PutPolyline(g, &p, nullptr);
                    }});
  }
  for (int32_t type : {9, 3, 65, 68, 89, 92, 76, 73, 84, 81, 100, 97}) {
    rows.push_back({"polygon", [type](GroupElement* g) {
                      MplPoint pts[9] = {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}, {1, 1}, {2, 1}, {2, 2}};
                      // The rings lie one after another in pts, and their sizes must add up to
                      // count: 3 + 3 + 3 = 9.
                      uint16_t sizes[3] = {3, 3, 3};
                      PolygonElement p{};
                      p.hdr.type = type;
                      p.points = pts;
                      p.count = 9;
                      p.ringCount = 3;
                      p.ringSizes = sizes;
                      p.mer = mer(0, 30, 0, 30);
                      p.style = ELS_CLOSED | (1u << 15) | (1u << 13) | (4u << 8);
                      p.lineColour = 0x808080;
                      p.fillColour = 0xC0C0C0;
                      EEL_PutPolygon(g, &p, nullptr);
                    }});
  }
  rows.push_back({"text", [](GroupElement* g) {
                    char text[] = "Hallo Welt";
                    TextElement t{};
                    t.hdr.type = ELT_TEXT;
                    t.position = {1000, 2000};
                    t.text = text;
                    t.mer = mer(1000, 9000, 2000, 3000);
                    t.attr.colour = 0x010203;
                    t.attr.typeface = 1 | (1u << 7);
                    std::strcpy(t.attr.faceName, "Arial");
                    t.attr.height = {1, 0.125};
                    t.attr.width = {1, 0.0625};
                    t.attr.rotation = 900;
                    t.attr.justification = 24;
                    EEL_PutText(g, &t, nullptr);
                  }});
  rows.push_back({"annotation", [](GroupElement* g) {
                    char note[] = "Bemerkung";
                    AnnotationElement a{};
                    a.hdr.type = ELT_ANNOTATION;
                    a.position = {500, 600};
                    a.mer = mer(500, 700, 600, 800);
                    a.note = note;
                    a.state = 8 | ANN_CLOSED;
                    a.iconIndex = 2;
                    a.iconSizeCode = 1;
                    a.iconOnly = 2;
                    a.height = {0, 12};
                    std::strcpy(a.faceName, "Courier");
                    EEL_PutAnnotn(g, &a, nullptr);
                  }});
  rows.push_back({"icon", [](GroupElement* g) {
                    IconElement i{};
                    i.hdr.type = ELT_ICON;
                    i.position = {300, 400};
                    i.mer = mer(300, 332, 400, 432);
                    i.iconId = 7;
                    EEL_PutIcon(g, &i, nullptr);
                  }});
  rows.push_back({"hotspot", [](GroupElement* g) {
                    char data[] = "cmd:open";
                    HotspotDataElement h{};
                    h.hdr.type = ELT_HOTSPOT_DATA;
                    h.data = data;
                    // The length includes the terminating zero: 8 characters and 1 make 9.
                    h.length = sizeof data;
                    h.extra = 5;
                    EEL_PutHotspot(g, &h, nullptr);
                  }});
  rows.push_back({"nested groups 1400/1402/1403/1404", [](GroupElement* g) {
                    GroupElement outer{};
                    outer.hdr.type = ELT_GROUP;
                    outer.groupFlags = GRF_MOV | GRF_SCL;
                    outer.mer = mer(0, 100, 0, 100);
                    char name[] = "outer";
                    outer.name = name;
                    GroupElement* o = EEL_PutGroupHdr(g, &outer);
                    GroupElement* parent = o;
                    // Each new group becomes the parent of the next, so the result is a chain four
                    // groups deep and not three siblings. Every inner group also gets a line,
                    // which makes the reader return to the right parent when the groups close.
                    for (int32_t type : {13, 2, 102}) {
                      GroupElement inner{};
                      inner.hdr.type = type;
                      inner.groupFlags = GRF_UNB | GRF_HOT | GRF_MSK;
                      inner.mer = mer(0, 100, 0, 100);
                      parent = EEL_PutGroupHdr(parent, &inner);
                      LineElement l{};
                      l.hdr.type = ELT_LINE;
                      l.end = {100, 100};
                      l.mer = mer(0, 100, 0, 100);
                      EEL_PutLine(parent, &l, nullptr);
                    }
                  }});
  return rows;
}

// The parameter is an index into kinds() and not the row itself, so each test builds its own table
// and shares no elements with the others.
class RoundTrip : public Edt, public ::testing::WithParamInterface<size_t> {};

TEST_P(RoundTrip, WriteReadWriteIsByteIdentical) {
  const Kind k = kinds()[GetParam()];
  ElsData* layer = newLayer();
  ASSERT_NE(layer, nullptr);
  desc(layer)->hotspotCounter = 1001;
  k.build(root(layer));
  // An empty layer would pass the round trip without testing anything, so a build that stored
  // nothing has to stop here.
  ASSERT_NE(root(layer)->firstChild, nullptr) << k.what;
  expectRoundTrip(layer, k.what);
}
// The range is taken from the table's size, so a row added to kinds() is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(EveryRecord, RoundTrip, ::testing::Range<size_t>(0, kinds().size()));

TEST_F(Edt, DashesRoundTripAndTheIdAndHeaderAreAsWritten) {
  ElsData* layer = newLayer();
  DashRecord* dash = EGF_CreateDashRecord();
  std::strcpy(dash->name, "Strichpunkt");
  dash->count = 4;
  dash->lengths[0] = 400;
  dash->lengths[1] = -100;
  // A zero length in the middle checks that the element count, and not the first zero, ends the
  // list.
  dash->lengths[2] = 0;
  dash->lengths[3] = -100;
  dash->unit = 2;
  // The table may be empty or filled in a new layer. Either way dash->style has its final value
  // before the line below takes it over.
  if (desc(layer)->dashTable == nullptr) {
    dash->style = 3;
    desc(layer)->dashTable = dash;
  } else {
    EGF_AppendDashRecord(desc(layer)->dashTable, dash);
  }
  LineElement l{};
  l.hdr.type = ELT_LINE;
  l.style = static_cast<uint32_t>(dash->style);
  l.mer = mer(0, 1, 0, 1);
  EEL_PutLine(root(layer), &l, nullptr);
  expectRoundTrip(layer, "dashes");
  const std::string bytes = readFile(dir_ / "first.edt");
  // The literal is split before the E because a hex escape takes in all hex digits that follow,
  // and \x27E would be read as a single escape. The last two bytes are the file type letter and
  // the version, 0x29 = 41.
  EXPECT_EQ(bytes.substr(0, 7), std::string("\x7C\x3E\x24\x24\x27" "E\x29"));
  // The explicit length of 6 keeps the terminating zero in the comparison; without it the string
  // would end after five characters.
  EXPECT_EQ(bytes.substr(7, 6), std::string("layer\0", 6));
  EXPECT_EQ(bytes[7 + 81], 1);
  // The header is 87 bytes long and starts at 7, so offset 86 is its last byte.
  EXPECT_EQ(bytes[7 + 86], 1);
}

// Pastes read from GIFs made by ImageMagick: the edit file written from
// each reads into a fresh layer that writes the same bytes again, the read
// paste has the raster's size, and the raster block inside the file is a
// TIFF that tiffinfo accepts. A bilevel block decodes through tifftopnm to
// the pixels giftopnm gives for the GIF. (A colour block's ColorMap holds
// the palette's entries only, fewer than libtiff asks of 8-bit samples, so
// outside readers drop it: its pixels are not compared here.)
TEST_F(Edt, PasteRoundTripKeepsTheRasterAndItsBlockDecodesAsTheSource) {
  // A static local is initialised once per process, so a repeated run of this test does not open
  // the library again.
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("giftopnm");
  TARVEX_REQUIRE_TOOL("tifftopnm");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  struct Case {
    const char* what;
    std::vector<std::string> colours;  // ImageMagick options
    bool comparePixels;
  } cases[] = {
      {"bilevel", {"-monochrome"}, true},
      {"16 colours", {"-colors", "16"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gif = dir_ / "p.gif";
    // A width of 38 is no multiple of 8: a bilevel row needs 5 bytes and leaves 2 bits unused, so
    // wrong row padding would show. The shapes are placed unevenly, which makes a mirrored or
    // shifted raster differ from the source.
    std::vector<std::string> make = {"/usr/bin/convert", "-size", "38x23", "gradient:red-blue", "-fill", "black",
                                     "-draw", "rectangle 3,3 20,9", "-fill", "white", "-draw", "circle 28,14 33,14"};
    make.insert(make.end(), c.colours.begin(), c.colours.end());
    make.push_back(gif);
    ASSERT_EQ(runTool(make).status, 0);
    ElsData* layer = newLayer();
    Stream* in = openRead("p.gif");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(EFL_ReadGIFFile(layer, nullptr, in), 0);
    FLR_Close(in);
    const std::vector<ElementRecord*> top = children(root(layer));
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->type, ELT_PASTE);
    const auto* source = reinterpret_cast<const PasteElement*>(top[0]);
    ASSERT_NE(source->raster, nullptr);
    EXPECT_EQ(RSL_GetWidth(source->raster), 38);
    EXPECT_EQ(RSL_GetLength(source->raster), 23);
    expectRoundTrip(layer, c.what);
    const std::string bytes = readFile(dir_ / "first.edt");
    ElsData* again = newLayer();
    ASSERT_EQ(readInto(again, bytes), 0);
    const std::vector<ElementRecord*> read = children(root(again));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0]->type, ELT_PASTE);
    const auto* p = reinterpret_cast<const PasteElement*>(read[0]);
    ASSERT_NE(p->raster, nullptr);
    EXPECT_EQ(RSL_GetWidth(p->raster), 38);
    EXPECT_EQ(RSL_GetLength(p->raster), 23);
    // The raster record: its 7-byte record header (type, flag, length),
    // then the TIFF.
    const size_t record = bytes.find(std::string("\xFD\x08", 2));
    ASSERT_NE(record, std::string::npos);
    // Two bytes of type, one of flag and four of length make the 7. The length is read from record
    // + 3 onwards below.
    const size_t tiff = record + 7;
    ASSERT_EQ(bytes.substr(tiff, 4), std::string("II*\0", 4));
    // Each byte goes through uint8_t because char may be signed, and a byte from 0x80 up would
    // then spread ones into the higher bits. The top byte is widened to uint32_t before the shift
    // by 24, which would otherwise reach the sign bit of an int.
    const uint32_t length = static_cast<uint8_t>(bytes[record + 3]) | static_cast<uint8_t>(bytes[record + 4]) << 8 |
                            static_cast<uint8_t>(bytes[record + 5]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(bytes[record + 6])) << 24;
    // substr cuts silently at the end of the string, so a length that is too large has to be
    // caught before the block is taken out.
    ASSERT_LE(tiff + length, bytes.size());
    ASSERT_TRUE(writeFile(dir_ / "block.tif", bytes.substr(tiff, length)));
    const ToolResult info = runTool({"tiffinfo", dir_ / "block.tif"});
    EXPECT_EQ(info.status, 0) << info.out;
    if (!c.comparePixels) continue;
    // Leaving out the first letter matches both "Warning" and "warning". The exit status alone
    // would not show that the tool had something to remark.
    EXPECT_EQ(info.out.find("arning"), std::string::npos) << info.out;
    ToolRun toPnm;
    toPnm.stdoutPath = dir_ / "block.pnm";
    ASSERT_EQ(runTool({"tifftopnm", dir_ / "block.tif"}, toPnm).status, 0);
    ToolRun fromGif;
    fromGif.stdoutPath = dir_ / "gif.pnm";
    ASSERT_EQ(runTool({"giftopnm", gif}, fromGif).status, 0);
    // Both as 8-bit grey for a byte comparison of the pixels.
    ASSERT_EQ(runTool({"/usr/bin/convert", dir_ / "block.pnm", "-depth", "8", "gray:" + (dir_ / "block.raw")}).status,
              0);
    ASSERT_EQ(runTool({"/usr/bin/convert", dir_ / "gif.pnm", "-depth", "8", "gray:" + (dir_ / "gif.raw")}).status, 0);
    const std::string got = readFile(dir_ / "block.raw");
    const std::string want = readFile(dir_ / "gif.raw");
    ASSERT_EQ(got.size(), 38u * 23u);
    ASSERT_EQ(got.size(), want.size());
    // The loop runs backwards, so first ends up as the lowest differing index. Index 39 is
    // reported as pixel 1,1, because 39 % 38 and 39 / 38 are both 1.
    size_t differences = 0, first = 0;
    for (size_t k = got.size(); k-- > 0;)
      if (got[k] != want[k]) {
        ++differences;
        first = k;
      }
    EXPECT_EQ(differences, 0u) << "first at pixel " << first % 38 << "," << first / 38;
  }
}

TEST_F(Edt, SymbolOriginMovesPointsNotSizes) {
  ElsData* layer = newLayer();
  LineElement l{};
  l.hdr.type = ELT_LINE;
  l.hdr.flags = ELF_VISIBLE | ELF_SELECTED;
  l.start = {4096, 8192};
  l.end = {40960, 81920};
  l.mer = mer(4096, 40960, 8192, 81920);
  EEL_PutLine(root(layer), &l, nullptr);
  ArcElement a{};
  a.hdr.type = ELT_ARC;
  a.hdr.flags = ELF_VISIBLE | ELF_SELECTED;
  a.centre = {20000, 30000};
  a.rx = 5000;
  a.ry = 6000;
  a.startAngle = 1000;
  a.endAngle = 2000;
  a.mer = mer(15000, 25000, 24000, 36000);
  EEL_PutArc(root(layer), &a, nullptr);
  // The selection is set again on the stored elements, which are the ones the symbol writer goes
  // through.
  for (ElementRecord* e : children(root(layer))) e->flags |= ELF_SELECTED;
  Stream* s = openWrite("sym.edt");
  ASSERT_EQ(EFL_WriteSelectedObjectsAsSymbol(layer, s, "clipboard symbol", "temp"), 0);
  FLR_Close(s);
  const std::string bytes = readFile(dir_ / "sym.edt");
  EXPECT_EQ(bytes[5], 'Y');
  // After the id, header and layer record, the dashes, then the line.
  const size_t lineAt = bytes.find(std::string("\x0A\x00\x01\x33\x00\x00\x00", 7));
  ASSERT_NE(lineAt, std::string::npos);
  // Skips the 7-byte record header. The line's data is 0x33 = 51 bytes long, and its four
  // coordinates fill the last 16 of them, from offset 35 on.
  const uint8_t* d = reinterpret_cast<const uint8_t*>(bytes.data()) + lineAt + 7;
  auto i32 = [](const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); };
  EXPECT_EQ(i32(d + 35), 0);
  EXPECT_EQ(i32(d + 39), 0);
  // The origin is the lower corner of the combined bounds, which the line supplies on both axes:
  // (4096, 8192). Its start moves to 0, 0 and its end to 36864, 73728.
  EXPECT_EQ(i32(d + 43), 40960 - 4096);
  EXPECT_EQ(i32(d + 47), 81920 - 8192);
  const size_t arcAt = bytes.find(std::string("\x06\x04\x01\x3B\x00\x00\x00", 7));
  ASSERT_NE(arcAt, std::string::npos);
  const uint8_t* ad = reinterpret_cast<const uint8_t*>(bytes.data()) + arcAt + 7;
  EXPECT_EQ(i32(ad + 35), 20000 - 4096);
  EXPECT_EQ(i32(ad + 39), 30000 - 8192);
  // Radii and angles are not positions, so they must keep their values while the centre moves.
  EXPECT_EQ(i32(ad + 43), 5000);
  EXPECT_EQ(i32(ad + 47), 6000);
  EXPECT_EQ(i32(ad + 51), 1000);
  EXPECT_EQ(i32(ad + 55), 2000);
}

TEST_F(Edt, PasteRotationIsBroughtIntoOneTurn) {
  struct Row {
    int32_t angle;
    int32_t written;
  };
  // One turn is 3600. The row -7201 leaves a remainder of -1, which becomes 3599; adding a single
  // turn would give -3601, so values several turns away need the remainder as well.
  for (const Row& r : {Row{-10, 3590}, Row{7200, 0}, Row{3599, 3599}, Row{-7201, 3599}}) {
    ElsData* layer = newLayer();
    PasteElement p{};
    p.hdr.type = ELT_PASTE;
    p.angle = r.angle;
    p.mer = mer(0, 10, 0, 10);
    auto* stored = reinterpret_cast<PasteElement*>(EEL_PutPaste(root(layer), &p, nullptr));
    ASSERT_NE(stored, nullptr);
    int32_t status = 0;
    const std::string bytes = writeLayer(layer, &status);
    // Read after the write: the element in the layer holds the reduced angle too, not just the
    // file.
    EXPECT_EQ(stored->angle, r.written) << r.angle;
    const size_t at = bytes.find(std::string("\xFC\x08\x01\x2C\x00\x00\x00", 7));
    ASSERT_NE(at, std::string::npos);
    // The angle is a 16-bit little-endian value at offset 32 of the record's data.
    EXPECT_EQ(static_cast<uint8_t>(bytes[at + 7 + 32]) | static_cast<uint8_t>(bytes[at + 7 + 33]) << 8, r.written);
  }
}

TEST_F(Edt, PolygonHeaderHoldsItsPartSizes) {
  struct Row {
    uint32_t parts;
    uint8_t length;
  };
  // The header data takes 45 bytes plus 2 for each part size: 3 parts give 51, 1 part gives 47 and
  // none gives 45.
  for (const Row& r : {Row{3, 51}, Row{0, 45}, Row{1, 47}}) {
    ElsData* layer = newLayer();
    MplPoint pts[3] = {{0, 0}, {10, 0}, {10, 10}};
    uint16_t sizes[3] = {1, 1, 1};
    PolygonElement p{};
    p.hdr.type = ELT_POLYGON;
    p.points = pts;
    p.count = 3;
    p.ringCount = r.parts;
    p.ringSizes = r.parts != 0 ? sizes : nullptr;
    p.mer = mer(0, 10, 0, 10);
    EEL_PutPolygon(root(layer), &p, nullptr);
    const std::string bytes = writeLayer(layer);
    const std::string head = std::string("\x64\x00\x01", 3) + static_cast<char>(r.length) + std::string(3, '\0');
    EXPECT_NE(bytes.find(head), std::string::npos) << r.parts;
  }
}

TEST_F(Edt, LayerWhoseOnlyTextIsEmpty) {
  ElsData* layer = newLayer();
  TextElement t{};
  t.hdr.type = ELT_TEXT;
  t.mer = mer(0, 1, 0, 1);
  EEL_PutText(root(layer), &t, nullptr);
  int32_t status = -1;
  const std::string bytes = writeLayer(layer, &status);
  EXPECT_EQ(status, 0);
  int dashes = 0;
  for (DashRecord* r = desc(layer)->dashTable; r != nullptr; r = r->next) ++dashes;
  // The empty text leaves no record behind. The sum is id, header, layer record, a record with 4
  // data bytes, 191 bytes per dash and the end record, which makes 220 for a layer without dashes.
  // The dashes are counted from the table, so the sum holds for any number of them.
  EXPECT_EQ(bytes.size(), 7u + 87 + (7 + 101) + (7 + 4) + dashes * (7 + 184) + 7);
  EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("\xFF\x7F\x00\x00\x00\x00\x00", 7));
}

TEST_F(Edt, LayerKindWithoutFileType) {
  login(MSG_MODE_LOG);
  ElsData* layer = newLayer(DOC_LAYER_FTEXT);  // kind 5: vector data, no file type
  ASSERT_NE(layer, nullptr);
  // Starts as success, so the 1 checked below has to come from the writer.
  int32_t status = 0;
  writeLayer(layer, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(log().find("Fehler beim Schreiben der Datei Kopf Sektion."), std::string::npos) << log();
}

TEST_F(Edt, WriteFailureStopsBeforeTheEndRecord) {
  ElsData* layer = newLayer();
  for (int i = 0; i < 3; ++i) {
    LineElement l{};
    l.hdr.type = ELT_LINE;
    l.end = {i, i};
    l.mer = mer(0, i, 0, i);
    ElementRecord* e = EEL_PutLine(root(layer), &l, nullptr);
    EEL_SetObjectFlags(e, 0x4000 | 0x40 | ELF_VISIBLE);
    // A successful write clears these marks, so they show afterwards which lines were written.
    e->flags |= ELF_NEW | ELF_MODIFIED;
  }
  // Find the write that carries the second line's data, then fail it.
  const std::string whole = writeLayer(layer);
  plat_FailNthWrite(0);
  int writes = 0;
  // Fails the first write, then the second and so on, until n is larger than the number of writes
  // and the save succeeds. The last failing n is then the total: with 12 writes, n = 13 ends the
  // loop and writes is 12.
  for (int n = 1; n < 200; ++n) {
    // Lines written before the failure of the previous pass have lost their marks, so every pass
    // sets them anew.
    for (ElementRecord* e : children(root(layer))) e->flags |= ELF_NEW | ELF_MODIFIED;
    plat_FailNthWrite(n);
    int32_t status = 0;
    const std::string bytes = writeLayer(layer, &status, "fail.edt");
    plat_FailNthWrite(0);
    if (status == 0) break;
    writes = n;
    EXPECT_EQ(status & 1, 1);
    EXPECT_LT(bytes.size(), whole.size());
    // The size is unsigned, so subtracting 7 from a shorter file would wrap round and make substr
    // throw.
    EXPECT_NE(bytes.substr(bytes.size() >= 7 ? bytes.size() - 7 : 0), std::string("\xFF\x7F\x00\x00\x00\x00\x00", 7));
  }
  ASSERT_GT(writes, 0) << "the write-failure hook was not reached";
  // Fail inside the elements: the first line is written and cleared, the
  // failing one keeps its marks.
  const auto lines = children(root(layer));
  for (ElementRecord* e : lines) e->flags |= ELF_NEW | ELF_MODIFIED;
  // Relies on the end record being the last write and on how the last line is split into writes.
  // If the writer's grouping changes, this number has to be chosen anew.
  plat_FailNthWrite(writes - 1);  // the second-to-last write: inside the last line
  int32_t status = 0;
  writeLayer(layer, &status, "fail2.edt");
  plat_FailNthWrite(0);
  EXPECT_EQ(status & 1, 1);
  EXPECT_EQ(lines[0]->flags & (ELF_NEW | ELF_MODIFIED), 0u);
  EXPECT_EQ(lines[2]->flags & (ELF_NEW | ELF_MODIFIED), ELF_NEW | ELF_MODIFIED);
}

// ---- The active symbol ----------------------------------------------------

}  // namespace
