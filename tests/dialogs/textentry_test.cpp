// Text entry: the result code after OK untouched, typed or emptied, and
// Cancel; the read-only kind; Enter starting a line in the multi-line form
// and pressing OK in the one-line form; the dialog reopening where it was
// moved (kept in the window preferences, not written); "Einfügen" following
// the clipboard; the limit's log line and warning; the help ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

// The edit field, which holds the text in both forms of the dialog.
constexpr int kText = 5100;
constexpr int kPaste = 5105;

// Each flag starts as the opposite of what its test expects, so a step that never ran makes the
// test fail. SetUp puts these values back before each test.
struct TextentrySeen {
  bool cancelShown = true, pasteShown = true, pasteEnabledBefore = true, pasteEnabledAfter = false;
  bool formatButtonsShown = true;
  std::string edit;
  RECT place{};
  int32_t helpId = 0;
};
TextentrySeen g_textentrySeen;

// Returns at most 4095 characters, which is more than the 1998 that run() allows by default.
std::string editText(HWND dialog) {
  char t[4096] = {};
  GetDlgItemText(dialog, kText, t, sizeof t);
  return t;
}

void readEdit(HWND dialog, void*) { g_textentrySeen.edit = editText(dialog); }
void clickOk(HWND dialog, void*) { plat_DriverClickControl(dialog, IDOK); }
// The text goes to whatever has the focus and the dialog is not addressed, so this also relies on
// the edit field being focused at the start.
void typeX(HWND, void*) { plat_DriverType("x"); }
void deleteAll(HWND dialog, void*) {
  // From 0 to -1 selects the whole text, so that a single Delete key empties the field as a user
  // would.
  SendDlgItemMessage(dialog, kText, EM_SETSEL, 0, static_cast<LPARAM>(-1));
  plat_DriverKey(VK_DELETE, 0);
}
void textentryCancel(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }
// Leaves the dialog alone. It and steps such as typeX press no button, and the results expected
// for them are those given once the script has run out.
void nothing(HWND, void*) {}

class TextEntryTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    g_textentrySeen = TextentrySeen{};
    owner_.window = frame_;
  }
  // Runs the dialog with the steps; the buffer holds the text before and
  // after.
  int32_t run(const std::vector<PLAT_DIALOGSTEP>& steps, int32_t kind = 2, int32_t single = 0, int32_t limit = 1998) {
    TextEntryRequest request{};
    // The request points at the fixture's buffer, which is both input and output. A second run
    // therefore starts with the text the first one left, unless put() is called in between.
    request.text = buffer_;
    request.caption = "Text";
    request.kind = kind;
    request.limit = limit;
    request.singleLine = single;
    // The steps are filed under a template name, so this choice must agree with the form that
    // request.singleLine asks for, or the steps would wait for a dialog that does not open.
    plat_ScriptDialogSteps(single == 1 ? "DLG_TEXTENTRY_SINGLELINE" : "DLG_TEXTENTRY", steps.data(),
                           static_cast<int>(steps.size()), nullptr);
    return DLG_AcquireText(&owner_, &request);
  }
  void put(const char* text) { std::snprintf(buffer_, sizeof buffer_, "%s", text); }

  // Starts out zeroed, so a test that does not call put() begins with an empty text.
  char buffer_[DLG_TEXT_BUFFER_SIZE] = {};
  GuiRef owner_{};
};

TEST_F(TextEntryTest, ResultSaysChangedAndNotEmpty) {
  const struct {
    const char* initial;
    PLAT_DIALOGSTEP step;
    int32_t result;
    const char* after;
  } kCases[] = {
      {"Hallo", clickOk, 2, "Hallo"},  // untouched
      {"Hallo", typeX, 3, "Hallox"},   // typed: the text is kept, the caret at its end
      {"Hallo", deleteAll, 1, ""},     // emptied
      {"", nothing, 0, ""},            // empty and untouched
      {"Hallo", textentryCancel, 4, ""},        // Cancel empties the caller's buffer
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.initial);
    put(c.initial);
    EXPECT_EQ(run({c.step}), c.result);
    EXPECT_STREQ(buffer_, c.after);
  }
}

void readOnlyLook(HWND dialog, void*) {
  g_textentrySeen.cancelShown = IsWindowVisible(GetDlgItem(dialog, IDCANCEL)) != FALSE;
  g_textentrySeen.pasteShown = IsWindowVisible(GetDlgItem(dialog, kPaste)) != FALSE;
  g_textentrySeen.formatButtonsShown = IsWindowVisible(GetDlgItem(dialog, 5101)) != FALSE;
  // Typed after the buttons were noted and just before the text is read back: an unchanged
  // "Anmerkung" shows that the field refused the input.
  plat_DriverType("zz");
  g_textentrySeen.edit = editText(dialog);
}

TEST_F(TextEntryTest, ReadOnlyKindHidesCancelAndPasteAndRefusesTyping) {
  put("Anmerkung");
  // The results follow the same rule as for an untouched text: 2 when there is text and 0 when
  // there is none.
  EXPECT_EQ(run({readOnlyLook}, DLG_TEXT_KIND_READONLY), 2);
  EXPECT_FALSE(g_textentrySeen.cancelShown);
  EXPECT_FALSE(g_textentrySeen.pasteShown);
  EXPECT_FALSE(g_textentrySeen.formatButtonsShown);
  EXPECT_EQ(g_textentrySeen.edit, "Anmerkung");
  EXPECT_STREQ(buffer_, "Anmerkung");
  put("");
  EXPECT_EQ(run({readOnlyLook}, DLG_TEXT_KIND_READONLY), 0);
}

void typeTwoLines(HWND dialog, void*) {
  plat_DriverType("ab");
  plat_DriverKey(VK_RETURN, 0);
  plat_DriverType("c");
}
void typeAndReturn(HWND, void*) {
  plat_DriverType("ab");
  plat_DriverKey(VK_RETURN, 0);
}

TEST_F(TextEntryTest, EnterAddsALineOrPressesOk) {
  // The edit control stores the Enter as "\r\n", so "ab", Enter and "c" come back as five
  // characters.
  EXPECT_EQ(run({typeTwoLines, readEdit, clickOk}), 3);
  EXPECT_EQ(g_textentrySeen.edit, "ab\r\nc") << "the dialog stays open after Enter";
  EXPECT_STREQ(buffer_, "ab\r\nc");
  put("");
  EXPECT_EQ(run({typeAndReturn}, 2, 1), 3) << "Enter presses OK in the one-line form";
  EXPECT_STREQ(buffer_, "ab");
}

void moveTo(HWND dialog, void*) {
  RECT r{};
  GetWindowRect(dialog, &r);
  // Moves the dialog without resizing it, because the stored place is used again only when the
  // size matches.
  SetWindowPos(dialog, nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
void notePlace(HWND dialog, void*) { GetWindowRect(dialog, &g_textentrySeen.place); }

TEST_F(TextEntryTest, MovedDialogReopensThereWhenTheSizeMatches) {
  put("x");
  EXPECT_EQ(run({moveTo}), 2);
  // Points at the preferences kept in memory. They already hold the new place, while the file is
  // checked separately for not having it.
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->singleLineEditRect.x0, 100);
  EXPECT_EQ(prefs->singleLineEditRect.y0, 120);
  EXPECT_EQ(readFile(dir_ / "TARVEX.INI").find("Single Line Edit Rect"), std::string::npos) << "not written";
  EXPECT_EQ(run({notePlace}), 2);
  EXPECT_EQ(g_textentrySeen.place.left, 100);
  EXPECT_EQ(g_textentrySeen.place.top, 120);
  // The one-line form has another size: centred on the frame.
  EXPECT_EQ(run({notePlace}, 2, 1), 2);
  // The place stored above is still 100, so a different left edge shows that it was passed over
  // for this form.
  EXPECT_NE(g_textentrySeen.place.left, 100);
  // A stored place off the desktop is passed over.
  for (const MplRect far : {MplRect{5000, 5000 + (g_textentrySeen.place.right - g_textentrySeen.place.left), 10, 10},
                            MplRect{-2000, -1990, 10, 10}}) {
    // The preferences are changed on a copy and handed back through CFG_SetDefaults, since the
    // pointer is to const.
    WindowPrefs copy = *static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    copy.singleLineEditRect = far;
    CFG_SetDefaults(CFG_GROUP_WINDOW, &copy, 0);
    EXPECT_EQ(run({notePlace}, 2, 1), 2);
    EXPECT_NE(g_textentrySeen.place.left, far.x0);
  }
}

void pasteFollowsClipboard(HWND dialog, void*) {
  g_textentrySeen.pasteEnabledBefore = IsWindowEnabled(GetDlgItem(dialog, kPaste)) != FALSE;
  // A fatal failure here leaves just this step, not the test, which then fails on the flags that
  // kept their starting values.
  ASSERT_TRUE(plat_SetClipboardText("Zwischen"));
  // WM_NULL does nothing by itself. It gives the dialog a message to handle, and that is when the
  // button catches up with the clipboard.
  SendMessage(dialog, WM_NULL, 0, 0);
  g_textentrySeen.pasteEnabledAfter = IsWindowEnabled(GetDlgItem(dialog, kPaste)) != FALSE;
  plat_DriverClickControl(dialog, kPaste);
}
TEST_F(TextEntryTest, ClipboardTextEnablesPasteAtTheNextMessage) {
  put("");
  EXPECT_EQ(run({pasteFollowsClipboard, readEdit}), 3);
  EXPECT_FALSE(g_textentrySeen.pasteEnabledBefore);
  EXPECT_TRUE(g_textentrySeen.pasteEnabledAfter);
  EXPECT_EQ(g_textentrySeen.edit, "Zwischen");
  EXPECT_STREQ(buffer_, "Zwischen");
}

void typeLong(HWND, void*) { plat_DriverType("abcdefgh"); }

TEST_F(TextEntryTest, LimitLogs304AndWarns305) {
  put("");
  MSG_ChangeMode(MSG_GetCurMode() | MSG_MODE_BOX);
  // Noted before the run, so that the comparison below counts only boxes shown from here on.
  const int boxes = plat_MessageBoxCount();
  // Eight characters are typed against a limit of 5, so "abcdefgh" ends up as "abcde". The text
  // did change, hence the result 3.
  EXPECT_EQ(run({typeLong}, 2, 0, 5), 3);
  EXPECT_STREQ(buffer_, "abcde");
  char logged[256] = {}, warned[256] = {};
  MSG_LoadString(MSG_TEXT_BUFFER_EXCEEDED, logged, sizeof logged);
  MSG_LoadString(MSG_TEXT_TOO_LONG, warned, sizeof warned);
  EXPECT_NE(log().find(logged), std::string::npos);
  EXPECT_GT(plat_MessageBoxCount(), boxes);
  const std::string shown = plat_LastMessageBoxText(0) != nullptr ? plat_LastMessageBoxText(0) : "";
  EXPECT_NE(shown.find(warned), std::string::npos) << shown;
}

void noteHelp(HWND, void*) { g_textentrySeen.helpId = COM_GetDialogId(); }

TEST_F(TextEntryTest, HelpIdsByKind) {
  const struct {
    // Among the kinds tried, 1 and 4 have a help id of their own, while 2, 3 and 5 share 1141.
    int32_t kind, help;
  } kCases[] = {{1, 1142}, {4, 1147}, {2, 1141}, {3, 1141}, {5, 1141}};
  for (const auto& c : kCases) {
    put("a");
    // The result is not looked at: the id was noted by the step while the dialog was open.
    run({noteHelp}, c.kind);
    EXPECT_EQ(g_textentrySeen.helpId, c.help) << "kind " << c.kind;
  }
}

}  // namespace
