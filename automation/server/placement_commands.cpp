/* Placing elements for clients: hotspots of a line, box, circle, ellipse or
 * icon, the active symbol and texts put on the active vector layer of a
 * document window's current page at places given in hundred-thousandths
 * of the page, the selected elements saved as a symbol file (written beside
 * the target and renamed when complete), and the commands of the selection
 * tool run on the selected set. A placement that fails leaves the layer as
 * it was. */
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_replace.h"

namespace tarvex::api {
namespace {

constexpr int32_t kNoVectorLayer = -160;
// View properties: the active vector layer, its map and the display block.
// Hotspot shapes.
constexpr int32_t kLine = 4, kBox = 5, kCircle = 6, kEllipse = 7, kIcon = 30;
constexpr int32_t kLastIcon = 100;
// The ellipse creator takes the shape pen followed by the rotation.
constexpr size_t kShapePen = 24, kEllipseAttributes = 28;
// Colour values with this bit put an erase area below the text.
constexpr uint32_t kEraseBelow = 0x04000000;
constexpr uint16_t kKeep = 0xFFFF;
// The longest font name a text element holds.
constexpr size_t kLongestFontName = 80;
constexpr int32_t kLongestRotation = 360;
// Text units of the clients (1-11) as unit codes.
constexpr UnitCode kTextUnits[] = {MPL_UNIT_INCH,  MPL_UNIT_CM,    MPL_UNIT_DOTS,    MPL_UNIT_FOOT,
                                   MPL_UNIT_MM,    MPL_UNIT_M,     MPL_UNIT_POINT,   MPL_UNIT_TWIP,
                                   MPL_UNIT_CUSTOM1, MPL_UNIT_CUSTOM2, MPL_UNIT_CUSTOM3};
// The execute language numbers its units 1 inch, 2 cm, 3 foot, 4 metre,
// 5 mm, 6 dots, then as the clients do: its numbers in the clients' terms.
constexpr uint16_t kExecuteUnits[] = {1, 2, 4, 6, 5, 3, 7, 8, 9, 10, 11};
// The selection tool's command that saves the selected set as a symbol.
constexpr int32_t kSaveSymbolCommand = 1298;
// Selection tool commands 1-14.
constexpr int32_t kSelectionCommands[] = {1285, 1288, 1289, 1286, 1287, 1297, 1298,
                                          1293, 1294, 1299, 1300, 1301, 1290, 1291};

// Where a placement goes: the window, its current page, the window's view
// of it and the view's active vector layer.
struct Target {
  DocwinData* window = nullptr;
  void* page = nullptr;
  void* view = nullptr;
  ElsData* layer = nullptr;
};

int32_t findTarget(uint32_t docwinId, Target* t) {
  t->window = docwinById(docwinId);
  if (t->window == nullptr || t->window->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  t->page = t->window->currentPage;
  t->view = DOC_GetView(t->window, t->page);
  if (t->view == nullptr) return API_ERR_NO_DOCWIN;
  t->layer = asLayerObject(tarvex::docViewGet<VPROP_EDIT_LAYER>(t->window, t->page));
  return t->layer != nullptr ? API_OK : kNoVectorLayer;
}

// The page rectangle in the units elements are stored in.
int32_t pageRectangle(const Target& t, MplRect* extent) {
  const DisplayBlock* display = tarvex::docViewGet<VPROP_DISPLAY>(t.window, t.page);
  const MapRecord* map = tarvex::docViewGet<VPROP_MAP>(t.window, t.layer);
  if (display == nullptr || map == nullptr) return API_ERR_FAILED;
  MplRect work{};
  if (MPL_PAGEtoWORK(&display->dspExtent, &work, map) != 0 || MPL_WORKtoXWORK(&work, extent) != 0)
    return API_ERR_FAILED;
  return API_OK;
}

// A length in hundred-thousandths of a span (an empty span: dots).
int32_t relativeLength(int64_t span, int32_t value) {
  if (span == 0) return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} * 4096, INT32_MIN, INT32_MAX));
  return static_cast<int32_t>(
      std::clamp<double>(std::trunc(static_cast<double>(span) * value * 0.00001), INT32_MIN, INT32_MAX));
}

int32_t clampedSum(int64_t a, int64_t b) { return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX)); }

// The shape element of a hotspot with the defaults of its tool; null with
// the failure in *status.
ElementRecord* hotspotShape(const ToolPrefs& prefs, const MplRect& page, int32_t shape, int32_t mode,
                            const int32_t c[4], int32_t* status) {
  *status = API_ERR_FAILED;
  if (shape != kLine && shape != kBox && shape != kCircle && shape != kEllipse && shape != kIcon) {
    *status = API_ERR_INVALID_ARGUMENT;
    return nullptr;
  }
  int32_t p[4] = {};
  if (mapRelative(page, mode, c[0], c[1], &p[0], &p[1]) != API_OK) return nullptr;
  if (shape == kLine || shape == kBox) {
    if (mapRelative(page, mode, c[2], c[3], &p[2], &p[3]) != API_OK) return nullptr;
    return shape == kLine ? TSL_CreateLineObject(p, &prefs.line) : TSL_CreateBoxObject(p, &prefs.box);
  }
  if (shape == kIcon) {
    if (c[2] < 1 || c[2] > kLastIcon) {
      *status = API_ERR_INVALID_ARGUMENT;
      return nullptr;
    }
    return TSL_CreateIconObject(p, &c[2]);
  }
  // A circle's radius is a part of the page's width on both axes; an
  // ellipse's second radius a part of its height.
  const int64_t width = int64_t{page.x1} - page.x0, height = int64_t{page.y1} - page.y0;
  const int32_t rx = relativeLength(width, c[2]);
  const int32_t ry = shape == kCircle ? rx : relativeLength(height, c[3]);
  const int32_t rect[4] = {clampedSum(p[0], -int64_t{rx}), clampedSum(p[1], -int64_t{ry}), clampedSum(p[0], rx),
                           clampedSum(p[1], ry)};
  unsigned char attributes[kEllipseAttributes] = {};
  memcpy(attributes, shape == kCircle ? &prefs.circle : &prefs.ellipse, kShapePen);
  if (shape == kEllipse) memcpy(attributes + kShapePen, &prefs.ellipseRotation, sizeof prefs.ellipseRotation);
  return TSL_CreateEllipseObject(rect, attributes);
}

int32_t placeHotspot(uint32_t docwinId, int32_t shape, const std::string& id, const std::string& data, int32_t mode,
                     const int32_t c[4]) {
  const auto* prefs = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  Target t;
  if (const int32_t r = findTarget(docwinId, &t); r != API_OK) return r;
  MplRect page{};
  if (prefs == nullptr || pageRectangle(t, &page) != API_OK) return API_ERR_FAILED;
  if (id.empty()) return API_ERR_INVALID_ARGUMENT;
  int32_t status = API_ERR_FAILED;
  ElementRecord* shapeElement = hotspotShape(*prefs, page, shape, mode, c, &status);
  if (shapeElement == nullptr) return status;
  GroupElement* group = TSL_ConvertObjectToHotspot(shapeElement, id.c_str(), data.c_str());
  if (group == nullptr) {
    TSL_DestroyVectorObject(shapeElement);
    return API_ERR_FAILED;
  }
  if (TSL_AppendVectorObject(t.layer, &group->hdr) == 0) {
    TSL_DestroyVectorObject(&group->hdr);
    return API_ERR_FAILED;
  }
  repaintDocwin(t.window);
  return API_OK;
}

int32_t placeSymbol(uint32_t docwinId, int32_t mode, int32_t x, int32_t y) {
  Target t;
  if (const int32_t r = findTarget(docwinId, &t); r != API_OK) return r;
  MplRect page{};
  if (pageRectangle(t, &page) != API_OK) return API_ERR_FAILED;
  int32_t point[2] = {};
  if (mapRelative(page, mode, x, y, &point[0], &point[1]) != API_OK) return API_ERR_INVALID_ARGUMENT;
  return TSL_PlaceSymbol(t.window, t.layer, point) == 0 ? API_OK : API_ERR_FAILED;
}

// What a client may change of a text's defaults; kKeep (and for the
// colour a negative value) keeps the default, a null font name too.
struct TextRequest {
  int32_t colour = -1;
  uint16_t style = kKeep;
  double height = 0;
  uint16_t unit = kKeep;
  const char* fontName = nullptr;
  uint16_t rotation = kKeep;
};

// The text tool's defaults changed as asked; -4 for a value out of range.
int32_t textAttributes(const TextRequest& q, TextAttributes* a, bool* erase) {
  *erase = false;
  if (q.colour >= 0) {
    auto colour = static_cast<uint32_t>(q.colour);
    if ((colour & kEraseBelow) != 0) {
      *erase = true;
      colour &= 0xFFFFFFu;
    }
    a->colour = colour;
  }
  if ((q.style & 0x8000u) == 0) {
    if (q.style >= 16) return API_ERR_INVALID_ARGUMENT;
    a->typeface = ((q.style & 1u) != 0 ? 1u : 0u) | ((q.style & 2u) != 0 ? 0x80u : 0u) |
                  ((q.style & 4u) != 0 ? 0x40u : 0u) | ((q.style & 8u) != 0 ? 0x20u : 0u);
  }
  if (q.height > 0 && std::isfinite(q.height)) {
    a->height.value = q.height;
    a->width.value = q.height / 2;
  }
  if (q.unit != kKeep) {
    if (q.unit < 1 || q.unit > std::size(kTextUnits)) return API_ERR_INVALID_ARGUMENT;
    a->height.unit = kTextUnits[q.unit - 1];
    a->width.unit = kTextUnits[q.unit - 1];
  }
  if (q.fontName != nullptr) {
    const size_t n = strlen(q.fontName);
    if (n > kLongestFontName || n >= sizeof a->faceName) return API_ERR_INVALID_ARGUMENT;
    memcpy(a->faceName, q.fontName, n + 1);
  }
  if (q.rotation != kKeep) {
    if (q.rotation > kLongestRotation) return API_ERR_INVALID_ARGUMENT;
    a->rotation = q.rotation * 10;
  }
  return API_OK;
}

// An erase area over the text's extent, appended below where the text goes.
int32_t appendEraseArea(const Target& t, ElementRecord* text) {
  // The text's extent as it will be stored: with the map of the first
  // window that shows the layer, else of the layer's own view.
  void* first = nullptr;
  if (void* windows = DOC_GetDocwins(t.layer)) {
    if (OBJ_ListGetCount(windows) > 0) first = OBJ_ListGetObject(windows, 0);
    OBJ_DestroyObject(windows);
  }
  const MapRecord* map = tarvex::tslViewGet<VPROP_MAP>(first, t.layer);
  if (map != nullptr) EEL_CalcObjectMer(map, text);
  Mer m{};
  if (EEL_GetObjectMer(text, &m, map) != 0) return API_ERR_FAILED;
  ElsData* layer = t.layer;
  const int32_t rect[4] = {m.xmin, m.ymin, m.xmax, m.ymax};
  ElementRecord* area = TSL_CreateEraseAreaObject(rect);
  if (area == nullptr) return API_ERR_FAILED;
  if (TSL_AppendVectorObject(layer, area) == 0) {
    TSL_DestroyVectorObject(area);
    return API_ERR_FAILED;
  }
  return API_OK;
}

int32_t placeText(uint32_t docwinId, int32_t mode, int32_t x, int32_t y, const std::string& text,
                  const TextRequest& q) {
  Target t;
  if (const int32_t r = findTarget(docwinId, &t); r != API_OK) return r;
  MplRect page{};
  if (pageRectangle(t, &page) != API_OK) return API_ERR_FAILED;
  if (text.empty()) return API_ERR_INVALID_ARGUMENT;
  int32_t point[2] = {};
  if (mapRelative(page, mode, x, y, &point[0], &point[1]) != API_OK) return API_ERR_INVALID_ARGUMENT;
  const auto* prefs = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  if (prefs == nullptr) return API_ERR_FAILED;
  TextAttributes attributes = prefs->text;
  bool erase = false;
  if (const int32_t r = textAttributes(q, &attributes, &erase); r != API_OK) return r;
  ElementRecord* element = TSL_CreateTextObject(point, text.c_str(), &attributes);
  if (element == nullptr) return API_ERR_FAILED;
  // The erase area lies below the text: it goes first.
  if (erase && appendEraseArea(t, element) != API_OK) {
    TSL_DestroyVectorObject(element);
    return API_ERR_FAILED;
  }
  if (TSL_AppendVectorObject(t.layer, element) == 0) {
    TSL_DestroyVectorObject(element);
    return API_ERR_FAILED;
  }
  return API_OK;
}

int32_t selectedSetCommand(uint32_t docwinId, int32_t number) {
  Target t;
  if (const int32_t r = findTarget(docwinId, &t); r != API_OK) return r;
  if (docwinViewWindow(t.window) == nullptr) return API_ERR_NO_DOCWIN;
  if (number < 1 || number > static_cast<int32_t>(std::size(kSelectionCommands))) return API_ERR_INVALID_ARGUMENT;
  const int32_t command = kSelectionCommands[number - 1];
  if (EDT_CheckPermsByTool(t.window, t.layer, command, 1) == 0) return API_ERR_FAILED;
  EDT_Proc(&t.window->guiRef, WM_COMMAND, static_cast<uintptr_t>(command), 0, 0);
  return API_OK;
}

// The selected elements saved as a symbol of the name: to the file, or
// through the selection tool's own dialog when no file is named.
int32_t saveSymbol(uint32_t docwinId, const std::string& fileName, const std::string& symbolName) {
  Target t;
  if (const int32_t r = findTarget(docwinId, &t); r != API_OK) return r;
  if (symbolName.empty()) return API_ERR_INVALID_ARGUMENT;
  if (EDT_CheckPermsByTool(t.window, t.layer, kSaveSymbolCommand, 1) == 0) return API_ERR_FAILED;
  if (EEL_ObjectsSelected(t.layer) == 0) return API_ERR_FAILED;
  if (docwinViewWindow(t.window) == nullptr) return API_ERR_NO_DOCWIN;
  if (fileName.empty()) {
    EDT_Proc(&t.window->guiRef, WM_COMMAND, kSaveSymbolCommand, 0, 0);
    return API_OK;
  }
  FileSpec spec{};
  if (FLR_SplitPath(fileName.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
  ReplacingFile file(spec);
  if (file.stream() == nullptr) return API_ERR_FILE_NAME;
  if (EFL_WriteSelectedObjectsAsSymbol(t.layer, file.stream(), symbolName.c_str(), symbolName.c_str()) != 0)
    return API_ERR_FAILED;
  return file.commit() ? API_OK : API_ERR_FAILED;
}

// The end of a zero-ended text from offset inside the block, or 0 when
// it does not end there.
size_t textEnd(const ApiBlock& b, size_t offset) {
  if (!b.holds(offset, 1)) return 0;
  const char* p = reinterpret_cast<const char*>(b.at(offset));
  const size_t n = strnlen(p, b.size() - offset);
  return n < b.size() - offset ? offset + n + 1 : 0;
}

int32_t arg32(const char* text) { return static_cast<int32_t>(argId(text)); }

}  // namespace

int32_t plainPlaceHotspot(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPlaceHotspot;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 20) || textEnd(b, row.at("hotspotId")) == 0)
    return API_ERR_INVALID_ARGUMENT;
  const int32_t c[4] = {static_cast<int32_t>(b.get32(row.at("p3"))), static_cast<int32_t>(b.get32(row.at("p4"))),
                        static_cast<int32_t>(b.get32(row.at("p5"))), static_cast<int32_t>(b.get32(row.at("p6")))};
  return placeHotspot(b.get32(row.at("docwin")), b.get16(row.at("p1")), b.text(row.at("hotspotId")), "",
                      b.get16(row.at("p2")), c);
}

int32_t plainPlaceSymbol(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPlaceSymbol;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 10)) return API_ERR_INVALID_ARGUMENT;
  return placeSymbol(b.get32(row.at("docwin")), b.get16(row.at("p1")), static_cast<int32_t>(b.get32(row.at("p2"))),
                     static_cast<int32_t>(b.get32(row.at("p3"))));
}

int32_t plainPlaceText(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPlaceText;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 28)) return API_ERR_INVALID_ARGUMENT;
  // The text and the font name after it both end inside the block.
  const size_t fontAt = textEnd(b, row.at("text"));
  if (fontAt == 0 || textEnd(b, fontAt) == 0) return API_ERR_INVALID_ARGUMENT;
  TextRequest q;
  q.colour = static_cast<int32_t>(b.get32(row.at("p4")));
  q.style = b.get16(row.at("p5"));
  memcpy(&q.height, b.at(row.at("p6")), sizeof q.height);
  q.unit = b.get16(row.at("p7"));
  q.rotation = b.get16(row.at("p8"));
  const std::string font = b.text(fontAt);
  // An empty font name keeps the default face: a text without a face
  // could not be drawn.
  if (!font.empty()) q.fontName = font.c_str();
  return placeText(b.get32(row.at("docwin")), b.get16(row.at("p1")), static_cast<int32_t>(b.get32(row.at("p2"))),
                   static_cast<int32_t>(b.get32(row.at("p3"))), b.text(row.at("text")), q);
}

int32_t plainSaveSymbol(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSaveSymbol;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  // The file name and the symbol name after it both end inside the block.
  const size_t nameAt = textEnd(b, row.at("text1"));
  if (nameAt == 0 || textEnd(b, nameAt) == 0) return API_ERR_INVALID_ARGUMENT;
  return saveSymbol(b.get32(row.at("docwin")), b.text(row.at("text1")), b.text(nameAt));
}

int32_t plainSelectedSetCommand(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSelectedSetCommand;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  return selectedSetCommand(b.get32(row.at("docwin")), b.get16(row.at("command")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_PLACEHOTSPOT(int32_t argc, char** argv, char*) {
  if (argc != 7 && argc != 8) return API_ERR_ARGUMENT_COUNT;
  const int32_t c[4] = {arg32(argv[4]), arg32(argv[5]), arg32(argv[6]), argc == 8 ? arg32(argv[7]) : 0};
  return placeHotspot(argId(argv[0]), argShort(argv[1]), argv[2] != nullptr ? argv[2] : "", "", argShort(argv[3]),
                      c);
}

TARVEX_API int32_t DDE_PLACEHOTSPOTANDDATA(int32_t argc, char** argv, char*) {
  if (argc != 8 && argc != 9) return API_ERR_ARGUMENT_COUNT;
  const int32_t c[4] = {arg32(argv[5]), arg32(argv[6]), arg32(argv[7]), argc == 9 ? arg32(argv[8]) : 0};
  return placeHotspot(argId(argv[0]), argShort(argv[1]), argv[2] != nullptr ? argv[2] : "",
                      argv[3] != nullptr ? argv[3] : "", argShort(argv[4]), c);
}

TARVEX_API int32_t DDE_PLACESYMBOL(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  return placeSymbol(argId(argv[0]), argShort(argv[1]), arg32(argv[2]), arg32(argv[3]));
}

TARVEX_API int32_t DDE_PLACETEXT(int32_t argc, char** argv, char*) {
  if (argc < 5 || argc > 11) return API_ERR_ARGUMENT_COUNT;
  TextRequest q;
  if (argc > 5) q.colour = arg32(argv[5]);
  if (argc > 6) q.style = static_cast<uint16_t>(argShort(argv[6]));
  if (argc > 7) q.height = QEL_OS_atof(argv[7] != nullptr ? argv[7] : "", nullptr);
  if (argc > 8) {
    const int32_t unit = argShort(argv[8]);
    if (unit >= 1 && unit <= static_cast<int32_t>(std::size(kExecuteUnits))) q.unit = kExecuteUnits[unit - 1];
  }
  // An empty font name keeps the default face, as in the request block.
  if (argc > 9 && argv[9] != nullptr && argv[9][0] != '\0') q.fontName = argv[9];
  if (argc > 10) q.rotation = static_cast<uint16_t>(argShort(argv[10]));
  return placeText(argId(argv[0]), argShort(argv[1]), arg32(argv[2]), arg32(argv[3]),
                   argv[4] != nullptr ? argv[4] : "", q);
}

TARVEX_API int32_t DDE_SAVESYMBOL(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  return saveSymbol(argId(argv[0]), argv[1] != nullptr ? argv[1] : "", argv[2] != nullptr ? argv[2] : "");
}

TARVEX_API int32_t DDE_SELECTEDSETCOMMAND(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return selectedSetCommand(argId(argv[0]), argShort(argv[1]));
}

}  // extern "C"
