/* The per-user directory of the message exchange: its checks (private to
 * the user, never a symbolic link), the names of its entries, the slots
 * that processes claim with a lock file (the lock goes with the process
 * when it dies) and the entries that name a slot: "p-<slot>" the process's
 * socket, "win-<CLASS>" a top-level window class, as symbolic links to the
 * slot's number. Dead processes' entries are removed under the directory
 * lock. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ipcstate.h"

namespace {

constexpr uint32_t kSlots = 4095;
// Longest escaped name kept in an entry's file name.
constexpr size_t kMaxEntryName = 200;

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

}  // namespace

namespace platipc {

std::string defaultDirectory() {
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tarvex";
  return "/tmp/tarvex-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

bool checkDirectory(const std::string& path, bool create) {
  if (path.empty() || path[0] != '/' || path.size() > 80) return false;  // room for the socket names
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (lstat(path.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode)) return false;  // a symbolic link or a file
  if (st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0) return false;
  return true;
}

DirLock::DirLock(const std::string& dir) {
  fd_ = open(join(dir, "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ >= 0) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

DirLock::~DirLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

std::string socketName(uint32_t slot) {
  char b[16];
  snprintf(b, sizeof b, "p-%03x", slot);
  return b;
}

std::string slotLockName(uint32_t slot) {
  char b[16];
  snprintf(b, sizeof b, "slot-%03x", slot);
  return b;
}

std::string escapedName(const char* prefix, const std::string& name) {
  std::string out = prefix;
  for (unsigned char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char b[4];
      snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  if (out.size() > kMaxEntryName || name.empty()) return "";
  return out;
}

uint32_t claimSlot(const std::string& dir, int* lockFd) {
  DirLock lock(dir);
  const uint32_t start = static_cast<uint32_t>(getpid()) % kSlots;
  for (uint32_t i = 0; i < kSlots; ++i) {
    const uint32_t slot = (start + i) % kSlots + 1;
    int fd = open(join(dir, slotLockName(slot)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removeSlotEntries(dir, slot, false);  // what a dead holder left
      *lockFd = fd;
      return slot;
    }
    close(fd);
  }
  return 0;
}

bool slotAlive(const std::string& dir, uint32_t slot) {
  if (slot == 0 || slot > kSlots) return false;
  int fd = open(join(dir, slotLockName(slot)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd);
  return !free;
}

bool slotLeftBehind(const std::string& dir, uint32_t slot) {
  if (slot == 0 || slot > kSlots) return false;
  // A slot that never was, or was cleared, has no lock file.
  if (access(join(dir, slotLockName(slot)).c_str(), F_OK) != 0) return false;
  return !slotAlive(dir, slot);
}

uint32_t readEntry(const std::string& dir, const std::string& entry) {
  char b[32];
  const ssize_t n = readlink(join(dir, entry).c_str(), b, sizeof b - 1);
  if (n <= 0 || n > 3) return 0;
  b[n] = '\0';
  char* end = nullptr;
  const unsigned long v = strtoul(b, &end, 16);
  if (end == nullptr || *end != '\0' || v == 0 || v > kSlots) return 0;
  return static_cast<uint32_t>(v);
}

bool writeEntry(const std::string& dir, const std::string& entry, uint32_t slot) {
  char b[8];
  snprintf(b, sizeof b, "%03x", slot);
  const std::string path = join(dir, entry);
  if (symlink(b, path.c_str()) == 0) return true;
  if (errno != EEXIST) return false;
  // Replace an entry only when its process is gone.
  const uint32_t old = readEntry(dir, entry);
  if (old == slot) return true;
  if (old != 0 && slotAlive(dir, old)) return false;
  unlink(path.c_str());
  return symlink(b, path.c_str()) == 0;
}

void removeSlotEntries(const std::string& dir, uint32_t slot, bool unlinkLock) {
  DIR* d = opendir(dir.c_str());
  if (d != nullptr) {
    std::vector<std::string> gone;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if ((name.rfind("win-", 0) == 0 || name.rfind("dde-", 0) == 0) && readEntry(dir, name) == slot)
        gone.push_back(name);
    }
    closedir(d);
    for (const std::string& name : gone) unlink(join(dir, name).c_str());
  }
  unlink(join(dir, socketName(slot)).c_str());
  if (unlinkLock) unlink(join(dir, slotLockName(slot)).c_str());
}

}  // namespace platipc
