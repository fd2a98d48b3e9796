// The Manage Sets dialog and saving a set under a new name: the set built
// from the saved workspace documents or from files, reordering by drops,
// deleting, and the replace query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"

namespace {

// What the scripted user saw.
struct Seen {
  std::vector<std::string> lines;
  bool saveEnabled = false;
  bool saveAsEnabled = false;
  bool deleteEnabled = false;
  std::vector<std::string> children;  // names of the set's documents
  std::string folder;
};

std::vector<std::string> setsLines(HWND dialog) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, 600, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[300] = {};
    SendDlgItemMessage(dialog, 600, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

void setsLook(HWND dialog, Seen& seen) {
  seen.lines = setsLines(dialog);
  seen.saveEnabled = IsWindowEnabled(GetDlgItem(dialog, 607)) != FALSE;
  seen.saveAsEnabled = IsWindowEnabled(GetDlgItem(dialog, 608)) != FALSE;
  seen.deleteEnabled = IsWindowEnabled(GetDlgItem(dialog, 602)) != FALSE;
}

// A click on the list's line: band 0 the upper edge (drop before), 1 the
// middle (select), 2 the lower edge (drop after).
void clickLine(HWND dialog, int line, int band) {
  HWND list = GetDlgItem(dialog, 600);
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&r));
  const int height = r.bottom - r.top;
  const int y = band == 0 ? r.top : band == 1 ? r.top + height / 2 : r.bottom - 1;
  plat_DriverClick(list, (r.left + r.right) / 2, y, 0);
  plat_DriverRunUntilIdle();
}

class Sets : public AppTest {
 protected:
  void TearDown() override {
    img_ResetSets();
    CFG_WorkspaceDelete();
    AppTest::TearDown();
  }
  static void* named(void* o, const std::string& name) {
    EXPECT_EQ(TSL_SetProperty(o, 100, reinterpret_cast<intptr_t>(name.c_str())), 0);
    return o;
  }
  // A workspace document of one page; with a file name when saved.
  void document(const std::string& name, const char* fileName) {
    void* d = named(DOC_CreateNewDocument(), name);
    void* p = named(DOC_CreateNewPage(), name + "P");
    if (auto* list = reinterpret_cast<ComponentList*>(TSL_GetProperty(p, 113))) list->loaded = 1;
    OBJ_InsertObject(d, d, p);
    if (auto* list = reinterpret_cast<ComponentList*>(TSL_GetProperty(d, 113))) list->loaded = 1;
    if (fileName != nullptr) {
      auto* record = reinterpret_cast<FileRecord*>(TSL_GetProperty(d, 112));
      ASSERT_NE(record, nullptr);
      std::snprintf(record->directory, sizeof record->directory, "%s", dir_.path().c_str());
      std::snprintf(record->fileName, sizeof record->fileName, "%s", fileName);
    }
    ASSERT_EQ(CFG_AddToWorkspace(d), 0);
  }
  int32_t run(std::vector<PLAT_DIALOGSTEP> steps, Seen& seen) {
    plat_ScriptDialogSteps("Mansets", steps.data(), static_cast<int>(steps.size()), &seen);
    const int32_t r = img_ManageSets(nullptr, nullptr);
    EXPECT_EQ(plat_CheckScripts(), 0);
    return r;
  }
};

TEST_F(Sets, EmptyWorkspaceDisablesSavingAndAddMakesTheSet) {
  ASSERT_FALSE(makeG4Page("eins", 60, 40).empty());
  ASSERT_FALSE(makeG4Page("zwei", 60, 40).empty());
  struct Both {
    Seen before, after;
    std::string folder;
  } both;
  both.folder = dir_.path();
  plat_ScriptDialogSteps(
      "Mansets",
      std::vector<PLAT_DIALOGSTEP>{[](HWND dialog, void* data) {
                                     auto* b = static_cast<Both*>(data);
                                     setsLook(dialog, b->before);
                                     static PLAT_FILESCRIPT script;
                                     static std::string folder;
                                     folder = b->folder;
                                     script = {folder.c_str(), 0, "\"eins.tif\" \"zwei.tif\"", IDOK};
                                     plat_ScriptFileChooser(&script);
                                     plat_DriverClickControl(dialog, 601);
                                   },
                                   [](HWND dialog, void* data) {
                                     setsLook(dialog, static_cast<Both*>(data)->after);
                                     plat_DriverClickControl(dialog, IDOK);
                                   }}
          .data(),
      2, &both);
  EXPECT_EQ(img_ManageSets(nullptr, nullptr), 1);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_TRUE(both.before.lines.empty());
  EXPECT_FALSE(both.before.saveEnabled);
  EXPECT_FALSE(both.before.saveAsEnabled);
  EXPECT_EQ(both.after.lines.size(), 2u);
  EXPECT_TRUE(both.after.saveEnabled);
  EXPECT_TRUE(both.after.saveAsEnabled);
}

TEST_F(Sets, OnlySavedDocumentsAreListed) {
  document("Gespeichert", "GESP.TQM");
  document("Neu", nullptr);
  document("Zweiter", "ZWEI.TQM");
  Seen seen;
  EXPECT_EQ(run({[](HWND dialog, void* data) {
                  setsLook(dialog, *static_cast<Seen*>(data));
                  plat_DriverClickControl(dialog, IDCANCEL);
                }},
                seen),
            0);
  // Save mode 1 lists the file names; any other mode the names.
  const FilePrefs* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(prefs, nullptr);
  const std::vector<std::string> expected = prefs->saveMode == 1 ? std::vector<std::string>{"GESP.TQM", "ZWEI.TQM"}
                                                                 : std::vector<std::string>{"Gespeichert", "Zweiter"};
  EXPECT_EQ(seen.lines, expected);
  EXPECT_TRUE(seen.saveEnabled);
  EXPECT_FALSE(seen.deleteEnabled);
  // The workspace is unchanged.
  EXPECT_EQ(CFG_GetNumInWorkspace(), 3);
}

TEST_F(Sets, SelectDeselectDropAndDelete) {
  document("A", "A.TQM");
  document("B", "B.TQM");
  struct Steps {
    Seen selected, deselected, dropped, deletedOne, deletedAll;
  } s;
  const std::vector<PLAT_DIALOGSTEP> steps = {
      [](HWND d, void*) { clickLine(d, 0, 1); },
      [](HWND d, void* data) {
        setsLook(d, static_cast<Steps*>(data)->selected);
        clickLine(d, 0, 1);  // the selected line again
      },
      [](HWND d, void* data) {
        setsLook(d, static_cast<Steps*>(data)->deselected);
        clickLine(d, 1, 1);  // select the second
      },
      [](HWND d, void*) { clickLine(d, 0, 0); },  // drop it before the first
      [](HWND d, void* data) {
        setsLook(d, static_cast<Steps*>(data)->dropped);
        clickLine(d, 0, 1);  // the selected line again: deselected
        clickLine(d, 1, 1);
        plat_DriverClickControl(d, 602);
      },
      [](HWND d, void* data) {
        setsLook(d, static_cast<Steps*>(data)->deletedOne);
        clickLine(d, 0, 1);
        plat_DriverClickControl(d, 602);
      },
      [](HWND d, void* data) {
        setsLook(d, static_cast<Steps*>(data)->deletedAll);
        plat_DriverClickControl(d, IDOK);
      },
  };
  plat_ScriptDialogSteps("Mansets", steps.data(), static_cast<int>(steps.size()), &s);
  EXPECT_EQ(img_ManageSets(nullptr, nullptr), 1);
  EXPECT_EQ(plat_CheckScripts(), 0);
  const FilePrefs* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const bool files = prefs != nullptr && prefs->saveMode == 1;
  const std::string a = files ? "A.TQM" : "A";
  const std::string b = files ? "B.TQM" : "B";
  EXPECT_TRUE(s.selected.deleteEnabled);
  EXPECT_FALSE(s.deselected.deleteEnabled);
  EXPECT_EQ(s.dropped.lines, (std::vector<std::string>{b, a}));
  EXPECT_EQ(s.deletedOne.lines, (std::vector<std::string>{b}));
  EXPECT_TRUE(s.deletedOne.saveEnabled);
  EXPECT_FALSE(s.deletedOne.deleteEnabled);
  EXPECT_TRUE(s.deletedAll.lines.empty());
  EXPECT_FALSE(s.deletedAll.saveEnabled);
  EXPECT_FALSE(s.deletedAll.saveAsEnabled);
}

// Save As: the proposed file is new in the set's directory; typing an
// existing file's name asks before replacing it, and Cancel leaves the set
// with its old name and file, so that a later Save cannot overwrite it.
TEST_F(Sets, SaveAsProposesNewFileAndCancelKeepsOldNameAndFile) {
  void* set = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&set, "Satz", nullptr, 0, 1, 1), 0);
  auto* record = reinterpret_cast<FileRecord*>(TSL_GetProperty(set, 112));
  ASSERT_NE(record, nullptr);
  std::snprintf(record->directory, sizeof record->directory, "%s", dir_.path().c_str());
  std::snprintf(record->fileName, sizeof record->fileName, "%s", "ALT.SET");
  const std::string existing = dir_ / "VORHANDEN.SET";
  ASSERT_TRUE(tarvex::test::writeFile(existing, "keep me"));
  struct Typed {
    std::string proposedFile;
    std::string typed;
  } typed;
  typed.typed = existing;
  const PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
    auto* t = static_cast<Typed*>(data);
    char text[600] = {};
    GetDlgItemText(dialog, 4901, text, sizeof text);
    t->proposedFile = text;
    SetDlgItemText(dialog, 4900, "Neuer Name");
    SetDlgItemText(dialog, 4901, t->typed.c_str());
    plat_DriverClickControl(dialog, IDOK);
  };
  plat_ScriptDialogSteps("EditEntityInfo", &step, 1, &typed);
  plat_ScriptMessageBox(IDCANCEL);
  GuiRef owner{};
  EXPECT_EQ(img_SaveSetAs(&owner, set), -1);
  EXPECT_EQ(plat_CheckScripts(), 0);
  // The proposal: a file of the set's directory that does not exist yet.
  EXPECT_EQ(typed.proposedFile.rfind(dir_.path(), 0), 0u) << typed.proposedFile;
  EXPECT_FALSE(std::filesystem::exists(typed.proposedFile)) << typed.proposedFile;
  EXPECT_NE(typed.proposedFile, existing);
  // Cancelled: name and file as before, the existing file untouched.
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(set, 100)), "Satz");
  EXPECT_STREQ(record->fileName, "ALT.SET");
  EXPECT_EQ(std::string(record->directory), dir_.path());
  EXPECT_EQ(tarvex::test::readFile(existing), "keep me");
  // Cancel in the dialog itself changes nothing and is no failure.
  const PLAT_DIALOGSTEP cancel = [](HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); };
  plat_ScriptDialogSteps("EditEntityInfo", &cancel, 1, nullptr);
  EXPECT_EQ(img_SaveSetAs(&owner, set), 0);
  EXPECT_STREQ(record->fileName, "ALT.SET");
  OBJ_DestroyObject(set);
}

}  // namespace

namespace {

// The finger shows only while a line is selected and the pointer is near
// the edge between two lines; in the middle of a line the cursor before it
// is back.
TEST_F(Sets, FingerCursorNearTheEdgeOfSelectedLines) {
  document("A", "A.TQM");
  document("B", "B.TQM");
  struct Rows {
    HCURSOR arrow = nullptr;
    std::vector<bool> unselected, selected;  // finger (not the arrow) on each row of the first two lines
  } rows;
  const std::vector<PLAT_DIALOGSTEP> steps = {[](HWND d, void* data) {
    auto* rows = static_cast<Rows*>(data);
    HWND list = GetDlgItem(d, 600);
    RECT r{};
    SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    rows->arrow = GetCursor();
    for (int y = 0; y < r.bottom; ++y) {
      plat_DriverMouseMove(list, 5, y);
      plat_DriverRunUntilIdle();
      rows->unselected.push_back(GetCursor() != rows->arrow);
    }
    clickLine(d, 0, 1);
    for (int y = 0; y < r.bottom; ++y) {
      plat_DriverMouseMove(list, 5, y);
      plat_DriverRunUntilIdle();
      rows->selected.push_back(GetCursor() != rows->arrow);
    }
    plat_DriverClickControl(d, IDCANCEL);
  }};
  plat_ScriptDialogSteps("Mansets", steps.data(), 1, &rows);
  EXPECT_EQ(img_ManageSets(nullptr, nullptr), 0);
  ASSERT_NE(LoadCursor(GetModuleHandle(nullptr), "CURSOR_FINGER"), nullptr);
  ASSERT_FALSE(rows.selected.empty());
  EXPECT_EQ(std::count(rows.unselected.begin(), rows.unselected.end(), true), 0);
  const auto fingers = std::count(rows.selected.begin(), rows.selected.end(), true);
  EXPECT_GT(fingers, 0);
  EXPECT_LT(static_cast<size_t>(fingers), rows.selected.size() / 2);
  // The middle of the first line shows the arrow.
  EXPECT_FALSE(rows.selected[rows.selected.size() / 4]);
}

}  // namespace

namespace {

// The file names of the documents of a set read back from its file.
std::vector<std::string> setFileDocuments(void* set) {
  std::vector<std::string> names;
  for (void* d = set != nullptr ? OBJ_GetFirstChild(set) : nullptr; d != nullptr; d = OBJ_GetNextSibling(d)) {
    const auto* r = reinterpret_cast<const FileRecord*>(TSL_GetProperty(d, 112));
    names.push_back(r != nullptr ? r->fileName : "?");
  }
  return names;
}

// The next entity information dialog is answered with this name and file.
void answerSaveAs(const std::string& file) {
  static std::string typed;
  typed = file;
  static const PLAT_DIALOGSTEP step = [](HWND dialog, void*) {
    SetDlgItemText(dialog, 4900, "Gespeicherter Satz");
    SetDlgItemText(dialog, 4901, typed.c_str());
    plat_DriverClickControl(dialog, IDOK);
  };
  plat_ScriptDialogSteps("EditEntityInfo", &step, 1, nullptr);
}

class SetSaving : public Sets {
 protected:
  void TearDown() override {
    // With a frame the program closes its documents itself: their windows
    // go with them.
    HWND client = img_GetMdiClient();
    if (client != nullptr && IsWindow(client)) {
      EXPECT_EQ(img_CloseAllDocuments(client, 1), 0);
      pump();
    }
    Sets::TearDown();
  }
  // A document of a file, opened as the program opens it and added to the
  // workspace (which closes it at tear-down).
  void* workspaceDocument(const std::string& path) {
    const FileSpec spec = specOf(path);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (storage == nullptr) return nullptr;
    void* made = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    OBJ_DestroyObject(storage);
    if (made != nullptr && CFG_AddToWorkspace(made) != 0) {
      OBJ_DestroyObject(made);
      return nullptr;
    }
    return made;
  }
};

// The dialog's set of a workspace document and a copy of it (as the
// contents window's copy and paste make one): "&Save" of a set without a
// file saves it under a new name, a document added later is written by a
// second "&Save" into the same file, and the file reads back with its
// documents in order.
TEST_F(SetSaving, SaveThenSaveAgainWritesTheSetFile) {
  const std::string one = makeG4Page("one", 60, 40);
  const std::string two = makeG4Page("two", 50, 30);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  void* document = workspaceDocument(one);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(DOC_LoadAllData(OBJ_GetFirstChild(document)), 0);
  void* copy = nullptr;
  ASSERT_EQ(DAS_CopySubtree(&copy, document), 0);
  ASSERT_EQ(CFG_AddToWorkspace(copy), 0);
  const std::string target = dir_ / "SATZ.SET";
  struct Flow {
    std::string folder;
    std::vector<std::string> afterFirst, afterSecond;
    std::string target;
  } flow;
  flow.folder = dir_.path();
  flow.target = target;
  const std::vector<PLAT_DIALOGSTEP> steps = {
      [](HWND d, void* data) {
        auto* f = static_cast<Flow*>(data);
        answerSaveAs(f->target);
        plat_DriverClickControl(d, 607);
      },
      [](HWND d, void* data) {
        auto* f = static_cast<Flow*>(data);
        std::error_code error;
        if (std::filesystem::exists(f->target, error)) {
          void* back = nullptr;
          FileSpec spec{};
          FLR_SplitPath(f->target.c_str(), spec.directory, spec.name);
          if (DAS_LoadRoot(&spec, &back) == 0) f->afterFirst = setFileDocuments(back);
          if (back != nullptr) OBJ_DestroyObject(back);
        }
        static PLAT_FILESCRIPT script;
        static std::string folder;
        folder = f->folder;
        script = {folder.c_str(), 0, "\"two.tif\"", IDOK};
        plat_ScriptFileChooser(&script);
        plat_DriverClickControl(d, 601);
      },
      [](HWND d, void*) { plat_DriverClickControl(d, 607); },
      [](HWND d, void*) { plat_DriverClickControl(d, IDOK); },
  };
  plat_ScriptDialogSteps("Mansets", steps.data(), static_cast<int>(steps.size()), &flow);
  EXPECT_EQ(img_ManageSets(nullptr, nullptr), 1);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_EQ(flow.afterFirst, (std::vector<std::string>{"one.tif", "one.tif"}));
  void* back = open(target);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(setFileDocuments(back), (std::vector<std::string>{"one.tif", "one.tif", "two.tif"}));
  // Each document reads back with its page.
  for (void* d = OBJ_GetFirstChild(back); d != nullptr; d = OBJ_GetNextSibling(d))
    EXPECT_EQ(OBJ_CountLoadedChildren(d), 1);
  // The workspace is not changed by the set.
  EXPECT_EQ(CFG_GetNumInWorkspace(), 2);
}

// A set of a document shown in a window: Save As beside the document
// writes the set file.
TEST_F(SetSaving, SaveAsOfADocumentShownInAWindow) {
  const std::string one = makeG4Page("one", 60, 40);
  ASSERT_FALSE(one.empty());
  HWND frame = startFrame(one);
  ASSERT_NE(frame, nullptr);
  pump();  // the first paint opens the command line's file
  ASSERT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
  ASSERT_EQ(CFG_GetNumInWorkspace(), 1);
  const std::string target = dir_ / "FENSTER.SET";
  struct Flow {
    std::string target;
  } flow{target};
  const std::vector<PLAT_DIALOGSTEP> steps = {
      [](HWND d, void* data) {
        answerSaveAs(static_cast<Flow*>(data)->target);
        plat_DriverClickControl(d, 608);
      },
      [](HWND d, void*) { plat_DriverClickControl(d, IDOK); },
  };
  plat_ScriptDialogSteps("Mansets", steps.data(), static_cast<int>(steps.size()), &flow);
  EXPECT_EQ(img_ManageSets(img_GetMdiClient(), frame), 1);
  EXPECT_EQ(plat_CheckScripts(), 0);
  void* back = open(target);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(setFileDocuments(back), (std::vector<std::string>{"one.tif"}));
}

// Deleting the workspace while a document is shown in a window: closing
// the document's window already takes it out of the workspace, so the
// entry is gone (and freed) before the deletion's own removal step.
TEST_F(SetSaving, DeletingTheWorkspaceClosesADocumentShownInAWindow) {
  const std::string one = makeG4Page("one", 60, 40);
  const std::string two = makeG4Page("two", 50, 30);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  HWND frame = startFrame(one);
  ASSERT_NE(frame, nullptr);
  pump();  // the first paint opens the command line's file
  ASSERT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
  ASSERT_NE(workspaceDocument(two), nullptr);  // and one without a window
  ASSERT_EQ(CFG_GetNumInWorkspace(), 2);
  EXPECT_EQ(CFG_WorkspaceDelete(), 0);
  pump();
  EXPECT_EQ(CFG_GetNumInWorkspace(), 0);
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
}

// Save As of a set holding one document three times (placed twice and once
// as a copy of a copy) writes a set file listing it three times.
TEST_F(SetSaving, SaveAsOfADocumentPlacedSeveralTimes) {
  const std::string one = makeG4Page("one", 60, 40);
  ASSERT_FALSE(one.empty());
  void* document = open(one);
  ASSERT_NE(document, nullptr);
  void* set = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&set, "Satz", nullptr, 0, 1, 1), 0);
  own(set);
  ASSERT_EQ(DAS_CopySubtree(&set, document), 0);
  ASSERT_EQ(DAS_CopySubtree(&set, document), 0);
  void* copy = nullptr;
  ASSERT_EQ(DAS_CopySubtree(&copy, document), 0);
  own(copy);
  ASSERT_EQ(DAS_CopySubtree(&set, copy), 0);
  const std::string target = dir_ / "DREI.SET";
  answerSaveAs(target);
  GuiRef owner{};
  EXPECT_EQ(img_SaveSetAs(&owner, set), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(set, 100)), "Gespeicherter Satz");
  void* back = open(target);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(setFileDocuments(back), (std::vector<std::string>{"one.tif", "one.tif", "one.tif"}));
}

// A set file names its documents without their folders, so a set can be
// saved only beside its documents (unless full paths are saved): a set of
// a document of another folder is refused, nothing is written and the set
// keeps its name and file.
TEST_F(SetSaving, DocumentsOfAnotherFolderAreRefused) {
  const std::string one = makeG4Page("one", 60, 40);
  ASSERT_FALSE(one.empty());
  void* document = open(one);
  ASSERT_NE(document, nullptr);
  void* set = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&set, "Satz", nullptr, 0, 1, 1), 0);
  own(set);
  ASSERT_EQ(DAS_CopySubtree(&set, document), 0);
  std::filesystem::create_directory(dir_.path() + "/anders");
  const std::string target = dir_.path() + "/anders/SATZ.SET";
  answerSaveAs(target);
  plat_ScriptMessageBox(IDOK);
  ASSERT_NE(system_, nullptr);
  const int32_t fullPaths = system_->saveFullPaths;
  system_->saveFullPaths = 0;
  GuiRef owner{};
  EXPECT_EQ(img_SaveSetAs(&owner, set), -1);
  system_->saveFullPaths = fullPaths;
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(set, 100)), "Satz");
  EXPECT_STREQ(reinterpret_cast<const FileRecord*>(TSL_GetProperty(set, 112))->fileName, "");
}

}  // namespace
