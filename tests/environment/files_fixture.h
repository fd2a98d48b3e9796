// Shared set-up of the file and stream tests: a private temporary directory
// (also the current directory, where the log lands), fresh message state and
// fresh file-name state, and small helpers to make and read files.
#ifndef TARVEX_TEST_FILES_FIXTURE_H
#define TARVEX_TEST_FILES_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvex-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    msg_ResetState();
    flr_ResetFileNames();
  }

  void TearDown() override {
    msg_ResetState();
    if (chdir(oldDir_) != 0) ADD_FAILURE() << "cannot go back";
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the log in the test directory: records go to TARVEX.LOG there.
  void startLog() { ASSERT_EQ(MSG_Login("start.log", MSG_MODE_LOG | MSG_MODE_SOURCE), 0); }
  std::string logText() const { return readFile(dir_ + "/TARVEX.LOG"); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  FileSpec spec(const std::string& name) const { return specIn(dir_, name); }
  static FileSpec specIn(const std::string& dir, const std::string& name) {
    FileSpec s{};
    std::snprintf(s.directory, sizeof s.directory, "%s", dir.c_str());
    std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
    return s;
  }
  void writeBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
  }
  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
  }

  std::string dir_;
  char oldDir_[4096] = {};
};

#endif
