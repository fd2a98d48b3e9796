/* Menus: the menu bars of the main window, their menus and named submenus.
 * Compiling them from the master's "menu bar N", "menu N name" and
 * "menu item name" sections, the menus section of the compiled file, their
 * properties, and a walk over a menu's entries that stops at cycles (a
 * named submenu may list itself, directly or through others). */
#include <cstring>

#include "../store/keys.h"
#include "tarvex14.h"
#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

namespace k = cfg::keys;

// These tags are written by CFG_WriteMenus and matched by CFG_ReadMenus. Changing a number on one
// side only makes the reader pass over the record in its default case, or take it for another one.
constexpr uint8_t kTagMenus = 5;
constexpr uint8_t kTagEnd = 8;
constexpr uint8_t kTagItemLabel = 90, kTagItemSecond = 91, kTagItemCommand = 92, kTagItemKey = 93,
                  kTagItemName = 94, kTagItemEntry = 95;
constexpr uint8_t kTagMenuLabel = 100, kTagMenuBar = 101, kTagMenuEntry = 102, kTagMenuCommand = 103;
constexpr uint32_t kValueBuffer = 99;
// Named submenus nest at most this deep when compiled (a deeper one is
// dropped), and walks over entries descend no deeper.
constexpr int kMaxNesting = 16;
// Menu bars of the master are looked for up to this number.
constexpr int32_t kMaxMenuBars = 255;
// The longest text a label field can hold beside its terminator: 80 - 1 = 79 bytes. Names are cut
// to this before they are compared with a stored name.
constexpr size_t kLabelChars = kLabelSize - 1;

// Null for an empty slot and for an object of another class alike, so callers test the result
// before using it.
MenuItem* itemAt(uint16_t index) {
  return as<MenuItem>(OBJ_ListGetObject(state().menuItems, index), OBJCLASS_MENUITEM);
}

MenuItem* createItem() { return static_cast<MenuItem*>(CFG_CreateMenuItem()); }

Menu* createMenu() { return static_cast<Menu*>(CFG_CreateMenu()); }

// The menu-item list with its separator item at index 0; false when it
// cannot be made.
bool ensureItemList() {
  // The separator is made with createItem and inserted directly. Going through CFG_AddMenuItem
  // would call this function again before the list is ready.
  State& st = state();
  if (st.menuItems != nullptr) return true;
  st.menuItems = OBJ_CreateList();
  MenuItem* separator = createItem();
  if (st.menuItems == nullptr || separator == nullptr || OBJ_ListInsertObject(st.menuItems, 0, separator) != 0) {
    // Whichever half was made is destroyed and the state goes back to null, so a later call starts
    // afresh and never meets a list without its separator.
    if (separator != nullptr) OBJ_DestroyObject(separator);
    if (st.menuItems != nullptr) OBJ_DestroyObject(st.menuItems);
    st.menuItems = nullptr;
    return false;
  }
  return true;
}

// The entry list is made with the first entry, so a menu without entries keeps a null pointer. It
// only refers to items that the shared item list holds, and one item may stand in several entry
// lists.
void appendEntry(void** entries, void* item) {
  if (*entries == nullptr) *entries = OBJ_CreateList();
  if (*entries != nullptr) OBJ_ListInsertObject(*entries, OBJ_ListGetCount(*entries), item);
}

// The first item of the list with the command id (for a named submenu, with
// the name too), searched from index `from`.
MenuItem* findItem(int32_t command, const char* name, uint16_t from) {
  // All named submenus share the id -1, so only the name tells them apart, and a null name matches
  // none of them. Starting at 0 lets id -2 find the shared separator; starting at 1 passes over
  // it.
  const uint16_t count = OBJ_ListGetCount(state().menuItems);
  for (uint16_t i = from; i < count; ++i) {
    MenuItem* item = itemAt(i);
    if (item == nullptr || item->command != command) continue;
    if (command == kSubmenu && (name == nullptr || std::strcmp(item->name, name) != 0)) continue;
    return item;
  }
  return nullptr;
}

// A label of the compiled file and its source: the table marker alone
// takes the command's menu text; the marker with a name takes that name's
// button-box title.
void setLabel(char* label, int32_t* source, TagValueType type, const uint8_t* value) {
  // A value that is not text leaves the label empty and the source as it was. "@@" alone sets
  // source 1, which resolveLabel later turns into a text id. "@@" with a name sets that title's id
  // if it is above 0; otherwise the label keeps the text as read.
  label[0] = '\0';
  if (type != TFL_TEXT) return;
  const char* text = reinterpret_cast<const char*>(value);
  copyField(label, kLabelSize, text);
  if (!hasMarker(text)) return;
  if (text[kMarkerLength] == '\0') {
    *source = 1;
  } else {
    const int32_t id = buttonBoxTitleId(text + kMarkerLength);
    if (id > 0) *source = id;
  }
}

// A label about to be written: one that comes from a text id is written as
// the table marker alone (in the object too).
const char* labelToWrite(char* label, int32_t source) {
  // A label such as "@@NAME" already has the marker and is left alone, so the title name survives
  // into the file. Other labels with a source are overwritten, and resolveLabel gets their text
  // back from the source.
  if (source > 0 && !hasMarker(label)) copyField(label, kLabelSize, kMarker);
  return label;
}

// A source below 1 means the label is literal text. Source 1 is replaced once by the command's own
// text id, and from then on the text is fetched anew at each call. The answer points into the
// object, so the next call may rewrite it.
const char* resolveLabel(char* label, int32_t* source, int32_t command) {
  if (*source < 1) return label;
  if (*source == 1) *source = commandTextId(command, 0);
  copyField(label, kLabelSize, sourceText(*source, kLabelSize));
  return label;
}

// Bar 2 and name "FILE" give "menu 2 FILE" when the key name is "menu". The bar number is part of
// the section name, so the same menu name can have different contents in two bars.
std::string menuSectionOf(int32_t bar, const std::string& name) {
  const std::string menu = keyName(k::kSrcMenu);
  if (menu.empty()) return {};
  return menu + " " + std::to_string(bar) + " " + name;
}

std::string itemSectionOf(const std::string& name) {
  const std::string item = keyName(k::kSrcMenuItem);
  if (item.empty()) return {};
  return item + " " + name;
}

// The item lists of a section, each name handed to f in order.
template <class F>
void forEachEntryName(const FileSpec* master, const std::string& section, F&& f) {
  // Keys count up from 1 and the first missing one ends the list: with keys 1, 2 and 4 present,
  // key 4 is not read. Each value is cut to 199 bytes, so a longer list has to be spread over
  // several keys.
  for (int32_t m = 1;; ++m) {
    const std::string key = numbered(k::kSrcItemList, m);
    const std::string value = masterValueByKey(master, section, key);
    if (key.empty() || value.empty()) return;
    for (const std::string& name : splitNames(value)) f(name);
  }
}

// Answers the one shared item for a name, making it on first use. The name is tried as a command
// first, then as one of the fixed words, and last as a named submenu, which needs a section with a
// first item list. Null means the name is none of these or the item could not be made, and callers
// then leave the entry out.
MenuItem* compileMenuItem(const FileSpec* master, const std::string& name, int depth) {
  if (!ensureItemList()) return nullptr;
  int32_t command = -1;
  compileCommand(name.c_str(), &command, master);
  const std::string section = itemSectionOf(name);
  if (command == -1) {
    if (name == "SEPARATOR") return itemAt(0);
    if (name == "WINDOW_LIST") command = kWindowList;
    else if (name == "MRU_FILE_LIST") command = kMruList;
    else if (name == "CROP_SIZES_LIST") command = kCropSizes;
    else if (!masterValueByKey(master, section, numbered(k::kSrcItemList, 1)).empty()) command = kSubmenu;
    else return nullptr;
  }
  std::string shortName = name.substr(0, kLabelChars);
  // An item is made once per command id, or per name for a submenu, and later uses get the same
  // object. If two names lead to one command, the label and key come from the section of the name
  // compiled first.
  if (MenuItem* existing = findItem(command, shortName.c_str(), 1)) return existing;
  // The entries of a menu have depth 1, so a new submenu is made down to depth 15 and dropped at
  // depth 16. This test follows the lookup, so a submenu that exists already can still be listed
  // there.
  if (command == kSubmenu && depth >= kMaxNesting) return nullptr;
  MenuItem* item = createItem();
  // CFG_AddMenuItem destroys the item when it cannot insert it, so it must not be destroyed again
  // here.
  if (item == nullptr || CFG_AddMenuItem(item) != 0) return nullptr;
  item->command = command;
  copyField(item->label, sizeof item->label, masterValue(master, section, k::kSrcLabel, kLabelSize));
  // Without a label of its own the item takes the command's menu text, or else the button-box
  // title of its name. The source is kept so that the file gets a marker instead of the text; for
  // a title the label is "@@" and the name, which setLabel resolves when reading.
  if (item->label[0] == '\0') {
    const int32_t textId = commandTextId(command, 0);
    const int32_t titleId = buttonBoxTitleId(name.c_str());
    if (textId >= 0) {
      item->labelSource = textId;
      copyField(item->label, sizeof item->label, sourceText(textId, kLabelSize));
    } else if (titleId > 0) {
      item->labelSource = titleId;
      copyField(item->label, sizeof item->label, std::string(kMarker) + name);
    }
  }
  // An empty string still has a readable '\0' at index 0, so a missing value gives '\0', which
  // CFG_WriteMenus takes as no key.
  item->key = masterValue(master, section, k::kSrcAppleKey, 8)[0];
  if (command != kSubmenu) return item;
  // The name must be set, and the item be in the shared list, before the entries are compiled. A
  // submenu that lists itself is then found by findItem instead of being compiled again and again.
  copyField(item->name, sizeof item->name, name);
  forEachEntryName(master, section, [&](const std::string& entry) {
    if (MenuItem* e = compileMenuItem(master, entry, depth + 1)) appendEntry(&item->entries, e);
  });
  return item;
}

// The entries of a menu or named submenu: the command id, or the name of a
// named submenu.
int writeEntries(Stream* s, uint8_t tag, void* entries) {
  // Named submenus are written by name because their id -1 does not say which one is meant. The
  // reader tells the two forms apart by the type of the value.
  int rc = 0;
  const uint16_t count = OBJ_ListGetCount(entries);
  for (uint16_t i = 0; i < count && rc == 0; ++i) {
    auto* e = as<MenuItem>(OBJ_ListGetObject(entries, i), OBJCLASS_MENUITEM);
    if (e == nullptr) continue;
    rc = e->command == kSubmenu ? writeText(s, tag, e->name)
                                : writeU16(s, tag, static_cast<uint32_t>(e->command));
  }
  return rc;
}

// A menu read but never placed in a bar is nobody's: it goes.
void dropLooseMenu(Menu*& menu) {
  // A menu with a parent belongs to its bar and stays. The pointer is cleared in both cases, so
  // later records cannot reach the old menu.
  if (menu != nullptr && OBJ_GetParent(menu) == nullptr) OBJ_DestroyObject(menu);
  menu = nullptr;
}

// Restores the special negative ids after their trip through 16 bits: the separator -2 is stored
// as 65534 and comes back as -2. Ids above 32767 come back negative as well.
int32_t signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

void destroyMenus() {
  State& st = state();
  void* items = st.menuItems;
  void* bars = st.menuBars;
  // The state is emptied before anything is destroyed, so code that asks for the lists meanwhile
  // finds none instead of half-destroyed ones.
  st.menuItems = nullptr;
  st.menuBars = nullptr;
  if (items != nullptr) OBJ_DestroyListAndObjects(items);
  if (bars != nullptr) OBJ_DestroyListAndObjects(bars);
}

namespace {

// Depth-first walk with the path of named submenus above the current entry:
// an entry already on the path is visited but not entered again.
int walk(void* entries, int depth, std::vector<void*>& path, CfgMenuWalkProc proc, void* context) {
  // A nonzero answer of proc ends the whole walk and is passed up through every level. Entries of
  // another class are skipped without a call.
  const uint16_t count = OBJ_ListGetCount(entries);
  for (uint16_t i = 0; i < count; ++i) {
    auto* item = as<MenuItem>(OBJ_ListGetObject(entries, i), OBJCLASS_MENUITEM);
    if (item == nullptr) continue;
    bool onPath = false;
    // Only the submenus above the current entry count, not everything visited so far. A submenu
    // listed in two separate branches is therefore entered both times, while one that lists itself
    // is reported with 1 and not entered.
    for (void* p : path) onPath = onPath || p == item;
    const int rc = proc(item, depth, onPath ? 1 : 0, context);
    if (rc != 0) return rc;
    // The first level has depth 0, so the deepest entries visited have depth 15.
    if (item->command != kSubmenu || onPath || depth + 1 >= kMaxNesting) continue;
    path.push_back(item);
    const int inner = walk(item->entries, depth + 1, path, proc, context);
    path.pop_back();
    if (inner != 0) return inner;
  }
  return 0;
}

}  // namespace

}  // namespace cfg::ui

using namespace cfg::ui;

extern "C" {

TARVEX_API void* CFG_CreateMenuBar(void) { return OBJ_Create(OBJCLASS_MENUBAR, 0, sizeof(MenuBar), nullptr); }

TARVEX_API void* CFG_CreateMenu(void) {
  auto* menu = static_cast<Menu*>(OBJ_Create(OBJCLASS_MENU, 0, sizeof(Menu), nullptr));
  // A menu whose section names no command keeps this id.
  if (menu != nullptr) menu->command = kSeparator;
  return menu;
}

TARVEX_API void* CFG_CreateMenuItem(void) {
  auto* item = static_cast<MenuItem*>(OBJ_Create(OBJCLASS_MENUITEM, 0, sizeof(MenuItem), nullptr));
  // A new item counts as a separator until it gets a command, which is why ensureItemList can
  // insert one without setting anything.
  if (item != nullptr) item->command = kSeparator;
  return item;
}

// Takes the item over: if it cannot be inserted it is destroyed, and the caller must not use it
// after -1. An object of another class is refused and left untouched.
TARVEX_API int32_t CFG_AddMenuItem(void* item) {
  if (as<MenuItem>(item, OBJCLASS_MENUITEM) == nullptr) return -1;
  if (!ensureItemList() ||
      OBJ_ListInsertObject(state().menuItems, OBJ_ListGetCount(state().menuItems), item) != 0) {
    OBJ_DestroyObject(item);
    return -1;
  }
  return 0;
}

TARVEX_API int32_t CFG_AddMenuEntry(void* target, int32_t command, const char* name) {
  // Only an item already in the shared list can become an entry; nothing is made here. An unknown
  // command or name answers -1 and leaves the target as it was.
  MenuItem* item = findItem(command, name, 0);
  if (item == nullptr) return -1;
  if (auto* menu = as<Menu>(target, OBJCLASS_MENU)) appendEntry(&menu->entries, item);
  else if (auto* owner = as<MenuItem>(target, OBJCLASS_MENUITEM)) appendEntry(&owner->entries, item);
  else return -1;
  return 0;
}

TARVEX_API int32_t CFG_AddMenuToBar(int32_t number, void* menu) {
  State& st = state();
  // Bars count from 1 and the list from 0, so bar 1 is at index 0, and 65535 is the largest number
  // whose index is accepted. A null menu is allowed and only makes sure that the bar exists.
  if (number < 1 || number > 0xFFFF || (menu != nullptr && as<Menu>(menu, OBJCLASS_MENU) == nullptr)) return -1;
  if (st.menuBars == nullptr) st.menuBars = OBJ_CreateList();
  if (st.menuBars == nullptr) return -1;
  const auto index = static_cast<uint16_t>(number - 1);
  void* bar = OBJ_ListGetObject(st.menuBars, index);
  if (as<MenuBar>(bar, OBJCLASS_MENUBAR) == nullptr) {
    bar = CFG_CreateMenuBar();
    if (bar == nullptr) return -1;
    if (OBJ_ListInsertObject(st.menuBars, index, bar) != 0) {
      OBJ_DestroyObject(bar);
      return -1;
    }
  }
  if (menu == nullptr) return 0;
  // On success the menu becomes a child of the bar. After -1 it still belongs to the caller, who
  // has to destroy it.
  return OBJ_InsertObject(bar, bar, menu) == 0 ? 0 : -1;
}

TARVEX_API void* CFG_CompileMenuItem(const FileSpec* master, Stream* stream, const char* name) {
  (void)stream;  // the items are written together, by CFG_WriteMenus
  if (name == nullptr) return nullptr;
  return compileMenuItem(master, name, 1);
}

// The menu is returned without a parent, and the caller places it with CFG_AddMenuToBar or
// destroys it. Its entries are shared items, which stay in the item list either way.
TARVEX_API void* CFG_CompileMenu(const FileSpec* master, Stream* stream, int32_t bar, const char* name) {
  (void)stream;  // the menus are written together, by CFG_WriteMenus
  if (name == nullptr) return nullptr;
  const std::string section = menuSectionOf(bar, name);
  if (section.empty()) return nullptr;
  Menu* menu = createMenu();
  if (menu == nullptr) return nullptr;
  copyField(menu->label, sizeof menu->label, masterValue(master, section, k::kSrcLabel, kLabelSize));
  const std::string commandName = masterValue(master, section, k::kSrcCommandId);
  if (!commandName.empty()) {
    int32_t command = -1;
    compileCommand(commandName.c_str(), &command, master);
    if (command != -1) {
      menu->command = command;
      const int32_t textId = commandTextId(command, 0);
      // The command's text is used only when the section gives no label, so a label in the master
      // wins.
      if (menu->label[0] == '\0' && textId >= 0) {
        menu->labelSource = textId;
        copyField(menu->label, sizeof menu->label, sourceText(textId, kLabelSize));
      }
    }
  }
  forEachEntryName(master, section, [&](const std::string& entry) {
    if (MenuItem* e = compileMenuItem(master, entry, 1)) appendEntry(&menu->entries, e);
  });
  return menu;
}

TARVEX_API int32_t CFG_CompileMenus(const FileSpec* master, Stream* s) {
  const std::string barName = sectionName(k::kSrcMenuBar);
  const std::string firstList = numbered(k::kSrcMenuList, 1);
  // All the words that section and key names are built from are checked first, so a missing one
  // answers -1 before any menu is made or any record written.
  if (barName.empty() || firstList.empty() || keyName(k::kSrcMenu).empty() ||
      keyName(k::kSrcMenuItem).empty() || keyName(k::kSrcItemList).empty())
    return -1;
  for (int32_t n = 1; n <= kMaxMenuBars; ++n) {
    const std::string section = barName + " " + std::to_string(n);
    // The first bar number without a first menu list ends the search, so bars have to be numbered
    // without gaps.
    if (masterValueByKey(master, section, firstList).empty()) break;
    for (int32_t m = 1;; ++m) {
      const std::string value = masterValueByKey(master, section, numbered(k::kSrcMenuList, m));
      if (value.empty()) break;
      for (const std::string& name : splitNames(value)) {
        void* menu = CFG_CompileMenu(master, s, n, name.c_str());
        // A menu that could not be compiled arrives here as null, and the bar is still made.
        if (CFG_AddMenuToBar(n, menu) != 0 && menu != nullptr) OBJ_DestroyObject(menu);
      }
    }
  }
  return CFG_WriteMenus(s);
}

TARVEX_API int32_t CFG_WriteMenus(Stream* s) {
  State& st = state();
  int rc = writeNone(s, kTagMenus);
  // Items from the last to the first: a named submenu is made before the
  // entries it lists, so they come after it in the list and before it here.
  for (int32_t i = OBJ_ListGetCount(st.menuItems) - 1; i >= 0 && rc == 0; --i) {
    MenuItem* item = itemAt(static_cast<uint16_t>(i));
    if (item == nullptr) continue;
    // The label comes first and is written even when empty, because the reader starts a new item
    // at this tag. The second text has to precede the command, since the reader hands both texts
    // on when the command arrives.
    rc = writeText(s, kTagItemLabel, labelToWrite(item->label, item->labelSource));
    if (rc == 0 && item->second[0] != '\0') rc = writeText(s, kTagItemSecond, item->second);
    if (rc == 0 && item->key != '\0') {
      const char key[2] = {item->key, '\0'};
      rc = writeText(s, kTagItemKey, key);
    }
    // The branches below assign rc anew and would hide an earlier failure.
    if (rc != 0) break;
    if (item->command != kSubmenu) {
      rc = writeU16(s, kTagItemCommand, static_cast<uint32_t>(item->command));
    } else {
      // The name precedes the entries so that the reader already knows the submenu by name when
      // they arrive, and one that lists itself can be found.
      rc = writeText(s, kTagItemName, item->name);
      if (rc == 0) rc = writeEntries(s, kTagItemEntry, item->entries);
    }
  }
  const uint16_t bars = OBJ_ListGetCount(st.menuBars);
  for (uint16_t b = 0; b < bars && rc == 0; ++b) {
    void* bar = OBJ_ListGetObject(st.menuBars, b);
    if (bar == nullptr) continue;
    for (void* child = OBJ_GetFirstChild(bar); child != nullptr && rc == 0; child = OBJ_GetNextSibling(child)) {
      Menu* menu = as<Menu>(child, OBJCLASS_MENU);
      if (menu == nullptr) continue;
      // The label opens a new menu in the reader, so it has to be first of the menu's records. The
      // bar number is written from 1 again: index 0 becomes 1.
      rc = writeText(s, kTagMenuLabel, labelToWrite(menu->label, menu->labelSource));
      if (rc == 0) rc = writeU16(s, kTagMenuCommand, static_cast<uint32_t>(menu->command));
      if (rc == 0) rc = writeU16(s, kTagMenuBar, static_cast<uint32_t>(b) + 1);
      if (rc == 0) rc = writeEntries(s, kTagMenuEntry, menu->entries);
    }
  }
  if (rc == 0) rc = writeNone(s, kTagEnd);
  return rc;
}

TARVEX_API int32_t CFG_ReadMenus(Stream* s) {
  uint8_t value[kValueBuffer];
  // The item and the menu that the following records belong to. Records that come before the first
  // label of their kind are ignored.
  MenuItem* item = nullptr;
  Menu* menu = nullptr;
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    const int rc = readTag(s, &tag, &type, value, sizeof value);
    // At the end tag rc is 0; otherwise it is the read failure. Items and menus already placed
    // stay in the state in both cases.
    if (rc != 0 || tag == kTagEnd) {
      dropLooseMenu(menu);
      return rc;
    }
    const uint32_t v = tagNumber(type, value);
    const char* text = reinterpret_cast<const char*>(value);
    switch (tag) {
      case kTagItemLabel:
        item = createItem();
        if (item == nullptr || CFG_AddMenuItem(item) != 0) {
          dropLooseMenu(menu);
          return -1;
        }
        setLabel(item->label, &item->labelSource, type, value);
        break;
      case kTagItemSecond:
        if (item != nullptr) copyField(item->second, sizeof item->second, type == TFL_TEXT ? text : "");
        break;
      case kTagItemCommand:
        if (item == nullptr) break;
        item->command = signed16(v);
        // The ids -5 to -2 are the separator and the built-in lists, which have no command texts
        // to set. Both sides are tested because a large id is negative here: 40000 arrives as
        // -25536 and still passes. The numbers 5 and 9 are those under which CFG_GetMenuProperty
        // answers the label and the second text.
        if (item->command < kCropSizes || item->command > kSeparator) {
          CFG_SetCommandText(item->command, 5, item->label);
          CFG_SetCommandText(item->command, 9, item->second);
        }
        break;
      case kTagItemKey:
        if (item != nullptr) item->key = static_cast<char>(value[0]);
        break;
      case kTagItemName:
        if (item == nullptr) break;
        copyField(item->name, sizeof item->name, type == TFL_TEXT ? text : "");
        item->command = kSubmenu;
        break;
      case kTagItemEntry:
        if (item == nullptr) break;
        // The answer is ignored: an entry whose item has not been read yet is left out and reading
        // goes on. The name is cut to 79 bytes because the stored names are cut to the field too.
        if (type == TFL_TEXT) CFG_AddMenuEntry(item, kSubmenu, std::string(text).substr(0, kLabelChars).c_str());
        else CFG_AddMenuEntry(item, signed16(v), nullptr);
        break;
      case kTagMenuLabel:
        dropLooseMenu(menu);
        menu = createMenu();
        if (menu == nullptr) return -1;
        setLabel(menu->label, &menu->labelSource, type, value);
        break;
      case kTagMenuBar:
        // A menu that already has a parent stays in its first bar if another bar record follows.
        if (menu != nullptr && OBJ_GetParent(menu) == nullptr) CFG_AddMenuToBar(signed16(v), menu);
        break;
      case kTagMenuEntry:
        if (menu == nullptr) break;
        if (type == TFL_TEXT) CFG_AddMenuEntry(menu, kSubmenu, std::string(text).substr(0, kLabelChars).c_str());
        else CFG_AddMenuEntry(menu, signed16(v), nullptr);
        break;
      case kTagMenuCommand:
        if (menu != nullptr) menu->command = signed16(v);
        break;
      default:
        break;
    }
  }
}

TARVEX_API int32_t CFG_ReleaseMenuEntries(void* object) {
  auto* menu = as<Menu>(object, OBJCLASS_MENU);
  if (menu == nullptr) return -1;
  // Only the list goes, by OBJ_DestroyObject and not OBJ_DestroyListAndObjects, because the items
  // belong to the shared list and other menus may list them. The cleared pointer makes a second
  // call harmless.
  if (menu->entries != nullptr) OBJ_DestroyObject(menu->entries);
  menu->entries = nullptr;
  return 0;
}

TARVEX_API int32_t CFG_ReleaseItemEntries(void* object) {
  auto* item = as<MenuItem>(object, OBJCLASS_MENUITEM);
  if (item == nullptr) return -1;
  if (item->entries != nullptr) OBJ_DestroyObject(item->entries);
  item->entries = nullptr;
  return 0;
}

// The live list itself, not a copy: null until the first bar is added, and no longer valid after
// destroyMenus.
TARVEX_API void* CFG_GetMenuBars(void) { return state().menuBars; }

TARVEX_API void* cfg_GetMenuItems(void) { return state().menuItems; }

// Texts and lists are answered as pointers into the object and must not be used once it is
// destroyed. A menu has no properties 8 and 9. Zero stands for an unknown property or object, but
// can also be a real value, such as an entry list not yet made.
TARVEX_API intptr_t CFG_GetMenuProperty(void* object, int32_t property) {
  if (auto* menu = as<Menu>(object, OBJCLASS_MENU)) {
    switch (property) {
      case 5: return reinterpret_cast<intptr_t>(resolveLabel(menu->label, &menu->labelSource, menu->command));
      case 6: return reinterpret_cast<intptr_t>(menu->entries);
      case 7: return menu->command;
      default: return 0;
    }
  }
  if (auto* item = as<MenuItem>(object, OBJCLASS_MENUITEM)) {
    switch (property) {
      case 5: return reinterpret_cast<intptr_t>(resolveLabel(item->label, &item->labelSource, item->command));
      case 6: return reinterpret_cast<intptr_t>(item->entries);
      case 7: return item->command;
      // The address of a single character, not of a terminated string.
      case 8: return reinterpret_cast<intptr_t>(&item->key);
      case 9: return reinterpret_cast<intptr_t>(item->second);
      default: return 0;
    }
  }
  return 0;
}

TARVEX_API int32_t CFG_DestroyMenuObjs(void) {
  destroyMenus();
  return 0;
}

TARVEX_API int32_t cfg_WalkMenuEntries(void* object, CfgMenuWalkProc proc, void* context) {
  if (proc == nullptr) return -1;
  void* entries = nullptr;
  std::vector<void*> path;
  if (auto* menu = as<Menu>(object, OBJCLASS_MENU)) {
    entries = menu->entries;
  } else if (auto* item = as<MenuItem>(object, OBJCLASS_MENUITEM)) {
    entries = item->entries;
    // The starting item is put on the path, so a submenu that lists itself is reported as a cycle
    // at depth 0 and not entered a second time. A menu cannot be an entry, so its path starts
    // empty.
    path.push_back(item);
  } else {
    return -1;
  }
  // Answers 0 after a full walk, or the value with which proc stopped it. A proc that stops with
  // -1 cannot be told from a wrong argument.
  return walk(entries, 0, path, proc, context);
}

}  // extern "C"
