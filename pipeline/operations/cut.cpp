// Cutting a paste out of a raster layer: the lines of the layer's full raster
// under a rectangle of the document window are read, clipped to the
// rectangle (white where it leaves the raster), put top first when the layer
// came from a bottom-up bitmap, and kept as the raster of a paste element.
#include <algorithm>

#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_elements.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace {

constexpr const char* kSource = "pilcut";
constexpr int32_t kRoutine = 2711;
constexpr int32_t kBmpFormat = static_cast<int32_t>(HeaderFormatId::Bmp);
// Where the lines of a rectangle that misses the raster end: wholly above
// it, so that the clip sends only white.
constexpr int32_t kOffRaster = -100;
constexpr int32_t kReverseMemoryShare = 20;
constexpr PaletteColour kWhite = 0xFFFFFF;

void logMessage(uint32_t msg, intptr_t arg = 0) { MSG_LogMsg_Named(kRoutine, msg, arg, 0, kSource, __LINE__); }

bool sameResolution(const MapRecord& a, const MapRecord& b) {
  return a.workPageX.work == b.workPageX.work && a.workPageX.page == b.workPageX.page &&
         a.workPageY.work == b.workPageY.work && a.workPageY.page == b.workPageY.page;
}

// The layer's full raster: a reduced copy alone is replaced by the base read
// again from the file.
void* fullRaster(ElsData* layer) {
  void* raster = layer->dataObject;
  if (raster != nullptr && RSL_GetClass(raster) != 0) {
    ELS_ReloadBase(layer);
    raster = layer->dataObject;
  }
  return raster != nullptr ? RSL_GetBaseRast(raster) : nullptr;
}

uint8_t nearestWhite(const ColourTable* table) {
  if (table == nullptr || table->colours == nullptr) return 0xFF;
  return static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(table, kWhite));
}

// The stages behind the reader: the clip, the reversal of bottom-up bitmap
// lines and the sink. 0, or -1 when one cannot be opened.
int openStages(PipeLine* pipe, int32_t form, const Mer& clip, int32_t length, int32_t width, const ElsData* layer,
               NRastDataObject** out) {
  uint32_t lines = 0;
  uint16_t columns = 0;
  const uint32_t inLength = static_cast<uint32_t>(std::max(length, 0));
  const auto inWidth = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
  int r = -1;
  if (form == TRL_FORM_TBL) {
    r = TRL_OpenClip(pipe, &clip, inLength, inWidth, &lines, &columns);
  } else if (form == TRL_FORM_BYTE || form == TRL_FORM_RGB) {
    r = TRL_OpenClip8Bit(pipe, &clip, inLength, inWidth, &lines, &columns, nearestWhite(layer->palette));
  }
  if (r != 0) return -1;
  RastHeaderObject* header = layer->rasterHeader;
  const RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  if (info != nullptr && info->formatId == kBmpFormat &&
      (info->dataType == static_cast<int32_t>(RasterDataType::WindowsBitmap) ||
       info->dataType == static_cast<int32_t>(RasterDataType::RawMsb))) {
    const int32_t lineSize = std::max<int32_t>(info->tileWidth, columns);
    const uint32_t planes = form == TRL_FORM_RGB ? 3 : 1;
    if (TRL_OpenReverseLines(pipe, static_cast<int32_t>(lines), lineSize, planes, kReverseMemoryShare) != 0)
      return -1;
  }
  return TRL_OpenRSLWrite(pipe, static_cast<int32_t>(lines), columns, static_cast<int32_t>(lines), columns, form,
                          out) == 0
             ? 0
             : -1;
}

}  // namespace

extern "C" TARVEX_API int32_t PIL_Cut(const GuiRef* gui, const MplRect* rect, void* layerObject,
                                      const DisplayBlock* display, void* pasteElement, int32_t* abortSlot,
                                      const MapRecord* map) {
  auto* paste = static_cast<PasteElement*>(pasteElement);
  void* window = COM_GetDocWinDesc(gui);
  if (abortSlot != nullptr) *abortSlot = 0;
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr) {
    logMessage(MSG_NO_RASTER_LAYER);
    return -1;
  }
  if (rect == nullptr || paste == nullptr) return -1;
  const auto* layerMap = tarvex::tslViewGet<VPROP_MAP>(window, layer);
  void* raster = fullRaster(layer);
  if (layerMap == nullptr || raster == nullptr) return -1;
  const int32_t length = RSL_GetLength(raster);
  const int32_t width = RSL_GetWidth(raster);

  MplRect work{};
  MPL_XWORKtoWORK(rect, &work);
  if (map != nullptr && !sameResolution(*layerMap, *map)) {
    MplRect page{};
    MPL_WORKtoPAGE(&work, &page, map);
    MPL_PAGEtoWORK(&page, &work, layerMap);
  }
  MplRect pixels{};
  MPL_WORKtoCOMP(&work, &pixels, layerMap);
  if (pixels.x1 <= 0 || pixels.x0 > width || pixels.y0 > length) {
    // The rectangle misses the raster: one line is read and the clip sends
    // white lines of the rectangle's width and height.
    const int64_t w = int64_t{work.x1} - work.x0 + 1;
    const int64_t h = int64_t{work.y1} - work.y0 + 1;
    const auto w32 = static_cast<int32_t>(std::clamp<int64_t>(w, 1, INT32_MAX));
    pixels = MplRect{1, w32, 0, 0};
    work = MplRect{1, w32, static_cast<int32_t>(std::clamp<int64_t>(kOffRaster - h + 1, INT32_MIN, kOffRaster)),
                   kOffRaster};
  }

  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    logMessage(MSG_PIPE_BUILD_FAILED);
    return -1;
  }
  int32_t form = -1, lines = 0;
  uint16_t lineWidth = 0;
  int32_t area[4] = {pixels.x0, pixels.x1, pixels.y0, pixels.y1};
  if (TRL_OpenRSLRead(pipe, &form, area, &lines, &lineWidth, 0, raster) != 0 || form == -1) {
    ICL_ClosePipeLine(pipe);
    return -1;
  }
  MplRect q{};
  MPL_WORKtoCOMPneg(&work, &q, layerMap);
  const Mer clip{static_cast<int32_t>(int64_t{q.x0} - area[0]), static_cast<int32_t>(int64_t{q.x1} - area[0]),
                 static_cast<int32_t>(int64_t{q.y0} - area[2]), static_cast<int32_t>(int64_t{q.y1} - area[2])};
  NRastDataObject* cut = nullptr;
  if (openStages(pipe, form, clip, lines, lineWidth, layer, &cut) != 0) {
    logMessage(MSG_STAGE_START_FAILED, reinterpret_cast<intptr_t>("PIL_CUT"));
    ICL_ClosePipeLine(pipe);
    if (cut != nullptr) RSL_FreeRast(cut);
    return -1;
  }
  const int run = ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  if (run != 0 && run != ICL_FINISHED) {
    logMessage(MSG_PIPE_FAILED);
    if (cut != nullptr) RSL_FreeRast(cut);
    return -1;
  }

  const RastHeaderInfo* info = layer->rasterHeader != nullptr ? HEL_QueryUsefulInfo(layer->rasterHeader) : nullptr;
  if (cut != nullptr) {
    RSL_SetNegative(cut, display != nullptr ? display->dspNegative : 0);
    if (info != nullptr) {
      paste->resolutionX = static_cast<uint32_t>(info->xResolution);
      paste->resolutionY = static_cast<uint32_t>(info->yResolution);
    }
    if (paste->colourTable != nullptr) QEL_CLOR_Free(paste->colourTable);
    if (form == TRL_FORM_TBL) {
      paste->colourTable = QEL_CLOR_Alloc(2);
    } else {
      const ColourTable* palette = info != nullptr ? info->palette : nullptr;
      paste->colourTable = palette != nullptr ? QEL_CLOR_Copy(palette) : nullptr;
    }
  }
  paste->raster = cut;
  paste->rotation = static_cast<uint8_t>(layerMap->compRotation & 0xFF);
  return 0;
}
