/* The sketch colour: the colour in which tools and placeholders draw their
 * rubber bands and outlines, from the user-interface preferences, or black
 * on a screen of fewer than three colours. */
#include <cstdint>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace com {
namespace {

// The sketch colour of the preferences' own defaults, used when the group
// cannot be had.
constexpr uint32_t kDefaultSketchColour = 0xFF0000;

// The colour count of the frame's device context (the screen's before the
// frame exists); 256 when the device answers none.
int frameColourCount() {
  HWND frame = MSG_GetFrameWnd();
  HDC dc = GetDC(frame);
  if (dc == nullptr) {
    frame = nullptr;
    dc = GetDC(nullptr);
  }
  const int n = GetDeviceCaps(dc, NUMCOLORS);
  ReleaseDC(frame, dc);
  return n > 0 ? n : 256;
}

}  // namespace
}  // namespace com

extern "C" {

TARVEX_API uint32_t COM_GetSketchColour(void) {
  if (com::frameColourCount() < 3) return 0;
  const auto* ui = static_cast<const UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  const uint32_t colour = ui != nullptr ? ui->sketchToolColour : com::kDefaultSketchColour;
  return EGF_XlatCOLOURtoGUI(colour, nullptr);
}

}  // extern "C"
