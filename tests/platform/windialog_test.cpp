// Dialogs from templates (data/dialogs.rc): the controls a template makes,
// dialog units from the template's font, WM_SETFONT and WM_INITDIALOG, the
// owner disabled while a modal dialog is up, the GetDlgItem family, missing
// and damaged templates, and the headless scripts of modal dialogs.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "reset_all.h"

namespace {

// The ids of data/dialogs.rc.
constexpr int kWindialogName = 101, kWindialogCount = 102, kWindialogBold = 103, kWindialogSmall = 104, kWindialogLarge = 105, kWindialogHuge = 106, kWindialogList = 107;
constexpr int kWindialogNote = 108, kWindialogUpper = 109, kWindialogRead = 110, kWindialogKind = 111, kWindialogPush = 112, kLabel = 113, kWindialogMulti = 114;
constexpr int kWindialogCheck = 115;

// Gives each test a state without windows and with a virtual clock, and puts both back afterwards.
// The check in TearDown fails a test that leaves a dialog script unused, so a test that expects
// leftovers has to call plat_CheckScripts itself first.
struct DialogTest : tarvex::test::ProcessTest {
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

// What recordingDialog notes while a dialog lives. The owner is the exception: a test sets it
// beforehand to have its state looked at. ownerEnabled starts as true, so finding it false later
// proves that WM_INITDIALOG came while the owner was disabled.
struct WindialogSeen {
  std::vector<UINT> messages;
  HWND focusParam = nullptr;
  LPARAM param = 0;
  bool ownerEnabled = true;
  HWND owner = nullptr;
  HFONT fontBeforeInit = nullptr;
};
// Global because a plain dialog procedure has no object to write to. A test that reads it first
// assigns a fresh one, or it would see the messages of an earlier dialog.
WindialogSeen g_windialogSeen;

// The procedure shared by most tests here: it notes the messages and closes the dialog on OK or
// Cancel.
INT_PTR recordingDialog(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_windialogSeen.messages.push_back(m);
  // Keeps the first font only. This line does not look whether WM_INITDIALOG has already come; the
  // order is checked through the list of messages.
  if (m == WM_SETFONT && g_windialogSeen.fontBeforeInit == nullptr) g_windialogSeen.fontBeforeInit = reinterpret_cast<HFONT>(w);
  if (m == WM_INITDIALOG) {
    g_windialogSeen.focusParam = reinterpret_cast<HWND>(w);
    g_windialogSeen.param = l;
    if (g_windialogSeen.owner != nullptr) g_windialogSeen.ownerEnabled = IsWindowEnabled(g_windialogSeen.owner) != 0;
    // TRUE lets the dialog manager set the focus to the control passed in w. With FALSE it would
    // leave the focus to the procedure.
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    // The button's id becomes the result of DialogBoxParam, so the tests can tell OK (1) from
    // Cancel (2).
    EndDialog(h, LOWORD(w));
    return TRUE;
  }
  // FALSE leaves the message to the default handling of dialogs.
  return FALSE;
}

std::string classOf(HWND h) {
  char name[64] = {};
  GetClassName(h, name, sizeof name);
  return name;
}

// The buffer starts zeroed, so a missing control and an empty one both give "". Tests that care
// about the difference check GetDlgItem or the return value instead. Text beyond 255 characters is
// cut.
std::string windialogTextOf(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The dialog units of a font, measured here: the average width of the
// letters (rounded) and the cell height.
SIZE unitsOf(HFONT font) {
  // A memory device context is enough to measure with, so no window is needed.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE letters{};
  GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The old object goes back in before the context is deleted, so that the caller's font is no
  // longer selected anywhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Dividing the width of 52 letters by 26 gives twice the average, and adding 1 before halving
  // rounds it: a width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5, and 312 gives 12,
  // then 13 / 2 = 6.
  return SIZE{(letters.cx / 26 + 1) / 2, tm.tmHeight};
}

// The place of a control as its template states it, relative to the parent's client area.
// GetWindowRect answers in screen coordinates, so both corners are converted: with the client area
// at 100, 50 a corner at 110, 60 becomes 10, 10.
RECT childRect(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(GetParent(child), &a);
  ScreenToClient(GetParent(child), &b);
  return RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

TEST_F(DialogTest, ATemplateMakesItsControlsInDialogUnitsOfItsFont) {
  g_windialogSeen = WindialogSeen{};
  // "#32770" is the class name of dialog windows, which exists without being registered by the
  // test.
  HWND owner = CreateWindow("#32770", "owner", WS_OVERLAPPED, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND dlg = CreateDialogParam(nullptr, "Controls", owner, recordingDialog, 77);
  ASSERT_NE(dlg, nullptr);
  // The dialog's font: the template's face at 8 points, sent before
  // WM_INITDIALOG, to the dialog and every control.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(g_windialogSeen.fontBeforeInit, font);
  LOGFONT lf{};
  ASSERT_GT(GetObject(font, sizeof lf, &lf), 0);
  EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");
  HDC screen = CreateCompatibleDC(nullptr);
  // The height in pixels is points * dpi / 72, and the 36 added is half the divisor, for rounding.
  // At 96 dpi this is (768 + 36) / 72 = 11, so -11. The minus sign asks for the height of the
  // characters instead of the cell.
  EXPECT_EQ(lf.lfHeight, -(8 * GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72);
  DeleteDC(screen);
  const auto init = std::find(g_windialogSeen.messages.begin(), g_windialogSeen.messages.end(), static_cast<UINT>(WM_INITDIALOG));
  ASSERT_NE(init, g_windialogSeen.messages.end());
  // Compares positions in the same list. Had WM_SETFONT never come, find would return the end,
  // which is not before init, and the check would fail as well.
  EXPECT_LT(std::find(g_windialogSeen.messages.begin(), g_windialogSeen.messages.end(), static_cast<UINT>(WM_SETFONT)), init);
  EXPECT_EQ(g_windialogSeen.param, 77);
  // The first control with WS_TABSTOP is offered the focus, and takes it.
  EXPECT_EQ(g_windialogSeen.focusParam, GetDlgItem(dlg, kWindialogName));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kWindialogName));

  const SIZE u = unitsOf(font);
  // Four horizontal and eight vertical dialog units make one average character width and one line
  // height, so this rectangle maps exactly to the font's own units.
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(r.right, u.cx);
  EXPECT_EQ(r.bottom, u.cy);
  // Scales the edges and not the width, because each edge is rounded down by itself. With u.cx =
  // 6, x = 5 and cx = 5 the edges are 30 / 4 = 7 and 60 / 4 = 15, while a width scaled alone would
  // be 7 and put the right edge at 14.
  auto px = [&](int x, int y, int cx, int cy) {
    return RECT{x * u.cx / 4, y * u.cy / 8, (x + cx) * u.cx / 4, (y + cy) * u.cy / 8};
  };
  // The dialog sits at its place in the owner's client area.
  RECT d;
  GetWindowRect(dlg, &d);
  // Expects the template's place of 10, 10 dialog units, counted from the owner's corner at 100,
  // 50.
  EXPECT_EQ(d.left, 100 + 10 * u.cx / 4);
  EXPECT_EQ(d.top, 50 + 10 * u.cy / 8);
  EXPECT_EQ(d.right - d.left, 220 * u.cx / 4);
  EXPECT_EQ(d.bottom - d.top, 160 * u.cy / 8);
  char title[32];
  GetWindowText(dlg, title, sizeof title);
  EXPECT_STREQ(title, "Controls");

  const struct {
    int id;
    const char* cls;
    DWORD style;
    RECT rect;
    const char* text;
  } kControls[] = {
      {kLabel, "STATIC", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, px(5, 7, 40, 8), "&Name:"},
      {kWindialogName, "EDIT", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, px(50, 5, 100, 12), ""},
      {kWindialogBold, "BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, px(5, 36, 60, 10), "&Bold"},
      {kWindialogSmall, "BUTTON", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, px(10, 60, 60, 10),
       "&Small"},
      {kWindialogList, "LISTBOX", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP | LBS_SORT | LBS_NOTIFY,
       px(100, 50, 60, 50), ""},
      {kWindialogKind, "COMBOBOX", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, px(165, 105, 50, 60), ""},
      {IDOK, "BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, px(110, 140, 50, 14), "OK"},
  };
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.id);
    HWND h = GetDlgItem(dlg, c.id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetDlgCtrlID(h), c.id);
    EXPECT_EQ(classOf(h), c.cls);
    // WS_VISIBLE is left out on both sides; the next line looks at visibility by itself.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & ~WS_VISIBLE, c.style & ~WS_VISIBLE);
    // IsWindowVisible also asks for visible parents, so the children of a dialog that is still
    // hidden report FALSE whatever their own style says.
    EXPECT_TRUE(IsWindowVisible(h) || !IsWindowVisible(dlg));
    const RECT at = childRect(h);
    EXPECT_EQ(at.left, c.rect.left);
    EXPECT_EQ(at.top, c.rect.top);
    EXPECT_EQ(at.right, c.rect.right);
    // A combo box's template height holds its list: closed it is as high
    // as its font's line and edges.
    if (std::string(c.cls) == "COMBOBOX") {
      HDC dc = CreateCompatibleDC(nullptr);
      SelectObject(dc, font);
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      DeleteDC(dc);
      // Only the height differs for a combo box. Its left, top and right edges were compared with
      // the template's above like those of the other controls.
      EXPECT_EQ(at.bottom - at.top, tm.tmHeight + 8);
    } else {
      EXPECT_EQ(at.bottom, c.rect.bottom);
    }
    EXPECT_EQ(windialogTextOf(dlg, c.id), c.text);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0)), font) << c.cls;
  }
  // The group box has the id -1 of a template's unnamed control.
  HWND group = GetDlgItem(dlg, -1);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(classOf(group), "BUTTON");
  // Button types are numbers and not single bits: BS_GROUPBOX (7) contains the bits of
  // BS_AUTOCHECKBOX (3). So the type is masked out and compared as a whole.
  EXPECT_EQ(GetWindowLong(group, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_GROUPBOX));
  // A modeless dialog without WS_VISIBLE stays hidden until shown.
  EXPECT_FALSE(IsWindowVisible(dlg));
  // A modeless dialog is ended with DestroyWindow, not EndDialog, and its controls go with it.
  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_EQ(GetDlgItem(dlg, kWindialogName), nullptr);
}

TEST_F(DialogTest, AnExtendedTemplateMakesAChildDialogWithHelpIdsAndExStyles) {
  HWND parent = CreateWindow("#32770", "frame", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  // The parent is shown first, because a child counts as visible only while its parent is.
  ShowWindow(parent, SW_SHOW);
  HWND tool = CreateDialogParam(nullptr, "Tool", parent, nullptr, 0);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(GetParent(tool), parent);
  EXPECT_TRUE(IsWindowVisible(tool));  // WS_VISIBLE in its template
  HWND edit = GetDlgItem(tool, 201);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(classOf(edit), "EDIT");
  EXPECT_TRUE(GetWindowLong(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // The answer packs two values: the id of the default button in the low word and DC_HASDEFID,
  // which says that there is one, in the high word.
  EXPECT_EQ(SendMessage(tool, DM_GETDEFID, 0, 0), MAKELPARAM(IDOK, DC_HASDEFID));
  // Without a dialog procedure the first tab stop takes the focus.
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(DialogTest, AModalDialogDisablesItsOwnerAndAnswersEndDialog) {
  g_windialogSeen = WindialogSeen{};
  // DialogBoxParam returns only after the dialog is gone, so the owner's disabled state has to be
  // sampled from inside. Storing the owner here makes recordingDialog do that at WM_INITDIALOG.
  g_windialogSeen.owner = CreateWindow("#32770", "owner", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(g_windialogSeen.owner, SW_SHOW);
  testing::internal::CaptureStderr();
  // No script is set and nobody presses a button, yet the call returns: the dialog is answered
  // with its default button, whose id 1 also appears in the log line checked below.
  EXPECT_EQ(DialogBoxParam(nullptr, "Controls", g_windialogSeen.owner, recordingDialog, 5), IDOK);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(g_windialogSeen.ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(g_windialogSeen.owner));
  EXPECT_EQ(GetActiveWindow(), g_windialogSeen.owner);
  EXPECT_NE(log.find("dialog: \"Controls\" answered 1 (default)"), std::string::npos) << log;
  // Templates by number and name are looked up without case.
  EXPECT_EQ(DialogBoxParam(nullptr, "controls", g_windialogSeen.owner, recordingDialog, 5), IDOK);
}

TEST_F(DialogTest, AMissingOrDamagedTemplateMakesNoDialog) {
  testing::internal::CaptureStderr();
  HWND owner = CreateWindow("#32770", "owner", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  // Cleared so that the code read after the call can't be one left by an earlier call.
  SetLastError(0);
  // Failure is -1 here, while CreateDialogParam reports it with a null window.
  EXPECT_EQ(DialogBoxParam(nullptr, "Nowhere", owner, recordingDialog, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(999), owner, recordingDialog, 0), nullptr);
  // Damaged templates of this module: cut short, more items than bytes, an
  // unknown class atom.
  static const BYTE kShort[] = {0x00, 0x00, 0x88, 0x80, 0, 0, 0, 0, 1, 0, 0, 0};
  static const BYTE kTooMany[] = {0x00, 0x00, 0x88, 0x80, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 10, 0, 10, 0,
                                  0,    0,    0,    0,    0, 0};
  static const BYTE kBadAtom[] = {0x00, 0x00, 0x88, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0, 0, 0, 0,
                                  0, 0, 0x00, 0x00, 0x00, 0x50, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 7, 0,
                                  0xFF, 0xFF, 0x99, 0x00, 0, 0, 0, 0};
  static const PLAT_RESOURCE kEntries[] = {
      {5, "SHORTONE", 0, kShort, sizeof kShort},
      {5, "TOOMANY", 0, kTooMany, sizeof kTooMany},
      {5, "BADATOM", 0, kBadAtom, sizeof kBadAtom},
  };
  // The 3 is the number of kEntries and has to change with them. Table and bytes are static, so
  // they outlive the time they are registered.
  static const PLAT_RESOURCE_TABLE kTable = {kEntries, 3};
  ASSERT_TRUE(plat_RegisterResources(&kTable));
  // The names differ in case from the table's entries on purpose of the lookup, which ignores
  // case. ERROR_INVALID_DATA then shows that the template was found and refused, not missed.
  for (const char* name : {"ShortOne", "TooMany", "BadAtom"}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(DialogBoxParam(nullptr, name, owner, recordingDialog, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  // The checks since the registration are EXPECT_ ones, which do not leave the test, so this line
  // is reached even after a failure and the table does not stay behind for other tests.
  plat_UnregisterResources(&kTable);
  // A control of a class nobody registered: no dialog, nothing left (its
  // window, its font).
  auto windows = [] {
    int n = 0;
    // The callback captures nothing, as a plain function pointer requires, so the counter's
    // address travels in the LPARAM. Returning TRUE continues the enumeration.
    EnumWindows([](HWND, LPARAM count) { ++*reinterpret_cast<int*>(count); return TRUE; }, reinterpret_cast<LPARAM>(&n));
    return n;
  };
  // Counted after the owner was made and before the two attempts, so equal numbers afterwards mean
  // that both gave back what they had created.
  const int objects = plat_GdiObjectCount(), tops = windows();
  EXPECT_EQ(DialogBoxParam(nullptr, "BadClass", owner, recordingDialog, 0), -1);
  EXPECT_EQ(CreateDialogParam(nullptr, "BadClass", owner, recordingDialog, 0), nullptr);
  EXPECT_EQ(plat_GdiObjectCount(), objects);
  EXPECT_EQ(windows(), tops);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // The capture has run since the start of the test, so this one log holds the messages of all the
  // failed attempts.
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("control 1 (\"NOSUCHCLASS\") of \"BadClass\" could not be made"), std::string::npos) << log;
  EXPECT_NE(log.find("no template \"Nowhere\""), std::string::npos) << log;
  EXPECT_NE(log.find("the template \"TooMany\" is damaged"), std::string::npos) << log;
}

TEST_F(DialogTest, TheGetDlgItemFamilyReadsAndSetsControls) {
  HWND dlg = CreateDialogParam(nullptr, "Controls", nullptr, recordingDialog, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(SetDlgItemText(dlg, kWindialogName, "Plan"));
  EXPECT_EQ(windialogTextOf(dlg, kWindialogName), "Plan");
  char small[3];
  // Three bytes hold two characters and the ending zero, and the result counts only the
  // characters.
  EXPECT_EQ(GetDlgItemText(dlg, kWindialogName, small, sizeof small), 2u);  // cut to the buffer
  EXPECT_STREQ(small, "Pl");
  EXPECT_FALSE(SetDlgItemText(dlg, 4242, "x"));
  EXPECT_EQ(GetDlgItemText(dlg, 4242, small, sizeof small), 0u);

  // A refused text gives the value 0, so only the flag tells it from a real zero. The last pairs
  // lie on the limits: 4294967295 is the largest unsigned value and one more is refused;
  // 2147483648 is one too many for a signed value, while -2147483648 just fits and comes back as
  // 0x80000000.
  const struct {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } kInts[] = {
      {"42", FALSE, TRUE, 42},          {"  -17 ", TRUE, TRUE, static_cast<UINT>(-17)},
      {"-17", FALSE, FALSE, 0},         {"+8", TRUE, TRUE, 8},
      {"12a", TRUE, FALSE, 0},          {"", TRUE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 4294967295u}, {"4294967296", FALSE, FALSE, 0},
      {"2147483648", TRUE, FALSE, 0},   {"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  for (const auto& c : kInts) {
    SCOPED_TRACE(c.text);
    SetDlgItemText(dlg, kWindialogCount, c.text);
    // Neither TRUE nor FALSE, so the comparison below also shows that the call wrote the flag.
    BOOL ok = -1;
    EXPECT_EQ(GetDlgItemInt(dlg, kWindialogCount, &ok, c.isSigned), c.value);
    EXPECT_EQ(ok, c.ok);
  }
  // The value is passed as UINT bits, and the last argument decides how they are read. The bits of
  // -5 would be 4294967291 if taken as unsigned.
  EXPECT_TRUE(SetDlgItemInt(dlg, kWindialogCount, static_cast<UINT>(-5), TRUE));
  EXPECT_EQ(windialogTextOf(dlg, kWindialogCount), "-5");
  // Above the signed range: with TRUE the same bits would read as -294967296.
  EXPECT_TRUE(SetDlgItemInt(dlg, kWindialogCount, 4000000000u, FALSE));
  EXPECT_EQ(windialogTextOf(dlg, kWindialogCount), "4000000000");

  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogBold), 0u);
  EXPECT_TRUE(CheckDlgButton(dlg, kWindialogBold, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogBold), 1u);
  EXPECT_EQ(SendDlgItemMessage(dlg, kWindialogBold, BM_GETCHECK, 0, 0), BST_CHECKED);
  // A two-state box takes "indeterminate" as checked.
  CheckDlgButton(dlg, kWindialogBold, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogBold), 1u);
  // The arguments are the first and last id of the group and the one to check. The ids 104 to 106
  // therefore have to stay in one run; the call checks 105 and clears the others in the range.
  EXPECT_TRUE(CheckRadioButton(dlg, kWindialogSmall, kWindialogHuge, kWindialogLarge));
  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogSmall), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogLarge), 1u);
  EXPECT_TRUE(CheckRadioButton(dlg, kWindialogSmall, kWindialogHuge, kWindialogHuge));
  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogLarge), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kWindialogHuge), 1u);
  // The checked radio button is the group's tab stop.
  EXPECT_TRUE(GetWindowLong(GetDlgItem(dlg, kWindialogHuge), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLong(GetDlgItem(dlg, kWindialogLarge), GWL_STYLE) & WS_TABSTOP);
  // An id outside the range of the group is refused.
  EXPECT_FALSE(CheckRadioButton(dlg, kWindialogSmall, kWindialogHuge, 4242));
  DestroyWindow(dlg);
}

namespace {

// The steps are plain functions, so they record that they ran, and in which order, in a global
// list. The test clears it before each dialog it scripts.
std::vector<std::string> g_steps;

// The click gives the edit control the focus, and the typed characters go to whatever has it.
void stepTypeName(HWND dlg, void*) {
  g_steps.push_back("type");
  plat_DriverClickControl(dlg, kWindialogName);
  plat_DriverType("plan");
}
// A step of its own, so the text it reads shows that the keys typed by the step before have
// reached the control.
void stepReadName(HWND dlg, void*) { g_steps.push_back("read " + windialogTextOf(dlg, kWindialogName)); }
// Ends the dialog by way of the keyboard: Escape arrives as WM_COMMAND with IDCANCEL, on which
// recordingDialog calls EndDialog.
void stepCancel(HWND dlg, void*) {
  g_steps.push_back("cancel");
  plat_DriverKey(VK_ESCAPE, 0);
  (void)dlg;
}
// Leaves a trace if it is run, so its absence from the list proves that the step was left out.
void stepNever(HWND, void*) { g_steps.push_back("never"); }

std::string g_nameAtEnd;
INT_PTR nameDialog(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The text has to be read before recordingDialog ends the dialog; once DialogBoxParam has
  // returned, the controls are gone.
  if (m == WM_COMMAND && LOWORD(w) == IDOK) g_nameAtEnd = windialogTextOf(h, kWindialogName);
  return recordingDialog(h, m, w, l);
}

}  // namespace

TEST_F(DialogTest, ScriptStepsActOnTheRealControlsThenTheDefaultButtonIsPressed) {
  g_steps.clear();
  g_nameAtEnd.clear();
  const PLAT_DIALOGSTEP steps[] = {stepTypeName, stepReadName};
  // The script is set before the dialog is opened, since DialogBoxParam does not return to the
  // test in between.
  plat_ScriptDialogSteps("Controls", steps, 2, nullptr);
  testing::internal::CaptureStderr();
  // Neither step closes the dialog, so after the second the default button is pressed and the
  // result is IDOK.
  EXPECT_EQ(DialogBoxParam(nullptr, "Controls", nullptr, nameDialog, 0), IDOK);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"type", "read plan"}));
  EXPECT_EQ(g_nameAtEnd, "plan");
  // A step that ends the dialog: the steps after it are left, named and
  // counted.
  g_steps.clear();
  const PLAT_DIALOGSTEP cancelling[] = {stepCancel, stepNever, stepNever};
  plat_ScriptDialogSteps("CONTROLS", cancelling, 3, nullptr);
  EXPECT_EQ(DialogBoxParam(nullptr, "Controls", nullptr, nameDialog, 0), IDCANCEL);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"cancel"}));
  // Counts each of the two steps that were not run.
  EXPECT_EQ(plat_CheckScripts(), 2);
  // A script for a dialog never shown is left too.
  plat_ScriptDialogSteps("Tool", steps, 2, nullptr);
  // A script that was never started counts as one, although it has two steps. The result is 1 and
  // not 3, so the check before has cleared its leftovers, and this one leaves nothing for TearDown
  // to find.
  EXPECT_EQ(plat_CheckScripts(), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("dialog: \"Controls\" ended before step 2 of its script; 2 left"), std::string::npos) << log;
  EXPECT_NE(log.find("dialog: the script of \"Tool\" was not used"), std::string::npos) << log;
  EXPECT_NE(log.find("dialog: \"Controls\" answered 1 (script, then default)"), std::string::npos) << log;
}
