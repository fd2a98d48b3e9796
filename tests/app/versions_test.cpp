// The information and file-version dialogs: the list of the files that
// carry a version record (made by objcopy), the report written from it,
// and the dialogs that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex_version.h"
#include "tarvexplat/controls.h"
#include "version_file.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::writeFile;

// What the scripted user saw and did in the file-version dialog.
struct VersionsSeen {
  std::vector<std::string> lines;
  std::vector<std::string> reports;  // the report file after each press of the button
  std::string reportPath;
  int presses = 0;
  int wanted = 1;
};

std::vector<std::string> listLines(HWND dialog) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, 310, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[512] = {};
    SendDlgItemMessage(dialog, 310, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// One step of the scripted user: the report the previous press wrote is
// read (a press is handled after its step), then the report button is
// pressed again until it was pressed as often as wanted, then OK.
void step(HWND dialog, void* data) {
  auto* seen = static_cast<VersionsSeen*>(data);
  if (seen->presses == 0) seen->lines = listLines(dialog);
  if (seen->presses > 0) seen->reports.push_back(readFile(seen->reportPath));
  if (seen->presses < seen->wanted) {
    plat_DriverClickControl(dialog, 311);
    ++seen->presses;
  } else {
    plat_DriverClickControl(dialog, IDOK);
  }
}

class FileVersions : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    system_ = dir_ / "system";
    std::filesystem::create_directories(system_);
    img_SetVersionDirectory(system_.c_str());
  }
  void TearDown() override {
    img_SetVersionDirectory(nullptr);
    AppTest::TearDown();
  }
  // a.dll (5120 bytes, 1.2.3.4), c.dll (a record that does not decode) and
  // b.txt (no record).
  void makeFiles() {
    ASSERT_TRUE(tarvex::test::makeVersionFile(system_ + "/a.dll", tarvex::test::versionRecord(1, 2, 3, 4), 5120));
    ASSERT_TRUE(tarvex::test::makeVersionFile(system_ + "/c.dll",
                                              tarvex::test::versionRecord(1, 2, 3, 4, 0x0BADF00Du), 6000));
    ASSERT_TRUE(writeFile(system_ + "/b.txt", "plain text\n"));
  }
  // Runs the dialog with the steps; its answer.
  int32_t run(int presses, VersionsSeen& seen) {
    seen.reportPath = system_ + "/TARVEX.VER";
    seen.wanted = presses;
    const std::vector<PLAT_DIALOGSTEP> steps(static_cast<size_t>(presses) + 1, step);
    plat_ScriptDialogSteps("FILEVERSIONS", steps.data(), static_cast<int>(steps.size()), &seen);
    return img_ShowFileVersions(nullptr);
  }
  std::string system_;
};

TEST_F(FileVersions, ListsFilesWithRecordsAndReportsThem) {
  TARVEX_REQUIRE_TOOL("/usr/bin/objcopy");
  makeFiles();
  VersionsSeen seen;
  EXPECT_EQ(run(1, seen), 0);
  const std::vector<std::string> expected = {"a.dll\t1.2.3.4\t5120", "c.dll\t\t6000"};
  EXPECT_EQ(seen.lines, expected);
  ASSERT_EQ(seen.reports.size(), 1u);
  const std::string& report = seen.reports[0];
  EXPECT_NE(report.find("a.dll           1.2.3.4              5120\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("c.dll                                6000\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("b.txt"), std::string::npos) << report;
  EXPECT_EQ(report.find('\0'), std::string::npos);
  // Only the report is left beside the files: no temporary file stays.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(system_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 4u);
}

TEST_F(FileVersions, SecondReportReplacesTheFirst) {
  TARVEX_REQUIRE_TOOL("/usr/bin/objcopy");
  makeFiles();
  // An older, longer report stands there before.
  ASSERT_TRUE(writeFile(system_ + "/TARVEX.VER", std::string(20000, 'x')));
  VersionsSeen seen;
  EXPECT_EQ(run(2, seen), 0);
  ASSERT_EQ(seen.reports.size(), 2u);
  EXPECT_EQ(seen.reports[0].find('x' + std::string(40, 'x')), std::string::npos);
  // Written twice, one report: the line of a.dll once.
  const std::string& second = seen.reports[1];
  const size_t first = second.find("a.dll ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(second.find("a.dll ", first + 1), std::string::npos) << second;
  EXPECT_EQ(second.size(), seen.reports[0].size());
}

TEST_F(FileVersions, EmptyDirectoryAndReportThatCannotBeWritten) {
  VersionsSeen seen;
  EXPECT_EQ(run(1, seen), 0);
  EXPECT_TRUE(seen.lines.empty());
  // The head lines only.
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_FALSE(seen.reports[0].empty());
  // A directory that is gone: the report is refused and the dialog stays
  // open for the next step.
  img_SetVersionDirectory((system_ + "/gone").c_str());
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), MSG_MODE_LOG), 0);
  VersionsSeen refused;
  refused.reportPath = system_ + "/gone/TARVEX.VER";
  const std::vector<PLAT_DIALOGSTEP> steps(2, step);
  plat_ScriptDialogSteps("FILEVERSIONS", steps.data(), 2, &refused);
  EXPECT_EQ(img_ShowFileVersions(nullptr), 0);
  MSG_Logout();
  EXPECT_EQ(refused.presses, 1);
  EXPECT_FALSE(std::filesystem::exists(system_ + "/gone/TARVEX.VER"));
  const std::string log = readFile(dir_ / "TARVEX.LOG");
  EXPECT_NE(log.find("gone"), std::string::npos) << log;
  EXPECT_EQ(plat_CheckScripts(), 0);
}

TEST_F(FileVersions, InformationShowsTheVersion) {
  struct Shown {
    std::string version, date;
  } shown;
  const PLAT_DIALOGSTEP read = [](HWND dialog, void* data) {
    auto* s = static_cast<Shown*>(data);
    char text[64] = {};
    GetDlgItemText(dialog, 303, text, sizeof text);
    s->version = text;
    GetDlgItemText(dialog, 306, text, sizeof text);
    s->date = text;
    plat_DriverClickControl(dialog, IDOK);
  };
  plat_ScriptDialogSteps("IMAGEINFO", &read, 1, &shown);
  EXPECT_EQ(img_ShowImageInfo(nullptr), 0);
  EXPECT_EQ(shown.version, std::to_string(TARVEX_VERSION_MAJOR) + "." + std::to_string(TARVEX_VERSION_MINOR) + "." +
                               std::to_string(TARVEX_VERSION_BUILD) + "." + std::to_string(TARVEX_VERSION_REVISION));
  EXPECT_FALSE(shown.date.empty());
}

TEST_F(FileVersions, DialogsThatCannotBeMade) {
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), MSG_MODE_LOG), 0);
  plat_RefuseNextDialog("IMAGEINFO");
  EXPECT_EQ(img_ShowImageInfo(nullptr), 2529);
  plat_RefuseNextDialog("FILEVERSIONS");
  EXPECT_EQ(img_ShowFileVersions(nullptr), 0);
  MSG_Logout();
  const std::string log = readFile(dir_ / "TARVEX.LOG");
  const std::string said = "Fehler beim Ausführen der Dialogbox";
  const size_t first = log.find(said);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(said, first + 1), std::string::npos) << log;
  plat_RefuseNextDialog(nullptr);
}

}  // namespace

namespace {

// The frame's commands open the dialogs: 1530 information, 1531 file
// versions, 1039 Manage Sets.
TEST_F(FileVersions, FrameCommandsOpenTheDialogs) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  struct Case {
    WPARAM command;
    const char* templ;
  };
  const Case cases[] = {{1530, "IMAGEINFO"}, {1531, "FILEVERSIONS"}, {1039, "Mansets"}};
  for (const Case& c : cases) {
    int opened = 0;
    const PLAT_DIALOGSTEP ok = [](HWND dialog, void* data) {
      ++*static_cast<int*>(data);
      plat_DriverClickControl(dialog, IDOK);
    };
    plat_ScriptDialogSteps(c.templ, &ok, 1, &opened);
    SendMessage(frame, WM_COMMAND, c.command, 0);
    pump();
    EXPECT_EQ(opened, 1) << c.templ;
    EXPECT_EQ(plat_CheckScripts(), 0) << c.templ;
  }
}

}  // namespace
