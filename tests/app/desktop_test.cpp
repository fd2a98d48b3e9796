// What a person at a desktop does with the program: the frame opens inside
// the screen, the shipped configuration gives the menus and keys of the
// built commands, a multi-page file is stepped through by menu and keys,
// the frame's caption names the document shown, files that cannot be shown
// are reported, and a run keeps its preferences in the user's folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "app_fixture.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex23.h"
#include "tarvex02.h"
#include "tarvexplat/controls.h"

namespace {

constexpr UINT kCtrl = 0x11u << 16;

// The master configuration the build puts beside the program's libraries.
std::string shippedMaster() { return std::string(QEL_GetSystemPath()) + "/TARVEX.SRC"; }

int32_t pageNumberOf(HWND view) {
  const auto* record = static_cast<const DocwinData*>(COM_GetDocWinObject(view));
  return record != nullptr ? TSL_GetPageNumber(record->currentPage) : -1;
}

}  // namespace

class Desktop : public AppTest {
 protected:
  void TearDown() override {
    cfg_SetUiConfigFiles(nullptr, nullptr);
    cfg_ResetUiConfig();
    COM_UI_BuildAccelerators();
    plat_SetDesktopSize(0, 0);
    AppTest::TearDown();
  }

  // Reads the shipped master, compiled into this test's folder.
  void readShippedConfiguration() {
    cfg_ResetUiConfig();
    cfg_SetUiConfigFiles(shippedMaster().c_str(), (dir_ / "TARVEX.CFG").c_str());
    plat_ProfileFlush();
    ASSERT_EQ(CFG_ReadCFGFile(), 0);
  }

  // A G4 TIFF of three pages, each with a bar at its own place, made by
  // ImageMagick.
  std::string makeThreePages(const std::string& name) {
    const std::string out = dir_ / name;
    std::vector<std::string> args{"/usr/bin/convert"};
    for (int i = 0; i < 3; ++i) {
      const int x = 10 + 40 * i;
      args.insert(args.end(), {"(", "-size", "140x90", "xc:white", "-fill", "black", "-draw",
                               "rectangle " + std::to_string(x) + ",10 " + std::to_string(x + 20) + ",80", ")"});
    }
    args.insert(args.end(), {"-monochrome", "-compress", "Group4", out});
    return tarvex::test::runTool(args).status == 0 ? out : "";
  }

  // Opens a file as a name from the command line does (frame code 110).
  void openNamed(const std::string& path) {
    SendMessage(img_GetFrame(), IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(path)));
    pump();
  }
};

// The frame opens inside the screen whatever place and size the
// preferences kept from another screen; maximised, it fills the screen.
TEST_F(Desktop, TheFrameOpensInsideTheScreen) {
  struct Case {
    const char* what;
    int x, y, w, h;
    int32_t maximized;
  };
  const Case cases[] = {
      {"maximised", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 1},
      {"kept from a larger screen", 50, 60, 1280, 1024, 0},
      {"kept beyond the right and bottom", 900, 650, 400, 300, 0},
      {"kept left of and above the screen", -300, -200, 400, 300, 0},
      {"the default place", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0},
  };
  for (const Case& c : cases) {
    img_ResetState();
    plat_ResetWindows();
    plat_SetDesktopSize(1000, 700);
    auto* window = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    ASSERT_NE(window, nullptr);
    window->x = c.x;
    window->y = c.y;
    window->width = c.w;
    window->height = c.h;
    HWND frame = startFrame();
    ASSERT_NE(frame, nullptr) << c.what;
    if (c.maximized == 1) ShowWindow(frame, SW_SHOWMAXIMIZED);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(frame, &r)) << c.what;
    EXPECT_GE(r.left, 0) << c.what;
    EXPECT_GE(r.top, 0) << c.what;
    EXPECT_LE(r.right, 1000) << c.what;
    EXPECT_LE(r.bottom, 700) << c.what;
    EXPECT_GT(r.right - r.left, 0) << c.what;
    if (c.maximized == 1) EXPECT_EQ(r.right - r.left, 1000) << c.what;
    DestroyWindow(frame);
  }
}

// The master configuration shipped with the program gives the menus of the
// built commands with their German texts, and the keys users expect.
TEST_F(Desktop, TheShippedConfigurationHasTheBuiltCommandsAndTheirKeys) {
  ASSERT_TRUE(std::filesystem::exists(shippedMaster())) << shippedMaster();
  readShippedConfiguration();
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  HMENU bar = GetMenu(frame);
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> titles;
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    char text[128] = {};
    GetMenuString(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    titles.push_back(text);
  }
  const std::vector<std::string> expectedTitles = {"&Datei",   "&Bearbeiten", "&Ansicht",  "&Seite",   "&Ebene",
                                                   "&Zeichnen", "Hilfs&mittel", "&Optionen", "&Fenster", "&Hilfe"};
  EXPECT_EQ(titles, expectedTitles);
  struct Case {
    int32_t command;
    uint32_t key;  // the first accelerator, 0 for none
  };
  const Case cases[] = {
      {1026, 'O' | kCtrl}, {1047, 0},       {1048, 0},           {1040, 0},          {1125, 0},
      {1126, 0},           {1134, VK_ADD},  {1135, VK_SUBTRACT}, {1188, VK_HOME | kCtrl}, {1189, VK_PRIOR},
      {1190, VK_NEXT},     {1191, VK_END | kCtrl}, {1448, 0},    {1445, 0},          {1450, VK_F4 | kCtrl},
      {1235, 0},           {1236, 0},       {1243, 0},           {1237, 0},          {1238, 0},
      {1239, 0},           {1285, 0},       {1075, 'Z' | kCtrl}, {1076, 'Y' | kCtrl},
      {1382, 0},           {1032, 'P' | kCtrl}, {1054, 0},        {1033, 0},          {1031, 0},
      {1025, 'N' | kCtrl}, {1028, 'S' | kCtrl}, {1029, 0},       {1077, 'X' | kCtrl}, {1078, 'C' | kCtrl},
      {1079, 'V' | kCtrl}, {1297, VK_DELETE}, {1288, 'A' | kCtrl}, {1083, 'F' | kCtrl}, {1187, 'G' | kCtrl},
      {1207, 0},           {1209, 0},       {1213, 0},           {1214, 0},          {1222, 0},
      {1219, 0},           {1211, 0},       {1212, 0},           {1224, 0},          {1400, 0},
      {1039, 0},           {1042, 0},       {1049, 0},           {1184, 0},          {1185, 0},
  };
  for (const Case& c : cases) {
    char text[128] = {};
    EXPECT_GT(GetMenuString(bar, static_cast<UINT>(c.command), text, sizeof text, MF_BYCOMMAND), 0) << c.command;
    const auto* keys = reinterpret_cast<const uint32_t*>(CFG_GetCommandPropertyByCmdID(c.command, 3));
    EXPECT_EQ(keys != nullptr ? keys[0] : 0u, c.key) << c.command;
  }
  // The page menu's entries carry the command table's texts.
  char next[128] = {};
  GetMenuString(bar, 1190, next, sizeof next, MF_BYCOMMAND);
  EXPECT_NE(std::string(next).find("Nächste"), std::string::npos) << next;
}

// The pages of a multi-page file are reached by the page commands, through
// the frame as a menu sends them and by the keys of the shipped
// configuration; a step beyond the last page or while the tool is in an
// action changes nothing.
TEST_F(Desktop, PageCommandsAndKeysStepThroughAMultiPageFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  readShippedConfiguration();
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  const std::string pages = makeThreePages("three pages.tif");
  ASSERT_FALSE(pages.empty());
  openNamed(pages);
  const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(views.size(), 1u);
  HWND view = views[0];
  EXPECT_EQ(pageNumberOf(view), 1);
  // The menus follow the window opened: zoom and page entries can be
  // chosen, and fit is the zoom shown.
  HMENU bar = GetMenu(frame);
  for (UINT command : {1125u, 1126u, 1134u, 1135u, 1188u, 1189u, 1190u, 1191u})
    EXPECT_EQ(GetMenuState(bar, command, MF_BYCOMMAND) & MF_GRAYED, 0u) << command;
  EXPECT_NE(GetMenuState(bar, 1125, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(bar, 1126, MF_BYCOMMAND) & MF_CHECKED, 0u);
  struct Step {
    int32_t command;
    int32_t result;
    int32_t page;
  };
  const Step steps[] = {{1190, 0, 2}, {1190, 0, 3}, {1190, -1, 3}, {1189, 0, 2},
                        {1188, 0, 1}, {1189, -1, 1}, {1191, 0, 3}, {1195, 0, 3}};
  for (const Step& s : steps) {
    const int beeps = plat_BeepCount();
    EXPECT_EQ(img_ViewCommand(view, s.command, nullptr, 0), s.result) << s.command;
    EXPECT_EQ(pageNumberOf(view), s.page) << s.command;
    // A refused step beeps.
    EXPECT_EQ(plat_BeepCount() - beeps, s.result != 0 ? 1 : 0) << s.command;
  }
  // As the menu sends it: through the frame to the active window.
  SendMessage(frame, WM_COMMAND, 1188, 0);
  pump();
  EXPECT_EQ(pageNumberOf(view), 1);
  // PgDn and PgUp, as the user presses them.
  SetFocus(view);
  ASSERT_TRUE(plat_DriverKey(VK_NEXT, 0));
  pump();
  EXPECT_EQ(pageNumberOf(view), 2);
  ASSERT_TRUE(plat_DriverKey(VK_PRIOR, 0));
  pump();
  EXPECT_EQ(pageNumberOf(view), 1);
  // While the tool is in an action, the page stays.
  auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(view));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->toolTemplate, nullptr);
  record->toolTemplate->actionInProgress = 1;
  EXPECT_EQ(img_ViewCommand(view, 1190, nullptr, 0), -1);
  EXPECT_EQ(pageNumberOf(view), 1);
  record->toolTemplate->actionInProgress = 0;
  // A window that is no document window, and the window list's ids.
  EXPECT_EQ(img_ViewCommand(frame, 1190, nullptr, 0), -1);
  EXPECT_EQ(img_ViewCommand(view, 2024, nullptr, 0), -1);
}

// The document window fills the frame and the frame's caption names the
// document it shows; the window follows the frame's size.
TEST_F(Desktop, TheCaptionNamesTheDocumentAndTheWindowFollowsTheFrame) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  char product[128] = {};
  GetWindowText(frame, product, sizeof product);
  const std::string page = makeG4Page("caption", 80, 50);
  ASSERT_FALSE(page.empty());
  openNamed(page);
  const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(views.size(), 1u);
  char title[256] = {}, caption[512] = {};
  GetWindowText(views[0], title, sizeof title);
  GetWindowText(frame, caption, sizeof caption);
  EXPECT_NE(std::string(title).find("caption"), std::string::npos) << title;
  EXPECT_EQ(std::string(caption), std::string(product) + " - [" + title + "]");
  EXPECT_TRUE(IsZoomed(views[0]));
  // The frame is made smaller: the document window fits again.
  MoveWindow(frame, 0, 0, 500, 400, TRUE);
  pump();
  RECT client{}, view{};
  GetClientRect(img_GetMdiClient(), &client);
  GetClientRect(views[0], &view);
  EXPECT_EQ(view.right, client.right);
  EXPECT_EQ(view.bottom, client.bottom);
  // Closed: the frame's own caption comes back.
  SendMessage(views[0], WM_CLOSE, 0, 0);
  pump();
  GetWindowText(frame, caption, sizeof caption);
  EXPECT_STREQ(caption, product);
}

// A named file that is missing or cannot be opened is reported with its
// name, and no window opens.
TEST_F(Desktop, AMissingFileIsReported) {
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  std::filesystem::create_directory(dir_ / "folder.tif");
  const std::string cases[] = {dir_ / "absent.tif", dir_ / "folder.tif"};
  for (const std::string& path : cases) {
    const int boxes = plat_MessageBoxCount();
    openNamed(path);
    ASSERT_GT(plat_MessageBoxCount(), boxes) << path;
    const std::string text = plat_LastMessageBoxText(0);
    EXPECT_NE(text.find("Fehler beim Öffnen der Datei"), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty()) << path;
  }
}

// The program itself, headless, in a fresh user folder: a file whose name
// holds a blank opens, and the preferences, the compiled configuration and
// the log go to the user's folder, never to the program's.
TEST_F(Desktop, TheProgramOpensANameWithABlankAndKeepsItsFilesInTheUsersFolder) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string page = makeG4Page("my plan", 80, 50);
  ASSERT_FALSE(page.empty());
  ASSERT_NE(page.find(' '), std::string::npos);
  tarvex::test::TempDir instance{"desktop-run"};
  const std::string programFolder = std::filesystem::path(TARVEX_PROGRAM).parent_path().string();
  const auto stamp = [&](const char* name) -> std::string {
    struct stat st{};
    const std::string path = programFolder + "/" + name;
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec)
                                         : "absent";
  };
  const char* written[] = {"TARVEX.INI", "TARVEX.CFG", "TARVEX.LOG", "FONTS.FDB"};
  std::vector<std::string> before;
  for (const char* name : written) before.push_back(stamp(name));
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], instance.path().c_str(), 1);
  }
  const std::string view = instance.path() + "/view.png";
  const char* argv[] = {TARVEX_PROGRAM, "--headless", "--capture", view.c_str(), page.c_str(), nullptr};
  int status = -1;
  plat_Spawn(argv, 1, 120000, &status);
  for (int i = 0; i < 2; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(view));
  EXPECT_TRUE(std::filesystem::exists(instance.path() + "/tarvex/TARVEX.INI"));
  EXPECT_TRUE(std::filesystem::exists(instance.path() + "/tarvex/TARVEX.CFG"));
  for (size_t i = 0; i < std::size(written); ++i) EXPECT_EQ(stamp(written[i]), before[i]) << written[i];
}

// Started headless with a drawing and nothing to do, the program says on
// its standard error why it does not end (it serves automation clients).
TEST_F(Desktop, AHeadlessStartWithNothingToDoSaysWhyItWaits) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string page = makeG4Page("idle", 80, 50);
  ASSERT_FALSE(page.empty());
  tarvex::test::TempDir instance{"desktop-idle"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + instance.path());
  env.push_back("XDG_RUNTIME_DIR=" + instance.path());
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  fcntl(err[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addclose(&fa, err[1]);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string program = TARVEX_PROGRAM, headless = "--headless", file = page;
  char* argv[] = {program.data(), headless.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TARVEX_PROGRAM, &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(err[1]);
  ASSERT_EQ(spawned, 0);
  // Its errors until the line comes or they close; a bound for a broken
  // program only.
  std::string said;
  const auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  };
  const int64_t end = now() + 120000;
  while (said.find("nothing to do") == std::string::npos && now() < end) {
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(end - now(), 1))) <= 0) break;
    char buffer[512];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  // Still running: it waits for its clients.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(err[0]);
  EXPECT_NE(said.find("headless with nothing to do"), std::string::npos) << said;
  EXPECT_NE(said.find("automation clients"), std::string::npos) << said;
}

// The document window's scroll bars show while the page is larger than the
// window, and go when the page fits again.
TEST_F(Desktop, ScrollBarsShowWhileThePageIsLargerThanTheWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  const std::string page = makeG4Page("scrolled", 400, 300);
  ASSERT_FALSE(page.empty());
  openNamed(page);
  const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(views.size(), 1u);
  const auto range = [&](int bar) {
    int low = 0, high = 0;
    GetScrollRange(views[0], bar, &low, &high);
    return high - low;
  };
  struct Step {
    int32_t command;
    bool bars;  // a scroll range on either bar
  };
  const Step steps[] = {{1125, false}, {1134, true}, {1134, true}, {1125, false}};
  for (const Step& s : steps) {
    SendMessage(frame, WM_COMMAND, static_cast<WPARAM>(s.command), 0);
    pump();
    EXPECT_EQ(range(SB_HORZ) > 0 || range(SB_VERT) > 0, s.bars) << s.command;
  }
}

// Zoomed in and scrolled towards the page's end, zoomed out again: the page
// lies where fitting placed it and the scroll bars are gone; the wheel
// scrolls (down and, with Shift, sideways, stopping at the page's edge)
// and with Ctrl zooms about the pointer, which keeps its page point.
TEST_F(Desktop, ZoomScrollAndWheelKeepThePageInTheWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  const std::string page = makeG4Page("wheel", 440, 340);
  ASSERT_FALSE(page.empty());
  openNamed(page);
  const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(views.size(), 1u);
  HWND view = views[0];
  auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(view));
  ASSERT_NE(record, nullptr);
  const auto display = [&] {
    return *reinterpret_cast<const DisplayBlock*>(DOC_GetViewProperty(record, record->currentPage, 35));
  };
  const auto range = [&](int bar) {
    int low = 0, high = 0;
    GetScrollRange(view, bar, &low, &high);
    return high - low;
  };
  // Alike within a pixel (at fit some page units), the rounding of a view
  // laid out again around its centre.
  constexpr int kPixelUnits = 8;
  const auto same = [](const MplRect& a, const MplRect& b) {
    return std::abs(a.x0 - b.x0) <= kPixelUnits && std::abs(a.x1 - b.x1) <= kPixelUnits &&
           std::abs(a.y0 - b.y0) <= kPixelUnits && std::abs(a.y1 - b.y1) <= kPixelUnits;
  };
  SendMessage(frame, WM_COMMAND, 1125, 0);
  pump();
  const DisplayBlock fit = display();
  // In, three steps down and right, out.
  SendMessage(frame, WM_COMMAND, 1134, 0);
  pump();
  for (int i = 0; i < 3; ++i) {
    SendMessage(view, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessage(view, WM_HSCROLL, SB_LINEDOWN, 0);
  }
  pump();
  EXPECT_FALSE(same(display().dspView, fit.dspView));
  SendMessage(frame, WM_COMMAND, 1135, 0);
  pump();
  EXPECT_FLOAT_EQ(display().dspScale, fit.dspScale);
  EXPECT_TRUE(same(display().dspView, fit.dspView))
      << display().dspView.x0 << "," << display().dspView.y0 << " against " << fit.dspView.x0 << "," << fit.dspView.y0;
  EXPECT_EQ(range(SB_HORZ), 0);
  EXPECT_EQ(range(SB_VERT), 0);

  // The wheel, turned towards the user over the window's middle.
  RECT client{};
  GetClientRect(view, &client);
  POINT middle{client.right / 2, client.bottom / 2};
  ClientToScreen(view, &middle);
  const auto turn = [&](int notches, WPARAM keys, POINT at) {
    const WPARAM w = keys | (static_cast<WPARAM>(static_cast<uint16_t>(notches * 120)) << 16);
    SendMessage(view, WM_MOUSEWHEEL, w, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    pump();
  };
  // At fit nothing scrolls.
  turn(-1, 0, middle);
  EXPECT_TRUE(same(display().dspView, fit.dspView));
  SendMessage(frame, WM_COMMAND, 1134, 0);
  pump();
  const DisplayBlock in = display();
  ASSERT_GT(range(SB_VERT), 0);
  turn(-1, 0, middle);
  DisplayBlock now = display();
  EXPECT_GT(now.dspView.y0, in.dspView.y0);
  EXPECT_NEAR(now.dspView.x0, in.dspView.x0, kPixelUnits);
  turn(1, MK_SHIFT, middle);
  turn(-1, MK_SHIFT, middle);
  turn(-1, MK_SHIFT, middle);
  const DisplayBlock sideways = display();
  EXPECT_GT(sideways.dspView.x0, in.dspView.x0);
  EXPECT_NEAR(sideways.dspView.y0, now.dspView.y0, kPixelUnits);
  // Many notches down: the view stops at the page's bottom edge.
  turn(-20, 0, middle);
  now = display();
  EXPECT_NEAR(std::max(now.dspView.y0, now.dspView.y1), std::max(now.dspExtent.y0, now.dspExtent.y1), kPixelUnits);
  // Ctrl: zoom in about a point left of and above the middle; the page
  // point under it stays within a few pixels of it (the scroll bars that
  // come take some).
  POINT pointer{client.right / 3, client.bottom / 3};
  const auto pageUnder = [&](POINT p) {
    const DisplayBlock d = display();
    const double x = d.dspView.x0 + static_cast<double>(p.x) * (d.dspView.x1 - d.dspView.x0) / client.right;
    const double y = d.dspView.y0 + static_cast<double>(p.y) * (d.dspView.y1 - d.dspView.y0) / client.bottom;
    return std::pair<double, double>{x, y};
  };
  turn(-20, 0, middle);
  SendMessage(frame, WM_COMMAND, 1125, 0);
  SendMessage(frame, WM_COMMAND, 1134, 0);
  pump();
  const auto before = pageUnder(pointer);
  const float scale = display().dspScale;
  POINT screen = pointer;
  ClientToScreen(view, &screen);
  turn(1, MK_CONTROL, screen);
  EXPECT_FLOAT_EQ(display().dspScale, scale * 2.0f);
  const auto after = pageUnder(pointer);
  const double unit = static_cast<double>(display().dspView.x1 - display().dspView.x0) / client.right;  // a pixel
  EXPECT_NEAR(after.first, before.first, 12 * unit);
  EXPECT_NEAR(after.second, before.second, 12 * unit);
  // And out again about the same point.
  turn(-1, MK_CONTROL, screen);
  EXPECT_FLOAT_EQ(display().dspScale, scale);
}

// Files the program cannot show are reported with their name: an empty
// file and a truncated drawing as damaged, bytes of no known format as
// such; no blank page stands for them.
TEST_F(Desktop, FilesThatCannotBeShownAreReported) {
  TARVEX_REQUIRE_TOOL("/usr/bin/python3");
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  // A drawing of many lines made by ezdxf, cut inside its entities.
  const std::string full = dir_ / "lines.dxf";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/python3", "-c",
                                   "import ezdxf, sys\n"
                                   "d = ezdxf.new('R12')\n"
                                   "m = d.modelspace()\n"
                                   "for i in range(200): m.add_line((0, i), (100, i))\n"
                                   "d.saveas(sys.argv[1])\n",
                                   full})
                .status,
            0);
  const std::string text = tarvex::test::readFile(full);
  const size_t entities = text.find("ENTITIES");
  ASSERT_NE(entities, std::string::npos);
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "cut.dxf", text.substr(0, entities + (text.size() - entities) / 2)));
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "empty.tif", ""));
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "noise.bin", noise));
  // A grey picture with noise made by ImageMagick (so that it compresses
  // badly), cut in the middle of its image data.
  const std::string png = dir_ / "noisy.png";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 20,20 200,150", "+noise", "Gaussian", "-colorspace", "gray", "-depth",
                                   "8", png})
                .status,
            0);
  const std::string picture = tarvex::test::readFile(png);
  ASSERT_GT(picture.size(), 10000u);
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "cut.png", picture.substr(0, picture.size() / 2)));
  struct Case {
    std::string path;
    const char* says;
    bool window;  // a document window stays open behind the box
    bool named;   // the box names the file
  };
  // The truncated drawing first: its loader turns boxes off for the rest
  // of its load, and the next file still shows its own.
  const Case cases[] = {
      {dir_ / "cut.dxf", "defekt oder abgeschnitten", true, true},
      {dir_ / "empty.tif", "defekt oder abgeschnitten", false, true},
      {dir_ / "noise.bin", "Dateiformat nicht erkannt", false, true},
      // Asked whether to go on with damaged data: the default answer shows
      // what was read.
      {dir_ / "cut.png", "falsche Daten", true, false},
  };
  // Boxes only, as the program logs in by default.
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), 2), 0);
  for (const Case& c : cases) {
    const int boxes = plat_MessageBoxCount();
    openNamed(c.path);
    for (HWND v : apptest::viewWindows(img_GetMdiClient())) UpdateWindow(v);
    pump();
    ASSERT_EQ(plat_MessageBoxCount(), boxes + 1) << c.path;
    const std::string said = plat_LastMessageBoxText(0);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (c.named) EXPECT_NE(said.find(std::filesystem::path(c.path).filename().string()), std::string::npos) << said;
    const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
    EXPECT_EQ(!views.empty(), c.window) << c.path;
    for (HWND v : views) SendMessage(v, WM_CLOSE, 0, 0);
    pump();
  }
  MSG_Logout();
}

// Drawing at the desktop: with an edit layer on the page, Zeichnen › Linie
// picked from the menu bar chooses the line tool, a drag stores one line,
// Escape during a drag stores nothing and Ctrl+Z takes the line away.
TEST_F(Desktop, ALineIsDrawnFromTheMenuAndCtrlZTakesItAway) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  readShippedConfiguration();
  HWND frame = startFrame();
  ASSERT_NE(frame, nullptr);
  pump();
  const std::string pages = makeThreePages("drawing.tif");
  ASSERT_FALSE(pages.empty());
  openNamed(pages);
  const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(views.size(), 1u);
  HWND view = views[0];
  auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(view));
  ASSERT_NE(record, nullptr);
  void* page = record->currentPage;
  // The empty layer the page's view adds is its active edit layer: the
  // drawing tools are offered at once.
  void* viewLayer = reinterpret_cast<void*>(DOC_GetViewProperty(record, page, 18));
  ASSERT_NE(viewLayer, nullptr);
  EXPECT_EQ(viewLayer, DOC_GetLastUndeletedChild(page));
  EXPECT_EQ(TSL_TestCommand(record, 1235, 1) & 1, 1);
  // Put aside (Ebene > Deaktivieren), the page has no edit layer and the
  // tools are not offered; a new edit layer (Ebene > Neue
  // Bearbeitungsebene) becomes the active one.
  ASSERT_TRUE(plat_DriverCommand(frame, 1223));
  pump();
  EXPECT_EQ(DOC_GetViewProperty(record, page, 18), 0);
  EXPECT_FALSE(plat_DriverCommand(frame, 1235));
  ASSERT_TRUE(plat_DriverCommand(frame, 1207));
  pump();
  void* layer = DOC_GetLastUndeletedChild(page);
  ASSERT_NE(layer, viewLayer);
  EXPECT_EQ(static_cast<ElsData*>(layer)->kind, 3u);
  EXPECT_EQ(reinterpret_cast<void*>(DOC_GetViewProperty(record, page, 18)), layer);
  EdtDesc* desc = eel_GetEdtDesc(layer);
  ASSERT_NE(desc, nullptr);
  ASSERT_TRUE(plat_DriverCommand(frame, 1235));
  pump();
  ASSERT_NE(record->toolTemplate, nullptr);
  EXPECT_EQ(record->toolTemplate->toolCommand, 1235);
  auto count = [desc] {
    int n = 0;
    for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next) n += (e->flags & ELF_DELETED) == 0;
    return n;
  };
  // Escape during a drag.
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 60));
  SetFocus(view);
  ASSERT_TRUE(plat_DriverKey(VK_ESCAPE, 0));
  pump();
  SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(90, 60));
  EXPECT_EQ(count(), 0);
  // A drag.
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 60));
  SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(90, 60));
  pump();
  EXPECT_EQ(count(), 1);
  ASSERT_TRUE(plat_DriverKey('Z', PLAT_MOD_CONTROL));
  pump();
  EXPECT_EQ(count(), 0);
  ASSERT_TRUE(plat_DriverCommand(frame, 1076));
  pump();
  EXPECT_EQ(count(), 1);
}
