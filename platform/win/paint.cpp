/* Painting of headless windows and the default window procedure. Each
 * window keeps the bounding rectangle of its update region and whether it
 * wants its background erased; BeginPaint hands out the window's context
 * clipped to that rectangle, erasing with the class background first, and
 * validates the window. WM_PAINT itself comes from the queue (queue.cpp). */
#include <algorithm>
#include <cctype>

#include "backend.h"
#include "winstate.h"

using namespace platwin;

namespace {

// Bounds the recursion of redrawTree; a window at depth 4096 is still handled, a deeper one is
// not.
constexpr int kMaxDepth = 4096;

// The right and bottom edges lie outside the rectangle, so equal edges already mean empty: {5, 0,
// 5, 10} holds no pixel.
bool emptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT clientOf(const Window& w) { return clientArea(w); }

// Rectangles that do not meet give crossed edges rather than zeros: {0, 0, 10, 10} with {20, 0,
// 30, 10} gives left 20 and right 10. Test the result with emptyRect before using it.
RECT intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Grows the update region by a rectangle in client coordinates, or by the whole client area when
// rect is null. The caller holds the state lock.
void addUpdate(Window& w, const RECT* rect, bool erase) {
  RECT r = clientOf(w);
  if (rect != nullptr) r = intersect(r, *rect);
  // Nothing of the rectangle lies in the client area, so neither the invalid flag nor the erase
  // flag is touched.
  if (emptyRect(r)) return;
  if (!w.invalid) {
    w.update = r;
    w.invalid = true;
  } else {
    // One rectangle stands for the whole region, so far corners pull in what lies between: {0, 0,
    // 10, 10} and {50, 50, 60, 60} become {0, 0, 60, 60}.
    w.update = RECT{std::min(w.update.left, r.left), std::min(w.update.top, r.top), std::max(w.update.right, r.right),
                    std::max(w.update.bottom, r.bottom)};
  }
  // The flag is set here but not cleared: a later call without erase keeps an erase that was asked
  // for earlier.
  if (erase) w.erase = true;
}

/* Takes a rectangle out of the update rectangle where what is left is
 * still a rectangle; a part inside it leaves the bounding box as it is. */
void removeUpdate(Window& w, const RECT* rect) {
  if (!w.invalid) return;
  if (rect == nullptr) {
    // The old rectangle stays in w.update, so readers must test invalid before they use it.
    w.invalid = w.erase = false;
    return;
  }
  RECT& u = w.update;
  const RECT& v = *rect;
  const bool coversX = v.left <= u.left && v.right >= u.right;
  const bool coversY = v.top <= u.top && v.bottom >= u.bottom;
  // The four edges can move only when the part spans the full width or the full height; otherwise
  // the rest would not be a rectangle.
  if (coversX && coversY) {
    w.invalid = w.erase = false;
  } else if (coversX) {
    // With an update of {0, 0, 100, 100}, validating {0, 0, 100, 40} leaves {0, 40, 100, 100}. A
    // band in the middle, from 40 to 60, touches neither edge and changes nothing.
    if (v.top <= u.top && v.bottom > u.top) u.top = v.bottom;
    else if (v.bottom >= u.bottom && v.top < u.bottom) u.bottom = v.top;
  } else if (coversY) {
    if (v.left <= u.left && v.right > u.left) u.left = v.right;
    else if (v.right >= u.right && v.left < u.right) u.right = v.left;
  }
  if (emptyRect(u)) w.invalid = w.erase = false;
}

// Marks a window, then its children if asked, and lists the windows to paint at once with parents
// before children. It sends nothing itself, because it runs under the state lock; RedrawWindow
// paints from the list afterwards.
void redrawTree(State& s, HWND h, const RECT* rect, UINT flags, int depth, std::vector<HWND>& update) {
  Window* w = find(s, h);
  if (w == nullptr || depth > kMaxDepth) return;
  if (flags & RDW_INVALIDATE) addUpdate(*w, rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) removeUpdate(*w, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) update.push_back(h);
  if (!(flags & RDW_ALLCHILDREN)) return;
  // The rectangle is in the parent's coordinates and means nothing to a child, so children are
  // marked whole.
  for (HWND c : childrenOf(s, h)) redrawTree(s, c, nullptr, flags, depth + 1, update);
}

}  // namespace

namespace platwin {

void invalidateAll(State& s, Window& w) { addUpdate(w, nullptr, true); }

}  // namespace platwin

namespace platint {

// An unknown handle answers false, like a class without CS_OWNDC.
bool windowOwnsDc(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w != nullptr && (w->cls.style & CS_OWNDC) != 0;
}

}  // namespace platint

extern "C" {

PLAT_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (platint::ipcIsRemote(window)) {
    bool ok = false;
    std::string bytes;
    if (rect != nullptr) {
      const int32_t v[4] = {rect->left, rect->top, rect->right, rect->bottom};
      // Four 32-bit values make the 16 bytes, in the order left, top, right, bottom. GetClientRect
      // unpacks its reply in the same layout.
      bytes.assign(reinterpret_cast<const char*>(v), 16);  // little-endian, as this machine
    }
    const intptr_t r = platint::ipcWindowCall(window, platipcOpInvalidate, erase ? 1 : 0, 0, &bytes, &ok);
    // True needs both a call that went through and a non-zero answer from the other process.
    return ok && r != 0 ? TRUE : FALSE;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (window == nullptr) {
    // The whole desktop: every window.
    for (auto& [id, w] : s.windows) addUpdate(*w, nullptr, erase != FALSE);
    return TRUE;
  }
  Window* w = find(s, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  addUpdate(*w, rect, erase != FALSE);
  return TRUE;
}

PLAT_API BOOL ValidateRect(HWND window, const RECT* rect) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A null rect validates the whole window and drops a pending erase as well.
  removeUpdate(*w, rect);
  return TRUE;
}

// Reports the update rectangle without validating it. The erase message goes out after the inner
// block has released the lock, and the answer is the state found before that message.
PLAT_API BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase) {
  bool sendErase = false;
  BOOL any;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return FALSE;
    any = w->invalid ? TRUE : FALSE;
    if (rect != nullptr) *rect = w->invalid ? w->update : RECT{0, 0, 0, 0};
    sendErase = any && erase && w->erase;
  }
  if (sendErase) {
    HDC dc = GetDC(window);
    RECT u;
    // Fetched again because the caller's rect may be null. Passing FALSE for erase keeps this
    // inner call from sending WM_ERASEBKGND in turn.
    GetUpdateRect(window, &u, FALSE);
    IntersectClipRect(dc, u.left, u.top, u.right, u.bottom);
    if (callProc(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0) {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      // Looked up again, since the window procedure may have destroyed the window. The flag is
      // cleared only if the procedure said it erased, so otherwise BeginPaint still asks for it.
      if (Window* w = find(s, window)) w->erase = false;
    }
    ReleaseDC(window, dc);
  }
  return any;
}

PLAT_API BOOL UpdateWindow(HWND window) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A clean or hidden window is a success with nothing to do; its update region, if any, is
    // kept.
    if (!w->invalid || !showing(s, window)) return TRUE;
  }
  // Calls the window procedure directly, past the queue, so painting is done when this returns.
  callProc(window, WM_PAINT, 0, 0);
  return TRUE;
}

PLAT_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
  RECT box;
  // A region counts only when no rectangle is given, and is reduced to its bounding box. The box
  // is declared outside because rect points to it until the end.
  if (rect == nullptr && region != nullptr && GetRgnBox(region, &box) != 0) rect = &box;
  std::vector<HWND> update;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (window != nullptr && find(s, window) == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window == nullptr) {
      for (HWND h : childrenOf(s, nullptr)) redrawTree(s, h, nullptr, flags | RDW_ALLCHILDREN, 0, update);
    } else {
      redrawTree(s, window, rect, flags, 0, update);
    }
  }
  // Runs without the lock taken above. UpdateWindow checks each window again, so one that an
  // earlier paint destroyed or validated is passed over.
  for (HWND h : update) UpdateWindow(h);
  return TRUE;
}

PLAT_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  RECT update{0, 0, 0, 0};
  bool erase = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->invalid) update = w->update;
    // Read before the flags are reset below, as the erase message can be sent only once the
    // context exists.
    erase = w->invalid && w->erase;
    // Validated before anything is drawn: a paint that invalidates again
    // gets another WM_PAINT.
    w->invalid = w->erase = false;
  }
  HDC dc = GetDC(window);
  if (dc == nullptr) return nullptr;
  // IntersectClipRect can only narrow, so clipping left in the context from earlier use has to go
  // first.
  SelectClipRgn(dc, nullptr);
  // For a window that was not invalid the rectangle is all zeros, which clips away all drawing.
  IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
  paint->hdc = dc;
  paint->rcPaint = update;
  // fErase tells the procedure that WM_ERASEBKGND left the background alone.
  if (erase) paint->fErase = callProc(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? TRUE : FALSE;
  return dc;
}

PLAT_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  // Undoes the clipping set by BeginPaint before the context is given back.
  SelectClipRgn(paint->hdc, nullptr);
  ReleaseDC(window, paint->hdc);
  // The backend is told last, when the drawing is finished, and gets the rectangle that was
  // painted.
  backend().painted(window, paint->rcPaint);
  return TRUE;
}

PLAT_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      // The name can be a small integer in place of a pointer; reading that as text would fail.
      if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) setWindowTitle(window, cs->lpszName);
      return TRUE;
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair erases and validates even though nothing is drawn. Without it the window would
      // stay invalid.
      if (BeginPaint(window, &ps) != nullptr) EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Window* win = find(s, window)) brush = win->cls.background;
      }
      // Zero reports that nothing was erased, which BeginPaint passes on as fErase.
      if (brush == nullptr) return 0;
      RECT r;
      GetClientRect(window, &r);
      // Fills the whole client area; the clipping of the context limits it to the update
      // rectangle.
      FillRect(reinterpret_cast<HDC>(w), &r, brush);
      return 1;
    }
    case WM_SETTEXT: return setWindowTitle(window, reinterpret_cast<const char*>(l));
    case WM_GETTEXT: return windowTitle(window, reinterpret_cast<char*>(l), static_cast<int>(w));
    case WM_GETTEXTLENGTH: return windowTitleLength(window);
    case WM_QUERYENDSESSION: return TRUE;
    case WM_MOUSEWHEEL: {
      // A child that does not turn with the wheel hands it to its parent.
      HWND parent = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(window) : nullptr;
      // The parent's default handling does the same, so the message climbs until a window handles
      // it or a window without WS_CHILD ends the chain.
      return parent != nullptr ? SendMessage(parent, message, w, l) : 0;
    }
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_ACTIVATE:
      // An activated window takes the focus unless it is minimised.
      if (LOWORD(w) != WA_INACTIVE && !IsIconic(window)) SetFocus(window);
      return 0;
    case WM_SETREDRAW: {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (Window* win = find(s, window)) win->redraw = w != 0;
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command and are masked off before comparing.
      switch (w & 0xFFF0u) {
        case SC_CLOSE: SendMessage(window, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        case SC_MOUSEMENU:
          // The title of the menu bar clicked (lParam) is opened.
          trackMenuBar(window, static_cast<int>(l), false);
          return 0;
        case SC_KEYMENU: {
          // The title whose letter was typed with Alt (lParam) is opened.
          const std::vector<Backend::MenuLine> titles = menuBarTitles(window);
          for (size_t i = 0; i < titles.size(); ++i) {
            const Backend::MenuLine& t = titles[i];
            // A negative underline means no letter is marked. Case is ignored: "File" with
            // underline 0 matches both f and F. The cast to unsigned char matters, as tolower is
            // undefined for negative values.
            if (t.underline >= 0 && static_cast<size_t>(t.underline) < t.text.size() &&
                std::tolower(static_cast<unsigned char>(t.text[static_cast<size_t>(t.underline)])) ==
                    std::tolower(static_cast<int>(l & 0xFF))) {
              trackMenuBar(window, static_cast<int>(i), true);
              break;
            }
          }
          return 0;
        }
        default: return 0;
      }
    case WM_SYSCHAR: {
      // Alt with a letter goes to the menu bar of the window's top level.
      HWND top = topLevelWindow(window, nullptr);
      // The letter travels on as lParam of SC_KEYMENU, which finds the matching title. A space is
      // left out, and so is a window that shows no menu bar.
      if (top != nullptr && w != ' ' && menuBarOf(top) > 0) SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(w));
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window, as on Windows.
      if (w == VK_F4) PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    default: return 0;
  }
}

}  // extern "C"
