// Element texts (UTF-8) turned into the Windows-1252 bytes that the font
// library draws and measures.
#include "font_text.h"

#include "base/tarvex_cp1252.h"

namespace tarvex::egf {

FontText fontText(const char* text, size_t length) {
  FontText out;
  if (text == nullptr || length == 0) return out;
  const std::string_view s(text, length);
  out.bytes.reserve(length);
  out.source.reserve(length);
  size_t i = 0;
  while (i < length) {
    uint32_t cp = 0;
    size_t len = 0;
    if (!decodeUtf8(s, i, cp, len)) {
      out.bytes.assign(text, length);
      out.source.resize(length);
      for (size_t k = 0; k < length; ++k) out.source[k] = k;
      return out;
    }
    const int32_t byte = unicodeToCp1252(cp);
    out.bytes.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
    out.source.push_back(i);
    i += len;
  }
  return out;
}

}  // namespace tarvex::egf
