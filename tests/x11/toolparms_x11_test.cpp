// The tool parameter dialog on the X server of the X11 tests: a click on a
// page's line in the page list shows that page, the screen then holds
// exactly the pixels of the dialog's headless capture, and Escape restores
// the record.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "xserver.h"

namespace {

using tarvex::test::runTool;

// A bound on the loops that wait for the X server's events to arrive;
// nothing waits for it to pass.
constexpr int kToolparmsX11MaxLooks = 200;

// The loop of a program with a modeless dialog: its keys go through the
// dialog manager.
void toolparmsX11Pump(HWND dialog) {
  MSG m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (IsWindow(dialog) && IsDialogMessage(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace

TEST(X11Toolparms, PageClickShowsThePageAsCapturedAndEscapeRestores) {
  TARVEX_REQUIRE_TOOL("xdotool");
  if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)
    TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");
  HWND owner = CreateWindow("#32770", "x11 tools owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 700, 500,
                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  const auto* system = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(system, nullptr);
  ToolPrefs record = *system;
  const ToolPrefs before = record;
  ToolPageContext context{};
  context.kind = DLG_TOOLPAGE_GLOBAL;
  context.attributes = &record;
  context.map = MPL_AllocMap();
  context.pages = dlg_BuildToolPageList(0x801EFFFF, DLG_TOOLPAGE_GLOBAL, 0, &context.pageIndex);
  ASSERT_NE(context.pages, nullptr);
  HWND dialog = CreateDialogParam(DLG_GetInstance(), "DLG_TOOLPARMS_DLG", owner, DLG_ToolparmsProc,
                                  reinterpret_cast<LPARAM>(&context));
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  plat_DriverRunUntilIdle();
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Global Optionen$"}, how);
  ASSERT_EQ(found.status, 0);
  const std::string id = found.out.substr(0, found.out.find('\n'));
  // The second line of the page list ("Linie"), in the dialog's window.
  RECT dlgRect{}, listRect{};
  GetWindowRect(dialog, &dlgRect);
  GetWindowRect(GetDlgItem(dialog, 2001), &listRect);
  const auto line = static_cast<int>(SendDlgItemMessage(dialog, 2001, LB_GETITEMHEIGHT, 0, 0));
  const int x = listRect.left - dlgRect.left + 10, y = listRect.top - dlgRect.top + line + line / 2;
  ASSERT_EQ(runTool({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"}, how)
                .status,
            0);
  // A timer bounds each wait for the X server's events.
  SetTimer(owner, 1, 50, nullptr);
  for (int look = 0; look < kToolparmsX11MaxLooks && context.pageIndex != 1; ++look) {
    WaitMessage();
    toolparmsX11Pump(dialog);
  }
  EXPECT_EQ(context.pageIndex, 1);
  EXPECT_NE(GetDlgItem(dialog, 2101), nullptr) << "the line page's controls";
  // The screen holds the capture.
  const int w = dlgRect.right - dlgRect.left, h = dlgRect.bottom - dlgRect.top;
  std::vector<uint32_t> capture(static_cast<size_t>(w) * static_cast<size_t>(h));
  size_t differ = capture.size();
  for (int look = 0; look < kToolparmsX11MaxLooks && differ != 0; ++look) {
    plat_DriverRunUntilIdle();
    ASSERT_EQ(plat_DriverCapturePixels(dialog, capture.data(), w, h), 0);
    const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), dlgRect.left, dlgRect.top, w, h);
    ASSERT_EQ(shot.size(), capture.size() * 3);
    differ = x11test::differing(shot, capture);
  }
  EXPECT_EQ(differ, 0u);
  if (differ != 0) {
    const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), dlgRect.left, dlgRect.top, w, h);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) {
        const size_t i = static_cast<size_t>(yy * w + xx);
        const uint32_t p = capture[i];
        const auto* q = reinterpret_cast<const unsigned char*>(shot.data()) + i * 3;
        if (q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF)) {
          x0 = std::min(x0, xx), y0 = std::min(y0, yy), x1 = std::max(x1, xx), y1 = std::max(y1, yy);
        }
      }
    ADD_FAILURE() << "differing in " << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
  // A change, then Escape: the record as it was.
  record.line.colour = 0x123456;
  context.changes |= DLG_TOOLPAGE_CHANGED;
  runTool({"xdotool", "windowfocus", "--sync", id}, how);
  runTool({"xdotool", "key", "Escape"}, how);
  for (int look = 0; look < kToolparmsX11MaxLooks && context.changes != 0; ++look) {
    WaitMessage();
    toolparmsX11Pump(dialog);
  }
  KillTimer(owner, 1);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "Escape restores the record";
  EXPECT_EQ(context.changes, 0u);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  RMM_Free(context.pages);
  MPL_FreeMap(context.map);
  DestroyWindow(owner);
}
