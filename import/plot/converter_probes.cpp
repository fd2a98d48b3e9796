/* The probes of the formats that outside converters read: GIF by its
 * signature and version, PostScript by its header comment or, failing
 * that, by the make-up of its first lines (comment and name lines against
 * empty and other lines, no binary byte). */
#include <cstring>

#include "tarvex08.h"
#include "tarvex22.h"

namespace tarvex::convert {
namespace {

constexpr int32_t kPsWindow = 256;
constexpr char kPsHeader[] = "%!PS-Adobe-";
constexpr size_t kPsHeaderLength = sizeof kPsHeader - 1;
constexpr uint8_t kCtrlD = 4;

bool isEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Classifies the first n bytes line by line; false at a binary byte.
bool looksLikePostScript(const uint8_t* b, int32_t n) {
  int32_t empty = 0, comment = 0, name = 0, other = 0;
  int32_t i = 0;
  // Past a line end at i (CR or LF, and an LF after it).
  auto pastEnd = [&]() {
    ++i;
    if (i < n && b[i] == '\n') ++i;
  };
  while (i < n) {
    const uint8_t c = b[i];
    if (isEnd(c)) {
      ++empty;
      pastEnd();
      continue;
    }
    if (c == '%') {
      ++comment;
    } else if (c == '/') {
      ++name;
    } else if (c == '\t' || (c >= 32 && c <= 126)) {
      ++other;
    } else {
      return false;
    }
    // The rest of the line.
    while (i < n) {
      ++i;
      if (i >= n) break;
      const uint8_t d = b[i];
      if (isEnd(d)) {
        pastEnd();
        break;
      }
      if ((d < 31 || d >= 128) && d != '\t') return false;
    }
  }
  return comment > 0 && comment + name > empty && comment + name + empty > other;
}

}  // namespace
}  // namespace tarvex::convert

using namespace tarvex::convert;

extern "C" {

TARVEX_API int32_t EFL_isGIFFile(Stream* stream) {
  uint8_t b[6];
  if (stream == nullptr || FLR_Read(stream, b, 6) != 6) return 0;
  if (std::memcmp(b, "GIF", 3) != 0) return 0;
  return std::memcmp(b + 3, "87a", 3) == 0 || std::memcmp(b + 3, "89a", 3) == 0 ? 1 : 0;
}

TARVEX_API int32_t EFL_isPSFile(Stream* stream) {
  uint8_t b[kPsWindow];
  if (stream == nullptr) return 0;
  const int32_t read = FLR_Read(stream, b, kPsWindow);
  if (read < 13) return 0;
  if (std::memcmp(b, kPsHeader, kPsHeaderLength) == 0) return 1;
  if (b[0] == kCtrlD && std::memcmp(b + 1, kPsHeader, kPsHeaderLength) == 0) return 1;
  return looksLikePostScript(b, read - 1) ? 1 : 0;
}

}  // extern "C"
