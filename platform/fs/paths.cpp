/* Files by name: attributes, delete, copy, move, folders, the current
 * folder, full path names, temporary names (mkstemp), find-first/next with
 * '*' and '?' matched without case; copies go through the atomic replace
 * (fs/replace.cpp). Test hooks make a write fail (every n-th, or the n-th
 * once, with nothing or half of it written) so that error paths can be
 * checked. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "handles.h"

using namespace platfs;

namespace {

// A find over a folder lists at most this many matches.
constexpr size_t kMaxFindEntries = 1'000'000;

// Write failures for tests: every n-th write (g_failEvery), and one write
// counted from the arming call (g_failOnceAt), both counted by g_writeCount;
// g_failShort: the failing write puts half of its bytes first.
std::atomic<int> g_failEvery{0};
// Zero means not armed. nextWriteFault compares it with g_writeCount and sets it back to zero when
// it fires.
std::atomic<long> g_failOnceAt{0};
std::atomic<bool> g_failShort{false};
// Advances only while a hook is armed, and the arming calls set it to zero, so the n given to a
// hook counts writes from that call.
std::atomic<long> g_writeCount{0};

// Chooses the error by looking at the folder: for "/a/b/c.txt" a missing "/a/b" gives
// ERROR_PATH_NOT_FOUND, an existing one ERROR_FILE_NOT_FOUND. The stat here may change errno, so
// callers test errno before they call.
void notFound(const std::string& path) {
  struct stat st;
  std::string dir = platint::folderOf(path);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) SetLastError(ERROR_PATH_NOT_FOUND);
  else SetLastError(ERROR_FILE_NOT_FOUND);
}

/* Copies the bytes, mode and write time of `from` into a temporary file
 * beside `to` and renames it over `to` (or beside it only when replace is
 * false and nothing is there). */
bool copyContents(const std::string& from, const std::string& to, bool replace) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT) notFound(from);
    else platint::setErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  // Asks the open descriptor, not the name, so that the type, mode and times belong to the very
  // file whose bytes are read.
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  platint::Replacement out;
  if (!out.begin(to)) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      platint::setErrorFromErrno(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    // Each chunk is one writeAll call and so counts as one write for the test hooks: 150000 bytes
    // read in full buffers make three (65536, 65536 and 18928). writeAll has already set the last
    // error when it fails.
    if (!platint::writeAll(out.fd(), buf, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  // Leaving here destroys `out`, whose destructor removes the temporary file and keeps the last
  // error set above.
  if (!ok) return false;
  // begin() gave the file the mode of the old target or the default one; the copy takes the
  // source's mode instead. This must come before commit(), which closes the descriptor.
  fchmod(out.fd(), st.st_mode & 07777);
  // The times are set after the last write, because a later write would move the modification time
  // again.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out.fd(), times);
  return out.commit(replace);
}

// The result has two meanings. On success it is the length without the terminator; when the buffer
// is null or too small it is the size needed with the terminator, and nothing is written. "/tmp/"
// with size 6 returns 5; with size 5 it returns 6.
DWORD copyOut(const std::string& text, char* out, DWORD size) {
  if (out == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

/* Lexical clean-up of an absolute path: "." and ".." parts, double slashes. */
std::string cleanAbsolute(const std::string& path) {
  // The parts act as a stack: a name is pushed and ".." pops one. "/a/./b/../c/" leaves a and c
  // and gives "/a/c/". Links are not looked up, so ".." after a link drops the link's name.
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound includes path.size(), where substr yields an empty part that is ignored; i then
  // becomes path.size() + 1 and the loop ends.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to pop, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  // A trailing slash of the input is kept, which GetFullPathName uses to tell that there is no
  // file part.
  if (path.size() > 1 && path.back() == '/' && out != "/") out += '/';
  return out;
}

void fillFindData(const std::string& dir, const std::string& name, WIN32_FIND_DATA* data) {
  memset(data, 0, sizeof *data);
  std::string full = dir + name;
  struct stat st;
  // stat describes what a link points to; a dangling link falls back to lstat and is described
  // itself. An entry deleted since the folder was listed fails both and is reported with zeroed
  // data, not as an error.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) memset(&st, 0, sizeof st);
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // The test for a zero mode keeps a vanished entry, whose record was zeroed above, from being
  // marked read-only.
  if (!S_ISDIR(st.st_mode) && isReadOnlyMode(st) && st.st_mode != 0) attrs |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.') attrs |= FILE_ATTRIBUTE_HIDDEN;
  data->dwFileAttributes = attrs;
  // The modification time stands in for the creation time, so both fields hold the same value.
  data->ftCreationTime = toFileTime(st.st_mtim);
  data->ftLastAccessTime = toFileTime(st.st_atim);
  data->ftLastWriteTime = toFileTime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  // The 64-bit size is split into two halves: 5368709120 bytes (5 GiB) give high 1 and low
  // 1073741824.
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
  memcpy(data->cFileName, name.data(), n);
  data->cFileName[n] = '\0';
}

// Bytes from 0x80 up pass unchanged, so letters outside ASCII match only in the same case.
unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

/* Length of the UTF-8 character starting at s (1 for stray bytes). */
size_t charLength(const char* s) {
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
  // so three. The loop then demands continuation bytes; a terminator is not one, so a cut
  // character counts as 1 and the caller never steps past the end.
  unsigned char c = static_cast<unsigned char>(*s);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
  return n;
}

/* '*' any run, '?' one character, other bytes equal (ASCII without case).
 * Iterative, with one backtrack point: linear in practice, never recursive. */
bool matchPlain(const char* p, const char* n) {
  // starP is the pattern just after the latest '*', starN the place in the name where that star's
  // run currently ends. With "*.txt" and "a.b.txt", the first '.' fits but 'b' does not, so the
  // star takes more until the second '.' fits.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return true;
      starP = p;
      starN = n;
      continue;
    }
    if (*p == '?') {
      ++p;
      // Steps over a whole UTF-8 character, so one '?' matches a two-byte letter.
      n += charLength(n);
      continue;
    }
    if (*p != '\0' && lowerAscii(static_cast<unsigned char>(*p)) == lowerAscii(static_cast<unsigned char>(*n))) {
      ++p;
      ++n;
      continue;
    }
    // Without an earlier star no other split of the name is possible, so the mismatch is final.
    if (starP == nullptr) return false;
    // The latest star swallows one more character and the rest of the pattern is tried again.
    // Earlier stars need no retry, since the latest one can take up whatever they would have.
    starN += charLength(starN);
    n = starN;
    p = starP;
  }
  while (*p == '*') ++p;
  // The name is used up, so only stars may remain: "a*" matches "a", "a?" does not.
  return *p == '\0';
}

}  // namespace

namespace platint {

WriteFault nextWriteFault() {
  const int every = g_failEvery.load();
  const long onceAt = g_failOnceAt.load();
  // With no hook armed the write is not even counted.
  if (every <= 0 && onceAt <= 0) return WriteFault::Works;
  // The atomic increment gives each write its own number, also when several threads write.
  const long n = ++g_writeCount;
  bool fails = every > 0 && n % every == 0;
  if (onceAt > 0 && n == onceAt) {
    g_failOnceAt.store(0);  // once: the writes after it work again
    fails = true;
  }
  if (!fails) return WriteFault::Works;
  return g_failShort.load() ? WriteFault::Short : WriteFault::DiskFull;
}

// Asks for a fault once per call, however many ::write calls the loop needs. Every failure leaves
// the last error set, so callers only pass false on.
bool writeAll(int fd, const void* data, size_t size) {
  const WriteFault fault = nextWriteFault();
  if (fault == WriteFault::DiskFull) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  // A short write puts the first half of the bytes, then the disk is full.
  size_t rest = fault == WriteFault::Short ? size / 2 : size;
  const char* p = static_cast<const char*>(data);
  while (rest > 0) {
    ssize_t n = ::write(fd, p, rest);
    if (n < 0) {
      if (errno == EINTR) continue;
      setErrorFromErrno(errno);
      return false;
    }
    // write may take fewer bytes than asked; the loop goes on with the remainder.
    p += n;
    rest -= static_cast<size_t>(n);
  }
  if (fault == WriteFault::Short) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return true;
}

}  // namespace platint

extern "C" {

PLAT_API DWORD GetFileAttributes(const char* name) {
  std::string path = platint::toPath(name);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    // path.empty() is tested first because stat was not called in that case and errno says nothing
    // about it.
    if (path.empty() || errno == ENOENT) notFound(path);
    else platint::setErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!S_ISDIR(st.st_mode) && isReadOnlyMode(st)) attrs |= FILE_ATTRIBUTE_READONLY;
  std::string base = platint::leafOf(path);
  // Names with a leading dot count as hidden, such as ".profile"; the size test leaves out "." and
  // the comparison leaves out "..".
  if (base.size() > 1 && base[0] == '.' && base != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
  return attrs;
}

PLAT_API BOOL SetFileAttributes(const char* name, DWORD attributes) {
  std::string path = platint::toPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) notFound(path);
    else platint::setErrorFromErrno(errno);
    return FALSE;
  }
  // Folders are accepted without a change, so their write bits are never touched here.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  // Setting read-only drops all three write bits (0644 becomes 0444); clearing it gives back only
  // the owner's (0444 becomes 0644). Of the attributes passed in, only the read-only bit is looked
  // at.
  if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else if (isReadOnlyMode(st)) mode |= S_IWUSR;
  if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) {
    platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API BOOL DeleteFile(const char* name) {
  std::string path = platint::toPath(name);
  struct stat st;
  // lstat, because unlink removes a link itself and not the file it names.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) notFound(path);
    else platint::setErrorFromErrno(errno);
    return FALSE;
  }
  // unlink asks for write permission on the folder, not on the file, so the read-only rule has to
  // be enforced here. It applies to regular files only; a link is not judged by its mode.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && isReadOnlyMode(st))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (platint::openHandlesDeny(path, FILE_SHARE_DELETE)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API BOOL CopyFile(const char* from, const char* to, BOOL failIfExists) {
  std::string src = platint::toPath(from);
  std::string dst = platint::toPath(to);
  struct stat st;
  if (stat(dst.c_str(), &st) == 0) {
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(st.st_mode) || isReadOnlyMode(st)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (platint::openHandlesDeny(dst, FILE_SHARE_WRITE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (platint::openHandlesDeny(src, FILE_SHARE_READ)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // The no-overwrite wish is passed on to the final rename, so a target that appears after the
  // check above is still not replaced.
  return copyContents(src, dst, !failIfExists) ? TRUE : FALSE;
}

PLAT_API BOOL MoveFileEx(const char* from, const char* to, DWORD flags) {
  std::string src = platint::toPath(from);
  if (to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string dst = platint::toPath(to);
  struct stat sst;
  if (lstat(src.c_str(), &sst) != 0) {
    if (errno == ENOENT) notFound(src);
    else platint::setErrorFromErrno(errno);
    return FALSE;
  }
  if (platint::openHandlesDeny(src, FILE_SHARE_DELETE)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat dst_st;
  if (stat(dst.c_str(), &dst_st) == 0) {
    // Device and inode tell that both names lead to the same file. When the spelling is also the
    // same, the branches below decide: without the replace flag the move ends in
    // ERROR_ALREADY_EXISTS.
    if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino && src != dst) {
      // Same file under another spelling (case change): a plain rename.
    } else if (!replace) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    } else if (S_ISDIR(dst_st.st_mode) || S_ISDIR(sst.st_mode) || isReadOnlyMode(dst_st)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    } else if (platint::openHandlesDeny(dst, FILE_SHARE_DELETE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  int r = replace ? rename(src.c_str(), dst.c_str()) : platint::renameNoReplace(src, dst);
  if (r == 0) return TRUE;
  // rename cannot cross file systems and reports EXDEV. Only a regular file is then copied, and
  // only if the caller allowed it; folders and links fail with the error below.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(sst.st_mode)) {
    if (!copyContents(src, dst, replace)) return FALSE;
    // The source goes only after copyContents has committed the copy, so a failed copy leaves it
    // in place.
    unlink(src.c_str());
    return TRUE;
  }
  // Reached when the target appeared between the stat above and a rename that must not replace.
  if (errno == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
  else platint::setErrorFromErrno(errno);
  return FALSE;
}

// Never replaces an existing target, but may copy a regular file to another file system.
PLAT_API BOOL MoveFile(const char* from, const char* to) {
  return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED);
}

PLAT_API BOOL CreateDirectory(const char* name, void* security) {
  std::string path = platint::toPath(name);
  if (mkdir(path.c_str(), 0777) != 0) {
    if (errno == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
    else if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    else platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API BOOL RemoveDirectory(const char* name) {
  std::string path = platint::toPath(name);
  if (rmdir(path.c_str()) != 0) {
    if (errno == ENOENT) notFound(path);
    else if (errno == ENOTDIR) SetLastError(ERROR_DIRECTORY);
    else platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API DWORD GetCurrentDirectory(DWORD size, char* out) {
  // With a null buffer getcwd allocates one of the right size, which must be freed.
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) {
    platint::setErrorFromErrno(errno);
    return 0;
  }
  std::string dir = cwd;
  free(cwd);
  return copyOut(dir, out, size);
}

// The folder belongs to the whole process, so relative names used by other threads change their
// meaning too.
PLAT_API BOOL SetCurrentDirectory(const char* name) {
  std::string path = platint::toPath(name);
  if (chdir(path.c_str()) != 0) {
    if (errno == ENOENT) notFound(path);
    else if (errno == ENOTDIR) SetLastError(ERROR_DIRECTORY);
    else platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API DWORD GetFullPathName(const char* name, DWORD size, char* out, char** filePart) {
  if (filePart) *filePart = nullptr;
  std::string path = platint::toPath(name);
  if (path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
      platint::setErrorFromErrno(errno);
      return 0;
    }
    path = std::string(cwd) + "/" + path;
    free(cwd);
  }
  std::string full = cleanAbsolute(path);
  DWORD r = copyOut(full, out, size);
  // copyOut returns full.size() only when it wrote the text; a short buffer returns one more, and
  // the file part stays null. For "/a/b.txt" the last slash is at 2, so the result points to out +
  // 3, "b.txt".
  if (r == full.size() && filePart != nullptr && full.back() != '/') *filePart = out + full.rfind('/') + 1;
  return r;
}

PLAT_API DWORD GetTempPath(DWORD size, char* out) {
  const char* env = getenv("TMPDIR");
  // Only an absolute TMPDIR is used; an unset, empty or relative one gives "/tmp".
  std::string dir = (env != nullptr && env[0] == '/') ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return copyOut(dir, out, size);
}

PLAT_API UINT GetTempFileName(const char* dir, const char* prefix, UINT unique, char* out) {
  if (dir == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string d = platint::toPath(dir);
  if (d.empty()) d = ".";
  if (d.back() != '/') d += '/';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  std::string name;
  UINT answer = unique;
  if (unique != 0) {
    // Windows forms the name from the number and does not create the file.
    char hex[8];
    // Only the low 16 bits enter the name, padded to four digits: 0x1A gives "001A", 0x12345 gives
    // "2345". The return value is still the full number.
    snprintf(hex, sizeof hex, "%04X", unique & 0xFFFFu);
    name = d + pre + hex + ".tmp";
  } else {
    name = d + pre + "XXXXXX.tmp";
    // Checked before the file is created, so that a name too long to return leaves no file behind.
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    // The 4 is the length of ".tmp", which follows the six X's that are replaced. The file is
    // created and left there empty, which reserves the name for the caller.
    int fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) SetLastError(ERROR_DIRECTORY);
      else platint::setErrorFromErrno(errno);
      return 0;
    }
    close(fd);
    // The name already holds its unique letters, so the number returned is just a 16-bit hash of
    // it and cannot be used to rebuild it. A hash of 0 becomes 1, since 0 means failure.
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    answer = (h & 0xFFFFu) != 0 ? (h & 0xFFFFu) : 1u;
  }
  if (name.size() >= MAX_PATH) {
    if (unique == 0) unlink(name.c_str());
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  memcpy(out, name.c_str(), name.size() + 1);
  return answer;
}

PLAT_API HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data) {
  std::string path = platint::toPath(pattern);
  if (path.empty() || path.back() == '/' || data == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // Only the part after the last slash is a pattern; '*' or '?' in the folder part are taken as
  // plain characters.
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_unique<FindObject>();
  find->dir = dir;
  // All matches are collected now, so entries added to the folder later do not show up in
  // FindNextFile.
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (plat_WildcardMatch(last.c_str(), e->d_name)) find->names.emplace_back(e->d_name);
    if (find->names.size() >= kMaxFindEntries) break;
  }
  closedir(d);
  if (find->names.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir promises no order. Sorting goes by bytes, so "B" comes before "a".
  std::sort(find->names.begin(), find->names.end());
  // Done before the table is locked, so that the file system calls do not hold up other users of
  // handles.
  fillFindData(find->dir.empty() ? std::string() : find->dir, find->names[0], data);
  // Entry 0 has just been returned; FindNextFile goes on with entry 1.
  find->next = 1;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return addObject(t, std::move(find));
}

PLAT_API BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATA* data) {
  std::string dir, name;
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Object* o = lookup(t, handle);
    // The kind is checked before the cast below, since file handles live in the same table. A null
    // `data` also ends here, without moving the position.
    if (o == nullptr || o->kind != Kind::Find || data == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    auto* f = static_cast<FindObject*>(o);
    if (f->next >= f->names.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    // Copied out under the lock: once it is released, another thread may close the find and
    // destroy the object, while fillFindData still needs both strings.
    dir = f->dir;
    name = f->names[f->next++];
  }
  fillFindData(dir, name, data);
  return TRUE;
}

PLAT_API BOOL FindClose(HANDLE handle) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Object* o = lookup(t, handle);
  if (o == nullptr || o->kind != Kind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Turns the handle back into its key in the table: 0x100018 less the base is 0x18, and divided
  // by 8 gives 3. Erasing the entry destroys the FindObject with its list.
  t.objects.erase((reinterpret_cast<uintptr_t>(handle) - kHandleBase) / 8u);
  return TRUE;
}

PLAT_API BOOL plat_WildcardMatch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return FALSE;
  // A pattern without the DOS forms is matched as it stands: a folder
  // search asks this of every entry, and needs no copy of the pattern.
  const size_t length = strlen(pattern);
  // True for a pattern of at least two characters that ends in '.' or in ".*", such as "*.*" or
  // "name.".
  const bool dosForm = length >= 2 && (pattern[length - 1] == '.' || (pattern[length - 2] == '.' && pattern[length - 1] == '*'));
  if (!dosForm) return matchPlain(pattern, name) ? TRUE : FALSE;
  std::string p = pattern;
  // DOS forms: a trailing ".*" also matches names without extension, and a
  // trailing '.' matches only names without one.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0) {
    if (matchPlain(p.c_str(), name)) return TRUE;
    // For "*.*" the stem is "*", so "README" matches although it has no dot; "foo.*" likewise
    // matches "foo".
    std::string stem = p.substr(0, p.size() - 2);
    return (strchr(name, '.') == nullptr && matchPlain(stem.c_str(), name)) ? TRUE : FALSE;
  }
  // "*." becomes "*" and matches "README" but not "a.txt". The pattern ".." is left out here and
  // is matched literally below.
  if (p.size() >= 2 && p.back() == '.' && p != "..") {
    p.pop_back();
    return (strchr(name, '.') == nullptr && matchPlain(p.c_str(), name)) ? TRUE : FALSE;
  }
  return matchPlain(p.c_str(), name) ? TRUE : FALSE;
}

// Works in place on the caller's string; the length does not change and the same pointer comes
// back.
PLAT_API char* plat_NormalizeSeparators(char* path) {
  if (path == nullptr) return nullptr;
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
  return path;
}

// The three arming calls exclude one another: each clears what the others set and restarts the
// count. With n = 3, writes 3, 6, 9 and so on fail; zero or less turns the failures off.
PLAT_API void plat_FailEveryNthWrite(int n) {
  g_failOnceAt.store(0);
  g_failShort.store(false);
  g_failEvery.store(n > 0 ? n : 0);
  g_writeCount.store(0);
}

PLAT_API void plat_FailNthWrite(int n) {
  g_failEvery.store(0);
  g_failShort.store(false);
  g_failOnceAt.store(n > 0 ? n : 0);
  g_writeCount.store(0);
}

// Only the n-th write is affected: a 100-byte write puts 50 bytes into the file and then fails
// with ERROR_DISK_FULL.
PLAT_API void plat_ShortenNthWrite(int n) {
  g_failEvery.store(0);
  g_failShort.store(n > 0);
  g_failOnceAt.store(n > 0 ? n : 0);
  g_writeCount.store(0);
}

}  // extern "C"
