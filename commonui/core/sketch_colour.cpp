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

}  // namespace
}  // namespace com

extern "C" {

TARVEX_API uint32_t COM_GetSketchColour(void) {
  if (COM_GetColourCount() < 3) return 0;
  const auto* ui = static_cast<const UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  const uint32_t colour = ui != nullptr ? ui->sketchToolColour : com::kDefaultSketchColour;
  return EGF_XlatCOLOURtoGUI(colour, nullptr);
}

}  // extern "C"
