// The button boxes under the headless driver, from a "TARVEX.SRC" that
// Python's configparser writes: what a box holds and how big it is, the
// grey pattern by its width, pressing and dragging, switching boxes on and
// off with the restore flag, the corner a floating box stores, refreshes
// that redraw only changed buttons, paints that copy only the invalid
// rectangle, no memory for a box's record, and the tips with their timing
// on the virtual clock.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "configparser_ini.h"
#include "tarvex02.h"
#include "tarvex14.h"

namespace {

using tarvex::test::writeWithConfigparser;

constexpr int32_t kA = 5000, kB = 5001, kC = 5002;
constexpr uint16_t kUp = 1, kDown = 3, kRemoved = 4;

// Box 1 docked at the top with three automatic buttons; boxes 2 and 3
// floating with buttons at given places.
const std::vector<std::string> kMaster = {
    "File header|cfg version|1",
    "button box 1|location|TOPSCREEN",
    "button box 1|small button size|24, 22",
    "button box 1|med button size|24, 22",
    "button box 1|large button size|24, 22",
    "button box 1|small gap|2",
    "button box 1|med gap|2",
    "button box 1|large gap|2",
    "button box 1|small margin|3",
    "button box 1|med margin|3",
    "button box 1|large margin|3",
    "button box 1|item list 1|5000 5001 5002",
    "button box 2|title|Werkzeuge",
    "button box 2|small box size|200, 100",
    "button box 2|med box size|200, 100",
    "button box 2|large box size|200, 100",
    "button box 2|small button size|20, 20",
    "button box 2|med button size|20, 20",
    "button box 2|large button size|20, 20",
    "button box 2|item list 1|5000 5001",
    "box 2 button 5000|small loc|20, 20, 0, 0",
    "box 2 button 5000|med loc|20, 20, 0, 0",
    "box 2 button 5000|large loc|20, 20, 0, 0",
    "box 2 button 5001|small loc|28, 20, 30, 0",
    "box 2 button 5001|med loc|28, 20, 30, 0",
    "box 2 button 5001|large loc|28, 20, 30, 0",
    "button box 3|small box size|200, 100",
    "button box 3|med box size|200, 100",
    "button box 3|large box size|200, 100",
    "button box 3|small button size|20, 20",
    "button box 3|med button size|20, 20",
    "button box 3|large button size|20, 20",
    "button box 3|item list 1|5002",
    "box 3 button 5002|small loc|29, 20, 0, 0",
    "box 3 button 5002|med loc|29, 20, 0, 0",
    "box 3 button 5002|large loc|29, 20, 0, 0",
    // Box 1's buttons show the program's pictures 2000 + n.
    "box 1 button 5000|Basisbild|5",
    "box 1 button 5001|Basisbild|6",
    "box 1 button 5002|Basisbild|7",
    "command 5000|tool tip|Eins",
    "command 5000|status string|Der erste Knopf",
    "command 5001|tool tip|Zwei Größen",
    "command 5001|status string|Der zweite Knopf",
    "command 5002|status string|Der dritte Knopf",
};

class ButtonBoxes : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
    master_ = dir_ / "TARVEX.SRC";
    compiled_ = dir_ / "TARVEX.CFG";
    cfg_SetUiConfigFiles(master_.c_str(), compiled_.c_str());
    cfg_ResetUiConfig();
    TSL_InitializeAPIOverrides();
    // Boxes 2 and 3 float (the window preferences keep each box's place).
    auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    ASSERT_NE(prefs, nullptr);
    prefs->toolWindowType = 5;
    prefs->buttonBox3Type = 5;
    prefs->buttonBox3 = 0;
    prefs->toolWindowLocation = MplPoint{100, 100};
    prefs->buttonBox3Location = MplPoint{200, 100};
    ASSERT_TRUE(writeWithConfigparser(master_, kMaster));
    plat_ProfileFlush();
    ASSERT_EQ(CFG_ReadCFGFile(), 0);
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    for (int32_t c : {kA, kB, kC}) {
      ASSERT_EQ(TSL_AddExternalCommand(c, kUp), 0);
      setState(c, kUp);
    }
    COM_UI_Refresh(nullptr);
    pump();
  }
  void TearDown() override {
    HWND frame = img_GetFrame();
    if (frame != nullptr && IsWindow(frame)) DestroyWindow(frame);
    COM_UI_Destroy();
    cfg_ResetUiConfig();
    cfg_SetUiConfigFiles(nullptr, nullptr);
    TSL_InitializeAPIOverrides();
    plat_SetDesktopSize(1280, 1024);
    AppTest::TearDown();
  }

  static void setState(int32_t command, uint16_t state) { TSL_APIOverrideCommandEnabling(command, 2, state); }
  static int commandsSent(int32_t command) {
    int n = 0;
    for (const std::string& s : apptest::steps())
      if (s == "WM_COMMAND " + std::to_string(command)) ++n;
    return n;
  }
  static RECT clientOf(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return r;
  }
  static std::string fieldText(int index) {
    char buffer[256] = {};
    img_StatusFieldText(index, buffer, sizeof buffer);
    return buffer;
  }

  std::string master_, compiled_;
  HWND frame_ = nullptr;
};

TEST_F(ButtonBoxes, TheRibbonComesBackAtStartAndDocksAtTheTop) {
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetParent(box), frame_);
  EXPECT_EQ(GetWindow(frame_, GW_CHILD), img_GetMdiClient());
  int32_t buttons = 0, pattern = 0;
  ASSERT_EQ(img_ButtonBoxInfo(1, &buttons, &pattern), 0);
  EXPECT_EQ(buttons, 3);
  // The box spans the frame's width at the top; the MDI client starts
  // below it.
  RECT frameClient = clientOf(frame_), boxRect{}, client{};
  GetWindowRect(box, &boxRect);
  GetWindowRect(img_GetMdiClient(), &client);
  POINT boxCorner{boxRect.left, boxRect.top}, clientCorner{client.left, client.top};
  ScreenToClient(frame_, &boxCorner);
  ScreenToClient(frame_, &clientCorner);
  EXPECT_EQ(boxCorner.x, 0);
  EXPECT_EQ(boxCorner.y, 0);
  EXPECT_EQ(boxRect.right - boxRect.left, frameClient.right);
  EXPECT_EQ(clientCorner.y, boxRect.bottom - boxRect.top);
  // Frame codes: 33 and 35 sent to the frame answer -1; box 0 too.
  EXPECT_EQ(SendMessage(frame_, IMG_FRAME_MSG, 33, 1), -1);
  EXPECT_EQ(SendMessage(frame_, IMG_FRAME_MSG, 35, 1), -1);
  EXPECT_EQ(SendMessage(frame_, IMG_FRAME_MSG, 34, 0), -1);
  EXPECT_EQ(SendMessage(frame_, IMG_FRAME_MSG, 34, 1), 0);
}

TEST_F(ButtonBoxes, RemovedButtonsLeaveAFourByFourClient) {
  for (int32_t c : {kA, kB, kC}) setState(c, kRemoved);
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  HWND floating = img_ButtonBoxWindow(2);
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(clientOf(floating).right, 4);
  EXPECT_EQ(clientOf(floating).bottom, 4);
  int32_t buttons = -1;
  img_ButtonBoxInfo(2, &buttons, nullptr);
  EXPECT_EQ(buttons, 0);
  // A docked box keeps its configured height.
  RECT before{};
  GetWindowRect(img_ButtonBoxWindow(1), &before);
  ASSERT_EQ(COM_UI_ButtonBoxOn(1), 0);
  RECT after{};
  GetWindowRect(img_ButtonBoxWindow(1), &after);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  img_ButtonBoxInfo(1, &buttons, nullptr);
  EXPECT_EQ(buttons, 0);
  // The box's own command removed: no box at all.
  TSL_APIOverrideCommandEnabling(1377, 2, kRemoved);
  ASSERT_EQ(COM_UI_ButtonBoxOff(2), 0);
  EXPECT_EQ(img_ButtonBoxMessage(2, 31), -1);
  EXPECT_EQ(img_ButtonBoxWindow(2), nullptr);
}

TEST_F(ButtonBoxes, AButtonCentredPastTheScreenIsLeftOut) {
  struct Case {
    int desktopWidth;
    int32_t buttons;
  } cases[] = {{1280, 2}, {44, 2}, {43, 1}, {10, 1}, {9, 0}};
  // Box 2's buttons: 0..20 (centre 10) and 30..58 (centre 44).
  for (const Case& k : cases) {
    plat_SetDesktopSize(k.desktopWidth, 1024);
    ASSERT_EQ(img_ButtonBoxMessage(2, 31), k.buttons == 0 ? 0 : 0);
    int32_t buttons = -1;
    if (img_ButtonBoxWindow(2) != nullptr) img_ButtonBoxInfo(2, &buttons, nullptr);
    EXPECT_EQ(buttons, k.buttons) << k.desktopWidth;
  }
}

TEST_F(ButtonBoxes, TheGreyPatternFollowsTheImageWidth) {
  // Images 24 (box 3: one button 29 wide gives 33), 62 and 33 wide.
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  ASSERT_EQ(COM_UI_ButtonBoxOn(3), 0);
  int32_t pattern = 0;
  ASSERT_EQ(img_ButtonBoxInfo(3, nullptr, &pattern), 0);
  EXPECT_EQ(pattern, 502);
  EXPECT_EQ(clientOf(img_ButtonBoxWindow(3)).right, 33);
  setState(kB, kRemoved);
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  ASSERT_EQ(img_ButtonBoxInfo(2, nullptr, &pattern), 0);
  EXPECT_EQ(clientOf(img_ButtonBoxWindow(2)).right, 24);
  EXPECT_EQ(pattern, 500);
  setState(kB, kUp);
  setState(kA, kRemoved);
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  // The image runs from the first button's left (30) to its right (58): 32.
  ASSERT_EQ(img_ButtonBoxInfo(2, nullptr, &pattern), 0);
  EXPECT_EQ(clientOf(img_ButtonBoxWindow(2)).right, 32);
  EXPECT_EQ(pattern, 501);
}

TEST_F(ButtonBoxes, PressDragOutAndInReleaseSendsOnce) {
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_NE(box, nullptr);
  apptest::steps().clear();
  ASSERT_TRUE(plat_DriverButton(box, 10, 10, 0, TRUE));
  pump();
  EXPECT_EQ(img_ButtonBoxButtonState(1, 0), 2);
  EXPECT_EQ(img_ButtonBoxTipState(1), 4);
  ASSERT_TRUE(plat_DriverMouseMove(box, 300, 10));
  pump();
  EXPECT_EQ(img_ButtonBoxButtonState(1, 0), 1);
  ASSERT_TRUE(plat_DriverMouseMove(box, 12, 12));
  pump();
  EXPECT_EQ(img_ButtonBoxButtonState(1, 0), 2);
  ASSERT_TRUE(plat_DriverButton(box, 12, 12, 0, FALSE));
  pump();
  EXPECT_EQ(commandsSent(kA), 1);
  EXPECT_EQ(img_ButtonBoxButtonState(1, 0), 1);
  EXPECT_EQ(img_ButtonBoxTipState(1), 0);
  // Released outside after dragging out: nothing sent.
  ASSERT_TRUE(plat_DriverButton(box, 10, 10, 0, TRUE));
  pump();
  ASSERT_TRUE(plat_DriverMouseMove(box, 300, 10));
  ASSERT_TRUE(plat_DriverButton(box, 300, 10, 0, FALSE));
  pump();
  EXPECT_EQ(commandsSent(kA), 1);
  EXPECT_EQ(img_ButtonBoxButtonState(1, 0), 1);
}

TEST_F(ButtonBoxes, ACheckedButtonReleasedOutsideStaysDown) {
  setState(kB, kDown);
  ASSERT_EQ(img_ButtonBoxMessage(1, 30), 0);
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_EQ(img_ButtonBoxButtonState(1, 1), 2);
  // Buttons of 24 with a margin of 3 and a gap of 2: the second at 29..53.
  const int x = 40;
  apptest::steps().clear();
  ASSERT_TRUE(plat_DriverButton(box, x, 10, 0, TRUE));
  pump();
  ASSERT_TRUE(plat_DriverMouseMove(box, 1000, 10));
  pump();
  EXPECT_EQ(img_ButtonBoxButtonState(1, 1), 2);
  ASSERT_TRUE(plat_DriverButton(box, 1000, 10, 0, FALSE));
  pump();
  EXPECT_EQ(commandsSent(kB), 0);
  EXPECT_EQ(img_ButtonBoxButtonState(1, 1), 2);
  // A disabled button sends nothing either.
  setState(kA, 0);
  ASSERT_EQ(img_ButtonBoxMessage(1, 30), 0);
  ASSERT_TRUE(plat_DriverClick(box, 10, 10, 0));
  pump();
  EXPECT_EQ(commandsSent(kA), 0);
}

TEST_F(ButtonBoxes, SwitchingAnOnBoxOnRebuildsItInItsSlot) {
  HWND old = img_ButtonBoxWindow(1);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(COM_UI_ButtonBoxOn(1), 0);
  HWND made = img_ButtonBoxWindow(1);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(COM_UI_IsButtonBox(1), 1);
  // The frame's command switches it off and on.
  SendMessage(frame_, WM_COMMAND, 1375, 0);
  EXPECT_EQ(img_ButtonBoxWindow(1), nullptr);
  EXPECT_EQ(COM_UI_IsButtonBox(1), 0);
  RECT client{};
  GetWindowRect(img_GetMdiClient(), &client);
  POINT corner{client.left, client.top};
  ScreenToClient(frame_, &corner);
  EXPECT_EQ(corner.y, 0);  // the strip went back to the client
  SendMessage(frame_, WM_COMMAND, 1375, 0);
  EXPECT_NE(img_ButtonBoxWindow(1), nullptr);
}

TEST_F(ButtonBoxes, ClosingWithBoxTwoOnLeavesItCountedOn) {
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  ShowWindow(frame_, SW_HIDE);
  ASSERT_EQ(COM_UI_ButtonBoxOff(2), 0);
  EXPECT_EQ(img_ButtonBoxWindow(2), nullptr);
  EXPECT_EQ(COM_UI_IsButtonBox(2), 1);
  // Box 3, never on, is not.
  EXPECT_EQ(COM_UI_IsButtonBox(3), 0);
}

TEST_F(ButtonBoxes, AMovedFloatingBoxStoresItsCorner) {
  TARVEX_REQUIRE_TOOL("/usr/bin/crudini");
  auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(prefs, nullptr);
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  RECT r{};
  GetWindowRect(img_GetMdiClient(), &r);
  // Unmoved: nothing is stored.
  HWND box = img_ButtonBoxWindow(2);
  RECT w{};
  GetWindowRect(box, &w);
  prefs->toolWindowLocation = MplPoint{w.left, w.top};
  CFG_ClearDirty(CFG_DIRTY_WINDOW);
  ASSERT_EQ(COM_UI_ButtonBoxOff(2), 0);
  EXPECT_EQ(CFG_GetDirty() & CFG_DIRTY_WINDOW, 0u);
  // Moved: the new corner goes to "tool window location".
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  box = img_ButtonBoxWindow(2);
  MoveWindow(box, 321, 234, 60, 40, TRUE);
  ASSERT_EQ(COM_UI_ButtonBoxOff(2), 0);
  EXPECT_EQ(prefs->toolWindowLocation.x, 321);
  EXPECT_EQ(prefs->toolWindowLocation.y, 234);
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_WINDOW, 0u);
  ASSERT_EQ(CFG_CloseLib(), 0);
  plat_ProfileFlush();
  const auto got = tarvex::test::runTool(
      {"/usr/bin/crudini", "--get", dir_ / "TARVEX.INI", "Initial Window", "tool window location"});
  ASSERT_EQ(got.status, 0);
  EXPECT_NE(got.out.find("321"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("234"), std::string::npos) << got.out;
}

TEST_F(ButtonBoxes, ARefreshRedrawsOnlyChangedButtons) {
  ASSERT_EQ(img_ButtonBoxMessage(1, 30), 0);
  const int32_t before = img_ButtonDrawCount();
  ASSERT_EQ(img_ButtonBoxMessage(1, 30), 0);
  EXPECT_EQ(img_ButtonDrawCount(), before);  // nothing changed, nothing drawn
  setState(kC, 0);
  ASSERT_EQ(img_ButtonBoxMessage(1, 30), 0);
  EXPECT_EQ(img_ButtonDrawCount(), before + 1);  // the one button that changed
  EXPECT_EQ(img_ButtonBoxButtonState(1, 2), 0);
  EXPECT_EQ(img_ButtonBoxButtonState(1, 0), 1);
  EXPECT_EQ(img_ButtonBoxMessage(3, 30), -1);  // not shown
  // The disabled button is greyed: its picture keeps no black (its digits
  // turn dark grey), while the enabled first button shows black digits.
  HWND box = img_ButtonBoxWindow(1);
  RECT c{};
  GetClientRect(box, &c);
  std::vector<uint32_t> pixels(static_cast<size_t>(c.right * c.bottom));
  ASSERT_EQ(plat_DriverCapturePixels(box, pixels.data(), c.right, c.bottom), 0);
  auto black = [&](int x0, int x1) {
    for (int y = 5; y < 19; ++y)
      for (int x = x0; x < x1; ++x)
        if (pixels[static_cast<size_t>(y * c.right + x)] == 0) return true;
    return false;
  };
  EXPECT_TRUE(black(6, 24));    // the first button
  EXPECT_FALSE(black(58, 76));  // the third, greyed
}

// Paint copies only the invalid rectangle from the box's image, and a
// refresh invalidates only the button whose state changed: what else lies
// on the window (here red, drawn over it) stays.
TEST_F(ButtonBoxes, PaintCopiesOnlyTheInvalidRectangle) {
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_NE(box, nullptr);
  pump();
  RECT c{};
  GetClientRect(box, &c);
  ASSERT_GT(c.right, 76);
  constexpr uint32_t kRed = 0xFF0000;
  auto paintRed = [&] {
    HDC dc = GetDC(box);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &c, red);
    DeleteObject(red);
    ReleaseDC(box, dc);
  };
  std::vector<uint32_t> pixels(static_cast<size_t>(c.right * c.bottom));
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * c.right + x)] & 0xFFFFFF; };
  paintRed();
  const RECT part{30, 4, 50, 14};
  InvalidateRect(box, &part, FALSE);
  UpdateWindow(box);
  ASSERT_EQ(plat_DriverCapturePixels(box, pixels.data(), c.right, c.bottom), 0);
  for (int y = 0; y < c.bottom; ++y)
    for (int x = 0; x < c.right; ++x) {
      const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
      ASSERT_EQ(at(x, y) == kRed, !inside) << x << "," << y;
    }
  // The third button changes: only its rectangle is painted again.
  paintRed();
  setState(kC, 0);
  ASSERT_EQ(img_ButtonBoxMessage(1, 30), 0);
  ASSERT_EQ(plat_DriverCapturePixels(box, pixels.data(), c.right, c.bottom), 0);
  EXPECT_EQ(at(15, 12), kRed);  // the first button
  EXPECT_EQ(at(40, 12), kRed);  // the second
  EXPECT_NE(at(67, 12), kRed);  // the third, greyed
}

// Without memory for its record a box is not made and stays off; with
// memory again it comes.
TEST_F(ButtonBoxes, NoMemoryForTheRecordLeavesTheBoxOff) {
  img_ButtonBoxMessage(2, 32);
  ASSERT_EQ(img_ButtonBoxWindow(2), nullptr);
  RECT before{};
  GetWindowRect(img_GetMdiClient(), &before);
  rmm_FailNamedAllocations("buttonbox", 1);
  EXPECT_EQ(img_ButtonBoxMessage(2, 31), -1);
  rmm_FailNamedAllocations(nullptr, 0);
  EXPECT_EQ(img_ButtonBoxWindow(2), nullptr);
  EXPECT_EQ(img_ButtonBoxMessage(2, 34), -1);  // not on
  RECT after{};
  GetWindowRect(img_GetMdiClient(), &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(img_ButtonBoxMessage(2, 31), 0);
  EXPECT_NE(img_ButtonBoxWindow(2), nullptr);
}

TEST_F(ButtonBoxes, ADisabledFrameMakesTheBoxIgnoreTheMouse) {
  HWND box = img_ButtonBoxWindow(1);
  EnableWindow(frame_, FALSE);
  apptest::steps().clear();
  ASSERT_TRUE(plat_DriverClick(box, 10, 10, 0));
  pump();
  EnableWindow(frame_, TRUE);
  EXPECT_EQ(commandsSent(kA), 0);
  EXPECT_EQ(img_ButtonBoxTipState(1), 0);
}

// ---- Tips ----

// A tip's text is the configuration's (UTF-8): measured and drawn as the
// characters it names, not as its bytes.
TEST_F(ButtonBoxes, ATipMeasuresItsCharacters) {
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_TRUE(plat_DriverMouseMove(box, 36, 10));
  pump();
  plat_DriverAdvance(1000);
  HWND tip = img_ButtonTipWindow(1);
  ASSERT_NE(tip, nullptr);
  HDC dc = GetDC(tip);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  const char drawn[] = "Zwei Gr\xF6\xDF" "en";  // the drawing functions' code page
  SIZE want{};
  GetTextExtentPoint32(dc, drawn, static_cast<int>(strlen(drawn)), &want);
  SelectObject(dc, old);
  ReleaseDC(tip, dc);
  RECT r{};
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.right - r.left, want.cx + 5);
}

TEST_F(ButtonBoxes, ATipShowsAfterASecondAndGoesAtTheFiftyFirstTick) {
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_TRUE(plat_DriverMouseMove(box, 10, 10));
  pump();
  EXPECT_EQ(img_ButtonBoxTipState(1), 3);
  plat_DriverAdvance(999);
  EXPECT_EQ(img_ButtonTipWindow(1), nullptr);
  plat_DriverAdvance(1);
  HWND tip = img_ButtonTipWindow(1);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(img_ButtonBoxTipState(1), 1);
  EXPECT_EQ(fieldText(6), "Der erste Knopf");
  char cls[64] = {};
  GetClassName(tip, cls, sizeof cls);
  EXPECT_STREQ(cls, "Tarvex:ButtonTipClass");
  // Fifty ticks of 100 ms keep it; the fifty-first takes it away.
  plat_DriverAdvance(5000);
  EXPECT_NE(img_ButtonTipWindow(1), nullptr);
  plat_DriverAdvance(100);
  EXPECT_EQ(img_ButtonTipWindow(1), nullptr);
  EXPECT_EQ(img_ButtonBoxTipState(1), 2);
  // It does not come back while the cursor stays.
  plat_DriverAdvance(3000);
  EXPECT_EQ(img_ButtonTipWindow(1), nullptr);
  // Leaving the button: idle, and the status bar's tool text (no edit
  // layer: message 132).
  ASSERT_TRUE(plat_DriverMouseMove(frame_, 600, 300));
  plat_DriverAdvance(100);
  EXPECT_EQ(img_ButtonBoxTipState(1), 0);
}

TEST_F(ButtonBoxes, TheNextButtonWithinASecondShowsItsTipAtOnce) {
  HWND box = img_ButtonBoxWindow(1);
  ASSERT_TRUE(plat_DriverMouseMove(box, 10, 10));
  pump();
  plat_DriverAdvance(1000);
  ASSERT_NE(img_ButtonTipWindow(1), nullptr);
  // On to the second button (24 wide, a gap of 2): its tip as soon as a
  // timer can fire (the shortest timer, 10 ms).
  ASSERT_TRUE(plat_DriverMouseMove(box, 36, 10));
  plat_DriverAdvance(10);
  HWND tip = img_ButtonTipWindow(1);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(fieldText(6), "Der zweite Knopf");
  // Leaving the button restores the tool text: no edit layer, message 132.
  ASSERT_TRUE(plat_DriverMouseMove(box, 2000, 10));
  pump();
  EXPECT_EQ(img_ButtonTipWindow(1), nullptr);
  EXPECT_EQ(fieldText(6), "Ansehen (Keine Änderungsebene aktiv.)");
  // After more than a second the next tip waits its second again.
  plat_DriverAdvance(1500);
  ASSERT_TRUE(plat_DriverMouseMove(box, 10, 10));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(img_ButtonTipWindow(1), nullptr);
  plat_DriverAdvance(1000);
  EXPECT_NE(img_ButtonTipWindow(1), nullptr);
}

TEST_F(ButtonBoxes, ACommandWithoutATipStillShowsItsStatusText) {
  HWND box = img_ButtonBoxWindow(1);
  // The third button: 3 + 2 x 26 = 55.
  ASSERT_TRUE(plat_DriverMouseMove(box, 60, 10));
  pump();
  plat_DriverAdvance(1000);
  EXPECT_EQ(img_ButtonTipWindow(1), nullptr);
  EXPECT_EQ(img_ButtonBoxTipState(1), 1);
  EXPECT_EQ(fieldText(6), "Der dritte Knopf");
}

TEST_F(ButtonBoxes, ATipNearTheDesktopEdgesOpensLeftOrAbove) {
  ASSERT_EQ(COM_UI_ButtonBoxOn(2), 0);
  HWND box = img_ButtonBoxWindow(2);
  struct Case {
    const char* what;
    int x, y;  // the box's place on the desktop
    bool left, above;
  } cases[] = {
      {"middle", 400, 300, false, false},
      {"right edge", 1280 - 30, 300, true, false},
      {"bottom edge", 400, 1024 - 30, false, true},
  };
  for (const Case& k : cases) {
    MoveWindow(box, k.x, k.y, 62, 24, TRUE);
    ASSERT_TRUE(plat_DriverMouseMove(frame_, 5, 300));
    plat_DriverAdvance(1100);
    ASSERT_TRUE(plat_DriverMouseMove(box, 10, 10));
    pump();
    plat_DriverAdvance(1000);
    HWND tip = img_ButtonTipWindow(2);
    ASSERT_NE(tip, nullptr) << k.what;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT t{};
    GetWindowRect(tip, &t);
    EXPECT_EQ(t.left < cursor.x, k.left) << k.what;
    EXPECT_EQ(t.top < cursor.y, k.above) << k.what;
    EXPECT_GT(t.right - t.left, 5) << k.what;
  }
}

}  // namespace

namespace {

// A box of thousands of buttons: those past the screen are left out, the
// rest are built and react.
TEST_F(ButtonBoxes, ThousandsOfButtons) {
  std::vector<std::string> master = kMaster;
  std::string many;
  for (int i = 0; i < 3000; ++i) many += i == 0 ? "5001" : " 5001";
  for (std::string& e : master)
    if (e.rfind("button box 1|item list 1|", 0) == 0) e = "button box 1|item list 1|5000 " + many;
  ASSERT_TRUE(writeWithConfigparser(master_, master));
  plat_ProfileFlush();
  std::filesystem::remove(compiled_);
  cfg_ResetUiConfig();
  ASSERT_EQ(CFG_ReadCFGFile(), 0);
  ASSERT_EQ(COM_UI_ButtonBoxOn(1), 0);
  int32_t buttons = 0;
  ASSERT_EQ(img_ButtonBoxInfo(1, &buttons, nullptr), 0);
  EXPECT_GT(buttons, 10);
  EXPECT_LT(buttons, 3001);  // a row along the top: the screen's width holds fewer
  apptest::steps().clear();
  ASSERT_TRUE(plat_DriverClick(img_ButtonBoxWindow(1), 10, 10, 0));
  pump();
  EXPECT_EQ(commandsSent(kA), 1);
}

}  // namespace
