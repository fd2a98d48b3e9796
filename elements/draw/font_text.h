// Element texts as the font library takes them: element texts are UTF-8,
// the fonts draw and measure Windows-1252 bytes. Each character becomes one
// byte, and every byte given to a font knows the first byte of the character
// of the element's text it stands for (so widths per byte go back to the
// text's own bytes).
#ifndef TARVEX_ELEMENTS_DRAW_FONT_TEXT_H
#define TARVEX_ELEMENTS_DRAW_FONT_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::egf {

struct FontText {
  std::string bytes;           // Windows-1252: a character the code page lacks is '?'
  std::vector<size_t> source;  // for each byte, the offset of its character in the text
};

// A text that is not valid UTF-8 is taken as Windows-1252 already and kept
// byte for byte (texts of older stored documents).
FontText fontText(const char* text, size_t length);

}  // namespace tarvex::egf

#endif
