/* Names, file names and saved/modified states of what a document window
 * shows (its document, a page, a layer and the window itself), and a
 * layer's kind, for the execute language. Titles and file names go through
 * the same text properties clients read and set, so both roads behave
 * alike. */
#include <string>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Text commands that read and change titles, file names, saved states and layer kinds. A handler
// first checks the argument count, then finds the window from argv[0] and goes from it to the
// document, page or layer. Titles are written by object id through setPropertyText, paths by
// object through TSL_SetProperty, and both are read back through writeText. The dirty status
// setters store the state straight in the file record and then renew the window's caption.
// Statuses for a missing window or object differ between commands, so a shared helper returns null
// and leaves the choice of status to its caller.
constexpr int32_t kNoLayer = -45;
// The object services' answer for a value they do not take.
constexpr int32_t kValueRefused = -3;

// Null gives 0 and does not reach OBJ_GetClass, so a failed lookup can be passed straight in.
uint16_t classOf(const void* o) { return o != nullptr ? OBJ_GetClass(o) : 0; }

// The document is the root of the tree that holds the shown page, so a window without a current
// page has no document here. A null window is accepted, which lets callers pass the answer of
// docwinById unchecked.
void* documentOf(DocwinData* w) { return w != nullptr && w->currentPage != nullptr ? OBJ_GetRoot(w->currentPage) : nullptr; }

// The page of the optional page argument at `at` (absent or 0: current).
void* pageArg(DocwinData* w, int32_t argc, char** argv, int32_t at) {
  // The count is tested before argv is read. With `at` 2, an argc of 3 reads argv[2], while an
  // argc of 2 passes 0.
  return pageOfDocwin(w, argc > at ? argId(argv[at]) : 0);
}

// The layer of a window argument, a layer argument and an optional page,
// loaded and with its view in the window.
ElsData* layerArg(int32_t argc, char** argv, int32_t layerAt, int32_t pageAt) {
  // The caller must have checked that argc covers layerAt; the page index alone is tested here.
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return nullptr;
  // loadedLayer takes the page id before the layer id, the reverse of their order in the text
  // arguments.
  return loadedLayer(w, argc > pageAt ? argId(argv[pageAt]) : 0, argId(argv[layerAt]));
}

// The loaded layer of texts: the window must have its window descriptor
// and a layer id of 0 names none.
ElsData* layerByText(int32_t argc, char** argv, int32_t layerAt, int32_t pageAt) {
  DocwinData* w = docwinById(argId(argv[0]));
  // An unknown window, a missing descriptor, a layer id of 0 and a failed load all end as null, so
  // callers cannot tell them apart and answer one status.
  if (w == nullptr || w->guiRef.window == nullptr || argId(argv[layerAt]) == 0) return nullptr;
  return loadedLayer(w, argc > pageAt ? argId(argv[pageAt]) : 0, argId(argv[layerAt]));
}

// The text is fetched into a local string first, so result stays untouched when the property
// cannot be read, and that status goes back unchanged. The "%s" format keeps a percent sign in a
// title from being taken as a format directive.
int32_t writeText(uint32_t objectId, uint32_t property, char* result, const char* name) {
  std::string text;
  const int32_t r = propertyText(objectId, property, 0, &text);
  if (r == API_OK) api_WriteResult(result, name, "%s", text.c_str());
  return r;
}

// The dirty status answer of an object state.
int32_t dirtyStatus(int32_t state) {
  // The base is 2 when bit 0x1 is set and 1 otherwise; the other bits add to it. State 0 gives 1,
  // 0x3 gives 2 + 8 = 10, 0x4 gives 1 | 4 = 5, and 0xF gives 10 | 4 | 128 = 142.
  int32_t answer = (state & 0x1) != 0 ? 2 : 1;
  if ((state & 0x2) != 0) answer += 8;
  if ((state & 0x4) != 0) answer |= 4;
  if ((state & 0x8) != 0) answer |= 128;
  return answer;
}

// The state setters assign a field directly, and that alone does not redraw a caption, so they
// call this afterwards. A window without a view window is skipped.
void renewCaption(DocwinData* w) {
  if (docwinViewWindow(w) != nullptr) VIW_SetWindowText(w);
}

// A node's access state, and that of its component list's own file.
void setNodeState(void* node, uint32_t state) {
  // The cast is unchecked: callers must first have made sure that the class is OBJCLASS_NODE.
  auto* n = static_cast<DasData*>(node);
  n->file.accessState = state;
  // A node may have no component list. When there is one, its file record gets the same state, so
  // the two records agree.
  if (auto* list = static_cast<ComponentList*>(n->componentList); list != nullptr) list->file.accessState = state;
}

// Several kinds share an answer: 6 gives 1, 5 gives 3, and a kind outside 1 to 8 gives 0 rather
// than an error.
int32_t layerFormat(uint32_t kind) {
  switch (kind) {
    case 1: return 2;
    case 2: case 3: case 4: case 6: case 7: case 8: return 1;
    case 5: return 3;
    default: return 0;
  }
}

// Both ends are included, so (2, 3) means two required arguments and one optional one.
bool inRange(int32_t argc, int32_t low, int32_t high) { return argc >= low && argc <= high; }

}  // namespace
}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_SETWINDOWTITLE(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  return setPropertyText(objectIdOf(w), API_PROP_TITLE, 0, argv[1]);
}

TARVEX_API int32_t DDE_SETDOCUMENTTITLE(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // An unknown window and a window that shows no page get different statuses here.
  void* document = documentOf(w);
  if (document == nullptr) return API_ERR_NO_OBJECT;
  return setPropertyText(objectIdOf(document), API_PROP_TITLE, 0, argv[1]);
}

TARVEX_API int32_t DDE_SETPAGETITLE(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // The title sits at index 1 and the optional page follows it, hence the index 2.
  void* page = pageArg(w, argc, argv, 2);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  return setPropertyText(objectIdOf(page), API_PROP_TITLE, 0, argv[1]);
}

TARVEX_API int32_t DDE_SETLAYERTITLE(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 3, 4)) return API_ERR_ARGUMENT_COUNT;
  // The arguments are window, layer, title and optional page; the indexes 1 and 3 step over the
  // title at 2.
  ElsData* l = layerByText(argc, argv, 1, 3);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  return setPropertyText(objectIdOf(l), API_PROP_TITLE, 0, argv[2]);
}

TARVEX_API int32_t DDE_GETWINDOWTITLE(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = argId(argv[0]);
  // An id of 0 means the active window, and the status is API_ERR_NO_DOCWIN if there is none.
  // Another id is not looked up here; a bad one shows in the status that writeText passes on.
  if (id == 0) {
    id = activeDocwinId();
    if (id == 0) return API_ERR_NO_DOCWIN;
  }
  return writeText(id, API_PROP_TITLE, result, "GetWindowTitle");
}

TARVEX_API int32_t DDE_GETDOCUMENTTITLE(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* document = documentOf(w);
  if (document == nullptr) return API_ERR_NO_OBJECT;
  return writeText(objectIdOf(document), API_PROP_TITLE, result, "GetDocumentTitle");
}

TARVEX_API int32_t DDE_GETPAGETITLE(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 1, 2)) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  void* page = pageArg(docwinById(argId(argv[0])), argc, argv, 1);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  return writeText(objectIdOf(page), API_PROP_TITLE, result, "GetPageTitle");
}

TARVEX_API int32_t DDE_GETLAYERTITLE(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  ElsData* l = layerArg(argc, argv, 1, 2);
  // A missing layer is answered with -45 here and in GetLayerFormat, while the other layer
  // commands answer API_ERR_NO_OBJECT.
  if (l == nullptr) return kNoLayer;
  return writeText(objectIdOf(l), API_PROP_TITLE, result, "GetLayerTitle");
}

TARVEX_API int32_t DDE_SETDOCUMENTFILENAME(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  void* document = documentOf(docwinById(argId(argv[0])));
  if (document == nullptr) return API_ERR_NO_OBJECT;
  // A refused path is reported as a file name error for the document; the page and layer forms
  // report API_ERR_FAILED.
  return TSL_SetProperty(document, PROP_PATH, reinterpret_cast<intptr_t>(argv[1])) == 0 ? API_OK : API_ERR_FILE_NAME;
}

TARVEX_API int32_t DDE_SETPAGEFILENAME(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  void* page = pageArg(docwinById(argId(argv[0])), argc, argv, 2);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  return TSL_SetProperty(page, PROP_PATH, reinterpret_cast<intptr_t>(argv[1])) == 0 ? API_OK : API_ERR_FAILED;
}

TARVEX_API int32_t DDE_SETLAYERFILENAME(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 3, 4)) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerByText(argc, argv, 1, 3);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  return TSL_SetProperty(l, PROP_PATH, reinterpret_cast<intptr_t>(argv[2])) == 0 ? API_OK : API_ERR_FAILED;
}

TARVEX_API int32_t DDE_GETDOCUMENTFILENAME(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(argId(argv[0]));
  // Testing the current page here turns a window without a page into API_ERR_NO_DOCWIN;
  // GetDocumentTitle answers API_ERR_NO_OBJECT for the same case.
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  void* document = documentOf(w);
  if (document == nullptr) return API_ERR_NO_OBJECT;
  return writeText(objectIdOf(document), API_PROP_FILENAME, result, "GetDocumentFilename");
}

TARVEX_API int32_t DDE_GETPAGEFILENAME(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 1, 2)) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  void* page = pageArg(docwinById(argId(argv[0])), argc, argv, 1);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  return writeText(objectIdOf(page), API_PROP_FILENAME, result, "GetPageFilename");
}

TARVEX_API int32_t DDE_GETLAYERFILENAME(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  ElsData* l = layerByText(argc, argv, 1, 2);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  return writeText(objectIdOf(l), API_PROP_FILENAME, result, "GetLayerFilename");
}

TARVEX_API int32_t DDE_GETDOCUMENTDIRTYSTATUS(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  void* document = documentOf(docwinById(argId(argv[0])));
  // documentOf gives null both for an unknown window and for one without a current page, and both
  // get this status.
  if (document == nullptr) return API_ERR_NO_DOCWIN;
  api_WriteResult(result, "GetDocumentDirtyStatus", "%d", dirtyStatus(TSL_GetObjectState(document, 1)));
  return API_OK;
}

TARVEX_API int32_t DDE_GETDOCUMENTSTATE(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 1, 3)) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  int32_t state = 0;
  // The argument count picks the object: three name a layer, two a page, one the document. In the
  // layer form the page id comes before the layer id, unlike in the other layer commands.
  if (argc == 3) {
    ElsData* l = w != nullptr ? loadedLayer(w, argId(argv[1]), argId(argv[2])) : nullptr;
    if (l == nullptr) return API_ERR_NO_OBJECT;
    state = TSL_GetObjectState(l, 0);
  } else if (argc == 2) {
    void* page = pageOfDocwin(w, argId(argv[1]));
    if (page == nullptr) return API_ERR_NO_OBJECT;
    state = TSL_GetObjectState(page, 1);
  } else {
    void* document = documentOf(w);
    if (document == nullptr) return API_ERR_NO_OBJECT;
    state = TSL_GetObjectState(document, 1);
  }
  api_WriteResult(result, "GetDocumentState", "%d", dirtyStatus(state));
  return API_OK;
}

TARVEX_API int32_t DDE_GETPAGEDIRTYSTATUS(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  // argv[1] is not the page: it is handed on as the second argument of TSL_GetObjectState. The
  // page is the optional argv[2].
  void* page = pageArg(docwinById(argId(argv[0])), argc, argv, 2);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetPageDirtyStatus", "%d", dirtyStatus(TSL_GetObjectState(page, argShort(argv[1]))));
  return API_OK;
}

TARVEX_API int32_t DDE_GETLAYERDIRTYSTATUS(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerByText(argc, argv, 1, 2);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  // The stored number goes out as it is, without dirtyStatus, so a value written by
  // SetLayerDirtyStatus reads back the same. The page and document forms translate an object state
  // instead.
  api_WriteResult(result, "GetLayerDirtyStatus", "%d", static_cast<int>(l->file.accessState));
  return API_OK;
}

TARVEX_API int32_t DDE_SETLAYERDIRTYSTATUS(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 3, 4)) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerByText(argc, argv, 1, 3);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  l->file.accessState = argId(argv[2]);
  // layerByText hands back just the layer, so the window is looked up again for its caption.
  renewCaption(docwinById(argId(argv[0])));
  return API_OK;
}

TARVEX_API int32_t DDE_SETPAGEDIRTYSTATUS(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = pageArg(w, argc, argv, 2);
  // The class test protects the DasData cast in setNodeState.
  if (page == nullptr || classOf(page) != OBJCLASS_NODE) return API_ERR_NO_OBJECT;
  setNodeState(page, argId(argv[1]));
  renewCaption(w);
  return API_OK;
}

TARVEX_API int32_t DDE_SETDOCUMENTDIRTYSTATUS(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* document = documentOf(w);
  if (document == nullptr || classOf(document) != OBJCLASS_NODE) return API_ERR_NO_OBJECT;
  setNodeState(document, argId(argv[1]));
  renewCaption(w);
  return API_OK;
}

TARVEX_API int32_t DDE_GETLAYERFORMAT(int32_t argc, char** argv, char* result) {
  if (!inRange(argc, 2, 3)) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerArg(argc, argv, 1, 2);
  if (l == nullptr) return kNoLayer;
  api_WriteResult(result, "GetLayerFormat", "%d", layerFormat(l->kind));
  return API_OK;
}

TARVEX_API int32_t DDE_SETRASTERINFOSTRING(int32_t argc, char** argv, char*) {
  if (!inRange(argc, 3, 4)) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerArg(argc, argv, 1, 3);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  const int32_t r = DOC_SetProperty(l, PROP_RASTER_HEADER_TEXT, reinterpret_cast<intptr_t>(argv[2]));
  // The refusal code is also nonzero, so it must be tested before the general failure below or
  // clients would lose the difference.
  if (r == kValueRefused) return API_ERR_INVALID_ARGUMENT;
  return r == 0 ? API_OK : API_ERR_FAILED;
}

}  // extern "C"
