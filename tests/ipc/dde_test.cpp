// DDE between real processes: the DDE management library (connections,
// wild connects, executes, requests, pokes, advise loops, registrations,
// re-entry while a server's callback pumps messages, time-outs and a dead
// server) and raw DDE messages (initiate to every window, execute and its
// acknowledgement). The peer program serves or asks as its arguments say;
// this program is the other side. Also the packed lParams and the string
// and data handles within one process.
#include <ctype.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_process.h"
#include "tarvexplat.h"

namespace {

using namespace ipctest;

/* What this program's DDE callback saw. */
struct Seen {
  std::vector<std::string> advised;
  std::vector<std::string> registered;
  int disconnects = 0;
} g_seen;
DWORD g_inst = 0;

std::string dataText(HDDEDATA data) {
  DWORD size = 0;
  const unsigned char* p = DdeAccessData(data, &size);
  std::string t(reinterpret_cast<const char*>(p), size);
  DdeUnaccessData(data);
  while (!t.empty() && t.back() == '\0') t.pop_back();
  return t;
}

std::string hszText(HSZ h) {
  char b[256] = "";
  DdeQueryString(g_inst, h, b, sizeof b, CP_WINANSI);
  return b;
}

HDDEDATA clientCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ, HDDEDATA data, uintptr_t, uintptr_t) {
  if (type == XTYP_ADVDATA) {
    g_seen.advised.push_back(data != nullptr ? dataText(data) : "(no data)");
    return reinterpret_cast<HDDEDATA>(uintptr_t{DDE_FACK});
  }
  if (type == XTYP_REGISTER) g_seen.registered.push_back(hszText(hsz1));
  if (type == XTYP_DISCONNECT) ++g_seen.disconnects;
  return nullptr;
}

class DdeTest : public IpcTest {
 protected:
  void SetUp() override {
    IpcTest::SetUp();
    g_seen = Seen{};
    g_inst = 0;
    ASSERT_EQ(static_cast<UINT>(DMLERR_NO_ERROR), DdeInitialize(&g_inst, clientCallback, APPCMD_CLIENTONLY, 0));
  }
  void TearDown() override {
    if (g_inst != 0) {
      EXPECT_TRUE(DdeUninitialize(g_inst));
      int strings = -1, data = -1, convs = -1;
      plat_DdeCounts(&strings, &data, &convs);
      EXPECT_EQ(0, strings);
      EXPECT_EQ(0, data);
      EXPECT_EQ(0, convs);
    }
    IpcTest::TearDown();
  }

  HSZ hsz(const char* text) {
    HSZ h = DdeCreateStringHandle(g_inst, text, CP_WINANSI);
    held_.push_back(h);
    return h;
  }
  void freeStrings() {
    for (HSZ h : held_) DdeFreeStringHandle(g_inst, h);
    held_.clear();
  }
  HCONV connect(const char* service, const char* topic) {
    HCONV c = DdeConnect(g_inst, hsz(service), hsz(topic), nullptr);
    return c;
  }
  /* An execute: the flags, and whether it answered TRUE. */
  DWORD execute(HCONV conv, const std::string& text, DWORD timeout, bool* ok) {
    DWORD flags = 0xFFFF;
    HDDEDATA r = DdeClientTransaction(text.c_str(), static_cast<DWORD>(text.size() + 1), conv, nullptr, CF_TEXT,
                                      XTYP_EXECUTE, timeout, &flags);
    *ok = r != nullptr;
    return flags;
  }
  /* Ends a server peer that also made a frame. */
  void endServer(Peer& server) {
    HWND frame = FindWindow("Tarvex:Frame", nullptr);
    ASSERT_NE(nullptr, frame);
    SendMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ("ddeleft 0 0 0", server.expect("ddeleft "));
    EXPECT_EQ(0, server.wait());
  }

  std::vector<HSZ> held_;
};

TEST_F(DdeTest, ConnectsOnlyToTheServiceAndItsTopics) {
  Peer a(dir_, {"start", "ddeserver", "frame", "loop"});
  ASSERT_EQ("ddeserver 0 1", a.expect("ddeserver "));
  ASSERT_FALSE(a.expect("frame ").empty());
  struct Case {
    const char* service;
    const char* topic;
    bool ok;
  };
  const Case cases[] = {
      {"TARVEX", "imaging", true}, {"tarvex", "System", true},   {"TARVEX", "Other", false},
      {"Other", "Imaging", false}, {"TARVEXX", "Imaging", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.service) + "/" + c.topic);
    HCONV conv = connect(c.service, c.topic);
    EXPECT_EQ(c.ok, conv != nullptr);
    if (conv == nullptr) {
      EXPECT_EQ(static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED), DdeGetLastError(g_inst));
    } else {
      CONVINFO info{};
      info.cb = sizeof info;
      ASSERT_NE(0u, DdeQueryConvInfo(conv, 0xFFFFFFFFu, &info));
      EXPECT_EQ(0, DdeCmpStringHandles(info.hszTopic, hsz(c.topic)));
      EXPECT_TRUE(info.wStatus & ST_CLIENT);
      EXPECT_TRUE(DdeDisconnect(conv));
      EXPECT_EQ("disconnect", a.expect("disconnect"));
    }
  }
  // A wild connect, by service or by nothing, lists both topics.
  for (HSZ service : {hsz("Tarvex"), static_cast<HSZ>(nullptr)}) {
    HCONVLIST list = DdeConnectList(g_inst, service, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, list);
    std::vector<std::string> topics;
    for (HCONV c = DdeQueryNextServer(list, nullptr); c != nullptr; c = DdeQueryNextServer(list, c)) {
      CONVINFO info{};
      info.cb = sizeof info;
      ASSERT_NE(0u, DdeQueryConvInfo(c, 0xFFFFFFFFu, &info));
      // Names compare without case: the first spelling seen is kept.
      std::string name = hszText(info.hszSvcPartner) + "/" + hszText(info.hszTopic);
      for (char& ch : name) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      topics.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"TARVEX/SYSTEM", "TARVEX/IMAGING"}), topics);
    EXPECT_TRUE(DdeDisconnectList(list));
    EXPECT_EQ("disconnect", a.expect("disconnect"));
    EXPECT_EQ("disconnect", a.expect("disconnect"));
  }
  // A wild connect by topic takes the one pair.
  HCONV one = DdeConnect(g_inst, nullptr, hsz("Imaging"), nullptr);
  ASSERT_NE(nullptr, one);
  EXPECT_TRUE(DdeDisconnect(one));
  freeStrings();
  endServer(a);
}

TEST_F(DdeTest, TransactionsExecuteRequestPokeAndAdvise) {
  Peer a(dir_, {"start", "ddeserver", "frame", "loop"});
  ASSERT_EQ("ddeserver 0 1", a.expect("ddeserver "));
  ASSERT_FALSE(a.expect("frame ").empty());
  HCONV conv = connect("TARVEX", "imaging");
  ASSERT_NE(nullptr, conv);

  bool ok = false;
  EXPECT_EQ(static_cast<DWORD>(DDE_FACK), execute(conv, "[GetNumberDocwins]", 5000, &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ("execute [GetNumberDocwins]", a.expect("execute "));
  EXPECT_EQ(0u, execute(conv, "[fail]", 5000, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<UINT>(DMLERR_NOTPROCESSED), DdeGetLastError(g_inst));

  // Requests: the data is the caller's to free; an item without data fails.
  DWORD flags = 0;
  HDDEDATA r = DdeClientTransaction(nullptr, 0, conv, hsz("GetDocWins"), CF_TEXT, XTYP_REQUEST, 5000, &flags);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ("reply to GetDocWins", dataText(r));
  char buf[8];
  EXPECT_EQ(8u, DdeGetData(r, buf, sizeof buf, 0));
  EXPECT_EQ(0, memcmp(buf, "reply to", 8));
  EXPECT_EQ(20u, DdeGetData(r, nullptr, 0, 0));
  EXPECT_EQ(2u, DdeGetData(r, buf, sizeof buf, 18));
  EXPECT_EQ(0u, DdeGetData(r, buf, sizeof buf, 21));
  EXPECT_TRUE(DdeFreeDataHandle(r));
  EXPECT_FALSE(DdeFreeDataHandle(r));
  EXPECT_EQ(nullptr, DdeClientTransaction(nullptr, 0, conv, hsz("Nothing"), CF_TEXT, XTYP_REQUEST, 5000, &flags));
  EXPECT_EQ(static_cast<UINT>(DMLERR_NOTPROCESSED), DdeGetLastError(g_inst));

  // A poke, with its data in a handle that the transaction takes over.
  HDDEDATA poke = DdeCreateDataHandle(g_inst, "42", 3, 0, nullptr, CF_TEXT, 0);
  EXPECT_NE(nullptr,
            DdeClientTransaction(reinterpret_cast<const unsigned char*>(poke), 0xFFFFFFFFu, conv, hsz("DocWinDescOffset"),
                                 CF_TEXT, XTYP_POKE, 5000, &flags));
  EXPECT_EQ(static_cast<DWORD>(DDE_FACK), flags);
  EXPECT_EQ("poke DocWinDescOffset 42 1", a.expect("poke "));

  // An advise loop: each post arrives as advise data, until it stops.
  HSZ item = hsz("NotifyTV -- ChangePage");
  EXPECT_NE(nullptr, DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 5000, &flags));
  EXPECT_EQ("advstart NotifyTV -- ChangePage", a.expect("advstart "));
  EXPECT_EQ(nullptr, DdeClientTransaction(nullptr, 0, conv, hsz("NotifyTV -- Nothing"), CF_TEXT, XTYP_ADVSTART,
                                          5000, &flags));
  execute(conv, "[advise:page 2]", 5000, &ok);
  execute(conv, "[advise:page 3]", 5000, &ok);
  EXPECT_EQ((std::vector<std::string>{"page 2", "page 3"}), g_seen.advised);
  EXPECT_NE(nullptr, DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTOP, 5000, &flags));
  EXPECT_EQ("advstop NotifyTV -- ChangePage", a.expect("advstop "));
  execute(conv, "[advise:page 4]", 5000, &ok);
  EXPECT_EQ(2u, g_seen.advised.size());

  EXPECT_TRUE(DdeDisconnect(conv));
  EXPECT_FALSE(DdeDisconnect(conv));
  EXPECT_EQ(nullptr, DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, &flags));
  freeStrings();
  endServer(a);
}

TEST_F(DdeTest, AClientStartedFirstHearsOfTheService) {
  Peer b(dir_, {"start", "ddeclient", "until=register"});
  ASSERT_EQ("ddeclient 0", b.expect("ddeclient "));
  Peer a(dir_, {"start", "ddeserver", "frame", "loop"});
  ASSERT_EQ("ddeserver 0 1", a.expect("ddeserver "));
  EXPECT_EQ("register Tarvex", b.expect("register "));
  EXPECT_EQ("until register 1", b.expect("until "));
  EXPECT_EQ(0, b.wait());
  // This client hears of it too, when it looks for messages.
  MSG m;
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(std::vector<std::string>{"Tarvex"}, g_seen.registered);
  ASSERT_FALSE(a.expect("frame ").empty());
  endServer(a);
}

TEST_F(DdeTest, ACallbackThatPumpsIsEnteredAgainAndAnswersBusy) {
  Peer a(dir_, {"start", "ddeserver", "frame", "loop"});
  ASSERT_EQ("ddeserver 0 1", a.expect("ddeserver "));
  ASSERT_FALSE(a.expect("frame ").empty());
  Peer b(dir_, {"start", "ddeclient", "connect=Tarvex/Imaging", "exec=[nest]@10000"});
  EXPECT_EQ("connect 1 err 0x0", b.expect("connect "));
  EXPECT_EQ("nested", a.expect("nested"));
  // The server's callback waits in its nested loop: this execute enters it
  // again and is refused busy.
  HCONV conv = connect("Tarvex", "Imaging");
  ASSERT_NE(nullptr, conv);
  bool ok = true;
  EXPECT_EQ(static_cast<DWORD>(DDE_FBUSY), execute(conv, "[second]", 5000, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<UINT>(DMLERR_BUSY), DdeGetLastError(g_inst));
  EXPECT_EQ("busy refused", a.expect("busy refused"));
  EXPECT_EQ("exec [nest] ret 1 flags 0x8000 err 0x0", b.expect("exec "));
  EXPECT_EQ(0, b.wait());
  // The server is free again.
  EXPECT_EQ(static_cast<DWORD>(DDE_FACK), execute(conv, "[third]", 5000, &ok));
  EXPECT_TRUE(DdeDisconnect(conv));
  freeStrings();
  endServer(a);
}

TEST_F(DdeTest, ABlockedServerTimesOutAndAKilledOneEndsTheTransaction) {
  {
    Peer a(dir_, {"start", "ddeserver", "loop"});
    ASSERT_EQ("ddeserver 0 1", a.expect("ddeserver "));
    HCONV conv = connect("TARVEX", "Imaging");
    ASSERT_NE(nullptr, conv);
    bool ok = true;
    const int64_t start = monoMs();
    execute(conv, "[hang]", 500, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(static_cast<UINT>(DMLERR_EXECACKTIMEOUT), DdeGetLastError(g_inst));
    EXPECT_GE(monoMs() - start, 500);
    EXPECT_LT(monoMs() - start, 5000);
    EXPECT_EQ("hanging", a.expect("hanging"));
    kill(a.pid(), SIGKILL);
    EXPECT_EQ(128 + SIGKILL, a.wait());
    // The conversation ends when this side sees the connection end.
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(1, g_seen.disconnects);
    EXPECT_FALSE(DdeDisconnect(conv));
    // The service is gone with it.
    EXPECT_EQ(nullptr, connect("TARVEX", "Imaging"));
  }
  {
    Peer a(dir_, {"start", "ddeserver", "loop"});
    ASSERT_EQ("ddeserver 0 1", a.expect("ddeserver "));
    Peer b(dir_, {"start", "ddeclient", "connect=Tarvex/Imaging", "exec=[hang]@20000"});
    EXPECT_EQ("connect 1 err 0x0", b.expect("connect "));
    EXPECT_EQ("hanging", a.expect("hanging"));
    const int64_t start = monoMs();
    kill(a.pid(), SIGKILL);
    EXPECT_EQ(128 + SIGKILL, a.wait());
    EXPECT_EQ("exec [hang] ret 0 flags 0x0 err 0x400E", b.expect("exec "));
    EXPECT_LT(monoMs() - start, 5000);
    EXPECT_EQ(0, b.wait());
  }
  // No server: its entry goes when a client looks for it.
  EXPECT_EQ(nullptr, connect("TARVEX", "Imaging"));
  EXPECT_EQ(static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED), DdeGetLastError(g_inst));
  freeStrings();
}

// Raw DDE needs no DDE instance here: this program takes part only at the
// end (a broadcast waits for every process that takes part).
TEST_F(IpcTest, RawDdeInitiateAndExecuteBetweenProcesses) {
  Peer a(dir_, {"start", "frame", "loop"});
  ASSERT_FALSE(a.expect("frame ").empty());
  Peer b(dir_, {"start", "rawclient=[OpenDocWin(0,0,\"x.tif\")]"});
  EXPECT_EQ("ack app TARVEX topic Imaging", b.expect("ack "));
  EXPECT_EQ("rawexec [OpenDocWin(0,0,\"x.tif\")]", a.expect("rawexec "));
  // Each side freed its own copies of the atoms, blocks and packed values.
  EXPECT_EQ("rawserver blocks 0 packed 0 atoms 0", a.expect("rawserver "));
  EXPECT_EQ("execack status 0x8000 own 1", b.expect("execack "));
  EXPECT_EQ("rawleft blocks 0 packed 0 atoms 0", b.expect("rawleft "));
  EXPECT_EQ(0, b.wait());
  HWND frame = startAndFind();
  ASSERT_NE(nullptr, frame);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, a.wait());
}

TEST(DdeLocal, StringHandlesDataHandlesAndPackedValues) {
  tarvex::test::TempDir temp{"tarvex-dde"};
  const std::string dir = temp.path() + "/run";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  plat_IpcSetDirectory(dir.c_str());
  DWORD inst = 0;
  ASSERT_EQ(static_cast<UINT>(DMLERR_NO_ERROR), DdeInitialize(&inst, clientCallback, APPCMD_CLIENTONLY, 0));
  g_inst = inst;
  HSZ a = DdeCreateStringHandle(inst, "Imaging", CP_WINANSI);
  HSZ b = DdeCreateStringHandle(inst, "IMAGING", CP_WINANSI);
  HSZ c = DdeCreateStringHandle(inst, "System", CP_WINANSI);
  EXPECT_EQ(a, b);  // one handle per text without case
  EXPECT_EQ(0, DdeCmpStringHandles(a, b));
  EXPECT_LT(DdeCmpStringHandles(a, c), 0);  // "IMAGING" before "SYSTEM"
  EXPECT_GT(DdeCmpStringHandles(c, a), 0);
  // A request item is a whole command with a file's path in it: names run
  // to 16383 characters; a longer one is refused with a code to read.
  HSZ long300 = DdeCreateStringHandle(inst, std::string(300, 'x').c_str(), CP_WINANSI);
  EXPECT_NE(nullptr, long300);
  EXPECT_EQ(300u, DdeQueryString(inst, long300, nullptr, 0, CP_WINANSI));
  EXPECT_TRUE(DdeFreeStringHandle(inst, long300));
  HSZ longest = DdeCreateStringHandle(inst, std::string(16383, 'y').c_str(), CP_WINANSI);
  EXPECT_NE(nullptr, longest);
  EXPECT_TRUE(DdeFreeStringHandle(inst, longest));
  EXPECT_EQ(nullptr, DdeCreateStringHandle(inst, std::string(16384, 'z').c_str(), CP_WINANSI));
  EXPECT_EQ(static_cast<UINT>(DMLERR_INVALIDPARAMETER), DdeGetLastError(inst));
  EXPECT_EQ(nullptr, DdeCreateStringHandle(inst, "", CP_WINANSI));
  char text[4];
  EXPECT_EQ(7u, DdeQueryString(inst, a, nullptr, 0, CP_WINANSI));
  EXPECT_EQ(3u, DdeQueryString(inst, a, text, sizeof text, CP_WINANSI));
  EXPECT_STREQ("Ima", text);
  EXPECT_TRUE(DdeFreeStringHandle(inst, a));
  EXPECT_EQ(7u, DdeQueryString(inst, b, nullptr, 0, CP_WINANSI));  // one reference left
  EXPECT_TRUE(DdeFreeStringHandle(inst, b));
  EXPECT_FALSE(DdeFreeStringHandle(inst, b));
  EXPECT_EQ(0u, DdeQueryString(inst, b, text, sizeof text, CP_WINANSI));
  EXPECT_STREQ("", text);

  // A client-only instance serves nothing.
  EXPECT_EQ(nullptr, DdeNameService(inst, c, nullptr, DNS_REGISTER));
  EXPECT_EQ(static_cast<UINT>(DMLERR_DLL_USAGE), DdeGetLastError(inst));
  EXPECT_EQ(0u, DdeGetLastError(inst));  // read once

  HDDEDATA d = DdeCreateDataHandle(inst, "abc", 3, 2, c, CF_TEXT, 0);
  ASSERT_NE(nullptr, d);
  DWORD size = 0;
  unsigned char* p = DdeAccessData(d, &size);
  ASSERT_EQ(5u, size);
  EXPECT_EQ(0, memcmp(p + 2, "abc", 3));
  EXPECT_TRUE(DdeUnaccessData(d));
  EXPECT_EQ(d, DdeAddData(d, "xy", 2, 4));
  EXPECT_EQ(6u, DdeGetData(d, nullptr, 0, 0));
  EXPECT_TRUE(DdeFreeDataHandle(d));
  EXPECT_EQ(nullptr, DdeAccessData(d, &size));
  EXPECT_EQ(0u, size);
  EXPECT_FALSE(DdeFreeDataHandle(reinterpret_cast<HDDEDATA>(uintptr_t{1})));
  EXPECT_EQ(0u, DdeGetData(reinterpret_cast<HDDEDATA>(uintptr_t{0x40}), nullptr, 0, 0));
  EXPECT_TRUE(DdeFreeStringHandle(inst, c));
  EXPECT_TRUE(DdeUninitialize(inst));
  EXPECT_FALSE(DdeUninitialize(inst));
  EXPECT_EQ(nullptr, DdeCreateStringHandle(inst, "x", CP_WINANSI));

  // Packed values: an acknowledgement's two values in one lParam.
  const int before = plat_DdePackedCount();
  const LPARAM packed = PackDDElParam(WM_DDE_ACK, DDE_FACK, 0x1234560);
  uintptr_t lo = 0, hi = 0;
  EXPECT_TRUE(UnpackDDElParam(WM_DDE_ACK, packed, &lo, &hi));
  EXPECT_EQ(static_cast<uintptr_t>(DDE_FACK), lo);
  EXPECT_EQ(uintptr_t{0x1234560}, hi);
  EXPECT_EQ(before + 1, plat_DdePackedCount());
  EXPECT_TRUE(FreeDDElParam(WM_DDE_ACK, packed));
  EXPECT_FALSE(FreeDDElParam(WM_DDE_ACK, packed));
  EXPECT_FALSE(UnpackDDElParam(WM_DDE_ACK, packed, &lo, &hi));
  EXPECT_FALSE(UnpackDDElParam(WM_DDE_ACK, 12345, &lo, &hi));
  EXPECT_EQ(before, plat_DdePackedCount());
  // An initiate's values are two atoms in the words of lParam.
  EXPECT_TRUE(UnpackDDElParam(WM_DDE_INITIATE, MAKELPARAM(0xC001, 0xC002), &lo, &hi));
  EXPECT_EQ(0xC001u, lo);
  EXPECT_EQ(0xC002u, hi);
  plat_IpcStop();
  plat_IpcSetDirectory(nullptr);
}

}  // namespace
