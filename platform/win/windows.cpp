/* Headless windows: each window has a class name, a title, a procedure, a
 * parent and a rectangle; focus, capture, the active window and enabling are
 * kept as Windows keeps them and announced with the same messages. Handles
 * are numbers, never addresses, so a destroyed window's handle stays invalid. */
#include <string.h>

#include "winstate.h"

namespace platwin {

State& state() {
  static State s;
  return s;
}

HWND handleOf(uintptr_t id) { return reinterpret_cast<HWND>(0x10000u + id * 16u); }

Window* find(State& s, HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < 0x10000u || (v & 15u) != 0) return nullptr;
  auto it = s.windows.find((v - 0x10000u) / 16u);
  return it == s.windows.end() ? nullptr : it->second.get();
}

bool isDescendant(State& s, HWND a, HWND b) {
  for (int depth = 0; a != nullptr && depth < 4096; ++depth) {
    if (a == b) return true;
    Window* w = find(s, a);
    if (w == nullptr) return false;
    a = w->parent;
  }
  return false;
}

}  // namespace platwin

using namespace platwin;

namespace {

LRESULT callProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  WNDPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* win = find(s, h);
    if (win == nullptr) return 0;
    proc = win->proc;
  }
  if (proc == nullptr) return DefWindowProc(h, msg, w, l);
  return proc(h, msg, w, l);
}

/* Makes window the holder of one of the single-window slots (focus, active
 * window). Answers true when the holder changed; old receives the previous
 * holder, or null with the last error set when the window does not exist. */
bool takeSlot(HWND State::*slot, HWND window, HWND& old) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (window != nullptr && find(s, window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    old = nullptr;
    return false;
  }
  old = s.*slot;
  if (old == window) return false;
  s.*slot = window;
  return true;
}

size_t copyText(const std::string& text, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  size_t n = text.size();
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

}  // namespace

extern "C" {

PLAT_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

PLAT_API LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l) {
  if (proc == nullptr) return 0;
  return proc(window, message, w, l);
}

PLAT_API HWND plat_CreateWindow(const char* className, const char* title, WNDPROC proc, HWND parent,
                                int x, int y, int w, int h) {
  State& s = state();
  HWND handle;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (parent != nullptr && find(s, parent) == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto win = std::make_unique<Window>();
    win->id = s.nextWindowId++;
    win->className = className ? className : "";
    win->title = title ? title : "";
    win->proc = proc;
    win->parent = parent;
    win->rect = RECT{x, y, static_cast<LONG>(static_cast<int64_t>(x) + w),
                     static_cast<LONG>(static_cast<int64_t>(y) + h)};
    handle = handleOf(win->id);
    s.windows.emplace(win->id, std::move(win));
  }
  CREATESTRUCT cs{};
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = w;
  cs.cy = h;
  cs.lpszName = title;
  cs.lpszClass = className;
  // A window procedure refuses creation by answering -1 to WM_CREATE.
  if (callProc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

PLAT_API BOOL DestroyWindow(HWND window) {
  State& s = state();
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    for (auto& [id, c] : s.windows)
      if (c->parent == window) children.push_back(handleOf(id));
  }
  callProc(window, WM_DESTROY, 0, 0);
  for (HWND c : children) DestroyWindow(c);
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return TRUE;
  forgetWindow(s, window);
  if (s.focus == window) s.focus = nullptr;
  if (s.active == window) s.active = nullptr;
  if (s.capture == window) s.capture = nullptr;
  s.windows.erase(w->id);
  return TRUE;
}

PLAT_API BOOL IsWindow(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return find(s, window) != nullptr;
}

PLAT_API LRESULT SendMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return callProc(window, message, w, l);
}

PLAT_API HWND GetParent(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w ? w->parent : nullptr;
}

PLAT_API BOOL SetWindowText(HWND window, const char* text) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return FALSE;
  w->title = text ? text : "";
  return TRUE;
}

PLAT_API int GetWindowText(HWND window, char* out, int size) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    if (out && size > 0) out[0] = '\0';
    return 0;
  }
  return static_cast<int>(copyText(w->title, out, size));
}

PLAT_API int GetClassName(HWND window, char* out, int size) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return 0;
  return static_cast<int>(copyText(w->className, out, size));
}

PLAT_API BOOL GetWindowRect(HWND window, RECT* rect) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || rect == nullptr) return FALSE;
  RECT r = w->rect;
  // A child's rectangle is kept relative to its parent; answer screen terms.
  HWND p = w->parent;
  for (int depth = 0; p != nullptr && depth < 4096; ++depth) {
    Window* pw = find(s, p);
    if (pw == nullptr) break;
    r.left += pw->rect.left;
    r.right += pw->rect.left;
    r.top += pw->rect.top;
    r.bottom += pw->rect.top;
    p = pw->parent;
  }
  *rect = r;
  return TRUE;
}

PLAT_API BOOL GetClientRect(HWND window, RECT* rect) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

PLAT_API BOOL MoveWindow(HWND window, int x, int y, int w, int h, BOOL repaint) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* win = find(s, window);
    if (win == nullptr) return FALSE;
    win->rect = RECT{x, y, static_cast<LONG>(static_cast<int64_t>(x) + w),
                     static_cast<LONG>(static_cast<int64_t>(y) + h)};
  }
  callProc(window, WM_MOVE, 0, MAKELPARAM(x, y));
  callProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
  return TRUE;
}

PLAT_API BOOL ShowWindow(HWND window, int show) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return FALSE;
  BOOL was = w->visible ? TRUE : FALSE;
  w->visible = show != SW_HIDE;
  return was;
}

PLAT_API BOOL IsWindowVisible(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (int depth = 0; window != nullptr && depth < 4096; ++depth) {
    Window* w = find(s, window);
    if (w == nullptr || !w->visible) return FALSE;
    window = w->parent;
  }
  return TRUE;
}

PLAT_API LONG_PTR GetWindowLongPtr(HWND window, int index) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->controlId;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

PLAT_API LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old;
  switch (index) {
    case GWLP_USERDATA: old = w->userData; w->userData = value; return old;
    case GWLP_ID: old = w->controlId; w->controlId = value; return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

PLAT_API HWND FindWindow(const char* className, const char* title) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (auto& [id, w] : s.windows) {
    if (w->parent != nullptr || w->destroying) continue;
    if (className != nullptr && strcasecmp(className, w->className.c_str()) != 0) continue;
    if (title != nullptr && w->title != title) continue;
    return handleOf(id);
  }
  return nullptr;
}

PLAT_API HWND GetFocus(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.focus;
}

PLAT_API HWND SetFocus(HWND window) {
  HWND old;
  if (!takeSlot(&State::focus, window, old)) return old;
  if (old != nullptr) callProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr) callProc(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

PLAT_API HWND GetActiveWindow(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.active;
}

PLAT_API HWND SetActiveWindow(HWND window) {
  HWND old;
  if (!takeSlot(&State::active, window, old)) return old;
  if (old != nullptr) callProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
  if (window != nullptr) callProc(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  return old;
}

PLAT_API HWND SetCapture(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  HWND old = s.capture;
  if (window != nullptr && find(s, window) == nullptr) return old;
  s.capture = window;
  return old;
}

PLAT_API BOOL ReleaseCapture(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.capture = nullptr;
  return TRUE;
}

PLAT_API BOOL EnableWindow(HWND window, BOOL enable) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return FALSE;
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  // A window that is disabled loses the keyboard focus.
  if (!w->enabled && s.focus != nullptr && isDescendant(s, s.focus, window)) s.focus = nullptr;
  return wasDisabled;
}

PLAT_API BOOL IsWindowEnabled(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return (w != nullptr && w->enabled) ? TRUE : FALSE;
}

PLAT_API BOOL SystemParametersInfo(UINT action, UINT param, void* out, UINT winIni) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (action == SPI_GETWORKAREA && out != nullptr) {
    *static_cast<RECT*>(out) = s.desktop;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

PLAT_API int GetSystemMetrics(int index) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (index == SM_CXSCREEN) return s.desktop.right - s.desktop.left;
  if (index == SM_CYSCREEN) return s.desktop.bottom - s.desktop.top;
  if (index == SM_CXICON || index == SM_CYICON) return 32;  // the standard icon size
  // Headless windows have no frame or caption: a full-screen window's
  // client area is the whole work area.
  if (index == SM_CXFULLSCREEN) return s.desktop.right - s.desktop.left;
  if (index == SM_CYFULLSCREEN) return s.desktop.bottom - s.desktop.top;
  return 0;
}

PLAT_API void plat_SetDesktopSize(int w, int h) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.desktop = RECT{0, 0, w > 0 ? w : 1280, h > 0 ? h : 1024};
}

}  // extern "C"
