// Save of a document window's page as one raster file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex05.h"
#include "tarvex04.h"
#include "tarvex14.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"

namespace {

class SavePage : public AppTest {};

TEST_F(SavePage, SaveOnARasterPageRewritesTheLayersFileInItsFormatWithoutAsking) {
  const std::string made = makeG4Page("page", 96, 64);
  ASSERT_FALSE(made.empty());
  const std::string before = dir_ / "before.tif";
  std::filesystem::copy_file(made, before);
  void* root = open(made);
  ASSERT_NE(root, nullptr);
  void* page = nullptr;
  ASSERT_EQ(DOC_ResolveUnknown(root, &page), 0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(DOC_LoadAllData(page), 0);
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);
  DocwinData* w = window();
  w->currentPage = page;
  ASSERT_NE(DOC_NewView(w, page), nullptr);
  TSL_SetViewProperty(w, page, 19, reinterpret_cast<intptr_t>(layer));
  const auto old = std::filesystem::file_time_type{} + std::chrono::hours(24 * 365 * 40);
  std::filesystem::last_write_time(made, old);
  EXPECT_EQ(img_SavePageOrView(w, 1028), 0);
  EXPECT_NE(std::filesystem::last_write_time(made), old) << "the layer's own file is written";
  const auto info = tarvex::test::runTool({"/usr/bin/tiffinfo", made});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
  // compare answers 0 only when no pixel differs.
  EXPECT_EQ(tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", made, before, "null:"}).status, 0);
  // Without a page nothing is saved.
  w->currentPage = nullptr;
  EXPECT_EQ(img_SavePageOrView(w, 1028), -1);
  EXPECT_EQ(img_SavePageOrView(nullptr, 1028), -1);
}

// A page of vector layers only always asks for a name, Save as well as
// Save As; cancelled, nothing is saved and the answer is 0.
TEST_F(SavePage, AVectorOnlyPageAlwaysAsks) {
  DocwinData* w = windowOfVectorOnlyPage();
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  void* layer = OBJ_GetFirstChild(page);
  const PLAT_DIALOGSTEP cancel = [](HWND dialog, void* data) {
    ++*static_cast<int*>(data);
    plat_DriverClickControl(dialog, IDCANCEL);
  };
  for (int32_t command : {1028, 1029}) {
    int shown = 0;
    plat_ScriptDialogSteps("FILECHOOSER", &cancel, 1, &shown);
    EXPECT_EQ(img_SavePageOrView(w, command), 0) << command;
    EXPECT_EQ(shown, 1) << command;
    EXPECT_EQ(plat_CheckScripts(), 0) << command;
  }
  EXPECT_EQ(OBJ_GetFirstChild(page), layer) << "nothing was merged";
}

}  // namespace

namespace {

// What the save chooser showed: its types and the one it started on.
struct Chooser {
  std::vector<std::string> types;
  int start = -1;
  int pick = -1;  // a type to pick before OK, or -1 to cancel
};

void readChooser(HWND dialog, void* data) {
  auto* c = static_cast<Chooser*>(data);
  const LRESULT n = SendDlgItemMessage(dialog, cmb1, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[256] = {};
    SendDlgItemMessage(dialog, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    c->types.emplace_back(t);
  }
  c->start = static_cast<int>(SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0));
  if (c->pick < 0) {
    plat_DriverClickControl(dialog, IDCANCEL);
    return;
  }
  plat_DriverPickLine(dialog, cmb1, c->pick, FALSE);
  plat_DriverRunUntilIdle();
  SetDlgItemText(dialog, edt1, "probe");
  plat_DriverClickControl(dialog, IDOK);
}

// A page of vector layers asks with no format of its own (-1) and the
// bilevel kind: the chooser offers what a request of that kind and format
// offers, and starts where it starts, on the preferences' output raster
// format, whichever that is.
TEST_F(SavePage, AVectorOnlyPageOffersNoFormatAndTheBilevelKind) {
  DocwinData* w = windowOfVectorOnlyPage();
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  void* layer = OBJ_GetFirstChild(page);
  // The formats the program lists at start.
  DLG_DestroyFormatList();
  ASSERT_EQ(DLG_BuildFormatList(), 0);
  // A request of no format and the bilevel kind, cancelled.
  auto reference = [page](Chooser& seen) {
    plat_ScriptDialogSteps("FILECHOOSER", std::vector<PLAT_DIALOGSTEP>{readChooser}.data(), 1, &seen);
    SaveRequest request{};
    request.object = page;
    request.kind = 1;
    request.formatId = -1;
    EXPECT_EQ(DLG_SaveDialog(&request), 0);
    EXPECT_EQ(request.cancelled, 1);
  };
  // A type other than the one the chooser starts on, and its format.
  Chooser probe;
  plat_ScriptDialogSteps("FILECHOOSER", std::vector<PLAT_DIALOGSTEP>{[](HWND d, void* data) {
                           auto* c = static_cast<Chooser*>(data);
                           const LRESULT n = SendDlgItemMessage(d, cmb1, CB_GETCOUNT, 0, 0);
                           const LRESULT at = SendDlgItemMessage(d, cmb1, CB_GETCURSEL, 0, 0);
                           c->pick = static_cast<int>(at == 0 ? n - 1 : 0);
                           readChooser(d, data);
                         }}.data(),
                         1, &probe);
  SaveRequest picked{};
  picked.object = page;
  picked.kind = 1;
  picked.formatId = -1;
  ASSERT_EQ(DLG_SaveDialog(&picked), 0);
  ASSERT_EQ(plat_CheckScripts(), 0);
  ASSERT_EQ(picked.cancelled, 0);
  ASSERT_GE(probe.types.size(), 2u);
  auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(file, nullptr);
  const int32_t before = file->outputRasterFormat;
  std::vector<int> starts;
  for (const int32_t output : {picked.formatId, before}) {
    SCOPED_TRACE(output);
    file->outputRasterFormat = output;
    Chooser expected;
    reference(expected);
    starts.push_back(expected.start);
    for (int32_t command : {1028, 1029}) {
      Chooser seen;
      plat_ScriptDialogSteps("FILECHOOSER", std::vector<PLAT_DIALOGSTEP>{readChooser}.data(), 1, &seen);
      EXPECT_EQ(img_SavePageOrView(w, command), 0) << command;
      EXPECT_EQ(plat_CheckScripts(), 0) << command;
      EXPECT_EQ(seen.types, expected.types) << command;
      EXPECT_EQ(seen.start, expected.start) << command;
    }
  }
  file->outputRasterFormat = before;
  DLG_DestroyFormatList();
  // The start follows the output raster format.
  EXPECT_NE(starts[0], starts[1]);
  EXPECT_EQ(starts[1], probe.start);
  EXPECT_EQ(OBJ_GetFirstChild(page), layer) << "nothing was saved";
}

}  // namespace
