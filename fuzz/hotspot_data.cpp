/* Fuzz target: hotspot data texts ("{name,template,id,flags}text") expanded
 * into the fixed notification block: unclosed and repeated braces, missing
 * and oversized fields, ellipses that multiply a long template past the
 * block. The block is checked to end in its terminator and nothing after it
 * to be touched. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  // The text, terminated at its first zero byte; the block with guard bytes
  // behind it. Both are kept between runs.
  static char text[kMaxInput + 1];
  static char block[HOT_BLOCK_SIZE + kGuard];
  memcpy(text, data, size);
  text[size] = '\0';
  memset(block + HOT_BLOCK_SIZE, kGuardByte, kGuard);
  HotspotFields fields;
  const int32_t status = hot_ExpandHotspotData(text, block, HOT_BLOCK_SIZE, &fields);
  if (status != HOT_OK && status != HOT_ERR_NO_CLOSING_BRACE && status != HOT_ERR_MEMORY) abort();
  for (size_t i = HOT_BLOCK_SIZE; i < sizeof block; ++i)
    if (block[i] != kGuardByte) abort();
  if (block[HOT_BLOCK_SIZE - 1] != 0) abort();
  if (memchr(fields.name, 0, sizeof fields.name) == nullptr || memchr(fields.templ, 0, sizeof fields.templ) == nullptr)
    abort();
  // Without braces the text comes back unchanged when it fits.
  if (status == HOT_OK && strchr(text, '{') == nullptr && strcmp(text, block) != 0) abort();
  return 0;
}
