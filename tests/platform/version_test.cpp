// File version records: files made by objcopy, our own libraries (whose
// section objcopy dumps), and files that carry none or a broken one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarvex_test.h"
#include "tarvexplat/version.h"
#include "version_file.h"

namespace {

using tarvex::test::makeVersionFile;
using tarvex::test::readFile;
using tarvex::test::TempDir;
using tarvex::test::versionRecord;
using tarvex::test::writeFile;

// The decoded record of a file, or false when it has none.
bool fixedInfo(const std::string& path, VS_FIXEDFILEINFO& info, bool* present = nullptr) {
  // Starts at a value other than 0, so the check below shows that the call itself cleared it.
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  // Presence depends on the size alone and is set before anything is decoded, so a caller can tell
  // a broken record from none.
  if (present != nullptr) *present = size != 0;
  if (size == 0) return false;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfo(path.c_str(), handle, size, block.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), "\\", &value, &length)) return false;
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  // The value points into the block, which is freed on return, so the record is copied out.
  std::memcpy(&info, value, sizeof info);
  return true;
}

TEST(VersionRecords, FileMadeByObjcopy) {
  TARVEX_REQUIRE_TOOL("/usr/bin/objcopy");
  TempDir dir;
  const std::string path = dir.path() + "/a.dll";
  ASSERT_TRUE(makeVersionFile(path, versionRecord(1, 2, 3, 4), 5120));
  VS_FIXEDFILEINFO info{};
  ASSERT_TRUE(fixedInfo(path, info));
  EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
  // Each half packs two numbers of 16 bits, the first in the high word: 1 and 2 give 0x00010002, 3
  // and 4 give 0x00030004.
  EXPECT_EQ(info.dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(info.dwFileVersionLS, 0x00030004u);
  // A name with '\' separators finds the same file.
  std::string windows = path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  EXPECT_TRUE(fixedInfo(windows, info));
}

TEST(VersionRecords, BrokenRecordIsPresentButNotReadable) {
  TARVEX_REQUIRE_TOOL("/usr/bin/objcopy");
  TempDir dir;
  struct Case {
    const char* what;
    std::string record;
  };
  // The first record has its full length but another signature; the second keeps 20 bytes, fewer
  // than the 52 of a VS_FIXEDFILEINFO.
  const Case cases[] = {{"wrong signature", versionRecord(1, 2, 3, 4, 0x12345678u)},
                        {"too short", versionRecord(1, 2, 3, 4).substr(0, 20)}};
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/broken.dll";
    ASSERT_TRUE(makeVersionFile(path, c.record)) << c.what;
    VS_FIXEDFILEINFO info{};
    bool present = false;
    // Both answers matter together: the size call still reports a record, while reading it fails.
    EXPECT_FALSE(fixedInfo(path, info, &present)) << c.what;
    EXPECT_TRUE(present) << c.what;
  }
}

TEST(VersionRecords, FilesWithoutRecord) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.path() + "/text.txt", "no version here\n"));
  ASSERT_TRUE(writeFile(dir.path() + "/empty.dll", ""));
  // The start of a 64-bit little-endian ELF file followed by zeros, so it passes for ELF but names
  // no sections. The literal is split after \x7F because the E would otherwise be read as another
  // hex digit.
  ASSERT_TRUE(writeFile(dir.path() + "/elfhead.so", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(80, '\0')));
  // The empty name leaves the path of the folder itself, so a directory is asked as well as a
  // missing file.
  for (const std::string name : {"text.txt", "empty.dll", "elfhead.so", "missing.dll", ""}) {
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSize((dir.path() + "/" + name).c_str(), &handle), 0u) << name;
  }
  EXPECT_EQ(GetFileVersionInfoSize(nullptr, nullptr), 0u);
  unsigned char block[128] = {};
  EXPECT_FALSE(GetFileVersionInfo((dir.path() + "/text.txt").c_str(), 0, sizeof block, block));
  // Pointer and length start with values that are not null or 0, so the checks show that a failed
  // query clears them.
  void* value = &block;
  UINT length = 9;
  EXPECT_FALSE(VerQueryValue(block, "\\", &value, &length));
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(length, 0u);
}

// Every cut of a good file, and every byte of its headers set to 0xFF in
// turn, answers without reading outside the file.
TEST(VersionRecords, CutAndDamagedFiles) {
  TARVEX_REQUIRE_TOOL("/usr/bin/objcopy");
  TempDir dir;
  const std::string good = dir.path() + "/good.dll";
  ASSERT_TRUE(makeVersionFile(good, versionRecord(9, 8, 7, 6)));
  const std::string bytes = readFile(good);
  // The second loop damages the first 64 bytes, the size of a 64-bit ELF header, so the file must
  // be longer than that.
  ASSERT_GT(bytes.size(), 64u);
  const std::string path = dir.path() + "/cut.dll";
  // Starts with the empty file and stops one byte short of the whole.
  for (size_t n = 0; n < bytes.size(); ++n) {
    ASSERT_TRUE(writeFile(path, bytes.substr(0, n)));
    VS_FIXEDFILEINFO info{};
    // A cut may still leave a readable record, so success is allowed, but then the version must be
    // the right one: 9 and 8 give 0x00090008.
    if (fixedInfo(path, info)) EXPECT_EQ(info.dwFileVersionMS, 0x00090008u);
  }
  for (size_t i = 0; i < 64; ++i) {
    std::string damaged = bytes;
    damaged[i] = '\xFF';
    ASSERT_TRUE(writeFile(path, damaged));
    VS_FIXEDFILEINFO info{};
    // The result is ignored because not every header byte matters to the reader; the call only has
    // to return, with the helper's own checks holding.
    fixedInfo(path, info);
  }
}

// Our libraries carry their record: the section objcopy dumps from the
// library decodes to what the platform reads from it.
TEST(VersionRecords, OurLibrariesCarryTheirVersion) {
  TARVEX_REQUIRE_TOOL("/usr/bin/objcopy");
  TempDir dir;
  for (const char* name : {"libtarvex22.so", "libtarvex04.so", "libtarvex23.so"}) {
    const std::string library = std::string(TARVEX_BINARY_DIR) + "/" + name;
    const std::string dumped = dir.path() + "/section.bin";
    // An output file is named because objcopy without one rewrites its input, here the built
    // library.
    ASSERT_EQ(tarvex::test::runTool({"/usr/bin/objcopy", "--dump-section", ".tarvex.version=" + dumped, library,
                                     dir.path() + "/copy.so"})
                  .status,
              0)
        << name;
    const std::string section = readFile(dumped);
    VS_FIXEDFILEINFO expected{};
    // The expected record comes from the dumped bytes, without the platform's search through the
    // library, so an error in finding the section shows as a difference.
    ASSERT_TRUE(plat_DecodeVersionRecord(section.data(), section.size(), &expected)) << name;
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(fixedInfo(library, info)) << name;
    EXPECT_EQ(info.dwFileVersionMS, expected.dwFileVersionMS) << name;
    EXPECT_EQ(info.dwFileVersionLS, expected.dwFileVersionLS) << name;
    // Two empty records would also be equal, so the version must not be 0.
    EXPECT_NE(info.dwFileVersionMS, 0u) << name;
  }
}

}  // namespace
