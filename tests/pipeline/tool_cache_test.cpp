// The test run's memory of ImageMagick's results (tests/common/tool_cache.h):
// the same command on the same inputs gets the same bytes, a changed input
// runs the tool again, and a command that writes more than its one output
// is never answered from memory.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tarvex_test.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::writeFile;

class ToolCache : public ::testing::Test {
 protected:
  void SetUp() override {
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    const char* was = std::getenv("TARVEX_TOOL_CACHE");
    if (was != nullptr) saved_ = was;
    hadOne_ = was != nullptr;
    setenv("TARVEX_TOOL_CACHE", (cacheDir_.path() + "/cache").c_str(), 1);
    // Every run is kept here, however quick.
    setenv("TARVEX_TOOL_CACHE_MIN_MS", "0", 1);
  }
  void TearDown() override {
    if (hadOne_)
      setenv("TARVEX_TOOL_CACHE", saved_.c_str(), 1);
    else
      unsetenv("TARVEX_TOOL_CACHE");
    unsetenv("TARVEX_TOOL_CACHE_MIN_MS");
  }
  int entries() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(cacheDir_.path() + "/cache", ec))
      n += e.path().extension() == ".ok";
    return n;
  }
  std::string in(const std::string& name) const { return work_.path() + "/" + name; }

  TempDir cacheDir_{"tool-cache"};
  TempDir work_{"tool-cache-work"};
  std::string saved_;
  bool hadOne_ = false;
};

TEST_F(ToolCache, TheSameCommandOnTheSameInputGetsTheSameBytes) {
  // A bilevel drawing to a file, then the same command in another folder.
  const std::vector<std::string> draw{"-size", "64x32", "xc:white", "-fill", "black", "-draw", "line 0,0 63,31",
                                      "-monochrome"};
  auto drawInto = [&](const std::string& out) {
    std::vector<std::string> argv{"/usr/bin/convert"};
    argv.insert(argv.end(), draw.begin(), draw.end());
    argv.push_back(out);
    return runTool(argv).status;
  };
  ASSERT_EQ(drawInto(in("a.pbm")), 0);
  ASSERT_EQ(entries(), 1);
  TempDir other{"tool-cache-other"};
  ASSERT_EQ(drawInto(other.path() + "/a.pbm"), 0);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(readFile(other.path() + "/a.pbm"), readFile(in("a.pbm")));
  EXPECT_EQ(readFile(in("a.pbm")).substr(0, 9), "P4\n64 32\n");

  // Standard output, captured and into a file, is kept with the entry.
  const tarvex::test::ToolResult shown = runTool({"/usr/bin/convert", in("a.pbm"), "pgm:-"});
  ASSERT_EQ(shown.status, 0);
  const tarvex::test::ToolResult again = runTool({"/usr/bin/convert", in("a.pbm"), "pgm:-"});
  EXPECT_EQ(again.out, shown.out);
  tarvex::test::ToolRun toFile;
  toFile.stdoutPath = in("shown.pgm");
  ASSERT_EQ(runTool({"/usr/bin/convert", in("a.pbm"), "pgm:-"}, toFile).status, 0);
  EXPECT_EQ(readFile(in("shown.pgm")), shown.out);
  EXPECT_EQ(shown.out.substr(0, 2), "P5");
}

TEST_F(ToolCache, AChangedInputRunsTheToolAgain) {
  ASSERT_TRUE(writeFile(in("p.pgm"), std::string("P5\n2 1\n255\n") + '\x00' + '\xff'));
  ASSERT_EQ(runTool({"/usr/bin/convert", in("p.pgm"), "-negate", in("n.pgm")}).status, 0);
  EXPECT_EQ(readFile(in("n.pgm")).substr(readFile(in("n.pgm")).size() - 2), std::string("\xff\x00", 2));
  ASSERT_TRUE(writeFile(in("p.pgm"), std::string("P5\n2 1\n255\n") + '\x80' + '\x00'));
  ASSERT_EQ(runTool({"/usr/bin/convert", in("p.pgm"), "-negate", in("n.pgm")}).status, 0);
  EXPECT_EQ(readFile(in("n.pgm")).substr(readFile(in("n.pgm")).size() - 2), std::string("\x7f\xff", 2));
  EXPECT_EQ(entries(), 2);
  // A failed run is not kept: the input is gone.
  std::filesystem::remove(in("p.pgm"));
  EXPECT_NE(runTool({"/usr/bin/convert", in("p.pgm"), "-negate", in("n.pgm")}).status, 0);
  EXPECT_EQ(entries(), 2);
}

TEST_F(ToolCache, ACommandThatWritesSeveralFilesIsNeverAnsweredFromMemory) {
  // Two frames to PNG: ImageMagick writes m-0.png and m-1.png, not m.png.
  ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "4x4", "xc:white", "xc:black", in("m.png")}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(in("m-1.png")));
  EXPECT_EQ(entries(), 0);
  std::filesystem::remove(in("m-0.png"));
  std::filesystem::remove(in("m-1.png"));
  ASSERT_EQ(runTool({"/usr/bin/convert", "-size", "4x4", "xc:white", "xc:black", in("m.png")}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(in("m-0.png")));
  EXPECT_TRUE(std::filesystem::exists(in("m-1.png")));
}

}  // namespace
