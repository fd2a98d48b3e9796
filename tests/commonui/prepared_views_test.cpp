// Prepared views: the choice mask of a page's layers, the views a choice
// makes in another window object with the layers it shows and the page
// rectangle it gives, the selection combo box, and marking a page changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvexplat/controls.h"

namespace {

// Builds small pages from lists of layer descriptions and lets the prepared-view functions work on
// them. pageOf() makes the page and leaves its layers in layers_ in the order of the list,
// sourceView() gives a window object a view of it and sets what is shown, and COM_NewPrepElems
// then makes views in a second window object, whose state shownIn() reads. Since layers_ holds the
// layers of the latest page alone, a page has to be finished with before the next is made. The
// selection box tests run on a dialog instead and need no page.
struct LayerSpec {
  uint32_t kind;
  bool shown;
  bool deleted;
  Mer rect;
};

class PreparedViews : public DocTest {
 protected:
  void TearDown() override {
    // Views go before the window object that holds them, and both go before the base class takes
    // down the documents that the views show.
    for (void* w : prepWindows_) {
      DOC_DestroyViews(w, 0);
      OBJ_DestroyObject(w);
    }
    prepWindows_.clear();
    DocTest::TearDown();
  }

  // A window object that is no document window (as a print object or a
  // page-utility record is): making views in it adds no edit layer.
  void* prepWindow() {
    // A new object for each call, so a target starts without views. It is noted for TearDown, and
    // the caller does not destroy it.
    void* w = OBJ_Create(OBJCLASS_MERGE_DOCWIN, 1, sizeof(MergeDocwinData), nullptr);
    prepWindows_.push_back(w);
    return w;
  }

  // A page of the given layers; the layers land in layers_.
  void* pageOf(const std::vector<LayerSpec>& specs) {
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    // The handle goes in as the parent and comes back as the new object, so it must start as a
    // copy of root. Only root is handed to own().
    void* page = root;
    EXPECT_EQ(DAS_CreateAssoc(&page, "Seite", nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED), 0);
    FileSpec empty{};
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    layers_.clear();
    // Each layer is inserted after the one before, which keeps the page in the order of the specs.
    void* after = page;
    for (const LayerSpec& s : specs) {
      void* layer = DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 0, s.kind, s.kind == DOC_LAYER_RASTER ? 1 : 3, 0);
      EXPECT_NE(layer, nullptr);
      EXPECT_EQ(OBJ_InsertObject(page, after, layer), 0);
      EXPECT_EQ(DOC_SetProperty(layer, 125, reinterpret_cast<intptr_t>(&s.rect)), 0);
      // Deleting is a state and not a removal: the layer stays on the page and keeps its index in
      // layers_.
      if (s.deleted) ACL_SetState(doc_FileRecordOf(layer), ACL_STATE_DELETED, 0);
      after = layer;
      layers_.push_back(layer);
    }
    return page;
  }

  // The source window's view of the page with the specs' shown states.
  void* sourceView(void* source, void* page, const std::vector<LayerSpec>& specs) {
    void* view = DOC_NewView(source, page);
    EXPECT_NE(view, nullptr);
    // Property 11 is whether the layer is shown. The specs must be those given to the last
    // pageOf() call, since the same index is used for both lists.
    for (size_t i = 0; i < specs.size(); ++i) DOC_SetViewProperty(source, layers_[i], 11, specs[i].shown ? 1 : 0);
    return view;
  }

  std::vector<bool> shownIn(void* window) {
    std::vector<bool> out;
    for (void* l : layers_) out.push_back(DOC_GetViewProperty(window, l, 11) != 0);
    return out;
  }

  std::vector<void*> prepWindows_;
  std::vector<void*> layers_;
};

constexpr uint32_t R = DOC_LAYER_RASTER;
constexpr uint32_t V = DOC_LAYER_EDIT;
constexpr Mer kA{0, 999, 0, 499};
// Overlaps kA in x from 500 to 999 and y from 200 to 499, while kC lies apart from both, so each
// union of them has different bounds.
constexpr Mer kB{500, 2999, 200, 1999};
constexpr Mer kC{4000, 4999, 3000, 3999};

TEST_F(PreparedViews, MaskOfThePagesLayers) {
  struct Case {
    const char* name;
    std::vector<LayerSpec> layers;
    int activeRaster;  // index of the active raster layer, -1 none
    int activeEdit;
    uint32_t mask;
  };
  // Bit 1 is there in every row, even without layers. Bit 4 needs a shown layer, and bit 2 needs a
  // hidden one besides it. Bits 32 and 64 need a shown raster or vector layer and more than one
  // layer in all: a raster alone gives 1 | 4. Deleted layers count for none of these. Bits 8 and
  // 16 follow the active layers even when these are deleted.
  const Case cases[] = {
      {"raster and vector shown", {{R, true, false, kA}, {V, true, false, kB}}, -1, -1, 1 | 4 | 32 | 64},
      {"with both active layers", {{R, true, false, kA}, {V, true, false, kB}}, 0, 1, 1 | 4 | 8 | 16 | 32 | 64},
      {"all deleted", {{R, true, true, kA}, {V, true, true, kB}}, -1, -1, 1},
      {"all deleted, active layers", {{R, true, true, kA}, {V, true, true, kB}}, 0, 1, 1 | 8 | 16},
      {"no layers", {}, -1, -1, 1},
      {"one raster alone", {{R, true, false, kA}}, -1, -1, 1 | 4},
      {"two rasters, one hidden", {{R, true, false, kA}, {R, false, false, kB}}, -1, -1, 1 | 2 | 4 | 32},
      {"raster hidden, vector shown", {{R, false, false, kA}, {V, true, false, kB}}, -1, -1, 1 | 2 | 4 | 64},
      {"all hidden", {{R, false, false, kA}, {V, false, false, kB}}, -1, -1, 1},
      {"deleted raster does not count", {{R, true, true, kA}, {V, true, false, kB}}, -1, -1, 1 | 4},
      {"two vectors shown", {{V, true, false, kA}, {V, true, false, kB}}, -1, -1, 1 | 4 | 64},
      {"hidden deleted layer is no hidden layer", {{R, true, false, kA}, {R, false, true, kB}}, -1, -1, 1 | 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* page = pageOf(c.layers);
    void* source = prepWindow();
    auto* view = static_cast<PageViewData*>(sourceView(source, page, c.layers));
    ASSERT_NE(view, nullptr);
    if (c.activeRaster >= 0) DOC_SetViewProperty(source, page, 19, reinterpret_cast<intptr_t>(layers_[c.activeRaster]));
    if (c.activeEdit >= 0) DOC_SetViewProperty(source, page, 18, reinterpret_cast<intptr_t>(layers_[c.activeEdit]));
    EXPECT_EQ(COM_BuildSelMask(page, view), c.mask);
  }
  EXPECT_EQ(COM_BuildSelMask(nullptr, nullptr), 1u);
}

MplRect rectOf(const Mer& m) { return MplRect{m.xmin, m.xmax, m.ymin, m.ymax}; }
MplRect unionOf(std::initializer_list<Mer> parts) {
  MplRect r;
  // The rectangle has to start as unset, not as zeros, or the origin would count as a part. kA and
  // kB give x 0 to 2999 and y 0 to 1999; kC widens that to 4999 and 3999.
  MPL_InitPageRect(&r);
  for (const Mer& m : parts) {
    const MplRect p = rectOf(m);
    MPL_AdjustMER(&r, &p);
  }
  return r;
}

bool sameRect(const MplRect& a, const MplRect& b) {
  return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

// Layers: raster A shown and active, vector B shown and active, raster C
// hidden, vector (deleted) shown.
const std::vector<LayerSpec> kPage{
    {R, true, false, kA}, {V, true, false, kB}, {R, false, false, kC}, {V, true, true, kC}};

TEST_F(PreparedViews, ChoicesShowTheirLayersAndGiveTheirRectangle) {
  struct Case {
    int32_t choice;
    std::vector<bool> shown;
    MplRect rect;
  };
  // Choice 1 shows the hidden raster layer too, but not the deleted one. Choices 8 and 32 agree
  // here because the active raster layer is also the one raster layer shown; the same holds for 16
  // and 64 with the vector layer.
  const Case cases[] = {
      {1, {true, true, true, false}, unionOf({kA, kB, kC})},
      {2, {true, true, false, false}, unionOf({kA, kB})},
      {8, {true, false, false, false}, rectOf(kA)},
      {16, {false, true, false, false}, rectOf(kB)},
      {32, {true, false, false, false}, rectOf(kA)},
      {64, {false, true, false, false}, rectOf(kB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    void* page = pageOf(kPage);
    void* source = prepWindow();
    ASSERT_NE(sourceView(source, page, kPage), nullptr);
    DOC_SetViewProperty(source, page, 19, reinterpret_cast<intptr_t>(layers_[0]));
    DOC_SetViewProperty(source, page, 18, reinterpret_cast<intptr_t>(layers_[1]));
    void* target = prepWindow();
    // Starts with values that no case expects, so a rectangle that was not written cannot pass.
    MplRect rect{-5, -5, -5, -5};
    ASSERT_EQ(COM_NewPrepElems(source, target, page, nullptr, &rect, c.choice), 0);
    EXPECT_EQ(shownIn(target), c.shown);
    EXPECT_TRUE(sameRect(rect, c.rect)) << rect.x0 << " " << rect.x1 << " " << rect.y0 << " " << rect.y1;
    // The source's views are left as they were.
    EXPECT_EQ(shownIn(source), (std::vector<bool>{true, true, false, true}));
    // Without an output rectangle the target's display extent gets it.
    void* other = prepWindow();
    // With nullptr for the rectangle the result goes to property 39 of the target's page view
    // instead.
    ASSERT_EQ(COM_NewPrepElems(source, other, page, nullptr, nullptr, c.choice), 0);
    const auto* extent = reinterpret_cast<const MplRect*>(DOC_GetViewProperty(other, page, 39));
    ASSERT_NE(extent, nullptr);
    EXPECT_TRUE(sameRect(*extent, c.rect));
  }
}

TEST_F(PreparedViews, ViewsCarryTheSourcesMapsAndDisplayParameters) {
  void* page = pageOf(kPage);
  void* source = prepWindow();
  ASSERT_NE(sourceView(source, page, kPage), nullptr);
  auto* display = reinterpret_cast<DisplayBlock*>(DOC_GetViewProperty(source, page, 35));
  ASSERT_NE(display, nullptr);
  display->dspRotation = 1;
  display->dspGridColour = 1234;
  auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(source, layers_[1], 24));
  ASSERT_NE(map, nullptr);
  map->compRotation = 2;
  map->pageResolution = 600;
  void* target = prepWindow();
  ASSERT_EQ(COM_NewPrepElems(source, target, page, nullptr, nullptr, 1), 0);
  const auto* copied = reinterpret_cast<const DisplayBlock*>(DOC_GetViewProperty(target, page, 35));
  ASSERT_NE(copied, nullptr);
  // The target must have a block of its own. With a shared one, a change made for the prepared
  // view would alter the source window as well.
  EXPECT_NE(copied, display);
  EXPECT_EQ(copied->dspRotation, 1);
  EXPECT_EQ(copied->dspGridColour, 1234);
  const auto* copiedMap = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(target, layers_[1], 24));
  ASSERT_NE(copiedMap, nullptr);
  EXPECT_NE(copiedMap, map);
  EXPECT_EQ(copiedMap->compRotation, 2);
  EXPECT_EQ(copiedMap->pageResolution, 600);
}

TEST_F(PreparedViews, VisibleAreaTakesTheDisplayRectangleToThePage) {
  void* page = pageOf(kPage);
  void* source = prepWindow();
  ASSERT_NE(sourceView(source, page, kPage), nullptr);
  auto* display = reinterpret_cast<DisplayBlock*>(DOC_GetViewProperty(source, page, 35));
  ASSERT_NE(display, nullptr);
  // Half scale means that one display unit covers two page units: 99 / 0.5 = 198 and 49 / 0.5 =
  // 98.
  display->dspScale = 0.5f;
  display->dspAspect = 1.0f;
  display->dspRotation = 0;
  display->dspMirror = 0;
  display->dspView = MplRect{0, 5999, 0, 3999};
  display->dspWidth = 3000;
  display->dspHeight = 2000;
  display->dspClipRect = MplRect{0, 99, 0, 49};
  // A display rectangle over layer A only (DISP at half scale: 0-198, 0-98).
  const MplRect disp{0, 99, 0, 49};
  MplRect expected{};
  ASSERT_EQ(MPL_DISPtoPAGE_Info(&disp, &expected, display), 0);
  EXPECT_TRUE(MPL_PageRectSet(&expected));
  MplRect rect{};
  void* target = prepWindow();
  // Choice 4 shows the layers that the area touches. Layer B begins at x 500 and y 200, beyond 198
  // and 98, so A remains alone.
  ASSERT_EQ(COM_NewPrepElems(source, target, page, &disp, &rect, 4), 0);
  EXPECT_TRUE(sameRect(rect, expected)) << rect.x0 << " " << rect.x1 << " " << rect.y0 << " " << rect.y1;
  EXPECT_TRUE(sameRect(rect, MplRect{0, 198, 0, 98})) << rect.x0 << " " << rect.x1 << " " << rect.y0 << " " << rect.y1;
  EXPECT_EQ(shownIn(target), (std::vector<bool>{true, false, false, false}));
  // Without a display rectangle the one of the target's display parameters
  // (copied from the source) serves.
  void* other = prepWindow();
  MplRect fromTarget{};
  ASSERT_EQ(COM_NewPrepElems(source, other, page, nullptr, &fromTarget, 4), 0);
  EXPECT_TRUE(sameRect(fromTarget, expected));
  // A display rectangle that meets both shown layers shows both.
  const MplRect wide{0, 399, 0, 199};
  void* third = prepWindow();
  // The wider rectangle reaches x 798 and y 398 on the page and so touches layer B. The raster
  // layer C stays out, as it is hidden in the source.
  ASSERT_EQ(COM_NewPrepElems(source, third, page, &wide, &rect, 4), 0);
  EXPECT_EQ(shownIn(third), (std::vector<bool>{true, true, false, false}));
}

TEST_F(PreparedViews, FailuresAfterTheViewsAreMade) {
  struct Case {
    const char* name;
    int32_t choice;
    bool activeLayers;
  };
  // A choice is a single bit and not a mask, so 3 is refused although 1 and 2 are both valid. 8
  // and 16 also need the active layer they stand for.
  const Case cases[] = {
      {"choice 3", 3, true},          {"choice 0", 0, true},       {"choice 128", 128, true},
      {"no active raster layer", 8, false}, {"no active edit layer", 16, false}, {"choice -1", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* page = pageOf(kPage);
    void* source = prepWindow();
    ASSERT_NE(sourceView(source, page, kPage), nullptr);
    if (c.activeLayers) {
      DOC_SetViewProperty(source, page, 19, reinterpret_cast<intptr_t>(layers_[0]));
      DOC_SetViewProperty(source, page, 18, reinterpret_cast<intptr_t>(layers_[1]));
    }
    void* target = prepWindow();
    MplRect rect{7, 7, 7, 7};
    // The views are made before the choice is examined, so -1 does not mean an untouched target: a
    // caller still has views to destroy there. The rectangle keeps its old values.
    EXPECT_EQ(COM_NewPrepElems(source, target, page, nullptr, &rect, c.choice), -1);
    EXPECT_NE(DOC_GetView(target, page), nullptr);
    for (void* l : layers_) EXPECT_NE(DOC_GetView(target, l), nullptr);
    EXPECT_TRUE(sameRect(rect, MplRect{7, 7, 7, 7}));
  }
  // Without a source the views are made and nothing else is done.
  void* page = pageOf(kPage);
  void* target = prepWindow();
  MplRect rect{7, 7, 7, 7};
  // Choice 3 fails above but succeeds here, because the choice is not looked at without a source.
  EXPECT_EQ(COM_NewPrepElems(nullptr, target, page, nullptr, &rect, 3), 0);
  EXPECT_NE(DOC_GetView(target, layers_[2]), nullptr);
  EXPECT_TRUE(sameRect(rect, MplRect{7, 7, 7, 7}));
  EXPECT_EQ(COM_NewPrepElems(nullptr, nullptr, page, nullptr, nullptr, 1), -1);
  EXPECT_EQ(COM_NewPrepElems(nullptr, target, nullptr, nullptr, nullptr, 1), -1);
}

class SelBox : public PreparedViews {
 protected:
  void SetUp() override {
    PreparedViews::SetUp();
    WNDCLASS c{};
    c.lpfnWndProc = DefWindowProc;
    c.lpszClassName = "SelBoxDialog";
    ASSERT_NE(RegisterClass(&c), 0);
    dialog_ = CreateWindow("SelBoxDialog", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(dialog_, nullptr);
    // The style has no CBS_SORT, so lines stay in the order in which they are added. COM_GetSelBox
    // depends on that, since it finds the bit from the line's position.
    ASSERT_NE(CreateWindow("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 20, dialog_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kBox)), nullptr, nullptr),
              nullptr);
  }
  static constexpr int kBox = 4773;
  HWND dialog_ = nullptr;
};

TEST_F(SelBox, EveryMaskGivesBackTheChosenBit) {
  // The order of the lines in the box: 128 and 8 come first, the others follow by value.
  const uint32_t order[] = {128, 8, 1, 2, 4, 16, 32, 64};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    std::vector<uint32_t> listed;
    for (uint32_t bit : order)
      if (mask & bit) listed.push_back(bit);
    for (uint32_t chosen : order) {
      SCOPED_TRACE(std::to_string(mask) + " " + std::to_string(chosen));
      SendDlgItemMessage(dialog_, kBox, CB_RESETCONTENT, 0, 0);
      ASSERT_EQ(COM_LoadSelBox(dialog_, kBox, mask, chosen), 0);
      ASSERT_EQ(SendDlgItemMessage(dialog_, kBox, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(listed.size()));
      // A chosen bit that the mask lacks falls back to the first line: mask 6 lists 2 and 4, so
      // choosing 8 gives 2. With an empty mask nothing is selected and the answer is -1.
      const int32_t expected = listed.empty() ? -1 : (mask & chosen) ? static_cast<int32_t>(chosen)
                                                                     : static_cast<int32_t>(listed.front());
      EXPECT_EQ(COM_GetSelBox(dialog_, kBox), expected);
      // Each line's bit, in the box's order.
      for (size_t i = 0; i < listed.size(); ++i) {
        SendDlgItemMessage(dialog_, kBox, CB_SETCURSEL, i, 0);
        EXPECT_EQ(COM_GetSelBox(dialog_, kBox), static_cast<int32_t>(listed[i]));
      }
    }
  }
}

TEST_F(SelBox, TextsLinesBeyondTheTableAndMissingBoxes) {
  SendDlgItemMessage(dialog_, kBox, CB_RESETCONTENT, 0, 0);
  ASSERT_EQ(COM_LoadSelBox(dialog_, kBox, 0xFF, 2), 0);
  std::vector<std::string> texts;
  for (LRESULT i = 0; i < 8; ++i) {
    char text[64] = {};
    ASSERT_GT(SendDlgItemMessage(dialog_, kBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_LE(std::string(text).size(), 40u);
    for (const std::string& t : texts) EXPECT_NE(t, text);
    texts.push_back(text);
  }
  // The box is not emptied: a second fill appends; lines past the eighth
  // answer 0x8000.
  ASSERT_EQ(COM_LoadSelBox(dialog_, kBox, 0xFF, 2), 0);
  EXPECT_EQ(SendDlgItemMessage(dialog_, kBox, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(COM_GetSelBox(dialog_, kBox), 0x8000);  // the second box's line of bit 2
  SendDlgItemMessage(dialog_, kBox, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(COM_GetSelBox(dialog_, kBox), 2);
  SendDlgItemMessage(dialog_, kBox, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(COM_GetSelBox(dialog_, kBox), -1);
  EXPECT_EQ(COM_LoadSelBox(dialog_, 99, 0xFF, 1), -1);
  EXPECT_EQ(COM_GetSelBox(dialog_, 99), -1);
  EXPECT_EQ(COM_GetSelBox(nullptr, kBox), -1);
}

TEST_F(PreparedViews, DirtyFlagsMarkPageListAndEditLayer) {
  struct Case {
    int32_t isNew;
    uint32_t layerState;
  };
  for (const Case& c : {Case{1, ACL_STATE_NEW}, Case{0, ACL_STATE_MODIFIED}}) {
    SCOPED_TRACE(c.isNew);
    void* page = pageOf({{R, true, false, kA}, {V, true, false, kB}});
    DocwinData* w = window();
    // COM_SetDirtyFlags gets no page, just the window, so the page has to be set as its current
    // one.
    w->currentPage = page;
    ASSERT_NE(DOC_NewView(w, page), nullptr) << "a document window's page view";
    DOC_SetViewProperty(w, page, 18, reinterpret_cast<intptr_t>(layers_[1]));
    // Starting from the saved state makes sure that a mark found afterwards was set by the call
    // and not while the page was built.
    for (void* o : {page, static_cast<void*>(layers_[0]), static_cast<void*>(layers_[1])})
      ACL_SetState(doc_FileRecordOf(o), ACL_STATE_SAVED, 0);
    auto* list = reinterpret_cast<ComponentList*>(DOC_GetProperty(page, 113));
    ASSERT_NE(list, nullptr);
    ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
    COM_SetDirtyFlags(w, c.isNew);
    EXPECT_NE(ACL_IsState(doc_FileRecordOf(page), ACL_STATE_MODIFIED, 0), 0u);
    EXPECT_NE(ACL_IsState(&list->file, ACL_STATE_MODIFIED, 0), 0u);
    // Only the active edit layer tells new from modified. The page and its component list are
    // marked modified in both cases, and the raster layer stays saved.
    EXPECT_NE(ACL_IsState(doc_FileRecordOf(layers_[1]), c.layerState, 0), 0u);
    EXPECT_NE(ACL_IsState(doc_FileRecordOf(layers_[0]), ACL_STATE_SAVED, 0), 0u);
  }
  COM_SetDirtyFlags(nullptr, 1);  // nothing to mark
}

}  // namespace
