/* Saving a page as one raster file: the page's base raster written as it is
 * when nothing else shows on the page and the file keeps it unchanged, else
 * every shown layer merged as the window shows it, the result then put on
 * the save-info record as a new raster layer. The file is written beside
 * its target and renamed over it only once complete. */
#include <cstring>

#include "../pages/pages_internal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex_properties.h"

namespace tarvex::obj::pages {
namespace {

// Writes one page to a raster file by one of two paths. The direct path hands the base layer's
// data to PIL_SaveRast. The merged path prepares a temporary view record and has
// PIL_SaveRastAsViewed render it. MergeSave::run() checks the request, gathers view, header and
// map, chooses the path and commits the file. It then either marks the base layer saved or puts a
// new layer on the save-info record. Whatever the save makes sits in MergeSave fields until handed
// over, so an early return needs no cleanup of its own.
constexpr int32_t kLargestResolution = 100000;
constexpr int32_t kMergeDisplayMode = 0x4000;
constexpr int32_t kPrepareAll = 1;
constexpr int32_t kPrepareRotated = 8;

// Copies at most N - 1 bytes and zeroes the rest, so the field is terminated and keeps no old
// bytes: "abc" in a field of 8 gives 3 bytes and 5 zeros. The text must not be null.
template <size_t N>
void copyField(char (&field)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

int32_t formatOf(RastHeaderObject* header) {
  const RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  return info != nullptr ? info->formatId : 0;
}

// Zero must be refused because prepareMerge divides by the vertical resolution.
bool validResolution(int32_t r) { return r > 0 && r <= kLargestResolution; }

// One save: what it made and must release, whatever way it ends.
struct MergeSave {
  SaveInfo* info = nullptr;
  PageViewData* view = nullptr;
  // Null when the page has no raster reference layer. Like info, view and map, it is borrowed and
  // not released here.
  ElsData* base = nullptr;
  const MapRecord* map = nullptr;
  // Working header for the output, owned here. It starts from the base layer's header, if there is
  // one, and carries the requested resolutions.
  RastHeaderObject* header = nullptr;
  MergeDocwinData* record = nullptr;
  // Raster handed back by the save call. It is freed here unless makeResultLayer passes it to a
  // layer and clears the field.
  void* written = nullptr;
  RastHeaderObject* writtenHeader = nullptr;

  ~MergeSave() {
    OBJ_DestroyObject(record);
    HEL_FreeHeader(header);
    if (written != nullptr) RSL_FreeRast(written);
    HEL_FreeHeader(writtenHeader);
  }

  // The page's own view for the merge, its elements prepared; its display
  // block set up to render the page at the file's resolution.
  DisplayBlock* prepareMerge(int32_t choice, const Mer* pageRect) {
    // Stored in the field at once, so each failure return below leaves the record to the
    // destructor.
    record = TSL_UtilInfoAlloc();
    if (record == nullptr) return nullptr;
    record->window = info->window;
    record->page = info->page;
    record->view = view;
    // The class is tested first because the cast to DocwinData is unchecked.
    if (void* active = COM_GetActiveDocwin(); active != nullptr && classOf(active) == OBJCLASS_DOCWIN)
      record->guiRef = static_cast<DocwinData*>(active)->guiRef;
    if (DOC_NewView(record, info->page) == nullptr) return nullptr;
    DOC_SetViewProperty(record, info->page, VPROP_DISPLAY_COPY, reinterpret_cast<intptr_t>(&view->display));
    if (COM_NewPrepElems(info->window, record, info->page, nullptr, nullptr, choice) != 0) return nullptr;
    auto* dsp = tarvex::docViewGet<VPROP_DISPLAY>(record, info->page);
    if (dsp == nullptr) return nullptr;
    // Only the rotated path passes a rectangle, the base layer's extent. Otherwise the extent left
    // by the preparation stands.
    if (pageRect != nullptr) dsp->dspExtent = MplRect{pageRect->xmin, pageRect->xmax, pageRect->ymin, pageRect->ymax};
    // Screen aids are switched off so that they don't end up in the file. Invert and negative are
    // taken from the window, since they belong to how the page is shown.
    dsp->dspDrawMark = 0;
    dsp->dspShowEraseOutlines = dsp->dspShowPasteOutlines = dsp->dspShowAnnotations = dsp->dspShowHotspots = 0;
    dsp->dspHairlines = dsp->dspWireframes = dsp->dspMonochrome = 0;
    dsp->dspInvert = view->display.dspInvert;
    dsp->dspNegative = view->display.dspNegative;
    dsp->dspSample = 100;
    // Scale is file dots per page dot: 600 against a map of 1200 gives 0.5. Aspect is horizontal
    // over vertical, so 300 by 600 also gives 0.5.
    const int32_t pageResolution = map != nullptr && map->pageResolution > 0 ? map->pageResolution : 1200;
    dsp->dspScale = static_cast<float>(info->yResolution) / static_cast<float>(pageResolution);
    dsp->dspAspect = static_cast<float>(info->xResolution) / static_cast<float>(info->yResolution);
    dsp->dspDisplayMode = kMergeDisplayMode;
    dsp->dspView = dsp->dspExtent;
    dsp->dspZoomMode = 2;
    dsp->dspAlign = 0;
    // The sum is taken in 64 bits because two large 32-bit coordinates could overflow. Corners 0
    // and 10199 give 5099.
    dsp->dspCentre = MplPoint{
        static_cast<int32_t>((static_cast<int64_t>(dsp->dspExtent.x0) + dsp->dspExtent.x1) / 2),
        static_cast<int32_t>((static_cast<int64_t>(dsp->dspExtent.y0) + dsp->dspExtent.y1) / 2)};
    // This comes after scale, aspect and view are set, because the conversion is handed the
    // display block itself. The corners are inclusive, hence the + 1: 0 to 5099 is 5100 dots wide.
    MPL_PAGEtoDISP_Info(&dsp->dspView, &dsp->dspClipRect, dsp);
    dsp->dspWidth = dsp->dspClipRect.x1 - dsp->dspClipRect.x0 + 1;
    dsp->dspHeight = dsp->dspClipRect.y1 - dsp->dspClipRect.y0 + 1;
    return dsp;
  }

  // The written file kept the base raster as it was.
  bool keepsBase() const {
    // Resolution is not compared, because the direct path is taken only when it is unchanged. A
    // missing header on either side counts as not kept.
    const RastHeaderInfo* a = HEL_QueryUsefulInfo(writtenHeader);
    const RastHeaderInfo* b = base != nullptr ? HEL_QueryUsefulInfo(base->rasterHeader) : nullptr;
    return a != nullptr && b != nullptr && a->formatId == b->formatId && a->dataType == b->dataType &&
           a->rotation == b->rotation && a->polarity == b->polarity && a->mirror == b->mirror;
  }

  // The written raster as a new layer on info.
  bool makeResultLayer() {
    const RastHeaderInfo* hinfo = HEL_QueryUsefulInfo(writtenHeader);
    if (hinfo == nullptr) return false;
    char id[COM_ID_SIZE] = {};
    if (info->fileName[0] != '\0') COM_MakeID(info->fileName, id);
    FileSpec spec{};
    copyField(spec.name, info->fileName);
    spec.volume = info->volume;
    if (info->directory[0] != '\0') copyField(spec.directory, info->directory);
    else if (const FilePrefs* files = filePrefs()) copyField(spec.directory, files->documentDir);
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer(id, &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 3, 0));
    if (layer == nullptr) return false;
    // FLR_PathCmp is nonzero for the same directory, so this holds when the save replaced the base
    // layer's own file. The new layer then keeps the base layer's name.
    if (base != nullptr && std::strcmp(base->file.fileName, spec.name) == 0 &&
        FLR_PathCmp(base->file.directory, spec.directory, base->file.volume, spec.volume) != 0)
      copyField(layer->name, base->name);
    // Ownership moves to the layer, and clearing the fields keeps the destructor from freeing what
    // it now holds. hinfo stays usable because the layer keeps the same header.
    layer->rasterHeader = writtenHeader;
    layer->dataObject = written;
    writtenHeader = nullptr;
    written = nullptr;
    layer->loaded = 1;
    layer->file.referenceKind = DOC_REF_LOADED;
    ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
    if (hinfo->palette != nullptr) {
      QEL_CLOR_Free(layer->palette);
      layer->palette = QEL_CLOR_Copy(hinfo->palette);
    }
    auto* display = tarvex::docViewGet<VPROP_DISPLAY>(nullptr, layer);
    auto* lmap = tarvex::docViewGet<VPROP_MAP>(nullptr, layer);
    if (display != nullptr && lmap != nullptr) {
      // The order matters: the header fills the display block, whose rotation and mirror go into
      // the map, and the extent is read only once the map is placed.
      HEL_HdrToElem(layer->rasterHeader, display);
      MPL_SetElemMap(hinfo->xResolution, hinfo->yResolution, display->dspRotation, display->dspMirror, lmap);
      MPL_SetCOMPloc(0, 0, hinfo->width, hinfo->height, lmap);
      MplRect mer{};
      MPL_GetMER(&mer, lmap);
      layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
    }
    // The earlier result is replaced only when the new layer is complete, so a failure above
    // leaves it in place. It is destroyed only if the record owns it.
    if (info->resultLayer != nullptr && info->release != 0) OBJ_DestroyObject(info->resultLayer);
    info->resultLayer = layer;
    return true;
  }

  // Returns 0 on success and -1 on any failure.
  int32_t run() {
    if (info->page == nullptr || info->window == nullptr || info->directory[0] == '\0' || info->fileName[0] == '\0')
      return -1;
    if (!validResolution(info->xResolution) || !validResolution(info->yResolution)) return -1;
    if (asNode(info->page) == nullptr || layerCount(info->page) == 0) return -1;
    view = asPageView(DOC_GetView(info->window, info->page));
    if (view == nullptr) return -1;
    header = HEL_AllocateHeader();
    if (header == nullptr) return -1;
    base = asLayer(view->rasterRefLayer);
    if (base != nullptr) {
      // The header of a base raster not read yet comes with its data.
      if (base->rasterHeader == nullptr) DOC_LoadAllData(base);
      if (base->rasterHeader != nullptr && HEL_CopyHeader(base->rasterHeader, header, formatOf(base->rasterHeader)) != 0)
        return -1;
      map = tarvex::docViewGet<VPROP_MAP>(info->window, base);
    } else {
      // Without a raster base, the map comes from the vector reference layer, or else from the
      // page's first child.
      void* active = view->vectorRefLayer != nullptr ? view->vectorRefLayer : OBJ_GetFirstChild(info->page);
      map = tarvex::docViewGet<VPROP_MAP>(info->window, active);
    }
    RastHeaderInfo* hinfo = HEL_QueryUsefulInfo(header);
    if (hinfo == nullptr) return -1;
    // Must be worked out before the next two lines overwrite the header's values. A base of 300
    // saved at 600 counts as changed and is merged.
    const bool resolutionChanged = hinfo->xResolution != info->xResolution || hinfo->yResolution != info->yResolution;
    hinfo->xResolution = info->xResolution;
    hinfo->yResolution = info->yResolution;

    bool direct = !resolutionChanged && tsl_PageLayerTest(info->page, nullptr) == 0;
    void* rasterData = nullptr;
    DisplayBlock* dsp = nullptr;
    if (direct) {
      if (base == nullptr) return -1;
      const int32_t code = map != nullptr ? MPL_GetRotation(map) : 0;
      int32_t degrees = 0;
      int32_t mirror = 0;
      MPL_MPLRotToDeg(code, &degrees, &mirror);
      const bool shownOtherwise = view->display.dspInvert != 0 || view->display.dspNegative != 0;
      // Inverted or negative display always forces a merge. Rotation or mirroring forces one only
      // if the format fails the attribute test, so a page turned 90 degrees stays direct when the
      // format passes.
      if ((HEL_TestAttrib(info->format, 0, 2) == 0 || shownOtherwise) &&
          (degrees != 0 || mirror != 0 || shownOtherwise)) {
        direct = false;
        dsp = prepareMerge(kPrepareRotated, &base->extent);
        if (dsp == nullptr) return -1;
      } else {
        // Only the header may have been read so far, so the data is loaded before either raster
        // property is asked for.
        if (DOC_LoadAllData(base) != 0) return -1;
        rasterData = tarvex::docGet<PROP_NRASTER_DATA>(base);
        if (rasterData == nullptr) rasterData = tarvex::docGet<PROP_RASTER_DATA>(base);
        if (rasterData == nullptr) return -1;
      }
    } else {
      dsp = prepareMerge(kPrepareAll, nullptr);
      if (dsp == nullptr) return -1;
    }

    FileSpec target{};
    copyField(target.name, info->fileName);
    copyField(target.directory, info->directory);
    target.volume = info->volume;
    ReplacingFile out(target);
    if (out.stream() == nullptr) return -1;
    const int32_t rc =
        direct ? PIL_SaveRast(rasterData, out.stream(), header, map, info->format, info->variant, 1, &view->display,
                              &written, &writtenHeader, -1, 0)
               : PIL_SaveRastAsViewed(record, info->page, out.stream(), header, map, info->format, info->variant, 1,
                                      dsp, &written, &writtenHeader, -1, 0);
    // A raster slot that hands back the layer's own raster gives nothing new.
    if (written == rasterData) written = nullptr;
    // All checks on the result come before the commit, so a failed save does not replace an
    // existing target.
    if (rc != 0 || written == nullptr || writtenHeader == nullptr) return -1;
    if (!out.commit()) return -1;
    // The base layer already matches the file, so it is marked saved and no result layer is made.
    // The destructor frees the raster handed back.
    if (direct && keepsBase()) {
      ACL_SetState(&base->file, ACL_STATE_SAVED, 0);
      return 0;
    }
    // The file is already in place here, so a -1 from this line concerns only the layer.
    return makeResultLayer() ? 0 : -1;
  }
};

}  // namespace
}  // namespace tarvex::obj::pages

extern "C" {

// The MergeSave lives on the stack, so its leftovers are released before the caller gets the
// result. The layer in info->resultLayer stays with the record.
TARVEX_API int32_t TSL_PageMergeSave(SaveInfo* info) {
  if (info == nullptr) return -1;
  tarvex::obj::pages::MergeSave save;
  save.info = info;
  return save.run();
}

}  // extern "C"
