// Shared set-up of the message tests: a private temporary directory as the
// current directory, local time in UTC, a virtual clock at a known time, and
// fresh message and window state.
#ifndef TARVEX_TEST_MESSAGES_FIXTURE_H
#define TARVEX_TEST_MESSAGES_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tarvex22.h"
#include "tarvexplat.h"

class MessagesTest : public ::testing::Test {
 protected:
  // Wed Jan 02 02:03:55 1980 UTC.
  static constexpr time_t kNow = 315626635;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-msg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("TZ", "UTC", 1);
    tzset();
    plat_ResetWindows();
    plat_UseVirtualClock(1, 1000, kNow);
    msg_ResetState();
  }

  void TearDown() override {
    msg_ResetState();
    plat_CheckScripts();
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
    if (chdir(oldDir_) != 0) ADD_FAILURE() << "cannot go back";
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
  }
  static std::string pid() { return std::to_string(GetCurrentProcessId()); }

  std::string dir_;
  char oldDir_[4096] = {};
};

#endif
