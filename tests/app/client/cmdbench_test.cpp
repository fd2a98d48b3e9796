// The sample client's shared parts: how a reply is cut into fields, the
// number readers, the splitter's bounds, what a command writes when the main
// program is not running, and how advise data shows.
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "peer_process.h"
#include "tarvex_test.h"

namespace {

// The returned count must equal the length of the vector: a short reply gives fewer fields, not
// padding. "5" asked for 3 gives 1, while ",,", whose commas bound empty fields, gives 3.
TEST(CmdbenchReply, FieldsAtCommasWithinTheirSlots) {
  // The last row sets its comma at the reading limit: 1999 x's and the comma make 2000 bytes, so a
  // second field exists but is empty, and "yz" is not read. Its first field is also cut to 119
  // characters, like the 300 a's above it.
  struct Case {
    const char* what;
    std::string reply;
    size_t n;
    std::vector<std::string> fields;
  } cases[] = {
      {"two of two", "1,70000", 2, {"1", "70000"}},
      {"the last keeps the rest", "1,2,3,4", 2, {"1", "2,3,4"}},
      {"fewer than asked", "5", 3, {"5"}},
      {"empty fields", ",,", 3, {"", "", ""}},
      {"empty reply", "", 2, {""}},
      {"a long field is cut", std::string(300, 'a') + ",b", 2, {std::string(119, 'a'), "b"}},
      {"the reply is read to 2000 bytes", std::string(1999, 'x') + ",yz", 2, {std::string(119, 'x'), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> fields;
    EXPECT_EQ(c.fields.size(), cmdbench::splitReply(c.reply.data(), c.reply.size(), fields, c.n));
    EXPECT_EQ(c.fields, fields);
  }
  // The vector starts with an old entry, so a null reply has to clear it as well as return 0, even
  // with a length of 5 claimed.
  std::vector<std::string> fields{"old"};
  EXPECT_EQ(0u, cmdbench::splitReply(nullptr, 5, fields, 2));
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(0u, cmdbench::splitReplyHandle(nullptr, fields, 2));
  // A handle that is not null but that no DDE call here made must also count as no reply.
  EXPECT_EQ(0u, cmdbench::splitReplyHandle(reinterpret_cast<HDDEDATA>(uintptr_t{1}), fields, 2));
}

TEST(CmdbenchReply, NumbersFromTheFirstTwentyCharacters) {
  EXPECT_EQ(42, cmdbench::number("42,7"));
  EXPECT_EQ(-3, cmdbench::number("-3"));
  EXPECT_EQ(0, cmdbench::number("000000000000000000001"));  // the 21st digit is not read
  // These twenty digits are all read and pass the range of int, so the result must stop at INT_MAX
  // and not wrap.
  EXPECT_EQ(INT_MAX, cmdbench::number("99999999999999999999"));
  EXPECT_EQ(0, cmdbench::number(nullptr));
  EXPECT_DOUBLE_EQ(1.5, cmdbench::real("1.5"));
  EXPECT_DOUBLE_EQ(0.0, cmdbench::real("x"));
}

// The ratio is position over width, held to the range: 250 of 500 gives 0.5, while 0 would give
// 0.0 and comes back as 0.05.
TEST(CmdbenchWindow, TheSplitterStaysBetweenFiveAndNinetyFivePerCent) {
  EXPECT_DOUBLE_EQ(0.05, cmdbench::ratioAt(0, 500));
  EXPECT_DOUBLE_EQ(0.05, cmdbench::ratioAt(-20, 500));
  EXPECT_DOUBLE_EQ(0.95, cmdbench::ratioAt(500, 500));
  EXPECT_DOUBLE_EQ(0.95, cmdbench::ratioAt(900, 500));
  EXPECT_DOUBLE_EQ(0.5, cmdbench::ratioAt(250, 500));
  // A width of 0 cannot be divided by, so the start ratio is the answer whatever the position.
  EXPECT_DOUBLE_EQ(cmdbench::kStartRatio, cmdbench::ratioAt(10, 0));
}

// Runs a started bench in a message directory of its own, so a test finds a main program only when
// it starts a peer there itself.
class CmdbenchDde : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + "/run";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    plat_IpcSetDirectory(dir_.c_str());
    ASSERT_TRUE(plat_IpcStart());
    ASSERT_TRUE(cmdbench::start(bench_));
  }
  // Undoes SetUp in reverse: the client stops while messaging still runs. temp_ outlives this
  // call, so the directory is still there when messaging ends.
  void TearDown() override {
    cmdbench::stop(bench_);
    plat_IpcStop();
    plat_IpcSetDirectory(nullptr);
  }
  tarvex::test::TempDir temp_{"tarvex-cmdbench"};
  std::string dir_;
  cmdbench::Bench bench_;
};

TEST_F(CmdbenchDde, WithoutTheMainProgramAConnectWritesTwoLines) {
  EXPECT_EQ(nullptr, cmdbench::connect(bench_));
  ASSERT_EQ(2u, bench_.log.size());
  // rfind with position 0 tests the start of the line. The error number after "#0x" is left open.
  EXPECT_EQ(0u, bench_.log[0].rfind("**Err #0x", 0)) << bench_.log[0];
  EXPECT_NE(std::string::npos, bench_.log[0].find(" - DDE Connect failed."));
  EXPECT_EQ("Check if TARVEX.EXE is running.", bench_.log[1]);
  EXPECT_TRUE(bench_.advise.empty());
}

TEST_F(CmdbenchDde, AScriptWithoutTheMainProgramEndsAfterTheConnectLines) {
  const auto lines = cmdbench::readScript("[ENDFRAME]\n");
  // The result is 1 and the log holds the two connect lines alone, so the script's own line leaves
  // no entry when there is no conversation.
  EXPECT_EQ(1, cmdbench::runScript(bench_, lines, 0));
  ASSERT_EQ(2u, bench_.log.size());
  EXPECT_EQ("Check if TARVEX.EXE is running.", bench_.log[1]);
}

TEST_F(CmdbenchDde, AScriptRunsOnOneConversationUntilALineIsNotDone) {
  ipctest::Peer server(dir_, {"--script=" + temp_.path() + "/none", "--dde"});
  // The peer must have reported its frame before the script runs, or the connect could come too
  // early and fail.
  ASSERT_EQ("frame", server.expect("frame"));
  // [fail] is the line the peer does not carry out. The run must end there with 1, so [NEVER] adds
  // no fourth log line.
  const auto lines = cmdbench::readScript("? [GETACTIVELAYER(0)]\n[ENDFRAME]\n[fail]\n[NEVER]\n");
  EXPECT_EQ(1, cmdbench::runScript(bench_, lines, 0));
  ASSERT_EQ(3u, bench_.log.size());
  EXPECT_EQ("? [GETACTIVELAYER(0)] -> 1,[GETACTIVELAYER(0)]", bench_.log[0]);
  EXPECT_EQ("[ENDFRAME] -> flags 0x8000", bench_.log[1]);
  EXPECT_EQ(0u, bench_.log[2].rfind("[fail] -> flags ", 0)) << bench_.log[2];
  EXPECT_NE(std::string::npos, bench_.log[2].find("not done"));
  EXPECT_EQ("execute [ENDFRAME]", server.expect("execute "));
  EXPECT_EQ("execute [fail]", server.expect("execute "));
  bench_.log.clear();
  // The same bench can run a second script after a failed one; with both lines done the result is
  // 0.
  EXPECT_EQ(0, cmdbench::runScript(bench_, cmdbench::readScript("[A]\n?B\n"), 0));
  EXPECT_EQ(2u, bench_.log.size());
  EXPECT_EQ("execute [A]", server.expect("execute "));
  PostMessage(FindWindow("Tarvex:Frame", nullptr), WM_CLOSE, 0, 0);
  server.wait();
}

// A leading '?' makes a request, with or without a space after it. Line ends, CR included, are
// dropped, a blank line gives no entry, and the last line needs no newline.
TEST(CmdbenchScript, LinesRequestsAndExecutes) {
  const auto lines = cmdbench::readScript(
      "? [OPENDOCWIN(0,0,\"a.tif\",\"a.tif\",65535,0,0)]\r\n\n[CLOSEDOCWIN(0,0)]\n?GETDOCWIN\n[ENDFRAME]");
  ASSERT_EQ(4u, lines.size());
  EXPECT_TRUE(lines[0].request);
  EXPECT_EQ("[OPENDOCWIN(0,0,\"a.tif\",\"a.tif\",65535,0,0)]", lines[0].text);
  EXPECT_FALSE(lines[1].request);
  EXPECT_EQ("[CLOSEDOCWIN(0,0)]", lines[1].text);
  EXPECT_TRUE(lines[2].request);
  EXPECT_EQ("GETDOCWIN", lines[2].text);
  EXPECT_EQ("[ENDFRAME]", lines[3].text);
  EXPECT_TRUE(cmdbench::readScript("").empty());
  // The explicit length of 12 keeps the leading NUL and the text behind it in the string; without
  // it the case would equal the empty one above. A NUL ends the script.
  EXPECT_TRUE(cmdbench::readScript(std::string("\0[ENDFRAME]\n", 12)).empty());
}

TEST(CmdbenchProgram, HeadlessScriptWithoutTheMainProgramEndsOne) {
  tarvex::test::TempDir temp{"tarvex-cmdbench"};
  const std::string dir = temp.path() + "/run";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  const std::string script = temp.path() + "/job.txt";
  tarvex::test::writeFile(script, "[ENDFRAME]\n");
  const std::string out = temp.path() + "/out.txt";
  // The temporary runtime directory keeps the program away from a main program on the user's
  // desktop. Both output streams go to one file, so the message is found on either.
  const std::string command = "XDG_RUNTIME_DIR=" + temp.path() + " " TARVEX_CMDBENCH " --headless --wait 0 --script " +
                              script + " > " + out + " 2>&1";
  const int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, tarvex::test::readFile(out).find("Check if TARVEX.EXE is running."));
  // The same script without --headless and --wait must end with 2, which keeps this case apart
  // from the 1 of a failed connect.
  EXPECT_EQ(2, WEXITSTATUS(system((TARVEX_CMDBENCH " --script " + script + " >/dev/null 2>&1").c_str())));
}

TEST_F(CmdbenchDde, AdviseDataWithoutTextWritesNoData) {
  cmdbench::adviseData(bench_, nullptr);
  ASSERT_EQ(1u, bench_.advise.size());
  EXPECT_EQ("NO DATA!!!!!!", bench_.advise[0]);
}

}  // namespace
