// Save of a document window's page as one raster file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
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
  void* page = DOC_CreateNewPage();
  ASSERT_NE(page, nullptr);
  void* layer = DOC_CreateNewLayer(3, 3);
  ASSERT_NE(layer, nullptr);
  static_cast<ElsData*>(layer)->loaded = 1;
  OBJ_InsertObject(page, page, layer);
  own(page);
  DocwinData* w = window();
  w->currentPage = page;
  ASSERT_NE(DOC_NewView(w, page), nullptr);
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
