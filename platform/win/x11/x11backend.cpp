/* The X11 back end of the platform's windows: each shown top-level window
 * is an X window; its children stay ours and are composed from their
 * backing surfaces as the headless capture does. What was painted is put
 * on screen rectangle by rectangle (MIT-SHM when the server offers it: a
 * top-level window's own surface then lives in the shared segment and is
 * put without a copy where no child lies over the rectangle), and
 * the server's events become the messages the window procedures handle:
 * mouse, wheel, keys as virtual keys with their characters, size and
 * place, activation and focus, the window manager's close, exposure, and
 * its minimised and maximised states. Cursors, message boxes and pop-up
 * menus are the server's too; a window with a menu has its menu bar drawn
 * in a strip above its client area, opened by a click or Alt with a
 * title's letter. The process's clipboard, once taken, is the display's
 * CLIPBOARD selection: other programs read its text, its picture (a PNG
 * image or a BMP file) and its registered formats by their names, large
 * data in parts (INCR); at exit a running clipboard manager is given the
 * content. While another program holds the selection, the clipboard's
 * read calls ask it. A lost connection to the server ends the program with
 * a logged error. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "../backend.h"
#include "../winstate.h"
#include "x11clipboard.h"

namespace platwin {

namespace {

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
constexpr int kTitlePad = 7;
// A double click: the second press within this time (Windows' default)
// and this many pixels of the first.
constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;

/* A text as the server's fonts draw it (ISO 8859-1): our texts are UTF-8;
 * a character beyond Latin-1, or a broken sequence, is shown as '?'. */
std::string latin1(const std::string& utf8) {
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

int onIoError(Display* d) {
  fprintf(stderr, "windows: the connection to the X server %s was lost; ending\n", DisplayString(d));
  fflush(stderr);
  _exit(kDisplayLostStatus);
}

}  // namespace

// While an attachment is tried, or an atom of another program is named,
// errors are counted instead of logged.
bool g_quietErrors = false;

namespace {

int g_xErrors = 0;

int onError(Display* d, XErrorEvent* e) {
  ++g_xErrors;
  if (g_quietErrors) return 0;
  char text[256] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  fprintf(stderr, "windows: X error %s (request %u)\n", text, static_cast<unsigned>(e->request_code));
  return 0;
}

RECT unite(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

/* The virtual key of a key symbol (unshifted), 0 when it has none. */
UINT virtualKeyOf(KeySym k) {
  if (k >= XK_a && k <= XK_z) return static_cast<UINT>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<UINT>(k);
  if (k >= XK_0 && k <= XK_9) return static_cast<UINT>(k);
  if (k >= XK_F1 && k <= XK_F12) return static_cast<UINT>(VK_F1 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (k - XK_KP_0));
  switch (k) {
    // The keypad's own keys, and its keys with Num Lock off.
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Left: return VK_LEFT;
    case XK_KP_Right: return VK_RIGHT;
    case XK_KP_Up: return VK_UP;
    case XK_KP_Down: return VK_DOWN;
    case XK_KP_Prior: return VK_PRIOR;
    case XK_KP_Next: return VK_NEXT;
    case XK_KP_Home: return VK_HOME;
    case XK_KP_End: return VK_END;
    case XK_KP_Insert: return VK_INSERT;
    case XK_KP_Delete: return VK_DELETE;
    case XK_Left: return VK_LEFT;
    case XK_Right: return VK_RIGHT;
    case XK_Up: return VK_UP;
    case XK_Down: return VK_DOWN;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_Home: return VK_HOME;
    case XK_End: return VK_END;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_Escape: return VK_ESCAPE;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_space: return VK_SPACE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    default: return 0;
  }
}

/* True when TranslateMessage makes the character of this key itself. */
bool translatedKey(UINT vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_RETURN || vk == VK_ESCAPE ||
         vk == VK_BACK || vk == VK_TAB || vk == VK_SPACE;
}

class X11 final : public Backend {
  struct Win;  // a top-level window's X window (below)

 public:
  X11(Display* d) : d_(d), clipboard_(d) {
    screen_ = DefaultScreen(d_);
    visual_ = DefaultVisual(d_, screen_);
    depth_ = DefaultDepth(d_, screen_);
    gc_ = DefaultGC(d_, screen_);
    wmProtocols_ = XInternAtom(d_, "WM_PROTOCOLS", False);
    wmDelete_ = XInternAtom(d_, "WM_DELETE_WINDOW", False);
    netWmName_ = XInternAtom(d_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    wmState_ = XInternAtom(d_, "WM_STATE", False);
    netWmState_ = XInternAtom(d_, "_NET_WM_STATE", False);
    netHidden_ = XInternAtom(d_, "_NET_WM_STATE_HIDDEN", False);
    netMaxVert_ = XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    netMaxHorz_ = XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    netFrameExtents_ = XInternAtom(d_, "_NET_FRAME_EXTENTS", False);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    shm_ = getenv("TARVEX_NO_SHM") == nullptr && XShmQueryVersion(d_, &major, &minor, &pixmaps) && depth_ >= 24;
    // Large bitmaps in shared memory: a window painted from one is put on
    // screen straight from it.
    platint::shareLargeBitmaps(shm_);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    font_ = XQueryFont(d_, XGContextFromGC(gc_));
    // The desktop is the screen the windows open on: a maximised window
    // fills it, and work areas and screen metrics answer its size.
    plat_SetDesktopSize(DisplayWidth(d_, screen_), DisplayHeight(d_, screen_));
    // A window manager's work area (the screen less its panels), where it
    // gives one: maximised windows lie inside it.
    readWorkArea();
    XSetIOErrorHandler(onIoError);
    XSetErrorHandler(onError);
  }
  ~X11() override {
    platint::shareLargeBitmaps(false);
    for (auto& [h, w] : wins_) dropImages(w);
    for (auto& [id, b] : bitmaps_) dropBitmap(b);
    for (auto& [h, c] : customCursors_) XFreeCursor(d_, c);
    if (font_ != nullptr) XFreeFontInfo(nullptr, font_, 1);
    if (wakeFd_ >= 0) close(wakeFd_);
  }

  const char* name() const override { return "x11"; }

  void shown(HWND top, bool visible, bool iconic, bool zoomed) override {
    auto it = wins_.find(top);
    if (!visible) {
      if (it != wins_.end()) XUnmapWindow(d_, it->second.xid);
      XFlush(d_);
      return;
    }
    if (it == wins_.end()) it = make(top);
    if (it == wins_.end()) return;
    XMapWindow(d_, it->second.xid);
    keepOwnedAbove(top, it->second.xid, 0);
    if (iconic) XIconifyWindow(d_, it->second.xid, screen_);
    // Maximising is the window manager's: it is asked through _NET_WM_STATE.
    Win& w = it->second;
    if (!iconic && (zoomed != w.xZoomed || zoomed != w.askedZoomed)) {
      askMaximised(w.xid, zoomed);
      w.askedZoomed = zoomed;
    }
    XFlush(d_);
  }

  void placed(HWND top, const RECT& r) override {
    auto it = wins_.find(top);
    if (it == wins_.end()) return;
    XMoveResizeWindow(d_, it->second.xid, r.left, r.top, static_cast<unsigned>(std::max<LONG>(r.right - r.left, 1)),
                      static_cast<unsigned>(std::max<LONG>(r.bottom - r.top, 1)));
    XFlush(d_);
  }

  void titled(HWND top, const std::string& title) override {
    auto it = wins_.find(top);
    if (it != wins_.end()) setTitle(it->second.xid, title);
  }

  void gone(HWND top) override {
    auto it = wins_.find(top);
    if (it == wins_.end()) return;
    dropImages(it->second);
    byXid_.erase(it->second.xid);
    XDestroyWindow(d_, it->second.xid);
    XFlush(d_);
    wins_.erase(it);
  }

  void painted(HWND window, const RECT& r) override {
    // Contexts the presenting itself takes and releases (to read surfaces)
    // painted nothing.
    if (presenting_) return;
    POINT at{};
    HWND top = topLevelWindow(window, &at);
    auto it = wins_.find(top);
    if (it == wins_.end() || r.left >= r.right || r.top >= r.bottom) return;
    const RECT moved{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
    std::vector<RECT>& dirty = it->second.dirty;
    dirty.push_back(moved);
    if (dirty.size() > kMaxDirty) {
      RECT all = dirty.front();
      for (const RECT& d : dirty) all = unite(all, d);
      dirty.assign(1, all);
    }
  }

  void clipboardOwned() override {
    clipboard_.owned();
    static bool handing = (atexit(handOverAtExit), true);
    (void)handing;
  }
  bool clipboardElsewhere() override { return clipboard_.elsewhere(); }
  std::vector<std::string> clipboardTargets() override { return clipboard_.targets(); }
  bool clipboardRead(const std::string& target, std::string& bytes) override { return clipboard_.read(target, bytes); }

  // At exit a running clipboard manager is given what the clipboard holds.
  static void handOverAtExit() {
    if (auto* x = dynamic_cast<X11*>(&backend())) x->clipboard_.handOver();
  }

  void cursor(HCURSOR c) override {
    struct Standard {
      const char* id;
      unsigned shape;
    };
    static const Standard kShapes[] = {
        {IDC_ARROW, XC_left_ptr},       {IDC_WAIT, XC_watch},        {IDC_CROSS, XC_crosshair},
        {IDC_IBEAM, XC_xterm},          {IDC_SIZEWE, XC_sb_h_double_arrow}, {IDC_SIZENS, XC_sb_v_double_arrow},
        {IDC_SIZEALL, XC_fleur},        {IDC_SIZENWSE, XC_bottom_right_corner}, {IDC_SIZENESW, XC_bottom_left_corner},
        {IDC_UPARROW, XC_sb_up_arrow},  {IDC_NO, XC_circle},
    };
    unsigned shape = XC_left_ptr;
    bool standard = c == nullptr;
    for (const Standard& s : kShapes)
      if (c != nullptr && c == LoadCursor(nullptr, s.id)) {
        shape = s.shape;
        standard = true;
      }
    Cursor x = None;
    if (!standard) x = customCursor(c);
    if (x == None) {
      // The system's shapes come from the X cursor font.
      auto made = cursors_.find(shape);
      if (made == cursors_.end()) made = cursors_.emplace(shape, XCreateFontCursor(d_, shape)).first;
      x = made->second;
    }
    current_ = x;
    for (auto& [h, w] : wins_) XDefineCursor(d_, w.xid, x);
    // In force before anyone looks at the screen.
    XSync(d_, False);
  }

  /* A cursor of our own bitmaps (a resource's) as an X cursor, made once:
   * where the mask paints, the image's black or white; where it keeps the
   * background, nothing, or black for the pixels Windows inverts. None
   * when its bitmaps cannot be read. */
  Cursor customCursor(HCURSOR c) {
    auto known = customCursors_.find(c);
    if (known != customCursors_.end()) return known->second;
    ICONINFO info{};
    if (!GetIconInfo(c, &info)) return None;
    BITMAP bm{};
    std::vector<uint32_t> mask, colour;
    int width = 0, height = 0;
    if (info.hbmColor != nullptr && GetObject(info.hbmColor, sizeof bm, &bm) != 0 && bm.bmWidth > 0 && bm.bmHeight > 0 &&
        bm.bmWidth <= kMaxCursorSide && bm.bmHeight <= kMaxCursorSide) {
      width = bm.bmWidth;
      height = bm.bmHeight;
      if (!readBits(info.hbmMask, width, height, mask) || !readBits(info.hbmColor, width, height, colour)) width = 0;
    }
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (width == 0) return None;
    const int stride = (width + 7) / 8;
    std::vector<char> source(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    std::vector<char> shown(source.size(), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        const bool keep = (mask[i] & 0xFFFFFF) != 0;
        const uint32_t p = colour[i] & 0xFFFFFF;
        const bool dark = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128;
        const char bit = static_cast<char>(1 << (x % 8));
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8);
        if (!keep || p != 0) shown[at] |= bit;
        // Source 1 is the foreground, black.
        if (keep ? p != 0 : dark) source[at] |= bit;
      }
    const ::Window root = RootWindow(d_, screen_);
    Pixmap src = XCreateBitmapFromData(d_, root, source.data(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    Pixmap msk = XCreateBitmapFromData(d_, root, shown.data(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    const unsigned hotX = std::min<unsigned>(info.xHotspot, static_cast<unsigned>(width - 1));
    const unsigned hotY = std::min<unsigned>(info.yHotspot, static_cast<unsigned>(height - 1));
    const Cursor x = XCreatePixmapCursor(d_, src, msk, &black, &white, hotX, hotY);
    XFreePixmap(d_, src);
    XFreePixmap(d_, msk);
    customCursors_[c] = x;
    return x;
  }

  /* A bitmap's pixels as 32-bit RGB rows, top row first. */
  static bool readBits(HBITMAP b, int width, int height, std::vector<uint32_t>& out) {
    if (b == nullptr) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, b, 0, static_cast<UINT>(height), out.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return lines == height;
  }

  bool pump() override {
    present();
    bool any = false;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      any = handle(e) || any;
    }
    present();
    XFlush(d_);
    return any;
  }

  int fd() const override { return ConnectionNumber(d_); }

  bool wait(int timeoutMs) override {
    XFlush(d_);
    if (XPending(d_) > 0) return true;
    pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int rc;
    do {
      rc = poll(p, 2, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (p[1].revents & POLLIN) {
      uint64_t v;
      while (read(wakeFd_, &v, sizeof v) > 0) {
      }
    }
    return rc > 0;
  }

  void wake() override {
    const uint64_t one = 1;
    if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
      // Full: the loop wakes anyway.
    }
  }

  uintptr_t nativeHandle(HWND top) const override {
    auto it = wins_.find(top);
    return it == wins_.end() ? 0 : static_cast<uintptr_t>(it->second.xid);
  }

  int messageBox(HWND owner, const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                 int defaultIndex, int escapeAnswer) override {
    if (buttons.empty()) return 0;
    present();
    BoxPicture box = drawMessageBox(text, buttons, defaultIndex);
    if (box.width <= 0 || box.height <= 0) return 0;
    // Centred on its owner's window, else on the screen.
    RECT area{0, 0, DisplayWidth(d_, screen_), DisplayHeight(d_, screen_)};
    HWND top = owner != nullptr ? topLevelWindow(owner, nullptr) : nullptr;
    if (top != nullptr) GetWindowRect(top, &area);
    const int x = std::max<int>(0, area.left + (area.right - area.left - box.width) / 2);
    const int y = std::max<int>(0, area.top + (area.bottom - area.top - box.height) / 2);
    XSetWindowAttributes a{};
    a.background_pixel = pixelOf(GetSysColor(COLOR_BTNFACE));
    a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const ::Window xid = XCreateWindow(d_, RootWindow(d_, screen_), x, y, static_cast<unsigned>(box.width),
                                       static_cast<unsigned>(box.height), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWBackPixel | CWEventMask, &a);
    XSizeHints hints{};
    hints.flags = USPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    hints.min_width = hints.max_width = box.width;
    hints.min_height = hints.max_height = box.height;
    XSetWMNormalHints(d_, xid, &hints);
    XSetWMProtocols(d_, xid, &wmDelete_, 1);
    auto owned = wins_.find(top);
    if (owned != wins_.end()) XSetTransientForHint(d_, xid, owned->second.xid);
    setTitle(xid, caption);
    XMapRaised(d_, xid);
    XFlush(d_);
    int answer = 0;
    int pressed = -1;
    while (answer == 0) {
      XEvent e;
      // The box's own events; the other windows' wait in the queue.
      XIfEvent(d_, &e, [](Display*, XEvent* ev, XPointer w) -> Bool {
        return ev->xany.window == *reinterpret_cast<::Window*>(w) ? True : False;
      }, reinterpret_cast<XPointer>(const_cast<::Window*>(&xid)));
      switch (e.type) {
        case Expose:
          if (e.xexpose.count == 0) putPicture(xid, box);
          break;
        case ButtonPress:
          if (e.xbutton.button == Button1) pressed = buttonAt(box, e.xbutton.x, e.xbutton.y);
          break;
        case ButtonRelease:
          if (e.xbutton.button == Button1 && pressed >= 0 && buttonAt(box, e.xbutton.x, e.xbutton.y) == pressed)
            answer = buttons[static_cast<size_t>(pressed)].answer;
          pressed = -1;
          break;
        case KeyPress: {
          const KeySym k = XLookupKeysym(&e.xkey, 0);
          if (k == XK_Return || k == XK_KP_Enter || k == XK_space) answer = buttons[static_cast<size_t>(defaultIndex)].answer;
          else if (k == XK_Escape) answer = escapeAnswer;
          else if (k == XK_Tab || k == XK_Right || k == XK_Left) {
            const int n = static_cast<int>(buttons.size());
            defaultIndex = (defaultIndex + (k == XK_Left ? n - 1 : 1)) % n;
            box = drawMessageBox(text, buttons, defaultIndex);
            putPicture(xid, box);
          }
          break;
        }
        case ClientMessage:
          if (static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_) answer = escapeAnswer;
          break;
        default: break;
      }
    }
    XDestroyWindow(d_, xid);
    XFlush(d_);
    return answer;
  }

  // A pop-up menu's layout: a column of lines, separators thinner.
  static constexpr int kMenuLine = 20;
  static constexpr int kMenuSeparator = 8;
  static constexpr int kMenuMargin = 24;

  int popupMenu(const std::vector<MenuLine>& lines, int x, int y) override {
    return trackPopup(lines, x, y, nullptr, -1, false, nullptr);
  }

  int menuBarHeight() const override { return kMenuBarHeight; }

  void menuBarChanged(HWND top) override {
    auto it = wins_.find(top);
    if (it == wins_.end()) return;
    it->second.barDirty = true;
    if (IsWindowVisible(top)) drawBar(top, it->second);
    XFlush(d_);
  }

  int menuBarPopup(HWND top, int index, const std::vector<MenuLine>& lines, bool lightFirst, BarMove* move) override {
    auto it = wins_.find(top);
    if (it == wins_.end() || lines.empty()) return 0;
    present();
    Win& w = it->second;
    drawBar(top, w);
    if (index < 0 || static_cast<size_t>(index) >= w.titles.size()) return 0;
    w.lit = index;
    drawBar(top, w);
    // Below the title, on the screen.
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(d_, w.xid, RootWindow(d_, screen_), w.titles[static_cast<size_t>(index)].first, menuBarOf(top),
                          &x, &y, &child);
    const int answer = trackPopup(lines, x, y, &w, index, lightFirst, move);
    // The window may have gone while its menu was open.
    auto again = wins_.find(top);
    if (again != wins_.end()) {
      again->second.lit = -1;
      drawBar(top, again->second);
    }
    return answer;
  }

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

  /* Shows a pop-up at a point of the screen and follows the user until a
   * line is picked (its command) or the menu closes (0). Opened from the
   * menu bar of bar (title `title`), the arrow keys Left and Right and a
   * click on another title go on to that title (move). */
  int trackPopup(const std::vector<MenuLine>& lines, int x, int y, Win* bar, int title, bool lightFirst, BarMove* move) {
    if (lines.empty()) return 0;
    present();
    Popup p(lines);
    openPopup(p, x, y);
    if (lightFirst) stepPopup(p, 1);
    const int titles = bar != nullptr ? static_cast<int>(bar->titles.size()) : 0;
    int answer = -1;
    while (answer < 0) {
      XEvent e;
      XIfEvent(d_, &e, [](Display*, XEvent* ev, XPointer w) -> Bool {
        return ev->xany.window == *reinterpret_cast<::Window*>(w) ? True : False;
      }, reinterpret_cast<XPointer>(&p.xid));
      switch (e.type) {
        case Expose:
          if (e.xexpose.count == 0) drawPopup(p);
          break;
        case MotionNotify: {
          const int now = popupLineAt(p, e.xmotion.x, e.xmotion.y);
          if (now != p.lit) {
            p.lit = now;
            drawPopup(p);
          }
          break;
        }
        case ButtonPress: answer = popupPress(p, e.xbutton, bar, title, move); break;
        case ButtonRelease: {
          const int i = popupLineAt(p, e.xbutton.x, e.xbutton.y);
          if (i >= 0) answer = static_cast<int>(lines[static_cast<size_t>(i)].id);
          break;
        }
        case KeyPress: answer = popupKey(p, e.xkey, title, titles, move); break;
        default: break;
      }
    }
    XUngrabKeyboard(d_, CurrentTime);
    XUngrabPointer(d_, CurrentTime);
    XDestroyWindow(d_, p.xid);
    XFlush(d_);
    return answer;
  }

  /* Lays the menu out, kept on the screen at x, y, and opens its window,
   * which takes the pointer and the keys until the menu closes. */
  void openPopup(Popup& p, int x, int y) {
    int widest = 0;
    for (const MenuLine& l : p.lines) {
      p.shown.push_back(latin1(l.text));
      widest = std::max(widest, textWidth(p.shown.back()));
    }
    p.ascent = font_ != nullptr ? font_->ascent : 11;
    int height = 2;
    for (const MenuLine& l : p.lines) {
      p.tops.push_back(height);
      height += l.separator ? kMenuSeparator : kMenuLine;
    }
    p.height = height + 2;
    p.width = std::min(widest + 2 * kMenuMargin, 1000);
    // Kept on the screen.
    x = std::clamp(x, 0, std::max(0, DisplayWidth(d_, screen_) - p.width));
    y = std::clamp(y, 0, std::max(0, DisplayHeight(d_, screen_) - p.height));
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = pixelOf(GetSysColor(COLOR_MENU));
    a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    p.xid = XCreateWindow(d_, RootWindow(d_, screen_), x, y, static_cast<unsigned>(p.width),
                          static_cast<unsigned>(p.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    setTitle(p.xid, "menu");
    XMapRaised(d_, p.xid);
    XSync(d_, False);
    // The menu takes the pointer and the keys until it closes.
    XGrabPointer(d_, p.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                 None, None, CurrentTime);
    XGrabKeyboard(d_, p.xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  }

  /* The enabled line at a point of the menu, -1: none. */
  static int popupLineAt(const Popup& p, int px, int py) {
    if (px < 0 || px >= p.width) return -1;
    for (size_t i = 0; i < p.lines.size(); ++i)
      if (py >= p.tops[i] && py < p.tops[i] + (p.lines[i].separator ? kMenuSeparator : kMenuLine))
        return p.lines[i].separator || !p.lines[i].enabled ? -1 : static_cast<int>(i);
    return -1;
  }

  void drawPopup(const Popup& p) {
    const ::Window xid = p.xid;
    XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_MENU)));
    XFillRectangle(d_, xid, gc_, 0, 0, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height));
    XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_BTNSHADOW)));
    XDrawRectangle(d_, xid, gc_, 0, 0, static_cast<unsigned>(p.width - 1), static_cast<unsigned>(p.height - 1));
    for (size_t i = 0; i < p.lines.size(); ++i) {
      const MenuLine& l = p.lines[i];
      const int top = p.tops[i];
      if (l.separator) {
        XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_BTNSHADOW)));
        XDrawLine(d_, xid, gc_, 2, top + kMenuSeparator / 2, p.width - 3, top + kMenuSeparator / 2);
        continue;
      }
      const bool on = static_cast<int>(i) == p.lit;
      if (on) {
        XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_HIGHLIGHT)));
        XFillRectangle(d_, xid, gc_, 2, top, static_cast<unsigned>(p.width - 4), kMenuLine);
      }
      XSetForeground(d_, gc_, pixelOf(GetSysColor(!l.enabled ? COLOR_GRAYTEXT : on ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT)));
      const int base = top + (kMenuLine + p.ascent) / 2 - 1;
      if (l.checked) XDrawString(d_, xid, gc_, 8, base, "x", 1);
      drawLabel(xid, kMenuMargin, base, l, p.shown[i]);
    }
    XSetForeground(d_, gc_, BlackPixel(d_, screen_));
    XFlush(d_);
  }

  /* Lights the next enabled line in a direction, round the menu. */
  static void stepPopup(Popup& p, int dir) {
    const int n = static_cast<int>(p.lines.size());
    for (int k = 1; k <= n; ++k) {
      const int i = ((p.lit < 0 ? (dir > 0 ? -1 : 0) : p.lit) + dir * k + 2 * n) % n;
      if (!p.lines[static_cast<size_t>(i)].separator && p.lines[static_cast<size_t>(i)].enabled) {
        p.lit = i;
        return;
      }
    }
  }

  /* A press: outside the menu it closes it (0); on another title of the
   * bar it opens that one. -1: the menu stays open. */
  int popupPress(const Popup& p, const XButtonEvent& b, Win* bar, int title, BarMove* move) {
    if (b.x >= 0 && b.y >= 0 && b.x < p.width && b.y < p.height) return -1;
    if (bar != nullptr && move != nullptr) {
      int bx = 0, by = 0;
      ::Window child;
      XTranslateCoordinates(d_, RootWindow(d_, screen_), bar->xid, b.x_root, b.y_root, &bx, &by, &child);
      const int other = by >= 0 && by < kMenuBarHeight ? titleAt(*bar, bx) : -1;
      if (other >= 0 && other != title) *move = BarMove{other, false};
    }
    return 0;
  }

  /* A key in the menu: Escape closes it (0), Enter picks the lit line, the
   * arrows move the light or go to the bar's next title, a line's letter
   * picks it. -1: the menu stays open. */
  int popupKey(Popup& p, XKeyEvent& key, int title, int titles, BarMove* move) {
    const KeySym k = XLookupKeysym(&key, 0);
    if (k == XK_Escape) return 0;
    if ((k == XK_Return || k == XK_KP_Enter) && p.lit >= 0) return static_cast<int>(p.lines[static_cast<size_t>(p.lit)].id);
    if (k == XK_Down || k == XK_Up) {
      stepPopup(p, k == XK_Down ? 1 : -1);
      drawPopup(p);
      return -1;
    }
    if ((k == XK_Left || k == XK_Right) && titles > 1 && move != nullptr) {
      *move = BarMove{(title + (k == XK_Left ? titles - 1 : 1)) % titles, true};
      return 0;
    }
    // A line's letter picks it.
    char typed[8] = "";
    const int n = XLookupString(&key, typed, sizeof typed, nullptr, nullptr);
    const int i = n == 1 ? lineWithLetter(p.lines, typed[0]) : -1;
    return i >= 0 ? static_cast<int>(p.lines[static_cast<size_t>(i)].id) : -1;
  }

  /* The enabled line whose underlined letter is c (any case), -1: none. */
  static int lineWithLetter(const std::vector<MenuLine>& lines, char c) {
    const int want = tolower(static_cast<unsigned char>(c));
    for (size_t i = 0; i < lines.size(); ++i) {
      const MenuLine& l = lines[i];
      if (l.separator || !l.enabled || l.underline < 0 || static_cast<size_t>(l.underline) >= l.text.size()) continue;
      if (tolower(static_cast<unsigned char>(l.text[static_cast<size_t>(l.underline)])) == want) return static_cast<int>(i);
    }
    return -1;
  }

  int textWidth(const std::string& text) const {
    return font_ != nullptr ? XTextWidth(font_, text.c_str(), static_cast<int>(text.size()))
                            : static_cast<int>(text.size()) * 7;
  }

  /* A line's text (shown: in Latin-1) at a baseline, its letter underlined
   * in the colour set. */
  void drawLabel(::Window xid, int x, int base, const MenuLine& l, const std::string& shown) {
    XDrawString(d_, xid, gc_, x, base, shown.c_str(), static_cast<int>(shown.size()));
    if (l.underline < 0 || static_cast<size_t>(l.underline) >= l.text.size()) return;
    // The letter's place in the Latin-1 text: that of the text before it.
    const std::string before = latin1(l.text.substr(0, static_cast<size_t>(l.underline)));
    if (before.size() >= shown.size()) return;
    const int left = x + textWidth(before);
    const int w = textWidth(shown.substr(before.size(), 1));
    XDrawLine(d_, xid, gc_, left, base + 1, left + w - 1, base + 1);
  }

  /* The menu bar strip of a window: its titles in the system colours, the
   * open one lit; where each title is kept for the clicks. */
  void drawBar(HWND h, Win& w) {
    w.barDirty = false;
    w.titles.clear();
    const int height = menuBarOf(h);
    RECT r{};
    if (height <= 0 || !GetWindowRect(h, &r)) return;
    const int width = static_cast<int>(r.right - r.left);
    XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_MENU)));
    XFillRectangle(d_, w.xid, gc_, 0, 0, static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(height));
    XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_BTNSHADOW)));
    XDrawLine(d_, w.xid, gc_, 0, height - 1, width - 1, height - 1);
    const int ascent = font_ != nullptr ? font_->ascent : 11;
    const int base = (height + ascent) / 2 - 1;
    int x = 2;
    for (const MenuLine& t : menuBarTitles(h)) {
      const std::string shown = latin1(t.text);
      const int right = x + textWidth(shown) + 2 * kTitlePad;
      const bool on = static_cast<int>(w.titles.size()) == w.lit;
      if (on) {
        XSetForeground(d_, gc_, pixelOf(GetSysColor(COLOR_HIGHLIGHT)));
        XFillRectangle(d_, w.xid, gc_, x, 1, static_cast<unsigned>(right - x), static_cast<unsigned>(height - 2));
      }
      XSetForeground(d_, gc_, pixelOf(GetSysColor(!t.enabled ? COLOR_GRAYTEXT : on ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT)));
      drawLabel(w.xid, x + kTitlePad, base, t, shown);
      w.titles.emplace_back(x, right);
      x = right;
    }
    XSetForeground(d_, gc_, BlackPixel(d_, screen_));
  }

  /* The title of a window's menu bar at x, -1: none. */
  static int titleAt(const Win& w, int x) {
    for (size_t i = 0; i < w.titles.size(); ++i)
      if (x >= w.titles[i].first && x < w.titles[i].second) return static_cast<int>(i);
    return -1;
  }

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

  /* The work area of the first desktop the window manager names in
   * _NET_WORKAREA (x, y, width, height), when it names one. */
  void readWorkArea() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, RootWindow(d_, screen_), XInternAtom(d_, "_NET_WORKAREA", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32 && count >= 4) {
        const long* v = reinterpret_cast<const long*>(data);
        if (v[2] > 0 && v[3] > 0)
          setWorkArea(RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                           static_cast<LONG>(v[1] + v[3])});
      }
      XFree(data);
    }
  }

  /* How far a window manager's frame reaches beyond the window on each
   * side: as the manager says in _NET_FRAME_EXTENTS (left, right, top,
   * bottom), else measured from the frame it put the window in (the
   * root's child that holds it); none when the window has no frame. */
  RECT decorationOf(::Window xid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    RECT edges{};
    if (XGetWindowProperty(d_, xid, netFrameExtents_, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      const bool given = format == 32 && count >= 4;
      if (given) {
        const long* v = reinterpret_cast<const long*>(data);
        edges = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[2]), static_cast<LONG>(v[1]),
                     static_cast<LONG>(v[3])};
      }
      XFree(data);
      if (given) return edges;
    }
    const ::Window root = RootWindow(d_, screen_);
    ::Window frame = xid;
    for (int depth = 0; depth < kMaxOwnerDepth; ++depth) {
      ::Window r = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (XQueryTree(d_, frame, &r, &parent, &kids, &n) == 0) return RECT{};
      if (kids != nullptr) XFree(kids);
      if (parent == root || parent == 0) break;
      frame = parent;
    }
    XWindowAttributes fa{}, ca{};
    int cx = 0, cy = 0;
    ::Window child = 0;
    if (frame == xid || XGetWindowAttributes(d_, frame, &fa) == 0 || XGetWindowAttributes(d_, xid, &ca) == 0 ||
        XTranslateCoordinates(d_, xid, root, 0, 0, &cx, &cy, &child) == 0)
      return RECT{};
    const int fx = fa.x, fy = fa.y, fw = fa.width + 2 * fa.border_width, fh = fa.height + 2 * fa.border_width;
    edges = RECT{std::max(0, cx - fx), std::max(0, cy - fy), std::max(0, fx + fw - (cx + ca.width)),
                 std::max(0, fy + fh - (cy + ca.height))};
    return edges;
  }

  /* Asks the window manager to maximise the window or to restore it. */
  void askMaximised(::Window xid, bool zoomed) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xid;
    e.xclient.message_type = netWmState_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = zoomed ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    e.xclient.data.l[1] = static_cast<long>(netMaxVert_);
    e.xclient.data.l[2] = static_cast<long>(netMaxHorz_);
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d_, RootWindow(d_, screen_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  /* The minimised and maximised states the X window's properties give:
   * WM_STATE iconic or _NET_WM_STATE hidden; maximised both ways. */
  void readWmState(::Window xid, bool& iconic, bool& zoomed) {
    iconic = zoomed = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, xid, wmState_, 0, 2, False, wmState_, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32 && count >= 1) iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
      XFree(data);
    }
    data = nullptr;
    // A bound on the atoms read: a window holds a handful of states.
    constexpr long kMaxStates = 64;
    if (XGetWindowProperty(d_, xid, netWmState_, 0, kMaxStates, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
      bool vert = false, horz = false;
      if (format == 32) {
        const long* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
          const Atom a = static_cast<Atom>(atoms[i]);
          if (a == netHidden_) iconic = true;
          if (a == netMaxVert_) vert = true;
          if (a == netMaxHorz_) horz = true;
        }
      }
      zoomed = vert && horz;
      XFree(data);
    }
  }

  /* The window manager changed the window's state: the window follows, so
   * that IsIconic and IsZoomed answer what is on screen. */
  bool stateChanged(HWND h, Win& w) {
    bool iconic = false, zoomed = false;
    readWmState(w.xid, iconic, zoomed);
    if (iconic == w.xIconic && zoomed == w.xZoomed) return false;
    w.xIconic = iconic;
    w.xZoomed = zoomed;
    w.askedZoomed = zoomed;
    const bool nowIconic = IsIconic(h) != FALSE, nowZoomed = IsZoomed(h) != FALSE;
    if (iconic == nowIconic && (iconic || zoomed == nowZoomed)) return false;
    FromBackend from;
    ShowWindow(h, iconic ? SW_SHOWMINNOACTIVE : zoomed ? SW_SHOWMAXIMIZED : SW_RESTORE);
    return true;
  }

  std::map<HWND, Win>::iterator make(HWND top) {
    RECT r{};
    if (!GetWindowRect(top, &r)) return wins_.end();
    const unsigned w = static_cast<unsigned>(std::max<LONG>(r.right - r.left, 1));
    const unsigned h = static_cast<unsigned>(std::max<LONG>(r.bottom - r.top, 1));
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(d_, screen_);
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    a.bit_gravity = NorthWestGravity;
    const ::Window xid = XCreateWindow(d_, RootWindow(d_, screen_), r.left, r.top, w, h, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel | CWEventMask | CWBitGravity, &a);
    XSizeHints hints{};
    // The place asked for is the window's own (not that of a window
    // manager's frame round it), so that the platform's rectangle and the
    // manager mean the same.
    hints.flags = USPosition | USSize | PWinGravity;
    hints.win_gravity = StaticGravity;
    hints.x = r.left;
    hints.y = r.top;
    hints.width = static_cast<int>(w);
    hints.height = static_cast<int>(h);
    XSetWMNormalHints(d_, xid, &hints);
    XSetWMProtocols(d_, xid, &wmDelete_, 1);
    // An owned window (a dialog) stays above its owner's: a transient one.
    HWND owner = GetWindow(top, GW_OWNER);
    auto owned = owner != nullptr ? wins_.find(owner) : wins_.end();
    if (owned != wins_.end()) XSetTransientForHint(d_, xid, owned->second.xid);
    if (current_ != None) XDefineCursor(d_, xid, current_);
    char title[1024] = "";
    GetWindowText(top, title, sizeof title);
    setTitle(xid, title);
    Win win;
    win.xid = xid;
    byXid_[xid] = top;
    auto it = wins_.emplace(top, std::move(win)).first;
    // Everything is put on screen once the window is there.
    it->second.dirty.push_back(RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)});
    return it;
  }

  /* Owned windows stay above their owner on the screen as they do among
   * the platform's windows: a window put on the server after the windows it
   * owns (the frame shown after its floating button boxes) would otherwise
   * cover them, since the server stacks a new window on top. Each X window
   * of an owned window is marked transient for its owner's (a window
   * manager keeps it above) and raised above it, bottom one first, so that
   * they keep their order among themselves. */
  void keepOwnedAbove(HWND owner, ::Window ownerXid, int depth) {
    if (depth > kMaxOwnerDepth) return;
    std::vector<HWND> tops;  // the top one first
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      tops = childrenOf(s, nullptr);
    }
    for (auto t = tops.rbegin(); t != tops.rend(); ++t) {
      if (*t == owner || GetWindow(*t, GW_OWNER) != owner) continue;
      auto it = wins_.find(*t);
      if (it == wins_.end()) continue;
      XSetTransientForHint(d_, it->second.xid, ownerXid);
      XRaiseWindow(d_, it->second.xid);
      keepOwnedAbove(*t, it->second.xid, depth + 1);
    }
  }

  /* A title: WM_NAME is a STRING (ISO 8859-1), which window managers
   * without _NET_WM_NAME (twm) show; _NET_WM_NAME carries the UTF-8. */
  void setTitle(::Window xid, const std::string& title) {
    XStoreName(d_, xid, latin1(title).c_str());
    XChangeProperty(d_, xid, netWmName_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  }

  /* Gives an image back: the server lets go of its segment (and has done
   * so when this returns); this process's mapping goes with the last
   * holder, the image or a surface lent its memory. */
  void dropImage(Image& im) {
    if (im.x == nullptr) return;
    if (im.seg) {
      XShmDetach(d_, &im.seg->info);
      XSync(d_, False);
    }
    im.x->data = nullptr;  // ours, not Xlib's
    XDestroyImage(im.x);
    im = Image{};
  }

  void dropImages(Win& w) {
    dropImage(w.surface);
    dropImage(w.composed);
  }

  /* A shared image of a size, attached on the server; false when the
   * server cannot attach it (a server on another machine), and then no
   * other is tried. The segment is marked for removal as soon as both
   * sides are attached, so that it goes with the last of them, even when
   * the program ends without letting it go. */
  bool makeShared(Image& im, int width, int height) {
    // The image keeps a pointer to the segment's record, which lives as
    // long as the image holds the segment.
    auto seg = std::make_shared<Segment>();
    XImage* x = XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &seg->info,
                                static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (x == nullptr) return false;
    if (x->bytes_per_line == width * 4)
      seg->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(x->bytes_per_line) * static_cast<size_t>(height),
                               IPC_CREAT | 0600);
    if (seg->info.shmid >= 0) {
      void* at = shmat(seg->info.shmid, nullptr, 0);
      if (at != reinterpret_cast<void*>(-1)) seg->info.shmaddr = static_cast<char*>(at);
    }
    bool attached = false;
    if (seg->info.shmaddr != nullptr) {
      seg->info.readOnly = False;
      XSync(d_, False);
      g_xErrors = 0;
      g_quietErrors = true;
      attached = XShmAttach(d_, &seg->info) && (XSync(d_, False), g_xErrors == 0);
      g_quietErrors = false;
      if (!attached) {
        fprintf(stderr, "windows: the X server cannot attach shared memory; images are sent instead\n");
        shm_ = false;
        platint::shareLargeBitmaps(false);
      }
    }
    if (seg->info.shmid >= 0) shmctl(seg->info.shmid, IPC_RMID, nullptr);
    if (!attached) {
      XDestroyImage(x);
      return false;
    }
    x->data = seg->info.shmaddr;
    im.x = x;
    im.seg = std::move(seg);
    im.width = width;
    im.height = height;
    return true;
  }

  /* The image the composed rectangles are laid into: shared when the
   * server takes it, else in this process. */
  bool ensureComposed(Win& w, int width, int height) {
    Image& im = w.composed;
    if (im.x != nullptr && im.width == width && im.height == height) return true;
    dropImage(im);
    if (shm_ && makeShared(im, width, height)) return true;
    im.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    im.x = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(im.pixels.data()),
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (im.x == nullptr) {
      im = Image{};
      return false;
    }
    im.width = width;
    im.height = height;
    return true;
  }

  /* The top-level window's own surface kept in a shared segment, so that
   * what it painted is put on screen without a copy; false when the server
   * takes no shared memory or the window has no surface of this size. */
  bool ensureSurface(HWND h, Win& w, int width, int height) {
    Image& im = w.surface;
    if (im.x == nullptr || im.width != width || im.height != height) {
      dropImage(im);
      if (!shm_ || !makeShared(im, width, height)) return false;
    }
    // Moved in once (a new surface after a resize); after that a check.
    return platint::lendWindowSurface(h, reinterpret_cast<uint32_t*>(im.x->data), width, height, im.seg);
  }

  /* True when a shown child of the window lies over part of the rectangle
   * (client coordinates): then the rectangle is composed. */
  static bool childOver(HWND window, const RECT& r) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    for (HWND c : childrenOf(s, window)) {
      Window* w = find(s, c);
      if (w == nullptr || !w->visible || w->destroying) continue;
      if (w->rect.left < r.right && r.left < w->rect.right && w->rect.top < r.bottom && r.top < w->rect.bottom)
        return true;
    }
    return false;
  }

  /* A bitmap in a shared segment attached on the server, for windows whose
   * copy from it is deferred; x is null when the server could not attach
   * it (then it is not tried again). */
  struct SharedBitmap {
    std::weak_ptr<void> keeper;  // gone: the bitmap is, and the segment goes
    XShmSegmentInfo info{};
    XImage* x = nullptr;
    int width = 0, height = 0;
  };

  void dropBitmap(SharedBitmap& b) {
    if (b.x == nullptr) return;
    XShmDetach(d_, &b.info);
    b.x->data = nullptr;  // the bitmap's, not Xlib's
    XDestroyImage(b.x);
    b.x = nullptr;
  }

  /* Lets go of the segments of bitmaps that are gone. */
  void pruneBitmaps() {
    for (auto it = bitmaps_.begin(); it != bitmaps_.end();) {
      if (!it->second.keeper.expired()) {
        ++it;
        continue;
      }
      dropBitmap(it->second);
      it = bitmaps_.erase(it);
    }
  }

  /* The image of a deferred copy's bitmap, attached on first use. */
  XImage* bitmapImage(const platint::DeferredSource& src) {
    auto it = bitmaps_.find(src.segment);
    const char* memory = reinterpret_cast<const char*>(src.memory);
    if (it != bitmaps_.end() && (it->second.keeper.expired() || it->second.width != src.width ||
                                 it->second.height != src.height || it->second.info.shmaddr != memory)) {
      dropBitmap(it->second);
      bitmaps_.erase(it);
      it = bitmaps_.end();
    }
    if (it != bitmaps_.end()) return it->second.x;
    SharedBitmap& b = bitmaps_[src.segment];  // a node of its own: the image keeps &b.info
    b.keeper = src.keeper;
    b.width = src.width;
    b.height = src.height;
    b.info.shmid = src.segment;
    b.info.shmaddr = const_cast<char*>(memory);
    b.info.readOnly = True;
    XImage* x = XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &b.info,
                                static_cast<unsigned>(src.width), static_cast<unsigned>(src.height));
    if (x == nullptr) return nullptr;
    if (x->bytes_per_line != src.width * 4) {
      XDestroyImage(x);
      return nullptr;
    }
    XSync(d_, False);
    g_xErrors = 0;
    g_quietErrors = true;
    const bool attached = XShmAttach(d_, &b.info) && (XSync(d_, False), g_xErrors == 0);
    g_quietErrors = false;
    if (!attached) {
      XDestroyImage(x);
      return nullptr;
    }
    x->data = b.info.shmaddr;
    b.x = x;
    return x;
  }

  /* Puts part of a window straight from the bitmap its copy is deferred
   * from; false when the bitmap cannot be put (then the copy is done and
   * the window's surface put). keep holds the bitmap until the server has
   * read it. */
  bool putDeferred(HWND h, const Win& w, const RECT& part, int top, std::vector<std::shared_ptr<void>>& keep) {
    platint::DeferredSource src;
    if (!platint::deferredSource(h, part, src)) return false;
    XImage* x = bitmapImage(src);
    if (x == nullptr) return false;
    XShmPutImage(d_, w.xid, gc_, x, src.x, src.y, part.left, part.top + top,
                 static_cast<unsigned>(part.right - part.left), static_cast<unsigned>(part.bottom - part.top), False);
    keep.push_back(std::move(src.keeper));
    return true;
  }

  void putImage(const Win& w, const Image& im, int x, int y, int top, unsigned cw, unsigned ch) {
    if (im.seg) XShmPutImage(d_, w.xid, gc_, im.x, x, y, x, y + top, cw, ch, False);
    else XPutImage(d_, w.xid, gc_, im.x, x, y, x, y + top, cw, ch);
  }

  /* Puts the rectangles painted since the last time on screen: straight
   * from the window's surface where no child lies over them, else composed
   * with the children first. */
  void present() {
    presenting_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{presenting_};
    bool put = false;
    pruneBitmaps();
    std::vector<std::shared_ptr<void>> keep;  // bitmaps put from, until the server read them
    for (auto& [h, w] : wins_) {
      if (w.barDirty && IsWindowVisible(h)) {
        drawBar(h, w);
        put = true;
      }
      if (w.dirty.empty()) continue;
      RECT client{};
      if (!IsWindowVisible(h) || !GetClientRect(h, &client) || client.right <= 0 || client.bottom <= 0) {
        w.dirty.clear();
        continue;
      }
      const int width = client.right, height = client.bottom;
      // The client area sits below the menu bar.
      const int top = menuBarOf(h);
      for (const RECT& r : w.dirty) {
        const int x0 = std::max<LONG>(r.left, 0), y0 = std::max<LONG>(r.top, 0);
        const int x1 = std::min<LONG>(r.right, width), y1 = std::min<LONG>(r.bottom, height);
        if (x0 >= x1 || y0 >= y1) continue;
        const RECT part{x0, y0, x1, y1};
        const unsigned cw = static_cast<unsigned>(x1 - x0), ch = static_cast<unsigned>(y1 - y0);
        if (!childOver(h, part) && ensureSurface(h, w, width, height)) {
          if (!putDeferred(h, w, part, top, keep)) putImage(w, w.surface, x0, y0, top, cw, ch);
        } else {
          if (!ensureComposed(w, width, height)) continue;
          composeRect(h, POINT{0, 0}, part, reinterpret_cast<uint32_t*>(w.composed.x->data), width, 0);
          putImage(w, w.composed, x0, y0, top, cw, ch);
        }
        put = true;
      }
      w.dirty.clear();
    }
    // A shared image is read by the server before it is written again, and
    // what was put is on screen before anyone looks: one round trip.
    if (put) XSync(d_, False);
  }

  /* Lays the part inside clip of a window's surface and of those of its
   * shown children (bottom of the z-order first) into the image, the
   * window's client area at an offset: only the rectangles to be put on
   * screen are copied, as the headless capture composes the whole. */
  void composeRect(HWND window, POINT at, RECT clip, uint32_t* out, int stride, int depth) {
    if (depth > kMaxChildDepth) return;
    RECT client{};
    if (!GetClientRect(window, &client)) return;
    const RECT r{std::max<LONG>(clip.left, at.x), std::max<LONG>(clip.top, at.y),
                 std::min<LONG>(clip.right, at.x + client.right), std::min<LONG>(clip.bottom, at.y + client.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
      // Only the window's scroll bars may lie in the clip.
      composeWindowScrollBars(window, at, clip, out, stride);
      return;
    }
    HDC src = GetDC(window);
    if (src == nullptr) return;
    int sw = 0, sh = 0;
    const uint32_t* px = plat_DcPixels(src, &sw, &sh);
    // The surface may be smaller than the client area for a moment: only
    // what it holds is copied.
    const LONG right = std::min<LONG>(r.right, at.x + sw), bottom = std::min<LONG>(r.bottom, at.y + sh);
    if (px != nullptr && r.left < right)
      for (LONG y = r.top; y < bottom; ++y)
        memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(r.left),
                    px + static_cast<size_t>(y - at.y) * static_cast<size_t>(sw) + static_cast<size_t>(r.left - at.x),
                    sizeof(uint32_t) * static_cast<size_t>(right - r.left));
    ReleaseDC(window, src);
    // The window's own scroll bars lie next to its client area, inside the
    // parent's part of the picture.
    composeWindowScrollBars(window, at, clip, out, stride);
    std::vector<std::pair<HWND, RECT>> kids;
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      std::vector<HWND> order = childrenOf(s, window);
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* w = find(s, *it);
        if (w != nullptr && w->visible && !w->destroying) kids.emplace_back(*it, w->rect);
      }
    }
    for (auto& [h, rect] : kids) composeRect(h, POINT{at.x + rect.left, at.y + rect.top}, r, out, stride, depth + 1);
  }

  HWND windowOf(::Window xid) const {
    auto it = byXid_.find(xid);
    return it == byXid_.end() ? nullptr : it->second;
  }

  static WPARAM mouseFlags(unsigned state) {
    WPARAM k = 0;
    if (state & Button1Mask) k |= MK_LBUTTON;
    if (state & Button2Mask) k |= MK_MBUTTON;
    if (state & Button3Mask) k |= MK_RBUTTON;
    if (state & ShiftMask) k |= MK_SHIFT;
    if (state & ControlMask) k |= MK_CONTROL;
    return k;
  }

  /* The window keys go to: the focus when it is in this top-level window. */
  static HWND keyTarget(HWND top) {
    HWND f = GetFocus();
    if (f != nullptr && topLevelWindow(f, nullptr) == top) return f;
    return top;
  }

  bool handle(XEvent& e) {
    if (clipboard_.handle(e)) return false;
    HWND h = windowOf(e.xany.window);
    if (h == nullptr || !IsWindow(h)) return false;
    switch (e.type) {
      case Expose: {
        const int top = menuBarOf(h);
        auto it = wins_.find(h);
        if (e.xexpose.y < top && it != wins_.end()) it->second.barDirty = true;
        const RECT r{e.xexpose.x, e.xexpose.y - top, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height - top};
        if (r.bottom > 0) InvalidateRect(h, &r, FALSE);
        return true;
      }
      case ConfigureNotify: {
        RECT now{};
        GetWindowRect(h, &now);
        int x = e.xconfigure.x, y = e.xconfigure.y;
        if (!e.xconfigure.send_event) {
          // Relative to a window manager's frame: ask where it is on the screen.
          ::Window child;
          XTranslateCoordinates(d_, e.xconfigure.window, RootWindow(d_, screen_), 0, 0, &x, &y, &child);
        }
        if (x == now.left && y == now.top && e.xconfigure.width == now.right - now.left &&
            e.xconfigure.height == now.bottom - now.top)
          return false;
        FromBackend from;
        SetWindowPos(h, nullptr, x, y, e.xconfigure.width, e.xconfigure.height, SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
      }
      case ReparentNotify:
        // A window manager put its frame round the window: its decoration.
        setDecoration(h, decorationOf(e.xreparent.window));
        return true;
      case ButtonPress:
      case ButtonRelease: return button(h, e.xbutton);
      case MotionNotify: {
        // Only the last of a run of moves counts. The run ends at the first
        // other event: a move taken from beyond a press or a release would
        // come before it, and a drag queued while the program was busy
        // would reach the window as a click at its start and a release at
        // its end, without the moves between.
        XEvent next;
        while (XEventsQueued(d_, QueuedAfterReading) > 0) {
          XPeekEvent(d_, &next);
          if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
          XNextEvent(d_, &e);
        }
        return queueScreenMouseInput(h, e.xmotion.x, e.xmotion.y - menuBarOf(h), WM_MOUSEMOVE, mouseFlags(e.xmotion.state));
      }
      case KeyPress:
      case KeyRelease: return key(h, e.xkey);
      case FocusIn: {
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) return false;
        FromBackend from;
        SetActiveWindow(h);
        HWND f = GetFocus();
        if (f == nullptr || topLevelWindow(f, nullptr) != h) SetFocus(h);
        return true;
      }
      case FocusOut: {
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior || e.xfocus.mode == NotifyGrab)
          return false;
        FromBackend from;
        HWND f = GetFocus();
        if (f != nullptr && topLevelWindow(f, nullptr) == h) SetFocus(nullptr);
        if (GetActiveWindow() == h) SetActiveWindow(nullptr);
        return true;
      }
      case PropertyNotify: {
        if (e.xproperty.atom == netFrameExtents_) {
          setDecoration(h, decorationOf(e.xproperty.window));
          return true;
        }
        if (e.xproperty.atom != wmState_ && e.xproperty.atom != netWmState_) return false;
        auto it = wins_.find(h);
        return it != wins_.end() && stateChanged(h, it->second);
      }
      case ClientMessage:
        if (e.xclient.message_type == wmProtocols_ && e.xclient.format == 32 &&
            static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_) {
          PostMessage(h, WM_CLOSE, 0, 0);
          return true;
        }
        return false;
      default: return false;
    }
  }

  bool button(HWND h, const XButtonEvent& b) {
    const bool down = b.type == ButtonPress;
    const int top = menuBarOf(h);
    if (b.y < top) {
      // A click on a title of the menu bar opens it, as Windows does
      // through the window's system command.
      auto it = wins_.find(h);
      if (!down || b.button != Button1 || it == wins_.end()) return false;
      const int index = titleAt(it->second, b.x);
      return index >= 0 && PostMessage(h, WM_SYSCOMMAND, SC_MOUSEMENU, index);
    }
    if (b.button == Button4 || b.button == Button5) {
      if (!down) return false;
      const int delta = b.button == Button4 ? kWheelDelta : -kWheelDelta;
      const WPARAM w = (mouseFlags(b.state) & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
      return queueWheelInput(h, keyTarget(h), w, POINT{b.x_root, b.y_root});
    }
    // The second press of a button soon after the first and near it is a
    // double click (the windows whose class does not ask for them have it
    // as a press).
    bool twice = false;
    if (down) {
      twice = b.button == lastPress_.button && b.window == lastPress_.window &&
              b.time - lastPress_.time <= kDoubleClickMs && std::abs(b.x_root - lastPress_.x) <= kDoubleClickSlop &&
              std::abs(b.y_root - lastPress_.y) <= kDoubleClickSlop;
      lastPress_ = twice ? Press{} : Press{b.button, b.window, b.time, b.x_root, b.y_root};
    }
    UINT message;
    WPARAM flag;
    switch (b.button) {
      case Button1: message = down ? (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP; flag = MK_LBUTTON; break;
      case Button2: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; flag = MK_MBUTTON; break;
      case Button3: message = down ? (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP; flag = MK_RBUTTON; break;
      default: return false;
    }
    // The state is the one before the event: the button's own bit changes.
    WPARAM k = mouseFlags(b.state);
    k = down ? (k | flag) : (k & ~flag);
    return queueScreenMouseInput(h, b.x, b.y - top, message, k);
  }

  bool key(HWND h, XKeyEvent& k) {
    const bool down = k.type == KeyPress;
    char text[8] = "";
    KeySym sym = NoSymbol;
    const int n = XLookupString(&k, text, sizeof text, &sym, nullptr);
    const KeySym base = XLookupKeysym(&k, 0);
    UINT vk = virtualKeyOf(base);
    if (vk == 0) vk = virtualKeyOf(sym);
    const unsigned char c = n == 1 ? static_cast<unsigned char>(text[0]) : 0;
    const bool latin1 = sym >= 0x20 && sym <= 0xFF;
    if (vk == 0 && !latin1) return false;
    const bool alt = (k.state & Mod1Mask) != 0 && vk != VK_MENU;
    HWND target = keyTarget(h);
    if (vk == 0) {
      // A character without a key of its own: it travels with a packet key.
      queueKeyInput(target, kVkPacket, down, alt);
      if (down) queueCharInput(target, c != 0 ? c : static_cast<unsigned char>(sym), alt);
      return true;
    }
    queueKeyInput(target, vk, down, alt);
    // Characters TranslateMessage does not make from the key come here.
    if (down && latin1 && !translatedKey(vk) && c >= 0x20 && !(k.state & ControlMask)) queueCharInput(target, c, alt);
    return true;
  }

  unsigned long pixelOf(COLORREF c) const {
    return (static_cast<unsigned long>(GetRValue(c)) << 16) | (static_cast<unsigned long>(GetGValue(c)) << 8) | GetBValue(c);
  }

  static int buttonAt(const BoxPicture& b, int x, int y) {
    for (size_t i = 0; i < b.buttons.size(); ++i) {
      const RECT& r = b.buttons[i];
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
    }
    return -1;
  }

  /* Puts a box's picture into its X window. */
  void putPicture(::Window xid, BoxPicture& box) {
    XImage* im = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                              reinterpret_cast<char*>(box.pixels.data()), static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), 32, box.width * 4);
    if (im == nullptr) return;
    XPutImage(d_, xid, gc_, im, 0, 0, 0, 0, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
    im->data = nullptr;  // ours, not Xlib's
    XDestroyImage(im);
    XFlush(d_);
  }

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

std::unique_ptr<Backend> makeX11(std::string* why) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    const char* name = getenv("DISPLAY");
    *why = std::string("cannot open display ") + (name != nullptr ? name : "(none)");
    return nullptr;
  }
  const int depth = DefaultDepth(d, DefaultScreen(d));
  Visual* v = DefaultVisual(d, DefaultScreen(d));
  if (depth < 24 || v->c_class != TrueColor || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF ||
      ImageByteOrder(d) != LSBFirst) {
    *why = "the screen is not 24-bit true colour";
    XCloseDisplay(d);
    return nullptr;
  }
  return std::make_unique<X11>(d);
}

[[maybe_unused]] const bool g_registered = registerBackend("x11", makeX11);

}  // namespace

}  // namespace platwin
