// The text entry dialog on the X server of the X11 tests: the user types
// into the multi-line entry with Return between the lines and clicks OK;
// the dialog answers 3 with the two lines.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tarvex04.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"

namespace {

using tarvex::test::runTool;

// Where OK lies in the dialog (window coordinates): from the same template
// made hidden first; the screen shows it with the same fonts.
POINT okSpot(HWND owner) {
  HWND probe = CreateDialogParam(DLG_GetInstance(), "DLG_TEXTENTRY", owner, nullptr, 0);
  POINT spot{0, 0};
  RECT dialog{}, ok{};
  if (probe != nullptr && GetWindowRect(probe, &dialog) && GetWindowRect(GetDlgItem(probe, IDOK), &ok))
    spot = POINT{(ok.left + ok.right) / 2 - dialog.left, (ok.top + ok.bottom) / 2 - dialog.top};
  if (probe != nullptr) DestroyWindow(probe);
  return spot;
}

}  // namespace

TEST(X11TextEntry, TypedLinesWithReturnAndOkClicked) {
  TARVEX_REQUIRE_TOOL("xdotool");
  if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)
    TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");
  HWND owner = CreateWindow("#32770", "x11 text owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 600, 400, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  plat_DriverRunUntilIdle();
  const POINT spot = okSpot(owner);
  ASSERT_GT(spot.x, 0);
  bool acted = false;
  std::thread user([&] {
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Eingabe$"}, how);
    if (found.status != 0) return;
    const std::string id = found.out.substr(0, found.out.find('\n'));
    acted = runTool({"xdotool", "windowfocus", "--sync", id}, how).status == 0 &&
            runTool({"xdotool", "type", "--delay", "20", "ab"}, how).status == 0 &&
            runTool({"xdotool", "key", "Return"}, how).status == 0 &&
            runTool({"xdotool", "type", "--delay", "20", "c"}, how).status == 0;
    // The dialog may be gone before the button's release: the status tells nothing.
    runTool({"xdotool", "mousemove", "--window", id, std::to_string(spot.x), std::to_string(spot.y), "click", "1"},
            how);
  });
  char buffer[DLG_TEXT_BUFFER_SIZE] = {};
  TextEntryRequest request{};
  request.text = buffer;
  request.caption = "Eingabe";
  request.kind = 2;
  request.limit = 1998;
  GuiRef ref{};
  ref.window = owner;
  const int32_t answer = DLG_AcquireText(&ref, &request);
  user.join();
  EXPECT_TRUE(acted);
  EXPECT_EQ(answer, 3);
  EXPECT_STREQ(buffer, "ab\r\nc");
  DestroyWindow(owner);
  EXPECT_EQ(plat_CheckScripts(), 0);
}
