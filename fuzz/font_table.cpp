// Fuzz target for the ASCII font data table reader: the bytes are imported
// into an empty pool without a file, and every font read is measured.
#include "font_pool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fontpoolfuzz::kMaxInput) return 0;
  FontPool* pool = fontpoolfuzz::NewPool();
  if (!pool) return 0;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) == 0 && stream) {
    fnt_InfoTblReadText(pool, stream);
    FLR_Close(stream);
    const FontDesc desc = fontpoolfuzz::Desc();
    float widths[128];
    for (int i = 0; i < fnt_PoolFontCount(pool) && i < fontpoolfuzz::kMaxFonts; ++i) {
      fnt_InfoTblCharWidths(pool, i, -1, &desc, 0, 127, widths);
      float total = 0;
      fnt_InfoTblStringWidth(pool, i, -1, &desc, "%%123AB", 7, &total);
    }
  }
  FNT_PoolDestroy(pool);
  return 0;
}
