// The readers of GIF, PostScript and compressed MI files through outside
// programs: pictures made by ImageMagick, groff and ncompress, argv arrays
// without the user's file names, -dSAFER, a private folder removed on every
// path (a user's own PNG beside the source survives), the time limit on a
// PostScript loop, and the error box when a program is missing.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace tarvex::test {
namespace {

// An environment variable set for the scope, then put back.
class ScopedEnv {
 public:
  // Keeps the name as a pointer, so it must outlive the object; the tests pass string literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The old value is copied because setenv may overwrite or free the text that getenv returned.
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that was unset before is removed again, not left behind as an empty one. Nested
  // scopes unwind in reverse order, each putting back what it found.
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Lists the names in a folder in the order readdir gives them. A folder that cannot be opened
// gives an empty list, just like an empty one.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // Every folder reports these two names, so without the test no list would ever be empty.
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

uint16_t converterReadLe16(const std::string& s, size_t at) {
  // The casts to uint8_t stop bytes above 0x7F from being sign-extended. The bytes B0 04 give
  // 0x04B0, which is 1200. The caller must make sure that at + 1 lies inside the string.
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
uint32_t be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The first byte ends up highest: 00 00 00 28 gives 40. PNG stores its sizes this way, while the
  // PCX fields go through the little-endian reader above.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// What the converted-picture hook saw: the format and a copy of the bytes.
struct Seen {
  int calls = 0;
  int32_t format = 0;
  std::string bytes;
  std::string path;
};
// The hooks are lambdas without captures, so what they see has to pass through these globals.
// SetUp resets them, and tests that loop over cases reset them again.
Seen gSeen;
std::string gMiRead;
// What the readMI hook returns, set by a test to play a reader that succeeds or fails.
int32_t gMiAnswer = 0;

class ConverterRead : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    gSeen = Seen{};
    gMiRead.clear();
    gMiAnswer = 0;
    // Points TMPDIR at a folder of the test's own, so that whatever a conversion leaves behind can
    // be found by expectNothingLeft.
    tmp_.emplace("TMPDIR", tmpDir_.path());
    efl_SetConverterHooks(nullptr);
  }
  // Undoes the global settings even if the test body ended early at an ASSERT. The environment is
  // put back before the base class tears down.
  void TearDown() override {
    efl_SetConverterHooks(nullptr);
    plat_SetSpawnRecorder(0);
    qel_ResetSystemHelpers();
    tmp_.reset();
    ImportTest::TearDown();
  }
  // Sees the converted picture; the reader goes on to read it.
  void watchConversions() {
    // The braces zero the members, so hooks not assigned below start out empty.
    EflConverterHooks hooks{};
    hooks.converted = [](const char* path, int32_t format) {
      ++gSeen.calls;
      gSeen.format = format;
      gSeen.path = path;
      // The bytes are copied during the call because the picture is removed before the reader
      // returns.
      gSeen.bytes = readFile(path);
    };
    hooks.readMI = [](void*, void**, Stream* s) {
      char b[4096];
      // Reads to the end of the stream in pieces of up to 4096 bytes; zero or a negative count
      // ends the loop. The pieces are appended, so a test must clear gMiRead between two reads.
      for (int32_t n; (n = FLR_Read(s, b, sizeof b)) > 0;) gMiRead.append(b, static_cast<size_t>(n));
      return gMiAnswer;
    };
    efl_SetConverterHooks(&hooks);
  }
  // Opens the file, runs one reader on it and closes the stream whatever the reader answered. The
  // value -99 stands for a stream that did not open, apart from the 0 and -1 that the tests expect
  // of readers.
  int32_t readWith(int32_t (*reader)(void*, void**, Stream*), ElsData* layer, const std::string& name) {
    Stream* s = openRead(name);
    if (s == nullptr) return -99;
    const int32_t r = reader(layer, nullptr, s);
    FLR_Close(s);
    return r;
  }
  // Nothing of a conversion is left in the temporary folder.
  void expectNothingLeft(const char* what) { EXPECT_TRUE(entries(tmpDir_.path()).empty()) << what; }

  TempDir tmpDir_{"tarvex-convtmp"};
  std::optional<ScopedEnv> tmp_;
};

// Converts a GIF of each version and inspects the PNG through the hook. A user's X.PNG beside the
// source must keep its content, and the temporary folder must be empty afterwards.
TEST_F(ConverterRead, GifBecomesAPngInAPrivateFolder) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  struct Case {
    const char* format;  // ImageMagick's name of the version it writes
    const char* version;
  } cases[] = {{"GIF87", "87a"}, {"GIF", "89a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "40x30", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 19,29",
                       std::string(c.format) + ":" + (dir_ / "X.gif")})
                  .status,
              0);
    // Makes sure ImageMagick really wrote the version that this case is about.
    ASSERT_EQ(readFile(dir_ / "X.gif").substr(0, 6), std::string("GIF") + c.version);
    // A picture of the user's own where the old reader put its PNG.
    ASSERT_TRUE(writeFile(dir_ / "X.PNG", "the user's own picture"));
    // Without the reset the second case would count two calls.
    gSeen = Seen{};
    watchConversions();
    ElsData* layer = newLayer();
    // The reader's answer is left unchecked, since this test is about the conversion;
    // ConvertedPicturesArePastes checks the answer.
    readWith(EFL_ReadGIFFile, layer, "X.gif");
    ASSERT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.format, EFC_GIF);
    // A PNG starts with 8 bytes of signature, then 4 of length, 4 of type, 4 of width and 4 of
    // height. That makes 24, so the reads at 16 and 20 stay inside.
    ASSERT_GE(gSeen.bytes.size(), 24u);
    EXPECT_EQ(gSeen.bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(be32(gSeen.bytes, 16), 40u);
    EXPECT_EQ(be32(gSeen.bytes, 20), 30u);
    // With position 0 rfind looks only at the start, so this asks whether the path begins with the
    // folder.
    EXPECT_EQ(gSeen.path.rfind(tmpDir_.path(), 0), 0u) << "converted in the private folder: " << gSeen.path;
    EXPECT_EQ(readFile(dir_ / "X.PNG"), "the user's own picture");
    EXPECT_EQ(desc(layer)->formatCode1, EFC_GIF);
    EXPECT_EQ(desc(layer)->formatCode2, EFC_GIF);
    expectNothingLeft("after a GIF");
  }
}

TEST_F(ConverterRead, PostScriptPageRendersAt1200Dpi) {
  TARVEX_REQUIRE_TOOL("groff");
  TARVEX_REQUIRE_TOOL("/usr/bin/gs");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  ASSERT_TRUE(writeFile(dir_ / "page.ms", ".TL\nA page\n.PP\nSome text.\n"));
  ToolRun how;
  how.stdoutPath = dir_ / "page.ps";
  ASSERT_EQ(runTool({"groff", "-ms", "-Tps", dir_ / "page.ms"}, how).status, 0);
  watchConversions();
  ElsData* layer = newLayer();
  readWith(EFL_ReadPSFile, layer, "page.ps");
  ASSERT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.format, EFC_POSTSCRIPT);
  // A PCX header is 128 bytes long, which covers all the fields read below.
  ASSERT_GE(gSeen.bytes.size(), 128u);
  EXPECT_EQ(static_cast<uint8_t>(gSeen.bytes[0]), 0x0A) << "a PCX file";
  EXPECT_EQ(static_cast<uint8_t>(gSeen.bytes[3]), 8) << "256 colours";
  EXPECT_EQ(converterReadLe16(gSeen.bytes, 12), 1200);
  EXPECT_EQ(converterReadLe16(gSeen.bytes, 14), 1200);
  // The page of groff's paper size (Letter 612 x 792 or A4 595 x 842
  // points) at 1200 dpi.
  const int width = converterReadLe16(gSeen.bytes, 8) - converterReadLe16(gSeen.bytes, 4) + 1;
  // The corners in a PCX header are both inside the picture, hence the + 1: rows 0 to 13199 make
  // 13200.
  const int height = converterReadLe16(gSeen.bytes, 10) - converterReadLe16(gSeen.bytes, 6) + 1;
  // A point is 1/72 inch, so 612 x 1200 / 72 is 10200 and 792 x 1200 / 72 is 13200.
  const bool letter = width == 10200 && height == 13200;
  // Here the sizes do not come out whole: 595 points give 9916.67, taken as 9917, and 842 give
  // 14033.33, taken as 14033.
  const bool a4 = width == 9917 && height == 14033;
  EXPECT_TRUE(letter || a4) << width << " x " << height;
  EXPECT_EQ(desc(layer)->formatCode1, EFC_POSTSCRIPT);
  expectNothingLeft("after a page");
}

TEST_F(ConverterRead, PostScriptLoopIsStoppedAtTheTimeLimit) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gs");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  // The empty procedure repeats for ever, so showpage is never reached and only the time limit can
  // end the run.
  ASSERT_TRUE(writeFile(dir_ / "loop.ps", "%!PS-Adobe-3.0\n{} loop\nshowpage\n"));
  // Must be set before the read, as the program is started inside it.
  qel_SetSpawnTimeLimit(3000);
  watchConversions();
  ElsData* layer = newLayer();
  EXPECT_EQ(readWith(EFL_ReadPSFile, layer, "loop.ps"), -1);
  // A stopped run must not pass on a half-made picture.
  EXPECT_EQ(gSeen.calls, 0);
  EXPECT_TRUE(children(desc(layer)->root).empty());
  expectNothingLeft("after the loop");
}

TEST_F(ConverterRead, ProgramsGetArgvArraysWithoutTheUsersNames) {
  ScopedEnv path("PATH", "/usr/bin:/bin");
  if (!haveTool("/usr/bin/gs") || !haveTool("/usr/bin/convert") || !haveTool("/usr/bin/gzip")) {
    TARVEX_REQUIRE_TOOL("/usr/bin/gs");
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    TARVEX_REQUIRE_TOOL("/usr/bin/gzip");
  }
  // A name that would do harm if it reached a command line: the leading dash looks like an option,
  // and a shell would act on the $( ), the space and the semicolon.
  const std::string hostile = "-$(touch pwned) ;x.ps";
  ASSERT_TRUE(writeFile(dir_ / hostile, "%!PS-Adobe-3.0\nshowpage\n"));
  // From here on runs are recorded and no program makes a picture, which is why each reader below
  // answers -1.
  plat_SetSpawnRecorder(1);
  struct Case {
    int32_t (*reader)(void*, void**, Stream*);
    std::vector<std::string> expected;  // words before the private paths
    const char* last;                   // how the recorded line ends
  } cases[] = {
      {EFL_ReadPSFile,
       {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pcx256", "-r1200", "-dLastPage=1"},
       "/source.ps"},
      {EFL_ReadGIFFile, {"/usr/bin/convert"}, "/picture.png"},
      {EFL_ReadMIBinaryFile, {"/usr/bin/gzip", "-dc", "--"}, "/expanded.mi"},
  };
  // Runs are recorded in the order of the cases, one for each, so the index moves along with the
  // loop.
  int index = 0;
  for (const Case& c : cases) {
    ElsData* layer = newLayer();
    EXPECT_EQ(readWith(c.reader, layer, hostile), -1) << "the recorder makes no picture";
    const char* line = plat_RecordedSpawn(index++);
    // Comes before the copy into a string, which must not be made from a null pointer.
    ASSERT_NE(line, nullptr);
    const std::string text = line;
    std::string head;
    // The recorded text has one argument per line. The newline after each word makes it match
    // whole, so -r1200 would not match -r12000.
    for (const std::string& w : c.expected) head += w + "\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_EQ(text.find(hostile), std::string::npos) << text;
    // The program is given names inside a folder of its own instead of the user's file name.
    EXPECT_NE(text.find(tmpDir_.path() + "/tarvex-conv-"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(c.last).size()), c.last) << text;
  }
  EXPECT_NE(access((dir_ / "pwned").c_str(), F_OK), 0);
  expectNothingLeft("after recorded runs");
}

TEST_F(ConverterRead, MissingProgramShowsItsErrorOnce) {
  login(MSG_MODE_BOX | MSG_MODE_LOG);
  // An empty folder as the whole PATH means that no converter can be found, whatever the machine
  // has installed.
  ASSERT_EQ(mkdir((dir_ / "nopath").c_str(), 0700), 0);
  ScopedEnv path("PATH", dir_ / "nopath");
  ASSERT_TRUE(writeFile(dir_ / "a.gif", "GIF89a" + zeros(20)));
  ASSERT_TRUE(writeFile(dir_ / "a.ps", "%!PS-Adobe-3.0\nshowpage\n"));
  struct Case {
    int32_t (*reader)(void*, void**, Stream*);
    const char* file;
    int32_t format;
    const char* text;
  } cases[] = {
      {EFL_ReadGIFFile, "a.gif", EFC_GIF,
       "GIF Datei. GIF ist derzeit nicht installiert. Bitte fragen Sie Quentara Representate für dieser Filter."},
      {EFL_ReadPSFile, "a.ps", EFC_POSTSCRIPT,
       "Postscript Datei. Postscript ist derzeit nicht installiert. Bitte fragen Sie Quentara Representate für "
       "dieser Filter."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The first case leaves the boxes switched off, so without this the second would show none.
    MSG_ChangeMode(MSG_MODE_BOX | MSG_MODE_LOG);
    // The count runs on from earlier boxes, so only the difference tells what this read showed.
    const int before = plat_MessageBoxCount();
    ElsData* layer = newLayer();
    // For GIF and PostScript a missing program is answered with 0, once the user has been told.
    // The compressed MI reader below answers -1.
    EXPECT_EQ(readWith(c.reader, layer, c.file), 0);
    ASSERT_EQ(plat_MessageBoxCount() - before, 1);
    EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(c.text), std::string::npos) << plat_LastMessageBoxText(0);
    EXPECT_EQ(MSG_GetCurMode() & MSG_MODE_BOX, 0) << "boxes are off for the rest of the load";
    EXPECT_TRUE(children(desc(layer)->root).empty());
    // The format is noted on the layer even though no element was made.
    EXPECT_EQ(desc(layer)->formatCode1, c.format);
  }
  ElsData* layer = newLayer();
  ASSERT_TRUE(writeFile(dir_ / "a.mi", "\x1F\x9D\x8C" + zeros(200)));
  EXPECT_EQ(readWith(EFL_ReadMIBinaryFile, layer, "a.mi"), -1);
  // Starts out non-empty to show that a failed search clears the buffer.
  char found[8] = "x";
  EXPECT_EQ(efl_FindConverterProgram("gzip", found, sizeof found), 0);
  EXPECT_STREQ(found, "");
  expectNothingLeft("without programs");
}

// Packs a text with compress and expects the MI hook to receive it back byte for byte. The
// reader's answer must follow the hook's, and damaged data must not reach the hook.
TEST_F(ConverterRead, CompressedMiIsExpandedForTheMiReader) {
  TARVEX_REQUIRE_TOOL("compress");
  TARVEX_REQUIRE_TOOL("/usr/bin/gzip");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  std::string mi = "#~2 ASCII MI drawing\n";
  for (int i = 0; i < 40; ++i) mi += "LINE " + std::to_string(i) + " 0 " + std::to_string(i * 7) + " 100\n";
  ASSERT_TRUE(writeFile(dir_ / "drawing.mi", mi));
  ToolRun how;
  how.stdinPath = dir_ / "drawing.mi";
  how.stdoutPath = dir_ / "drawing.Z";
  // With -b 12 the third byte of the file is 0x8C: the block-mode bit 0x80 plus the 12 bits of the
  // longest code.
  ASSERT_EQ(runTool({"compress", "-b", "12", "-c"}, how).status, 0);
  const std::string packed = readFile(dir_ / "drawing.Z");
  ASSERT_GE(packed.size(), 3u);
  ASSERT_EQ(packed.substr(0, 3), "\x1F\x9D\x8C");
  watchConversions();
  // A hook answer of 0 stays 0, while an error such as -6405 comes back as plain -1.
  struct Case {
    int32_t answer;
    int32_t expected;
  } cases[] = {{0, 0}, {-6405, -1}};
  for (const Case& c : cases) {
    gMiAnswer = c.answer;
    gMiRead.clear();
    ElsData* layer = newLayer();
    EXPECT_EQ(readWith(EFL_ReadMIBinaryFile, layer, "drawing.Z"), c.expected);
    EXPECT_EQ(gMiRead, mi);
    expectNothingLeft("after an MI read");
  }
  // Damaged data: gzip fails and the MI reader is not reached.
  gMiRead = "untouched";
  // The first three bytes stay intact so that the file still passes as compressed and the failure
  // comes from the data. The marker text in gMiRead tells a hook that never ran from one that read
  // nothing.
  ASSERT_TRUE(writeFile(dir_ / "bad.Z", packed.substr(0, 3) + std::string(50, '\xFF')));
  ElsData* layer = newLayer();
  EXPECT_EQ(readWith(EFL_ReadMIBinaryFile, layer, "bad.Z"), -1);
  EXPECT_EQ(gMiRead, "untouched");
  expectNothingLeft("after damaged MI");
}

// Goes in through EFL_DetermineEditFile and EFL_ReadFile instead of calling a reader directly, so
// it covers the choice of format as well.
TEST_F(ConverterRead, TheDispatcherHandsEachFormatToItsConverter) {
  TARVEX_REQUIRE_TOOL("compress");
  TARVEX_REQUIRE_TOOL("/usr/bin/gzip");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  std::string mi = "#~2 drawing\n";
  for (int i = 0; i < 30; ++i) mi += "POINT " + std::to_string(i) + "\n";
  ASSERT_TRUE(writeFile(dir_ / "d.mi", mi));
  ToolRun how;
  how.stdinPath = dir_ / "d.mi";
  how.stdoutPath = dir_ / "d.Z";
  ASSERT_EQ(runTool({"compress", "-b", "12", "-c"}, how).status, 0);
  ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "8x8", "xc:white", "GIF:" + (dir_ / "d.gif")}).status, 0);
  watchConversions();
  struct Case {
    const char* file;
    int32_t format;
  } cases[] = {{"d.Z", EFC_MI}, {"d.gif", EFC_GIF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gSeen = Seen{};
    gMiRead.clear();
    ElsData* layer = newLayer();
    Stream* s = openRead(c.file);
    ASSERT_NE(s, nullptr);
    // The same stream is examined here and then read without being reopened, so looking at it must
    // not spoil the read.
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), c.format);
    EFL_ReadFile(layer, s, nullptr, nullptr);
    FLR_Close(s);
    // Each format reports through a hook of its own: expanded MI text arrives in readMI, a
    // converted picture in converted.
    if (c.format == EFC_MI) {
      EXPECT_EQ(gMiRead, mi) << "the expanded file reaches the MI reader";
    } else {
      EXPECT_EQ(gSeen.calls, 1);
    }
    expectNothingLeft(c.file);
  }
}

TEST_F(ConverterRead, DamagedFilesEndWithMinusOneAndNothingLeft) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/gs");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  // The two PostScript files have a proper header and fail only while running: one divides by
  // zero, the other opens a file that -dSAFER refuses.
  struct Case {
    int32_t (*reader)(void*, void**, Stream*);
    const char* file;
    std::string bytes;
  } cases[] = {
      {EFL_ReadGIFFile, "cut.gif", "GIF89a\x28\x00\x1E\x00\xF0"},
      {EFL_ReadGIFFile, "noise.gif", "GIF87a" + std::string(300, '\xA5')},
      {EFL_ReadGIFFile, "empty.gif", ""},
      {EFL_ReadPSFile, "error.ps", "%!PS-Adobe-3.0\n/x 1 0 div def\n"},
      {EFL_ReadPSFile, "file.ps", "%!PS-Adobe-3.0\n(/etc/passwd) (r) file pop showpage\n"},
  };
  watchConversions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gSeen = Seen{};
    ASSERT_TRUE(writeFile(dir_ / c.file, c.bytes));
    ElsData* layer = newLayer();
    EXPECT_EQ(readWith(c.reader, layer, c.file), -1);
    // A failed conversion must not be offered as a picture, so the hook stays silent.
    EXPECT_EQ(gSeen.calls, 0);
    EXPECT_TRUE(children(desc(layer)->root).empty());
    expectNothingLeft(c.file);
  }
}

// Follows a GIF and a PostScript page all the way to the element on the layer. No hooks are set
// here, so just the reader's own result is examined.
TEST_F(ConverterRead, ConvertedPicturesArePastes) {
  // The paste reader reads the picture's header: the header library is open
  // in the program.
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("groff");
  TARVEX_REQUIRE_TOOL("/usr/bin/gs");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "40x30", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 19,29",
                     "GIF:" + (dir_ / "X.gif")})
                .status,
            0);
  ASSERT_TRUE(writeFile(dir_ / "page.ms", ".TL\nA page\n.PP\nSome text.\n"));
  ToolRun how;
  how.stdoutPath = dir_ / "page.ps";
  ASSERT_EQ(runTool({"groff", "-ms", "-Tps", dir_ / "page.ms"}, how).status, 0);
  struct Case {
    int32_t (*reader)(void*, void**, Stream*);
    const char* file;
    int32_t dpi;
  } cases[] = {{EFL_ReadGIFFile, "X.gif", 200}, {EFL_ReadPSFile, "page.ps", 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ElsData* layer = newLayer();
    ASSERT_EQ(readWith(c.reader, layer, c.file), 0);
    const std::vector<ElementRecord*> top = children(desc(layer)->root);
    // Exactly one element is wanted, and top[0] may be used only after this check.
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->type, ELT_PASTE);
    const auto* p = reinterpret_cast<const PasteElement*>(top[0]);
    ASSERT_NE(p->raster, nullptr);
    const int32_t w = RSL_GetWidth(p->raster), h = RSL_GetLength(p->raster);
    // The paste covers its pixels one work unit each at the layer's
    // resolution.
    EXPECT_EQ(p->rect.x1 - p->rect.x0, w * 4096);
    // A height of 30 pixels gives 30 x 4096 = 122880. Even the tallest page, 14033 x 4096 =
    // 57479168, fits in 32 bits.
    EXPECT_EQ(p->rect.y1 - p->rect.y0, h * 4096);
    const auto* map = reinterpret_cast<const MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24));
    ASSERT_NE(map, nullptr);
    // The resolution depends on the source: 200 for a GIF, and for PostScript the 1200 at which
    // the page was rendered.
    EXPECT_EQ(map->workPageX.work, c.dpi);
    EXPECT_EQ(map->workPageY.work, c.dpi);
    if (c.dpi == 200) {
      EXPECT_EQ(w, 40);
      EXPECT_EQ(h, 30);
    } else {
      // The same two page sizes as in the rendering test, since groff's default paper depends on
      // its installation.
      const bool letter = w == 10200 && h == 13200;
      const bool a4 = w == 9917 && h == 14033;
      EXPECT_TRUE(letter || a4) << w << " x " << h;
    }
    expectNothingLeft(c.file);
  }
}

}  // namespace
}  // namespace tarvex::test
