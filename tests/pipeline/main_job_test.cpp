// The viewing program of the main job, run on a G4 drawing made by
// ImageMagick: both files it writes are read back by ImageMagick's identify
// with the drawing's size and the size of the view at fit.
#include <gtest/gtest.h>

#include <string>

#include "../common/tarvex_test.h"

namespace {

namespace tt = tarvex::test;

TEST(MainJob, ViewingProgramWritesThePngCopyAndTheViewAtFit) {
  TARVEX_REQUIRE_TOOL("convert");
  TARVEX_REQUIRE_TOOL("identify");
  const std::string program = std::string(TARVEX_BINARY_DIR) + "/demo/tarvexview";
  if (tt::readFile(program).empty()) TARVEX_SKIP_MISSING("demo/tarvexview (not built)");
  tt::TempDir dir("mainjob");
  const std::string drawing = dir / "drawing.tif";
  ASSERT_EQ(tt::runTool({"convert", "-size", "1700x1100", "xc:white", "-fill", "none", "-stroke", "black",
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

}  // namespace
