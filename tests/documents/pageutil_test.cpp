// Raster page utilities and the page services around them: turning a page
// or layer in a window, putting a computed layer on a page in place of its
// base raster, the next revision of a page as a new document, placing a
// utility's result (with a stand-in for the raster operation), the largest
// deskew angle against an independent evaluation, and the checks on clients'
// values before any file or page is touched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "../pipeline/load_support.h"
#include "doc_fixture.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex07.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the tests that make their pages by hand. It keeps two of the system's settings aside
// and puts them back, because the tests change them on the shared system object and a later test
// would otherwise take another branch.
class PageUtil : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The settings are read once the base fixture's SetUp is through, and TearDown writes them
    // back before the base fixture's own TearDown runs, so system_ is used only between the two.
    savedOverwrite_ = system_->overwriteRaster;
    savedRemove_ = system_->removeMergedLayers;
    // Result layers are named by a running count. Starting it afresh for each test lets a test
    // expect "Neues Raster 1" whatever ran before it.
    tsl_ResetResultNames();
  }
  void TearDown() override {
    tsl_SetUtilityOperation(nullptr);
    // Entry 26 goes back to the fixed value 3, not to a remembered one. Tests that pick between
    // overwriting and a next revision set it to 0 or 1.
    CFG_UIsetConfigure(26, 3);
    system_->overwriteRaster = savedOverwrite_;
    system_->removeMergedLayers = savedRemove_;
    DocTest::TearDown();
  }

  // A page of a document with the given layer kinds, each loaded, named
  // "L<i>.tif" in the test folder, extent as given.
  void* page(std::initializer_list<uint32_t> kinds, const Mer& extent = Mer{0, 999, 0, 1999}) {
    // A null parent makes the new node a root. The root is handed to the fixture with own(), and
    // the page below it is reached through the root, so callers do not destroy the page
    // themselves.
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    EXPECT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    // The page is looked up as the root's first child. The variable parent only serves as the
    // argument of the call above and is not read again.
    void* p = linkedChildren(root)[0];
    FileSpec empty{};
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, p), 0);
    int i = 0;
    for (uint32_t kind : kinds) {
      // Files are numbered in the order of the kinds: {DOC_LAYER_RASTER, 2} gives L0.tif for the
      // raster and L1.tif for the layer of kind 2. Tests use these names to tell an original layer
      // from a new one.
      FileSpec spec = specOf(dir_ / ("L" + std::to_string(i++) + ".tif"));
      auto* layer = static_cast<ElsData*>(DOC_CreateLayer("L", &spec, DOC_REF_LOADED, 0, kind, 1, 0));
      EXPECT_NE(layer, nullptr);
      // The layer is only marked as loaded. No raster header or data is attached here, so tests
      // that need pixels open a real file instead, see PageUtilLoaded.
      layer->loaded = 1;
      layer->extent = extent;
      // Each layer goes behind the last one, so the order on the page is the order of the list,
      // and layer(p, i) is the layer made from the i-th kind.
      EXPECT_EQ(OBJ_InsertObject(p, DOC_GetLastUndeletedChild(p), layer), 0);
    }
    return p;
  }

  // The page's view in a new reference window, its base raster the first
  // raster layer.
  PageViewData* view(void* p, DocwinData** windowOut = nullptr) {
    // Every call makes a new window, so two calls for the same page give two independent views.
    // The page is made the window's current one before the view is created.
    DocwinData* w = window(OBJCLASS_REF_DOCWIN);
    w->currentPage = p;
    auto* v = static_cast<PageViewData*>(DOC_NewView(w, p));
    EXPECT_NE(v, nullptr);
    // A base raster that the new view already has is kept. Otherwise the first raster layer is
    // taken; on a page without one, such as page({2}), this step leaves the pointer null, which
    // the tests of missing rasters rely on.
    if (v != nullptr && v->rasterRefLayer == nullptr)
      for (void* c : linkedChildren(p))
        if (static_cast<ElsData*>(c)->kind == DOC_LAYER_RASTER) {
          v->rasterRefLayer = c;
          break;
        }
    if (windowOut != nullptr) *windowOut = w;
    return v;
  }

  // The index is not checked against the number of layers, so callers must know the page has that
  // many.
  static ElsData* layer(void* p, size_t i) { return static_cast<ElsData*>(linkedChildren(p)[i]); }
  static std::vector<uint32_t> kinds(void* p) {
    std::vector<uint32_t> out;
    for (void* c : linkedChildren(p)) out.push_back(static_cast<ElsData*>(c)->kind);
    return out;
  }

  // A stand-in for the raster operation: a loaded raster layer as the
  // record's source layer.
  static int32_t standIn(MergeDocwinData* r, int32_t) {
    ++standInCalls;
    FileSpec spec{};
    std::strcpy(spec.name, "neu.tif");
    auto* l = static_cast<ElsData*>(DOC_CreateLayer("Neu", &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
    if (l == nullptr) return -1;
    // Without this mark TSL_PageOverwrite refuses the layer, which one row of the failure table
    // uses on purpose.
    l->loaded = 1;
    r->sourceLayer = l;
    return 0;
  }
  // Fails without making a layer. The error it leaves in the record comes from failingError, so
  // one function serves both the failure with an error of its own and the one without.
  static int32_t failing(MergeDocwinData* r, int32_t) {
    ++standInCalls;
    r->error = failingError;
    return -1;
  }
  static inline int standInCalls = 0;
  static inline int32_t failingError = 0;

  // Directory iteration has no fixed order. Sorting makes two listings equal exactly when the same
  // names are present, which is how the tests notice a temporary file left behind.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  int32_t savedOverwrite_ = 0;
  int32_t savedRemove_ = 0;
};

// Gives a record with its three links set, or null when none could be allocated. The caller
// destroys it with OBJ_DestroyObject; the page lives on after that, as several tests go on using
// it.
MergeDocwinData* newRecord(void* window, void* page, void* view) {
  MergeDocwinData* r = TSL_UtilInfoAlloc();
  if (r != nullptr) {
    r->window = window;
    r->page = page;
    r->view = view;
  }
  return r;
}

// Property 3 holds the page's rotation as 0 to 3. In the table direction 1 steps down, direction 2
// steps up and direction 3 goes half way round, each wrapping within four: {0, 1, 3} goes from 0
// down to 3, {3, 2, 0} from 3 up to 0, and {1, 3, 3} adds two.
TEST_F(PageUtil, RotatePageInEveryDirection) {
  void* p = page({DOC_LAYER_RASTER});
  DocwinData* w = nullptr;
  ASSERT_NE(view(p, &w), nullptr);
  // The members of MplRect run x0, x1, y0, y1, so this is a square from 0 to 403 both ways and not
  // two corner points.
  const MplRect display{0, 403, 0, 403};
  struct Case {
    int32_t from, direction, to;
  };
  const Case cases[] = {{0, 1, 3}, {3, 1, 2}, {2, 1, 1}, {1, 1, 0}, {0, 2, 1}, {1, 2, 2},
                        {3, 2, 0}, {0, 3, 2}, {1, 3, 3}, {2, 3, 0}, {3, 3, 1}};
  for (const Case& c : cases) {
    // The starting rotation is set for each row, so a wrong result in one row does not carry into
    // the next.
    DOC_SetViewProperty(w, p, 3, c.from);
    EXPECT_EQ(TSL_ObjectRotate(w, p, c.direction, &display), 0) << c.from << " " << c.direction;
    EXPECT_EQ(DOC_GetViewProperty(w, p, 3), c.to) << c.from << " " << c.direction;
  }
  // Directions and present rotations outside their ranges change nothing.
  DOC_SetViewProperty(w, p, 3, 1);
  // A refused direction must leave the rotation at 1. The extreme integers are there because
  // arithmetic on an unchecked direction could overflow or wrap back into the valid range.
  for (int32_t direction : {0, 4, -1, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(TSL_ObjectRotate(w, p, direction, &display), -1) << direction;
    EXPECT_EQ(DOC_GetViewProperty(w, p, 3), 1);
  }
  // A stored rotation outside 0 to 3 is refused even with a valid direction, and it stays as
  // stored; it is not brought back into range.
  for (int32_t rotation : {4, 7, -1}) {
    DOC_SetViewProperty(w, p, 3, rotation);
    EXPECT_EQ(TSL_ObjectRotate(w, p, 1, &display), -1) << rotation;
    EXPECT_EQ(DOC_GetViewProperty(w, p, 3), rotation);
  }
  DOC_SetViewProperty(w, p, 3, 0);
  EXPECT_EQ(TSL_ObjectRotate(nullptr, p, 1, &display), -1);
  EXPECT_EQ(TSL_ObjectRotate(w, nullptr, 1, &display), -1);
  EXPECT_EQ(TSL_ObjectRotate(w, p, 1, nullptr), -1);
  EXPECT_EQ(DOC_GetViewProperty(w, p, 3), 0);
  // Objects of other classes answer their class.
  void* list = own(OBJ_CreateList());
  // The return value has three meanings: 0 for done, -1 for bad arguments, and the object's class
  // for an object that is neither page nor layer. A caller that tests only for -1 would take this
  // answer for success.
  EXPECT_EQ(TSL_ObjectRotate(w, list, 1, &display), OBJCLASS_OBJ_LIST);
}

// For a layer the rotation lies in its map record. The code is the rotation, plus 4 when the page
// is mirrored: direction 1 from 0 gives 3, and with the mirror set 3 + 4 = 7.
TEST_F(PageUtil, RotateLayerSetsBothMapRotationsAndKeepsTheMirror) {
  void* p = page({DOC_LAYER_RASTER});
  DocwinData* w = nullptr;
  ASSERT_NE(view(p, &w), nullptr);
  ElsData* l = layer(p, 0);
  // Property 24 hands out the address of the view's own map as an integer. It is no copy: the test
  // resets the rotations through this pointer and reads the results back through it.
  auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(w, l, 24));
  ASSERT_NE(map, nullptr);
  const MplRect display{0, 403, 0, 403};
  struct Case {
    int32_t mirror, direction, code;
  };
  for (const Case& c : {Case{0, 1, 3}, Case{0, 2, 1}, Case{0, 3, 2}, Case{1, 1, 7}, Case{1, 2, 5}, Case{1, 3, 6}}) {
    // A turn starts from the present rotation, so all three are cleared to make each row start
    // from 0. The third, compRotation, must still be 0 after the turn.
    map->viewRotation = map->pageRotation = map->compRotation = 0;
    // The mirror is set on the page although the layer is what gets turned, so the rotation of a
    // layer has to look at its page's view as well.
    DOC_SetViewProperty(w, p, 4, c.mirror);
    EXPECT_EQ(TSL_ObjectRotate(w, l, c.direction, &display), 0);
    EXPECT_EQ(map->viewRotation, c.code) << c.mirror << " " << c.direction;
    EXPECT_EQ(map->pageRotation, c.code);
    EXPECT_EQ(map->compRotation, 0);
  }
}

TEST_F(PageUtil, OverwriteReplacesTheBaseRasterAndAddsAnEditLayer) {
  // With this setting on, an overwrite drops the layers that were merged into the result. Bit
  // 0x40000 of a layer's permissions tells which those are, so the two layers of kind 2 differ
  // only in that bit.
  system_->removeMergedLayers = 1;
  void* p = page({DOC_LAYER_RASTER, 2, 2});
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  ASSERT_NE(v, nullptr);
  layer(p, 1)->permissions |= 0x40000u;   // merged into results: goes
  layer(p, 2)->permissions &= ~0x40000u;  // kept
  ElsData* kept = layer(p, 2);
  SaveInfo* info = TSL_SaveInfoAlloc();
  ASSERT_NE(info, nullptr);
  FileSpec spec{};
  auto* result = static_cast<ElsData*>(DOC_CreateLayer("M", &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  info->resultLayer = result;
  info->page = p;
  info->window = w;
  // Not loaded yet: refused, still the caller's.
  EXPECT_EQ(TSL_PageSaveOverwrite(info), -1);
  // The release field tells who owns the result layer. At 1 the record does and TSL_SaveInfoFree
  // disposes of it; a successful overwrite sets it to 0, because the page then holds the layer.
  EXPECT_EQ(info->release, 1u);
  result->loaded = 1;
  // The properties are all set to 1 first, so that the zeros expected below show a reset by the
  // overwrite and not merely untouched defaults.
  for (int32_t property : {1, 2, 3, 4}) DOC_SetViewProperty(w, p, property, 1);
  ASSERT_EQ(TSL_PageSaveOverwrite(info), 0);
  EXPECT_EQ(info->release, 0u);
  for (int32_t property : {1, 2, 3, 4}) EXPECT_EQ(DOC_GetViewProperty(w, p, property), 0) << property;
  const auto children = linkedChildren(p);
  // Three remain of the original three plus two new ones: the result in place of the base raster,
  // the layer without the merged bit, and an edit layer at the end.
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0], result);
  EXPECT_EQ(children[1], kept);
  EXPECT_EQ(static_cast<ElsData*>(children[2])->kind, static_cast<uint32_t>(DOC_LAYER_EDIT));
  // The view must point at the new raster as well, since the one it referred to is no longer on
  // the page.
  EXPECT_EQ(v->rasterRefLayer, result);
  TSL_SaveInfoFree(info);  // the layer is the page's now
  EXPECT_EQ(linkedChildren(p).size(), 3u);
  // Missing parts of the record.
  SaveInfo* empty = TSL_SaveInfoAlloc();
  EXPECT_EQ(TSL_PageSaveOverwrite(empty), -1);
  EXPECT_EQ(TSL_PageSaveOverwrite(nullptr), -1);
  TSL_SaveInfoFree(empty);
}

TEST_F(PageUtil, UtilityResultTakesThePlaceOfTheBaseRaster) {
  void* p = page({DOC_LAYER_RASTER, 2});
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  ASSERT_NE(v, nullptr);
  MergeDocwinData* r = newRecord(w, p, v);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(standIn(r, 3), 0);
  void* made = r->sourceLayer;
  // The layer is taken off the record to try the call without one. Until it is put back, made is
  // the only pointer to it.
  r->sourceLayer = nullptr;
  // No source layer, or one not loaded: refused.
  EXPECT_EQ(TSL_PageOverwrite(p, r), -1);
  r->sourceLayer = made;
  static_cast<ElsData*>(made)->loaded = 0;
  EXPECT_EQ(TSL_PageOverwrite(p, r), -1);
  static_cast<ElsData*>(made)->loaded = 1;
  r->operation = 3;
  // The result is set beforehand, so the null expected after the call shows that the overwrite
  // clears the field.
  r->result = p;
  ASSERT_EQ(TSL_PageOverwrite(p, r), 0);
  EXPECT_EQ(r->result, nullptr);
  EXPECT_EQ(r->sourceLayer, nullptr);  // the page's now
  EXPECT_EQ(linkedChildren(p)[0], made);
  EXPECT_EQ(kinds(p), (std::vector<uint32_t>{DOC_LAYER_RASTER, 2, DOC_LAYER_EDIT}));
  OBJ_DestroyObject(r);
  // The record was destroyed after it had let go of the layer. If sourceLayer were not cleared by
  // the overwrite, the record and the page would both hold the same object.
  EXPECT_EQ(linkedChildren(p)[0], made);
}

TEST_F(PageUtil, NextRevisionHoldsTheResultAndTheOverlays) {
  void* p = page({DOC_LAYER_RASTER, 4, 6, 8, 2});
  // The two overlays get permissions that differ from each other in one bit, so a copy that fell
  // back to a default or mixed the two up would be noticed.
  layer(p, 1)->permissions = 0x3F4000u;
  layer(p, 2)->permissions = 0x7F4000u;
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  MergeDocwinData* r = newRecord(w, p, v);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(TSL_DocCreateNextRev(r), -1);  // no source layer yet
  ASSERT_EQ(standIn(r, 1), 0);
  ASSERT_EQ(TSL_DocCreateNextRev(r), 0);
  auto* node = static_cast<DasData*>(r->result);
  ASSERT_NE(node, nullptr);
  // The new node hangs below nothing, so it is the test's to destroy; the record only points at
  // it.
  EXPECT_EQ(OBJ_GetParent(node), nullptr);
  // The kind depends on what was carried over. Kinds 4 and 6 are copied and make a component list
  // page; kinds 8 and 2 are left out, which is why five layers on the page become three here.
  EXPECT_EQ(node->kind, static_cast<uint32_t>(DOC_KIND_COMPLIST_PAGE));
  EXPECT_EQ(node->file.referenceKind, DOC_REF_LOADED);
  EXPECT_EQ(node->file.referenceKindAtCreation, DOC_REF_FILE);
  auto* list = static_cast<ComponentList*>(node->componentList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->loaded, 1u);
  EXPECT_EQ(list->file.accessState & 0xF, ACL_STATE_SAVED);
  const auto children = linkedChildren(node);
  ASSERT_EQ(children.size(), 3u);
  auto* first = static_cast<ElsData*>(children[0]);
  // The node gets its own copy of the source layer. The record keeps the original, and the second
  // call further down depends on it still being there.
  EXPECT_NE(first, r->sourceLayer);
  EXPECT_EQ(first->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
  EXPECT_EQ(first->loaded, 1u);
  EXPECT_STREQ(first->file.fileName, "neu.tif");
  // The same index serves both pages only because the overlays stand directly behind the raster,
  // at places 1 and 2, in the old page as in the new.
  for (size_t i = 1; i < 3; ++i) {
    auto* overlay = static_cast<ElsData*>(children[i]);
    EXPECT_EQ(overlay->kind, layer(p, i)->kind);
    EXPECT_EQ(overlay->permissions, layer(p, i)->permissions);
    EXPECT_STREQ(overlay->file.fileName, layer(p, i)->file.fileName);
    // The raster is marked as loaded, but the overlays are references to their files, which keep
    // the names they have on the original page.
    EXPECT_EQ(overlay->file.referenceKind, DOC_REF_FILE);
  }
  // The page itself is untouched.
  EXPECT_EQ(kinds(p), (std::vector<uint32_t>{DOC_LAYER_RASTER, 4, 6, 8, 2}));
  OBJ_DestroyObject(node);
  // The node was destroyed just above, so the pointer is cleared before the record is used again;
  // it would otherwise refer to freed memory.
  r->result = nullptr;
  // Without overlays the new document keeps the raster page kind.
  void* plain = page({DOC_LAYER_RASTER, 8});
  r->page = plain;
  ASSERT_EQ(TSL_DocCreateNextRev(r), 0);
  EXPECT_EQ(static_cast<DasData*>(r->result)->kind, static_cast<uint32_t>(DOC_KIND_RASTER_PAGE));
  // Kind 8 does not count as an overlay, so only the raster is left and the node stays a plain
  // raster page.
  EXPECT_EQ(linkedChildren(r->result).size(), 1u);
  OBJ_DestroyObject(r->result);
  r->result = nullptr;
  // No page: nothing made.
  r->page = nullptr;
  EXPECT_EQ(TSL_DocCreateNextRev(r), -1);
  EXPECT_EQ(r->result, nullptr);
  OBJ_DestroyObject(r);
}

TEST_F(PageUtil, NextRevisionReleasesWhatItMadeWhenALayerCannotBeAdded) {
  void* p = page({DOC_LAYER_RASTER, 4, 6});
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  MergeDocwinData* r = newRecord(w, p, v);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(standIn(r, 1), 0);
  // The document manager refuses the second overlay of the new node.
  static int refused = 0;
  // The counter is static so that the captureless lambda can reach it. Its initialiser runs once
  // in the process, so it is set again here in case the test is repeated.
  refused = 0;
  ObjNeighbours refuse{};
  refuse.docInsertObject = [](void* parent, void* after, void* object) -> int32_t {
    // Only layers of kind 6 are refused. The raster and the overlay of kind 4 go on to
    // DOC_InsertObject, so the failure comes when the new node already holds layers that have to
    // be released.
    if (OBJ_GetClass(object) == OBJCLASS_LAYER && static_cast<ElsData*>(object)->kind == 6) {
      ++refused;
      return -1;
    }
    return DOC_InsertObject(parent, after, object);
  };
  obj_SetNeighbours(&refuse);
  EXPECT_EQ(TSL_DocCreateNextRev(r), -1);
  // The table is a local variable of this test, so it is taken out again before it goes out of
  // scope, and before the clean-up works with objects.
  obj_SetNeighbours(nullptr);
  // Exactly one refusal means that the first failure ended the work and the insertion was not
  // tried again.
  EXPECT_EQ(refused, 1);
  // Nothing kept: the new node and its layers are gone (the leak checker
  // sees what would stay).
  EXPECT_EQ(r->result, nullptr);
  EXPECT_EQ(kinds(p), (std::vector<uint32_t>{DOC_LAYER_RASTER, 4, 6}));
  OBJ_DestroyObject(r);
}

TEST_F(PageUtil, RasterUtilityOverwritesWithAnUndoCopy) {
  system_->overwriteRaster = 1;
  void* p = page({DOC_LAYER_RASTER, 2});
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  ElsData* base = layer(p, 0);
  // The record comes without a view. TSL_RasterUtility looks up the window's view of the page
  // itself, as the check of r->view below shows.
  MergeDocwinData* r = newRecord(w, p, nullptr);
  ASSERT_NE(r, nullptr);
  tsl_SetUtilityOperation(&PageUtil::standIn);
  standInCalls = 0;
  ASSERT_EQ(TSL_RasterUtility(w, r, 3), 0);
  EXPECT_EQ(standInCalls, 1);
  EXPECT_EQ(r->operation, 3);
  // The record was made without a hint, and the utility fills in 2. A hint set by the caller is
  // kept: the next revision test passes 256 and finds it unchanged.
  EXPECT_EQ(r->colourHint, 2);
  EXPECT_EQ(r->view, v);
  EXPECT_EQ(r->sourceLayer, nullptr);
  const auto children = linkedChildren(p);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_NE(children[0], base);
  EXPECT_STREQ(static_cast<ElsData*>(children[0])->file.fileName, "neu.tif");
  EXPECT_EQ(kinds(p), (std::vector<uint32_t>{DOC_LAYER_RASTER, 2, DOC_LAYER_EDIT}));
  EXPECT_NE(static_cast<DasData*>(p)->undoCopy, nullptr);
  // Undo gives the page its former layers back.
  ASSERT_EQ(TSL_PageUtilUndo(p), 0);
  EXPECT_EQ(kinds(p), (std::vector<uint32_t>{DOC_LAYER_RASTER, 2}));
  // The edit layer added by the overwrite is gone and the first layer is the original again, known
  // by its file name and not by its address.
  EXPECT_STREQ(layer(p, 0)->file.fileName, "L0.tif");
  OBJ_DestroyObject(r);
}

TEST_F(PageUtil, RasterUtilityMakesTheNextRevision) {
  system_->overwriteRaster = 0;
  // Both settings are switched together here, and the failure table does the same, so these tests
  // choose the path by the pair and not by either one alone.
  CFG_UIsetConfigure(26, 0);
  void* p = page({DOC_LAYER_RASTER, 4});
  DocwinData* w = nullptr;
  view(p, &w);
  const auto before = linkedChildren(p);
  MergeDocwinData* r = newRecord(w, p, nullptr);
  ASSERT_NE(r, nullptr);
  r->colourHint = 256;
  tsl_SetUtilityOperation(&PageUtil::standIn);
  ASSERT_EQ(TSL_RasterUtility(w, r, 1), 0);
  EXPECT_EQ(r->colourHint, 256);
  EXPECT_EQ(r->result, nullptr);  // handed to the frame and let go
  // The lists hold pointers, so equality means the very same layers in the same order. On this
  // path the page is not altered, which is also why no undo copy is expected.
  EXPECT_EQ(linkedChildren(p), before);
  EXPECT_EQ(static_cast<DasData*>(p)->undoCopy, nullptr);
  OBJ_DestroyObject(r);
}

// Each row stops the utility at another step: the operation itself, the undo copy, the overwrite,
// or the making of the next revision. The message number tells which step failed.
TEST_F(PageUtil, RasterUtilityFailuresShowTheirMessages) {
  void* p = page({DOC_LAYER_RASTER});
  DocwinData* w = nullptr;
  view(p, &w);
  struct Case {
    const char* what;
    int32_t overwrite;
    TslUtilityOperation operation;
    int32_t error;
    bool pageIsLayer, noPage, unloaded;
    int32_t result;
    uint32_t message;  // 0: none shown
  };
  // The first two rows differ only in the error left in the record. With 0 the utility shows
  // message 134 and returns -1; with 7 it shows nothing and returns 0, so a caller cannot take 0
  // to mean that a result was made.
  const Case cases[] = {
      {"operation fails", 1, &PageUtil::failing, 0, false, false, false, -1, 134},
      {"operation fails with its error", 1, &PageUtil::failing, 7, false, false, false, 0, 0},
      {"undo copy fails", 1, &PageUtil::standIn, 0, true, false, false, -1, 15},
      {"overwrite fails", 1, &PageUtil::standIn, 0, false, false, true, -1, 13},
      {"next revision fails", 0, &PageUtil::standIn, 0, false, true, false, -1, 173},
  };
  for (const Case& c : cases) {
    // Every row sets all that steers the utility, since these values are global and would
    // otherwise carry over from the row before.
    system_->overwriteRaster = c.overwrite;
    CFG_UIsetConfigure(26, c.overwrite);
    failingError = c.error;
    tsl_SetUtilityOperation(c.operation);
    if (c.unloaded)
      tsl_SetUtilityOperation([](MergeDocwinData* r, int32_t op) {
        const int32_t rc = standIn(r, op);
        static_cast<ElsData*>(r->sourceLayer)->loaded = 0;
        return rc;
      });
    // A layer in the page's place makes the undo copy fail. A null page lets the operation run and
    // fails only when the next revision is made.
    MergeDocwinData* r = newRecord(w, c.pageIsLayer ? static_cast<void*>(layer(p, 0)) : c.noPage ? nullptr : p,
                                   nullptr);
    ASSERT_NE(r, nullptr);
    // Boxes are counted as a difference because the count runs on from row to row.
    const int before = plat_MessageBoxCount();
    EXPECT_EQ(TSL_RasterUtility(w, r, 3), c.result) << c.what;
    if (c.message == 0) {
      EXPECT_EQ(plat_MessageBoxCount(), before) << c.what;
    } else {
      EXPECT_EQ(plat_MessageBoxCount(), before + 1) << c.what;
      // The box may hold more than the message, so the text is searched for and not compared as a
      // whole.
      EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(message(c.message)), std::string::npos)
          << c.what << ": " << plat_LastMessageBoxText(0);
    }
    // The page is shared by all rows, so it must come out of every failure with its single raster,
    // also when the overwrite was already under way.
    EXPECT_EQ(kinds(p), (std::vector<uint32_t>{DOC_LAYER_RASTER})) << c.what;
    OBJ_DestroyObject(r);
  }
  // Unknown operations fail as the utilities do.
  tsl_SetUtilityOperation(nullptr);
  for (int32_t operation : {0, 6, -1, INT32_MAX}) {
    MergeDocwinData* r = newRecord(w, p, nullptr);
    EXPECT_EQ(TSL_RasterUtility(w, r, operation), -1) << operation;
    OBJ_DestroyObject(r);
  }
  EXPECT_EQ(TSL_RasterUtility(w, nullptr, 1), -1);
}

// The largest deskew angle against python's evaluation of the same steps:
// one-degree steps until the page's edge moves 1800 pixels, back one and
// 0.05-degree steps, then back while the turned page is wider than 65500.
TEST_F(PageUtil, LargestDeskewAngleMatchesAnIndependentEvaluation) {
  TARVEX_REQUIRE_TOOL("/usr/bin/python3");
  // Extents are in 1/1200 inch and are turned into pixels at 200 dpi, so 102000 becomes 17000. The
  // list sits around the limits: 60 by 10800 gives 10 by 1800 pixels, just over the size that
  // needs a search; 393000 gives exactly 65500; 400000 gives 66667, too wide even unturned, so the
  // search walks back past zero to a negative angle.
  const Mer extents[] = {
      {0, 5000, 0, 5000},       {0, 102000, 0, 81000},  {0, 60000, 0, 80000}, {0, 60, 0, 10800},
      {0, 400000, 0, 1000},     {0, 12000, 0, 12000},   {0, 1000, 0, 600000}, {0, 10799, 0, 1},
      {0, 393000, 0, 393000},   {0, 2147483000, 0, 2147483000},
  };
  // A page whose diagonal is under 1800 pixels may turn freely and gets 90, cut to 10. Otherwise
  // coarse steps find the first degree that moves the edge too far and fine steps repeat the last
  // degree. The result is one fine step less than the angle found.
  std::vector<std::string> argv{"/usr/bin/python3", "-c", R"(
import math, sys
def largest(w, h):
    if w * w + h * h <= 3239999.0:
        r = 90.0
    else:
        moved = lambda a: w * math.sin(a) + h * (1.0 - math.cos(a)) >= 1800.0
        one = 1.0 * math.pi / 180.0
        step = 0.05 * math.pi / 180.0
        a = 0.0
        while not moved(a) and a <= 1.57:
            a += one
        if a > 1.57:
            r = 90.0
        else:
            a -= one
            while not moved(a):
                a += step
            while h * math.sin(a) + w * math.cos(a) > 65500.0 and a > -1.57:
                a -= step
            r = (a - step) * 180.0 / math.pi
    return min(r, 10.0)
args = sys.argv[1:]
for i in range(0, len(args), 2):
    print(repr(largest(float(args[i]), float(args[i + 1]))))
)"};
  std::vector<double> ours;
  for (const Mer& e : extents) {
    void* p = page({DOC_LAYER_RASTER}, e);
    PageViewData* v = view(p);
    ASSERT_NE(v, nullptr);
    double largest = -1.0;
    ASSERT_EQ(TSL_PageDeskewMaxAngle(p, &largest, v), 0);
    ours.push_back(largest);
    // The script gets the extent that the view reports, not the one from the list, so both
    // calculations start from the same rectangle.
    const auto* extent = reinterpret_cast<const MplRect*>(DOC_GetViewProperty(v, p, 39));
    ASSERT_NE(extent, nullptr);
    char w[64];
    char h[64];
    // The ends are widened to double before subtracting, so extents near the integer limit cannot
    // overflow. Seventeen significant digits bring a double through text unchanged, which the
    // tolerance of 1e-9 needs.
    std::snprintf(w, sizeof w, "%.17g", (static_cast<double>(extent->x1) - extent->x0) * 200 / 1200.0);
    std::snprintf(h, sizeof h, "%.17g", (static_cast<double>(extent->y1) - extent->y0) * 200 / 1200.0);
    // Width then height for each extent: the script reads its arguments in pairs and prints one
    // line a pair, in the order of ours.
    argv.push_back(w);
    argv.push_back(h);
  }
  const auto run = tarvex::test::runTool(argv, {.keepStderr = true});
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  for (size_t i = 0; i < ours.size(); ++i) {
    double expected = 0.0;
    ASSERT_TRUE(lines >> expected) << i;
    EXPECT_NEAR(ours[i], expected, 1e-9) << "extent " << extents[i].xmax << " x " << extents[i].ymax;
    EXPECT_LE(ours[i], 10.0);
  }
  // A large page: below the full ten degrees; 10.02 is refused there.
  EXPECT_LT(ours[1], 10.0);
  // Worked for 17000 by 13500 pixels: 5 degrees moves the edge about 1533 and 6 degrees about
  // 1851, so the fine steps start at 5. They pass 1800 at 5.85, and one step back gives about 5.8.
  EXPECT_GT(ours[1], 1.0);
}

TEST_F(PageUtil, LargestDeskewAngleNeedsItsArguments) {
  void* p = page({DOC_LAYER_RASTER});
  PageViewData* v = view(p);
  double largest = 0.0;
  EXPECT_EQ(TSL_PageDeskewMaxAngle(p, nullptr, v), -1);
  EXPECT_EQ(TSL_PageDeskewMaxAngle(p, &largest, nullptr), -1);
  // A page without layers has no base raster to measure, so the call fails although all its
  // arguments are given.
  void* bare = page({});
  PageViewData* bareView = view(bare);
  EXPECT_EQ(TSL_PageDeskewMaxAngle(bare, &largest, bareView), -1);
}

TEST_F(PageUtil, MeasurementsWithoutABaseRaster) {
  void* p = page({2});
  PageViewData* v = view(p);
  double angle = 5.0;
  EXPECT_EQ(TSL_PageDeskewGuess(&angle, 10.0, v), -1);
  // The failed guess still writes its output: the 5.0 set before the call has become 0.0. A caller
  // that overlooks the return value gets no turn at all.
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(TSL_PageDeskewGuess(nullptr, 10.0, v), -1);
  EXPECT_EQ(TSL_PageDeskewGuess(&angle, 10.0, nullptr), -1);
  uint32_t range[4] = {1, 2, 3, 4};
  EXPECT_EQ(TSL_PageAutoCropRange(nullptr, v), -1);
  (void)range;
}

TEST_F(PageUtil, MergeAndRasterCheckTheirRecords) {
  void* p = page({DOC_LAYER_RASTER, 2});
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  const auto before = linkedChildren(p);
  struct Case {
    const char* what;
    bool view, page;
    int32_t xres, yres;
  };
  // Each row spoils one thing and leaves the rest valid, so a refusal can be put down to that one.
  // The largest integers would overflow a raster size calculated from them without a check.
  for (const Case& c : {Case{"no view", false, true, 200, 200}, Case{"no page", true, false, 200, 200},
                        Case{"no resolution", true, true, 0, 200}, Case{"negative", true, true, -200, -200},
                        Case{"huge", true, true, INT32_MAX, INT32_MAX}}) {
    MergeDocwinData* r = newRecord(w, c.page ? p : nullptr, c.view ? v : nullptr);
    r->xResolution = c.xres;
    r->yResolution = c.yres;
    EXPECT_EQ(TSL_PageMerge(r), -1) << c.what;
    // The same record serves both calls. That works because a refused merge leaves no source layer
    // in it, as is checked next.
    EXPECT_EQ(TSL_PageRaster(r), -1) << c.what;
    EXPECT_EQ(r->sourceLayer, nullptr);
    OBJ_DestroyObject(r);
  }
  void* bare = page({});
  // The resolution is valid here and both links are set, so what is refused is the page without
  // layers.
  MergeDocwinData* r = newRecord(w, bare, view(bare));
  r->xResolution = r->yResolution = 200;
  EXPECT_EQ(TSL_PageMerge(r), -1);
  EXPECT_EQ(TSL_PageRaster(r), -1);
  OBJ_DestroyObject(r);
  EXPECT_EQ(TSL_PageMerge(nullptr), -1);
  EXPECT_EQ(TSL_PageRaster(nullptr), -1);
  EXPECT_EQ(linkedChildren(p), before);
}

// A page opened from a G4 TIFF that pnmtotiff made of an ImageMagick
// drawing (200 dpi), shown in a window: its page node and view.
struct OpenedPage {
  void* page = nullptr;
  DocwinData* window = nullptr;
  PageViewData* view = nullptr;
  ElsData* base = nullptr;
};

class PageUtilLoaded : public PageUtil {
 protected:
  // Draws, converts and opens, and returns false as soon as a step fails, so callers must stop on
  // false: the struct may then be filled only in part. The size of 240 by 160 pixels at 200 dpi is
  // what later checks count on.
  bool openDrawing(OpenedPage& o, const std::string& draw = "rectangle 20,20 120,60") {
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw", draw,
                               "-monochrome", dir_ / "in.pbm"})
            .status != 0)
      return false;
    if (tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "200", "-yresolution", "200", dir_ / "in.pbm"},
                              {.stdoutPath = dir_ / "in.tif"})
            .status != 0)
      return false;
    void* p = open(dir_ / "in.tif");
    // The opened object may be a level or more above the page. The loop goes down by first
    // children until the next one is a layer or there is none, and the limit of four keeps an
    // unexpected tree from holding it up.
    for (int guard = 0; p != nullptr && guard < 4; ++guard) {
      void* c = OBJ_GetFirstChild(p);
      if (c == nullptr || OBJ_GetClass(c) == OBJCLASS_LAYER) break;
      p = c;
    }
    if (p == nullptr) return false;
    o.page = p;
    o.view = view(p, &o.window);
    if (o.view == nullptr) return false;
    o.base = static_cast<ElsData*>(o.view->rasterRefLayer);
    if (o.base == nullptr) return false;
    // Opening may leave the raster unread. The tests need the map and the pixels, so the layer is
    // loaded unless header and data are both there.
    if (o.base->rasterHeader == nullptr || o.base->dataObject == nullptr) DOC_LoadAllData(o.base);
    return o.base->rasterHeader != nullptr && o.base->dataObject != nullptr;
  }
};

// The region of a page written through the preference format (3: G4 TIFF)
// and read back by libtiff's tools. Without a window the region is written
// at the default layer resolution (200 dpi, the drawing's own): the
// drawing's pixels under the region.
TEST_F(PageUtilLoaded, RegionIsWrittenAsViewed) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  TARVEX_REQUIRE_TOOL("tifftopnm");
  OpenedPage o;
  // The line runs out to column 230 while the region ends at 209, so the region cuts through a
  // shape and does not only trim white margin.
  ASSERT_TRUE(openDrawing(o, "rectangle 20,20 120,60 line 150,100 230,150"));
  auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, o.base, 24));
  ASSERT_NE(map, nullptr);
  // Both ends belong to the region: columns 10 to 209 are 200 pixels and rows 10 to 139 are 130.
  // The call takes page units, so the pixels are converted through the raster's own map.
  const MplRect pixels{10, 209, 10, 139};
  MplRect region{};
  ASSERT_EQ(MPL_COMPtoPAGE(&pixels, &region, map), 0);
  const std::string target = dir_ / "region.tif";
  ASSERT_TRUE(tarvex::test::writeFile(target, "old contents"));
  const FileSpec spec = specOf(target);
  ASSERT_EQ(TSL_PrepareRegionForOCR(nullptr, o.page, &region, 3, &spec), 0);
  const tarvex::test::ToolResult info = tarvex::test::runTool({"tiffinfo", target});
  ASSERT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
  ASSERT_EQ(tarvex::test::runTool({"tifftopnm", target}, {.stdoutPath = dir_ / "region.pbm"}).status, 0);
  const loadtest::Image written = loadtest::FromPnm(dir_ / "region.pbm");
  const loadtest::Image drawing = loadtest::FromPnm(dir_ / "in.pbm");
  ASSERT_EQ(drawing.width, 240);
  // The written raster is the drawing's pixels under the region, give or
  // take a pixel along the region's edges.
  EXPECT_NEAR(written.width, pixels.x1 - pixels.x0 + 1, 2);
  EXPECT_NEAR(written.height, pixels.y1 - pixels.y0 + 1, 2);
  // Region edges fall between pixels: the best of the alignments within one
  // pixel must match.
  size_t best = SIZE_MAX, black = 0;
  std::string where;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      loadtest::Image expected;
      expected.width = written.width;
      expected.height = written.height;
      size_t ink = 0;
      for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
          // The region starts at 10, so even a shift of -1 begins at 9 and no coordinate is
          // negative. Only the far edges need a check; anything past them counts as white.
          const int sx = x + pixels.x0 + dx, sy = y + pixels.y0 + dy;
          const uint8_t v = sx < drawing.width && sy < drawing.height ? drawing.at(sx, sy) : 0;
          expected.px.push_back(v);
          ink += v;
        }
      const size_t d = loadtest::Differences(written, expected);
      if (d < best) {
        best = d;
        black = ink;
        where = loadtest::FirstDifference(written, expected);
      }
    }
  // The minimum keeps a blank picture from passing. The rectangle alone has about 101 by 41 black
  // pixels, some 4100, which lets about 80 pixels differ.
  ASSERT_GT(black, 300u);
  EXPECT_LE(best, black / 50) << where;
}

// A write that fails part-way leaves the old file as it was and no
// temporary file beside it.
TEST_F(PageUtilLoaded, FailedRegionWriteLeavesTheOldFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  OpenedPage o;
  ASSERT_TRUE(openDrawing(o));
  auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, o.base, 24));
  ASSERT_NE(map, nullptr);
  const MplRect pixels{0, 239, 0, 159};
  MplRect region{};
  ASSERT_EQ(MPL_COMPtoPAGE(&pixels, &region, map), 0);
  const std::string target = dir_ / "region.tif";
  ASSERT_TRUE(tarvex::test::writeFile(target, "old contents"));
  const FileSpec spec = specOf(target);
  // The listing is taken with the target already in place, so it holds for the failures as well as
  // for the final success, which replaces the file and adds no name.
  const auto files = folder();
  for (int n : {1, 2, 3}) {
    // Failing the first, second and third write in turn breaks off the output at different points,
    // some after data has already been written.
    plat_FailNthWrite(n);
    EXPECT_EQ(TSL_PrepareRegionForOCR(o.window, o.page, &region, 3, &spec), -1) << "write " << n;
    // The failure is switched off before the checks, so that it cannot hit a write made outside
    // the call under test.
    plat_FailNthWrite(0);
    EXPECT_EQ(tarvex::test::readFile(target), "old contents") << "write " << n;
    EXPECT_EQ(folder(), files) << "write " << n;  // no temporary file left
  }
  // The same region with writes working replaces the file.
  ASSERT_EQ(TSL_PrepareRegionForOCR(o.window, o.page, &region, 3, &spec), 0);
  EXPECT_NE(tarvex::test::readFile(target), "old contents");
  EXPECT_EQ(folder(), files);
}

TEST_F(PageUtilLoaded, ResultLayersOfTwoMergesCount) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  OpenedPage o;
  ASSERT_TRUE(openDrawing(o));
  std::vector<std::string> names;
  // The record and its layer are destroyed before the second round, yet the second name is counted
  // on: the number comes from the running count and not from the layers present.
  for (int k = 0; k < 2; ++k) {
    MergeDocwinData* r = newRecord(o.window, o.page, o.view);
    ASSERT_NE(r, nullptr);
    r->xResolution = r->yResolution = 200;
    ASSERT_EQ(TSL_PageMerge(r), 0) << k;
    auto* made = static_cast<ElsData*>(r->sourceLayer);
    ASSERT_NE(made, nullptr);
    names.push_back(made->name);
    // Merging at 200 dpi, the drawing's own resolution, keeps its pixel size. Another resolution
    // would scale it.
    EXPECT_EQ(RSL_GetWidth(made->dataObject), 240);
    EXPECT_EQ(RSL_GetLength(made->dataObject), 160);
    OBJ_DestroyObject(r);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Neues Raster 1", "Neues Raster 2"}));
}

// The caller's process control (property 30 of the record) decides whether
// a merge of the page's single raster undoes that raster's rotation: with
// its flag clear, or no process control, the rotation is undone and the
// record records none (-1); with the flag set nothing is undone and the
// record's rotation is 0.
TEST_F(PageUtilLoaded, ProcessControlFlagKeepsTheRastersRotation) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  OpenedPage o;
  ASSERT_TRUE(openDrawing(o));
  struct Case {
    bool control;
    int32_t flag;
    int32_t rotation;
  };
  for (const Case& c : {Case{true, 1, 0}, Case{true, 0, -1}, Case{false, 0, -1}}) {
    SCOPED_TRACE(testing::Message() << c.control << " " << c.flag);
    MergeDocwinData* r = newRecord(o.window, o.page, o.view);
    ASSERT_NE(r, nullptr);
    // The control lives for one round of the loop and the record only points at it, so the record
    // is destroyed before the round ends.
    ProcessControl control{c.flag, {}};
    if (c.control) r->processControl = &control;
    // The property returns the pointer as an integer, and 0 when the caller has set no process
    // control.
    EXPECT_EQ(DOC_GetProperty(r, 30), c.control ? reinterpret_cast<intptr_t>(&control) : 0);
    r->xResolution = r->yResolution = 200;
    ASSERT_EQ(TSL_PageMerge(r), 0);
    EXPECT_EQ(r->rotation, c.rotation);
    auto* made = static_cast<ElsData*>(r->sourceLayer);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RSL_GetWidth(made->dataObject), 240);
    EXPECT_EQ(RSL_GetLength(made->dataObject), 160);
    OBJ_DestroyObject(r);
  }
}

TEST_F(PageUtilLoaded, MergesBeforeDeskewingAPageWithVectorElements) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  OpenedPage o;
  ASSERT_TRUE(openDrawing(o));
  // Without elements the base raster is deskewed as it is: no merge.
  EXPECT_EQ(tsl_PageLayerTest(o.page, nullptr), 0);
  // A vector layer over the raster with one line where the drawing is white.
  auto* vector = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
  ASSERT_NE(vector, nullptr);
  ASSERT_EQ(OBJ_InsertObject(o.page, DOC_GetLastUndeletedChild(o.page), vector), 0);
  auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, o.base, 24));
  ASSERT_NE(map, nullptr);
  // The vector layer takes over the raster's map, so that coordinates worked out from the raster's
  // pixels fall on the same spots in both layers.
  DOC_SetViewProperty(nullptr, vector, 37, reinterpret_cast<intptr_t>(map));
  vector->permissions |= 0x40000;  // taken into merges
  // The whole drawing is taken from pixels to the element coordinates in two conversions. The
  // line's ends are then set as fractions of that rectangle, so no scale has to be known here.
  const MplRect pixels{0, 239, 0, 159};
  MplRect work{}, xwork{};
  ASSERT_EQ(MPL_COMPtoWORK(&pixels, &work, map), 0);
  MPL_WORKtoXWORK(&work, &xwork);
  auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
  const int32_t y = xwork.y0 + (xwork.y1 - xwork.y0) * 3 / 4;  // row 120
  // A tenth and nine tenths of 240 columns are 24 and 216, and three quarters of 160 rows is 120.
  // The rectangle ends at row 60, so nothing else is drawn there.
  line->start = {xwork.x0 + (xwork.x1 - xwork.x0) / 10, y};
  line->end = {xwork.x0 + (xwork.x1 - xwork.x0) * 9 / 10, y};
  line->colour = 0x0000FF;
  // Stored as the editing tools store an element: the layer's root group
  // takes in its extent.
  ASSERT_EQ(EEL_StoreObject(eel_GetEdtDesc(vector)->root, &line->hdr, map), 0);
  // The stored element changes the answer from 0 to 1: the page now has to be merged before it is
  // deskewed.
  ASSERT_EQ(tsl_PageLayerTest(o.page, nullptr), 1);
  // The window shows both layers with their own maps.
  for (ElsData* l : {o.base, vector}) {
    // A view is made only where the window has none. The map is then copied by value, so each view
    // has its own and a later change to one leaves the other alone.
    if (DOC_GetView(o.window, l) == nullptr) DOC_NewView(o.window, l);
    auto* shown = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(o.window, l, 24));
    ASSERT_NE(shown, nullptr);
    *shown = *map;
    DOC_SetViewProperty(o.window, l, 11, 1);
  }
  MergeDocwinData* r = newRecord(o.window, o.page, o.view);
  ASSERT_NE(r, nullptr);
  // An angle of 0 leaves the picture where it is, so the pixel checks below can use the drawing's
  // own rows and columns.
  r->angle = 0.0f;
  EXPECT_EQ(vector->extent.xmin, DOC_MER_EMPTY) << "no extent is given to the layer";
  ASSERT_EQ(TSL_PageDeskew(r), 0);
  // The merge took the layer's extent from its elements: the line's.
  MplRect lineWork{}, linePage{};
  // The stored line's bounds go back to page units through the same map, to be compared with the
  // extent that the merge gave the layer.
  const MplRect lineX{line->mer.xmin, line->mer.xmax, line->mer.ymin, line->mer.ymax};
  MPL_XWORKtoWORK(&lineX, &lineWork);
  MPL_WORKtoPAGE(&lineWork, &linePage, map);
  EXPECT_EQ(vector->extent.xmin, linePage.x0);
  EXPECT_EQ(vector->extent.xmax, linePage.x1);
  EXPECT_EQ(vector->extent.ymin, linePage.y0);
  EXPECT_EQ(vector->extent.ymax, linePage.y1);
  auto* made = static_cast<ElsData*>(r->sourceLayer);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->dataObject, o.base->dataObject);
  const int32_t w = RSL_GetWidth(made->dataObject), h = RSL_GetLength(made->dataObject);
  EXPECT_NEAR(w, 240, 2);
  EXPECT_NEAR(h, 160, 2);
  // The merged page is what was deskewed: a new raster of the page's size
  // with the drawing in it.
  const loadtest::Image out = loadtest::ReadRaster(made->dataObject);
  ASSERT_EQ(out.width, w);
  int rectangle = 0;
  // Row 40 lies within the rectangle's rows 20 to 60, and columns 30 to 109 within its width. All
  // 80 should be black; five may be missing.
  for (int x = 30; x < 110; ++x) rectangle += out.at(x, 40);
  EXPECT_GE(rectangle, 75) << "the raster is there too";
  // The line drawn from the layer's elements alone (no extent was given to
  // the layer): row 120 from column 24 to 216, where the drawing is white.
  int drawn = 0;
  for (int x = 30; x < 210; ++x) {
    int inked = 0;
    // The line may land a row off through rounding, so a column counts as inked when row 119, 120
    // or 121 is black. Of 180 columns 170 must be.
    for (int dy = -1; dy <= 1; ++dy) inked |= out.at(x, 120 + dy);
    drawn += inked;
  }
  EXPECT_GE(drawn, 170) << "the vector layer's line is merged";

  OBJ_DestroyObject(r);
}

TEST_F(PageUtil, RegionToFileChecksItsRegion) {
  void* p = page({DOC_LAYER_RASTER});
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  const std::string target = dir_ / "region.tif";
  ASSERT_TRUE(tarvex::test::writeFile(target, "old contents"));
  const FileSpec spec = specOf(target);
  const auto files = folder();
  // In turn: no width, no height, ends swapped across, ends swapped down, and a pair whose
  // difference does not fit into 32 bits. The last one has to be caught by comparing the ends, not
  // by subtracting them.
  for (const MplRect& rect : {MplRect{5, 5, 0, 10}, MplRect{0, 10, 7, 7}, MplRect{10, 0, 0, 10},
                              MplRect{0, 10, 10, 0}, MplRect{INT32_MAX, INT32_MIN, 0, 10}}) {
    EXPECT_EQ(TSL_PrepareRegionForOCR(w, p, &rect, 2, &spec), -1);
  }
  EXPECT_EQ(TSL_PrepareRegionForOCR(w, p, nullptr, 2, &spec), -1);
  EXPECT_EQ(TSL_PrepareRegionForOCR(w, nullptr, nullptr, 2, &spec), -1);
  // With a usable region, the refusals that follow come from the missing file specification or the
  // unknown format.
  const MplRect good{0, 1000, 0, 1000};
  EXPECT_EQ(TSL_PrepareRegionForOCR(w, p, &good, 2, nullptr), -1);
  // An unknown preference format writes nothing.
  EXPECT_EQ(TSL_PrepareRegionForOCR(w, p, &good, 0, &spec), -1);
  EXPECT_EQ(TSL_PrepareRegionForOCR(w, p, &good, 9999, &spec), -1);
  EXPECT_EQ(TSL_RegionToFile(p, v, &good, 1, 2, nullptr), -1);
  EXPECT_EQ(tarvex::test::readFile(target), "old contents");
  EXPECT_EQ(folder(), files);
}

TEST_F(PageUtil, MergeSaveChecksItsRecord) {
  void* p = page({DOC_LAYER_RASTER});
  DocwinData* w = nullptr;
  view(p, &w);
  const std::string target = dir_ / "merged.tif";
  ASSERT_TRUE(tarvex::test::writeFile(target, "old contents"));
  const auto files = folder();
  struct Case {
    const char* what;
    bool page, window, directory, name;
    int32_t xres, yres;
  };
  // Each row lacks or spoils one field of an otherwise complete record. The target named by the
  // record already exists, so a check made too late would show as a changed file.
  for (const Case& c : {Case{"no page", false, true, true, true, 200, 200},
                        Case{"no window", true, false, true, true, 200, 200},
                        Case{"no directory", true, true, false, true, 200, 200},
                        Case{"no name", true, true, true, false, 200, 200},
                        Case{"no resolution", true, true, true, true, 0, 200},
                        Case{"negative resolution", true, true, true, true, 200, -1},
                        Case{"huge resolution", true, true, true, true, INT32_MAX, 200}}) {
    SaveInfo* info = TSL_SaveInfoAlloc();
    info->page = c.page ? p : nullptr;
    info->window = c.window ? w : nullptr;
    // Directory and name are filled in only when the row asks for them; otherwise they stay as the
    // allocation left them.
    if (c.directory) std::strcpy(info->directory, dir_.path().c_str());
    if (c.name) std::strcpy(info->fileName, "merged.tif");
    info->xResolution = c.xres;
    info->yResolution = c.yres;
    info->format = 1;
    EXPECT_EQ(TSL_PageMergeSave(info), -1) << c.what;
    EXPECT_EQ(info->resultLayer, nullptr) << c.what;
    TSL_SaveInfoFree(info);
  }
  EXPECT_EQ(TSL_PageMergeSave(nullptr), -1);
  EXPECT_EQ(tarvex::test::readFile(target), "old contents");
  EXPECT_EQ(folder(), files);
}

// A page opened from a G4 TIFF whose file cannot be written as asked: the
// old target stays as it was and no temporary file is left beside it.
TEST_F(PageUtil, FailedMergeSaveLeavesTheOldFile) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makePbm("in.pbm", 64, 32));
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "200", "-yresolution", "200", dir_ / "in.pbm"}, {.stdoutPath = dir_ / "in.tif"}).status, 0);
  void* doc = open(dir_ / "in.tif");
  ASSERT_NE(doc, nullptr);
  void* p = doc;
  // Walks down from the opened object to the node whose first child is a layer, which is the page.
  // At most four levels are tried.
  for (int guard = 0; guard < 4; ++guard) {
    void* c = OBJ_GetFirstChild(p);
    if (c == nullptr || OBJ_GetClass(c) == OBJCLASS_LAYER) break;
    p = c;
  }
  ASSERT_NE(OBJ_GetFirstChild(p), nullptr);
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  ASSERT_NE(v, nullptr);
  auto* base = static_cast<ElsData*>(v->rasterRefLayer);
  ASSERT_NE(base, nullptr);
  const std::string target = dir_ / "merged.tif";
  ASSERT_TRUE(tarvex::test::writeFile(target, "old contents"));
  const auto files = folder();
  SaveInfo* info = TSL_SaveInfoAlloc();
  info->page = p;
  info->window = w;
  std::strcpy(info->directory, dir_.path().c_str());
  std::strcpy(info->fileName, "merged.tif");
  info->format = 9999;  // no such format: the write fails
  const RastHeaderInfo* hinfo = base->rasterHeader != nullptr ? HEL_QueryUsefulInfo(base->rasterHeader) : nullptr;
  // The raster's own resolution is used, or 200 when its header is not loaded or gives no positive
  // value. The record thus passes the resolution check and fails at the write.
  info->xResolution = hinfo != nullptr && hinfo->xResolution > 0 ? hinfo->xResolution : 200;
  info->yResolution = hinfo != nullptr && hinfo->yResolution > 0 ? hinfo->yResolution : 200;
  EXPECT_EQ(TSL_PageMergeSave(info), -1);
  EXPECT_EQ(info->resultLayer, nullptr);
  EXPECT_EQ(tarvex::test::readFile(target), "old contents");
  EXPECT_EQ(folder(), files);
  TSL_SaveInfoFree(info);
}

// A page of one G4 raster saved at its own resolution in its own format and
// coding: the base raster is written as it is (no new layer), the file
// replaces the old one, and tifftopnm decodes it to the drawing it came from.
TEST_F(PageUtil, MergeSaveWritesTheBaseRasterDirectly) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tifftopnm");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  // The width of 203 is no multiple of 8: each row fills 25 bytes and 3 bits more. A mistake with
  // the last, partly used byte of a row would show in the comparison.
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "203x77", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 10,10 90,30", "-draw", "circle 150,40 170,40", "-monochrome",
                                   dir_ / "in.pbm"})
                .status,
            0);
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "200", "-yresolution", "200", dir_ / "in.pbm"},
                                  {.stdoutPath = dir_ / "in.tif"})
                .status,
            0);
  void* doc = open(dir_ / "in.tif");
  ASSERT_NE(doc, nullptr);
  void* p = doc;
  for (int guard = 0; guard < 4; ++guard) {
    void* c = OBJ_GetFirstChild(p);
    if (c == nullptr || OBJ_GetClass(c) == OBJCLASS_LAYER) break;
    p = c;
  }
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  ASSERT_NE(v, nullptr);
  auto* base = static_cast<ElsData*>(v->rasterRefLayer);
  ASSERT_NE(base, nullptr);
  if (base->rasterHeader == nullptr) DOC_LoadAllData(base);
  const RastHeaderInfo* hinfo = base->rasterHeader != nullptr ? HEL_QueryUsefulInfo(base->rasterHeader) : nullptr;
  ASSERT_NE(hinfo, nullptr);
  ASSERT_EQ(hinfo->xResolution, 200);
  const std::string target = dir_ / "merged.tif";
  ASSERT_TRUE(tarvex::test::writeFile(target, "old contents"));
  SaveInfo* info = TSL_SaveInfoAlloc();
  info->page = p;
  info->window = w;
  std::strcpy(info->directory, dir_.path().c_str());
  std::strcpy(info->fileName, "merged.tif");
  // Format, coding and resolution are all taken from the raster itself. This agreement lets the
  // save skip the merge; with another resolution, as in the next test, a new layer is made.
  info->format = hinfo->formatId;
  info->variant = hinfo->dataType;
  info->xResolution = 200;
  info->yResolution = 200;
  EXPECT_EQ(TSL_PageMergeSave(info), 0);
  EXPECT_EQ(info->resultLayer, nullptr) << "the base raster was written as it is";
  TSL_SaveInfoFree(info);
  const tarvex::test::ToolResult tiffinfo = tarvex::test::runTool({"tiffinfo", target});
  EXPECT_EQ(tiffinfo.status, 0) << tiffinfo.out;
  EXPECT_NE(tiffinfo.out.find("Image Width: 203 Image Length: 77"), std::string::npos) << tiffinfo.out;
  EXPECT_NE(tiffinfo.out.find("CCITT Group 4"), std::string::npos) << tiffinfo.out;
  ASSERT_EQ(tarvex::test::runTool({"tifftopnm", target}, {.stdoutPath = dir_ / "back.pbm"}).status, 0);
  // Both as one byte a pixel for the comparison.
  ASSERT_EQ(
      tarvex::test::runTool({"/usr/bin/convert", dir_ / "back.pbm", "-depth", "8", "gray:" + (dir_ / "back.raw")}).status,
      0);
  ASSERT_EQ(
      tarvex::test::runTool({"/usr/bin/convert", dir_ / "in.pbm", "-depth", "8", "gray:" + (dir_ / "in.raw")}).status,
      0);
  const std::string got = tarvex::test::readFile(dir_ / "back.raw");
  EXPECT_EQ(got.size(), 203u * 77u);
  // The comparison is made outside the macro, so a failure does not print 15631 bytes of binary
  // data.
  EXPECT_TRUE(got == tarvex::test::readFile(dir_ / "in.raw"));
}

// The same page saved at 100 dpi goes through the merge: the file holds the
// page at half its size and the written raster comes back as a new layer.
TEST_F(PageUtil, MergeSaveAtAnotherResolutionMakesANewLayer) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tifftopnm");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  // Both sides are even, so that half the resolution gives a whole 100 by 40 pixels and only
  // rounding in the page units can add or take one.
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "200x80", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 10,10 90,30", "-draw", "circle 150,40 170,40", "-monochrome",
                                   dir_ / "in.pbm"})
                .status,
            0);
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "200", "-yresolution", "200", dir_ / "in.pbm"},
                                  {.stdoutPath = dir_ / "in.tif"})
                .status,
            0);
  void* doc = open(dir_ / "in.tif");
  ASSERT_NE(doc, nullptr);
  void* p = doc;
  for (int guard = 0; guard < 4; ++guard) {
    void* c = OBJ_GetFirstChild(p);
    if (c == nullptr || OBJ_GetClass(c) == OBJCLASS_LAYER) break;
    p = c;
  }
  // The page's layers are read before its view is made: the view's page
  // rectangle then covers the raster.
  for (void* c : linkedChildren(p)) DOC_LoadAllData(c);
  DocwinData* w = nullptr;
  PageViewData* v = view(p, &w);
  ASSERT_NE(v, nullptr);
  auto* base = static_cast<ElsData*>(v->rasterRefLayer);
  ASSERT_NE(base, nullptr);
  if (base->rasterHeader == nullptr) DOC_LoadAllData(base);
  const RastHeaderInfo* hinfo = base->rasterHeader != nullptr ? HEL_QueryUsefulInfo(base->rasterHeader) : nullptr;
  ASSERT_NE(hinfo, nullptr);
  SaveInfo* info = TSL_SaveInfoAlloc();
  info->page = p;
  info->window = w;
  std::strcpy(info->directory, dir_.path().c_str());
  std::strcpy(info->fileName, "half.tif");
  info->format = hinfo->formatId;
  info->variant = hinfo->dataType;
  info->xResolution = 100;
  info->yResolution = 100;
  // The record is to own the layer the merge returns, so TSL_SaveInfoFree disposes of it and the
  // test does not.
  info->release = 1;
  EXPECT_EQ(TSL_PageMergeSave(info), 0);
  ASSERT_NE(info->resultLayer, nullptr);
  auto* made = static_cast<ElsData*>(info->resultLayer);
  const RastHeaderInfo* minfo = made->rasterHeader != nullptr ? HEL_QueryUsefulInfo(made->rasterHeader) : nullptr;
  ASSERT_NE(minfo, nullptr);
  EXPECT_EQ(minfo->xResolution, 100);
  EXPECT_EQ(minfo->yResolution, 100);
  // The sizes are copied out now, because minfo belongs to the layer that goes away with the
  // record in the next step.
  const int32_t width = minfo->width, height = minfo->height;
  TSL_SaveInfoFree(info);
  const std::string target = dir_ / "half.tif";
  const tarvex::test::ToolResult tiffinfo = tarvex::test::runTool({"tiffinfo", target});
  EXPECT_EQ(tiffinfo.status, 0) << tiffinfo.out;
  EXPECT_NE(tiffinfo.out.find("Resolution: 100, 100 pixels/inch"), std::string::npos) << tiffinfo.out;
  EXPECT_NE(tiffinfo.out.find("Image Width: " + std::to_string(width) + " Image Length: " + std::to_string(height)),
            std::string::npos)
      << tiffinfo.out;
  // Half the page: a pixel of rounding either way.
  EXPECT_NEAR(width, 100, 1);
  EXPECT_NEAR(height, 40, 1);
  ASSERT_EQ(tarvex::test::runTool({"tifftopnm", target}, {.stdoutPath = dir_ / "back.pbm"}).status, 0);
  // The drawing is sampled to exactly the written size; the exclamation mark makes convert ignore
  // the proportions. Sampling picks existing pixels and mixes none, so the reference stays pure
  // black and white.
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", dir_ / "in.pbm", "-sample",
                                   std::to_string(width) + "x" + std::to_string(height) + "!", "-depth", "8",
                                   "gray:" + (dir_ / "want.raw")})
                .status,
            0);
  ASSERT_EQ(
      tarvex::test::runTool({"/usr/bin/convert", dir_ / "back.pbm", "-depth", "8", "gray:" + (dir_ / "back.raw")}).status,
      0);
  const std::string got = tarvex::test::readFile(dir_ / "back.raw");
  const std::string want = tarvex::test::readFile(dir_ / "want.raw");
  // The loop below indexes both strings up to the length of the first, so equal sizes are a
  // condition for it and not just a check.
  ASSERT_EQ(got.size(), want.size());
  size_t differences = 0;
  for (size_t k = 0; k < got.size(); ++k) differences += got[k] != want[k];
  // Sampling may round apart on the edges of the shapes.
  EXPECT_LE(differences, got.size() / 20) << differences << " of " << got.size();
}

}  // namespace
