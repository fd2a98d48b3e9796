// Changes through a document window and their saving: the change check
// after an edit, saving the page as prepared and, with nothing prepared,
// beside the drawing's file, a copy in another format that outside tools
// read with the page's pixels while the document's file stays
// byte-identical, the save question when the last window closes (Cancel
// keeps the window, Yes saves), checking in, and the destroy step keeping a
// block whose window still exists until the window goes.
#include <chrono>
#include <cstring>
#include <filesystem>

#include "tarvex02.h"
#include "tarvexplat/commdlg.h"
#include "viewlib_fixture.h"

namespace {

class ViewSaving : public ViewTest {
 protected:
  // A one-page G4 TIFF of ImageMagick's drawing, made by pnmtotiff.
  std::string makeTiff(const std::string& name) {
    const std::string pbm = dir_ / (name + ".pbm");
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", "90x60", "xc:white", "-fill", "black", "-draw",
                               "rectangle 0,0 89,59", "-fill", "white", "-draw", "rectangle 3,3 86,56", "-fill",
                               "black", "-draw", "line 6,6 80,50", "-monochrome", pbm})
            .status != 0)
      return "";
    const std::string tif = dir_ / (name + ".tif");
    if (tarvex::test::runTool({"pnmtotiff", "-g4", pbm}, {.stdoutPath = tif}).status != 0) return "";
    return tif;
  }
};

TEST_F(ViewSaving, EditIsSeenThenSavedAsPrepared) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("plan");
  ASSERT_FALSE(path.empty());
  const std::string original = tarvex::test::readFile(path);
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  void* page = w->currentPage;
  // Opened, and with a new empty layer, nothing is changed.
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  ASSERT_EQ(VIW_NewLayer(w, page, 3), 0);
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  ASSERT_NE(drawLine(w), nullptr);
  EXPECT_NE(VIW_DetermineChange(root), 0);
  VIW_SetWindowText(w);
  char title[128] = {};
  GetWindowText(hwndOf(w), title, sizeof title);
  EXPECT_NE(std::string(title).find('*'), std::string::npos) << title;
  EXPECT_EQ(VIW_SaveDocument(w, page, 1), -1);  // only modes 2 and 3
  EXPECT_EQ(VIW_SaveDocument(w, nullptr, 2), -1);
  // Prepared as a page of its own files under a new name.
  const FileSpec target = specOf(dir_ / "plan2.clf");
  ASSERT_EQ(TSL_PrepareObjectForSave(page, &target, DOC_FORMAT_DAS_M, "plan2", 0, nullptr), 0);
  const int32_t saved = VIW_SaveDocument(w, page, 2);
  ASSERT_EQ(saved, 0) << "the page is written as a component list";
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  GetWindowText(hwndOf(w), title, sizeof title);
  EXPECT_EQ(std::string(title).find('*'), std::string::npos) << title;
  EXPECT_TRUE(tarvex::test::readFile(path) == original);
}

// Saved with nothing prepared, a page that is one file of its own (a
// scanned drawing) keeps that file as it is: the page goes into a new list
// of its layers beside it, named after it, the drawn layer into a file of
// its own; a second drawing with that name there already gets the next
// free name. A page read from its list is saved into that list again.
TEST_F(ViewSaving, NothingPreparedSavesThePageBesideItsFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("sheet");
  ASSERT_FALSE(path.empty());
  const std::string original = tarvex::test::readFile(path);
  const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(files, nullptr);
  const std::string extension(files->docOutputExt, strnlen(files->docOutputExt, sizeof files->docOutputExt - 1));
  ASSERT_FALSE(extension.empty());
  // A file of another's with the list's first name: not taken.
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / ("sheet." + extension), "another's"));
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  ElsData* drawn = static_cast<ElsData*>(drawLine(w));
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(VIW_DetermineChange(root), 0);
  ASSERT_EQ(VIW_SaveDocument(w, w->currentPage, 2), 0);
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  EXPECT_TRUE(tarvex::test::readFile(path) == original);
  EXPECT_EQ(tarvex::test::readFile(dir_ / ("sheet." + extension)), "another's");
  const std::string list = dir_ / ("sheet-2." + extension);
  ASSERT_TRUE(std::filesystem::exists(list));
  ASSERT_NE(drawn->file.fileName[0], '\0');
  EXPECT_TRUE(std::filesystem::exists(dir_ / drawn->file.fileName)) << drawn->file.fileName;
  const std::string listed = tarvex::test::readFile(list);
  EXPECT_NE(listed.find("sheet.tif"), std::string::npos);
  EXPECT_NE(listed.find(drawn->file.fileName), std::string::npos);
  // Read back, the list is the page with its drawn layer; changed again, it
  // is saved into that list.
  void* again = open(list);
  ASSERT_NE(again, nullptr);
  const auto ws2 = openWindows(again);
  ASSERT_EQ(ws2.size(), 1u);
  std::vector<uint32_t> kinds;
  for (void* c = OBJ_GetFirstChild(ws2[0]->currentPage); c != nullptr; c = OBJ_GetNextSibling(c))
    kinds.push_back(static_cast<ElsData*>(c)->kind);
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], DOC_LAYER_RASTER);
  EXPECT_EQ(kinds[1], drawn->kind);
  ASSERT_NE(drawLine(ws2[0]), nullptr);
  const auto before = std::filesystem::last_write_time(list);
  std::filesystem::last_write_time(list, before - std::chrono::hours(1));
  ASSERT_EQ(VIW_SaveDocument(ws2[0], ws2[0]->currentPage, 2), 0);
  EXPECT_EQ(VIW_DetermineChange(again), 0);
  EXPECT_GT(std::filesystem::last_write_time(list), before - std::chrono::hours(1));
  EXPECT_FALSE(std::filesystem::exists(dir_ / ("sheet-3." + extension)));
}

TEST_F(ViewSaving, CopyInAnotherFormatLeavesTheFileAlone) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("compare");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  TARVEX_REQUIRE_TOOL("cmp");
  const std::string path = makeTiff("orig");
  ASSERT_FALSE(path.empty());
  const std::string original = tarvex::test::readFile(path);
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "before.tif", original));
  void* root = open(path);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  void* page = w->currentPage;
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(static_cast<ElsData*>(layer)->dataObject, nullptr);  // loaded when shown
  const std::string copy = dir_ / "copy.tif";
  const FileSpec target = specOf(copy);
  constexpr int32_t kTiffRaw = 32;  // configured raster format "TIFF LSB - RAW"
  ASSERT_EQ(TSL_PrepareObjectForSave(layer, &target, kTiffRaw, nullptr, 0xFFFF, nullptr), 0);
  ASSERT_EQ(VIW_SaveDocument(w, layer, 3), 0);
  EXPECT_EQ(tarvex::test::runTool({"tiffinfo", copy}).status, 0);
  EXPECT_EQ(viewtest::compareAE(copy, path), 0);
  EXPECT_EQ(tarvex::test::runTool({"cmp", dir_ / "before.tif", path}).status, 0);
  // The layer still names its own file.
  EXPECT_STREQ(static_cast<ElsData*>(layer)->file.fileName, "orig.tif");
}

// A copy of a page nobody prepared a target for (Seite > Seite speichern
// unter) goes where the user names in the chooser; Cancel there writes
// nothing. The page keeps its own file and no copy target: a later save in
// place still goes beside the drawing, not over the copy.
TEST_F(ViewSaving, CopyOfAPageGoesWhereTheUserNames) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("page");
  ASSERT_FALSE(path.empty());
  const std::string original = tarvex::test::readFile(path);
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  auto* page = static_cast<DasData*>(w->currentPage);
  ASSERT_NE(drawLine(w), nullptr);
  const FileRecord before = page->file;
  const auto named = [&](const std::string& stem) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().stem() == stem) found.push_back(e.path().filename());
    return found;
  };
  const std::string folder = dir_.path();
  const PLAT_FILESCRIPT cancel{folder.c_str(), 0, "declined", IDCANCEL};
  plat_ScriptFileChooser(&cancel);
  EXPECT_EQ(VIW_SaveDocument(w, page, 3), -2);
  EXPECT_TRUE(named("declined").empty());
  const PLAT_FILESCRIPT chosen{folder.c_str(), 0, "export", IDOK};
  plat_ScriptFileChooser(&chosen);
  ASSERT_EQ(VIW_SaveDocument(w, page, 3), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  const std::vector<std::string> copies = named("export");
  ASSERT_EQ(copies.size(), 1u) << "one file named as the user typed, with its format's extension";
  const std::string copied = tarvex::test::readFile(dir_ / copies[0]);
  EXPECT_FALSE(copied.empty());
  EXPECT_TRUE(tarvex::test::readFile(path) == original);
  EXPECT_STREQ(page->file.fileName, before.fileName);
  EXPECT_STREQ(page->file.directory, before.directory);
  EXPECT_EQ(page->pendingStorage, nullptr);
  // The drawn layer went with the copy (a node's layers are saved as
  // themselves); drawn on again, the page is saved in place beside the
  // drawing, and the copy stays as it was written.
  ASSERT_NE(drawLine(w), nullptr);
  ASSERT_EQ(VIW_SaveDocument(w, page, 2), 0);
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  // page.pbm and page.tif made by the tools, and the page's new list.
  EXPECT_EQ(named("page").size(), 3u) << "saved beside the drawing, as with nothing prepared";
  EXPECT_TRUE(tarvex::test::readFile(dir_ / copies[0]) == copied);
}

TEST_F(ViewSaving, CancelKeepsTheWindowAndItsBlockUntilItCloses) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("c");
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  HWND child = hwndOf(w);
  ASSERT_NE(drawLine(w), nullptr);
  ASSERT_NE(VIW_DetermineChange(root), 0);

  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(VIW_CloseWindow(child, w), -1);
  EXPECT_TRUE(IsWindow(child));
  EXPECT_EQ(viw_WindowCount(), 1);
  EXPECT_EQ(plat_MessageBoxCount(), 1);

  // The object services let go of it: the block stays while its window does.
  EXPECT_NE(VIW_Cleanup(w), 0);
  EXPECT_EQ(OBJ_DestroyObject(w), -1);
  EXPECT_TRUE(IsWindow(child));

  // Closing without saving frees it (once: ASan watches).
  plat_ScriptMessageBox(IDNO);
  EXPECT_EQ(VIW_CloseWindow(child, nullptr), 0);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(viw_WindowCount(), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  // The document is untouched on disk and in memory still modified.
  EXPECT_NE(VIW_DetermineChange(root), 0);
}

TEST_F(ViewSaving, SecondWindowClosesWithoutAsking) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("two");
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  const auto a = openWindows(root);
  const auto b = openWindows(root);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_NE(drawLine(a[0]), nullptr);
  EXPECT_EQ(VIW_CloseWindow(hwndOf(b[0]), b[0]), 0);
  EXPECT_EQ(plat_MessageBoxCount(), 0);
  EXPECT_EQ(viw_WindowCount(), 1);
  // The last one asks. Yes, and the save fails (its first write): nothing
  // was saved, so the window stays; No closes it.
  plat_ScriptMessageBox(IDYES);
  plat_FailNthWrite(1);
  EXPECT_EQ(VIW_CloseWindow(hwndOf(a[0]), a[0]), -1);
  plat_FailNthWrite(0);
  EXPECT_EQ(viw_WindowCount(), 1);
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDNO);
  EXPECT_EQ(VIW_CloseWindow(hwndOf(a[0]), a[0]), 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_EQ(viw_WindowCount(), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

// Yes to the save question of a document's last window saves it where it
// belongs, and the window closes.
TEST_F(ViewSaving, YesSavesAndCloses) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("yes");
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  ASSERT_NE(drawLine(ws[0]), nullptr);
  plat_ScriptMessageBox(IDYES);
  EXPECT_EQ(VIW_CloseWindow(hwndOf(ws[0]), ws[0]), 0);
  EXPECT_EQ(viw_WindowCount(), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  const auto* page = static_cast<const DasData*>(root);
  EXPECT_TRUE(std::filesystem::exists(dir_ / page->file.fileName)) << page->file.fileName;
  EXPECT_NE(std::string(page->file.fileName), "yes.tif");
}

TEST_F(ViewSaving, CheckInFailsWhileChangesStayUnsaved) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("in");
  ASSERT_FALSE(path.empty());
  const std::string original = tarvex::test::readFile(path);
  void* root = open(path);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  // Nothing changed: checking in has nothing to write and succeeds.
  EXPECT_NE(VIW_CheckIn(client_, ws[0], 1), 0);
  ASSERT_NE(drawLine(ws[0], 4), nullptr);
  // The write fails: not checked in, the change stays.
  plat_FailNthWrite(1);
  EXPECT_EQ(VIW_CheckIn(client_, ws[0], 1), 0);
  plat_FailNthWrite(0);
  EXPECT_NE(VIW_DetermineChange(root), 0);
  EXPECT_TRUE(tarvex::test::readFile(path) == original);
  EXPECT_EQ(VIW_CheckIn(client_, nullptr, 1), 0);
  // Then checked in: nothing unsaved, the drawing's file as it was.
  EXPECT_NE(VIW_CheckIn(client_, ws[0], 1), 0);
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  EXPECT_TRUE(tarvex::test::readFile(path) == original);
}

}  // namespace
