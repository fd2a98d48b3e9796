// The workspace of open documents: adding roots and lists of objects,
// removing with and without keeping the file, the list going when empty,
// moving entries, and closing a removed document's windows.
#include "doc_fixture.h"

namespace {

// Fills the global list of open documents with small roots and checks how entries are added,
// moved, replaced and removed. The list takes over a root once it is added, so a test hands only
// roots that never got in to the fixture with own(). The entries helper reads the list back in
// order, which most checks compare against. TearDown empties the list before the base fixture
// cleans up. The counter here is shared with the window procedure below and has to be set to 0
// before a test counts close messages.
int g_closes = 0;

LRESULT countCloses(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    ++g_closes;
    // Answering here keeps WM_CLOSE from DefWindowProc, which would destroy the window; the
    // handles stay valid for the test to destroy.
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

class Workspace : public DocTest {
 protected:
  void TearDown() override {
    while (CFG_GetNumInWorkspace() > 0) {
      void* entry = nullptr;
      // Entry 0 is taken each time because the list shrinks with every removal. Flag 0 matters:
      // with 1 a document would leave a storage entry behind.
      CFG_GetDocument(0, &entry, nullptr);
      CFG_RemoveDocumentFromWorkspace(entry, 0);
    }
    DocTest::TearDown();
  }
  // A document root with one page, owned by the workspace once added.
  void* document(const char* name) {
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, name, nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    void* parent = root;
    EXPECT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    return root;
  }
  static std::vector<void*> entries() {
    std::vector<void*> out;
    for (int32_t i = 0; i < CFG_GetNumInWorkspace(); ++i) {
      void* e = nullptr;
      EXPECT_EQ(CFG_GetDocument(i, &e, nullptr), 0);
      out.push_back(e);
    }
    return out;
  }
};

TEST_F(Workspace, AddingARootTwiceListsItOnce) {
  void* a = document("a");
  EXPECT_EQ(CFG_AddToWorkspace(a), 0);
  // Adding a root again is no error; it answers 0 like the first time.
  EXPECT_EQ(CFG_AddToWorkspace(a), 0);
  EXPECT_EQ(CFG_GetNumInWorkspace(), 1);
  EXPECT_EQ(CFG_FindDocumentInWorkspace(a), 0);
  EXPECT_EQ(CFG_FindDocumentInWorkspace(nullptr), -1);
  EXPECT_EQ(CFG_AddToWorkspace(nullptr), -1);
}

TEST_F(Workspace, AListStopsAtTheFirstObjectThatFails) {
  void* a = document("a");
  void* b = document("b");
  void* layer = own(DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  void* list = OBJ_CreateList();
  OBJ_ListInsertObject(list, 0, a);
  OBJ_ListInsertObject(list, 1, layer);
  OBJ_ListInsertObject(list, 2, b);
  EXPECT_EQ(CFG_AddToWorkspace(list), -1);
  // What was added before the failure stays. The layer is refused and b behind it is never
  // reached, so b still belongs to the test.
  EXPECT_EQ(entries(), (std::vector<void*>{a}));
  OBJ_DestroyObject(list);
  own(b);
  void* empty = OBJ_CreateList();
  EXPECT_EQ(CFG_AddToWorkspace(empty), -1);
  OBJ_DestroyObject(empty);
}

TEST_F(Workspace, KeepingTheFileLeavesAStorage) {
  void* a = document("a");
  auto* record = reinterpret_cast<FileRecord*>(TSL_GetProperty(a, 112));
  ASSERT_NE(record, nullptr);
  std::strcpy(record->directory, "/drawings");
  std::strcpy(record->fileName, "plan.tif");
  void* b = document("b");
  ASSERT_EQ(CFG_AddToWorkspace(a), 0);
  ASSERT_EQ(CFG_AddToWorkspace(b), 0);
  EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(a, 1), 0);
  // The count stays at 2 because a storage that only knows the file takes the document's place at
  // index 0.
  ASSERT_EQ(CFG_GetNumInWorkspace(), 2);
  void* kept = nullptr;
  int32_t windows = -1;
  ASSERT_EQ(CFG_GetDocument(0, &kept, &windows), 0);
  EXPECT_EQ(OBJ_GetClass(kept), OBJCLASS_STORAGE);
  EXPECT_EQ(windows, 0);
  char name[FLR_FULLNAME_SIZE] = {};
  EXPECT_STREQ(FLR_GetFullFilename(kept, name), "/drawings/plan.tif");
  // Removing every entry takes the list away.
  EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(kept, 1), 0);
  EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(b, 0), 0);
  EXPECT_EQ(CFG_GetNumInWorkspace(), 0);
  EXPECT_EQ(CFG_GetDocument(0, nullptr, nullptr), -1);
}

TEST_F(Workspace, MovingEntries) {
  void* a = document("a");
  void* b = document("b");
  void* c = document("c");
  for (void* d : {a, b, c}) ASSERT_EQ(CFG_AddToWorkspace(d), 0);
  // Directions 0 and 1 swap the entry with its neighbour above or below. Directions 2 and 3 swap
  // it with the first or last entry and do not shift the rest: moving c from index 2 to the top
  // turns b, a, c into c, a, b. Each step starts from the order the one before it left.
  struct Step {
    int32_t index, direction;
    std::vector<void*> after;
  } steps[] = {
      {0, 0, {a, b, c}},  // the first entry up: unchanged
      {0, 1, {b, a, c}},  {2, 2, {c, a, b}}, {0, 3, {b, a, c}},
      {2, 1, {b, a, c}},  {1, 7, {b, a, c}}, {5, 0, {b, a, c}},
  };
  for (const Step& s : steps) {
    // Moves that change nothing also answer 0: past either end, an unknown direction 7, or index 5
    // in a list of three.
    EXPECT_EQ(CFG_WorkspaceMoveDocument(s.index, s.direction), 0);
    EXPECT_EQ(entries(), s.after) << s.index << "/" << s.direction;
  }
  EXPECT_EQ(CFG_SaveWorkspace(0, 0), -1);
}

TEST_F(Workspace, RemovingADocumentClosesItsWindows) {
  void* a = document("a");
  ASSERT_EQ(CFG_AddToWorkspace(a), 0);
  void* page = OBJ_GetFirstChild(a);
  void* layer = DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
  ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
  g_closes = 0;
  std::vector<HWND> handles;
  for (int i = 0; i < 2; ++i) {
    DocwinData* w = window();
    // The close message needs a real window, so each record gets one with the counting procedure.
    w->guiRef.window = plat_CreateWindow("test", "doc", countCloses, nullptr, 0, 0, 10, 10);
    handles.push_back(w->guiRef.window);
    ASSERT_NE(DOC_NewView(w, layer), nullptr);
  }
  int32_t windows = 0;
  ASSERT_EQ(CFG_GetDocument(0, nullptr, &windows), 0);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(a, 0), 0);
  EXPECT_EQ(g_closes, 2);
  for (HWND h : handles) DestroyWindow(h);
}

TEST_F(Workspace, ADocumentDestroyedElsewhereLeavesTheList) {
  void* a = document("a");
  void* b = document("b");
  ASSERT_EQ(CFG_AddToWorkspace(a), 0);
  ASSERT_EQ(CFG_AddToWorkspace(b), 0);
  OBJ_DestroyObject(a);
  // Destroying a root directly also takes it off the list, so no entry points to freed memory.
  EXPECT_EQ(entries(), (std::vector<void*>{b}));
}

}  // namespace
