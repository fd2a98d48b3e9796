/* Replacing a file safely, the one way every save of the system takes: the
 * new content goes to a temporary file in the target's own folder (so the
 * final rename never crosses file systems), is flushed, and is renamed over
 * the target only once complete. A failure at any step removes the
 * temporary file and leaves the target as it was. The platform's own
 * writers (profiles, captures, metafiles, copies) use Replacement directly;
 * the environment library's save service reaches it through
 * plat_BeginReplace and plat_EndReplace. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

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
  std::string tmpl = folderOf(target_) + "/." + leafOf(target_).substr(0, kTemporaryStem) + ".XXXXXX";
  fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd_ < 0) {
    if (errno == ENOENT || errno == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    else setErrorFromErrno(errno);
    return false;
  }
  temp_ = tmpl;
  fchmod(fd_, exists ? (st.st_mode & 07777) : (0666 & ~processUmask()));
  return true;
}

bool Replacement::adopt(const std::string& temporary, const std::string& target) {
  abandon();
  temp_ = temporary;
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
  return name;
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
  syncFolder(folderOf(path));
  return true;
}

void Replacement::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (temp_.empty()) return;
  const DWORD err = GetLastError();
  unlink(temp_.c_str());
  SetLastError(err);
  temp_.clear();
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
