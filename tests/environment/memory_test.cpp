// The shared allocator: zeroed blocks, sizes, and refusal of overflowing requests.
#include <gtest/gtest.h>

#include "tarvex22.h"

TEST(Memory, CallocNameIsZeroedAndLargeEnough) {
  auto* p = static_cast<unsigned char*>(RMM_CallocName(10, 7, "bmap", 12));
  ASSERT_NE(p, nullptr);
  // 10 elements of 7 bytes make 70, and the block may be larger, so the size is only checked from
  // below.
  EXPECT_GE(RMM_Size(p), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(RMM_Free(p), 0);
}

TEST(Memory, FreeOfNullReturnsZero) {
  EXPECT_EQ(RMM_Free(nullptr), 0);
  EXPECT_EQ(RMM_ShareFree(nullptr), 0);
}

TEST(Memory, OverflowingCountTimesSizeIsRefused) {
  // In 32 bits 0x10000 * 0x10000 wraps to 0, so an unchecked product would ask for an empty block
  // instead of 4 GB.
  EXPECT_EQ(RMM_CallocName(0x10000, 0x10000, "x", 1), nullptr);
  EXPECT_EQ(RMM_Alloc(0xFFFFFFFFu, 2), nullptr);
  void* p = RMM_Alloc(4, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RMM_ReAlloc(p, 0x80000000u, 4), nullptr);  // the old block stays valid
  EXPECT_EQ(RMM_Free(p), 0);
}

TEST(Memory, ReAllocKeepsContents) {
  auto* p = static_cast<unsigned char*>(RMM_Alloc(1, 16));
  for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i);
  // Grows the block from 16 to 4000 bytes; only the 16 bytes written before are compared.
  p = static_cast<unsigned char*>(RMM_ReAllocName(p, 1000, 4, "x", 1));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i);
  RMM_Free(p);
}
