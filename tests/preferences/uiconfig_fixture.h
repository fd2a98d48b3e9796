// Set-up of the user-interface configuration tests: the preference fixture
// with the master "TARVEX.SRC" and the compiled "TARVEX.CFG" in its private
// directory, nothing configured and no command overrides; helpers to write
// a master, set file times, and list menus, boxes and commands.
#ifndef TARVEX_TEST_UICONFIG_FIXTURE_H
#define TARVEX_TEST_UICONFIG_FIXTURE_H

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "prefs_fixture.h"

class UiConfigTest : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    master_ = dir_ + "/TARVEX.SRC";
    compiled_ = dir_ + "/TARVEX.CFG";
    cfg_SetUiConfigFiles(master_.c_str(), compiled_.c_str());
    cfg_ResetUiConfig();
    TSL_InitializeAPIOverrides();
    // Small buttons, whatever the screen.
    setIni("[User Interface Preferences]\r\nButton Size=1\r\n");
  }
  void TearDown() override {
    cfg_ResetUiConfig();
    cfg_SetUiConfigFiles(nullptr, nullptr);
    TSL_InitializeAPIOverrides();
    PrefsTest::TearDown();
  }

  void setMaster(const std::string& text) {
    writeFile(master_, text);
    plat_ProfileFlush();
  }
  FileSpec spec(const std::string& path) const {
    FileSpec f{};
    EXPECT_EQ(flr_PathToFileSpec(path.c_str(), &f), 0);
    return f;
  }
  // Compiles master_ into the file out (nothing read back).
  int32_t compileTo(const std::string& out) const {
    const FileSpec m = spec(master_);
    const FileSpec c = spec(out);
    return CFG_CompileCFGFile(&m, &c);
  }
  // Compiles master_ into the compiled file and reads it back.
  int32_t compileAndRead(const std::string& text) {
    setMaster(text);
    std::filesystem::remove(compiled_);
    return CFG_ReadCFGFile();
  }
  static void setTime(const std::string& path, std::filesystem::file_time_type t) {
    std::filesystem::last_write_time(path, t);
  }


 public:
  static std::string text(intptr_t p) { return p != 0 ? reinterpret_cast<const char*>(p) : "<null>"; }

  // The ids of the command list, in list order.
  static std::vector<int32_t> commandIds() {
    std::vector<int32_t> ids;
    void* list = CFG_GetCommands();
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i)
      ids.push_back(static_cast<int32_t>(CFG_GetCommandProperty(OBJ_ListGetObject(list, i), 4)));
    return ids;
  }
  // The button box with the number, or null.
  static void* box(uint32_t number) {
    void* list = CFG_GetButtonBoxes();
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
      void* b = OBJ_ListGetObject(list, i);
      if (CFG_GetButtonBoxProperty(b, 1) == static_cast<intptr_t>(number)) return b;
    }
    return nullptr;
  }
  // Menu m (from 0) of bar n (from 1), or null.
  static void* menu(int n, int m) {
    void* bar = OBJ_ListGetObject(CFG_GetMenuBars(), static_cast<uint16_t>(n - 1));
    return bar != nullptr ? OBJ_GetNthChild(bar, m) : nullptr;
  }
  // "label:id" of each entry of a menu or submenu.
  static std::string entries(void* object) {
    std::string out;
    void* list = reinterpret_cast<void*>(CFG_GetMenuProperty(object, 6));
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
      void* e = OBJ_ListGetObject(list, i);
      if (!out.empty()) out += ' ';
      out += text(CFG_GetMenuProperty(e, 5)) + ":" + std::to_string(CFG_GetMenuProperty(e, 7));
    }
    return out;
  }

 protected:
  std::string master_;
  std::string compiled_;
};

#endif
