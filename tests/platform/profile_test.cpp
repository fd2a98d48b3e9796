// Initialisation files: reading with Windows' answers and truncation, lists,
// defaults, numbers, writing that keeps the other lines, atomic writes, and
// exchange with independent readers and writers (crudini, Python configparser).
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"
#include "reset_all.h"

using namespace tarvex::test;

namespace {

struct Profile : tarvex::test::ProcessTest {
  TempDir dir;
  std::string ini;
  void SetUp() override {
    plat_SetWindowsDirectory(dir.path().c_str());
    ini = dir / "test.ini";
  }
  void TearDown() override { plat_ResetTestHooks(); }
  std::string get(const char* section, const char* key, const char* def = "", DWORD size = 256,
                  DWORD* ret = nullptr) {
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, ini.c_str());
    if (ret) *ret = n;
    return std::string(buf.data(), n);
  }
  // A list answer as the bytes up to and including the double zero.
  std::string list(const char* section, DWORD size, DWORD* ret) {
    std::vector<char> buf(size + 8, '#');
    *ret = GetPrivateProfileString(section, nullptr, "", buf.data(), size, ini.c_str());
    return std::string(buf.data(), size);
  }
};

const char* kSample =
    "; leading comment\r\n"
    "[General]\r\n"
    "  Name = Tarvex Viewer  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "Umlaut=Größe\r\n"
    "\r\n"
    "[Paths]\r\n"
    "Data=C:\\data\\drawings\r\n";

}  // namespace

TEST_F(Profile, ReadsValuesLikeWindows) {
  writeFile(ini, kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expect;
  } cases[] = {
      {"General", "Name", "Tarvex Viewer"},  // blanks around key and value go
      {"general", "NAME", "Tarvex Viewer"},  // sections and keys without case
      {" General ", " Name ", "Tarvex Viewer"},
      {"General", "Quoted", "  spaced  "},  // one pair of quotes removed
      {"General", "Single", "x"},
      {"General", "Half", "\"open"},
      {"General", "Empty", ""},
      {"General", "NoEquals", "dflt"},  // a line without '=' is no value
      {"General", "Commented", "dflt"},
      {"General", ";Commented", "dflt"},
      {"General", "Umlaut", "Größe"},
      {"General", "umlaut", "Größe"},
      {"Paths", "Data", "C:\\data\\drawings"},
      {"Missing", "Name", "dflt"},
      {"General", "", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key, "dflt"), c.expect) << c.section << "/" << c.key;
}

TEST_F(Profile, ReadsLfFilesAndKeysBeforeFirstSection) {
  writeFile(ini, "top=1\n[A]\nk=v\n");
  EXPECT_EQ(get("A", "k"), "v");
  EXPECT_EQ(get("", "top"), "1");
}

TEST_F(Profile, DefaultsLoseTrailingBlanks) {
  EXPECT_EQ(get("S", "K", "abc   "), "abc");
  EXPECT_EQ(get("S", "K", "  lead"), "  lead");
  EXPECT_EQ(get("S", "K", nullptr), "");
  EXPECT_EQ(get("S", "K", "\"quoted\""), "quoted");
}

TEST_F(Profile, TruncatesToTheBufferAndAnswersSizeMinusOne) {
  writeFile(ini, "[S]\nK=abcdef\n");
  DWORD ret = 0;
  EXPECT_EQ(get("S", "K", "", 4, &ret), "abc");
  EXPECT_EQ(ret, 3u);
  EXPECT_EQ(get("S", "K", "", 7, &ret), "abcdef");
  EXPECT_EQ(ret, 6u);
  EXPECT_EQ(get("S", "missing", "defaultvalue", 5, &ret), "defa");
  EXPECT_EQ(ret, 4u);
  char one[1] = {'#'};
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", one, 1, ini.c_str()), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST_F(Profile, ListsSectionsAndKeysDoubleZeroTerminated) {
  writeFile(ini, "[One]\na=1\nbb=2\nnoeq\n;c=3\n[Two]\n[Three]\n");
  DWORD ret = 0;
  std::string full = list(nullptr, 64, &ret);
  EXPECT_EQ(ret, 14u);
  EXPECT_EQ(full.substr(0, 15), std::string("One\0Two\0Three\0\0", 15));
  std::vector<char> buf(64);
  ret = GetPrivateProfileString("one", nullptr, "", buf.data(), 64, ini.c_str());
  EXPECT_EQ(ret, 5u);
  EXPECT_EQ(std::string(buf.data(), 6), std::string("a\0bb\0\0", 6));
  ret = GetPrivateProfileString("Nowhere", nullptr, "dflt", buf.data(), 64, ini.c_str());
  EXPECT_EQ(ret, 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST_F(Profile, ListTruncationAnswersSizeMinusTwo) {
  writeFile(ini, "[One]\nabc=1\ndefgh=2\n[Two]\n[Three]\n");
  std::vector<char> buf(32, '#');
  // Keys: "abc\0defg\0\0" into 10 bytes.
  DWORD ret = GetPrivateProfileString("One", nullptr, "", buf.data(), 10, ini.c_str());
  EXPECT_EQ(ret, 8u);
  EXPECT_EQ(std::string(buf.data(), 10), std::string("abc\0defg\0\0", 10));
  // Sections: "One\0Two\0Th\0\0" into 12 bytes.
  std::fill(buf.begin(), buf.end(), '#');
  ret = GetPrivateProfileString(nullptr, nullptr, "", buf.data(), 12, ini.c_str());
  EXPECT_EQ(ret, 10u);
  EXPECT_EQ(std::string(buf.data(), 12), std::string("One\0Two\0Th\0\0", 12));
}

TEST_F(Profile, IntegersParseLeadingDigits) {
  writeFile(ini, "[N]\na=42abc\nb=-5\nc=\nd=0x1F\ne=  17\nf=abc\ng=4294967297\n");
  EXPECT_EQ(GetPrivateProfileInt("N", "a", 9, ini.c_str()), 42u);
  EXPECT_EQ(GetPrivateProfileInt("N", "b", 9, ini.c_str()), static_cast<UINT>(-5));
  EXPECT_EQ(GetPrivateProfileInt("N", "c", 9, ini.c_str()), 9u);
  EXPECT_EQ(GetPrivateProfileInt("N", "d", 9, ini.c_str()), 31u);
  EXPECT_EQ(GetPrivateProfileInt("N", "e", 9, ini.c_str()), 17u);
  EXPECT_EQ(GetPrivateProfileInt("N", "f", 9, ini.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileInt("N", "g", 9, ini.c_str()), 1u);  // wraps in 32 bits
  EXPECT_EQ(GetPrivateProfileInt("N", "missing", -3, ini.c_str()), static_cast<UINT>(-3));
}

TEST_F(Profile, WritesKeepOtherLinesAndOrder) {
  writeFile(ini, "; keep me\n[A]\nx = 1\n; inner comment\ny=2\n\n[B]\nz=3\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "X", "10", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("A", "new", "n", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("C", "c", "cc", ini.c_str()));
  EXPECT_EQ(readFile(ini),
            "; keep me\r\n[A]\r\nx=10\r\n; inner comment\r\ny=2\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n[C]\r\nc=cc\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "y", nullptr, ini.c_str()));  // null value: key goes
  ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, ini.c_str()));  // null key: section goes
  EXPECT_EQ(readFile(ini), "; keep me\r\n[A]\r\nx=10\r\n; inner comment\r\nnew=n\r\n\r\n[C]\r\nc=cc\r\n");
  EXPECT_EQ(get("A", "x"), "10");
  EXPECT_EQ(get("B", "z", "gone"), "gone");
}

TEST_F(Profile, RewrittenKeysKeepTheirSpellingWhileTheTextGrows) {
  // Each rewrite joins the key's own name, taken from the text, with the
  // new value: many of them in one batch move and compact the text.
  writeFile(ini, "[S]\n  MixedCase Key = 1 \nother=x\n[T]\nLast=0\n");
  plat_ProfileBeginBatch();
  std::string value;
  for (int i = 0; i < 400; ++i) {
    value = std::string(static_cast<size_t>(i % 97), 'v') + std::to_string(i);
    ASSERT_TRUE(WritePrivateProfileString("s", "mixedcase key", value.c_str(), ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("T", "last", std::to_string(i).c_str(), ini.c_str()));
  }
  // The value already there leaves the line as it is.
  ASSERT_TRUE(WritePrivateProfileString("S", "MIXEDCASE KEY", value.c_str(), ini.c_str()));
  ASSERT_EQ(plat_ProfileEndBatch(), 0);
  EXPECT_EQ(readFile(ini), "[S]\r\nMixedCase Key=" + value + "\r\nother=x\r\n[T]\r\nLast=399\r\n");
}

TEST_F(Profile, FirstWriteCreatesTheFileAndDeletesOfNothingWriteNothing) {
  ASSERT_TRUE(WritePrivateProfileString("S", "missing", nullptr, ini.c_str()));
  EXPECT_NE(access(ini.c_str(), F_OK), 0);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", ini.c_str()));
  EXPECT_EQ(readFile(ini), "[S]\r\nk=v\r\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir / "no/such/dir.ini").c_str()));
}

TEST_F(Profile, RefusesTextsThatWouldAddLines) {
  writeFile(ini, "[S]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "x\r\n[Evil]\r\na=b", ini.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrivateProfileString("S\n[T]", "k", "v", ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", ini.c_str()));
  EXPECT_EQ(readFile(ini), "[S]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, ini.c_str()));  // only a flush
}

TEST_F(Profile, FailedWriteLeavesTheFileAsItWas) {
  writeFile(ini, "[S]\nk=old\n");
  // Read first, so that the failed writes change text the reader holds.
  EXPECT_EQ(get("S", "k"), "old");
  plat_FailEveryNthWrite(1);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", ini.c_str()));
  EXPECT_EQ(get("S", "k"), "old");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", nullptr, ini.c_str()));
  EXPECT_EQ(get("S", "k"), "old");
  EXPECT_FALSE(WritePrivateProfileSection("S", "k=other\0", ini.c_str()));
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(readFile(ini), "[S]\nk=old\n");
  EXPECT_EQ(get("S", "k"), "old");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary left behind
}

TEST_F(Profile, FileThatCannotBeReadIsNotOverwritten) {
  // A file too large to be taken as an initialisation file reads as empty;
  // a write must not replace it with the one key it would hold.
  writeFile(ini, "[S]\nk=old\n");
  constexpr off_t kHuge = 65 * 1024 * 1024;
  ASSERT_EQ(truncate(ini.c_str(), kHuge), 0);  // sparse: costs no disk
  EXPECT_EQ(get("S", "k", "dflt"), "dflt");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("S", nullptr, nullptr, ini.c_str()));
  EXPECT_FALSE(WritePrivateProfileSection("S", "a=1\0", ini.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kHuge);
  // A file this process may not read (not checkable as root).
  if (geteuid() != 0) {
    std::string locked = dir / "locked.ini";
    writeFile(locked, "[S]\nk=old\n");
    ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", locked.c_str()));
    ASSERT_EQ(chmod(locked.c_str(), 0600), 0);
    EXPECT_EQ(readFile(locked), "[S]\nk=old\n");
  }
}

TEST_F(Profile, SeesChangesMadeBehindItsBack) {
  writeFile(ini, "[S]\nk=one\n");
  EXPECT_EQ(get("S", "k"), "one");
  writeFile(ini, "[S]\nk=second\n");
  EXPECT_EQ(get("S", "k"), "second");
}

TEST_F(Profile, BatchHoldsWritesUntilItsEnd) {
  writeFile(ini, "[S]\nk=old\n");
  plat_ProfileBeginBatch();
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "new", ini.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("S", "added", "1", ini.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("T", "x", "y", ini.c_str()));
  // Reads in the batch see the changes; the file does not have them yet.
  EXPECT_EQ(get("S", "k"), "new");
  EXPECT_EQ(get("T", "x"), "y");
  EXPECT_EQ(readFile(ini), "[S]\nk=old\n");
  // A nested batch's end writes nothing; the outermost one writes it all.
  plat_ProfileBeginBatch();
  EXPECT_TRUE(WritePrivateProfileString("S", "added", nullptr, ini.c_str()));
  EXPECT_EQ(plat_ProfileEndBatch(), 0);
  EXPECT_EQ(readFile(ini), "[S]\nk=old\n");
  EXPECT_EQ(plat_ProfileEndBatch(), 0);
  EXPECT_EQ(readFile(ini), "[S]\r\nk=new\r\n[T]\r\nx=y\r\n");
  EXPECT_EQ(get("S", "added", "gone"), "gone");
  // An end without a begin does nothing.
  EXPECT_EQ(plat_ProfileEndBatch(), 0);
}

TEST_F(Profile, BatchReadsOneSnapshotAndFlushWritesWhatItHolds) {
  writeFile(ini, "[S]\nk=one\n");
  plat_ProfileBeginBatch();
  EXPECT_EQ(get("S", "k"), "one");
  writeFile(ini, "[S]\nk=second\n");
  EXPECT_EQ(get("S", "k"), "one");  // checked once in the batch
  EXPECT_EQ(plat_ProfileEndBatch(), 0);
  EXPECT_EQ(get("S", "k"), "second");
  // A flush inside a batch writes the held changes before forgetting them.
  plat_ProfileBeginBatch();
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "third", ini.c_str()));
  plat_ProfileFlush();
  EXPECT_EQ(readFile(ini), "[S]\r\nk=third\r\n");
  EXPECT_EQ(plat_ProfileEndBatch(), 0);
  // A batch that only reads leaves the file alone, and a file first
  // written in a batch is created at its end.
  const std::string fresh = dir / "fresh.ini";
  plat_ProfileBeginBatch();
  EXPECT_TRUE(WritePrivateProfileString("N", "a", "1", fresh.c_str()));
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(plat_ProfileEndBatch(), 0);
  EXPECT_EQ(readFile(fresh), "[N]\r\na=1\r\n");
}

TEST_F(Profile, FailedBatchWriteLeavesTheFileAsItWas) {
  writeFile(ini, "[S]\nk=old\n");
  plat_ProfileBeginBatch();
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "new", ini.c_str()));
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(plat_ProfileEndBatch(), -1);
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(readFile(ini), "[S]\nk=old\n");
  // The held change is forgotten: the next read takes the file as it is.
  EXPECT_EQ(get("S", "k"), "old");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary left behind
}

TEST_F(Profile, SectionsAsAWhole) {
  writeFile(ini, "[S]\na=1\n b = 2 \nbare\n;c\n[T]\nt=1\n");
  std::vector<char> buf(64, '#');
  DWORD n = GetPrivateProfileSection("s", buf.data(), 64, ini.c_str());
  EXPECT_EQ(std::string(buf.data(), n + 1), std::string("a=1\0b=2\0bare\0\0", 14));
  ASSERT_TRUE(WritePrivateProfileSection("S", "x=9\0y=8\0", ini.c_str()));
  EXPECT_EQ(get("S", "a", "gone"), "gone");
  EXPECT_EQ(get("S", "y"), "8");
  EXPECT_EQ(get("T", "t"), "1");
}

TEST_F(Profile, BareNamesLiveInTheWindowsDirectory) {
  char buf[512];
  UINT n = GetWindowsDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), dir.path());
  EXPECT_EQ(GetWindowsDirectory(buf, 3), dir.path().size() + 1);  // too small: the size needed
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "bare", "BARE.INI"));
  EXPECT_EQ(readFile(dir / "BARE.INI"), "[S]\r\nk=bare\r\n");
  // Found again without case; '\' separators are taken.
  DWORD got = GetPrivateProfileString("S", "k", "", buf, sizeof buf, (dir.path() + "\\bare.ini").c_str());
  EXPECT_EQ(std::string(buf, got), "bare");
  ASSERT_TRUE(WriteProfileString("Windows", "Device", "none"));
  EXPECT_EQ(readFile(dir / "WIN.INI"), "[Windows]\r\nDevice=none\r\n");
  got = GetProfileString("windows", "device", "", buf, sizeof buf);
  EXPECT_EQ(std::string(buf, got), "none");
  EXPECT_EQ(GetProfileInt("Windows", "Missing", 7), 7u);
}

TEST_F(Profile, DefaultWindowsDirectoryIsPerUser) {
  TempDir home;
  const char* old = getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  plat_SetWindowsDirectory(nullptr);
  char buf[512];
  UINT n = GetWindowsDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), home / "tarvex");
  struct stat st;
  ASSERT_EQ(stat((home / "tarvex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Profile, ExchangesFilesWithCrudini) {
  TARVEX_REQUIRE_TOOL("crudini");
  ASSERT_EQ(runTool({"crudini", "--set", ini, "Display", "Scale", "125"}).status, 0);
  EXPECT_EQ(runTool({"crudini", "--set", ini, "Display", "Title", "Plan A"}).status, 0);
  EXPECT_EQ(get("display", "scale"), "125");
  EXPECT_EQ(get("Display", "Title"), "Plan A");
  ASSERT_TRUE(WritePrivateProfileString("Display", "Scale", "250", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Print", "Copies", "3", ini.c_str()));
  EXPECT_EQ(runTool({"crudini", "--get", ini, "Display", "Scale"}).out, "250\n");
  EXPECT_EQ(runTool({"crudini", "--get", ini, "Display", "Title"}).out, "Plan A\n");
  EXPECT_EQ(runTool({"crudini", "--get", ini, "Print", "Copies"}).out, "3\n");
}

TEST_F(Profile, WrittenFilesReadInPythonConfigparser) {
  TARVEX_REQUIRE_TOOL(kPython);
  ASSERT_TRUE(WritePrivateProfileString("Fonts", "Default", "Arial 10", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Fonts", "Symbol", "Größe", ini.c_str()));
  const ToolResult r = runTool({kPython, "-c",
                                "import configparser,sys\n"
                                "c=configparser.ConfigParser()\n"
                                "c.read(sys.argv[1], encoding='utf-8')\n"
                                "print(c['Fonts']['default']+'|'+c['Fonts']['symbol'])\n",
                                ini});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Arial 10|Größe\n");
}

// A section's keys in one pass answer what the key-by-key reads answer.
TEST_F(Profile, SectionKeysInOnePassMatchSingleReads) {
  writeFile(ini, std::string(kSample) + std::string("[Zero]\r\nz=a\0b\r\n=nameless\r\nZ=second\r\n", 36));
  struct Key {
    std::string name, value;
    bool hasValue;
  };
  struct Case {
    const char* section;
    int count;  // -1: no such section
    std::vector<Key> keys;
  } cases[] = {
      {"General", 7,
       {{"Name", "Tarvex Viewer", true},
        {"Quoted", "  spaced  ", true},
        {"Single", "x", true},
        {"Half", "\"open", true},
        {"Empty", "", true},
        {"NoEquals", "", false},
        {"Umlaut", "Größe", true}}},
      {" paths ", 1, {{"Data", "C:\\data\\drawings", true}}},
      {"Zero", 3, {{"z", std::string("a\0b", 3), true}, {"", "nameless", true}, {"Z", "second", true}}},
      {"Missing", -1, {}},
  };
  auto collect = [](void* context, const char* name, size_t nameLength, const char* value,
                    size_t valueLength, int hasValue) {
    static_cast<std::vector<Key>*>(context)->push_back(
        {std::string(name, nameLength), hasValue ? std::string(value, valueLength) : std::string(),
         hasValue != 0});
  };
  for (const Case& c : cases) {
    std::vector<Key> got;
    EXPECT_EQ(plat_ProfileSectionKeys(c.section, ini.c_str(), collect, &got), c.count) << c.section;
    ASSERT_EQ(got.size(), c.keys.size()) << c.section;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.keys[i].name) << c.section << " " << i;
      EXPECT_EQ(got[i].value, c.keys[i].value) << c.section << " " << i;
      EXPECT_EQ(got[i].hasValue, c.keys[i].hasValue) << c.section << " " << i;
      // The first key of a name is the one a single read finds.
      if (got[i].hasValue && !got[i].name.empty() && got[i].name != "Z") {
        EXPECT_EQ(get(c.section, got[i].name.c_str(), "dflt"), got[i].value) << c.section << " " << i;
      }
    }
  }
}

// The file printers are the installed printers the Windows initialisation
// file lists: "devices" and "device" and "NullPort" of "windows", as
// Windows maps them in. What the file holds stands; nothing is written.
TEST_F(Profile, FilePrintersAreListedInTheWindowsFile) {
  auto profile = [](const char* section, const char* key, DWORD size = 256) {
    std::vector<char> buf(size + 1, '#');
    const DWORD n = GetProfileString(section, key, "-", buf.data(), size);
    return std::string(buf.data(), n);
  };
  // No printer: nothing listed.
  EXPECT_EQ(profile("devices", nullptr), "");
  EXPECT_EQ(profile("windows", "device"), "-");
  PlatFilePrinter p{};
  p.width = p.height = 100;
  p.folder = dir.path().c_str();
  for (const char* name : {"Plotter A", "Laser", "bad=name", "a,b", " lead", "Laser"})
    ASSERT_EQ(plat_AddFilePrinter(name, &p), 0) << name;
  struct Case {
    const char* what;
    const char* file;  // WIN.INI as written by hand, or null for none
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"the printers, in the order added", nullptr, "Devices", nullptr, std::string("Plotter A\0Laser\0", 16)},
      {"driver and port", nullptr, "DEVICES", "Laser", "winspool,FILE:"},
      {"the default is the first added", nullptr, "windows", "device", "Plotter A,winspool,FILE:"},
      {"the null port", nullptr, "Windows", "NullPort", "None"},
      {"a name no key can hold", nullptr, "devices", "a,b", "-"},
      {"the file's device stands", "[windows]\r\ndevice=Laser,HPDRV,LPT1:\r\n", "windows", "device",
       "Laser,HPDRV,LPT1:"},
      {"the file's entry of a name stands", "[Devices]\r\nLaser=HPDRV,LPT1:\r\nInk=IDRV,USB1:\r\n", "devices", "Laser",
       "HPDRV,LPT1:"},
      {"after the file's own entries", "[Devices]\r\nLaser=HPDRV,LPT1:\r\nInk=IDRV,USB1:\r\n", "devices", nullptr,
       std::string("Laser\0Ink\0Plotter A\0", 20)},
      {"the file's null port stands", "[windows]\r\nNullPort=Nowhere\r\n", "windows", "NullPort", "Nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((dir / "WIN.INI").c_str());
    if (c.file != nullptr) writeFile(dir / "WIN.INI", c.file);
    EXPECT_EQ(profile(c.section, c.key), c.want);
    // The file is not changed by reading.
    EXPECT_EQ(access((dir / "WIN.INI").c_str(), F_OK) == 0, c.file != nullptr);
    if (c.file != nullptr) {
      EXPECT_EQ(readFile(dir / "WIN.INI"), c.file);
    }
  }
  unlink((dir / "WIN.INI").c_str());
  // The section read and the key walk see them too; another file does not.
  char section[256];
  const DWORD n = GetPrivateProfileSection("devices", section, sizeof section, nullptr);
  EXPECT_EQ(std::string(section, n), std::string("Plotter A=winspool,FILE:\0Laser=winspool,FILE:", 46));
  int keys = 0;
  EXPECT_EQ(plat_ProfileSectionKeys("devices", "win.ini", [](void* k, const char*, size_t, const char*, size_t, int) {
              ++*static_cast<int*>(k);
            }, &keys), 2);
  EXPECT_EQ(keys, 2);
  writeFile(ini, "[Devices]\r\n");
  EXPECT_EQ(get("Devices", "Laser", "-"), "-");
  // Writing the Windows file writes only what was asked.
  ASSERT_TRUE(WriteProfileString("windows", "Spooler", "yes"));
  EXPECT_EQ(readFile(dir / "WIN.INI"), "[windows]\r\nSpooler=yes\r\n");
  // Without printers the lists are the file's again.
  plat_ResetPrinters();
  EXPECT_EQ(profile("devices", "Laser"), "-");
  EXPECT_EQ(profile("windows", "NullPort"), "-");
}
