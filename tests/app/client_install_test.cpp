// The client library as an outside program meets it: `cmake --install` of
// the component "client" puts its headers (tarvexpi.h and what it
// includes), the client library and the platform layer, and a CMake
// package into a prefix; the sample client, built by a project of its own
// that finds the package there (find_package(Tarvex)), drives the running
// program: it subscribes, opens a drawing, closes the frame and hears it
// end, as the README's client job does.
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_fixture.h"

using ClientInstall = AppTest;

TEST_F(ClientInstall, TheSampleClientBuildsAgainstTheInstalledTreeAndDrivesTheProgram) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string prefix = dir_ / "prefix";
  tarvex::test::ToolRun how;
  how.keepStderr = true;
  how.limitSeconds = 300;
  const tarvex::test::ToolResult installed =
      tarvex::test::runTool({TARVEX_CMAKE, "--install", TARVEX_BUILD_DIR, "--prefix", prefix, "--component", "client"}, how);
  ASSERT_EQ(installed.status, 0) << installed.out;
  // The headers an outside program includes, and nothing of the system's
  // own libraries.
  for (const char* header : {"tarvexpi.h", "tarvexpi_properties.h", "tarvex_api.h", "tarvexplat.h",
                             "tarvexplat/dde.h", "tarvexplat/win.h"})
    EXPECT_TRUE(std::filesystem::exists(prefix + "/include/tarvex/" + header)) << header;
  EXPECT_FALSE(std::filesystem::exists(prefix + "/include/tarvex/tarvex01.h"));

  // The sample client's own project, away from the source tree.
  const std::string source = dir_ / "outside", binary = dir_ / "outside-build";
  std::filesystem::create_directories(source);
  std::filesystem::copy_file(TARVEX_SAMPLE_CLIENT, source + "/tarvexclient.cpp");
  ASSERT_TRUE(tarvex::test::writeFile(source + "/CMakeLists.txt",
                                      "cmake_minimum_required(VERSION 3.25)\n"
                                      "project(OutsideClient CXX)\n"
                                      "set(CMAKE_CXX_STANDARD 20)\n"
                                      "find_package(Tarvex REQUIRED)\n"
                                      "add_executable(tarvexclient tarvexclient.cpp)\n"
                                      "target_link_libraries(tarvexclient PRIVATE Tarvex::TARVEXPI)\n"));
  // This build's sanitizers: its libraries need their runtimes.
  const std::string flags = TARVEX_OUTSIDE_FLAGS;
  const tarvex::test::ToolResult configured = tarvex::test::runTool(
      {TARVEX_CMAKE, "-S", source, "-B", binary, "-G", TARVEX_CMAKE_GENERATOR,
       std::string("-DCMAKE_MAKE_PROGRAM=") + TARVEX_MAKE_PROGRAM, std::string("-DCMAKE_CXX_COMPILER=") + TARVEX_CXX_COMPILER,
       "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_CXX_FLAGS=" + flags, "-DCMAKE_EXE_LINKER_FLAGS=" + flags},
      how);
  ASSERT_EQ(configured.status, 0) << configured.out;
  const tarvex::test::ToolResult built = tarvex::test::runTool({TARVEX_CMAKE, "--build", binary}, how);
  ASSERT_EQ(built.status, 0) << built.out;
  const std::string client = binary + "/tarvexclient";
  ASSERT_TRUE(std::filesystem::exists(client));

  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "none", "-stroke",
                                   "black", "-draw", "line 4,4 295,195", "-monochrome", "-compress", "Group4",
                                   drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"client-install"};
  const std::string home = instance.path() + "/tarvex";
  ASSERT_TRUE(std::filesystem::create_directories(home));
  for (const std::string& p : {home, instance.path()})
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  ASSERT_TRUE(tarvex::test::writeFile(home + "/TARVEX.INI", ""));
  const std::string output = instance.path() + "/client.txt";
  int programStatus = -1, clientStatus = -1;
  {
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
    std::string saved[2];
    bool had[2] = {};
    for (int i = 0; i < 2; ++i) {
      const char* v = getenv(names[i]);
      had[i] = v != nullptr;
      if (v != nullptr) saved[i] = v;
      setenv(names[i], instance.path().c_str(), 1);
    }
    std::thread program([&] {
      const char* argv[] = {TARVEX_PROGRAM, "--headless", "--stay", nullptr};
      plat_Spawn(argv, 1, 120000, &programStatus);
    });
    const char* argv[] = {client.c_str(), drawing.c_str(), nullptr};
    plat_SpawnWaitOutput(argv, 120000, &clientStatus, output.c_str());
    program.join();
    for (int i = 0; i < 2; ++i) {
      if (had[i])
        setenv(names[i], saved[i].c_str(), 1);
      else
        unsetenv(names[i]);
    }
  }
  std::ifstream in(output);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(clientStatus, 0) << said;
  EXPECT_EQ(programStatus, 0);
  EXPECT_NE(said.find("started: 0"), std::string::npos) << said;
  EXPECT_NE(said.find("heard: the program ends"), std::string::npos) << said;
}
