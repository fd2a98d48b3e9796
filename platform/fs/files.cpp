/* File handles with Windows semantics over POSIX descriptors: CreateFile
 * with its five dispositions, access and share modes checked between the
 * handles this process holds on one file, reads, writes, 64-bit seeking,
 * sizes and times. Handles are numbers looked up in a table, so a closed or
 * forged handle is refused instead of followed. Find handles live in the
 * same table (paths.cpp). */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "handles.h"

namespace platfs {

// Turns Windows file calls into POSIX ones through one process-wide table, built at first use,
// that maps handle numbers to objects owning descriptors. Opening checks the arguments and the
// file's mode, obtains a descriptor, compares sharing with the handles already open on the same
// device and inode, and only then empties the file and registers it. Later calls find the object
// again under the table's lock and check its kind, and where data is touched also the access
// granted at open. Failures reach the caller through the last error.
Table& table() {
  static Table t;
  return t;
}

// The caller holds the table's lock. Handles lie eight apart above the base: id 5 becomes
// kHandleBase + 40, which lookup turns back into 5. The counter moves on with each object, so the
// next one does not take over a closed handle's number.
HANDLE addObject(Table& t, std::unique_ptr<Object> obj) {
  uintptr_t id = t.nextId++;
  t.objects.emplace(id, std::move(obj));
  return reinterpret_cast<HANDLE>(kHandleBase + id * 8u);
}

Object* lookup(Table& t, HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // A number below the base would wrap around in the subtraction, and one that is not a multiple
  // of eight, such as kHandleBase + 41, would round down to another object's id.
  if (v < kHandleBase || (v & 7u) != 0) return nullptr;
  auto it = t.objects.find((v - kHandleBase) / 8u);
  return it == t.objects.end() ? nullptr : it->second.get();
}

FILETIME toFileTime(const struct timespec& ts) {
  // 100 ns intervals since 1601-01-01; 11644473600 s lie between 1601 and 1970.
  int64_t t = (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
  // Times before 1601 become zero. For comparison, 1970-01-01 gives 116444736000000000, split into
  // high 0x019DB1DE and low 0xD53E8000.
  if (t < 0) t = 0;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(static_cast<uint64_t>(t) >> 32)};
}

// One write bit for owner, group or others is enough to make the file writable: mode 0444 is
// read-only, 0464 is not.
bool isReadOnlyMode(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace platfs

using namespace platfs;

namespace {

// Reduces the request to read and write bits, the only ones the later checks look at. Other bits
// are dropped, so a request made of them alone becomes 0, an opening without data access.
DWORD normalizeAccess(DWORD access) {
  constexpr DWORD kGenericAll = 0x10000000u;
  constexpr DWORD kGenericExecute = 0x20000000u;
  DWORD out = access & (GENERIC_READ | GENERIC_WRITE);
  if (access & kGenericAll) out |= GENERIC_READ | GENERIC_WRITE;
  if (access & kGenericExecute) out |= GENERIC_READ;
  return out;
}

/* Whether a new opening with (access, share) conflicts with an open handle. */
bool conflicts(const FileObject& h, DWORD access, DWORD share) {
  // Handles without data access take no part in sharing, either way.
  if (h.access == 0 || access == 0) return false;
  // Both directions must agree: first what the newcomer wants against what the open handle shares,
  // then the reverse. If a reader sharing only FILE_SHARE_READ is open, a newcomer asking to write
  // is refused at the second test, whatever it shares itself.
  if ((access & GENERIC_READ) && !(h.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(h.share & FILE_SHARE_WRITE)) return true;
  if ((h.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((h.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

// Call with the table's lock held; the pointer is good only while it stays held, since closing
// destroys the object. A find handle is refused like an unknown one.
FileObject* fileOf(Table& t, HANDLE h) {
  Object* o = lookup(t, h);
  if (o == nullptr || o->kind != Kind::File) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<FileObject*>(o);
}

/* The descriptor of an open file for one read or write, looked up under the
 * table's lock; the access bits asked for must have been granted at open.
 * Answers -1 with the last error set. */
int descriptorOf(HANDLE h, DWORD access) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  FileObject* f = fileOf(t, h);
  if (f == nullptr) return -1;
  // An access of 0 passes for every file handle, which is how seeking asks for a descriptor.
  if ((f->access & access) != access) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return f->fd;
}

/* Opens without and with O_CREAT so that the caller learns whether the file
 * existed; retries a few times when another process races us. */
int openTracking(const std::string& path, int flags, bool create, bool exclusive, bool* existed) {
  *existed = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (create) {
      // O_EXCL makes success proof that this call created the file; EEXIST leads on to the plain
      // open below, which reports it as existing.
      int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0 || errno != EEXIST) return fd;
      if (exclusive) return -1;
    }
    int fd = open(path.c_str(), flags);
    if (fd >= 0) {
      *existed = true;
      return fd;
    }
    // The file vanished between the two opens, so the next round tries to create it again. Without
    // create, a missing file is simply the answer.
    if (errno != ENOENT || !create) return -1;
  }
  errno = EAGAIN;
  return -1;
}

/* Missing file or missing folder, as Windows tells them apart. */
void setNotFound(const std::string& path) {
  // For "a/b/c.txt" the folder tested is "a/b". A bare name, or one directly under the root, has
  // no folder to miss and counts as a missing file.
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    struct stat st;
    if (stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace platint {

std::string toPath(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool openHandlesDeny(const std::string& path, DWORD wantShare) {
  struct stat st;
  // A path that cannot be examined is not reported as denied; the caller's own operation meets
  // that error.
  if (stat(path.c_str(), &st) != 0) return false;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& [id, o] : t.objects) {
    if (o->kind != Kind::File) continue;
    auto* f = static_cast<FileObject*>(o.get());
    if (f->access == 0) continue;  // no data access: no part in sharing
    // Comparing device and inode catches the same file under another name, such as a hard link.
    // Every bit in wantShare must be shared by each handle that has data access.
    if (f->dev == st.st_dev && f->ino == st.st_ino && (f->share & wantShare) != wantShare) return true;
  }
  return false;
}

}  // namespace platint

namespace {

// Opens refused for tests: the file (by device and inode, whatever path
// names it) opens `allowed` more times, then every open of it is refused.
struct RefusedOpen {
  bool armed = false;
  dev_t dev = 0;
  ino_t ino = 0;
  int allowed = 0;
};
std::mutex g_refusedLock;
RefusedOpen g_refused;

bool openRefused(const struct stat& st) {
  std::lock_guard<std::mutex> g(g_refusedLock);
  if (!g_refused.armed || g_refused.dev != st.st_dev || g_refused.ino != st.st_ino) return false;
  // With allowed at 2, two checks pass and count down to 0, and the third is refused. The count
  // drops at the check, even if the opening fails later for another reason.
  if (g_refused.allowed > 0) {
    --g_refused.allowed;
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

PLAT_API int plat_RefuseOpensOf(const char* name, int allowed) {
  std::lock_guard<std::mutex> g(g_refusedLock);
  // Disarming first means that an empty name switches the refusal off, and that a failed stat
  // leaves nothing armed from an earlier call.
  g_refused = RefusedOpen{};
  if (name == nullptr || name[0] == '\0') return 0;
  struct stat st;
  if (stat(platint::toPath(name).c_str(), &st) != 0) return -1;
  g_refused = RefusedOpen{true, st.st_dev, st.st_ino, allowed > 0 ? allowed : 0};
  return 0;
}

PLAT_API HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security,
                           DWORD disposition, DWORD flags, HANDLE tmpl) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = platint::toPath(name);
  access = normalizeAccess(access);
  bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // The range test relies on the five dispositions being consecutive numbers.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  struct stat before;
  if (stat(path.c_str(), &before) == 0) {
    // Folders are not opened as files; a read-only file is not written, not
    // even by a privileged user.
    if (S_ISDIR(before.st_mode) || (isReadOnlyMode(before) && ((access & GENERIC_WRITE) || truncate))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (openRefused(before)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  // O_TRUNC is left out on purpose: the contents must survive if the sharing check below refuses
  // the opening.
  int oflags = O_CLOEXEC;
  if (access & GENERIC_WRITE) oflags |= (access & GENERIC_READ) ? O_RDWR : O_WRONLY;
  else oflags |= O_RDONLY;
  bool create = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool existed = false;
  int fd = openTracking(path, oflags, create, disposition == CREATE_NEW, &existed);
  if (fd < 0) {
    // Saved at once, because later calls may overwrite errno.
    int err = errno;
    if (err == ENOENT) setNotFound(path);
    else platint::setErrorFromErrno(err);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  Table& t = table();
  // Held from the sharing check until the handle is registered; otherwise two threads could both
  // pass the check before either was visible to the other.
  std::lock_guard<std::mutex> g(t.lock);
  // Emptying a file counts as writing to it, so handles that do not share writing block it even if
  // the caller did not ask for write access.
  DWORD checkAccess = access | (truncate ? GENERIC_WRITE : 0u);
  for (auto& [id, o] : t.objects) {
    if (o->kind != Kind::File) continue;
    auto* other = static_cast<FileObject*>(o.get());
    if (other->dev == st.st_dev && other->ino == st.st_ino && conflicts(*other, checkAccess, share)) {
      close(fd);
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (truncate && existed && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    platint::setErrorFromErrno(err);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_unique<FileObject>();
  obj->fd = fd;
  obj->access = access;
  obj->share = share;
  obj->dev = st.st_dev;
  obj->ino = st.st_ino;
  obj->path = path;
  HANDLE h = addObject(t, std::move(obj));
  // ERROR_ALREADY_EXISTS accompanies a valid handle here and tells the caller that the file was
  // there before.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
  return h;
}

PLAT_API BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped) {
  if (read) *read = 0;
  const int fd = descriptorOf(file, GENERIC_READ);
  if (fd < 0) return FALSE;
  if (buffer == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t done = 0;
  // Repeats short reads until the count is met or the file ends. Asking for 100 bytes with 30 left
  // returns TRUE and 30; at the end itself, TRUE and 0.
  while (done < count) {
    ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      platint::setErrorFromErrno(errno);
      if (read) *read = static_cast<DWORD>(done);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (read) *read = static_cast<DWORD>(done);
  return TRUE;
}

PLAT_API BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped) {
  if (written) *written = 0;
  const int fd = descriptorOf(file, GENERIC_WRITE);
  if (fd < 0) return FALSE;
  if (buffer == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller sees either the full count or 0, never a partial one.
  if (!platint::writeAll(fd, buffer, count)) return FALSE;
  if (written) *written = count;
  return TRUE;
}

PLAT_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  const int fd = descriptorOf(file, 0);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  // With a high part, the low part is taken as unsigned: -1 with high 0 moves 4294967295 bytes
  // forward, while -1 without a high part moves one byte back.
  int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                     static_cast<uint32_t>(distance))
                              : static_cast<int64_t>(distance);
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = lseek(fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(fd, &st) == 0 ? st.st_size : -1;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    platint::setErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  // The second test is arranged as a subtraction so that it cannot itself overflow.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = lseek(fd, static_cast<off_t>(base + move), SEEK_SET);
  if (pos < 0) {
    platint::setErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  // The low part may legitimately be 0xFFFFFFFF: callers tell by the error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
}

PLAT_API BOOL SetEndOfFile(HANDLE file) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  FileObject* f = fileOf(t, file);
  if (f == nullptr) return FALSE;
  if (!(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Cuts or extends the file at the current position; an extension reads as zeros, and the
  // position does not move.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API BOOL FlushFileBuffers(HANDLE file) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  FileObject* f = fileOf(t, file);
  if (f == nullptr) return FALSE;
  // Closing needs the same lock, so the descriptor cannot be closed during the sync.
  if (fsync(f->fd) != 0) {
    platint::setErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLAT_API DWORD GetFileSize(HANDLE file, DWORD* high) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  FileObject* f = fileOf(t, file);
  struct stat st;
  if (f == nullptr || fstat(f->fd, &st) != 0) {
    // For a bad handle fileOf has already set the error, and errno would be unrelated.
    if (f != nullptr) platint::setErrorFromErrno(errno);
    if (high) *high = 0;
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE; only the cleared error tells
  // them apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

PLAT_API BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  FileObject* f = fileOf(t, file);
  struct statx sx;
  if (f == nullptr) return FALSE;
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a renamed file is still
  // found.
  if (statx(f->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    platint::setErrorFromErrno(errno);
    return FALSE;
  }
  auto ts = [](const struct statx_timestamp& x) { return timespec{static_cast<time_t>(x.tv_sec), x.tv_nsec}; };
  // Not every file system records a creation time; the mask tells, and the last write time stands
  // in.
  if (created) *created = toFileTime((sx.stx_mask & STATX_BTIME) ? ts(sx.stx_btime) : ts(sx.stx_mtime));
  if (accessed) *accessed = toFileTime(ts(sx.stx_atime));
  if (written) *written = toFileTime(ts(sx.stx_mtime));
  return TRUE;
}

PLAT_API BOOL CloseHandle(HANDLE handle) {
  BOOL closed = FALSE;
  // Asked before the table's lock is taken; only handles it does not claim are looked up here.
  if (platint::ipcCloseHandle(handle, &closed)) return closed;  // a mutex or a process
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (lookup(t, handle) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t.objects.erase((v - kHandleBase) / 8u);  // the object's destructor closes its descriptor
  return TRUE;
}

}  // extern "C"
