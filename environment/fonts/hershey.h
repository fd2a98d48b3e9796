// The Hershey glyph coding shared by the Hershey driver and the built-in
// stroke font: glyph texts of letter pairs parsed into open contours.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvex::fnt {

inline constexpr uint16_t kStrokeFirst = 32;
inline constexpr uint16_t kStrokeLast = 126;
inline constexpr char kStrokeFontName[] = "TVLineDraw";
// A glyph's joined text is cut at this length.
inline constexpr size_t kMaxGlyphText = 389;

// The built-in font's glyph text of a code, null outside 32..126.
const char* strokeFontGlyph(uint16_t code);

struct HersheyMetrics {
  int width = 0;
  int ascent = 0;
  int descent = 0;
};
// The outline of a glyph text (empty for a glyph without points).
std::vector<uint8_t> parseHersheyGlyph(std::string_view text);
HersheyMetrics hersheyGlyphMetrics(std::string_view text);

}  // namespace tarvex::fnt
