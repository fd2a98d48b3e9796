// Printing pages onto the platform's file printers: a G4 page made by
// tiffcp printed one to one on a bilevel printer equals tiffcp's own
// decoding, in bands cut from the buffer budget, in the driver's bands, from
// a driver handing out the whole page, from one handing out every band
// twice, and straight onto a device without bitmap transfer; the band count
// of the budget for a table of pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "load_support.h"
#include "page_fixture.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/print.h"

namespace {

constexpr int kPrintImageW = 400, kPrintImageH = 300;

class PrintPage : public RasterPageTest {
 protected:
  void SetUp() override {
    RasterPageTest::SetUp();
    pil_ResetPrintState();
    prefs_ = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (prefs_ != nullptr) savedBuffer_ = prefs_->printBufferSize;
  }
  void TearDown() override {
    if (prefs_ != nullptr) prefs_->printBufferSize = savedBuffer_;
    for (HDC dc : dcs_) DeleteDC(dc);
    plat_ResetPrinters();
    pil_ResetPrintState();
    RasterPageTest::TearDown();
  }

  // A page of a new document holding the G4 TIFF as its one raster layer,
  // shown one to one in a document window: display pixel = raster pixel.
  void* pageOf(const std::string& path) {
    void* page = newPage();
    if (addLayer(page, path) == nullptr) return nullptr;
    window_ = window();
    if (DOC_NewView(window_, page) == nullptr) return nullptr;
    auto* d = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(window_, page, 35));
    if (d == nullptr) return nullptr;
    for (void* l : linkedChildren(page)) {
      DOC_NewView(window_, l);
      auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(window_, l, 24));
      auto* own = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, l, 24));
      if (map == nullptr || own == nullptr) return nullptr;
      *map = *own;
      const Mer& e = static_cast<ElsData*>(l)->extent;
      if (e.xmin == DOC_MER_EMPTY) {
        TSL_SetViewProperty(window_, l, 11, 0);  // the page's empty edit layer
        continue;
      }
      TSL_SetViewProperty(window_, l, 11, 1);
      d->dspExtent = MplRect{e.xmin, e.xmax, e.ymin, e.ymax};
      d->dspView = d->dspExtent;
      d->dspScale = static_cast<float>(double(MPL_GetYres(map)) / MPL_GetPAGEres(map));
      d->dspAspect = 1.0f;
      MPL_SetMapExact(d->dspScale, 1.0, 0, 0, map, 32767);
      MPL_SetDISPsize(kPrintImageW, kPrintImageH, map);
      MPL_SetDISPloc(&d->dspExtent, map);
      d->dspClipRect = MplRect{0, kPrintImageW - 1, 0, kPrintImageH - 1};
      d->dspWidth = kPrintImageW;
      d->dspHeight = kPrintImageH;
    }
    display_ = d;
    return page;
  }

  // A file printer of the page's size writing into its own folder.
  HDC printer(const std::string& name, int caps, int bandHeight = 0) {
    folder_ = dir_ / name;
    std::filesystem::create_directories(folder_);
    PlatFilePrinter p{kPrintImageW, kPrintImageH, 1, 200, 200, caps, bandHeight, folder_.c_str(), 0};
    EXPECT_EQ(plat_AddFilePrinter(name.c_str(), &p), 0);
    HDC dc = CreateDC(nullptr, name.c_str(), nullptr, nullptr);
    if (dc != nullptr) dcs_.push_back(dc);
    return dc;
  }

  // The page printed as one job; 0, or the print's status.
  int32_t printOn(HDC dc, void* page) {
    DOCINFO info{sizeof(DOCINFO), "Seite", nullptr, nullptr, 0};
    EXPECT_GT(StartDoc(dc, &info), 0);
    GuiRef gui{dc, nullptr, SRCCOPY, 0};
    const int32_t r = PIL_PrintImage(window_, page, &gui, 0, 0);
    EndDoc(dc);
    return r;
  }

  // compare's status for the printed page against tiffcp's decoding of the
  // G4 file: 0 when every pixel is equal, 1 when some differ.
  int differences(const std::string& printed) {
    return tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", printed, dir_ / "plain.tif", "null:"}).status;
  }

  bool g4Page() {
    return run({"/usr/bin/convert", "-size", std::to_string(kPrintImageW) + "x" + std::to_string(kPrintImageH),
                "xc:white", "-fill", "black", "-draw", "rectangle 20,20 200,150", "-draw", "circle 300,200 340,240",
                "-draw", "line 0,299 399,0", "-monochrome", dir_ / "drawn.pbm"}) &&
           run({"/usr/bin/convert", dir_ / "drawn.pbm", "-compress", "none", dir_ / "drawn.tif"}) &&
           run({"/usr/bin/tiffcp", "-c", "g4", dir_ / "drawn.tif", dir_ / "page.tif"}) &&
           run({"/usr/bin/tiffcp", "-c", "none", dir_ / "page.tif", dir_ / "plain.tif"});
  }

  SystemPrefs* prefs_ = nullptr;
  int32_t savedBuffer_ = 0;
  std::vector<HDC> dcs_;
  std::string folder_;
  DocwinData* window_ = nullptr;
  DisplayBlock* display_ = nullptr;
};

// The band tests print through the same pages and printers.
class PrintBands : public PrintPage {};

TEST_F(PrintPage, G4PageOneToOneEqualsTiffcpsDecodingInEveryBanding) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  ASSERT_TRUE(g4Page());
  void* page = pageOf(dir_ / "page.tif");
  ASSERT_NE(page, nullptr) << "a page view in a document window";
  ASSERT_NE(prefs_, nullptr);
  prefs_->printBufferSize = 1;  // 19 rows of 416 bits: 15 bands
  struct Case {
    const char* name;
    int caps;
    int bandHeight;
    int mode;
    int escapes;  // NEXTBAND answers the driver gave, the empty one included
  } cases[] = {
      {"own-bands", RC_BITBLT | RC_BITMAP64, 0, PLAT_PRINT_NORMAL, 0},
      {"driver-bands", RC_BITBLT | RC_BITMAP64 | RC_BANDING, 64, PLAT_PRINT_NORMAL, 6},
      {"whole-page", RC_BITBLT | RC_BITMAP64 | RC_BANDING, 64, PLAT_PRINT_WHOLE_PAGE, 2},
      {"bands-twice", RC_BITBLT | RC_BITMAP64 | RC_BANDING, 64, PLAT_PRINT_BANDS_TWICE, 11},
      {"small-device", RC_BITBLT, 0, PLAT_PRINT_NORMAL, 0},
      {"no-bitmaps", 0, 0, PLAT_PRINT_NORMAL, 0},  // runs drawn straight onto the device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = printer(c.name, c.caps, c.bandHeight);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), c.caps);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    ASSERT_EQ(plat_SetPrinterTestMode(c.name, c.mode), 0);
    // The print leaves the last band as the display rectangle: the whole
    // sheet is set again for every print, as the print subsystem does.
    display_->dspClipRect = MplRect{0, kPrintImageW - 1, 0, kPrintImageH - 1};
    EXPECT_EQ(printOn(dc, page), 0);
    EXPECT_EQ(display_->dspView.x0, display_->dspExtent.x0) << "the second page rectangle comes back";
    EXPECT_EQ(PIL_GetbUserAbort(), 0);
    EXPECT_EQ(plat_PrinterPages(c.name), 1);
    EXPECT_EQ(plat_PrinterBands(c.name), c.escapes);
    EXPECT_EQ(differences(folder_ + "/page-1.png"), 0) << folder_;
  }
}

// Merge mode: the page's layers are merged into one raster first, which a
// temporary layer prints in the page's place: the same sheet on every path.
TEST_F(PrintPage, MergeModePrintsTheMergedPage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  ASSERT_TRUE(g4Page());
  void* page = pageOf(dir_ / "page.tif");
  ASSERT_NE(page, nullptr) << "a page view in a document window";
  struct Case {
    const char* name;
    int caps;
    int bandHeight;
  } cases[] = {
      {"merged-own-bands", RC_BITBLT | RC_BITMAP64, 0},
      {"merged-driver-bands", RC_BITBLT | RC_BITMAP64 | RC_BANDING, 64},
  };
  const size_t layersBefore = linkedChildren(page).size();
  // A merge leaves scale and aspect 1.0: the print subsystem sets the
  // view's block again for every sheet.
  const DisplayBlock shown = *display_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = printer(c.name, c.caps, c.bandHeight);
    ASSERT_NE(dc, nullptr);
    *display_ = shown;
    display_->dspReserved2[0] = 1;  // merge
    display_->dspMergeValue1 = 1;   // dither, cleared by the merge
    display_->dspInvert = 0;
    const int32_t mapping = display_->dspDisplayMode;
    EXPECT_EQ(printOn(dc, page), 0);
    EXPECT_EQ(display_->dspMergeValue1, 0);
    EXPECT_EQ(display_->dspScale, 1.0f);
    EXPECT_EQ(display_->dspDisplayMode, mapping) << "the colour mapping comes back";
    EXPECT_EQ(plat_PrinterPages(c.name), 1);
    EXPECT_EQ(differences(folder_ + "/page-1.png"), 0) << folder_;
    EXPECT_EQ(linkedChildren(page).size(), layersBefore) << "the temporary layer is no layer of the page";
  }
  *display_ = shown;
}

// The budget's bands: row size in bits and band count for a page of W x H
// device pixels (right minus left, bottom minus top).
TEST_F(PrintBands, BudgetCutsThePageIntoBands) {
  struct Case {
    int32_t w, h, budgetKb, colours;
    int32_t rowBits, bands;
  } cases[] = {
      {2400, 3300, 32, 2, 2416, 30},   // 108 rows a band: bands 110 rows apart
      {2400, 3300, 1, 2, 2416, 1100},  // 3 rows a band
      {2400, 3300, 0, 2, 2416, 3301},  // no budget: one row a band
      {400, 300, 1, 2, 416, 15},
      {400, 300, 16384, 2, 416, 1},
      {2400, 3300, 32, 256, 2432, 244},  // colour: (3301 x 2432) / 32768
      {100, 100000, 0, 2, 112, 32767},   // never more than 32767 bands
  };
  for (const Case& c : cases) {
    int32_t row = 0;
    EXPECT_EQ(pil_OwnBandCount(c.w, c.h, c.budgetKb, c.colours, &row), c.bands)
        << c.w << "x" << c.h << " budget " << c.budgetKb << " colours " << c.colours;
    EXPECT_EQ(row, c.rowBits);
  }
  EXPECT_EQ(3300 / pil_OwnBandCount(2400, 3300, 32, 2, nullptr), 110);
}

TEST_F(PrintBands, FailuresAndTheAbortFlag) {
  pil_ResetPrintState();
  EXPECT_EQ(PIL_GetbUserAbort(), 0);
  GuiRef gui{};
  EXPECT_EQ(PIL_PrintImage(nullptr, nullptr, &gui, 0, 0), -1);
  EXPECT_EQ(PIL_GetbUserAbort(), 0);
}

// A driver that hands out every band twice leaves a band pass count of 2
// for the current printer; a normal one brings it back to 1.
TEST_F(PrintPage, StoresTheBandPassCountSeen) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  ASSERT_TRUE(g4Page());
  void* page = pageOf(dir_ / "page.tif");
  ASSERT_NE(page, nullptr) << "a page view in a document window";
  const char* before = QEL_GetINIFilename();
  const std::string kept = before != nullptr ? before : "";
  const std::string ini = dir_ / "TARVEX.INI";
  ASSERT_TRUE(tarvex::test::writeFile(ini, "[Print]\nPrinter=Twice,TWICEDRV,LPT1:\n"));
  QEL_SetINIFilename(ini.c_str());
  plat_ProfileFlush();
  HDC dc = printer("twice", RC_BITBLT | RC_BITMAP64 | RC_BANDING, 64);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 1);
  ASSERT_EQ(plat_SetPrinterTestMode("twice", PLAT_PRINT_BANDS_TWICE), 0);
  display_->dspClipRect = MplRect{0, kPrintImageW - 1, 0, kPrintImageH - 1};
  EXPECT_EQ(printOn(dc, page), 0);
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 2);
  char stored[16] = {};
  GetPrivateProfileString("Print", "Band Pass Count on Twice,TWICEDRV,LPT1: ", "", stored, sizeof stored, ini.c_str());
  EXPECT_STREQ(stored, "2");
  ASSERT_EQ(plat_SetPrinterTestMode("twice", PLAT_PRINT_NORMAL), 0);
  display_->dspClipRect = MplRect{0, kPrintImageW - 1, 0, kPrintImageH - 1};
  EXPECT_EQ(printOn(dc, page), 0);
  EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 1);
  QEL_SetINIFilename(kept.empty() ? nullptr : kept.c_str());
  plat_ProfileFlush();
}

// The user presses "Abbruch" in the progress box after the first band: the
// next step sees it, the print stops there with the aborted status and the
// module's abort flag set, and the box answers -2 to its end.
struct ClickAfterFirstHit {
  static inline int hits = 0;
  static int hit(intptr_t level) {
    const int r = DLG_UPDATE_Hit(level);
    if (++hits == 1) EXPECT_TRUE(plat_DriverClickControl(dlg_GetProgressBox(), IDCANCEL));
    return r;
  }
};

TEST_F(PrintBands, AbortFromTheProgressDisplay) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  ASSERT_TRUE(g4Page());
  void* page = pageOf(dir_ / "page.tif");
  ASSERT_NE(page, nullptr) << "a page view in a document window";
  ASSERT_NE(prefs_, nullptr);
  prefs_->printBufferSize = 1;  // 15 bands
  HDC dc = printer("aborted", RC_BITBLT | RC_BITMAP64, 0);
  ASSERT_NE(dc, nullptr);
  ClickAfterFirstHit::hits = 0;
  const QelProgressHooks hooks{&DLG_UPDATE_Start, &DLG_UPDATE_StartLevel, &ClickAfterFirstHit::hit,
                               &DLG_UPDATE_End};
  qel_SetProgressHooks(&hooks);
  const intptr_t box = QEL_UPDATE_Start(MSG_PROGRESS_PRINTING, "Seite", 1, 1);
  ASSERT_GT(box, 0);
  ASSERT_NE(dlg_GetProgressBox(), nullptr);
  DOCINFO info{sizeof(DOCINFO), "Seite", nullptr, nullptr, 0};
  EXPECT_GT(StartDoc(dc, &info), 0);
  GuiRef gui{dc, nullptr, SRCCOPY, 0};
  EXPECT_EQ(PIL_PrintImage(window_, page, &gui, 0, box), -2701);
  EndDoc(dc);
  EXPECT_EQ(PIL_GetbUserAbort(), 1);
  EXPECT_EQ(ClickAfterFirstHit::hits, 2) << "the print stops at the step after the click";
  EXPECT_EQ(dlg_GetProgressBox(), nullptr) << "the box is gone";
  EXPECT_EQ(QEL_UPDATE_End(box), -2);
  qel_SetProgressHooks(nullptr);
}

// File printers: jobs, pages and bands as the Windows calls give them.
TEST(FilePrinter, JobPagesAndBands) {
  tarvex::test::TempDir dir("tarvex-printer");
  PlatFilePrinter p{100, 50, 8, 300, 300, RC_BITBLT | RC_BANDING, 20, dir.path().c_str(), 0};
  ASSERT_EQ(plat_AddFilePrinter("bands", &p), 0);
  EXPECT_EQ(plat_AddFilePrinter("", &p), -1);
  PlatFilePrinter big = p;
  big.width = 40000;
  EXPECT_EQ(plat_AddFilePrinter("big", &big), -1);
  EXPECT_EQ(CreateDC(nullptr, "missing", nullptr, nullptr), nullptr);
  HDC dc = CreateDC(nullptr, "bands", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 100);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 50);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  RECT band{};
  EXPECT_EQ(StartPage(dc), SP_ERROR) << "no job";
  EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), SP_ERROR);
  DOCINFO info{sizeof(DOCINFO), "Job", nullptr, nullptr, 0};
  EXPECT_GT(StartDoc(dc, &info), 0);
  ASSERT_EQ(StartPage(dc), 1);
  std::vector<RECT> bands;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), 1);
    bands.push_back(band);
    if (band.right <= band.left) break;
  }
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0].top, 0);
  EXPECT_EQ(bands[0].bottom, 20);
  EXPECT_EQ(bands[2].top, 40);
  EXPECT_EQ(bands[2].bottom, 50);
  EXPECT_EQ(bands[3].right - bands[3].left, 0) << "an empty band ends the page";
  EXPECT_EQ(Escape(dc, 99, 0, nullptr, &band), SP_ERROR);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  RECT r{10, 10, 30, 20};
  FillRect(dc, &r, black);
  DeleteObject(black);
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_EQ(plat_PrinterPages("bands"), 1);
  const std::string png = tarvex::test::readFile(dir.path() + "/page-1.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // An abort procedure answering FALSE ends the job at the page's end.
  static int asked = 0;
  asked = 0;
  EXPECT_EQ(SetAbortProc(dc, [](HDC, int) -> BOOL {
              ++asked;
              return FALSE;
            }),
            1);
  ASSERT_EQ(StartPage(dc), 1);
  EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), SP_APPABORT);
  EXPECT_EQ(EndPage(dc), SP_APPABORT);
  EXPECT_GE(asked, 2);
  EXPECT_EQ(StartPage(dc), SP_ERROR) << "the job ended";
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  plat_ResetPrinters();
}

}  // namespace
