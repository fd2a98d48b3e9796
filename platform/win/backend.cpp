/* The choice of the screen behind the windows, and the headless one: it
 * shows nothing and reads nothing, so windows live in memory only and the
 * driver (driver.cpp) stands in for the user. Other back ends register
 * themselves by name; plat_WinUseDisplay picks one at start. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "backend.h"
#include "winstate.h"

namespace platwin {

namespace {

// Each answer is the interface's value for "nothing here". popupMenu must give -1, as 0 would mean
// a menu closed without a pick.
class Headless final : public Backend {
 public:
  const char* name() const override { return "headless"; }
  void shown(HWND, bool, bool, bool) override {}
  void placed(HWND, const RECT&) override {}
  void titled(HWND, const std::string&) override {}
  void gone(HWND) override {}
  void painted(HWND, const RECT&) override {}
  void cursor(HCURSOR) override {}
  bool pump() override { return false; }
  int fd() const override { return -1; }
  // Returns at once, even for a timeout of -1, so it cannot be used to sleep.
  bool wait(int) override { return false; }
  void wake() override {}
  uintptr_t nativeHandle(HWND) const override { return 0; }
  int messageBox(HWND, const std::string&, const std::string&, const std::vector<BoxButton>&, int, int) override {
    return 0;
  }
  int popupMenu(const std::vector<MenuLine>&, int, int) override { return -1; }
  int menuBarHeight() const override { return 0; }
  void menuBarChanged(HWND) override {}
  int menuBarPopup(HWND, int, const std::vector<MenuLine>&, bool, BarMove*) override { return 0; }
};

struct Choice {
  Headless headless;
  std::unique_ptr<Backend> chosen;  // null: headless
  std::map<std::string, BackendMaker> makers;
};

// Built on first use, so a back end can register during static initialisation whatever the order
// of the files.
Choice& choice() {
  static Choice& c = *new Choice;  // lives as long as the process
  return c;
}

// A counter, so that FromBackend scopes can nest, and one per thread, so that changes made on
// other threads are still told to the back end.
thread_local int t_fromBackend = 0;

}  // namespace

// The answer changes once when a display is chosen, and that object is then never replaced.
Backend& backend() {
  Choice& c = choice();
  return c.chosen ? *c.chosen : static_cast<Backend&>(c.headless);
}

// A second registration under the same name replaces the first.
bool registerBackend(const char* name, BackendMaker make) {
  choice().makers[name] = make;
  return true;
}

bool fromBackend() { return t_fromBackend > 0; }
FromBackend::FromBackend() { ++t_fromBackend; }
FromBackend::~FromBackend() { --t_fromBackend; }

// Climbs the parents, adding up positions. The limit of 4096 steps ends a chain of parents that
// loops, which then counts as no window.
HWND topLevelWindow(HWND window, POINT* offset) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  POINT at{0, 0};
  for (int depth = 0; depth < 4096; ++depth) {
    Window* w = find(s, window);
    if (w == nullptr) break;
    if (w->parent == nullptr) {
      if (offset != nullptr) *offset = at;
      return handleOf(w->id);
    }
    // A child's client area starts below its own caption strip. A child at (10,20) without a
    // caption, inside one at (5,30) with an 18-pixel strip, ends at (15,68). The top-level
    // window's own position is not added.
    at.x += w->rect.left;
    at.y += w->rect.top + captionStrip(*w);
    window = w->parent;
  }
  if (offset != nullptr) *offset = POINT{0, 0};
  return nullptr;
}

}  // namespace platwin

namespace platint {

int winDisplayFd() { return platwin::backend().fd(); }

// Reports the whole client area as painted; a null handle or one without a client rectangle is
// ignored.
void winDrawn(HWND window) {
  RECT client{};
  if (window != nullptr && GetClientRect(window, &client)) platwin::backend().painted(window, client);
}

}  // namespace platint

using namespace platwin;

extern "C" {

// Returns 1 when a display is in use, 0 for headless and -1 when X11 was demanded but failed. Only
// the automatic mode looks at the environment, where TARVEX_HEADLESS counts just when it is
// exactly "1".
PLAT_API int plat_WinUseDisplay(int mode) {
  Choice& c = choice();
  if (c.chosen) return 1;  // chosen once, at start
  if (mode == PLAT_DISPLAY_HEADLESS) return 0;
  const char* display = getenv("DISPLAY");
  const char* headless = getenv("TARVEX_HEADLESS");
  if (mode == PLAT_DISPLAY_AUTO && (display == nullptr || display[0] == '\0' || (headless != nullptr && strcmp(headless, "1") == 0)))
    return 0;
  auto it = c.makers.find("x11");
  if (it == c.makers.end()) {
    fprintf(stderr, "windows: no display back end is built in; running headless\n");
    return mode == PLAT_DISPLAY_X11 ? -1 : 0;
  }
  std::string why;
  std::unique_ptr<Backend> b = it->second(&why);
  if (!b) {
    fprintf(stderr, "windows: the display cannot be used (%s); running headless\n", why.c_str());
    return mode == PLAT_DISPLAY_X11 ? -1 : 0;
  }
  // Set only after the maker succeeded, so a failed attempt leaves headless in use and a later
  // call may try again.
  c.chosen = std::move(b);
  return 1;
}

PLAT_API const char* plat_WinBackendName(void) { return backend().name(); }

PLAT_API uintptr_t plat_WinNativeHandle(HWND window) { return backend().nativeHandle(window); }

}  // extern "C"
