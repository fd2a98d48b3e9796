// The automation object driven from another process: a client that links
// the platform layer only makes "Tarvex.Application.1". With no program
// running it starts `tarvex /Automation` (the class's "LocalServer" entry),
// hidden; setting Visible shows and hides it; GetTypeInfo(1) answers
// DISP_E_BADINDEX; the program name is its full path; Quit ends it. A
// program the user started is found and used instead, and ends with 0.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app_fixture.h"

namespace {

class ScopedEnv {
 public:
  ScopedEnv(std::vector<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* v = getenv(name.c_str());
      saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& said) {
  std::string all;
  for (const std::string& l : said) all += l + "\n";
  return all;
}

// An instance folder of the user's own: configuration, registry and the
// message directory, private to the user.
struct Instance {
  tarvex::test::TempDir dir{"ole-client"};
  std::string home;
  Instance() {
    home = dir.path() + "/tarvex";
    std::filesystem::create_directories(home);
    for (const std::string& p : {home, dir.path()})
      std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    tarvex::test::writeFile(home + "/TARVEX.INI", "");
  }
  // The entries an earlier start of the program left in the registry.
  void registerServer() {
    plat_SetWindowsDirectory(home.c_str());
    RegSetValue(HKEY_CLASSES_ROOT, "Tarvex.Application.1\\CLSID", REG_SZ, "{7A4C9E13-3B5D-11D2-8F61-0C2D4E6F8A9B}", 0);
    const std::string server = std::string(TARVEX_PROGRAM) + " /Automation";
    RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\{7A4C9E13-3B5D-11D2-8F61-0C2D4E6F8A9B}\\LocalServer", REG_SZ,
                server.c_str(), 0);
    plat_SetWindowsDirectory(nullptr);
  }
  std::vector<std::string> client(const std::vector<const char*>& steps, int* status) {
    const std::string output = dir.path() + "/client.txt";
    std::vector<const char*> argv{TARVEX_OLE_CLIENT};
    argv.insert(argv.end(), steps.begin(), steps.end());
    argv.push_back(nullptr);
    plat_SpawnWaitOutput(argv.data(), 180000, status, output.c_str());
    return lines(output);
  }
};

}  // namespace

using AutomationClient = AppTest;

TEST_F(AutomationClient, AClientStartsTheProgramHiddenAndDrivesIt) {
  Instance instance;
  instance.registerServer();
  int status = -1;
  std::vector<std::string> said;
  {
    ScopedEnv env({{"XDG_CONFIG_HOME", instance.dir.path()},
                   {"XDG_RUNTIME_DIR", instance.dir.path()},
                   {"TARVEX_HEADLESS", "1"}});
    said = instance.client({"create", "shown", "show", "shown", "hide", "shown", "typeinfo", "name", "application",
                            "quit", "gone"},
                           &status);
  }
  EXPECT_EQ(status, 0);
  std::string folder = TARVEX_PROGRAM;
  folder = folder.substr(0, folder.rfind('/'));
  const std::vector<std::string> expected = {
      "create 0x0",     "shown 0", "show 0x0", "shown 1", "hide 0x0", "shown 0", "typeinfo 1 0x8002000b 0x0 1",
      "name " + folder + "/tarvex", "application 1", "quit 0x0", "gone 1"};
  EXPECT_EQ(said, expected) << joined(said);
  // The program wrote its entries again at its start: the server is the
  // program beside its libraries.
  plat_SetWindowsDirectory(instance.home.c_str());
  char text[1024] = {};
  LONG size = sizeof text;
  EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "CLSID\\{7A4C9E13-3B5D-11D2-8F61-0C2D4E6F8A9B}\\LocalServer", text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(text), folder + "/tarvex /Automation");
  plat_SetWindowsDirectory(nullptr);
}

TEST_F(AutomationClient, AProgramTheUserStartedIsFoundAndEndsWithZero) {
  Instance instance;
  int programStatus = -1, clientStatus = -1;
  std::vector<std::string> said;
  {
    ScopedEnv env({{"XDG_CONFIG_HOME", instance.dir.path()},
                   {"XDG_RUNTIME_DIR", instance.dir.path()},
                   {"TARVEX_HEADLESS", "1"}});
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", nullptr};
      plat_Spawn(argv, 1, 180000, &programStatus);
    });
    // The client waits for the running program's class window: no server
    // is started.
    said = instance.client({"await", "create", "shown", "quit", "gone"}, &clientStatus);
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> expected = {"await 1", "create 0x0", "shown 1", "quit 0x0", "gone 1"};
  EXPECT_EQ(said, expected) << joined(said);
}

// A program started for automation ends, as a local server does, once its
// client has released the object without Quit and no person uses it.
TEST_F(AutomationClient, AProgramStartedForAutomationEndsAfterTheLastRelease) {
  Instance instance;
  instance.registerServer();
  int status = -1;
  std::vector<std::string> said;
  {
    ScopedEnv env({{"XDG_CONFIG_HOME", instance.dir.path()},
                   {"XDG_RUNTIME_DIR", instance.dir.path()},
                   {"TARVEX_HEADLESS", "1"}});
    said = instance.client({"create", "shown", "release", "gone"}, &status);
  }
  EXPECT_EQ(status, 0);
  const std::vector<std::string> expected = {"create 0x0", "shown 0", "release", "gone 1"};
  EXPECT_EQ(said, expected) << joined(said);
}

// The data-transfer object is made by any program through its class's
// registry entry, as the running program wrote it: its library loads in a
// client that has only the platform layer.
TEST_F(AutomationClient, TheTransferObjectIsMadeThroughItsRegistryEntry) {
  Instance instance;
  int programStatus = -1, clientStatus = -1;
  std::vector<std::string> said;
  {
    ScopedEnv env({{"XDG_CONFIG_HOME", instance.dir.path()},
                   {"XDG_RUNTIME_DIR", instance.dir.path()},
                   {"TARVEX_HEADLESS", "1"}});
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", nullptr};
      plat_Spawn(argv, 1, 180000, &programStatus);
    });
    said = instance.client({"await", "transfer", "create", "quit", "gone"}, &clientStatus);
    program.join();
  }
  EXPECT_EQ(clientStatus, 0);
  EXPECT_EQ(programStatus, 0);
  const std::vector<std::string> expected = {"await 1", "transfer 0x0 stored", "create 0x0", "quit 0x0", "gone 1"};
  EXPECT_EQ(said, expected) << joined(said);
}
