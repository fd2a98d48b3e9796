/* String functions that step through text character by character. Text is
 * UTF-8: a lead byte (the first byte of a multi-byte sequence) and its
 * continuation bytes form one character, so a search never matches inside a
 * multi-byte character. */
#include <cstring>
#include <string>

#include "msgstate.h"
#include "base/tarvex_alloc.h"

namespace {

bool isLead(unsigned char b) { return b >= 0xC0; }

// Length in bytes of the character at p (1 for ASCII, a stray byte or the
// terminator; a sequence cut short counts the bytes that are there).
size_t charLength(const char* p) {
  auto b = static_cast<unsigned char>(*p);
  if (!isLead(b)) return 1;
  size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  size_t n = 1;
  while (n < need && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Whether the character at p matches one character of the set: the same
// length and the same bytes.
bool isDelimiter(const char* p, size_t len, const char* set) {
  for (const char* d = set; *d; d += charLength(d))
    if (charLength(d) == len && std::memcmp(d, p, len) == 0) return true;
  return false;
}

}  // namespace

extern "C" {

TARVEX_API char* MSG_strchr(const char* text, int ch) {
  if (!text) return nullptr;
  auto want = static_cast<signed char>(ch);
  for (const char* p = text; *p; p += charLength(p)) {
    auto b = static_cast<unsigned char>(*p);
    if (!isLead(b) && static_cast<signed char>(*p) == want) return const_cast<char*>(p);
  }
  return nullptr;
}

TARVEX_API char* MSG_strrchr(const char* text, int ch) {
  if (!text) return nullptr;
  auto want = static_cast<signed char>(ch);
  const char* found = nullptr;
  for (const char* p = text; *p; p += charLength(p)) {
    auto b = static_cast<unsigned char>(*p);
    if (!isLead(b) && static_cast<signed char>(*p) == want) found = p;
  }
  return const_cast<char*>(found);
}

TARVEX_API char* MSG_strstr(const char* text, const char* pattern) {
  if (!text || !pattern) return nullptr;
  size_t textLen = std::strlen(text);
  size_t patLen = std::strlen(pattern);
  if (patLen > textLen) return nullptr;
  if (patLen == 0) return const_cast<char*>(text);
  for (const char* p = text; *p; p += charLength(p)) {
    if (static_cast<size_t>(text + textLen - p) < patLen) break;
    if (std::memcmp(p, pattern, patLen) == 0) return const_cast<char*>(p);
  }
  return nullptr;
}

TARVEX_API int MSG_strrev(char* text) {
  if (!text) return 0;
  size_t len = std::strlen(text);
  std::string copy;
  if (!tarvex::allocates([&] { copy.reserve(len); })) {
    return 0;  // no temporary block: the text stays as it was
  }
  // Collect the characters backwards, each keeping its bytes in order.
  size_t end = len;
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    // Only a lead byte that really owns these continuation bytes joins them.
    if (start != end - 1 && (!isLead(static_cast<unsigned char>(text[start])) ||
                             charLength(text + start) != end - start))
      start = end - 1;
    copy.append(text + start, end - start);
    end = start;
  }
  std::memcpy(text, copy.data(), len);
  return 0;
}

TARVEX_API char* MSG_strtok(char* text, const char* delimiters) {
  char*& next = msg::state().tokenNext;
  if (!delimiters) {
    next = nullptr;
    return nullptr;
  }
  char* p = text;
  if (!p) {
    p = next;
    if (!p || !*p) {
      next = nullptr;
      return nullptr;
    }
  }
  // Delimiters before the token are passed over.
  while (*p) {
    size_t len = charLength(p);
    if (!isDelimiter(p, len, delimiters)) break;
    p += len;
  }
  char* token = p;
  while (*p) {
    size_t len = charLength(p);
    if (isDelimiter(p, len, delimiters)) {
      std::memset(p, 0, len);
      next = p + len;
      return token;
    }
    p += len;
  }
  next = nullptr;
  return token;
}

}  // extern "C"
