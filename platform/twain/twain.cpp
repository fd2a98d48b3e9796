/* A fake of the outside TWAIN wrapper: it answers whether scanning is
 * available, which is never unless a test attaches a scanner. */
#include <atomic>

#include "tarvexplat/twain.h"

namespace {
std::atomic<int> g_available{0};
}

extern "C" {

PLAT_API int TWN_IsAvailable(int function) {
  return (function == 21 || function == 22) ? g_available.load() : 0;
}

PLAT_API void plat_SetTwainAvailable(int available) { g_available = available; }

}  // extern "C"
