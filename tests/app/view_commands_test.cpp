// The document-window commands the main program runs itself: each opens
// its own dialog (or mails, imports, dumps) with the view window's
// document window, without the view library; 1195 does nothing; page steps
// wait while the tool is busy.
#include <cstring>
#include <string>

#include "../tools/tools_fixture.h"
#include "cmc/fake_cmc.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvexmain.h"
#include "tarvexplat/controls.h"

namespace {

class ViewCommands : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    COM_SetFrameWnd(frame_);
    img_ResetState();
    SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwnd()), 0);
    ASSERT_EQ(COM_GetActiveDocwin(), window_);
  }
  void TearDown() override {
    img_FreeMail();
    if (library_ != nullptr) FreeLibrary(library_);
    COM_SetFrameWnd(nullptr);
    img_ResetState();
    ToolTest::TearDown();
  }
  // Runs the command with the dialog of the template (none: empty)
  // scripted to count its opening and cancel; the times it opened, or -1
  // when its script was left unused.
  int run(int32_t command, const char* dialog, int32_t* result) {
    int opened = 0;
    if (dialog[0] != '\0') {
      const PLAT_DIALOGSTEP cancel = [](HWND shown, void* data) {
        ++*static_cast<int*>(data);
        plat_DriverClickControl(shown, IDCANCEL);
      };
      plat_ScriptDialogSteps(dialog, &cancel, 1, &opened);
    }
    *result = img_ViewCommand(hwnd(), command, nullptr, 0);
    plat_DriverRunUntilIdle();
    return plat_CheckScripts() == 0 ? opened : -1;
  }
  HMODULE library_ = nullptr;
};

TEST_F(ViewCommands, EachCommandOpensItsOwnDialog) {
  struct Case {
    int32_t command;
    const char* dialog;  // the template that opens, empty for none
    int32_t result;
  };
  const Case cases[] = {
      {1080, "DLG_TOOLPARMS_DLG", 0}, {1252, "DLG_TOOLPARMS_DLG", 0}, {1083, "IDD_TEXTFIND", 0},
      {1140, "ViewPrefs", 0},         {1170, "ZoomCustom", 0},        {1183, "PAGE_REORDER", 0},
      {1220, "LayerInfo", 0},         {1211, "", -1},  // the file chooser, cancelled
      {1195, "", 0},
      {1626, "", -1},
  };
  for (const Case& c : cases) {
    int32_t result = 99;
    EXPECT_EQ(run(c.command, c.dialog, &result), c.dialog[0] != '\0' ? 1 : 0) << c.command;
    EXPECT_EQ(result, c.result) << c.command;
  }
}

// Go To Page on a document of one page is disabled: -1, no dialog.
TEST_F(ViewCommands, GoToPageWhereItIsDisabled) {
  ASSERT_EQ(TSL_TestCommand(window_, 1187, 1) & 1u, 0u);
  int32_t result = 0;
  EXPECT_EQ(run(1187, "PageGotoDlg", &result), -1) << "no dialog";
  EXPECT_EQ(result, -1);
}

// A page step while any of the tool's drag states or its in-progress flag
// is set: -1, the page stays.
TEST_F(ViewCommands, PageStepsWaitWhileTheToolIsBusy) {
  ASSERT_NE(tool(), nullptr);
  int32_t ToolTemplate::* const kStates[] = {&ToolTemplate::rubberBand, &ToolTemplate::moving,
                                             &ToolTemplate::scaling, &ToolTemplate::rotating,
                                             &ToolTemplate::actionInProgress};
  void* page = window_->currentPage;
  for (auto state : kStates) {
    tool()->*state = 1;
    for (int32_t command : {1188, 1189, 1190, 1191}) {
      EXPECT_EQ(img_ViewCommand(hwnd(), command, nullptr, 0), -1) << command;
      EXPECT_EQ(window_->currentPage, page);
    }
    tool()->*state = 0;
  }
  // A view window of no document window.
  EXPECT_EQ(img_ViewCommand(frame_, 1195, nullptr, 0), -1);
}

// Mail sends the window's document through the mail library.
TEST_F(ViewCommands, MailSendsTheDocument) {
  ASSERT_TRUE(WriteProfileString("Mail", "CMC", "1"));
  ASSERT_TRUE(WriteProfileString("Mail", "CMCDLLNAME", "tvxcmc.dll"));
  library_ = LoadLibrary("tvxcmc.dll");
  ASSERT_NE(library_, nullptr);
  auto proc = reinterpret_cast<CmcFakeStateProc>(GetProcAddress(library_, "cmcfake_State"));
  ASSERT_NE(proc, nullptr);
  CmcFakeState* s = proc();
  *s = CmcFakeState{};
  ASSERT_EQ(img_LoadMail(), 1);
  int32_t result = 99;
  EXPECT_EQ(run(1042, "", &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s->sends, 1);
  EXPECT_TRUE(s->attached);
}

// Save on a page whose raster has a line drawn over it merges the two into
// a new raster layer; the window shows the same area as before.
TEST_F(ViewCommands, SaveThatMergesKeepsTheVisibleArea) {
  void* page = window_->currentPage;
  ASSERT_NE(TSL_GetViewProperty(window_, page, 19), 0);
  ASSERT_EQ(command(window_, 1235), 0);  // the line tool
  drag(window_, windowPointOfWork(20, 20), {windowPointOfWork(200, 140)});
  ASSERT_EQ(command(window_, 1235), 0);
  // Zoomed in twice: the window shows a part of the page.
  for (int i = 0; i < 2; ++i) VIW_ViewWndCommand(hwnd(), 1134, nullptr, 0);
  plat_DriverRunUntilIdle();
  auto visible = [&] {
    return *reinterpret_cast<const MplRect*>(TSL_GetViewProperty(window_, window_->currentPage, 9));
  };
  const MplRect before = visible();
  int32_t layers = 0;
  ASSERT_EQ(TSL_PageCountLayers(&layers, page), 0);
  ASSERT_GE(layers, 2);
  void* raster = reinterpret_cast<void*>(TSL_GetViewProperty(window_, page, 19));
  ASSERT_EQ(img_ViewCommand(hwnd(), 1028, nullptr, 0), 0);
  plat_DriverRunUntilIdle();
  EXPECT_NE(reinterpret_cast<void*>(TSL_GetViewProperty(window_, page, 19)), raster)
      << "the merged raster replaced the page's raster";
  const MplRect after = visible();
  // Within one pixel of the 200-dpi raster (6 page units).
  EXPECT_NEAR(after.x0, before.x0, 6);
  EXPECT_NEAR(after.x1, before.x1, 6);
  EXPECT_NEAR(after.y0, before.y0, 6);
  EXPECT_NEAR(after.y1, before.y1, 6);
}

// Saving one layer asks which layer when more than one holds data;
// cancelled, nothing is saved.
TEST_F(ViewCommands, SavingOneLayerAsksWhichLayer) {
  ASSERT_EQ(command(window_, 1235), 0);  // the line tool
  drag(window_, windowPointOfWork(20, 20), {windowPointOfWork(200, 140)});
  ASSERT_EQ(command(window_, 1235), 0);
  int32_t result = 99;
  EXPECT_EQ(run(1212, "SelectLayer", &result), 1);
  EXPECT_EQ(result, 0);
}

}  // namespace
