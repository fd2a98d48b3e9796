// The most-recently-used file list: adding moves a known document to the
// head and drops the oldest from a full list, the list length, entries with
// long paths read back whole, and what the close writes.
#include "prefs_fixture.h"

#include <cstring>

namespace {

using Mru = PrefsTest;

FileSpec spec(const char* dir, const char* name) {
  FileSpec f{};
  std::strcpy(f.directory, dir);
  std::strcpy(f.name, name);
  return f;
}

std::string names() {
  std::string out;
  FileSpec f{};
  for (int32_t i = 0; i < TSLINI_GetMRUMaxFiles(); ++i) {
    if (TSLINI_GetMRUFilename(i, &f) != 0) continue;
    if (!out.empty()) out += ' ';
    out += f.name;
  }
  return out;
}

TEST_F(Mru, AddingMovesKnownDocumentsAndDropsTheOldest) {
  struct Case {
    const char* dir;
    const char* name;
    const char* after;
  } cases[] = {
      {"/d", "c.tif", "c.tif a.tif b.tif d.tif e.tif"},  // third moves to the head
      {"/D/", "C.TIF", "C.TIF a.tif b.tif d.tif e.tif"},  // same file, other case and separator
      {"/d", "f.tif", "f.tif a.tif b.tif c.tif d.tif"},  // a new one drops the last
      {"/other", "a.tif", "a.tif a.tif b.tif c.tif d.tif"},  // same name, other directory: new
      {"/d", "e.tif", "e.tif a.tif b.tif c.tif d.tif"},  // the last one moves up
  };
  for (const Case& c : cases) {
    cfg_ResetState();
    setIni(
        "[Most Recently Used]\r\nmax in list=5\r\n1=/d,a.tif\r\n2=/d,b.tif\r\n3=/d,c.tif\r\n"
        "4=/d,d.tif\r\n5=/d,e.tif\r\n");
    ASSERT_EQ(names(), "a.tif b.tif c.tif d.tif e.tif");
    FileSpec add = spec(c.dir, c.name);
    EXPECT_EQ(TSLINI_AddFilenameToMRU(&add), 0);
    EXPECT_EQ(names(), c.after) << c.name;
    EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 5);
    EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_MRU, 0u);
  }
}

TEST_F(Mru, AnEmptyDirectoryTakesTheDrawingsDirectory) {
  setIni("[File]\r\nDocument Dir=/drawings\r\n");
  CFG_GetDefaults(CFG_GROUP_FILE, 0);
  FileSpec add = spec("", "x.tif");
  EXPECT_EQ(TSLINI_AddFilenameToMRU(&add), 0);
  EXPECT_STREQ(add.directory, "/drawings");  // the caller's record changes too
  FileSpec got{};
  ASSERT_EQ(TSLINI_GetMRUFilename(0, &got), 0);
  EXPECT_STREQ(got.directory, "/drawings");
  CFG_CloseLib();
}

TEST_F(Mru, AListOfLengthZeroTakesNothing) {
  setIni("[Most Recently Used]\r\nmax in list=0\r\n1=/d,a.tif\r\n");
  FileSpec add = spec("/d", "b.tif");
  EXPECT_EQ(TSLINI_AddFilenameToMRU(&add), 0);
  EXPECT_EQ(TSLINI_GetMRUNum(), 0);
  FileSpec got{};
  EXPECT_EQ(TSLINI_GetMRUFilename(0, &got), -1);
  EXPECT_EQ(TSLINI_SetMRUMaxFiles(3), 0);
  EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 3);
}

TEST_F(Mru, LongPathsReadBackWhole) {
  const std::string dir = "/" + std::string(FLR_DIR_SIZE - 2, 'd');
  const std::string name = std::string(FLR_NAME_SIZE - 5, 'n') + ".tif";
  FileSpec add{};
  std::strcpy(add.directory, dir.c_str());
  std::strcpy(add.name, name.c_str());
  ASSERT_EQ(TSLINI_AddFilenameToMRU(&add), 0);
  ASSERT_EQ(CFG_CloseLib(), 0);
  cfg_ResetState();
  FileSpec got{};
  ASSERT_EQ(TSLINI_GetMRUFilename(0, &got), 0);
  EXPECT_EQ(std::string(got.directory), dir);
  EXPECT_EQ(std::string(got.name), name);
}

TEST_F(Mru, CloseWritesTheFilledEntriesAndKeepsOtherKeys) {
  setIni("[Most Recently Used]\r\nmax in list=3\r\n1=/d,a.tif\r\n3=\r\n9=/x,kept.tif\r\n");
  ASSERT_EQ(TSLINI_GetMRUNum(), 1);
  FileSpec add = spec("/d", "b.tif");
  ASSERT_EQ(TSLINI_AddFilenameToMRU(&add), 0);
  ASSERT_EQ(CFG_CloseLib(), 0);
  EXPECT_EQ(value("Most Recently Used", "max in list"), "3");
  EXPECT_EQ(value("Most Recently Used", "1"), "/d,b.tif");
  EXPECT_EQ(value("Most Recently Used", "2"), "/d,a.tif");
  EXPECT_EQ(value("Most Recently Used", "3"), "");  // an unused entry is not written
  EXPECT_EQ(value("Most Recently Used", "9"), "/x,kept.tif");
  EXPECT_EQ(CFG_GetDirty() & CFG_DIRTY_MRU, 0u);
}

TEST_F(Mru, DamagedListsLoadWhatTheyCan) {
  setIni(
      "[Most Recently Used]\r\nmax in list=many\r\n1=no comma\r\n2=/d," + std::string(2000, 'x') +
      "\r\n");
  // "many" reads as 0 entries: nothing is listed and nothing overflows.
  EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 0);
  EXPECT_EQ(TSLINI_GetMRUNum(), 0);
  setIni("[Most Recently Used]\r\nmax in list=-4\r\n");
  cfg_ResetState();
  EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 0);
  setIni("[Most Recently Used]\r\nmax in list=2\r\n1=no comma\r\n2=/d," + std::string(2000, 'x') + "\r\n");
  cfg_ResetState();
  EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 2);
  FileSpec got{};
  ASSERT_EQ(TSLINI_GetMRUFilename(0, &got), 0);
  EXPECT_STREQ(got.directory, "/d");
  EXPECT_LT(std::strlen(got.name), sizeof got.name);
  EXPECT_EQ(TSLINI_GetMRUFilename(1, &got), -1);
}

}  // namespace
