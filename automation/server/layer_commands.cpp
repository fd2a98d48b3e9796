/* Raster utilities, layers and raster files for clients: a page
 * despeckled or deskewed (by a given or a guessed angle) with the window of
 * the result answered, the deskew limit and guess, a new empty layer of a
 * page, a layer moved to another place among its page's layers, and a
 * raster file translated into another file and format. */
#include <stdlib.h>
#include <string.h>

#include <string>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"

namespace tarvex::api {
namespace {

constexpr int32_t kPageNotCurrent = -44;
constexpr int32_t kNoLayer = -45;
// Layer kinds of the client's layer types 1-5: redline, edit, full edit,
// annotation, hotspot.
constexpr int32_t kLayerKinds[] = {7, 3, 8, 4, 6};
// Request block offsets.
constexpr size_t kArg = 45;
// The overwrite-raster switch of the system's preferences.
constexpr int32_t kOverwriteRaster = 18;
// The despeckle dialog of a view window; the largest speckle size.
constexpr WPARAM kDespeckleDialog = 1326;
constexpr uint16_t kDialogSize = 65535;

// The window that shows a utility's result: the window itself when the
// raster is changed in place, else the new (active) window; 0 fails.
int32_t resultWindow(DocwinData* w, uint32_t* out) {
  *out = TSL_GetProperty(nullptr, kOverwriteRaster) != 0 ? objectIdOf(w) : activeDocwinId();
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

}  // namespace

int32_t plainDespeckle(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(kArg, 6)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = despeckle(b.get32(kArg), b.get16(49), &id);
  if (r == API_OK) b.put32(kArg, id);
  return r;
}

int32_t plainDeskew(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(kArg, 4) || !b.holds(51, 8)) return API_ERR_INVALID_ARGUMENT;
  double angle = 0;
  memcpy(&angle, b.at(51), sizeof angle);
  uint32_t id = 0;
  const int32_t r = deskew(b.get32(kArg), angle, &id);
  if (r == API_OK) b.put32(kArg, id);
  return r;
}

int32_t plainGetDeskewLimits(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(kArg, 4) || !b.holds(49, 8)) return API_ERR_INVALID_ARGUMENT;
  double angle = 0;
  const int32_t r = deskewLimit(b.get32(kArg), &angle);
  if (r == API_OK) b.putBytes(49, &angle, sizeof angle);
  return r;
}

int32_t plainGuessDeskewAngle(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(kArg, 4) || !b.holds(49, 8)) return API_ERR_INVALID_ARGUMENT;
  double angle = 0;
  const int32_t r = deskewGuess(b.get32(kArg), &angle);
  if (r == API_OK) b.putBytes(49, &angle, sizeof angle);
  return r;
}

int32_t plainNewLayer(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(kArg, 6)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = newLayer(b.get32(kArg), b.get16(49), &id);
  if (r == API_OK) b.put32(kArg, id);
  return r;
}

int32_t plainReorderLayers(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(kArg, 4) || !b.holds(51, 2)) return API_ERR_INVALID_ARGUMENT;
  return reorderLayer(b.get32(kArg), b.get16(51));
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

// A raster file translated: 0 when the target was written, else -1.
TARVEX_API int32_t DDE_XLAT(int32_t argc, char** argv, char*) {
  if (argc != 7) return API_ERR_ARGUMENT_COUNT;
  const int32_t r = TSL_TranslateDoc(argv[0], argv[1], argShort(argv[3]), argShort(argv[4]), argShort(argv[5]),
                                     argShort(argv[6]), argv[2]);
  return r == 1 ? API_OK : API_ERR_FAILED;
}

}  // extern "C"
