// Changes through a document window and their saving: the change check
// after an edit, saving the page as prepared and, with nothing prepared,
// beside the drawing's file, a copy in another format that outside tools
// read with the page's pixels while the document's file stays
// byte-identical, copies of a page and of its layers where the user names
// in the chooser, the save question when the last window closes (Cancel
// keeps the window, Yes saves), checking in, and the destroy step keeping a
// block whose window still exists until the window goes.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "tarvex02.h"
#include "tarvex04.h"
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

  // The names of the test folder's files with that stem.
  std::vector<std::string> named(const std::string& stem) const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().stem() == stem) found.push_back(e.path().filename());
    return found;
  }
};

// The Save As chooser answered as a user would: the type picked by its
// name, the name typed, then OK or Cancel; the types offered are kept.
struct ChooserAnswer {
  std::string type;
  std::string name;
  int command = IDOK;
  std::vector<std::string> offered;
};

void answerChooser(HWND dialog, void* data) {
  auto* a = static_cast<ChooserAnswer*>(data);
  const LRESULT count = SendDlgItemMessage(dialog, cmb1, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = {};
    SendDlgItemMessage(dialog, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    a->offered.emplace_back(text);
  }
  for (size_t i = 0; i < a->offered.size(); ++i)
    if (a->offered[i] == a->type) plat_DriverPickLine(dialog, cmb1, static_cast<int>(i), FALSE);
  plat_DriverRunUntilIdle();
  SetDlgItemText(dialog, edt1, a->name.c_str());
  plat_DriverClickControl(dialog, a->command);
}

// What a file record says, field by field.
auto recordFields(const FileRecord& r) {
  return std::tuple(r.referenceKind, r.referenceKindAtCreation, r.accessState, std::string(r.directory), r.volume,
                    std::string(r.fileName), r.dataOffset, r.dataLength, r.pageIndex);
}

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

// A copy of a layer nobody prepared a target for (Ebene > Exportieren...)
// goes where the user names in the chooser, in the type picked there among
// the layer formats only; Cancel writes nothing. The layer keeps its own
// file record (name, folder and unsaved state) and no copy target, and the
// page is left as it was: saved in place afterwards, the drawn layer gets a
// file of its own beside the drawing, and the copies stay as written.
TEST_F(ViewSaving, CopyOfALayerGoesWhereTheUserNames) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("compare");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  if (tarvex::test::runTool({"/usr/bin/python3", "-c", "import ezdxf"}).status != 0)
    TARVEX_SKIP_MISSING("python3-ezdxf");
  // The chooser offers the master list of formats, built at start-up.
  struct FormatList {
    FormatList() { DLG_BuildFormatList(); }
    ~FormatList() { DLG_DestroyFormatList(); }
  } const formatList;
  const std::string path = makeTiff("sheet");
  ASSERT_FALSE(path.empty());
  const std::string original = tarvex::test::readFile(path);
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  auto* page = static_cast<DasData*>(w->currentPage);
  auto* raster = static_cast<ElsData*>(OBJ_GetFirstChild(page));
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(raster->kind, DOC_LAYER_RASTER);
  auto* drawn = static_cast<ElsData*>(drawLine(w));
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->file.fileName[0], '\0') << "drawn, not yet saved";
  const auto pageBefore = recordFields(page->file);
  ASSERT_NE(VIW_DetermineChange(root), 0);
  const std::string documentFormat = "Tarvex Multipage (Intern)";  // the document format's type in the chooser
  // Each copy read back by a tool of its format's own.
  const auto dxfLines = [](const std::string& file) {
    return tarvex::test::runTool({"/usr/bin/python3", "-c",
                                  "import sys, ezdxf\n"
                                  "kinds = ('LINE', 'POLYLINE', 'LWPOLYLINE')\n"
                                  "print(sum(e.dxftype() in kinds for e in ezdxf.readfile(sys.argv[1]).modelspace()))\n",
                                  file});
  };
  const struct {
    const char* what;
    ElsData* layer;
    const char* type;
    const char* stem;
  } kCases[] = {{"a drawn layer without a file", drawn, "AutoDesk DXF (ASCII)", "drawing"},
                {"the page's raster layer", raster, "TIFF LSB - RAW", "scan"}};
  std::vector<std::string> copies;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto before = recordFields(c.layer->file);
    const int32_t state = TSL_GetObjectState(c.layer, 0);
    const PLAT_DIALOGSTEP step = answerChooser;
    ChooserAnswer declined{c.type, dir_ / c.stem, IDCANCEL, {}};
    plat_ScriptDialogSteps("FILECHOOSER", &step, 1, &declined);
    EXPECT_EQ(VIW_SaveDocument(w, c.layer, 3), -2);
    EXPECT_EQ(plat_CheckScripts(), 0);
    EXPECT_TRUE(named(c.stem).empty());
    EXPECT_EQ(recordFields(c.layer->file), before);
    ChooserAnswer chosen{c.type, dir_ / c.stem, IDOK, {}};
    plat_ScriptDialogSteps("FILECHOOSER", &step, 1, &chosen);
    ASSERT_EQ(VIW_SaveDocument(w, c.layer, 3), 0);
    EXPECT_EQ(plat_CheckScripts(), 0);
    EXPECT_NE(std::find(chosen.offered.begin(), chosen.offered.end(), c.type), chosen.offered.end());
    EXPECT_EQ(std::find(chosen.offered.begin(), chosen.offered.end(), documentFormat), chosen.offered.end())
        << "a layer is offered the formats of a layer file only";
    const std::vector<std::string> written = named(c.stem);
    ASSERT_EQ(written.size(), 1u) << "one file named as the user typed, with its format's extension";
    copies.push_back(dir_ / written[0]);
    EXPECT_EQ(recordFields(c.layer->file), before);
    EXPECT_EQ(TSL_GetObjectState(c.layer, 0), state);
    EXPECT_EQ(c.layer->pendingStorage, nullptr);
  }
  ASSERT_EQ(copies.size(), 2u);
  const auto lines = dxfLines(copies[0]);
  ASSERT_EQ(lines.status, 0);
  EXPECT_EQ(lines.out, "1\n") << "the drawn line";
  EXPECT_EQ(tarvex::test::runTool({"tiffinfo", copies[1]}).status, 0);
  EXPECT_EQ(viewtest::compareAE(copies[1], path), 0);
  EXPECT_EQ(recordFields(page->file), pageBefore);
  EXPECT_NE(VIW_DetermineChange(root), 0) << "the drawn layer itself is still unsaved";
  const std::string copied[2] = {tarvex::test::readFile(copies[0]), tarvex::test::readFile(copies[1])};
  ASSERT_EQ(VIW_SaveDocument(w, page, 2), 0);
  EXPECT_EQ(VIW_DetermineChange(root), 0);
  ASSERT_NE(drawn->file.fileName[0], '\0');
  EXPECT_NE(dir_ / drawn->file.fileName, copies[0]);
  EXPECT_TRUE(std::filesystem::exists(dir_ / drawn->file.fileName));
  EXPECT_TRUE(tarvex::test::readFile(copies[0]) == copied[0]);
  EXPECT_TRUE(tarvex::test::readFile(copies[1]) == copied[1]);
  EXPECT_TRUE(tarvex::test::readFile(path) == original);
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
