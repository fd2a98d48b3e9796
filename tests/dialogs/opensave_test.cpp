// The open and save dialogs over the scripted file chooser: full names
// that keep their case, several files, a trailing dot, the type the
// dialog starts on and remembers, the types of a symbol dialog, the bind
// box, the filter's size limit; the save dialog's completed names, the
// caller's kept extension, a name too long for the caller's field, and
// the save name checks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex10.h"
#include "tarvexplat/commdlg.h"

using namespace tarvex::test;

namespace {

// What a chooser step saw, and what it is to do.
struct StepLog {
  // Keeps its old value when the chooser opens with no type selected, so a stale text from an
  // earlier dialog can remain here within one test.
  std::string startType;             // the type the chooser started on
  std::vector<std::string> types;    // all types offered
  // Compared as text with the offered types. A text that is not among them picks nothing, and the
  // chooser stays on the type it started with.
  std::string pickType;              // a type to pick, or empty
  // Empty means Cancel, so a step cannot press OK on an empty name.
  std::string name;                  // the name to type, then OK
  std::string secondName;            // for a second step
};
// Shared by the steps and the tests because a step is a plain function and the scripts here pass
// no context pointer. The fixture clears it before a test. Within one test it carries over, so a
// second dialog picks and types the same again unless the fields are changed.
StepLog g_step;

// Returns the texts in combo order, so an index into the result is also the combo's own index.
// readPickAndType relies on this both for the starting type and for the pick.
std::vector<std::string> comboItems(HWND dialog) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, cmb1, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // CB_GETLBTEXT is given no buffer size, so a type's text with its ending zero must fit these
    // 256 bytes.
    char t[256] = {};
    SendDlgItemMessage(dialog, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.emplace_back(t);
  }
  return out;
}

// The usual chooser step. It records the types and the selection before it picks anything, so
// startType tells where the dialog opened and not what the step made of it. Then it types the name
// and presses OK, or cancels when there is no name.
void readPickAndType(HWND dialog, void*) {
  g_step.types = comboItems(dialog);
  const LRESULT at = SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers -1 when nothing is selected; the range check keeps that from becoming an
  // index.
  if (at >= 0 && static_cast<size_t>(at) < g_step.types.size()) g_step.startType = g_step.types[at];
  if (!g_step.pickType.empty()) {
    for (size_t i = 0; i < g_step.types.size(); ++i)
      if (g_step.types[i] == g_step.pickType) plat_DriverPickLine(dialog, cmb1, static_cast<int>(i), FALSE);
    // Lets the chooser finish handling the pick before the name is typed, since a change of type
    // may still have work waiting.
    plat_DriverRunUntilIdle();
  }
  if (g_step.name.empty()) {
    plat_DriverClickControl(dialog, IDCANCEL);
    return;
  }
  SetDlgItemText(dialog, edt1, g_step.name.c_str());
  plat_DriverClickControl(dialog, IDOK);
}

// For the second step of a script: it runs when the OK of the first step has left the same dialog
// open.
void typeSecondName(HWND dialog, void*) {
  SetDlgItemText(dialog, edt1, g_step.secondName.c_str());
  plat_DriverClickControl(dialog, IDOK);
}

// Clicks the bind box of the open dialog's part, then chooses the name.
void clickBindAndType(HWND dialog, void*) {
  HWND box = nullptr;
  // EnumChildWindows also walks the children of children, which GetDlgItem does not, so the box is
  // found even when it lies in a nested child dialog. Returning FALSE stops the walk at the match.
  EnumChildWindows(
      dialog,
      [](HWND h, LPARAM out) {
        if (GetDlgCtrlID(h) != DLG_BIND_BOX) return TRUE;
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  // A fatal assertion leaves just this step, so without the box neither the click nor the typed
  // name follows.
  ASSERT_NE(box, nullptr) << "no bind box";
  RECT r;
  GetClientRect(box, &r);
  // Clicks near the left edge at half height: a box 16 high is hit at x 5, y 8.
  plat_DriverClick(box, 5, r.bottom / 2, 0);
  plat_DriverRunUntilIdle();
  readPickAndType(dialog, nullptr);
}

// Gives a test a folder with a few one-byte files, makes it the document directory of the file
// preferences and runs the open dialog with a scripted step. The folder is made during
// construction, because SetUp already writes into it.
class OpenSaveTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    g_step = StepLog{};
    // The name "dot." is really created with its dot, so the test that types it names a file that
    // exists and still expects "dot" back.
    for (const char* f : {"Plan.TIF", "a.tif", "B.tif", "notes.txt", "dot."}) ASSERT_TRUE(writeFile(folder_ + "/" + f, "x"));
    // The tests change the preferences through this pointer, and the next dialog acts on the
    // change. Nothing here frees it.
    file_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(file_, nullptr);
    std::memset(file_->documentDir, 0, sizeof file_->documentDir);
    // One byte less than the field is copied into cleared memory, so the directory stays
    // zero-ended even when the path is cut.
    std::strncpy(file_->documentDir, folder_.c_str(), sizeof file_->documentDir - 1);
  }

  OpenDialogRequest request(int32_t kind = 1) {
    // The braces clear the request, so files starts null and result 0. The tests count on both
    // when they look at a dialog that was cancelled or had no bind option.
    OpenDialogRequest r{};
    r.owner = frame_;
    r.kind = kind;
    r.title = "Open";
    r.options[3] = 1;
    return r;
  }
  // Takes ownership of the names: the array ends with a null pointer, and both the names and the
  // array go back through RMM_Free. Clearing files makes a second call return an empty list
  // instead of freeing twice.
  static std::vector<std::string> takeFiles(OpenDialogRequest& r) {
    std::vector<std::string> out;
    if (r.files == nullptr) return out;
    for (char** f = r.files; *f != nullptr; ++f) {
      out.emplace_back(*f);
      RMM_Free(*f);
    }
    RMM_Free(r.files);
    r.files = nullptr;
    return out;
  }
  // One open dialog run by readPickAndType.
  int32_t runOpen(OpenDialogRequest& r, PLAT_DIALOGSTEP step = readPickAndType) {
    // The script is given the address of the local step, which is why the dialog is run before
    // this function returns.
    plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
    return DLG_OpenDialog(&r);
  }

  std::string folder_ = dir_ / "docs";
  FilePrefs* file_ = nullptr;

 private:
  // The member exists for its side effect. Base classes are constructed first, so dir_ is ready
  // when the initialiser uses it.
  bool made_ = [this] { return mkdir((dir_ / "docs").c_str(), 0700) == 0; }();
};

TEST_F(OpenSaveTest, ChosenFilesComeBackAsFullNamesInTheirOwnCase) {
  // Several names are typed in quotes with a blank between them and come back as separate full
  // names in the same order.
  const struct {
    const char* typed;
    std::vector<std::string> names;
  } kCases[] = {
      {"Plan.TIF", {"Plan.TIF"}},
      {"\"a.tif\" \"B.tif\"", {"a.tif", "B.tif"}},
      {"dot.", {"dot"}},  // a trailing dot drops
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    g_step.name = c.typed;
    OpenDialogRequest r = request();
    ASSERT_EQ(runOpen(r), 0);
    std::vector<std::string> expected;
    for (const std::string& n : c.names) expected.push_back(folder_ + "/" + n);
    EXPECT_EQ(takeFiles(r), expected);
    EXPECT_EQ(r.result, 0) << "no bind option, no answer";
  }
  // Cancelled: -1 and no names.
  g_step.name.clear();
  OpenDialogRequest r = request();
  EXPECT_EQ(runOpen(r), -1);
  EXPECT_EQ(r.files, nullptr);
}

// Follows the starting type through four dialogs. With openMode 2 the first starts on index 2 of
// the seven types. The second starts on the type picked in the first, although openMode is still
// 2. A changed openMode then wins over the remembered type, also when the dialogs in between are
// cancelled.
TEST_F(OpenSaveTest, TheDefaultTypeStartsTheFirstDialogThenTheLastTypeUntilItChanges) {
  file_->openMode = 2;
  g_step.name = "a.tif";
  g_step.pickType = "Text Dateien";
  OpenDialogRequest r = request();
  ASSERT_EQ(runOpen(r), 0);
  // The names do not matter here, but the call must be made to free them.
  takeFiles(r);
  EXPECT_EQ(g_step.startType, "Raster Dateien");
  EXPECT_EQ(g_step.types, (std::vector<std::string>{"Sätze", "Dokumente", "Raster Dateien", "Vektor Dateien",
                                                    "Text Dateien", "Symbol Dateien", "Alle Dateien"}));
  // Without this the second dialog would pick the text type itself.
  g_step.pickType.clear();
  g_step.name = "notes.txt";
  r = request();
  ASSERT_EQ(runOpen(r), 0);
  takeFiles(r);
  EXPECT_EQ(g_step.startType, "Text Dateien");
  // The default type changes: the dialog starts on its type again.
  file_->openMode = 1;
  g_step.name.clear();
  r = request();
  EXPECT_EQ(runOpen(r), -1);
  EXPECT_EQ(g_step.startType, "Dokumente");
  // A default type of no entry starts on the last.
  file_->openMode = 6;
  r = request();
  EXPECT_EQ(runOpen(r), -1);
  EXPECT_EQ(g_step.startType, "Alle Dateien");
}

TEST_F(OpenSaveTest, ASymbolDialogOffersSymbolsAndAll) {
  OpenDialogRequest r = request(2);
  EXPECT_EQ(runOpen(r), -1);
  EXPECT_EQ(g_step.types, (std::vector<std::string>{"Symbol Dateien", "Alle Dateien"}));
  // With no symbol extensions the symbol entry disappears from the list, and just the type for
  // everything is left.
  std::memset(file_->symbolExts, 0, sizeof file_->symbolExts);
  r = request(2);
  EXPECT_EQ(runOpen(r), -1);
  EXPECT_EQ(g_step.types, (std::vector<std::string>{"Alle Dateien"}));
}

TEST_F(OpenSaveTest, TheBindBoxGivesTheAnswer) {
  g_step.name = "\"a.tif\" \"B.tif\"";
  OpenDialogRequest r = request();
  // Asks for the bind box; without this option the step would not find one to click.
  r.options[0] = 1;
  ASSERT_EQ(runOpen(r, clickBindAndType), 0);
  EXPECT_EQ(takeFiles(r).size(), 2u);
  // One click gave 1, so the box was off when the dialog opened.
  EXPECT_EQ(r.result, 1);
  // Cancelled after clicking it off again: the answer is still given.
  g_step.name.clear();
  r = request();
  r.options[0] = 1;
  EXPECT_EQ(runOpen(r, clickBindAndType), -1);
  EXPECT_EQ(r.result, 0);
}

// Offers 40 formats with names that fill their field, too many for the filter, and then walks the
// result to see that it stops at a whole entry.
TEST_F(OpenSaveTest, AFilterStaysWithinItsSize) {
  FileFormatRecord* list = nullptr;
  const int kFormats = 40;
  ASSERT_EQ(lst_Insert(reinterpret_cast<void**>(&list), sizeof(FileFormatRecord), 0, kFormats), 0);
  for (int i = 0; i < kFormats; ++i) {
    list[i] = FileFormatRecord{};
    list[i].formatId = i + 1;
    // The last byte of the name stays zero from the cleared record, so the text is as long as the
    // field permits and still ends.
    std::memset(list[i].name, 'A' + i % 26, sizeof list[i].name - 1);
    std::memcpy(list[i].extension, "TIF", 3);
  }
  // The buffer is larger than the filter's limit and filled with a mark, so a write past the limit
  // stays within the vector and shows as a changed byte.
  std::vector<char> filter(4096, '#');
  const int32_t entries = dlg_BuildFilterList(list, 0, filter.data(), static_cast<int32_t>(filter.size()));
  // Freed before the assertions, which could otherwise leave the test with the list still
  // allocated.
  lst_Free(reinterpret_cast<void**>(&list));
  ASSERT_GT(entries, 0);
  EXPECT_LT(entries, kFormats);
  // Pairs of zero-ended texts and a second zero, all within 2048 bytes.
  size_t at = 0;
  int pairs = 0;
  // Steps over name and pattern in turn. A text of 5 letters such as "*.TIF" moves the position by
  // 6, its ending zero included. The walk ends at the empty text that closes the list.
  while (filter[at] != '\0') {
    at += std::strlen(&filter[at]) + 1;
    ASSERT_NE(filter[at], '\0') << "a name without patterns";
    EXPECT_EQ(std::string(&filter[at]), "*.TIF");
    at += std::strlen(&filter[at]) + 1;
    ++pairs;
  }
  EXPECT_EQ(pairs, entries);
  // The position now rests on the closing zero, so this places the last byte of the list within
  // the limit as well.
  EXPECT_LT(at, static_cast<size_t>(DLG_FILTER_SIZE));
  EXPECT_EQ(filter[DLG_FILTER_SIZE], '#') << "written past the limit";
}

// The save dialog on a bilevel page.
class SaveTest : public OpenSaveTest {
 protected:
  // Builds the format list first, since the save dialog offers formats from it. The page gets one
  // raster layer whose palette has two colours, which makes it bilevel.
  void SetUp() override {
    OpenSaveTest::SetUp();
    ASSERT_EQ(DLG_BuildFormatList(), 0);
    auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
    ASSERT_NE(layer, nullptr);
    layer->palette = QEL_CLOR_Alloc(2);
    page_ = DOC_CreateNewPage();
    OBJ_InsertObject(page_, page_, layer);
  }
  void TearDown() override {
    // Only the page is destroyed, as the layer was inserted into it, and this comes before the
    // base class takes its own set-up down.
    OBJ_DestroyObject(page_);
    OpenSaveTest::TearDown();
  }
  SaveRequest request(int32_t kind, const std::string& proposed) {
    SaveRequest r{};
    r.owner = frame_;
    r.object = page_;
    r.kind = kind;
    // A format of -1 stands for none chosen, so the 203 seen after a pick must come from the
    // dialog.
    r.formatId = -1;
    std::strncpy(r.fileName, proposed.c_str(), sizeof r.fileName - 1);
    return r;
  }
  void* page_ = nullptr;
};

TEST_F(SaveTest, TheChosenFormatsExtensionCompletesAName) {
  g_step.pickType = "TIFF Mehrseitig";
  g_step.name = "PLAN";
  SaveRequest r = request(0, folder_ + "/old.tif");
  PLAT_DIALOGSTEP step = readPickAndType;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_EQ(DLG_SaveDialog(&r), 0);
  // DLG_SaveDialog answers 0 for OK and for Cancel alike; this field tells them apart.
  EXPECT_EQ(r.cancelled, 0);
  // The proposed name ended in a small "tif", so the capital letters show that the extension came
  // from the picked format.
  EXPECT_EQ(std::string(r.fileName), folder_ + "/PLAN.TIF");
  EXPECT_EQ(r.formatId, 203);
}

TEST_F(SaveTest, KindNineKeepsTheProposedExtension) {
  g_step.name = "B.TXT";
  SaveRequest r = request(9, folder_ + "/A.DWG");
  PLAT_DIALOGSTEP step = readPickAndType;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_EQ(DLG_SaveDialog(&r), 0);
  EXPECT_EQ(r.cancelled, 0);
  EXPECT_EQ(std::string(r.fileName), folder_ + "/B.DWG");
}

TEST_F(SaveTest, ANamelessBilevelPageStartsInTheImageFolderOnTheRasterOutputFormat) {
  SaveRequest r = request(1, "");
  PLAT_DIALOGSTEP step = readPickAndType;  // reads, then cancels
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_EQ(DLG_SaveDialog(&r), 0);
  EXPECT_EQ(r.cancelled, 1);
  EXPECT_EQ(std::string(r.fileName), "");
  EXPECT_EQ(g_step.startType, "Tarvex Multipage (Intern)");  // raster output format 201
}

TEST_F(SaveTest, ANameTooLongForTheRequestIsRefusedAndTheDialogStaysOpen) {
  // These letters alone use up the caller's field, before the folder and the ending zero are
  // counted.
  g_step.name = std::string(DLG_SAVE_NAME_SIZE, 'n');
  g_step.secondName = "short";
  SaveRequest r = request(0, folder_ + "/old.QMF");
  PLAT_DIALOGSTEP steps[] = {readPickAndType, typeSecondName};
  plat_ScriptDialogSteps("FILECHOOSER", steps, 2, nullptr);
  EXPECT_EQ(DLG_SaveDialog(&r), 0);
  EXPECT_EQ(r.cancelled, 0);
  const std::string name = r.fileName;
  // A search from the end limited to position 0 tests for a prefix. The extension is left open
  // because it follows the format the dialog is on.
  EXPECT_EQ(name.rfind(folder_ + "/short.", 0), 0u) << name;
}

TEST_F(SaveTest, EmptyNamesAndWildcardsAreRefusedWithTheirMessage) {
  const struct {
    const char* name;
    int32_t passes;
    const char* message;
  } kCases[] = {{"", 0, "Ein Dateiname muß für das Dokument angegeben werden."},
                {"a*.tif", 0, "Wildcards (Metazeichen) sind nicht erlaubt."},
                {"a?.tif", 0, "Wildcards (Metazeichen) sind nicht erlaubt."},
                {"plan.tif", 1, nullptr}};
  const int32_t mode = MSG_GetCurMode();
  // Messages must go to boxes for their text to be read back. The checks below are EXPECTs, so a
  // failing case still reaches the line that restores the mode.
  MSG_ChangeMode(mode | MSG_MODE_BOX);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    plat_ScriptMessageBox(IDOK);  // the last box stands for none shown
    MSG_DispInfo(2525, 0, 0, 0);
    // Showing a known message first gives the text that must remain when the check shows no box of
    // its own.
    const std::string none = plat_LastMessageBoxText(0);
    // With 0 as second argument the check judges the name silently; with 1 it also shows the
    // reason for a refusal.
    EXPECT_EQ(dlg_CheckSaveName(c.name, 0), c.passes);
    EXPECT_EQ(plat_LastMessageBoxText(0), none) << "shown without being asked";
    if (c.message != nullptr) plat_ScriptMessageBox(IDOK);
    EXPECT_EQ(dlg_CheckSaveName(c.name, 1), c.passes);
    EXPECT_STREQ(plat_LastMessageBoxText(0), c.message != nullptr ? c.message : none.c_str());
  }
  MSG_ChangeMode(mode);
}

TEST_F(SaveTest, ANameTakesAnExtension) {
  const struct {
    const char* name;
    // The name is cut at its first dot, not its last: "PLAN.OLD.X" loses both parts and becomes
    // "PLAN.TIF". An empty name stays empty instead of becoming a bare extension.
    const char* result;
  } kCases[] = {{"", ""}, {"PLAN", "PLAN.TIF"}, {"PLAN.OLD.X", "PLAN.TIF"}, {"PLAN.", "PLAN.TIF"}};
  for (const auto& c : kCases) {
    char name[32] = {};
    std::strcpy(name, c.name);
    EXPECT_EQ(dlg_SetNameExtension(name, sizeof name, "TIF"), 0);
    EXPECT_STREQ(name, c.result);
  }
  // "PLAN.TIF" needs 9 bytes with its zero and 6 are there, so the call fails and must leave the
  // old name whole, not half changed.
  char small[6] = "PLAN";
  EXPECT_EQ(dlg_SetNameExtension(small, sizeof small, "TIF"), -1);
  EXPECT_STREQ(small, "PLAN");
}

}  // namespace

namespace {

std::string g_chooserTitle;
// Keeps the caption and then hands over to the usual step, which ends the dialog.
void readTitleAndType(HWND dialog, void*) {
  char t[100] = {};
  GetWindowText(dialog, t, sizeof t);
  g_chooserTitle = t;
  readPickAndType(dialog, nullptr);
}

}  // namespace

// Save As of a page: its own folder and name proposed, the raster output
// format offered first for a bilevel page, the chosen format's extension
// completing the name, the page prepared for saving under it; Cancel
// answers 2 and leaves the page's file as it was.
TEST_F(SaveTest, SaveAsProposesThePagesFileAndPreparesItUnderTheChosenName) {
  // The record belongs to the page. The test writes the old name into it, and DLG_SaveAs puts the
  // chosen one there.
  FileRecord* record = doc_FileRecordOf(page_);
  ASSERT_NE(record, nullptr);
  std::strncpy(record->directory, folder_.c_str(), sizeof record->directory - 1);
  std::strncpy(record->fileName, "old.tif", sizeof record->fileName - 1);
  char title[80] = {};
  MSG_LoadString(347, title, sizeof title);
  const struct {
    const char* pick;
    const char* name;
    int32_t result;
    const char* fileName;
    int32_t formatId;
  } kCases[] = {{nullptr, nullptr, 2, "old.tif", -5}, {"TIFF Mehrseitig", "PLAN", 1, "PLAN.TIF", 203}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.result);
    g_step = StepLog{};
    g_step.pickType = c.pick != nullptr ? c.pick : "";
    g_step.name = c.name != nullptr ? c.name : "";
    g_chooserTitle.clear();
    SavePageRequest request{};
    request.object = page_;
    request.formatId = -5;
    PLAT_DIALOGSTEP step = readTitleAndType;
    plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
    GuiRef owner{};
    owner.window = frame_;
    EXPECT_EQ(DLG_SaveAs(&owner, &request), c.result);
    EXPECT_EQ(g_chooserTitle, title);
    EXPECT_EQ(g_step.startType, "Tarvex Multipage (Intern)") << "the raster output format of a bilevel page";
    EXPECT_EQ(request.itemKind, DLG_SAVE_ITEMS_LAYERS);
    EXPECT_EQ(request.formatId, c.formatId);
    EXPECT_STREQ(record->fileName, c.fileName);
  }
}

namespace {

// A raster layer whose header says the format and data type, or none.
void* rasterLayer(uint32_t kind, bool header, int32_t format, int32_t dataType, uint32_t current) {
  auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(kind, kind == DOC_LAYER_RASTER ? 1 : 3));
  if (layer == nullptr) return nullptr;
  // Set before the header is looked at, so a layer that is passed over can be recognised by this
  // value.
  layer->currentFormat = current;
  if (header) {
    layer->rasterHeader = HEL_AllocateHeader();
    if (RastHeaderInfo* info = HEL_QueryUsefulInfo(layer->rasterHeader)) {
      info->formatId = format;
      info->dataType = dataType;
    }
  }
  return layer;
}

}  // namespace

// Before Save As offers formats, each raster layer of the tree takes the
// preference raster format index of its header: on every page, only raster
// layers with a header, a pair without an index leaving the layer's format.
TEST_F(SaveTest, SaveAsGivesRasterLayersTheFormatIndexOfTheirHeaders) {
  const struct {
    const char* what;
    uint32_t kind;
    bool header;
    int32_t format, dataType;
    // The layers start with index 7, so 7 here means that the layer was left alone.
    uint32_t after;
  } kCases[] = {
      {"format 1, data type 2", DOC_LAYER_RASTER, true, 1, 2, 3},
      {"format 6, data type 4", DOC_LAYER_RASTER, true, 6, 4, 4},
      {"format 17, data type 13", DOC_LAYER_RASTER, true, 17, 13, 14},
      {"a pair without an index", DOC_LAYER_RASTER, true, 99, 99, 7},
      {"no header", DOC_LAYER_RASTER, false, 0, 0, 7},
      {"not a raster layer", DOC_LAYER_EDIT, false, 1, 2, 7},
  };
  // The same tree is built anew for both passes, once for the refresh called directly and once for
  // the refresh as part of Save As.
  for (bool throughTheDialog : {false, true}) {
    SCOPED_TRACE(throughTheDialog ? "DLG_SaveAs" : "dlg_RefreshRasterFormats");
    void* document = DOC_CreateNewDocument();
    ASSERT_NE(document, nullptr);
    std::vector<void*> layers;
    void* page = nullptr;
    for (size_t i = 0; i < std::size(kCases); ++i) {
      if (i % 3 == 0) {  // three layers a page
        page = DOC_CreateNewPage();
        OBJ_InsertObject(document, document, page);
      }
      const auto& c = kCases[i];
      layers.push_back(rasterLayer(c.kind, c.header, c.format, c.dataType, 7));
      ASSERT_NE(layers.back(), nullptr);
      OBJ_InsertObject(page, page, layers.back());
    }
    if (throughTheDialog) {
      SavePageRequest request{};
      request.object = document;
      GuiRef owner{};
      owner.window = frame_;
      // The error output of the unscripted dialog is caught and dropped, to keep it out of the
      // test's own.
      testing::internal::CaptureStderr();
      EXPECT_EQ(DLG_SaveAs(&owner, &request), 2);  // no chooser script: cancelled
      testing::internal::GetCapturedStderr();
    } else {
      // Counts the raster layers with a header. The pair 99, 99 is among the four although its
      // layer keeps 7.
      EXPECT_EQ(dlg_RefreshRasterFormats(document), 4);
    }
    for (size_t i = 0; i < std::size(kCases); ++i) {
      SCOPED_TRACE(kCases[i].what);
      EXPECT_EQ(static_cast<ElsData*>(layers[i])->currentFormat, kCases[i].after);
    }
    OBJ_DestroyObject(document);
  }
}
