/* The caption strip of a child window with a caption (an MDI document
 * window that is not maximised), on a screen that shows one: a strip
 * above the client area with the window's title, in the active caption's
 * colours while the window is its MDI client's active child (or holds the
 * focus), else in the inactive ones. It is non-client area: the client
 * area and its origin lie below it, a press on it activates the window
 * and a drag moves the window inside its parent. Headless screens show no
 * caption strips, as they show no menu bars. */
#include <algorithm>
#include <cstring>

#include "backend.h"
#include "winstate.h"

using namespace platwin;

namespace {

constexpr int kCaptionFontPoints = 8;
constexpr char kCaptionFontFace[] = "Liberation Sans";
constexpr int kCaptionTextIndent = 4;  // the title's room from the strip's left edge

/* The caption in a drag: the window, where the press took it (in its
 * parent's client coordinates, relative to the window's top left). */
struct CaptionDrag {
  HWND window = nullptr;
  POINT grab{0, 0};
};
CaptionDrag& drag() {
  static CaptionDrag d;
  return d;
}

bool activeCaption(State& s, const Window& w, HWND h) {
  if (Window* p = find(s, w.parent); p != nullptr && p->mdi) return p->mdi->active == h;
  return s.focus != nullptr && isDescendant(s, s.focus, h);
}

HFONT captionFont(HDC dc) {
  LOGFONT lf{};
  lf.lfHeight = -static_cast<LONG>((int64_t{kCaptionFontPoints} * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
  lf.lfWeight = FW_BOLD;
  std::copy(std::begin(kCaptionFontFace), std::end(kCaptionFontFace), lf.lfFaceName);
  return CreateFontIndirect(&lf);
}

}  // namespace

namespace platwin {

int captionStrip(const Window& w) {
  if (!(w.style & WS_CHILD) || (w.style & WS_CAPTION) != WS_CAPTION || w.zoomed || w.iconic) return 0;
  // Never more than the window holds.
  return static_cast<int>(std::clamp<LONG>(backend().captionHeight(), 0, std::max<LONG>(w.rect.bottom - w.rect.top, 0)));
}

int captionOf(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w != nullptr ? captionStrip(*w) : 0;
}

void captionChanged(HWND window) {
  int height = 0, width = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || w->destroying || !showing(s, window)) return;
    height = captionStrip(*w);
    width = w->rect.right - w->rect.left;
  }
  // The strip lies above the client area: negative client coordinates.
  if (height > 0 && width > 0) backend().painted(window, RECT{0, -height, width, 0});
}

void drawWindowCaption(HDC dc, HWND window, POINT at) {
  std::string title;
  RECT strip{};
  bool active = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return;
    const int height = captionStrip(*w);
    if (height <= 0) return;
    strip = RECT{at.x, at.y - height, at.x + (w->rect.right - w->rect.left), at.y};
    title = w->title;
    active = activeCaption(s, *w, window);
  }
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
  FillRect(dc, &strip, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  HFONT font = captionFont(dc);
  SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text{strip.left + kCaptionTextIndent, strip.top, strip.right, strip.bottom};
  DrawText(dc, title.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  RestoreDC(dc, saved);
  if (font != nullptr) DeleteObject(font);
}

void composeWindowCaption(HWND window, POINT at, RECT clip, uint32_t* out, int stride) {
  RECT strip{};
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return;
    const int height = captionStrip(*w);
    if (height <= 0) return;
    strip = RECT{at.x, at.y - height, at.x + (w->rect.right - w->rect.left), at.y};
  }
  // The part of the strip inside the clip, drawn into a bitmap of its own
  // size and copied.
  const RECT on{std::max(strip.left, clip.left), std::max(strip.top, clip.top), std::min(strip.right, clip.right),
                std::min(strip.bottom, clip.bottom)};
  if (on.left >= on.right || on.top >= on.bottom) return;
  composeNonClientPart(window, at, on, out, stride, drawWindowCaption);
}

bool windowCaptionMouse(const MSG& msg) {
  if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST || msg.message == WM_MOUSEWHEEL) return false;
  CaptionDrag& d = drag();
  if (d.window != nullptr && msg.hwnd == d.window) {
    // The drag follows the mouse until the button is let go.
    if (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_LBUTTON)) {
      POINT to{msg.pt.x, msg.pt.y};
      HWND parent = GetParent(d.window);
      if (parent != nullptr) ScreenToClient(parent, &to);
      SetWindowPos(d.window, nullptr, to.x - d.grab.x, to.y - d.grab.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (msg.message == WM_LBUTTONUP || msg.message == WM_MOUSEMOVE) {
      d = CaptionDrag{};
      ReleaseCapture();
    }
    return true;
  }
  const POINT at{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
  HWND parent = nullptr;
  bool mdi = false;
  POINT grab{0, 0};
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, msg.hwnd);
    if (w == nullptr || s.capture == msg.hwnd) return false;
    const int height = captionStrip(*w);
    if (height <= 0 || at.y >= 0 || at.y < -height || at.x < 0 || at.x >= w->rect.right - w->rect.left) return false;
    if (msg.message != WM_LBUTTONDOWN && msg.message != WM_LBUTTONDBLCLK) return true;
    parent = w->parent;
    Window* p = find(s, parent);
    mdi = p != nullptr && p->mdi != nullptr;
    grab = POINT{at.x, at.y + height};
  }
  // A press on the caption: as Windows tells it, then the window is
  // activated (an MDI child through its client) and taken for a drag.
  SendMessage(msg.hwnd, WM_NCLBUTTONDOWN, kHitCaption, MAKELPARAM(static_cast<WORD>(msg.pt.x), static_cast<WORD>(msg.pt.y)));
  if (!IsWindow(msg.hwnd)) return true;
  if (mdi) {
    SendMessage(parent, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(msg.hwnd), 0);
  } else {
    BringWindowToTop(msg.hwnd);
    SetFocus(msg.hwnd);
  }
  if (msg.message == WM_LBUTTONDOWN && IsWindow(msg.hwnd)) {
    d.window = msg.hwnd;
    d.grab = grab;
    SetCapture(msg.hwnd);
  }
  return true;
}

void captionWindowGone(HWND window) {
  if (drag().window == window) drag() = CaptionDrag{};
}

}  // namespace platwin
