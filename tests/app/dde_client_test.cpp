// The running program driven from another process: `tarvex --headless
// --stay` in its own instance folder, and a client that links the platform
// layer only. The client opens a G4 drawing by the registered shell command
// as a request, closes the window by its id, asks again, takes the shell's
// raw road, and closes the frame; the program ends with 0.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app_fixture.h"

namespace {

// Sets the variables for the children of one test and puts the old values
// back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::vector<std::string> names, const std::string& value) : names_(std::move(names)) {
    for (const std::string& n : names_) {
      const char* v = getenv(n.c_str());
      saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
      setenv(n.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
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

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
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
  const std::string home = instance.path() + "/tarvex";
  ASSERT_TRUE(std::filesystem::create_directories(home));
  // The per-user message directory: private to the user.
  std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  std::filesystem::permissions(instance.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ASSERT_TRUE(tarvex::test::writeFile(home + "/TARVEX.INI", ""));
  const std::string open = "[OpenDocWin(0,0,\"" + drawing + "\",\"plan\",65535,0,0)]";
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    ScopedEnv env({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, instance.path());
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
  const std::vector<std::string> said = lines(output);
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
