// Tree operations, page navigation and component lists: unloading the page
// a window shows, new parents, stepping across documents, counting pages,
// list file names and list files of the wrong kind or version.
#include "doc_fixture.h"
#include "tarvex00.h"

namespace {

// Builds small trees of sets, documents, pages and layers and checks how they answer page
// stepping, counting, insertion and unloading, then how pages get their component lists. Tree
// makes nodes that count as loaded already, so its tests work without files on disk. CompLists
// mostly starts from pages that still refer to a file in the test folder and lets the list
// functions load them. Roots are handed to the fixture through own(), while a child belongs to the
// parent it was linked under. A test that takes a node out of that scheme, or never links it, has
// to settle the ownership itself.
class Tree : public DocTest {
 protected:
  // A node made under parent (null: a root), already loaded.
  void* node(void* parent, const char* title, uint32_t kind) {
    // The call gets the address of a copy, so a null parent can come back as the new root while
    // the caller's own pointer stays as it was.
    void* p = parent;
    EXPECT_EQ(DAS_CreateAssoc(&p, title, nullptr, 0, kind, DOC_REF_LOADED), 0);
    if (parent == nullptr) return own(p);
    // A new child is linked after its siblings, so the last one in the chain is the node just
    // made. The page order the tests expect rests on this.
    return linkedChildren(parent).back();
  }
};

TEST_F(Tree, UnloadingThePageAWindowShowsIsRefused) {
  void* doc = node(nullptr, "Dok", DOC_KIND_DOCUMENT);
  auto* page = static_cast<DasData*>(node(doc, "S1", DOC_KIND_RASTER_PAGE));
  void* layer = DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
  auto* w = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(DOC_NewView(w, layer), nullptr);  // the window shows the tree
  w->currentPage = page;
  // Any non-zero stamp would do. It shows whether an unload took place: the refused call must
  // leave 7 standing and the successful one sets it to 0.
  page->loadStamp = 7;
  EXPECT_EQ(DOC_UnloadObject(page), -1);
  EXPECT_EQ(page->loadStamp, 7u);
  // Clearing currentPage alone lifts the refusal. The layer's view in the window still exists at
  // this point and does not hold the page.
  w->currentPage = nullptr;
  EXPECT_EQ(DOC_UnloadObject(page), 0);
  EXPECT_EQ(page->loadStamp, 0u);
  // A layer made without a file stays loaded.
  EXPECT_EQ(DOC_UnloadObject(layer), -1);
  DOC_DestroyViews(w, 0);
  OBJ_DestroyObject(w);
}

TEST_F(Tree, ParentOfTwoPagesIsUntitledOne) {
  void* first = own(DOC_CreateUnknown("A", nullptr, DOC_REF_LOADED));
  void* second = own(DOC_CreateUnknown("B", nullptr, DOC_REF_LOADED));
  ASSERT_NE(first, nullptr);
  // DOC_CreateUnknown does not take a kind, so both nodes are turned into raster pages by hand
  // before the parent is made from them.
  static_cast<DasData*>(first)->kind = DOC_KIND_RASTER_PAGE;
  static_cast<DasData*>(second)->kind = DOC_KIND_RASTER_PAGE;
  std::strcpy(static_cast<DasData*>(first)->file.directory, dir_.path().c_str());
  void* list = OBJ_CreateList();
  OBJ_ListInsertObject(list, 0, first);
  OBJ_ListInsertObject(list, 1, second);
  auto* parent = static_cast<DasData*>(DOC_CreateParent(list));
  ASSERT_NE(parent, nullptr);
  owned_.clear();  // the parent owns both pages now
  own(parent);
  EXPECT_EQ(std::string(parent->name), message(2574) + "1");
  EXPECT_EQ(parent->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  // The children must come in list order, first at index 0 and second at index 1.
  const std::vector<void*> pages = linkedChildren(parent);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], first);
  EXPECT_EQ(pages[1], second);
  OBJ_DestroyObject(list);
  // An empty list yields no parent. The new list is assigned inside the call so that it can still
  // be destroyed afterwards.
  EXPECT_EQ(DOC_CreateParent(list = OBJ_CreateList()), nullptr);
  OBJ_DestroyObject(list);
}

TEST_F(Tree, PagesAcrossDocumentsOfASet) {
  void* set = node(nullptr, "Satz", DOC_KIND_SET);
  void* doc1 = node(set, "D1", DOC_KIND_DOCUMENT);
  void* a = node(doc1, "A", DOC_KIND_RASTER_PAGE);
  void* b = node(doc1, "B", DOC_KIND_RASTER_PAGE);
  void* doc2 = node(set, "D2", DOC_KIND_DOCUMENT);
  void* c = node(doc2, "C", DOC_KIND_RASTER_PAGE);
  // The reading order is A, B, C. Stepping on from B leaves D1 and enters D2, stepping back from C
  // returns to B, and the step past the last page gives null instead of wrapping round.
  EXPECT_EQ(DOC_GetNextPage(a, 0), b);
  EXPECT_EQ(DOC_GetNextPage(b, 0), c);
  EXPECT_EQ(DOC_GetNextPage(c, 0), nullptr);
  EXPECT_EQ(DOC_GetPrevPage(c, 0), b);
  EXPECT_EQ(DOC_GetFirstPage(c, 0), a);
  EXPECT_EQ(DOC_GetLastPage(a, 0), c);
  // D1 itself holds two pages. The count is 3 because it covers the whole set the document belongs
  // to.
  EXPECT_EQ(DOC_CountPages(doc1), 3);
}

TEST_F(Tree, SetOfADocumentAndAPage) {
  void* set = node(nullptr, "Satz", DOC_KIND_SET);
  void* doc = node(set, "D", DOC_KIND_DOCUMENT);
  void* p1 = node(doc, "P1", DOC_KIND_RASTER_PAGE);
  void* p2 = node(doc, "P2", DOC_KIND_RASTER_PAGE);
  void* single = node(set, "S", DOC_KIND_RASTER_PAGE);
  // Asking for the pages of one document also returns S, which hangs directly under the set. The
  // order is that of the tree: P1, P2, then S.
  void* pages = DOC_GetPages(doc);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(OBJ_ListGetCount(pages), 3);
  EXPECT_EQ(OBJ_ListGetObject(pages, 0), p1);
  EXPECT_EQ(OBJ_ListGetObject(pages, 1), p2);
  EXPECT_EQ(OBJ_ListGetObject(pages, 2), single);
  // The returned list is the caller's to destroy. The pages stay in the tree, as the count after
  // it shows.
  OBJ_DestroyObject(pages);
  EXPECT_EQ(DOC_CountPages(doc), 3);
}

TEST_F(Tree, InsertingUnderPagesAndChildQueries) {
  void* doc = node(nullptr, "Dok", DOC_KIND_DOCUMENT);
  void* page = node(doc, "P", DOC_KIND_COMPLIST_PAGE);
  FileSpec empty{};
  ASSERT_EQ(CLS_CreateCompList("P", &empty, 0, page), 0);
  void* l1 = DOC_CreateLayer("1", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  void* l2 = DOC_CreateLayer("2", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  void* l3 = DOC_CreateLayer("3", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  ASSERT_EQ(OBJ_InsertObject(page, page, l1), 0);
  ASSERT_EQ(OBJ_InsertObject(page, page, l2), 0);
  ASSERT_EQ(OBJ_InsertObject(page, page, l3), 0);
  // Deleting is only a state here and l3 stays linked. The last undeleted child is therefore l2,
  // two of the three children count, and the page reports a deleted child.
  ACL_SetState(doc_FileRecordOf(l3), ACL_STATE_DELETED, 0);
  EXPECT_EQ(DOC_GetLastUndeletedChild(page), l2);
  EXPECT_EQ(DOC_CountUndeletedChildren(page), 2);
  EXPECT_EQ(DOC_IsChildDeleted(page), 1);
  // A node under a page with undeleted layers is refused.
  void* under = page;
  EXPECT_NE(DAS_CreateAssoc(&under, "X", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  // A bound document takes no child.
  static_cast<DasData*>(doc)->kind = DOC_KIND_BOUND_DOCUMENT;
  // This node is not passed to own(). The refused insertion leaves it without a parent, so the
  // test destroys it itself.
  void* extra = DOC_CreateUnknown("E", nullptr, DOC_REF_LOADED);
  EXPECT_EQ(OBJ_InsertObject(doc, doc, extra), -1);
  OBJ_DestroyObject(extra);
}

class CompLists : public DocTest {
 protected:
  // A root page of the kind for a file of the folder, to be loaded.
  DasData* pageFor(const std::string& name, uint32_t kind) {
    const FileSpec spec = specOf(dir_ / name);
    void* root = nullptr;
    // DOC_REF_FILE marks the page as not loaded yet, which leaves the work to CLS_GetCompList.
    // Once that succeeds the kind is DOC_REF_LOADED.
    EXPECT_EQ(DAS_CreateAssoc(&root, name.c_str(), &spec, 0, kind, DOC_REF_FILE), 0);
    return static_cast<DasData*>(own(root));
  }
};

TEST_F(CompLists, RasterPageGetsClfNameBesideItsFile) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plan.tif", "not read here"));
  DasData* page = pageFor("plan.tif", DOC_KIND_RASTER_PAGE);
  ASSERT_EQ(CLS_GetCompList(page), 0);
  auto* list = static_cast<ComponentList*>(page->componentList);
  ASSERT_NE(list, nullptr);
  // The list name is the raster's name with its extension exchanged, plan.tif giving plan.CLF, in
  // the same directory.
  EXPECT_STREQ(list->file.fileName, "plan.CLF");
  EXPECT_STREQ(list->file.directory, dir_.path().c_str());
  // These are bits 14 and 16 to 21.
  EXPECT_EQ(list->permissions, 0x3F4000u);
  EXPECT_EQ(list->file.accessState, ACL_STATE_SAVED);
  EXPECT_EQ(page->file.referenceKind, DOC_REF_LOADED);
  const std::vector<void*> layers = linkedChildren(page);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(static_cast<ElsData*>(layers[0])->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
  // The page's single layer refers to the raster file itself, not to the list file.
  EXPECT_STREQ(static_cast<ElsData*>(layers[0])->file.fileName, "plan.tif");
  // With plan.CLF present, a unique name is made instead.
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plan.CLF", "x"));
  DasData* again = pageFor("plan.tif", DOC_KIND_RASTER_PAGE);
  ASSERT_EQ(CLS_GetCompList(again), 0);
  const std::string name = static_cast<ComponentList*>(again->componentList)->file.fileName;
  EXPECT_NE(name, "plan.CLF");
  EXPECT_FALSE(name.empty());
}

TEST_F(CompLists, SingleLayerPageFilesMarkTheListNew) {
  // With this preference set, the list made for a raster page carries the new state, where the
  // test above finds it saved.
  system_->allowSingleLayerPageFiles = 1;
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "one.tif", "x"));
  DasData* page = pageFor("one.tif", DOC_KIND_RASTER_PAGE);
  ASSERT_EQ(CLS_GetCompList(page), 0);
  auto* list = static_cast<ComponentList*>(page->componentList);
  EXPECT_NE(ACL_IsState(&list->file, ACL_STATE_NEW, 0), 0u);
}

TEST_F(CompLists, ListFileOfAnotherTaggedTypeGivesNoList) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "page.clf", std::string("|>$$'W") + std::string(1, '\x01') + std::string(16, '\0')));
  DasData* page = pageFor("page.clf", DOC_KIND_COMPLIST_PAGE);
  EXPECT_EQ(CLS_GetCompList(page), -1);
  EXPECT_EQ(page->componentList, nullptr);
  EXPECT_TRUE(linkedChildren(page).empty());
  // A failed load leaves the page as it was before: no list, no layers, and still referring to its
  // file.
  EXPECT_EQ(page->file.referenceKind, DOC_REF_FILE);
}

TEST_F(CompLists, VersionFourListIsClosedAndMarkedLoaded) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "v4.clf", std::string("|>$$'D") + std::string(1, '\x04') + std::string(16, '\0')));
  DasData* page = pageFor("v4.clf", DOC_KIND_COMPLIST_PAGE);
  auto* list = static_cast<ComponentList*>(RMM_Calloc(1, sizeof(ComponentList)));
  // The reader is called directly here, so the page needs a list beforehand. Keeping the pointer
  // lets the test look at the marks set on that list even though the call returns -1.
  page->componentList = list;
  const FileSpec spec = specOf(dir_ / "v4.clf");
  EXPECT_EQ(CLS_ReadCompListStream(&spec, page), -1);
  EXPECT_EQ(list->loaded, 1u);
  EXPECT_EQ(list->file.referenceKind, DOC_REF_LOADED);
  // Closed: the file can be removed and written again.
  EXPECT_TRUE(tarvex::test::writeFile(dir_ / "v4.clf", "again"));
}

TEST_F(CompLists, ListFormsOfKinds) {
  struct Case {
    uint32_t kind;
    int32_t form;
  } cases[] = {{13, 1}, {14, 1}, {19, 3}, {17, 5}, {20, 9}, {11, 0}, {7, 0}, {15, 0}};
  // Kinds 13 and 14 share form 1, and 0 stands for a kind without a list form. The kind is
  // streamed so that a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(CLS_ListFormOfKind(c.kind), c.form) << c.kind;
}

TEST_F(CompLists, NewPageHasAnEmptyList) {
  auto* page = own(static_cast<DasData*>(DOC_CreateNewPage()));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(std::string(page->name), message(2575) + " 2");
  auto* list = static_cast<ComponentList*>(page->componentList);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->file.fileName[0], '\0');
  // The list exists and has a file name, but nothing has been read into it, so it does not count
  // as loaded.
  EXPECT_EQ(list->loaded, 0u);
  EXPECT_EQ(DOC_GetViewProperty(nullptr, page, 6), 0);
}

}  // namespace
