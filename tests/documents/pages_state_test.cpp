// Page services and object state: moving between pages of a set, page
// numbers, counting layers, the undo copy, state bits of layers and nodes,
// setting a node's state, the write-path check, and the checks the page
// utilities make on a client's despeckle size, deskew angle and crop
// rectangle before any raster is touched.
#include <cstring>

#include "doc_fixture.h"
#include "tarvex00.h"
#include "tarvex07.h"

namespace {

class Pages : public DocTest {
 protected:
  // A page under parent with `layers` raster layers without data.
  void* addPage(void* parent, int layers) {
    void* p = parent;
    EXPECT_EQ(DAS_CreateAssoc(&p, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    void* page = linkedChildren(parent).back();
    FileSpec empty{};
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    for (int i = 0; i < layers; ++i) {
      void* layer = DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
      EXPECT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer), 0);
    }
    return page;
  }
  void* addDocument(void* parent, int pages) {
    void* p = parent;
    EXPECT_EQ(DAS_CreateAssoc(&p, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    void* doc = linkedChildren(parent).back();
    for (int i = 0; i < pages; ++i) addPage(doc, 1);
    return doc;
  }
  // A set of two documents of two pages each.
  void* set() {
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, "Satz", nullptr, 0, DOC_KIND_SET, DOC_REF_LOADED), 0);
    own(root);
    addDocument(root, 2);
    addDocument(root, 2);
    return root;
  }
  static ElsData* layerOf(void* page, size_t i) { return static_cast<ElsData*>(linkedChildren(page)[i]); }
};

TEST_F(Pages, GotoWithinAndAcrossDocuments) {
  void* root = set();
  const auto docs = linkedChildren(root);
  const auto first = linkedChildren(docs[0]);
  const auto second = linkedChildren(docs[1]);
  void* out = reinterpret_cast<void*>(1);
  // The present page: 1, nothing found.
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, first[0], -1, 0), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, first[0], -3, 0), 0);
  EXPECT_EQ(out, first[1]);
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, first[1], -4, 0), 1);
  // Next from a document's last page: the next document's first page.
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, first[1], -3, -7), 0);
  EXPECT_EQ(out, second[0]);
  // Previous from there: back into the first document's last page.
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, second[0], -2, -7), 0);
  EXPECT_EQ(out, first[1]);
  // Next from the set's last page: none.
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, second[1], -3, -7), -1);
  EXPECT_EQ(out, nullptr);
  // Client values: indexes past the end, unknown directions, no page.
  for (int32_t direction : {7, 1000000, -8, -100, INT32_MIN, INT32_MAX})
    EXPECT_EQ(TSL_PageGoto(&out, nullptr, first[0], direction, 0), -1) << direction;
  EXPECT_EQ(TSL_PageGoto(&out, docs[0], first[0], 1, 0), 0);
  EXPECT_EQ(out, first[1]);
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, root, 0, 0), -1);  // no parent
}

TEST_F(Pages, GotoUnloadsTheOldestBeyondTheLimit) {
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(root);
  for (int i = 0; i < 5; ++i) addPage(root, 0);
  auto pages = linkedChildren(root);
  const uint32_t stamps[] = {7, 3, 9, 0, 0};  // pages 0 to 2 loaded, page 1 first
  for (size_t i = 0; i < pages.size(); ++i) static_cast<DasData*>(pages[i])->loadStamp = stamps[i];
  const int16_t saved = system_->unloadMax;
  system_->unloadMax = 3;
  void* out = nullptr;
  EXPECT_EQ(TSL_PageGoto(&out, nullptr, pages[3], 4, 0), 0);
  EXPECT_EQ(out, pages[4]);
  EXPECT_EQ(static_cast<DasData*>(pages[1])->loadStamp, 0u);
  EXPECT_NE(static_cast<DasData*>(pages[0])->loadStamp, 0u);
  EXPECT_NE(static_cast<DasData*>(pages[2])->loadStamp, 0u);
  system_->unloadMax = saved;
}

TEST_F(Pages, PageNumbers) {
  void* root = set();
  const auto docs = linkedChildren(root);
  EXPECT_EQ(TSL_GetPageNumber(linkedChildren(docs[0])[0]), 1);
  EXPECT_EQ(TSL_GetPageNumber(linkedChildren(docs[0])[1]), 2);
  EXPECT_EQ(TSL_GetPageNumber(linkedChildren(docs[1])[0]), 3);
  EXPECT_EQ(TSL_GetPageNumber(linkedChildren(docs[1])[1]), 4);
  EXPECT_EQ(TSL_GetPageNumber(docs[0]), 0);
  EXPECT_EQ(TSL_GetPageNumber(root), 0);
  EXPECT_EQ(TSL_GetPageNumber(nullptr), 0);
  EXPECT_EQ(TSL_GetPageNumber(layerOf(linkedChildren(docs[0])[0], 0)), 0);
}

TEST_F(Pages, LayerCountsAndContent) {
  void* root = set();
  void* page = linkedChildren(linkedChildren(root)[0])[0];
  void* more = DOC_CreateLayer("R2", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  ASSERT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), more), 0);
  int32_t n = -1;
  ASSERT_EQ(TSL_PageCountLayers(&n, page), 0);
  EXPECT_EQ(n, 2);
  int32_t found = -1;
  ASSERT_EQ(TSL_PageCheckForObjects(&found, page), 0);
  EXPECT_EQ(found, 1);
  // A deleted first layer ends the scan whatever follows.
  ACL_SetState(&layerOf(page, 0)->file, ACL_STATE_DELETED, 0);
  ASSERT_EQ(TSL_PageCountLayers(&n, page), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(TSL_PageCheckForObjects(&found, page), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(TSL_PageCountLayers(nullptr, page), -1);
  EXPECT_EQ(TSL_PageCheckForObjects(&found, nullptr), -1);
}

TEST_F(Pages, UndoWithoutACopyChangesNothing) {
  void* root = set();
  void* page = linkedChildren(linkedChildren(root)[0])[0];
  const auto before = linkedChildren(page);
  EXPECT_EQ(TSL_PageUtilUndo(page), -1);
  EXPECT_EQ(linkedChildren(page), before);
  EXPECT_EQ(TSL_PageUtilUndo(nullptr), -1);
}

TEST_F(Pages, StateBits) {
  void* root = set();
  void* page = linkedChildren(linkedChildren(root)[0])[0];
  ElsData* layer = layerOf(page, 0);
  ACL_SetState(&layer->file, ACL_STATE_SAVED, 0);
  layer->permissions |= 0x20000u;
  EXPECT_EQ(TSL_GetObjectState(layer, 0), 0x20);
  layer->permissions &= ~0x20000u;
  EXPECT_EQ(TSL_GetObjectState(layer, 0), 0x20 | 8);
  ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
  EXPECT_EQ(TSL_GetObjectState(layer, 0) & 1, 1);
  // A deleted layer is 4 alone.
  ACL_SetState(&layer->file, ACL_STATE_DELETED, 0);
  EXPECT_EQ(TSL_GetObjectState(layer, 0), 4);
  // Setting: 0 is saved, bits 1, 2 and 4 add modified, new and deleted.
  EXPECT_EQ(TSL_SetObjectState(layer, 0), 0);
  EXPECT_EQ(layer->file.accessState & 0x1F, ACL_STATE_SAVED);
  EXPECT_EQ(TSL_SetObjectState(layer, 3), 0);
  EXPECT_NE(ACL_IsState(&layer->file, ACL_STATE_MODIFIED, 0), 0u);
  EXPECT_NE(ACL_IsState(&layer->file, ACL_STATE_NEW, 0), 0u);
  DocwinData* w = window();
  EXPECT_EQ(TSL_SetObjectState(w, 0), -1);
  EXPECT_EQ(TSL_SetObjectState(nullptr, 0), -1);
  // A list of objects: the union.
  void* list = OBJ_CreateList();
  ASSERT_NE(list, nullptr);
  own(list);
  OBJ_ListInsertObject(list, 0, layer);
  EXPECT_EQ(TSL_GetObjectState(list, 0), TSL_GetObjectState(layer, 0));
}

TEST_F(Pages, PageOfSeveralLayersIsModifiedUnlessAListPage) {
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(root);
  auto* page = static_cast<DasData*>(addPage(root, 2));
  for (void* l : linkedChildren(page)) ACL_SetState(&static_cast<ElsData*>(l)->file, ACL_STATE_SAVED, 0);
  auto* list = static_cast<ComponentList*>(page->componentList);
  ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
  list->permissions |= 0x20000u;
  ACL_SetState(&page->file, ACL_STATE_SAVED, 0);
  EXPECT_EQ(TSL_GetObjectState(page, 1) & 1, 1);
  page->kind = DOC_KIND_COMPLIST_PAGE;
  EXPECT_EQ(TSL_GetObjectState(page, 1) & 1, 0);
}

// The empty edit layer a document window gives a page it shows is no
// change: the page and its document stay unchanged (no modified, no new
// bit) until something is drawn on it; then both are modified and new.
TEST_F(Pages, AnEmptyNewEditLayerIsNoChange) {
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(root);
  auto* page = static_cast<DasData*>(addPage(root, 1));
  ACL_SetState(&static_cast<DasData*>(root)->file, ACL_STATE_SAVED, 0);
  ACL_SetState(&layerOf(page, 0)->file, ACL_STATE_SAVED, 0);
  ACL_SetState(&static_cast<ComponentList*>(page->componentList)->file, ACL_STATE_SAVED, 0);
  ACL_SetState(&page->file, ACL_STATE_SAVED, 0);
  // Shown in a document window: the page gets its edit layer.
  ASSERT_NE(DOC_NewView(window(), page), nullptr);
  ASSERT_EQ(linkedChildren(page).size(), 2u);
  ElsData* edit = layerOf(page, 1);
  ASSERT_EQ(edit->kind, DOC_LAYER_EDIT);
  EXPECT_EQ(TSL_GetObjectState(page, 1) & 7, 0);
  EXPECT_EQ(TSL_GetObjectState(root, 1) & 7, 0);
  // The layer itself is new.
  EXPECT_EQ(TSL_GetObjectState(edit, 0) & 7, 2);
  auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
  ASSERT_NE(line, nullptr);
  line->start = {0, 0};
  line->end = {4096, 4096};
  EEL_AppendObject(eel_GetEdtDesc(edit)->root, &line->hdr);
  EXPECT_EQ(TSL_GetObjectState(page, 1) & 7, 3);
  EXPECT_EQ(TSL_GetObjectState(root, 1) & 7, 3);
}

TEST_F(Pages, FullPathsNeedNoCheck) {
  void* root = set();
  const int32_t saved = system_->saveFullPaths;
  system_->saveFullPaths = 1;
  auto* doc = static_cast<DasData*>(linkedChildren(root)[0]);
  const FileRecord before = doc->file;
  EXPECT_EQ(TSL_ValidateWritePaths("/somewhere/else", 0, doc), 1);
  EXPECT_EQ(std::memcmp(&before, &doc->file, sizeof before), 0);
  system_->saveFullPaths = 0;
  // Without: an empty directory is filled, a name made, and every layer
  // moves into the directory.
  const std::string dir = dir_.path();
  auto* page = static_cast<DasData*>(linkedChildren(doc)[0]);
  page->file.directory[0] = '\0';
  page->file.volume = 0;
  auto* list = static_cast<ComponentList*>(page->componentList);
  ASSERT_NE(list, nullptr);
  list->file.directory[0] = '\0';
  list->file.volume = 0;
  layerOf(page, 0)->file.directory[0] = '\0';
  EXPECT_EQ(TSL_ValidateWritePaths(dir.c_str(), 0, page), 1);
  EXPECT_STREQ(static_cast<DasData*>(page)->file.directory, dir.c_str());
  EXPECT_NE(static_cast<DasData*>(page)->file.fileName[0], '\0');
  EXPECT_STREQ(layerOf(page, 0)->file.directory, dir.c_str());
  EXPECT_EQ(TSL_ValidateWritePaths("/other", 0, page), 0);
  system_->saveFullPaths = saved;
}

TEST_F(Pages, UtilityChecksLeaveThePageAlone) {
  void* root = set();
  void* page = linkedChildren(linkedChildren(root)[0])[0];
  layerOf(page, 0)->extent = Mer{0, 60000, 0, 80000};  // 10000 x 13333 pixels at 200 dpi
  layerOf(page, 0)->loaded = 1;
  DocwinData* w = window(OBJCLASS_REF_DOCWIN);
  void* view = DOC_NewView(w, page);
  ASSERT_NE(view, nullptr);
  double largest = 0.0;
  ASSERT_EQ(TSL_PageDeskewMaxAngle(page, &largest, view), 0);
  EXPECT_LE(largest, 10.0);
  EXPECT_EQ(TSL_PageDeskewMaxAngle(page, nullptr, view), -1);
  const auto before = linkedChildren(page);
  MergeDocwinData* r = TSL_UtilInfoAlloc();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->percentage, 100);
  EXPECT_EQ(r->release, 1);
  r->page = page;
  r->view = view;
  r->window = w;
  for (int32_t size : {0, 31, -1, INT32_MAX}) {
    r->despeckleSize = size;
    EXPECT_EQ(TSL_PageDespeckle(r), -1) << size;
  }
  for (float angle : {10.02f, -10.02f, 45.0f, 1e30f}) {
    r->angle = angle;
    EXPECT_EQ(TSL_PageDeskew(r), -1) << angle;
  }
  for (const MplRect& crop : {MplRect{5, 5, 0, 10}, MplRect{0, 10, 7, 7}, MplRect{10, 0, 0, 10}, MplRect{0, 0, 0, 0}}) {
    r->cropRect = crop;
    EXPECT_EQ(TSL_PageCrop(r), -1);
  }
  EXPECT_EQ(r->sourceLayer, nullptr);
  EXPECT_EQ(linkedChildren(page), before);
  OBJ_DestroyObject(r);
  // A small page allows the whole ten degrees.
  layerOf(page, 0)->extent = Mer{0, 5000, 0, 5000};
  ASSERT_EQ(TSL_PageDeskewMaxAngle(page, &largest, view), 0);
  EXPECT_DOUBLE_EQ(largest, 10.0);
}

TEST_F(Pages, ResultNamesCount) {
  tsl_ResetResultNames();
  char a[81];
  char b[81];
  tsl_NextResultName(a);
  tsl_NextResultName(b);
  EXPECT_STREQ(a, "Neues Raster 1");
  EXPECT_STREQ(b, "Neues Raster 2");
}

}  // namespace
