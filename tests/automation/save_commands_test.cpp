// Saving for clients, through both halves: refusals before anything is
// written (save as without a name, formats a selector does not allow, a
// window id given as the object, missing windows); a layer saved under a
// new name as TIFF and exported as CALS, read back by tiffinfo and gdalinfo
// at the page's size, with no temporary file left beside them; an export
// leaves the layer's own file reference, an exported page its name; a
// component list never written over its own pages' data; a document saved
// in place and a one-layer page saved as component files read back.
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

// "Save" answers a save that failed or was declined with -1 and leaves the
// files as they were; its overwrite argument asks before an existing file
// is replaced, and without it the file is replaced silently.
TEST_F(SaveCommands, OlderSaveAnswersItsFailureAndAsksBeforeReplacing) {
  // The page shows two layers (its raster and the edit layer), so "Save"
  // writes the page's list, naming its layers with their folders.
  const int32_t fullPaths = system_->saveFullPaths;
  system_->saveFullPaths = 1;
  const std::string old = dir_ / "old.clf";
  ASSERT_TRUE(tarvex::test::writeFile(old, "keep"));
  EXPECT_EQ(execute("[Save(0,1,\"" + out_ + "/missing/x.clf\",t,0)]"), -1) << "no such folder";
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(execute("[Save(0,1,\"" + old + "\",t,1)]"), -1) << "declined";
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_EQ(tarvex::test::readFile(old), "keep");
  EXPECT_EQ(execute("[Save(0,1,\"" + old + "\",t,0)]"), 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1) << "nobody asked";
  EXPECT_NE(tarvex::test::readFile(old), "keep");
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(plat_CheckScripts(), 0);
  system_->saveFullPaths = fullPaths;
}

// A page or document saved as one file and opened again has the layers it
// had: the empty edit layer its window added is not written with it.
TEST_F(SaveCommands, SingleFileSaveLeavesTheEmptyEditLayerOut) {
  const size_t shown = DOC_CountUndeletedChildren(w_->currentPage);
  for (const std::string command : {"SavePage", "SaveDocument"}) {
    SCOPED_TRACE(command);
    const std::string file = out_ + "/" + command + ".qmf";
    ASSERT_EQ(execute("[" + command + "(0,1,\"" + file + "\",Plan,1,0)]"), 0);
    DocwinData* again = open(file);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(DOC_LoadAllData(again->currentPage), 0);
    EXPECT_EQ(DOC_CountUndeletedChildren(again->currentPage), shown);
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

namespace {

// What a document read back holds, page by page: the page's name, then
// each layer's data file and page in it.
std::vector<std::string> outline(void* document) {
  std::vector<std::string> lines;
  for (void* p = OBJ_GetFirstChild(document); p != nullptr; p = OBJ_GetNextSibling(p)) {
    if (OBJ_GetClass(p) == OBJCLASS_LAYER) continue;
    lines.push_back(std::string("page ") + static_cast<DasData*>(p)->name);
    for (void* l = OBJ_GetFirstChild(p); l != nullptr; l = OBJ_GetNextSibling(l))
      if (OBJ_GetClass(l) == OBJCLASS_LAYER) {
        const FileRecord& f = static_cast<ElsData*>(l)->file;
        lines.push_back(std::string("layer ") + f.fileName + " " + std::to_string(f.pageIndex));
      }
  }
  return lines;
}

std::string bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document opened from a multi-page TIFF has the TIFF as its list's file:
// a list written in place (or under the TIFF's name) would replace the
// pages' data it refers to. Refused, the file untouched.
TEST_F(SaveCommands, ListNeverReplacesItsOwnData) {
  TARVEX_REQUIRE_TOOL("tiffinfo");
  const std::string tif = dir_ / "plan.tif";
  const std::string before = bytesOf(tif);
  auto* document = static_cast<DasData*>(OBJ_GetParent(w_->currentPage));
  ASSERT_NE(document, nullptr);
  const std::string name = document->file.fileName;
  const std::string cases[] = {
      "[SaveDocument(0,0,,,0,0)]",
      "[SaveDocument(0,1," + tif + ",,0,1)]",
      "[SavePage(0,0,,,0,0)]",
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(execute(c), -1) << c;
    EXPECT_EQ(bytesOf(tif), before) << c;
    EXPECT_EQ(std::string(document->file.fileName), name) << c;
  }
  const auto info = tarvex::test::runTool({"/usr/bin/tiffinfo", tif});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Image Width: 120 Image Length: 80"), std::string::npos) << info.out;
}

// A document saved as a component list beside its pages' file, then in
// place: the list read back in a new window is the document shown.
TEST_F(SaveCommands, DocumentSavedInPlace) {
  void* document = OBJ_GetParent(w_->currentPage);
  ASSERT_NE(document, nullptr);
  const std::string list = dir_ / "plan.lst";
  ASSERT_EQ(execute("[SaveDocument(0,1," + list + ",,0,1)]"), 0);
  ASSERT_TRUE(std::filesystem::exists(list));
  std::filesystem::remove(list);
  // Changed again (an unchanged document has nothing to write).
  ASSERT_EQ(execute("[SetDocumentDirtyStatus(0,2)]"), 0);
  ASSERT_EQ(execute("[SaveDocument(0,0,,,0,0)]"), 0);
  ASSERT_TRUE(std::filesystem::exists(list)) << "written again where it was saved";
  // Two pages, the first with its raster and the window's edit layer.
  const std::vector<std::string> shown = outline(document);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1], "layer plan.tif 0");
  DocwinData* again = open(list);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, w_);
  EXPECT_EQ(outline(OBJ_GetParent(again->currentPage)), shown);
}

// A page of one layer that has a component list, saved as component files:
// written twice (the second time through a view of the page), the list read
// back holds the page's layer.
TEST_F(SaveCommands, OneLayerPageSavedAsComponentFiles) {
  // The second page: not shown, so without the window's edit layer.
  void* page = OBJ_GetNextSibling(w_->currentPage);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(DOC_LoadAllData(page), 0);
  ASSERT_NE(TSL_GetProperty(page, 113), 0);
  ASSERT_EQ(DOC_CountUndeletedChildren(page), 1);
  ASSERT_EQ(DOC_GetView(w_, page), nullptr);
  const std::string list = dir_ / "page.lst";
  ASSERT_EQ(execute("[SavePage(0,1," + list + ",,0,1," + idText(page) + ")]"), 0);
  EXPECT_NE(DOC_GetView(w_, page), nullptr) << "the second write goes through a view of the page";
  ASSERT_TRUE(std::filesystem::exists(list));
  DocwinData* again = open(list);
  ASSERT_NE(again, nullptr);
  void* read = again->currentPage;
  ASSERT_NE(read, nullptr);
  std::vector<std::string> layers;
  for (void* l = OBJ_GetFirstChild(read); l != nullptr; l = OBJ_GetNextSibling(l))
    if (OBJ_GetClass(l) == OBJCLASS_LAYER) layers.push_back(static_cast<ElsData*>(l)->file.fileName);
  // The raster layer, then the edit layer the new window gave the page.
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0], "plan.tif");
  EXPECT_EQ(layers[1], "");
  EXPECT_EQ(static_cast<ElsData*>(OBJ_GetFirstChild(read))->file.pageIndex, 1);
}

}  // namespace
