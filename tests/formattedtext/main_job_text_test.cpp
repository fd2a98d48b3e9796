// The formatted-text program of the main job on the hand-written sample
// report (demo/samples/report.rtf): it prints one label per page of the two
// and writes page 1 as a PNG that ImageMagick's identify reads with the
// size of a letter page at 100 dots per inch.
#include <gtest/gtest.h>

#include <string>

#include "tarvex_test.h"

namespace tarvex::test {
namespace {

TEST(MainJobText, SampleReportPrintsItsLabelsAndPageOne) {
  TARVEX_REQUIRE_TOOL("identify");
  const std::string program = std::string(TARVEX_BINARY_DIR) + "/demo/tarvextext";
  if (readFile(program).empty()) TARVEX_SKIP_MISSING("demo/tarvextext (not built)");
  const std::string sample = std::string(TARVEX_TEST_DATA) + "/../../../demo/samples/report.rtf";
  ASSERT_FALSE(readFile(sample).empty()) << sample;
  TempDir dir;
  const ToolResult run = runTool({program, sample, dir.path()});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("sheet 1: Seite 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("sheet 2: Seite 2\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("sheet 3"), std::string::npos) << run.out;
  const ToolResult id = runTool({"identify", "-format", "%m %wx%h", dir / "text_page1.png"});
  EXPECT_EQ(id.status, 0);
  EXPECT_EQ(id.out, "PNG 850x1100");
  // Page 1 carries ink: its text is drawn, not only the page's frame.
  const ToolResult mean = runTool({"identify", "-format", "%[fx:mean]", dir / "text_page1.png"});
  ASSERT_EQ(mean.status, 0);
  EXPECT_LT(std::stod(mean.out), 0.995);
}

}  // namespace
}  // namespace tarvex::test
