// Importing files as layers of a window's current page: a raster file made
// by ImageMagick and libtiff's tools, a drawing made by ezdxf, a file
// nothing recognises and a file whose type cannot become a layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat/commdlg.h"

namespace {

// Runs the layer import with a scripted file chooser and compares the kinds of the page's layers
// before and after. windowOnNewPage must come first, because it sets the page that layerKinds
// walks, and the chooser script must be in place before img_ImportLayers is called. The tests
// cover a mixed selection, a refused file among good ones, a cancelled chooser and a null window.
class ImportLayers : public AppTest {
 protected:
  void TearDown() override {
    // Only documents are recorded for destruction; the page was inserted into its document and is
    // not destroyed separately.
    for (void* d : documents_) OBJ_DestroyObject(d);
    AppTest::TearDown();
  }
  // A window showing the one page of a new document.
  DocwinData* windowOnNewPage() {
    void* document = DOC_CreateNewDocument();
    documents_.push_back(document);
    page_ = DOC_CreateNewPage();
    OBJ_InsertObject(document, document, page_);
    DocwinData* w = window();
    w->currentPage = page_;
    return w;
  }
  // The kinds of the page's layers, in order.
  std::vector<uint32_t> layerKinds() const {
    std::vector<uint32_t> kinds;
    // The class is checked before the cast, since only a layer may be read as ElsData.
    for (void* l = OBJ_GetFirstChild(page_); l != nullptr; l = OBJ_GetNextSibling(l))
      if (OBJ_GetClass(l) == OBJCLASS_LAYER) kinds.push_back(static_cast<ElsData*>(l)->kind);
    return kinds;
  }
  // Answers the path, or an empty string when the tool fails, which the caller asserts on. The
  // path reaches the script as an argument, so it needs no quoting inside the Python text.
  std::string makeDrawing(const std::string& name) {
    const std::string out = dir_ / name;
    const auto r = tarvex::test::runTool({"/usr/bin/python3", "-c",
                                          "import ezdxf, sys\n"
                                          "d = ezdxf.new('R12')\n"
                                          "d.modelspace().add_line((0, 0), (100, 50))\n"
                                          "d.saveas(sys.argv[1])\n",
                                          out});
    return r.status == 0 ? out : "";
  }
  std::vector<void*> documents_;
  void* page_ = nullptr;
};

TEST_F(ImportLayers, RasterAndVectorFilesAddTheirLayers) {
  TARVEX_REQUIRE_TOOL("/usr/bin/python3");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  ASSERT_FALSE(makeG4Page("scan", 80, 60).empty());
  ASSERT_FALSE(makeDrawing("plan.dxf").empty());
  std::string noise;
  // A fixed formula gives the same bytes in each run: the first three are 13, 151 and 38.
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "noise.bin", noise));
  DocwinData* w = windowOnNewPage();
  // Taken as the baseline, so the test does not depend on which layers a new page starts with.
  const std::vector<uint32_t> before = layerKinds();
  // Boxes are switched on along with the log; otherwise an unchanged box count would prove nothing
  // about silence.
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), MSG_MODE_LOG | MSG_MODE_BOX), 0);
  const int boxes = plat_MessageBoxCount();
  const std::string folder = dir_.path();
  // The script holds only a pointer to the folder's characters, so the string is a named variable
  // that outlives the import.
  const PLAT_FILESCRIPT script{folder.c_str(), 0, "\"scan.tif\" \"noise.bin\" \"plan.dxf\"", IDOK};
  plat_ScriptFileChooser(&script);
  EXPECT_EQ(img_ImportLayers(w), 0);
  MSG_Logout();
  EXPECT_EQ(plat_CheckScripts(), 0);
  std::vector<uint32_t> expected = before;
  // Layers are appended in the order of selection: scan.tif adds kind 1, plan.dxf adds kind 3, and
  // noise.bin between them adds nothing.
  expected.push_back(1);
  expected.push_back(3);
  EXPECT_EQ(layerKinds(), expected);
  // The file nothing recognises is skipped without a word.
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_EQ(tarvex::test::readFile(dir_ / "TARVEX.LOG").find("noise"), std::string::npos);
}

TEST_F(ImportLayers, RefusedTypeIsReportedAndTheOthersImported) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string one = makeG4Page("one", 60, 40);
  const std::string two = makeG4Page("two", 60, 40);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  // Two pages in one file: a multi-page raster cannot become one layer.
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", one, two, dir_ / "pages.tif"}).status, 0);
  DocwinData* w = windowOnNewPage();
  const size_t before = layerKinds().size();
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), MSG_MODE_LOG), 0);
  const std::string folder = dir_.path();
  // The refused file comes first, so the layer from one.tif shows that the import carries on after
  // a refusal.
  const PLAT_FILESCRIPT script{folder.c_str(), 0, "\"pages.tif\" \"one.tif\"", IDOK};
  plat_ScriptFileChooser(&script);
  // A refused file does not change the overall answer; the refusal shows only in the log and in
  // the layer count.
  EXPECT_EQ(img_ImportLayers(w), 0);
  MSG_Logout();
  const std::vector<uint32_t> kinds = layerKinds();
  ASSERT_EQ(kinds.size(), before + 1);
  EXPECT_EQ(kinds.back(), 1u);
  const std::string log = tarvex::test::readFile(dir_ / "TARVEX.LOG");
  EXPECT_NE(log.find("pages.tif"), std::string::npos) << log;
}

TEST_F(ImportLayers, CancelAndNoWindow) {
  DocwinData* w = windowOnNewPage();
  const size_t before = layerKinds().size();
  const PLAT_FILESCRIPT script{nullptr, 0, nullptr, IDCANCEL};
  plat_ScriptFileChooser(&script);
  // Cancel answers -1, unlike an import that skipped or refused some files, which answers 0.
  EXPECT_EQ(img_ImportLayers(w), -1);
  EXPECT_EQ(layerKinds().size(), before);
  // The one scripted answer was for the call above; a null window is turned down with no chooser
  // answer queued.
  EXPECT_EQ(img_ImportLayers(nullptr), -1);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

}  // namespace
