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
// The y letter value that is y = 0 of a glyph: a Hershey file's glyphs take
// it 12 below "R"; a file standing in for a shape font puts its baseline at
// 0 instead.
inline constexpr int kHersheyYOrigin = 12;
// The outline of a glyph text (empty for a glyph without points).
std::vector<uint8_t> parseHersheyGlyph(std::string_view text, int yOrigin = kHersheyYOrigin);
HersheyMetrics hersheyGlyphMetrics(std::string_view text, int yOrigin = kHersheyYOrigin);

}  // namespace tarvex::fnt
