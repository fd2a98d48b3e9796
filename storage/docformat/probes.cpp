/* Probes that recognise an Auto-trol DC file by its first two bytes and a
 * GTX project file by its first line. Both read a bounded prefix from the
 * start of the stream and nothing else. */
#include <cstring>
#include <string_view>

#include "tarvex21.h"
#include "tarvex22.h"

namespace qdf {
namespace {

constexpr int kGtxPathWord = 4;  // the fourth word is the project's path

// Reads up to size bytes from the start of the stream; the count read.
uint32_t readPrefix(Stream* stream, char* buffer, uint32_t size) {
  if (stream == nullptr || FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) return 0;
  uint32_t got = 0;
  // A stream may hand out fewer bytes per read than asked for.
  while (got < size) {
    const int32_t n = FLR_Read(stream, buffer + got, size - got);
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  return got;
}

// The first line of the bytes: up to CR, LF or a zero byte.
std::string_view firstLine(const char* bytes, uint32_t count) {
  std::string_view text(bytes, count);
  const size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The n-th word (from 1) of a line split at blanks, or empty.
std::string_view word(std::string_view line, int n) {
  size_t at = 0;
  for (int i = 1;; ++i) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return {};
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (i == n) return line.substr(at, end - at);
    at = end;
  }
}

}  // namespace
}  // namespace qdf

extern "C" {

TARVEX_API int32_t QDF_IsDCFormat(Stream* stream) {
  char head[2];
  if (qdf::readPrefix(stream, head, sizeof head) != sizeof head) return 0;
  return (head[0] == 'R' || head[0] == 'W') && head[1] == '0' ? 1 : 0;
}

TARVEX_API int32_t QDF_IsGTXPRJFormat(Stream* stream) {
  char bytes[QDF_GTX_LINE_SIZE];
  const uint32_t count = qdf::readPrefix(stream, bytes, sizeof bytes);
  const std::string_view path = qdf::word(qdf::firstLine(bytes, count), qdf::kGtxPathWord);
  return path.size() >= 3 && path[1] == ':' && path[2] == '\\' ? 1 : 0;
}

}  // extern "C"
