/* Windows-1252, the code page of the system's fonts and of foreign files
 * that name none: the one table of the code page and the conversions between
 * it and UTF-8 (with the UTF-8 checks they need), as inline functions that
 * every library, the platform layer too, includes. C++ only. */
#ifndef TARVEX_CP1252_H
#define TARVEX_CP1252_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// The bytes 0x80-0x9F as Unicode. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for their own C1 code
// point, as Windows converts them both ways; every other byte is its own
// code point.
inline constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Unicode character of a Windows-1252 byte.
constexpr uint32_t cp1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte;
}

// The Windows-1252 byte of a Unicode character, or -1 when the code page
// lacks it.
constexpr int32_t unicodeToCp1252(uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int32_t>(code);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == code) return 0x80 + k;
  return -1;
}

// ---- UTF-8 ----

// The length of the UTF-8 sequence a lead byte starts (1 to 4); 0 for a
// byte that starts none (a continuation byte, 0xC0, 0xC1, 0xF5 and above).
constexpr int utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the character at i: its code point and its length in bytes; false
// where no valid sequence starts (a sequence cut short, a missing
// continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF).
constexpr bool decodeUtf8(std::string_view text, size_t i, uint32_t& code, size_t& length) {
  if (i >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  const int n = utf8SequenceLength(lead);
  if (n == 0 || static_cast<size_t>(n) > text.size() - i) return false;
  uint32_t c = n == 1 ? lead : n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
  for (int k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3Fu);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return false;
  code = c;
  length = static_cast<size_t>(n);
  return true;
}

// The length of the longest prefix of the text that is valid UTF-8.
constexpr size_t validUtf8Prefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = 0;
    size_t length = 0;
    if (!decodeUtf8(text, i, code, length)) break;
    i += length;
  }
  return i;
}

// Whether the whole text is valid UTF-8.
constexpr bool isValidUtf8(std::string_view text) { return validUtf8Prefix(text) == text.size(); }

// Writes the UTF-8 of a code point (up to U+10FFFF) at out, answering its
// length in bytes (1 to 4).
constexpr size_t encodeUtf8(uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

inline void appendUtf8(std::string& out, uint32_t code) {
  char bytes[4] = {};
  out.append(bytes, encodeUtf8(code, bytes));
}

// ---- conversions ----

// A Windows-1252 text as UTF-8.
inline std::string cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char ch : text) appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

// What a character that Windows-1252 lacks becomes.
enum class Cp1252Missing { Question, Drop };
// What becomes of bytes that are not valid UTF-8: the whole text is taken as
// Windows-1252 already and kept, each such byte is kept as it is, or each
// such byte becomes '?'.
enum class Utf8Broken { KeepText, KeepByte, Question };

// A UTF-8 text as Windows-1252 bytes, by the callers' rules for characters
// the code page lacks and for bytes that are not UTF-8.
inline std::string utf8ToCp1252(std::string_view text, Cp1252Missing missing, Utf8Broken broken) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = 0;
    size_t length = 0;
    if (!decodeUtf8(text, i, code, length)) {
      if (broken == Utf8Broken::KeepText) return std::string(text);
      out.push_back(broken == Utf8Broken::KeepByte ? text[i] : '?');
      ++i;
      continue;
    }
    i += length;
    const int32_t byte = unicodeToCp1252(code);
    if (byte >= 0) out.push_back(static_cast<char>(byte));
    else if (missing == Cp1252Missing::Question) out.push_back('?');
  }
  return out;
}

}  // namespace tarvex

#endif
#endif
