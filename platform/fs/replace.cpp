/* Replacing a file safely, the one way every save of the system takes: the
 * new content goes to a temporary file in the target's own folder (so the
 * final rename never crosses file systems), is flushed, and is renamed over
 * the target only once complete. A failure at any step removes the
 * temporary file and leaves the target as it was. The platform's own
 * writers (profiles, captures, metafiles, copies) use Replacement directly;
 * the environment library's save service reaches it through
 * plat_BeginReplace and plat_EndReplace.
 *
 * The writer holds an exclusive lock (flock) on its temporary file from the
 * moment the file has a name until it is renamed or removed. A process
 * killed while it writes leaves its file behind, unlocked: the next save of
 * the same target removes such files, as editors remove swap files that no
 * live editor holds. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "handles.h"

using namespace platfs;

namespace {

// The temporary file's name keeps at most this many bytes of the target's
// name, so that a long name still leaves room for the unique part.
constexpr size_t kTemporaryStem = 64;

// Test hook: the rename that puts a finished file in its target's place fails.
std::atomic<bool> g_refuseRenames{false};

mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}
// Read the mask at load time, before threads exist.
[[maybe_unused]] const mode_t g_umaskAtLoad = processUmask();

void syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

/* The file a save replaces: a link is followed to the file it names (the
 * link stays). False with ERROR_ACCESS_DENIED when that is a folder or a
 * read-only file. */
bool resolveTarget(const std::string& target, std::string& path, struct stat& st, bool& exists) {
  path = target;
  exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      path = real;
      free(real);
    }
    exists = stat(path.c_str(), &st) == 0;
  }
  if (exists && (S_ISDIR(st.st_mode) || isReadOnlyMode(st))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

// The temporary files' names: "." + the target's name (cut) + "." + six
// letters or digits.
constexpr size_t kUniqueLetters = 6;

struct TemporaryNames {
  std::string folder;  // the target's folder
  std::string prefix;  // "." + the target's name (cut) + "."
  std::string path(const std::string& unique) const { return folder + "/" + prefix + unique; }
};

TemporaryNames temporaryNames(const std::string& target) {
  return {platint::folderOf(target), "." + platint::leafOf(target).substr(0, kTemporaryStem) + "."};
}

bool isUniquePart(const char* text) {
  size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    const char c = text[n];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return n == kUniqueLetters;
}

void uniqueLetters(char* out) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kUniqueLetters] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t v = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 20) ^
                 static_cast<uint64_t>(now.tv_sec) * 0x9E3779B97F4A7C15ull;
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(v);
      v = v * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  for (size_t i = 0; i < kUniqueLetters; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
  out[kUniqueLetters] = '\0';
}

/* Makes the temporary file locked before it has a name: an unnamed file in
 * the folder (O_TMPFILE), locked, then linked under a unique name. -1 with
 * errno; errno EOPNOTSUPP when the file system cannot do it this way. */
int makeLockedUnnamed(const TemporaryNames& names, std::string& name) {
  int fd = open(names.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char letters[kUniqueLetters + 1];
    uniqueLetters(letters);
    name = names.path(letters);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    if (errno == EEXIST) continue;
    const int err = errno == ENOENT ? EOPNOTSUPP : errno;  // no /proc
    close(fd);
    errno = err;
    return -1;
  }
  close(fd);
  errno = EEXIST;
  return -1;
}

/* Makes the temporary file, locked by the returned descriptor; -1 with errno. */
int makeLockedTemporary(const TemporaryNames& names, std::string& name) {
  int fd = makeLockedUnnamed(names, name);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  // File systems without unnamed files: named first, locked at once.
  std::string tmpl = names.path(std::string(kUniqueLetters, 'X'));
  fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  flock(fd, LOCK_EX | LOCK_NB);
  name = tmpl;
  return fd;
}

/* Removes the temporary files of a target that no live process holds: the
 * leftovers of writers that were killed or lost their machine. A file that
 * a writer still holds stays. */
void removeAbandonedTemporaries(const TemporaryNames& names) {
  const std::string& prefix = names.prefix;
  const size_t prefixSize = prefix.size();
  DIR* dir = opendir(names.folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = dirfd(dir);
  while (const struct dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, prefix.c_str(), prefixSize) != 0 || !isUniquePart(entry->d_name + prefixSize))
      continue;
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Only a regular file that nobody locks, and still the one of that name.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      unlinkat(dirFd, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

/* The locks of temporary files handed to callers by plat_BeginReplace,
 * held here until plat_EndReplace takes them back. */
struct HeldLocks {
  std::mutex lock;
  std::map<std::string, int> byName;
};

HeldLocks& heldLocks() {
  static HeldLocks held;
  return held;
}

void holdLock(const std::string& name, int fd) {
  HeldLocks& h = heldLocks();
  std::lock_guard<std::mutex> g(h.lock);
  auto [it, added] = h.byName.emplace(name, fd);
  if (!added) {
    close(it->second);
    it->second = fd;
  }
}

int takeLock(const std::string& name) {
  HeldLocks& h = heldLocks();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.byName.find(name);
  if (it == h.byName.end()) return -1;
  const int fd = it->second;
  h.byName.erase(it);
  return fd;
}

}  // namespace

namespace platint {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: link then unlink.
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  unlink(from.c_str());
  return 0;
}

Replacement::~Replacement() { abandon(); }

bool Replacement::begin(const std::string& target) {
  abandon();
  struct stat st;
  bool exists = false;
  if (!resolveTarget(target, target_, st, exists)) return false;
  const TemporaryNames names = temporaryNames(target_);
  removeAbandonedTemporaries(names);
  std::string name;
  fd_ = makeLockedTemporary(names, name);
  if (fd_ < 0) {
    if (errno == ENOENT || errno == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    else setErrorFromErrno(errno);
    return false;
  }
  temp_ = name;
  // The lock goes with the file description: a second descriptor of it keeps
  // the lock while the file is closed and renamed.
  lockFd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  fchmod(fd_, exists ? (st.st_mode & 07777) : (0666 & ~processUmask()));
  return true;
}

bool Replacement::adopt(const std::string& temporary, const std::string& target) {
  abandon();
  temp_ = temporary;
  lockFd_ = takeLock(temporary);
  struct stat st;
  bool exists = false;
  if (resolveTarget(target, target_, st, exists)) return true;
  abandon();
  return false;
}

std::string Replacement::release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  std::string name = std::move(temp_);
  temp_.clear();
  // The lock stays held until plat_EndReplace adopts the file again.
  if (lockFd_ >= 0 && !name.empty()) holdLock(name, lockFd_);
  else if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
  return name;
}

void Replacement::unlock() {
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
}

bool Replacement::commit(bool overwrite) {
  if (temp_.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bool ok = true;
  if (fd_ < 0) fd_ = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);  // written and closed by the caller
  if (fd_ < 0 || fsync(fd_) != 0) {
    setErrorFromErrno(errno);
    ok = false;
  }
  if (fd_ >= 0 && close(fd_) != 0 && ok) {
    setErrorFromErrno(errno);
    ok = false;
  }
  fd_ = -1;
  // The target may have changed while the file was written.
  struct stat st;
  bool exists = false;
  std::string path;
  if (ok && !resolveTarget(target_, path, st, exists)) ok = false;
  if (ok && g_refuseRenames.load()) {
    SetLastError(ERROR_ACCESS_DENIED);
    ok = false;
  }
  if (ok && (overwrite ? rename(temp_.c_str(), path.c_str()) : renameNoReplace(temp_, path)) != 0) {
    if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else setErrorFromErrno(errno);
    ok = false;
  }
  if (!ok) {
    abandon();
    return false;
  }
  temp_.clear();
  unlock();
  syncFolder(folderOf(path));
  return true;
}

void Replacement::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (temp_.empty()) {
    unlock();
    return;
  }
  const DWORD err = GetLastError();
  unlink(temp_.c_str());
  SetLastError(err);
  temp_.clear();
  unlock();
}

int replaceFile(const std::string& target, const void* data, size_t size) {
  Replacement file;
  if (!file.begin(target)) return -1;
  if (!writeAll(file.fd(), data, size) || !file.commit()) return -1;
  return 0;
}

}  // namespace platint

extern "C" {

PLAT_API int plat_ReplaceFileContents(const char* target, const void* data, size_t size) {
  if (target == nullptr || (data == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return platint::replaceFile(platint::toPath(target), data, size);
}

PLAT_API int plat_BeginReplace(const char* target, char* temporary, DWORD size) {
  if (target == nullptr || temporary == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  temporary[0] = '\0';
  platint::Replacement file;
  if (!file.begin(platint::toPath(target))) return -1;
  if (file.temporary().size() >= size) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return -1;  // the temporary file goes with `file`
  }
  const std::string name = file.release();
  memcpy(temporary, name.c_str(), name.size() + 1);
  return 0;
}

PLAT_API int plat_EndReplace(const char* temporary, const char* target, BOOL keep) {
  if (temporary == nullptr || temporary[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  platint::Replacement file;
  if (!keep || target == nullptr) {
    file.adopt(platint::toPath(temporary), std::string());
    return keep ? -1 : 0;  // removed with `file`
  }
  const std::string path = platint::toPath(target);
  // As a move over the target: a handle that does not share deletion keeps it.
  if (!file.adopt(platint::toPath(temporary), path)) return -1;
  if (platint::openHandlesDeny(path, FILE_SHARE_DELETE)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return -1;
  }
  return file.commit() ? 0 : -1;
}

PLAT_API void plat_RefuseReplaceRenames(int on) { g_refuseRenames.store(on != 0); }

}  // extern "C"
