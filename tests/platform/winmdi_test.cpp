// Menus and menu resources, the MDI client with its window list, message
// filter hooks in modal loops, and the headless driver's input and menu
// picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// Checks menus, the MDI client, modal loops and driven input without a real user. The window
// procedures here append the messages they handle to one shared log; a test clears it, causes
// something, then compares what arrived. The fixture resets the globals and registers the window
// classes and the frame's menu resource before each test. Tests that use documents call makeFrame
// first, because newDoc and windowList rely on the client and menu it sets up. Posted input and
// commands only reach the log once the queue is run, so plat_DriverRunUntilIdle or a PeekMessage
// loop comes before those checks.
struct WinmdiSeen {
  HWND window;
  UINT message;
  WPARAM w;
  LPARAM l;
  bool ctrl;  // GetKeyState(VK_CONTROL) while it was handled
  bool lbutton;
};
std::vector<WinmdiSeen> g_winmdiSeen;

// Samples the keys while the message is being handled, since key state moves on with the messages
// taken from the queue. Read after the queue has drained, Ctrl and the button would already be up
// again.
void record(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_winmdiSeen.push_back({h, m, w, l, (GetKeyState(VK_CONTROL) & 0x8000) != 0, (GetKeyState(VK_LBUTTON) & 0x8000) != 0});
}

// Keeps the order of arrival and any repeats, so a comparison with a literal vector checks
// sequence as well as presence. The order inside `only` has no effect.
std::vector<UINT> winmdiMessagesOf(HWND h, std::initializer_list<UINT> only) {
  std::vector<UINT> out;
  for (const WinmdiSeen& s : g_winmdiSeen)
    if (s.window == h && std::find(only.begin(), only.end(), s.message) != only.end()) out.push_back(s.message);
  return out;
}

// Null until frameProc has handled WM_CREATE, so DefFrameProc gets a null client for whatever the
// frame receives before that.
HWND g_client = nullptr;
UINT g_greyOnOpen = 0;  // a command the frame greys when its pop-up opens

// The fixture's windowMenu again, held where frameProc can reach it. It must be set before the
// frame is created, because WM_CREATE runs inside CreateWindowEx.
HMENU g_windowMenu = nullptr;

LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  record(h, m, w, l);
  if (m == WM_CREATE) {
    // As the main program's frame does: the client is made in WM_CREATE.
    CLIENTCREATESTRUCT ccs{g_windowMenu, 2024};
    // The 2024 in ccs is the ID of the first document, and later ones count up from it. The client
    // starts with no size and is stretched over the frame by DefFrameProc's handling of WM_SIZE.
    // For a child window the menu argument is its ID, here 1.
    g_client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, h,
                              reinterpret_cast<HMENU>(1), nullptr, &ccs);
    // Returning -1 from WM_CREATE makes CreateWindowEx fail, so a missing client shows up in
    // makeFrame as a null frame.
    return g_client != nullptr ? 0 : -1;
  }
  // WM_INITMENUPOPUP carries the opening pop-up in wParam. Greying the item here tests that a pick
  // looks at its state after the pop-ups have opened, not before.
  if (m == WM_INITMENUPOPUP && g_greyOnOpen != 0)
    EnableMenuItem(reinterpret_cast<HMENU>(w), g_greyOnOpen, MF_BYCOMMAND | MF_GRAYED);
  // Needs the client handle: picks from the window list and the resizing of the client are handled
  // here, which DefWindowProc would not do.
  return DefFrameProc(h, g_client, m, w, l);
}

LRESULT docProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  record(h, m, w, l);
  return DefMDIChildProc(h, m, w, l);
}

LRESULT winmdiPlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  record(h, m, w, l);
  return DefWindowProc(h, m, w, l);
}

// A flat template: MF_POPUP starts a nested level with the next entry, and MF_END marks the last
// item of its level. File is the only title on the bar, hence both flags, and Exit ends File's own
// level.
const PLAT_MENUITEM kDummyMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_END, 1040, "E&xit"},
};

// Nine entries, the count SetUp passes. The MF_END on 1055 closes Recent, the one on 1040 closes
// File, and Window ends the bar with Tile as its only item. File therefore holds five items: Open,
// separator, Print setup, Recent, Exit.
const PLAT_MENUITEM kFrameMenu[] = {
    {MF_POPUP, 0, "&File"},
    {0, 1026, "&Open"},
    {0, 0, ""},  // a separator
    {MF_GRAYED, 1033, "&Print setup"},
    {MF_POPUP, 0, "&Recent"},
    {MF_END, 1055, "&1 a.tif"},
    {MF_END, 1040, "E&xit"},
    {MF_POPUP | MF_END, 0, "&Window"},
    {MF_END, 1445, "&Tile"},
};

struct WinMdi : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
    g_winmdiSeen.clear();
    g_client = nullptr;
    g_greyOnOpen = 0;
    // One structure serves three registrations. Only the procedure and the name change between
    // them, so the classes share everything else, the background included.
    WNDCLASS c{};
    c.lpfnWndProc = frameProc;
    c.lpszClassName = "Tarvex:Frame";
    // A class brush may be given as a system colour index plus one, which leaves no brush object
    // to delete.
    c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a class
    // missing.
    ASSERT_NE(RegisterClass(&c), 0);
    c.lpfnWndProc = docProc;
    c.lpszClassName = "Tarvex:ViewChild";
    ASSERT_NE(RegisterClass(&c), 0);
    c.lpfnWndProc = winmdiPlainProc;
    c.lpszClassName = "Test:Plain";
    ASSERT_NE(RegisterClass(&c), 0);
    ASSERT_TRUE(plat_AddMenuResource(nullptr, "FrameMenu", kFrameMenu, 9));
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }

  HWND frame = nullptr;
  // Belongs to the frame's menu bar and goes with it; tests must not destroy it themselves.
  HMENU windowMenu = nullptr;

  // Returns void because gtest's ASSERT macros leave the function with a plain return.
  void makeFrame() {
    // Spelled differently from the registered "FrameMenu" on purpose: resource names ignore case.
    HMENU bar = LoadMenu(nullptr, "framemenu");
    ASSERT_NE(bar, nullptr);
    // Position 1 on the bar is Window, where the client keeps its document list.
    windowMenu = g_windowMenu = GetSubMenu(bar, 1);
    frame = CreateWindowEx(0, "Tarvex:Frame", "Tarvex", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 600, 400,
                           nullptr, bar, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(g_client, nullptr);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), g_client);
    ShowWindow(frame, SW_SHOW);
    // Uses up the messages left from creation, so that a test clearing the log afterwards sees
    // only what it caused.
    plat_DriverRunUntilIdle();
  }

  // WM_MDICREATE is sent, not posted, so the structure on the stack lives long enough and the
  // result is the new window, or null on failure. The default positions and sizes leave the
  // placing to the client.
  HWND newDoc(const char* title) {
    MDICREATESTRUCT mcs{"Tarvex:ViewChild", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT,      CW_USEDEFAULT, 0, 0};
    return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  }

  // Renders the menu as one string per item: "-" for a separator, a trailing "*" for a checked
  // item. An active second document reads "&2 b.tif*".
  std::vector<std::string> windowList() {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
      char text[64];
      GetMenuString(windowMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      UINT st = GetMenuState(windowMenu, static_cast<UINT>(i), MF_BYPOSITION);
      out.push_back((st & MF_SEPARATOR) ? "-" : std::string(text) + ((st & MF_CHECKED) ? "*" : ""));
    }
    return out;
  }
};

}  // namespace

TEST_F(WinMdi, MenusByPositionAndByCommand) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(file, MF_STRING, 1026, "&Open"));
  ASSERT_TRUE(AppendMenu(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(file, MF_STRING, 1040, "E&xit"));
  ASSERT_TRUE(InsertMenu(file, 1040, MF_BYCOMMAND, 1025, "&New"));  // before Exit
  ASSERT_TRUE(InsertMenu(file, 0, MF_BYPOSITION, 1027, "&Contents"));
  ASSERT_TRUE(AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));
  EXPECT_EQ(GetMenuItemCount(file), 5);
  // Open, separator and Exit came first; New went in before 1040, then Contents at position 0
  // pushed all of them down. The separator answers ID 0.
  const UINT ids[] = {1027, 1026, 0, 1025, 1040};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetMenuItemID(file, i), ids[i]) << i;
  EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a pop-up
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  // For a pop-up, the bits above the low byte hold its item count.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) >> 8, 5u);
  // Enabling and checking answer the previous state; by command searches the pop-ups.
  struct Case {
    UINT flags;
    BOOL before;
  } enables[] = {{MF_GRAYED, MF_ENABLED}, {MF_DISABLED, MF_GRAYED}, {MF_ENABLED, MF_DISABLED}, {MF_ENABLED, 0}};
  // The cases form a chain, each expecting the state the one before it left, so their order
  // matters. Exit starts enabled, then goes grey, disabled, enabled, and enabled again.
  for (const Case& k : enables) EXPECT_EQ(EnableMenuItem(bar, 1040, MF_BYCOMMAND | k.flags), k.before);
  // -1 means no such item, which keeps it apart from 0, the answer for an item that was enabled.
  EXPECT_EQ(EnableMenuItem(bar, 9999, MF_BYCOMMAND), -1);
  EXPECT_EQ(CheckMenuItem(file, 1025, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(file, 1025, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  // Position 9 lies past the five items.
  EXPECT_EQ(CheckMenuItem(file, 9, MF_BYPOSITION), static_cast<DWORD>(-1));
  ASSERT_TRUE(ModifyMenu(bar, 1026, MF_BYCOMMAND, 1026, "&Open..."));
  char text[16];
  EXPECT_EQ(GetMenuString(bar, 1026, text, sizeof text, MF_BYCOMMAND), 8);
  EXPECT_STREQ(text, "&Open...");
  // A buffer of 4 takes three characters and the terminator; the result counts the characters
  // copied, not the full length of 8.
  EXPECT_EQ(GetMenuString(bar, 1026, text, 4, MF_BYCOMMAND), 3);
  EXPECT_STREQ(text, "&Op");
  // Position 2 is the separator, so the four commands remain.
  EXPECT_TRUE(DeleteMenu(file, 2, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(file), 4);
  // RemoveMenu keeps a pop-up; DeleteMenu destroys it.
  EXPECT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(file));
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_TRUE(DestroyMenu(bar));
  // The handle died with the first call, so destroying it again fails and counting its items gives
  // -1.
  EXPECT_FALSE(DestroyMenu(bar));
  EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST_F(WinMdi, MenuResourcesOfAModule) {
  // A made-up handle is enough, as it serves here to tell one module's resources from another's.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x1000);
  ASSERT_TRUE(plat_AddMenuResource(module, "DummyMenu", kDummyMenu, 2));
  HMENU m = LoadMenu(module, "DUMMYMENU");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 1);
  HMENU file = GetSubMenu(m, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemID(file, 0), 1040u);
  EXPECT_NE(LoadMenu(module, "DummyMenu"), m);  // each load builds a new menu
  // Cleared first, so the code read below can only come from this failed load.
  SetLastError(0);
  EXPECT_EQ(LoadMenu(nullptr, "DummyMenu"), nullptr);  // another module's
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // A template whose pop-up never ends is refused.
  const PLAT_MENUITEM broken[] = {{MF_POPUP, 0, "&File"}, {0, 1, "x"}};
  // Neither the File entry nor the item inside it carries MF_END, so the array runs out with two
  // levels open. The test expects the refusal when the menu is loaded. The resource is named by
  // number here, not by string.
  plat_AddMenuResource(module, MAKEINTRESOURCE(7), broken, 2);
  EXPECT_EQ(LoadMenu(module, MAKEINTRESOURCE(7)), nullptr);
  // The frame menu: a separator from an empty item, a grey item, a nested pop-up.
  HMENU bar = LoadMenu(nullptr, "FrameMenu");
  HMENU f = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemCount(f), 5);
  EXPECT_EQ(GetMenuState(f, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(bar, 1033, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(f, 3), 0), 1055u);
  EXPECT_EQ(GetMenuItemID(f, 4), 1040u);
  // A class's menu name gives its windows their menu bar.
  WNDCLASS c{};
  c.lpfnWndProc = winmdiPlainProc;
  c.lpszClassName = "Test:Menued";
  // Used because CreateWindowEx below passes no menu. The name is looked up in the class's module,
  // and "DummyMenu" is registered only there.
  c.lpszMenuName = "DummyMenu";
  c.hInstance = module;
  ASSERT_NE(RegisterClass(&c), 0);
  HWND w = CreateWindowEx(0, "Test:Menued", "m", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, module, nullptr);
  HMENU got = GetMenu(w);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(got, 0), 0), 1040u);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(got));  // destroyed with its window
}

TEST_F(WinMdi, AMenuPickOpensThePopupsAndPostsTheCommand) {
  makeFrame();
  g_winmdiSeen.clear();
  ASSERT_TRUE(plat_DriverCommand(frame, 1055));
  // The opening messages are sent during the call, while WM_COMMAND is only posted, so it is
  // absent until the queue runs.
  EXPECT_EQ(winmdiMessagesOf(frame, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}),
            (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_INITMENUPOPUP}));
  // Entry 0 is WM_INITMENU. The low word of lParam is the pop-up's position in its parent, and a
  // high word of 0 says it is not the system menu.
  EXPECT_EQ(g_winmdiSeen[1].l, MAKELPARAM(0, 0));  // File at position 0
  EXPECT_EQ(g_winmdiSeen[2].l, MAKELPARAM(3, 0));  // Recent at position 3
  plat_DriverRunUntilIdle();
  ASSERT_EQ(winmdiMessagesOf(frame, {WM_COMMAND}).size(), 1u);
  EXPECT_EQ(g_winmdiSeen.back().w, 1055u);
  // A grey item, one greyed as its pop-up opens, and one not there: no command.
  EXPECT_FALSE(plat_DriverCommand(frame, 1033));
  g_greyOnOpen = 1026;
  EXPECT_FALSE(plat_DriverCommand(frame, 1026));
  EXPECT_FALSE(plat_DriverCommand(frame, 4242));
  // Drops the opening messages of the refused picks; only a wrongly posted command could still
  // arrive.
  g_winmdiSeen.clear();
  plat_DriverRunUntilIdle();
  EXPECT_TRUE(winmdiMessagesOf(frame, {WM_COMMAND}).empty());
  // Pop-up menus answer their scripted pick.
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 77, "Seventy-seven");
  AppendMenu(popup, MF_GRAYED, 78, "Grey");
  // Each scripted pick answers one TrackPopupMenu call. The third call below has none waiting and
  // returns 0, like a menu closed without a choice.
  plat_ScriptMenuPick(77);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, frame, nullptr), 77);
  plat_ScriptMenuPick(78);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, frame, nullptr), 0);  // grey
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, frame, nullptr), 0);  // dismissed
  plat_ScriptMenuPick(77);
  // Without TPM_RETURNCMD the result only reports success, and the command is posted to the frame
  // instead.
  EXPECT_TRUE(TrackPopupMenu(popup, 0, 5, 5, 0, frame, nullptr));
  g_winmdiSeen.clear();
  plat_DriverRunUntilIdle();
  EXPECT_EQ(winmdiMessagesOf(frame, {WM_COMMAND}).size(), 1u);
  // Never attached to a window or another menu, so nothing else would free it.
  DestroyMenu(popup);
  // The system menu.
  HMENU sys = GetSystemMenu(frame, FALSE);
  EXPECT_EQ(GetSystemMenu(frame, FALSE), sys);
  EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), static_cast<UINT>(SC_CLOSE));
}

TEST_F(WinMdi, TheMdiClientActivatesListsAndDestroysItsDocuments) {
  makeFrame();
  HWND a = newDoc("a.tif");
  ASSERT_NE(a, nullptr);
  HWND b = newDoc("b.tif");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetWindowLongPtr(a, GWLP_ID), 2024);
  EXPECT_EQ(GetWindowLongPtr(b, GWLP_ID), 2025);
  EXPECT_EQ(GetParent(a), g_client);
  EXPECT_EQ(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), reinterpret_cast<LRESULT>(b));
  EXPECT_EQ(GetFocus(), b);
  // The list follows the menu's own items after a separator, and the tick marks the active
  // document, the newest one.
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&Tile", "-", "&1 a.tif", "&2 b.tif*"}));
  // Activation: both windows are told, with the old and the new window.
  g_winmdiSeen.clear();
  SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), reinterpret_cast<LRESULT>(a));
  ASSERT_EQ(winmdiMessagesOf(b, {WM_MDIACTIVATE}).size(), 1u);
  ASSERT_EQ(winmdiMessagesOf(a, {WM_MDIACTIVATE}).size(), 1u);
  for (const WinmdiSeen& s : g_winmdiSeen)
    if (s.message == WM_MDIACTIVATE) {
      // Sent to a document, WM_MDIACTIVATE names the window losing activation in wParam and the
      // one gaining it in lParam, and both documents get the same pair. Sent to the client, as
      // above, wParam is the window to activate.
      EXPECT_EQ(s.w, reinterpret_cast<WPARAM>(b));
      EXPECT_EQ(s.l, reinterpret_cast<LPARAM>(a));
    }
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&Tile", "-", "&1 a.tif*", "&2 b.tif"}));
  // A pick from the window list goes through the frame's default processing.
  ASSERT_TRUE(plat_DriverCommand(frame, 2025));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), reinterpret_cast<LRESULT>(b));
  // Maximised state is reported and passed on to the next active window.
  SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
  BOOL maximised = FALSE;
  SendMessage(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
  EXPECT_TRUE(maximised);
  RECT r;
  GetClientRect(b, &r);
  EXPECT_EQ(r.right, 600);  // the client fills the frame (DefFrameProc's WM_SIZE)
  SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_FALSE(IsZoomed(b));
  // Destroying the active window activates the next and renumbers the list.
  SetWindowText(a, "a2.tif");
  // The new title given to a just before must show in the list checked below.
  SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), reinterpret_cast<LRESULT>(a));
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&Tile", "-", "&1 a2.tif*"}));
  // Ctrl+F4 closes the active document window through the MDI keys.
  ASSERT_TRUE(plat_DriverKey(VK_F4, PLAT_MOD_CONTROL));
  MSG m;
  // A loop of its own, because TranslateMDISysAccel has to see each message before it is
  // dispatched. A message it takes must not be dispatched as well. PeekMessage ends the loop on an
  // empty queue, where GetMessage would wait.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (TranslateMDISysAccel(g_client, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), 0);
  // With the last document gone, the separator goes too.
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&Tile"}));
}

TEST_F(WinMdi, TilingAndCascadingPlaceTheDocuments) {
  makeFrame();
  HWND a = newDoc("a"), b = newDoc("b");
  // A wParam of 0 tiles side by side: two documents share the client's 600 by 400 as 300 each at
  // full height.
  SendMessage(g_client, WM_MDITILE, 0, 0);
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_EQ(ra.right - ra.left, 300);
  EXPECT_EQ(rb.right - rb.left, 300);
  EXPECT_EQ(ra.bottom - ra.top, 400);
  EXPECT_NE(ra.left, rb.left);
  SendMessage(g_client, WM_MDICASCADE, 0, 0);
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_EQ(rb.left - ra.left, 20);
  EXPECT_EQ(rb.top - ra.top, 20);
  // A wParam of 0 starts from the active document. That is b, created last, so with two documents
  // the next one is a.
  SendMessage(g_client, WM_MDINEXT, 0, 0);
  EXPECT_EQ(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), reinterpret_cast<LRESULT>(a));
}

TEST_F(WinMdi, ClicksAndKeysArriveAsInputWithTheirKeyState) {
  HWND w = CreateWindowEx(0, "Test:Plain", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
  HWND c = CreateWindowEx(0, "Test:Plain", "c", WS_CHILD | WS_VISIBLE, 50, 40, 100, 100, w, nullptr, nullptr, nullptr);
  plat_DriverRunUntilIdle();
  g_winmdiSeen.clear();
  // The point is relative to w. The child sits at 50,40 inside it, so 60,45 becomes 10,5 in the
  // child's coordinates, as checked below.
  ASSERT_TRUE(plat_DriverClick(w, 60, 45, 0));  // over the child
  ASSERT_TRUE(plat_DriverClick(w, 5, 5, 0));     // over the frame alone
  ASSERT_TRUE(plat_DriverKey('S', PLAT_MOD_CONTROL));
  ASSERT_TRUE(plat_DriverKey('F', PLAT_MOD_ALT));
  ASSERT_TRUE(plat_DriverKey(VK_F10, 0));
  plat_DriverRunUntilIdle();
  // The expected input in order, with the key state during each message. Ctrl already counts as
  // down in its own WM_KEYDOWN and as up in its own WM_KEYUP. Keys pressed with Alt arrive as
  // WM_SYS messages, but Alt's release is a plain WM_KEYUP. F10 is a system key even without Alt.
  struct Want {
    HWND window;
    UINT message;
    WPARAM w;
    bool ctrl, lbutton;
  } want[] = {
      {c, WM_LBUTTONDOWN, MK_LBUTTON, false, true},
      {c, WM_LBUTTONUP, 0, false, false},
      {w, WM_LBUTTONDOWN, MK_LBUTTON, false, true},
      {w, WM_LBUTTONUP, 0, false, false},
      {w, WM_KEYDOWN, VK_CONTROL, true, false},
      {w, WM_KEYDOWN, 'S', true, false},
      {w, WM_CHAR, 19, true, false},  // Ctrl+S
      {w, WM_KEYUP, 'S', true, false},
      {w, WM_KEYUP, VK_CONTROL, false, false},
      {w, WM_SYSKEYDOWN, VK_MENU, false, false},
      {w, WM_SYSKEYDOWN, 'F', false, false},
      {w, WM_SYSCHAR, 'f', false, false},
      {w, WM_SYSKEYUP, 'F', false, false},
      {w, WM_KEYUP, VK_MENU, false, false},
      {w, WM_SYSKEYDOWN, VK_F10, false, false},
      {w, WM_SYSKEYUP, VK_F10, false, false},
  };
  std::vector<WinmdiSeen> input;
  // Leaves out painting, focus and similar messages, whose number is not under test. The range
  // from WM_KEYDOWN to WM_SYSCHAR covers the key and character messages in the table.
  for (const WinmdiSeen& s : g_winmdiSeen)
    if ((s.message >= WM_KEYDOWN && s.message <= WM_SYSCHAR) || s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONUP)
      input.push_back(s);
  // Fatal, because the loop below indexes both lists by the same i.
  ASSERT_EQ(input.size(), std::size(want));
  for (size_t i = 0; i < input.size(); ++i) {
    EXPECT_EQ(input[i].window, want[i].window) << i;
    EXPECT_EQ(input[i].message, want[i].message) << i;
    EXPECT_EQ(input[i].w, want[i].w) << i;
    EXPECT_EQ(input[i].ctrl, want[i].ctrl) << i;
    EXPECT_EQ(input[i].lbutton, want[i].lbutton) << i;
  }
  EXPECT_EQ(input[0].l, MAKELPARAM(10, 5));  // the child's own coordinates
  POINT p;
  GetCursorPos(&p);
  // The last click was at 5,5 in w, whose corner is at 100,100 on the screen.
  EXPECT_EQ(p.x, 105);
  EXPECT_EQ(p.y, 105);
  // With the capture, the mouse goes to its holder wherever it is.
  SetCapture(c);
  g_winmdiSeen.clear();
  // The last argument picks the button: 1 sends the right one, 0 the left.
  plat_DriverClick(w, 5, 5, 1);
  plat_DriverRunUntilIdle();
  ASSERT_FALSE(g_winmdiSeen.empty());
  EXPECT_EQ(g_winmdiSeen[0].window, c);
  EXPECT_EQ(g_winmdiSeen[0].message, static_cast<UINT>(WM_RBUTTONDOWN));
  // The click at 5,5 in w lies left of and above the child: 5 - 50 = -45 and 5 - 40 = -35. The
  // casts keep each negative value to its own 16 bits.
  EXPECT_EQ(g_winmdiSeen[0].l, MAKELPARAM(static_cast<WORD>(-45), static_cast<WORD>(-35)));
  ReleaseCapture();
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(plat_DriverClick(w, 5, 5, 0));
}

// A window closed by a key (Ctrl+F4) goes before the rest of that key's
// input is taken: the releases queued for it still release their keys, or
// Ctrl would stay down for every later key (Alt+D would open no menu).
TEST_F(WinMdi, KeysReleasedForAClosedWindowAreUp) {
  HWND w = CreateWindowEx(0, "Test:Plain", "w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
  HWND c = CreateWindowEx(0, "Test:Plain", "c", WS_CHILD | WS_VISIBLE, 50, 40, 100, 100, w, nullptr, nullptr, nullptr);
  plat_DriverRunUntilIdle();
  // Keys are addressed to the focus window, so c must have it before the driver queues them.
  SetFocus(c);
  ASSERT_EQ(GetFocus(), c);
  ASSERT_TRUE(plat_DriverKey(VK_F4, PLAT_MOD_CONTROL));
  MSG m{};
  // Takes only the Ctrl press. The F4 press and both releases stay queued for c when it is
  // destroyed.
  ASSERT_TRUE(PeekMessage(&m, c, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  ASSERT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  ASSERT_EQ(m.wParam, static_cast<WPARAM>(VK_CONTROL));
  EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
  DestroyWindow(c);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_F4) & 0x8000, 0);
  DestroyWindow(w);
}

namespace {

std::vector<int> g_hookCodes;
// Logs each call and returns nonzero only for Enter in a message box or dialog, which tells the
// modal loop that the message is dealt with.
LRESULT eatEnter(int code, WPARAM, LPARAM l) {
  const MSG* m = reinterpret_cast<const MSG*>(l);
  g_hookCodes.push_back(code);
  return (code == MSGF_DIALOGBOX && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) ? 1 : 0;
}

}  // namespace

TEST_F(WinMdi, MessageFilterHooksSeeModalLoopsAndMayEatKeys) {
  HWND w = CreateWindowEx(0, "Test:Plain", "w", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_hookCodes.clear();
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, eatEnter, nullptr, 0);
  ASSERT_NE(hook, nullptr);
  // Enter would press the default button (Yes); the hook eats it, so the box
  // stays up for its time and answers its script.
  PostMessage(w, WM_KEYDOWN, VK_RETURN, 0);
  plat_ScriptMessageBox(IDNO);
  plat_ScriptMessageBoxDelay(100);
  EXPECT_EQ(MessageBox(w, "Speichern?", "Tarvex", MB_YESNO), IDNO);
  // Exactly one call: the posted Enter was the only message the hook was shown.
  EXPECT_EQ(g_hookCodes, std::vector<int>{MSGF_DIALOGBOX});
  ASSERT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  PostMessage(w, WM_KEYDOWN, VK_RETURN, 0);
  // No answer is scripted this time, so IDYES can only come from the Enter key.
  plat_ScriptMessageBoxDelay(100);
  EXPECT_EQ(MessageBox(w, "Speichern?", "Tarvex", MB_YESNO), IDYES);  // Enter pressed Yes
  // Still the one call from before, so the removed hook was not run for the second box.
  EXPECT_EQ(g_hookCodes.size(), 1u);
  MSG m{w, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX));  // no hook left
}

TEST_F(WinMdi, MenuTextsShowOneAmpersandForTwoAndUnderlineTheirLetter) {
  struct Case {
    const char* text;
    const char* shown;
    // Byte index of the underlined letter in the shown text, not in the source; -1 if there is
    // none.
    int underline;
  };
  // Ampersands are read in pairs from the left: "Ma&&&x" gives "Ma&", and the third one marks x at
  // index 3. The first marked letter wins, a lone ampersand at the end is dropped, and a tab
  // becomes a space. The UTF-8 literal is split because "be" would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {"&Open", "Open", 0},
      {"E&xit", "Exit", 1},
      {"Save && Close", "Save & Close", -1},
      {"&&Both", "&Both", -1},
      {"A&&B &Copy", "A&B Copy", 4},
      {"Ends with &", "Ends with ", -1},
      {"&First &second", "First second", 0},
      {"&Save\tCtrl+S", "Save Ctrl+S", 0},
      {"Ma&&&x", "Ma&x", 3},
      {"&\xC3\x9C" "bersicht", "\xC3\x9C" "bersicht", 0},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char shown[64];
    EXPECT_EQ(c.underline, plat_MenuLabel(c.text, shown, sizeof shown));
    EXPECT_STREQ(c.shown, shown);
  }
  // Cut to fit: no letter past the end is named.
  char small[4];
  // The buffer holds "abc" and the terminator. The marked d would stand at index 3, which was cut
  // off, so no index is returned.
  EXPECT_EQ(-1, plat_MenuLabel("abc&d", small, sizeof small));
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(-1, plat_MenuLabel(nullptr, small, sizeof small));
  // With size 0 there is no room even for a terminator.
  EXPECT_EQ(-1, plat_MenuLabel("x", small, 0));
}

TEST_F(WinMdi, HeadlessAMenuBarTakesNoRoomAndAltLettersOpenNothing) {
  makeFrame();
  // The client area is the whole window, the MDI client fills it.
  RECT client{}, window{};
  ASSERT_TRUE(GetClientRect(frame, &client));
  ASSERT_TRUE(GetWindowRect(frame, &window));
  // The same as the size passed to CreateWindowEx, although the frame has a menu bar and
  // overlapped-window styles.
  EXPECT_EQ(600, client.right);
  EXPECT_EQ(400, client.bottom);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  EXPECT_EQ(window.left, origin.x);
  EXPECT_EQ(window.top, origin.y);
  RECT inside{};
  GetClientRect(g_client, &inside);
  EXPECT_EQ(400, inside.bottom);
  // Alt+F (the File title's letter) reaches the frame, which opens no menu.
  g_winmdiSeen.clear();
  ASSERT_TRUE(plat_DriverKey('F', PLAT_MOD_ALT));
  plat_DriverRunUntilIdle();
  EXPECT_TRUE(winmdiMessagesOf(frame, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}).empty());
  // A bar drawn again, or taken away and given back, changes nothing.
  g_winmdiSeen.clear();
  EXPECT_TRUE(DrawMenuBar(frame));
  // Kept before the bar is taken away: SetMenu with null detaches the menu without destroying it,
  // so the same handle can be put back.
  HMENU bar = GetMenu(frame);
  EXPECT_TRUE(SetMenu(frame, nullptr));
  EXPECT_TRUE(SetMenu(frame, bar));
  // A change in the client area would have sent the frame a WM_SIZE.
  EXPECT_TRUE(winmdiMessagesOf(frame, {WM_SIZE}).empty());
  EXPECT_FALSE(DrawMenuBar(nullptr));
}
