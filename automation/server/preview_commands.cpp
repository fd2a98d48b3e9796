/* Preview files for clients: a small raster picture of a document window's
 * current page (the whole page, or what the window shows) written in one of
 * the raster formats the header library writes, for a file list or a
 * catalogue. The arguments are checked here; the object services render
 * the page and save the file. Both halves of the command. */
#include <string>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

constexpr int32_t kNoLayerOnPage = -44;
// The largest side of a preview in pixels.
constexpr uint32_t kLargestSide = 320;
// Request block offsets.
constexpr size_t kNameAt = 63;
// Preview writer area modes: the whole page, the window's displayed part.
constexpr int32_t kWholePage = 1, kShownArea = 4;
// The header library's colour attribute.
constexpr int32_t kColourAttribute = 1;

struct PreviewArgs {
  uint32_t window = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool colour = false;
  bool shownArea = false;
  int32_t format = 0;
  std::string file;
};

// The x resolution of the layer's raster header, 0 without one.
int32_t headerResolution(void* layer) {
  auto* header = reinterpret_cast<RastHeaderObject*>(layer != nullptr ? DOC_GetProperty(layer, PROP_RASTER_HEADER) : 0);
  const RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  return info != nullptr ? info->xResolution : 0;
}

// The colours of the active raster layer's palette, 0 without one.
int32_t paletteColours(void* layer) {
  auto* header = reinterpret_cast<RastHeaderObject*>(layer != nullptr ? DOC_GetProperty(layer, PROP_RASTER_HEADER) : 0);
  const RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  return info != nullptr && info->palette != nullptr ? info->palette->colourCount : 0;
}

int32_t createPreviewFile(const PreviewArgs& a) {
  DocwinData* w = docwinById(a.window);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = w->currentPage;
  int32_t layers = 0;
  if (page == nullptr || TSL_PageCountLayers(&layers, page) != 0 || layers < 1) return kNoLayerOnPage;
  void* raster = tarvex::tslViewGet<VPROP_RASTER_LAYER>(w, page);
  if (a.width == 0 || a.width > kLargestSide || a.height == 0 || a.height > kLargestSide)
    return API_ERR_INVALID_ARGUMENT;
  const int32_t format = TSL_FFConvertFromAPI(a.format);
  if (format == -1) return API_ERR_UNKNOWN_FORMAT;
  int32_t formatId = 0, dataType = 0;
  CFG_CfgToHelHeader(format, &formatId, &dataType, nullptr);
  if (formatId == 0 || dataType == 0) return API_ERR_UNKNOWN_FORMAT;
  if (a.colour && HEL_TestAttrib(formatId, dataType, kColourAttribute) == 0) return API_ERR_UNKNOWN_FORMAT;
  if (a.file.empty()) return API_ERR_FILE_NAME;
  FileSpec spec{};
  if (FLR_SplitPath(a.file.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;

  MergeDocwinData* record = TSL_UtilInfoAlloc();
  if (record == nullptr) return API_ERR_NO_MEMORY;
  void* view = DOC_GetView(w, page);
  record->window = w;
  record->page = page;
  record->view = view;
  record->xScale = 1.0;
  record->yScale = 1.0;
  record->previewWidth = a.width;
  record->previewHeight = a.height;
  record->guiRef = GuiRef{};
  record->guiRef.window = w->guiRef.window;
  int32_t resolution = headerResolution(raster);
  if (resolution <= 0) {
    const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    resolution = prefs != nullptr ? prefs->defaultLayerResolution : 200;
  }
  record->xResolution = resolution;
  record->yResolution = resolution;
  int32_t colours = 2;
  if (a.colour && view != nullptr) colours = raster != nullptr ? paletteColours(raster) : 256;
  record->colourHint = colours;
  const int32_t written = TSL_CreatePreviewFile(record, a.shownArea ? kShownArea : kWholePage, format, &spec);
  OBJ_DestroyObject(record);
  return written != 0 ? API_ERR_NO_MEMORY : API_OK;
}

}  // namespace

int32_t plainCreatePreviewFile(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kCreatePreviewFile;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), kNameAt - blocks::kArgs)) return API_ERR_INVALID_ARGUMENT;
  PreviewArgs a;
  a.window = b.get32(row.at("docwin"));
  a.width = b.get16(row.at("p1"));
  a.height = b.get16(row.at("p2"));
  a.colour = b.get32(row.at("p3")) != 0;
  a.shownArea = b.get32(row.at("p4")) != 0;
  a.format = static_cast<int16_t>(b.get16(row.at("p5")));
  a.file = b.text(row.at("fileName"));
  // The name must end inside the block.
  if (!b.holds(row.at("fileName"), a.file.size() + 1)) return API_ERR_INVALID_ARGUMENT;
  return createPreviewFile(a);
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_CREATEPREVIEWFILE(int32_t argc, char** argv, char*) {
  if (argc != 7) return API_ERR_ARGUMENT_COUNT;
  for (int i = 0; i < 7; ++i)
    if (argv[i] == nullptr) return API_ERR_INVALID_ARGUMENT;
  PreviewArgs a;
  a.window = static_cast<uint32_t>(QEL_OS_atol(argv[0]));
  a.width = static_cast<uint16_t>(QEL_OS_atoi(argv[1]));
  a.height = static_cast<uint16_t>(QEL_OS_atoi(argv[2]));
  a.colour = QEL_OS_atoi(argv[3]) != 0;
  a.shownArea = QEL_OS_atoi(argv[4]) != 0;
  a.format = static_cast<int16_t>(QEL_OS_atoi(argv[5]));
  a.file = argv[6];
  return createPreviewFile(a);
}

}  // extern "C"
