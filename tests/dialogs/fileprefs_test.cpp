// The global file preferences and the font remapping dialogs through dialog
// scripts: directories checked and stored without their trailing separator,
// the output extension checks, the directory marks, the three groups
// written (read back by crudini), Cancel putting everything back; the remap
// entries' scale limits and spins, Cancel after a deletion, the global
// button, and the target list against fontconfig's families.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../formattedtext/etx_tokens.h"
#include "prefs_fixture.h"
#include "tarvex09.h"
#include "tarvex22.h"

using namespace tarvex::test;

namespace {

// Control ids of the FILEPREFS dialog. kRasterExt is the edit holding an output extension and
// kRasterCombo the list beside it whose current entry the extension test checks first.
constexpr int kImageDir = 3105, kSymbolDir = 3107, kRasterExt = 3129, kRasterCombo = 3128;
constexpr int kOpenSets = 3139, kOpenDocs = 3140, kSave = 3100, kInput = 3102, kPens = 3103, kRemap = 3131;

// Every test here needs the master format list built and one real directory, data_, that the
// dialog can accept. The accessors return the live preference records, so a test sees what the
// dialog changed without asking for anything to be read again.
class FilePrefsTest : public PrefsDialogsTest {
 protected:
  void SetUp() override {
    PrefsDialogsTest::SetUp();
    ASSERT_EQ(DLG_BuildFormatList(), 0);
    data_ = dir_ / "data";
    ASSERT_EQ(mkdir(data_.c_str(), 0700), 0);
  }
  // The result is the shared record and not a copy: one test writes openMode through it and the
  // dialog then acts on that value. Pass 1 after writeIni so that the record is taken from the new
  // text, and 0 to look at the current state.
  FilePrefs* file(int reload = 0) { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, reload)); }
  HpglPrefs* pens() { return static_cast<HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0)); }
  FontXlatPrefs* ftext() { return static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0)); }
  // The dialog's script has to be registered before this call, because the dialog runs to its end
  // inside it. The answer is 0 after OK and after Cancel alike, so tests must check the records to
  // tell the two apart.
  int32_t run() {
    GuiRef g = owner();
    return DLG_FilePrefs(&g);
  }
  std::string data_;
};

// A message's text with its "%s" places filled in order.
std::string filled(uint32_t msgid, const std::string& a, const std::string& b) {
  // The zeroed buffer leaves an empty text when nothing is loaded into it.
  char t[512] = {};
  MSG_LoadString(msgid, t, sizeof t);
  std::string text = t;
  // Each argument takes the first "%s" still left, so a goes in before b. A message with a single
  // place takes only a, and b is then dropped, which lets one call serve messages of either form.
  for (const std::string* arg : {&a, &b})
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, *arg);
  return text;
}

std::string lastBox() {
  // A null text becomes an empty string, so a missing message box shows up as a failed comparison
  // and not as a crash in std::string.
  const char* t = plat_LastMessageBoxText(0);
  return t != nullptr ? t : "";
}

TEST_F(FilePrefsTest, ATrailingSeparatorIsDroppedAndOkWritesTheThreeGroups) {
  TARVEX_REQUIRE_TOOL("crudini");
  // The starting directory ends in a separator on purpose, and PagePresentation has a value that
  // the dialog script leaves alone, so it must still be there after OK. There is no HPGL section
  // yet.
  writeIni("[File]\nDocument Dir=" + dir_.path() + "/\n[FormattedText]\nPagePresentation=4\n");
  file(1);
  CFG_GetDefaults(CFG_GROUP_FONTXLAT, 1);
  // The script keeps the address of the step, and the lambda refers to local variables, so both
  // have to stay in scope until run() returns.
  Step step = [&](HWND d) {
    // The stored directory lost its separator when the dialog filled.
    EXPECT_EQ(text(d, kImageDir), dir_.path());
    // One directory is typed with the separator and the other without; both must be stored as
    // plain data_.
    typeInto(d, kImageDir, (data_ + "/").c_str());
    typeInto(d, kSymbolDir, data_.c_str());
    click(d, IDOK);
  };
  script("FILEPREFS", &step);
  EXPECT_EQ(run(), 0);
  EXPECT_STREQ(file()->documentDir, data_.c_str());
  EXPECT_EQ(file()->runtime2[0], 1);
  EXPECT_EQ(file()->runtime2[1], 1);
  // The checks below use readers outside the program that see only the file on disk, so pending
  // profile writes have to be flushed first.
  plat_ProfileFlush();
  EXPECT_EQ(crudini("File", "Document Dir"), data_);
  EXPECT_EQ(configparser("File", "Symbol Dir"), data_);
  EXPECT_EQ(crudini("FormattedText", "PagePresentation"), "4");
  // The starting file had no HPGL section, so any Resolution found here was written by OK.
  EXPECT_FALSE(crudini("HPGL", "Resolution").empty()) << readFile(dir_ / "TARVEX.INI");
}

TEST_F(FilePrefsTest, TheRootKeepsItsSeparator) {
  Step step = [&](HWND d) {
    // For "/" the separator is the whole path. Dropping it as for other directories would store an
    // empty string.
    typeInto(d, kImageDir, "/");
    typeInto(d, kSymbolDir, "/");
    click(d, IDOK);
  };
  script("FILEPREFS", &step);
  EXPECT_EQ(run(), 0);
  EXPECT_STREQ(file()->documentDir, "/");
  EXPECT_STREQ(file()->symbolDir, "/");
}

TEST_F(FilePrefsTest, AMissingDirectoryIsRefusedWith2394) {
  Step step = [&](HWND d) {
    const std::string missing = dir_ / "nowhere";
    typeInto(d, kImageDir, missing.c_str());
    click(d, IDOK);
    // A refused OK leaves the dialog open with the focus on the bad field. That is why the step
    // ends with Cancel: without it nothing would close the dialog.
    EXPECT_TRUE(IsWindow(d));
    EXPECT_EQ(lastBox(), "Image directory: '" + missing + "' ist kein gültiges Verzeichnis.");
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kImageDir));
    click(d, IDCANCEL);
  };
  script("FILEPREFS", &step);
  EXPECT_EQ(run(), 0);
}

// The raster output extension: what is typed, the message expected (0: taken).
struct ExtTyped {
  const char* typed;
  uint32_t message;
};
class FilePrefsExtensions : public FilePrefsTest, public ::testing::WithParamInterface<ExtTyped> {};

TEST_P(FilePrefsExtensions, TheRasterOutputEditIsCheckedWhenLeft) {
  const ExtTyped& c = GetParam();
  Step step = [&](HWND d) {
    // CB_GETCURSEL answers -1 when no entry is current, so this makes sure that the extension edit
    // is tried with a format chosen.
    ASSERT_GE(SendDlgItemMessage(d, kRasterCombo, CB_GETCURSEL, 0, 0), 0);
    // Only the difference counts, so boxes shown earlier do not disturb the check. The new box is
    // expected as soon as typeInto returns, before any button is clicked.
    const int before = plat_MessageBoxCount();
    typeInto(d, kRasterExt, c.typed);
    if (c.message == 0) {
      EXPECT_EQ(plat_MessageBoxCount(), before);
    } else {
      ASSERT_EQ(plat_MessageBoxCount(), before + 1);
      EXPECT_EQ(lastBox(), filled(c.message, "Raster Output", c.typed));
    }
    click(d, IDCANCEL);
  };
  script("FILEPREFS", &step);
  EXPECT_EQ(run(), 0);
}

// Three letters are taken, four are invalid, two extensions in one field are too many, and an
// empty field is reported as missing. Each refusal has its own message.
INSTANTIATE_TEST_SUITE_P(Table, FilePrefsExtensions,
                         ::testing::Values(ExtTyped{"tif", 0}, ExtTyped{"tiff", MSG_EXT_INVALID},
                                           ExtTyped{"tif jpg", MSG_EXT_ONLY_ONE}, ExtTyped{"", MSG_EXT_MISSING}));

TEST_F(FilePrefsTest, WithSwitch44OffSetsBecomeDocuments) {
  // The mode is set to 0 by hand so that the change to 1 is visible. The step finds the record
  // already changed while the dialog is open, and Cancel follows without the test expecting the 0
  // back.
  file()->openMode = 0;
  CFG_UIsetConfigure(44, 0);
  Step step = [&](HWND d) {
    EXPECT_EQ(file()->openMode, 1);
    EXPECT_EQ(IsDlgButtonChecked(d, kOpenDocs), BST_CHECKED);
    // Switch 32 ("remove unused dialog items") is on unless configured.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kOpenSets)));
    click(d, IDCANCEL);
  };
  script("FILEPREFS", &step);
  EXPECT_EQ(run(), 0);
}

TEST_F(FilePrefsTest, CancelAfterSavePutsBackPensExtensionsAndRemapsInMemory) {
  TARVEX_REQUIRE_TOOL("crudini");
  // Both directories exist, so a directory check has nothing to object to, and one remap entry is
  // present for the script to delete.
  writeIni("[File]\nDocument Dir=" + data_ + "\nSymbol Dir=" + data_ +
           "\n[Font Translation]\nMono=\"Courier\", \"\", 1000, 1000\n");
  file(1);
  CFG_GetDefaults(CFG_GROUP_FONTXLAT, 1);
  ASSERT_NE(ftext()->remapTable, nullptr);
  CFG_UIsetConfigure(49, 0);  // Save and Reset shown
  // The old values are copied here because the nested dialogs change the live records in place.
  const uint32_t penBefore = pens()->pens[0].colour;
  const std::string setsBefore = file()->setExts;
  Step penStep = [&](HWND d) {
    const LRESULT sel = SendDlgItemMessage(d, 3204, CB_GETCURSEL, 0, 0);
    // Picks an entry other than the current one, 1 when 0 is selected and otherwise 0, so the
    // colour is bound to differ.
    pickItem(d, 3204, sel == 0 ? 1 : 0);
    click(d, IDOK);
  };
  Step extStep = [&](HWND d) {
    typeInto(d, 3051, "zzz");
    click(d, IDOK);
  };
  Step remapStep = [&](HWND d) {
    // LB_SETCURSEL does not send LBN_SELCHANGE itself, so the notification is sent by hand;
    // otherwise the dialog would not learn of the selection before the delete button is clicked.
    SendDlgItemMessage(d, 3601, LB_SETCURSEL, 0, 0);
    notify(d, 3601, LBN_SELCHANGE);
    click(d, 3616);
    click(d, IDOK);
  };
  // The order matters. The pen is changed before Save, the extensions and the remap only after it,
  // so the file may keep the pen while Cancel must undo all three in memory. Each nested dialog is
  // scripted just before the click that opens it, and its OK changes the shared record at once.
  Step step = [&](HWND d) {
    script("VECTPENPREFS", &penStep);
    click(d, kPens);
    EXPECT_NE(pens()->pens[0].colour, penBefore);
    click(d, kSave);
    script("FileExts", &extStep);
    click(d, kInput);
    EXPECT_STREQ(file()->setExts, "zzz");
    script("FONTPREFS", &remapStep);
    click(d, kRemap);
    EXPECT_EQ(FNT_RemapTblRemap(ftext()->remapTable, "Mono"), nullptr);
    click(d, IDCANCEL);
  };
  script("FILEPREFS", &step);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(pens()->pens[0].colour, penBefore);
  EXPECT_EQ(file()->setExts, setsBefore);
  EXPECT_NE(FNT_RemapTblRemap(ftext()->remapTable, "Mono"), nullptr);
  // The file keeps what Save wrote: the pen.
  plat_ProfileFlush();
  EXPECT_FALSE(crudini("HPGL", "Pen 1").empty()) << readFile(dir_ / "TARVEX.INI");
}

TEST_F(FilePrefsTest, DialogThatCannotBeMadeAnswers2529) {
  // The refusal covers the next FILEPREFS dialog only. The caller gets 2529 as the answer, and the
  // log names the dialog.
  plat_RefuseNextDialog("FILEPREFS");
  EXPECT_EQ(run(), 2529);
  EXPECT_NE(log().find("FilePrefs"), std::string::npos);
}

// ---- Font remapping ----

constexpr int kFonts = 3601, kTarget = 3604, kScaleX = 3607, kScaleYSpin = 3609,
              kScaleY = 3610, kBold = 3611, kDelete = 3616, kGlobal = 3617;

// The dialog edits record_, which has its own duplicate of the global remap table. A change that
// turns up in global_ can therefore only have come through the global button.
class FontPrefsTest : public PrefsDialogsTest {
 protected:
  void SetUp() override {
    PrefsDialogsTest::SetUp();
    // Scales are written in thousandths: 1500 for Old appears in the dialog as "1.500".
    writeIni("[Font Translation]\nMono=\"Courier\", \"bold\", 1000, 1000\nOld=\"Arial\", \"\", 1500, 1000\n");
    global_ = static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 1));
    ASSERT_NE(global_, nullptr);
    ASSERT_NE(global_->remapTable, nullptr);
    record_.remapTable = FNT_RemapTblDuplicate(global_->remapTable);
    ASSERT_NE(record_.remapTable, nullptr);
  }
  void TearDown() override {
    // The fixture owns the duplicate and frees whatever table record_ holds by now, so tests must
    // leave a valid one there.
    FNT_RemapTblDestroy(record_.remapTable);
    PrefsDialogsTest::TearDown();
  }
  static void pick(HWND d, const char* name) {
    // A start index of -1 searches the whole list. As with any list box, the selection is followed
    // by a notification sent by hand.
    const LRESULT i =
        SendDlgItemMessage(d, kFonts, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    ASSERT_GE(i, 0) << name;
    SendDlgItemMessage(d, kFonts, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    notify(d, kFonts, LBN_SELCHANGE);
  }
  static void spin(HWND d, int id, int code) {
    // Imitates a scroll bar control: the scroll code is in wParam and the handle of the control in
    // lParam.
    SendMessage(d, WM_VSCROLL, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
  }
  int32_t run(int32_t global = 0) {
    GuiRef g = owner();
    return DLG_FontPrefs(&g, &record_, global);
  }
  FontXlatPrefs* global_ = nullptr;
  FontXlatPrefs record_{};
};

TEST_F(FontPrefsTest, ScalesAreKeptBetweenATenthAndTen) {
  Step step = [&](HWND d) {
    EXPECT_FALSE(enabled(d, kScaleX));
    pick(d, "Old");
    EXPECT_TRUE(enabled(d, kScaleX));
    EXPECT_EQ(text(d, kScaleX), "1.500");
    EXPECT_EQ(text(d, kTarget), "Arial");
    // Values outside the range move to the nearer limit: 25 becomes 10.000, while 0 and -3 become
    // 0.100. Spinning down at the lower limit changes nothing.
    typeInto(d, kScaleX, "25");
    EXPECT_EQ(text(d, kScaleX), "10.000");
    typeInto(d, kScaleY, "0");
    EXPECT_EQ(text(d, kScaleY), "0.100");
    typeInto(d, kScaleY, "-3");
    EXPECT_EQ(text(d, kScaleY), "0.100");
    spin(d, kScaleYSpin, SB_LINEDOWN);
    EXPECT_EQ(text(d, kScaleY), "0.100");
    typeInto(d, kScaleY, "1");
    // One spin step is 0.001, so three steps up from 1 give 1.003.
    for (int i = 0; i < 3; ++i) spin(d, kScaleYSpin, SB_LINEUP);
    EXPECT_EQ(text(d, kScaleY), "1.003");
    // A NaN compares false with both limits, so a plain range test would let it through. It has to
    // end at the lower limit.
    typeInto(d, kScaleX, "nan");
    EXPECT_EQ(text(d, kScaleX), "0.100");
    click(d, IDOK);
  };
  script("FONTPREFS", &step);
  EXPECT_EQ(run(), 1);
  const RemapRecord* r = FNT_RemapTblRemap(record_.remapTable, "Old");
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->widthScale, 0.1f);
  // The X field is stored as widthScale and the Y field as sizeScale. The tolerance allows for
  // rounding in the spin steps.
  EXPECT_NEAR(r->sizeScale, 1.003f, 1e-5);
}

TEST_F(FontPrefsTest, DeletingThenCancelBringsTheEntryBack) {
  Step step = [&](HWND d) {
    pick(d, "Mono");
    EXPECT_EQ(IsDlgButtonChecked(d, kBold), BST_CHECKED);
    click(d, kDelete);
    // The deletion reaches record_ while the dialog is still open, so Cancel has to restore the
    // entry and not merely discard a pending change.
    EXPECT_EQ(FNT_RemapTblRemap(record_.remapTable, "Mono"), nullptr);
    EXPECT_FALSE(enabled(d, kDelete));
    click(d, IDCANCEL);
  };
  script("FONTPREFS", &step);
  // The answer is 1 although Cancel put the entry back; an untouched dialog closed with OK answers
  // 0.
  EXPECT_EQ(run(), 1);
  EXPECT_NE(FNT_RemapTblRemap(record_.remapTable, "Mono"), nullptr);
}

TEST_F(FontPrefsTest, GlobalIsHiddenUnlessOfferedAndCopiesIntoTheGlobalTableWithoutWriting) {
  Step hidden = [&](HWND d) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kGlobal)));
    click(d, IDOK);
  };
  script("FONTPREFS", &hidden);
  EXPECT_EQ(run(0), 0);
  // Taken before the global button is used, so the comparison at the end shows any write to the
  // file. The flush before it brings out writes that are still pending.
  const std::string before = readFile(dir_ / "TARVEX.INI");
  Step offered = [&](HWND d) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kGlobal)));
    EXPECT_FALSE(enabled(d, kGlobal));
    pick(d, "Old");
    typeInto(d, kScaleX, "2");
    click(d, kGlobal);
    click(d, IDOK);
  };
  script("FONTPREFS", &offered);
  EXPECT_EQ(run(1), 1);
  const RemapRecord* g = FNT_RemapTblRemap(global_->remapTable, "Old");
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->widthScale, 2.0f);
  plat_ProfileFlush();
  EXPECT_EQ(readFile(dir_ / "TARVEX.INI"), before);
}

TEST_F(FontPrefsTest, TargetsAreFontconfigsFamiliesAndTheGlobalSubstitutes) {
  TARVEX_REQUIRE_TOOL("fc-list");
  const ToolResult families = runTool({"fc-list", ":", "family"});
  ASSERT_EQ(families.status, 0);
  std::vector<std::string> items;
  Step step = [&](HWND d) {
    // The qualified name is needed because the local vector items hides the fixture's helper of
    // the same name.
    items = DialogsTest::items(d, kTarget);
    click(d, IDOK);
  };
  script("FONTPREFS", &step);
  run();
  auto listed = [&](const std::string& name) { return std::find(items.begin(), items.end(), name) != items.end(); };
  std::istringstream lines(families.out);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("Liberation", 0) != 0) continue;
    // fc-list separates the names of one family by commas, and only the first is looked up.
    // Without a comma find gives npos and the whole line is used.
    const std::string family = line.substr(0, line.find(','));
    EXPECT_TRUE(listed(family)) << family;
    ++seen;
  }
  // Without this count the loop would pass with nothing compared when no Liberation family is
  // installed.
  EXPECT_GT(seen, 0) << "fonts-liberation2 is installed in the test environment";
  // Courier is the target of Mono in the global table, which is enough for it to be listed.
  EXPECT_TRUE(listed("Courier"));
}

TEST_F(FontPrefsTest, APagesTextLayerTableIsEditedAndGlobalCopiesWithoutWriting) {
  FileRecord file{};
  std::snprintf(file.directory, sizeof file.directory, "%s", dir_.path().c_str());
  std::snprintf(file.fileName, sizeof file.fileName, "%s", "page.rtf");
  ElementRecord* sheet =
      ETX_FtxtCreateEGF(&file, tarvex::test::build(tarvex::test::rtfTokens("{\\rtf1 {\\f0 Mono} words\\par}")));
  ASSERT_NE(sheet, nullptr);
  auto* layerTable = static_cast<FontRemapTable*>(ETX_FtxtQueryFontRemap(&file));
  ASSERT_NE(layerTable, nullptr);
  RemapRecord own{};
  std::strcpy(own.source, "Page Face");
  std::strcpy(own.target, "Courier");
  own.widthScale = own.sizeScale = 1.0f;
  ASSERT_EQ(FNT_RemapTblDefineRemap(layerTable, &own), 0);
  void* page = DOC_CreateNewPage();
  auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_FTEXT, 3));
  ASSERT_NE(layer, nullptr);
  // The layer receives a copy of the same file record that the table was queried with, which ties
  // the page to layerTable.
  layer->file = file;
  OBJ_InsertObject(page, page, layer);
  const std::string before = readFile(dir_ / "TARVEX.INI");
  Step step = [&](HWND d) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kGlobal)));
    pick(d, "Page Face");
    typeInto(d, kScaleY, "3");
    click(d, kGlobal);
    click(d, IDOK);
  };
  script("FONTPREFS", &step);
  GuiRef g = owner();
  // No flag is passed for the global button here; the page dialog offers it by itself. The scale
  // of 3 must reach both the global table and the layer's own.
  EXPECT_EQ(DLG_PageFontPrefs(&g, page), 1);
  const RemapRecord* copied = FNT_RemapTblRemap(global_->remapTable, "Page Face");
  ASSERT_NE(copied, nullptr);
  EXPECT_FLOAT_EQ(copied->sizeScale, 3.0f);
  const RemapRecord* kept = FNT_RemapTblRemap(layerTable, "Page Face");
  ASSERT_NE(kept, nullptr);
  EXPECT_FLOAT_EQ(kept->sizeScale, 3.0f);
  plat_ProfileFlush();
  EXPECT_EQ(readFile(dir_ / "TARVEX.INI"), before);
  // Emptying the layer's file record first cuts its tie to the sheet, which is destroyed
  // separately after the page.
  layer->file = FileRecord{};
  OBJ_DestroyObject(page);
  EEL_DestroyObject(sheet);
}

TEST_F(FontPrefsTest, APageWithoutFormattedTextLayersShowsNoDialog) {
  void* page = DOC_CreateNewPage();
  ASSERT_NE(page, nullptr);
  GuiRef g = owner();
  EXPECT_EQ(DLG_PageFontPrefs(&g, page), 0);
  // A null page is answered like a page without such layers. No dialog is scripted for either
  // call.
  EXPECT_EQ(DLG_PageFontPrefs(&g, nullptr), 0);
  OBJ_DestroyObject(page);
}

TEST_F(FontPrefsTest, ARecordWithoutATableShowsAnEmptyList) {
  FontXlatPrefs empty{};
  Step step = [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, kFonts, LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(enabled(d, kScaleX));
    // Clicking delete with an empty list must do no harm, and OK afterwards still answers 0
    // because nothing changed.
    click(d, kDelete);
    click(d, IDOK);
  };
  script("FONTPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_FontPrefs(&g, &empty, 0), 0);
}

}  // namespace
