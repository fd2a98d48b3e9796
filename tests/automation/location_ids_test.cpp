// Location ids handed to clients through their request blocks (external
// resolver ids without a library) and the start-mode switch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "reset_all.h"

namespace {

// A block whose size word says `size`; the bytes behind it are there (and
// filled) but belong to no field.
std::vector<unsigned char> block16(size_t size, uint16_t first, uint16_t second = 0) {
  // The buffer is 49 bytes whatever `size` claims, so a handler given a short size word is tested
  // on its length check without reading past the allocation.
  std::vector<unsigned char> b(49, 0);
  // Only the low byte is stored, which is enough while sizes stay below 256.
  b[0] = static_cast<unsigned char>(size);
  memcpy(b.data() + 45, &first, 2);
  memcpy(b.data() + 47, &second, 2);
  return b;
}

class LocationIds : public tarvex::test::ProcessTest {
 protected:
  // A fresh table for each test lets the first id handed out be 10.
  void SetUp() override {
    ACL_InitExternalResolverTable();
    switchBefore_ = COM_IsDBIStartup();
  }
  // The switch outlives a test, so the value saved in SetUp is put back.
  void TearDown() override {
    ACL_DestroyExternalResolverTable();
    COM_SetDBIStartup(switchBefore_);
  }
  static ApiPlainHandler handler(const char* name) { return api_FindPlainHandler(name); }
  int32_t switchBefore_ = 0;
};

TEST_F(LocationIds, NinetyIdsThenNoneAndAFreedOneAgain) {
  ApiPlainHandler allocate = handler("AllocateLocationID");
  ApiPlainHandler release = handler("FreeLocationID");
  ASSERT_NE(allocate, nullptr);
  ASSERT_NE(release, nullptr);
  // Ids come in ascending order, 10 to 99, which makes 90 before the table is full.
  for (uint16_t expected = 10; expected <= 99; ++expected) {
    auto b = block16(47, 0);
    ASSERT_EQ(allocate(b.data(), 0), 0) << expected;
    uint16_t id = 0;
    memcpy(&id, b.data() + 45, 2);
    EXPECT_EQ(id, expected);
  }
  // The 7 is a marker: a refused call must leave it in place.
  auto full = block16(47, 7);
  EXPECT_EQ(allocate(full.data(), 0), API_ERR_FAILED);
  EXPECT_EQ(full[45], 7);  // nothing written
  auto freed = block16(47, 42);
  EXPECT_EQ(release(freed.data(), 0), 0);
  // With the table full, 42 is the only free id, so it must be the one returned.
  auto again = block16(47, 0);
  ASSERT_EQ(allocate(again.data(), 0), 0);
  EXPECT_EQ(again[45], 42);
  // Freeing an id never handed out changes nothing and answers 0.
  auto unknown = block16(47, 5);
  EXPECT_EQ(release(unknown.data(), 0), 0);
  // The id occupies bytes 45 and 46, so a block needs at least 47 bytes; 46 cuts it in half.
  auto tiny = block16(46, 0);
  EXPECT_EQ(allocate(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(release(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
}

TEST_F(LocationIds, TheStartModeSwitch) {
  ApiPlainHandler set = handler("SetProductSwitch");
  ApiPlainHandler get = handler("GetProductSwitch");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(get, nullptr);
  struct Case {
    uint16_t number, value;
    int32_t code;
    int32_t after;  // the flag afterwards
  };
  COM_SetDBIStartup(0);
  // Cases build on each other: 5 turns the flag on and reads back as 1, number 2 is refused and
  // leaves it 1, 0 clears it, and number 0 is refused.
  const Case cases[] = {{1, 5, 0, 1}, {2, 0, API_ERR_INVALID_ARGUMENT, 1}, {1, 0, 0, 0}, {0, 1, API_ERR_INVALID_ARGUMENT, 0}};
  for (const Case& c : cases) {
    auto b = block16(49, c.number, c.value);
    EXPECT_EQ(set(b.data(), 0), c.code) << c.number << "," << c.value;
    EXPECT_EQ(COM_IsDBIStartup() != 0 ? 1 : 0, c.after) << c.number << "," << c.value;
    auto q = block16(49, 1);
    ASSERT_EQ(get(q.data(), 0), 0);
    uint32_t v = 0;
    // The answer is four bytes wide and overwrites both the number and the value words.
    memcpy(&v, q.data() + 45, 4);
    EXPECT_EQ(static_cast<int32_t>(v), c.after);
  }
  auto other = block16(49, 3);
  EXPECT_EQ(get(other.data(), 0), API_ERR_INVALID_ARGUMENT);
  // 47 bytes hold the number but not the value or the four-byte answer, which end at 49.
  auto tiny = block16(47, 1);
  EXPECT_EQ(set(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(get(tiny.data(), 0), API_ERR_INVALID_ARGUMENT);
}

}  // namespace
