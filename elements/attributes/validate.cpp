/* Attribute checks of the element engine: the values that the preference
 * groups and the tools read are passed through these before use, so that a
 * damaged or hand-edited value cannot reach an element. */
#include "tarvex07.h"

extern "C" {

// Element colours are 0x00RRGGBB; anything with bits above 24 is not a colour.
TARVEX_API uint32_t EGF_ValidateRGB(uint32_t colour) { return colour < 0x1000000u ? colour : 0xFFFFFFu; }

// Thicknesses and heights may be dots, inches, centimetres, millimetres,
// feet, points or twips; any other unit (metres, the custom units, areas) is
// replaced by 0 inches.
TARVEX_API uint32_t EGF_ValidateMEAS(Measurement* measure) {
  if (measure == nullptr) return 0;
  const uint32_t unit = measure->unit;
  if (unit <= 3 || (unit >= 5 && unit <= 7)) return unit;
  measure->unit = 1;
  measure->value = 0.0;
  return 0;
}

}  // extern "C"
