// The view library as the object services and the document manager use it:
// redraw, page display and layer-list calls are recorded per window; closing
// and the destroy steps answer as scripted.
#include <gtest/gtest.h>

#include "tarvexplat.h"
#include "tarvexplat/win.h"

namespace {

class ViewLib : public ::testing::Test {
 protected:
  void SetUp() override { plat_ResetTestHooks(); }
  void TearDown() override { plat_ResetTestHooks(); }
  int window_ = 0, page_ = 0;
};

TEST_F(ViewLib, RecordsRedrawsPerWindow) {
  EXPECT_EQ(VIW_UpdateWindow(&window_, 1034), 0);
  EXPECT_EQ(VIW_UpdateWindow(&window_, 0), 0);
  EXPECT_EQ(VIW_DisplayComponent(&window_), 0);
  EXPECT_EQ(VIW_UpdateLayersWin(&window_, &page_), 0);
  ViewLibCalls c;
  plat_ViewLibGetCalls(&window_, &c);
  EXPECT_EQ(c.updates, 2u);
  EXPECT_EQ(c.lastUpdateCode, 0);
  EXPECT_EQ(c.displays, 1u);
  EXPECT_EQ(c.layerUpdates, 1u);
  EXPECT_EQ(c.lastPage, &page_);
  plat_ViewLibGetCalls(&page_, &c);
  EXPECT_EQ(c.updates, 0u);
  EXPECT_EQ(VIW_UpdateWindow(nullptr, 0), -1);
  EXPECT_EQ(VIW_DisplayComponent(nullptr), -1);
}

TEST_F(ViewLib, ZoomCommandsReachTheViewWindow) {
  HWND view = reinterpret_cast<HWND>(&window_);
  EXPECT_EQ(VIW_ViewWndProc(view, WM_COMMAND, 1125, 0), 0);
  EXPECT_EQ(VIW_ViewWndProc(view, WM_COMMAND, 1135, 0), 0);
  EXPECT_EQ(VIW_ViewWndProc(view, WM_PAINT, 0, 0), 0);
  ViewLibCalls c;
  plat_ViewLibGetCalls(view, &c);
  EXPECT_EQ(c.commands, 2u);
  EXPECT_EQ(c.lastCommand, 1135u);
}

TEST_F(ViewLib, CloseAnswersAsScripted) {
  HWND w = reinterpret_cast<HWND>(&window_);
  EXPECT_EQ(VIW_CloseWindow(w, &page_), 0);
  plat_ViewLibScriptRefuseClose(w, 1);
  EXPECT_EQ(VIW_CloseWindow(w, &page_), -1);
  plat_ViewLibScriptRefuseClose(w, 0);
  EXPECT_EQ(VIW_CloseWindow(w, &page_), 0);
  ViewLibCalls c;
  plat_ViewLibGetCalls(&page_, &c);
  EXPECT_EQ(c.closes, 2u);
}

TEST_F(ViewLib, CleanupForgetsWindowUnlessKept) {
  VIW_UpdateWindow(&window_, 1035);
  plat_ViewLibScriptCleanup(&window_, 3);
  EXPECT_EQ(VIW_Cleanup(&window_), 3);
  ViewLibCalls c;
  plat_ViewLibGetCalls(&window_, &c);
  EXPECT_EQ(c.updates, 1u);
  EXPECT_EQ(c.cleanups, 1u);
  plat_ViewLibScriptCleanup(&window_, 0);
  EXPECT_EQ(VIW_RefCleanup(&window_), 0);
  plat_ViewLibGetCalls(&window_, &c);
  EXPECT_EQ(c.updates, 0u);
  EXPECT_EQ(VIW_RefGetProperty(&window_, 5), 0);
}

}  // namespace
