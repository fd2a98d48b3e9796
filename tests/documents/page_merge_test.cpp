// Merging every page of a document through the dialog library's page
// merge: with the in-place switch off, a document of three pages whose
// pages hold two G4 rasters each (drawn by ImageMagick, coded by pnmtotiff
// and tiffcp) becomes one new document of three merged pages, named like
// the source and handed to the frame with its open-document message; each
// merged page is ImageMagick's darken composite of its page's drawings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pipeline/load_support.h"
#include "doc_fixture.h"
#include "tarvex03.h"
#include "tarvex04.h"

namespace {

// The frame of the test: keeps the documents it is asked to open.
std::vector<void*> g_opened;
std::vector<WPARAM> g_codes;

LRESULT frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == COM_FRAME_MSG) {
    g_codes.push_back(wParam);
    void* document = reinterpret_cast<void*>(lParam);
    OBJ_AddReference(document);
    g_opened.push_back(document);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class PageMergeTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    g_opened.clear();
    g_codes.clear();
    savedOverwrite_ = system_->overwriteRaster;
    system_->overwriteRaster = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = frameProc;
    wc.lpszClassName = "PageMerge:Frame";
    RegisterClass(&wc);
    frame_ = CreateWindow("PageMerge:Frame", "frame", WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                          nullptr);
    MSG_SetFrameWnd(frame_);
  }
  void TearDown() override {
    for (void* d : g_opened) OBJ_DestroyObject(d);
    g_opened.clear();
    MSG_SetFrameWnd(nullptr);
    dlg_ResetState();
    system_->overwriteRaster = savedOverwrite_;
    DocTest::TearDown();
  }

  bool run(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; }

  // name.pbm of the drawing (240 x 160, black on white) and its G4 TIFF
  // name.tif at 200 dpi.
  bool drawing(const std::string& name, const std::string& draw) {
    return run({"/usr/bin/convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw", draw, "-monochrome",
                dir_ / (name + ".pbm")}) &&
           tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "200", "-yresolution", "200",
                                  dir_ / (name + ".pbm")},
                                 {.stdoutPath = dir_ / (name + ".tif")})
                   .status == 0;
  }

  HWND frame_ = nullptr;
  int32_t savedOverwrite_ = 0;
};

TEST_F(PageMergeTest, AllPagesBecomeANewDocumentOfDarkenComposites) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::vector<std::string> bases = {"rectangle 20,20 120,60", "circle 120,80 150,110", "line 0,0 239,159"};
  const std::vector<std::string> overs = {"rectangle 100,40 200,140", "line 0,159 239,0", "rectangle 10,100 60,150"};
  std::vector<std::string> argv{"tiffcp"};
  for (size_t i = 0; i < bases.size(); ++i) {
    const std::string b = "base" + std::to_string(i), o = "over" + std::to_string(i);
    ASSERT_TRUE(drawing(b, bases[i]));
    ASSERT_TRUE(drawing(o, overs[i]));
    ASSERT_TRUE(run({"/usr/bin/convert", dir_ / (b + ".pbm"), dir_ / (o + ".pbm"), "-compose", "darken",
                     "-composite", dir_ / ("merged" + std::to_string(i) + ".pbm")}));
    argv.push_back(dir_ / (b + ".tif"));
  }
  argv.push_back(dir_ / "doc.tif");
  ASSERT_TRUE(run(argv));
  void* root = open(dir_ / "doc.tif");
  ASSERT_NE(root, nullptr);
  void* pages = DOC_GetPages(root);
  ASSERT_EQ(OBJ_ListGetCount(pages), 3);
  auto* window = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  windows_.push_back(window);
  window->guiRef.window = frame_;
  for (uint16_t i = 0; i < 3; ++i) {
    void* page = OBJ_ListGetObject(pages, i);
    auto* base = static_cast<ElsData*>(OBJ_GetFirstChild(page));
    ASSERT_NE(base, nullptr);
    DOC_LoadAllData(base);
    ASSERT_NE(base->dataObject, nullptr);
    // The second drawing as a raster layer over the first.
    const FileSpec spec = specOf(dir_ / ("over" + std::to_string(i) + ".tif"));
    auto* over = static_cast<ElsData*>(DOC_CreateLayer("Over", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0));
    ASSERT_NE(over, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, base, over), 0);
    const int32_t loaded = ELS_LoadLayerData(over);
    ASSERT_TRUE(loaded == 0 || loaded == 4202) << loaded;
    auto* view = static_cast<PageViewData*>(DOC_NewView(window, page));
    ASSERT_NE(view, nullptr);
    if (view->rasterRefLayer == nullptr) view->rasterRefLayer = base;
  }
  window->currentPage = OBJ_ListGetObject(pages, 0);
  void* lastPage = OBJ_ListGetObject(pages, 2);
  OBJ_DestroyObject(pages);

  EXPECT_EQ(DLG_PageMerge(window, 128, 200, 0, 0, 2), 0);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_codes, std::vector<WPARAM>{1});
  void* made = g_opened[0];
  const auto* name = reinterpret_cast<const char*>(TSL_GetProperty(made, 100));
  const auto* source = reinterpret_cast<const char*>(TSL_GetProperty(root, 100));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(name, source);
  int i = 0;
  for (void* page = OBJ_GetFirstChild(made); page != nullptr; page = OBJ_GetNextSibling(page), ++i) {
    auto* layer = static_cast<ElsData*>(OBJ_GetFirstChild(page));
    ASSERT_NE(layer, nullptr) << i;
    if (layer->dataObject == nullptr) DOC_LoadAllData(layer);
    ASSERT_NE(layer->dataObject, nullptr) << i;
    const loadtest::Image out = loadtest::ReadRaster(layer->dataObject);
    const loadtest::Image expected = loadtest::FromPnm(dir_ / ("merged" + std::to_string(i) + ".pbm"));
    EXPECT_EQ(loadtest::Differences(out, expected), 0u) << i << ": " << loadtest::FirstDifference(out, expected);
  }
  EXPECT_EQ(i, 3);
  EXPECT_EQ(window->currentPage, lastPage) << "the window is left on the last page merged";
}

}  // namespace
