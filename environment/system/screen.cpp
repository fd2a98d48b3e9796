/* Screen values: size in pixels, dots per inch, aspect ratio and number of
 * colours. Resolution, aspect and colours are asked once and cached. The
 * screen is the platform's desktop; its device capabilities are those of the
 * headless 32-bit screen: 96 dots per inch both ways and more colours than a
 * palette holds (-1, as Windows answers for such a screen). */
#include <algorithm>

#include "syshelp.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr int kScreenWidth = 0;       // system metric of the screen's width
constexpr int kScreenHeight = 1;
constexpr int kFullScreenWidth = 16;  // client area of a full-screen window
constexpr int kFullScreenHeight = 17;
constexpr int32_t kLogicalDpi = 96;
constexpr int32_t kTrueColour = -1;

struct ScreenCache {
  int32_t dpi = 0;      // 0: not asked yet
  float aspect = 0.0f;
  int32_t colours = 0;
};

ScreenCache& cache() {
  static ScreenCache c;
  return c;
}

// Device capabilities of the screen: horizontal and vertical dots per inch
// and the number of colours.
int32_t horizontalDpi() { return kLogicalDpi; }
int32_t verticalDpi() { return kLogicalDpi; }
int32_t screenColours() { return kTrueColour; }

}  // namespace

namespace tarvex::syshelp {
void resetScreen() { cache() = ScreenCache{}; }
}  // namespace tarvex::syshelp

extern "C" {

TARVEX_API int QEL_SCRN_GetDimens(int32_t* width, int32_t* height) {
  if (width) *width = GetSystemMetrics(kScreenWidth);
  if (height) *height = GetSystemMetrics(kScreenHeight);
  return 0;
}

TARVEX_API int32_t QEL_SCRN_GetDPI(void) {
  auto& c = cache();
  if (c.dpi == 0) c.dpi = horizontalDpi();
  return c.dpi;
}

TARVEX_API int QEL_SCRN_GetAspect(float* aspect) {
  auto& c = cache();
  if (c.aspect == 0.0f) {
    const int32_t vertical = verticalDpi();
    c.aspect = vertical > 0 ? static_cast<float>(horizontalDpi()) / static_cast<float>(vertical)
                            : 1.0f;
  }
  if (aspect) *aspect = c.aspect;
  return 0;
}

TARVEX_API int32_t QEL_SCRN_GetMaxDimen(void) {
  int32_t w = GetSystemMetrics(kFullScreenWidth);
  int32_t h = GetSystemMetrics(kFullScreenHeight);
  // A platform that does not know the full-screen client area answers 0:
  // the screen itself stands in for it.
  if (w <= 0 || h <= 0) {
    w = GetSystemMetrics(kScreenWidth);
    h = GetSystemMetrics(kScreenHeight);
  }
  return std::max(w, h);
}

TARVEX_API int32_t QEL_SCRN_GetColours(void) {
  auto& c = cache();
  if (c.colours == 0) c.colours = screenColours();
  return c.colours;
}

}  // extern "C"
