/* Whether the TWAIN functions are available: while the scan services are
 * open over SANE, or when a test says so. */
#include <atomic>

#include "sane_device.h"
#include "tarvexplat/twain.h"

namespace {
std::atomic<int> g_available{0};
}

extern "C" {

PLAT_API int TWN_IsAvailable(int function) {
  if (function != 21 && function != 22) return 0;
  return g_available.load() != 0 || platint::sane::servicesOpenOnSane() ? 1 : 0;
}

PLAT_API void plat_SetTwainAvailable(int available) { g_available = available; }

}  // extern "C"
