// Menu command dispatch and the help-id map: every range of the map, and
// the commands that close document windows.
#include "advise_subscriber.h"
#include "app_fixture.h"
#include "tarvexplat/controls.h"

// The rows probe the edges of runs of commands: 1064 still gives 119 while 1065 gives 0, and 2033
// still gives 505 while 2034 gives 0. A run that grows or shrinks by one command at these places
// fails here.
TEST(HelpIds, EveryRangeMapsAsTheTableSays) {
  struct Case {
    WPARAM command;
    uint32_t context;
  };
  // A context of 0 means the command has no topic. The rows with 0x10000 added show that the whole
  // WPARAM counts: 1025 gives 101 less one, that is 100, but 0x10000 | 1025 gives 0, so a caller
  // has to strip the notification code itself.
  const Case cases[] = {
      {1024, 0},     {1025, 100},   {1026, 101},   {1027, 465},   {1028, 103},   {1029, 104},   {1030, 111},
      {1031, 105},   {1034, 108},   {1035, 0},     {1039, 109},   {1040, 110},   {1041, 113},   {1042, 114},
      {1043, 0},     {1044, 112},   {1045, 157},   {1046, 157},   {1047, 115},   {1050, 118},   {1055, 119},
      {1064, 119},   {1065, 0},     {1075, 154},   {1076, 155},   {1077, 150},   {1080, 153},   {1082, 156},
      {1083, 158},   {1125, 200},   {1126, 216},   {1127, 211},   {1128, 212},   {1130, 201},   {1136, 207},
      {1137, 0},     {1138, 214},   {1139, 215},   {1140, 208},   {1141, 210},   {1151, 217},   {1152, 219},
      {1153, 230},   {1157, 218},   {1158, 231},   {1160, 233},   {1162, 209},   {1163, 227},   {1165, 229},
      {1166, 234},   {1167, 235},   {1170, 208},   {1171, 220},   {1175, 601},   {1178, 604},   {1179, 606},
      {1182, 609},   {1183, 612},   {1184, 611},   {1185, 613},   {1186, 221},   {1187, 222},   {1188, 225},
      {1189, 223},   {1190, 224},   {1191, 226},   {1192, 616},   {1193, 610},   {1194, 614},   {1195, 615},
      {1198, 617},   {1201, 620},   {1205, 250},   {1206, 258},   {1210, 262},   {1211, 251},   {1212, 264},
      {1213, 252},   {1215, 254},   {1216, 256},   {1217, 257},   {1218, 263},   {1219, 255},   {1220, 265},
      {1221, 266},   {1224, 267},   {1235, 300},   {1236, 319},   {1237, 301},   {1239, 303},   {1240, 305},
      {1242, 307},   {1243, 304},   {1244, 308},   {1245, 310},   {1246, 309},   {1247, 0},     {1248, 311},
      {1249, 312},   {1250, 314},   {1251, 315},   {1252, 313},   {1253, 320},   {1254, 321},   {1285, 350},
      {1286, 352},   {1289, 355},   {1293, 358},   {1294, 359},   {1297, 356},   {1298, 357},   {1299, 360},
      {1300, 362},   {1301, 361},   {1325, 400},   {1327, 402},   {1328, 407},   {1329, 403},   {1331, 405},
      {1332, 408},   {1334, 410},   {1344, 406},   {1361, 406},   {1362, 0},     {1375, 450},   {1377, 452},
      {1379, 453},   {1381, 455},   {1382, 457},   {1385, 456},   {1387, 459},   {1395, 461},   {1399, 458},
      {1400, 465},   {1401, 462},   {1409, 463},   {1410, 464},   {1411, 1052},  {1425, 1052},  {1428, 450},
      {1445, 500},   {1446, 504},   {1447, 0},     {1448, 501},   {1450, 503},   {1525, 550},   {1534, 559},
      {1535, 0},     {2023, 0},     {2024, 505},   {2033, 505},   {2034, 0},     {0x10000 | 1025, 0},
      {0x10000 | 2024, 0},          {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(img_CommandToHelpId(c.command), c.context) << c.command;
  }
}

class Commands : public AppTest {
 protected:
  // A failed ASSERT here returns from SetUp only, but the test framework then skips the case's
  // body, so the cases can use frame_ without checking it.
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    pump();
  }
  // Opens the file through the frame's own message. SendMessage returns after the frame has
  // handled it, which is why the cases count the view windows straight afterwards.
  void openNamed(const std::string& path) {
    SendMessage(frame_, IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(path)));
  }
  HWND frame_ = nullptr;
};

TEST_F(Commands, CloseAllAsksNothingWhenEverythingIsSaved) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string a = makeG4Page("a", 64, 40), b = makeG4Page("b", 48, 32);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  openNamed(a);
  openNamed(b);
  // Without this check the later test for an empty list would also pass if neither file had
  // opened.
  ASSERT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 2u);
  // The counter is compared with its value before the command, so boxes shown earlier do not
  // matter.
  const int boxes = plat_MessageBoxCount();
  SendMessage(frame_, WM_COMMAND, 1048, 0);
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_TRUE(IsWindow(frame_));
}

// The window of the first file is noted before the second file is opened. It can then be
// recognised by its handle, whatever order viewWindows gives later.
TEST_F(Commands, CloseDocumentClosesItsWindowsOnly) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string a = makeG4Page("a", 64, 40);
  ASSERT_FALSE(a.empty());
  openNamed(a);
  const auto windows = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_NE(COM_GetDocWinObject(windows[0]), nullptr);
  const std::string b = makeG4Page("b", 48, 32);
  ASSERT_FALSE(b.empty());
  openNamed(b);
  const auto both = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(both.size(), 2u);
  // The document of the active window (the one opened last) closes; the
  // other stays.
  auto active = reinterpret_cast<HWND>(SendMessage(img_GetMdiClient(), WM_MDIGETACTIVE, 0, 0));
  ASSERT_NE(active, nullptr);
  // The second file's window has to be the active one, since the end of the case expects the first
  // window to survive.
  ASSERT_NE(active, windows[0]);
  SendMessage(frame_, WM_COMMAND, 1047, 0);
  pump();
  const auto left = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], windows[0]);
  EXPECT_FALSE(IsWindow(active));
}

TEST_F(Commands, HelpModeShowsHelpInsteadOfClosing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string a = makeG4Page("a", 64, 40);
  ASSERT_FALSE(a.empty());
  openNamed(a);
  ASSERT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
  // Taken before the command, because the check below needs to see a new help call and not one
  // recorded earlier.
  const int helps = plat_WinHelpCount();
  ASSERT_EQ(COM_SetHelpMode(1, 1), 0);
  SendMessage(frame_, WM_COMMAND, 1048, 0);
  pump();
  // Help for the command's topic; the window stays and help mode ends.
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
  // This is fatal on failure, because the last recorded help call says nothing about this command
  // unless the count has risen.
  ASSERT_GT(plat_WinHelpCount(), helps);
  UINT command = 0;
  uintptr_t data = 0;
  ASSERT_NE(plat_LastWinHelp(0, &command, &data), nullptr);
  // Command 1048 has no row in the table of HelpIds, so the expected topic is asked from the map
  // itself.
  EXPECT_EQ(data, static_cast<uintptr_t>(img_CommandToHelpId(1048)));
  EXPECT_EQ(COM_GetHelpMode(), 0);
  // Out of help mode the same command closes the window.
  SendMessage(frame_, WM_COMMAND, 1048, 0);
  pump();
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
}

// The client names the command by its own menu id, 116, while the frame receives 1040. The case
// follows one interception from the request, through two held commands, to the approval.
TEST_F(Commands, ClientThatInterceptsExitKeepsTheFrame) {
  tarvex::test::AdviseSubscriber client;
  ASSERT_EQ(client.subscribe(19), 0);
  // Exit: client menu id 116, frame command 1040.
  std::vector<unsigned char> intercept(53, 0);
  // The request starts with its own length in 16 bits. The menu id is at 45, a 16-bit value of 1
  // at 47 and the 32-bit client handle at 49, so the block ends at 49 + 4 = 53.
  tarvex::test::AdviseSubscriber::put16(intercept, 0, 53);
  tarvex::test::AdviseSubscriber::put16(intercept, 45, 116);
  tarvex::test::AdviseSubscriber::put16(intercept, 47, 1);
  tarvex::test::AdviseSubscriber::put32(intercept, 49, client.handle());
  ASSERT_EQ(tarvex::test::AdviseSubscriber::call("InterceptMenuAction", intercept), 0);
  // Asked with the frame's number, this shows that the client's id 116 was translated to 1040.
  EXPECT_EQ(API_MenuNotifyRequired(1040), 1);
  // Two rounds show that the interception is not used up by the first command: each one is held
  // back and each one is delivered to the client.
  for (int i = 0; i < 2; ++i) {
    SendMessage(frame_, WM_COMMAND, 1040, 0);
    pump();
    EXPECT_TRUE(IsWindow(frame_));
  }
  // The size is checked fatally because the next lines index into the deliveries.
  ASSERT_EQ(client.deliveries.size(), 2u);
  EXPECT_EQ(client.deliveries[0].u16(0), 19);
  EXPECT_EQ(client.deliveries[0].u16(34), 116);  // the client's own menu id
  // An approval lets it run once: the frame then closes.
  std::vector<unsigned char> approve(47, 0);
  // The approval has no fields after the menu id, so its length is 45 + 2 = 47.
  tarvex::test::AdviseSubscriber::put16(approve, 0, 47);
  tarvex::test::AdviseSubscriber::put16(approve, 45, 116);
  // No further WM_COMMAND is sent after this call: the approval itself sets the exit going, and
  // pump() lets it finish.
  ASSERT_EQ(tarvex::test::AdviseSubscriber::call("ApproveMenuAction", approve), 0);
  pump();
  EXPECT_FALSE(IsWindow(frame_));
  // The approved run is not delivered to the client again, so the count stays at two.
  EXPECT_EQ(client.deliveries.size(), 2u);
}

// Of the two commands, 2024 has a help topic and 1999 is not in the help table. With no document
// open, neither may bring the frame down.
TEST_F(Commands, UnlistedCommandWithoutDocumentWindowGoesToDefaultOnly) {
  SendMessage(frame_, WM_COMMAND, 1999, 0);
  SendMessage(frame_, WM_COMMAND, 2024, 0);
  pump();
  EXPECT_TRUE(IsWindow(frame_));
}

TEST_F(Commands, TileAndCascadeArrangeTheWindows) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string a = makeG4Page("a", 64, 40);
  ASSERT_FALSE(a.empty());
  openNamed(a);
  // Opening the same path a second time gives a second window instead of activating the first,
  // which supplies the two windows to arrange.
  openNamed(a);
  const auto windows = apptest::viewWindows(img_GetMdiClient());
  ASSERT_EQ(windows.size(), 2u);
  SendMessage(frame_, WM_COMMAND, 1445, 0);
  RECT r0{}, r1{};
  GetWindowRect(windows[0], &r0);
  GetWindowRect(windows[1], &r1);
  // It is enough that one coordinate differs: windows side by side differ in left, stacked ones in
  // top.
  EXPECT_FALSE(r0.left == r1.left && r0.top == r1.top);  // tiled side by side or stacked
  // After 1450 a single view window is left of the two.
  SendMessage(frame_, WM_COMMAND, 1450, 0);
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
}

namespace {

// A dialog step is a plain function without captures, so it hands what it saw back to the case
// through these two variables.
int g_toolPages = 0;
std::string g_toolCaption;
// Reads the dialog while it is open. The case looks at the results only after the command has
// returned.
void noteToolPages(HWND dialog, void*) {
  g_toolPages = static_cast<int>(SendDlgItemMessage(dialog, 2001, LB_GETCOUNT, 0, 0));
  char t[200] = {};
  GetWindowText(dialog, t, sizeof t);
  g_toolCaption = t;
}

}  // namespace

// Options > Tools without a document window edits the system-wide tool
// defaults on every page; the raster-tool parameters show their four pages.
TEST_F(Commands, ToolParametersOpenTheToolPages) {
  const PLAT_DIALOGSTEP step = noteToolPages;
  const struct {
    int command, pages;
    const char* caption;
  } kCases[] = {{1382, 21, "Global Optionen"}, {1385, 4, "Radieren Optionen"}};
  for (const auto& c : kCases) {
    // Cleared for each command, so that a dialog that does not open leaves 0 and cannot pass on
    // the previous command's count.
    g_toolPages = 0;
    // The step has to be registered before the command is sent, because the dialog runs within
    // that SendMessage.
    plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", &step, 1, nullptr);
    SendMessage(frame_, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
    EXPECT_EQ(g_toolPages, c.pages) << c.command;
    EXPECT_EQ(g_toolCaption, c.caption);
  }
}

// The options entries of the menus open the options dialog.
TEST_F(Commands, OptionsEntriesOpenTheOptionsDialog) {
  const PLAT_DIALOGSTEP step = [](HWND dialog, void*) {
    char t[200] = {};
    GetWindowText(dialog, t, sizeof t);
    g_toolCaption = t;
    g_toolPages = static_cast<int>(SendDlgItemMessage(dialog, 3027, LB_GETCOUNT, 0, 0));
    // The cancel is posted, not sent, so the dialog handles it from its message queue after this
    // step has returned.
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  for (int command : {1379, 1380, 1399, 1409}) {
    g_toolPages = 0;
    g_toolCaption.clear();
    plat_ScriptDialogSteps("SYSTEMPREFS", &step, 1, nullptr);
    SendMessage(frame_, WM_COMMAND, static_cast<WPARAM>(command), 0);
    // The number of pages is left open here; a count above 0 proves that the step ran and found
    // the list filled.
    EXPECT_GT(g_toolPages, 0) << command;
    EXPECT_NE(g_toolCaption.find("Optionen"), std::string::npos) << command << " " << g_toolCaption;
  }
}
