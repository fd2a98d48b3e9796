// Dialogs on the X server of the X11 tests (x11_test.cpp starts it and
// chooses the display for the program): a modal dialog without a script
// waits for the user as a transient window of its owner and takes what the
// user types and Return; a dialog on screen holds exactly the pixels of its
// headless capture; the file chooser waits for the user the same way, a
// double click on a file in its list opens it, and the save dialog takes
// the type and the name the user gives. A message
// box's text reads as the same text in a dialog, and its title as a window
// manager without UTF-8 titles shows it.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"
#include "xserver.h"

#if TARVEX_TEST_XLIB
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

using tarvex::test::runTool;

constexpr int kName = 101, kBold = 103, kList = 107;
// A bound on the polls for the screen to show what was painted; nothing
// waits for it to pass.
constexpr int kX11DialogMaxLooks = 200;

#define REQUIRE_X11()                                                                   \
  do {                                                                                  \
    TARVEX_REQUIRE_TOOL("xdotool");                                                     \
    if (strcmp(plat_WinBackendName(), "x11") != 0 || getenv("DISPLAY") == nullptr)       \
      TARVEX_SKIP_MISSING("the X11 back end (libx11-dev, libxext-dev) or Xvfb");       \
  } while (0)

HWND makeOwner(const char* title) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "X11Dialog:Owner";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  RegisterClass(&wc);
  return CreateWindow("X11Dialog:Owner", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 500, 400, nullptr, nullptr,
                      nullptr, nullptr);
}

std::string g_name;
INT_PTR nameDialog(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    char text[64] = {};
    GetDlgItemText(h, kName, text, sizeof text);
    g_name = text;
    EndDialog(h, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST(X11Dialog, AModalDialogWithoutAScriptWaitsForTheUser) {
  REQUIRE_X11();
  HWND owner = makeOwner("x11 dialog owner");
  ASSERT_NE(owner, nullptr);
  plat_DriverRunUntilIdle();
  const uintptr_t ownerXid = plat_WinNativeHandle(owner);
  g_name.clear();
  bool typed = false;
  unsigned long transientFor = 0;
  // The user, while the dialog waits.
  std::thread user([&] {
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Controls$"}, how);
    if (found.status != 0) return;
    const std::string id = found.out.substr(0, found.out.find('\n'));
#if TARVEX_TEST_XLIB
    if (Display* d = XOpenDisplay(getenv("DISPLAY"))) {
      ::Window to = 0;
      if (XGetTransientForHint(d, static_cast<::Window>(strtoul(id.c_str(), nullptr, 10)), &to)) transientFor = to;
      XCloseDisplay(d);
    }
#endif
    typed = runTool({"xdotool", "windowfocus", "--sync", id}, how).status == 0 &&
            runTool({"xdotool", "type", "--delay", "20", "plan"}, how).status == 0;
    // The dialog may be gone before the key's release: the status tells nothing.
    runTool({"xdotool", "key", "Return"}, how);
  });
  const INT_PTR answer = DialogBoxParam(nullptr, "Controls", owner, nameDialog, 0);
  user.join();
  EXPECT_TRUE(typed);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(g_name, "plan");
#if TARVEX_TEST_XLIB
  EXPECT_EQ(transientFor, static_cast<unsigned long>(ownerXid));
#else
  (void)ownerXid;
  (void)transientFor;
#endif
  DestroyWindow(owner);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

TEST(X11Dialog, ADialogOnScreenHoldsThePixelsOfItsCapture) {
  REQUIRE_X11();
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  HWND owner = makeOwner("x11 dialog owner");
  ASSERT_NE(owner, nullptr);
  HWND dlg = CreateDialogParam(nullptr, "Controls", owner, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  SetDlgItemText(dlg, kName, "Grüße");
  CheckDlgButton(dlg, kBold, BST_CHECKED);
  for (const char* line : {"one", "two", "three"})
    SendDlgItemMessage(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  SendDlgItemMessage(dlg, kList, LB_SETCURSEL, 1, 0);
  ShowWindow(dlg, SW_SHOW);
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  ASSERT_EQ(runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Controls$"}, how).status, 0);
  RECT r;
  GetWindowRect(dlg, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> capture(static_cast<size_t>(w) * static_cast<size_t>(h));
  size_t differ = capture.size();
  // The screen shows what was painted once the loop has put it there.
  for (int look = 0; look < kX11DialogMaxLooks && differ != 0; ++look) {
    plat_DriverRunUntilIdle();
    ASSERT_EQ(plat_DriverCapturePixels(dlg, capture.data(), w, h), 0);
    const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), r.left, r.top, w, h);
    ASSERT_EQ(shot.size(), capture.size() * 3);
    differ = x11test::differing(shot, capture);
  }
  EXPECT_EQ(differ, 0u);
  DestroyWindow(dlg);
  DestroyWindow(owner);
}

namespace {

// The file chooser on screen: the user types a name and presses Return, or
// presses Escape.
struct ChooserRun {
  bool typed = false;
  std::string id;
};

void chooserUser(const char* title, const char* text, const char* key, ChooserRun* run) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, how);
  if (found.status != 0) return;
  run->id = found.out.substr(0, found.out.find('\n'));
  run->typed = runTool({"xdotool", "windowfocus", "--sync", run->id}, how).status == 0 &&
               (text[0] == '\0' || runTool({"xdotool", "type", "--delay", "20", text}, how).status == 0);
  // The chooser may be gone before the key's release: the status tells nothing.
  runTool({"xdotool", "key", key}, how);
}

}  // namespace

TEST(X11Dialog, TheFileChooserWaitsForTheUsersNameOrEscape) {
  REQUIRE_X11();
  tarvex::test::TempDir dir("x11chooser");
  ASSERT_TRUE(tarvex::test::writeFile(dir / "plan.tif", "x"));
  HWND owner = makeOwner("x11 chooser owner");
  ASSERT_NE(owner, nullptr);
  plat_DriverRunUntilIdle();
  char name[512] = {};
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Raster\0*.tif\0";
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrInitialDir = dir.path().c_str();
  ofn.lpstrTitle = "Choose a plan";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  // A name typed, then Return.
  ChooserRun run;
  std::thread user(chooserUser, "^Choose a plan$", "plan.tif", "Return", &run);
  const BOOL chosen = GetOpenFileName(&ofn);
  user.join();
  EXPECT_TRUE(run.typed);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(std::string(name), dir / "plan.tif");
  // Escape: nothing chosen, no error.
  name[0] = '\0';
  ChooserRun escape;
  std::thread leaver(chooserUser, "^Choose a plan$", "", "Escape", &escape);
  const BOOL left = GetOpenFileName(&ofn);
  leaver.join();
  EXPECT_TRUE(escape.typed);
  EXPECT_FALSE(left);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(name, "");
  DestroyWindow(owner);
  EXPECT_EQ(plat_CheckScripts(), 0);
}

namespace {

// Where the file of the list the double click test picks lies on the
// screen, found by the chooser's hook once its list is filled.
std::atomic<int> g_lineX{-1}, g_lineY{-1};

UINT_PTR findPlanLine(HWND hook, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return 0;
  HWND list = GetDlgItem(GetParent(hook), 0x0460);  // the chooser's list (lst1)
  const LRESULT line = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("plan.tif"));
  RECT r{};
  if (line < 0 || SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&r)) < 0)
    return 0;
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  g_lineY = p.y;
  g_lineX = p.x;
  return 0;
}

}  // namespace

// A double click on a file of the chooser's list opens it, as people
// expect; the chooser speaks the system's language.
TEST(X11Dialog, ADoubleClickOnAFileOpensIt) {
  REQUIRE_X11();
  tarvex::test::TempDir dir("x11chooser");
  ASSERT_TRUE(tarvex::test::writeFile(dir / "plan.tif", "x"));
  HWND owner = makeOwner("x11 chooser owner");
  ASSERT_NE(owner, nullptr);
  plat_DriverRunUntilIdle();
  char name[512] = {};
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Raster\0*.tif\0";
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrInitialDir = dir.path().c_str();
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
  ofn.lpfnHook = findPlanLine;
  g_lineX = g_lineY = -1;
  bool clicked = false;
  std::thread user([&] {
    tarvex::test::ToolRun how;
    how.limitSeconds = 60;
    // The chooser's own title, in German.
    if (runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Öffnen$"}, how).status != 0) return;
    if (g_lineX < 0) return;
    // No --sync: a move to where the pointer already is would wait for a
    // motion that never comes; the server takes the clicks after the move.
    clicked = runTool({"xdotool", "mousemove", std::to_string(g_lineX.load()), std::to_string(g_lineY.load()),
                       "click", "--repeat", "2", "--delay", "80", "1"},
                      how)
                  .status == 0;
  });
  const BOOL chosen = GetOpenFileName(&ofn);
  user.join();
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(std::string(name), dir / "plan.tif");
  DestroyWindow(owner);
}

#if TARVEX_TEST_XLIB
namespace {

// Dark pixels of a part of the screen, cut to their box: one row a string.
std::vector<std::string> inkRows(const std::string& rgb, int width, int height) {
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  const auto dark = [&](int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
    return p[0] + p[1] + p[2] < 3 * 128;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (dark(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  std::vector<std::string> rows;
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) row += dark(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// "Möchten" in a message box reads as the same word in a dialog's label:
// the box draws its text as the dialogs do, umlaut and all.
TEST(X11Dialog, AMessageBoxTextReadsAsTheSameTextInADialog) {
  REQUIRE_X11();
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  constexpr int kLabel = 113;
  const char* word = "Möchten";
  HWND owner = makeOwner("x11 box owner");
  ASSERT_NE(owner, nullptr);
  HWND dlg = CreateDialogParam(nullptr, "Controls", owner, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  SetDlgItemText(dlg, kLabel, word);
  ShowWindow(dlg, SW_SHOW);
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  ASSERT_EQ(runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Controls$"}, how).status, 0);
  RECT label{};
  GetWindowRect(GetDlgItem(dlg, kLabel), &label);
  const int lw = label.right - label.left, lh = label.bottom - label.top;
  // The label on screen once the loop has put it there.
  std::vector<std::string> inDialog;
  for (int look = 0; look < kX11DialogMaxLooks && inDialog.empty(); ++look) {
    plat_DriverRunUntilIdle();
    const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), label.left, label.top, lw, lh);
    if (shot.size() == static_cast<size_t>(lw) * lh * 3) inDialog = inkRows(shot, lw, lh);
  }
  ASSERT_FALSE(inDialog.empty());
  DestroyWindow(dlg);
  plat_DriverRunUntilIdle();
  // The box's text above its buttons (26 high, 16 from its foot), taken
  // while the box waits, and the title a window manager without UTF-8
  // titles shows (WM_NAME, ISO 8859-1); then Return.
  std::vector<std::string> inBox;
  std::string plainTitle;
  std::thread user([&] {
    const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Umlaut-Prüfung$"}, how);
    const unsigned long xid = found.status == 0 ? strtoul(found.out.c_str(), nullptr, 10) : 0;
    if (xid == 0) return;
    const auto where = runTool({"xdotool", "getwindowgeometry", std::to_string(xid)}, how);
    int x = 0, y = 0, w = 0, h = 0;
    const size_t p = where.out.find("Position: "), g = where.out.find("Geometry: ");
    if (where.status == 0 && p != std::string::npos && g != std::string::npos &&
        sscanf(where.out.c_str() + p, "Position: %d,%d", &x, &y) == 2 &&
        sscanf(where.out.c_str() + g, "Geometry: %dx%d", &w, &h) == 2) {
      const int textHeight = h - 16 - 26 - 8;
      for (int look = 0; look < kX11DialogMaxLooks && inBox.empty() && textHeight > 0; ++look) {
        const std::string shot = x11test::screenRgbOn(getenv("DISPLAY"), x, y, w, textHeight);
        if (shot.size() == static_cast<size_t>(w) * textHeight * 3) inBox = inkRows(shot, w, textHeight);
      }
    }
    if (Display* d = XOpenDisplay(nullptr)) {
      char* name = nullptr;
      if (XFetchName(d, static_cast<::Window>(xid), &name) != 0 && name != nullptr) {
        plainTitle = name;
        XFree(name);
      }
      XCloseDisplay(d);
    }
    runTool({"xdotool", "key", "--window", std::to_string(xid), "Return"}, how);
  });
  const int answer = MessageBox(owner, word, "Umlaut-Prüfung", MB_OK);
  user.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(inBox, inDialog);
  EXPECT_EQ(plainTitle, "Umlaut-Pr\xFC" "fung");
  DestroyWindow(owner);
}
#endif

namespace {

// The user of the save dialog on screen: the type picked with the keys
// (Alt+T, then up to the first line and down to the wanted one), a name
// typed into the name field (Alt+N) and Return; or Escape alone.
struct SaveUser {
  int typeLine = -1;  // -1: Escape
  int lines = 0;      // in the type list
  bool done = false;
};

void saveUser(SaveUser* user) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Dateiname und Ort"}, how);
  if (found.status != 0) return;
  const std::string id = found.out.substr(0, found.out.find('\n'));
  if (runTool({"xdotool", "windowfocus", "--sync", id}, how).status != 0) return;
  if (user->typeLine < 0) {
    runTool({"xdotool", "key", "Escape"}, how);
    user->done = true;
    return;
  }
  std::vector<std::string> keys{"xdotool", "key", "--delay", "20", "alt+t"};
  for (int i = 0; i < user->lines; ++i) keys.push_back("Up");
  for (int i = 0; i < user->typeLine; ++i) keys.push_back("Down");
  keys.push_back("alt+n");
  if (runTool(keys, how).status != 0) return;
  if (runTool({"xdotool", "type", "--delay", "20", "PLAN"}, how).status != 0) return;
  runTool({"xdotool", "key", "Return"}, how);
  user->done = true;
}

}  // namespace

// The save dialog on a page, on screen: "TIFF Mehrseitig" picked, PLAN
// typed and Return give PLAN.TIF in the folder shown; Escape leaves the
// cancelled mark.
TEST(X11Dialog, TheSaveDialogTakesTheTypeAndNameTheUserGives) {
  REQUIRE_X11();
  tarvex::test::TempDir dir("x11save");
  const tarvex::test::CurrentDir here(dir.path());
  const tarvex::test::UserFolder user(dir.path());
  obj_ResetAll();
  msg_ResetState();
  QEL_SetINIFilename((dir / "TARVEX.INI").c_str());
  cfg_ResetState();
  dlg_ResetState();
  ASSERT_EQ(DLG_BuildFormatList(), 0);
  auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
  ASSERT_NE(layer, nullptr);
  layer->palette = QEL_CLOR_Alloc(2);
  void* page = DOC_CreateNewPage();
  OBJ_InsertObject(page, page, layer);
  // The line of the type in the dialog's list (sorted by name).
  FileFormatRecord* formats = FMT_GetPossibleFormats(dlg_NeedMask(page));
  dlg_SortFormatsByName(formats);
  int line = -1;
  for (uint16_t i = 0; i < lst_GetCount(formats) && line < 0; ++i)
    if (std::string(formats[i].name) == "TIFF Mehrseitig") line = i;
  const int lines = lst_GetCount(formats);
  lst_Free(reinterpret_cast<void**>(&formats));
  ASSERT_GE(line, 0);
  HWND owner = makeOwner("x11 save owner");
  ASSERT_NE(owner, nullptr);
  plat_DriverRunUntilIdle();
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "Return" : "Escape");
    SaveRequest r{};
    r.owner = owner;
    r.object = page;
    r.titleId = 347;
    r.formatId = -1;
    const std::string proposed = dir / "old.tif";
    std::strncpy(r.fileName, proposed.c_str(), sizeof r.fileName - 1);
    SaveUser person;
    person.typeLine = confirm ? line : -1;
    person.lines = lines;
    std::thread t(saveUser, &person);
    EXPECT_EQ(DLG_SaveDialog(&r), 0);
    t.join();
    EXPECT_TRUE(person.done);
    if (confirm) {
      EXPECT_EQ(r.cancelled, 0);
      EXPECT_EQ(std::string(r.fileName), dir / "PLAN.TIF");
      EXPECT_EQ(r.formatId, 203);
    } else {
      EXPECT_EQ(r.cancelled, 1);
      EXPECT_EQ(std::string(r.fileName), proposed);
    }
  }
  DestroyWindow(owner);
  OBJ_DestroyObject(page);
  dlg_ResetState();
  cfg_ResetState();
  msg_ResetState();
  obj_ResetAll();
  EXPECT_EQ(plat_CheckScripts(), 0);
}
