// The execute language: command texts cut into commands and arguments
// (a table of texts and the calls they make over a recording handler
// table), names found without case, blanks and dashes, results of execute
// and request mode; the command table and the menu command map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tarvex01.h"
#include "tarvex22.h"
#include "reset_all.h"

namespace {

// One call a recording handler saw: its handler name and arguments.
struct Call {
  std::string handler;
  std::vector<std::string> args;
  bool operator==(const Call& o) const { return handler == o.handler && args == o.args; }
};

struct Recorder {
  std::vector<Call> calls;
  std::map<std::string, int32_t> codes;  // answer of a handler; 0 when absent
  std::vector<std::string> asked;        // handler names looked up
  std::string current;
};
Recorder g_rec;

int32_t recordingHandler(int32_t argc, char** argv, char* result) {
  Call c{g_rec.current, {}};
  for (int32_t i = 0; i < argc; ++i) c.args.emplace_back(argv[i]);
  g_rec.calls.push_back(c);
  if (result != nullptr) api_WriteResult(result, "test", "r:%s", g_rec.current.c_str());
  auto it = g_rec.codes.find(g_rec.current);
  return it != g_rec.codes.end() ? it->second : 0;
}

ApiDdeHandler findRecording(const char* name, void*) {
  g_rec.asked.emplace_back(name);
  g_rec.current = name;
  return recordingHandler;
}

class Interpreter : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    g_rec = Recorder{};
    api_ResetState();
    msg_ResetState();
    ApiHandlerHooks hooks{findRecording, nullptr};
    api_SetHandlerHooks(&hooks);
  }
  void TearDown() override {
    api_SetHandlerHooks(nullptr);
    api_ResetState();
  }
  // Runs a text; answers the result and, in request mode, the answer text.
  int32_t run(int16_t mode, const std::string& text, std::string* answer = nullptr) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* result = nullptr;
    const int32_t code = api_ExecuteCommandString(mode, buf.data(), mode == API_MODE_REQUEST ? &result : nullptr);
    if (mode == API_MODE_REQUEST) {
      EXPECT_NE(result, nullptr);
      if (answer != nullptr && result != nullptr) *answer = result;
      RMM_Free(result);
    }
    return code;
  }
};

using Calls = std::vector<Call>;

TEST_F(Interpreter, TextsBecomeCommandsAndArguments) {
  struct Case {
    const char* text;
    int16_t mode;
    int32_t result;
    Calls calls;
  };
  const Case cases[] = {
      // Two bracketed commands run in order; a request runs only the first.
      {"[GetDocWins][GetNumberDocwins]", API_MODE_EXECUTE, 0, {{"DDE_GETDOCWINS", {}}, {"DDE_GETNUMBERDOCWINS", {}}}},
      {"[GetDocWins][GetNumberDocwins]", API_MODE_REQUEST, 0, {{"DDE_GETDOCWINS", {}}}},
      // No brackets, or an opening bracket without its closing one.
      {"GetDocWins", API_MODE_EXECUTE, 0, {{"DDE_GETDOCWINS", {}}}},
      {"[GetDocWins", API_MODE_EXECUTE, 0, {{"DDE_GETDOCWINS", {}}}},
      {"[Save(a,)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a", ""}}}},
      {"[Save(a, )]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a"}}}},
      {"[Save()]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {}}}},
      {"[Save(,a)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"", "a"}}}},
      // Blanks inside an unquoted argument and before its comma stay,
      // blanks before an argument go.
      {"[Save(  a b ,  c)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a b ", "c"}}}},
      {"[Save(\"a\\\"b\")]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a\"b"}}}},
      {"[Save(\"a\\b\")]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a\\b"}}}},
      {"[Save(a\\\"b)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a\"b"}}}},
      {"[Save(\"a,)b\" , \"\")]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"a,)b", ""}}}},
      // A quoted argument followed by other text, or a quote still open:
      // the text stops (the last result, -7 when none ran).
      {"[Save(\"a\"b)]", API_MODE_EXECUTE, -7, {}},
      {"[Save(\"a)]", API_MODE_EXECUTE, -7, {}},
      {"[Save(1)][Save(\"a\"b)][Save(3)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"1"}}}},
      // A list without its closing parenthesis at the end runs.
      {"[Save(1,2", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"1", "2"}}}},
      // Names without case, blanks and dashes.
      {"[OPENDOCWIN()]", API_MODE_EXECUTE, 0, {{"DDE_OPENDOCWIN", {}}}},
      {"[Open DocWin()]", API_MODE_EXECUTE, 0, {{"DDE_OPENDOCWIN", {}}}},
      {"[Open-DocWin()]", API_MODE_EXECUTE, 0, {{"DDE_OPENDOCWIN", {}}}},
      {"NotifyTV -- ChangePage", API_MODE_REQUEST, 0, {{"DDE_NOTIFYTVCHANGEPAGE", {}}}},
      // An unknown first name answers -6 and the second still runs.
      {"[NoSuchThing(1)][Save(2)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"2"}}}},
      {"[Save(2)][NoSuchThing(1)]", API_MODE_EXECUTE, -6, {{"DDE_SAVE", {"2"}}}},
      // Text between commands is read as the next name.
      {"[Save(1)]x[Save(2)]", API_MODE_EXECUTE, -6, {{"DDE_SAVE", {"1"}}}},
      {"[Save(1)] [ [Save(2)]", API_MODE_EXECUTE, 0, {{"DDE_SAVE", {"1"}}, {"DDE_SAVE", {"2"}}}},
      // Empty texts.
      {"", API_MODE_EXECUTE, -7, {}},
      {" [[ ", API_MODE_EXECUTE, -7, {}},
      {"", API_MODE_REQUEST, -7, {}},
      {"[]", API_MODE_EXECUTE, -6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.mode == API_MODE_REQUEST ? " (request)" : " (execute)"));
    g_rec.calls.clear();
    EXPECT_EQ(run(c.mode, c.text), c.result);
    EXPECT_EQ(g_rec.calls, c.calls);
  }
}

// A text where a number is due, or a number that does not fit the field it
// is read into, is refused with -4 before the command runs; a count the
// command does not take is left to the command (-5).
TEST_F(Interpreter, ArgumentsThatAreNoNumberOrDoNotFitAreRefused) {
  struct Case {
    const char* text;
    int32_t result;  // 0: the handler ran
  };
  const Case cases[] = {
      {"[CloseDocwin(1,0)]", 0},
      {"[CloseDocwin(abc,0)]", -4},
      {"[CloseDocwin(\"abc\",0)]", -4},
      {"[CloseDocwin(,0)]", -4},
      {"[CloseDocwin(0x1,0)]", -4},
      {"[CloseDocwin(1.0,0)]", -4},
      {"[CloseDocwin( 7 ,+1 )]", 0},
      {"[CloseDocwin(abc)]", 0},  // the count is the command's to answer
      {"[CloseDocwin(1,2,3)]", 0},
      // 16-bit fields: -32768 to 65535.
      {"[GetPageID(0,65535)]", 0},
      {"[GetPageID(0,65536)]", -4},
      {"[GetPageID(0,65537)]", -4},
      {"[GetPageID(0,-32768)]", 0},
      {"[GetPageID(0,-32769)]", -4},
      {"[GetPageID(0,999999999999999999999)]", -4},
      // 32-bit fields: -2147483648 to 4294967295.
      {"[GotoPageID(0,4294967295)]", 0},
      {"[GotoPageID(0,4294967296)]", -4},
      {"[GotoPageID(-2147483648,1)]", 0},
      {"[GotoPageID(-2147483649,1)]", -4},
      // Reals, and whole numbers that may be written as reals.
      {"[Deskew(0,0,-1.5e1)]", 0},
      {"[Deskew(0,0,1.5x)]", -4},
      {"[Deskew(0,0,1e999)]", -4},
      {"[Deskew(0,0,nan)]", -4},
      {"[Deskew(0,x,1)]", 0},  // an argument the command does not use
      {"[CropLayer(0,0,0,1,0,10.0,10,20,20.)]", 0},
      {"[CropLayer(0,0,0,1,0,10.5,10,20,20)]", -4},
      // Optional arguments are checked when they are there.
      {"[GetLayerIDs(0)]", 0},
      {"[GetLayerIDs(0,p)]", -4},
      // The owner's ids of the user attribute commands come before the
      // name (and value), however many there are.
      {"[SetUserAttribute(0,name,value)]", 0},
      {"[SetUserAttribute(0,1,2,name,value)]", 0},
      {"[SetUserAttribute(x,name,value)]", -4},
      {"[SetUserAttribute(0,1,x,name,value)]", -4},
      {"[GetUserAttribute(0,name)]", 0},
      {"[DeleteUserAttribute(0,1,name)]", 0},
      {"[DeleteUserAttribute(0,x,name)]", -4},
      // Texts stay texts.
      {"[OpenDocwin(0,0,\"/a b.tif\",\"a\",65535,0,0)]", 0},
      {"[OpenDocwin(a,0,f,t,65535,0,0)]", -4},
      {"[CreateDocwin(12abc)]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_rec.calls.clear();
    EXPECT_EQ(run(API_MODE_EXECUTE, c.text), c.result);
    EXPECT_EQ(g_rec.calls.size(), c.result == 0 ? 1u : 0u);
  }
  // A refused request answers nothing.
  std::string answer = "unchanged";
  EXPECT_EQ(run(API_MODE_REQUEST, "[GetPageID(0,65537)]", &answer), -4);
  EXPECT_EQ(answer, "");
  EXPECT_STREQ(api_ArgumentKinds("closedocwin"), "IW");
  EXPECT_STREQ(api_ArgumentKinds("SetUserAttribute"), "Iii");
  EXPECT_EQ(api_ArgumentKinds("GetDocWins"), nullptr);
  EXPECT_EQ(api_ArgumentKinds(nullptr), nullptr);
}

// Every command that takes numbers has its kinds, one for each argument it
// can take: a text of letters of the kinds only.
TEST(ArgumentKinds, NameCommandsOfTheTableInTheirKinds) {
  int rows = 0;
  for (int32_t i = 0; i < api_CommandCount(); ++i) {
    const char* kinds = api_ArgumentKinds(api_CommandName(i));
    if (kinds == nullptr) continue;
    ++rows;
    EXPECT_NE(std::string(kinds).find_first_of("IWRFiwrf"), std::string::npos) << api_CommandName(i);
    EXPECT_EQ(std::string(kinds).find_first_not_of("IWRFTiwrft"), std::string::npos) << api_CommandName(i);
  }
  // Commands of ids and numbers beyond those: page, layer and window
  // commands among them.
  EXPECT_GT(rows, 200);
  for (const char* name : {"CloseDocwin", "GetPageID", "SetLayerColor", "MoveDocwin", "GotoPage"})
    EXPECT_NE(api_ArgumentKinds(name), nullptr) << name;
}

TEST_F(Interpreter, TheLastCommandsResultIsTheTextsAndARequestKeepsItsAnswer) {
  g_rec.codes["DDE_SAVE"] = -5;
  EXPECT_EQ(run(API_MODE_EXECUTE, "[GetDocWins][Save(1)]"), -5);
  EXPECT_EQ(run(API_MODE_EXECUTE, "[Save(1)][GetDocWins]"), 0);
  std::string answer = "unchanged";
  EXPECT_EQ(run(API_MODE_REQUEST, "GetDocWins", &answer), 0);
  EXPECT_EQ(answer, "r:DDE_GETDOCWINS");
  // Execute mode passes no result buffer.
  char text[] = "[GetDocWins]";
  char* result = reinterpret_cast<char*>(1);
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_EXECUTE, text, &result), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_EXECUTE, nullptr, nullptr), -7);
}

TEST_F(Interpreter, MoreThan65535ArgumentsAreASyntaxError) {
  std::string many = "[Save(";
  for (int i = 0; i < 65535; ++i) many += "a,";
  many += "b)]";
  g_rec.calls.clear();
  EXPECT_EQ(run(API_MODE_EXECUTE, many), -7);
  EXPECT_TRUE(g_rec.calls.empty());
  std::string most = "[Save(";
  for (int i = 0; i < 65534; ++i) most += "a,";
  most += "b)]";
  EXPECT_EQ(run(API_MODE_EXECUTE, most), 0);
  ASSERT_EQ(g_rec.calls.size(), 1u);
  EXPECT_EQ(g_rec.calls[0].args.size(), 65535u);
}

TEST_F(Interpreter, AnswersAreCutAt4095CharactersOnACharacterBoundary) {
  std::vector<char> buf(API_RESULT_SIZE + 16, 'x');
  const std::string longText(5000, 'y');
  api_WriteResult(buf.data(), "test", "%s", longText.c_str());
  EXPECT_EQ(std::string(buf.data()).size(), 4095u);
  EXPECT_EQ(buf[API_RESULT_SIZE], 'x');  // nothing past the buffer
  // "ä" (two bytes) across the cut goes whole.
  const std::string umlauts = std::string(4094, 'y') + "\xC3\xA4" + "z";
  api_WriteResult(buf.data(), "test", "%s", umlauts.c_str());
  EXPECT_EQ(std::string(buf.data()), std::string(4094, 'y'));
  api_WriteResult(nullptr, "test", "%s", "nothing");  // execute mode: nothing written
}

// Without the recording table the built handlers run and every other name
// of the table answers -6.
TEST(CommandTable, HoldsEveryNameOnceAndUnknownCommandsAnswerNoSuchCommand) {
  api_SetHandlerHooks(nullptr);
  api_ResetState();
  ASSERT_EQ(api_CommandCount(), 283);
  std::vector<std::string> lower;
  for (int32_t i = 0; i < api_CommandCount(); ++i) {
    std::string n = api_CommandName(i);
    for (char& ch : n) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    lower.push_back(n);
  }
  EXPECT_TRUE(std::is_sorted(lower.begin(), lower.end()));
  EXPECT_EQ(std::adjacent_find(lower.begin(), lower.end()), lower.end());
  EXPECT_EQ(api_CommandName(283), nullptr);
  EXPECT_EQ(api_CommandName(-1), nullptr);
  EXPECT_STREQ(api_CommandName(0), "ActivateAllHotspots");
  EXPECT_STREQ(api_CommandName(282), "Xlat");

  EXPECT_EQ(api_FindHandler("DDE_GETERRORMESSAGE"), &DDE_GETERRORMESSAGE);
  EXPECT_EQ(api_FindHandler("dde_getlastddeerror"), &DDE_GETLASTDDEERROR);
  EXPECT_EQ(api_FindHandler("DDE_CHANGERASTER"), &DDE_CHANGERASTER);
  EXPECT_EQ(api_FindHandler("GETERRORMESSAGE"), nullptr);
  EXPECT_EQ(api_FindHandler("DDE_NOSUCH"), nullptr);
  EXPECT_EQ(api_FindHandler(nullptr), nullptr);
  EXPECT_NE(api_FindPlainHandler("GetErrorMessage"), nullptr);
  EXPECT_EQ(api_FindPlainHandler("DDE_GETERRORMESSAGE"), nullptr);

  char text[] = "[UnloadPages(1)][GetLastDDEError]";
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_EXECUTE, text, nullptr), 0);
  char unknown[] = "[NoSuchCommand]";
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_EXECUTE, unknown, nullptr), -6);
}

TEST(MenuCommandMap, LookupsSearchFromTheTop) {
  EXPECT_EQ(api_MenuCommandMapRows(), 132);
  struct Case {
    int32_t (*lookup)(int32_t);
    int32_t id;
    int32_t answer;
  };
  const Case cases[] = {
      {api_DdeToClientMenuID, 472, 471},   {api_ClientToDdeMenuID, 471, 470},
      {api_ClientToFrameMenuID, 471, 1334}, {api_FrameToDdeMenuID, 1533, 608},
      {api_FrameToClientMenuID, 1533, 609}, {api_DdeToClientMenuID, 243, 244},
      {api_ClientToDdeMenuID, 243, 244},   {api_DdeToClientMenuID, 100, 100},
      {api_FrameToDdeMenuID, 1024, 100},   {api_DdeToClientMenuID, 610, 608},
      {api_ClientToFrameMenuID, 4097, 4097}, {api_FrameToDdeMenuID, 5000, 5000},
      {api_DdeToClientMenuID, 4096, 0},    {api_DdeToClientMenuID, 101 + 2, 0},
      {api_ClientToDdeMenuID, 0, 0},       {api_FrameToClientMenuID, 1, 0},
      {api_ClientToFrameMenuID, api_DdeToClientMenuID(608), 1533},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lookup(c.id), c.answer) << c.id;
}

}  // namespace
