// Element texts (UTF-8) turned into the Windows-1252 bytes that the font
// library draws and measures.
#include "font_text.h"

namespace tarvex::egf {

namespace {

// Windows-1252 bytes 0x80-0x9F as Unicode (0: unassigned).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char cp1252Of(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] != 0 && kCp1252High[k] == cp) return static_cast<char>(0x80 + k);
  return '?';
}

// The character at i: its code point and its length in bytes; false for a
// byte that does not begin a valid UTF-8 sequence.
bool decode(const unsigned char* s, size_t n, size_t i, uint32_t& cp, size_t& len) {
  const unsigned char b = s[i];
  size_t extra = 0;
  if (b < 0x80) {
    cp = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    cp = b & 0x1Fu;
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0Fu;
    extra = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp = b & 0x07u;
    extra = 3;
  } else {
    return false;
  }
  if (extra >= n - i) return false;  // a sequence cut short
  for (size_t k = 1; k <= extra; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (s[i + k] & 0x3Fu);
  }
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return false;
  len = extra + 1;
  return true;
}

}  // namespace

FontText fontText(const char* text, size_t length) {
  FontText out;
  if (text == nullptr || length == 0) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  out.bytes.reserve(length);
  out.source.reserve(length);
  size_t i = 0;
  while (i < length) {
    uint32_t cp = 0;
    size_t len = 0;
    if (!decode(s, length, i, cp, len)) {
      out.bytes.assign(text, length);
      out.source.resize(length);
      for (size_t k = 0; k < length; ++k) out.source[k] = k;
      return out;
    }
    out.bytes.push_back(cp1252Of(cp));
    out.source.push_back(i);
    i += len;
  }
  return out;
}

}  // namespace tarvex::egf
