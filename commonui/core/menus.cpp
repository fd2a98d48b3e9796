/* The main program's menus, accelerators and button boxes are not
 * resources: they are built at run time from the user-interface
 * configuration and filtered through the object services' command
 * enabling. This file builds the menu bar, keeps the recent-file entries of
 * the file menu current, enables, greys, checks and relabels items, writes
 * accelerator texts, translates key messages through the configured
 * accelerators and asks the frame to show, hide and refresh the boxes. */
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comstate.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::com {
namespace {

// Markers among the configured menu commands.
constexpr int32_t kSubMenu = -1;
constexpr int32_t kSeparator = -2;
constexpr int32_t kWindowList = -3;
constexpr int32_t kRecentFiles = -4;
constexpr int32_t kListMarker = -5;
// Command enabling bits.
constexpr uint16_t kEnabled = 1;
constexpr uint16_t kChecked = 2;
constexpr uint16_t kHidden = 4;
constexpr int32_t kMenuMode = 1;
// Property numbers of configured menus and commands.
constexpr int32_t kText = 5;
constexpr int32_t kEntries = 6;
constexpr int32_t kCommand = 7;
constexpr int32_t kAltText = 9;
constexpr int32_t kAccelerators = 3;
// Commands of the recent files and of the listed entries.
constexpr int32_t kFirstRecent = 1055;
// The ten commands run from 1055 to 1064. The list index is added to the first one, so the command
// tells which recent file was chosen.
constexpr int32_t kRecentCount = 10;
constexpr int32_t kFirstListed = 1344;
constexpr int32_t kListedCount = 18;
// Commands the pop-up test leaves alone (the MDI window list's among them).
constexpr int32_t kFirstUntested = 2024;
constexpr int32_t kLastUntested = 4096;
// Modifiers of the accelerator words' high half.
constexpr uint32_t kShift = 16;
constexpr uint32_t kCtrl = 17;
// A modifier is compared as a whole value and not as a set of bits, so one accelerator word can
// name one modifier at most.
constexpr uint32_t kAlt = 8192;
// Frame codes of the button boxes.
constexpr WPARAM kBoxRefresh = 30;
constexpr WPARAM kBoxShow = 31;
constexpr WPARAM kBoxHide = 32;
constexpr WPARAM kBoxQuery = 34;
constexpr int32_t kCfgButtonBoxes = 2;
constexpr int32_t kCfgMenus = 5;
// Passed as a message id, this value makes COM_AppendMenuItem add a separator instead of loading a
// text.
constexpr uint32_t kNoSeparatorId = 65535;
constexpr int32_t kMessageTextSize = 81;  // 80 characters and the terminator
// The status text when no edit layer is active.
constexpr const char* kNoToolText = "Bereit";

// Names of the modifiers and keys in accelerator texts.
struct KeyName {
  uint32_t key;
  const char* name;
};
// Virtual-key codes whose value is not the character to print. Without the row for 97, for
// example, the first numeric pad key would read "a". F1 to F12 are computed in keyText and need no
// rows.
constexpr KeyName kKeyNames[] = {
    {8, "Rücktaste"}, {9, "Tab"},        {12, "Löschen"},   {13, "Eingabe"},  {18, "Alt"},
    {19, "Pause"},    {20, "Feststell"}, {27, "Esc"},       {32, "Leertaste"}, {33, "Bild auf"},
    {34, "Bild ab"},  {35, "Ende"},      {36, "Pos1"},      {37, "Links"},    {38, "Auf"},
    {39, "Rechts"},   {40, "Ab"},        {41, "Auswahl"},   {42, "Druck"},    {45, "Einfg"},
    {46, "Entf"},     {47, "Hilfe"},     {96, "Num 0"},     {97, "Num 1"},    {98, "Num 2"},
    {99, "Num 3"},    {100, "Num 4"},    {101, "Num 5"},    {102, "Num 6"},   {103, "Num 7"},
    {104, "Num 8"},   {105, "Num 9"},    {106, "Num *"},    {107, "Num +"},   {109, "Num -"},
    {110, "Num ,"},   {111, "Num /"},    {144, "Num"},
};
constexpr uint32_t kF1 = 0x70;
constexpr uint32_t kF12 = 0x7B;

MenuState& menus() { return uiState().menus; }

// Configured properties arrive as integers that hold pointers. Zero becomes the empty text, so
// callers can test the first character or the length without a null check.
const char* textOf(intptr_t p) { return p != 0 ? reinterpret_cast<const char*>(p) : ""; }

// The answer holds for the document window that is active at the time of the call, so item states
// go stale when another window becomes active.
uint16_t testCommand(int32_t command) {
  return TSL_TestCommand(COM_GetActiveDocwin(), command, kMenuMode);
}

bool hidden(int32_t command) { return (testCommand(command) & kHidden) != 0; }

// The first accelerator word of a command, 0 when it has none.
uint32_t firstKey(int32_t command) {
  // Only the first word is used for the item text, although COM_UI_BuildAccelerators registers up
  // to four words for a command.
  const auto* keys = reinterpret_cast<const uint32_t*>(CFG_GetCommandPropertyByCmdID(command, kAccelerators));
  return keys != nullptr ? keys[0] : 0;
}

// The low half of the word is the key, the high half the modifier. 0x00110071 has modifier 17 and
// key 0x71, which gives a tab followed by "Strg+F2". Windows sets the part after the tab in a
// column of its own.
std::string keyText(uint32_t word) {
  const uint32_t key = word & 0xFFFFu;
  const uint32_t modifier = word >> 16;
  std::string out = "\t";
  if (modifier == kShift) out += "Umschalt+";
  else if (modifier == kCtrl) out += "Strg+";
  else if (modifier == kAlt) out += "Alt+";
  if (key >= kF1 && key <= kF12) return out + "F" + std::to_string(key - kF1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return out + k.name;
  // Letters and digits have virtual-key codes equal to their capital character, so key 83 prints
  // as "S".
  char c[2] = {static_cast<char>(key), '\0'};
  return out + c;
}

// The item text of a command: its text with its accelerator text.
std::string itemText(const char* text, int32_t command) {
  std::string out = text;
  if (const uint32_t key = firstKey(command); key != 0) out += keyText(key);
  return out;
}

// A pop-up's state carries its item count in the high byte, which from
// eight items on reads as the separator flag: a pop-up is never one.
bool isSeparatorAt(HMENU menu, int position) {
  if (GetSubMenu(menu, position) != nullptr) return false;
  return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0;
}

// Fills a pop-up from a list of configured entries.
class PopupBuilder {
 public:
  explicit PopupBuilder(HMENU popup) : popup_(popup) {}

  void fill(void* entries) {
    const uint16_t count = OBJ_ListGetCount(entries);
    // The configured list is walked by its own position; the item index
    // also counts the entries a list marker appends, so that the two never
    // share a counter and no configured entry is skipped.
    for (uint16_t position = 0; position < count; ++position) {
      // Counted before the visit, so the index is one-based while an entry is handled. The
      // position of the recent files subtracts one for this reason.
      ++itemIndex_;
      visit(OBJ_ListGetObject(entries, position));
    }
    // Hidden commands and dropped submenus can leave separators side by side or at an end, which
    // can be judged only once the pop-up is complete.
    COM_RemoveExtraSeparators(popup_);
  }

 private:
  void visit(void* entry) {
    const auto command = static_cast<int32_t>(CFG_GetMenuProperty(entry, kCommand));
    switch (command) {
      case kListMarker: appendListed(); break;
      case kRecentFiles:
        // Nothing is appended here; COM_BuildFileMenuMRU fills the place later. If the marker is
        // the fifth entry after three shown commands and one hidden one, the position is 5 - 1 - 1
        // = 3, right behind the three items.
        menus().mruMenu = popup_;
        menus().mruPosition = itemIndex_ - hidden_ - 1;
        break;
      // The whole pop-up is remembered, not a place in it: the MDI client appends its list of
      // child windows at the end.
      case kWindowList: menus().windowList = popup_; break;
      case kSeparator: AppendMenu(popup_, MF_SEPARATOR, 0, nullptr); break;
      case kSubMenu: appendSubMenu(entry); break;
      default:
        // Only hidden commands are left out. A command that is merely disabled still gets its
        // item, which testPopup greys or deletes later.
        if (hidden(command)) {
          ++hidden_;
        } else {
          const std::string text = itemText(textOf(CFG_GetMenuProperty(entry, kText)), command);
          AppendMenu(popup_, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());
        }
        break;
    }
  }

  // The named entries of the utility preferences, each under its own
  // command.
  void appendListed() {
    const auto* prefs = static_cast<const UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, 0));
    if (prefs == nullptr) return;
    // The command follows the slot and not the shown order: with names in slots 0 and 2 only, the
    // items get 1344 and 1346. Both limits apply, so neither the array nor the command range is
    // overrun.
    for (int i = 0; i < kListedCount && i < CFG_CROP_SIZES; ++i) {
      const char* name = prefs->cropSizes[i].name;
      if (name[0] == '\0') continue;
      AppendMenu(popup_, MF_STRING, static_cast<UINT_PTR>(kFirstListed + i), name);
      ++itemIndex_;
    }
  }

  void appendSubMenu(void* entry) {
    const char* text = textOf(CFG_GetMenuProperty(entry, kText));
    HMENU sub = CreatePopupMenu();
    // The nested builder has its own counters, so a recent-file position found inside a submenu
    // counts from the start of that submenu.
    PopupBuilder(sub).fill(reinterpret_cast<void*>(CFG_GetMenuProperty(entry, kEntries)));
    // Once appended, the submenu belongs to its parent and is destroyed with it. One without a
    // text or without items is never attached and has to be destroyed here.
    if (text[0] != '\0' && GetMenuItemCount(sub) > 0) {
      AppendMenu(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text);
    } else {
      DestroyMenu(sub);
    }
  }

  // Not owned: whoever created the pop-up attaches it to a menu or destroys it.
  HMENU popup_;
  int32_t itemIndex_ = 0;
  int32_t hidden_ = 0;
};

// Takes over the menu: it ends up on the frame, or is destroyed when there is no frame to carry
// it. Null removes the menu bar.
void installMenu(HMENU menu) {
  HWND frame = MSG_GetFrameWnd();
  if (frame == nullptr || IsWindow(frame) == 0) {
    if (menu != nullptr) DestroyMenu(menu);
    return;
  }
  HMENU old = GetMenu(frame);
  // The bar is taken off directly because an MDI client leaves the frame's menu unchanged when
  // WM_MDISETMENU brings a null menu.
  if (menu == nullptr) SetMenu(frame, nullptr);
  HWND client = nullptr;
  for (HWND c = GetWindow(frame, GW_CHILD); c != nullptr && client == nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32];
    if (GetClassName(c, name, sizeof name) > 0 && strcasecmp(name, "MDICLIENT") == 0) client = c;
  }
  if (client != nullptr) {
    // The client has to learn the new window-list pop-up before the old menu is destroyed, or it
    // would go on maintaining its list in a menu that no longer exists.
    SendMessage(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu), reinterpret_cast<LPARAM>(menus().windowList));
  }
  // The MDI client normally sets the frame's menu itself; this covers a frame that has no such
  // client.
  if (menu != nullptr && GetMenu(frame) != menu) SetMenu(frame, menu);
  // SetMenu and WM_MDISETMENU do not destroy the menu they replace. It goes only now that it is
  // detached, and not at all if the same menu was installed again.
  if (old != nullptr && old != menu) DestroyMenu(old);
  DrawMenuBar(frame);
}

// Sets the item at the position to the text, keeping its command and
// state.
void relabel(HMENU menu, int position, const std::string& text) {
  const UINT id = GetMenuItemID(menu, position);
  // ModifyMenu replaces the flags along with the text, so the grey and check marks are read first
  // and passed back in.
  const UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED);
  ModifyMenu(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING | state, id, text.c_str());
}

// The pop-up test: test mode deletes what is not available, refresh mode
// greys it.
int32_t testPopup(HMENU menu, bool refresh) {
  int32_t counted = 0;
  // Walked from the end, because a deletion shifts the items behind it and the positions still to
  // be visited must stay valid.
  for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
    if (HMENU sub = GetSubMenu(menu, position); sub != nullptr) {
      if (testPopup(sub, refresh) > 0) {
        EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_ENABLED);
        ++counted;
      } else if (refresh) {
        EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED);
        ++counted;
      } else {
        // DeleteMenu also destroys the submenu attached to the item, so no handle is left over.
        DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
      }
      continue;
    }
    if (isSeparatorAt(menu, position)) continue;
    const auto command = static_cast<int32_t>(GetMenuItemID(menu, position));
    if (command >= kFirstUntested && command <= kLastUntested) {
      ++counted;
      continue;
    }
    const uint16_t state = testCommand(command);
    // An item can have become hidden since the menu was built, so hidden is treated here like not
    // enabled.
    if ((state & kEnabled) == 0 || (state & kHidden) != 0) {
      if (!refresh) {
        DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
        continue;
      }
      EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED);
    } else {
      EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_ENABLED);
    }
    ++counted;
    const bool checked = (state & kChecked) != 0;
    const char* alternative = textOf(CFG_GetCommandPropertyByCmdID(command, kAltText));
    // A checked command shows its state in one of two ways: by its alternative text if that is
    // longer than one character, otherwise by a check mark.
    if (std::strlen(alternative) > 1) {
      const char* text = checked ? alternative : textOf(CFG_GetCommandPropertyByCmdID(command, kText));
      // The new text replaces the whole item string, so the accelerator part has to be added
      // again.
      relabel(menu, position, itemText(text, command));
    } else {
      CheckMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
  }
  if (GetMenuItemCount(menu) > 0) COM_RemoveExtraSeparators(menu);
  return counted;
}

bool boxShown(const WindowPrefs* prefs, int n) {
  switch (n) {
    case 1: return prefs->ribbon != 0;
    case 2: return prefs->toolBar != 0;
    case 3: return prefs->buttonBox3 != 0;
    default: return false;
  }
}

// The high bit of GetKeyState means that the key is down; the low bit is only the toggle state.
// The state belongs to the message being handled, not to the moment of the call.
bool keyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace
}  // namespace tarvex::com

using namespace tarvex::com;

extern "C" {

TARVEX_API int32_t COM_BuildMenus(void) {
  // The handles recorded by an earlier build belong to the menu about to be replaced, so they are
  // cleared before the builder records new ones.
  menus().windowList = nullptr;
  menus().mruMenu = nullptr;
  menus().mruPosition = 0;
  void* bars = CFG_GetMenuBars();
  // The section is read only when no bar is loaded yet. The list is fetched again afterwards,
  // since reading may have created it.
  if (OBJ_ListGetCount(bars) == 0) {
    CFG_ReadCFGSection(kCfgMenus);
    bars = CFG_GetMenuBars();
  }
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (system != nullptr && system->menuBarHidden != 0) {
    installMenu(nullptr);
    return 0;
  }
  void* bar = OBJ_ListGetObject(bars, 0);
  if (bar == nullptr) return -1;
  HMENU menu = CreateMenu();
  if (menu == nullptr) return -1;
  for (void* top = OBJ_GetFirstChild(bar); top != nullptr; top = OBJ_GetNextSibling(top)) {
    const auto command = static_cast<int32_t>(CFG_GetMenuProperty(top, kCommand));
    // Markers and entries without a command are not positive and are not put to the command test.
    if (command > 0 && hidden(command)) continue;
    HMENU popup = CreatePopupMenu();
    PopupBuilder(popup).fill(reinterpret_cast<void*>(CFG_GetMenuProperty(top, kEntries)));
    const char* text = textOf(CFG_GetMenuProperty(top, kText));
    if (text[0] != '\0' && GetMenuItemCount(popup) > 0) {
      AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
    } else {
      // A pop-up that is dropped may have been recorded by the builder; its handle must not
      // outlive it.
      if (menus().windowList == popup) menus().windowList = nullptr;
      if (menus().mruMenu == popup) menus().mruMenu = nullptr;
      DestroyMenu(popup);
    }
  }
  installMenu(menu);
  return 0;
}

TARVEX_API int32_t COM_BuildFileMenuMRU(HMENU menu) {
  // The stored position is valid for the recorded pop-up only, so any other menu is refused.
  if (menu == nullptr || menu != menus().mruMenu) return -1;
  // Earlier entries go first, so that repeated calls replace the list instead of growing it. The
  // separators of the last call stay and are merged at the end.
  for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
    const auto id = static_cast<int32_t>(GetMenuItemID(menu, position));
    if (id >= kFirstRecent && id < kFirstRecent + kRecentCount) DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
  }
  const uint16_t state = testCommand(kFirstRecent);
  if ((state & kHidden) != 0) return 0;
  int position = menus().mruPosition;
  // A position past the end falls back to appending.
  if (position < 0 || position > GetMenuItemCount(menu)) position = GetMenuItemCount(menu);
  InsertMenu(menu, static_cast<UINT>(position++), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  const UINT grey = (state & kEnabled) != 0 ? MF_ENABLED : MF_GRAYED;
  const int32_t count = std::min<int32_t>(TSLINI_GetMRUNum(), kRecentCount);
  for (int32_t i = 0; i < count; ++i) {
    FileSpec spec{};
    // A name that cannot be read is skipped, but the others keep their index: if the second fails,
    // the items are numbered 1 and 3, with commands 1055 and 1057.
    if (TSLINI_GetMRUFilename(i, &spec) != 0) continue;
    char full[FLR_FULLNAME_SIZE];
    if (FLR_FullFileName(full, spec.directory, spec.name) != 0) continue;
    char text[FLR_FULLNAME_SIZE + 8];
    // The digit after the ampersand is the access key. The tenth entry uses 0, as 1 is taken by
    // the first.
    if (i < 9) std::snprintf(text, sizeof text, "&%d %s", static_cast<int>(i + 1), full);
    else std::snprintf(text, sizeof text, "1&0 %s", full);
    InsertMenu(menu, static_cast<UINT>(position++), MF_BYPOSITION | MF_STRING | grey,
               static_cast<UINT_PTR>(kFirstRecent + i), text);
  }
  InsertMenu(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  COM_RemoveExtraSeparators(menu);
  return 0;
}

// Deletion is lasting: a command that becomes available later returns only when the menu is built
// again. COM_UI_Refresh greys items instead.
TARVEX_API int32_t COM_TestPopupCommands(int32_t, HMENU menu) {
  return menu != nullptr ? testPopup(menu, false) : 0;
}

TARVEX_API int32_t COM_RemoveExtraSeparators(HMENU menu) {
  if (menu == nullptr) return 0;
  bool previousSeparator = true;  // a leading separator goes
  // After a deletion the next item moves into the same position, so the position stays and the
  // count is read afresh. Separator, A, separator, separator, B, separator ends as A, separator,
  // B, and 3 is returned.
  for (int position = 0; position < GetMenuItemCount(menu);) {
    const bool separator = isSeparatorAt(menu, position);
    if (separator && previousSeparator) {
      DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
      continue;
    }
    previousSeparator = separator;
    ++position;
  }
  const int count = GetMenuItemCount(menu);
  if (count > 0 && isSeparatorAt(menu, count - 1)) DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  return GetMenuItemCount(menu);
}

TARVEX_API int32_t COM_AddAccKey(char* text, int32_t command) {
  if (text == nullptr) return -1;
  const uint32_t key = firstKey(command);
  if (key == 0) return 0;
  const std::string add = keyText(key);
  const size_t used = std::strlen(text);
  // The text must lie in a buffer of COM_MENU_TEXT_SIZE bytes. If the addition and its terminator
  // do not fit, the text stays as it was.
  if (used + add.size() >= COM_MENU_TEXT_SIZE) return -1;
  std::memcpy(text + used, add.c_str(), add.size() + 1);
  return 0;
}

TARVEX_API int32_t COM_SetMenuText(HMENU menu, int32_t command, uint32_t messageId) {
  // GetMenuState answers -1 when neither the menu nor its submenus hold the command.
  if (menu == nullptr || GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND) == static_cast<UINT>(-1))
    return -1;
  char text[kMessageTextSize];
  MSG_LoadString(messageId, text, sizeof text);
  ModifyMenu(menu, static_cast<UINT>(command), MF_BYCOMMAND | MF_STRING, static_cast<UINT_PTR>(command), text);
  return 0;
}

TARVEX_API int32_t COM_AppendMenuItem(HMENU menu, int32_t command, uint32_t messageId) {
  if (messageId == kNoSeparatorId) {
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    return 0;
  }
  char text[kMessageTextSize];
  MSG_LoadString(messageId, text, sizeof text);
  AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(command), text);
  return 0;
}

TARVEX_API int32_t COM_AppendMenuItemString(HMENU menu, int32_t command, const char* text) {
  AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(command), text != nullptr ? text : "");
  return 0;
}

TARVEX_API int32_t COM_UI_BuildAccelerators(void) {
  auto& table = menus().accelerators;
  table.clear();
  void* commands = CFG_GetCommands();
  for (uint16_t i = 0; i < OBJ_ListGetCount(commands); ++i) {
    void* command = OBJ_ListGetObject(commands, i);
    const auto id = static_cast<int32_t>(CFG_GetCommandProperty(command, 4));
    // Each word becomes an entry of its own: 0x00110053 gives key 83 with modifier 17, so a
    // command with two accelerators appears twice.
    const auto* keys = reinterpret_cast<const uint32_t*>(CFG_GetCommandProperty(command, kAccelerators));
    if (keys == nullptr) continue;
    // The list holds at most four words and ends at the first zero.
    for (int k = 0; k < 4 && keys[k] != 0; ++k) table.push_back({keys[k] & 0xFFFFu, keys[k] >> 16, id});
  }
  // Kept in order of keys, so that a key press looks at its own entries
  // only; the stable sort leaves the entries of one key in configuration
  // order, which decides between them.
  std::stable_sort(table.begin(), table.end(),
                   [](const AccelEntry& a, const AccelEntry& b) { return a.key < b.key; });
  return 0;
}

TARVEX_API int32_t COM_UI_CustomTranslateAccelerator(HWND window, const MSG* message) {
  if (message == nullptr) return 0;
  // Only key presses are translated: the release of a key and the
  // characters it makes carry the same first parameter, and would run the
  // command again.
  const bool system = message->message == WM_SYSKEYDOWN;
  if (!system && message->message != WM_KEYDOWN) return 0;
  const auto& table = menus().accelerators;
  // Table keys have 16 bits. A larger value is turned away before the cast, which could otherwise
  // cut it down to a key that matches.
  if (message->wParam > 0xFFFFu) return 0;
  const auto key = static_cast<uint32_t>(message->wParam);
  // The binary search relies on the order by key that COM_UI_BuildAccelerators leaves behind.
  const auto first = std::lower_bound(table.begin(), table.end(), key,
                                      [](const AccelEntry& e, uint32_t k) { return e.key < k; });
  if (first == table.end() || first->key != key) return 0;
  const bool ctrl = keyDown(VK_CONTROL);
  const bool shift = keyDown(VK_SHIFT);
  for (auto it = first; it != table.end() && it->key == key; ++it) {
    const AccelEntry& e = *it;
    // A Shift or Ctrl entry looks at its own modifier only, so with both held either kind fits and
    // the first configured wins. Alt is recognised by the system key message. An entry without
    // modifier needs Ctrl and Shift up and no system message, except for F10, which Windows
    // reports as a system key even without Alt.
    bool fits = false;
    if (e.modifier == kShift) fits = shift;
    else if (e.modifier == kCtrl) fits = ctrl;
    else if (e.modifier == kAlt) fits = system;
    else fits = (e.key == VK_F10 || !system) && !ctrl && !shift;
    if (!fits) continue;
    // The command has run by the time SendMessage returns. It may rebuild the table, so neither
    // the entry nor the iterator is used afterwards.
    SendMessage(window, WM_COMMAND, static_cast<WPARAM>(e.command), 0);
    return 1;
  }
  return 0;
}

TARVEX_API int32_t COM_UI_BuildButtonBoxes(void) {
  CFG_ReadCFGSection(kCfgButtonBoxes);
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  if (prefs == nullptr) return -1;
  for (int n = 1; n <= 3; ++n)
    if (boxShown(prefs, n)) sendFrame(kBoxShow, n);
  return 0;
}

TARVEX_API int32_t COM_UI_IsButtonBox(int32_t n) {
  HWND frame = MSG_GetFrameWnd();
  if (frame == nullptr || IsWindow(frame) == 0) return 0;
  // The frame answers 0 for a box that is there. sendFrame would not do here, since its 0 for a
  // missing frame would read as a box that is shown; hence the separate frame test above.
  return SendMessage(frame, COM_FRAME_MSG, kBoxQuery, n) == 0 ? 1 : 0;
}

TARVEX_API int32_t COM_UI_ButtonBoxOn(int32_t n) { return static_cast<int32_t>(sendFrame(kBoxShow, n)); }
TARVEX_API int32_t COM_UI_ButtonBoxOff(int32_t n) { return static_cast<int32_t>(sendFrame(kBoxHide, n)); }

TARVEX_API int32_t COM_UI_RefreshEnable(int32_t enable) {
  // Only the flag changes. Refreshes skipped while it was off are not made up for when it is
  // switched on again.
  menus().refreshEnabled = enable != 0;
  return 0;
}

TARVEX_API void COM_UI_Refresh(void* window) {
  if (!menus().refreshEnabled) return;
  if (window == nullptr) window = COM_GetActiveDocwin();
  if (HWND frame = MSG_GetFrameWnd(); frame != nullptr && IsWindow(frame) != 0) {
    // Refresh mode keeps the installed menu whole, so that items can be enabled again by a later
    // call.
    if (HMENU menu = GetMenu(frame)) testPopup(menu, true);
    DrawMenuBar(frame);
  }
  for (LPARAM box = 1; box <= 3; ++box) sendFrame(kBoxRefresh, box);
  // The edit layer is asked for only once the window, its page and a view of that page are known
  // to exist, each test guarding the next.
  void* page = window != nullptr ? tarvex::docGet<PROP_CURRENT_PAGE>(window) : nullptr;
  const bool editLayer = page != nullptr && DOC_GetView(window, page) != nullptr &&
                         DOC_GetViewProperty(window, page, VPROP_EDIT_LAYER) != 0;
  if (editLayer) EDT_SetStatusMsg(nullptr);
  else COM_StatusMsg(kNoToolText);
}

TARVEX_API int32_t COM_UI_LoadExtResource(const char* libraryName) {
  auto& m = menus();
  // The first library loaded stays until COM_UI_Destroy. Later calls succeed without looking at
  // the name, while a failed load leaves the handle null and can be tried again.
  if (m.extResource != nullptr) return 0;
  if (libraryName == nullptr || libraryName[0] == '\0') return -1;
  m.extResource = QEL_LoadLibrary(libraryName);
  return m.extResource != nullptr ? 0 : -1;
}

TARVEX_API HMODULE COM_UI_hInstExtResource(void) { return menus().extResource; }

TARVEX_API int32_t COM_UI_Destroy(void) {
  auto& m = menus();
  m.accelerators.clear();
  m.accelerators.shrink_to_fit();
  // Each box takes itself out of the configured list when destroyed.
  for (void* boxes = CFG_GetButtonBoxes(); OBJ_ListGetCount(boxes) > 0; boxes = CFG_GetButtonBoxes()) {
    void* box = OBJ_ListGetObject(boxes, 0);
    OBJ_DestroyObject(box);
    // If the same box still heads the same list, it did not take itself out, and the loop would
    // never end without this exit.
    if (CFG_GetButtonBoxes() == boxes && OBJ_ListGetCount(boxes) > 0 && OBJ_ListGetObject(boxes, 0) == box) break;
  }
  CFG_DestroyMenuObjs();
  if (m.extResource != nullptr) FreeLibrary(m.extResource);
  m.extResource = nullptr;
  // The menu handles are only forgotten here, not destroyed.
  m.windowList = nullptr;
  m.mruMenu = nullptr;
  return 0;
}

TARVEX_API HMENU com_WindowListMenu(void) { return menus().windowList; }

TARVEX_API HMENU com_MruMenu(int32_t* position) {
  // The position means something only together with a menu that is not null.
  if (position != nullptr) *position = menus().mruPosition;
  return menus().mruMenu;
}

}  // extern "C"
