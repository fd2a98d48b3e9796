// Layers and raster files for clients, through both halves: new layers of
// each type on the current page, layers moved among their page's layers,
// layers deleted and imported from files (or through a resolver a client
// serves), regions of a page written for OCR, pages merged, and a raster
// file translated into CALS that GDAL reads at its size.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "advise_subscriber.h"
#include "command_fixture.h"
#include "tarvexplat/controls.h"

namespace {

class LayerCommands : public CommandTest {
 protected:
  std::vector<void*> layers() const {
    std::vector<void*> out;
    for (void* c = OBJ_GetFirstChild(w_->currentPage); c != nullptr; c = OBJ_GetNextSibling(c)) out.push_back(c);
    return out;
  }
  void openOne() {
    const std::string file = makeDocument("layers.tif", 2);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(DOC_LoadAllData(w_->currentPage), 0);
  }
  DocwinData* w_ = nullptr;
};

TEST_F(LayerCommands, NewLayersOfEachType) {
  openOne();
  struct Case {
    std::string command;
    int32_t code;
    uint32_t kind;
  };
  const Case cases[] = {
      {"[NewLayer(0,5)]", 0, 6}, {"[NewLayer(0,1)]", 0, 7}, {"[NewLayer(0,2)]", 0, 3},
      {"[NewLayer(0,3)]", 0, 8}, {"[NewLayer(0,4)]", 0, 4}, {"[NewLayer(0,6)]", -4, 0},
      {"[NewLayer(0,0)]", -4, 0}, {"[NewLayer(0)]", -5, 0}, {"[NewLayer(424242,2)]", -102, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t before = layers().size();
    int32_t code = 1;
    const std::string answer = request(c.command, &code);
    EXPECT_EQ(code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(layers().size(), before);
      continue;
    }
    ASSERT_EQ(layers().size(), before + 1);
    EXPECT_EQ(answer, idText(layers().back()));
    EXPECT_EQ(static_cast<ElsData*>(layers().back())->kind, c.kind);
  }
  // Through a request block: the page by its id, the window by its id.
  auto b = block(64);
  put32(b, 45, idOf(w_->currentPage));
  put16(b, 49, 2);
  EXPECT_EQ(plain("NewLayer", b), 0);
  EXPECT_EQ(get32(b, 45), idOf(layers().back()));
  auto other = block(64);
  void* second = OBJ_GetNextSibling(w_->currentPage);
  ASSERT_NE(second, nullptr);
  put32(other, 45, idOf(second));
  put16(other, 49, 2);
  EXPECT_EQ(plain("NewLayer", other), -44) << "not the window's current page";
  put32(other, 45, idOf(w_));
  EXPECT_EQ(plain("NewLayer", other), 0);
  put32(other, 45, 424242);
  EXPECT_EQ(plain("NewLayer", other), -8);
}

TEST_F(LayerCommands, ReorderingLayers) {
  openOne();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(execute("[NewLayer(0,2)]"), 0);
  std::vector<void*> start = layers();
  ASSERT_GE(start.size(), 3u);
  // The third layer to position 1 becomes the first.
  EXPECT_EQ(execute("[ReorderLayers(0,3,1)]"), 0);
  std::vector<void*> want = start;
  want.erase(want.begin() + 2);
  want.insert(want.begin(), start[2]);
  EXPECT_EQ(layers(), want);
  // The first to position 3 becomes the third.
  const std::vector<void*> now = layers();
  auto b = block(64);
  put32(b, 45, idOf(now[0]));
  put16(b, 51, 3);
  EXPECT_EQ(plain("ReorderLayers", b), 0);
  want = now;
  want.erase(want.begin());
  want.insert(want.begin() + 2, now[0]);
  EXPECT_EQ(layers(), want);
  const std::vector<void*> kept = layers();
  put16(b, 51, 0);
  EXPECT_EQ(plain("ReorderLayers", b), -4);
  put16(b, 51, 99);
  EXPECT_EQ(plain("ReorderLayers", b), -4);
  put32(b, 45, 2);
  put16(b, 51, 1);
  EXPECT_EQ(plain("ReorderLayers", b), -45) << "blocks name layers by id";
  EXPECT_EQ(execute("[ReorderLayers(0,99,1)]"), -45);
  EXPECT_EQ(execute("[ReorderLayers(0,1)]"), -5);
  EXPECT_EQ(layers(), kept);
}

TEST_F(LayerCommands, XlatTranslatesRasterFiles) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  const std::string tif = dir_ / "src.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "240x130", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 20,20 100,60", "-monochrome", "-compress", "Group4", tif})
                .status,
            0);
  const std::string cal = dir_ / "out.cal";
  EXPECT_EQ(execute("[Xlat(\"" + tif + "\",\"" + cal + "\",Plan,1,0,0,0)]"), 0);
  const auto info = tarvex::test::runTool({"gdalinfo", cal});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Size is 240, 130"), std::string::npos) << info.out;
  ASSERT_TRUE(tarvex::test::writeFile(
      dir_ / "plot.dxf",
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n0.0\n"
      "0\nENDSEC\n0\nEOF\n"));
  EXPECT_EQ(execute("[Xlat(\"" + (dir_ / "plot.dxf") + "\",\"" + (dir_ / "o.cal") + "\",Plan,1,0,0,0)]"), -1);
  EXPECT_EQ(execute("[Xlat(\"" + (dir_ / "missing.tif") + "\",\"" + (dir_ / "o.cal") + "\",Plan,1,0,0,0)]"), -1);
  EXPECT_EQ(execute("[Xlat(a,b,c,1,0,0)]"), -5);
}

// The deskew limit, a guess of 0 refused, an angle given, and despeckling;
// the utilities answer the window that shows their result.
TEST_F(LayerCommands, DeskewAndDespeckle) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string file = dir_ / "straight.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "400x300", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 40,100 360,110", "-monochrome", "-compress", "Group4", file})
                .status,
            0);
  w_ = open(file);
  ASSERT_NE(w_, nullptr);
  int32_t code = 1;
  const std::string limit = request("[GetDeskewLimits(0,0)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_GT(std::stod("0" + limit), 0.0) << limit;
  EXPECT_EQ(request("[GetDeskewLimits(0,0," + idText(w_->currentPage) + ")]", &code), limit);
  auto b = block(64);
  EXPECT_EQ(plain("GetDeskewLimits", b), 0);
  double fromBlock = 0;
  memcpy(&fromBlock, b.data() + 49, 8);
  EXPECT_NEAR(fromBlock, std::stod(limit), 0.01);
  EXPECT_EQ(request("[GuessDeskewAngle(0)]", &code), "0.00") << "a straight page";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(requestCode("[Deskew(0,0,0)]"), -1) << "a guess of 0";
  EXPECT_EQ(requestCode("[DeskewDocwin(0,0)]"), -5);
  EXPECT_EQ(requestCode("[Deskew(424242,0,2.5)]"), -8);
  const std::string turned = request("[Deskew(0,0,2.5)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(turned, "0");
  EXPECT_EQ(turned, request("[GetDocWin]", &code)) << "the window showing the result";
  const std::string cleaned = request("[DespeckleDocwin(0,0,2)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(cleaned, request("[GetDocWin]", &code));
  auto d = block(64);
  put16(d, 49, 2);
  EXPECT_EQ(plain("Despeckle", d), 0);
  EXPECT_NE(get32(d, 45), 0u);
  put32(d, 45, 424242);
  EXPECT_EQ(plain("Despeckle", d), -8);
  EXPECT_EQ(requestCode("[GetDeskewLimits(0)]"), -5);
  EXPECT_EQ(requestCode("[GuessDeskewAngle(0,0)]"), -5);
}

// With the interface switch "replace current doc when merging" on and the
// overwrite preference off, a utility changes the raster in its own window:
// the answer is that window, not whichever window is active.
TEST_F(LayerCommands, AUtilityInPlaceAnswersItsOwnWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string first = dir_ / "first.tif", second = dir_ / "second.tif";
  for (const std::string& f : {first, second})
    ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "400x300", "xc:white", "-fill", "black", "-draw",
                                     "rectangle 40,100 360,110", "-monochrome", "-compress", "Group4", f})
                  .status,
              0);
  struct Restore {
    int32_t savedSwitch = CFG_UIconfigured(26);
    int32_t savedOverwrite = static_cast<int32_t>(TSL_GetProperty(nullptr, 18));
    ~Restore() {
      CFG_UIsetConfigure(26, savedSwitch);
      TSL_SetProperty(nullptr, 18, savedOverwrite);
    }
  } restore;
  CFG_UIsetConfigure(26, 1);
  TSL_SetProperty(nullptr, 18, 0);
  w_ = open(first);
  ASSERT_NE(w_, nullptr);
  DocwinData* other = open(second);
  ASSERT_NE(other, nullptr);
  int32_t code = 1;
  const std::string own = idText(w_);
  ASSERT_NE(request("[GetDocWin]", &code), own) << "the second window is the active one";
  EXPECT_EQ(request("[Deskew(" + own + ",0,2.5)]", &code), own);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(request("[Merge(" + own + ",1)]", &code), own);
  EXPECT_EQ(code, 0);
}

}  // namespace

namespace {

class LayerFileCommands : public LayerCommands {
 protected:
  // A raster file drawn by ImageMagick and a small DXF drawing.
  std::string rasterFile() {
    const std::string tif = dir_ / "import.tif";
    const auto r = tarvex::test::runTool({"/usr/bin/convert", "-size", "200x100", "xc:white", "-fill", "black",
                                          "-draw", "rectangle 10,10 60,40", "-monochrome", "-compress", "Group4", tif});
    return r.status == 0 ? tif : "";
  }
  std::string vectorFile() {
    const std::string dxf = dir_ / "import.dxf";
    const bool ok = tarvex::test::writeFile(
        dxf, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n0.0\n"
             "0\nENDSEC\n0\nEOF\n");
    return ok ? dxf : "";
  }
  static void putText(std::vector<unsigned char>& b, size_t at, const std::string& text) {
    ASSERT_LE(at + text.size() + 1, b.size());
    memcpy(b.data() + at, text.c_str(), text.size() + 1);
  }
};

// Layers deleted by position or id, the page argument naming where the
// layer must be; failures keep every layer.
TEST_F(LayerFileCommands, DeletingLayers) {
  openOne();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(execute("[NewLayer(0,2)]"), 0);
  void* second = OBJ_GetNextSibling(w_->currentPage);
  ASSERT_NE(second, nullptr);
  const std::vector<void*> start = layers();
  ASSERT_GE(start.size(), 4u);
  struct Case {
    std::string command;
    int32_t code;
    int removed;  // index among the starting layers, -1 none
  };
  const Case cases[] = {
      {"[DeleteLayer(0)]", -5, -1},
      {"[DeleteLayer(0,1,0,0)]", -5, -1},
      {"[DeleteLayer(424242,1)]", -102, -1},
      {"[DeleteLayer(0,99)]", -45, -1},
      {"[DeleteLayer(0," + idText(start[1]) + "," + idText(second) + ")]", -45, -1},
      {"[DeleteLayer(0," + idText(start[1]) + ")]", 0, 1},
      {"[DeleteLayer(0,1," + idText(w_->currentPage) + ")]", 0, 0},
      {"[DeleteLayer(0," + idText(start[1]) + ")]", -45, -1},
      // The newest layer, the window's active edit layer.
      {"[DeleteLayer(0," + idText(start.back()) + ")]", 0, static_cast<int>(start.size()) - 1},
  };
  std::vector<void*> want = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requestCode(c.command), c.code);
    if (c.removed >= 0) want.erase(std::find(want.begin(), want.end(), start[static_cast<size_t>(c.removed)]));
    EXPECT_EQ(layers(), want);
    // The window paints without the layer.
    plat_DriverRunUntilIdle();
  }
  // The other page's layers were left alone.
  EXPECT_NE(OBJ_GetFirstChild(second), nullptr);
}

// Layers imported from a raster file and a drawing as layers of the kind
// their file gives, named by the title; bad kinds and names refused.
TEST_F(LayerFileCommands, ImportingLayers) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  openOne();
  const std::string tif = rasterFile();
  const std::string dxf = vectorFile();
  ASSERT_FALSE(tif.empty());
  ASSERT_FALSE(dxf.empty());
  const std::string longName(257, 'n');
  struct Case {
    std::string command;
    int32_t code;
    uint32_t kind;
    std::string title;
  };
  const Case cases[] = {
      {"[ImportLayer(0,\"" + tif + "\",Scan,0)]", 0, 1, "Scan"},
      {"[ImportLayer(0,\"" + dxf + "\",Plan,0,0,0)]", 0, 3, "Plan"},
      {"[ImportLayer(0,\"" + tif + "\",,0," + idText(w_->currentPage) + ")]", 0, 1, ""},
      {"[ImportLayer(0,\"" + tif + "\",Scan,0,0,5)]", -4, 0, ""},
      {"[ImportLayer(0,\"" + tif + "\",Scan,0,0,1)]", -4, 0, ""},
      {"[ImportLayer(0,\"\",Scan,0)]", -100, 0, ""},
      {"[ImportLayer(0," + longName + ",Scan,0,0,12)]", -100, 0, ""},
      // A symbolic name of a resolver that is not registered.
      {"[ImportLayer(0,Drawing42,Scan,0,0,12)]", -1, 0, ""},
      {"[ImportLayer(0,\"" + tif + "\",Scan)]", -5, 0, ""},
      {"[ImportLayer(424242,\"" + tif + "\",Scan,0)]", -8, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t before = layers().size();
    int32_t code = 1;
    const std::string answer = request(c.command, &code);
    EXPECT_EQ(code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(layers().size(), before);
      continue;
    }
    ASSERT_EQ(layers().size(), before + 1);
    EXPECT_EQ(answer, idText(layers().back()));
    EXPECT_EQ(static_cast<ElsData*>(layers().back())->kind, c.kind);
    if (!c.title.empty()) {
      EXPECT_EQ(request("[GetLayerTitle(0," + answer + ")]", &code), c.title);
    }
  }
  // A file that cannot be read shows no message box: a client waits.
  ASSERT_EQ(MSG_Login(nullptr, MSG_MODE_BOX), 0);
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(requestCode("[ImportLayer(0,\"" + (dir_ / "missing.tif") + "\",Scan,0)]"), -100);
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_BOX) << "boxes back on afterwards";
  MSG_Logout();
  // Through a request block: the page by id, the file at 53.
  auto b = block(400);
  put32(b, 45, idOf(w_->currentPage));
  putText(b, 53, dxf);
  const size_t before = layers().size();
  EXPECT_EQ(plain("ImportLayer", b), 0);
  ASSERT_EQ(layers().size(), before + 1);
  EXPECT_EQ(get32(b, 45), idOf(layers().back()));
  EXPECT_EQ(static_cast<ElsData*>(layers().back())->kind, 3u);
  auto bad = block(400);
  put32(bad, 45, idOf(w_->currentPage));
  put16(bad, 51, 5);
  putText(bad, 53, tif);
  EXPECT_EQ(plain("ImportLayer", bad), -4);
  put16(bad, 51, 0);
  put32(bad, 45, idOf(OBJ_GetNextSibling(w_->currentPage)));
  EXPECT_EQ(plain("ImportLayer", bad), -44) << "not the window's current page";
  put32(bad, 45, idOf(w_));
  putText(bad, 53, "");
  EXPECT_EQ(plain("ImportLayer", bad), -100);
  auto cut = block(53);
  put32(cut, 45, idOf(w_));
  EXPECT_EQ(plain("ImportLayer", cut), -100) << "no name in the block";
  EXPECT_EQ(layers().size(), before + 1);
}

// A region of the current page written as a raster file: the visible area,
// its top-left quarter, and the refusals.
TEST_F(LayerFileCommands, OcrRegions) {
  TARVEX_REQUIRE_TOOL("/usr/bin/identify");
  openOne();
  const auto size = [](const std::string& file) {
    const auto r = tarvex::test::runTool({"/usr/bin/identify", "-format", "%w %h", file});
    int w = 0, h = 0;
    if (r.status != 0 || sscanf(r.out.c_str(), "%d %d", &w, &h) != 2) return std::pair<int, int>{0, 0};
    return std::pair<int, int>{w, h};
  };
  const std::string whole = dir_ / "whole.tif";
  EXPECT_EQ(requestCode("[OCRRegion(0,\"" + whole + "\")]"), 0);
  const auto full = size(whole);
  EXPECT_GT(full.first, 0);
  EXPECT_GT(full.second, 0);
  const std::string quarter = dir_ / "quarter.tif";
  EXPECT_EQ(requestCode("[OCRRegion(0,\"" + quarter + "\",0,0,0,0,50000,50000)]"), 0);
  const auto part = size(quarter);
  EXPECT_NEAR(part.first, full.first / 2, 2);
  EXPECT_NEAR(part.second, full.second / 2, 2);
  struct Case {
    std::string command;
    int32_t code;
  };
  const std::string refused = dir_ / "refused.tif";
  const Case cases[] = {
      {"[OCRRegion(0,\"" + refused + "\",0,1,0,0,50000,50000)]", -4},
      {"[OCRRegion(0,\"" + refused + "\",9999)]", -4},
      {"[OCRRegion(0,\"" + refused + "\",0,0)]", -5},
      {"[OCRRegion(0)]", -5},
      {"[OCRRegion(424242,\"" + refused + "\")]", -102},
      {"[OCRRegion(0,\"\")]", -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requestCode(c.command), c.code);
  }
  EXPECT_FALSE(std::filesystem::exists(refused));
  // Through a request block: the same quarter, then a flag refused.
  const std::string fromBlock = dir_ / "block.tif";
  auto b = block(400);
  put32(b, 53, 0);
  put32(b, 61, 50000);
  put32(b, 65, 50000);
  putText(b, 69, fromBlock);
  EXPECT_EQ(plain("OCRRegion", b), 0);
  EXPECT_EQ(size(fromBlock), part);
  put16(b, 51, 1);
  putText(b, 69, refused);
  EXPECT_EQ(plain("OCRRegion", b), -4);
  put16(b, 51, 0);
  put32(b, 45, 424242);
  EXPECT_EQ(plain("OCRRegion", b), -102);
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// A symbolic name of a location a client serves (resolver 12, without a
// library): the client is asked for the file and the layer is read from
// it; a client that answers no file adds nothing.
TEST_F(LayerFileCommands, ImportThroughAClientResolver) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  openOne();
  const std::string tif = rasterFile();
  ASSERT_FALSE(tif.empty());
  ACL_InitExternalResolverTable();
  for (uint32_t id = 10; id <= 12; ++id) ASSERT_EQ(ACL_RegisterExternalResolver("", 0), id);
  tarvex::test::AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(102), 0);
  std::vector<unsigned char> path(tif.begin(), tif.end());
  path.push_back(0);
  s.answerWith(path, 1);
  const size_t before = layers().size();
  int32_t code = 1;
  const std::string answer = request("[ImportLayer(0,Drawing42,Scan,0,0,12)]", &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(layers().size(), before + 1);
  EXPECT_EQ(answer, idText(layers().back()));
  const auto* layer = static_cast<ElsData*>(layers().back());
  EXPECT_EQ(layer->kind, 1u) << "a raster layer";
  EXPECT_STREQ(layer->file.fileName, "import.tif");
  ASSERT_FALSE(s.deliveries.empty());
  EXPECT_EQ(s.deliveries.back().u16(34), 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(s.deliveries.back().record.data() + 36), "Drawing42");
  // No file in the answer, then an id no resolver has.
  s.answerWith({}, 0);
  EXPECT_EQ(requestCode("[ImportLayer(0,Drawing42,Scan,0,0,12)]"), -1);
  s.answerWith(path, 1);
  EXPECT_EQ(requestCode("[ImportLayer(0,Drawing42,Scan,0,0,13)]"), -1);
  EXPECT_EQ(layers().size(), before + 1);
  ASSERT_EQ(s.unsubscribe(102), 0);
  ACL_DestroyExternalResolverTable();
}

}  // namespace

namespace {

// What the merge run was handed, and what it does: the real merge, a
// failure, or a stop.
struct MergeSeen {
  int runs = 0;
  int32_t mode = 0, value1 = 0, value2 = 0, colour = 0, resolution = 0;
  void* window = nullptr;
  void* page = nullptr;
  int32_t answer = 0;
  int32_t stop = 0;
};
MergeSeen g_merge;

int32_t recordMerge(MergeDocwinData* r, int32_t operation) {
  if (operation != 1) return -1;
  ++g_merge.runs;
  g_merge.mode = r->mode;
  g_merge.value1 = r->mergeValue1;
  g_merge.value2 = r->mergeValue2;
  g_merge.colour = r->colourHint;
  g_merge.resolution = r->xResolution;
  g_merge.window = r->window;
  g_merge.page = r->page;
  if (g_merge.stop != 0) {
    r->error = 1;  // stopped as by the user
    return -1;
  }
  return g_merge.answer == 0 ? TSL_PageMerge(r) : g_merge.answer;
}

class MergeCommands : public LayerCommands {
 protected:
  void TearDown() override {
    tsl_SetUtilityOperation(nullptr);
    g_merge = MergeSeen{};
    LayerCommands::TearDown();
  }
};

// Selections as bits and as indexes, the values handed to the merge run,
// a stopped run and the refusals.
TEST_F(MergeCommands, SelectionsAndValues) {
  openOne();
  tsl_SetUtilityOperation(recordMerge);
  g_merge = MergeSeen{};
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  ASSERT_NE(system, nullptr);
  ASSERT_NE(session, nullptr);
  struct Case {
    std::string command;
    int32_t code;
    int32_t mode;  // the selection the run saw, 0 no run
  };
  const Case cases[] = {
      {"[Merge(0,1)]", 0, 1},   {"[Merge(0,2)]", 0, 2},   {"[Merge(0,4)]", 0, 4},
      {"[Merge(0,8)]", 0, 8},   {"[Merge(0,16)]", 0, 16}, {"[Merge(0,32)]", 0, 32},
      {"[Merge(0,64)]", 0, 64}, {"[Merge(0,3)]", -4, 0},  {"[Merge(0,128)]", -4, 0},
      {"[Merge(0,-1)]", -4, 0}, {"[Merge(0)]", -5, 0},    {"[Merge(0,1,0)]", -5, 0},
      {"[Merge(424242,1)]", -8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const int before = g_merge.runs;
    int32_t code = 1;
    const std::string answer = request(c.command, &code);
    EXPECT_EQ(code, c.code);
    if (c.mode == 0) {
      EXPECT_EQ(g_merge.runs, before);
      continue;
    }
    ASSERT_EQ(g_merge.runs, before + 1);
    EXPECT_EQ(g_merge.mode, c.mode);
    EXPECT_EQ(g_merge.window, w_);
    EXPECT_EQ(g_merge.page, w_->currentPage);
    EXPECT_EQ(g_merge.value1, system->mergeTileWidth & 0xFFFF);
    EXPECT_EQ(g_merge.value2, system->mergeTileWidth & 0xFFFF);
    EXPECT_EQ(g_merge.colour, 2) << "bilevel";
    EXPECT_EQ(g_merge.resolution, session->mergeDpi);
    EXPECT_EQ(answer, request("[GetDocWin]", &code)) << "the window showing the result";
  }
  // Through a request block: index 3 is bit 4, then the values as given.
  auto b = block(80);
  put16(b, 59, 3);
  put16(b, 61, 7);
  put16(b, 63, 9);
  put16(b, 65, 1);
  put16(b, 67, 300);
  EXPECT_EQ(plain("Merge", b), 0);
  EXPECT_EQ(get32(b, 45), idOf(w_));
  EXPECT_EQ(g_merge.mode, 4);
  EXPECT_EQ(g_merge.value1, 7);
  EXPECT_EQ(g_merge.value2, 9);
  EXPECT_EQ(g_merge.colour, 256) << "colour";
  EXPECT_EQ(g_merge.resolution, 300);
  const struct {
    uint16_t index;
    int32_t stop, answer, code;
  } runs[] = {{6, 0, 0, 0}, {7, 0, 0, 0}, {1, 1, 0, -13}, {1, 0, -1, -1}, {8, 0, 0, -4}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.index);
    g_merge.stop = r.stop;
    g_merge.answer = r.answer;
    put32(b, 45, 0);
    put16(b, 59, r.index);
    EXPECT_EQ(plain("Merge", b), r.code);
  }
  EXPECT_EQ(g_merge.mode, 1);
  put32(b, 45, 424242);
  put16(b, 59, 1);
  EXPECT_EQ(plain("Merge", b), -8);
  auto cut = block(60);
  EXPECT_EQ(plain("Merge", cut), -4) << "a block too short for the values";
}

// Selection 0 goes through the merge dialog: taken with its first values
// it merges, a dialog that cannot be made answers -1.
TEST_F(MergeCommands, SelectionZeroAsksTheDialog) {
  openOne();
  tsl_SetUtilityOperation(recordMerge);
  g_merge = MergeSeen{};
  int32_t code = 1;
  const std::string answer = request("[Merge(0,0)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_merge.runs, 1);
  EXPECT_EQ(answer, request("[GetDocWin]", &code));
  plat_RefuseNextDialog("Merge");
  auto b = block(80);
  EXPECT_EQ(plain("Merge", b), -1);
  EXPECT_EQ(g_merge.runs, 1);
}

// A real merge of the displayed layers answers the window that shows it.
TEST_F(MergeCommands, MergingThePage) {
  openOne();
  int32_t code = 1;
  const std::string answer = request("[Merge(0,2)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(answer, "0");
  EXPECT_EQ(answer, request("[GetDocWin]", &code));
}

}  // namespace
