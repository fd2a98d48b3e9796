// A person's desk for the tests on an X server: a window manager (twm) on
// the private Xvfb, the main program started as a person starts it (no
// option, or the driver's --stay to follow the commands the frame
// receives), and what the screen shows read back with Xlib: the frame, the
// pop-up menus and their lines, dialogs by caption, and pixels.
#ifndef TARVEX_TESTS_X11_DESK_SESSION_H
#define TARVEX_TESTS_X11_DESK_SESSION_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main_program.h"
#include "tarvex_test.h"
#include "xserver.h"

#if TARVEX_TEST_XLIB
#include <X11/Xutil.h>

namespace x11test {

/* twm on a display, placing windows itself (no outline to place by hand),
 * stopped by its pid. */
class WindowManager {
 public:
  WindowManager(const std::string& display, const std::string& folder) {
    const std::string twm = tarvex::test::findTool("twm");
    if (twm.empty()) return;
    const std::string rc = folder + "/twmrc";
    // Its fonts are the server's own "fixed": without a font package twm
    // finds no "variable", its default, and ends at once.
    if (!tarvex::test::writeFile(rc, "RandomPlacement\nNoGrabServer\nTitleFont \"fixed\"\nMenuFont \"fixed\"\n"
                                     "IconFont \"fixed\"\nResizeFont \"fixed\"\nIconManagerFont \"fixed\"\n"))
      return;
    std::vector<std::string> args{twm, "-display", display, "-f", rc};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, twm.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    // It manages the screen once it has selected the root's redirection.
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return;
    const int64_t end = monoMs() + kStartMs;
    while (monoMs() < end) {
      XWindowAttributes a{};
      XGetWindowAttributes(d, DefaultRootWindow(d), &a);
      if ((a.all_event_masks & SubstructureRedirectMask) != 0) {
        running_ = true;
        break;
      }
      usleep(10000);
    }
    XCloseDisplay(d);
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool running() const { return running_; }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
};

/* The screen as the program's windows show it, read through Xlib. */
class DeskScreen {
 public:
  explicit DeskScreen(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    // Windows come and go while they are looked at: a window gone between
    // two requests is no error of the test's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~DeskScreen() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  DeskScreen(const DeskScreen&) = delete;
  DeskScreen& operator=(const DeskScreen&) = delete;
  bool open() const { return d_ != nullptr; }
  Display* display() const { return d_; }

  /* A shown window whose name matches exactly, searched through the
   * window manager's frames; 0 when there is none. */
  ::Window named(const std::string& name, ::Window except = 0) const {
    return find(DefaultRootWindow(d_), name, except, 0);
  }

  /* Waits for a shown window of that name (0 when the bound passed). */
  ::Window waitNamed(const std::string& name, int ms = kStartMs * 3, ::Window except = 0) const {
    const int64_t end = monoMs() + ms;
    ::Window w = named(name, except);
    while (w == 0 && monoMs() < end) {
      usleep(5000);
      w = named(name, except);
    }
    return w;
  }

  /* Waits until no shown window has that name (false when the bound passed). */
  bool waitGone(const std::string& name, int ms = kStartMs * 3) const {
    const int64_t end = monoMs() + ms;
    while (named(name) != 0 && monoMs() < end) usleep(5000);
    return named(name) == 0;
  }

  /* A window's place on the screen. */
  RECT rectOf(::Window w) const {
    XWindowAttributes a{};
    ::Window child = 0;
    int x = 0, y = 0;
    if (w == 0 || XGetWindowAttributes(d_, w, &a) == 0 ||
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child) == 0)
      return RECT{};
    return RECT{x, y, x + a.width, y + a.height};
  }

  std::string nameOf(::Window w) const {
    char* name = nullptr;
    std::string out;
    if (w != 0 && XFetchName(d_, w, &name) != 0 && name != nullptr) {
      out = name;
      XFree(name);
    }
    return out;
  }

  /* The pixels of a rectangle of the screen, 0xRRGGBB each (empty when
   * the server gave none). */
  std::vector<uint32_t> pixels(RECT r) const {
    std::vector<uint32_t> out;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return out;
    XImage* image = XGetImage(d_, DefaultRootWindow(d_), r.left, r.top, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

 private:
  ::Window find(::Window parent, const std::string& name, ::Window except, int depth) const {
    ::Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (depth > 3 || XQueryTree(d_, parent, &root, &up, &kids, &n) == 0) return 0;
    ::Window found = 0;
    for (unsigned i = n; i-- > 0 && found == 0;) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d_, kids[i], &a) == 0 || a.map_state != IsViewable) continue;
      if (kids[i] != except && nameOf(kids[i]) == name) found = kids[i];
      else found = find(kids[i], name, except, depth + 1);
    }
    if (kids != nullptr) XFree(kids);
    return found;
  }

  Display* d_;
};

/* The colours the platform paints menus with, as the program shows them. */
inline uint32_t screenColour(int index) {
  const COLORREF c = GetSysColor(index);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

/* An open pop-up menu: its place and, line by line, whether the line is
 * shown enabled (text in the menu's text colour, or lit) or greyed. The
 * platform draws lines of 20 pixels and separators of 8 from 2 pixels
 * below the menu's top. */
struct MenuOnScreen {
  static constexpr int kLine = 20, kSeparator = 8, kTop = 2;
  RECT at{};
  std::vector<uint32_t> picture;
  int width() const { return at.right - at.left; }
  int height() const { return at.bottom - at.top; }
  uint32_t pixel(int x, int y) const { return picture[static_cast<size_t>(y) * width() + x]; }
  /* Whether the line whose top is y is enabled. */
  bool enabled(int top) const {
    const uint32_t text = screenColour(COLOR_MENUTEXT), lit = screenColour(COLOR_HIGHLIGHT);
    for (int y = top; y < top + kLine && y < height(); ++y)
      for (int x = 3; x < width() - 3; ++x) {
        const uint32_t p = pixel(x, y);
        if (p == text || p == lit) return true;
      }
    return false;
  }
  /* Whether the line whose top is y shows its check mark: text of the
   * menu's text colour left of the labels, which begin at 24 pixels. */
  bool checked(int top) const {
    const uint32_t text = screenColour(COLOR_MENUTEXT);
    for (int y = top; y < top + kLine && y < height(); ++y)
      for (int x = 3; x < kLabelLeft - 2 && x < width(); ++x)
        if (pixel(x, y) == text) return true;
    return false;
  }
  static constexpr int kLabelLeft = 24;
};

/* The menu that a program shows (0 when none), and its picture once drawn
 * (two readings alike with its frame drawn). */
inline bool readMenu(const DeskScreen& screen, MenuOnScreen& menu, int ms = kStartMs * 3) {
  const ::Window w = screen.waitNamed("menu", ms);
  if (w == 0) return false;
  menu.at = screen.rectOf(w);
  const int64_t end = monoMs() + ms;
  std::vector<uint32_t> last;
  const uint32_t edge = screenColour(COLOR_BTNSHADOW);
  for (;;) {
    menu.picture = screen.pixels(menu.at);
    const bool framed = !menu.picture.empty() && menu.picture[0] == edge;
    if (framed && menu.picture == last) return true;
    if (monoMs() >= end) return false;
    last = menu.picture;
    usleep(5000);
  }
}

}  // namespace x11test

#endif  // TARVEX_TEST_XLIB
#endif
