// Printing, faxing and scanning for clients, through both halves: a print
// whose range the print library refuses, the print dialog posted, all
// pages printed into a PDF that ghostscript reads, a rectangle of the page,
// a fax whose job name comes back, and the fake scanner's interface and
// start.
#include <filesystem>

#include "command_fixture.h"
#include "tarvex19.h"
#include "tarvexplat/print.h"
#include "tarvexplat/proc.h"
#include "tarvexplat/twain.h"

namespace {

class PrintCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    plat_ResetPrinters();
    plat_SetScanSourceDirectory(nullptr);
  }
  void TearDown() override {
    plat_SetScanSourceDirectory(nullptr);
    plat_ResetPrinters();
    CommandTest::TearDown();
  }
  // A 9 x 5 inch file printer of 100 dpi writing into an empty folder, the current printer of the
  // preferences; the fax keys send jobs into the fax folder.
  void printer() {
    folder_ = dir_ / "sheets";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    fax_ = dir_ / "fax";
    std::filesystem::create_directories(fax_);
    PlatFilePrinter p{};
    p.width = 900;
    p.height = 500;
    p.bitsPerPixel = 1;
    p.dpiX = p.dpiY = 100;
    p.rasterCaps = RC_BITBLT | RC_BITMAP64;
    p.folder = folder_.c_str();
    ASSERT_EQ(plat_AddFilePrinter("Sheets", &p), 0);
    const std::string ini = "[Print]\r\nPrinter=Sheets,winspool,FILE:\r\n[Fax]\r\nServer Dir=" + fax_ +
                            "\r\nExec=/usr/bin/faxsend -q\r\nPhone=0\r\n";
    ASSERT_TRUE(tarvex::test::writeFile(dir_ / "TARVEX.INI", ini));
    plat_ProfileFlush();
    cfg_ResetState();
    QEL_SetINIFilename((dir_.path() + "/TARVEX.INI").c_str());
  }
  int sheets() const {
    int n = 0;
    while (std::filesystem::exists(folder_ + "/page-" + std::to_string(n + 1) + ".png")) ++n;
    return n;
  }
  int faxFiles() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(fax_)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // The frame's posted print menu commands, taken off the queue.
  int printMenuCommands() {
    int n = 0;
    MSG m{};
    while (PeekMessage(&m, frame_, WM_COMMAND, WM_COMMAND, PM_REMOVE))
      if (m.wParam == 1032) ++n;
    return n;
  }
  // The sheet's ink, trimmed of its white margins, against the part (a crop
  // geometry) of the page file trimmed alike (a white border first, so that
  // black reaching an edge is kept): the same shape, and under 3%
  // of the pixels differing once the part is scaled to the ink's size.
  void showsPart(const std::string& sheet, const std::string& pageFile, const std::string& part) {
    using tarvex::test::runTool;
    const std::string ink = dir_ / "ink.png", expected = dir_ / "part.png";
    ASSERT_EQ(runTool({"/usr/bin/convert", sheet, "-bordercolor", "white", "-border", "1", "-trim", "+repage", ink}).status, 0);
    ASSERT_EQ(runTool({"/usr/bin/convert", pageFile, "-crop", part, "+repage", "-bordercolor", "white", "-border", "1",
                     "-trim", "+repage", expected})
                  .status,
              0);
    int inkW = 0, inkH = 0, partW = 0, partH = 0;
    std::istringstream(runTool({"/usr/bin/identify", "-format", "%w %h", ink}).out) >> inkW >> inkH;
    std::istringstream(runTool({"/usr/bin/identify", "-format", "%w %h", expected}).out) >> partW >> partH;
    ASSERT_GT(inkW * inkH, 1) << "a blank sheet";
    ASSERT_GT(partW * partH, 1);
    EXPECT_NEAR(double(inkW) / inkH, double(partW) / partH, 0.05) << inkW << "x" << inkH << " " << part;
    const std::string size = std::to_string(inkW) + "x" + std::to_string(inkH) + "!";
    const auto diff = runTool({"/usr/bin/convert", ink, "(", expected, "-filter", "point", "-resize", size, ")",
                               "-compose", "difference", "-composite", "-threshold", "50%", "-format", "%[fx:mean]",
                               "info:"});
    ASSERT_EQ(diff.status, 0);
    EXPECT_LT(std::stod(diff.out), 0.03) << part;
  }
  std::string folder_, fax_;
};

TEST_F(PrintCommands, PrintThroughBothHalves) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("gs");
  const std::string file = makeDocument("three.tif", 3);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  printer();
  printMenuCommands();

  struct Case {
    const char* command;
    int32_t code;
    int sheets;
    int menu;
  };
  const Case cases[] = {
      {"[PrintDocwin(0,2,3,2,1,0,8)]", -1, 0, 0},     // last page before first
      {"[PrintDocwin(0,1,1,1,1,1,8)]", 0, 0, 1},      // the dialog's menu command
      {"[PrintDocwin(424242,1,1,1,1,0,1)]", -102, 0, 0},
      {"[PrintDocwin(0,1,1,1,1,0)]", -5, 0, 0},
      {"[PrintDocwin(0,1,1,1,1,0,1,0,2,2,0,9)]", -5, 0, 0},
      {"[PrintDocwin(0,3,0,0,1,0,1)]", 0, 3, 0},       // every page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    plat_ResetPrinters();
    printer();
    EXPECT_EQ(execute(c.command), c.code);
    EXPECT_EQ(sheets(), c.sheets);
    EXPECT_EQ(printMenuCommands(), c.menu);
  }
  // The last run's job: a PDF of three pages.
  const std::string pdf = plat_PrinterLastPdf("Sheets");
  ASSERT_FALSE(pdf.empty());
  const auto pages = tarvex::test::runTool({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-c",
                                            "(" + pdf + ") (r) file runpdfbegin pdfpagecount = quit"});
  EXPECT_EQ(pages.out.substr(0, pages.out.find_first_of("\r\n")), "3") << pages.out;
  // Rendered by ghostscript: each page has the ink of its own page of the
  // document, a line falling further on each.
  const std::string rendered = dir_ / "rendered-%d.png";
  ASSERT_EQ(tarvex::test::runTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray", "-r50",
                                   "-sOutputFile=" + rendered, pdf})
                .status,
            0);
  int lastDrop = 0;
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const std::string png = dir_ / ("rendered-" + std::to_string(i) + ".png");
    int w = 0, h = 0;
    std::istringstream(tarvex::test::runTool({"/usr/bin/convert", png, "-bordercolor", "white", "-border", "1",
                                              "-threshold", "50%", "-trim", "-format", "%w %h", "info:"})
                           .out) >>
        w >> h;
    EXPECT_GT(w, 10) << "ink across the page";
    EXPECT_GT(h, lastDrop) << "the line falls further than on the page before";
    lastDrop = h;
  }

  // The request block: the same range refused, the current page printed.
  const Case blocks[] = {{"3,2", -1, 0, 0}, {"1,1", 0, 1, 0}};
  for (const Case& c : blocks) {
    SCOPED_TRACE(c.command);
    plat_ResetPrinters();
    printer();
    auto b = CommandTest::block(80);
    put32(b, 45, 0);
    put16(b, 53, c.command[0] == '3' ? 2 : 1);
    put16(b, 55, static_cast<uint16_t>(c.command[0] - '0'));
    put16(b, 57, static_cast<uint16_t>(c.command[2] - '0'));
    put16(b, 59, 1);
    put16(b, 61, 1);
    put16(b, 63, 0xFFFF);
    put16(b, 65, 0xFFFF);
    put16(b, 67, 0xFFFF);
    EXPECT_EQ(plain("PrintDocumentWindow", b), c.code);
    EXPECT_EQ(sheets(), c.sheets);
  }
  auto small = CommandTest::block(60);
  EXPECT_EQ(plain("PrintDocumentWindow", small), -4);
}

// A rectangle of the current page: the coordinate flag must be 0, the
// window must exist, and each rectangle makes one sheet showing that part of
// the page (as displayed: the window was opened by a client and never laid
// out, which once printed blank sheets).
TEST_F(PrintCommands, AreaOfThePage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // The top-left quarter: a black frame round a white hole, reaching the
  // quarter's edges; the bottom-right quarter: a black square inside it.
  const std::string file = dir_ / "quarter.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 0,0 59,39", "-fill", "white", "-draw", "rectangle 15,10 44,29", "-fill",
                                   "black", "-draw", "rectangle 80,50 99,69", "-monochrome", "-compress", "Group4",
                                   file})
                .status,
            0);
  ASSERT_NE(open(file), nullptr);
  struct Case {
    const char* command;
    int32_t code;
    int sheets;
    const char* quarter;  // the part of the page the sheet shows
  };
  const Case cases[] = {
      {"[PrintAreaDocwin(0,1,0,0,50000,50000)]", -4, 0, nullptr},
      {"[PrintAreaDocwin(0,0,0,0,50000)]", -5, 0, nullptr},
      {"[PrintAreaDocwin(0,0,0,0,50000,50000,0,1)]", -5, 0, nullptr},
      {"[PrintAreaDocwin(424242,0,0,0,50000,50000)]", -102, 0, nullptr},
      {"[PrintAreaDocwin(0,0,0,0,50000,50000)]", 0, 1, "60x40+0+0"},
      {"[PrintAreaDocwin(0,0,50000,50000,100000,100000,0)]", 0, 1, "60x40+60+40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    printer();
    EXPECT_EQ(execute(c.command), c.code);
    EXPECT_EQ(sheets(), c.sheets);
    if (c.quarter != nullptr && sheets() == 1) showsPart(folder_ + "/page-1.png", file, c.quarter);
  }
  auto b = CommandTest::block(72);
  put16(b, 49, 1);
  put32(b, 59, 50000);
  put32(b, 63, 50000);
  printer();
  EXPECT_EQ(plain("PrintAreaDocumentWindow", b), -4);
  EXPECT_EQ(sheets(), 0);
  put16(b, 49, 0);
  EXPECT_EQ(plain("PrintAreaDocumentWindow", b), 0);
  EXPECT_EQ(sheets(), 1);
  auto small = CommandTest::block(68);
  EXPECT_EQ(plain("PrintAreaDocumentWindow", small), -4);
}

TEST_F(PrintCommands, FaxAnswersItsJobName) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string file = makeDocument("fax.tif", 1);
  ASSERT_FALSE(file.empty());
  ASSERT_NE(open(file), nullptr);
  printer();
  plat_SetSpawnRecorder(1);
  const std::string longNumber(59, '5');
  EXPECT_EQ(requestCode("[FaxDocwin(0," + longNumber + ",1,0,0,1,1,0,2,2)]"), -1);
  EXPECT_EQ(faxFiles(), 0);
  EXPECT_EQ(requestCode("[FaxDocwin(0,5551234,1,0,0,1,1,0,2)]"), -5);
  int32_t code = 1;
  const std::string answer = request("[FaxDocwin(0,5551234,1,0,0,1,1,0,2,2)]", &code);
  EXPECT_EQ(code, 0);
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer.front(), '"');
  EXPECT_EQ(answer.back(), '"');
  const std::string job = answer.substr(1, answer.size() - 2);
  EXPECT_TRUE(std::filesystem::exists(job)) << job;
  EXPECT_NE(tarvex::test::readFile(job).find("5551234"), std::string::npos) << "the job names the number";

  // Through a request block the name replaces the fields from byte 45 on.
  auto b = CommandTest::block(320);
  memcpy(b.data() + 49, "5551234", 8);
  put16(b, 99, 1);
  put16(b, 105, 1);
  put16(b, 107, 1);
  put16(b, 111, 2);
  put16(b, 113, 2);
  EXPECT_EQ(plain("FaxDocumentWindow", b), 0);
  const std::string blockJob(reinterpret_cast<const char*>(b.data() + 45));
  EXPECT_TRUE(std::filesystem::exists(blockJob)) << blockJob;
  // A number that does not end inside its field.
  auto u = CommandTest::block(320);
  memset(u.data() + 49, '5', 50);
  put16(u, 99, 1);
  EXPECT_EQ(plain("FaxDocumentWindow", u), -4);
  plat_SetSpawnRecorder(0);
}

TEST_F(PrintCommands, ScanReachesTheScanner) {
  // No scanner open: the interface cannot be shown.
  EXPECT_EQ(execute("[StartScan(0)]"), -1);
  EXPECT_EQ(execute("[StartScan(424242)]"), -102);
  plat_SetScanSourceDirectory(dir_.path().c_str());
  ASSERT_EQ(TSI_OpenScanServices(), 0);
  EXPECT_EQ(execute("[StartScan(0)]"), 0);
  int ui = 0, starts = 0;
  HWND target = reinterpret_cast<HWND>(1);
  EXPECT_EQ(plat_ScanActivity(&ui, &starts, &target), 1);
  EXPECT_EQ(ui, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(target, nullptr) << "no document window: no target";
  EXPECT_EQ(execute("[StopScan]"), 0);
  EXPECT_EQ(plat_ScanActivity(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(execute("[StopScan(1)]"), -5);
  auto b = CommandTest::block(64);
  EXPECT_EQ(plain("StartScan", b), 0);
  EXPECT_EQ(plat_ScanActivity(&ui, &starts, nullptr), 1);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(plain("StopScan", b), 0);

  EXPECT_EQ(execute("[SetScanParameter(7,300 dpi)]"), 0);
  int32_t code = 1;
  EXPECT_EQ(request("[GetScanParameter(7)]", &code), "300 dpi");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(execute("[SetScanOutputFilename(/tmp,scan.tif)]"), 0);
  EXPECT_EQ(execute("[SetScanOutputFilename(/tmp)]"), -5);
  TSI_CloseScanServices();
}

}  // namespace
