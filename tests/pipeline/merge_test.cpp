// Tests of the merge stage: layers given with their view maps are merged
// band by band into one output; overlapping bilevel layers add their black,
// 8-bit layers cover each other, negative rasters come out positive, grey
// is thresholded in bilevel output, strips and bands follow the strip
// width, limits ask before cutting, and G4 layers made by tiffcp merge to
// what ImageMagick composes from their decodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_support.h"
#include "tarvex02.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat/win.h"
#include "reset_all.h"

namespace {

using loadtest::Image;
using testpipe::Bytes;
using testpipe::Unit;

// Pixels one byte each: bilevel 1 black, grey levels 0..255.
struct Grid {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  // The pixel count is fixed here: px holds w * h bytes row by row, so pixel (x, y) is at y * w +
  // x and at() checks no bounds. Widening to size_t before the multiplication keeps the product
  // from overflowing int.
  Grid(int width, int height, uint8_t v = 0) : w(width), h(height), px(size_t(width) * height, v) {}
  uint8_t& at(int x, int y) { return px[size_t(y) * w + x]; }
  uint8_t at(int x, int y) const { return px[size_t(y) * w + x]; }
  // Both corners belong to the box: box(10, 5, 30, 20, 1) sets 21 x 16 = 336 pixels. Nothing is
  // clipped, so the corners must lie inside the grid.
  void box(int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) at(x, y) = v;
  }
};

// Turns a row into the list of 1-based columns where the colour changes, starting from white. With
// width 8 and black in columns 1 and 2 (0-based) the entries are 2, 4, 9, 9, 9; a row that starts
// black begins with entry 1. Pixels must be 0 or 1, because colour toggles between just these two.
Bytes tblRow(const Grid& g, int y) {
  std::vector<uint16_t> e;
  int colour = 0;
  for (int x = 0; x < g.w; ++x) {
    if (g.at(x, y) != colour) {
      e.push_back(static_cast<uint16_t>(x + 1));
      colour ^= 1;
    }
  }
  // The first terminator also closes a run that reaches the last column: at width 40, black from
  // column 9 to the end is 10, 41, 41, 41.
  for (int k = 0; k < 3; ++k) e.push_back(static_cast<uint16_t>(g.w + 1));
  return testpipe::TblOf(e);
}

// Each row becomes a unit with a single buffer. The raster returned belongs to the caller; the
// tests hand it to a LayerOf, which frees it.
NRastDataObject* bilevelRaster(const Grid& g) {
  std::vector<Unit> lines;
  for (int y = 0; y < g.h; ++y) lines.push_back(Unit{tblRow(g, y)});
  rsltest::Written w = rsltest::Write(lines, rsltest::WriteLines(g.h, g.w, RSL_DT_TBL));
  EXPECT_EQ(w.run, 0);
  return w.raster;
}

// 8-bit lines with the palette (the raster holds its own copy).
NRastDataObject* byteRaster(const Grid& g, const ColourTable* palette) {
  std::vector<Unit> lines;
  for (int y = 0; y < g.h; ++y) lines.push_back(Unit{Bytes(g.px.begin() + y * g.w, g.px.begin() + (y + 1) * g.w)});
  rsltest::Written w = rsltest::Write(lines, rsltest::WriteData(g.h, g.w, g.h, g.w, RSL_DT_BYTE));
  EXPECT_EQ(w.run, 0);
  // The raster gets a copy, so the caller still owns the palette it passed and frees it itself,
  // without regard to when the raster goes.
  if (w.raster != nullptr) RSL_SetColour(w.raster, QEL_CLOR_Copy(palette));
  return w.raster;
}

ColourTable* greyRamp() {
  ColourTable* t = QEL_CLOR_Alloc(256);
  // Multiplying by 0x010101 repeats the level in all three colour bytes: 144 is 0x90 and gives
  // 0x909090. Index and grey level are therefore equal, and a test can write levels straight into
  // its pixels.
  for (int i = 0; i < 256; ++i) t->colours[i] = QEL_CLOR_EGFtoQEL(uint32_t(i) * 0x010101u);
  t->colourCount = 256;
  t->greyKind = 1;
  return t;
}

// A layer's map as loading makes it: 200 dpi, the raster at the origin.
struct LayerOf {
  void* raster = nullptr;
  MapRecord* map = nullptr;
  TrlMergeLayer desc{};
  // Takes over the raster but only borrows the palette, which must stay alive until the merge that
  // uses desc is done.
  LayerOf(void* r, ColourTable* palette = nullptr) : raster(r) {
    map = MPL_AllocMap();
    MPL_SetElemMap(200, 200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, RSL_GetWidth(r), RSL_GetLength(r), map);
    // The rectangle is derived from the map, so it is asked for after the resolution and the
    // raster's location have been set.
    MplRect mer{};
    MPL_GetMER(&mer, map);
    // The descriptor holds the same raster and map pointers that the destructor frees, so a copy
    // of desc is usable only while this object lives.
    desc = TrlMergeLayer{r, map, mer, palette};
  }
  ~LayerOf() {
    MPL_FreeMap(map);
    RSL_FreeRast(raster);
  }
  // A copy would free the same map and raster a second time. Declaring this also removes the
  // implicit move, which is why the tests build layers in place and pass pointers to them.
  LayerOf(const LayerOf&) = delete;
};

struct Merged {
  // Starting at -1 keeps a step that was not reached apart from one that answered 0; composed does
  // the same, as its real answers in these tests are 0 and 1.
  int open = -1, run = -1;
  uint32_t lines = 0;
  uint16_t width = 0;
  uint32_t type = 0;
  ColourTable* table = nullptr;
  std::vector<Bytes> rows;
  int32_t strips = 0, stripWidth = 0, bandHeight = 0, composed = -1;
  ~Merged() { QEL_CLOR_Free(table); }
  // Bilevel rows as pixels (1 black).
  Grid bilevel() const {
    // The height is the number of rows that arrived, not the number announced in lines. Missing
    // rows thus show up as a size mismatch in differences() instead of being read out of range.
    Grid g(width, int(rows.size()));
    // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1 with a shift
    // of 5. Each row needs at least (width + 7) / 8 bytes.
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) g.at(x, y) = (rows[y][x / 8] >> (7 - x % 8)) & 1;
    return g;
  }
};

// Results go into m because the ASSERT macros return from the function and so need it to be void.
// A failed open is no test failure here; callers check m.open themselves before they look at rows.
void merge(Merged& m, const std::vector<const LayerOf*>& layers, TrlMergeParams p) {
  // The open call takes a pointer and a count, so the descriptors are copied into one contiguous
  // array, which lives until the pipeline has been closed.
  std::vector<TrlMergeLayer> descs;
  for (const LayerOf* l : layers) descs.push_back(l->desc);
  PipeLine* pipe = ICL_OpenPipeLine();
  ASSERT_NE(pipe, nullptr);
  testpipe::Sink sink;  // outlives the pipeline: it is closed last
  m.open = trl_OpenMergeLayers(pipe, descs.data(), int32_t(descs.size()), &p, &m.lines, &m.width, &m.type, &m.table);
  if (m.open == 0) {
    // The layout can be asked as soon as the merge is open, before a single row has been pulled
    // through.
    EXPECT_EQ(trl_MergeLayout(pipe, &m.strips, &m.stripWidth, &m.bandHeight, &m.composed), 0);
    testpipe::AddSink(pipe, &sink);
    m.run = ICL_PoolCopy(pipe);
    // A unit without buffers still becomes an empty row, so the row count stays equal to the
    // number of units received.
    for (const Unit& u : sink.units) m.rows.push_back(u.empty() ? Bytes{} : u[0]);
  }
  ICL_ClosePipeLine(pipe);
}

// Width and height of 0 leave the output size to the layers' maps: a single 300 x 120 layer gives
// width 300 and 120 lines. Tests that want a fixed size fill the first two fields themselves.
TrlMergeParams fromMaps(int32_t colourMode = 0, int32_t strip = 4096) {
  return TrlMergeParams{0, 0, colourMode, 0, strip, 100};
}

size_t differences(const Grid& a, const Grid& b) {
  // Grids of different size answer the largest size_t, so a comparison with 0 fails and the loop
  // below never indexes past the smaller one.
  if (a.w != b.w || a.h != b.h) return size_t(-1);
  size_t n = 0;
  for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
  return n;
}

// Neighbouring columns differ by 7 modulo 23 and black needs a remainder below 4, so no two blacks
// touch in a row and each run is one pixel wide. Row 0 with seed 0 is black at columns 0, 7, 10,
// 20 and then repeats every 23.
Grid pattern(int w, int h, int seed) {
  Grid g(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.at(x, y) = ((x * 7 + y * 13 + seed * 5) % 23) < 4 ? 1 : 0;
  return g;
}

class Merge : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // Closing first means the open below starts from a closed library, whatever state an earlier
    // test left it in.
    HEL_CloseHeaderLib();
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    mode = MSG_GetCurMode();
    // Bit value 2 is added and the other mode bits are kept; TearDown puts the saved mode back so
    // that the change does not reach other tests.
    MSG_ChangeMode(mode | 2);
  }
  void TearDown() override { MSG_ChangeMode(mode); }
  int32_t mode = 0;
};

TEST_F(Merge, OneBilevelLayerComesOutAsItIsWithoutComposition) {
  // 300 is 37 * 8 + 4, so the last byte of each row is only half used and the row end is tested
  // off a byte boundary.
  const Grid g = pattern(300, 120, 1);
  LayerOf a(bilevelRaster(g));
  Merged m;
  merge(m, {&a}, fromMaps());
  ASSERT_EQ(m.open, 0);
  EXPECT_EQ(m.run, 0);
  EXPECT_EQ(m.type, 4u);
  // With a single layer there is nothing to combine, and the stage reports that by 0; the tests
  // with two bilevel layers expect 1.
  EXPECT_EQ(m.composed, 0);
  EXPECT_EQ(m.lines, 120u);
  EXPECT_EQ(m.width, 300);
  EXPECT_EQ(differences(m.bilevel(), g), 0u);
}

TEST_F(Merge, TwoBilevelLayersGiveTheirOr) {
  // Seeds 1 and 7 differ by 30 in the sum, which is 7 modulo 23, so the second pattern is the
  // first moved left by one column. No black coincides, and losing either layer's black would
  // show.
  const Grid ga = pattern(256, 90, 1), gb = pattern(256, 90, 7);
  LayerOf a(bilevelRaster(ga)), b(bilevelRaster(gb));
  Merged m;
  merge(m, {&a, &b}, fromMaps());
  ASSERT_EQ(m.open, 0);
  EXPECT_EQ(m.run, 0);
  EXPECT_EQ(m.composed, 1);
  Grid expected = ga;
  for (size_t i = 0; i < expected.px.size(); ++i) expected.px[i] |= gb.px[i];
  EXPECT_EQ(differences(m.bilevel(), expected), 0u);
}

// The second layer covering the whole output or only its top left, in
// plain and inverted output: black is added within each layer's own
// rectangle and nowhere else.
TEST_F(Merge, SecondBilevelLayerAddsItsBlackWithinItsRectangle) {
  struct Case {
    int w, h;  // the second layer's size
    int32_t inverted;
  };
  // Width 100 ends in the middle of a byte (12 * 8 + 4), so black of the first layer in the rest
  // of that byte must survive. Height 33 is no multiple of 8, unlike the band heights expected
  // further down, so the second layer ends inside a band.
  const Case cases[] = {{256, 90, 0}, {256, 90, 1}, {100, 40, 0}, {100, 40, 1}, {256, 33, 0}};
  const Grid ga = pattern(256, 90, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h) + " inverted " + std::to_string(k.inverted));
    const Grid gb = pattern(k.w, k.h, 11);
    LayerOf a(bilevelRaster(ga)), b(bilevelRaster(gb));
    Merged m;
    TrlMergeParams p = fromMaps();
    p.inverted = k.inverted;
    merge(m, {&a, &b}, p);
    ASSERT_EQ(m.open, 0);
    EXPECT_EQ(m.run, 0);
    EXPECT_EQ(m.composed, 1);
    Grid expected = ga;
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) expected.at(x, y) |= gb.at(x, y);
    // Inversion comes after the OR and covers the whole output, including the part the second
    // layer does not reach.
    if (k.inverted != 0)
      for (uint8_t& v : expected.px) v ^= 1;
    EXPECT_EQ(differences(m.bilevel(), expected), 0u);
  }
}

// Lines in the forms a decoder may hand on: runs touching each other, a run
// up to the last column, four terminators instead of three, all black, all
// white. Alone and under a white second layer, each row comes out as its
// runs say.
TEST_F(Merge, LineFormsComeOutAsTheirRunsSay) {
  const int w = 40;
  struct Line {
    std::vector<uint16_t> entries;
    std::vector<std::pair<int, int>> black;  // [from, to), 0-based
  };
  // In the first form the entries 3, 5, 5, 9 describe the runs [2, 4) and [4, 8), which touch at
  // column 4 and must come out as one run [2, 8).
  const std::vector<Line> lines = {
      {{3, 5, 5, 9, 41, 41, 41}, {{2, 8}}},
      {{10, 41, 41, 41}, {{9, 40}}},
      {{10, 20, 41, 41, 41, 41}, {{9, 19}}},
      {{1, 41, 41, 41}, {{0, 40}}},
      {{41, 41, 41}, {}},
      {{2, 3, 39, 40, 41, 41, 41}, {{1, 2}, {38, 39}}},
  };
  auto raster = [&](bool white) {
    std::vector<Unit> units;
    // Thirty rows go five times through the six forms, so each form appears at several heights.
    for (int y = 0; y < 30; ++y) {
      const Line& l = lines[size_t(y) % lines.size()];
      units.push_back(Unit{testpipe::TblOf(white ? std::vector<uint16_t>{41, 41, 41} : l.entries)});
    }
    rsltest::Written wr = rsltest::Write(units, rsltest::WriteLines(30, w, RSL_DT_TBL));
    EXPECT_EQ(wr.run, 0);
    return wr.raster;
  };
  Grid expected(w, 30);
  for (int y = 0; y < 30; ++y)
    for (auto [from, to] : lines[size_t(y) % lines.size()].black) expected.box(from, y, to - 1, y, 1);
  // One layer passes without composition and two go through it, so the same line forms are put
  // through both ways. The white second layer must leave the expected picture unchanged.
  for (int layers : {1, 2}) {
    SCOPED_TRACE(std::to_string(layers) + " layers");
    LayerOf a(raster(false)), b(raster(true));
    Merged m;
    std::vector<const LayerOf*> given{&a};
    if (layers == 2) given.push_back(&b);
    merge(m, given, fromMaps());
    ASSERT_EQ(m.open, 0);
    EXPECT_EQ(m.run, 0);
    EXPECT_EQ(differences(m.bilevel(), expected), 0u);
  }
}

TEST_F(Merge, NegativeBilevelRasterComesOutPositive) {
  Grid g(64, 40);
  g.box(10, 5, 30, 20, 1);
  Grid stored = g;
  // The pixels are stored inverted and the raster is then marked negative, so the two cancel out
  // and the drawing g itself is expected.
  for (uint8_t& v : stored.px) v ^= 1;
  NRastDataObject* r = bilevelRaster(stored);
  RSL_SetNegative(r, 1);
  LayerOf a(r);
  Merged m;
  merge(m, {&a}, fromMaps());
  ASSERT_EQ(m.open, 0);
  EXPECT_EQ(differences(m.bilevel(), g), 0u);
}

TEST_F(Merge, GreyInBilevelOutputThresholdsAt144) {
  Grid g(160, 30, 255);
  const std::vector<std::pair<int, int>> levels = {{0, 1}, {100, 1}, {143, 1}, {144, 0}, {145, 0}, {200, 0}};
  // Level k fills columns 20k to 20k + 19, so the six levels take columns 0 to 119. The rest stays
  // 255, which is why column 150 is checked for white at the end.
  for (size_t k = 0; k < levels.size(); ++k) g.box(int(k) * 20, 0, int(k) * 20 + 19, 29, uint8_t(levels[k].first));
  ColourTable* ramp = greyRamp();
  LayerOf a(byteRaster(g, ramp), ramp);
  Merged m;
  merge(m, {&a}, fromMaps());
  ASSERT_EQ(m.open, 0);
  ASSERT_EQ(m.run, 0);
  const Grid out = m.bilevel();
  // Samples are taken mid-box, away from the edges: level 143 is read at column 50 and must be
  // black, level 144 at column 70 and must be white.
  for (size_t k = 0; k < levels.size(); ++k)
    EXPECT_EQ(out.at(int(k) * 20 + 10, 15), levels[k].second) << "level " << levels[k].first;
  EXPECT_EQ(out.at(150, 15), 0);
  // The ramp may go before the layer does, because the LayerOf destructor touches the map and the
  // raster but not the palette.
  QEL_CLOR_Free(ramp);
}

TEST_F(Merge, LaterEightBitLayerCoversTheEarlier) {
  Grid ga(80, 60, 50), gb(40, 30, 200);
  ColourTable* ramp = greyRamp();
  LayerOf a(byteRaster(ga, ramp), ramp), b(byteRaster(gb, ramp), ramp);
  Merged m;
  merge(m, {&a, &b}, fromMaps(2));
  ASSERT_EQ(m.open, 0);
  ASSERT_EQ(m.run, 0);
  EXPECT_EQ(m.type, 5u);
  ASSERT_EQ(m.rows.size(), 60u);
  ASSERT_NE(m.table, nullptr);
  // The output table combines the layers' palettes: each level comes out
  // as the table's nearest colour.
  auto grey = [&](int x, int y) { return QEL_CLOR_QELtoEGF(m.table->colours[m.rows[y][x]]) & 0xFF; };
  auto nearest = [&](uint32_t level) {
    const int32_t i = QEL_CLOR_GetNearestIndex(m.table, QEL_CLOR_EGFtoQEL(level * 0x010101u));
    return QEL_CLOR_QELtoEGF(m.table->colours[i]) & 0xFF;
  };
  // If the table gave both levels the same colour, the checks below could not tell which layer a
  // pixel came from.
  ASSERT_NE(nearest(50), nearest(200));
  EXPECT_EQ(grey(10, 10), nearest(200));  // inside the later layer
  // Column 39, row 29 is the last pixel of the 40 x 30 layer, so this checks that its far corner
  // is still covered.
  EXPECT_EQ(grey(39, 29), nearest(200));
  EXPECT_EQ(grey(60, 10), nearest(50));  // only the earlier
  EXPECT_EQ(grey(10, 50), nearest(50));
  QEL_CLOR_Free(ramp);
}

TEST_F(Merge, StripsAndBandsFollowTheStripWidth) {
  struct Case {
    const char* what;
    int w, h, strip;
    int strips, bandHeight;
  };
  // A quarter of 100 is 25, rounded up to 32; of 40 it is 10, giving 16; of 400 it is 100, giving
  // 104, still under the strip width of 300. 5000 columns need two strips of 2048 and a third for
  // the remaining 904.
  const std::vector<Case> cases = {
      {"1000 x 100 bilevel: a quarter of the height rounded up to 8", 1000, 100, 2048, 1, 32},
      {"W = 5000 with strips of 2048: three strips", 5000, 40, 2048, 3, 16},
      {"no strips below 512: the band is capped by it", 1200, 400, 300, 1, 104},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Grid g = pattern(k.w, k.h, 3);
    LayerOf a(bilevelRaster(g));
    Merged m;
    merge(m, {&a}, fromMaps(0, k.strip));
    ASSERT_EQ(m.open, 0);
    EXPECT_EQ(m.run, 0);
    EXPECT_EQ(m.strips, k.strips);
    EXPECT_EQ(m.bandHeight, k.bandHeight);
    // None of the heights is a multiple of its band, so the last band is short: 100 rows are three
    // bands of 32 and one of 4.
    EXPECT_EQ(m.rows.size(), size_t(k.h));
    EXPECT_EQ(differences(m.bilevel(), g), 0u);
  }
}

TEST_F(Merge, TooWideAsksAndOkCutsToTheLimit) {
  const Grid g = pattern(64, 16, 2);
  LayerOf a(bilevelRaster(g));
  struct Case {
    int answer;
    int colourMode;
    int width;
    int open;
    int expectedWidth;
    const char* text;
  };
  // The limit depends on the colour mode: 64000 for mode 0 and 10000 for mode 2. Cancelling makes
  // the open fail instead of cutting.
  const std::vector<Case> cases = {
      {IDOK, 0, 70000, 0, 64000, "Mischen von Breite 70000 Pkt. wird auf 64000 Pkt. gekürzt."},
      {IDCANCEL, 0, 70000, -1, 0, "Mischen von Breite 70000 Pkt. wird auf 64000 Pkt. gekürzt."},
      {IDOK, 2, 12000, 0, 10000, "Mischen von Breite 12000 Pkt. wird auf 10000 Pkt. gekürzt."},
  };
  for (const Case& k : cases) {
    // The answer must be scripted before the open, since the question is asked during that call;
    // the counter taken next shows that it was asked exactly once.
    plat_ScriptMessageBox(k.answer);
    const int boxes = plat_MessageBoxCount();
    PipeLine* pipe = ICL_OpenPipeLine();
    TrlMergeParams p{k.width, 16, k.colourMode, 0, 0, 100};
    uint32_t lines = 0, type = 0;
    uint16_t width = 0;
    ColourTable* table = nullptr;
    EXPECT_EQ(trl_OpenMergeLayers(pipe, &a.desc, 1, &p, &lines, &width, &type, &table), k.open);
    EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
    EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(k.text), std::string::npos);
    if (k.open == 0) {
      EXPECT_EQ(width, k.expectedWidth);
    }
    QEL_CLOR_Free(table);
    ICL_ClosePipeLine(pipe);
  }
}

TEST_F(Merge, TallBilevelOutputCountsItsLinesInThirtyTwoBits) {
  PipeLine* pipe = ICL_OpenPipeLine();
  const Grid g = pattern(16, 16, 2);
  LayerOf a(bilevelRaster(g));
  // 70000 is beyond the 65535 that 16 bits hold and would wrap to 4464. The merge is opened but
  // not run, since only the announced line count matters.
  TrlMergeParams p{16, 70000, 0, 0, 0, 100};
  uint32_t lines = 0, type = 0;
  uint16_t width = 0;
  ColourTable* table = nullptr;
  ASSERT_EQ(trl_OpenMergeLayers(pipe, &a.desc, 1, &p, &lines, &width, &type, &table), 0);
  EXPECT_EQ(lines, 70000u);
  QEL_CLOR_Free(table);
  ICL_ClosePipeLine(pipe);
}

TEST_F(Merge, HostileSizesAreRefusedOrBounded) {
  const Grid g = pattern(16, 16, 2);
  LayerOf a(bilevelRaster(g));
  plat_ScriptMessageBox(IDOK);
  const std::vector<TrlMergeParams> cases = {
      {-5, 10, 0, 0, 0, 100}, {10, -5, 0, 0, 0, 100}, {1, 1, 0, 0, 0, 100}, {64000, 1, 0, 0, 600, 100},
      {1, 500000, 0, 0, 0, 100},
  };
  for (const TrlMergeParams& p : cases) {
    testpipe::Sink sink;
    PipeLine* pipe = ICL_OpenPipeLine();
    uint32_t lines = 0, type = 0;
    uint16_t width = 0;
    ColourTable* table = nullptr;
    const int r = trl_OpenMergeLayers(pipe, &a.desc, 1, &p, &lines, &width, &type, &table);
    // Either outcome is accepted, refusal or a bounded merge. When it opens, the band must have at
    // least one row and a first row is pulled through.
    if (r == 0) {
      int32_t bandHeight = 0;
      ASSERT_EQ(trl_MergeLayout(pipe, nullptr, nullptr, &bandHeight, nullptr), 0);
      EXPECT_GE(bandHeight, 1);
      sink.answer = ICL_FINISHED;  // one row is enough
      testpipe::AddSink(pipe, &sink);
      ICL_PoolCopy(pipe);
    }
    QEL_CLOR_Free(table);
    ICL_ClosePipeLine(pipe);
  }
  EXPECT_EQ(trl_OpenMergeLayers(nullptr, &a.desc, 1, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(trl_MergeLayout(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  // The answer stood ready for a size that asks; none here reaches a limit,
  // so it is dropped rather than left to the next test.
  plat_CheckScripts();
}

// Two G4 TIFF layers made by tiffcp merge to the darken composite that
// ImageMagick makes of the same drawings.
TEST_F(Merge, TiffcpG4LayersMergeToTheDarkenComposite) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  tarvex::test::TempDir dir;
  const std::string d = dir.path() + "/";
  auto run = [](const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; };
  ASSERT_TRUE(run({"/usr/bin/convert", "-size", "600x400", "xc:white", "-fill", "black", "-draw", "rectangle 40,30 300,200",
                   "-draw", "circle 450,300 500,350", "-monochrome", d + "a.pbm"}));
  ASSERT_TRUE(run({"/usr/bin/convert", "-size", "600x400", "xc:white", "-fill", "black", "-draw", "rectangle 200,100 580,380",
                   "-draw", "line 0,399 599,0", "-monochrome", d + "b.pbm"}));
  // convert writes an uncompressed TIFF first, so that the G4 coding is the work of tiffcp.
  for (const char* n : {"a", "b"}) {
    ASSERT_TRUE(run({"/usr/bin/convert", d + n + ".pbm", "-compress", "none", d + n + "_raw.tif"}));
    ASSERT_TRUE(run({"tiffcp", "-c", "g4", d + n + "_raw.tif", d + n + ".tif"}));
  }
  // Darken keeps the darker of two pixels, so black in either drawing gives black, the same as the
  // OR of bilevel layers. The two rectangles overlap in columns 200 to 300 and rows 100 to 200.
  ASSERT_TRUE(run({"/usr/bin/convert", d + "a.pbm", d + "b.pbm", "-compose", "darken", "-composite", d + "ab.pbm"}));
  void* rasters[2] = {};
  for (int i = 0; i < 2; ++i) {
    loadtest::Opened o;
    ASSERT_TRUE(loadtest::Open(d + (i == 0 ? "a.tif" : "b.tif"), o));
    rasters[i] = PIL_RasterLoad(o.stream, o.header);
    ASSERT_NE(rasters[i], nullptr);
  }
  LayerOf a(rasters[0]), b(rasters[1]);
  Merged m;
  merge(m, {&a, &b}, fromMaps());
  ASSERT_EQ(m.open, 0);
  ASSERT_EQ(m.run, 0);
  const Image expected = loadtest::FromPnm(d + "ab.pbm");
  ASSERT_EQ(expected.width, 600);
  const Grid out = m.bilevel();
  ASSERT_EQ(out.w, 600);
  ASSERT_EQ(out.h, 400);
  size_t diff = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) diff += (out.at(x, y) != 0) != (expected.at(x, y) != 0);
  EXPECT_EQ(diff, 0u);
}

// The row offset belongs to one merge: switching it on for one pipeline
// moves that merge's output down a row and leaves another merge alone.
TEST_F(Merge, RowOffsetBelongsToItsOwnMerge) {
  const Grid g = pattern(120, 48, 4);
  LayerOf a(bilevelRaster(g));
  TrlMergeParams p = fromMaps();
  // Both merges are opened on the same layer, so the pipeline is the one thing that tells them
  // apart.
  std::vector<TrlMergeLayer> descs{a.desc};
  PipeLine* shifted = ICL_OpenPipeLine();
  PipeLine* plain = ICL_OpenPipeLine();
  testpipe::Sink sinkShifted, sinkPlain;
  uint32_t lines = 0, type = 0;
  uint16_t width = 0;
  ColourTable* t1 = nullptr;
  ColourTable* t2 = nullptr;
  ASSERT_EQ(trl_OpenMergeLayers(shifted, descs.data(), 1, &p, &lines, &width, &type, &t1), 0);
  ASSERT_EQ(trl_OpenMergeLayers(plain, descs.data(), 1, &p, &lines, &width, &type, &t2), 0);
  // The offset is set on a merge that is already open and before its rows are pulled.
  EXPECT_EQ(trl_SetMergeRowOffset(shifted, 1), 0);
  EXPECT_EQ(trl_SetMergeRowOffset(nullptr, 1), -1);
  testpipe::AddSink(shifted, &sinkShifted);
  testpipe::AddSink(plain, &sinkPlain);
  // The shifted merge runs first, so an offset kept outside its own pipeline would show up in the
  // plain output.
  EXPECT_EQ(ICL_PoolCopy(shifted), 0);
  EXPECT_EQ(ICL_PoolCopy(plain), 0);
  ICL_ClosePipeLine(shifted);
  ICL_ClosePipeLine(plain);
  QEL_CLOR_Free(t1);
  QEL_CLOR_Free(t2);
  // The row count does not grow with the offset: output row 0 is white, row y carries input row y
  // - 1, and input row 47 drops off the end.
  ASSERT_EQ(sinkShifted.units.size(), 48u);
  ASSERT_EQ(sinkPlain.units.size(), 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 120; ++x) {
      const int plainBit = (sinkPlain.units[y][0][x / 8] >> (7 - x % 8)) & 1;
      const int shiftedBit = (sinkShifted.units[y][0][x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(plainBit, g.at(x, y)) << x << "," << y;
      ASSERT_EQ(shiftedBit, y == 0 ? 0 : g.at(x, y - 1)) << x << "," << y;
    }
  }
}

}  // namespace
