/* Component lists from two foreign project files: an Auto-trol DC file,
 * whose layer lines name raster and vector files and place each raster by a
 * 4 x 4 matrix (the first raster's georeference becomes the page's CAD
 * context), and a GTX project file, whose lines name raster files with a
 * display colour. Lines are text from outside: nothing is read past a
 * line's end, and a line with fewer fields than its kind needs is skipped. */
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "../docinternal.h"
#include "tarvex03.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kLineSize = 257;  // lines of at most 256 characters
constexpr int32_t kDcCadFormat = 24;
constexpr uint32_t kVectorLayer = 3;
constexpr int32_t kStoredOffsetMark = 12345;

DefaultViewData* defaultViewOf(void* page) {
  void* view = DOC_GetView(nullptr, page);
  return classOf(view) == OBJCLASS_DEFAULT_VIEW ? static_cast<DefaultViewData*>(view) : nullptr;
}

// View settings both readers start from.
void takeDefaults(DasData* page) {
  if (ComponentList* list = listOf(page)) list->permissions = CLS_PERM_DEFAULT;
  DefaultViewData* view = defaultViewOf(page);
  const ViewEditPrefs* v = viewPrefs();
  if (view == nullptr || v == nullptr) return;
  view->invert = static_cast<uint32_t>(v->invert);
  view->negative = static_cast<uint32_t>(v->negative);
  view->mirror = static_cast<uint32_t>(v->mirror);
  view->rasterColour = static_cast<uint16_t>(v->rastColor);
  view->sample = static_cast<uint32_t>(v->sample);
  view->scaleMode = static_cast<uint32_t>(v->scaleMode);
  view->scale = v->scale;
  if (v->sample == 0) view->sample = 100;
  // Turns degrees into quarter turns: 90, 180 and 270 become 1, 2 and 3, and another angle such as
  // 45 becomes 0.
  view->rotation = v->rotation == 90 ? 1 : v->rotation == 180 ? 2 : v->rotation == 270 ? 3 : 0;
}

// Runs of separators yield no empty fields, so a field left blank in the line moves the later ones
// forward. With "()|" as separators, "R(C)\maps|a.tif" gives R, C, \maps and a.tif.
std::vector<std::string> splitFields(const char* line, const char* separators) {
  std::vector<std::string> fields;
  std::string current;
  for (const char* p = line; *p != '\0'; ++p) {
    if (std::strchr(separators, *p) != nullptr) {
      if (!current.empty()) fields.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) fields.push_back(current);
  return fields;
}

// The file in the directory when it exists there, else in the list file's.
FileSpec layerFile(const std::string& directory, const std::string& name, const FileSpec& listFile) {
  FileSpec spec{};
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  if (flr_PathToFileSpec(path.c_str(), &spec) == 0) {
    spec.volume = 0;
    if (spec.name[0] != '\0' && FLR_FileExists(&spec) != 0) return spec;
  }
  // The fallback keeps only the last part of the name, so "D:\maps\a.tif" becomes "a.tif" beside
  // the list file. It is returned without an existence test, so a layer may name a missing file.
  spec = FileSpec{};
  std::string base = name;
  if (const size_t cut = base.find_last_of("\\/"); cut != std::string::npos) base = base.substr(cut + 1);
  copyText(spec.name, sizeof spec.name, base.c_str());
  copyText(spec.directory, sizeof spec.directory, listFile.directory);
  spec.volume = listFile.volume;
  return spec;
}

// On success the page owns the layer, and the returned pointer only serves to fill in more of it.
// Null means that the layer was not made or was destroyed again.
ElsData* appendLayer(DasData* page, const char* title, const FileSpec& file, uint32_t kind) {
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer(title, &file, DOC_REF_FILE, 0, kind, 4, 0));
  if (layer == nullptr) return nullptr;
  layer->permissions = CLS_PERM_DEFAULT;
  if (OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer) != 0) {
    OBJ_DestroyObject(layer);
    return nullptr;
  }
  return layer;
}

// Reads a raster file's header for a DC layer; null when it cannot.
RastHeaderObject* readHeader(const FileSpec& file) {
  Stream* stream = nullptr;
  if (FLR_OpenFile(&file, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return nullptr;
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header != nullptr && HEL_ReadHeader(header, stream) != 0) {
    HEL_FreeHeader(header);
    header = nullptr;
  }
  FLR_Close(stream);
  return header;
}

// Georeference of a DC page, from its first raster.
struct DcPage {
  bool firstRaster = true;
  double world[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  double scaleX = 1.0, scaleY = 1.0;
  int32_t width = 0, height = 0;
};

// Places a raster relative to the first one. Elements 0 and 5 of the matrix scale x and y, 12 and
// 13 shift them. With a resolution of 300, m[0] of 2 and a page scale of 1, the new resolution is
// 150; a shift of 10 against a page origin of 4 then puts the raster at 6 * 150 = 900. The y
// location is negated. The resolutions must be set first, because the map and the location use
// them.
void placeLaterRaster(ElsData* layer, RastHeaderInfo& info, const double m[16], const DcPage& page) {
  // A zero scale keeps the header's resolution and avoids a division by zero.
  if (m[0] != 0.0) info.xResolution = mpl_DoubleToInt32Sat(std::round(info.xResolution / m[0] * page.scaleX));
  if (m[5] != 0.0) info.yResolution = mpl_DoubleToInt32Sat(std::round(info.yResolution / m[5] * page.scaleY));
  auto* display = tarvex::docViewGet<VPROP_DISPLAY>(nullptr, layer);
  auto* map = tarvex::docViewGet<VPROP_MAP>(nullptr, layer);
  if (display == nullptr || map == nullptr) return;
  HEL_HdrToElem(layer->rasterHeader, display);
  MPL_SetElemMap(info.xResolution, info.yResolution, display->dspRotation, display->dspMirror, map);
  MPL_SetCOMPloc(mpl_DoubleToInt32Sat(std::round((m[12] - page.world[0]) * info.xResolution)),
                 mpl_DoubleToInt32Sat(-std::round((m[13] - page.world[1]) * info.yResolution)), 0, 0, map);
  MplRect mer{};
  MPL_GetMER(&mer, map);
  // Only the x0 and y0 of the rectangle are kept; the second and fourth members hold the mark
  // instead of coordinates.
  layer->extent = Mer{mer.x0, kStoredOffsetMark, mer.y0, kStoredOffsetMark};
}

// The CAD context of a DC page with world coordinates, for its first layer.
void attachCadContext(DasData* page, const DcPage& dc) {
  ElsData* first = asLayer(page->header.firstChild);
  if (first == nullptr) return;
  ACADinfo* cad = EFL_CreateACADinfo(first, kDcCadFormat);
  if (cad == nullptr) return;
  const double x0 = dc.world[0], y0 = dc.world[1], x1 = dc.world[2], y1 = dc.world[3];
  cad->extMinX = x0;
  cad->extMinY = y0;
  cad->extMaxX = x1;
  cad->extMaxY = y1;
  // Pixels per world unit. A width of 1000 over x from 100 to 300 gives 5 and an x offset of -500,
  // so x0 falls on pixel 0. A height of 800 over y from 50 to 250 gives 4 and a y offset of 1000:
  // 1000 - 4 * y runs from 800 at y0 to 0 at y1.
  cad->xScale = dc.width / (x1 - x0);
  cad->yScale = dc.height / (y1 - y0);
  cad->xOffset = mpl_DoubleToInt32Sat(std::round(-(cad->xScale * x0)));
  cad->yOffset = mpl_DoubleToInt32Sat(std::round(cad->yScale * y0 + dc.height));
  RMM_Free(first->pendingCadContext);
  first->pendingCadContext = cad;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// Changes the text to upper case in place, so it needs a writable buffer. A word is found anywhere
// in the text, and the order of the table decides between several: "blue red" gives 3, for RED.
// Null or no known word gives 15.
TARVEX_API int16_t CLS_ColourFromName(char* text) {
  if (text == nullptr) return 15;
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  static constexpr struct {
    const char* word;
    int16_t colour;
  } kColours[] = {{"RED", 3}, {"YELLOW", 4}, {"GREEN", 5}, {"CYAN", 2}, {"BLUE", 1}, {"MAGENTA", 6}, {"WHITE", 0}};
  for (const auto& c : kColours)
    if (std::strstr(text, c.word) != nullptr) return c.colour;
  return 15;
}

// A layer line needs three spaces: the title ends at the first, and the file name is everything
// after the third, so it may contain spaces itself. A layer that cannot be added is skipped and
// the reading goes on.
TARVEX_API int32_t CLS_ReadGtxFile(Stream* stream, const FileSpec* file, void* page) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  if (p == nullptr || stream == nullptr || file == nullptr) return 0;
  takeDefaults(p);
  if (DefaultViewData* view = defaultViewOf(p)) view->rotation = 1;
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  char line[kLineSize];
  while (FLR_GetLine(line, sizeof line, stream) != nullptr) {
    const char* first = std::strchr(line, ' ');
    const char* second = first != nullptr ? std::strchr(first + 1, ' ') : nullptr;
    const char* third = second != nullptr ? std::strchr(second + 1, ' ') : nullptr;
    if (third == nullptr) continue;  // fewer fields than a layer line holds
    const std::string title(line, static_cast<size_t>(first - line));
    // A copy, because CLS_ColourFromName changes its text; the file name is still to be taken from
    // the line as written.
    std::string rest(first + 1);
    const int16_t colour = CLS_ColourFromName(rest.data());
    const FileSpec layerSpec = layerFile("", third + 1, *file);
    ElsData* layer = appendLayer(p, title.c_str(), layerSpec, DOC_LAYER_RASTER);
    if (layer == nullptr) continue;
    DOC_SetViewProperty(nullptr, layer, VPROP_COLOUR, colour);
  }
  return 0;
}

// Reads layer lines until one does not start with R or W. An R line is followed by four matrix
// lines, a W line by none. On -1 the layers added so far stay in the page for the caller to drop.
TARVEX_API int32_t CLS_ReadDcFile(Stream* stream, const FileSpec* file, void* page) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  if (p == nullptr || stream == nullptr || file == nullptr) return -1;
  takeDefaults(p);
  DcPage dc;
  std::string drive;  // of the list file's directory, then of the last layer line
  if (std::isalpha(static_cast<unsigned char>(file->directory[0])) && file->directory[1] == ':')
    drive = std::string{file->directory[0], ':'};
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  char line[kLineSize];
  while (FLR_GetLine(line, sizeof line, stream) != nullptr) {
    const std::vector<std::string> fields = splitFields(line, "()|");
    if (fields.empty() || (fields[0][0] != 'R' && fields[0][0] != 'W')) break;
    if (fields.size() < 4) continue;  // a layer line without all its fields
    // A lone colon keeps the drive in force; otherwise the first character of the field becomes
    // the new drive.
    if (fields[1] != ":") drive = fields[1].substr(0, 1) + ":";
    const std::string directory = drive + fields[2];
    const FileSpec layerSpec = layerFile(directory, fields[3], *file);
    char title[COM_ID_SIZE] = {};
    COM_MakeID(layerSpec.name, title);
    if (fields[0][0] == 'W') {
      if (appendLayer(p, title, layerSpec, kVectorLayer) == nullptr) return -1;
      continue;
    }
    double m[16] = {};
    for (int row = 0; row < 4; ++row) {
      char numbers[kLineSize];
      // The layers read before this one are kept, but the page gets no CAD context.
      if (FLR_GetLine(numbers, sizeof numbers, stream) == nullptr) return 0;  // the file ends early
      const std::vector<std::string> values = splitFields(numbers, "|");
      for (size_t c = 0; c < 4 && c < values.size(); ++c) QEL_OS_atof(values[c].c_str(), &m[row * 4 + c]);
    }
    ElsData* layer = appendLayer(p, title, layerSpec, DOC_LAYER_RASTER);
    if (layer == nullptr) return -1;
    layer->rasterHeader = readHeader(layerSpec);
    if (layer->rasterHeader == nullptr) return -1;
    RastHeaderInfo* info = HEL_QueryUsefulInfo(layer->rasterHeader);
    if (info == nullptr) return -1;
    // The first raster sets the frame for the later ones: world x from 0 to 100 with m[0] of 2 and
    // m[12] of 10 becomes 10 to 210.
    if (dc.firstRaster) {
      dc.firstRaster = false;
      dc.width = info->width;
      dc.height = info->height;
      dc.world[0] = info->world[0] * m[0] + m[12];
      dc.world[1] = info->world[1] * m[5] + m[13];
      dc.world[2] = info->world[2] * m[0] + m[12];
      dc.world[3] = info->world[3] * m[5] + m[13];
      dc.scaleX = m[0];
      dc.scaleY = m[5];
    } else {
      placeLaterRaster(layer, *info, m, dc);
    }
  }
  // With both x values at zero the page counts as having no world coordinates, as when the file
  // named no raster.
  if (dc.world[0] != 0.0 || dc.world[2] != 0.0) attachCadContext(p, dc);
  return 0;
}

}  // extern "C"
