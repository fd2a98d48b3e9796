// Shared set-up of the tagged-file, text and system-helper tests: a private
// temporary directory (also the current directory, where the log lands),
// fresh message, window and helper state, and streams on memory and files.
#ifndef TARVEX_TEST_TEXT_FIXTURE_H
#define TARVEX_TEST_TEXT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

class TextTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    cwd_.emplace(dir_);
    msg_ResetState();
    plat_ResetTestHooks();
    user_.emplace(dir_);
    qel_ResetSystemHelpers();
  }

  void TearDown() override {
    for (Stream* s : open_) FLR_Close(s);
    plat_ResetTestHooks();
    msg_ResetState();
    user_.reset();
    cwd_.reset();
  }

  // A memory stream holding the bytes, positioned at the start; closed at
  // the end of the test.
  Stream* memory(const std::string& bytes = {}) {
    Stream* s = nullptr;
    EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READWRITE,
                             static_cast<uint32_t>(bytes.size()), &s), 0);
    if (s) open_.push_back(s);
    return s;
  }

  // A file stream in the test directory; closed at the end of the test
  // unless the test closes it (then it calls forget).
  Stream* file(const std::string& name, StreamOpenMode mode) {
    FileSpec spec = specOf(name);
    Stream* s = nullptr;
    if (FLR_OpenFile(&spec, mode, &s) != 0) return nullptr;
    open_.push_back(s);
    return s;
  }
  void close(Stream* s) {
    std::erase(open_, s);
    FLR_Close(s);
  }

  FileSpec specOf(const std::string& name) const {
    FileSpec spec{};
    std::snprintf(spec.directory, sizeof spec.directory, "%s", dir_.c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
    return spec;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Everything the stream holds, read from its start.
  static std::string contents(Stream* s) {
    std::string out;
    if (FLR_Seek(s, 0, FLR_SEEK_SET) < 0) return out;
    char block[4096];
    for (;;) {
      int32_t n = FLR_Read(s, block, sizeof block);
      if (n <= 0) break;
      out.append(block, static_cast<size_t>(n));
    }
    return out;
  }

  void writeFile(const std::string& name, const std::string& bytes) const {
    tarvex::test::writeFile(path(name), bytes);
  }
  static std::string readFile(const std::string& name) { return tarvex::test::readFile(name); }

  // The text of the newest message box ("" when none was shown).
  static std::string lastBox() {
    const char* text = plat_LastMessageBoxText(0);
    return text ? text : "";
  }

  tarvex::test::TempDir tmp_{"tarvex-text"};
  const std::string dir_ = tmp_.path();
  std::optional<tarvex::test::CurrentDir> cwd_;
  std::optional<tarvex::test::UserFolder> user_;  // the log lies there
  std::vector<Stream*> open_;
};

#endif
