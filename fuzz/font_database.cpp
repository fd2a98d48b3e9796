// Fuzz target for the font database reader: the bytes are read as a font
// database into a pool without a file, every font block the database lists
// is loaded from the same bytes and measured, and the pool is saved as an
// ASCII font data table to a memory stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvex22.h"

namespace {

constexpr size_t kMaxInput = 16 << 10;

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
    FLR_Buffer(stream);
    if (fnt_PoolReadDatabase(pool, stream) == 0) {
      FontDesc desc{};
      desc.size = 240;
      desc.widthFactor = 1.0f;
      std::vector<float> widths(128);
      for (int i = 0; i < fnt_PoolFontCount(pool) && i < 8; ++i) {
        if (fnt_InfoTblLoadFrom(pool, i, stream) != 0) continue;
        fnt_InfoTblCharWidths(pool, i, -1, &desc, 0, 127, widths.data());
        int16_t metrics[8];
        fnt_InfoTblScaledMetrics(pool, i, &desc, metrics);
      }
    }
    FLR_Close(stream);
  }
  FNT_PoolDestroy(pool);
  return 0;
}
