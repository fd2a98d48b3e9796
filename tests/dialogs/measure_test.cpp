// Measurement fields: showing in the preferred measuring system, changing
// the unit (alone and in a linked pair), the spin's round steps within the
// limits, typed text taken over on the loss of the focus, markers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialogs_fixture.h"

using namespace tarvex::test;

namespace {

// These are the values Windows sends: CBN_SELCHANGE is 1, EN_SETFOCUS 256, EN_KILLFOCUS 512 and
// EN_CHANGE 768. The tests pass them straight to the kit's functions, without a dialog procedure
// in between.
constexpr int32_t kSelChange = 1, kUp = 0, kDown = 1, kSetFocus = 256, kKillFocus = 512, kChange = 768;

// Gives each test an open dialog with two filled unit combos and metric preferences. Mask 19
// offers dots, inches and feet, and the metric units, but neither points nor custom units; some
// tests rely on that absence.
class MeasureTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    sessionPrefs()->measureSystem = 0;
    unitsPrefs()->units = 0;
    dialog_ = open();
    ASSERT_NE(dialog_, nullptr);
    dlg_FillUnitCombo(dialog_, kUnit1, 19);
    dlg_FillUnitCombo(dialog_, kUnit2, 19);
  }
  void TearDown() override {
    // The dialog goes before the base fixture takes down what it stood on.
    DestroyWindow(dialog_);
    DialogsTest::TearDown();
  }
  // Selects a unit as the user would, except that CB_SETCURSEL sends no notification. The test
  // therefore has to call the unit change function itself afterwards. The start index of -1
  // searches the whole list.
  void pick(int combo, const char* name) {
    const LRESULT i = SendDlgItemMessage(dialog_, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(name));
    ASSERT_GE(i, 0) << name;
    SendDlgItemMessage(dialog_, combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  }
  HWND dialog_ = nullptr;
};

}  // namespace

TEST_F(MeasureTest, AValueIsShownInThePreferredSystemUnlessTheFieldKeepsItsUnit) {
  // Read from the rows: units 1 means inches and 0 centimetres whatever the locale says, while 2
  // follows the locale, where 1 is inches. Dots are never converted, and the keep flag switches
  // the conversion off.
  const struct {
    int units;       // UnitsPrefs "Units"
    int locale;      // SessionPrefs measuring system
    int32_t flags;
    MeasureValue in;
    MeasureValue out;
    const char* text;
    const char* unit;
  } kCases[] = {
      {1, 0, 0, {MPL_UNIT_CM, 2.54}, {MPL_UNIT_INCH, 1.0}, "1", "in"},
      {1, 0, DLG_MEASURE_KEEPUNIT, {MPL_UNIT_CM, 2.54}, {MPL_UNIT_CM, 2.54}, "2.54", "cm"},
      {0, 1, 0, {MPL_UNIT_INCH, 1.0}, {MPL_UNIT_CM, 2.54}, "2.54", "cm"},
      {2, 1, 0, {MPL_UNIT_MM, 25.4}, {MPL_UNIT_INCH, 1.0}, "1", "in"},
      {2, 0, 0, {MPL_UNIT_FOOT, 1.0}, {MPL_UNIT_CM, 30.48}, "30.48", "cm"},
      {1, 0, 0, {MPL_UNIT_DOTS, 200.0}, {MPL_UNIT_DOTS, 200.0}, "200", "Punkte"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "units " << c.units << " locale " << c.locale << " " << c.text);
    unitsPrefs()->units = static_cast<uint16_t>(c.units);
    sessionPrefs()->measureSystem = c.locale;
    MeasureValue v = c.in;
    // Converts v in place as well as showing it, so each case works on a copy and the checks look
    // at unit and number besides the text.
    dlg_ShowMeasureEx(dialog_, kEdit1, &v, nullptr, c.flags);
    EXPECT_EQ(uint32_t(v.unit), c.out.unit);
    EXPECT_NEAR(double(v.value), c.out.value, 1e-9);
    EXPECT_EQ(text(dialog_, kEdit1), c.text);
    EXPECT_EQ(selected(dialog_, kUnit1), c.unit);
  }
}

TEST_F(MeasureTest, DotsWithoutADotsItemAreShownInInchAndMarkersAsOneBlank) {
  // Mask 3 leaves out the dots item, which forces the fallback to inches.
  dlg_FillUnitCombo(dialog_, kUnit1, 3);
  unitsPrefs()->units = 1;
  MeasureValue v{MPL_UNIT_DOTS, 400.0};
  dlg_ShowMeasure(dialog_, kEdit1, &v, nullptr);
  EXPECT_EQ(uint32_t(v.unit), MPL_UNIT_INCH);
  EXPECT_NEAR(double(v.value), 2.0, 1e-9);  // 200 dots per inch without a map
  for (uint32_t marker : {DLG_UNIT_UNASSIGNED, DLG_UNIT_SEVERAL}) {
    MeasureValue m{marker, 3.0};
    dlg_ShowMeasure(dialog_, kEdit1, &m, nullptr);
    EXPECT_EQ(text(dialog_, kEdit1), " ");
    EXPECT_EQ(uint32_t(m.unit), marker);
  }
  // A unit the combo lacks: both blank, the value kept.
  MeasureValue points{MPL_UNIT_POINT, 12.0};
  dlg_ShowMeasureKeepUnit(dialog_, kEdit1, &points, nullptr);
  EXPECT_EQ(text(dialog_, kEdit1), " ");
  EXPECT_EQ(uint32_t(points.unit), MPL_UNIT_POINT);
  EXPECT_EQ(double(points.value), 12.0);
}

TEST_F(MeasureTest, TheSpinStepsToRoundNumbersWithinTheLimits) {
  // Each unit has its own round step: quarters for inches, whole numbers for centimetres, tenths
  // for metres. 1.1 in goes up to 1.25 or down to 1.0, and 2.3 cm up to 3. The limits are 0 and
  // 4096 dots: 20.4 in would go to 20.5, but 4096 dots at 200 per inch are 20.48. Standing at a
  // limit still answers 1; only an unknown code answers 0.
  const struct {
    MeasureValue from;
    int32_t code;
    double to;
    int32_t result;
  } kCases[] = {
      {{MPL_UNIT_INCH, 1.1}, kUp, 1.25, 1},   {{MPL_UNIT_INCH, 1.25}, kUp, 1.5, 1},
      {{MPL_UNIT_INCH, 1.1}, kDown, 1.0, 1},  {{MPL_UNIT_INCH, 1.0}, kDown, 0.75, 1},
      {{MPL_UNIT_INCH, 0.0}, kDown, 0.0, 1},  {{MPL_UNIT_CM, 2.3}, kUp, 3.0, 1},
      {{MPL_UNIT_M, 0.25}, kDown, 0.2, 1},    {{MPL_UNIT_INCH, 20.4}, kUp, 20.48, 1},  // 4096 dots
      {{MPL_UNIT_DOTS, 4096}, kUp, 4096, 1},  {{MPL_UNIT_INCH, 1.1}, 5, 1.1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << double(c.from.value) << " code " << c.code);
    MeasureValue v = c.from;
    EXPECT_EQ(dlg_SpinMeasure(dialog_, kEdit1, &v, nullptr, c.code), c.result);
    EXPECT_NEAR(double(v.value), c.to, 1e-9);
    EXPECT_EQ(uint32_t(v.unit), c.from.unit);
  }
  // Resolutions: 5 dpi a step, no maximum.
  MeasureValue r{1, 200.0};
  EXPECT_EQ(dlg_SpinResolution(dialog_, kEdit1, &r, nullptr, kUp), 1);
  EXPECT_NEAR(double(r.value), 205.0, 1e-9);
}

TEST_F(MeasureTest, AMarkerBecomesNoughtInchesOnTheFirstClickFocusOrUnitChange) {
  MeasureValue v{DLG_UNIT_SEVERAL, 7.0};
  unitsPrefs()->units = 1;
  // The answer 0 tells the caller that no step was made, though v itself has changed from marker
  // to value.
  EXPECT_EQ(dlg_SpinMeasure(dialog_, kEdit1, &v, nullptr, kUp), 0);
  EXPECT_EQ(uint32_t(v.unit), MPL_UNIT_INCH);
  EXPECT_EQ(double(v.value), 0.0) << "the click itself does not step";
  EXPECT_EQ(text(dialog_, kEdit1), "0");
  MeasureValue w{DLG_UNIT_UNASSIGNED, 7.0};
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &w, nullptr, kSetFocus), 0);
  EXPECT_EQ(uint32_t(w.unit), MPL_UNIT_INCH);
  MeasureValue u{DLG_UNIT_UNASSIGNED, 7.0};
  EXPECT_EQ(dlg_UnitChange(dialog_, kEdit1, &u, nullptr, kSelChange), 0);
  EXPECT_EQ(uint32_t(u.unit), MPL_UNIT_INCH);
  EXPECT_EQ(double(u.value), 0.0);
}

TEST_F(MeasureTest, TypedTextIsTakenOverWithinTheLimitsAndKeptAsTyped) {
  MeasureValue v{MPL_UNIT_DOTS, 100.0};
  unitsPrefs()->units = 1;
  dlg_ShowMeasure(dialog_, kEdit1, &v, nullptr);
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &v, nullptr, kSetFocus), 0);
  // Without a change nothing is taken over.
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &v, nullptr, kKillFocus), 0);
  // The value is limited to 4096 but the text stays 5000, so from here on field and value differ
  // until the next step or display.
  SetDlgItemText(dialog_, kEdit1, "5000");
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &v, nullptr, kChange), 0);
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &v, nullptr, kKillFocus), 1);
  EXPECT_EQ(uint32_t(v.unit), MPL_UNIT_DOTS);
  EXPECT_EQ(double(v.value), 4096.0);
  EXPECT_EQ(text(dialog_, kEdit1), "5000");
  // The flag stays: a spin click parses the text again before it steps.
  EXPECT_EQ(dlg_SpinMeasure(dialog_, kEdit1, &v, nullptr, kDown), 1);
  EXPECT_EQ(double(v.value), 4095.0);
  // No kChange is passed here or for the long text below. The flag set by the earlier change still
  // stands, so losing the focus parses the text again; -3 is raised to the lower limit 0.
  SetDlgItemText(dialog_, kEdit1, "-3");
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &v, nullptr, kKillFocus), 1);
  EXPECT_EQ(double(v.value), 0.0);
  // A text longer than the field's 80 characters is read up to them.
  SetDlgItemText(dialog_, kEdit1, (std::string(79, '0') + "12345").c_str());
  EXPECT_EQ(dlg_EditMeasure(dialog_, kEdit1, &v, nullptr, kKillFocus), 1);
  EXPECT_EQ(double(v.value), 1.0);
  // Plain text fields have their own flag.
  char buffer[8] = {};
  EXPECT_EQ(dlg_EditText(dialog_, kNote, buffer, sizeof buffer, kSetFocus), 0);
  EXPECT_EQ(dlg_EditText(dialog_, kNote, buffer, sizeof buffer, kKillFocus), 0);
  SetDlgItemText(dialog_, kNote, "a long label text");
  EXPECT_EQ(dlg_EditText(dialog_, kNote, buffer, sizeof buffer, kChange), 0);
  EXPECT_EQ(dlg_EditText(dialog_, kNote, buffer, sizeof buffer, kKillFocus), 1);
  // The buffer of 8 takes 7 characters and the terminator, so the text ends with the blank after
  // "long".
  EXPECT_STREQ(buffer, "a long ");
}

TEST_F(MeasureTest, ANewUnitConvertsTheNumber) {
  MeasureValue v{MPL_UNIT_CM, 2.54};
  dlg_ShowMeasure(dialog_, kEdit1, &v, nullptr);
  // The new unit is read from the combo, so it must be selected before the change is reported.
  // Reporting it twice converts only once, since the combo then agrees with the value.
  pick(kUnit1, "in");
  EXPECT_EQ(dlg_UnitChange(dialog_, kEdit1, &v, nullptr, kSelChange), 1);
  EXPECT_EQ(uint32_t(v.unit), MPL_UNIT_INCH);
  EXPECT_NEAR(double(v.value), 1.0, 1e-9);
  EXPECT_EQ(text(dialog_, kEdit1), "1");
  EXPECT_EQ(dlg_UnitChange(dialog_, kEdit1, &v, nullptr, kSelChange), 0) << "the same unit";
  EXPECT_EQ(dlg_UnitChange(dialog_, kEdit1, &v, nullptr, 4), 0) << "another notification";
}

TEST_F(MeasureTest, MmInALinkedPairConvertsAndShowsBoth) {
  // The entry with control id 0 ends the list, which is passed without a count.
  DlgLinkedMeasure pair[] = {{kEdit1, {MPL_UNIT_CM, 2.0}}, {kEdit2, {MPL_UNIT_CM, 3.5}}, {0, {0, 0.0}}};
  dlg_ShowMeasure(dialog_, kEdit1, &pair[0].value, nullptr);
  dlg_ShowMeasure(dialog_, kEdit2, &pair[1].value, nullptr);
  pick(kUnit1, "mm");
  // Only the first combo was changed, yet both values are converted, 2 cm to 20 mm and 3.5 cm to
  // 35 mm, and the second combo follows.
  EXPECT_EQ(dlg_LinkedUnitChange(dialog_, kEdit1, pair, nullptr, kSelChange), 1);
  EXPECT_EQ(uint32_t(pair[0].value.unit), MPL_UNIT_MM);
  EXPECT_NEAR(double(pair[0].value.value), 20.0, 1e-9);
  EXPECT_EQ(uint32_t(pair[1].value.unit), MPL_UNIT_MM);
  EXPECT_NEAR(double(pair[1].value.value), 35.0, 1e-9);
  EXPECT_EQ(text(dialog_, kEdit1), "20");
  EXPECT_EQ(text(dialog_, kEdit2), "35");
  EXPECT_EQ(selected(dialog_, kUnit2), "mm");
  EXPECT_EQ(dlg_LinkedUnitChange(dialog_, 4711, pair, nullptr, kSelChange), 0) << "not in the list";
}

TEST_F(MeasureTest, AKeptRatioFollowsTheFirstValue) {
  // 2.54 cm is 1 inch, half of a. One step takes a from 2 to 2.25, so b becomes 1.125 and also
  // takes over the unit of a.
  MeasureValue a{MPL_UNIT_INCH, 2.0}, b{MPL_UNIT_CM, 2.54};  // b is half of a
  dlg_ShowMeasureKeepUnit(dialog_, kEdit1, &a, nullptr);
  EXPECT_EQ(dlg_SpinMeasureKeepRatio(dialog_, kEdit1, &a, &b, nullptr, kUp), 1);
  EXPECT_NEAR(double(a.value), 2.25, 1e-9);
  EXPECT_EQ(uint32_t(b.unit), MPL_UNIT_INCH);
  EXPECT_NEAR(double(b.value), 1.125, 1e-9);
}

TEST_F(MeasureTest, EnablingTakesTheEditSpinComboAndOnRequestTheLabel) {
  // The last argument decides about the label: FALSE leaves it as it is, TRUE gives it the same
  // state as the other controls. The second label shows that the neighbouring field isn't touched.
  dlg_EnableMeasure(dialog_, kEdit1, FALSE, FALSE);
  for (int id : {kEdit1, kSpin1, kUnit1}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, id))) << id;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, kLabel1)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, kLabel2)));
  dlg_EnableMeasure(dialog_, kEdit1, FALSE, TRUE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, kLabel1)));
  dlg_EnableMeasure(dialog_, kEdit1, TRUE, TRUE);
  for (int id : {kLabel1, kEdit1, kSpin1, kUnit1}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, id))) << id;
}
