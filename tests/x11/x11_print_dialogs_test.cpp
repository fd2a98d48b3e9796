// The print, fax, printer, merge, page count and progress dialogs on the X
// server of the X11 tests: each template opened on the display holds
// exactly the pixels of its headless capture and Escape cancels it as a
// modal dialog; a shown abortable progress box draws its red bar, and a
// click on "Abbruch" makes the progress steps answer -2.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "xserver.h"

namespace {

using tarvex::test::runTool;

// A bound on the polls for the screen to show what was painted, and on the
// steps taken before the click on "Abbruch" is seen; nothing waits for them
// to pass.
constexpr int kX11PrintDialogsMaxLooks = 200;
constexpr int kMaxSteps = 20000;

#define REQUIRE_X11()                                                                   \
  do {                                                                                  \
    TARVEX_REQUIRE_TOOL("xdotool");                                                     \
    TARVEX_REQUIRE_TOOL("xwd");                                                         \
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");                                            \
    if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)       \
      TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");       \
  } while (0)

HWND makeFrame() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "X11Print:Frame";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  RegisterClass(&wc);
  return CreateWindow("X11Print:Frame", "x11 print frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 640, 480, nullptr,
                      nullptr, nullptr, nullptr);
}

// Polls until the screen shows the window as its capture has it; the
// pixels that still differ.
size_t differingFromScreen(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> capture(static_cast<size_t>(w) * static_cast<size_t>(h));
  size_t differ = capture.size();
  for (int look = 0; look < kX11PrintDialogsMaxLooks && differ != 0; ++look) {
    plat_DriverRunUntilIdle();
    if (plat_DriverCapturePixels(window, capture.data(), w, h) != 0) return capture.size();
    const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), r.left, r.top, w, h);
    if (shot.size() != capture.size() * 3) return capture.size();
    differ = x11test::differing(shot, capture);
  }
  return differ;
}

// The user presses Escape in the window of the title once it shows.
void pressEscapeIn(const std::string& title, bool* pressed) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, how);
  if (found.status != 0) return;
  const std::string id = found.out.substr(0, found.out.find('\n'));
  *pressed = runTool({"xdotool", "windowfocus", "--sync", id}, how).status == 0;
  // The dialog may be gone before the key's release: the status tells nothing.
  runTool({"xdotool", "key", "Escape"}, how);
}

struct TemplateCase {
  const char* templ;
  DLGPROC proc;
  LPARAM param;
  std::string caption;  // shown once it runs
  INT_PTR cancelled;    // what Escape ends it with
};

}  // namespace

TEST(X11PrintDialogs, EachTemplateOnScreenHoldsItsCaptureAndEscapeCancelsIt) {
  REQUIRE_X11();
  HWND frame = makeFrame();
  ASSERT_NE(frame, nullptr);
  MSG_SetFrameWnd(frame);
  plat_DriverRunUntilIdle();
  PrintDocwin plot{};
  plot.printerKind = PRN_KIND_PLOT;
  std::snprintf(plot.device, sizeof plot.device, "%s", "Server A");
  plot.copies = 1;
  PrintDocwin banner{};
  FaxMiscVars fax{};
  fax.selectionMask = 1;
  void* prefs = CFG_GetDefaults(CFG_GROUP_PRINT, 0);
  const std::vector<TemplateCase> cases = {
      {"PRINT", dlg_PrintDialogProc, reinterpret_cast<LPARAM>(&plot), "Druck in Server A", 0x8000},
      {"PRINT", dlg_FaxDialogProc, reinterpret_cast<LPARAM>(&fax), "FAX Senden....", 0},
      {"PRINTSETUP", dlg_PrinterSetupDialogProc, 0, "Drucker Auswahl", 0},
      {"KESTROVA", dlg_KestrovaSetupDialogProc, reinterpret_cast<LPARAM>(prefs), "Printer Setup", 0},
      {"BANNER", dlg_PrintBannerDialogProc, reinterpret_cast<LPARAM>(&banner), "Banner Information", 1},
      {"Merge", DLG_MergeProc, 0, "Mischen", 0},
  };
  for (const TemplateCase& c : cases) {
    HWND dialog = CreateDialogParam(DLG_GetInstance(), c.templ, frame, c.proc, c.param);
    ASSERT_NE(dialog, nullptr) << c.templ;
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(differingFromScreen(dialog), 0u) << c.caption;
    DestroyWindow(dialog);
    plat_DriverRunUntilIdle();
    bool pressed = false;
    std::thread user(pressEscapeIn, c.caption, &pressed);
    const INT_PTR answer = DialogBoxParam(DLG_GetInstance(), c.templ, frame, c.proc, c.param);
    user.join();
    EXPECT_TRUE(pressed) << c.caption;
    EXPECT_EQ(answer, c.cancelled) << c.caption;
    PRN_DeleteBannerInfo(&banner);
    for (PrintBannerSlot& slot : banner.bannerSlots) {
      RMM_Free(slot.text);
      slot.text = nullptr;
    }
  }
  // The page count dialog's template (its procedure counts pages).
  HWND count = CreateDialogParam(DLG_GetInstance(), "PAGECNTDLG", frame, nullptr, 0);
  ASSERT_NE(count, nullptr);
  ShowWindow(count, SW_SHOW);
  EXPECT_EQ(differingFromScreen(count), 0u);
  DestroyWindow(count);
  dlg_ResetState();
  MSG_SetFrameWnd(nullptr);
  DestroyWindow(frame);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

TEST(X11PrintDialogs, AShownProgressBoxDrawsItsBarAndAbbruchStopsTheSteps) {
  REQUIRE_X11();
  HWND frame = makeFrame();
  ASSERT_NE(frame, nullptr);
  MSG_SetFrameWnd(frame);
  plat_DriverRunUntilIdle();
  const intptr_t display = DLG_UPDATE_Start(1345, "x11", 1, 1);
  ASSERT_GT(display, 0);
  const intptr_t level = DLG_UPDATE_StartLevel(display, kMaxSteps + 10, 1);
  ASSERT_GT(level, 0);
  // Half of the level's steps: the bar is half drawn.
  for (int i = 0; i < (kMaxSteps + 10) / 2; ++i) ASSERT_EQ(DLG_UPDATE_Hit(level), 0);
  HWND box = dlg_GetProgressBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(differingFromScreen(box), 0u);
  // The bar is red on screen.
  HWND bar = GetDlgItem(box, 5805);
  ASSERT_NE(bar, nullptr);
  RECT b;
  GetWindowRect(bar, &b);
  const std::string shot =
      x11test::screenRgbOn(getenv("DISPLAY"), b.left, b.top, b.right - b.left, b.bottom - b.top);
  size_t red = 0;
  for (size_t i = 0; i + 2 < shot.size(); i += 3)
    if (static_cast<unsigned char>(shot[i]) == 255 && shot[i + 1] == 0 && shot[i + 2] == 0) ++red;
  EXPECT_GT(red, 0u);
  // The user clicks "Abbruch".
  RECT a;
  GetWindowRect(GetDlgItem(box, IDCANCEL), &a);
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  ASSERT_EQ(runTool({"xdotool", "mousemove", "--sync", std::to_string((a.left + a.right) / 2),
                     std::to_string((a.top + a.bottom) / 2)},
                    how)
                .status,
            0);
  ASSERT_EQ(runTool({"xdotool", "click", "1"}, how).status, 0);
  int answer = 0;
  for (int i = 0; i < kMaxSteps && answer == 0; ++i) answer = DLG_UPDATE_Hit(level);
  EXPECT_EQ(answer, -2);
  EXPECT_EQ(DLG_UPDATE_Hit(level), -2);
  EXPECT_TRUE(IsWindowEnabled(frame)) << "the frame is free again at once";
  EXPECT_EQ(DLG_UPDATE_End(level), -2);
  EXPECT_EQ(DLG_UPDATE_End(display), -2);
  dlg_ResetState();
  MSG_SetFrameWnd(nullptr);
  DestroyWindow(frame);
}
