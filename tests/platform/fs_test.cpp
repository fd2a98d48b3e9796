// Files with Windows semantics: dispositions, share modes between handles,
// 64-bit positions, attributes, find-first patterns, temporary files, copy,
// move and atomic replace.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

using namespace tarvex::test;

namespace {

// These tests run Win32-style file calls on real files in a temporary folder, then check the
// outcome through GetLastError and through separate reads such as readFile, access and stat. The
// fixture gives each test its own folder and a short way to open files. Some tests arm
// process-wide failure hooks, and TearDown resets them even when an ASSERT has ended the test
// early, so an armed hook can't spoil the next test. Within a test the steps usually build on the
// state left by the ones before, so their order matters.
struct Files : tarvex::test::ProcessTest {
  TempDir dir;
  void TearDown() override { plat_ResetTestHooks(); }
  // Returns the raw handle, which the caller must close: one left open keeps its share mode in
  // force and can make later opens of the same file fail. On failure the result is
  // INVALID_HANDLE_VALUE, and GetLastError should be read before any other call.
  HANDLE open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFile(name.c_str(), access, share, nullptr, disposition, 0, nullptr);
  }
};

// Gives the names in the order the find calls deliver them, without sorting, so callers that
// compare lists also check that order. A search that can't start gives an empty list.
std::vector<std::string> findAll(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFile has already filled fd with the first match, so the name is taken before
  // FindNextFile overwrites it.
  do names.push_back(fd.cFileName);
  while (FindNextFile(h, &fd));
  // Tells a normal end of the listing from a failure halfway; it is read before FindClose, which
  // could change the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

}  // namespace

// Walks one file through its states: missing, created with 5 bytes, opened again, then truncated.
// Each handle is opened with share mode 0, so it has to be closed before the next open.
TEST_F(Files, DispositionsAndTheirErrors) {
  std::string f = dir / "a.bin";
  HANDLE h = open(f, GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing folder on the way is reported differently from a missing file in a folder that
  // exists.
  EXPECT_EQ(open(dir / "nodir/a.bin", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  h = open(f, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));  // a closed handle stays invalid
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_EQ(open(f, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  h = open(f, GENERIC_READ, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The open succeeded, yet the last error is set: that is how a caller learns that the file was
  // already there and not created. The size of 5 then shows that the contents were kept.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  CloseHandle(h);

  h = open(f, GENERIC_WRITE, 0, CREATE_ALWAYS);  // truncates
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);

  // Truncating needs write access, so asking for it with GENERIC_READ alone is a bad parameter,
  // even though the file exists.
  EXPECT_EQ(open(f, GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(open(dir.path(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Sharing is checked both ways: the second handle's access must be allowed by the first one's
// share mode, and the first handle's access by the second one's share mode.
TEST_F(Files, ShareModesBetweenHandles) {
  std::string f = dir / "shared.dat";
  writeFile(f, "data");
  // One pair of opens, made in this order. In the second row the new handle wants to write while
  // the first shares only reading, so it fails; adding FILE_SHARE_WRITE to the first handle, as in
  // the third row, lets it in.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second_opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // 2nd must share write
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {0, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // attribute-only handles do not conflict
  };
  for (const Case& c : cases) {
    HANDLE a = open(f, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = open(f, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second_opens) << c.access1 << "/" << c.share1 << " then " << c.access2
                                                         << "/" << c.share2;
    if (b == INVALID_HANDLE_VALUE) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    else CloseHandle(b);
    // Both handles are gone before the next row, so rows can't conflict with each other.
    CloseHandle(a);
  }
  // Truncating is writing; deleting needs FILE_SHARE_DELETE.
  HANDLE a = open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // Access and share mode are the same as those of the handle already open, a pair that the table
  // shows to be compatible, so the refusal comes from the disposition alone.
  EXPECT_EQ(open(f, GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFile(f.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFile(f.c_str(), (dir / "moved").c_str()));
  // The refused truncation, delete and move must have left both the name and the contents as they
  // were.
  EXPECT_EQ(readFile(f), "data");
  CloseHandle(a);
  // With FILE_SHARE_DELETE the delete succeeds while the handle is still open.
  a = open(f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFile(f.c_str()));
  CloseHandle(a);
}

TEST_F(Files, ReadsWritesAndSixtyFourBitPositions) {
  std::string f = dir / "big.bin";
  HANDLE h = open(f, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LONG high = 1;  // 4 GiB + 16
  // The high half is both input and output: it goes in as the upper 32 bits of the distance and
  // comes back as the upper 32 bits of the new position.
  DWORD low = SetFilePointer(h, 16, &high, FILE_BEGIN);
  EXPECT_EQ(low, 16u);
  EXPECT_EQ(high, 1);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "XY", 2, &n, nullptr));
  DWORD sizeHigh = 0;
  // Two bytes written at 4294967312 end the file at 4294967314, which is 1 in the high half and 18
  // in the low one.
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 18u);
  EXPECT_EQ(sizeHigh, 1u);
  high = -1;  // back by 2: a negative 64-bit distance
  // High -1 and low 0xFFFFFFFE together make -2, so the position goes from 4294967314 to
  // 4294967312. With a high half of 0 the same low half would mean a move forward by 4294967294.
  low = SetFilePointer(h, -2, &high, FILE_CURRENT);
  EXPECT_EQ(low, 16u);
  EXPECT_EQ(high, 1);
  char buf[8] = {};
  // Asks for 8 bytes where 2 are left: a short read is still a success, and only n tells how much
  // arrived.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 2), "XY");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: TRUE with 0 bytes
  EXPECT_EQ(n, 0u);
  // Without a high half the distance is a signed 32-bit number, so this aims one byte before the
  // start.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // The file is cut at the current position, hence the seek to 4 just before. sizeHigh still holds
  // 1 from the earlier query, so the 0 below proves that it is written again.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 4u);
  EXPECT_EQ(sizeHigh, 0u);
  CloseHandle(h);

  h = open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "z", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x1234), buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, FileTimesCountFrom1601) {
  std::string f = dir / "t.bin";
  writeFile(f, "x");
  // utimes takes the access time first and the modification time second; only the second is read
  // back here.
  struct timeval tv[2] = {{0, 0}, {1, 500000}};  // 1970-01-01 00:00:01.5
  ASSERT_EQ(utimes(f.c_str(), tv), 0);
  HANDLE h = open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  // FILETIME counts units of 100 ns in two 32-bit halves. The 1.5 seconds add 15000000 units to
  // the constant below, which is the distance from 1601 to 1970.
  uint64_t t = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  EXPECT_EQ(t, 116444736000000000ull + 15000000ull);
  CloseHandle(h);
}

TEST_F(Files, ReadOnlyFilesAndFolders) {
  std::string f = dir / "ro.txt";
  writeFile(f, "keep");
  EXPECT_EQ(GetFileAttributes(f.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(GetFileAttributes(f.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(open(f, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFile(f.c_str()));
  // A POSIX rename asks for write permission on the folder, not on the target, so a replace has to
  // respect the read-only attribute by itself.
  EXPECT_EQ(plat_ReplaceFileContents(f.c_str(), "x", 1), -1);
  EXPECT_EQ(readFile(f), "keep");
  // Setting the normal attribute clears read-only, without which the delete below would be refused
  // as before.
  ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFile(f.c_str()));

  EXPECT_EQ(GetFileAttributes(dir.path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributes((dir / "none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::string sub = dir.path() + "\\sub";  // '\' taken as separator
  ASSERT_TRUE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  writeFile(dir / "sub/f", "1");
  EXPECT_FALSE(RemoveDirectory(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  ASSERT_TRUE(DeleteFile((sub + "\\f").c_str()));
  EXPECT_TRUE(RemoveDirectory(sub.c_str()));
}

TEST_F(Files, FindFirstMatchesTheLastComponentWithoutCase) {
  // The names are chosen to tell near misses apart: beta.txt.bak has .txt in the middle, noext has
  // no dot, and Alpha.TXT differs in case.
  for (const char* name : {"Alpha.TXT", "beta.txt", "gamma.dat", "noext", "Größe.txt", "beta.txt.bak"})
    writeFile(dir / name, "x");
  mkdir((dir / "Folder.txt").c_str(), 0700);
  // The expected names are in byte order, capitals before small letters, and the comparison is of
  // whole lists, so a change in listing order fails too. Folder.txt shows that folders match like
  // files.
  struct Case {
    const char* pattern;
    std::vector<std::string> expect;
  } cases[] = {
      {"*.txt", {"Alpha.TXT", "Folder.txt", "Größe.txt", "beta.txt"}},
      {"?ETA.*", {"beta.txt", "beta.txt.bak"}},
      {"*.", {"noext"}},
      {"noext.*", {"noext"}},
      {"Gr??e.txt", {"Größe.txt"}},  // '?' is one character, also a multi-byte one
      {"ALPHA.txt", {"Alpha.TXT"}},
      {"*a*.d?t", {"gamma.dat"}},
      {"zzz*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(findAll(dir / c.pattern), c.expect) << c.pattern;
  EXPECT_EQ(findAll(dir.path() + "\\*.dat"), std::vector<std::string>{"gamma.dat"});
  EXPECT_EQ(findAll(dir / "*").size(), 7u);  // "." and ".." are not listed

  WIN32_FIND_DATA fd;
  // A pattern without matches in an existing folder and a folder that does not exist both fail,
  // but with different errors.
  EXPECT_EQ(FindFirstFile((dir / "zzz*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFile((dir / "missing/*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  HANDLE h = FindFirstFile((dir / "Folder.*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(h);
}

TEST(Wildcards, MatchTable) {
  // "*x*x*x*" needs three x's: axbxcxd has them, axbxc has only two. In "n*." the star takes the x
  // of nx, and the final dot is met by the missing extension.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything", true},         {"*.*", "noext", true},       {"a?c", "abc", true},
      {"a?c", "ac", false},            {"A*C", "abbbc", true},       {"*.tif", "x.TIF", true},
      {"*.tif", "x.tiff", false},      {"*x*x*x*", "axbxcxd", true}, {"*x*x*x*", "axbxc", false},
      {"", "", true},                  {"", "a", false},             {"Ä*", "Äpfel", true},
      {"ä*", "Äpfel", false},  // only ASCII folds
      // DOS forms: a trailing '.' asks for no extension, ".*" for any or none.
      {"name.", "NAME", true},         {"name.", "name.txt", false}, {"n*.", "nx", true},
      {"a.*", "a", true},              {"a.*", "A.b", true},         {"a.*", "ab", false},
      {"..", "..", true},              {"..", ".", false},           {".", ".", true},
      {"a-long-plain-name-to-match", "A-LONG-PLAIN-NAME-TO-MATCH", true},
  };
  for (const Case& c : cases) EXPECT_EQ(plat_WildcardMatch(c.pattern, c.name) != 0, c.match) << c.pattern << " " << c.name;
  char path[] = "C:\\dir\\sub\\file.txt";
  EXPECT_STREQ(plat_NormalizeSeparators(path), "C:/dir/sub/file.txt");
}

TEST_F(Files, TemporaryFilesAreUniqueAndExist) {
  std::set<std::string> names;
  // The files stay in place during the loop, so each call has to find a name that the earlier ones
  // have not taken.
  for (int i = 0; i < 20; ++i) {
    char out[MAX_PATH];
    // Number 0 asks for a free number to be chosen and the file to be created; the result is the
    // number used, and 0 means failure.
    UINT u = GetTempFileName(dir.path().c_str(), "TVXlong", 0, out);
    ASSERT_NE(u, 0u);
    EXPECT_EQ(access(out, F_OK), 0);
    std::string name = out;
    EXPECT_EQ(name.rfind(dir.path() + "/TVX", 0), 0u) << name;  // prefix cut to three bytes
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  char out[MAX_PATH];
  // The given number comes back unchanged and appears in the name as capital hex digits.
  EXPECT_EQ(GetTempFileName(dir.path().c_str(), "ab", 0x1a2b, out), 0x1a2bu);
  EXPECT_EQ(std::string(out), dir / "ab1A2B.tmp");
  EXPECT_NE(access(out, F_OK), 0);  // a given number makes no file
  EXPECT_EQ(GetTempFileName((dir / "missing").c_str(), "x", 0, out), 0u);

  // The environment belongs to the whole process, so TMPDIR is put back at the end. An empty value
  // is treated like an unset one.
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  char tmp[MAX_PATH];
  DWORD n = GetTempPath(sizeof tmp, tmp);
  EXPECT_EQ(std::string(tmp, n), dir.path() + "/");
  // Success returns the length without the terminating null, path plus slash; a short buffer
  // returns the room needed with the null, hence one more.
  EXPECT_EQ(GetTempPath(2, tmp), dir.path().size() + 2);  // too small: the size needed
  if (saved.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(Files, AtomicReplaceLeavesTheTargetOnFailure) {
  std::string f = dir / "doc.qmf";
  ASSERT_EQ(plat_ReplaceFileContents(f.c_str(), "first", 5), 0);
  EXPECT_EQ(readFile(f), "first");
  // Set before both the failed and the successful replace, so that the mode check at the end would
  // notice a new file bringing its own permissions.
  chmod(f.c_str(), 0640);
  // With 1 every write fails until the hook is set to 0, which must happen before the replace that
  // is meant to succeed.
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(plat_ReplaceFileContents(f.c_str(), "second", 6), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(readFile(f), "first");
  ASSERT_EQ(plat_ReplaceFileContents(f.c_str(), "second", 6), 0);
  EXPECT_EQ(readFile(f), "second");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the target keeps its permissions
  EXPECT_EQ(plat_ReplaceFileContents((dir / "no/dir/x").c_str(), "x", 1), -1);
  int entries = 0;
  // Each entry adds 1 whatever its kind; the zero term merely makes use of e.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += 1 + 0 * e.is_regular_file();
  EXPECT_EQ(entries, 1);  // no temporary left behind
}

TEST_F(Files, WriteFailureHooks) {
  // Every third write for good, or only the third one.
  struct Case {
    // Six one-byte writes are made with the hook set to 3. Failing every third loses writes 3 and
    // 6 and leaves four bytes; failing only the third leaves five.
    const char* name;
    void (*arm)(int);
    std::vector<bool> ok;
    const char* written;
  };
  const Case cases[] = {
      {"every", plat_FailEveryNthWrite, {true, true, false, true, true, false}, "aaaa"},
      {"once", plat_FailNthWrite, {true, true, false, true, true, true}, "aaaaa"},
  };
  for (const Case& c : cases) {
    std::string f = dir / (std::string(c.name) + ".bin");
    HANDLE h = open(f, GENERIC_WRITE, 0, CREATE_ALWAYS);
    // Armed after the open, so that the first WriteFile below is the one counted as number 1.
    c.arm(3);
    DWORD n;
    std::vector<bool> ok;
    for (int i = 0; i < 6; ++i) ok.push_back(WriteFile(h, "a", 1, &n, nullptr) != 0);
    EXPECT_EQ(ok, c.ok) << c.name;
    // Turns off whichever of the two hooks the row armed, since setting one also clears the other.
    plat_FailEveryNthWrite(0);
    CloseHandle(h);
    EXPECT_EQ(readFile(f), c.written) << c.name;
  }
  // Arming one hook turns the other off.
  std::string f = dir / "switch.bin";
  HANDLE h = open(f, GENERIC_WRITE, 0, CREATE_ALWAYS);
  DWORD n;
  plat_FailEveryNthWrite(1);
  // Were the first hook still active, the first write below would fail; instead only the second
  // does.
  plat_FailNthWrite(2);
  EXPECT_NE(WriteFile(h, "a", 1, &n, nullptr), 0);
  EXPECT_EQ(WriteFile(h, "a", 1, &n, nullptr), 0);
  EXPECT_NE(WriteFile(h, "a", 1, &n, nullptr), 0);
  plat_FailNthWrite(1);
  // The same in the other direction: setting the first hook to 0 also drops the pending failure of
  // write 1. Three of the four writes succeed in all, hence "aaa".
  plat_FailEveryNthWrite(0);
  EXPECT_NE(WriteFile(h, "a", 1, &n, nullptr), 0);
  CloseHandle(h);
  EXPECT_EQ(readFile(f), "aaa");
}

TEST_F(Files, RefusedOpensOfOneFile) {
  // The file opens twice, then no more, also through a second name of it;
  // another file is not touched, and a missing one cannot be armed.
  const std::string f = dir / "locked.bin", other = dir / "other.bin", alias = dir / "alias.bin";
  writeFile(f, "x");
  writeFile(other, "y");
  ASSERT_EQ(symlink(f.c_str(), alias.c_str()), 0);
  ASSERT_EQ(plat_RefuseOpensOf(f.c_str(), 2), 0);
  // Alternating between the two names shows that they share one count: f uses the first permitted
  // open, alias the second, and then both are refused.
  const std::string names[] = {f, alias, f, alias};
  std::vector<bool> opened;
  for (const std::string& name : names) {
    HANDLE h = open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    opened.push_back(h != INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
  }
  EXPECT_EQ(opened, (std::vector<bool>{true, true, false, false}));
  // Checked while the hook is still in force, before the failed arming below turns it off.
  HANDLE h = open(other, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  EXPECT_EQ(plat_RefuseOpensOf((dir / "missing.bin").c_str(), 0), -1);
  h = open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);  // the failed arming turned the hook off
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

TEST_F(Files, CopyAndMove) {
  std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  writeFile(a, "alpha");
  writeFile(b, "beta");
  // TRUE forbids overwriting, so the existing target is kept; FALSE below replaces its contents.
  EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(readFile(b), "beta");
  ASSERT_TRUE(CopyFile(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(readFile(b), "alpha");
  // MoveFile does not replace an existing target, and it reports a different error from CopyFile's
  // for the same situation. Replacing takes the flag given to MoveFileEx below.
  EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(MoveFile(a.c_str(), c.c_str()));
  EXPECT_NE(access(a.c_str(), F_OK), 0);
  writeFile(a, "again");
  ASSERT_TRUE(MoveFileEx(a.c_str(), c.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(readFile(c), "again");
  EXPECT_FALSE(CopyFile((dir / "none").c_str(), c.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, FullPathNamesAndCurrentFolder) {
  // The current folder belongs to the whole process, so the old one is kept to return to at the
  // end.
  char cwdBefore[4096];
  ASSERT_GT(GetCurrentDirectory(sizeof cwdBefore, cwdBefore), 0u);
  ASSERT_TRUE(SetCurrentDirectory(dir.path().c_str()));
  char out[4096];
  char* part = nullptr;
  // The ".." cancels x, leaving sub/file.txt under the current folder; part then points at the
  // last component inside out.
  DWORD n = GetFullPathName("sub\\x\\..\\file.txt", sizeof out, out, &part);
  // The current folder is reported with symbolic links resolved, so the temporary path is resolved
  // too before comparing.
  std::string real = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(std::string(out, n), real + "/sub/file.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "file.txt");
  // The result /a/b/d has 6 characters: "." and the doubled slash vanish and c is cancelled by
  // "..". The short buffer gets 7, counting the null, while the full call returns 6.
  EXPECT_EQ(GetFullPathName("/a/./b//c/../d", 3, out, nullptr), 7u);  // too small: the size needed
  n = GetFullPathName("/a/./b//c/../d", sizeof out, out, nullptr);
  EXPECT_EQ(std::string(out, n), "/a/b/d");
  n = GetCurrentDirectory(sizeof out, out);
  EXPECT_EQ(std::string(out, n), real);
  EXPECT_EQ(GetCurrentDirectory(1, out), real.size() + 1);
  ASSERT_TRUE(SetCurrentDirectory(cwdBefore));
}

TEST_F(Files, EveryReplacingWriterKeepsTheTargetWhenAWriteOrTheRenameFails) {
  // The atomic replace and a copy over a file share one replace: each
  // failure leaves the target byte for byte and nothing beside it.
  struct Failure {
    const char* name;
    // Arms the hook for the first write or rename that follows, so it has to be called right
    // before the operation under test.
    void (*arm)();
  };
  const Failure failures[] = {
      {"short write", [] { plat_ShortenNthWrite(1); }},
      {"full disk", [] { plat_FailNthWrite(1); }},
      {"refused rename", [] { plat_RefuseReplaceRenames(1); }},
  };
  const std::string target = dir / "doc.bin";
  const std::string source = dir / "src.bin";
  writeFile(source, std::string(10000, 's'));
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    writeFile(target, "old");
    f.arm();
    EXPECT_EQ(plat_ReplaceFileContents(target.c_str(), "new content", 11), -1);
    // The first operation may have used up a hook that fires only once, so everything is reset and
    // armed afresh for the copy.
    plat_ResetTestHooks();
    f.arm();
    EXPECT_FALSE(CopyFile(source.c_str(), target.c_str(), FALSE));
    // Disarmed again before the next round, whose writeFile has to restore the target undisturbed.
    plat_ResetTestHooks();
    EXPECT_EQ(readFile(target), "old");
    // Listing the whole folder catches a leftover temporary file under whatever name it was given.
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"doc.bin", "src.bin"}));
  }
}
