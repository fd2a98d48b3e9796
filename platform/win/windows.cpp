/* Headless windows: the window records, creation and destruction with the
 * messages Windows sends and in its order, window long values with the
 * class's extra bytes, texts and properties. Handles are numbers, never
 * addresses, so a destroyed window's handle stays invalid. Placement,
 * focus and relations are in placement.cpp, classes in classes.cpp. */
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "backend.h"
#include "dlgstate.h"
#include "winstate.h"

namespace platwin {

// An ordering without case: "Edit" and "EDIT" are neither less than the other, so a map ordered by
// it treats them as one key.
bool NoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The static is set up once, on first use, with the built-in classes already in place.
// addBuiltinClasses gets the object as an argument and must not call state() itself, as that would
// re-enter the initialisation still running.
State& state() {
  static State& s = *[] {
    auto* st = new State;  // lives as long as the process
    addBuiltinClasses(*st);
    return st;
  }();
  return s;
}

/* A window's handle is its id: 32 bits, the process's slot among the
 * user's processes in the top 12 (0 for a window made before the process
 * took part) and an index in the low 20 that is not reused before it
 * wraps. A handle of ours that crossed processes carries our slot, also
 * for a window made before; both forms name the window. */
HWND handleOf(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// Turns a handle into its record, or null. The caller holds the lock, and the pointer is good
// until the window is erased, so code that ran a window procedure in between has to call find
// again.
Window* find(State& s, HWND h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Handles fit in 32 bits; a larger value is no handle of ours and must not be cut down into one.
  if (v == 0 || v > 0xFFFFFFFFu) return nullptr;
  auto it = s.windows.find(v);
  if (it == s.windows.end()) {
    const uint32_t slot = platint::ipcSlot();
    if (slot == 0 || (v >> 20) != slot) return nullptr;
    // Second form of the name: with slot 3, handle 0x00300012 also finds a window stored as 0x12,
    // made before the slot was given.
    it = s.windows.find(v & 0xFFFFFu);
    if (it == s.windows.end()) return nullptr;
  }
  return it->second.get();
}

// Picks an unused id, or 0 when a full round finds none. With slot 3 and index 0x12 the id is
// 0x00300012. The index moves on even after a window is gone, so an old handle does not soon name
// a new window.
uintptr_t newWindowId(State& s) {
  const uintptr_t slot = platint::ipcSlot();
  for (uint32_t tries = 0; tries <= kLastWindowIndex; ++tries) {
    const uintptr_t index = s.nextWindowId;
    s.nextWindowId = index >= kLastWindowIndex ? kFirstWindowIndex : index + 1;
    // 0xFFFF is the broadcast handle, never a window's.
    if (index < kFirstWindowIndex || index == 0xFFFFu || s.windows.count(index) != 0) continue;
    // Both the bare and the slotted form must be free, because find accepts either; otherwise one
    // handle could name two windows.
    if (slot != 0 && s.windows.count((slot << 20) | index) != 0) continue;
    return slot != 0 ? ((slot << 20) | index) : index;
  }
  return 0;
}

// Tells whether a is b or lies below it, following parents and not owners. The bound on depth ends
// the walk even if the parent links form a ring, and a parent not found here ends it with false.
bool isDescendant(State& s, HWND a, HWND b) {
  for (int depth = 0; a != nullptr && depth < 4096; ++depth) {
    if (a == b) return true;
    Window* w = find(s, a);
    if (w == nullptr) return false;
    a = w->parent;
  }
  return false;
}

// Answers handles with the topmost window first, since a higher z is nearer the front. A null
// parent lists the top-level windows. The result is a copy, so windows may come and go while the
// caller walks it.
std::vector<HWND> childrenOf(State& s, HWND parent) {
  std::vector<std::pair<uint64_t, HWND>> found;
  for (auto& [id, w] : s.windows)
    if (w->parent == parent) found.emplace_back(w->z, handleOf(id));
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<HWND> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(f.second);
  return out;
}

// Takes the procedure under the lock and calls it after letting that lock go. The procedure may
// destroy the window, so callers must look it up again afterwards. An unknown window gives 0,
// which makeWindow reads as a refusal of WM_NCCREATE.
LRESULT callProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  WNDPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* win = find(s, h);
    if (win == nullptr) return 0;
    proc = win->proc;
  }
  // A window without a procedure behaves as if its procedure passed everything on.
  if (proc == nullptr) return DefWindowProc(h, msg, w, l);
  return proc(h, msg, w, l);
}

}  // namespace platwin

using namespace platwin;

namespace {

// Bound on the depth of a window tree walked by destruction.
constexpr int kMaxDepth = 4096;

// Copies as much as fits and terminates it; the answer is the number copied, not the full length.
// "Hello" into 4 bytes gives "Hel" and 3.
size_t copyText(const std::string& text, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  size_t n = text.size();
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

/* A text of another process's window (its class name or title). */
int remoteText(HWND window, uint32_t op, char* out, int size) {
  bool ok = false;
  std::string text;
  platint::ipcWindowCall(window, op, 0, 0, &text, &ok);
  if (!ok) {
    // On failure the caller still gets a valid empty string rather than what the buffer held
    // before.
    if (out != nullptr && size > 0) out[0] = '\0';
    return 0;
  }
  return static_cast<int>(copyText(text, out, size));
}

// Rounds a class's extra bytes up to whole pointers: with 8-byte pointers 4 becomes 8, 8 stays and
// 10 becomes 16. This lets a pointer-sized value be stored at offset 0 of a class that asked for 4
// bytes.
size_t wholePointers(int bytes) {
  if (bytes <= 0) return 0;
  const size_t p = sizeof(void*);
  return (static_cast<size_t>(bytes) + p - 1) / p * p;
}

/* The class a window is made of: by name or by atom. */
const WindowClass* classFor(State& s, const char* name) {
  // The result points into the class table, so it is used under the caller's lock and copied into
  // the window, not kept.
  if (name == nullptr) return nullptr;
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [n, c] : s.classes)
      if (c.atom == atom) return &c;
    return nullptr;
  }
  auto it = s.classes.find(name);
  return it == s.classes.end() ? nullptr : &it->second;
}

// Climbs the parents to the window that has none. The answer is null when a link is missing or the
// chain is deeper than the bound.
HWND topLevelOf(State& s, HWND h) {
  for (int depth = 0; h != nullptr && depth < kMaxDepth; ++depth) {
    Window* w = find(s, h);
    if (w == nullptr) return nullptr;
    if (w->parent == nullptr) return h;
    h = w->parent;
  }
  return nullptr;
}

// The arguments of both ways to create a window. The strings are the caller's and are borrowed for
// the length of makeWindow, which gets the struct by value and may fill in default places.
struct NewWindow {
  DWORD exStyle = 0;
  const char* className = nullptr;
  const char* title = nullptr;
  DWORD style = 0;
  int x = 0, y = 0, w = 0, h = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  void* param = nullptr;
  WNDPROC procOverride = nullptr;
  bool plain = false;  // plat_CreateWindow: no class, WM_CREATE only
};

/* The default place and size of a window asked for with CW_USEDEFAULT. */
void placeDefault(State& s, NewWindow& n) {
  const int dw = s.desktop.right - s.desktop.left, dh = s.desktop.bottom - s.desktop.top;
  const bool child = (n.style & WS_CHILD) != 0;
  // One default value decides the pair: a default x also sets y to 0, and below a default width
  // also sets the height, whatever was passed for them.
  if (n.x == CW_USEDEFAULT) {
    n.x = 0;
    n.y = 0;
  }
  if (n.w == CW_USEDEFAULT) {
    // On a desktop of 1024 by 768 a top-level window becomes 768 by 576; a child becomes empty and
    // waits to be sized by its parent.
    n.w = child ? 0 : dw * 3 / 4;
    n.h = child ? 0 : dh * 3 / 4;
  }
}

RECT rectOf(int x, int y, int w, int h) {
  // Adds in 64 bits and clamps: x 2147483000 with width 1000 ends at 2147483647 instead of
  // wrapping to a negative right edge.
  return RECT{x, y, static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(x) + w, INT32_MIN, INT32_MAX)),
              static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(y) + h, INT32_MIN, INT32_MAX))};
}

// Creation in two parts. Under the lock the arguments are checked and the record is entered; then,
// with that lock released, menu, creation messages, size, notification and showing follow. The
// record must exist first, since the window procedure uses the handle from its first message on.
HWND makeWindow(NewWindow n) {
  State& s = state();
  HWND handle;
  HMENU menu = nullptr;
  std::string menuName;
  HINSTANCE menuModule = nullptr;
  // A child may live in another process's window; that window must exist.
  const bool remoteParent = n.parent != nullptr && (n.plain || (n.style & WS_CHILD)) && platint::ipcIsRemote(n.parent);
  // Asked before the lock is taken, because IsWindow on such a parent calls the other process.
  if (remoteParent && !IsWindow(n.parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    const WindowClass* cls = n.plain ? nullptr : classFor(s, n.className);
    if (!n.plain && cls == nullptr) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A parent in another process has no record here, so find would reject it; it was checked
    // above.
    if (n.parent != nullptr && !remoteParent && find(s, n.parent) == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (!n.plain && (n.style & WS_CHILD) && n.parent == nullptr) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // Done before the record and the CREATESTRUCT are filled, so the window procedure sees the
    // real numbers and not CW_USEDEFAULT. Plain windows take their numbers as given.
    if (!n.plain) placeDefault(s, n);
    auto win = std::make_unique<Window>();
    win->id = newWindowId(s);
    if (win->id == 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    win->z = s.nextZ++;
    if (cls != nullptr) {
      // The class is copied, so the window does not depend on the table entry afterwards.
      win->cls = *cls;
      win->cls.extra.clear();
      win->className = cls->name;
      win->proc = cls->proc;
      win->extra.assign(wholePointers(cls->wndExtra), 0);
    } else {
      win->className = n.className ? n.className : "";
      win->proc = n.procOverride;
    }
    win->title = n.title ? n.title : "";
    win->instance = n.instance;
    win->exStyle = n.exStyle;
    // These four bits are held as separate state of the record and put back together by
    // GetWindowLongPtr. The window starts hidden, even with WS_VISIBLE, until ShowWindow at the
    // end.
    win->style = n.style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    win->enabled = (n.style & WS_DISABLED) == 0;
    if (n.plain || (n.style & WS_CHILD)) {
      win->parent = n.parent;
      // For a child the menu argument carries the control id, not a menu.
      win->controlId = reinterpret_cast<LONG_PTR>(n.menu);
    } else {
      // The owner is the top-level window above the one passed: giving a button inside a dialog
      // makes the dialog the owner.
      win->owner = topLevelOf(s, n.parent);
      if (n.menu != nullptr) {
        // A menu passed by the caller wins over the one named by the class.
        menu = n.menu;
      } else if (cls != nullptr && !cls->menuName.empty()) {
        menuName = cls->menuName;
        menuModule = cls->instance;
      }
    }
    win->rect = rectOf(n.x, n.y, n.w, n.h);
    win->restore = win->rect;
    if (strcasecmp(win->className.c_str(), "MDICLIENT") == 0) win->mdi = std::make_unique<MdiClient>();
    if (strcasecmp(win->className.c_str(), "COMBOBOX") == 0) win->combo = std::make_unique<ComboBox>();
    handle = handleOf(win->id);
    s.windows.emplace(win->id, std::move(win));
  }
  // Loading and attaching the menu wait until the locked block is left and the handle can be
  // found.
  if (menu == nullptr && !menuName.empty()) menu = LoadMenu(menuModule, menuName.c_str());
  if (menu != nullptr) SetMenu(handle, menu);

  // Lives on this stack frame: a window procedure may read it during WM_NCCREATE and WM_CREATE but
  // must copy what it wants to keep.
  CREATESTRUCT cs{};
  cs.lpCreateParams = n.param;
  cs.hInstance = n.instance;
  cs.hMenu = n.menu;
  cs.hwndParent = n.parent;
  cs.x = n.x;
  cs.y = n.y;
  cs.cx = n.w;
  cs.cy = n.h;
  cs.style = static_cast<LONG>(n.style);
  cs.lpszName = n.title;
  cs.lpszClass = n.className;
  cs.dwExStyle = n.exStyle;
  const LPARAM csp = reinterpret_cast<LPARAM>(&cs);
  // Answering 0 to WM_NCCREATE refuses creation. DestroyWindow is used for the undoing, so the
  // window gets its WM_DESTROY and WM_NCDESTROY even then.
  if (!n.plain && callProc(handle, WM_NCCREATE, 0, csp) == 0) {
    DestroyWindow(handle);
    return nullptr;
  }
  // A window procedure refuses creation by answering -1 to WM_CREATE.
  if (callProc(handle, WM_CREATE, 0, csp) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The parent's process records its new child (and may have gone meanwhile).
  if (remoteParent && !platint::ipcChildMade(handle, n.parent)) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A plain window ends here: no WM_SIZE, WM_MOVE or parent notification, and it is not shown.
  if (n.plain) return handle;
  if (!IsWindow(handle)) return nullptr;  // destroyed while being created
  // The size asked, less the menu bar or caption a screen shows above the
  // client area.
  callProc(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(n.w, n.h - menuBarOf(handle) - captionOf(handle)));
  callProc(handle, WM_MOVE, 0, MAKELPARAM(n.x, n.y));
  if ((n.style & WS_CHILD) && !(n.exStyle & WS_EX_NOPARENTNOTIFY)) {
    // Read back from the window and not taken from the arguments, because its procedure may have
    // changed the id during creation.
    LONG_PTR id = GetWindowLongPtr(handle, GWLP_ID);
    // callProc reaches windows of this process; a parent elsewhere needs SendMessage.
    if (remoteParent) SendMessage(n.parent, WM_PARENTNOTIFY, MAKELPARAM(WM_CREATE, id), reinterpret_cast<LPARAM>(handle));
    else callProc(n.parent, WM_PARENTNOTIFY, MAKELPARAM(WM_CREATE, id), reinterpret_cast<LPARAM>(handle));
  }
  // Other processes find a top-level window by its class.
  if (!(n.style & WS_CHILD) && n.parent == nullptr) platint::ipcTopLevelMade(handle, n.className);
  // Showing comes last, after the window knows its size and place. Maximize is tested before
  // minimize, so a style with both opens maximized.
  if (n.style & WS_MAXIMIZE) ShowWindow(handle, (n.style & WS_VISIBLE) ? SW_SHOWMAXIMIZED : SW_MAXIMIZE);
  else if (n.style & WS_MINIMIZE) ShowWindow(handle, SW_SHOWMINNOACTIVE);
  else if (n.style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

/* Marks a window tree as being destroyed; answers the windows in the order
 * WM_DESTROY goes to them (parents before children). */
void collectTree(State& s, HWND h, std::vector<HWND>& order, int depth) {
  // The caller holds the lock. Marking happens in the same step as collecting, so a DestroyWindow
  // called from a window's own WM_DESTROY sees the mark and returns at once.
  Window* w = find(s, h);
  if (w == nullptr || depth > kMaxDepth) return;
  w->destroying = true;
  order.push_back(h);
  for (HWND c : childrenOf(s, h)) collectTree(s, c, order, depth + 1);
}

}  // namespace

extern "C" {

// Calls the given procedure directly, without looking the window up. It is the way a subclassing
// procedure passes a message on to the one it replaced.
PLAT_API LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM w, LPARAM l) {
  if (proc == nullptr) return 0;
  return proc(window, message, w, l);
}

// Makes a window straight from a procedure, with no registered class. Having a parent makes it a
// child even though its style has no WS_CHILD, and the missing style means that no WM_PARENTNOTIFY
// is sent when it goes.
PLAT_API HWND plat_CreateWindow(const char* className, const char* title, WNDPROC proc, HWND parent,
                                int x, int y, int w, int h) {
  NewWindow n;
  n.className = className;
  n.title = title;
  n.x = x;
  n.y = y;
  n.w = w;
  n.h = h;
  n.parent = parent;
  n.procOverride = proc;
  n.plain = true;
  return makeWindow(n);
}

PLAT_API HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                             int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  NewWindow n;
  n.exStyle = exStyle;
  n.className = className;
  n.title = title;
  n.style = style;
  n.x = x;
  n.y = y;
  n.w = width;
  n.h = height;
  n.parent = parent;
  n.menu = menu;
  n.instance = instance;
  n.param = param;
  return makeWindow(n);
}

PLAT_API HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                           int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menu, instance, param);
}

// Works in stages: owned windows, word to the parent, marking the tree, the messages, erasing the
// records, then cleanup and activation. Window procedures run between the locked blocks, so what
// is needed later is copied out and the window is looked up again.
PLAT_API BOOL DestroyWindow(HWND window) {
  State& s = state();
  std::vector<HWND> owned;
  HWND parent = nullptr;
  bool notify = false;
  LONG_PTR id = 0;
  RECT under{};  // the parent's area the window covered (child windows)
  std::string lastOfClass;  // a top-level window's class, when no other has it
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Destroying a window from inside its own destruction is harmless and counts as success.
    if (w->destroying) return TRUE;
    for (auto& [oid, o] : s.windows)
      if (o->owner == window && !o->destroying) owned.push_back(handleOf(oid));
    parent = w->parent;
    // A shown child uncovers its parent's area when it goes.
    if (w->visible && (w->style & WS_CHILD)) under = w->rect;
    notify = (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    id = w->controlId;
    // Other processes find top-level windows by class, so they are told when the last one of a
    // class goes. Another live top-level window with the same class name, compared without case,
    // clears the name and no word is sent.
    if (w->parent == nullptr && !(w->style & WS_CHILD) && platint::ipcActive()) {
      lastOfClass = w->className;
      for (auto& [oid, o] : s.windows)
        if (o.get() != w && o->parent == nullptr && !o->destroying && strcasecmp(o->className.c_str(), w->className.c_str()) == 0)
          lastOfClass.clear();
    }
  }
  if (!lastOfClass.empty()) platint::ipcTopLevelGone(window, lastOfClass.c_str());
  // Owned windows go first, as on Windows.
  for (HWND o : owned) DestroyWindow(o);
  const bool remoteParent = parent != nullptr && platint::ipcIsRemote(parent);
  // Sent while the window is still whole and unmarked, so the parent can ask it for its text or
  // id.
  if (notify && !remoteParent) callProc(parent, WM_PARENTNOTIFY, MAKELPARAM(WM_DESTROY, id), reinterpret_cast<LPARAM>(window));
  // A parent in another process is told, unless it is the one going.
  if (remoteParent && !parentGoing()) {
    if (notify) SendMessage(parent, WM_PARENTNOTIFY, MAKELPARAM(WM_DESTROY, id), reinterpret_cast<LPARAM>(window));
    platint::ipcChildGone(window, parent);
  }

  std::vector<HWND> order;
  HWND activateNext = nullptr;
  HMENU menu = nullptr;
  bool wasActive = false;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    // The procedures called above may have destroyed the window already; the work is then done.
    if (w == nullptr) return TRUE;
    if (w->destroying) return TRUE;
    w->visible = false;
    collectTree(s, window, order, 0);
    menu = w->menu;
    // Taken out of the record so that this function alone releases it, after the messages.
    w->menu = nullptr;
    // Applies when the active window is this one or lies inside it. Its owner is to be activated
    // next, unless the owner is itself being destroyed.
    if (s.active != nullptr && isDescendant(s, s.active, window)) {
      s.active = nullptr;
      wasActive = true;
      if (w->owner != nullptr && find(s, w->owner) != nullptr && !find(s, w->owner)->destroying)
        activateNext = w->owner;
    }
    // Focus and capture are dropped before the messages go out, so that they do not point into a
    // dying tree.
    if (s.focus != nullptr && isDescendant(s, s.focus, window)) s.focus = nullptr;
    if (s.capture != nullptr && isDescendant(s, s.capture, window)) s.capture = nullptr;
  }
  // Children other processes made in this tree go with it, by their processes' hands.
  std::vector<HWND> foreign;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    foreign = takeForeignChildren(s, order);
  }
  // Called after the locked block, since this reaches into other processes.
  for (HWND c : foreign) platint::ipcDestroyForeignChild(c);
  if (wasActive) callProc(window, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(activateNext));
  // For A holding B holding C, WM_DESTROY goes to A, B, C and WM_NCDESTROY to C, B, A. The records
  // still exist for both rounds, so procedures can read their window longs and properties;
  // WM_NCDESTROY is the place to free what those point to.
  for (HWND h : order) callProc(h, WM_DESTROY, 0, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) callProc(*it, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    for (HWND h : order) {
      Window* w = find(s, h);
      // A handler in the rounds above may have caused a window's record to go already.
      if (w == nullptr) continue;
      forgetWindow(s, h);
      // From here on the handles are invalid and find answers null for them.
      s.windows.erase(w->id);
    }
    // Windows that stay may remember one of the erased ones as their last active popup; that
    // memory is cleared.
    for (auto& [oid, o] : s.windows)
      if (o->lastActivePopup != nullptr && find(s, o->lastActivePopup) == nullptr) o->lastActivePopup = nullptr;
  }
  // Surfaces and backend state are released after the records, when find no longer gives the
  // window to anyone.
  for (HWND h : order) {
    captionWindowGone(h);
    backend().gone(h);
    platint::forgetWindowSurface(h);
  }
  if (menu != nullptr) DestroyMenu(menu);
  if (parent != nullptr) mdiChildGone(parent, window);
  // The parent paints the area again (erased) at once, not when something
  // else next repaints it.
  if (parent != nullptr && !remoteParent && under.right > under.left && under.bottom > under.top && IsWindow(parent))
    InvalidateRect(parent, &under, TRUE);
  // Activation comes last and is checked again, because the owner may have been destroyed by one
  // of the handlers.
  if (activateNext != nullptr && IsWindow(activateNext)) SetActiveWindow(activateNext);
  return TRUE;
}

PLAT_API BOOL IsWindow(HWND window) {
  if (platint::ipcIsRemote(window)) {
    bool ok = false;
    // The answer counts when the call itself succeeded too; a process that cannot be reached means
    // there is no such window.
    return platint::ipcWindowCall(window, platipcOpIsWindow, 0, 0, nullptr, &ok) != 0 && ok ? TRUE : FALSE;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return find(s, window) != nullptr;
}

// Calls the window procedure directly and returns its answer, so the caller waits. Windows of
// other processes go through their process; a broadcast answers 0 whatever the windows said.
PLAT_API LRESULT SendMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (platint::ipcIsRemote(window)) return platint::ipcSendMessage(window, message, w, l);
  if (window == HWND_BROADCAST) {
    // Every top-level window, ours first, then those of the other processes.
    std::vector<HWND> all;
    EnumWindows(
        [](HWND h, LPARAM out) -> BOOL {
          // Windows for which GetParent names a parent or an owner are left out of a broadcast.
          if (GetParent(h) == nullptr) reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    // The list was made beforehand because a handler may create or destroy windows; those gone
    // meanwhile are skipped.
    for (HWND h : all)
      if (IsWindow(h)) callProc(h, message, w, l);
    platint::ipcBroadcastSend(message, w, l);
    return 0;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return callProc(window, message, w, l);
}

PLAT_API BOOL SetWindowText(HWND window, const char* text) {
  // A built-in control (subclassed or not) is told with WM_SETTEXT, as on
  // Windows, so that it draws the text again (an edit resets its caret and
  // tells its parent); other windows get their title set as it is.
  bool control = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return FALSE;
    for (const char* name : {"EDIT", "STATIC", "BUTTON", "COMBOBOX"})
      if (strcasecmp(w->className.c_str(), name) == 0) control = true;
  }
  // Sent outside the locked block. A null text becomes an empty string, so the control gets a
  // valid pointer.
  if (control) return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) != 0;
  return setWindowTitle(window, text);
}

}  // extern "C"

namespace platwin {

// Stores the title without sending WM_SETTEXT. The parent is copied under the lock, because it
// decides what has to be refreshed after the lock is released.
BOOL setWindowTitle(HWND window, const char* text) {
  HWND parent;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return FALSE;
    w->title = text ? text : "";
    parent = w->parent;
  }
  // Titles of top-level windows go to the backend; a child's title is shown by its caption or its
  // MDI parent instead.
  if (parent == nullptr) backend().titled(window, text ? text : "");
  if (parent != nullptr) {
    captionChanged(window);   // a child's caption shows its title
    mdiRefreshList(parent);  // an MDI child's title is in the window list
  }
  return TRUE;
}

}  // namespace platwin

extern "C" {

// A combo box's text is not its title but its edit part's or its
// selected line: it answers WM_GETTEXT, as every window does on Windows.
static bool textByMessage(State& s, HWND window) {
  // The caller holds the lock. The class name is compared, so a class registered under another
  // name counts as an ordinary window here.
  Window* w = find(s, window);
  return w != nullptr && strcasecmp(w->className.c_str(), "COMBOBOX") == 0;
}

PLAT_API int GetWindowText(HWND window, char* out, int size) {
  if (platint::ipcIsRemote(window)) return remoteText(window, platipcOpWindowText, out, size);
  {
    State& s = state();
    std::unique_lock<std::recursive_mutex> g(s.lock);
    if (textByMessage(s, window)) {
      // The lock is let go before the message is sent, as the combo box's procedure runs inside
      // SendMessage.
      g.unlock();
      if (out == nullptr || size <= 0) return 0;
      return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(out)));
    }
  }
  return platwin::windowTitle(window, out, size);
}

}  // extern "C"

namespace platwin {

// Reads the stored title without a message. A title too long for the buffer is cut and terminated;
// an unknown window leaves an empty string and answers 0.
int windowTitle(HWND window, char* out, int size) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    if (out && size > 0) out[0] = '\0';
    return 0;
  }
  return static_cast<int>(copyText(w->title, out, size));
}

// Counts bytes without the terminator, so a buffer for windowTitle needs one more.
int windowTitleLength(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w ? static_cast<int>(w->title.size()) : 0;
}

}  // namespace platwin

extern "C" {

PLAT_API int GetWindowTextLength(HWND window) {
  {
    State& s = state();
    std::unique_lock<std::recursive_mutex> g(s.lock);
    if (textByMessage(s, window)) {
      // Released for the same reason as in GetWindowText: the answer comes from the window
      // procedure.
      g.unlock();
      return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
    }
  }
  return platwin::windowTitleLength(window);
}

// The name is the one the window was registered with, which may differ in case from the one passed
// to CreateWindowEx. For an unknown window the buffer is left untouched.
PLAT_API int GetClassName(HWND window, char* out, int size) {
  if (platint::ipcIsRemote(window)) return remoteText(window, platipcOpClassName, out, size);
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return 0;
  return static_cast<int>(copyText(w->className, out, size));
}

// Index 0 and up is a byte offset into the class's extra bytes; negative values name fixed fields.
// A result of 0 may be a stored value, and success does not clear the last error.
PLAT_API LONG_PTR GetWindowLongPtr(HWND window, int index) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last
    // valid one and 9 fails.
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    // Copied byte by byte because the offset need not be aligned for a LONG_PTR.
    memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->controlId;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // For a child this is the parent, for another window its owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_STYLE: {
      // The stored style lacks these four bits; they are rebuilt from the live state, so the
      // answer follows ShowWindow and enabling.
      DWORD st = w->style;
      if (w->visible) st |= WS_VISIBLE;
      if (!w->enabled) st |= WS_DISABLED;
      if (w->iconic) st |= WS_MINIMIZE;
      if (w->zoomed) st |= WS_MAXIMIZE;
      return static_cast<LONG_PTR>(st);
    }
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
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
  // Takes the old value through the getter, which locks again; that works because the mutex is
  // recursive. For styles it gives the rebuilt value, including the visible and disabled bits.
  LONG_PTR old = GetWindowLongPtr(window, index);
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_ID: w->controlId = value; break;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_HWNDPARENT:
      // For a child the value is ignored and the old parent is still returned; moving a child to
      // another parent is not done here.
      if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
      break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_STYLE: {
      const DWORD st = static_cast<DWORD>(value);
      // Splits the style up again, the reverse of the getter. Visible and enabled follow the new
      // bits, while the minimize and maximize bits are dropped and iconic and zoomed stay as they
      // were. No message is sent and nothing is repainted.
      w->style = st & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
      w->visible = (st & WS_VISIBLE) != 0;
      w->enabled = (st & WS_DISABLED) == 0;
      break;
    }
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

// Extra bytes are read in units of LONG, so with a 4-byte LONG 8 extra bytes hold two values, at 0
// and 4. Negative indexes go through GetWindowLongPtr and are cut to a LONG, which loses the upper
// part of a pointer.
PLAT_API LONG GetWindowLong(HWND window, int index) {
  if (index >= 0) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG v;
    memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtr(window, index));
}

PLAT_API LONG SetWindowLong(HWND window, int index, LONG value) {
  if (index >= 0) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG old;
    memcpy(&old, w->extra.data() + index, sizeof old);
    memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  // Styles are 32-bit values: keep them unsigned when widened.
  LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                            : static_cast<LONG_PTR>(value);
  // For styles v was widened without sign: 0x80000000 stays that number instead of gaining ones in
  // its upper half.
  return static_cast<LONG>(SetWindowLongPtr(window, index, v));
}

// Works on extra bytes alone; negative indexes are refused, since the fixed fields are reached
// through the long functions.
PLAT_API WORD GetWindowWord(HWND window, int index) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || index < 0 || static_cast<size_t>(index) + sizeof(WORD) > w->extra.size()) {
    SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WORD v;
  memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

PLAT_API WORD SetWindowWord(HWND window, int index, WORD value) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || index < 0 || static_cast<size_t>(index) + sizeof(WORD) > w->extra.size()) {
    SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WORD old;
  memcpy(&old, w->extra.data() + index, sizeof old);
  memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

PLAT_API BOOL SetProp(HWND window, const char* name, HANDLE value) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || name == nullptr) return FALSE;
  // A number in pointer form becomes the text "#n", so 5 given as an atom and the string "#5" name
  // the same property. The value is stored as it is and replaces an earlier one; the window does
  // not own what it refers to.
  w->props[IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name] = value;
  return TRUE;
}

// Null means no such window, name or property, and equally a property stored with a null value.
PLAT_API HANDLE GetProp(HWND window, const char* name) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name);
  return it == w->props.end() ? nullptr : it->second;
}

// Hands the value back so that the caller can release what it refers to.
PLAT_API HANDLE RemoveProp(HWND window, const char* name) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name);
  if (it == w->props.end()) return nullptr;
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

// Searches the top-level windows from the front, so with several matches the topmost wins. A null
// class or title matches everything; the class is compared without case, the title exactly.
PLAT_API HWND FindWindow(const char* className, const char* title) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (HWND h : childrenOf(s, nullptr)) {
    Window* w = find(s, h);
    // A window in the middle of its destruction still has a record but is not offered any more.
    if (w->destroying) continue;
    if (className != nullptr && strcasecmp(className, w->className.c_str()) != 0) continue;
    if (title != nullptr && w->title != title) continue;
    return h;
  }
  // Then the windows of the user's other processes, by class.
  return platint::ipcFindWindow(className, title);
}

}  // extern "C"
