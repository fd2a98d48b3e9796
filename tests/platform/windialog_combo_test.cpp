// Combo boxes and a spin in a dialog (data/dialogs.rc, "Combos"): what the
// user does to a drop-down list, to an editable, sorted combo box and to a
// spin, and the notifications the dialog gets (a table), the dropped state,
// the text of a box without an edit part, and what the closed box draws.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "reset_all.h"

namespace {

constexpr int kPick = 301, kUnit = 302, kSpin = 303, kNumber = 304;
// Lies above the low 16 bits, so one table entry holds both key and flag: VK_DOWN | kAlt is
// 0x10028, which act splits with 0xFFFF.
constexpr UINT kAlt = 0x10000;  // a key of the table held with Alt
// HIWORD gives at most 0xFFFF, so this bit keeps a scroll request apart from any WM_COMMAND code;
// SB_LINEUP alone is 0 and would look like one.
constexpr int kScroll = 0x10000;  // a WM_VSCROLL request in the notices, not a WM_COMMAND code

struct DialogComboTest : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

using WindialogComboNotice = std::pair<int, int>;
// Written by combosDialog and compared by the test after the dialog is gone. Recording is switched
// on once the dialog is filled and off when the result is read.
std::vector<WindialogComboNotice> g_windialogComboNotices;
bool g_recording = false;

INT_PTR combosDialog(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    for (const char* line : {"Raster", "Vector", "Text", "Symbol"})
      SendDlgItemMessage(h, kPick, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SendDlgItemMessage(h, kPick, CB_SETCURSEL, 0, 0);
    for (const char* line : {"mm", "inch", "cm"})
      SendDlgItemMessage(h, kUnit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SetDlgItemInt(h, kNumber, 5, TRUE);
    // Cleared only after the filling, since SetDlgItemInt on the edit gives EN_UPDATE and
    // EN_CHANGE of its own, which belong to no user action.
    g_windialogComboNotices.clear();
    g_recording = true;
    return TRUE;
  }
  if (m == WM_VSCROLL && reinterpret_cast<HWND>(l) == GetDlgItem(h, kSpin)) {
    // The spin steps the number; what it was asked is recorded.
    if (g_recording) g_windialogComboNotices.emplace_back(kSpin, kScroll | LOWORD(w));
    // The number starts from 5: SB_LINEUP gives 6, SB_LINEDOWN 4, and SB_ENDSCROLL changes
    // nothing. Writing the number sends the edit's two notices at once, so they stand between the
    // step and its end in the table.
    const int step = LOWORD(w) == SB_LINEUP ? 1 : LOWORD(w) == SB_LINEDOWN ? -1 : 0;
    if (step != 0) SetDlgItemInt(h, kNumber, GetDlgItemInt(h, kNumber, nullptr, TRUE) + step, TRUE);
    return TRUE;
  }
  if (m != WM_COMMAND) return FALSE;
  const int id = LOWORD(w), code = HIWORD(w);
  // The focus codes are left out for the two combo boxes alone, because the same numbers mean
  // other things when they come from a button.
  const bool focus = (id == kPick || id == kUnit) && (code == CBN_SETFOCUS || code == CBN_KILLFOCUS);
  if (g_recording && !focus) g_windialogComboNotices.emplace_back(id, code);
  if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) {
    EndDialog(h, id);
    return TRUE;
  }
  return FALSE;
}

enum class Act { Keys, Type, Pick, ClickAt };

// One user action on one control with what has to follow: the notices in their order, the state
// that look reads and the answer of DialogBoxParam. Which of keys, text and line counts depends on
// act.
struct Row {
  const char* what;
  int id;
  Act act;
  std::vector<UINT> keys;  // after the dialog gave the box the focus
  const char* text;        // typed after a click on the box
  int line;
  std::vector<WindialogComboNotice> notices;
  const char* state;  // "" when the dialog ended on the keys
  INT_PTR result;
};

// The step callbacks are plain functions, so the row under test reaches them through this pointer
// and the state comes back through g_state.
const Row* g_row = nullptr;
std::string g_state;

void act(HWND dlg, void*) {
  const Row& r = *g_row;
  switch (r.act) {
    case Act::Keys:
      // TRUE in the last argument says that the other is a window handle, not a direction; the
      // focus moves the way the dialog manager moves it.
      SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, r.id)), TRUE);
      for (UINT key : r.keys) {
        EXPECT_TRUE(plat_DriverKey(key & 0xFFFF, (key & kAlt) ? PLAT_MOD_ALT : 0));
        // Each key is worked off before the next, as Down means something else once F4 has dropped
        // the list.
        plat_DriverRunUntilIdle();
      }
      break;
    case Act::Type:
      EXPECT_TRUE(plat_DriverClickControl(dlg, r.id));
      plat_DriverRunUntilIdle();
      EXPECT_TRUE(plat_DriverType(r.text));
      break;
    case Act::Pick: EXPECT_TRUE(plat_DriverPickLine(dlg, r.id, r.line, FALSE)); break;
    case Act::ClickAt: {
      // A click on the top (line 0) or bottom (line 1) arrow of a bar.
      RECT c;
      HWND bar = GetDlgItem(dlg, r.id);
      GetClientRect(bar, &c);
      // The point lies next to the bar's top or bottom edge and half way across, taken from the
      // client rectangle so that it follows the bar's size.
      EXPECT_TRUE(plat_DriverClick(bar, c.right / 2, r.line == 0 ? 1 : c.bottom - 2, 0));
      break;
    }
  }
}

void look(HWND dlg, void*) {
  // Stops recording first: the dialog is still to be closed with OK, and that click stands in none
  // of the rows that get this far.
  g_recording = false;
  if (g_row->id == kSpin) {
    g_state = "number=" + std::to_string(static_cast<int>(GetDlgItemInt(dlg, kNumber, nullptr, TRUE))) +
              (GetFocus() == GetDlgItem(dlg, kSpin) ? " focus" : "");
    return;
  }
  char text[64] = {};
  GetDlgItemText(dlg, g_row->id, text, sizeof text);
  // A row of the editable box can show cursel=-1 with a text: typing "in" selects no line, though
  // "inch" begins with it.
  g_state = "cursel=" + std::to_string(SendDlgItemMessage(dlg, g_row->id, CB_GETCURSEL, 0, 0)) + " text=" + text +
            (SendDlgItemMessage(dlg, g_row->id, CB_GETDROPPEDSTATE, 0, 0) ? " dropped" : "");
}

// What a line chosen from the dropped list gives, in this order, whether the mouse, Return or
// Alt+Up confirms it.
const std::vector<WindialogComboNotice> kPicked(int id) {
  return {{id, CBN_DROPDOWN}, {id, CBN_SELCHANGE}, {id, CBN_SELENDOK}, {id, CBN_CLOSEUP}};
}

// kPick keeps its order (Raster 0, Vector 1, Text 2, Symbol 3) and starts on 0; kUnit is sorted,
// so "mm", "inch", "cm" become cm 0, inch 1, mm 2. Moving in the dropped list reports
// CBN_SELCHANGE at once, so the Escape row still has that notice although the selection goes back
// to 0.
const Row kRows[] = {
    {"list: a line picked with the mouse", kPick, Act::Pick, {}, "", 2, kPicked(kPick), "cursel=2 text=Text", IDOK},
    {"list: Down on the closed box", kPick, Act::Keys, {VK_DOWN}, "", 0, {{kPick, CBN_SELCHANGE}},
     "cursel=1 text=Vector", IDOK},
    {"list: End on the closed box", kPick, Act::Keys, {VK_END}, "", 0, {{kPick, CBN_SELCHANGE}},
     "cursel=3 text=Symbol", IDOK},
    {"list: F4, Down, Return", kPick, Act::Keys, {VK_F4, VK_DOWN, VK_RETURN}, "", 0, kPicked(kPick),
     "cursel=1 text=Vector", IDOK},
    {"list: Alt+Down, Down, Alt+Up", kPick, Act::Keys, {VK_DOWN | kAlt, VK_DOWN, VK_UP | kAlt}, "", 0,
     kPicked(kPick), "cursel=1 text=Vector", IDOK},
    {"list: F4, Down, Escape closes it as it was", kPick, Act::Keys, {VK_F4, VK_DOWN, VK_ESCAPE}, "", 0,
     {{kPick, CBN_DROPDOWN}, {kPick, CBN_SELCHANGE}, {kPick, CBN_SELENDCANCEL}, {kPick, CBN_CLOSEUP}},
     "cursel=0 text=Raster", IDOK},
    {"list: F4 leaves it down", kPick, Act::Keys, {VK_F4}, "", 0, {{kPick, CBN_DROPDOWN}},
     "cursel=0 text=Raster dropped", IDOK},
    {"list: a letter takes the next line with it", kPick, Act::Keys, {'T'}, "", 0, {{kPick, CBN_SELCHANGE}},
     "cursel=2 text=Text", IDOK},
    {"list: Return on the closed box presses the default button", kPick, Act::Keys, {VK_RETURN}, "", 0,
     {{IDOK, BN_CLICKED}}, "", IDOK},
    {"list: Escape on the closed box cancels", kPick, Act::Keys, {VK_ESCAPE}, "", 0, {{IDCANCEL, BN_CLICKED}}, "",
     IDCANCEL},
    {"editable: typing", kUnit, Act::Type, {}, "in", 0,
     {{kUnit, CBN_EDITUPDATE}, {kUnit, CBN_EDITCHANGE}, {kUnit, CBN_EDITUPDATE}, {kUnit, CBN_EDITCHANGE}},
     "cursel=-1 text=in", IDOK},
    {"editable: a sorted line picked", kUnit, Act::Pick, {}, "", 1, kPicked(kUnit), "cursel=1 text=inch", IDOK},
    {"spin: a click on its up arrow steps the number", kSpin, Act::ClickAt, {}, "", 0,
     {{kSpin, kScroll | SB_LINEUP}, {kNumber, EN_UPDATE}, {kNumber, EN_CHANGE}, {kSpin, kScroll | SB_ENDSCROLL}},
     "number=6 focus", IDOK},
    {"spin: a click on its down arrow", kSpin, Act::ClickAt, {}, "", 1,
     {{kSpin, kScroll | SB_LINEDOWN}, {kNumber, EN_UPDATE}, {kNumber, EN_CHANGE}, {kSpin, kScroll | SB_ENDSCROLL}},
     "number=4 focus", IDOK},
    {"spin: Up, Up, Down with the focus", kSpin, Act::Keys, {VK_UP, VK_UP, VK_DOWN}, "", 0,
     {{kSpin, kScroll | SB_LINEUP}, {kNumber, EN_UPDATE}, {kNumber, EN_CHANGE}, {kSpin, kScroll | SB_ENDSCROLL},
      {kSpin, kScroll | SB_LINEUP}, {kNumber, EN_UPDATE}, {kNumber, EN_CHANGE}, {kSpin, kScroll | SB_ENDSCROLL},
      {kSpin, kScroll | SB_LINEDOWN}, {kNumber, EN_UPDATE}, {kNumber, EN_CHANGE}, {kSpin, kScroll | SB_ENDSCROLL}},
     "number=6 focus", IDOK},
    {"editable: Down takes the first line", kUnit, Act::Keys, {VK_DOWN}, "", 0, {{kUnit, CBN_SELCHANGE}},
     "cursel=0 text=cm", IDOK},
};

}  // namespace

TEST_F(DialogComboTest, UserActionsOnComboBoxesGiveTheWindowsNotifications) {
  testing::internal::CaptureStderr();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    g_row = &row;
    // Stays empty if look does not run, which is how the rows ended by their own keys are told
    // from the others.
    g_state.clear();
    const PLAT_DIALOGSTEP steps[] = {act, look};
    plat_ScriptDialogSteps("Combos", steps, 2, nullptr);
    EXPECT_EQ(DialogBoxParam(nullptr, "Combos", nullptr, combosDialog, 0), row.result);
    if (g_state.empty()) {
      // Each such row expects exactly 1 and TearDown expects 0, so asking has to start the count
      // afresh.
      EXPECT_EQ(plat_CheckScripts(), 1);  // the look step was left
      g_recording = false;
    }
    EXPECT_EQ(g_state, row.state);
    EXPECT_EQ(g_windialogComboNotices, row.notices);
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(DialogComboTest, TheListDropsBelowTheBoxAndGoesWithIt) {
  HWND dlg = CreateDialogParam(nullptr, "Combos", nullptr, combosDialog, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND box = GetDlgItem(dlg, kPick);
  // Without an edit part the box's text is its selected line.
  char text[16] = {};
  EXPECT_EQ(GetWindowText(box, text, sizeof text), 6);
  EXPECT_STREQ(text, "Raster");
  EXPECT_EQ(GetWindowTextLength(box), 6);
  EXPECT_FALSE(SendMessage(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(SendMessage(box, CB_SHOWDROPDOWN, TRUE, 0));
  EXPECT_TRUE(SendMessage(box, CB_GETDROPPEDSTATE, 0, 0));
  // The list: a pop-up below the box, as wide, holding the lines.
  HWND list = GetCapture();
  // The dropped list holds the mouse capture; that is how the test gets at its handle.
  ASSERT_NE(list, nullptr);
  char cls[16] = {};
  GetClassName(list, cls, sizeof cls);
  EXPECT_STREQ(cls, "ComboLBox");
  RECT b, l;
  GetWindowRect(box, &b);
  GetWindowRect(list, &l);
  EXPECT_EQ(l.left, b.left);
  EXPECT_EQ(l.top, b.bottom);
  EXPECT_EQ(l.right, b.right);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
  // A click outside the list closes it.
  plat_DriverClick(list, -5, -5, 0);
  plat_DriverRunUntilIdle();
  EXPECT_FALSE(SendMessage(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindow(list));
  // A dialog destroyed with its list down takes the list along.
  SendMessage(box, CB_SHOWDROPDOWN, TRUE, 0);
  list = GetCapture();
  ASSERT_NE(list, nullptr);
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), nullptr);
}

namespace {

std::vector<uint32_t> g_pixels;

void captureCombos(HWND dlg, void*) {
  RECT r;
  GetClientRect(dlg, &r);
  g_pixels.assign(static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom), 0);
  plat_DriverRunUntilIdle();
  ASSERT_EQ(plat_DriverCapturePixels(dlg, g_pixels.data(), r.right, r.bottom), 0);
  // Offsets below 0 count from the right or bottom edge, which GetWindowRect gives as one past the
  // last pixel, so -1,-1 is the last corner. The rectangle is in screen coordinates and the
  // picture is of the client area, hence ScreenToClient.
  auto at = [&](int id, int dx, int dy) {
    RECT c;
    GetWindowRect(GetDlgItem(dlg, id), &c);
    POINT p{dx >= 0 ? c.left + dx : c.right + dx, dy >= 0 ? c.top + dy : c.bottom + dy};
    ScreenToClient(dlg, &p);
    return g_pixels[static_cast<size_t>(p.y) * static_cast<size_t>(r.right) + static_cast<size_t>(p.x)];
  };
  EXPECT_EQ(at(kPick, 0, 0), 0x808080u);    // the sunken edge
  EXPECT_EQ(at(kPick, -1, -1), 0xFFFFFFu);  // its lit side
  // 15 pixels in from the right is on the arrow button; the last check goes 21 in to land left of
  // it, on the selected line.
  EXPECT_EQ(at(kPick, -15, 5), 0xC0C0C0u);  // the button's face
  EXPECT_EQ(at(kUnit, 4, 4), 0xFFFFFFu);    // the edit part's window colour
  // The list with the focus shows its line lit.
  EXPECT_EQ(at(kPick, -21, 6), 0x000080u);
}

}  // namespace

TEST_F(DialogComboTest, TheClosedBoxDrawsInTheSystemColours) {
  const PLAT_DIALOGSTEP steps[] = {captureCombos};
  plat_ScriptDialogSteps("Combos", steps, 1, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxParam(nullptr, "Combos", nullptr, combosDialog, 0), IDOK);
  testing::internal::GetCapturedStderr();
  // The colour checks sit in the step, so this shows that the step ran at all.
  EXPECT_FALSE(g_pixels.empty());
}
