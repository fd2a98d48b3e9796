// The probes of the formats read through outside converters: GIF by
// signature and version, PostScript by its header comment (also after
// Ctrl-D) or by the make-up of its first lines.
#include <string>

#include "import_fixture.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace tarvex::test {
namespace {

// Checks what the GIF and PostScript probes answer for short byte strings and for real output of
// groff and ImageMagick. The tests hand their bytes to probe, which wraps them in a stream for one
// of the two probe functions. The last test goes further and reads each accepted GIF into a new
// layer, where it must become a single paste of the picture's size.
class ConverterProbe : public ImportTest {
 protected:
  int32_t probe(int32_t (*fn)(Stream*), const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe.bin");
    // The answer is kept in r so that the stream can be closed before returning.
    const int32_t r = fn(s);
    FLR_Close(s);
    return r;
  }
};

// Lines end in CR LF, so the PostScript cases built from it also cover that line ending.
std::string lines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\r\n";
  return s;
}

// The signature counts in upper case only and the version must be 87a or 89a. A file that stops
// after five bytes is answered with 0 as well.
TEST_F(ConverterProbe, GifVersions) {
  struct Case {
    std::string bytes;
    int32_t expected;
  } cases[] = {{"GIF87a" + zeros(10), 1}, {"GIF89a" + zeros(10), 1}, {"GIF88a" + zeros(10), 0},
               {"GIF89", 0},               {"gif89a" + zeros(10), 0}};
  for (const Case& c : cases) EXPECT_EQ(probe(EFL_isGIFFile, c.bytes), c.expected) << c.bytes;
}

// Without the header the probe wants a mixture: five comments with five name lines give 1, but ten
// name lines alone give 0. A single 0x01 byte among otherwise good lines turns the answer to 0.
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
  // groff writes the page to its standard output, so this is where the file comes from.
  how.stdoutPath = dir_ / "page.ps";
  ASSERT_EQ(runTool({"groff", "-ms", "-Tps", in}, how).status, 0);
  EXPECT_EQ(probe(EFL_isPSFile, readFile(dir_ / "page.ps")), 1);
}

TEST_F(ConverterProbe, ConvertedPagesArePastes) {
  // The paste reader reads the picture's header: the header library is open
  // in the program.
  static const bool headers = HEL_OpenHeaderLib() == 0;
  ASSERT_TRUE(headers);
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  struct Case {
    const char* format;  // ImageMagick's name of the version it writes
    int width;
    int height;
    std::vector<std::string> draw;  // drawn over the red page
  } cases[] = {{"GIF87", 40, 30, {}},
               {"GIF", 17, 55, {}},
               // Odd widths of two, four and many colours.
               {"GIF", 37, 21, {"-fill", "black", "-draw", "rectangle 3,3 30,12"}},
               {"GIF", 37, 21, {"-fill", "blue", "-draw", "rectangle 3,3 30,12", "-fill", "white", "-draw", "circle 20,10 24,10"}},
               {"GIF", 37, 21, {"-colorspace", "Gray", "-fill", "black", "-draw", "rectangle 3,3 30,12"}},
               {"GIF", 37, 21, {"-monochrome"}},
               {"GIF", 37, 21, {"-fill", "black", "-draw", "rectangle 3,3 30,12", "-monochrome"}},
               {"GIF", 37, 21, {"+noise", "random"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + " " + std::to_string(c.draw.size()));
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::vector<std::string> argv{"/usr/bin/convert", "-size", size, "xc:red"};
    // ImageMagick applies operations in argument order, so the drawing must follow the canvas and
    // come before the output name.
    argv.insert(argv.end(), c.draw.begin(), c.draw.end());
    // The prefix picks the GIF version; the file extension alone could not ask for GIF87.
    argv.push_back(std::string(c.format) + ":" + (dir_ / "p.gif"));
    ASSERT_EQ(runTool(argv).status, 0);
    const std::string bytes = readFile(dir_ / "p.gif");
    ASSERT_EQ(probe(EFL_isGIFFile, bytes), 1);
    ElsData* layer = newLayer();
    Stream* s = openRead("p.gif");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EFL_ReadGIFFile(layer, nullptr, s), 0);
    FLR_Close(s);
    const std::vector<ElementRecord*> top = children(desc(layer)->root);
    ASSERT_EQ(top.size(), 1u);
    // The cast below holds only for a paste, so a wrong type must end the test here.
    ASSERT_EQ(top[0]->type, ELT_PASTE);
    const auto* p = reinterpret_cast<const PasteElement*>(top[0]);
    ASSERT_NE(p->raster, nullptr);
    // A width of 37 is no multiple of 8, so row padding counted as pixels would show up here.
    EXPECT_EQ(RSL_GetWidth(p->raster), c.width);
    EXPECT_EQ(RSL_GetLength(p->raster), c.height);
  }
}

}  // namespace
}  // namespace tarvex::test
