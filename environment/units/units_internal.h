/* Shared steps of the unit conversions: the user's custom units, the factor
 * between two unit codes, and the resolutions that dots are measured at. */
#ifndef TARVEX_ENV_UNITS_INTERNAL_H
#define TARVEX_ENV_UNITS_INTERNAL_H

#include <cstdint>
#include <string>

#include "tarvex_types.h"

namespace tarvex::units {

// The custom unit of code 8, 9 or 10 from the units preferences; false for
// other codes.
bool customUnit(uint32_t code, CustomUnit& out);
// The factor that takes a value in fromCode to toCode, with dots measured at
// rIn dots per inch and rCm dots per centimetre.
double conversionFactor(uint32_t fromCode, uint32_t toCode, double rIn, double rCm);
// Dots per inch and per centimetre of a map's component (200 dpi without one).
void resolutions(const MapRecord* map, double& rIn, double& rCm);
// Dots per inch and per centimetre of a device: its vertical logical
// resolution; the screen's when there is no device or it answers none.
void deviceResolutions(const HDC* dc, double& rIn, double& rCm);
// Converts a value; a resolution (a value per unit) divides by the factor.
void convert(const Measurement* from, Measurement* to, double rIn, double rCm, bool resolution);
// Decimals and decimal separator of measures in the user's number format.
void numberFormat(int32_t& decimals, std::string& separator);

}  // namespace tarvex::units

#endif
