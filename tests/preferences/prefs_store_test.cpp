// Preference store: lazy reading of groups, reload, unknown groups, the
// dirty word, the order of writes at close, failed writes, the printer
// device parser and the raster format index maps.
#include "prefs_fixture.h"

#include <cstring>

namespace {

using Store = PrefsTest;

TEST_F(Store, FirstCallReadsTheFileLaterCallsOnlyWithReload) {
  setIni("[Initial Window]\r\nX=10\r\n");
  auto* w = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->x, 10);
  // A missing position key reads as INT32_MIN, which keeps it apart from a real coordinate of 0.
  EXPECT_EQ(w->y, INT32_MIN);
  setIni("[Initial Window]\r\nX=20\r\n");
  // The address stays the same with and without a reload, so callers may keep the pointer; only
  // the contents change.
  EXPECT_EQ(CFG_GetDefaults(CFG_GROUP_WINDOW, 0), w);
  EXPECT_EQ(w->x, 10);
  EXPECT_EQ(CFG_GetDefaults(CFG_GROUP_WINDOW, 1), w);
  EXPECT_EQ(w->x, 20);
}

TEST_F(Store, ReloadDropsUnsavedChangesAndClearsTheDirtyBit) {
  setIni("[Session]\r\nMerge DPI=300\r\n");
  auto* s = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  // Both values are changed straight in the record, which the store cannot notice, so the dirty
  // bit is set by hand.
  s->mergeDpi = 1;
  s->mergeToRasterDpi = 7;
  CFG_SetDirty(CFG_DIRTY_SESSION);
  CFG_GetDefaults(CFG_GROUP_SESSION, 1);
  EXPECT_EQ(s->mergeDpi, 300);
  EXPECT_EQ(s->mergeToRasterDpi, 1);  // missing key: the built-in default
  // Had the bit survived the reload, the next close would write the group although nothing in it
  // differs from what was read.
  EXPECT_EQ(CFG_GetDirty() & CFG_DIRTY_SESSION, 0u);
}

TEST_F(Store, UnknownGroupsAreLogged) {
  for (int32_t group : {20, 23, 18, -1}) {
    EXPECT_EQ(CFG_GetDefaults(group, 0), nullptr);
    // The group number is part of the message, so each round finds its own line and not one left
    // by an earlier round.
    EXPECT_NE(log().find("Anfrage um unbekannte Konfigurationsgruppe " + std::to_string(group) +
                         " zu lesen fehlgeschlagen."),
              std::string::npos)
        << group;
  }
  EXPECT_EQ(CFG_GetDefaults(3, 0), nullptr);  // group 3 has no record
  // Group 20 was already logged for reading, but the write message ends differently, so the older
  // line cannot satisfy this check.
  for (int32_t group : {11, 19, 20}) {
    EXPECT_EQ(CFG_SetDefaults(group, nullptr, 1), -1);
    EXPECT_NE(log().find("Anfrage um unbekannte Konfigurationsgruppe " + std::to_string(group) +
                         " zu schreiben fehlgeschlagen."),
              std::string::npos)
        << group;
  }
  // Groups 3 and 10 answer 0 to a write, unlike the unknown numbers above.
  EXPECT_EQ(CFG_SetDefaults(3, nullptr, 1), 0);
  EXPECT_EQ(CFG_SetDefaults(10, nullptr, 1), 0);
}

TEST_F(Store, WriteFlagZeroMarksDirtyAndCloseNeverWritesGroupZero) {
  auto* sys = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  // The change is made in a copy. The store takes it over into its own record, and with the write
  // flag 0 it only marks the group dirty.
  SystemPrefs copy = *sys;
  copy.viewMode = 3;
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_SYSTEM, &copy, 0), 0);
  EXPECT_EQ(sys->viewMode, 3);
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_SYSTEM, 0u);
  EXPECT_EQ(CFG_CloseLib(), 0);
  // The close skips the system group and leaves its bit set. Only a write with flag 1 brings these
  // values into the file.
  EXPECT_EQ(value("System", "View Mode"), "<missing>");
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_SYSTEM, 0u);
}

TEST_F(Store, CloseWritesDirtyGroupsInOrderThenTheRecentFiles) {
  // The groups are marked roughly in the reverse of the expected order, so the order in the file
  // must come from the close and not from the order of these calls.
  CFG_SetDefaults(CFG_GROUP_UI, nullptr, 0);
  CFG_SetDefaults(CFG_GROUP_WINDOW, nullptr, 0);
  CFG_SetDefaults(CFG_GROUP_PALETTE, nullptr, 0);
  CFG_SetDefaults(CFG_GROUP_SESSION, nullptr, 0);
  CFG_SetDefaults(CFG_GROUP_FILE, nullptr, 0);
  EXPECT_EQ(CFG_CloseLib(), 0);
  std::string text = ini();
  size_t session = text.find("[Session]");
  size_t palette = text.find("[Color Palette]");
  size_t window = text.find("[Initial Window]");
  size_t ui = text.find("[User Interface Preferences]");
  size_t mru = text.find("[Most Recently Used]");
  // npos is the largest size_t, so the chain of comparisons below already fails if the palette,
  // window or interface section is missing. Only the two ends need a check of their own.
  ASSERT_NE(session, std::string::npos);
  ASSERT_NE(mru, std::string::npos);
  EXPECT_LT(session, palette);
  EXPECT_LT(palette, window);
  EXPECT_LT(window, ui);
  EXPECT_LT(ui, mru);
  EXPECT_EQ(text.find("[File]"), std::string::npos);  // group 1 is never written at close
  EXPECT_EQ(value("Color Palette", "Color 3"), "255,0,0");
  EXPECT_EQ(value("Most Recently Used", "max in list"), "5");
  EXPECT_EQ(CFG_GetDirty() & (CFG_DIRTY_SESSION | CFG_DIRTY_WINDOW | CFG_DIRTY_UI), 0u);
}

TEST_F(Store, RecentFilesAreWrittenAtEveryClose) {
  // No group was read or marked here, yet the close writes the list with its default length of 5.
  EXPECT_EQ(CFG_CloseLib(), 0);
  EXPECT_EQ(value("Most Recently Used", "max in list"), "5");
}

TEST_F(Store, AFailedWriteAnswersNegativeAndKeepsTheGroupDirty) {
  // The initialisation file's name is taken by a directory: nothing can be
  // written there.
  ASSERT_EQ(mkdir(ini_.c_str(), 0700), 0);
  EXPECT_LT(CFG_SetDefaults(CFG_GROUP_SESSION, nullptr, 1), 0);
  // The group was never marked beforehand; the failed write itself leaves it dirty, so a later
  // close can try again.
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_SESSION, 0u);
  CFG_SetDefaults(CFG_GROUP_WINDOW, nullptr, 0);
  EXPECT_EQ(CFG_CloseLib(), -1);
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_WINDOW, 0u);
}

TEST_F(Store, AFailedWriteLeavesTheFileAsItWas) {
  setIni("[Session]\r\nMerge DPI=300\r\n");
  const std::string before = ini();
  // A value that would break the file's line structure is refused whole.
  EXPECT_LT(CFG_PutIniString(2701, 2811, "1\r\n[Injected]", nullptr), 0);
  EXPECT_EQ(ini(), before);
}

TEST_F(Store, AFullDiskLeavesTheOldFileWhole) {
  setIni("; comment\r\n[Session]\r\nMerge DPI=300\r\n[Other]\r\nkept=1\r\n");
  const std::string before = ini();
  auto* s = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  s->mergeDpi = 400;
  // With 1 each write fails, and 0 turns the failures off again. The setting must be taken back
  // before the last close, which is expected to succeed.
  plat_FailEveryNthWrite(1);
  EXPECT_LT(CFG_SetDefaults(CFG_GROUP_SESSION, nullptr, 1), 0);
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_SESSION, 0u);
  // The close tries the dirty session group again and reports the failure, still without touching
  // the old file.
  EXPECT_EQ(CFG_CloseLib(), -1);
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(ini(), before);
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_SESSION, 0u);
  // Once the disk takes writes again, the group that stayed dirty is written.
  EXPECT_EQ(CFG_CloseLib(), 0);
  EXPECT_EQ(value("Session", "Merge DPI"), "400");
  EXPECT_EQ(value("Other", "kept"), "1");
  EXPECT_EQ(CFG_GetDirty() & CFG_DIRTY_SESSION, 0u);
}

TEST_F(Store, AGroupIsWrittenWholeOrNotAtAll) {
  setIni("[Session]\r\nMerge DPI=300\r\n");
  auto* s = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  s->mergeDpi = 400;
  // The group's keys (the changed one and those the file lacks) go to the
  // file in one replace: with the second write failing, the one write is
  // the first and lands whole.
  plat_FailNthWrite(2);
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_SESSION, nullptr, 1), 0);
  plat_FailNthWrite(0);
  EXPECT_EQ(value("Session", "Merge DPI"), "400");
  // The whole text is kept, not just one value, so the comparison after the failed write notices a
  // change to any key.
  const std::string written = ini();
  // A write that fails leaves none of the group's keys, and the next read
  // takes the file as it is.
  s->mergeDpi = 500;
  plat_FailEveryNthWrite(1);
  EXPECT_LT(CFG_SetDefaults(CFG_GROUP_SESSION, nullptr, 1), 0);
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(ini(), written);
  EXPECT_EQ(value("Session", "Merge DPI"), "400");
}

TEST_F(Store, WritingReplacesTheFileAndLeavesNoTemporaryFiles) {
  setIni("; kept comment\r\n[Session]\r\nMerge DPI=300\r\n");
  auto* s = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  s->mergeDpi = 400;
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_SESSION, nullptr, 1), 0);
  EXPECT_EQ(value("Session", "Merge DPI"), "400");
  EXPECT_NE(ini().find("; kept comment"), std::string::npos);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    std::string name = e.path().filename().string();
    // The INI file and the two logs may be present. Anything else in the directory counts as left
    // over from the replacing of the file.
    if (name != "TARVEX.INI" && name != "TARVEX.LOG" && name != "start.log") ++files;
  }
  EXPECT_EQ(files, 0);
}

TEST_F(Store, FileNameFollowsTheEnvironmentLayer) {
  FileSpec* spec = nullptr;
  // Starts at a value that is neither 0 nor 1, so the 0 expected below proves that the call filled
  // it in.
  int32_t exists = 5;
  EXPECT_EQ(CFG_GetFileName(nullptr, &exists), -1);
  // The call hands out a pointer to a record and the test frees nothing. The flag tells whether
  // the file is there: 0 before setIni, 1 after it.
  EXPECT_EQ(CFG_GetFileName(&spec, &exists), 0);
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ(spec->name, "TARVEX.INI");
  EXPECT_EQ(std::string(spec->directory), dir_);
  EXPECT_EQ(exists, 0);
  setIni("[System]\r\n");
  EXPECT_EQ(CFG_GetFileName(&spec, &exists), 0);
  EXPECT_EQ(exists, 1);
  std::string other = dir_ + "/OTHER.INI";
  // After the name is changed, the next call reports the new file; the caller has to ask again to
  // see it.
  QEL_SetINIFilename(other.c_str());
  CFG_GetFileName(&spec, &exists);
  EXPECT_STREQ(spec->name, "OTHER.INI");
}

TEST_F(Store, DeviceEntryParser) {
  char dest[64];
  // The buffer receives the device name and the driver name one after the other, each with its own
  // zero. "HP LaserJet" has 11 characters, so the driver starts at offset 12. The result is the
  // port without its leading blanks.
  char* port = CFG_ParseDeviceEntry("HP LaserJet,HPPCL5,  LPT1:", sizeof dest, dest);
  EXPECT_STREQ(port, "LPT1:");
  EXPECT_STREQ(dest, "HP LaserJet");
  EXPECT_STREQ(dest + std::strlen(dest) + 1, "HPPCL5");
  port = CFG_ParseDeviceEntry("Device,Driver", sizeof dest, dest);
  // A missing port, or a missing driver and port, gives an empty string and not null, so callers
  // can use the result directly.
  EXPECT_STREQ(port, "");
  port = CFG_ParseDeviceEntry("Device", sizeof dest, dest);
  EXPECT_STREQ(port, "");
  EXPECT_STREQ(dest, "Device");
  // An entry as long as the buffer is cut inside it, never read past it.
  char small[6];
  // Six bytes hold five letters and the zero. Nothing is left for driver and port, so the port
  // comes back empty.
  port = CFG_ParseDeviceEntry("ABCDEFGHIJ,x,y", sizeof small, small);
  EXPECT_STREQ(small, "ABCDE");
  EXPECT_STREQ(port, "");
}

TEST_F(Store, RasterFormatIndexMaps) {
  // Indexes 1 and 9 share format and data type and differ only in the flag. Indexes 0, 5, 58 and
  // 67 give zeros throughout.
  struct Case {
    int32_t index, format, dataType, flag;
  } cases[] = {{1, 2, 2, 0},   {9, 2, 2, 1},   {3, 1, 2, 0},  {5, 0, 0, 0},  {43, 26, 29, 0},
               {58, 0, 0, 0},  {66, 55, 2, 0}, {0, 0, 0, 0},  {67, 0, 0, 0}, {61, 46, 22, 0}};
  for (const Case& c : cases) {
    // Starting at -1 shows that zeros are really written for indexes without a format.
    int32_t f = -1, d = -1, fl = -1;
    CFG_CfgToHelHeader(c.index, &f, &d, &fl);
    EXPECT_EQ(f, c.format) << c.index;
    EXPECT_EQ(d, c.dataType) << c.index;
    EXPECT_EQ(fl, c.flag) << c.index;
  }
  // The way back is no exact inverse: 43 with 41 gives index 58, which maps forward to zeros. For
  // format 43 the data type selects the index, while format 2 gives 1 for both types tried.
  struct Back {
    int32_t format, dataType, index;
  } back[] = {{43, 41, 58}, {43, 9, 57},  {2, 2, 1},    {2, 77, 1},  {1, 9, 32},
              {17, 26, 39}, {16, 40, 56}, {45, 9, 60},  {48, 22, 64}, {55, 0, 66}};
  for (const Back& b : back) {
    int32_t index = -5;
    CFG_HelToCfgHeader(b.format, b.dataType, &index);
    EXPECT_EQ(index, b.index) << b.format << "/" << b.dataType;
  }
  // A pair without an index leaves the output untouched, so callers must set it beforehand. Format
  // 43 is known with types 41 and 9, but not with 1.
  for (auto pair : {std::pair{1, 3}, std::pair{43, 1}, std::pair{3, 2}, std::pair{56, 2}}) {
    int32_t index = -5;
    CFG_HelToCfgHeader(pair.first, pair.second, &index);
    EXPECT_EQ(index, -5) << pair.first;
  }
}

}  // namespace
