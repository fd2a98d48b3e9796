/* Shared setup of the font pool fuzz targets (font database, font data
 * table): messages silenced once, an empty pool without a file for each
 * run, the measures asked of every font read, and the input cap. */
#ifndef TARVEX_FUZZ_FONT_POOL_FUZZ_H
#define TARVEX_FUZZ_FONT_POOL_FUZZ_H

#include <cstddef>
#include <cstdint>

#include "tarvex22.h"

namespace fontpoolfuzz {

// Inputs above this are not run: the seeds and every section form fit.
constexpr size_t kMaxInput = 4096;
// Fonts measured of one input.
constexpr int kMaxFonts = 8;

// A system driver without fonts: the targets fuzz the database and the
// table readers, and enumerating the machine's outline fonts for every
// input would take most of each run.
inline void* NoFontsCreate(FontPool*) {
  static int instance;
  return &instance;
}
inline constexpr FontDriver kNoSystemFonts = {FNT_TYPE_SYSTEM, NoFontsCreate, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// An empty pool without a database file; null when it cannot be made.
inline FontPool* NewPool() {
  static const bool silenced = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    fnt_SetDriverHook(FNT_TYPE_SYSTEM, &kNoSystemFonts);
    return true;
  }();
  (void)silenced;
  return FNT_PoolCreate(nullptr);
}

inline FontDesc Desc() {
  FontDesc desc{};
  desc.size = 240;
  desc.widthFactor = 1.0f;
  return desc;
}

}  // namespace fontpoolfuzz

#endif
