// Shared set-up of the dialog tests: a private temporary folder as the
// current folder (the log lands there) with its initialisation file, fresh
// message, window, preference, object and dialog library state, a frame
// window the dialogs centre on, and the kit's templates (data/kit.rc).
#ifndef TARVEX_TESTS_DIALOGS_FIXTURE_H
#define TARVEX_TESTS_DIALOGS_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "reset_all.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"

namespace tarvex::test {

// The ids of data/kit.rc.
constexpr int kLabel1 = 1200, kSpin1 = 1201, kEdit1 = 1202, kUnit1 = 1203;
constexpr int kLabel2 = 1204, kSpin2 = 1205, kEdit2 = 1206, kUnit2 = 1207;
constexpr int kList = 1210, kNote = 1211, kShape = 2422;

// The suites share a process: whatever another test left behind goes
// before the fixture is made (ProcessTest).
class DialogsTest : public ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    here_ = std::make_unique<CurrentDir>(dir_.path());
    // The log lies in the user's configuration folder: the test's own.
    user_ = std::make_unique<UserFolder>(dir_.path());
    dlg_ResetState();
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    plat_ProfileFlush();
    QEL_SetINIFilename((dir_ / "TARVEX.INI").c_str());
    cfg_ResetState();
    ASSERT_EQ(MSG_Login("TARVEX.LOG", MSG_MODE_LOG), 0);
    frame_ = CreateWindow("#32770", "frame", WS_OVERLAPPED | WS_VISIBLE, 40, 30, 800, 600, nullptr, nullptr,
                          nullptr, nullptr);
    MSG_SetFrameWnd(frame_);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0) << "scripted answers left unused";
    dlg_ResetState();
    MSG_SetFrameWnd(nullptr);
    cfg_ResetState();
    plat_ProfileFlush();
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    msg_ResetState();
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
    user_.reset();
    here_.reset();
  }

  std::string log() const { return readFile(dir_ / "TARVEX.LOG"); }
  SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
  SessionPrefs* sessionPrefs() { return static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0)); }
  UnitsPrefs* unitsPrefs() { return static_cast<UnitsPrefs*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0)); }

  // A modeless dialog of the test program's templates with a procedure
  // that leaves everything to the tests.
  static INT_PTR passive(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? FALSE : FALSE; }
  HWND open(const char* templ = "KitFields") {
    return CreateDialogParam(nullptr, templ, frame_, passive, 0);
  }

  static std::string text(HWND dialog, int id) {
    char t[512] = {};
    GetDlgItemText(dialog, id, t, sizeof t);
    return t;
  }
  static std::vector<std::string> items(HWND dialog, int id) {
    std::vector<std::string> out;
    const LRESULT n = SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char t[256] = {};
      SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
      out.emplace_back(t);
    }
    return out;
  }
  static std::string selected(HWND dialog, int id) {
    const LRESULT i = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    if (i < 0) return {};
    char t[256] = {};
    SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    return t;
  }

  TempDir dir_{"tarvex-dialogs"};
  std::unique_ptr<CurrentDir> here_;
  std::unique_ptr<UserFolder> user_;
  HWND frame_ = nullptr;
};

}  // namespace tarvex::test

#endif
