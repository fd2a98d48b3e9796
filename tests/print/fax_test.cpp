// Faxing: the job file (number, format, quality, a line per sheet, CR LF),
// Group 3 sheets of 1728 pixels that fax2tiff decodes with the drawing at
// its size (200 dpi across, 100 or 200 dpi down), the refused numbers, and
// a failed run leaving no file, and the banner band counting the fax's own
// pages.
#include <fstream>

#include "print_fixture.h"
#include "tarvex10.h"

namespace {

class Fax : public PrintRunTest {
 protected:
  void SetUp() override {
    PrintRunTest::SetUp();
    fax_ = dir_ / "fax";
    std::filesystem::create_directories(fax_);
    plat_SetSpawnRecorder(1);
  }
  void TearDown() override {
    plat_SetSpawnRecorder(0);
    PrintRunTest::TearDown();
  }
  // The print section's keys after the printer (the banner's texts).
  void faxIni(const std::string& printKeys = "") {
    printer("Sheets", 9, 5, 100, 1);
    ini("[Print]\r\nPrinter=Sheets,winspool,FILE:\r\n" + printKeys + "[Fax]\r\nServer Dir=" + fax_ +
            "\r\nExec=/usr/bin/faxsend -q\r\nPhone=0\r\n",
        "Sheets");
  }
  int files() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(fax_)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // The sheet's Group 3 data through fax2tiff as a PBM: width and height,
  // and the ink box of the page's lines.
  struct Decoded {
    int width = 0, height = 0;
    std::string ink;
  };
  Decoded decode(const std::string& sheet, int lines) {
    Decoded d;
    RastHeaderObject* h = HEL_AllocateHeader();
    FileSpec spec{};
    Stream* s = nullptr;
    EXPECT_EQ(flr_PathToFileSpec(sheet.c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
    EXPECT_EQ(HEL_ReadHeader(h, s), 0);
    const uint32_t offset = h->info.stripOffsets != nullptr ? h->info.stripOffsets[0] : 128;
    EXPECT_EQ(h->info.xResolution, 200);
    yRes_ = h->info.yResolution;
    FLR_Close(s);
    HEL_FreeHeader(h);
    const std::string bytes = tarvex::test::readFile(sheet);
    EXPECT_GT(bytes.size(), offset);
    EXPECT_TRUE(tarvex::test::writeFile(dir_ / "sheet.g3", bytes.substr(offset)));
    EXPECT_TRUE(run({"/usr/bin/fax2tiff", "-M", "-1", "-o", dir_ / "sheet.tif", dir_ / "sheet.g3"}));
    // fax2tiff counts rows after the end-of-page codes too: the page's lines.
    EXPECT_TRUE(run({"/usr/bin/convert", dir_ / "sheet.tif", "-crop", "1728x" + std::to_string(lines) + "+0+0",
                     "+repage", dir_ / "page.png"}));
    const std::string size =
        tarvex::test::runTool({"/usr/bin/identify", "-format", "%w %h", dir_ / "sheet.tif"}).out;
    std::sscanf(size.c_str(), "%d %d", &d.width, &d.height);
    d.ink = inkBox(dir_ / "page.png");
    return d;
  }
  // The sheet decoded into a PNG of its page's lines, kept as `name`.
  std::string sheetImage(const std::string& job, size_t line, int lines, const std::string& name) {
    const std::vector<std::string> l = jobLines(job);
    if (l.size() <= line || l[line].rfind("FILE ", 0) != 0) {
      ADD_FAILURE() << "no sheet line " << line;
      return {};
    }
    decode(fax_ + "/" + l[line].substr(5), lines);
    const std::string out = dir_ / name;
    std::filesystem::copy_file(dir_ / "page.png", out, std::filesystem::copy_options::overwrite_existing);
    return out;
  }
  static bool samePixels(const std::string& a, const std::string& b) {
    return tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", a, b, "null:"}).status == 0;
  }
  std::vector<std::string> jobLines(const std::string& job) {
    std::vector<std::string> out;
    std::ifstream in(job, std::ios::binary);
    for (std::string l; std::getline(in, l);) {
      EXPECT_FALSE(l.empty() || l.back() != '\r') << "CR LF";
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
    }
    return out;
  }
  std::string fax_;
  int yRes_ = 0;
};

TEST_F(Fax, OnePageNormalAndFine) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/fax2tiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  faxIni();
  struct Case {
    int quality;
    int lines;
    const char* frame;
  } cases[] = {{1, 1100, "1600x400+0+0"}, {2, 2200, "1600x800+0+0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    char job[260] = {};
    ASSERT_EQ(PRN_APIFax(nullptr, window_, "+49 30 1234567", 1, 0, 0, PRN_EXTENT_PAGE, c.quality, 0, 2, 2, job), 0);
    ASSERT_EQ(std::string(job).rfind(fax_ + "/", 0), 0u) << job;
    EXPECT_EQ(std::filesystem::path(job).extension(), ".job");
    const std::vector<std::string> l = jobLines(job);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "PHONE +49 30 1234567");
    EXPECT_EQ(l[1], "FORMAT Brooktrout GroupIII");
    EXPECT_EQ(l[2], c.quality == 1 ? "QUALITY NORMAL" : "QUALITY FINE");
    ASSERT_EQ(l[3].rfind("FILE ", 0), 0u);
    const Decoded d = decode(fax_ + "/" + l[3].substr(5), c.lines);
    EXPECT_EQ(yRes_, c.quality == 1 ? 100 : 200);
    EXPECT_EQ(d.width, 1728);
    EXPECT_GE(d.height, c.lines);
    EXPECT_LE(d.height, c.lines + 8);
    EXPECT_EQ(d.ink, c.frame);
    EXPECT_EQ(std::string(plat_RecordedSpawn(c.quality - 1)), "/usr/bin/faxsend\n-q\n" + std::string(job));
  }
}

TEST_F(Fax, RefusedArgumentsWriteNoFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(3));
  faxIni();
  const std::string longNumber(59, '1');
  struct Case {
    const char* phone;
    int pageMode, first, last, quality, scale, orientation;
  } cases[] = {
      {longNumber.c_str(), 1, 0, 0, 1, 2, 2},
      {"123\r\n456", 1, 0, 0, 1, 2, 2},
      {"123", 1, 0, 0, 3, 2, 2},
      {"123", 1, 0, 0, 1, 6, 2},
      {"123", 1, 0, 0, 1, 2, 0},
      {"123", 4, 0, 0, 1, 2, 2},
      {"123", 2, 3, 2, 1, 2, 2},
      {"123", 2, 1, 4, 1, 2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PRN_APIFax(nullptr, window_, c.phone, c.pageMode, c.first, c.last, PRN_EXTENT_PAGE, c.quality, 0,
                         c.scale, c.orientation, nullptr),
              -1)
        << c.phone << " " << c.pageMode;
  EXPECT_EQ(files(), 0);
  EXPECT_EQ(PRN_APIFax(nullptr, window_, std::string(58, '1').c_str(), 1, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, nullptr),
            0);
  EXPECT_EQ(files(), 2);
}

TEST_F(Fax, ThreePagesAndAFailureOnTheSecond) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(3));
  faxIni();
  char job[260] = {};
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 3, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, job), 0);
  EXPECT_EQ(jobLines(job).size(), 6u);
  EXPECT_EQ(files(), 4);
  EXPECT_EQ(prn_GetFaxMiscVars()->pageCount, 3);
}

// The banner on fax sheets counts the fax's own pages: the second sheet of
// a three-page fax reads "Seite 2 von 3", the first of pages 2 to 3 "Seite 1
// von 2", whatever the document's numbers are. Each sheet equals, pixel for
// pixel, the sheet of a one-page fax whose banner text is typed as that;
// the band is inked above the drawing, which moves down by its height.
TEST_F(Fax, BannerCountsTheFaxPages) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  TARVEX_REQUIRE_TOOL("/usr/bin/fax2tiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(3));
  const auto bannerKeys = [](const std::string& centre) {
    return "Banner=1\r\nBanner font=Arial\r\nBanner Info 2=" + centre + "\r\n";
  };
  faxIni();
  char job[260] = {};
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 1, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, job), 0);
  const std::string plain = sheetImage(job, 3, 1100, "plain.png");
  faxIni(bannerKeys("Seite &[Seite] von &[Seiten]"));
  prn_GetFaxMiscVars()->banner = 1;
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 3, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, job), 0);
  ASSERT_EQ(jobLines(job).size(), 6u);
  std::vector<std::string> all;
  for (int i = 0; i < 3; ++i) all.push_back(sheetImage(job, 3 + i, 1100, "all" + std::to_string(i + 1) + ".png"));
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 2, 2, 3, PRN_EXTENT_PAGE, 1, 0, 2, 2, job), 0);
  ASSERT_EQ(jobLines(job).size(), 5u);
  const std::string range = sheetImage(job, 3, 1100, "range1.png");
  EXPECT_FALSE(samePixels(all[0], all[1]));
  EXPECT_FALSE(samePixels(all[1], all[2]));
  // The drawing starts below the band, the band's text in the centre cell.
  const std::string plainInk = inkBox(plain);
  const std::string bandInk = inkBox(all[0]);
  int pw = 0, ph = 0, px = 0, py = 0, bw = 0, bh = 0, bx = 0, by = 0;
  ASSERT_EQ(std::sscanf(plainInk.c_str(), "%dx%d+%d+%d", &pw, &ph, &px, &py), 4) << plainInk;
  ASSERT_EQ(std::sscanf(bandInk.c_str(), "%dx%d+%d+%d", &bw, &bh, &bx, &by), 4) << bandInk;
  EXPECT_EQ(py, 0);
  EXPECT_EQ(by, 0) << "the band's text at the top";
  // Below the band's rows the whole frame, as without a banner.
  const int band = bh - ph;
  EXPECT_GT(band, 5);
  ASSERT_TRUE(run({"/usr/bin/convert", all[0], "-crop", "1728x" + std::to_string(1100 - band) + "+0+" +
                   std::to_string(band), "+repage", dir_ / "below.png"}));
  EXPECT_EQ(inkBox(dir_ / "below.png"), plainInk);
  struct Case {
    const char* typed;
    std::string sheet;
  } cases[] = {{"Seite 1 von 3", all[0]}, {"Seite 2 von 3", all[1]}, {"Seite 3 von 3", all[2]}, {"Seite 1 von 2", range}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    faxIni(bannerKeys(c.typed));
    ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 1, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, job), 0);
    EXPECT_TRUE(samePixels(sheetImage(job, 3, 1100, "typed.png"), c.sheet));
  }
  // The fax state's switch off: no band.
  prn_GetFaxMiscVars()->banner = 0;
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 1, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, job), 0);
  EXPECT_TRUE(samePixels(sheetImage(job, 3, 1100, "off.png"), plain));
}

// Landscape at normal quality: the tile is 864 pixels wide and twice the
// sheet's lines high, so a drawing 4 inches wide and 10 long at actual size
// (turned: its length across the sheet) takes three sheets, each starting
// 864 pixels (4.32 inches) further along it; each sheet is drawn full, so
// the ink of the three runs 1728, 1136 and 272 pixels across, 400 lines
// (4 inches at 100 dpi) down. Portrait, the drawing fits one sheet.
TEST_F(Fax, LandscapeTilesAre864PixelsWide) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/fax2tiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string plain = dir_ / "long1.tif";
  ASSERT_TRUE(run({"/usr/bin/convert", "-size", "1200x3000", "xc:white", "-fill", "none", "-stroke", "black",
                   "-strokewidth", "6", "-draw", "rectangle 3,3 1196,2996", "-type", "bilevel", "-depth", "1",
                   "-units", "PixelsPerInch", "-density", "300", "-compress", "none", plain}));
  ASSERT_TRUE(run({"tiffcp", "-c", "g4", plain, dir_ / "long.tif"}));
  root_ = open(dir_ / "long.tif");
  ASSERT_NE(root_, nullptr);
  window_ = window();
  ASSERT_TRUE(show(DOC_GetFirstPage(root_, 1)));
  faxIni();
  char job[260] = {};
  // Portrait (orientation kind 2), tiling on: one sheet.
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 1, 0, 0, PRN_EXTENT_PAGE, 1, 1, 2, 2, job), 0);
  EXPECT_EQ(jobLines(job).size(), 4u);
  // Landscape (orientation kind 3), tiling on: three sheets.
  ASSERT_EQ(PRN_APIFax(nullptr, window_, "123", 1, 0, 0, PRN_EXTENT_PAGE, 1, 1, 2, 3, job), 0);
  ASSERT_EQ(jobLines(job).size(), 6u);
  const int across[] = {1728, 1136, 272};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const std::string image = sheetImage(job, 3 + static_cast<size_t>(i), 1100, "tile.png");
    int w = 0, h = 0;
    // On a white margin: the first sheet's ink reaches its corner.
    ASSERT_TRUE(run({"/usr/bin/convert", image, "-bordercolor", "white", "-border", "10", dir_ / "margin.png"}));
    const std::string box = inkBox(dir_ / "margin.png");
    ASSERT_EQ(std::sscanf(box.c_str(), "%dx%d", &w, &h), 2) << box;
    EXPECT_NEAR(w, across[i], 2) << box;
    EXPECT_NEAR(h, 400, 2) << box;
  }
}

// The file goes away after the first page was shown: the second page
// cannot be loaded, and the first page's sheet and the job file are
// removed.
TEST_F(Fax, AFailureOnTheSecondPageLeavesNoFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(3));
  faxIni();
  std::filesystem::remove(dir_ / "frame.tif");
  EXPECT_EQ(PRN_APIFax(nullptr, window_, "123", 3, 0, 0, PRN_EXTENT_PAGE, 1, 0, 2, 2, nullptr), -1);
  EXPECT_EQ(files(), 0);
}

}  // namespace
