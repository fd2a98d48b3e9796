// Shared pieces of the raster save: the header's format words, stream
// positions and exact writes, and the preview preferences.
#ifndef TARVEX_PIPELINE_SAVE_SAVE_INTERNAL_H
#define TARVEX_PIPELINE_SAVE_SAVE_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::save {

// Format words 1 to 4: the first four 32-bit values of the format area.
inline int32_t word(const RastHeaderInfo& info, int n) {
  int32_t v;
  std::memcpy(&v, info.formatArea + 4 * (n - 1), 4);
  return v;
}
inline void setWord(RastHeaderInfo& info, int n, int32_t v) { std::memcpy(info.formatArea + 4 * (n - 1), &v, 4); }

inline HeaderFormatId formatOf(const RastHeaderInfo& info) { return static_cast<HeaderFormatId>(info.formatId); }
inline RasterDataType typeOf(const RastHeaderInfo& info) { return static_cast<RasterDataType>(info.dataType); }

inline bool isTiff(HeaderFormatId f) { return f == HeaderFormatId::TiffLsb || f == HeaderFormatId::TiffMsb; }

inline int32_t tell(Stream* s) { return FLR_Seek(s, 0, FLR_SEEK_CUR); }
inline bool seekTo(Stream* s, int64_t position) {
  return position >= 0 && position <= INT32_MAX && FLR_Seek(s, static_cast<int32_t>(position), FLR_SEEK_SET) == position;
}
inline bool writeAll(Stream* s, const void* bytes, uint32_t count) {
  return count == 0 || FLR_Write(s, bytes, count) == static_cast<int32_t>(count);
}

inline const SystemPrefs* systemPrefs() {
  return static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
}
// The preview size: the preference when above 100, else the larger side of
// the screen.
inline int32_t previewSize(const SystemPrefs* prefs) {
  if (prefs != nullptr && prefs->previewImageSize > 100) return prefs->previewImageSize;
  return COM_GetMaxScreenDim();
}
// Previews are switched on by this bit of the "Opt Mode" word.
inline constexpr int32_t kOptPreviews = 16;

// Above either limit an image is large: FileNet tiles it and gives it a
// preview.
inline bool isLarge(int64_t width, int64_t length, int32_t xResolution, int32_t yResolution) {
  const double pixels = static_cast<double>(width) * static_cast<double>(length);
  if (pixels > 40960000.0) return true;
  const double dots = static_cast<double>(xResolution) * static_cast<double>(yResolution);
  return dots > 0 && pixels / dots > 400.0;
}

inline uint8_t nearestWhite(const ColourTable* table) {
  if (table == nullptr || table->colours == nullptr) return 0xFF;
  const int32_t k = QEL_CLOR_GetNearestIndex(table, 0xFFFFFF);
  return static_cast<uint8_t>(std::clamp(k, 0, 255));
}

// Whether the encoder has stages for the line form and target data type.
bool canEncode(int32_t lineForm, int32_t dataType);

}  // namespace tarvex::save

#endif
