// The frame moved and sized by a client's command is where the X server of
// the X11 tests shows it, as xdotool reads its geometry.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"

namespace {

using tarvex::test::runTool;

// A bound on the looks at the server's answer; nothing waits for it.
constexpr int kMaxLooks = 200;

// The -1 defaults stand for values not read; they match none of the expected numbers, so a failed
// look never passes for a good one.
struct Geometry {
  int x = -1, y = -1, w = -1, h = -1;
};

Geometry geometryOf(uintptr_t xid) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto r = runTool({"xdotool", "getwindowgeometry", std::to_string(xid)}, how);
  Geometry g;
  if (r.status != 0) return g;
  // Each label is sought separately, so if one is absent its pair stays at -1 while the other is
  // still read.
  const size_t at = r.out.find("Position: "), size = r.out.find("Geometry: ");
  // From "Position: 130,140" this reads x = 130 and y = 140; whatever follows the second number is
  // ignored.
  if (at != std::string::npos) sscanf(r.out.c_str() + at, "Position: %d,%d", &g.x, &g.y);
  if (size != std::string::npos) sscanf(r.out.c_str() + size, "Geometry: %dx%d", &g.w, &g.h);
  return g;
}

}  // namespace

TEST(X11Automation, TheMovedFrameIsWhereTheServerShowsIt) {
  TARVEX_REQUIRE_TOOL("xdotool");
  if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)
    TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");
  api_ResetState();
  HWND frame = CreateWindow("#32770", "x11 automation frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  COM_SetFrameWnd(frame);
  plat_DriverRunUntilIdle();
  char text[] = "[MoveTVWindow(130,140,420,310)]";
  char* result = nullptr;
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_REQUEST, text, &result), 0);
  RMM_Free(result);
  plat_DriverRunUntilIdle();
  RECT r{};
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 140);
  // RECT holds edges, not sizes: a right edge of 550 less the left edge of 130 gives the width
  // 420.
  EXPECT_EQ(r.right - r.left, 420);
  EXPECT_EQ(r.bottom - r.top, 310);
  const uintptr_t xid = plat_WinNativeHandle(frame);
  ASSERT_NE(xid, 0u);
  Geometry g;
  // The server may show the move later than the program does, so the look repeats until all four
  // values match; after the last try, the checks below report what was seen last.
  for (int look = 0; look < kMaxLooks; ++look) {
    g = geometryOf(xid);
    if (g.x == 130 && g.y == 140 && g.w == 420 && g.h == 310) break;
    plat_DriverRunUntilIdle();
  }
  EXPECT_EQ(g.x, 130);
  EXPECT_EQ(g.y, 140);
  EXPECT_EQ(g.w, 420);
  EXPECT_EQ(g.h, 310);
  // The frame is unset before it is destroyed, so the registration does not outlive the window.
  COM_SetFrameWnd(nullptr);
  DestroyWindow(frame);
  api_ResetState();
}
