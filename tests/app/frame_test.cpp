// The frame window: what its creation makes, the system menu and system
// commands under the mask, raw DDE initiates, the help filter, client
// requests that did not come over the socket, and the end of the program.
#include <sys/stat.h>

#include "app_fixture.h"

namespace {

struct Ack {
  HWND from;
  std::string application, topic;
};
std::vector<Ack>& acks() {
  static std::vector<Ack> a;
  return a;
}
LRESULT ddeClientProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DDE_ACK) {
    char app[600] = {}, topic[600] = {};
    GlobalGetAtomName(LOWORD(lParam), app, sizeof app);
    GlobalGetAtomName(HIWORD(lParam), topic, sizeof topic);
    acks().push_back({reinterpret_cast<HWND>(wParam), app, topic});
    GlobalDeleteAtom(LOWORD(lParam));
    GlobalDeleteAtom(HIWORD(lParam));
    return 0;
  }
  return DefWindowProc(w, message, wParam, lParam);
}

UINT menuState(HMENU menu, UINT item) { return GetMenuState(menu, item, MF_BYCOMMAND); }

}  // namespace

class Frame : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    pump();
    acks().clear();
  }
  HWND frame_ = nullptr;
};

TEST_F(Frame, CreationMakesTheClientAtomsAndTakesDrops) {
  HWND client = img_GetMdiClient();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(GetParent(client), frame_);
  EXPECT_EQ(GetWindow(frame_, GW_CHILD), client);
  char cls[32] = {};
  GetClassName(client, cls, sizeof cls);
  EXPECT_STREQ(cls, "MDICLIENT");
  EXPECT_EQ(GetWindowLongPtr(client, GWLP_ID), 1);
  EXPECT_NE(GlobalFindAtom("Tarvex"), 0);
  EXPECT_NE(GlobalFindAtom("QEN"), 0);
  RECT f{}, c{};
  GetClientRect(frame_, &f);
  GetClientRect(client, &c);
  EXPECT_EQ(c.right - c.left, f.right - f.left);  // no tool windows: the client takes it all
  const char* files[] = {"/nonexistent.tif"};
  EXPECT_TRUE(plat_DriverDropFiles(frame_, files, 1, 5, 5));
  pump();
  EXPECT_EQ(plat_DropCount(), 0);
  char title[64] = {};
  GetWindowText(frame_, title, sizeof title);
  EXPECT_STREQ(title, MSG_GetProductName());
}

TEST_F(Frame, TheFrameStartsTheDdeServiceAndIsRefusedWithoutIt) {
  // The frame's server offers "Tarvex": a client of this process connects.
  DWORD client = 0;
  ASSERT_EQ(DdeInitialize(&client, [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) -> HDDEDATA {
              return nullptr;
            }, APPCMD_CLIENTONLY, 0),
            static_cast<UINT>(DMLERR_NO_ERROR));
  HSZ service = DdeCreateStringHandle(client, "Tarvex", CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(client, "Imaging", CP_WINANSI);
  HCONV conv = DdeConnect(client, service, topic, nullptr);
  EXPECT_NE(conv, nullptr);
  if (conv != nullptr) DdeDisconnect(conv);
  DdeFreeStringHandle(client, service);
  DdeFreeStringHandle(client, topic);
  DdeUninitialize(client);
  DestroyWindow(frame_);
  frame_ = nullptr;
  api_ResetState();
  plat_IpcStop();
  // A directory open to others is refused by the exchange between
  // processes: DDEML refuses the instance, the server answers 0 and the
  // frame is not made (message 228).
  const std::string open = dir_.path() + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  plat_IpcSetDirectory(open.c_str());
  EXPECT_EQ(API_DDEInitDDEML(), 0);
  EXPECT_EQ(startFrame(), nullptr);
}

TEST_F(Frame, ZeroMaskGraysTheSystemMenuAndBlocksItsCommands) {
  EXPECT_EQ(SendMessage(frame_, IMG_FRAME_MSG, 88, 0), 0);
  EXPECT_EQ(img_SystemCommandMask(), 0u);
  HMENU sys = GetSystemMenu(frame_, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(SendMessage(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sys), MAKELPARAM(0, 1)), 0);
  for (UINT item : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE}) {
    EXPECT_NE(menuState(sys, item) & MF_GRAYED, 0u) << std::hex << item;
  }
  EXPECT_EQ(SendMessage(frame_, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
  EXPECT_TRUE(IsWindow(frame_));
  EXPECT_EQ(SendMessage(frame_, WM_SYSCOMMAND, SC_MINIMIZE | 3, 0), 0);
  EXPECT_FALSE(IsIconic(frame_));
  // A program's WM_CLOSE still closes.
  SendMessage(frame_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame_));
}

TEST_F(Frame, SystemMenuFollowsTheFrameState) {
  struct Case {
    int show;
    std::vector<UINT> enabled, grayed;
  };
  const Case cases[] = {
      {SW_RESTORE, {SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE}, {SC_RESTORE}},
      {SW_MAXIMIZE, {SC_RESTORE, SC_MINIMIZE, SC_CLOSE}, {SC_MOVE, SC_SIZE, SC_MAXIMIZE}},
      {SW_MINIMIZE, {SC_RESTORE, SC_MOVE, SC_MAXIMIZE, SC_CLOSE}, {SC_SIZE, SC_MINIMIZE}},
  };
  HMENU sys = GetSystemMenu(frame_, FALSE);
  for (const Case& c : cases) {
    ShowWindow(frame_, c.show);
    SendMessage(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sys), MAKELPARAM(0, 1));
    for (UINT item : c.enabled) {
      EXPECT_EQ(menuState(sys, item) & MF_GRAYED, 0u) << c.show << " " << std::hex << item;
    }
    for (UINT item : c.grayed) {
      EXPECT_NE(menuState(sys, item) & MF_GRAYED, 0u) << c.show << " " << std::hex << item;
    }
  }
}

TEST_F(Frame, RawInitiateIsAnsweredOnlyWithoutATopic) {
  HWND client = plat_CreateWindow("DdeClient", "client", ddeClientProc, nullptr, 0, 0, 10, 10);
  ASSERT_NE(client, nullptr);
  struct Case {
    std::string application, topic;
    bool answered;
    std::string answeredApplication;
  };
  const Case cases[] = {
      {"TARVEX", "System", false, ""},
      {"TARVEX", "Imaging", false, ""},
      {"TARVEXAPP", "", true, "TARVEXAPP"},
      {"", "", true, "TARVEX.EXE"},
      {"OTHER", "", true, "OTHER"},  // any name is answered (kept, as specified)
      {std::string(250, 'a'), "", true, std::string(250, 'a')},
      {"TARVEX", std::string(40, 't'), false, ""},  // a long topic is still a topic
  };
  for (const Case& c : cases) {
    acks().clear();
    const ATOM app = c.application.empty() ? 0 : GlobalAddAtom(c.application.c_str());
    const ATOM topic = c.topic.empty() ? 0 : GlobalAddAtom(c.topic.c_str());
    EXPECT_EQ(SendMessage(frame_, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(app, topic)), 0);
    ASSERT_EQ(acks().size(), c.answered ? 1u : 0u) << c.application << "/" << c.topic;
    if (c.answered) {
      EXPECT_EQ(acks()[0].from, frame_);
      EXPECT_EQ(acks()[0].application, c.answeredApplication);
      EXPECT_EQ(acks()[0].topic, "Imaging");
    }
    // The initiate's atoms stay the client's.
    if (app != 0) {
      EXPECT_EQ(GlobalDeleteAtom(app), 0);
    }
    if (topic != 0) {
      EXPECT_EQ(GlobalDeleteAtom(topic), 0);
    }
  }
  DestroyWindow(client);
}

TEST_F(Frame, RawInitiateReadsAtomsOfAnyLengthSafely) {
  HWND client = plat_CreateWindow("DdeClient", "client", ddeClientProc, nullptr, 0, 0, 10, 10);
  ASSERT_NE(client, nullptr);
  // The atom table holds names of up to 255 characters, as Windows' does:
  // a 513-byte application name never becomes an atom, so the initiate
  // carries none and is answered for the program itself.
  EXPECT_EQ(GlobalAddAtom(std::string(513, 'a').c_str()), 0);
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'a').c_str()), 0);
  constexpr ATOM kStale = 0xFEDC;  // an atom number the table does not hold
  struct Case {
    const char* what;
    std::string application;  // empty: no atom, or the stale one
    bool staleApplication;
    std::string topic;
    bool staleTopic;
    bool answered;
    std::string answeredApplication;
  };
  const Case cases[] = {
      {"longest name the table keeps", std::string(255, 'b'), false, "", false, true, std::string(255, 'b')},
      {"513-byte name refused by the table", std::string(513, 'c'), false, "", false, true, "TARVEX.EXE"},
      {"stale application atom", "", true, "", false, true, "TARVEX.EXE"},
      {"19-byte topic", "TARVEX", false, std::string(19, 't'), false, false, ""},
      {"20-byte topic, cut when read", "TARVEX", false, std::string(20, 't'), false, false, ""},
      {"255-byte topic", "TARVEX", false, std::string(255, 't'), false, false, ""},
      {"stale topic atom", "TARVEX", false, "", true, false, ""},
  };
  for (const Case& c : cases) {
    acks().clear();
    const ATOM app = c.staleApplication ? kStale : c.application.empty() ? 0 : GlobalAddAtom(c.application.c_str());
    const ATOM topic = c.staleTopic ? kStale : c.topic.empty() ? 0 : GlobalAddAtom(c.topic.c_str());
    if (!c.topic.empty()) {
      ASSERT_NE(topic, 0) << c.what;
    }
    EXPECT_EQ(SendMessage(frame_, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(app, topic)), 0)
        << c.what;
    ASSERT_EQ(acks().size(), c.answered ? 1u : 0u) << c.what;
    if (c.answered) {
      EXPECT_EQ(acks()[0].application, c.answeredApplication) << c.what;
      EXPECT_EQ(acks()[0].topic, "Imaging") << c.what;
    }
    if (app != 0 && !c.staleApplication) {
      EXPECT_EQ(GlobalDeleteAtom(app), 0) << c.what;
    }
    if (topic != 0 && !c.staleTopic) {
      EXPECT_EQ(GlobalDeleteAtom(topic), 0) << c.what;
    }
  }
  DestroyWindow(client);
}

TEST_F(Frame, HelpFilterPostsDialogHelpOncePerF1) {
  MSG f1{nullptr, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
  EXPECT_EQ(IMG_HelpFilter(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&f1)), 1);
  MSG other{nullptr, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_EQ(IMG_HelpFilter(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_EQ(IMG_HelpFilter(MSGF_MENU, 0, reinterpret_cast<LPARAM>(&f1)), 0);
  MSG up{nullptr, WM_KEYUP, VK_F1, 0, 0, {0, 0}};
  EXPECT_EQ(IMG_HelpFilter(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&up)), 0);
  int code60 = 0;
  MSG m{};
  while (PeekMessage(&m, frame_, IMG_FRAME_MSG, IMG_FRAME_MSG, PM_REMOVE))
    if (m.wParam == 60) ++code60;
  EXPECT_EQ(code60, 1);
}

TEST_F(Frame, HelpModeEscLeavesWithoutClosingTheDialog) {
  MSG esc{nullptr, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  ASSERT_EQ(COM_SetHelpMode(1, 1), 0);
  // In help mode the filter eats Esc (the dialog never sees it) and help
  // mode ends.
  EXPECT_EQ(IMG_HelpFilter(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&esc)), 1);
  EXPECT_EQ(COM_GetHelpMode(), 0);
  // Out of help mode Esc goes to the dialog.
  EXPECT_EQ(IMG_HelpFilter(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&esc)), 0);
}

TEST_F(Frame, ClientRequestNotReceivedOverTheSocketIsDropped) {
  const UINT cmd = RegisterWindowMessage("TA_API:Cmd");
  // From this process, and from a process that sent no block: an address
  // that names nothing must never be read.
  EXPECT_EQ(SendMessage(frame_, cmd, GetCurrentProcessId(), 0x10), 0);
  EXPECT_EQ(SendMessage(frame_, cmd, 4242424, 0x10), 0);
  PostMessage(frame_, cmd, GetCurrentProcessId(), 0x20);
  pump();
  EXPECT_TRUE(IsWindow(frame_));
}

TEST_F(Frame, CloseWithEverythingSavedClosesAllWindowsWithoutAQuestion) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_EQ(dropG4Pages(frame_, 2).size(), 2u);
  const int boxes = plat_MessageBoxCount();
  SendMessage(frame_, WM_CLOSE, 0, 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_FALSE(IsWindow(frame_));
  MSG m{};
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Frame, UnsavedDocumentWithBoxesOffDoesNotStopTheEnd) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const auto windows = dropG4Pages(frame_, 1);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(markChanged(windows[0]));
  ASSERT_EQ(img_AllSaved(img_GetMdiClient()), -1);
  // Logged in with the log alone: message boxes are off.
  ASSERT_EQ(MSG_Login((dir_ / "TARVEX.LOG").c_str(), MSG_MODE_LOG), 0);
  const int boxes = plat_MessageBoxCount();
  SendMessage(frame_, WM_CLOSE, 0, 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes) << "nobody is asked";
  EXPECT_FALSE(IsWindow(frame_));
  MSG m{};
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Yes to the question whether unsaved documents are to be checked in before
// the end: every window's document is checked in, not just the active
// one's (each was given a place to be written), and the frame ends, posting
// WM_QUIT, without a second question.
TEST_F(Frame, YesToTheCheckInQuestionChecksEveryDocumentInAndEnds) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const auto windows = dropG4Pages(frame_, 2);
  ASSERT_EQ(windows.size(), 2u);
  for (size_t i = 0; i < windows.size(); ++i) {
    ASSERT_TRUE(markChanged(windows[i]));
    const auto* record = static_cast<const DocwinData*>(COM_GetDocWinObject(windows[i]));
    const FileSpec target = specOf(dir_ / ("in" + std::to_string(i) + ".clf"));
    ASSERT_EQ(TSL_PrepareObjectForSave(OBJ_GetRoot(record->currentPage), &target, DOC_FORMAT_DAS_M, "in", 0, nullptr),
              0);
  }
  ASSERT_EQ(img_AllSaved(img_GetMdiClient()), -1);
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDYES);
  SendMessage(frame_, WM_CLOSE, 0, 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1) << "asked once";
  EXPECT_TRUE(std::filesystem::exists(dir_ / "in0.clf"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "in1.clf"));
  EXPECT_FALSE(IsWindow(frame_));
  MSG m{};
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(plat_CheckScripts(), 0);
}

// A document that could not be checked in (its first write fails): after
// Yes the user is asked whether to end all the same. No keeps the frame and
// the window open with the change; Yes (the answer a program's end gets
// when nobody can answer) ends. The reports of the failed write take any
// answer, so every box after the first is answered alike.
TEST_F(Frame, DocumentNotCheckedInAsksWhetherToEndAllTheSame) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const auto windows = dropG4Pages(frame_, 1);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(markChanged(windows[0]));
  for (const int last : {IDNO, IDYES}) {
    SCOPED_TRACE(last == IDNO ? "No" : "Yes");
    plat_ScriptMessageBox(IDYES);
    for (int i = 0; i < 4; ++i) plat_ScriptMessageBox(last);
    plat_FailNthWrite(1);
    const LRESULT answer = SendMessage(frame_, WM_CLOSE, 0, 0);
    plat_FailNthWrite(0);
    plat_CheckScripts();
    EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("wirklich beenden"), std::string::npos)
        << plat_LastMessageBoxText(0);
    if (last == IDNO) {
      EXPECT_EQ(answer, 1);
      pump();
      EXPECT_TRUE(IsWindow(frame_));
      EXPECT_TRUE(IsWindow(windows[0]));
      EXPECT_EQ(img_AllSaved(img_GetMdiClient()), -1);
    }
  }
  EXPECT_FALSE(IsWindow(frame_));
  MSG m{};
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Frame, ExitCommandPostsClose) {
  SendMessage(frame_, WM_COMMAND, 1040, 0);
  EXPECT_TRUE(IsWindow(frame_));
  pump();
  EXPECT_FALSE(IsWindow(frame_));
}
