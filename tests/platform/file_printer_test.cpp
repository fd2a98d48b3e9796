// File printers: each sheet a PNG file that identify reads at the printer's
// size and resolution, each job one PDF file that ghostscript reads with a
// page per sheet sized in points, the spooler's title and sheets that
// render at the printer's resolution to the PNG pixel for pixel; an
// aborted job leaves no PDF; the device mode's orientation turns the
// context; OpenPrinter and PrinterProperties; the failing and discarding
// modes.
#include <glob.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"
#include "reset_all.h"

namespace {

using tarvex::test::runTool;
using tarvex::test::TempDir;

// The folder between ghostscript and lib varies by installation, so a pattern finds it and the
// first match is taken. The result is empty when there is none.
std::string pdfInfoScript() {
  glob_t g{};
  std::string found;
  if (glob("/usr/share/ghostscript/*/lib/pdf_info.ps", 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

// What ghostscript's pdf_info.ps prints about a PDF file.
std::string pdfInfo(const std::string& pdf) {
  const std::string script = pdfInfoScript();
  if (script.empty()) return "<no pdf_info.ps>";
  // NOSAFER lets the script open the file named by -sFile. When the script is absent, the text
  // returned above fails the callers' searches and shows up in their messages.
  return runTool({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-sFile=" + pdf, script}).out;
}

// Gives "width height dpiX dpiY". PNG stores whole pixels per metre, so the resolution needs
// rounding: 150 dpi is stored as 5906, which reads back as about 150.01.
std::string identify(const std::string& file) {
  return runTool({"/usr/bin/identify", "-units", "PixelsPerInch", "-format", "%w %h %[fx:round(resolution.x)] "
                  "%[fx:round(resolution.y)]", file}).out;
}

// Fixture whose printers write into dir_. The printers are reset before and after each test
// because they outlive the fixture object; the reset in TearDown comes while dir_ still exists.
class FilePrinter : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { plat_ResetPrinters(); }
  void TearDown() override { plat_ResetPrinters(); }

  // Every sheet measures 2 by 1.5 inches whatever the resolution: 300 x 225 pixels at 150 dpi.
  // With orientation 0 the sheet is used as it is, wider than tall.
  void add(const char* name, int dpi, int bits, int orientation = 0) {
    PlatFilePrinter p{};
    p.width = 2 * dpi;
    p.height = 3 * dpi / 2;
    p.bitsPerPixel = bits;
    p.dpiX = p.dpiY = dpi;
    p.folder = dir_.path().c_str();
    p.orientation = orientation;
    ASSERT_EQ(plat_AddFilePrinter(name, &p), 0);
  }

  // A job of `sheets` sheets, a black box on each (one box per sheet number).
  int job(HDC dc, const char* title, int sheets, bool end = true) {
    DOCINFO info{sizeof(DOCINFO), title, nullptr, nullptr, 0};
    if (StartDoc(dc, &info) <= 0) return -1;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    for (int i = 1; i <= sheets; ++i) {
      if (StartPage(dc) <= 0) return -1;
      // The right edge moves with the sheet number, so a swapped or repeated sheet shows up in the
      // pixel comparison. At 150 dpi the box starts at 37 and ends at 55 on sheet 1 and at 74 on
      // sheet 2.
      RECT box{dpi / 4, dpi / 4, dpi / 4 + i * dpi / 8, dpi / 2};
      FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      if (EndPage(dc) <= 0) return -1;
    }
    // Both endings answer 1 in these tests, so callers compare with 1 whether the job is finished
    // or aborted.
    return end ? EndDoc(dc) : AbortDoc(dc);
  }

  TempDir dir_{"fileprinter"};
};

TEST_F(FilePrinter, SheetsAndJobAtEachResolutionAndDepth) {
  TARVEX_REQUIRE_TOOL("/usr/bin/identify");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  TARVEX_REQUIRE_TOOL("gs");
  int pagesSoFar = 0;
  int jobsSoFar = 0;
  for (int dpi : {150, 300, 600}) {
    for (int bits : {1, 24}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(bits) + " bits");
      // Starts the numbering of sheets and jobs afresh for each round, which is why both counters
      // go back to 0 with it.
      plat_ResetPrinters();
      pagesSoFar = jobsSoFar = 0;
      add("Sheets", dpi, bits);
      HDC dc = CreateDC(nullptr, "Sheets", nullptr, nullptr);
      ASSERT_NE(dc, nullptr);
      // Parentheses and the backslash have a meaning inside PDF strings, so the title only reads
      // back unchanged if they were escaped.
      const std::string title = "Plan (" + std::to_string(dpi) + ")\\" + std::to_string(bits);
      ASSERT_EQ(job(dc, title.c_str(), 2), 1);
      DeleteDC(dc);
      jobsSoFar += 1;
      pagesSoFar += 2;
      const std::string pdf = plat_PrinterLastPdf("Sheets");
      ASSERT_EQ(pdf, dir_ / ("job-" + std::to_string(jobsSoFar) + ".pdf"));
      const std::string info = pdfInfo(pdf);
      EXPECT_NE(info.find("has 2 pages"), std::string::npos) << info;
      EXPECT_NE(info.find("Title: " + title), std::string::npos) << info;
      // 2 x 1.5 inches at 72 points to the inch, so the same box is expected at each resolution.
      EXPECT_NE(info.find("MediaBox: [0 0 144 108]"), std::string::npos) << info;
      const std::string rendered = dir_ / "gs-%d.png";
      ASSERT_EQ(runTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r" + std::to_string(dpi),
                         "-o", rendered, pdf}).status, 0);
      for (int sheet = 1; sheet <= 2; ++sheet) {
        // The counter already includes this job: 2 - 2 + 1 gives page-1.png for the first sheet.
        const std::string png = dir_ / ("page-" + std::to_string(pagesSoFar - 2 + sheet) + ".png");
        EXPECT_EQ(identify(png), std::to_string(2 * dpi) + " " + std::to_string(3 * dpi / 2) + " " +
                                     std::to_string(dpi) + " " + std::to_string(dpi));
        const tarvex::test::ToolResult type =
            runTool({"/usr/bin/identify", "-format", "%[channels] %[png:IHDR.bit_depth]", png});
        EXPECT_EQ(type.out, bits == 1 ? "gray 1" : "srgb 8");
        const std::string gsPage = dir_ / ("gs-" + std::to_string(sheet) + ".png");
        // AE counts the pixels that differ, and status 0 means there are none. The count goes to
        // stderr, so that is kept for the message; "null:" drops the difference image.
        const tarvex::test::ToolResult ae =
            runTool({"/usr/bin/compare", "-metric", "AE", png, gsPage, "null:"}, {.keepStderr = true});
        EXPECT_EQ(ae.status, 0) << ae.out;
      }
    }
  }
}

TEST_F(FilePrinter, AbortedJobLeavesNoPdfAndTheNextJobIsCountedOn) {
  add("Abort", 150, 1);
  HDC dc = CreateDC(nullptr, "Abort", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(job(dc, "first", 2, false), 1);
  EXPECT_STREQ(plat_PrinterLastPdf("Abort"), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "job-1.pdf"));
  ASSERT_EQ(job(dc, "second", 1), 1);
  // The aborted job used up no number, so the second job is still job-1.pdf.
  EXPECT_EQ(std::string(plat_PrinterLastPdf("Abort")), dir_ / "job-1.pdf");
  DeleteDC(dc);
  // Nothing else than the three sheets and the one job is left in the folder.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  // Two sheets of the aborted job, one of the second, and its PDF: aborting keeps the PNG files.
  EXPECT_EQ(files, 4);
}

TEST_F(FilePrinter, DeviceModeTurnsTheContext) {
  add("Wide", 150, 1, DMORIENT_LANDSCAPE);
  // With mode 0 and no buffers the call only answers the size a device mode needs.
  const long size = DocumentProperties(nullptr, nullptr, "Wide", nullptr, nullptr, 0);
  ASSERT_EQ(size, long(sizeof(DEVMODE)));
  DEVMODE dm{};
  ASSERT_EQ(DocumentProperties(nullptr, nullptr, "Wide", &dm, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_NE(dm.dmFields & DM_ORIENTATION, 0u);
  // The default context is landscape: the portrait sheet turned.
  HDC wide = CreateDC(nullptr, "Wide", nullptr, &dm);
  ASSERT_NE(wide, nullptr);
  // add() gave 300 x 225 at 150 dpi; landscape swaps the two.
  EXPECT_EQ(GetDeviceCaps(wide, HORZRES), 225);
  EXPECT_EQ(GetDeviceCaps(wide, VERTRES), 300);
  DeleteDC(wide);
  // Portrait and three copies merged in.
  DEVMODE in{};
  // dmFields names the members to be taken from this record.
  in.dmFields = DM_ORIENTATION | DM_COPIES;
  in.dmOrientation = DMORIENT_PORTRAIT;
  in.dmCopies = 3;
  ASSERT_EQ(DocumentProperties(nullptr, nullptr, "Wide", &dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(dm.dmCopies, 3);
  HDC tall = CreateDC(nullptr, "Wide", nullptr, &dm);
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(GetDeviceCaps(tall, HORZRES), 300);
  EXPECT_EQ(GetDeviceCaps(tall, VERTRES), 225);
  DeleteDC(tall);
  // The printer's own default is unchanged.
  ASSERT_EQ(DocumentProperties(nullptr, nullptr, "Wide", &dm, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(DocumentProperties(nullptr, nullptr, "Unknown", &dm, nullptr, DM_OUT_BUFFER), -1);
}

TEST_F(FilePrinter, OpenPrinterAndProperties) {
  add("Props", 150, 1);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinter("Props", &h, nullptr));
  EXPECT_NE(h, nullptr);
  EXPECT_TRUE(PrinterProperties(nullptr, h));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(PrinterProperties(nullptr, h));
  EXPECT_FALSE(OpenPrinter("Missing", &h, nullptr));
  // h still held the closed handle, so the failed open must have cleared it.
  EXPECT_EQ(h, nullptr);
}

TEST_F(FilePrinter, FailingAndDiscardingModes) {
  add("Modes", 150, 1);
  ASSERT_EQ(plat_SetPrinterTestMode("Modes", PLAT_PRINT_FAIL_DC), 0);
  EXPECT_EQ(CreateDC(nullptr, "Modes", nullptr, nullptr), nullptr);
  ASSERT_EQ(plat_SetPrinterTestMode("Modes", PLAT_PRINT_DISCARD), 0);
  HDC dc = CreateDC(nullptr, "Modes", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(job(dc, "discarded", 3), 1);
  DeleteDC(dc);
  // Discarded sheets are still counted, though the folder stays empty.
  EXPECT_EQ(plat_PrinterPages("Modes"), 3);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
