/* The memory check that libraries call before a large allocation or import:
 * free memory against the need plus the stop and warning reserves of the
 * system preferences, with the stop message shown or the warning asked. */
#include <algorithm>
#include <cstdint>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace com {
namespace {

constexpr const char* kSource = "commemck";
constexpr uint32_t kWarningBoxFlags = MSG_BOX_YESNO | MSG_BOX_STOP;  // 129

struct MemCheckState {
  ComPrefsSource prefsSource = nullptr;
};

MemCheckState& state() {
  static MemCheckState s;
  return s;
}

const SystemPrefs* systemPrefs() {
  ComPrefsSource source = state().prefsSource != nullptr ? state().prefsSource : &CFG_GetDefaults;
  return static_cast<const SystemPrefs*>(source(CFG_GROUP_SYSTEM, 0));
}

// Free memory of the process in kilobytes.
int64_t freeKilobytes() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return static_cast<int64_t>(std::min<uint64_t>(status.dwAvailVirtual >> 10, INT64_MAX));
}

// A message argument: the texts print 32-bit values.
intptr_t messageValue(int64_t v) {
  return static_cast<intptr_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace
}  // namespace com

extern "C" {

TARVEX_API int32_t COM_MemCheck(uint32_t stopMessage, uint32_t warningMessage, int32_t kilobytesNeeded) {
  const int64_t available = com::freeKilobytes();
  const SystemPrefs* prefs = com::systemPrefs();
  if (prefs == nullptr) return -1;
  const int64_t needed = kilobytesNeeded;
  if (stopMessage != 0 && available < needed + prefs->lowMemoryStopThr) {
    MSG_DispError_Named(-1, static_cast<int32_t>(stopMessage), stopMessage, com::messageValue(available),
                        0, com::kSource, __LINE__);
    return -1;
  }
  const int64_t recommended = needed + prefs->lowMemoryWarningThr;
  if (warningMessage != 0 && available < recommended) {
    const int answer = MSG_DispInfo(warningMessage, com::kWarningBoxFlags, com::messageValue(available),
                                    com::messageValue(recommended));
    return answer == MSG_ANSWER_YES ? 0 : -1;
  }
  return 0;
}

TARVEX_API void com_SetPrefsSource(ComPrefsSource source) { com::state().prefsSource = source; }

}  // extern "C"
