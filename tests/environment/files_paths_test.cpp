// File names: splitting, joining, comparing, lists of directories, masks and
// extensions, FileSpec records from stored Windows paths, and the
// case-insensitive match of stored names on the host file system.
#include <string>

#include "files_fixture.h"

namespace {

struct SplitCase {
  const char* path;
  const char* directory;
  const char* name;
};

TEST(FilesPaths, SplitPathCases) {
  const SplitCase cases[] = {
      {"x.tif", "", "x.tif"},
      {"C:\\a\\b.tif", "C:/a", "b.tif"},
      {"C:\\", "C:", ""},
      {"", "", ""},
      {"/tmp/dir/x.cal", "/tmp/dir", "x.cal"},
      {"/x.tif", "/", "x.tif"},
      {"a\\b/c\\d.tif", "a/b/c", "d.tif"},
      {"dir/", "dir", ""},
  };
  for (const auto& c : cases) {
    char dir[FLR_DIR_SIZE] = "junk", name[FLR_NAME_SIZE] = "junk";
    EXPECT_EQ(FLR_SplitPath(c.path, dir, name), 0) << c.path;
    EXPECT_STREQ(dir, c.directory) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST(FilesPaths, SplitPathNullAndOverlong) {
  char dir[FLR_DIR_SIZE], name[FLR_NAME_SIZE];
  EXPECT_EQ(FLR_SplitPath(nullptr, dir, name), -1);
  EXPECT_EQ(FLR_SplitPath("a/b.tif", nullptr, nullptr), 0);
  char only[FLR_NAME_SIZE];
  EXPECT_EQ(FLR_SplitPath("a/b.tif", nullptr, only), 0);
  EXPECT_STREQ(only, "b.tif");
  // A name of 257 bytes does not fit the 257-byte field (terminator): refused, not cut.
  std::string longName(257, 'n');
  EXPECT_EQ(FLR_SplitPath(("d/" + longName).c_str(), dir, name), -1);
  EXPECT_STREQ(dir, "");
  EXPECT_STREQ(name, "");
  std::string fits(256, 'n');
  EXPECT_EQ(FLR_SplitPath(("d/" + fits).c_str(), dir, name), 0);
  EXPECT_EQ(std::string(name), fits);
}

TEST(FilesPaths, FullFileNameCases) {
  const SplitCase cases[] = {
      {"C:/a.tif", "C:\\", "a.tif"},
      {"C:/dir/a.tif", "C:\\dir", "a.tif"},
      {"a.tif", "", "a.tif"},
      {"/tmp/a.tif", "/tmp/", "a.tif"},
      {"/a.tif", "/", "a.tif"},
  };
  for (const auto& c : cases) {
    char out[FLR_FULLNAME_SIZE] = "junk";
    EXPECT_EQ(FLR_FullFileName(out, c.directory, c.name), 0);
    EXPECT_STREQ(out, c.path) << c.directory << " + " << c.name;
  }
  char out[FLR_FULLNAME_SIZE];
  EXPECT_EQ(FLR_FullFileName(out, nullptr, "x"), 0);
  EXPECT_STREQ(out, "x");
}

TEST_F(FilesTest, FullFileNameWithoutNameLogs2440) {
  startLog();
  char out[FLR_FULLNAME_SIZE] = "junk";
  EXPECT_EQ(FLR_FullFileName(out, "C:\\dir", ""), FLR_ERR_NONAME);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FLR_FullFileName(out, "dir", nullptr), FLR_ERR_NONAME);
  std::string log = logText();
  EXPECT_NE(log.find("Routine 4294967295 -- flrutil #458"), std::string::npos) << log;
  EXPECT_NE(log.find("Nachricht ist 'Kein Dateiname angegeben.'"), std::string::npos) << log;
}

TEST(FilesPaths, PathCmp) {
  EXPECT_EQ(FLR_PathCmp("C:\\Dir\\", "c:\\dir", 0, 0), 1);
  EXPECT_EQ(FLR_PathCmp("c:\\dir", "C:\\Dir\\", 0, 0), 1);
  EXPECT_EQ(FLR_PathCmp("C:/Dir", "c:\\dir", 1, 2), 1);  // volumes are not used
  EXPECT_EQ(FLR_PathCmp("C:\\Dir", "C:\\Dirk", 0, 0), 0);
  // Only a trailing separator may differ: a longer name or a subdirectory
  // is another directory.
  EXPECT_EQ(FLR_PathCmp("C:\\Dir\\", "C:\\Dirk", 0, 0), 0);
  EXPECT_EQ(FLR_PathCmp("C:\\Dirk", "C:\\Dir\\", 0, 0), 0);
  EXPECT_EQ(FLR_PathCmp("C:\\", "C:\\sub", 0, 0), 0);
  EXPECT_EQ(FLR_PathCmp("C:\\", "c:", 0, 0), 1);
  EXPECT_EQ(FLR_PathCmp("C:/Dir/", "c:\\DIR\\", 0, 0), 1);
  EXPECT_EQ(FLR_PathCmp("", "", 0, 0), 1);
  EXPECT_EQ(FLR_PathCmp("a", nullptr, 0, 0), 0);
}

TEST(FilesPaths, CountListItems) {
  EXPECT_EQ(FLR_CountListItems("a;b;c"), 3);
  EXPECT_EQ(FLR_CountListItems("a;b;"), 2);
  EXPECT_EQ(FLR_CountListItems("a;;c"), 1);  // an empty item ends the list
  EXPECT_EQ(FLR_CountListItems(""), 0);
  EXPECT_EQ(FLR_CountListItems(nullptr), 0);
}

TEST(FilesPaths, CombinePathsAndExts) {
  char* list = FLR_CombinePathsAndExts("C:\\img", "tif;cal");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "C:/img/*.tif;C:/img/*.cal;");
  RMM_Free(list);
  list = FLR_CombinePathsAndExts("a;b\\", "tif;cal;");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "a/*.tif;a/*.cal;b/*.tif;b/*.cal;");
  RMM_Free(list);
  // Without a directory the result is a copy of the extension list.
  list = FLR_CombinePathsAndExts("", "tif;cal");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "tif;cal");
  RMM_Free(list);
}

TEST(FilesPaths, CombinePathsAndMasks) {
  char* list = FLR_CombinePathsAndMasks("C:\\img;D:\\x\\", "*.tif;a?.cal");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "C:/img/*.tif C:/img/a?.cal D:/x/*.tif D:/x/a?.cal");
  RMM_Free(list);
  // An entry longer than 81 characters is left out rather than cut.
  std::string longDir(90, 'd');
  list = FLR_CombinePathsAndMasks((longDir + ";e").c_str(), "*.tif");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "e/*.tif");
  RMM_Free(list);
}

TEST(FilesPaths, PathToFileSpecDropsDriveIntoVolume) {
  FileSpec s;
  ASSERT_EQ(flr_PathToFileSpec("C:\\img\\Plan.TIF", &s), 0);
  EXPECT_EQ(s.volume, 3);
  EXPECT_STREQ(s.directory, "/img");
  EXPECT_STREQ(s.name, "Plan.TIF");
  ASSERT_EQ(flr_PathToFileSpec("d:x.cal", &s), 0);
  EXPECT_EQ(s.volume, 4);
  EXPECT_STREQ(s.directory, "/");
  EXPECT_STREQ(s.name, "x.cal");
  ASSERT_EQ(flr_PathToFileSpec("rel\\y.cal", &s), 0);
  EXPECT_EQ(s.volume, 0);
  EXPECT_STREQ(s.directory, "rel");
  EXPECT_EQ(flr_PathToFileSpec(nullptr, &s), -1);
}

TEST(FilesPaths, CompareFilenames) {
  FileSpec a{}, b{};
  std::snprintf(a.directory, sizeof a.directory, "C:\\Img\\");
  std::snprintf(a.name, sizeof a.name, "PLAN.tif");
  std::snprintf(b.directory, sizeof b.directory, "c:/img");
  std::snprintf(b.name, sizeof b.name, "plan.TIF");
  EXPECT_EQ(FLR_CompareFilenames(&a, nullptr, &b, nullptr), 1);
  std::snprintf(b.name, sizeof b.name, "plan2.tif");
  EXPECT_EQ(FLR_CompareFilenames(&a, nullptr, &b, nullptr), 0);
  EXPECT_EQ(FLR_CompareFilenames(&a, nullptr, nullptr, nullptr), 0);
  // A side without FileSpec takes the document's file record.
  FileRecord r{};
  std::snprintf(r.directory, sizeof r.directory, "c:\\IMG");
  std::snprintf(r.fileName, sizeof r.fileName, "plan.tif");
  r.volume = 3;
  EXPECT_EQ(FLR_CompareFilenames(&a, nullptr, nullptr, &r), 1);
  EXPECT_EQ(FLR_CompareFilenames(nullptr, &r, nullptr, &r), 1);
  EXPECT_EQ(FLR_CompareFilenames(nullptr, &r, &b, nullptr), 0);
  // A FileSpec wins over the file record given on the same side.
  EXPECT_EQ(FLR_CompareFilenames(&b, &r, &a, nullptr), 0);
  // The same name in the root and in a directory below it are two files.
  std::snprintf(a.directory, sizeof a.directory, "C:\\");
  std::snprintf(b.directory, sizeof b.directory, "C:\\Img");
  std::snprintf(b.name, sizeof b.name, "plan.tif");
  EXPECT_EQ(FLR_CompareFilenames(&a, nullptr, &b, nullptr), 0);
}

TEST(FilesPaths, FnameListToStorageList) {
  EXPECT_EQ(FLR_FnameListToStorageList(nullptr), nullptr);
  const char* names[] = {"C:\\img\\a.tif", "/tmp/b.cal", "c.txt", nullptr};
  void* list = FLR_FnameListToStorageList(names);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(OBJ_ListGetCount(list), 3);
  const char* full[] = {"/img/a.tif", "/tmp/b.cal", "c.txt"};
  for (uint16_t i = 0; i < 3; ++i) {
    void* storage = OBJ_ListGetObject(list, i);
    EXPECT_EQ(flr_GetKind(storage), FLR_KIND_FILE);
    char out[FLR_FULLNAME_SIZE];
    ASSERT_NE(FLR_GetFullFilename(storage, out), nullptr);
    EXPECT_STREQ(out, full[i]);
  }
  EXPECT_EQ(FLR_GetVRefNum(OBJ_ListGetObject(list, 0)), 3);  // drive C
  EXPECT_EQ(FLR_GetVRefNum(OBJ_ListGetObject(list, 1)), 0);
  OBJ_DestroyListAndObjects(list);
  const char* none[] = {nullptr};
  list = FLR_FnameListToStorageList(none);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(OBJ_ListGetCount(list), 0);
  OBJ_DestroyListAndObjects(list);
}

TEST_F(FilesTest, ResolvePathMatchesCaseAndDrive) {
  ASSERT_TRUE(std::filesystem::create_directory(path("Img")));
  writeBytes("Img/Plan.tif", "x");
  char host[FLR_FULLNAME_SIZE];
  // Exact names pass unchanged; a stored name in other case finds the file.
  std::string stored = "C:" + dir_ + "\\IMG\\plan.TIF";
  for (char& c : stored) if (c == '/') c = '\\';
  ASSERT_EQ(flr_ResolvePath(stored.c_str(), host, 0), 0);
  EXPECT_EQ(std::string(host), path("Img/Plan.tif"));
  // With matchCase the name is only converted.
  ASSERT_EQ(flr_ResolvePath(stored.c_str(), host, 1), 0);
  EXPECT_EQ(std::string(host), dir_ + "/IMG/plan.TIF");
  // A missing file keeps its own name under the matched directory.
  ASSERT_EQ(flr_ResolvePath((dir_ + "/img/new.tif").c_str(), host, 0), 0);
  EXPECT_EQ(std::string(host), path("Img/new.tif"));
  // FileExists finds the file under a stored name in other case.
  FileSpec s{};
  ASSERT_EQ(flr_PathToFileSpec(stored.c_str(), &s), 0);
  EXPECT_EQ(FLR_FileExists(&s), 1);
}

TEST_F(FilesTest, ResolvePathPrefersExactName) {
  writeBytes("a.tif", "lower");
  writeBytes("A.tif", "upper");
  char host[FLR_FULLNAME_SIZE];
  ASSERT_EQ(flr_ResolvePath(path("A.tif").c_str(), host, 0), 0);
  EXPECT_EQ(std::string(host), path("A.tif"));
  // Without an exact match the smallest matching name is taken, whatever the directory order.
  ASSERT_EQ(flr_ResolvePath(path("A.TIF").c_str(), host, 0), 0);
  EXPECT_EQ(std::string(host), path("A.tif"));
}

TEST_F(FilesTest, ResolvePathTakesWildcardLettersAndTrailingDotsLiterally) {
  // Names the find service would read as wildcards or DOS forms still match
  // only their own spellings.
  for (const char* name : {"Note.", "x?y", "xzy", "a*b", "acb", "Plan.*"}) writeBytes(name, name);
  struct Case {
    const char* stored;
    const char* host;
  } const cases[] = {
      {"NOTE.", "Note."}, {"X?Y", "x?y"}, {"XZY", "xzy"}, {"A*B", "a*b"}, {"ACB", "acb"}, {"plan.*", "Plan.*"},
      {"NOTE", "NOTE"},  // "Note." is another name
  };
  char host[FLR_FULLNAME_SIZE];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(flr_ResolvePath(path(c.stored).c_str(), host, 0), 0);
    EXPECT_EQ(std::string(host), path(c.host));
  }
}

}  // namespace
