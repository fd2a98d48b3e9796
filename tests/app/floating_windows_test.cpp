// The measurement, line-width and detail windows over a document window of
// the view library with an edit layer (the editing tools' fixture): the
// units menu, calibration, one line per value, bounded texts; widths and
// wedge positions, drags of the wedge and of the caption strip; the detail
// window's zoom, keys and its stored place.
#include <cmath>
#include <cstring>
#include <string>

#include "../tools/tools_fixture.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvexmain.h"
#include "tarvexplat/controls.h"

namespace {

// Message ids for the row labels. The tests below show 429 coming out as "Länge" and 421 as
// "Objekt".
constexpr uint16_t kLengthLabel = 429, kAreaLabel = 435, kAngleLabel = 433, kObjectLabel = 421;

// Common ground for the three tool windows. The tests write rows and widths straight into the tool
// record and preferences of the active document window, then ask the img_ functions what the
// windows would show. The window handles are kept outside the fixture and reached through the COM_
// getters and setters, so each test must start and end with none set.
class FloatingWindows : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // A fatal failure or skip inside the base SetUp only returns from that function, so it has to
    // be asked for here before frame_ and client_ are used.
    if (HasFatalFailure() || IsSkipped()) return;
    COM_SetFrameWnd(frame_);
    HINSTANCE instance = GetModuleHandle(nullptr);
    ASSERT_EQ(img_RegisterMeasurementClass(instance), 1);
    ASSERT_EQ(img_RegisterLineWidthClass(instance), 1);
    ASSERT_EQ(img_RegisterDetailClass(instance), 1);
    img_ResetState();
    // Activation goes through the MDI client's own message; the assertion after it proves that the
    // fixture's window is the one COM_GetActiveDocwin answers.
    SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwnd()), 0);
    ASSERT_EQ(COM_GetActiveDocwin(), window_);
  }
  void TearDown() override {
    // A test may have closed its window already, so the handle is tested with IsWindow too.
    // Destroying comes before the handles are cleared, because afterwards they could no longer be
    // found.
    for (HWND w : {COM_GetMeasurementWnd(), COM_GetLineWidthWnd(), COM_GetDetailWnd()})
      if (w != nullptr && IsWindow(w)) DestroyWindow(w);
    COM_SetMeasurementWnd(nullptr);
    COM_SetLineWidthWnd(nullptr);
    COM_SetDetailWnd(nullptr);
    COM_SetFrameWnd(nullptr);
    // Units and calibration outlive a window, so they are reset here as well as in SetUp and do
    // not reach the next test.
    img_ResetState();
    ToolTest::TearDown();
  }

  // Measurement lines in the window's tool record.
  void setRow(int i, uint16_t label, uint8_t kind, uint32_t unit, double value) {
    // The index is not checked: i must be below EDT_MEASURE_ROWS. The row is cleared first so that
    // nothing of an earlier value stays behind.
    MeasureRow& r = tool()->rows[i];
    r = MeasureRow{};
    r.label = static_cast<int16_t>(label);
    r.shown = 1;
    r.changed = 1;
    r.kind = kind;
    // The kind decides which member of the value is meant: 11 carries a message id whose text is
    // the value, the other kind used here carries a unit and a number.
    if (kind == 11) r.value.messageId = static_cast<int32_t>(value);
    else {
      r.value.measure.unit = unit;
      r.value.measure.value = value;
    }
  }
  // Fills a measured line of 10 mm with an area of 100 and an angle of 45 degrees. The order
  // matters, since the tests read length, area and angle back as rows 1, 2 and 3.
  void measureLine() {
    tool()->toolCommand = 0;
    tool()->measuring = 1;
    setRow(0, kObjectLabel, 11, 0, EGF_XlatOBJTYPEtoSTRID(ELT_LINE));
    setRow(1, kLengthLabel, 10, MPL_UNIT_MM, 10.0);
    setRow(2, kAreaLabel, 10, MPL_UNIT_MM | MPL_UNIT_AREA, 100.0);
    setRow(3, kAngleLabel, 10, MPL_UNIT_DEGREE, 45.0);
    tool()->rowCount = 4;
  }
  // Opens by toggling, so it must be called while the window is closed; a second call would close
  // it and answer null.
  HWND openMeasurement() {
    EXPECT_EQ(img_ToggleMeasurementWindow(nullptr, client_), 1);
    // The queue is emptied so that pending layout and paint messages are done before a test
    // measures the window.
    plat_DriverRunUntilIdle();
    return COM_GetMeasurementWnd();
  }
  // img_MeasureLine takes one size for two buffers, hence the equal lengths. Both start zeroed and
  // the result code is ignored, so a row that is not answered reads as an empty string.
  static std::string value(int i) {
    char label[128] = {}, text[128] = {};
    img_MeasureLine(i, label, text, sizeof text);
    return text;
  }
  static std::string label(int i) {
    char text[128] = {}, v[128] = {};
    img_MeasureLine(i, text, v, sizeof text);
    return text;
  }
  static std::string caption(HWND w) {
    char text[64] = {};
    GetWindowText(w, text, sizeof text);
    return text;
  }
  static std::string item(HMENU menu, int position) {
    char text[64] = {};
    GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
  }
};

// ---- Measurement window ----

TEST_F(FloatingWindows, UnitsMenuOrderByMeasureSystem) {
  // Both preference groups are changed in place through the returned pointers, so the old values
  // are kept and put back at the end.
  auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  ASSERT_NE(session, nullptr);
  auto* units = static_cast<UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  ASSERT_NE(units, nullptr);
  const int32_t savedSystem = session->measureSystem;
  const UnitsPrefs savedUnits = *units;
  // One custom unit with a name and two without: the menu must offer exactly the first.
  strcpy(units->custom[0].name, "Elle");
  units->custom[0].baseUnit = MPL_UNIT_CM;
  units->custom[0].factor = 55.0;
  units->custom[1].name[0] = '\0';
  units->custom[2].name[0] = '\0';
  ASSERT_NE(openMeasurement(), nullptr);
  struct Case {
    int32_t system;
    const char* first[5];
  } cases[] = {{0, {"mm", "cm", "m", "in", "ft"}}, {1, {"in", "ft", "mm", "cm", "m"}}};
  for (const Case& c : cases) {
    session->measureSystem = c.system;
    // The menu is built anew at each call from the current preferences, and the caller owns it and
    // destroys it.
    HMENU menu = img_MeasureUnitsMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(item(menu, i), c.first[i]) << c.system << " " << i;
    // A custom unit without a name has no item.
    EXPECT_NE(GetMenuState(menu, 1419, MF_BYCOMMAND), 0xFFFFFFFFu);
    // GetMenuState answers 0xFFFFFFFF for an id that is not in the menu. The ids 1419 to 1421
    // belong to the three custom units in turn.
    EXPECT_EQ(GetMenuState(menu, 1420, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(menu, 1421, MF_BYCOMMAND), 0xFFFFFFFFu);
    // Dots checked at the start, degrees too.
    EXPECT_NE(GetMenuState(menu, 1411, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_NE(GetMenuState(menu, 1422, MF_BYCOMMAND) & MF_CHECKED, 0u);
    DestroyMenu(menu);
  }
  session->measureSystem = savedSystem;
  *units = savedUnits;
}

// Each case has the same rows, length included, and differs only in the object type named by row
// 0. So it is the type, not the lack of a length, that greys the item.
TEST_F(FloatingWindows, CalibrateIsOfferedForALineOnly) {
  HWND w = openMeasurement();
  ASSERT_NE(w, nullptr);
  struct Case {
    int32_t type;
    bool enabled;
  } cases[] = {{ELT_LINE, true}, {ELT_ARC, false}, {ELT_CIRCLE, false}};
  for (const Case& c : cases) {
    measureLine();
    setRow(0, kObjectLabel, 11, 0, EGF_XlatOBJTYPEtoSTRID(c.type));
    // Rows were changed behind the window's back; it has to take them in again before the menu is
    // asked.
    COM_InitMeasurementWnd();
    COM_UpdateMeasurementWnd();
    plat_DriverRunUntilIdle();
    HMENU menu = img_MeasureUnitsMenu();
    EXPECT_EQ((GetMenuState(menu, 1425, MF_BYCOMMAND) & MF_GRAYED) == 0, c.enabled) << c.type;
    DestroyMenu(menu);
  }
}

TEST_F(FloatingWindows, CalibrationScalesLengthsAndAreasNotAngles) {
  measureLine();
  HWND w = openMeasurement();
  ASSERT_NE(w, nullptr);
  SendMessage(w, WM_COMMAND, 1414, 0);  // millimetres
  plat_DriverRunUntilIdle();
  EXPECT_EQ(label(1), "Länge");
  EXPECT_NE(value(1).find("10"), std::string::npos) << value(1);
  const Measurement measured{MPL_UNIT_MM, 10.0};
  ASSERT_EQ(img_ApplyCalibration(&measured, 2.5, "m"), 0);
  EXPECT_EQ(caption(w), "Messungen (kalibriert)");
  EXPECT_EQ(value(1), "2.5 m");
  // rfind with position 0 tests for a prefix. The size check that follows makes sure that nothing
  // but the area suffix comes after it.
  EXPECT_EQ(value(2).rfind("6.25 m", 0), 0u) << value(2);  // 100 x 0.0625, then the area sign
  EXPECT_EQ(value(2).size(), std::string("6.25 m").size() + std::strlen(MPL_XlatSUFFIXtoSTR(MPL_UNIT_AREA)));
  EXPECT_NE(value(3).find("45"), std::string::npos) << value(3);
  // An angle must not pick up the calibrated unit's name either.
  EXPECT_EQ(value(3).find(" m"), std::string::npos) << value(3);
  HMENU menu = img_MeasureUnitsMenu();
  EXPECT_NE(GetMenuState(menu, 1425, MF_BYCOMMAND) & MF_CHECKED, 0u);
  DestroyMenu(menu);
  // Another length unit drops the calibration.
  SendMessage(w, WM_COMMAND, 1413, 0);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(caption(w), "Messungen");
  // Looking for " m" rules out both the calibrated metre and the earlier millimetres.
  EXPECT_EQ(value(1).find(" m"), std::string::npos) << value(1);
  EXPECT_NE(value(1).find("1"), std::string::npos) << value(1);
  // A target of 0 (the dialog's reset) drops it too.
  SendMessage(w, WM_COMMAND, 1414, 0);
  // A calibration is set up first, so that the target of 0 has something to drop.
  ASSERT_EQ(img_ApplyCalibration(&measured, 2.5, "m"), 0);
  ASSERT_EQ(img_ApplyCalibration(&measured, 0.0, ""), 0);
  EXPECT_EQ(caption(w), "Messungen");
}

// 45 degrees are pi / 4 = 0.7854; only "0.785" is looked for, so the number of further decimals
// does not matter.
TEST_F(FloatingWindows, RadiansConvertAngles) {
  measureLine();
  HWND w = openMeasurement();
  SendMessage(w, WM_COMMAND, 1423, 0);
  plat_DriverRunUntilIdle();
  EXPECT_NE(value(3).find("0.785"), std::string::npos) << value(3);
}

// "&Kalibrieren" asks the true length of the measured line in its dialog:
// 10 mm typed as 2.5 "m" shows the line's length in metres.
TEST_F(FloatingWindows, CalibrationThroughTheDialog) {
  measureLine();
  HWND w = openMeasurement();
  ASSERT_NE(w, nullptr);
  SendMessage(w, WM_COMMAND, 1414, 0);  // millimetres
  plat_DriverRunUntilIdle();
  // Static, so that the step can count without a capture. It keeps its value when the test is
  // repeated in one process, hence the assignment after it.
  static int shown = 0;
  shown = 0;
  const PLAT_DIALOGSTEP typeAndConfirm = [](HWND dialog, void*) {
    ++shown;
    SetDlgItemText(dialog, 5304, "2.5");
    SetDlgItemText(dialog, 5305, "m");
    // Posted, not sent: the step returns before the dialog handles OK and closes.
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
  };
  // The step must be in place before the command below opens the dialog, as nobody else would
  // answer it.
  plat_ScriptDialogSteps("MEASUREMENTCALIBRATE", &typeAndConfirm, 1, nullptr);
  SendMessage(w, WM_COMMAND, 1425, 0);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(caption(w), "Messungen (kalibriert)");
  EXPECT_EQ(value(1), "2.5 m");
}

// The object row alone names a line, but there is no length row to calibrate. The command then
// ends in a message box, whose answer is scripted beforehand, and the caption stays uncalibrated.
TEST_F(FloatingWindows, CalibrationWithoutALengthSaysSo) {
  tool()->toolCommand = 0;
  setRow(0, kObjectLabel, 11, 0, EGF_XlatOBJTYPEtoSTRID(ELT_LINE));
  tool()->rowCount = 1;
  HWND w = openMeasurement();
  plat_ScriptMessageBox(IDOK);
  SendMessage(w, WM_COMMAND, 1425, 0);
  EXPECT_EQ(caption(w), "Messungen");
}

TEST_F(FloatingWindows, OneLinePerValue) {
  measureLine();
  HWND w = openMeasurement();
  RECT four{};
  GetClientRect(w, &four);
  tool()->rowCount = 2;
  COM_InitMeasurementWnd();
  plat_DriverRunUntilIdle();
  RECT two{};
  GetClientRect(w, &two);
  EXPECT_GT(two.bottom, 0);
  // Height per row is compared by cross-multiplying, which avoids a rounding division: with rows
  // 16 high, 64 x 2 equals 32 x 4.
  EXPECT_EQ(four.bottom * 2, two.bottom * 4);
  EXPECT_EQ(label(0), "Objekt");
  // Row 2 still holds the area in the record; the count of 2 alone must hide it.
  EXPECT_EQ(label(2), "");
  // No lines: one line and the text that says so.
  tool()->rowCount = 0;
  COM_InitMeasurementWnd();
  plat_DriverRunUntilIdle();
  RECT one{};
  GetClientRect(w, &one);
  // An empty record keeps the height of one row, half of the two-row window, instead of shrinking
  // to nothing.
  EXPECT_EQ(one.bottom * 2, two.bottom);
  EXPECT_EQ(label(0), "Objekt");
  EXPECT_EQ(value(0), "Keine Messwerte");
}

TEST_F(FloatingWindows, MeasurementTextsAreBounded) {
  tool()->toolCommand = 0;
  // More lines claimed than a record holds: the rest are ignored.
  for (int i = 0; i < EDT_MEASURE_ROWS; ++i) setRow(i, kLengthLabel, 10, MPL_UNIT_MM, i + 1.0);
  tool()->rowCount = 1000;
  // The text is cut to 79 characters and a terminator. The lower bound of 60 makes sure a real
  // message was found and not an empty or short one.
  setRow(0, kObjectLabel, 11, 0, 444);  // a message longer than 80 characters
  HWND w = openMeasurement();
  ASSERT_NE(w, nullptr);
  EXPECT_LE(value(0).size(), 79u);
  EXPECT_GT(value(0).size(), 60u);
  // The last real row must still be answered; limiting the count may not lose it.
  EXPECT_FALSE(value(EDT_MEASURE_ROWS - 1).empty());
  // A unit name longer than 20 bytes is cut.
  SendMessage(w, WM_COMMAND, 1414, 0);
  const Measurement measured{MPL_UNIT_MM, 10.0};
  ASSERT_EQ(img_ApplyCalibration(&measured, 1.0, "Meilen-und-noch-viel-mehr-Text"), 0);
  plat_DriverRunUntilIdle();
  // 10 mm as 1.0 is a factor of 0.1, and row 1 holds 2 mm, so it shows 0.2. The name stops after
  // its first 20 bytes.
  EXPECT_EQ(value(1), "0.2 Meilen-und-noch-viel");
  // A negative count must not be used as an index or a height; row 0 still answers with the object
  // label.
  tool()->rowCount = -5;
  COM_InitMeasurementWnd();
  plat_DriverRunUntilIdle();
  EXPECT_EQ(label(0), "Objekt");
}

TEST_F(FloatingWindows, ClosingLeavesMeasuringMode) {
  measureLine();
  HWND w = openMeasurement();
  ASSERT_NE(w, nullptr);
  // The same toggle closes an open window and answers 1 for that too. Both the stored handle and
  // the window itself must be gone.
  EXPECT_EQ(img_ToggleMeasurementWindow(nullptr, client_), 1);
  EXPECT_EQ(COM_GetMeasurementWnd(), nullptr);
  EXPECT_FALSE(IsWindow(w));
}

// Without memory for its record the line-width and detail windows are not
// made (the out-of-memory message says so); the measurement window is made
// without a record, paints, answers no lines and closes.
TEST_F(FloatingWindows, NoMemoryForTheRecord) {
  // Each case pairs the name of the record's allocation with the toggle and getter of its window;
  // made says whether the window appears without the record.
  struct Case {
    const char* allocation;
    int32_t (*toggle)(HWND, HWND);
    HWND (*shown)();
    bool made;
  };
  const Case cases[] = {
      {"linewind", img_ToggleLineWidthWindow, COM_GetLineWidthWnd, false},
      {"detail", img_ToggleDetailWindow, COM_GetDetailWnd, false},
      {"measure", img_ToggleMeasurementWindow, COM_GetMeasurementWnd, true},
  };
  measureLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allocation);
    const int boxes = plat_MessageBoxCount();
    // Only one allocation of that name fails, and the switch is cleared right after the toggle, so
    // later windows get their memory.
    rmm_FailNamedAllocations(c.allocation, 1);
    EXPECT_EQ(c.toggle(nullptr, client_), c.made ? 1 : 0);
    rmm_FailNamedAllocations(nullptr, 0);
    plat_DriverRunUntilIdle();
    HWND w = c.shown();
    if (!c.made) {
      EXPECT_EQ(w, nullptr);
      ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
      EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("Nicht genug Speicher"), std::string::npos)
          << plat_LastMessageBoxText(0);
      // With memory again the window comes.
      EXPECT_EQ(c.toggle(nullptr, client_), 1);
      EXPECT_NE(c.shown(), nullptr);
      // The window opened on the second try is left for TearDown to destroy.
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(plat_MessageBoxCount(), boxes);
    char label[128] = {}, text[128] = {};
    // Four rows are waiting in the tool record, yet the answer is -1, because the window has no
    // record of its own.
    EXPECT_EQ(img_MeasureLine(0, label, text, sizeof text), -1);
    // Forces a paint, which has to cope with the missing record.
    InvalidateRect(w, nullptr, TRUE);
    plat_DriverRunUntilIdle();
    EXPECT_EQ(c.toggle(nullptr, client_), 1);
    EXPECT_EQ(c.shown(), nullptr);
    EXPECT_FALSE(IsWindow(w));
  }
}

// ---- Line-width window ----

class LineWidth : public FloatingWindows {
 protected:
  void SetUp() override {
    FloatingWindows::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // Command 1235 is a tool with a line width; the wedge test later switches to 1247, which has
    // none.
    tool()->toolCommand = 1235;
    prefs_ = static_cast<ToolPrefs*>(desc_->defaults);
    ASSERT_NE(prefs_, nullptr);
    // Unit 0 is shown as "Punkte", so the tests start from a width of 1 point.
    prefs_->line.width = Measurement{0, 1.0};
  }
  // Stores the width in the preferences before asking for its position, so each call also changes
  // what later calls see.
  int32_t position(double width, std::string* text = nullptr) {
    prefs_->line.width = Measurement{0, width};
    char v[32] = {}, u[32] = {};
    const int32_t p = img_WidthToPosition(v, u);
    if (text != nullptr) *text = std::string(v) + " " + u;
    return p;
  }
  // The packed record's fields, copied out.
  double width() const {
    // The check macros take their arguments by reference, and a reference cannot be bound to a
    // packed field; a plain copy can be passed on.
    const double v = prefs_->line.width.value;
    return v;
  }
  uint32_t unit() const {
    const uint32_t u = prefs_->line.width.unit;
    return u;
  }
  ToolPrefs* prefs_ = nullptr;
};

// The cases fit two scales. Up to 19 a point takes two pixels: 3 + 2 x 10 = 23. From 20 on, ten
// points take two pixels: 45 + (200 - 20) / 5 = 81. A width of 400 stays at 81, while its text
// keeps the true number.
TEST_F(LineWidth, WidthsSitAtTheirPositions) {
  struct Case {
    double width;
    int32_t x;
  } cases[] = {{1, 5}, {10, 23}, {19, 41}, {20, 45}, {200, 81}, {400, 81}, {0, 3}};
  for (const Case& c : cases) EXPECT_EQ(position(c.width), c.x) << c.width;
  std::string text;
  position(400, &text);
  EXPECT_EQ(text, "400 Punkte");
  // Millimetres: 0.05 steps, two decimals.
  prefs_->line.width = Measurement{MPL_UNIT_MM, 0.5};
  char v[32] = {}, u[32] = {};
  // 0.5 mm are ten steps of 0.05, so the marker sits where 10 points would: 3 + 2 x 10 = 23.
  EXPECT_EQ(img_WidthToPosition(v, u), 23);
  EXPECT_STREQ(v, "0.50");
  EXPECT_STREQ(u, "mm");
  // An unknown unit shows nothing.
  prefs_->line.width = Measurement{9, 1.0};
  EXPECT_EQ(img_WidthToPosition(v, u), 0);
}

// The way back rounds down to a step: 6 gives (6 - 3) / 2 = 1.5, so 1. The pixels 43 to 45 all
// give 20, where the two scales meet. Positions off either end are held at 1 and 210.
TEST_F(LineWidth, PositionsSetWidths) {
  struct Case {
    int32_t x;
    double width;
  } cases[] = {{5, 1}, {6, 1}, {43, 20}, {44, 20}, {45, 20}, {83, 210}, {-40, 1}, {4, 1}, {200, 210}};
  for (const Case& c : cases) {
    img_PositionToWidth(c.x);
    EXPECT_EQ(width(), c.width) << c.x;
    EXPECT_EQ(unit(), 0u);
  }
}

TEST_F(LineWidth, DraggingTheWedgeSetsTheWidth) {
  ASSERT_EQ(img_ToggleLineWidthWindow(nullptr, client_), 1);
  HWND w = COM_GetLineWidthWnd();
  ASSERT_NE(w, nullptr);
  RECT c{};
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 88);
  EXPECT_EQ(c.bottom, 57);
  // A press at height 30 falls on the wedge and starts the drag. The capture keeps mouse messages
  // coming to the window until the button is released.
  ASSERT_TRUE(plat_DriverButton(w, 10, 30, 0, TRUE));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(GetCapture(), w);
  ASSERT_TRUE(plat_DriverMouseMove(w, 44, 30));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(width(), 20.0);
  // No move came to 83 before, so the width of 210 proves that the release itself sets the width
  // too.
  ASSERT_TRUE(plat_DriverButton(w, 83, 30, 0, FALSE));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(width(), 210.0);
  EXPECT_EQ(GetCapture(), nullptr);
  char text[64] = {};
  // The function answers the marker's position along with the text. Pixel 83 set the width, but
  // the marker for 210 stops at 81, as it does for 200 and 400.
  EXPECT_EQ(img_LineWidthCaption(text, sizeof text), 81);
  EXPECT_STREQ(text, "210 Punkte");
  // The text tool has no width: marker and caption go at the next paint.
  tool()->toolCommand = 1247;
  COM_UpdateLineWidthWindow();
  EXPECT_EQ(img_LineWidthCaption(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(LineWidth, DraggingTheCaptionMovesTheWindow) {
  ASSERT_EQ(img_ToggleLineWidthWindow(nullptr, client_), 1);
  HWND w = COM_GetLineWidthWnd();
  // A known place well away from the edges, so that the window can be moved both ways.
  MoveWindow(w, 300, 300, 88, 57, TRUE);
  RECT before{};
  GetWindowRect(w, &before);
  // Up and to the left: the outline follows the cursor (signed positions).
  ASSERT_TRUE(plat_DriverButton(w, 40, 5, 0, TRUE));
  plat_DriverRunUntilIdle();
  // These positions are negative in client coordinates. Read as unsigned 16-bit numbers, -30 would
  // be 65506 and the window would fly off to the right.
  ASSERT_TRUE(plat_DriverMouseMove(w, -30, -40));
  plat_DriverRunUntilIdle();
  ASSERT_TRUE(plat_DriverButton(w, -30, -40, 0, FALSE));
  plat_DriverRunUntilIdle();
  RECT after{};
  GetWindowRect(w, &after);
  // The window moves by the cursor's way from press to release: -30 - 40 = -70 across and -40 - 5
  // = -45 down.
  EXPECT_EQ(after.left, before.left - 70);
  EXPECT_EQ(after.top, before.top - 45);
  EXPECT_EQ(after.right - after.left, 88);
  // A right click during the drag leaves the window where it was.
  ASSERT_TRUE(plat_DriverButton(w, 40, 5, 0, TRUE));
  plat_DriverRunUntilIdle();
  ASSERT_TRUE(plat_DriverMouseMove(w, 140, 100));
  plat_DriverRunUntilIdle();
  ASSERT_TRUE(plat_DriverButton(w, 140, 100, 1, TRUE));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(GetCapture(), nullptr);
  // The left button is still down after the right click; letting it go must not finish the
  // cancelled move.
  ASSERT_TRUE(plat_DriverButton(w, 140, 100, 0, FALSE));
  plat_DriverRunUntilIdle();
  RECT last{};
  GetWindowRect(w, &last);
  EXPECT_EQ(last.left, after.left);
  EXPECT_EQ(last.top, after.top);
}

// ---- Detail window ----

class Detail : public FloatingWindows {
 protected:
  void SetUp() override {
    FloatingWindows::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    view_ = static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
    ASSERT_NE(view_, nullptr);
    saved_ = *view_;
    // A zoom step of 2 gives the factor 1.41 that the tests below count on, and the scale starts
    // at 1.
    view_->zoomStep = 2.0f;
    view_->detailScale = 1.0f;
  }
  void TearDown() override {
    // view_ stays null when SetUp stopped early, and then there is nothing to restore.
    if (view_ != nullptr) *view_ = saved_;
    FloatingWindows::TearDown();
  }
  static float scale() {
    float s = 0;
    // Null stands for a value the caller does not want.
    img_DetailState(nullptr, &s, nullptr);
    return s;
  }
  ViewEditPrefs* view_ = nullptr;
  ViewEditPrefs saved_{};
};

TEST_F(Detail, ZoomSteps) {
  ASSERT_EQ(img_ToggleDetailWindow(nullptr, client_), 1);
  HWND w = COM_GetDetailWnd();
  ASSERT_NE(w, nullptr);
  SendMessage(w, WM_COMMAND, 1389, 0);
  EXPECT_NEAR(scale(), 1.41f, 1e-5);
  SendMessage(w, WM_COMMAND, 1389, 0);
  // Two steps multiply: 1.41 x 1.41 = 1.9881. Command 1388 then goes back to exactly 1.
  EXPECT_NEAR(scale(), 1.9881f, 1e-4);
  SendMessage(w, WM_COMMAND, 1388, 0);
  EXPECT_EQ(scale(), 1.0f);
  // Unlimited, 40 steps would reach more than 900000; the scale stops at 1000 and one more step
  // leaves it there. The 80 steps down are likewise more than enough to reach the lower limit of
  // 0.0025.
  for (int i = 0; i < 40; ++i) SendMessage(w, WM_COMMAND, 1389, 0);
  EXPECT_NEAR(scale(), 1000.0f, 1e-2);
  SendMessage(w, WM_COMMAND, 1389, 0);
  EXPECT_NEAR(scale(), 1000.0f, 1e-2);
  for (int i = 0; i < 80; ++i) SendMessage(w, WM_COMMAND, 1390, 0);
  EXPECT_NEAR(scale(), 0.0025f, 1e-6);
  SendMessage(w, WM_COMMAND, 1429, 0);
  int32_t pinned = 0;
  img_DetailState(nullptr, nullptr, &pinned);
  EXPECT_EQ(pinned, 1);
}

// The step of 3 gives half of itself, 1.5, and 2.25 gives 1.125, while 2 and 1.5 both give 1.41.
// The window is opened afresh for each step, and the second toggle closes it for the next case.
TEST_F(Detail, ZoomFactorFromTheZoomStep) {
  struct Case {
    float step, factor;
  } cases[] = {{2.0f, 1.41f}, {1.5f, 1.41f}, {3.0f, 1.5f}, {2.25f, 1.125f}};
  for (const Case& c : cases) {
    view_->zoomStep = c.step;
    ASSERT_EQ(img_ToggleDetailWindow(nullptr, client_), 1);
    float factor = 0;
    ASSERT_EQ(img_DetailState(&factor, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(factor, c.factor) << c.step;
    ASSERT_EQ(img_ToggleDetailWindow(nullptr, client_), 1);  // closed again
    EXPECT_EQ(COM_GetDetailWnd(), nullptr);
  }
}

TEST_F(Detail, KeypadPlusZoomsWithoutCtrl) {
  ASSERT_EQ(img_ToggleDetailWindow(nullptr, client_), 1);
  HWND w = COM_GetDetailWnd();
  // Key presses go to the window with the focus.
  SetFocus(w);
  ASSERT_TRUE(plat_DriverKey(0x6B, 0));  // keypad +
  plat_DriverRunUntilIdle();
  EXPECT_NEAR(scale(), 1.41f, 1e-5);
  ASSERT_TRUE(plat_DriverKey('1', 0));
  plat_DriverRunUntilIdle();
  // A plain 1 must leave the scale alone; only with Ctrl does it go back to 1.
  EXPECT_NEAR(scale(), 1.41f, 1e-5);
  ASSERT_TRUE(plat_DriverKey('1', PLAT_MOD_CONTROL));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(scale(), 1.0f);
  ASSERT_TRUE(plat_DriverKey(0x6D, 0));  // keypad -
  plat_DriverRunUntilIdle();
  // Minus divides by the factor that plus multiplies by: 1 / 1.41 is about 0.709.
  EXPECT_NEAR(scale(), 1.0f / 1.41f, 1e-4);
}

// The pairs of cases sit on either side of each limit. At least 20 pixels must reach in from the
// side: a left edge of 1260 is taken and 1261 is not. Width and height must be more than 20, and a
// top above the desktop is refused even if most of the window would show.
TEST_F(Detail, AStoredRectangleCountsOnlyInsideTheDesktop) {
  auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(prefs, nullptr);
  const MplRect saved = prefs->detailWindowRect;
  RECT client{};
  GetWindowRect(client_, &client);
  struct Case {
    const char* what;
    MplRect stored;  // left, right, top, bottom
    bool used;
  } cases[] = {
      {"inside", {100, 300, 100, 250}, true},
      {"reaches 20 in on the left", {-180, 20, 100, 250}, true},
      {"reaches 19 in on the left", {-180, 19, 100, 250}, false},
      {"20 in from the right", {1260, 1400, 100, 250}, true},
      {"19 in from the right", {1261, 1400, 100, 250}, false},
      {"above the desktop", {100, 300, -5, 250}, false},
      {"too low", {100, 300, 1005, 1100}, false},
      {"20 wide", {100, 120, 100, 250}, false},
      {"21 wide, 21 high", {100, 121, 100, 121}, true},
      {"inverted", {300, 100, 250, 100}, false},
  };
  for (const Case& c : cases) {
    // Has to be stored before the toggle, which reads it to place the new window.
    prefs->detailWindowRect = c.stored;
    ASSERT_EQ(img_ToggleDetailWindow(nullptr, client_), 1) << c.what;
    RECT w{};
    GetWindowRect(COM_GetDetailWnd(), &w);
    if (c.used) {
      EXPECT_EQ(w.left, c.stored.x0) << c.what;
      EXPECT_EQ(w.top, c.stored.y0) << c.what;
    } else {
      // A refused rectangle puts the window into the upper right corner of the client area.
      EXPECT_EQ(w.right, client.right) << c.what;  // by the client's right edge
      EXPECT_EQ(w.top, client.top) << c.what;
    }
    DestroyWindow(COM_GetDetailWnd());
    // With the handle cleared, the next toggle opens a window and does not try to close this one.
    COM_SetDetailWnd(nullptr);
  }
  prefs->detailWindowRect = saved;
}

}  // namespace

namespace {

// The detail shows the area around the pointer's last page position: that
// area of the document window's picture enlarged by ImageMagick's -sample
// (no difference at scales 1 and 2).
TEST_F(Detail, PaintShowsTheAreaAroundThePointer) {
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  const std::string tif = dir_ / "shapes.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 20,20 60,50", "-draw", "circle 150,80 150,110", "-draw",
                                   "line 0,159 239,0", "-monochrome", "-compress", "Group4", tif})
                .status,
            0);
  const auto ws = openWindows(open(tif));
  ASSERT_EQ(ws.size(), 1u);
  HWND view = ws[0]->guiRef.window;
  // The detail follows the active document window, so the new one has to replace the fixture's
  // window first.
  SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
  ASSERT_EQ(COM_GetActiveDocwin(), ws[0]);
  ASSERT_EQ(img_ToggleDetailWindow(nullptr, client_), 1);
  HWND detail = COM_GetDetailWnd();
  MoveWindow(detail, 700, 100, 100, 80, TRUE);
  RECT dc{};
  GetClientRect(detail, &dc);
  // The record is reached through the window's extra bytes, which lets the test set the scale
  // directly, without zoom steps.
  auto* record = reinterpret_cast<DetailRecord*>(GetWindowLongPtr(detail, VIW_DETAIL_RECORD_OFFSET));
  ASSERT_NE(record, nullptr);
  const std::string shown = dir_ / "view.png";
  // A point by the rectangle's lower right corner (the page is fitted to
  // the window): the detail holds black and white.
  RECT vc{};
  GetClientRect(view, &vc);
  // The smaller ratio keeps the whole page visible. Multiplying the page point 60,50 by it gives
  // the client position of the rectangle's corner.
  const double fit = std::min(vc.right / 240.0, vc.bottom / 160.0);
  const int kX = static_cast<int>(60 * fit), kY = static_cast<int>(50 * fit);
  for (float scale : {1.0f, 2.0f}) {
    record->scale = scale;
    // The move records the pointer's page position, so it has to be handled before the detail is
    // painted.
    SendMessage(view, WM_MOUSEMOVE, 0, MAKELPARAM(kX, kY));
    plat_DriverRunUntilIdle();
    // The expected picture is cut from what the view really shows, so scaling in the view itself
    // cannot cause a difference.
    ASSERT_EQ(plat_DriverCapturePng(view, shown.c_str()), 0);
    VIW_DetailPaint();
    const std::string got = dir_ / "detail.png";
    ASSERT_EQ(plat_DriverCapturePng(detail, got.c_str()), 0);
    // The enlarged area must fill the detail, so at scale 2 it is half as wide and half as high as
    // the client area.
    const int areaW = static_cast<int>(dc.right / scale), areaH = static_cast<int>(dc.bottom / scale);
    long best = -1;  // the fewest differing pixels of the nine placements
    for (int dy = -1; dy <= 1 && best != 0; ++dy)
      for (int dx = -1; dx <= 1 && best != 0; ++dx) {
        // Turning the pointer into a page position and back, and halving odd sizes, can shift the
        // area by a pixel. So placements up to one pixel off in each direction are tried, until
        // one matches exactly.
        const int left = kX - areaW / 2 + dx, top = kY - areaH / 2 + dy;
        const std::string expected = dir_ / "expected.png";
        const std::string crop = std::to_string(areaW) + "x" + std::to_string(areaH) + "+" + std::to_string(left) +
                                 "+" + std::to_string(top);
        // -sample repeats pixels without blending, so black and white stay pure, and +repage drops
        // the offset that the crop leaves behind.
        ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", shown, "-crop", crop, "+repage", "-sample",
                                         std::to_string(static_cast<int>(scale * 100)) + "%", expected})
                      .status,
                  0);
        // compare writes the count of differing pixels on its error output.
        const auto count = tarvex::test::runTool(
            {"/usr/bin/python3", "-c",
             "import subprocess,sys;r=subprocess.run(sys.argv[1:],capture_output=True,text=True);"
             "print(int(float(r.stderr.split()[0])))",
             "/usr/bin/compare", "-metric", "AE", expected, got, "null:"});
        // compare ends with a nonzero status when pictures merely differ, so the Python wrapper
        // ignores that status and prints the count. A status of 0 here means that a number was
        // read; float copes with counts written with an exponent.
        ASSERT_EQ(count.status, 0) << count.out;
        ASSERT_FALSE(count.out.empty());
        const long n = std::atol(count.out.c_str());
        if (dx == 1 && dy == 1) RecordProperty("differing pixels", static_cast<int>(n));
        if (best < 0 || n < best) best = n;
      }
    // One placement must match to the last pixel; a small remainder is not accepted.
    EXPECT_EQ(best, 0) << "scale " << scale;
    // Two blank pictures would match as well, so the detail must hold both colours to prove that
    // the corner is in sight. The mask leaves out the top byte, which is not part of the colour.
    const viewtest::Capture d = viewtest::capture(detail);
    bool black = false, white = false;
    for (uint32_t p : d.pixels) {
      black = black || (p & 0xFFFFFF) == 0;
      white = white || (p & 0xFFFFFF) == 0xFFFFFF;
    }
    EXPECT_TRUE(black && white) << "scale " << scale;
  }
}

}  // namespace
