// Shared by the print run tests: a five-page G4 TIFF of an 8 x 4 inch frame
// at 300 dpi (ImageMagick's convert and tiffcp) opened as a document shown
// in a document window, file printers of the platform, the print
// preferences in the test's TARVEX.INI, and readers of what the printers
// wrote: ImageMagick for the PNG sheets, ghostscript for the PDF jobs.
#ifndef TARVEX_TEST_PRINT_FIXTURE_H
#define TARVEX_TEST_PRINT_FIXTURE_H

#include <glob.h>

#include <memory>
#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "tarvex03.h"
#include "tarvex17.h"
#include "tarvex19.h"
#include "tarvexplat/print.h"

class PrintRunTest : public DocTest {
 protected:
  static constexpr int kFrameDpi = 300;
  static constexpr int kFrameW = 8 * kFrameDpi, kFrameH = 4 * kFrameDpi;

  void SetUp() override {
    DocTest::SetUp();
    prn_ResetState();
    pil_ResetPrintState();
    plat_ResetPrinters();
    sheets_ = dir_ / "sheets";
    std::filesystem::create_directories(sheets_);
  }
  void TearDown() override {
    plat_ResetPrinters();
    pil_ResetPrintState();
    prn_ResetState();
    cfg_ResetState();
    DocTest::TearDown();
  }

  static bool run(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; }

  // The one-page frame is the same in every case: ImageMagick draws it
  // once for the suite's process (a few seconds each time on a busy
  // machine) and each case copies it into its own folder.
  static void TearDownTestSuite() { sharedFrame_.reset(); }

  // The frame: a 6-pixel black border around 2400 x 1200 white pixels; a
  // mark in the top-left corner tells the turn. `pages` copies in one G4 TIFF.
  bool frameDocument(int pages) {
    const std::string one = dir_ / "frame1.tif";
    if (sharedFrame_ == nullptr) {
      auto made = std::make_unique<tarvex::test::TempDir>("print-frame");
      if (!run({"/usr/bin/convert", "-size", std::to_string(kFrameW) + "x" + std::to_string(kFrameH), "xc:white",
                "-fill", "none", "-stroke", "black", "-strokewidth", "6", "-draw", "rectangle 3,3 2396,1196",
                "-fill", "black", "-draw", "rectangle 40,40 200,120", "-type", "bilevel", "-depth", "1", "-units",
                "PixelsPerInch", "-density", "300", "-compress", "none", *made / "frame1.tif"})) {
        ADD_FAILURE() << "convert";
        return false;
      }
      sharedFrame_ = std::move(made);
    }
    std::error_code copied;
    if (!std::filesystem::copy_file(*sharedFrame_ / "frame1.tif", one, copied)) {
      ADD_FAILURE() << "copy of the frame: " << copied.message();
      return false;
    }
    std::vector<std::string> argv{"tiffcp", "-c", "g4"};
    for (int i = 0; i < pages; ++i) argv.push_back(one);
    argv.push_back(dir_ / "frame.tif");
    if (!run(argv)) {
      ADD_FAILURE() << "tiffcp";
      return false;
    }
    root_ = open(dir_ / "frame.tif");
    if (root_ == nullptr) {
      ADD_FAILURE() << "open";
      return false;
    }
    window_ = window();
    void* first = DOC_GetFirstPage(root_, 1);
    if (first == nullptr) {
      ADD_FAILURE() << "first page";
      return false;
    }
    const bool shown = show(first);
    EXPECT_TRUE(shown) << "shown in the window";
    return shown;
  }

  // Shows the page in the document window (its current page).
  bool show(void* page) {
    if (DOC_LoadAllData(page) < 0) return false;
    window_->currentPage = page;
    if (DOC_NewView(window_, page) == nullptr) return false;
    for (ObjectHeader* c = static_cast<ObjectHeader*>(page)->firstChild; c != nullptr; c = c->nextSibling)
      if (OBJ_GetClass(c) == OBJCLASS_LAYER && DOC_NewView(window_, c) == nullptr) return false;
    return true;
  }

  // A file printer: width x height inches at dpi, of bits, writing into
  // the sheets folder; the print preferences' current printer.
  void printer(const char* name, double width, double height, int dpi, int bits, int orientation = 0) {
    PlatFilePrinter p{};
    p.width = static_cast<int>(width * dpi);
    p.height = static_cast<int>(height * dpi);
    p.bitsPerPixel = bits;
    p.dpiX = p.dpiY = dpi;
    p.rasterCaps = RC_BITBLT | RC_BITMAP64;
    folder_ = sheets_ + "/" + name;
    std::filesystem::create_directories(folder_);
    p.folder = folder_.c_str();
    p.orientation = orientation;
    ASSERT_EQ(plat_AddFilePrinter(name, &p), 0);
  }

  // TARVEX.INI with the print section's keys (and the current printer).
  void printIni(const std::string& printer, const std::string& keys) {
    ASSERT_TRUE(tarvex::test::writeFile(dir_ / "TARVEX.INI",
                                        "[Print]\r\nPrinter=" + printer + ",winspool,FILE:\r\n" + keys));
    plat_ProfileFlush();
    cfg_ResetState();
    QEL_SetINIFilename((dir_.path() + "/TARVEX.INI").c_str());
    auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
    ASSERT_NE(prefs, nullptr);
    ASSERT_NE(prefs->current, nullptr);
    ASSERT_STREQ(prefs->current->name, printer.c_str());
  }

  // The n-th sheet of the printer added last.
  // TARVEX.INI as given; the current printer is the named one.
  void ini(const std::string& text, const char* current) {
    ASSERT_TRUE(tarvex::test::writeFile(dir_ / "TARVEX.INI", text));
    plat_ProfileFlush();
    cfg_ResetState();
    QEL_SetINIFilename((dir_.path() + "/TARVEX.INI").c_str());
    auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
    ASSERT_NE(prefs, nullptr);
    ASSERT_NE(prefs->current, nullptr);
    ASSERT_STREQ(prefs->current->name, current);
  }

  std::string sheet(int n) const { return folder_ + "/page-" + std::to_string(n) + ".png"; }
  int sheetCount() const {
    int n = 0;
    while (std::filesystem::exists(sheet(n + 1))) ++n;
    return n;
  }

  // The bounding box of the ink of an image: "WxH+X+Y".
  static std::string inkBox(const std::string& image) {
    return tarvex::test::runTool({"/usr/bin/convert", image, "-format", "%@", "info:"}).out;
  }
  static std::string identify(const std::string& image) {
    return tarvex::test::runTool({"/usr/bin/identify", "-units", "PixelsPerInch", "-format",
                                  "%w %h %[fx:round(resolution.x)]", image})
        .out;
  }
  // What ghostscript's pdf_info.ps prints about a PDF file.
  static std::string pdfInfo(const std::string& pdf) {
    glob_t g{};
    std::string script;
    if (glob("/usr/share/ghostscript/*/lib/pdf_info.ps", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
      script = g.gl_pathv[0];
    globfree(&g);
    if (script.empty()) return "<no pdf_info.ps>";
    return tarvex::test::runTool({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-sFile=" + pdf, script}).out;
  }

  static inline std::unique_ptr<tarvex::test::TempDir> sharedFrame_;
  void* root_ = nullptr;
  DocwinData* window_ = nullptr;
  std::string sheets_;
  std::string folder_;
};

#endif
