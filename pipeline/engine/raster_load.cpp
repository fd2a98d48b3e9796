// Raster load: turns a raster file's header and data into a raster object
// through the load pipeline, with a screen-sized reduced copy for large
// images, and a decoded or tolerant reload when damaged data make the load
// fail. Also the reduced copy of an existing raster and a view's scale.
#include <algorithm>
#include <cmath>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_messages.h"

namespace {

constexpr const char* kSource = "pillrast";
constexpr int kRoutineLoad = 2701;
constexpr int kRoutineRun = 2702;
constexpr int kRoutineReload = 2713;
constexpr UINT kFrameMessage = 2224;
constexpr WPARAM kFrameLoadFailed = 64;
constexpr int32_t kOptKeepCompressed = 4;
constexpr int32_t kOptReducedLoad = 16;
// Ordinary and reduced loads pass PIL_BuildLoadPipe a raster pointer to fill; the tolerant and
// decode-all loads pass null there and append their own TRL_OpenRSLWrite stage.
constexpr uint16_t kFlagsOrdinary = 4;
constexpr uint16_t kFlagsReduced = 6;
constexpr uint16_t kFlagsTolerant = 0x8002;
constexpr uint16_t kFlagsDecodeAll = 0xC002;
constexpr int32_t kMerge = 100;
// All three channels are 255, so the value reads the same in either byte order.
constexpr uint32_t kWhite = 0xFFFFFF;
// A reduced copy below this many pixels a side is not worth making.
constexpr double kSmallestCopy = 5.0;

const SystemPrefs* systemPrefs() { return static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }

// Clears only the box bit; the other bits of the current message mode stay as they were.
void boxesOff() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_BOX); }

void notifyFrame() {
  if (HWND frame = COM_GetFrameWnd()) SendMessage(frame, kFrameMessage, kFrameLoadFailed, 0);
}

// __LINE__ gives the line of this helper, so a log entry is traced to its caller by routine and
// message number.
void logMessage(int routine, uint32_t msg) { MSG_LogMsg_Named(routine, msg, 0, 0, kSource, __LINE__); }

// The size of reduced copies: the preference when above 100, else the
// screen's larger dimension.
int32_t screenSize(const SystemPrefs* prefs) {
  if (prefs != nullptr && prefs->previewImageSize > 100) return prefs->previewImageSize;
  return COM_GetMaxScreenDim();
}

// Without a usable table the answer is 0xFF, the brightest byte value, so callers may pass a null
// palette.
uint8_t nearestWhite(const ColourTable* table) {
  if (table == nullptr || table->colours == nullptr) return 0xFF;
  return static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(table, kWhite));
}

// The first strip's offset (formats without a strip table still give it).
uint32_t firstOffset(const RastHeaderInfo* info) {
  // Zero stands for "no offset known", and toData then leaves the stream where it is.
  if (info->stripOffsets == nullptr) return 0;
  return info->stripOffsets[0];
}

// Moves the stream forward to the image data.
bool toData(Stream* file, const RastHeaderInfo* info) {
  // The offset counts from the current position, so the stream must stand where the image's file
  // begins. With the stream at 1000 and an offset of 512 it ends at 1512; a second call without
  // seeking back would move it on again.
  const uint32_t offset = firstOffset(info);
  if (offset == 0) return true;
  // The seek takes a signed 32-bit distance; a larger offset would turn negative and move the
  // stream backwards.
  if (offset > INT32_MAX) return false;
  return FLR_Seek(file, static_cast<int32_t>(offset), FLR_SEEK_CUR) >= 0;
}

// Back to where the load began, then forward to the data.
bool seekToData(Stream* file, const RastHeaderInfo* info, int32_t position) {
  // A failed attempt leaves the stream somewhere in the data, so a retry must return to the
  // absolute start before the relative step in toData.
  if (position < 0 || FLR_Seek(file, position, FLR_SEEK_SET) != position) return false;
  return toData(file, info);
}

// The area, line count and width a load starts from: the padded size.
struct LoadSize {
  int32_t area[4] = {};
  int32_t lines = 0;
  uint16_t width = 0;
};

bool startSize(const RastHeaderInfo* info, LoadSize& s) {
  // The pipeline carries widths in 16 bits: 65535 still passes, while 65536 would be cut to 0 by
  // the cast below.
  if (info->paddedWidth < 1 || info->paddedWidth > 0xFFFF || info->paddedLength < 1) return false;
  s.area[0] = 0;
  // Area bounds are inclusive, so a padded width of 100 gives columns 0 to 99.
  s.area[1] = info->paddedWidth - 1;
  s.area[2] = 0;
  s.area[3] = info->paddedLength - 1;
  s.lines = info->paddedLength;
  s.width = static_cast<uint16_t>(info->paddedWidth);
  return true;
}

// Rasters that keep the file's coded strips keep the file's tile size;
// others are one tile of their own size.
void setTiles(void* raster, const RastHeaderInfo* info) {
  // The type is asked of the finished raster, not of the header: a tiled file that was decoded on
  // loading must be described as one tile, because its coded tiles are gone.
  const int32_t type = RSL_GetDataType(raster);
  if (type == RSL_DT_G4_TILED || type == RSL_DT_G3_TILED) {
    RSL_SetTLength(raster, info->tileLength);
    RSL_SetTWidth(raster, info->tileWidth);
  } else {
    RSL_SetTLength(raster, RSL_GetLength(raster));
    RSL_SetTWidth(raster, RSL_GetWidth(raster));
  }
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void freeRaster(NRastDataObject*& raster) {
  if (raster != nullptr) RSL_NFreeRast(raster);
  raster = nullptr;
}

// Runs a pipeline whose stages all opened; damaged coded data fail the run
// unless the pipeline is tolerant.
int run(PipeLine* pipe) {
  int r = ICL_PoolCopy(pipe);
  // The copy can return 0 although a stage met damaged data, so dataError is checked separately.
  // In tolerant mode such damage is accepted.
  if (r == 0 && pipe->dataError != 0 && (pipe->mode & ICL_MODE_TOLERANT) == 0) r = -1;
  return r;
}

// A map from the image to its reduced copy, and the copy's size.
struct Reduction {
  // Owned by this struct and freed by its destructor, also when setUpReduction fails halfway. Pass
  // the struct by reference: a copy would free the same map twice.
  MapRecord* map = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  double factor = 0.0;

  ~Reduction() {
    if (map != nullptr) MPL_FreeMap(map);
  }
};

bool setUpReduction(Reduction& r, int32_t width, int32_t height, int32_t screen) {
  const int32_t larger = std::max(width, height);
  if (larger < 1 || screen < 1) return false;
  // The larger side is brought to the screen size and the other follows in proportion. An image of
  // 4000 by 3000 with a screen size of 1000 gives 0.25 and a copy of 1000 by 750.
  r.factor = static_cast<double>(screen) / larger;
  r.map = MPL_AllocMap();
  if (r.map == nullptr) return false;
  MPL_SetElemMap(r.map->pageResolution, r.map->pageResolution, 0, 0, r.map);
  MPL_SetCOMPloc(0, 0, width, height, r.map);
  if (MPL_SetMapExact(r.factor, 1.0, 0, 0, r.map, 0xFFFF) != 0) return false;
  // Rounds up, but the small subtraction keeps an exact product from gaining a pixel: 4000 * 0.25
  // becomes 999.999999, is cut to 999 and ends as 1000. A product of 749.8 gives 750, and a tiny
  // one still gives 1.
  r.width = static_cast<int32_t>(width * r.factor - 0.000001) + 1;
  r.height = static_cast<int32_t>(height * r.factor - 0.000001) + 1;
  // The copy's display area starts at the image's origin.
  MPL_SetDISPsize(r.width, r.height, r.map);
  r.map->displayRect = MplRect{0, r.width - 1, 0, r.height - 1};
  return true;
}

}  // namespace

extern "C" {

// Loads one raster in a single pass from the stream's current position, which it does not restore.
// PIL_BuildLoadPipe fills the raster itself; lines that still leave its last stage are only
// counted and dropped. The result is null on any failure, and a partly filled raster is freed.
TARVEX_API void* PIL_RasterLoad(Stream* file, RastHeaderObject* header) {
  RastHeaderObject* source = header;
  double scale = 1.0;
  bool preview = false;
  // With preview type 2 the preview is loaded in place of the main image.
  if (HEL_QueryPreviewType(header) == 2) {
    RastHeaderObject* p = HEL_QueryPreview(header);
    const RastHeaderInfo* full = HEL_QueryUsefulInfo(header);
    const RastHeaderInfo* small = p != nullptr ? HEL_QueryUsefulInfo(p) : nullptr;
    if (small == nullptr || small->height < 1) return nullptr;
    // Image lines per preview line: a height of 4000 against a preview of 500 gives 8. The display
    // code multiplies this scale by the view's factor when it picks a raster.
    scale = static_cast<double>(full->height) / small->height;
    source = p;
    preview = true;
  }
  RastHeaderInfo* info = HEL_QueryUsefulInfo(source);
  LoadSize size;
  if (info == nullptr || !startSize(info, size) || !toData(file, info)) return nullptr;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    logMessage(kRoutineRun, MSG_PIPE_BUILD_FAILED);
    return nullptr;
  }
  NRastDataObject* raster = nullptr;
  RastCon* context = nullptr;
  int32_t cancel = 0;
  int32_t delivered = 0;  // written by the counting stage until the pipeline closes
  const int answer = PIL_BuildLoadPipe(file, source, pipe, size.area, &size.lines, &size.width, kFlagsOrdinary, &raster,
                                       &context, &cancel);
  int result;
  if (answer == -1) {
    logMessage(kRoutineRun, MSG_CONVERTER_START_FAILED);
    result = -1;
  } else {
    // Lines counted on their way out: data that end before the image's
    // lines are damaged too.
    result = answer != 0 ? TRL_OpenLineCount(pipe, &delivered) | TRL_OpenDeadEnd(pipe) : 0;
    // -1 means the build failed and 0 that no lines come out, so no further stages are needed.
    // Other answers name the line form, and the pipeline then needs the counter and an end stage
    // before it can run.
    if (result == 0) result = run(pipe);
  }
  // The count is final once the pipeline is closed.
  ICL_ClosePipeLine(pipe);
  // Only this form is held to the line count. For answer 0 no counter was opened and delivered
  // stays 0, so comparing it would reject a good load.
  if (result == 0 && answer == TRL_FORM_TBL && delivered < size.lines) result = -1;
  // A failed build has already been logged above, so only later failures are logged here.
  if (result != 0 && answer != -1) logMessage(kRoutineRun, MSG_PIPE_FAILED);
  if (result != 0 || raster == nullptr) {
    freeRaster(raster);
    return nullptr;
  }
  setTiles(raster, info);
  RSL_SetScale(raster, scale);
  if (preview) RSL_SetClass(raster, 1);
  return raster;
}

// Loads the image again from position, this time with every strip decoded on the way in. No raster
// is handed to the build step, so the lines come out of it and the writer added here stores them
// as one strip of the full length.
TARVEX_API void* PIL_LoadRasterDecoded(Stream* file, RastHeaderObject* header, int32_t position) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  LoadSize size;
  if (info == nullptr || !seekToData(file, info, position) || !startSize(info, size)) return nullptr;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    logMessage(kRoutineReload, MSG_PIPE_BUILD_FAILED);
    return nullptr;
  }
  NRastDataObject* raster = nullptr;
  int32_t cancel = 0;
  const int form = PIL_BuildLoadPipe(file, header, pipe, size.area, &size.lines, &size.width, kFlagsDecodeAll, nullptr,
                                     nullptr, &cancel);
  // Only a positive form delivers lines that can be written; 0 and -1 leave raster null, and so
  // does a writer that fails before creating it.
  if (form > 0 && TRL_OpenRSLWrite(pipe, size.lines, size.width, size.lines, size.width, form, &raster) == 0)
    ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  if (raster != nullptr) setTiles(raster, info);
  return raster;
}

// Saves what can be read of a damaged image. The stages run in tolerant mode, a clip pads the
// output to the full line count, and the copy's result is deliberately not checked. Only the TBL
// and BYTE forms are handled.
TARVEX_API void* PIL_LoadRasterTolerant(Stream* file, RastHeaderObject* header, int32_t position) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  LoadSize size;
  if (info == nullptr || !seekToData(file, info, position) || !startSize(info, size)) return nullptr;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    logMessage(kRoutineReload, MSG_PIPE_BUILD_FAILED);
    return nullptr;
  }
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  int32_t cancel = 0;
  const int form = PIL_BuildLoadPipe(file, header, pipe, size.area, &size.lines, &size.width, kFlagsTolerant, nullptr,
                                     nullptr, &cancel);
  int opened = form == -1 ? -1 : 0;
  const Mer area{size.area[0], size.area[1], size.area[2], size.area[3]};
  uint32_t outLines = 0;
  uint16_t outWidth = 0;
  // The clip sends exactly the image's lines, white where the data ended.
  if (form == TRL_FORM_TBL) {
    opened |= TRL_OpenTBLtoMSB(pipe, size.width) | TRL_OpenMSBtoTBL(pipe, size.width);
    // The clip fills outLines and outWidth, which the writer below takes as its size, so it must
    // be opened first.
    opened |= TRL_OpenClip(pipe, &area, static_cast<uint32_t>(size.lines), size.width, &outLines, &outWidth);
  } else if (form == TRL_FORM_BYTE) {
    // Byte lines hold palette indices, so the padding needs the index nearest to white rather than
    // a fixed value.
    opened |= TRL_OpenClip8Bit(pipe, &area, static_cast<uint32_t>(size.lines), size.width, &outLines, &outWidth,
                               nearestWhite(info->palette));
  } else {
    // Other line forms have no clip stage here. Nothing has been stored yet, so closing the
    // pipeline is all the clean-up needed.
    ICL_ClosePipeLine(pipe);
    return nullptr;
  }
  NRastDataObject* raster = nullptr;
  if (opened == 0)
    opened = TRL_OpenRSLWrite(pipe, static_cast<int32_t>(outLines), outWidth, static_cast<int32_t>(outLines), outWidth,
                              form, &raster);
  // Whatever was stored before the damage stays.
  if (opened == 0) ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  if (raster != nullptr) setTiles(raster, info);
  return raster;
}

// Second chance after a failed load. Group 4 images are first decoded without asking; if that
// yields nothing, or for other types, the user decides whether a damaged image is wanted. Both
// loaders seek back to position themselves, so the stream may stand anywhere on entry.
TARVEX_API void* PIL_LoadRasterFallback(Stream* file, RastHeaderObject* header, int32_t position) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr) return nullptr;
  switch (static_cast<RasterDataType>(info->dataType)) {
    case RasterDataType::G4StripsLsb:
    case RasterDataType::G4StripsMsb:
    case RasterDataType::G4TilesLsb:
    case RasterDataType::G4TilesMsb:
      if (void* raster = PIL_LoadRasterDecoded(file, header, position)) return raster;
      break;
    default:
      break;
  }
  const int answer =
      MSG_DispInfo(MSG_IMAGE_DAMAGED, MSG_BOX_YESNO, reinterpret_cast<intptr_t>(MSG_GetProductName()), 0);
  // Any answer other than yes counts as a refusal and also switches the box bit off.
  if (answer != MSG_ANSWER_YES) {
    boxesOff();
    return nullptr;
  }
  return PIL_LoadRasterTolerant(file, header, position);
}

// Builds the full raster and its reduced copy in one pass: the build step stores the full raster
// while passing its lines on, and these are scaled and written to the copy. On success the copy
// hangs behind the full raster in the chain; on failure both are freed.
TARVEX_API void* PIL_LoadRasterReduced(Stream* file, RastHeaderObject* header) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  LoadSize size;
  if (info == nullptr || !startSize(info, size)) return nullptr;
  Reduction reduction;
  if (!setUpReduction(reduction, info->width, info->height, screenSize(systemPrefs()))) return nullptr;
  if (!toData(file, info)) return nullptr;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return nullptr;
  NRastDataObject* full = nullptr;
  NRastDataObject* copy = nullptr;
  RastCon* context = nullptr;
  int32_t cancel = 0;
  const int form = PIL_BuildLoadPipe(file, header, pipe, size.area, &size.lines, &size.width, kFlagsReduced, &full,
                                     &context, &cancel);
  int opened = form == -1 ? -1 : 0;
  int32_t delivered = 0;
  // The counter sits before the scaler, so it counts the image's lines. Behind it, it would count
  // the copy's fewer lines and the check against size.lines would fail.
  if (opened == 0 && form != 0) opened = TRL_OpenLineCount(pipe, &delivered);
  bool scaled = false;
  Mer component{size.area[0], size.area[1], size.area[2], size.area[3]};
  Mer display{0, reduction.width - 1, 0, reduction.height - 1};
  if (opened == 0 && form == TRL_FORM_TBL) {
    opened = TRL_OpenScaleTT(pipe, &component, &display, reduction.map, kMerge, 0);
    scaled = true;
  } else if (opened == 0 && form == TRL_FORM_BYTE) {
    opened = TRL_OpenScale8Bit(pipe, &component, &display, reduction.map,
                               nearestWhite(info->palette != nullptr ? info->palette : nullptr));
    scaled = true;
  } else if (opened == 0 && form != 0) {
    // Colour lines get no copy: the caller's branch takes them.
    opened = TRL_OpenDeadEnd(pipe);
  }
  if (opened == 0 && scaled)
    opened = TRL_OpenRSLWrite(pipe, reduction.height, reduction.width, reduction.height, reduction.width, form, &copy);
  int result = opened == 0 ? run(pipe) : -1;
  ICL_ClosePipeLine(pipe);
  // The copy may look complete although the data ended early, so the count of source lines
  // decides.
  if (result == 0 && form == TRL_FORM_TBL && delivered < size.lines) result = -1;
  if (result != 0 || full == nullptr) {
    freeRaster(copy);
    freeRaster(full);
    return nullptr;
  }
  setTiles(full, info);
  // No copy exists for colour lines or when the build step passed no lines on; the full raster is
  // returned alone.
  if (copy == nullptr) {
    RSL_SetNext(full, nullptr);
    return full;
  }
  RSL_SetNext(full, copy);
  // The scale is the inverse of the reduction: a factor of 0.25 gives 4 image pixels per copy
  // pixel. With a full raster of scale 1, a view at 0.2 shows the copy at 0.8 and picks it, while
  // a view at 0.5 would enlarge it to 2.0 and stays with the full raster.
  RSL_SetScale(copy, 1.0 / reduction.factor);
  // Class 1 marks a reduced copy; the display code moves it to class 2 if it turns out damaged.
  RSL_SetClass(copy, 1);
  RSL_SetNext(copy, nullptr);
  RSL_SetTLength(copy, RSL_GetLength(copy));
  RSL_SetTWidth(copy, RSL_GetWidth(copy));
  return full;
}

// Chooses the way to load and the order of retries. A reduced load goes straight to the fallback
// when it fails. An ordinary load may first be repeated without its preview. Null means that each
// way open to this image failed or that the user declined.
TARVEX_API void* PIL_LoadRaster(Stream* file, RastHeaderObject* header) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || file == nullptr) return nullptr;
  if (info->paddedLength == 0 || info->paddedWidth == 0) {
    MSG_DispError_Named(0, 0, MSG_BAD_IMAGE_SIZE, 0, 0, kSource, __LINE__);
    boxesOff();
    notifyFrame();
    return nullptr;
  }
  const SystemPrefs* prefs = systemPrefs();
  if (prefs == nullptr) return nullptr;
  if (COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_MEMORY_LOW, 0) != 0) {
    boxesOff();
    notifyFrame();
    return nullptr;
  }
  const int32_t larger = std::max(info->paddedLength, info->paddedWidth);
  // The factor that brings the larger side to the screen size: 5000 by 4000 with a screen size of
  // 1000 gives 0.2.
  const float fit = larger > 0 ? static_cast<float>(screenSize(prefs)) / static_cast<float>(larger) : 0.0f;
  // Kept for the retries, because each attempt moves the stream.
  const int32_t position = FLR_Seek(file, 0, FLR_SEEK_CUR);
  if (position < 0) return nullptr;
  // The first option bit must be set and the second clear: an optMode of 16 qualifies, 20 does
  // not. Long thin images are left out by the size test: 10000 by 40 with a screen size of 1000
  // has a fit of 0.1, and its short side would shrink to 4 pixels, below the limit of 5.
  const bool reduced = (prefs->optMode & kOptReducedLoad) != 0 && (prefs->optMode & kOptKeepCompressed) == 0 &&
                       prefs->previewScale >= fit && prefs->fastLoadSizeThr >= 0 &&
                       HEL_QueryPreviewType(header) != 2 && info->paddedWidth * static_cast<double>(fit) >= kSmallestCopy &&
                       info->paddedLength * static_cast<double>(fit) >= kSmallestCopy;
  if (reduced) {
    if (void* raster = PIL_LoadRasterReduced(file, header)) return raster;
    if (void* raster = PIL_LoadRasterFallback(file, header, position)) return raster;
    logMessage(kRoutineLoad, MSG_PREVIEW_LOAD_FAILED);
    return nullptr;
  }
  if (void* raster = PIL_RasterLoad(file, header)) return raster;
  RastHeaderObject* preview = HEL_QueryPreview(header);
  const RastHeaderInfo* small = preview != nullptr ? HEL_QueryUsefulInfo(preview) : nullptr;
  // Worth another try only if both the main image and the preview have strips of their own.
  // Setting the preview type to 0 makes PIL_RasterLoad take the header's main image this time.
  if (HEL_QueryPreviewType(header) != 0 && small != nullptr && info->stripOffsets != nullptr &&
      info->stripCount > 0 && small->stripOffsets != nullptr && small->stripCount > 0) {
    // The preview failed: the main image is tried once more.
    HEL_SetPreviewType(header, 0);
    if (FLR_Seek(file, position, FLR_SEEK_SET) == position) {
      if (void* raster = PIL_RasterLoad(file, header)) {
        // The preview is released only once the main image has loaded; until then it stays with
        // the header.
        HEL_FreePreview(header);
        return raster;
      }
    }
  }
  if (void* raster = PIL_LoadRasterFallback(file, header, position)) return raster;
  logMessage(kRoutineLoad, MSG_IMAGE_LOAD_FAILED);
  return nullptr;
}

// Adds a reduced copy to a raster that is already in memory, reading from the raster instead of
// the file. Only TBL lines are scaled; for other forms it reports 0 and adds nothing.
TARVEX_API int32_t PIL_BuildPrevRast(void* raster, int32_t negative) {
  const SystemPrefs* prefs = systemPrefs();
  if (prefs == nullptr || raster == nullptr) return -1;
  // One class 1 copy anywhere in the chain is enough. A copy set to class 2 as damaged does not
  // count, so a new one can be built.
  for (void* at = raster; at != nullptr; at = RSL_GetNext(at))
    if (RSL_GetClass(at) == 1) return 0;
  Reduction reduction;
  if (!setUpReduction(reduction, RSL_GetWidth(raster), RSL_GetLength(raster), screenSize(prefs))) return -1;
  // The caller's message mode is saved here and must be put back on every way out below.
  const int32_t mode = MSG_GetCurMode();
  MSG_ChangeMode(MSG_MODE_BATCH);
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    MSG_ChangeMode(mode);
    return -1;
  }
  int32_t form = -1;
  int32_t area[4] = {0, RSL_GetWidth(raster) - 1, 0, RSL_GetLength(raster) - 1};
  int32_t lines = 0;
  uint16_t width = 0;
  NRastDataObject* copy = nullptr;
  // The reader sets form, area, lines and width, so the scaler can be opened only after it.
  int result = TRL_OpenRSLRead(pipe, &form, area, &lines, &width, 0, raster);
  bool made = false;
  if (result == 0 && form == TRL_FORM_TBL) {
    Mer component{area[0], area[1], area[2], area[3]};
    Mer display{0, reduction.width - 1, 0, reduction.height - 1};
    result = TRL_OpenScaleTT(pipe, &component, &display, reduction.map, kMerge, negative);
    if (result == 0)
      result = TRL_OpenRSLWrite(pipe, reduction.height, reduction.width, reduction.height, reduction.width,
                                TRL_FORM_TBL, &copy);
    if (result == 0) result = run(pipe);
    made = true;
  }
  ICL_ClosePipeLine(pipe);
  MSG_ChangeMode(mode);
  // Not reaching the scaler is an error only if the reader failed on TBL lines; another form is no
  // failure.
  if (!made) return result != 0 && form == TRL_FORM_TBL ? result : 0;
  if (result != 0 || copy == nullptr) {
    freeRaster(copy);
    RSL_SetNext(raster, nullptr);
    return result != 0 ? result : -1;
  }
  RSL_SetNext(raster, copy);
  RSL_SetTLength(copy, lines);
  RSL_SetTWidth(copy, width);
  // Records the polarity the copy was scaled with, since the display code compares it with the
  // view's own setting before using a class 1 raster.
  RSL_SetNegative(copy, negative);
  RSL_SetNext(copy, nullptr);
  return 0;
}

// Works out the scale for the view's zoom mode, sets the map up with it and stores the resulting
// visible page area back in the view. The map calls build on each other: scale first, then display
// size and location, and only then can the view be read back.
TARVEX_API int32_t PIL_CalcScale(intptr_t, DisplayBlock* view, intptr_t, MapRecord* map, const int32_t a[4],
                                 const int32_t b[4]) {
  if (view == nullptr || map == nullptr || a == nullptr || b == nullptr) return -1;
  MplRect work{};
  // Each axis is taken from b unless its pair there is 0, 0, which means not given. With a = {0,
  // 999, 0, 799} and b = {0, 0, 100, 499} the area is 0 to 999 across and 100 to 499 down.
  if (b[0] == 0 && b[1] == 0) {
    work.x0 = a[0];
    work.x1 = a[1];
  } else {
    work.x0 = b[0];
    work.x1 = b[1];
  }
  if (b[2] == 0 && b[3] == 0) {
    work.y0 = a[2];
    work.y1 = a[3];
  } else {
    work.y0 = b[2];
    work.y1 = b[3];
  }
  const MplRect& disp = view->dspClipRect;
  // Starts from the current scale, so modes without a case below keep it.
  float scale = view->dspScale;
  switch (view->dspZoomMode) {
    case 0: {
      double factor = 1.0;
      MPL_GetResYFactor(1200, 1, map, &factor);
      MPL_CheckScale(static_cast<float>(factor), &scale);
      break;
    }
    case 1:
      MPL_CalcScale(&work, &disp, 0, view->dspAspect, &scale);
      break;
    case 4: {
      const SystemPrefs* prefs = systemPrefs();
      // A dpi of 300 gives 0.25; without preferences the current scale is used as the reference.
      const float reference = prefs != nullptr ? static_cast<float>(prefs->dpi) / 1200.0f : scale;
      MPL_CheckScale(reference, &scale);
      break;
    }
    case 5: {
      // The height is made so large that in practice only the width limits the scale; mode 6 does
      // the same with the axes exchanged.
      const MplRect fitWidth{disp.x0, disp.x1, 0, 0xFFFFF};
      MPL_CalcScale(&work, &fitWidth, 0, view->dspAspect, &scale);
      break;
    }
    case 6: {
      const MplRect fitHeight{0, 0xFFFFF, disp.y0, disp.y1};
      MPL_CalcScale(&work, &fitHeight, 0, view->dspAspect, &scale);
      break;
    }
    case 8:
      // Fits the page area stored in dspView rather than the work area. The mode then becomes 2,
      // which has no case here, so the next call keeps this scale instead of fitting again.
      MPL_CalcScale(&view->dspView, &disp, 0, view->dspAspect, &scale);
      view->dspZoomMode = 2;
      break;
    default:
      break;
  }
  view->dspScale = scale;
  if (MPL_SetMap(scale, view->dspAspect, view->dspRotation, view->dspMirror, map) != 0) return -1;
  // The rectangle's bounds are inclusive, hence the + 1: columns 0 to 799 are 800 pixels.
  MPL_SetDISPsize(disp.x1 - disp.x0 + 1, disp.y1 - disp.y0 + 1, map);
  MPL_SetDISPloc(&work, map);
  MplRect scaled{};
  MplRect inWork{};
  // The visible area is taken from the map and converted step by step to page units. A later call
  // in mode 8 fits the dspView stored here.
  MPL_GetVIEW(&scaled, map);
  MPL_SCALEtoWORK(&scaled, &inWork, map);
  MPL_WORKtoPAGE(&inWork, &view->dspView, map);
  return 0;
}

}  // extern "C"
