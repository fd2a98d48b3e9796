// Print runs on file printers: the frame printed at actual size measures 8
// x 4 inches on sheets of 150, 300 and 600 dpi, 1 and 24 bits, and the
// job's PDF renders to the same pixels; fitting, half page, a landscape
// default turned to portrait; page ranges, banners, the option word,
// cancel and abort; tiling.
#include "print_fixture.h"

#include <cstdlib>
#include <cstring>

#include "tarvex_messages.h"

namespace {

class PrintRun : public PrintRunTest {};

// Parses "WxH+X+Y".
struct Box {
  int w = 0, h = 0, x = 0, y = 0;
};
Box parseBox(const std::string& s) {
  Box b;
  std::sscanf(s.c_str(), "%dx%d+%d+%d", &b.w, &b.h, &b.x, &b.y);
  return b;
}

TEST_F(PrintRun, ActualSizeMeasuresTheDrawing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Sheets", 9, 5, 300, 1);
  printIni("Sheets", "Center=1\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  ASSERT_EQ(sheetCount(), 1);
  EXPECT_EQ(identify(sheet(1)), "2700 1500 300");
  const Box b = parseBox(inkBox(sheet(1)));
  EXPECT_NEAR(b.w, kFrameW, 1) << inkBox(sheet(1));
  EXPECT_NEAR(b.h, kFrameH, 1) << inkBox(sheet(1));
}

// Scale on printers of three resolutions and two depths: identify reads
// each sheet's size and resolution, ghostscript the job's page and size,
// the frame measures 8 x 4 inches, and the PDF rendered by ghostscript at
// the printer's resolution equals the PNG sheet.
TEST_F(PrintRun, ActualSizeOnEachPrinterAndItsPdf) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("gs");
  ASSERT_TRUE(frameDocument(1));
  for (int dpi : {150, 300, 600}) {
    for (int bits : {1, 24}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(bits) + " bits");
      const std::string name = "P" + std::to_string(dpi) + "_" + std::to_string(bits);
      printer(name.c_str(), 9, 5, dpi, bits);
      printIni(name, "Center=1\r\n");
      ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
      ASSERT_EQ(sheetCount(), 1);
      const std::string png = sheet(1);
      EXPECT_EQ(identify(png), std::to_string(9 * dpi) + " " + std::to_string(5 * dpi) + " " + std::to_string(dpi));
      const Box b = parseBox(inkBox(png));
      EXPECT_NEAR(b.w, 8 * dpi, 1) << inkBox(png);
      EXPECT_NEAR(b.h, 4 * dpi, 1) << inkBox(png);
      const std::string pdf = plat_PrinterLastPdf(name.c_str());
      const std::string info = pdfInfo(pdf);
      EXPECT_NE(info.find("has 1 page"), std::string::npos) << info;
      EXPECT_NE(info.find("MediaBox: [0 0 648 360]"), std::string::npos) << info;
      const std::string title = reinterpret_cast<const char*>(DOC_GetProperty(root_, 100));
      EXPECT_NE(info.find("Title: " + title.substr(0, 31) + "\n"), std::string::npos) << info;
      const std::string rendered = dir_ / "rendered.png";
      ASSERT_TRUE(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r" + std::to_string(dpi),
                       "-o", rendered, pdf}));
      EXPECT_EQ(tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", png, rendered, "null:"}).status, 0);
    }
  }
}

// The boxes shown whose text starts with the message's text.
int boxesOf(uint32_t id) {
  char text[256] = {};
  MSG_LoadString(id, text, sizeof text);
  const std::string wanted(text, std::strcspn(text, "%"));
  int n = 0;
  for (int back = 0; back < plat_MessageBoxCount(); ++back) {
    const char* t = plat_LastMessageBoxText(back);
    if (t != nullptr && std::string(t).find(wanted) != std::string::npos) ++n;
  }
  return n;
}

TEST_F(PrintRun, PageModes) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(5));
  printer("Pages", 9, 5, 100, 1);
  printIni("Pages", "Center=1\r\nScale Type=2\r\n");
  // All pages: five sheets, one job of five pages.
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 3, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  EXPECT_EQ(sheetCount(), 5);
  EXPECT_NE(pdfInfo(plat_PrinterLastPdf("Pages")).find("has 5 pages"), std::string::npos);
  EXPECT_EQ(PRN_GetMiscGlobalVars()->firstPage, 1);
  EXPECT_EQ(PRN_GetMiscGlobalVars()->lastPage, 5);
  // A range of pages 2 to 3.
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 2, 2, 3, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  EXPECT_EQ(sheetCount(), 7);
  // First 3, last 2: message 320, nothing printed.
  const int boxes = boxesOf(MSG_PRINT_FAILED);
  EXPECT_EQ(PRN_APIPrint(nullptr, window_, 0, 2, 3, 2, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), -1);
  EXPECT_EQ(boxesOf(MSG_PRINT_FAILED), boxes + 1);
  EXPECT_EQ(PRN_APIPrint(nullptr, window_, 0, 2, 1, 6, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), -1);
  EXPECT_EQ(sheetCount(), 7);
  // The current page only.
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  EXPECT_EQ(sheetCount(), 8);
}

TEST_F(PrintRun, OptionWordPrintsNothingAndWarnsPerPage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(5));
  printer("Options", 9, 5, 100, 1);
  printIni("Options", "Center=1\r\n");
  const int warnings = boxesOf(MSG_FEATURE_UNSUPPORTED);
  EXPECT_EQ(PRN_APIPrint(nullptr, window_, 1, 3, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  EXPECT_EQ(boxesOf(MSG_FEATURE_UNSUPPORTED), warnings + 5);
  EXPECT_EQ(sheetCount(), 0);
  EXPECT_STREQ(plat_PrinterLastPdf("Options"), "");
}

TEST_F(PrintRun, ScaleKindOutsideTheTableKeepsThePreference) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Keep", 9, 5, 100, 1);
  for (const char* scale : {"2", "1"}) {
    SCOPED_TRACE(scale);
    printIni("Keep", std::string("Center=1\r\nScale Type=") + scale + "\r\n");
    const int before = sheetCount();
    ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 9, 9, 0), 0);
    ASSERT_EQ(sheetCount(), before + 1);
    const Box b = parseBox(inkBox(sheet(before + 1)));
    if (scale[0] == '2') {
      EXPECT_NEAR(b.w, 800, 1);
      EXPECT_NEAR(b.h, 400, 1);
    } else {
      EXPECT_GT(b.w, 850);  // fit: the width of the 900-pixel sheet
    }
  }
}

// Fit fills the width of a wide drawing on a tall sheet; half page is half
// of the display's fit.
TEST_F(PrintRun, FitAndHalfPage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Fit", 5, 7, 100, 1);
  printIni("Fit", "Center=1\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 1, 2, 0), 0);
  Box fit = parseBox(inkBox(sheet(1)));
  EXPECT_NEAR(fit.w, 500, 6) << inkBox(sheet(1));
  EXPECT_NEAR(fit.h * 2, fit.w, 2);
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 3, 2, 0), 0);
  Box half = parseBox(inkBox(sheet(2)));
  EXPECT_NEAR(half.w * 2, fit.w, 4) << inkBox(sheet(2));
  EXPECT_NEAR(half.h * 2, fit.h, 4);
}

// A printer whose default is landscape, with "Print Landscape" on and the
// orientation as the printer is set: the sheets are portrait and the
// drawing is turned a quarter, 4 x 8 inches.
TEST_F(PrintRun, LandscapeDefaultTurnedToPortrait) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Turned", 5, 9, 100, 1, DMORIENT_LANDSCAPE);
  printIni("Turned", "Center=1\r\nMode=16\r\n");
  auto* system = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(system, nullptr);
  system->printLandscape = 1;
  const int32_t r = PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 0, 0);
  system->printLandscape = 0;
  ASSERT_EQ(r, 0);
  EXPECT_EQ(identify(sheet(1)), "500 900 100");
  const Box b = parseBox(inkBox(sheet(1)));
  EXPECT_NEAR(b.w, 400, 1) << inkBox(sheet(1));
  EXPECT_NEAR(b.h, 800, 1);
}

// Tiling at actual size on sheets of 3 x 2 inches: six sheets, row by row;
// put together by montage and cut to the drawing, they are the drawing.
TEST_F(PrintRun, TilingThreeByTwo) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/montage");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Tiles", 3, 2, 300, 1);
  printIni("Tiles", "Center=0\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 1, 2, 2, 0), 0);
  ASSERT_EQ(sheetCount(), 6);
  std::vector<std::string> argv{"/usr/bin/montage"};
  for (int i = 1; i <= 6; ++i) argv.push_back(sheet(i));
  const std::string joined = dir_ / "joined.png";
  argv.insert(argv.end(), {"-tile", "3x2", "-geometry", "+0+0", joined});
  ASSERT_TRUE(run(argv));
  const std::string cut = dir_ / "cut.png";
  ASSERT_TRUE(run({"/usr/bin/convert", joined, "-crop", "2400x1200+0+0", "+repage", cut}));
  EXPECT_EQ(tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", cut, dir_ / "frame1.tif", "null:"},
                                  {.keepStderr = false})
                .status,
            0);
  // Tiling off: one sheet, the drawing cut at its edge.
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  EXPECT_EQ(sheetCount(), 7);
}

// A 40-character document name reaches the spooler (the PDF's /Title) as
// its first 31 characters.
TEST_F(PrintRun, TitleIsCutForTheSpooler) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("gs");
  ASSERT_TRUE(frameDocument(2));
  const std::string name = "Lageplan Nordfluegel Erdgeschoss Teil 1";  // 40 with the full stop below
  ASSERT_EQ(DOC_SetProperty(root_, 100, reinterpret_cast<intptr_t>((name + ".").c_str())), 0);
  ASSERT_EQ(std::strlen(reinterpret_cast<const char*>(DOC_GetProperty(root_, 100))), 40u);
  printer("Title", 9, 5, 100, 1);
  printIni("Title", "Center=1\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  const std::string info = pdfInfo(plat_PrinterLastPdf("Title"));
  EXPECT_NE(info.find("Title: " + name.substr(0, 31) + "\n"), std::string::npos) << info;
}

// The banner band: the header's centre text ("Seite n von 5" from the
// German variables) is inked above the drawing, which starts below the
// band; the text differs from sheet to sheet only in its page number.
TEST_F(PrintRun, BannerBandIsInkedAboveTheDrawing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(5));
  printer("Banner", 9, 6, 100, 1);
  printIni("Banner", "Center=0\r\nBanner=1\r\nBanner font=Arial\r\nBanner Info 2=Seite &[Seite] von &[Seiten]\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 3, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  ASSERT_EQ(sheetCount(), 5);
  std::vector<std::string> bands;
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const Box all = parseBox(inkBox(sheet(i)));
    EXPECT_LT(all.y, 5) << "ink from the top: the band";
    // The band: the rows above the frame's top edge.
    const std::string band = dir_ / ("band" + std::to_string(i) + ".png");
    ASSERT_TRUE(run({"/usr/bin/convert", sheet(i), "-crop", "900x12+0+0", "+repage", band}));
    const Box text = parseBox(inkBox(band));
    EXPECT_GT(text.w, 40) << "the centre text is inked";
    EXPECT_LT(text.w, 200);
    EXPECT_GT(text.x, 250) << "in the centre cell";
    EXPECT_LT(text.x + text.w, 600);
    // The frame lies below the band.
    const std::string below = dir_ / ("below" + std::to_string(i) + ".png");
    ASSERT_TRUE(run({"/usr/bin/convert", sheet(i), "-crop", "900x588+0+12", "+repage", below}));
    EXPECT_NEAR(parseBox(inkBox(below)).w, 800, 1);
    bands.push_back(band);
  }
  EXPECT_NE(tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", bands[0], bands[1], "null:"}).status, 0);
}

// The print of an area: the left half of the frame (in page coordinates)
// at actual size on one sheet, 4 inches wide.
TEST_F(PrintRun, AreaOfAPage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Area", 9, 5, 100, 1);
  printIni("Area", "Center=1\r\nScale Type=2\r\nMode=1\r\n");
  void* page = window_->currentPage;
  // The page is 8 x 4 inches: 9600 x 4800 page units.
  const int32_t left[4] = {0, 4799, 0, 4799};
  ASSERT_EQ(PRN_PrintArea(window_, page, left, 0), 0);
  ASSERT_EQ(sheetCount(), 1);
  const Box b = parseBox(inkBox(sheet(1)));
  EXPECT_NEAR(b.w, 400, 2) << inkBox(sheet(1));
  EXPECT_NEAR(b.h, 400, 2);
  EXPECT_EQ(PRN_PrintArea(nullptr, page, left, 0), -1);
}

// Best fit with tiling turns the drawing first when that saves sheets: the
// 8 x 4 inch frame on 5 x 3 inch sheets takes four sheets as it is and three
// turned.
TEST_F(PrintRun, BestFitTurnsWhenThatSavesSheets) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Turn", 5, 3, 100, 1);
  printIni("Turn", "Center=0\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 1, 2, 2, 0), 0);
  EXPECT_EQ(sheetCount(), 4) << "portrait as asked: 2 x 2";
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 1, 2, 1, 0), 0);
  EXPECT_EQ(sheetCount(), 4 + 3) << "best fit: turned, 1 x 3";
  // The turned frame's long side runs down the sheets: 400 pixels wide.
  const Box first = parseBox(inkBox(sheet(5)));
  EXPECT_NEAR(first.w, 400, 2) << inkBox(sheet(5));
}

// Cancelling the print dialog: 0, nothing printed, the preferences file
// as it was.
TEST_F(PrintRun, CancelledDialogPrintsNothing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Cancel", 9, 5, 100, 1);
  printIni("Cancel", "Center=1\r\n");
  const std::string before = tarvex::test::readFile(dir_ / "TARVEX.INI");
  plat_ScriptDialog("PRINT", IDCANCEL);
  EXPECT_EQ(PRN_Print(window_, 0), 0);
  EXPECT_EQ(sheetCount(), 0);
  EXPECT_STREQ(plat_PrinterLastPdf("Cancel"), "");
  EXPECT_EQ(tarvex::test::readFile(dir_ / "TARVEX.INI"), before);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

// Progress calls that answer the user's abort (-2) at the first step after
// the first page of a range was printed.
struct AbortInSecondPage {
  static inline intptr_t pagesLevel = 0;
  static inline intptr_t next = 100;
  static inline int pageHits = 0;
  static inline bool armed = false;
  static inline int aborts = 0;
  static void reset() {
    pagesLevel = 0;
    next = 100;
    pageHits = 0;
    armed = false;
    aborts = 0;
  }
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

// Aborting in page 2 of 4 stops after it: no message, result 0, the
// spooler document aborted (no PDF), pages 3 and 4 not printed.
TEST_F(PrintRun, AbortInPageTwoOfFourStopsSilently) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(4));
  printer("Abort", 9, 5, 100, 1);
  printIni("Abort", "Center=1\r\n");
  AbortInSecondPage::reset();
  const QelProgressHooks hooks{&AbortInSecondPage::start, &AbortInSecondPage::startLevel, &AbortInSecondPage::hit,
                               &AbortInSecondPage::end};
  qel_SetProgressHooks(&hooks);
  const int failures = boxesOf(MSG_PRINT_FAILED);
  const int16_t r = PRN_APIPrint(nullptr, window_, 0, 3, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0);
  qel_SetProgressHooks(nullptr);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(AbortInSecondPage::aborts, 1);
  EXPECT_EQ(AbortInSecondPage::pageHits, 2) << "the loop ends after page 2";
  EXPECT_EQ(boxesOf(MSG_PRINT_FAILED), failures);
  EXPECT_LE(sheetCount(), 2);
  EXPECT_STREQ(plat_PrinterLastPdf("Abort"), "");
}

}  // namespace
