/* Reports of the file and stream layer through the message services, and the
 * conversion of file times to the MS-DOS date and time of a FileStat. */
#include <ctime>

#include "stream_internal.h"

namespace flr {

void reportError(int32_t routine, int32_t code, int32_t msgid, intptr_t a1, const char* file,
                 int32_t line) {
  MSG_DispError_Named(routine, code, uint32_t(msgid), a1, 0, file, line);
}

void logMessage(int32_t msgid, const char* file, int32_t line) {
  MSG_LogMsg_Named(-1, uint32_t(msgid), 0, 0, file, line);
}

uint32_t dosDateTime(const FILETIME& time) {
  // FILETIME counts 100 ns steps since 1601-01-01 UTC.
  uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  int64_t seconds = int64_t(ticks / 10000000u) - 11644473600LL;
  std::time_t t = std::time_t(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // the earliest MS-DOS date
  if (year > 2107) year = 2107;
  uint32_t date = uint32_t((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  uint32_t clock = uint32_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | clock;
}

}  // namespace flr
