// Print settings for automation clients: options, banner, the current
// printer and the printer list, on the print preferences read from files
// Python's configparser writes; what is written is read back by crudini.
#include <cstdio>
#include <string>

#include "../preferences/prefs_fixture.h"
#include "tarvexplat/print.h"

namespace {

class PrintSettings : public PrefsTest {
 protected:
  PrintPrefs* print(int32_t reload = 0) { return prefsGroup<PrintPrefs>(CFG_GROUP_PRINT, reload); }

  // Three Windows printers, the second one current.
  void threePrinters() {
    writeFile(dir_ + "/WIN.INI", "[Devices]\nLaser=LDRV,LPT1:\nInk=IDRV,USB1:\nPlot=PDRV,COM1:\n");
    setIni("[Print]\nPrinter=Ink,IDRV,USB1:\n");
    ASSERT_STREQ(print(1)->current->name, "Ink");
  }
  static constexpr const char* kAll =
      "3,1,\"Laser\",\"LDRV\",\"LPT1:\",\"Ink\",\"IDRV\",\"USB1:\",\"Plot\",\"PDRV\",\"COM1:\"";
};

TEST_F(PrintSettings, PrinterNamesAndTheCurrentPrinter) {
  threePrinters();
  char buf[200];
  ASSERT_EQ(TSL_GetPrinterNames(sizeof buf, buf), 0);
  EXPECT_STREQ(buf, kAll);
  // Room for the counts only: -1, the counts kept.
  EXPECT_EQ(TSL_GetPrinterNames(5, buf), -1);
  EXPECT_STREQ(buf, "3,1");
  // No room for the counts: -1 and an empty text.
  EXPECT_EQ(TSL_GetPrinterNames(3, buf), -1);
  EXPECT_STREQ(buf, "");
  // Printers that do not fit end the list: a text must stay shorter than
  // the buffer by more than its terminator.
  const std::string all = kAll;
  const size_t two = all.find(",\"Plot\"");
  ASSERT_EQ(TSL_GetPrinterNames(static_cast<int32_t>(two + 2), buf), 0);
  EXPECT_EQ(std::string(buf), all.substr(0, two));
  EXPECT_EQ(TSL_GetPrinterNames(sizeof buf, nullptr), -3);

  const std::string ink = "\"Ink\",\"IDRV\",\"USB1:\"";
  ASSERT_EQ(ink.size(), std::string("InkIDRVUSB1:").size() + 8);
  EXPECT_EQ(TSL_GetPrinterName(static_cast<int32_t>(ink.size() + 1), buf), 0);  // lengths + 9
  EXPECT_EQ(std::string(buf), ink);
  EXPECT_EQ(TSL_GetPrinterName(static_cast<int32_t>(ink.size()), buf), -2);
  EXPECT_EQ(TSL_GetPrinterName(static_cast<int32_t>(ink.size() + 1), nullptr), -3);

  // Case is ignored; the file is not written.
  EXPECT_EQ(TSL_SetPrinterName("PLOT", "pdrv", "com1:"), 0);
  EXPECT_STREQ(print()->current->name, "Plot");
  EXPECT_EQ(value("Print", "Printer"), "Ink,IDRV,USB1:");
  EXPECT_EQ(TSL_SetPrinterName("Plot", "PDRV", "COM2:"), -1);
  EXPECT_EQ(TSL_SetPrinterName("Plot", nullptr, "COM1:"), -3);
}

// The platform's file printers reach the printer list through the Windows
// initialisation file: with "*" the first one added is current.
TEST_F(PrintSettings, FilePrintersAreListed) {
  struct Registered {
    ~Registered() { plat_ResetPrinters(); }
  } registered;
  PlatFilePrinter printer{};
  printer.width = printer.height = 100;
  printer.folder = dir_.c_str();
  ASSERT_EQ(plat_AddFilePrinter("Page Files", &printer), 0);
  ASSERT_EQ(plat_AddFilePrinter("Proofs", &printer), 0);
  struct Case {
    const char* what;
    const char* winIni;  // null: none
    const char* printerKey;
    const char* names;
    const char* current;
  } cases[] = {
      {"the Windows default", nullptr, "*",
       "2,0,\"Page Files\",\"winspool\",\"FILE:\",\"Proofs\",\"winspool\",\"FILE:\"",
       "\"Page Files\",\"winspool\",\"FILE:\""},
      {"the one named", nullptr, "Proofs,winspool,FILE:",
       "2,1,\"Page Files\",\"winspool\",\"FILE:\",\"Proofs\",\"winspool\",\"FILE:\"",
       "\"Proofs\",\"winspool\",\"FILE:\""},
      {"beside the file's own, whose null port hides one", "[Devices]\nLaser=LDRV,LPT1:\n[windows]\nNullPort=FILE\n",
       "Laser,LDRV,LPT1:", "1,0,\"Laser\",\"LDRV\",\"LPT1:\"", "\"Laser\",\"LDRV\",\"LPT1:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((dir_ + "/WIN.INI").c_str());
    if (c.winIni != nullptr) writeFile(dir_ + "/WIN.INI", c.winIni);
    setIni(std::string("[Print]\nPrinter=") + c.printerKey + "\n");
    print(1);
    char buf[200];
    ASSERT_EQ(TSL_GetPrinterNames(sizeof buf, buf), 0);
    EXPECT_STREQ(buf, c.names);
    ASSERT_EQ(TSL_GetPrinterName(sizeof buf, buf), 0);
    EXPECT_STREQ(buf, c.current);
  }
}

TEST_F(PrintSettings, WithoutPrintersTheListIsTheEmptyEntry) {
  setIni("[Print]\nMode=2\n");
  print(1);
  char buf[100];
  ASSERT_EQ(TSL_GetPrinterNames(sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "1,0,\"\",\"\",\"\"");
  EXPECT_EQ(TSL_SetPrinterName("", "", ""), -1);
}

TEST_F(PrintSettings, OptionsKeepTheirLowSixteenBits) {
  setIni("[Print]\nMode=2\n");
  print(1);
  ASSERT_EQ(TSL_SetPrintOptions(0x10001, 1, 0, 1, 0, 0x20002, 3, 1), 0);
  PrintPrefs* p = print();
  EXPECT_EQ(p->center, 1);
  EXPECT_EQ(p->scaleType, 2);
  EXPECT_EQ(p->mode, 3);
  TARVEX_REQUIRE_TOOL("crudini");
  EXPECT_EQ(run({"crudini", "--get", ini_, "Print", "Center"}), "1");
  EXPECT_EQ(run({"crudini", "--get", ini_, "Print", "Mode"}), "3");
}

TEST_F(PrintSettings, BannerLinesUnitsAndTexts) {
  setIni("[Print]\nMode=2\n");
  PrintPrefs* p = print(1);
  struct Case {
    int32_t line;
    int32_t unit;
    int32_t want;
    int32_t slot;  // the text set, -1 none
  };
  const Case cases[] = {
      {0, 6, 0, 0}, {5, 1, 0, 5}, {20, 253, 0, 3}, {3, 0, 0, 3}, {6, 6, -3, -1}, {-1, 6, -3, -1}, {1, 11, -3, -1},
  };
  for (const Case& c : cases) {
    CFG_DeleteBannerInfo();
    const std::string text = "line " + std::to_string(c.line);
    EXPECT_EQ(TSL_SetBannerPrintOptions(c.line, 12.0, c.unit, "Arial", text.c_str(), 0), c.want) << c.line;
    for (int32_t i = 0; i < 6; ++i) {
      if (i == c.slot) {
        ASSERT_NE(p->bannerInfo[i], nullptr) << c.line;
        EXPECT_EQ(std::string(p->bannerInfo[i]), text);
      } else {
        EXPECT_EQ(p->bannerInfo[i], nullptr) << c.line << " " << i;
      }
    }
  }
  // Nothing written with write 0.
  EXPECT_EQ(value("Print", "Banner Info 1"), "<missing>");
  // A long text is cut to 255 characters, a long font name to its field;
  // a height above 4096 dots is limited.
  const std::string longText(300, 't');
  const std::string longFont(120, 'f');
  ASSERT_EQ(TSL_SetBannerPrintOptions(2, 1e9, 1, longFont.c_str(), longText.c_str(), 1), 0);
  EXPECT_EQ(std::string(p->bannerInfo[2]), longText.substr(0, 255));
  EXPECT_EQ(std::string(p->bannerFont), longFont.substr(0, 80));
  const Measurement h = p->bannerFontHeight;  // packed: read by value
  const uint32_t unit = h.unit;
  const double height = h.value;
  EXPECT_EQ(unit, 1u);
  EXPECT_GT(height, 0.0);
  EXPECT_LT(height, 1e9);
  EXPECT_EQ(value("Print", "Banner Info 3"), longText.substr(0, 255));
}

TEST_F(PrintSettings, RefreshReadsAndWritesBothGroups) {
  setIni("[Print]\nMode=4\n[Fax]\nPhone=123\n");
  print(1);
  setIni("[Print]\nMode=6\n[Fax]\nPhone=456\n");
  EXPECT_EQ(TSL_RefreshPrintOptions(), 0);
  EXPECT_EQ(print()->mode, 6);
  EXPECT_STREQ(prefsGroup<FaxPrefs>(CFG_GROUP_FAX)->phone, "456");
  EXPECT_EQ(value("Print", "Scale Type"), "1");  // written at once
}

}  // namespace
