// Button boxes and menus of the user-interface configuration: which box
// sections are read, floating boxes without a size, groups and rows of the
// automatic placement, hidden buttons; separators, shared items, menu bars,
// list values, named submenus after writing and reading, cycles of named
// submenus, and properties of the wrong kind.
#include <cstring>
#include <set>

#include "uiconfig_fixture.h"

namespace {

using UiMenus = UiConfigTest;

struct Place {
  int32_t x, y;
  bool operator==(const Place& o) const { return x == o.x && y == o.y; }
};

std::vector<Place> places(void* box) {
  std::vector<Place> out;
  void* list = reinterpret_cast<void*>(CFG_GetButtonBoxProperty(box, 5));
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
    Place p{};
    EXPECT_EQ(CFG_GetButtonLoc(OBJ_ListGetObject(list, i), &p.x, &p.y, nullptr, nullptr), 0);
    out.push_back(p);
  }
  return out;
}

constexpr const char* kBoxes =
    "[button box 1]\r\nlocation=TOPSCREEN\r\nsmall button size=24, 22\r\nsmall gap=2\r\n"
    "small margin=3\r\nitem list 1=FILE_OPEN FILE_SAVE\r\n"
    "[button box 2]\r\nlocation=LEFTSCREEN\r\nsmall button size=24, 22\r\nsmall gap=2\r\n"
    "small margin=3\r\nitem list 1=FILE_OPEN,FILE_SAVE\r\nitem list 2=FILE_PRINT\r\n"
    "[button box 4]\r\nitem list 1=FILE_NEW\r\n"
    "[button box 5]\r\nsmall box size=200, 100\r\nsmall button size=20, 20\r\nsmall gap=1\r\n"
    "small group gap=5\r\nsmall margin=2\r\nbkground color=1, 2, 3\r\nbkground pict=77\r\n"
    "item list 1=FILE_NEW FILE_OPEN SEPARATOR FILE_SAVE FILE_PRINT NO_SUCH_COMMAND\r\n"
    "[box 5 button FILE_NEW]\r\nBasisbild=4\r\n"
    "[box 5 button FILE_OPEN]\r\nBasisbild=4\r\nsmall color pict=900\r\n"
    "[box 5 button FILE_SAVE]\r\nsmall loc=30, 30\r\n"
    "[box 5 button FILE_PRINT]\r\nsmall loc=20, 20, 150, 60\r\n"
    "[button box 7]\r\nsmall box size=10, 10\r\nitem list 1=FILE_NEW\r\n";

TEST_F(UiMenus, WhichBoxesAreRead) {
  ASSERT_EQ(compileAndRead(kBoxes), 0);
  EXPECT_EQ(OBJ_ListGetCount(CFG_GetButtonBoxes()), 3);
  EXPECT_NE(box(1), nullptr);
  EXPECT_NE(box(2), nullptr);
  EXPECT_EQ(box(4), nullptr);
  EXPECT_NE(box(5), nullptr);
  EXPECT_EQ(box(7), nullptr);  // no box 6
  ASSERT_EQ(compileAndRead(std::string(kBoxes) + "[button box 6]\r\nsmall box size=10, 10\r\nitem list 1=FILE_NEW\r\n"), 0);
  EXPECT_NE(box(7), nullptr);
  EXPECT_EQ(OBJ_ListGetCount(CFG_GetButtonBoxes()), 5);
  // The newest box is first.
  EXPECT_EQ(CFG_GetButtonBoxProperty(OBJ_ListGetObject(CFG_GetButtonBoxes(), 0), 1), 7);
}

TEST_F(UiMenus, AFloatingBoxWithoutItsSizeIsDropped) {
  // Box 5: boxes 1 to 3 take their location from the window preferences.
  ASSERT_EQ(compileAndRead("[button box 1]\r\nmed box size=100, 100\r\nitem list 1=FILE_OPEN\r\n"
                           "[button box 5]\r\nsmall box size=100, 100\r\nitem list 1=FILE_OPEN\r\n"),
            0);
  EXPECT_EQ(box(1), nullptr);
  ASSERT_NE(box(5), nullptr);
  EXPECT_NE(readFile(compiled_).find(std::string("\x0A\x02\x05\x00", 4)), std::string::npos);
  EXPECT_EQ(readFile(compiled_).find(std::string("\x0A\x02\x01\x00", 4)), std::string::npos);
  int32_t location = 0, w = 0, h = 0;
  EXPECT_EQ(CFG_GetButtonBoxLoc(box(5), &location, nullptr, nullptr, &w, &h), 0);
  EXPECT_EQ(location, 5);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
}

TEST_F(UiMenus, GroupsRowsAndPictures) {
  ASSERT_EQ(compileAndRead(kBoxes), 0);
  ASSERT_EQ(CFG_CalculateButtonPositions(nullptr), 0);
  // Floating: the separator starts a new group, which starts a new row; a
  // fixed position stays.
  void* floating = box(5);
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(places(floating), (std::vector<Place>{{3, 2}, {24, 2}, {2, 38}, {150, 60}}));
  EXPECT_EQ(CFG_GetButtonBoxProperty(floating, 3), 0x010203);
  EXPECT_EQ(CFG_GetButtonBoxProperty(floating, 4), 77);
  void* buttons = reinterpret_cast<void*>(CFG_GetButtonBoxProperty(floating, 5));
  ASSERT_EQ(OBJ_ListGetCount(buttons), 4);
  EXPECT_EQ(CFG_GetButtonProperty(OBJ_ListGetObject(buttons, 0), 3), 2004);  // colour
  EXPECT_EQ(CFG_GetButtonProperty(OBJ_ListGetObject(buttons, 0), 2), 1004);  // monochrome
  EXPECT_EQ(CFG_GetButtonProperty(OBJ_ListGetObject(buttons, 1), 3), 900);
  EXPECT_EQ(CFG_GetButtonProperty(OBJ_ListGetObject(buttons, 1), 2), 1004);
  EXPECT_EQ(CFG_GetButtonProperty(OBJ_ListGetObject(buttons, 2), 1), 1028);
  // Left: every button on a row of its own.
  std::vector<Place> left = places(box(2));
  ASSERT_EQ(left.size(), 3u);
  std::set<int32_t> rows;
  for (const Place& p : left) {
    EXPECT_EQ(p.x, 3);
    rows.insert(p.y);
  }
  EXPECT_EQ(rows.size(), 3u);
  int32_t location = 0, w = 0;
  CFG_GetButtonBoxLoc(box(2), &location, nullptr, nullptr, &w, nullptr);
  EXPECT_EQ(w, 2 * 3 + 2 + 24);
  // Top: one row.
  EXPECT_EQ(places(box(1)), (std::vector<Place>{{5, 3}, {31, 3}}));
  // Titles from the box name table.
  EXPECT_EQ(text(CFG_GetButtonBoxProperty(box(1), 2)), "Ansichtsleiste");
  EXPECT_EQ(CFG_GetButtonBoxProperty(box(1), 9), 0);
  EXPECT_EQ(CFG_GetButtonBoxProperty(nullptr, 1), 0);
  EXPECT_EQ(CFG_GetButtonProperty(box(1), 1), 0);
  EXPECT_EQ(CFG_GetButtonLoc(box(1), nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(CFG_GetButtonBoxLoc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(UiMenus, AHiddenButtonKeepsItsPlaceAndIsNotCounted) {
  ASSERT_EQ(compileAndRead(kBoxes), 0);
  // FILE_OPEN (1026) switched off for the button boxes.
  TSL_APIOverrideCommandEnabling(1026, 2, 4);
  ASSERT_EQ(TSL_TestCommand(nullptr, 1026, 2) & 4, 4);
  ASSERT_EQ(CFG_CalculateButtonPositions(box(1)), 0);
  std::vector<Place> top = places(box(1));
  EXPECT_EQ(top[0], (Place{-99, -99}));
  EXPECT_EQ(top[1], (Place{5, 3}));  // the place of the first button
}

constexpr const char* kMenus =
    "[menu bar 1]\r\nmenu list 1=file, view\r\nmenu list 2=\"win\"\r\n"
    "[menu 1 file]\r\nlabel=&File\r\nitem list 1=FILE_OPEN, SEPARATOR, FILE_SAVE\r\n"
    "item list 2=recent SEPARATOR FILE_EXIT nothing\r\n"
    "[menu 1 view]\r\ncommand id=VIEW\r\nitem list 1=\"VIEW_FIT\" \"FILE_OPEN\" SEPARATOR\r\n"
    "[menu 1 win]\r\nitem list 1=WINDOW_LIST CROP_SIZES_LIST\r\n"
    "[menu item recent]\r\nlabel=Recent\r\nitem list 1=MRU_FILE_LIST\r\n"
    "[menu item FILE_OPEN]\r\nlabel=&Open...\r\napple key=Oh\r\n"
    "[menu bar 2]\r\nmenu list 1=a\r\n"
    "[menu 2 a]\r\nitem list 1=FILE_NEW\r\n"
    "[menu bar 4]\r\nmenu list 1=b\r\n"
    "[menu 4 b]\r\nitem list 1=FILE_NEW\r\n";

TEST_F(UiMenus, MenusOfTheMaster) {
  ASSERT_EQ(compileAndRead(kMenus), 0);
  EXPECT_EQ(OBJ_ListGetCount(CFG_GetMenuBars()), 2);  // no bar 3: bar 4 is never read
  void* file = menu(1, 0);
  void* view = menu(1, 1);
  void* win = menu(1, 2);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(entries(file),
            "&Open...:1026 :-2 &Speichern:1028 Recent:-1 :-2 &Beenden:1040");
  // The same command in two menus is one item with one label.
  EXPECT_EQ(entries(view), "&Einpassen:1125 &Open...:1026 :-2");
  EXPECT_EQ(text(CFG_GetMenuProperty(view, 5)), "&Ansicht");
  EXPECT_EQ(CFG_GetMenuProperty(view, 7), 1124);
  EXPECT_EQ(CFG_GetMenuProperty(file, 7), -2);
  EXPECT_EQ(entries(win), ":-3 :-5");
  // Separators all refer to the item at index 0.
  void* separator = OBJ_ListGetObject(cfg_GetMenuItems(), 0);
  for (void* m : {file, view}) {
    void* list = reinterpret_cast<void*>(CFG_GetMenuProperty(m, 6));
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
      void* e = OBJ_ListGetObject(list, i);
      if (CFG_GetMenuProperty(e, 7) == -2) {
        EXPECT_EQ(e, separator);
      }
    }
  }
  // The named submenu keeps its entries after writing and reading.
  void* recent = OBJ_ListGetObject(reinterpret_cast<void*>(CFG_GetMenuProperty(file, 6)), 3);
  EXPECT_EQ(entries(recent), ":-4");
  // Key character and the command's menu text from reading.
  void* open = OBJ_ListGetObject(reinterpret_cast<void*>(CFG_GetMenuProperty(file, 6)), 0);
  EXPECT_EQ(*reinterpret_cast<const char*>(CFG_GetMenuProperty(open, 8)), 'O');
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1026, 5)), "&Open...");
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1028, 5)), "&Speichern");
  // Properties of the wrong kind.
  EXPECT_EQ(CFG_GetMenuProperty(file, 8), 0);
  EXPECT_EQ(CFG_GetMenuProperty(OBJ_ListGetObject(CFG_GetMenuBars(), 0), 5), 0);
  EXPECT_EQ(CFG_GetProperty(OBJ_ListGetObject(CFG_GetMenuBars(), 0), 5), 0);
  EXPECT_EQ(text(CFG_GetProperty(file, 5)), "&File");
  EXPECT_EQ(CFG_GetMenuProperty(nullptr, 5), 0);
  CFG_DestroyMenuObjs();
  EXPECT_EQ(CFG_GetMenuBars(), nullptr);
  EXPECT_EQ(cfg_GetMenuItems(), nullptr);
}

TEST_F(UiMenus, ListValuesSplitAlike) {
  for (const char* list : {"FILE_NEW, FILE_OPEN", "FILE_NEW FILE_OPEN", "\"FILE_NEW\" \"FILE_OPEN\"",
                           ",,FILE_NEW,,\t FILE_OPEN ,"}) {
    cfg_ResetUiConfig();
    ASSERT_EQ(compileAndRead(std::string("[menu bar 1]\r\nmenu list 1=m\r\n[menu 1 m]\r\nitem list 1=") +
                             list + "\r\n"),
              0);
    EXPECT_EQ(entries(menu(1, 0)), "&Neu:1025 Ö&ffnen...:1026") << list;
  }
}

struct Visit {
  std::vector<std::string> seen;
  int cycles = 0;
};

int visit(void* item, int32_t depth, int32_t cycle, void* context) {
  auto* v = static_cast<Visit*>(context);
  v->seen.push_back(std::to_string(depth) + ":" + UiConfigTest::text(CFG_GetMenuProperty(item, 5)));
  v->cycles += cycle;
  return 0;
}

TEST_F(UiMenus, SubmenusThatListThemselvesAreWalkedOnce) {
  setMaster("[menu bar 1]\r\nmenu list 1=m\r\n[menu 1 m]\r\nitem list 1=loop\r\n"
            "[menu item loop]\r\nlabel=Loop\r\nitem list 1=FILE_NEW loop other\r\n"
            "[menu item other]\r\nlabel=Other\r\nitem list 1=loop\r\n");
  // As compiled: loop lists itself, and other lists loop.
  ASSERT_EQ(compileTo(compiled_), 0);
  Visit v;
  EXPECT_EQ(cfg_WalkMenuEntries(menu(1, 0), visit, &v), 0);
  EXPECT_EQ(v.seen, (std::vector<std::string>{"0:Loop", "1:&Neu", "1:Loop", "1:Other", "2:Loop"}));
  EXPECT_EQ(v.cycles, 2);
  // As read back: other comes before loop in the file, so its entry naming
  // loop finds nothing; loop still lists itself.
  ASSERT_EQ(CFG_RefreshUIConfig(), 0);
  Visit back;
  EXPECT_EQ(cfg_WalkMenuEntries(menu(1, 0), visit, &back), 0);
  EXPECT_EQ(back.seen, (std::vector<std::string>{"0:Loop", "1:&Neu", "1:Loop", "1:Other"}));
  EXPECT_EQ(back.cycles, 1);
  EXPECT_EQ(cfg_WalkMenuEntries(nullptr, visit, &v), -1);
}

TEST_F(UiMenus, DeepNestingIsCut) {
  std::string master = "[menu bar 1]\r\nmenu list 1=m\r\n[menu 1 m]\r\nitem list 1=s0\r\n";
  for (int i = 0; i < 40; ++i)
    master += "[menu item s" + std::to_string(i) + "]\r\nitem list 1=FILE_NEW s" + std::to_string(i + 1) + "\r\n";
  ASSERT_EQ(compileAndRead(master), 0);
  Visit v;
  EXPECT_EQ(cfg_WalkMenuEntries(menu(1, 0), visit, &v), 0);
  EXPECT_LT(v.seen.size(), 40u);
  EXPECT_GT(v.seen.size(), 10u);
}

}  // namespace

namespace {

// The menus section of a compiled file: menus compiled one by one from the
// master, placed in bars, written with CFG_WriteMenus, destroyed, and read
// back with CFG_ReadMenus after the section's opening tag.
TEST_F(UiMenus, TheMenusSectionRoundTrip) {
  setMaster(kMenus);
  const FileSpec master = spec(master_);
  const std::string path = dir_ + "/menus.tag";
  const FileSpec out = spec(path);
  struct Case {
    int32_t bar;
    const char* name;
    const char* entries;  // before writing and after reading
  } cases[] = {
      {1, "file", "&Open...:1026 :-2 &Speichern:1028 Recent:-1 :-2 &Beenden:1040"},
      {1, "view", "&Einpassen:1125 &Open...:1026 :-2"},
      {1, "win", ":-3 :-5"},
      {2, "a", "&Neu:1025"},
      {3, "none", ""},  // no section: an empty menu
  };
  for (const Case& c : cases) {
    void* m = CFG_CompileMenu(&master, nullptr, c.bar, c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(entries(m), c.entries) << c.name;
    ASSERT_EQ(CFG_AddMenuToBar(c.bar, m), 0) << c.name;
  }
  EXPECT_EQ(CFG_CompileMenuItem(&master, nullptr, "nothing"), nullptr);  // no command, no section
  EXPECT_EQ(CFG_CompileMenuItem(&master, nullptr, "SEPARATOR"), OBJ_ListGetObject(cfg_GetMenuItems(), 0));
  EXPECT_EQ(CFG_CompileMenuItem(&master, nullptr, "FILE_OPEN"),
            OBJ_ListGetObject(reinterpret_cast<void*>(CFG_GetMenuProperty(menu(1, 0), 6)), 0));
  const uint16_t items = OBJ_ListGetCount(cfg_GetMenuItems());

  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenFile(&out, FLR_MODE_CREATE, &s), 0);
  EXPECT_EQ(CFG_WriteMenus(s), 0);
  FLR_Close(s);
  const std::string bytes = readFile(path);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x05\x00", 2));             // opens the section
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x08\x00", 2));  // ends it
  CFG_DestroyMenuObjs();
  ASSERT_EQ(CFG_GetMenuBars(), nullptr);

  ASSERT_EQ(FLR_OpenFile(&out, FLR_MODE_READ, &s), 0);
  uint8_t tag = 0;
  TagValueType type = TFL_NONE;
  uint32_t length = 0;
  ASSERT_EQ(TFL_ReadTagType(s, &tag, &type, &length), 0);
  ASSERT_EQ(tag, 5);
  EXPECT_EQ(CFG_ReadMenus(s), 0);
  FLR_Close(s);
  // Reading makes the separator item of a new list and then reads the one
  // written, which no entry refers to: entries find the first.
  EXPECT_EQ(OBJ_ListGetCount(cfg_GetMenuItems()), items + 1);
  ASSERT_EQ(OBJ_ListGetCount(CFG_GetMenuBars()), 3);
  int next[4] = {};
  for (const Case& c : cases) {
    EXPECT_EQ(entries(menu(c.bar, next[c.bar]++)), c.entries) << c.name;
  }
  // The named submenu keeps its entries, which precede it in the file.
  void* recent = OBJ_ListGetObject(reinterpret_cast<void*>(CFG_GetMenuProperty(menu(1, 0), 6)), 3);
  EXPECT_EQ(entries(recent), ":-4");
}

TEST_F(UiMenus, MenuObjectsBuiltOneByOne) {
  void* m = CFG_CreateMenu();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(text(CFG_GetMenuProperty(m, 5)), "");
  EXPECT_EQ(CFG_GetMenuProperty(m, 7), -2);
  void* sub = CFG_CreateMenuItem();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(CFG_GetMenuProperty(sub, 7), -2);
  EXPECT_EQ(*reinterpret_cast<const char*>(CFG_GetMenuProperty(sub, 8)), '\0');
  EXPECT_EQ(CFG_AddMenuItem(sub), 0);  // makes the list, separator first
  EXPECT_EQ(OBJ_ListGetCount(cfg_GetMenuItems()), 2);
  EXPECT_EQ(CFG_AddMenuItem(m), -1);  // no item
  struct Case {
    void* target;
    int32_t command;
    const char* name;
    int32_t result;
  } cases[] = {
      {m, -2, nullptr, 0},         // the separator item at index 0
      {m, -2, nullptr, 0},         // twice: the same item again
      {sub, -2, nullptr, 0},
      {m, 1025, nullptr, -1},      // no item for the command
      {m, -1, "nameless", -1},     // no submenu of that name
      {nullptr, -2, nullptr, -1},  // no menu
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFG_AddMenuEntry(c.target, c.command, c.name), c.result) << c.command;
  EXPECT_EQ(entries(m), ":-2 :-2");
  EXPECT_EQ(entries(sub), ":-2");
  EXPECT_EQ(CFG_AddMenuToBar(0, m), -1);
  EXPECT_EQ(CFG_AddMenuToBar(1, sub), -1);  // an item is no menu
  EXPECT_EQ(CFG_AddMenuToBar(2, nullptr), 0);
  EXPECT_EQ(CFG_AddMenuToBar(1, m), 0);
  EXPECT_EQ(menu(1, 0), m);
  // Releasing entries keeps the items in the menu-item list.
  EXPECT_EQ(CFG_ReleaseMenuEntries(sub), -1);
  EXPECT_EQ(CFG_ReleaseItemEntries(sub), 0);
  EXPECT_EQ(CFG_GetMenuProperty(sub, 6), 0);
  EXPECT_EQ(CFG_ReleaseMenuEntries(m), 0);
  EXPECT_EQ(CFG_GetMenuProperty(m, 6), 0);
  EXPECT_EQ(OBJ_ListGetCount(cfg_GetMenuItems()), 2);
  void* bar = CFG_CreateMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(CFG_GetMenuProperty(bar, 5), 0);
  OBJ_DestroyObject(bar);
}

}  // namespace

namespace {

TEST_F(UiMenus, DestroyingABoxTakesItOutOfTheList) {
  ASSERT_EQ(compileAndRead(kBoxes), 0);
  ASSERT_EQ(OBJ_ListGetCount(CFG_GetButtonBoxes()), 3);
  EXPECT_EQ(CFG_DestroyButtonBox(nullptr), -1);
  void* bar = CFG_CreateMenuBar();
  EXPECT_EQ(CFG_DestroyButtonBox(bar), -1);
  OBJ_DestroyObject(bar);
  // The destroy step on its own: buttons gone, out of the list, object kept.
  void* first = box(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CFG_DestroyButtonBox(first), 0);
  EXPECT_EQ(CFG_GetButtonBoxProperty(first, 5), 0);
  EXPECT_EQ(box(1), nullptr);
  EXPECT_EQ(OBJ_ListGetCount(CFG_GetButtonBoxes()), 2);
  OBJ_DestroyObject(first);  // runs the step again: nothing left to release
  EXPECT_EQ(OBJ_ListGetCount(CFG_GetButtonBoxes()), 2);
  // Through the object services; the last box takes the list with it.
  OBJ_DestroyObject(box(5));
  OBJ_DestroyObject(box(2));
  EXPECT_EQ(CFG_GetButtonBoxes(), nullptr);
}

}  // namespace
