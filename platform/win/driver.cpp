/* The headless driver: what a user at a screen would do, for tests and
 * automation runs. Clicks and keys join the input queue as a user's would
 * (so they come out of GetMessage after posted messages and move the
 * keyboard state as they are taken), a menu pick goes through
 * WM_INITMENU/WM_INITMENUPOPUP to WM_COMMAND, the loop runs until idle and
 * the virtual clock moves from timer to timer, and a window's pixels are
 * captured with its shown children laid over them. */
#include <stdio.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "backend.h"
#include "dlgstate.h"
#include "tarvexplat/commctrl.h"
#include "winstate.h"

using namespace platwin;

namespace {

// Bound on the messages one run until idle dispatches (a window that never
// validates itself asks for WM_PAINT for ever).
constexpr int kMaxIdleSteps = 100000;
// Bound on the timer stops of one advance.
constexpr int kMaxAdvanceStops = 1000000;
constexpr int kMaxDepth = 4096;

LPARAM clientPoint(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

WPARAM mouseKeys(State& s) {
  WPARAM k = 0;
  if (s.keys[VK_LBUTTON] & 0x80u) k |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON] & 0x80u) k |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON] & 0x80u) k |= MK_MBUTTON;
  if (s.keys[VK_SHIFT] & 0x80u) k |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80u) k |= MK_CONTROL;
  return k;
}

/* Queues mouse messages for a point of a window's client area: to the
 * capture, else to the deepest shown window under the point (among the
 * descendants of within, when given). */
bool queueMouse(HWND window, int x, int y, std::initializer_list<std::pair<UINT, WPARAM>> messages,
                HWND within = nullptr) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || !showing(s, window)) return false;
  POINT o = clientOrigin(s, window);
  POINT screen{o.x + x, o.y + y};
  HWND target = s.capture;
  if (target == nullptr) target = windowAt(s, screen, within);
  // Outside it (a move while a button the display holds for it is down):
  // the window under the point, as everywhere else.
  if (target == nullptr && within != nullptr) target = windowAt(s, screen);
  if (target == nullptr) target = window;
  POINT t = clientOrigin(s, target);
  const DWORD now = GetTickCount();
  // A double click reaches only windows whose class asks for them; the
  // others have a second press.
  const Window* w = find(s, target);
  const bool doubles = w != nullptr && (w->cls.style & CS_DBLCLKS) != 0;
  for (auto [message, buttons] : messages) {
    if (!doubles && message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
    if (!doubles && message == WM_RBUTTONDBLCLK) message = WM_RBUTTONDOWN;
    s.input.push_back(MSG{target, message, buttons, clientPoint(screen.x - t.x, screen.y - t.y), now, screen});
  }
  s.posted.notify_all();
  return true;
}

void queueKey(State& s, HWND target, UINT vk, bool down, bool alt) {
  // Alt makes system keys of everything it is held with; F10 is one alone.
  const bool system = alt || vk == VK_F10 || (vk == VK_MENU && down);
  const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  LPARAM l = 1;
  if (alt) l |= LPARAM{1} << 29;
  if (!down) l |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  s.input.push_back(MSG{target, message, vk, l, GetTickCount(), s.cursor});
}

}  // namespace

namespace platwin {

bool queueMouseInput(HWND window, int x, int y, UINT message, WPARAM buttons) {
  return queueMouse(window, x, y, {{message, buttons}});
}

bool queueScreenMouseInput(HWND top, int x, int y, UINT message, WPARAM buttons) {
  return queueMouse(top, x, y, {{message, buttons}}, top);
}

void queueKeyInput(HWND target, UINT virtualKey, bool down, bool alt) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  queueKey(s, target, virtualKey, down, alt);
  s.posted.notify_all();
}

bool queueWheelInput(HWND top, HWND focus, WPARAM w, POINT screen) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // The window under the pointer turns, as people expect of a wheel; the
  // focus when the pointer lies over none of this top-level window's.
  HWND under = top != nullptr ? windowAt(s, screen, top) : nullptr;
  const HWND target = under != nullptr ? under : focus;
  if (find(s, target) == nullptr) return false;
  s.input.push_back(MSG{target, WM_MOUSEWHEEL, w, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)),
                        GetTickCount(), screen});
  s.posted.notify_all();
  return true;
}

void queueCharInput(HWND target, unsigned char c, bool alt) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  LPARAM l = 1;
  if (alt) l |= LPARAM{1} << 29;
  s.input.push_back(MSG{target, alt ? static_cast<UINT>(WM_SYSCHAR) : static_cast<UINT>(WM_CHAR), c, l, GetTickCount(), s.cursor});
  s.posted.notify_all();
}

}  // namespace platwin

namespace {

/* The path from a menu bar to the item with a command: each pop-up on the
 * way with its position in its parent. */
bool pathTo(State& s, HMENU menu, UINT id, std::vector<std::pair<HMENU, int>>& path, int depth) {
  Menu* m = findMenu(s, menu);
  if (m == nullptr || depth > 64) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == id) return true;
    if (it.flags & MF_POPUP) {
      path.emplace_back(it.sub, static_cast<int>(i));
      if (pathTo(s, it.sub, id, path, depth + 1)) return true;
      path.pop_back();
    }
  }
  return false;
}

/* An enabled item with the command under enabled pop-ups. */
bool pickable(State& s, HMENU menu, UINT id, int depth) {
  Menu* m = findMenu(s, menu);
  if (m == nullptr || depth > 64) return false;
  for (const MenuItem& it : m->items) {
    if (it.flags & (MF_GRAYED | MF_DISABLED)) continue;
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == id) return true;
    if ((it.flags & MF_POPUP) && pickable(s, it.sub, id, depth + 1)) return true;
  }
  return false;
}

/* Lays a window's surface and those of its shown children (bottom of the
 * z-order first) into dest at an offset, inside a clip rectangle. */
void compose(HDC dest, HWND window, POINT at, RECT clip, int depth) {
  if (depth > kMaxDepth) return;
  RECT client;
  if (!GetClientRect(window, &client)) return;
  const RECT r{std::max<LONG>(clip.left, at.x), std::max<LONG>(clip.top, at.y),
               std::min<LONG>(clip.right, at.x + client.right), std::min<LONG>(clip.bottom, at.y + client.bottom)};
  // The window's own scroll bars lie next to its client area, inside the
  // parent's part of the picture.
  const auto bars = [&] {
    const int saved = SaveDC(dest);
    IntersectClipRect(dest, clip.left, clip.top, clip.right, clip.bottom);
    drawWindowScrollBars(dest, window, at);
    drawWindowCaption(dest, window, at);
    RestoreDC(dest, saved);
  };
  if (r.left >= r.right || r.top >= r.bottom) {
    bars();
    return;
  }
  HDC src = GetDC(window);
  if (src == nullptr) return;
  BitBlt(dest, r.left, r.top, r.right - r.left, r.bottom - r.top, src, r.left - at.x, r.top - at.y, SRCCOPY);
  ReleaseDC(window, src);
  bars();
  std::vector<std::pair<HWND, RECT>> kids;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    std::vector<HWND> order = childrenOf(s, window);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      Window* w = find(s, *it);
      // A child's client area lies below its caption strip.
      if (w->visible && !w->destroying)
        kids.emplace_back(*it, RECT{w->rect.left, w->rect.top + captionStrip(*w), w->rect.right, w->rect.bottom});
    }
  }
  for (auto& [h, rect] : kids) compose(dest, h, POINT{at.x + rect.left, at.y + rect.top}, r, depth + 1);
}

/* A memory context holding the captured window; the bitmap is given back
 * for the caller to delete after the context. */
HDC captureInto(HWND window, HBITMAP* bitmap) {
  RECT client;
  if (!IsWindow(window) || !GetClientRect(window, &client)) return nullptr;
  const int w = std::max<LONG>(client.right, 1), h = std::max<LONG>(client.bottom, 1);
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  if (bmp == nullptr || dc == nullptr) {
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  SelectObject(dc, bmp);
  compose(dc, window, POINT{0, 0}, RECT{0, 0, w, h}, 0);
  *bitmap = bmp;
  return dc;
}

template <class F>
int withCapture(HWND window, F f) {
  HBITMAP bmp = nullptr;
  HDC dc = captureInto(window, &bmp);
  if (dc == nullptr) return -1;
  int r = f(dc);
  DeleteDC(dc);
  DeleteObject(bmp);
  return r;
}

}  // namespace

extern "C" {

PLAT_API BOOL plat_DriverClick(HWND window, int x, int y, int button) {
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static constexpr WPARAM kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
  if (button < 0 || button > 2) return FALSE;
  WPARAM keys;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    keys = mouseKeys(s);
  }
  return queueMouse(window, x, y, {{kDown[button], keys | kFlag[button]}, {kUp[button], keys}}) ? TRUE : FALSE;
}

PLAT_API BOOL plat_DriverButton(HWND window, int x, int y, int button, BOOL down) {
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static constexpr WPARAM kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
  if (button < 0 || button > 2) return FALSE;
  WPARAM keys;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    keys = mouseKeys(s);
  }
  const UINT message = down ? kDown[button] : kUp[button];
  keys = down ? keys | kFlag[button] : keys & ~kFlag[button];
  return queueMouse(window, x, y, {{message, keys}}) ? TRUE : FALSE;
}

PLAT_API BOOL plat_DriverMouseMove(HWND window, int x, int y) {
  WPARAM keys;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    keys = mouseKeys(s);
  }
  return queueMouse(window, x, y, {{WM_MOUSEMOVE, keys}}) ? TRUE : FALSE;
}

PLAT_API BOOL plat_DriverKey(UINT virtualKey, UINT modifiers) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  HWND target = s.focus != nullptr ? s.focus : s.active;
  if (target == nullptr || find(s, target) == nullptr || virtualKey == 0 || virtualKey > 0xFE) return FALSE;
  const bool alt = (modifiers & PLAT_MOD_ALT) != 0;
  if (modifiers & PLAT_MOD_CONTROL) queueKey(s, target, VK_CONTROL, true, false);
  if (modifiers & PLAT_MOD_SHIFT) queueKey(s, target, VK_SHIFT, true, false);
  if (alt) queueKey(s, target, VK_MENU, true, true);
  queueKey(s, target, virtualKey, true, alt);
  queueKey(s, target, virtualKey, false, alt);
  // Alt let go after another key is a plain key release.
  if (alt) queueKey(s, target, VK_MENU, false, false);
  if (modifiers & PLAT_MOD_SHIFT) queueKey(s, target, VK_SHIFT, false, false);
  if (modifiers & PLAT_MOD_CONTROL) queueKey(s, target, VK_CONTROL, false, false);
  s.posted.notify_all();
  return TRUE;
}

PLAT_API BOOL plat_DriverType(const char* text) {
  if (text == nullptr) return FALSE;
  BOOL all = TRUE;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isdigit(c) || std::islower(c)) all &= plat_DriverKey(std::toupper(c), 0);
    else if (std::isupper(c)) all &= plat_DriverKey(c, PLAT_MOD_SHIFT);
    else if (c == ' ') all &= plat_DriverKey(VK_SPACE, 0);
    else if (c == '\n' || c == '\r') all &= plat_DriverKey(VK_RETURN, 0);
    else all = FALSE;  // no key gives it
  }
  return all;
}

PLAT_API BOOL plat_DriverClickControl(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  RECT r;
  if (control == nullptr || !GetClientRect(control, &r)) return FALSE;
  return plat_DriverClick(control, (r.right - r.left) / 2, (r.bottom - r.top) / 2, 0);
}

PLAT_API BOOL plat_DriverPickLine(HWND dialog, int id, int line, BOOL twice) {
  HWND box = GetDlgItem(dialog, id);
  if (box == nullptr) return FALSE;
  char cls[16] = {};
  GetClassName(box, cls, sizeof cls);
  if (strcasecmp(cls, "COMBOBOX") == 0) {
    // A combo box: a click on its button drops the list, then the line is
    // clicked there.
    if (line < 0 || line >= SendMessage(box, CB_GETCOUNT, 0, 0)) return FALSE;
    RECT r;
    GetClientRect(box, &r);
    if (!SendMessage(box, CB_GETDROPPEDSTATE, 0, 0)) {
      if (!plat_DriverClick(box, r.right - 6, r.bottom / 2, 0)) return FALSE;
      plat_DriverRunUntilIdle();
    }
    HWND list = nullptr;
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (Window* w = find(s, box)) list = w->combo ? w->combo->list : nullptr;
    }
    if (list == nullptr) return FALSE;
    box = list;
  } else if (strcasecmp(cls, "SysListView32") == 0) {
    // A report list: its row scrolled into view, then clicked.
    if (line < 0 || line >= SendMessage(box, LVM_GETITEMCOUNT, 0, 0)) return FALSE;
    SendMessage(box, LVM_ENSUREVISIBLE, static_cast<WPARAM>(line), 0);
    RECT r{};
    SendMessage(box, LVM_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&r));
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    if (!plat_DriverClick(box, x, y, 0)) return FALSE;
    if (!twice) return TRUE;
    return queueMouseInput(box, x, y, WM_LBUTTONDBLCLK, MK_LBUTTON) && queueMouseInput(box, x, y, WM_LBUTTONUP, 0)
               ? TRUE : FALSE;
  } else if (line < 0 || line >= SendMessage(box, LB_GETCOUNT, 0, 0)) {
    return FALSE;
  }
  // The user scrolls the line into view first.
  RECT r{};
  SendMessage(box, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&r));
  RECT client;
  GetClientRect(box, &client);
  if (r.top < client.top || r.bottom > client.bottom) {
    SendMessage(box, LB_SETTOPINDEX, static_cast<WPARAM>(line), 0);
    InvalidateRect(box, nullptr, TRUE);
    SendMessage(box, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&r));
  }
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  if (!plat_DriverClick(box, x, y, 0)) return FALSE;
  if (!twice) return TRUE;
  // The second click of a double click comes as WM_LBUTTONDBLCLK.
  return queueMouseInput(box, x, y, WM_LBUTTONDBLCLK, MK_LBUTTON) && queueMouseInput(box, x, y, WM_LBUTTONUP, 0)
             ? TRUE : FALSE;
}

PLAT_API BOOL plat_DriverCommand(HWND window, UINT id) {
  HMENU bar = GetMenu(window);
  std::vector<std::pair<HMENU, int>> path;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (bar == nullptr || !pathTo(s, bar, id, path, 0)) return FALSE;
  }
  SendMessage(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  for (auto [popup, index] : path)
    SendMessage(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(index, 0));
  {
    // The pop-ups may have been changed while they opened.
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!pickable(s, GetMenu(window), id, 0)) return FALSE;
  }
  return PostMessage(window, WM_COMMAND, MAKELPARAM(id, 0), 0);
}

PLAT_API int plat_DriverRunUntilIdle(void) {
  int dispatched = 0;
  for (; dispatched < kMaxIdleSteps; ++dispatched) {
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) return dispatched;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for the caller's own loop
      return -1;
    }
    // Inside a modal dialog its keys mean what they mean there.
    if (platwin::dialogTakes(&m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  fprintf(stderr, "driver: still busy after %d messages (a window that never validates?)\n", kMaxIdleSteps);
  return dispatched;
}

PLAT_API int plat_DriverAdvance(DWORD ms) {
  if (!platint::clockIsVirtual()) {
    fprintf(stderr, "driver: advance asked without the virtual clock; running until idle only\n");
    return plat_DriverRunUntilIdle();
  }
  const DWORD target = GetTickCount() + ms;
  int total = 0;
  for (int stop = 0; stop < kMaxAdvanceStops; ++stop) {
    const int n = plat_DriverRunUntilIdle();
    if (n < 0) return -1;
    total += n;
    DWORD due = 0;
    const DWORD now = GetTickCount();
    if (!platint::nextTimerDue(&due) || ticksAfter(due, target) > 0) break;
    if (ticksAfter(due, now) > 0) platint::clockMove(due - now);
  }
  const int32_t rest = ticksAfter(target, GetTickCount());
  if (rest > 0) platint::clockMove(static_cast<DWORD>(rest));
  const int n = plat_DriverRunUntilIdle();
  return n < 0 ? -1 : total + n;
}

PLAT_API HBITMAP plat_DriverCapture(HWND window) {
  HBITMAP bmp = nullptr;
  HDC dc = captureInto(window, &bmp);
  if (dc == nullptr) return nullptr;
  DeleteDC(dc);
  return bmp;
}

PLAT_API int plat_DriverCapturePixels(HWND window, uint32_t* out, int width, int height) {
  return withCapture(window, [&](HDC dc) {
    int w = 0, h = 0;
    const uint32_t* px = plat_DcPixels(dc, &w, &h);
    if (px == nullptr) return -1;
    if (out != nullptr && width == w && height == h) {
      std::memcpy(out, px, sizeof(uint32_t) * static_cast<size_t>(w) * static_cast<size_t>(h));
      return 0;
    }
    return -2;
  });
}

PLAT_API int plat_DriverCapturePng(HWND window, const char* path) {
  return withCapture(window, [&](HDC dc) { return plat_CaptureDcPng(dc, path); });
}

PLAT_API int plat_DriverCaptureBmp(HWND window, const char* path) {
  return withCapture(window, [&](HDC dc) { return plat_CaptureDcBmp(dc, path); });
}

}  // extern "C"
