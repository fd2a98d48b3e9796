// Saving: nothing prepared writes nothing, a clean single-layer page refers
// to its layer's file, a formatted-text layer is saved as a byte copy (also
// onto its own file), declining to replace a file keeps it byte for byte,
// and a write that fails part-way (a child limited by RLIMIT_FSIZE) leaves
// the old file as it was with no temporary file beside it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "doc_fixture.h"
#include "tarvex00.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvexplat/win.h"

namespace {

namespace fs = std::filesystem;

class Saving : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    savedFullPaths_ = system_->saveFullPaths;
  }
  void TearDown() override {
    system_->saveFullPaths = savedFullPaths_;
    DocTest::TearDown();
  }
  // A text layer read from `name` (kind 5), marked modified.
  ElsData* textLayer(const std::string& name) {
    const FileSpec spec = specOf(dir_ / name);
    auto* l = static_cast<ElsData*>(DOC_CreateLayer("T", &spec, DOC_REF_LOADED, 0, DOC_LAYER_FTEXT, 1, 0));
    EXPECT_NE(l, nullptr);
    own(l);
    l->loaded = 1;
    ACL_SetState(&l->file, ACL_STATE_MODIFIED, 0);
    return l;
  }
  static std::string bytes(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    return s;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  int32_t savedFullPaths_ = 0;
};

TEST_F(Saving, UnpreparedNodeWritesNothing) {
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(root);
  const auto before = entries();
  EXPECT_EQ(DOC_SaveDocument(root, 1, 0), 0);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(DOC_SaveDocument(nullptr, 1, 0), -1);
  EXPECT_EQ(DOC_PrepareDocForSave(nullptr, nullptr, 0, nullptr, 0, nullptr), -1);
}

TEST_F(Saving, CleanSingleLayerPageRefersToItsLayersFile) {
  system_->saveFullPaths = 1;
  const struct {
    uint32_t layerKind;
    uint32_t pageKind;
  } cases[] = {{DOC_LAYER_RASTER, DOC_KIND_RASTER_PAGE}, {DOC_LAYER_EDIT, DOC_KIND_VECTOR_PAGE}};
  for (const auto& c : cases) {
    void* root = nullptr;
    ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_COMPLIST_PAGE, DOC_REF_LOADED), 0);
    auto* page = static_cast<DasData*>(linkedChildren(root)[0]);
    FileSpec empty{};
    ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    const FileSpec layerFile = specOf(dir_ / "ebene.dat");
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer("L", &layerFile, DOC_REF_LOADED, 0, c.layerKind, 1, 0));
    ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
    page->kind = DOC_KIND_COMPLIST_PAGE;
    ACL_SetState(&layer->file, ACL_STATE_SAVED, 0);
    layer->permissions |= 0x20000u;
    auto* list = static_cast<ComponentList*>(page->componentList);
    ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
    list->permissions |= 0x20000u;
    ACL_SetState(&page->file, ACL_STATE_SAVED, 0);
    ASSERT_EQ(TSL_GetObjectState(page, 1) & 7, 0);
    const FileSpec target = specOf(dir_ / "seite.clf");
    ASSERT_EQ(DOC_PrepareDocForSave(page, &target, 200, "Seite", 0, nullptr), 0);
    const auto before = entries();
    EXPECT_EQ(DOC_SaveDocument(page, 1, 0), 0) << c.layerKind;
    EXPECT_EQ(page->kind, c.pageKind);
    EXPECT_STREQ(page->file.fileName, "seite.clf");  // the commit names the target
    EXPECT_NE(ACL_IsState(&list->file, ACL_STATE_SAVED, 0), 0u);
    EXPECT_EQ(entries(), before);  // nothing written
    EXPECT_EQ(page->pendingStorage, nullptr);
  }
}

TEST_F(Saving, TextLayerIsSavedAsAByteCopyAlsoOntoItself) {
  const std::string content = bytes(70000, 'a');
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "text.ftx", content));
  ElsData* l = textLayer("text.ftx");
  const FileSpec copy = specOf(dir_ / "copy.ftx");
  ASSERT_EQ(DOC_PrepareDocForSave(l, &copy, 0, nullptr, 0xFFFF, nullptr), 0);
  ASSERT_EQ(DOC_SaveDocument(l, 3, 0), 0);
  EXPECT_TRUE(tarvex::test::readFile(dir_ / "copy.ftx") == content);
  // Mode 3 leaves the layer's own file.
  EXPECT_STREQ(l->file.fileName, "text.ftx");
  // Onto its own file: read whole before the file is replaced.
  const FileSpec self = specOf(dir_ / "text.ftx");
  ASSERT_EQ(DOC_PrepareDocForSave(l, &self, 0, nullptr, 0xFFFF, nullptr), 0);
  ASSERT_EQ(DOC_SaveDocument(l, 1, 0), 0);
  EXPECT_TRUE(tarvex::test::readFile(dir_ / "text.ftx") == content);
  EXPECT_EQ(entries(), (std::vector<std::string>{"copy.ftx", "text.ftx"}));
  EXPECT_NE(ACL_IsState(&l->file, ACL_STATE_SAVED, 0), 0u);
}

TEST_F(Saving, DecliningToReplaceKeepsTheFile) {
  const std::string old = bytes(1000, 'x');
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "text.ftx", bytes(5000, 'a')));
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "old.ftx", old));
  ElsData* l = textLayer("text.ftx");
  const FileSpec target = specOf(dir_ / "old.ftx");
  ASSERT_EQ(DOC_PrepareDocForSave(l, &target, 0, nullptr, 0xFFFF, nullptr), 0);
  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(DOC_SaveDocument(l, 1, 1), -2);
  EXPECT_TRUE(tarvex::test::readFile(dir_ / "old.ftx") == old);
  EXPECT_STREQ(l->file.fileName, "text.ftx");
  EXPECT_EQ(l->pendingStorage, nullptr);
  EXPECT_EQ(entries(), (std::vector<std::string>{"old.ftx", "text.ftx"}));
}

TEST_F(Saving, FailedWriteLeavesTheOldFile) {
  const std::string old = bytes(3000, 'o');
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "text.ftx", bytes(200000, 'n')));
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "old.ftx", old));
  ElsData* l = textLayer("text.ftx");
  const FileSpec target = specOf(dir_ / "old.ftx");
  ASSERT_EQ(DOC_PrepareDocForSave(l, &target, 0, nullptr, 0xFFFF, nullptr), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Files may not grow past 64 KiB: the copy fails part-way.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t r = DOC_SaveDocument(l, 1, 0);
    _exit(r < 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should have failed";
  EXPECT_TRUE(tarvex::test::readFile(dir_ / "old.ftx") == old);
  EXPECT_EQ(entries(), (std::vector<std::string>{"old.ftx", "text.ftx"}));
}

TEST_F(Saving, RasterLayerWithoutARasterFailsAndKeepsTheTarget) {
  // A raster layer marked loaded that holds no raster has nothing to write:
  // the save fails and the target stays as it was, with no temporary left.
  void* layer = own(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  static_cast<ElsData*>(layer)->loaded = 1;
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "r.tif", "old"));
  const FileSpec target = specOf(dir_ / "r.tif");
  ASSERT_EQ(DOC_PrepareDocForSave(layer, &target, 0, nullptr, 0xFFFF, nullptr), 0);
  EXPECT_LT(DOC_SaveDocument(layer, 1, 0), 0);
  EXPECT_EQ(tarvex::test::readFile(dir_ / "r.tif"), "old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"r.tif"}));
}

TEST_F(Saving, RasterLayerIsWrittenAndReplacesTheTarget) {
  // The layer holds a G4 drawing loaded from a file made by ImageMagick; the
  // save writes it over an older file through a temporary file beside it.
  tarvex::test::TempDir src("tarvex-saving-src");
  const std::string pbm = src.path() + "/src.pbm";
  const std::string tif = src.path() + "/src.tif";
  for (const auto& argv : {std::vector<std::string>{"/usr/bin/convert", "-size", "120x90", "xc:white", "-fill", "black",
                                                    "-draw", "circle 40,45 60,45", "-monochrome", pbm},
                           std::vector<std::string>{"/usr/bin/convert", pbm, "-compress", "Group4", tif}}) {
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv);
    if (r.status == 127) TARVEX_SKIP_MISSING("convert");
    ASSERT_EQ(r.status, 0);
  }
  ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  FileSpec srcSpec = specOf(tif);
  Stream* in = nullptr;
  ASSERT_EQ(FLR_OpenFile(&srcSpec, FLR_MODE_READ, &in), 0);
  RastHeaderObject* header = HEL_AllocateHeader();
  ASSERT_EQ(HEL_ReadHeader(header, in), 0);
  ASSERT_EQ(FLR_Seek(in, 0, FLR_SEEK_SET), 0);
  void* raster = PIL_LoadRaster(in, header);
  FLR_Close(in);
  ASSERT_NE(raster, nullptr);
  auto* l = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_NE(l, nullptr);
  own(l);
  l->loaded = 1;
  l->rasterHeader = header;
  l->dataObject = raster;
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "r.tif", "old"));
  const FileSpec target = specOf(dir_ / "r.tif");
  ASSERT_EQ(DOC_PrepareDocForSave(l, &target, 0, nullptr, 0xFFFF, nullptr), 0);
  ASSERT_EQ(DOC_SaveDocument(l, 1, 0), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"r.tif"}));
  const tarvex::test::ToolResult back = tarvex::test::runTool({"tifftopnm", dir_ / "r.tif"});
  if (back.status == 127) TARVEX_SKIP_MISSING("tifftopnm");
  ASSERT_EQ(back.status, 0);
  const tarvex::test::ToolResult expected = tarvex::test::runTool({"pnmtopnm", pbm});
  if (expected.status == 127) TARVEX_SKIP_MISSING("pnmtopnm");
  EXPECT_EQ(back.out, expected.out);
}

}  // namespace
