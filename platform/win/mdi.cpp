/* The multiple-document interface: the "MDICLIENT" window that holds the
 * document windows, its WM_MDI* messages (create, destroy, activate with
 * WM_MDIACTIVATE to the old and the new child, maximise, restore, next,
 * tile, cascade, set menu), the window list in the frame's window menu
 * numbered from the client's first child id, the frame's caption that
 * names a maximised active document window ("Frame - [Document]"), a
 * maximised child that follows the client's size, and the default frame
 * and child procedures with the system keys Ctrl+F4 and Ctrl+F6. */
#include <algorithm>
#include <cmath>

#include "winstate.h"

using namespace platwin;

namespace {

// Nine entries keep the numbers to one digit, so "&1" to "&9" each give a single-key mnemonic.
constexpr UINT kListed = 9;      // children shown in the window list
constexpr int kCascadeStep = 20;  // pixels between cascaded children

// Gives null for an unknown handle, for a window being destroyed and for a window without MDI
// data. The result belongs to the window, so callers hold s.lock for as long as they use it.
MdiClient* mdiOf(State& s, HWND client) {
  Window* w = find(s, client);
  return (w != nullptr && !w->destroying) ? w->mdi.get() : nullptr;
}

/* The live children of a client, by child id. */
std::vector<HWND> mdiChildren(State& s, HWND client) {
  // Call this with s.lock held. The order is that of the window list; it is not the stacking order
  // that childrenOf gives and that nextChild and mdiChildGone rely on.
  std::vector<HWND> out;
  for (HWND h : childrenOf(s, client)) {
    Window* w = find(s, h);
    if (!w->destroying && (w->exStyle & WS_EX_MDICHILD)) out.push_back(h);
  }
  std::sort(out.begin(), out.end(), [&](HWND a, HWND b) { return find(s, a)->controlId < find(s, b)->controlId; });
  return out;
}

// Records the change under the lock, then sends the messages after releasing it, because window
// procedures may call back into this code. The old child hears first, then the new one, and the
// list and captions are refreshed once both have answered.
void activateChild(HWND client, HWND child) {
  HWND old;
  bool keepMaximised = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    MdiClient* m = mdiOf(s, client);
    Window* c = find(s, child);
    // A child that is already active ends the call here. This stops the loop in which SetFocus
    // below sends WM_SETFOCUS, whose handling in DefMDIChildProc calls activateChild again.
    if (m == nullptr || c == nullptr || c->parent != client || m->active == child) return;
    old = m->active;
    m->active = child;
    // The highest z so far puts the child on top of its siblings; nextChild uses 0 for the
    // opposite end.
    c->z = s.nextZ++;
    Window* o = find(s, old);
    keepMaximised = o != nullptr && o->zoomed;
  }
  // A maximised document window hands its maximised state to the next one.
  if (keepMaximised) {
    ShowWindow(old, SW_SHOWNOACTIVATE);
    ShowWindow(old, SW_RESTORE);
  }
  // Both messages carry the same pair, the old child in wParam and the new one in lParam, so a
  // child tells activation from deactivation by comparing lParam with its own handle. For the
  // first activation the old handle is null and just the new child is told.
  if (old != nullptr) callProc(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  callProc(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  if (keepMaximised) ShowWindow(child, SW_SHOWMAXIMIZED);
  // The captions show which one is active now.
  if (old != nullptr) captionChanged(old);
  captionChanged(child);
  // This comes after the child is maximised, since the frame's caption is built from the child's
  // zoomed state.
  mdiRefreshList(client);
  SetFocus(child);
}

// Handles WM_MDICREATE: picks the id, position and size from the client's present state, creates
// the window hidden, then shows and activates it. Returns null if the structure is missing, the
// client is not a live MDI client or the window can't be created.
HWND createChild(HWND client, const MDICREATESTRUCT* mcs) {
  if (mcs == nullptr) return nullptr;
  UINT id;
  RECT area;
  int cascade;
  bool maximise = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    MdiClient* m = mdiOf(s, client);
    if (m == nullptr) return nullptr;
    std::vector<HWND> kids = mdiChildren(s, client);
    // The next free id follows from the count: with first id 100 and three children it is 103.
    // This relies on mdiChildGone closing the gaps when a child goes.
    id = m->firstChild + static_cast<UINT>(kids.size());
    Window* c = find(s, client);
    area = RECT{0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
    // The offset starts again after eight children: three existing children give 60 pixels, eight
    // give 0.
    cascade = static_cast<int>(kids.size() % 8) * kCascadeStep;
    Window* a = find(s, m->active);
    // If the active child is maximised, the new one opens maximised too.
    maximise = a != nullptr && a->zoomed;
  }
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  // A default x sets y as well, whatever y the caller gave; a default cx does the same with cy. In
  // a client of 800 by 600 the default size is 600 by 450.
  if (x == CW_USEDEFAULT) x = y = cascade;
  if (cx == CW_USEDEFAULT) {
    cx = area.right * 3 / 4;
    cy = area.bottom * 3 / 4;
  }
  // A document window has a caption, a system menu, a sizing frame and
  // its boxes, as on Windows, unless its client lets it choose its styles.
  DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS;
  if (!(GetWindowLong(client, GWL_STYLE) & kMdiAllChildStyles))
    style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const bool show = !(style & (WS_MINIMIZE | WS_MAXIMIZE));
  style &= ~WS_VISIBLE;
  // For a child window the menu argument carries the child id. The whole MDICREATESTRUCT is passed
  // as the creation parameter, so the child can reach it in WM_CREATE.
  HWND child = CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), mcs->hOwner,
                              const_cast<MDICREATESTRUCT*>(mcs));
  if (child == nullptr) return nullptr;
  if (show) ShowWindow(child, maximise ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);
  activateChild(client, child);
  // activateChild returns early if showing the window has already made it active, so the list is
  // refreshed here as well to be sure that it holds the new title.
  mdiRefreshList(client);
  return child;
}

// Lays out the visible children that are not minimised, in child id order. Bit 0 of how chooses
// rows for tiling and has no effect on a cascade.
void arrange(HWND client, UINT message, WPARAM how) {
  std::vector<HWND> kids;
  RECT area;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* c = find(s, client);
    if (c == nullptr) return;
    area = RECT{0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
    for (HWND h : mdiChildren(s, client)) {
      Window* w = find(s, h);
      if (w->visible && !w->iconic) kids.push_back(h);
    }
  }
  // Leaving on an empty list also protects the tiling below, where zero children would give zero
  // columns and a division by zero.
  if (message == WM_MDIICONARRANGE || kids.empty()) return;
  // Maximised children are restored first, so that none keeps the maximised state at a tiled or
  // cascaded size.
  for (HWND h : kids)
    if (IsZoomed(h)) ShowWindow(h, SW_RESTORE);
  const int n = static_cast<int>(kids.size());
  if (message == WM_MDICASCADE) {
    // The size leaves room for the steps, but is at least half the client. With five children in a
    // width of 800 it is 800 - 80 = 720, and the last child, at x = 80, ends exactly at the right
    // edge.
    const int cw = std::max<int>(area.right - (n - 1) * kCascadeStep, area.right / 2);
    const int ch = std::max<int>(area.bottom - (n - 1) * kCascadeStep, area.bottom / 2);
    for (int i = 0; i < n; ++i) MoveWindow(kids[static_cast<size_t>(i)], i * kCascadeStep, i * kCascadeStep, cw, ch, TRUE);
    return;
  }
  // Tiling: columns side by side (MDITILE_VERTICAL, 0), or rows (1).
  int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  // Rounds up so that each child gets a cell: five children give 3 columns and 2 rows, with one
  // cell left empty. Swapped for rows, that is 2 columns and 3 rows.
  int rows = (n + cols - 1) / cols;
  if (how & 1u) std::swap(cols, rows);
  // Whole-number division can leave a few pixels free at the right and bottom: 800 / 3 is 266,
  // which leaves 2.
  const int cw = area.right / cols, ch = area.bottom / rows;
  for (int i = 0; i < n; ++i) {
    // Columns are filled downwards and rows across. With five children, the last (i = 4) lands in
    // column 2, row 0 when tiling by columns, and in column 0, row 2 when tiling by rows.
    const int col = (how & 1u) ? i % cols : i / rows, row = (how & 1u) ? i / cols : i % rows;
    MoveWindow(kids[static_cast<size_t>(i)], col * cw, row * ch, cw, ch, TRUE);
  }
}

// Walks the visible children in stacking order, top first. Returns null when there are fewer than
// two, as there is nothing to switch to.
HWND nextChild(HWND client, HWND from, bool previous) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  std::vector<HWND> order;
  for (HWND h : childrenOf(s, client)) {
    Window* w = find(s, h);
    if (!w->destroying && w->visible && (w->exStyle & WS_EX_MDICHILD)) order.push_back(h);
  }
  if (order.size() < 2) return nullptr;
  auto it = std::find(order.begin(), order.end(), from);
  // A starting window that is hidden, null or no child of this client leads to the topmost child.
  if (it == order.end()) return order.front();
  // Taking the bottom child undoes a step forward: from A, B, C a step to the next gives B, C, A,
  // and the previous one is then A again.
  if (previous) return order.back();
  // The next window is the one below; the one left goes to the bottom.
  HWND next = (it + 1) != order.end() ? *(it + 1) : order.front();
  find(s, from)->z = 0;
  return next;
}

}  // namespace

namespace platwin {

namespace {

/* The frame's caption: its own, and the active child's title in brackets
 * while that child is maximised, as Windows shows it. A caption the
 * program set meanwhile becomes the frame's own. */
void refreshCaption(HWND client) {
  // Stays null until the lock block has found a live frame; the title is set after the block,
  // because SetWindowText sends a message to the frame's procedure.
  HWND frame = nullptr;
  std::string want;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    MdiClient* m = mdiOf(s, client);
    Window* c = find(s, client);
    Window* f = c != nullptr ? find(s, c->parent) : nullptr;
    if (m == nullptr || f == nullptr || f->destroying) return;
    frame = c->parent;
    // A title that differs from the one last composed here was set by the program, so it is taken
    // as the frame's own. Without the comparison, "Frame - [Doc]" would itself become the base and
    // grow to "Frame - [Doc] - [Doc]".
    if (!m->captioned || f->title != m->shownTitle) m->frameTitle = f->title;
    m->captioned = true;
    want = m->frameTitle;
    Window* a = find(s, m->active);
    if (a != nullptr && !a->destroying && a->zoomed && !a->title.empty()) want += " - [" + a->title + "]";
    m->shownTitle = want;
    if (f->title == want) return;
  }
  SetWindowText(frame, want.c_str());
}

/* The window list of the window menu. */
void refreshList(HWND client) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  MdiClient* m = mdiOf(s, client);
  if (m == nullptr || m->windowMenu == nullptr) return;
  Menu* menu = findMenu(s, m->windowMenu);
  if (menu == nullptr) return;
  // Rebuilds the list from nothing: the old entries are found by their ids. Submenus and
  // separators are spared, as their id field does not name a document window.
  std::erase_if(menu->items, [&](const MenuItem& it) {
    return !(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id >= m->firstChild && it.id <= m->firstChild + kListed;
  });
  // The flag says that the list had added its own separator. A separator that the program placed
  // at the end stays while the flag is clear.
  if (m->listed && !menu->items.empty() && (menu->items.back().flags & MF_SEPARATOR)) menu->items.pop_back();
  m->listed = false;
  std::vector<HWND> kids = mdiChildren(s, client);
  if (kids.empty()) return;
  menu->items.push_back(MenuItem{MF_SEPARATOR, 0, nullptr, ""});
  m->listed = true;
  for (size_t i = 0; i < kids.size() && i < kListed; ++i) {
    Window* w = find(s, kids[i]);
    MenuItem it;
    // The entry's command id is the child's id, which is how DefFrameProc finds the window when
    // the entry is picked.
    it.id = static_cast<UINT_PTR>(w->controlId);
    it.text = "&" + std::to_string(i + 1) + " " + w->title;
    if (kids[i] == m->active) it.flags |= MF_CHECKED;
    menu->items.push_back(std::move(it));
  }
}

}  // namespace

// The list takes its check mark, and the caption its title, from the active child, so m->active
// must be up to date before this call.
void mdiRefreshList(HWND client) {
  refreshList(client);
  refreshCaption(client);
}

// Closes the gap a child leaves in the numbering and, if it was the active one, activates the
// topmost visible child that remains.
void mdiChildGone(HWND client, HWND child) {
  HWND next = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    MdiClient* m = mdiOf(s, client);
    if (m == nullptr) return;
    // The children keep numbers in a row from the first child id.
    std::vector<HWND> kids = mdiChildren(s, client);
    // With ids 100, 101 and 102, losing 101 turns 102 into 101. Otherwise createChild, which
    // counts the children, would give out 102 a second time.
    for (size_t i = 0; i < kids.size(); ++i) find(s, kids[i])->controlId = m->firstChild + static_cast<UINT>(i);
    if (m->active == child || find(s, m->active) == nullptr) {
      // Cleared before the successor is activated, so that activateChild sees no old child and
      // sends nothing to the window that is going.
      m->active = nullptr;
      for (HWND h : childrenOf(s, client)) {
        Window* w = find(s, h);
        if (!w->destroying && w->visible && (w->exStyle & WS_EX_MDICHILD)) {
          next = h;
          break;
        }
      }
    }
  }
  if (next != nullptr) activateChild(client, next);
  // Needed even when no successor was activated, because the lost child's entry must still leave
  // the menu.
  mdiRefreshList(client);
}

// The lock is taken inside the cases that read or write the client's data, not around the switch,
// so that calls which send messages run after it is released.
LRESULT mdiClientProc(HWND client, UINT message, WPARAM w, LPARAM l) {
  State& s = state();
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      // The client's creation parameter is a CLIENTCREATESTRUCT. Without one, the window menu and
      // first id keep their initial values.
      const auto* ccs = cs ? static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
      std::lock_guard<std::recursive_mutex> g(s.lock);
      MdiClient* m = mdiOf(s, client);
      if (m != nullptr && ccs != nullptr) {
        m->windowMenu = ccs->hWindowMenu;
        m->firstChild = ccs->idFirstChild;
      }
      return 0;
    }
    case WM_MDICREATE: return reinterpret_cast<LRESULT>(createChild(client, reinterpret_cast<const MDICREATESTRUCT*>(l)));
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(w);
      // The parent check keeps a stray handle from destroying a window that is not a direct child
      // of this client.
      if (GetParent(child) == client) DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(w);
      if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
      activateChild(client, child);
      return 0;
    }
    case WM_MDIGETACTIVE: {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      MdiClient* m = mdiOf(s, client);
      HWND a = m ? m->active : nullptr;
      // The pointer in lParam is optional; when given, it receives whether the active child is
      // maximised.
      if (l != 0) {
        Window* aw = find(s, a);
        *reinterpret_cast<BOOL*>(l) = aw != nullptr && aw->zoomed ? TRUE : FALSE;
      }
      return reinterpret_cast<LRESULT>(a);
    }
    case WM_MDIRESTORE:
      ShowWindow(reinterpret_cast<HWND>(w), SW_RESTORE);
      // The brackets in the frame's caption depend on the zoomed state. The window list does not,
      // so it is left alone.
      refreshCaption(client);
      return 0;
    case WM_MDIMAXIMIZE:
      ShowWindow(reinterpret_cast<HWND>(w), SW_SHOWMAXIMIZED);
      refreshCaption(client);
      return 0;
    case WM_MDINEXT: {
      HWND from = reinterpret_cast<HWND>(w);
      // A null wParam means to start from the active child.
      if (from == nullptr) from = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
      if (HWND next = nextChild(client, from, l != 0)) activateChild(client, next);
      return 0;
    }
    case WM_MDITILE:
    case WM_MDICASCADE:
    case WM_MDIICONARRANGE: arrange(client, message, w); return TRUE;
    case WM_MDISETMENU: {
      HWND frame = GetParent(client);
      HMENU old = GetMenu(frame);
      // Either menu may be zero, which leaves that one as it is. The answer is the frame's earlier
      // menu, so it is read before the change.
      if (w != 0) SetMenu(frame, reinterpret_cast<HMENU>(w));
      if (l != 0) {
        {
          // The list leaves the old window menu and goes to the new one.
          std::lock_guard<std::recursive_mutex> g(s.lock);
          MdiClient* m = mdiOf(s, client);
          if (m == nullptr) return 0;
          std::vector<HWND> none;
          HMENU keep = m->windowMenu;
          // The entries must go before windowMenu is replaced, because refreshList clears just the
          // menu that windowMenu names at that moment.
          if (Menu* menu = findMenu(s, keep)) {
            std::erase_if(menu->items, [&](const MenuItem& it) {
              return !(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id >= m->firstChild &&
                     it.id <= m->firstChild + kListed;
            });
            if (m->listed && !menu->items.empty() && (menu->items.back().flags & MF_SEPARATOR))
              menu->items.pop_back();
          }
          // Reset so that the refresh below does not take a separator at the end of the new menu
          // for its own.
          m->listed = false;
          m->windowMenu = reinterpret_cast<HMENU>(l);
        }
        mdiRefreshList(client);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: mdiRefreshList(client); return reinterpret_cast<LRESULT>(GetMenu(GetParent(client)));
    case WM_SIZE: {
      // A maximised document window fills the client at its new size.
      std::vector<HWND> zoomed;
      {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        for (HWND h : mdiChildren(s, client))
          if (find(s, h)->zoomed) zoomed.push_back(h);
      }
      // The handles are gathered under the lock and moved after it, as MoveWindow sends messages.
      // The low word of lParam is the width and the high word the height.
      for (HWND h : zoomed) MoveWindow(h, 0, 0, LOWORD(l), HIWORD(l), TRUE);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND a = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
      // The client passes the focus on to its active document window.
      if (a != nullptr) SetFocus(a);
      return 0;
    }
    default: return DefWindowProc(client, message, w, l);
  }
}

}  // namespace platwin

extern "C" {

PLAT_API LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM w, LPARAM l) {
  State& s = state();
  switch (message) {
    case WM_COMMAND: {
      const UINT id = LOWORD(w);
      HWND pick = nullptr;
      {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        MdiClient* m = mdiOf(s, client);
        // With first id 100 the list covers 100 to 108, the nine ids that can appear in it.
        if (m != nullptr && id >= m->firstChild && id < m->firstChild + kListed)
          for (HWND h : mdiChildren(s, client))
            if (static_cast<UINT>(find(s, h)->controlId) == id) pick = h;
      }
      // A pick from the window list activates that document window.
      if (pick != nullptr) {
        SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pick), 0);
        return 0;
      }
      return 0;
    }
    case WM_SIZE:
      // The client fills the whole frame. The size that comes with minimising is skipped, so the
      // client keeps its last real size.
      if (IsWindow(client) && w != SIZE_MINIMIZED) MoveWindow(client, 0, 0, LOWORD(l), HIWORD(l), TRUE);
      return 0;
    case WM_SETFOCUS:
      // The focus goes from the frame to the client, whose own WM_SETFOCUS hands it to the active
      // child.
      if (IsWindow(client)) SetFocus(client);
      return 0;
    default: return DefWindowProc(frame, message, w, l);
  }
}

PLAT_API LRESULT DefMDIChildProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  HWND client = GetParent(window);
  switch (message) {
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
      // Both messages can arrive for one activation; the second finds the child already active and
      // does nothing.
      activateChild(client, window);
      return 0;
    // Closing goes through the client, which does the destroying.
    case WM_CLOSE: SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off:
      // 0xF032 is still SC_MAXIMIZE, 0xF030.
      switch (w & 0xFFF0u) {
        // Sent to the client instead of being carried out here, so that the frame's caption is
        // refreshed too.
        case SC_MAXIMIZE: SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(window), 0); return 0;
        case SC_RESTORE: SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0); return 0;
        case SC_NEXTWINDOW: SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(window), 0); return 0;
        case SC_PREVWINDOW: SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(window), 1); return 0;
        default: return DefWindowProc(window, message, w, l);
      }
    case WM_ACTIVATE: return 0;  // document windows are activated by their client
    default: return DefWindowProc(window, message, w, l);
  }
}

// Called from the message loop before dispatch. TRUE means the key has been used and the loop
// should not translate or dispatch it.
PLAT_API BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (mdiOf(s, client) == nullptr) return FALSE;
  }
  // The high bit of GetKeyState means that the key is down. Ctrl must be held and Alt must not, so
  // Ctrl+Alt+F4 is left to others.
  if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
  HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  if (active == nullptr) return FALSE;
  WPARAM command;
  if (msg->wParam == VK_F4) command = SC_CLOSE;
  else if (msg->wParam == VK_F6) command = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
  else return FALSE;
  // The command goes to the child's own procedure, so a document window can act on it, for
  // instance to ask about unsaved work, before the defaults apply.
  SendMessage(active, WM_SYSCOMMAND, command, 0);
  return TRUE;
}

}  // extern "C"
