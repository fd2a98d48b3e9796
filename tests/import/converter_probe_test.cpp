// The probes of the formats read through outside converters: GIF by
// signature and version, PostScript by its header comment (also after
// Ctrl-D) or by the make-up of its first lines.
#include <string>

#include "import_fixture.h"

namespace tarvex::test {
namespace {

class ConverterProbe : public ImportTest {
 protected:
  int32_t probe(int32_t (*fn)(Stream*), const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe.bin");
    const int32_t r = fn(s);
    FLR_Close(s);
    return r;
  }
};

std::string lines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\r\n";
  return s;
}

TEST_F(ConverterProbe, GifVersions) {
  struct Case {
    std::string bytes;
    int32_t expected;
  } cases[] = {{"GIF87a" + zeros(10), 1}, {"GIF89a" + zeros(10), 1}, {"GIF88a" + zeros(10), 0},
               {"GIF89", 0},               {"gif89a" + zeros(10), 0}};
  for (const Case& c : cases) EXPECT_EQ(probe(EFL_isGIFFile, c.bytes), c.expected) << c.bytes;
}

TEST_F(ConverterProbe, PostScriptHeaderAndLines) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t expected;
  } cases[] = {
      {"header", "%!PS-Adobe-3.0\n%%EndComments\n", 1},
      {"header after Ctrl-D", "\x04%!PS-Adobe-2.0 EPSF\n", 1},
      {"ten comment and name lines", lines("% a comment", 5) + lines("/name 12 def", 5), 1},
      {"a plain letter", lines("Dear Sir, we write about the drawings.", 10), 0},
      {"names without a comment", lines("/name 12 def", 10), 0},
      {"a 0x01 byte", lines("% a comment", 5) + "\x01" + lines("/x 1 def", 5), 0},
      {"too short", "%!PS-Adob", 0},
      {"empty lines outnumber", "%c\n\n\n\n\n\n\n\n\n\n\n\n\n\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(EFL_isPSFile, c.bytes), c.expected) << c.what;
}

TEST_F(ConverterProbe, GroffPageIsPostScript) {
  TARVEX_REQUIRE_TOOL("groff");
  const std::string in = dir_ / "page.ms";
  ASSERT_TRUE(writeFile(in, ".TL\nA page\n.PP\nSome text.\n"));
  ToolRun how;
  how.stdoutPath = dir_ / "page.ps";
  ASSERT_EQ(runTool({"groff", "-ms", "-Tps", in}, how).status, 0);
  EXPECT_EQ(probe(EFL_isPSFile, readFile(dir_ / "page.ps")), 1);
}

TEST_F(ConverterProbe, ConvertedPagesArePastes) {
  GTEST_SKIP() << "needs PIL_PasteV3Read (the raster pipeline's paste reader)";
}

}  // namespace
}  // namespace tarvex::test
