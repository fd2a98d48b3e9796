// The private frame message: codes outside the table, the drawing time,
// opening a named file (code 110) and closing all windows (code 113).
#include "app_fixture.h"

// Drives the frame window through its private message and checks both the answer and what it
// leaves behind: the system command mask, the count and text of message boxes, and the view
// windows under the MDI client. SetUp starts a frame for each test and handles its pending
// messages first; send then passes the code as wParam and a number, a name block or a record
// address as lParam. SendMessage returns only after the frame has handled the message, so results
// are checked at once and records may live on the stack.
class FrameMessage : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use frame_
    // without checking it.
    ASSERT_NE(frame_, nullptr);
    pump();
  }
  LRESULT send(WPARAM code, LPARAM value) { return SendMessage(frame_, IMG_FRAME_MSG, code, value); }
  HWND frame_ = nullptr;
};

TEST_F(FrameMessage, CodesTheFrameDoesNotServeAnswerMinusOne) {
  struct Case {
    WPARAM code;
    LRESULT answer;
  };
  const Case cases[] = {
      {33, -1}, {35, -1}, {64, -1}, {70, -1}, {0, -1}, {9999, -1}, {88, 0}, {116, 0},
  };
  for (const Case& c : cases) {
    // Code 88 carries the new mask as its value, so it gets 0xFFFF, which the check after the loop
    // reads back; the other codes get 0.
    EXPECT_EQ(send(c.code, c.code == 88 ? 0xFFFF : 0), c.answer) << c.code;
  }
  EXPECT_EQ(img_SystemCommandMask(), 0xFFFFu);
}

TEST_F(FrameMessage, DrawingTimeIsShownOnlyWhenTimingIsOn) {
  struct Case {
    int32_t timing;
    LPARAM ms;
    const char* shown;  // null: no box
  };
  // The number shown can differ from the one sent: 1200 appears as 1035 and 1050 as 940, but 900
  // stays 900. A time of 0 shows no box even with timing on. The leading blank in " 940" is part
  // of the match.
  const Case cases[] = {
      {1, 1200, "1035"}, {0, 1200, nullptr}, {1, 0, nullptr}, {1, 1050, " 940"}, {1, 900, " 900"},
  };
  const int32_t saved = system_->timing;
  for (const Case& c : cases) {
    system_->timing = c.timing;
    const int boxes = plat_MessageBoxCount();
    EXPECT_EQ(send(61, c.ms), 0);
    if (c.shown == nullptr) {
      EXPECT_EQ(plat_MessageBoxCount(), boxes) << c.ms;
    } else {
      // Fatal, because without a new box the text read next would belong to an earlier one.
      ASSERT_EQ(plat_MessageBoxCount(), boxes + 1) << c.ms;
      const std::string text = plat_LastMessageBoxText(0);
      EXPECT_NE(text.find(std::string(c.shown) + " ms"), std::string::npos) << text;
      EXPECT_NE(text.find("Verstrichene Zeit"), std::string::npos) << text;
    }
  }
  system_->timing = saved;
}

TEST_F(FrameMessage, MissingNamedFileFreesTheNameAndOpensNothing) {
  // The name's block is freed (the leak check of the test run sees it).
  EXPECT_EQ(send(110, reinterpret_cast<LPARAM>(block((dir_ / "absent.tif").c_str()))), 0);
  // The answer is 0 for a missing file too, so only the empty window list shows that nothing was
  // opened.
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
}

TEST_F(FrameMessage, NamedFileOpensInOneWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string page = makeG4Page("named", 80, 50);
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(send(110, reinterpret_cast<LPARAM>(block(page))), 0);
  EXPECT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 1u);
}

TEST_F(FrameMessage, CloseAllRecordClosesEveryDocumentWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string page = makeG4Page("closeall", 80, 50);
  ASSERT_FALSE(page.empty());
  send(110, reinterpret_cast<LPARAM>(block(page)));
  // Each send needs a block of its own, since the frame frees the name. Naming the same file twice
  // gives two windows.
  send(110, reinterpret_cast<LPARAM>(block(page)));
  ASSERT_EQ(apptest::viewWindows(img_GetMdiClient()).size(), 2u);
  ImgCloseAll record{};
  record.first.window = img_GetMdiClient();
  record.ask = 1;
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(send(113, reinterpret_cast<LPARAM>(&record)), 0);
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
  // Asking is switched on in the record, yet no box may appear because neither document was
  // changed.
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
}

TEST_F(FrameMessage, ExternalLoadOfATaggedTypeSevenFileAnswersMinusOne) {
  const std::string name = dir_ / "type7.tag";
  FileSpec spec = specOf(name);
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_WRITE, &s), 0);
  ASSERT_EQ(TFL_WriteFileType(s, 22, 1), 0);
  FLR_Close(s);
  // Confirms the file is recognised as type 7, so the -1 below is not the answer for a missing or
  // unknown file.
  ASSERT_EQ(TSL_FileGetType(&spec), 7);
  HWND external = plat_CreateWindow("Client", "client", DefWindowProc, nullptr, 0, 0, 100, 100);
  ImgExternalLoad record{};
  record.window.window = external;
  snprintf(record.fileName, sizeof record.fileName, "%s", name.c_str());
  record.flags = 3;
  EXPECT_EQ(send(114, reinterpret_cast<LPARAM>(&record)), -1);
  // The direct call must answer as the message does.
  EXPECT_EQ(img_ExternalLoad(external, name.c_str(), "", 3), -1);
  EXPECT_TRUE(apptest::viewWindows(img_GetMdiClient()).empty());
  // A record whose name fills its field without a terminator is read within it.
  memset(record.fileName, 'x', sizeof record.fileName);
  memset(record.identifier, 'y', sizeof record.identifier);
  EXPECT_EQ(send(114, reinterpret_cast<LPARAM>(&record)), -1);
  DestroyWindow(external);
}
