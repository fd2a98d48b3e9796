// The frame's DDE service "Tarvex", asked by a client instance of this
// process: connections by service and topic, executes and requests through
// the interpreter with the last error, the System topic's items, request
// items, and the raw WM_DDE_EXECUTE of the shell acknowledged with its own
// block.
#include "app_fixture.h"

namespace {

// DdeInitialize needs a callback, but the tests use synchronous transactions whose results come
// back from the call itself, so nothing is handled here.
HDDEDATA clientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) { return nullptr; }

// Takes over the handle and frees it, so a caller must not use it again. A null handle becomes the
// marker "<no data>", which keeps a refused request distinct from an empty answer. Trailing NULs
// are dropped, so the bytes "0\0" compare equal to "0".
std::string dataText(HDDEDATA data) {
  if (data == nullptr) return "<no data>";
  DWORD size = 0;
  const unsigned char* p = DdeAccessData(data, &size);
  std::string t(reinterpret_cast<const char*>(p), size);
  DdeUnaccessData(data);
  DdeFreeDataHandle(data);
  while (!t.empty() && t.back() == '\0') t.pop_back();
  return t;
}

}  // namespace

class DdeServer : public AppTest {
 protected:
  // The frame comes first so that its service can be there when a test connects. A failed ASSERT
  // still leads to TearDown, which is why client_ is tested against 0 there.
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    ASSERT_EQ(DdeInitialize(&client_, clientCallback, APPCMD_CLIENTONLY, 0), static_cast<UINT>(DMLERR_NO_ERROR));
  }
  void TearDown() override {
    // String handles belong to the client instance, so they are released before it is
    // uninitialized.
    for (HSZ h : held_) DdeFreeStringHandle(client_, h);
    if (client_ != 0) DdeUninitialize(client_);
    AppTest::TearDown();
  }
  // Each creation adds a use of the string, even for repeated text, so each result is stored and
  // released once in TearDown.
  HSZ hsz(const char* text) {
    HSZ h = DdeCreateStringHandle(client_, text, CP_WINANSI);
    held_.push_back(h);
    return h;
  }
  HCONV connect(const char* service, const char* topic) {
    return DdeConnect(client_, hsz(service), hsz(topic), nullptr);
  }
  // Waits up to 5 seconds. A refusal and a timeout both give a null handle and thus "<no data>".
  std::string request(HCONV conv, const char* item, UINT format = CF_TEXT) {
    DWORD flags = 0;
    return dataText(DdeClientTransaction(nullptr, 0, conv, hsz(item), format, XTYP_REQUEST, 5000, &flags));
  }
  DWORD execute(HCONV conv, const std::string& text) {
    // The seed is neither 0 nor DDE_FACK, so flags left unwritten can't pass for a refusal or an
    // acknowledgement.
    DWORD flags = 0xFFFF;
    // The size includes the terminating NUL. An execute has no item, hence the null string handle.
    DdeClientTransaction(text.c_str(), static_cast<DWORD>(text.size() + 1), conv, nullptr, CF_TEXT, XTYP_EXECUTE,
                         5000, &flags);
    return flags;
  }
  HWND frame_ = nullptr;
  DWORD client_ = 0;
  std::vector<HSZ> held_;
};

TEST_F(DdeServer, ConnectsOnlyToItsServiceAndTopics) {
  struct Case {
    const char* service;
    const char* topic;
    bool ok;
  };
  // Letter case is ignored in both names, and a match on just one of the two is not enough.
  const Case cases[] = {{"Tarvex", "Imaging", true}, {"TARVEX", "imaging", true}, {"tarvex", "SYSTEM", true},
                        {"Tarvex", "Other", false},  {"Other", "Imaging", false}};
  for (const Case& c : cases) {
    HCONV conv = connect(c.service, c.topic);
    EXPECT_EQ(conv != nullptr, c.ok) << c.service << "/" << c.topic;
    if (conv != nullptr) DdeDisconnect(conv);
  }
}

TEST_F(DdeServer, ExecutesAndRequestsReachTheInterpreter) {
  HCONV conv = connect("Tarvex", "Imaging");
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(request(conv, "GetLastDDEError"), "0");
  EXPECT_EQ(execute(conv, "[NoSuchCommand]"), 0u);
  EXPECT_EQ(request(conv, "GetLastDDEError"), "-6");
  EXPECT_EQ(execute(conv, "[GetLastDDEError]"), static_cast<DWORD>(DDE_FACK));
  EXPECT_EQ(request(conv, "GetLastDDEError"), "0");
  EXPECT_EQ(request(conv, "GetErrorMessage(-6)"), api_ErrorText(-6));
  // A wrong argument count: no data, the code kept.
  EXPECT_EQ(request(conv, "GetErrorMessage()"), "<no data>");
  EXPECT_EQ(request(conv, "GetLastDDEError"), "-5");
  // Neither a command nor a request item: no data, -10.
  EXPECT_EQ(request(conv, "NoSuchItem"), "<no data>");
  EXPECT_EQ(request(conv, "GetLastDDEError"), "-10");
  // No active document window: no data.
  EXPECT_EQ(request(conv, "DocWinDesc"), "<no data>");
  // An execute on the System topic runs as on Imaging.
  HCONV sys = connect("Tarvex", "System");
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(execute(sys, "[GetLastDDEError]"), static_cast<DWORD>(DDE_FACK));
  // The failure is raised on the System conversation and read through the Imaging one: both share
  // one last error.
  EXPECT_EQ(execute(sys, "[NoSuchCommand]"), 0u);
  EXPECT_EQ(request(conv, "GetLastDDEError"), "-6");
  DdeDisconnect(sys);
  DdeDisconnect(conv);
}

TEST_F(DdeServer, SystemTopicAnswersItsItems) {
  HCONV sys = connect("Tarvex", "System");
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(request(sys, "Topics"), "System\tImaging");
  EXPECT_EQ(request(sys, "SysItems"), "SysItems\tTopics\tStatus\tFormats\tHelp\tTopicItemList");
  EXPECT_EQ(request(sys, "Status"), "Ready");
  EXPECT_EQ(request(sys, "Formats"), "CF_TEXT");
  const std::string help = request(sys, "Help");
  const std::string last = "Commands supported under the 'Imaging' topic:\r\n";
  // Without this check a short help text would make the subtraction below wrap around and substr
  // throw.
  ASSERT_GE(help.size(), last.size());
  EXPECT_EQ(help.substr(help.size() - last.size()), last);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(help.rfind("Tarvex Help:", 0), 0u);
  EXPECT_EQ(request(sys, "TopicItemList"), "<no data>");
  // Format 512 gets no data here, while RasterFormatList on the Imaging topic answers it with a
  // record.
  EXPECT_EQ(request(sys, "Topics", 512), "<no data>");
  DdeDisconnect(sys);
}

TEST_F(DdeServer, RasterFormatListInTextAndAsARecord) {
  HCONV conv = connect("Tarvex", "Imaging");
  ASSERT_NE(conv, nullptr);
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(1, 0));
  ASSERT_NE(prefs, nullptr);
  int count = 0;
  for (const RasterEntry* e = prefs->rasterFormats; e != nullptr; e = e->next) ++count;
  const std::string text = request(conv, "RasterFormatList");
  // Without a comma, find gives npos and the whole text is compared, so a bare count also matches.
  EXPECT_EQ(text.substr(0, text.find(',')), std::to_string(count));
  DWORD flags = 0;
  // Calls the transaction directly because dataText would strip trailing zero bytes, which are
  // part of a binary record.
  HDDEDATA record = DdeClientTransaction(nullptr, 0, conv, hsz("RasterFormatList"), 512, XTYP_REQUEST, 5000, &flags);
  ASSERT_NE(record, nullptr);
  DWORD size = 0;
  const unsigned char* p = DdeAccessData(record, &size);
  // A 263-byte header is followed by 49 bytes per format: two formats make 263 + 98 = 361.
  ASSERT_EQ(size, 263u + 49u * count);
  // Builds a little-endian value byte by byte, so the offset needs no alignment.
  auto u32 = [&](size_t at) { return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (p[at + 3] << 24); };
  EXPECT_EQ(u32(0), 1041);
  EXPECT_EQ(u32(12), 1);
  EXPECT_EQ(u32(16), count);
  // The first entry starts at 263 with its name, and its index fills the last four bytes, 45 to
  // 48. An empty list has no entry to compare.
  if (count > 0) {
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 263), prefs->rasterFormats->name);
    EXPECT_EQ(u32(263 + 45), prefs->rasterFormats->index);
  }
  DdeUnaccessData(record);
  DdeFreeDataHandle(record);
  DdeDisconnect(conv);
}

// The shell's plain execute: acknowledged with its own block, 0x8000 when
// the text ran, 0 when it failed; the last error is left alone.
TEST_F(DdeServer, RawExecuteIsAcknowledgedWithItsBlock) {
  struct Ack {
    uintptr_t status = 0xFFFF, block = 0;
    int count = 0;
  };
  // Static because the window procedure is a lambda without captures and can't reach a local. The
  // reset clears what an earlier run in the same process left.
  static Ack ack;
  ack = Ack{};
  HWND client = plat_CreateWindow(
      "RawDdeClient", "", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DDE_ACK) {
          // The acknowledgement carries two values packed in lParam, the status and the block. The
          // receiver unpacks them, then frees the packing.
          UnpackDDElParam(WM_DDE_ACK, l, &ack.status, &ack.block);
          FreeDDElParam(WM_DDE_ACK, l);
          ++ack.count;
          return 0;
        }
        return DefWindowProc(h, m, w, l);
      },
      nullptr, 0, 0, 10, 10);
  ASSERT_NE(client, nullptr);
  struct Case {
    const char* text;
    uintptr_t status;
  };
  for (const Case& c : {Case{"[GetLastDDEError]", DDE_FACK}, Case{"[NoSuchCommand(1)]", 0}, Case{"[Save(\"a\"b)]", 0}}) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, strlen(c.text) + 1);
    memcpy(GlobalLock(block), c.text, strlen(c.text) + 1);
    GlobalUnlock(block);
    ack = Ack{};
    // A marker that neither outcome may change: through a DDE conversation the same kinds of text
    // would leave 0 or -6.
    api_SetLastDdeError(-99);
    PostMessage(frame_, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client), reinterpret_cast<LPARAM>(block));
    // PostMessage only queues the execute, so both it and the returning acknowledgement need the
    // message loop to run.
    pump();
    EXPECT_EQ(ack.count, 1) << c.text;
    EXPECT_EQ(ack.status, c.status) << c.text;
    EXPECT_EQ(ack.block, reinterpret_cast<uintptr_t>(block)) << c.text;
    EXPECT_EQ(api_GetLastDdeError(), -99);
    // The sender still owns the block after an execute and frees it once the acknowledgement is
    // in.
    GlobalFree(block);
  }
  DestroyWindow(client);
}
