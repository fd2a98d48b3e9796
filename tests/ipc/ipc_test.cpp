// Messages, window handles, request blocks, second starts and the named
// mutex between real processes: the test program is one side, the peer
// program (which links the platform layer only) the others, scripted by its
// arguments and telling what happened line by line. Every test uses its own
// directory and checks that no descriptor of ours and no entry of the
// directory is left.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarvex_test.h"
#include "peer_process.h"
#include "tarvexplat.h"

namespace {

using namespace ipctest;
using tarvex::test::TempDir;
using tarvex::test::writeFile;

// Each case points the layer at its own path and starts it there. A refusal has to show as a
// failed start with ERROR_ACCESS_DENIED, and the one good path shows that the refusals come from
// the path and not from the set-up.
TEST_F(IpcTest, DirectoriesThatAreNotPrivateAreRefused) {
  struct Case {
    const char* name;
    int kind;  // 0: directory with the mode, 1: link to a good directory, 2: a file
    mode_t mode;
    bool ok;
  };
  // 0701 gives others nothing but the search bit, and that is already enough to refuse. The link
  // leads to the fixture's own directory, so its refusal rests on the link itself and not on its
  // target.
  const Case cases[] = {
      {"private", 0, 0700, true}, {"open", 0, 0755, false},   {"group", 0, 0770, false},
      {"others", 0, 0701, false}, {"link", 1, 0700, false},   {"file", 2, 0600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_.path() + "/" + c.name;
    if (c.kind == 0) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0700));
      // The mode given to mkdir is cut by the umask (0770 under 022 would become 0750), so chmod
      // sets the exact bits the case is about.
      ASSERT_EQ(0, chmod(path.c_str(), c.mode));
    } else if (c.kind == 1) {
      ASSERT_EQ(0, symlink(dir_.c_str(), path.c_str()));
    } else {
      writeFile(path, "x");
    }
    plat_IpcSetDirectory(path.c_str());
    EXPECT_EQ(c.ok, plat_IpcStart() != FALSE);
    if (!c.ok) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    }
    if (c.ok) {
      EXPECT_NE(0u, plat_IpcSlot());
      plat_IpcStop();
      // Compared after the stop: the entries made for taking part are gone by then, and the lock
      // file is what stays in the directory.
      EXPECT_EQ(std::set<std::string>{"lock"}, entries(path));
    }
  }
  // A directory of another user: only root can make one.
  if (geteuid() == 0) {
    const std::string path = temp_.path() + "/foreign";
    ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    // The mode stays 0700, so the owner is the one thing left that can cause the refusal.
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    plat_IpcSetDirectory(path.c_str());
    EXPECT_FALSE(plat_IpcStart());
  }
  plat_IpcSetDirectory(dir_.c_str());
}

TEST_F(IpcTest, RegisteredMessagesTravelByName) {
  // The peer registers the names in the other order, so its numbers differ.
  Peer a(dir_, {"start", "register=TA_API: Advise", "register=TA_API:QueryResult", "register=TA_API:Query",
                "register=TA_API:Notify", "register=TA_API:CmdResult", "register=TA_API:Cmd", "frame", "loop"});
  // The space at the end of the prefix matters: without it the line for TA_API:CmdResult, which
  // the peer prints earlier, would match too. The lines before it (pid, start, the other names)
  // are passed over.
  std::string cmdLine = a.expect("reg TA_API:Cmd ");
  const UINT theirs = static_cast<UINT>(atoi(cmdLine.c_str() + strlen("reg TA_API:Cmd ")));
  const std::string frameLine = a.expect("frame ");
  ASSERT_FALSE(frameLine.empty());
  HWND frame = startAndFind();
  ASSERT_EQ(handleIn(frameLine, "frame "), frame);
  EXPECT_LE(reinterpret_cast<uintptr_t>(frame), 0xFFFFFFFFu);
  DWORD pid = 0;
  EXPECT_NE(0u, GetWindowThreadProcessId(frame, &pid));
  EXPECT_EQ(static_cast<DWORD>(a.pid()), pid);
  EXPECT_TRUE(IsWindow(frame));

  // The number posted is ours, yet the peer reports its own number and its own spelling for all
  // three, so names are matched without regard to case. The peer's frame also takes each of these
  // as a request block and prints a block line, which the next expect passes over.
  const char* spellings[] = {"TA_API:Cmd", "ta_api:cmd", "TA_API:CMD"};
  for (const char* spelling : spellings) {
    const UINT ours = RegisterWindowMessage(spelling);
    ASSERT_TRUE(PostMessage(frame, ours, 5, 6));
    EXPECT_EQ("got " + std::to_string(theirs) + " TA_API:Cmd 5 6", a.expect("got "));
  }
  // The 1 is the result of the peer's window procedure, carried back. The text and class name are
  // then asked for across processes; the lengths leave out the terminator (5 + 1 + 5 = 11 for the
  // text, 6 + 1 + 5 = 12 for the class).
  EXPECT_EQ(1, SendMessage(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Hello there")));
  EXPECT_EQ("settext Hello there", a.expect("settext "));
  char text[64];
  EXPECT_EQ(11, GetWindowText(frame, text, sizeof text));
  EXPECT_STREQ("Hello there", text);
  EXPECT_EQ(12, GetClassName(frame, text, sizeof text));
  EXPECT_STREQ("Tarvex:Frame", text);
  RECT r{};
  EXPECT_TRUE(GetClientRect(frame, &r));
  // The peer creates the frame as 200 by 100 with a caption style, and the client area has the
  // same size: nothing is taken off for borders.
  EXPECT_EQ(200, r.right);
  EXPECT_EQ(100, r.bottom);
  EXPECT_TRUE(InvalidateRect(frame, nullptr, TRUE));

  // Closing the frame ends the peer; its window is gone with it.
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ("loop ended", a.expect("loop ended"));
  // The close destroys the frame, whose WM_DESTROY quits the peer's loop, and the peer then stops
  // and exits with 0. Waiting for the exit first makes the two checks below run against a process
  // that has really ended.
  EXPECT_EQ(0, a.wait());
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(nullptr, FindWindow("Tarvex:Frame", nullptr));
}

TEST_F(IpcTest, AKilledProcessHasNoWindows) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  ASSERT_TRUE(IsWindow(frame));
  kill(a.pid(), SIGKILL);
  // SIGKILL leaves the peer no chance to stop taking part, so this side has to notice the end by
  // itself. The wait reports a death by signal as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(128 + SIGKILL, a.wait());
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(PostMessage(frame, WM_USER, 0, 0));
  EXPECT_EQ(nullptr, FindWindow("Tarvex:Frame", nullptr));
}

TEST_F(IpcTest, ASendToAStoppedProcessGivesUp) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  plat_IpcSetSendTimeout(300);
  // A stopped process keeps its socket open, so the send is not turned away as it would be for a
  // dead peer. The time-out is what ends it.
  kill(a.pid(), SIGSTOP);
  const int64_t start = monoMs();
  // 0 can also be an honest answer of a window procedure. The error tells the two apart, so it is
  // cleared first to keep an older one from being read here.
  SetLastError(0);
  EXPECT_EQ(0, SendMessage(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("late")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_GE(monoMs() - start, 300);
  kill(a.pid(), SIGCONT);
  // The stopped side handles the send when it runs again; its late answer
  // is not taken for the next one.
  EXPECT_EQ("settext late", a.expect("settext "));
  // Back to a long bound, since the next send must wait for a peer that has only just been
  // continued.
  plat_IpcSetSendTimeout(5000);
  EXPECT_EQ(1, SendMessage(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("next")));
  EXPECT_EQ("settext next", a.expect("settext "));
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

TEST_F(IpcTest, AnotherUsersProcessIsRefused) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  // As if the peer belonged to another user.
  plat_IpcSetPeerUid(static_cast<long long>(geteuid()) + 1);
  EXPECT_EQ(nullptr, startAndFind());
  // The count shows that the search failed because a peer was turned away and not because no peer
  // was there.
  EXPECT_GE(plat_IpcRefusedPeers(), 1);
  plat_IpcSetPeerUid(-1);
  // The same search now succeeds, so a refusal is not remembered against the peer once the
  // expected user is back to normal.
  HWND frame = FindWindow("Tarvex:Frame", nullptr);
  ASSERT_NE(nullptr, frame);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

TEST_F(IpcTest, HostileBytesEndOnlyTheirConnection) {
  Peer a(dir_, {"start", "frame", "loop"});
  const std::string frameLine = a.expect("frame ");
  ASSERT_FALSE(frameLine.empty());
  // The bits of a handle from 20 up hold the slot of its process, and the socket is named after
  // the slot in three hex digits: handle 0x00500123 gives slot 5 and the name p-005.
  const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handleIn(frameLine, "frame ")) >> 20);
  char name[16];
  snprintf(name, sizeof name, "/p-%03x", slot);
  // In the third entry byte 10 is the length of the name: it claims 200 bytes where one follows. A
  // decoder that trusted it would read past the end of the message.
  const std::vector<std::vector<unsigned char>> garbage = {
      {1, 2, 3},                                    // short
      {0x63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          // unknown type
      {4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 200, 'a'},      // a send before the greeting, name cut short
  };
  for (const auto& bytes : garbage) {
    // A sequenced-packet socket keeps message bounds, so each entry arrives as one whole envelope
    // and is judged alone.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_ + name;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    // The peer ends the connection.
    char b;
    // 0 means the other end closed without sending anything. The call blocks until then, so the
    // peer has dealt with this entry before the next one is sent.
    EXPECT_EQ(0, recv(fd, &b, 1, 0));
    close(fd);
  }
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(1, SendMessage(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still here")));
  EXPECT_EQ("settext still here", a.expect("settext "));
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

TEST_F(IpcTest, RequestBlockIsReadAndWrittenBack) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  // Started only after the frame line was read, because find looks for the window once and does
  // not try again.
  Peer b(dir_, {"start", "find=Tarvex:Frame", "block=plain"});
  // The peer reads all 100 bytes; the byte after them is refused, and so is a read of 101 as a
  // whole. The block is filled with its own indexes, so byte 4 holds 4. The client then finds
  // bytes 45 to 99 changed to index xor 0x5A, for example 0x2D to 0x77 at 45.
  EXPECT_EQ("block read=1 got=100 beyond=0 over=0 wrote=1 first=4", a.expect("block "));
  EXPECT_EQ("result 1 written=1", b.expect("result "));
  EXPECT_EQ(0, b.wait());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

// Waits in the loop (bounded) until the block is refused.
bool refusedWithin(DWORD sequence, UINT ms) {
  const uintptr_t timer = SetTimer(nullptr, 0, ms, nullptr);
  MSG m;
  // Asked before the first wait, since the refusal may already have been taken in. Waiting first
  // could then block until the timer.
  bool refused = plat_IpcBlockRefused(sequence) != FALSE;
  while (!refused && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
    // The message that wakes the loop does not say which block was refused, so the state is asked
    // again after each one.
    refused = plat_IpcBlockRefused(sequence) != FALSE;
  }
  KillTimer(nullptr, timer);
  return refused;
}

TEST_F(IpcTest, ABlockThatReachesNoWindowOrWhoseProcessEndsIsRefused) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  // The connection made by the search leads to the peer's process.
  EXPECT_EQ(static_cast<DWORD>(a.pid()), plat_IpcWindowPeer(frame));
  const UINT cmd = RegisterWindowMessage("TA_API:Cmd");
  unsigned char block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(i);

  // A window the peer does not have: refused, nothing written, and the
  // refusal ends the wait (WM_NULL on our queue) long before the bound.
  const auto none = reinterpret_cast<HWND>((reinterpret_cast<uintptr_t>(frame) & ~uintptr_t{0xFFFFF}) | 0xFFFFE);
  // The handle keeps the slot bits of the frame and swaps the low 20 for a number the peer has not
  // given out (0x00500123 becomes 0x005FFFFE). The block therefore reaches the right process and
  // fails on the window.
  const DWORD first = plat_IpcPostBlock(none, cmd, 0, block, sizeof block);
  ASSERT_NE(0u, first);
  EXPECT_TRUE(refusedWithin(first, 30000));
  plat_IpcEndBlock(first);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(i, block[i]);
  EXPECT_FALSE(plat_IpcBlockRefused(first));  // ended: no longer known

  // A process that ends while its block waits: refused too.
  kill(a.pid(), SIGSTOP);
  // The stopped peer cannot take the block, so it is still waiting and not refused at the next
  // check. The kill then makes the refusal come from the end of the process.
  const DWORD second = plat_IpcPostBlock(frame, cmd, 0, block, sizeof block);
  ASSERT_NE(0u, second);
  EXPECT_FALSE(plat_IpcBlockRefused(second));
  kill(a.pid(), SIGKILL);
  EXPECT_EQ(128 + SIGKILL, a.wait());
  EXPECT_TRUE(refusedWithin(second, 30000));
  plat_IpcEndBlock(second);
  EXPECT_EQ(0u, plat_IpcWindowPeer(frame));
  EXPECT_EQ(nullptr, FindWindow("Tarvex:Frame", nullptr));
}

TEST_F(IpcTest, ALateAnswerIsDropped) {
  // The slow frame holds the first block and answers it when the second arrives, with tag 1, then
  // answers the second with tag 2. The client has ended the first block after 300 ms, so tag 1
  // must not reach it: it gets 2, and its first buffer stays as it was. The slow argument has to
  // stand before loop, as arguments are carried out in order.
  Peer a(dir_, {"start", "slow", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  Peer b(dir_, {"start", "find=Tarvex:Frame", "block=late"});
  // The first wait ends without an answer; the first block is answered late
  // and the client takes the second block's answer as its next.
  EXPECT_EQ("late first=-1 next=2 firstUntouched=1 secondWritten=1", b.expect("late "));
  EXPECT_EQ(0, b.wait());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

TEST_F(IpcTest, SecondStartHandsOverItsCommandLine) {
  // The first process finds no frame and makes one; the later ones find it and exit from within
  // their second start. An empty command line raises the frame, any other is handed over as text.
  Peer a(dir_, {"start", "secondstart=", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  Peer b(dir_, {"start", "secondstart=x.tif"});
  EXPECT_EQ("handedover", b.expect("handedover"));
  EXPECT_EQ(0, b.wait());
  EXPECT_EQ("handover x.tif", a.expect("handover "));
  Peer c(dir_, {"start", "secondstart="});
  EXPECT_EQ("raised", c.expect("raised"));
  EXPECT_EQ(0, c.wait());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

TEST_F(IpcTest, TwoStartsAtOnceMakeOneFrame) {
  Peer p(dir_, {"start", "secondstart=x.tif", "loop"});
  Peer q(dir_, {"start", "secondstart=x.tif", "loop"});
  // One makes the frame, the other hands over to it.
  auto outcome = [](Peer& peer) {
    // Skips the lines that do not settle the matter. An empty line means that nothing more came,
    // and returning it makes the checks below fail instead of looping on.
    for (;;) {
      const std::string l = peer.line();
      if (l.empty() || l.rfind("frame ", 0) == 0 || l == "handedover") return l;
    }
  };
  // Joins both outcomes, such as "frame 500123 pid 42|handedover". Two frames would lack the one
  // word and two handovers the other, so finding both proves one of each.
  const std::string first = outcome(p) + "|" + outcome(q);
  const bool pFrame = first.rfind("frame ", 0) == 0;
  Peer& frameOwner = pFrame ? p : q;
  Peer& other = pFrame ? q : p;
  EXPECT_NE(first.find("handedover"), std::string::npos) << first;
  EXPECT_NE(first.find("frame "), std::string::npos) << first;
  // The process that handed over exits at once, although a loop argument follows in its list.
  EXPECT_EQ(0, other.wait());
  EXPECT_EQ("handover x.tif", frameOwner.expect("handover "));
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, frameOwner.wait());
}

TEST_F(IpcTest, AMutexNameIsTakenUntilItsHolderDies) {
  Peer a(dir_, {"mutex=Tarvex Setup", "frame", "loop"});
  EXPECT_EQ("mutex 0", a.expect("mutex "));
  ASSERT_FALSE(a.expect("frame ").empty());
  // Another spelling of the name meets the same mutex. A handle is returned even though the name
  // is taken; the last error is what tells.
  HANDLE m = CreateMutex(nullptr, FALSE, "tarvex setup");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_TRUE(CloseHandle(m));
  kill(a.pid(), SIGKILL);
  EXPECT_EQ(128 + SIGKILL, a.wait());
  // The holder was killed without closing its handle, so the name is free because its process
  // ended. That is why the wait comes first.
  m = CreateMutex(nullptr, FALSE, "Tarvex Setup");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  HANDLE again = CreateMutex(nullptr, FALSE, "Tarvex Setup");
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_TRUE(CloseHandle(m));
  // The killed peer's socket and slot go when someone looks for its window.
  EXPECT_TRUE(plat_IpcStart());
  EXPECT_EQ(nullptr, FindWindow("Tarvex:Frame", nullptr));
}

TEST_F(IpcTest, AWaitingLoopUsesNoCpu) {
  Peer a(dir_, {"start", "idle=1000"});
  const std::string l = a.expect("cpu_us ");
  ASSERT_FALSE(l.empty());
  // The peer prints user plus system time spent over a wait of 1000 ms. The limit of 10000
  // microseconds is one percent of that, which a polling loop would soon exceed. The 7 skips the
  // prefix.
  EXPECT_LT(atol(l.c_str() + 7), 10000) << l;
  EXPECT_EQ(0, a.wait());
}

LRESULT quitOnText(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The message still goes on to the default procedure, which stores the text read back later and
  // gives the 1 that the peer prints as sent.
  if (msg == WM_SETTEXT) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

TEST_F(IpcTest, AWindowMadeBeforeTakingPartIsFound) {
  WNDCLASS wc{};
  wc.lpfnWndProc = quitOnText;
  wc.lpszClassName = "Tarvex:Early";
  ASSERT_NE(0, RegisterClass(&wc));
  HWND early = CreateWindow("Tarvex:Early", "before", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, early);
  // Started after the window exists: its handle was given out while this process had no slot.
  ASSERT_TRUE(plat_IpcStart());
  Peer b(dir_, {"start", "find=Tarvex:Early", "settext=from the peer"});
  // The peer's search and send are answered while this loop waits; the
  // text ends it.
  const uintptr_t bound = SetTimer(nullptr, 0, kLineMs, nullptr);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0 && !(m.message == WM_TIMER && m.wParam == bound)) DispatchMessage(&m);
  KillTimer(nullptr, bound);
  const std::string found = b.expect("found ");
  // The peer sees the local handle with our slot put in from bit 20 up: 0x123 in slot 5 becomes
  // 0x00500123. On this side the old handle stays valid and is used below.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(early) | (uintptr_t{plat_IpcSlot()} << 20),
            reinterpret_cast<uintptr_t>(handleIn(found, "found ")));
  char text[64];
  GetWindowText(early, text, sizeof text);
  EXPECT_STREQ("from the peer", text);
  EXPECT_EQ("sent 1", b.expect("sent "));
  EXPECT_EQ(0, b.wait());
  DestroyWindow(early);
  UnregisterClass("Tarvex:Early", nullptr);
}

TEST(IpcQueue, AQueueHoldsTenThousandMessages) {
  // The queue belongs to the thread and outlives a test, so it is emptied before the count and
  // again at the end.
  plat_ResetWindows();
  const DWORD me = GetCurrentThreadId();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostThreadMessage(me, WM_USER, static_cast<WPARAM>(i), 0));
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(me, WM_USER, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
  EXPECT_FALSE(PostThreadMessage(me + 1, WM_USER, 0, 0));  // no such thread
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // The first message posted is still at the head: a full queue turns the new one away and does
  // not push out the oldest, which would leave 1 here.
  EXPECT_EQ(0u, m.wParam);
  EXPECT_EQ(nullptr, m.hwnd);
  plat_ResetWindows();
}

TEST(IpcEnvelope, FieldsRoundTripAndBadOnesAreRefused) {
  std::vector<unsigned char> payload(1000, 0xAB);
  PLAT_ENVELOPE e{};
  e.type = 4;
  e.seq = 0x01020304;
  e.target = 0x00500123;
  strcpy(e.name, "TA_API:Cmd");
  e.msg = 0xC001;
  e.wParam = 0x1122334455667788ull;
  e.lParam = 0x8877665544332211ull;
  e.payloadSize = static_cast<DWORD>(payload.size());
  e.payload = payload.data();
  std::vector<unsigned char> bytes(2000);
  const size_t n = plat_IpcEncodeEnvelope(&e, bytes.data(), bytes.size());
  // 35 fixed bytes, the 10 characters of the name without a terminator, and the payload make 1045.
  ASSERT_EQ(35u + 10u + 1000u, n);
  EXPECT_EQ(4, bytes[0]);
  EXPECT_EQ(0, bytes[1]);
  EXPECT_EQ(0x04, bytes[2]);  // little-endian
  PLAT_ENVELOPE d{};
  ASSERT_EQ(0, plat_IpcDecodeEnvelope(bytes.data(), n, &d));
  EXPECT_EQ(e.seq, d.seq);
  EXPECT_EQ(e.target, d.target);
  EXPECT_STREQ("TA_API:Cmd", d.name);
  EXPECT_EQ(e.wParam, d.wParam);
  EXPECT_EQ(e.lParam, d.lParam);
  ASSERT_EQ(1000u, d.payloadSize);
  EXPECT_EQ(0, memcmp(d.payload, payload.data(), 1000));

  struct Bad {
    const char* what;
    size_t cut;      // bytes given to the decoder
    size_t at;       // a byte changed (npos: none)
    unsigned char to;
    int status;
  };
  const size_t none = static_cast<size_t>(-1);
  // The status tells what was wrong: -1 for bytes that end within the fixed part or the name, -2
  // for the type, -3 for a character of the name, -4 for the payload. With a 10-byte name the
  // payload size lies at bytes 41 to 44, low byte first, so 0x10 at 43 turns 1000 into 0x1003E8,
  // just over 1 MiB.
  const Bad bad[] = {
      {"empty", 0, none, 0, -1},
      {"short fixed part", 20, none, 0, -1},
      {"payload cut", n - 1, none, 0, -4},
      {"unknown type", n, 0, 0x63, -2},
      {"type zero", n, 0, 0, -2},
      {"name longer than the bytes", 12, 10, 200, -1},
      {"control byte in the name", n, 12, 0x01, -3},
      {"payload over 1 MiB", n, 43, 0x10, -4},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    // A fresh copy for each case, so that one change does not carry over into the next.
    std::vector<unsigned char> c(bytes.begin(), bytes.begin() + static_cast<long>(n));
    if (b.at != none) c[b.at] = b.to;
    EXPECT_EQ(b.status, plat_IpcDecodeEnvelope(c.data(), b.cut, &d));
  }
  // Over-long names and payloads are not encoded.
  PLAT_ENVELOPE big = e;
  // The pointer still leads to 1000 bytes, so the size has to be refused before anything is
  // copied.
  big.payloadSize = PLAT_ENVELOPE_MAX_PAYLOAD + 1;
  EXPECT_EQ(0u, plat_IpcEncodeEnvelope(&big, bytes.data(), bytes.size()));
  PLAT_ENVELOPE longName = e;
  // Fills the whole field and leaves no terminator, so the encoder must bound its search for the
  // end of the name.
  memset(longName.name, 'a', sizeof longName.name);
  EXPECT_EQ(0u, plat_IpcEncodeEnvelope(&longName, bytes.data(), bytes.size()));
  // 1045 bytes are needed and 100 offered: the result is 0, not a part of the envelope.
  EXPECT_EQ(0u, plat_IpcEncodeEnvelope(&e, bytes.data(), 100));  // no room
}

}  // namespace
