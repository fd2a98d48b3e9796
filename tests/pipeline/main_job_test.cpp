// The viewing program of the main job, run on a G4 drawing made by
// ImageMagick: both files it writes are read back by ImageMagick's identify
// with the drawing's size and the size of the view at fit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../common/tarvex_test.h"

namespace {

namespace tt = tarvex::test;

TEST(MainJob, ViewingProgramWritesThePngCopyAndTheViewAtFit) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("identify");
  const std::string program = std::string(TARVEX_BINARY_DIR) + "/demo/tarvexview";
  if (tt::readFile(program).empty()) TARVEX_SKIP_MISSING("demo/tarvexview (not built)");
  tt::TempDir dir("mainjob");
  const std::string drawing = dir / "drawing.tif";
  ASSERT_EQ(tt::runTool({"/usr/bin/convert", "-size", "1700x1100", "xc:white", "-fill", "none", "-stroke", "black",
                         "-strokewidth", "3", "-draw", "rectangle 30,30 1670,1070", "-draw", "line 30,30 1670,1070",
                         "-draw", "circle 850,550 850,850", "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  ASSERT_EQ(tt::runTool({program, drawing, dir.path()}).status, 0);
  struct Case {
    std::string file;
    std::string expected;  // format and size as identify prints them
  };
  // The view at fit halves the drawing: 850 x 550 fits 1024 x 768.
  for (const Case& c : {Case{"converted.png", "PNG 1700x1100"}, Case{"view_at_fit.bmp", "BMP3 850x550"}}) {
    const tt::ToolResult id = tt::runTool({"identify", "-format", "%m %wx%h", dir / c.file});
    EXPECT_EQ(id.status, 0) << c.file;
    EXPECT_EQ(id.out, c.expected) << c.file;
  }
  // The copy holds the drawing's pixels: both compare equal.
  const tt::ToolResult diff =
      tt::runTool({"compare", "-metric", "AE", drawing, dir / "converted.png", "null:"}, tt::ToolRun{.keepStderr = true});
  EXPECT_EQ(diff.status, 0);
}

TEST(MainJob, DeskewingProgramStraightensASlantedScan) {
  const std::string program = std::string(TARVEX_BINARY_DIR) + "/demo/tarvexdeskew";
  if (tt::readFile(program).empty()) TARVEX_SKIP_MISSING("demo/tarvexdeskew (not built)");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  tt::TempDir dir("mainjobdeskew");
  // The command that made the committed sample of the main job.
  const std::string sample = dir / "slanted_g4.tif";
  ASSERT_EQ(tt::runTool({"/usr/bin/convert", "-size", "2550x3300", "xc:white", "-fill", "none", "-stroke", "black",
                         "-strokewidth", "8", "-draw", "rectangle 150,150 2400,3150", "-strokewidth", "4", "-draw",
                         "line 300,600 2250,600", "-draw", "line 300,900 2000,900", "-draw", "line 300,1200 2100,1200",
                         "-draw", "circle 1275,2200 1275,2700", "-rotate", "1.8", "-threshold", "50%", "-type",
                         "bilevel", "-compress", "Group4", sample})
                .status,
            0);
  const tt::ToolResult run = tt::runTool({program, sample, dir.path()});
  EXPECT_EQ(run.status, 0) << run.out;
  // The sample was turned 1.8 degrees clockwise: its edges run left going down.
  const size_t before = run.out.find("angle before: ");
  ASSERT_NE(before, std::string::npos) << run.out;
  EXPECT_NEAR(std::stod(run.out.substr(before + 14)), -1.8, 0.05) << run.out;
  const size_t after = run.out.find("angle after: ");
  ASSERT_NE(after, std::string::npos) << run.out;
  EXPECT_LT(std::abs(std::stod(run.out.substr(after + 13))), 0.1) << run.out;
}

}  // namespace
