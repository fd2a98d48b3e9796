// Merging a page as a view shows it into one new raster: the merge stage
// renders every shown layer, the lines are scaled back to the view's pixel
// proportions when the stage had to work with square pixels, colour is
// dithered to bilevel when the view asks for it, and the result is stored
// as a raster object under a progress display that the user can abort.
#include <cstring>

#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "view_render.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace {

constexpr const char* kSource = "pilmerge";
constexpr int32_t kRoutine = 2710;
constexpr uint32_t kTimer = 32;
constexpr int32_t kColourWidthLimit = 10000;

// The print fields of a display block: the dither field asks for colour
// to be diffused to bilevel; the diffusion setting is the brightness
// handed to the diffusion stage.
int32_t ditherField(const DisplayBlock& d) { return d.dspMergeValue1; }
int32_t diffusionSetting(const DisplayBlock& d) { return d.dspMergeValue2; }

struct PipeCloser {
  PipeLine* pipe = nullptr;
  ~PipeCloser() {
    if (pipe != nullptr) ICL_ClosePipeLine(pipe);
  }
};

struct MapHolder {
  MapRecord* map = nullptr;
  ~MapHolder() { MPL_FreeMap(map); }
};

bool isVectorKind(intptr_t kind) { return kind >= 2 && kind <= 8; }

// A non-vector layer from the first on that has no header or whose header
// records a rotation: the stage must then work with square pixels.
bool needsSquarePixels(void* first) {
  int guard = 0;
  for (void* l = first; l != nullptr && guard < 100000; l = OBJ_GetNextSibling(l), ++guard) {
    if (OBJ_GetClass(l) != OBJCLASS_LAYER || isVectorKind(TSL_GetProperty(l, PROP_KIND))) continue;
    const auto* els = static_cast<const ElsData*>(l);
    if (els->rasterHeader == nullptr) return true;
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(els->rasterHeader);
    if (info == nullptr || info->rotation != 0) return true;
  }
  return false;
}

void setAbort(int32_t* abortFlag) {
  if (abortFlag != nullptr) *abortFlag = 1;
}

const char* fileNameOf(void* layer) {
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return "";
  return static_cast<const ElsData*>(layer)->file.fileName;
}

}  // namespace

namespace tarvex::pil {

void* bannerLayer(void* owner) {
  if (owner == nullptr || OBJ_GetClass(owner) != OBJCLASS_PRINT_DOCWIN) return nullptr;
  void* layer = reinterpret_cast<void*>(TSL_GetProperty(owner, PROP_PROCESS_CONTROL));
  return layer != nullptr && OBJ_GetClass(layer) == OBJCLASS_LAYER ? layer : nullptr;
}

// The map that scales the merged lines back to the view's proportions;
// width and lines become the scaled size.
MapRecord* scaleBackMap(void* owner, void* first, float aspect, int32_t* width, int32_t* lines) {
  const auto* view = tarvex::tslViewGet<VPROP_MAP>(owner, first);
  MapRecord* m = MPL_AllocMap();
  if (m == nullptr) return nullptr;
  if (view != nullptr) *m = *view;
  const int32_t res = m->pageResolution > 0 ? m->pageResolution : 200;
  MPL_SetElemMap(res, res, 0, 0, m);
  MPL_SetCOMPloc(0, 0, *width, *lines, m);
  const double s = aspect > 1.0f ? 1.0 / aspect : aspect;
  MPL_SetMapExact(s, aspect, 0, 0, m, 32767);
  const MplRect merged{0, *width - 1, 0, *lines - 1};
  MplRect work{}, disp{};
  MPL_COMPtoWORK(&merged, &work, m);
  MPL_WORKtoDISP(&work, &disp, m);
  *width = disp.x1 - disp.x0 + 1;
  *lines = disp.y1 - disp.y0 + 1;
  MplRect page{};
  MPL_GetMER(&page, m);
  MPL_SetDISPsize(*width, *lines, m);
  MPL_SetDISPloc(&page, m);
  return m;
}

}  // namespace tarvex::pil

extern "C" TARVEX_API void* PIL_Merge(void* owner, void* page, int32_t* lines, uint16_t* width,
                                      int32_t progressTitle, int32_t* abortFlag, int32_t mode,
                                      ColourTable** colourTable) {
  if (page == nullptr) return nullptr;
  auto* display = tarvex::tslViewGet<VPROP_DISPLAY>(owner, page);
  void* first = OBJ_GetClass(page) == OBJCLASS_LAYER ? page : OBJ_GetFirstChild(page);
  DisplayBlock fallback{};
  QEL_InitDSP(&fallback);
  DisplayBlock& d = display != nullptr ? *display : fallback;
  const bool dither = ditherField(d) != 0;
  const int32_t mergeMode = (mode > 1 || dither) ? 2 : 0;
  QEL_TIME_Start(kTimer, "Merge");
  if (abortFlag != nullptr) *abortFlag = 0;
  PipeCloser pc{ICL_OpenPipeLine()};
  if (pc.pipe == nullptr) {
    MSG_LogMsg_Named(kRoutine, MSG_PIPE_BUILD_FAILED, 0, 0, kSource, __LINE__);
    return nullptr;
  }
  // Square pixels for rotated rasters; the view's block is put back after
  // the stage has been opened.
  float aspect = 1.0f;
  const float savedAspect = d.dspAspect, savedScale = d.dspScale;
  if (d.dspAspect != 1.0f && d.dspRotation == 0 && needsSquarePixels(first)) {
    aspect = d.dspAspect;
    d.dspAspect = 1.0f;
    d.dspScale = aspect > 1.0f ? d.dspScale * aspect : d.dspScale / aspect;
  }
  uint32_t mergedLines = 0, form = 0;
  uint16_t mergedWidth = 0;
  ColourTable* table = nullptr;
  const int opened = TRL_OpenMerge(owner, pc.pipe, page, &mergedLines, &mergedWidth, &form, mergeMode, &table);
  d.dspAspect = savedAspect;
  d.dspScale = savedScale;
  if (opened != 0 || mergedLines < 3) {
    QEL_CLOR_Free(table);
    return nullptr;
  }
  int32_t outWidth = mergedWidth;
  int32_t outLines = static_cast<int32_t>(mergedLines);
  MapHolder back;
  if (aspect != 1.0f) {
    back.map = tarvex::pil::scaleBackMap(owner, first, aspect, &outWidth, &outLines);
    if (back.map == nullptr) {
      QEL_CLOR_Free(table);
      return nullptr;
    }
  }
  // An inverted display shows bilevel data the other way round.
  int32_t negative = d.dspNegative;
  if (d.dspInvert != 0) negative = negative == 0 ? 1 : 0;
  const Mer merged{0, mergedWidth - 1, 0, static_cast<int32_t>(mergedLines) - 1};
  const Mer shown{0, outWidth - 1, 0, outLines - 1};
  int32_t lineForm = static_cast<int32_t>(form);
  int r = 0;
  if (lineForm == TRL_FORM_TBL) {
    const int64_t kb = static_cast<int64_t>(outWidth) * (outLines / 30) / 8192;
    if (COM_MemCheck(0, 2587, static_cast<int32_t>(kb)) == -1) {
      setAbort(abortFlag);
      QEL_CLOR_Free(table);
      return nullptr;
    }
    r |= TRL_OpenMSBtoTBL(pc.pipe, mergedWidth);
    if (back.map != nullptr) r |= TRL_OpenScaleTT(pc.pipe, &merged, &shown, back.map, d.dspSample, negative);
  } else {
    if (back.map != nullptr) {
      const auto white = static_cast<uint8_t>(table != nullptr ? QEL_CLOR_GetNearestIndex(table, 0x00FFFFFFu) : 255);
      r |= TRL_OpenScale8Bit(pc.pipe, &merged, &shown, back.map, white);
    }
    const int64_t kb = static_cast<int64_t>(outLines / 32) * outWidth / 32768;
    if (COM_MemCheck(0, 2587, static_cast<int32_t>(kb)) == -1) {
      setAbort(abortFlag);
      QEL_CLOR_Free(table);
      return nullptr;
    }
    if (outWidth > kColourWidthLimit) {
      MSG_DispError_Named(0, 0, MSG_IMAGE_TOO_WIDE, outWidth, kColourWidthLimit, kSource, __LINE__);
      setAbort(abortFlag);
      QEL_CLOR_Free(table);
      return nullptr;
    }
    if (dither) {
      r |= TRL_OpenDiffuse(pc.pipe, static_cast<uint16_t>(outWidth), table, nullptr, diffusionSetting(d));
      lineForm = TRL_FORM_TBL;
    }
  }
  NRastDataObject* raster = nullptr;
  r |= TRL_OpenUpdateBox2(pc.pipe, progressTitle, outLines, 1, abortFlag, fileNameOf(first), 0);
  r |= TRL_OpenRSLWrite(pc.pipe, outLines, outWidth, outLines, outWidth, lineForm, &raster);
  int run = -1;
  if (r == 0) run = ICL_PoolCopy(pc.pipe);
  ICL_ClosePipeLine(pc.pipe);
  pc.pipe = nullptr;
  if (dither && table != nullptr) {
    table->colourCount = 2;
    table->bitsPerPixel = 1;
    if (table->colours != nullptr) {
      table->colours[0] = QEL_CLOR_EGFtoQEL(0);
      table->colours[1] = QEL_CLOR_EGFtoQEL(0xFFFFFF);
    }
  }
  if (r != 0 || run != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_PIPE_FAILED, 0, 0, kSource, __LINE__);
    if (raster != nullptr) RSL_FreeRast(raster);
    QEL_CLOR_Free(table);
    return nullptr;
  }
  if (abortFlag != nullptr && *abortFlag == 1) {
    if (raster != nullptr) RSL_FreeRast(raster);
    QEL_CLOR_Free(table);
    return nullptr;
  }
  if (raster == nullptr) {
    QEL_CLOR_Free(table);
    return nullptr;
  }
  if (lines != nullptr) *lines = RSL_GetLength(raster);
  if (width != nullptr) *width = static_cast<uint16_t>(RSL_GetWidth(raster));
  QEL_TIME_Stop(kTimer);
  QEL_TIME_Write(kTimer);
  if (colourTable != nullptr) *colourTable = table;
  else QEL_CLOR_Free(table);
  return raster;
}
