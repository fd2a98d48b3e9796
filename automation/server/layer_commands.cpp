/* Layers and raster files for clients: a new empty layer of a page, a
 * layer moved to another place among its page's layers, and a raster file
 * translated into another file and format. */
#include <string>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"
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
