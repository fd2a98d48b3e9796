// Tick count, calendar time and the virtual clock; last-error per thread.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// Fixture for simulated time: each test starts at tick 1000 and calendar second 1700000000, and a
// test needing other start values calls plat_UseVirtualClock again in its body. TearDown turns the
// virtual clock off, since a frozen one would stall the tests on real time.
struct VirtualClock : tarvex::test::ProcessTest {
  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 1000, 1700000000);
  }
  void TearDown() override {
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

// Shared by the timer tests, so each clears it before setting its timer.
std::vector<DWORD> g_fired;
void recordTimer(HWND, UINT msg, uintptr_t id, DWORD time) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  g_fired.push_back(time);
}

}  // namespace

TEST(Clock, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD other = 1;
  // The thread reads its own value before setting one. Starting other at 1 tells a value of 0 that
  // was read from no read at all.
  std::thread t([&] { other = GetLastError(); SetLastError(ERROR_ACCESS_DENIED); });
  t.join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Clock, RealTicksMoveWithSleep) {
  DWORD a = GetTickCount();
  Sleep(20);
  DWORD b = GetTickCount();
  // The unsigned difference stays right even if the tick count wraps between the readings.
  EXPECT_GE(b - a, 15u);
  EXPECT_LT(b - a, 60000u);  // a busy machine may keep the test waiting long
  // The clock reads the system's time: between two readings of it.
  const time_t before = time(nullptr);
  const auto now = plat_Time();
  const time_t after = time(nullptr);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST_F(VirtualClock, FrozenUntilAdvanced) {
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(plat_Time(), 1700000000);
  plat_AdvanceClock(2500);
  EXPECT_EQ(GetTickCount(), 3500u);
  // Whole seconds only: 2500 ms count as 2. The remaining 500 ms are kept, so the Sleep(500) below
  // completes the third second.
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
  // Each call gets its own due time, not the end of the advance. The next one, at 1400, lies past
  // 1350.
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
  // 16 of the 30 ms lead up to the wrap and 14 follow it; the timer's second due time, 24, is not
  // reached.
  EXPECT_EQ(GetTickCount(), 14u);
}

TEST_F(VirtualClock, CalendarTimesFollowTheClock) {
  plat_UseVirtualClock(1, 0, 951782400);  // 2000-02-29 00:00:00 UTC
  plat_AdvanceClock(3723456);               // + 1 h 2 min 3.456 s
  SYSTEMTIME st{};
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2000);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wDayOfWeek, 2);  // a Tuesday
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 2);
  EXPECT_EQ(st.wSecond, 3);
  EXPECT_EQ(st.wMilliseconds, 456);
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts 100 ns units from 1601, which is 11644473600 s before 1970; 456 ms make
  // 4560000 units.
  EXPECT_EQ(ticks, (951782400ull + 3723ull + 11644473600ull) * 10000000ull + 4560000ull);
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  // Comparing all bytes also covers the day of the week.
  EXPECT_EQ(memcmp(&back, &st, sizeof st), 0);
  SYSTEMTIME bad = st;
  bad.wMonth = 2;
  bad.wDay = 30;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(Modules, HandleOfLoadedModulesOnly) {
  HMODULE plat = GetModuleHandle("tarvexplat");
  EXPECT_EQ(plat, plat_ModuleOf(reinterpret_cast<const void*>(&GetTickCount)));
  EXPECT_EQ(GetModuleHandle("no_such_module_tarvex"), nullptr);
  HMODULE program = GetModuleHandle(nullptr);
  ASSERT_NE(program, nullptr);
  char file[4096];
  DWORD n = GetModuleFileName(program, file, sizeof file);
  EXPECT_NE(std::string(file, n).find("test_platform"), std::string::npos);
}
