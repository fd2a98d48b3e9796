/* Merging and rasterising a page as a document window shows it: the
 * page-utility record gets its own view of the page, its display block is
 * set up for the merge, the pipeline renders the page into one raster and
 * that raster becomes a new raster layer, the record's source layer. Also
 * the preview file of a page. */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages_internal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::obj::pages {
namespace {

// A bit in a layer's permissions. mergePage hides each layer that lacks it in the record's view,
// so such a layer is left out of the merged raster.
constexpr uint32_t kPermMergeable = 0x40000;
// Mode value for which mergePage keeps the view, rotation and mirror copied from the window, and
// buildResultLayer starts from an empty header instead of copying the shown raster's.
constexpr int32_t kCroppingMerge = 4;
constexpr int32_t kMergeDisplayMode = 0x4000;
constexpr int32_t kLargestResolution = 100000;
// Wider merges than these (bilevel, 8-bit) are made a quarter turned.
constexpr int64_t kWidestBilevel = 64000;
constexpr int64_t kWidestGrey = 10000;
constexpr int32_t kUiOverwrite = 26;

// The rotation and mirror that undo a layer's map rotation code.
struct Undo {
  int32_t rotation;
  int32_t mirror;
};
// Indexed by rotation code 0 to 7. Codes 0 to 3 are plain quarter turns, undone by the rest of the
// full circle: code 1 needs 3 more. Codes 4 to 7 include a mirror, and a mirrored turn is its own
// inverse, so code 5 is undone by rotation 1 with mirror 1.
constexpr Undo kUndoRotation[8] = {{0, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};

template <size_t N>
void copyField(char (&field)[N], const char* text) {
  // At most N - 1 characters are taken and the rest is zeroed, so the field always ends in a null
  // and keeps no bytes of its former text. With N of 4, "abcdef" is stored as "abc".
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

// Zero must be refused because TSL_PageRaster divides by the vertical resolution.
bool validResolution(int32_t r) { return r > 0 && r <= kLargestResolution; }

// The record itself stands as the window in this lookup, so what callers change is the record's
// display block and not the one of the window the user sees.
DisplayBlock* ownDisplay(MergeDocwinData* r) {
  return tarvex::docViewGet<VPROP_DISPLAY>(r, r->page);
}

// The record's own view of the page, its display block a copy of the
// window's, and the elements prepared for drawing.
bool prepareOwnView(MergeDocwinData* r, int32_t mode, const MplRect* display) {
  // A view left from an earlier utility on the same record is used again; one is made only when
  // there is none.
  if (DOC_GetView(r, r->page) == nullptr && DOC_NewView(r, r->page) == nullptr) return false;
  DOC_SetViewProperty(r, r->page, VPROP_DISPLAY_COPY, DOC_GetViewProperty(r->window, r->page, VPROP_DISPLAY));
  PageViewData* pv = asPageView(r->view);
  // The page's extent as its layers are now: a utility that replaced the
  // base raster (a resize, a crop) left the window's extent of the page as
  // it was before, and the next utility would render the old page's size.
  if (display == nullptr && pv != nullptr) VDS_SetMer(r->page, r->view);
  // A rectangle from the caller wins, then the page extent of the view, and a zero rectangle
  // serves when there is neither.
  MplRect extent = display != nullptr ? *display : pv != nullptr ? pv->display.dspExtent : MplRect{};
  MplRect pageRect{};
  if (COM_NewPrepElems(r->window, r, r->page, &extent, &pageRect, mode) != 0) return false;
  // Set after the elements are prepared. In mergePage this view lasts only for a cropping merge;
  // the other modes replace it with the whole extent.
  if (display != nullptr) {
    if (DisplayBlock* dsp = ownDisplay(r)) dsp->dspView = *display;
  }
  return true;
}

// Scale-to-grey off for the merge; a colour hint below 256 then means bilevel.
void noScaleToGrey(MergeDocwinData* r, DisplayBlock* dsp) {
  if (dsp->dspScaleToGrey == 0) return;
  dsp->dspScaleToGrey = 0;
  // mergePage and TSL_PageRaster pick the depth from this hint after the call, 8 bits when it is
  // above 2. A hint of 16 therefore gives a one-bit merge if scale-to-grey was on, but an 8-bit
  // one if it was already off. The record keeps the changed hint.
  if (r->colourHint < 256) r->colourHint = 2;
}

// The mask keeps the code within the eight entries of kUndoRotation. A layer without a map counts
// as code 0, for which there is nothing to undo.
int32_t mapRotationCode(void* window, void* layer) {
  const auto* map = tarvex::docViewGet<VPROP_MAP>(window, layer);
  return map != nullptr ? (MPL_GetRotation(map) & 7) : 0;
}

// Measures the view with the settings the block has now, so scale, rotation and view must be set
// before the call. Both corners belong to the rectangle: x0 of 0 and x1 of 9 make a width of 10.
// The 64-bit sums keep far corners from overflowing.
void displaySize(const DisplayBlock* dsp, int64_t* width, int64_t* height) {
  MplRect disp{};
  MPL_PAGEtoDISP_Info(&dsp->dspView, &disp, dsp);
  *width = static_cast<int64_t>(disp.x1) - disp.x0 + 1;
  *height = static_cast<int64_t>(disp.y1) - disp.y0 + 1;
}

// The file of a result that replaces the page's base raster: the base
// raster's, else the active layer's under the output raster extension.
void takeOverFile(MergeDocwinData* r, ElsData* layer) {
  PageViewData* pv = asPageView(r->view);
  if (pv == nullptr) return;
  // With a base raster the result takes its name, directory and volume unchanged, and the
  // extension step below is not reached.
  if (ElsData* base = asLayer(pv->rasterRefLayer)) {
    copyField(layer->file.fileName, base->file.fileName);
    copyField(layer->file.directory, base->file.directory);
    layer->file.volume = base->file.volume;
    return;
  }
  ElsData* active = asLayer(pv->vectorRefLayer);
  if (active == nullptr) return;
  copyField(layer->file.fileName, active->file.fileName);
  copyField(layer->file.directory, active->file.directory);
  layer->file.volume = active->file.volume;
  const FilePrefs* files = filePrefs();
  if (files == nullptr) return;
  const RasterEntry* entry = files->rasterFormats;
  // The guard ends the walk after 1000 entries, even if the chain loops.
  for (int guard = 0; entry != nullptr && guard < 1000 && entry->index != files->outputRasterFormat; ++guard)
    entry = entry->next;
  // The guard can also stop the walk on an entry of another format, so the index is tested again.
  if (entry == nullptr || entry->index != files->outputRasterFormat) return;
  char* name = layer->file.fileName;
  char* dot = std::strrchr(name, '.');
  // A name without a dot is all stem, so the extension is added to it. With the extension "tif",
  // both "plan" and "plan.abc" become "plan.tif".
  const size_t stem = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  const size_t ext = strnlen(entry->extension, sizeof entry->extension);
  // Room is needed for the stem, the dot, the extension and the closing null. A name that would
  // not fit stays as it was copied.
  if (stem + 1 + ext >= sizeof layer->file.fileName) return;
  name[stem] = '.';
  std::memcpy(name + stem + 1, entry->extension, ext);
  name[stem + 1 + ext] = '\0';
}

// Display block, map and extent of one of the layer's views from its header.
void placeFromHeader(void* window, ElsData* layer, const RastHeaderInfo& info) {
  auto* display = tarvex::docViewGet<VPROP_DISPLAY>(window, layer);
  auto* map = tarvex::docViewGet<VPROP_MAP>(window, layer);
  if (display == nullptr || map == nullptr) return;
  // The header goes into the display block first, because the map is then built from that block's
  // rotation and mirror.
  HEL_HdrToElem(layer->rasterHeader, display);
  MPL_SetElemMap(info.xResolution, info.yResolution, display->dspRotation, display->dspMirror, map);
  MPL_SetCOMPloc(0, 0, info.width, info.height, map);
  MplRect mer{};
  MPL_GetMER(&mer, map);
  // Only the call without a window updates the layer's own extent. Mer takes both x values before
  // the y values, unlike the corner order of MplRect.
  if (window == nullptr) layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
}

}  // namespace

// A failed count reads as 0, which the utilities here refuse just like an empty page.
int32_t layerCount(void* page) {
  int32_t n = 0;
  return TSL_PageCountLayers(&n, page) == 0 ? n : 0;
}

// Either setting alone is enough, so code that must not overwrite has to turn off both, as
// TSL_CreatePreviewFile does.
bool overwriteWanted() {
  const SystemPrefs* prefs = systemPrefs();
  return (prefs != nullptr && prefs->overwriteRaster != 0) || CFG_UIconfigured(kUiOverwrite) != 0;
}

// The layer handed back is the last one found, so it is the sole shown raster only when the count
// is 1; with none it is null. Visibility is read from the record's view, so layers that mergePage
// has hidden there do not count.
int32_t shownRasters(MergeDocwinData* r, ElsData** only) {
  int32_t n = 0;
  *only = nullptr;
  for (void* c = OBJ_GetFirstChild(r->page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr || (l->kind != DOC_LAYER_RASTER && l->kind != DOC_LAYER_RASTER2)) continue;
    if (DOC_GetViewProperty(r, l, VPROP_SHOWN) == 0) continue;
    ++n;
    *only = l;
  }
  return n;
}

// On success the new layer holds the raster and becomes the record's source layer. On failure the
// raster still belongs to the caller, who must free it. The colour table is copied, so the caller
// frees its own in both cases.
bool buildResultLayer(MergeDocwinData* r, void* raster, const ColourTable* colours) {
  if (raster == nullptr) return false;
  char name[81] = {};
  tsl_NextResultName(name);
  FileSpec spec{};
  if (const FilePrefs* files = filePrefs()) copyField(spec.directory, files->documentDir);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer(name, &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 3, 0));
  if (layer == nullptr) return false;
  if (overwriteWanted()) takeOverFile(r, layer);
  RastHeaderObject* header = HEL_AllocateHeader();
  ElsData* only = nullptr;
  bool ok = header != nullptr;
  // When exactly one raster is shown, its header is the starting point, so fields not set below
  // carry over to the result. A copy that fails makes the whole build fail.
  if (ok && r->mode != kCroppingMerge && r->page != nullptr && shownRasters(r, &only) == 1 &&
      only->rasterHeader != nullptr)
    ok = HEL_CopyHeader(only->rasterHeader, header, HEL_QueryUsefulInfo(only->rasterHeader) != nullptr
                                                         ? HEL_QueryUsefulInfo(only->rasterHeader)->formatId
                                                         : 0) == 0;
  RastHeaderInfo* info = ok ? HEL_QueryUsefulInfo(header) : nullptr;
  if (info == nullptr) {
    HEL_FreeHeader(header);
    OBJ_DestroyObject(layer);
    return false;
  }
  info->xResolution = r->xResolution;
  info->yResolution = r->yResolution;
  // The raster's real size replaces whatever a copied header said, and the padded sizes are set
  // equal to it.
  info->width = info->paddedWidth = RSL_GetWidth(raster);
  info->height = info->paddedLength = RSL_GetLength(raster);
  if (colours != nullptr) {
    // The copy is made before the old palette is freed, so the header keeps its former palette if
    // copying fails.
    if (ColourTable* copy = QEL_CLOR_Copy(colours)) {
      QEL_CLOR_Free(info->palette);
      info->palette = copy;
    }
  }
  // A rotation of -1 leaves the rotation and mirror of the header as they are. mergePage uses it
  // when it has undone the turn of a single raster: the pixels are back in stored order and the
  // copied header still describes how to show them.
  if (r->rotation != -1) {
    int32_t degrees = 0;
    int32_t mirror = 0;
    MPL_MPLRotToDeg(r->rotation, &degrees, &mirror);
    info->rotation = degrees;
    info->mirror = mirror;
  }
  layer->rasterHeader = header;
  layer->dataObject = raster;
  layer->loaded = 1;
  layer->file.referenceKind = DOC_REF_LOADED;
  // Layer and header each get a palette of their own, so freeing one leaves the other valid.
  if (info->palette != nullptr) {
    QEL_CLOR_Free(layer->palette);
    layer->palette = QEL_CLOR_Copy(info->palette);
  }
  // The call without a window sets the layer's extent; the loop below then places the layer in
  // each window that DOC_GetDocwins lists for the current page.
  placeFromHeader(nullptr, layer, *info);
  if (r->window != nullptr) {
    if (void* page = static_cast<DocwinData*>(r->window)->currentPage;
        page != nullptr && classOf(r->window) == OBJCLASS_DOCWIN) {
      void* windows = DOC_GetDocwins(page);
      const uint16_t count = OBJ_ListGetCount(windows);
      for (uint16_t i = 0; i < count; ++i) placeFromHeader(OBJ_ListGetObject(windows, i), layer, *info);
      // Destroys the list alone. OBJ_DestroyListAndObjects would destroy the windows in it as
      // well.
      OBJ_DestroyObject(windows);
    }
  }
  ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
  // The former source goes only after the new layer is complete, so a failed build leaves the
  // record with the source it had. Without the release flag the old layer is not destroyed here.
  if (r->sourceLayer != nullptr && r->release != 0) OBJ_DestroyObject(r->sourceLayer);
  r->sourceLayer = layer;
  return true;
}

int32_t mergePage(MergeDocwinData* r, int32_t mode, const MplRect* display) {
  if (r == nullptr || r->view == nullptr || r->page == nullptr || layerCount(r->page) == 0) return -1;
  if (!validResolution(r->xResolution)) return -1;
  if (!prepareOwnView(r, mode, display)) return -1;
  DisplayBlock* dsp = ownDisplay(r);
  if (dsp == nullptr) return -1;
  // Hiding is done in the record's own view, so the window goes on showing these layers. It must
  // come before shownRasters is asked below.
  for (void* c = OBJ_GetFirstChild(r->page); c != nullptr; c = OBJ_GetNextSibling(c))
    if (ElsData* l = asLayer(c); l != nullptr && (l->permissions & kPermMergeable) == 0)
      DOC_SetViewProperty(r, l, VPROP_SHOWN, 0);
  const auto* firstMap =
      tarvex::docViewGet<VPROP_MAP>(r, OBJ_GetFirstChild(r->page));
  const int32_t pageResolution = firstMap != nullptr && firstMap->pageResolution > 0 ? firstMap->pageResolution : 1200;
  dsp->dspInvert = 0;
  // Output dots per page unit: a resolution of 300 on a page of 1200 gives 0.25.
  dsp->dspScale = static_cast<float>(r->xResolution) / static_cast<float>(pageResolution);
  dsp->dspAspect = 1.0f;
  dsp->dspZoomMode = 2;
  dsp->dspDisplayMode = kMergeDisplayMode;
  dsp->dspMergeValue1 = r->mergeValue1;
  dsp->dspMergeValue2 = r->mergeValue2;
  // This may lower the colour hint, so it has to run before the depth is chosen from it.
  noScaleToGrey(r, dsp);
  const int32_t bits = r->colourHint > 2 ? 8 : 1;
  if (mode == kCroppingMerge) {
    r->rotation = 0;
  } else {
    dsp->dspView = dsp->dspExtent;
    dsp->dspRotation = 0;
    dsp->dspMirror = 0;
    dsp->dspSample = 100;
    dsp->dspShowEraseOutlines = dsp->dspShowPasteOutlines = dsp->dspShowAnnotations = 0;
    dsp->dspShowHotspots = 1;
    dsp->dspHairlines = dsp->dspWireframes = dsp->dspMonochrome = 0;
    r->rotation = -1;
    ElsData* only = nullptr;
    const int32_t flag = r->processControl != nullptr ? r->processControl->flag : 0;
    // A lone raster with no process flag is rendered with its map rotation undone, and the
    // record's rotation stays -1 so that the copied header keeps describing the turn. With several
    // rasters, none, or a flag set, the page is rendered as it stands and the rotation is 0.
    if (shownRasters(r, &only) == 1 && flag == 0) {
      const Undo& undo = kUndoRotation[mapRotationCode(r, only)];
      dsp->dspRotation = undo.rotation;
      dsp->dspMirror = undo.mirror;
    } else {
      r->rotation = 0;
    }
  }
  int64_t width = 0;
  int64_t height = 0;
  displaySize(dsp, &width, &height);
  // Only a result wider than it is high is turned, as turning a higher one would make it wider
  // still. At 8 bits, 12000 by 8000 is turned and 12000 by 15000 is not; at one bit neither is.
  // The rotation stored in the record replaces the 0 or -1 set above and goes into the result's
  // header.
  if (width > (bits == 1 ? kWidestBilevel : kWidestGrey) && height < width) {
    dsp->dspRotation = MPL_RotSub(dsp->dspRotation, 1);
    r->rotation = MPL_RotAdd(dsp->dspRotation, 2);
  }
  int32_t lines = 0;
  uint16_t pixels = 0;
  ColourTable* colours = nullptr;
  void* raster = PIL_Merge(r, r->page, &lines, &pixels, MSG_MERGING, &r->error, bits, &colours);
  if (raster == nullptr) {
    // A colour table may have been handed out even though no raster was, so it is freed here too.
    QEL_CLOR_Free(colours);
    return -1;
  }
  // Rasters of the older layout carry no resolution; nothing makes them.
  r->yResolution = r->xResolution;
  const bool built = buildResultLayer(r, raster, colours);
  QEL_CLOR_Free(colours);
  if (!built) {
    RSL_FreeRast(raster);
    return -1;
  }
  return 0;
}

}  // namespace tarvex::obj::pages

extern "C" {

TARVEX_API int32_t TSL_PageMerge(MergeDocwinData* record) {
  using namespace tarvex::obj;
  if (record == nullptr || classOf(record) != OBJCLASS_MERGE_DOCWIN) return -1;
  // Any mode other than 4 is treated as 1, and no rectangle is given, so the extent comes from the
  // page.
  return pages::mergePage(record, record->mode == 4 ? 4 : 1, nullptr);
}

TARVEX_API int32_t TSL_PageRaster(MergeDocwinData* record) {
  using namespace tarvex::obj;
  using namespace tarvex::obj::pages;
  if (record == nullptr || classOf(record) != OBJCLASS_MERGE_DOCWIN) return -1;
  if (record->view == nullptr || record->page == nullptr || layerCount(record->page) == 0) return -1;
  if (!validResolution(record->xResolution) || !validResolution(record->yResolution)) return -1;
  if (!prepareOwnView(record, 1, nullptr)) return -1;
  DisplayBlock* dsp = ownDisplay(record);
  ElsData* base = asLayer(asPageView(record->view) != nullptr ? asPageView(record->view)->rasterRefLayer : nullptr);
  const auto* map = base != nullptr ? tarvex::docViewGet<VPROP_MAP>(record, base)
                                    : nullptr;
  if (dsp == nullptr) return -1;
  // The base raster's map gives the page resolution here, where mergePage asks the first child of
  // the page. Without a usable value both take 1200.
  const int32_t pageResolution = map != nullptr && map->pageResolution > 0 ? map->pageResolution : 1200;
  dsp->dspView = dsp->dspExtent;
  noScaleToGrey(record, dsp);
  dsp->dspInvert = record->invertValue;
  // The vertical resolution sets the scale and the aspect widens it to the horizontal one. With
  // 600 across, 300 down and a page of 1200, the scale is 0.25 and the aspect 2.
  double scale = static_cast<double>(record->yResolution) / pageResolution;
  double aspect = static_cast<double>(record->xResolution) / record->yResolution;
  // xScale multiplies the overall scale and yScale the aspect, so they are not separate factors
  // for the two axes. An xScale that is zero, negative or tiny, or either value not being finite,
  // leaves both results unchanged.
  if (record->xScale > 0.00001 && std::isfinite(record->xScale) && std::isfinite(record->yScale)) {
    scale *= record->xScale;
    aspect *= record->yScale;
  }
  dsp->dspScale = static_cast<float>(scale);
  dsp->dspAspect = static_cast<float>(aspect);
  dsp->dspZoomMode = 2;
  dsp->dspDisplayMode = kMergeDisplayMode;
  dsp->dspMirror = record->mirrorField;
  dsp->dspNegative = record->negativeValue;
  // Only the quarter turn is kept; the mirror comes from its own field.
  dsp->dspRotation = record->rotationField & 3;
  dsp->dspSample = 100;
  dsp->dspMergeValue1 = record->mergeValue1;
  dsp->dspMergeValue2 = record->mergeValue2;
  const int32_t bits = record->colourHint > 2 ? 8 : 1;
  int32_t lines = 0;
  uint16_t pixels = 0;
  ColourTable* colours = nullptr;
  void* raster = PIL_Merge(record, record->page, &lines, &pixels, MSG_RASTERISING, &record->error, bits, &colours);
  if (raster == nullptr) {
    QEL_CLOR_Free(colours);
    return -1;
  }
  const bool built = buildResultLayer(record, raster, colours);
  QEL_CLOR_Free(colours);
  if (!built) {
    RSL_FreeRast(raster);
    return -1;
  }
  return 0;
}

TARVEX_API int32_t TSL_CreatePreviewFile(MergeDocwinData* record, int32_t mode, int32_t format,
                                         const FileSpec* file) {
  using namespace tarvex::obj;
  using namespace tarvex::obj::pages;
  if (record == nullptr || classOf(record) != OBJCLASS_MERGE_DOCWIN || file == nullptr) return -1;
  if (record->view == nullptr || record->page == nullptr || layerCount(record->page) == 0) return -1;
  if (record->previewWidth == 0 || record->previewHeight == 0 || record->previewWidth > 65535 ||
      record->previewHeight > 65535)
    return -1;
  if (!prepareOwnView(record, mode, nullptr)) return -1;
  DisplayBlock* dsp = ownDisplay(record);
  if (dsp == nullptr) return -1;
  MplRect rect = dsp->dspExtent;
  const int64_t w = static_cast<int64_t>(rect.x1) - rect.x0 + 1;
  const int64_t h = static_cast<int64_t>(rect.y1) - rect.y0 + 1;
  if (w <= 0 || h <= 0) return -1;
  // The smaller ratio makes the whole page fit. A page of 8000 by 4000 in a preview of 400 by 400
  // has ratios 0.05 and 0.1; 0.05 gives 400 by 200, and the centring step fills up the height.
  const double scale = std::min(static_cast<double>(record->previewWidth) / static_cast<double>(w),
                                static_cast<double>(record->previewHeight) / static_cast<double>(h));
  // The scale used stays in the record after the call, in place of any xScale the caller had set.
  record->xScale = scale;
  dsp->dspView = rect;
  dsp->dspScale = static_cast<float>(scale);
  dsp->dspAspect = 1.0f;
  dsp->dspZoomMode = 2;
  dsp->dspDisplayMode = kMergeDisplayMode;
  dsp->dspInvert = record->invertValue;
  dsp->dspNegative = record->negativeValue;
  dsp->dspMirror = record->mirrorField;
  dsp->dspRotation = record->rotationField & 3;
  dsp->dspSample = 100;
  const int32_t bits = record->colourHint > 2 ? 8 : 1;
  int32_t lines = 0;
  uint16_t pixels = 0;
  ColourTable* colours = nullptr;
  void* raster = PIL_Merge(record, record->page, &lines, &pixels, MSG_RASTERISING, &record->error, bits, &colours);
  if (raster == nullptr) {
    QEL_CLOR_Free(colours);
    return -1;
  }
  if (RSL_GetWidth(raster) != static_cast<int32_t>(record->previewWidth) ||
      RSL_GetLength(raster) != static_cast<int32_t>(record->previewHeight)) {
    // Centred into a raster of the preview size.
    const int64_t dx = (static_cast<int64_t>(record->previewWidth) - RSL_GetWidth(raster)) / 2;
    const int64_t dy = (static_cast<int64_t>(record->previewHeight) - RSL_GetLength(raster)) / 2;
    // The rectangle is the preview area seen from the raster's own origin, x values first. For a
    // raster of 400 by 200 in 400 by 400, dx is 0 and dy is 100, giving x from 0 to 399 and y from
    // -100 to 299.
    const Mer offsets{static_cast<int32_t>(-dx), static_cast<int32_t>(record->previewWidth - 1 - dx),
                      static_cast<int32_t>(-dy), static_cast<int32_t>(record->previewHeight - 1 - dy)};
    uint32_t length = 0;
    uint16_t width = 0;
    int32_t cancel = 0;
    void* centred = PIL_RastProcess(0, raster, nullptr, 0.0f, 1, 0, &offsets, &length, &width, nullptr, &cancel);
    // The uncentred raster is finished with whether or not centring worked, so it is freed before
    // the result is tested.
    RSL_FreeRast(raster);
    raster = centred;
    if (raster == nullptr) {
      QEL_CLOR_Free(colours);
      return -1;
    }
  }
  // The preview is a file of its own, never the page's base raster.
  SystemPrefs* prefs = systemPrefs();
  // Both settings that overwriteWanted reads are saved and cleared, so that buildResultLayer does
  // not take over the page's file name. They are put back before the outcome is tested, so a
  // failed build restores them too.
  const int32_t savedOverwrite = prefs != nullptr ? prefs->overwriteRaster : 0;
  const int32_t savedSwitch = CFG_UIconfigured(26);
  if (prefs != nullptr) prefs->overwriteRaster = 0;
  CFG_UIsetConfigure(26, 0);
  const bool built = buildResultLayer(record, raster, colours);
  if (prefs != nullptr) prefs->overwriteRaster = savedOverwrite;
  CFG_UIsetConfigure(26, savedSwitch);
  QEL_CLOR_Free(colours);
  if (!built) {
    RSL_FreeRast(raster);
    return -1;
  }
  void* layer = record->sourceLayer;
  // The layer is taken out of the record because it is destroyed below, saved or not; the record
  // would otherwise keep a pointer to a dead layer.
  record->sourceLayer = nullptr;
  int32_t rc = -1;
  if (TSL_PrepareObjectForSave(layer, file, format, "", static_cast<uint16_t>(record->rotationField), nullptr) == 0 &&
      TSL_SaveObject(layer, 1, 0) == 0)
    rc = 0;
  OBJ_DestroyObject(layer);
  return rc;
}

}  // extern "C"
