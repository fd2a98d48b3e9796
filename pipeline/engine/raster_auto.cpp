// The one-call automatic operations: deskew a raster by its measured angle,
// crop it to its ink with a margin, and both again for a bilevel raster file
// that is loaded, processed and saved under a new name. The saved file is
// written beside its target under a temporary name and takes the target's
// name only once complete.
#include <cmath>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_replace.h"

namespace {

// Below this many degrees a raster counts as straight.
constexpr double kStraight = 0.1;
constexpr int32_t kCropMargin = 2;
constexpr int32_t kMapResolution = 200;

// The rectangle around the measured ink, a margin of two wide.
Mer cropRectangle(uint32_t length, uint32_t width, const uint32_t range[4], bool mirror) {
  const int64_t w = width, l = length;
  int64_t x0 = w > range[0] ? range[0] : 0;
  const int64_t y0 = l > range[2] ? range[2] : 0;
  int64_t x1 = w >= range[1] ? range[1] : w;
  const int64_t y1 = l >= range[3] ? l - range[3] : l;
  if (mirror) {
    const int64_t m0 = w - x1, m1 = w - x0;
    x0 = m0;
    x1 = m1;
  }
  return Mer{mpl_Int64ToInt32Sat(std::max<int64_t>(x0 - kCropMargin, 0)), mpl_Int64ToInt32Sat(x1 + kCropMargin),
             mpl_Int64ToInt32Sat(std::max<int64_t>(y0 - kCropMargin, 0)), mpl_Int64ToInt32Sat(y1 + kCropMargin)};
}

// Crops the raster to the measured range with the map's resolutions.
void* cropTo(void* raster, const uint32_t range[4], int32_t xres, int32_t yres, ColourTable** colours) {
  MapRecord* map = MPL_AllocMap();
  if (map == nullptr) return nullptr;
  const int32_t length = RSL_GetLength(raster), width = RSL_GetWidth(raster);
  const Mer rect = cropRectangle(static_cast<uint32_t>(length), static_cast<uint32_t>(width), range, false);
  MPL_SetCOMPloc(0, 0, width, length, map);
  MPL_SetElemMap(xres > 0 ? xres : kMapResolution, yres > 0 ? yres : kMapResolution, 0, 0, map);
  uint32_t newLength = 0;
  uint16_t newWidth = 0;
  int32_t cancel = 0;
  void* result = PIL_RastProcess(0, raster, map, 0.0f, 1, 0, &rect, &newLength, &newWidth, colours, &cancel);
  MPL_FreeMap(map);
  return result;
}

// A bilevel raster file loaded with its header; everything released when
// it goes.
struct LoadedFile {
  Stream* stream = nullptr;
  RastHeaderObject* header = nullptr;
  void* raster = nullptr;
  ~LoadedFile() {
    if (raster != nullptr) RSL_FreeRast(raster);
    if (header != nullptr) HEL_FreeHeader(header);
    if (stream != nullptr) FLR_Close(stream);
  }
  RastHeaderInfo* info() const { return HEL_QueryUsefulInfo(header); }
};

bool loadBilevel(const FileSpec* input, LoadedFile& f) {
  if (input == nullptr || FLR_OpenFile(input, FLR_MODE_READ, &f.stream) != 0) return false;
  f.header = HEL_AllocateHeader();
  if (f.header == nullptr || HEL_ReadHeader(f.header, f.stream) != 0) return false;
  HEL_SetPreviewType(f.header, 0);
  RastHeaderInfo* info = f.info();
  if (info == nullptr) return false;
  if (info->stripOffsets != nullptr && info->stripCount > 0 && info->stripOffsets[0] != 0)
    FLR_Seek(f.stream, 0, FLR_SEEK_SET);
  if (info->palette == nullptr || info->palette->bitsPerPixel > 1) return false;
  f.raster = PIL_RasterLoad(f.stream, f.header);
  FLR_Close(f.stream);
  f.stream = nullptr;
  return f.raster != nullptr;
}

// Saves the raster into a temporary file beside the output and renames it
// over the output once written: a failed save leaves the output as it was.
int32_t saveBeside(void* raster, RastHeaderObject* header, const FileSpec* output, int32_t configuration) {
  int32_t format = 0, dataType = 0, flag = 0;
  if (output == nullptr || CFG_CfgToHelHeader(configuration, &format, &dataType, &flag) != 0) return -1;
  tarvex::ReplacingFile file(*output);
  if (file.stream() == nullptr) return -1;
  if (PIL_SaveRast(raster, file.stream(), header, nullptr, format, dataType, 0, nullptr, nullptr, nullptr, 0, 0) != 0)
    return -1;
  return file.commit() ? 0 : -1;
}

}  // namespace

extern "C" {

TARVEX_API int32_t PIL_AutoDeskewRast(void* raster, void** result) {
  if (raster == nullptr || result == nullptr) return -1;
  double angle = 0.0;
  int32_t cancel = 0;
  if (PIL_GetDeskewAngle(0, raster, &angle, &cancel) != 0 || std::fabs(angle) < kStraight) return -1;
  uint32_t length = 0;
  uint16_t width = 0;
  void* turned = PIL_RastProcess(0, raster, nullptr, static_cast<float>(angle), 1, 0, nullptr, &length, &width,
                                 nullptr, &cancel);
  if (turned == nullptr) return -1;
  *result = turned;
  return 0;
}

TARVEX_API int32_t PIL_AutoCropRast(void* raster, void** result) {
  if (raster == nullptr || result == nullptr) return -1;
  uint32_t range[4] = {};
  int32_t cancel = 0;
  if (PIL_GetAutoCropRange(0, raster, range, &cancel) != 0) return -1;
  void* cropped = cropTo(raster, range, kMapResolution, kMapResolution, nullptr);
  if (cropped == nullptr) return -1;
  *result = cropped;
  return 0;
}

TARVEX_API int32_t PIL_AutoDeskewFile(const FileSpec* input, const FileSpec* output, int32_t configuration) {
  LoadedFile file;
  if (!loadBilevel(input, file)) return -1;
  double angle = 0.0;
  int32_t cancel = 0;
  if (PIL_GetDeskewAngle(0, file.raster, &angle, &cancel) != 0) return -1;
  uint32_t length = 0;
  uint16_t width = 0;
  void* turned = PIL_RastProcess(0, file.raster, nullptr, static_cast<float>(angle), 1, 0, nullptr, &length, &width,
                                 nullptr, &cancel);
  if (turned == nullptr) return -1;
  const int32_t status = saveBeside(turned, file.header, output, configuration);
  RSL_FreeRast(turned);
  return status;
}

TARVEX_API int32_t PIL_AutoCropFile(const FileSpec* input, const FileSpec* output, int32_t configuration) {
  LoadedFile file;
  if (!loadBilevel(input, file)) return -1;
  uint32_t range[4] = {};
  int32_t cancel = 0;
  if (PIL_GetAutoCropRange(0, file.raster, range, &cancel) != 0) return -1;
  RastHeaderInfo* info = file.info();
  ColourTable* colours = info->palette;
  void* cropped = cropTo(file.raster, range, info->xResolution, info->yResolution, &colours);
  if (cropped == nullptr) return -1;
  info->paddedLength = info->height = RSL_GetLength(cropped);
  info->paddedWidth = info->width = RSL_GetWidth(cropped);
  const int32_t status = saveBeside(cropped, file.header, output, configuration);
  RSL_FreeRast(cropped);
  return status;
}

}  // extern "C"
