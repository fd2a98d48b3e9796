// View maps: the scale of each zoom mode, the limits the layers' resolutions
// put on it, the exact or snapped form of the layer maps, alignment,
// turning, layer kinds and permissions, moving and replacing layers.
#include <cmath>

#include "doc_fixture.h"
#include "tarvex00.h"

namespace {

// Checks how a page's view works out its scale, visible area and layer maps, and how layers are
// queried, moved and replaced. pageWithLayers builds a document with one page and layers that have
// an extent but no pixels; viewOf then opens a view and gives each layer its resolution and colour
// depth. The map tests pass both to VDS_SetMap with a fixed display rectangle and read the result
// from the view's display fields or from a layer's map. Depth changes must come after viewOf,
// since it sets the layers to bilevel. Several other tests need only the page and its layers.
class ViewMaps : public DocTest {
 protected:
  // A page with `count` loaded raster layers without data, extent as given.
  void* pageWithLayers(int count, const Mer& extent = Mer{0, 999, 0, 1999}) {
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    EXPECT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    // The root was made just above and has one child, so index 0 is the new page.
    void* page = linkedChildren(root)[0];
    FileSpec empty{};
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    for (int i = 0; i < count; ++i) {
      auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
      EXPECT_NE(layer, nullptr);
      // The layers have no file behind them. Marking them loaded and giving them an extent by hand
      // lets them stand in for read rasters.
      layer->loaded = 1;
      layer->extent = extent;
      EXPECT_EQ(OBJ_InsertObject(page, page, layer), 0);
    }
    return page;
  }

  // The page's view in a reference window (no element engine needed).
  // The layers are bilevel rasters of 200 dots per inch.
  PageViewData* viewOf(void* page) {
    DocwinData* w = window(OBJCLASS_REF_DOCWIN);
    auto* v = static_cast<PageViewData*>(DOC_NewView(w, page));
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return nullptr;
    EXPECT_EQ(OBJ_GetClass(v), OBJCLASS_PAGE_VIEW);
    // Resolution is set only now because a layer's map is looked up through the view, which has to
    // exist first.
    for (void* layer : linkedChildren(page)) {
      EXPECT_EQ(MPL_SetResolution(200, 200, 1, 0, mapOf(v, layer)), 0);
      // The property value is an integer holding the address of the layer's colour record, hence
      // the cast. Writing through it changes the record that later calls consult.
      auto* p = reinterpret_cast<ColourTable*>(DOC_GetViewProperty(nullptr, layer, 23));
      EXPECT_NE(p, nullptr);
      if (p != nullptr) {
        p->bitsPerPixel = 1;
        p->colourCount = 2;
      }
    }
    return v;
  }

  static MapRecord* mapOf(PageViewData* v, void* layer) {
    // Property 105 of the view supplies the first argument for the lookup, where the colour record
    // is fetched with null. The map found is thus the one belonging to this view's window.
    return reinterpret_cast<MapRecord*>(DOC_GetViewProperty(reinterpret_cast<void*>(DOC_GetProperty(v, 105)), layer, 24));
  }

  static void makeColour(void* layer) {
    auto* p = reinterpret_cast<ColourTable*>(DOC_GetViewProperty(nullptr, layer, 23));
    ASSERT_NE(p, nullptr);
    p->bitsPerPixel = 8;
    p->colourCount = 256;
  }

  // Bounds are inclusive: 0 to 403 is 404 pixels each way.
  static constexpr MplRect kDisplay{0, 403, 0, 403};
};

TEST_F(ViewMaps, WholeExtentFitsTheSmallerRatio) {
  void* page = pageWithLayers(1);
  PageViewData* v = viewOf(page);
  ASSERT_NE(v, nullptr);
  v->display.dspRotation = 0;
  v->display.dspAspect = 1.0f;
  ASSERT_EQ(VDS_SetMap(page, v, 1, 0.0f, nullptr, &kDisplay), 0);
  // The extent is 1000 by 2000 units, counting both ends. The height allows 399 / 2000 = 0.1995,
  // the width about twice that, and the smaller ratio wins so that both fit. The 399 is slightly
  // less than the 404 display pixels.
  EXPECT_NEAR(v->display.dspScale, 399.0 / 2000.0, 1e-6);
  const MplRect extent{0, 999, 0, 1999};
  EXPECT_TRUE(MPL_PageRectsEqual(&v->display.dspExtent, &extent));
  EXPECT_EQ(v->display.dspZoomMode, 1);
  EXPECT_EQ(v->display.dspWidth, 404);
  EXPECT_EQ(v->display.dspHeight, 404);
  // The visible area holds the whole extent.
  EXPECT_LE(v->display.dspView.x0, 0);
  EXPECT_GE(v->display.dspView.x1, 999);
  EXPECT_LE(v->display.dspView.y0, 0);
  EXPECT_GE(v->display.dspView.y1, 1999);
}

TEST_F(ViewMaps, ScaleOfEachMode) {
  SystemPrefs* s = system_;
  const int32_t savedDpi = s->dpi;
  // True size depends on the display resolution, so it is fixed for the expected values and put
  // back after the loop. At 72 dpi the scale is 72 / 1200 = 0.06.
  s->dpi = 72;
  struct Case {
    int32_t mode;
    float requested;
    bool colour;
    double expected;
    int32_t modeAfter;
  };
  // A page unit is 1/1200 inch, so a pixel of a 200 dpi layer spans 6 units and 200 / 1200 shows
  // it as one display pixel. That is why the limits are divided by 6: 250 / 6 is about 41.7. Mode
  // 7 is turned into an absolute scale and leaves mode 2 behind.
  const Case cases[] = {
      {4, 0.0f, false, 0.06, 4},                 // true size at 72 dpi
      {2, 100.0f, false, 250.0 / 6, 2},          // a layer pixel at most 250 display pixels
      {2, 0.00001f, false, 0.00025, 2},          // lifted by the scale check, left by bilevel
      {2, 0.00001f, true, 0.004 / 6, 2},         // a colour layer lifts it further
      {0, 0.0f, false, 200.0 / 1200, 0},         // pixel size at the reference layer's 200 dpi
      {7, 0.0f, false, 1.0 * 200 / 1200, 2},     // relative: times the reference resolution
      {9, 0.0f, false, 1.0, 9},                  // higher modes keep the scale
  };
  for (const Case& c : cases) {
    // Each row gets its own page and view, so no scale, mode or colour depth carries over from the
    // row before.
    void* page = pageWithLayers(1);
    PageViewData* v = viewOf(page);
    ASSERT_NE(v, nullptr);
    if (c.colour) makeColour(linkedChildren(page)[0]);
    // The starting scale matters for two rows: mode 7 multiplies it by 200 / 1200, and mode 9 must
    // hand it back unchanged.
    v->display.dspScale = 1.0f;
    ASSERT_EQ(VDS_SetMap(page, v, c.mode, c.requested, nullptr, &kDisplay), 0) << c.mode;
    // The tolerance is relative because the expected values run from 0.00025 to about 41.7. One
    // fixed tolerance would be too loose for the smallest or too tight for the largest.
    EXPECT_NEAR(v->display.dspScale, c.expected, c.expected * 1e-5) << c.mode << " " << c.requested;
    EXPECT_EQ(v->display.dspZoomMode, c.modeAfter) << c.mode;
  }
  s->dpi = savedDpi;
}

TEST_F(ViewMaps, BilevelPagesSnapColourPagesTakeTheExactForm) {
  for (const bool colour : {false, true}) {
    void* page = pageWithLayers(1);
    PageViewData* v = viewOf(page);
    ASSERT_NE(v, nullptr);
    void* layer = linkedChildren(page)[0];
    if (colour) makeColour(layer);
    // 1/6 * 1.01: within 2 % of a whole page unit per layer pixel.
    ASSERT_EQ(VDS_SetMap(page, v, 2, static_cast<float>(1.01 / 6), nullptr, &kDisplay), 0);
    const MapRecord* map = mapOf(v, layer);
    ASSERT_NE(map, nullptr);
    // The map keeps its scale as a fraction. Without the cast an integer division would cut 1.01
    // down to 1 and the exact form would look like the snapped one.
    const double factor = static_cast<double>(map->workScaleX.num) / map->workScaleX.den;
    if (colour) EXPECT_NEAR(factor, 1.01, 0.001) << "exact";
    else EXPECT_DOUBLE_EQ(factor, 1.0) << "snapped";
  }
}

TEST_F(ViewMaps, AlignmentIsAppliedOnceAndReset) {
  struct Case {
    int32_t align;
    bool left, right, top, bottom;
  };
  // The numbers run in rows of three from the top left: 1 and 3 are the upper corners, 7 and 9 the
  // lower ones.
  const Case cases[] = {{1, true, false, true, false}, {3, false, true, true, false},
                        {7, true, false, false, true}, {9, false, true, false, true}};
  for (const Case& c : cases) {
    // At a scale of 1/6 the display covers about 404 * 6 = 2424 units. An extent of 10000 units is
    // far larger, so the alignment decides which corner is seen.
    void* page = pageWithLayers(1, Mer{0, 9999, 0, 9999});
    PageViewData* v = viewOf(page);
    ASSERT_NE(v, nullptr);
    v->display.dspAlign = c.align;
    ASSERT_EQ(VDS_SetMap(page, v, 2, 1.0f / 6, nullptr, &kDisplay), 0);
    // The request is used up by one call. If it stayed set, the next SetMap would pull the view
    // back to the corner.
    EXPECT_EQ(v->display.dspAlign, 0);
    const MplRect& view = v->display.dspView;
    if (c.left) {
      // The tolerance of 6 units is one layer pixel at 200 dpi.
      EXPECT_NEAR(view.x0, 0, 6) << c.align;
    }
    // The visible area comes back from the layer maps in whole layer pixels.
    if (c.right) {
      EXPECT_NEAR(view.x1, 9999, 6) << c.align;
    }
    if (c.top) {
      EXPECT_NEAR(view.y0, 0, 6) << c.align;
    }
    if (c.bottom) {
      EXPECT_NEAR(view.y1, 9999, 6) << c.align;
    }
  }
  // Without an extent the request is dropped as well.
  void* page = pageWithLayers(0);
  PageViewData* v = viewOf(page);
  ASSERT_NE(v, nullptr);
  v->display.dspAlign = 5;
  ASSERT_EQ(VDS_SetMap(page, v, 1, 0.0f, nullptr, &kDisplay), 0);
  EXPECT_EQ(v->display.dspAlign, 0);
  // With no layers there is nothing to fit, so even the whole-extent mode ends at scale 1 and the
  // extent remains unset.
  EXPECT_FLOAT_EQ(v->display.dspScale, 1.0f);
  EXPECT_EQ(MPL_PageRectSet(&v->display.dspExtent), 0);
}

TEST_F(ViewMaps, LayersNotCountedLeaveTheExtent) {
  void* page = pageWithLayers(3);
  auto layers = linkedChildren(page);
  static_cast<ElsData*>(layers[0])->extent = Mer{0, 99, 0, 99};
  static_cast<ElsData*>(layers[1])->extent = Mer{0, 5000, 0, 5000};
  // Both this layer and the deleted one reach beyond 0 to 99, so counting either of them would
  // widen the expected rectangle.
  static_cast<ElsData*>(layers[1])->screenSize = 1;
  static_cast<ElsData*>(layers[2])->extent = Mer{-100, 50, 0, 7000};
  ACL_SetState(&static_cast<ElsData*>(layers[2])->file, ACL_STATE_DELETED, 0);
  PageViewData* v = viewOf(page);
  ASSERT_NE(v, nullptr);
  VDS_SetMer(page, v);
  const MplRect expected{0, 99, 0, 99};
  EXPECT_TRUE(MPL_PageRectsEqual(&v->display.dspExtent, &expected));
}

TEST_F(ViewMaps, RotateQuarterTurns) {
  void* page = pageWithLayers(1);
  PageViewData* v = viewOf(page);
  ASSERT_NE(v, nullptr);
  const struct {
    int32_t from, direction, to;
  } cases[] = {{0, 1, 3}, {1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {0, 0, 1}, {1, 2, 2},
               {3, -1, 0}, {5, 1, 5}, {5, 0, 5}, {-1, 1, -1}};
  for (const auto& c : cases) {
    v->display.dspRotation = c.from;
    EXPECT_EQ(VDS_Rotate90(v, c.direction), c.to) << c.from << " " << c.direction;
    EXPECT_EQ(v->display.dspRotation, c.to);
  }
  EXPECT_EQ(VDS_Rotate90(nullptr, 1), 0);
}

TEST_F(ViewMaps, PermissionRights) {
  void* page = pageWithLayers(2);
  auto layers = linkedChildren(page);
  auto* a = static_cast<ElsData*>(layers[0]);
  auto* b = static_cast<ElsData*>(layers[1]);
  const struct {
    int32_t right;
    int bit;
  } rights[] = {{1, 16}, {2, 17}, {4, 18}, {8, 19}, {16, 20}, {32, 21}, {64, 22}, {256, 14}, {512, 15}};
  // Only the second layer grants the right, so a single undeleted layer is enough. Deleting it
  // takes the right away, although its permission bit is still set.
  for (const auto& r : rights) {
    a->permissions = 0;
    b->permissions = 1u << r.bit;
    EXPECT_EQ(VDS_ElemCheckPerm(page, r.right), 1) << r.right;
    ACL_SetState(&b->file, ACL_STATE_DELETED, 0);
    EXPECT_EQ(VDS_ElemCheckPerm(page, r.right), 0) << r.right;
    // The state is put back because the next row uses the same layer.
    ACL_SetState(&b->file, ACL_STATE_SAVED, 0);
  }
  a->permissions = b->permissions = 0xFFFFFFFFu;
  // Every permission bit is set here, so a 0 can only come from the argument: 128 has no bit
  // assigned, 3 combines two rights, and the others are not in the table either.
  for (int32_t right : {128, 0, -1, 3, 1024, 65536}) EXPECT_EQ(VDS_ElemCheckPerm(page, right), 0) << right;
  EXPECT_EQ(VDS_ElemCheckPerm(nullptr, 1), 0);
}

TEST_F(ViewMaps, KindsPresent) {
  void* page = pageWithLayers(1);
  auto* vector = static_cast<ElsData*>(DOC_CreateLayer("V", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_EDIT, 3, 0));
  ASSERT_NE(vector, nullptr);
  ASSERT_EQ(OBJ_InsertObject(page, page, vector), 0);
  PageViewData* v = viewOf(page);
  ASSERT_NE(v, nullptr);
  // Both references are cleared so that the first answers come from the page's own layers.
  v->rasterRefLayer = nullptr;
  v->vectorRefLayer = nullptr;
  EXPECT_EQ(VDS_IsElemType(page, v, DOC_LAYER_RASTER), 1);
  EXPECT_EQ(VDS_IsElemType(page, v, DOC_LAYER_EDIT), 1);
  EXPECT_EQ(VDS_IsElemType(page, v, 10), 0);
  EXPECT_EQ(VDS_IsElemType(page, v, 4), 0);
  ACL_SetState(&vector->file, ACL_STATE_DELETED, 0);
  EXPECT_EQ(VDS_IsElemType(page, v, DOC_LAYER_EDIT), 0);
  // A vector reference layer answers for the vector kinds.
  v->vectorRefLayer = vector;
  EXPECT_EQ(VDS_IsElemType(page, v, 4), 1);
  EXPECT_EQ(VDS_IsElemType(page, v, 5), 0);
  // Kind 10: a raster reference layer of more than 1 bit per pixel.
  void* raster = linkedChildren(page)[0];
  v->rasterRefLayer = raster;
  EXPECT_EQ(VDS_IsElemType(page, v, 10), 0);
  // The same reference layer gives 0 while bilevel and 1 once it has 8 bits per pixel.
  makeColour(raster);
  EXPECT_EQ(VDS_IsElemType(page, v, 10), 1);
  EXPECT_EQ(VDS_IsElemType(nullptr, nullptr, 1), 0);
}

TEST_F(ViewMaps, MoveLayerFlags) {
  struct Case {
    int32_t from, to;
    std::vector<int> order;
    int32_t result;
  };
  // The target is a position in the order before the move, and the layer goes in front of whatever
  // stands there: 0 to 2 gives 1, 0, 2, and target 3 means the end. A target out of range, such as
  // 9 or -4, moves the layer to the front. A source out of range returns -1 and changes nothing.
  const Case cases[] = {{2, 0, {2, 0, 1}, 0},  {0, 2, {1, 0, 2}, 0}, {0, 3, {1, 2, 0}, 0},
                        {1, 9, {1, 0, 2}, 0},  {5, 0, {0, 1, 2}, -1}, {-1, 0, {0, 1, 2}, -1},
                        {1, -4, {1, 0, 2}, 0}};
  for (const Case& c : cases) {
    void* page = pageWithLayers(3);
    const auto before = linkedChildren(page);
    EXPECT_EQ(VDS_MoveElFlag(page, c.from, c.to), c.result) << c.from << "->" << c.to;
    const auto after = linkedChildren(page);
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[c.order[i]]) << c.from << "->" << c.to << " at " << i;
  }
}

TEST_F(ViewMaps, ReplacedLayerTakesThePlaceAndTheReference) {
  void* page = pageWithLayers(3);
  const auto before = linkedChildren(page);
  ASSERT_NE(viewOf(page), nullptr);
  auto* fresh = static_cast<ElsData*>(DOC_CreateLayer("N", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(DOC_ReplaceLayer(fresh, before[1]), 0);
  const auto after = linkedChildren(page);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], fresh);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(OBJ_GetParent(before[1]), nullptr);
  EXPECT_EQ(OBJ_GetParent(fresh), page);
  // The replaced layer comes out without a parent, so the page will no longer destroy it. The
  // fixture takes it over.
  own(before[1]);
  // The first layer replaced: the page's first-child link follows.
  auto* first = static_cast<ElsData*>(DOC_CreateLayer("F", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_EQ(DOC_ReplaceLayer(first, before[0]), 0);
  EXPECT_EQ(OBJ_GetFirstChild(page), first);
  own(before[0]);
  // A layer cannot replace itself, and a null replacement is refused too.
  EXPECT_EQ(DOC_ReplaceLayer(first, first), -1);
  EXPECT_EQ(DOC_ReplaceLayer(nullptr, first), -1);
}

TEST_F(ViewMaps, MovedLayerTakesItsNewExtent) {
  void* page = pageWithLayers(1, Mer{0, 599, 0, 599});
  PageViewData* v = viewOf(page);
  ASSERT_NE(v, nullptr);
  auto* layer = static_cast<ElsData*>(linkedChildren(page)[0]);
  // The rectangle lists x0, x1, y0, y1. It keeps the size of 600 by 600 units and lies 600 further
  // in x and 1200 in y.
  const MplRect to{600, 1199, 1200, 1799};
  ASSERT_EQ(VDS_MoveLayer(page, v, layer, &to), 0);
  EXPECT_EQ(layer->extent.xmin, 600);
  EXPECT_EQ(layer->extent.ymin, 1200);
  // The page has just this layer, so the view's extent has to move along with it.
  EXPECT_EQ(v->display.dspExtent.x0, 600);
  EXPECT_EQ(VDS_MoveLayer(page, v, layer, nullptr), -1);
  EXPECT_EQ(VDS_MoveLayer(page, nullptr, layer, &to), -1);
}

}  // namespace
