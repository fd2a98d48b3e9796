// Saving for clients, through both halves: refusals before anything is
// written (save as without a name, formats a selector does not allow, a
// window id given as the object, missing windows); a layer saved under a
// new name as TIFF and exported as CALS, read back by tiffinfo and gdalinfo
// at the page's size, with no temporary file left beside them; an export
// leaves the layer's own file reference, an exported page its name.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

class SaveCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const std::string file = makeDocument("plan.tif", 2);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(DOC_LoadAllData(w_->currentPage), 0);
    layer_ = asLayer(OBJ_GetFirstChild(w_->currentPage));
    ASSERT_NE(layer_, nullptr);
    out_ = dir_ / "out";
    std::filesystem::create_directory(out_);
  }
  static ElsData* asLayer(void* o) {
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_LAYER ? static_cast<ElsData*>(o) : nullptr;
  }
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<unsigned char> saveBlock(uint32_t window, uint32_t object, uint16_t flags, uint16_t format,
                                              const std::string& title, const std::string& file) {
    auto b = block(138 + file.size() + 1);
    put32(b, 45, window);
    put32(b, 49, object);
    put16(b, 53, flags);
    put16(b, 55, format);
    memcpy(b.data() + 57, title.c_str(), title.size() + 1);
    memcpy(b.data() + 138, file.c_str(), file.size() + 1);
    return b;
  }

  DocwinData* w_ = nullptr;
  ElsData* layer_ = nullptr;
  std::string out_;
};

TEST_F(SaveCommands, RefusalsWriteNothing) {
  const std::string x = out_ + "/x.tif";
  const std::string window = idText(w_);
  struct Case {
    std::string command;
    int32_t code;
  };
  const Case cases[] = {
      {"[SaveDocument(0,1,,x,0,0)]", -4},
      {"[SaveDocument(0,0,,,4,0)]", -11},
      {"[SaveDocument(424242,0,,,0,0)]", -102},
      {"[SaveDocument(0,0,,,0)]", -5},
      {"[SavePage(0,0,,,2,0)]", -11},
      {"[SavePage(0,1,,,0,0)]", -4},
      {"[SavePage(0,0,,,0,0,424242)]", -8},
      {"[ExportPage(0,0,,,0,0,424242)]", -44},
      {"[ExportPage(0,0,,,0,2)]", -11},
      {"[SaveLayer(0,1,1,,t,1,32,0)]", -4},
      {"[SaveLayer(0,9,1,\"" + x + "\",t,1,32,0)]", -8},
      {"[SaveLayer(0,1,1,\"" + x + "\",t,1,9,0)]", -11},
      {"[SaveLayer(424242,1,1,\"" + x + "\",t,1,32,0)]", -102},
      {"[ExportLayer(0,1,1,\"" + x + "\",t,1,32)]", -5},
      {"[Save(424242,1,\"" + x + "\",t,1)]", -102},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.command), c.code) << c.command;
  struct BlockCase {
    uint32_t window, object;
    uint16_t format;
    int32_t code;
  };
  const BlockCase blocks[] = {
      {idOf(w_), idOf(w_), 32, -8},                  // a window is no object to save
      {0, idOf(layer_), 32, -102},                   // 0 is no window here
      {idOf(w_), 424242, 32, -8},
      {idOf(w_), idOf(layer_), 9, -11},
      {idOf(w_), idOf(w_->currentPage), 700, -11},  // no page format
  };
  for (const BlockCase& c : blocks) {
    auto b = saveBlock(c.window, c.object, 1, c.format, "", x);
    EXPECT_EQ(plain("SaveObject", b), c.code) << c.window << " " << c.object << " " << c.format;
  }
  auto unended = saveBlock(idOf(w_), idOf(layer_), 1, 32, "", x);
  unended.back() = 'x';
  EXPECT_EQ(plain("SaveObject", unended), -4);
  EXPECT_TRUE(written().empty());
}

TEST_F(SaveCommands, LayersWrittenAsTiffAndCals) {
  TARVEX_REQUIRE_TOOL("tiffinfo");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  const std::string ownName = layer_->file.fileName;
  const std::string tif = out_ + "/saved.tif", cal = out_ + "/copy.cal", block = out_ + "/block.tif";
  ASSERT_EQ(execute("[ExportLayer(0,1,1,\"" + cal + "\",,1,1,0)]"), 0);
  EXPECT_EQ(std::string(layer_->file.fileName), ownName) << "an export keeps the layer's file";
  auto b = saveBlock(idOf(w_), idOf(layer_), 1 | 2, 32, "", block);
  ASSERT_EQ(plain("SaveObject", b), 0);
  ASSERT_EQ(execute("[SaveLayer(0,1,1,\"" + tif + "\",Saved,1,32,0)]"), 0);
  EXPECT_EQ(written(), (std::vector<std::string>{"block.tif", "copy.cal", "saved.tif"})) << "nothing left beside";
  for (const std::string& f : {tif, block}) {
    const auto info = tarvex::test::runTool({"/usr/bin/tiffinfo", f});
    ASSERT_EQ(info.status, 0) << f;
    EXPECT_NE(info.out.find("Image Width: 120 Image Length: 80"), std::string::npos) << info.out;
  }
  for (const std::string& f : {tif, cal}) {
    const auto info = tarvex::test::runTool({"/usr/bin/gdalinfo", f});
    ASSERT_EQ(info.status, 0) << f;
    EXPECT_NE(info.out.find("Size is 120, 80"), std::string::npos) << info.out;
  }
}

TEST_F(SaveCommands, ExportedPageKeepsItsName) {
  auto* page = static_cast<DasData*>(w_->currentPage);
  const std::string name = page->name;
  const std::string file = page->file.fileName;
  EXPECT_EQ(execute("[ExportPage(0,1,\"" + out_ + "/page.tif\",Other,1,1)]"), 0);
  EXPECT_EQ(written(), std::vector<std::string>{"page.tif"});
  EXPECT_EQ(std::string(page->name), name);
  EXPECT_EQ(std::string(page->file.fileName), file);
}

}  // namespace
