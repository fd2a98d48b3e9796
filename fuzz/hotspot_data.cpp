/* Fuzz target: hotspot data texts ("{name,template,id,flags}text") expanded
 * into the fixed notification block: unclosed and repeated braces, missing
 * and oversized fields, ellipses that multiply a long template past the
 * block. The block is checked to end in its terminator and nothing after it
 * to be touched. */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex11.h"

namespace {

// The longest useful text: a template of 2047 bytes and enough ellipses to
// overrun the block several times.
constexpr size_t kMaxInput = 16384;
constexpr size_t kGuard = 64;
constexpr char kGuardByte = 0x5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  std::vector<char> block(HOT_BLOCK_SIZE + kGuard, kGuardByte);
  HotspotFields fields;
  const int32_t status = hot_ExpandHotspotData(text.c_str(), block.data(), HOT_BLOCK_SIZE, &fields);
  if (status != HOT_OK && status != HOT_ERR_NO_CLOSING_BRACE && status != HOT_ERR_MEMORY) abort();
  for (size_t i = HOT_BLOCK_SIZE; i < block.size(); ++i)
    if (block[i] != kGuardByte) abort();
  if (block[HOT_BLOCK_SIZE - 1] != 0) abort();
  if (memchr(fields.name, 0, sizeof fields.name) == nullptr || memchr(fields.templ, 0, sizeof fields.templ) == nullptr)
    abort();
  // Without braces the text comes back unchanged when it fits.
  if (status == HOT_OK && text.find('{') == std::string::npos && text != block.data()) abort();
  return 0;
}
