// The options dialog on the X server of the X11 tests: the page list shows
// its icons and names as the headless capture has them, a click on its
// third line shows the measurement page (the window's name as xdotool reads
// it), and Return presses OK.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "xserver.h"

namespace {

using tarvex::test::runTool;

// A bound on the loops that wait for the X server's events to arrive;
// nothing waits for it to pass.
constexpr int kOptionsX11MaxLooks = 200;
constexpr int kPageList = 3027;

bool g_okPressed = false;

// The options dialog's procedure, noting when OK arrives.
INT_PTR noteOk(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) g_okPressed = true;
  return DLG_SystemPrefsProc(dialog, message, wParam, lParam);
}

void pump(HWND dialog) {
  MSG m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (IsWindow(dialog) && IsDialogMessage(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

std::string windowName(const std::string& id) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  std::string name = runTool({"xdotool", "getwindowname", id}, how).out;
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace

TEST(X11Options, PageListClickShowsTheMeasurementPageAndReturnPressesOk) {
  TARVEX_REQUIRE_TOOL("xdotool");
  if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)
    TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");
  dlg_ResetState();
  HWND owner = CreateWindow("#32770", "x11 options owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 800, 600,
                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  g_okPressed = false;
  HWND dialog = CreateDialogParam(DLG_GetInstance(), "SYSTEMPREFS", owner, noteOk, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  plat_DriverRunUntilIdle();
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Ansicht Optionen$"}, how);
  ASSERT_EQ(found.status, 0);
  const std::string id = found.out.substr(0, found.out.find('\n'));
  // The page list on the screen: the pixels of the headless capture, which
  // hold an icon and a name on each line.
  HWND list = GetDlgItem(dialog, kPageList);
  RECT listRect{}, client{};
  GetWindowRect(list, &listRect);
  GetClientRect(list, &client);
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  const int w = client.right, h = client.bottom;
  std::vector<uint32_t> capture(static_cast<size_t>(w) * static_cast<size_t>(h));
  size_t differ = capture.size();
  for (int look = 0; look < kOptionsX11MaxLooks && differ != 0; ++look) {
    plat_DriverRunUntilIdle();
    ASSERT_EQ(plat_DriverCapturePixels(list, capture.data(), w, h), 0);
    const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), origin.x, origin.y, w, h);
    ASSERT_EQ(shot.size(), capture.size() * 3);
    differ = x11test::differing(shot, capture);
  }
  EXPECT_EQ(differ, 0u);
  const auto line = static_cast<int>(SendDlgItemMessage(dialog, kPageList, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(line, GetSystemMetrics(SM_CYICON));
  int coloured = 0;  // the first line's icon and name on its highlight
  for (int y = 0; y < line && y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (capture[static_cast<size_t>(y * w + x)] != capture[static_cast<size_t>(w + 1)]) ++coloured;
  EXPECT_GT(coloured, 50);
  // A click on the third line shows the measurement page.
  RECT dlgRect{};
  GetWindowRect(dialog, &dlgRect);
  const int x = listRect.left - dlgRect.left + w / 2, y = listRect.top - dlgRect.top + 2 * line + line / 2;
  ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"}, how)
                .status,
            0);
  SetTimer(owner, 1, 50, nullptr);
  for (int look = 0; look < kOptionsX11MaxLooks && !IsWindowVisible(GetDlgItem(dialog, 3732)); ++look) {
    WaitMessage();
    pump(dialog);
  }
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 3732)));
  std::string name;
  for (int look = 0; look < kOptionsX11MaxLooks && name != "Messung Optionen"; ++look) {
    pump(dialog);
    name = windowName(id);
  }
  EXPECT_EQ(name, "Messung Optionen");
  // Return presses OK.
  runTool({"xdotool", "windowfocus", "--sync", id}, how);
  runTool({"xdotool", "key", "Return"}, how);
  for (int look = 0; look < kOptionsX11MaxLooks && !g_okPressed; ++look) {
    WaitMessage();
    pump(dialog);
  }
  KillTimer(owner, 1);
  EXPECT_TRUE(g_okPressed);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  DestroyWindow(owner);
  dlg_ResetState();
}
