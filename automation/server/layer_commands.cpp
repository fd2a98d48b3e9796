/* Raster utilities, layers and raster files for clients: a page
 * despeckled or deskewed (by a given or a guessed angle) with the window of
 * the result answered, the deskew limit and guess, a region of a page
 * written to a raster file for OCR, a new empty layer of a page, a layer
 * imported from a file or an external reference, a layer moved to another
 * place among its page's layers, a layer deleted, and a raster file
 * translated into another file and format. */
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

constexpr int32_t kPageNotCurrent = -44;
constexpr int32_t kNoLayer = -45;
// Layer kinds of the client's layer types 1-5: redline, edit, full edit,
// annotation, hotspot.
constexpr int32_t kLayerKinds[] = {7, 3, 8, 4, 6};
// Request block offsets.
// The interface switch "replace current doc when merging" that, like the
// system's overwrite-raster switch, makes the raster utilities change the
// page in its own window.
constexpr int32_t kReplaceWhenMerging = 26;
// The despeckle dialog of a view window; the largest speckle size.
constexpr WPARAM kDespeckleDialog = 1326;
constexpr uint16_t kDialogSize = 65535;
// Reference kinds of an import: a file to load, and the external resolvers.
constexpr int32_t kLoadFile = 2;
constexpr int32_t kFirstResolver = 10;
constexpr int32_t kLastResolver = 99;
constexpr size_t kLongestSymbolicName = 256;
// Merge selections: the request block's index 0-7 names these bits (0
// the merge dialog).
constexpr uint32_t kMergeBits[] = {0, 1, 2, 4, 32, 64, 8, 16};
// A merge run stopped by the user.
constexpr int32_t kStopped = -13;
// The merge's output: colour, or bilevel when no colour is asked for.
constexpr int32_t kMergeColour = 256, kMergeBilevel = 2;
// Room of a document identifier.
constexpr int32_t kIdentifierSize = 81;
// Page coordinates are mapped at 4096 times their size.
constexpr int64_t kMapScale = 4096;

// The window that shows a utility's result: the window itself when the
// raster is changed in place (by either switch, as the utilities decide),
// else the new (active) window; 0 fails.
int32_t resultWindow(DocwinData* w, uint32_t* out) {
  const bool inPlace = tarvex::systemGet<SPROP_OVERWRITE_RASTER>() != 0 || CFG_UIconfigured(kReplaceWhenMerging) != 0;
  *out = inPlace ? objectIdOf(w) : activeDocwinId();
  return *out != 0 ? API_OK : API_ERR_FAILED;
}

// The page a deskew query is about and the window's view of it: id 0 the
// active window, a document window its current page, a page the first
// window showing its document.
int32_t deskewPage(uint32_t id, void** page, void** view) {
  void* o = id != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(id)) : nullptr;
  DocwinData* w = nullptr;
  void* p = nullptr;
  if (id == 0) {
    w = docwinById(0);
    if (w == nullptr) return API_ERR_NO_DOCWIN;
    p = w->currentPage;
  } else if (o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN) {
    w = static_cast<DocwinData*>(o);
    p = w->currentPage;
  } else if (o != nullptr && OBJ_GetClass(o) == OBJCLASS_NODE) {
    p = o;
    void* list = DOC_GetDocwins(o);
    void* first = list != nullptr && OBJ_ListGetCount(list) > 0 ? OBJ_ListGetObject(list, 0) : nullptr;
    if (list != nullptr) OBJ_DestroyObject(list);
    if (first != nullptr && OBJ_GetClass(first) == OBJCLASS_DOCWIN) w = static_cast<DocwinData*>(first);
  }
  void* v = w != nullptr && p != nullptr && OBJ_GetClass(p) == OBJCLASS_NODE ? DOC_GetView(w, p) : nullptr;
  if (v == nullptr) return API_ERR_NO_OBJECT;
  *page = p;
  *view = v;
  return API_OK;
}

int32_t deskewLimit(uint32_t id, double* angle) {
  *angle = 0;
  void* page = nullptr;
  void* view = nullptr;
  if (const int32_t r = deskewPage(id, &page, &view); r != API_OK) return r;
  return TSL_PageDeskewMaxAngle(page, angle, view) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t deskewGuess(uint32_t id, double* angle) {
  *angle = 0;
  void* page = nullptr;
  void* view = nullptr;
  if (const int32_t r = deskewPage(id, &page, &view); r != API_OK) return r;
  double limit = 0;
  if (TSL_PageDeskewMaxAngle(page, &limit, view) != 0) return API_ERR_FAILED;
  return TSL_PageDeskewGuess(angle, limit, view) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t despeckle(uint32_t id, uint16_t size, uint32_t* out) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_OBJECT;
  if (size == kDialogSize) {
    SendMessage(w->guiRef.window, WM_COMMAND, kDespeckleDialog, 0);
  } else if (VIW_PageDespeckle(w, size) != 0) {
    return API_ERR_FAILED;
  }
  return resultWindow(w, out);
}

int32_t deskew(uint32_t id, double angle, uint32_t* out) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_OBJECT;
  if (angle == 0) {
    // No angle given: the page is turned back by the skew it shows.
    double guess = 0;
    if (deskewGuess(objectIdOf(w), &guess) != API_OK || guess == 0) return API_ERR_FAILED;
    angle = -guess;
  }
  if (VIW_PageDeskew(w, static_cast<float>(angle)) != 0) return API_ERR_FAILED;
  return resultWindow(w, out);
}

// The document window and page an object id names: 0 the active window and
// its current page, a page the first window showing its document (whose
// current page it must be), a document window its current page.
int32_t docwinAndPage(uint32_t id, DocwinData** window, void** page) {
  void* o = id != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(id)) : nullptr;
  DocwinData* w = nullptr;
  if (id == 0 || (o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN)) {
    w = id == 0 ? docwinById(0) : static_cast<DocwinData*>(o);
    if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
    *window = w;
    *page = w->currentPage;
    return API_OK;
  }
  if (o == nullptr || OBJ_GetClass(o) != OBJCLASS_NODE) return API_ERR_NO_OBJECT;
  void* list = DOC_GetDocwins(o);
  void* first = list != nullptr && OBJ_ListGetCount(list) > 0 ? OBJ_ListGetObject(list, 0) : nullptr;
  if (list != nullptr) OBJ_DestroyObject(list);
  if (first == nullptr || OBJ_GetClass(first) != OBJCLASS_DOCWIN) return API_ERR_NO_OBJECT;
  w = static_cast<DocwinData*>(first);
  if (w->currentPage != o) return kPageNotCurrent;
  *window = w;
  *page = o;
  return API_OK;
}

void* lastChild(void* parent) {
  void* last = nullptr;
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr; c = OBJ_GetNextSibling(c)) last = c;
  return last;
}

int32_t newLayer(uint32_t id, int32_t type, uint32_t* newId) {
  DocwinData* w = nullptr;
  void* page = nullptr;
  if (const int32_t r = docwinAndPage(id, &w, &page); r != API_OK) return r;
  if (type < 1 || type > 5) return API_ERR_INVALID_ARGUMENT;
  if (VIW_NewLayer(w, page, kLayerKinds[type - 1]) != 0) return API_ERR_FAILED;
  *newId = objectIdOf(lastChild(page));
  return API_OK;
}

int32_t reorderLayer(uint32_t layerId, uint32_t position) {
  ElsData* layer = layerId > 1023 ? asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(layerId))) : nullptr;
  if (layer == nullptr) return kNoLayer;
  void* parent = OBJ_GetParent(layer);
  if (parent == nullptr) return API_ERR_NO_OBJECT;
  const uint32_t current = childPosition(parent, layer);
  if (current == 0) return API_ERR_NO_OBJECT;
  // A position names a layer that is there.
  if (position == 0 || nthChild(parent, position - 1) == nullptr) return API_ERR_INVALID_ARGUMENT;
  void* after = nullptr;
  if (current >= position)
    after = position > 1 ? nthChild(parent, position - 2) : nullptr;
  else
    after = nthChild(parent, position - 1);
  return OBJ_MoveObject(parent, after, layer) != 0 ? API_ERR_FAILED : API_OK;
}

// Message boxes switched off for a scope (a process that is not logged in
// keeps its mode).
class QuietBoxes {
 public:
  QuietBoxes() : mode_(MSG_GetCurMode()) {
    if (mode_ >= 0) MSG_ChangeMode(mode_ & ~MSG_MODE_BOX);
  }
  ~QuietBoxes() {
    if (mode_ >= 0) MSG_ChangeMode(mode_);
  }
  QuietBoxes(const QuietBoxes&) = delete;
  QuietBoxes& operator=(const QuietBoxes&) = delete;

 private:
  int32_t mode_;
};

// The merge of a window's page: index 0 through the merge dialog, else
// the selection of the index merged with the values a and b (the merge's
// pattern and lightness), in colour when c is not 0, at d dots per inch
// (0: the "Merge DPI" preference).
int32_t merge(uint32_t id, uint16_t index, uint16_t a, uint16_t b, uint16_t c, int16_t d, uint32_t* out) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_OBJECT;
  if (index > 7) return API_ERR_INVALID_ARGUMENT;
  if (index == 0) {
    if (DLG_MergeDoc(w) != 0) return API_ERR_FAILED;
    return resultWindow(w, out);
  }
  MergeDocwinData* record = TSL_UtilInfoAlloc();
  if (record == nullptr) return API_ERR_NO_MEMORY;
  int32_t resolution = d;
  if (resolution <= 0) {
    const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
    resolution = session != nullptr ? session->mergeDpi : 200;
  }
  record->error = 0;
  record->window = w;
  record->page = w->currentPage;
  record->view = w->currentPage != nullptr ? DOC_GetView(w, w->currentPage) : nullptr;
  record->mode = static_cast<int32_t>(kMergeBits[index]);
  record->guiRef = GuiRef{};
  record->guiRef.window = w->guiRef.window;
  record->mergeValue1 = a;
  record->mergeValue2 = b;
  record->xResolution = resolution;
  record->yResolution = resolution;
  record->colourHint = c != 0 ? kMergeColour : kMergeBilevel;
  const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const int32_t r = TSL_RasterUtility(w, record, 1);
  SetCursor(previous);
  const int32_t stopped = record->error;
  OBJ_DestroyObject(record);
  if (r != 0) return API_ERR_FAILED;
  if (stopped != 0) return kStopped;
  return resultWindow(w, out);
}

// The layer kind a file of this type is imported as, or -1.
int32_t importKind(int32_t fileType) {
  switch (fileType) {
    case 1: case 8: case 11: case 12: return 3;
    case 3: return 1;
    case 4: return 8;
    default: return -1;
  }
}

// A layer imported into a page from a file (reference kind 0) or from the
// symbolic name an external resolver (10-99) knows; the new layer's id.
int32_t importLayer(uint32_t id, int32_t referenceKind, const std::string& name, uint32_t* newId) {
  DocwinData* w = nullptr;
  void* page = nullptr;
  if (const int32_t r = docwinAndPage(id, &w, &page); r != API_OK) return r;
  if (referenceKind != 0 && (referenceKind < kFirstResolver || referenceKind > kLastResolver))
    return API_ERR_INVALID_ARGUMENT;
  FileSpec spec{};
  if (referenceKind == 0) {
    referenceKind = kLoadFile;
    if (name.empty() || FLR_SplitPath(name.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
  } else {
    if (name.size() > kLongestSymbolicName) return API_ERR_FILE_NAME;
    memcpy(spec.directory, name.data(), name.size());
  }
  // No message box may wait for a user while a client waits for the
  // answer: boxes are off while the file is looked at and read.
  const QuietBoxes quiet;
  if (referenceKind != kLoadFile) {
    // The resolver turns the symbolic name into the file now (its library,
    // or the client serving it); the layer is read from that file.
    FileRecord record{};
    record.referenceKind = static_cast<uint32_t>(referenceKind);
    memcpy(record.directory, spec.directory, sizeof spec.directory);
    if (ACL_ResolveGaccEntry(&record, nullptr, 0) != 0 || record.referenceKind != kLoadFile) return API_ERR_FAILED;
    spec = FileSpec{};
    snprintf(spec.directory, sizeof spec.directory, "%s", record.directory);
    snprintf(spec.name, sizeof spec.name, "%s", record.fileName);
    if (spec.name[0] == '\0') return API_ERR_FAILED;
    referenceKind = kLoadFile;
  }
  char identifier[kIdentifierSize] = {};
  if (COM_GetID(&spec, identifier, sizeof identifier) != 0 || identifier[0] == 0) {
    char made[COM_ID_SIZE] = {};
    COM_MakeID(spec.name, made);
    snprintf(identifier, sizeof identifier, "%s", made);
  }
  if (OBJ_GetClass(w) != OBJCLASS_DOCWIN) return API_ERR_NO_DOCWIN;
  int32_t kind = 0;
  if (referenceKind == kLoadFile) {
    kind = importKind(TSL_FileGetType(&spec));
    if (kind < 0) return API_ERR_FILE_NAME;
  }
  if (VIW_ImportElement(w, page, identifier, &spec, kind, referenceKind) != 0) return API_ERR_FAILED;
  *newId = objectIdOf(lastChild(page));
  VIW_UpdateWindow(w, 0);
  if (void* ref = COM_GetRefDocwin(); ref != nullptr && ref != w) VIW_UpdateWindow(ref, 0);
  return API_OK;
}


// A point given in hundred-thousandths of the area, mapped at 4096 times
// the page coordinates so that small areas keep their precision; an empty
// area takes the point as it is.
int32_t mapScaled(const MplRect& area, int32_t flag, int32_t px, int32_t py, int32_t* x, int32_t* y) {
  if (flag != 0) return API_ERR_INVALID_ARGUMENT;
  const int64_t x0 = area.x0 * kMapScale, y0 = area.y0 * kMapScale;
  const int64_t w = (int64_t{area.x1} - area.x0) * kMapScale, h = (int64_t{area.y1} - area.y0) * kMapScale;
  int64_t mx = int64_t{px} * kMapScale, my = int64_t{py} * kMapScale;
  if (w != 0 && h != 0) {
    mx = x0 + static_cast<int64_t>(std::trunc(static_cast<double>(w) * px * 0.00001));
    my = y0 + static_cast<int64_t>(std::trunc(static_cast<double>(h) * py * 0.00001));
  }
  *x = static_cast<int32_t>(std::clamp<int64_t>(mx / kMapScale, INT32_MIN, INT32_MAX));
  *y = static_cast<int32_t>(std::clamp<int64_t>(my / kMapScale, INT32_MIN, INT32_MAX));
  return API_OK;
}

// A region of the window's current page written to a raster file: all
// four corners 0 the visible area, else the corners as parts of it.
int32_t ocrRegion(uint32_t id, const std::string& file, int32_t apiFormat, int32_t flag, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  void* page = w->currentPage;
  FileSpec spec{};
  if (file.empty() || FLR_SplitPath(file.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
  int32_t format = 0;
  if (apiFormat != 0) {
    format = TSL_FFConvertFromAPI(apiFormat);
    if (format < 0) return API_ERR_INVALID_ARGUMENT;
  } else {
    const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    format = prefs != nullptr ? prefs->ocrRegionRasterFormat : 3;
  }
  void* v = DOC_GetView(w, page);
  if (v == nullptr) v = DOC_NewView(w, page);
  if (v == nullptr || OBJ_GetClass(v) != OBJCLASS_PAGE_VIEW) return API_ERR_FAILED;
  const MplRect area = static_cast<PageViewData*>(v)->display.dspView;
  MplRect region = area;
  if (x0 != 0 || y0 != 0 || x1 != 0 || y1 != 0) {
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (mapScaled(area, flag, x0, y0, &ax, &ay) != API_OK || mapScaled(area, flag, x1, y1, &bx, &by) != API_OK)
      return API_ERR_INVALID_ARGUMENT;
    region = MplRect{};
    region.x0 = ax;
    region.x1 = bx;
    region.y0 = ay;
    region.y1 = by;
  }
  return TSL_PrepareRegionForOCR(w, page, &region, format, &spec) != 0 ? API_ERR_FAILED : API_OK;
}

}  // namespace

int32_t plainMerge(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kMerge;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 10)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r =
      merge(b.get32(row.at("docwin")), b.get16(row.at("p1")), b.get16(row.at("p2")), b.get16(row.at("p3")),
            b.get16(row.at("p4")), static_cast<int16_t>(b.get16(row.at("p5"))), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainOCRRegion(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kOCRRegion;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 20)) return API_ERR_INVALID_ARGUMENT;
  return ocrRegion(b.get32(row.at("docwin")), b.text(row.at("fileName")), b.get16(row.at("p1")), b.get16(row.at("p2")),
                   static_cast<int32_t>(b.get32(row.at("p3"))), static_cast<int32_t>(b.get32(row.at("p4"))),
                   static_cast<int32_t>(b.get32(row.at("p5"))), static_cast<int32_t>(b.get32(row.at("p6"))));
}

int32_t plainImportLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kImportLayer;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 2)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = importLayer(b.get32(row.at("docwin")), b.get16(row.at("p1")), b.text(row.at("fileName")), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainDespeckle(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDespeckle;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = despeckle(b.get32(row.at("docwin")), b.get16(row.at("size")), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainDeskew(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDeskew;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("angle"), 8)) return API_ERR_INVALID_ARGUMENT;
  double angle = 0;
  memcpy(&angle, b.at(row.at("angle")), sizeof angle);
  uint32_t id = 0;
  const int32_t r = deskew(b.get32(row.at("docwin")), angle, &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainGetDeskewLimits(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetDeskewLimits;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(49, 8)) return API_ERR_INVALID_ARGUMENT;
  double angle = 0;
  const int32_t r = deskewLimit(b.get32(row.at("docwin")), &angle);
  if (r == API_OK) b.putBytes(49, &angle, sizeof angle);
  return r;
}

int32_t plainGuessDeskewAngle(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGuessDeskewAngle;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(49, 8)) return API_ERR_INVALID_ARGUMENT;
  double angle = 0;
  const int32_t r = deskewGuess(b.get32(row.at("docwin")), &angle);
  if (r == API_OK) b.putBytes(49, &angle, sizeof angle);
  return r;
}

int32_t plainNewLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kNewLayer;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = newLayer(b.get32(row.at("docwin")), b.get16(row.at("kind")), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainReorderLayers(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kReorderLayers;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 2)) return API_ERR_INVALID_ARGUMENT;
  return reorderLayer(b.get32(row.at("docwin")), b.get16(row.at("p1")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_DESPECKLE(int32_t argc, char** argv, char* result) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = despeckle(argId(argv[0]), static_cast<uint16_t>(argShort(argv[2])), &id);
  if (r == API_OK) api_WriteResult(result, "Despeckle", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_DESPECKLEDOCWIN(int32_t argc, char** argv, char* result) {
  return DDE_DESPECKLE(argc, argv, result);
}

TARVEX_API int32_t DDE_DESKEW(int32_t argc, char** argv, char* result) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = deskew(argId(argv[0]), strtod(argv[2] != nullptr ? argv[2] : "", nullptr), &id);
  if (r == API_OK) api_WriteResult(result, "Deskew", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_DESKEWDOCWIN(int32_t argc, char** argv, char* result) { return DDE_DESKEW(argc, argv, result); }

}  // extern "C"

namespace {

// An angle as the execute language writes reals.
void writeAngle(char* result, const char* name, double angle) {
  char text[64] = {};
  QEL_OS_ftoa(text, sizeof text, angle, 2);
  api_WriteResult(result, name, "%s", text);
}

}  // namespace

extern "C" {

TARVEX_API int32_t DDE_GETDESKEWLIMITS(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = w != nullptr ? pageOfDocwin(w, argc == 3 ? argId(argv[2]) : 0) : nullptr;
  double angle = 0;
  const int32_t r = deskewLimit(objectIdOf(page), &angle);
  if (r == API_OK) writeAngle(result, "GetDeskewLimits", angle);
  return r;
}

TARVEX_API int32_t DDE_GUESSDESKEWANGLE(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  double angle = 0;
  const int32_t r = deskewGuess(objectIdOf(docwinById(argId(argv[0]))), &angle);
  if (r == API_OK) writeAngle(result, "GuessDeskewAngle", angle);
  return r;
}

TARVEX_API int32_t DDE_NEWLAYER(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, argc == 3 ? argId(argv[2]) : 0);
  if (page == nullptr) return kPageNotCurrent;
  uint32_t id = 0;
  const int32_t r = newLayer(objectIdOf(page), argShort(argv[1]), &id);
  if (r == API_OK) api_WriteResult(result, "NewLayer", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_REORDERLAYERS(int32_t argc, char** argv, char*) {
  if (argc < 3 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = w != nullptr ? pageOfDocwin(w, argc == 4 ? argId(argv[3]) : 0) : nullptr;
  if (page == nullptr) return kPageNotCurrent;
  ElsData* layer = loadedLayer(w, objectIdOf(page), argId(argv[1]));
  if (layer == nullptr) return kNoLayer;
  if (OBJ_GetParent(layer) != page) return kPageNotCurrent;
  return reorderLayer(objectIdOf(layer), static_cast<uint16_t>(argShort(argv[2])));
}

TARVEX_API int32_t DDE_MERGE(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const int32_t bit = argShort(argv[1]);
  uint16_t index = 0;
  while (index < 8 && kMergeBits[index] != static_cast<uint32_t>(bit)) ++index;
  if (bit < 0 || index == 8) return API_ERR_INVALID_ARGUMENT;
  // The merge value of the system's preferences serves as both values.
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const auto value = static_cast<uint16_t>(system != nullptr ? system->mergeTileWidth : 0);
  uint32_t id = 0;
  const int32_t r = merge(argId(argv[0]), index, value, value, 0, 0, &id);
  if (r == API_OK) api_WriteResult(result, "Merge", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_OCRREGION(int32_t argc, char** argv, char*) {
  if (argc != 2 && argc != 3 && argc != 8) return API_ERR_ARGUMENT_COUNT;
  int32_t v[6] = {};
  const int32_t format = argc >= 3 ? argShort(argv[2]) : 0;
  if (argc == 8)
    for (int i = 0; i < 5; ++i) v[i] = static_cast<int32_t>(argId(argv[3 + i]));
  return ocrRegion(argId(argv[0]), argv[1] != nullptr ? argv[1] : "", format, v[0], v[1], v[2], v[3], v[4]);
}

TARVEX_API int32_t DDE_IMPORTLAYER(int32_t argc, char** argv, char* result) {
  if (argc < 4 || argc > 6) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = w != nullptr ? pageOfDocwin(w, argc >= 5 ? argId(argv[4]) : 0) : nullptr;
  if (page == nullptr) return API_ERR_NO_OBJECT;
  const int32_t kind = argc == 6 ? argShort(argv[5]) : 0;
  if (kind >= 1 && kind <= 9) return API_ERR_INVALID_ARGUMENT;
  const std::string name = argv[1] != nullptr ? argv[1] : "";
  if (name.empty()) return API_ERR_FILE_NAME;
  uint32_t id = 0;
  const int32_t r = importLayer(objectIdOf(page), kind, name, &id);
  if (r != API_OK) return r;
  if (argv[2] != nullptr && argv[2][0] != 0) setPropertyText(id, API_PROP_TITLE, 0, argv[2]);
  api_WriteResult(result, "ImportLayer", "%lu", static_cast<unsigned long>(id));
  return API_OK;
}

TARVEX_API int32_t DDE_DELETELAYER(int32_t argc, char** argv, char*) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  const uint32_t pageId = argc == 3 ? argId(argv[2]) : 0;
  ElsData* layer = loadedLayer(w, pageId, argId(argv[1]));
  if (layer == nullptr) return kNoLayer;
  if (argc == 3 && OBJ_GetParent(layer) != pageOfDocwin(w, pageId)) return kPageNotCurrent;
  return deleteTVObject(objectIdOf(layer));
}

// A raster file translated: 0 when the target was written, else -1.
TARVEX_API int32_t DDE_XLAT(int32_t argc, char** argv, char*) {
  if (argc != 7) return API_ERR_ARGUMENT_COUNT;
  const int32_t r = TSL_TranslateDoc(argv[0], argv[1], argShort(argv[3]), argShort(argv[4]), argShort(argv[5]),
                                     argShort(argv[6]), argv[2]);
  return r == 1 ? API_OK : API_ERR_FAILED;
}

}  // extern "C"
