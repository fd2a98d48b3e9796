// System, file, session and window groups: their defaults, the rules that
// differ per key, damaged files, and round trips with independent INI tools
// (crudini and Python's configparser).
#include "prefs_fixture.h"

#include <cstring>

namespace {

using Groups = PrefsTest;

// The user's own folder, where the font database cache lies.
std::string windowsDir() {
  // The buffer starts zeroed, so the returned string is terminated even if the call writes
  // nothing.
  char dir[QEL_PATH_SIZE] = {};
  GetWindowsDirectory(dir, sizeof dir);
  return dir;
}

// Repeats the fallback rule expected of the store: a screen resolution of 10 or less counts as
// unusable and becomes 72, so 96 stays 96 while 10 gives 72.
int32_t expectedScreenDpi() {
  int32_t dpi = QEL_SCRN_GetDPI();
  return dpi > 10 ? dpi : 72;
}

// The result points at the store's own record, not at a copy. Changes made through it are what a
// later write saves, and it stays valid across a reload.
SystemPrefs* system(int32_t reload = 0) {
  return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, reload));
}
FilePrefs* files(int32_t reload = 0) {
  return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, reload));
}

TEST_F(Groups, SystemDefaults) {
  SystemPrefs* p = system();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->viewMode, 1);
  EXPECT_EQ(p->lowMemoryWarningThr, 2800);
  EXPECT_EQ(p->unloadMax, 9);
  EXPECT_EQ(p->highlightBoxColour, 5);
  EXPECT_STREQ(p->measurementWindowFontFace, "System");
  EXPECT_EQ(p->newLayerType, 8);
  // 1.1 has no exact binary form, so the comparison allows a few units in the last place.
  EXPECT_FLOAT_EQ(p->previewScale, 1.1f);
  EXPECT_NE(p->userAttributes, nullptr);
  EXPECT_EQ(std::string(p->fontDatabase), windowsDir() + "/FONTS.FDB");
  EXPECT_EQ(CFG_CloseLib(), 0);
}

// A DPI from the file counts only above 10: 11 and 120 are taken, while 10, -3 and a missing key
// give way to the screen resolution.
TEST_F(Groups, DpiFollowsTheScreen) {
  struct Case {
    const char* file;
    int32_t expected;  // 0: the screen resolution
    bool written;
  } cases[] = {{"", 0, false}, {"DPI=10\r\n", 0, false}, {"DPI=11\r\n", 11, true},
               {"DPI=120\r\n", 120, true}, {"DPI=-3\r\n", 0, false}};
  for (const Case& c : cases) {
    // Forgets the record read in the round before. Without this, system() would answer from memory
    // and never see the new text.
    cfg_ResetState();
    setIni(std::string("[System]\r\n") + c.file);
    int32_t want = c.expected != 0 ? c.expected : expectedScreenDpi();
    EXPECT_EQ(system()->dpi, want) << c.file;
    // Takes the case's own DPI line out of the file, so a key found afterwards can only come from
    // the write that follows.
    setIni("[Other]\r\n");
    EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_SYSTEM, nullptr, 1), 0);
    // The key is written only if the value came from the file and differs from the remembered DPI.
    // If the remembered value is 120, the fourth case therefore expects no key.
    if (c.written && want != cfg_GetRememberedDpi())
      EXPECT_EQ(value("System", "DPI"), std::to_string(want)) << c.file;
    else
      EXPECT_EQ(value("System", "DPI"), "<missing>") << c.file;
  }
  CFG_CloseLib();
}

TEST_F(Groups, SystemKeyRules) {
  // Opt Mode=1 is read as 0, and the empty font path takes the default one. With no Remove Merged
  // Layers key, OverWrite Raster=1 goes with a value of 1; in the second text both keys are
  // present and the 0 of Remove Merged Layers wins.
  setIni("[System]\r\nOpt Mode=1\r\nOverWrite Raster=1\r\nFont Database=\r\n");
  SystemPrefs* p = system();
  EXPECT_EQ(p->optMode, 0);
  EXPECT_EQ(p->removeMergedLayers, 1);
  EXPECT_EQ(std::string(p->fontDatabase), windowsDir() + "/FONTS.FDB");
  setIni("[System]\r\nOpt Mode=2\r\nRemove Merged Layers=0\r\nOverWrite Raster=1\r\n");
  // The reload refills the same record, so p shows the new values without being fetched again.
  system(1);
  EXPECT_EQ(p->optMode, 2);
  EXPECT_EQ(p->removeMergedLayers, 0);
  CFG_CloseLib();
}

TEST_F(Groups, FileKeyRules) {
  setIni(
      "[File]\r\nDocument Dir=/docs\r\nSymbol Dir=\r\nOutput Vector Format=104\r\n"
      "Output Raster Extensions=3:ABCD 99:XYZ 32:TIFF\r\nGenericG4 0=1 2 3 4\r\n"
      "GenericG4 1=5 6 7 8 9\r\nGenericG4 2=1 2 3\r\nGenericG4 3=1 2 3 4\r\n");
  // The empty symbol directory takes the document directory, and vector format 104 turns into 100.
  // GenericG4 2 has only three numbers and ends that list at two entries, although key 3 would be
  // complete.
  FilePrefs* p = files();
  EXPECT_STREQ(p->documentDir, "/docs");
  EXPECT_STREQ(p->symbolDir, "/docs");
  EXPECT_EQ(p->outputVectorFormat, 100);
  EXPECT_STREQ(p->docExts, "DOC DAS QMF CDS CLF");
  EXPECT_EQ(p->genericG4Count, 2);
  ASSERT_NE(p->genericG4, nullptr);
  // The first two numbers of a key are stored swapped, so "5 6 7 8 9" puts 6 in front.
  EXPECT_EQ(p->genericG4[1].values[0], 6);
  int entries = 0;
  for (RasterEntry* e = p->rasterFormats; e != nullptr; e = e->next, ++entries) {
    // Extensions are cut to three letters: ABCD becomes ABC here, and TIFF becomes TIF for index
    // 32.
    if (e->index == 3) {
      EXPECT_STREQ(e->extension, "ABC");
    }
    if (e->index == 32) {
      EXPECT_STREQ(e->extension, "TIF");
    }
    if (e->index == 1) {
      EXPECT_STREQ(e->name, "CALS Type 1 MIL");
      EXPECT_STREQ(e->extension, "MIL");
    }
  }
  // The override for index 99 matches no entry and adds none, so the list keeps its built-in
  // length.
  EXPECT_EQ(entries, 58);
  // These codes pass through unchanged, unlike 104 above. Each round needs the reload, because the
  // group has already been read.
  for (int code : {100, 102, 106, 108, 112, 201}) {
    setIni("[File]\r\nOutput Vector Format=" + std::to_string(code) + "\r\n");
    EXPECT_EQ(files(1)->outputVectorFormat, code);
  }
  CFG_CloseLib();
}

TEST_F(Groups, GenericG4ListsEndAtTheFirstMissingOrShortKey) {
  // In the first case keys 0 to 2 count, with blanks or commas between the numbers, and the gap at
  // 3 hides key 4. In the second, key 1 is one number short, so only key 0 counts.
  struct Case {
    const char* keys;
    int32_t count;
  } cases[] = {
      {"GenericG4 0=1 2 3 4\r\nGenericG4 1=1 2 3 4\r\nGenericG4 2=1,2,3,4,5\r\n"
       "GenericG4 4=1 2 3 4\r\n", 3},
      {"GenericG4 0=1 2 3 4\r\nGenericG4 1=1 2 3\r\nGenericG4 2=1 2 3 4\r\n", 1},
      {"GenericG4 0=5 -1 3 4\r\n", 0},  // a second number of -1 is the end mark
      {"GenericG4 1=1 2 3 4\r\n", 0},
  };
  for (const Case& c : cases) {
    cfg_ResetState();
    setIni(std::string("[File]\r\n") + c.keys);
    FilePrefs* p = files();
    EXPECT_EQ(p->genericG4Count, c.count) << c.keys;
    // An empty list is a null pointer, so the pointer is null exactly when the count is 0.
    EXPECT_EQ(p->genericG4 == nullptr, c.count == 0) << c.keys;
  }
  // 100 keys at most are read.
  std::string many = "[File]\r\n";
  // The keys run from 0 to 119 without a gap and are all complete, so nothing but the limit can
  // end the list.
  for (int i = 0; i < 120; ++i) many += "GenericG4 " + std::to_string(i) + "=1 2 3 4\r\n";
  cfg_ResetState();
  setIni(many);
  EXPECT_EQ(files()->genericG4Count, 100);
  CFG_CloseLib();
}

TEST_F(Groups, FileWriteCarriesTheExtensionOverrides) {
  FilePrefs* p = files();
  for (RasterEntry* e = p->rasterFormats; e != nullptr; e = e->next)
    if (e->index == 7) std::strcpy(e->extension, "DIB");
  // With null for the record, the store writes the one it holds, which includes the extension just
  // changed through the list.
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_FILE, nullptr, 1), 0);
  std::string first = value("File", "Output Raster Extensions");
  std::string second = value("File", "Output Raster Extensions1");
  // Searching backwards from position 0 can only match at the start, so this checks how the list
  // begins.
  EXPECT_EQ(first.rfind("1:MIL 49:CAL", 0), 0u);
  // The overrides are spread over two keys. Joining both values finds the pair whichever key it
  // landed in.
  EXPECT_NE((first + " " + second).find("7:DIB"), std::string::npos);
  // Drops the list held in memory, so the DIB found below must have come from the file.
  cfg_ResetState();
  for (RasterEntry* e = files()->rasterFormats; e != nullptr; e = e->next) {
    if (e->index == 7) {
      EXPECT_STREQ(e->extension, "DIB");
    }
  }
  CFG_CloseLib();
}

TEST_F(Groups, RemovingTheGroupsOwnRasterListLeavesNoFreedEntries) {
  FilePrefs* p = files();
  ASSERT_NE(p->rasterFormats, nullptr);
  // A null argument empties the file group's own list and clears the pointer in its record.
  EXPECT_EQ(CFG_RemoveRasters(nullptr), nullptr);
  EXPECT_EQ(p->rasterFormats, nullptr);
  // A reload does not build the list again, so the write and the close below have to cope with a
  // null list.
  EXPECT_EQ(files(1)->rasterFormats, nullptr);
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_FILE, nullptr, 1), 0);
  EXPECT_EQ(CFG_CloseLib(), 0);  // nothing is freed twice
}

TEST_F(Groups, DrawingsDirFallsBackToTheSystemDirectory) {
  FilePrefs* p = files();
  // Empties the directory in the live record. The call below then answers with the system path and
  // also stores it in the record.
  p->documentDir[0] = '\0';
  EXPECT_STREQ(CFG_GetDrawingsDir(), QEL_GetSystemPath());
  EXPECT_STREQ(p->documentDir, QEL_GetSystemPath());
  CFG_CloseLib();
}

TEST_F(Groups, DamagedFilesLoadDefaults) {
  std::string binary;
  // Since 37 is odd, each run of 256 steps yields every byte value once, zero bytes and line ends
  // included; 4096 bytes make 16 such runs.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  // The texts cover raw bytes, an unclosed section header, numbers that do not parse or are too
  // large, values longer than their fields, and rectangles or points with numbers missing.
  const std::string damaged[] = {
      binary,
      "[System\r\nView Mode=9\r\n",
      "[System]\r\nLow Memory Warning Thr=lots\r\nUnload Max=99999999999\r\nDPI=x\r\n",
      "[File]\r\nDocument Dir=" + std::string(5000, 'd') + "\r\nSymbol Exts=" +
          std::string(400, 'e') + "\r\nOutput Raster Extensions=" + std::string(600, ':') + "\r\n",
      "[Initial Window]\r\nDetail Window Rect=,,,,\r\ntool window location=1\r\n",
  };
  for (const std::string& text : damaged) {
    cfg_ResetState();
    setIni(text);
    SystemPrefs* s = system();
    FilePrefs* f = files();
    auto* w = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(w, nullptr);
    // Even DPI=x has to end above 10, because an unusable value falls back to the screen
    // resolution or to 72.
    EXPECT_GT(s->dpi, 10);
    EXPECT_LT(std::strlen(f->documentDir), sizeof f->documentDir);
    EXPECT_LT(std::strlen(f->symbolExts), sizeof f->symbolExts);
    // A point with a single number is not taken in part: "1" leaves x at 0.
    EXPECT_EQ(w->toolWindowLocation.x, 0);
    EXPECT_EQ(w->detailWindowRect.x0, 0);
    EXPECT_EQ(CFG_CloseLib(), 0);
  }
}

// Key names of the preference list keep their own text where the message
// table holds another under the same number.
TEST_F(Groups, KeyNamesWinOverMessagesOfTheSameNumber) {
  const struct {
    uint32_t id;
    const char* text;
  } kCases[] = {{2781, "OCR Region Raster Format"}, {2786, "MI Input Scale Factor"}, {2890, "max in list"},
                {1762, "System"}};
  for (const auto& c : kCases) {
    char buffer[80] = {};
    ASSERT_NE(cfg_LoadText(c.id, buffer, sizeof buffer), nullptr) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
}

TEST_F(Groups, RecentFiles) {
  setIni("[Most Recently Used]\r\nmax in list=25\r\n1=/a,one.tif\r\n3=/c,three.tif\r\n");
  // The list length is capped at 10, whatever the file asks for.
  EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 10);
  EXPECT_EQ(TSLINI_GetMRUNum(), 2);
  FileSpec f{};
  // Keys in the file count from 1, indexes from 0. The missing key 2 leaves no gap, so the entry
  // from key 3 is found at index 1.
  EXPECT_EQ(TSLINI_GetMRUFilename(1, &f), 0);
  EXPECT_STREQ(f.name, "three.tif");
  EXPECT_EQ(TSLINI_GetMRUFilename(10, &f), -1);
  FileSpec add{};
  std::strcpy(add.name, "THREE.TIF");
  std::strcpy(add.directory, "/c");
  // The same file in other letter case is moved to the head and takes the new spelling, so the
  // count stays at 2.
  EXPECT_EQ(TSLINI_AddFilenameToMRU(&add), 0);
  TSLINI_GetMRUFilename(0, &f);
  EXPECT_STREQ(f.name, "THREE.TIF");
  TSLINI_GetMRUFilename(1, &f);
  EXPECT_STREQ(f.name, "one.tif");
  EXPECT_EQ(TSLINI_GetMRUNum(), 2);
  // The call answers 0 although 25 is cut down to 10; callers must read the length back to learn
  // what was stored.
  EXPECT_EQ(TSLINI_SetMRUMaxFiles(25), 0);
  EXPECT_EQ(TSLINI_GetMRUMaxFiles(), 10);
  EXPECT_EQ(TSLINI_AddFilenameToMRU(nullptr), -1);
}

// ---- round trips with independent tools ----

TEST_F(Groups, CrudiniReadsWhatWeWrite) {
  TARVEX_REQUIRE_TOOL("crudini");
  setIni("[Other]\r\nkept=yes\r\n");
  SystemPrefs* s = system();
  s->viewMode = 4;
  std::strcpy(s->fontSearchPath, "/fonts;/more fonts");
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_SYSTEM, nullptr, 1), 0);
  auto* w = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  // The members run x0, x1, y0, y1, but the file holds left, top, right, bottom, hence 1,3,2,4
  // below.
  w->detailWindowRect = MplRect{1, 2, 3, 4};
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_WINDOW, nullptr, 1), 0);
  EXPECT_EQ(run({"crudini", "--get", ini_, "System", "View Mode"}), "4");
  EXPECT_EQ(run({"crudini", "--get", ini_, "System", "Font Search Path"}), "/fonts;/more fonts");
  EXPECT_EQ(run({"crudini", "--get", ini_, "Initial Window", "Detail Window Rect"}), "1,3,2,4");
  // A window position never set is INT32_MIN in the record and is written out as that number.
  EXPECT_EQ(run({"crudini", "--get", ini_, "Initial Window", "X"}), "-2147483648");
  EXPECT_EQ(run({"crudini", "--get", ini_, "Other", "kept"}), "yes");
  CFG_CloseLib();
}

TEST_F(Groups, WeReadWhatCrudiniWrites) {
  TARVEX_REQUIRE_TOOL("crudini");
  constexpr IniValue kSet[] = {{"Session", "Merge DPI", "300"},
                               {"File", "Document Dir", "/srv/drawings"},
                               {"Initial Window", "Width", "640"}};
  crudiniSet(kSet);
  // Another process has changed the file, so the profile layer is flushed before the first read.
  plat_ProfileFlush();
  EXPECT_EQ(static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0))->mergeDpi, 300);
  EXPECT_STREQ(files()->documentDir, "/srv/drawings");
  EXPECT_EQ(static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0))->width, 640);
  CFG_CloseLib();
}

// configparser lower-cases key names by default; setting optionxform to str keeps them as spelled.
// Its output has blanks around the equals sign, which our reader has to accept.
constexpr const char* kPyWrite =
    "import configparser,sys\n"
    "c=configparser.ConfigParser(interpolation=None)\n"
    "c.optionxform=str\n"
    "c['Session']={'Merge DPI':'450','Merge to raster DPI':'0'}\n"
    "c['Color Palette']={'Color 0':'1,2,3'}\n"
    "c['File']={'Open Mode':'3','Doc Exts':'QMF CLF'}\n"
    "f=open(sys.argv[1],'w')\n"
    "c.write(f)\n"
    "f.close()\n";

TEST_F(Groups, ConfigparserReadsWhatWeWrite) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  auto* pal = static_cast<PalettePrefs*>(CFG_GetDefaults(CFG_GROUP_PALETTE, 0));
  // Red is the high byte: 0x10, 0x20 and 0x30 come out as 16,32,48.
  pal->colours[15] = 0x102030;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_PALETTE, nullptr, 1), 0);
  FilePrefs* f = files();
  // The factor is written with two decimals, so 2.5 reads back as the text 2.50.
  f->dxfInputScaleFactor = 2.5;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_FILE, nullptr, 1), 0);
  std::vector<std::string> got =
      configparserValues({"Color Palette|Color Fifteen", "File|DXF Input Scale Factor", "File|Doc Exts"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "16,32,48");
  EXPECT_EQ(got[1], "2.50");
  EXPECT_EQ(got[2], "DOC DAS QMF CDS CLF");
  CFG_CloseLib();
}

TEST_F(Groups, WeReadWhatConfigparserWrites) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  // After -c the next argument becomes sys.argv[1], which is the path the script writes to.
  ASSERT_NE(run({tarvex::test::kPython, "-c", kPyWrite, ini_}), "<failed>");
  plat_ProfileFlush();
  auto* s = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  EXPECT_EQ(s->mergeDpi, 450);
  EXPECT_EQ(s->mergeToRasterDpi, 0);
  EXPECT_EQ(static_cast<PalettePrefs*>(CFG_GetDefaults(CFG_GROUP_PALETTE, 0))->colours[0], 0x010203u);
  EXPECT_EQ(files()->openMode, 3);
  EXPECT_STREQ(files()->docExts, "QMF CLF");
  CFG_CloseLib();
}

}  // namespace
