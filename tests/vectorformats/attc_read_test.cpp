// The ATTC reader: machines and byte orders, the prefix, the block chain
// (and chains that loop or leave the file), layers and their colours and
// CAD layer objects, polylines against the extent, polygons with holes,
// point counts of the record kinds, texts (cleaning, fonts, direction,
// height and width rules) and the record that ends a read with 111.
#include <cmath>
#include <string>
#include <vector>

#include "attc_builder.h"
#include "tarvex02.h"
#include "vec_fixture.h"


// The file's helpers and tests live in the builder's namespace: its names
// come before those of other test files compiled in the same translation unit.
namespace tarvex::test::attcb {
namespace {

class AttcRead : public VecTest {
 protected:
  // Reads with a context of 10 dots per unit, no offset.
  int32_t read(const std::string& bytes) {
    layer_ = newLayer();
    void* slot = context(10, 10);
    return readBytes(EFL_ReadATTCFile, layer_, bytes, &slot);
  }
  Elements elements() { return elementsOf(layer_); }
  std::vector<std::string> cadLayerNames() {
    std::vector<std::string> out;
    EdtDesc* d = desc(layer_);
    for (uint32_t i = 0; i < d->cadLayerCount; ++i)
      if (d->cadLayers[i] != nullptr)
        out.push_back(reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[i], 100)));
    return out;
  }
  ElsData* layer_ = nullptr;
};

int32_t X(double x) { return static_cast<int32_t>(std::trunc(10 * x * 4096)); }
int32_t Y(double y) { return static_cast<int32_t>(std::trunc(-10 * y * 4096)); }

std::string dump(const Elements& e) {
  std::string s;
  for (ElementRecord* el : e.all) {
    s += std::to_string(el->type) + ":" + std::to_string(el->cadLayer) + " ";
    if (el->type == ELT_POLYLINE) {
      auto* p = reinterpret_cast<PolylineElement*>(el);
      for (uint32_t i = 0; i < p->count; ++i) s += std::to_string(p->points[i].x) + "," + std::to_string(p->points[i].y) + " ";
    }
    if (el->type == ELT_TEXT) {
      auto* t = reinterpret_cast<TextElement*>(el);
      const Measurement h = t->attr.height;
      s += std::string(t->text) + " " + std::to_string(h.value) + " " + std::to_string(t->attr.rotation) + " " +
           std::to_string(t->position.x) + "," + std::to_string(t->position.y);
    }
    s += "\n";
  }
  return s;
}

Attc drawing(const std::string& machine, bool prefix) {
  Attc a;
  a.machine = machine;
  a.prefix = prefix;
  a.blocks = {a.layr(7) + a.poly({{1, 1}, {2, 2}, {3, 1}}) + a.poly({{1, 1}, {2, 2}}, true),
              a.text(1, 0, {10, 10}, {20, 12}, "Hello") + a.pbeg() + a.ppts({{0, 0}, {10, 0}, {10, 10}}) +
                  a.part(4)};
  for (Attc* x : {&a}) (void)x;
  return a;
}

TEST_F(AttcRead, MachinesAndPrefixReadAlike) {
  std::string first;
  for (const char* machine : {"SUN", "VAX", "vax 11/780", "APOLLO", "HPPA"}) {
    for (bool prefix : {false, true}) {
      Attc a;
      a.machine = machine;
      a.prefix = prefix;
      a.blocks = {a.layr(7) + a.poly({{1, 1}, {2, 2}, {3, 1}}) + a.poly({{1, 1}, {2, 2}}, true),
                  a.text(1, 0, {10, 10}, {20, 12}, "Hello") + a.pbeg() + a.ppts({{0, 0}, {10, 0}, {10, 10}}) +
                      a.part(4)};
      ASSERT_EQ(read(a.bytes()), 0) << machine << prefix;
      const std::string d = dump(elements());
      EXPECT_EQ(elements().all.size(), 4u) << machine << prefix;
      if (first.empty()) first = d;
      EXPECT_EQ(d, first) << machine << prefix;
      EXPECT_EQ(desc(layer_)->formatCode1, 16);
    }
  }
  Attc sgi = drawing("SGI", false);
  EXPECT_EQ(read(sgi.bytes()), -6401);
  EXPECT_TRUE(elements().all.empty());
}

TEST_F(AttcRead, LayersAndTheirColours) {
  struct Row {
    int32_t value;
    int layer;
    uint8_t cadLayer;
    uint32_t colour;
  };
  const Row rows[] = {{7, 2, 2, 0x003C64},   // palette entry 2: (100, 60, 0) as blue, green, red
                      {1, -1, 255, 0xFFFFFF},
                      {300, 1, 1, 0x646400},
                      {2, 1, 1, 0x646400},  // -2 is outside: layer 1
                      {255, 250, 250, 0}};
  for (const Row& r : rows) {
    Attc a;
    a.blocks = {a.layr(r.value) + a.poly({{1, 1}, {2, 2}})};
    ASSERT_EQ(read(a.bytes()), 0) << r.value;
    const Elements e = elements();
    ASSERT_EQ(e.polylines.size(), 1u) << r.value;
    EXPECT_EQ(e.polylines[0]->hdr.cadLayer, r.cadLayer) << r.value;
    if (r.value != 255) EXPECT_EQ(e.polylines[0]->colour, r.colour) << r.value;
    if (r.layer >= 0) {
      ASSERT_GT(desc(layer_)->cadLayerCount, static_cast<uint32_t>(r.cadLayer)) << r.value;
      EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(desc(layer_)->cadLayers[r.cadLayer], 100)),
                   (" " + std::to_string(r.layer)).c_str());
      EXPECT_EQ(desc(layer_)->cadLayerCount, static_cast<uint32_t>(r.layer + 1));
    } else {
      EXPECT_TRUE(cadLayerNames().empty()) << "layer -1 has no CAD layer";
    }
  }
}

TEST_F(AttcRead, PointsAgainstTheExtent) {
  Attc a;
  // The extent is 0..100; 0.5 outside stays, 2 outside is dropped.
  a.blocks = {a.poly({{0, 0}, {-0.5, 50}, {50, 102}, {100.5, 0}, {60, 60}}) + a.poly({{1, 1}}) + a.pont({5, 5}) +
              a.poly({{3, 3}, {4, 4}})};
  ASSERT_EQ(read(a.bytes()), 0);
  const Elements e = elements();
  ASSERT_EQ(e.polylines.size(), 2u) << "one point and a point marker give nothing";
  const PolylineElement* p = e.polylines[0];
  ASSERT_EQ(p->count, 4u);
  EXPECT_EQ(p->points[0].x, X(0));
  EXPECT_EQ(p->points[1].x, X(-0.5));
  EXPECT_EQ(p->points[2].x, X(100.5));
  EXPECT_EQ(p->points[3].y, Y(60));
  EXPECT_EQ(e.polylines[1]->points[0].x, X(3));
}

TEST_F(AttcRead, PolygonsWithHolesAndPointCounts) {
  Attc a;
  a.blocks = {a.pbeg() + a.ppts({{0, 0}, {50, 0}, {50, 50}, {0, 50}}) + a.part(2) +
              a.ppts({{10, 10}, {20, 10}, {20, 20}}) + a.part(4) +
              // Length 13: two 64-bit points, four 32-bit ones.
              a.pbeg(true) + a.ppts({{1, 1}, {2, 2}}, true, 13) + a.part(4, true) + a.pbeg() +
              a.ppts({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, false, 13) + a.part(4)};
  EXPECT_EQ(a.ppts({{1, 1}, {2, 2}}, true), a.ppts({{1, 1}, {2, 2}}, true, 13));
  EXPECT_EQ(a.ppts({{1, 1}, {2, 2}, {3, 3}, {4, 4}}), a.ppts({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, false, 13));
  ASSERT_EQ(read(a.bytes()), 0);
  const Elements e = elements();
  ASSERT_GE(e.polygons.size(), 2u);
  const PolygonElement* holed = e.polygons[0];
  EXPECT_EQ(holed->count, 7u);
  ASSERT_EQ(holed->ringCount, 2u);
  EXPECT_EQ(holed->ringSizes[0], 4);
  EXPECT_EQ(holed->ringSizes[1], 3);
  EXPECT_EQ(holed->style & 0x700u, 0x100u);
  EXPECT_EQ(e.polygons[1]->count, 2u);
  EXPECT_EQ(e.polygons[1]->ringCount, 0u);
  // The 64-bit record of length 13 ends after its two points: the record
  // after it still reads.
  ASSERT_EQ(e.polygons.size(), 3u);
  EXPECT_EQ(e.polygons[2]->count, 4u);
}

TEST_F(AttcRead, TextCharactersFontsAndDirections) {
  struct Row {
    const char* what;
    double m1, m4;
    std::string chars;
    const char* text;
    int32_t rotation;
    Pt p2;  // the box's corner: across the direction
  };
  const Row rows[] = {
      {"clean", 1, 0, "A<b>C@D", "ACD", 0, {20, 20}},
      {"open bracket stays", 1, 0, "A<", "A<", 0, {20, 20}},
      {"45 degrees", 1, -1, "X", "X", 450, {10, 20}},
      {"almost flat", 1, 0.00005, "X", "X", 0, {20, 20}},
      {"almost flat, backwards", -1, 0.00005, "X", "X", 1800, {0, 20}},
      {"down", 0, 1, "X", "X", 2700, {20, 10}},
  };
  for (const Row& r : rows) {
    Attc a;
    a.blocks = {a.tpar(2, 0, "helv") + a.text(r.m1, r.m4, {10, 10}, r.p2, r.chars)};
    ASSERT_EQ(read(a.bytes()), 0) << r.what;
    const Elements e = elements();
    ASSERT_EQ(e.texts.size(), 1u) << r.what;
    EXPECT_STREQ(e.texts[0]->text, r.text) << r.what;
    EXPECT_EQ(e.texts[0]->attr.rotation, r.rotation) << r.what;
    EXPECT_STREQ(e.texts[0]->attr.faceName, "helv_") << r.what;
  }
}

TEST_F(AttcRead, TextHeightsAndTheRememberedWidth) {
  struct Row {
    double tparHeight;
    double height;
  };
  for (const Row& r : {Row{9.95, 9.95}, Row{5, 8}}) {
    Attc a;
    // A box 10 units high and 40 along.
    a.blocks = {a.tpar(r.tparHeight, 0, "ROMAN") + a.text(1, 0, {10, 10}, {50, 20}, "ABCD") +
                a.text(1, 0, {10, 30}, {30, 40}, "AB")};
    ASSERT_EQ(read(a.bytes()), 0);
    const Elements e = elements();
    ASSERT_EQ(e.texts.size(), 2u);
    const Measurement h = e.texts[0]->attr.height;
    EXPECT_DOUBLE_EQ(h.value, std::trunc(10 * r.height)) << r.tparHeight;
    // The second text has the same height: the first one's width.
    const Measurement w0 = e.texts[0]->attr.width, w1 = e.texts[1]->attr.width;
    EXPECT_DOUBLE_EQ(w1.value, w0.value) << r.tparHeight;
    // Position: the box's top left.
    EXPECT_NEAR(e.texts[0]->position.y, Y(10 + r.height), 1);
    EXPECT_STREQ(e.texts[0]->attr.faceName, "ROMAN");
  }
}

TEST_F(AttcRead, BadTextCountEndsWith111) {
  Attc a;
  a.blocks = {a.layr(8) + a.poly({{1, 1}, {2, 2}}) + a.text(1, 0, {1, 1}, {2, 2}, "X", false, 300) +
              a.poly({{3, 3}, {4, 4}})};
  EXPECT_EQ(read(a.bytes()), 111);
  EXPECT_EQ(elements().polylines.size(), 1u);
  EXPECT_EQ(cadLayerNames(), std::vector<std::string>{" 3"});
}

TEST_F(AttcRead, BlockChains) {
  // Two blocks: the records of both are read.
  Attc two;
  two.blocks = {two.poly({{1, 1}, {2, 2}}), two.poly({{3, 3}, {4, 4}})};
  EXPECT_EQ(read(two.bytes()), 0);
  EXPECT_EQ(elements().polylines.size(), 2u);
  // The first block points at itself with its flag set: a loop.
  std::string loop = two.bytes();
  const size_t at = 6144 * 2 - 11264;
  loop.replace(at, 4, two.i32(2));
  loop.replace(at + 8, 4, two.i32(1));
  EXPECT_EQ(read(loop), -6401);
  // A first block outside the file.
  Attc far = two;
  far.firstBlock = 2;
  std::string farBytes = far.bytes();
  farBytes.replace(112, 4, far.i32(4000));
  EXPECT_EQ(read(farBytes), -6401);
  // A code outside 0-110 ends the records; a bad polygon part too.
  Attc odd;
  odd.blocks = {odd.poly({{1, 1}, {2, 2}}) + odd.rec(500, "") + odd.poly({{3, 3}, {4, 4}})};
  EXPECT_EQ(read(odd.bytes()), 0);
  EXPECT_EQ(elements().polylines.size(), 1u);
  Attc part;
  part.blocks = {part.poly({{1, 1}, {2, 2}}) + part.part(9) + part.poly({{3, 3}, {4, 4}})};
  EXPECT_EQ(read(part.bytes()), 0);
  EXPECT_EQ(elements().polylines.size(), 1u);
}

TEST_F(AttcRead, LineFontsAndWidths) {
  Attc a;
  a.blocks = {a.lfnt(0.5, 0x400) + a.poly({{1, 1}, {2, 2}}) + a.lfnt(-1, 0) + a.poly({{1, 1}, {2, 2}}) +
              a.lfnt(2, 0x1000, true) + a.poly({{1, 1}, {2, 2}})};
  ASSERT_EQ(read(a.bytes()), 0);
  const Elements e = elements();
  ASSERT_EQ(e.polylines.size(), 3u);
  const Measurement w0 = e.polylines[0]->width, w1 = e.polylines[1]->width, w2 = e.polylines[2]->width;
  EXPECT_DOUBLE_EQ(w0.value, 5);
  EXPECT_EQ(e.polylines[0]->style & 0xFFu, 1u);
  EXPECT_DOUBLE_EQ(w1.value, 0);
  EXPECT_DOUBLE_EQ(w2.value, 20);
  EXPECT_EQ(e.polylines[2]->style & 0xFFu, 0u);
}

TEST_F(AttcRead, OwnContextAndTheSlot) {
  Attc a;
  a.blocks = {a.poly({{0, 0}, {100, 100}})};
  layer_ = newLayer();
  void* slot = nullptr;
  ASSERT_EQ(readBytes(EFL_ReadATTCFile, layer_, a.bytes(), &slot), 0);
  ASSERT_NE(slot, nullptr);
  adopt(slot);
  const auto* c = static_cast<ACADinfo*>(slot);
  EXPECT_DOUBLE_EQ(c->extMaxX, 100);
  EXPECT_DOUBLE_EQ(c->extMaxY, 100);
  ElsData* other = newLayer();
  EXPECT_EQ(readBytes(EFL_ReadATTCFile, other, a.bytes(), nullptr), 0);
  EXPECT_EQ(elementsOf(other).polylines.size(), 1u);
  login();
  EXPECT_EQ(readBytes(EFL_ReadATTCFile, bareLayer(), a.bytes(), nullptr), -6402);
  EXPECT_NE(log().find("Deskriptor ist NULL"), std::string::npos);
}

TEST_F(AttcRead, ReadFileReachesTheReader) {
  Attc a;
  a.prefix = true;
  a.blocks = {a.poly({{0, 0}, {100, 100}})};
  Stream* s = streamOf(a.bytes(), "plan.atc");
  EXPECT_EQ(EFL_DetermineEditFile(s, ""), 16);
  ElsData* layer = newLayer();
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  EXPECT_EQ(elementsOf(layer).polylines.size(), 1u);
}

}  // namespace
}  // namespace tarvex::test::attcb

namespace tarvex::test::attcb {
namespace {

// The fuzz seeds, written by an independent Python coder, read alike.
TEST_F(AttcRead, SeedDrawingsOfBothMachinesReadAlike) {
  const std::string dir = std::string(TARVEX_TEST_DATA) + "/../../../fuzz/corpus/attc/";
  const std::string sun = readFile(dir + "sun.atc"), vax = readFile(dir + "vax_prefixed.atc");
  ASSERT_FALSE(sun.empty());
  ASSERT_EQ(read(sun), 0);
  const std::string a = dump(elements());
  const Elements e = elements();
  EXPECT_EQ(e.polylines.size(), 4u);
  EXPECT_EQ(e.polygons.size(), 2u);
  ASSERT_EQ(e.texts.size(), 2u);
  EXPECT_STREQ(e.texts[0]->text, "ACD");
  EXPECT_EQ(e.texts[0]->attr.rotation, 450);
  ASSERT_EQ(read(vax), 0);
  EXPECT_EQ(dump(elements()), a);
  EXPECT_EQ(cadLayerNames(), (std::vector<std::string>{" 3", " 7"}));
}

}  // namespace
}  // namespace tarvex::test::attcb

namespace tarvex::test::attcb {
namespace {

// "helv" is looked up in the font translation as "helv_": its style and
// width factor apply; a style value above 0 makes the flags 128 alone.
TEST_F(AttcRead, HelvIsTranslatedAsHelvUnderscore) {
  auto* prefs = static_cast<FontXlatPrefs*>(CFG_ReadFontXlatPrefs(0));
  ASSERT_NE(prefs, nullptr);
  // The group's own table, which it keeps whatever its record says.
  FontRemapTable* table = prefs->remapTable;
  ASSERT_NE(table, nullptr);
  RemapRecord r{};
  std::snprintf(r.source, sizeof r.source, "helv_");
  std::snprintf(r.target, sizeof r.target, "Arial");
  r.widthScale = 0.5f;
  r.sizeScale = 1.0f;
  r.style = 1;  // bold
  ASSERT_EQ(FNT_RemapTblDefineRemap(table, &r), 0);
  struct Row {
    const char* font;
    double style;
    uint32_t flags;
    double widthFactor;
  };
  std::vector<double> widths;
  for (const Row& row : {Row{"helv", 0, 1, 0.5}, Row{"helvX", 0, 0, 1}, Row{"helv", 1, 128, 0.5}}) {
    Attc a;
    a.blocks = {a.tpar(2, row.style, row.font) + a.text(1, 0, {10, 10}, {50, 20}, "ABCD")};
    ASSERT_EQ(read(a.bytes()), 0) << row.font;
    const Elements e = elements();
    ASSERT_EQ(e.texts.size(), 1u) << row.font;
    EXPECT_EQ(e.texts[0]->attr.typeface, row.flags) << row.font;
    const Measurement w = e.texts[0]->attr.width;
    widths.push_back(w.value / row.widthFactor);
  }
  FNT_RemapTblDeleteRemap(table, "helv_");
  EXPECT_NEAR(widths[0], widths[1], 1.0) << "the translation's width factor";
}

}  // namespace
}  // namespace tarvex::test::attcb

namespace tarvex::test::attcb {
namespace {

// A context handed in with the fit-to-raster flag maps y as oy - sy * y;
// without it, as -(sy * y + oy).
TEST_F(AttcRead, FitToRasterMapping) {
  for (int32_t fit : {0, 1}) {
    Attc a;
    a.blocks = {a.poly({{10, 20}, {30, 40}})};
    layer_ = newLayer();
    ACADinfo* c = context(2, 3, 5, 100);
    c->autoTrolDc = fit;
    void* slot = c;
    ASSERT_EQ(readBytes(EFL_ReadATTCFile, layer_, a.bytes(), &slot), 0);
    const Elements e = elements();
    ASSERT_EQ(e.polylines.size(), 1u);
    EXPECT_EQ(e.polylines[0]->points[0].x, (2 * 10 + 5) * 4096);
    EXPECT_EQ(e.polylines[0]->points[0].y, fit == 1 ? (100 - 3 * 20) * 4096 : -(3 * 20 + 100) * 4096) << fit;
  }
}

}  // namespace
}  // namespace tarvex::test::attcb
