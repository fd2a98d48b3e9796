// Layers and raster files for clients, through both halves: new layers of
// each type on the current page, layers moved among their page's layers,
// and a raster file translated into CALS that GDAL reads at its size.
#include "command_fixture.h"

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

}  // namespace
