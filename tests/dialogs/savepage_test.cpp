// Save Page As: a document lists its pages, a page its layers, with the
// label above the list saying which; the object's name and a proposed file
// name fill the fields, the internal multi-page format is chosen, the
// caller's bit hides Browse; Cancel ends with 2 and prepares nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex00.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

// What the step reads while the dialog is open, because its controls are gone once DialogBoxParam
// returns. The test resets it before each case, so a step that never ran leaves empty strings and
// fails the comparisons.
struct SeenFields {
  std::string treeLabel, file, format;
  bool browseShown = false;
};
SeenFields g_savepageSeen;

// Does the whole visit in one step: label, file name, format and Browse button are read first and
// Cancel comes last, since nothing can be read after the dialog has closed.
void savepageReadAndCancel(HWND dialog, void*) {
  char t[600] = {};
  GetDlgItemText(dialog, 5200, t, sizeof t);
  g_savepageSeen.treeLabel = t;
  GetDlgItemText(dialog, 5203, t, sizeof t);
  g_savepageSeen.file = t;
  // CB_GETCURSEL gives -1 when no line is chosen, so the index is tested before it is used to
  // fetch the text.
  const LRESULT at = SendDlgItemMessage(dialog, 5204, CB_GETCURSEL, 0, 0);
  // The buffer still holds the file name here. Without clearing it, a combo with no choice would
  // report the file name as the format.
  t[0] = '\0';
  if (at >= 0) SendDlgItemMessage(dialog, 5204, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
  g_savepageSeen.format = t;
  // IsWindowVisible also takes the parent windows into account, so the cases that expect true need
  // the dialog itself to be shown as well.
  g_savepageSeen.browseShown = IsWindowVisible(GetDlgItem(dialog, 5205)) != FALSE;
  plat_DriverClickControl(dialog, IDCANCEL);
}

class SavePageTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests start only after the
    // list was built with result 0.
    ASSERT_EQ(DLG_BuildFormatList(), 0);
  }
};

TEST_F(SavePageTest, SavePageAsShows363Or362) {
  // Makes a page holding one raster layer and returns it unattached. The caller either inserts it
  // into a document or destroys it.
  auto page = [] {
    void* p = DOC_CreateNewPage();
    OBJ_InsertObject(p, p, DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
    return p;
  };
  void* document = DOC_CreateNewDocument();
  OBJ_InsertObject(document, document, page());
  OBJ_InsertObject(document, document, page());
  void* single = page();
  char pages[80] = {}, layers[80] = {};
  std::string multiPage;
  // The expected format name is looked up by its id instead of being spelled out, so the check
  // follows whatever name the list gives to 201.
  FileFormatRecord* all = FMT_GetPossibleFormats(0);
  // The loop stops at the first match. The name is copied with strnlen because it may fill its
  // array without a terminator, and it must be copied before the list is freed below.
  for (uint16_t i = 0; i < lst_GetCount(all) && multiPage.empty(); ++i)
    if (all[i].formatId == 201) multiPage.assign(all[i].name, strnlen(all[i].name, sizeof all[i].name));
  lst_Free(reinterpret_cast<void**>(&all));
  // An empty name would equal the empty format read from a combo with no choice, and the
  // comparison further down would prove nothing.
  ASSERT_FALSE(multiPage.empty());
  MSG_LoadString(363, pages, sizeof pages);
  MSG_LoadString(362, layers, sizeof layers);
  // The third case differs from the second only in the option bit, so a hidden Browse button there
  // is due to that bit and not to the kind of object.
  const struct {
    void* object;
    uint32_t options;
    const char* label;
    int32_t kind;
    bool browse;
  } kCases[] = {{document, 0, pages, DLG_SAVE_ITEMS_PAGES, true},
                {single, 0, layers, DLG_SAVE_ITEMS_LAYERS, true},
                {single, DLG_SAVE_NO_BROWSE, layers, DLG_SAVE_ITEMS_LAYERS, false}};
  for (const auto& c : kCases) {
    g_savepageSeen = {};
    SavePageRequest request{};
    request.object = c.object;
    request.options = c.options;
    // A marker value: finding -7 again afterwards shows that Cancel wrote no choice into the
    // request.
    request.formatId = -7;
    PLAT_DIALOGSTEP step = savepageReadAndCancel;
    // The script is registered under the template's name before the dialog starts, because
    // DialogBoxParam does not return until the dialog has ended.
    plat_ScriptDialogSteps("SAVEDOCUMENTAS", &step, 1, nullptr);
    EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), "SAVEDOCUMENTAS", frame_, DLG_SaveAsProc,
                             reinterpret_cast<LPARAM>(&request)),
              2);
    EXPECT_EQ(g_savepageSeen.treeLabel, c.label);
    EXPECT_EQ(request.itemKind, c.kind);
    EXPECT_EQ(g_savepageSeen.browseShown, c.browse);
    EXPECT_FALSE(g_savepageSeen.file.empty()) << "a file name is proposed";
    EXPECT_EQ(g_savepageSeen.format, multiPage) << "the internal multi-page format is chosen";
    EXPECT_EQ(request.formatId, -7) << "Cancel chooses no format";
  }
  OBJ_DestroyObject(document);
  // This page was never inserted into the document, so it is destroyed on its own.
  OBJ_DestroyObject(single);
}

}  // namespace

namespace {

// One entry for each step that reads the list, in the order the steps ran. The tests clear it
// before they start a dialog.
std::vector<std::vector<std::string>> g_trees;

// Returns the lines of the list from top to bottom. A count of LB_ERR (-1) skips the loop and
// gives an empty result, and the buffer is cleared for each line so that a failed read cannot
// repeat the line before.
std::vector<std::string> treeLines(HWND dialog) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, 5201, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[1100] = {};
    SendDlgItemMessage(dialog, 5201, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.emplace_back(t);
  }
  return out;
}

void readTree(HWND dialog, void*) { g_trees.push_back(treeLines(dialog)); }
// The key goes to the window with the focus, so the list is focused first. No line is picked here:
// the space acts on the line the list already has selected. Running until idle lets the key take
// effect before the lines are read.
void spaceOnTree(HWND dialog, void*) {
  SetFocus(GetDlgItem(dialog, 5201));
  plat_DriverKey(VK_SPACE, 0);
  plat_DriverRunUntilIdle();
  g_trees.push_back(treeLines(dialog));
}
void doubleClickFirst(HWND dialog, void*) {
  plat_DriverPickLine(dialog, 5201, 0, TRUE);
  plat_DriverRunUntilIdle();
  g_trees.push_back(treeLines(dialog));
}
void cancel(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }

}  // namespace

TEST_F(SavePageTest, TheTreeListsPagesDownToLayersAndSpaceOrDoubleClickOpensAndCloses) {
  void* document = DOC_CreateNewDocument();
  // Each page gets one layer named after it, so P1 holds P1L and P2 holds P2L, and a line in the
  // list shows which page it came from.
  for (const char* name : {"P1", "P2"}) {
    void* p = DOC_CreateNewPage();
    TSL_SetProperty(p, 100, reinterpret_cast<intptr_t>(name));
    void* layer = DOC_CreateNewLayer(DOC_LAYER_RASTER, 3);
    TSL_SetProperty(layer, 100, reinterpret_cast<intptr_t>((std::string(name) + "L").c_str()));
    OBJ_InsertObject(p, p, layer);
    OBJ_InsertObject(document, document, p);
  }
  g_trees.clear();
  SavePageRequest request{};
  request.object = document;
  // The order of the steps fixes the indexes below: readTree fills entry 0, spaceOnTree entry 1
  // and doubleClickFirst entry 2, while cancel adds none.
  PLAT_DIALOGSTEP steps[] = {readTree, spaceOnTree, doubleClickFirst, cancel};
  plat_ScriptDialogSteps("SAVEDOCUMENTAS", steps, 4, nullptr);
  EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), "SAVEDOCUMENTAS", frame_, DLG_SaveAsProc,
                           reinterpret_cast<LPARAM>(&request)),
            2);
  ASSERT_EQ(g_trees.size(), 3u);
  // A closed page shows "+" and two spaces before its name. Opening P1 turns its mark into "-" and
  // puts P1L, indented by six spaces, between the two pages.
  const std::vector<std::string> closed{"+  P1", "+  P2"};
  EXPECT_EQ(g_trees[0], closed);
  EXPECT_EQ(g_trees[1], (std::vector<std::string>{"-  P1", "      P1L", "+  P2"})) << "space opens";
  EXPECT_EQ(g_trees[2], closed) << "a double click closes";
  OBJ_DestroyObject(document);
}

namespace {
void otherStyleThenSpace(HWND dialog, void* data) {
  // The call names no dialog, so the style changes while this one is open. The space after it
  // forces the refill that would show the change.
  ListMan_SetLabelStyle(LISTMAN_STYLE_NAME);  // as another dialog would
  spaceOnTree(dialog, data);
}
}  // namespace

// The dialog keeps the label style set when it started: a style set for
// another dialog meanwhile does not change how its tree is refilled.
TEST_F(SavePageTest, TheTreeKeepsTheLabelStyleItStartedWith) {
  void* document = DOC_CreateNewDocument();
  void* p = DOC_CreateNewPage();
  TSL_SetProperty(p, 100, reinterpret_cast<intptr_t>("P1"));
  OBJ_InsertObject(p, p, DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
  OBJ_InsertObject(document, document, p);
  g_trees.clear();
  // Set before the dialog starts, since the style at that moment is the one the dialog is expected
  // to keep.
  ListMan_SetLabelStyle(LISTMAN_STYLE_FILE);
  SavePageRequest request{};
  request.object = document;
  PLAT_DIALOGSTEP steps[] = {readTree, otherStyleThenSpace, cancel};
  plat_ScriptDialogSteps("SAVEDOCUMENTAS", steps, 3, nullptr);
  EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), "SAVEDOCUMENTAS", frame_, DLG_SaveAsProc,
                           reinterpret_cast<LPARAM>(&request)),
            2);
  ASSERT_EQ(g_trees.size(), 2u);
  // "P1" and 28 spaces make a column of 30 characters, and one more space follows it, so the text
  // after the mark is 31 characters long.
  const std::string padded = "P1" + std::string(28, ' ') + " ";
  EXPECT_EQ(g_trees[0], (std::vector<std::string>{"+  " + padded}));
  // The open page and its layer make two lines. The layer has no name set here, so just the page's
  // line is compared as text.
  ASSERT_EQ(g_trees[1].size(), 2u);
  EXPECT_EQ(g_trees[1][0], "-  " + padded) << "the refill keeps the dialog's style";
  OBJ_DestroyObject(document);
}

namespace {

// The names typed into the file name field before each OK, and the text
// of the last message box after each.
struct SavepageNameTries {
  std::vector<std::string> names;
  // Runs parallel to names: boxes[i] was noted after names[i]. It stays shorter when the dialog
  // ends before the names are used up.
  std::vector<std::string> boxes;
};

// One step: the names in turn, each confirmed with OK, until the dialog
// ends.
void typeAndConfirm(HWND dialog, void* data) {
  auto* t = static_cast<SavepageNameTries*>(data);
  for (const std::string& name : t->names) {
    // An accepted name closes the dialog, and names after it must not be typed into a window that
    // no longer exists.
    if (!IsWindow(dialog)) return;
    SetDlgItemText(dialog, 5203, name.c_str());
    plat_DriverClickControl(dialog, IDOK);
    plat_DriverRunUntilIdle();
    // The pointer is null when there is no text to give. A std::string must not be built from
    // null, so an empty string stands for it.
    const char* shown = plat_LastMessageBoxText(0);
    t->boxes.emplace_back(shown != nullptr ? shown : "");
  }
}

}  // namespace

TEST_F(SavePageTest, OkRefusesAnEmptyNameOrWildcardsAndPreparesUnderAGoodOne) {
  void* document = DOC_CreateNewDocument();
  void* p = DOC_CreateNewPage();
  OBJ_InsertObject(p, p, DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
  OBJ_InsertObject(document, document, p);
  const int32_t mode = MSG_GetCurMode();
  // Message boxes are switched on for this test on top of the current mode, and the saved mode is
  // put back once the dialog has ended.
  MSG_ChangeMode(mode | MSG_MODE_BOX);
  // One answer for each of the two refusals: the empty name and the name with the wildcard. The
  // third name is expected to pass without a box.
  plat_ScriptMessageBox(IDOK);
  plat_ScriptMessageBox(IDOK);
  const std::string good = dir_ / "PLAN.TQM";
  SavepageNameTries tries;
  tries.names = {"", "a*.tif", good};
  SavePageRequest request{};
  request.object = document;
  request.formatId = -7;
  PLAT_DIALOGSTEP step = typeAndConfirm;
  plat_ScriptDialogSteps("SAVEDOCUMENTAS", &step, 1, &tries);
  EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), "SAVEDOCUMENTAS", frame_, DLG_SaveAsProc,
                           reinterpret_cast<LPARAM>(&request)),
            1);
  MSG_ChangeMode(mode);
  // At least two, not exactly two: the loop also adds an entry after the good name, because it
  // looks at the window only at the start of the next round.
  ASSERT_GE(tries.boxes.size(), 2u);
  EXPECT_EQ(tries.boxes[0], "Ein Dateiname muß für das Dokument angegeben werden.") << "the dialog stays open";
  EXPECT_EQ(tries.boxes[1], "Wildcards (Metazeichen) sind nicht erlaubt.");
  EXPECT_EQ(request.formatId, 201) << "the internal multi-page format chosen";
  const FileRecord* record = doc_FileRecordOf(document);
  ASSERT_NE(record, nullptr);
  // The full path was typed, but the record's fileName holds the name without the directory.
  EXPECT_STREQ(record->fileName, "PLAN.TQM");
  OBJ_DestroyObject(document);
}

namespace {

struct AttributesSeen {
  bool enabledAtStart = false;
  std::vector<std::string> treeAfter;
};
AttributesSeen g_attributes;

// Attributes on the selected layer: its entity dialog renames it.
void attributesOfFirstLine(HWND dialog, void*) {
  // Read before a line is picked, so it tells whether the button is enabled for the selection the
  // dialog starts with.
  g_attributes.enabledAtStart = IsWindowEnabled(GetDlgItem(dialog, 5206)) != FALSE;
  plat_DriverPickLine(dialog, 5201, 0, FALSE);
  // Opens the entity dialog, which has a script of its own. The renaming happens there, and this
  // step does not touch the name.
  plat_DriverClickControl(dialog, 5206);
}

void readTreeAndCancel(HWND dialog, void*) {
  g_attributes.treeAfter = treeLines(dialog);
  plat_DriverClickControl(dialog, IDCANCEL);
}

void renameLayer(HWND dialog, void*) {
  SetDlgItemText(dialog, 4900, "Umbenannt");
  plat_DriverClickControl(dialog, IDOK);
}

}  // namespace

TEST_F(SavePageTest, AttributesEditTheSelectedLayerAndRefillTheTree) {
  void* page = DOC_CreateNewPage();
  TSL_SetProperty(page, 100, reinterpret_cast<intptr_t>("Seite"));
  void* layer = DOC_CreateNewLayer(DOC_LAYER_RASTER, 3);
  TSL_SetProperty(layer, 100, reinterpret_cast<intptr_t>("Alt"));
  OBJ_InsertObject(page, page, layer);
  g_attributes = {};
  // Two scripts are needed, one for each template: two steps for the save dialog and a single one
  // for the entity dialog opened from it.
  PLAT_DIALOGSTEP steps[] = {attributesOfFirstLine, readTreeAndCancel}, rename = renameLayer;
  plat_ScriptDialogSteps("SAVEDOCUMENTAS", steps, 2, nullptr);
  plat_ScriptDialogSteps("EditEntityInfo", &rename, 1, nullptr);
  SavePageRequest request{};
  request.object = page;
  EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), "SAVEDOCUMENTAS", frame_, DLG_SaveAsProc,
                           reinterpret_cast<LPARAM>(&request)),
            2);
  EXPECT_EQ(plat_CheckScripts(), 0) << "the entity dialog ran";
  EXPECT_TRUE(g_attributes.enabledAtStart) << "a raster layer's attributes may be edited";
  EXPECT_STREQ(static_cast<ElsData*>(layer)->name, "Umbenannt");
  ASSERT_FALSE(g_attributes.treeAfter.empty());
  // Searched for and not compared whole, because the line can carry a mark or padding around the
  // name.
  EXPECT_NE(g_attributes.treeAfter[0].find("Umbenannt"), std::string::npos) << g_attributes.treeAfter[0];
  EXPECT_NE(ACL_IsState(&static_cast<ElsData*>(layer)->file, 2, 0), 0u) << "the layer is marked modified";
  OBJ_DestroyObject(page);
}
