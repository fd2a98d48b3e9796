// The client library's dispatch of notification records, in a program that
// links the client library alone: callbacks by cookie and kind, the fields
// each kind hands over, records that do not hold what their kind needs, and
// the checks the library makes before it calls the main program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tarvexpi.h"

namespace {

// The callbacks below write what they were handed into the one global g_heard, and each test
// builds a record byte by byte, passes it to ta_DispatchRecord and compares the return value,
// g_heard and the answer buffer. A test first registers its callback, since the cookie it gets
// back must be written into the record. The fixture clears g_heard and the callback table around
// each test, so counts and cookies start afresh.
struct Heard {
  int calls = 0;
  int32_t docwin = 0;
  uint32_t a = 0, b = 0;
  std::string text;
  const unsigned char* data = nullptr;
  uint16_t length = 0;
};
Heard g_heard;

int32_t onPage(int32_t docwin, uint16_t number, uint32_t page) {
  ++g_heard.calls;
  g_heard.docwin = docwin;
  g_heard.a = number;
  g_heard.b = page;
  return 77;  // ignored: an event yields 1
}
int32_t onWindow(int32_t docwin) {
  ++g_heard.calls;
  g_heard.docwin = docwin;
  return 0;
}
// The id is copied, but data is kept as a bare pointer so that a test can compare its address with
// a place in the record; it holds only while that record lives.
int32_t onHotspot(int32_t docwin, uint32_t layer, const char* id, uint16_t length, const unsigned char* data) {
  ++g_heard.calls;
  g_heard.docwin = docwin;
  g_heard.a = layer;
  g_heard.text = id;
  g_heard.length = length;
  g_heard.data = data;
  return 0;
}
// The answer written (1) and the value returned (5) differ on purpose, so a test can tell which of
// the two came out where.
int32_t onCloseQuery(int32_t docwin, void* answer) {
  ++g_heard.calls;
  g_heard.docwin = docwin;
  const int32_t one = 1;
  memcpy(answer, &one, 4);
  return 5;
}
int32_t onName(uint16_t code, int32_t, const char* name, void* answer) {
  ++g_heard.calls;
  g_heard.a = code;
  g_heard.text = name;
  memset(answer, 'a', 256);  // the whole buffer, no terminator
  return 1;
}

// Numbers go in low byte first: kind at 0, window at 2, cookie at 10, the rest zero. The buffer
// has at least 14 bytes while these are written and is cut to size afterwards, so a size of 12
// gives a record that ends inside its cookie.
std::vector<unsigned char> record(uint16_t kind, int32_t docwin, uint32_t cookie, size_t size = 552) {
  std::vector<unsigned char> r(std::max<size_t>(size, 14), 0);
  r[0] = static_cast<unsigned char>(kind);
  r[1] = static_cast<unsigned char>(kind >> 8);
  for (int i = 0; i < 4; ++i) {
    r[2 + i] = static_cast<unsigned char>(static_cast<uint32_t>(docwin) >> (8 * i));
    r[10 + i] = static_cast<unsigned char>(cookie >> (8 * i));
  }
  r.resize(size);
  return r;
}

// Writes the low bytes of v, lowest first. Nothing checks the range: at + bytes must not exceed
// the record's size.
void put(std::vector<unsigned char>& r, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) r[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

class ClientHook : public ::testing::Test {
 protected:
  void SetUp() override {
    ta_ResetCallbacks();
    g_heard = Heard{};
  }
  void TearDown() override { ta_ResetCallbacks(); }
  unsigned char answer_[256] = {};
};

TEST_F(ClientHook, APageChangeCallsBackWithWindowNumberAndId) {
  const uint32_t cookie = ta_RegisterCallback(10, reinterpret_cast<TaCallback>(onPage));
  ASSERT_NE(cookie, 0u);
  EXPECT_EQ(ta_RegisterCallback(9, reinterpret_cast<TaCallback>(onPage)), cookie);  // same signature
  auto r = record(10, 5, cookie);
  // 70000 does not fit in 16 bits, so the id arrives whole only if all four bytes are read. The
  // record holds id before number, while the callback takes number before id.
  put(r, 34, 70000, 4);
  put(r, 38, 3, 2);
  EXPECT_EQ(ta_DispatchRecord(r.data(), r.size(), answer_), 1);
  EXPECT_EQ(g_heard.calls, 1);
  EXPECT_EQ(g_heard.docwin, 5);
  EXPECT_EQ(g_heard.a, 3u);
  EXPECT_EQ(g_heard.b, 70000u);
}

TEST_F(ClientHook, RecordsThatCallNothing) {
  const uint32_t page = ta_RegisterCallback(10, reinterpret_cast<TaCallback>(onPage));
  const uint32_t window = ta_RegisterCallback(1, reinterpret_cast<TaCallback>(onWindow));
  struct Case {
    const char* what;
    std::vector<unsigned char> r;
  } cases[] = {
      {"kind 21 has no callback", record(21, 5, page)},
      {"kind 22 has no callback", record(22, 5, page)},
      {"a cookie the table does not hold", record(10, 5, 999)},
      {"no cookie", record(10, 5, 0)},
      {"a cookie of another signature", record(5, 5, window)},
      {"a page record cut before its number", record(10, 5, page, 39)},
      {"a record shorter than its header", record(10, 5, page, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ta_DispatchRecord(c.r.data(), c.r.size(), answer_), 0);
  }
  // Checked once after the loop: a single call from any of the cases would show here.
  EXPECT_EQ(g_heard.calls, 0);
  EXPECT_EQ(ta_RegisterCallback(21, reinterpret_cast<TaCallback>(onPage)), 0u);
  EXPECT_EQ(ta_RegisterCallback(10, nullptr), 0u);
}

TEST_F(ClientHook, HotspotDataFollowsTheIdAndTextsMustEndInsideTheRecord) {
  const uint32_t cookie = ta_RegisterCallback(4, reinterpret_cast<TaCallback>(onHotspot));
  // Data length 0: the data pointer stands right after the id's terminator.
  auto r = record(4, 7, cookie, 553 + 3);
  put(r, 34, 9, 4);
  // Four bytes take in the terminator, filling 40 to 43, which is why the data is expected at 44.
  memcpy(r.data() + 40, "HS1", 4);
  EXPECT_EQ(ta_DispatchRecord(r.data(), r.size(), answer_), 1);
  EXPECT_EQ(g_heard.text, "HS1");
  EXPECT_EQ(g_heard.a, 9u);
  EXPECT_EQ(g_heard.length, 0);
  EXPECT_EQ(g_heard.data, r.data() + 44);
  // An id that runs to the record's end, or data past it: nothing called.
  auto open = record(4, 7, cookie, 48);
  memset(open.data() + 40, 'x', 8);
  EXPECT_EQ(ta_DispatchRecord(open.data(), open.size(), answer_), 0);
  auto past = record(4, 7, cookie, 48);
  // The id "id" ends at 42, so ten bytes of data from 43 would reach 53 in a record of 48.
  put(past, 38, 10, 2);
  memcpy(past.data() + 40, "id", 3);
  EXPECT_EQ(ta_DispatchRecord(past.data(), past.size(), answer_), 0);
  EXPECT_EQ(g_heard.calls, 1);
}

TEST_F(ClientHook, QueriesYieldTheCallbacksValueAndAnAnswerThatEndsInItsBuffer) {
  const uint32_t close = ta_RegisterCallback(100, reinterpret_cast<TaCallback>(onCloseQuery));
  auto q = record(100, 5, close);
  EXPECT_EQ(ta_DispatchRecord(q.data(), q.size(), answer_), 5);
  EXPECT_EQ(answer_[0], 1);
  const uint32_t name = ta_RegisterCallback(102, reinterpret_cast<TaCallback>(onName));
  auto n = record(102, 0, name);
  // This kind has a two-byte code at 34 and its text straight after it at 36, not at 40 as in the
  // hotspot record.
  put(n, 34, 12, 2);
  memcpy(n.data() + 36, "plan", 5);
  EXPECT_EQ(ta_DispatchRecord(n.data(), n.size(), answer_), 1);
  EXPECT_EQ(g_heard.a, 12u);
  EXPECT_EQ(g_heard.text, "plan");
  // The callback filled all 256 bytes, so this zero can only come from the dispatch, which gives
  // up the last character to end the text.
  EXPECT_EQ(answer_[255], 0);
  EXPECT_EQ(strlen(reinterpret_cast<const char*>(answer_)), 255u);
}

TEST_F(ClientHook, ArgumentsRefusedBeforeAnyCall) {
  int16_t length = 9;
  // The length starts at 9 to show that a refused call still sets it to 0.
  EXPECT_EQ(TA_GetAPIData(1, nullptr, -1, &length), -4);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(TA_SetAdviseResult(1, nullptr, 3), -4);
  // Another message: left alone, the result untouched.
  int32_t result = 42;
  EXPECT_EQ(TA_MessageHook(nullptr, WM_USER + 1, 0, 0, &result), 0);
  EXPECT_EQ(result, 42);
  // A name that does not fit its field.
  unsigned char block[45] = {};
  // The name has 36 characters, over the 32 that fit.
  EXPECT_EQ(ta_CallServer("ThisHandlerNameIsLongerThanThirtyTwo", nullptr, block, sizeof block, 0), -4);
  EXPECT_EQ(RMM_Free(RMM_CallocName(2, 3, __FILE__, __LINE__)), 0);
  EXPECT_EQ(WEP(0), 1);
}

}  // namespace
