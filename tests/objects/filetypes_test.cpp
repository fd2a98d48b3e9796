// File types: a table of files made by outside tools and by hand, each with
// the type the recognisers give; the automation format codes; the outside
// viewer started for a file nothing recognises; zoom commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using tarvex::test::runTool;
using tarvex::test::TempDir;

// Checks which type number the recognisers give a file or a block of bytes, how format codes
// translate between the automation interface and the program, and what happens to a file nothing
// recognises. The type helpers open a stream, ask TSL_GetFileType and close it again, so a test is
// mostly a table of inputs and numbers. The viewer tests go through TSL_FileGetType instead, which
// reads the launch preference and the Extensions profile section, and then look at the spawn
// recorder. The fixture keeps profile and files in a temporary directory and puts the shared
// preference back.
class FileTypes : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    plat_ResetWindows();
    msg_ResetState();
    obj_ResetAll();
    // Closed before it is opened, so each test starts with a freshly opened header library.
    HEL_CloseHeaderLib();
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    // WriteProfileString writes to the profile in the Windows directory, so this keeps the
    // Extensions entries of the viewer tests inside the temporary directory.
    plat_SetWindowsDirectory(dir_.path().c_str());
    file_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(file_, nullptr);
    // file_ points at the preferences the program itself reads, not at a copy; the viewer tests
    // change the field and TearDown needs the old value.
    savedLaunch_ = file_->launchExternalViewers;
  }
  void TearDown() override {
    file_->launchExternalViewers = savedLaunch_;
    plat_SetSpawnRecorder(0);
    HEL_CloseHeaderLib();
    obj_ResetAll();
    msg_ResetState();
    plat_ResetWindows();
  }

  // The type of a file, through a stream on it.
  int32_t typeOf(const std::string& path) {
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    Stream* stream = nullptr;
    // A file that cannot be opened gives -9999, to keep it apart from -1, the answer for a type
    // nobody recognises.
    if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return -9999;
    const int32_t type = TSL_GetFileType(stream, path.c_str());
    FLR_Close(stream);
    return type;
  }

  // The type of bytes in memory.
  static int32_t typeOfBytes(const std::string& bytes) {
    Stream* stream = nullptr;
    // The length is passed on its own, so zeros inside the bytes count and an empty string is a
    // valid input of length 0.
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &stream) != 0) return -9999;
    const int32_t type = TSL_GetFileType(stream, "memory.bin");
    FLR_Close(stream);
    return type;
  }

  // Writes a black square of size by size pixels; the tool prints the image, so its output is sent
  // to the file.
  bool makePbm(const std::string& name, int size) {
    return runTool({"pbmmake", "-black", std::to_string(size), std::to_string(size)},
                   {.stdoutPath = dir_ / name})
               .status == 0;
  }

  TempDir dir_{"filetypes"};
  FilePrefs* file_ = nullptr;
  int32_t savedLaunch_ = 0;
};

TEST_F(FileTypes, FilesMadeByTools) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  // Gives squares of 16, 24 and 32 pixels, so the three pages differ in size.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(makePbm("p" + std::to_string(i) + ".pbm", 16 + 8 * i));
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(runTool({"pnmtotiff", "-g4", dir_ / ("p" + n + ".pbm")}, {.stdoutPath = dir_ / ("p" + n + ".tif")}).status, 0);
  }
  ASSERT_EQ(runTool({"tiffcp", dir_ / "p0.tif", dir_ / "one.tif"}).status, 0);
  // Uses the same kind of G4 page as one.tif, so the number of pages is what separates type 14
  // from type 3.
  ASSERT_EQ(runTool({"tiffcp", dir_ / "p0.tif", dir_ / "p1.tif", dir_ / "p2.tif", dir_ / "three.tif"}).status, 0);
  ASSERT_EQ(runTool({"/usr/bin/convert", dir_ / "p0.pbm", dir_ / "p1.pbm", dir_ / "p2.pbm", dir_ / "x.dcx"}).status, 0);
  struct Case {
    const char* file;
    int32_t type;
  } cases[] = {{"one.tif", 3}, {"three.tif", 14}, {"x.dcx", 15}};
  for (const Case& c : cases) EXPECT_EQ(typeOf(dir_ / c.file), c.type) << c.file;
}

TEST_F(FileTypes, BytesMadeByHand) {
  // Joined from counted pieces because a plain literal would end at its first zero when turned
  // into a string.
  const std::string tagged = std::string("|>$$'") + "C" + std::string(1, '\x01') + std::string(20, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    int32_t type;
  } cases[] = {
      {"tagged type 25", tagged, -1},
      {"tagged type D", std::string("|>$$'") + "D" + std::string(1, '\x02') + std::string(8, '\0'), 5},
      {"page list", "-2 0 0 0 0 1 0 5\r\nrest\n", 10},
      {"page list, commas", "-2,0,0,0,0,0,0\n", 10},
      // Text that is no page list is plain text: a formatted-text file.
      {"page list cut short", "-2 0 0 0 0 1 0\r\n", 11},
      {"page list, first not -2", "-3 0 0 0 0 0 0\n", 11},
      {"page list, word", "-2 0 x 0 0 0 0\n", 11},
      {"DCX magic alone", std::string("\xB1\x68\xDE\x3A", 4), 15},
      {"plain text", "hello world", 11},
      {"nothing known", "hello\x01world", -1},
      {"empty", "", -1},
  };
  // A byte of 1 in the text is enough to lose type 11: hello world is plain text, but with that
  // byte in place of the blank the answer is -1.
  for (const Case& c : cases) EXPECT_EQ(typeOfBytes(c.bytes), c.type) << c.what;
}

// A page list begins with -2 and has at least seven numbers. The sixth and seventh ask for further
// ones: 1 0 needs one more, so the line ending in 5 passes and the one cut before it fails, and 0
// 2 needs two, met by 7 8. Surplus numbers do no harm, a negative count does.
TEST_F(FileTypes, PageListLines) {
  struct Case {
    const char* line;
    int32_t pass;
  } cases[] = {{"-2 0 0 0 0 1 0 5", 1}, {"-2 0 0 0 0 1 0", 0}, {"-2 0 0 0 0 0 2 7 8", 1},
               {"-2 0 0 0 0 -1 0", 0},  {"+5 0 0 0 0 0 0", 0}, {"-2 0 0 0 0 0 0 9", 1}};
  for (const Case& c : cases) EXPECT_EQ(tsl_IsPageListText(c.line, std::strlen(c.line)), c.pass) << c.line;
  // A count beyond the probe cannot be met.
  const std::string big = "-2 0 0 0 0 99999 0";
  EXPECT_EQ(tsl_IsPageListText(big.data(), big.size()), 0);
}

TEST_F(FileTypes, AutomationFormatCodes) {
  // These internal codes have no automation code. The way is open in one direction alone for 112
  // and 208, which 512 and 607 translate to below.
  EXPECT_EQ(TSL_FFConvertToAPI(112), -1);
  EXPECT_EQ(TSL_FFConvertToAPI(200), -1);
  EXPECT_EQ(TSL_FFConvertToAPI(208), -1);
  // Two automation codes lead to 55, so the way back has to pick one: it gives 55, not 606.
  EXPECT_EQ(TSL_FFConvertFromAPI(606), 55);
  EXPECT_EQ(TSL_FFConvertToAPI(55), 55);
  struct Pair {
    int32_t api, internal;
  } pairs[] = {{1, 1}, {59, 59}, {60, 63}, {500, 100}, {511, 111}, {700, 700}, {704, 704}};
  // These pairs hold in both directions. Most keep their number or shift by 400, as 500 to 100; 60
  // and 63 are a pair of their own.
  for (const Pair& p : pairs) {
    EXPECT_EQ(TSL_FFConvertFromAPI(p.api), p.internal) << p.api;
    EXPECT_EQ(TSL_FFConvertToAPI(p.internal), p.api) << p.internal;
  }
  EXPECT_EQ(TSL_FFConvertFromAPI(512), 112);
  EXPECT_EQ(TSL_FFConvertFromAPI(604), 204);
  EXPECT_EQ(TSL_FFConvertFromAPI(607), 208);
  // The values sit just outside the accepted codes, such as 499 and 513 round 500 to 512, and 605
  // in the gap between 604 and 606.
  for (int32_t other : {0, 61, 499, 513, 605, 608, 705, -1}) EXPECT_EQ(TSL_FFConvertFromAPI(other), -1) << other;
}

TEST_F(FileTypes, ViewerStartedWithArgvForUnknownFile) {
  // The byte of 1 keeps the content from passing as plain text, which would give it a type and no
  // reason for a viewer.
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "note.zzq", "nothing known\x01here"));
  // The caret with the extension stands for the file: the recorded command has the full path in
  // its place.
  ASSERT_TRUE(WriteProfileString("Extensions", "zzq", "/opt/viewer/show ^.zzq"));
  file_->launchExternalViewers = 1;
  plat_SetSpawnRecorder(1);
  FileSpec spec{};
  FLR_SplitPath((dir_ / "note.zzq").c_str(), spec.directory, spec.name);
  // The type stays -1 although a viewer is started; the caller learns nothing of the start from
  // the result.
  EXPECT_EQ(TSL_FileGetType(&spec), -1);
  const char* argv = plat_RecordedSpawn(0);
  ASSERT_NE(argv, nullptr);
  // The recorder joins the arguments with line feeds, so this also shows that program and path are
  // two separate arguments.
  EXPECT_EQ(std::string(argv), "/opt/viewer/show\n" + (dir_ / "note.zzq"));
  EXPECT_EQ(plat_RecordedSpawn(1), nullptr);
}

TEST_F(FileTypes, NoViewerWhenLaunchingIsOff) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "note.zzq", "nothing known\x01here"));
  ASSERT_TRUE(WriteProfileString("Extensions", "zzq", "/opt/viewer/show"));
  file_->launchExternalViewers = 0;
  // The recorder has to be on here too, or an empty record would prove nothing.
  plat_SetSpawnRecorder(1);
  FileSpec spec{};
  FLR_SplitPath((dir_ / "note.zzq").c_str(), spec.directory, spec.name);
  EXPECT_EQ(TSL_FileGetType(&spec), -1);
  EXPECT_EQ(plat_RecordedSpawn(0), nullptr);
}

TEST_F(FileTypes, ZoomCommands) {
  auto* window = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(window, nullptr);
  // A made-up handle that belongs to no window; it is stored and passed on, not used to reach a
  // real one.
  HWND viewWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
  window->guiRef.window = viewWindow;
  // The zoom each mode gives a real document window is tested with the view
  // library; a window the view library does not know takes the command and
  // nothing changes.
  EXPECT_EQ(TSL_SetZoom(window, 7), 0);
  for (int32_t mode : {1, 2, 3, 4, 5, 6, 8}) EXPECT_EQ(TSL_SetZoom(window, mode), 0) << mode;
  EXPECT_EQ(TSL_SetZoom(window, 9), -1);
  EXPECT_EQ(TSL_SetZoom(nullptr, 1), -1);
  // The results match the state held before each call: 1 on a new window, then 0. The argument
  // works the other way round from the getter: 1 brings the state to 0, and 0x10000, whose low 16
  // bits are zero, brings it back to 1.
  EXPECT_EQ(TSL_SetDocumentWindowRefresh(window, 1), 1);
  EXPECT_EQ(TSL_GetDocumentWindowRefresh(window), 0);
  EXPECT_EQ(TSL_SetDocumentWindowRefresh(window, 0x10000), 0);
  EXPECT_EQ(TSL_GetDocumentWindowRefresh(window), 1);
  OBJ_DestroyObject(window);
}

}  // namespace
