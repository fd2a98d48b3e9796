// Tests of merging a page into one raster: the layers of a page loaded from
// G4 TIFFs made by tiffcp are merged to the darken composite ImageMagick
// makes of the drawings; the dither field turns a colour merge bilevel
// with a two-entry table; a vector layer is drawn over the raster in every
// band as the element engine draws it alone; a failed opening gives no
// raster.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "load_support.h"
#include "page_fixture.h"
#include "tarvex07.h"
#include "tarvex17.h"
#include "tarvexplat/gdi.h"

namespace {

using MergePage = RasterPageTest;

TEST_F(MergePage, TwoG4LayersGiveTheDarkenCompositeOfTheirDrawings) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(drawing("a", {"rectangle 20,20 200,150", "circle 300,200 340,240"}));
  ASSERT_TRUE(drawing("b", {"rectangle 150,100 390,290", "line 0,299 399,0"}));
  ASSERT_TRUE(run({"/usr/bin/convert", dir_ / "a.pbm", dir_ / "b.pbm", "-compose", "darken", "-composite", dir_ / "ab.pbm"}));
  void* page = newPage();
  ASSERT_NE(addLayer(page, dir_ / "a.tif"), nullptr);
  ASSERT_NE(addLayer(page, dir_ / "b.tif"), nullptr);
  int32_t lines = 0, abortFlag = -1;
  uint16_t width = 0;
  ColourTable* table = nullptr;
  void* merged = PIL_Merge(nullptr, page, &lines, &width, 1342, &abortFlag, 0, &table);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(abortFlag, 0);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(lines, 300);
  const loadtest::Image out = loadtest::ReadRaster(merged);
  const loadtest::Image expected = loadtest::FromPnm(dir_ / "ab.pbm");
  EXPECT_EQ(loadtest::Differences(out, expected), 0u) << loadtest::FirstDifference(out, expected);
  RSL_FreeRast(merged);
  QEL_CLOR_Free(table);
}

// A vector layer of the page whose default view shows it with the map of
// the given raster layer, over the same extent; its lines join page
// points given as fractions of that extent.
struct VectorOver {
  void* layer = nullptr;
  int32_t lines = 0;
};

// With emptyExtent the layer keeps the empty extent of a new layer, as one
// the user drew on does.
VectorOver vectorLayerOver(void* page, ElsData* raster, const std::vector<std::array<double, 4>>& strokes,
                           bool emptyExtent = false) {
  VectorOver v;
  auto* l = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
  if (l == nullptr) return v;
  if (OBJ_InsertObject(page, OBJ_GetLastChild(page), l) != 0) {
    OBJ_DestroyObject(l);
    return v;
  }
  v.layer = l;
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, raster, 24));
  TSL_SetViewProperty(nullptr, l, 37, reinterpret_cast<intptr_t>(map));
  if (!emptyExtent) l->extent = raster->extent;
  const MplRect extent{raster->extent.xmin, raster->extent.xmax, raster->extent.ymin, raster->extent.ymax};
  MplRect work{}, xwork{};
  MPL_PAGEtoWORK(&extent, &work, map);
  MPL_WORKtoXWORK(&work, &xwork);
  EdtDesc* desc = eel_GetEdtDesc(l);
  if (desc == nullptr || desc->root == nullptr) return v;
  auto at = [](int32_t a, int32_t b, double f) { return static_cast<int32_t>(a + (double(b) - a) * f); };
  for (const auto& s : strokes) {
    auto* e = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
    e->start = {at(xwork.x0, xwork.x1, s[0]), at(xwork.y0, xwork.y1, s[1])};
    e->end = {at(xwork.x0, xwork.x1, s[2]), at(xwork.y0, xwork.y1, s[3])};
    e->colour = 0x0000FF;  // blue: ink in bilevel output
    EGF_CalcLineMer(&e->hdr, map);
    EEL_AppendObject(desc->root, &e->hdr);
    ++v.lines;
  }
  return v;
}

// The ink the element engine draws of the layer into a monochrome memory
// bitmap of width x height with the layer's view map as the merge left it
// (its display rectangle made the whole output): 1 where it drew.
loadtest::Image drawnAlone(void* layer, int width, int height) {
  loadtest::Image ink;
  ink.width = width;
  ink.height = height;
  ink.px.assign(size_t(width) * height, 0);
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24));
  if (map == nullptr) return {};
  map->displayRect.x1 = map->displayRect.x0 + width - 1;
  map->displayRect.y1 = map->displayRect.y0 + height - 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ former = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  DisplayBlock d{};
  QEL_InitDSP(&d);
  d.dspClipRect = MplRect{0, width - 1, 0, height - 1};
  DrawTarget t{dc, nullptr};
  EXPECT_EQ(EEL_DrwLayer(&t, nullptr, layer, &d), 0);
  const size_t stride = (size_t(width) + 15) / 16 * 2;
  std::vector<uint8_t> bits(stride * height);
  EXPECT_EQ(GetBitmapBits(bitmap, LONG(bits.size()), bits.data()), LONG(bits.size()));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ink.px[size_t(y) * width + x] = ((bits[y * stride + x / 8] >> (7 - x % 8)) & 1) == 0;
  SelectObject(dc, former);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}

// Lines crossing the band edges (the merge of 300 rows works in bands of
// 80) and the page's edges come out where the element engine draws them,
// or-ed with the G4 raster beneath; also from a layer whose extent was
// never taken (a new edit layer drawn on).
TEST_F(MergePage, VectorLayerIsDrawnOverTheRasterInEveryBand) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(drawing("r", {"rectangle 20,20 200,150", "circle 300,200 340,240"}));
  for (const bool emptyExtent : {false, true}) {
    SCOPED_TRACE(emptyExtent ? "the layer's extent empty" : "the layer's extent the raster's");
    void* page = newPage();
    ElsData* raster = addLayer(page, dir_ / "r.tif");
    ASSERT_NE(raster, nullptr);
    const VectorOver v = vectorLayerOver(
        page, raster, {{0.0, 0.0, 1.0, 1.0}, {0.05, 0.9, 0.95, 0.1}, {0.5, 0.02, 0.52, 0.98}, {0.1, 0.27, 0.9, 0.27},
                       {0.1, 0.533, 0.9, 0.533}, {0.3, 0.8, 0.7, 0.8}},
        emptyExtent);
    ASSERT_NE(v.layer, nullptr);
    ASSERT_EQ(v.lines, 6);
    int32_t lines = 0, abortFlag = -1;
    uint16_t width = 0;
    ColourTable* table = nullptr;
    void* merged = PIL_Merge(nullptr, page, &lines, &width, 1342, &abortFlag, 0, &table);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(lines, 300);
    const loadtest::Image out = loadtest::ReadRaster(merged);
    RSL_FreeRast(merged);
    QEL_CLOR_Free(table);
    const loadtest::Image ink = drawnAlone(v.layer, width, lines);
    loadtest::Image expected = loadtest::FromPnm(dir_ / "r.pbm");
    ASSERT_EQ(expected.px.size(), ink.px.size());
    size_t drawn = 0, added = 0;
    for (size_t k = 0; k < ink.px.size(); ++k) {
      drawn += ink.px[k];
      added += ink.px[k] != 0 && expected.px[k] == 0;
      expected.px[k] = static_cast<uint8_t>(expected.px[k] | ink.px[k]);
    }
    EXPECT_GT(drawn, 1000u) << "the lines are drawn";
    EXPECT_GT(added, 500u) << "the lines add black to the raster";
    EXPECT_EQ(loadtest::Differences(out, expected), 0u) << loadtest::FirstDifference(out, expected);
  }
}

TEST_F(MergePage, NothingToMergeGivesNoRaster) {
  void* page = newPage();
  int32_t lines = 0, abortFlag = -1;
  uint16_t width = 0;
  ColourTable* table = nullptr;
  EXPECT_EQ(PIL_Merge(nullptr, page, &lines, &width, 1342, &abortFlag, 0, &table), nullptr);
  EXPECT_EQ(abortFlag, 0);
  EXPECT_EQ(PIL_Merge(nullptr, nullptr, &lines, &width, 1342, &abortFlag, 0, &table), nullptr);
}

}  // namespace

namespace {

// The page shown in a document window: its view's display block carries
// the dither field, the aspect and the colour settings.
class MergeView : public MergePage {
 protected:
  // The page's view in the window shown 1:1: the extent of its layers and
  // the scale of their resolution.
  DisplayBlock* viewOf(DocwinData* w, void* page) {
    if (DOC_NewView(w, page) == nullptr) return nullptr;
    auto* d = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(w, page, 35));
    if (d == nullptr) return nullptr;
    for (void* l : linkedChildren(page)) {
      DOC_NewView(w, l);
      auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(w, l, 24));
      auto* own = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, l, 24));
      if (map == nullptr || own == nullptr) return nullptr;
      *map = *own;
      TSL_SetViewProperty(w, l, 11, 1);
      const Mer& e = static_cast<ElsData*>(l)->extent;
      if (e.xmin == DOC_MER_EMPTY) continue;  // the page's empty edit layer
      d->dspExtent = MplRect{e.xmin, e.xmax, e.ymin, e.ymax};
      d->dspView = d->dspExtent;
      d->dspScale = static_cast<float>(double(MPL_GetYres(map)) / MPL_GetPAGEres(map));
      d->dspAspect = 1.0f;
      MplRect work{}, disp{};
      MPL_SetMapExact(d->dspScale, 1.0, 0, 0, map, 32767);
      MPL_PAGEtoWORK(&d->dspExtent, &work, map);
      MPL_WORKtoDISP(&work, &disp, map);
      d->dspWidth = disp.x1 - disp.x0 + 1;
      d->dspHeight = disp.y1 - disp.y0 + 1;
    }
    return d;
  }
  bool greyDrawing(const std::string& name, int width, int height) {
    return run({"/usr/bin/convert", "-size", std::to_string(width) + "x" + std::to_string(height), "gradient:black-white",
                "-depth", "8", "-compress", "none", dir_ / (name + ".tif")});
  }
};

TEST_F(MergeView, DitherFieldGivesBilevelAndATwoEntryTable) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  ASSERT_TRUE(greyDrawing("g", 120, 80));
  void* page = newPage();
  ASSERT_NE(addLayer(page, dir_ / "g.tif"), nullptr);
  DocwinData* w = window();
  DisplayBlock* d = viewOf(w, page);
  ASSERT_NE(d, nullptr) << "a page view in a document window";
  d->dspMergeValue1 = 1;  // dither
  int32_t lines = 0, abortFlag = -1;
  uint16_t width = 0;
  ColourTable* table = nullptr;
  void* merged = PIL_Merge(w, page, &lines, &width, 1342, &abortFlag, 0, &table);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(abortFlag, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->colourCount, 2);
  EXPECT_EQ(table->bitsPerPixel, 1);
  int32_t form = 0;
  const loadtest::Image out = loadtest::ReadRaster(merged, &form);
  EXPECT_EQ(form, TRL_FORM_TBL);
  // The dark top is mostly black, the light bottom mostly white.
  auto blackShare = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < out.width; ++x) n += out.at(x, y);
    return double(n) / ((y1 - y0) * out.width);
  };
  ASSERT_EQ(out.height, lines);
  EXPECT_GT(blackShare(0, 10), 0.8);
  EXPECT_LT(blackShare(lines - 10, lines), 0.2);
  RSL_FreeRast(merged);
  QEL_CLOR_Free(table);
}

}  // namespace
