// The clipboard's data as other programs on a display send and take it,
// under hostile bytes. The first byte picks the direction and the target:
// below 0x80 the rest is another program's data under target (byte % 7)
// and becomes a block of ours (a picture's block is then offered back as
// PNG and BMP); from 0x80 the rest is a block of ours of format
// (byte % 3: CF_TEXT, CF_DIB, a registered format) offered under each
// target. Pictures over 4 MiB are refused by the memory check, which this
// target sets that low so that every run stays short.
#include <stdint.h>
#include <string.h>

#include "tarvexplat.h"
#include "tarvexplat/clipboard.h"

namespace {

const char* const kTargets[] = {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8",
                                "image/png",   "image/bmp", "Fuzz Elements"};
constexpr int kTargetCount = 7;
constexpr int64_t kAvailable = 4 << 20;

UINT g_registered = 0;

void release(HANDLE h) {
  if (h == nullptr) return;
  // Every byte of an answer is read, so that a wrong size shows.
  const auto* p = static_cast<const volatile uint8_t*>(GlobalLock(h));
  uint8_t sum = 0;
  for (size_t i = 0, n = GlobalSize(h); i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  (void)sum;
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_registered == 0) {
    g_registered = RegisterClipboardFormat("Fuzz Elements");
    plat_SetAvailableMemory(kAvailable);
  }
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const uint8_t* bytes = data + 1;
  const size_t n = size - 1;
  if (pick < 0x80) {
    UINT format = 0;
    HANDLE block = plat_ClipboardFromDisplay(kTargets[pick % kTargetCount], bytes, n, &format);
    if (block != nullptr && format == CF_DIB) {
      const void* p = GlobalLock(block);
      release(plat_ClipboardForDisplay(CF_DIB, p, GlobalSize(block), "image/png"));
      release(plat_ClipboardForDisplay(CF_DIB, p, GlobalSize(block), "image/bmp"));
      GlobalUnlock(block);
    }
    release(block);
    return 0;
  }
  const UINT formats[] = {CF_TEXT, CF_DIB, g_registered};
  const UINT format = formats[pick % 3];
  for (const char* target : kTargets) release(plat_ClipboardForDisplay(format, bytes, n, target));
  return 0;
}
