// Shared set-up of the preference tests: a private temporary directory as
// the current directory, the Windows and system directories and the
// initialisation file inside it, fresh message, frame, preference and object
// state; helpers to read the log and the initialisation file and to run
// independent INI tools from an argv array.
#ifndef TARVEX_TEST_PREFS_FIXTURE_H
#define TARVEX_TEST_PREFS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

// A preference group's record as CFG_GetDefaults answers it.
template <class R>
R* prefsGroup(int32_t number, int32_t reload = 0) {
  return static_cast<R*>(CFG_GetDefaults(number, reload));
}

// One key of the initialisation file and the value another tool sets.
struct IniValue {
  const char* section;
  const char* key;
  const char* value;
};

class PrefsTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    cwd_.emplace(dir_);
    plat_SetWindowsDirectory(dir_.c_str());
    plat_SetSystemDirectory(dir_.c_str());
    plat_ProfileFlush();
    msg_ResetState();
    qel_ResetFrame();
    cfg_ResetState();
    ini_ = dir_ + "/TARVEX.INI";
    QEL_SetINIFilename(ini_.c_str());
    ASSERT_EQ(MSG_Login("start.log", MSG_MODE_LOG), 0);
  }

  void TearDown() override {
    cfg_ResetState();
    msg_ResetState();
    qel_ResetFrame();
    plat_SetWindowsDirectory(nullptr);
    plat_SetSystemDirectory(nullptr);
    plat_ProfileFlush();
    cwd_.reset();
  }

  static std::string readFile(const std::string& name) { return tarvex::test::readFile(name); }
  static void writeFile(const std::string& name, const std::string& text) {
    EXPECT_TRUE(tarvex::test::writeFile(name, text)) << name;
  }
  std::string log() const { return readFile(dir_ + "/TARVEX.LOG"); }
  std::string ini() const { return readFile(ini_); }
  void setIni(const std::string& text) {
    writeFile(ini_, text);
    plat_ProfileFlush();
  }
  // A key's value as the platform's profile reader gives it.
  std::string value(const char* section, const char* key) const {
    char buf[512] = {};
    GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, ini_.c_str());
    return buf;
  }

  // Runs a program from an argv array, with the file input (if given) as its
  // standard input; answers its standard output without the line end, or
  // "<failed>" when it could not run or ended with a nonzero status.
  std::string run(const std::vector<std::string>& args, const std::string& input = "") const {
    tarvex::test::ToolRun how;
    how.stdinPath = input;
    how.stdoutPath = dir_ + "/tool.out";
    if (tarvex::test::runTool(args, how).status != 0) return "<failed>";
    std::string text = readFile(how.stdoutPath);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // Sets every key with crudini; false names the first key it could not set.
  template <size_t N>
  void crudiniSet(const IniValue (&keys)[N]) const {
    for (const IniValue& k : keys)
      ASSERT_NE(run({"crudini", "--set", ini_, k.section, k.key, k.value}), "<failed>") << k.key;
  }

  // The values Python's configparser reads from the initialisation file for
  // "section|key" names, one per name ("<missing>" for an absent key), or
  // an empty list when Python could not run.
  std::vector<std::string> configparserValues(const std::vector<std::string>& names) const {
    static constexpr const char* kPy =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "for a in sys.argv[2:]:\n"
        "  s,k=a.split('|')\n"
        "  print(c[s].get(k,'<missing>'))\n";
    std::vector<std::string> args = {tarvex::test::kPython, "-c", kPy, ini_};
    args.insert(args.end(), names.begin(), names.end());
    std::string got = run(args);
    std::vector<std::string> values;
    if (got == "<failed>") return values;
    std::stringstream lines(got);
    for (std::string line; std::getline(lines, line);) values.push_back(line);
    return values;
  }

  tarvex::test::TempDir tmp_{"tarvex-prefs"};
  const std::string dir_ = tmp_.path();
  std::optional<tarvex::test::CurrentDir> cwd_;
  std::string ini_;
};

#endif
