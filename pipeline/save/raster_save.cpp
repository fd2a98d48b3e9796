// Saving a raster into an open stream in a chosen format and coding:
// straight from a raster object, or rendered through a view (merged,
// turned, scaled and mirrored as shown). The pixels stream through one
// pipeline between the header's first write and its completion; previews
// follow where the format keeps them.
#include <string>

#include "save_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"


namespace {

using tarvex::save::formatOf;
using tarvex::save::setWord;
using tarvex::save::tell;
using F = HeaderFormatId;
using T = RasterDataType;

constexpr const char* kSource = "pilsrast";
constexpr int32_t kRoutineAbort = 2715;
constexpr int32_t kReverseShare = 20;
constexpr uint16_t kClassLayer = 259;
// Properties of the object services.
// Attributes of a format and data type.
constexpr int32_t kAttrRotation = 2;
constexpr int32_t kAttrAspect = 5;

// The eleven arguments the three saves share.
struct SaveArgs {
  Stream* file;
  RastHeaderObject* header;
  const MapRecord* map;
  int32_t format;
  int32_t dataType;
  int32_t progress;
  const DisplayBlock* display;
  void** rasterSlot;
  RastHeaderObject** headerSlot;
  int32_t page;
  uint32_t* chainLink;
  // A direct save that keeps the header's rotation and mirror (a paste's
  // rotation code) where the format records them.
  bool keepTurn = false;
};

bool isVectorOrText(uint32_t kind) { return kind >= 2 && kind <= 8; }
bool isBmp(int32_t format) { return format == static_cast<int32_t>(F::Bmp); }

// Bytes a line of the form can take in the line reversal.
int32_t reversedLineSize(int32_t form, uint16_t width) {
  if (form == TRL_FORM_TBL) return static_cast<int32_t>(std::min<uint32_t>(2u * (width + 4u), TRL_TBL_BUFFER));
  return width;
}

std::string baseName(Stream* file) {
  char name[4096] = {};
  if (FLR_GetBaseFilename(file, name) == nullptr) return {};
  name[sizeof name - 1] = '\0';
  return name;
}

// A block filled for rendering: display mode word 2 and the merge's colour
// mapping (elements white on black, so that their ink comes out set).
constexpr int32_t kRenderingMode = 2;
constexpr int32_t kMapMergeWhiteInk = 16384;

// The display parameters of a view save without a given block: the
// layer's block, filled for rendering the raster one-to-one.
bool fillDisplay(void* view, void* firstLayer, DisplayBlock& d) {
  auto* shown = tarvex::tslViewGet<VPROP_DISPLAY>(view, firstLayer);
  auto* map = tarvex::tslViewGet<VPROP_MAP>(view, firstLayer);
  if (shown == nullptr || map == nullptr) return false;
  d = *shown;
  MplRect extent{};
  MPL_GetMER(&extent, map);
  d.dspExtent = extent;
  d.dspView = extent;
  const double page = MPL_GetPAGEres(map);
  const double y = MPL_GetYres(map);
  const double x = MPL_GetXres(map);
  d.dspScale = page > 0 ? static_cast<float>(y / page) : 1.0f;
  d.dspAspect = y > 0 ? static_cast<float>(x / y) : 1.0f;
  d.dspRotation = 0;
  d.dspMirror = 0;
  d.dspInvert = 0;
  d.dspNegative = 0;
  d.dspSample = 100;
  d.dspDisplayMode = kMapMergeWhiteInk;
  d.dspZoomMode = kRenderingMode;
  d.dspAlign = 0;
  MPL_SetMap(d.dspScale, d.dspAspect, 0, 0, map);
  MplRect work{};
  MplRect disp{};
  MPL_PAGEtoWORK(&extent, &work, map);
  MPL_WORKtoDISP(&work, &disp, map);
  d.dspClipRect = disp;
  d.dspCentre = MplPoint{extent.x0 + (extent.x1 - extent.x0) / 2, extent.y0 + (extent.y1 - extent.y0) / 2};
  d.dspWidth = disp.x1 - disp.x0 + 1;
  d.dspHeight = disp.y1 - disp.y0 + 1;
  return true;
}

// Merge mode 2 (8-bit output) when a raster layer from the first one on
// has a palette of more than two colours.
int32_t mergeMode(void* firstLayer) {
  for (void* l = firstLayer; l != nullptr; l = OBJ_GetNextSibling(l)) {
    const auto kind = static_cast<uint32_t>(TSL_GetProperty(l, PROP_KIND));
    if (kind != DOC_LAYER_RASTER && kind != DOC_LAYER_RASTER2) continue;
    const ColourTable* p = static_cast<ElsData*>(l)->palette;
    if (p != nullptr && p->colourCount > 2) return 2;
  }
  return 0;
}

class Saver {
 public:
  Saver(const SaveArgs& a) : a_(a) {}
  int32_t run(void* raster, void* view, void* layer, bool direct, bool asViewed);

 private:
  bool openSource(void* raster, void* view, void* node, void* firstLayer, bool asViewed, DisplayBlock* display);
  void setOrientation(void* firstLayer, bool displayInUse);
  void setFormatWords(int32_t start);
  int32_t complete(int32_t result, bool direct, int32_t start, void* raster);

  const SaveArgs& a_;
  RastHeaderObject* target_ = nullptr;
  PipeLine* pipe_ = nullptr;
  int32_t form_ = -1;
  int32_t lines_ = 0;
  uint16_t width_ = 0;
  int32_t rect_[4] = {};
};

// The merge renders node (the page or layer saved) as the view shows it.
bool Saver::openSource(void* raster, void* view, void* node, void* firstLayer, bool asViewed, DisplayBlock* display) {
  RastHeaderInfo& t = target_->info;
  if (view == nullptr) {
    void* base = RSL_GetBaseRast(raster);
    if (base == nullptr) return false;
    int32_t area[4] = {0, RSL_GetWidth(base) - 1, 0, RSL_GetLength(base) - 1};
    if (area[1] < 0 || area[3] < 0) return false;
    if (TRL_OpenRSLRead(pipe_, &form_, area, &lines_, &width_, 0, base) != 0) return false;
    // A bilevel raster kept as its file coded it, with the coded black runs
    // meaning white (marked negative), is negated on the way: the target is
    // written with polarity 0 and must show the same image.
    const bool negative = RSL_GetNegative(raster) != 0 || RSL_GetNegative(base) != 0;
    if (negative && form_ == TRL_FORM_TBL && TRL_OpenNegate(pipe_) != 0) return false;
    t.paddedLength = RSL_GetLength(raster);
    t.paddedWidth = RSL_GetWidth(raster);
    // The lines are written in the target's row order, unturned; a paste's
    // rotation code says how its lines are shown and is kept.
    if (!a_.keepTurn || HEL_TestAttrib(a_.format, a_.dataType, kAttrRotation) == 0) {
      t.rotation = 0;
      t.mirror = 0;
    }
    t.polarity = 0;
  } else {
    if (asViewed && display != nullptr) {
      if (display->dspAspect > 1.0f) display->dspScale *= display->dspAspect;
      else if (display->dspAspect < 1.0f && display->dspAspect > 0.0f) display->dspScale /= display->dspAspect;
      display->dspAspect = 1.0f;
      TSL_SetViewProperty(view, firstLayer, VPROP_DISPLAY_COPY, reinterpret_cast<intptr_t>(display));
    }
    QEL_CLOR_Free(t.palette);
    t.palette = nullptr;
    uint32_t lines = 0;
    uint32_t form = 0;
    if (TRL_OpenMerge(view, pipe_, node, &lines, &width_, &form, mergeMode(firstLayer), &t.palette) != 0)
      return false;
    form_ = static_cast<int32_t>(form);
    lines_ = static_cast<int32_t>(std::min<uint32_t>(lines, INT32_MAX));
    if (form_ == TRL_FORM_TBL && TRL_OpenMSBtoTBL(pipe_, width_) != 0) return false;
    t.height = t.paddedLength = lines_;
    t.width = t.paddedWidth = width_;
  }
  rect_[0] = 0;
  rect_[1] = width_ - 1;
  rect_[2] = 0;
  rect_[3] = lines_ - 1;
  return lines_ > 0 && width_ > 0;
}

void Saver::setOrientation(void* firstLayer, bool displayInUse) {
  if (!displayInUse || a_.map == nullptr) return;
  RastHeaderInfo& t = target_->info;
  if (HEL_TestAttrib(a_.format, a_.dataType, kAttrRotation) != 0) {
    int32_t degrees = 0;
    int32_t mirror = 0;
    if (firstLayer == nullptr) {
      t.polarity = 0;
      MPL_MPLRotToDeg(MPL_GetRotation(a_.map), &degrees, &mirror);
    }
    t.rotation = degrees;
    t.mirror = mirror;
  } else {
    t.rotation = 0;
    t.mirror = 0;
    t.polarity = 0;
  }
}

void Saver::setFormatWords(int32_t start) {
  RastHeaderInfo& t = target_->info;
  const F f = formatOf(t);
  if (f == F::Intergraph && a_.dataType == static_cast<int32_t>(T::IntergraphRle9)) setWord(t, 1, 1);
  if (tarvex::save::isTiff(f)) {
    const uint32_t link = a_.chainLink != nullptr ? *a_.chainLink : 0;
    setWord(t, 1, static_cast<int32_t>(link));
    if (link == 0) setWord(t, 3, start);
  }
}

int32_t Saver::run(void* raster, void* view, void* layer, bool direct, bool asViewed) {
  void* firstLayer = nullptr;
  if (layer != nullptr) firstLayer = OBJ_GetClass(layer) == kClassLayer ? layer : OBJ_GetFirstChild(layer);
  const int32_t start = a_.file != nullptr ? tell(a_.file) : -1;
  if (start < 0) return -1;
  const std::string name = baseName(a_.file);
  intptr_t box = 0;
  if (a_.progress != 0) {
    box = QEL_UPDATE_Start(MSG_SAVING, name.c_str(), 1, 1);
    if (box == -1) box = 0;
  }
  if (a_.rasterSlot != nullptr) *a_.rasterSlot = nullptr;
  if (a_.headerSlot != nullptr) *a_.headerSlot = nullptr;
  auto endBox = [&] {
    if (box != 0) QEL_UPDATE_End(box);
  };
  target_ = pil_SaveCopyHeader(a_.header, a_.format);
  if (target_ == nullptr) {
    endBox();
    return -1;
  }
  pipe_ = ICL_OpenPipeLine();
  if (pipe_ == nullptr) {
    HEL_FreeHeader(target_);
    endBox();
    return -1;
  }
  // Display parameters of a view save.
  DisplayBlock display{};
  bool displayInUse = a_.display != nullptr;
  if (displayInUse) display = *a_.display;
  bool ok = true;
  if (!direct && a_.display == nullptr) {
    ok = fillDisplay(view, firstLayer, display);
    displayInUse = ok;
  }
  // A layer saved through its view renders the block turned for a BMP (a
  // block set up for rendering, display mode word 2): its rows come out
  // bottom-up already and are not reversed again.
  bool rowsTurned = false;
  if (ok && displayInUse && isBmp(a_.format)) {
    display.dspRotation = MPL_RotAdd(display.dspRotation, 2);
    display.dspMirror = display.dspMirror != 4 ? 4 : 0;
    rowsTurned = !direct && layer != nullptr && layer == firstLayer && display.dspZoomMode == kRenderingMode &&
                 display.dspDisplayMode == kMapMergeWhiteInk;
  }
  ok = ok &&
       openSource(raster, direct ? nullptr : view, layer, firstLayer, asViewed, displayInUse ? &display : nullptr);
  int32_t result = -1;
  if (ok) {
    setOrientation(firstLayer, displayInUse);
    // Bilevel lines carry ink as 1: a PNG palette must then list white
    // first, which its writer does for polarity 1.
    if (formatOf(target_->info) == F::Png && form_ == TRL_FORM_TBL) target_->info.polarity = 1;
    setFormatWords(start);
    if (a_.page >= 0) target_->info.pageNumber = a_.page;
    // A coding the tables do not name writes nothing.
    ok = HEL_SetHeaderData(target_, a_.dataType) == 0 && tarvex::save::canEncode(form_, a_.dataType);
  }
  int32_t cancel = 0;
  if (ok) {
    int r = pil_SaveFitToFormat(pipe_, rect_, target_, &lines_, &width_);
    if (r == 0 && pil_SaveWriteHeader(target_, a_.file) != 0) {
      target_ = nullptr;  // released by the header write
      r = -1;
    }
    if (r == 0) {
      const RastHeaderInfo& s = a_.header->info;
      const bool bottomUpSource =
          isBmp(s.formatId) && (s.dataType == static_cast<int32_t>(T::WindowsBitmap) || s.dataType == static_cast<int32_t>(T::RawMsb));
      const bool bottomUpTarget = a_.dataType == static_cast<int32_t>(T::WindowsBitmap);
      if (bottomUpSource != bottomUpTarget && !rowsTurned)
        r = TRL_OpenReverseLines(pipe_, lines_, reversedLineSize(form_, width_), form_ == TRL_FORM_RGB ? 3 : 1, kReverseShare);
      if (r == 0)
        r = pil_SaveAddEncoder(pipe_, target_, lines_, width_, &cancel, form_, a_.file, a_.rasterSlot, box, name.c_str());
      if (r == 0) r = ICL_PoolCopy(pipe_);
      result = r;
    }
  }
  ICL_ClosePipeLine(pipe_);
  pipe_ = nullptr;
  endBox();
  if (a_.progress != 0 && cancel == 1) {
    MSG_LogMsg_Named(kRoutineAbort, MSG_SAVE_ABORTED, 0, 0, kSource, __LINE__);
    result = -1;
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_BOX);
  }
  if (result == ICL_FINISHED) result = 0;
  return complete(result, direct, start, raster);
}

int32_t Saver::complete(int32_t result, bool direct, int32_t start, void* raster) {
  if (target_ == nullptr) return result != 0 ? result : -1;
  if (a_.headerSlot != nullptr) *a_.headerSlot = pil_SaveCopyHeader(target_, target_->info.formatId);
  if (result != 0) {
    HEL_FreeHeader(target_);
    return result;
  }
  void* copy = a_.rasterSlot != nullptr ? *a_.rasterSlot : nullptr;
  void* previewSource = direct ? raster : copy;
  HEL_SetPreviewType(target_, direct || copy != nullptr ? 1 : 0);
  const int32_t finished = pil_SaveFinishHeader(target_, a_.file, start, 0);
  if (finished == 0 && HEL_QueryPreviewType(target_) == 1 && previewSource != nullptr)
    pil_WritePreviews(target_, a_.file, previewSource, a_.progress);
  if (tarvex::save::isTiff(formatOf(target_->info)) && a_.chainLink != nullptr)
    *a_.chainLink = static_cast<uint32_t>(tarvex::save::word(target_->info, 1));
  HEL_FreeHeader(target_);
  return finished;
}

}  // namespace

extern "C" {

TARVEX_API int32_t PIL_SaveRast(void* raster, Stream* file, RastHeaderObject* header, const MapRecord* map,
                                int32_t formatId, int32_t dataType, int32_t progress, const DisplayBlock* display,
                                void** rasterSlot, RastHeaderObject** headerSlot, int32_t page, uint32_t* chainLink) {
  if (raster == nullptr) return -1;
  const SaveArgs a{file, header, map, formatId, dataType, progress, display, rasterSlot, headerSlot, page, chainLink};
  return Saver(a).run(raster, nullptr, nullptr, true, false);
}

TARVEX_API int32_t pil_SaveRastTurned(void* raster, Stream* file, RastHeaderObject* header, int32_t formatId,
                                      int32_t dataType) {
  if (raster == nullptr) return -1;
  SaveArgs a{file, header, nullptr, formatId, dataType, 0, nullptr, nullptr, nullptr, -1, nullptr};
  a.keepTurn = true;
  return Saver(a).run(raster, nullptr, nullptr, true, false);
}

TARVEX_API int32_t PIL_SaveRastAsViewed(void* view, void* layer, Stream* file, RastHeaderObject* header,
                                        const MapRecord* map, int32_t formatId, int32_t dataType, int32_t progress,
                                        const DisplayBlock* display, void** rasterSlot, RastHeaderObject** headerSlot,
                                        int32_t page, uint32_t* chainLink) {
  if (view == nullptr || layer == nullptr) return -1;
  const SaveArgs a{file, header, map, formatId, dataType, progress, display, rasterSlot, headerSlot, page, chainLink};
  return Saver(a).run(nullptr, view, layer, false, true);
}

TARVEX_API int32_t PIL_SaveRastLayer(void* layer, Stream* file, RastHeaderObject* header, const MapRecord* map,
                                     int32_t formatId, int32_t dataType, int32_t progress, const DisplayBlock* display,
                                     void** rasterSlot, RastHeaderObject** headerSlot, int32_t page,
                                     uint32_t* chainLink) {
  if (layer == nullptr) return -1;
  auto* l = static_cast<ElsData*>(layer);
  if (isVectorOrText(l->kind)) return -1;
  void* raster = l->dataObject;
  bool direct = raster != nullptr;
  bool asViewed = false;
  if (direct && header != nullptr) {
    const RastHeaderInfo& i = header->info;
    if (i.xResolution != i.yResolution && HEL_TestAttrib(formatId, dataType, kAttrAspect) == 0) {
      direct = false;
      asViewed = true;
    }
    if (display != nullptr && display->dspRotation != 0 && HEL_TestAttrib(formatId, dataType, kAttrRotation) == 0)
      direct = false;
    if (display != nullptr && display->dspInvert == 1) direct = false;
    if (isBmp(formatId) && dataType == static_cast<int32_t>(T::RawMsb)) dataType = static_cast<int32_t>(T::WindowsBitmap);
  }
  const SaveArgs a{file, header, map, formatId, dataType, progress, display, rasterSlot, headerSlot, page, chainLink};
  if (direct) return Saver(a).run(raster, nullptr, nullptr, true, false);
  // Through a temporary view of the layer in a utility window.
  MergeDocwinData* util = TSL_UtilInfoAlloc();
  if (util == nullptr) return -1;
  if (void* active = COM_GetActiveDocwin()) {
    if (const auto* gui = tarvex::tslGet<PROP_WINDOW_REF>(active)) util->guiRef = *gui;
  }
  int32_t result = -1;
  if (DOC_NewView(util, layer) != nullptr) {
    TSL_SetViewProperty(util, layer, VPROP_SHOWN, 1);
    if (display != nullptr) TSL_SetViewProperty(util, layer, VPROP_DISPLAY_COPY, reinterpret_cast<intptr_t>(display));
    result = Saver(a).run(nullptr, util, layer, false, asViewed);
  }
  OBJ_DestroyObject(util);
  return result;
}

}  // extern "C"
