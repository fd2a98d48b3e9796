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

// Each thread has its own code, so a failure on one thread leaves the code that another is about
// to read untouched.
thread_local DWORD t_lastError = 0;

// The lock guards every other field. It is not recursive, so code that holds it must not call
// GetTickCount, clockIsVirtual or clockMove, which take it again.
struct ClockState {
  std::mutex lock;
  bool virtualOn = false;
  DWORD ticks = 0;       // virtual tick count
  int64_t timeMs = 0;    // virtual calendar time in ms since 1970
};
// The state is built on first use, so the clock can also be read while other static objects are
// still being constructed.
ClockState& clockState() {
  static ClockState s;
  return s;
}

// The monotonic clock does not jump when the calendar time is set. The cast keeps the low 32 bits,
// so the count wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two readings
// still gives the right span across one wrap.
DWORD realTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

/* Calendar time in ms since 1970, from the virtual clock when it is on. */
int64_t nowMs() {
  ClockState& c = clockState();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.virtualOn) return c.timeMs;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// struct tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and
// 1. It has no milliseconds, hence the separate argument.
void toSystemTime(const struct tm& t, int ms, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms);
}

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;

}  // namespace

namespace platint {

bool clockIsVirtual() {
  ClockState& c = clockState();
  std::lock_guard<std::mutex> g(c.lock);
  return c.virtualOn;
}

// Moves tick count and calendar time together and runs no timers. The ticks wrap at 32 bits while
// timeMs does not. With the real clock in use the call does nothing.
void clockMove(DWORD ms) {
  ClockState& c = clockState();
  std::lock_guard<std::mutex> g(c.lock);
  if (!c.virtualOn) return;
  c.ticks += ms;
  c.timeMs += ms;
}

// Takes the errno value as an argument, sets the matching last-error code for the calling thread
// and returns it. Several errno values share one code, and a value not listed becomes
// ERROR_GEN_FAILURE.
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
  // The split keeps the nanoseconds below one billion, as nanosleep requires: 2500 ms becomes 2 s
  // and 500000000 ns.
  timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  // When a signal interrupts the wait, nanosleep stores the time left in ts, so the next round
  // sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

PLAT_API time_t plat_Time(void) {
  ClockState& c = clockState();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.virtualOn) {
      int64_t ms = c.timeMs;
      // Rounds down before 1970 too: -1 ms gives -(1000 / 1000) = -1, where plain division would
      // give 0.
      return static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    }
  }
  return time(nullptr);
}

PLAT_API void GetLocalTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  // Seconds and milliseconds both come from this one reading, so they cannot straddle a change of
  // second.
  int64_t ms = nowMs();
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm t {};
  localtime_r(&secs, &t);
  toSystemTime(t, static_cast<int>(ms % 1000), out);
}

PLAT_API void GetSystemTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  int64_t ms = nowMs();
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm t {};
  gmtime_r(&secs, &t);
  toSystemTime(t, static_cast<int>(ms % 1000), out);
}

PLAT_API BOOL FileTimeToSystemTime(const struct tagFILETIME* in, SYSTEMTIME* out) {
  if (in == nullptr || out == nullptr) return FALSE;
  // A FILETIME counts 100 ns steps since 1601, split into two 32-bit halves.
  uint64_t ticks = (static_cast<uint64_t>(in->dwHighDateTime) << 32) | in->dwLowDateTime;
  if (ticks >= 0x8000000000000000ull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Ten million steps make a second. For 116444736000000000 steps the division gives 11644473600,
  // and taking off the delta leaves 0, the start of 1970.
  int64_t secs = static_cast<int64_t>(ticks / 10000000u) - kEpochDelta;
  time_t t = static_cast<time_t>(secs);
  struct tm tmv {};
  if (gmtime_r(&t, &tmv) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Ten thousand steps make a millisecond; what is finer than that is dropped. A part of 2345678
  // steps within a second gives 234 ms.
  toSystemTime(tmv, static_cast<int>((ticks / 10000u) % 1000u), out);
  return TRUE;
}

PLAT_API BOOL SystemTimeToFileTime(const SYSTEMTIME* in, struct tagFILETIME* out) {
  // The lower year bound keeps the sum with kEpochDelta from going negative before it is cast to
  // unsigned. wDayOfWeek is not looked at.
  if (in == nullptr || out == nullptr || in->wYear < 1601 || in->wYear > 30827 || in->wMonth < 1 ||
      in->wMonth > 12 || in->wDay < 1 || in->wDay > 31 || in->wHour > 23 || in->wMinute > 59 ||
      in->wSecond > 59 || in->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct tm tmv {};
  tmv.tm_year = in->wYear - 1900;
  tmv.tm_mon = in->wMonth - 1;
  tmv.tm_mday = in->wDay;
  tmv.tm_hour = in->wHour;
  tmv.tm_min = in->wMinute;
  tmv.tm_sec = in->wSecond;
  // timegm reads the fields as UTC and normalises them in place, which the next test relies on: 31
  // February 2023 comes back as 3 March, and day 3 differs from 31.
  int64_t secs = static_cast<int64_t>(timegm(&tmv));
  if (tmv.tm_mday != in->wDay) {  // e.g. 31 February
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = static_cast<uint64_t>(secs + kEpochDelta) * 10000000u + in->wMilliseconds * 10000u;
  out->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

// The tick count and the calendar time are set independently of each other, the latter to a whole
// second. When on is 0 both are still stored, but readings come from the real clock.
PLAT_API void plat_UseVirtualClock(int on, DWORD ticks, time_t now) {
  ClockState& c = clockState();
  std::lock_guard<std::mutex> g(c.lock);
  c.virtualOn = on != 0;
  c.ticks = ticks;
  c.timeMs = static_cast<int64_t>(now) * 1000;
}

PLAT_API void plat_AdvanceClock(DWORD ms) {
  // The sum may wrap like the tick count itself: 0xFFFFFFF0 plus 0x20 gives 0x10.
  DWORD target = GetTickCount() + ms;
  if (!platint::clockIsVirtual()) {
    // The real clock cannot be moved: run the timers due now.
    platint::runTimersUntil(GetTickCount());
    return;
  }
  platint::runTimersUntil(target);
}

}  // extern "C"
