// The scan services and the TWAIN wrapper over SANE's "test" back end: SANE
// reads a private configuration folder naming only that back end, so no
// scanner of the machine or the network is asked. A page scanned here must
// equal what scanimage writes with the same options (compare -metric AE).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/sane_config.h"
#include "../common/tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/twain.h"
#include "reset_all.h"

namespace {

using tarvex::test::runTool;
using tarvex::test::TempDir;

constexpr const char* kScanimage = "/usr/bin/scanimage";
constexpr const char* kCompare = "/usr/bin/compare";

struct Option {
  const char* name;
  const char* value;
};

class Scanner : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    plat_ResetTestHooks();
    useDevices("test\n");
  }
  void TearDown() override {
    plat_ResetTestHooks();
    useDevices("test\n");
  }

  static void useDevices(const std::string& dllConf) { tarvex::test::useSaneDevices(dllConf); }

  // The same page as scanimage writes it, as a PNM file.
  std::string reference(const std::vector<Option>& options, const std::string& name) {
    std::vector<std::string> argv{kScanimage, "-d", "test:0", "--format=pnm"};
    for (const Option& o : options) argv.push_back(std::string("--") + o.name + "=" + o.value);
    tarvex::test::ToolRun how;
    how.stdoutPath = dir_ / name;
    EXPECT_EQ(runTool(argv, how).status, 0);
    return how.stdoutPath;
  }

  // The count of differing pixels of two images: compare -metric AE writes
  // it on standard error, which python3 hands back as its output.
  static std::string differing(const std::string& a, const std::string& b) {
    const auto p = runTool({"/usr/bin/python3", "-c",
                            "import subprocess,sys;r=subprocess.run(sys.argv[1:],capture_output=True,text=True);"
                            "print(r.stderr.strip())",
                            kCompare, "-metric", "AE", a, b, "null:"});
    std::string out = p.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  static void setOptions(const std::vector<Option>& options) {
    plat_SetScannerOption(nullptr, nullptr);
    for (const Option& o : options) plat_SetScannerOption(o.name, o.value);
  }

  TempDir dir_{"scanner"};
};

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One page from the scan services equals scanimage's with the same options,
// in every depth and frame kind the back end sends (grey, bilevel, RGB in
// one or three passes, a hand scanner that does not know the height). The
// device keeps what an earlier scan set, so each case sets mode and depth.
TEST_F(Scanner, ScannedPageEqualsScanimage) {
  TARVEX_REQUIRE_TOOL(kScanimage);
  TARVEX_REQUIRE_TOOL(kCompare);
  const std::vector<std::vector<Option>> cases = {
      {{"mode", "Gray"}, {"depth", "8"}, {"test-picture", "Color pattern"}, {"resolution", "50"}},
      {{"mode", "Color"}, {"depth", "8"}, {"test-picture", "Color pattern"}, {"resolution", "50"}},
      {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "Grid"}, {"resolution", "50"}},
      {{"mode", "Color"}, {"depth", "8"}, {"three-pass", "yes"}, {"test-picture", "Color pattern"}, {"resolution", "40"}},
      {{"mode", "Gray"}, {"depth", "8"}, {"hand-scanner", "yes"}, {"test-picture", "Grid"}, {"resolution", "30"}},
  };
  ASSERT_EQ(TSI_OpenScanServices(), 0);
  int n = 0;
  for (const auto& options : cases) {
    SCOPED_TRACE(n);
    setOptions(options);
    char name[500] = {};
    ASSERT_EQ(TSI_ScanOnePage(name), 0);
    const std::string ref = reference(options, "ref" + std::to_string(n++) + ".pnm");
    EXPECT_EQ(differing(name, ref), "0");
    if (HasFailure()) printf("kept %s\n", name); else unlink(name);
  }
  TSI_CloseScanServices();
}

// No SANE device: the services open (SANE runs; its devices are not asked
// before a scan) and scan nothing; an option the device does not have scans
// nothing either.
TEST_F(Scanner, NoDeviceOrBadOptionScansNothing) {
  useDevices("");
  ASSERT_EQ(TSI_OpenScanServices(), 0);
  char name[500] = "x";
  EXPECT_NE(TSI_ScanOnePage(name), 0);
  EXPECT_STREQ(name, "");
  TSI_CloseScanServices();
  useDevices("test\n");
  ASSERT_EQ(TSI_OpenScanServices(), 0);
  plat_SetScannerOption("no-such-option", "1");
  EXPECT_NE(TSI_ScanOnePage(name), 0);
  EXPECT_STREQ(name, "");
  TSI_CloseScanServices();
}

// SANE stays started when the services close: opened again (as every start
// of the program in one process does) they find the same device, which still
// holds what the first opening set, and scan the same page; the TWAIN
// source manager unloaded and loaded again finds it too.
TEST_F(Scanner, ReopenedServicesKeepSaneStarted) {
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  setOptions({{"mode", "Gray"}, {"depth", "8"}, {"test-picture", "Color pattern"}, {"resolution", "40"}});
  std::string first;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(TSI_OpenScanServices(), 0);
    EXPECT_EQ(TWN_IsAvailable(21), 1);
    char name[500] = {};
    ASSERT_EQ(TSI_ScanOnePage(name), 0);
    const std::string page = readAll(name);
    unlink(name);
    EXPECT_EQ(TSI_CloseScanServices(), 0);
    EXPECT_EQ(TWN_IsAvailable(21), 0);
    ASSERT_GT(page.size(), 54u);
    if (round == 0) {
      first = page;
      // The next openings set nothing: the device keeps the picture.
      plat_SetScannerOption(nullptr, nullptr);
    } else {
      EXPECT_EQ(page, first) << "the device was started anew";
    }
    TWN_LoadSourceManager();
    TWN_OpenSourceManager(nullptr);
    TWN_OpenDefaultSource();
    EXPECT_EQ(TWN_State(), 4);
    TWN_CloseSource();
    TWN_CloseSourceManager(nullptr);
    EXPECT_EQ(TWN_UnloadSourceManager(), 1);
  }
  // A restart for a new configuration waits until no device is open.
  TWN_LoadSourceManager();
  TWN_OpenSourceManager(nullptr);
  TWN_OpenDefaultSource();
  ASSERT_EQ(TWN_State(), 4);
  EXPECT_NE(plat_RestartSane(), 0);
  plat_ResetTwain();
  EXPECT_EQ(plat_RestartSane(), 0);
}

// The TWAIN wrapper walks TWAIN's states and stops where SANE does.
TEST_F(Scanner, TwainStatesFollowSane) {
  EXPECT_EQ(TWN_State(), 1);
  TWN_LoadSourceManager();
  EXPECT_EQ(TWN_State(), 2);
  TWN_OpenSourceManager(nullptr);
  EXPECT_EQ(TWN_State(), 3);
  TWN_OpenDefaultSource();
  EXPECT_EQ(TWN_State(), 4);
  EXPECT_EQ(TWN_UnloadSourceManager(), 0) << "a source is still open";
  TWN_CloseSource();
  TWN_CloseSourceManager(nullptr);
  EXPECT_EQ(TWN_UnloadSourceManager(), 1);
  EXPECT_EQ(TWN_State(), 1);
  // No device: the manager opens, no default source does.
  useDevices("");
  TWN_LoadSourceManager();
  TWN_OpenSourceManager(nullptr);
  TWN_OpenDefaultSource();
  EXPECT_EQ(TWN_State(), 3);
  EXPECT_EQ(TWN_EnableSource(nullptr), 0);
  TWN_CloseSourceManager(nullptr);
  EXPECT_EQ(TWN_UnloadSourceManager(), 1);
  EXPECT_EQ(TWN_GetLastScan(), nullptr);
  EXPECT_NE(TWN_WriteNativeToFilename(nullptr, (dir_ / "x.bmp").c_str()), 0);
  EXPECT_FALSE(exists(dir_ / "x.bmp"));
}

}  // namespace
