// Print, FileNet and fax files: what a view shows of a page rendered into a
// raster file for an outside print, FileNet or fax service. A page that
// shows one raster layer, unturned and unmirrored, is read straight from
// that layer's raster; anything else is rendered by the merge stage. The
// print file is coded as the caller's header asks, the FileNet file in G4
// tiles, the fax page in one-dimensional G3 lines of 1728 pixels.
#include <algorithm>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_owner.h"
#include "view_render.h"
#include "tarvex_properties.h"

namespace {

constexpr char kSource[] = "pilfprt";
constexpr int32_t kRoutine = 2712;
constexpr int32_t kFaxWidth = 1728;
constexpr int32_t kFileNetTileLines = 64;
constexpr uint16_t kFileNetTileWidth = 1024;
constexpr int16_t kTilesPerMessage = 32;
constexpr int16_t kOneStream = 16;
// Properties of the object services.
constexpr int kLayerGuard = 100000;

using T = RasterDataType;
// The pipeline's own transition lines written as they come: a print file
// coding that no header format lists.
constexpr auto kTblLines = static_cast<T>(46);

using PipePtr = tarvex::Owner<PipeLine, ICL_ClosePipeLine>;
using MapPtr = tarvex::Owner<MapRecord, MPL_FreeMap>;

void logMessage(uint32_t msg, const char* text = nullptr) {
  MSG_LogMsg_Named(kRoutine, msg, reinterpret_cast<intptr_t>(text), 0, kSource, __LINE__);
}

bool isVectorKind(intptr_t kind) { return kind >= 2 && kind <= 8; }

void* firstLayerOf(void* page) {
  if (page == nullptr) return nullptr;
  return OBJ_GetClass(page) == OBJCLASS_LAYER ? page : OBJ_GetFirstChild(page);
}

const char* fileNameOf(void* layer) {
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return "";
  return static_cast<const ElsData*>(layer)->file.fileName;
}

// Where the lines come from and how many there are.
struct PrintSource {
  PipePtr pipe;
  DisplayBlock* display = nullptr;
  void* firstLayer = nullptr;
  bool merged = false;
  bool part = false;  // a single layer of which the page shows a part
  Mer rect{};         // that part in raster pixels
  uint32_t lines = 0;
  uint16_t width = 0;
};

// The merge stage renders the page as bilevel MSB lines made TBL lines.
int openMerged(void* owner, void* page, PrintSource& s, ColourTable** palette) {
  // The merge hands out a table of its own: the header's is released.
  if (palette != nullptr) {
    QEL_CLOR_Free(*palette);
    *palette = nullptr;
  }
  uint32_t form = 0;
  if (TRL_OpenMerge(owner, s.pipe.get(), page, &s.lines, &s.width, &form, 0, palette) != 0) return -1;
  if (TRL_OpenMSBtoTBL(s.pipe.get(), s.width) != 0) return -1;
  s.merged = true;
  s.rect = Mer{0, s.width - 1, 0, static_cast<int32_t>(s.lines) - 1};
  return 0;
}

// The one shown layer's own raster; the part the page shows of it when the
// page's first page rectangle is not the layer's extent.
int openSingle(void* owner, void* layer, PrintSource& s) {
  auto* els = static_cast<ElsData*>(layer);
  if (els->dataObject == nullptr) return -1;
  void* base = RSL_GetBaseRast(els->dataObject);
  if (base != nullptr && RSL_GetClass(base) != 0) {
    ELS_ReloadBase(layer);
    base = RSL_GetBaseRast(els->dataObject);
  }
  if (base == nullptr) return -1;
  const int32_t length = RSL_GetLength(base), width = RSL_GetWidth(base);
  if (length < 1 || width < 1 || width > 65535) return -1;
  int32_t area[4] = {0, width - 1, 0, length - 1};
  int32_t form = -1, lineCount = length;
  uint16_t readWidth = static_cast<uint16_t>(width);
  if (TRL_OpenRSLRead(s.pipe.get(), &form, area, &lineCount, &readWidth, 0, base) != 0 || form != TRL_FORM_TBL)
    return -1;
  // A raster stored with black as 0 prints the other way round, as the view
  // shows it (and as the merge stage renders it).
  if ((RSL_GetNegative(base) == 1) != (s.display->dspNegative != 0) && TRL_OpenNegate(s.pipe.get()) != 0) return -1;
  s.lines = static_cast<uint32_t>(length);
  s.width = static_cast<uint16_t>(width);
  s.rect = Mer{0, width - 1, 0, length - 1};
  const MplRect extent{els->extent.xmin, els->extent.xmax, els->extent.ymin, els->extent.ymax};
  const auto* map = tarvex::tslViewGet<VPROP_MAP>(owner, layer);
  if (map != nullptr && MPL_PageRectsEqual(&extent, &s.display->dspExtent) == 0) {
    MplRect work{}, comp{};
    MPL_PAGEtoWORK(&s.display->dspExtent, &work, map);
    MPL_WORKtoCOMPneg(&work, &comp, map);
    s.rect = Mer{comp.x0, comp.x1, comp.y0, comp.y1};
    s.part = true;
  }
  return 0;
}

// The source part of every print file: the page's display block, a
// pipeline, and the merged page or the single layer. 0 or -1.
int openSource(void* owner, void* page, bool mayReadLayer, PrintSource& s, ColourTable** palette) {
  s.display = tarvex::tslViewGet<VPROP_DISPLAY>(owner, page);
  s.firstLayer = firstLayerOf(page);
  s.pipe.reset(ICL_OpenPipeLine());
  if (!s.pipe) {
    logMessage(MSG_PIPE_BUILD_FAILED);
    return -1;
  }
  if (s.display == nullptr) return -1;
  void* single = nullptr;
  if (mayReadLayer && pil_PrintNeedsMerge(owner, page, s.display, &single) == 0 && single != nullptr)
    return openSingle(owner, single, s);
  return openMerged(owner, page, s, palette);
}

void setAbortSlot(int32_t* slot, int32_t value) {
  if (slot != nullptr) *slot = value;
}

// The coding stages of a print file's data type.
struct PrintCoding {
  T type;
  int (*open)(PipeLine* pipe, int32_t lines, uint16_t width);
};

constexpr PrintCoding kPrintCodings[] = {
    {T::G4MonoMsb,
     [](PipeLine* p, int32_t lines, uint16_t width) {
       return TRL_OpenTBLtoGR4(p, lines, width, lines, width, kOneStream) | TRL_OpenFlipBits(p, 0);
     }},
    {T::Pcx,
     [](PipeLine* p, int32_t, uint16_t width) {
       // PCX rows of one bit a pixel are whole 16-bit words (the header's
       // bytes per line); the encoder takes them in pixels.
       const auto rowPixels = static_cast<uint16_t>(std::min<int32_t>((width + 15) / 16 * 16, 65520));
       return TRL_OpenNegate(p) | TRL_OpenTBLtoMSB(p, width) | TRL_OpenMSBtoPCX(p, rowPixels, 1);
     }},
    {T::G3Msb, [](PipeLine* p, int32_t lines, uint16_t width) { return TRL_OpenTBLtoGR3(p, lines, width, 1, 1, 1); }},
    {T::Ccrf,
     [](PipeLine* p, int32_t, uint16_t width) { return TRL_OpenTBLtoMSB(p, width) | TRL_OpenMSBtoCCRF(p, width); }},
    {kTblLines, [](PipeLine*, int32_t, uint16_t) { return 0; }},
};

const PrintCoding* printCodingOf(int32_t type) {
  for (const PrintCoding& c : kPrintCodings)
    if (static_cast<int32_t>(c.type) == type) return &c;
  return nullptr;
}

// The progress display counting the lines, titled with the page's first
// layer; the abort slot starts cleared.
int openProgress(PrintSource& s, int32_t* abortSlot, intptr_t progress) {
  setAbortSlot(abortSlot, 0);
  return TRL_OpenUpdateBox2(s.pipe.get(), MSG_PROGRESS_PRINTING, static_cast<int32_t>(s.lines), 1, abortSlot,
                            fileNameOf(s.firstLayer), progress);
}

int32_t runPipe(PrintSource& s) {
  if (ICL_PoolCopy(s.pipe.get()) != 0) {
    logMessage(MSG_PIPE_FAILED);
    return -1;
  }
  return 0;
}

int32_t finalStatus(const int32_t* abortSlot) { return abortSlot != nullptr && *abortSlot == 1 ? -1 : 0; }

// The display block's scale and aspect, put back on every return.
struct ScaleKeeper {
  DisplayBlock* d;
  float scale, aspect;
  explicit ScaleKeeper(DisplayBlock* block)
      : d(block), scale(block != nullptr ? block->dspScale : 1.0f), aspect(block != nullptr ? block->dspAspect : 1.0f) {}
  ~ScaleKeeper() {
    if (d != nullptr) {
      d->dspScale = scale;
      d->dspAspect = aspect;
    }
  }
};

}  // namespace

extern "C" {

TARVEX_API int32_t pil_PrintNeedsMerge(void* owner, void* page, const DisplayBlock* display, void** single) {
  if (display != nullptr && (display->dspRotation != 0 || display->dspMirror != 0)) return 1;
  if (tarvex::pil::bannerLayer(owner) != nullptr) return 1;
  void* shownLayer = nullptr;
  int32_t shown = 0;
  int guard = 0;
  for (void* l = firstLayerOf(page); l != nullptr && guard < kLayerGuard; ++guard) {
    if (OBJ_GetClass(l) == OBJCLASS_LAYER && TSL_GetViewProperty(owner, l, VPROP_SHOWN) == 1) {
      if (isVectorKind(TSL_GetProperty(l, PROP_KIND))) return 1;
      if (++shown > 1) return 1;
      shownLayer = l;
    }
    if (l == page) break;
    l = OBJ_GetNextSibling(l);
  }
  if (shownLayer != nullptr && single != nullptr) *single = shownLayer;
  return 0;
}

TARVEX_API int32_t PIL_TarvexPrint(void* owner, Stream* stream, RastHeaderObject* header, void* page,
                                   int32_t* abortSlot, intptr_t progress) {
  if (stream == nullptr || header == nullptr || page == nullptr) return -1;
  PrintSource s;
  if (openSource(owner, page, true, s, &header->info.palette) != 0) return -1;
  RastHeaderInfo& info = header->info;
  if (s.merged) {
    const float aspect = s.display->dspAspect;
    if (aspect > 0.0f) info.yResolution = static_cast<int32_t>(info.xResolution / aspect);
  } else if (s.part) {
    if (TRL_OpenClip(s.pipe.get(), &s.rect, s.lines, s.width, &s.lines, &s.width) != 0) return -1;
  }
  if (openProgress(s, abortSlot, progress) != 0) return -1;
  info.paddedLength = info.height = static_cast<int32_t>(s.lines);
  info.paddedWidth = info.width = s.width;
  const int32_t type = info.dataType;
  const PrintCoding* coding = printCodingOf(type);
  if (coding == nullptr) return -1;
  if (coding->open(s.pipe.get(), static_cast<int32_t>(s.lines), s.width) != 0 ||
      TRL_OpenWriteDisk(s.pipe.get(), stream) != 0) {
    logMessage(MSG_STAGE_START_FAILED, "Print");
    return -1;
  }
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (start < 0) return -1;
  RastHeaderObject* prepared = pil_SaveCopyHeader(header, info.formatId);
  if (prepared == nullptr) return -1;
  // No format lists the pipeline's own line form among its codings: its
  // header takes the type all the same, and the lines follow it.
  if (HEL_SetHeaderData(prepared, type) != 0 && coding->type != kTblLines) {
    HEL_FreeHeader(prepared);
    return -1;
  }
  if (pil_SaveWriteHeader(prepared, stream) != 0) return -1;  // the header is freed
  if (runPipe(s) != 0) {
    HEL_FreeHeader(prepared);
    return -1;
  }
  const int32_t finished = pil_SaveFinishHeader(prepared, stream, start, 0);
  HEL_FreeHeader(prepared);
  if (finished != 0) return -1;
  return finalStatus(abortSlot);
}

TARVEX_API int32_t PIL_FileNetPrint(void* owner, Stream* stream, RastHeaderObject* header, void* page,
                                    int32_t* abortSlot, intptr_t progress) {
  if (stream == nullptr || header == nullptr || page == nullptr) return -1;
  RastHeaderInfo& info = header->info;
  PrintSource s;
  if (openSource(owner, page, true, s, &info.palette) != 0) return -1;
  Mer r{0, s.width - 1, 0, static_cast<int32_t>(s.lines) - 1};
  if (s.part) r = Mer{s.rect.xmin, s.rect.xmax - 1, s.rect.ymin, s.rect.ymax - 1};
  // FileNet tiles want an even number of lines and whole 16-pixel words:
  // the added pixels are white.
  if ((int64_t{r.ymax} - r.ymin + 1) % 2 != 0) ++r.ymax;
  const int64_t w = int64_t{r.xmax} - r.xmin + 1;
  r.xmax = static_cast<int32_t>(r.xmin + (w + 15) / 16 * 16 - 1);
  if (TRL_OpenClip(s.pipe.get(), &r, s.lines, s.width, &s.lines, &s.width) != 0) return -1;
  // The file holds the padded image: its size is the padded size, and its
  // tiles are laid out for that size before the writer writes the header.
  info.paddedLength = info.height = static_cast<int32_t>(s.lines);
  info.paddedWidth = info.width = s.width;
  if (HEL_SetHeaderData(header, static_cast<int32_t>(T::FileNetTiled)) != 0) return -1;
  if (openProgress(s, abortSlot, progress) != 0) return -1;
  if (TRL_OpenTBLtoGR4(s.pipe.get(), static_cast<int32_t>(s.lines), s.width, kFileNetTileLines, kFileNetTileWidth,
                       kTilesPerMessage) != 0 ||
      TRL_OpenFileNetWrite(s.pipe.get(), stream, header, kFileNetTileLines) != 0) {
    logMessage(MSG_STAGE_START_FAILED, "FN Print");
    return -1;
  }
  if (runPipe(s) != 0) return -1;
  return finalStatus(abortSlot);
}

TARVEX_API int32_t PIL_TarvexFax(void* owner, Stream* stream, RastHeaderObject* header, void* page,
                                 int32_t* abortSlot, intptr_t progress) {
  if (stream == nullptr || header == nullptr || page == nullptr) return -1;
  auto* display = tarvex::tslViewGet<VPROP_DISPLAY>(owner, page);
  if (display == nullptr) return -1;
  ScaleKeeper keep(display);
  RastHeaderInfo& info = header->info;
  // A fax page is merged at square pixels of the finer density.
  const float aspect = display->dspAspect;
  if (aspect != 1.0f && aspect > 0.0f) {
    display->dspAspect = 1.0f;
    display->dspScale = aspect > 1.0f ? display->dspScale * aspect : display->dspScale / aspect;
  }
  PrintSource s;
  if (openSource(owner, page, false, s, &info.palette) != 0) return -1;
  MapPtr back;
  if (aspect != 1.0f && aspect > 0.0f) {
    int32_t width = s.width, lines = static_cast<int32_t>(s.lines);
    back.reset(tarvex::pil::scaleBackMap(owner, s.firstLayer, aspect, &width, &lines));
    if (!back || width < 1 || width > 65535 || lines < 1) return -1;
    const Mer merged{0, s.width - 1, 0, static_cast<int32_t>(s.lines) - 1};
    const Mer shown{0, width - 1, 0, lines - 1};
    if (TRL_OpenScaleTT(s.pipe.get(), &merged, &shown, back.get(), display->dspSample, display->dspNegative) != 0)
      return -1;
    s.width = static_cast<uint16_t>(width);
    s.lines = static_cast<uint32_t>(lines);
  }
  if (openProgress(s, abortSlot, progress) != 0) return -1;
  if (s.width != kFaxWidth) {
    const Mer line{0, kFaxWidth - 1, 0, static_cast<int32_t>(s.lines) - 1};
    if (TRL_OpenClip(s.pipe.get(), &line, s.lines, s.width, &s.lines, &s.width) != 0) return -1;
  }
  info.paddedLength = static_cast<int32_t>(s.lines);
  info.paddedWidth = s.width;
  if (TRL_OpenTBLtoGR3(s.pipe.get(), static_cast<int32_t>(s.lines), s.width, 1, 1, 1) != 0 ||
      TRL_OpenWriteDisk(s.pipe.get(), stream) != 0) {
    logMessage(MSG_STAGE_START_FAILED, "Fax");
    return -1;
  }
  if (HEL_WriteHeader(header, stream) != 0) return -1;
  if (runPipe(s) != 0) return -1;
  return finalStatus(abortSlot);
}

}  // extern "C"
