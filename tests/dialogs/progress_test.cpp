// The progress box: nested levels share out the percentage, page and tile
// levels count their pages, the red bar is as wide as the percentage of
// its frame, a second box is refused, a minimised frame shows none, an
// abort answers -2 to every later step and end and frees the frame at
// once, and handles that name nothing are answered without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

constexpr int kTitle = 5801, kPercent = 5802, kCounter = 5804, kBar = 5805;

class ProgressTest : public DialogsTest {
 protected:
  void TearDown() override {
    COM_SetIconicDialogs(iconicBefore_);
    DialogsTest::TearDown();
  }
  std::string percent() { return text(dlg_GetProgressBox(), kPercent); }
  std::string counter() { return text(dlg_GetProgressBox(), kCounter); }
  int32_t iconicBefore_ = COM_GetIconicDialogs();
};

TEST_F(ProgressTest, AFourPageLevelCountsItsPagesAndQuarters) {
  const intptr_t box = DLG_UPDATE_Start(MSG_PROGRESS_PRINTING, "plan.tif", 0, 1);
  ASSERT_GT(box, 0);
  ASSERT_NE(dlg_GetProgressBox(), nullptr);
  EXPECT_EQ(text(dlg_GetProgressBox(), kTitle), "DRUCKE...plan.tif");
  const intptr_t pages = DLG_UPDATE_StartLevel(box, 4, 3);
  ASSERT_GT(pages, 0);
  EXPECT_EQ(counter().rfind("Seite 1 von 4.", 0), 0u) << counter();
  EXPECT_EQ(percent(), "0");
  const char* kSeen[][2] = {{"25", "Seite 2 von 4."}, {"50", "Seite 3 von 4."}, {"75", "Seite 4 von 4."},
                            {"100", "Seite 4 von 4."}, {"100", "Seite 4 von 4."}};
  for (const auto& seen : kSeen) {
    EXPECT_EQ(DLG_UPDATE_Hit(pages), 0);
    EXPECT_EQ(percent(), seen[0]);
    EXPECT_EQ(counter().rfind(seen[1], 0), 0u) << counter();
  }
  EXPECT_EQ(DLG_UPDATE_End(pages), 0);
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
  EXPECT_EQ(dlg_GetProgressBox(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(frame_));
}

TEST_F(ProgressTest, ANestedLevelCoversOneStepOfItsParent) {
  const intptr_t box = DLG_UPDATE_Start(MSG_SAVING, "", 0, 1);
  const intptr_t outer = DLG_UPDATE_StartLevel(box, 4, 1);
  ASSERT_GT(outer, 0);
  EXPECT_EQ(DLG_UPDATE_Hit(outer), 0);
  // A level opened on the outer one (or through the current handle) nests
  // in its current step: 25 to 50 percent.
  const intptr_t inner = DLG_UPDATE_StartLevel(0, 3, 1);
  ASSERT_GT(inner, 0);
  EXPECT_EQ(percent(), "25");
  for (const char* seen : {"34", "42", "50"}) {
    EXPECT_EQ(DLG_UPDATE_Hit(0), 0) << "0 is the current level";
    EXPECT_EQ(percent(), seen);
  }
  EXPECT_EQ(DLG_UPDATE_End(inner), 0);
  EXPECT_EQ(DLG_UPDATE_Hit(0), 0) << "the outer level is current again";
  EXPECT_EQ(percent(), "50");
  EXPECT_EQ(DLG_UPDATE_End(outer), 0);
  EXPECT_EQ(DLG_UPDATE_Start(MSG_SAVING, "", 0, 1), -1) << "the box is still open";
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
}

TEST_F(ProgressTest, ASecondStartIsRefusedAndItsEndsAreIgnored) {
  const intptr_t box = DLG_UPDATE_Start(MSG_PROGRESS_LOADING, "a", 1, 1);
  ASSERT_GT(box, 0);
  EXPECT_EQ(DLG_UPDATE_Start(MSG_PROGRESS_LOADING, "b", 1, 1), -1);
  EXPECT_EQ(DLG_UPDATE_End(-1), 0);
  EXPECT_NE(dlg_GetProgressBox(), nullptr) << "the first box stays";
  // The refused caller's levels nest in the open box.
  const intptr_t level = DLG_UPDATE_StartLevel(-1, 2, 1);
  ASSERT_GT(level, 0);
  EXPECT_EQ(DLG_UPDATE_Hit(level), 0);
  EXPECT_EQ(percent(), "50");
  EXPECT_EQ(DLG_UPDATE_End(box), 0) << "ending the box ends its levels";
  EXPECT_EQ(DLG_UPDATE_Hit(level), 0) << "a level of an ended box names nothing";
  EXPECT_EQ(DLG_UPDATE_End(level), 0);
  EXPECT_GT(DLG_UPDATE_Start(MSG_PROGRESS_LOADING, "c", 1, 1), 0) << "a new box after the end";
  EXPECT_EQ(DLG_UPDATE_End(0), 0) << "0 ends the current box";
  EXPECT_EQ(dlg_GetProgressBox(), nullptr);
}

TEST_F(ProgressTest, AMinimisedFrameShowsNoBoxButTheCallsCount) {
  ShowWindow(frame_, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(frame_));
  COM_SetIconicDialogs(0);
  const intptr_t box = DLG_UPDATE_Start(MSG_PROGRESS_PRINTING, "x", 1, 1);
  ASSERT_GT(box, 0);
  EXPECT_EQ(dlg_GetProgressBox(), nullptr);
  const intptr_t level = DLG_UPDATE_StartLevel(box, 2, 3);
  ASSERT_GT(level, 0);
  EXPECT_EQ(DLG_UPDATE_Hit(level), 0);
  EXPECT_EQ(DLG_UPDATE_Hit(level), 0);
  EXPECT_EQ(DLG_UPDATE_Start(MSG_PROGRESS_PRINTING, "y", 1, 1), -1);
  EXPECT_EQ(DLG_UPDATE_End(level), 0);
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
  EXPECT_TRUE(IsWindowEnabled(frame_));
  // With the preference on the box shows over the minimised frame.
  COM_SetIconicDialogs(1);
  const intptr_t shown = DLG_UPDATE_Start(MSG_PROGRESS_PRINTING, "z", 1, 1);
  EXPECT_NE(dlg_GetProgressBox(), nullptr);
  EXPECT_EQ(DLG_UPDATE_End(shown), 0);
}

// The user presses "Abbruch" between two steps: the next step sees it,
// the frame is usable at once, and every later step and end answers -2.
TEST_F(ProgressTest, AnAbortAnswersMinusTwoFromTheNextStepOn) {
  HWND owner = CreateWindow("#32770", "document", WS_OVERLAPPED | WS_VISIBLE, 60, 50, 300, 200, frame_, nullptr,
                            nullptr, nullptr);
  SetActiveWindow(owner);
  const intptr_t box = DLG_UPDATE_Start(MSG_PROGRESS_PRINTING, "", 1, 1);
  ASSERT_GT(box, 0);
  HWND shown = dlg_GetProgressBox();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(IsWindowEnabled(frame_));
  EXPECT_FALSE(IsWindowEnabled(owner));
  char label[80] = {};
  GetDlgItemText(shown, IDCANCEL, label, sizeof label);
  EXPECT_STREQ(label, "Abbruch");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(shown, IDCANCEL)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(shown, IDCANCEL))) << "the abort button can be pressed";
  const intptr_t outer = DLG_UPDATE_StartLevel(box, 3, 3);
  const intptr_t inner = DLG_UPDATE_StartLevel(outer, 5, 2);
  EXPECT_EQ(DLG_UPDATE_Hit(inner), 0);
  ASSERT_TRUE(plat_DriverClickControl(shown, IDCANCEL));
  EXPECT_EQ(DLG_UPDATE_Hit(inner), -2);
  EXPECT_TRUE(IsWindowEnabled(frame_)) << "the frame is usable at once";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_EQ(dlg_GetProgressBox(), nullptr);
  EXPECT_EQ(DLG_UPDATE_Hit(inner), -2);
  EXPECT_EQ(DLG_UPDATE_Hit(outer), -2);
  EXPECT_EQ(DLG_UPDATE_End(inner), -2);
  EXPECT_EQ(DLG_UPDATE_End(outer), -2);
  EXPECT_EQ(DLG_UPDATE_End(box), -2);
  DestroyWindow(owner);
}

TEST_F(ProgressTest, ABoxThatCannotBeStoppedHidesItsButtonAndIgnoresIt) {
  const intptr_t box = DLG_UPDATE_Start(MSG_PROGRESS_LOADING, "", 0, 0);
  HWND shown = dlg_GetProgressBox();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(shown, IDCANCEL)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(shown, kBar))) << "no bar asked for";
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(shown, kPercent)));
  SendMessage(shown, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(DLG_UPDATE_Hit(DLG_UPDATE_StartLevel(box, 2, 1)), 0);
  EXPECT_EQ(dlg_GetProgressBox(), shown);
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
}

// The red bar, drawn over the bar's frame, reaches the client width times
// the percentage / 100 (its last red column lies inside its black edge).
TEST_F(ProgressTest, TheBarIsAsWideAsThePercentageOfItsFrame) {
  const intptr_t box = DLG_UPDATE_Start(MSG_SAVING, "", 0, 1);
  const intptr_t level = DLG_UPDATE_StartLevel(box, 8, 1);
  HWND bar = GetDlgItem(dlg_GetProgressBox(), kBar);
  ASSERT_NE(bar, nullptr);
  RECT c{};
  GetClientRect(bar, &c);
  ASSERT_GT(c.right, 20);
  const int w = c.right, h = c.bottom;
  auto lastRed = [&] {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    EXPECT_EQ(plat_DriverCapturePixels(bar, px.data(), w, h), 0);
    int last = -1;
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(h / 2) * w + x] == 0xFF0000u) last = x;
    return last;
  };
  EXPECT_EQ(lastRed(), -1) << "0 percent: no bar";
  for (int step = 1; step <= 8; ++step) {
    DLG_UPDATE_Hit(level);
    const int percent = (step * 10000 / 8 + 99) / 100;
    EXPECT_EQ(lastRed() + 2, w * percent / 100) << "percent " << percent;
  }
  DLG_UPDATE_End(box);
}

TEST_F(ProgressTest, HandlesThatNameNothingAreAnsweredWithoutHarm) {
  EXPECT_EQ(DLG_UPDATE_Hit(0), 0) << "no box";
  EXPECT_EQ(DLG_UPDATE_End(0), 0);
  EXPECT_EQ(DLG_UPDATE_End(-1), 0);
  EXPECT_EQ(DLG_UPDATE_StartLevel(0, 4, 3), 0);
  EXPECT_EQ(DLG_UPDATE_StartLevel(-1, 4, 3), 0);
  EXPECT_EQ(DLG_UPDATE_StartLevel(987654321, 4, 3), 0);
  EXPECT_EQ(DLG_UPDATE_Hit(987654321), 0);
  EXPECT_EQ(DLG_UPDATE_End(987654321), 0);
  const intptr_t box = DLG_UPDATE_Start(MSG_SAVING, nullptr, 1, 1);
  ASSERT_GT(box, 0);
  EXPECT_EQ(DLG_UPDATE_Hit(box), 0) << "a root has no steps";
  // A count below 1 is taken as 1: one step fills the level.
  for (const int32_t count : {0, -5, INT32_MIN}) {
    const intptr_t level = DLG_UPDATE_StartLevel(box, count, 1);
    ASSERT_GT(level, 0);
    EXPECT_EQ(DLG_UPDATE_Hit(level), 0);
    EXPECT_EQ(percent(), "100");
    EXPECT_EQ(DLG_UPDATE_End(level), 0);
  }
  // A huge count keeps its arithmetic in range.
  const intptr_t big = DLG_UPDATE_StartLevel(box, INT32_MAX, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DLG_UPDATE_Hit(big), 0);
  EXPECT_EQ(percent(), "0");
  const intptr_t kept = big;
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
  EXPECT_EQ(DLG_UPDATE_Hit(kept), 0) << "stale";
  EXPECT_EQ(DLG_UPDATE_Hit(box), 0) << "stale root";
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
}

TEST_F(ProgressTest, ABoxThatCannotBeMadeIsLoggedAndAnswersZero) {
  plat_RefuseNextDialog("DLG_UPDATEBOX");
  EXPECT_EQ(DLG_UPDATE_Start(MSG_SAVING, "", 1, 1), 0);
  EXPECT_NE(log().find("DLG_UPDATEBOX"), std::string::npos) << log();
  EXPECT_TRUE(IsWindowEnabled(frame_));
  const intptr_t box = DLG_UPDATE_Start(MSG_SAVING, "", 1, 1);
  EXPECT_GT(box, 0) << "no box was left open";
  EXPECT_EQ(DLG_UPDATE_End(box), 0);
}

// A title of 80 characters and a file name of 257 stay one title line.
TEST_F(ProgressTest, ALongNameIsCutWhole) {
  const std::string name = std::string(250, 'n') + "ä.tif";
  const intptr_t box = DLG_UPDATE_Start(MSG_SAVING, name.c_str(), 0, 0);
  const std::string line = text(dlg_GetProgressBox(), kTitle);
  EXPECT_EQ(line.rfind("SPEICHERE...", 0), 0u);
  EXPECT_EQ(line.size(), std::string("SPEICHERE...").size() + name.size());
  DLG_UPDATE_End(box);
}

}  // namespace
