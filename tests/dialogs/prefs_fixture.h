// Shared set-up of the preference dialog tests: dialog scripts of steps,
// the user's actions on controls (a click, typing into an edit as it is
// left, a pick in a combo or list) and the initialisation file read back
// by crudini and Python's configparser.
#ifndef TARVEX_TESTS_DIALOGS_PREFS_FIXTURE_H
#define TARVEX_TESTS_DIALOGS_PREFS_FIXTURE_H

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex_messages.h"
#include "tarvexplat/commdlg.h"

namespace tarvex::test {


using Step = std::function<void(HWND)>;
inline void runStep(HWND dialog, void* data) { (*static_cast<Step*>(data))(dialog); }
inline void script(const char* templ, Step* step) {
  PLAT_DIALOGSTEP s = runStep;
  plat_ScriptDialogSteps(templ, &s, 1, step);
}
inline void click(HWND dialog, int id) {
  ASSERT_TRUE(plat_DriverClickControl(dialog, id)) << id;
  plat_DriverRunUntilIdle();
}
inline void notify(HWND dialog, int id, int code) {
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
// Text typed into an edit as the user leaves it: focus, change, focus lost.
inline void typeInto(HWND dialog, int id, const char* text) {
  notify(dialog, id, EN_SETFOCUS);
  SetDlgItemText(dialog, id, text);
  notify(dialog, id, EN_CHANGE);
  notify(dialog, id, EN_KILLFOCUS);
}
inline void pickItem(HWND dialog, int id, int item) {
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
  notify(dialog, id, CBN_SELCHANGE);
}
inline int itemIndex(HWND dialog, int id, const char* text) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text)));
}
inline bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
inline std::vector<std::string> listLines(HWND dialog, int id) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[256] = {};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.emplace_back(t);
  }
  return out;
}

class PrefsDialogsTest : public DialogsTest {
 public:
  void SetUp() override {
    DialogsTest::SetUp();
    cfg_ResetUiConfig();
    MSG_ChangeMode(MSG_GetCurMode() | MSG_MODE_BOX);
  }
  void TearDown() override {
    cfg_ResetUiConfig();
    DialogsTest::TearDown();
  }
  GuiRef owner() const {
    GuiRef g{};
    g.window = frame_;
    return g;
  }
  std::string ini() const { return dir_ / "TARVEX.INI"; }
  // A key read back by crudini ("" when absent).
  std::string crudini(const char* section, const char* key) const {
    ToolResult r = runTool({"crudini", "--get", ini(), section, key});
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.status == 0 ? r.out : std::string();
  }
  // A key read back by Python's configparser ("" when absent).
  std::string configparser(const char* section, const char* key) const {
    static constexpr const char* kPy =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print(c.get(sys.argv[2],sys.argv[3],fallback=''))\n";
    ToolResult r = runTool({kPython, "-c", kPy, ini(), section, key});
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  void writeIni(const std::string& text) {
    std::ofstream(ini(), std::ios::binary) << text;
    plat_ProfileFlush();
  }
  UtilityPrefs* utility(int reload = 0) {
    return static_cast<UtilityPrefs*>(CFG_GetDefaults(CFG_GROUP_UTILITY, reload));
  }
};

}  // namespace tarvex::test

#endif
