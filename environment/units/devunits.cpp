/* Measures converted with dots at a device's resolution: the vertical
 * logical resolution of a device context, or of the screen when none is
 * given, so that sizes typed in units come out in the device's pixels. */
#include "tarvex22.h"
#include "tarvexplat.h"
#include "units_internal.h"

namespace tarvex::units {

namespace {

constexpr double kInchPerCm = 0.39370078740157477;

int verticalDpi(HDC dc) { return dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0; }

int screenVerticalDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = verticalDpi(screen);
  if (screen) ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace

void deviceResolutions(const HDC* dc, double& rIn, double& rCm) {
  int dpi = verticalDpi(dc ? *dc : nullptr);
  // A context that is gone or answers no resolution would turn every dot
  // into a division by zero: the screen stands in for it.
  if (dpi <= 0) dpi = screenVerticalDpi();
  rIn = dpi;
  rCm = rIn * kInchPerCm;
}

}  // namespace tarvex::units

extern "C" {

TARVEX_API int MPL_XlatMEAStoMEAS_DEV(const HDC* dc, const Measurement* from, Measurement* to,
                                      const void* /*unused*/) {
  if (!from || !to) return -1;
  double rIn, rCm;
  tarvex::units::deviceResolutions(dc, rIn, rCm);
  tarvex::units::convert(from, to, rIn, rCm, false);
  return 0;
}

}  // extern "C"
