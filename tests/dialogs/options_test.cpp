// The options dialog through dialog scripts: what follows OK (menus
// rebuilt, the remap note), the page list by the UI switches, the page
// kept from one opening to the next, Save then Cancel, Load defaults; the
// pages' cases as one table of edits and checks; the page list drawn.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "prefs_fixture.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex22.h"

using namespace tarvex::test;

namespace {

constexpr int kPageList = 3027, kOptSave = 3000, kDefaults = 3001;

// What the services given to the dialog have seen: two counters, and the number of documents the
// dialog is to be told.
struct Calls {
  int buildMenus = 0;
  int uiRefresh = 0;
  int documents = 0;
};
// Global because the services are plain functions without a context. SetUp clears it, so the
// counts belong to one test.
Calls g_calls;
int32_t countBuild() {
  ++g_calls.buildMenus;
  return 0;
}
// The options dialog is expected to ask for a refresh without naming a window, hence the check for
// null.
void countRefresh(void* window) {
  EXPECT_EQ(window, nullptr);
  ++g_calls.uiRefresh;
}
int32_t documents() { return g_calls.documents; }

// Shows a page by its list line, as a click on the list does.
void page(HWND d, int line) {
  // LB_SETCURSEL sends no notification to the parent, so the change of page has to be announced by
  // hand.
  SendDlgItemMessage(d, kPageList, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  notify(d, kPageList, LBN_SELCHANGE);
}
std::string textOf(HWND d, int id) {
  // Larger than the longest text limit checked below, 513, so a text that is too long is not cut
  // down to a passing length here.
  char t[600] = {};
  GetDlgItemText(d, id, t, sizeof t);
  return t;
}

// Runs the options dialog with counting services and a data directory of its own. The members are
// public because the cases of the tables are lambdas outside the class that call run and read
// data_.
class OptionsTest : public PrefsDialogsTest {
 public:
  void SetUp() override {
    PrefsDialogsTest::SetUp();
    g_calls = Calls{};
    DlgPrefsServices services{countBuild, countRefresh, documents};
    // Must be in place before a dialog runs, since the tests see the work after OK through these
    // functions alone.
    dlg_SetPrefsServices(&services);
    ASSERT_EQ(DLG_BuildFormatList(), 0);
    data_ = dir_ / "data";
    ASSERT_EQ(mkdir(data_.c_str(), 0700), 0);
  }
  void TearDown() override {
    // Takes the counting services away before the base class cleans up, so nothing run later
    // reaches them.
    dlg_SetPrefsServices(nullptr);
    PrefsDialogsTest::TearDown();
  }
  int32_t run() {
    GuiRef g = owner();
    return DLG_SystemPrefs(&g);
  }
  static std::string caption(HWND d) {
    char t[200] = {};
    GetWindowText(d, t, sizeof t);
    return t;
  }
  template <class R>
  R* group(int n, int reload = 0) {
    // The cast is unchecked: the type must be the one that belongs to the group number. A nonzero
    // reload reads the group from the initialisation file again, which a test needs after writing
    // that file.
    return static_cast<R*>(CFG_GetDefaults(n, reload));
  }
  std::string data_;
};

std::string optionsLastBox() {
  const char* t = plat_LastMessageBoxText(0);
  // No box yet gives an empty text, so a test can compare with "" to say that nothing was shown.
  return t != nullptr ? t : "";
}

// OK rebuilds the menus and refreshes the window once even when nothing was edited. The count of 7
// is the full page list with no switch changed.
TEST_F(OptionsTest, OkWithoutChangeStillRebuildsTheMenus) {
  Step step = [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, kPageList, LB_GETCOUNT, 0, 0), 7);
    click(d, IDOK);
  };
  // The script gets the address of the step, so the step must live until run returns.
  script("SYSTEMPREFS", &step);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g_calls.buildMenus, 1);
  EXPECT_EQ(g_calls.uiRefresh, 1);
}

TEST_F(OptionsTest, WithoutAScriptOkIsTaken) {
  const std::string before = readFile(dir_ / "TARVEX.INI");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g_calls.buildMenus, 1);
  EXPECT_EQ(g_calls.uiRefresh, 1);
  // Pending profile writes are forced out first; otherwise a change could still be waiting and the
  // files would compare equal.
  plat_ProfileFlush();
  EXPECT_EQ(readFile(dir_ / "TARVEX.INI"), before);
}

TEST_F(OptionsTest, CancelAnswers2529AndRebuildsNothing) {
  Step step = [&](HWND d) { click(d, IDCANCEL); };
  script("SYSTEMPREFS", &step);
  EXPECT_EQ(run(), 2529);
  EXPECT_EQ(g_calls.buildMenus, 0);
}

TEST_F(OptionsTest, FivePagesWithoutExtensionsAndPensUnderSwitch32) {
  CFG_UIsetConfigure(32, 1);
  CFG_UIsetConfigure(39, 0);
  CFG_UIsetConfigure(40, 0);
  Step step = [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, kPageList, LB_GETCOUNT, 0, 0), 5);
    page(d, 3);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 3137)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 3026)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 3248)));
    // The dialog id follows the page shown, not the options dialog as a whole; the measurement
    // page gives 1136 in another test.
    EXPECT_EQ(COM_GetDialogId(), 1121);
    EXPECT_EQ(caption(d), "Datei Einstellung Optionen");
    click(d, IDCANCEL);
  };
  script("SYSTEMPREFS", &step);
  run();
}

// The first dialog is left with Cancel, so the page is remembered whatever button closes the
// dialog. The second must open with the list line, the controls, the caption and the dialog id all
// on that page.
TEST_F(OptionsTest, AReopeningShowsTheLastPage) {
  Step first = [&](HWND d) {
    EXPECT_EQ(caption(d), "Ansicht Optionen");
    page(d, 2);
    EXPECT_EQ(caption(d), "Messung Optionen");
    click(d, IDCANCEL);
  };
  script("SYSTEMPREFS", &first);
  run();
  Step second = [&](HWND d) {
    EXPECT_EQ(caption(d), "Messung Optionen");
    EXPECT_EQ(SendDlgItemMessage(d, kPageList, LB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 3732)));
    EXPECT_EQ(COM_GetDialogId(), 1136);
    click(d, IDOK);
  };
  script("SYSTEMPREFS", &second);
  run();
}

TEST_F(OptionsTest, SaveThenCancelRestoresMemoryWhileTheFileKeepsTheSave) {
  TARVEX_REQUIRE_TOOL("crudini");
  // Both directories exist, because Save checks the file page too and would stop at a message
  // about a missing one.
  writeIni("[System]\nDPI=96\n[Locale]\nUnits=2\n[File]\nDocument Dir=" + data_ + "\nSymbol Dir=" + data_ + "\n");
  // The groups are read again, so that memory starts from the values just written and Cancel has
  // 96 and 2 to return to.
  group<SystemPrefs>(CFG_GROUP_SYSTEM, 1);
  group<UnitsPrefs>(CFG_GROUP_UNITS, 1);
  group<FilePrefs>(CFG_GROUP_FILE, 1);
  Step step = [&](HWND d) {
    typeInto(d, 3030, "120");
    page(d, 2);
    pickItem(d, 3701, 0);
    // Save stores while the dialog stays open. The edits from two different pages must reach
    // memory at once, 120 and units 0, before Cancel takes them back.
    click(d, kOptSave);
    EXPECT_EQ(optionsLastBox(), "");
    EXPECT_EQ(group<SystemPrefs>(CFG_GROUP_SYSTEM)->dpi, 120);
    EXPECT_EQ(group<UnitsPrefs>(CFG_GROUP_UNITS)->units, 0);
    click(d, IDCANCEL);
  };
  script("SYSTEMPREFS", &step);
  EXPECT_EQ(run(), 2529);
  EXPECT_EQ(group<SystemPrefs>(CFG_GROUP_SYSTEM)->dpi, 96);
  EXPECT_EQ(group<UnitsPrefs>(CFG_GROUP_UNITS)->units, 2);
  // Memory is back at 96 while the file must say 120, so the file is read by outside tools and not
  // through the groups.
  plat_ProfileFlush();
  EXPECT_EQ(crudini("System", "DPI"), "120");
  EXPECT_EQ(crudini("Locale", "Units"), "0");
  // A second reader with its own rules for the format confirms that the file is well formed.
  EXPECT_EQ(configparser("Locale", "Units"), "0");
}

// Starts with one remapped face, "Mono", and reports one open document, so that a changed remap
// has something to ask about.
class RemapNote : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    writeIni("[File]\nDocument Dir=" + data_ + "\nSymbol Dir=" + data_ +
             "\n[Font Translation]\nMono=\"Courier\", \"\", 1000, 1000\n");
    group<FilePrefs>(CFG_GROUP_FILE, 1);
    group<FontXlatPrefs>(CFG_GROUP_FONTXLAT, 1);
    g_calls.documents = 1;
  }
  // Changes the remapping of "Mono" on the text page, then presses button.
  Step change(int button) {
    // The button is captured by value because the step outlives this call. Control 3611 changes
    // the style of the selected remap: 0 as loaded, 1 after one click and OK.
    return [button](HWND d) {
      page(d, 6);
      SendDlgItemMessage(d, 3601, LB_SETCURSEL, 0, 0);
      notify(d, 3601, LBN_SELCHANGE);
      click(d, 3611);
      click(d, button);
    };
  }
};

TEST_F(RemapNote, AChangedRemapAsksAfterOkAndNoSilencesIt) {
  char note[512] = {};
  MSG_LoadString(MSG_REMAP_NOTE, note, sizeof note);
  Step first = change(IDOK);
  script("SYSTEMPREFS", &first);
  // Answering No is what silences the note for the second dialog.
  plat_ScriptMessageBox(IDNO);
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_EQ(optionsLastBox(), note);
  // The answer No concerns the note alone; the changed style has been stored all the same.
  EXPECT_EQ(FNT_RemapTblRemap(group<FontXlatPrefs>(CFG_GROUP_FONTXLAT)->remapTable, "Mono")->style, 1);
  Step second = change(IDOK);
  script("SYSTEMPREFS", &second);
  EXPECT_EQ(run(), 0);
  // The second dialog changes the remap again, yet the count stays one above the start.
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
}

// Takes away one condition of the note at a time: first the OK, with a document open, then the
// document, with OK pressed. In the first part the style must also be back at 0.
TEST_F(RemapNote, CancelNeverAsksAndNoDocumentNeverAsks) {
  Step cancel = change(IDCANCEL);
  script("SYSTEMPREFS", &cancel);
  EXPECT_EQ(run(), 2529);
  EXPECT_EQ(plat_MessageBoxCount(), 0);
  EXPECT_EQ(FNT_RemapTblRemap(group<FontXlatPrefs>(CFG_GROUP_FONTXLAT)->remapTable, "Mono")->style, 0);
  g_calls.documents = 0;
  Step ok = change(IDOK);
  script("SYSTEMPREFS", &ok);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(plat_MessageBoxCount(), 0);
}

// One row of the pages' table: the initialisation file, what the user does
// in the dialog (ending with OK or not) and what is checked afterwards.
struct PageCase {
  const char* what;
  // Written and loaded before the dialog opens; @DATA@ stands for the test's data directory.
  std::string ini;
  std::function<void(HWND, OptionsTest&)> act;
  // Runs after the dialog has closed, so it sees what was stored and not what the controls showed.
  std::function<void(OptionsTest&)> check;
  std::vector<std::pair<int, int>> switches{};  // set before the dialog opens
};

// Pages by list line with all seven shown.
constexpr int kSystemLine = 0, kCropLine = 1, kExtensionsLine = 3, kFileLine = 4, kPensLine = 5, kTextLine = 6;

std::string fileSection(const std::string& dir) {
  return "[File]\nDocument Dir=" + dir + "\nSymbol Dir=" + dir + "\n";
}

class OptionPages : public OptionsTest, public ::testing::WithParamInterface<PageCase> {};

// The order matters: write the file, load the groups from it, set the switches, and then open the
// dialog, which takes its pages and controls from both.
TEST_P(OptionPages, Case) {
  const PageCase& c = GetParam();
  std::string ini = c.ini;
  // Searches from the start again after each replacement and ends when no marker is left. This
  // relies on the directory's path not containing the marker itself.
  for (size_t at = ini.find("@DATA@"); at != std::string::npos; at = ini.find("@DATA@")) ini.replace(at, 6, data_);
  writeIni(ini);
  // The second argument forces a new reading; without it the groups could still hold what was
  // loaded before the file was written.
  for (int g : {CFG_GROUP_SYSTEM, CFG_GROUP_FILE, CFG_GROUP_UTILITY, CFG_GROUP_UNITS, CFG_GROUP_VIEWEDIT,
                CFG_GROUP_FONTXLAT, CFG_GROUP_HPGL})
    CFG_GetDefaults(g, 1);
  for (const auto& [n, value] : c.switches) CFG_UIsetConfigure(n, value);
  Step step = [&](HWND d) { c.act(d, *this); };
  script("SYSTEMPREFS", &step);
  run();
  c.check(*this);
}

// Builds the text a box should show from the message itself, so the cases need not repeat it. Just
// the first %s is filled in.
std::string boxText(uint32_t msgid, const std::string& a) {
  char t[512] = {};
  MSG_LoadString(msgid, t, sizeof t);
  std::string text = t;
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, a);
  return text;
}

// Defined above the table because objects of one source file are initialised in order, and the
// rows copy this text.
const std::string kFiles = fileSection("@DATA@");

INSTANTIATE_TEST_SUITE_P(
    Table, OptionPages,
    ::testing::Values(
        PageCase{"preview_size_with_a_trailing_blank", kFiles,
                 [](HWND d, OptionsTest&) {
                   // The blank is dropped and the size stored as the plain number 12.
                   typeInto(d, 3011, "12 ");
                   click(d, IDOK);
                 },
                 [](OptionsTest& t) {
                   EXPECT_EQ(static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0))->previewImageSize, 12);
                   EXPECT_EQ(t.crudini("System", "Preview Image Size"), "12");
                 }},
        PageCase{"preview_size_with_a_letter_is_refused", kFiles,
                 [](HWND d, OptionsTest&) {
                   // Leaves the page with the faulty field, so that the refusal has to bring the
                   // user back to it and put the focus there.
                   page(d, kFileLine);
                   typeInto(d, 3011, "12a");
                   click(d, IDOK);
                   EXPECT_TRUE(IsWindow(d));
                   EXPECT_EQ(optionsLastBox(), boxText(MSG_PREVIEW_SIZE_INTEGER, "12a"));
                   EXPECT_EQ(SendDlgItemMessage(d, kPageList, LB_GETCURSEL, 0, 0), kSystemLine);
                   EXPECT_EQ(GetFocus(), GetDlgItem(d, 3011));
                   // An empty field is refused like a letter, with the same message and nothing in
                   // place of the name.
                   typeInto(d, 3011, "");
                   click(d, IDOK);
                   EXPECT_EQ(optionsLastBox(), boxText(MSG_PREVIEW_SIZE_INTEGER, ""));
                   // The field is still invalid, so Cancel is the way out of this dialog.
                   click(d, IDCANCEL);
                 },
                 [](OptionsTest&) {}},
        PageCase{"opt_mode_rebuilt_from_the_boxes", "[System]\nOpt Mode=65\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   // Two clicks leave the box as it was when the dialog opened. The stored 65,
                   // which is 64 and 1, still turns into 0, because the mode is put together from
                   // the boxes and the old bits are not carried over.
                   click(d, 3020);
                   click(d, 3020);
                   click(d, IDOK);
                 },
                 [](OptionsTest& t) {
                   EXPECT_EQ(static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0))->optMode, 0);
                   EXPECT_EQ(t.crudini("System", "Opt Mode"), "0");
                 }},
        PageCase{"fast_display_sets_and_clears_sample", "[View]\nSample=0\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   click(d, 3024);
                   click(d, IDOK);
                 },
                 [](OptionsTest& t) {
                   EXPECT_EQ(static_cast<ViewEditPrefs*>(CFG_GetDefaults(2, 0))->sample, 1);
                   // Opens the dialog a second time from within the check, to clear what the first
                   // one set. The step is local, so it lives until run returns.
                   Step off = [](HWND d) {
                     click(d, 3024);
                     click(d, IDOK);
                   };
                   script("SYSTEMPREFS", &off);
                   t.run();
                   EXPECT_EQ(static_cast<ViewEditPrefs*>(CFG_GetDefaults(2, 0))->sample, 0);
                   plat_ProfileFlush();
                   EXPECT_EQ(t.crudini("View", "Sample"), "0");
                 }},
        PageCase{"save_doc_prefs_without_its_switch", "[System]\nSave Doc Prefs=1\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   // With switch 14 off the box is shown empty although the file says 1, and OK
                   // stores that 0. The edit of another field gives OK something to save.
                   EXPECT_EQ(IsDlgButtonChecked(d, 3007), BST_UNCHECKED);
                   typeInto(d, 3030, "100");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) { EXPECT_EQ(static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0))->saveDocPrefs, 0); },
                 {{14, 0}}},
        PageCase{"crop_in_cm_and_inch_stored_in_cm", "[Locale]\nUnits=0\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   // Starts a new format; the width is given in cm and the height in inches.
                   click(d, 3652);
                   typeInto(d, 3659, "Plan");
                   pickItem(d, 3663, itemIndex(d, 3663, "cm"));
                   typeInto(d, 3662, "30");
                   typeInto(d, 3666, "20");
                   pickItem(d, 3667, itemIndex(d, 3667, "in"));
                   typeInto(d, 3666, "20");
                   pickItem(d, 3663, itemIndex(d, 3663, "cm"));
                   // Choosing cm for the width once more must leave the 30 exactly as typed, with
                   // no rounding from converting back and forth.
                   EXPECT_EQ(textOf(d, 3662), "30");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   const UtilityPrefs* u = static_cast<UtilityPrefs*>(CFG_GetDefaults(16, 0));
                   int found = -1;
                   for (int i = 0; i < 18; ++i)
                     if (std::strcmp(u->cropSizes[i].name, "Plan") == 0) found = i;
                   ASSERT_GE(found, 0);
                   EXPECT_EQ(u->cropSizes[found].unit, static_cast<uint32_t>(MPL_UNIT_CM));
                   EXPECT_NEAR(u->cropSizes[found].x, 30.0, 1e-9);
                   // One unit is kept for both sides, here the cm of the width. The height of 20
                   // inches is therefore stored as 20 times 2.54, which is 50.8.
                   EXPECT_NEAR(u->cropSizes[found].y, 50.8, 1e-9);
                 }},
        PageCase{"crop_zero_height_refused_but_the_dialog_closes",
                 "[Locale]\nUnits=0\n[Utilities]\nCrop Size 0=Alpha, in, 5, 7\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   typeInto(d, 3666, "0");
                   click(d, IDOK);
                   // The message is shown, but the dialog closes with OK all the same. The old
                   // height of 7 stays, and the menus are rebuilt once.
                   EXPECT_EQ(optionsLastBox(), boxText(MSG_CROP_INCOMPLETE, ""));
                 },
                 [](OptionsTest&) {
                   const UtilityPrefs* u = static_cast<UtilityPrefs*>(CFG_GetDefaults(16, 0));
                   EXPECT_STREQ(u->cropSizes[0].name, "Alpha");
                   EXPECT_EQ(u->cropSizes[0].y, 7.0);
                   EXPECT_EQ(g_calls.buildMenus, 1);
                 }},
        PageCase{"empty_symbol_directory_takes_the_image_directory", "",
                 [](HWND d, OptionsTest& t) {
                   page(d, kFileLine);
                   // The slash at the end is not stored, and the empty symbol directory receives
                   // the same shortened path.
                   typeInto(d, 3105, (t.data_ + "/").c_str());
                   typeInto(d, 3107, "");
                   click(d, IDOK);
                 },
                 [](OptionsTest& t) {
                   const FilePrefs* f = static_cast<FilePrefs*>(CFG_GetDefaults(1, 0));
                   EXPECT_EQ(std::string(f->documentDir), t.data_);
                   EXPECT_EQ(std::string(f->symbolDir), t.data_);
                   EXPECT_EQ(f->runtime2[0], 1);
                   EXPECT_EQ(t.crudini("File", "Symbol Dir"), t.data_);
                 }},
        PageCase{"missing_image_directory_names_the_label", kFiles,
                 [](HWND d, OptionsTest& t) {
                   page(d, kSystemLine);
                   typeInto(d, 3105, (t.data_ + "/none").c_str());
                   click(d, IDOK);
                   EXPECT_EQ(optionsLastBox(), "Bilder:: '" + t.data_ + "/none' ist kein gültiges Verzeichnis.");
                   // The edit was made while the system page was shown; the refusal turns to the
                   // page that holds the field.
                   EXPECT_EQ(SendDlgItemMessage(d, kPageList, LB_GETCURSEL, 0, 0), kFileLine);
                   click(d, IDCANCEL);
                 },
                 [](OptionsTest&) {}},
        PageCase{"an_extension_spreads_over_the_four_lists", kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kFileLine);
                   typeInto(d, 3129, "tf");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   const FilePrefs* f = static_cast<FilePrefs*>(CFG_GetDefaults(1, 0));
                   // The extension belongs to the raster output format, so its id tells which
                   // entries must have changed.
                   const int32_t id = f->outputRasterFormat;
                   FileFormatRecord* all = FMT_GetPossibleFormats(4095);
                   FileFormatRecord* colour = FMT_GetPossibleFormats(6);
                   int seen = 0;
                   // Looks at two differently filtered lists, since an extension changed in one
                   // place must show in both. A list may be null, and the caller frees what it is
                   // given.
                   for (FileFormatRecord* l : {all, colour}) {
                     for (int i = 0; l != nullptr && i < lst_GetCount(l); ++i)
                       if (l[i].formatId == id) {
                         EXPECT_STREQ(l[i].extension, "tf");
                         ++seen;
                       }
                     void* block = l;
                     lst_Free(&block);
                   }
                   // Guards against a loop that found no entry and so compared nothing.
                   EXPECT_GT(seen, 0);
                 }},
        PageCase{"a_document_list_with_a_leading_dot", kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kExtensionsLine);
                   // The dot before "cal" is removed when the list is stored, while the order of
                   // the entries stays.
                   typeInto(d, 3053, "doc tif .cal");
                   click(d, IDOK);
                 },
                 [](OptionsTest& t) {
                   EXPECT_STREQ(static_cast<FilePrefs*>(CFG_GetDefaults(1, 0))->docExts, "doc tif cal");
                   EXPECT_EQ(t.crudini("File", "Doc Exts"), "doc tif cal");
                 }},
        PageCase{"a_missing_ascii_template_keeps_the_dialog_open", kFiles,
                 [](HWND d, OptionsTest& t) {
                   page(d, kTextLine);
                   typeInto(d, 3555, (t.data_ + "/missing.txt").c_str());
                   click(d, IDOK);
                   EXPECT_TRUE(IsWindow(d));
                   EXPECT_NE(optionsLastBox().find("Datei existiert nicht (" + t.data_ + "/missing.txt)"), std::string::npos)
                       << optionsLastBox();
                   // An empty template is valid and means none, so the same dialog can now be
                   // closed with OK.
                   typeInto(d, 3555, "");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   EXPECT_STREQ(static_cast<FontXlatPrefs*>(CFG_GetDefaults(14, 0))->asciiTemplate, "");
                 }},
        PageCase{"a_pen_width_in_dots_at_the_default_resolution", kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kPensLine);
                   pickItem(d, 3203, itemIndex(d, 3203, MPL_XlatUNITStoSTR(MPL_UNIT_DOTS)));
                   typeInto(d, 3202, "200");
                   pickItem(d, 3203, itemIndex(d, 3203, MPL_XlatUNITStoSTR(MPL_UNIT_INCH)));
                   // The resolution is 200 dots to the inch here, so 200 dots turn into 1 when the
                   // unit changes.
                   EXPECT_EQ(textOf(d, 3202), "1");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   const HpglPrefs* h = static_cast<HpglPrefs*>(CFG_GetDefaults(7, 0));
                   EXPECT_EQ(h->pens[0].unit, static_cast<uint32_t>(MPL_UNIT_INCH));
                   EXPECT_NEAR(h->pens[0].width, 1.0, 1e-9);
                 }},
        PageCase{"layer_kinds_all_switched_off", "[System]\nNew Layer Type=6\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   // With the five switches off there is nothing to choose. The missing selection
                   // must not be written back, so the stored kind 6 survives an OK that saves
                   // another field.
                   EXPECT_EQ(SendDlgItemMessage(d, 3029, CB_GETCOUNT, 0, 0), 0);
                   EXPECT_EQ(SendDlgItemMessage(d, 3029, CB_GETCURSEL, 0, 0), -1);
                   typeInto(d, 3030, "99");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) { EXPECT_EQ(static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0))->newLayerType, 6); },
                 {{16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}}},
        PageCase{"layer_kind_chosen_among_the_switched_on", "[System]\nNew Layer Type=8\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   // Three of the five switches are off, which leaves two kinds. The list position
                   // is therefore not the stored number: position 0 stores 4, while the file began
                   // with 8.
                   EXPECT_EQ(SendDlgItemMessage(d, 3029, CB_GETCOUNT, 0, 0), 2);
                   EXPECT_EQ(textOf(d, 3029), "Voll Ändern");
                   pickItem(d, 3029, 0);
                   click(d, IDOK);
                 },
                 [](OptionsTest&) { EXPECT_EQ(static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0))->newLayerType, 4); },
                 {{16, 0}, {20, 0}, {17, 0}}},
        PageCase{"crop_deleting_the_last_then_the_standard_formats",
                 "[Utilities]\nCrop Size 0=Alpha, in, 5, 7\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   EXPECT_TRUE(enabled(d, 3653));
                   // Deleting the last format empties the list and disables the button, as there
                   // is nothing left to delete.
                   click(d, 3653);
                   EXPECT_EQ(SendDlgItemMessage(d, 3656, LB_GETCOUNT, 0, 0), 0);
                   EXPECT_FALSE(enabled(d, 3653));
                   click(d, 3654);
                   EXPECT_EQ(SendDlgItemMessage(d, 3656, LB_GETCOUNT, 0, 0), 11);
                   EXPECT_TRUE(enabled(d, 3653));
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   const UtilityPrefs* u = static_cast<UtilityPrefs*>(CFG_GetDefaults(16, 0));
                   EXPECT_STREQ(u->cropSizes[0].name, "A - SIZE");
                   EXPECT_STREQ(u->cropSizes[10].name, "Legal");
                   // The standard formats fill slots 0 to 10; an empty name marks slot 11 as free.
                   EXPECT_EQ(u->cropSizes[11].name[0], '\0');
                 }},
        PageCase{"crop_eighteen_formats_refuse_a_change", [] {
                   // Fills the 18 slots the group has room for. The function is called on the spot
                   // because the row needs a finished text.
                   std::string ini = "[Utilities]\n";
                   for (int i = 0; i < 18; ++i) ini += "Crop Size " + std::to_string(i) + "=F" + std::to_string(i) +
                                                       ", in, 1, 1\n";
                   return ini + kFiles;
                 }(),
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   // With no slot free, the attempt ends in the message about too many formats.
                   typeInto(d, 3662, "2");
                   click(d, 3669);
                   EXPECT_EQ(optionsLastBox(), boxText(MSG_CROP_TOO_MANY, ""));
                   click(d, IDCANCEL);
                 },
                 [](OptionsTest&) {}},
        PageCase{"crop_a_name_in_other_case_is_a_new_format",
                 "[Locale]\nUnits=0\n[Utilities]\nCrop Size 0=Alpha, in, 5, 7\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   typeInto(d, 3659, "alpha");
                   typeInto(d, 3662, "3");
                   click(d, 3669);
                   // Names are compared with their case, so "alpha" is added beside "Alpha"
                   // instead of changing it.
                   EXPECT_EQ(SendDlgItemMessage(d, 3656, LB_GETCOUNT, 0, 0), 2);
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   const UtilityPrefs* u = static_cast<UtilityPrefs*>(CFG_GetDefaults(16, 0));
                   EXPECT_STREQ(u->cropSizes[0].name, "Alpha");
                   EXPECT_STREQ(u->cropSizes[1].name, "alpha");
                 }},
        PageCase{"crop_millimetres_stored_in_cm_and_feet_in_inch", "[Locale]\nUnits=0\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   click(d, 3652);
                   typeInto(d, 3659, "Milli");
                   pickItem(d, 3663, itemIndex(d, 3663, "mm"));
                   typeInto(d, 3662, "50");
                   typeInto(d, 3666, "80");
                   // The first format is taken over by its button, the second below by OK itself,
                   // so both ways of storing an edit are covered.
                   click(d, 3669);
                   click(d, 3652);
                   typeInto(d, 3659, "Punkt");
                   pickItem(d, 3663, itemIndex(d, 3663, MPL_XlatUNITStoSTR(MPL_UNIT_FOOT)));
                   typeInto(d, 3662, "1");
                   typeInto(d, 3666, "0.5");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   const UtilityPrefs* u = static_cast<UtilityPrefs*>(CFG_GetDefaults(16, 0));
                   for (const CropSize& e : u->cropSizes) {
                     if (std::strcmp(e.name, "Milli") == 0) {
                       EXPECT_EQ(e.unit, static_cast<uint32_t>(MPL_UNIT_CM));
                       // Units other than cm and inch are converted when stored: 50 mm become 5
                       // cm, and 1 foot becomes 12 inches, with half a foot giving 6.
                       EXPECT_NEAR(e.x, 5.0, 1e-9);
                       EXPECT_NEAR(e.y, 8.0, 1e-9);
                     }
                     if (std::strcmp(e.name, "Punkt") == 0) {
                       EXPECT_EQ(e.unit, static_cast<uint32_t>(MPL_UNIT_INCH));
                       EXPECT_NEAR(e.x, 12.0, 1e-9);
                       EXPECT_NEAR(e.y, 6.0, 1e-9);
                     }
                   }
                 }},
        PageCase{"crop_scattered_entries_stored_packed",
                 "[Utilities]\nCrop Size 2=B, in, 1, 2\nCrop Size 5=A, cm, 3, 4\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kCropLine);
                   // The file names slots 2 and 5, but the list shows two entries without gaps.
                   EXPECT_EQ(SendDlgItemMessage(d, 3656, LB_GETCOUNT, 0, 0), 2);
                   click(d, 3654);
                   click(d, IDCANCEL);
                 },
                 [](OptionsTest&) {
                   // Cancel writes back the group as it was opened, packed in the file.
                   const UtilityPrefs* u = static_cast<UtilityPrefs*>(CFG_GetDefaults(16, 1));
                   EXPECT_STREQ(u->cropSizes[0].name, "B");
                   EXPECT_STREQ(u->cropSizes[1].name, "A");
                 }},
        PageCase{"open_filter_of_sets_without_its_switch", "[File]\nOpen Mode=0\nDocument Dir=@DATA@\nSymbol Dir=@DATA@\n",
                 [](HWND d, OptionsTest&) {
                   page(d, kFileLine);
                   // The file asks for mode 0, whose choice is disabled by the switches. The
                   // dialog falls back to the next one, and OK stores that as 1.
                   EXPECT_EQ(IsDlgButtonChecked(d, 3140), BST_CHECKED);
                   EXPECT_FALSE(enabled(d, 3139));
                   typeInto(d, 3030, "98");
                   click(d, IDOK);
                 },
                 [](OptionsTest&) { EXPECT_EQ(static_cast<FilePrefs*>(CFG_GetDefaults(1, 0))->openMode, 1); },
                 {{32, 0}, {43, 1}, {44, 0}}},
        PageCase{"remap_scales_kept_within_limits_and_removed",
                 "[Font Translation]\nMono=\"Courier\", \"\", 1000, 1000\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kTextLine);
                   // The scale can be edited once a face is selected, and it is locked again after
                   // the removal below.
                   EXPECT_FALSE(enabled(d, 3607));
                   SendDlgItemMessage(d, 3601, LB_SETCURSEL, 0, 0);
                   notify(d, 3601, LBN_SELCHANGE);
                   typeInto(d, 3607, "25");
                   // Scales are held between 0.1 and 10 while being typed: 25 becomes 10.000 and 0
                   // becomes 0.100. The arrow down at the lower end must not go below it.
                   EXPECT_EQ(textOf(d, 3607), "10.000");
                   typeInto(d, 3610, "0");
                   EXPECT_EQ(textOf(d, 3610), "0.100");
                   SendMessage(d, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(GetDlgItem(d, 3609)));
                   EXPECT_EQ(textOf(d, 3610), "0.100");
                   click(d, 3616);
                   EXPECT_FALSE(enabled(d, 3607));
                   EXPECT_EQ(SendDlgItemMessage(d, 3601, LB_GETCOUNT, 0, 0), 0);
                   // Sends the remove command straight to the dialog, with the list empty. It must
                   // do nothing, rather than act on an entry that is gone.
                   SendMessage(d, WM_COMMAND, MAKEWPARAM(3616, BN_CLICKED), 0);
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   EXPECT_EQ(FNT_RemapTblRemap(static_cast<FontXlatPrefs*>(CFG_GetDefaults(14, 0))->remapTable, "Mono"),
                             nullptr);
                 }},
        PageCase{"pen_colour_repaints_its_swatch", kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kPensLine);
                   const LRESULT sel = SendDlgItemMessage(d, 3204, CB_GETCURSEL, 0, 0);
                   // Picks a colour other than the current one, so that the swatch has to change
                   // whatever the default is.
                   pickItem(d, 3204, sel == 1 ? 2 : 1);
                   // Read while the dialog is still open: the pick is already in the group before
                   // OK.
                   const uint32_t colour = static_cast<HpglPrefs*>(CFG_GetDefaults(7, 0))->pens[0].colour;
                   InvalidateRect(d, nullptr, TRUE);
                   plat_DriverRunUntilIdle();
                   HWND swatch = GetDlgItem(d, 3205);
                   RECT r{};
                   GetClientRect(swatch, &r);
                   std::vector<uint32_t> px(static_cast<size_t>(r.right) * r.bottom);
                   ASSERT_EQ(plat_DriverCapturePixels(swatch, px.data(), r.right, r.bottom), 0);
                   const uint32_t shown = EGF_XlatCOLOURtoGUI(colour, nullptr);
                   const uint32_t mid = px[static_cast<size_t>(r.bottom / 2) * r.right + r.right / 2];
                   // The GUI colour has red in its lowest byte, while the captured pixel has blue
                   // there, so the outer bytes are swapped. Pure red 0x0000FF is compared as
                   // 0xFF0000.
                   EXPECT_EQ(mid, ((shown & 0xFF) << 16) | (shown & 0xFF00) | ((shown >> 16) & 0xFF));
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {}},
        PageCase{"presentation_without_an_item_is_kept", "[FormattedText]\nPagePresentation=5\n" + kFiles,
                 [](HWND d, OptionsTest&) {
                   page(d, kTextLine);
                   // The list has no entry for 5 and shows "1 x 1" instead. As the user did not
                   // choose that, OK must leave the 5 in place.
                   EXPECT_EQ(textOf(d, 3551), "1 x 1");
                   click(d, 3553);
                   click(d, IDOK);
                 },
                 [](OptionsTest&) {
                   EXPECT_EQ(static_cast<FontXlatPrefs*>(CFG_GetDefaults(14, 0))->pagePresentation, 5);
                 }}),
    [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.what); });

TEST_F(OptionsTest, LoadDefaultsReadsTheGroupsAgainAndListsEachEntryOnce) {
  writeIni(fileSection(data_) + "[System]\nDPI=96\n[Font Translation]\nMono=\"Courier\", \"\", 1000, 1000\n");
  for (int g : {CFG_GROUP_SYSTEM, CFG_GROUP_FILE, CFG_GROUP_FONTXLAT}) CFG_GetDefaults(g, 1);
  Step step = [&](HWND d) {
    typeInto(d, 3030, "150");
    // Drops the typed 150 and fills the controls from the file again. The lists have to be emptied
    // first, or the remap would appear twice and the 7 presentations as 14.
    click(d, kDefaults);
    EXPECT_EQ(text(d, 3030), "96");
    EXPECT_EQ(SendDlgItemMessage(d, 3601, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(d, 3551, CB_GETCOUNT, 0, 0), 7);
    click(d, IDOK);
  };
  script("SYSTEMPREFS", &step);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(group<SystemPrefs>(CFG_GROUP_SYSTEM)->dpi, 96);
}

TEST_F(OptionsTest, ThePageListIsDrawnWithIconsAndNames) {
  Step step = [&](HWND d) {
    HWND list = GetDlgItem(d, kPageList);
    RECT r{};
    GetClientRect(list, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // One value for each pixel, row by row, so the pixel x, y is found at y times w plus x.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    plat_DriverRunUntilIdle();
    ASSERT_EQ(plat_DriverCapturePixels(list, pixels.data(), w, h), 0);
    // The first item is selected: its background is the highlight colour,
    // and the icon and the name leave other colours within it.
    const int itemHeight = static_cast<int>(SendDlgItemMessage(d, kPageList, LB_GETITEMHEIGHT, 0, 0));
    // One and a half icon heights and 3 more: icons 32 high give 51.
    EXPECT_EQ(itemHeight, 3 * GetSystemMetrics(SM_CYICON) / 2 + 3);
    int other = 0;
    // A pixel just inside the corner stands for the background; the count below takes whatever
    // differs from it as icon or text.
    const uint32_t corner = pixels[1 * w + 1];
    for (int y = 0; y < itemHeight && y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (pixels[static_cast<size_t>(y) * w + x] != corner) ++other;
    EXPECT_GT(other, 50);
    click(d, IDOK);
  };
  script("SYSTEMPREFS", &step);
  run();
}

TEST_F(OptionsTest, DialogThatCannotBeMadeAnswers2529) {
  plat_RefuseNextDialog("SYSTEMPREFS");
  // A dialog that cannot be made answers like Cancel, so callers need not tell the two apart; the
  // reason goes to the log.
  EXPECT_EQ(run(), 2529);
  EXPECT_NE(log().find("SYSTEMPREFS dialog failed"), std::string::npos);
  EXPECT_EQ(g_calls.buildMenus, 0);
}

}  // namespace

namespace {

// ---- Hand-edited groups ----

// One row: a hand-edited section and what every dialog on it must keep to.
struct BadGroup {
  const char* what;
  std::string ini;
  // Its checks are mostly upper limits and fallbacks, since the point is that bad values stay
  // within the fields and not which text they end up as.
  std::function<void(HWND)> check;  // on the options dialog, every page shown once
};

class BadGroups : public OptionsTest, public ::testing::WithParamInterface<BadGroup> {};

// Loads a damaged section, shows the pages once so that their controls are filled from it, and
// saves and cancels. The smaller dialogs then run on the same groups, and finally the groups are
// read back from whatever was written.
TEST_P(BadGroups, LoadWithinTheirFields) {
  const BadGroup& c = GetParam();
  std::string ini = c.ini;
  for (size_t at = ini.find("@DATA@"); at != std::string::npos; at = ini.find("@DATA@")) ini.replace(at, 6, data_);
  writeIni(ini);
  for (int g : {CFG_GROUP_SYSTEM, CFG_GROUP_FILE, CFG_GROUP_UTILITY, CFG_GROUP_UNITS, CFG_GROUP_FONTXLAT,
                CFG_GROUP_HPGL})
    CFG_GetDefaults(g, 1);
  Step options = [&](HWND d) {
    const int pages = static_cast<int>(SendDlgItemMessage(d, kPageList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < pages; ++i) page(d, i);
    c.check(d);
    // Save is pressed first so that the values also take the way back into the file; Cancel then
    // closes whether or not the save was refused.
    click(d, kOptSave);
    click(d, IDCANCEL);
  };
  script("SYSTEMPREFS", &options);
  EXPECT_EQ(run(), 2529);
  // The small dialogs on the same groups.
  Step cancel = [](HWND d) { click(d, IDCANCEL); };
  GuiRef g = owner();
  script("LocalePrefs", &cancel);
  EXPECT_EQ(DLG_LocalePrefsDialog(&g), 0);
  script("CROPPREFS", &cancel);
  EXPECT_EQ(DLG_CropPref(&g), 0);
  script("FILEPREFS", &cancel);
  EXPECT_EQ(DLG_FilePrefs(&g), 0);
  FontXlatPrefs record{};
  // The font dialog works on a copy of the table, which this test owns and destroys after the
  // dialog has returned.
  record.remapTable = FNT_RemapTblDuplicate(static_cast<FontXlatPrefs*>(CFG_GetDefaults(14, 0))->remapTable);
  Step font = [](HWND d) {
    const LRESULT n = SendDlgItemMessage(d, 3601, LB_GETCOUNT, 0, 0);
    // Selects the faces one after another, so that the controls are loaded once from each entry.
    for (LRESULT i = 0; i < n; ++i) {
      SendDlgItemMessage(d, 3601, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      notify(d, 3601, LBN_SELCHANGE);
    }
    click(d, IDCANCEL);
  };
  script("FONTPREFS", &font);
  EXPECT_EQ(DLG_FontPrefs(&g, &record, 0), 0);
  FNT_RemapTblDestroy(record.remapTable);
  // Whatever was saved reads back.
  plat_ProfileFlush();
  for (int gr : {CFG_GROUP_SYSTEM, CFG_GROUP_FILE, CFG_GROUP_UTILITY, CFG_GROUP_UNITS, CFG_GROUP_FONTXLAT,
                 CFG_GROUP_HPGL})
    EXPECT_NE(CFG_GetDefaults(gr, 1), nullptr);
}

// Makes n remap lines with different face names, so that none replaces another and the list is as
// long as the section.
std::string remapKeys(int n) {
  std::string s = "[Font Translation]\n";
  for (int i = 0; i < n; ++i) s += "Face" + std::to_string(i) + "=\"Courier\", \"bold\", 1000, 1000\n";
  return s;
}

const std::string kBadFiles = "[File]\nDocument Dir=@DATA@\nSymbol Dir=@DATA@\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadGroups,
    ::testing::Values(
        BadGroup{"system_group_out_of_range",
                 kBadFiles + "[System]\nView Mode=7\nOpt Mode=-1\nDPI=-5\nNew Layer Type=99\nPreview Image Size=x\n",
                 [](HWND d) {
                   EXPECT_EQ(IsDlgButtonChecked(d, 3002), BST_UNCHECKED);
                   // A layer kind of 99 matches no entry, so nothing is selected rather than a
                   // wrong kind.
                   EXPECT_EQ(SendDlgItemMessage(d, 3029, CB_GETCURSEL, 0, 0), -1);
                 }},
        BadGroup{"file_group_overlong_and_wildcards",
                 "[File]\nDocument Dir=/" + std::string(400, 'd') + "\nSet Exts=*.* ??? " + std::string(60, 'x') +
                     "\nOpen Mode=77\nOutput Raster Format=-3\nDoc Output Ext=abcdefgh\n",
                 [](HWND d) {
                   // The path has 401 characters with its slash, and the extension list is
                   // overlong too. What the fields show must be cut to 255 and 32.
                   EXPECT_LE(textOf(d, 3105).size(), 255u);
                   EXPECT_LE(textOf(d, 3051).size(), 32u);
                   EXPECT_EQ(IsDlgButtonChecked(d, 3138), BST_CHECKED);
                 }},
        BadGroup{"pens_with_unknown_units_and_nan_widths",
                 kBadFiles + "[HPGL]\nPen 1=255 0 0, furlong, nan\nPen 2=1 2 3, 99, -4\nResolution=-1\n",
                 [](HWND d) { EXPECT_LE(textOf(d, 3202).size(), 80u); }},
        BadGroup{"text_group_overlong_and_unknown_presentation",
                 kBadFiles + "[FormattedText]\nPagePresentation=99\nAscii Template=" + std::string(700, 't') + "\n" +
                     remapKeys(60),
                 [](HWND d) {
                   EXPECT_EQ(textOf(d, 3551), "1 x 1");
                   EXPECT_LE(textOf(d, 3555).size(), 513u);
                   // The 60 faces are an upper limit here: entries may be dropped, but none may be
                   // invented.
                   EXPECT_LE(SendDlgItemMessage(d, 3601, LB_GETCOUNT, 0, 0), 60);
                 }},
        BadGroup{"crop_sizes_overlong_nan_negative_and_unknown_units",
                 kBadFiles + "[Utilities]\nCrop Size 0=" + std::string(40, 'n') +
                     ", in, 5, 7\nCrop Size 3=B, furlong, nan, 2\nCrop Size 19=C, cm, -4, inf\n",
                 [](HWND d) {
                   const LRESULT n = SendDlgItemMessage(d, 3656, LB_GETCOUNT, 0, 0);
                   // The file also names slot 19, beyond the 18 there are. The 40 letters of the
                   // first name must come out as 24 at most.
                   EXPECT_LE(n, 18);
                   for (LRESULT i = 0; i < n; ++i)
                     EXPECT_LE(SendDlgItemMessage(d, 3656, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0), 24);
                 }},
        BadGroup{"units_group_unknown_system_and_overlong_names",
                 kBadFiles + "[Locale]\nUnits=9\nCustom1=\"" + std::string(50, 'u') +
                     "\", 77, nan\nCustom2=\"x\", 3, -1\n",
                 [](HWND d) {
                   // Units 9 is no known system, so the combo stays without a selection.
                   EXPECT_EQ(SendDlgItemMessage(d, 3701, CB_GETCURSEL, 0, 0), -1);
                   EXPECT_LE(textOf(d, 3704).size(), 19u);
                 }}),
    [](const ::testing::TestParamInfo<BadGroup>& i) { return std::string(i.param.what); });

}  // namespace
