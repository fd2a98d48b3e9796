// The user-interface configuration file: when the master is compiled (a
// missing compiled file, real modification times), a compiled file of
// another type, an unknown section, reloading only the menus, a master
// written by Python's configparser compiling byte for byte alike, a compile
// that fails leaving the old file whole, and damaged compiled files.
#include <cstring>

#include "uiconfig_fixture.h"

namespace {

using UiFile = UiConfigTest;
using std::chrono::seconds;

// The tests below replace "&File" to tell one master from another. The switch line gives switch 15
// the value 0, which differs from the 1 it answers when no "system" section sets it.
constexpr const char* kMaster =
    "[File header]\r\ncfg version=3\r\n"
    "[menu bar 1]\r\nmenu list 1=file\r\n"
    "[menu 1 file]\r\nlabel=&File\r\nitem list 1=FILE_OPEN SEPARATOR FILE_EXIT\r\n"
    "[system]\r\nviewing of raster layers=0\r\n";

// Property 5 is the label. A property of 0 comes back from text() as "<null>", so a missing label
// fails the comparison instead of being read through a null pointer.
std::string firstMenuLabel() {
  return UiConfigTest::text(CFG_GetMenuProperty(UiConfigTest::menu(1, 0), 5));
}

TEST_F(UiFile, AMissingCompiledFileIsCompiledFromTheMaster) {
  ASSERT_EQ(compileAndRead(kMaster), 0);
  const std::string bytes = readFile(compiled_);
  ASSERT_GE(bytes.size(), 7u);
  // The length 7 is six identifying characters and one version byte, which comes from "cfg
  // version=3" in the master.
  EXPECT_EQ(bytes.substr(0, 7), std::string("|>$$'C\x03", 7));  // type C, version 3
  EXPECT_EQ(firstMenuLabel(), "&File");
  EXPECT_EQ(CFG_UIconfigured(15), 0);
}

TEST_F(UiFile, OnlyANewerMasterIsCompiledAgain) {
  ASSERT_EQ(compileAndRead(kMaster), 0);
  // The cases set their times relative to this one, so the result does not depend on how fast the
  // test runs.
  const auto base = std::filesystem::last_write_time(compiled_);
  struct Case {
    const char* what;
    std::filesystem::file_time_type masterTime;
    const char* label;
  } cases[] = {
      {"equal time", base, "&File"},
      {"older master", base - seconds(10), "&File"},
      // Less than the two seconds of the old date and time words.
      {"newer by a second", base + seconds(1), "&Datei"},
  };
  // In each case the compiled file holds "&File" and the master "&Datei", so the label shows which
  // of the two was used. Equal times count as up to date: only a strictly newer master is
  // compiled.
  for (const Case& c : cases) {
    // Without the reset, a label left from the round before could pass for one just read.
    cfg_ResetUiConfig();
    writeFile(compiled_, readFile(compiled_));  // the first compile's bytes
    // Has to follow the write, which stamps the file with the current time. The same holds for the
    // master below.
    setTime(compiled_, base);
    std::string changed = kMaster;
    changed.replace(changed.find("&File"), 5, "&Datei");
    setMaster(changed);
    setTime(master_, c.masterTime);
    ASSERT_EQ(CFG_ReadCFGFile(), 0) << c.what;
    EXPECT_EQ(firstMenuLabel(), c.label) << c.what;
    // Back to the first master for the next case.
    setMaster(kMaster);
    // The last case overwrites the compiled file with "&Datei"; compiling the first master again
    // restores the "&File" bytes that a following round starts from.
    ASSERT_EQ(compileTo(compiled_), 0);
  }
}

TEST_F(UiFile, ACompiledFileOfAnotherTypeIsNotRead) {
  // The header is well formed except for the letter W where a configuration file has C.
  writeFile(compiled_, std::string("|>$$'W\x01\x05\x00", 9));
  EXPECT_EQ(CFG_ReadCFGFile(), -1);  // no master: the compiled file as it is
  writeFile(compiled_, "not a tagged file");
  EXPECT_EQ(CFG_ReadCFGFile(), -1);
  // With neither a master nor a compiled file, the status is the same -1.
  std::filesystem::remove(compiled_);
  EXPECT_EQ(CFG_ReadCFGFile(), -1);
}

TEST_F(UiFile, AnUnknownSectionIsSkippedAndTheNextOnesRead) {
  // id; tag 7 section with a word and a text; tag 6 switches with 15 = 0.
  const std::string bytes = std::string("|>$$'C\x01", 7) + std::string("\x07\x00", 2) +
                            std::string("\x5A\x02\x34\x12", 4) + std::string("\x5B\xFD" "abc", 5) +
                            std::string("\x08\x00", 2) + std::string("\x06\x00", 2) +
                            std::string("\x0F\x02\x00\x00", 4) + std::string("\x08\x00", 2);
  // The number after a tag gives the kind and size of its value: 02 is a two-byte word, low byte
  // first, so 34 12 is 0x1234, and FD, which is -3 as a signed byte, is a text of three bytes. Tag
  // 8 ends a section.
  writeFile(compiled_, bytes);
  EXPECT_EQ(CFG_ReadCFGFile(), 0);
  EXPECT_EQ(CFG_UIconfigured(15), 0);
  // Switch 16 is not in the section and keeps its default, so the section changes just the
  // switches it names.
  EXPECT_EQ(CFG_UIconfigured(16), 1);
  // The same bytes must also be accepted from memory, without a file.
  EXPECT_EQ(cfg_ReadConfigMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
}

TEST_F(UiFile, ReloadingTheMenusLeavesCommandsAndBoxes) {
  ASSERT_EQ(compileAndRead(std::string(kMaster) +
                           "[button box 1]\r\nlocation=TOPSCREEN\r\nitem list 1=FILE_OPEN\r\n"
                           "[command FILE_OPEN]\r\nacc key=F3\r\n"),
            0);
  void* commands = CFG_GetCommands();
  void* boxes = CFG_GetButtonBoxes();
  ASSERT_NE(commands, nullptr);
  ASSERT_NE(boxes, nullptr);
  void* oldMenu = menu(1, 0);
  // 5 is also the tag that opens the menus section in the compiled file.
  ASSERT_EQ(CFG_ReadCFGSection(5), 0);
  // Comparing the pointers shows that the lists were left alone; a rebuilt list with equal
  // contents would not be enough.
  EXPECT_EQ(CFG_GetCommands(), commands);
  EXPECT_EQ(CFG_GetButtonBoxes(), boxes);
  EXPECT_EQ(OBJ_ListGetCount(boxes), 1);
  ASSERT_NE(menu(1, 0), nullptr);
  EXPECT_EQ(firstMenuLabel(), "&File");
  (void)oldMenu;
  EXPECT_EQ(CFG_ReadCFGSection(3), -1);
}

TEST_F(UiFile, AConfigparserMasterCompilesAlikeTwice) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  // Setting optionxform to str keeps the case of the keys, which configparser otherwise turns to
  // lower case. It also writes " = " with spaces between key and value, unlike the other masters
  // here.
  static constexpr const char* kPy =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c['File header']={'cfg version':'7','ext resource':'extres.so'}\n"
      "c['permissions']={'1':'FILE_SAVE, 0'}\n"
      "c['system']={'viewing of text layers':'0'}\n"
      "c['command FILE_OPEN']={'status string':'Opens','acc key':'O,CTRL'}\n"
      "c['button box 1']={'location':'TOPSCREEN','small button size':'24, 22','item list 1':'FILE_OPEN SEPARATOR FILE_SAVE'}\n"
      "c['menu bar 1']={'menu list 1':'file view'}\n"
      "c['menu 1 file']={'label':'&File','item list 1':'FILE_OPEN, SEPARATOR, sub'}\n"
      "c['menu item sub']={'label':'More','item list 1':'FILE_EXIT FILE_NEW'}\n"
      "c['menu 1 view']={'command id':'VIEW','item list 1':'VIEW_FIT'}\n"
      "with open(sys.argv[1],'w') as f: c.write(f)\n";
  ASSERT_NE(run({tarvex::test::kPython, "-c", kPy, master_}), "<failed>");
  // Python wrote the master directly, without setMaster and its flush, so the flush is done here
  // before the profile is read.
  plat_ProfileFlush();
  const std::string second = dir_ + "/SECOND.CFG";
  ASSERT_EQ(compileTo(compiled_), 0);
  // The second compile must start with nothing configured, or objects left from the first could
  // end up in its output.
  cfg_ResetUiConfig();
  ASSERT_EQ(compileTo(second), 0);
  const std::string a = readFile(compiled_);
  // Keeps two empty or nearly empty files from passing as equal.
  EXPECT_GT(a.size(), 100u);
  EXPECT_EQ(a, readFile(second));
  EXPECT_EQ(CFG_RefreshUIConfig(), 0);
  EXPECT_EQ(text(CFG_GetMenuProperty(menu(1, 0), 5)), "&File");
  EXPECT_EQ(CFG_IsPermitted(1028), 0);
  EXPECT_EQ(CFG_UIconfigured(21), 0);
}

TEST_F(UiFile, AFailedCompileLeavesTheOldFileWhole) {
  ASSERT_EQ(compileAndRead(kMaster), 0);
  const std::string before = readFile(compiled_);
  std::string changed = kMaster;
  changed.replace(changed.find("&File"), 5, "&Datei");
  setMaster(changed);
  // With 1 every write fails; 0 switches the failures off again, which the later compile needs in
  // order to succeed.
  plat_FailEveryNthWrite(1);
  const int32_t rc = compileTo(compiled_);
  plat_FailEveryNthWrite(0);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(readFile(compiled_), before);
  EXPECT_EQ(CFG_GetMenuBars(), nullptr);  // nothing configured after a failure
  // The master stays newer than the old compiled file: the next start
  // compiles again.
  setTime(master_, std::filesystem::last_write_time(compiled_) + seconds(5));
  ASSERT_EQ(CFG_ReadCFGFile(), 0);
  EXPECT_EQ(firstMenuLabel(), "&Datei");
}

TEST_F(UiFile, DamagedCompiledFilesEndWithAStatus) {
  ASSERT_EQ(compileAndRead(kMaster), 0);
  const std::string good = readFile(compiled_);
  // Starts just behind the seven-byte header, so the header is always whole and the cuts fall
  // inside sections, tags and values. A cut may also land where reading can end normally, so both
  // 0 and a negative status are accepted.
  for (size_t cut = 7; cut < good.size(); cut += 3) {
    cfg_ResetUiConfig();
    const int32_t rc = cfg_ReadConfigMemory(good.data(), static_cast<uint32_t>(cut));
    EXPECT_LE(rc, 0) << cut;
  }
  // A label longer than its field is cut to 79 bytes.
  std::string longLabel = std::string("|>$$'C\x00", 7) + std::string("\x05\x00", 2) + "\x5A" +
                          std::string(1, static_cast<char>(-120)) + std::string(120, 'L') +
                          std::string("\x5C\x02\x50\x04", 4) + "\x64\x80" + std::string(128, 'M') +
                          std::string("\x65\x02\x01\x00", 4) + std::string("\x66\x02\x50\x04", 4) +
                          std::string("\x08\x00", 2);
  // The length byte of the item label is -120 for 120 bytes, and that of the menu label is 0x80,
  // or -128, for 128 bytes. Item and entry both carry the word 50 04, which is 0x0450 or 1104, and
  // this links them.
  cfg_ResetUiConfig();
  ASSERT_EQ(cfg_ReadConfigMemory(longLabel.data(), static_cast<uint32_t>(longLabel.size())), 0);
  EXPECT_EQ(text(CFG_GetMenuProperty(menu(1, 0), 5)), std::string(79, 'M'));
  // Index 0 is the separator item that reading puts first in a new list, so the item from the file
  // is at 1.
  void* item = OBJ_ListGetObject(cfg_GetMenuItems(), 1);
  EXPECT_EQ(text(CFG_GetMenuProperty(item, 5)), std::string(79, 'L'));
  // The entry after the cut label is still found by its command id, so the reader skipped the
  // whole long text and not just the 79 bytes it kept.
  EXPECT_EQ(entries(menu(1, 0)), std::string(79, 'L') + ":1104");
}

}  // namespace
