// Page functions of a document window: inserting new, chosen and scanned
// pages, replacing the current page, and exporting a copy of it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"
#include "tarvexplat/twain.h"

namespace {

std::string g_typed;

// The open chooser: the bind box set as asked (it keeps its state from one
// chooser to the next), then the names typed.
void typeNames(HWND dialog, void* bind) {
  {
    HWND box = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND h, LPARAM out) {
          if (GetDlgCtrlID(h) != DLG_BIND_BOX) return TRUE;
          *reinterpret_cast<HWND*>(out) = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    ASSERT_NE(box, nullptr);
    const bool checked = SendMessage(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != (bind != nullptr)) {
      RECT r;
      GetClientRect(box, &r);
      plat_DriverClick(box, 5, r.bottom / 2, 0);
      plat_DriverRunUntilIdle();
    }
  }
  SetDlgItemText(dialog, edt1, g_typed.c_str());
  plat_DriverClickControl(dialog, IDOK);
}

class PageFunctions : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    plat_SetScanSourceDirectory(nullptr);
    file_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(file_, nullptr);
    std::filesystem::create_directories(folder_);
    std::memset(file_->documentDir, 0, sizeof file_->documentDir);
    std::strncpy(file_->documentDir, folder_.c_str(), sizeof file_->documentDir - 1);
  }
  void TearDown() override {
    TSI_CloseScanServices();
    plat_SetScanSourceDirectory(nullptr);
    AppTest::TearDown();
  }
  // A page with one vector layer whose file record lies in the folder.
  void* page(const std::string& name) {
    void* p = DOC_CreateNewPage();
    TSL_SetProperty(p, 100, reinterpret_cast<intptr_t>(name.c_str()));
    FileRecord* record = doc_FileRecordOf(p);
    std::strncpy(record->directory, folder_.c_str(), sizeof record->directory - 1);
    std::strncpy(record->fileName, (name + ".CLF").c_str(), sizeof record->fileName - 1);
    if (auto* list = reinterpret_cast<ComponentList*>(TSL_GetProperty(p, 113))) list->loaded = 1;
    void* layer = DOC_CreateNewLayer(3, 3);
    static_cast<ElsData*>(layer)->loaded = 1;
    OBJ_InsertObject(p, p, layer);
    return p;
  }
  // A document of three pages A, B, C shown on B.
  DocwinData* onSecondOfThree() {
    document_ = own(DOC_CreateNewDocument());  // released after the windows
    pages_.clear();
    for (const char* n : {"A", "B", "C"}) {
      pages_.push_back(page(n));
      OBJ_InsertObject(document_, document_, pages_.back());
    }
    DocwinData* w = window();
    w->currentPage = pages_[1];
    DOC_NewView(w, pages_[1]);
    return w;
  }
  std::vector<void*> children() const {
    std::vector<void*> out;
    for (void* c = OBJ_GetFirstChild(document_); c != nullptr; c = OBJ_GetNextSibling(c)) out.push_back(c);
    return out;
  }
  int indexOf(void* node) const {
    const std::vector<void*> c = children();
    for (size_t i = 0; i < c.size(); ++i)
      if (c[i] == node) return static_cast<int>(i);
    return -1;
  }
  // G4 TIFF pages in the folder (one made, the others copies).
  std::vector<std::string> tiffs(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    const std::string made = makeG4Page("made", 64, 48);
    EXPECT_FALSE(made.empty());
    for (const std::string& n : names) {
      out.push_back(folder_ + "/" + n);
      std::filesystem::copy_file(made, out.back(), std::filesystem::copy_options::overwrite_existing);
    }
    return out;
  }

  std::string folder_ = dir_ / "pages";
  FilePrefs* file_ = nullptr;
  void* document_ = nullptr;
  std::vector<void*> pages_;
};

TEST_F(PageFunctions, NewEmptyPageAtEachPositionIsShownAndNamedBesideTheCurrentPage) {
  const struct {
    int32_t position;
    int index;  // of the new page among four
  } kCases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.position);
    DocwinData* w = onSecondOfThree();
    ASSERT_EQ(img_PageInsert(w, c.position, 0), 0);
    const std::vector<void*> now = children();
    ASSERT_EQ(now.size(), 4u);
    void* added = now[c.index];
    EXPECT_EQ(w->currentPage, added);
    const FileRecord* record = doc_FileRecordOf(added);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->directory), folder_);
    const std::string name = record->fileName;
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "B.CLF");
    const auto* list = reinterpret_cast<const ComponentList*>(TSL_GetProperty(added, 113));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list->file.fileName), name);
    EXPECT_EQ(std::string(list->file.directory), folder_);
  }
}

TEST_F(PageFunctions, AutomaticNamesEndInCLF) {
  file_->createAutomaticNames = 1;
  DocwinData* w = onSecondOfThree();
  ASSERT_EQ(img_PageInsert(w, 3, 0), 0);
  const std::string name = doc_FileRecordOf(w->currentPage)->fileName;
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".CLF") << name;
  file_->createAutomaticNames = 0;
}

TEST_F(PageFunctions, PositionsOutsideOneToFourFailAndChangeNothing) {
  DocwinData* w = onSecondOfThree();
  for (int32_t position : {0, 5, -1}) {
    EXPECT_EQ(img_PageInsert(w, position, 0), -1) << position;
    EXPECT_EQ(children().size(), 3u);
  }
  EXPECT_EQ(img_PageInsert(nullptr, 1, 0), -1);
  EXPECT_EQ(w->currentPage, pages_[1]);
}

TEST_F(PageFunctions, FilesInsertedAtTheEndEndOnTheLastOfThem) {
  tiffs({"x.tif", "y.tif"});
  DocwinData* w = onSecondOfThree();
  g_typed = "\"x.tif\" \"y.tif\"";
  PLAT_DIALOGSTEP step = typeNames;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  ASSERT_EQ(img_ViewCommand(nullptr, 1182, nullptr, 0), -1);  // no view window: no document window
  ASSERT_EQ(img_PageInsert(w, 4, 1), 0);
  ASSERT_EQ(children().size(), 5u);
  EXPECT_EQ(w->currentPage, children()[4]);
  // A cancelled chooser inserts nothing and is no failure.
  g_typed.clear();
  PLAT_DIALOGSTEP cancel = [](HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); };
  plat_ScriptDialogSteps("FILECHOOSER", &cancel, 1, nullptr);
  EXPECT_EQ(img_PageInsert(w, 1, 1), 0);
  EXPECT_EQ(children().size(), 5u);
}

TEST_F(PageFunctions, ThreeBoundFilesReplaceThePageByOneNode) {
  tiffs({"a.tif", "b.tif", "c.tif"});
  g_typed = "\"a.tif\" \"b.tif\" \"c.tif\"";
  for (bool bind : {true, false}) {
    SCOPED_TRACE(bind);
    DocwinData* w = onSecondOfThree();
    PLAT_DIALOGSTEP step = typeNames;
    int marker = 1;
    plat_ScriptDialogSteps("FILECHOOSER", &step, 1, bind ? &marker : nullptr);
    ASSERT_EQ(img_PageReplace(w, 0), 0);
    const std::vector<void*> now = children();
    EXPECT_EQ(indexOf(pages_[1]), -1) << "the old page left the tree";
    ASSERT_EQ(now.size(), bind ? 3u : 5u);
    EXPECT_EQ(now[0], pages_[0]);
    EXPECT_EQ(now.back(), pages_[2]);
    if (bind) {
      void* bound = now[1];
      EXPECT_EQ(OBJ_CountLoadedChildren(bound), 3);
      const FileRecord* record = doc_FileRecordOf(bound);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->accessState & (ACL_STATE_NEW | ACL_STATE_MODIFIED), ACL_STATE_NEW | ACL_STATE_MODIFIED);
    }
    EXPECT_NE(w->currentPage, nullptr);
    EXPECT_NE(w->currentPage, pages_[1]);
  }
}

TEST_F(PageFunctions, ScannedPageIsInsertedAndItsFileGoesOnceItsDataIsInMemory) {
  const std::string source = dir_ / "scanner";
  std::filesystem::create_directories(source);
  const std::string made = makeG4Page("scan", 80, 40);
  ASSERT_FALSE(made.empty());
  std::filesystem::copy_file(made, source + "/p1.tif");
  plat_SetScanSourceDirectory(source.c_str());
  ASSERT_EQ(TSI_OpenScanServices(), 0);
  // The scanner writes its copies into the temporary directory: one of
  // this test's own.
  const std::string temporary = dir_ / "tmp";
  std::filesystem::create_directories(temporary);
  const char* kept = getenv("TMPDIR");
  const std::string keptValue = kept != nullptr ? kept : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had)
        setenv("TMPDIR", value.c_str(), 1);
      else
        unsetenv("TMPDIR");
    }
  } restore{kept != nullptr, keptValue};
  DocwinData* w = onSecondOfThree();
  ASSERT_EQ(img_PageInsert(w, 3, 2), 0);
  ASSERT_EQ(children().size(), 4u);
  void* scanned = children()[2];
  EXPECT_EQ(w->currentPage, scanned);
  // Find the layer read from the scanned file: its data is in memory and
  // its file is gone.
  std::vector<void*> pending{scanned};
  ElsData* layer = nullptr;
  while (!pending.empty() && layer == nullptr) {
    void* n = pending.back();
    pending.pop_back();
    if (OBJ_GetClass(n) == OBJCLASS_LAYER) {
      layer = static_cast<ElsData*>(n);
      break;
    }
    for (void* c = OBJ_GetFirstChild(n); c != nullptr; c = OBJ_GetNextSibling(c)) pending.push_back(c);
  }
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->loaded, 1u);
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the scanned file is gone";
  // A layer whose file is gone counts as changed, so that it is kept.
  EXPECT_NE(ACL_IsState(&layer->file, ACL_STATE_MODIFIED, 0), 0);
  EXPECT_EQ(DOC_UnloadObject(layer), -1);
  EXPECT_EQ(layer->loaded, 1u);
  // The scanner has nothing more: nothing inserted, no failure.
  EXPECT_EQ(img_PageInsert(w, 3, 2), 0);
  EXPECT_EQ(children().size(), 4u);
}

TEST_F(PageFunctions, ExportKeepsReferenceKindAndStateWord) {
  DocwinData* w = onSecondOfThree();
  FileRecord* record = doc_FileRecordOf(pages_[1]);
  record->referenceKind = 2;
  record->accessState = ACL_STATE_SAVED | 0x40u;
  img_PageExport(nullptr, w);
  EXPECT_EQ(record->referenceKind, 2u);
  EXPECT_EQ(record->accessState, ACL_STATE_SAVED | 0x40u);
}

}  // namespace

namespace {

// The cursor shown while the page is looked for, at each search.
std::vector<HCURSOR>& searchCursors() {
  static std::vector<HCURSOR> cursors;
  return cursors;
}

void recordSearchCursor(const char* step) {
  if (std::strcmp(step, "page search") == 0) searchCursors().push_back(GetCursor());
}

// Only the last-page target, which may have to count the pages, shows the
// wait cursor while the page is looked for; every target puts the cursor
// back, also when there is no such page.
TEST_F(PageFunctions, OnlyTheLastPageTargetShowsTheWaitCursor) {
  DocwinData* w = onSecondOfThree();
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  ASSERT_NE(arrow, wait);
  struct Case {
    int32_t where;
    int32_t answer;
    bool waits;
  };
  const Case cases[] = {
      {-1, 0, false},   // first: A
      {-3, 0, false},   // next: B
      {-4, 0, true},    // last: C
      {-4, -1, true},   // last again: already there
      {-5, 0, false},   // first of the root: A
      {-2, -1, false},  // previous: none
      {2, 0, false},    // child 2: C
      {-2, 0, false},   // previous: B
  };
  img_SetTraceHook(recordSearchCursor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    searchCursors().clear();
    SetCursor(arrow);
    EXPECT_EQ(img_PageGoto(w, c.where >= 0 ? document_ : nullptr, c.where, -7), c.answer);
    ASSERT_EQ(searchCursors().size(), 1u);
    EXPECT_EQ(searchCursors()[0] == wait, c.waits);
    EXPECT_EQ(GetCursor(), arrow);
  }
  img_SetTraceHook(apptest::record);
  EXPECT_EQ(w->currentPage, pages_[1]);
}

}  // namespace
