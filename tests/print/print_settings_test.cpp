// The print object and the print settings: the object filled from the print
// preferences of an initialisation file and written back, banner texts with
// their line ends, the switches that decide what is saved, the object's
// properties as the document manager reads them.
#include <cstring>
#include <string>

#include "../preferences/prefs_fixture.h"
#include "tarvex05.h"
#include "tarvex19.h"

namespace {

// Each case starts from reset print state and a WIN.INI that lists one printer, and keeps its
// print object in print_, which TearDown frees.
class PrintSettings : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    prn_ResetState();
    // The same name, driver and port as the Printer line of kBannerIni; NoPrinterFailsTheFill
    // empties this file again.
    writeFile(dir_ + "/WIN.INI", "[Devices]\nLaser=LDRV,LPT1:\n");
  }
  void TearDown() override {
    // print_ is still null here when a case made no object, as in StateRecordsAreOnePerProcess, so
    // the destroy call has to accept null.
    prn_DestroyPrintObject(print_);
    print_ = nullptr;
    prn_ResetState();
    PrefsTest::TearDown();
  }
  PrintPrefs* prefs(int32_t reload = 1) { return prefsGroup<PrintPrefs>(CFG_GROUP_PRINT, reload); }
  // Uses EXPECT because the ASSERT macros need a function that returns void. The object belongs to
  // print_, so callers don't destroy it, and a second call in one case would lose the first
  // object.
  PrintDocwin* filled() {
    print_ = prn_CreatePrintObject(nullptr, "test");
    EXPECT_NE(print_, nullptr);
    EXPECT_EQ(prn_FillPrintObject(print_, prefs()), 0);
    return print_;
  }
  PrintDocwin* print_ = nullptr;
};

// The doubled backslash puts a backslash and an n into the file as two characters, while \r\n ends
// the INI line. Texts 3 to 5 are left out on purpose, so their slots stay null.
constexpr const char* kBannerIni =
    "[Print]\r\nPrinter=Laser,LDRV,LPT1:\r\nBanner=1\r\nScale Type=2\r\nMode=4\r\n"
    "Banner Info 1=Line one\\nLine two\r\nBanner Info 2=Centre\r\nBanner Info 6=Right\\n\r\n";

TEST_F(PrintSettings, FillsTheObjectFromThePreferences) {
  setIni(kBannerIni);
  PrintDocwin* p = filled();
  EXPECT_EQ(p->printerKind, uint32_t(PRN_KIND_WINDOWS));
  EXPECT_STREQ(p->device, "Laser");
  EXPECT_STREQ(p->driver, "LDRV");
  EXPECT_STREQ(p->port, "LPT1:");
  EXPECT_EQ(p->scaleCode, uint32_t(PRN_SCALE_ACTUAL));
  EXPECT_EQ(p->orientationCode, uint32_t(PRN_ORIENT_BEST_FIT));
  EXPECT_EQ(p->banner, 1);
  // The INI text names no banner font, so this is the default.
  EXPECT_STREQ(p->bannerFont, "Times New Roman");
  ASSERT_NE(p->bannerSlots[0].text, nullptr);
  EXPECT_STREQ(p->bannerSlots[0].text, "Line one\r\nLine two");
  // Positions count from 1 like the INI keys, while the array counts from 0: Banner Info 6 is
  // bannerSlots[5] with position 6.
  EXPECT_EQ(p->bannerSlots[0].position, 1u);
  EXPECT_STREQ(p->bannerSlots[1].text, "Centre");
  EXPECT_EQ(p->bannerSlots[2].text, nullptr);
  EXPECT_STREQ(p->bannerSlots[5].text, "Right\r\n");
  EXPECT_EQ(p->bannerSlots[5].position, 6u);
  // Success is 1 here, but 0 from prn_FillPrintObject.
  EXPECT_EQ(PRN_GetPrintInfo(p, prefs(0)), 1);
}

TEST_F(PrintSettings, NoPrinterFailsTheFill) {
  // Neither file names a printer now: the devices written by SetUp are gone and the Print section
  // has no Printer key.
  writeFile(dir_ + "/WIN.INI", "");
  plat_ProfileFlush();
  setIni("[Print]\r\nBanner=0\r\n");
  print_ = prn_CreatePrintObject(nullptr, "test");
  ASSERT_NE(print_, nullptr);
  EXPECT_EQ(prn_FillPrintObject(print_, prefs()), -1);
}

TEST_F(PrintSettings, LineEndsAreBackslashNAgainWhenWrittenBack) {
  setIni(kBannerIni);
  PrintDocwin* p = filled();
  // Slot 3 has no text after the fill, so it needs a buffer first; the assignment inside the call
  // also hands snprintf its target.
  std::snprintf(p->bannerSlots[2].text = static_cast<char*>(RMM_CallocName(1, 256, "test", __LINE__)), 256, "%s",
                "A\r\nB\r\nC");
  EXPECT_EQ(PRN_SetPrintInfo(p, prefs(0)), 1);
  EXPECT_EQ(value("Print", "Banner Info 1"), "Line one\\nLine two");
  EXPECT_EQ(value("Print", "Banner Info 3"), "A\\nB\\nC");
  EXPECT_EQ(value("Print", "Banner Info 6"), "Right\\n");
  // Read again, the texts hold CR LF.
  PrintDocwin* again = prn_CreatePrintObject(nullptr, "test");
  ASSERT_EQ(prn_FillPrintObject(again, prefs(1)), 0);
  EXPECT_STREQ(again->bannerSlots[2].text, "A\r\nB\r\nC");
  prn_DestroyPrintObject(again);
}

TEST_F(PrintSettings, BannerOffKeepsTheTextsOnRewritesAndDropsEmptied) {
  setIni(kBannerIni);
  PrintDocwin* p = filled();
  // Off: the texts of the preferences stay whatever the object holds.
  p->banner = 0;
  // Emptied but not null. Both edits stay in the object through the first save, which ignores
  // them, and take effect in the second, once banner is 1.
  p->bannerSlots[1].text[0] = '\0';
  std::strcpy(p->bannerSlots[0].text, "Changed");
  PRN_SetPrintInfo(p, prefs(0));
  EXPECT_EQ(value("Print", "Banner"), "0");
  EXPECT_EQ(value("Print", "Banner Info 1"), "Line one\\nLine two");
  EXPECT_EQ(value("Print", "Banner Info 2"), "Centre");
  // On: every text rewritten, the emptied one removed.
  p->banner = 1;
  PRN_SetPrintInfo(p, prefs(0));
  EXPECT_EQ(value("Print", "Banner"), "1");
  EXPECT_EQ(value("Print", "Banner Info 1"), "Changed");
  EXPECT_EQ(value("Print", "Banner Info 2"), "<missing>");
  EXPECT_EQ(value("Print", "Banner Info 6"), "Right\\n");
}

TEST_F(PrintSettings, NoChangeLeavesTheFileByteIdentical) {
  // Spacing and a comment a rewrite would not keep.
  const std::string text = "; kept as typed\r\n[Print]\r\nPrinter=Laser,LDRV,LPT1:\r\nScale Type = 2\r\nBanner=0\r\n";
  setIni(text);
  PrintDocwin* p = filled();
  EXPECT_EQ(PRN_SetPrintInfo(p, prefs(0)), 1);
  // Compares the whole file, so even the spaces around the equals sign must survive a save without
  // changes.
  EXPECT_EQ(ini(), text);
  // A change is written.
  p->scaleCode = PRN_SCALE_FIT;
  PRN_SetPrintInfo(p, prefs(0));
  EXPECT_EQ(value("Print", "Scale Type"), "1");
}

TEST_F(PrintSettings, DeleteBannerInfoFreesTheTexts) {
  setIni(kBannerIni);
  PrintDocwin* p = filled();
  EXPECT_EQ(PRN_DeleteBannerInfo(p), 1);
  for (const PrintBannerSlot& s : p->bannerSlots) EXPECT_EQ(s.text, nullptr);
  // A second call finds only null texts and still returns 1.
  EXPECT_EQ(PRN_DeleteBannerInfo(p), 1);
}

TEST_F(PrintSettings, PropertiesOfThePrintObject) {
  print_ = prn_CreatePrintObject(nullptr, "test");
  ASSERT_NE(print_, nullptr);
  // Made-up handle values, only compared below.
  print_->owner.window = reinterpret_cast<HWND>(0x1234);
  print_->owner.dc = reinterpret_cast<HDC>(0x5678);
  void* layer = DOC_CreateNewLayer(8, 0);
  print_->bannerLayer = layer;
  struct Row {
    int32_t property;
    intptr_t expected;
  } rows[] = {
      {30, reinterpret_cast<intptr_t>(layer)},       {102, reinterpret_cast<intptr_t>(&print_->owner)},
      {109, 0x1234},                                  {111, 0x5678},
      {100, 0},                                       {7, 0},
  };
  for (const Row& r : rows) {
    // Property 102 is the address of the owner record inside the object, not a copy, so it is
    // valid only while the object lives. DOC_GetProperty must give the same answers for a print
    // object.
    EXPECT_EQ(PRN_GetPrintDocwinProperty(print_, r.property), r.expected) << r.property;
    EXPECT_EQ(DOC_GetProperty(print_, r.property), r.expected) << r.property;
  }
  EXPECT_EQ(PRN_GetPrintDocwinProperty(nullptr, 102), 0);
}

TEST_F(PrintSettings, StateRecordsAreOnePerProcess) {
  PrintMiscVars* v = PRN_GetMiscGlobalVars();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, PRN_GetMiscGlobalVars());
  v->firstPage = 3;
  prn_ResetState();
  // Fetched anew, so the check doesn't rely on v staying valid across the reset.
  EXPECT_EQ(PRN_GetMiscGlobalVars()->firstPage, 0);
  EXPECT_NE(prn_GetFaxMiscVars(), nullptr);
}

}  // namespace
