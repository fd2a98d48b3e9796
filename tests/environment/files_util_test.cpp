// File utilities: testing files and directories, unique names, enumerating by
// mask lists, deleting, renaming, copying, reading and writing whole files.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "tarvex02.h"
#include "owners.h"

namespace {

using tarvex::test::StreamOwner;

TEST_F(FilesTest, ExistsWritableAndIsDir) {
  writeBytes("there.tif", "abc");
  FileSpec there = spec("there.tif"), missing = spec("missing.tif");
  EXPECT_EQ(FLR_FileExists(&there), 1);
  EXPECT_EQ(FLR_FileExists(&missing), 0);
  FileSpec empty = spec("");
  EXPECT_EQ(FLR_FileExists(&empty), 0);
  EXPECT_EQ(FLR_FileExists(nullptr), 0);

  EXPECT_EQ(FLR_FileWriteAble(&there), 1);
  // The test of a missing file does not create it.
  EXPECT_EQ(FLR_FileWriteAble(&missing), 1);
  EXPECT_FALSE(exists(path("missing.tif")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  // A read-only file and a file in a missing directory are not writable.
  ASSERT_EQ(chmod(path("there.tif").c_str(), 0444), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(FLR_FileWriteAble(&there), 0);
  }
  FileSpec nodir = specIn(dir_ + "/nodir", "x.tif");
  EXPECT_EQ(FLR_FileWriteAble(&nodir), 0);
  EXPECT_FALSE(exists(path("nodir")));

  EXPECT_EQ(FLR_IsDir(dir_.c_str()), 1);
  EXPECT_EQ(FLR_IsDir(path("there.tif").c_str()), 0);
  EXPECT_EQ(FLR_IsDir(path("nodir").c_str()), 0);
  EXPECT_EQ(FLR_IsDir(""), 0);
  FileSpec asFile = specIn("/", dir_.substr(1));
  EXPECT_EQ(FLR_FileExists(&asFile), 0);  // a directory is not a file
}

TEST_F(FilesTest, UniqueNamesCountUpFromZero) {
  // Automatic names are off without preferences: "ohne Titel" and the counter.
  writeBytes("ohne Titel0", "");
  writeBytes("ohne Titel1", "");
  FileSpec s = spec("");
  ASSERT_EQ(FLR_GetUniqueFname(&s, "tif"), 0);
  EXPECT_STREQ(s.name, "ohne Titel2");
  EXPECT_EQ(flr_GetUniqueCounter(), 3u);  // raised for every candidate
  ASSERT_EQ(FLR_GetUniqueFname(&s, "tif"), 0);
  EXPECT_STREQ(s.name, "ohne Titel3");
  flr_ResetFileNames();
  ASSERT_EQ(FLR_GetUniqueFname(&s, nullptr), 0);
  EXPECT_STREQ(s.name, "ohne Titel2");
}

TEST_F(FilesTest, AutomaticUniqueNamesAreHexadecimal) {
  // The File preferences switch to names made of the hexadecimal counter.
  plat_SetWindowsDirectory(dir_.c_str());
  auto* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(prefs, nullptr);
  prefs->createAutomaticNames = 1;
  FileSpec s = spec("");
  ASSERT_EQ(FLR_GetUniqueFname(&s, "tif"), 0);
  uint32_t first = flr_GetUniqueCounter() - 1;
  EXPECT_NE(first, 0xFFFFFFFFu);  // the counter was seeded
  char want[32];
  std::snprintf(want, sizeof want, "%08x.tif", first);
  EXPECT_STREQ(s.name, want);
  // An extension with its dot is appended as it is; a taken name is skipped.
  std::snprintf(want, sizeof want, "%08x.cal", first + 1);
  writeBytes(want, "");
  ASSERT_EQ(FLR_GetUniqueFname(&s, ".cal"), 0);
  std::snprintf(want, sizeof want, "%08x.cal", first + 2);
  EXPECT_STREQ(s.name, want);
  prefs->createAutomaticNames = 0;
  plat_SetWindowsDirectory(nullptr);
}

struct Found {
  std::vector<std::string> names;
  std::vector<std::string> dirs;
  std::vector<FileStat> stats;
  size_t stopAfter = 0;
};

int collect(FileSpec* file, FileStat* status, void* context) {
  auto* found = static_cast<Found*>(context);
  found->names.push_back(file->name);
  found->dirs.push_back(file->directory);
  found->stats.push_back(*status);
  EXPECT_EQ(file->volume, 0);
  return found->stopAfter && found->names.size() >= found->stopAfter ? 42 : 0;
}

TEST_F(FilesTest, EnumFileListWalksEveryMask) {
  writeBytes("a.tif", std::string(1234, 'x'));
  writeBytes("B.TIF", "yy");
  writeBytes("c.cal", "z");
  writeBytes("d.txt", "");
  std::string masks = dir_ + "\\*.tif;;" + dir_ + "/*.cal;" + dir_ + "/none*.x";
  Found found;
  EXPECT_EQ(FLR_EnumFileList(masks.c_str(), collect, 0, &found), 0);
  std::multiset<std::string> names(found.names.begin(), found.names.end());
  EXPECT_EQ(names, (std::multiset<std::string>{"a.tif", "B.TIF", "c.cal"}));
  for (const auto& d : found.dirs) EXPECT_EQ(d, dir_);
  for (size_t i = 0; i < found.names.size(); ++i) {
    const FileStat& st = found.stats[i];
    EXPECT_EQ(st.reserved, 0u);
    EXPECT_EQ(st.size, found.names[i] == "a.tif" ? 1234u : found.names[i] == "B.TIF" ? 2u : 1u);
    EXPECT_NE(st.writeTime >> 16, 0u);  // an MS-DOS date
    for (uint8_t z : st.zero) EXPECT_EQ(z, 0);
  }
  // A nonzero callback result stops everything and is returned.
  Found first;
  first.stopAfter = 1;
  EXPECT_EQ(FLR_EnumFileList(masks.c_str(), collect, 0, &first), 42);
  EXPECT_EQ(first.names.size(), 1u);
}

TEST_F(FilesTest, TempPathEndsInSeparator) {
  const char* temp = FLR_GetTempPath();
  ASSERT_NE(temp, nullptr);
  std::string t(temp);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '/');
  EXPECT_EQ(FLR_IsDir(temp), 1);
}

TEST_F(FilesTest, DeleteAndRenameReportFailure) {
  writeBytes("from.tif", "data");
  writeBytes("kept.tif", "old");
  FileSpec from = spec("from.tif"), to = spec("to.tif"), kept = spec("kept.tif");
  EXPECT_EQ(FLR_Rename(&from, &to), 0);
  EXPECT_EQ(readFile(path("to.tif")), "data");
  EXPECT_FALSE(exists(path("from.tif")));
  // A missing source fails instead of answering success.
  EXPECT_EQ(FLR_Rename(&from, &kept), -1);
  // An existing target is not replaced.
  EXPECT_EQ(FLR_Rename(&to, &kept), -1);
  EXPECT_EQ(readFile(path("kept.tif")), "old");
  EXPECT_EQ(readFile(path("to.tif")), "data");

  EXPECT_EQ(FLR_DeleteFile(&to), 0);
  EXPECT_FALSE(exists(path("to.tif")));
  EXPECT_EQ(FLR_DeleteFile(&to), -1);
}

TEST_F(FilesTest, ReadFileWholeAndEmpty) {
  writeBytes("data.bin", std::string("\x01\x02\x00\x03", 4));
  FileSpec s = spec("data.bin");
  void* block = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(FLR_ReadFile(&s, &block, &length), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 4u);
  const auto* bytes = static_cast<const uint8_t*>(block);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 3);
  for (int i = 4; i < 9; ++i) EXPECT_EQ(bytes[i], 0);  // length + 5 zeroed bytes
  RMM_Free(block);

  writeBytes("empty.bin", "");
  FileSpec e = spec("empty.bin"), m = spec("missing.bin");
  block = reinterpret_cast<void*>(1);
  length = 7;
  EXPECT_EQ(FLR_ReadFile(&e, &block, &length), -1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(FLR_ReadFile(&m, &block, &length), -1);
}

TEST_F(FilesTest, WriteFileReplacesContent) {
  FileSpec s = spec("out.bin");
  ASSERT_EQ(FLR_WriteFile(&s, "hello", 5), 0);
  EXPECT_EQ(readFile(path("out.bin")), "hello");
  ASSERT_EQ(FLR_WriteFile(&s, "hi", 2), 0);
  EXPECT_EQ(readFile(path("out.bin")), "hi");
  FileSpec nodir = specIn(dir_ + "/nodir", "x.bin");
  EXPECT_EQ(FLR_WriteFile(&nodir, "x", 1), -1);
  // A read-only target is refused and stays as it was.
  ASSERT_EQ(chmod(path("out.bin").c_str(), 0444), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(FLR_WriteFile(&s, "new", 3), -1);
    EXPECT_EQ(readFile(path("out.bin")), "hi");
  }
}

// Copies through memory streams of the given size.
std::string copyThrough(const std::string& data, int32_t length, int* result) {
  StreamOwner src;
  StreamOwner dst;
  EXPECT_EQ(FLR_OpenMemory(data.data(), FLR_MODE_READWRITE, uint32_t(data.size()), src.out()), 0);
  EXPECT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, dst.out()), 0);
  *result = FLR_FileCopy(dst, src, length);
  int32_t size = FLR_Seek(dst, 0, FLR_SEEK_END);
  std::string out(size_t(std::max(size, 0)), '\0');
  FLR_Seek(dst, 0, FLR_SEEK_SET);
  if (size > 0) FLR_HugeRead(dst, out.data(), uint32_t(size));
  src.reset();
  dst.reset();
  return out;
}

TEST_F(FilesTest, FileCopyLengths) {
  std::string data(8192, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  int result = 1;
  EXPECT_EQ(copyThrough(data, -1, &result), data);  // a second, empty block ends it
  EXPECT_EQ(result, 0);
  std::string big(20000, 'q');
  EXPECT_EQ(copyThrough(big, -1, &result), big);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(copyThrough(big, 10000, &result), big.substr(0, 10000));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(copyThrough(big, 0, &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(copyThrough(big, -5, &result), "");
  EXPECT_EQ(result, 0);
  // Asking for more than the source holds is a short read.
  copyThrough("abc", 10, &result);
  EXPECT_EQ(result, -1);
}

TEST_F(FilesTest, FileCopyBetweenFilesAgainstCmp) {
  std::string data(50000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131) ^ (i >> 8));
  writeBytes("src.bin", data);
  FileSpec a = spec("src.bin"), b = spec("dst.bin");
  StreamOwner src;
  StreamOwner dst;
  ASSERT_EQ(FLR_OpenFile(&a, FLR_MODE_READ, src.out()), 0);
  ASSERT_EQ(FLR_OpenFile(&b, FLR_MODE_WRITE, dst.out()), 0);
  EXPECT_EQ(FLR_FileCopy(dst, src, -1), 0);
  src.reset();
  dst.reset();
  // cmp is the independent judge of the copy.
  const char* argv[] = {"/usr/bin/cmp", "-s", "src.bin", "dst.bin", nullptr};
  int exitCode = -1;
  EXPECT_EQ(plat_Spawn(argv, 1, 120000, &exitCode), 0);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(readFile(path("dst.bin")), data);
}

}  // namespace
