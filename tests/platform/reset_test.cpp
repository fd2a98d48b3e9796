// The one reset of the platform layer's test hooks: each hook armed, one
// call, and every area back at its starting state.
#include <gtest/gtest.h>

#include <string>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"
#include "reset_all.h"

namespace {

// Arms the platform layer's test hooks, calls the one reset, and compares what the ordinary calls
// then answer with the state before. The first test covers many hooks at once and reads the
// defaults before arming anything, since they could not be told afterwards. The other two take a
// write failure that has not fired yet and a refused open. The fixture resets on both sides of
// each test, so a test that stops at a failed ASSERT leaves no hook armed for the next.
LRESULT plainProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProc(window, message, w, l);
}

std::string windowsDirectory() {
  char dir[1024] = {};
  UINT n = GetWindowsDirectory(dir, sizeof dir);
  // A result as large as the buffer or larger is the length needed, not a length written, so it
  // gives an empty string instead of a read past the end.
  return std::string(dir, n < sizeof dir ? n : 0);
}

std::string systemDirectory() {
  char dir[1024] = {};
  UINT n = GetSystemDirectory(dir, sizeof dir);
  return std::string(dir, n < sizeof dir ? n : 0);
}

struct PlatformReset : tarvex::test::ProcessTest {
  void SetUp() override { plat_ResetTestHooks(); }
  void TearDown() override { plat_ResetTestHooks(); }
};

TEST_F(PlatformReset, EveryHookIsBackAtItsStart) {
  tarvex::test::TempDir dir("tarvex-reset");
  const std::string defaultWindows = windowsDirectory();
  const std::string defaultSystem = systemDirectory();
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);

  // Arm every hook.
  HWND window = plat_CreateWindow("Reset", "reset", plainProc, nullptr, 0, 0, 10, 10);
  ASSERT_NE(window, nullptr);
  plat_ScriptMessageBox(IDNO);
  // Never deleted here on purpose of the count: the object must still be alive when the reset
  // runs, which has to bring the count back to 0.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(plat_GdiObjectCount(), 0);
  plat_SetScreen(640, 480, 8, 72);
  // The tick count starts at 1234 and the time at 1000; the check after the reset looks for that
  // 1000 to be gone.
  plat_UseVirtualClock(1, 1234, 1000);
  ASSERT_EQ(GetTickCount(), 1234u);
  plat_SetSpawnRecorder(1);
  const char* const argv[] = {"/bin/true", nullptr};
  int exitCode = -1;
  ASSERT_EQ(plat_Spawn(argv, 1, 0, &exitCode), 0);
  ASSERT_NE(plat_RecordedSpawn(0), nullptr);
  plat_SetWindowsDirectory(dir.path().c_str());
  plat_SetSystemDirectory(dir.path().c_str());
  const std::string ini = dir / "reset.ini";
  // Written before failures are armed, so the file already holds "v" and a later "w" can only come
  // from a write after the reset.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", ini.c_str()));
  // With 1, each write fails, not just the next.
  plat_FailEveryNthWrite(1);
  ASSERT_FALSE(WritePrivateProfileString("S", "k", "w", ini.c_str()));
  PlatFilePrinter printer{};
  printer.width = printer.height = 10;
  ASSERT_EQ(plat_AddFilePrinter("reset printer", &printer), 0);

  plat_ResetTestHooks();

  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(plat_CheckScripts(), 0);  // the scripted answer is gone, not left unused
  EXPECT_EQ(plat_MessageBoxCount(), 0);
  EXPECT_EQ(plat_GdiObjectCount(), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screenWidth);
  EXPECT_NE(plat_Time(), 1000);  // the real clock again
  EXPECT_EQ(plat_RecordedSpawn(0), nullptr);
  EXPECT_EQ(windowsDirectory(), defaultWindows);
  EXPECT_EQ(systemDirectory(), defaultSystem);
  EXPECT_EQ(plat_PrinterPages("reset printer"), -1);
  // Writes work again.
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "w", ini.c_str()));
  char value[8] = {};
  // The count leaves out the terminating null, so "w" gives 1.
  EXPECT_EQ(GetPrivateProfileString("S", "k", "", value, sizeof value, ini.c_str()), 1u);
  EXPECT_STREQ(value, "w");
}

TEST_F(PlatformReset, AOnceArmedWriteFailureIsTurnedOffToo) {
  tarvex::test::TempDir dir("tarvex-reset");
  const std::string ini = dir / "once.ini";
  // No write happens between arming and reset, so the failure is still pending; without the reset
  // the write below would use it up and fail.
  plat_FailNthWrite(1);
  plat_ResetTestHooks();
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", ini.c_str()));
}

TEST_F(PlatformReset, RefusedOpensAreTurnedOffToo) {
  tarvex::test::TempDir dir("tarvex-reset");
  const std::string ini = dir / "refused.ini";
  // The file must exist first: OPEN_EXISTING also fails for a missing file, and the refusal would
  // then prove nothing.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", ini.c_str()));
  ASSERT_EQ(plat_RefuseOpensOf(ini.c_str(), 0), 0);
  HANDLE h = CreateFile(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  ASSERT_EQ(h, INVALID_HANDLE_VALUE);
  plat_ResetTestHooks();
  h = CreateFile(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace
