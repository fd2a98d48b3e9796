// typebind's registration sheet, driven headless by dialog scripts: the
// built-in page shows the 49 types with their states and the programs
// that open them, its buttons follow the selected rows' requests, Apply
// and OK write through the registry writer, Cancel after Apply restores
// the registrations first found, a double click moves a row's request
// round, the button for all types asks what the silent mode asks; the
// registry page lists every type with verbs and never makes or removes a
// registration; leaving a page applies it. The program shows the sheet
// for every command line but the silent ones.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program_lock.h"
#include "registration.h"
#include "sheet_ids.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/commctrl.h"
#include "typebind_sheet.h"
#include "reset_all.h"

namespace {

using namespace tarvex::typebind;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::UserFolder;

constexpr const char* kSheetFolder = "/opt/tarvex";

std::string sheetQuery(const std::string& key) {
  char buf[512] = {};
  LONG size = sizeof buf;
  const LONG rc = RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), buf, &size);
  return rc == ERROR_SUCCESS ? std::string(buf) : "<missing>";
}

bool sheetExists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

void sheetSet(const std::string& key, const std::string& value) {
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), 0), ERROR_SUCCESS) << key;
}

// A type another program registered, with its "open" verb.
void sheetForeignType(const std::string& ext, const std::string& type) {
  sheetSet("." + ext, type);
  sheetSet(type, "Their type");
  sheetSet(type + "\\shell\\open\\command", "C:\\Programs\\Viewer\\VIEWER.EXE \"%1\"");
}

HWND currentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
HWND listOf(HWND sheet) { return GetDlgItem(currentPage(sheet), IDC_TYPE_LIST); }

// The list position of a row by its first text, -1 when none.
int rowOf(HWND sheet, const std::string& type) {
  HWND list = listOf(sheet);
  const int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[64] = {};
    LVITEM item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    if (type == text) return i;
  }
  return -1;
}

std::string textOf(HWND sheet, int row, int column) {
  char text[256] = {};
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessage(listOf(sheet), LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

int imageOf(HWND sheet, int row) {
  LVITEM item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  SendMessage(listOf(sheet), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

// Selects rows alone, as clicks with Ctrl would.
void select(HWND sheet, const std::vector<std::string>& types) {
  LVITEM none{};
  none.stateMask = LVIS_SELECTED;
  SendMessage(listOf(sheet), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  for (const std::string& t : types) {
    LVITEM item{};
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(listOf(sheet), LVM_SETITEMSTATE, static_cast<WPARAM>(rowOf(sheet, t)), reinterpret_cast<LPARAM>(&item));
  }
}

bool enabled(HWND sheet, int id) { return IsWindowEnabled(GetDlgItem(currentPage(sheet), id)) != 0; }
// A click on a button of the shown page, or of the sheet, handled at once.
void press(HWND sheet, int id) {
  EXPECT_TRUE(plat_DriverClickControl(currentPage(sheet), id)) << id;
  plat_DriverRunUntilIdle();
}
void pressSheet(HWND sheet, int id) {
  EXPECT_TRUE(plat_DriverClickControl(sheet, id)) << id;
  plat_DriverRunUntilIdle();
}

// One script of the sheet: its steps, each a plain function over the sheet.
void runSheet(std::vector<PLAT_DIALOGSTEP> steps) {
  plat_ScriptDialogSteps("PROPSHEET", steps.data(), static_cast<int>(steps.size()), nullptr);
  EXPECT_EQ(tb_ShowRegistrationSheet(kSheetFolder), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

class RegistrationSheet : public tarvex::test::ProcessTest {
 protected:
  // The reset first: it puts the user's folder back, and the store must be
  // the test's own.
  void SetUp() override {
    plat_ResetTestHooks();
    plat_SetWindowsDirectory(dir_.path().c_str());
  }
  void TearDown() override { plat_ResetTestHooks(); }
  TempDir dir_{"typebind-sheet"};
};

TEST_F(RegistrationSheet, TheBuiltinPageShowsTheTypesAndTheirPrograms) {
  sheetForeignType("tif", "TIFF");
  runSheet({[](HWND sheet, void*) {
    HWND list = listOf(sheet);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 49);
    EXPECT_EQ(textOf(sheet, 0, 0), "acc") << "sorted by the first column";
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 2, 0), 190);
    const int tif = rowOf(sheet, "tif");
    EXPECT_EQ(imageOf(sheet, tif), kRegistered);
    EXPECT_EQ(textOf(sheet, tif, 1), "TIFF");
    EXPECT_EQ(textOf(sheet, tif, 2), "VIEWER.EXE");
    EXPECT_EQ(imageOf(sheet, rowOf(sheet, "cal")), kNotRegistered);
    EXPECT_EQ(textOf(sheet, rowOf(sheet, "cal"), 2), "");
    char caption[128] = {};
    GetWindowText(sheet, caption, sizeof caption);
    EXPECT_STREQ(caption, "Registrace typů dokumentů podporovaných aplikací Tarvex");
    // Nothing selected: the three buttons are off, the one for all is on.
    EXPECT_FALSE(enabled(sheet, IDC_OPEN));
    EXPECT_FALSE(enabled(sheet, IDC_CONTEXT));
    EXPECT_FALSE(enabled(sheet, IDC_NOT_OPEN));
    EXPECT_TRUE(enabled(sheet, IDC_OPEN_ALL));
    select(sheet, {"tif"});
    EXPECT_TRUE(enabled(sheet, IDC_OPEN));
    EXPECT_TRUE(enabled(sheet, IDC_CONTEXT));
    EXPECT_FALSE(enabled(sheet, IDC_NOT_OPEN));
    press(sheet, IDC_OPEN);
    EXPECT_EQ(imageOf(sheet, tif), kOpenedBySystem);
    EXPECT_EQ(textOf(sheet, tif, 2), "TARVEX.EXE");
    EXPECT_FALSE(enabled(sheet, IDC_OPEN));
    EXPECT_TRUE(enabled(sheet, IDC_NOT_OPEN));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
    EXPECT_EQ(sheetQuery("TIFF\\shell"), "") << "nothing written before Apply";
    pressSheet(sheet, ID_APPLY_NOW);
    EXPECT_EQ(sheetQuery("TIFF\\shell"), "TarvexOpen");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
    press(sheet, IDC_CONTEXT);
    EXPECT_EQ(textOf(sheet, tif, 2), "VIEWER.EXE, TARVEX.EXE");
  }});
  // OK applied the last request: the system's verb beside "open".
  EXPECT_EQ(readRegistrationState("tif").state, kInContextMenu);
  EXPECT_EQ(sheetQuery("TIFF\\shell\\open\\command"), "C:\\Programs\\Viewer\\VIEWER.EXE \"%1\"");
}

TEST_F(RegistrationSheet, CancelAfterApplyRestoresWhatWasFound) {
  sheetForeignType("tif", "TIFF");
  runSheet({[](HWND sheet, void*) {
              select(sheet, {"tif", "cal"});
              press(sheet, IDC_OPEN);
              pressSheet(sheet, ID_APPLY_NOW);
              EXPECT_EQ(sheetQuery(".cal"), "CALS");
              EXPECT_TRUE(sheetExists(".cal\\CreatedByTarvex"));
              EXPECT_EQ(sheetQuery("TIFF\\shell"), "TarvexOpen");
            },
            [](HWND sheet, void*) { EXPECT_TRUE(plat_DriverClickControl(sheet, IDCANCEL)); }});
  EXPECT_FALSE(sheetExists(".cal"));
  EXPECT_FALSE(sheetExists("CALS"));
  EXPECT_EQ(readRegistrationState("tif").state, kRegistered);
  EXPECT_FALSE(sheetExists("TIFF\\shell\\TarvexOpen"));
  EXPECT_EQ(sheetQuery("TIFF\\shell"), "");
  EXPECT_TRUE(sheetExists("TIFF\\shell\\open"));
}

TEST_F(RegistrationSheet, ADoubleClickMovesTheRequestRound) {
  sheetForeignType("tif", "TIFF");
  runSheet({[](HWND sheet, void*) {
    auto doubleClick = [&](int row) {
      ASSERT_TRUE(plat_DriverPickLine(currentPage(sheet), IDC_TYPE_LIST, row, TRUE));
      plat_DriverRunUntilIdle();
    };
    // Not registered and no other program: 1, 2, then back to 3.
    const int acc = rowOf(sheet, "acc");
    for (int want : {kOpenedBySystem, kInContextMenu, kNotRegistered, kOpenedBySystem}) {
      doubleClick(acc);
      EXPECT_EQ(imageOf(sheet, acc), want);
    }
    // Registered with another program's verb: not opened is 0.
    const int tif = rowOf(sheet, "tif");
    for (int want : {kOpenedBySystem, kInContextMenu, kRegistered}) {
      doubleClick(tif);
      EXPECT_EQ(imageOf(sheet, tif), want);
    }
  }});
  EXPECT_EQ(readRegistrationState("acc").state, kOpenedBySystem);
  EXPECT_EQ(readRegistrationState("tif").state, kRegistered);
}

TEST_F(RegistrationSheet, OpenAllAsksWhatTheSilentModeAsks) {
  sheetForeignType("tif", "TIFF");
  runSheet({[](HWND sheet, void*) {
    select(sheet, {"tif"});
    press(sheet, IDC_OPEN_ALL);
    EXPECT_EQ(SendMessage(listOf(sheet), LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_FALSE(enabled(sheet, IDC_OPEN));
    EXPECT_EQ(imageOf(sheet, rowOf(sheet, "qmf")), kOpenedBySystem);
    EXPECT_EQ(imageOf(sheet, rowOf(sheet, "tif")), kInContextMenu);
    EXPECT_EQ(imageOf(sheet, rowOf(sheet, "bmp")), kInContextMenu);
  }});
  EXPECT_EQ(readRegistrationState("tif").state, kInContextMenu);
  EXPECT_EQ(sheetQuery(".bmp"), "BMP.-.MS.Windows.Bitmap");
  EXPECT_EQ(sheetQuery(".qmf"), "Tarvex.Multipage");
  for (const TypeRow& t : builtinTypes()) EXPECT_NE(readRegistrationState(t.extension).state, kNotRegistered) << t.extension;
}

TEST_F(RegistrationSheet, TheRegistryPageChangesVerbsOnlyAndLeavingAPageAppliesIt) {
  sheetForeignType("xyz", "Xyz.File");
  sheetSet(".nov", "NoVerbs.File");
  sheetSet("NoVerbs.File", "without verbs");
  runSheet({[](HWND sheet, void*) {
              EXPECT_TRUE(SendMessage(sheet, PSM_SETCURSEL, 1, 0));
              EXPECT_EQ(rowOf(sheet, "acc"), -1);
              EXPECT_EQ(rowOf(sheet, "NOV"), -1) << "a type without verbs is no row";
              const int xyz = rowOf(sheet, "XYZ");
              ASSERT_GE(xyz, 0);
              EXPECT_EQ(textOf(sheet, xyz, 1), "Xyz.File");
              EXPECT_EQ(imageOf(sheet, xyz), kRegistered);
              EXPECT_EQ(textOf(sheet, xyz, 2), "VIEWER.EXE");
              EXPECT_EQ(GetDlgItem(currentPage(sheet), IDC_OPEN_ALL), nullptr);
              select(sheet, {"XYZ"});
              press(sheet, IDC_OPEN);
              // Leaving the page applies it; the other page reads anew.
              EXPECT_TRUE(SendMessage(sheet, PSM_SETCURSEL, 0, 0));
              EXPECT_EQ(sheetQuery("Xyz.File\\shell"), "TarvexOpen");
            },
            [](HWND sheet, void*) {
              EXPECT_TRUE(SendMessage(sheet, PSM_SETCURSEL, 1, 0));
              const int xyz = rowOf(sheet, "XYZ");
              EXPECT_EQ(imageOf(sheet, xyz), kOpenedBySystem);
              select(sheet, {"XYZ"});
              press(sheet, IDC_NOT_OPEN);
              EXPECT_EQ(imageOf(sheet, xyz), kRegistered) << "no request 3 on this page";
            }});
  EXPECT_EQ(readRegistrationState("xyz").state, kRegistered);
  EXPECT_FALSE(sheetExists("Xyz.File\\shell\\TarvexOpen"));
  EXPECT_EQ(sheetQuery("Xyz.File\\shell"), "");
  EXPECT_TRUE(sheetExists("Xyz.File\\shell\\open\\command"));
  EXPECT_EQ(sheetQuery(".xyz"), "Xyz.File") << "the registration stays";
}

TEST_F(RegistrationSheet, HelpOpensTheHelpFilesContents) {
  const int before = plat_WinHelpCount();
  runSheet({[](HWND sheet, void*) { pressSheet(sheet, IDHELP); }});
  ASSERT_EQ(plat_WinHelpCount(), before + 1);
  UINT command = 0;
  uintptr_t data = 1;
  const char* file = plat_LastWinHelp(0, &command, &data);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(file), std::string(kSheetFolder) + "/typebind.hlp");
  EXPECT_EQ(command, HELP_CONTENTS);
  EXPECT_EQ(data, 0u);
}

// The program: the silent command lines write the registry, any other shows
// the sheet (headless, its default button: nothing asked, nothing written).
TEST_F(RegistrationSheet, TheProgramShowsTheSheetUnlessSilent) {
  TypebindProgramLock turn;
  const std::string config = dir_.path();
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  UserFolder store(config + "/tarvex");
  char path[1024];
  ASSERT_EQ(plat_RegistryFile(path, sizeof path), 0);
  for (const std::vector<std::string>& argv : {std::vector<std::string>{TYPEBIND_PROGRAM, "aut"},
                                               std::vector<std::string>{TYPEBIND_PROGRAM}}) {
    EXPECT_EQ(runTool(argv).status, 0) << argv.size();
    EXPECT_NE(access(path, F_OK), 0) << "the sheet asked for nothing";
  }
  for (const char* line : {"AUTO", "Automatic"}) {
    unlink(path);
    EXPECT_EQ(runTool({TYPEBIND_PROGRAM, line}).status, 0) << line;
    EXPECT_EQ(access(path, F_OK), 0) << line;
  }
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
