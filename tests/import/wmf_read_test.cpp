// The metafile reader and its probe: headers with and without the placeable
// header, the record sizes the probe checks, objects and their 32 slots,
// fonts, colours, negative coordinates, pies, hostile sizes and extents,
// and the rtf.js test pictures.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace tarvex::test {
namespace {

// Layer units for one logical unit of a metafile when nothing scales it; the expected coordinates
// are written as multiples of it.
constexpr int32_t kWmfReadU = 4096;

// A metafile record: size in words, function, parameter words.
std::string wmfReadRec(uint16_t function, const std::vector<int32_t>& words, const std::string& bytes = "") {
  std::string s;
  // Three words are the record's own head, two for the size and one for the function. Odd bytes
  // count as a whole word and are padded below: a MoveTo with two parameters has 3 + 2 = 5 words,
  // which is 10 bytes.
  const size_t total = 3 + words.size() + (bytes.size() + 1) / 2;
  addI32(s, static_cast<int64_t>(total));
  addU16(s, function);
  // The mask keeps a negative number's 16-bit form: -10 is written as 0xFFF6.
  for (int32_t w : words) addU16(s, static_cast<uint32_t>(w) & 0xFFFF);
  s += bytes;
  if (bytes.size() % 2) s.push_back('\0');
  return s;
}

// Builds the 18 bytes of the standard header, with numbers in the low byte first. bodyBytes has to
// count the end record too, because the size field covers the whole file in words, though not a
// placeable header in front.
std::string header(size_t bodyBytes) {
  std::string s;
  addU16(s, 1);
  addU16(s, 9);
  addU16(s, 0x0300);
  addI32(s, static_cast<int64_t>((18 + bodyBytes) / 2));
  addU16(s, 32);
  addI32(s, 100);
  addU16(s, 0);
  return s;
}

// Builds the 22 bytes of the placeable header. Its checksum is the exclusive or of the ten words
// before it, so it is worked out last; a wrong one is made by flipping the lowest bit.
std::string placeable(int16_t l, int16_t t, int16_t r, int16_t b, uint16_t inch, bool goodSum = true) {
  std::string s;
  addI32(s, static_cast<int64_t>(0x9AC6CDD7u));
  addU16(s, 0);
  for (int16_t v : {l, t, r, b}) addU16(s, static_cast<uint16_t>(v));
  addU16(s, inch);
  addI32(s, 0);
  uint16_t x = 0;
  for (size_t i = 0; i < 20; i += 2)
    x ^= static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | (static_cast<uint8_t>(s[i + 1]) << 8));
  addU16(s, goodSum ? x : x ^ 1);
  return s;
}

std::string wmf(const std::string& records, const std::string& prefix = "") {
  // Adds the end record, function 0 with no parameters, before the header is made, so that its 6
  // bytes are part of the size.
  const std::string body = records + wmfReadRec(0, {});
  return prefix + header(body.size()) + body;
}

// The colour is split into its low and high words. Red is in the lowest byte, so 0x0000FF is red,
// and the parameter after the width is the unused y part of the width.
std::string pen(int style, int width, uint32_t colorref) {
  return wmfReadRec(0x02FA, {style, width, 0, static_cast<int32_t>(colorref & 0xFFFF), static_cast<int32_t>(colorref >> 16)});
}
std::string brush(int style, uint32_t colorref) {
  return wmfReadRec(0x02FC, {style, static_cast<int32_t>(colorref & 0xFFFF), static_cast<int32_t>(colorref >> 16), 0});
}
// The number is the object's slot. Pens, brushes and fonts share the slots and take them in the
// order they are created, so a test that adds an object ahead of others has to renumber its
// selects.
std::string select(int slot) { return wmfReadRec(0x012D, {slot}); }
// Metafile records store y before x; these helpers take x first and swap, while records written
// out with wmfReadRec have to give y first themselves.
std::string moveTo(int x, int y) { return wmfReadRec(0x0214, {y, x}); }
std::string lineTo(int x, int y) { return wmfReadRec(0x0213, {y, x}); }
std::string font(int height, const std::string& face) {
  std::string bytes(8, '\0');
  bytes += face;
  // Zeros fill the face name up to its 32 bytes and so end it as well. A name of 32 letters or
  // more would leave no room for the final zero.
  bytes.resize(8 + 32, '\0');
  return wmfReadRec(0x02FB, {height, 0, 0, 0, 700}, bytes);
}
std::string fontWithCharSet(int height, const std::string& face, uint8_t charSet) {
  std::string bytes(8, '\0');
  bytes[3] = static_cast<char>(charSet);  // after italic, underline and strike-out
  bytes += face;
  bytes.resize(8 + 32, '\0');
  return wmfReadRec(0x02FB, {height, 0, 0, 0, 400}, bytes);
}
// Written without wmfReadRec because the position comes after the string and not before it. The
// count is the text's real length, while the record size uses the padded one: "Hi" gives 3 + 1 + 1
// + 2 = 7 words.
std::string textOut(int x, int y, const std::string& text) {
  std::string s = text;
  if (s.size() % 2) s.push_back('\0');
  std::string r;
  addI32(r, static_cast<int64_t>(3 + 1 + s.size() / 2 + 2));
  addU16(r, 0x0521);
  addU16(r, static_cast<uint32_t>(text.size()));
  r += s;
  addU16(r, static_cast<uint32_t>(y) & 0xFFFF);
  addU16(r, static_cast<uint32_t>(x) & 0xFFFF);
  return r;
}

class WmfRead : public ImportTest {
 protected:
  // Returns the layer even if the reader fails, so tests can look at both; the status is optional,
  // and it stays untouched when no layer could be made.
  ElsData* read(const std::string& bytes, int32_t* status = nullptr) {
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    Stream* s = streamOf(bytes, "in.wmf");
    const int32_t r = EFL_ReadWMFFile(layer, nullptr, s);
    FLR_Close(s);
    if (status != nullptr) *status = r;
    return layer;
  }
  int32_t probe(const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe.wmf");
    const int32_t r = efl_IsWMFFile(s);
    FLR_Close(s);
    return r;
  }
  // The elements directly under the layer's root; what lies inside a group is not counted.
  static std::vector<ElementRecord*> top(void* layer) { return children(desc(layer)->root); }
};

TEST_F(WmfRead, ProbeChecksHeadersAndFirstRecords) {
  // The probe looks beyond the header: SetWindowOrg must have its five words, so one of 8 bytes is
  // refused and one of 10 accepted, and a font record that is too short is refused as well. A
  // plain header followed by the end record is 24 bytes and passes; the header alone is 18 and
  // does not.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t expected;
  } cases[] = {
      {"plain header", wmf(moveTo(1, 2) + lineTo(3, 4)), 1},
      {"header only, fewer than 22 bytes", header(0), 0},
      {"header and end record", header(6) + wmfReadRec(0, {}), 1},
      {"placeable", wmf(moveTo(1, 2), placeable(0, 0, 100, 100, 1440)), 1},
      {"placeable, wrong checksum", wmf(moveTo(1, 2), placeable(0, 0, 100, 100, 1440, false)), 0},
      {"8-byte SetWindowOrg", wmf(wmfReadRec(0x020B, {5})), 0},
      {"10-byte SetWindowOrg", wmf(wmfReadRec(0x020B, {5, 6})), 1},
      {"short font record", wmf(wmfReadRec(0x02FB, {1, 2, 3})), 0},
      {"version 0x0100", [] {
         std::string s = wmf("");
         // Bytes 4 and 5 are the version, low byte first, so this changes 0x0300 to 0x0100.
         s[4] = 0;
         s[5] = 1;
         return s;
       }(), 0},
      {"record size 2", [] {
         std::string s = header(0);
         // No record can be shorter than the three words of its own head, so a size of 2 is
         // impossible.
         addI32(s, 2);
         addU16(s, 0x0213);
         return s;
       }(), 0},
      {"text", "Hello world, this is plain text.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(c.bytes), c.expected) << c.what;
}

TEST_F(WmfRead, NegativeCoordinatesAndPenColours) {
  int32_t status = -1;
  ElsData* layer = read(wmf(pen(0, 0, 0xFFFFFF) + select(0) + moveTo(-10, -20) + lineTo(30, -40)), &status);
  EXPECT_EQ(status, 0);
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0]->type, ELT_LINE);
  const auto* l = reinterpret_cast<LineElement*>(e[0]);
  EXPECT_EQ(l->start.x, -10 * kWmfReadU);
  EXPECT_EQ(l->start.y, -20 * kWmfReadU);
  EXPECT_EQ(l->end.x, 30 * kWmfReadU);
  EXPECT_EQ(l->end.y, -40 * kWmfReadU);
  // White stands for the paper and becomes the background colour 0; a black brush, in the next
  // test, becomes the foreground colour 0xFFFFFF.
  EXPECT_EQ(l->colour, 0u) << "a white pen draws in the background colour";
  EXPECT_EQ(desc(layer)->formatCode1, EFC_WMF);
  ASSERT_NE(layer->palette, nullptr);
  EXPECT_GE(layer->palette->colourCount, 1);
}

TEST_F(WmfRead, BlackBrushFillsWithTheForeground) {
  // Rectangle parameters come as bottom, right, top, left. The first point is therefore left and
  // top (10, 20), and the third is right and bottom (30, 40).
  ElsData* layer = read(wmf(brush(0, 0x000000) + select(0) + wmfReadRec(0x041B, {40, 30, 20, 10})));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0]->type, ELT_POLYGON);
  const auto* p = reinterpret_cast<PolygonElement*>(e[0]);
  EXPECT_EQ(p->fillColour, 0xFFFFFFu);
  // The low byte of the style is the line style, and the three bits above it are the fill, where 1
  // is the brush's solid fill.
  EXPECT_EQ((p->style >> 8) & 7u, 1u);
  ASSERT_EQ(p->count, 4u);
  EXPECT_EQ(p->points[0].x, 10 * kWmfReadU);
  EXPECT_EQ(p->points[0].y, 20 * kWmfReadU);
  EXPECT_EQ(p->points[2].x, 30 * kWmfReadU);
  EXPECT_EQ(p->points[2].y, 40 * kWmfReadU);
}

// A null pen (style 5) draws no outline: shapes keep their fill with the
// null line style 253, lines, polylines and arcs are not put; the next
// solid pen draws again.
TEST_F(WmfRead, NullPenDrawsNoOutline) {
  // The null pen takes slot 0 and the brush slot 1, which makes the later solid pen slot 2. Of the
  // seven shapes drawn, the line, the polyline and the arc are dropped, so four elements remain.
  const std::string records = pen(5, 3, 0x0000FF) + brush(0, 0x00FF00) + select(0) + select(1) +
                              wmfReadRec(0x041B, {40, 30, 20, 10}) +              // Rectangle
                              wmfReadRec(0x0418, {90, 80, 60, 50}) +              // Ellipse
                              moveTo(0, 0) + lineTo(50, 50) +              // LineTo
                              wmfReadRec(0x0325, {3, 0, 0, 10, 10, 20, 0}) +      // Polyline
                              wmfReadRec(0x0817, {0, 20, 10, 20, 20, 20, 0, 0}) + // Arc
                              wmfReadRec(0x0324, {3, 0, 0, 10, 10, 20, 0}) +      // Polygon
                              pen(0, 1, 0x0000FF) + select(2) + lineTo(60, 70);
  ElsData* layer = read(wmf(records));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 4u);
  ASSERT_EQ(e[0]->type, ELT_POLYGON);
  EXPECT_EQ(reinterpret_cast<PolygonElement*>(e[0])->style & 0xFFu, 253u);
  EXPECT_EQ((reinterpret_cast<PolygonElement*>(e[0])->style >> 8) & 7u, 1u) << "the fill stays";
  ASSERT_EQ(e[1]->type, ELT_ELLIPSE);
  EXPECT_EQ(reinterpret_cast<EllipseElement*>(e[1])->style & 0xFFu, 253u);
  ASSERT_EQ(e[2]->type, ELT_POLYGON);
  EXPECT_EQ(reinterpret_cast<PolygonElement*>(e[2])->style & 0xFFu, 253u);
  ASSERT_EQ(e[3]->type, ELT_LINE);
  EXPECT_EQ(reinterpret_cast<LineElement*>(e[3])->style & 0xFFu, 0u);
  // The LineTo under the null pen drew nothing but still moved the current position from (0, 0) to
  // (50, 50), where this line starts.
  EXPECT_EQ(reinterpret_cast<LineElement*>(e[3])->start.x, 50 * kWmfReadU) << "the position moved on";
}

TEST_F(WmfRead, ObjectsBeyond32AreSkipped) {
  std::string records;
  // Each pen has its own green value, so the colour of a line tells which pen drew it.
  for (int i = 0; i < 33; ++i) records += pen(0, 0, 0x0000FF | (static_cast<uint32_t>(i) << 8));
  // Slots run from 0 to 31. Selecting 32 changes nothing, so the second line is still drawn with
  // the pen of slot 31.
  records += select(31) + moveTo(0, 0) + lineTo(5, 5) + select(32) + lineTo(9, 9);
  ElsData* layer = read(wmf(records));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 2u);
  const auto* a = reinterpret_cast<LineElement*>(e[0]);
  const auto* b = reinterpret_cast<LineElement*>(e[1]);
  // The metafile has red in the lowest byte and the element has it in the highest, hence 0xFF0000
  // for red; green stays in the middle, here 31.
  EXPECT_EQ(a->colour, 0xFF0000u + (31u << 8)) << "slot 31 holds the 32nd pen";
  EXPECT_EQ(b->colour, a->colour) << "the 33rd pen had no slot";
}

TEST_F(WmfRead, NegativeFontHeightAndText) {
  ElsData* layer = read(wmf(font(-12, "Arial") + select(0) + textOut(10, 20, "Hi")));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0]->type, ELT_TEXT);
  const auto* t = reinterpret_cast<TextElement*>(e[0]);
  EXPECT_STREQ(t->text, "Hi");
  // A negative height is the size of the letters without the leading, so its sign is dropped, and
  // the expected result is 12 * 6 / 7, about 10.29.
  EXPECT_NEAR(t->attr.height.value, 12.0 * 6 / 7, 1e-9);
  EXPECT_STREQ(t->attr.faceName, "Arial");
  EXPECT_EQ(t->attr.typeface & 1u, 1u) << "weight 700 is bold";
  EXPECT_EQ(t->position.x, 10 * kWmfReadU);
}

// A metafile sets its window; the program playing it sets the viewport. The
// window's logical units become the picture's, from the window's origin, and
// a window with y upward is turned the right way.
TEST_F(WmfRead, WindowMapsToThePictureAsAPlayerMapsIt) {
  struct Case {
    const char* name;
    std::string records;
    MplPoint start, end;
  };
  // The parameters are y first, so the origin {50, 100} means x 100 and y 50 and takes (300, 250)
  // to (200, 200). In the last row the window is 100 by 100 and the viewport 50 wide and 200 high,
  // so x is halved and y doubled: (20, 40) becomes (10, 80).
  const Case cases[] = {
      {"window extent only", wmfReadRec(0x020B, {0, 0}) + wmfReadRec(0x020C, {1000, 1500}) + moveTo(100, 200) + lineTo(1400, 900),
       {100 * kWmfReadU, 200 * kWmfReadU}, {1400 * kWmfReadU, 900 * kWmfReadU}},
      {"window origin", wmfReadRec(0x020B, {50, 100}) + wmfReadRec(0x020C, {1000, 1500}) + moveTo(100, 200) + lineTo(300, 250),
       {0, 150 * kWmfReadU}, {200 * kWmfReadU, 200 * kWmfReadU}},
      {"y upward", wmfReadRec(0x020C, {-1000, 1500}) + moveTo(10, -20) + lineTo(30, -40), {10 * kWmfReadU, 20 * kWmfReadU},
       {30 * kWmfReadU, 40 * kWmfReadU}},
      {"viewport set", wmfReadRec(0x020C, {100, 100}) + wmfReadRec(0x020E, {200, 50}) + moveTo(10, 10) + lineTo(20, 40),
       {5 * kWmfReadU, 20 * kWmfReadU}, {10 * kWmfReadU, 80 * kWmfReadU}},
  };
  for (const Case& c : cases) {
    ElsData* layer = read(wmf(c.records));
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 1u) << c.name;
    ASSERT_EQ(e[0]->type, ELT_LINE) << c.name;
    const auto* l = reinterpret_cast<LineElement*>(e[0]);
    EXPECT_EQ(l->start.x, c.start.x) << c.name;
    EXPECT_EQ(l->start.y, c.start.y) << c.name;
    EXPECT_EQ(l->end.x, c.end.x) << c.name;
    EXPECT_EQ(l->end.y, c.end.y) << c.name;
    // Reading must not leave the layer with a larger default page; the widest window here is 1500
    // units.
    EXPECT_LT(layer->extent.xmax, 2000 * kWmfReadU) << c.name << ": the page is the drawing's";
  }
}

// A clip rectangle before any drawing keeps the page to the drawing's size.
TEST_F(WmfRead, ClipRectangleMakesAGroupOfItsSize) {
  // The clip record gives bottom, right, top, left, so the group reaches from (10, 10) to (1490,
  // 990) although the line inside it covers much less. The root's extent follows the group and not
  // the line.
  ElsData* layer = read(wmf(wmfReadRec(0x020C, {1000, 1500}) + wmfReadRec(0x0416, {990, 1490, 10, 10}) + moveTo(100, 100) +
                            lineTo(200, 200)));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0]->type, ELT_GROUP);
  const Mer& m = reinterpret_cast<GroupElement*>(e[0])->mer;
  // (a rectangle's MER reaches a dot beyond its outline)
  EXPECT_NEAR(m.xmin, 10 * kWmfReadU, kWmfReadU);
  EXPECT_NEAR(m.xmax, 1490 * kWmfReadU, kWmfReadU);
  EXPECT_NEAR(desc(layer)->root->mer.xmax, 1490 * kWmfReadU, kWmfReadU);
}

// The texts of a font with a character set are read in its code page; a
// symbol font's bytes are its glyph codes.
TEST_F(WmfRead, FontCharacterSetGivesTheTextsCodePage) {
  struct Case {
    uint8_t charSet;
    std::string bytes;
    const char* utf8;
  };
  // The same byte values mean different letters in each set: 204 is read as Cyrillic, 238 as
  // Central European and 161 as Greek. With the symbol set 2, byte 0x91 stays U+0091, where
  // Windows-1252 would make it a quotation mark.
  const Case cases[] = {
      {0, "Gr\xF6\xDF" "e", "Gr\u00F6\u00DF" "e"},
      {204, "\xCF\xF0\xE8\xE2\xE5\xF2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      {238, "\x9A\xE8", "\u0161\u010D"},
      {161, "\xE1\xE2", "\u03B1\u03B2"},
      {2, "p\x91", "p\u0091"},
  };
  for (const Case& c : cases) {
    ElsData* layer = read(wmf(fontWithCharSet(-12, "Arial", c.charSet) + select(0) + textOut(10, 20, c.bytes)));
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 1u) << int{c.charSet};
    ASSERT_EQ(e[0]->type, ELT_TEXT);
    EXPECT_STREQ(reinterpret_cast<TextElement*>(e[0])->text, c.utf8) << "character set " << int{c.charSet};
  }
}

TEST_F(WmfRead, PieEndsAtItsCentre) {
  // Pie: yEnd, xEnd, yStart, xStart, bottom, right, top, left.
  ElsData* layer = read(wmf(wmfReadRec(0x081A, {0, 200, 100, 200, 200, 200, 0, 0})));
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0]->type, ELT_POLYGON);
  const auto* p = reinterpret_cast<PolygonElement*>(e[0]);
  ASSERT_GE(p->count, 3u);
  // The ellipse's box runs from 0 to 200 both ways, so its centre is (100, 100). The outline goes
  // along the arc first and comes to the centre as its last point.
  EXPECT_EQ(p->points[p->count - 1].x, 100 * kWmfReadU);
  EXPECT_EQ(p->points[p->count - 1].y, 100 * kWmfReadU);
}

TEST_F(WmfRead, HostileRecordsEndWithAStatus) {
  // Damaged records do not make the read fail: the status is 0 in each case, and elements says how
  // much is still drawn. A polyline that claims 30000 points still gives one element. In the case
  // of the record longer than the file, 18 bytes of header and the 10-byte MoveTo are kept, and
  // the record size 0x7FFFFFFF follows, so nothing is drawn.
  struct Case {
    const char* what;
    std::string bytes;
    size_t elements;
  } cases[] = {
      {"polyline count beyond the record", wmf(wmfReadRec(0x0325, {30000, 1, 2, 3, 4})), 1},
      {"polypolygon counts beyond the record", wmf(wmfReadRec(0x0538, {3, 30000, 30000, 30000, 1, 2})), 1},
      {"zero scale denominators", wmf(wmfReadRec(0x0410, {0, 5, 0, 5}) + wmfReadRec(0x0412, {0, 0, 0, 0}) +
                                          wmfReadRec(0x020E, {0, 0}) + moveTo(1, 1) + lineTo(2, 2)), 1},
      {"units per inch 0", wmf(pen(0, 5, 0) + select(0) + moveTo(1, 1) + lineTo(2, 2),
                               placeable(0, 0, 10, 10, 0)), 1},
      {"record longer than the file", wmf(moveTo(1, 1) + lineTo(2, 2)).substr(0, 18 + 10) + "\xFF\xFF\xFF\x7F\x13\x02", 0},
      {"text count beyond the record", wmf(wmfReadRec(0x0521, {400, 1, 2})), 0},
      {"ExtTextOut count beyond", wmf(wmfReadRec(0x0A32, {1, 2, 999, 0})), 0},
      {"selecting empty and outside slots", wmf(select(5) + select(-3) + select(99) + wmfReadRec(0x01F0, {77})), 0},
      {"six saves", wmf(wmfReadRec(0x0416, {10, 10, 0, 0}) + wmfReadRec(0x001E, {}) + wmfReadRec(0x001E, {}) + wmfReadRec(0x001E, {}) +
                        wmfReadRec(0x001E, {}) + wmfReadRec(0x001E, {}) + wmfReadRec(0x001E, {}) + wmfReadRec(0x0127, {-1})), 6},
  };
  for (const Case& c : cases) {
    // Starts at 1 so that the 0 expected below must come from the reader.
    int32_t status = 1;
    ElsData* layer = read(c.bytes, &status);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(top(layer).size(), c.elements) << c.what;
  }
}

TEST_F(WmfRead, FormattedTextPicturesFromMemory) {
  const std::string bytes = wmf(moveTo(0, 0) + lineTo(7, 7));
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
  ElsData* layer = newLayer();
  // This entry takes an element to put the drawing under instead of a layer; here the root, so the
  // line shows up among its children.
  EXPECT_EQ(EFL_ReadWMFFileData(desc(layer)->root, nullptr, s, nullptr), 0);
  FLR_Close(s);
  EXPECT_EQ(top(layer).size(), 1u);
}

TEST_F(WmfRead, RtfjsPictures) {
  const std::filesystem::path corpus = std::filesystem::path(tarvex::test::corpusRoot()) / "rtfjs-rtf-wmf" / "wmf";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const char* name : {"car-1.wmf", "car-2.wmf", "bm0.wmf", "bm1.wmf", "bm2.wmf", "bm3.wmf", "bm4.wmf"}) {
    const std::string bytes = readFile((corpus / name).string());
    Stream* s = streamOf(bytes, name);
    // Given no file name, the detection has to decide by the bytes.
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), EFC_WMF) << name;
    FLR_Close(s);
    int32_t status = -1;
    ElsData* layer = read(bytes, &status);
    EXPECT_EQ(status, 0) << name;
    // The two car pictures are drawings with many elements. For the bitmap pictures the status is
    // enough here; their contents are checked in the next test.
    if (name[0] == 'c') {
      EXPECT_GT(top(layer).size(), 20u) << name;
    }
  }
}

TEST_F(WmfRead, RtfjsBitmapsGivePastes) {
  // The paste reader reads the picture's header: the header library is open
  // in the program.
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  const std::filesystem::path corpus = std::filesystem::path(tarvex::test::corpusRoot()) / "rtfjs-rtf-wmf" / "wmf";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const char* name : {"bm0.wmf", "bm1.wmf", "bm2.wmf", "bm3.wmf", "bm4.wmf"}) {
    SCOPED_TRACE(name);
    int32_t status = -1;
    ElsData* layer = read(readFile((corpus / name).string()), &status);
    EXPECT_EQ(status, 0);
    int pastes = 0;
    for (ElementRecord* e : top(layer)) {
      if (e->type != ELT_PASTE) continue;
      ++pastes;
      const auto* p = reinterpret_cast<const PasteElement*>(e);
      ASSERT_NE(p->raster, nullptr);
      EXPECT_GT(RSL_GetWidth(p->raster), 0);
      EXPECT_GT(RSL_GetLength(p->raster), 0);
      // The corners must be in order, which also rules out a picture of no width or height.
      EXPECT_LT(p->rect.x0, p->rect.x1);
      EXPECT_LT(p->rect.y0, p->rect.y1);
    }
    EXPECT_GE(pastes, 1);
  }
}

}  // namespace
}  // namespace tarvex::test
