// A person at a desktop with the main program on a screen of its own
// (a private Xvfb of 1000 x 800): the program starts without a message box,
// its frame lies inside the screen and its caption names the file, PgDn
// shows the second page of a three-page file, the keypad's plus and the
// View menu's zoom in change the picture, and a window at fit fits again when
// the frame is made smaller; Ctrl+O, a name typed and Return open a second
// drawing, Escape nothing; zoomed in, a document window's scroll bars move
// the picture; zoomed in, scrolled and zoomed out the page lies where
// fitting placed it again; the wheel scrolls, with Shift sideways, with
// Ctrl zooms; under a reparenting window manager (twm) the maximised frame
// and its status bar lie inside the screen; the overview opens below the
// menu bar and follows the active drawing, and a drawing closed with
// Ctrl+F4 leaves no trace. Every wait is for what the
// screen or the program shows, with a bound for a broken program only.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "desk_session.h"
#include "main_program.h"
#include "xserver.h"

namespace {

using namespace x11test;

#if TARVEX_TEST_XLIB
constexpr int kDesktopX11ScreenWidth = 1000, kDesktopX11ScreenHeight = 800;
// A bound for the screen to show what a step did; nothing waits for it.
constexpr int kDesktopX11ShowMs = 60000;
constexpr int kDesktopX11Fit = 1125, kDesktopX11Magnify = 1134, kNextPage = 1190;

// Grey levels of a rectangle of the screen.
struct Picture {
  RECT at{};
  std::vector<uint8_t> grey;
  bool operator==(const Picture& o) const { return grey == o.grey; }
};

// Where black lies in a picture: its box, and how much of it lies in each
// third of the box's width.
struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1;
  long thirds[3] = {0, 0, 0};
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  int heaviestThird() const {
    return static_cast<int>(std::max_element(std::begin(thirds), std::end(thirds)) - std::begin(thirds));
  }
};

class Desk {
 public:
  Desk(const std::string& display, const std::string& folder) : display_(display), folder_(folder) {}

  /* The screen's grey levels in the rectangle, as xwd and ImageMagick
   * read them (empty when a tool failed). */
  Picture take(RECT at) const {
    Picture p;
    p.at = at;
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    const std::string xwd = folder_ + "/screen.xwd", grey = folder_ + "/screen.grey";
    if (runTool({"xwd", "-root", "-silent", "-display", display_, "-out", xwd}, how).status != 0) return p;
    const int w = at.right - at.left, h = at.bottom - at.top;
    const std::string crop =
        std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(at.left) + "+" + std::to_string(at.top);
    if (runTool({"/usr/bin/convert", xwd, "-crop", crop, "+repage", "-depth", "8", "gray:" + grey}, how).status != 0)
      return p;
    std::ifstream in(grey, std::ios::binary);
    p.grey.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (p.grey.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) p.grey.clear();
    return p;
  }

  /* The picture once the screen no longer shows the one given (the last
   * one taken when the bound passed). */
  Picture changedFrom(const Picture& before) const {
    const int64_t end = monoMs() + kDesktopX11ShowMs;
    Picture now = take(before.at);
    while ((now.grey.empty() || now == before) && monoMs() < end) now = take(before.at);
    return now;
  }

  /* The picture once it satisfies the test (the last one taken when the
   * bound passed). */
  template <typename F>
  Picture until(RECT at, F good) const {
    const int64_t end = monoMs() + kDesktopX11ShowMs;
    Picture now = take(at);
    while (!(!now.grey.empty() && good(now)) && monoMs() < end) now = take(at);
    return now;
  }

 private:
  std::string display_, folder_;
};

Ink inkOf(const Picture& p) {
  Ink ink;
  const int w = p.at.right - p.at.left, h = p.at.bottom - p.at.top;
  if (p.grey.empty()) return ink;
  ink.left = w;
  ink.top = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p.grey[static_cast<size_t>(y) * w + x] < 128) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  if (ink.right < ink.left) return ink;
  for (int y = ink.top; y <= ink.bottom; ++y)
    for (int x = ink.left; x <= ink.right; ++x)
      if (p.grey[static_cast<size_t>(y) * w + x] < 128) ++ink.thirds[std::min(2, (x - ink.left) * 3 / ink.width())];
  return ink;
}

/* The frame's place on the screen and its caption. */
struct Frame {
  ::Window xid = 0;
  RECT at{};
  std::string caption;
};

Frame frameOf(const std::string& display) {
  Frame f;
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return f;
  f.xid = largestWindow(d);
  XWindowAttributes a{};
  ::Window child = 0;
  int x = 0, y = 0;
  if (f.xid != 0 && XGetWindowAttributes(d, f.xid, &a) != 0 &&
      XTranslateCoordinates(d, f.xid, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0)
    f.at = RECT{x, y, x + a.width, y + a.height};
  char* name = nullptr;
  if (f.xid != 0 && XFetchName(d, f.xid, &name) != 0 && name != nullptr) {
    f.caption = name;
    XFree(name);
  }
  XCloseDisplay(d);
  return f;
}

/* The place on the screen of a shown window of that name, once there is
 * one (empty when the bound passed). */
RECT shownWindowNamed(const std::string& display, const std::string& name) {
  RECT r{};
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return r;
  const int64_t end = monoMs() + kDesktopX11ShowMs;
  do {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) == 0) break;
    for (unsigned i = 0; i < n && r.right <= r.left; ++i) {
      XWindowAttributes a{};
      char* title = nullptr;
      if (XGetWindowAttributes(d, kids[i], &a) == 0 || a.map_state != IsViewable) continue;
      if (XFetchName(d, kids[i], &title) != 0 && title != nullptr) {
        if (name == title) r = RECT{a.x, a.y, a.x + a.width, a.y + a.height};
        XFree(title);
      }
    }
    if (kids != nullptr) XFree(kids);
  } while (r.right <= r.left && monoMs() < end);
  XCloseDisplay(d);
  return r;
}

TEST(X11Desktop, APersonWorksWithAThreePageFile) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-desktop");
  // Three pages of a border and a bar in the page's left, middle and right
  // third; a blank in the file's name.
  const std::string drawing = instance.path() + "/three pages.tif";
  std::vector<std::string> make{"/usr/bin/convert"};
  for (int bar : {150, 600, 1050})
    make.insert(make.end(), {"(", "-size", "1400x900", "xc:white", "-fill", "none", "-stroke", "black", "-strokewidth",
                             "8", "-draw", "rectangle 4,4 1395,895", "-fill", "black", "-draw",
                             "rectangle " + std::to_string(bar) + ",100 " + std::to_string(bar + 200) + ",800", ")"});
  make.insert(make.end(), {"-monochrome", "-compress", "Group4", drawing});
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool(make, how).status);

  MainProgram program(server.display(), instance, {}, drawing);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  // No message box came up at start.
  EXPECT_NE(0, program.xdotool({"search", "--onlyvisible", "--name", "Fehler"})) << program.windows();
  EXPECT_EQ(std::string::npos, program.errors().find("msgbox:")) << program.errors();
  // The frame lies inside the screen, and its caption names the file.
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  EXPECT_GE(frame.at.left, 0);
  EXPECT_GE(frame.at.top, 0);
  EXPECT_LE(frame.at.right, kDesktopX11ScreenWidth);
  EXPECT_LE(frame.at.bottom, kDesktopX11ScreenHeight);
  EXPECT_NE(std::string::npos, frame.caption.find("three pages")) << frame.caption;

  const Desk desk(server.display(), instance.path());
  const Picture first = desk.take(at);
  ASSERT_FALSE(first.grey.empty());
  EXPECT_EQ(0, inkOf(first).heaviestThird());

  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  // PgDn: the second page, with its bar in the middle.
  ASSERT_EQ(0, program.xdotool({"key", "Next"}));
  EXPECT_EQ(kNextPage, program.nextCommand()) << program.errors();
  const Picture second = desk.changedFrom(first);
  EXPECT_EQ(1, inkOf(second).heaviestThird());

  // The keypad's plus zooms in: the picture changes.
  ASSERT_EQ(0, program.xdotool({"key", "KP_Add"}));
  EXPECT_EQ(kDesktopX11Magnify, program.nextCommand()) << program.errors();
  const Picture closer = desk.changedFrom(second);
  EXPECT_FALSE(closer == second);
  // So does the View menu's zoom in ("&Ansicht", "&Vergrößern"), the keys
  // going to the menu as the user types them.
  ASSERT_EQ(0, program.xdotool({"key", "alt+a"}));
  // (The menu may be gone before xdotool's last step: its status tells
  // nothing; the command the frame received does.)
  program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "v"});
  EXPECT_EQ(kDesktopX11Magnify, program.nextCommand()) << program.errors();
  const Picture zoomed = desk.changedFrom(closer);
  EXPECT_FALSE(zoomed == closer);

  // Back to fit from the menu, then a smaller frame: the whole page shows
  // again, as wide as the smaller window.
  ASSERT_EQ(0, program.xdotool({"key", "alt+a"}));
  program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "e"});
  EXPECT_EQ(kDesktopX11Fit, program.nextCommand()) << program.errors();
  desk.changedFrom(zoomed);
  constexpr int kSmallWidth = 600, kSmallHeight = 450;
  ASSERT_EQ(0, program.xdotool({"windowsize", std::to_string(frame.xid), std::to_string(kSmallWidth),
                                std::to_string(kSmallHeight)}));
  // The document window's part of the smaller frame: below the menu bar.
  const RECT small{frame.at.left, at.top, frame.at.left + kSmallWidth, frame.at.top + kSmallHeight};
  const int smallHeight = small.bottom - small.top;
  // The page (its border) lies within the smaller window and spans most of
  // its width: it was fitted again, not cut.
  const auto fitted = [smallHeight](const Ink& ink) {
    return ink.width() >= kSmallWidth * 8 / 10 && ink.right < kSmallWidth - 1 && ink.bottom < smallHeight - 1 &&
           ink.heaviestThird() == 1;
  };
  const Picture refitted = desk.until(small, [&](const Picture& p) { return fitted(inkOf(p)); });
  const Ink ink = inkOf(refitted);
  EXPECT_TRUE(fitted(ink)) << ink.left << "," << ink.top << " " << ink.width() << "x" << ink.height();
}
// Ctrl+O shows the file chooser; the second drawing's folder and name typed
// and Return open it in a document window whose name the frame's caption
// then shows; Escape in a second chooser opens nothing.
TEST(X11Desktop, CtrlOOpensADrawingThroughTheFileChooser) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-desktop");
  const std::string second = instance.path() + "/second plan.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "800x600", "xc:white", "-fill", "black", "-draw",
                        "rectangle 100,100 700,500", "-monochrome", "-compress", "Group4", second},
                       how)
                   .status);
  MainProgram program(server.display(), instance);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  EXPECT_EQ(std::string::npos, frame.caption.find("second plan")) << frame.caption;
  // The frame's caption once it names the file (the last one read when the
  // bound passed).
  const auto captionNaming = [&](const char* name) {
    const int64_t end = monoMs() + kDesktopX11ShowMs;
    std::string caption = frameOf(server.display()).caption;
    while (caption.find(name) == std::string::npos && monoMs() < end) caption = frameOf(server.display()).caption;
    return caption;
  };
  // The chooser's title is the program's name alone; the frame's names the
  // drawing as well.
  const std::vector<std::string> chooser{"search", "--sync", "--onlyvisible", "--name", "^Tarvex$"};
  constexpr int kOpen = 1026;

  // The name typed, then Escape: the chooser goes and nothing opens.
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"key", "ctrl+o"}));
  EXPECT_EQ(kOpen, program.nextCommand()) << program.errors();
  std::vector<std::string> type = chooser;
  type.insert(type.end(), {"windowfocus", "--sync", "type", "--delay", "20", second});
  ASSERT_EQ(0, program.xdotool(type)) << program.windows();
  program.xdotool({"key", "Escape"});
  // The first chooser is off the screen before the second is looked for:
  // a search could otherwise find the closing one and focus a window that
  // is gone.
  const x11test::DeskScreen screen(server.display());
  ASSERT_TRUE(screen.open());
  ASSERT_TRUE(screen.waitGone("Tarvex", kDesktopX11ShowMs)) << program.windows();

  // Again, with Return: the drawing opens in a document window. The frame
  // takes the second Ctrl+O only once the first command has ended, so the
  // caption read while the second chooser shows tells what Escape did.
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"key", "ctrl+o"}));
  EXPECT_EQ(kOpen, program.nextCommand()) << program.errors();
  ASSERT_EQ(0, program.xdotool(type)) << program.windows();
  EXPECT_EQ(std::string::npos, frameOf(server.display()).caption.find("second plan")) << "Escape opened it";
  // (The chooser may be gone before the key's release: the status tells nothing.)
  program.xdotool({"key", "Return"});
  const std::string caption = captionNaming("second plan");
  EXPECT_NE(std::string::npos, caption.find("second plan")) << caption << program.errors();
  EXPECT_EQ(std::string::npos, program.errors().find("msgbox:")) << program.errors();
}

// Where two pictures of one rectangle differ: the box of the differing
// pixels (right < left when none differ).
Ink differenceOf(const Picture& a, const Picture& b) {
  Ink box;
  const int w = a.at.right - a.at.left, h = a.at.bottom - a.at.top;
  if (a.grey.size() != b.grey.size() || a.grey.empty()) return box;
  box.left = w;
  box.top = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.grey[static_cast<size_t>(y) * w + x] != b.grey[static_cast<size_t>(y) * w + x]) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// Drawing at the desktop: the line tool picked from the Zeichnen menu, a
// drag with the mouse over the document window changes the screen only
// within the segment's box, Escape during a drag leaves nothing, Ctrl+Z
// takes the line away again.
TEST(X11Desktop, APersonDrawsALineAndTakesItAway) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-drawing");
  const std::string drawing = instance.path() + "/blank.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1400x900", "xc:white", "-monochrome", "-compress", "Group4",
                        drawing},
                       how)
                   .status);
  // The driver's line (a dot in the corner) gives the page its edit layer.
  MainProgram program(server.display(), instance, {"--draw-line", "2,2,3,3"}, drawing);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  const Desk desk(server.display(), instance.path());
  const Picture before = desk.take(at);
  ASSERT_FALSE(before.grey.empty());

  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"key", "alt+z"}));
  program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "l"});
  EXPECT_EQ(1235, program.nextCommand()) << program.errors();
  const int x0 = at.left + 100, y0 = at.top + 80, x1 = at.left + 300, y1 = at.top + 170;
  auto drag = [&](bool escape) {
    program.xdotool({"mousemove", "--sync", std::to_string(x0), std::to_string(y0)});
    program.xdotool({"mousedown", "1"});
    program.xdotool({"mousemove", "--sync", std::to_string((x0 + x1) / 2), std::to_string(y0 + 5)});
    program.xdotool({"mousemove", "--sync", std::to_string(x1), std::to_string(y1)});
    if (escape) program.xdotool({"key", "Escape"});
    program.xdotool({"mouseup", "1"});
  };
  // Only near the segment (the pen's and the pointer marker's few pixels
  // around it).
  auto nearSegment = [&](const Ink& d) {
    return d.right < d.left || (d.left >= x0 - at.left - 8 && d.right <= x1 - at.left + 8 &&
                                d.top >= y0 - at.top - 8 && d.bottom <= y1 - at.top + 8);
  };
  drag(false);
  const Picture drawn = desk.until(at, [&](const Picture& p) {
    const Ink d = differenceOf(before, p);
    return d.right >= d.left && d.width() >= (x1 - x0) - 4;
  });
  const Ink line = differenceOf(before, drawn);
  EXPECT_GE(line.width(), (x1 - x0) - 4);
  EXPECT_GE(line.height(), (y1 - y0) - 4);
  EXPECT_TRUE(nearSegment(line)) << line.left << "," << line.top << " " << line.width() << "x" << line.height();
  // Ctrl+Z: the line goes again (the marker may stay at the pointer).
  ASSERT_EQ(0, program.xdotool({"key", "ctrl+z"}));
  EXPECT_EQ(1075, program.nextCommand()) << program.errors();
  const Picture undone = desk.until(at, [&](const Picture& p) { return differenceOf(before, p).width() < 20; });
  EXPECT_LT(differenceOf(before, undone).width(), 20);
  // Escape during a drag draws nothing.
  drag(true);
  const Picture escaped = desk.until(at, [&](const Picture& p) { return differenceOf(before, p).width() < 20; });
  EXPECT_LT(differenceOf(before, escaped).width(), 20);
}
// The rows of a picture holding a long run of dark pixels (a horizontal
// line), each row of a thicker line once (its first row).
std::vector<int> lineRows(const Picture& p, int minimum) {
  std::vector<int> rows;
  const int w = p.at.right - p.at.left, h = p.at.bottom - p.at.top;
  if (p.grey.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return rows;
  for (int y = 0; y < h; ++y) {
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += p.grey[static_cast<size_t>(y) * w + x] < 128 ? 1 : 0;
    if (dark >= minimum && (rows.empty() || rows.back() < y - 3)) rows.push_back(y);
  }
  return rows;
}

// Selecting at the desktop: three lines drawn; a frame dragged round two of
// them shows the selection's frames and handles round those two only; a
// Shift-click drops one and a second brings it back (the screen as it was);
// the centre handle dragged moves both by the pointer's offset.
TEST(X11Desktop, APersonSelectsAndMovesLines) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-select");
  const std::string drawing = instance.path() + "/blank.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1400x900", "xc:white", "-monochrome", "-compress", "Group4",
                        drawing},
                       how)
                   .status);
  MainProgram program(server.display(), instance, {"--draw-line", "2,2,3,3"}, drawing);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  ASSERT_GT(at.right - at.left, 420);
  ASSERT_GT(at.bottom - at.top, 340);
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  const Desk desk(server.display(), instance.path());
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  // A move to where the pointer is already is left out: xdotool's --sync
  // would wait for a motion that never comes.
  POINT pointer{-1, -1};
  const auto move = [&](int x, int y) {
    if (pointer.x == x && pointer.y == y) return;
    program.xdotool({"mousemove", "--sync", std::to_string(at.left + x), std::to_string(at.top + y)});
    pointer = POINT{x, y};
  };
  const auto drag = [&](int x0, int y0, int x1, int y1) {
    move(x0, y0);
    program.xdotool({"mousedown", "1"});
    move((x0 + x1) / 2, (y0 + y1) / 2);
    move(x1, y1);
    program.xdotool({"mouseup", "1"});
  };
  const auto click = [&](int x, int y) {
    move(x, y);
    program.xdotool({"click", "1"});
  };
  // Three lines with the line tool.
  ASSERT_EQ(0, program.xdotool({"key", "alt+z"}));
  program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "l"});
  EXPECT_EQ(1235, program.nextCommand()) << program.errors();
  drag(100, 80, 300, 80);
  drag(100, 140, 300, 140);
  drag(100, 300, 300, 300);
  const std::vector<int> drawn{80, 140, 300};
  // All three drawn as lines of the layer: the last one is shown first as
  // the drag's feedback, in another colour, until the tool has stored it.
  const auto alike = [&](const Picture& p) {
    const int w = p.at.right - p.at.left;
    const auto shade = [&](int y) { return p.grey[static_cast<size_t>(y) * w + 150]; };
    return shade(drawn[0]) == shade(drawn[1]) && shade(drawn[1]) == shade(drawn[2]);
  };
  const Picture lines = desk.until(at, [&](const Picture& p) { return lineRows(p, 150) == drawn && alike(p); });
  ASSERT_EQ(lineRows(lines, 150), drawn);
  ASSERT_TRUE(alike(lines));
  // Ctrl+A selects everything with the select tool; a click on empty space
  // takes the selection away.
  ASSERT_EQ(0, program.xdotool({"key", "ctrl+a"}));
  EXPECT_EQ(1288, program.nextCommand()) << program.errors();
  click(400, 220);
  const Picture none = desk.until(at, [&](const Picture& p) { return differenceOf(lines, p).width() < 30; });
  // The frame round the first two.
  drag(60, 50, 340, 170);
  // A picture taken twice alike: the program has finished drawing.
  const auto settled = [&](const Picture& changed) {
    Picture last = changed;
    Picture now = desk.take(at);
    const int64_t end = monoMs() + kDesktopX11ShowMs;
    while ((now.grey.empty() || !(now == last)) && monoMs() < end) {
      last = now;
      now = desk.take(at);
    }
    return now;
  };
  const Picture two = settled(desk.changedFrom(none));
  const Ink shown = differenceOf(none, two);
  ASSERT_GE(shown.right, shown.left) << "no selection shown";
  EXPECT_GE(shown.left, 100 - 40);
  EXPECT_LE(shown.right, 300 + 40);
  EXPECT_GE(shown.top, 80 - 40);
  EXPECT_LE(shown.bottom, 140 + 40);  // nothing round the third line
  // Shift-click on the first drops it: the feedback is the second's alone.
  program.xdotool({"keydown", "shift"});
  click(150, 80);
  program.xdotool({"keyup", "shift"});
  const Picture one = settled(desk.changedFrom(two));
  const Ink alone = differenceOf(none, one);
  ASSERT_GE(alone.right, alone.left);
  EXPECT_GE(alone.top, 140 - 40);
  EXPECT_LE(alone.bottom, 140 + 40);
  // A second Shift-click (elsewhere on the line: no double click) brings it
  // back: the screen as with both.
  program.xdotool({"keydown", "shift"});
  click(250, 80);
  program.xdotool({"keyup", "shift"});
  const Picture again = desk.until(at, [&](const Picture& p) { return p == two; });
  EXPECT_TRUE(again == two);
  // The centre handle dragged by (40, 60): both lines move so far.
  move(200, 110);
  drag(200, 110, 240, 170);
  click(420, 240);
  const std::vector<int> moved{140, 200, 300};
  const Picture after = desk.until(at, [&](const Picture& p) { return lineRows(p, 150) == moved; });
  EXPECT_EQ(lineRows(after, 150), moved);
}

// Zoomed in, the document window shows scroll bars on the screen; a click
// on the down arrow and a drag of the thumb move the picture.
TEST(X11Desktop, ScrollBarsOfAZoomedWindowMoveThePicture) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-scroll");
  MainProgram program(server.display(), instance);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  const Desk desk(server.display(), instance.path());
  // The bars' strips, as wide as the platform draws them.
  constexpr int kStrip = 16;
  const RECT bar{at.right - kStrip, at.top, at.right, at.bottom - kStrip};
  const RECT view{at.left, at.top, at.right - kStrip, at.bottom - kStrip};
  ASSERT_GT(bar.bottom - bar.top, 6 * kStrip);
  const Picture fit = desk.take(at);
  ASSERT_FALSE(fit.grey.empty());

  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, program.xdotool({"key", "KP_Add"}));
    EXPECT_EQ(kDesktopX11Magnify, program.nextCommand()) << program.errors();
  }
  // The vertical bar shows: its middle column is the bar's grey between the
  // arrows, but for the thumb's light and dark edges.
  const int length = bar.bottom - bar.top;
  const auto column = [&](const Picture& p, int y) { return p.grey[static_cast<size_t>(y) * kStrip + kStrip / 2]; };
  const auto barShown = [&](const Picture& p) {
    int grey = 0;
    for (int y = kStrip; y < length - kStrip; ++y) grey += column(p, y) > 150 && column(p, y) < 230 ? 1 : 0;
    return grey > (length - 2 * kStrip) / 2;
  };
  const Picture strip = desk.until(bar, barShown);
  ASSERT_TRUE(barShown(strip)) << program.errors();

  // The down arrow: the picture moves.
  const Picture before = desk.take(view);
  ASSERT_FALSE(before.grey.empty());
  const std::string x = std::to_string(bar.left + kStrip / 2);
  ASSERT_EQ(0, program.xdotool({"mousemove", x, std::to_string(bar.bottom - kStrip / 2), "click", "1"}));
  const Picture down = desk.changedFrom(before);
  EXPECT_FALSE(down == before);

  // The thumb, found by its edges (light at its top, dark at its bottom),
  // taken in its middle and dragged down a quarter of the bar.
  const Picture moved = desk.until(bar, barShown);
  int top = -1, bottom = -1;
  for (int y = kStrip; y < length - kStrip && bottom < 0; ++y) {
    if (top < 0 && column(moved, y) > 240) top = y;
    if (top >= 0 && column(moved, y) < 30) bottom = y;
  }
  ASSERT_GE(top, 0);
  ASSERT_GT(bottom, top);
  const int grab = bar.top + (top + bottom) / 2;
  ASSERT_EQ(0, program.xdotool({"mousemove", x, std::to_string(grab), "mousedown", "1"}));
  ASSERT_EQ(0, program.xdotool({"mousemove", x, std::to_string(grab + length / 8)}));
  ASSERT_EQ(0, program.xdotool({"mousemove", x, std::to_string(grab + length / 4), "mouseup", "1"}));
  const Picture dragged = desk.changedFrom(down);
  EXPECT_FALSE(dragged == down);
  // The thumb went with the mouse.
  const Picture after = desk.until(bar, [&](const Picture& p) { return barShown(p) && !(p == moved); });
  int newTop = -1;
  for (int y = kStrip; y < length - kStrip && newTop < 0; ++y)
    if (column(after, y) > 240) newTop = y;
  EXPECT_NEAR(newTop, top + length / 4, kStrip);
}

// Zoomed in (keypad plus), three clicks on each scroll bar's down and right
// arrow, zoomed out (keypad minus): the screen shows the page as at fit,
// with no scroll bars. Zoomed in again, the wheel scrolls down, with Shift
// sideways, and with Ctrl zooms out again to the fit picture.
TEST(X11Desktop, ZoomOutAfterScrollingAndTheWheel) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server("1400x1000x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-wheel");
  const std::string drawing = instance.path() + "/plan.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "2200x1700", "xc:white", "-fill", "none", "-stroke", "black",
                        "-strokewidth", "6", "-draw", "rectangle 10,10 2190,1690", "-draw", "line 10,10 2190,1690",
                        "-draw", "circle 1100,850 1100,1500", "-monochrome", "-compress", "Group4", drawing},
                       how)
                   .status);
  MainProgram program(server.display(), instance, {}, drawing);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  const Desk desk(server.display(), instance.path());
  const Picture fit = desk.take(at);
  ASSERT_FALSE(fit.grey.empty());
  const std::string middleX = std::to_string((at.left + at.right) / 2), middleY = std::to_string((at.top + at.bottom) / 2);
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"mousemove", "--sync", middleX, middleY}));
  ASSERT_EQ(0, program.xdotool({"key", "KP_Add"}));
  EXPECT_EQ(kDesktopX11Magnify, program.nextCommand()) << program.errors();
  const Picture in = desk.changedFrom(fit);
  // The bars' arrows: the down arrow at the vertical bar's foot, the right
  // arrow at the horizontal bar's end.
  constexpr int kStrip = 16;
  const auto click = [&](int x, int y) {
    program.xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    program.xdotool({"click", "1"});
  };
  Picture last = in;
  for (int i = 0; i < 3; ++i) {
    click(at.right - kStrip / 2, at.bottom - kStrip - kStrip / 2);
    last = desk.changedFrom(last);
    click(at.right - kStrip - kStrip / 2, at.bottom - kStrip / 2);
    last = desk.changedFrom(last);
  }
  EXPECT_FALSE(last == in) << "the arrows moved nothing";
  program.xdotool({"mousemove", "--sync", middleX, middleY});
  ASSERT_EQ(0, program.xdotool({"key", "KP_Subtract"}));
  EXPECT_EQ(1135, program.nextCommand()) << program.errors();
  // The page where fitting placed it, and no bars.
  const Picture out = desk.until(at, [&](const Picture& p) { return p == fit; });
  const Ink moved = differenceOf(fit, out);
  EXPECT_TRUE(out == fit) << "differs in " << moved.left << "," << moved.top << " " << moved.width() << "x"
                          << moved.height();

  // Zoomed in: the wheel turned towards the user scrolls down.
  ASSERT_EQ(0, program.xdotool({"key", "KP_Add"}));
  EXPECT_EQ(kDesktopX11Magnify, program.nextCommand()) << program.errors();
  const Picture zoomed = desk.changedFrom(out);
  const Ink before = inkOf(zoomed);
  program.xdotool({"click", "5"});
  const Picture down = desk.changedFrom(zoomed);
  EXPECT_FALSE(down == zoomed) << "the wheel did nothing";
  // With Shift it scrolls sideways: the picture changes again.
  program.xdotool({"keydown", "shift"});
  program.xdotool({"click", "5"});
  program.xdotool({"keyup", "shift"});
  const Picture sideways = desk.changedFrom(down);
  EXPECT_FALSE(sideways == down) << "Shift and the wheel did nothing";
  // With Ctrl, turned away from the user, it zooms out to the fit scale,
  // the page kept in the window: the fit picture.
  program.xdotool({"keydown", "ctrl"});
  program.xdotool({"click", "5"});
  program.xdotool({"keyup", "ctrl"});
  const Picture again = desk.until(at, [&](const Picture& p) { return p == fit; });
  EXPECT_TRUE(again == fit) << "Ctrl and the wheel did not zoom out (ink of the zoomed picture: " << before.width()
                            << " wide)";
}


// The overview ("Übersichtsfenster") opens below the frame's menu bar and
// shows the drawing; closed with Ctrl+F4, the drawing leaves no trace: the
// document windows' area shows no ink at once, nor does the overview,
// which follows the active document window (none).
TEST(X11Desktop, AClosedDrawingLeavesNoTraceAndTheOverviewFollows) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-close");
  const std::string drawing = instance.path() + "/plan.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1700x1200", "xc:white", "-fill", "none", "-stroke", "black",
                        "-strokewidth", "12", "-draw", "rectangle 10,10 1690,1190", "-draw", "line 10,10 1690,1190",
                        "-draw", "line 10,1190 1690,10", "-monochrome", "-compress", "Group4", drawing},
                       how)
                   .status);
  MainProgram program(server.display(), instance, {}, drawing);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  const Desk desk(server.display(), instance.path());
  const auto inked = [](const Picture& p) { return inkOf(p).right >= inkOf(p).left; };
  ASSERT_TRUE(inked(desk.until(at, inked))) << "the drawing is not shown";
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  // View › Overview ("&Ansicht", "Übersi&chtsfenster", the line above the
  // menu's last).
  ASSERT_EQ(0, program.xdotool({"key", "alt+a"}));
  program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "Up", "Up", "Return"});
  EXPECT_EQ(1136, program.nextCommand()) << program.errors();
  const RECT ref = shownWindowNamed(server.display(), "Referenz");
  ASSERT_LT(ref.left, ref.right) << program.windows();
  // Inside the frame's client area, below its menu bar: where the document
  // windows lie.
  EXPECT_GE(ref.top, at.top) << "the overview covers the menu bar";
  EXPECT_GE(ref.left, frame.at.left);
  EXPECT_TRUE(inked(desk.until(ref, inked))) << "the overview shows nothing";
  // The document windows' area beside the overview.
  const RECT beside{std::min<LONG>(std::max<LONG>(ref.right, at.left), at.right - 1), at.top, at.right, at.bottom};
  ASSERT_TRUE(inked(desk.take(beside)));
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"key", "ctrl+F4"}));
  const Picture after = desk.until(beside, [&](const Picture& p) { return !inked(p); });
  EXPECT_FALSE(inked(after)) << "the closed drawing stays on screen";
  const Picture empty = desk.until(ref, [&](const Picture& p) { return !inked(p); });
  EXPECT_FALSE(inked(empty)) << "the overview keeps showing the closed drawing";
}

// A caption strip as the platform draws it: the title in the captions'
// bold font on the active or inactive caption's colour, 0xRRGGBB rows.
std::vector<uint32_t> captionPicture(const std::string& title, bool active, int width, int height) {
  std::vector<uint32_t> out;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  SelectObject(dc, bitmap);
  RECT strip{0, 0, width, height};
  FillRect(dc, &strip, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  LOGFONT lf{};
  lf.lfHeight = -static_cast<LONG>((8 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
  lf.lfWeight = FW_BOLD;
  strcpy(lf.lfFaceName, "Liberation Sans");
  HFONT font = CreateFontIndirect(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text{4, 0, width, height};
  DrawText(dc, title.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  int w = 0, h = 0;
  const uint32_t* px = plat_DcPixels(dc, &w, &h);
  if (px != nullptr) for (int i = 0; i < w * h; ++i) out.push_back(px[i] & 0xFFFFFF);
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(font);
  return out;
}

// Two drawings open, Window › Tile: each document window shows its title
// in a caption strip at its top, the active one's in the active colours;
// a click on the other's caption makes that one active.
TEST(X11Desktop, TiledDocumentWindowsShowTheirCaptions) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kDesktopX11ScreenWidth) + "x" + std::to_string(kDesktopX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-captions");
  const std::string second = instance.path() + "/second plan.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "800x600", "xc:white", "-fill", "black", "-draw",
                        "rectangle 100,100 700,500", "-monochrome", "-compress", "Group4", second},
                       how)
                   .status);
  MainProgram program(server.display(), instance);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  const Frame frame = frameOf(server.display());
  ASSERT_NE(0u, frame.xid);
  // The maximised window's title, as the frame's caption names it.
  const auto titleShown = [&](const char* part) {
    const int64_t end = monoMs() + kDesktopX11ShowMs;
    std::string caption = frameOf(server.display()).caption;
    while (caption.find(part) == std::string::npos && monoMs() < end) caption = frameOf(server.display()).caption;
    const size_t open = caption.find(" - ["), close = caption.rfind(']');
    return open != std::string::npos && close > open ? caption.substr(open + 4, close - open - 4) : std::string();
  };
  const std::string first = titleShown("[");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"key", "ctrl+o"}));
  EXPECT_EQ(1026, program.nextCommand()) << program.errors();
  ASSERT_EQ(0, program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Tarvex$", "windowfocus", "--sync",
                                "type", "--delay", "20", second}));
  program.xdotool({"key", "Return"});
  const std::string other = titleShown("second plan");
  ASSERT_NE(other.find("second plan"), std::string::npos) << other;
  // Window › Tile ("&Fenster", "&Nebeneinander"): side by side, the first
  // opened on the left.
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame.xid)}));
  ASSERT_EQ(0, program.xdotool({"key", "alt+f"}));
  program.xdotool({"search", "--sync", "--onlyvisible", "--name", "^menu$", "key", "n"});
  EXPECT_EQ(1445, program.nextCommand()) << program.errors();
  constexpr int kStrip = 18, kLooked = 200;
  const LONG half = at.left + (at.right - at.left) / 2;
  const RECT left{at.left, at.top, at.left + kLooked, at.top + kStrip};
  const RECT right{half, at.top, half + kLooked, at.top + kStrip};
  const x11test::DeskScreen screen(server.display());
  ASSERT_TRUE(screen.open());
  const auto shows = [&](const RECT& r, const std::string& title, bool active) {
    const std::vector<uint32_t> want = captionPicture(title, active, kLooked, kStrip);
    const int64_t end = monoMs() + kDesktopX11ShowMs;
    while (screen.pixels(r) != want && monoMs() < end) usleep(20000);
    return screen.pixels(r) == want;
  };
  EXPECT_TRUE(shows(left, first, false)) << first;
  EXPECT_TRUE(shows(right, other, true)) << other;
  // A click on the left window's caption: it becomes the active one.
  ASSERT_EQ(0, program.xdotool({"mousemove", std::to_string(left.left + 150), std::to_string(left.top + kStrip / 2),
                                "click", "1"}));
  EXPECT_TRUE(shows(left, first, true));
  EXPECT_TRUE(shows(right, other, false));
}

#if TARVEX_TEST_XLIB
namespace {

/* A window manager on a display, stopped by its pid when the test ends;
 * running once it holds the root window's redirection. */
class DesktopWindowManager {
 public:
  DesktopWindowManager(const std::string& display, const std::string& program) {
    const std::string path = tarvex::test::findTool(program);
    if (path.empty()) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string name = path;
    char* argv[] = {name.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return;
    // A manager running holds the root window's redirection: one of the
    // event masks all clients chose there.
    const int64_t end = monoMs() + kStartMs;
    while (!running_ && monoMs() < end && pid_ > 0) {
      XWindowAttributes a{};
      running_ = XGetWindowAttributes(d, DefaultRootWindow(d), &a) != 0 &&
                 (a.all_event_masks & SubstructureRedirectMask) != 0;
    }
    XCloseDisplay(d);
  }
  ~DesktopWindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DesktopWindowManager(const DesktopWindowManager&) = delete;
  DesktopWindowManager& operator=(const DesktopWindowManager&) = delete;
  bool running() const { return running_; }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
};

/* The window of the display's root that holds a window: the manager's
 * frame round it (the window itself when it has none), with its place. */
RECT outerFrame(const std::string& display, ::Window xid) {
  RECT r{};
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return r;
  ::Window w = xid;
  for (int depth = 0; depth < 64; ++depth) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) == 0) break;
    if (kids != nullptr) XFree(kids);
    if (parent == root || parent == 0) break;
    w = parent;
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) != 0)
    r = RECT{a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width};
  XCloseDisplay(d);
  return r;
}

}  // namespace

// Under twm, which puts a title bar above each window it frames and gives
// no work area of its own: the maximised frame, with the manager's frame
// round it and its status bar at its foot, lies inside the screen.
TEST(X11Desktop, UnderAReparentingWindowManagerTheFrameLiesInsideTheScreen) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("twm");
  constexpr int kWidth = 1400, kHeight = 1000;
  XServer server(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  DesktopWindowManager twm(server.display(), "twm");
  ASSERT_TRUE(twm.running());
  TempDir instance("tarvex-x11-twm");
  // The status bar on, as a user turns it on.
  MainProgram program(server.display(), instance, {}, "", "[Initial Window]\nStatus=1\n");
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  // The program's own X window: the one whose name is the frame's caption.
  tarvex::test::ToolRun how;
  how.limitSeconds = 20;
  ::Window xid = 0;
  RECT outer{}, inner{};
  // The manager places the frame again once it knows its decoration.
  const int64_t end = monoMs() + kDesktopX11ShowMs;
  do {
    const tarvex::test::ToolResult found = [&] {
      const char* old = getenv("DISPLAY");
      const std::string saved = old != nullptr ? old : "";
      setenv("DISPLAY", server.display().c_str(), 1);
      tarvex::test::ToolResult r = runTool({"xdotool", "search", "--onlyvisible", "--name", "^Tarvex"}, how);
      setenv("DISPLAY", saved.c_str(), 1);
      return r;
    }();
    xid = static_cast<::Window>(strtoul(found.out.c_str(), nullptr, 10));
    if (xid == 0) continue;
    outer = outerFrame(server.display(), xid);
    Display* d = XOpenDisplay(server.display().c_str());
    if (d == nullptr) break;
    XWindowAttributes a{};
    int x = 0, y = 0;
    ::Window child = 0;
    if (XGetWindowAttributes(d, xid, &a) != 0 &&
        XTranslateCoordinates(d, xid, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0)
      inner = RECT{x, y, x + a.width, y + a.height};
    XCloseDisplay(d);
  } while ((outer.bottom > kHeight || outer.right > kWidth || outer.top < 0 || outer.left < 0 ||
            !(inner.top > outer.top)) &&
           monoMs() < end);
  ASSERT_NE(0u, xid) << program.windows();
  // Framed: the manager's title bar lies above the window.
  EXPECT_GT(inner.top, outer.top);
  EXPECT_GE(outer.left, 0);
  EXPECT_GE(outer.top, 0);
  EXPECT_LE(outer.right, kWidth);
  EXPECT_LE(outer.bottom, kHeight) << "the frame reaches below the screen";
  // Still maximised: it fills the screen but for the decoration.
  EXPECT_GT(outer.bottom - outer.top, kHeight * 9 / 10);
  EXPECT_GT(outer.right - outer.left, kWidth * 9 / 10);
  // The status bar, at the frame's foot, on the screen: the document
  // window ends above it.
  EXPECT_LE(inner.bottom, kHeight);
  EXPECT_LT(at.bottom, inner.bottom);
}
#endif
#endif

}  // namespace
