// Window ids and external document windows driven through the execute
// language: ids and handles translated both ways, the frame shown, a
// client's own window registered and given its external child, the mode
// flags, and the failures' codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../viewlib/viewlib_fixture.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace {

// Runs bracketed commands through api_ExecuteCommandString and compares the answers with ids and
// handles taken directly from the view library and the window system. SetUp gives the server a
// clean state, a frame and two window classes, one for the external child and one for a client's
// own window. run sends each command: request mode brings back an answer text, execute mode only a
// code. An external window is registered first, then handled, then changed, and its id is unknown
// again once it is unregistered.
class WindowIds : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    api_ResetState();
    COM_SetFrameWnd(frame_);
    WNDCLASS wc{};
    wc.lpfnWndProc = API_ExternalWindowProc;
    wc.cbWndExtra = 2;
    wc.lpszClassName = "Tarvex:ExternalWindow";
    // The class is registered again for every test; a name that exists already makes the call fail
    // and leaves the first registration in use, so the result is not checked.
    RegisterClass(&wc);
    WNDCLASS own{};
    own.lpfnWndProc = DefWindowProc;
    own.lpszClassName = "TestClientWindow";
    RegisterClass(&own);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, so the server has let go of frame_ before the base fixture is
    // torn down.
    COM_SetFrameWnd(nullptr);
    api_ResetState();
    ViewTest::TearDown();
  }
  std::string run(int16_t mode, const std::string& text, int32_t* code) {
    // The command call takes a writable, null-terminated buffer, so the text is copied and closed
    // with a zero.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* result = nullptr;
    *code = api_ExecuteCommandString(mode, buf.data(), mode == API_MODE_REQUEST ? &result : nullptr);
    // The answer is copied before its memory is freed; a command without an answer gives an empty
    // string.
    std::string answer = result != nullptr ? result : "";
    RMM_Free(result);
    return answer;
  }
  std::string request(const std::string& text, int32_t* code) { return run(API_MODE_REQUEST, text, code); }
  int32_t execute(const std::string& text) {
    int32_t code = 1;
    run(API_MODE_EXECUTE, text, &code);
    return code;
  }
  // Commands carry handles as decimal numbers, converted at pointer width so that no bits are
  // lost.
  static std::string handle(HWND h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }
};

TEST_F(WindowIds, IdsAndHandlesBothWaysAndObjectTypes) {
  void* page = own(DOC_CreateNewPage());
  auto windows = openWindows(page);
  ASSERT_EQ(windows.size(), 1u);
  const std::string id = std::to_string(OBJ_GetObjectID(windows[0]));
  HWND window = hwndOf(windows[0]);
  int32_t code = 1;
  EXPECT_EQ(request("[GetDocwinIDFromHWnd(" + handle(window) + ")]", &code), id);
  EXPECT_EQ(code, 0);
  // Execute mode passes no place for the answer, so a getter is refused even with a valid handle.
  EXPECT_EQ(execute("[GetDocwinIDFromHWnd(" + handle(window) + ")]"), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(request("[GetHWndFromDocwinID(" + id + ")]", &code), handle(window));
  EXPECT_EQ(execute("[GetHWndFromDocwinID(" + id + ")]"), API_ERR_INVALID_ARGUMENT);
  request("[GetHWndFromDocwinID(99999)]", &code);
  EXPECT_EQ(code, API_ERR_NO_DOCWIN);
  // The frame is a real window but not a document window, so it has no id to give.
  request("[GetDocwinIDFromHWnd(" + handle(frame_) + ")]", &code);
  EXPECT_EQ(code, API_ERR_NO_DOCWIN);
  EXPECT_EQ(request("[GetFrameHWnd]", &code), handle(frame_));
  EXPECT_EQ(request("[GetObjectType(" + id + ")]", &code), "1");
  EXPECT_EQ(request("[GetObjectType(" + std::to_string(OBJ_GetObjectID(windows[0]->currentPage)) + ")]", &code), "3");
  // An unknown id is not a failure here: the type is 0 and the code is still 0.
  EXPECT_EQ(request("[GetObjectType(99999)]", &code), "0");
  EXPECT_EQ(code, 0);
}

TEST_F(WindowIds, ShowFrameCodes) {
  EXPECT_EQ(execute("[ShowFrame(11)]"), API_ERR_INVALID_ARGUMENT);
  const BOOL visible = IsWindowVisible(frame_);
  EXPECT_EQ(execute("[ShowFrame(10)]"), 0);  // not minimised: nothing happens
  EXPECT_EQ(IsWindowVisible(frame_), visible);
  EXPECT_FALSE(IsIconic(frame_));
  // With the frame taken away there is nothing to show, and the command fails.
  COM_SetFrameWnd(nullptr);
  EXPECT_EQ(execute("[ShowFrame(1)]"), API_ERR_FAILED);
}

TEST_F(WindowIds, AClientsWindowGetsOneExternalChild) {
  // A top-level window of the test's own class, with a size from which the external child can get
  // a width.
  HWND mine = CreateWindow("TestClientWindow", "client", WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  int32_t code = 1;
  const std::string id = request("[RegisterExtDocwin(" + handle(mine) + ")]", &code);
  ASSERT_EQ(code, 0) << id;
  ASSERT_FALSE(id.empty());
  // The first call fixes mode 4. The second one, with 2, succeeds but must neither add a child nor
  // change the mode, as the count of 1 and the answer "4" below show.
  EXPECT_EQ(execute("[HandleExternalDocumentWindow(" + id + ",4)]"), 0);
  EXPECT_EQ(execute("[HandleExternalDocumentWindow(" + id + ",2)]"), 0);  // handled already
  std::vector<HWND> children;
  // Walks the direct children only, from the first through its siblings.
  for (HWND c = GetWindow(mine, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  ASSERT_EQ(children.size(), 1u);
  char name[64] = {};
  GetClassName(children[0], name, sizeof name);
  EXPECT_STREQ(name, "Tarvex:ExternalWindow");
  RECT r{};
  GetClientRect(children[0], &r);
  EXPECT_GT(r.right, 0);
  EXPECT_EQ(request("[GetExtDocumentWindowMode(" + id + ")]", &code), "4");
  EXPECT_EQ(execute("[SetExtDocumentWindowMode(" + id + ",3)]"), 0);
  EXPECT_EQ(request("[GetExtDocumentWindowMode(" + id + ")]", &code), "3");
  EXPECT_EQ(execute("[ResetExternalDocumentWindowSize(" + id + ")]"), 0);
  // The handle given is that of the external child, not of the client's window that was
  // registered.
  EXPECT_EQ(request("[GetDocwinIDFromHWnd(" + handle(children[0]) + ")]", &code), id);
  EXPECT_EQ(execute("[UnregisterExtDocwin(" + id + ")]"), 0);
  EXPECT_EQ(execute("[UnregisterExtDocwin(" + id + ")]"), API_ERR_NO_DOCWIN);
  // The client's window still belongs to the test after it is unregistered, so it is destroyed
  // here.
  DestroyWindow(mine);
}

TEST_F(WindowIds, FailuresAnswerTheirCodes) {
  void* page = own(DOC_CreateNewPage());
  auto windows = openWindows(page);
  ASSERT_EQ(windows.size(), 1u);
  const std::string id = std::to_string(OBJ_GetObjectID(windows[0]));
  int32_t code = 1;
  request("[GetExtDocumentWindowMode(" + id + ")]", &code);
  EXPECT_EQ(code, API_ERR_NO_DOCWIN);  // an ordinary document window
  EXPECT_EQ(execute("[HandleExternalDocumentWindow(" + id + ",1)]"), API_ERR_NO_DOCWIN);
  // Destroyed at once, which leaves a handle value that names no window; registering it is refused
  // with -120.
  HWND gone = CreateWindow("TestClientWindow", "gone", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  request("[RegisterExtDocwin(" + handle(gone) + ")]", &code);
  EXPECT_EQ(code, -120);
  EXPECT_EQ(execute("[GetObjectType]"), API_ERR_ARGUMENT_COUNT);
}

}  // namespace
