/* Time: tick count and local time through one clock that tests replace by a
 * virtual clock. */
#ifndef TARVEXPLAT_CLOCK_H
#define TARVEXPLAT_CLOCK_H

#include <time.h>
#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

PLAT_API DWORD GetTickCount(void);
PLAT_API void Sleep(DWORD ms);
/* The current calendar time (time(NULL), or the virtual clock's). */
PLAT_API time_t plat_Time(void);

/* Virtual clock for tests: on (nonzero) freezes ticks and time at the given
 * values; plat_AdvanceClock moves both and runs due timers. */
PLAT_API void plat_UseVirtualClock(int on, DWORD ticks, time_t now);
PLAT_API void plat_AdvanceClock(DWORD ms);

/* Calendar time as Windows records it, read through the same clock. */
typedef struct tagSYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;
struct tagFILETIME;
PLAT_API void GetLocalTime(SYSTEMTIME* out);
PLAT_API void GetSystemTime(SYSTEMTIME* out);
/* FILETIME (100 ns since 1601, UTC) to and from SYSTEMTIME (UTC). */
PLAT_API BOOL FileTimeToSystemTime(const struct tagFILETIME* in, SYSTEMTIME* out);
PLAT_API BOOL SystemTimeToFileTime(const SYSTEMTIME* in, struct tagFILETIME* out);

#ifdef __cplusplus
}
#endif
#endif
