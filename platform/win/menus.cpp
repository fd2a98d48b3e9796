/* Menus: menu bars and pop-ups as lists of items (text, command, state,
 * sub-menu), addressed by position or by command (searched through the
 * sub-menus, as Windows does), menu resources of a module built into menus
 * by LoadMenu, the system menu, and pop-up menus that headless answer a
 * scripted pick. Handles are tagged numbers checked before use. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cctype>

#include "backend.h"
#include "winstate.h"

using namespace platwin;

namespace {

// A handle is this tag above bit 43 with the menu's id shifted left by four below it. Id 3 becomes
// 0xA00000000030. Pointers must be 64 bits wide for the tag to fit.
constexpr uintptr_t kMenuTag = uintptr_t{0xA} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
// Bound on the nesting of sub-menus walked by a search or a template.
constexpr int kMaxMenuDepth = 64;

// The pointer leads into the stored menus and the index goes stale once items are inserted or
// erased, so a Place is used at once, under the lock it was found with.
struct Place {
  Menu* menu = nullptr;
  size_t index = 0;
};

/* An item by position, or by command through the sub-menus. */
bool locate(State& s, HMENU h, UINT item, UINT flags, Place& out, int depth = 0) {
  Menu* m = findMenu(s, h);
  // The depth test also ends the walk when a menu has been hung below itself.
  if (m == nullptr || depth > kMaxMenuDepth) return false;
  // A position counts in the given menu alone. MF_BYCOMMAND is zero, so a missing MF_BYPOSITION
  // means a search by command.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    out = Place{m, item};
    return true;
  }
  // This menu's own items are tried before any sub-menu, so a command here wins over the same
  // command deeper down, whatever the order of the items.
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    // A pop-up has no command and a separator's id stays 0, so neither may answer a search, not
    // even one for command 0.
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      out = Place{m, i};
      return true;
    }
  }
  for (const MenuItem& it : m->items)
    if ((it.flags & MF_POPUP) && locate(s, it.sub, item, flags, out, depth + 1)) return true;
  return false;
}

// Fills an item without attaching it. It fails only when MF_POPUP is set and the id is not the
// handle of a live menu; callers hold the lock.
bool makeItem(State& s, UINT flags, UINT_PTR id, const char* text, MenuItem& out) {
  out = MenuItem{};
  // These two bits say how to find a place and where a template level ends. They are not state of
  // the item, so GetMenuState must not meet them later.
  out.flags = flags & ~(MF_BYPOSITION | MF_END);
  if (flags & MF_POPUP) {
    Menu* sub = findMenu(s, reinterpret_cast<HMENU>(id));
    if (sub == nullptr) return false;
    // A menu made by CreateMenu turns into a pop-up by being hung below another.
    sub->popup = true;
    out.sub = reinterpret_cast<HMENU>(id);
  } else if (!(flags & MF_SEPARATOR)) {
    out.id = id;
  }
  // For a bitmap or owner-drawn item the text argument carries a handle or the program's own data,
  // so it must not be read as a string.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text != nullptr) out.text = text;
  return true;
}

// Erases a menu and then those below it. Each menu is gone before its sub-menus are visited, so
// one that is shared or leads back to a parent is simply not found the second time.
void destroyTree(State& s, HMENU h, int depth) {
  Menu* m = findMenu(s, h);
  if (m == nullptr || depth > kMaxMenuDepth) return;
  // The sub-menu handles are copied out first, because the erase below destroys the items that
  // hold them.
  std::vector<HMENU> subs;
  for (const MenuItem& it : m->items)
    if (it.flags & MF_POPUP) subs.push_back(it.sub);
  s.menus.erase((reinterpret_cast<uintptr_t>(h) & kIdMask) >> 4);
  for (HMENU sub : subs) destroyTree(s, sub, depth + 1);
}

// Needs the lock held. The id counter only goes up here, so a handle kept after its menu was
// destroyed does not come to mean a newer menu.
HMENU newMenu(State& s, bool popup) {
  const uintptr_t id = s.nextMenuId++;
  s.menus[id].popup = popup;
  return menuHandleOf(id);
}

// Brings both kinds of resource name into one key: the integer 5 gives "#5", the same as the
// string "#5", and "main" gives "MAIN", so case does not matter. The caller has to rule out null.
std::string resourceKey(const char* name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string k = name;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 may be.
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

/* Builds one level of a menu template into a menu: items up to the one
 * with MF_END, a pop-up's items following it. */
bool buildLevel(State& s, const std::vector<PLAT_MENUITEM>& items, size_t& i, HMENU target, int depth) {
  if (depth > kMaxMenuDepth) return false;
  // The index is shared by all levels, so a nested call leaves it just past its own items. With
  // File (MF_POPUP), Open, Exit (MF_END), Help (MF_END), the top level reads File, the nested call
  // takes Open and Exit, and the top level goes on with Help.
  while (i < items.size()) {
    const PLAT_MENUITEM it = items[i++];
    // MF_END on a pop-up ends the level the pop-up stands in, not its contents, so it takes effect
    // only after the nested items are built.
    const bool last = (it.flags & MF_END) != 0;
    const char* text = it.text ? it.text : "";
    if (it.flags & MF_POPUP) {
      HMENU sub = newMenu(s, true);
      if (!buildLevel(s, items, i, sub, depth + 1)) return false;
      MenuItem m;
      makeItem(s, it.flags, reinterpret_cast<UINT_PTR>(sub), text, m);
      // The target is looked up again for each item rather than kept as a pointer, since the
      // nested call adds menus to the same container.
      findMenu(s, target)->items.push_back(m);
    } else {
      // A separator is written as an item with neither command nor text.
      UINT flags = it.flags;
      if (it.id == 0 && text[0] == '\0') flags |= MF_SEPARATOR;
      MenuItem m;
      makeItem(s, flags, it.id, text, m);
      findMenu(s, target)->items.push_back(m);
    }
    if (last) return true;
  }
  return depth == 0;  // only the top level may end with the template
}

/* The lines of a pop-up (or the titles of a bar) as a screen shows them. */
std::vector<Backend::MenuLine> popupLines(HMENU menu, bool bar = false) {
  // The lines are copies made under the lock, so the backend can show them for as long as it likes
  // after the lock is released.
  std::vector<Backend::MenuLine> lines;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (Menu* m = findMenu(s, menu))
    for (const MenuItem& it : m->items) {
      Backend::MenuLine line;
      line.separator = (it.flags & MF_SEPARATOR) != 0;
      // A sub-menu is not opened from a pop-up on screen: its line is shown
      // greyed (a bar's titles open theirs).
      line.enabled = !(it.flags & (MF_GRAYED | MF_DISABLED | (bar ? 0u : MF_POPUP)));
      line.checked = (it.flags & MF_CHECKED) != 0;
      // A sub-menu's line carries 0, which the tracking code takes as no pick.
      line.id = (it.flags & MF_POPUP) ? 0 : static_cast<UINT>(it.id);
      MenuLabel label = menuLabel(it.text);
      line.text = std::move(label.text);
      line.underline = label.underline;
      lines.push_back(std::move(line));
    }
  return lines;
}

// Bound on the moves from title to title while one menu bar is followed.
constexpr int kMaxBarMoves = 1000;

}  // namespace

namespace platwin {

HMENU menuHandleOf(uintptr_t id) { return reinterpret_cast<HMENU>(kMenuTag | (id << 4)); }

Menu* findMenu(State& s, HMENU h) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  // Both the tag and the four low bits must fit before the id is looked up, so null, other numbers
  // and destroyed menus all give null.
  if ((v & ~kIdMask) != kMenuTag || (v & 15u) != 0) return nullptr;
  auto it = s.menus.find((v & kIdMask) >> 4);
  return it == s.menus.end() ? nullptr : &it->second;
}

// Turns an item's text into what is shown, with the position of the underlined letter. "Mi&nimize"
// gives "Minimize" with 2, and "&Close\tAlt+F4" gives "Close Alt+F4" with 0. A lone "&" at the end
// or before a tab is dropped and marks nothing.
MenuLabel menuLabel(const std::string& text) {
  MenuLabel out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      out.text += ' ';
    } else if (c != '&') {
      out.text += c;
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out.text += '&';  // "&&" is the character itself, no letter
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] != '\t') {
      // The first "&" names the item's letter; the letter is shown.
      if (out.underline < 0) out.underline = static_cast<int>(out.text.size());
    }
  }
  return out;
}

std::vector<Backend::MenuLine> menuBarTitles(HWND top) {
  HMENU bar = GetMenu(top);
  return bar != nullptr ? popupLines(bar, true) : std::vector<Backend::MenuLine>{};
}

// Follows the bar from title to title until something is picked, the backend gives a negative next
// index, or the bar no longer fits. The lock is not held across the loop, as the window's own code
// runs in the messages sent here.
void trackMenuBar(HWND top, int index, bool byKey) {
  HMENU bar = GetMenu(top);
  if (bar == nullptr || menuBarOf(top) == 0) return;
  SendMessage(top, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  bool lightFirst = byKey;
  UINT pick = 0;
  for (int moves = 0; moves < kMaxBarMoves && index >= 0 && pick == 0; ++moves) {
    // The bar may have changed while it was told.
    bar = GetMenu(top);
    if (bar == nullptr || index >= GetMenuItemCount(bar)) break;
    // An item that cannot be found gives -1, which has the greyed and disabled bits set, so the
    // test below stops for it too.
    const UINT state = GetMenuState(bar, static_cast<UINT>(index), MF_BYPOSITION);
    if (state & (MF_GRAYED | MF_DISABLED)) break;
    HMENU popup = GetSubMenu(bar, index);
    if (popup == nullptr) {
      // A command right on the bar.
      pick = GetMenuItemID(bar, index);
      break;
    }
    // Sent before the lines are read, so that items the program greys, checks or adds in answer
    // are shown that way.
    SendMessage(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(index, 0));
    Backend::BarMove move;
    const int picked = backend().menuBarPopup(top, index, popupLines(popup), lightFirst, &move);
    if (picked > 0) pick = static_cast<UINT>(picked);
    // The next title comes from the backend. A pick ends the loop whatever this index is.
    index = move.next;
    lightFirst = move.byKey;
  }
  backend().menuBarChanged(top);
  // GetMenuItemID gives -1 where there is no command, and that must not be sent on. MAKELPARAM
  // keeps the low 16 bits of the command and leaves the high word 0, which marks a menu as the
  // source. Posting lets the command run after tracking is over.
  if (pick != 0 && pick != static_cast<UINT>(-1)) PostMessage(top, WM_COMMAND, MAKELPARAM(pick, 0), 0);
}

}  // namespace platwin

extern "C" {

PLAT_API HMENU CreateMenu(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return newMenu(s, false);
}

PLAT_API HMENU CreatePopupMenu(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return newMenu(s, true);
}

PLAT_API BOOL DestroyMenu(HMENU menu) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (findMenu(s, menu) == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Sub-menus go with the menu. A window that still holds the handle keeps it, and later lookups
  // of it find nothing.
  destroyTree(s, menu, 0);
  return TRUE;
}

PLAT_API BOOL IsMenu(HMENU menu) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return findMenu(s, menu) != nullptr;
}

PLAT_API BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Menu* m = findMenu(s, menu);
  MenuItem item;
  // A bad sub-menu handle in id is reported with the same error as a bad menu.
  if (m == nullptr || !makeItem(s, flags, id, text, item)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  m->items.push_back(std::move(item));
  return TRUE;
}

PLAT_API BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Menu* m = findMenu(s, menu);
  MenuItem item;
  if (m == nullptr || !makeItem(s, flags, id, text, item)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (flags & MF_BYPOSITION) {
    const size_t at = std::min<size_t>(position, m->items.size());  // -1 or past the end: appended
    m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
    return TRUE;
  }
  Place p;
  // By command, the new item goes in front of the one found, which may lie in a sub-menu; hence
  // p.menu below and not m.
  if (!locate(s, menu, position, flags, p)) return FALSE;
  p.menu->items.insert(p.menu->items.begin() + static_cast<ptrdiff_t>(p.index), std::move(item));
  return TRUE;
}

PLAT_API BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  MenuItem item;
  if (!locate(s, menu, position, flags, p) || !makeItem(s, flags, id, text, item)) return FALSE;
  // The whole item is replaced, so a check mark or greying lasts only if the new flags repeat it.
  p.menu->items[p.index] = std::move(item);
  return TRUE;
}

PLAT_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  if (!locate(s, menu, position, flags, p)) return FALSE;
  // Only the item goes. A sub-menu it opened stays alive, and its handle can be used again, unlike
  // with DeleteMenu.
  p.menu->items.erase(p.menu->items.begin() + static_cast<ptrdiff_t>(p.index));
  return TRUE;
}

PLAT_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  if (!locate(s, menu, position, flags, p)) return FALSE;
  // The handle has to be read before the erase, which destroys the item holding it.
  HMENU sub = (p.menu->items[p.index].flags & MF_POPUP) ? p.menu->items[p.index].sub : nullptr;
  p.menu->items.erase(p.menu->items.begin() + static_cast<ptrdiff_t>(p.index));
  if (sub != nullptr) destroyTree(s, sub, 0);
  return TRUE;
}

PLAT_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  // -1 means no such item, which keeps it apart from 0, the answer for an item that was enabled.
  if (!locate(s, menu, item, flags, p)) return -1;
  UINT& f = p.menu->items[p.index].flags;
  const UINT old = f & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so clearing both bits is what enables. A greyed item given MF_ENABLED ends
  // with neither bit and the call returns MF_GRAYED.
  f = (f & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

PLAT_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  if (!locate(s, menu, item, flags, p)) return static_cast<DWORD>(-1);
  UINT& f = p.menu->items[p.index].flags;
  const DWORD old = f & MF_CHECKED;
  // MF_UNCHECKED is zero, so flags without MF_CHECKED take the mark away.
  f = (f & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

PLAT_API int GetMenuItemCount(HMENU menu) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Menu* m = findMenu(s, menu);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

PLAT_API UINT GetMenuItemID(HMENU menu, int position) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Menu* m = findMenu(s, menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  // A pop-up answers -1 like a position out of range; GetSubMenu tells the two apart. A separator
  // answers 0.
  if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
  return static_cast<UINT>(it.id);
}

PLAT_API HMENU GetSubMenu(HMENU menu, int position) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Menu* m = findMenu(s, menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? it.sub : nullptr;
}

PLAT_API int GetMenuString(HMENU menu, UINT item, char* out, int size, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  if (!locate(s, menu, item, flags, p)) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return 0;
  }
  const std::string& text = p.menu->items[p.index].text;
  // Without a buffer the call reports the full length, not counting the terminator. The text is
  // the stored one, with its "&" and tab.
  if (out == nullptr || size <= 0) return static_cast<int>(text.size());
  // One byte is kept for the terminator: "&Edit" into a buffer of 4 gives "&Ed" and returns 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

PLAT_API UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Place p;
  if (!locate(s, menu, item, flags, p)) return static_cast<UINT>(-1);
  const MenuItem& it = p.menu->items[p.index];
  if (it.flags & MF_POPUP) {
    Menu* sub = findMenu(s, it.sub);
    // The count is capped at 255 to fit one byte above the flags. A pop-up with three items and no
    // other state gives 0x310: 3 in the high byte, MF_POPUP in the low one.
    const UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 255)) : 0;
    return (count << 8) | (it.flags & 0xFFu);
  }
  return it.flags;
}

PLAT_API HMENU GetMenu(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  return w ? w->menu : nullptr;
}

PLAT_API BOOL SetMenu(HWND window, HMENU menu) {
  // What WM_SIZE needs is gathered under the lock and sent after it is released, because the
  // window procedure runs the program's code.
  bool resized = false;
  RECT client{};
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    // Child windows cannot have a menu bar. A null menu is allowed and takes the bar away.
    if (w == nullptr || (w->style & WS_CHILD) || (menu != nullptr && findMenu(s, menu) == nullptr)) {
      SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    // Measured before and after the change, so swapping one bar for another of equal height sends
    // no WM_SIZE.
    const int before = menuBarStrip(*w);
    // The earlier menu is not destroyed; it stays with the caller.
    w->menu = menu;
    // A bar that comes or goes moves the client area: a shown window is
    // told its new size and painted again.
    if (menuBarStrip(*w) != before && w->visible && !w->iconic) {
      invalidateAll(s, *w);
      client = clientArea(*w);
      resized = true;
    }
  }
  if (resized) callProc(window, WM_SIZE, IsZoomed(window) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MAKELPARAM(client.right, client.bottom));
  // Told even when the height stayed the same, since the titles may differ.
  backend().menuBarChanged(window);
  return TRUE;
}

PLAT_API BOOL DrawMenuBar(HWND window) {
  if (!IsWindow(window)) return FALSE;
  backend().menuBarChanged(window);
  return TRUE;
}

PLAT_API int plat_MenuLabel(const char* text, char* shown, int size) {
  if (text == nullptr || shown == nullptr || size <= 0) return -1;
  const MenuLabel label = menuLabel(text);
  const size_t n = std::min(label.text.size(), static_cast<size_t>(size - 1));
  memcpy(shown, label.text.data(), n);
  shown[n] = '\0';
  // A letter cut off by the buffer is not reported. "Mi&nimize" with size 3 shows "Mi", and its
  // letter at 2 lies past the end, so the answer is -1.
  return label.underline >= 0 && static_cast<size_t>(label.underline) < n ? label.underline : -1;
}

PLAT_API HMENU GetSystemMenu(HWND window, BOOL revert) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Window* w = find(s, window);
  if (w == nullptr) return nullptr;
  // Reverting destroys the window's copy and returns null; the next call without revert builds a
  // fresh one.
  if (revert) {
    if (w->systemMenu != nullptr) destroyTree(s, w->systemMenu, 0);
    w->systemMenu = nullptr;
    return nullptr;
  }
  // Built on the first request and then kept, so changes the program makes to it last until it is
  // reverted.
  if (w->systemMenu == nullptr) {
    HMENU h = newMenu(s, true);
    Menu* m = findMenu(s, h);
    m->system = true;
    const struct {
      UINT flags;
      UINT id;
      const char* text;
    } items[] = {{MF_STRING, SC_RESTORE, "&Restore"},   {MF_STRING, SC_MOVE, "&Move"},
                 {MF_STRING, SC_SIZE, "&Size"},         {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
                 {MF_STRING, SC_MAXIMIZE, "Ma&ximize"}, {MF_SEPARATOR, 0, nullptr},
                 {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
    for (const auto& it : items) {
      MenuItem item;
      makeItem(s, it.flags, it.id, it.text, item);
      m->items.push_back(item);
    }
    w->systemMenu = h;
  }
  return w->systemMenu;
}

// Picks are used in the order given, one per pop-up. A pick of 0 scripts a pop-up closed without a
// choice.
PLAT_API void plat_ScriptMenuPick(UINT id) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.menuPicks.push_back(id);
}

PLAT_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect) {
  if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
  if (!(flags & TPM_NONOTIFY)) {
    // Both messages go out before a pick is taken, so items the program enables or greys in answer
    // count for the check below.
    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  UINT pick = 0;
  bool scripted = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.menuPicks.empty()) {
      pick = s.menuPicks.front();
      // The pick is used up even if its item turns out to be missing or greyed. The pop-up then
      // answers 0 and the screen is not asked.
      s.menuPicks.pop_front();
      scripted = true;
    }
    // Only an item that is there and enabled can be picked.
    Place p;
    if (pick != 0 && (!locate(s, menu, pick, MF_BYCOMMAND, p) ||
                      (p.menu->items[p.index].flags & (MF_GRAYED | MF_DISABLED))))
      pick = 0;
  }
  const char* how = scripted ? "scripted" : "dismissed";
  if (!scripted) {
    // On a screen the user picks.
    const int picked = backend().popupMenu(popupLines(menu), x, y);
    // A negative answer leaves the pick at 0 and the log saying "dismissed"; 0 or more counts as
    // the user's.
    if (picked >= 0) {
      pick = static_cast<UINT>(picked);
      how = "user";
    }
  }
  fprintf(stderr, "menu: pop-up at %d,%d answered %u (%s)\n", x, y, pick, how);
  // With TPM_RETURNCMD the command is the return value and no WM_COMMAND is posted; otherwise the
  // return value only says whether something was picked.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(pick);
  if (pick == 0) return FALSE;
  PostMessage(owner, WM_COMMAND, pick, 0);
  return TRUE;
}

PLAT_API BOOL plat_AddMenuResource(HINSTANCE module, const char* name, const PLAT_MENUITEM* items, int count) {
  if (name == nullptr || items == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MenuResource r;
  r.items.assign(items, items + count);
  // Each text is copied into a string on the heap and the item pointed at it. The pointers stay
  // good while the list grows and when the resource is moved into the map; strings held directly
  // could move short texts with them.
  for (PLAT_MENUITEM& it : r.items) {
    r.texts.push_back(std::make_unique<std::string>(it.text ? it.text : ""));
    it.text = r.texts.back()->c_str();
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Adding a resource again under the same module and name replaces the earlier one.
  s.menuResources[{module, resourceKey(name)}] = std::move(r);
  return TRUE;
}

PLAT_API HMENU LoadMenu(HINSTANCE module, const char* name) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (name == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto it = s.menuResources.find({module, resourceKey(name)});
  if (it == s.menuResources.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Each call builds a new menu from the template, so changing one loaded menu leaves the resource
  // and other loaded copies alone.
  HMENU menu = newMenu(s, false);
  size_t i = 0;
  // Fails when a nested level runs out of items without MF_END or the nesting is too deep; the
  // menu begun is then destroyed.
  if (!buildLevel(s, it->second.items, i, menu, 0)) {
    destroyTree(s, menu, 0);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return menu;
}

}  // extern "C"
