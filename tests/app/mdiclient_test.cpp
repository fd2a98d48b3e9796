// The subclassed MDI client: the engraved background line in its
// bottom-right corner (never further left than 12 pixels), and the
// close-all with its question.
#include "app_fixture.h"

namespace {

// The bounding box of pixels that differ from the workspace colour.
viewtest::Box textBox(const viewtest::Capture& c) {
  const COLORREF ws = GetSysColor(COLOR_APPWORKSPACE);
  const uint32_t background = (GetRValue(ws) << 16) | (GetGValue(ws) << 8) | GetBValue(ws);
  viewtest::Box b;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) != background) {
        if (b.x0 < 0 || x < b.x0) b.x0 = x;
        if (b.y0 < 0 || y < b.y0) b.y0 = y;
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

}  // namespace

class Client : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    pump();
  }
  viewtest::Capture paintedClient() {
    HWND client = img_GetMdiClient();
    InvalidateRect(client, nullptr, TRUE);
    SendMessage(client, WM_ERASEBKGND, 0, 0);
    return viewtest::capture(client);
  }
  HWND frame_ = nullptr;
};

TEST_F(Client, BackgroundTextSitsInTheBottomRightCorner) {
  MoveWindow(frame_, 0, 0, 700, 500, TRUE);
  const viewtest::Capture c = paintedClient();
  const viewtest::Box b = textBox(c);
  ASSERT_GE(b.x0, 0) << "no text painted";
  // The text's cell ends 10 pixels off the edges; its ink a little inside.
  EXPECT_LE(c.width - 1 - b.x1, 24);
  EXPECT_LE(c.height - 1 - b.y1, 30);
  EXPECT_GE(c.width - 1 - b.x1, 10);
  EXPECT_GE(c.height - 1 - b.y1, 10);
  EXPECT_GT(b.x0, c.width / 2);
}

TEST_F(Client, NarrowClientShowsTheTextFromTwelvePixelsIn) {
  MoveWindow(frame_, 0, 0, 40, 300, TRUE);
  const viewtest::Capture c = paintedClient();
  const viewtest::Box b = textBox(c);
  ASSERT_GE(b.x0, 0) << "no text painted";
  EXPECT_GE(b.x0, 9);   // the engraved copies start up to 2 pixels left of 12
  EXPECT_LE(b.x0, 13);
}

TEST_F(Client, FontPropertyIsDroppedOnSettingChange) {
  paintedClient();
  HWND client = img_GetMdiClient();
  EXPECT_NE(GetProp(client, "ClientFont"), nullptr);
  EXPECT_EQ(SendMessage(client, WM_SETTINGCHANGE, 0, 0), 0);
  EXPECT_EQ(GetProp(client, "ClientFont"), nullptr);
}

TEST_F(Client, ResizedClientRedrawsWhole) {
  HWND client = img_GetMdiClient();
  EXPECT_EQ(SendMessage(client, WM_NCCALCSIZE, 1, 0) & 0x300, 0x300);
}

TEST_F(Client, CloseWithNoWindowsNotifiesAndAnswersZero) {
  EXPECT_EQ(img_CloseAllDocuments(img_GetMdiClient(), 1), 0);
  EXPECT_EQ(img_CloseDocumentWindows(img_GetMdiClient(), 0), 0);
  EXPECT_EQ(img_CloseDocumentWindows(nullptr, 1), 0);
}

TEST_F(Client, CancelInTheSaveQuestionClosesNothing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const auto windows = dropG4Pages(frame_, 2);
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_TRUE(markChanged(windows[1]));
  // Asked once, Cancel: every window stays.
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDCANCEL);
  EXPECT_EQ(img_CloseAllDocuments(img_GetMdiClient(), 1), 1);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_EQ(plat_LastMessageBoxType(0) & (MB_YESNOCANCEL | MB_ICONQUESTION), UINT{MB_YESNOCANCEL | MB_ICONQUESTION});
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 2u);
  // Without asking the windows close unsaved.
  EXPECT_EQ(img_CloseAllDocuments(img_GetMdiClient(), 0), 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
}
