// The DGN writer: the seed and trailer of an empty layer, each element kind
// as its DGN element (coordinates, ranges, symbology, fill linkage, arc
// angles, text layout), colours as indices of the default table, the
// transform kept in the import context, failures that must not count as a
// save (nor replace the saved file), the files read back by GDAL's DGN
// driver (ogrinfo), and redlines read back by our own reader onto the
// drawing they were made on.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../import/dgn/dgn_colours.h"
#include "../../import/dgn/dgn_encoding.h"
#include "../formattedtext/etx_tokens.h"
#include "dxf_fixture.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace tarvex::test {
namespace {

// The sizes of the three seed elements in bytes: two times the element's words-to-follow count
// plus 4. The counts 766, 176 and 76 checked in the empty-layer test give 1536, 356 and 156, so
// the first drawing element starts at byte 2048.
constexpr size_t kSeedSize = 1536 + 356 + 156;
constexpr int32_t kUnit = 4096;  // element units per design unit with no context

// One element of a written file.
struct DgnElement {
  int type = 0;
  int level = 0;
  // Words to follow: the number of 16-bit words after the first four bytes. The whole element is 2
  // * wtf + 4 bytes long, so a line with 24 takes 52 bytes.
  int wtf = 0;
  std::string bytes;
  // Offsets count from the start of the element, header included, and are not checked against its
  // length. A test has to establish the type or wtf before it reads far into an element. The
  // pointer is good only as long as the element and its bytes are unchanged.
  const uint8_t* at(size_t offset) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + offset; }
  uint16_t word(size_t offset) const { return dgn::getWord(at(offset)); }
  int32_t int32(size_t offset) const { return dgn::getInt32(at(offset)); }
  uint32_t uint32(size_t offset) const { return dgn::getUInt32(at(offset)); }
  // Range values are stored with their sign bit inverted, so they need their own getter; uint32()
  // on the same offset shows the raw stored form.
  int32_t range(size_t offset) const { return dgn::getRange(at(offset)); }
  double real(size_t offset) const { return dgn::getDouble(at(offset)); }
  MplPoint point(size_t offset) const { return {int32(offset), int32(offset + 4)}; }
  // Word 34 packs the symbology: style in bits 0 to 2, weight in bits 3 to 7, colour index in the
  // high byte. For example 0x0309 is colour 3, weight 1, style 1.
  uint8_t colour() const { return static_cast<uint8_t>(word(34) >> 8); }
  int weight() const { return (word(34) >> 3) & 31; }
  int style() const { return word(34) & 7; }
  // Vertices of a line string or shape.
  std::vector<MplPoint> vertices() const {
    // The count is the word at 36 and the points follow from 38, eight bytes each. This holds for
    // types 4 and 6; a line (type 3) has its first coordinate at 36, so its ends are read with
    // point(36) and point(44) instead.
    std::vector<MplPoint> out;
    for (int i = 0; i < word(36); ++i) out.push_back(point(38 + 8 * static_cast<size_t>(i)));
    return out;
  }
};

// The elements after the seed, up to the end-of-design word.
std::vector<DgnElement> elementsOf(const std::string& file) {
  // Walks the elements by their own lengths, so one wrong wtf throws off everything behind it. A
  // file shorter than the seed gives an empty list, and the walk stops quietly at damage; the
  // callers notice it by the number of elements, which is why they assert that number before
  // indexing.
  std::vector<DgnElement> out;
  size_t at = kSeedSize;
  while (at + 4 <= file.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + at;
    if (dgn::getWord(p) == 0xFFFF) break;
    DgnElement e;
    // The first byte holds the level in its low 6 bits and the second the type in its low 7; the
    // masks drop the remaining flag bits.
    e.level = p[0] & 0x3F;
    e.type = p[1] & 0x7F;
    e.wtf = dgn::getWord(p + 2);
    const size_t size = 2 * static_cast<size_t>(e.wtf) + 4;
    // An element that claims more bytes than the file has is left out rather than returned cut
    // short, so fixed offsets inside a returned element are not spoiled by the end of the file.
    if (at + size > file.size()) break;
    e.bytes = file.substr(at, size);
    out.push_back(e);
    at += size;
  }
  return out;
}

// An exact comparison without tolerance: the points compared with it are whole design units, so a
// result one unit off has to fail.
bool operator==(const MplPoint& a, const MplPoint& b) { return a.x == b.x && a.y == b.y; }

// A measurement with unit code 0. The weight test shows its scale: 4096 of these make one step of
// line weight, whereas a width with unit code 1 gives weight 0.
Measurement dots(double v) { return Measurement{0, v}; }

// Each put helper fills a zeroed record, sets the type, has the extent computed by the matching
// EGF_Calc function and then hands the record to the layer's root. Apart from putLine they return
// void, because the ASSERT macros return from the function they stand in; putLine returns the
// stored line, and its callers check the pointer.
class DgnWrite : public DxfReadTest {
 protected:
  void TearDown() override {
    // Some tests install hooks that refuse the palette. Clearing them here works even when a fatal
    // assertion has ended the test early, so the refusal cannot carry over into the next test.
    efl_SetDgnWriteHooks(nullptr);
    DxfReadTest::TearDown();
  }
  // Writes the layer with the context cell; the bytes written.
  std::string write(void* layer, int32_t* status = nullptr, ACADinfo** cell = nullptr,
                    const std::string& name = "out.dgn") {
    // The stream is closed before the file is read back, so the returned bytes are what really
    // reached the disk. The cell travels as the address of a context pointer; without one the
    // writer gets 0. A second call with the same name writes to the same path again.
    Stream* s = openWrite(name);
    const int32_t r = EFL_WriteDGNFile(layer, s, reinterpret_cast<intptr_t>(cell));
    FLR_Close(s);
    if (status != nullptr) *status = r;
    return readFile(dir_ / name);
  }
  // Uses the default name, so the file stays behind as out.dgn, where ogrListing() and
  // openRead("out.dgn") pick it up after the call.
  std::vector<DgnElement> written(void* layer, int32_t* status = nullptr, ACADinfo** cell = nullptr) {
    return elementsOf(write(layer, status, cell));
  }
  // GDAL's listing of every feature of a file in the folder.
  std::string ogrListing(const std::string& name = "out.dgn") {
    // Opened read-only and listing all layers. A tool failure is reported without ending the test,
    // and the output is returned in any case so that the caller's own checks can show it.
    const ToolResult r = runTool({"ogrinfo", "-ro", "-al", dir_ / name});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }

  static LineElement* putLine(void* layer, MplPoint a, MplPoint b, uint32_t colour = 0xFFFFFF,
                              Measurement width = dots(0), uint32_t style = 0) {
    LineElement l{};
    l.hdr.type = ELT_LINE;
    l.start = a;
    l.end = b;
    l.width = width;
    l.colour = colour;
    l.style = style;
    EGF_CalcLineMer(&l.hdr, nullptr);
    return reinterpret_cast<LineElement*>(EEL_PutLine(root(layer), &l, nullptr));
  }
  // The points are taken by value because the record wants a pointer to writable points, and
  // callers also pass temporaries such as square().
  static void putPolyline(void* layer, std::vector<MplPoint> pts) {
    PolylineElement p{};
    p.hdr.type = ELT_POLYLINE;
    p.points = pts.data();
    p.count = static_cast<uint32_t>(pts.size());
    p.colour = 0xFFFFFF;
    EGF_CalcPolylineMer(&p.hdr, nullptr);
    ASSERT_NE(EEL_PutPolyline(root(layer), &p, nullptr), nullptr);
  }
  // In the style, 0x4000 closes the outline and bits 8 to 10 select the fill: in the cases below
  // the odd values 1 and 3 give a fill linkage, while 0 and 4 give none.
  static void putPolygon(void* layer, std::vector<MplPoint> pts, uint32_t style, uint32_t fill = 0x00FF00) {
    PolygonElement p{};
    p.hdr.type = ELT_POLYGON;
    p.points = pts.data();
    p.count = static_cast<uint32_t>(pts.size());
    p.lineColour = 0xFF0000;
    p.fillColour = fill;
    p.style = style;
    EGF_CalcPolygonMer(&p.hdr, nullptr);
    ASSERT_NE(EEL_PutPolygon(root(layer), &p, nullptr), nullptr);
  }
  // Angles are in millionths of a degree, so 350000000 is 350 degrees. Both radii are the same,
  // which makes every arc made here circular.
  static void putArc(void* layer, MplPoint centre, int32_t radius, int32_t start, int32_t end) {
    ArcElement a{};
    a.hdr.type = ELT_ARC;
    a.centre = centre;
    a.rx = a.ry = radius;
    a.startAngle = start;
    a.endAngle = end;
    a.colour = 0xFFFFFF;
    EGF_CalcArcMer(&a.hdr, nullptr);
    ASSERT_NE(EEL_PutArc(root(layer), &a, nullptr), nullptr);
  }
  // The height is in dots and the character width is set to half of it. The rotation is in tenths
  // of a degree, unlike the arc angles: 905 means 90.5 degrees.
  static void putText(void* layer, const char* text, MplPoint at, uint32_t justification = 0, double height = 100,
                      int32_t rotation = 0) {
    TextElement t{};
    t.hdr.type = ELT_TEXT;
    t.position = at;
    t.text = const_cast<char*>(text);
    t.attr.height = dots(height);
    t.attr.width = dots(height / 2);
    t.attr.colour = 0xFFFFFF;
    t.attr.justification = justification;
    t.attr.rotation = rotation;
    std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", "Arial");
    EGF_CalcTextMer(&t.hdr, nullptr);
    ASSERT_NE(EEL_PutText(root(layer), &t, nullptr), nullptr);
  }

  // A square of side 10 design units at (10, 10).
  static std::vector<MplPoint> square() {
    // Drawing y runs downwards and DGN y upwards, so without a context the writer negates y. These
    // negative values come out as (10, 10), (20, 10), (20, 20) and (10, 20).
    return {{10 * kUnit, -10 * kUnit}, {20 * kUnit, -10 * kUnit}, {20 * kUnit, -20 * kUnit}, {10 * kUnit, -20 * kUnit}};
  }
};

// 2304 bytes are the 2048 of the seed plus a trailer of 256: the two bytes of the end-of-design
// word and 254 zeros. Every later test relies on this layout, since elementsOf() starts right
// behind the seed.
TEST_F(DgnWrite, EmptyLayerIsTheSeedAndTheTrailer) {
  ElsData* layer = newLayer();
  int32_t status = -1;
  const std::string f = write(layer, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(f.size(), 2304u);
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  // Design-file header: type 9 on level 8, WTF 766, 2-D.
  EXPECT_EQ(dgn::getWord(b), 0x0908);
  // 2 * 766 + 4 = 1536, exactly where the next element is expected below. In the same way 176
  // leads from 1536 to 1892, and 76 from there to 2048.
  EXPECT_EQ(dgn::getWord(b + 2), 766);
  // View 0: origin (-2725, -1538), delta (117715, 91206); view 1's delta.
  EXPECT_EQ(dgn::getInt32(b + 56), -2725);
  EXPECT_EQ(dgn::getInt32(b + 60), -1538);
  EXPECT_EQ(dgn::getUInt32(b + 68), 117715u);
  EXPECT_EQ(dgn::getUInt32(b + 72), 91206u);
  // The view records start at byte 46 and are 118 bytes long, with the delta 22 bytes in. For view
  // 0 that is byte 68, read above; this is the same field of view 1.
  EXPECT_EQ(dgn::getUInt32(b + 46 + 118 + 22), 2173620u);
  // 10 sub-units per master unit, 1,000 positional units per sub-unit.
  EXPECT_EQ(dgn::getUInt32(b + 1112), 10u);
  // Together 10 * 1000 = 10000 design units make a master unit. GDAL reports master units, which
  // is why 10 design units show up as 0.001 in the listings of the other tests.
  EXPECT_EQ(dgn::getUInt32(b + 1116), 1000u);
  EXPECT_EQ(f.substr(1120, 4), "musu");
  // The digitizer and level-symbology elements, then the end of the design.
  EXPECT_EQ(dgn::getWord(b + 1536), 0x0800);
  EXPECT_EQ(dgn::getWord(b + 1538), 176);
  EXPECT_EQ(dgn::getWord(b + 1892), 0x0A00);
  EXPECT_EQ(dgn::getWord(b + 1894), 76);
  EXPECT_EQ(dgn::getWord(b + 2048), 0xFFFF);
  EXPECT_EQ(f.substr(2050), std::string(254, '\0'));
  // The format code is set on the layer when a save is complete. The tests of failing writes check
  // the opposite, that it has not become EFC_DGN2D.
  EXPECT_EQ(desc(layer)->formatCode1, EFC_DGN2D);
  EXPECT_EQ(desc(layer)->formatCode2, EFC_DGN2D);
  // Stands behind the byte checks on purpose: those have already run when the tool turns out to be
  // missing.
  TARVEX_REQUIRE_TOOL("ogrinfo");
  const std::string listing = ogrListing();
  EXPECT_NE(listing.find("Feature Count: 0"), std::string::npos) << listing;
}

// The basic conversion without a context: 40960 / 4096 = 10, with y negated, so the end (40960,
// -40960) is written as (10, 10). The 52 bytes of the element are 36 of header and symbology and
// two points of 8 bytes.
TEST_F(DgnWrite, LineGoesToDesignUnitsWithItsRange) {
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {0, 0}, {40960, -40960}), nullptr);
  int32_t status = -1;
  const auto els = written(layer, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(els.size(), 1u);
  const DgnElement& l = els[0];
  EXPECT_EQ(l.type, 3);
  EXPECT_EQ(l.level, 1);
  EXPECT_EQ(l.wtf, 24);
  // The attribute index counts words from byte 32 to the place where attribute data would begin:
  // 32 + 2 * 10 = 52, the end of the line. The same sum holds for the other kinds, for example 24
  // for an arc of 80 bytes and 17 for the 66-byte text.
  EXPECT_EQ(l.word(30), 10) << "attribute index";
  EXPECT_EQ(l.word(32), 0x0200) << "properties";
  EXPECT_TRUE(l.point(36) == (MplPoint{0, 0}));
  EXPECT_TRUE(l.point(44) == (MplPoint{10, 10}));
  EXPECT_EQ(l.range(4), 0);
  EXPECT_EQ(l.range(8), 0);
  EXPECT_EQ(l.range(16), 10);
  EXPECT_EQ(l.range(20), 10);
  EXPECT_EQ(l.uint32(12), 0u) << "z low raw";
  // A 2-D element has no z, so its z range is left fully open. With the sign bit inverted, 0
  // stands for the smallest 32-bit value and all ones for the largest.
  EXPECT_EQ(l.uint32(24), 0xFFFFFFFFu) << "z high raw";
  TARVEX_REQUIRE_TOOL("ogrinfo");
  const std::string listing = ogrListing();
  EXPECT_NE(listing.find("LINESTRING (0 0,0.001 0.001)"), std::string::npos) << listing;
}

// The y values are negated, so the line runs from (-1, -1) to (3, 3) and its lower corner is
// negative on both axes. That is the case where the inverted sign bit matters: -1 is 0xFFFFFFFF as
// a number and 0x7FFFFFFF in the range.
TEST_F(DgnWrite, NegativeCoordinatesGiveRangeValuesWithTheSignBitInverted) {
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {-kUnit, kUnit}, {3 * kUnit, -3 * kUnit}), nullptr);
  const auto els = written(layer);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(els[0].range(4), -1);
  EXPECT_EQ(els[0].range(8), -1);
  EXPECT_EQ(els[0].uint32(4), 0x7FFFFFFFu) << "-1 stored with only its sign bit changed";
  EXPECT_TRUE(els[0].point(36) == (MplPoint{-1, -1}));
}

// Neighbouring pieces share a point, otherwise the line would have a gap. 250 points become 0 to
// 100, 100 to 200 and 200 to 249, which are 101, 101 and 50. At 102 points the remainder is a
// piece of two, the shared point and the last one.
TEST_F(DgnWrite, PolylinesAreCutIntoLineStringsOfAtMost101Points) {
  struct Case {
    int points;
    std::vector<int> pieces;
  };
  const Case cases[] = {{2, {2}}, {101, {101}}, {102, {101, 2}}, {201, {101, 101}}, {250, {101, 101, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    ElsData* layer = newLayer();
    std::vector<MplPoint> pts;
    // x is the index of the point, so the first vertex of a piece tells directly where the cut was
    // made. The changing y makes a swapped or dropped axis visible.
    for (int i = 0; i < c.points; ++i) pts.push_back({i * kUnit, -(i % 7) * kUnit});
    putPolyline(layer, pts);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), c.pieces.size());
    int first = 0;
    for (size_t k = 0; k < els.size(); ++k) {
      EXPECT_EQ(els[k].type, 4);
      // The vertices start at byte 38 and take 8 bytes each: 38 + 8n = 2 * wtf + 4 gives wtf = 4n
      // + 17.
      EXPECT_EQ(els[k].wtf, 4 * c.pieces[k] + 17);
      const auto v = els[k].vertices();
      ASSERT_EQ(static_cast<int>(v.size()), c.pieces[k]);
      // Each piece begins with the last point of the one before.
      EXPECT_TRUE(v.front() == (MplPoint{first, first % 7}));
      // The step is one less than the piece's length because of the shared point. After the last
      // piece it must have arrived at the final index, which proves that no point was lost.
      first += c.pieces[k] - 1;
    }
    EXPECT_EQ(first, c.points - 1);
  }
}

// Closing a polygon adds its first vertex again, and a fill adds a linkage of 16 bytes, the 8
// words in the table. The limit is checked on both sides: 101 points plus the closing one still
// make a single shape, while 102 points are cut like a polyline into line strings of 101 and 2
// points that carry no fill.
TEST_F(DgnWrite, PolygonsAreShapesOrLineStrings) {
  struct Case {
    const char* what;
    int points;
    uint32_t style;
    std::vector<int> types;
    std::vector<int> wtfs;
    int vertices;
  };
  const Case cases[] = {
      {"closed", 4, 0x4000, {6}, {4 * 5 + 17}, 5},
      {"closed and filled", 4, 0x4100, {6}, {4 * 5 + 17 + 8}, 5},
      {"translucent fill", 4, 0x4300, {6}, {4 * 5 + 17 + 8}, 5},
      {"hatched: no fill linkage", 4, 0x4400, {6}, {4 * 5 + 17}, 5},
      {"open", 4, 0x0000, {6}, {4 * 4 + 17}, 4},
      {"101 points closed", 101, 0x4100, {6}, {4 * 102 + 17 + 8}, 102},
      {"102 points", 102, 0x4100, {4, 4}, {4 * 101 + 17, 4 * 2 + 17}, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElsData* layer = newLayer();
    std::vector<MplPoint> pts = square();
    while (static_cast<int>(pts.size()) < c.points) pts.push_back({15 * kUnit, -static_cast<int>(pts.size()) * kUnit});
    pts.resize(static_cast<size_t>(c.points));
    putPolygon(layer, pts, c.style);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), c.types.size());
    for (size_t k = 0; k < els.size(); ++k) {
      EXPECT_EQ(els[k].type, c.types[k]);
      EXPECT_EQ(els[k].wtf, c.wtfs[k]);
    }
    const DgnElement& s = els[0];
    const auto v = s.vertices();
    ASSERT_EQ(static_cast<int>(v.size()), c.vertices);
    EXPECT_TRUE(v[0] == (MplPoint{10, 10}));
    EXPECT_EQ(s.colour(), 3) << "red line colour";
    // The expected fill follows from the lowest bit of the fill code: 0x4100 and 0x4300 give 1 and
    // 3 and are filled, 0x4400 gives 4 and is not. Line strings are excluded, whatever their style
    // says.
    const bool fill = s.type == 6 && ((c.style >> 8) & 7) % 2 == 1;
    if (s.type == 6 && (c.style & 0x4000) != 0) {
      EXPECT_TRUE(v.back() == v.front()) << "the first vertex repeated";
    }
    if (fill) {
      // A filled shape has the bit 0x0800 set in addition to the usual 0x0200. It goes together
      // with the linkage: the shapes without one, checked below, have 0x0200 alone.
      EXPECT_EQ(s.word(32), 0x0A00);
      EXPECT_EQ(s.word(30), 4 * c.vertices + 3);
      // The linkage lies directly behind the last vertex, at byte 78 for five vertices. The
      // attribute index checked above leads to the same place: 32 + 2 * (4 * 5 + 3) = 78.
      const size_t linkage = 38 + 8 * static_cast<size_t>(c.vertices);
      // The length 8 is given explicitly because the bytes contain zeros; without it the string
      // would end at the first one.
      EXPECT_EQ(s.bytes.substr(linkage, 8), std::string("\x07\x10\x41\x00\x02\x08\x01\x00", 8));
      EXPECT_EQ(static_cast<uint8_t>(s.bytes[linkage + 8]), 2) << "green fill colour";
      EXPECT_EQ(s.bytes.substr(linkage + 9), std::string(7, '\0'));
    } else if (s.type == 6) {
      EXPECT_EQ(s.word(32), 0x0200);
      EXPECT_EQ(s.word(30), 23);
    }
  }
}

// DGN angles are in 1/360000 of a degree. An arc from 350 to 10 degrees crosses zero and is
// written from its end backwards: start 10, sweep 20 with bit 31 set for the negative direction.
// From 10 to 100.5 degrees the half degree is lost and the sweep is 90. A full circle keeps its
// 360 degrees instead of collapsing to 0.
TEST_F(DgnWrite, ArcAnglesAreWholeDegreesWithTheSweepSignInBit31) {
  struct Case {
    int32_t start, end;
    uint32_t dgnStart, dgnSweep;
  } cases[] = {
      {350000000, 10000000, 10 * 360000, 0x80000000u | 20 * 360000},
      {10000000, 100500000, 10 * 360000, 90 * 360000},
      {0, 360000000, 0, 360 * 360000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ElsData* layer = newLayer();
    putArc(layer, {40960, -40960}, 5 * kUnit, c.start, c.end);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    const DgnElement& a = els[0];
    EXPECT_EQ(a.type, 16);
    EXPECT_EQ(a.wtf, 38);
    EXPECT_EQ(a.word(30), 24);
    EXPECT_EQ(a.uint32(36), c.dgnStart);
    EXPECT_EQ(a.uint32(40), c.dgnSweep);
    // Radii and centre are doubles in design units, in contrast to the integer coordinates of
    // lines and shapes, so 5 * 4096 comes back as exactly 5.0.
    EXPECT_DOUBLE_EQ(a.real(44), 5.0);
    EXPECT_DOUBLE_EQ(a.real(52), 5.0);
    EXPECT_EQ(a.int32(60), 0);
    EXPECT_DOUBLE_EQ(a.real(64), 10.0);
    EXPECT_DOUBLE_EQ(a.real(72), 10.0);
  }
}

// The half axes are the distances from centre to corner: 26 - 20 = 6 and 20 - 16 = 4. The rotation
// of 455 tenths is 45.5 degrees and is written as 45. A fill adds the same 8 words as for shapes,
// here from byte 72, with the colour index 8 bytes further on.
TEST_F(DgnWrite, EllipseAxesRotationAndFill) {
  for (const uint32_t style : {0x0000u, 0x0100u}) {
    SCOPED_TRACE(style);
    ElsData* layer = newLayer();
    EllipseElement e{};
    e.hdr.type = ELT_ELLIPSE;
    e.centre = {20 * kUnit, -20 * kUnit};
    e.corner = {26 * kUnit, -16 * kUnit};
    e.lineColour = 0x0000FF;
    e.fillColour = 0xFFFF00;
    e.style = style;
    e.rotation = 455;
    EGF_CalcEllipseMer(&e.hdr, nullptr);
    ASSERT_NE(EEL_PutEllipse(root(layer), &e, nullptr), nullptr);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    const DgnElement& d = els[0];
    EXPECT_EQ(d.type, 15);
    EXPECT_EQ(d.wtf, style != 0 ? 42 : 34);
    EXPECT_EQ(d.word(30), 20);
    EXPECT_EQ(d.colour(), 1) << "blue";
    EXPECT_DOUBLE_EQ(d.real(36), 6.0);
    EXPECT_DOUBLE_EQ(d.real(44), 4.0);
    EXPECT_EQ(d.int32(52), 45 * 360000) << "whole degrees";
    EXPECT_DOUBLE_EQ(d.real(56), 20.0);
    EXPECT_DOUBLE_EQ(d.real(64), 20.0);
    if (style != 0) {
      EXPECT_EQ(d.word(32), 0x0A00);
      EXPECT_EQ(static_cast<uint8_t>(d.bytes[72]), 7);
      EXPECT_EQ(static_cast<uint8_t>(d.bytes[80]), 4) << "yellow fill";
    }
  }
}

// An arrow breaks up into its shaft and its heads. An open head is two barb lines, so one head
// gives 1 + 2 elements and two heads 1 + 4; a solid head is a single shape, giving 1 + 1 and 1 +
// 2.
TEST_F(DgnWrite, ArrowsAreLinesAndFilledHeadsShapes) {
  struct Case {
    uint32_t style;
    std::vector<int> types;
  } cases[] = {
      {0, {3, 3, 3}},
      {ELS_ARROW_DOUBLE, {3, 3, 3, 3, 3}},
      {ELS_ARROW_SOLID, {3, 6}},
      {ELS_ARROW_SOLID | ELS_ARROW_DOUBLE, {3, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    ElsData* layer = newLayer();
    ArrowElement a{};
    a.hdr.type = ELT_ARROW;
    a.start = {0, 0};
    a.tip = {20 * kUnit, 0};
    a.tipBarb1 = {18 * kUnit, -kUnit};
    a.tipBarb2 = {18 * kUnit, kUnit};
    a.startBarb1 = {2 * kUnit, -kUnit};
    a.startBarb2 = {2 * kUnit, kUnit};
    a.colour = 0x00FF00;
    // The added 2 is the line style in the low bits, which is written as DGN style 1. It shows
    // that the head flags and the line style share one field without disturbing each other, and
    // that every part of the arrow inherits the style.
    a.style = c.style | 2;
    EGF_CalcArrowMer(&a.hdr, nullptr);
    ASSERT_NE(EEL_PutArrow(root(layer), &a, nullptr), nullptr);
    const auto els = written(layer);
    std::vector<int> types;
    for (const DgnElement& e : els) types.push_back(e.type);
    EXPECT_EQ(types, c.types);
    ASSERT_FALSE(els.empty());
    EXPECT_TRUE(els[0].point(36) == (MplPoint{0, 0}));
    EXPECT_TRUE(els[0].point(44) == (MplPoint{20, 0}));
    for (const DgnElement& e : els) {
      EXPECT_EQ(e.colour(), 2);
      EXPECT_EQ(e.style(), 1);
      if (e.type == 6) {
        // A closed triangle filled with the arrow's colour.
        EXPECT_EQ(e.vertices().size(), 4u);
        EXPECT_EQ(e.wtf, 4 * 4 + 17 + 8);
        // Four vertices end at byte 38 + 32 = 70, where the linkage starts; its colour index is 8
        // bytes in.
        EXPECT_EQ(static_cast<uint8_t>(e.bytes[38 + 32 + 8]), 2);
      }
    }
  }
}

// The characters start at byte 60 and are padded to an even length, since elements are counted in
// words: 60 + 5 is padded to 66 bytes, and (66 - 4) / 2 = 31. The size multipliers are the dots
// times 167, so the width of 50 gives 8350 and the height of 100 gives 16700.
TEST_F(DgnWrite, TextLayout) {
  ElsData* layer = newLayer();
  putText(layer, "Hello", {10 * kUnit, -10 * kUnit}, 0, 100);
  const auto els = written(layer);
  ASSERT_EQ(els.size(), 1u);
  const DgnElement& t = els[0];
  EXPECT_EQ(t.type, 17);
  EXPECT_EQ(t.wtf, 31);
  EXPECT_EQ(t.bytes.size(), 66u);
  EXPECT_EQ(t.word(30), 17);
  EXPECT_EQ(static_cast<uint8_t>(t.bytes[36]), 3) << "font";
  EXPECT_EQ(t.int32(38), 50 * 167) << "length multiplier";
  EXPECT_EQ(t.int32(42), 100 * 167) << "height multiplier";
  EXPECT_EQ(t.int32(46), 0);
  EXPECT_EQ(static_cast<uint8_t>(t.bytes[58]), 5);
  EXPECT_EQ(t.bytes[59], '\0');
  EXPECT_EQ(t.bytes.substr(60, 5), "Hello");
  EXPECT_EQ(t.bytes[65], '\0') << "pad byte";
  EXPECT_EQ(t.weight(), 0);
  // The origin lies one text height (in dots, so within one design unit)
  // below the position.
  EXPECT_TRUE(t.point(50) == (MplPoint{10, 9})) << t.point(50).x << "," << t.point(50).y;
}

// The horizontal part of the justification, 0, 1 or 2, contributes 0, 6 or 12. Of the vertical
// flags, 8 adds 2 and 16 adds 1, so 10 becomes 12 + 2 = 14. With both flags set, 24 is written as
// 7, the same as 17.
TEST_F(DgnWrite, TextJustificationRotationAndCodePage) {
  struct Case {
    uint32_t justification;
    uint8_t dgn;
  } cases[] = {{0, 0}, {1, 6}, {2, 12}, {8, 2}, {9, 8}, {10, 14}, {16, 1}, {18, 13}, {17, 7}, {24, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justification);
    ElsData* layer = newLayer();
    // The literal is split before the "e" because a hex escape takes every hex digit that follows;
    // "\x9Fe" would be read as one number. The text has 11 bytes in UTF-8 but 7 in Windows-1252,
    // and the count in the element must be the 7 of the converted text.
    putText(layer, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", {0, 0}, c.justification, 10, 905);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(els[0].bytes[37]), c.dgn);
    EXPECT_EQ(els[0].int32(46), 90 * 360000);
    EXPECT_EQ(static_cast<uint8_t>(els[0].bytes[58]), 7);
    EXPECT_EQ(els[0].bytes.substr(60, 7), "Gr\xFC\xDF" "e \x80") << "Windows-1252";
    EXPECT_EQ(els[0].wtf, 32);
  }
}

// Texts are UTF-8 inside and Windows-1252 in the file: a character the code
// page lacks becomes '?', and a text that is no UTF-8 is written as it is.
TEST_F(DgnWrite, TextCodePage) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x80\x9Equote\xE2\x80\x9C", "\x84quote\x93"},
      {"\xE2\x9C\x93 ok", "? ok"},
      {"\xF0\x9F\x98\x80", "?"},
      {"M\xFCller", "M\xFCller"},   // Windows-1252 already
      {"cut \xC3", "cut \xC3"},     // a sequence cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ElsData* layer = newLayer();
    putText(layer, c.text, {0, 0});
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    // Read as unsigned because plain char may be signed: a length of 128 or more would otherwise
    // turn negative.
    const size_t n = static_cast<uint8_t>(els[0].bytes[58]);
    EXPECT_EQ(els[0].bytes.substr(60, n), c.bytes);
  }
}

// The length field is one byte, so 255 is the longest text an element can hold. 60 + 255 bytes are
// padded to 316, which gives 156 words to follow. Status 0x1000 lies outside the low 12 bits that
// mark a failed save, so the file still counts as complete although the loss is logged.
TEST_F(DgnWrite, LongTextKeepsItsFirst255CharactersAndIsReported) {
  login();
  ElsData* layer = newLayer();
  const std::string text(300, 'x');
  putText(layer, text.c_str(), {0, 0});
  int32_t status = -1;
  const auto els = written(layer, &status);
  EXPECT_EQ(status, 0x1000);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(els[0].bytes[58]), 255);
  EXPECT_EQ(els[0].wtf, 128 + 28);
  EXPECT_EQ(els[0].bytes.substr(60, 255), text.substr(0, 255));
  EXPECT_NE(log().find("Fehler beim Schreiben des Elementes TEXT."), std::string::npos) << log();
  EXPECT_NE(log().find("Fehler beim Schreiben der Datei in ENTITIES Sektion."), std::string::npos) << log();
  EXPECT_EQ(desc(layer)->formatCode1, EFC_DGN2D) << "the file is complete";
}

// Colours are 0xRRGGBB and must match a table entry exactly. There is no search for the nearest
// one: 0x123456 and black are not found and fall back to index 0, the index of white.
TEST_F(DgnWrite, ColoursAreIndicesOfTheDefaultTable) {
  struct Case {
    uint32_t colour;
    uint8_t index;
  } cases[] = {{0xFFFFFF, 0}, {0x0000FF, 1}, {0x00FF00, 2}, {0xFF0000, 3}, {0xFF7F00, 6},
               {0xC0C0C0, 9},  // also entry 254: the first match counts
               {0x123456, 0}, {0x000000, 0}, {0x1E001E, 245}, {0x1E3400, 246}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    ElsData* layer = newLayer();
    ASSERT_NE(putLine(layer, {0, 0}, {kUnit, 0}, c.colour), nullptr);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_EQ(els[0].colour(), c.index);
  }
}

// GDAL's DGN driver has the same default colour table: each colour index
// written comes back as the colour it stands for.
TEST_F(DgnWrite, GdalAgreesWithTheDefaultColourTable) {
  TARVEX_REQUIRE_TOOL("ogrinfo");
  ElsData* layer = newLayer();
  // One line per index, each a unit below the last, so the features come back in the order of the
  // indices. Index 255 is left out.
  for (int i = 0; i < 255; ++i) ASSERT_NE(putLine(layer, {0, -i * kUnit}, {kUnit, -i * kUnit}, dgn::defaultColourOf(i)), nullptr);
  write(layer);
  const std::string listing = ogrListing();
  // Captures the pen colour from the style string. A fill colour ("fc:#") would match as well, but
  // this drawing consists of lines, so one match per feature is expected and the count is asserted
  // before indexing.
  const std::regex pen("c:#([0-9a-f]{6})");
  std::vector<uint32_t> colours;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pen); it != std::sregex_iterator(); ++it)
    colours.push_back(static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
  ASSERT_EQ(colours.size(), 255u) << listing.substr(0, 2000);
  for (int i = 0; i < 255; ++i) {
    // Colours are compared, not indices. Entry 254 has the same colour as entry 9 and is therefore
    // written as 9, yet it still reads back correctly.
    EXPECT_EQ(colours[static_cast<size_t>(i)], dgn::defaultColourOf(i)) << "colour index " << i;
  }
}

// The weight is the width divided by 4096 and cut to a whole number: 4095 gives 0 and 4096 gives
// 1. It stops at 31, the most its five bits hold, and a negative width gives 0. Styles from 2 on
// are written one lower, 0 and 1 both become 0, and 9 is written as 6.
TEST_F(DgnWrite, LineStylesAndWeights) {
  struct Case {
    uint32_t style;
    Measurement width;
    int dgnStyle, weight;
  } cases[] = {
      {0, dots(0), 0, 0},           {1, dots(4095), 0, 0},  {2, dots(4096), 1, 1}, {7, dots(3 * 4096.0), 6, 3},
      {9, dots(200 * 4096.0), 6, 31}, {3, Measurement{1, 1.0}, 2, 0}, {0, dots(-4096), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    ElsData* layer = newLayer();
    ASSERT_NE(putLine(layer, {0, 0}, {kUnit, 0}, 0xFFFFFF, c.width, c.style), nullptr);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_EQ(els[0].style(), c.dgnStyle);
    EXPECT_EQ(els[0].weight(), c.weight);
  }
}

// The context maps design units to the drawing, x = m0 * X + m2 and y = m4 * Y + m5, and the
// writer has to undo it: (120 - 100) / 2 = 10 and (180 - 200) / -2 = 10. A zero scale cannot be
// divided by and is replaced as the case names say; taking the y scale for x gives 20 / -2 = -10.
TEST_F(DgnWrite, TransformOfTheImportContext) {
  struct Case {
    const char* what;
    double m[6];
    int32_t kind;
    MplPoint expected;
  } cases[] = {
      {"scale and offset", {2, 0, 100, 0, -2, 200}, EFC_DGN2D, {10, 10}},
      {"no x scale: the y scale", {0, 0, 100, 0, -2, 200}, EFC_DGN2D, {-10, 10}},
      {"no y scale: minus the x scale", {2, 0, 100, 0, 0, 200}, EFC_DGN2D, {10, 10}},
      {"no scales: 1 and -1", {0, 0, 100, 0, 0, 200}, EFC_DGN2D, {20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElsData* layer = newLayer();
    ASSERT_NE(putLine(layer, {120 * kUnit, 180 * kUnit}, {120 * kUnit, 180 * kUnit}), nullptr);
    ACADinfo info{};
    std::memcpy(info.dgnTransform, c.m, sizeof c.m);
    info.dgnKind = c.kind;
    ACADinfo* cell = &info;
    const auto els = written(layer, nullptr, &cell);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_TRUE(els[0].point(36) == c.expected) << els[0].point(36).x << "," << els[0].point(36).y;
  }
  // A cell holding no context is the same as no cell.
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {0, 0}, {40960, -40960}), nullptr);
  // Here the writer gets the address of a cell that holds null, while in the tests without a cell
  // it gets 0. Both must end in the default of 4096 units and a negated y.
  ACADinfo* none = nullptr;
  const auto els = written(layer, nullptr, &none);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_TRUE(els[0].point(44) == (MplPoint{10, 10}));
}

// The 3-D matrix has rows of four, so the x scale and offset are m[0] and m[3], those of y m[5]
// and m[7]. The kind in the context selects this layout; read as 2-D, the same numbers would give
// a y scale of 0. Point and values equal the first 2-D case, hence the same result.
TEST_F(DgnWrite, TransformOfA3DContextTakesTheRowsOfItsMatrix) {
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {120 * kUnit, 180 * kUnit}, {120 * kUnit, 180 * kUnit}), nullptr);
  ACADinfo info{};
  const double m[12] = {2, 0, 0, 100, 0, -2, 0, 200, 0, 0, 1, 0};
  std::memcpy(info.dgnTransform, m, sizeof m);
  info.dgnKind = EFC_DGN3D;
  ACADinfo* cell = &info;
  const auto els = written(layer, nullptr, &cell);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_TRUE(els[0].point(36) == (MplPoint{10, 10}));
}

// The group itself leaves no element in the file; its child takes its place in the drawing order,
// before the line added later. Writing also clears the created and changed marks, and it must
// reach elements nested inside a group.
TEST_F(DgnWrite, GroupsAreWrittenChildByChildAndMarksCleared) {
  ElsData* layer = newLayer();
  auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  ASSERT_NE(group, nullptr);
  LineElement* inner = putLine(layer, {0, 0}, {kUnit, 0});
  ASSERT_NE(inner, nullptr);
  // Move the line into a group of its own, with the created and changed marks.
  desc(layer)->root->firstChild = nullptr;
  desc(layer)->root->lastChild = nullptr;
  // The line was the root's only child, so clearing both ends of the root's list empties it. Its
  // own links have to go as well before it is appended, or it would enter the group still pointing
  // at its former neighbours and parent.
  inner->hdr.previous = inner->hdr.next = inner->hdr.parent = nullptr;
  EEL_AppendObject(group, &inner->hdr);
  EEL_AppendObject(desc(layer)->root, &group->hdr);
  inner->hdr.flags |= ELF_NEW | ELF_MODIFIED;
  ASSERT_NE(putLine(layer, {0, 0}, {0, -kUnit}), nullptr);
  int32_t status = -1;
  const auto els = written(layer, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(els.size(), 2u);
  EXPECT_TRUE(els[0].point(44) == (MplPoint{1, 0}));
  EXPECT_TRUE(els[1].point(44) == (MplPoint{0, 1}));
  EXPECT_EQ(inner->hdr.flags & (ELF_NEW | ELF_MODIFIED), 0u);
}

// Elements the format cannot hold cost only themselves: each is named in the log, the result
// carries the warning 0x1000, and the line behind them is still written. The save counts as
// complete.
TEST_F(DgnWrite, AnnotationsAndPastesAreNotWrittenAndTheRestIs) {
  login();
  ElsData* layer = newLayer();
  for (int32_t type : {ELT_ANNOTATION, ELT_PASTE}) {
    ElementRecord* e = EEL_AllocObject(type);
    ASSERT_NE(e, nullptr);
    EEL_AppendObject(desc(layer)->root, e);
  }
  ASSERT_NE(putLine(layer, {0, 0}, {kUnit, 0}), nullptr);
  int32_t status = -1;
  const auto els = written(layer, &status);
  EXPECT_EQ(status, 0x1000);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(els[0].type, 3);
  const std::string text = log();
  EXPECT_NE(text.find("Fehler beim Schreiben des Elementes ANNOTATION."), std::string::npos) << text;
  EXPECT_NE(text.find("Fehler beim Schreiben des Elementes PASTE."), std::string::npos) << text;
  EXPECT_EQ(desc(layer)->formatCode1, EFC_DGN2D);
}

// A formatted text is written as its drawing, placed at the element's
// position and turned by its angle; the drawing is put back afterwards.
TEST_F(DgnWrite, FormattedTextIsWrittenAsItsPlacedDrawing) {
  // The sizes are in twips, 1440 to the inch. The rectangle's width comes out as 4096 element
  // units, one design unit, which is why the second corner is expected one unit from the first: to
  // the right without rotation, upwards at 900 tenths of a degree.
  TokenSource* source = build(rtfTokens("{\\rtf1 {\\*\\do\\dprect\\dpxsize1440\\dpysize720}x}"));
  ASSERT_NE(source, nullptr);
  const std::vector<void*> drawings = objectsOf(etx_SrcRoot(source), 11);
  ASSERT_EQ(drawings.size(), 1u);
  auto* standard = reinterpret_cast<PolygonElement*>(ETX_ObjQueryStdObj(drawings[0], 1));
  ASSERT_NE(standard, nullptr);
  ASSERT_GE(standard->count, 4u);
  // Kept to show that placing the drawing for the writer does not last. The comparison below
  // allows 4 of 4096 units, because turning and scaling there and back rounds to whole numbers.
  // The second case would also start from a wrong shape if the first were not undone.
  const std::vector<MplPoint> before(standard->points, standard->points + standard->count);
  struct Case {
    int32_t rotation;
    MplPoint second;  // the second corner in design units
  } cases[] = {{0, {11, 10}}, {900, {10, 11}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    ElsData* layer = newLayer();
    auto* f = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(ELT_FORMATTED_TEXT));
    ASSERT_NE(f, nullptr);
    f->textObject = ETX_ObjClone(drawings[0]);
    f->placement = FtxtPlacement{10 * kUnit, -10 * kUnit, 1.0f, 1.0f, c.rotation};
    EEL_AppendObject(root(layer), &f->hdr);
    int32_t status = -1;
    const auto els = written(layer, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_EQ(els[0].type, 6);
    const auto v = els[0].vertices();
    ASSERT_GE(v.size(), 2u);
    EXPECT_TRUE(v[0] == (MplPoint{10, 10})) << v[0].x << "," << v[0].y;
    EXPECT_TRUE(v[1] == c.second) << v[1].x << "," << v[1].y;
    ASSERT_EQ(standard->count, before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(standard->points[i].x, before[i].x, 4) << i;
      EXPECT_NEAR(standard->points[i].y, before[i].y, 4) << i;
    }
  }
  ETX_SrcDestroy(source);
}

// With no memory for the palette nothing is written, and the result carries
// an error bit so that the save is not taken for done.
TEST_F(DgnWrite, NoMemoryForThePaletteIsAnError) {
  // Static because a lambda that is to become a plain function pointer cannot capture a local
  // variable. It keeps its value when the test is repeated in the same process, hence the reset on
  // the next line.
  static int calls = 0;
  calls = 0;
  EflDgnWriteHooks hooks{};
  hooks.allocPalette = [](int32_t count) -> ColourTable* {
    ++calls;
    EXPECT_EQ(count, 256);
    return nullptr;
  };
  efl_SetDgnWriteHooks(&hooks);
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {0, 0}, {kUnit, 0}), nullptr);
  int32_t status = 0;
  const std::string f = write(layer, &status);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(status, 2);
  EXPECT_NE(status & 0x0FFF, 0);
  // Not even the seed is there, so the palette has to be obtained before the first byte goes out.
  // The status of 2 lies within the low 12 bits, in contrast to the 0x1000 of a save that merely
  // left something out.
  EXPECT_TRUE(f.empty());
  EXPECT_NE(desc(layer)->formatCode1, EFC_DGN2D);
}

// Saved through the document manager, a DGN save that fails (no memory for
// the palette) keeps the old file as it was and leaves nothing beside it; a
// good save replaces it.
TEST_F(DgnWrite, FailedSaveKeepsTheOldFile) {
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {0, 0}, {40960, -40960}), nullptr);
  layer->loaded = 1;
  const std::string target = dir_ / "plan.dgn";
  ASSERT_TRUE(writeFile(target, "the old drawing"));
  FileSpec spec{};
  FLR_SplitPath(target.c_str(), spec.directory, spec.name);
  static int calls = 0;
  calls = 0;
  EflDgnWriteHooks hooks{};
  hooks.allocPalette = [](int32_t) -> ColourTable* {
    ++calls;
    return nullptr;
  };
  efl_SetDgnWriteHooks(&hooks);
  ASSERT_EQ(DOC_PrepareDocForSave(layer, &spec, ESC_DGN, nullptr, 0xFFFF, nullptr), 0);
  EXPECT_LT(DOC_SaveDocument(layer, 3, 0), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(readFile(target), "the old drawing");
  efl_SetDgnWriteHooks(nullptr);
  // The failed attempt is followed by a fresh preparation with the same target; the second save
  // must not be affected by what the first left behind.
  ASSERT_EQ(DOC_PrepareDocForSave(layer, &spec, ESC_DGN, nullptr, 0xFFFF, nullptr), 0);
  EXPECT_EQ(DOC_SaveDocument(layer, 3, 0), 0);
  // The document manager must produce the same bytes as the writer called directly. This call also
  // creates out.dgn, which is why the folder check below accepts that name; any other leftover,
  // such as a temporary file of the failed save, makes it fail.
  EXPECT_EQ(readFile(target), write(layer));
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "plan.dgn" || n == "out.dgn" || n == "TARVEX.LOG") << n;
  }
}

// Failing every write hits the seed. Failing just the second lets the seed through and hits the
// elements, so that file is incomplete but not empty. Both must give status 1 and leave the format
// code alone.
TEST_F(DgnWrite, FailedWritesAreReported) {
  struct Case {
    const char* what;
    void (*fail)(int);
    int n;
  } cases[] = {{"the seed", plat_FailEveryNthWrite, 1}, {"the elements", plat_FailNthWrite, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    login();
    ElsData* layer = newLayer();
    ASSERT_NE(putLine(layer, {0, 0}, {kUnit, 0}), nullptr);
    c.fail(c.n);
    int32_t status = 0;
    write(layer, &status);
    // Switched off before the checks, so that the injected failure does not affect the log or the
    // next case.
    c.fail(0);
    EXPECT_EQ(status, 1);
    EXPECT_NE(desc(layer)->formatCode1, EFC_DGN2D) << "not a complete save";
  }
}

TEST_F(DgnWrite, SaveCode108GoesThroughTheDispatcher) {
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {0, 0}, {40960, -40960}), nullptr);
  Stream* s = openWrite("saved.dgn");
  const int32_t status = EFL_WriteEditFile(layer, s, 0, "layer", ESC_DGN);
  FLR_Close(s);
  EXPECT_EQ(status, 0);
  const std::string f = readFile(dir_ / "saved.dgn");
  // The empty file plus one line element of 2 * 24 + 4 = 52 bytes. The comparison that follows
  // shows that the dispatcher adds nothing of its own.
  EXPECT_EQ(f.size(), 2304u + 52u);
  EXPECT_EQ(f, write(layer));
}

// GDAL reads every kind of element the writer makes.
TEST_F(DgnWrite, GdalReadsEveryKind) {
  TARVEX_REQUIRE_TOOL("ogrinfo");
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {0, 0}, {40960, -40960}, 0xFF0000), nullptr);
  std::vector<MplPoint> pts;
  for (int i = 0; i < 102; ++i) pts.push_back({i * kUnit, -(i % 2) * kUnit});
  putPolyline(layer, pts);
  putPolygon(layer, square(), 0x4100);
  putArc(layer, {40960, -40960}, 5 * kUnit, 350000000, 10000000);
  putText(layer, "Hello", {10 * kUnit, -10 * kUnit});
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.centre = {20 * kUnit, -20 * kUnit};
  e.corner = {30 * kUnit, -15 * kUnit};
  e.lineColour = 0x0000FF;
  EGF_CalcEllipseMer(&e.hdr, nullptr);
  ASSERT_NE(EEL_PutEllipse(root(layer), &e, nullptr), nullptr);
  int32_t status = -1;
  const auto els = written(layer, &status);
  EXPECT_EQ(status, 0);
  // Six objects give seven elements, because the polyline of 102 points is cut in two. GDAL must
  // count the same number of features.
  ASSERT_EQ(els.size(), 7u);
  const std::string listing = ogrListing();
  EXPECT_NE(listing.find("Feature Count: 7"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Type (Integer) = 15"), std::string::npos) << listing;
  // The ellipse's outline reaches 10 units right of its centre: x 0.003.
  EXPECT_NE(listing.find("(0.003 0.002,"), std::string::npos) << listing;
  EXPECT_NE(listing.find("LINESTRING (0 0,0.001 0.001)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("c:#ff0000"), std::string::npos) << "the red line" << listing;
  EXPECT_NE(listing.find("POLYGON ((0.001 0.001,0.002 0.001,0.002 0.002,0.001 0.002,0.001 0.001))"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("fc:#00ff00"), std::string::npos) << "the green fill" << listing;
  EXPECT_NE(listing.find("Text (String) = Hello"), std::string::npos) << listing;
  // The arc spans 350 to 10 degrees: its points lie right of the centre.
  const std::regex arc("LINESTRING \\(0\\.001(49|50)[0-9]* ");
  EXPECT_TRUE(std::regex_search(listing, arc)) << listing;
}

// The sample DXF drawing saved as DGN: GDAL lists one feature per element
// written.
TEST_F(DgnWrite, SampleDxfDrawingSavedAsDgn) {
  TARVEX_REQUIRE_TOOL("ogrinfo");
  if (runTool({kPython, "-c", "import ezdxf"}).status != 0) TARVEX_SKIP_MISSING("python3-ezdxf");
  ASSERT_EQ(runTool({kPython, std::string(TARVEX_TEST_DATA) + "/make_dxf.py", dir_.path()}).status, 0);
  int32_t status = -1;
  ElsData* layer = read(readFile(dir_ / "sample_r12.dxf"), &status);
  ASSERT_EQ(status, 0);
  ACADinfo* cell = lastContext_;
  const auto els = written(layer, &status, &cell);
  // Only the low 12 bits are checked: the drawing may contain something DGN cannot hold, which
  // sets 0x1000 and is no failure. The feature count is compared with the elements actually
  // written, not with those in the drawing.
  EXPECT_EQ(status & 0x0FFF, 0);
  ASSERT_FALSE(els.empty());
  std::map<int, int> kinds;
  for (const DgnElement& e : els) ++kinds[e.type];
  const std::string listing = ogrListing();
  // The line break is part of the search text, so that a count of 12 is not found in 120.
  EXPECT_NE(listing.find("Feature Count: " + std::to_string(els.size()) + "\n"), std::string::npos)
      << listing.substr(0, 400);
  EXPECT_GT(kinds[3] + kinds[4], 0) << "lines";
  EXPECT_EQ(desc(layer)->formatCode1, EFC_DGN2D);
}

// Written with the transform of an earlier import and read back as a
// redline ("(RDL)" in the layer's name) with the same context, the drawing
// lands within one output unit of where it was.
TEST_F(DgnWrite, ReadBackAsRedlineLandsOnTheDrawing) {
  ElsData* layer = newLayer();
  ASSERT_NE(putLine(layer, {120 * kUnit, 180 * kUnit}, {160 * kUnit, 140 * kUnit}), nullptr);
  putPolygon(layer, square(), 0x4100);
  putArc(layer, {140 * kUnit, 160 * kUnit}, 20 * kUnit, 30000000, 120000000);
  EllipseElement circle{};
  circle.hdr.type = ELT_ELLIPSE;
  circle.centre = {130 * kUnit, 150 * kUnit};
  circle.corner = {150 * kUnit, 170 * kUnit};
  circle.lineColour = 0xFF0000;
  EGF_CalcEllipseMer(&circle.hdr, nullptr);
  ASSERT_NE(EEL_PutEllipse(root(layer), &circle, nullptr), nullptr);
  ACADinfo* cell = EFL_CreateACADinfo(layer, EFC_DGN2D);
  ASSERT_NE(cell, nullptr);
  contexts_.push_back(cell);
  const double m[6] = {2, 0, 100, 0, -2, 200};
  std::memcpy(cell->dgnTransform, m, sizeof m);
  cell->dgnKind = EFC_DGN2D;
  int32_t status = -1;
  write(layer, &status, &cell);
  ASSERT_EQ(status, 0);
  ElsData* again = newLayer(DOC_LAYER_EDIT, "again.dgn");
  ASSERT_NE(again, nullptr);
  std::snprintf(again->name, sizeof again->name, "%s", "again (RDL)");
  Stream* s = openRead("out.dgn");
  // A copy of the pointer, since the reader takes the address of an untyped cell. It refers to the
  // same context the file was written with; another transform would put the redline elsewhere.
  void* readCell = cell;
  const int32_t r = EFL_ReadDGNFile(again, &readCell, s);
  FLR_Close(s);
  ASSERT_EQ(r, 0);
  std::map<int, int> before, after;
  countClasses(root(layer), before);
  countClasses(root(again), after);
  EXPECT_EQ(before, after);
  const Mer a = root(layer)->mer, b = root(again)->mer;
  EXPECT_NEAR(a.xmin, b.xmin, kUnit);
  EXPECT_NEAR(a.xmax, b.xmax, kUnit);
  EXPECT_NEAR(a.ymin, b.ymin, kUnit);
  EXPECT_NEAR(a.ymax, b.ymax, kUnit);
  const auto back = children(root(again));
  // The children come back in the order they were put: line, polygon, arc, ellipse. The indices
  // below depend on that.
  ASSERT_EQ(back.size(), 4u);
  ASSERT_EQ(EGF_GetObjectClass(back[0]), ELC_LINE);
  const auto* line = reinterpret_cast<LineElement*>(back[0]);
  EXPECT_NEAR(line->start.x, 120 * kUnit, kUnit);
  EXPECT_NEAR(line->start.y, 180 * kUnit, kUnit);
  EXPECT_NEAR(line->end.x, 160 * kUnit, kUnit);
  EXPECT_NEAR(line->end.y, 140 * kUnit, kUnit);
  ASSERT_EQ(EGF_GetObjectClass(back[2]), ELC_ARC);
  const auto* arc = reinterpret_cast<ArcElement*>(back[2]);
  EXPECT_NEAR(arc->centre.x, 140 * kUnit, kUnit);
  EXPECT_NEAR(arc->centre.y, 160 * kUnit, kUnit);
  EXPECT_NEAR(arc->rx, 20 * kUnit, kUnit);
  // The angles are compared exactly, because 30 and 120 degrees are whole and lose nothing in the
  // file.
  EXPECT_EQ(arc->startAngle, 30000000);
  EXPECT_EQ(arc->endAngle, 120000000);
  ASSERT_EQ(EGF_GetObjectClass(back[3]), ELC_ELLIPSE);
  const auto* round = reinterpret_cast<EllipseElement*>(back[3]);
  EXPECT_NEAR(round->centre.x, 130 * kUnit, kUnit);
  EXPECT_NEAR(round->centre.y, 150 * kUnit, kUnit);
  EXPECT_NEAR(round->corner.x, 150 * kUnit, kUnit);
  EXPECT_NEAR(round->corner.y, 170 * kUnit, kUnit);
  EXPECT_EQ(round->lineColour, 0xFF0000u);
}

// A drawing written by GDAL is read, written with the transform of that
// read and read back as a redline: every element lands within one output
// unit of where the first read put it.
TEST_F(DgnWrite, ReadWrittenAndReadBackAsRedline) {
  TARVEX_REQUIRE_TOOL("ogr2ogr");
  ASSERT_TRUE(writeFile(dir_ / "plan.geojson",
                        R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [120, 80]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "LineString",
  "coordinates": [[10, 10], [30, 70], [60, 20], [90, 75]]}},
{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon",
  "coordinates": [[[20, 20], [50, 20], [50, 45], [20, 45], [20, 20]]]}}]})"));
  ASSERT_EQ(runTool({"ogr2ogr", "-f", "DGN", dir_ / "first.dgn", dir_ / "plan.geojson"}).status, 0);
  ElsData* first = newLayer();
  Stream* s = openRead("first.dgn");
  // Starts empty: the first read has no context to go by and must supply one, which is asserted
  // below. The write and the second read then both use it.
  void* cell = nullptr;
  int32_t r = EFL_ReadDGNFile(first, &cell, s);
  FLR_Close(s);
  // Registered before the assertions, so the fixture knows the context even when one of them ends
  // the test.
  if (cell != nullptr) contexts_.push_back(cell);
  ASSERT_EQ(r, 0);
  ASSERT_NE(cell, nullptr);
  auto* context = static_cast<ACADinfo*>(cell);
  int32_t status = -1;
  write(first, &status, &context);
  ASSERT_EQ(status, 0);
  ElsData* again = newLayer();
  std::snprintf(again->name, sizeof again->name, "%s", "plan (RDL)");
  s = openRead("out.dgn");
  void* readCell = cell;
  r = EFL_ReadDGNFile(again, &readCell, s);
  FLR_Close(s);
  ASSERT_EQ(r, 0);
  const auto a = children(root(first)), b = children(root(again));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 3u);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(EGF_GetObjectClass(a[i]), EGF_GetObjectClass(b[i]));
    Mer ma{}, mb{};
    // Extents are compared instead of points, which works alike for the line, the line string and
    // the polygon. Each pair is checked by itself, so two errors cannot cancel out in the extent
    // of the whole drawing.
    EEL_GetObjectMer(a[i], &ma, nullptr);
    EEL_GetObjectMer(b[i], &mb, nullptr);
    EXPECT_NEAR(ma.xmin, mb.xmin, kUnit);
    EXPECT_NEAR(ma.xmax, mb.xmax, kUnit);
    EXPECT_NEAR(ma.ymin, mb.ymin, kUnit);
    EXPECT_NEAR(ma.ymax, mb.ymax, kUnit);
  }
}

// A drawing layer on a page whose raster layer holds a calibrated
// Intergraph raster is written in that raster's design units: the pixel size
// and the top-left corner of the calibration replace the context's
// transform. A raster of another format leaves the context's transform.
TEST_F(DgnWrite, CalibratedRasterGivesTheTransform) {
  // c0 = c4 = 2 design units a pixel, left edge x 1000, top edge y 9000.
  const double calibration[6] = {2.0, 0.0, 1000.0, 0.0, 2.0, 9000.0};
  struct Case {
    const char* what;
    bool calibrated;      // an Intergraph header (else a header of another format)
    MplPoint start, end;  // the line's ends written
  };
  for (const Case& k : {Case{"calibrated", true, {1000, 9000}, {1200, 8600}},
                        Case{"other format", false, {0, 0}, {100, -200}}}) {
    SCOPED_TRACE(k.what);
    void* root = nullptr;
    ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    owned_.push_back(root);
    // The call takes the address of the parent, so it gets a copy and root keeps pointing at the
    // document. The new page is then fetched as the document's first child.
    void* parent = root;
    ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    void* page = OBJ_GetFirstChild(root);
    ASSERT_NE(page, nullptr);
    auto* raster = static_cast<ElsData*>(DOC_CreateLayer("scan", nullptr, 1, 0, DOC_LAYER_RASTER, 3, 0));
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, nullptr, raster), 0);
    raster->dataObject = RSL_NAllocRast(64, 64, 0, 1);
    ASSERT_NE(raster->dataObject, nullptr);
    raster->rasterHeader = HEL_AllocateHeader();
    ASSERT_NE(raster->rasterHeader, nullptr);
    raster->rasterHeader->info.formatId = k.calibrated ? 16 : 1;
    // The six doubles lie in a raw byte area from offset 8 on, so they are copied bytewise instead
    // of being stored through a double pointer.
    for (int i = 0; i < 6; ++i)
      std::memcpy(raster->rasterHeader->info.formatArea + 8 + 8 * i, &calibration[i], sizeof(double));
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer("plan", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, raster, layer), 0);
    if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 2), nullptr);
    // Makes sure the layers are linked as intended. Without this check a raster that is not found
    // would look the same as one whose calibration is ignored.
    ASSERT_EQ(COM_GetLoadedRaster(layer), raster);
    // From the raster's first pixel 100 right and 200 down.
    ASSERT_NE(putLine(layer, {0, 0}, {100 * kUnit, 200 * kUnit}), nullptr);
    const auto els = written(layer);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_TRUE(els[0].point(36) == k.start) << els[0].point(36).x << "," << els[0].point(36).y;
    EXPECT_TRUE(els[0].point(44) == k.end) << els[0].point(44).x << "," << els[0].point(44).y;
    // The raster is the test's: the layer gives it back before the page goes.
    RSL_NFreeRast(raster->dataObject);
    // Cleared so that taking down the page does not come across a pointer to a raster that has
    // already been freed.
    raster->dataObject = nullptr;
  }
}

}  // namespace
}  // namespace tarvex::test
