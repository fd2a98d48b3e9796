// cmdbench's window, headless: one window per desktop (a second start
// raises the first, in this process and from another), the splitter held
// between 5 and 95 per cent, the help text of a menu item in the status
// bar, and the lists showing the bench's lines.
#include <math.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "bench.h"
#include "tarvex_test.h"
#include "tarvexplat/controls.h"
#include "window.h"

namespace {

// Prepares the message directory but leaves the window to each test, which stores it in window_ so
// that TearDown can destroy it even after a failed assertion.
class CmdbenchMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = temp_.path() + "/run";
    // The "tarvex" level matters: a program started with XDG_RUNTIME_DIR set to runtime_ must
    // arrive at this same directory to find the window.
    dir_ = runtime_ + "/tarvex";
    ASSERT_EQ(0, mkdir(runtime_.c_str(), 0700));
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    plat_IpcSetDirectory(dir_.c_str());
    ASSERT_TRUE(plat_IpcStart());
  }
  void TearDown() override {
    // The window may be gone already, as after the Exit command, or not have been made.
    if (IsWindow(window_)) DestroyWindow(window_);
    // The window's end posts the quit message: taken out here.
    MSG m;
    // A quit message left in the thread's queue would make GetMessage return 0 in a later test and
    // end its loop early.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    plat_IpcStop();
    plat_IpcSetDirectory(nullptr);
  }
  // Reads a list box back line by line. LB_GETTEXT takes no buffer size, so a line has to fit text
  // with its final NUL, at most 511 characters.
  static std::vector<std::string> items(HWND list) {
    std::vector<std::string> out;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[512] = {};
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  static int width(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r.right - r.left;
  }
  // Sends a whole drag straight to the window procedure, so points outside the client area arrive
  // too. The capture must be held from button down to button up. A negative x travels as a 16-bit
  // word: -40 becomes 0xFFD8, and read unsigned it would be 65496, a drag to the right edge
  // instead of the left.
  void drag(int from, int to) {
    SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 20));
    EXPECT_EQ(window_, GetCapture());
    SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from + to) / 2, 20));
    SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 20));
    SendMessage(window_, WM_LBUTTONUP, 0, MAKELPARAM(to, 20));
    EXPECT_EQ(nullptr, GetCapture());
  }
  tarvex::test::TempDir temp_{"tarvex-cmdbench-window"};
  std::string runtime_, dir_;
  cmdbench::Bench bench_;
  HWND window_ = nullptr;
};

TEST_F(CmdbenchMainWindow, ASecondStartRaisesTheFirstAndMakesNothing) {
  window_ = cmdbench::startWindow(bench_);
  ASSERT_NE(nullptr, window_);
  HWND other = CreateWindow("STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(nullptr, other);
  // Another window goes to the front first; otherwise window_ could be in front already and the
  // check after the second start would prove nothing.
  SetForegroundWindow(other);
  ASSERT_EQ(other, GetForegroundWindow());
  cmdbench::Bench second;
  EXPECT_EQ(nullptr, cmdbench::startWindow(second));
  EXPECT_EQ(window_, GetForegroundWindow());
  EXPECT_EQ(0u, second.instance) << "the second start made no DDE client";
  EXPECT_EQ(window_, FindWindow(cmdbench::kWindowClass, nullptr));
  DestroyWindow(other);
}

TEST_F(CmdbenchMainWindow, ASecondProgramRaisesTheFirstAndEndsAtOnce) {
  window_ = cmdbench::startWindow(bench_);
  ASSERT_NE(nullptr, window_);
  // The other program's message directory is this test's: it takes it from
  // XDG_RUNTIME_DIR.
  const char* old = getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  // The -1 keeps a program that did not run from passing as exit code 0. status is stored before
  // ended, so once the loop below sees ended the code is there.
  std::atomic<int> status{-1};
  std::atomic<bool> ended{false};
  // The spawn gets its own thread because this one owns the window and must go on handling
  // messages while the other program looks for it.
  std::thread second([&] {
    const char* argv[] = {TARVEX_CMDBENCH, nullptr};
    int code = -1;
    plat_Spawn(argv, 1, 60000, &code);
    status = code;
    ended = true;
  });
  // Its search for the window is answered by this thread's loop: run the
  // loop until the other program ended.
  while (!ended) {
    // The timer wakes GetMessage, which would otherwise block on an empty queue and leave ended
    // unread after the program is gone.
    const uintptr_t timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
      DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
  }
  // The environment is put back only after the join, when the thread that starts the program is
  // done.
  second.join();
  if (old != nullptr)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(0, status.load());
  EXPECT_EQ(window_, FindWindow(cmdbench::kWindowClass, nullptr));
}

TEST_F(CmdbenchMainWindow, TheSplitterDraggedToEitherEdgeLeavesFiveOrNinetyFivePerCent) {
  window_ = cmdbench::startWindow(bench_);
  ASSERT_NE(nullptr, window_);
  RECT client{};
  GetClientRect(window_, &client);
  const int cw = client.right - client.left;
  // Before a drag the log takes 0.6 of the client width, rounded up, less 2 pixels for its half of
  // the gap.
  EXPECT_EQ(static_cast<int>(ceil(0.6 * cw)) - 2, width(cmdbench::logList(window_)));
  const struct {
    // The order moves the splitter left, right, to the middle and left again, so each drag has to
    // change the ratio. The middle is given as whole pixels over the width: with cw 501 it is
    // 250/501, not 0.5.
    int to;
    double ratio;
  } cases[] = {{-40, 0.05}, {cw + 60, 0.95}, {cw / 2, static_cast<double>(cw / 2) / cw}, {0, 0.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    drag(cw / 3, c.to);
    EXPECT_DOUBLE_EQ(c.ratio, bench_.ratio);
    // With cw 500 and ratio 0.5 each list is 250 - 2 = 248 wide, and 248 + 4 + 248 fills the 500.
    const int logWidth = static_cast<int>(ceil(c.ratio * cw)) - 2;
    EXPECT_EQ(logWidth, width(cmdbench::logList(window_)));
    EXPECT_EQ(static_cast<int>(ceil((1.0 - c.ratio) * cw)) - 2, width(cmdbench::adviseList(window_)));
    RECT advise{}, frame{};
    GetWindowRect(cmdbench::adviseList(window_), &advise);
    GetWindowRect(cmdbench::logList(window_), &frame);
    EXPECT_EQ(frame.left + logWidth + 4, advise.left);
  }
}

TEST_F(CmdbenchMainWindow, MenuHelpInTheStatusBarAndTheCommandsLinesInTheLists) {
  window_ = cmdbench::startWindow(bench_);
  ASSERT_NE(nullptr, window_);
  HWND field = cmdbench::statusText(window_);
  ASSERT_NE(nullptr, field);
  // The status field keeps its text in a global memory block held as a window property. The block
  // is locked for the copy and unlocked again; a missing property reads as empty text.
  auto fieldText = [&] {
    HGLOBAL block = GetProp(field, "Current Text");
    const char* text = block != nullptr ? static_cast<const char*>(GlobalLock(block)) : nullptr;
    std::string out = text != nullptr ? text : "";
    if (text != nullptr) GlobalUnlock(block);
    return out;
  };
  SendMessage(window_, WM_MENUSELECT, MAKEWPARAM(406, MF_STRING), 0);
  EXPECT_EQ("Switch to next window", fieldText());
  // A pop-up's selection leaves the text alone.
  SendMessage(window_, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), 0);
  EXPECT_EQ("Switch to next window", fieldText());
  // Without the main program a command writes the two connect lines.
  SendMessage(window_, WM_COMMAND, 301, 0);
  const std::vector<std::string> shown = items(cmdbench::logList(window_));
  ASSERT_EQ(2u, shown.size());
  EXPECT_NE(std::string::npos, shown[0].find(" - DDE Connect failed."));
  EXPECT_EQ("Check if TARVEX.EXE is running.", shown[1]);
  EXPECT_EQ(LB_ERR, SendMessage(cmdbench::logList(window_), LB_GETCURSEL, 0, 0)) << "no line stays selected";
  // The line goes into the bench directly, so showLines has to carry it into the list.
  bench_.advise.push_back("NO DATA!!!!!!");
  cmdbench::showLines(window_);
  EXPECT_EQ((std::vector<std::string>{"NO DATA!!!!!!"}), items(cmdbench::adviseList(window_)));
  // This command empties both lists, the log's two connect lines and the advise line alike.
  SendMessage(window_, WM_COMMAND, 103, 0);
  EXPECT_TRUE(items(cmdbench::logList(window_)).empty());
  EXPECT_TRUE(items(cmdbench::adviseList(window_)).empty());
  // Exit closes the window and posts the quit message.
  SendMessage(window_, WM_COMMAND, 101, 0);
  // SendMessage returns after the command is handled, so the window must be gone by now, without a
  // turn of the message loop.
  EXPECT_FALSE(IsWindow(window_));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), m.message);
}

}  // namespace
