/* Raster resolution changes and layer information for clients: the page
 * raster of a window resampled by the view library (which may replace the
 * window, so the active window's id is answered), the description of a
 * layer, a layer moved against another layer of its page, and texts of the
 * message table. */
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Serves four layer and raster commands, each in two forms: a binary request block and an argument
// list answered as text. Both forms decode their input, turn ids into objects and hand over to a
// shared worker in the anonymous namespace, so a change to a worker reaches both. The workers
// convert coordinates through the map records that layerMap finds, and those are live records:
// moving a raster layer rewrites them in place. Layer descriptions pass through one LayerInfo,
// filled by kind and then laid out separately by each form.
constexpr int32_t kNoLayer = -45;
// Request block offsets.
// Longest format name of a raster header.
constexpr int32_t kFormatNameSize = 99;
// Text fields of the request block's description.
constexpr size_t kSecondName = 85, kFormatName = 185, kFileName = 285, kFieldSize = 100;

// A layer's map in a window, else its own map.
const MapRecord* layerMap(DocwinData* w, ElsData* layer) {
  const auto* map = tarvex::tslViewGet<VPROP_MAP>(w, layer);
  // May still be null when neither the window nor the layer has a map, so callers test the result
  // before using it.
  return map != nullptr ? map : tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
}

// Resamples the page raster and answers the active window's id through out. That value is zeroed
// first, so every failure answers 0.
int32_t changeRaster(uint32_t id, int32_t xres, int32_t yres, int32_t mode, int32_t a, int32_t b, uint32_t* out) {
  *out = 0;
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Zero resolutions are refused here, while negative ones go on to the view library. The mode
  // must be 0 to 3; a and b are passed on as they come.
  if (xres == 0 || yres == 0 || mode < 0 || mode > 3) return API_ERR_INVALID_ARGUMENT;
  // The pointer w is not used after this call, because the window behind it may have been
  // replaced.
  if (VIW_PageRasterUtil(w, xres, yres, mode, a, b) != 0) return API_ERR_FAILED;
  *out = activeDocwinId();
  return API_OK;
}

// The page cropped to a rectangle of the active raster layer's pixels
// (coordinate kind 0, the only one served). The layer and the selector are
// checked by the callers and do not change what is cropped.
int32_t cropLayer(uint32_t id, int32_t kind, const MplRect& pixels, uint32_t* out) {
  *out = 0;
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  void* page = w->currentPage;
  if (kind != 0) return API_ERR_FAILED;
  // The map comes from the raster layer active in this window's view of the page, since the pixel
  // rectangle is measured in that layer.
  auto* raster = asLayerObject(tarvex::docViewGet<VPROP_RASTER_LAYER>(w, page));
  const MapRecord* map = raster != nullptr ? layerMap(w, raster) : nullptr;
  if (map == nullptr) return API_ERR_FAILED;
  MplRect onPage{};
  // The crop works in page coordinates, so the pixel rectangle is first converted through the
  // layer's map. A failed conversion leaves the page uncropped.
  if (MPL_COMPtoPAGE(&pixels, &onPage, map) != 0) return API_ERR_FAILED;
  if (VIW_PageCrop(w, &onPage) != 0) return API_ERR_FAILED;
  *out = activeDocwinId();
  return API_OK;
}

// The description of a layer, in the order the execute form answers it.
struct LayerInfo {
  int32_t type = 0;  // 2 vector, 6 raster, 7 formatted text
  std::string formatName, secondName, fileName;
  // The palette value is a number of colours, not an id; 0 means the raster has no palette.
  uint32_t palette = 0, width = 0, height = 0;
  int32_t xres = 0, yres = 0, bits = 0;
  uint32_t tileWidth = 0, tileHeight = 0, elements = 0, selected = 0;
  // An apiFormat of 0 also stands for a format that has no API number.
  int32_t apiFormat = 0, pageIndex = 0;
};

// API format numbers of the vector import formats 0-23 (-1: none).
constexpr int32_t kVectorApiFormats[] = {0,   500, 505, 502, 27,  506, 501, 700, 703, 508, 510, 511,
                                         702, 508, 507, 704, 509, 701, -1,  512, -1,  -1,  -1,  505};
// Stands for a vector layer without a description. It lies far outside the 24 entries of the table
// above, so it cannot be mistaken for an index.
constexpr int32_t kNoFormat = 1000;

// Id 0 gives an empty string. The buffer starts zeroed and holds 100 bytes, so at most 99
// characters come back.
std::string messageText(uint32_t id) {
  char text[kFieldSize] = {};
  if (id != 0) MSG_LoadString(id, text, sizeof text);
  return text;
}

// Kinds 1 and 10 are handled as rasters elsewhere. Kinds such as 5 and 9 belong to neither group
// and end in kNoLayer.
bool vectorKind(uint32_t kind) { return (kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8); }

void fileOf(const ElsData* layer, LayerInfo* info) {
  const FileRecord& f = layer->file;
  // Without both a directory and a name the file name stays empty; the page index is copied either
  // way.
  if (f.directory[0] != 0 && f.fileName[0] != 0) {
    char full[FLR_FULLNAME_SIZE] = {};
    FLR_FullFileName(full, f.directory, f.fileName);
    info->fileName = full;
  }
  info->pageIndex = f.pageIndex;
}

int32_t rasterInfo(ElsData* layer, LayerInfo* info) {
  RastHeaderObject* header = layer->rasterHeader;
  RastHeaderInfo* h = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  // A raster layer whose header is missing or cannot be queried is answered like a layer that does
  // not exist.
  if (h == nullptr) return kNoLayer;
  info->type = 6;
  char text[kFieldSize] = {};
  HEL_GetHdrString(text, kFormatNameSize, header);
  info->formatName = text;
  // Cleared between the two calls so that nothing of the format name can remain in the second
  // text.
  memset(text, 0, sizeof text);
  HEL_GetDataString(text, sizeof text, header);
  info->secondName = text;
  info->palette = h->palette != nullptr ? static_cast<uint32_t>(h->palette->colourCount) : 0;
  info->width = static_cast<uint32_t>(h->width);
  info->height = static_cast<uint32_t>(h->height);
  info->xres = h->xResolution;
  info->yres = h->yResolution;
  // Never below 1: a raster without a palette answers 1 bit, one with an 8-bit palette answers 8.
  info->bits = h->palette != nullptr && h->palette->bitsPerPixel > 1 ? h->palette->bitsPerPixel : 1;
  // Strips and untiled rasters answer the raster's own size.
  const bool tiled = h->tileWidth > 0 && h->tileLength > 0 && h->tileWidth < h->width;
  // A raster 1000 wide with 256 by 256 tiles answers 256 and 256. With a tile width of 1000 it
  // counts as untiled and answers its full width and height.
  info->tileWidth = static_cast<uint32_t>(tiled ? h->tileWidth : h->width);
  info->tileHeight = static_cast<uint32_t>(tiled ? h->tileLength : h->height);
  int32_t index = 0;
  info->apiFormat = CFG_HelToCfgHeader(h->formatId, h->dataType, &index) == 0 ? TSL_FFConvertToAPI(index) : 0;
  fileOf(layer, info);
  return API_OK;
}

int32_t vectorInfo(DocwinData* w, ElsData* layer, LayerInfo* info) {
  const EdtDesc* desc = eel_GetEdtDesc(layer);
  const int32_t format = desc != nullptr ? desc->formatCode1 : kNoFormat;
  // The type is decided even when there is no description; the test then receives kNoFormat.
  info->type = EFL_IsFtextFormat(format) != 0 ? 7 : 2;
  if (format == kNoFormat) {
    info->apiFormat = 0;
  } else if (format >= 0 && static_cast<size_t>(format) < std::size(kVectorApiFormats) &&
             kVectorApiFormats[format] >= 0) {
    // Format 3 answers 502, while 2 and 23 both answer 505. Formats with -1 in the table, such as
    // 18, skip this branch and keep apiFormat 0 and empty names.
    info->apiFormat = kVectorApiFormats[format];
    info->formatName = info->secondName = messageText(efl_FormatNameId(format));
  }
  void* page = OBJ_GetParent(layer);
  // Size and resolution come from the window's view of the page. Without such a view they stay 0,
  // but the counts and file below are still filled in.
  void* v = w != nullptr && page != nullptr ? DOC_GetView(w, page) : nullptr;
  if (v != nullptr && OBJ_GetClass(v) == OBJCLASS_PAGE_VIEW) {
    const MplRect e = static_cast<PageViewData*>(v)->display.dspExtent;
    // The extent includes both edges, hence the added 1: x0 = 0 and x1 = 999 give a width of 1000.
    info->width = static_cast<uint32_t>(e.x1 - e.x0) + 1;
    info->height = static_cast<uint32_t>(e.y1 - e.y0) + 1;
    if (const MapRecord* map = layerMap(w, layer)) {
      info->xres = MPL_GetXres(map);
      info->yres = MPL_GetYres(map);
    }
  }
  info->elements = static_cast<uint32_t>(EEL_CountObjects(layer));
  info->selected = static_cast<uint32_t>(EEL_CountSelectedObjects(layer));
  fileOf(layer, info);
  return API_OK;
}

int32_t layerInfo(DocwinData* w, ElsData* layer, LayerInfo* info) {
  if (layer->kind == 1 || layer->kind == 10) return rasterInfo(layer, info);
  if (vectorKind(layer->kind)) return vectorInfo(w, layer, info);
  return kNoLayer;
}

ElsData* layerById(uint32_t id) {
  // Id 0 is answered with null without a lookup, and the callers turn null into kNoLayer.
  return id != 0 ? asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(id))) : nullptr;
}

// The first document window that shows the page as its current page.
DocwinData* windowShowing(void* page) {
  void* list = DOC_GetDocwins(page);
  DocwinData* found = nullptr;
  // The loop ends through its condition rather than a return, so the list is still destroyed below
  // once a window is found.
  for (int32_t i = 0, n = list != nullptr ? OBJ_ListGetCount(list) : 0; i < n && found == nullptr; ++i) {
    void* o = OBJ_ListGetObject(list, i);
    // A window in the list may currently show another page, so its class and its current page are
    // both checked.
    if (o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN && static_cast<DocwinData*>(o)->currentPage == page)
      found = static_cast<DocwinData*>(o);
  }
  if (list != nullptr) OBJ_DestroyObject(list);
  return found;
}

// Sums are formed in 64 bits and limited here, so 2147483647 + 10 stays at 2147483647 instead of
// overflowing.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A raster's place in work coordinates moved by an offset, its size kept.
void shiftRaster(MapRecord* map, int32_t dx, int32_t dy) {
  // The rectangle includes its edges: x0 = 10 and x1 = 109 mean a width of 100. With dx = 5 the
  // new place is 15 and the width passed on is again 100.
  const MplRect r = map->compRect;
  MPL_SetCOMPloc(clamp32(int64_t{r.x0} + dx), clamp32(int64_t{r.y0} + dy), clamp32(int64_t{r.x1} - r.x0 + 1),
                 clamp32(int64_t{r.y1} - r.y0 + 1), map);
}

// A layer moved against a reference layer of its page: the first two
// values are a point of the reference layer's raster (component
// coordinates), and the layer moves by that point's distance in work
// coordinates: a vector layer's elements, a raster layer's place.
int32_t moveLayer(uint32_t layerId, uint32_t referenceId, int32_t, const int32_t* values) {
  ElsData* layer = layerById(layerId);
  ElsData* reference = layerById(referenceId);
  if (layer == nullptr || reference == nullptr || layer == reference) return kNoLayer;
  void* page = OBJ_GetParent(layer);
  // Both layers must have the same parent page, as the offset is measured and applied in one
  // window's view of it.
  if (page == nullptr || OBJ_GetParent(reference) != page) return kNoLayer;
  DocwinData* w = windowShowing(page);
  if (w == nullptr) return kNoLayer;
  const MapRecord* referenceMap = layerMap(w, reference);
  if (referenceMap == nullptr) return API_ERR_FAILED;
  // The members run x0, x1, y0, y1, so this is the rectangle from the origin to the client's
  // point.
  MplRect comp{0, values[0], 0, values[1]};
  MplRect work{};
  if (MPL_COMPtoWORK(&comp, &work, referenceMap) != 0) return API_ERR_FAILED;
  // Taking the difference of the two corners removes the reference layer's own position. If the
  // corners land at work x 100 and 200, dx is 100 wherever that layer lies.
  const int32_t dx = clamp32(int64_t{work.x1} - work.x0), dy = clamp32(int64_t{work.y1} - work.y0);
  if (layer->kind == 1 || layer->kind == 10) {
    // A raster moves with its place in work coordinates, in the window's
    // map and in the layer's own.
    auto* shown = const_cast<MapRecord*>(layerMap(w, layer));
    auto* own = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
    // layerMap already falls back to the layer's own map, so null here means there is no map at
    // all.
    if (shown == nullptr) return API_ERR_FAILED;
    shiftRaster(shown, dx, dy);
    // When the window has no map of its own for the layer, shown and own are the same record.
    // Without this comparison a dx of 100 would move the raster by 200.
    if (own != nullptr && own != shown) shiftRaster(own, dx, dy);
    repaintDocwin(w);
    return API_OK;
  }
  if (!vectorKind(layer->kind)) return kNoLayer;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr) return API_ERR_FAILED;
  // The elements are moved through the layer's view in this window, so a layer without one cannot
  // be moved.
  void* layerView = DOC_GetView(w, layer);
  if (layerView == nullptr) return API_ERR_FAILED;
  // Moving the root element carries the layer's elements with it. The window is repainted only
  // when this succeeds.
  if (EEL_MoveObject(layerView, &desc->root->hdr, dx, dy) != 0) return API_ERR_FAILED;
  repaintDocwin(w);
  return API_OK;
}

void putText(ApiBlock& b, size_t at, const std::string& text) {
  // Each text field has 100 bytes: a text of 120 bytes is cut to 99, and the closing zero takes
  // the field's last byte.
  const size_t n = std::min(text.size(), kFieldSize - 1);
  b.putBytes(at, text.data(), n);
  b.putBytes(at + n, "", 1);
}

}  // namespace

int32_t plainChangeRaster(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kChangeRaster;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 18)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  // The 16-bit fields are sign-extended, so 0xFFFF arrives as -1 and not as 65535.
  const int32_t r =
      changeRaster(b.get32(row.at("docwin")), static_cast<int16_t>(b.get16(row.at("p1"))),
                   static_cast<int16_t>(b.get16(row.at("p2"))), static_cast<int16_t>(b.get16(row.at("p3"))),
                   static_cast<int16_t>(b.get16(row.at("p4"))), static_cast<int16_t>(b.get16(row.at("p5"))), &id);
  // Written on failure too; the id is then 0.
  b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainCropLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kCropLayer;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 32)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  // Stays the answer when the layer id is unknown, so a bad layer is reported before a bad window.
  int32_t r = kNoLayer;
  if (layerById(b.get32(row.at("p1"))) != nullptr) {
    const MplRect pixels{static_cast<int32_t>(b.get32(row.at("p4"))), static_cast<int32_t>(b.get32(row.at("p6"))),
                         static_cast<int32_t>(b.get32(row.at("p5"))), static_cast<int32_t>(b.get32(row.at("p7")))};
    // The coordinate kind's field at 59 runs into x1 at 61: its low 16 bits.
    r = cropLayer(b.get32(row.at("docwin")), b.get16(row.at("p3")), pixels, &id);
  }
  b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainGetLayerInfo(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetLayerInfo;
  ApiBlock b(block);
  // The file name is the field furthest back, bytes 285 to 384, so checking it covers the whole
  // reply.
  if (!b.holds(row.at("docwin"), 8) || !b.holds(kFileName, kFieldSize)) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(b.get32(row.at("docwin")));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* layer = layerById(b.get32(row.at("layer")));
  if (layer == nullptr) return kNoLayer;
  LayerInfo info;
  const int32_t r = layerInfo(w, layer, &info);
  // A failed query leaves the request block unchanged.
  if (r != API_OK) return r;
  b.put16(blocks::kArgs, static_cast<uint16_t>(info.type));
  // The offsets leave no gaps: the 16-bit format number at 83 ends where the second name starts at
  // 85. Widening a field would shift everything after it.
  b.put32(47, info.palette);
  b.put32(51, info.width);
  b.put32(55, info.height);
  b.put16(59, static_cast<uint16_t>(info.xres));
  b.put16(61, static_cast<uint16_t>(info.yres));
  b.put16(63, static_cast<uint16_t>(info.bits));
  b.put32(65, info.tileWidth);
  b.put32(69, info.tileHeight);
  b.put32(73, info.elements);
  b.put32(77, info.selected);
  b.put16(81, static_cast<uint16_t>(info.pageIndex));
  b.put16(83, static_cast<uint16_t>(info.apiFormat));
  putText(b, kSecondName, info.secondName);
  putText(b, kFormatName, info.formatName);
  putText(b, kFileName, info.fileName);
  return API_OK;
}

int32_t plainMoveLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kMoveLayer;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 26)) return API_ERR_INVALID_ARGUMENT;
  const int32_t values[4] = {static_cast<int32_t>(b.get32(row.at("p2"))), static_cast<int32_t>(b.get32(row.at("p3"))),
                             static_cast<int32_t>(b.get32(row.at("p4"))), static_cast<int32_t>(b.get32(row.at("p5")))};
  // For this command the entry called "docwin" holds the id of the layer to move, and "layer"
  // holds the reference layer. The window is found from their page.
  return moveLayer(b.get32(row.at("docwin")), b.get32(row.at("layer")), b.get16(row.at("p1")), values);
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_CHANGERASTER(int32_t argc, char** argv, char* result) {
  if (argc != 7) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = changeRaster(argId(argv[0]), argShort(argv[2]), argShort(argv[3]), argShort(argv[4]),
                                 argShort(argv[5]), argShort(argv[6]), &id);
  // The result text is written before the code is returned, so a failed call still answers an id
  // of 0.
  api_WriteResult(result, "ChangeRaster", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_CROPLAYER(int32_t argc, char** argv, char* result) {
  if (argc != 9) return API_ERR_ARGUMENT_COUNT;
  // Set in advance so that the early returns below leave a complete answer of 0.
  api_WriteResult(result, "CropLayer", "0");
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  const uint32_t layerId = argId(argv[2]);
  // Layer id 0 selects the page's active raster layer, which must exist; any other id must name a
  // layer that can be loaded.
  if (layerId == 0) {
    // The active raster layer of the current page.
    if (w->currentPage == nullptr || DOC_GetViewProperty(w, w->currentPage, VPROP_RASTER_LAYER) == 0)
      return API_ERR_NO_OBJECT;
  } else if (loadedLayer(w, 0, layerId) == nullptr) {
    return kNoLayer;
  }
  // Coordinates may be written as reals with a zero fraction.
  int32_t v[4] = {};
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(argId(argv[5 + i]));
  uint32_t id = 0;
  // The client sends x0, y0, x1, y1, but the rectangle takes both x values first: 10, 20, 110, 220
  // becomes x 10 to 110 and y 20 to 220.
  const int32_t r = cropLayer(objectIdOf(w), static_cast<int32_t>(argId(argv[4])), MplRect{v[0], v[2], v[1], v[3]}, &id);
  api_WriteResult(result, "CropLayer", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_GETLAYERINFO(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // An omitted third argument is passed as 0. A layer not found here answers API_ERR_NO_OBJECT,
  // whereas the block form answers kNoLayer.
  ElsData* layer = loadedLayer(w, argc == 3 ? argId(argv[2]) : 0, argId(argv[1]));
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  LayerInfo info;
  const int32_t r = layerInfo(w, layer, &info);
  if (r != API_OK) return r;
  // The text form numbers the types differently from the block form: vector 2 becomes 1, raster 6
  // becomes 2 and formatted text 7 becomes 3.
  const int type = info.type == 6 ? 2 : (info.type == 7 ? 3 : (info.type == 2 ? 1 : 0));
  // The values carry no names, so a client can tell them apart only by position; their order must
  // stay as it is.
  api_WriteResult(result, "GetLayerInfo", "%d,\"%s\",\"%s\",%ld,%ld,%ld,%d,%d,%d,%ld,%ld,%ld,%ld,%d,\"%s\",%d", type,
                  info.formatName.c_str(), info.secondName.c_str(), static_cast<long>(info.palette),
                  static_cast<long>(info.width), static_cast<long>(info.height), info.xres, info.yres, info.bits,
                  static_cast<long>(info.tileWidth), static_cast<long>(info.tileHeight),
                  static_cast<long>(info.elements), static_cast<long>(info.selected), info.apiFormat,
                  info.fileName.c_str(), info.pageIndex);
  return API_OK;
}

TARVEX_API int32_t DDE_MOVELAYER(int32_t argc, char** argv, char*) {
  if (argc != 7) return API_ERR_ARGUMENT_COUNT;
  const int32_t values[4] = {static_cast<int32_t>(argId(argv[3])), static_cast<int32_t>(argId(argv[4])),
                             static_cast<int32_t>(argId(argv[5])), static_cast<int32_t>(argId(argv[6]))};
  // argv[0] is the layer to move and argv[1] the reference; argv[3] and argv[4] give the point
  // that sets the distance.
  return moveLayer(argId(argv[0]), argId(argv[1]), argShort(argv[2]), values);
}

// A text of the message table (at most size - 1 characters); the buffer.
TARVEX_API char* MsgLoadString(uint32_t id, char* buffer, int32_t size) { return MSG_LoadString(id, buffer, size); }

}  // extern "C"
