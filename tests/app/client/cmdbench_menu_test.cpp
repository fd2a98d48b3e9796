// cmdbench's menu commands against the stand-in server: what each sends,
// in which order, and what it writes into the log list, with the active
// window, layers and formats the server is told to answer.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "commands.h"
#include "peer_process.h"
#include "tarvex_test.h"

namespace {

using Lines = std::vector<std::string>;

TEST(CmdbenchReal, AtMostFiveDigitsAndAWholeNumberKeepsItsPoint) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.0, "1."}, {0.0, "0."}, {-90.0, "-90."}, {1.5, "1.5"}, {0.123456, "0.12346"}, {123456.0, "1.2346e+05"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, cmdbench::realText(c.value)) << c.value;
}

TEST(CmdbenchMenu, HelpTextsOfTheMenu) {
  EXPECT_STREQ("Clear the dialog window", cmdbench::menuHelp(103));
  EXPECT_STREQ("Switch to next window", cmdbench::menuHelp(406));
  EXPECT_STREQ("Activate tool arc", cmdbench::menuHelp(453));
  EXPECT_STREQ("Crop current DocWin 700 pels at (50,100)", cmdbench::menuHelp(702));
  EXPECT_EQ(nullptr, cmdbench::menuHelp(999));
}

class CmdbenchMenuDde : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + "/run";
    replies_ = temp_.path() + "/replies.txt";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    plat_IpcSetDirectory(dir_.c_str());
    ASSERT_TRUE(plat_IpcStart());
    ASSERT_TRUE(cmdbench::start(bench_));
  }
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
    answer(replies);
    server_ = std::make_unique<ipctest::Peer>(
        dir_, Lines{"--script=" + temp_.path() + "/none", "--dde", "--replies=" + replies_});
    ASSERT_EQ("frame", server_->expect("frame"));
  }
  // What the server answers from now on (it reads the table anew for each
  // request).
  void answer(const Lines& replies) {
    std::string text;
    for (const std::string& r : replies) text += r + "\n";
    tarvex::test::writeFile(replies_, text);
  }
  // The transactions the server was sent since the last call, in order.
  Lines sent() {
    HCONV c = cmdbench::connect(bench_);
    EXPECT_NE(nullptr, c);
    if (c == nullptr) return {};
    cmdbench::execute(bench_, c, "[MARK]");
    DdeDisconnect(c);
    Lines out;
    for (;;) {
      const std::string l = server_->line();
      if (l.empty() || l == "execute [MARK]") break;
      if (l.rfind("execute ", 0) == 0 || l.rfind("request ", 0) == 0 || l.rfind("adv", 0) == 0) out.push_back(l);
    }
    return out;
  }
  tarvex::test::TempDir temp_{"tarvex-cmdbench"};
  std::string dir_, replies_;
  cmdbench::Bench bench_;
  std::unique_ptr<ipctest::Peer> server_;
};

TEST_F(CmdbenchMenuDde, WithoutTheMainProgramEveryCommandWritesTheTwoConnectLines) {
  for (int id = 104; id <= 703; ++id) {
    if (cmdbench::menuHelp(id) == nullptr) continue;
    SCOPED_TRACE(id);
    bench_.log.clear();
    if (id >= 500 && id <= 507 && id % 2 == 1) {  // stopping a loop that does not run
      EXPECT_EQ(1, cmdbench::runMenu(bench_, id));
      EXPECT_TRUE(bench_.log.empty());
      continue;
    }
    EXPECT_EQ(0, cmdbench::runMenu(bench_, id));
    ASSERT_EQ(2u, bench_.log.size());
    EXPECT_NE(std::string::npos, bench_.log[0].find(" - DDE Connect failed."));
    EXPECT_EQ("Check if TARVEX.EXE is running.", bench_.log[1]);
  }
  bench_.advise.push_back("x");
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 103));
  EXPECT_TRUE(bench_.log.empty());
  EXPECT_TRUE(bench_.advise.empty());
  EXPECT_EQ(-1, cmdbench::runMenu(bench_, 999));
}

TEST_F(CmdbenchMenuDde, WhatEachCommandSendsAndWrites) {
  serve({"GETDOCWIN\t5", "[GETACTIVELAYER(5)]\t1030,1040", "[GETNUMBERDOCWINS]\t3", "[GETNUMBERLAYERS(5)]\t4",
         "[GETDOCUMENTDIRTYSTATUS(5)]\t10", "[GETWINDOWTITLE(5)]\tplan, sheet 2", "[GETTOOL(5)]\t29",
         "[MERGE(5,1)]\t6", "[SETDOCWIN(5,1)]\t1"});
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
    bench_.log.clear();
    EXPECT_EQ(1, cmdbench::runMenu(bench_, c.id));
    EXPECT_EQ(c.sent, sent());
    EXPECT_EQ(c.log, bench_.log);
  }
}

TEST_F(CmdbenchMenuDde, WithoutAWindowCommandsSayWhyAndSendNothingForIt) {
  serve({"GETDOCWIN\t0", "[GETACTIVELAYER(5)]\t1030,0"});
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
  serve({"GETDOCWIN\t5", "[GETACTIVELAYER(5)]\t1030,0", "[GETNUMBERDOCWINS]\t-", "[GETLAYERFORMATLIST(2)]\t3,7,"
         "TIF,Tagged image,1,CAL,CALS raster,2,DXF,Drawing exchange,3"});
  bench_.log.clear();
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 301));
  EXPECT_EQ(Lines{"*Error - call failed."}, bench_.log);
  EXPECT_EQ(Lines{"request [GETNUMBERDOCWINS]"}, sent());
  bench_.log.clear();
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 434));
  EXPECT_EQ(Lines{"No active edit layer. Couldn't set any tool."}, bench_.log);
  EXPECT_EQ((Lines{"request GETDOCWIN", "request [GETACTIVELAYER(5)]"}), sent());
  // A format list that marks none of fewer than fifty formats.
  bench_.log.clear();
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 310));
  EXPECT_EQ((Lines{"   001 (TIF) -- Tagged image", "   002 (CAL) -- CALS raster", "   003 (DXF) -- Drawing exchange",
                   "*Error - call failed."}),
            bench_.log);
}

TEST_F(CmdbenchMenuDde, FormatListMarksTheCurrentFormat) {
  serve({"[GETLAYERFORMATLIST(2)]\t9,1,TIFF,Tagged image,1,CALS,CALS raster,2"});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 310));
  EXPECT_EQ((Lines{"   001 (TIF) -- Tagged image", " * 002 (CAL) -- CALS raster"}), bench_.log);
}

TEST_F(CmdbenchMenuDde, LayerIdsListTwentyOfTwentyFiveLayers) {
  std::string ids = "25";
  for (int i = 1; i <= 25; ++i) ids += "," + std::to_string(1000 + i);
  serve({"GETDOCWIN\t5", "[GETLAYERIDS(5)]\t" + ids, "[GETLAYERTITLE(5,1001)]\tFirst"});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 311));
  ASSERT_EQ(21u, bench_.log.size());
  EXPECT_EQ("Layer IDs in active document.", bench_.log[0]);
  EXPECT_EQ("   Position 1 --> layerID 1001.", bench_.log[1]);
  EXPECT_EQ("   Position 20 --> layerID 1020.", bench_.log[20]);
  // The titles of each: one request per layer listed.
  bench_.log.clear();
  sent();
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 314));
  ASSERT_EQ(20u, bench_.log.size());
  EXPECT_EQ("LayerID 1001 of docWin 5 has title \"First\".", bench_.log[0]);
  EXPECT_EQ(22u, sent().size());  // the active window, the ids, twenty titles
}

TEST_F(CmdbenchMenuDde, NoLayersAndTooFewIds) {
  serve({"GETDOCWIN\t5", "[GETLAYERIDS(5)]\t0"});
  EXPECT_EQ(1, cmdbench::runMenu(bench_, 307));
  EXPECT_EQ(Lines{"**No layers in active document."}, bench_.log);
  bench_.log.clear();
  answer({"GETDOCWIN\t5", "[GETLAYERIDS(5)]\t3,7,8"});
  EXPECT_EQ(0, cmdbench::runMenu(bench_, 311));
  EXPECT_EQ(Lines{"*Error - call failed."}, bench_.log);
}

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
  for (HCONV loop : bench_.adviseLoops) EXPECT_EQ(nullptr, loop);
  EXPECT_STREQ("Start notifying of API usage", cmdbench::menuHelp(502));
}

TEST(CmdbenchProgram, HeadlessMenuCommandWithoutTheMainProgramEndsOne) {
  tarvex::test::TempDir temp{"tarvex-cmdbench"};
  const std::string out = temp.path() + "/out.txt";
  const std::string run = "XDG_RUNTIME_DIR=" + temp.path() + " " TARVEX_CMDBENCH " --headless --menu ";
  int status = system((run + "301 > " + out + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, tarvex::test::readFile(out).find("Check if TARVEX.EXE is running."));
  status = system((run + "999 > /dev/null 2>&1").c_str());
  EXPECT_EQ(2, WEXITSTATUS(status));
  status = system((run + "301 --script x > /dev/null 2>&1").c_str());
  EXPECT_EQ(2, WEXITSTATUS(status));
}

}  // namespace
