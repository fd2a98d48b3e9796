// Fuzz target for file version records: the input is a whole file. The
// version section is looked for through its ELF headers (every field
// against the file's size), its record decoded, and a block as
// GetFileVersionInfo fills it asked for its fixed record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvexplat/version.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

BOOL readInput(void* context, uint64_t offset, void* out, size_t length) {
  const auto* in = static_cast<const Input*>(context);
  if (offset > in->size || length > in->size - offset) std::abort();  // the finder asked outside the file
  std::memcpy(out, in->data + offset, length);
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint64_t offset = 0;
  uint64_t length = 0;
  if (!plat_FindVersionSection(readInput, &in, size, &offset, &length)) return 0;
  if (offset > size || length > size - offset) std::abort();
  std::vector<unsigned char> block(sizeof(VS_FIXEDFILEINFO) + length);
  VS_FIXEDFILEINFO record{};
  plat_DecodeVersionRecord(data + offset, length, &record);
  std::memcpy(block.data(), &record, sizeof record);
  std::memcpy(block.data() + sizeof record, data + offset, length);
  void* value = nullptr;
  UINT valueLength = 0;
  if (VerQueryValue(block.data(), "\\", &value, &valueLength) && value != block.data()) std::abort();
  return 0;
}
