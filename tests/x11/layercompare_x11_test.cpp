// The layer compare dialog on the X server of the X11 tests: over a page of
// two bilevel raster layers (made with netpbm) in a document window, the
// user clicks "&Unterschneiden" and the window behind the dialog shows the
// difference of the layers, pixel for pixel as its headless capture in that
// mode (read with xwd); Escape puts the normal view back.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "xserver.h"

namespace {

using tarvex::test::runTool;

// A bound on the looks at the screen for the redrawn window; nothing waits
// for it to pass.
constexpr int kLayercompareX11MaxLooks = 200;

// A white 40 x 30 page with a black 10 x 10 square at (x, 5).
std::string makeLayer(const tarvex::test::TempDir& dir, const std::string& name, int x) {
  const std::string white = dir / (name + "_w.pbm"), black = dir / (name + "_b.pbm");
  const std::string pasted = dir / (name + ".pbm"), out = dir / (name + ".tif");
  if (runTool({"pbmmake", "-white", "40", "30"}, {.stdoutPath = white}).status != 0) return "";
  if (runTool({"pbmmake", "-black", "10", "10"}, {.stdoutPath = black}).status != 0) return "";
  if (runTool({"pnmpaste", black, std::to_string(x), "5", white}, {.stdoutPath = pasted}).status != 0) return "";
  if (runTool({"pnmtotiff", "-g4", pasted}, {.stdoutPath = out}).status != 0) return "";
  return out;
}

FileSpec specOf(const std::string& path) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  return spec;
}

// Where a control lies in the dialog (window coordinates): from the same
// template made hidden first; the screen shows it with the same fonts.
POINT spotOf(HWND owner, int id) {
  HWND probe = CreateDialogParam(DLG_GetInstance(), "LayerCompare", owner, nullptr, 0);
  POINT spot{0, 0};
  RECT dialog{}, control{};
  if (probe != nullptr && GetWindowRect(probe, &dialog) && GetWindowRect(GetDlgItem(probe, id), &control))
    spot = POINT{(control.left + control.right) / 2 - dialog.left, (control.top + control.bottom) / 2 - dialog.top};
  if (probe != nullptr) DestroyWindow(probe);
  return spot;
}

}  // namespace

TEST(X11LayerCompare, DifferenceShowsBehindTheDialogAndEscapePutsTheNormalViewBack) {
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmpaste");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)
    TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");
  tarvex::test::TempDir dir("x11compare");
  QEL_SetINIFilename((dir / "TARVEX.INI").c_str());
  cfg_ResetState();
  dlg_ResetState();
  obj_ResetAll();
  DOC_InitializeViewRegistry();
  HEL_CloseHeaderLib();
  ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  const std::string a = makeLayer(dir, "a", 5), b = makeLayer(dir, "b", 10);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());

  // The frame, its MDI client and the document window at 1:1.
  HWND frame = CreateWindow("#32770", "x11 compare frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400,
                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
  HWND client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 480, 360, frame,
                               nullptr, nullptr, &ccs);
  ASSERT_NE(client, nullptr);
  MSG_SetFrameWnd(frame);
  const FileSpec specA = specOf(a), specB = specOf(b);
  StorageObject* storage = FLR_CreateFileStorage(&specA, 0, 0);
  ASSERT_NE(storage, nullptr);
  void* root = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
  OBJ_DestroyObject(storage);
  ASSERT_NE(root, nullptr);
  void* list = VIW_NewDocumentWindows(client, root, 1);
  ASSERT_NE(list, nullptr);
  auto* w = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
  OBJ_DestroyObject(list);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(VIW_ImportElement(w, w->currentPage, nullptr, &specB, DOC_LAYER_RASTER, 0), 0);
  HWND view = w->guiRef.window;
  SendMessage(view, WM_COMMAND, 1126, 0);
  SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);

  // The headless capture of the window in difference mode.
  RECT area{};
  GetClientRect(view, &area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);
  std::vector<uint32_t> difference(static_cast<size_t>(width) * static_cast<size_t>(height));
  w->compareMode = 3;
  VIW_UpdateWindow(w, 1042);
  plat_DriverRunUntilIdle();
  ASSERT_EQ(plat_DriverCapturePixels(view, difference.data(), width, height), 0);
  w->compareMode = 0;
  VIW_UpdateWindow(w, 1042);
  plat_DriverRunUntilIdle();
  POINT corner{0, 0};
  ClientToScreen(view, &corner);
  const POINT radio = spotOf(frame, 5903);
  ASSERT_GT(radio.x, 0);
  // The dialog opens beside the frame, where it leaves the window in view.
  HWND probe = CreateDialogParam(DLG_GetInstance(), "LayerCompare", frame, nullptr, 0);
  ASSERT_NE(probe, nullptr);
  RECT size{};
  GetWindowRect(probe, &size);
  DestroyWindow(probe);
  auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(prefs, nullptr);
  prefs->layerCompareWindowRect = MplRect{560, 560 + (size.right - size.left), 40, 40 + (size.bottom - size.top)};

  // The user: a click on "&Unterschneiden", a look at the window until it
  // shows the difference, then Escape.
  size_t differ = difference.size();
  bool clicked = false;
  const std::string display = getenv("DISPLAY");
  std::thread user([&] {
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Ebene vergleichen$"}, how);
    if (found.status != 0) return;
    const std::string id = found.out.substr(0, found.out.find('\n'));
    clicked = runTool({"xdotool", "mousemove", "--window", id, std::to_string(radio.x), std::to_string(radio.y),
                       "click", "1"},
                      how)
                  .status == 0;
    for (int look = 0; clicked && look < kLayercompareX11MaxLooks && differ != 0; ++look) {
      const std::string shot = x11test::screenRgbOn(display, corner.x, corner.y, width, height);
      if (shot.size() == difference.size() * 3) differ = x11test::differing(shot, difference);
    }
    runTool({"xdotool", "windowfocus", "--sync", id}, how);
    // The dialog may be gone before the key's release: the status tells nothing.
    runTool({"xdotool", "key", "Escape"}, how);
  });
  DLG_LayerCompare();
  user.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(w->compareMode, 0u);

  viw_ResetState();
  OBJ_DestroyObject(root);
  MSG_SetFrameWnd(nullptr);
  DestroyWindow(frame);
  DOC_DestroyViewRegistry();
  HEL_CloseHeaderLib();
  dlg_ResetState();
  cfg_ResetState();
  obj_ResetAll();
  QEL_SetINIFilename("");
  EXPECT_EQ(plat_CheckScripts(), 0);
}
