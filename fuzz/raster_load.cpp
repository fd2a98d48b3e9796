// Fuzz target for the raster load: the bytes are put into a memory stream,
// their header is read by the header library and the raster is loaded
// through the load pipeline (the full load, or for inputs of odd length the
// reduced load with its screen-sized copy), as the document manager loads a
// raster layer. Inputs
// whose header declares far more pixels than their bytes can code are not
// run: the memory a load may use is tied to the input's size.
#include <cstddef>
#include <cstdint>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace {

// Inputs above this are not run: every seed (the smallest file of each data
// type) fits with room to grow.
constexpr size_t kMaxInput = 8 << 10;
// Pixels a load may make: 64 K (a sheet of 256 x 256), and 32 more per byte
// of input (a third of a million at the most). A load's time follows its
// pixels, and a header is free to claim many: larger sheets mostly repeat
// lines that smaller ones already run.
constexpr int64_t kBasePixels = 1 << 16;
constexpr int64_t kPixelsPerByte = 32;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

void load(Stream* stream, RastHeaderObject* header, bool reduced) {
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return;
  const SystemPrefs saved = *prefs;
  prefs->optMode = reduced ? 16 : 0;
  prefs->fastLoadSizeThr = reduced ? 0 : -1;
  prefs->previewImageSize = 128;
  prefs->previewScale = 1.0f;
  if (FLR_Seek(stream, 0, FLR_SEEK_SET) == 0) {
    if (void* raster = PIL_LoadRaster(stream, header)) RSL_NFreeRast(raster);
  }
  *prefs = saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header && HEL_ReadHeader(header, stream) == 0) {
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
    const int64_t pixels = int64_t{info->paddedWidth} * info->paddedLength;
    if (pixels <= kBasePixels + kPixelsPerByte * static_cast<int64_t>(size)) {
      load(stream, header, (size & 1) != 0);
    }
  }
  HEL_FreeHeader(header);
  FLR_Close(stream);
  return 0;
}
