// The contents window and the splash screen on the X server of the X11
// tests: the tree pane on the screen is its headless picture, clicks of
// xdotool on a layer's visibility icon hide and show the layer through the
// test's callbacks and repaint the icon, and the splash shows above the
// frame without taking the focus. Every wait is for what the screen or the
// program shows, with a bound for a broken program only.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "xserver.h"
#include "reset_all.h"

namespace {

using tarvex::test::runTool;
using x11test::monoMs;

constexpr int64_t kBoundMs = 60000;

// The layer's hidden bit as the main program keeps it; commands seen.
uint32_t g_hidden = 0;
std::vector<int32_t> g_codes;

int32_t lines(int32_t d, int32_t p, int32_t l, char* text, int32_t size, char* note, int32_t noteSize) {
  if (d > 1 || p != 0 || l > 2 || (d == 0 && l != 0)) return 0;
  snprintf(text, static_cast<size_t>(size), d == 0 ? "Tarvex" : l == 0 ? "drawing.tif" : "layer %d", l);
  snprintf(note, static_cast<size_t>(noteSize), "line %d", l);
  return 1;
}
int32_t states(int32_t d, int32_t p, int32_t l, uint32_t* words) {
  if (d > 1 || p != 0 || l > 2 || (d == 0 && l != 0)) return 0;
  words[0] = (d == 1 && l == 1) ? g_hidden : 0;
  words[1] = static_cast<uint32_t>(l + 2);
  return 1;
}
int32_t commands(int32_t d, int32_t p, int32_t l, int32_t code, intptr_t) {
  if (code == 1 || code == 2) {
    g_codes.push_back(code);
    if (d == 1 && p == 0 && l == 1) g_hidden = code == 2 ? 0x004u : 0;
  }
  return 0;
}

bool onDisplay() { return strcmp(plat_WinBackendName(), "x11") == 0 && getenv("DISPLAY") != nullptr; }

// Handles messages until the test holds, or the bound passes.
template <typename F>
bool pumpUntil(F done) {
  const int64_t end = monoMs() + kBoundMs;
  const uintptr_t tick = SetTimer(nullptr, 0, 50, nullptr);
  MSG m;
  bool ok = done();
  while (!ok && monoMs() < end && GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
    ok = done();
  }
  KillTimer(nullptr, tick);
  return ok;
}

// The pane's client area as the screen shows it and as drawn.
struct Pane {
  POINT origin{};
  int width = 0, height = 0;
  std::vector<uint32_t> drawn;
};
Pane paneOf(HWND pane) {
  Pane p;
  RECT c{};
  GetClientRect(pane, &c);
  ClientToScreen(pane, &p.origin);
  p.width = c.right;
  p.height = c.bottom;
  p.drawn.assign(static_cast<size_t>(p.width * p.height), 0);
  plat_DriverCapturePixels(pane, p.drawn.data(), p.width, p.height);
  return p;
}
// The tree is drawn: layer 1's connector (line 2) crosses x 25.
bool painted(const Pane& p) {
  return p.width > 25 && p.height > 16 * 2 + 7 && p.drawn[static_cast<size_t>((16 * 2 + 7) * p.width + 25)] == 0;
}
size_t screenDiffers(const Pane& p) {
  const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), p.origin.x, p.origin.y, p.width, p.height);
  if (shot.size() != p.drawn.size() * 3) return p.drawn.size();
  return x11test::differing(shot, p.drawn);
}

class X11Contents : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    TARVEX_REQUIRE_TOOL("xdotool");
    if (!onDisplay()) TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");
    g_hidden = 0;
    g_codes.clear();
    COM_InitImgInterface(lines, states, commands, nullptr, nullptr);
  }
  void TearDown() override {
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
    DLG_HideSplashScreen();
    COM_InitImgInterface(nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(X11Contents, TreePaneOnScreenIsItsHeadlessPicture) {
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  ASSERT_NE(tree, nullptr);
  Pane p;
  EXPECT_TRUE(pumpUntil([&] {
    p = paneOf(tree);
    return painted(p) && screenDiffers(p) == 0;
  }));
  EXPECT_TRUE(painted(p));
  EXPECT_EQ(screenDiffers(p), 0u);
}

TEST_F(X11Contents, ClicksOnAVisibilityIconHideAndShowTheLayer) {
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  ASSERT_TRUE(pumpUntil([&] {
    const Pane p = paneOf(tree);
    return painted(p) && screenDiffers(p) == 0;
  }));
  // Line 2 is layer 1 of the single-page document; its visibility icon
  // lies at x 58 to 73.
  POINT icon{65, 16 * 2 + 7};
  ClientToScreen(tree, &icon);
  const Pane shown = paneOf(tree);
  for (int32_t code : {2, 1}) {
    const size_t before = g_codes.size();
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    ASSERT_EQ(runTool({"xdotool", "mousemove", std::to_string(icon.x), std::to_string(icon.y), "click", "1"}, how).status,
              0);
    ASSERT_TRUE(pumpUntil([&] { return g_codes.size() > before; }));
    EXPECT_EQ(g_codes.back(), code);
    // The icon is drawn again, hidden, then as at the start, and the
    // screen shows it.
    const auto iconDiffers = [&] {
      const Pane now = paneOf(tree);
      size_t differ = 0;
      for (int y = 16 * 2 - 1; y < 16 * 2 + 15; ++y)
        for (int x = 58; x < 74; ++x)
          differ += now.drawn[static_cast<size_t>(y * now.width + x)] !=
                    shown.drawn[static_cast<size_t>(y * shown.width + x)];
      return differ;
    };
    EXPECT_TRUE(pumpUntil([&] { return (iconDiffers() > 0) == (code == 2); }))
        << code;
    EXPECT_TRUE(pumpUntil([&] { return screenDiffers(paneOf(tree)) == 0; })) << code;
  }
}

TEST_F(X11Contents, SplashShowsAboveTheFrameWithoutTakingTheFocus) {
  HWND frame = CreateWindow("#32770", "x11 splash frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 800, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  SetActiveWindow(frame);
  ASSERT_TRUE(pumpUntil([&] { return GetActiveWindow() == frame; }));
  DLG_ShowSplashScreen();
  HWND splash = dlg_SplashWindow();
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(paneOf(splash).drawn.at(0), 0xFFFFFFu) << "the picture is drawn";
  EXPECT_TRUE(pumpUntil([&] { return screenDiffers(paneOf(splash)) == 0; })) << "the splash is on top";
  EXPECT_EQ(GetActiveWindow(), frame);
  DLG_HideSplashScreen();
  DestroyWindow(frame);
}

}  // namespace
