// Printing to a plot server: the job file (seven header lines, a DELETE and
// a FILE line per page, CR LF), the page images in the device's format read
// by gdalinfo, tiffinfo and identify at the drawing's size and resolution,
// a saved CALS layer sent as its own file, the program started with an
// argument array, the direct command line of "Old Print Ver" 1 and its
// 127-character budget; the banner band above and below each page image;
// FileNet print files read back through the header library.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "print_fixture.h"
#include "tarvex10.h"
#include "tarvexplat/proc.h"

namespace {

class PlotServer : public PrintRunTest {
 protected:
  void SetUp() override {
    PrintRunTest::SetUp();
    jobs_ = dir_ / "jobs";
    std::filesystem::create_directories(jobs_);
    plat_SetSpawnRecorder(1);
  }
  void TearDown() override {
    plat_SetSpawnRecorder(0);
    PrintRunTest::TearDown();
  }

  // A plot device of the format, its job files in the jobs folder.
  void plotDevice(int format, const std::string& banner = "Plan", const std::string& extra = "") {
    ini("[Print]\r\nPrinter=Plotter,PlotSettings,\r\nServer Dir=" + jobs_ + "\r\n" + extra +
            "[PlotDevices]\r\nPlotter=PlotSettings,TARVEX\r\n"
            "[PlotSettings]\r\nExec=/usr/bin/plotjob --queue big\r\nScale=1:1\r\nBanner=" +
            banner + "\r\nTimestamp=Y\r\nFormat=" + std::to_string(format) + "\r\n",
        "Plotter");
  }

  std::vector<std::string> files(const char* extension) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(jobs_))
      if (e.path().extension() == extension) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::vector<std::string> lines(const std::string& file, bool* crlf) {
    const std::string text = tarvex::test::readFile(file);
    std::vector<std::string> out;
    *crlf = true;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (l.empty() || l.back() != '\r') *crlf = false;
      else l.pop_back();
      out.push_back(l);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }

  // The page images of the one job in the jobs folder as PNG files named
  // after `stem`; the folder is emptied for the next run.
  std::vector<std::string> jobImages(const std::string& stem) {
    std::vector<std::string> out;
    const std::vector<std::string> made = files(".job");
    EXPECT_EQ(made.size(), 1u);
    if (made.size() != 1) return out;
    bool crlf = false;
    for (const std::string& l : lines(made[0], &crlf)) {
      if (l.rfind("FILE ", 0) != 0) continue;
      const std::string png = dir_ / (stem + std::to_string(out.size() + 1) + ".png");
      EXPECT_TRUE(tarvex::test::runTool({"/usr/bin/convert", l.substr(5), png}).status == 0) << l;
      out.push_back(png);
    }
    for (const auto& e : std::filesystem::directory_iterator(jobs_)) std::filesystem::remove(e.path());
    return out;
  }

  std::string jobs_;
};

TEST_F(PlotServer, ThreePagesOneJobAndTheProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  ASSERT_TRUE(frameDocument(5));
  plotDevice(3);  // TIFF G4 images, still "CALS TypeI" in the job
  // A control character of a value becomes a blank in its line.
  const std::string title = std::string(reinterpret_cast<const char*>(DOC_GetProperty(root_, 100))) + "\tB";
  ASSERT_EQ(DOC_SetProperty(root_, 100, reinterpret_cast<intptr_t>(title.c_str())), 0);
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 2, 2, 4, 2, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  const std::vector<std::string> jobsMade = files(".job");
  ASSERT_EQ(jobsMade.size(), 1u);
  EXPECT_TRUE(files(".tmp").size() == 3u);
  bool crlf = false;
  const std::vector<std::string> l = lines(jobsMade[0], &crlf);
  EXPECT_TRUE(crlf);
  ASSERT_EQ(l.size(), 13u);
  const std::vector<std::string> head = {"BANNER Plan", "COPIES 2",      "FORMAT CALS TypeI", "TIMESTAMP Y",
                                         "SCALE 1:1",   "DEVICE Plotter", "ID " + title.substr(0, title.size() - 2) + " B"};
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(l[7 + 2 * p], "DELETE Y");
    ASSERT_EQ(l[8 + 2 * p].rfind("FILE " + jobs_ + "/", 0), 0u) << l[8 + 2 * p];
    const std::string image = l[8 + 2 * p].substr(5);
    const tarvex::test::ToolResult info = tarvex::test::runTool({"tiffinfo", image});
    EXPECT_NE(info.out.find("Image Width: 2400 Image Length: 1200"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
  }
  // The program: its words, then the job's full name; no shell.
  ASSERT_NE(plat_RecordedSpawn(0), nullptr);
  EXPECT_EQ(std::string(plat_RecordedSpawn(0)), "/usr/bin/plotjob\n--queue\nbig\n" + jobsMade[0]);
}

TEST_F(PlotServer, ImagesInEachFormat) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  TARVEX_REQUIRE_TOOL("/usr/bin/identify");
  ASSERT_TRUE(frameDocument(1));
  struct Case {
    int format;
    std::vector<std::string> tool;
    std::string expected;
  } cases[] = {
      {1, {"gdalinfo"}, "Size is 2400, 1200"},
      {13, {"tiffinfo"}, "Image Width: 2400 Image Length: 1200"},
      {11, {"tiffinfo"}, "CCITT Group 3"},
      {6, {"/usr/bin/identify", "-format", "%m %w %h %x"}, "PCX 2400 1200 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    plotDevice(c.format, "");
    const size_t before = files(".job").size();
    ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
    std::vector<std::string> jobsMade = files(".job");
    ASSERT_EQ(jobsMade.size(), before + 1);
    bool crlf = false;
    std::vector<std::string> l;
    for (const std::string& j : jobsMade) {
      l = lines(j, &crlf);
      if (l.size() == 9 && std::filesystem::exists(l[8].substr(5)) &&
          std::filesystem::last_write_time(j) >= std::filesystem::last_write_time(jobsMade.back()))
        break;
    }
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0], "BANNER .");
    EXPECT_EQ(l[2], "FORMAT CALS TypeI");
    std::vector<std::string> argv = c.tool;
    argv.push_back((c.format == 6 ? "PCX:" : "") + l[8].substr(5));
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    if (c.format == 1) EXPECT_NE(r.out.find("CALS"), std::string::npos) << r.out;
    for (const std::string& j : jobsMade) std::filesystem::remove(j);
  }
}

TEST_F(PlotServer, DirectCommandLineKeepsItsBudget) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  const std::string longBanner(150, 'B');
  plotDevice(1, longBanner, "Old Print Ver=1\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  EXPECT_TRUE(files(".job").empty());
  ASSERT_NE(plat_RecordedSpawn(0), nullptr);
  std::string line = plat_RecordedSpawn(0);
  for (char& ch : line)
    if (ch == '\n') ch = ' ';
  EXPECT_EQ(line.size(), 127u) << line;
  EXPECT_EQ(line.rfind("/usr/bin/plotjob --queue big " + jobs_ + "/", 0), 0u) << line;
  EXPECT_NE(line.find(" 0 Y Plotter 1 1:1 BBBB"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 2), " Y");
}

// A run that fails after its first page image deletes that image and the
// job file, and nothing else of the shared folder, even a file the job file
// would name.
TEST_F(PlotServer, FailedRunRemovesOnlyItsOwnFiles) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(2));
  plotDevice(1);
  ASSERT_TRUE(tarvex::test::writeFile(jobs_ + "/other.tmp", "x"));
  // The file goes away: the second page cannot be loaded.
  std::filesystem::remove(dir_ / "frame.tif");
  const int32_t r = PRN_APIPrint(nullptr, window_, 0, 3, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0);
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(files(".job").empty());
  EXPECT_EQ(files(".tmp"), std::vector<std::string>{jobs_ + "/other.tmp"});
}

// Extent 8 (the active raster) on a page whose raster layer is a saved CALS
// Type I Group 4 file: the job names that file with "DELETE N" and nothing
// is rendered; once the layer is edited the page is rendered into a ".tmp"
// image listed with "DELETE Y".
TEST_F(PlotServer, SavedCalsLayerIsSentAsItsOwnFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  const std::string cals = dir_ / "plan.cal";
  ASSERT_TRUE(run({"/usr/bin/convert", "-size", "800x400", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 300,200",
                   "-monochrome", "-units", "PixelsPerInch", "-density", "200", "CALS:" + cals}));
  root_ = open(cals);
  ASSERT_NE(root_, nullptr);
  window_ = window();
  void* page = DOC_GetFirstPage(root_, 1);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(show(page));
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);
  plotDevice(1);
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_ACTIVE_RASTER, 0, 2, 2, 0), 0);
  ASSERT_EQ(files(".job").size(), 1u);
  bool crlf = false;
  std::vector<std::string> l = lines(files(".job")[0], &crlf);
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[7], "DELETE N");
  EXPECT_EQ(l[8], "FILE " + cals);
  EXPECT_TRUE(files(".tmp").empty());
  std::filesystem::remove(files(".job")[0]);
  // Edited: rendered.
  ASSERT_EQ(DOC_SetProperty(layer, 28, ACL_STATE_MODIFIED), 0);
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_ACTIVE_RASTER, 0, 2, 2, 0), 0);
  ASSERT_EQ(files(".job").size(), 1u);
  l = lines(files(".job")[0], &crlf);
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[7], "DELETE Y");
  ASSERT_EQ(files(".tmp").size(), 1u);
  EXPECT_EQ(l[8], "FILE " + files(".tmp")[0]);
  const tarvex::test::ToolResult info = tarvex::test::runTool({"gdalinfo", files(".tmp")[0]});
  EXPECT_NE(info.out.find("Size is 800, 400"), std::string::npos) << info.out;
}

// A direct command line whose part before the banner is over 124
// characters cannot be cut to 127: the page fails, nothing is started.
TEST_F(PlotServer, DirectCommandLineTooLongFails) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  plotDevice(1, "B", "Old Print Ver=1\r\n");
  auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0));
  std::snprintf(prefs->current->exec, sizeof prefs->current->exec, "/usr/bin/%s", std::string(70, 'p').c_str());
  EXPECT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), -1);
  EXPECT_EQ(plat_RecordedSpawn(0), nullptr);
  EXPECT_TRUE(files(".tmp").empty());
}

// FileNet print: the page as a tiled FileNet file in the document
// directory, 200 dpi when the page gives none, read back through the
// header library; the file stays for the automation client.
TEST_F(PlotServer, FileNetFileInTheDocumentDirectory) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  ini("[Print]\r\nPrinter=Archive,ARCH,\r\n[PlotDevices]\r\nArchive=ARCH,FileNet\r\n[File]\r\nDocument Dir=" + jobs_ +
          "\r\n",
      "Archive");
  EXPECT_EQ(static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0))->current->kind, CFG_PRINTER_FILENET);
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  const std::vector<std::string> made = files(".tmp");
  ASSERT_EQ(made.size(), 1u);
  RastHeaderObject* h = HEL_AllocateHeader();
  FileSpec spec{};
  Stream* s = nullptr;
  ASSERT_EQ(flr_PathToFileSpec(made[0].c_str(), &spec), 0);
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
  ASSERT_EQ(HEL_ReadHeader(h, s), 0);
  EXPECT_EQ(h->info.formatId, static_cast<int32_t>(HeaderFormatId::FileNet));
  EXPECT_EQ(h->info.tileWidth, 1024);
  EXPECT_EQ(h->info.tileLength, 1024);
  EXPECT_EQ(h->info.xResolution, 300);
  EXPECT_GE(h->info.width, 2400);
  FLR_Close(s);
  HEL_FreeHeader(h);
}

// The user's abort in page 2 of 4 of a plot-server run: silent, 0, and the
// job with the page images it made is discarded.
struct AbortPlot {
  static inline intptr_t pagesLevel = 0, next = 100;
  static inline int pageHits = 0, aborts = 0;
  static inline bool armed = false;
  static intptr_t start(uint16_t, const char*, int32_t, int32_t) { return next++; }
  static intptr_t startLevel(intptr_t, int32_t, int32_t kind) {
    const intptr_t level = next++;
    if (kind == 3 && pagesLevel == 0) pagesLevel = level;
    return level;
  }
  static int hit(intptr_t level) {
    if (level == pagesLevel) {
      armed = ++pageHits == 1;
      return 0;
    }
    if (!armed) return 0;
    armed = false;
    ++aborts;
    return -2;
  }
  static int end(intptr_t) { return 0; }
};

TEST_F(PlotServer, AbortInPageTwoDiscardsTheJob) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(4));
  plotDevice(1);
  const QelProgressHooks hooks{&AbortPlot::start, &AbortPlot::startLevel, &AbortPlot::hit, &AbortPlot::end};
  qel_SetProgressHooks(&hooks);
  const int16_t r = PRN_APIPrint(nullptr, window_, 0, 3, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0);
  qel_SetProgressHooks(nullptr);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(AbortPlot::aborts, 1);
  EXPECT_EQ(AbortPlot::pageHits, 2);
  EXPECT_TRUE(files(".job").empty());
  EXPECT_TRUE(files(".tmp").empty());
  EXPECT_EQ(plat_RecordedSpawn(0), nullptr);
}

}  // namespace

namespace {

// The banner band on plot-server page images: the header's centre text with
// the document's page number and the run's last ("Seite 3 von 4" on page 3
// of pages 2 to 4) inked above the drawing, which keeps its size below the
// band; each image equals that of a one-page print whose text is typed so.
TEST_F(PlotServer, BannerBandAboveEachPageImage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(4));
  const auto bannerKeys = [](const std::string& centre) {
    return "Banner=1\r\nBanner font=Arial\r\nBanner Info 2=" + centre + "\r\n";
  };
  // The ink box on a white margin of 10 pixels: the frame is the image's edge.
  const auto ink = [this](const std::string& png) {
    EXPECT_TRUE(run({"/usr/bin/convert", png, "-bordercolor", "white", "-border", "10", dir_ / "margin.png"}));
    return inkBox(dir_ / "margin.png");
  };
  plotDevice(3);
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  const std::vector<std::string> plain = jobImages("plain");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(ink(plain[0]), "2400x1200+10+10") << "black frame on white";
  plotDevice(3, "Plan", bannerKeys("Seite &[Seite] von &[Seiten]"));
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 2, 2, 4, 1, PRN_EXTENT_PAGE, 0, 2, 2, 1), 0);
  const std::vector<std::string> pages = jobImages("page");
  ASSERT_EQ(pages.size(), 3u);
  const auto compareAE = [](const std::string& a, const std::string& b) {
    return tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", a, b, "null:"}).status == 0;
  };
  EXPECT_FALSE(compareAE(pages[0], pages[1]));
  // The frame's left edge gives its top: the header band's rows above it,
  // the footer band's below; the frame keeps its 1200 rows.
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(identify(pages[0]).c_str(), "%d %d", &w, &h), 2);
  EXPECT_GE(w, 2400);
  ASSERT_TRUE(run({"/usr/bin/convert", pages[0], "-crop", "6x" + std::to_string(h) + "+0+0", "+repage",
                   dir_ / "edge.png"}));
  int ew = 0, eh = 0, ex = 0, top = 0;
  const std::string edge = ink(dir_ / "edge.png");
  ASSERT_EQ(std::sscanf(edge.c_str(), "%dx%d+%d+%d", &ew, &eh, &ex, &top), 4) << edge;
  top -= 10;
  EXPECT_EQ(eh, 1200) << edge;
  EXPECT_GT(top, 20) << "the header band's rows";
  EXPECT_GT(h - 1200 - top, 0) << "the footer band's rows";
  ASSERT_TRUE(run({"/usr/bin/convert", pages[0], "-crop", "2400x1200+0+" + std::to_string(top), "+repage",
                   dir_ / "below.png"}));
  EXPECT_EQ(ink(dir_ / "below.png"), "2400x1200+10+10");
  // The text in the header band's middle third.
  ASSERT_TRUE(run({"/usr/bin/convert", pages[0], "-crop", "2400x" + std::to_string(top) + "+0+0", "+repage",
                   dir_ / "band.png"}));
  int tw = 0, th = 0, tx = 0, ty = 0;
  const std::string text = ink(dir_ / "band.png");
  ASSERT_EQ(std::sscanf(text.c_str(), "%dx%d+%d+%d", &tw, &th, &tx, &ty), 4) << text;
  EXPECT_GE(tx - 10, 800) << text;
  EXPECT_LE(tx - 10 + tw, 1600) << text;
  const char* typed[] = {"Seite 2 von 4", "Seite 3 von 4", "Seite 4 von 4"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(typed[i]);
    plotDevice(3, "Plan", bannerKeys(typed[i]));
    ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 1), 0);
    const std::vector<std::string> one = jobImages("typed");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(compareAE(one[0], pages[static_cast<size_t>(i)]));
  }
}

}  // namespace
