// Outside programs from argv arrays (nothing interpreted by a shell), time
// limits, private temporary folders, command line splitting, libraries and
// the memory status under a data limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tarvex_test.h"
#include "tarvexplat.h"

using namespace tarvex::test;

namespace {

std::vector<std::string> splitLine(const char* line) {
  std::vector<std::string> out;
  char** argv = plat_SplitCommandLine(line);
  for (char** p = argv; p && *p; ++p) out.emplace_back(*p);
  plat_FreeArgv(argv);
  return out;
}

// The process's data size in bytes from /proc/self/status, 0 when unread.
uint64_t dataBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmData: %llu kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}

}  // namespace

// Under a finite data limit the memory available is what the limit leaves
// above the process's data size (read from /proc/self/status only then), not
// the system's free memory. The limit is set in a child: the test process
// keeps its own.
TEST(MemoryStatus, ADataLimitLeavesRoomAboveTheDataInUse) {
  constexpr uint64_t kHeadroom = 64ull << 20;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint64_t used = dataBytes();
    struct rlimit limit {};
    if (used == 0 || getrlimit(RLIMIT_DATA, &limit) != 0) _exit(2);
    limit.rlim_cur = used + kHeadroom;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) _exit(3);
    if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(3);
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    // The data size may grow a little between the two readings, never by
    // the headroom; without it the room would be the system's free memory.
    _exit(status.dwAvailVirtual <= kHeadroom + (16ull << 20) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: room beyond the limit, 2: no VmData, 3: limit not set";
}

// Large blocks: aligned whole units, writable to their last byte, a
// released block handed to the next asker, and sizes without a unit refused.
TEST(LargeBlocks, AlignedWritableAndReused) {
  const size_t unit = plat_LargeBlockUnit();
  ASSERT_GE(unit, size_t{4096});
  EXPECT_EQ(plat_LargeBlockAlloc(0), nullptr);
  EXPECT_EQ(plat_LargeBlockAlloc(SIZE_MAX), nullptr);
  EXPECT_EQ(plat_LargeBlockAlloc(SIZE_MAX - unit / 2), nullptr);

  // Asked for less than a unit: a whole unit comes.
  const size_t inUse = plat_LargeBlockBytesInUse();
  auto* a = static_cast<unsigned char*>(plat_LargeBlockAlloc(unit - 100));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(plat_LargeBlockBytesInUse(), inUse + unit);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % unit, 0u);
  a[0] = 1;
  a[unit - 1] = 2;
  EXPECT_EQ(a[0] + a[unit - 1], 3);
  plat_LargeBlockFree(a, unit - 100);
  void* again = plat_LargeBlockAlloc(unit);
  EXPECT_EQ(again, a);

  // Three units at once; more released than is kept goes back to the
  // system without harm, and every block stays usable until released.
  auto* b = static_cast<unsigned char*>(plat_LargeBlockAlloc(3 * unit));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % unit, 0u);
  b[3 * unit - 1] = 7;
  std::vector<void*> many;
  for (int i = 0; i < 40; ++i) {
    void* m = plat_LargeBlockAlloc(unit);
    ASSERT_NE(m, nullptr);
    static_cast<unsigned char*>(m)[unit / 2] = static_cast<unsigned char>(i);
    many.push_back(m);
  }
  for (size_t i = 0; i < many.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char*>(many[i])[unit / 2], static_cast<unsigned char>(i));
    plat_LargeBlockFree(many[i], unit);
  }
  EXPECT_EQ(b[3 * unit - 1], 7);
  plat_LargeBlockFree(b, 3 * unit);
  plat_LargeBlockFree(again, unit);
  plat_LargeBlockFree(nullptr, unit);
  EXPECT_EQ(plat_LargeBlockBytesInUse(), inUse);
}

TEST(Spawn, ArgumentsReachTheProgramUninterpreted) {
  TARVEX_REQUIRE_TOOL(kPython);
  TempDir dir;
  std::string out = dir / "args.txt";
  std::string marker = dir / "pwned";
  std::string evil = "$(touch " + marker + ")";
  const char* argv[] = {kPython, "-c",
                        "import sys,os\n"
                        "open(sys.argv[1],'w').write('\\n'.join(sys.argv[2:]+[os.environ['TMPDIR'],"
                        "str(os.path.isdir(os.environ['TMPDIR']))]))\n",
                        out.c_str(), "two words", "\"quoted\"", evil.c_str(), "; rm -rf x", "*", nullptr};
  int code = 99;
  ASSERT_EQ(plat_Spawn(argv, 1, 120000, &code), 0);
  EXPECT_EQ(code, 0);
  std::string text = readFile(out);
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 7u) << text;
  EXPECT_EQ(lines[0], "two words");
  EXPECT_EQ(lines[1], "\"quoted\"");
  EXPECT_EQ(lines[2], evil);
  EXPECT_EQ(lines[3], "; rm -rf x");
  EXPECT_EQ(lines[4], "*");
  EXPECT_EQ(lines[6], "True");  // the private TMPDIR existed while the child ran
  EXPECT_NE(access(lines[5].c_str(), F_OK), 0);  // and is gone after the wait
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST(Spawn, ExitCodesAndMissingPrograms) {
  const char* t[] = {"true", nullptr};
  const char* f[] = {"false", nullptr};
  int code = -5;
  ASSERT_EQ(plat_Spawn(t, 1, 0, &code), 0);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(plat_Spawn(f, 1, 0, &code), 0);
  EXPECT_EQ(code, 1);
  const char* missing[] = {"no-such-program-tarvex", nullptr};
  EXPECT_EQ(plat_Spawn(missing, 1, 0, &code), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  const char* empty[] = {nullptr};
  EXPECT_EQ(plat_Spawn(empty, 1, 0, &code), -1);
}

// The children sleep far longer than any limit, so the time they take to
// start does not matter: the limit is what ends them.
TEST(Spawn, TimeLimitKillsTheChild) {
  const char* argv[] = {"/bin/sleep", "120", nullptr};
  int code = 0;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(plat_Spawn(argv, 1, 200, &code), 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, -1);
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 60000);  // well before the child would have ended by itself
}

TEST(Spawn, TimeLimitKillsTheChildsChildrenToo) {
  TempDir dir;
  std::string pidFile = dir / "pid";
  // The shell starts its child first thing (a shell starts in a few
  // milliseconds), writes the child's id and then waits for it.
  const char* argv[] = {"/bin/sh", "-c", "/bin/sleep 120 & echo $! >\"$0\"; wait", pidFile.c_str(), nullptr};
  int code = 0;
  ASSERT_EQ(plat_Spawn(argv, 1, 5000, &code), 0);
  EXPECT_EQ(code, -1);
  std::string pid = readFile(pidFile);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty()) << "the shell did not start its child within the limit";
  // The grandchild is gone, or at most a zombie waiting for its reaper.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string stat = readFile("/proc/" + pid + "/stat");
    if (stat.empty() || stat.find(") Z") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls; the deadline is far
  }
  ADD_FAILURE() << "grandchild " << pid << " still runs";
}

TEST(Spawn, RecorderKeepsArgvInsteadOfRunning) {
  plat_SetSpawnRecorder(1);
  const char* argv[] = {"convert", "in file.gif", "out.tif", nullptr};
  int code = -1;
  EXPECT_EQ(plat_Spawn(argv, 1, 1000, &code), 0);
  EXPECT_EQ(code, 0);
  ASSERT_NE(plat_RecordedSpawn(0), nullptr);
  EXPECT_STREQ(plat_RecordedSpawn(0), "convert\nin file.gif\nout.tif");
  EXPECT_EQ(plat_RecordedSpawn(1), nullptr);
  plat_SetSpawnRecorder(0);
}

TEST(Spawn, StandardOutputToAFile) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  // Over an older, longer content: the file is truncated.
  ASSERT_TRUE(writeFile(out, std::string(100, 'x')));
  const char* argv[] = {"printf", "a\\nb", nullptr};
  int code = -5;
  ASSERT_EQ(plat_SpawnWaitOutput(argv, 60000, &code, out.c_str()), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(out), "a\nb");
  struct stat st{};
  ASSERT_EQ(stat((dir / "new.txt").c_str(), &st), -1);
  ASSERT_EQ(plat_SpawnWaitOutput(argv, 60000, &code, (dir / "new.txt").c_str()), 0);
  ASSERT_EQ(stat((dir / "new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new output file is private";
}

TEST(Spawn, StandardOutputRefusals) {
  TempDir dir;
  const std::string target = dir / "target";
  ASSERT_TRUE(writeFile(target, "keep"));
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  const char* argv[] = {"printf", "x", nullptr};
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {{"a link", dir / "link"}, {"a missing folder", dir / "no/out"}, {"an empty name", ""}};
  for (const Case& c : cases) {
    int code = 0;
    EXPECT_EQ(plat_SpawnWaitOutput(argv, 60000, &code, c.path.c_str()), -1) << c.what;
    EXPECT_EQ(code, -1) << c.what;
  }
  int code = 0;
  EXPECT_EQ(plat_SpawnWaitOutput(argv, 60000, &code, nullptr), -1);
  EXPECT_EQ(readFile(target), "keep") << "the link's target is untouched";
}

TEST(Spawn, RecorderNotesTheOutputFile) {
  plat_SetSpawnRecorder(1);
  const char* argv[] = {"gzip", "-dc", "in.Z", nullptr};
  int code = -1;
  EXPECT_EQ(plat_SpawnWaitOutput(argv, 1000, &code, "/tmp/x.mi"), 0);
  ASSERT_NE(plat_RecordedSpawn(0), nullptr);
  EXPECT_STREQ(plat_RecordedSpawn(0), "gzip\n-dc\nin.Z\n>/tmp/x.mi");
  plat_SetSpawnRecorder(0);
}

TEST(CommandLine, SplitsTheWindowsWay) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t a  ", {"prog", "a"}},
      {"\"C:\\Program Files\\x.exe\" \"a b\" c", {"C:\\Program Files\\x.exe", "a b", "c"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},  // 3 backslashes + quote: one backslash, a quote
      {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},  // 2 backslashes + quote: one backslash, quote closes
      {"prog a\\\\b", {"prog", "a\\\\b"}},        // backslashes before other text stay
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},
      {"prog \"\"", {"prog", ""}},
      {"prog $(rm -rf /) ;ls", {"prog", "$(rm", "-rf", "/)", ";ls"}},
      {"\"pro g\"x y", {"pro g", "x", "y"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLine(c.line), c.args) << c.line;
}

TEST(Libraries, LoadFindAndFree) {
  HMODULE self = plat_ModuleOf(reinterpret_cast<const void*>(&GetTickCount));
  ASSERT_NE(self, nullptr);
  for (const char* name : {"tarvexplat", "libtarvexplat.so", "TARVEXPLAT.DLL"}) {
    HMODULE m = LoadLibrary(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m, self) << name;
    EXPECT_EQ(GetProcAddress(m, "GetTickCount"), reinterpret_cast<void*>(&GetTickCount));
    EXPECT_EQ(GetProcAddress(m, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    char file[4096];
    DWORD n = GetModuleFileName(m, file, sizeof file);
    EXPECT_NE(std::string(file, n).find("libtarvexplat.so"), std::string::npos);
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_FALSE(FreeLibrary(self));  // not loaded through LoadLibrary any more
  EXPECT_EQ(GetProcAddress(self, "plat_Spawn"), reinterpret_cast<void*>(&plat_Spawn));
  EXPECT_EQ(LoadLibrary("no_such_library_tarvex"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(nullptr, "GetTickCount"), reinterpret_cast<void*>(&GetTickCount));
}
