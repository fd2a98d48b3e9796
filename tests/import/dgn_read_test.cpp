// The DGN reader: probes, the element walk and its filters, the builders'
// elements (lines, polylines, polygons, ellipses, arcs, texts), colours,
// levels as CAD layers, the auto scale, overlays, reference files and
// their clipping, curve and glyph stroking with a generated font library,
// hostile files; against design files made by GDAL's DGN driver and the
// dgnlib sample files of the corpus.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dgn_builder.h"
#include "dxf_fixture.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace tarvex::test {
namespace {

using namespace dgnb;

struct Collected {
  std::vector<ElementRecord*> all;
  std::map<int, int> byClass;
  std::vector<GroupElement*> groups;
  std::vector<LineElement*> lines;
  std::vector<PolylineElement*> polylines;
  std::vector<PolygonElement*> polygons;
  std::vector<ArcElement*> arcs;
  std::vector<EllipseElement*> ellipses;
  std::vector<TextElement*> texts;
};

void collect(GroupElement* g, Collected& c) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    c.all.push_back(e);
    const int cls = EGF_GetObjectClass(e);
    ++c.byClass[cls];
    switch (cls) {
      case ELC_GROUP:
        c.groups.push_back(reinterpret_cast<GroupElement*>(e));
        collect(reinterpret_cast<GroupElement*>(e), c);
        break;
      case ELC_LINE: c.lines.push_back(reinterpret_cast<LineElement*>(e)); break;
      case ELC_POLYLINE: c.polylines.push_back(reinterpret_cast<PolylineElement*>(e)); break;
      case ELC_POLYGON: c.polygons.push_back(reinterpret_cast<PolygonElement*>(e)); break;
      case ELC_ARC: c.arcs.push_back(reinterpret_cast<ArcElement*>(e)); break;
      case ELC_ELLIPSE: c.ellipses.push_back(reinterpret_cast<EllipseElement*>(e)); break;
      case ELC_TEXT: c.texts.push_back(reinterpret_cast<TextElement*>(e)); break;
      default: break;
    }
  }
}

class DgnRead : public DxfReadTest {
 protected:
  void SetUp() override {
    DxfReadTest::SetUp();
    file_->dgnInputScaleFactor = 40960;
    file_->dgnInputAutoScale = 0;
    file_->dgnLoadStroke2dObject = 0;
    file_->dgnLoadStrokeFonts = 0;
    fontPrefs_ = static_cast<DgnFontPrefs*>(CFG_GetDefaults(CFG_GROUP_DGNFONTS, 0));
    ASSERT_NE(fontPrefs_, nullptr);
    savedFonts_ = *fontPrefs_;
    fontPrefs_->library[0] = '\0';
  }
  void TearDown() override {
    *fontPrefs_ = savedFonts_;
    DxfReadTest::TearDown();
  }

  // A font library with font 0 (1-byte coordinates) and font 3 (2-byte):
  // 'A' one stroke of three points, 'B' a stroke lifted in the middle,
  // 'C' no glyph.
  void installFonts() {
    const std::vector<Glyph> small = {
        {'A', 10, {{{0, 0}, {5, 10}, {10, 0}}}},
        {'B', 10, {{{0, 0}, {0, 10}, {-128, -128}, {5, 0}, {5, 10}}}},
        {'C', 10, {}},
    };
    const std::vector<Glyph> wide = {
        {'A', 1000, {{{0, 0}, {500, 1000}, {1000, 0}}}},
        {'B', 1000, {{{0, 0}, {0, 1000}, {-32768, -32768}, {500, 0}, {500, 1000}}}},
        {'C', 1000, {}},
    };
    const std::string lib = fontLibrary({{0, font(small, 1, 10)}, {3, font(wide, 2, 1000)}});
    const std::string path = dir_ / "fontlib.bin";
    ASSERT_TRUE(writeFile(path, lib));
    std::snprintf(fontPrefs_->library, sizeof fontPrefs_->library, "%s", path.c_str());
  }

  // Reads the design file written under the name into a new layer.
  ElsData* readDgn(const std::string& bytes, int32_t* status = nullptr, const std::string& name = "plan.dgn",
                   void** info = nullptr, const char* layerName = nullptr) {
    EXPECT_TRUE(writeFile(dir_ / name, bytes));
    ElsData* layer = newLayer(DOC_LAYER_EDIT, name.c_str());
    if (layer == nullptr) return nullptr;
    if (layerName != nullptr) std::snprintf(layer->name, sizeof layer->name, "%s", layerName);
    Stream* s = openRead(name);
    void* own = nullptr;
    void** cell = info != nullptr ? info : &own;
    const int32_t r = EFL_ReadDGNFile(layer, cell, s);
    FLR_Close(s);
    if (own != nullptr) contexts_.push_back(own);
    if (status != nullptr) *status = r;
    return layer;
  }
  static Collected elements(void* layer) {
    Collected c;
    collect(desc(layer)->root, c);
    return c;
  }
  static std::vector<std::string> cadLayerNames(void* layer) {
    std::vector<std::string> out;
    EdtDesc* d = desc(layer);
    for (uint32_t i = 0; i < d->cadLayerCount; ++i) {
      if (d->cadLayers[i] == nullptr) continue;
      auto* l = reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[i], 100));
      out.push_back(std::to_string(i) + ":" + (l != nullptr ? l : ""));
    }
    return out;
  }
  static std::set<int> usedIndices(void* layer) {
    std::set<int> out;
    EdtDesc* d = desc(layer);
    for (uint32_t i = 0; i < d->cadLayerCount; ++i)
      if (d->cadLayers[i] != nullptr) out.insert(static_cast<int>(i));
    return out;
  }

  DgnFontPrefs* fontPrefs_ = nullptr;
  DgnFontPrefs savedFonts_{};
};

// Output units of a design point under the default view (delta 100000,
// scale 40960): x * 0.4096, y * -0.4096, in work units (x 4096).
int32_t wx(double v) { return static_cast<int32_t>(std::trunc(v * 0.4096 + 0.5)) * 4096; }
int32_t wy(double v) { return static_cast<int32_t>(std::trunc(-v * 0.4096 + 0.5)) * 4096; }

// ---- Probes ----

TEST_F(DgnRead, ProbesTellTwoAndThreeDimensionsAndNeedTheHeaderSequence) {
  struct Row {
    const char* what;
    std::string bytes;
    int32_t is2D, is3D;
  };
  const Row rows[] = {
      {"2-D (first word 0x0908)", design(false, ""), 1, 0},
      {"3-D (first word 0x09C8)", design(true, ""), 0, 1},
      {"third element not type 10", header(false) + element(8, 0, Body().pad(20)) + line({0, 0, 0}, {1, 1, 0}), 0, 0},
      {"second element not type 8", header(false) + element(10, 0, Body().pad(20)) + element(8, 0, Body().pad(20)), 0,
       0},
      {"truncated header", header(false).substr(0, 100), 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Row& r : rows) {
    Stream* s = streamOf("ab" + r.bytes);
    ASSERT_EQ(FLR_Seek(s, 2, FLR_SEEK_SET), 2);
    EXPECT_EQ(efl_IsDGN2DFile(s), r.is2D) << r.what;
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 2) << r.what;
    EXPECT_EQ(efl_IsDGN3DFile(s), r.is3D) << r.what;
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 2) << r.what;
    FLR_Close(s);
  }
  const std::pair<std::string, int32_t> chain[] = {{design(false, ""), 9}, {design(true, ""), 13}};
  for (const auto& [bytes, code] : chain) {
    Stream* s = streamOf(bytes);
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), code);
    FLR_Close(s);
  }
}

TEST_F(DgnRead, GdalSeedFilesProbeAndRead) {
  const std::pair<const char*, int32_t> rows[] = {{"/usr/share/gdal/seed_2d.dgn", 9},
                                                  {"/usr/share/gdal/seed_3d.dgn", 13}};
  for (const auto& [path, code] : rows) {
    if (!std::filesystem::exists(path)) TARVEX_SKIP_MISSING(path);
    const std::string bytes = readFile(path);
    Stream* s = streamOf(bytes);
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), code) << path;
    FLR_Close(s);
    int32_t status = -9;
    ElsData* layer = readDgn(bytes, &status, "seed.dgn");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(status, 0) << path;
    EXPECT_EQ(desc(layer)->formatCode1, code);
    EXPECT_EQ(desc(layer)->formatCode2, code);
  }
}

// ---- Encodings seen through the reader ----

TEST_F(DgnRead, NegativeSweepCoversTheAnglesBeforeItsStart) {
  // From 10 degrees sweeping -90: the outline runs from 10 back to 280.
  ElsData* layer = readDgn(design(false, arc2D(10, -90, 10000, 10000, 50000, 50000)));
  const Collected c = elements(layer);
  ASSERT_EQ(c.polylines.size(), 1u);
  const PolylineElement* p = c.polylines[0];
  ASSERT_EQ(p->count, 33u);
  const double r = 10000;
  auto expectAt = [&](const MplPoint& got, double degrees) {
    const double a = degrees * M_PI / 180;
    EXPECT_NEAR(got.x, wx(50000 + r * std::cos(a)), 4096 * 1.01);
    EXPECT_NEAR(got.y, wy(50000 + r * std::sin(a)), 4096 * 1.01);
  };
  expectAt(p->points[0], 10);
  expectAt(p->points[32], 280);
  expectAt(p->points[16], 325);
}

TEST_F(DgnRead, IdentityQuaternionDrawsTheEllipseUnrotated) {
  // A 3-D ellipse with the quaternion (1, 0, 0, 0) and one without rotation
  // in a 2-D file under the same view give the same outline.
  file_->dgnLoadStroke2dObject = 1;
  const Collected flat = elements(readDgn(design(false, ellipse2D(20000, 10000, 0, 50000, 50000)), nullptr, "a.dgn"));
  const Collected solid = elements(
      readDgn(design(true, ellipse3D(20000, 10000, {2147483647, 0, 0, 0}, 50000, 50000, 0)), nullptr, "b.dgn"));
  ASSERT_EQ(flat.polylines.size(), 1u);
  ASSERT_EQ(solid.polylines.size(), 1u);
  ASSERT_EQ(flat.polylines[0]->count, 33u);
  ASSERT_EQ(solid.polylines[0]->count, 33u);
  for (uint32_t i = 0; i < 33; ++i) {
    EXPECT_EQ(flat.polylines[0]->points[i].x, solid.polylines[0]->points[i].x) << i;
    EXPECT_EQ(flat.polylines[0]->points[i].y, solid.polylines[0]->points[i].y) << i;
  }
  // A full ellipse closes on its first point.
  EXPECT_EQ(flat.polylines[0]->points[32].x, flat.polylines[0]->points[0].x);
  EXPECT_EQ(flat.polylines[0]->points[32].y, flat.polylines[0]->points[0].y);
}

// ---- The reader's elements ----

TEST_F(DgnRead, LineStringsBecomeLinesOrPolylinesAndSplitAtDisconnects) {
  constexpr int32_t D = static_cast<int32_t>(0x80000000u);
  struct Row {
    const char* what;
    std::vector<Pt> pts;
    size_t lines, polylines;
  };
  const Row rows[] = {
      {"two points", {{0, 0, 0}, {1000, 1000, 0}}, 1, 0},
      {"three points", {{0, 0, 0}, {1000, 1000, 0}, {2000, 0, 0}}, 0, 1},
      {"disconnect in the middle", {{0, 0, 0}, {1000, 0, 0}, {D, 0, 0}, {0, 500, 0}, {1000, 500, 0}, {2000, 500, 0}}, 1,
       1},
      {"one-point piece dropped", {{0, 0, 0}, {D, D, 0}, {0, 500, 0}, {1000, 500, 0}}, 1, 0},
  };
  for (const Row& r : rows) {
    const Collected c = elements(readDgn(design(false, points(4, r.pts))));
    EXPECT_EQ(c.lines.size(), r.lines) << r.what;
    EXPECT_EQ(c.polylines.size(), r.polylines) << r.what;
  }
  const Collected c = elements(readDgn(design(false, line({10000, 20000, 0}, {30000, 40000, 0}))));
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0]->start.x, wx(10000));
  EXPECT_EQ(c.lines[0]->start.y, wy(20000));
  EXPECT_EQ(c.lines[0]->end.x, wx(30000));
  EXPECT_EQ(c.lines[0]->end.y, wy(40000));
}

TEST_F(DgnRead, ArcsBecomeArcElementsOrOutlines) {
  struct Row {
    const char* what;
    double start, sweep;
    size_t arcs, polylines;
    int32_t startAngle, endAngle;
  };
  const Row rows[] = {
      {"350 sweeping 20 passes 360", 350, 20, 0, 1, 0, 0},
      {"sweep 0 dropped", 30, 0, 0, 0, 0, 0},
      {"45.5 imported as 45", 45.5, 90, 1, 0, 45000000, 135000000},
      {"negative sweep reaches 360: outlined", 100, -30, 0, 1, 0, 0},
  };
  for (const Row& r : rows) {
    const Collected c = elements(readDgn(design(false, arc2D(r.start, r.sweep, 10000, 10000, 50000, 50000))));
    EXPECT_EQ(c.arcs.size(), r.arcs) << r.what;
    EXPECT_EQ(c.polylines.size(), r.polylines) << r.what;
    if (!c.polylines.empty()) {
      EXPECT_EQ(c.polylines[0]->count, 33u) << r.what;
    }
    if (!c.arcs.empty()) {
      EXPECT_EQ(c.arcs[0]->startAngle, r.startAngle) << r.what;
      EXPECT_EQ(c.arcs[0]->endAngle, r.endAngle) << r.what;
      EXPECT_EQ(c.arcs[0]->centre.x, wx(50000)) << r.what;
      EXPECT_EQ(c.arcs[0]->rx, static_cast<int32_t>(10000 * 0.4096 * 4096)) << r.what;
    }
  }
}

TEST_F(DgnRead, ShapesCirclesAndStrokedMode) {
  Symbology filled;
  filled.props = 0x800;  // attribute data present
  filled.attrIndex = 0;  // linkage at word 16 + index: set below
  // A shape with a fill linkage after its vertices.
  const std::vector<Pt> square = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {0, 0, 0}};
  Body body;
  body.w(5);
  for (const Pt& p : square) body.i32(p[0]).i32(p[1]);
  const size_t linkageWord = 18 + body.b.size() / 2;
  filled.attrIndex = static_cast<uint16_t>(linkageWord - 16);
  // 07 10 41 00 02 08 01 00, the fill colour index, seven zero bytes.
  std::string linkage("\x07\x10\x41\x00\x02\x08\x01\x00", 8);
  linkage.resize(16, '\0');
  linkage[8] = 3;  // fill colour index 3: red in the default table
  const size_t before = body.b.size();
  body.bytes(linkage);
  const std::string shape = element(6, 2, body, filled);
  // The same shape with a linkage of seven words of another id (one that
  // GDAL's writer puts on every element): an outline, not filled.
  Body other = body;
  other.b.replace(before + 2, 2, std::string("\x62\x5E", 2));
  {
    const Collected c = elements(readDgn(design(false, element(6, 2, other, filled))));
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_EQ(c.polygons[0]->style & 0x700u, 0u) << "not filled";
    EXPECT_EQ(c.polygons[0]->fillColour, 0u);
  }
  const std::string circle = ellipse2D(5000, 5000, 0, 50000, 50000);
  for (int stroked : {0, 1}) {
    file_->dgnLoadStroke2dObject = stroked;
    const Collected c = elements(readDgn(design(false, shape + circle)));
    if (stroked == 0) {
      ASSERT_EQ(c.polygons.size(), 1u);
      EXPECT_EQ(c.polygons[0]->count, 5u);
      EXPECT_EQ(c.polygons[0]->style & 0x700u, 0x100u);
      EXPECT_EQ(c.polygons[0]->fillColour, 0xFF0000u);
      EXPECT_NE(c.polygons[0]->style & ELS_CLOSED, 0u);
      ASSERT_EQ(c.ellipses.size(), 1u);
      EXPECT_EQ(c.ellipses[0]->centre.x, wx(50000));
      EXPECT_EQ(c.ellipses[0]->corner.x - c.ellipses[0]->centre.x, static_cast<int32_t>(5000 * 0.4096 * 4096));
      EXPECT_TRUE(c.polylines.empty());
    } else {
      EXPECT_TRUE(c.polygons.empty());
      EXPECT_TRUE(c.ellipses.empty());
      ASSERT_EQ(c.polylines.size(), 2u);  // the shape's outline and the circle's
      EXPECT_EQ(c.polylines[1]->count, 33u);
    }
  }
}

TEST_F(DgnRead, ColoursComeFromTheColourTable) {
  std::vector<std::array<uint8_t, 3>> table(256, {10, 20, 30});
  table[0] = {0, 0, 0};        // background
  table[1] = {255, 255, 255};  // index 0 white
  table[2] = {0, 0, 0};        // index 1 black
  table[4] = {255, 0, 0};      // index 3 red
  table[5] = {252, 251, 250};  // index 4 nearly white
  table[6] = {5, 4, 3};        // index 5 nearly black
  struct Row {
    int index;
    uint32_t colour;
  };
  const Row rows[] = {{0, 0xFFFFFF}, {1, 0xFFFFFF}, {3, 0xFF0000}, {4, 0xFFFFFF}, {5, 0xFFFFFF}, {7, 0x0A141E},
                      {255, 0xFFFFFF}};
  std::string lines;
  for (const Row& r : rows) {
    Symbology s;
    s.colour = r.index;
    lines += line({0, 0, 0}, {1000, 1000, 0}, false, s);
  }
  const Collected c = elements(readDgn(design(false, colourTable(table) + lines)));
  ASSERT_EQ(c.lines.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(c.lines[i]->colour, rows[i].colour) << rows[i].index;
  // Without a table the built-in one: index 3 is red.
  Symbology red;
  red.colour = 3;
  const Collected d = elements(readDgn(design(false, line({0, 0, 0}, {1, 1, 0}, false, red))));
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0]->colour, 0xFF0000u);
}

TEST_F(DgnRead, LevelsUsedBecomeCadLayersAndViewFiltersApply) {
  View v;
  v.levels[0] = 0xFFFF & ~(1u << 4);  // level 5 off
  Symbology cls5;
  cls5.cls = 5;
  const std::string els = line({0, 0, 0}, {100, 100, 0}, false, {}, 12) + line({0, 0, 0}, {100, 100, 0}, false, {}, 5) +
                          line({0, 0, 0}, {100, 100, 0}, false, cls5, 7) +
                          element(3, 9, Body().i32(0).i32(0).i32(1).i32(1), {}, 0x8000);  // deleted
  ElsData* layer = readDgn(design(false, els, v));
  const Collected c = elements(layer);
  EXPECT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(usedIndices(layer), (std::set<int>{12}));
  EXPECT_GE(desc(layer)->cadLayerCount, 13u);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(desc(layer)->cadLayers[12], 100)), "12");
  ASSERT_FALSE(c.lines.empty());
  EXPECT_EQ(c.lines[0]->hdr.cadLayer, 12);
}

TEST_F(DgnRead, AutoScaleFitsTheDrawingAndAnEmptyExtentKeepsTheDefault) {
  file_->dgnInputAutoScale = 1;
  // Twice as wide as high: 26,400 output units wide.
  ElsData* layer = readDgn(design(false, points(4, {{0, 0, 0}, {20000, 10000, 0}, {20000, 0, 0}})));
  EXPECT_EQ(file_->dgnInputScaleFactor, 132000);
  const Collected c = elements(layer);
  ASSERT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polylines[0]->points[1].x - c.polylines[0]->points[0].x, 26400 * 4096);
  // A vertical line has no width: the factor stays.
  readDgn(design(false, line({0, 0, 0}, {0, 10000, 0})));
  EXPECT_EQ(file_->dgnInputScaleFactor, 40960);
}

TEST_F(DgnRead, OverlayLayerReusesTheStoredTransform) {
  View wide;
  wide.delta[0] = wide.delta[1] = 200000;
  void* info = nullptr;
  ElsData* first = readDgn(design(false, line({1000, 2000, 0}, {3000, 4000, 0})), nullptr, "a.dgn", &info);
  ASSERT_NE(info, nullptr);
  contexts_.push_back(info);
  EXPECT_EQ(static_cast<ACADinfo*>(info)->dgnKind, 9);
  EXPECT_NEAR(static_cast<ACADinfo*>(info)->dgnTransform[0], 0.4096, 1e-12);
  const Collected a = elements(first);
  // The overlay's own view would halve the drawing; "(RDL)" keeps the first.
  const Collected b = elements(
      readDgn(design(false, line({1000, 2000, 0}, {3000, 4000, 0}), wide), nullptr, "b.dgn", &info, "plan (RDL)"));
  const Collected other =
      elements(readDgn(design(false, line({1000, 2000, 0}, {3000, 4000, 0}), wide), nullptr, "c.dgn", &info, "plan"));
  ASSERT_EQ(a.lines.size(), 1u);
  ASSERT_EQ(b.lines.size(), 1u);
  ASSERT_EQ(other.lines.size(), 1u);
  EXPECT_EQ(b.lines[0]->end.x, a.lines[0]->end.x);
  EXPECT_EQ(b.lines[0]->end.y, a.lines[0]->end.y);
  EXPECT_NE(other.lines[0]->end.x, a.lines[0]->end.x);
}

TEST_F(DgnRead, UnsupportedTypesAreNotedWithTheirNames) {
  const std::string els = points(22, {{0, 0, 0}, {1, 1, 0}}) + element(23, 1, Body().pad(40)) +
                          element(35, 1, Body().pad(40)) + element(36, 1, Body().pad(40)) +
                          element(25, 4, Body().pad(40));
  View v;
  v.flags = 1u << 11;  // point strings shown
  readDgn(design(false, els, v));
  EXPECT_EQ(missing(1069, "Point String - 2d"), 1);
  EXPECT_EQ(missing(1069, "Cone"), 1);
  EXPECT_EQ(missing(1069, "Shared Cell"), 1);
  EXPECT_EQ(missing(1069, "Multiline"), 1);
  EXPECT_EQ(missing(1069, "NULL -- Type 25, Level 4"), 1);
}

TEST_F(DgnRead, ComplexComponentsFollowTheirHeader) {
  // A cell header (type 2) on level 3 with a component line; level 3 off in
  // the walk of a reference filters the header and its components alike.
  const std::string cell = element(2, 3, Body().pad(20)) +
                           element(3, 3, Body().i32(0).i32(0).i32(100).i32(100), {}, 0x80) +
                           element(3, 3, Body().i32(0).i32(0).i32(200).i32(200), {}, 0x80);
  const Collected c = elements(readDgn(design(false, cell + line({0, 0, 0}, {5, 5, 0}))));
  EXPECT_EQ(c.lines.size(), 3u);
}

// ---- Texts and the font library ----

TEST_F(DgnRead, TextsNeedTheFontLibrary) {
  const std::string t = text2D("AB", 3, 100000, 100000, 10000, 10000, 2, 1);
  {
    const Collected c = elements(readDgn(design(false, t)));
    EXPECT_TRUE(c.texts.empty());  // no library: dropped
    EXPECT_TRUE(c.polylines.empty());
  }
  installFonts();
  {
    const Collected c = elements(readDgn(design(false, t)));
    ASSERT_EQ(c.texts.size(), 1u);
    EXPECT_STREQ(c.texts[0]->text, "AB");
    EXPECT_STREQ(c.texts[0]->attr.faceName, "DGN Font 3");
    EXPECT_EQ(c.texts[0]->attr.justification, 16u);
    const double height = c.texts[0]->attr.height.value;
    EXPECT_EQ(height, std::trunc(0.4096 * 100000 * 0.006));
    EXPECT_EQ(c.texts[0]->position.x, wx(10000));
  }
  file_->dgnLoadStrokeFonts = 1;
  {
    const Collected c = elements(readDgn(design(false, t)));
    EXPECT_TRUE(c.texts.empty());
    // 'A' one polyline of three points; 'B' two lines (the pen lifts).
    EXPECT_EQ(c.polylines.size(), 1u);
    EXPECT_EQ(c.lines.size(), 2u);
  }
}

TEST_F(DgnRead, UnknownFontFallsBackToFontZero) {
  installFonts();
  file_->dgnLoadStrokeFonts = 1;
  // Font 0 is 1-byte: 'B' lifts the pen at -128 as font 3 does at -32768.
  const Collected known = elements(readDgn(design(false, text2D("AB", 0, 100000, 100000, 0, 0)), nullptr, "a.dgn"));
  const Collected unknown = elements(readDgn(design(false, text2D("AB", 9, 100000, 100000, 0, 0) +
                                                               text2D("A", 9, 100000, 100000, 0, 0)),
                                             nullptr, "b.dgn"));
  EXPECT_EQ(known.polylines.size(), 1u);
  EXPECT_EQ(known.lines.size(), 2u);
  EXPECT_EQ(unknown.polylines.size(), 2u);
  EXPECT_EQ(unknown.lines.size(), 2u);
  ASSERT_FALSE(unknown.polylines.empty());
  ASSERT_FALSE(known.polylines.empty());
  for (uint32_t i = 0; i < known.polylines[0]->count; ++i) {
    EXPECT_EQ(unknown.polylines[0]->points[i].x, known.polylines[0]->points[i].x);
  }
  // A character without a glyph draws nothing.
  const Collected none = elements(readDgn(design(false, text2D("C", 0, 100000, 100000, 0, 0)), nullptr, "c.dgn"));
  EXPECT_TRUE(none.all.empty());
}

TEST_F(DgnRead, FontLibraryOpensOncePerImport) {
  // The library refuses every open after the first: texts in font 3, in a
  // font it lacks (falling back to font 0) and in font 0 are all made from
  // the one open of the import.
  installFonts();
  ASSERT_EQ(plat_RefuseOpensOf(fontPrefs_->library, 1), 0);
  const Collected c = elements(readDgn(design(false, text2D("AB", 3, 100000, 100000, 0, 0) +
                                                         text2D("AB", 9, 100000, 100000, 0, 0) +
                                                         text2D("AB", 200, 100000, 100000, 0, 0) +
                                                         text2D("A", 0, 100000, 100000, 0, 0))));
  plat_RefuseOpensOf(nullptr, 0);
  ASSERT_EQ(c.texts.size(), 4u);
  EXPECT_STREQ(c.texts[0]->attr.faceName, "DGN Font 3");
  EXPECT_STREQ(c.texts[3]->attr.faceName, "DGN Font 0");
  // A new import opens it again.
  ASSERT_EQ(plat_RefuseOpensOf(fontPrefs_->library, 1), 0);
  const Collected again = elements(readDgn(design(false, text2D("A", 0, 100000, 100000, 0, 0)), nullptr, "b.dgn"));
  plat_RefuseOpensOf(nullptr, 0);
  EXPECT_EQ(again.texts.size(), 1u);
}

TEST_F(DgnRead, FontLibrarySearchEndsOnBadSteps) {
  const std::vector<Glyph> g = {{'A', 10, {{{0, 0}, {5, 10}, {10, 0}}}}};
  struct Row {
    const char* what;
    uint32_t step;
  };
  // Font 5 lies in no block: the next step decides how the search ends.
  for (const Row& r : {Row{"step 0", 0}, Row{"step back", static_cast<uint32_t>(-1032)},
                       Row{"step past the end", 1u << 30}}) {
    const std::string lib = fontLibrary({{0, font(g, 1, 10)}}, r.step);
    ASSERT_TRUE(writeFile(dir_ / "lib.bin", lib));
    std::snprintf(fontPrefs_->library, sizeof fontPrefs_->library, "%s", std::string(dir_ / "lib.bin").c_str());
    file_->dgnLoadStrokeFonts = 1;
    const Collected c = elements(readDgn(design(false, text2D("A", 5, 100000, 100000, 0, 0))));
    EXPECT_EQ(c.polylines.size(), 1u) << r.what;  // drawn with font 0
  }
}

// ---- Curves ----

TEST_F(DgnRead, CurvesNeedSixDistinctVertices) {
  struct Row {
    const char* what;
    std::vector<Pt> pts;
    bool drawn;
  };
  const std::vector<Pt> six = {{0, 0, 0},        {10000, 5000, 0}, {20000, 0, 0},
                               {30000, 5000, 0}, {40000, 0, 0},    {50000, 5000, 0}};
  std::vector<Pt> repeated = six;
  repeated.insert(repeated.begin() + 2, six[2]);
  repeated.insert(repeated.begin() + 4, six[3]);
  const Row rows[] = {
      {"five distinct", {six.begin(), six.begin() + 5}, false},
      {"five with repeats", {six[0], six[1], six[1], six[2], six[3], six[3], six[4]}, false},
      {"six", six, true},
      {"six with repeats", repeated, true},
  };
  std::vector<MplPoint> sixPoints;
  for (const Row& r : rows) {
    const Collected c = elements(readDgn(design(false, points(11, r.pts))));
    EXPECT_EQ(!c.polylines.empty() || !c.lines.empty(), r.drawn) << r.what;
    if (!r.drawn || c.polylines.empty()) continue;
    // One span: from the third to the fourth vertex.
    const PolylineElement* p = c.polylines.front();
    EXPECT_EQ(p->points[0].x, wx(20000)) << r.what;
    EXPECT_EQ(p->points[p->count - 1].x, wx(30000)) << r.what;
    std::vector<MplPoint> got(p->points, p->points + p->count);
    if (sixPoints.empty()) {
      sixPoints = got;
    } else {
      ASSERT_EQ(got.size(), sixPoints.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].x, sixPoints[i].x);
    }
  }
}

// ---- Reference files ----

TEST_F(DgnRead, AttachmentOfTheMasterDrawsItAgainOnce) {
  Attachment self;
  self.file = "PLAN.DGN";
  self.masterOrigin = {50000, 0, 0};
  Attachment again = self;
  again.slot = 2;
  const std::string els = attachment(self) + attachment(again) + line({0, 0, 0}, {1000, 0, 0});
  const Collected c = elements(readDgn(design(false, els)));
  ASSERT_EQ(c.lines.size(), 2u);
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0]->groupFlags & 6u, 6u);
  // Drawn through p - A + B: shifted by 50000 design units.
  const LineElement* shifted = reinterpret_cast<LineElement*>(c.groups[0]->firstChild);
  EXPECT_EQ(shifted->start.x, wx(50000));
}

TEST_F(DgnRead, ReferenceFilesAreLocatedClippedOrSkipped) {
  ASSERT_TRUE(writeFile(dir_ / "ref.dgn", design(false, line({0, 0, 0}, {2000, 2000, 0}))));
  ASSERT_TRUE(writeFile(dir_ / "ref3d.dgn", design(true, line({0, 0, 0}, {2000, 2000, 0}, true))));
  Attachment plain;
  plain.file = "c:ref.dgn";
  {
    const Collected c = elements(readDgn(design(false, attachment(plain))));
    ASSERT_EQ(c.groups.size(), 1u);
    EXPECT_EQ(c.lines.size(), 1u);
  }
  Attachment clipped = plain;
  clipped.clip = {{-100, -100}, {3000, -100}, {3000, 3000}, {-100, 3000}, {-100, -100}};
  {
    const Collected c = elements(readDgn(design(false, attachment(clipped))));
    // The destination gets one mask group (flags 70): the mask polygon
    // (type 92) and the group of the reference's elements.
    ASSERT_EQ(c.groups.size(), 2u);
    EXPECT_EQ(c.groups[0]->groupFlags, GRF_MOV | GRF_SCL | GRF_MSK);  // requested as 70
    std::vector<ElementRecord*> kids = children(c.groups[0]);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->type, 92);
    EXPECT_NE(kids[0]->flags & ELF_MASK, 0u);
    // The repeated last vertex is dropped: four corners.
    EXPECT_EQ(reinterpret_cast<PolygonElement*>(kids[0])->count, 4u);
    EXPECT_EQ(c.lines.size(), 1u);
  }
  Attachment missingFile = plain;
  missingFile.file = "nowhere.dgn";
  Attachment threeD = plain;
  threeD.file = "ref3d.dgn";
  threeD.slot = 3;
  {
    const Collected c = elements(readDgn(design(false, attachment(missingFile) + attachment(threeD))));
    EXPECT_TRUE(c.all.empty());
    EXPECT_EQ(missing(1066, "nowhere.dgn"), 0);  // not located: skipped
  }
}

TEST_F(DgnRead, LocatedReferenceThatCannotBeOpenedIsNoted) {
  // The reference is found (the one open that locating it makes works) and
  // then refuses to open: noted with its name, nothing of it is drawn.
  ASSERT_TRUE(writeFile(dir_ / "ref.dgn", design(false, line({0, 0, 0}, {2000, 2000, 0}))));
  ASSERT_EQ(plat_RefuseOpensOf((dir_ / "ref.dgn").c_str(), 1), 0);
  Attachment locked;
  locked.file = "c:ref.dgn";
  const Collected c = elements(readDgn(design(false, attachment(locked) + line({0, 0, 0}, {5, 5, 0})), nullptr));
  plat_RefuseOpensOf(nullptr, 0);
  EXPECT_EQ(missing(1066, "c:ref.dgn"), 1);
  EXPECT_TRUE(c.groups.empty());
  EXPECT_EQ(c.lines.size(), 1u);  // the master's own line
}

TEST_F(DgnRead, ReferenceLevelMaskFiltersComplexElementsWithTheirComponents) {
  // The master attached to itself with level 3 off: the cell on level 3 and
  // its components (on level 4) are left out, the line on level 4 is drawn.
  Attachment self;
  self.file = "plan.dgn";
  self.levels = ~0ull & ~(1ull << 2);
  const std::string cell = element(2, 3, Body().pad(20)) +
                           element(3, 4, Body().i32(0).i32(0).i32(100).i32(100), {}, 0x80) +
                           element(3, 4, Body().i32(0).i32(0).i32(200).i32(200), {}, 0x80);
  const Collected c = elements(readDgn(design(false, attachment(self) + cell + line({0, 0, 0}, {5, 5, 0}, false, {}, 4))));
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(children(c.groups[0]).size(), 1u);  // the reference: the line alone
  EXPECT_EQ(c.lines.size(), 4u);                 // the master: all three
}

// A 2-D drawing read onto a page whose raster layer holds a calibrated
// Intergraph raster is placed in that raster's pixels: the calibration
// (pixel size and top-left corner in design units) replaces the view, the
// element map takes the raster's resolution, and the auto scale is not run.
TEST_F(DgnRead, CalibratedRasterPlacesTwoDimensionalFiles) {
  // c0 = c4 = 2 design units a pixel, left edge x 1000, top edge y 9000.
  const double calibration[6] = {2.0, 0.0, 1000.0, 0.0, 2.0, 9000.0};
  struct Case {
    const char* what;
    bool calibrated;  // an Intergraph header (else a header of another format)
  };
  for (const Case& k : {Case{"calibrated", true}, Case{"other format", false}}) {
    SCOPED_TRACE(k.what);
    file_->dgnInputScaleFactor = 40960;
    file_->dgnInputAutoScale = 1;
    void* root = nullptr;
    ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    owned_.push_back(root);
    void* parent = root;
    ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    void* page = OBJ_GetFirstChild(root);
    ASSERT_NE(page, nullptr);
    // The raster layer: a raster, its header and a 300 dpi map.
    auto* raster = static_cast<ElsData*>(DOC_CreateLayer("scan", nullptr, 1, 0, DOC_LAYER_RASTER, 3, 0));
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, nullptr, raster), 0);
    raster->dataObject = RSL_NAllocRast(64, 64, 0, 1);
    ASSERT_NE(raster->dataObject, nullptr);
    raster->rasterHeader = HEL_AllocateHeader();
    ASSERT_NE(raster->rasterHeader, nullptr);
    raster->rasterHeader->info.formatId = k.calibrated ? 16 : 1;
    for (int i = 0; i < 6; ++i)
      std::memcpy(raster->rasterHeader->info.formatArea + 8 + 8 * i, &calibration[i], sizeof(double));
    if (DOC_GetView(nullptr, raster) == nullptr) DOC_NewView(nullptr, raster);
    auto* rasterMap = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, raster, 24));
    ASSERT_NE(rasterMap, nullptr);
    MPL_SetElemMap(300, 300, 0, 0, rasterMap);
    // The drawing's layer beside it.
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer("plan", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, raster, layer), 0);
    if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 2), nullptr);
    ASSERT_TRUE(writeFile(dir_ / "plan.dgn", design(false, line({1000, 9000, 0}, {3000, 5000, 0}))));
    Stream* s = openRead("plan.dgn");
    void* info = nullptr;
    ASSERT_EQ(EFL_ReadDGNFile(layer, &info, s), 0);
    FLR_Close(s);
    ASSERT_NE(info, nullptr);
    contexts_.push_back(info);
    const double* m = static_cast<ACADinfo*>(info)->dgnTransform;
    const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(nullptr, layer, 24));
    ASSERT_NE(map, nullptr);
    const Collected c = elements(layer);
    ASSERT_EQ(c.lines.size(), 1u);
    const LineElement* l = c.lines[0];
    if (k.calibrated) {
      EXPECT_DOUBLE_EQ(m[0], 0.5);      // 1 / c0
      EXPECT_DOUBLE_EQ(m[2], -500.0);   // -c2 / c0
      EXPECT_DOUBLE_EQ(m[4], -0.5);     // -1 / c4
      EXPECT_DOUBLE_EQ(m[5], 4500.0);   // c5 / c4
      EXPECT_EQ(MPL_GetXres(map), 300);
      EXPECT_EQ(MPL_GetYres(map), 300);
      EXPECT_EQ(file_->dgnInputScaleFactor, 40960) << "no auto scale over a calibrated raster";
      // The top-left corner is the raster's first pixel; the end lies 1000
      // pixels right and 2000 down, in one scale for x and y.
      EXPECT_EQ(l->start.x, 0);
      EXPECT_EQ(l->start.y, 0);
      EXPECT_GT(l->end.x, 0);
      EXPECT_EQ(l->end.y, 2 * l->end.x);
    } else {
      EXPECT_NE(m[0], 0.5);
      EXPECT_NE(file_->dgnInputScaleFactor, 40960) << "the auto scale runs without a calibration";
    }
    // The raster is the test's: the layer gives it back before the page goes.
    RSL_NFreeRast(raster->dataObject);
    raster->dataObject = nullptr;
  }
}

TEST_F(DgnRead, LineStylesAreDashRecordsOfTheDgnNames) {
  Symbology dotted;
  dotted.style = 1;
  Symbology dashDotDot;
  dashDotDot.style = 6;
  ElsData* layer = readDgn(design(false, line({0, 0, 0}, {10, 10, 0}, false, dotted) +
                                             line({0, 0, 0}, {10, 10, 0}, false, dashDotDot)));
  const Collected c = elements(layer);
  ASSERT_EQ(c.lines.size(), 2u);
  const DashRecord* r = EGF_GetDashRecordByName(desc(layer)->dashTable, "Gepunkted");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ELS_LINESTYLE(c.lines[0]->style), static_cast<uint32_t>(r->style));
  ASSERT_EQ(r->count, 2);
  EXPECT_EQ(r->lengths[0], 35 * 4096);
  EXPECT_EQ(r->lengths[1], -105 * 4096);
  const DashRecord* six = EGF_GetDashRecordByName(desc(layer)->dashTable, "Strich Punkt Punkt");
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(ELS_LINESTYLE(c.lines[1]->style), static_cast<uint32_t>(six->style));
  EXPECT_EQ(six->count, 6);
}

TEST_F(DgnRead, WeightsGiveInchWidthsOnlyWhenTheViewShowsThem) {
  Symbology heavy;
  heavy.weight = 31;
  for (uint16_t flags : {uint16_t{0}, uint16_t{8}}) {
    View v;
    v.flags = flags;
    const Collected c = elements(readDgn(design(false, line({0, 0, 0}, {10, 10, 0}, false, heavy), v)));
    ASSERT_EQ(c.lines.size(), 1u);
    const Measurement width = c.lines[0]->width;
    EXPECT_EQ(width.unit, 1u);
    EXPECT_DOUBLE_EQ(width.value, flags != 0 ? 31.0 / 248 : 0.0);
  }
}

TEST_F(DgnRead, RasterReferenceBecomesAPasteFilledByItsLines) {
  // 16 x 2 bilevel pixels of 100 design units; the second line in two pieces.
  const std::string els = rasterReference(1, 16, 2, 100, 10000, 20000) + rasterLine(0, 16, "\xF0\x0F") +
                          rasterLine(1, 8, "\xFF") + rasterLine(1, 8, "\x00");
  const Collected c = elements(readDgn(design(false, els)));
  ASSERT_EQ(c.byClass.count(ELC_PASTE), 1u);
  EXPECT_EQ(c.byClass.at(ELC_PASTE), 1);
  const PasteElement* p = nullptr;
  for (ElementRecord* e : c.all)
    if (EGF_GetObjectClass(e) == ELC_PASTE) p = reinterpret_cast<PasteElement*>(e);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->raster, nullptr);
  EXPECT_EQ(p->colour, 0xFF0000u);  // foreground colour index 3
  EXPECT_EQ(p->rect.x0, wx(10000));
  EXPECT_EQ(p->rect.x1, wx(10000 + 1600));
}

// A raster file attachment (type 90) naming the file, placed on the range
// (low and high corner).
std::string rasterFile(const std::string& name, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::string e = element(90, 2, Body().w(0).w(0).w(0).bytes(name).pad(1));
  const int32_t range[6] = {x0, y0, 0, x1, y1, 0};
  for (size_t k = 0; k < 6; ++k) dgn::putRange(reinterpret_cast<uint8_t*>(&e[4 + 4 * k]), range[k]);
  return e;
}

TEST_F(DgnRead, RasterFileAttachmentsArePastesOnTheirRange) {
  // A TIFF made by ImageMagick is read into a paste on the range; a file not
  // found is skipped, one found that cannot be opened is noted 1066, one that
  // is no raster 1065, and the master's own name is skipped.
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  static const bool headers = HEL_OpenHeaderLib() == 0;  // the raster formats the attachments are read in
  ASSERT_TRUE(headers);
  ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "8x4", "xc:white", "-fill", "black", "-draw", "point 1,1",
                     "-monochrome", dir_ / "scan.tif"})
                .status,
            0);
  ASSERT_TRUE(writeFile(dir_ / "locked.png", readFile(dir_ / "scan.tif")));
  ASSERT_TRUE(writeFile(dir_ / "notes.txt", "no raster"));
  ASSERT_EQ(plat_RefuseOpensOf((dir_ / "locked.png").c_str(), 1), 0);
  const std::string els = rasterFile("c:scan.tif", 10000, 20000, 18000, 24000) +
                          rasterFile("missing.png", 0, 0, 100, 100) + rasterFile("locked.png", 0, 0, 100, 100) +
                          rasterFile("notes.txt", 0, 0, 100, 100) + rasterFile("plan.dgn", 0, 0, 100, 100);
  const Collected c = elements(readDgn(design(false, els)));
  plat_RefuseOpensOf(nullptr, 0);
  EXPECT_EQ(missing(1066, "locked.png"), 1);
  EXPECT_EQ(missing(1066, "missing.png"), 0);
  EXPECT_EQ(missing(1065), 1);
  ASSERT_EQ(c.byClass.count(ELC_PASTE), 1u);
  EXPECT_EQ(c.byClass.at(ELC_PASTE), 1);
  const PasteElement* p = nullptr;
  for (ElementRecord* e : c.all)
    if (EGF_GetObjectClass(e) == ELC_PASTE) p = reinterpret_cast<PasteElement*>(e);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->raster, nullptr);
  EXPECT_EQ(RSL_GetWidth(p->raster), 8);
  EXPECT_EQ(RSL_GetLength(p->raster), 4);
  EXPECT_EQ(p->colour, 0xFFFFFFu);
  EXPECT_EQ(p->mode & 1u, 1u);  // transparent
  EXPECT_EQ(p->rect.x0, wx(10000));
  EXPECT_EQ(p->rect.x1, wx(18000));
  EXPECT_EQ(p->rect.y0, wy(24000));
  EXPECT_EQ(p->rect.y1, wy(20000));
  EXPECT_EQ(p->hdr.cadLayer, 2);
}

TEST_F(DgnRead, ElementsKeepTheirFirst1536Bytes) {
  // A line string of 190 vertices is 1,558 bytes long: the vertices past the
  // stored bytes are absent, so 187 are drawn.
  std::vector<Pt> pts;
  for (int i = 0; i < 190; ++i) pts.push_back({i * 100, (i % 2) * 100, 0});
  const Collected c = elements(readDgn(design(false, points(4, pts))));
  ASSERT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polylines[0]->count, 187u);
}

// A linear dimension (type 33, kind 0x8888) from p1 to p2 along x, its
// 32-bit values plain little-endian.
std::string linearDimension(int32_t x1, int32_t x2, const std::string& ownText) {
  std::string b(220 - 36, '\0');
  auto le16at = [&b](size_t word, int32_t v) { le16(b, word * 2 - 36, v); };
  auto le32at = [&b](size_t word, int32_t v) { le32(b, word * 2 - 36, static_cast<uint32_t>(v)); };
  le32at(28, 600000);  // text sizes
  le32at(30, 600000);
  le16at(32, 0);  // font
  le16at(34, 0x8888);
  le32at(42, 1000);  // extension length
  le16at(56, 0x40);  // direction from the two points
  le32at(68, x1);
  le32at(70, 5000);
  le32at(78, x2);
  le32at(80, 5000);
  std::memcpy(b.data() + 88 * 2 - 36, ownText.data(), ownText.size());
  return element(33, 1, Body().bytes(b));
}

TEST_F(DgnRead, LinearDimensionsDrawTheirLinesAndText) {
  installFonts();
  struct Row {
    const char* what;
    std::string own;
    const char* text;
  };
  for (const Row& r : {Row{"measured", "", "12.35"}, Row{"own text", "AB", "AB"}}) {
    const Collected c = elements(readDgn(design(false, linearDimension(10000, 133456, r.own))));
    EXPECT_EQ(c.lines.size(), 3u) << r.what;
    ASSERT_EQ(c.texts.size(), 1u) << r.what;
    EXPECT_STREQ(c.texts[0]->text, r.text) << r.what;
    EXPECT_EQ(c.texts[0]->attr.rotation, 0) << r.what;
  }
  // Without the font library the lines stay and the text goes.
  fontPrefs_->library[0] = '\0';
  const Collected c = elements(readDgn(design(false, linearDimension(10000, 133456, ""))));
  EXPECT_EQ(c.lines.size(), 3u);
  EXPECT_TRUE(c.texts.empty());
}

// ---- Hostile files ----

TEST_F(DgnRead, HostileFilesEndCleanly) {
  std::string cutAttachment = attachment(Attachment{"x.dgn", 1, true, {}, {}, 1.0, {{1, 2}, {3, 4}}});
  cutAttachment = cutAttachment.substr(0, 2) + std::string("\xFF\x00", 2) + cutAttachment.substr(4);  // WTF 255
  std::string hugeClip = attachment(Attachment{"PLAN.DGN", 1, true, {}, {}, 1.0, {{1, 2}, {3, 4}, {5, 6}}});
  hugeClip[492] = '\xFF';
  hugeClip[493] = '\x7F';
  View zero;
  zero.delta[0] = zero.delta[1] = 0;
  const double nan = std::nan("");
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"vertex count past the element", design(false, points(4, {{0, 0, 0}, {1, 1, 0}}, false, {}, 1, 30000))},
      {"negative vertex count", design(false, points(6, {{0, 0, 0}, {1, 1, 0}}, false, {}, 1, 0x8000))},
      {"curve count past the element", design(false, points(11, {{0, 0, 0}, {1, 1, 0}}, false, {}, 1, 20000))},
      {"element longer than the file", design(false, "").substr(0, 1600) + element(4, 1, Body().w(100), {}, 0, 700)},
      {"element of 780 words", design(false, element(4, 1, Body().w(300).pad(1520)))},
      {"clip count past the attachment", design(false, hugeClip)},
      {"attachment cut short", design(false, cutAttachment)},
      {"view of no extent", design(false, line({0, 0, 0}, {1, 1, 0}), zero)},
      {"NaN ellipse", design(false, ellipse2D(nan, nan, 0, nan, nan))},
      {"NaN arc", design(false, arc2D(0, 90, nan, nan, nan, nan))},
      {"huge curve", design(false, points(11, {{-2147483647, 0, 0}, {2147483647, 5, 0}, {-2147483647, 9, 0},
                                                {2147483647, 0, 0}, {-2147483647, 7, 0}, {2147483647, 1, 0}}))},
      {"text count past the element", design(false, text2D("A", 0, 1, 1, 0, 0).substr(0, 95) + std::string(1, '\0'))},
      {"header of a bad WTF", header(false, {}, 700) + setupElements() + line({0, 0, 0}, {1, 1, 0}) + end()},
      {"dimension cut short", design(false, linearDimension(0, 10, "").substr(0, 120))},
      {"dimension of huge values", design(false, linearDimension(-2147483647, 2147483647, ""))},
      {"type 0 ends the load", design(false, element(0, 1, Body().pad(4)) + line({0, 0, 0}, {1, 1, 0}))},
  };
  installFonts();
  for (const auto& r : rows) {
    for (int stroked : {0, 1}) {
      file_->dgnLoadStroke2dObject = stroked;
      file_->dgnLoadStrokeFonts = stroked;
      int32_t status = -9;
      ElsData* layer = readDgn(r.bytes, &status);
      ASSERT_NE(layer, nullptr) << r.what;
      EXPECT_TRUE(status == 0 || status == -1) << r.what << " " << status;
    }
  }
}

// ---- Files of other programs ----

// The corpus folder: TARVEX_CORPUS from the environment, else the one beside
// the source tree.
std::filesystem::path corpusDir() {
  return std::filesystem::path(corpusRoot()) / "dgnlib-dgn-v7";
}

TEST_F(DgnRead, DgnlibSamplesProbeReadAndGiveTheirLevels) {
  if (!std::filesystem::is_directory(corpusDir())) GTEST_SKIP() << "no corpus at " << corpusDir();
  struct Row {
    const char* file;
    int32_t code;
    std::set<int> levels;       // without a font library
    std::set<int> withFonts;    // with the generated one
  };
  const Row rows[] = {
      {"tag.dgn", 9, {38, 40, 41}, {20, 38, 39, 40, 41}},
      {"seed.dgn", 13, {10}, {10}},
      {"e4.dgn", 13, {10}, {10}},
      {"x.dgn", 13, {1}, {1}},
      {"out.dgn", 13, {9, 10, 15}, {9, 10, 15}},
  };
  for (const Row& r : rows) {
    const std::string bytes = readFile(corpusDir() / r.file);
    ASSERT_FALSE(bytes.empty()) << r.file;
    Stream* s = streamOf(bytes);
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), r.code) << r.file;
    FLR_Close(s);
    fontPrefs_->library[0] = '\0';
    int32_t status = -9;
    ElsData* layer = readDgn(bytes, &status, r.file);
    EXPECT_EQ(status, 0) << r.file;
    EXPECT_EQ(usedIndices(layer), r.levels) << r.file;
    installFonts();
    ElsData* withFonts = readDgn(bytes, &status, r.file);
    EXPECT_EQ(status, 0) << r.file;
    // The texts' levels join; tag.dgn's tag values (type 37, level 1) are
    // drawn like texts as well, though GDAL does not list them.
    std::set<int> used = usedIndices(withFonts);
    used.erase(1);
    if (r.levels.count(1) != 0) used.insert(1);
    EXPECT_EQ(used, r.withFonts) << r.file;
    std::set<int> textLevels;
    for (const TextElement* t : elements(withFonts).texts) textLevels.insert(t->hdr.cadLayer);
    if (std::string(r.file) == "tag.dgn") {
      for (int level : {20, 38, 39}) {
        EXPECT_EQ(textLevels.count(level), 1u) << level;
      }
    }
  }
}

// GeoJSON of lines, polygons and labelled points written as DGN by GDAL.
constexpr const char* kGeoJson = R"json({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"Level": 2, "ColorIndex": 3},
 "geometry": {"type": "LineString", "coordinates": [[0, 0], [100, 50]]}},
{"type": "Feature", "properties": {"Level": 4, "ColorIndex": 0},
 "geometry": {"type": "LineString", "coordinates": [[0, 0], [100, 50], [200, 0], [300, 50]]}},
{"type": "Feature", "properties": {"Level": 6, "ColorIndex": 1},
 "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [100, 0], [100, 100], [0, 100], [0, 0]]]}},
{"type": "Feature", "properties": {"Level": 12, "ColorIndex": 3,
 "OGR_STYLE": "LABEL(t:\"Hello\",s:10g,f:\"0\")"},
 "geometry": {"type": "Point", "coordinates": [50, 50]}}
]})json";

TEST_F(DgnRead, GdalWrittenFilesGiveTheirElementsLevelsAndColours) {
  TARVEX_REQUIRE_TOOL("ogr2ogr");
  ASSERT_TRUE(writeFile(dir_ / "in.geojson", kGeoJson));
  const ToolResult r = runTool({"ogr2ogr", "-f", "DGN", dir_ / "gdal.dgn", dir_ / "in.geojson"});
  ASSERT_EQ(r.status, 0);
  const std::string bytes = readFile(dir_ / "gdal.dgn");
  installFonts();
  int32_t status = -9;
  ElsData* layer = readDgn(bytes, &status, "gdal.dgn");
  EXPECT_EQ(status, 0);
  const Collected c = elements(layer);
  EXPECT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polygons.size(), 1u);
  EXPECT_EQ(c.texts.size(), 1u);
  for (int level : {2, 4, 6, 12}) {
    EdtDesc* d = desc(layer);
    ASSERT_GE(d->cadLayerCount, static_cast<uint32_t>(level + 1));
    ASSERT_NE(d->cadLayers[level], nullptr) << level;
    EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[level], 100)),
                 std::to_string(level).c_str());
  }
  if (!c.lines.empty()) {
    EXPECT_EQ(c.lines[0]->colour, 0xFF0000u);
    EXPECT_EQ(c.lines[0]->hdr.cadLayer, 2);
  }
  if (!c.polylines.empty()) {
    EXPECT_EQ(c.polylines[0]->colour, 0xFFFFFFu);  // white
  }
  if (!c.texts.empty()) {
    EXPECT_STREQ(c.texts[0]->text, "Hello");
  }
}

}  // namespace
}  // namespace tarvex::test

namespace tarvex::test {
namespace {

// A design file GDAL writes from a DXF lies far from its view (GDAL keeps
// its seed file's view and puts the drawing near a corner of the
// coordinate range): scaled up to its size by the extent pass, it is moved
// to the output origin rather than lost beyond the 32-bit work
// coordinates, and its lines keep its proportions (100 x 50). Its
// elements' linkage of seven words is no fill linkage: the closed polyline
// is not filled.
TEST_F(DgnRead, GdalFilesFarFromTheirViewAreMovedIntoReach) {
  TARVEX_REQUIRE_TOOL("ogr2ogr");
  if (runTool({kPython, "-c", "import ezdxf"}).status != 0) TARVEX_SKIP_MISSING("python3-ezdxf");
  const std::string dxf = dir_ / "far.dxf", dgn = dir_ / "far.dgn";
  const std::string script = "import ezdxf\ndoc = ezdxf.new('R12')\nmsp = doc.modelspace()\n"
                             "msp.add_polyline2d([(0,0),(100,0),(100,50),(0,50)], close=True)\n"
                             "msp.add_line((0,0),(100,50))\ndoc.saveas(r'" + dxf + "')\n";
  ASSERT_EQ(runTool({kPython, "-c", script}).status, 0);
  ASSERT_EQ(runTool({"ogr2ogr", "-f", "DGN", dgn, dxf}).status, 0);
  file_->dgnInputAutoScale = 1;
  int32_t status = -9;
  ElsData* layer = readDgn(readFile(dgn), &status, "far.dgn");
  ASSERT_EQ(status, 0);
  const Collected c = elements(layer);
  ASSERT_FALSE(c.all.empty());
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  auto take = [&](MplPoint p) {
    EXPECT_GT(p.x, INT32_MIN);
    EXPECT_LT(p.x, INT32_MAX);
    EXPECT_GT(p.y, INT32_MIN);
    EXPECT_LT(p.y, INT32_MAX);
    x0 = std::min<int64_t>(x0, p.x), x1 = std::max<int64_t>(x1, p.x);
    y0 = std::min<int64_t>(y0, p.y), y1 = std::max<int64_t>(y1, p.y);
  };
  for (const LineElement* l : c.lines) take(l->start), take(l->end);
  for (const PolylineElement* p : c.polylines)
    for (uint32_t k = 0; k < p->count; ++k) take(p->points[k]);
  for (const PolygonElement* p : c.polygons) {
    EXPECT_EQ(p->style & 0x700u, 0u) << "no fill linkage: not filled";
    for (uint32_t k = 0; k < p->count; ++k) take(p->points[k]);
  }
  ASSERT_GT(x1, x0);
  EXPECT_NEAR(static_cast<double>(y1 - y0) / static_cast<double>(x1 - x0), 0.5, 0.01)
      << x0 << ".." << x1 << " x " << y0 << ".." << y1;
}

}  // namespace
}  // namespace tarvex::test
