// Print settings for clients through both halves: the current printer read
// into a field one byte too small, the printer list, a printer chosen
// without regard to case, the scale and mode codes stored as their values,
// and the banner texts, slots, units and font names.
#include <string>

#include "command_fixture.h"
#include "tarvexplat/print.h"

namespace {

// Checks each print settings command in two forms, as bracketed text and as a binary request
// block, and then reads the print preferences that both forms work on. SetUp registers two file
// printers, writes an ini file naming the second and resets the configuration, so tests start from
// the same record. In a block the command's fields start at byte 45 at fixed offsets, with texts
// behind them. Many tests plant a marker value first, so that a refused command can be told from
// one that stored something.
class PrintSettingsCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    plat_ResetPrinters();
    PlatFilePrinter p{};
    p.width = p.height = 100;
    p.dpiX = p.dpiY = 100;
    p.bitsPerPixel = 1;
    // The path is kept in a member because p.folder only points at its characters, which so stay
    // alive for the whole test.
    folder_ = dir_.path();
    p.folder = folder_.c_str();
    ASSERT_EQ(plat_AddFilePrinter("Laser", &p), 0);
    ASSERT_EQ(plat_AddFilePrinter("Proofs", &p), 0);
    // The second printer is the current one.
    ASSERT_TRUE(tarvex::test::writeFile(dir_ / "TARVEX.INI", "[Print]\r\nPrinter=Proofs,winspool,FILE:\r\n"));
    plat_ProfileFlush();
    cfg_ResetState();
    QEL_SetINIFilename((dir_.path() + "/TARVEX.INI").c_str());
    // A fatal failure in SetUp skips the test body, so the tests may follow prefs() and its
    // current printer without checking them for null.
    ASSERT_NE(prefs(), nullptr);
    ASSERT_NE(prefs()->current, nullptr);
  }
  void TearDown() override {
    plat_ResetPrinters();
    CommandTest::TearDown();
  }
  static PrintPrefs* prefs() { return static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0)); }
  // The record is packed: the height is read as a copy.
  static uint32_t heightUnit() {
    const Measurement m = prefs()->bannerFontHeight;
    return m.unit;
  }
  // An unset slot and an empty text both read as "". The slot is not range-checked, so callers
  // must pass a valid one.
  static std::string banner(int slot) {
    const char* t = prefs()->bannerInfo[slot];
    return t != nullptr ? t : "";
  }
  std::string folder_;
  static constexpr const char* kProofs = "\"Proofs\",\"winspool\",\"FILE:\"";
};

TEST_F(PrintSettingsCommands, PrinterTexts) {
  const std::string proofs = kProofs;
  // Proofs, winspool and FILE: have 6 + 8 + 5 = 19 characters; six quotes and two commas make 27,
  // and the terminator 28. A field of 28 is therefore enough and one of 27 is refused.
  const auto need = static_cast<uint16_t>(proofs.size() + 1);  // the three lengths + 9
  struct Case {
    const char* what;
    uint16_t blockSize;
    uint16_t field;
    int32_t code;
    const char* text;  // from 47 afterwards
  };
  // The field size at byte 45 counts from byte 47. In the 60-byte block a field of 28 would end at
  // 75, so the block is refused with -4, while a field that fits the block but not the text gets
  // -223.
  const Case cases[] = {
      {"the text and its terminator fit", 200, need, 0, kProofs},
      {"one byte short", 200, static_cast<uint16_t>(need - 1), -223, ""},
      {"no field", 200, 0, -223, ""},
      {"a field past the block", 60, need, -4, ""},
      {"no size word", 46, need, -4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = block(c.blockSize);
    // The size word covers bytes 45 and 46, so a 46-byte block cannot hold it and writing it would
    // run past the end.
    if (c.blockSize >= 47) put16(b, 45, c.field);
    EXPECT_EQ(plain("GetPrinterName", b), c.code);
    if (c.blockSize > 47) EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 47)), c.text);
  }
  int32_t code = 1;
  EXPECT_EQ(request("[GetPrinterName()]", &code), proofs);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(execute("[GetPrinterName()]"), -4);  // no result buffer
  EXPECT_EQ(requestCode("[GetPrinterName(1)]"), -5);

  // The list: two printers, the second current.
  const std::string all = "2,1,\"Laser\",\"winspool\",\"FILE:\"," + proofs;
  // The answer starts with the number of printers and the current one's position counted from 0,
  // so "2,1" means Proofs.
  EXPECT_EQ(request("[GetPrinterNames()]", &code), all);
  EXPECT_EQ(code, 0);
  auto b = block(200);
  // The list takes 59 bytes with its terminator, and 47 + 150 = 197 keeps the field inside the
  // 200-byte block.
  put16(b, 45, 150);
  EXPECT_EQ(plain("GetPrinterNames", b), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 47)), all);
  put16(b, 45, 6);  // room for the counts only
  EXPECT_EQ(plain("GetPrinterNames", b), -1);
}

TEST_F(PrintSettingsCommands, ChoosingAPrinter) {
  struct Case {
    const char* name;
    const char* driver;
    const char* port;
    int32_t code;
    // This is the name as the printer was registered: choosing "LASER" must leave "Laser" here.
    const char* current;
  };
  const Case cases[] = {
      {"LASER", "WinSpool", "file:", 0, "Laser"},
      {"proofs", "winspool", "FILE:", 0, "Proofs"},
      {"Laser", "winspool", "LPT1:", -1, "Proofs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(execute("[SetPrinterName(Proofs,winspool,FILE:)]"), 0);
    EXPECT_EQ(execute(std::string("[SetPrinterName(") + c.name + "," + c.driver + "," + c.port + ")]"), c.code);
    EXPECT_STREQ(prefs()->current->name, c.current);

    // Proofs is chosen again so that the block form cannot pass on the printer the text form has
    // just set.
    ASSERT_EQ(execute("[SetPrinterName(Proofs,winspool,FILE:)]"), 0);
    const std::string texts = std::string(c.name) + '\0' + c.driver + '\0' + c.port + '\0';
    auto b = block(47 + texts.size());
    memcpy(b.data() + 47, texts.data(), texts.size());
    EXPECT_EQ(plain("SetPrinterName", b), c.code);
    EXPECT_STREQ(prefs()->current->name, c.current);
  }
  // The port runs to the block's end without its terminator.
  auto b = block(47 + 16);
  // The first two names take 6 + 9 = 15 bytes with their terminators, so the sixteenth and last
  // byte of the block is the F of the port.
  memcpy(b.data() + 47, "Laser\0winspool\0FILE", 16);
  EXPECT_EQ(plain("SetPrinterName", b), -4);
  EXPECT_EQ(requestCode("[SetPrinterName(Laser,winspool)]"), -5);
}

TEST_F(PrintSettingsCommands, PrintOptions) {
  struct Case {
    const char* what;
    int32_t values[8];  // centre, dither, banner, merge, bilevel, scale code, mode code, save flag
    int32_t executeCode;
    int32_t blockCode;
    int32_t scaleType;  // stored by the block
    int32_t mode;
  };
  // The client's codes are translated, not stored: scale 4 becomes 16, mode 1 becomes 4. For a
  // code outside the table the forms differ: the text form answers -4 and stores nothing, while
  // the block form answers 0, stores 0 for that code and still translates the other.
  const Case cases[] = {
      {"scale 4, mode 1", {1, 0, 7, 0, 1, 4, 1, 0}, 0, 0, 16, 4},
      {"scale 5, mode 4", {0, 1, 0, 1, 0, 5, 4, 0}, 0, 0, 8, 8},
      {"scale 3, mode 2", {0, 0, 0, 0, 0, 3, 2, 0}, 0, 0, 4, 1},
      {"scale 6", {0, 0, 0, 0, 0, 6, 1, 0}, -4, 0, 0, 4},
      {"mode 0", {0, 0, 0, 0, 0, 1, 0, 0}, -4, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "[SetPrintOptions(";
    for (int i = 0; i < 8; ++i) text += std::to_string(c.values[i]) + (i < 7 ? "," : ")]");
    prefs()->scaleType = prefs()->mode = -1;
    EXPECT_EQ(execute(text), c.executeCode);
    if (c.executeCode == 0) {
      EXPECT_EQ(prefs()->scaleType, c.scaleType);
      EXPECT_EQ(prefs()->mode, c.mode);
    } else {
      EXPECT_EQ(prefs()->scaleType, -1) << "nothing stored";
    }
    // Eight words from byte 45 end exactly at 61. The 59-byte block further down has room for
    // seven and is refused.
    auto b = block(61);
    for (int i = 0; i < 8; ++i) put16(b, 45 + 2 * i, static_cast<uint16_t>(c.values[i]));
    EXPECT_EQ(plain("SetPrintOptions", b), c.blockCode);
    EXPECT_EQ(prefs()->scaleType, c.scaleType);
    EXPECT_EQ(prefs()->mode, c.mode);
    // Switches become 0 or 1.
    EXPECT_EQ(prefs()->center, c.values[0] != 0 ? 1 : 0);
    EXPECT_EQ(prefs()->banner, c.values[2] != 0 ? 1 : 0);
    EXPECT_EQ(prefs()->bilevel, c.values[4] != 0 ? 1 : 0);
  }
  EXPECT_EQ(requestCode("[SetPrintOptions(1,0,0,0,1,4,1)]"), -5);
  auto small = block(59);
  EXPECT_EQ(plain("SetPrintOptions", small), -4);
}

TEST_F(PrintSettingsCommands, BannerOptions) {
  const std::string longText(300, 'b');
  const std::string font80(80, 'f'), font81(81, 'f');
  struct Case {
    const char* what;
    int16_t blockPosition;
    int16_t executePosition;
    uint16_t unit;  // both forms: 3 is dots
    std::string font;
    std::string text;
    int32_t code;
    int slot;
    std::string stored;
  };
  // A position is not a slot number, and the two forms count differently. Position 1 means slot 0
  // in both, but block 2 is execute 0, and from block 4 on the execute number is one lower: block
  // 8 and execute 7 both reach slot 5. A font name of 80 characters is stored whole, while one of
  // 81 refuses the command instead of being cut as the banner text is.
  const Case cases[] = {
      {"a 300-character text keeps 255", 1, 1, 3, "Arial", longText, 0, 0, longText.substr(0, 255)},
      {"block 2 and execute 0: one slot", 2, 0, 3, "Arial", "fourth", 0, 3, "fourth"},
      {"block 6 and execute 5", 6, 5, 3, "Arial", "also fourth", 0, 3, "also fourth"},
      {"the last slot", 8, 7, 3, "Arial", "sixth", 0, 5, "sixth"},
      {"an 80-character font name", 4, 3, 3, font80, "second", 0, 1, "second"},
      {"an 81-character font name", 5, 4, 3, font81, "third", -4, 2, ""},
      {"a position outside the table", 9, 8, 3, "Arial", "none", -4, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "execute" : "block");
      // Texts of the round before are removed and the font is set to a marker, so that a refused
      // command must show an empty slot and "Kept".
      CFG_DeleteBannerInfo();
      snprintf(prefs()->bannerFont, sizeof prefs()->bannerFont, "%s", "Kept");
      int32_t code = 1;
      if (round == 0) {
        code = execute("[SetBannerPrintOptions(" + std::to_string(c.executePosition) + ",12," +
                       std::to_string(c.unit) + ",\"" + c.font + "\",\"" + c.text + "\",0)]");
      } else {
        // The block holds the position at 45, the height as an eight-byte double at 47, the unit
        // at 55, and from 59 the font and the text, each with its terminator.
        const std::string texts = c.font + '\0' + c.text + '\0';
        auto b = block(59 + texts.size());
        put16(b, 45, static_cast<uint16_t>(c.blockPosition));
        const double height = 12;
        memcpy(b.data() + 47, &height, sizeof height);
        put16(b, 55, c.unit);
        memcpy(b.data() + 59, texts.data(), texts.size());
        code = plain("SetBannerPrintOptions", b);
      }
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(banner(c.slot), c.stored);
      EXPECT_EQ(std::string(prefs()->bannerFont), c.code == 0 ? c.font : "Kept");
      if (c.code == 0) {
        EXPECT_EQ(heightUnit(), 0u) << "dots";
      }
    }
  }
  CFG_DeleteBannerInfo();
}

// The height units: the request block's inch is the execute form's 2, any
// unit outside the execute table is a centimetre, and the block refuses it.
TEST_F(PrintSettingsCommands, BannerUnits) {
  struct Case {
    uint16_t blockUnit;
    int32_t blockCode;
    int32_t executeUnit;
    uint32_t unitCode;
  };
  const Case cases[] = {
      {1, 0, 2, 1},     // inch
      {2, 0, 1, 2},     // cm
      {5, 0, 4, 3},     // mm
      {4, 0, 6, 5},     // foot
      {12, 0, 12, 253},
      {13, -4, 13, 2},  // the execute form takes centimetres
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockUnit);
    const std::string texts = std::string("Arial") + '\0' + "t" + '\0';
    auto b = block(59 + texts.size());
    put16(b, 45, 1);
    const double height = 1;
    memcpy(b.data() + 47, &height, sizeof height);
    put16(b, 55, c.blockUnit);
    memcpy(b.data() + 59, texts.data(), texts.size());
    // No expected code is 99, so finding one of them afterwards shows that this form stored it.
    // The marker is set again before the text form for the same reason.
    prefs()->bannerFontHeight.unit = 99;
    EXPECT_EQ(plain("SetBannerPrintOptions", b), c.blockCode);
    if (c.blockCode == 0) EXPECT_EQ(heightUnit(), c.unitCode);
    prefs()->bannerFontHeight.unit = 99;
    EXPECT_EQ(execute("[SetBannerPrintOptions(1,1," + std::to_string(c.executeUnit) + ",Arial,t,0)]"), 0);
    EXPECT_EQ(heightUnit(), c.unitCode);
  }
  EXPECT_EQ(requestCode("[SetBannerPrintOptions(1,1,1,Arial,t)]"), -5);
  // The banner text runs past the block's end.
  auto b = block(59 + 8);
  memcpy(b.data() + 59, "Arial\0tt", 8);
  EXPECT_EQ(plain("SetBannerPrintOptions", b), -4);
  CFG_DeleteBannerInfo();
}

TEST_F(PrintSettingsCommands, RefreshReloadsThePreferences) {
  // The 77 exists only in the record in memory, so reloading must replace it. The test checks that
  // it is gone, not which value came instead.
  prefs()->scaleType = 77;
  EXPECT_EQ(execute("[RefreshPrintOptions()]"), 0);
  EXPECT_NE(prefs()->scaleType, 77);
  prefs()->scaleType = 77;
  auto b = block(45);
  EXPECT_EQ(plain("RefreshPrintOptions", b), 0);
  EXPECT_NE(prefs()->scaleType, 77);
  EXPECT_EQ(requestCode("[RefreshPrintOptions(1)]"), -5);
}

}  // namespace
