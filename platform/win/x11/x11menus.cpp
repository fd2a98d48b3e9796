/* Message boxes, pop-up menus and the menu bar strip of the X11 back end:
 * each box and menu is a window of the server's own, followed in a loop of
 * its events until it closes; the bar is drawn above a window's client
 * area. */
#include <X11/keysym.h>
#include <ctype.h>

#include "x11backend.h"

namespace platwin::x11 {

namespace {

/* The events a message box or a pop-up menu takes while it is open: its
 * own, and the exposures of the other windows (what a window that closed
 * or moved uncovered is put on screen again at once). */
Bool ownOrExposed(Display*, XEvent* ev, XPointer w) {
  return ev->xany.window == *reinterpret_cast<::Window*>(w) || ev->type == Expose ? True : False;
}

}  // namespace

/* While a box or a menu is open the windows' procedures do not run: an
 * exposed part of a top-level window is put again from what the window
 * painted last, its menu bar drawn again. */
void X11::exposedMeanwhile(const XExposeEvent& x) {
  HWND h = windowOf(x.window);
  auto it = wins_.find(h);
  if (h == nullptr || it == wins_.end()) return;
  const int top = menuBarOf(h);
  if (x.y < top) it->second.barDirty = true;
  const RECT r{x.x, x.y - top, x.x + x.width, x.y + x.height - top};
  if (r.bottom > 0) it->second.dirty.push_back(r);
  if (x.count == 0) present();
}

int X11::messageBox(HWND owner, const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                    int defaultIndex, int escapeAnswer) {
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
    // The box's own events and the exposures; the other windows' wait.
    XIfEvent(d_, &e, ownOrExposed, reinterpret_cast<XPointer>(const_cast<::Window*>(&xid)));
    if (e.xany.window != xid) {
      exposedMeanwhile(e.xexpose);
      continue;
    }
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

int X11::popupMenu(const std::vector<MenuLine>& lines, int x, int y) {
  return trackPopup(lines, x, y, nullptr, -1, false, nullptr);
}

void X11::menuBarChanged(HWND top) {
  auto it = wins_.find(top);
  if (it == wins_.end()) return;
  it->second.barDirty = true;
  if (IsWindowVisible(top)) drawBar(top, it->second);
  XFlush(d_);
}

int X11::menuBarPopup(HWND top, int index, const std::vector<MenuLine>& lines, bool lightFirst, BarMove* move) {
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

/* Shows a pop-up at a point of the screen and follows the user until a
 * line is picked (its command) or the menu closes (0). Opened from the
 * menu bar of bar (title `title`), the arrow keys Left and Right and a
 * click on another title go on to that title (move). */
int X11::trackPopup(const std::vector<MenuLine>& lines, int x, int y, Win* bar, int title, bool lightFirst, BarMove* move) {
  if (lines.empty()) return 0;
  present();
  Popup p(lines);
  openPopup(p, x, y);
  if (lightFirst) stepPopup(p, 1);
  const int titles = bar != nullptr ? static_cast<int>(bar->titles.size()) : 0;
  int answer = -1;
  while (answer < 0) {
    XEvent e;
    XIfEvent(d_, &e, ownOrExposed, reinterpret_cast<XPointer>(&p.xid));
    if (e.xany.window != p.xid) {
      exposedMeanwhile(e.xexpose);
      continue;
    }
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
void X11::openPopup(Popup& p, int x, int y) {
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
int X11::popupLineAt(const Popup& p, int px, int py) {
  if (px < 0 || px >= p.width) return -1;
  for (size_t i = 0; i < p.lines.size(); ++i)
    if (py >= p.tops[i] && py < p.tops[i] + (p.lines[i].separator ? kMenuSeparator : kMenuLine))
      return p.lines[i].separator || !p.lines[i].enabled ? -1 : static_cast<int>(i);
  return -1;
}

void X11::drawPopup(const Popup& p) {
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
void X11::stepPopup(Popup& p, int dir) {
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
int X11::popupPress(const Popup& p, const XButtonEvent& b, Win* bar, int title, BarMove* move) {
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
int X11::popupKey(Popup& p, XKeyEvent& key, int title, int titles, BarMove* move) {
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
int X11::lineWithLetter(const std::vector<MenuLine>& lines, char c) {
  const int want = tolower(static_cast<unsigned char>(c));
  for (size_t i = 0; i < lines.size(); ++i) {
    const MenuLine& l = lines[i];
    if (l.separator || !l.enabled || l.underline < 0 || static_cast<size_t>(l.underline) >= l.text.size()) continue;
    if (tolower(static_cast<unsigned char>(l.text[static_cast<size_t>(l.underline)])) == want) return static_cast<int>(i);
  }
  return -1;
}

int X11::textWidth(const std::string& text) const {
  return font_ != nullptr ? XTextWidth(font_, text.c_str(), static_cast<int>(text.size()))
                          : static_cast<int>(text.size()) * 7;
}

/* A line's text (shown: in Latin-1) at a baseline, its letter underlined
 * in the colour set. */
void X11::drawLabel(::Window xid, int x, int base, const MenuLine& l, const std::string& shown) {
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
void X11::drawBar(HWND h, Win& w) {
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
int X11::titleAt(const Win& w, int x) {
  for (size_t i = 0; i < w.titles.size(); ++i)
    if (x >= w.titles[i].first && x < w.titles[i].second) return static_cast<int>(i);
  return -1;
}

unsigned long X11::pixelOf(COLORREF c) const {
  return (static_cast<unsigned long>(GetRValue(c)) << 16) | (static_cast<unsigned long>(GetGValue(c)) << 8) | GetBValue(c);
}

int X11::buttonAt(const BoxPicture& b, int x, int y) {
  for (size_t i = 0; i < b.buttons.size(); ++i) {
    const RECT& r = b.buttons[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

/* Puts a box's picture into its X window. */
void X11::putPicture(::Window xid, BoxPicture& box) {
  XImage* im = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                            reinterpret_cast<char*>(box.pixels.data()), static_cast<unsigned>(box.width),
                            static_cast<unsigned>(box.height), 32, box.width * 4);
  if (im == nullptr) return;
  XPutImage(d_, xid, gc_, im, 0, 0, 0, 0, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
  im->data = nullptr;  // ours, not Xlib's
  XDestroyImage(im);
  XFlush(d_);
}

}  // namespace platwin::x11
