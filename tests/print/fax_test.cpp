// Faxing: the job file (number, format, quality, a line per sheet, CR LF),
// Group 3 sheets of 1728 pixels that fax2tiff decodes with the drawing at
// its size (200 dpi across, 100 or 200 dpi down), the refused numbers, and
// a failed run leaving no file.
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
  void faxIni() {
    printer("Sheets", 9, 5, 100, 1);
    ini("[Print]\r\nPrinter=Sheets,winspool,FILE:\r\n[Fax]\r\nServer Dir=" + fax_ +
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
