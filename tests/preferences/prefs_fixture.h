// Shared set-up of the preference tests: a private temporary directory as
// the current directory, the Windows and system directories and the
// initialisation file inside it, fresh message, frame, preference and object
// state; helpers to read the log and the initialisation file and to run
// independent INI tools from an argv array.
#ifndef TARVEX_TEST_PREFS_FIXTURE_H
#define TARVEX_TEST_PREFS_FIXTURE_H

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

extern char** environ;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvex-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    plat_SetWindowsDirectory(dir_.c_str());
    plat_SetSystemDirectory(dir_.c_str());
    plat_ProfileFlush();
    msg_ResetState();
    qel_ResetFrame();
    cfg_ResetState();
    ini_ = dir_ + "/TARVEX.INI";
    QEL_SetINIFilename(ini_.c_str());
    ASSERT_EQ(MSG_Login("start.log", MSG_MODE_LOG), 0);
  }

  void TearDown() override {
    cfg_ResetState();
    msg_ResetState();
    qel_ResetFrame();
    plat_SetWindowsDirectory(nullptr);
    plat_SetSystemDirectory(nullptr);
    plat_ProfileFlush();
    if (chdir(oldDir_) != 0) ADD_FAILURE() << "cannot go back";
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
  }
  std::string log() const { return readFile(dir_ + "/TARVEX.LOG"); }
  std::string ini() const { return readFile(ini_); }
  void setIni(const std::string& text) {
    writeFile(ini_, text);
    plat_ProfileFlush();
  }
  // A key's value as the platform's profile reader gives it.
  std::string value(const char* section, const char* key) const {
    char buf[512] = {};
    GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, ini_.c_str());
    return buf;
  }

  static bool haveProgram(const char* name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    std::stringstream ss(path);
    std::string d;
    while (std::getline(ss, d, ':'))
      if (access((d + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
  }

  // Runs a program from an argv array, with the file input (if given) as its
  // standard input; answers its standard output, or "<failed>" when it could
  // not run or ended with a nonzero status.
  std::string run(const std::vector<std::string>& args, const std::string& input = "") const {
    std::string out = dir_ + "/tool.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return "<failed>";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "<failed>";
    std::string text = readFile(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  std::string dir_;
  std::string ini_;
  char oldDir_[4096] = {};
};

#endif
