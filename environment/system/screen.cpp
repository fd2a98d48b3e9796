/* Screen values: size in pixels, dots per inch, aspect ratio and number of
 * colours, asked of the screen's device context and the system metrics.
 * Resolution, aspect and colours are asked once and cached. */
#include <algorithm>

#include "syshelp.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

struct ScreenCache {
  int32_t dpi = 0;      // 0: not asked yet
  float aspect = 0.0f;
  int32_t colours = 0;
};

ScreenCache& cache() {
  static ScreenCache c;
  return c;
}

// Capabilities of the screen's device context, asked together.
struct ScreenCaps {
  int dpiX = 0;
  int dpiY = 0;
  int colours = 0;
};

ScreenCaps askScreen() {
  ScreenCaps caps;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return caps;
  caps.dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  caps.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  caps.colours = GetDeviceCaps(dc, NUMCOLORS);
  ReleaseDC(nullptr, dc);
  return caps;
}

}  // namespace

namespace tarvex::syshelp {
void resetScreen() { cache() = ScreenCache{}; }
}  // namespace tarvex::syshelp

extern "C" {

TARVEX_API int QEL_SCRN_GetDimens(int32_t* width, int32_t* height) {
  if (width) *width = GetSystemMetrics(SM_CXSCREEN);
  if (height) *height = GetSystemMetrics(SM_CYSCREEN);
  return 0;
}

TARVEX_API int32_t QEL_SCRN_GetDPI(void) {
  auto& c = cache();
  if (c.dpi == 0) c.dpi = askScreen().dpiX;
  return c.dpi;
}

TARVEX_API int QEL_SCRN_GetAspect(float* aspect) {
  auto& c = cache();
  if (c.aspect == 0.0f) {
    const ScreenCaps caps = askScreen();
    // A device that answers no vertical resolution counts as square.
    c.aspect = caps.dpiX > 0 && caps.dpiY > 0
                   ? static_cast<float>(caps.dpiX) / static_cast<float>(caps.dpiY)
                   : 1.0f;
  }
  if (aspect) *aspect = c.aspect;
  return 0;
}

TARVEX_API int32_t QEL_SCRN_GetMaxDimen(void) {
  return std::max(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
}

TARVEX_API int32_t QEL_SCRN_GetColours(void) {
  auto& c = cache();
  if (c.colours == 0) c.colours = askScreen().colours;
  return c.colours;
}

}  // extern "C"
