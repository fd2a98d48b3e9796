/* The X11 back end's window class, shared by the files that make it up:
 * x11backend.cpp (the windows, the window manager and the server's events),
 * x11menus.cpp (message boxes, pop-up menus and the menu bar strip) and
 * x11present.cpp (what was painted put on screen, shared images). */
#ifndef TARVEXPLAT_WIN_X11_X11BACKEND_H
#define TARVEXPLAT_WIN_X11_X11BACKEND_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/shm.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../backend.h"
#include "../winstate.h"
#include "x11clipboard.h"

namespace platwin::x11 {

// The status the program ends with when the X server goes away.
constexpr int kDisplayLostStatus = 3;
// Past this many rectangles waiting to be put on screen, their bounding box
// is put instead.
constexpr size_t kMaxDirty = 32;
// The wheel's step, as Windows counts it.
constexpr int kWheelDelta = 120;
constexpr UINT kVkPacket = 0xE7;  // a key that only carries a character
// Bound on the nesting of child windows composed onto the screen.
constexpr int kMaxChildDepth = 4096;
// Bound on a chain of owners (a window owning one that owns another ...).
constexpr int kMaxOwnerDepth = 32;
// The largest cursor made from our own bitmaps, each way.
constexpr int kMaxCursorSide = 256;
// The menu bar: its height and the room either side of a title.
constexpr int kMenuBarHeight = 20;
// The caption strip of a child window with a caption.
constexpr int kCaptionHeight = 18;
constexpr int kTitlePad = 7;
// A double click: the second press within this time (Windows' default)
// and this many pixels of the first.
constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;

/* A text as the server's fonts draw it (ISO 8859-1): our texts are UTF-8;
 * a character beyond Latin-1, or a broken sequence, is shown as '?'. */
inline std::string latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      out += '?';
      // Past the sequence's continuation bytes.
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

inline RECT unite(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The X server's errors counted since the count was last reset.
extern int g_xErrors;

class X11 final : public Backend {
  struct Win;  // a top-level window's X window (below)

 public:
  X11(Display* d);
  ~X11() override;
  const char* name() const override { return "x11"; }

  void shown(HWND top, bool visible, bool iconic, bool zoomed) override;
  void placed(HWND top, const RECT& r) override;
  void titled(HWND top, const std::string& title) override;
  void gone(HWND top) override;
  void painted(HWND window, const RECT& r) override;
  void clipboardOwned() override;
  bool clipboardElsewhere() override { return clipboard_.elsewhere(); }
  std::vector<std::string> clipboardTargets() override { return clipboard_.targets(); }
  bool clipboardRead(const std::string& target, std::string& bytes) override { return clipboard_.read(target, bytes); }

  static void handOverAtExit();
  void cursor(HCURSOR c) override;
  Cursor customCursor(HCURSOR c);
  static bool readBits(HBITMAP b, int width, int height, std::vector<uint32_t>& out);
  bool pump() override;
  int fd() const override { return ConnectionNumber(d_); }

  bool wait(int timeoutMs) override;
  void wake() override;
  uintptr_t nativeHandle(HWND top) const override;
  int messageBox(HWND owner, const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                 int defaultIndex, int escapeAnswer) override;

  // A pop-up menu's layout: a column of lines, separators thinner.
  static constexpr int kMenuLine = 20;
  static constexpr int kMenuSeparator = 8;
  static constexpr int kMenuMargin = 24;
  int popupMenu(const std::vector<MenuLine>& lines, int x, int y) override;
  int menuBarHeight() const override { return kMenuBarHeight; }
  int captionHeight() const override { return kCaptionHeight; }

  void menuBarChanged(HWND top) override;
  int menuBarPopup(HWND top, int index, const std::vector<MenuLine>& lines, bool lightFirst, BarMove* move) override;

  /* An open pop-up menu: its lines (and their text in Latin-1), each
   * line's top, its size, its window and the line lit (-1: none). */
  struct Popup {
    const std::vector<MenuLine>& lines;
    std::vector<std::string> shown;
    std::vector<int> tops;
    int width = 0, height = 0, ascent = 0;
    ::Window xid = 0;
    int lit = -1;
    explicit Popup(const std::vector<MenuLine>& menu) : lines(menu) {}
  };
  void exposedMeanwhile(const XExposeEvent& x);
  int trackPopup(const std::vector<MenuLine>& lines, int x, int y, Win* bar, int title, bool lightFirst, BarMove* move);
  void openPopup(Popup& p, int x, int y);
  static int popupLineAt(const Popup& p, int px, int py);
  void drawPopup(const Popup& p);
  static void stepPopup(Popup& p, int dir);
  int popupPress(const Popup& p, const XButtonEvent& b, Win* bar, int title, BarMove* move);
  int popupKey(Popup& p, XKeyEvent& key, int title, int titles, BarMove* move);
  static int lineWithLetter(const std::vector<MenuLine>& lines, char c);
  int textWidth(const std::string& text) const;
  void drawLabel(::Window xid, int x, int base, const MenuLine& l, const std::string& shown);
  void drawBar(HWND h, Win& w);
  static int titleAt(const Win& w, int x);

 private:
  /* A shared memory segment the server reads images from; this process
   * lets go of it when its last holder does. */
  struct Segment {
    XShmSegmentInfo info{};
    Segment() { info.shmid = -1; }
    ~Segment() {
      if (info.shmaddr != nullptr) shmdt(info.shmaddr);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
  };
  /* An image of a window's client area: its bits in a segment, or in
   * pixels when the server takes no shared memory. */
  struct Image {
    XImage* x = nullptr;
    std::shared_ptr<Segment> seg;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
  };
  struct Win {
    ::Window xid = 0;
    int width = 0, height = 0;
    // The window's own surface in a shared segment (put as it is), and the
    // image its rectangles with children over them are composed in.
    Image surface, composed;
    std::vector<RECT> dirty;  // in client coordinates
    // The menu bar: each title's left and right edge, the title open (-1:
    // none), whether it is to be drawn again.
    std::vector<std::pair<int, int>> titles;
    int lit = -1;
    bool barDirty = true;
    // The state the window manager last gave the X window.
    bool xIconic = false, xZoomed = false;
    // What the window manager was last asked for.
    bool askedZoomed = false;
  };
  void readWorkArea();
  RECT decorationOf(::Window xid);
  void askMaximised(::Window xid, bool zoomed);
  void readWmState(::Window xid, bool& iconic, bool& zoomed);
  bool stateChanged(HWND h, Win& w);
  std::map<HWND, Win>::iterator make(HWND top);
  void keepOwnedAbove(HWND owner, ::Window ownerXid, int depth);
  void setTitle(::Window xid, const std::string& title);
  void dropImage(Image& im);
  void dropImages(Win& w);
  bool makeShared(Image& im, int width, int height);
  bool ensureComposed(Win& w, int width, int height);
  bool ensureSurface(HWND h, Win& w, int width, int height);
  static bool childOver(HWND window, const RECT& r);

  /* A bitmap in a shared segment attached on the server, for windows whose
   * copy from it is deferred; x is null when the server could not attach
   * it (then it is not tried again). */
  struct SharedBitmap {
    std::weak_ptr<void> keeper;  // gone: the bitmap is, and the segment goes
    XShmSegmentInfo info{};
    XImage* x = nullptr;
    int width = 0, height = 0;
  };
  void dropBitmap(SharedBitmap& b);
  void pruneBitmaps();
  XImage* bitmapImage(const platint::DeferredSource& src);
  bool putDeferred(HWND h, const Win& w, const RECT& part, int top, std::vector<std::shared_ptr<void>>& keep);
  void putImage(const Win& w, const Image& im, int x, int y, int top, unsigned cw, unsigned ch);
  void present();
  void composeRect(HWND window, POINT at, RECT clip, uint32_t* out, int stride, int depth);
  HWND windowOf(::Window xid) const;
  static WPARAM mouseFlags(unsigned state);
  static HWND keyTarget(HWND top);
  bool handle(XEvent& e);
  bool button(HWND h, const XButtonEvent& b);
  bool key(HWND h, XKeyEvent& k);
  unsigned long pixelOf(COLORREF c) const;
  static int buttonAt(const BoxPicture& b, int x, int y);
  void putPicture(::Window xid, BoxPicture& box);

  // The last press of a mouse button, for double clicks.
  struct Press {
    unsigned button = 0;
    ::Window window = 0;
    Time time = 0;
    int x = 0, y = 0;
  };
  Press lastPress_;
  Display* d_;
  int screen_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  Atom wmProtocols_ = 0, wmDelete_ = 0, netWmName_ = 0, utf8_ = 0;
  Atom wmState_ = 0, netWmState_ = 0, netHidden_ = 0, netMaxVert_ = 0, netMaxHorz_ = 0, netFrameExtents_ = 0;
  X11Clipboard clipboard_;  // the CLIPBOARD selection
  bool shm_ = false;
  std::map<int, SharedBitmap> bitmaps_;  // by segment
  int wakeFd_ = -1;
  std::map<HWND, Win> wins_;
  bool presenting_ = false;  // present() is putting the painted rectangles on screen
  std::map<::Window, HWND> byXid_;
  std::map<unsigned, Cursor> cursors_;
  std::map<HCURSOR, Cursor> customCursors_;
  Cursor current_ = None;  // the cursor shown, given to windows made later
  XFontStruct* font_ = nullptr;  // the font of the default GC: menus
};

}  // namespace platwin::x11

#endif
