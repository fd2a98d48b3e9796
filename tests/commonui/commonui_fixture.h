// Shared set-up of the common UI tests: a private temporary folder as the
// current folder (the log lands there), an initialisation file inside it,
// fresh message, window, preference and object state, and the log of the
// run.
#ifndef TARVEX_TEST_COMMONUI_FIXTURE_H
#define TARVEX_TEST_COMMONUI_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

class CommonUiTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    here_ = std::make_unique<tarvex::test::CurrentDir>(dir_.path());
    user_ = std::make_unique<tarvex::test::UserFolder>(dir_.path());
    plat_ResetWindows();
    msg_ResetState();
    obj_ResetAll();
    plat_ProfileFlush();
    QEL_SetINIFilename((dir_ / "TARVEX.INI").c_str());
    cfg_ResetState();
    ASSERT_EQ(MSG_Login("TARVEX.LOG", MSG_MODE_BOX | MSG_MODE_LOG), 0);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0) << "scripted answers left unused";
    plat_SetAvailableMemory(-1);
    com_SetPrefsSource(nullptr);
    cfg_ResetState();
    qel_ResetFrame();
    plat_ProfileFlush();
    obj_ResetAll();
    msg_ResetState();
    plat_ResetWindows();
    user_.reset();
    here_.reset();
  }

  std::string log() const { return tarvex::test::readFile(dir_ / "TARVEX.LOG"); }
  SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }

  tarvex::test::TempDir dir_{"tarvex-commonui"};
  std::unique_ptr<tarvex::test::CurrentDir> here_;
  std::unique_ptr<tarvex::test::UserFolder> user_;  // the log lies there
};

#endif
