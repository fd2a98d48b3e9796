// Tests of merging a page into one raster: the layers of a page loaded from
// G4 TIFFs made by tiffcp are merged to the darken composite ImageMagick
// makes of the drawings; the dither field turns a colour merge bilevel
// with a two-entry table; a failed opening gives no raster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "load_support.h"
#include "tarvex17.h"

namespace {

class MergePage : public DocTest {
 protected:
  bool run(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; }

  // A page node of a new document, its component list made.
  void* newPage() {
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    EXPECT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    void* page = linkedChildren(root).at(0);
    FileSpec empty{};
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    return page;
  }

  // A raster layer of the page loaded from the file.
  ElsData* addLayer(void* page, const std::string& path) {
    const FileSpec spec = specOf(path);
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer("L", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0));
    if (layer == nullptr) return nullptr;
    if (OBJ_InsertObject(page, page, layer) != 0) return nullptr;
    const int32_t r = ELS_LoadLayerData(layer);
    return (r == 0 || r == 4202) && layer->dataObject != nullptr ? layer : nullptr;
  }

  // A G4 TIFF of the drawing, made by convert and tiffcp; the drawing's
  // PBM stays beside it.
  bool drawing(const std::string& name, const std::vector<std::string>& draw) {
    std::vector<std::string> argv{"convert", "-size", "400x300", "xc:white", "-fill", "black"};
    for (const std::string& d : draw) {
      argv.push_back("-draw");
      argv.push_back(d);
    }
    argv.insert(argv.end(), {"-monochrome", dir_ / (name + ".pbm")});
    return run(argv) && run({"convert", dir_ / (name + ".pbm"), "-compress", "none", dir_ / (name + "_raw.tif")}) &&
           run({"tiffcp", "-c", "g4", dir_ / (name + "_raw.tif"), dir_ / (name + ".tif")});
  }
};

TEST_F(MergePage, TwoG4LayersGiveTheDarkenCompositeOfTheirDrawings) {
  TARVEX_REQUIRE_TOOL("convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(drawing("a", {"rectangle 20,20 200,150", "circle 300,200 340,240"}));
  ASSERT_TRUE(drawing("b", {"rectangle 150,100 390,290", "line 0,299 399,0"}));
  ASSERT_TRUE(run({"convert", dir_ / "a.pbm", dir_ / "b.pbm", "-compose", "darken", "-composite", dir_ / "ab.pbm"}));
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
    return run({"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "gradient:black-white",
                "-depth", "8", "-compress", "none", dir_ / (name + ".tif")});
  }
};

TEST_F(MergeView, DitherFieldGivesBilevelAndATwoEntryTable) {
  TARVEX_REQUIRE_TOOL("convert");
  ASSERT_TRUE(greyDrawing("g", 120, 80));
  void* page = newPage();
  ASSERT_NE(addLayer(page, dir_ / "g.tif"), nullptr);
  DocwinData* w = window();
  DisplayBlock* d = viewOf(w, page);
  if (d == nullptr) GTEST_SKIP() << "no page view in a document window";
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
