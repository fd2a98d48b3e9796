// Fuzz target for the shape driver: the bytes are an SHP or SHX file; file
// kind, shape index, the pen interpreter through metrics, the outlines of
// characters 0 to 130 and their point lists; each line also as a source
// line of command bytes.
#include <string>

#include "font_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fontfuzz::kMaxInput) return 0;
  fnt_ShapeFileKind(data, static_cast<int32_t>(size));
  std::string text(reinterpret_cast<const char*>(data), size);
  uint8_t bytes[1024];
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    fnt_ShapeSourceBytes(line.c_str(), bytes, sizeof bytes);
    at = end + 1;
  }
  fontfuzz::Run(FNT_TYPE_SHAPE, data, size);
  return 0;
}
