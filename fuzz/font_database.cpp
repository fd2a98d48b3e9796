// Fuzz target for the font database reader: the bytes are read as a font
// database into a pool without a file, and every font block the database
// lists is loaded from the same bytes and measured.
#include "font_pool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fontpoolfuzz::kMaxInput) return 0;
  FontPool* pool = fontpoolfuzz::NewPool();
  if (!pool) return 0;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) == 0 && stream) {
    FLR_Buffer(stream);
    if (fnt_PoolReadDatabase(pool, stream) == 0) {
      const FontDesc desc = fontpoolfuzz::Desc();
      float widths[128];
      for (int i = 0; i < fnt_PoolFontCount(pool) && i < fontpoolfuzz::kMaxFonts; ++i) {
        if (fnt_InfoTblLoadFrom(pool, i, stream) != 0) continue;
        fnt_InfoTblCharWidths(pool, i, -1, &desc, 0, 127, widths);
        int16_t metrics[8];
        fnt_InfoTblScaledMetrics(pool, i, &desc, metrics);
      }
    }
    FLR_Close(stream);
  }
  FNT_PoolDestroy(pool);
  return 0;
}
