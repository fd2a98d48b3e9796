// Message boxes: styles from box flags, answers, titles with the product
// name, task-modal information boxes, timed boxes that close themselves,
// product and company names and fitting a window into the desktop.
#include "messages_fixture.h"

namespace {
// Answers 0 to every message without default handling; the tests need these windows only for
// ownership, focus and geometry.
LRESULT messagesBoxQuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
}  // namespace

TEST_F(MessagesTest, InfoBoxIsAlwaysTaskModalAndMapsAnswers) {
  ASSERT_EQ(MSG_Login(nullptr, 2), 0);
  MSG_SetProductName("Tarvex");
  // Each row pairs box flags and a scripted button with the expected Win32 style and answer. Flags
  // 128 | 1, for example, must give MB_YESNO with MB_ICONHAND, and IDNO must come back as
  // MSG_ANSWER_NO. MB_TASKMODAL is expected in every row, with or without flag 16, and a button
  // code without its own mapping, such as 99, becomes MSG_ANSWER_OTHER.
  struct Case {
    uint32_t flags;
    int scripted;
    UINT style;
    int answer;
  } cases[] = {
      {0, IDOK, MB_TASKMODAL, MSG_ANSWER_OK},
      {16, IDOK, MB_TASKMODAL, MSG_ANSWER_OK},
      {1 | 2, IDOK, MB_ICONEXCLAMATION | MB_TASKMODAL, MSG_ANSWER_OK},
      {64, IDCANCEL, MB_OKCANCEL | MB_TASKMODAL, MSG_ANSWER_CANCEL},
      {128, IDYES, MB_YESNO | MB_TASKMODAL, MSG_ANSWER_YES},
      {128 | 1, IDNO, MB_YESNO | MB_ICONHAND | MB_TASKMODAL, MSG_ANSWER_NO},
      {256 | 512, IDCANCEL, MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_TASKMODAL, MSG_ANSWER_CANCEL},
      {4 | 8, IDRETRY, MB_ICONASTERISK | MB_ICONQUESTION | MB_TASKMODAL, MSG_ANSWER_RETRY},
      {0, IDABORT, MB_TASKMODAL, MSG_ANSWER_ABORT},
      {0, IDIGNORE, MB_TASKMODAL, MSG_ANSWER_IGNORE},
      {0, 99, MB_TASKMODAL, MSG_ANSWER_OTHER},
  };
  for (const Case& c : cases) {
    // The answer has to be scripted first, because the call below returns only when the box has
    // been answered.
    plat_ScriptMessageBox(c.scripted);
    EXPECT_EQ(MSG_DispInfo(1124, c.flags, 300, 200), c.answer) << c.flags;
    EXPECT_EQ(plat_LastMessageBoxType(0), c.style) << c.flags;
    EXPECT_STREQ(plat_LastMessageBoxCaption(0), "Tarvex");
  }
  // Every row passes 300 and 200, so checking the last text is enough to see both values filled
  // in, in argument order.
  EXPECT_STREQ(plat_LastMessageBoxText(0),
               "Inkompatible Auflösung  300 DPI.\nFortfahren mit speichern überschreibt alten "
               "Eintrag 200 DPI. Genauigkeit könnte leiden.");
}

TEST_F(MessagesTest, WarningBoxHasExclamationAndOkCancel) {
  MSG_SetProductName("Tarvex");
  plat_ScriptMessageBox(IDCANCEL);
  // No flags are passed here: the exclamation icon, the OK and Cancel buttons and the caption
  // suffix come from the warning call itself.
  EXPECT_EQ(MSG_DispWarning_Named(-1, 0, 1121, 0, 0, "x", 1), MSG_ANSWER_CANCEL);
  EXPECT_STREQ(plat_LastMessageBoxCaption(0), "Tarvex: Warnung");
  EXPECT_EQ(plat_LastMessageBoxType(0), MB_ICONEXCLAMATION | MB_TASKMODAL | MB_OKCANCEL);
}

TEST_F(MessagesTest, TaskModalBoxIsOwnedByTheFrameWhichGetsTheFocus) {
  HWND frameWnd = plat_CreateWindow("Tarvex:Frame", "Tarvex", messagesBoxQuietProc, nullptr, 0, 0, 100, 100);
  ASSERT_NE(frameWnd, nullptr);
  // The frame must be set before the box is shown, since the box takes its owner from here and not
  // from an argument.
  MSG_SetFrameWnd(frameWnd);
  EXPECT_EQ(MSG_GetFrameWnd(), frameWnd);
  MSG_DispInfo(2525, 0, 0, 0);
  EXPECT_EQ(GetFocus(), frameWnd);
  EXPECT_EQ(GetActiveWindow(), frameWnd);
  DestroyWindow(frameWnd);
}

TEST_F(MessagesTest, TimedBoxClosesItselfAndAnswersSix) {
  ASSERT_EQ(MSG_Login(nullptr, 2), 0);
  // The box would stay up for 10 s; its own timer presses Enter after 2 s.
  plat_ScriptMessageBoxDelay(10000);
  DWORD start = GetTickCount();
  // The arguments ask for text 2440, 2 seconds and flag 64. The bounds below are in milliseconds:
  // at least 2000 shows that the box waited, and under 3000 that it did not stay for its scripted
  // 10000.
  EXPECT_EQ(MSG_DispTimedInfo(2440, 2, 64, 0, 0), MSG_ANSWER_OTHER);
  DWORD spent = GetTickCount() - start;
  EXPECT_GE(spent, 2000u);
  EXPECT_LT(spent, 3000u);
  // Flag 64 gives the same buttons as in MSG_DispInfo, but a timed box does not carry
  // MB_TASKMODAL.
  EXPECT_EQ(plat_LastMessageBoxType(0), MB_OKCANCEL);
  // A box closed before its time also answers 6 and its timer is stopped.
  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(MSG_DispTimedInfo(2440, 2, 64, 0, 0), MSG_ANSWER_OTHER);
  start = GetTickCount();
  plat_AdvanceClock(5000);  // a timer left running would post Enter now
  MSG msg;
  // The filter admits only WM_KEYDOWN, for any window of this thread, so other queued messages
  // cannot disturb the check.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
}

TEST_F(MessagesTest, TimedErrorAndWarningShowTimedBoxes) {
  ASSERT_EQ(MSG_Login(nullptr, 2), 0);
  MSG_SetProductName("Tarvex");
  // The box would stay for 3 s but is given 1 s, so its timer ends it first. The delay is scripted
  // again before the second box.
  plat_ScriptMessageBoxDelay(3000);
  EXPECT_EQ(MSG_DispTimedError(-1, -1, 2440, 1, 0, 0), MSG_ANSWER_OTHER);
  EXPECT_STREQ(plat_LastMessageBoxCaption(0), "Tarvex: Fehler");
  plat_ScriptMessageBoxDelay(3000);
  EXPECT_EQ(MSG_DispTimedWarning(-1, -1, 2440, 1, 0, 0), MSG_ANSWER_OTHER);
  EXPECT_STREQ(plat_LastMessageBoxCaption(0), "Tarvex: Warnung");
  // Mode 0 has no box bit, so the timed call returns 0 at once, which differs from the
  // MSG_ANSWER_OTHER of a box that was shown.
  MSG_ChangeMode(0);
  EXPECT_EQ(MSG_DispTimedInfo(2440, 1, 0, 0, 0), 0);
}

TEST_F(MessagesTest, ProductAndCompanyNames) {
  std::string longName(100, 'p');
  MSG_SetProductName(longName.c_str());
  // The name is kept in at most 79 bytes, which leaves room for the terminator in 80.
  EXPECT_EQ(std::string(MSG_GetProductName()), std::string(79, 'p'));
  // A cut never splits a UTF-8 character.
  std::string umlauts = std::string(78, 'a') + "ää";
  // The text has 82 bytes. A cut at 79 would keep only the first of the two bytes of "ä", so the
  // name must end after the 78 letters.
  MSG_SetProductName(umlauts.c_str());
  EXPECT_EQ(std::string(MSG_GetProductName()), std::string(78, 'a'));
  MSG_SetProductName(nullptr);
  EXPECT_STREQ(MSG_GetProductName(), "");
  char expected[80];
  ASSERT_NE(MSG_LoadString(439, expected, sizeof expected), nullptr);
  // Compared with text 439 as loaded, not with a literal, so the test holds when that text
  // changes.
  EXPECT_STREQ(MSG_GetCompanyName(), expected);
  EXPECT_EQ(MSG_CloseLangLib(), 0);
}

TEST_F(MessagesTest, FitToDesktopShrinksAndMovesIntoTheWorkArea) {
  RECT desk{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &desk, 0));
  const int dw = desk.right - desk.left;
  const int dh = desk.bottom - desk.top;
  // Positions and sizes are given relative to the work area, so the cases hold for any desktop
  // size. In the second case the window starts 10 before the right edge and is 100 wide: it hangs
  // over by 90 and must move to right - 100 with its size unchanged.
  struct Case {
    int x, y, w, h;
    int ex, ey, ew, eh;
  } cases[] = {
      // too wide and too high: two thirds of the desktop, then pushed in
      {desk.left - 50, desk.top - 50, dw + 10, dh + 10, desk.left, desk.top, dw * 2 / 3, dh * 2 / 3},
      // hanging over the right and bottom edges
      {desk.right - 10, desk.bottom - 10, 100, 80, desk.right - 100, desk.bottom - 80, 100, 80},
      // already inside
      {desk.left + 5, desk.top + 5, 50, 40, desk.left + 5, desk.top + 5, 50, 40},
  };
  for (const Case& c : cases) {
    HWND w = plat_CreateWindow("x", "x", messagesBoxQuietProc, nullptr, c.x, c.y, c.w, c.h);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(MSG_FitToDesktop(w));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, c.ex);
    EXPECT_EQ(r.top, c.ey);
    EXPECT_EQ(r.right - r.left, c.ew);
    EXPECT_EQ(r.bottom - r.top, c.eh);
    DestroyWindow(w);
  }
}
