// Dynamic arrays: growth by the needed count plus 16 slots, shrinking only
// past 32 spare slots, moves on insert and delete, the 16-bit limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarvex22.h"

namespace {

struct Array {
  void* data = nullptr;
  ~Array() { lst_Free(&data); }
  int32_t* ints() { return static_cast<int32_t*>(data); }
  uint16_t count() const { return lst_GetCount(data); }
  uint16_t capacity() const { return lst_GetCapacity(data); }
  std::vector<int32_t> values() {
    return data ? std::vector<int32_t>(ints(), ints() + count()) : std::vector<int32_t>{};
  }
  // Appends the values one insert at a time.
  void append(std::initializer_list<int32_t> vals) {
    for (int32_t v : vals) {
      uint16_t n = count();
      ASSERT_EQ(lst_Insert(&data, sizeof(int32_t), n, 1), 0);
      ints()[n] = v;
    }
  }
};

TEST(LstArray, InsertIntoNullArrayGivesCapacity17) {
  Array a;
  ASSERT_EQ(lst_Insert(&a.data, 4, 7, 1), 0);  // the index is not used
  ASSERT_NE(a.data, nullptr);
  EXPECT_EQ(a.capacity(), 17);
  EXPECT_EQ(a.count(), 1);
  EXPECT_EQ(a.ints()[0], 0);  // zero-filled
  // The header sits in the 4 bytes in front of the first element.
  const uint8_t* header = static_cast<const uint8_t*>(a.data) - 4;
  EXPECT_EQ(bo_GetU16(header), 17);
  EXPECT_EQ(bo_GetU16(header + 2), 1);
}

TEST(LstArray, InsertCountZeroChangesNothing) {
  Array a;
  EXPECT_EQ(lst_Insert(&a.data, 4, 0, 0), 0);
  EXPECT_EQ(a.data, nullptr);
  a.append({1, 2});
  void* before = a.data;
  EXPECT_EQ(lst_Insert(&a.data, 4, 1, 0), 0);
  EXPECT_EQ(a.data, before);
  EXPECT_EQ(a.values(), (std::vector<int32_t>{1, 2}));
}

TEST(LstArray, InsertInMiddleMovesTail) {
  Array a;
  a.append({1, 2, 3, 4});
  ASSERT_EQ(lst_Insert(&a.data, 4, 1, 2), 0);
  a.ints()[1] = 10;
  a.ints()[2] = 11;
  EXPECT_EQ(a.values(), (std::vector<int32_t>{1, 10, 11, 2, 3, 4}));
  EXPECT_EQ(a.capacity(), 17);
}

TEST(LstArray, InsertBeyondCountExtendsWithoutMoving) {
  Array a;
  a.append({1, 2, 3});
  void* before = a.data;
  ASSERT_EQ(lst_Insert(&a.data, 4, 5, 2), 0);
  EXPECT_EQ(a.data, before);  // room in the block
  EXPECT_EQ(a.count(), 7);    // index 5 + 2 inserted
  EXPECT_EQ(a.values()[0], 1);
  EXPECT_EQ(a.values()[2], 3);
}

TEST(LstArray, GrowthAllocatesNewCountPlus16) {
  Array a;
  a.append({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(a.capacity(), 17);
  a.append({17});  // 18 does not fit in 17
  EXPECT_EQ(a.capacity(), 18 + 16);
  EXPECT_EQ(a.count(), 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(a.ints()[i], i);
  // A grow that inserts in the middle keeps both halves in place.
  Array b;
  b.append({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  ASSERT_EQ(lst_Insert(&b.data, 4, 3, 5), 0);
  EXPECT_EQ(b.capacity(), 22 + 16);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(b.ints()[i], 0);  // fresh block: zero
  EXPECT_EQ(b.ints()[2], 2);
  EXPECT_EQ(b.ints()[8], 3);
  EXPECT_EQ(b.ints()[21], 16);
}

TEST(LstArray, GrowBeyondCountCopiesAllElements) {
  Array a;
  a.append({5, 6});
  ASSERT_EQ(lst_Insert(&a.data, 4, 30, 1), 0);  // needs 31 slots
  EXPECT_EQ(a.count(), 31);
  EXPECT_EQ(a.capacity(), 47);
  EXPECT_EQ(a.ints()[0], 5);
  EXPECT_EQ(a.ints()[1], 6);
  EXPECT_EQ(a.ints()[30], 0);
}

TEST(LstArray, DeleteShrinksOnlyPast32SpareSlots) {
  // Capacity 50, count 18: built as a null-array insert of 34 (capacity 50),
  // then deletes down to 18 (no shrink while count + 32 >= 50).
  Array a;
  ASSERT_EQ(lst_Insert(&a.data, 4, 0, 34), 0);
  ASSERT_EQ(a.capacity(), 50);
  for (int i = 0; i < 34; ++i) a.ints()[i] = i;
  ASSERT_EQ(lst_Delete(&a.data, 4, 18, 16), 0);
  ASSERT_EQ(a.count(), 18);
  ASSERT_EQ(a.capacity(), 50);  // 18 + 32 = 50 is not below 50
  ASSERT_EQ(lst_Delete(&a.data, 4, 0, 1), 0);
  EXPECT_EQ(a.count(), 17);
  EXPECT_EQ(a.capacity(), 33);  // 17 + 32 < 50: shrunk to 17 + 16
  for (int i = 0; i < 17; ++i) EXPECT_EQ(a.ints()[i], i + 1);
}

TEST(LstArray, DeleteEverythingFreesTheBlock) {
  Array a;
  a.append({1, 2, 3});
  EXPECT_EQ(lst_Delete(&a.data, 4, 0, 3), 0);
  EXPECT_EQ(a.data, nullptr);
  a.append({1, 2, 3});
  EXPECT_EQ(lst_Delete(&a.data, 4, 0, 100), 0);  // more than present: the rest
  EXPECT_EQ(a.data, nullptr);
}

TEST(LstArray, DeleteRangeClippedAtEnd) {
  Array a;
  a.append({1, 2, 3, 4, 5});
  EXPECT_EQ(lst_Delete(&a.data, 4, 3, 10), 0);
  EXPECT_EQ(a.values(), (std::vector<int32_t>{1, 2, 3}));
}

TEST(LstArray, DeleteAtOrBeyondCountRemovesNothing) {
  Array a;
  a.append({1, 2, 3});
  EXPECT_EQ(lst_Delete(&a.data, 4, 3, 1), 0);
  EXPECT_EQ(lst_Delete(&a.data, 4, 9, 1), 0);
  EXPECT_EQ(a.values(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(lst_Delete(nullptr, 4, 0, 1), 0);
  void* none = nullptr;
  EXPECT_EQ(lst_Delete(&none, 4, 0, 1), 0);
  EXPECT_EQ(lst_Delete(&a.data, 4, 0, 0), 0);
  EXPECT_EQ(a.count(), 3);
}

TEST(LstArray, DeleteAtCountStillShrinksLargeBlock) {
  Array a;
  ASSERT_EQ(lst_Insert(&a.data, 4, 0, 40), 0);  // capacity 56
  ASSERT_EQ(lst_Delete(&a.data, 4, 20, 20), 0);  // count 20: 52 < 56, shrinks to 36
  EXPECT_EQ(a.capacity(), 36);
  // A block with many spare slots (count lowered by hand): a delete at the
  // count removes nothing but still shrinks the block.
  Array b;
  ASSERT_EQ(lst_Insert(&b.data, 4, 0, 40), 0);
  for (int i = 0; i < 40; ++i) b.ints()[i] = i;
  bo_PutU16(static_cast<uint8_t*>(b.data) - 2, 10);
  EXPECT_EQ(lst_Delete(&b.data, 4, 10, 1), 0);
  EXPECT_EQ(b.count(), 10);
  EXPECT_EQ(b.capacity(), 26);
  EXPECT_EQ(b.values(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(LstArray, EmptyArrayWithBlockFreedByDeleteAtZero) {
  Array a;
  a.append({1});
  // Make an array of count 0 that still has its block.
  uint8_t* header = static_cast<uint8_t*>(a.data) - 4;
  bo_PutU16(header + 2, 0);
  EXPECT_EQ(lst_Delete(&a.data, 4, 0, 1), 0);
  EXPECT_EQ(a.data, nullptr);
}

TEST(LstArray, SixteenBitLimitRefusedNotWrapped) {
  Array a;
  EXPECT_EQ(lst_Insert(&a.data, 1, 0, 65519), 0);
  EXPECT_EQ(a.capacity(), 65535);
  EXPECT_EQ(a.count(), 65519);
  // 16 more would fit the capacity exactly.
  EXPECT_EQ(lst_Insert(&a.data, 1, 65519, 16), 0);
  EXPECT_EQ(a.count(), 65535);
  void* before = a.data;
  EXPECT_EQ(lst_Insert(&a.data, 1, 0, 1), -1);  // 65536 elements do not fit
  EXPECT_EQ(a.data, before);
  EXPECT_EQ(a.count(), 65535);
  Array b;
  EXPECT_EQ(lst_Insert(&b.data, 1, 0, 65520), -1);
  EXPECT_EQ(b.data, nullptr);
}

TEST(LstArray, LargeElementsMoveWhole) {
  struct Rec {
    char text[24];
  };
  Array a;
  for (int i = 0; i < 40; ++i) {
    uint16_t n = a.count();
    ASSERT_EQ(lst_Insert(&a.data, sizeof(Rec), 0, 1), 0);
    snprintf(static_cast<Rec*>(a.data)[0].text, sizeof(Rec::text), "rec%d", i);
    ASSERT_EQ(a.count(), n + 1);
  }
  auto* recs = static_cast<Rec*>(a.data);
  EXPECT_STREQ(recs[0].text, "rec39");
  EXPECT_STREQ(recs[39].text, "rec0");
  ASSERT_EQ(lst_Delete(&a.data, sizeof(Rec), 1, 38), 0);
  recs = static_cast<Rec*>(a.data);
  EXPECT_EQ(a.count(), 2);
  EXPECT_EQ(a.capacity(), 18);
  EXPECT_STREQ(recs[0].text, "rec39");
  EXPECT_STREQ(recs[1].text, "rec0");
}

}  // namespace
