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
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "x11backend.h"

namespace platwin {

// While an attachment is tried, or an atom of another program is named,
// errors are counted instead of logged.
bool g_quietErrors = false;

}  // namespace platwin

namespace platwin::x11 {

int g_xErrors = 0;

namespace {

int onIoError(Display* d) {
  fprintf(stderr, "windows: the connection to the X server %s was lost; ending\n", DisplayString(d));
  fflush(stderr);
  _exit(kDisplayLostStatus);
}

int onError(Display* d, XErrorEvent* e) {
  ++g_xErrors;
  if (g_quietErrors) return 0;
  char text[256] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  fprintf(stderr, "windows: X error %s (request %u)\n", text, static_cast<unsigned>(e->request_code));
  return 0;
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

}  // namespace

X11::X11(Display* d) : d_(d), clipboard_(d) {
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

X11::~X11() {
  platint::shareLargeBitmaps(false);
  for (auto& [h, w] : wins_) dropImages(w);
  for (auto& [id, b] : bitmaps_) dropBitmap(b);
  for (auto& [h, c] : customCursors_) XFreeCursor(d_, c);
  if (font_ != nullptr) XFreeFontInfo(nullptr, font_, 1);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void X11::shown(HWND top, bool visible, bool iconic, bool zoomed) {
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

void X11::placed(HWND top, const RECT& r) {
  auto it = wins_.find(top);
  if (it == wins_.end()) return;
  XMoveResizeWindow(d_, it->second.xid, r.left, r.top, static_cast<unsigned>(std::max<LONG>(r.right - r.left, 1)),
                    static_cast<unsigned>(std::max<LONG>(r.bottom - r.top, 1)));
  XFlush(d_);
}

void X11::titled(HWND top, const std::string& title) {
  auto it = wins_.find(top);
  if (it != wins_.end()) setTitle(it->second.xid, title);
}

void X11::gone(HWND top) {
  auto it = wins_.find(top);
  if (it == wins_.end()) return;
  dropImages(it->second);
  byXid_.erase(it->second.xid);
  XDestroyWindow(d_, it->second.xid);
  XFlush(d_);
  wins_.erase(it);
}

void X11::clipboardOwned() {
  clipboard_.owned();
  static bool handing = (atexit(handOverAtExit), true);
  (void)handing;
}

// At exit a running clipboard manager is given what the clipboard holds.
void X11::handOverAtExit() {
  if (auto* x = dynamic_cast<X11*>(&backend())) x->clipboard_.handOver();
}

void X11::cursor(HCURSOR c) {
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
Cursor X11::customCursor(HCURSOR c) {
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
bool X11::readBits(HBITMAP b, int width, int height, std::vector<uint32_t>& out) {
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

bool X11::pump() {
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

bool X11::wait(int timeoutMs) {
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

void X11::wake() {
  const uint64_t one = 1;
  if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
    // Full: the loop wakes anyway.
  }
}

uintptr_t X11::nativeHandle(HWND top) const {
  auto it = wins_.find(top);
  return it == wins_.end() ? 0 : static_cast<uintptr_t>(it->second.xid);
}

/* The work area of the first desktop the window manager names in
 * _NET_WORKAREA (x, y, width, height), when it names one. */
void X11::readWorkArea() {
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
RECT X11::decorationOf(::Window xid) {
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
void X11::askMaximised(::Window xid, bool zoomed) {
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
void X11::readWmState(::Window xid, bool& iconic, bool& zoomed) {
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
bool X11::stateChanged(HWND h, Win& w) {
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

std::map<HWND, X11::Win>::iterator X11::make(HWND top) {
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
void X11::keepOwnedAbove(HWND owner, ::Window ownerXid, int depth) {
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
void X11::setTitle(::Window xid, const std::string& title) {
  XStoreName(d_, xid, latin1(title).c_str());
  XChangeProperty(d_, xid, netWmName_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

HWND X11::windowOf(::Window xid) const {
  auto it = byXid_.find(xid);
  return it == byXid_.end() ? nullptr : it->second;
}

WPARAM X11::mouseFlags(unsigned state) {
  WPARAM k = 0;
  if (state & Button1Mask) k |= MK_LBUTTON;
  if (state & Button2Mask) k |= MK_MBUTTON;
  if (state & Button3Mask) k |= MK_RBUTTON;
  if (state & ShiftMask) k |= MK_SHIFT;
  if (state & ControlMask) k |= MK_CONTROL;
  return k;
}

/* The window keys go to: the focus when it is in this top-level window. */
HWND X11::keyTarget(HWND top) {
  HWND f = GetFocus();
  if (f != nullptr && topLevelWindow(f, nullptr) == top) return f;
  return top;
}

bool X11::handle(XEvent& e) {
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

bool X11::button(HWND h, const XButtonEvent& b) {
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

bool X11::key(HWND h, XKeyEvent& k) {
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

namespace {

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

}  // namespace platwin::x11
