// Commands, accelerators, the deny list and the switches of the
// user-interface configuration: names and ids, external commands,
// accelerator texts, texts from the command name table, the order of the
// command list, denied commands and switch values.
#include <cstring>
#include <iterator>
#include <string>

#include "tarvex_commands.h"
#include "uiconfig_fixture.h"

namespace {

using UiCommands = UiConfigTest;

TEST_F(UiCommands, NamesGiveCommandIds) {
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {
      {"IDM_FILE_OPEN", 1026}, {"file_open", 1026}, {"FILE_OPEN", 1026}, {"idm_view_fit", 1125},
      {"5000", 5000},          {"4096", -1},        {"4097", 4097},     {"NO_SUCH", -1},
      {"IDM_", -1},            {"", -1},            {"MENU_POPUP", 2228}, {"clr_palette15", 1743},
  };
  for (const Case& c : cases) EXPECT_EQ(CFG_CommandIdFromName(c.name), c.id) << c.name;
  EXPECT_EQ(CFG_CommandTextId(2228, 0), -1);  // a row without texts
  EXPECT_GT(CFG_CommandTextId(1026, 1), 0);
}

// Every named command id is the id the configuration gives its name, with
// and without the "IDM_" prefix, and no two names share an id.
TEST_F(UiCommands, NamedIdsAgreeWithTheNameTable) {
  struct Named {
    const char* name;
    int32_t id;
  };
  static constexpr Named kNamed[] = {
#define TARVEX_COMMAND_NAME(name, id) {#name, IDM_##name},
      TARVEX_COMMAND_IDS(TARVEX_COMMAND_NAME)
#undef TARVEX_COMMAND_NAME
  };
  for (size_t i = 0; i < std::size(kNamed); ++i) {
    const Named& n = kNamed[i];
    EXPECT_EQ(CFG_CommandIdFromName(n.name), n.id) << n.name;
    EXPECT_EQ(CFG_CommandIdFromName((std::string("IDM_") + n.name).c_str()), n.id) << n.name;
    for (size_t j = i + 1; j < std::size(kNamed); ++j) EXPECT_NE(kNamed[j].id, n.id) << n.name << " " << kNamed[j].name;
  }
  // Rows with texts answer text ids; the popup-menu command has none.
  EXPECT_GT(CFG_CommandTextId(IDM_FILE_OPEN, 0), 0);
  EXPECT_EQ(CFG_CommandTextId(IDM_MENU_POPUP, 0), -1);
}

TEST_F(UiCommands, AcceleratorTexts) {
  struct Case {
    const char* text;
    uint32_t word;
  } cases[] = {
      {"F5", 116},
      {"O,CTRL", 'O' | 0x110000u},
      {" o , c ", 'O' | 0x110000u},
      {"DEL,SHIFT", 0x2E | 0x100000u},
      {"x,alt", 'X' | 0x20000000u},
      {"NUMPAD7,S", 0x67 | 0x100000u},
      {"F5,HYPER", 116},  // an unknown modifier sets no bits
      {"AB", 0},          // two letters that are no key name
      {"AB,CTRL", 0},
      {"", 0},
      {" ", 0},
      {"TAB", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(CFG_ParseAccelerator(c.text), c.word) << c.text;
}

TEST_F(UiCommands, MasterCommandsReadBack) {
  ASSERT_EQ(compileAndRead("[button box 1]\r\nlocation=TOPSCREEN\r\n"
                           "item list 1=FILE_OPEN 5000 FILE_SAVE IDM_FILE_PRINT\r\n"
                           "[command FILE_OPEN]\r\nstatus string=Opens a drawing\r\ntool tip=Open\r\n"
                           "acc key=F5;O,CTRL;X,ALT;F6\r\n"
                           "[command 5000]\r\nstatus string=An outside command\r\n"
                           "[command FILE_SAVE]\r\nacc key=AB\r\n"),
            0);
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1026, 1)), "Opens a drawing");
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1026, 2)), "Open");
  const auto* acc = reinterpret_cast<const uint32_t*>(CFG_GetCommandPropertyByCmdID(1026, 3));
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc[0], 116u);
  EXPECT_EQ(acc[1], 'O' | 0x110000u);
  EXPECT_EQ(acc[2], 'X' | 0x20000000u);
  EXPECT_EQ(acc[3], 0u);  // a fourth accelerator is dropped
  // Without a status string: the table's text, written as the table marker.
  const std::string save = text(CFG_GetCommandPropertyByCmdID(1028, 1));
  EXPECT_EQ(save, "Speichert das Dokument");
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1028, 2)), "Speichern");
  EXPECT_NE(readFile(compiled_).find(std::string("\x47\xFE@@", 4)), std::string::npos);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(CFG_GetCommandPropertyByCmdID(1028, 3))[0], 0u);
  // IDM_FILE_PRINT names 1032 and takes the table's texts.
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1032, 1)), "Druckt das Dokument");
  // 5000 was announced as an external command: adding it again keeps it.
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(5000, 1)), "An outside command");
  EXPECT_EQ(CFG_GetCommandPropertyByCmdID(5000, 4), 5000);
  EXPECT_EQ(TSL_AddExternalCommand(5000, 3), 0);
  EXPECT_EQ(CFG_GetCommandPropertyByCmdID(1026, 7), 0);
  EXPECT_EQ(CFG_GetCommandPropertyByCmdID(4242, 1), 0);
  EXPECT_EQ(CFG_GetCommandProperty(nullptr, 1), 0);
}

TEST_F(UiCommands, TheListKeepsTheLargestFirstAndTheSmallestLast) {
  struct Step {
    int32_t id;
    std::vector<int32_t> after;
  } steps[] = {
      {5, {5}}, {10, {10, 5}}, {7, {10, 7, 5}}, {8, {10, 7, 8, 5}}, {7, {10, 7, 8, 5}},
      {3, {10, 7, 8, 5, 3}}, {12, {12, 10, 7, 8, 5, 3}}, {6, {12, 10, 7, 8, 5, 6, 3}},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(CFG_SetCommandText(s.id, 5, "x"), 0);
    EXPECT_EQ(commandIds(), s.after) << s.id;
  }
  EXPECT_EQ(CFG_SetCommandText(5, 4, "x"), -1);
  EXPECT_EQ(CFG_SetCommandText(1026, 9, "@@"), 0);
  EXPECT_EQ(text(CFG_GetCommandPropertyByCmdID(1026, 9)), "Ö&ffnen...");
  CFG_DestroyCommands();
  EXPECT_EQ(CFG_GetCommands(), nullptr);
}

TEST_F(UiCommands, TheDenyListAndTheSwitches) {
  ASSERT_EQ(compileAndRead("[permissions]\r\n1=FILE_SAVE, 0\r\n2=FILE_OPEN, 1\r\n3=FILE_PRINT,  0\r\n"
                           "5=FILE_NEW, 0\r\n"),
            0);
  struct Case {
    int32_t id;
    int32_t permitted;
  } cases[] = {{1028, 0}, {1026, 1}, {1032, 0}, {1025, 1}, {1024, 1}};
  for (const Case& c : cases) EXPECT_EQ(CFG_IsPermitted(c.id), c.permitted) << c.id;
  // Without a "system" section every switch holds 3 and answers on.
  for (int32_t n = 10; n <= 56; ++n) EXPECT_EQ(CFG_UIconfigured(n), 1) << n;
  EXPECT_EQ(CFG_UIconfigured(9), 0);
  EXPECT_EQ(CFG_UIconfigured(57), 0);
  EXPECT_EQ(CFG_UIsetConfigure(15, 0), 0);
  EXPECT_EQ(CFG_UIconfigured(15), 0);
  EXPECT_EQ(CFG_UIsetConfigure(57, 0), -1);
  EXPECT_EQ(CFG_UIsetConfigure(9, 0), -1);
  ASSERT_EQ(CFG_RefreshUIConfig(), 0);  // reading the switches again
  EXPECT_EQ(CFG_UIconfigured(15), 1);
  CFG_DestroyPermissionList();
  EXPECT_EQ(CFG_IsPermitted(1028), 1);
  EXPECT_EQ(CFG_ReadCFGSection(4), 0);
  EXPECT_EQ(CFG_IsPermitted(1028), 0);
  EXPECT_EQ(CFG_FormatPerms(5), 0);
}

TEST_F(UiCommands, SwitchValuesOfTheMaster) {
  ASSERT_EQ(compileAndRead("[system]\r\nsystem dir in system prefs=0\r\nmeasurements in pixels=7\r\n"
                           "symbol output extension in file prefs=0\r\n"),
            0);
  EXPECT_EQ(CFG_UIconfigured(10), 0);
  EXPECT_EQ(CFG_UIconfigured(25), 7);
  EXPECT_EQ(CFG_UIconfigured(56), 0);
  EXPECT_EQ(CFG_UIconfigured(11), 1);
  // Written in the compiler's order: 32 first, 26 last.
  const std::string bytes = readFile(compiled_);
  const size_t open = bytes.find(std::string("\x06\x00\x20\x02", 4));
  ASSERT_NE(open, std::string::npos);
  EXPECT_EQ(bytes.substr(open + 2 + 46 * 4, 6), std::string("\x1A\x02\x03\x00\x08\x00", 6));
}

}  // namespace
