// Multi-page raster files: G4 pages made by ImageMagick written as a DCX
// file (read back by ImageMagick) and as a multi-page TIFF file (listed by
// tiffinfo, decoded by tiffcp -c none); pages that are not one raster
// layer, deleted pages, failed writes, an unwritable target and a declined
// replacement; every save road when the file system refuses the save; a
// save killed while it writes, and the next save.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "qmf_fixture.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex21.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/win.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::writeFile;
namespace fs = std::filesystem;

using Writer = int32_t (*)(const FileSpec*, void*, int32_t);
struct WriterCase {
  const char* name;
  Writer write;
};
const WriterCase kWriters[] = {{"dcx", QDF_WriteDCXMultipage}, {"tif", QDF_WriteTIFFMultipage}};

const std::vector<PageSource> kThree = {
    {"120x90", "circle 40,45 60,45"}, {"64x48", "rectangle 5,5 40,30"}, {"100x30", "line 0,0 99,29"}};

uint32_t u32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + k])) << (8 * k);
  return v;
}

class Multipage : public QmfTest {
 protected:
  // The pixels of an image as ImageMagick gives them in PBM.
  std::string pixels(const std::string& source) {
    const tarvex::test::ToolResult r = runTool({"/usr/bin/convert", source, "pbm:-"});
    EXPECT_EQ(r.status, 0) << source;
    return r.out;
  }
  // The layer written alone as a PCX file by the raster save.
  std::string alonePcx(ElsData* layer, int p) {
    const std::string path = src_ / ("alone" + std::to_string(p) + ".pcx");
    const FileSpec spec = specOf(path);
    Stream* s = nullptr;
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_WRITE, &s), 0);
    if (s == nullptr || layer == nullptr) return path;
    EXPECT_EQ(DOC_LoadAllData(layer), 0);
    EXPECT_EQ(PIL_SaveRastLayer(layer, s, layer->rasterHeader, nullptr, 10, 6, 0, nullptr, nullptr, nullptr, 0, nullptr),
              0);
    FLR_Close(s);
    return path;
  }
};

TEST_F(Multipage, ThreePagesGiveADcxFile) {
  DasData* root = document(kThree);
  if (root == nullptr) return;
  const FileSpec target = specOf(dir_ / "doc.dcx");
  ASSERT_EQ(QDF_WriteDCXMultipage(&target, root, 0), 0);
  const std::string b = readFile(dir_ / "doc.dcx");
  ASSERT_GT(b.size(), 20u);
  EXPECT_EQ(b.substr(0, 4), std::string("\xB1\x68\xDE\x3A", 4));
  EXPECT_EQ(u32At(b, 4), 20u);
  EXPECT_LT(u32At(b, 4), u32At(b, 8));
  EXPECT_LT(u32At(b, 8), u32At(b, 12));
  EXPECT_LT(u32At(b, 12), b.size());
  EXPECT_EQ(u32At(b, 16), 0u);
  EXPECT_EQ(static_cast<uint8_t>(b[20]), 0x0A);  // a PCX page starts there
  const tarvex::test::ToolResult id = runTool({"identify", dir_ / "doc.dcx"});
  if (id.status == 127) return skip("identify");
  ASSERT_EQ(id.status, 0);
  EXPECT_EQ(std::count(id.out.begin(), id.out.end(), '\n'), 3) << id.out;
  EXPECT_NE(id.out.find("DCX"), std::string::npos) << id.out;
  // Each page is the PCX image the raster save makes of its layer alone,
  // with the size of its source.
  for (int p = 0; p < 3; ++p) {
    const std::string page = pixels(dir_ / "doc.dcx" + ("[" + std::to_string(p) + "]"));
    EXPECT_EQ(page, pixels(alonePcx(firstLayer(QmfTest::page(root, p)), p))) << p;
    const std::string source = pixels(sourcePbm(p));
    EXPECT_EQ(page.size(), source.size()) << p;
    EXPECT_EQ(page.substr(0, page.find('\n', 3)), source.substr(0, source.find('\n', 3))) << p;
  }
  // The layers now live in the new file, each at its page.
  for (int p = 0; p < 3; ++p) {
    ElsData* l = firstLayer(page(root, p));
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->file.fileName, "doc.dcx");
    EXPECT_EQ(l->file.dataLength, (p < 2 ? u32At(b, 8 + 4 * static_cast<size_t>(p)) : b.size()) - u32At(b, 4 + 4 * static_cast<size_t>(p)));
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"doc.dcx"}));
}

TEST_F(Multipage, ThreePagesGiveAMultiPageTiff) {
  DasData* root = document(kThree);
  if (root == nullptr) return;
  const FileSpec target = specOf(dir_ / "doc.tif");
  ASSERT_EQ(QDF_WriteTIFFMultipage(&target, root, 0), 0);
  const tarvex::test::ToolResult info = runTool({"tiffinfo", dir_ / "doc.tif"});
  if (info.status == 127) return skip("tiffinfo");
  ASSERT_EQ(info.status, 0);
  size_t directories = 0;
  for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos; at = info.out.find("TIFF Directory", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u) << info.out;
  for (int p = 0; p < 3; ++p) {
    const std::string plain = src_ / ("plain" + std::to_string(p) + ".tif");
    const tarvex::test::ToolResult cp =
        runTool({"tiffcp", "-c", "none", dir_ / "doc.tif" + ("," + std::to_string(p)), plain});
    ASSERT_EQ(cp.status, 0) << p;
    EXPECT_EQ(pixels(plain), pixels(sourcePbm(p))) << p;
    ElsData* l = firstLayer(page(root, p));
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->file.fileName, "doc.tif");
    EXPECT_EQ(l->file.pageIndex, p);
    EXPECT_EQ(l->file.dataLength, 0u);
  }
}

// A line on a second layer of a page.
ElsData* drawnOn(ElsData* layer) {
  if (layer == nullptr) return nullptr;
  auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
  if (line == nullptr) return nullptr;
  line->start = {0, 0};
  line->end = {4096, 4096};
  EEL_AppendObject(eel_GetEdtDesc(layer)->root, &line->hdr);
  return layer;
}

TEST_F(Multipage, APageOfTwoLayersStopsTheSaveBeforeAnythingIsWritten) {
  for (const WriterCase& w : kWriters) {
    DasData* root = document(kThree);
    if (root == nullptr) return;
    ASSERT_NE(drawnOn(addVectorLayer(page(root, 1))), nullptr);
    const FileSpec target = specOf(dir_ / (std::string("two.") + w.name));
    EXPECT_EQ(w.write(&target, root, 0), -5120) << w.name;
    EXPECT_EQ(entries(), std::vector<std::string>{}) << w.name;
  }
}

// The empty edit layer a window gives every page it shows is no layer of
// the page: the pages are written as their rasters, and the layer stays
// new and without a file.
TEST_F(Multipage, AnEmptyEditLayerOfAShownPageIsLeftOut) {
  for (const WriterCase& w : kWriters) {
    DasData* root = document(kThree);
    if (root == nullptr) return;
    ElsData* edit = addVectorLayer(page(root, 0));
    ASSERT_NE(edit, nullptr);
    const std::string name = std::string("shown.") + w.name;
    const FileSpec target = specOf(dir_ / name);
    ASSERT_EQ(w.write(&target, root, 0), 0) << w.name;
    EXPECT_EQ(edit->file.fileName[0], '\0') << w.name;
    EXPECT_NE(TSL_GetObjectState(edit, 0) & 2, 0) << w.name;
    const tarvex::test::ToolResult id = runTool({"identify", dir_ / name});
    if (id.status == 127) return skip("identify");
    EXPECT_EQ(std::count(id.out.begin(), id.out.end(), '\n'), 3) << id.out;
  }
}

TEST_F(Multipage, ADeletedPageIsSkipped) {
  for (const WriterCase& w : kWriters) {
    DasData* root = document(kThree);
    if (root == nullptr) return;
    ASSERT_EQ(TSL_SetObjectState(page(root, 1), 4), 0);
    const std::string name = std::string("skip.") + w.name;
    const FileSpec target = specOf(dir_ / name);
    ASSERT_EQ(w.write(&target, root, 0), 0) << w.name;
    const tarvex::test::ToolResult id = runTool({"identify", dir_ / name});
    if (id.status == 127) return skip("identify");
    EXPECT_EQ(std::count(id.out.begin(), id.out.end(), '\n'), 2) << id.out;
    const bool dcx = std::string(w.name) == "dcx";
    EXPECT_EQ(pixels(dir_ / name + "[0]"), dcx ? pixels(alonePcx(firstLayer(page(root, 0)), 0)) : pixels(sourcePbm(0)))
        << w.name;
    EXPECT_EQ(pixels(dir_ / name + "[1]"), dcx ? pixels(alonePcx(firstLayer(page(root, 2)), 2)) : pixels(sourcePbm(2)))
        << w.name;
  }
}

TEST_F(Multipage, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
  for (const WriterCase& w : kWriters) {
    DasData* root = document(kThree);
    if (root == nullptr) return;
    const std::string name = std::string("old.") + w.name;
    const std::string old = "an older file\n";
    ASSERT_TRUE(writeFile(dir_ / name, old));
    const FileSpec target = specOf(dir_ / name);
    const std::vector<std::string> before = entries();
    int failures = 0;
    for (int n = 1; n < 400; ++n) {
      plat_FailNthWrite(n);
      const int32_t r = w.write(&target, root, 0);
      plat_FailNthWrite(0);
      if (r == 0) break;
      ++failures;
      EXPECT_LT(r, 0) << w.name << " " << n;
      EXPECT_EQ(readFile(dir_ / name), old) << w.name << " " << n;
      EXPECT_EQ(entries(), before) << w.name << " " << n;
    }
    EXPECT_GT(failures, 1) << w.name << ": the write-failure hook was not reached";
    EXPECT_NE(readFile(dir_ / name), old) << w.name;
    fs::remove(dir_ / name);
  }
}

TEST_F(Multipage, UnwritableTargetAndDeclinedReplacement) {
  for (const WriterCase& w : kWriters) {
    DasData* root = document(kThree);
    if (root == nullptr) return;
    const std::string old = "keep";
    const std::string roName = std::string("ro.") + w.name;
    ASSERT_TRUE(writeFile(dir_ / roName, old));
    chmod((dir_ / roName).c_str(), 0444);
    const FileSpec ro = specOf(dir_ / roName);
    if (FLR_FileWriteAble(&ro) == 0) {
      EXPECT_EQ(w.write(&ro, root, 0), -1) << w.name;
      EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("kann nicht geschrieben werden"), std::string::npos);
      EXPECT_EQ(readFile(dir_ / roName), old);
    }
    const std::string askName = std::string("ask.") + w.name;
    ASSERT_TRUE(writeFile(dir_ / askName, old));
    const FileSpec ask = specOf(dir_ / askName);
    plat_ScriptMessageBox(IDCANCEL);
    EXPECT_EQ(w.write(&ask, root, 1), -2) << w.name;
    EXPECT_EQ(plat_CheckScripts(), 0);
    EXPECT_EQ(readFile(dir_ / askName), old);
    plat_ScriptMessageBox(IDYES);
    EXPECT_EQ(w.write(&ask, root, 1), 0) << w.name;
    EXPECT_EQ(plat_CheckScripts(), 0);
    EXPECT_NE(readFile(dir_ / askName), old);
  }
}

// The number of pages tiffinfo lists in a file, or -1 when it cannot read it
// whole.
int tiffPages(const std::string& path) {
  const tarvex::test::ToolResult info = runTool({"tiffinfo", path});
  if (info.status != 0) return -1;
  int pages = 0;
  for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos; at = info.out.find("TIFF Directory", at + 1))
    ++pages;
  return pages;
}

// Waits until a file whose name starts with `prefix` is written in the
// folder the watch descriptor `fd` watches; false when nothing came.
bool waitForWriteOf(int fd, const std::string& prefix) {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A limit only against a save that never starts, far above its time.
    if (poll(&p, 1, 300000) <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_MODIFY) != 0 && e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// A save killed while it writes a large multi-page TIFF leaves the old file
// whole (or, had it finished, the new one) and its temporary file, which
// the next save of the same file removes.
TEST_F(Multipage, ASaveKilledWhileItWritesLeavesAWholeFileAndTheNextSaveClearsUp) {
  TARVEX_REQUIRE_TOOL("tiffinfo");
  DasData* small = document(kThree);
  if (small == nullptr) return;
  const FileSpec target = specOf(dir_ / "pages.tif");
  ASSERT_EQ(QDF_WriteTIFFMultipage(&target, small, 0), 0);
  ASSERT_EQ(tiffPages(dir_ / "pages.tif"), 3);
  const std::string old = readFile(dir_ / "pages.tif");
  // Twelve A4 pages at 300 dpi of a fine checkerboard: seconds of work.
  const std::string page = src_ / "checks.tif";
  ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "2480x3508", "pattern:checkerboard", "-monochrome", "-compress",
                     "Group4", page})
                .status,
            0);
  std::vector<std::string> join{"tiffcp"};
  for (int p = 0; p < 12; ++p) join.push_back(page);
  join.push_back(src_ / "checks12.tif");
  ASSERT_EQ(runTool(join).status, 0);
  DasData* large = documentOf(src_ / "checks12.tif", 12);
  ASSERT_NE(large, nullptr);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_MODIFY), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QDF_WriteTIFFMultipage(&target, large, 0);
    _exit(0);
  }
  const bool writing = waitForWriteOf(watch, ".pages.tif.");
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(watch);
  ASSERT_TRUE(writing) << "the save never wrote its temporary file";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
  // Old or new, whole: never a mix.
  const int pages = tiffPages(dir_ / "pages.tif");
  EXPECT_TRUE(pages == 3 || pages == 12) << pages;
  if (pages == 3) EXPECT_TRUE(readFile(dir_ / "pages.tif") == old);
  const std::vector<std::string> left = entries();
  ASSERT_EQ(left.size(), 2u) << "the target and the killed save's temporary file";
  EXPECT_EQ(left[0].rfind(".pages.tif.", 0), 0u) << left[0];
  // The next save of the file removes what the killed one left.
  ASSERT_EQ(QDF_WriteTIFFMultipage(&target, small, 0), 0);
  EXPECT_EQ(entries(), std::vector<std::string>{"pages.tif"});
  EXPECT_EQ(tiffPages(dir_ / "pages.tif"), 3);
}

// Every road by which a document, a page or a layer is saved: when the file
// system refuses the save (a full disk, a folder that may not be written)
// a box names the file and the cause, the save fails and the old file
// stays byte for byte, with nothing left beside it.
struct SaveRoad {
  const char* name;
  const char* file;
  int32_t (*save)(DasData* root, ElsData* layer, const FileSpec& target);
};

int32_t saveLayer(ElsData* layer, const FileSpec& target, int32_t mode) {
  if (DOC_PrepareDocForSave(layer, &target, 0, nullptr, 0xFFFF, nullptr) != 0) return 1;
  return DOC_SaveDocument(layer, mode, 0);
}

int32_t saveDocument(DasData* root, const FileSpec& target, int32_t format) {
  TSL_SetObjectState(root, 1);
  if (DOC_PrepareDocForSave(root, &target, format, "Dok", 0, nullptr) != 0) return 1;
  return DOC_SaveDocument(root, 1, 0);
}

const SaveRoad kRoads[] = {
    {"layer", "ebene.tif", [](DasData*, ElsData* l, const FileSpec& t) { return saveLayer(l, t, 1); }},
    {"copy of a layer", "kopie.tif", [](DasData*, ElsData* l, const FileSpec& t) { return saveLayer(l, t, 3); }},
    {"multi-page TIFF", "seiten.tif", [](DasData* root, ElsData*, const FileSpec& t) { return saveDocument(root, t, 203); }},
    {"QMF document", "dok.qmf", [](DasData* root, ElsData*, const FileSpec& t) { return saveDocument(root, t, 201); }},
};

struct Refusal {
  const char* name;
  void (*arm)(const std::string& folder);
  const char* cause;
};

const Refusal kRefusals[] = {
    {"full disk", [](const std::string&) { plat_FailEveryNthWrite(1); }, "kein Speicherplatz mehr auf dem Datenträger"},
    {"read-only folder", [](const std::string& folder) { chmod(folder.c_str(), 0555); }, "keine Berechtigung"},
};

TEST_F(Multipage, EverySaveRoadNamesTheFileAndTheCauseWhenTheFileSystemRefuses) {
  for (const SaveRoad& road : kRoads) {
    DasData* root = document({{"64x48", "rectangle 5,5 40,30"}, {"100x30", "line 0,0 99,29"}});
    if (root == nullptr) return;
    for (const Refusal& refusal : kRefusals) {
      SCOPED_TRACE(std::string(road.name) + ", " + refusal.name);
      const std::string folder = dir_ / (std::string("f") + std::to_string(&road - kRoads) +
                                         std::to_string(&refusal - kRefusals));
      fs::create_directory(folder);
      const std::string path = folder + "/" + road.file;
      const std::string old = std::string("an older file\0kept", 18);
      ASSERT_TRUE(writeFile(path, old));
      const int boxes = plat_MessageBoxCount();
      int32_t r = 0;
      {
        const tarvex::test::WithoutFileOverride asAnyUser;
        refusal.arm(folder);
        r = road.save(root, firstLayer(page(root, 0)), specOf(path));
        plat_FailEveryNthWrite(0);
        chmod(folder.c_str(), 0755);
      }
      EXPECT_LT(r, 0);
      const std::string expected = std::string("Fehler beim Speichern der Datei ") + path + " (" + refusal.cause + ").";
      std::vector<std::string> shown;
      for (int back = plat_MessageBoxCount() - boxes - 1; back >= 0; --back)
        shown.push_back(plat_LastMessageBoxText(back));
      EXPECT_EQ(std::count(shown.begin(), shown.end(), expected), 1) << ::testing::PrintToString(shown);
      EXPECT_TRUE(readFile(path) == old);
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
      EXPECT_EQ(names, std::vector<std::string>{road.file});
    }
  }
}

}  // namespace
