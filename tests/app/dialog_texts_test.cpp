// The program's own dialogs show the texts of the message table: caption,
// labels and buttons read back from the open dialog, one row a dialog; and
// the version report's head lines come from the table too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/controls.h"

namespace {

using tarvex::test::readFile;

struct ItemText {
  int id;  // 0: the caption
  uint32_t msgid;
};

// What the dialog showed: one text per item asked for.
struct Shown {
  std::vector<int> ids;
  std::vector<std::string> texts;
  bool opened = false;
};

std::string tableText(uint32_t id) {
  char text[257] = {};
  EXPECT_NE(MSG_LoadString(id, text, sizeof text), nullptr) << id;
  return text;
}

std::string windowText(HWND window) {
  char text[257] = {};
  if (window != nullptr) GetWindowText(window, text, sizeof text);
  return text;
}

// Reads every asked text back and closes the dialog with Cancel.
void readTexts(HWND dialog, void* data) {
  auto* shown = static_cast<Shown*>(data);
  shown->opened = true;
  for (int id : shown->ids) shown->texts.push_back(windowText(id == 0 ? dialog : GetDlgItem(dialog, id)));
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

class DialogTexts : public AppTest {
 protected:
  void TearDown() override {
    img_ResetSets();
    img_ResetGoToPage();
    img_SetVersionDirectory(nullptr);
    CFG_WorkspaceDelete();
    AppTest::TearDown();
  }
  // A window on the second of three pages.
  DocwinData* onAPage() {
    void* document = own(DOC_CreateNewDocument());
    std::vector<void*> pages;
    for (int i = 0; i < 3; ++i) {
      void* p = DOC_CreateNewPage();
      OBJ_InsertObject(document, document, p);
      pages.push_back(p);
    }
    DocwinData* w = window();
    w->currentPage = pages[1];
    return w;
  }
};

TEST_F(DialogTexts, EveryControlShowsItsMessageTableText) {
  const std::string versions = dir_ / "versions";
  std::filesystem::create_directories(versions);
  struct Row {
    const char* templ;
    std::vector<ItemText> items;
    std::function<void()> open;
  };
  const std::vector<Row> rows = {
      {"PageGotoDlg",
       {{0, MSG_GOTO_CAPTION},
        {323, MSG_GOTO_PAGE_LABEL},
        {324, MSG_GOTO_COUNT_LABEL},
        {IDOK, MSG_DIALOG_OK},
        {IDCANCEL, MSG_DIALOG_CANCEL}},
       [&] { EXPECT_EQ(img_ShowGoToPage(onAPage()), 0); }},
      {"PageRemove",
       {{0, MSG_PAGE_REMOVE_CAPTION}, {IDOK, MSG_OK_TEXT}, {IDCANCEL, MSG_CANCEL_TEXT}},
       [&] { EXPECT_EQ(img_RemovePages(onAPage()), 0); }},
      {"Mansets",
       {{0, MSG_SETS_CAPTION},
        {IDOK, MSG_OK_TEXT},
        {IDCANCEL, MSG_CANCEL_TEXT},
        {601, MSG_SETS_ADD},
        {602, MSG_SETS_DELETE},
        {605, MSG_SETS_NEW},
        {606, MSG_SETS_OPEN},
        {607, MSG_SETS_SAVE},
        {608, MSG_SETS_SAVE_AS},
        {609, MSG_SETS_GROUP}},
       [&] { EXPECT_EQ(img_ManageSets(nullptr, nullptr), 0); }},
      {"IMAGEINFO",
       {{0, MSG_INFO_CAPTION}, {314, MSG_INFO_VERSION_LABEL}, {315, MSG_INFO_DATE_LABEL}, {IDOK, MSG_DIALOG_OK}},
       [&] { EXPECT_EQ(img_ShowImageInfo(nullptr), 0); }},
      {"FILEVERSIONS",
       {{0, MSG_VERSIONS_CAPTION},
        {319, MSG_VERSIONS_NAME_COLUMN},
        {320, MSG_VERSIONS_VERSION_COLUMN},
        {321, MSG_VERSIONS_SIZE_COLUMN},
        {311, MSG_VERSIONS_REPORT_BUTTON},
        {IDOK, MSG_DIALOG_OK}},
       [&] {
         img_SetVersionDirectory(versions.c_str());
         EXPECT_EQ(img_ShowFileVersions(nullptr), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.templ);
    Shown shown;
    for (const ItemText& t : row.items) shown.ids.push_back(t.id);
    PLAT_DIALOGSTEP step = readTexts;
    plat_ScriptDialogSteps(row.templ, &step, 1, &shown);
    row.open();
    EXPECT_EQ(plat_CheckScripts(), 0);
    ASSERT_TRUE(shown.opened);
    ASSERT_EQ(shown.texts.size(), row.items.size());
    for (size_t i = 0; i < row.items.size(); ++i) {
      const std::string expected = tableText(row.items[i].msgid);
      EXPECT_FALSE(expected.empty()) << row.items[i].msgid;
      EXPECT_EQ(shown.texts[i], expected) << "control " << row.items[i].id;
    }
  }
}

// The report's title, date line and column header are the table's, with
// the column titles the dialog shows.
TEST_F(DialogTexts, VersionReportHeadLinesComeFromTheTable) {
  const std::string versions = dir_ / "versions";
  std::filesystem::create_directories(versions);
  img_SetVersionDirectory(versions.c_str());
  PLAT_DIALOGSTEP steps[] = {[](HWND dialog, void*) { plat_DriverClickControl(dialog, 311); },
                             [](HWND dialog, void*) { plat_DriverClickControl(dialog, IDOK); }};
  plat_ScriptDialogSteps("FILEVERSIONS", steps, 2, nullptr);
  EXPECT_EQ(img_ShowFileVersions(nullptr), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  const std::string report = readFile(versions + "/TARVEX.VER");
  const std::string title = tableText(MSG_VERSIONS_REPORT_TITLE);
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(report.compare(0, title.size(), title), 0) << report;
  const std::string date = tableText(MSG_VERSIONS_REPORT_DATE);
  const std::string datePrefix = date.substr(0, date.find('%'));
  EXPECT_EQ(report.compare(title.size(), datePrefix.size(), datePrefix), 0) << report;
  char header[256] = {};
  std::snprintf(header, sizeof header, tableText(MSG_VERSIONS_REPORT_HEADER).c_str(),
                tableText(MSG_VERSIONS_NAME_COLUMN).c_str(), tableText(MSG_VERSIONS_VERSION_COLUMN).c_str(),
                tableText(MSG_VERSIONS_SIZE_COLUMN).c_str());
  EXPECT_NE(report.find(header), std::string::npos) << report;
  // The head lines and nothing else: the directory holds no versioned file.
  EXPECT_EQ(report.substr(report.size() - std::strlen(header)), header) << report;
}

// Save and Save As of a page of vector layers ask for a name in the file
// chooser, each under a title of its own from the table.
TEST_F(DialogTexts, SaveAndSaveAsTitleTheFileChooser) {
  DocwinData* w = windowOfVectorOnlyPage();
  ASSERT_NE(w, nullptr);
  const PLAT_DIALOGSTEP readCaption = [](HWND dialog, void* data) {
    *static_cast<std::string*>(data) = windowText(dialog);
    plat_DriverClickControl(dialog, IDCANCEL);
  };
  const struct {
    int32_t command;
    uint32_t title;
  } rows[] = {{1028, MSG_PAGE_SAVE_TITLE}, {1029, MSG_PAGE_SAVE_AS_TITLE}};
  for (const auto& row : rows) {
    std::string caption;
    plat_ScriptDialogSteps("FILECHOOSER", &readCaption, 1, &caption);
    EXPECT_EQ(img_SavePageOrView(w, row.command), 0) << row.command;
    EXPECT_EQ(plat_CheckScripts(), 0) << row.command;
    const std::string title = tableText(row.title);
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(caption, title) << row.command;
  }
  EXPECT_NE(tableText(MSG_PAGE_SAVE_TITLE), tableText(MSG_PAGE_SAVE_AS_TITLE));
}

}  // namespace
