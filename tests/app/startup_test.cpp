// Start-up and shutdown of the main program: the order of the steps, the
// options cut out of the command line, the "-COMPILE_ONLY" start, the
// hand-over of a second start (in process and from a second process) and
// the floating-point signal (in a child process).
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "../common/sane_config.h"
#include "app_fixture.h"

namespace {

// Closes the frame as soon as the loop runs.
void closeWhenLooping(const char* step) {
  apptest::record(step);
  if (std::string(step) == "message loop") PostMessage(FindWindow("Tarvex:Frame", nullptr), WM_CLOSE, 0, 0);
}

}  // namespace

using StartUp = AppTest;

TEST_F(StartUp, StartsAndStopsInOrder) {
  img_SetTraceHook(closeWhenLooping);
  auto* window = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(window, nullptr);
  window->logo = 0;
  std::string line;
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0);
  const std::vector<std::string> expected = {
      "float handler",     "API_Initialize",     "img_InitApplication", "COM_InitImgInterface",
      "TSL_InitializeSystem", "MSG_Login",       "OLE_Initialize",      "img_RegisterClasses",
      "img_CreateFrame",   "COM_BuildMenus",     "help filter",         "ShowWindow",
      "TSI_OpenScanServices", "message loop",    "loop ended",          "TSL_ShutdownSystem",
      "MSG_Logout",        "TSI_CloseScanServices", "API_DDEUninitDDEML", "QEL_CloseLib"};
  EXPECT_EQ(apptest::steps(), expected);
  EXPECT_EQ(FindWindow("Tarvex:Frame", nullptr), nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), boxes) << "a start and stop asks nothing";
}

// Message 401 only when the scan services fail: SANE (with or without a
// device: the devices are asked when a page is scanned) or a usable
// scripted source opens them (a start shows no box); a named source that
// cannot be used fails, shown once, and the program runs on.
TEST_F(StartUp, ScannerMessageOnlyWhenTheServicesFail) {
  tarvex::test::TempDir source{"scansource"};
  struct Case {
    std::string source;  // empty: SANE's devices
    std::string sane;    // the back ends SANE is told of
    int boxes;
  };
  const Case cases[] = {{"", "test\n", 0}, {source.path(), "test\n", 0}, {source / "missing", "test\n", 1},
                        {"", "", 0}, {source.path(), "", 0}};
  for (const Case& c : cases) {
    tarvex::test::useSaneDevices(c.sane);
    img_ResetState();
    plat_ResetWindows();
    img_SetTraceHook(closeWhenLooping);
    plat_SetScanSourceDirectory(c.source.empty() ? nullptr : c.source.c_str());
    std::string line;
    const int before = plat_MessageBoxCount();
    EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0);
    int scanBoxes = 0;
    for (int i = 0; i < plat_MessageBoxCount() - before; ++i)
      if (std::string(plat_LastMessageBoxText(i)).find("Scanner") != std::string::npos) ++scanBoxes;
    EXPECT_EQ(scanBoxes, c.boxes) << c.source;
    EXPECT_EQ(TWN_State(), 1);
  }
  plat_SetScanSourceDirectory(nullptr);
  tarvex::test::useSaneDevices();
}

TEST_F(StartUp, SplashScreenOnlyWithLogoAndNotMinimised) {
  struct Case {
    int32_t logo;
    int show;
    bool splash;
  };
  const Case cases[] = {{1, SW_SHOWNORMAL, true}, {0, SW_SHOWNORMAL, false}, {1, SW_MINIMIZE, false}};
  for (const Case& c : cases) {
    img_ResetState();
    apptest::steps().clear();
    img_SetTraceHook(closeWhenLooping);
    auto* window = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    ASSERT_NE(window, nullptr);
    window->logo = c.logo;
    plat_ResetWindows();
    std::string line;
    EXPECT_EQ(WinMain(instance_, nullptr, line.data(), c.show), 0);
    EXPECT_EQ(apptest::contains(apptest::steps(), "DLG_ShowSplashScreen"), c.splash) << c.logo << " " << c.show;
  }
}

TEST_F(StartUp, CompileOnlyStartsAndStopsWithoutWindows) {
  std::string line = "plan.tif -COMPILE_ONLY";
  EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0);
  const auto& s = apptest::steps();
  EXPECT_TRUE(apptest::contains(s, "TSL_InitializeSystem"));
  EXPECT_TRUE(apptest::contains(s, "compile only"));
  EXPECT_TRUE(apptest::contains(s, "TSL_ShutdownSystem"));
  EXPECT_EQ(s.back(), "QEL_CloseLib");
  EXPECT_FALSE(apptest::contains(s, "img_CreateFrame"));
  EXPECT_EQ(FindWindow("Tarvex:Frame", nullptr), nullptr);
}

TEST_F(StartUp, PreviousInstanceShowsMessage399) {
  std::string line;
  EXPECT_EQ(WinMain(instance_, reinterpret_cast<HINSTANCE>(1), line.data(), SW_SHOWNORMAL), 0);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("Es läuft schon"), std::string::npos);
  EXPECT_EQ(plat_LastMessageBoxType(0) & MB_ICONSTOP, MB_ICONSTOP);
  EXPECT_FALSE(apptest::contains(apptest::steps(), "API_Initialize"));
}

TEST(CommandLineOptions, CutsTheFirstOptionWithItsName) {
  struct Case {
    const char* line;
    const char* option;
    int found;
    const char* name;
    const char* rest;
  };
  const Case cases[] = {
      {"-g my.cfg -i my.ini plan.tif", "-g ", 1, "my.cfg", "-i my.ini plan.tif"},
      {"-i my.ini plan.tif", "-i ", 1, "my.ini", "plan.tif"},
      {"plan.tif -g", "-g ", 0, "", "plan.tif -g"},          // no blank after the option
      {"plan.tif -g x.cfg", "-g ", 1, "x.cfg", "plan.tif "},  // at the end
      {"a -g c.cfg -g d.cfg", "-g ", 1, "c.cfg", "a -g d.cfg"},
      {"-gx y", "-g ", 0, "", "-gx y"},
      {"-g ", "-g ", 1, "", ""},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    char name[64] = "unchanged";
    EXPECT_EQ(img_CutOption(line.data(), c.option, name, sizeof name), c.found) << c.line;
    if (c.found != 0) {
      EXPECT_STREQ(name, c.name) << c.line;
    }
    EXPECT_STREQ(line.c_str(), c.rest) << c.line;
  }
}

TEST(CommandLineOptions, LongFileNameIsCutToTheBuffer) {
  std::string line = "-g " + std::string(1000, 'n') + " plan.tif";
  char name[16];
  EXPECT_EQ(img_CutOption(line.data(), "-g ", name, sizeof name), 1);
  EXPECT_EQ(std::string(name), std::string(15, 'n'));
  EXPECT_STREQ(line.c_str(), "plan.tif");
}

TEST_F(StartUp, OptionsLeaveOnlyTheDocumentForTheFrame) {
  img_SetTraceHook(closeWhenLooping);
  const std::string cfg = dir_ / "other.cfg", ini = dir_ / "other.ini";
  std::string line = "-g " + cfg + " -i " + ini + " plan.tif";
  EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0);
  EXPECT_TRUE(apptest::contains(apptest::steps(), "QEL_SetCFGFilename"));
  EXPECT_TRUE(apptest::contains(apptest::steps(), "QEL_SetINIFilename"));
  EXPECT_STREQ(line.c_str(), "plan.tif");
  QEL_SetCFGFilename("");
  QEL_SetINIFilename("");
}

TEST_F(StartUp, SecondStartHandsItsLineOverAndEndsWithZero) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const int blocks = plat_GlobalBlockCount();
  apptest::steps().clear();
  std::string line = "plan.tif -p";
  EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0);
  EXPECT_TRUE(apptest::contains(apptest::steps(), "hand over"));
  EXPECT_TRUE(apptest::contains(apptest::steps(), "hand-over plan.tif -p"));
  EXPECT_FALSE(apptest::contains(apptest::steps(), "API_Initialize"));
  EXPECT_EQ(plat_GlobalBlockCount(), blocks);  // the receiver freed the block
  EXPECT_TRUE(IsWindow(frame));
}

// A second start with a file leaves the running frame's size alone,
// maximised or sized by the user; a minimised frame comes back at its size.
TEST_F(StartUp, SecondStartLeavesTheFrameSizeAlone) {
  struct Case {
    const char* what;
    int shown;  // how the running frame is shown before the second start
    bool zoomed;
  };
  const Case cases[] = {{"maximised", SW_SHOWMAXIMIZED, true},
                        {"sized", SW_SHOWNORMAL, false},
                        {"minimised", SW_MINIMIZE, false}};
  for (const Case& c : cases) {
    HWND frame = startFrame();
    ASSERT_NE(frame, nullptr) << c.what;
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 30, 40, 700, 500, TRUE);
    ShowWindow(frame, c.shown);
    RECT before{};
    GetWindowRect(frame, &before);
    if (c.shown == SW_MINIMIZE) before = RECT{30, 40, 730, 540};
    std::string line = "plan.tif";
    EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0) << c.what;
    EXPECT_FALSE(IsIconic(frame)) << c.what;
    EXPECT_EQ(IsZoomed(frame) != 0, c.zoomed) << c.what;
    RECT after{};
    GetWindowRect(frame, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << c.what;
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << c.what;
    DestroyWindow(frame);
    img_ResetState();
    plat_ResetWindows();
  }
}

TEST_F(StartUp, SecondStartWithEmptyLineOnlyRaisesTheFrame) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  // The frame's pop-up was the last active one; then another program's
  // window came to the top.
  WNDCLASS c{};
  c.lpfnWndProc = DefWindowProc;
  c.lpszClassName = "RaiseTestWindow";
  RegisterClass(&c);
  HWND popup = CreateWindowEx(0, "RaiseTestWindow", "Dialog", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80, frame, nullptr,
                              instance_, nullptr);
  ASSERT_NE(popup, nullptr);
  SetActiveWindow(popup);
  HWND other = CreateWindowEx(0, "RaiseTestWindow", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                              nullptr, nullptr, instance_, nullptr);
  ASSERT_NE(other, nullptr);
  SetActiveWindow(other);
  ASSERT_EQ(GetTopWindow(nullptr), other);
  apptest::steps().clear();
  std::string line;
  EXPECT_EQ(WinMain(instance_, nullptr, line.data(), SW_SHOWNORMAL), 0);
  EXPECT_TRUE(apptest::contains(apptest::steps(), "hand over"));
  for (const auto& s : apptest::steps()) {
    EXPECT_NE(s.rfind("hand-over", 0), 0u) << s;
  }
  // The pop-up on top, the frame next, the other window below both.
  std::vector<HWND> order;
  for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) order.push_back(h);
  const auto at = [&](HWND h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order[0], popup);
  EXPECT_LT(at(frame), at(other));
  DestroyWindow(other);
  DestroyWindow(popup);
}

TEST_F(StartUp, HandOverBlockWithoutTerminatorIsReadWithinItsSize) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
  ASSERT_NE(b, nullptr);
  memcpy(GlobalLock(b), "abcd", 4);
  GlobalUnlock(b);
  const int blocks = plat_GlobalBlockCount();
  EXPECT_EQ(SendMessage(frame, IMG_FRAME_MSG, 112, reinterpret_cast<LPARAM>(b)), 0);
  EXPECT_TRUE(apptest::contains(apptest::steps(), "hand-over abcd"));
  EXPECT_EQ(plat_GlobalBlockCount(), blocks - 1);
  // A handle that is no block: nothing is parsed, nothing is freed.
  EXPECT_EQ(SendMessage(frame, IMG_FRAME_MSG, 112, 0), 0);
}

// A second process (the program itself) finds the frame of this one over
// the per-user socket, hands its line over and ends with 0.
TEST_F(StartUp, SecondProcessHandsOverOverTheSocket) {
  plat_UseVirtualClock(0, 0, 0);
  tarvex::test::TempDir runtime{"app-runtime"};
  const std::string ipcDir = runtime.path() + "/tarvex";
  plat_IpcSetDirectory(ipcDir.c_str());
  ASSERT_TRUE(plat_IpcStart());
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
  const std::string saved = oldRuntime != nullptr ? oldRuntime : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::atomic<bool> done{false};
  int status = -2;
  std::thread second([&] {
    const char* argv[] = {TARVEX_PROGRAM, "drawing.tif", nullptr};
    plat_Spawn(argv, 1, 60000, &status);
    done = true;
  });
  const UINT_PTR wake = SetTimer(nullptr, 0, 20, nullptr);
  while (!done) {
    WaitMessage();
    pump();
  }
  second.join();
  KillTimer(nullptr, wake);
  pump();
  if (oldRuntime != nullptr)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(apptest::contains(apptest::steps(), "hand-over drawing.tif"));
  DestroyWindow(frame);
  plat_IpcStop();
  plat_IpcSetDirectory(nullptr);
}

// The floating-point signal is logged (405) and the program ends in order
// with a nonzero status, in a child process.
TEST_F(StartUp, FloatSignalLogsAndEndsWithNonzeroStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test anew in a fresh process: its configuration
  // folder (where the log records go) is named after the parent's process
  // id, which both sides know.
  const auto folderOf = [](long process) {
    return ::testing::TempDir() + "tarvex-float-" + std::to_string(process);
  };
  const std::string folder = folderOf(static_cast<long>(getpid()));
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EXIT(
      {
        const std::string mine = folderOf(static_cast<long>(getppid()));
        plat_SetWindowsDirectory(mine.c_str());
        MSG_Login((mine + "/float.log").c_str(), 6);
        // The child ends without its fixture's teardown or the process's
        // static destructors: the folders it made for itself, running the
        // test anew, go first.
        std::filesystem::remove_all(dir_.path());
        std::filesystem::remove_all(tarvex::test::saneConfigDir().path());
        rmdir(folderOf(static_cast<long>(getpid())).c_str());
        signal(SIGFPE, img_FloatSignal);
        raise(SIGFPE);
      },
      ::testing::ExitedWithCode(IMG_FLOAT_EXIT_STATUS), "");
  std::string text;
  for (const char* name : {"/float.log", "/TARVEX.LOG"}) {
    text += tarvex::test::readFile(folder + name);
    unlink((folder + name).c_str());
  }
  rmdir(folder.c_str());
  EXPECT_NE(text.find("Gleitkomma Fehler"), std::string::npos) << text;
}
