/* Memory status of the system and of this process: what /proc/meminfo says
 * is available, cut to what the process's resource limits and its cgroup's
 * memory.max still allow, so that "free memory" means what this process can
 * still get. A test hook sets the available amount. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "tarvexplat.h"

namespace {

constexpr uint64_t kUnlimited = UINT64_MAX;
// Cgroup paths are short; a deeper one is not walked past this many levels.
constexpr int kMaxCgroupDepth = 64;

std::atomic<int64_t> hookedAvailable{-1};

/* The start of a small file (a /proc or cgroup file) into buf, with a
 * closing zero; answers the bytes read, 0 when it cannot be read. Plain
 * system calls into the caller's buffer: the memory check runs before every
 * batch a reader appends, so it must not allocate or buffer. */
size_t readSmallFile(const char* file, char* buf, size_t capacity) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t used = 0;
  while (used + 1 < capacity) {
    const ssize_t n = ::read(fd, buf + used, capacity - 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  buf[used] = '\0';
  return used;
}

/* The "Key:   value kB" lines of a /proc file, in bytes, read in one pass:
 * values[i] is set for each keys[i] found (count at most 4); answers the
 * found keys as bits (bit i for keys[i]). */
int readKilobytes(const char* file, const char* const* keys, uint64_t* values, int count) {
  char buf[8192];
  const size_t length = readSmallFile(file, buf, sizeof buf);
  bool found[4] = {}, seen[4] = {};
  int left = std::min(count, 4);
  for (size_t at = 0; left > 0 && at < length;) {
    const char* line = buf + at;
    const char* nl = static_cast<const char*>(memchr(line, '\n', length - at));
    const size_t lineLength = nl != nullptr ? static_cast<size_t>(nl - line) : length - at;
    at += lineLength + 1;
    for (int i = 0; i < count && i < 4; ++i) {
      const size_t keyLength = strlen(keys[i]);
      if (seen[i] || lineLength <= keyLength || memcmp(line, keys[i], keyLength) != 0 || line[keyLength] != ':')
        continue;
      seen[i] = true;
      unsigned long long kb = 0;
      if (sscanf(line + keyLength + 1, "%llu", &kb) == 1) {
        values[i] = kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024;
        found[i] = true;
      }
      --left;
      break;
    }
  }
  int bits = 0;
  for (int i = 0; i < 4; ++i) bits |= found[i] ? 1 << i : 0;
  return bits;
}

/* A cgroup file holding one number or "max"; kUnlimited for "max" or when
 * the file is missing. */
uint64_t readCgroupValue(const std::string& file) {
  char buf[64];
  if (readSmallFile(file.c_str(), buf, sizeof buf) == 0) return kUnlimited;
  char word[32] = {};
  if (sscanf(buf, "%31s", word) != 1 || strcmp(word, "max") == 0) return kUnlimited;
  unsigned long long v = 0;
  if (sscanf(word, "%llu", &v) != 1) return kUnlimited;
  return v;
}

/* What a limit leaves after the amount already in use. */
uint64_t leftUnder(uint64_t limit, uint64_t used) {
  if (limit == kUnlimited) return kUnlimited;
  return limit > used ? limit - used : 0;
}

/* The cgroup folders (v2) of the process and above it that set a finite
 * memory.max, with those limits. */
struct CgroupLimits {
  static constexpr int kMax = 8;
  int count = 0;
  std::string current[kMax];  // each folder's memory.current
  uint64_t max[kMax] = {};
};

void findCgroupLimits(CgroupLimits& out) {
  out.count = 0;
  char buf[4096];
  const size_t length = readSmallFile("/proc/self/cgroup", buf, sizeof buf);
  std::string path;
  for (size_t at = 0; at < length;) {
    const char* line = buf + at;
    const char* nl = static_cast<const char*>(memchr(line, '\n', length - at));
    const size_t lineLength = nl != nullptr ? static_cast<size_t>(nl - line) : length - at;
    at += lineLength + 1;
    if (lineLength >= 3 && memcmp(line, "0::", 3) == 0) {
      path.assign(line + 3, lineLength - 3);
      break;
    }
  }
  if (path.empty()) return;
  for (int depth = 0; depth < kMaxCgroupDepth; ++depth) {
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const uint64_t max = readCgroupValue(dir + "/memory.max");
    if (max != kUnlimited && out.count < CgroupLimits::kMax) {
      out.current[out.count] = dir + "/memory.current";
      out.max[out.count] = max;
      ++out.count;
    }
    if (path == "/" || path.empty()) break;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

/* How long a reading of the memory figures serves: readers check memory
 * before every batch they append, thousands of times a second on small
 * inputs, a read of /proc/meminfo or of a cgroup's memory.current costs tens
 * of microseconds in a virtual machine, and the kernel's figures do not move
 * meaningfully within a few hundredths of a second. */
constexpr int64_t kProcRefreshNs = 20'000'000;

int64_t coarseNowNs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

/* The smallest room under memory.max of the process's cgroup and of every
 * cgroup above it. The folders and their limits are looked up again at most
 * once a second, the limited folders' memory.current at most once a
 * refresh period. */
uint64_t cgroupRoom() {
  static std::mutex lock;
  static CgroupLimits limits;
  static int64_t foundAt = INT64_MIN;
  static int64_t readAt = INT64_MIN;
  static uint64_t room = kUnlimited;
  const int64_t now = coarseNowNs();
  std::lock_guard<std::mutex> hold(lock);
  if (foundAt == INT64_MIN || now / 1'000'000'000 != foundAt) {
    findCgroupLimits(limits);
    foundAt = now / 1'000'000'000;
    readAt = INT64_MIN;
  }
  if (readAt != INT64_MIN && now >= readAt && now - readAt < kProcRefreshNs) return room;
  room = kUnlimited;
  for (int i = 0; i < limits.count; ++i) {
    const uint64_t current = readCgroupValue(limits.current[i]);
    room = std::min(room, leftUnder(limits.max[i], current == kUnlimited ? 0 : current));
  }
  readAt = now;
  return room;
}

/* A resource limit, kUnlimited when there is none. */
uint64_t resourceLimit(int resource) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return limit.rlim_cur;
}

/* What /proc says of the system's memory and of this process's. */
struct ProcMemory {
  uint64_t total = 0;
  uint64_t available = 0;
  uint64_t vmSize = 0;
  uint64_t vmData = 0;
};

/* The /proc figures, read at most once every kProcRefreshNs on each thread.
 * The process's own sizes (/proc/self/status) are read only when asked for:
 * they count against a finite address space or data limit only. */
ProcMemory procMemory(bool withSizes) {
  thread_local ProcMemory cached;
  thread_local bool cachedSizes = false;
  thread_local int64_t readAt = INT64_MIN;
  const int64_t now = coarseNowNs();
  if (readAt != INT64_MIN && now >= readAt && now - readAt < kProcRefreshNs && (cachedSizes || !withSizes))
    return cached;
  // Each file is read once per refresh.
  static const char* const kMemInfo[] = {"MemTotal", "MemAvailable", "MemFree"};
  uint64_t mem[3] = {0, 0, 0};
  const int found = readKilobytes("/proc/meminfo", kMemInfo, mem, 3);
  static const char* const kStatus[] = {"VmSize", "VmData"};
  uint64_t vm[2] = {0, 0};
  if (withSizes) readKilobytes("/proc/self/status", kStatus, vm, 2);
  cached.total = mem[0];
  // Kernels before 3.14 have no MemAvailable: their free memory stands in.
  cached.available = (found & 2) != 0 ? mem[1] : mem[2];
  cached.vmSize = vm[0];
  cached.vmData = vm[1];
  cachedSizes = withSizes;
  readAt = now;
  return cached;
}

}  // namespace

extern "C" {

PLAT_API void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (status == nullptr) return;
  const uint64_t asLimit = resourceLimit(RLIMIT_AS);
  const uint64_t dataLimit = resourceLimit(RLIMIT_DATA);
  const ProcMemory proc = procMemory(asLimit != kUnlimited || dataLimit != kUnlimited);
  const uint64_t total = proc.total;
  const uint64_t available = proc.available;

  uint64_t room = available;
  room = std::min(room, leftUnder(asLimit, proc.vmSize));
  room = std::min(room, leftUnder(dataLimit, proc.vmData));
  room = std::min(room, cgroupRoom());
  uint64_t totalVirtual = std::min({total, asLimit, dataLimit});

  const int64_t hooked = hookedAvailable.load();
  if (hooked >= 0) room = static_cast<uint64_t>(hooked);

  *status = MEMORYSTATUS{};
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad =
      total > 0 ? static_cast<DWORD>(100 - std::min<uint64_t>(100, available / (total / 100 + 1))) : 0;
  status->dwTotalPhys = static_cast<size_t>(total);
  status->dwAvailPhys = static_cast<size_t>(available);
  status->dwTotalPageFile = static_cast<size_t>(total);
  status->dwAvailPageFile = static_cast<size_t>(available);
  status->dwTotalVirtual = static_cast<size_t>(totalVirtual);
  status->dwAvailVirtual = static_cast<size_t>(room);
}

PLAT_API void plat_SetAvailableMemory(int64_t bytes) { hookedAvailable.store(bytes < 0 ? -1 : bytes); }

}  // extern "C"
