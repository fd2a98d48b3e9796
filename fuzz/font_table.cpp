// Fuzz target for the ASCII font data table reader: the bytes are imported
// into an empty pool without a file, and every font read is measured.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvex22.h"

namespace {

constexpr size_t kMaxInput = 32 << 10;

void silenceMessages() {
  static const bool done = [] {
    MSG_Login("", 0);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  silenceMessages();
  FontPool* pool = FNT_PoolCreate(nullptr);
  if (!pool) return 0;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) == 0 && stream) {
    fnt_InfoTblReadText(pool, stream);
    FLR_Close(stream);
    FontDesc desc{};
    desc.size = 240;
    desc.widthFactor = 1.0f;
    std::vector<float> widths(128);
    for (int i = 0; i < fnt_PoolFontCount(pool) && i < 8; ++i) {
      fnt_InfoTblCharWidths(pool, i, -1, &desc, 0, 127, widths.data());
      float total = 0;
      fnt_InfoTblStringWidth(pool, i, -1, &desc, "%%123AB", 7, &total);
    }
  }
  FNT_PoolDestroy(pool);
  return 0;
}
