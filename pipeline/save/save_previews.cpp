// Reduced copies of a saved image, appended to the same stream after the
// main image so that a viewer can show an overview quickly: an extra page
// for TIFF, a second image for TG4 and FileNet, and for the written-only
// TIFF variant a chain of halved images down to 512 pixels.
#include "save_internal.h"
#include "tarvex_messages.h"

namespace {

using tarvex::save::formatOf;
using tarvex::save::seekTo;
using tarvex::save::setWord;
using tarvex::save::tell;
using tarvex::save::word;
using F = HeaderFormatId;
using T = RasterDataType;

// Turns the main image's header object into the header of each preview and runs the raster through
// a pipeline into the stream. PreviewWriter::write picks the size, finds or scales a source
// raster, lets placeHeader describe the result, has openCoding add the coding stages, runs the
// pipeline and ends in afterRun. Except for FileNet the header is written twice: first to reserve
// its place, then again once offsets and sizes are known. The header is shared state: each step
// reads the dimensions left by the step before, and after the call it describes the last preview,
// no longer the main image.
constexpr const char* kSource = "pilprast";
constexpr int32_t kRoutineAbort = 2715;
constexpr int32_t kFileNetTall = 1152;
constexpr int32_t kFileNetWide = 896;
constexpr double kFileNetRatio = 22.0 / 17.0;
constexpr int32_t kSmallestChain = 512;
constexpr int32_t kPreviewTile = 512;
// Steps of the halving chain of the written-only TIFF variant: 2^30 pixels
// halve to 512 in 21 steps.
constexpr int kMostHalvings = 32;

// A map made for one preview, freed with it.
struct PreviewMap {
  MapRecord* map = MPL_AllocMap();
  ~PreviewMap() {
    if (map != nullptr) MPL_FreeMap(map);
  }
};

// The preview's data type: the TIFF codings of a preview page.
int32_t tiffPreviewType(int32_t d) {
  // The strip and tile codings turn into their undivided counterparts because placeHeader lays a
  // TIFF preview page out as one strip. Other codings stay as they are.
  switch (static_cast<T>(d)) {
    case T::G4StripsLsb:
    case T::G4TilesLsb:
      return static_cast<int32_t>(T::G4MonoLsb);
    case T::G4StripsMsb:
    case T::G4TilesMsb:
      return static_cast<int32_t>(T::G4MonoMsb);
    case T::PackBitsStrips:
      return static_cast<int32_t>(T::PackBits);
    case T::RawTiles:
    case T::RawStrips:
      return static_cast<int32_t>(T::RawMsb);
    default:
      return d;
  }
}

// The first raster of the chain whose side equals the size, else null.
void* rasterOfSize(void* raster, int32_t size) {
  for (void* r = raster; r != nullptr; r = RSL_GetNext(r)) {
    // Rasters of class 2 are passed over even when a side would match.
    if (RSL_GetClass(r) == 2) continue;
    if (RSL_GetLength(r) == size || RSL_GetWidth(r) == size) return r;
  }
  return nullptr;
}

// Fails when the header has no strip arrays. Only the count is set here; afterRun fills in the
// offset and byte count once the data is written.
bool setOneStrip(RastHeaderInfo& i) {
  if (i.stripOffsets == nullptr || i.stripByteCounts == nullptr) return false;
  i.stripCount = 1;
  return true;
}

class PreviewWriter {
 public:
  PreviewWriter(RastHeaderObject* h, Stream* s, void* raster, int32_t progress)
      : h_(h), s_(s), raster_(raster), progress_(progress) {}
  int32_t write();

 private:
  bool placeHeader(int32_t w, int32_t l);
  int openCoding(int32_t form, int32_t w, int32_t l, int32_t* cancel);
  int32_t afterRun();

  RastHeaderObject* h_;
  Stream* s_;
  void* raster_;
  int32_t progress_;
  // Stream position of the preview's header, taken at the end of the stream. afterRun seeks back
  // to it; for FileNet it stays 0 and is not used.
  int32_t pv_ = 0;
  PipeLine* pipe_ = nullptr;
  // Size of the raster that is read, before scaling. openCoding tests this size, not the
  // preview's, when it asks whether a FileNet image is large.
  int32_t sourceW_ = 0;
  int32_t sourceL_ = 0;
};

// The preview's header, in the main image's header object.
bool PreviewWriter::placeHeader(int32_t w, int32_t l) {
  RastHeaderInfo& i = h_->info;
  const F f = formatOf(i);
  // The padded sizes must be replaced too: the next halving step and the loop in pil_WritePreviews
  // read them.
  i.paddedWidth = i.width = w;
  i.paddedLength = i.height = l;
  if (tarvex::save::isTiff(f) || f == F::TiffLsbWrite || f == F::Tg4) {
    const bool tiled = f == F::Tg4 || f == F::TiffLsbWrite;
    if (tiled) {
      // The arrays are laid out again for the preview's tiles.
      i.tileWidth = i.tileLength = kPreviewTile;
      if (HEL_SetHeaderData(h_, i.dataType) != 0) return false;
    } else {
      i.tileWidth = w;
      i.tileLength = l;
      i.dataType = tiffPreviewType(i.dataType);
      if (!setOneStrip(i)) return false;
    }
    // Words 2 and 4 count from the position in word 3. With word 3 at 100 and the preview header
    // at 5100, word 2 becomes 5000; if the header takes 300 bytes, word 4 becomes 5300, the start
    // of the data.
    if (f != F::Tg4) setWord(i, 2, pv_ - word(i, 3));
    h_->previewType = 0;
    if (HEL_WriteHeader(h_, s_) != 0) return false;
    if (f != F::Tg4) setWord(i, 4, tell(s_) - word(i, 3));
    return true;
  }
  // FileNet writes its own header behind the data.
  i.tileWidth = w;
  i.tileLength = l;
  // Strips of 64 lines, rounded up: 1000 lines give 16 strips, the last holding 40 lines.
  i.stripCount = (l + 63) / 64;
  return true;
}

int PreviewWriter::openCoding(int32_t form, int32_t w, int32_t l, int32_t* cancel) {
  RastHeaderInfo& i = h_->info;
  const auto width = static_cast<uint16_t>(w);
  int r = 0;
  // A TIFF save with a page number of 0 or more gets no progress display here. The results of the
  // opens are joined with |, so one failure makes the whole nonzero.
  if (progress_ != 0 && !(tarvex::save::isTiff(formatOf(i)) && i.pageNumber >= 0))
    r |= TRL_OpenUpdateBox2(pipe_, MSG_SAVING_PREVIEW, l, 0, cancel, nullptr, 0);
  if (form == TRL_FORM_BYTE) {
    if (i.dataType == static_cast<int32_t>(T::PackBits)) {
      r |= TRL_OpenMSBtoPBIT(pipe_, width, 8);
    } else {
      // The header already written may name another type. For TIFF and TG4 the second write in
      // afterRun carries this change into the stream.
      i.dataType = static_cast<int32_t>(T::RawMsb);
    }
    return r | TRL_OpenWriteDisk(pipe_, s_);
  }
  switch (static_cast<T>(i.dataType)) {
    case T::G4MonoLsb:
      r |= TRL_OpenTBLtoGR4(pipe_, l, width, l, width, 16);
      break;
    case T::G4MonoMsb:
      r |= TRL_OpenTBLtoGR4(pipe_, l, width, l, width, 16) | TRL_OpenFlipBits(pipe_, 0);
      break;
    case T::FileNetTiled: {
      // A small image gets no FileNet preview, and the whole call then reports -1.
      if (!tarvex::save::isLarge(sourceW_, sourceL_, i.xResolution, i.yResolution) || !seekTo(s_, 0)) return -1;
      const int32_t rect[4] = {0, w - 1, 0, l - 1};
      int32_t lines = l;
      uint16_t fitted = width;
      r |= pil_SaveFitToFormat(pipe_, rect, h_, &lines, &fitted);
      // The fitted width can differ from the preview's width, so the header and the encoder both
      // take the fitted one.
      i.tileWidth = fitted;
      return r | TRL_OpenTBLtoGR4(pipe_, lines, fitted, 64, fitted, 32) | TRL_OpenFileNetWrite(pipe_, s_, h_, 64);
    }
    case T::PackBits:
      r |= TRL_OpenTBLtoMSB(pipe_, width) | TRL_OpenMSBtoPBIT(pipe_, width, 1);
      break;
    case T::G3Msb:
      r |= TRL_OpenTBLtoGR3(pipe_, l, width, 1, 1, 1);
      break;
    case T::TiffMh:
      r |= TRL_OpenTBLtoGR3(pipe_, l, width, 0, 1, 0);
      break;
    case T::G4Access:
      r |= TRL_OpenNegate(pipe_) | TRL_OpenTBLtoGR4(pipe_, l, width, l, width, 16) | TRL_OpenFlipBits(pipe_, 0);
      break;
    case T::G4TilesMsb:
      // The tiled case records where each tile lands; afterRun later moves those offsets by word
      // 4. The tile count is clamped because the stage takes 16 bits.
      r |= TRL_OpenTBLtoGR4(pipe_, l, width, i.tileLength, static_cast<uint16_t>(i.tileWidth), 32) |
           TRL_OpenFlipBits(pipe_, 0) |
           TRL_OpenRecordIndex(pipe_, static_cast<uint16_t>(std::clamp(i.stripCount, 0, 65535)), i.stripOffsets,
                               i.stripByteCounts, 1);
      break;
    default:
      // Codings without a case of their own are stored as uncompressed packed lines, and the
      // header type is changed to match.
      r |= TRL_OpenTBLtoMSB(pipe_, width);
      i.dataType = static_cast<int32_t>(T::RawMsb);
      break;
  }
  return r | TRL_OpenWriteDisk(pipe_, s_);
}

// Completes the header after the data is in the stream. FileNet returns early, as its header does
// not come from here.
int32_t PreviewWriter::afterRun() {
  RastHeaderInfo& i = h_->info;
  const F f = formatOf(i);
  if (tarvex::save::isTiff(f) || f == F::TiffLsbWrite) {
    const int32_t end = tell(s_);
    if (i.stripOffsets == nullptr || i.stripByteCounts == nullptr || end < 0) return -1;
    if (i.stripCount <= 1) {
      i.stripOffsets[0] = static_cast<uint32_t>(word(i, 4));
      // The single strip runs from word 4 to the end of the stream, both counted from word 3: an
      // end at 9400, with 100 and 5300, gives 4000 bytes.
      i.stripByteCounts[0] = static_cast<uint32_t>(std::max(end - word(i, 3) - word(i, 4), 0));
    } else {
      for (int32_t k = 0; k < i.stripCount; ++k) i.stripOffsets[k] += static_cast<uint32_t>(word(i, 4));
    }
  } else if (f != F::Tg4) {
    return 0;
  }
  // The data starts right behind the first header, so this second one must not take more room than
  // the first did.
  if (!seekTo(s_, pv_)) return -1;
  h_->previewType = 2;
  return HEL_WriteHeader(h_, s_) == 0 ? 0 : -1;
}

int32_t PreviewWriter::write() {
  const SystemPrefs* prefs = tarvex::save::systemPrefs();
  if (prefs == nullptr || raster_ == nullptr) return -1;
  RastHeaderInfo& i = h_->info;
  const F f = formatOf(i);
  int32_t size = 0;
  if (tarvex::save::isTiff(f) || f == F::Tg4 || f == F::TiffLsbWrite) {
    pv_ = FLR_Seek(s_, 0, FLR_SEEK_END);
    if (pv_ < 0) return -1;
    if (f == F::TiffLsbWrite) {
      // Each step halves the size left by the step before: 4096 gives 2048, then 1024, then 512.
      // The resolutions are halved along with it.
      size = std::max(i.paddedLength, i.paddedWidth) / 2;
      i.xResolution /= 2;
      i.yResolution /= 2;
    } else {
      size = tarvex::save::previewSize(prefs);
    }
  } else if (f == F::FileNet) {
    const double l = i.paddedLength;
    const double w = i.paddedWidth;
    // The ratio is tested both ways, so a wide image counts like a tall one: 1400 by 1000 gives
    // 1.4, above about 1.294, and gets 1152; 1200 by 1000 gets 896.
    const bool tall = (w > 0 && l / w > kFileNetRatio) || (l > 0 && w / l > kFileNetRatio);
    size = tall ? kFileNetTall : kFileNetWide;
  } else {
    return -1;
  }
  if (size < 1) return -1;
  PreviewMap pm;
  if (pm.map == nullptr) return -1;
  void* source = rasterOfSize(raster_, size);
  const bool scale = source == nullptr;
  // No raster of the chain has the wanted size, so the base raster is scaled instead.
  if (scale) source = RSL_GetBaseRast(raster_);
  if (source == nullptr) return -1;
  sourceW_ = RSL_GetWidth(source);
  sourceL_ = RSL_GetLength(source);
  if (sourceW_ < 1 || sourceL_ < 1) return -1;
  int32_t w = sourceW_;
  int32_t l = sourceL_;
  if (scale) {
    MPL_SetElemMap(pm.map->pageResolution, pm.map->pageResolution, 0, 0, pm.map);
    MPL_SetCOMPloc(0, 0, sourceW_, sourceL_, pm.map);
    const double factor = static_cast<double>(size) / std::max(sourceW_, sourceL_);
    // Fractions round up, while the slightly smaller addend keeps a tiny floating-point excess
    // from adding a pixel. A 2480 by 3508 source at size 1024 gives 723.92, so 724, by 1024.
    w = static_cast<int32_t>(sourceW_ * factor + 0.99999);
    l = static_cast<int32_t>(sourceL_ * factor + 0.99999);
    if (MPL_SetMapExact(factor, 1.0, 0, 0, pm.map, 32767) != 0) return -1;
    MPL_SetDISPsize(w, l, pm.map);
    pm.map->displayRect = MplRect{0, w - 1, 0, l - 1};
  }
  // The coding stages take the width as 16 bits, so a wider preview is refused before anything is
  // written.
  if (w < 1 || l < 1 || w > 65535) return -1;
  if (!placeHeader(w, l)) return -1;
  pipe_ = ICL_OpenPipeLine();
  if (pipe_ == nullptr) return -1;
  int32_t form = -1;
  int32_t area[4] = {0, sourceW_ - 1, 0, sourceL_ - 1};
  int32_t lines = 0;
  uint16_t width = 0;
  int r = TRL_OpenRSLRead(pipe_, &form, area, &lines, &width, 0, source);
  if (r == 0 && form == TRL_FORM_TBL && scale) {
    const Mer component{area[0], area[1], area[2], area[3]};
    const Mer display{0, w - 1, 0, l - 1};
    r = TRL_OpenScaleTT(pipe_, &component, &display, pm.map, 100, RSL_GetNegative(source));
  } else if (r == 0 && form == TRL_FORM_BYTE && scale) {
    const Mer component{area[0], area[1], area[2], area[3]};
    const Mer display{0, w - 1, 0, l - 1};
    r = TRL_OpenScale8Bit(pipe_, &component, &display, pm.map, tarvex::save::nearestWhite(RSL_GetColour(source)));
  } else if (r == 0 && form != TRL_FORM_TBL && form != TRL_FORM_BYTE) {
    r = -1;
  }
  int32_t cancel = 0;
  if (r == 0) r = openCoding(form, w, l, &cancel);
  if (r == 0) r = ICL_PoolCopy(pipe_);
  // Closed before the results are looked at, so every outcome of the run releases the pipeline,
  // and while the local cancel flag that a stage points to still exists.
  ICL_ClosePipeLine(pipe_);
  pipe_ = nullptr;
  // Must come before the test of r: the progress stage ends an aborted run with ICL_FINISHED,
  // which would otherwise pass as success.
  if (cancel == 1) {
    MSG_LogMsg_Named(kRoutineAbort, MSG_SAVE_ABORTED, 0, 0, kSource, __LINE__);
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_BOX);
    return -1;
  }
  if (r != 0 && r != ICL_FINISHED) return -1;
  return afterRun();
}

}  // namespace

extern "C" TARVEX_API int32_t pil_WritePreviews(RastHeaderObject* header, Stream* stream, void* raster,
                                                int32_t progress) {
  if (header == nullptr || stream == nullptr) return -1;
  int32_t result = -1;
  // A new writer serves each step, and only the header carries over. The bound ends the loop even
  // if the sizes should fail to shrink.
  for (int step = 0; step < kMostHalvings; ++step) {
    result = PreviewWriter(header, stream, raster, progress).write();
    // The written-only TIFF variant goes on halving down to 512.
    if (result != 0 || formatOf(header->info) != F::TiffLsbWrite) break;
    if (std::max(header->info.paddedLength, header->info.paddedWidth) <= kSmallestChain) break;
    header->previewType = 1;
  }
  return result;
}
