// The running program driven from another process: `tarvex --headless
// --stay` in its own instance folder, and a client that links the platform
// layer only. The client opens a G4 drawing by the registered shell command
// as a request, closes the window by its id, asks again, takes the shell's
// raw road, and closes the frame; the program ends with 0.
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "app_fixture.h"
#include "tarvex21.h"

namespace {

// Sets the variables for the children of one test and puts the old values
// back afterwards.
class DdeClientScopedEnv {
 public:
  DdeClientScopedEnv(std::vector<std::string> names, const std::string& value) : names_(std::move(names)) {
    for (const std::string& n : names_) {
      const char* v = getenv(n.c_str());
      saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
      setenv(n.c_str(), value.c_str(), 1);
    }
  }
  ~DdeClientScopedEnv() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i])
        setenv(names_[i].c_str(), saved_[i]->c_str(), 1);
      else
        unsetenv(names_[i].c_str());
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> saved_;
};

std::vector<std::string> ddeClientLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string ddeClientJoined(const std::vector<std::string>& said) {
  std::string all;
  for (const std::string& l : said) all += l + "\n";
  return all;
}

// A private instance folder for the program and its clients (the per-user
// message directory must be private to the user): the user's folder with an
// empty TARVEX.INI, as at a first start.
bool prepareInstance(const std::string& path) {
  const std::string home = path + "/tarvex";
  if (!std::filesystem::create_directories(home)) return false;
  std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return tarvex::test::writeFile(home + "/TARVEX.INI", "");
}

}  // namespace

using DdeClientProcess = AppTest;

TEST_F(DdeClientProcess, OpensClosesAndTakesTheShellRoadOfARunningProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "none", "-stroke",
                                   "black", "-draw", "rectangle 4,4 295,195", "-draw", "line 4,4 295,195",
                                   "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"dde-client"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string open = "[OpenDocWin(0,0,\"" + drawing + "\",\"plan\",65535,0,0)]";
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string req = "request=" + open, raw = "raw=" + open;
    const char* argv[] = {TARVEX_DDE_CLIENT,
                          "connect",
                          req.c_str(),
                          "exec=[CloseDocwin({id},0)]",
                          "request=GetLastDDEError",
                          raw.c_str(),
                          "request=GetLastDDEError",
                          "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  std::string all;
  for (const std::string& l : said) all += l + "\n";
  // The registered shell command as a request answers the window it made;
  // closing it by its id leaves the program running and answering.
  ASSERT_GE(said.size(), 3u) << all;
  EXPECT_EQ(said[0], "connect 1") << all;
  EXPECT_EQ(said[1].rfind("request 1,", 0), 0u) << all;
  EXPECT_GT(atol(said[1].c_str() + 10), 0) << all;
  EXPECT_EQ(said[2], "exec flags 0x8000") << all;
  // The shell's road: the frame answers the topic-less initiate with its
  // "Imaging" topic and acknowledges the execute with the client's block.
  const std::vector<std::string> rest(said.begin() + 3, said.end());
  const std::vector<std::string> expected = {"request 0", "rawinit app TARVEX topic Imaging",
                                             "rawack status 0x8000 own 1", "request 0", "close 1"};
  EXPECT_EQ(rest, expected) << all;
}

// A client that links the client library only, with no program running:
// every call answers -14 at once and leaves no block behind.
TEST_F(DdeClientProcess, ClientLibraryWithoutAProgramAnswersAtOnce) {
  tarvex::test::TempDir instance{"ta-none"};
  std::filesystem::permissions(instance.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::string output = instance.path() + "/client.txt";
  int clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    const char* argv[] = {TARVEX_TA_CLIENT, "startup", "unknown", "blocks", nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
  }
  EXPECT_EQ(clientStatus, 0);
  const std::vector<std::string> expected = {"startup -14", "unknown -14 unchanged 1", "blocks 0"};
  EXPECT_EQ(ddeClientLines(output), expected);
}

// The main job of the client library against `tarvex --headless --stay`: a
// client subscribes to the terminate and close questions and to the
// close-all and terminate events, opens a drawing through the transport,
// and closes the frame: it is asked twice, answers yes, hears both events,
// and the program ends with 0.
TEST_F(DdeClientProcess, ClientLibraryAnswersTheQuestionsOfAClosingProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "none", "-stroke",
                                   "black", "-draw", "line 4,4 295,195", "-monochrome", "-compress", "Group4",
                                   drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"ta-client"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "open=" + drawing;
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe",    "startup", "subscribe=101", "subscribe=100",
                          "subscribe=12",   "subscribe=2",  open.c_str(), "unknown", "failing",
                          "notify-self",    "close",        "loop",       nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  std::string all;
  for (const std::string& l : said) all += l + "\n";
  ASSERT_GE(said.size(), 7u) << all;
  EXPECT_EQ(said[1], "startup 0") << all;
  EXPECT_EQ(said[6].rfind("open 0 count 1 id ", 0), 0u) << all;
  const std::string id = said[6].substr(strlen("open 0 count 1 id "));
  EXPECT_GT(atol(id.c_str()), 0) << all;
  const std::vector<std::string> expected = {
      "frame 1",           "startup 0",           "subscribe 101 0",     "subscribe 100 0",
      "subscribe 12 0",    "subscribe 2 0",       said[6],
      "unknown -6 unchanged 1", "failing -100 field 0", "notify-self -8 notify1 notify2", "close 1",
      "query terminate",   "query close " + id,   "event closeall",
      "event terminate",   "loop ended"};
  EXPECT_EQ(said, expected) << all;
}

// The calls keep the frame they found; when the program ends and another
// starts, the next call finds the new frame (the connection to the old
// process is gone, so the frame kept is not used).
TEST_F(DdeClientProcess, ClientLibraryFindsTheFrameOfARestartedProgram) {
  tarvex::test::TempDir instance{"ta-restart"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int firstStatus = -1, secondStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread programs([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &firstStatus);
      plat_Spawn(argv, 1, 120000, &secondStatus);
    });
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", "unknown",   "close", "waitgone",
                          "waitframe",      "unknown",   "close",     nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    programs.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(firstStatus, 0);
  EXPECT_EQ(secondStatus, 0);
  const std::vector<std::string> expected = {"frame 1", "unknown -6 unchanged 1", "close 1", "gone 1",
                                             "frame 1", "unknown -6 unchanged 1", "close 1"};
  EXPECT_EQ(ddeClientLines(output), expected);
}

// Page commands from a program that links the client library alone: the
// page count of a three-page drawing, a move to its second page, a page it
// does not have (no such object, -8).
TEST_F(DdeClientProcess, ClientLibraryCountsAndTurnsPages) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "three.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "200x100", "xc:white", "xc:black", "xc:white",
                                   "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"ta-pages"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "open=" + drawing;
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", open.c_str(), "pages", "goto=2", "goto=9", "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  ASSERT_EQ(said.size(), 6u);
  EXPECT_EQ(said[1].rfind("open 0 count 1 id ", 0), 0u) << said[1];
  const std::vector<std::string> rest(said.begin() + 2, said.end());
  const std::vector<std::string> expected = {"pages 0 count 3", "goto 2 0", "goto 9 -8", "close 1"};
  EXPECT_EQ(rest, expected);
}

// A page resized through the client library in the program without a
// screen: the raster of 120 x 80 pixels is rasterised by a vertical factor
// and a ratio, in the window the client opened, and the answer names it.
TEST_F(DdeClientProcess, ClientLibraryResizesAPageWithoutAScreen) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "small.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 10,10 60,40", "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"ta-resize"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "open=" + drawing;
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", open.c_str(), "rasters", "resize=2,1",
                          "rasters",        "resize=0,1",  "close",      nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  ASSERT_GE(said.size(), 2u) << ddeClientJoined(said);
  EXPECT_EQ(said[1].rfind("open 0 count 1 id ", 0), 0u) << said[1];
  const std::vector<std::string> rest(said.begin() + 2, said.end());
  // Twice the height and as much across: 240 x 160; a factor of 0 is
  // refused with the command's code.
  const std::vector<std::string> expected = {"raster 120 80", "resize 0 same 1", "raster 240 160",
                                             "resize -8 same 0", "close 1"};
  EXPECT_EQ(rest, expected) << ddeClientJoined(said);
}

// DDE advise links and pokes against `tarvex --headless --stay`: a link on
// the termination request keeps the frame open at WM_CLOSE and gets the
// item's empty text; an unknown item is refused; a poke without its groups
// is not taken; once the link is stopped the frame closes and the program
// ends with 0.
TEST_F(DdeClientProcess, ATerminationRequestLinkKeepsTheFrameOpen) {
  tarvex::test::TempDir instance{"dde-advise"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const char* argv[] = {TARVEX_DDE_CLIENT,
                          "connect",
                          "advise=NotifyTV -- NoSuchEvent",
                          "advise=NotifyTV -- TerminationRequest",
                          "request=NotifyTV -- TerminationRequest",
                          "close",
                          "waitadvise",
                          "request=NotifyTVTerminationRequest",
                          "poke=SetHotspotData|(HWND:1) (HID:x) (DATA)text",
                          "poke=NoSuchItem|x",
                          "unadvise=NotifyTV -- TerminationRequest",
                          "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> expected = {"connect 1",
                                             "advise 0",
                                             "advise 1",
                                             "request ",
                                             "close 1",
                                             "advdata NotifyTV -- TerminationRequest 1 ''",
                                             "request ",
                                             "poke flags 0x0",
                                             "poke flags 0x0",
                                             "unadvise 1",
                                             "close 1"};
  std::string all;
  for (const std::string& l : ddeClientLines(output)) all += l + "\n";
  EXPECT_EQ(ddeClientLines(output), expected) << all;
}

// A frame that answers no request: TA_Startup gives up with -14 once more
// than 10 whole seconds have passed, not sooner.
TEST_F(DdeClientProcess, ClientLibraryStartupGivesUpOnASilentFrame) {
  tarvex::test::TempDir instance{"ta-silent"};
  std::filesystem::permissions(instance.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::string frameOutput = instance.path() + "/frame.txt", output = instance.path() + "/client.txt";
  int frameStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread frame([&] {
      const char* argv[] = {TARVEX_TA_CLIENT, "silentframe", nullptr};
      plat_SpawnWaitOutput(argv, 120000, &frameStatus, frameOutput.c_str());
    });
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", "timedstartup", "close", nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    frame.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(frameStatus, 0);
  const std::vector<std::string> expected = {"frame 1", "timedstartup -14 after10 1", "close 1"};
  EXPECT_EQ(ddeClientLines(output), expected);
}

// A subscriber that ends while the program waits for its answer: the wait
// ends, the program takes the answer it had (yes) and ends with 0.
TEST_F(DdeClientProcess, ASubscriberThatDiesWhileAskedEndsTheWait) {
  tarvex::test::TempDir instance{"ta-dies"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", "subscribe=101", "die", "close", "loop", nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> expected = {"frame 1", "subscribe 101 0", "close 1", "query terminate", "dying"};
  EXPECT_EQ(ddeClientLines(output), expected);
}

// The sample client cmdbench against `tarvex --headless` (no file, a fresh
// instance folder): each command line runs in turn in the folder work (the
// test cases read "./cmdbench.ini" there), then, unless the commands end
// it, "[ENDFRAME]" ends the program. What each printed is kept in said.
namespace {

struct BenchRun {
  int programStatus = -1;
  std::vector<int> status;
  std::vector<std::string> said;
};

BenchRun runBench(const std::string& instance, const std::string& work,
                  const std::vector<std::vector<std::string>>& commands, bool end = true) {
  BenchRun run;
  DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance);
  std::thread program([&] {
    const char* argv[] = {TARVEX_PROGRAM, "--headless", nullptr};
    plat_Spawn(argv, 1, 300000, &run.programStatus);
  });
  const std::string ending = instance + "/end.cmdbench";
  tarvex::test::writeFile(ending, "[ENDFRAME]\n");
  std::vector<std::vector<std::string>> all = commands;
  if (end) all.push_back({"--script", ending});
  for (const std::vector<std::string>& c : all) {
    std::vector<std::string> argv = {"/usr/bin/env", "-C", work, TARVEX_CMDBENCH, "--headless", "--wait", "60"};
    argv.insert(argv.end(), c.begin(), c.end());
    tarvex::test::ToolRun how;
    how.limitSeconds = 240;
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv, how);
    run.status.push_back(r.status);
    run.said.push_back(r.out);
  }
  program.join();
  return run;
}

// The committed script with the job's paths filled in.
std::string jobScript(const char* name, const std::string& drawing, const std::string& dir) {
  std::string text = tarvex::test::readFile(std::string(TARVEX_SCRIPTS_DIR) + "/" + name);
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"@DRAWING@", drawing}, {"@DIR@", dir}})
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// The names of the files left in a folder, one a line.
std::string leftIn(const std::string& folder) {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names += e.path().filename().string() + "\n";
  return names;
}

// A framed figure drawn by ImageMagick as a 300 dpi G4 TIFF at path. Each
// figure is drawn once in the test program's process (ImageMagick's
// "-monochrome" takes seconds on a busy machine) and copied where asked.
bool makeDrawing(const std::string& path, const char* figure) {
  // Made again when gone: a case that points TMPDIR at a folder of its own
  // takes the drawings made in it away at its end.
  static std::unique_ptr<tarvex::test::TempDir> drawn;
  static std::map<std::string, std::string> made;
  if (drawn == nullptr || !std::filesystem::is_directory(drawn->path())) {
    drawn = std::make_unique<tarvex::test::TempDir>("cmdbench-drawings");
    made.clear();
  }
  auto it = made.find(figure);
  if (it == made.end()) {
    const std::string file = *drawn / ("figure" + std::to_string(made.size()) + ".tif");
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", "340x220", "xc:white", "-fill", "none", "-stroke", "black",
                               "-strokewidth", "3", "-draw", "rectangle 6,6 334,214", "-draw", figure, "-monochrome",
                               "-units", "PixelsPerInch", "-density", "300", "-compress", "Group4", file})
            .status != 0)
      return false;
    it = made.emplace(figure, file).first;
  }
  std::error_code ec;
  if (std::filesystem::copy_file(it->second, path, std::filesystem::copy_options::overwrite_existing, ec)) return true;
  ADD_FAILURE() << "copy of " << it->second << " to " << path << ": " << ec.message();
  return false;
}

}  // namespace

using CmdbenchProcess = AppTest;

// The README's main job: the committed script opens the drawing as a
// request, exports its layer as CALS, writes a 320 x 320 G4 preview, closes
// the window and ends the frame; both programs end 0.
TEST_F(CmdbenchProcess, TheMainJobScriptExportsACalsCopyAndAPreview) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("compare");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  tarvex::test::TempDir instance{"cmdbench-job"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string job = instance.path() + "/job.cmdbench";
  ASSERT_TRUE(tarvex::test::writeFile(job, jobScript("main_job.cmdbench", drawing, instance.path())));
  const BenchRun run = runBench(instance.path(), instance.path(), {{"--script", job}}, false);
  EXPECT_EQ(run.programStatus, 0);
  ASSERT_EQ(run.status.size(), 1u);
  EXPECT_EQ(run.status[0], 0) << run.said[0];
  const std::string open = "? [OPENDOCWIN(0,0,\"" + drawing + "\",\"drawing.tif\",65535,0,0)] -> 1,";
  std::istringstream said(run.said[0]);
  std::string line;
  ASSERT_TRUE(std::getline(said, line));
  ASSERT_EQ(line.rfind(open, 0), 0u) << run.said[0];
  EXPECT_GT(atol(line.c_str() + open.size()), 0) << line;
  std::vector<std::string> rest;
  while (std::getline(said, line)) rest.push_back(line.substr(0, line.find('(')));
  EXPECT_EQ(rest, (std::vector<std::string>{"[EXPORTLAYER", "[CREATEPREVIEWFILE", "[CLOSEDOCWIN", "[ENDFRAME] -> flags 0x8000"}))
      << run.said[0];
  const std::string copy = instance.path() + "/script_copy.cal", view = instance.path() + "/script_view.tif";
  tarvex::test::ToolRun how;
  how.keepStderr = false;
  const tarvex::test::ToolResult ae =
      tarvex::test::runTool({"compare", "-metric", "AE", drawing, copy, "null:"}, how);
  EXPECT_EQ(ae.status, 0);
  EXPECT_NE(tarvex::test::runTool({"gdalinfo", copy}).out.find("Size is 340, 220"), std::string::npos);
  const std::string info = tarvex::test::runTool({"tiffinfo", view}).out;
  EXPECT_NE(info.find("Image Width: 320 Image Length: 320"), std::string::npos) << info;
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
}

// "[ENDFRAME]" with a modified document open: headless, the frame takes
// the default Yes to checking it in, checks it in and ends instead of
// waiting; both programs end 0 and the drawing still reads with its size.
TEST_F(CmdbenchProcess, EndFrameWithAModifiedDocumentEndsTheProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  tarvex::test::TempDir instance{"cmdbench-endframe"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string job = instance.path() + "/modify.cmdbench";
  ASSERT_TRUE(tarvex::test::writeFile(job, "? [OPENDOCWIN(0,0,\"" + drawing +
                                                "\",\"drawing.tif\",65535,0,0)]\n[SETLAYERDIRTYSTATUS(0,1,2)]\n"
                                                "? [GETDIRTYDOCWINS]\n"));
  const BenchRun run = runBench(instance.path(), instance.path(), {{"--script", job}});
  EXPECT_EQ(run.programStatus, 0);
  ASSERT_EQ(run.status.size(), 2u);
  EXPECT_EQ(run.status[0], 0) << run.said[0];
  EXPECT_NE(run.said[0].find("? [GETDIRTYDOCWINS] -> 1,"), std::string::npos) << run.said[0];
  EXPECT_EQ(run.status[1], 0) << run.said[1];
  EXPECT_NE(tarvex::test::runTool({"gdalinfo", drawing}).out.find("Size is 340, 220"), std::string::npos);
}

// The Test Cases menu against the program, with small files made by
// ImageMagick and tiffcp (a two-page drawing): each test ends successful.
TEST_F(CmdbenchProcess, TheTestCasesSucceedAgainstTheProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  tarvex::test::TempDir instance{"cmdbench-cases"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string work = instance.path() + "/work", tmp = instance.path() + "/tmp";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(tmp);
  const std::string a = work + "/a.tif", b = work + "/b.tif", two = work + "/two.tif";
  ASSERT_TRUE(makeDrawing(a, "line 6,6 334,214"));
  ASSERT_TRUE(makeDrawing(b, "circle 170,110 170,200"));
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", a, b, two}).status, 0);
  ASSERT_TRUE(tarvex::test::writeFile(work + "/cmdbench.ini", "[System]\nTmpDir=" + tmp +
                                                                  "\n[LoadTest]\nFile1=" + a + "\nFile3=" + two +
                                                                  "\n[DisplayTest]\n8LayerCLF=" + two +
                                                                  "\n[DeskewTest]\nFile=" + b +
                                                                  "\nEnd Angle=12\nAngle=0.5\nKeep=0\n"));
  const std::vector<std::string> menus = {"205", "202", "203", "206"};
  std::vector<std::vector<std::string>> commands;
  for (const std::string& m : menus) commands.push_back({"--menu", m});
  const BenchRun run = runBench(instance.path(), work, commands);
  EXPECT_EQ(run.programStatus, 0);
  ASSERT_EQ(run.status.size(), menus.size() + 1);
  for (size_t i = 0; i < menus.size(); ++i) {
    SCOPED_TRACE(menus[i]);
    EXPECT_EQ(run.status[i], 0) << run.said[i];
    EXPECT_NE(run.said[i].find("\n..........SUCCESSFUL\n"), std::string::npos) << run.said[i];
  }
  // Deskewing from 0 to 12 in steps of 0.5 with every window kept.
  EXPECT_NE(run.said[3].find("\nDeskewing 25 of 25\n"), std::string::npos) << run.said[3];
  EXPECT_EQ(run.said[3].find("Close docWinID"), run.said[3].rfind("Close docWinID")) << "only the last is closed";
  // Every temporary copy is gone.
  EXPECT_EQ(leftIn(tmp), "");
}

// The display test against the program on a component list of eight layer
// files, written by the storage library's writer with full paths (the test
// opens a copy in its temporary folder, away from the layer files): six
// drawings made by ImageMagick and the two pages of a file joined by tiffcp,
// split again by it. Every layer, the edit layer the program adds included,
// is found shown, hidden, then found hidden and shown again; the copy is
// deleted.
TEST_F(CmdbenchProcess, TheDisplayTestWalksTheLayersOfAnEightLayerList) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  tarvex::test::TempDir instance{"cmdbench-display"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string work = instance.path() + "/work", tmp = instance.path() + "/tmp";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(tmp);
  const char* figures[] = {"line 6,6 334,214",        "circle 170,110 170,200", "line 6,214 334,6",
                           "rectangle 60,40 280,180", "line 170,6 170,214",     "line 6,110 334,110",
                           "circle 100,110 100,150",  "circle 240,110 240,150"};
  std::vector<std::string> layers;
  for (int k = 0; k < 8; ++k) layers.push_back(work + "/layer" + std::to_string(k + 1) + ".tif");
  for (int k = 0; k < 6; ++k) ASSERT_TRUE(makeDrawing(layers[static_cast<size_t>(k)], figures[k]));
  const std::string g = work + "/g.tif", h = work + "/h.tif", pair = work + "/pair.tif";
  ASSERT_TRUE(makeDrawing(g, figures[6]));
  ASSERT_TRUE(makeDrawing(h, figures[7]));
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", g, h, pair}).status, 0);
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", pair + ",0", layers[6]}).status, 0);
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", pair + ",1", layers[7]}).status, 0);
  // The list: a page of eight raster layers, each naming its file.
  auto* page = static_cast<DasData*>(own(DOC_CreateNewPage()));
  ASSERT_NE(page, nullptr);
  for (size_t k = 0; k < layers.size(); ++k) {
    const FileSpec spec = specOf(layers[k]);
    const std::string name = "Layer " + std::to_string(k + 1);
    void* layer = DOC_CreateLayer(name.c_str(), &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
    ASSERT_NE(layer, nullptr);
    auto* l = static_cast<ElsData*>(layer);
    std::snprintf(l->file.directory, sizeof l->file.directory, "%s", spec.directory);
    ASSERT_EQ(OBJ_InsertObject(page, OBJ_GetLastChild(page), layer), 0);
  }
  const int32_t fullPaths = system_->saveFullPaths;
  system_->saveFullPaths = 1;
  const FileSpec listSpec = specOf(work + "/eight.clf");
  const int32_t written = QDF_SaveCompList("Eight layers", &listSpec, 0, page, nullptr, nullptr, 0);
  system_->saveFullPaths = fullPaths;
  ASSERT_EQ(written, 1);
  ASSERT_TRUE(tarvex::test::writeFile(work + "/cmdbench.ini", "[System]\nTmpDir=" + tmp + "\n[DisplayTest]\n8LayerCLF=" +
                                                                  work + "/eight.clf\n"));
  // The list names each layer file once.
  const std::string list = tarvex::test::readFile(work + "/eight.clf");
  for (int k = 1; k <= 8; ++k) {
    const std::string name = "layer" + std::to_string(k) + ".tif";
    EXPECT_NE(list.find(name), std::string::npos) << name;
    EXPECT_EQ(list.find(name), list.rfind(name)) << name;
  }
  // The display test, then the list opened again and the kinds of its
  // layers listed: the eight rasters and the empty edit layer the program
  // gives a document it opens.
  const std::string open = instance.path() + "/open.cmdbench";
  ASSERT_TRUE(tarvex::test::writeFile(open, "? [OPENDOCWIN(0,0,\"" + work + "/eight.clf\",\"e\",65535,0,0)]\n"));
  const BenchRun run = runBench(instance.path(), work, {{"--menu", "202"}, {"--script", open}, {"--menu", "309"}});
  EXPECT_EQ(run.programStatus, 0);
  ASSERT_EQ(run.status.size(), 4u);
  const std::string& said = run.said[0];
  EXPECT_EQ(run.status[0], 0) << said;
  EXPECT_NE(said.find("\n..........SUCCESSFUL\n"), std::string::npos) << said;
  auto count = [](const std::string& in, const std::string& what) {
    size_t n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(said, " is displayed.\n"), 9u) << said;
  EXPECT_EQ(count(said, " is NOT displayed.\n"), 9u) << said;
  EXPECT_EQ(count(said, "Sleeping for 1 seconds...\n"), 18u) << said;
  EXPECT_EQ(said.find("should"), std::string::npos) << said;
  EXPECT_EQ(run.status[1], 0) << run.said[1];
  EXPECT_EQ(run.status[2], 0) << run.said[2];
  EXPECT_EQ(count(run.said[2], " is a raster layer.\n"), 8u) << run.said[2];
  EXPECT_EQ(count(run.said[2], " is an edit layer.\n"), 1u) << run.said[2];
  EXPECT_EQ(leftIn(tmp), "");
}

TEST_F(CmdbenchProcess, TheSaveTestSucceedsAgainstTheProgram) {
  ASSERT_NE(dlsym(RTLD_DEFAULT, "DDE_CLOSEDOCWIN"), nullptr) << "the handlers are looked up where they are";
  ASSERT_NE(dlsym(RTLD_DEFAULT, "DDE_SAVE"), nullptr) << "the save command's handler is looked up where it is";
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  tarvex::test::TempDir instance{"cmdbench-save"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string work = instance.path() + "/work", tmp = instance.path() + "/tmp";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(tmp);
  const std::string a = work + "/a.tif";
  ASSERT_TRUE(makeDrawing(a, "line 6,6 334,214"));
  ASSERT_TRUE(tarvex::test::writeFile(work + "/cmdbench.ini",
                                      "[System]\nTmpDir=" + tmp + "\n[SaveTest]\nFile1=" + a + "\n"));
  const BenchRun run = runBench(instance.path(), work, {{"--menu", "201"}});
  EXPECT_EQ(run.programStatus, 0);
  ASSERT_EQ(run.status.size(), 2u);
  EXPECT_NE(run.said[0].find("\n..........SUCCESSFUL\n"), std::string::npos) << run.said[0];
  EXPECT_EQ(leftIn(tmp), "");
}

// The merge test against the program: five drawings, the first opened and
// the others imported into it as layers. A fresh instance has no interface
// configuration, so every switch is on, "replace current doc when merging"
// too: each merge replaces the base window's raster and answers the base
// window, which is neither renamed nor counted; the count of windows is 1.
// The windows are closed before the program is ended.
TEST_F(CmdbenchProcess, TheMergeTestSucceedsAgainstTheProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  tarvex::test::TempDir instance{"cmdbench-merge"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string work = instance.path() + "/work", tmp = instance.path() + "/tmp";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(tmp);
  const char* figures[] = {"line 6,6 334,214", "circle 170,110 170,200", "line 6,214 334,6", "rectangle 60,40 280,180",
                           "line 170,6 170,214"};
  std::string ini = "[System]\nTmpDir=" + tmp + "\n[MergeTest]\n";
  for (int k = 1; k <= 5; ++k) {
    const std::string file = work + "/m" + std::to_string(k) + ".tif";
    ASSERT_TRUE(makeDrawing(file, figures[k - 1]));
    ini += "File" + std::to_string(k) + "=" + file + "\n";
  }
  ASSERT_TRUE(tarvex::test::writeFile(work + "/cmdbench.ini", ini));
  const std::string settings = instance.path() + "/settings.cmdbench", closing = instance.path() + "/close.cmdbench";
  ASSERT_TRUE(tarvex::test::writeFile(settings, "[SETOVERWRITERASTER(0)]\n"));
  ASSERT_TRUE(tarvex::test::writeFile(closing, "[CLOSEALLDOCWIN(0)]\n"));
  for (bool setOff : {false, true}) {
    SCOPED_TRACE(setOff ? "overwriting set off" : "the default setting");
    std::vector<std::vector<std::string>> commands;
    if (setOff) commands.push_back({"--script", settings});
    commands.push_back({"--menu", "204"});
    commands.push_back({"--script", closing});
    const BenchRun run = runBench(instance.path(), work, commands);
    EXPECT_EQ(run.programStatus, 0);
    ASSERT_EQ(run.status.size(), commands.size() + 1);
    const std::string& said = run.said[commands.size() - 2];
    EXPECT_EQ(run.status[commands.size() - 2], 0) << said;
    EXPECT_NE(said.find("\n..........SUCCESSFUL\n"), std::string::npos) << said;
    size_t merges = 0;
    for (size_t at = said.find("-->new docWinID is 1.\n"); at != std::string::npos;
         at = said.find("-->new docWinID is 1.\n", at + 1))
      ++merges;
    EXPECT_EQ(merges, 7u) << said;
    EXPECT_EQ(said.find("MERGE "), std::string::npos) << "no window renamed: " << said;
    EXPECT_EQ(run.status[commands.size() - 1], 0) << run.said[commands.size() - 1];
    EXPECT_EQ(leftIn(tmp), "");
  }
}

// Subscriptions of a client that links the client library only, against
// `tarvex --headless --stay` with a three-page drawing: a kind registered
// twice with two callbacks keeps one subscription, the first; the page
// change calls it back with the window, the page number and the page's id;
// unregistering kind 0 removes every kind (the next page change reaches
// only the subscription made afterwards), and a second time finds none.
TEST_F(DdeClientProcess, ClientLibrarySubscriptionsAgainstTheProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "three.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "200x100", "xc:white", "xc:black", "xc:white",
                                   "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"ta-subscribe"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "open=" + drawing;
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe",  "startup",   open.c_str(), "advisewin", "notify=10",
                          "notifyb=10",     "goto=3",     "events=1",  "pageid=3",   "unadvise=0", "notifyb=10",
                          "goto=2",         "events=1",   "pageid=2",  "unadvise=0", "unadvise=0", "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  std::string all;
  for (const std::string& l : said) all += l + "\n";
  ASSERT_EQ(said.size(), 19u) << all;
  ASSERT_EQ(said[2].rfind("open 0 count 1 id ", 0), 0u) << all;
  const std::string id = said[2].substr(strlen("open 0 count 1 id "));
  ASSERT_EQ(said[9].rfind("pageid 0 ", 0), 0u) << all;
  ASSERT_EQ(said[15].rfind("pageid 0 ", 0), 0u) << all;
  const std::string page3 = said[9].substr(strlen("pageid 0 ")), page2 = said[15].substr(strlen("pageid 0 "));
  EXPECT_NE(page3, "0");
  const std::vector<std::string> expected = {"frame 1",
                                             "startup 0",
                                             said[2],
                                             "advisewin 0",
                                             "notify 10 0",
                                             "notifyb 10 0",
                                             "goto 3 0",
                                             "event page " + id + " 3 " + page3,
                                             "events heard",
                                             said[9],
                                             "unadvise 0 0",
                                             "notifyb 10 0",
                                             "goto 2 0",
                                             "eventb page " + id + " 2 " + page2,
                                             "events heard",
                                             said[15],
                                             "unadvise 0 0",
                                             "unadvise 0 -9",
                                             "close 1"};
  EXPECT_EQ(said, expected) << all;
}

// The main job by a client that links the client library only: it opens
// the drawing, exports its first layer as a CALS copy, writes a 320 x 320
// G4 preview, closes the window and ends the frame.
TEST_F(DdeClientProcess, ClientLibraryDoesTheMainJob) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("compare");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  tarvex::test::TempDir instance{"ta-job"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string job = "job=" + drawing + "|" + instance.path();
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", job.c_str(), nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> expected = {"frame 1",          "job open 0 count 1", "job layers 0 count 2",
                                             "job export 0",     "job preview 0",      "job close 0",
                                             "job end 0"};
  EXPECT_EQ(ddeClientLines(output), expected);
  EXPECT_EQ(tarvex::test::runTool({"compare", "-metric", "AE", drawing, instance.path() + "/ta_copy.cal", "null:"})
                .status,
            0);
  const std::string info = tarvex::test::runTool({"tiffinfo", instance.path() + "/ta_view.tif"}).out;
  EXPECT_NE(info.find("Image Width: 320 Image Length: 320"), std::string::npos) << info;
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
}

// "CloseDocwin(id,1)" lets the window ask the close question first: a
// client of the client library that answers no keeps the window; the same
// command with the flag 0 closes it without asking. The window is opened
// by the subscriber, closed by a DDE client.
TEST_F(DdeClientProcess, AClientThatAnswersNoKeepsAWindowClosedWithTheFlag) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  tarvex::test::TempDir instance{"ta-refuse"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string subscriberOutput = instance.path() + "/subscriber.txt", output = instance.path() + "/client.txt";
  int programStatus = -1, subscriberStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "open=" + drawing;
    std::thread subscriber([&] {
      const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", "refuse", "subscribe=100", open.c_str(), "events=1",
                            nullptr};
      plat_SpawnWaitOutput(argv, 120000, &subscriberStatus, subscriberOutput.c_str());
    });
    const char* argv[] = {TARVEX_DDE_CLIENT,
                          "connect",
                          "waitdocwin",
                          "exec=[CloseDocwin({id},1)]",
                          "request=GetNumberDocwins",
                          "exec=[CloseDocwin({id},0)]",
                          "request=GetNumberDocwins",
                          "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    subscriber.join();
    program.join();
  }
  EXPECT_EQ(programStatus, 0);
  EXPECT_EQ(subscriberStatus, 0);
  EXPECT_EQ(clientStatus, 0);
  const std::vector<std::string> heard = ddeClientLines(subscriberOutput);
  ASSERT_EQ(heard.size(), 5u) << ddeClientJoined(heard);
  ASSERT_EQ(heard[2].rfind("open 0 count 1 id ", 0), 0u) << ddeClientJoined(heard);
  const std::string id = heard[2].substr(strlen("open 0 count 1 id "));
  const std::vector<std::string> expectedHeard = {"frame 1", "subscribe 100 0", heard[2], "query close " + id,
                                                  "events heard"};
  EXPECT_EQ(heard, expectedHeard) << ddeClientJoined(heard);
  // The refused close is no failure of the command: the window stays.
  const std::vector<std::string> expected = {"connect 1",        "docwin 1",   "exec flags 0x8000", "request 1",
                                             "exec flags 0x8000", "request 0", "close 1"};
  EXPECT_EQ(ddeClientLines(output), expected) << ddeClientJoined(ddeClientLines(output));
}

// A window opened and closed: a DDE client's advise links on
// "NotifyTV -- NewDocWin" and "NotifyTV -- CloseDocWinId" get the window's
// text, and a subscriber of the client library hears kinds 8 and 1 with the
// window's id.
TEST_F(DdeClientProcess, WindowsOpenedAndClosedAreToldToTheirSubscribers) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  tarvex::test::TempDir instance{"ta-windows"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string ddeOutput = instance.path() + "/dde.txt", output = instance.path() + "/client.txt";
  int programStatus = -1, ddeStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "request=[OpenDocWin(0,0,\"" + drawing + "\",\"plan\",65535,0,0)]";
    const char* dde[] = {TARVEX_DDE_CLIENT,
                         "connect",
                         "advise=NotifyTV -- NewDocWin",
                         "advise=NotifyTV -- CloseDocWinId",
                         open.c_str(),
                         "waitadvise",
                         "exec=[CloseDocwin({id},0)]",
                         "waitadvise",
                         nullptr};
    plat_SpawnWaitOutput(dde, 120000, &ddeStatus, ddeOutput.c_str());
    const std::string openByClient = "open=" + drawing;
    const char* argv[] = {TARVEX_TA_CLIENT, "waitframe", "startup",    "advisewin", "notify=8",   "notify=1",
                          openByClient.c_str(), "events=1", "closewin=0", "events=1",  "close",       nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(programStatus, 0);
  EXPECT_EQ(ddeStatus, 0);
  EXPECT_EQ(clientStatus, 0);
  const std::vector<std::string> told = ddeClientLines(ddeOutput);
  ASSERT_EQ(told.size(), 7u) << ddeClientJoined(told);
  ASSERT_EQ(told[3].rfind("request 1,", 0), 0u) << ddeClientJoined(told);
  const std::string ddeWindow = "(HWND:" + told[3].substr(strlen("request 1,")) + ")";
  const std::string length = std::to_string(ddeWindow.size() + 1);
  const std::vector<std::string> expectedTold = {
      "connect 1", "advise 1", "advise 1", told[3], "advdata NotifyTV -- NewDocWin " + length + " '" + ddeWindow + "'",
      "exec flags 0x8000", "advdata NotifyTV -- CloseDocWinId " + length + " '" + ddeWindow + "'"};
  EXPECT_EQ(told, expectedTold) << ddeClientJoined(told);
  const std::vector<std::string> heard = ddeClientLines(output);
  ASSERT_EQ(heard.size(), 12u) << ddeClientJoined(heard);
  ASSERT_EQ(heard[5].rfind("open 0 count 1 id ", 0), 0u) << ddeClientJoined(heard);
  const std::string id = heard[5].substr(strlen("open 0 count 1 id "));
  const std::vector<std::string> expected = {"frame 1",      "startup 0",           "advisewin 0",  "notify 8 0",
                                             "notify 1 0",   heard[5],              "event window " + id,
                                             "events heard", "closewin 0 0",        "event window " + id,
                                             "events heard", "close 1"};
  EXPECT_EQ(heard, expected) << ddeClientJoined(heard);
}

// A bar shown or hidden twice is as asked, the second time too; a layer's
// colour reads back as set, 0 as 15 (the two name one colour, white, and
// the view keeps 15).
TEST_F(DdeClientProcess, BarsShownTwiceAndALayersColourReadBack) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  tarvex::test::TempDir instance{"dde-bars"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "request=[OpenDocWin(0,0,\"" + drawing + "\",\"plan\",65535,0,0)]";
    const char* argv[] = {TARVEX_DDE_CLIENT,
                          "connect",
                          open.c_str(),
                          "exec=[ShowStatusBar(1)]",
                          "exec=[ShowStatusBar(1)]",
                          "request=IsStatusBarVisible",
                          "exec=[ShowStatusBar(0)]",
                          "exec=[ShowStatusBar(0)]",
                          "request=IsStatusBarVisible",
                          "exec=[ShowRibbonBar(0)]",
                          "exec=[ShowRibbonBar(0)]",
                          "request=IsRibbonBarVisible",
                          "exec=[ShowRibbonBar(1)]",
                          "exec=[ShowRibbonBar(1)]",
                          "request=IsRibbonBarVisible",
                          "exec=[SetLayerColor(0,1,5)]",
                          "request=[GetLayerColor(0,1)]",
                          "exec=[SetLayerColor(0,1,0)]",
                          "request=[GetLayerColor(0,1)]",
                          "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(programStatus, 0);
  EXPECT_EQ(clientStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  ASSERT_EQ(said.size(), 19u) << ddeClientJoined(said);
  EXPECT_EQ(said[1].rfind("request 1,", 0), 0u) << ddeClientJoined(said);
  const std::vector<std::string> expected = {
      "connect 1",         said[1],             "exec flags 0x8000", "exec flags 0x8000", "request 1",
      "exec flags 0x8000", "exec flags 0x8000", "request 0",         "exec flags 0x8000", "exec flags 0x8000",
      "request 0",         "exec flags 0x8000", "exec flags 0x8000", "request 1",         "exec flags 0x8000",
      "request 5",         "exec flags 0x8000", "request 15",        "close 1"};
  EXPECT_EQ(said, expected) << ddeClientJoined(said);
}

// Arguments as a client writes them wrongly: an id that is no number, a
// 16-bit number past its field, each answered -4 (readable through
// "GetLastDDEError") without the command doing anything; a request item
// longer than 255 characters (a drawing in a deep folder) is carried whole,
// and a path longer than a FileSpec record holds answers -100.
TEST_F(DdeClientProcess, WrongArgumentsAndLongItemsAreAnsweredWithCodes) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_TRUE(makeDrawing(drawing, "line 6,6 334,214"));
  // A folder path of 240 characters: the whole item passes 255.
  std::string deep = dir_.path();
  while (deep.size() < 240) deep += "/" + std::string(std::min<size_t>(40, 240 - deep.size()), 'd');
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  std::filesystem::copy_file(drawing, deep + "/plan.tif");
  const std::string tooDeep = deep + "/" + std::string(40, 'e');
  tarvex::test::TempDir instance{"dde-arguments"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  const std::string longOpen = "request=[OpenDocWin(0,0,\"" + deep + "/plan.tif\",\"deep\",65535,0,0)]";
  ASSERT_GT(longOpen.size(), 255u + strlen("request="));
  {
    DdeClientScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const std::string open = "request=[OpenDocWin(0,0,\"" + drawing + "\",\"plan\",65535,0,0)]";
    const std::string tooLong = "request=[OpenDocWin(0,0,\"" + tooDeep + "/plan.tif\",\"x\",65535,0,0)]";
    const char* argv[] = {TARVEX_DDE_CLIENT,
                          "connect",
                          open.c_str(),
                          "exec=[CloseDocwin(\"abc\",0)]",
                          "request=GetLastDDEError",
                          "request=GetNumberDocwins",
                          "request=[GetPageID(0,65537)]",
                          "request=GetLastDDEError",
                          longOpen.c_str(),
                          "request=GetNumberDocwins",
                          tooLong.c_str(),
                          "request=GetLastDDEError",
                          "close",
                          nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
  }
  EXPECT_EQ(programStatus, 0);
  EXPECT_EQ(clientStatus, 0);
  const std::vector<std::string> said = ddeClientLines(output);
  ASSERT_EQ(said.size(), 12u) << ddeClientJoined(said);
  EXPECT_EQ(said[1].rfind("request 1,", 0), 0u) << ddeClientJoined(said);
  EXPECT_EQ(said[7].rfind("request 1,", 0), 0u) << ddeClientJoined(said);
  EXPECT_NE(said[7], said[1]);
  const std::vector<std::string> expected = {
      "connect 1",      said[1],      "exec flags 0x0", "request -4",     "request 1",  "request (none)",
      "request -4",     said[7],      "request 2",      "request (none)", "request -100", "close 1"};
  EXPECT_EQ(said, expected) << ddeClientJoined(said);
}

// The command bench tells a request item too long for any DDE string (past
// 16383 characters) as not sent, with the DDE library's code, and stops.
TEST_F(CmdbenchProcess, AnItemTooLongToSendIsToldWithItsCode) {
  tarvex::test::TempDir instance{"cmdbench-long"};
  ASSERT_TRUE(prepareInstance(instance.path()));
  const std::string job = instance.path() + "/long.cmdbench";
  const std::string huge = "[GETNUMBERDOCWINS(" + std::string(17000, 'x') + ")]";
  ASSERT_TRUE(tarvex::test::writeFile(job, "? [GETNUMBERDOCWINS]\n? " + huge + "\n"));
  const BenchRun run = runBench(instance.path(), instance.path(), {{"--script", job}});
  EXPECT_EQ(run.programStatus, 0);
  ASSERT_EQ(run.status.size(), 2u);
  EXPECT_EQ(run.status[0], 1) << run.said[0];
  EXPECT_EQ(run.said[0], "? [GETNUMBERDOCWINS] -> 0\n? " + huge + " -> not sent (DMLERR 0x4006)\n");
  EXPECT_EQ(run.status[1], 0) << run.said[1];
}
