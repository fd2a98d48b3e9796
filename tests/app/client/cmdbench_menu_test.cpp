// cmdbench's menu commands against the stand-in server: what each sends,
// in which order, and what it writes into the log list, with the active
// window, layers and formats the server is told to answer.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "commands.h"
#include "testcases.h"
#include "peer_process.h"
#include "tarvex_test.h"

namespace {

using Lines = std::vector<std::string>;

// Pins the number text that goes into commands and log lines: at most five significant digits, so
// 0.123456 rounds to 0.12346 and 123456 turns to 1.2346e+05. A whole number gets a trailing point,
// which is why a deskew is sent as DESKEW(0,0,1.).
TEST(CmdbenchReal, AtMostFiveDigitsAndAWholeNumberKeepsItsPoint) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.0, "1."}, {0.0, "0."}, {-90.0, "-90."}, {1.5, "1.5"}, {0.123456, "0.12346"}, {123456.0, "1.2346e+05"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, cmdbench::realText(c.value)) << c.value;
}

// Besides spot checks of the texts, this fixes that an id outside the menu yields nullptr. The
// loop over all ids in the next menu test depends on that to skip the gaps.
TEST(CmdbenchMenu, HelpTextsOfTheMenu) {
  EXPECT_STREQ("Clear the dialog window", cmdbench::menuHelp(103));
  EXPECT_STREQ("Switch to next window", cmdbench::menuHelp(406));
  EXPECT_STREQ("Activate tool arc", cmdbench::menuHelp(453));
  EXPECT_STREQ("Crop current DocWin 700 pels at (50,100)", cmdbench::menuHelp(702));
  EXPECT_EQ(nullptr, cmdbench::menuHelp(999));
}

// Starts the bench in a private IPC folder with no server in it. A test that needs answers calls
// serve() first, then runs a command, compares sent() with what should have gone out and
// bench_.log with what should have been written.
class CmdbenchMenuDde : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + "/run";
    replies_ = temp_.path() + "/replies.txt";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    // The folder has to exist and be set before IPC starts. The server gets the same path as an
    // argument, so both sides meet there and nowhere else.
    plat_IpcSetDirectory(dir_.c_str());
    ASSERT_TRUE(plat_IpcStart());
    ASSERT_TRUE(cmdbench::start(bench_));
  }
  // The server goes first, while IPC still works: it is closed by a WM_CLOSE posted to its frame
  // window and then waited for, so no process outlives the test. Tests that never called serve()
  // have no server_ and skip this.
  void TearDown() override {
    if (server_ != nullptr) {
      PostMessage(FindWindow("Tarvex:Frame", nullptr), WM_CLOSE, 0, 0);
      server_->wait();
      server_.reset();
    }
    cmdbench::stop(bench_);
    plat_IpcStop();
    plat_IpcSetDirectory(nullptr);
  }
  // Starts the stand-in server answering requests as the table says.
  void serve(const Lines& replies) {
    // The table is written before the process starts, so the very first request already finds its
    // answer.
    answer(replies);
    server_ = std::make_unique<ipctest::Peer>(
        dir_, Lines{"--script=" + temp_.path() + "/none", "--dde", "--replies=" + replies_});
    // Being a fatal assertion in a helper, this leaves only serve() on a mismatch; the calling
    // test would carry on.
    ASSERT_EQ("frame", server_->expect("frame"));
  }
  // What the server answers from now on (it reads the table anew for each
  // request).
  void answer(const Lines& replies) {
    // One reply per line: the request text, a tab, then the answer. A request text ending in *
    // stands for every request that begins with what precedes it, as in "[MERGE(5,*".
    std::string text;
    for (const std::string& r : replies) text += r + "\n";
    tarvex::test::writeFile(replies_, text);
  }
  // The transactions the server was sent since the last call, in order.
  Lines sent() {
    // Uses a connection of its own, apart from those the menu commands make. Reading consumes the
    // server's lines, so each call covers only what came after the previous one.
    HCONV c = cmdbench::connect(bench_);
    EXPECT_NE(nullptr, c);
    if (c == nullptr) return {};
    // The mark is sent last, so when the server reports it, everything sent earlier has been read.
    // Without it the loop below could not tell where the current command's output ends.
    cmdbench::execute(bench_, c, "[MARK]");
    DdeDisconnect(c);
    Lines out;
    for (;;) {
      // An empty line also ends the loop, so a server that reports nothing more cannot keep it
      // turning forever.
      const std::string l = server_->line();
      if (l.empty() || l == "execute [MARK]") break;
      // Comparing rfind at position 0 is a test for a prefix. Only execute, request and advise
      // lines count; whatever else the server prints is dropped.
      if (l.rfind("execute ", 0) == 0 || l.rfind("request ", 0) == 0 || l.rfind("adv", 0) == 0) out.push_back(l);
    }
    return out;
  }
  tarvex::test::TempDir temp_{"tarvex-cmdbench"};
  std::string dir_, replies_;
  cmdbench::Bench bench_;
  std::unique_ptr<ipctest::Peer> server_;
};

// serve() is not called here, so every connection attempt fails. Results of runMenu seen in this
// test: 1 for done, 0 for failed, -1 for an id that is not in the menu.
TEST_F(CmdbenchMenuDde, WithoutTheMainProgramEveryCommandWritesTheTwoConnectLines) {
  // Starts at 104 because 103 clears the log and needs no connection; it is checked by itself
  // after the loop.
  for (int id = 104; id <= 703; ++id) {
    if (cmdbench::menuHelp(id) == nullptr) continue;
    SCOPED_TRACE(id);
    bench_.log.clear();
    // In 500 to 507 the even ids start a loop and the odd ones stop the loop of the id before.
    // Stopping one that never started succeeds without connecting, hence the empty log.
    if (id >= 500 && id <= 507 && id % 2 == 1) {  // stopping a loop that does not run
      EXPECT_EQ(1, cmdbench::runMenu(bench_, id));
      EXPECT_TRUE(bench_.log.empty());
      continue;
    }
    EXPECT_EQ(0, cmdbench::runMenu(bench_, id));
    // Fatal, because the next two lines index into the log.
    ASSERT_EQ(2u, bench_.log.size());
    EXPECT_NE(std::string::npos, bench_.log[0].find(" - DDE Connect failed."));
    EXPECT_EQ("Check if TARVEX.EXE is running.", bench_.log[1]);
  }
  // Puts something into the advise list so that the check below proves command 103 empties it
  // along with the log.
  bench_.advise.push_back("x");
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 103));
  EXPECT_TRUE(bench_.log.empty());
  EXPECT_TRUE(bench_.advise.empty());
  EXPECT_EQ(-1, cmdbench::runMenu(bench_, 999));
}

// One row per command, all against the same answers. The two numbers for GETACTIVELAYER are the
// raster layer, 1030, and the edit layer, 1040, as rows 304 and 305 show. Dirty status 10 is
// logged in hexadecimal as 0xa.
TEST_F(CmdbenchMenuDde, WhatEachCommandSendsAndWrites) {
  serve({"GETDOCWIN\t5", "[GETACTIVELAYER(5)]\t1030,1040", "[GETNUMBERDOCWINS]\t3", "[GETNUMBERLAYERS(5)]\t4",
         "[GETDOCUMENTDIRTYSTATUS(5)]\t10", "[GETWINDOWTITLE(5)]\tplan, sheet 2", "[GETTOOL(5)]\t29",
         "[MERGE(5,1)]\t6", "[SETDOCWIN(5,1)]\t1"});
  // Row 702 shows a derived value: a crop of 700 from (50,100) ends at 50 + 700 = 750 and 100 +
  // 700 = 800. Row 406 asks for the active window again after the switch and logs that second
  // answer, which the fixed table keeps at 5.
  const struct {
    int id;
    Lines sent;
    Lines log;
  } cases[] = {
      {406,
       {"request GETDOCWIN", "request [SETDOCWIN(5,1)]", "request GETDOCWIN"},
       {"Set active docWinID.", "   -->from docWinID 5.", "   -->step forward = Yes.", "   -->active docWinID is 5."}},
      {701,
       {"execute [SETSHOWSTATUSDIALOGS(0)]", "request GETDOCWIN", "execute [DESKEW(0,0,1.)]"},
       {"Deskew current doc win 1. degrees."}},
      {702,
       {"execute [SETSHOWSTATUSDIALOGS(0)]", "request GETDOCWIN", "execute [CROPLAYER(0,1,1,0,0,50.0,100.0,750.0,800.0)]"},
       {"Crop DocWin:0, Layer:0 at (50,100) -- (750,800)"}},
      {700, {"request GETDOCWIN", "execute [DESPECKLE(0,0,30)]"}, {"Despeckle Current DocWin 30 speckles"}},
      {600,
       {"request GETDOCWIN", "execute [CHANGERASTER(0, 0, 200, 100, 0, 0, 0)]"},
       {"Raster DPI change to 200 x 100."}},
      {301, {"request [GETNUMBERDOCWINS]"}, {"Number of docWins is 3."}},
      {303, {"request GETDOCWIN"}, {"Active docWinID is 5."}},
      {302, {"request GETDOCWIN", "request [GETNUMBERLAYERS(5)]"}, {"DocWinID 5 has 4 layers."}},
      {304, {"request GETDOCWIN", "request [GETACTIVELAYER(5)]"}, {"Active raster layerID is 1030 for docWinID 5."}},
      {305, {"request GETDOCWIN", "request [GETACTIVELAYER(5)]"}, {"Active edit layerID is 1040 for docWinID 5."}},
      {306,
       {"request GETDOCWIN", "request [GETDOCUMENTDIRTYSTATUS(5)]"},
       {"docWinID 5 has dirty status 0xa.", "   -->MODIFIED NEW "}},
      {312, {"request GETDOCWIN", "request [GETWINDOWTITLE(5)]"}, {"DocWinID 5 has window title \"plan, sheet 2\"."}},
      {315,
       {"request GETDOCWIN", "request [GETACTIVELAYER(5)]", "request [GETTOOL(5)]"},
       {"Active tool is ARC for docWinID 5."}},
      {703,
       {"request GETDOCWIN", "request [MERGE(5,1)]"},
       {"Merge layers of docWinID 5.", "   -->merge whole document.", "   -->new docWinID is 6."}},
      {401, {"request GETDOCWIN", "execute [CLOSEALLDOCWIN(0)]"}, {"Close all docWins"}},
      {402, {"request GETDOCWIN", "execute [CLOSEDOCWIN(5,0)]"}, {"Close docWinID 5."}},
      {405, {"request GETDOCWIN", "execute [REFRESH(5)]"}, {"Refresh docWinID 5."}},
      {464,
       {"request GETDOCWIN", "execute [PRINTDOCWIN(5,3,0,0,1,0,8)]"},
       {"Print docWinID 5 from page 0 to page 0."}},
      {463, {"request GETDOCWIN", "execute [ARRANGEDOCWINS(10)]"}, {"Arrange windows by vertical strips."}},
      {451,
       {"request GETDOCWIN", "request [GETACTIVELAYER(5)]", "execute [SETTOOL(5,23)]"},
       {"Set active tool to ROTATE for docWinID 5."}},
      {430,
       {"request GETDOCWIN", "request [GETACTIVELAYER(5)]", "execute [SETTOOL(5,0)]"},
       {"Set no active tool for docWinID 5."}},
      {420, {"request GETDOCWIN", "execute [SHOWDOCWIN(5,2)]"}, {"Minimize docWinID 5."}},
      {424, {"request GETDOCWIN", "execute [SHOWDOCWIN(5,8)]"}, {"Unhide docWinID 5."}},
      {413,
       {"request GETDOCWIN", "execute [SETZOOM(5,5,0.,0,0)]"},
       {"Set zoom level for docWinID 5.", "   -->Zoom vertical fit.", "   -->scale factor = 0.", "   -->x position   = 0",
        "   -->y position   = 0"}},
      {403, {"execute [ENDFRAME]"}, {"End program."}},
      {404, {"execute [TERMINATE]"}, {"Terminate program."}},
      {407, {"execute [SETFOCUS]"}, {"Set focus to program."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The bench and server live through all rows, so the log is cleared here and sent() drains the
    // server's lines below; otherwise one row's output would show up in the next.
    bench_.log.clear();
    EXPECT_EQ(1, cmdbench::runMenu(bench_, c.id));
    EXPECT_EQ(c.sent, sent());
    EXPECT_EQ(c.log, bench_.log);
  }
}

// An answer of 0 to GETDOCWIN means that no window is active. Each command must stop right after
// that request, without sending an operation for window 0.
TEST_F(CmdbenchMenuDde, WithoutAWindowCommandsSayWhyAndSendNothingForIt) {
  serve({"GETDOCWIN\t0", "[GETACTIVELAYER(5)]\t1030,0"});
  // The done column differs on purpose: crop, deskew, arrange and close-all count having nothing
  // to do as success, while 402 and 311, which need one particular window, return 0. Command 303
  // simply reports the 0.
  const struct {
    int id;
    int done;
    Lines sent;
    Lines log;
  } cases[] = {
      {702, 1, {"execute [SETSHOWSTATUSDIALOGS(0)]", "request GETDOCWIN"}, {"No open document. Nothing to crop."}},
      {701, 1, {"execute [SETSHOWSTATUSDIALOGS(0)]", "request GETDOCWIN"}, {"No open document. Nothing to deskew."}},
      {460, 1, {"request GETDOCWIN"}, {"No open windows. Nothing to arrange."}},
      {401, 1, {"request GETDOCWIN"}, {"No open windows. Nothing to close."}},
      {402, 0, {"request GETDOCWIN"}, {"**No active window."}},
      {311, 0, {"request GETDOCWIN"}, {"**No active window."}},
      {303, 1, {"request GETDOCWIN"}, {"Active docWinID is 0."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    bench_.log.clear();
    EXPECT_EQ(c.done, cmdbench::runMenu(bench_, c.id));
    EXPECT_EQ(c.sent, sent());
    EXPECT_EQ(c.log, bench_.log);
  }
}

TEST_F(CmdbenchMenuDde, FailuresEndWithTheFailureLine) {
  // The answer "-" makes the call itself fail. The 0 in "1030,0" means there is no active edit
  // layer, and the format list names 7 as current although it holds only three formats.
  serve({"GETDOCWIN\t5", "[GETACTIVELAYER(5)]\t1030,0", "[GETNUMBERDOCWINS]\t-", "[GETLAYERFORMATLIST(2)]\t3,7,"
         "TIF,Tagged image,1,CAL,CALS raster,2,DXF,Drawing exchange,3"});
  bench_.log.clear();
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 301));
  EXPECT_EQ(Lines{"*Error - call failed."}, bench_.log);
  EXPECT_EQ(Lines{"request [GETNUMBERDOCWINS]"}, sent());
  bench_.log.clear();
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 434));
  EXPECT_EQ(Lines{"No active edit layer. Couldn't set any tool."}, bench_.log);
  // Command 434 stops after looking up the layers, so no SETTOOL goes out for a missing edit
  // layer.
  EXPECT_EQ((Lines{"request GETDOCWIN", "request [GETACTIVELAYER(5)]"}), sent());
  // A format list that marks none of fewer than fifty formats.
  bench_.log.clear();
  // The formats are still written one by one before the failure line, because it only turns out at
  // the end that none was marked.
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 310));
  EXPECT_EQ((Lines{"   001 (TIF) -- Tagged image", "   002 (CAL) -- CALS raster", "   003 (DXF) -- Drawing exchange",
                   "*Error - call failed."}),
            bench_.log);
}

// The second number of the answer is the current format's position counted from zero: 1 marks the
// second entry, CALS, although the number following its description is 2. Names are cut to three
// characters, so TIFF is shown as TIF.
TEST_F(CmdbenchMenuDde, FormatListMarksTheCurrentFormat) {
  serve({"[GETLAYERFORMATLIST(2)]\t9,1,TIFF,Tagged image,1,CALS,CALS raster,2"});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 310));
  EXPECT_EQ((Lines{"   001 (TIF) -- Tagged image", " * 002 (CAL) -- CALS raster"}), bench_.log);
}

// The answer starts with the count, followed by the ids: "25,1001,...,1025". The commands handle
// the first twenty and leave out 1021 to 1025 without failing.
TEST_F(CmdbenchMenuDde, LayerIdsListTwentyOfTwentyFiveLayers) {
  std::string ids = "25";
  for (int i = 1; i <= 25; ++i) ids += "," + std::to_string(1000 + i);
  // Only layer 1001 has a title in the table. Command 314 must still write a line for each of the
  // other nineteen and return 1.
  serve({"GETDOCWIN\t5", "[GETLAYERIDS(5)]\t" + ids, "[GETLAYERTITLE(5,1001)]\tFirst"});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 311));
  // One heading and twenty layers make 21 lines; command 314 below writes no heading and so ends
  // at 20.
  ASSERT_EQ(21u, bench_.log.size());
  EXPECT_EQ("Layer IDs in active document.", bench_.log[0]);
  EXPECT_EQ("   Position 1 --> layerID 1001.", bench_.log[1]);
  EXPECT_EQ("   Position 20 --> layerID 1020.", bench_.log[20]);
  // The titles of each: one request per layer listed.
  bench_.log.clear();
  // Discards the requests of command 311, so that the count at the end covers command 314 alone: 1
  // + 1 + 20 = 22.
  sent();
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 314));
  ASSERT_EQ(20u, bench_.log.size());
  EXPECT_EQ("LayerID 1001 of docWin 5 has title \"First\".", bench_.log[0]);
  EXPECT_EQ(22u, sent().size());  // the active window, the ids, twenty titles
}

// A count of 0 is a valid answer and succeeds with a message. An answer that promises three ids
// but brings two is rejected, and no partial list is written.
TEST_F(CmdbenchMenuDde, NoLayersAndTooFewIds) {
  serve({"GETDOCWIN\t5", "[GETLAYERIDS(5)]\t0"});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 307));
  EXPECT_EQ(Lines{"**No layers in active document."}, bench_.log);
  bench_.log.clear();
  answer({"GETDOCWIN\t5", "[GETLAYERIDS(5)]\t3,7,8"});
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 311));
  EXPECT_EQ(Lines{"*Error - call failed."}, bench_.log);
}

// The table is empty, so window 5 and layer 1030 cannot come from an answer: the command uses them
// as fixed values. The nine transactions are six opens, one arrange, one window switch and one
// layer activation.
TEST_F(CmdbenchMenuDde, StartUpOpensSixFilesThenArrangesAndPicksTheFifth) {
  serve({});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 104));
  EXPECT_TRUE(bench_.log.empty());
  const Lines s = sent();
  ASSERT_EQ(9u, s.size());
  EXPECT_EQ("execute [OPENDOCWIN(0, 0, \"C:\\TARVEX\\OTHER\\PICTUREZ\\16cx.tif\", \"16cx (TIF)\", 10, 0, 0)]", s[0]);
  EXPECT_EQ("execute [OPENDOCWIN(0, 0, \"C:\\TARVEX\\OTHER\\PICTUREZ\\edit16m.clf\", \"edit16m (CLF)\", 10, 0, 0)]", s[5]);
  EXPECT_EQ("execute [ARRANGEDOCWINS(1)]", s[6]);
  EXPECT_EQ("execute [SETDOCWIN(5, 0)]", s[7]);
  EXPECT_EQ("execute [SETACTIVELAYER(5, 1030, 1)]", s[8]);
}

// The rows form one sequence and their order matters, since each depends on the loops left running
// by those before. A second start or stop returns 1 but sends and logs nothing, and stopping one
// loop leaves the others alone.
TEST_F(CmdbenchMenuDde, AdviseLoopsStartOnceAndStopOnce) {
  serve({});
  const struct {
    int id;
    Lines sent;
    Lines log;
  } cases[] = {
      {506, {"advstart NotifyTV -- HotSpotHighlighted"}, {"Notify of HotSpot Highlight."}},
      {506, {}, {}},  // already running
      {502, {"advstart NotifyTV -- API In Use"}, {"Notify of API Use."}},
      {507, {"advstop NotifyTV -- HotSpotHighlighted"}, {"Stop Notification of HotSpot Highlight."}},
      {507, {}, {}},  // not running
      {501, {}, {}},
      {500, {"advstart NotifyTV -- HotSpotActivated"}, {"Notify of HotSpot Activation."}},
      {504, {"advstart NotifyTV -- HotSpotPlaced"}, {"Notify of HotSpot Placement."}},
      {505, {"advstop NotifyTV -- HotSpotPlaced"}, {"Stop Notification of HotSpot Placement."}},
      {501, {"advstop NotifyTV -- HotSpotActivated"}, {"Stop Notification of HotSpot Activation."}},
      {503, {"advstop NotifyTV -- API In Use"}, {"Stop Notification of API Use."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    bench_.log.clear();
    EXPECT_EQ(1, cmdbench::runMenu(bench_, c.id));
    EXPECT_EQ(c.sent, sent());
    EXPECT_EQ(c.log, bench_.log);
  }
  // By now every started loop has been stopped, and stopping must have set its handle back to
  // null; a handle left over would make a later start look like a repeat.
  for (HCONV loop : bench_.adviseLoops) EXPECT_EQ(nullptr, loop);
  EXPECT_STREQ("Start notifying of API usage", cmdbench::menuHelp(502));
}

// Runs the built program through the shell instead of calling runMenu. Exit status 1 means the
// command failed; 2 stands for an unknown menu id and for --menu given together with --script.
TEST(CmdbenchProgram, HeadlessMenuCommandWithoutTheMainProgramEndsOne) {
  tarvex::test::TempDir temp{"tarvex-cmdbench"};
  const std::string out = temp.path() + "/out.txt";
  // The runtime directory is the test's own folder, so a main program running elsewhere for the
  // same user is not found.
  const std::string run = "XDG_RUNTIME_DIR=" + temp.path() + " " TARVEX_CMDBENCH " --headless --menu ";
  int status = system((run + "301 > " + out + " 2>&1").c_str());
  // WEXITSTATUS has meaning only after a normal exit, so that is established first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, tarvex::test::readFile(out).find("Check if TARVEX.EXE is running."));
  status = system((run + "999 > /dev/null 2>&1").c_str());
  EXPECT_EQ(2, WEXITSTATUS(status));
  status = system((run + "301 --script x > /dev/null 2>&1").c_str());
  EXPECT_EQ(2, WEXITSTATUS(status));
}

}  // namespace

// The Test Cases menu against the stand-in server: the initialisation file
// and the temporary folder live in the fixture's folder; sleeps run on the
// virtual clock.
class CmdbenchCases : public CmdbenchMenuDde {
 protected:
  void SetUp() override {
    // The base class comes first because it creates the run folder and starts the bench whose
    // iniFile is set below.
    CmdbenchMenuDde::SetUp();
    // The trailing slash matters: here and in the tests, file names are appended to tmp_ directly.
    tmp_ = temp_.path() + "/tmp/";
    ASSERT_EQ(0, mkdir(tmp_.c_str(), 0700));
    bench_.iniFile = temp_.path() + "/cmdbench.ini";
    source_ = temp_.path() + "/drawing.tif";
    ASSERT_TRUE(tarvex::test::writeFile(source_, "II*\0 drawing"));
    plat_UseVirtualClock(1, 1000, 1000000);
  }
  void TearDown() override {
    // Undone in reverse order: the real clock is back before the base class waits for the server
    // to end.
    plat_UseVirtualClock(0, 0, 0);
    CmdbenchMenuDde::TearDown();
  }
  // Each call writes the whole file anew, so keys of an earlier call do not linger. The text must
  // open with its own section header, or its keys would fall under [System].
  void ini(const std::string& text) {
    ASSERT_TRUE(tarvex::test::writeFile(bench_.iniFile, "[System]\nTmpDir=" + tmp_ + "\n" + text));
  }
  // The files left in the temporary folder.
  Lines leftInTmp() {
    Lines names;
    WIN32_FIND_DATA data;
    // A failed search counts as an empty folder. FindFirstFile already delivers the first entry,
    // which is why the loop below stores a name before it asks for the next.
    HANDLE find = FindFirstFile((tmp_ + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFile(find, &data));
    FindClose(find);
    return names;
  }
  // The executes sent that begin with one of the prefixes.
  static Lines only(const Lines& sent, std::initializer_list<std::string> prefixes) {
    // Keeps the order of sending. A line that matches two prefixes is added twice, so the prefixes
    // passed must not overlap.
    Lines out;
    for (const std::string& l : sent)
      for (const std::string& p : prefixes)
        if (l.rfind(p, 0) == 0) out.push_back(l);
    return out;
  }
  std::string tmp_, source_;
};

// With no file keys there is nothing to open, and the test run counts as successful; only the
// focus command reaches the server.
TEST_F(CmdbenchCases, WithoutLoadKeysTheLoadTestSucceedsOnNoFile) {
  serve({});
  ini("");
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 205));
  EXPECT_EQ((Lines{"Load Test", "=========", "Set focus to program.", "..........SUCCESSFUL"}), bench_.log);
  EXPECT_EQ((Lines{"execute [SETFOCUS]"}), sent());
}

// Only File2 is set, so a missing File1 must be passed over and not end the list. The open answers
// "1,5", and 5 is the window that all later commands address.
TEST_F(CmdbenchCases, LoadTestWalksTheViewsOfItsCopyAndDeletesIt) {
  serve({"[OPENDOCWIN(0,0,\"" + tmp_ + "drawing.tif\"*\t1,5"});
  ini("[LoadTest]\nFile2=" + source_ + "\n");
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 205));
  EXPECT_EQ("..........SUCCESSFUL", bench_.log.back());
  const Lines s = sent();
  // What is opened is the copy in the temporary folder, never the source file itself.
  EXPECT_EQ(1u, only(s, {"request [OPENDOCWIN(0,0,\"" + tmp_ + "drawing.tif\",\" \",0,0,0)]"}).size());
  EXPECT_EQ(1u + 3u + 1u + 3u + 4u, only(s, {"execute [SETZOOM(5,"}).size());
  // 5 + 9 + 54 = 68 scrolls, the 6 in the last term matching the six step sizes checked next.
  // Those are sixths in five digits, from 1/6 = 0.16667 up to 6/6, written "1.".
  EXPECT_EQ(5u + 9u + 6u * 9u, only(s, {"execute [SETSCROLLVIEW(5,"}).size());
  EXPECT_EQ((Lines{"execute [SETSCROLLSTEP(5,0.16667)]", "execute [SETSCROLLSTEP(5,0.33333)]",
                   "execute [SETSCROLLSTEP(5,0.5)]", "execute [SETSCROLLSTEP(5,0.66667)]",
                   "execute [SETSCROLLSTEP(5,0.83333)]", "execute [SETSCROLLSTEP(5,1.)]"}),
            only(s, {"execute [SETSCROLLSTEP("}));
  EXPECT_EQ((Lines{"execute [CLOSEDOCWIN(5,0)]"}), only(s, {"execute [CLOSEDOCWIN("}));
  EXPECT_TRUE(leftInTmp().empty());
}

// Temporary names and unique titles draw on one counter in the bench. Number 2 is taken by a
// foreign file, so the names get 1 and 3 and the title gets 4. No server is needed.
TEST_F(CmdbenchCases, TemporaryNamesAreMadeExclusivelyAndPassOverTakenOnes) {
  ini("");
  ASSERT_TRUE(tarvex::test::writeFile(tmp_ + "UT000002.TMP", "someone else's"));
  EXPECT_EQ(tmp_ + "UT000001.TMP", cmdbench::tempName(bench_));
  EXPECT_EQ(tmp_ + "UT000003.TMP", cmdbench::tempName(bench_));
  EXPECT_EQ("someone else's", tarvex::test::readFile(tmp_ + "UT000002.TMP"));
  EXPECT_EQ("( Document )000004", cmdbench::uniqueTitle(bench_, "( Document )"));
  // The number is written in base 36 with six digits. From 1295 the next value is 1296 = 36 * 36,
  // which reads 000100.
  bench_.counter = 36 * 36 - 1;
  EXPECT_EQ(tmp_ + "UT000100.TMP", cmdbench::tempName(bench_));
  // A file name without separators is copied under its whole name.
  EXPECT_EQ(tmp_ + "drawing.tif", cmdbench::tempCopy(bench_, source_));
  EXPECT_EQ(tarvex::test::readFile(source_), tarvex::test::readFile(tmp_ + "drawing.tif"));
  // The folder part ends at the last slash, backslash or drive colon. These two sources are not
  // created by the test, so only the resulting name is checked.
  EXPECT_EQ(tmp_ + "x.tif", cmdbench::tempCopy(bench_, "C:x.tif"));
  EXPECT_EQ(tmp_ + "y.tif", cmdbench::tempCopy(bench_, "C:\\PICTUREZ\\y.tif"));
}

// The drawing opens as window 5 with two layers, is saved to a temporary name and reopened as
// window 6 with three. The differing counts must fail the test, and the files must be deleted all
// the same.
TEST_F(CmdbenchCases, ASaveReopenedWithAnotherLayerCountFailsAndDeletesEveryCopy) {
  // Can be foretold because a fresh bench gives its first temporary name the number 1. The
  // document title checked below then takes number 2.
  const std::string saved = tmp_ + "UT000001.TMP";
  serve({"[OPENDOCWIN(0,0,\"" + tmp_ + "drawing.tif\"*\t1,5", "[OPENDOCWIN(0,0,\"" + saved + "\"*\t1,6",
         "GETDOCWIN\t5", "[GETNUMBERLAYERS(5)]\t2", "[GETNUMBERLAYERS(6)]\t3"});
  ini("[SaveTest]\nFile1=" + source_ + "\n");
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 201));
  const Lines& log = bench_.log;
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ("Count wrong. Test failed!!!", log[log.size() - 2]);
  EXPECT_EQ("..........FAILED", log.back());
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Sleeping for 3 seconds..."));
  const Lines s = sent();
  EXPECT_EQ((Lines{"execute [SAVE(5,1,\"" + saved + "\",\"TEST\",1)]"}), only(s, {"execute [SAVE("}));
  EXPECT_EQ((Lines{"execute [SETDOCUMENTTITLE(5,\"( Document )000002\")]"}), only(s, {"execute [SETDOCUMENTTITLE("}));
  EXPECT_TRUE(leftInTmp().empty());
}

// Every deskew produces a new active window, which is the input of the next step. The steps run
// from start to end angle inclusive: 0 to 90 by 1 gives 91, 0 to 2 gives 3, and 10 to 16 by 2
// gives 4. Keep=0 behaves like 1.
TEST_F(CmdbenchCases, DeskewKeepsEveryTenthWindowAndClosesTheLast) {
  const struct {
    const char* keys;
    int steps;
    int kept;  // every kept-th input window stays open
  } cases[] = {{"", 91, 10}, {"Keep=0\nEnd Angle=2\n", 3, 1}, {"Keep=3\nStart Angle=10\nEnd Angle=16\nAngle=2\n", 4, 3}};
  serve({"[OPENDOCWIN(0,0,\"" + tmp_ + "drawing.tif\"*\t1,5", "[GETDESKEWLIMITS(5,0)]\t0", "GETDOCWIN\t7"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ini("[DeskewTest]\nFile=" + source_ + "\n" + c.keys);
    bench_.log.clear();
    EXPECT_EQ(1, cmdbench::runMenu(bench_, 206));
    EXPECT_EQ("..........SUCCESSFUL", bench_.log.back());
    Lines expected{"execute [SETSHOWSTATUSDIALOGS(0)]"};
    for (int i = 1; i <= c.steps; ++i) {
      // The first input is the opened drawing, window 5; afterwards GETDOCWIN answers 7 for each
      // result.
      const std::string window = i == 1 ? "5" : "7";
      expected.push_back("execute [DESKEW(" + window + ",0," + cmdbench::realText(c.kept == 3 ? 2.0 : 1.0) + ")]");
      // Inputs 1, 1 + kept, 1 + 2 * kept and so on stay open. With 3 kept of 4 steps, inputs 1 and
      // 4 stay while 2 and 3 are closed; with 1, none is closed here.
      if ((i - 1) % c.kept != 0) expected.push_back("execute [CLOSEDOCWIN(" + window + ",0)]");
    }
    expected.push_back("execute [CLOSEDOCWIN(7,0)]");  // "Keep Last" 0
    EXPECT_EQ(expected, only(sent(), {"execute [DESKEW(", "execute [CLOSEDOCWIN(", "execute [SETSHOWSTATUS"}));
    EXPECT_TRUE(leftInTmp().empty());
  }
}

// A limit answered as 0 is replaced by a maximum of 2, so a step of 5 is refused while the step of
// 2 in the test above still runs. The refusal sends no DESKEW yet counts as success.
TEST_F(CmdbenchCases, ADeskewStepOverTheLimitEndsAfterOneLineAndSucceeds) {
  serve({"[OPENDOCWIN(0,0,\"" + tmp_ + "drawing.tif\"*\t1,5", "[GETDESKEWLIMITS(5,0)]\t0"});
  ini("[DeskewTest]\nFile=" + source_ + "\nAngle=5\n");
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 206));
  const Lines& log = bench_.log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("Deskew Limit for Active Raster layer is 0 for docWinID 5.", log[log.size() - 3]);
  // The doubled point is right: the first belongs to the number text "2.", the second ends the
  // sentence.
  EXPECT_EQ("Deskew Angle of 5. greater than maximum angle 2..", log[log.size() - 2]);
  EXPECT_EQ("..........SUCCESSFUL", log.back());
  EXPECT_TRUE(only(sent(), {"execute [DESKEW("}).empty());
  // No file: nothing to deskew, and successful.
  ini("[DeskewTest]\n");
  bench_.log.clear();
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 206));
  EXPECT_EQ((Lines{"..........SUCCESSFUL"}), bench_.log);
}

// File1 is opened as window 5, and files 2 to 5 are imported into it as layers. Seven merges
// follow, and the final window count decides whether the run succeeds.
TEST_F(CmdbenchCases, MergeTitlesEachNewWindowAndCountsThem) {
  const Lines files = {"base.tif", "k2.tif", "k3.tif", "k4.tif", "k5.tif"};
  std::string keys = "[MergeTest]\n";
  Lines replies = {"[OPENDOCWIN(0,0,\"" + tmp_ + "base.tif\"*\t1,5", "GETDOCWIN\t5", "[GETACTIVELAYER(5)]\t0,0"};
  // The imported layers get ids that match their keys: key 2 is layer 1032 and key 5 is layer
  // 1035. The expectations below name the layers by these ids.
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string source = temp_.path() + "/" + files[k];
    ASSERT_TRUE(tarvex::test::writeFile(source, files[k]));
    keys += "File" + std::to_string(k + 1) + "=" + source + "\n";
    if (k > 0)
      replies.push_back("[IMPORTLAYER(5,\"" + tmp_ + files[k] + "\"*\t" + std::to_string(1030 + k + 1));
  }
  // A merge that replaces the base window's raster answers the base window:
  // nothing is renamed or counted.
  const struct {
    // Window 9 is a new one, so seven merges plus the base window call for 8 windows. When the
    // merges answer 5, nothing is added and just 1 is right. The failing rows give the other
    // case's count or one too many.
    const char* windows;
    bool ok;
    const char* merged;
  } cases[] = {{"8", true, "9"}, {"1", false, "9"}, {"1", true, "5"}, {"2", false, "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.windows) + " windows, merges answering " + c.merged);
    Lines r = replies;
    r.push_back(std::string("[MERGE(5,*\t") + c.merged);
    r.push_back(std::string("[GETNUMBERDOCWINS]\t") + c.windows);
    // The server is started in the first round only; later rounds replace its table.
    if (server_ == nullptr)
      serve(r);
    else
      answer(r);
    ini(keys);
    bench_.log.clear();
    EXPECT_EQ(c.ok ? 1 : 0, cmdbench::runMenu(bench_, 204));
    EXPECT_EQ(c.ok ? "..........SUCCESSFUL" : "..........FAILED", bench_.log.back());
    // The count message stands third from the end, ahead of the closing lines, so the log is
    // indexed from its back.
    if (!c.ok) EXPECT_EQ("Docwin count failed.", bench_.log[bench_.log.size() - 3]);
    const Lines s = sent();
    Lines titles = {"execute [SETWINDOWTITLE(5,\"Original\")]"};
    if (std::string(c.merged) == "9")
      titles.insert(titles.end(), {"execute [SETWINDOWTITLE(9,\"MERGE WholeDoc (ABCDEFGHabcdefgh)\")]",
                                   "execute [SETWINDOWTITLE(9,\"MERGE Displayed Layers (AFGDabgh)\")]",
                                   "execute [SETWINDOWTITLE(9,\"MERGE As Displayed (AFGDabgh)\")]",
                                   "execute [SETWINDOWTITLE(9,\"MERGE Displayed Rasters (AFGD)\")]",
                                   "execute [SETWINDOWTITLE(9,\"MERGE displayed edits (abgh)\")]",
                                   "execute [SETWINDOWTITLE(9,\"MERGE Active Raster (F)\")]",
                                   "execute [SETWINDOWTITLE(9,\"MERGE Active Edit (g)\")]"});
    EXPECT_EQ(titles, only(s, {"execute [SETWINDOWTITLE("}));
    // The layers of keys 3 and 5 are switched off from display, which gives the merges of
    // displayed layers something to leave out.
    EXPECT_EQ((Lines{"execute [SETDISPLAYLAYER(5,1033,0)]", "execute [SETDISPLAYLAYER(5,1035,0)]"}),
              only(s, {"execute [SETDISPLAYLAYER("}));
    // No active layer of either kind: none is activated; the layers of keys
    // 2 and 4 are before their merges; the resets find nothing active and
    // deactivate nothing (a layer 0 is no layer of the page).
    EXPECT_EQ((Lines{"execute [SETACTIVELAYER(5,1032,1)]", "execute [SETACTIVELAYER(5,1034,1)]"}),
              only(s, {"execute [SETACTIVELAYER("}));
    // The order of the merge kinds is part of the check, because the window titles above are
    // expected in the same sequence: kind 1 goes with the whole document and kind 16, the last,
    // with the active edit layer.
    EXPECT_EQ((Lines{"request [MERGE(5,1)]", "request [MERGE(5,2)]", "request [MERGE(5,4)]", "request [MERGE(5,32)]",
                     "request [MERGE(5,64)]", "request [MERGE(5,8)]", "request [MERGE(5,16)]"}),
              only(s, {"request [MERGE("}));
    EXPECT_EQ((Lines{"execute [ARRANGEDOCWINS(1)]"}), only(s, {"execute [ARRANGEDOCWINS("}));
    EXPECT_TRUE(leftInTmp().empty());
  }
}
