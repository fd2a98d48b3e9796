/* The contents window's behaviour: the requests of the rest of the system
 * (DLG_ContentsNotify), the window's menu and its enabling, keys and mouse,
 * the colour table and its pop-up, context help, and the window procedure
 * of the window and its panes. Every change of the workspace is passed to
 * the main program through the contents command callback. */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../kit/kit_state.h"
#include "contents_state.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg::contents {
namespace {

// Menu ids.
enum : UINT {
  // The numbers matter as well as the names: menuTopic and updateEditMenu test runs of ids, so a
  // new id inside a run takes on that run's treatment. From kColourBase upwards an id stands for a
  // colour, 6203 being the colour at index 3, so no other command may be numbered above 6200.
  kOpen = 6100, kCollapse = 6101, kHiddenItem = 6102, kProtectedItem = 6103, kEdit = 6104, kClose = 6105,
  kInsert = 6106, kImport = 6107, kAttachPage = 6108, kAttachLayer = 6109, kDelete = 6110, kMoveUp = 6111,
  kMoveDown = 6112, kCut = 6113, kCopy = 6114, kPaste = 6115, kColourItem = 6116, kProperties = 6117,
  kHelpItem = 6118, kSaveAs = 6120, kColourBase = 6200
};
constexpr int32_t kHelpTopic = 1118;

// The menu template: the template texts, replaced by message texts.
const PLAT_MENUITEM kMenuTemplate[] = {
    {MF_POPUP, 0, "&Item"},
    {MF_STRING, kOpen, "&Branch\tEnter, +"},
    {MF_STRING, kCollapse, "&Collapse\tEnter, -"},
    {MF_STRING, kHiddenItem, "&Hidden\tCtrl+H"},
    {MF_STRING, kProtectedItem, "&Protected\tCtrl+P"},
    {MF_STRING, kEdit, "&Edit\tCtrl+E"},
    {MF_STRING | MF_END, kClose, "C&lose\tAlt+F4"},
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING, kInsert, "Insert &new\tIns"},
    {MF_STRING, kImport, "&Import...\tCtrl+I"},
    {MF_STRING, kSaveAs, "Save &As..."},
    {MF_STRING, kAttachPage, "Attach &page"},
    {MF_STRING, kAttachLayer, "Attach &layer"},
    {MF_STRING, kDelete, "&Delete\tDel"},
    {MF_STRING, kMoveUp, "Move &up\tCtrl+U"},
    {MF_STRING, kMoveDown, "Move d&own\tCtrl+D"},
    {MF_POPUP, 0, "&Clipboard"},
    {MF_STRING, kCut, "Cu&t\tCtrl+X"},
    {MF_STRING, kCopy, "&Copy\tCtrl+C"},
    {MF_STRING | MF_END, kPaste, "&Paste\tCtrl+V"},
    {MF_STRING, kColourItem, "C&olor..."},
    {MF_STRING | MF_END, kProperties, "P&roperties"},
    {MF_STRING | MF_END, kHelpItem, "&Help"},
};

struct ItemText {
  UINT id;
  uint32_t msgid;
};
// Pairs each command id with the number of its message text for setMenuTexts. The three pop-ups
// have no id of their own and are therefore set by position instead.
constexpr ItemText kItemTexts[] = {{kOpen, 983},       {kCollapse, 984},   {kHiddenItem, 985}, {kProtectedItem, 986},
                                   {kEdit, 987},       {kClose, 988},      {kInsert, 968},     {kImport, 969},
                                   {kSaveAs, 970},     {kAttachPage, 971}, {kAttachLayer, 972}, {kDelete, 973},
                                   {kMoveUp, 975},     {kMoveDown, 976},   {kCut, 978},        {kCopy, 979},
                                   {kPaste, 980},      {kColourItem, 981}, {kProperties, 982}, {kHelpItem, 967}};

// Both submenus are found by position, so the Item menu has to stay first and the Edit menu second
// in the template.
HMENU itemMenu() { return GetSubMenu(state().menu, 0); }
HMENU editMenu() { return GetSubMenu(state().menu, 1); }

// A disabled frame means that something else, such as a modal dialog, has the input; commandsProc
// then refuses clicks, keys and commands here too.
bool frameDisabled() {
  HWND frame = COM_GetFrameWnd();
  return frame != nullptr && !IsWindowEnabled(frame);
}

Entry* currentEntry() { return listedEntry(state().current); }

// Together with canCollapse this splits the lines that have children by their kCollapsed flag. For
// the root, for a line without children and for null both answer false.
bool canOpen(const Entry* e) {
  return e != nullptr && e->kind() != Kind::Root && (e->flags & kHasChildren) && (e->flags & kCollapsed);
}
bool canCollapse(const Entry* e) {
  return e != nullptr && e->kind() != Kind::Root && (e->flags & kHasChildren) && !(e->flags & kCollapsed);
}

// Document 1 and page 1 have nothing before them to change places with. A layer passes whatever
// its number.
bool canMoveUp(const Entry* e) {
  if (e == nullptr || e->document < 1) return false;
  if (e->kind() == Kind::Document) return e->document != 1;
  if (e->kind() == Kind::Page) return e->page != 1;
  return true;
}

// The numbers cannot tell whether a sibling comes after, so the answer is read from the follow
// flags kept in the entry.
bool canMoveDown(const Entry* e) {
  if (e == nullptr || e->document < 1) return false;
  switch (e->kind()) {
    case Kind::Document: return (e->flags & kDocumentFollows) != 0;
    case Kind::Page: return (e->flags & kPageFollows) != 0;
    case Kind::Layer: return (e->flags & kLayerFollows) != 0;
    default: return false;
  }
}

// Sends a code without data and hands back the main program's answer. For the menu queries 24, 26
// and 27 a result above 0 means that the command is possible.
int32_t ask(const Entry* e, int32_t code) { return COM_ContentsCommand(e->document, e->page, e->layer, code, 0); }

void enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

// Opening or closing a branch changes which lines are listed but not the table, so dropping the
// layout is enough and no rebuild is done.
void redrawAfterToggle() {
  dropLayout();
  keyboardTip();
  repaintTree();
}

// Passes a command that changes the tree and rebuilds the table after it,
// unless the main program's reset came while it ran.
void treeCommand(Entry* e, int32_t code, intptr_t data = 0) {
  // The flag is raised before the callback because the main program may answer with
  // DLG_CONTENTS_RESET while the command still runs. That request rebuilds the table and clears
  // the flag, and the return below then avoids a second rebuild and any use of the old entry
  // pointer.
  State& s = state();
  s.pendingCommand = true;
  COM_ContentsCommand(e->document, e->page, e->layer, code, data);
  if (!s.pendingCommand) return;
  if (!s.target.set && (e = currentEntry()) != nullptr) {
    s.target = PendingTarget{true, e->document, e->page, e->layer, s.current - s.top, false, 0};
  }
  rebuildTable();
  dropLayout();
  repaintTree();
  repaintAnnotation();
  s.pendingCommand = false;
}

void toggleCollapsed() {
  Entry* e = currentEntry();
  if (e == nullptr || e->kind() == Kind::Root || !(e->flags & kHasChildren)) return;
  // One flip serves both directions; command and character check canOpen or canCollapse first
  // where only one direction is wanted.
  e->flags ^= kCollapsed;
  redrawAfterToggle();
}

void toggleVisibility() {
  Entry* e = currentEntry();
  if (e == nullptr || e->document <= 0) return;
  // Code 1 shows a hidden item and code 2 hides a visible one. The status is then read back from
  // the main program instead of being flipped here, so a refused change leaves the display right.
  COM_ContentsCommand(e->document, e->page, e->layer, (e->status & kHidden) ? 1 : 2, 0);
  refreshStatus(e);
  repaintTree();
  updateMenus();
  SetFocus(state().main);
}

void edit() {
  Entry* e = currentEntry();
  // The same condition greys the menu item in updateItemMenu. It is repeated here because Ctrl+E
  // and a click in the edit column arrive without passing through the menu.
  if (e == nullptr || e->document <= 0 || (e->status & (kProtected | kHidden))) return;
  treeCommand(e, 14);
}

void properties() {
  Entry* e = currentEntry();
  if (e == nullptr) return;
  COM_ContentsCommand(e->document, e->page, e->layer, 7, 0);
  // The callback may have changed the table, so the entry is looked up again before it is used.
  if ((e = currentEntry()) == nullptr) return;
  refreshStatus(e);
  char t[kTextRoom] = {};
  char n[kNoteRoom] = {};
  // The texts go into local buffers first, so the entry keeps its old text and note unless the
  // call returns 1. The last byte of each buffer is set to zero in case a text fills it
  // completely.
  if (COM_GetContentsData(e->document, e->page, e->layer, t, kTextRoom, n, kNoteRoom) == 1) {
    t[kTextRoom - 1] = '\0';
    n[kNoteRoom - 1] = '\0';
    std::memcpy(e->text, t, kTextRoom);
    std::memcpy(e->note, n, kNoteRoom);
  }
  repaintTree();
  repaintAnnotation();
}

bool showItem() {
  Entry* e = currentEntry();
  if (e == nullptr) return false;
  // The root has no document number and cannot be shown itself, hence the beep and the false
  // result.
  if (e->document <= 0) {
    MessageBeep(0);
    return false;
  }
  uint32_t scratch[8] = {};
  COM_ContentsCommand(e->document, e->page, e->layer, 1, reinterpret_cast<intptr_t>(scratch));
  // Showing one item can change the state of others, so the whole table is read again, including
  // entries inside collapsed branches that are not listed at the moment.
  for (int i = 0; i < state().count; ++i) refreshStatus(entryAt(i));
  repaintTree();
  return true;
}

void help(int32_t topic) { COM_CallHelp(state().main, 1, topic); }

// Maps a menu command to its help topic by id range: kPaste, 6115, lies in the clipboard run and
// gives 1340, while kHelpItem, 6118, fits no range and gives the general topic.
int32_t menuTopic(UINT id) {
  if (id >= kOpen && id <= kClose) return 1310;
  if ((id >= kInsert && id <= kMoveDown) || id == kColourItem || id == kProperties || id == kSaveAs) return 1320;
  if (id >= kCut && id <= kPaste) return 1340;
  if (id >= kColourBase) return 1320;
  return kHelpTopic;
}

void colourMenu(HWND pane) {
  State& s = state();
  Entry* e = currentEntry();
  if (e == nullptr || s.current == 0 || (e->status & kNoColour)) return;
  HMENU popup = CreatePopupMenu();
  // The menu position of a colour is also its index in the table, which is what the entry's colour
  // field holds, so comparing the two finds the item to tick.
  for (size_t i = 0; i < s.colours.size(); ++i) {
    AppendMenu(popup, MF_STRING | (static_cast<int32_t>(i) == e->colour ? MF_CHECKED : 0u),
               kColourBase + i, s.colours[i].name.c_str());
  }
  POINT at{98, (s.current - s.top) * kLineHeight + 7};
  ClientToScreen(pane, &at);
  // The choice is not returned here. It reaches the main window as a WM_COMMAND with kColourBase
  // plus the index, which command passes to chooseColour, so the menu itself can be destroyed
  // straight away.
  TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, s.main, nullptr);
  DestroyMenu(popup);
}

void chooseColour(int index) {
  State& s = state();
  if (index < 0 || index >= static_cast<int>(s.colours.size())) return;
  bool any = false;
  for (int i = 1; i < listedCount(); ++i) {
    Entry* e = listedEntry(i);
    if (!(e->flags & kMarked)) continue;
    // The main program receives the address of a copy made afresh for each line, so whatever it
    // does with that word cannot alter the colour table or the value sent for the next line.
    uint32_t value = s.colours[static_cast<size_t>(index)].value;
    COM_ContentsCommand(e->document, e->page, e->layer, 23, reinterpret_cast<intptr_t>(&value));
    refreshStatus(e);
    any = true;
  }
  if (any) repaintTree();
  SetFocus(s.main);
}

void popup(HWND pane, HMENU menu, int x, int y) {
  State& s = state();
  // TrackPopupMenu returns only when the menu has closed. Until then Close stays grey, and
  // popupOpen keeps updateItemMenu from enabling it again if the menus are updated meanwhile.
  s.popupOpen = true;
  EnableMenuItem(itemMenu(), kClose, MF_BYCOMMAND | MF_GRAYED);
  POINT at{x, y};
  ClientToScreen(pane, &at);
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, s.main, nullptr);
  s.popupOpen = false;
  EnableMenuItem(itemMenu(), kClose, MF_BYCOMMAND | MF_ENABLED);
}

void command(UINT id) {
  State& s = state();
  Entry* e = currentEntry();
  // Colour ids are open-ended, so they are taken out before the switch; chooseColour rejects an
  // index beyond the table.
  if (id >= kColourBase) return chooseColour(static_cast<int>(id - kColourBase));
  switch (id) {
    // Both commands end in the same toggle, so each needs its own check: without it, Branch on an
    // open line would close it.
    case kOpen:
      if (canOpen(e)) toggleCollapsed();
      return;
    case kCollapse:
      if (canCollapse(e)) toggleCollapsed();
      return;
    case kHiddenItem: return toggleVisibility();
    case kEdit: return edit();
    case kClose:
      DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
      return;
    case kInsert:
      if (e != nullptr) treeCommand(e, 4);
      return;
    case kImport:
      if (e != nullptr) treeCommand(e, 19);
      return;
    case kSaveAs:
      if (e != nullptr) {
        // The item is shown before it is saved. As that runs a callback, the current entry is
        // fetched again before code 25 is sent.
        showItem();
        if ((e = currentEntry()) != nullptr) COM_ContentsCommand(e->document, e->page, e->layer, 25, 0);
      }
      return;
    case kAttachPage:
    case kAttachLayer:
    case kDelete:
    case kCut:
    case kPaste: {
      if (e == nullptr || e->document <= 0) return;
      const int32_t code = id == kAttachPage ? 17 : id == kAttachLayer ? 18 : id == kDelete ? 3 : id == kCut ? 13 : 5;
      return treeCommand(e, code);
    }
    case kMoveUp:
    case kMoveDown: {
      if (id == kMoveUp ? !canMoveUp(e) : !canMoveDown(e)) return;
      // The main program gets the address of this local, 0 for up and 1 for down. It is valid only
      // while treeCommand runs, so the receiver must read it during the call.
      uint32_t direction = id == kMoveUp ? 0 : 1;
      return treeCommand(e, 8, reinterpret_cast<intptr_t>(&direction));
    }
    case kCopy:
      // Copying leaves the tree as it is, so the code is sent directly, without the rebuild that
      // treeCommand would do.
      if (e != nullptr && e->document >= 1) ask(e, 12);
      return;
    case kColourItem: return colourMenu(s.tree);
    case kProperties: return properties();
    case kHelpItem: return help(kHelpTopic);
    default: return;
  }
}

void keyDown(WPARAM key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_UP: lineUp(false); break;
    case VK_DOWN: lineDown(false); break;
    case VK_PRIOR: pageUp(); break;
    case VK_NEXT: pageDown(); break;
    case VK_HOME: home(); break;
    case VK_END: end(); break;
    case VK_RETURN: toggleCollapsed(); break;
    // Ctrl is tested before Shift, so Ctrl+Shift+Ins copies. For Del, Shift cuts, and Ctrl without
    // Shift does nothing.
    case VK_INSERT: command(ctrl ? kCopy : shift ? kPaste : kInsert); break;
    case VK_DELETE:
      if (shift)
        command(kCut);
      else if (!ctrl)
        command(kDelete);
      break;
    case VK_F1:
      if (shift)
        COM_SetHelpMode(1, 1);
      else
        help(kHelpTopic);
      break;
    case VK_SHIFT:
    case VK_CONTROL: keyboardTip(); break;
    default:
      if (ctrl) {
        switch (key) {
          case 'I': command(kImport); break;
          case 'U': command(kMoveUp); break;
          case 'D': command(kMoveDown); break;
          case 'C': command(kCopy); break;
          case 'X': command(kCut); break;
          case 'V': command(kPaste); break;
          case 'E': command(kEdit); break;
          case 'H': command(kHiddenItem); break;
          default: break;
        }
      }
      break;
  }
  // Runs after every key, since many of them move the cursor or change the number of listed lines.
  updateScrollBar();
}

void character(WPARAM c) {
  State& s = state();
  Entry* e = currentEntry();
  switch (c) {
    case '+':
      if (canOpen(e))
        toggleCollapsed();
      else
        MessageBeep(0);
      break;
    case '-':
      if (canCollapse(e))
        toggleCollapsed();
      else
        MessageBeep(0);
      break;
    case ' ':
      if (e == nullptr) break;
      // With Ctrl the space bar toggles the mark of the current line and leaves the others;
      // without it the current line becomes the only marked one.
      if (GetKeyState(VK_CONTROL) < 0) {
        e->flags ^= kMarked;
      } else {
        for (int i = 0; i < listedCount(); ++i) listedEntry(i)->flags &= ~kMarked;
        e->flags |= kMarked;
      }
      repaintTree();
      break;
    case 0x1B:
      // The first Escape only leaves help mode; the window is hidden by an Escape pressed outside
      // it.
      if (COM_GetHelpMode() != 0)
        COM_SetHelpMode(0, 1);
      else
        DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_HIDE, 0);
      break;
    default: break;
  }
  (void)s;
}

int rowLine(int y) {
  State& s = state();
  // A point above the pane counts as the first row and one below it as the last. The inner max
  // keeps the upper bound at 0 or more, as clamp requires, even when the page size is 0. The
  // result can still lie past the last listed line, which the caller checks.
  const int row = std::clamp(y / kLineHeight, 0, std::max(s.pageSize - 1, 0));
  return s.top + row;
}

void treeButton(HWND pane, UINT message, WPARAM keys, int x, int y) {
  State& s = state();
  // In help mode a click is used up by showing the help topic and ends the mode; nothing is
  // selected or changed.
  if (COM_GetHelpMode() != 0 && message != WM_LBUTTONDBLCLK) {
    help(kHelpTopic);
    COM_SetHelpMode(0, 1);
    return;
  }
  const int line = rowLine(y);
  if (line >= listedCount()) return;
  // Only the text part of a line answers a double click. On the symbol columns the first press has
  // already acted, and the second is ignored.
  if (message == WM_LBUTTONDBLCLK) {
    if (x >= 108) {
      moveTo(line, false);
      showItem();
    }
    return;
  }
  if (message == WM_LBUTTONDOWN && x >= 108 && (keys & MK_CONTROL)) {
    // The line becomes current and its mark is toggled; the other marks
    // stay.
    s.current = line;
    // moveTo would mark this line alone and lose the other marks, so it is bypassed here and the
    // repainting, tip, menus and scroll bar are brought up to date one by one.
    clampCursor();
    if (Entry* e = currentEntry()) e->flags ^= kMarked;
    repaintTree();
    repaintAnnotation();
    keyboardTip();
    updateMenus();
    updateScrollBar();
    return;
  }
  moveTo(line, false);
  Entry* e = currentEntry();
  // The columns, from left to right, are 14 to 37 for opening and closing, 58 to 73 for
  // visibility, 74 to 89 for editing, 90 to 107 for the colour and 108 onwards for the text. A
  // click at x 80 therefore edits, and one at x 45 merely selects the line.
  if (message == WM_LBUTTONDOWN) {
    if (x >= 108) {
      // Only this line is marked (the move marked it alone).
    } else if (x >= 90) {
      colourMenu(pane);
    } else if (x >= 74) {
      edit();
    } else if (x >= 58) {
      toggleVisibility();
    } else if (x >= 14 && x <= 37) {
      toggleCollapsed();
    }
    return;
  }
  // Right button.
  if (x < 90) {
    // The menu is brought up to date for the clicked line before it opens, so that its grey and
    // ticked items fit that line.
    updateItemMenu(e);
    popup(pane, itemMenu(), x, y);
  } else if (x >= 108) {
    updateEditMenu(e);
    popup(pane, editMenu(), x, y);
  } else if (s.current != 0) {
    colourMenu(pane);
  }
}

// Lists the input that is refused with a beep. Painting, sizing and the like are left out, so the
// window goes on drawing itself while the frame is disabled.
bool beepsWhileFrameDisabled(UINT message) {
  switch (message) {
    case WM_VSCROLL:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_COMMAND:
    case WM_KEYDOWN:
    case WM_CHAR:
      return true;
    default:
      return false;
  }
}

int32_t triple(intptr_t) { return 0; }

}  // namespace

void registerMenuTemplate() {
  // The template is a flat list in which MF_POPUP opens a level and MF_END closes one: Close ends
  // the Item menu, Paste the clipboard pop-up, Properties the Edit menu and Help the menu bar. An
  // item added after one of these must take over its MF_END.
  plat_AddMenuResource(DLG_GetInstance(), MAKEINTRESOURCE(6130), kMenuTemplate,
                       static_cast<int>(std::size(kMenuTemplate)));
}

void setMenuTexts() {
  State& s = state();
  if (s.menu == nullptr) return;
  // The submenu's own handle is passed back in, so that the renamed item still opens it.
  ModifyMenu(s.menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(itemMenu()), text(965).c_str());
  ModifyMenu(s.menu, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(editMenu()), text(966).c_str());
  for (const ItemText& t : kItemTexts) {
    char msg[256] = {};
    MSG_LoadString(t.msgid, msg, sizeof msg);
    ModifyMenu(s.menu, t.id, MF_BYCOMMAND | MF_STRING, t.id, msg);
  }
  // The clipboard pop-up: the eighth item of the Edit menu.
  HMENU edit = editMenu();
  // The pop-up is recognised by having a submenu, the only one in the Edit menu, so items can be
  // added before it without changing this loop. In the template it stands at zero-based position
  // 8.
  for (int i = 0; i < GetMenuItemCount(edit); ++i) {
    if (HMENU sub = GetSubMenu(edit, i)) {
      char msg[256] = {};
      MSG_LoadString(MSG_MENU_CLIPBOARD, msg, sizeof msg);
      ModifyMenu(edit, static_cast<UINT>(i), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), msg);
    }
  }
}

void refreshStatus(Entry* e) {
  if (e == nullptr) return;
  uint32_t words[8] = {};
  // When the main program answers 0, the entry keeps its last known status and colour. Of the
  // eight words only the first two are used.
  if (COM_GetContentsStatus(e->document, e->page, e->layer, words) != 0) {
    e->status = words[0];
    e->colour = static_cast<int32_t>(words[1]);
  }
}

void updateItemMenu(const Entry* e) {
  State& s = state();
  if (s.menu == nullptr || e == nullptr) return;
  HMENU m = itemMenu();
  if (e->kind() == Kind::Root) {
    for (UINT id : {kOpen, kCollapse, kHiddenItem, kProtectedItem, kEdit}) enable(m, id, false);
  } else {
    enable(m, kOpen, canOpen(e));
    enable(m, kCollapse, canCollapse(e));
    enable(m, kHiddenItem, true);
    CheckMenuItem(m, kHiddenItem, MF_BYCOMMAND | ((e->status & kHidden) ? MF_CHECKED : MF_UNCHECKED));
    // Protection is only displayed, by the tick: the item stays grey, and command has no case for
    // it.
    enable(m, kProtectedItem, false);
    CheckMenuItem(m, kProtectedItem, MF_BYCOMMAND | ((e->status & kProtected) ? MF_CHECKED : MF_UNCHECKED));
    enable(m, kEdit, !(e->status & (kProtected | kHidden)));
  }
  if (!s.popupOpen) enable(m, kClose, true);
}

void updateEditMenu(const Entry* e) {
  State& s = state();
  if (s.menu == nullptr || e == nullptr) return;
  HMENU m = editMenu();
  const bool root = e->kind() == Kind::Root;
  char msg[256] = {};
  // The Delete item has two wordings, one for a page or layer and one for the other kinds, so its
  // text is replaced whenever the current line changes the menu.
  MSG_LoadString(e->kind() == Kind::Page || e->kind() == Kind::Layer ? 973 : 974, msg, sizeof msg);
  ModifyMenu(s.menu, kDelete, MF_BYCOMMAND | MF_STRING, kDelete, msg);
  if (s.main != nullptr) DrawMenuBar(s.main);
  // The clipboard pop-up by position.
  for (int i = 0; i < GetMenuItemCount(m); ++i)
    if (GetSubMenu(m, i) != nullptr) EnableMenuItem(m, static_cast<UINT>(i), MF_BYPOSITION | (root ? MF_GRAYED : 0u));
  enable(m, kInsert, true);
  enable(m, kImport, true);
  enable(m, kProperties, true);
  if (root) {
    // This loop covers the run 6108 to 6116, from Attach page to Color. Save As, 6120, lies
    // outside it and is greyed separately, while Insert, Import and Properties stay available on
    // the root.
    for (UINT id = kAttachPage; id <= kColourItem; ++id) enable(m, id, false);
    enable(m, kSaveAs, false);
    return;
  }
  enable(m, kSaveAs, true);
  enable(m, kDelete, true);
  enable(m, kAttachPage, e->kind() == Kind::Document);
  enable(m, kAttachLayer, e->kind() == Kind::Document || e->kind() == Kind::Page);
  enable(m, kMoveUp, canMoveUp(e));
  enable(m, kMoveDown, canMoveDown(e));
  // Whether cutting, copying and pasting are possible is known only to the main program, so each
  // update of this menu makes three callbacks.
  enable(m, kCut, ask(e, 26) > 0);
  enable(m, kCopy, ask(e, 27) > 0);
  enable(m, kPaste, ask(e, 24) > 0);
  enable(m, kColourItem, s.current != 0);
}

void updateMenus() {
  const Entry* e = currentEntry();
  updateItemMenu(e);
  updateEditMenu(e);
}

LRESULT commandsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  State& s = state();
  *handled = true;
  if (frameDisabled()) {
    if (beepsWhileFrameDisabled(message)) {
      MessageBeep(0);
      return 0;
    }
    if (message == WM_MOUSEMOVE) return 0;
  }
  // The cast to 16 bits with sign keeps positions left of or above the pane negative: a low word
  // of 0xFFFB becomes -5 and not 65531.
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  if (window == s.tree) {
    switch (message) {
      case WM_PAINT: paintTree(window); return 0;
      case WM_MOUSEMOVE: mouseTip(x, y); return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_LBUTTONDBLCLK: treeButton(window, message, wParam, x, y); return 0;
      case WM_VSCROLL:
        switch (LOWORD(wParam)) {
          case SB_LINEUP: lineUp(true); break;
          case SB_LINEDOWN: lineDown(true); break;
          case SB_PAGEUP: pageUp(); break;
          case SB_PAGEDOWN: pageDown(); break;
          case SB_THUMBPOSITION:
          // The thumb position is used directly as a line number. It arrives in 16 bits, so lines
          // above 32767 cannot be reached by dragging.
          case SB_THUMBTRACK: moveTo(static_cast<int16_t>(HIWORD(wParam)), true); break;
          case SB_TOP: home(); break;
          case SB_BOTTOM: end(); break;
          default: break;
        }
        updateScrollBar();
        return 0;
      case WM_KEYDOWN:
      case WM_CHAR:
        // Whichever of the two windows has the focus, keys are handled in one place, the main
        // window's branch below.
        return SendMessage(s.main, message, wParam, lParam);
      default: break;
    }
  } else if (window == s.annotation || window == s.status) {
    switch (message) {
      case WM_PAINT:
        if (window == s.status)
          paintStatus(window);
        else
          paintAnnotation(window);
        return 0;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: setTip(text(window == s.status ? 961 : 960)); return 0;
      default: break;
    }
  } else if (window == s.main && s.main != nullptr) {
    switch (message) {
      case WM_SIZE:
        layout();
        storeRect();
        return 0;
      case WM_MOVE: storeRect(); return 0;
      case WM_PAINT: {
        // The message is left unhandled on purpose: DefWindowProc has to validate the area, or
        // Windows would go on sending WM_PAINT.
        storeRect();
        *handled = false;
        return 0;
      }
      case WM_KEYDOWN: keyDown(wParam); return 0;
      case WM_SYSKEYDOWN:
        // Alt+Enter opens the properties. Other Alt keys go on to DefWindowProc, which Alt+F4 and
        // the menu letters depend on.
        if (wParam == VK_RETURN) {
          properties();
          return 0;
        }
        break;
      case WM_KEYUP:
        if (wParam == VK_SHIFT || wParam == VK_CONTROL) keyboardTip();
        if (wParam == 'M') {
          updateEditMenu(currentEntry());
          popup(s.tree, editMenu(), 116, (s.current - s.top) * kLineHeight + 7);
        }
        return 0;
      case WM_CHAR: character(wParam); return 0;
      case WM_COMMAND:
        // In help mode a menu choice explains the command instead of running it, then ends the
        // mode.
        if (COM_GetHelpMode() != 0) {
          help(menuTopic(LOWORD(wParam)));
          COM_SetHelpMode(0, 1);
          return 0;
        }
        command(LOWORD(wParam));
        return 0;
      case WM_INITMENUPOPUP:
        // What can be pasted may change without this window being told, so this one item is asked
        // about again each time a menu opens.
        enable(editMenu(), kPaste, currentEntry() != nullptr && ask(currentEntry(), 24) > 0);
        return 0;
      case WM_SETCURSOR:
        if (COM_GetHelpMode() != 0) {
          SetCursor(LoadCursor(DLG_GetInstance(), "QueryHelp"));
          // TRUE stops DefWindowProc from putting the normal cursor back.
          return TRUE;
        }
        break;
      case WM_CLOSE:
        DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
        return 0;
      case WM_DESTROY:
        // Taken down with its owner: its resources go with it.
        if (!s.destroying) {
          // The handles are cleared first because Windows is already taking these windows down, so
          // destroy() finds none of them left and has only the other resources to release. When
          // destroy() itself started this, s.destroying is set and the block is skipped.
          s.main = nullptr;
          s.tree = s.annotation = s.status = nullptr;
          destroy();
          COM_SetContentsWnd(nullptr);
        }
        *handled = false;
        return 0;
      default: break;
    }
  }
  (void)triple;
  *handled = false;
  return 0;
}

}  // namespace tarvex::dlg::contents

namespace tarvex::dlg {
void resetContents() {
  using namespace contents;
  State& s = state();
  // Must come before the state is replaced, since the handles needed to take the window down are
  // lost with the old state.
  destroy();
  COM_SetContentsWnd(nullptr);
  s = State{};
  resetColours(s);
}
}  // namespace tarvex::dlg

using namespace tarvex::dlg::contents;

extern "C" {

TARVEX_API LRESULT ContentsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  const LRESULT r = commandsProc(window, message, wParam, lParam, &handled);
  return handled ? r : DefWindowProc(window, message, wParam, lParam);
}

TARVEX_API int32_t DLG_ContentsNotify(int32_t document, int32_t page, int32_t layer, int32_t code, intptr_t data) {
  State& s = state();
  // The table is filled on first use, so the colours are there even if the main program sends none
  // of its own.
  if (s.colours.empty()) resetColours(s);
  if (code < -11 || code > -1) return 0;
  if (code == DLG_CONTENTS_COLOURS) {
    if (data == 0) return 1;
    s.colours.clear();
    struct Pair {
      const char* name;
      uint32_t value;
    };
    // Pairs of a name pointer and a value as the caller lays them out.
    const auto* pairs = reinterpret_cast<const Pair*>(data);
    // A null name ends the caller's list, and at most kMaxColours pairs are taken. Names are cut
    // to 39 characters, which with the closing zero fit the 40 bytes that dlg_ContentsColour
    // writes.
    for (int i = 0; pairs[i].name != nullptr; ++i) {
      if (i >= kMaxColours) break;
      s.colours.push_back(Colour{std::string(pairs[i].name, strnlen(pairs[i].name, 39)), pairs[i].value});
    }
    repaintTree();
    return 1;
  }
  if (code == DLG_CONTENTS_SHOW) {
    // Apart from the colour table, this is the one request that works without a window; the others
    // below return -1 until it has been created.
    if (s.main == nullptr && !create()) return -1;
    show();
    COM_SetContentsWnd(s.main);
    // Code 21 tells the main program that the window is up; code 20 is its counterpart, sent when
    // the window is hidden or destroyed.
    COM_ContentsCommand(0, 0, 0, 21, 0);
    return 0;
  }
  if (s.main == nullptr) return -1;
  switch (code) {
    case DLG_CONTENTS_POINT_AT:
      // Only records where the cursor should go and drops the layout; the current line itself is
      // not changed here.
      s.target = PendingTarget{true, document, page, layer, s.current - s.top, true, s.top};
      dropLayout();
      repaintTree();
      return 1;
    case DLG_CONTENTS_SHOWN: {
      // With data the question is whether the window handle it points to is one of the four
      // windows here. Without data the answer is 0 for hidden, 1 for minimised and 2 for open.
      if (data != 0) {
        HWND asked = *reinterpret_cast<const HWND*>(data);
        return asked != nullptr && (asked == s.main || asked == s.tree || asked == s.annotation || asked == s.status)
                   ? 1
                   : 0;
      }
      if (!IsWindowVisible(s.main)) return 0;
      return IsIconic(s.main) ? 1 : 2;
    }
    case DLG_CONTENTS_DESTROY:
      destroy();
      COM_SetContentsWnd(nullptr);
      COM_ContentsCommand(0, 0, 0, 20, 0);
      return 0;
    case DLG_CONTENTS_HIDE:
      // Unlike a destroy, hiding keeps the window and its state, so the next DLG_CONTENTS_SHOW
      // needs no create().
      hide();
      COM_ContentsCommand(0, 0, 0, 20, 0);
      return 0;
    case DLG_CONTENTS_RESET:
      rebuildTable();
      dropLayout();
      repaintTree();
      // Tells a treeCommand still waiting for its callback that the table is already rebuilt.
      // DLG_CONTENTS_REFRESH leaves the flag alone, so there the command still does its own
      // rebuild.
      s.pendingCommand = false;
      return 0;
    case DLG_CONTENTS_REFRESH:
      dropLayout();
      rebuildTable();
      repaintTree();
      return 0;
    case DLG_CONTENTS_STATUS: {
      if (data != 0) {
        const auto* words = reinterpret_cast<const uint32_t*>(data);
        if (Entry* e = findEntry(document, page, layer)) {
          e->status = words[0];
          e->colour = static_cast<int32_t>(words[1]);
        }
      } else {
        // A 0 stands for every number from 0 to 9999.
        const int32_t dEnd = document != 0 ? document : 9999, pEnd = page != 0 ? page : 9999,
                      lEnd = layer != 0 ? layer : 9999;
        int asked = 0;
        // Numbers are tried upwards until the first gap. For document 3 with page and layer 0 the
        // walk asks (3,0,0), (3,0,1) and so on; the first refusal moves it to (3,1,0), and a page
        // that refuses its very first layer ends the document. A document whose first page fails
        // ends the whole walk. asked counts the queries over all three loops and stops them at
        // kWalkLimit.
        for (int32_t d = document; d <= dEnd && asked < kWalkLimit; ++d) {
          bool pageFound = false;
          for (int32_t p = page; p <= pEnd && asked < kWalkLimit; ++p) {
            bool layerFound = false;
            for (int32_t l = layer; l <= lEnd && asked++ < kWalkLimit; ++l) {
              uint32_t words[8] = {};
              if (COM_GetContentsStatus(d, p, l, words) == 0) break;
              layerFound = true;
              if (Entry* e = findEntry(d, p, l)) {
                e->status = words[0];
                e->colour = static_cast<int32_t>(words[1]);
              }
            }
            if (!layerFound) break;
            pageFound = true;
          }
          if (!pageFound) break;
        }
      }
      repaintTree();
      return 0;
    }
    case DLG_CONTENTS_ANNOTATION:
    case DLG_CONTENTS_LINE_TEXT: {
      Entry* e = findEntry(document, page, layer);
      char t[kTextRoom] = {};
      char n[kNoteRoom] = {};
      const char* given = reinterpret_cast<const char*>(data);
      // Without a text from the caller, both texts are fetched from the main program and the one
      // that fits the code is used. If that fails, the entry stays as it was.
      if (given == nullptr) {
        if (COM_GetContentsData(document, page, layer, t, kTextRoom, n, kNoteRoom) != 1) return 0;
        t[kTextRoom - 1] = '\0';
        n[kNoteRoom - 1] = '\0';
        given = code == DLG_CONTENTS_LINE_TEXT ? t : n;
      }
      if (e != nullptr) {
        if (code == DLG_CONTENTS_LINE_TEXT) {
          // Clearing the whole field and copying one byte less than its size leaves the text
          // terminated even when it is cut, with no remains of a longer old one.
          std::memset(e->text, 0, kTextRoom);
          std::strncpy(e->text, given, kTextRoom - 1);
        } else {
          std::memset(e->note, 0, kNoteRoom);
          std::strncpy(e->note, given, kNoteRoom - 1);
        }
      }
      repaintTree();
      return 0;
    }
    default:
      return 0;
  }
}

TARVEX_API HWND dlg_ContentsPane(int32_t which) {
  State& s = state();
  switch (which) {
    case 0: return s.main;
    case 1: return s.tree;
    case 2: return s.annotation;
    case 3: return s.status;
    default: return nullptr;
  }
}

TARVEX_API int32_t dlg_ContentsGetView(DlgContentsView* view) {
  State& s = state();
  if (view == nullptr || s.main == nullptr) return -1;
  // The numbers below come from the layout, so an outdated one is computed first instead of
  // waiting for the next paint.
  if (!s.layoutValid) displayPass();
  *view = DlgContentsView{listedCount(), s.pageSize, s.top, s.current, s.count, s.incomplete ? 1 : 0};
  return 0;
}

// The pointer refers to the state's own string, so a caller that wants to keep the text must copy
// it before the tip changes.
TARVEX_API const char* dlg_ContentsTip(void) { return state().tip.c_str(); }

TARVEX_API int32_t dlg_ContentsEntry(int32_t index, int32_t* triple, uint32_t* flags, uint32_t* status,
                                     int32_t* colour) {
  // The index counts all entries of the table, including those hidden in collapsed branches. Each
  // output may be null; triple needs room for three numbers.
  const Entry* e = entryAt(index);
  if (e == nullptr) return 0;
  if (triple != nullptr) {
    triple[0] = e->document;
    triple[1] = e->page;
    triple[2] = e->layer;
  }
  if (flags != nullptr) *flags = e->flags;
  if (status != nullptr) *status = e->status;
  if (colour != nullptr) *colour = e->colour;
  return 1;
}

TARVEX_API int32_t dlg_ContentsColour(int32_t index, char* name, uint32_t* value) {
  State& s = state();
  if (s.colours.empty()) resetColours(s);
  if (index >= 0 && index < static_cast<int32_t>(s.colours.size())) {
    const Colour& c = s.colours[static_cast<size_t>(index)];
    if (name != nullptr) std::snprintf(name, 40, "%s", c.name.c_str());
    if (value != nullptr) *value = c.value;
  }
  // The number of colours is returned for any index, so a caller can pass -1 to learn the size.
  // For a valid index, name must have room for 40 bytes.
  return static_cast<int32_t>(s.colours.size());
}

}  // extern "C"
