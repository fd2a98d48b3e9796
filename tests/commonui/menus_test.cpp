// Menus, accelerators and button boxes from the user-interface
// configuration: a master "TARVEX.SRC" written by Python's configparser is
// compiled and built into the frame's menu bar (hidden items and menus, the
// window-list and recent-file places, the entries a list marker appends),
// the recent files, the pop-up test with its checks and second texts,
// accelerator texts, the translation of key messages, and the frame codes
// of the button boxes.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "configparser_ini.h"
#include "tarvex14.h"
#include "ui_fixture.h"

namespace {

using uitest::Received;
using uitest::receivedBy;
using tarvex::test::writeWithConfigparser;

// Drives the menu, accelerator and button-box code from a real configuration and reads the results
// back through Win32 menu and message calls. Entries have the form section|key|value. configure()
// turns such a list into a master file and reads it; then comes the frame, and the menus or
// accelerators are built last. Command overrides are state outside the menus: a test sets them and
// then builds or refreshes to see them. What the frame is sent lands in a shared log, which is
// cleared where a check must see new messages alone.
const std::vector<std::string> kMaster = {
    "menu bar 1|menu list 1|file, tools, hidden, win",
    "menu 1 file|label|&Datei",
    "menu 1 file|item list 1|FILE_OPEN SEPARATOR FILE_SAVE MRU_FILE_LIST SEPARATOR FILE_EXIT",
    "menu 1 tools|label|&Extras",
    "menu 1 tools|item list 1|CROP_SIZES_LIST FILE_PRINT FILE_NEW",
    "menu 1 hidden|label|&Versteckt",
    "menu 1 hidden|item list 1|VIEW_FIT",
    "menu 1 win|label|&Fenster",
    "menu 1 win|item list 1|WINDOW_LIST 5000 5001",
    "menu item 5000|label|Extern",
    "menu item 5001|label|Zweites",
    "command FILE_OPEN|acc key|F5",
    "command FILE_SAVE|acc key|S,CTRL",
    "command FILE_EXIT|acc key|X,ALT",
    "command FILE_NEW|acc key|F10",
    "command FILE_PRINT|acc key|A",
    "command 5000|acc key|DELETE,SHIFT",
};

constexpr int32_t kOpen = 1026, kSave = 1028, kPrint = 1032, kExit = 1040, kNew = 1025, kFit = 1125;
// Bits of a command override. An item is taken out by kEnable | kHide, stays but is greyed by 0,
// and is checked by the further bit 2, which the tests write as a plain number.
constexpr uint32_t kEnable = 1, kHide = 4;

class Menus : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    master_ = dir_ / "TARVEX.SRC";
    compiled_ = dir_ / "TARVEX.CFG";
    cfg_SetUiConfigFiles(master_.c_str(), compiled_.c_str());
    cfg_ResetUiConfig();
    TSL_InitializeAPIOverrides();
  }
  // The built interface goes first, then the configuration it came from, then the paths, so that a
  // later fixture does not read the files of this test. The base class comes last.
  void TearDown() override {
    COM_UI_Destroy();
    cfg_ResetUiConfig();
    cfg_SetUiConfigFiles(nullptr, nullptr);
    TSL_InitializeAPIOverrides();
    UiTest::TearDown();
  }

  // Writes the master and reads the configuration; false when Python is
  // missing.
  bool configure(const std::vector<std::string>& entries = kMaster) {
    // A failed write is the one case that answers false. A failed read is reported as a test
    // failure and still answers true, so it cannot pass for a missing Python.
    if (!writeWithConfigparser(master_, entries)) return false;
    plat_ProfileFlush();
    // Without a compiled file the read has to start from the new master. Nothing is thrown when
    // the file does not exist.
    std::filesystem::remove(compiled_);
    EXPECT_EQ(CFG_ReadCFGFile(), 0);
    return true;
  }
  // Changes the override alone. A menu that already stands keeps its look until a build, a refresh
  // or a pop-up test follows.
  static void setCommand(int32_t command, uint32_t flags) { TSL_APIOverrideCommandEnabling(command, 1, flags); }

  static std::string commandText(int32_t command) {
    // The property is an integer that carries the address of the text, 0 for none. Expected rows
    // are made from it, so the tests do not depend on the wording of built-in commands.
    const intptr_t p = CFG_GetCommandPropertyByCmdID(command, 5);
    return p != 0 ? reinterpret_cast<const char*>(p) : "";
  }
  // The items of a menu: "-" for a separator, "text" otherwise (with
  // "[grey]" or "[x]" after it when greyed or checked).
  static std::vector<std::string> items(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      // A pop-up's high byte is its item count, not flags.
      if (GetSubMenu(menu, i) == nullptr && (state & MF_SEPARATOR)) {
        out.push_back("-");
        continue;
      }
      char text[300] = "";
      GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      std::string s = text;
      if (state & MF_GRAYED) s += " [grey]";
      if (state & MF_CHECKED) s += " [x]";
      out.push_back(s);
    }
    return out;
  }
  // Finds a pop-up by its full title, ampersand included. The handle still belongs to the menu
  // bar, so a caller must not destroy it.
  HMENU popup(const char* text) const {
    HMENU bar = GetMenu(frame_);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      char t[80] = "";
      GetMenuString(bar, static_cast<UINT>(i), t, sizeof t, MF_BYPOSITION);
      if (std::string(t) == text) return GetSubMenu(bar, i);
    }
    return nullptr;
  }

  std::string master_;
  std::string compiled_;
};

// As a macro this expands in the test body, so a skip that returns leaves the test and not just a
// helper. Without arguments configure() takes kMaster.
#define CONFIGURE_OR_SKIP(...)                                  \
  do {                                                          \
    if (!configure(__VA_ARGS__)) TARVEX_SKIP_MISSING("/usr/bin/python3"); \
  } while (0)

TEST_F(Menus, MenuBarFromTheConfiguration) {
  CONFIGURE_OR_SKIP();
  makeFrame();
  setCommand(kFit, kEnable | kHide);
  ASSERT_EQ(COM_BuildMenus(), 0);
  HMENU bar = GetMenu(frame_);
  ASSERT_NE(bar, nullptr);
  // A menu whose items are all hidden is not appended.
  std::vector<std::string> titles;
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    char t[80] = "";
    GetMenuString(bar, static_cast<UINT>(i), t, sizeof t, MF_BYPOSITION);
    titles.push_back(t);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"&Datei", "&Extras", "&Fenster"}));
  HMENU file = popup("&Datei");
  ASSERT_NE(file, nullptr);
  // MRU_FILE_LIST puts nothing in the menu yet: the six entries of the master give five rows, with
  // one separator between Save and Exit.
  EXPECT_EQ(items(file), (std::vector<std::string>{commandText(kOpen) + "\tF5", "-", commandText(kSave) + "\tStrg+S",
                                                   "-", commandText(kExit) + "\tAlt+X"}));
  int32_t position = -1;
  EXPECT_EQ(com_MruMenu(&position), file);
  // Open, separator and Save take places 0 to 2, so the recent files belong at 3, where the second
  // separator now stands.
  EXPECT_EQ(position, 3) << "after the item before the marker";
  EXPECT_EQ(com_WindowListMenu(), popup("&Fenster"));
  // The entries a list marker appends do not cost the entries after it.
  const std::vector<std::string> tools = items(popup("&Extras"));
  ASSERT_GE(tools.size(), 3u);
  EXPECT_EQ(tools[tools.size() - 2], commandText(kPrint) + "\tA");
  EXPECT_EQ(tools[tools.size() - 1], commandText(kNew) + "\tF10");
  const auto* utility = static_cast<const UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, 0));
  ASSERT_NE(utility, nullptr);
  HMENU toolsMenu = popup("&Extras");
  size_t listed = 0;
  for (int i = 0; i < 18; ++i) {
    // Empty slots give no row, but the ID follows the slot and not the row: with slot 0 empty and
    // slot 1 named, row 0 would carry 1345.
    if (utility->cropSizes[i].name[0] == '\0') continue;
    EXPECT_EQ(GetMenuItemID(toolsMenu, static_cast<int>(listed)), static_cast<UINT>(1344 + i));
    EXPECT_EQ(tools[listed], utility->cropSizes[i].name);
    ++listed;
  }
  EXPECT_GT(listed, 0u);
  EXPECT_EQ(tools.size(), listed + 2);
}

TEST_F(Menus, HiddenItemsMoveTheRecentFilesPlace) {
  CONFIGURE_OR_SKIP();
  makeFrame();
  // Without Save the marker follows the first separator, at place 2. The separator after the
  // marker would then touch the first one, and the menu keeps just one of them.
  setCommand(kSave, kEnable | kHide);
  ASSERT_EQ(COM_BuildMenus(), 0);
  int32_t position = -1;
  EXPECT_EQ(com_MruMenu(&position), popup("&Datei"));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(items(popup("&Datei")),
            (std::vector<std::string>{commandText(kOpen) + "\tF5", "-", commandText(kExit) + "\tAlt+X"}));
}

TEST_F(Menus, NoMenuBarSwitchRemovesTheBar) {
  CONFIGURE_OR_SKIP();
  makeFrame();
  ASSERT_EQ(COM_BuildMenus(), 0);
  EXPECT_NE(GetMenu(frame_), nullptr);
  systemPrefs()->menuBarHidden = 1;
  EXPECT_EQ(COM_BuildMenus(), 0);
  EXPECT_EQ(GetMenu(frame_), nullptr);
  systemPrefs()->menuBarHidden = 0;
}

TEST_F(Menus, RecentFilesAreNumberedOneToTen) {
  CONFIGURE_OR_SKIP();
  makeFrame();
  ASSERT_EQ(COM_BuildMenus(), 0);
  HMENU file = popup("&Datei");
  ASSERT_NE(file, nullptr);
  TSLINI_SetMRUMaxFiles(10);
  for (int i = 0; i < 10; ++i) {
    FileSpec spec{};
    ASSERT_EQ(flr_PathToFileSpec((dir_ / ("plan" + std::to_string(i) + ".tif")).c_str(), &spec), 0);
    TSLINI_AddFilenameToMRU(&spec);
  }
  ASSERT_EQ(TSLINI_GetMRUNum(), 10);
  std::vector<std::string> recent;
  for (int i = 0; i < 10; ++i) {
    FileSpec spec{};
    ASSERT_EQ(TSLINI_GetMRUFilename(i, &spec), 0);
    recent.push_back(std::string(spec.directory) + "/" + spec.name);
  }
  struct Case {
    const char* name;
    uint32_t flags;  // the override of command 1055, 0: none
    bool shown;
    bool grey;
  };
  // The order matters, for the same pop-up is filled again in each pass: old rows must be
  // replaced, not doubled, and the last case shows that their place is still known after they were
  // hidden.
  const Case cases[] = {{"enabled", kEnable, true, false},
                        {"disabled: greyed", 0, true, true},
                        // Hidden: the entries go and the separators stay as they are.
                        {"hidden: none", kEnable | kHide, false, false},
                        {"enabled again after hidden", kEnable, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCommand(1055, c.flags);
    ASSERT_EQ(COM_BuildFileMenuMRU(file), 0);
    // Once filled, the rows have a separator on both sides. When they are hidden both separators
    // remain, side by side, where a full build leaves one.
    std::vector<std::string> expected{commandText(kOpen) + "\tF5", "-", commandText(kSave) + "\tStrg+S", "-"};
    if (c.shown) {
      for (int i = 0; i < 10; ++i) {
        // The digit after the ampersand is the menu key: row 8 reads &9, and row 9 reads 1&0,
        // shown as 10 and reached with 0.
        const std::string number = i < 9 ? "&" + std::to_string(i + 1) : "1&0";
        expected.push_back(number + " " + recent[i] + (c.grey ? " [grey]" : ""));
      }
    }
    expected.push_back("-");
    expected.push_back(commandText(kExit) + "\tAlt+X");
    EXPECT_EQ(items(file), expected);
    if (c.shown) {
      EXPECT_EQ(GetMenuItemID(file, 4), 1055u);
      EXPECT_EQ(GetMenuItemID(file, 13), 1064u);
    }
  }
  // Only the remembered pop-up is touched.
  EXPECT_EQ(COM_BuildFileMenuMRU(popup("&Extras")), -1);
}

TEST_F(Menus, PopupTestDeletesGreysChecksAndRelabels) {
  CONFIGURE_OR_SKIP();
  makeFrame();
  ASSERT_EQ(COM_BuildMenus(), 0);
  // Gives 5001 a second text, which replaces the first one while the command is checked, with no
  // check mark. 5000 has no second text and gets the mark.
  ASSERT_EQ(CFG_SetCommandText(5001, 9, "Zweites aus"), 0);
  HMENU window = popup("&Fenster");
  ASSERT_NE(window, nullptr);
  // An item in the window list's range is left alone.
  AppendMenu(window, MF_STRING, 2100, "Liste");
  ASSERT_EQ(TSL_AddExternalCommand(5000, 0), 0);
  ASSERT_EQ(TSL_AddExternalCommand(5001, 0), 0);
  setCommand(5000, kEnable | 2);  // enabled and checked
  setCommand(5001, kEnable | 2);
  COM_UI_Refresh(nullptr);
  EXPECT_EQ(items(window), (std::vector<std::string>{"Extern\tUmschalt+Entf [x]", "Zweites aus", "Liste"}));
  setCommand(5000, kEnable);
  setCommand(5001, 0);
  COM_UI_Refresh(nullptr);
  EXPECT_EQ(items(window), (std::vector<std::string>{"Extern\tUmschalt+Entf", "Zweites [grey]", "Liste"}));
  // Refreshes off: nothing changes.
  COM_UI_RefreshEnable(0);
  setCommand(5000, 0);
  COM_UI_Refresh(nullptr);
  EXPECT_EQ(items(window)[0], "Extern\tUmschalt+Entf");
  COM_UI_RefreshEnable(1);
  // The test mode deletes what is not available; separators are cleaned.
  setCommand(5000, 0);
  EXPECT_EQ(COM_TestPopupCommands(0, window), 1);
  EXPECT_EQ(items(window), (std::vector<std::string>{"Liste"}));
  // A sub-menu without items goes too.
  HMENU outer = CreatePopupMenu();
  HMENU inner = CreatePopupMenu();
  // 5000 is still unavailable, so this pop-up loses its one item and its own row goes too. The
  // separators around it would then lead the menu, so they are dropped as well.
  AppendMenu(inner, MF_STRING, 5000, "weg");
  AppendMenu(outer, MF_SEPARATOR, 0, nullptr);
  AppendMenu(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "Unter");
  AppendMenu(outer, MF_SEPARATOR, 0, nullptr);
  AppendMenu(outer, MF_STRING, 2200, "bleibt");
  EXPECT_EQ(COM_TestPopupCommands(0, outer), 1);
  EXPECT_EQ(items(outer), (std::vector<std::string>{"bleibt"}));
  DestroyMenu(outer);
}

TEST_F(Menus, SeparatorsAreCleaned) {
  struct Case {
    const char* layout;  // '-' separator, 'x' item, 'p' pop-up of ten items
    const char* cleaned;
  };
  // A pop-up of eight or more items has the separator flag's bit in its
  // state's count byte: a menu bar of such pop-ups keeps them all.
  const Case cases[] = {{"--x--x--", "x-x"}, {"x", "x"},     {"---", ""},  {"", ""},
                        {"x-x-x", "x-x-x"},   {"-x", "x"},    {"ppxp", "ppxp"}, {"-p--p-", "p-p"}};
  // For --x--x-- the leading and trailing pairs go and the middle pair becomes one, which leaves
  // x-x and the answer 3, the number of items left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    HMENU menu = CreatePopupMenu();
    UINT id = 3000;
    for (const char* p = c.layout; *p != '\0'; ++p) {
      if (*p == '-') {
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      } else if (*p == 'p') {
        HMENU popup = CreatePopupMenu();
        // Ten items make the count byte 0x0A, so the state holds 0x0A00, which includes the 0x0800
        // of MF_SEPARATOR. A test of the flag alone would take this row for a separator.
        for (int i = 0; i < 10; ++i) AppendMenu(popup, MF_STRING, id++, "y");
        AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "p");
      } else {
        AppendMenu(menu, MF_STRING, id++, "x");
      }
    }
    EXPECT_EQ(COM_RemoveExtraSeparators(menu), static_cast<int32_t>(std::strlen(c.cleaned)));
    std::string got;
    for (const std::string& s : items(menu)) got += s == "-" ? '-' : s == "p" ? 'p' : 'x';
    EXPECT_EQ(got, c.cleaned);
    DestroyMenu(menu);
  }
}

TEST_F(Menus, AcceleratorTexts) {
  CONFIGURE_OR_SKIP();
  struct Case {
    int32_t command;
    const char* suffix;
  };
  // The modifier comes second in the master but first in the text: S,CTRL gives Strg+S. A command
  // for which the master has no key gets no suffix, and that still counts as success.
  const Case cases[] = {{kSave, "\tStrg+S"}, {kOpen, "\tF5"},      {kExit, "\tAlt+X"},
                        {kNew, "\tF10"},     {5000, "\tUmschalt+Entf"}, {kPrint, "\tA"},
                        {kFit, ""},          {4711, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    char text[COM_MENU_TEXT_SIZE] = "Text";
    EXPECT_EQ(COM_AddAccKey(text, c.command), 0);
    EXPECT_EQ(std::string(text), std::string("Text") + c.suffix);
  }
  // A text without room keeps what it had.
  char full[COM_MENU_TEXT_SIZE];
  // One character of room is left before the terminator, but a tab and Strg+S need seven. The
  // suffix goes in whole or not at all.
  std::memset(full, 'a', sizeof full - 2);
  full[sizeof full - 2] = '\0';
  EXPECT_EQ(COM_AddAccKey(full, kSave), -1);
  EXPECT_EQ(std::strlen(full), sizeof full - 2);
}

TEST_F(Menus, KeyMessagesThroughTheConfiguredAccelerators) {
  CONFIGURE_OR_SKIP();
  makeFrame();
  SetFocus(frame_);
  ASSERT_EQ(COM_UI_BuildAccelerators(), 0);
  struct Case {
    const char* name;
    UINT key;
    UINT modifiers;
    std::vector<WPARAM> commands;
  };
  const Case cases[] = {
      {"plain F10 fires on its system key message", VK_F10, 0, {static_cast<WPARAM>(kNew)}},
      {"plain A", 'A', 0, {static_cast<WPARAM>(kPrint)}},
      {"plain A does not fire while Ctrl is held", 'A', PLAT_MOD_CONTROL, {}},
      {"plain A does not fire with Alt", 'A', PLAT_MOD_ALT, {}},
      {"Ctrl+S", 'S', PLAT_MOD_CONTROL, {static_cast<WPARAM>(kSave)}},
      {"S alone is not Ctrl+S", 'S', 0, {}},
      {"Alt+X", 'X', PLAT_MOD_ALT, {static_cast<WPARAM>(kExit)}},
      {"X without Alt", 'X', 0, {}},
      {"Shift+Delete", VK_DELETE, PLAT_MOD_SHIFT, {5000}},
      {"F5, once for press and release", VK_F1 + 4, 0, {static_cast<WPARAM>(kOpen)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::received().clear();
    ASSERT_TRUE(plat_DriverKey(c.key, c.modifiers));
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) != 0) {
      // Nonzero means that the message was used up as a command. Dispatching it as well would let
      // the window handle the same key again.
      if (COM_UI_CustomTranslateAccelerator(frame_, &m) == 0) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
    std::vector<WPARAM> commands;
    // Other messages are logged too, so they are filtered out. The whole wParam is compared, which
    // means that its high word has to be 0.
    for (const Received& r : receivedBy(frame_))
      if (r.message == WM_COMMAND) commands.push_back(r.w);
    EXPECT_EQ(commands, c.commands);
  }
  EXPECT_EQ(COM_UI_CustomTranslateAccelerator(frame_, nullptr), 0);
}

TEST_F(Menus, ButtonBoxesThroughTheFrame) {
  CONFIGURE_OR_SKIP();
  EXPECT_EQ(COM_UI_IsButtonBox(1), 0) << "no frame";
  makeFrame();
  auto* window = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(window, nullptr);
  // One preference per box: ribbon for 1, toolBar for 2, buttonBox3 for 3. With the middle one
  // off, the frame gets code 31 for boxes 1 and 3 alone.
  window->ribbon = 1;
  window->toolBar = 0;
  window->buttonBox3 = 1;
  ASSERT_EQ(COM_UI_BuildButtonBoxes(), 0);
  EXPECT_EQ(receivedBy(frame_),
            (std::vector<Received>{{frame_, COM_FRAME_MSG, 31, 1}, {frame_, COM_FRAME_MSG, 31, 3}}));
  uitest::received().clear();
  // The frame's answer reads in reverse: 0 makes COM_UI_IsButtonBox say yes, and 1 makes it say
  // no.
  uitest::frameAnswers()[34] = 0;
  EXPECT_EQ(COM_UI_IsButtonBox(2), 1);
  uitest::frameAnswers()[34] = 1;
  EXPECT_EQ(COM_UI_IsButtonBox(2), 0);
  // The two questions above are still in the log, so two messages of code 34 come before the 31
  // that turns box 2 on and the 32 that turns box 3 off.
  COM_UI_ButtonBoxOn(2);
  COM_UI_ButtonBoxOff(3);
  EXPECT_EQ(receivedBy(frame_), (std::vector<Received>{{frame_, COM_FRAME_MSG, 34, 2},
                                                       {frame_, COM_FRAME_MSG, 34, 2},
                                                       {frame_, COM_FRAME_MSG, 31, 2},
                                                       {frame_, COM_FRAME_MSG, 32, 3}}));
  // A refresh asks each box to refresh.
  uitest::received().clear();
  // The frame is not asked first whether a box is there: the three messages go out without any
  // code 34.
  COM_UI_Refresh(nullptr);
  EXPECT_EQ(receivedBy(frame_), (std::vector<Received>{{frame_, COM_FRAME_MSG, 30, 1},
                                                       {frame_, COM_FRAME_MSG, 30, 2},
                                                       {frame_, COM_FRAME_MSG, 30, 3}}));
}

TEST_F(Menus, MessageTextItems) {
  HMENU menu = CreatePopupMenu();
  EXPECT_EQ(COM_AppendMenuItem(menu, 1200, 2634), 0);
  // Command 0 with the number 65535 is the pair that makes a separator instead of a text.
  EXPECT_EQ(COM_AppendMenuItem(menu, 0, 65535), 0);
  EXPECT_EQ(COM_AppendMenuItemString(menu, 1201, "Eigener Text"), 0);
  EXPECT_EQ(items(menu), (std::vector<std::string>{"Über", "-", "Eigener Text"}));
  EXPECT_EQ(COM_SetMenuText(menu, 1201, 2632), 0);
  EXPECT_EQ(COM_SetMenuText(menu, 1299, 2632), -1) << "no such item";
  EXPECT_EQ(items(menu)[2], "Release");
  DestroyMenu(menu);
}

TEST_F(Menus, ExternalResourceLibraryLoadsOnce) {
  // An empty name and a missing library fail alike, and neither leaves a handle behind.
  EXPECT_EQ(COM_UI_LoadExtResource(""), -1);
  EXPECT_EQ(COM_UI_LoadExtResource("no-such-library.so"), -1);
  EXPECT_EQ(COM_UI_hInstExtResource(), nullptr);
}

}  // namespace
