// The locale, crop format, file-open extension, formatted-text and vector
// pen preference dialogs through dialog scripts, with the initialisation
// file read back by crudini and Python's configparser; the extension and
// integer checks as tables of texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "prefs_fixture.h"
#include "reset_all.h"

using namespace tarvex::test;

namespace {

// ---- Locale ----

constexpr int kSystems = 3701, kLocaleSave = 3730, kLocaleReload = 3731;
// The first custom unit's name and size fields. The combo with its base unit has the number after
// the size field, so the tests reach it as kSize1 + 1.
constexpr int kName1 = 3704, kSize1 = 3707;

// Save and Cancel act on different stores. Memory goes from 2 to 1 with the pick and back to 2
// with Cancel, while the file takes the 1 at Save and Cancel does not write the 2 back.
TEST_F(PrefsDialogsTest, LocaleCancelAfterSaveRestoresMemoryButTheFileKeepsTheSave) {
  TARVEX_REQUIRE_TOOL("crudini");
  writeIni("[Locale]\nUnits=2\n");
  // Proves that the 2 came in from the file before the dialog opens; otherwise the same check
  // after Cancel would show nothing about restoring.
  ASSERT_EQ(unitsPrefs()->units, 2);
  Step step = [&](HWND d) {
    EXPECT_EQ(text(d, kSystems), "Standard");
    pickItem(d, kSystems, 1);
    click(d, kLocaleSave);
    click(d, IDCANCEL);
  };
  script("LocalePrefs", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_LocalePrefsDialog(&g), 0);
  EXPECT_EQ(unitsPrefs()->units, 2);
  // The tools run as processes of their own and see just what is on disk, so the profile is
  // flushed before they read.
  plat_ProfileFlush();
  EXPECT_EQ(crudini("Locale", "Units"), "1");
  EXPECT_EQ(configparser("Locale", "Units"), "1");
}

// The comparison is byte for byte, so it also catches a rewrite with equal values. The remark line
// is there because a section written afresh could easily lose or move it.
TEST_F(PrefsDialogsTest, LocaleOkWithoutChangeLeavesTheFileAlone) {
  TARVEX_REQUIRE_TOOL("cmp");
  writeIni("[Locale]\nUnits=0\n; a remark\n");
  const std::string copy = dir_ / "before.ini";
  // The copy has to be taken before the dialog runs, as it is what cmp holds the file against
  // afterwards.
  std::ofstream(copy, std::ios::binary) << readFile(dir_ / "TARVEX.INI");
  Step step = [&](HWND d) { click(d, IDOK); };
  script("LocalePrefs", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_LocalePrefsDialog(&g), 0);
  plat_ProfileFlush();
  EXPECT_EQ(runTool({"cmp", copy, ini()}).status, 0);
}

// A pick goes into memory at once, before OK. Reload fetches the 0 from the file again and shows
// its name in the combo, so OK finds no difference to write.
TEST_F(PrefsDialogsTest, LocaleReloadDiscardsEditsSoOkWritesNothing) {
  writeIni("[Locale]\nUnits=0\n");
  const std::string before = readFile(dir_ / "TARVEX.INI");
  Step step = [&](HWND d) {
    pickItem(d, kSystems, 1);
    EXPECT_EQ(unitsPrefs()->units, 1);
    click(d, kLocaleReload);
    EXPECT_EQ(unitsPrefs()->units, 0);
    EXPECT_EQ(text(d, kSystems), "Metrisch");
    click(d, IDOK);
  };
  script("LocalePrefs", &step);
  GuiRef g = owner();
  DLG_LocalePrefsDialog(&g);
  plat_ProfileFlush();
  EXPECT_EQ(readFile(dir_ / "TARVEX.INI"), before);
}

TEST_F(PrefsDialogsTest, LocaleNamedCustomUnitIsOfferedByLaterDialogs) {
  writeIni("[Locale]\nUnits=0\n");
  Step step = [&](HWND d) {
    EXPECT_EQ(text(d, kName1), "");
    typeInto(d, kName1, "Spanne");
    // The base unit is looked up by its text, so the test does not depend on the order of the
    // lines in the combo.
    pickItem(d, kSize1 + 1, itemIndex(d, kSize1 + 1, "cm"));
    typeInto(d, kSize1, "20");
    click(d, IDOK);
  };
  script("LocalePrefs", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_LocalePrefsDialog(&g), 0);
  EXPECT_STREQ(unitsPrefs()->custom[0].name, "Spanne");
  const uint32_t base = unitsPrefs()->custom[0].baseUnit;
  const double factor = unitsPrefs()->custom[0].factor;
  // One "Spanne" is 20 cm: the unit picked is kept as the base and the typed number as the factor,
  // without a conversion to inch.
  EXPECT_EQ(base, static_cast<uint32_t>(MPL_UNIT_CM));
  EXPECT_DOUBLE_EQ(factor, 20.0);
  // The crop dialog's unit lists include the custom units.
  Step later = [&](HWND d) {
    // 3663 is kCropWidth + 1, the combo with the width's unit. CB_FINDSTRINGEXACT answers -1 for a
    // text it lacks, so 0 or more means the new unit is offered.
    EXPECT_GE(itemIndex(d, 3663, "Spanne"), 0);
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &later);
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

TEST_F(PrefsDialogsTest, LocaleHandEditedGroupLoadsWithinItsFields) {
  // An unknown system, an overlong name and a NaN size.
  writeIni("[Locale]\nUnits=7\nCustom1=\"" + std::string(60, 'x') + "\", 3, nan\n");
  Step step = [&](HWND d) {
    // -1 is CB_ERR: for Units=7 no line is selected, rather than some other system being shown.
    // Below, the name of 60 characters comes out with at most 19.
    EXPECT_EQ(SendDlgItemMessage(d, kSystems, CB_GETCURSEL, 0, 0), -1);
    EXPECT_LE(text(d, kName1).size(), 19u);
    click(d, IDCANCEL);
  };
  script("LocalePrefs", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_LocalePrefsDialog(&g), 0);
}

// No script is set, as no dialog comes up to run it. The caller tells this failure from a closed
// dialog by 2529 in place of 0, and the log names the template.
TEST_F(PrefsDialogsTest, LocaleDialogThatCannotBeMadeAnswers2529) {
  plat_RefuseNextDialog("LocalePrefs");
  GuiRef g = owner();
  EXPECT_EQ(DLG_LocalePrefsDialog(&g), 2529);
  EXPECT_NE(log().find("LocalePrefs"), std::string::npos);
}

// ---- Crop formats ----

constexpr int kCropSave = 3650, kCropReload = 3651, kCropClear = 3652, kCropDelete = 3653, kCropStandard = 3654;
// The combo with the unit of the width is kCropWidth + 1.
constexpr int kCropList = 3656, kCropName = 3659, kCropWidth = 3662, kCropHeight = 3666;

// A crop size key as the group writes it, under the metric system.
std::string cropKey(int i, const std::string& name, const char* unit, const char* x, const char* y) {
  // cropKey(0, "Alpha", "in", "5", "7") gives the line "Crop Size 0=Alpha, in, 5, 7". Sizes are
  // passed as text so that a test can write exactly the digits or sign it wants in the file.
  return "Crop Size " + std::to_string(i) + "=" + name + ", " + unit + ", " + x + ", " + y + "\n";
}
// It ends inside [Utilities], so keys appended with cropKey land in that section. Units=0 fixes
// the metric system, on which the expected texts and conversions in cm rest.
const std::string kCropSection = "[Locale]\nUnits=0\n[Utilities]\n";

// The fields of a written crop entry: name, unit, width, height.
std::vector<std::string> cropFields(const std::string& value) {
  // Splits at each comma and drops the blanks before a field, not those after it: "A4, in, 9.8,
  // 11.7" gives "A4", "in", "9.8" and "11.7". A name with a comma in it would give an extra field.
  std::vector<std::string> out;
  std::istringstream in(value);
  std::string f;
  while (std::getline(in, f, ',')) {
    while (!f.empty() && f.front() == ' ') f.erase(0, 1);
    out.push_back(f);
  }
  return out;
}

// Sizes are shown in cm but stored in inch, whatever was edited. The height is not touched, yet it
// is converted along with the width.
TEST_F(PrefsDialogsTest, CropA4SavedWithAWiderWidthIsStoredInInch) {
  TARVEX_REQUIRE_TOOL("crudini");
  writeIni(kCropSection);
  std::string a4;
  Step step = [&](HWND d) {
    click(d, kCropStandard);
    const std::vector<std::string> lines = listLines(d, kCropList);
    // A fatal check inside the step leaves just the lambda, not the test. The check on a4 after
    // the dialog therefore has to stand on its own.
    ASSERT_EQ(lines.size(), 11u);
    SendDlgItemMessage(d, kCropList, LB_SETCURSEL, 9, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the notification is sent by hand.
    // Without it the editor would not take over the selected format.
    notify(d, kCropList, LBN_SELCHANGE);
    EXPECT_EQ(text(d, kCropName), "A4");
    EXPECT_EQ(text(d, kCropWidth), "21");
    EXPECT_EQ(text(d, kCropHeight), "29.7");
    EXPECT_EQ(text(d, kCropWidth + 1), "cm");
    typeInto(d, kCropWidth, "25");
    click(d, kCropSave);
    EXPECT_EQ(plat_MessageBoxCount(), 0);
    // Save clears the editor; the file holds the group as saved.
    EXPECT_EQ(text(d, kCropName), "");
    plat_ProfileFlush();
    // The entry's number is not assumed: keys 0 to 19 are tried until one begins with "A4,". The
    // comma keeps a longer name that starts with A4 from matching.
    for (int i = 0; i < 20 && a4.empty(); ++i) {
      const std::string v = crudini("Utilities", ("Crop Size " + std::to_string(i)).c_str());
      if (v.rfind("A4,", 0) == 0) a4 = v;
    }
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
  ASSERT_FALSE(a4.empty()) << readFile(dir_ / "TARVEX.INI");
  const std::vector<std::string> n = cropFields(a4);
  ASSERT_EQ(n.size(), 4u) << a4;
  // The unit's text is turned back into its number, so the test does not depend on how the file
  // spells inch.
  EXPECT_EQ(MPL_XlatSTRtoUNITS(n[1].c_str()), static_cast<uint32_t>(MPL_UNIT_INCH)) << a4;
  // 25 / 2.54 = 9.84252 and 29.7 / 2.54 = 11.69291; the tolerance leaves room for the digits the
  // file rounds away.
  EXPECT_NEAR(std::stod(n[2]), 9.8425, 1e-4);
  EXPECT_NEAR(std::stod(n[3]), 11.6929, 1e-4);
}

// Counts the calls of the menu service. It outlives a test, so the test that reads it sets it to 0
// first.
int g_menusBuilt = 0;
int32_t countMenus() {
  ++g_menusBuilt;
  return 0;
}
void noRefresh(void*) {}

// Save empties the editor, and OK refuses an empty editor with MSG_CROP_INCOMPLETE. Selecting the
// saved line again fills the editor, so OK can take the format and close.
TEST_F(PrefsDialogsTest, CropOkAfterSaveTakesTheSelectedFormatAgain) {
  g_menusBuilt = 0;
  DlgPrefsServices services{countMenus, noRefresh, nullptr};
  dlg_SetPrefsServices(&services);
  writeIni(kCropSection + cropKey(0, "Alpha", "in", "5", "7"));
  // The 1 has the group read again, so that memory holds the "Alpha" just written to the file when
  // the dialog opens.
  utility(1);
  Step step = [&](HWND d) {
    typeInto(d, kCropWidth, "30");
    click(d, kCropSave);
    SendDlgItemMessage(d, kCropList, LB_SETCURSEL, 0, 0);
    notify(d, kCropList, LBN_SELCHANGE);
    click(d, IDOK);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
  EXPECT_STREQ(utility()->cropSizes[0].name, "Alpha");
  const double x = utility()->cropSizes[0].x;
  // The entry was written in inch, but the editor works in cm under Units=0: the typed 30 is
  // stored as 30 / 2.54, about 11.81 inch.
  EXPECT_NEAR(x, 30 / 2.54, 1e-9);
  // OK leaves the group marked as changed, even after the Save inside the dialog.
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_UTILITY, 0u);
  // One rebuild for the whole dialog: Save and the selection do not add calls of their own.
  EXPECT_EQ(g_menusBuilt, 1);
  // Cancel rebuilds nothing.
  Step cancel = [](HWND d) { click(d, IDCANCEL); };
  script("CROPPREFS", &cancel);
  EXPECT_EQ(DLG_CropPref(&g), 0);
  EXPECT_EQ(g_menusBuilt, 1);
  // services is a local of this test, so its registration is taken back before the test returns.
  dlg_SetPrefsServices(nullptr);
}

// A size from the file can be negative where a typed one cannot, so Save meets the -2 itself and
// answers MSG_CROP_BAD_SIZE. A typed -2 ends as MSG_CROP_INCOMPLETE, as the table of refusals
// shows.
TEST_F(PrefsDialogsTest, CropHandEditedNegativeSizeIsRefusedWith2414) {
  writeIni(kCropSection + cropKey(0, "Neg", "in", "-2", "3"));
  utility(1);
  Step step = [&](HWND d) {
    click(d, kCropSave);
    char expected[512] = {};
    // The expected text is loaded by its number, so a change of wording in the string table does
    // not break the test.
    MSG_LoadString(MSG_CROP_BAD_SIZE, expected, sizeof expected);
    ASSERT_NE(plat_LastMessageBoxText(0), nullptr);
    EXPECT_STREQ(plat_LastMessageBoxText(0), expected);
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

TEST_F(PrefsDialogsTest, CropStandardThenCancelLeavesTheGroupAndItsSectionAsOpened) {
  TARVEX_REQUIRE_TOOL("crudini");
  writeIni(kCropSection + cropKey(0, "Mine", "in", "5", "7"));
  ASSERT_STREQ(utility(1)->cropSizes[0].name, "Mine");
  // A copy of the whole record, not a pointer, since utility() gives the live group that the
  // dialog edits. The memcmp below then covers the other fields as well as the formats.
  const UtilityPrefs before = *utility();
  Step step = [&](HWND d) {
    click(d, kCropStandard);
    EXPECT_EQ(listLines(d, kCropList).size(), 11u);
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
  EXPECT_EQ(std::memcmp(utility(), &before, sizeof before), 0);
  plat_ProfileFlush();
  EXPECT_EQ(crudini("Utilities", "Crop Size 0").rfind("Mine,", 0), 0u);
  // The standard list has 11 lines, so had it reached the file, key 1 would be there too.
  EXPECT_EQ(crudini("Utilities", "Crop Size 1"), "");
  EXPECT_NE(configparser("Utilities", "Crop Size 0").find("Mine"), std::string::npos);
}

// Slots 2, 5 and 9 move to 0, 1 and 2. The order is that of the slots, not of the names, which is
// why "B" comes before "A". The move is already done in memory while the dialog is open.
TEST_F(PrefsDialogsTest, CropScatteredEntriesAreShownAndKeptPacked) {
  writeIni(kCropSection + cropKey(2, "B", "in", "1", "2") + cropKey(5, "A", "cm", "3", "4") +
           cropKey(9, "C", "in", "5", "6"));
  utility(1);
  Step step = [&](HWND d) {
    EXPECT_EQ(listLines(d, kCropList), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_STREQ(utility()->cropSizes[0].name, "B");
    EXPECT_STREQ(utility()->cropSizes[1].name, "A");
    EXPECT_STREQ(utility()->cropSizes[2].name, "C");
    // The slot after the last packed entry has an empty name, which marks it as free.
    EXPECT_EQ(utility()->cropSizes[3].name[0], '\0');
    click(d, IDOK);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

// Each row: what is typed into the editor before "&Speichern", the message
// expected (0: stored) and the lines of the list afterwards.
struct CropCase {
  const char* what;
  const char* name;
  const char* width;
  const char* height;
  uint32_t message;
  std::vector<std::string> lines;
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base.
class CropRefusals : public PrefsDialogsTest, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropRefusals, SaveChecksTheEditor) {
  const CropCase& c = GetParam();
  writeIni(kCropSection + cropKey(0, "Alpha", "in", "5", "7"));
  utility(1);
  Step step = [&](HWND d) {
    // The dialog opens with "Alpha" in the editor. Clearing first makes each row depend on nothing
    // but its own three texts.
    click(d, kCropClear);
    typeInto(d, kCropName, c.name);
    typeInto(d, kCropWidth, c.width);
    typeInto(d, kCropHeight, c.height);
    // The count is compared with its value just before Save, so the check concerns this one click.
    const int before = plat_MessageBoxCount();
    click(d, kCropSave);
    if (c.message == 0) {
      EXPECT_EQ(plat_MessageBoxCount(), before);
    } else {
      ASSERT_EQ(plat_MessageBoxCount(), before + 1);
      char expected[512] = {};
      MSG_LoadString(c.message, expected, sizeof expected);
      EXPECT_STREQ(plat_LastMessageBoxText(0), expected);
      // A refusal leaves the typed name in place, so that the user can correct it; the list below
      // stays as it was.
      EXPECT_EQ(text(d, kCropName), c.name);
    }
    EXPECT_EQ(listLines(d, kCropList), c.lines);
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

// Names are told apart by case: "alpha" is added beside "Alpha", while "Alpha" replaces the
// existing line. A name of blanks counts as no name, and a size of 0 as no size.
INSTANTIATE_TEST_SUITE_P(
    Table, CropRefusals,
    ::testing::Values(CropCase{"added", "Beta", "2", "3", 0, {"Alpha", "Beta"}},
                      CropCase{"case counts", "alpha", "2", "3", 0, {"Alpha", "alpha"}},
                      CropCase{"replaced", "Alpha", "2", "3", 0, {"Alpha"}},
                      CropCase{"blank name", "   ", "2", "3", MSG_CROP_INCOMPLETE, {"Alpha"}},
                      CropCase{"zero width", "Beta", "0", "3", MSG_CROP_INCOMPLETE, {"Alpha"}},
                      // The field keeps a typed negative width at its minimum, 0.
                      CropCase{"negative width", "Beta", "-2", "3", MSG_CROP_INCOMPLETE, {"Alpha"}}),
    [](const ::testing::TestParamInfo<CropCase>& i) {
      // Test names in googletest may hold letters, digits and underscores, so the blanks of the
      // label are replaced.
      std::string n = i.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// The limit is tested on the number of formats present, not on the number after saving. F0 stands
// in the editor from the start and would merely be changed, yet with eighteen entries Save answers
// MSG_CROP_TOO_MANY.
TEST_F(PrefsDialogsTest, CropWithEighteenFormatsRefusesEvenAChangeOfAnExistingOne) {
  std::string keys = kCropSection;
  for (int i = 0; i < 18; ++i) keys += cropKey(i, "F" + std::to_string(i), "in", "1", "1");
  writeIni(keys);
  utility(1);
  Step step = [&](HWND d) {
    EXPECT_EQ(listLines(d, kCropList).size(), 18u);
    typeInto(d, kCropWidth, "2");
    click(d, kCropSave);
    ASSERT_GE(plat_MessageBoxCount(), 1);
    char expected[512] = {};
    MSG_LoadString(MSG_CROP_TOO_MANY, expected, sizeof expected);
    EXPECT_STREQ(plat_LastMessageBoxText(0), expected);
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

TEST_F(PrefsDialogsTest, CropOkAfterClearingStaysOpenWithMessage2411) {
  writeIni(kCropSection + cropKey(0, "Alpha", "in", "5", "7"));
  utility(1);
  Step step = [&](HWND d) {
    click(d, kCropClear);
    click(d, IDOK);
    EXPECT_TRUE(IsWindow(d));
    char expected[512] = {};
    MSG_LoadString(MSG_CROP_INCOMPLETE, expected, sizeof expected);
    EXPECT_STREQ(plat_LastMessageBoxText(0), expected);
    // The refused OK leaves the modal dialog running, so the step has to close it for DLG_CropPref
    // to return.
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

// Delete is enabled as long as the list has a line. Deleting changes memory and not the file, so
// Reload can bring "Alpha" back and the button with it.
TEST_F(PrefsDialogsTest, CropDeletingTheOnlyFormatDisablesDelete) {
  writeIni(kCropSection + cropKey(0, "Alpha", "in", "5", "7"));
  utility(1);
  Step step = [&](HWND d) {
    EXPECT_TRUE(enabled(d, kCropDelete));
    click(d, kCropDelete);
    EXPECT_TRUE(listLines(d, kCropList).empty());
    EXPECT_FALSE(enabled(d, kCropDelete));
    click(d, kCropReload);
    EXPECT_EQ(listLines(d, kCropList), (std::vector<std::string>{"Alpha"}));
    EXPECT_TRUE(enabled(d, kCropDelete));
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

TEST_F(PrefsDialogsTest, CropNameEditTakesAtMostTheFieldsCharacters) {
  writeIni(kCropSection + cropKey(0, "Alpha", "in", "5", "7"));
  utility(1);
  Step step = [&](HWND d) {
    // The same 24 characters to which dlg_PackCropFormats cuts an overlong name.
    EXPECT_EQ(SendDlgItemMessage(d, kCropName, EM_GETLIMITTEXT, 0, 0), 24);
    click(d, IDCANCEL);
  };
  script("CROPPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 0);
}

TEST_F(PrefsDialogsTest, CropDialogThatCannotBeMadeAnswers2529) {
  plat_RefuseNextDialog("CROPPREFS");
  GuiRef g = owner();
  EXPECT_EQ(DLG_CropPref(&g), 2529);
  EXPECT_NE(log().find("CROPPREFS"), std::string::npos);
}

// Packing looks at the names alone: entry 7 has a size of -1 and a NaN but still counts, which
// gives 2. Slots 3 and 7 move to 0 and 1, and those from 2 to 17 end up empty.
TEST(CropPacking, NamedEntriesMoveToTheFrontAndOverlongNamesAreCut) {
  CropSize e[20] = {};
  std::memset(e[3].name, 'x', sizeof e[3].name);  // no terminator
  std::strcpy(e[7].name, "B");
  e[7].x = -1;
  e[7].y = std::nan("");
  // Slot 19 lies past the eighteen that are packed, so its name is neither counted nor moved.
  std::strcpy(e[19].name, "beyond the eighteen");
  EXPECT_EQ(dlg_PackCropFormats(e), 2);
  EXPECT_EQ(std::string(e[0].name), std::string(24, 'x'));
  EXPECT_STREQ(e[1].name, "B");
  for (int i = 2; i < 18; ++i) EXPECT_EQ(e[i].name[0], '\0') << i;
  EXPECT_STREQ(e[19].name, "beyond the eighteen");
  EXPECT_EQ(dlg_PackCropFormats(nullptr), 0);
}

// ---- The extension and integer checks ----

struct ExtCase {
  const char* text;
  // 1 takes a single plain extension, 0 a list separated by blanks in which * and ? are allowed.
  int single;
  int32_t status;
  const char* result;  // or the refused part for 2396
};

class ExtensionCheck : public tarvex::test::ProcessTestWithParam<ExtCase> {};

TEST_P(ExtensionCheck, Text) {
  const ExtCase& c = GetParam();
  char out[33] = {}, part[40] = {};
  EXPECT_EQ(dlg_CheckExtensionText(c.text, c.single, out, sizeof out, part, sizeof part), c.status) << c.text;
  // The output is compared just for accepted texts and the refused part just for MSG_EXT_INVALID;
  // for the other messages the status alone counts.
  if (c.status == 0) EXPECT_STREQ(out, c.result);
  if (c.status == MSG_EXT_INVALID) EXPECT_STREQ(part, c.result);
}

// With a single extension the leading dot counts among the three characters: ".ti" passes as "ti",
// ".tif" is refused. In a list the dot is dropped first, so ".cal" gives "cal", and runs of blanks
// shrink to one. Of the nineteen letters a to s the first sixteen are kept, with status 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtensionCheck,
    ::testing::Values(ExtCase{"tif", 1, 0, "tif"}, ExtCase{".tif", 1, MSG_EXT_INVALID, ".tif"},
                      ExtCase{".ti", 1, 0, "ti"},
                      ExtCase{"tiff", 1, MSG_EXT_INVALID, "tiff"}, ExtCase{"tif jpg", 1, MSG_EXT_ONLY_ONE, ""},
                      ExtCase{"t?f", 1, MSG_EXT_INVALID, "t?f"}, ExtCase{"*", 1, MSG_EXT_INVALID, "*"},
                      ExtCase{"a.b", 1, MSG_EXT_INVALID, "a.b"}, ExtCase{"", 1, MSG_EXT_MISSING, ""},
                      ExtCase{"   ", 0, MSG_EXT_MISSING, ""}, ExtCase{"doc  tif .cal", 0, 0, "doc tif cal"},
                      ExtCase{"*.tif ?", 0, 0, "*.tif ?"}, ExtCase{"a.tiff", 0, MSG_EXT_INVALID, "a.tiff"},
                      ExtCase{"abcd", 0, MSG_EXT_INVALID, "abcd"},
                      ExtCase{"a b c d e f g h i j k l m n o p q r s", 0, 0, "a b c d e f g h i j k l m n o p"}));

// Two bytes hold one character and the terminator, so "tif" comes out as "t". The cut does not
// change the status: it follows from the text, not from the room in the buffers.
TEST(ExtensionCheckLimits, NullTextAndSmallOutputsStayWithinTheirBytes) {
  char out[2] = {'x', 'x'}, part[2] = {'x', 'x'};
  EXPECT_EQ(dlg_CheckExtensionText(nullptr, 0, out, sizeof out, part, sizeof part), MSG_EXT_MISSING);
  EXPECT_EQ(dlg_CheckExtensionText("tif", 1, out, sizeof out, part, sizeof part), 0);
  EXPECT_STREQ(out, "t");
  EXPECT_EQ(dlg_CheckExtensionText("tiffx", 1, out, sizeof out, part, sizeof part), MSG_EXT_INVALID);
  EXPECT_STREQ(part, "t");
}

struct IntCase {
  const char* text;
  int32_t ok;
  int32_t value;
};
class IntegerCheck : public tarvex::test::ProcessTestWithParam<IntCase> {};
TEST_P(IntegerCheck, Text) {
  // No row expects -7, so an accepted text that left the output unwritten would fail.
  int32_t v = -7;
  EXPECT_EQ(dlg_CheckIntegerText(GetParam().text, &v), GetParam().ok) << GetParam().text;
  if (GetParam().ok) EXPECT_EQ(v, GetParam().value);
}
// Blanks and tabs around the number and one sign are accepted. Anything else after the digits
// refuses the whole text, so "12a" does not pass as 12, and a number beyond 32 bits is refused
// rather than clipped.
INSTANTIATE_TEST_SUITE_P(Table, IntegerCheck,
                         ::testing::Values(IntCase{"12 ", 1, 12}, IntCase{"  -3\t", 1, -3}, IntCase{"+4", 1, 4},
                                           IntCase{"12a", 0, 0}, IntCase{"", 0, 0}, IntCase{"  ", 0, 0},
                                           IntCase{"-", 0, 0}, IntCase{"1 2", 0, 0},
                                           IntCase{"99999999999", 0, 0}, IntCase{"0x10", 0, 0}));

// ---- File-open extensions, formatted text, vector pens ----

constexpr int kSetsEdit = 3051, kDocsEdit = 3053, kOverlayLabel = 3054, kOverlayEdit = 3055;

// The 0 asks for the group as it stands in memory, without reading it again, so what a test copies
// into it beforehand is what the dialog gets.
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }

// With both switches off the row stays visible but empty and disabled. An empty row that was
// checked would bring up a message, so the count of 0 shows it was passed over, and "ovl" shows
// that the empty text was not stored.
TEST_F(PrefsDialogsTest, ExtensionsRowWithItsSwitchOffIsNeitherCheckedNorWritten) {
  FilePrefs* f = filePrefs();
  std::strcpy(f->overlayExts, "ovl");
  CFG_UIsetConfigure(35, 0);
  CFG_UIsetConfigure(32, 0);
  Step step = [&](HWND d) {
    EXPECT_EQ(text(d, kOverlayEdit), "");
    EXPECT_FALSE(enabled(d, kOverlayEdit));
    EXPECT_FALSE(enabled(d, kOverlayLabel));
    typeInto(d, kSetsEdit, "set .st");
    click(d, IDOK);
  };
  script("FileExts", &step);
  EXPECT_EQ(dlg_InputExtsDialog(frame_, f), 1);
  // The check stores its tidied text, not the typed one: "set .st" loses its dot.
  EXPECT_STREQ(f->setExts, "set st");
  EXPECT_STREQ(f->overlayExts, "ovl");
  EXPECT_EQ(plat_MessageBoxCount(), 0);
}

// Switch 35 turns the row off, and switch 32 decides how that looks: 0 greys it, 1 hides the edit
// together with its label. The other rows stay.
TEST_F(PrefsDialogsTest, ExtensionsRowWithItsSwitchOffIsHiddenUnderSwitch32) {
  CFG_UIsetConfigure(35, 0);
  CFG_UIsetConfigure(32, 1);
  Step step = [&](HWND d) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kOverlayEdit)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kOverlayLabel)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kSetsEdit)));
    click(d, IDCANCEL);
  };
  script("FileExts", &step);
  EXPECT_EQ(dlg_InputExtsDialog(frame_, filePrefs()), 0);
}

TEST_F(PrefsDialogsTest, ExtensionsOkWithoutTypingAnswers0) {
  FilePrefs* f = filePrefs();
  Step step = [&](HWND d) {
    // 31 characters are just enough for sixteen extensions of one letter with a blank between
    // them.
    EXPECT_EQ(SendDlgItemMessage(d, kDocsEdit, EM_GETLIMITTEXT, 0, 0), 31);
    click(d, IDOK);
  };
  script("FileExts", &step);
  EXPECT_EQ(dlg_InputExtsDialog(frame_, f), 0);
}

// The rows are stored together or not at all: "abc" is valid, but the refused document row keeps
// it out of the record too. The message names the row and just the refused part, "tiff", not
// "doc".
TEST_F(PrefsDialogsTest, ExtensionsRefusedRowLeavesEveryRowAsItWas) {
  FilePrefs* f = filePrefs();
  const FilePrefs before = *f;
  Step step = [&](HWND d) {
    typeInto(d, kSetsEdit, "abc");
    typeInto(d, kDocsEdit, "doc tiff");
    click(d, IDOK);
    EXPECT_TRUE(IsWindow(d));
    char expected[512] = {};
    std::snprintf(expected, sizeof expected, "Ungültige %s Extension '%s'.", "Document", "tiff");
    ASSERT_NE(plat_LastMessageBoxText(0), nullptr);
    EXPECT_STREQ(plat_LastMessageBoxText(0), expected);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kDocsEdit));
    EXPECT_STREQ(filePrefs()->setExts, before.setExts);
    click(d, IDCANCEL);
  };
  script("FileExts", &step);
  // After typing the answer is 1 even though Cancel left the record as it was; 0 is the answer
  // when nothing was typed.
  EXPECT_EQ(dlg_InputExtsDialog(frame_, f), 1);
  EXPECT_STREQ(f->setExts, before.setExts);
  EXPECT_STREQ(f->docExts, before.docExts);
}

constexpr int kPresentation = 3551, kBorders = 3553, kTemplate = 3555, kPrefsBrowse = 3556;

FontXlatPrefs* ftextPrefs() { return static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0)); }

// 5 matches no line, so the combo shows its first, "1 x 1". OK without a pick must not store what
// is shown: the 5 stays and the answer is 0.
TEST_F(PrefsDialogsTest, FormattedTextPresentationWithoutAnItemSelectsTheFirstAndKeepsItsValue) {
  FontXlatPrefs r = *ftextPrefs();
  // The copy took over the group's pointer as well; clearing it keeps r apart from the group's
  // table.
  r.remapTable = nullptr;
  for (const auto& [stored, shown] : std::vector<std::pair<int16_t, std::string>>{{16, "4 x 4"}, {5, "1 x 1"}}) {
    r.pagePresentation = stored;
    // A structured binding cannot be captured directly by a C++17 lambda, so shown is copied into
    // a variable of the lambda's own.
    Step step = [&, shown = shown](HWND d) {
      EXPECT_EQ(text(d, kPresentation), shown);
      click(d, IDOK);
    };
    script("FTEXTPREFS", &step);
    GuiRef g = owner();
    EXPECT_EQ(DLG_FtextPrefs(&g, &r), 0);
    EXPECT_EQ(r.pagePresentation, stored);
  }
}

TEST_F(PrefsDialogsTest, FormattedTextBordersClickedTwiceKeepTheValueButAnswerChanged) {
  FontXlatPrefs r{};
  r.borders = 1;
  r.pagePresentation = 1;
  Step step = [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, kBorders), BST_CHECKED);
    click(d, kBorders);
    click(d, kBorders);
    pickItem(d, kPresentation, 3);
    click(d, IDOK);
  };
  script("FTEXTPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_FtextPrefs(&g, &r), 1);
  EXPECT_EQ(r.borders, 1);
  // The stored value is not the index of the line: item 3 is kept as 4.
  EXPECT_EQ(r.pagePresentation, 4);
}

TEST_F(PrefsDialogsTest, FormattedTextCancelAfterBrowseRestoresTheTemplate) {
  const std::string chosen = dir_ / "Vorlage.Txt";
  ASSERT_TRUE(writeFile(chosen, "text"));
  FontXlatPrefs r{};
  std::strcpy(r.asciiTemplate, "/old/template.txt");
  r.pagePresentation = 1;
  // The script answers the file chooser with this path and IDOK. It points into chosen, which
  // therefore has to live until the dialog has closed.
  PLAT_FILESCRIPT chooser{nullptr, 0, chosen.c_str(), IDOK};
  Step step = [&](HWND d) {
    // Set before the click, because the chooser opens and is answered while the click on Browse is
    // handled.
    plat_ScriptFileChooser(&chooser);
    click(d, kPrefsBrowse);
    // The name keeps the case the chooser gave.
    EXPECT_EQ(text(d, kTemplate), chosen);
    // Browse writes the path into the record at once, so Cancel has something to undo. The answer
    // is 1 afterwards, although the old template is back.
    EXPECT_EQ(std::string(r.asciiTemplate), chosen);
    click(d, IDCANCEL);
  };
  script("FTEXTPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_FtextPrefs(&g, &r), 1);
  EXPECT_STREQ(r.asciiTemplate, "/old/template.txt");
}

// Finds the line by the library's own text for the unit. If the combo lacks it the result is -1,
// and picking that clears the selection.
int penUnitIndex(HWND d, int combo, uint32_t unit) { return itemIndex(d, combo, MPL_XlatUNITStoSTR(unit)); }

// Changing the unit converts the width in the field: 300 dots at 300 to the inch are 1 inch. The
// unit has to be set to dots before typing, or the 300 would be taken as inches.
TEST_F(PrefsDialogsTest, PenWidthTypedInDotsConvertsWithTheRecordsResolution) {
  HpglPrefs r{};
  r.resolution = 300;
  for (PrefPen& p : r.pens) p = PrefPen{0xFF0000u, MPL_UNIT_INCH, 0.5};
  Step step = [&](HWND d) {
    const int edit = 3202, unit = 3203;
    pickItem(d, unit, penUnitIndex(d, unit, MPL_UNIT_DOTS));
    typeInto(d, edit, "300");
    pickItem(d, unit, penUnitIndex(d, unit, MPL_UNIT_INCH));
    EXPECT_EQ(text(d, edit), "1");
    click(d, IDOK);
  };
  script("VECTPENPREFS", &step);
  GuiRef g = owner();
  EXPECT_EQ(DLG_VectorPenPrefs(&g, &r), 1);
  EXPECT_EQ(r.pens[0].unit, static_cast<uint32_t>(MPL_UNIT_INCH));
  EXPECT_NEAR(r.pens[0].width, 1.0, 1e-9);
}

// Picking the colour already set sends a real selection change, yet OK answers 0. So the colours
// are compared, not the notifications counted.
TEST_F(PrefsDialogsTest, PenSameColourAgainIsNoChangeAndCancelRestoresThePens) {
  HpglPrefs r{};
  r.resolution = 1016;
  for (PrefPen& p : r.pens) p = PrefPen{0xFF0000u, MPL_UNIT_INCH, 0.5};
  Step same = [&](HWND d) {
    // The colour combo of the second pen, pens[1]; its number is six on from 3204.
    const int combo = 3204 + 6;
    const LRESULT sel = SendDlgItemMessage(d, combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(sel, 0);
    pickItem(d, combo, static_cast<int>(sel));
    click(d, IDOK);
  };
  script("VECTPENPREFS", &same);
  GuiRef g = owner();
  EXPECT_EQ(DLG_VectorPenPrefs(&g, &r), 0);
  Step other = [&](HWND d) {
    const int combo = 3204 + 6;
    const LRESULT sel = SendDlgItemMessage(d, combo, CB_GETCURSEL, 0, 0);
    // Takes whichever of the first two lines is not selected now, so the colour is sure to change.
    pickItem(d, combo, sel == 0 ? 1 : 0);
    // The new colour is in the record while the dialog is still open, so the check after Cancel
    // proves a real restore.
    EXPECT_NE(r.pens[1].colour, 0xFF0000u);
    click(d, IDCANCEL);
  };
  script("VECTPENPREFS", &other);
  EXPECT_EQ(DLG_VectorPenPrefs(&g, &r), 1);
  EXPECT_EQ(r.pens[1].colour, 0xFF0000u);
}

// Each refusal is set by template name right before the call it is meant for. The records can be
// empty, as no dialog gets as far as showing them, and the log is searched for the three names at
// the end.
TEST_F(PrefsDialogsTest, SmallDialogsThatCannotBeMadeAnswer2529) {
  GuiRef g = owner();
  FontXlatPrefs f{};
  HpglPrefs h{};
  plat_RefuseNextDialog("FileExts");
  EXPECT_EQ(dlg_InputExtsDialog(frame_, filePrefs()), 2529);
  plat_RefuseNextDialog("FTEXTPREFS");
  EXPECT_EQ(DLG_FtextPrefs(&g, &f), 2529);
  plat_RefuseNextDialog("VECTPENPREFS");
  EXPECT_EQ(DLG_VectorPenPrefs(&g, &h), 2529);
  for (const char* name : {"FileExts", "FTEXTPREFS", "VECTPENPREFS"})
    EXPECT_NE(log().find(name), std::string::npos) << name;
}

}  // namespace
