// Fuzz target for the reader of the font matching's memo: the bytes are
// read as a memo's text; an answer count is given or the text is refused,
// never more answers than lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tarvexplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int answers = plat_FontMemoCheck(reinterpret_cast<const char*>(data), size);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (answers < -1 || (answers > 0 && static_cast<size_t>(answers) > lines)) std::abort();
  return 0;
}
