// Windows whose parent is another process's window, between real
// processes: one of ours inside a peer's frame and a peer's window inside
// one of ours. Relations, process ids and messages work across the two;
// the parent's end (destroyed or its process killed) ends the child.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_process.h"
#include "tarvexplat.h"

namespace {

using namespace ipctest;

std::vector<std::string> g_events;

std::string hex(HWND h) {
  char b[32];
  snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
  return b;
}

LRESULT recordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_SETTEXT:
      g_events.push_back(std::string("settext ") + reinterpret_cast<const char*>(l));
      PostQuitMessage(0);
      break;
    case WM_PARENTNOTIFY:
      g_events.push_back(std::string("parentnotify ") + (LOWORD(w) == WM_CREATE ? "create " : "destroy ") +
                         hex(reinterpret_cast<HWND>(l)));
      if (LOWORD(w) == WM_CREATE) PostQuitMessage(0);
      return 0;
    case WM_DESTROY: g_events.push_back("destroy " + hex(h)); break;
    default: break;
  }
  return DefWindowProc(h, msg, w, l);
}

/* Runs the loop (answering the peer's calls) until a procedure quits it;
 * false when the bound passed first. */
bool loopUntilQuit() {
  const uintptr_t bound = SetTimer(nullptr, 0, kLineMs, nullptr);
  MSG m;
  bool quit = false;
  for (;;) {
    if (GetMessage(&m, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == bound) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, bound);
  return quit;
}

class ForeignParentTest : public IpcTest {
 protected:
  void SetUp() override {
    IpcTest::SetUp();
    g_events.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "Tarvex:Recording";
    ASSERT_NE(0, RegisterClass(&wc));
  }
  void TearDown() override {
    UnregisterClass("Tarvex:Recording", nullptr);
    IpcTest::TearDown();
  }
  HWND child(HWND parent, int id) {
    return CreateWindow("Tarvex:Recording", "inner", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, parent,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  bool happened(const std::string& e) const {
    for (const std::string& x : g_events)
      if (x == e) return true;
    return false;
  }
};

TEST_F(ForeignParentTest, OurWindowInAPeersFrame) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);

  HWND inner = child(frame, 7);
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(frame, GetParent(inner));
  EXPECT_TRUE(IsChild(frame, inner));
  EXPECT_FALSE(IsChild(inner, frame));
  EXPECT_EQ("parentnotify create 7 " + hex(inner), a.expect("parentnotify "));

  // The peer sees the child as its frame's and sends it a text, while this
  // loop answers its calls.
  PostMessage(frame, RegisterWindowMessage("Peer:Check"), reinterpret_cast<WPARAM>(inner), 0);
  ASSERT_TRUE(loopUntilQuit());
  EXPECT_EQ("check ischild 1 parent " + hex(frame) + " pid " + std::to_string(getpid()) + " enum 1 iswindow 1",
            a.expect("check "));
  EXPECT_EQ("checksent 1", a.expect("checksent "));
  char text[64] = "";
  GetWindowText(inner, text, sizeof text);
  EXPECT_STREQ("from the parent", text);

  // A child destroyed here tells its parent.
  HWND second = child(frame, 8);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ("parentnotify create 8 " + hex(second), a.expect("parentnotify "));
  EXPECT_TRUE(DestroyWindow(second));
  EXPECT_EQ("parentnotify destroy 8 " + hex(second), a.expect("parentnotify "));

  // The frame's destruction destroys the child here while the close waits.
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(happened("destroy " + hex(inner)));
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_EQ("loop ended", a.expect("loop ended"));
  EXPECT_EQ(0, a.wait());
}

TEST_F(ForeignParentTest, AKilledParentsChildrenGoWithIt) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  HWND inner = child(frame, 3);
  ASSERT_NE(nullptr, inner);
  HWND grandchild = child(inner, 4);
  ASSERT_NE(nullptr, grandchild);
  ASSERT_TRUE(loopUntilQuit());  // the notice to its parent here ends it
  EXPECT_TRUE(happened("parentnotify create " + hex(grandchild)));
  EXPECT_TRUE(IsChild(frame, grandchild));
  kill(a.pid(), SIGKILL);
  EXPECT_EQ(128 + SIGKILL, a.wait());
  // Seen when this side next looks for messages.
  MSG m;
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_FALSE(IsWindow(grandchild));
  EXPECT_TRUE(happened("destroy " + hex(inner)));
  EXPECT_TRUE(happened("destroy " + hex(grandchild)));
  // No window is made inside a window that is gone.
  SetLastError(0);
  EXPECT_EQ(nullptr, child(frame, 5));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST_F(ForeignParentTest, APeerEmbedsItsWindowInOurs) {
  ASSERT_TRUE(plat_IpcStart());
  HWND host = CreateWindow("Tarvex:Recording", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, host);
  Peer b(dir_, {"start", "find=Tarvex:Recording", "embed", "loop"});
  // The peer's creation asks this side while it waits; its notice ends the loop.
  ASSERT_TRUE(loopUntilQuit());
  const std::string line = b.expect("embedded ");
  HWND inner = handleIn(line, "embedded ");
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ("embedded " + hex(inner) + " parent " + hex(host) + " ischild 1", line);
  EXPECT_TRUE(happened("parentnotify create " + hex(inner)));

  EXPECT_TRUE(IsWindow(inner));
  EXPECT_TRUE(IsChild(host, inner));
  EXPECT_FALSE(IsChild(inner, host));
  EXPECT_EQ(host, GetParent(inner));
  DWORD pid = 0;
  EXPECT_NE(0u, GetWindowThreadProcessId(inner, &pid));
  EXPECT_EQ(static_cast<DWORD>(b.pid()), pid);
  std::vector<HWND> listed;
  EnumChildWindows(
      host,
      [](HWND h, LPARAM out) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listed));
  EXPECT_EQ(std::vector<HWND>{inner}, listed);
  EXPECT_EQ(1, SendMessage(inner, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("to the embedded")));
  EXPECT_EQ("childtext to the embedded", b.expect("childtext "));

  // Destroying the host destroys the peer's child, which ends the peer.
  EXPECT_TRUE(DestroyWindow(host));
  EXPECT_EQ("child destroyed", b.expect("child destroyed"));
  EXPECT_EQ("loop ended", b.expect("loop ended"));
  EXPECT_EQ(0, b.wait());
  EXPECT_FALSE(IsWindow(inner));
}

TEST_F(ForeignParentTest, AnotherProcessCannotDestroyOurWindow) {
  ASSERT_TRUE(plat_IpcStart());
  HWND host = CreateWindow("Tarvex:Recording", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, host);
  Peer b(dir_, {"start", "find=Tarvex:Recording", "destroyfound", "settext=still here"});
  ASSERT_TRUE(loopUntilQuit());  // the text ends it
  EXPECT_EQ(host, handleIn(b.expect("found "), "found "));
  EXPECT_EQ("destroy 0", b.expect("destroy "));
  EXPECT_EQ(0, b.wait());
  EXPECT_TRUE(IsWindow(host));
  DestroyWindow(host);
}

}  // namespace
