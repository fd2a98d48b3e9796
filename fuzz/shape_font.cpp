// Fuzz target for the shape driver: the bytes are an SHP or SHX file; file
// kind, shape index, the pen interpreter through metrics, the outlines of
// characters 0 to 130, their point lists and the characters drawn by
// DrawChar; each line also as a source line of command bytes.
#include <cstring>
#include <string>

#include "font_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fontfuzz::kMaxInput) return 0;
  fnt_ShapeFileKind(data, static_cast<int32_t>(size));
  const char* text = reinterpret_cast<const char*>(data);
  std::string line;  // one buffer for every line, closed by its NUL
  uint8_t bytes[1024];
  for (size_t at = 0; at < size;) {
    const void* nl = std::memchr(text + at, '\n', size - at);
    const size_t end = nl ? size_t(static_cast<const char*>(nl) - text) : size;
    line.assign(text + at, end - at);
    fnt_ShapeSourceBytes(line.c_str(), bytes, sizeof bytes);
    at = end + 1;
  }
  fontfuzz::Run(FNT_TYPE_SHAPE, data, size);
  return 0;
}
