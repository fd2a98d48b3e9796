/* The screen behind the platform's windows: one interface with a headless
 * implementation (the default: tests, CI and automation runs) and an X11
 * one (x11/), chosen once at start. The window code tells the back end
 * what happens to top-level windows and what was painted; the back end
 * turns what the user does on screen into the messages of the queue.
 * Nothing above the platform knows which one runs. */
#ifndef TARVEXPLAT_WIN_BACKEND_H
#define TARVEXPLAT_WIN_BACKEND_H

#include <memory>
#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace platwin {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  // Top-level windows: shown or hidden (with their minimised and maximised
  // states), moved or sized (screen rectangle), titled, destroyed.
  virtual void shown(HWND top, bool visible, bool iconic, bool zoomed) = 0;
  virtual void placed(HWND top, const RECT& rect) = 0;
  virtual void titled(HWND top, const std::string& title) = 0;
  virtual void gone(HWND top) = 0;
  // A window (any) painted this rectangle of its client area.
  virtual void painted(HWND window, const RECT& client) = 0;
  virtual void cursor(HCURSOR cursor) = 0;
  // Puts what was painted on screen and turns the display's events into
  // messages: true when some arrived.
  virtual bool pump() = 0;
  // The descriptor the loop waits on besides its own (-1: none).
  virtual int fd() const = 0;
  // Waits up to timeoutMs (-1: no limit) for the display or wake().
  virtual bool wait(int timeoutMs) = 0;
  virtual void wake() = 0;
  // The display's own handle of a top-level window (0: none).
  virtual uintptr_t nativeHandle(HWND top) const = 0;
  // A message box the user answers on screen: the answer of the button
  // taken, 0 when the back end shows none. Return takes the default
  // button, Escape the escape answer (when it is not 0).
  struct BoxButton {
    int answer;
    const char* label;
  };
  virtual int messageBox(HWND owner, const std::string& caption, const std::string& text,
                         const std::vector<BoxButton>& buttons, int defaultIndex, int escapeAnswer) = 0;
  // A pop-up menu the user picks from on screen, at a point of the screen:
  // the command picked, 0 when it was closed without a pick, -1 when the
  // back end shows none.
  struct MenuLine {
    std::string text;    // as shown: see menuLabel
    int underline = -1;  // byte offset of the underlined letter in text
    UINT id = 0;
    bool separator = false, enabled = true, checked = false;
  };
  virtual int popupMenu(const std::vector<MenuLine>& lines, int x, int y) = 0;
  // The strip above the client area of a top-level window with a menu bar
  // (0: this screen shows no menu bars).
  virtual int menuBarHeight() const = 0;
  // The caption strip above the client area of a child window with a
  // caption (0: this screen shows none).
  virtual int captionHeight() const { return 0; }
  // The window's menu bar changed: it is drawn again.
  virtual void menuBarChanged(HWND top) = 0;
  // The pop-up of the bar's title `index` opened below it: the command
  // picked, 0 when it was closed without one. When the user went on to
  // another title (arrow keys, a click on it) next names it, else -1;
  // lightFirst lights the first line at once (opened from the keyboard).
  struct BarMove {
    int next = -1;
    bool byKey = false;
  };
  virtual int menuBarPopup(HWND top, int index, const std::vector<MenuLine>& lines, bool lightFirst, BarMove* move) = 0;
  // The process took the clipboard (EmptyClipboard): a display shared with
  // other programs offers them what it holds.
  virtual void clipboardOwned() {}
  // Another program on the display holds the clipboard (not this process,
  // not nobody).
  virtual bool clipboardElsewhere() { return false; }
  // The names of what that program offers (its targets), empty when it
  // does not answer within a bounded wait.
  virtual std::vector<std::string> clipboardTargets() { return {}; }
  // Its data under one target: false when it refuses or stays silent.
  virtual bool clipboardRead(const std::string& target, std::string& bytes) {
    (void)target;
    (void)bytes;
    return false;
  }
};

/* The display gave the clipboard to another program (clipboard.cpp): what
 * the process held is gone. */
void clipboardTakenElsewhere();

/* A menu item's text as shown, with its underlined letter (-1: none). */
struct MenuLabel {
  std::string text;
  int underline = -1;
};
MenuLabel menuLabel(const std::string& text);
/* The titles of a top-level window's menu bar (empty without one). */
std::vector<Backend::MenuLine> menuBarTitles(HWND top);
/* Opens the bar's title `index` and follows the user through the titles
 * until a command is picked (posted as WM_COMMAND) or the menu closes. */
void trackMenuBar(HWND top, int index, bool byKey);
/* The height of the menu bar above a window's client area (0: none). */
int menuBarOf(HWND top);

/* A message box's face as a screen shows it, drawn by the platform's own
 * GDI in the dialogs' font and the system colours (so that its texts read
 * as the dialogs' do): its size, its pixels (0x00RRGGBB, rows top down)
 * and where each button lies. */
struct BoxPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<RECT> buttons;
};
BoxPicture drawMessageBox(const std::string& text, const std::vector<Backend::BoxButton>& buttons, int defaultIndex);

/* What a window manager tells (placement.cpp): the work area windows are
 * maximised into, and how far a top-level window's frame reaches beyond
 * it on each side (a maximised window is placed again to fit). */
void setWorkArea(const RECT& area);
void setDecoration(HWND top, const RECT& edges);

/* The back end in use (headless until another is chosen). */
Backend& backend();

/* A back end's maker: null with the reason when it cannot run here. */
using BackendMaker = std::unique_ptr<Backend> (*)(std::string* why);
/* Back ends built into the library register themselves by name. */
bool registerBackend(const char* name, BackendMaker make);

/* True while the back end itself changes a window (its place, its
 * activation): the change is not told back to it. */
bool fromBackend();
class FromBackend {
 public:
  FromBackend();
  ~FromBackend();
  FromBackend(const FromBackend&) = delete;
  FromBackend& operator=(const FromBackend&) = delete;
};

/* The top-level window a window belongs to, and its position in that
 * window's client area (both null/zero for a handle that is no window). */
HWND topLevelWindow(HWND window, POINT* offset);

/* Input as the user gives it (driver.cpp): mouse messages for a point of a
 * window's client area and a key going down or up, with the keyboard
 * state kept as on Windows. */
bool queueMouseInput(HWND window, int x, int y, UINT message, WPARAM button);
/* Mouse input the display gave a top-level window: the display knows which
 * top-level window lies under the pointer, so the message goes to the
 * capture, else to the deepest shown window under the point inside that
 * one, whatever the order of the top-level windows here. */
bool queueScreenMouseInput(HWND top, int x, int y, UINT message, WPARAM button);
void queueKeyInput(HWND target, UINT virtualKey, bool down, bool alt);
void queueCharInput(HWND target, unsigned char c, bool alt);
/* A wheel turn (wParam as WM_MOUSEWHEEL's) at a point of the screen over
 * a top-level window: it goes to the deepest shown window under the point
 * inside that one, else to the focus. */
bool queueWheelInput(HWND top, HWND focus, WPARAM w, POINT screen);

}  // namespace platwin

#endif
