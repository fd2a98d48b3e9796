// The message loop and the background queue on the virtual clock: one job
// of kind 1 at a time, cancelled jobs removed at the next quiet tick, jobs
// postponed while messages arrive and run one step per quiet tick.
#include <cstdio>

#include "app_fixture.h"
#include "tarvex04.h"

namespace {

int g_previewCalls = 0;
int32_t g_previewAnswer = 0;
int32_t countPreview() {
  ++g_previewCalls;
  return g_previewAnswer;
}

}  // namespace

class Queue : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    pump();
    g_previewCalls = 0;
    g_previewAnswer = 0;
    img_SetPreviewJob(countPreview);
  }
  std::vector<int32_t> kinds() {
    int32_t k[16] = {};
    const int32_t n = img_QueueKinds(k, 16);
    return std::vector<int32_t>(k, k + std::min(n, 16));
  }
  // A key typed at the frame, taken through the loop.
  void type() {
    PostMessage(frame_, WM_KEYDOWN, 'A', 0);
    pump();
  }
  HWND frame_ = nullptr;
};

TEST_F(Queue, KindOneIsQueuedOnce) {
  EXPECT_EQ(img_QueueBackgroundJob(1, 7), 0);
  EXPECT_EQ(img_QueueBackgroundJob(1, 8), 0);
  EXPECT_EQ(kinds(), (std::vector<int32_t>{1}));
  EXPECT_EQ(img_QueueRunning(), 1);
  EXPECT_EQ(img_MessageCounter(), 0);
  EXPECT_EQ(img_QueueBackgroundJob(3, 0), 0);
  EXPECT_EQ(img_QueueBackgroundJob(1, 0), 0);
  EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 3}));
}

TEST_F(Queue, CancelledJobInSecondPlaceGoesAtTheNextQuietTick) {
  g_previewAnswer = 1;  // the previews are never finished
  ASSERT_EQ(img_QueueBackgroundJob(1, 0), 0);
  ASSERT_EQ(img_QueueBackgroundJob(2, 0), 0);
  ASSERT_EQ(img_QueueBackgroundJob(4, 0), 0);
  nextTick();
  EXPECT_EQ(g_previewCalls, 1);
  EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(img_QueueRunning(), 1);
}

TEST_F(Queue, TypingPostponesEveryJobAndAQuietTickRunsOneStep) {
  ASSERT_EQ(img_QueueBackgroundJob(1, 0), 0);
  ASSERT_EQ(img_QueueBackgroundJob(3, 0), 0);
  for (int i = 0; i < 6; ++i) {
    type();
    nextTick();
  }
  EXPECT_EQ(g_previewCalls, 0);
  EXPECT_EQ(kinds().size(), 2u);
  // Each postponing tick made up for its own message: the first tick
  // without typing is quiet and runs one step.
  nextTick();
  EXPECT_EQ(g_previewCalls, 1);
  EXPECT_EQ(kinds(), (std::vector<int32_t>{3}));
  nextTick();
  EXPECT_EQ(kinds().size(), 0u);
  EXPECT_EQ(img_QueueRunning(), 0);
}

TEST_F(Queue, JobQueuedDuringAMessageRunsAtTheSecondTick) {
  ASSERT_EQ(img_QueueBackgroundJob(1, 0), 0);
  type();  // the message during whose handling the job was queued
  const DWORD start = GetTickCount();
  nextTick();
  EXPECT_EQ(g_previewCalls, 0);
  nextTick();
  EXPECT_EQ(g_previewCalls, 1);
  EXPECT_EQ(GetTickCount() - start, 1000u);
  EXPECT_EQ(img_QueueRunning(), 0);
}

TEST_F(Queue, TimerAfterTheQueueEndedOnlyKillsIt) {
  EXPECT_EQ(SendMessage(frame_, WM_TIMER, IMG_QUEUE_TIMER, 0), 0);
  EXPECT_EQ(img_QueueRunning(), 0);
  EXPECT_EQ(g_previewCalls, 0);
}

TEST_F(Queue, EveryMessageIsCounted) {
  ASSERT_EQ(img_QueueBackgroundJob(3, 0), 0);
  for (int i = 0; i < 3; ++i) PostMessage(frame_, WM_NULL, 0, 0);
  pump();
  EXPECT_EQ(img_MessageCounter(), 3);
}

// The contents window, while active, gets its keys before the frame's
// accelerators: a line-down key moves its cursor.
int32_t threeLines(int32_t d, int32_t p, int32_t l, char* text, int32_t size, char*, int32_t) {
  if (d > 1 || p != 0 || l > 2 || (d == 0 && l != 0)) return 0;
  std::snprintf(text, static_cast<size_t>(size), "line %d", l);
  return 1;
}
int32_t noStatus(int32_t d, int32_t p, int32_t l, uint32_t*) { return d <= 1 && p == 0 && l <= 2 ? 1 : 0; }

TEST_F(Queue, ContentsWindowTakesKeysFirst) {
  COM_InitImgInterface(threeLines, noStatus, nullptr, nullptr, nullptr);
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND contents = dlg_ContentsPane(0);
  ASSERT_EQ(GetActiveWindow(), contents);
  DlgContentsView v{};
  ASSERT_EQ(dlg_ContentsGetView(&v), 0);
  EXPECT_EQ(v.entries, 4);
  EXPECT_EQ(v.current, 0);
  PostMessage(contents, WM_KEYDOWN, VK_DOWN, 0);
  pump();
  ASSERT_EQ(dlg_ContentsGetView(&v), 0);
  EXPECT_EQ(v.current, 1);
  DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
  img_RegisterCallbacks();
}

TEST_F(Queue, ConfiguredAcceleratorsComeBeforeTheMdiAccelerators) {
  // A document window of the MDI client: Ctrl+F4 of the MDI accelerators
  // closes it, unless a configured accelerator takes the key first.
  WNDCLASS c{};
  c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefMDIChildProc(w, m, wp, lp); };
  c.lpszClassName = "LoopChild";
  RegisterClass(&c);
  const std::string master = dir_ / "TARVEX.SRC";
  const std::string compiled = dir_ / "TARVEX.CFG";
  struct Case {
    const char* what;
    const char* keys;  // the accelerator keys of the window-list command, or none
    bool childStays;
  } cases[] = {
      {"configured Ctrl+F4 goes first", "F4,CTRL", true},
      {"Shift+F4 configured: Ctrl+F4 is the MDI accelerator's", "F4,SHIFT", false},
      {"nothing configured", nullptr, false},
  };
  for (const Case& k : cases) {
    // A command takes part when a menu names it.
    std::string text = "[File header]\r\ncfg version=1\r\n[menu bar 1]\r\nmenu list 1=window\r\n"
                       "[menu 1 window]\r\nitem list 1=WINDOW_TILE\r\n";
    if (k.keys != nullptr) text += std::string("[command WINDOW_TILE]\r\nacc key=") + k.keys + "\r\n";
    ASSERT_TRUE(tarvex::test::writeFile(master, text));
    std::remove(compiled.c_str());
    plat_ProfileFlush();
    cfg_ResetUiConfig();
    cfg_SetUiConfigFiles(master.c_str(), compiled.c_str());
    ASSERT_EQ(CFG_ReadCFGFile(), 0) << k.what;
    ASSERT_EQ(COM_UI_BuildAccelerators(), 0) << k.what;
    MDICREATESTRUCT mcs{"LoopChild", "Plan", nullptr, 0, 0, 200, 100, 0, 0};
    auto child = reinterpret_cast<HWND>(SendMessage(img_GetMdiClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_NE(child, nullptr) << k.what;
    ASSERT_TRUE(plat_DriverKey(VK_F4, PLAT_MOD_CONTROL)) << k.what;
    pump();
    EXPECT_EQ(IsWindow(child) != 0, k.childStays) << k.what;
    if (IsWindow(child)) SendMessage(img_GetMdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
  }
  cfg_SetUiConfigFiles(nullptr, nullptr);
  cfg_ResetUiConfig();
  COM_UI_BuildAccelerators();
}
