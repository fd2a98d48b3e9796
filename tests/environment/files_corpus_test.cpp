// File utilities and streams on the shared corpus of real files: enumeration
// by masks against the C++ library's own directory listing, whole-file reads
// and buffered byte-by-byte reads against std::ifstream. Skipped when the
// corpus is absent.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "files_fixture.h"
#include "owners.h"
#include "reset_all.h"

namespace fs = std::filesystem;

namespace {

using tarvex::test::StreamOwner;

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int addName(FileSpec* file, FileStat* status, void* context) {
  static_cast<std::set<std::string>*>(context)->insert(file->name);
  (void)status;
  return 0;
}

class FilesCorpus : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    if (!fs::is_directory(tarvex::test::corpusRoot())) GTEST_SKIP() << "corpus absent: " << tarvex::test::corpusRoot();
  }
};

TEST_F(FilesCorpus, EnumerationMatchesDirectoryListing) {
  int folders = 0;
  for (const auto& folder : fs::directory_iterator(tarvex::test::corpusRoot())) {
    if (!folder.is_directory()) continue;
    ++folders;
    // Extensions present in the folder, each asked for in upper case: the
    // match ignores case as on the system the documents come from.
    std::set<std::string> exts, expected;
    for (const auto& e : fs::directory_iterator(folder.path())) {
      if (!e.is_regular_file()) continue;
      std::string ext = lower(e.path().extension().string());
      if (ext.size() > 1) exts.insert(ext.substr(1));
    }
    std::string masks;
    for (const auto& ext : exts) {
      std::string up = ext;
      for (auto& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
      masks += folder.path().string() + "\\*." + up + ";";
      for (const auto& e : fs::directory_iterator(folder.path())) {
        if (lower(e.path().extension().string()) == "." + ext) expected.insert(e.path().filename().string());
      }
    }
    if (masks.empty()) continue;
    std::set<std::string> found;
    EXPECT_EQ(FLR_EnumFileList(masks.c_str(), addName, 0, &found), 0);
    EXPECT_EQ(found, expected) << folder.path();
  }
  EXPECT_GT(folders, 0);
}

TEST_F(FilesCorpus, ReadsMatchTheFileBytes) {
  int files = 0;
  for (const auto& folder : fs::directory_iterator(tarvex::test::corpusRoot())) {
    if (!folder.is_directory()) continue;
    for (const auto& e : fs::directory_iterator(folder.path())) {
      if (!e.is_regular_file() || e.file_size() == 0 || e.file_size() > 4000000) continue;
      if (++files > 60) return;
      std::string want = contents(e.path());
      FileSpec spec{};
      ASSERT_EQ(flr_PathToFileSpec(e.path().c_str(), &spec), 0);
      void* block = nullptr;
      uint32_t length = 0;
      ASSERT_EQ(FLR_ReadFile(&spec, &block, &length), 0) << e.path();
      EXPECT_EQ(std::string(static_cast<char*>(block), length), want) << e.path();
      RMM_Free(block);

      // Byte by byte through the read buffer, with an unget now and then.
      StreamOwner s;
      ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, s.out()), 0);
      FLR_Buffer(s);
      std::string got;
      got.reserve(want.size());
      for (int32_t b; (b = flr_GetByte(s)) >= 0;) {
        got.push_back(char(b));
        if (got.size() % 997 == 0) {
          ASSERT_EQ(flr_BufferUnget(s, 1), 0);
          ASSERT_EQ(flr_GetByte(s), b);
        }
      }
      EXPECT_EQ(got, want) << e.path();
      FileStat st{};
      ASSERT_EQ(FLR_Stat(s, &st), 0);
      EXPECT_EQ(st.size, uint32_t(want.size()));
      s.reset();
    }
  }
}

}  // namespace
