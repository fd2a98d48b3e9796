// The view library as the object services and the document manager call
// it for window records it did not make (the document manager's own tests
// make such records): redraws mark the record, closing and the destroy
// steps let it go, a reference window answers no property. The view
// library's own windows are tested in tests/viewlib.
#include <gtest/gtest.h>

#include "tarvex14.h"
#include "tarvex23.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

class ViewLib : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    plat_ResetTestHooks();
    viw_ResetState();
    window_ = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 0, sizeof(DocwinData), nullptr));
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    OBJ_DestroyObject(window_);
    viw_ResetState();
    plat_ResetTestHooks();
  }
  DocwinData* window_ = nullptr;
  int page_ = 0;
};

TEST_F(ViewLib, RedrawsOfARecordWithoutWindow) {
  for (int32_t code : {0, 1034, 1035, 1036, 1042, 1045}) {
    window_->redraw = 0;
    EXPECT_EQ(VIW_UpdateWindow(window_, code), 0) << code;
    EXPECT_EQ(window_->redraw, 1) << code;
  }
  EXPECT_EQ(VIW_DisplayComponent(window_), 0);
  EXPECT_EQ(VIW_UpdateLayersWin(window_, &page_), 0);
  EXPECT_EQ(VIW_UpdateWindow(nullptr, 0), -1);
  EXPECT_EQ(VIW_DisplayComponent(nullptr), -1);
  EXPECT_EQ(VIW_UpdateLayersWin(nullptr, &page_), -1);
}

TEST_F(ViewLib, RedrawOfARecordWithAWindowInvalidatesIt) {
  HWND w = plat_CreateWindow("Plain", "plain", DefWindowProc, nullptr, 0, 0, 40, 30);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  window_->guiRef.window = w;
  RECT before{};
  EXPECT_FALSE(GetUpdateRect(w, &before, FALSE));
  EXPECT_EQ(VIW_UpdateWindow(window_, 1034), 0);
  RECT after{};
  EXPECT_TRUE(GetUpdateRect(w, &after, FALSE));
  EXPECT_EQ(after.right - after.left, 40);
  window_->guiRef.window = nullptr;
  DestroyWindow(w);
}

TEST_F(ViewLib, CloseAndDestroyStepsLetForeignRecordsGo) {
  EXPECT_EQ(VIW_CloseWindow(nullptr, window_), 0);
  EXPECT_EQ(VIW_Cleanup(window_), 0);
  EXPECT_EQ(VIW_RefCleanup(window_), 0);
  EXPECT_EQ(VIW_RefGetProperty(window_, 107), 0);
  EXPECT_EQ(VIW_Cleanup(nullptr), 0);
}

TEST_F(ViewLib, CommandsToAWindowOfNoDocumentAnswerZero) {
  HWND w = plat_CreateWindow("Plain", "plain", DefWindowProc, nullptr, 0, 0, 40, 30);
  ASSERT_NE(w, nullptr);
  for (WPARAM c : {1125u, 1134u, 1130u, 9999u}) EXPECT_EQ(VIW_ViewWndProc(w, WM_COMMAND, c, 0), 0) << c;
  DestroyWindow(w);
}

}  // namespace
