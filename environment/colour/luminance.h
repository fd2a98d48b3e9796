/* Component access and the luminance shift shared by the colour tables and
 * the bitmap palettes: a colour's luminance is moved to a new value while
 * its hue is kept. Colours hold blue in bits 0-7, red in 8-15, green in
 * 16-23 and flags in 24-31. */
#ifndef TARVEX_ENV_COLOUR_LUMINANCE_H
#define TARVEX_ENV_COLOUR_LUMINANCE_H

#include <cstdint>

namespace tarvex::colour {

inline int blueOf(uint32_t c) { return static_cast<int>(c & 0xFF); }
inline int redOf(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int greenOf(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
inline uint32_t flagsOf(uint32_t c) { return c & 0xFF000000u; }

inline uint32_t makeColour(int blue, int red, int green, uint32_t flags = 0) {
  return (static_cast<uint32_t>(blue) & 0xFF) | ((static_cast<uint32_t>(red) & 0xFF) << 8) |
         ((static_cast<uint32_t>(green) & 0xFF) << 16) | flags;
}

inline int clampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

// y = ((red x 3 + blue) div 6 + green) x 3 div 5; y' = (b + a x y) div c;
// blue and red move by y' - y, green is solved so that the luminance becomes
// y'; each component is then limited to a byte. The flag byte is kept.
inline uint32_t shiftLuminance(uint32_t colour, int64_t a, int64_t b, int64_t c) {
  int64_t blue = blueOf(colour), red = redOf(colour), green = greenOf(colour);
  int64_t y = ((red * 3 + blue) / 6 + green) * 3 / 5;
  int64_t y2 = c != 0 ? (b + a * y) / c : y;
  int64_t blue2 = blue - y + y2;
  int64_t red2 = red - y + y2;
  int64_t green2 = (y2 * 5 + 2) / 3 + (red2 * 3 + blue2) / -6;
  return makeColour(clampByte(blue2), clampByte(red2), clampByte(green2), flagsOf(colour));
}

}  // namespace tarvex::colour

#endif
