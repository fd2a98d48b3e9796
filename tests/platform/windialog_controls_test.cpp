// The built-in controls in a dialog (data/dialogs.rc, "Controls"): what the
// user does to each kind of control and the notifications its dialog gets,
// the dialog manager's keys (Tab, Shift+Tab, arrows in a group, Space,
// Return, Escape, Alt and a control's letter, close), the edit and list box
// messages, and what the controls draw in the system colours.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "reset_all.h"

namespace {

// kSmall to kHuge have to stay consecutive: CheckRadioButton takes the first and last id and works
// on the whole range between.
constexpr int kName = 101, kCount = 102, kBold = 103, kSmall = 104, kLarge = 105, kHuge = 106,
              kWindialogControlsList = 107;
constexpr int kNote = 108, kUpper = 109, kRead = 110, kKind = 111, kPush = 112, kMulti = 114, kCheck = 115;

struct ControlsTest : tarvex::test::ProcessTest {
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

using WindialogControlsNotice = std::pair<int, int>;  // control id, notification code
std::vector<WindialogControlsNotice> g_windialogControlsNotices;
bool g_windialogControlsRecording = false;

// Fills the dialog: list lines, a limit, texts, the first radio button.
void fill(HWND h) {
  // The box sorts without case, so these stand as apple 0, Banana 1, Cherry 2, date 3; the rows
  // and ListBoxMessages count on these places.
  for (const char* line : {"Cherry", "apple", "date", "Banana"})
    SendDlgItemMessage(h, kWindialogControlsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  for (const char* line : {"one", "two", "three"})
    SendDlgItemMessage(h, kMulti, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  SendDlgItemMessage(h, kCount, EM_LIMITTEXT, 3, 0);
  SetDlgItemText(h, kRead, "fixed");
  // Gives the Backspace and Return rows a text to replace: the dialog selects it as the focus
  // arrives.
  SetDlgItemText(h, kNote, "xy");
  // The group starts as radios=100, so 010 or 001 later shows that the old button was cleared as
  // well.
  CheckRadioButton(h, kSmall, kHuge, kSmall);
}

INT_PTR controlsDialog(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) {
    fill(h);
    // Comes after fill, so that the edit notices its texts caused are gone when the user's action
    // begins.
    g_windialogControlsNotices.clear();
    g_windialogControlsRecording = true;
    return TRUE;
  }
  if (m != WM_COMMAND) return FALSE;
  const int id = LOWORD(w), code = HIWORD(w);
  // EN_SETFOCUS and EN_KILLFOCUS can be dropped by code alone, but the list box codes are small
  // numbers that buttons use too (LBN_KILLFOCUS equals BN_DOUBLECLICKED), so those are dropped by
  // control as well.
  const bool focusNotice =
      code == EN_SETFOCUS || code == EN_KILLFOCUS ||
      ((id == kWindialogControlsList || id == kMulti) && (code == LBN_SETFOCUS || code == LBN_KILLFOCUS));
  if (g_windialogControlsRecording && !focusNotice) g_windialogControlsNotices.emplace_back(id, code);
  if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) {
    EndDialog(h, id);
    return TRUE;
  }
  return FALSE;
}

std::string textOf(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  std::string out;
  // Turns CR and LF into a backslash and a letter, so that line breaks can be seen in a failure
  // and be written in the table.
  for (const char* p = text; *p; ++p) out += *p == '\r' ? "\\r" : *p == '\n' ? "\\n" : std::string(1, *p);
  return out;
}

// What a control holds, as a short text.
std::string describe(HWND dlg, int id) {
  // The window class picks the form: an edit shows its text, a list box its selection, a button
  // its check. No form is empty, which the test relies on, as an empty state means that the look
  // step did not run.
  HWND h = GetDlgItem(dlg, id);
  char cls[32] = {};
  GetClassName(h, cls, sizeof cls);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  if (strcmp(cls, "EDIT") == 0) return "text=" + textOf(dlg, id);
  if (strcmp(cls, "LISTBOX") == 0) {
    if (style & LBS_MULTIPLESEL) {
      int items[16];
      // The answer is the number of places written, at most 16 here; "sels=" alone means that no
      // line is selected.
      const int n = static_cast<int>(SendMessage(h, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(items)));
      std::string out = "sels=";
      for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(items[i]);
      return out;
    }
    return "sel=" + std::to_string(SendMessage(h, LB_GETCURSEL, 0, 0));
  }
  // The button kinds are numbers and not single bits, so the style has to be masked and compared
  // as a whole.
  const UINT kind = style & BS_TYPEMASK;
  if (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON) {
    std::string out = "radios=";
    // All three buttons are shown whichever was asked for, since checking one has to clear the
    // others.
    for (int r : {kSmall, kLarge, kHuge}) out += std::to_string(IsDlgButtonChecked(dlg, r));
    return out;
  }
  if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) return "push";
  return "check=" + std::to_string(IsDlgButtonChecked(dlg, id));
}

enum class WindialogControlsAct { Click, Type, Key, AltKey, Pick, DoublePick, Close };

// One action on one control and what must follow. Unused members stay "" or 0. For a row whose
// action ends the dialog the state is not compared, so there only notices and result count.
struct WindialogControlsRow {
  const char* what;
  int id;
  WindialogControlsAct act;
  const char* text;  // Type
  UINT key;          // Key, after the dialog manager gave the control the focus
  int line;          // Pick, DoublePick
  std::vector<WindialogControlsNotice> notices;
  const char* state;
  INT_PTR result;
};

const WindialogControlsRow* g_windialogControlsRow = nullptr;
std::string g_windialogControlsState;

void windialogControlsAct(HWND dlg, void*) {
  const WindialogControlsRow& r = *g_windialogControlsRow;
  switch (r.act) {
    case WindialogControlsAct::Click: EXPECT_TRUE(plat_DriverClickControl(dlg, r.id)); break;
    case WindialogControlsAct::Type:
      // Keys go to the focus the click gives, once it was taken.
      EXPECT_TRUE(plat_DriverClickControl(dlg, r.id));
      plat_DriverRunUntilIdle();
      EXPECT_TRUE(plat_DriverType(r.text));
      break;
    case WindialogControlsAct::Key:
      // TRUE marks the first argument as a handle. The dialog manager also selects an edit's text
      // when it gives it the focus this way, and the Backspace row needs that to empty the note
      // with one key.
      SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, r.id)), TRUE);
      EXPECT_TRUE(plat_DriverKey(r.key, 0));
      break;
    // The focus is left where the dialog put it at the start, on the name edit, so the letter has
    // to work from there and not from the control it belongs to.
    case WindialogControlsAct::AltKey: EXPECT_TRUE(plat_DriverKey(r.key, PLAT_MOD_ALT)); break;
    // Posted and not sent, so the step has returned before the dialog ends.
    case WindialogControlsAct::Close: PostMessage(dlg, WM_CLOSE, 0, 0); break;
    case WindialogControlsAct::Pick: EXPECT_TRUE(plat_DriverPickLine(dlg, r.id, r.line, FALSE)); break;
    case WindialogControlsAct::DoublePick: EXPECT_TRUE(plat_DriverPickLine(dlg, r.id, r.line, TRUE)); break;
  }
}

void windialogControlsLook(HWND dlg, void*) {
  // Off before anything else: the OK that closes the dialog after the last step is not part of the
  // row.
  g_windialogControlsRecording = false;
  g_windialogControlsState = describe(dlg, g_windialogControlsRow->id);
}

constexpr int kUpd = EN_UPDATE, kChg = EN_CHANGE;

const WindialogControlsRow kWindialogControlsRows[] = {
    {"auto check box, click", kBold, WindialogControlsAct::Click, "", 0, 0, {{kBold, BN_CLICKED}}, "check=1", IDOK},
    {"auto check box, Space",
     kBold,
     WindialogControlsAct::Key,
     "",
     VK_SPACE,
     0,
     {{kBold, BN_CLICKED}},
     "check=1",
     IDOK},
    {"plain check box, click: its program checks it",
     kCheck,
     WindialogControlsAct::Click,
     "",
     0,
     0,
     {{kCheck, BN_CLICKED}},
     "check=0",
     IDOK},
    {"auto radio button, click",
     kLarge,
     WindialogControlsAct::Click,
     "",
     0,
     0,
     {{kLarge, BN_CLICKED}},
     "radios=010",
     IDOK},
    {"radio group, Down moves and checks",
     kSmall,
     WindialogControlsAct::Key,
     "",
     VK_DOWN,
     0,
     {{kLarge, BN_CLICKED}},
     "radios=010",
     IDOK},
    {"radio group, Up goes round to the last",
     kSmall,
     WindialogControlsAct::Key,
     "",
     VK_UP,
     0,
     {{kHuge, BN_CLICKED}},
     "radios=001",
     IDOK},
    {"push button, click", kPush, WindialogControlsAct::Click, "", 0, 0, {{kPush, BN_CLICKED}}, "push", IDOK},
    {"push button, Space", kPush, WindialogControlsAct::Key, "", VK_SPACE, 0, {{kPush, BN_CLICKED}}, "push", IDOK},
    {"push button, Return presses it",
     kPush,
     WindialogControlsAct::Key,
     "",
     VK_RETURN,
     0,
     {{kPush, BN_CLICKED}},
     "push",
     IDOK},
    {"edit, typing",
     kName,
     WindialogControlsAct::Type,
     "ab",
     0,
     0,
     {{kName, kUpd}, {kName, kChg}, {kName, kUpd}, {kName, kChg}},
     "text=ab",
     IDOK},
    {"upper-case edit, typing",
     kUpper,
     WindialogControlsAct::Type,
     "aB",
     0,
     0,
     {{kUpper, kUpd}, {kUpper, kChg}, {kUpper, kUpd}, {kUpper, kChg}},
     "text=AB",
     IDOK},
    {"edit with a limit of 3, typing past it",
     kCount,
     WindialogControlsAct::Type,
     "abcd",
     0,
     0,
     {{kCount, kUpd},
      {kCount, kChg},
      {kCount, kUpd},
      {kCount, kChg},
      {kCount, kUpd},
      {kCount, kChg},
      {kCount, EN_MAXTEXT}},
     "text=abc",
     IDOK},
    {"read-only edit, typing", kRead, WindialogControlsAct::Type, "ab", 0, 0, {}, "text=fixed", IDOK},
    {"edit, Backspace on the text the dialog selected",
     kNote,
     WindialogControlsAct::Key,
     "",
     VK_BACK,
     0,
     {{kNote, kUpd}, {kNote, kChg}},
     "text=",
     IDOK},
    {"multi-line edit with ES_WANTRETURN, Return",
     kNote,
     WindialogControlsAct::Key,
     "",
     VK_RETURN,
     0,
     {{kNote, kUpd}, {kNote, kChg}},
     "text=\\r\\n",
     IDOK},
    {"edit, Return presses the default button",
     kName,
     WindialogControlsAct::Key,
     "",
     VK_RETURN,
     0,
     {{IDOK, BN_CLICKED}},
     "text=",
     IDOK},
    {"edit, Escape cancels",
     kName,
     WindialogControlsAct::Key,
     "",
     VK_ESCAPE,
     0,
     {{IDCANCEL, BN_CLICKED}},
     "text=",
     IDCANCEL},
    {"dialog closed: Cancel",
     kName,
     WindialogControlsAct::Close,
     "",
     0,
     0,
     {{IDCANCEL, BN_CLICKED}},
     "text=",
     IDCANCEL},
    {"Alt and a check box's letter clicks it",
     kBold,
     WindialogControlsAct::AltKey,
     "",
     'B',
     0,
     {{kBold, BN_CLICKED}},
     "check=1",
     IDOK},
    {"Alt and a push button's letter presses it",
     kPush,
     WindialogControlsAct::AltKey,
     "",
     'A',
     0,
     {{kPush, BN_CLICKED}},
     "push",
     IDOK},
    {"Alt and a radio button's letter checks it",
     kHuge,
     WindialogControlsAct::AltKey,
     "",
     'H',
     0,
     {{kHuge, BN_CLICKED}},
     "radios=001",
     IDOK},
    {"Alt and a letter no control has: nothing", kName, WindialogControlsAct::AltKey, "", 'Q', 0, {}, "text=", IDOK},
    {"list box, click a line",
     kWindialogControlsList,
     WindialogControlsAct::Pick,
     "",
     0,
     2,
     {{kWindialogControlsList, LBN_SELCHANGE}},
     "sel=2",
     IDOK},
    {"list box, double click",
     kWindialogControlsList,
     WindialogControlsAct::DoublePick,
     "",
     0,
     1,
     {{kWindialogControlsList, LBN_SELCHANGE}, {kWindialogControlsList, LBN_DBLCLK}},
     "sel=1",
     IDOK},
    {"list box, Down selects the first line",
     kWindialogControlsList,
     WindialogControlsAct::Key,
     "",
     VK_DOWN,
     0,
     {{kWindialogControlsList, LBN_SELCHANGE}},
     "sel=0",
     IDOK},
    {"list box, End selects the last line",
     kWindialogControlsList,
     WindialogControlsAct::Key,
     "",
     VK_END,
     0,
     {{kWindialogControlsList, LBN_SELCHANGE}},
     "sel=3",
     IDOK},
    {"list box, Up on no selection stays on the first",
     kWindialogControlsList,
     WindialogControlsAct::Key,
     "",
     VK_UP,
     0,
     {{kWindialogControlsList, LBN_SELCHANGE}},
     "sel=0",
     IDOK},
    {"list box of several, click toggles",
     kMulti,
     WindialogControlsAct::Pick,
     "",
     0,
     1,
     {{kMulti, LBN_SELCHANGE}},
     "sels=1",
     IDOK},
    {"list box of several, Space toggles the caret line",
     kMulti,
     WindialogControlsAct::Key,
     "",
     VK_SPACE,
     0,
     {{kMulti, LBN_SELCHANGE}},
     "sels=0",
     IDOK},
};

}  // namespace

TEST_F(ControlsTest, UserActionsOnEachKindOfControlGiveTheWindowsNotifications) {
  testing::internal::CaptureStderr();
  for (const WindialogControlsRow& row : kWindialogControlsRows) {
    SCOPED_TRACE(row.what);
    g_windialogControlsRow = &row;
    // An empty state after the run means that the look step was not reached.
    g_windialogControlsState.clear();
    const PLAT_DIALOGSTEP steps[] = {windialogControlsAct, windialogControlsLook};
    plat_ScriptDialogSteps("Controls", steps, 2, nullptr);
    // Runs the steps inside its own message loop and returns when the dialog ends: with IDOK after
    // the last step, or earlier by what the row does.
    EXPECT_EQ(DialogBoxParam(nullptr, "Controls", nullptr, controlsDialog, 0), row.result);
    // A row whose keys end the dialog never reaches its look step.
    if (g_windialogControlsState.empty()) {
      // The one step left over is the look step. Asking takes it off the count: the next such row
      // expects 1 again and TearDown 0.
      EXPECT_EQ(plat_CheckScripts(), 1);
      g_windialogControlsRecording = false;
    } else {
      EXPECT_EQ(g_windialogControlsState, row.state);
    }
    EXPECT_EQ(g_windialogControlsNotices, row.notices);
  }
  testing::internal::GetCapturedStderr();
}

namespace {

std::vector<int> g_focus;

void tabRound(HWND, void*) {
  // Fourteen Tabs go once round the fourteen stops and end on the name again; three Shift+Tabs
  // then go back over Cancel, OK and the push button.
  for (int i = 0; i < 14; ++i) {
    plat_DriverKey(VK_TAB, 0);
    plat_DriverRunUntilIdle();
    g_focus.push_back(GetDlgCtrlID(GetFocus()));
  }
  for (int i = 0; i < 3; ++i) {
    plat_DriverKey(VK_TAB, PLAT_MOD_SHIFT);
    plat_DriverRunUntilIdle();
    g_focus.push_back(GetDlgCtrlID(GetFocus()));
  }
}

// Holds five values in turn: the focused id after each of the three letters, the check of kBold,
// and the first character of the name.
std::vector<int> g_mnemonicFocus;
void mnemonics(HWND dlg, void*) {
  // A label's letter goes to the control after it; a letter alone works
  // where the focus takes no characters (a button), not in an edit.
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kPush)), TRUE);
  // The focus was put on the push button first, so finding kName afterwards is the letter's doing.
  plat_DriverKey('N', PLAT_MOD_ALT);
  plat_DriverRunUntilIdle();
  g_mnemonicFocus.push_back(GetDlgCtrlID(GetFocus()));
  plat_DriverKey('B', 0);  // in the name edit: typed
  plat_DriverRunUntilIdle();
  g_mnemonicFocus.push_back(GetDlgCtrlID(GetFocus()));
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kPush)), TRUE);
  // The same key as above, but the focus is on a button now: it moves to kBold and checks it,
  // where in the edit it was typed.
  plat_DriverKey('B', 0);  // on a button: the check box's letter
  plat_DriverRunUntilIdle();
  g_mnemonicFocus.push_back(GetDlgCtrlID(GetFocus()));
  g_mnemonicFocus.push_back(static_cast<int>(IsDlgButtonChecked(dlg, kBold)));
  char name[16] = {};
  GetDlgItemText(dlg, kName, name, sizeof name);
  // The B key without Shift types a small b, which is what the edit holds.
  g_mnemonicFocus.push_back(name[0]);
}

std::string g_selected;
void tabSelectsAnEditsText(HWND dlg, void*) {
  SetDlgItemText(dlg, kCount, "12");
  plat_DriverKey(VK_TAB, 0);  // from the name to the count
  plat_DriverRunUntilIdle();
  // 9 is neither end of the expected 0-2, so a message that wrote nothing would show.
  DWORD a = 9, b = 9;
  SendDlgItemMessage(dlg, kCount, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  g_selected = std::to_string(a) + "-" + std::to_string(b);
}

}  // namespace

// Runs the dialog three times with one step each, because the steps count on a freshly filled
// dialog, and the first two also on the focus starting on the name.
TEST_F(ControlsTest, TabShiftTabAndLettersMoveTheFocus) {
  g_focus.clear();
  const PLAT_DIALOGSTEP steps[] = {tabRound};
  plat_ScriptDialogSteps("Controls", steps, 1, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxParam(nullptr, "Controls", nullptr, controlsDialog, 0), IDOK);
  testing::internal::GetCapturedStderr();
  // The focus starts on the name; the radio group stops once, at its
  // checked button; the label and the group box are no stops.
  EXPECT_EQ(g_focus, (std::vector<int>{kCount, kBold, kCheck, kSmall, kWindialogControlsList, kMulti, kNote, kUpper,
                                       kRead, kKind, kPush, IDOK, IDCANCEL, kName, IDCANCEL, IDOK, kPush}));
  g_selected.clear();
  const PLAT_DIALOGSTEP select[] = {tabSelectsAnEditsText};
  plat_ScriptDialogSteps("Controls", select, 1, nullptr);
  testing::internal::CaptureStderr();
  DialogBoxParam(nullptr, "Controls", nullptr, controlsDialog, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_selected, "0-2");
  g_mnemonicFocus.clear();
  const PLAT_DIALOGSTEP letters[] = {mnemonics};
  plat_ScriptDialogSteps("Controls", letters, 1, nullptr);
  testing::internal::CaptureStderr();
  DialogBoxParam(nullptr, "Controls", nullptr, controlsDialog, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_mnemonicFocus, (std::vector<int>{kName, kName, kBold, 1, 'b'}));
}

namespace {

void disableOk(HWND dlg, void*) { EnableWindow(GetDlgItem(dlg, IDOK), FALSE); }

}  // namespace

// The dialog is closed with OK once its script is done. With that button disabled this cannot
// happen, so the run has to end with -1 and a line in the log instead of waiting for ever.
TEST_F(ControlsTest, ADisabledDefaultButtonIsNotPressedAndTheDialogIsReported) {
  const PLAT_DIALOGSTEP steps[] = {disableOk};
  plat_ScriptDialogSteps("Controls", steps, 1, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxParam(nullptr, "Controls", nullptr, controlsDialog, 0), -1);
  // Kept here and not thrown away as elsewhere: the log has to name the button, and 1 is the value
  // of IDOK.
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("dialog: \"Controls\": button 1 is disabled"), std::string::npos) << log;
  EXPECT_EQ(plat_CheckScripts(), 1);
}

TEST_F(ControlsTest, EditMessages) {
  HWND dlg = CreateDialogParam(nullptr, "Controls", nullptr, controlsDialog, 0);
  ASSERT_NE(dlg, nullptr);
  HWND edit = GetDlgItem(dlg, kName);
  // Creating the dialog already filled it; clearing again leaves just what the messages below
  // cause.
  g_windialogControlsNotices.clear();
  g_windialogControlsRecording = true;
  // WM_SETTEXT of a one-line edit is a change; of a multi-line one not.
  SetWindowText(edit, "Grüße");
  SetDlgItemText(dlg, kNote, "a\r\nb");
  EXPECT_EQ(g_windialogControlsNotices, (std::vector<WindialogControlsNotice>{{kName, EN_UPDATE}, {kName, EN_CHANGE}}));
  EXPECT_EQ(SendMessage(GetDlgItem(dlg, kNote), EM_GETLINECOUNT, 0, 0), 2);
  // Selections are byte offsets on character boundaries.
  DWORD a = 0, b = 0;
  SendMessage(edit, EM_SETSEL, 1, 3);
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b)),
            MAKELPARAM(1, 2));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);  // 3 falls inside "ü" (bytes 2 and 3) and goes back to its start
  // 0 to -1 selects everything. The end is 7 and not 5, because "ü" and "ß" take two bytes each:
  // 1+1+2+2+1.
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 7u);
  // Bytes 2 to 4 are exactly the "ü", which is then replaced by "ue".
  SendMessage(edit, EM_SETSEL, 2, 4);
  g_windialogControlsNotices.clear();
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("ue"));
  EXPECT_EQ(textOf(dlg, kName), "Grueße");
  EXPECT_EQ(g_windialogControlsNotices, (std::vector<WindialogControlsNotice>{{kName, EN_UPDATE}, {kName, EN_CHANGE}}));
  EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), 1);
  // The limit: 30000 by default, 0 lifts it, it cuts what is put in.
  EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 30000);
  SendMessage(edit, EM_LIMITTEXT, 0, 0);
  // A limit of 0 is read back as this largest value, not as 0.
  EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  SendMessage(edit, EM_LIMITTEXT, 8, 0);
  // With all text selected the new one starts from nothing, so the ten digits are cut to the limit
  // of eight. The edit still reports the change first and EN_MAXTEXT after it.
  SendMessage(edit, EM_SETSEL, 0, -1);
  g_windialogControlsNotices.clear();
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("0123456789"));
  EXPECT_EQ(textOf(dlg, kName), "01234567");
  EXPECT_EQ(g_windialogControlsNotices,
            (std::vector<WindialogControlsNotice>{{kName, EN_UPDATE}, {kName, EN_CHANGE}, {kName, EN_MAXTEXT}}));
  // Read only, then writable again.
  EXPECT_TRUE(SendMessage(edit, EM_SETREADONLY, TRUE, 0));
  EXPECT_TRUE(GetWindowLong(edit, GWL_STYLE) & ES_READONLY);
  SendMessage(edit, EM_SETREADONLY, FALSE, 0);
  EXPECT_FALSE(GetWindowLong(edit, GWL_STYLE) & ES_READONLY);
  // Off before the window goes, so that its end adds nothing to the shared list.
  g_windialogControlsRecording = false;
  DestroyWindow(dlg);
}

// One box goes through all the sorting, deleting and searching steps, so each expected place
// depends on those before; a line put in or taken out early shifts the numbers further down.
TEST_F(ControlsTest, ListBoxMessages) {
  HWND dlg = CreateDialogParam(nullptr, "Controls", nullptr, controlsDialog, 0);
  ASSERT_NE(dlg, nullptr);
  auto send = [&](int id, UINT m, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessage(dlg, id, m, w, l); };
  // Checks on the way that the answers of LB_GETTEXT and LB_GETTEXTLEN agree; the buffer takes 63
  // bytes and the terminator.
  auto text = [&](int id, int i) {
    char buf[64] = {};
    EXPECT_EQ(send(id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf)),
              send(id, LB_GETTEXTLEN, static_cast<WPARAM>(i)));
    return std::string(buf);
  };
  // Sorted without case.
  ASSERT_EQ(send(kWindialogControlsList, LB_GETCOUNT), 4);
  EXPECT_EQ(text(kWindialogControlsList, 0), "apple");
  EXPECT_EQ(text(kWindialogControlsList, 1), "Banana");
  EXPECT_EQ(text(kWindialogControlsList, 3), "date");
  // Falls between apple and Banana, hence 1.
  EXPECT_EQ(send(kWindialogControlsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Avocado")), 1);
  EXPECT_EQ(send(kWindialogControlsList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zz first")),
            0);  // insert keeps the place
  // -1 appends even in a sorted box. The lines are now zz first, apple, Avocado, Banana, Cherry,
  // date, end, so the new one is 6.
  EXPECT_EQ(send(kWindialogControlsList, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("end")), 6);
  EXPECT_EQ(send(kWindialogControlsList, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("x")), LB_ERR);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(send(kWindialogControlsList, LB_SETCURSEL, 3), 3);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETSEL, 3), 1);
  EXPECT_EQ(send(kWindialogControlsList, LB_SETITEMDATA, 3, 0x1234), LB_OKAY);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETITEMDATA, 3), 0x1234);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETITEMDATA, 77), LB_ERR);
  // Deleting before the selection moves it; deleting it clears it.
  EXPECT_EQ(send(kWindialogControlsList, LB_DELETESTRING, 0), 6);
  // The selected Banana went from 3 to 2 as the line before it was deleted, and the data word
  // moved along with it.
  EXPECT_EQ(send(kWindialogControlsList, LB_GETCURSEL), 2);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETITEMDATA, 2), 0x1234);
  EXPECT_EQ(send(kWindialogControlsList, LB_DELETESTRING, 2), 5);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETCURSEL), LB_ERR);
  // Five lines are left, so 5 is one past the last.
  EXPECT_EQ(send(kWindialogControlsList, LB_DELETESTRING, 5), LB_ERR);
  // apple, Avocado, Cherry, date, end
  EXPECT_EQ(send(kWindialogControlsList, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ch")), 2);
  EXPECT_EQ(send(kWindialogControlsList, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("a")),
            0);  // after 2, round to the top
  // "ch" found Cherry as a prefix; the exact search needs the whole text, still without case.
  EXPECT_EQ(send(kWindialogControlsList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ch")),
            LB_ERR);
  EXPECT_EQ(
      send(kWindialogControlsList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CHERRY")), 2);
  EXPECT_EQ(send(kWindialogControlsList, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("DA")), 3);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETCURSEL), 3);
  EXPECT_EQ(send(kWindialogControlsList, LB_SETCURSEL, static_cast<WPARAM>(-1)), LB_OKAY);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETCURSEL), LB_ERR);
  // A box of several selected lines.
  EXPECT_EQ(send(kMulti, LB_SETCURSEL, 0), LB_ERR);
  // In a box of several the line is in the last argument and the new state in the first;
  // LB_SETCURSEL is refused there.
  EXPECT_EQ(send(kMulti, LB_SETSEL, TRUE, 0), LB_OKAY);
  EXPECT_EQ(send(kMulti, LB_SETSEL, TRUE, 2), LB_OKAY);
  EXPECT_EQ(send(kMulti, LB_GETSELCOUNT), 2);
  int items[4] = {-1, -1, -1, -1};
  EXPECT_EQ(send(kMulti, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[0], 0);
  EXPECT_EQ(items[1], 2);
  EXPECT_EQ(send(kMulti, LB_SETSEL, FALSE, static_cast<LPARAM>(-1)), LB_OKAY);
  EXPECT_EQ(send(kMulti, LB_GETSELCOUNT), 0);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETSELCOUNT), LB_ERR);
  // Scrolling: the top line stays where a whole page still shows.
  for (int i = 0; i < 40; ++i) send(kWindialogControlsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
  EXPECT_EQ(send(kWindialogControlsList, LB_SETTOPINDEX, 20), LB_OKAY);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETTOPINDEX), 20);
  EXPECT_EQ(send(kWindialogControlsList, LB_SETCURSEL, 2), 2);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETTOPINDEX), 2);  // brought into view
  EXPECT_EQ(send(kWindialogControlsList, LB_RESETCONTENT), LB_OKAY);
  EXPECT_EQ(send(kWindialogControlsList, LB_GETCOUNT), 0);
  DestroyWindow(dlg);
}

namespace {

uint32_t pixelAt(const std::vector<uint32_t>& px, int width, POINT p) {
  return px[static_cast<size_t>(p.y) * static_cast<size_t>(width) + static_cast<size_t>(p.x)];
}

// Gives a point counted from a control's top left corner in the dialog's client coordinates, which
// are those of the captured picture.
POINT in(HWND dlg, int id, int dx, int dy) {
  RECT r;
  GetWindowRect(GetDlgItem(dlg, id), &r);
  POINT p{r.left + dx, r.top + dy};
  ScreenToClient(dlg, &p);
  return p;
}

std::vector<uint32_t> g_windialogControlsPixels;
int g_width = 0;
HWND g_dialog = nullptr;

void capture(HWND dlg, void*) {
  // Both are set before the picture, since the tick and the selected line are among the things
  // looked for.
  CheckDlgButton(dlg, kBold, BST_CHECKED);
  SendDlgItemMessage(dlg, kWindialogControlsList, LB_SETCURSEL, 0, 0);
  // Lets the painting these changes asked for happen before the capture.
  plat_DriverRunUntilIdle();
  RECT r;
  GetClientRect(dlg, &r);
  g_width = r.right;
  g_windialogControlsPixels.assign(static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom), 0);
  EXPECT_EQ(plat_DriverCapturePixels(dlg, g_windialogControlsPixels.data(), r.right, r.bottom), 0);
  g_dialog = dlg;
  // What is read below, while the dialog is still up.
  const POINT box = in(dlg, kBold, 0, 0);
  const POINT check = in(dlg, kCheck, 0, 0);
  RECT bold;
  GetClientRect(GetDlgItem(dlg, kBold), &bold);
  // Counts black pixels in the left 13 columns of both check boxes, over the same height. kCheck
  // is unchecked and serves as the measure, so the frame's black cancels out and more black in
  // kBold means the tick.
  int ticks = 0, plainTicks = 0;
  for (int y = 0; y < bold.bottom; ++y)
    for (int x = 0; x < 13; ++x) {
      if (pixelAt(g_windialogControlsPixels, g_width, POINT{box.x + x, box.y + y}) == 0x000000) ++ticks;
      if (pixelAt(g_windialogControlsPixels, g_width, POINT{check.x + x, check.y + y}) == 0x000000) ++plainTicks;
    }
  // The checked box holds the black tick (its inner edge is black too, in both).
  EXPECT_GT(ticks, plainTicks);
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, POINT{2, 2}), 0xC0C0C0u);                 // the dialog's face
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, kName, 5, 5)), 0xFFFFFFu);  // an edit's window colour
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, kName, 0, 0)), 0x000000u);      // its border
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, IDOK, 0, 0)), 0x000000u);  // the default button's frame
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, IDOK, 1, 1)), 0xFFFFFFu);       // its lit edge
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, IDCANCEL, 0, 0)),
            0xFFFFFFu);  // a plain button's lit edge
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, kWindialogControlsList, 1, 1)),
            0x000080u);  // the selected line
  EXPECT_EQ(pixelAt(g_windialogControlsPixels, g_width, in(dlg, kRead, 5, 5)),
            0xC0C0C0u);  // read only: the face colour
}

}  // namespace

TEST_F(ControlsTest, ControlsDrawInTheSystemColours) {
  const PLAT_DIALOGSTEP steps[] = {capture};
  plat_ScriptDialogSteps("Controls", steps, 1, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxParam(nullptr, "Controls", nullptr, controlsDialog, 0), IDOK);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(g_windialogControlsPixels.empty());
}

namespace {

std::vector<int> g_pageFocus;
bool g_pageBoxChecked = false;

void tabIntoThePage(HWND dlg, void*) {
  // The page is a dialog of its own made inside the host without a procedure; WS_EX_CONTROLPARENT
  // is what lets the host's keys look into it.
  HWND page = CreateDialogParam(nullptr, "Page", dlg, nullptr, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(GetWindowLong(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  // From OK the four Tabs give Cancel, 401, 402 and OK again, so the page's controls come after
  // the host's own; Shift+Tab then goes back to 402.
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  for (int i = 0; i < 4; ++i) {
    plat_DriverKey(VK_TAB, 0);
    plat_DriverRunUntilIdle();
    g_pageFocus.push_back(GetDlgCtrlID(GetFocus()));
  }
  plat_DriverKey(VK_TAB, PLAT_MOD_SHIFT);
  plat_DriverRunUntilIdle();
  g_pageFocus.push_back(GetDlgCtrlID(GetFocus()));
  // A page's letters are the host's too.
  plat_DriverKey('W', PLAT_MOD_ALT);
  plat_DriverRunUntilIdle();
  g_pageFocus.push_back(GetDlgCtrlID(GetFocus()));
  // Alt+W focused 401; Alt+P clicks the check box 402, which is read from the page, as it is the
  // page's child.
  plat_DriverKey('P', PLAT_MOD_ALT);
  plat_DriverRunUntilIdle();
  g_pageBoxChecked = IsDlgButtonChecked(page, 402) == BST_CHECKED;
  // A hidden page is passed over.
  ShowWindow(page, SW_HIDE);
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  // With the page hidden, Tab from Cancel goes straight to OK instead of 401.
  plat_DriverKey(VK_TAB, 0);
  plat_DriverRunUntilIdle();
  g_pageFocus.push_back(GetDlgCtrlID(GetFocus()));
}

INT_PTR hostDialog(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(h, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST_F(ControlsTest, APagesControlsJoinTheKeysOfItsHost) {
  g_pageFocus.clear();
  g_pageBoxChecked = false;
  const PLAT_DIALOGSTEP steps[] = {tabIntoThePage};
  plat_ScriptDialogSteps("Host", steps, 1, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxParam(nullptr, "Host", nullptr, hostDialog, 0), IDOK);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_pageFocus, (std::vector<int>{IDCANCEL, 401, 402, IDOK, 402, 401, IDOK}));
  EXPECT_TRUE(g_pageBoxChecked);
}

namespace {

// A font's average letter width as dialog units take it: the width of the
// 52 letters over 26, rounded half up, halved.
int averageWidth(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
  DeleteDC(dc);
  // Letters that together measure 338 pixels give 338 / 26 = 13, then 14 / 2 = 7; 312 pixels give
  // 12, then 13 / 2 = 6.
  return (size.cx / 26 + 1) / 2;
}

// The first column of a line that holds ink (not the window colour), from
// column `from` on; -1 for none.
int firstInk(HWND box, int line, int from) {
  RECT r;
  GetClientRect(box, &r);
  std::vector<uint32_t> px(static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom));
  EXPECT_EQ(plat_DriverCapturePixels(box, px.data(), r.right, r.bottom), 0);
  // Turns the line number into pixel rows; it holds as long as the box is not scrolled.
  const int height = static_cast<int>(SendMessage(box, LB_GETITEMHEIGHT, 0, 0));
  // Columns run outside and rows inside, so the first hit is the leftmost ink in the whole line
  // and not that of its top row.
  for (int x = from; x < r.right; ++x)
    for (int y = line * height; y < (line + 1) * height && y < r.bottom; ++y)
      if (px[static_cast<size_t>(y) * static_cast<size_t>(r.right) + static_cast<size_t>(x)] != 0xFFFFFFu) return x;
  return -1;
}

struct TabCase {
  const char* what;
  std::vector<int> stops;  // dialog units given to LB_SETTABSTOPS
  bool set;                // whether LB_SETTABSTOPS is sent at all
  const char* text;
  int expected;            // dialog units where the text after the last tab begins
};

// Two tabs with a single stop of 20 reach 40, as the distance repeats; with stops 20 and 60 the
// second tab reaches 60. "abcdef" is wider than 4 units, so its tab passes that stop and takes
// 100. An empty list with set true sends a count of 0.
const TabCase kTabCases[] = {
    {"no stops set: every 32 units", {}, false, "\tH", 32},
    {"one stop at 100 units", {100}, true, "ab\tH", 100},
    {"one stop repeats", {20}, true, "\t\tH", 40},
    {"several stops in turn", {20, 60}, true, "\t\tH", 60},
    {"text beyond the first stop moves on to the next", {4, 100}, true, "abcdef\tH", 100},
    {"a count of 0 goes back to every 32 units", {}, true, "\tH", 32},
};

}  // namespace

TEST_F(ControlsTest, ListBoxTabsMoveTheTextToTheTabStopsInDialogUnits) {
  HWND dlg = CreateDialogParam(nullptr, "Controls", nullptr, controlsDialog, 0);
  ASSERT_NE(dlg, nullptr);
  // The box gets the dialog's own font, and the same font gives the average, because dialog units
  // are measured by it.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  const int average = averageWidth(font);
  ASSERT_GT(average, 0);
  ShowWindow(dlg, SW_SHOWNOACTIVATE);
  for (const TabCase& c : kTabCases) {
    SCOPED_TRACE(c.what);
    HWND box = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS, 0, 0, 400, 40, dlg,
                              reinterpret_cast<HMENU>(500), nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    SendMessage(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (c.set)
      EXPECT_EQ(SendMessage(box, LB_SETTABSTOPS, c.stops.size(),
                            reinterpret_cast<LPARAM>(c.stops.empty() ? nullptr : c.stops.data())),
                TRUE);
    SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
    SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("H"));
    plat_DriverRunUntilIdle();
    // The H drawn alone shows where the glyph's ink begins after its origin.
    const int bearing = firstInk(box, 1, 0) - 2;
    // Four units make one average letter width: 32 units at an average of 7 are 226 / 4 = 56
    // pixels. The stop counts from the box's left edge, so the check adds the glyph's bearing but
    // not the 2 pixels before the text that were taken off above.
    const int stop = (c.expected * average + 2) / 4;  // rounded to the nearest pixel
    const int tail = static_cast<int>(strlen(c.text)) - 1;
    // Looks from just before the stop, so that letters in front of the tab are not taken for the
    // H.
    EXPECT_EQ(firstInk(box, 0, stop - 1), stop + bearing) << "stop at pixel " << stop << ", text " << tail;
    // Each case takes a new box, so stops set by one do not carry over to the next.
    DestroyWindow(box);
  }
  // Without the style the box keeps no stops.
  HWND plain = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 40, dlg,
                              reinterpret_cast<HMENU>(501), nullptr, nullptr);
  const int stop = 100;
  EXPECT_EQ(SendMessage(plain, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)), FALSE);
  DestroyWindow(plain);
  DestroyWindow(dlg);
}
