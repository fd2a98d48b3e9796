/* The object model's basics: ids compared, task memory, and text converted
 * between the system's UTF-8 and the UTF-16 of object names. */
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvexplat/com.h"
#include "tarvexplat/storage.h"

extern "C" {
PLAT_API const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
PLAT_API const IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IStorage = {0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PLAT_API const IID IID_IStream = {0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

// Two null pointers compare equal, and a null never equals an id.
PLAT_API BOOL IsEqualGUID(const GUID* a, const GUID* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->Data1 == b->Data1 && a->Data2 == b->Data2 && a->Data3 == b->Data3 &&
         memcmp(a->Data4, b->Data4, 8) == 0;
}

// A request for 0 bytes gets a block of one, so a null result means that memory ran out and not
// that the size was zero.
PLAT_API void* CoTaskMemAlloc(size_t size) { return malloc(size ? size : 1); }

PLAT_API void CoTaskMemFree(void* block) { free(block); }

namespace {

// Decodes UTF-8 into UTF-16; false on invalid text.
bool decodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
  // Each round decodes one character and appends to out, so after a false return out may hold the
  // text before the bad byte.
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    size_t extra = 0;
    // The lead byte tells how many bytes follow, and the mask keeps its payload bits. E2 82 AC has
    // two followers and starts from 2; adding six bits from each gives 0x20AC.
    if (c < 0x80) extra = 0;
    else if ((c & 0xE0) == 0xC0) extra = 1, c &= 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, c &= 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, c &= 0x07;
    else return false;
    // Refuses a sequence cut off by the end of the text before its missing bytes are read.
    if (extra > 0 && i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // The smallest value each length may carry. C0 80 decodes to 0, below 0x80, and is refused as
    // an overlong form; surrogate values and those above 0x10FFFF are refused too.
    static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      // Above 0xFFFF a character takes two units: 0x1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += extra + 1;
  }
  return true;
}

// The reverse of decodeUtf8: a surrogate pair is joined into one character before it is written as
// UTF-8, and a surrogate without its partner fails the whole conversion.
bool encodeUtf8(const WCHAR* s, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

}  // namespace

// Both code pages are treated as UTF-8. The text is converted in full before out is touched, so a
// failed call leaves the buffer as it was.
PLAT_API int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length, WCHAR* out, int outSize) {
  if (text == nullptr || (codePage != CP_ACP && codePage != CP_UTF8) || outSize < 0 || (outSize > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length includes the terminator: "ab" with -1 converts 3 bytes and returns 3. With
  // an explicit length no terminator is added.
  const size_t n = length < 0 ? strlen(text) + 1 : size_t(length);
  std::u16string wide;
  if (!decodeUtf8(reinterpret_cast<const unsigned char*>(text), n, wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Size 0 asks for the number of units needed, and nothing is written.
  if (outSize == 0) return int(wide.size());
  if (wide.size() > size_t(outSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return int(wide.size());
}

PLAT_API int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* text, int length, char* out, int outSize,
                                 const char*, BOOL* usedDefault) {
  // The flag stays FALSE because no character is ever replaced by a default: text that cannot be
  // converted fails the call instead.
  if (usedDefault) *usedDefault = FALSE;
  if (text == nullptr || (codePage != CP_ACP && codePage != CP_UTF8) || outSize < 0 || (outSize > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (length < 0) {
    while (text[n] != 0) ++n;
    ++n;
  } else {
    n = size_t(length);
  }
  std::string narrow;
  if (!encodeUtf8(text, n, narrow)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (outSize == 0) return int(narrow.size());
  if (narrow.size() > size_t(outSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(out, narrow.data(), narrow.size());
  return int(narrow.size());
}
