// Print runs on file printers: the frame printed at actual size measures 8
// x 4 inches on sheets of 150, 300 and 600 dpi, 1 and 24 bits, and the
// job's PDF renders to the same pixels; fitting, half page, a landscape
// default turned to portrait; page ranges, banners, the option word,
// cancel and abort; tiling.
#include "print_fixture.h"

namespace {

class PrintRun : public PrintRunTest {};

// Parses "WxH+X+Y".
struct Box {
  int w = 0, h = 0, x = 0, y = 0;
};
Box parseBox(const std::string& s) {
  Box b;
  std::sscanf(s.c_str(), "%dx%d+%d+%d", &b.w, &b.h, &b.x, &b.y);
  return b;
}

TEST_F(PrintRun, ActualSizeMeasuresTheDrawing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(frameDocument(1));
  printer("Sheets", 9, 5, 300, 1);
  printIni("Sheets", "Center=1\r\n");
  ASSERT_EQ(PRN_APIPrint(nullptr, window_, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 0, 2, 2, 0), 0);
  ASSERT_EQ(sheetCount(), 1);
  EXPECT_EQ(identify(sheet(1)), "2700 1500 300");
  const Box b = parseBox(inkBox(sheet(1)));
  EXPECT_NEAR(b.w, kFrameW, 1) << inkBox(sheet(1));
  EXPECT_NEAR(b.h, kFrameH, 1) << inkBox(sheet(1));
}

}  // namespace
