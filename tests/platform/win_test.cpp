// Headless windows, the message queue, timers under the virtual clock and
// message boxes that never block.
#include <gtest/gtest.h>

#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// One record for each message that reaches recordProc, in order of arrival. The handle is kept
// only for comparison, so records of a destroyed window can still be sorted out.
struct Seen {
  HWND window;
  UINT message;
  WPARAM w;
  LPARAM l;
};
std::vector<Seen> g_seen;

// Does not pass anything on to DefWindowProc, so the log shows just what the platform layer sends.
// The 0 returned for WM_CREATE lets creation go on, and 42 gives SendMessage a result that can be
// told from a default of 0.
LRESULT recordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_seen.push_back({h, m, w, l});
  return m == WM_USER + 1 ? 42 : 0;
}

LRESULT refuseProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_CREATE ? -1 : 0; }

std::vector<UINT> messagesOf(HWND h) {
  std::vector<UINT> out;
  for (const Seen& s : g_seen)
    if (s.window == h) out.push_back(s.message);
  return out;
}

// The log is cleared after the reset, so nothing recorded while old windows go away can leak into
// the test. TearDown checks the message box scripts before it resets: a test that leaves a
// scripted answer unused fails there.
struct Win : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    // Ticks start at 10000, the base of the GetTickCount values expected below: a 250 ms timer set
    // at once falls due at 10250.
    plat_UseVirtualClock(1, 10000, 1700000000);
    g_seen.clear();
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

// Shared by both timer callbacks and not cleared by SetUp, so a test that counts calls must set it
// to zero first.
int g_timerCalls = 0;
void countTimer(HWND, UINT, uintptr_t, DWORD) { ++g_timerCalls; }
// Posts Enter on the third call exactly. The key goes to whatever window is active at that moment,
// which lets a timer answer a message box that is running its own loop.
void pressEnterTimer(HWND, UINT, uintptr_t, DWORD) {
  ++g_timerCalls;
  if (g_timerCalls == 3) PostMessage(GetActiveWindow(), WM_KEYDOWN, VK_RETURN, 0);
}

}  // namespace

TEST_F(Win, CreateDestroyAndHandles) {
  HWND frame = plat_CreateWindow("Tarvex:Frame", "Tarvex", recordProc, nullptr, 10, 20, 300, 200);
  ASSERT_NE(frame, nullptr);
  HWND child = plat_CreateWindow("View", "v", recordProc, frame, 5, 5, 50, 40);
  ASSERT_NE(child, nullptr);
  // Checked after the child was made as well: creating the child adds nothing to the frame's
  // messages.
  EXPECT_EQ(messagesOf(frame), std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(GetParent(child), frame);
  EXPECT_EQ(FindWindow("tarvex:frame", nullptr), frame);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The child's position counts from its parent: 10 + 5 = 15 across and 20 + 5 = 25 down, and the
  // width of 50 puts the right edge at 65.
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 25);
  EXPECT_EQ(r.right, 65);
  ASSERT_TRUE(GetClientRect(frame, &r));
  // The client area is as large as the window, 300 by 200; nothing is taken off for a border or
  // caption.
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 200);
  ASSERT_TRUE(MoveWindow(frame, 0, 0, 640, 480, TRUE));
  ASSERT_TRUE(GetWindowRect(frame, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(SendMessage(frame, WM_USER + 1, 0, 0), 42);
  SetWindowLongPtr(frame, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(frame, GWLP_USERDATA), 1234);
  // Drops the creation messages, so that the lists below hold what destruction sends and nothing
  // else.
  g_seen.clear();
  ASSERT_TRUE(DestroyWindow(frame));
  EXPECT_EQ(messagesOf(frame), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(messagesOf(child), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(child));
  HWND again = plat_CreateWindow("Tarvex:Frame", "Tarvex", recordProc, nullptr, 0, 0, 1, 1);
  EXPECT_NE(again, frame);  // handles are not reused
  // Posting to a dead handle is refused at the call. Since the new window has another handle, a
  // late message for the old one cannot reach it.
  EXPECT_FALSE(PostMessage(frame, WM_USER, 0, 0));
  EXPECT_EQ(plat_CreateWindow("X", "x", refuseProc, nullptr, 0, 0, 1, 1), nullptr);
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x1234)));
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 1280);
  EXPECT_EQ(work.bottom, 1024);
}

TEST_F(Win, QueueOrderFiltersAndQuit) {
  HWND a = plat_CreateWindow("A", "", recordProc, nullptr, 0, 0, 1, 1);
  HWND b = plat_CreateWindow("B", "", recordProc, nullptr, 0, 0, 1, 1);
  // Each wParam is a tag for the checks below: 1 and 3 go to a, 2 to b, 4 to the thread, and the
  // quit code is 7.
  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  PostMessage(a, WM_COMMAND, 3, 0);
  PostMessage(nullptr, WM_USER + 3, 4, 0);
  PostQuitMessage(7);
  MSG m;
  // PM_NOREMOVE leaves message 2 where it was, which is why it turns up again in the loop's order.
  // The window filter passes over message 1, posted earlier to a.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.wParam, 4u);
  std::vector<WPARAM> order;
  // The peeks took 3 and 4, so 1 and 2 are left. The quit request is handed out after the posted
  // messages, and GetMessage then returns 0, which ends the loop with the exit code in wParam.
  while (GetMessage(&m, nullptr, 0, 0)) {
    order.push_back(m.wParam);
    DispatchMessage(&m);
  }
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(messagesOf(a).back(), static_cast<UINT>(WM_USER + 1));
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win, QuitIsTakenWhateverTheFilter) {
  PostQuitMessage(0);
  MSG m;
  // WM_QUIT lies outside the range WM_USER to WM_USER and is still returned. A nested loop with a
  // narrow filter therefore ends too when the program is asked to quit.
  EXPECT_FALSE(GetMessage(&m, nullptr, WM_USER, WM_USER));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(Win, TimersFallDueWithTheVirtualClock) {
  HWND w = plat_CreateWindow("W", "", recordProc, nullptr, 0, 0, 1, 1);
  ASSERT_EQ(SetTimer(w, 5, 250, nullptr), 5u);
  MSG m;
  // PeekMessage does not move the virtual clock, so at tick 10000 the timer is not yet due.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // GetMessage under the virtual clock moves time to the next timer.
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(GetTickCount(), 10250u);
  DispatchMessage(&m);
  EXPECT_EQ(messagesOf(w).back(), static_cast<UINT>(WM_TIMER));
  // Moving the clock runs window timers through the window procedure.
  g_seen.clear();
  plat_AdvanceClock(1000);
  // The clock goes from 10250 to 11250, and the timer fires at 10500, 10750, 11000 and 11250. The
  // count covers all messages of the window, so nothing else arrived.
  EXPECT_EQ(messagesOf(w).size(), 4u);
  ASSERT_TRUE(KillTimer(w, 5));
  EXPECT_FALSE(KillTimer(w, 5));

  g_timerCalls = 0;
  // Without a window the caller cannot choose the id; the returned one must be kept for KillTimer.
  uintptr_t id = SetTimer(nullptr, 0, 100, countTimer);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&countTimer));
  DispatchMessage(&m);
  EXPECT_EQ(g_timerCalls, 1);
  KillTimer(nullptr, id);
  // A forged WM_TIMER does not make DispatchMessage jump to its lParam.
  MSG forged{nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(&countTimer), 0, {0, 0}};
  // The thread timer was killed just above, so no live timer backs this message and the callback
  // count stays at 1.
  DispatchMessage(&forged);
  EXPECT_EQ(g_timerCalls, 1);
}

TEST_F(Win, FilteredLoopWaitsForItsOwnTimer) {
  HWND a = plat_CreateWindow("A", "", recordProc, nullptr, 0, 0, 1, 1);
  HWND b = plat_CreateWindow("B", "", recordProc, nullptr, 0, 0, 1, 1);
  SetTimer(b, 1, 100, nullptr);
  SetTimer(a, 2, 700, nullptr);
  MSG m;
  // Timer b is due at 10100 and timer a at 10700. The filter makes the wait run on to 10700, and
  // b's timer stays pending for the peek that asks for b.
  ASSERT_TRUE(GetMessage(&m, a, 0, 0));  // b's timer, due first, is left alone
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(GetTickCount(), 10700u);
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 1u);
}

TEST_F(Win, FocusActivationCaptureAndEnabling) {
  HWND a = plat_CreateWindow("A", "", recordProc, nullptr, 0, 0, 1, 1);
  HWND b = plat_CreateWindow("B", "", recordProc, nullptr, 0, 0, 1, 1);
  g_seen.clear();
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(messagesOf(a), (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
  // Nothing was active before this, although b holds the focus: SetFocus alone did not activate a
  // window here.
  EXPECT_EQ(SetActiveWindow(a), nullptr);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(SetCapture(b), nullptr);
  EXPECT_EQ(SetCapture(a), b);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(EnableWindow(b, FALSE), FALSE);  // was enabled
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(EnableWindow(b, TRUE), TRUE);  // was disabled
  DestroyWindow(a);
  // Activation is not handed on to b when the active window goes; it becomes null.
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// An owner made active (as a message box's owner is) stays below the
// windows it owns, so that they keep the clicks; another window made
// active comes above them all.
TEST_F(Win, AnActivatedOwnerStaysBelowTheWindowsItOwns) {
  HWND owner = CreateWindow("#32770", "owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                            nullptr);
  HWND owned = CreateWindow("#32770", "owned", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100, owner, nullptr, nullptr,
                            nullptr);
  HWND second = CreateWindow("#32770", "second", WS_POPUP | WS_VISIBLE, 60, 60, 50, 50, owned, nullptr, nullptr,
                             nullptr);
  HWND other = CreateWindow("#32770", "other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  // The windows form a chain, owner to owned to second. The point 70,70 lies in all three, 140,140
  // is past second's edge at 110, and 300,250 is outside both pop-ups, so each probe names the
  // topmost window of one level.
  SetActiveWindow(owner);
  EXPECT_EQ(WindowFromPoint(POINT{70, 70}), second);
  EXPECT_EQ(WindowFromPoint(POINT{140, 140}), owned);
  EXPECT_EQ(WindowFromPoint(POINT{300, 250}), owner);
  // This window covers the same rectangle as owner, so finding it at 70,70 proves that it rose
  // above the whole chain and not just above owner.
  SetActiveWindow(other);
  EXPECT_EQ(WindowFromPoint(POINT{70, 70}), other);
  DestroyWindow(other);
  DestroyWindow(owner);
}

TEST_F(Win, MessageBoxAnswersItsDefaultButton) {
  // No answer is scripted, so each box takes its default button. A default number beyond the last
  // button falls back to the first, as MB_OK with MB_DEFBUTTON3 shows.
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON3, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", c.type), c.answer) << c.type;
  EXPECT_EQ(plat_MessageBoxCount(), 9);
}

TEST_F(Win, MessageBoxScriptsAndHistory) {
  // Answers are used up in the order given: the first box takes IDNO, the second IDCANCEL.
  plat_ScriptMessageBox(IDNO);
  plat_ScriptMessageBox(IDCANCEL);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, "Datei speichern?\nJetzt", "Tarvex", MB_YESNOCANCEL), IDNO);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "msgbox: caption=\"Tarvex\" text=\"Datei speichern?\\nJetzt\" answer=IDNO (scripted)\n");
  EXPECT_EQ(MessageBox(nullptr, "Zweite", nullptr, MB_OKCANCEL), IDCANCEL);
  // Index 0 is the latest box and higher numbers go back in time. The null caption was replaced by
  // "Error".
  EXPECT_STREQ(plat_LastMessageBoxCaption(0), "Error");
  EXPECT_STREQ(plat_LastMessageBoxText(1), "Datei speichern?\nJetzt");
  EXPECT_EQ(plat_LastMessageBoxType(1), static_cast<UINT>(MB_YESNOCANCEL));
  // The texts run from "0" to "19". With "19" at index 0, index 15 holds "4" and index 16 is past
  // the end. The count still covers all boxes, 2 + 20 = 22.
  for (int i = 0; i < 20; ++i) MessageBox(nullptr, std::to_string(i).c_str(), "n", MB_OK);
  EXPECT_STREQ(plat_LastMessageBoxText(15), "4");  // sixteen kept
  EXPECT_EQ(plat_LastMessageBoxText(16), nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), 22);
  plat_ScriptMessageBox(IDOK);
  EXPECT_EQ(plat_CheckScripts(), 1);  // an unused answer is reported and cleared
  // With the left-over answer cleared, the box is back to its default button, Yes.
  EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_YESNO), IDYES);
}

TEST_F(Win, TimedBoxEndsOnEnterFromATimer) {
  g_timerCalls = 0;
  uintptr_t id = SetTimer(nullptr, 0, 1000, pressEnterTimer);
  // The delay keeps the box open on the virtual clock, and timers run meanwhile. Enter takes the
  // default button, here the second one, No.
  plat_ScriptMessageBoxDelay(10000);
  EXPECT_EQ(MessageBox(nullptr, "Zeitbox", "Tarvex", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(g_timerCalls, 3);
  EXPECT_EQ(GetTickCount(), 13000u);  // ended at the third timer, not after the full delay
  KillTimer(nullptr, id);
}

TEST_F(Win, TimedBoxRunsTimersForItsDelayThenTakesItsAnswer) {
  g_timerCalls = 0;
  uintptr_t id = SetTimer(nullptr, 0, 300, countTimer);
  plat_ScriptMessageBox(IDCANCEL);
  plat_ScriptMessageBoxDelay(1000);
  EXPECT_EQ(MessageBox(nullptr, "Warte", "Tarvex", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(g_timerCalls, 3);  // at 300, 600 and 900 ms
  // The next timer would be due at 1200 ms, after the box has closed at 10000 + 1000.
  EXPECT_EQ(GetTickCount(), 11000u);
  KillTimer(nullptr, id);
  // Escape cancels a box with a Cancel button.
  HWND w = plat_CreateWindow("W", "", recordProc, nullptr, 0, 0, 1, 1);
  PostMessage(w, WM_KEYDOWN, VK_ESCAPE, 0);
  plat_ScriptMessageBoxDelay(50);
  // The default button is OK, so IDCANCEL can come only from the Escape key. It was posted to the
  // owner w and the box still took it.
  EXPECT_EQ(MessageBox(w, "Abbrechen?", "Tarvex", MB_OKCANCEL), IDCANCEL);
}

namespace {

// An owned pop-up stays above its owner when the owner is made active (as
// a task-modal message box does with the frame under a modal dialog).
TEST_F(Win, OwnedPopupStaysAboveItsActivatedOwner) {
  HWND owner = CreateWindow("#32770", "owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
  HWND owned = CreateWindow("#32770", "owned", WS_POPUP | WS_VISIBLE, 50, 50, 100, 80, owner, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(owned, nullptr);
  ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
  SetActiveWindow(owned);
  SetActiveWindow(owner);
  // The point lies in both windows, and the owner was activated last; without the ownership rule
  // it would be found on top.
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), owned);
  DestroyWindow(owned);
  DestroyWindow(owner);
}

}  // namespace
