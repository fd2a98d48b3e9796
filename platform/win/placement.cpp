/* Where windows are and how they relate: showing, minimising and
 * maximising, moving and sizing with WM_MOVE and WM_SIZE, the z-order,
 * parents and owners, enumeration, coordinates, and the single-window slots
 * (focus, active window, capture) announced with the Windows messages. A
 * window has no frame: its client area is its rectangle, less the menu bar
 * strip of a top-level window on a screen that shows menu bars. */
#include <string.h>

#include <algorithm>

#include "backend.h"
#include "tarvexplat/controls.h"
#include "winstate.h"

using namespace platwin;

namespace {

// Bounds the walks up and down the window tree, so that they end even on a broken chain.
constexpr int kMaxDepth = 4096;
// Bound on the windows of other processes walked by IsChild (one call each).
constexpr int kMaxRemoteDepth = 64;

/* Makes window the holder of one of the single-window slots (focus, active
 * window). Answers true when the holder changed; old receives the previous
 * holder, or null with the last error set when the window does not exist. */
bool takeSlot(HWND State::*slot, HWND window, HWND& old) {
  // The slot is a pointer to a member of State, which lets focus and active window share this
  // code. A null window empties the slot. No message is sent here; SetFocus and SetActiveWindow do
  // that once the lock is released.
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (window != nullptr && find(s, window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    old = nullptr;
    return false;
  }
  old = s.*slot;
  // Here old equals window, so the callers return the present holder and send no messages.
  if (old == window) return false;
  s.*slot = window;
  return true;
}

// Climbs to the ancestor without a parent. A null answer means that a handle on the way was not
// found or that the chain was too long.
HWND topLevel(State& s, HWND h) {
  for (int depth = 0; h != nullptr && depth < kMaxDepth; ++depth) {
    Window* w = find(s, h);
    if (w == nullptr) return nullptr;
    if (w->parent == nullptr) return h;
    h = w->parent;
  }
  return nullptr;
}

/* The rectangle a maximised window takes: its parent's client area, or the
 * work area for a top-level window, less the decoration a window manager
 * gives it (so that its frame lies inside the work area). */
RECT maximisedRect(State& s, const Window& w) {
  // A child's rectangle is kept in its parent's client coordinates, and so is this one, which
  // starts at 0, 0.
  if (Window* p = find(s, w.parent)) return clientArea(*p);
  const RECT& a = s.workArea;
  const RECT& d = w.decoration;
  // A work area of {0, 0, 1280, 1024} with decoration {4, 24, 4, 4} gives {4, 24, 1276, 1020}.
  RECT r{a.left + d.left, a.top + d.top, a.right - d.right, a.bottom - d.bottom};
  // Decoration that leaves no room is ignored, so a maximised window does not end up empty.
  if (r.right <= r.left || r.bottom <= r.top) return a;
  return r;
}

// Descendants are marked too, because each window keeps an update rectangle of its own. The caller
// holds the state lock.
void invalidateTree(State& s, HWND h, int depth) {
  Window* w = find(s, h);
  if (w == nullptr || depth > kMaxDepth) return;
  invalidateAll(s, *w);
  for (HWND c : childrenOf(s, h)) invalidateTree(s, c, depth + 1);
}

/* Owned windows stay above their owner: when the owner is raised, the
 * windows it owns (and theirs) are raised after it, keeping their order. */
void raiseOwned(State& s, HWND owner, int depth) {
  constexpr int kMaxOwnerDepth = 32;
  // Ends the recursion should owners form a loop.
  if (depth > kMaxOwnerDepth) return;
  const std::vector<HWND> tops = childrenOf(s, nullptr);  // the top one first
  // Walks from the bottom up, so the topmost window gets the highest number. With A above B, B
  // takes 10 and A takes 11, and A stays above B.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* o = find(s, *it);
    if (o == nullptr || *it == owner || o->owner != owner) continue;
    o->z = s.nextZ++;
    // What this window owns is numbered before the next sibling, so it lands just above its own
    // owner.
    raiseOwned(s, *it, depth + 1);
  }
}

/* Puts a window at a place among its siblings: on top, at the bottom or
 * just below another. */
void placeInZOrder(State& s, HWND window, HWND after) {
  Window* w = find(s, window);
  if (w == nullptr) return;
  // HWND_TOP is the null handle, so a null after also means the top. No renumbering is needed, as
  // nextZ lies above the numbers in use.
  if (after == HWND_TOP) {
    w->z = s.nextZ++;
    return;
  }
  std::vector<HWND> order = childrenOf(s, w->parent);
  // Taken out first, so that inserting it below does not list it twice.
  std::erase(order, window);
  auto at = order.end();
  if (after != HWND_BOTTOM) {
    // A window that is not among the siblings is not found, and the moved window then goes to the
    // bottom.
    at = std::find(order.begin(), order.end(), after);
    if (at != order.end()) ++at;
  }
  order.insert(at, window);
  // Renumber from the bottom up, above every number used so far.
  const uint64_t base = s.nextZ;
  // The list has the top window first, so it is numbered from its end. For A, W, B and a base of
  // 20, B gets 20, W 21 and A 22, and nextZ becomes 23.
  for (size_t i = 0; i < order.size(); ++i) find(s, order[order.size() - 1 - i])->z = base + i;
  s.nextZ = base + order.size();
}

/* Moves and sizes a window; sends WM_MOVE and WM_SIZE as asked or as
 * changed. A new size repaints the whole client area. */
void moveAndSize(HWND window, RECT r, bool alwaysMove, bool alwaysSize, WPARAM sizeKind) {
  // The new rectangle is stored under the lock, and what the later steps need is copied out. The
  // backend, the parent and the window procedure are called after the lock is released, since a
  // procedure may call back in or destroy the window.
  State& s = state();
  bool moved, sized, top;
  RECT client{}, before{};
  HWND parent = nullptr;  // a shown child's parent, whose area it leaves or covers
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return;
    // Both comparisons need the old rectangle and must come before it is overwritten.
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    before = w->rect;
    // The parent is noted only for a visible child whose parent belongs to this process; in other
    // cases no area has to be repainted.
    if ((moved || sized) && w->visible && !w->destroying && (w->style & WS_CHILD) && w->parent != nullptr &&
        !platint::ipcIsRemote(w->parent))
      parent = w->parent;
    w->rect = r;
    // Comes after the new rectangle is stored, so the region is clipped to the new client area and
    // not to the old one.
    if (sized) invalidateAll(s, *w);
    top = w->parent == nullptr && !(w->style & WS_CHILD);
    client = clientArea(*w);
    // clientArea answers an empty rectangle for a minimised window, and WM_SIZE would then report
    // 0 by 0.
    if (w->iconic) client = RECT{0, 0, r.right - r.left, r.bottom - r.top - menuBarStrip(*w)};
  }
  // Skipped while a change comes from the backend, which would otherwise be told its own news.
  if (top && (moved || sized) && !fromBackend()) backend().placed(window, r);
  if (parent != nullptr) {
    // The area the child left is painted again by its parent (erased), and
    // the child is put on screen at its new place, its scroll bars too.
    InvalidateRect(parent, &before, TRUE);
    // After a change of size the child is already marked whole. After a plain move this marks its
    // new place, without erasing.
    if (!sized) InvalidateRect(parent, &r, FALSE);
  }
  // The position is that of the stored rectangle: relative to the parent for a child, on the
  // screen for a top-level window. Each coordinate is cut to 16 bits.
  if (moved || alwaysMove) callProc(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (sized || alwaysSize) callProc(window, WM_SIZE, sizeKind, MAKELPARAM(client.right, client.bottom));
  if (!top) captionChanged(window);
}

}  // namespace

namespace platwin {

// Adds up the offsets from the window to its outermost ancestor. A top-level window at 100, 50
// with a menu strip of 20 and a child at 10, 5 without a caption give 110, 75. A null handle gives
// 0, 0, the screen's origin, which MapWindowPoints and GetWindowRect rely on.
POINT clientOrigin(State& s, HWND h) {
  POINT p{0, 0};
  for (int depth = 0; h != nullptr && depth < kMaxDepth; ++depth) {
    Window* w = find(s, h);
    if (w == nullptr) break;
    p.x += w->rect.left;
    p.y += w->rect.top + menuBarStrip(*w) + captionStrip(*w);
    h = w->parent;
  }
  return p;
}

int menuBarStrip(const Window& w) {
  // Children never have a strip, nor does a window without a menu.
  if (w.parent != nullptr || (w.style & WS_CHILD) || w.menu == nullptr) return 0;
  // Never more than the window holds.
  return static_cast<int>(std::clamp<LONG>(backend().menuBarHeight(), 0, std::max<LONG>(w.rect.bottom - w.rect.top, 0)));
}

RECT clientArea(const Window& w) {
  // An empty client area also means that addUpdate marks nothing in a minimised window.
  if (w.iconic) return RECT{0, 0, 0, 0};
  // Starts at 0, 0 because it is in the window's own client coordinates; the strips at the top
  // shorten the height, and clientOrigin accounts for the shift.
  RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top - menuBarStrip(w) - captionStrip(w)};
  // Scroll bars take their strip off the right and the bottom.
  if (w.vBar) r.right = std::max<LONG>(r.right - kScrollBarStrip, 0);
  if (w.hBar) r.bottom = std::max<LONG>(r.bottom - kScrollBarStrip, 0);
  return r;
}

// Zero covers an unknown window, a minimised one and one without a bar, so DefWindowProc can test
// for more than 0.
int menuBarOf(HWND top) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, top);
  return w != nullptr && !w->iconic ? menuBarStrip(*w) : 0;
}

// A window shows only if it and its ancestors are visible and none is being destroyed. A null
// handle answers true, so callers that may pass one must test for it.
bool showing(State& s, HWND h) {
  for (int depth = 0; h != nullptr && depth < kMaxDepth; ++depth) {
    // A parent in another process is that process's to show.
    if (platint::ipcIsRemote(h)) return true;
    Window* w = find(s, h);
    if (w == nullptr || !w->visible || w->destroying) return false;
    h = w->parent;
  }
  return true;
}

// Goes down one level at a time from the desktop, or from within, and takes the topmost visible
// window under the point at each level. It does not go back to try a lower sibling. The answer is
// the deepest window hit, or null.
HWND windowAt(State& s, POINT pt, HWND within) {
  HWND found = nullptr;
  HWND parent = nullptr;
  if (within != nullptr) {
    Window* w = find(s, within);
    if (w == nullptr || !w->visible || w->destroying) return nullptr;
    POINT o = clientOrigin(s, within);
    // The origin lies below the strips, so their heights are added back to measure from the
    // window's outer corner. With a client origin at y 70 and a strip of 20, a point at y 55 gives
    // 5, inside the strip. The sums are done in 64 bits so that extreme coordinates cannot
    // overflow.
    const int64_t x = static_cast<int64_t>(pt.x) - o.x, y = static_cast<int64_t>(pt.y) - o.y + menuBarStrip(*w) + captionStrip(*w);
    if (x < 0 || y < 0 || x >= static_cast<int64_t>(w->rect.right) - w->rect.left ||
        y >= static_cast<int64_t>(w->rect.bottom) - w->rect.top)
      return nullptr;
    // Even when no child is hit, the answer is then the starting window itself.
    found = parent = within;
  }
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    HWND next = nullptr;
    // The list has the top window first, so the first hit covers the others.
    for (HWND c : childrenOf(s, parent)) {
      Window* w = find(s, c);
      if (!w->visible || w->destroying) continue;
      // The whole window is hit, its menu bar and caption too.
      POINT o = clientOrigin(s, c);
      const int64_t x = static_cast<int64_t>(pt.x) - o.x, y = static_cast<int64_t>(pt.y) - o.y + menuBarStrip(*w) + captionStrip(*w);
      const int64_t cw = static_cast<int64_t>(w->rect.right) - w->rect.left;
      const int64_t ch = static_cast<int64_t>(w->rect.bottom) - w->rect.top;
      if (x >= 0 && y >= 0 && x < cw && y < ch) {
        next = c;
        break;
      }
    }
    if (next == nullptr) break;
    found = parent = next;
  }
  return found;
}

}  // namespace platwin

namespace {

/* A service of another process's window whose answer is a handle (or a
 * true value). */
HWND remoteHandle(HWND window, uint32_t op, uint64_t arg) {
  bool ok = false;
  const intptr_t r = platint::ipcWindowCall(window, op, arg, 0, nullptr, &ok);
  // Only the low 32 bits are kept as the handle. A call that failed and an answer of zero both
  // become null, so callers that want a true value compare with null.
  return ok ? reinterpret_cast<HWND>(static_cast<uintptr_t>(r) & 0xFFFFFFFFu) : nullptr;
}

}  // namespace

extern "C" {

PLAT_API HWND GetParent(HWND window) {
  if (platint::ipcIsRemote(window)) return remoteHandle(window, platipcOpParent, 0);
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return nullptr;
  // As on Windows: a child's parent, a pop-up's owner.
  if (w->parent != nullptr) return w->parent;
  // A window with an owner but without WS_POPUP answers null.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

PLAT_API HWND SetParent(HWND window, HWND parent) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  // A window may not be moved below its own descendant; the loop would break each walk along the
  // parents.
  if (w == nullptr || (parent != nullptr && (find(s, parent) == nullptr || isDescendant(s, parent, window)))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Null is also the old parent of a top-level window, so a null answer alone does not show
  // failure.
  HWND old = w->parent;
  w->parent = parent;
  // The window comes on top of its new siblings. Its rectangle is not converted and now counts
  // from the new parent's client area.
  w->z = s.nextZ++;
  return old;
}

PLAT_API BOOL IsChild(HWND parent, HWND window) {
  if (parent == nullptr || window == nullptr || window == parent) return FALSE;
  // Up another process's chain of windows until it reaches one of ours.
  for (int depth = 0; platint::ipcIsRemote(window); ++depth) {
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      // The table leads from a window of another process to the window here that is its parent.
      // Once such a link is found, the rest of the climb is local.
      auto it = s.foreignChildren.find(reinterpret_cast<uintptr_t>(window));
      if (it != s.foreignChildren.end()) {
        window = it->second;
        break;
      }
    }
    if (depth >= kMaxRemoteDepth) return FALSE;
    // Asks the other process, and does so outside the block above so that the lock taken there is
    // not held during the call.
    window = GetParent(window);
    if (window == parent) return TRUE;
    if (window == nullptr) return FALSE;
  }
  // The link found in the table may lead straight to the parent asked about.
  if (window == parent) return TRUE;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w != nullptr && isDescendant(s, window, parent);
}

PLAT_API HWND GetWindow(HWND window, UINT relation) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_OWNER) return w->owner;
  if (relation == GW_CHILD) {
    std::vector<HWND> c = childrenOf(s, window);
    return c.empty() ? nullptr : c.front();
  }
  // With a null parent these are the top-level windows. The window itself is in the list, so it is
  // not empty.
  std::vector<HWND> sib = childrenOf(s, w->parent);
  auto it = std::find(sib.begin(), sib.end(), window);
  switch (relation) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    // Next means further down in the z-order and previous means further up, as the list starts at
    // the top.
    case GW_HWNDNEXT: return (it + 1) != sib.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != sib.begin() ? *(it - 1) : nullptr;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

PLAT_API HWND GetTopWindow(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (window != nullptr && find(s, window) == nullptr) return nullptr;
  // A null window lists the top-level windows.
  std::vector<HWND> c = childrenOf(s, window);
  return c.empty() ? nullptr : c.front();
}

PLAT_API HWND GetLastActivePopup(HWND window) {
  if (platint::ipcIsRemote(window)) return remoteHandle(window, platipcOpLastActivePopup, 0);
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return nullptr;
  // The pop-up remembered by SetActiveWindow may be gone by now; then the window itself is the
  // answer.
  if (w->lastActivePopup != nullptr && find(s, w->lastActivePopup) != nullptr) return w->lastActivePopup;
  return window;
}

PLAT_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> all;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (parent != nullptr && find(s, parent) == nullptr) return FALSE;
    // A snapshot, depth first: windows destroyed on the way are skipped.
    std::vector<std::pair<HWND, int>> stack;
    std::vector<HWND> top = childrenOf(s, parent);
    // Pushed in reverse, so that the topmost window is popped first. If A is above B and A has a
    // child A1, the order is A, A1, B.
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.emplace_back(*it, 0);
    for (auto& [child, itsParent] : s.foreignChildren)
      if (parent != nullptr && itsParent == handleOf(find(s, parent)->id)) all.push_back(handleOf(child));
    while (!stack.empty()) {
      auto [h, depth] = stack.back();
      stack.pop_back();
      all.push_back(h);
      // Children that live in other processes are listed right after their parent, ahead of its
      // local children.
      for (auto& [child, itsParent] : s.foreignChildren)
        if (itsParent == h) all.push_back(handleOf(child));
      // A window at the limit is still listed, but not its children.
      if (depth >= kMaxDepth) continue;
      std::vector<HWND> c = childrenOf(s, h);
      for (auto it = c.rbegin(); it != c.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
  }
  // The lock is released by now, so the callback may create, destroy or move windows without
  // changing the list being walked.
  for (HWND h : all) {
    if (!IsWindow(h)) continue;
    // The callback stops the walk by answering zero, and the caller then gets FALSE.
    if (!proc(h, data)) return FALSE;
  }
  return TRUE;
}

PLAT_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM data) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> top;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    top = childrenOf(s, nullptr);
  }
  // Works on a copy, topmost first, because the callback may change the windows.
  for (HWND h : top) {
    if (!IsWindow(h)) continue;
    if (!proc(h, data)) return FALSE;
  }
  return TRUE;
}

PLAT_API BOOL GetWindowRect(HWND window, RECT* rect) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || rect == nullptr) return FALSE;
  // A child's rectangle is kept relative to its parent; answer screen terms.
  POINT o = clientOrigin(s, w->parent);
  *rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

PLAT_API BOOL GetClientRect(HWND window, RECT* rect) {
  if (platint::ipcIsRemote(window)) {
    bool ok = false;
    std::string bytes;
    const intptr_t r = platint::ipcWindowCall(window, platipcOpClientRect, 0, 0, &bytes, &ok);
    // The reply must be exactly four 32-bit values; otherwise the caller's rectangle is left as it
    // was.
    if (!ok || r == 0 || rect == nullptr || bytes.size() != 16) return FALSE;
    int32_t v[4];
    memcpy(v, bytes.data(), 16);  // little-endian, as this machine
    *rect = RECT{v[0], v[1], v[2], v[3]};
    return TRUE;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = clientArea(*w);
  return TRUE;
}

PLAT_API BOOL ClientToScreen(HWND window, POINT* point) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || point == nullptr) return FALSE;
  // The origin lies below the menu bar and caption strips, so point 0, 0 is the first pixel of the
  // client area.
  POINT o = clientOrigin(s, window);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

PLAT_API BOOL ScreenToClient(HWND window, POINT* point) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || point == nullptr) return FALSE;
  // The exact reverse of ClientToScreen, based on the same origin.
  POINT o = clientOrigin(s, window);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

PLAT_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if ((from != nullptr && find(s, from) == nullptr) || (to != nullptr && find(s, to) == nullptr)) return 0;
  POINT a = clientOrigin(s, from), b = clientOrigin(s, to);
  // A null handle stands for the screen, with origin 0, 0. From an origin of 110, 75 to one of
  // 100, 70 the shift is 10, 5.
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Packs the shift as dx in the low half and dy in the high half: 10 and 5 give 0x0005000A. Going
  // through 16 bits first keeps a negative dx from spilling into the high half.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(dx)) |
                          (static_cast<uint32_t>(static_cast<uint16_t>(dy)) << 16));
}

PLAT_API HWND WindowFromPoint(POINT point) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return windowAt(s, point);
}

PLAT_API HWND ChildWindowFromPoint(HWND parent, POINT point) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* p = find(s, parent);
  if (p == nullptr) return nullptr;
  const RECT client = clientArea(*p);
  // The point is in the parent's client coordinates, like the rectangles of its children.
  if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom) return nullptr;
  // Looks one level down and, unlike windowAt, does not pass over hidden children. If none is hit,
  // the parent is the answer.
  for (HWND c : childrenOf(s, parent)) {
    Window* w = find(s, c);
    if (point.x >= w->rect.left && point.x < w->rect.right && point.y >= w->rect.top && point.y < w->rect.bottom)
      return c;
  }
  return parent;
}

PLAT_API BOOL MoveWindow(HWND window, int x, int y, int w, int h, BOOL repaint) {
  if (!IsWindow(window)) return FALSE;
  // The far edges are added in 64 bits and held to the 32-bit range: x 2147483000 with width 1000
  // ends at 2147483647. Both messages are sent even if nothing changed.
  moveAndSize(window, RECT{x, y, static_cast<LONG>(std::clamp<int64_t>(int64_t{x} + w, INT32_MIN, INT32_MAX)),
                           static_cast<LONG>(std::clamp<int64_t>(int64_t{y} + h, INT32_MIN, INT32_MAX))},
              true, true, SIZE_RESTORED);
  return TRUE;
}

PLAT_API BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  State& s = state();
  RECT r;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Starts from the present rectangle, so a part excluded by a flag keeps its value.
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      const LONG width = r.right - r.left, height = r.bottom - r.top;
      // A move keeps the size. It comes before the sizing below, which measures from the new left
      // and top.
      r = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
      // A negative size counts as 0.
      r.right = static_cast<LONG>(std::clamp<int64_t>(int64_t{r.left} + std::max(cx, 0), INT32_MIN, INT32_MAX));
      r.bottom = static_cast<LONG>(std::clamp<int64_t>(int64_t{r.top} + std::max(cy, 0), INT32_MIN, INT32_MAX));
    }
    if (!(flags & SWP_NOZORDER) && after == HWND_TOPMOST) {
      // Kept above the windows that are not topmost.
      w->exStyle |= WS_EX_TOPMOST;
      // placeInZOrder does not know HWND_TOPMOST and would treat it as a missing sibling, putting
      // the window at the bottom.
      after = HWND_TOP;
    }
    if (!(flags & SWP_NOZORDER)) placeInZOrder(s, window, after);
  }
  // WM_MOVE and WM_SIZE go out only for a real change here, unlike in MoveWindow.
  if (!(flags & (SWP_NOMOVE)) || !(flags & SWP_NOSIZE)) moveAndSize(window, r, false, false, SIZE_RESTORED);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

PLAT_API BOOL BringWindowToTop(HWND window) {
  State& s = state();
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return FALSE;
    w->z = s.nextZ++;
    // A child is only raised. A top-level window goes on to SetActiveWindow, which raises the
    // windows it owns as well.
    if (w->parent != nullptr) return TRUE;
  }
  SetActiveWindow(window);
  return TRUE;
}

PLAT_API BOOL SetForegroundWindow(HWND window) {
  if (platint::ipcIsRemote(window)) return remoteHandle(window, platipcOpForeground, 0) != nullptr ? TRUE : FALSE;
  if (!IsWindow(window)) return FALSE;
  return BringWindowToTop(window);
}

PLAT_API HWND GetForegroundWindow(void) { return GetActiveWindow(); }

PLAT_API HWND GetDesktopWindow(void) { return nullptr; }

// The flags change under the lock, and the messages, the sizing, the activation and the report to
// the backend follow in that order without it.
PLAT_API BOOL ShowWindow(HWND window, int show) {
  if (platint::ipcIsRemote(window))
    return remoteHandle(window, platipcOpShow, static_cast<uint64_t>(static_cast<uint32_t>(show))) != nullptr ? TRUE : FALSE;
  State& s = state();
  bool wasVisible, becomesVisible, activate = false;
  WPARAM sizeKind = SIZE_RESTORED;
  bool resize = false;
  RECT r{};
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return FALSE;
    wasVisible = w->visible;
    const bool topLevel = w->parent == nullptr;
    switch (show) {
      case SW_HIDE:
        // Hiding a hidden window ends here, without messages.
        if (!wasVisible) return FALSE;
        w->visible = false;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        if (!w->iconic) {
          // The rectangle to restore is saved only from the normal state. For a maximised window
          // it already holds the normal place, which must not be overwritten with the maximised
          // one.
          if (!w->zoomed) w->restore = w->rect;
          w->iconic = true;
          w->zoomed = false;
          resize = true;
          sizeKind = SIZE_MINIMIZED;
        }
        w->visible = true;
        // SW_MINIMIZE and SW_SHOWMINNOACTIVE minimise without activating.
        activate = show == SW_SHOWMINIMIZED && topLevel;
        break;
      case SW_SHOWMAXIMIZED:
        if (!w->zoomed) {
          // A minimised window saved its normal place when it was minimised, so that is kept.
          if (!w->iconic) w->restore = w->rect;
          w->zoomed = true;
          w->iconic = false;
          // A child loses its caption strip: its client area changes.
          if (!topLevel) invalidateAll(s, *w);
          r = maximisedRect(s, *w);
          resize = true;
          sizeKind = SIZE_MAXIMIZED;
        }
        w->visible = true;
        activate = topLevel;
        break;
      case SW_RESTORE:
      case SW_SHOWNORMAL:
      case SW_SHOWDEFAULT:
        if (w->iconic || w->zoomed) {
          w->iconic = w->zoomed = false;
          r = w->restore;
          resize = true;
          // A child gains its caption strip again: its client area changes.
          if (!topLevel) invalidateAll(s, *w);
        }
        w->visible = true;
        activate = topLevel;
        break;
      case SW_SHOW:
        w->visible = true;
        activate = topLevel;
        break;
      default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
        w->visible = true;
        break;
    }
    becomesVisible = w->visible && !wasVisible;
    // The children come into view together with the window, so they are marked as well.
    if (becomesVisible) invalidateTree(s, window, 0);
    if (!w->visible && s.active == window) s.active = nullptr;
  }
  // Sent only when visibility really changed, not for each call.
  if (becomesVisible || (wasVisible && show == SW_HIDE)) callProc(window, WM_SHOWWINDOW, becomesVisible, 0);
  // A child that hides uncovers its parent's area, painted again (erased).
  if (wasVisible && show == SW_HIDE) {
    HWND parent = GetParent(window);
    RECT under{};
    if (parent != nullptr && (GetWindowLong(window, GWL_STYLE) & WS_CHILD) && GetWindowRect(window, &under)) {
      // GetWindowRect answers in screen terms, while InvalidateRect wants the parent's client
      // coordinates, so both corners are converted.
      POINT a{under.left, under.top}, b{under.right, under.bottom};
      ScreenToClient(parent, &a);
      ScreenToClient(parent, &b);
      const RECT client{a.x, a.y, b.x, b.y};
      InvalidateRect(parent, &client, TRUE);
    }
  }
  if (resize) {
    if (sizeKind == SIZE_MINIMIZED) {
      {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Window* w = find(s, window)) invalidateAll(s, *w);
      }
      // Minimising keeps the rectangle, so moveAndSize is not needed and the message carries a
      // size of 0.
      callProc(window, WM_SIZE, SIZE_MINIMIZED, 0);
    } else {
      // WM_SIZE is forced, because the window has to learn of its new state even if its size stays
      // the same.
      moveAndSize(window, r, false, true, sizeKind);
    }
  }
  if (activate) SetActiveWindow(window);
  {
    bool top = false, visible = false, iconic = false, zoomed = false;
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      // Read afresh, since the procedures called above may have changed or destroyed the window.
      // If it is gone, top stays false and the backend hears nothing.
      if (Window* w = find(s, window)) {
        top = w->parent == nullptr && !(w->style & WS_CHILD);
        visible = w->visible;
        iconic = w->iconic;
        zoomed = w->zoomed;
      }
    }
    if (top && !fromBackend()) backend().shown(window, visible, iconic, zoomed);
  }
  // Tells whether the window was visible before, not whether the call worked.
  return wasVisible ? TRUE : FALSE;
}

PLAT_API BOOL IsWindowVisible(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // The test for null is needed because showing answers true for it.
  return showing(s, window) && window != nullptr ? TRUE : FALSE;
}

PLAT_API BOOL IsIconic(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w != nullptr && w->iconic ? TRUE : FALSE;
}

PLAT_API BOOL IsZoomed(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w != nullptr && w->zoomed ? TRUE : FALSE;
}

PLAT_API HWND GetFocus(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.focus;
}

PLAT_API HWND SetFocus(HWND window) {
  HWND old;
  if (!takeSlot(&State::focus, window, old)) return old;
  // The slot already holds the new window, so GetFocus called from either handler answers the new
  // holder.
  if (old != nullptr) callProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr) callProc(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

PLAT_API HWND GetActiveWindow(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.active;
}

}  // extern "C"

extern "C" {

PLAT_API HWND SetActiveWindow(HWND window) {
  {
    // Only top-level windows are active; the last one active of an owner's
    // pop-ups is remembered for GetLastActivePopup.
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (window != nullptr) {
      // A child stands for the top-level window it belongs to.
      HWND top = topLevel(s, window);
      if (top == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      window = top;
      Window* w = find(s, window);
      // The window is raised even if it is active already; takeSlot below then finds no change and
      // no message is sent.
      w->z = s.nextZ++;
      // Must follow the raising of the window itself, so that the windows it owns get higher
      // numbers.
      raiseOwned(s, window, 0);
      if (Window* o = find(s, w->owner)) o->lastActivePopup = window;
    }
  }
  HWND old;
  if (!takeSlot(&State::active, window, old)) return old;
  if (old != nullptr) callProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
  // The default handling of this message gives the window the focus unless it is minimised.
  if (window != nullptr) callProc(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  return old;
}

PLAT_API HWND SetCapture(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  HWND old = s.capture;
  // An unknown window leaves the capture with its present holder, while null gives it up.
  if (window != nullptr && find(s, window) == nullptr) return old;
  s.capture = window;
  return old;
}

PLAT_API HWND GetCapture(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.capture;
}

PLAT_API BOOL ReleaseCapture(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.capture = nullptr;
  return TRUE;
}

PLAT_API BOOL EnableWindow(HWND window, BOOL enable) {
  State& s = state();
  BOOL wasDisabled;
  bool changed;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    if (w == nullptr) return FALSE;
    // The answer is the state before the call, so it is taken before the flag is changed.
    wasDisabled = w->enabled ? FALSE : TRUE;
    changed = w->enabled != (enable != FALSE);
    w->enabled = enable != FALSE;
    // A window that is disabled loses the keyboard focus.
    if (!w->enabled && s.focus != nullptr && isDescendant(s, s.focus, window)) s.focus = nullptr;
  }
  // Sent after the lock is released, and only if the state changed.
  if (changed) callProc(window, WM_ENABLE, enable != FALSE, 0);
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
    *static_cast<RECT*>(out) = s.workArea;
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
  if (index == SM_CXVSCROLL || index == SM_CYHSCROLL) return kScrollBarStrip;  // scroll bars of controls
  // Headless windows have no frame or caption: a full-screen window's
  // client area is the whole work area.
  if (index == SM_CXFULLSCREEN) return s.desktop.right - s.desktop.left;
  if (index == SM_CYFULLSCREEN) return s.desktop.bottom - s.desktop.top;
  return 0;
}

PLAT_API void plat_SetDesktopSize(int w, int h) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Each side falls back on its own: a width of 800 with a height of 0 gives 800 by 1024.
  s.desktop = RECT{0, 0, w > 0 ? w : 1280, h > 0 ? h : 1024};
  // Replaces a work area set earlier, so setWorkArea has to be called after this.
  s.workArea = s.desktop;
}

}  // extern "C"

namespace platwin {

void setWorkArea(const RECT& area) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const RECT& d = s.desktop;
  // Only a part of the desktop counts.
  const RECT r{std::max(area.left, d.left), std::max(area.top, d.top), std::min(area.right, d.right),
               std::min(area.bottom, d.bottom)};
  // On a desktop of 1280 by 1024, {0, 40, 1400, 1024} becomes {0, 40, 1280, 1024}. An area that
  // misses the desktop gives the whole desktop.
  s.workArea = r.right > r.left && r.bottom > r.top ? r : d;
}

void setDecoration(HWND top, const RECT& edges) {
  RECT now{};
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, top);
    if (w == nullptr || w->parent != nullptr) return;
    const RECT& d = w->decoration;
    // Unchanged edges end here, so a repeated report does not place the window again.
    if (d.left == edges.left && d.top == edges.top && d.right == edges.right && d.bottom == edges.bottom) return;
    w->decoration = edges;
    // The edges are stored in any case; a window that is not maximised uses them the next time it
    // is.
    if (!w->zoomed || w->iconic) return;
    now = maximisedRect(s, *w);
  }
  // A maximised window takes its place inside the work area again.
  SetWindowPos(top, nullptr, now.left, now.top, now.right - now.left, now.bottom - now.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace platwin
