/* The clock of the platform layer: the last-error code of the calling thread,
 * the millisecond tick count, Sleep and the calendar time, all read through
 * one source that tests switch to a virtual clock. Moving the virtual clock
 * runs the timers that fall due on the way. */
#include <errno.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "../internal/platinternal.h"

namespace {

thread_local DWORD t_lastError = 0;

struct ClockState {
  std::mutex lock;
  bool virtualOn = false;
  DWORD ticks = 0;       // virtual tick count
  int64_t timeMs = 0;    // virtual calendar time in ms since 1970
};
ClockState& clockState() {
  static ClockState s;
  return s;
}

DWORD realTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

}  // namespace

namespace platint {

bool clockIsVirtual() {
  ClockState& c = clockState();
  std::lock_guard<std::mutex> g(c.lock);
  return c.virtualOn;
}

void clockMove(DWORD ms) {
  ClockState& c = clockState();
  std::lock_guard<std::mutex> g(c.lock);
  if (!c.virtualOn) return;
  c.ticks += ms;
  c.timeMs += ms;
}

DWORD setErrorFromErrno(int err) {
  DWORD code;
  switch (err) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case EEXIST: code = ERROR_FILE_EXISTS; break;
    case ENOSPC:
    case EDQUOT: code = ERROR_DISK_FULL; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
    case EXDEV: code = ERROR_NOT_SAME_DEVICE; break;
    case EBUSY:
    case ETXTBSY: code = ERROR_SHARING_VIOLATION; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    default: code = ERROR_GEN_FAILURE; break;
  }
  SetLastError(code);
  return code;
}

}  // namespace platint

extern "C" {

PLAT_API DWORD GetLastError(void) { return t_lastError; }
PLAT_API void SetLastError(DWORD code) { t_lastError = code; }

PLAT_API DWORD GetTickCount(void) {
  ClockState& c = clockState();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.virtualOn) return c.ticks;
  }
  return realTicks();
}

PLAT_API void Sleep(DWORD ms) {
  // Under the virtual clock the time passes at once; timers fall due but run
  // only when a message loop or plat_AdvanceClock picks them up.
  if (platint::clockIsVirtual()) {
    platint::clockMove(ms);
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

PLAT_API time_t plat_Time(void) {
  ClockState& c = clockState();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.virtualOn) {
      int64_t ms = c.timeMs;
      return static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    }
  }
  return time(nullptr);
}

PLAT_API void plat_UseVirtualClock(int on, DWORD ticks, time_t now) {
  ClockState& c = clockState();
  std::lock_guard<std::mutex> g(c.lock);
  c.virtualOn = on != 0;
  c.ticks = ticks;
  c.timeMs = static_cast<int64_t>(now) * 1000;
}

PLAT_API void plat_AdvanceClock(DWORD ms) {
  DWORD target = GetTickCount() + ms;
  if (!platint::clockIsVirtual()) {
    // The real clock cannot be moved: run the timers due now.
    platint::runTimersUntil(GetTickCount());
    return;
  }
  platint::runTimersUntil(target);
}

}  // extern "C"
