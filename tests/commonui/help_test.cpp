// Help: the calls the help engine gets for context, index and quit of the
// system's and the programming interface's help files, the log line of
// each help call, help mode with its cursor, F1 in a dialog, and the help
// topics of the non-client parts of a window.
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

// Checks which calls the help functions hand to the platform's help engine, comparing the file,
// command and data of each. The fixture keeps in start_ the number of calls already looked at;
// calls() returns the newer ones and moves start_ on, so each call shows up in one look. SetUp
// reads the count after the base set-up, and TearDown quits both help files before the base clears
// its state.
struct HelpCall {
  std::string file;
  UINT command;
  uintptr_t data;
  bool operator==(const HelpCall& o) const { return file == o.file && command == o.command && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const HelpCall& c) {
  return os << c.file << " " << c.command << " " << c.data;
}

class Help : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    start_ = plat_WinHelpCount();
  }
  void TearDown() override {
    // A quit with no file open makes no call, as the first test shows, so both quits can be sent
    // whatever the test left open.
    COM_CallHelp(nullptr, HELP_QUIT, 0);
    COM_CallHelpAPI(nullptr, HELP_QUIT, 0);
    UiTest::TearDown();
  }
  // The help calls since the last look, oldest first.
  std::vector<HelpCall> calls() {
    std::vector<HelpCall> out;
    const int now = plat_WinHelpCount();
    // plat_LastWinHelp counts back from the newest call, which is 0. With start_ 3 and now 5, back
    // runs 1, 0 and the fourth call comes out before the fifth; with no new call the loop does not
    // run.
    for (int back = now - start_ - 1; back >= 0; --back) {
      UINT command = 0;
      uintptr_t data = 0;
      const char* file = plat_LastWinHelp(back, &command, &data);
      // A null file name becomes empty text, since a std::string must not be built from null.
      out.push_back({file != nullptr ? file : "", command, data});
    }
    start_ = now;
    return out;
  }
  static std::string systemFile(const char* name) { return std::string(QEL_GetSystemPath()) + "/" + name; }

  int start_ = 0;
};

TEST_F(Help, CallsOfTheHelpEngine) {
  const std::string main = systemFile("TARVEX.HLP");
  const std::string api = systemFile("TARVEXAPI.HLP");
  struct Case {
    const char* name;
    int which;  // 0 system, 1 programming interface
    UINT command;
    int32_t id;
    std::vector<HelpCall> expected;
  };
  // The rows share one state and must keep their order: the first quit needs both files closed,
  // and the later quits close what the rows between opened. The last row passes id 5 but expects
  // data 0, so a quit drops its id.
  const std::vector<Case> cases = {
      {"quit with no file open calls nothing", 0, HELP_QUIT, 0, {}},
      {"context", 0, HELP_CONTEXT, 1125, {{main, HELP_CONTEXT, 1125}}},
      {"context id 0 opens the index", 0, HELP_CONTEXT, 0, {{main, HELP_INDEX, 0}}},
      {"a negative id opens the index", 0, HELP_CONTEXT, -4, {{main, HELP_INDEX, static_cast<uintptr_t>(-4)}}},
      {"index", 0, HELP_INDEX, 7, {{main, HELP_INDEX, 7}}},
      {"the other file is opened beside it", 1, HELP_CONTEXT, 3, {{api, HELP_CONTEXT, 3}}},
      {"quit closes the open file", 0, HELP_QUIT, 0, {{main, HELP_QUIT, 0}}},
      {"and forgets it", 0, HELP_QUIT, 0, {}},
      {"quit of the other file", 1, HELP_QUIT, 5, {{api, HELP_QUIT, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.which == 0 ? COM_CallHelp(nullptr, c.command, c.id) : COM_CallHelpAPI(nullptr, c.command, c.id), 0);
    EXPECT_EQ(calls(), c.expected);
  }
}

TEST_F(Help, HelpCallsAreLoggedAboveLevelThree) {
  auto* system = systemPrefs();
  ASSERT_NE(system, nullptr);
  // The bound is exclusive: level 3 logs nothing, level 4 logs. The first logged line is HIT 0
  // although a call came before it at level 3. Id 0 is logged as CMD 3, the index command it was
  // turned into.
  system->logErrors = 3;
  COM_CallHelp(nullptr, HELP_CONTEXT, 5);
  EXPECT_EQ(log().find("HELP: HIT"), std::string::npos);
  system->logErrors = 4;
  COM_CallHelp(nullptr, HELP_CONTEXT, 5);
  COM_CallHelp(nullptr, HELP_CONTEXT, 0);
  COM_CallHelpAPI(nullptr, HELP_CONTEXT, 9);  // the programming interface's help is not logged
  const std::string text = log();
  EXPECT_NE(text.find("HELP: HIT 0, CMD 1, ID= 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("HELP: HIT 1, CMD 3, ID= 0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ID= 9"), std::string::npos) << text;
}

TEST_F(Help, HelpModeShowsTheQueryCursorAndEndsWithTheNextQuery) {
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_EQ(COM_GetHelpMode(), 0);
  EXPECT_EQ(COM_CallHelpQuery(nullptr, 1125), 0) << "not in help mode";
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(COM_SetHelpMode(1, 1), 0);
  EXPECT_EQ(COM_GetHelpMode(), 1);
  const HCURSOR query = GetCursor();
  EXPECT_NE(query, nullptr);
  EXPECT_NE(query, arrow) << "the \"QueryHelp\" cursor";
  // Setting the mode again keeps the cursor it first replaced.
  EXPECT_EQ(COM_SetHelpMode(1, 1), 0);
  EXPECT_EQ(COM_CallHelpQuery(nullptr, 1125), 1);
  EXPECT_EQ(calls(), (std::vector<HelpCall>{{systemFile("TARVEX.HLP"), HELP_CONTEXT, 1125}}));
  EXPECT_EQ(COM_GetHelpMode(), 0);
  EXPECT_EQ(GetCursor(), arrow);
  // Without the cursor switch the cursor stays.
  COM_SetHelpMode(1, 0);
  EXPECT_EQ(GetCursor(), arrow);
  COM_SetHelpMode(0, 0);
  // Help mode is off here, yet the call shows the same cursor that help mode used.
  EXPECT_EQ(COM_SetQueryCursor(), 0);
  EXPECT_EQ(GetCursor(), query);
}

TEST_F(Help, F1AsksForTheOpenDialogsHelp) {
  // With dialog id 0 or -1 the id passed to F1 is used; with dialog 1102 open, 1102 replaces the
  // 77. The calls are compared once at the end, since calls() gathers them all.
  EXPECT_EQ(COM_GetDialogId(), 0);
  EXPECT_EQ(COM_CallHelpF1(nullptr, 77), 0);
  EXPECT_EQ(COM_SetDialogId(1102), 0);
  EXPECT_EQ(COM_GetDialogId(), 1102);
  EXPECT_EQ(COM_CallHelpF1(nullptr, 77), 0);
  COM_SetDialogId(-1);
  COM_CallHelpF1(nullptr, 78);
  const std::string main = systemFile("TARVEX.HLP");
  EXPECT_EQ(calls(), (std::vector<HelpCall>{{main, HELP_CONTEXT, 77}, {main, HELP_CONTEXT, 1102}, {main, HELP_CONTEXT, 78}}));
}

TEST_F(Help, NonClientPartsHaveTheirTopics) {
  struct Case {
    int32_t hit;
    int32_t topic;
  };
  // Codes 1, 0 and -2 expect 1060, the topic that 5 and 18 have as well.
  const Case cases[] = {{2, 1000}, {3, 1004}, {4, 1001}, {5, 1060},  {6, 1005},  {7, 1006}, {8, 1002},
                        {9, 1003}, {10, 1007}, {13, 1007}, {17, 1007}, {18, 1060}, {1, 1060}, {0, 1060}, {-2, 1060}};
  for (const Case& c : cases) {
    EXPECT_EQ(COM_MapNCtoHelp(c.hit), c.topic) << "hit " << c.hit;
  }
}

}  // namespace
