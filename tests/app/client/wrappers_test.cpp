// The client library's command wrappers against a stand-in for the main
// program (a process of its own that records each block and answers as
// scripted): one row per call with its handler, block size, the places its
// arguments go and what comes back; outputs change only on the result 0,
// with the few exceptions the library makes; the checks that send nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "peer_process.h"
#include "tarvexpi.h"

namespace {

using ipctest::Peer;
using tarvex::test::TempDir;

// What one block looked like.
struct Sent {
  // The name under which the main program looks up the call. It is the name in the block and can
  // differ from the wrapper's own: TA_GetObjectType arrives as GetTVObjectType.
  std::string handler;
  // The size as the peer reports it. It is kept apart from bytes.size() so that a row can check
  // the announced length and the recorded bytes separately.
  size_t size = 0;
  std::vector<unsigned char> bytes;
  // Reads width bytes from offset with the lowest byte first, so the bytes 4d 00 00 00 give 77.
  // The width can be at most 8. Bytes past the end of the block count as 0 and raise no error, so
  // a check for the value 0 also passes on a block that is too short; the size has to be checked
  // as well.
  uint64_t at(size_t offset, int width) const {
    uint64_t v = 0;
    for (int i = 0; i < width && offset + i < bytes.size(); ++i) v |= uint64_t{bytes[offset + i]} << (8 * i);
    return v;
  }
  // Collects characters up to the first zero byte or the end of the block. A text whose terminator
  // is missing therefore still comes back; where the terminator itself matters, the tests check
  // its byte with at() or by index.
  std::string text(size_t offset) const {
    std::string s;
    for (size_t i = offset; i < bytes.size() && bytes[i] != 0; ++i) s += static_cast<char>(bytes[i]);
    return s;
  }
};

// Turns one recorded line, of the form "block", handler, size, hex digits, into a Sent. A line
// without digits leaves bytes empty, and a field that cannot be read stays at or becomes its zero
// value, so a malformed line shows up in the comparisons and not as a crash.
Sent parse(const std::string& line) {
  Sent s;
  std::istringstream words(line);
  std::string word, hex;
  // The first word is the line's tag and is read only to be skipped. The order of the others must
  // match the order in which the peer prints them.
  words >> word >> s.handler >> s.size >> hex;
  // Two digits make one byte: "6f6b00" gives 0x6f, 0x6b, 0. The bound i + 1 leaves out a single
  // digit at the end instead of reading beyond the string.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    s.bytes.push_back(static_cast<unsigned char>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return s;
}

// Writes the low width bytes of v as hex digits, lowest byte first, which is the order Sent::at
// reads. The value 77 in 4 bytes becomes "4d000000"; 0x6b6f in 3 bytes becomes "6f6b00", the text
// "ok" with its terminator.
std::string hexOf(uint64_t v, int width) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < width; ++i) {
    // Takes byte i of the value. Bits above the requested width are dropped silently, so a Field
    // has to be wide enough for its value.
    const unsigned b = static_cast<unsigned>(v >> (8 * i)) & 0xFF;
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A field: offset, width in bytes, value (little-endian).
struct Field {
  // Counted from the start of the whole block, not from the start of the arguments. Calls without
  // arguments send 45 bytes, and the arguments of the others begin at 45 or later.
  size_t at;
  // Between 1 and 8. For texts the width is often one more than the length, so that the
  // terminating zero is compared too: {53, 2, 'f'} means 'f' followed by 0.
  int width;
  // A negative argument is written as its bit pattern in the field's width, because Sent::at never
  // extends a sign: -1 in two bytes is 0xFFFF, not -1.
  uint64_t value;
};

// The caller's variables, with values the server never writes.
struct Outs {
  // Shared by the calls with 32-bit outputs; a call with several takes neighbouring elements, so a
  // result stored in the wrong variable is noticed.
  int32_t a[8];
  int16_t h[4];
  uint16_t u;
  uint32_t w;
  double d;
  char text[64];
  int32_t ids[8];
  // Puts every variable back to its known filler. expectRows calls it before each wrapper call,
  // because a value left from the call before could otherwise pass for a fresh result.
  void reset() {
    memset(static_cast<void*>(this), 0, sizeof *this);  // the padding too: outputs are compared whole
    // The same byte in all positions makes a partial write visible: storing only the low 16 bits
    // of 2 leaves 0x5A5A0002, while a full 32-bit write leaves 2.
    for (int32_t& v : a) v = 0x5A5A5A5A;
    for (int16_t& v : h) v = 0x5A5A;
    u = 0x5A5A;
    w = 0x5A5A5A5A;
    d = -1.5;
    memset(text, 'Z', sizeof text);
    // The filler needs an end of its own. Without it, EXPECT_STREQ on a buffer that a wrapper left
    // alone would read past the array.
    text[sizeof text - 1] = 0;
    for (int32_t& v : ids) v = 0x5A5A5A5A;
  }
};

// One call with everything expected of it. The row is data only: expectRows runs it twice and
// compares, so a new wrapper is covered by adding a row. The field order matters, since the tables
// fill it by position.
struct Row {
  // Only used to label failures. It may differ from the handler when several wrappers end in the
  // same one, as GetButtonStatus and GetState both do in GetProperty.
  const char* name;
  const char* handler;
  // The whole block in bytes. The tables write it as the variable part plus the fixed part:
  // GetErrorMessage with a buffer of 20 is 20 + 50, and SetHotspotID with two texts of one
  // character is 1 + 1 + 57.
  size_t size;
  // Makes the call with fixed arguments and hands it the outputs from the Outs it is given. It
  // must return the wrapper's result unchanged, as both the failing and the successful result are
  // checked.
  std::function<int32_t(Outs&)> call;
  // Only the places listed are compared. An empty list still leaves the handler, the size and the
  // common value at offset 2 under test.
  std::vector<Field> in;      // what the block carries
  std::vector<Field> writes;  // what the server writes back
  std::function<void(const Outs&)> stored;  // outputs after the result 0
};

// Gives each test a peer process of its own and a directory of its own for the connection. A test
// works in a fixed rhythm: setScript decides the answer, the wrapper is called, next() fetches the
// block that the peer recorded for it.
class ClientWrappers : public ::testing::Test {
 protected:
  // The order counts. The directory and the first script exist before the peer starts, and the
  // connection on this side is opened only after the peer has reported its frame. An ASSERT that
  // fails here skips the test body, but TearDown still runs, which is why it allows for a missing
  // peer or frame.
  void SetUp() override {
    dir_ = temp_.path() + "/run";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    script_ = temp_.path() + "/script";
    setScript(0, {});
    plat_IpcSetDirectory(dir_.c_str());
    // The library keeps its frame, advise window and callbacks in state that outlives a single
    // test. Without these resets a test could use the window of a peer that has already ended, or
    // find a subscription window set where it expects none.
    ta_ResetFrame();
    ta_ResetAdviseWindow();
    ta_ResetCallbacks();
    // The peer gets the path of the script and not its content, so later calls of setScript can
    // change the answers without a restart.
    peer_ = std::make_unique<Peer>(dir_, std::vector<std::string>{"--script=" + script_});
    // Waits until the peer says that its frame is there. A wrapper called sooner might find no
    // main program and fail with -14, as WithoutTheMainProgram shows.
    ASSERT_EQ("frame", peer_->expect("frame"));
    ASSERT_TRUE(plat_IpcStart());
  }
  // Ends the peer before the connection and its directory are given up, and forgets the library's
  // state afterwards, so that nothing of this test reaches the next one in the same process.
  void TearDown() override {
    HWND frame = FindWindow("Tarvex:Frame", nullptr);
    // Asks the peer to close through its own message loop. The message is posted, so this call
    // does not wait for the peer; the wait follows separately.
    if (frame != nullptr) PostMessage(frame, WM_CLOSE, 0, 0);
    // The pointer is null when SetUp stopped before the peer was started.
    if (peer_ != nullptr) peer_->wait();
    peer_.reset();
    ta_ResetFrame();
    ta_ResetAdviseWindow();
    ta_ResetCallbacks();
    plat_IpcStop();
    plat_IpcSetDirectory(nullptr);
  }

  // Replaces the whole script: one line with the result, then one line for each field the peer is
  // to write into the block before it answers. The field {45, 4, 77} becomes "put 45 4d000000".
  // The script stays in force for all calls up to the next setScript.
  void setScript(int32_t result, const std::vector<Field>& writes) {
    std::string s = "result " + std::to_string(result) + "\n";
    for (const Field& f : writes) s += "put " + std::to_string(f.at) + " " + hexOf(f.value, f.width) + "\n";
    tarvex::test::writeFile(script_, s);
  }

  // Takes the next recorded block. Blocks arrive in the order of the calls, so a test has to take
  // one for every call that sent something, even when it does not look at it; otherwise a later
  // check would get the block of an earlier call.
  Sent next() { return parse(peer_->expect("block ")); }

  // Each row called twice: with a failing result, then with 0.
  void expectRows(const std::vector<Row>& rows);

  // Nothing was sent: a bare probe call goes next and is the next block.
  void expectNothingSent() {
    // The probe is a call with a valid output pointer, so it is certain to send. Had any call
    // before it sent a block, that block would come out of next() first and its handler name would
    // not match.
    int16_t count = 0;
    // This overwrites the test's script, so a test has to set its own again before its next call.
    setScript(0, {{45, 2, 0}});
    // An ASSERT that fails here leaves only this helper, and the test goes on. The SUCCESS of the
    // probe is needed first, since next() has nothing to fetch if the probe itself was not sent.
    ASSERT_EQ(0, TA_GetNumberPages(1, &count));
    EXPECT_EQ("GetNumberPages", next().handler);
  }

  // Declared first and so destroyed last, after the peer and the two paths that lie inside it.
  TempDir temp_{"tarvex-client"};
  std::string dir_, script_;
  std::unique_ptr<Peer> peer_;
};

// For each row the first call proves that a failure leaves the outputs alone although the server
// has written into the block, and the second proves that the same block is copied out on 0. The
// block's content is checked in the first call only, because both calls pass the same arguments.
void ClientWrappers::expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An untouched copy of the fillers, against which the outputs are compared after the failing
    // call.
    Outs before;
    before.reset();
    Outs o;
    // A failing result: the server writes its block back, the caller's
    // variables stay as they were.
    setScript(-8, row.writes);
    // The variables start from the fillers, so that whatever the wrapper stores stands out.
    o.reset();
    EXPECT_EQ(-8, row.call(o));
    // The block is fetched before any comparison, so a mismatch in this row does not leave its
    // block behind for the following one.
    const Sent s = next();
    EXPECT_EQ(row.handler, s.handler);
    EXPECT_EQ(row.size, s.size);
    EXPECT_EQ(row.size, s.bytes.size());
    // This value stands at the same place in the block of every row, whatever the handler.
    EXPECT_EQ(0x4024Bu, s.at(2, 4));
    // The width limits what is compared, so the value in the row must already be cut to it. The
    // offset is added to the message because many fields of a row can fail with similar numbers.
    for (const Field& f : row.in) EXPECT_EQ(f.value, s.at(f.at, f.width)) << "at " << f.at;
    // Compares the whole structure in one go, so a write to a variable that the row does not name
    // is caught too. It relies on reset() having cleared the padding, which would otherwise hold
    // chance values.
    EXPECT_EQ(0, memcmp(&before, &o, sizeof o));
    // The result 0: the outputs come from the block.
    setScript(0, row.writes);
    // Cleared again, so that the checks after success cannot be met by something stored during the
    // failing call.
    o.reset();
    EXPECT_EQ(0, row.call(o));
    // Takes the second call's block out of the queue. Without this the next row would compare its
    // fields with this one.
    EXPECT_EQ(row.handler, next().handler);
    // Rows for calls without outputs carry nullptr here, which makes an empty function; calling
    // that would throw.
    if (row.stored) row.stored(o);
  }
}

// The general table. Each row uses arguments that differ from one another wherever it can, so that
// two arguments swapped by a wrapper end up in the wrong place and are seen.
TEST_F(ClientWrappers, EachCallSendsItsBlockAndCopiesResultsOnlyOnSuccess) {
  // Texts are written as little-endian numbers: "abc" is 0x636261, and "a" and "b" one after the
  // other with their terminators are 0x00620061. Doubles appear as their bit pattern, so 1.0 is
  // 0x3FF0000000000000. The same offset can carry an argument on the way out and a result on the
  // way back. GetExtDocumentWindowMode stores 16 bits widened with zeros, so 0x1234FFFF comes back
  // as 0xFFFF, while GetButtonStatus and GetState replace only the low half of the caller's
  // variable.
  const std::vector<Row> rows = {
      {"CreateDocumentWindow", "CreateDocumentWindow", 3 + 49,
       [](Outs& o) { return TA_CreateDocumentWindow("abc", &o.a[0]); }, {{45, 4, 0x636261}}, {{45, 4, 77}},
       [](const Outs& o) { EXPECT_EQ(77, o.a[0]); }},
      {"CloseDocumentWindow", "CloseDocumentWindow", 51, [](Outs&) { return TA_CloseDocumentWindow(9, 1); },
       {{45, 4, 9}, {49, 2, 1}}, {}, nullptr},
      {"ReplaceDocument", "ReplaceDocument", 567, [](Outs& o) { return TA_ReplaceDocument(4, 2, 3, "f", &o.a[0]); },
       {{45, 4, 4}, {49, 2, 2}, {51, 2, 3}, {53, 2, 'f'}}, {{45, 4, 12}}, [](const Outs& o) { EXPECT_EQ(12, o.a[0]); }},
      {"PrintAreaDocumentWindow", "PrintAreaDocumentWindow", 69,
       [](Outs&) { return TA_PrintAreaDocumentWindow(1, 2, 3, 4, 5, 6, 7); },
       {{45, 4, 1}, {49, 2, 2}, {51, 4, 3}, {55, 4, 4}, {59, 4, 5}, {63, 4, 6}, {67, 2, 7}}, {}, nullptr},
      {"PrintDocumentWindow 64", "PrintDocumentWindow", 71,
       [](Outs&) { return TA_PrintDocumentWindow(1, 0, 2, 3, 4, 5, 6, 64, 8, -1, 4, 11); },
       {{45, 4, 1}, {49, 2, 0}, {53, 2, 3}, {61, 2, 64}, {65, 2, 0xFFFF}, {67, 2, 4}, {69, 2, 11}}, {}, nullptr},
      {"FaxDocumentWindow", "FaxDocumentWindow", 16 + 117,
       [](Outs& o) { return TA_FaxDocumentWindow(2, "555", 1, 2, 3, 4, 5, 6, 7, 8, 16, o.text); },
       {{45, 4, 2}, {49, 4, 0x353535}, {99, 2, 1}, {113, 2, 8}, {115, 2, 16}}, {{45, 3, 0x6b6f}},
       [](const Outs& o) { EXPECT_STREQ("ok", o.text); }},
      {"ShowTextMatch", "ShowTextMatch", 56, [](Outs&) { return TA_ShowTextMatch(3, 2); }, {{45, 4, 3}, {53, 2, 2}},
       {}, nullptr},
      {"TextReplace", "TextReplace", 2 + 1 + 69,
       [](Outs& o) { return TA_TextReplace(1, 2, 3, "ab", "c", 4, &o.a[0]); },
       {{49, 4, 2}, {53, 4, 3}, {57, 4, 4}, {65, 3, 0x6261}, {68, 2, 0x63}}, {{45, 4, 5}},
       [](const Outs& o) { EXPECT_EQ(5, o.a[0]); }},
      {"SetUserAttribute", "SetUserAttribute", 1 + 3 + 55,
       [](Outs&) { return TA_SetUserAttribute(6, "n", 3, "xyz"); },
       {{45, 4, 6}, {51, 2, 3}, {53, 2, 'n'}, {55, 3, 0x7a7978}}, {}, nullptr},
      {"GetActiveDocumentWindow", "GetActiveDocumentWindow", 49,
       [](Outs& o) { return TA_GetActiveDocumentWindow(&o.a[0]); }, {}, {{45, 4, 5}},
       [](const Outs& o) { EXPECT_EQ(5, o.a[0]); }},
      {"CloseAllDocumentWindows", "CloseAllDocumentWindows", 47, [](Outs&) { return TA_CloseAllDocumentWindows(1); },
       {{45, 2, 1}}, {}, nullptr},
      {"Terminate", "Terminate", 45, [](Outs&) { return TA_Terminate(); }, {}, {}, nullptr},
      {"EndFrame", "EndFrame", 45, [](Outs&) { return TA_EndFrame(); }, {}, {}, nullptr},
      {"GetErrorMessage", "GetErrorMessage", 20 + 50, [](Outs& o) { return TA_GetErrorMessage(-4, 20, o.text); },
       {{45, 2, 0xFFFC}, {47, 2, 20}}, {{49, 3, 0x6f6e}}, [](const Outs& o) { EXPECT_STREQ("no", o.text); }},
      {"GetPageIDs", "GetPageIDs", 4 * 3 + 51, [](Outs& o) { return TA_GetPageIDs(7, 3, &o.h[0], o.ids); },
       {{45, 4, 7}, {49, 2, 3}}, {{45, 2, 2}, {47, 4, 100}, {51, 4, 101}},
       [](const Outs& o) {
         // The caller has room for three ids, which gives the block its 4 * 3 bytes, but the
         // server reports two.
         EXPECT_EQ(2, o.h[0]);
         EXPECT_EQ(100, o.ids[0]);
         EXPECT_EQ(101, o.ids[1]);
         // The third element keeps its filler: the wrapper copies as many ids as the server
         // reports, not as many as would fit.
         EXPECT_EQ(0x5A5A5A5A, o.ids[2]);
       }},
      {"GetPageID", "GetPageID", 59, [](Outs& o) { return TA_GetPageID(7, 2, &o.a[0]); }, {{45, 4, 7}, {57, 2, 2}},
       {{47, 4, 300}}, [](const Outs& o) { EXPECT_EQ(300, o.a[0]); }},
      {"GetPageNumber", "GetPageNumber", 59, [](Outs& o) { return TA_GetPageNumber(300, &o.h[0]); }, {{49, 4, 300}},
       {{45, 2, 2}}, [](const Outs& o) { EXPECT_EQ(2, o.h[0]); }},
      {"GetParentID", "GetParentID", 59, [](Outs& o) { return TA_GetParentID(300, &o.a[0]); }, {{53, 4, 300}},
       {{51, 4, 7}}, [](const Outs& o) { EXPECT_EQ(7, o.a[0]); }},
      {"GetLayerIDs", "GetLayerIDs", 4 * 2 + 55, [](Outs& o) { return TA_GetLayerIDs(300, 2, &o.h[0], o.ids); },
       {{49, 4, 300}, {53, 2, 2}}, {{45, 2, 1}, {47, 4, 400}},
       [](const Outs& o) {
         // Room for two ids was offered and one came back; the count stands at 45 and the first id
         // directly behind it at 47.
         EXPECT_EQ(1, o.h[0]);
         EXPECT_EQ(400, o.ids[0]);
       }},
      {"GetNumberLayers", "GetNumberLayers", 55, [](Outs& o) { return TA_GetNumberLayers(7, 300, &o.h[0]); },
       {{45, 4, 7}, {49, 4, 300}}, {{45, 2, 8}}, [](const Outs& o) { EXPECT_EQ(8, o.h[0]); }},
      {"SaveObject", "SaveObject", 5 + 139, [](Outs&) { return TA_SaveObject(7, 400, 1, "a.cal", "T", 12); },
       {{45, 4, 7}, {49, 4, 400}, {53, 2, 1}, {55, 2, 12}, {57, 2, 'T'}, {138, 6, 0x6c61632e61}}, {}, nullptr},
      {"GotoPage", "GotoPage", 57, [](Outs&) { return TA_GotoPage(7, 3); }, {{45, 4, 7}, {53, 2, 3}}, {}, nullptr},
      {"GotoPageID", "GotoPageID", 57, [](Outs&) { return TA_GotoPageID(7, 300); }, {{45, 4, 7}, {49, 4, 300}}, {},
       nullptr},
      {"GotoPageRelative", "GotoPageRelative", 57, [](Outs&) { return TA_GotoPageRelative(7, -1); },
       {{45, 4, 7}, {55, 2, 0xFFFF}}, {}, nullptr},
      {"Deskew", "Deskew", 69, [](Outs& o) { return TA_Deskew(7, 1.0, &o.a[0]); },
       {{45, 4, 7}, {51, 8, 0x3FF0000000000000ull}}, {{45, 4, 1}}, [](const Outs& o) { EXPECT_EQ(1, o.a[0]); }},
      {"Merge", "Merge", 69, [](Outs& o) { return TA_Merge(7, 1, 2, 3, 4, 5, &o.a[0]); },
       {{59, 2, 1}, {61, 2, 2}, {67, 2, 5}}, {{45, 4, 9}}, [](const Outs& o) { EXPECT_EQ(9, o.a[0]); }},
      {"GetDeskewLimits", "GetDeskewLimits", 69, [](Outs& o) { return TA_GetDeskewLimits(7, &o.d); }, {{45, 4, 7}},
       {{49, 8, 0x4024000000000000ull}}, [](const Outs& o) { EXPECT_EQ(10.0, o.d); }},
      {"ImportLayer", "ImportLayer", 1 + 54, [](Outs& o) { return TA_ImportLayer(7, 2, "f", &o.a[0]); },
       {{45, 4, 7}, {51, 2, 2}, {53, 2, 'f'}}, {{45, 4, 401}}, [](const Outs& o) { EXPECT_EQ(401, o.a[0]); }},
      {"NewLayer", "NewLayer", 54, [](Outs& o) { return TA_NewLayer(7, 2, &o.a[0]); }, {{45, 4, 7}, {49, 2, 2}},
       {{45, 4, 402}}, [](const Outs& o) { EXPECT_EQ(402, o.a[0]); }},
      {"GetTVVersion", "GetTVVersion", 10 + 52,
       [](Outs& o) { return TA_GetTVVersion(&o.h[0], &o.h[1], &o.h[2], 10, o.text); }, {{45, 2, 10}},
       {{45, 2, 4}, {47, 2, 1}, {49, 2, 2}, {51, 2, 0x76}},
       [](const Outs& o) {
         // Offset 45 carries the buffer size 10 on the way out and the first number on the way
         // back, so a 10 here would mean that the wrapper had returned its own argument.
         EXPECT_EQ(4, o.h[0]);
         EXPECT_EQ(2, o.h[2]);
         // The text follows the three 16-bit numbers at 51, written with its terminator as 0x76 in
         // two bytes.
         EXPECT_STREQ("v", o.text);
       }},
      {"SetHotspotID", "SetHotspotID", 1 + 1 + 57, [](Outs&) { return TA_SetHotspotID(400, "a", "b"); },
       {{49, 4, 400}, {55, 4, 0x00620061}}, {}, nullptr},
      {"GetHotspotBLOB", "GetHotspotBLOB", 8 + 1 + 54,
       [](Outs& o) { return TA_GetHotspotBLOB(400, "h", 8, &o.u, o.text); }, {{45, 4, 400}, {49, 2, 8}, {53, 2, 'h'}},
       {{51, 2, 2}, {55, 2, 0x5251}},
       [](const Outs& o) {
         // The length comes back at 51 and decides how many bytes are copied. The data begin at 55
         // because the name "h" and its terminator occupy 53 and 54.
         EXPECT_EQ(2, o.u);
         EXPECT_EQ('Q', o.text[0]);
         EXPECT_EQ('R', o.text[1]);
         // Binary data get no terminator: after the two bytes 0x51 and 0x52 the buffer still holds
         // its filler, although 8 bytes were offered.
         EXPECT_EQ('Z', o.text[2]);
       }},
      {"GetExtDocumentWindowMode", "GetExtDocumentWindowMode", 51,
       [](Outs& o) { return TA_GetExtDocumentWindowMode(7, &o.w); }, {{45, 4, 7}}, {{45, 4, 0x1234FFFF}},
       [](const Outs& o) { EXPECT_EQ(0xFFFFu, o.w); }},
      {"GetObjectType", "GetTVObjectType", 49, [](Outs& o) { return TA_GetObjectType(7, &o.h[0]); }, {{45, 4, 7}},
       {{45, 2, 3}}, [](const Outs& o) { EXPECT_EQ(3, o.h[0]); }},
      {"GetDisplayLayer", "GetDisplayLayer", 55, [](Outs& o) { return TA_GetDisplayLayer(7, 400, &o.h[0]); },
       {{45, 4, 7}, {49, 4, 400}}, {{45, 2, 1}}, [](const Outs& o) { EXPECT_EQ(1, o.h[0]); }},
      {"ImportPage", "ImportPage", 1 + 62, [](Outs& o) { return TA_ImportPage(7, 1, 2, 3, 4, "f", &o.a[0]); },
       {{45, 4, 7}, {49, 2, 1}, {51, 2, 2}, {53, 4, 3}, {57, 2, 4}, {61, 2, 'f'}}, {{45, 4, 301}},
       [](const Outs& o) { EXPECT_EQ(301, o.a[0]); }},
      {"NewPage", "NewPage", 62, [](Outs& o) { return TA_NewPage(7, 1, 2, 3, 4, &o.a[0]); },
       {{49, 2, 1}, {51, 2, 2}, {53, 4, 3}, {59, 2, 4}}, {{45, 4, 302}}, [](const Outs& o) { EXPECT_EQ(302, o.a[0]); }},
      {"GetActiveLayer", "GetActiveLayer", 59, [](Outs& o) { return TA_GetActiveLayer(7, 1, &o.a[0], &o.a[1]); },
       {{45, 4, 7}, {49, 4, 1}}, {{45, 4, 400}, {49, 4, 300}},
       [](const Outs& o) {
         // The two results come from neighbouring places, 45 and 49. The second of them held the
         // argument 1 on the way out.
         EXPECT_EQ(400, o.a[0]);
         EXPECT_EQ(300, o.a[1]);
       }},
      {"MoveTVWindow", "MoveTVWindow", 63, [](Outs&) { return TA_MoveTVWindow(1, 2, 3, 4); },
       {{55, 2, 1}, {57, 2, 2}, {59, 2, 3}, {61, 2, 4}}, {}, nullptr},
      {"PlaceText", "PlaceText", 1 + 1 + 79,
       [](Outs&) { return TA_PlaceText(7, 1, 2, 3, "a", 4, 5, 2.0, 6, "b", 8); },
       {{49, 2, 1}, {51, 4, 2}, {55, 4, 3}, {59, 4, 4}, {63, 2, 5}, {65, 8, 0x4000000000000000ull}, {73, 2, 6},
        {75, 2, 8}, {77, 4, 0x00620061}},
       {}, nullptr},
      {"DeleteObject", "DeleteTVObject", 81, [](Outs&) { return TA_DeleteObject(400); }, {{45, 4, 400}}, {}, nullptr},
      {"ReorderPage", "ReorderPage", 81, [](Outs&) { return TA_ReorderPage(300, 1, 2, 3); },
       {{53, 4, 300}, {57, 4, 3}, {61, 2, 1}, {63, 2, 2}}, {}, nullptr},
      {"ResizePage", "ResizePage", 81, [](Outs& o) { return TA_ResizePage(300, 1.0, 2.0, &o.a[0]); },
       {{49, 4, 300}, {65, 8, 0x3FF0000000000000ull}, {73, 8, 0x4000000000000000ull}}, {{45, 4, 1}},
       [](const Outs& o) { EXPECT_EQ(1, o.a[0]); }},
      {"GetDocumentWindowRefresh", "GetDocumentWindowRefresh", 77,
       [](Outs& o) { return TA_GetDocumentWindowRefresh(7, &o.h[0]); }, {{45, 4, 7}}, {{45, 2, 1}},
       [](const Outs& o) { EXPECT_EQ(1, o.h[0]); }},
      {"GetObjectAttribute", "GetObjectAttribute", 30 + 60,
       [](Outs& o) { return TA_GetObjectAttribute(400, 1, 2, 30, o.text); },
       {{45, 4, 400}, {49, 4, 1}, {53, 2, 2}, {57, 2, 30}}, {{59, 2, 0x41}},
       [](const Outs& o) { EXPECT_STREQ("A", o.text); }},
      {"SetPrinterName", "SetPrinterName", 3 + 50, [](Outs&) { return TA_SetPrinterName("a", "b", "c"); },
       {{47, 6, 0x006300620061ull}}, {}, nullptr},
      {"GetVisiblePageArea", "GetVisiblePageArea", 63,
       [](Outs& o) { return TA_GetVisiblePageArea(7, 1, &o.h[0], &o.a[0], &o.a[1], &o.a[2], &o.a[3]); },
       {{45, 4, 7}, {49, 4, 1}}, {{45, 2, 1}, {47, 4, 10}, {59, 4, 40}},
       [](const Outs& o) {
         // A 16-bit number at 45 is followed by 32-bit ones from 47 on.
         EXPECT_EQ(1, o.h[0]);
         EXPECT_EQ(10, o.a[0]);
         // The last number stands at 59 and ends the 63-byte block, so this value also fixes the
         // order of the four outputs.
         EXPECT_EQ(40, o.a[3]);
       }},
      {"SetPrintOptions", "SetPrintOptions", 61, [](Outs&) { return TA_SetPrintOptions(1, 2, 3, 4, 5, 6, 7, 8); },
       {{45, 2, 1}, {59, 2, 8}}, {}, nullptr},
      {"CropLayer", "CropLayer", 77,
       [](Outs& o) { return TA_CropLayer(0, 1, 1, 0, 0, 50, 100, 750, 800, &o.a[0]); },
       {{45, 4, 0}, {49, 4, 1}, {53, 4, 1}, {57, 2, 0}, {59, 2, 0}, {61, 4, 50}, {65, 4, 100}, {69, 4, 750},
        {73, 4, 800}},
       {{45, 4, 403}}, [](const Outs& o) { EXPECT_EQ(403, o.a[0]); }},
      {"InterceptSpecialMenuAction", "InterceptMenuAction", 53,
       [](Outs&) { return TA_InterceptSpecialMenuAction(100, 1, 55); }, {{45, 2, 100}, {47, 2, 1}, {49, 4, 55}}, {},
       nullptr},
      {"ProcessCmdLine", "ProcessCmdLine", 2 + 46, [](Outs&) { return TA_ProcessCmdLine("-x"); }, {{45, 3, 0x782d}},
       {}, nullptr},
      {"SetProperty", "SetProperty", 72, [](Outs&) { return TA_SetProperty(7, 0x1011, 2, 65535); },
       {{45, 4, 7}, {49, 4, 0x1011}, {53, 4, 2}, {57, 4, 65535}}, {}, nullptr},
      {"GetProperty 32-bit", "GetProperty", 72, [](Outs& o) { return TA_GetLayerColor(400, 3, &o.a[0]); },
       {{45, 4, 400}, {49, 4, 0x101010}, {53, 4, 3}}, {{45, 4, 0x00FF00FF}},
       [](const Outs& o) { EXPECT_EQ(0x00FF00FF, o.a[0]); }},
      {"GetPropertyString", "GetPropertyString", 40 + 72, [](Outs& o) { return TA_GetTitle(7, 40, o.text); },
       {{45, 4, 7}, {49, 4, 0x111006}, {69, 2, 40}}, {{57, 3, 0x6974}},
       [](const Outs& o) { EXPECT_STREQ("ti", o.text); }},
      {"SetPropertyString", "SetPropertyString", 2 + 72, [](Outs&) { return TA_SetCFGFilename("ab"); },
       {{45, 4, 0xFFFFFFFF}, {49, 4, 0x11001B}, {71, 3, 0x6261}}, {}, nullptr},
      {"SetScrollStep", "SetPropertyDouble", 72, [](Outs&) { return TA_SetScrollStep(7, 2.0); },
       {{49, 4, 0x1009}, {61, 8, 0x4000000000000000ull}}, {}, nullptr},
      {"GetButtonStatus", "GetProperty", 72, [](Outs& o) { return TA_GetButtonStatus(0x10005, &o.a[0]); },
       {{45, 4, 0xFFFFFFFF}, {49, 4, 0x10}, {53, 4, 5}}, {{45, 2, 1}},
       [](const Outs& o) { EXPECT_EQ(0x5A5A0001, o.a[0]); }},
      {"AllocateLocationID", "AllocateLocationID", 47, [](Outs& o) { return TA_AllocateLocationID(&o.h[0]); }, {},
       {{45, 2, 3}}, [](const Outs& o) { EXPECT_EQ(3, o.h[0]); }},
      {"FreeLocationID", "FreeLocationID", 47, [](Outs&) { return TA_FreeLocationID(3); }, {{45, 2, 3}}, {}, nullptr},
      {"GetVectorObjectCount", "GetVectorObjectCount", 58, [](Outs& o) { return TA_GetVectorObjectCount(400, &o.a[0]); },
       {{45, 4, 400}}, {{51, 4, 12}}, [](const Outs& o) { EXPECT_EQ(12, o.a[0]); }},
      {"GetVectorObjectDescription", "GetVectorObjectDescription", 4 + 58,
       [](Outs& o) { return TA_GetVectorObjectDescription(400, 5, 4, o.text, &o.u); },
       {{45, 4, 400}, {49, 4, 5}, {55, 2, 4}}, {{49, 2, 3}, {55, 3, 0x030201}},
       [](const Outs& o) {
         // The length 3 is read from 49, where the argument 5 went out, and the bytes from 55,
         // where the buffer size went out.
         EXPECT_EQ(3, o.u);
         EXPECT_EQ(2, o.text[1]);
         // The buffer was offered with 4 bytes, but only the 3 that the server reported are
         // written; the fourth keeps its filler.
         EXPECT_EQ('Z', o.text[3]);
       }},
      {"PlaceVectorObject", "PlaceVectorObject", 2 + 58, [](Outs&) { return TA_PlaceVectorObject(400, "\x01\x02", 2); },
       {{45, 4, 400}, {53, 2, 2}, {57, 2, 0x0201}}, {}, nullptr},
      {"CreatePreviewFile", "CreatePreviewFile", 5 + 64,
       [](Outs&) { return TA_CreatePreviewFile(0, 320, 320, -1, 1, 3, "v.tif"); },
       {{45, 4, 0}, {49, 2, 320}, {51, 2, 320}, {53, 4, 0xFFFF}, {57, 4, 1}, {61, 2, 3}, {63, 6, 0x6669742e76}}, {},
       nullptr},
      {"OpenExternalDocumentWindow", "OpenExternalDocumentWindow", 2 + 568,
       [](Outs&) { return TA_OpenExternalDocumentWindow(55, 3, "f", "ti", 2); },
       {{45, 4, 55}, {49, 2, 3}, {51, 2, 2}, {53, 2, 'f'}, {567, 3, 0x6974}}, {}, nullptr},
      {"StartScan", "StartScan", 49, [](Outs&) { return TA_StartScan(6); }, {{45, 4, 6}}, {}, nullptr},
      {"StopScan", "StopScan", 49, [](Outs&) { return TA_StopScan(); }, {}, {}, nullptr},
      {"TextSearch", "TextSearch", 20 + 68,
       [](Outs& o) {
         // The outputs alternate between 32-bit and 16-bit variables. Giving each its own element
         // shows that the wrapper stores each number in the right variable and in the right width.
         return TA_TextSearch(7, 1, 2, "abc", 3, 20, &o.a[0], &o.h[0], &o.a[1], &o.a[2], &o.a[3], &o.a[4], o.text);
       },
       {{45, 4, 7}, {49, 4, 1}, {53, 4, 2}, {57, 4, 3}, {61, 4, 20}, {65, 4, 0x636261}},
       {{45, 4, 11}, {49, 2, 12}, {51, 4, 13}, {63, 4, 16}, {67, 2, 0x71}},
       [](const Outs& o) {
         // The values 11, 12, 13 and 16 stand at 45, 49, 51 and 63. The jump from 49 to 51 comes
         // from the second number having only 16 bits.
         EXPECT_EQ(11, o.a[0]);
         EXPECT_EQ(12, o.h[0]);
         EXPECT_EQ(13, o.a[1]);
         EXPECT_EQ(16, o.a[4]);
         // The found text comes back at 67, inside the area where the searched text "abc" went out
         // from 65 on, so old characters would show if the wrong place were read.
         EXPECT_STREQ("q", o.text);
       }},
      {"DeleteUserAttribute", "DeleteUserAttribute", 1 + 54, [](Outs&) { return TA_DeleteUserAttribute(6, "n"); },
       {{45, 4, 6}, {53, 2, 'n'}}, {}, nullptr},
      {"Refresh", "Refresh", 49, [](Outs&) { return TA_Refresh(7); }, {{45, 4, 7}}, {}, nullptr},
      {"GetDirtyPageIDs", "GetDirtyPageIDs", 4 * 2 + 51, [](Outs& o) { return TA_GetDirtyPageIDs(7, 2, &o.h[0], o.ids); },
       {{45, 4, 7}, {49, 2, 2}}, {{45, 2, 1}, {47, 4, 300}},
       [](const Outs& o) {
         // The same layout as GetPageIDs: the count at 45, the ids from 47 on, and 4 * 2 bytes in
         // the block for the two ids the caller has room for.
         EXPECT_EQ(1, o.h[0]);
         EXPECT_EQ(300, o.ids[0]);
       }},
      {"Despeckle", "Despeckle", 69, [](Outs& o) { return TA_Despeckle(7, 3, &o.a[0]); }, {{45, 4, 7}, {49, 2, 3}},
       {{45, 4, 4}}, [](const Outs& o) { EXPECT_EQ(4, o.a[0]); }},
      {"GuessDeskewAngle", "GuessDeskewAngle", 69, [](Outs& o) { return TA_GuessDeskewAngle(7, &o.d); }, {{45, 4, 7}},
       {{49, 8, 0x3FF0000000000000ull}}, [](const Outs& o) { EXPECT_EQ(1.0, o.d); }},
      {"OCRRegion", "OCRRegion", 1 + 70, [](Outs&) { return TA_OCRRegion(7, "f", 1, 2, 3, 4, 5, 6); },
       {{45, 4, 7}, {49, 2, 1}, {51, 2, 2}, {53, 4, 3}, {57, 4, 4}, {61, 4, 5}, {65, 4, 6}, {69, 2, 'f'}}, {}, nullptr},
      {"ReorderLayers", "ReorderLayers", 54, [](Outs&) { return TA_ReorderLayers(7, 2); }, {{45, 4, 7}, {51, 2, 2}},
       {}, nullptr},
      {"ActivateAllHotspots", "ActivateAllHotspots", 56, [](Outs&) { return TA_ActivateAllHotspots(7, 1); },
       {{45, 4, 7}, {49, 4, 1}}, {}, nullptr},
      {"ActivateHotspot", "ActivateHotspot", 1 + 56, [](Outs&) { return TA_ActivateHotspot(7, 400, "h"); },
       {{45, 4, 7}, {49, 4, 400}, {55, 2, 'h'}}, {}, nullptr},
      {"DeleteHotspot", "DeleteHotspot", 1 + 56, [](Outs&) { return TA_DeleteHotspot(400, "h"); },
       {{49, 4, 400}, {55, 2, 'h'}}, {}, nullptr},
      {"SetHotspotData", "SetHotspotData", 1 + 1 + 57, [](Outs&) { return TA_SetHotspotData(400, "h", "d"); },
       {{49, 4, 400}, {55, 4, 0x00640068}}, {}, nullptr},
      {"SetHotspotIcon", "SetHotspotIcon", 1 + 56, [](Outs&) { return TA_SetHotspotIcon(400, "h", 3); },
       {{49, 4, 400}, {53, 2, 3}, {55, 2, 'h'}}, {}, nullptr},
      {"PlaceHotspotBLOB", "PlaceHotspotBLOB", 2 + 52, [](Outs&) { return TA_PlaceHotspotBLOB(400, 2, "xy"); },
       {{45, 4, 400}, {49, 2, 2}, {51, 2, 0x7978}}, {}, nullptr},
      {"UnregisterExternalDocumentWindow", "UnregisterExternalDocumentWindow", 53,
       [](Outs&) { return TA_UnregisterExternalDocumentWindow(7); }, {{45, 4, 7}}, {}, nullptr},
      {"HandleExternalDocumentWindow", "HandleExternalDocumentWindow", 51,
       [](Outs&) { return TA_HandleExternalDocumentWindow(7, 2); }, {{45, 4, 7}, {49, 2, 2}}, {}, nullptr},
      {"SetExtDocumentWindowMode", "SetExtDocumentWindowMode", 51,
       [](Outs&) { return TA_SetExtDocumentWindowMode(7, 2); }, {{45, 4, 7}, {49, 2, 2}}, {}, nullptr},
      {"ResetExternalDocumentWindowSize", "ResetExternalDocumentWindowSize", 51,
       [](Outs&) { return TA_ResetExternalDocumentWindowSize(7); }, {{45, 4, 7}}, {}, nullptr},
      {"ShowFrame", "ShowFrame", 47, [](Outs&) { return TA_ShowFrame(1); }, {{45, 2, 1}}, {}, nullptr},
      {"ActivateFrame", "ActivateFrame", 49, [](Outs&) { return TA_ActivateFrame(); }, {}, {}, nullptr},
      {"SetActiveDocumentWindow", "SetActiveDocumentWindow", 49, [](Outs&) { return TA_SetActiveDocumentWindow(7); },
       {{45, 4, 7}}, {}, nullptr},
      {"SetDisplayLayer", "SetDisplayLayer", 55, [](Outs&) { return TA_SetDisplayLayer(7, 400, 1); },
       {{45, 4, 7}, {49, 4, 400}, {53, 2, 1}}, {}, nullptr},
      {"SetActiveLayer", "SetActiveLayer", 59, [](Outs&) { return TA_SetActiveLayer(7, 400, 1); },
       {{45, 4, 7}, {53, 4, 400}, {57, 2, 1}}, {}, nullptr},
      {"ArrangeDocumentWindows", "ArrangeDocumentWindows", 63, [](Outs&) { return TA_ArrangeDocumentWindows(2); },
       {{53, 2, 2}}, {}, nullptr},
      {"MoveDocumentWindow", "MoveDocumentWindow", 63, [](Outs&) { return TA_MoveDocumentWindow(7, 1, 2, 3, 4); },
       {{45, 4, 7}, {55, 2, 1}, {61, 2, 4}}, {}, nullptr},
      {"ShowDialog", "ShowDialog", 63, [](Outs&) { return TA_ShowDialog(7, 2); }, {{45, 4, 7}, {49, 2, 2}}, {},
       nullptr},
      {"ShowDocumentWindow", "ShowDocumentWindow", 63, [](Outs&) { return TA_ShowDocumentWindow(7, 1); },
       {{45, 4, 7}, {51, 2, 1}}, {}, nullptr},
      {"PlaceHotspot", "PlaceHotspot", 1 + 72, [](Outs&) { return TA_PlaceHotspot(7, 1, "h", 2, 3, 4, 5, 6); },
       {{45, 4, 7}, {51, 2, 1}, {53, 2, 2}, {55, 4, 3}, {59, 4, 4}, {63, 4, 5}, {67, 4, 6}, {71, 2, 'h'}}, {},
       nullptr},
      {"PlaceSymbol", "PlaceSymbol", 72, [](Outs&) { return TA_PlaceSymbol(7, 1, 2, 3); },
       {{45, 4, 7}, {53, 2, 1}, {55, 4, 2}, {59, 4, 3}}, {}, nullptr},
      {"SaveSymbol", "SaveSymbol", 1 + 1 + 51, [](Outs&) { return TA_SaveSymbol(7, "a", "b"); },
       {{45, 4, 7}, {49, 4, 0x00620061}}, {}, nullptr},
      {"SelectedSetCommand", "SelectedSetCommand", 72, [](Outs&) { return TA_SelectedSetCommand(7, 3); },
       {{45, 4, 7}, {49, 2, 3}}, {}, nullptr},
      {"UnloadPage", "UnloadPage", 81, [](Outs&) { return TA_UnloadPage(300); }, {{53, 4, 300}}, {}, nullptr},
      {"UnloadPages", "UnloadPages", 81, [](Outs&) { return TA_UnloadPages(7); }, {{49, 4, 7}}, {}, nullptr},
      {"SetDocumentWindowRefresh", "SetDocumentWindowRefresh", 77,
       [](Outs&) { return TA_SetDocumentWindowRefresh(7, 1); }, {{45, 4, 7}, {49, 2, 1}}, {}, nullptr},
      {"GetDocumentID", "GetDocumentID", 49, [](Outs& o) { return TA_GetDocumentID(7, &o.a[0]); }, {{45, 4, 7}},
       {{45, 4, 8}}, [](const Outs& o) { EXPECT_EQ(8, o.a[0]); }},
      {"EnableSystemMenuCommands", "EnableSystemMenuCommands", 53,
       [](Outs&) { return TA_EnableSystemMenuCommands(1, 2); }, {{45, 4, 1}, {49, 4, 2}}, {}, nullptr},
      {"SetViewWindow", "SetViewWindow", 67, [](Outs&) { return TA_SetViewWindow(7, 1, 2, 3, 4, 5); },
       {{45, 4, 7}, {49, 2, 1}, {51, 4, 2}, {55, 4, 3}, {59, 4, 4}, {63, 4, 5}}, {}, nullptr},
      {"NewView", "NewView", 51, [](Outs& o) { return TA_NewView(7, 1, &o.a[0]); }, {{45, 4, 7}, {49, 2, 1}},
       {{45, 4, 9}}, [](const Outs& o) { EXPECT_EQ(9, o.a[0]); }},
      {"SetObjectAttribute", "SetObjectAttribute", 1 + 60, [](Outs&) { return TA_SetObjectAttribute(400, 1, 2, "t", 3); },
       {{45, 4, 400}, {49, 4, 1}, {53, 2, 2}, {55, 2, 3}, {59, 2, 't'}}, {}, nullptr},
      {"ExtractText", "ExtractText", 1 + 54, [](Outs& o) { return TA_ExtractText(7, "f", 1, &o.a[0]); },
       {{45, 4, 7}, {49, 4, 1}, {53, 2, 'f'}}, {{45, 4, 2}}, [](const Outs& o) { EXPECT_EQ(2, o.a[0]); }},
      {"RefreshPrintOptions", "RefreshPrintOptions", 48, [](Outs&) { return TA_RefreshPrintOptions(); }, {}, {},
       nullptr},
      {"GetPrinterNames", "GetPrinterNames", 10 + 48, [](Outs& o) { return TA_GetPrinterNames(10, o.text); },
       {{45, 2, 10}}, {{47, 2, 0x70}}, [](const Outs& o) { EXPECT_STREQ("p", o.text); }},
      {"SetLayerToolAttribute", "SetLayerToolAttribute", 1 + 58,
       [](Outs&) { return TA_SetLayerToolAttribute(400, 1, 2, "t", 3); },
       {{45, 4, 400}, {49, 2, 1}, {51, 2, 2}, {53, 2, 3}, {57, 2, 't'}}, {}, nullptr},
      {"GetLayerToolAttribute", "GetLayerToolAttribute", 10 + 58,
       [](Outs& o) { return TA_GetLayerToolAttribute(400, 1, 2, 10, o.text); },
       {{45, 4, 400}, {49, 2, 1}, {51, 2, 2}, {55, 2, 10}}, {{57, 2, 0x74}},
       [](const Outs& o) { EXPECT_STREQ("t", o.text); }},
      {"GetSystemToolAttribute", "GetSystemToolAttribute", 10 + 58,
       [](Outs& o) { return TA_GetSystemToolAttribute(1, 2, 10, o.text); }, {{49, 2, 1}, {51, 2, 2}, {55, 2, 10}},
       {{57, 2, 0x74}}, [](const Outs& o) { EXPECT_STREQ("t", o.text); }},
      {"SetSystemToolAttribute", "SetSystemToolAttribute", 1 + 58,
       [](Outs&) { return TA_SetSystemToolAttribute(1, 2, "t", 3); },
       {{49, 2, 1}, {51, 2, 2}, {53, 2, 3}, {57, 2, 't'}}, {}, nullptr},
      {"SetBannerPrintOptions", "SetBannerPrintOptions", 1 + 1 + 61,
       [](Outs&) { return TA_SetBannerPrintOptions(1, 2.0, 3, "a", "b", 4); },
       {{45, 2, 1}, {47, 8, 0x4000000000000000ull}, {55, 2, 3}, {57, 2, 4}, {59, 4, 0x00620061}}, {}, nullptr},
      {"SetUIConfiguration", "SetUIConfiguration", 49, [](Outs&) { return TA_SetUIConfiguration(1, 2); },
       {{45, 2, 1}, {47, 2, 2}}, {}, nullptr},
      {"GetUIConfiguration", "GetUIConfiguration", 49, [](Outs& o) { return TA_GetUIConfiguration(1, &o.h[0]); },
       {{45, 2, 1}}, {{45, 2, 6}}, [](const Outs& o) { EXPECT_EQ(6, o.h[0]); }},
      {"ChangeRaster", "ChangeRaster", 63, [](Outs& o) { return TA_ChangeRaster(7, 400, 1, 2, 3, 4, 5, &o.a[0]); },
       {{45, 4, 7}, {49, 4, 400}, {53, 2, 1}, {61, 2, 5}}, {{45, 4, 3}}, [](const Outs& o) { EXPECT_EQ(3, o.a[0]); }},
      {"MoveLayer", "MoveLayer", 71, [](Outs&) { return TA_MoveLayer(7, 400, 1, 2, 3, 4, 5); },
       {{45, 4, 7}, {49, 4, 400}, {53, 2, 1}, {55, 4, 2}, {67, 4, 5}}, {}, nullptr},
      {"ApproveMenuAction", "ApproveMenuAction", 53, [](Outs&) { return TA_ApproveMenuAction(100); }, {{45, 2, 100}},
       {}, nullptr},
      {"DocumentDebugInfo", "DocumentDebugInfo", 1 + 54, [](Outs&) { return TA_DocumentDebugInfo(7, "t", 2); },
       {{45, 4, 7}, {49, 4, 2}, {53, 2, 't'}}, {}, nullptr},
      {"GetFirstVectorObjectID", "GetFirstVectorObjectID", 58,
       [](Outs& o) { return TA_GetFirstVectorObjectID(400, &o.a[0]); }, {{45, 4, 400}}, {{45, 4, 1}},
       [](const Outs& o) { EXPECT_EQ(1, o.a[0]); }},
      {"GetNextVectorObjectID", "GetNextVectorObjectID", 58,
       [](Outs& o) { return TA_GetNextVectorObjectID(400, 1, &o.a[0]); }, {{45, 4, 400}, {49, 4, 1}}, {{45, 4, 2}},
       [](const Outs& o) { EXPECT_EQ(2, o.a[0]); }},
      {"GetVectorObjectDescSize", "GetVectorObjectDescSize", 58,
       [](Outs& o) { return TA_GetVectorObjectDescSize(400, 1, &o.h[0]); }, {{45, 4, 400}, {49, 4, 1}},
       {{49, 2, 90}}, [](const Outs& o) { EXPECT_EQ(90, o.h[0]); }},
      {"GetState", "GetProperty", 72, [](Outs& o) { return TA_GetState(7, 0x10003, &o.a[0]); },
       {{45, 4, 7}, {49, 4, 0x1008}, {53, 4, 3}}, {{45, 2, 2}}, [](const Outs& o) { EXPECT_EQ(0x5A5A0002, o.a[0]); }},
      {"SetLayerColor", "SetProperty", 72, [](Outs&) { return TA_SetLayerColor(400, 2, 0x00FF0000); },
       {{45, 4, 400}, {49, 4, 0x101010}, {53, 4, 2}, {57, 4, 0x00FF0000}}, {}, nullptr},
      {"SetDefaultLayerFormat", "SetProperty", 72, [](Outs&) { return TA_SetDefaultLayerFormat(65535, 65535); },
       {{45, 4, 0xFFFFFFFF}, {49, 4, 0xF}, {53, 4, 65535}, {57, 4, 0xFFFFFFFF}}, {}, nullptr},
      {"SetScanParameter", "SetPropertyString", 1 + 72, [](Outs&) { return TA_SetScanParameter(65535, "v"); },
       {{45, 4, 0xFFFFFFFF}, {49, 4, 0x110015}, {53, 4, 0xFFFFFFFF}, {71, 2, 'v'}}, {}, nullptr},
      {"GetXRefPath", "GetPropertyString", 8 + 72, [](Outs& o) { return TA_GetXRefPath(2, 8, o.text); },
       {{49, 4, 0x110016}, {53, 4, 2}, {69, 2, 8}}, {{57, 2, 0x78}}, [](const Outs& o) { EXPECT_STREQ("x", o.text); }},
      {"ShowMenuBar", "SetProperty", 72, [](Outs&) { return TA_ShowMenuBar(1); },
       {{45, 4, 0xFFFFFFFF}, {49, 4, 0x1001C}, {57, 4, 1}}, {}, nullptr},
  };
  // All rows run against one peer, one after another, so every row must take exactly the blocks it
  // causes.
  expectRows(rows);
}

// The named property calls: each is one general call with its fixed id.
// Arguments with bits above the low 16 show how each is widened: sign
// (0x12348001 goes as 0xFFFF8001), zeros (0x8001) or as given. Every
// number read back is a 16-bit property: the high half of the caller's
// variable stays.
namespace named {

using Get = int32_t (*)(int32_t*);
using Set = int32_t (*)(int32_t);
using ObjGet = int32_t (*)(int32_t, int32_t*);
using ObjSet = int32_t (*)(int32_t, int32_t);
using SGet = int32_t (*)(int32_t, char*);
using SSet = int32_t (*)(const char*);
using ObjSGet = int32_t (*)(int32_t, int32_t, char*);
using ObjSSet = int32_t (*)(int32_t, const char*);

// What kArgument looks like in the block after each way of widening. A row names the way it
// expects, and the enumerator's value is compared directly.
enum Widen : uint32_t { kSign = 0xFFFF8001, kZero = 0x8001, kAsGiven = 0x12348001 };
// Chosen so that the three ways give three different numbers: bit 15 is set, which separates sign
// from zeros, and the high half is not empty, which shows whether it is kept. With an argument of
// 1 all three would send 1.
constexpr int32_t kArgument = 0x12348001;
// Stands in the object's place at 45 for properties that belong to no document or layer.
constexpr uint32_t kSystem = 0xFFFFFFFF;

// Reads a property through the general call. The server writes 0x77770002 in four bytes, of which
// only 0x0002 may arrive: the expected 0x5A5A0002 has its high half from the filler in Outs. A
// wrapper that stored 32 bits would leave 0x77770002.
Row get16(const char* name, uint32_t object, uint32_t id, uint32_t index, std::function<int32_t(Outs&)> call) {
  return {name, "GetProperty", 72, std::move(call), {{45, 4, object}, {49, 4, id}, {53, 4, index}},
          {{45, 4, 0x77770002}}, [](const Outs& o) { EXPECT_EQ(0x5A5A0002, o.a[0]); }};
}
// Writes a numeric property: object at 45, id at 49, index at 53 and value at 57. There are no
// outputs, so the test lies in the block and in the result being passed on.
Row set(const char* name, uint32_t object, uint32_t id, uint32_t index, uint32_t value,
        std::function<int32_t(Outs&)> call) {
  return {name, "SetProperty", 72, std::move(call), {{45, 4, object}, {49, 4, id}, {53, 4, index}, {57, 4, value}},
          {}, nullptr};
}
// Reads a text with a buffer of 8, which is sent at 69 and lengthens the block by as much. The
// server's answer at 57 is "xi" with its terminator, three bytes in all.
Row getText(const char* name, uint32_t object, uint32_t id, uint32_t index, std::function<int32_t(Outs&)> call) {
  return {name, "GetPropertyString", 8 + 72, std::move(call),
          {{45, 4, object}, {49, 4, id}, {53, 4, index}, {69, 2, 8}}, {{57, 3, 0x6978}},
          [](const Outs& o) { EXPECT_STREQ("xi", o.text); }};
}
// Writes a text. The "ab" begins at 71 and its terminator is the last byte of the block: 71 + 2 +
// 1 = 74, which is 2 + 72.
Row setText(const char* name, uint32_t object, uint32_t id, uint32_t index, std::function<int32_t(Outs&)> call) {
  return {name, "SetPropertyString", 2 + 72, std::move(call), {{45, 4, object}, {49, 4, id}, {53, 4, index},
          {71, 3, 0x6261}}, {}, nullptr};
}

// For properties of an object: the helpers with this prefix pass 7 as the object and expect index
// 0. The function pointer is captured by value, because the row is used long after the helper has
// returned.
Row objGet(const char* name, ObjGet f, uint32_t id) {
  return get16(name, 7, id, 0, [f](Outs& o) { return f(7, &o.a[0]); });
}
// Passes kArgument as the value; w says in which form it must appear at 57.
Row objSet(const char* name, ObjSet f, uint32_t id, Widen w) {
  return set(name, 7, id, 0, w, [f](Outs&) { return f(7, kArgument); });
}
// The object 7 comes before the buffer size 8 in the call, while in the block they stand at 45 and
// 69.
Row objGetText(const char* name, ObjSGet f, uint32_t id) {
  return getText(name, 7, id, 0, [f](Outs& o) { return f(7, 8, o.text); });
}
Row objSetText(const char* name, ObjSSet f, uint32_t id) {
  return setText(name, 7, id, 0, [f](Outs&) { return f(7, "ab"); });
}
// For properties of the whole program: the wrapper takes no object, and the block must carry
// kSystem in its place.
Row sysGet(const char* name, Get f, uint32_t id) {
  return get16(name, kSystem, id, 0, [f](Outs& o) { return f(&o.a[0]); });
}
// Like objSet without the object. The wrapper has only the value as its argument, so any bits lost
// on the way are lost in the wrapper.
Row sysSet(const char* name, Set f, uint32_t id, Widen w) {
  return set(name, kSystem, id, 0, w, [f](Outs&) { return f(kArgument); });
}
Row sysGetText(const char* name, SGet f, uint32_t id) {
  return getText(name, kSystem, id, 0, [f](Outs& o) { return f(8, o.text); });
}
Row sysSetText(const char* name, SSet f, uint32_t id) {
  return setText(name, kSystem, id, 0, [f](Outs&) { return f("ab"); });
}
// System properties with a second key first, widened as the key column says.
Row idxGet(const char* name, ObjGet f, uint32_t id, Widen key) {
  // The wrapper's first argument is a key and not an object, although its signature is the same as
  // that of an object call. It must therefore arrive at 53, with kSystem at 45.
  return get16(name, kSystem, id, key, [f](Outs& o) { return f(kArgument, &o.a[0]); });
}
// Key and value both start as kArgument but are widened independently. SetDefaultLayerFormat sends
// the key as 0x8001 and the value as 0xFFFF8001, so one common setting for both would not do.
Row idxSet(const char* name, ObjSet f, uint32_t id, Widen key, Widen w) {
  return set(name, kSystem, id, key, w, [f](Outs&) { return f(kArgument, kArgument); });
}
// The key goes to 53 in its widened form, and the buffer size 8 goes to 69 as for the other texts.
Row idxGetText(const char* name, ObjSGet f, uint32_t id, Widen key) {
  return getText(name, kSystem, id, key, [f](Outs& o) { return f(kArgument, 8, o.text); });
}
// As for idxGetText, the key must end up in the index field; the text "ab" follows at 71.
Row idxSetText(const char* name, ObjSSet f, uint32_t id, Widen key) {
  return setText(name, kSystem, id, key, [f](Outs&) { return f(kArgument, "ab"); });
}

}  // namespace named

// Goes through the named calls with the helpers above. A wrong id, a wrong object or a different
// widening shows as a mismatch at 49, 45, or 53 and 57.
TEST_F(ClientWrappers, EachNamedPropertyCallMakesItsGeneralCall) {
  using namespace named;
  // Getter and setter of one property stand together and must agree in the id. GetLayerColor
  // differs from the 16-bit getters: it stores all 32 bits, so 0x77770002 arrives whole. The -0.5
  // of SetScrollStep goes as a double at 61, with the bit pattern 0xBFE0000000000000.
  const std::vector<Row> rows = {
      objGet("GetViewHairlines", TA_GetViewHairlines, 0x1100D),
      objSet("SetViewHairlines", TA_SetViewHairlines, 0x1100D, kSign),
      objGet("GetViewWireframes", TA_GetViewWireframes, 0x1100E),
      objSet("SetViewWireframes", TA_SetViewWireframes, 0x1100E, kSign),
      objGet("GetViewMonochrome", TA_GetViewMonochrome, 0x1100F),
      objSet("SetViewMonochrome", TA_SetViewMonochrome, 0x1100F, kSign),
      objGet("GetLayerFormat", TA_GetLayerFormat, 0x100A),
      objGet("GetTool", TA_GetTool, 0x1012),
      objSet("SetTool", TA_SetTool, 0x1012, kAsGiven),
      objSet("SetState", TA_SetState, 0x1008, kSign),
      objSet("SetZoom", TA_SetZoom, 0x1011, kZero),
      objSet("SetScrollView", TA_SetScrollView, 0x100B, kAsGiven),
      objSetText("SetRasterInfoString", TA_SetRasterInfoString, 0x11100C),
      objGetText("GetFilename", TA_GetFilename, 0x111005),
      objSetText("SetFilename", TA_SetFilename, 0x111005),
      objGetText("GetTitle", TA_GetTitle, 0x111006),
      objSetText("SetTitle", TA_SetTitle, 0x111006),
      sysGet("GetHighlightBoxColor", TA_GetHighlightBoxColor, 0x1),
      sysSet("SetHighlightBoxColor", TA_SetHighlightBoxColor, 0x1, kAsGiven),
      sysGet("GetHotspotPromptDataFlag", TA_GetHotspotPromptDataFlag, 0x10002),
      sysSet("SetHotspotPromptDataFlag", TA_SetHotspotPromptDataFlag, 0x10002, kSign),
      sysGet("GetReadOnlyModsFlag", TA_GetReadOnlyModsFlag, 0x10003),
      sysSet("SetReadOnlyModsFlag", TA_SetReadOnlyModsFlag, 0x10003, kSign),
      sysGet("IsDetailWindowVisible", TA_IsDetailWindowVisible, 0x10004),
      sysSet("ShowDetailWindow", TA_ShowDetailWindow, 0x10004, kSign),
      sysGet("IsReferenceWindowVisible", TA_IsReferenceWindowVisible, 0x10005),
      sysSet("ShowReferenceWindow", TA_ShowReferenceWindow, 0x10005, kSign),
      sysGet("IsContentsVisible", TA_IsContentsVisible, 0x10006),
      sysSet("ShowContents", TA_ShowContents, 0x10006, kSign),
      sysGet("IsRibbonBarVisible", TA_IsRibbonBarVisible, 0x10007),
      sysSet("ShowRibbonBar", TA_ShowRibbonBar, 0x10007, kSign),
      sysGet("IsStatusBarVisible", TA_IsStatusBarVisible, 0x10008),
      sysSet("ShowStatusBar", TA_ShowStatusBar, 0x10008, kSign),
      sysGet("IsToolBarVisible", TA_IsToolBarVisible, 0x10009),
      sysSet("ShowToolBar", TA_ShowToolBar, 0x10009, kSign),
      sysGet("GetOverwriteRaster", TA_GetOverwriteRaster, 0x1000B),
      sysSet("SetOverwriteRaster", TA_SetOverwriteRaster, 0x1000B, kSign),
      sysGet("GetRemoveMergedLayers", TA_GetRemoveMergedLayers, 0x1000C),
      sysSet("SetRemoveMergedLayers", TA_SetRemoveMergedLayers, 0x1000C, kSign),
      sysGet("IsMenuBarVisible", TA_IsMenuBarVisible, 0x1001C),
      sysSet("ShowMenuBar", TA_ShowMenuBar, 0x1001C, kSign),
      idxSet("SetDefaultLayerFormat", TA_SetDefaultLayerFormat, 0xF, kZero, kSign),
      idxGet("GetButtonStatus", TA_GetButtonStatus, 0x10, kSign),
      idxSet("SetButtonStatus", TA_SetButtonStatus, 0x10, kSign, kSign),
      idxGet("GetMenuStatus", TA_GetMenuStatus, 0x11, kSign),
      idxSet("SetMenuStatus", TA_SetMenuStatus, 0x11, kSign, kSign),
      sysGetText("GetAsciiTemplateFilename", TA_GetAsciiTemplateFilename, 0x110012),
      sysSetText("SetAsciiTemplateFilename", TA_SetAsciiTemplateFilename, 0x110012),
      sysGetText("GetSymbolDirectory", TA_GetSymbolDirectory, 0x110013),
      sysSetText("SetSymbolDirectory", TA_SetSymbolDirectory, 0x110013),
      sysGetText("GetDocumentDirectory", TA_GetDocumentDirectory, 0x110014),
      sysSetText("SetDocumentDirectory", TA_SetDocumentDirectory, 0x110014),
      idxGetText("GetScanParameter", TA_GetScanParameter, 0x110015, kSign),
      idxSetText("SetScanParameter", TA_SetScanParameter, 0x110015, kSign),
      idxGetText("GetXRefPath", TA_GetXRefPath, 0x110016, kSign),
      idxSetText("SetXRefPath", TA_SetXRefPath, 0x110016, kSign),
      sysSetText("SetSymbol", TA_SetSymbol, 0x11001A),
      sysGetText("GetCFGFilename", TA_GetCFGFilename, 0x11001B),
      sysSetText("SetCFGFilename", TA_SetCFGFilename, 0x11001B),
      // The three with an index or a double of their own.
      {"GetLayerColor", "GetProperty", 72, [](Outs& o) { return TA_GetLayerColor(400, kArgument, &o.a[0]); },
       {{45, 4, 400}, {49, 4, 0x101010}, {53, 4, kAsGiven}}, {{45, 4, 0x77770002}},
       [](const Outs& o) { EXPECT_EQ(0x77770002, o.a[0]); }},
      {"SetLayerColor", "SetProperty", 72, [](Outs&) { return TA_SetLayerColor(400, kArgument, kArgument); },
       {{45, 4, 400}, {49, 4, 0x101010}, {53, 4, kAsGiven}, {57, 4, kAsGiven}}, {}, nullptr},
      get16("GetState", 7, 0x1008, kSign, [](Outs& o) { return TA_GetState(7, kArgument, &o.a[0]); }),
      {"SetScrollStep", "SetPropertyDouble", 72, [](Outs&) { return TA_SetScrollStep(7, -0.5); },
       {{45, 4, 7}, {49, 4, 0x1009}, {53, 4, 0}, {61, 8, 0xBFE0000000000000ull}}, {}, nullptr},
  };
  expectRows(rows);
}

// Covers the calls that the rows cannot hold, because expectRows demands that a failure leave the
// outputs as they were, while these calls clear theirs.
TEST_F(ClientWrappers, OutputsSomeCallsSetOnAnyResult) {
  int32_t ids[2] = {1, 1};
  // Neither 0 nor the 5 that the server writes, so the three possible outcomes, untouched, copied
  // and cleared, can be told apart.
  int16_t count = 9;
  // The counts are cleared first, so a failure leaves 0.
  setScript(-8, {{45, 2, 5}});
  EXPECT_EQ(-8, TA_GetDocumentWindows(2, &count, ids));
  EXPECT_EQ(0, count);
  next();
  count = 9;
  EXPECT_EQ(-8, TA_GetDirtyDocumentWindows(2, &count, ids));
  EXPECT_EQ(0, count);
  next();
  // The count of opened windows is cleared in the same way; the script with -8 and the 5 at 45 is
  // still in force.
  int32_t opened = 9;
  EXPECT_EQ(-8, TA_OpenDocumentWindow(0, "a.tif", 2, &opened, ids));
  EXPECT_EQ(0, opened);
  next();
  // The user attribute's buffer is emptied.
  char buffer[16] = "old";
  // The server writes "A" although the result is a failure, so an empty buffer shows that it was
  // cleared and that nothing was copied afterwards.
  setScript(-9, {{47, 2, 0x41}});
  EXPECT_EQ(-9, TA_GetUserAttribute(7, "name", sizeof buffer, buffer));
  EXPECT_STREQ("", buffer);
  const Sent attribute = next();
  // The block holds both the name and the buffer: 4 characters of "name", 16 bytes of buffer and
  // 54 fixed, together 74.
  EXPECT_EQ(4 + 16 + 54u, attribute.size);
  EXPECT_EQ("name", attribute.text(53));
  // The four window-id calls store 0.
  using IdCall = std::function<int32_t(int32_t*)>;
  // Each is wrapped to take only its output pointer, so that one loop can check them all in spite
  // of their different arguments.
  const IdCall calls[] = {
      [](int32_t* o) { return TA_GetDocwinIDFromHWnd(5, o); },
      [](int32_t* o) { return TA_GetFrameHWnd(o); },
      [](int32_t* o) { return TA_GetHWndFromDocwinID(5, o); },
      [](int32_t* o) { return TA_RegisterExternalDocumentWindow(5, o); },
  };
  for (const IdCall& call : calls) {
    int32_t out = 77;
    // The number 3 is placed at both 45 and 49, so a wrapper that copied its result after a
    // failure would store 3 from either place and not the expected 0.
    setScript(-8, {{45, 4, 3}, {49, 4, 3}});
    EXPECT_EQ(-8, call(&out));
    EXPECT_EQ(0, out);
    EXPECT_EQ(53u, next().size);
  }
}

// Limits and special values, in groups. Within a group the refused calls come first and are closed
// by expectNothingSent, and every call that does send is followed by next().
TEST_F(ClientWrappers, EdgeCases) {
  int32_t count = 0;
  int32_t ids[8] = {};
  // File names: 513 characters go, 514 or none do not.
  const std::string longest(513, 'x');
  setScript(0, {{45, 2, 0}});
  EXPECT_EQ(0, TA_OpenDocumentWindow(0, longest.c_str(), 0, &count, ids));
  Sent s = next();
  // With room for no ids the block ends after the two bytes at 561, so it has 563 bytes; every id
  // adds four.
  EXPECT_EQ(563u, s.size);
  EXPECT_EQ(longest, s.text(47));
  // The text comparison alone would also accept a name that ran up to the end of the block; this
  // checks that the terminator really stands in the last byte of the field.
  EXPECT_EQ(0, s.bytes[560]);
  const std::string tooLong(514, 'x');
  // Names that are too long, empty or missing give -100, whereas a missing count pointer gives the
  // general -4.
  EXPECT_EQ(-100, TA_OpenDocumentWindow(0, tooLong.c_str(), 0, &count, ids));
  EXPECT_EQ(-100, TA_OpenDocumentWindow(0, "", 0, &count, ids));
  EXPECT_EQ(-100, TA_OpenDocumentWindow(0, nullptr, 0, &count, ids));
  EXPECT_EQ(-4, TA_OpenDocumentWindow(0, "a", 0, nullptr, ids));
  expectNothingSent();
  // The count comes back at 45, where the first argument went out, and the ids from 47 on, where
  // the name went out. The outputs thus overlay the arguments.
  setScript(0, {{45, 2, 1}, {47, 4, 70}});
  EXPECT_EQ(0, TA_OpenDocumentWindow(3, "a", 4, &count, ids));
  s = next();
  // Room for four ids: 4 * 4 + 563 = 579.
  EXPECT_EQ(579u, s.size);
  EXPECT_EQ(3u, s.at(45, 2));
  EXPECT_EQ(4u, s.at(561, 2));
  EXPECT_EQ(1, count);
  EXPECT_EQ(70, ids[0]);

  // Max 2 of 5 windows: the count is 5, two ids are copied.
  int32_t windows[3] = {0, 0, -1};
  int16_t windowCount = 0;
  // Three ids are written, and the third, at 55, still fits in the block of 4 * 2 + 51 = 59 bytes.
  // It must nevertheless not reach the caller.
  setScript(0, {{45, 2, 5}, {47, 4, 1}, {51, 4, 2}, {55, 4, 3}});
  EXPECT_EQ(0, TA_GetDocumentWindows(2, &windowCount, windows));
  EXPECT_EQ(4 * 2 + 51u, next().size);
  // The count is passed on uncut, so a caller can see that there are more windows than it made
  // room for and must not use it as the number of filled elements.
  EXPECT_EQ(5, windowCount);
  EXPECT_EQ(1, windows[0]);
  EXPECT_EQ(2, windows[1]);
  EXPECT_EQ(-1, windows[2]);

  // Match flags: bit 0 inverted, bit 1 kept, the others dropped.
  const int32_t sentFlags[] = {1, 0, 3, 2, 1};
  setScript(0, {});
  for (int32_t flags = 0; flags < 5; ++flags) {
    // The missing text is accepted here and adds nothing to the block, which keeps its 56 bytes.
    EXPECT_EQ(0, TA_FindTextMatch(1, nullptr, flags, 0));
    s = next();
    EXPECT_EQ(static_cast<uint32_t>(sentFlags[flags]), s.at(49, 2)) << flags;
    EXPECT_EQ(56u, s.size);
  }

  // Checks that send nothing.
  EXPECT_EQ(-4, TA_PrintDocumentWindow(1, 0, 2, 1, 4, 5, 6, 3, 8, -1, -1, 0));
  EXPECT_EQ(-4, TA_PrintDocumentWindow(1, 2, 2, 1, 4, 5, 6, 4, 8, -1, -1, 0));
  EXPECT_EQ(-4, TA_PrintDocumentWindow(1, 0, 2, 4, 4, 5, 6, 4, 8, -1, -1, 0));
  EXPECT_EQ(-4, TA_PrintDocumentWindow(1, 0, 2, 1, 4, 5, 6, 4, 8, 6, -1, 0));
  EXPECT_EQ(-4, TA_PrintDocumentWindow(1, 0, 2, 1, 4, 5, 6, 4, 8, -1, 5, 0));
  // These two give -10 whatever their arguments are here, and they do so without a main program as
  // well, as the last test shows.
  EXPECT_EQ(-10, TA_RelativeMeasure(1, 2));
  EXPECT_EQ(-10, TA_SetRelativeMeasureScale(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_EQ(-4, TA_SetCFGFilename(nullptr));
  EXPECT_EQ(-4, TA_ProcessCmdLine(""));
  EXPECT_EQ(-4, TA_GetPrinterName(10, nullptr));
  EXPECT_EQ(-4, TA_DeleteUserAttribute(1, nullptr));
  EXPECT_EQ(-4, TA_GetObjectType(1, nullptr));
  char attribute[4] = "old";
  // The negative size is refused, but the buffer is emptied before that, so the caller never sees
  // its old text as a result.
  EXPECT_EQ(-4, TA_GetUserAttribute(1, "name", -2, attribute));
  EXPECT_STREQ("", attribute);
  // Both the name and the output pointer are missing; the result is the one for the name.
  EXPECT_EQ(-100, TA_ImportPage(1, 0, 0, 0, 0, nullptr, nullptr));
  // Fixed text fields: a longer fax number or title is refused.
  char faxResult[8];
  // The number's field covers 49 to 98, which is 49 characters and a terminator, so 50 are one too
  // many.
  const std::string fax(50, '1');
  EXPECT_EQ(-4, TA_FaxDocumentWindow(1, fax.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 8, faxResult));
  // The title's field covers 57 to 137, so 80 characters fit and 81 do not.
  const std::string title(81, 't');
  EXPECT_EQ(-4, TA_SaveObject(1, 2, 0, "a", title.c_str(), 0));
  // A block the 16-bit size cannot describe.
  std::vector<char> big(70000);
  // 65500 + 72 = 65572 is above 65535, the largest number that 16 bits hold. The text set by the
  // next call reaches the same total.
  EXPECT_EQ(-4, TA_GetPropertyString(-1, 0x110012, 0, 65500, big.data()));
  const std::string longText(65500, 'a');
  EXPECT_EQ(-4, TA_SetTitle(1, longText.c_str()));
  expectNothingSent();

  // A missing name goes as empty.
  setScript(0, {});
  EXPECT_EQ(0, TA_SaveObject(1, 2, 0, nullptr, nullptr, 0));
  // The fixed part alone: both texts are empty and add no characters.
  EXPECT_EQ(139u, next().size);
  // The longest fax number and title fill their fields up to the
  // terminator; the fields after them keep their own values.
  const std::string longestFax(49, '9');
  // The 5 belongs in the field right behind the number, at 99. It would be damaged if the number
  // ran over its field, or would damage the terminator if it were written too early.
  EXPECT_EQ(0, TA_FaxDocumentWindow(1, longestFax.c_str(), 5, 0, 0, 0, 0, 0, 0, 0, 8, faxResult));
  s = next();
  EXPECT_EQ(longestFax, s.text(49));
  EXPECT_EQ(0u, s.at(98, 1));
  EXPECT_EQ(5u, s.at(99, 2));
  const std::string longestTitle(80, 't');
  EXPECT_EQ(0, TA_SaveObject(1, 2, 0, "a.cal", longestTitle.c_str(), 0));
  s = next();
  // The name follows the title's field at 138 and adds its 5 characters; its terminator is already
  // in the 139.
  EXPECT_EQ(5 + 139u, s.size);
  EXPECT_EQ(longestTitle, s.text(57));
  EXPECT_EQ(0u, s.at(137, 1));
  EXPECT_EQ("a.cal", s.text(138));
  // A count of 0 leaves the ids as they were.
  int32_t untouched[2] = {-7, -7};
  // An id is written although the count is 0, so the untouched values show that the count alone
  // decides about copying.
  setScript(0, {{45, 2, 0}, {47, 4, 70}});
  EXPECT_EQ(0, TA_OpenDocumentWindow(0, "a", 2, &count, untouched));
  EXPECT_EQ(4 * 2 + 563u, next().size);
  EXPECT_EQ(0, count);
  EXPECT_EQ(-7, untouched[0]);
  EXPECT_EQ(-7, untouched[1]);

  // 16 bits of the caller's variable, and the two ways of widening 65535.
  int32_t colour = 0x12340000;
  setScript(0, {{45, 4, 0x7777ABCD}});
  EXPECT_EQ(0, TA_GetHighlightBoxColor(&colour));
  EXPECT_EQ(0x1234ABCD, colour);
  next();
  setScript(0, {});
  // 65535 is -1 in 16 bits. Widened with its sign it becomes 0xFFFFFFFF; for the zoom it is
  // widened with zeros and stays 65535.
  EXPECT_EQ(0, TA_SetViewHairlines(7, 65535));
  EXPECT_EQ(0xFFFFFFFFu, next().at(57, 4));
  EXPECT_EQ(0, TA_SetZoom(7, 65535));
  EXPECT_EQ(65535u, next().at(57, 4));
  // A property of text asked as a number: nothing stored.
  int32_t number = 5;
  // The server does write a number, so the unchanged 5 below comes from the id being one of a
  // text. The call is still sent and still returns 0.
  setScript(0, {{45, 4, 9}});
  EXPECT_EQ(0, TA_GetProperty(7, 0x111006, 0, &number));
  EXPECT_EQ(5, number);
  next();

  // The layer record: fields from their block places, texts to their end.
  static_assert(sizeof(TaLayerInfo) == 496);
  TaLayerInfo info;
  // Filled first, so that every value checked below must have come from the block.
  memset(&info, 0x5A, sizeof info);
  // The members are named after their places in the block: what is written at 47 has to appear in
  // f47, and the text at 185 in text185.
  setScript(0, {{45, 2, 1}, {47, 4, 2}, {77, 4, 3}, {83, 2, 4}, {85, 2, 'L'}, {185, 2, 'M'}, {285, 2, 'N'}});
  EXPECT_EQ(0, TA_GetLayerInfo(7, 400, &info));
  s = next();
  EXPECT_EQ("GetLayerInfo", s.handler);
  EXPECT_EQ(541u, s.size);
  EXPECT_EQ(400u, s.at(49, 4));
  // EXPECT_EQ takes its operands by reference. The braces hand it a temporary copy, so no
  // reference is made to a member that may not be aligned for its type.
  EXPECT_EQ(1, int16_t{info.f45});
  EXPECT_EQ(2, int32_t{info.f47});
  EXPECT_EQ(3, int32_t{info.f77});
  EXPECT_EQ(4, int16_t{info.f83});
  EXPECT_STREQ("L", info.text85);
  EXPECT_STREQ("M", info.text185);
  EXPECT_STREQ("N", info.text285);

  // Not in this process: the server's window procedure is not reached.
  EXPECT_EQ(-6, TA_ProcessExternalWindowMessage(nullptr, WM_NULL, 0, 0));
}

// Only its address matters in this test: it gives the library a function to register, and the
// cookie for it is compared.
int32_t onPage(int32_t, uint16_t, uint32_t) { return 0; }

// The order is part of the test: first the refusals while no advise window is set, then setting
// the window, then the calls that need it.
TEST_F(ClientWrappers, Subscriptions) {
  const auto callback = reinterpret_cast<TaCallback>(onPage);
  // The missing callback is reported as -4 and not as -224, so the arguments are checked before
  // the advise window is.
  EXPECT_EQ(-4, TA_RegisterNotify(10, 0, nullptr));
  EXPECT_EQ(-224, TA_RegisterNotify(10, 0, callback));
  EXPECT_EQ(-224, TA_UnregisterAdvise(10, 0, callback));
  EXPECT_EQ(-224, TA_InterceptMenuAction(100, 0));
  // A real window of this process, because SetAdviseHWnd refuses a handle that belongs to no
  // window.
  HWND window = plat_CreateWindow("ClientAdvise", "", DefWindowProc, nullptr, 0, 0, 10, 10);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(-4, TA_SetAdviseHWnd(reinterpret_cast<HWND>(uintptr_t{0x7777})));
  EXPECT_EQ(0, TA_SetAdviseHWnd(window));
  EXPECT_EQ(-4, TA_SetAdviseHWnd(reinterpret_cast<HWND>(uintptr_t{0x7777})));  // the first one stays
  setScript(0, {});
  EXPECT_EQ(0, TA_RegisterNotify(10, 5, callback));
  Sent s = next();
  // TA_RegisterNotify has no handler of its own; it arrives as a RegisterAdvise with the remaining
  // fields at 0.
  EXPECT_EQ("RegisterAdvise", s.handler);
  EXPECT_EQ(75u, s.size);
  EXPECT_EQ(10u, s.at(45, 2));
  EXPECT_EQ(5u, s.at(47, 4));
  // Handles travel as 32 bits, so the comparison cuts the local handle to its low half in the same
  // way.
  EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)), s.at(51, 4));
  // The callback goes as its cookie in the library's table.
  EXPECT_EQ(ta_RegisterCallback(10, callback), s.at(55, 4));
  // The same string gives the same message number throughout the session, so sender and receiver
  // can each look it up for themselves.
  EXPECT_EQ(RegisterWindowMessage("TA_API: Advise"), s.at(59, 4));
  EXPECT_EQ(0u, s.at(63, 4));
  EXPECT_EQ(0u, s.at(67, 2));
  // The kind 0 is not refused here but goes into the block as it is.
  EXPECT_EQ(0, TA_UnregisterAdvise(0, 0, callback));
  s = next();
  EXPECT_EQ("UnregisterAdvise", s.handler);
  EXPECT_EQ(0u, s.at(45, 2));
  EXPECT_EQ(0, TA_InterceptMenuAction(100, 1));
  // The caller passes no window; the library adds the advise window itself. Before the window was
  // set, the same wrapper gave -224.
  EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)), next().at(49, 4));
  // Modes and kinds.
  EXPECT_EQ(-4, TA_RegisterSpecialAdvise(23, 0, 1, 12, 0, 1, nullptr));
  EXPECT_EQ(-4, TA_RegisterSpecialAdvise(10, 0, 1, 12, 0, 2, callback));
  EXPECT_EQ(-4, TA_RegisterSpecialAdvise(10, 0, 1, 12, 0, 0, nullptr));
  EXPECT_EQ(-4, TA_UnregisterSpecialAdvise(10, 0, 1, 12, 0, 1, nullptr));
  EXPECT_EQ(0, TA_RegisterSpecialAdvise(23, 0, 1, 12, 0, 0, callback));
  s = next();
  EXPECT_EQ(23u, s.at(45, 2));
  // Mode 1 works without a callback: the fifth argument, 44, goes to 63 in its place, and the mode
  // itself to 67.
  EXPECT_EQ(0, TA_RegisterSpecialAdvise(10, 0, 1, 12, 44, 1, nullptr));
  s = next();
  EXPECT_EQ(1u, s.at(67, 2));
  EXPECT_EQ(44u, s.at(63, 4));
  // Destroyed only now, since the calls above need a valid window; TearDown then makes the library
  // forget the handle.
  DestroyWindow(window);
}

// Uses no fixture, so no peer is started. The reset drops a frame that an earlier test in this
// process may have found.
TEST(ClientWrappersAlone, WithoutTheMainProgram) {
  ta_ResetFrame();
  int32_t docwin = 3;
  // Without a main program the call ends with -14, and the output keeps its value as with any
  // other failure of this call.
  EXPECT_EQ(-14, TA_GetActiveDocumentWindow(&docwin));
  EXPECT_EQ(3, docwin);
  EXPECT_EQ(-10, TA_RelativeMeasure(0, 0));
}

}  // namespace
