// Tick count, calendar time and the virtual clock; last-error per thread.
#include <gtest/gtest.h>

#include <thread>

#include "tarvexplat.h"

namespace {

struct VirtualClock : ::testing::Test {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 1000, 1700000000);
  }
  void TearDown() override {
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

std::vector<DWORD> g_fired;
void recordTimer(HWND, UINT msg, uintptr_t id, DWORD time) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  g_fired.push_back(time);
}

}  // namespace

TEST(Clock, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD other = 1;
  std::thread t([&] { other = GetLastError(); SetLastError(ERROR_ACCESS_DENIED); });
  t.join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Clock, RealTicksMoveWithSleep) {
  DWORD a = GetTickCount();
  Sleep(20);
  DWORD b = GetTickCount();
  EXPECT_GE(b - a, 15u);
  EXPECT_LT(b - a, 5000u);
  time_t now = time(nullptr);
  EXPECT_LE(std::llabs(static_cast<long long>(plat_Time() - now)), 2);
}

TEST_F(VirtualClock, FrozenUntilAdvanced) {
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(plat_Time(), 1700000000);
  plat_AdvanceClock(2500);
  EXPECT_EQ(GetTickCount(), 3500u);
  EXPECT_EQ(plat_Time(), 1700000002);
  Sleep(500);  // passes at once
  EXPECT_EQ(GetTickCount(), 4000u);
  EXPECT_EQ(plat_Time(), 1700000003);
}

TEST_F(VirtualClock, AdvanceRunsTimersAtTheirDueTimes) {
  g_fired.clear();
  uintptr_t id = SetTimer(nullptr, 0, 100, recordTimer);
  ASSERT_NE(id, 0u);
  plat_AdvanceClock(350);
  EXPECT_EQ(g_fired, (std::vector<DWORD>{1100, 1200, 1300}));
  EXPECT_EQ(GetTickCount(), 1350u);
  ASSERT_TRUE(KillTimer(nullptr, id));
  plat_AdvanceClock(1000);
  EXPECT_EQ(g_fired.size(), 3u);
}

TEST_F(VirtualClock, TickCountWrapsLikeWindows) {
  plat_UseVirtualClock(1, 0xFFFFFFF0u, 0);
  g_fired.clear();
  SetTimer(nullptr, 0, 20, recordTimer);
  plat_AdvanceClock(30);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0], 4u);  // 0xFFFFFFF0 + 20 wraps to 4
  EXPECT_EQ(GetTickCount(), 14u);
}
