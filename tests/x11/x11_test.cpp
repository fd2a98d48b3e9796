// The platform's windows on an X server (a private Xvfb): what xdotool does
// reaches the window procedures as the messages a table lists, a drag
// queued while the program is busy keeps its order and its moves, sizing,
// moving, exposure and the window manager's close give their messages, the
// window manager's minimised and maximised states answer IsIconic and
// IsZoomed, the cursor set is the one the server shows (read through
// XFixes), the screen holds exactly the pixels of the headless capture, also
// after a window grew or shrank, a picture copied onto a large window is on
// screen as it is, destroyed windows leave no shared memory
// segment behind, and a program
// whose X server goes away ends with a logged error; a pop-up menu on
// screen answers the item picked; a window shown before its owner stays
// above it and takes its click. A window with a menu bar has its client
// area below the bar, and its titles open by click and Alt+letter. A line
// drawn with the mouse in a document window (the line tool picked from a
// menu bar) ends at the pointer's points, is on screen as captured and goes
// with Ctrl+Z; Escape during a drag draws nothing; a frame dragged round two
// of three lines selects them and is on screen as captured. The main
// program shows the drawing on screen with exactly the pixels it captures,
// gives its frame the commands of the accelerators its configuration names,
// ends in order on the window manager's close and with an error when its
// server is killed. An area copied with the copy tool is read by xclip as
// pictures, text and the product's format; texts and pictures xclip holds
// paste with the paste tool; elements copied here paste as a page in a
// second instance of the program.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "configparser_ini.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex23.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/clipboard.h"
#include "main_program.h"
#include "xserver.h"
#include "reset_all.h"

#if TARVEX_TEST_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>
#endif
#if TARVEX_TEST_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using namespace x11test;

// A bound for the messages of one step to arrive; nothing waits for it to pass.
constexpr DWORD kStepMs = 15000;

struct Seen {
  UINT message;
  WPARAM w;
  LPARAM l;
};

std::vector<Seen> g_seen;
// The left button's messages and every move, in the order the window had them.
std::vector<Seen> g_mouse;
constexpr UINT kLook = WM_USER + 7;
std::vector<RECT> g_paints;

bool recorded(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_SIZE:
    case WM_MOVE:
    case WM_SETFOCUS:
    case WM_CLOSE: return true;
    default: return false;
  }
}

/* The test window: stripes of colour, and a record of what it was sent. */
// What the menus sent the test window: WM_INITMENUPOPUP and WM_COMMAND.
std::vector<Seen> g_menus;

LRESULT recorderProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITMENUPOPUP || msg == WM_COMMAND) g_menus.push_back(Seen{msg, w, l});
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) g_mouse.push_back(Seen{msg, w, l});
  if (recorded(msg)) {
    g_seen.push_back(Seen{msg, w, l});
    // A message sent while the loop waits does not end GetMessage: this
    // one lets the test look at what it recorded.
    PostMessage(h, kLook, 0, 0);
  }
  if (msg == WM_CLOSE) return 0;  // the test decides
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    g_paints.push_back(ps.rcPaint);
    RECT c;
    GetClientRect(h, &c);
    static const COLORREF kColours[] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(20, 40, 210), RGB(250, 250, 0)};
    for (int i = 0; i < 4; ++i) {
      RECT band{c.right * i / 4, 0, c.right * (i + 1) / 4, c.bottom};
      HBRUSH b = CreateSolidBrush(kColours[i]);
      FillRect(dc, &band, b);
      DeleteObject(b);
    }
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, c.right, c.bottom);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

LRESULT childProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    HBRUSH b = CreateSolidBrush(RGB(90, 0, 120));
    FillRect(dc, &c, b);
    DeleteObject(b);
    Ellipse(dc, 4, 4, c.right - 4, c.bottom - 4);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

/* Runs the loop until the predicate holds (true) or the bound passes. */
template <class F>
bool runUntil(F done) {
  const uintptr_t bound = SetTimer(nullptr, 0, kStepMs, nullptr);
  MSG m;
  bool ok = done();
  while (!ok && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == bound) break;
    TranslateMessage(&m);
    DispatchMessage(&m);
    ok = done();
  }
  KillTimer(nullptr, bound);
  return ok;
}

/* One X server for the test program (the back end is chosen once). */
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (tarvex::test::haveTool("xvfb-run") && tarvex::test::haveTool("Xvfb")) {
      server_ = std::make_unique<XServer>();
      if (!server_->display().empty()) {
        setenv("DISPLAY", server_->display().c_str(), 1);
        display_ = plat_WinUseDisplay(PLAT_DISPLAY_X11) == 1;
      }
    }
  }
  void TearDown() override { server_.reset(); }
  static bool display() { return display_; }
  static std::string name() { return server_ ? server_->display() : std::string(); }

 private:
  static inline std::unique_ptr<XServer> server_;
  static inline bool display_ = false;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XEnvironment);

#define REQUIRE_DISPLAY()                                                                   \
  do {                                                                                      \
    TARVEX_REQUIRE_TOOL("xvfb-run");                                                        \
    TARVEX_REQUIRE_TOOL("xdotool");                                                         \
    if (!XEnvironment::display()) TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb"); \
  } while (0)

class X11Test : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    g_seen.clear();
    g_mouse.clear();
    g_paints.clear();
    g_menus.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = recorderProc;
    wc.lpszClassName = "X11Test:Recorder";
    RegisterClass(&wc);
    wc.lpfnWndProc = childProc;
    wc.lpszClassName = "X11Test:Child";
    RegisterClass(&wc);
    window_ = CreateWindow("X11Test:Recorder", "recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kX, kY, kW, kH, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window_);
    child_ = CreateWindow("X11Test:Child", "", WS_CHILD | WS_VISIBLE, 40, 30, 90, 60, window_, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, child_);
    xid_ = plat_WinNativeHandle(window_);
    ASSERT_NE(0u, xid_);
    // The server gives the window the focus once it is on screen (after its
    // first exposure); then everything is painted and put on screen.
    SetFocus(nullptr);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", xid()}));
    ASSERT_TRUE(runUntil([] {
      for (const Seen& s : g_seen)
        if (s.message == WM_SETFOCUS) return true;
      return false;
    }));
    plat_DriverRunUntilIdle();
    ASSERT_FALSE(g_paints.empty());
    g_seen.clear();
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClass("X11Test:Recorder", nullptr);
    UnregisterClass("X11Test:Child", nullptr);
  }

  std::string xid() const { return std::to_string(xid_); }

  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    tarvex::test::ToolRun how;
    how.limitSeconds = 20;
    return runTool(args, how).status == 0;
  }

  static constexpr int kX = 50, kY = 60, kW = 320, kH = 200;
  HWND window_ = nullptr;
  HWND child_ = nullptr;
  uintptr_t xid_ = 0;
};

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(X11Test, InputBecomesTheMessagesOfATable) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // xdotool's, the window's id put for "W"
    std::vector<Seen> expected;
  };
  const WPARAM up120 = static_cast<WPARAM>(120) << 16;
  const WPARAM down120 = static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16;
  // xdotool lets the modifiers go before the key they were held with.
  const std::vector<Case> cases = {
      {"left click", {"mousemove", "--window", "W", "10", "20", "click", "1"},
       {{WM_LBUTTONDOWN, MK_LBUTTON, at(10, 20)}, {WM_LBUTTONUP, 0, at(10, 20)}}},
      {"right click", {"mousemove", "--window", "W", "300", "150", "click", "3"},
       {{WM_RBUTTONDOWN, MK_RBUTTON, at(300, 150)}, {WM_RBUTTONUP, 0, at(300, 150)}}},
      {"middle click", {"mousemove", "--window", "W", "5", "6", "click", "2"},
       {{WM_MBUTTONDOWN, MK_MBUTTON, at(5, 6)}, {WM_MBUTTONUP, 0, at(5, 6)}}},
      {"wheel up", {"mousemove", "--window", "W", "12", "14", "click", "4"},
       {{WM_MOUSEWHEEL, up120, at(kX + 12, kY + 14)}}},
      {"wheel down", {"mousemove", "--window", "W", "12", "14", "click", "5"},
       {{WM_MOUSEWHEEL, down120, at(kX + 12, kY + 14)}}},
      {"letter", {"key", "a"}, {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 'a', 1}, {WM_KEYUP, 'A', 0}}},
      {"shifted letter", {"key", "shift+b"},
       {{WM_KEYDOWN, VK_SHIFT, 1}, {WM_KEYDOWN, 'B', 1}, {WM_CHAR, 'B', 1}, {WM_KEYUP, VK_SHIFT, 0}, {WM_KEYUP, 'B', 0}}},
      {"digit", {"key", "7"}, {{WM_KEYDOWN, '7', 1}, {WM_CHAR, '7', 1}, {WM_KEYUP, '7', 0}}},
      {"ctrl+o", {"key", "ctrl+o"},
       {{WM_KEYDOWN, VK_CONTROL, 1}, {WM_KEYDOWN, 'O', 1}, {WM_CHAR, 0x0F, 1}, {WM_KEYUP, VK_CONTROL, 0}, {WM_KEYUP, 'O', 0}}},
      {"alt+f", {"key", "alt+f"},
       {{WM_SYSKEYDOWN, VK_MENU, 1}, {WM_SYSKEYDOWN, 'F', 1}, {WM_SYSCHAR, 'f', 1}, {WM_KEYUP, VK_MENU, 0}, {WM_KEYUP, 'F', 0}}},
      {"F1", {"key", "F1"}, {{WM_KEYDOWN, VK_F1, 1}, {WM_KEYUP, VK_F1, 0}}},
      {"F5", {"key", "F5"}, {{WM_KEYDOWN, VK_F1 + 4, 1}, {WM_KEYUP, VK_F1 + 4, 0}}},
      {"F10", {"key", "F10"}, {{WM_SYSKEYDOWN, VK_F10, 1}, {WM_SYSKEYUP, VK_F10, 0}}},
      {"F12", {"key", "F12"}, {{WM_KEYDOWN, VK_F12, 1}, {WM_KEYUP, VK_F12, 0}}},
      {"Return", {"key", "Return"}, {{WM_KEYDOWN, VK_RETURN, 1}, {WM_CHAR, '\r', 1}, {WM_KEYUP, VK_RETURN, 0}}},
      {"Escape", {"key", "Escape"}, {{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_CHAR, 0x1B, 1}, {WM_KEYUP, VK_ESCAPE, 0}}},
      {"Tab", {"key", "Tab"}, {{WM_KEYDOWN, VK_TAB, 1}, {WM_CHAR, '\t', 1}, {WM_KEYUP, VK_TAB, 0}}},
      {"arrows", {"key", "Left", "Up", "Right", "Down"},
       {{WM_KEYDOWN, VK_LEFT, 1}, {WM_KEYUP, VK_LEFT, 0}, {WM_KEYDOWN, VK_UP, 1}, {WM_KEYUP, VK_UP, 0},
        {WM_KEYDOWN, VK_RIGHT, 1}, {WM_KEYUP, VK_RIGHT, 0}, {WM_KEYDOWN, VK_DOWN, 1}, {WM_KEYUP, VK_DOWN, 0}}},
      {"paging", {"key", "Prior", "Next", "Home", "End"},
       {{WM_KEYDOWN, VK_PRIOR, 1}, {WM_KEYUP, VK_PRIOR, 0}, {WM_KEYDOWN, VK_NEXT, 1}, {WM_KEYUP, VK_NEXT, 0},
        {WM_KEYDOWN, VK_HOME, 1}, {WM_KEYUP, VK_HOME, 0}, {WM_KEYDOWN, VK_END, 1}, {WM_KEYUP, VK_END, 0}}},
      {"editing", {"key", "Insert", "Delete"},
       {{WM_KEYDOWN, VK_INSERT, 1}, {WM_KEYUP, VK_INSERT, 0}, {WM_KEYDOWN, VK_DELETE, 1}, {WM_KEYUP, VK_DELETE, 0}}},
      {"punctuation", {"key", "comma"}, {{WM_KEYDOWN, 0xE7, 1}, {WM_CHAR, ',', 1}, {WM_KEYUP, 0xE7, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "W") a = xid();
    ASSERT_TRUE(xdotool(args));
    EXPECT_TRUE(runUntil([&] { return g_seen.size() >= c.expected.size(); }));
    ASSERT_EQ(c.expected.size(), g_seen.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.expected[i].message, g_seen[i].message);
      EXPECT_EQ(c.expected[i].w, g_seen[i].w);
      const bool key = c.expected[i].message >= WM_KEYDOWN && c.expected[i].message <= WM_SYSCHAR;
      if (key) {
        // Of a key's lParam: the repeat count 1, the release bit for an up.
        EXPECT_EQ(1, g_seen[i].l & 0xFFFF);
        EXPECT_EQ(c.expected[i].l == 0, ((g_seen[i].l >> 31) & 1) != 0);
      } else {
        EXPECT_EQ(c.expected[i].l, g_seen[i].l);
      }
    }
  }
}

#if TARVEX_TEST_XLIB
// A drag whose events all wait at once (the program busy while the user
// drags): the moves before the press, between it and the release and the
// release come in the order they were made, each run of moves as its last
// point, so the window sees the drag's path and not a click.
TEST_F(X11Test, ADragQueuedWhileTheProgramIsBusyKeepsItsOrder) {
  // Away from the child window (40,30 90x60).
  const int x0 = 10, y0 = 120, x1 = 150, y1 = 140, x2 = 290, y2 = 160;
  g_mouse.clear();
  ASSERT_TRUE(xdotool({"mousemove", "--window", xid(), "200", "10", "mousemove", "--window", xid(),
                       std::to_string(x0), std::to_string(y0), "mousedown", "1", "mousemove", "--window", xid(),
                       std::to_string(x1), std::to_string(y1), "mousemove", "--window", xid(), std::to_string(x2),
                       std::to_string(y2), "mouseup", "1"}));
  // A round trip of another client: the server has sent the window all the
  // drag's events before the loop takes the first.
  Display* other = XOpenDisplay(XEnvironment::name().c_str());
  ASSERT_NE(nullptr, other);
  XSync(other, False);
  XCloseDisplay(other);
  ASSERT_TRUE(runUntil([] {
    for (const Seen& s : g_mouse)
      if (s.message == WM_LBUTTONUP) return true;
    return false;
  }));
  std::string seen;
  for (const Seen& s : g_mouse)
    seen += std::to_string(s.message) + "(" + std::to_string(LOWORD(s.l)) + "," + std::to_string(HIWORD(s.l)) +
            (s.w & MK_LBUTTON ? " held" : "") + ") ";
  SCOPED_TRACE(seen);
  const auto is = [](UINT message) { return [message](const Seen& s) { return s.message == message; }; };
  const auto downAt = std::find_if(g_mouse.begin(), g_mouse.end(), is(WM_LBUTTONDOWN));
  const auto upAt = std::find_if(g_mouse.begin(), g_mouse.end(), is(WM_LBUTTONUP));
  ASSERT_NE(g_mouse.end(), downAt);
  ASSERT_NE(g_mouse.end(), upAt);
  ASSERT_LT(downAt, upAt);
  EXPECT_EQ(at(x0, y0), downAt->l);
  EXPECT_EQ(at(x2, y2), upAt->l);
  EXPECT_EQ(1, std::count_if(g_mouse.begin(), g_mouse.end(), is(WM_LBUTTONDOWN)));
  EXPECT_EQ(upAt + 1, g_mouse.end()) << "a message after the release";
  // Before the press: moves without the button, the last one to the press's point.
  for (auto it = g_mouse.begin(); it != downAt; ++it) EXPECT_EQ(0u, it->w & MK_LBUTTON);
  ASSERT_NE(g_mouse.begin(), downAt);
  EXPECT_EQ(WM_MOUSEMOVE, (downAt - 1)->message);
  EXPECT_EQ(at(x0, y0), (downAt - 1)->l);
  // Between press and release: moves with the button held, the last one to
  // the release's point.
  for (auto it = downAt + 1; it != upAt; ++it) {
    EXPECT_EQ(WM_MOUSEMOVE, it->message);
    EXPECT_NE(0u, it->w & MK_LBUTTON);
  }
  ASSERT_LT(downAt + 1, upAt) << "no move while the button was down";
  EXPECT_EQ(at(x2, y2), (upAt - 1)->l);
}
#endif

TEST_F(X11Test, SizingAndMovingTheXWindowGiveTheirMessages) {
  g_paints.clear();
  ASSERT_TRUE(xdotool({"windowsize", xid(), "400", "300"}));
  EXPECT_TRUE(runUntil([] {
    for (const Seen& s : g_seen)
      if (s.message == WM_SIZE && s.l == MAKELPARAM(400, 300)) return true;
    return false;
  }));
  RECT c{};
  GetClientRect(window_, &c);
  EXPECT_EQ(400, c.right);
  EXPECT_EQ(300, c.bottom);
  // The new size is painted whole.
  EXPECT_TRUE(runUntil([] {
    for (const RECT& r : g_paints)
      if (r.right == 400 && r.bottom == 300) return true;
    return false;
  }));
  ASSERT_TRUE(xdotool({"windowmove", xid(), "100", "120"}));
  EXPECT_TRUE(runUntil([] {
    for (const Seen& s : g_seen)
      if (s.message == WM_MOVE && s.l == MAKELPARAM(100, 120)) return true;
    return false;
  }));
  RECT r{};
  GetWindowRect(window_, &r);
  EXPECT_EQ(100, r.left);
  EXPECT_EQ(120, r.top);
}

#if TARVEX_TEST_XLIB
TEST_F(X11Test, AnExposureRepaintsItsRectangleAndTheCloseGivesWmClose) {
  Display* d = XOpenDisplay(XEnvironment::name().c_str());
  ASSERT_NE(nullptr, d);
  g_paints.clear();
  XClearArea(d, static_cast<::Window>(xid_), 10, 12, 30, 20, True);
  XFlush(d);
  ASSERT_TRUE(runUntil([] { return !g_paints.empty(); }));
  EXPECT_EQ(10, g_paints[0].left);
  EXPECT_EQ(12, g_paints[0].top);
  EXPECT_EQ(40, g_paints[0].right);
  EXPECT_EQ(32, g_paints[0].bottom);

  // The window manager's close button asks by WM_DELETE_WINDOW.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<::Window>(xid_);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, static_cast<::Window>(xid_), False, NoEventMask, &e);
  XFlush(d);
  EXPECT_TRUE(runUntil([] {
    for (const Seen& s : g_seen)
      if (s.message == WM_CLOSE) return true;
    return false;
  }));
  XCloseDisplay(d);
}

/* A connection of the test's own, closed however the test ends. */
struct Connection {
  Display* d;
  explicit Connection(const std::string& name) : d(XOpenDisplay(name.c_str())) {}
  ~Connection() {
    if (d != nullptr) XCloseDisplay(d);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

/* The next client message of a type the display receives, waiting up to
 * the step's bound (false when none came). */
bool nextClientMessage(Display* d, Atom type, XEvent& e) {
  const int64_t end = monoMs() + kStepMs;
  for (;;) {
    while (XPending(d) > 0) {
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == type) return true;
    }
    const int64_t left = end - monoMs();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

void setAtoms(Display* d, ::Window w, Atom property, Atom type, const std::vector<long>& values) {
  XChangeProperty(d, w, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XFlush(d);
}

// Xvfb runs no window manager: the test answers the requests as one would,
// and the window follows the states it gives the X window.
TEST_F(X11Test, APumpBetweenProcessesLeavesTheDisplaysEventsToTheLoop) {
  // Taking part in the exchange between processes, with a message waiting
  // and an event of the server not yet read: the pump of the sockets ends
  // and the loop takes both.
  TempDir dir("tarvex-x11-ipc");
  plat_IpcSetDirectory(dir.path().c_str());
  ASSERT_TRUE(plat_IpcStart());
  Display* d = XOpenDisplay(XEnvironment::name().c_str());
  ASSERT_NE(nullptr, d);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<::Window>(xid_);
  e.xclient.message_type = XInternAtom(d, "TARVEX_TEST_NOTHING", False);
  e.xclient.format = 32;
  XSendEvent(d, static_cast<::Window>(xid_), False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  PostMessage(window_, kLook, 0, 0);
  MSG m{};
  EXPECT_TRUE(PeekMessage(&m, window_, kLook, kLook, PM_REMOVE));
  EXPECT_TRUE(runUntil([] { return true; }));
  plat_IpcStop();
  plat_IpcSetDirectory(nullptr);
}

TEST_F(X11Test, IsIconicAndIsZoomedAnswerTheStatesOfTheXWindow) {
  Connection connection(XEnvironment::name());
  Display* d = connection.d;
  ASSERT_NE(nullptr, d);
  const ::Window root = DefaultRootWindow(d), xw = static_cast<::Window>(xid_);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  const Atom wmState = XInternAtom(d, "WM_STATE", False), changeState = XInternAtom(d, "WM_CHANGE_STATE", False);
  const Atom netState = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);

  // Minimised by xdotool: it asks the window manager, which unmaps the
  // window and marks it iconic.
  ASSERT_TRUE(xdotool({"windowminimize", xid()}));
  XEvent e{};
  ASSERT_TRUE(nextClientMessage(d, changeState, e));
  EXPECT_EQ(xw, e.xclient.window);
  EXPECT_EQ(IconicState, e.xclient.data.l[0]);
  XUnmapWindow(d, xw);
  setAtoms(d, xw, wmState, wmState, {IconicState, None});
  EXPECT_TRUE(runUntil([this] { return IsIconic(window_) != FALSE; }));
  EXPECT_TRUE(runUntil([] {
    for (const Seen& s : g_seen)
      if (s.message == WM_SIZE && s.w == SIZE_MINIMIZED) return true;
    return false;
  }));
  // Restored.
  setAtoms(d, xw, wmState, wmState, {NormalState, None});
  XMapWindow(d, xw);
  XFlush(d);
  EXPECT_TRUE(runUntil([this] { return IsIconic(window_) == FALSE; }));

  struct Case {
    const char* name;
    std::vector<long> states;
    bool iconic, zoomed;
  };
  const Case cases[] = {
      {"maximised", {static_cast<long>(vert), static_cast<long>(horz)}, false, true},
      {"maximised one way only", {static_cast<long>(vert)}, false, false},
      {"hidden", {static_cast<long>(hidden)}, true, false},
      {"none", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setAtoms(d, xw, netState, XA_ATOM, c.states);
    EXPECT_TRUE(runUntil([&] {
      return (IsIconic(window_) != FALSE) == c.iconic && (IsZoomed(window_) != FALSE) == c.zoomed;
    }));
  }

  // The program's own maximising is asked of the window manager.
  ShowWindow(window_, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(nextClientMessage(d, netState, e));
  EXPECT_EQ(xw, e.xclient.window);
  EXPECT_EQ(1, e.xclient.data.l[0]);  // add
  EXPECT_EQ(static_cast<long>(vert), e.xclient.data.l[1]);
  EXPECT_EQ(static_cast<long>(horz), e.xclient.data.l[2]);
  ShowWindow(window_, SW_RESTORE);
  ASSERT_TRUE(nextClientMessage(d, netState, e));
  EXPECT_EQ(0, e.xclient.data.l[0]);  // remove
}

#if TARVEX_TEST_XFIXES
/* The cursor the server shows where the pointer is: its size, hot spot
 * and ARGB pixels. */
struct ShownCursor {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const ShownCursor&) const = default;
};

ShownCursor shownCursor(Display* d) {
  ShownCursor c;
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (image == nullptr) return c;
  c.width = image->width;
  c.height = image->height;
  c.hotX = image->xhot;
  c.hotY = image->yhot;
  c.pixels.assign(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
  XFree(image);
  return c;
}

/* The cursor the server shows once it shows `want` (or another than
 * `unlike`): the server takes up a new cursor for the pointer's window as it
 * next deals with the pointer, which on a busy machine may come a round trip
 * or more after the request that changed it. Each look is a round trip; the
 * wait is bounded, and the last look is answered when it runs out. */
template <typename Done>
ShownCursor shownOnce(Display* d, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ShownCursor c;
  do {
    XSync(d, False);
    c = shownCursor(d);
    if (done(c)) break;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return c;
}

TEST_F(X11Test, TheCursorSetIsTheOneTheServerShows) {
  Connection connection(XEnvironment::name());
  Display* d = connection.d;
  ASSERT_NE(nullptr, d);
  int event = 0, error = 0;
  if (!XFixesQueryExtension(d, &event, &error)) {
    TARVEX_SKIP_MISSING("the XFixes extension of the X server");
  }
  // A window of the test's own shows the X cursor the system's shape
  // stands for; the pointer is then put in the test window.
  XSetWindowAttributes a{};
  const ::Window reference = XCreateWindow(d, DefaultRootWindow(d), 900, 700, 60, 60, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, 0, &a);
  XMapWindow(d, reference);
  XSync(d, False);
  const ::Window xw = static_cast<::Window>(xid_);
  struct Case {
    const char* id;
    unsigned shape;
  };
  const Case cases[] = {
      {IDC_WAIT, XC_watch},
      {IDC_CROSS, XC_crosshair},
      {IDC_SIZEWE, XC_sb_h_double_arrow},
      {IDC_SIZENS, XC_sb_v_double_arrow},
      {IDC_SIZEALL, XC_fleur},
      {IDC_ARROW, XC_left_ptr},
  };
  // Each shape differs from the one before it, so that the reference
  // window's is told from the last one shown.
  ShownCursor before = shownCursor(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const Cursor x = XCreateFontCursor(d, c.shape);
    XDefineCursor(d, reference, x);
    XWarpPointer(d, None, reference, 0, 0, 0, 0, 30, 30);
    const ShownCursor expected = shownOnce(d, [&](const ShownCursor& now) { return !(now == before); });
    XWarpPointer(d, None, xw, 0, 0, 0, 0, 200, 100);
    XSync(d, False);
    plat_DriverRunUntilIdle();
    SetCursor(LoadCursor(nullptr, c.id));
    const ShownCursor shown = shownOnce(d, [&](const ShownCursor& now) { return now == expected; });
    EXPECT_GT(shown.width, 0);
    EXPECT_TRUE(expected == shown);
    before = shown;
    XFreeCursor(d, x);
  }
  // A cursor of the program's resources: a black 4 x 4 square in the top
  // left corner of 32 x 32, the rest clear, its hot spot at (2, 3).
  HCURSOR own = LoadCursor(GetModuleHandle(nullptr), "QueryHelp");
  ASSERT_NE(nullptr, own);
  SetCursor(own);
  const ShownCursor shown = shownOnce(d, [](const ShownCursor& now) { return now.width == 32 && now.height == 32; });
  ASSERT_EQ(32, shown.width);
  ASSERT_EQ(32, shown.height);
  EXPECT_EQ(2, shown.hotX);
  EXPECT_EQ(3, shown.hotY);
  size_t wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const unsigned long p = shown.pixels[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)] & 0xFFFFFFFFUL;
      const unsigned long want = x < 4 && y < 4 ? 0xFF000000UL : 0;
      if (p != want) ++wrong;
    }
  EXPECT_EQ(0u, wrong);
  // A window shown later has the cursor in force too.
  HWND later = CreateWindow("X11Test:Child", "later", WS_POPUP | WS_VISIBLE, 600, 500, 80, 80, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(nullptr, later);
  plat_DriverRunUntilIdle();
  const uintptr_t laterXid = plat_WinNativeHandle(later);
  ASSERT_NE(0u, laterXid);
  XWarpPointer(d, None, static_cast<::Window>(laterXid), 0, 0, 0, 0, 40, 40);
  EXPECT_TRUE(shown == shownOnce(d, [&](const ShownCursor& now) { return now == shown; }));
  DestroyWindow(later);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  XDestroyWindow(d, reference);
}
#endif  // TARVEX_TEST_XFIXES
#endif  // TARVEX_TEST_XLIB

/* Where a message box's button is, as the box lays them out: a row of
 * 80 x 26 buttons 8 apart, centred, 16 above the bottom. */
std::pair<int, int> buttonCentre(int width, int height, int count, int index) {
  const int row = count * 80 + (count - 1) * 8;
  return {(width - row) / 2 + index * 88 + 40, height - 16 - 26 + 13};
}

TEST_F(X11Test, AMessageBoxAnswersTheButtonClickedAndReturnItsDefault) {
  struct Case {
    const char* caption;
    UINT type;
    int click;        // the button clicked, or -1
    const char* key;  // else the key pressed
    int answer;
  };
  const Case cases[] = {
      {"Tarvex box one", MB_YESNOCANCEL, 1, nullptr, IDNO},
      {"Tarvex box two", MB_OKCANCEL | MB_DEFBUTTON2, -1, "Return", IDCANCEL},
      {"Tarvex box three", MB_YESNOCANCEL, 2, nullptr, IDCANCEL},
      {"Tarvex box four", MB_YESNO, -1, "Return", IDYES},
      {"Tarvex box five", MB_OKCANCEL, 0, nullptr, IDOK},
      {"Tarvex box six", MB_OKCANCEL, -1, "Escape", IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::string name = std::string("^") + c.caption + "$";
    bool acted = false;
    // The user, while the box waits for an answer.
    std::thread user([&] {
      tarvex::test::ToolRun how;
      how.limitSeconds = 30;
      if (c.click >= 0) {
        const tarvex::test::ToolResult g =
            runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", name, "getwindowgeometry", "%1"}, how);
        const size_t at = g.out.find("Geometry: ");
        if (g.status != 0 || at == std::string::npos) return;
        int w = 0, h = 0;
        if (sscanf(g.out.c_str() + at, "Geometry: %dx%d", &w, &h) != 2) return;
        const int count = (c.type & MB_TYPEMASK) == MB_YESNOCANCEL ? 3 : 2;
        const auto [x, y] = buttonCentre(w, h, count, c.click);
        acted = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", name, "mousemove", "--window", "%1",
                         std::to_string(x), std::to_string(y), "click", "1"},
                        how).status == 0;
      } else {
        // Sent to the box; xdotool's status tells nothing here (the box is
        // gone before the key's release).
        runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", name, "key", "--window", "%1", c.key}, how);
        acted = true;
      }
    });
    const int answer = MessageBox(window_, "Keep the changes to the drawing?\nThey are lost otherwise.", c.caption, c.type);
    user.join();
    EXPECT_TRUE(acted);
    EXPECT_EQ(c.answer, answer);
  }
}

/* Whether no visible window named "menu" is left within the given seconds
 * (polled: the pop-up menu runs its own loop on the test's thread). */
bool menuClosesWithin(int seconds) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 10;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (runTool({"xdotool", "search", "--onlyvisible", "--name", "^menu$"}, how).status != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST_F(X11Test, APopUpMenuOnScreenAnswersTheItemPicked) {
  HMENU menu = CreatePopupMenu();
  ASSERT_NE(nullptr, menu);
  AppendMenu(menu, MF_STRING, 101, "&Open");
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING | MF_GRAYED, 102, "&Close");
  AppendMenu(menu, MF_STRING, 103, "E&xit");
  // Lines of 20 below a 2-pixel edge, the separator 8 high: the items'
  // middles are at 12, 40 and 60.
  struct Case {
    const char* name;
    std::vector<std::string> user;  // xdotool's, after finding the menu
    UINT flags;
    int answer;
  };
  const Case cases[] = {
      {"click an item", {"mousemove", "--window", "%1", "20", "60", "click", "1"}, TPM_RETURNCMD, 103},
      {"click an item, WM_COMMAND", {"mousemove", "--window", "%1", "20", "12", "click", "1"}, 0, 101},
      {"a greyed item is no pick; Escape closes",
       {"mousemove", "--window", "%1", "20", "40", "click", "1", "key", "Escape"}, TPM_RETURNCMD, 0},
      {"keys pass the separator and the greyed item", {"key", "Down", "Down", "Return"}, TPM_RETURNCMD, 103},
      {"a click outside closes", {"mousemove", "5", "5", "click", "1"}, TPM_RETURNCMD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool acted = false;
    std::thread user([&] {
      tarvex::test::ToolRun how;
      how.limitSeconds = 30;
      std::vector<std::string> args{"xdotool", "search", "--sync", "--onlyvisible", "--name", "^menu$"};
      args.insert(args.end(), c.user.begin(), c.user.end());
      runTool(args, how);  // the menu may be gone before xdotool's last step
      // On a loaded machine the server can take xdotool's events before the
      // menu is ready for them; the menu then stays open, waiting for a pick
      // that never comes. Wait for it to close; act once more if it does
      // not, and as a last resort close it with Escape (the case then fails
      // instead of hanging the test program).
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (menuClosesWithin(20)) {
          acted = true;
          return;
        }
        if (attempt == 0) {
          runTool(args, how);
        } else {
          runTool({"xdotool", "search", "--onlyvisible", "--name", "^menu$", "key", "--window", "%1", "Escape"}, how);
        }
      }
    });
    const BOOL answer = TrackPopupMenu(menu, c.flags, kX + 30, kY + 40, 0, window_, nullptr);
    user.join();
    EXPECT_TRUE(acted);
    if (c.flags & TPM_RETURNCMD) {
      EXPECT_EQ(c.answer, answer);
    } else {
      EXPECT_EQ(TRUE, answer);
      MSG m{};
      ASSERT_TRUE(PeekMessage(&m, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
      EXPECT_EQ(static_cast<WPARAM>(c.answer), m.wParam);
    }
  }
  DestroyMenu(menu);
}

#if TARVEX_TEST_XLIB
// The windows that took a left button press, in order.
std::vector<HWND> g_pressed;

LRESULT pressedProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_LBUTTONDOWN) {
    g_pressed.push_back(h);
    PostMessage(h, kLook, 0, 0);
  }
  return DefWindowProc(h, msg, w, l);
}

/* Where a top-level X window lies in the server's stacking order of the
 * root's children (0 the bottom one; -1 when it is none of them). */
int stackingIndex(::Window xid) {
  Display* d = XOpenDisplay(XEnvironment::name().c_str());
  if (d == nullptr) return -1;
  ::Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  int index = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) != 0)
    for (unsigned i = 0; i < n; ++i)
      if (kids[i] == xid) index = static_cast<int>(i);
  if (kids != nullptr) XFree(kids);
  XCloseDisplay(d);
  return index;
}

// A window shown before its owner (a floating tool window of a frame that
// is shown last) stays above the owner on the screen, and a click on it
// reaches it even where the owner was put above it among the windows.
TEST_F(X11Test, AnOwnedWindowShownBeforeItsOwnerStaysAboveItAndTakesItsClick) {
  g_pressed.clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = pressedProc;
  wc.lpszClassName = "X11Test:Pressed";
  RegisterClass(&wc);
  HWND owner = CreateWindow("X11Test:Pressed", "owner", WS_OVERLAPPEDWINDOW, 420, 300, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  HWND owned = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "X11Test:Pressed", "owned", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                              480, 340, 90, 60, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, owned);
  ShowWindow(owner, SW_SHOW);
  // The owner put on top of the windows without its owned one.
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  plat_DriverRunUntilIdle();
  const auto ownerXid = static_cast<::Window>(plat_WinNativeHandle(owner));
  const auto ownedXid = static_cast<::Window>(plat_WinNativeHandle(owned));
  ASSERT_NE(0u, ownerXid);
  ASSERT_NE(0u, ownedXid);
  EXPECT_GT(stackingIndex(ownedXid), stackingIndex(ownerXid));
  RECT r{};
  GetWindowRect(owned, &r);
  ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(r.left + 30), std::to_string(r.top + 20), "click", "1"}));
  EXPECT_TRUE(runUntil([] { return !g_pressed.empty(); }));
  ASSERT_EQ(1u, g_pressed.size());
  EXPECT_EQ(owned, g_pressed[0]);
  DestroyWindow(owned);
  DestroyWindow(owner);
  UnregisterClass("X11Test:Pressed", nullptr);
}
#endif

TEST_F(X11Test, TheScreenHoldsThePixelsOfTheHeadlessCapture) {
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TempDir dir("tarvex-x11");
  const std::string xwd = dir.path() + "/root.xwd", rgb = dir.path() + "/window.rgb";
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  ASSERT_EQ(0, runTool({"xwd", "-root", "-silent", "-display", XEnvironment::name(), "-out", xwd}, how).status);
  const std::string crop = std::to_string(kW) + "x" + std::to_string(kH) + "+" + std::to_string(kX) + "+" + std::to_string(kY);
  ASSERT_EQ(0, runTool({"/usr/bin/convert", xwd, "-crop", crop, "+repage", "-depth", "8", "rgb:" + rgb}, how).status);
  const std::string shot = readFile(rgb);
  ASSERT_EQ(static_cast<size_t>(kW * kH * 3), shot.size());
  std::vector<uint32_t> capture(static_cast<size_t>(kW * kH));
  ASSERT_EQ(0, plat_DriverCapturePixels(window_, capture.data(), kW, kH));
  size_t differ = 0;
  for (size_t i = 0; i < capture.size(); ++i) {
    const uint32_t p = capture[i];
    const auto* s = reinterpret_cast<const unsigned char*>(shot.data()) + i * 3;
    if (s[0] != ((p >> 16) & 0xFF) || s[1] != ((p >> 8) & 0xFF) || s[2] != (p & 0xFF)) ++differ;
  }
  EXPECT_EQ(0u, differ);
}

/* The screen's pixels in a rectangle (xserver.h). */
std::string screenRgb(int x, int y, int w, int h) { return screenRgbOn(XEnvironment::name(), x, y, w, h); }

/* Runs the loop until the window painted its whole client area of a size
 * and what it painted is on screen. */
bool paintedWhole(HWND h, int width, int height) {
  const bool ok = runUntil([&] {
    RECT c{};
    if (!GetClientRect(h, &c) || c.right != width || c.bottom != height) return false;
    for (const RECT& r : g_paints)
      if (r.left == 0 && r.top == 0 && r.right == width && r.bottom == height) return true;
    return false;
  });
  plat_DriverRunUntilIdle();
  return ok;
}

TEST_F(X11Test, AWindowGrownOrShrunkIsShownExactlyAtItsNewSize) {
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // A window of its own without children (its surface is put as it is)
  // and the test window with its child (composed), sized by the program
  // and by the server in turn.
  constexpr int kLeft = 660, kTop = 520;  // clear of the test window at every size
  HWND bare = CreateWindow("X11Test:Recorder", "bare", WS_POPUP | WS_VISIBLE, kLeft, kTop, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, bare);
  const std::string bareXid = std::to_string(plat_WinNativeHandle(bare));
  struct Case {
    const char* name;
    bool child;   // the test window with its child, else the bare one
    bool byX;     // sized through the server (xdotool), else SetWindowPos
    int width, height;
  };
  const Case cases[] = {
      {"grown by the program", false, false, 560, 430},  {"shrunk by the program", false, false, 150, 90},
      {"grown on the server", false, true, 610, 380},    {"shrunk on the server", false, true, 240, 260},
      {"with a child, grown", true, false, 480, 330},    {"with a child, shrunk", true, true, 130, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = c.child ? window_ : bare;
    const int left = c.child ? kX : kLeft, top = c.child ? kY : kTop;
    g_paints.clear();
    if (c.byX) {
      ASSERT_TRUE(xdotool({"windowsize", c.child ? xid() : bareXid, std::to_string(c.width), std::to_string(c.height)}));
    } else {
      ASSERT_TRUE(SetWindowPos(h, nullptr, left, top, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE));
    }
    ASSERT_TRUE(paintedWhole(h, c.width, c.height));
    std::vector<uint32_t> capture(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    ASSERT_EQ(0, plat_DriverCapturePixels(h, capture.data(), c.width, c.height));
    // The capture holds the picture painted at the new size: its first
    // and last bands, away from the diagonal and the child.
    const auto pixel = [&](int x, int y) { return capture[static_cast<size_t>(y) * c.width + x] & 0xFFFFFFu; };
    EXPECT_EQ(0xC81E1Eu, pixel(c.width / 8, c.height / 2));
    EXPECT_EQ(0xFAFA00u, pixel(c.width * 7 / 8, c.height / 4));
    const std::string shot = screenRgb(left, top, c.width, c.height);
    ASSERT_EQ(capture.size() * 3, shot.size());
    EXPECT_EQ(0u, differing(shot, capture));
  }
  DestroyWindow(bare);
}

// Lays a picture of width x height pixels, pixel(x, y) each, into the
// context as a top-down 32-bit DIB; true when every row was drawn.
template <typename Pixel>
bool drawDib(HDC dc, int width, int height, Pixel pixel) {
  std::vector<uint32_t> bits;
  bits.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bits.push_back(pixel(x, y));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY) ==
         height;
}

/* A window that paints by copying a picture 1:1 from a memory context, as
 * a document window does, from g_copyFrom on, with g_afterCopy (when set)
 * done right after the copy, inside the paint; the rectangles it painted
 * are recorded. */
HDC g_picture = nullptr;
POINT g_copyFrom{0, 0};
std::function<void(HDC)> g_afterCopy;
std::vector<RECT> g_copied;
LRESULT copierProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g_picture, r.left + g_copyFrom.x,
           r.top + g_copyFrom.y, SRCCOPY);
    if (g_afterCopy) g_afterCopy(dc);
    g_copied.push_back(r);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

// Waits (bounded) until one paint of the copying window covered want, then
// until the driver is idle; false when none did.
bool paintedAll(const RECT& want) {
  const bool ok = runUntil([&] {
    for (const RECT& r : g_copied)
      if (r.left <= want.left && r.top <= want.top && r.right >= want.right && r.bottom >= want.bottom) return true;
    return false;
  });
  plat_DriverRunUntilIdle();
  return ok;
}

TEST_F(X11Test, APictureCopiedOntoALargeWindowIsOnScreenAsItIs) {
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // Large enough that a copy of the whole takes the path for large blocks;
  // the repainted part starts off a 16-byte boundary and has an odd width.
  constexpr int kLeft = 600, kTop = 500, kWidth = 640, kHeight = 480;
  const RECT part{3, 5, 637, 477};
  const auto picture = [](int x, int y, int k) {
    return (static_cast<uint32_t>(x * 37 + k * 101) & 0xFFu) << 16 | (static_cast<uint32_t>(y * 11 + x) & 0xFFu) << 8 |
           (static_cast<uint32_t>(x ^ y) & 0xFFu);
  };
  // Pictures 0 and 1, each laid into the memory context as a DIB.
  const auto draw = [&](int k) {
    return drawDib(g_picture, kWidth, kHeight, [&](int x, int y) { return picture(x, y, k); });
  };
  HDC screen = GetDC(nullptr);
  g_picture = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  HGDIOBJ old = SelectObject(g_picture, bitmap);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(draw(0));
  WNDCLASS wc{};
  wc.lpfnWndProc = copierProc;
  wc.lpszClassName = "X11Test:Copier";
  RegisterClass(&wc);
  g_copied.clear();
  HWND h = CreateWindow("X11Test:Copier", "copier", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr,
                        nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  // What the screen holds where the window is, against the pictures:
  // picture 1 inside the rectangle given, picture 0 elsewhere.
  const auto differs = [&](const RECT* second) {
    const std::string shot = screenRgb(kLeft, kTop, kWidth, kHeight);
    if (shot.size() != static_cast<size_t>(kWidth) * kHeight * 3) return std::string::npos;
    size_t n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool in = second != nullptr && x >= second->left && x < second->right && y >= second->top && y < second->bottom;
        const uint32_t p = picture(x, y, in ? 1 : 0);
        const auto* s = reinterpret_cast<const unsigned char*>(shot.data()) + (static_cast<size_t>(y) * kWidth + x) * 3;
        if (s[0] != ((p >> 16) & 0xFF) || s[1] != ((p >> 8) & 0xFF) || s[2] != (p & 0xFF)) ++n;
      }
    return n;
  };
  EXPECT_TRUE(paintedAll(RECT{0, 0, kWidth, kHeight}));
  EXPECT_EQ(0u, differs(nullptr));
  // Part repainted from the next picture: only that part changes.
  ASSERT_TRUE(draw(1));
  g_copied.clear();
  InvalidateRect(h, &part, FALSE);
  EXPECT_TRUE(paintedAll(part));
  EXPECT_EQ(0u, differs(&part));
  std::vector<uint32_t> capture(static_cast<size_t>(kWidth) * kHeight);
  ASSERT_EQ(0, plat_DriverCapturePixels(h, capture.data(), kWidth, kHeight));
  EXPECT_EQ(picture(part.left, part.top, 1), capture[static_cast<size_t>(part.top) * kWidth + part.left] & 0xFFFFFFu);
  EXPECT_EQ(picture(part.right, part.top, 0), capture[static_cast<size_t>(part.top) * kWidth + part.right] & 0xFFFFFFu);
  DestroyWindow(h);
  UnregisterClass("X11Test:Copier", nullptr);
  SelectObject(g_picture, old);
  DeleteObject(bitmap);
  DeleteDC(g_picture);
  g_picture = nullptr;
}

/* The shared memory segments this process made that are still there (a
 * segment marked for removal stays while anyone is attached to it). */
int ourSegments() {
  FILE* f = fopen("/proc/sysvipc/shm", "r");
  if (f == nullptr) return -1;
  char line[512];
  int n = 0;
  const long me = static_cast<long>(getpid());
  if (fgets(line, sizeof line, f) != nullptr) {  // the heading
    while (fgets(line, sizeof line, f) != nullptr) {
      long key = 0, id = 0, creator = 0;
      unsigned perms = 0;
      unsigned long size = 0;
      if (sscanf(line, "%ld %ld %o %lu %ld", &key, &id, &perms, &size, &creator) == 5 && creator == me) ++n;
    }
  }
  fclose(f);
  return n;
}

TEST_F(X11Test, DestroyedWindowsLeaveNoSharedMemoryBehind) {
  const int before = ourSegments();
  if (before < 0) TARVEX_SKIP_MISSING("/proc/sysvipc/shm");
  // Windows of their own, one with a child, painted and put on screen,
  // each resized once: a resize gives its old segment back.
  std::vector<HWND> made;
  for (int i = 0; i < 3; ++i) {
    HWND h = CreateWindow("X11Test:Recorder", "shm", WS_POPUP | WS_VISIBLE, 500 + 40 * i, 400 + 30 * i, 200 + 50 * i,
                          150 + 20 * i, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    made.push_back(h);
  }
  ASSERT_NE(nullptr, CreateWindow("X11Test:Child", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, made[1], nullptr, nullptr,
                                  nullptr));
  for (size_t i = 0; i < made.size(); ++i) {
    RECT c{};
    GetClientRect(made[i], &c);
    ASSERT_TRUE(paintedWhole(made[i], c.right, c.bottom));
  }
  const int shown = ourSegments();
  if (getenv("TARVEX_NO_SHM") == nullptr) {
    EXPECT_GT(shown, before);
  }
  for (size_t i = 0; i < made.size(); ++i) {
    g_paints.clear();
    const int w = 260 - 30 * static_cast<int>(i), h = 120 + 45 * static_cast<int>(i);
    ASSERT_TRUE(SetWindowPos(made[i], nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(paintedWhole(made[i], w, h));
  }
  EXPECT_EQ(shown, ourSegments());
  for (HWND h : made) EXPECT_TRUE(DestroyWindow(h));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(before, ourSegments());
}

/* How many processes hold each shared memory segment of a size this
 * process made (the X server among them once it attached one). */
std::vector<int> attachesOfSegments(unsigned long size) {
  std::vector<int> out;
  FILE* f = fopen("/proc/sysvipc/shm", "r");
  if (f == nullptr) return out;
  char line[512];
  const long me = static_cast<long>(getpid());
  if (fgets(line, sizeof line, f) != nullptr) {  // the heading
    while (fgets(line, sizeof line, f) != nullptr) {
      long key = 0, id = 0, creator = 0, last = 0;
      unsigned perms = 0;
      unsigned long bytes = 0;
      int attached = 0;
      if (sscanf(line, "%ld %ld %o %lu %ld %ld %d", &key, &id, &perms, &bytes, &creator, &last, &attached) == 7 &&
          creator == me && bytes == size)
        out.push_back(attached);
    }
  }
  fclose(f);
  return out;
}

// The copying window of the case below copies from this offset.
constexpr int kFromX = 30, kFromY = 10;

TEST_F(X11Test, ACopyFromALargeBitmapShowsTheBitmapAsItWasWhenCopied) {
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // The bitmap is larger than the window, so that its segment is told
  // apart from the window's by its size.
  constexpr int kLeft = 600, kTop = 500, kWidth = 640, kHeight = 480, kBitmapW = 700, kBitmapH = 500;
  const auto picture = [](int x, int y, int k) {
    return (static_cast<uint32_t>(x * 37 + k * 101) & 0xFFu) << 16 |
           (static_cast<uint32_t>(y * 11 + x + k * 7) & 0xFFu) << 8 | (static_cast<uint32_t>((x ^ y) + k * 50) & 0xFFu);
  };
  const auto draw = [&](int k) {
    return drawDib(g_picture, kBitmapW, kBitmapH, [&](int x, int y) { return picture(x, y, k); });
  };
  HDC screen = GetDC(nullptr);
  g_picture = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kBitmapW, kBitmapH);
  HGDIOBJ old = SelectObject(g_picture, bitmap);
  ASSERT_TRUE(draw(0));
  WNDCLASS wc{};
  wc.lpfnWndProc = copierProc;
  wc.lpszClassName = "X11Test:Deferred";
  RegisterClass(&wc);
  g_copied.clear();
  g_afterCopy = nullptr;
  g_copyFrom = POINT{kFromX, kFromY};
  HWND h = CreateWindow("X11Test:Deferred", "deferred", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr,
                        nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  // What the window should hold, kept along from case to case.
  std::vector<uint32_t> model(static_cast<size_t>(kWidth) * kHeight);
  const auto copyInto = [&](const RECT& r, int k) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        model[static_cast<size_t>(y) * kWidth + x] = picture(x + kFromX, y + kFromY, k);
  };
  const RECT whole{0, 0, kWidth, kHeight}, part{3, 5, 637, 477}, inner{100, 120, 300, 200};
  ASSERT_TRUE(paintedAll(whole));
  copyInto(whole, 0);
  const HBRUSH ink = CreateSolidBrush(RGB(10, 200, 90));
  struct Case {
    const char* name;
    int picture;  // drawn into the bitmap before the paint
    RECT repainted;
    int after;    // what is done right after the copy
  };
  enum { kNothing, kDrawSource, kRedrawSource, kDrawWindow, kDeleteSource };
  const Case cases[] = {
      {"the whole window copied", 1, whole, kNothing},
      {"the bitmap drawn on after the copy", 2, whole, kDrawSource},
      {"a part copied, the bitmap drawn anew after", 3, part, kRedrawSource},
      {"the window drawn on over the copy", 4, whole, kDrawWindow},
      {"the bitmap selected out and deleted after the copy", 5, part, kDeleteSource},
      {"a new bitmap copied whole", 6, whole, kNothing},
      {"a part of it copied", 7, part, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(draw(c.picture));
    g_afterCopy = [&](HDC dc) {
      switch (c.after) {
        case kDrawSource: FillRect(g_picture, &inner, ink); break;
        case kRedrawSource: draw(c.picture + 10); break;
        case kDrawWindow: FillRect(dc, &inner, ink); break;
        case kDeleteSource: {
          SelectObject(g_picture, old);
          DeleteObject(bitmap);
          bitmap = CreateCompatibleBitmap(screen, kBitmapW, kBitmapH);
          SelectObject(g_picture, bitmap);
          draw(c.picture + 20);
          break;
        }
        default: break;
      }
    };
    g_copied.clear();
    InvalidateRect(h, &c.repainted, FALSE);
    ASSERT_TRUE(paintedAll(c.repainted));
    g_afterCopy = nullptr;
    copyInto(c.repainted, c.picture);
    if (c.after == kDrawWindow)
      for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) model[static_cast<size_t>(y) * kWidth + x] = 0x0AC85Au;
    // The screen first (a capture does the copy), then the capture.
    const std::string shot = screenRgb(kLeft, kTop, kWidth, kHeight);
    ASSERT_EQ(model.size() * 3, shot.size());
    EXPECT_EQ(0u, differing(shot, model));
    if (c.after == kNothing && getenv("TARVEX_NO_SHM") == nullptr) {
      // Put straight from the bitmap: the server holds its segment.
      EXPECT_EQ(std::vector<int>{2}, attachesOfSegments(static_cast<unsigned long>(kBitmapW) * kBitmapH * 4));
    }
    std::vector<uint32_t> capture(model.size());
    ASSERT_EQ(0, plat_DriverCapturePixels(h, capture.data(), kWidth, kHeight));
    size_t wrong = 0;
    for (size_t i = 0; i < model.size(); ++i) wrong += (capture[i] & 0xFFFFFFu) != model[i] ? 1 : 0;
    EXPECT_EQ(0u, wrong);
    if (c.after == kDrawSource) {
      EXPECT_EQ(RGB(10, 200, 90), GetPixel(g_picture, inner.left, inner.top));
    }
  }
  // The bitmaps deleted, the next put lets their segments go.
  ReleaseDC(nullptr, screen);
  SelectObject(g_picture, old);
  DeleteObject(bitmap);
  DeleteObject(ink);
  DeleteDC(g_picture);
  g_picture = nullptr;
  g_copyFrom = POINT{0, 0};
  DestroyWindow(h);
  plat_DriverRunUntilIdle();
  UnregisterClass("X11Test:Deferred", nullptr);
  InvalidateRect(window_, nullptr, FALSE);
  g_paints.clear();
  ASSERT_TRUE(paintedWhole(window_, kW, kH));
  EXPECT_TRUE(attachesOfSegments(static_cast<unsigned long>(kBitmapW) * kBitmapH * 4).empty());
}

/* The test window with a menu bar: File (Open, a separator, Save && Close,
 * Exit), Edit (Copy, Paste), a greyed Tools, Help (About). */
class X11MenuBar : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bar_ = CreateMenu();
    HMENU file = CreatePopupMenu(), edit = CreatePopupMenu(), tools = CreatePopupMenu(), help = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open\tCtrl+O");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, 102, "Save && &Close");
    AppendMenu(file, MF_STRING, 103, "E&xit");
    AppendMenu(edit, MF_STRING, 201, "&Copy");
    AppendMenu(edit, MF_STRING, 202, "&Paste");
    AppendMenu(tools, MF_STRING, 401, "&Options");
    AppendMenu(help, MF_STRING, 301, "&About");
    AppendMenu(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenu(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    AppendMenu(bar_, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(tools), "&Tools");
    AppendMenu(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    g_seen.clear();
    g_paints.clear();
    ASSERT_TRUE(SetMenu(window_, bar_));
    // The client area shrinks below the bar and is painted again.
    ASSERT_TRUE(runUntil([] {
      for (const RECT& r : g_paints)
        if (r.right == kW && r.bottom == kH - kBar) return true;
      return false;
    }));
    plat_DriverRunUntilIdle();
  }
  void TearDown() override {
    if (window_ != nullptr) SetMenu(window_, nullptr);
    if (bar_ != nullptr) DestroyMenu(bar_);
    X11Test::TearDown();
  }

  /* The user's steps (xdotool's argument lists, "W" for the window) done
   * while the loop runs, until the steps are done and a command arrived
   * or every menu closed. */
  void act(const std::vector<std::vector<std::string>>& steps) {
    std::atomic<bool> done{false};
    std::thread user([&] {
      for (std::vector<std::string> args : steps) {
        for (std::string& a : args)
          if (a == "W") a = xid();
        xdotool(args);  // a menu may be gone before xdotool's last step
      }
      done = true;
      PostMessage(window_, kLook, 0, 0);
    });
    runUntil([&] { return done.load(); });
    user.join();
    plat_DriverRunUntilIdle();
  }

  std::vector<WPARAM> commands() const {
    std::vector<WPARAM> out;
    for (const Seen& s : g_menus)
      if (s.message == WM_COMMAND) out.push_back(s.w);
    return out;
  }

  static constexpr int kBar = 20;
  HMENU bar_ = nullptr;
};

TEST_F(X11MenuBar, TheClientAreaSitsBelowTheBar) {
  RECT client{}, window{};
  ASSERT_TRUE(GetClientRect(window_, &client));
  ASSERT_TRUE(GetWindowRect(window_, &window));
  EXPECT_EQ(kW, client.right);
  EXPECT_EQ(kH - kBar, client.bottom);
  EXPECT_EQ(kX, window.left);
  EXPECT_EQ(kY, window.top);
  EXPECT_EQ(kX + kW, window.right);
  EXPECT_EQ(kY + kH, window.bottom);
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(window_, &origin));
  EXPECT_EQ(kX, origin.x);
  EXPECT_EQ(kY + kBar, origin.y);
  bool sized = false;
  for (const Seen& s : g_seen)
    if (s.message == WM_SIZE && s.l == MAKELPARAM(kW, kH - kBar)) sized = true;
  EXPECT_TRUE(sized);
  // Hit-testing: the bar is the window's, the child stays at its place in
  // the client area.
  EXPECT_EQ(window_, WindowFromPoint(POINT{kX + 200, kY + 5}));
  EXPECT_EQ(child_, WindowFromPoint(POINT{kX + 41, kY + kBar + 31}));
  EXPECT_EQ(window_, WindowFromPoint(POINT{kX + 41, kY + 31}));
  // A click below the bar is a point of the client area.
  g_seen.clear();
  ASSERT_TRUE(xdotool({"mousemove", "--window", xid(), "10", std::to_string(kBar + 12), "click", "1"}));
  EXPECT_TRUE(runUntil([] { return g_seen.size() >= 2; }));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), g_seen[0].message);
  EXPECT_EQ(MAKELPARAM(10, 12), g_seen[0].l);
  // The screen: the client area below the bar holds the headless capture;
  // the bar right of its titles is the menu colour.
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  std::vector<uint32_t> capture(static_cast<size_t>(kW * (kH - kBar)));
  ASSERT_EQ(0, plat_DriverCapturePixels(window_, capture.data(), kW, kH - kBar));
  const std::string shot = screenRgb(kX, kY + kBar, kW, kH - kBar);
  ASSERT_EQ(capture.size() * 3, shot.size());
  EXPECT_EQ(0u, differing(shot, capture));
  const std::string strip = screenRgb(kX + kW - 20, kY + 5, 1, 1);
  ASSERT_EQ(3u, strip.size());
  const COLORREF menu = GetSysColor(COLOR_MENU);
  EXPECT_EQ(GetRValue(menu), static_cast<unsigned char>(strip[0]));
  EXPECT_EQ(GetGValue(menu), static_cast<unsigned char>(strip[1]));
  EXPECT_EQ(GetBValue(menu), static_cast<unsigned char>(strip[2]));
}

TEST_F(X11MenuBar, TitlesOpenByClickAndAltLetterAndTheirItemsGiveWmCommand) {
  // The first title starts 2 in and is 14 wider than its text; "File" is
  // shorter than 30 in any font the server has.
  const std::vector<std::string> menu{"search", "--sync", "--onlyvisible", "--name", "^menu$"};
  auto inMenu = [&](std::vector<std::string> tail) {
    std::vector<std::string> args = menu;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> steps;
    std::vector<WPARAM> commands;
    std::vector<LPARAM> opened;  // WM_INITMENUPOPUP's positions, in order
  };
  const std::vector<Case> cases = {
      {"click File, click Open",
       {{"mousemove", "--window", "W", "8", "10", "click", "1"}, inMenu({"mousemove", "--window", "%1", "20", "12", "click", "1"})},
       {101},
       {0}},
      {"Alt+e, Return takes the first line", {{"key", "alt+e"}, inMenu({"key", "Return"})}, {201}, {1}},
      {"Alt+f, Right, Down, Return", {{"key", "alt+f"}, inMenu({"key", "Right"}), inMenu({"key", "Down", "Return"})}, {202}, {0, 1}},
      {"Alt+f, Left goes round to the last title", {{"key", "alt+f"}, inMenu({"key", "Left"}), inMenu({"key", "Return"})}, {301}, {0, 3}},
      {"Alt+e, Right onto the greyed title closes", {{"key", "alt+e"}, inMenu({"key", "Right"})}, {}, {1}},
      {"Alt+f, Escape closes", {{"key", "alt+f"}, inMenu({"key", "Escape"})}, {}, {0}},
      {"Alt+f, a line's letter picks it", {{"key", "alt+f"}, inMenu({"key", "c"})}, {102}, {0}},
      {"Alt+t, a greyed title, opens nothing", {{"key", "alt+t"}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_menus.clear();
    act(c.steps);
    EXPECT_EQ(c.commands, commands());
    std::vector<LPARAM> opened;
    for (const Seen& s : g_menus)
      if (s.message == WM_INITMENUPOPUP) opened.push_back(s.l);
    EXPECT_EQ(c.opened, opened);
  }
}

TEST_F(X11MenuBar, ALineWithTwoAmpersandsShowsOne) {
  // The pop-up is as wide as its widest line and 24 either side: "Save &
  // Close" in the server's font, not "Save  Close".
  TARVEX_REQUIRE_TOOL("xdotool");
#if TARVEX_TEST_XLIB
  Display* d = XOpenDisplay(XEnvironment::name().c_str());
  ASSERT_NE(nullptr, d);
  XFontStruct* font = XQueryFont(d, XGContextFromGC(DefaultGC(d, DefaultScreen(d))));
  ASSERT_NE(nullptr, font);
  auto width = [&](const char* t) { return XTextWidth(font, t, static_cast<int>(strlen(t))); };
  const int widest = std::max({width("Open Ctrl+O"), width("Save & Close"), width("Exit")});
  XFreeFontInfo(nullptr, font, 1);
  XCloseDisplay(d);
  ASSERT_EQ(width("Save & Close"), widest);
  std::string geometry;
  std::atomic<bool> done{false};
  std::thread user([&] {
    tarvex::test::ToolRun how;
    how.limitSeconds = 30;
    runTool({"xdotool", "key", "--window", xid(), "alt+f"}, how);
    geometry = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^menu$", "getwindowgeometry", "%1"}, how).out;
    runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "Escape"}, how);
    done = true;
    PostMessage(window_, kLook, 0, 0);
  });
  runUntil([&] { return done.load(); });
  user.join();
  const size_t at = geometry.find("Geometry: ");
  ASSERT_NE(std::string::npos, at) << geometry;
  int w = 0, h = 0;
  ASSERT_EQ(2, sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h));
  EXPECT_EQ(widest + 48, w);
#else
  TARVEX_SKIP_MISSING("Xlib for the server's font");
#endif
}


/* Drawing with the mouse in a document window of the view library on the
 * X server: a frame with the menu bar "Zeichnen" (Linie) whose commands go
 * to the document window (VIW_ViewWndCommand, the tools first), its keys
 * to the window, Ctrl+Z as undo. */
HWND g_drawChild = nullptr;

LRESULT drawFrameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND && g_drawChild != nullptr) {
    g_menus.push_back(Seen{msg, w, l});
    return VIW_ViewWndCommand(g_drawChild, LOWORD(w), nullptr, 0);
  }
  if ((msg == WM_KEYDOWN || msg == WM_CHAR) && g_drawChild != nullptr) {
    if (msg == WM_KEYDOWN && w == 'Z' && (GetKeyState(VK_CONTROL) & 0x8000) != 0)
      return VIW_ViewWndCommand(g_drawChild, 1075, nullptr, 0);
    return SendMessage(g_drawChild, msg, w, l);
  }
  if (msg == WM_CLOSE) return 0;
  return DefWindowProc(h, msg, w, l);
}

class X11Drawing : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    TARVEX_REQUIRE_TOOL("xwd");
    plat_SetWindowsDirectory(dir_.path().c_str());
    QEL_SetINIFilename((dir_.path() + "/TARVEX.INI").c_str());
    DOC_InitializeViewRegistry();
    HEL_CloseHeaderLib();
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    const std::string path = dir_.path() + "/page.tif";
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "400x260", "xc:white", "-fill", "none", "-stroke", "black",
                          "-draw", "rectangle 4,4 395,255", "-monochrome", "-compress", "Group4", path},
                         how)
                     .status);
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    root_ = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    OBJ_DestroyObject(storage);
    ASSERT_NE(root_, nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = drawFrameProc;
    wc.lpszClassName = "X11Test:DrawFrame";
    RegisterClass(&wc);
    HMENU draw = CreatePopupMenu();
    AppendMenu(draw, MF_STRING, 1235, "&Linie");
    bar_ = CreateMenu();
    AppendMenu(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(draw), "&Zeichnen");
    frame_ = CreateWindow("X11Test:DrawFrame", "drawing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kX, kY, kW, kH, nullptr,
                          bar_, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
    RECT c{};
    GetClientRect(frame_, &c);
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    HWND client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, c.right,
                                 c.bottom, frame_, nullptr, nullptr, &ccs);
    ASSERT_NE(client, nullptr);
    void* list = VIW_NewDocumentWindows(client, root_, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(OBJ_ListGetCount(list), 1);
    window_ = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
    OBJ_DestroyObject(list);
    g_drawChild = window_->guiRef.window;
    SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(g_drawChild), 0);
    ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 3), 0);
    layer_ = DOC_GetLastUndeletedChild(window_->currentPage);
    DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    xid_ = plat_WinNativeHandle(frame_);
    SetFocus(nullptr);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(xid_)}));
    DocwinData* w = window_;
    ASSERT_TRUE(runUntil([w] { return w->paintCount > 0; }));
    plat_DriverRunUntilIdle();
  }
  void TearDown() override {
    g_drawChild = nullptr;
    if (frame_ != nullptr) DestroyWindow(frame_);
    plat_DriverRunUntilIdle();
    UnregisterClass("X11Test:DrawFrame", nullptr);
    viw_ResetState();
    if (root_ != nullptr) OBJ_DestroyObject(root_);
    DOC_DestroyViewRegistry();
    HEL_CloseHeaderLib();
    QEL_SetINIFilename("");
  }

  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    tarvex::test::ToolRun how;
    how.limitSeconds = 20;
    return runTool(args, how).status == 0;
  }
  // The user's steps while the loop runs.
  void act(const std::vector<std::vector<std::string>>& steps) {
    std::atomic<bool> done{false};
    std::thread user([&] {
      for (const std::vector<std::string>& args : steps) xdotool(args);
      done = true;
      PostMessage(frame_, kLook, 0, 0);
    });
    runUntil([&] { return done.load(); });
    user.join();
    plat_DriverRunUntilIdle();
  }
  int elements() const {
    int n = 0;
    for (ElementRecord* e = desc_->root->firstChild; e != nullptr; e = e->next) n += (e->flags & ELF_DELETED) == 0;
    return n;
  }
  // A point of the document window on the screen.
  POINT screenOf(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(g_drawChild, &p);
    return p;
  }
  std::vector<std::string> moveTo(POINT p) const { return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}; }
  std::vector<uint32_t> capture(int* w, int* h) const {
    RECT c{};
    GetClientRect(g_drawChild, &c);
    *w = c.right;
    *h = c.bottom;
    std::vector<uint32_t> px(static_cast<size_t>(c.right) * c.bottom);
    plat_DriverCapturePixels(g_drawChild, px.data(), c.right, c.bottom);
    return px;
  }

  static constexpr int kX = 40, kY = 40, kW = 520, kH = 380;
  TempDir dir_{"x11-drawing"};
  void* root_ = nullptr;
  HWND frame_ = nullptr;
  HMENU bar_ = nullptr;
  DocwinData* window_ = nullptr;
  void* layer_ = nullptr;
  EdtDesc* desc_ = nullptr;
  uintptr_t xid_ = 0;
};

TEST_F(X11Drawing, ALineDrawnWithTheMouseIsOnScreenAsCapturedAndUndone) {
  int w = 0, h = 0;
  const std::vector<uint32_t> before = capture(&w, &h);
  // Zeichnen > Linie clicked on the menu bar.
  g_menus.clear();
  act({{"mousemove", "--window", std::to_string(xid_), "8", "10", "click", "1"},
       {"search", "--sync", "--onlyvisible", "--name", "^menu$", "mousemove", "--window", "%1", "20", "12", "click",
        "1"}});
  ASSERT_NE(window_->toolTemplate, nullptr);
  ASSERT_EQ(window_->toolTemplate->toolCommand, 1235);
  // A drag over the document window.
  const POINT a{60, 50}, b{300, 170};
  act({moveTo(screenOf(a.x, a.y)), {"mousedown", "1"}, moveTo(screenOf(180, 60)), moveTo(screenOf(b.x, b.y)),
       {"mouseup", "1"}});
  ASSERT_EQ(elements(), 1);
  const auto* line = reinterpret_cast<const LineElement*>(desc_->root->firstChild);
  ASSERT_EQ(line->hdr.type, ELT_LINE);
  // Its ends are the pointer's points through the window's map.
  const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window_, layer_, 24));
  for (const auto& [p, end] : {std::pair{a, line->start}, std::pair{b, line->end}}) {
    MplPoint disp{}, xwork{};
    MPL_PT_WINtoDISP(&p, &disp);
    MPL_PT_DISPtoXWORK(&disp, &xwork, map);
    EXPECT_EQ(end.x, xwork.x);
    EXPECT_EQ(end.y, xwork.y);
  }
  // The screen holds the headless capture; it differs from the one before
  // only near the segment.
  const std::vector<uint32_t> after = capture(&w, &h);
  const POINT origin = screenOf(0, 0);
  const std::string shot = screenRgb(origin.x, origin.y, w, h);
  ASSERT_EQ(after.size() * 3, shot.size());
  EXPECT_EQ(0u, differing(shot, after));
  int changed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if ((before[i] & 0xFFFFFF) == (after[i] & 0xFFFFFF)) continue;
      ++changed;
      EXPECT_TRUE(x >= a.x - 6 && x <= b.x + 6 && y >= a.y - 6 && y <= b.y + 6) << x << "," << y;
    }
  EXPECT_GT(changed, b.x - a.x);
  // Escape during a drag stores nothing.
  act({moveTo(screenOf(80, 200)), {"mousedown", "1"}, moveTo(screenOf(200, 220)), {"key", "Escape"},
       {"mouseup", "1"}});
  EXPECT_EQ(elements(), 1);
  // Ctrl+Z takes the line away.
  act({{"key", "ctrl+z"}});
  EXPECT_EQ(elements(), 0);
}

// Three lines drawn, the select tool picked and a frame dragged round the
// first two: those two are selected, and the screen shows exactly the
// headless capture of the window with its selection feedback (ImageMagick's
// compare counts no differing pixel).
TEST_F(X11Drawing, AFrameRoundTwoOfThreeLinesIsOnScreenAsCaptured) {
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  act({{"mousemove", "--window", std::to_string(xid_), "8", "10", "click", "1"},
       {"search", "--sync", "--onlyvisible", "--name", "^menu$", "mousemove", "--window", "%1", "20", "12", "click",
        "1"}});
  ASSERT_NE(window_->toolTemplate, nullptr);
  ASSERT_EQ(window_->toolTemplate->toolCommand, 1235);
  for (int y : {60, 110, 200})
    act({moveTo(screenOf(80, y)), {"mousedown", "1"}, moveTo(screenOf(180, y)), moveTo(screenOf(280, y)),
         {"mouseup", "1"}});
  ASSERT_EQ(elements(), 3);
  // The select tool, and the frame from above-left of the first line to
  // below-right of the second.
  VIW_ViewWndCommand(g_drawChild, 1285, nullptr, 0);
  plat_DriverRunUntilIdle();
  int w = 0, h = 0;
  const std::vector<uint32_t> before = capture(&w, &h);
  act({moveTo(screenOf(50, 35)), {"mousedown", "1"}, moveTo(screenOf(150, 90)), moveTo(screenOf(310, 140)),
       {"mouseup", "1"}});
  // The feedback lies round the two lines, none round the third.
  const std::vector<uint32_t> after = capture(&w, &h);
  int changed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if ((before[i] & 0xFFFFFF) == (after[i] & 0xFFFFFF)) continue;
      ++changed;
      EXPECT_TRUE(x >= 80 - 40 && x <= 280 + 40 && y >= 60 - 40 && y <= 110 + 40) << x << "," << y;
    }
  EXPECT_GT(changed, 0) << "no selection shown";
  std::vector<int> selected;
  int row = 0;
  for (ElementRecord* e = desc_->root->firstChild; e != nullptr; e = e->next, ++row)
    if ((e->flags & ELF_DELETED) == 0 && (e->flags & ELF_SELECTED) != 0) selected.push_back(row);
  EXPECT_EQ(std::vector<int>({0, 1}), selected);
  // The headless capture against the screen's pixels at the window's place.
  const std::string captured = dir_.path() + "/captured.png", shown = dir_.path() + "/shown.png";
  const std::string xwd = dir_.path() + "/root.xwd";
  ASSERT_EQ(0, plat_DriverCapturePng(g_drawChild, captured.c_str()));
  RECT c{};
  GetClientRect(g_drawChild, &c);
  const POINT origin = screenOf(0, 0);
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  ASSERT_EQ(0, runTool({"xwd", "-root", "-silent", "-display", XEnvironment::name(), "-out", xwd}, how).status);
  const std::string crop = std::to_string(c.right) + "x" + std::to_string(c.bottom) + "+" + std::to_string(origin.x) +
                           "+" + std::to_string(origin.y);
  ASSERT_EQ(0, runTool({"/usr/bin/convert", xwd, "-crop", crop, "+repage", shown}, how).status);
  const auto compared = runTool({"/usr/bin/compare", "-metric", "AE", captured, shown, "null:"}, how);
  EXPECT_EQ(0, compared.status) << "pixels differing";
}

TEST(X11Program, ALostServerEndsTheProgramWithAnError) {
  REQUIRE_DISPLAY();
  XServer lost;
  ASSERT_FALSE(lost.display().empty());
  TempDir dir("tarvex-x11");
  const std::string errors = dir.path() + "/stderr";
  int out[2];
  ASSERT_EQ(0, pipe(out));
  fcntl(out[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[1]);
  posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string env = "DISPLAY=" + lost.display();
  std::vector<char*> envp{const_cast<char*>(env.c_str()), nullptr};
  char* argv[] = {const_cast<char*>(TARVEX_X11_PEER), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, TARVEX_X11_PEER, &fa, nullptr, argv, envp.data()));
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  EXPECT_EQ("shown", readLine(out[0], kStartMs));
  lost.stop();
  // The program ends by itself: its output closes before the bound.
  const int64_t start = monoMs();
  EXPECT_EQ("", readLine(out[0], kStartMs));
  const bool ended = monoMs() - start < kStartMs;
  close(out[0]);
  if (!ended) {
    ADD_FAILURE() << "the program did not end";
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(0, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, readFile(errors).find("connection to the X server")) << readFile(errors);
}

#if TARVEX_TEST_XLIB
TEST(X11Program, TheMainProgramsDrawingOnScreenAndItsCloseButton) {
  REQUIRE_DISPLAY();
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  XServer server;
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-main");
  MainProgram program(server.display(), instance);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  ASSERT_GT(at.right - at.left, 0);
  ASSERT_GT(at.bottom - at.top, 0);
  // The screen at the document window's place holds the capture's pixels.
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const std::string xwd = instance.path() + "/root.xwd", shot = instance.path() + "/shot.png";
  ASSERT_EQ(0, runTool({"xwd", "-root", "-silent", "-display", server.display(), "-out", xwd}, how).status);
  const std::string crop = std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top) + "+" +
                           std::to_string(at.left) + "+" + std::to_string(at.top);
  ASSERT_EQ(0, runTool({"/usr/bin/convert", xwd, "-crop", crop, "+repage", shot}, how).status);
  EXPECT_EQ(0, runTool({"/usr/bin/compare", "-metric", "AE", program.view(), shot, "null:"}, how).status);
  // The window manager's close of the frame ends the program in order.
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(nullptr, d);
  const ::Window frame = largestWindow(d);
  ASSERT_NE(0u, frame);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = frame;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, frame, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  EXPECT_EQ(0, program.ended()) << program.errors();
}

TEST(X11Program, TheConfiguredAcceleratorsGiveTheFramesCommands) {
  REQUIRE_DISPLAY();
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server;
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-main");
  // The program's accelerators come only from its compiled configuration,
  // named on its command line.
  const std::string compiled = instance.path() + "/TARVEX.CFG";
  constexpr int kOpen = 1026, kFit = 1125;
  if (!compileConfiguration(instance.path() + "/TARVEX.SRC", compiled,
                            {"menu bar 1|menu list 1|file", "menu 1 file|label|&Datei",
                             "menu 1 file|item list 1|FILE_OPEN VIEW_FIT", "command FILE_OPEN|acc key|O,CTRL",
                             "command VIEW_FIT|acc key|F5"}))
    TARVEX_SKIP_MISSING("/usr/bin/python3");
  MainProgram program(server.display(), instance, {"-g", compiled});
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  // The keys go to the frame as the user types them: into the focus.
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(nullptr, d);
  const ::Window frame = largestWindow(d);
  XCloseDisplay(d);
  ASSERT_NE(0u, frame);
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame)}));
  struct Case {
    const char* keys;
    int command;
  };
  // Ctrl+O last: its command opens the file chooser, which then has the keys.
  const Case cases[] = {{"F5", kFit}, {"ctrl+o", kOpen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(0, program.xdotool({"key", c.keys}));
    EXPECT_EQ(c.command, program.nextCommand()) << program.errors();
  }
}
#endif

TEST(X11Program, TheMainProgramEndsWithAnErrorWhenItsServerIsKilled) {
  REQUIRE_DISPLAY();
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server;
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-main");
  MainProgram program(server.display(), instance);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  server.stop();
  const int status = program.ended();
  EXPECT_NE(-1, status) << "the program did not end";
  EXPECT_NE(0, status);
  EXPECT_NE(std::string::npos, program.errors().find("connection to the X server")) << program.errors();
}

// Other programs read what the process put on the clipboard: xclip takes
// its targets, its text and its picture as a BMP file that ImageMagick
// reads back pixel for pixel. xclip runs beside the loop, which answers
// the display's requests.
TEST_F(X11Test, OtherProgramsReadTheClipboard) {
  TARVEX_REQUIRE_TOOL("xclip");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TempDir dir("x11-clipboard");
  auto xclip = [&](const std::string& target, const std::string& out) {
    std::atomic<bool> done{false};
    tarvex::test::ToolResult r;
    std::thread t([&] {
      tarvex::test::ToolRun how;
      how.limitSeconds = 60;
      how.stdoutPath = out;
      r = runTool({"xclip", "-selection", "clipboard", "-t", target, "-o"}, how);
      done = true;
    });
    // A short timer wakes the loop to look whether xclip ended.
    const uintptr_t tick = SetTimer(window_, 77, 50, nullptr);
    EXPECT_TRUE(runUntil([&] { return done.load(); })) << target;
    KillTimer(window_, tick);
    t.join();
    EXPECT_EQ(r.status, 0) << target;
    return r;
  };
  ASSERT_TRUE(plat_SetClipboardText("Zeichnung \xC3\xA4\xC3\xB6 42"));
  EXPECT_EQ(xclip("UTF8_STRING", "").out, "Zeichnung \xC3\xA4\xC3\xB6 42");
  EXPECT_EQ(xclip("STRING", "").out, "Zeichnung \xE4\xF6 42");
  EXPECT_EQ(xclip("TARGETS", "").out, "TARGETS\nTIMESTAMP\nUTF8_STRING\ntext/plain;charset=utf-8\nSTRING\nTEXT\n");

  // A picture of 2 x 2 pixels, bottom row first, rows of 8 bytes: blue and
  // green below, red and white above.
  const unsigned char dib[40 + 16] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                                      0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
                                      255, 0, 0, 0, 255, 0, 0, 0,    // blue, green
                                      0, 0, 255, 255, 255, 255, 0, 0};  // red, white
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof dib);
  memcpy(GlobalLock(block), dib, sizeof dib);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(xclip("TARGETS", "").out, "TARGETS\nTIMESTAMP\nimage/png\nimage/bmp\n");
  const std::string expected("\xFF\x00\x00\xFF\xFF\xFF\x00\x00\xFF\x00\xFF\x00", 12);
  for (const char* type : {"bmp", "png"}) {
    const std::string file = dir.path() + "/clip." + type;
    xclip(std::string("image/") + type, file);
    const auto rgb = runTool({"/usr/bin/convert", file, "-depth", "8", "rgb:-"});
    ASSERT_EQ(rgb.status, 0) << type;
    EXPECT_EQ(rgb.out, expected) << type;
  }

  // A registered format goes under its name, as it is.
  const UINT own = RegisterClipboardFormat("X11Test Elements");
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 5);
  memcpy(GlobalLock(data), "a\0b\xFFz", 5);
  GlobalUnlock(data);
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(own, data), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(xclip("TARGETS", "").out, "TARGETS\nTIMESTAMP\nX11Test Elements\n");
  EXPECT_EQ(xclip("X11Test Elements", "").out, std::string("a\0b\xFFz", 5));
}

// A clipboard manager's request of several targets at once (MULTIPLE): the
// text and the time the clipboard was taken come in their properties, a
// target the clipboard does not hold is refused in its pair.
TEST_F(X11Test, SeveralTargetsAreAnsweredInOneRequest) {
  TARVEX_REQUIRE_TOOL("/usr/bin/python3");
  ASSERT_TRUE(plat_SetClipboardText("Plan 7"));
  std::atomic<bool> done{false};
  tarvex::test::ToolResult r;
  std::thread t([&] {
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    r = runTool({"/usr/bin/python3", TARVEX_X11_MULTIPLE_REQUEST, "UTF8_STRING", "image/png", "TIMESTAMP", "STRING"},
                how);
    done = true;
  });
  // A short timer wakes the loop to look whether the request ended.
  const uintptr_t tick = SetTimer(window_, 77, 50, nullptr);
  EXPECT_TRUE(runUntil([&] { return done.load(); }));
  KillTimer(window_, tick);
  t.join();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "UTF8_STRING Plan 7\nimage/png refused\nTIMESTAMP number\nSTRING Plan 7\n");
}

// The clipboard of other programs on the display: xclip holds it (as a
// background process, until the clipboard is taken from it).
class X11ClipboardTest : public X11Test {
 protected:
  void TearDown() override {
    // Taking the clipboard back ends the xclip left holding it.
    plat_SetClipboardText("x");
    X11Test::TearDown();
  }

  // Runs xclip beside the loop, which answers the display's requests.
  tarvex::test::ToolResult xclip(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    std::atomic<bool> done{false};
    tarvex::test::ToolResult r;
    std::thread t([&] {
      tarvex::test::ToolRun how;
      how.limitSeconds = 60;
      how.stdoutPath = out;
      std::vector<std::string> argv{"xclip", "-selection", "clipboard"};
      argv.insert(argv.end(), args.begin(), args.end());
      r = runTool(argv, how);
      done = true;
    });
    const uintptr_t tick = SetTimer(window_, 77, 50, nullptr);
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    KillTimer(window_, tick);
    t.join();
    EXPECT_EQ(r.status, 0);
    return r;
  }

  // xclip takes the clipboard with a file's bytes; true once it holds it.
  // The window takes it first, so that no earlier xclip still holds it
  // while the new one starts.
  bool offer(const std::string& target, const std::string& file) {
    if (GetClipboardOwner() != window_) {
      if (!OpenClipboard(window_)) return false;
      EmptyClipboard();
      CloseClipboard();
    }
    if (xclip({"-t", target, "-i", file}).status != 0) return false;
    const uintptr_t tick = SetTimer(window_, 78, 50, nullptr);
    const bool held = runUntil([&] { return GetClipboardOwner() != window_ && CountClipboardFormats() > 0; });
    KillTimer(window_, tick);
    return held;
  }

  // The clipboard's data of a format, copied out ("" when it has none).
  static std::string read(UINT format) {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(format)) {
      out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }

  // A 24-bit bitmap's pixels as RGB, top row first ("" when it is not one).
  static std::string pixelsOf(const std::string& dib) {
    if (dib.size() < 40) return "";
    int32_t w = 0, h = 0;
    uint16_t bits = 0;
    memcpy(&w, dib.data() + 4, 4);
    memcpy(&h, dib.data() + 8, 4);
    memcpy(&bits, dib.data() + 14, 2);
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    if (bits != 24 || w <= 0 || h <= 0 || dib.size() < 40 + stride * size_t(h)) return "";
    std::string rgb;
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x) {
        const char* p = dib.data() + 40 + size_t(y) * stride + size_t(x) * 3;
        rgb += p[2];
        rgb += p[1];
        rgb += p[0];
      }
    return rgb;
  }
};

// Text and pictures put on the clipboard by xclip read as our formats:
// texts as UTF-8, PNG and BMP pictures (made by ImageMagick, the large one
// sent in parts) as 24-bit bitmaps of the same pixels.
TEST_F(X11ClipboardTest, OtherProgramsClipboardsReadAsOurFormats) {
  TARVEX_REQUIRE_TOOL("xclip");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TempDir dir("x11-clipboard-in");
  const std::string utf8 = dir.path() + "/utf8.txt", latin = dir.path() + "/latin.txt";
  tarvex::test::writeFile(utf8, "Gr\xC3\xBC\xC3\x9F \xC3\xA4 42");
  tarvex::test::writeFile(latin, "Gr\xFC\xDF \xE4 42");
  struct Text {
    const char* target;
    std::string file;
  };
  for (const Text& t : {Text{"UTF8_STRING", utf8}, Text{"STRING", latin}}) {
    SCOPED_TRACE(t.target);
    ASSERT_TRUE(offer(t.target, t.file));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(read(CF_TEXT), std::string("Gr\xC3\xBC\xC3\x9F \xC3\xA4 42", 13));
  }
  struct Picture {
    const char* target;
    const char* size;
    const char* file;  // ImageMagick's output, with its format
  };
  const Picture pictures[] = {{"image/png", "37x23", "png24:small.png"},
                              {"image/bmp", "37x23", "bmp3:small.bmp"},
                              {"image/bmp", "3000x2000", "bmp3:large.bmp"},
                              {"image/png", "3000x2000", "png24:large.png"}};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(std::string(p.target) + " " + p.size);
    const std::string file = dir.path() + "/" + (strchr(p.file, ':') + 1);
    ASSERT_EQ(0, runTool({"/usr/bin/convert", "-seed", "7", "-size", p.size, "plasma:fractal", "-type", "TrueColor",
                          std::string(p.file, strchr(p.file, ':') + 1) + file})
                     .status);
    const auto rgb = runTool({"/usr/bin/convert", file, "-depth", "8", "rgb:-"});
    ASSERT_EQ(0, rgb.status);
    ASSERT_TRUE(offer(p.target, file));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    const UINT priority[] = {CF_TEXT, CF_DIB};
    EXPECT_EQ(int(CF_DIB), GetPriorityClipboardFormat(priority, 2));
    const std::string dib = read(CF_DIB);
    EXPECT_TRUE(pixelsOf(dib) == rgb.out) << dib.size();
  }
}

// Once another program takes the clipboard, what the process held is gone:
// its own formats are no longer there, its owner is nobody.
TEST_F(X11ClipboardTest, AnotherProgramTakingTheClipboardEmptiesOurs) {
  TARVEX_REQUIRE_TOOL("xclip");
  TempDir dir("x11-clipboard-taken");
  const UINT own = RegisterClipboardFormat("X11Test Elements");
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(own, data), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(own));
  EXPECT_EQ(window_, GetClipboardOwner());
  const DWORD before = GetClipboardSequenceNumber();
  const std::string text = dir.path() + "/t.txt";
  tarvex::test::writeFile(text, "fremd");
  ASSERT_TRUE(offer("UTF8_STRING", text));
  EXPECT_FALSE(IsClipboardFormatAvailable(own));
  EXPECT_EQ(nullptr, GetClipboardOwner());
  EXPECT_NE(before, GetClipboardSequenceNumber());
  ASSERT_TRUE(OpenClipboard(window_));
  EXPECT_EQ(nullptr, GetClipboardData(own));
  EXPECT_EQ(UINT(CF_TEXT), EnumClipboardFormats(0));
  EXPECT_EQ(0u, EnumClipboardFormats(CF_TEXT));
  // Nothing is set on a clipboard another program holds.
  HGLOBAL more = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(nullptr, SetClipboardData(own, more));
  GlobalFree(more);
  ASSERT_TRUE(CloseClipboard());
}

// A large picture of ours goes to other programs in parts: xclip reads a
// 3000 x 2000 bitmap as a BMP file ImageMagick finds pixel for pixel.
TEST_F(X11ClipboardTest, LargePicturesAreSentInParts) {
  TARVEX_REQUIRE_TOOL("xclip");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TempDir dir("x11-clipboard-out");
  constexpr int kW = 3000, kH = 2000;
  constexpr size_t kStride = kW * 3;
  std::string dib(40 + kStride * kH, '\0');
  const int32_t header[] = {40, kW, kH};
  memcpy(&dib[0], header, sizeof header);
  dib[12] = 1;
  dib[14] = 24;
  std::string expected;
  expected.reserve(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const unsigned char r = static_cast<unsigned char>(x * 7 + y), g = static_cast<unsigned char>(y * 3),
                          b = static_cast<unsigned char>(x ^ y);
      char* p = &dib[40 + size_t(kH - 1 - y) * kStride + size_t(x) * 3];
      p[0] = char(b);
      p[1] = char(g);
      p[2] = char(r);
      expected += char(r);
      expected += char(g);
      expected += char(b);
    }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  memcpy(GlobalLock(block), dib.data(), dib.size());
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr);
  ASSERT_TRUE(CloseClipboard());
  for (const char* type : {"bmp", "png"}) {
    const std::string file = dir.path() + "/large." + type;
    xclip({"-t", std::string("image/") + type, "-o"}, file);
    const auto rgb = runTool({"/usr/bin/convert", file, "-depth", "8", "rgb:-"});
    ASSERT_EQ(rgb.status, 0) << type;
    EXPECT_TRUE(rgb.out == expected) << type << " " << rgb.out.size();
  }
}

}  // namespace

#if TARVEX_TEST_XLIB
// An owner that never answers counts as an empty clipboard once the
// bounded wait has passed: nothing available, nothing read.
TEST_F(X11ClipboardTest, ASilentOwnerCountsAsEmpty) {
  Display* d = XOpenDisplay(XEnvironment::name().c_str());
  ASSERT_NE(nullptr, d);
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(0, CountClipboardFormats());
  ASSERT_TRUE(OpenClipboard(window_));
  EXPECT_EQ(nullptr, GetClipboardData(CF_TEXT));
  EXPECT_EQ(0u, EnumClipboardFormats(0));
  ASSERT_TRUE(CloseClipboard());
  XCloseDisplay(d);
}

// Another program holding the clipboard with one format, which it sends in
// parts (INCR) on a connection of its own, answered by a thread of its own
// while the test's loop reads. Each part goes once the requestor deleted
// the one before; an empty part ends.
class PartsOwner {
 public:
  struct How {
    size_t part;     // bytes of each part
    int news;        // changes of the INCR property before the answer goes
    long announced;  // the INCR property's value: the size of the whole
  };
  PartsOwner(const std::string& target, std::string bytes, How how) : bytes_(std::move(bytes)), how_(how) {
    d_ = XOpenDisplay(XEnvironment::name().c_str());
    if (d_ == nullptr) return;
    clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
    targets_ = XInternAtom(d_, "TARGETS", False);
    incr_ = XInternAtom(d_, "INCR", False);
    target_ = XInternAtom(d_, target.c_str(), False);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d_, clipboard_, w_, CurrentTime);
    XSync(d_, False);
    if (XGetSelectionOwner(d_, clipboard_) != w_) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~PartsOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  PartsOwner(const PartsOwner&) = delete;
  PartsOwner& operator=(const PartsOwner&) = delete;
  bool holds() const { return thread_.joinable(); }
  bool ended() const { return ended_; }

 private:
  void serve() {
    while (!stop_) {
      if (XPending(d_) == 0) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == SelectionRequest) answer(e.xselectionrequest);
      else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete && sending_ &&
               e.xproperty.window == requestor_ && e.xproperty.atom == property_)
        next();
    }
  }
  void answer(const XSelectionRequestEvent& r) {
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    const Atom property = r.property != None ? r.property : r.target;
    if (r.target == targets_) {
      const Atom offered[] = {targets_, target_};
      XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      n.property = property;
    } else if (r.target == target_) {
      XSelectInput(d_, r.requestor, PropertyChangeMask);
      for (int i = 0; i <= how_.news; ++i)
        XChangeProperty(d_, r.requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&how_.announced), 1);
      requestor_ = r.requestor;
      property_ = property;
      sent_ = 0;
      sending_ = true;
      n.property = property;
    }
    XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
    XFlush(d_);
  }
  void next() {
    const size_t n = std::min(how_.part, bytes_.size() - sent_);
    XChangeProperty(d_, requestor_, property_, target_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes_.data() + sent_), int(n));
    sent_ += n;
    if (n == 0) {
      sending_ = false;
      ended_ = true;
      XSelectInput(d_, requestor_, NoEventMask);
    }
    XFlush(d_);
  }

  const std::string bytes_;
  const How how_;
  Display* d_ = nullptr;
  ::Window w_ = None, requestor_ = None;
  Atom clipboard_ = None, targets_ = None, incr_ = None, target_ = None, property_ = None;
  size_t sent_ = 0;
  bool sending_ = false;
  std::atomic<bool> stop_{false}, ended_{false};
  std::thread thread_;
};

// Another program's data in parts reads whole or not at all: every part
// is read once, also when news of the answer's property are still queued
// as the parts come (each read that finds none must not delete the part
// written just after it), and a transfer ending short of its announced
// size is no clipboard data.
TEST_F(X11ClipboardTest, DataInPartsReadsWholeOrNotAtAll) {
  const UINT own = RegisterClipboardFormat("X11Test Parts");
  std::string bytes;
  for (size_t i = 0; i < 64 * 4000 + 123; ++i) bytes += char((i * 131) ^ (i >> 9));
  struct Case {
    const char* name;
    PartsOwner::How how;
    bool whole;
  };
  const Case cases[] = {
      {"parts after many news of the property", {4000, 400, long(bytes.size())}, true},
      {"an end before the announced size", {4000, 0, long(bytes.size()) + 4000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    PartsOwner owner("X11Test Parts", bytes, c.how);
    ASSERT_TRUE(owner.holds());
    const uintptr_t tick = SetTimer(window_, 78, 50, nullptr);
    const bool held = runUntil([&] { return GetClipboardOwner() != window_ && IsClipboardFormatAvailable(own); });
    KillTimer(window_, tick);
    ASSERT_TRUE(held);
    const std::string got = read(own);
    EXPECT_TRUE(owner.ended());
    if (c.whole) EXPECT_TRUE(got == bytes) << got.size();
    else EXPECT_EQ(0u, got.size());
  }
}
#endif

#if TARVEX_TEST_XLIB
// At exit a program holding the clipboard gives it to a running clipboard
// manager: this test's manager asks SAVE_TARGETS' owner for its text while
// the program waits for it, and keeps the text after the program ended.
TEST(X11Program, AClipboardManagerKeepsTheClipboardAtExit) {
  REQUIRE_DISPLAY();
  Display* d = XOpenDisplay(XEnvironment::name().c_str());
  ASSERT_NE(nullptr, d);
  const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False), save = XInternAtom(d, "SAVE_TARGETS", False),
             clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
             kept = XInternAtom(d, "X11TEST_KEPT", False);
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, manager, w, CurrentTime);
  XSync(d, False);
  const std::string text = "Gespeichert \xC3\xA4\xC3\xB6";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const std::string env = "DISPLAY=" + XEnvironment::name();
  std::vector<char*> envp{const_cast<char*>(env.c_str()), nullptr};
  char* argv[] = {const_cast<char*>(TARVEX_X11_PEER), const_cast<char*>("clipboard"), const_cast<char*>(text.c_str()),
                  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, TARVEX_X11_PEER, &fa, nullptr, argv, envp.data()));
  posix_spawn_file_actions_destroy(&fa);
  // The manager's part: on SAVE_TARGETS it reads the clipboard's text, then
  // tells the program it is done.
  std::string got;
  bool asked = false;
  const int64_t end = monoMs() + 60000;
  while (!asked && monoMs() < end) {
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != SelectionRequest || e.xselectionrequest.target != save) continue;
    asked = true;
    const XSelectionRequestEvent r = e.xselectionrequest;
    XConvertSelection(d, clipboard, utf8, kept, w, CurrentTime);
    XFlush(d);
    while (monoMs() < end) {
      if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) break;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (e.type == SelectionNotify && e.xselection.property == kept &&
        XGetWindowProperty(d, w, kept, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
      got.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = r.property;
    n.time = r.time;
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
    XFlush(d);
  }
  int status = -1;
  for (int64_t stop = monoMs() + 60000; monoMs() < stop;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    pollfd none{-1, 0, 0};
    poll(&none, 0, 50);
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not end";
  }
  XCloseDisplay(d);
  EXPECT_TRUE(asked);
  EXPECT_EQ(text, got);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

// The product's own format crosses the display under its name: another
// program (xclip standing for a second instance) reads our elements' bytes
// unchanged, and its bytes under that name read back as the format, so the
// document paste finds them; after a foreign text it finds nothing.
TEST_F(X11ClipboardTest, TheProductsFormatCrossesToAnotherInstance) {
  TARVEX_REQUIRE_TOOL("xclip");
  TempDir dir("x11-clipboard-product");
  MSG_SetProductName("Tarvex");
  const UINT product = EGF_RegisterProprietaryClipboardFormat();
  ASSERT_NE(product, 0u);
  char name[128] = "";
  ASSERT_GT(GetClipboardFormatName(product, name, int(sizeof name)), 0);
  std::string bytes("EIF\0\x01\x02\xFF", 7);
  for (int i = 0; i < 300000; ++i) bytes += char(i * 31);  // past one request: sent in parts
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(data), bytes.data(), bytes.size());
  GlobalUnlock(data);
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(product, data), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(1, EDT_CanPasteDocumentFromClipboard());
  EXPECT_NE(std::string::npos, xclip({"-t", "TARGETS", "-o"}, "").out.find(std::string("\n") + name + "\n"));
  const std::string copied = dir.path() + "/copied";
  xclip({"-t", name, "-o"}, copied);
  EXPECT_TRUE(readFile(copied) == bytes) << readFile(copied).size();

  // The same bytes held by another program paste as our format.
  ASSERT_TRUE(offer(name, copied));
  EXPECT_TRUE(IsClipboardFormatAvailable(product));
  EXPECT_TRUE(read(product) == bytes);
  EXPECT_EQ(1, EDT_CanPasteDocumentFromClipboard());
  const std::string text = dir.path() + "/text";
  tarvex::test::writeFile(text, "fremd");
  ASSERT_TRUE(offer("UTF8_STRING", text));
  EXPECT_EQ(0, EDT_CanPasteDocumentFromClipboard());
  egf_ResetClipboardFormats();
}

namespace {

/* The editing tools' copies and pastes in a document window on the X
 * server, read and fed by other programs on the display: xclip, and a
 * second instance of the program (a program of its own that pastes the
 * clipboard's document as a page). The tools get their messages straight
 * from the test; the loop runs while the other program works. */
class X11ClipboardTools : public X11Drawing {
 protected:
  void SetUp() override {
    X11Drawing::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TARVEX_REQUIRE_TOOL("xclip");
    MSG_SetProductName("Tarvex");
    ASSERT_NE(EGF_RegisterProprietaryClipboardFormat(), 0u);
  }
  void TearDown() override {
    // Taking the clipboard back ends an xclip left holding it.
    if (frame_ != nullptr) plat_SetClipboardText("x");
    EDT_DestroyInternalClipboard();
    egf_ResetClipboardFormats();
    edt_ResetState();
    X11Drawing::TearDown();
  }

  int32_t proc(UINT message, WPARAM w, LPARAM l) { return EDT_Proc(&window_->guiRef, message, w, l, 0); }
  int32_t command(int32_t id) { return proc(WM_COMMAND, static_cast<WPARAM>(id), 0); }
  void drag(POINT a, POINT b) {
    proc(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    proc(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    proc(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
  }
  const MapRecord* map() const { return reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window_, layer_, 24)); }
  POINT windowPointOfWork(int32_t x, int32_t y) const {
    MplPoint work{x, y}, disp{};
    MPL_PT_WORKtoDISP(&work, &disp, map());
    POINT p{};
    MPL_PT_DISPtoWIN(&disp, &p);
    return p;
  }
  ElementRecord* putText(const char* text, int32_t x, int32_t y) {
    TextElement t{};
    t.hdr.type = ELT_TEXT;
    t.hdr.flags = ELF_VISIBLE;
    t.position = MplPoint{x * 4096, y * 4096};
    t.text = const_cast<char*>(text);
    t.attr = static_cast<const ToolPrefs*>(desc_->defaults)->text;
    EGF_CalcTextMer(&t.hdr, map());
    return EEL_PutText(desc_->root, &t, nullptr);
  }
  ElementRecord* putLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    LineElement l{};
    l.hdr.type = ELT_LINE;
    l.start = MplPoint{x0 * 4096, y0 * 4096};
    l.end = MplPoint{x1 * 4096, y1 * 4096};
    EGF_CalcLineMer(&l.hdr, map());
    return EEL_PutLine(desc_->root, &l, nullptr);
  }
  // The top-level elements of the pasted layer the paste command made.
  std::vector<ElementRecord*> pasted() const {
    std::vector<ElementRecord*> out;
    void* held = window_->toolTemplate != nullptr ? window_->toolTemplate->pastedLayer : nullptr;
    EdtDesc* d = held != nullptr ? eel_GetEdtDesc(held) : nullptr;
    if (d == nullptr || d->root == nullptr) return out;
    for (ElementRecord* e = d->root->firstChild; e != nullptr; e = e->next) out.push_back(e);
    return out;
  }

  // Runs a program beside the loop, which answers the display's requests.
  tarvex::test::ToolResult beside(const std::vector<std::string>& argv, const std::string& out = "") {
    std::atomic<bool> done{false};
    tarvex::test::ToolResult r;
    std::thread t([&] {
      tarvex::test::ToolRun how;
      how.limitSeconds = 60;
      how.stdoutPath = out;
      r = runTool(argv, how);
      done = true;
    });
    // A short timer wakes the loop to look whether the program ended.
    const uintptr_t tick = SetTimer(frame_, 77, 50, nullptr);
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    KillTimer(frame_, tick);
    t.join();
    return r;
  }
  tarvex::test::ToolResult xclip(const std::vector<std::string>& args, const std::string& out = "") {
    std::vector<std::string> argv{"xclip", "-selection", "clipboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = beside(argv, out);
    EXPECT_EQ(r.status, 0);
    return r;
  }
  // xclip takes the clipboard with a file's bytes; true once it holds it.
  // The frame takes it first, so that no earlier xclip still holds it
  // while the new one starts.
  bool offer(const std::string& target, const std::string& file) {
    if (GetClipboardOwner() != frame_) {
      if (!OpenClipboard(frame_)) return false;
      EmptyClipboard();
      CloseClipboard();
    }
    // xclip's part that stays to hold the clipboard keeps its output open:
    // nothing waits for that.
    if (xclip({"-t", target, "-i", file}, "/dev/null").status != 0) return false;
    const uintptr_t tick = SetTimer(frame_, 78, 50, nullptr);
    const bool held = runUntil([&] { return GetClipboardOwner() != frame_ && CountClipboardFormats() > 0; });
    KillTimer(frame_, tick);
    return held;
  }
  // The clipboard's data of a format, copied out ("" when it has none).
  static std::string read(UINT format) {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(format)) {
      out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
};

// An area copied with the copy command is in the desktop clipboard: xclip
// finds its picture as PNG and BMP, its text and the product's format
// among the targets; the PNG is the clipboard's picture pixel for pixel
// (ImageMagick's compare) and the window's pixels under the area; the
// area's text reads with its umlauts.
TEST_F(X11ClipboardTools, AnAreaCopyIsReadByOtherPrograms) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  const std::string text = "\xC3\x96l f\xC3\xBCr Ma\xC3\x9F";
  ASSERT_NE(putText(text.c_str(), 60, 60), nullptr);
  VIW_UpdateWindow(window_, 0);
  plat_DriverRunUntilIdle();
  auto* prefs = static_cast<ToolPrefs*>(desc_->defaults);
  prefs->cutCopy.tool = 3;
  ASSERT_EQ(command(1078), 0);
  ASSERT_NE(window_->toolTemplate, nullptr);
  ASSERT_EQ(window_->toolTemplate->sketch.hdr.type, 65);
  const POINT a = windowPointOfWork(30, 30), b = windowPointOfWork(380, 240);
  drag(a, b);
  plat_DriverRunUntilIdle();
  const std::string dib = read(CF_DIB);
  ASSERT_GE(dib.size(), 40u);
  int32_t w = 0, h = 0;
  memcpy(&w, dib.data() + 4, 4);
  memcpy(&h, dib.data() + 8, 4);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);

  const std::string targets = "\n" + xclip({"-t", "TARGETS", "-o"}).out;
  for (const char* t : {"image/png", "image/bmp", "UTF8_STRING", "Tarvex"})
    EXPECT_NE(std::string::npos, targets.find(std::string("\n") + t + "\n")) << t << targets;
  const std::string taken = xclip({"-t", "UTF8_STRING", "-o"}).out;
  EXPECT_NE(std::string::npos, taken.find(text)) << taken;

  TempDir dir("x11-area-copy");
  const std::string png = dir.path() + "/area.png", bmp = dir.path() + "/ours.bmp";
  xclip({"-t", "image/png", "-o"}, png);
  // The clipboard's own picture as a BMP file: a file header in front.
  std::string file = "BM";
  const uint32_t fileHeader[3] = {static_cast<uint32_t>(14 + dib.size()), 0, 54};
  file.append(reinterpret_cast<const char*>(fileHeader), sizeof fileHeader);
  file += dib;
  ASSERT_TRUE(tarvex::test::writeFile(bmp, file));
  const auto same = runTool({"/usr/bin/compare", "-metric", "AE", png, bmp, "null:"});
  EXPECT_EQ(0, same.status);
  const auto identify = runTool({"/usr/bin/convert", png, "-format", "%w %h", "info:"});
  EXPECT_EQ(std::to_string(w) + " " + std::to_string(h), identify.out);

  // The PNG's pixels are the window's under the area: its corner lies a
  // few pixels before the area's (the area is widened by a work unit).
  const auto rgb = runTool({"/usr/bin/convert", png, "-depth", "8", "rgb:-"});
  ASSERT_EQ(0, rgb.status);
  ASSERT_EQ(rgb.out.size(), size_t(w) * size_t(h) * 3);
  int cw = 0, ch = 0;
  const std::vector<uint32_t> shown = capture(&cw, &ch);
  const auto* px = reinterpret_cast<const unsigned char*>(rgb.out.data());
  auto matchesAt = [&](int x0, int y0) {
    if (x0 < 0 || y0 < 0 || x0 + w > cw || y0 + h > ch) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = shown[size_t(y0 + y) * size_t(cw) + size_t(x0 + x)];
        const unsigned char* q = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
        if (q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF)) return false;
      }
    return true;
  };
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  bool found = false;
  for (int y0 = std::max(0, top - 16); y0 <= top + 1 && !found; ++y0)
    for (int x0 = std::max(0, left - 16); x0 <= left + 1 && !found; ++x0) found = matchesAt(x0, y0);
  EXPECT_TRUE(found) << w << "x" << h << " near " << left << "," << top;
}

// What xclip puts on the clipboard pastes: a text as a text element placed
// with the paste tool, one with a line feed as an annotation; a
// PNG made by ImageMagick as a paste element of its pixels, top row first
// (a picture pasted upside down is caught by its red top). Once xclip
// holds the clipboard, the document copied before no longer pastes.
TEST_F(X11ClipboardTools, TextsAndPicturesOfOtherProgramsPaste) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TempDir dir("x11-paste-in");
  struct Case {
    const char* text;
    int32_t type;
  };
  const Case cases[] = {{"Gr\xC3\xBC\xC3\x9F" "e aus xclip", ELT_TEXT}, {"zwei\nZeilen", ELT_ANNOTATION}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = dir.path() + "/text.txt";
    ASSERT_TRUE(tarvex::test::writeFile(file, c.text));
    ASSERT_TRUE(offer("UTF8_STRING", file));
    ASSERT_EQ(command(1079), 0);
    ASSERT_EQ(window_->toolTemplate->sketch.hdr.type, ELT_PASTE);
    const auto content = pasted();
    ASSERT_EQ(content.size(), 1u);
    ASSERT_EQ(content[0]->type, c.type);
    const char* held = c.type == ELT_TEXT ? reinterpret_cast<TextElement*>(content[0])->text
                                          : reinterpret_cast<AnnotationElement*>(content[0])->note;
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, c.text);
    // The edit layer (of kind 3) takes texts; an annotation stays pasted.
    if (c.type != ELT_TEXT) continue;
    const int before = elements();
    drag(windowPointOfWork(60, 60), windowPointOfWork(90, 80));
    EXPECT_EQ(elements(), before + 1);
  }

  const std::string png = dir.path() + "/picture.png";
  // Red at the top, blue at the bottom, a black corner top left: a picture
  // that shows which way up it is.
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "37x23", "gradient:red-blue", "-fill", "black", "-draw",
                        "rectangle 0,0 10,5", "-type", "TrueColor",
                        "png24:" + png})
                   .status);
  const auto rgb = runTool({"/usr/bin/convert", png, "-depth", "8", "rgb:-"});
  ASSERT_EQ(0, rgb.status);
  ASSERT_TRUE(offer("image/png", png));
  // The picture the paste takes is the PNG's pixels, bottom row first.
  const std::string dib = read(CF_DIB);
  ASSERT_EQ(dib.size(), 40u + 112u * 23u);
  std::string fromDib;
  for (int y = 22; y >= 0; --y)
    for (int x = 0; x < 37; ++x) {
      const char* p = dib.data() + 40 + size_t(y) * 112 + size_t(x) * 3;
      fromDib += {p[2], p[1], p[0]};
    }
  EXPECT_TRUE(fromDib == rgb.out);
  ASSERT_EQ(command(1079), 0);
  ASSERT_EQ(window_->toolTemplate->sketch.hdr.type, ELT_PASTE);
  const auto content = pasted();
  ASSERT_EQ(content.size(), 1u);
  ASSERT_EQ(content[0]->type, ELT_PASTE);
  auto* paste = reinterpret_cast<PasteElement*>(content[0]);
  ASSERT_NE(paste->raster, nullptr);
  EXPECT_EQ(RSL_GetWidth(paste->raster), 37);
  EXPECT_EQ(RSL_GetLength(paste->raster), 23);
  // Its raster holds the pixels, top row first (as the paste is drawn):
  // three planes (red, green, blue) of lines, each a 16-bit length and the
  // line's bytes.
  ASSERT_EQ(RSL_GetDataType(paste->raster), RSL_DT_RGB);
  int32_t area[4] = {0, 36, 0, 22};
  RastCon* con = RSL_OpenRast(paste->raster, area, RSL_MODE_READ);
  ASSERT_NE(con, nullptr);
  std::string planes[3];
  for (int k = 0; k < 3; ++k) {
    uint32_t n = 0;
    for (uint8_t* p = RSL_NGetBlock(con, k, &n); p != nullptr; p = RSL_NGetBlock(con, k, &n))
      planes[k].append(reinterpret_cast<const char*>(p), n);
  }
  RSL_CloseRast(con);
  std::string fromRaster;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      for (const std::string& plane : planes) {
        const size_t at = size_t(y) * 39 + 2 + size_t(x);
        fromRaster += at < plane.size() ? plane[at] : '?';
      }
  EXPECT_TRUE(fromRaster == rgb.out);
  const int before = elements();
  drag(windowPointOfWork(100, 100), windowPointOfWork(120, 110));
  EXPECT_EQ(elements(), before + 1);

  // A layer copied as a document pastes until xclip takes the clipboard.
  ASSERT_EQ(EDT_CopyDocumentToClipboard(window_, layer_), 0);
  EXPECT_EQ(1, EDT_CanPasteDocumentFromClipboard());
  const std::string file = dir.path() + "/fremd.txt";
  ASSERT_TRUE(tarvex::test::writeFile(file, "fremd"));
  ASSERT_TRUE(offer("UTF8_STRING", file));
  EXPECT_EQ(0, EDT_CanPasteDocumentFromClipboard());
  EXPECT_EQ(1, EDT_DestroyInternalClipboard());
}

// Elements copied in this instance paste as a page in a second instance
// of the program on the display: one vector layer holding the lines.
TEST_F(X11ClipboardTools, ElementsCopiedHerePasteAsAPageInASecondInstance) {
  ASSERT_NE(putLine(10, 10, 60, 30), nullptr);
  ASSERT_NE(putLine(20, 50, 90, 50), nullptr);
  command(1285);  // selection mode
  command(1288);  // select all
  ASSERT_EQ(EEL_CountSelectedObjects(layer_), 2);
  ASSERT_EQ(command(1078), 0);
  TempDir second("x11-second-instance");
  const auto r = beside({TARVEX_X11_PASTE_PEER, second.path()});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("can paste 1\npaste 0\nlayer 5 5\n", r.out);
}

}  // namespace
