// Shared set-up of the file and stream tests: a private temporary directory
// (also the current directory, where the log lands), fresh message state and
// fresh file-name state, and small helpers to make and read files.
#ifndef TARVEX_TEST_FILES_FIXTURE_H
#define TARVEX_TEST_FILES_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

class FilesTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    cwd_.emplace(dir_);
    user_.emplace(dir_);
    msg_ResetState();
    flr_ResetFileNames();
  }

  void TearDown() override {
    msg_ResetState();
    user_.reset();
    cwd_.reset();
  }

  // Starts the log in the test directory (the user's configuration folder):
  // records go to TARVEX.LOG there.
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
    tarvex::test::writeFile(path(name), bytes);
  }
  static std::string readFile(const std::string& name) { return tarvex::test::readFile(name); }
  static bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
  }

  tarvex::test::TempDir tmp_{"tarvex-files"};
  const std::string dir_ = tmp_.path();
  std::optional<tarvex::test::CurrentDir> cwd_;
  std::optional<tarvex::test::UserFolder> user_;  // the log lies there
};

#endif
