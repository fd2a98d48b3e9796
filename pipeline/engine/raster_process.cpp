// Processing of a raster as a whole: cut to a rectangle, turned by a small
// angle, cleaned of specks, each through one pipeline from a raster reader
// to a raster writer; and the measurements that drive the automatic forms
// (the skew angle, the inked range), with their layer forms.
#include <cstdint>

#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace {

// Runs a raster through a pipeline: a reader puts out lines, optional stages clip, turn or
// despeckle them, and a writer collects them into a new raster or a sink measures them. Stages are
// added in the order the data pass through them, and nothing flows until ICL_PoolCopy runs. Length
// and width are handed from stage to stage, each one updating them for the next. The layer forms
// first fetch the layer's full-resolution raster and then call the raster forms.
constexpr const char* kSource = "pilutil";
constexpr int32_t kRoutine = -1;
constexpr uint32_t kTimerMask = 32;
// Columns a turned image keeps at most without a size to keep.
constexpr int32_t kMostColumns = 64000;
constexpr int32_t kMirrorBit = 4;
constexpr PaletteColour kWhite = 0x00FFFFFFu;

void logMessage(uint32_t msg) { MSG_LogMsg_Named(kRoutine, msg, 0, 0, kSource, __LINE__); }

// Closes the pipe on every early return. Code that closes it by hand must set pipe to null, or it
// would be closed twice.
struct PipeCloser {
  PipeLine* pipe;
  ~PipeCloser() {
    if (pipe != nullptr) ICL_ClosePipeLine(pipe);
  }
};

// The processing stages for TBL lines; each one asked for sets the title.
int addBilevelStages(PipeLine* pipe, const MapRecord* map, float angle, int32_t keepSize, uint16_t despeckle,
                     const Mer* clip, Mer& rect, uint32_t& length, uint16_t& width, int& title) {
  int status = 0;
  if (clip != nullptr) {
    const MplRect work{clip->xmin, clip->xmax, clip->ymin, clip->ymax};
    MplRect comp = work;
    // The clip arrives in the map's work coordinates and is converted to the raster's own; without
    // a map it is taken as it stands.
    if (map != nullptr) MPL_WORKtoCOMPneg(&work, &comp, map);
    rect = Mer{comp.x0, comp.x1, comp.y0, comp.y1};
    status |= TRL_OpenClip(pipe, &rect, length, width, &length, &width);
    title = MSG_PROGRESS_CUTTING;
  }
  if (angle != 0.0f) {
    double aspect = 1.0;
    double turn = angle;
    if (map != nullptr) {
      const int32_t yres = MPL_GetYres(map);
      // Unequal resolutions need a matching aspect, for instance 300 by 150 gives 2.0. A vertical
      // resolution of 0 leaves it at 1.0 and avoids the division.
      if (yres != 0) aspect = static_cast<double>(MPL_GetXres(map)) / yres;
      // A mirrored image shows the turn the other way round, so the angle changes sign.
      if ((MPL_GetCOMPRotation(map) & kMirrorBit) != 0) turn = -turn;
    }
    status |= TRL_OpenDeskew2(pipe, &length, &width, turn, 0, aspect);
    // The cuts below need the enlarged size that the deskew stage reports, so they are added only
    // if it opened.
    if (status == 0) {
      if (keepSize != 0) {
        // Centres the old rectangle in the larger turned image. Without a clip, 1000 columns
        // turned into 1100 give (1100 - 999 - 1) / 2 = 50, so columns 50 to 1049 are kept.
        const int32_t dx = static_cast<int32_t>((static_cast<int64_t>(width) - rect.xmax - 1) / 2);
        const int32_t dy = static_cast<int32_t>((static_cast<int64_t>(length) - rect.ymax - 1) / 2);
        rect.xmin += dx;
        rect.xmax += dx;
        rect.ymin += dy;
        rect.ymax += dy;
        status |= TRL_OpenClip(pipe, &rect, length, width, &length, &width);
      } else if (width > kMostColumns) {
        const Mer cut{0, kMostColumns - 1, 0, static_cast<int32_t>(length) - 1};
        status |= TRL_OpenClip(pipe, &cut, length, width, &length, &width);
      }
    }
    title = MSG_PROGRESS_DESKEWING;
  }
  if (despeckle != 0) {
    // The despeckle stage sits between a conversion to bytes and one back to TBL, so the writer
    // still receives the form the reader announced.
    status |= TRL_OpenTBLtoBYT(pipe, despeckle, width, 0);
    status |= TRL_OpenDesp2(pipe, despeckle, despeckle, length, width);
    status |= TRL_OpenBYTtoTBL(pipe, width, 0);
    title = MSG_PROGRESS_DESPECKLING;
  }
  return status;
}

// The clip of 8-bit and three-plane lines, white beyond the image where a
// palette says which index is white.
int addByteStages(PipeLine* pipe, int32_t form, const MapRecord* map, const Mer* clip, ColourTable** colours,
                  Mer& rect, uint32_t& length, uint16_t& width, int& title) {
  if (clip == nullptr) return 0;
  const MplRect work{clip->xmin, clip->xmax, clip->ymin, clip->ymax};
  MplRect comp = work;
  if (map != nullptr) MPL_WORKtoCOMPneg(&work, &comp, map);
  rect = Mer{comp.x0, comp.x1, comp.y0, comp.y1};
  // Stays 0 unless 8-bit lines come with a filled palette; only then is the index nearest to white
  // looked up.
  uint8_t background = 0;
  const ColourTable* table = colours != nullptr ? *colours : nullptr;
  if (form == TRL_FORM_BYTE && table != nullptr && table->colourCount > 0)
    background = static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(table, kWhite));
  title = MSG_PROGRESS_CUTTING;
  return TRL_OpenClip8Bit(pipe, &rect, length, width, &length, &width, background);
}

// Reads the raster as TBL lines into a measuring sink added by `open`.
template <class Open>
int32_t measure(int32_t progress, void* raster, int32_t* cancel, Open&& open) {
  if (raster == nullptr) return -1;
  const int32_t length = RSL_GetLength(raster);
  const int32_t width = RSL_GetWidth(raster);
  PipeCloser closer{ICL_OpenPipeLine()};
  if (closer.pipe == nullptr) {
    logMessage(MSG_PIPE_BUILD_FAILED);
    return -1;
  }
  int32_t area[4] = {0, width - 1, 0, length - 1};
  int32_t form = -1, lines = length;
  uint16_t readWidth = static_cast<uint16_t>(width);
  int status = TRL_OpenRSLRead(closer.pipe, &form, area, &lines, &readWidth, 0, raster);
  // Only TBL lines can be measured. form starts at -1, so a reader that sets no form ends here as
  // well.
  if (form != TRL_FORM_TBL) return -1;
  if (status == 0 && progress != 0)
    status = TRL_OpenUpdateBox2(closer.pipe, MSG_PROCESSING, length, 1, cancel, nullptr, 0);
  if (status == 0) status = open(closer.pipe, length, static_cast<uint16_t>(width));
  if (status != 0 || ICL_PoolCopy(closer.pipe) != 0) {
    logMessage(MSG_PIPE_FAILED);
    return -1;
  }
  return cancel != nullptr && *cancel == 1 ? -1 : 0;
}

// The full-resolution raster of a raster layer, reloaded when the layer
// holds a reduced copy; null for anything else.
void* layerRaster(void* layer) {
  if (layer == nullptr || TSL_GetProperty(layer, PROP_KIND) != DOC_LAYER_RASTER) return nullptr;
  auto* els = static_cast<ElsData*>(layer);
  if (els->dataObject == nullptr) return nullptr;
  void* base = RSL_GetBaseRast(els->dataObject);
  if (base != nullptr && RSL_GetClass(base) != 0) {
    ELS_ReloadBase(layer);
    // Fetched again, because the pointer taken before the reload may no longer be the layer's base
    // raster.
    base = RSL_GetBaseRast(els->dataObject);
  }
  return base;
}

}  // namespace

extern "C" {

// Returns a new raster that the caller frees, or null on failure or cancel. newLength and newWidth
// are written only on success.
TARVEX_API void* PIL_RastProcess(int32_t progress, void* raster, const MapRecord* map, float angle, int32_t keepSize,
                                 uint16_t despeckle, const Mer* clip, uint32_t* newLength, uint16_t* newWidth,
                                 ColourTable** colours, int32_t* cancel) {
  QEL_TIME_Start(kTimerMask, "RastProcess");
  if (raster == nullptr) return nullptr;
  const int32_t sourceLength = RSL_GetLength(raster);
  const int32_t sourceWidth = RSL_GetWidth(raster);
  uint32_t length = static_cast<uint32_t>(sourceLength);
  uint16_t width = static_cast<uint16_t>(sourceWidth);
  Mer rect{0, sourceWidth - 1, 0, sourceLength - 1};
  PipeCloser closer{ICL_OpenPipeLine()};
  if (closer.pipe == nullptr) {
    logMessage(MSG_PIPE_BUILD_FAILED);
    return nullptr;
  }
  int32_t area[4] = {0, sourceWidth - 1, 0, sourceLength - 1};
  int32_t form = -1, lines = sourceLength;
  int status = TRL_OpenRSLRead(closer.pipe, &form, area, &lines, &width, 0, raster);
  if (form != TRL_FORM_TBL && form != TRL_FORM_BYTE && form != TRL_FORM_RGB) return nullptr;
  // The reader was given the address of width, so the source width is restored before the stages
  // calculate with it.
  width = static_cast<uint16_t>(sourceWidth);
  int title = MSG_PROCESSING;
  if (status == 0) {
    // Angle, keepSize and despeckle act on TBL lines only; the other forms can just be clipped.
    status = form == TRL_FORM_TBL
                 ? addBilevelStages(closer.pipe, map, angle, keepSize, despeckle, clip, rect, length, width, title)
                 : addByteStages(closer.pipe, form, map, clip, colours, rect, length, width, title);
  }
  // Added after the processing stages, when the title and the final number of lines are known.
  if (status == 0 && progress != 0)
    status = TRL_OpenUpdateBox2(closer.pipe, title, static_cast<int32_t>(length), 1, cancel, nullptr, 0);
  NRastDataObject* result = nullptr;
  if (status == 0)
    status = TRL_OpenRSLWrite(closer.pipe, static_cast<int32_t>(length), width, static_cast<int32_t>(length), width,
                              form, &result);
  if (status == 0) status = ICL_PoolCopy(closer.pipe);
  ICL_ClosePipeLine(closer.pipe);
  closer.pipe = nullptr;
  if (status != 0) {
    logMessage(MSG_PIPE_FAILED);
    // The writer may already have created its raster when a later step fails, so it is released
    // here.
    if (result != nullptr) RSL_FreeRast(result);
    return nullptr;
  }
  // A cancelled run can still end with status 0, so the flag is checked separately and the partial
  // raster dropped.
  if (cancel != nullptr && *cancel == 1) {
    if (result != nullptr) RSL_FreeRast(result);
    return nullptr;
  }
  if (newLength != nullptr) *newLength = length;
  if (newWidth != nullptr) *newWidth = width;
  QEL_TIME_Stop(kTimerMask);
  QEL_TIME_Write(kTimerMask);
  return result;
}

TARVEX_API void* PIL_LayerProcess(int32_t progress, void* layer, const MapRecord* map, float angle, int32_t keepSize,
                                  uint16_t despeckle, const Mer* clip, uint32_t* newLength, uint16_t* newWidth,
                                  ColourTable** colours, int32_t* cancel) {
  void* raster = layerRaster(layer);
  if (raster == nullptr) return nullptr;
  return PIL_RastProcess(progress, raster, map, angle, keepSize, despeckle, clip, newLength, newWidth, colours,
                         cancel);
}

TARVEX_API int32_t PIL_GetDeskewAngle(int32_t progress, void* raster, double* angle, int32_t* cancel) {
  if (angle == nullptr) return -1;
  return measure(progress, raster, cancel, [angle](PipeLine* pipe, int32_t length, uint16_t width) {
    return TRL_OpenDeskewAngle(pipe, length, width, angle);
  });
}

// A layer without a usable raster returns 0 and leaves angle untouched, so the caller should set a
// starting value.
TARVEX_API int32_t PIL_GetLayerDeskewAngle(int32_t progress, void* layer, double* angle, int32_t* cancel) {
  void* raster = layerRaster(layer);
  if (raster == nullptr) return 0;
  return PIL_GetDeskewAngle(progress, raster, angle, cancel);
}

TARVEX_API int32_t PIL_GetAutoCropRange(int32_t progress, void* raster, uint32_t range[4], int32_t* cancel) {
  (void)progress;
  if (range == nullptr) return -1;
  // Passing 0 for progress adds no progress box, so cancel is looked at only once the run is over.
  return measure(0, raster, cancel, [range](PipeLine* pipe, int32_t length, uint16_t width) {
    return TRL_OpenAutoCropRange(pipe, static_cast<uint32_t>(length), width, range);
  });
}

// As with the layer angle, 0 can also mean that there was nothing to measure and range was not
// written.
TARVEX_API int32_t PIL_GetAutoCropLayerRange(int32_t progress, void* layer, uint32_t range[4], int32_t* cancel) {
  void* raster = layerRaster(layer);
  if (raster == nullptr) return 0;
  return PIL_GetAutoCropRange(progress, raster, range, cancel);
}

}  // extern "C"
