// Scanning through TWAIN on SANE's "test" back end (a private SANE folder
// that names only it): command 1049 opens the source, the loop hands it its
// messages, each image lands as "%08lX.BMP" in the document directory, equal
// to what scanimage writes with the same options, and opens in a window.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/sane_config.h"
#include "app_fixture.h"
#include "tarvex02.h"
#include "tarvexplat/controls.h"
#include "tarvexplat/twain.h"

namespace {

using tarvex::test::runTool;

constexpr const char* kScanimage = "/usr/bin/scanimage";
constexpr const char* kCompare = "/usr/bin/compare";

struct Option {
  const char* name;
  const char* value;
};

const std::vector<Option> kColourPage = {
    {"mode", "Color"}, {"depth", "8"}, {"test-picture", "Color pattern"}, {"resolution", "50"}};

class Scanning : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    tarvex::test::useSaneDevices();
    plat_ResetTwain();
    auto* prefs = static_cast<FilePrefs*>(CFG_ReadFilePrefs(0));
    ASSERT_NE(prefs, nullptr);
    snprintf(prefs->documentDir, sizeof prefs->documentDir, "%s", scans_.path().c_str());
  }
  void TearDown() override {
    img_TwainCloseSource();
    plat_ResetTwain();
    tarvex::test::useSaneDevices();
    AppTest::TearDown();
  }

  static void setOptions(std::vector<Option> options, const char* source = "Flatbed") {
    plat_SetScannerOption(nullptr, nullptr);
    options.push_back({"source", source});
    for (const Option& o : options) plat_SetScannerOption(o.name, o.value);
  }

  // The files of the document directory, sorted.
  std::vector<std::string> scans() const {
    std::vector<std::string> out;
    DIR* d = opendir(scans_.path().c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.emplace_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string reference(const std::vector<Option>& options) {
    std::vector<std::string> argv{kScanimage, "-d", "test:0", "--format=pnm"};
    for (const Option& o : options) argv.push_back(std::string("--") + o.name + "=" + o.value);
    tarvex::test::ToolRun how;
    how.stdoutPath = dir_ / "reference.pnm";
    EXPECT_EQ(runTool(argv, how).status, 0);
    return how.stdoutPath;
  }

  static std::string differing(const std::string& a, const std::string& b) {
    const auto p = runTool({"/usr/bin/python3", "-c",
                            "import subprocess,sys;r=subprocess.run(sys.argv[1:],capture_output=True,text=True);"
                            "print(r.stderr.strip())",
                            kCompare, "-metric", "AE", a, b, "null:"});
    std::string out = p.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  static int boxesSaying(const std::string& words, int since) {
    int n = 0;
    for (int i = 0; i < plat_MessageBoxCount() - since; ++i)
      if (std::string(plat_LastMessageBoxText(i)).find(words) != std::string::npos) ++n;
    return n;
  }

  tarvex::test::TempDir scans_{"scans"};
};

const std::regex kScanName("[0-9A-F]{8}\\.BMP");

// One acquire on a flatbed: the image is written under the time's name,
// equals scanimage's page, opens in a window; then the source asks to close
// and the connection is closed.
TEST_F(Scanning, AcquireWritesTheImageAndOpensIt) {
  TARVEX_REQUIRE_TOOL(kScanimage);
  TARVEX_REQUIRE_TOOL(kCompare);
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  setOptions(kColourPage);
  const unsigned long before = static_cast<unsigned long>(time(nullptr));
  img_FrameCommand(frame, 1049, nullptr, 0);
  EXPECT_EQ(img_TwainSourceEnabled(), 1);
  EXPECT_GT(TWN_State(), 4);
  pump();
  const unsigned long after = static_cast<unsigned long>(time(nullptr));
  EXPECT_EQ(img_TwainSourceEnabled(), 0) << "the flatbed asked to close after its page";
  EXPECT_EQ(TWN_State(), 1);
  const std::vector<std::string> files = scans();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], kScanName)) << files[0];
  const unsigned long stamp = strtoul(files[0].c_str(), nullptr, 16);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(differing(scans_ / files[0], reference(kColourPage)), "0");
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
}

// A second acquire while the source is enabled only reports that a transfer
// is under way; the first goes on.
TEST_F(Scanning, SecondAcquireReportsTransferUnderWay) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  setOptions(kColourPage);
  img_FrameCommand(frame, 1049, nullptr, 0);
  const int state = TWN_State();
  const int boxes = plat_MessageBoxCount();
  img_FrameCommand(frame, 1049, nullptr, 0);
  EXPECT_EQ(boxesSaying("TWAIN Übertragung läuft", boxes), 1);
  EXPECT_EQ(TWN_State(), state);
  EXPECT_EQ(img_TwainSourceEnabled(), 1);
  pump();
  EXPECT_EQ(scans().size(), 1u);
  EXPECT_EQ(img_TwainSourceEnabled(), 0);
}

// A feeder delivers page after page until it is empty (the test back end's
// holds ten), then the source asks to close. Scans within one second never
// share a name: a name already taken, by an earlier scan or any file, is
// skipped and the file kept.
TEST_F(Scanning, FeederPagesFollowUntilEmptyAndNoNameIsReused) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  setOptions({{"mode", "Gray"}, {"depth", "8"}, {"test-picture", "Grid"}, {"resolution", "25"}},
             "Automatic Document Feeder");
  char taken[16] = {};
  snprintf(taken, sizeof taken, "%08lX.BMP", static_cast<unsigned long>(time(nullptr)) & 0xFFFFFFFFul);
  std::ofstream(scans_ / taken) << "kept";
  img_FrameCommand(frame, 1049, nullptr, 0);
  for (int i = 0; i < 40 && img_TwainSourceEnabled() == 1; ++i) pump();
  EXPECT_EQ(img_TwainSourceEnabled(), 0);
  const std::vector<std::string> files = scans();
  EXPECT_EQ(files.size(), 11u);
  for (const std::string& f : files) EXPECT_TRUE(std::regex_match(f, kScanName)) << f;
  std::ifstream in(scans_ / taken);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "kept");
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 10u);
}

// No scanner: the acquire reports that no default source opened and tears
// the connection down; a later close reports nothing.
TEST_F(Scanning, NoDeviceReportsAndTearsDown) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  tarvex::test::useSaneDevices("");
  const int boxes = plat_MessageBoxCount();
  img_FrameCommand(frame, 1049, nullptr, 0);
  EXPECT_EQ(boxesSaying("Standardquelle", boxes), 1);
  EXPECT_EQ(TWN_State(), 1);
  EXPECT_EQ(img_TwainSourceEnabled(), 0);
  img_TwainCloseSource();
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_TRUE(scans().empty());
}

// The source chooser lists SANE's devices; the one picked is the default.
TEST_F(Scanning, SelectSourceListsSaneDevices) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  static int lines = -1;
  lines = -1;
  const PLAT_DIALOGSTEP steps[] = {[](HWND dialog, void*) {
    lines = static_cast<int>(SendDlgItemMessage(dialog, 0x0460, LB_GETCOUNT, 0, 0));
    plat_DriverPickLine(dialog, 0x0460, 1, 0);
  }};
  plat_ScriptDialogSteps("TWAINSOURCE", steps, 1, nullptr);
  img_FrameCommand(frame, 1050, nullptr, 0);
  EXPECT_EQ(lines, 2) << "test:0 and test:1";
}

}  // namespace
