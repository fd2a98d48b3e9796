/* The floating-point affine map of a view: building its forward matrix from
 * scale, angle, mirror, offset and translation, inverting and multiplying
 * 3 x 3 matrices, and applying them to points. The nine entries are kept as
 * m0 ... m8 with x' = m0 x + m1 y + m4 and y' = m2 x + m3 y + m5. */
#ifndef TARVEX_ENV_MAPS_AFFINE_INTERNAL_H
#define TARVEX_ENV_MAPS_AFFINE_INTERNAL_H

#include "tarvex_types.h"

namespace tarvex::affine {

constexpr double kSingular = 1e-9;
constexpr int32_t kDefaultPageResolution = 1200;

// Forward matrix from the map's fields, then its inverse (kept when the
// forward matrix is singular). Bit 2 of the rotation code mirrors x.
int rebuild(AffineMap& m);
int invert(const double in[9], double out[9]);
void multiply(const double a[9], const double b[9], double out[9]);
void apply(const double m[9], double x, double y, double& ox, double& oy);
// The page resolution, 1200 where none was set.
int32_t pageResolution(const AffineMap& m);
void defaults(AffineMap& m);

}  // namespace tarvex::affine

#endif
