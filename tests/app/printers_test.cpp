// The main program's printers: the file printers of the section "File
// Printers" of the Windows initialisation file (paper, resolution, depth,
// orientation, folder), or the one default printer without it; the print
// settings list them even before the program's own initialisation file
// exists.
#include <stdlib.h>

#include "app_fixture.h"
#include "tarvex02.h"
#include "tarvexplat/print.h"

namespace {

class Printers : public AppTest {
 protected:
  void TearDown() override {
    plat_ResetPrinters();
    AppTest::TearDown();
  }
  // A context's size and resolution: "width height dpi".
  static std::string caps(const char* name) {
    HDC dc = CreateDC(nullptr, name, nullptr, nullptr);
    if (dc == nullptr) return "<none>";
    const std::string s = std::to_string(GetDeviceCaps(dc, HORZRES)) + " " + std::to_string(GetDeviceCaps(dc, VERTRES)) +
                          " " + std::to_string(GetDeviceCaps(dc, LOGPIXELSX)) + " " +
                          std::to_string(GetDeviceCaps(dc, BITSPIXEL));
    DeleteDC(dc);
    return s;
  }
};

TEST_F(Printers, FromTheWindowsInitialisationFile) {
  plat_ResetPrinters();
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "WIN.INI",
                                      "[File Printers]\nProofs=A4,100,1,portrait,~/proofs\n"
                                      "Plotter=36x24,50,24,landscape,/tmp/plots, wide\nBroken=B7,100,1,portrait,/x\n"
                                      "Odd=A4,100,2,portrait,/x\n"));
  plat_ProfileFlush();
  EXPECT_EQ(img_AddFilePrinters(), 2);
  EXPECT_EQ(caps("Proofs"), "827 1169 100 1");
  EXPECT_EQ(caps("Plotter"), "1200 1800 50 24");  // landscape: the portrait sheet turned
  EXPECT_EQ(caps("Broken"), "<none>");
  EXPECT_EQ(caps("Tarvex"), "<none>");
  DEVMODE dm{};
  ASSERT_EQ(DocumentProperties(nullptr, nullptr, "Plotter", &dm, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
}

TEST_F(Printers, OneDefaultPrinterWithoutTheSection) {
  plat_ResetPrinters();
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "WIN.INI", "[Other]\nA=1\n"));
  plat_ProfileFlush();
  EXPECT_EQ(img_AddFilePrinters(), 1);
  EXPECT_EQ(caps("Tarvex"), "2481 3507 300 24");
}

// Without the program's own initialisation file the print settings still
// list the printers of the Windows initialisation file.
TEST_F(Printers, ListedBeforeTheProgramsFileExists) {
  plat_ResetPrinters();
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "WIN.INI", "[File Printers]\nProofs=A4,100,1,portrait,/tmp/p\n"));
  plat_ProfileFlush();
  ASSERT_EQ(img_AddFilePrinters(), 1);
  const std::string ini = dir_ / "none/TARVEX.INI";
  QEL_SetINIFilename(ini.c_str());
  cfg_ResetState();
  auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 1));
  ASSERT_NE(prefs, nullptr);
  ASSERT_NE(prefs->current, nullptr);
  EXPECT_STREQ(prefs->current->name, "Proofs");
  EXPECT_EQ(prefs->current->kind, CFG_PRINTER_WINDOWS);
  cfg_ResetState();
}

}  // namespace
