// Shared set-up of the message tests: a private temporary directory as the
// user's configuration folder (where the log lies) and the current
// directory, local time in UTC, a virtual clock at a known time, and fresh
// message and window state.
#ifndef TARVEX_TEST_MESSAGES_FIXTURE_H
#define TARVEX_TEST_MESSAGES_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

class MessagesTest : public tarvex::test::ProcessTest {
 protected:
  // Wed Jan 02 02:03:55 1980 UTC.
  static constexpr time_t kNow = 315626635;

  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    cwd_.emplace(dir_);
    user_.emplace(dir_);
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
    user_.reset();
    cwd_.reset();
  }

  static std::string readFile(const std::string& name) { return tarvex::test::readFile(name); }
  static bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
  }
  static std::string pid() { return std::to_string(GetCurrentProcessId()); }

  tarvex::test::TempDir tmp_{"tarvex-msg"};
  const std::string dir_ = tmp_.path();
  std::optional<tarvex::test::CurrentDir> cwd_;
  std::optional<tarvex::test::UserFolder> user_;
};

#endif
