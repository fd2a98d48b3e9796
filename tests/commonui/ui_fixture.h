// Shared set-up of the tests of the common UI services that talk to the
// main program's windows: a frame on the headless screen that records its
// private messages (and answers them from a table), its MDI client, tool
// windows that record what they are sent and posted, and the services'
// state reset before and after each test.
#ifndef TARVEX_TEST_COMMONUI_UI_FIXTURE_H
#define TARVEX_TEST_COMMONUI_UI_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commonui_fixture.h"
#include "tarvex03.h"
#include "tarvexplat.h"

namespace uitest {

struct Received {
  HWND window;
  UINT message;
  WPARAM w;
  LPARAM l;
  bool operator==(const Received& o) const {
    return window == o.window && message == o.message && w == o.w && l == o.l;
  }
};

inline std::vector<Received>& received() {
  static std::vector<Received> r;
  return r;
}
// Answers of the frame to its private message, by code.
inline std::map<WPARAM, LRESULT>& frameAnswers() {
  static std::map<WPARAM, LRESULT> a;
  return a;
}
// What the frame read from the blocks of codes 113 and 114 while it had them.
inline ComCloseAllBlock& lastCloseAll() {
  static ComCloseAllBlock b;
  return b;
}
inline ComExternalLoadBlock& lastExternalLoad() {
  static ComExternalLoadBlock b;
  return b;
}

inline LRESULT recordingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == COM_FRAME_MSG || message == WM_COMMAND || message >= WM_USER) {
    received().push_back({window, message, w, l});
    if (message == COM_FRAME_MSG && w == 113) lastCloseAll() = *reinterpret_cast<const ComCloseAllBlock*>(l);
    if (message == COM_FRAME_MSG && w == 114) lastExternalLoad() = *reinterpret_cast<const ComExternalLoadBlock*>(l);
    if (message == COM_FRAME_MSG) {
      auto it = frameAnswers().find(w);
      return it != frameAnswers().end() ? it->second : 0;
    }
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

// The messages one window got, in order.
inline std::vector<Received> receivedBy(HWND window) {
  std::vector<Received> out;
  for (const Received& r : received())
    if (r.window == window) out.push_back(r);
  return out;
}

}  // namespace uitest

class UiTest : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    com_ResetState();
    uitest::received().clear();
    uitest::frameAnswers().clear();
  }
  void TearDown() override {
    com_ResetState();
    MSG_SetFrameWnd(nullptr);
    CommonUiTest::TearDown();
  }

  // The frame with its MDI client, registered as the frame.
  void makeFrame() {
    frame_ = plat_CreateWindow("UiTestFrame", "Tarvex", uitest::recordingProc, nullptr, 0, 0, 800, 600);
    ASSERT_NE(frame_, nullptr);
    ShowWindow(frame_, SW_SHOW);
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    client_ = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 800, 560, frame_,
                             nullptr, nullptr, &ccs);
    ASSERT_NE(client_, nullptr);
    COM_SetFrameWnd(frame_);
  }
  // A document window of the MDI client.
  HWND makeChild(const char* title = "Plan") {
    MDICREATESTRUCT mcs{"UiTestChild", title, nullptr, 0, 0, 300, 200, 0, 0};
    // Registered again after each reset of the windows (an existing class
    // is refused, which is fine).
    WNDCLASS c{};
    c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefMDIChildProc(w, m, wp, lp); };
    c.lpszClassName = "UiTestChild";
    RegisterClass(&c);
    return reinterpret_cast<HWND>(SendMessage(client_, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  }
  // A window that records what it gets.
  static HWND toolWindow(const char* title) {
    return plat_CreateWindow("UiTestTool", title, uitest::recordingProc, nullptr, 0, 0, 100, 100);
  }

  HWND frame_ = nullptr;
  HWND client_ = nullptr;
};

#endif
