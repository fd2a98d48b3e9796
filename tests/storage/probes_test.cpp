// DC and GTX project probes: a table of first bytes and first lines on
// memory streams, streams left in the middle, and files made with printf.
#include <gtest/gtest.h>

#include <string>

#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex_test.h"

namespace {

using tarvex::test::TempDir;

// Checks two yes/no format probes, QDF_IsDCFormat and QDF_IsGTXPRJFormat, against one table of
// byte strings that holds the answer expected from each. The first test asks on fresh memory
// streams, the second on the same bytes after the position has been moved, and the third on real
// files.
struct ProbeCase {
  const char* what;
  std::string bytes;
  int32_t dc;
  int32_t gtx;
};

// Has to stand before kCases: strings at namespace scope are constructed in the order of their
// definitions, and the table's initialiser reads this one. After the 14 characters of "PLAN
// reddish x", 130 blanks put the path at character 145.
const std::string kBlanks130(130, ' ');

const ProbeCase kCases[] = {
    {"DC raster line", "R0|c:::(plans/)a1.tif|MATRIX|0.0254|\r\n", 1, 0},
    {"DC vector line", "W0|c:::(plans/)a1.dgn|\r\n", 1, 0},
    {"second raster line first", "R1|c:::(plans/)a1.tif|\r\n", 0, 0},
    {"one byte", "R", 0, 0},
    {"W alone", "W", 0, 0},
    {"empty", "", 0, 0},
    {"lower case", "r0|x|\r\n", 0, 0},
    {"other letter", "X0", 0, 0},
    {"GTX project line", "PLAN reddish x D:\\x\r\nmore\r\n", 0, 1},
    {"GTX line with LF only", "PLAN reddish x D:\\x\nmore\n", 0, 1},
    {"GTX line without line end", "PLAN reddish x D:\\x", 0, 1},
    {"GTX line, further words", "PLAN reddish x D:\\x y z\r\n", 0, 1},
    {"GTX line, runs of blanks", "  PLAN   reddish  x    D:\\x\r\n", 0, 1},
    {"three words", "PLAN reddish x\r\n", 0, 0},
    {"three words, path on the next line", "PLAN reddish x\r\nD:\\x\r\n", 0, 0},
    {"fourth word with a slash", "PLAN reddish x D:/x\r\n", 0, 0},
    {"fourth word of two characters", "PLAN reddish x D:\r\n", 0, 0},
    {"path as the fifth word", "PLAN reddish x y D:\\x\r\n", 0, 0},
    {"fourth word after character 128", "PLAN reddish x" + kBlanks130 + "D:\\x\r\n", 0, 0},
    {"fourth word cut at character 128", "PLAN reddish x" + std::string(112, ' ') + "D:\\x\r\n", 0, 0},
    {"fourth word ending at character 128", "PLAN reddish x" + std::string(110, ' ') + "D:\\x\r\n", 0, 1},
    {"zero byte ends the line", std::string("PLAN reddish x\0D:\\x", 19), 0, 0},
    {"DC bytes and a GTX line", "R0 a b C:\\d\r\n", 1, 1},
};

// A read-only memory stream of the bytes.
Stream* memoryStream(const std::string& bytes) {
  // A failed expectation here does not stop the caller, so the null start value lets the caller's
  // own ASSERT_NE catch an open that set no stream. The table's strings outlive the stream.
  Stream* s = nullptr;
  EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
  return s;
}

}  // namespace

TEST(Probes, FirstBytesAndFirstLines) {
  for (const ProbeCase& c : kCases) {
    Stream* s = memoryStream(c.bytes);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(QDF_IsDCFormat(s), c.dc) << c.what;
    EXPECT_EQ(QDF_IsGTXPRJFormat(s), c.gtx) << c.what;
    // The GTX probe has just read from this stream, so an equal answer shows that the DC probe
    // does not depend on where another probe left the position.
    EXPECT_EQ(QDF_IsDCFormat(s), c.dc) << c.what << " (asked again)";
    FLR_Close(s);
  }
}

TEST(Probes, AStreamLeftInTheMiddleIsReadFromItsStart) {
  for (const ProbeCase& c : kCases) {
    Stream* s = memoryStream(c.bytes);
    ASSERT_NE(s, nullptr);
    char skip[5];
    // Reads no more than the case holds: "R" moves the position by one, the empty case by none.
    FLR_Read(s, skip, static_cast<uint32_t>(c.bytes.size() < 5 ? c.bytes.size() : 5));
    EXPECT_EQ(QDF_IsGTXPRJFormat(s), c.gtx) << c.what;
    // A probe that read on from here would find no bytes.
    FLR_Seek(s, 0, FLR_SEEK_END);
    EXPECT_EQ(QDF_IsDCFormat(s), c.dc) << c.what;
    FLR_Close(s);
  }
  EXPECT_EQ(QDF_IsDCFormat(nullptr), 0);
  EXPECT_EQ(QDF_IsGTXPRJFormat(nullptr), 0);
}

TEST(Probes, FilesMadeWithPrintf) {
  TARVEX_REQUIRE_TOOL("printf");
  TempDir dir("tarvex-probes");
  struct FileCase {
    const char* name;
    // Escapes are undone twice: the literal D:\\\\x reaches printf as D:\\x and is written as
    // D:\x.
    const char* format;
    int32_t dc;
    int32_t gtx;
  } files[] = {
      {"page.dc", "R0|c:::(plans/)a1.tif|MATRIX|0.0254|\\r\\nW0|c:::(plans/)a1.dgn|\\r\\n", 1, 0},
      {"plan.prj", "PLAN reddish x D:\\\\x\\r\\n", 0, 1},
      {"three.prj", "PLAN reddish x\\r\\n", 0, 0},
  };
  for (const FileCase& f : files) {
    tarvex::test::ToolRun how;
    how.stdoutPath = dir / f.name;
    ASSERT_EQ(tarvex::test::runTool({"printf", f.format}, how).status, 0);
    FileSpec spec{};
    ASSERT_EQ(flr_PathToFileSpec(how.stdoutPath.c_str(), &spec), 0);
    Stream* s = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
    // Skips "R0|" in page.dc, so the probe has to go back to find it.
    FLR_Seek(s, 3, FLR_SEEK_SET);
    EXPECT_EQ(QDF_IsDCFormat(s), f.dc) << f.name;
    EXPECT_EQ(QDF_IsGTXPRJFormat(s), f.gtx) << f.name;
    FLR_Close(s);
  }
}
