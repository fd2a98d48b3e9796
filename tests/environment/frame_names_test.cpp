// The environment library's frame: module handle and entry, the system
// directory (where the library lies), qualified names, and the chains that
// fix the configuration, initialisation and log file names.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

class FrameTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    windows_ = dir_ + "/windows";
    std::filesystem::create_directory(windows_);
    plat_SetWindowsDirectory(windows_.c_str());
    plat_ProfileFlush();
    qel_ResetFrame();
  }
  void TearDown() override {
    qel_ResetFrame();
    plat_SetWindowsDirectory(nullptr);
    plat_ProfileFlush();
  }
  void profile(const char* key, const char* value) {
    ASSERT_TRUE(WriteProfileString("Tarvex", key, value));
  }
  // Writes a file starting with a tagged-file id of the given type letter.
  void taggedFile(const std::string& path, char letter) {
    std::ofstream out(path, std::ios::binary);
    const char id[] = {0x7C, 0x3E, 0x24, 0x24, 0x27, letter, 1};
    out.write(id, sizeof id);
    out << "rest of the file";
  }
  std::string sys() const { return QEL_GetSystemPath(); }

  tarvex::test::TempDir tmp_{"tarvex-frame"};
  const std::string dir_ = tmp_.path();
  std::string windows_;
};

}  // namespace

TEST_F(FrameTest, ModuleHandleIsKeptAtLoad) {
  HINSTANCE own = plat_ModuleOf(reinterpret_cast<const void*>(&QEL_GetSystemPath));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(QEL_ModuleInstance(), own);
  // Other reasons change nothing and still answer 1.
  for (DWORD reason : {0u, 2u, 3u}) {
    EXPECT_EQ(QEL_LibEntry(nullptr, reason, nullptr), TRUE);
    EXPECT_EQ(QEL_ModuleInstance(), own);
  }
  EXPECT_EQ(QEL_LibEntry(own, 1, nullptr), TRUE);
  EXPECT_EQ(QEL_OpenLib(), 0);
  EXPECT_EQ(QEL_CloseLib(0), 0);
}

TEST_F(FrameTest, SystemPathIsTheDirectoryOfTheLibrary) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&QEL_GetSystemPath), &info), 0);
  std::string expected = std::filesystem::path(realPath(info.dli_fname)).parent_path().string();
  EXPECT_EQ(realPath(sys()), expected);
  EXPECT_NE(sys().back(), '/');
  // Filled once: the same slot is answered again.
  EXPECT_EQ(QEL_GetSystemPath(), QEL_GetSystemPath());
}

TEST_F(FrameTest, QualifyJoinsBareNamesWithTheSystemDirectory) {
  char out[QEL_PATH_SIZE];
  ASSERT_EQ(QEL_QualifySystemFilename("x.cfg", out), 0);
  EXPECT_EQ(std::string(out), sys() + "/x.cfg");
  ASSERT_EQ(QEL_QualifySystemFilename("/d/a/x.cfg", out), 0);
  EXPECT_STREQ(out, "/d/a/x.cfg");
  ASSERT_EQ(QEL_QualifySystemFilename("D:\\a\\x.cfg", out), 0);
  EXPECT_STREQ(out, "D:\\a\\x.cfg");
  EXPECT_EQ(QEL_QualifySystemFilename(nullptr, out), -1);
}

TEST_F(FrameTest, IniNameFollowsItsChain) {
  // No key: the user's file in the Windows directory, whether or not it
  // exists (never the program folder's).
  EXPECT_EQ(std::string(QEL_GetINIFilename()), windows_ + "/TARVEX.INI");
  qel_ResetFrame();
  { std::ofstream(windows_ + "/TARVEX.INI") << "[System]\n"; }
  EXPECT_EQ(std::string(QEL_GetINIFilename()), windows_ + "/TARVEX.INI");
  // The profile key comes first, taken as it stands.
  qel_ResetFrame();
  profile("INI Filename", "/opt/other.ini");
  EXPECT_STREQ(QEL_GetINIFilename(), "/opt/other.ini");
  // The setter wins and is not checked.
  QEL_SetINIFilename("relative.ini");
  EXPECT_STREQ(QEL_GetINIFilename(), "relative.ini");
}

TEST_F(FrameTest, CfgNameIsFixedByItsFirstUse) {
  // The compiled file is written by the program: the user's folder.
  EXPECT_EQ(std::string(QEL_GetCFGFilename()), windows_ + "/TARVEX.CFG");
  profile("CFG Filename", "/opt/changed.cfg");
  EXPECT_EQ(std::string(QEL_GetCFGFilename()), windows_ + "/TARVEX.CFG");
  qel_ResetFrame();
  EXPECT_STREQ(QEL_GetCFGFilename(), "/opt/changed.cfg");
  profile("CFG Filename", "/opt/again.cfg");
  EXPECT_STREQ(QEL_GetCFGFilename(), "/opt/changed.cfg");
}

TEST_F(FrameTest, SetCfgTakesOnlyAConfigurationTaggedFile) {
  std::string text = dir_ + "/plain.cfg";
  { std::ofstream(text) << "not a tagged file at all\n"; }
  std::string tagged = dir_ + "/user.cfg";
  taggedFile(tagged, 'C');
  std::string otherType = dir_ + "/doc.das";
  taggedFile(otherType, 'W');
  std::string before = QEL_GetCFGFilename();
  EXPECT_EQ(QEL_SetCFGFilename(text.c_str()), -1);
  EXPECT_EQ(std::string(QEL_GetCFGFilename()), before);
  EXPECT_EQ(QEL_SetCFGFilename(otherType.c_str()), -1);
  EXPECT_EQ(QEL_SetCFGFilename((dir_ + "/missing.cfg").c_str()), -1);
  EXPECT_EQ(std::string(QEL_GetCFGFilename()), before);
  EXPECT_EQ(QEL_SetCFGFilename(tagged.c_str()), 0);
  EXPECT_EQ(std::string(QEL_GetCFGFilename()), tagged);
}

// The default log lies in the user's configuration folder (the Windows
// directory), not in the program's own folder.
TEST_F(FrameTest, LogNameFromSetterProfileOrDefault) {
  EXPECT_EQ(std::string(QEL_GetLOGFilename()), windows_ + "/TARVEX.LOG");
  qel_ResetFrame();
  profile("LOG Filename", "/var/tmp/x.log");
  EXPECT_STREQ(QEL_GetLOGFilename(), "/var/tmp/x.log");
  QEL_SetLOGFilename("mine.log");
  EXPECT_STREQ(QEL_GetLOGFilename(), "mine.log");
  // A name longer than a slot is cut to the slot.
  std::string longName(1000, 'n');
  QEL_SetLOGFilename(longName.c_str());
  EXPECT_EQ(std::string(QEL_GetLOGFilename()), std::string(QEL_PATH_SIZE - 1, 'n'));
}
