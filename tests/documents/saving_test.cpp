// Saving: nothing prepared writes nothing, a clean single-layer page refers
// to its layer's file, a formatted-text layer is saved as a byte copy (also
// onto its own file), declining to replace a file keeps it byte for byte,
// and a write that fails part-way (a child limited by RLIMIT_FSIZE) leaves
// the old file as it was with no temporary file beside it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "doc_fixture.h"
#include "tarvex00.h"
#include "tarvex07.h"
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
  // A raster layer holding the raster loaded from the TIFF (its header and
  // data), with the file record given (or none); null on failure.
  ElsData* rasterLayer(const std::string& tif, const char* name, const FileSpec* file) {
    FileSpec source = specOf(tif);
    Stream* in = nullptr;
    if (FLR_OpenFile(&source, FLR_MODE_READ, &in) != 0) return nullptr;
    RastHeaderObject* header = HEL_AllocateHeader();
    void* raster = nullptr;
    if (HEL_ReadHeader(header, in) == 0 && FLR_Seek(in, 0, FLR_SEEK_SET) == 0) raster = PIL_LoadRaster(in, header);
    FLR_Close(in);
    auto* l = raster != nullptr
                  ? static_cast<ElsData*>(DOC_CreateLayer(name, file, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0))
                  : nullptr;
    if (l == nullptr) {
      if (raster != nullptr) RSL_FreeRast(raster);
      HEL_FreeHeader(header);
      return nullptr;
    }
    l->loaded = 1;
    l->rasterHeader = header;
    l->dataObject = raster;
    return l;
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

// A text or a drawing prepared for a raster format (32, a TIFF of the
// preferences' list) is not written in its own format under the raster
// name: the save fails as for a layer that cannot be stored so, with the
// layer's message, and no file is made.
TEST_F(Saving, TextOrDrawingAskedForARasterFormatIsNotWritten) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "text.ftx", bytes(100, 'a')));
  ElsData* text = textLayer("text.ftx");
  auto* drawing = static_cast<ElsData*>(DOC_CreateLayer("D", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_EDIT, 1, 0));
  ASSERT_NE(drawing, nullptr);
  own(drawing);
  drawing->loaded = 1;
  ASSERT_NE(EEL_CreateEdtDesc(drawing, 2), nullptr);
  MSG_ChangeMode(MSG_GetCurMode() | 2);
  for (ElsData* l : {text, drawing}) {
    SCOPED_TRACE(l->name);
    const FileSpec copy = specOf(dir_ / "copy.tif");
    ASSERT_EQ(DOC_PrepareDocForSave(l, &copy, 32, nullptr, 0xFFFF, nullptr), 0);
    const int boxes = plat_MessageBoxCount();
    EXPECT_LT(DOC_SaveDocument(l, 3, 0), 0);
    EXPECT_FALSE(fs::exists(dir_ / "copy.tif"));
    ASSERT_GT(plat_MessageBoxCount(), boxes);
    EXPECT_EQ(std::string(plat_LastMessageBoxText(0)).find("Fehler beim Speichern der Ebene"), 0u)
        << plat_LastMessageBoxText(0);
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"text.ftx"}));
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

// A G4 TIFF layer of 34 x 22 inches at 200 dpi is saved in tiles (data
// type 22), one of 33 x 22 inches keeps its strip (data type 2); both are
// TIFFs that tiffinfo reads and that tiffcp decodes to the layer's pixels.
// The sources are min-is-black TIFFs: their coded data is kept as it is,
// marked negative, and must still be written as the same image. A copy
// save (mode 3) leaves the layer's file record, name and storage.
TEST_F(Saving, LargeG4LayerIsSavedInTilesAndACopyKeepsTheLayersFile) {
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("tifftopnm");
  ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  struct Case {
    int inchesWide;
    const char* layout;  // what tiffinfo names: tiles (data type 22) or strips (2)
  };
  for (const Case& c : {Case{34, "Tile Width"}, Case{33, "Rows/Strip"}}) {
    SCOPED_TRACE(c.inchesWide);
    const int w = c.inchesWide * 200, h = 22 * 200;
    const std::string stem = dir_ / ("sheet" + std::to_string(c.inchesWide));
    // A box and a diagonal, written as a PBM here; pnmtotiff makes it a
    // TIFF, tiffcp codes that as G4 in one strip.
    const int rowBytes = (w + 7) / 8;
    std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const size_t header = pbm.size();
    pbm.resize(header + size_t(rowBytes) * h, '\0');
    auto ink = [&](int x, int y) { pbm[header + size_t(y) * rowBytes + x / 8] |= char(0x80 >> (x % 8)); };
    for (int y = 100; y <= 2000; ++y)
      for (int x = 100; x <= 3000; ++x) ink(x, y);
    for (int y = 0; y < h; ++y) ink(int(int64_t(y) * (w - 1) / (h - 1)), y);
    ASSERT_TRUE(tarvex::test::writeFile(stem + ".pbm", pbm));
    tarvex::test::ToolRun how;
    how.stdoutPath = stem + "_plain.tif";
    ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-none", "-xresolution", "200", "-yresolution", "200", stem + ".pbm"},
                                    how)
                  .status,
              0);
    ASSERT_EQ(
        tarvex::test::runTool({"tiffcp", "-c", "g4", "-r", std::to_string(h), stem + "_plain.tif", stem + ".tif"}).status,
        0);
    const FileSpec source = specOf(stem + ".tif");
    ElsData* l = own(rasterLayer(stem + ".tif", "Sheet", &source));
    ASSERT_NE(l, nullptr);
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->dataType, 2);
    ASSERT_EQ(info->xResolution, 200);
    const FileRecord fileBefore = l->file;
    void* storageBefore = l->currentStorage;
    const std::string copy = stem + "_copy.tif";
    const FileSpec target = specOf(copy);
    ASSERT_EQ(DOC_PrepareDocForSave(l, &target, 0, nullptr, 0xFFFF, nullptr), 0);
    ASSERT_EQ(DOC_SaveDocument(l, 3, 0), 0);
    EXPECT_STREQ(l->file.fileName, fileBefore.fileName);
    EXPECT_STREQ(l->file.directory, fileBefore.directory);
    EXPECT_EQ(l->file.volume, fileBefore.volume);
    EXPECT_EQ(l->file.referenceKind, fileBefore.referenceKind);
    EXPECT_EQ(l->file.dataOffset, fileBefore.dataOffset);
    EXPECT_STREQ(l->name, "Sheet");
    EXPECT_EQ(l->currentStorage, storageBefore);
    const tarvex::test::ToolResult listed = tarvex::test::runTool({"tiffinfo", copy});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find(c.layout), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("CCITT Group 4"), std::string::npos) << listed.out;
    ASSERT_EQ(tarvex::test::runTool({"tiffcp", "-c", "none", copy, stem + "_raw.tif"}).status, 0);
    const tarvex::test::ToolResult back = tarvex::test::runTool({"tifftopnm", stem + "_raw.tif"});
    ASSERT_EQ(back.status, 0);
    const tarvex::test::ToolResult expected = tarvex::test::runTool({"pnmtopnm", stem + ".pbm"});
    ASSERT_EQ(expected.status, 0);
    EXPECT_TRUE(back.out == expected.out) << "the copy decodes to the layer's pixels";
  }
}

// A new raster layer without a file name on a page with a component list is
// written in the page's directory under a unique name with the output
// raster extension, before the list: a raster layer that cannot be written
// (it holds no raster) leaves no list behind either.
TEST_F(Saving, NewRasterLayerGetsAUniqueNameAndIsWrittenBeforeTheList) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tifftopnm");
  system_->saveFullPaths = 1;
  const std::string pbm = dir_ / "src.pbm";
  for (const auto& argv : {std::vector<std::string>{"/usr/bin/convert", "-size", "120x90", "xc:white", "-fill", "black",
                                                    "-draw", "rectangle 10,10 80,50", "-monochrome", pbm},
                           std::vector<std::string>{"/usr/bin/convert", pbm, "-compress", "Group4",
                                                    dir_ / "src.tif"}}) {
    ASSERT_EQ(tarvex::test::runTool(argv).status, 0);
  }
  // The output raster format: the listed G4 TIFF entry.
  auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(files, nullptr);
  const int32_t savedOutput = files->outputRasterFormat;
  for (RasterEntry* e = files->rasterFormats; e != nullptr; e = e->next)
    if (std::strcmp(e->extension, "TIF") == 0) {
      files->outputRasterFormat = e->index;
      break;
    }
  struct Restore {
    FilePrefs* files;
    int32_t output;
    ~Restore() { files->outputRasterFormat = output; }
  } restore{files, savedOutput};
  const char* extension = ELS_GetDefaultExtension(DOC_LAYER_RASTER);
  ASSERT_NE(extension, nullptr) << (files->rasterFormats == nullptr ? "no raster formats listed" : "no TIF entry");
  for (bool failing : {true, false}) {
    SCOPED_TRACE(failing ? "the raster write fails" : "both are written");
    tarvex::test::TempDir pageDir("tarvex-saving-page");
    void* root = nullptr;
    ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_COMPLIST_PAGE, DOC_REF_LOADED), 0);
    auto* page = static_cast<DasData*>(linkedChildren(root)[0]);
    FileSpec empty{};
    ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    ElsData* layer = failing ? static_cast<ElsData*>(DOC_CreateLayer("Raster", nullptr, DOC_REF_LOADED, 0,
                                                                      DOC_LAYER_RASTER, 1, 0))
                             : rasterLayer(dir_ / "src.tif", "Raster", nullptr);
    ASSERT_NE(layer, nullptr);
    layer->loaded = 1;
    ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
    ASSERT_EQ(layer->file.fileName[0], '\0');
    ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
    const FileSpec target = specOf(pageDir.path() + "/seite.clf");
    std::snprintf(page->file.directory, sizeof page->file.directory, "%s", target.directory);
    ASSERT_EQ(DOC_PrepareDocForSave(page, &target, 200, "Seite", 0, nullptr), 0);
    const int32_t saved = DOC_SaveDocument(page, 1, 0);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(pageDir.path())) files.push_back(e.path().filename());
    if (failing) {
      EXPECT_LT(saved, 0);
      EXPECT_TRUE(files.empty()) << files.size() << " files, the first " << (files.empty() ? "" : files[0]);
      continue;
    }
    ASSERT_EQ(saved, 0);
    // The layer's file: the unique name and the extension, in the page's
    // directory, beside the list.
    const std::string name = layer->file.fileName;
    EXPECT_STREQ(layer->file.directory, target.directory);
    const std::string dotted = std::string(".") + extension;
    ASSERT_GT(name.size(), dotted.size());
    EXPECT_EQ(name.substr(name.size() - dotted.size()), dotted);
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{name, "seite.clf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    const tarvex::test::ToolResult back = tarvex::test::runTool({"tifftopnm", pageDir.path() + "/" + name});
    ASSERT_EQ(back.status, 0);
    EXPECT_TRUE(back.out == tarvex::test::runTool({"pnmtopnm", pbm}).out);
    // The list names the layer's file.
    EXPECT_NE(tarvex::test::readFile(pageDir.path() + "/seite.clf").find(name.substr(0, name.size() - dotted.size())),
              std::string::npos);
  }
}

// A page shown in a window is given a new empty edit layer; saving the
// page writes no file for it and its list does not name it, so the page
// reopened (and given a fresh one) has as many layers as before. A new edit
// layer the user drew on is written and listed.
TEST_F(Saving, NewEmptyEditLayerIsNotWrittenNorListed) {
  system_->saveFullPaths = 1;
  for (bool drawn : {false, true}) {
    SCOPED_TRACE(drawn ? "a line drawn on it" : "left empty");
    tarvex::test::TempDir pageDir("tarvex-saving-edit");
    void* root = nullptr;
    ASSERT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_COMPLIST_PAGE, DOC_REF_LOADED), 0);
    auto* page = static_cast<DasData*>(linkedChildren(root)[0]);
    FileSpec empty{};
    ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
    ASSERT_EQ(layer->file.fileName[0], '\0');
    if (drawn) {
      auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
      ASSERT_NE(line, nullptr);
      line->start = {0, 0};
      line->end = {4096, 4096};
      EEL_AppendObject(eel_GetEdtDesc(layer)->root, &line->hdr);
    }
    const FileSpec target = specOf(pageDir.path() + "/seite.clf");
    std::snprintf(page->file.directory, sizeof page->file.directory, "%s", target.directory);
    ASSERT_EQ(DOC_PrepareDocForSave(page, &target, 200, "Seite", 0, nullptr), 0);
    ASSERT_EQ(DOC_SaveDocument(page, 1, 0), 0);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(pageDir.path())) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    const std::string list = tarvex::test::readFile(pageDir.path() + "/seite.clf");
    if (!drawn) {
      EXPECT_EQ(files, std::vector<std::string>{"seite.clf"});
      EXPECT_EQ(layer->file.fileName[0], '\0');
      EXPECT_EQ(list.find(layer->name), std::string::npos) << "the list names no layer";
      EXPECT_NE(TSL_GetObjectState(layer, 0) & 2, 0) << "the layer is still new";
      continue;
    }
    const std::string name = layer->file.fileName;
    ASSERT_FALSE(name.empty());
    std::vector<std::string> expected{name, "seite.clf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_NE(list.find(name), std::string::npos);
  }
}

}  // namespace
