/* Questions clients ask in the execute language about the system's
 * settings and about documents: the raster output formats, the permissions
 * of documents, pages and layers, the display parameters of page and layer
 * views, a raster layer's information text and the symbol files; and the
 * registration of an external resolver. Answers are texts, cut at 4095
 * characters. */
#include <string.h>

#include <string>

#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Tagged-file type of a symbol file.
constexpr TaggedFileType kSymbolFileType = 17;
// The one format list there is.
constexpr int32_t kRasterFormatList = 2;

// Null gives 0, so the result of a lookup can be compared with a class constant without a null
// test first.
uint16_t classOf(const void* o) { return o != nullptr ? OBJ_GetClass(o) : 0; }

// Shared body of the two format list commands, which differ in the error passed as refused. The
// answer is the entry count, the position of the selected format, then extension, name and index
// per entry. With entries tif/TIFF/3 and pcx/PCX/7 and output format 7 it reads
// "2,1,tif,TIFF,3,pcx,PCX,7".
int32_t formatList(int32_t argc, char** argv, char* result, int32_t refused, const char* name) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (argShort(argv[0]) != kRasterFormatList) return refused;
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (prefs == nullptr) return API_ERR_FAILED;
  std::string entries;
  int count = 0, selected = -1;
  // The bound on count ends the walk after 65535 entries, however long the chain is.
  for (const RasterEntry* e = prefs->rasterFormats; e != nullptr && count < 0xFFFF; e = e->next, ++count) {
    // Keeps the position in the list, not the entry's own index; if two entries carry the same
    // index, the first one wins.
    if (selected < 0 && e->index == prefs->outputRasterFormat) selected = count;
    // strnlen stops at the field size, so a text that fills its field without a terminator is not
    // read past the end.
    entries += "," + std::string(e->extension, strnlen(e->extension, sizeof e->extension)) + "," +
               std::string(e->name, strnlen(e->name, sizeof e->name)) + "," + std::to_string(e->index);
  }
  // If no entry matches the output format, position 0 is reported, the same as when the first
  // entry is selected.
  const std::string text = std::to_string(count) + "," + std::to_string(selected < 0 ? 0 : selected) + entries;
  api_WriteResult(result, name, "%s", text.c_str());
  return API_OK;
}

// Reads argv[1] unchecked, so callers must first have made sure that argc is 2 or 3. Clients send
// window, layer, then optionally page, while loadedLayer takes the page before the layer. An
// omitted page is passed as 0; layer id 0 is refused.
ElsData* layerByText(int32_t argc, char** argv) {
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr || w->guiRef.window == nullptr || argId(argv[1]) == 0) return nullptr;
  return loadedLayer(w, argc == 3 ? argId(argv[2]) : 0, argId(argv[1]));
}

int32_t oneOrZero(int32_t v) { return v != 0 ? 1 : 0; }

// The symbol list's text while the directory is walked.
struct SymbolList {
  // Each name is preceded by a comma, so the whole string can follow the count directly.
  std::string names;
  unsigned count = 0;
};

}  // namespace
}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

// Called by FLR_EnumFileList for each file, with the SymbolList as context. Every path returns 0,
// so a file that can't be identified, has another type or yields no full name is simply left out
// of both names and count.
TARVEX_API int API_DDEEnumSymbols(FileSpec* file, FileStat*, void* context) {
  auto* list = static_cast<SymbolList*>(context);
  if (file == nullptr || list == nullptr) return 0;
  TaggedFileType type = 0;
  int32_t version = 0;
  if (TFL_DetermineFileType(file, &type, &version) != 0 || type != kSymbolFileType) return 0;
  char full[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(full, file->directory, file->name) != 0) return 0;
  // Names beyond the answer size would be cut anyway, so collecting stops there. The count below
  // still goes on, and a client can see from it that names are missing.
  if (list->names.size() < API_RESULT_SIZE) {
    list->names += ",";
    list->names += full;
  }
  ++list->count;
  return 0;
}

// A list number other than 2 gives API_ERR_INVALID_ARGUMENT here, but API_ERR_FAILED in
// DDE_GETFORMATLIST.
TARVEX_API int32_t DDE_GETLAYERFORMATLIST(int32_t argc, char** argv, char* result) {
  return formatList(argc, argv, result, API_ERR_INVALID_ARGUMENT, "GetLayerFormatList");
}

TARVEX_API int32_t DDE_GETFORMATLIST(int32_t argc, char** argv, char* result) {
  return formatList(argc, argv, result, API_ERR_FAILED, "GetLayerFormatList");
}

TARVEX_API int32_t DDE_GETDOCUMENTPERMS(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetDocumentPerms", "%d", 10);
  return API_OK;
}

// The permissions come from the page's component list, so a page without one is answered like a
// missing page. The false passed to clientPermissions marks the page case; DDE_GETLAYERPERMS
// passes true.
TARVEX_API int32_t DDE_GETPAGEPERMS(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  void* page = pageOfDocwin(docwinById(argId(argv[0])), argc == 2 ? argId(argv[1]) : 0);
  const auto* list = page != nullptr ? tarvex::docGet<PROP_COMPONENT_LIST>(page) : nullptr;
  if (list == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetPagePerms", "%d", static_cast<int>(clientPermissions(list->permissions, false)));
  return API_OK;
}

TARVEX_API int32_t DDE_GETLAYERPERMS(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerByText(argc, argv);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetLayerPerms", "%d", static_cast<int>(clientPermissions(l->permissions, true)));
  return API_OK;
}

// Clients get nine values by position, so their order must stay. Sample is reported as 1 when the
// stored value is 0, and mirror as 1 only for the stored value 4. With rotation 90, mirror 4 and
// all else 0 the answer is "0,0,1,90,1,0,0,0,0".
TARVEX_API int32_t DDE_GETLAYERDISPLAYPARMS(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  ElsData* l = layerOfPage(pageOfDocwin(w, argc == 3 ? argId(argv[2]) : 0), argId(argv[1]));
  const auto* d = l != nullptr ? tarvex::docViewGet<VPROP_DISPLAY>(w, l) : nullptr;
  if (d == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetLayerDisplayParms", "%d,%d,%d,%d,%d,%d,%d,%d,%d", oneOrZero(d->dspInvert),
                  oneOrZero(d->dspNegative), d->dspSample == 0 ? 1 : 0, static_cast<int>(d->dspRotation),
                  d->dspMirror == 4 ? 1 : 0, oneOrZero(d->dspShowEraseOutlines), oneOrZero(d->dspShowPasteOutlines),
                  oneOrZero(d->dspShowAnnotations), oneOrZero(d->dspShowHotspots));
  return API_OK;
}

// Tells three failures apart: no document window, no page (-44), and a page without a page view in
// this window.
TARVEX_API int32_t DDE_GETPAGEDISPLAYPARMS(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, argc == 2 ? argId(argv[1]) : 0);
  if (page == nullptr) return -44;
  void* view = DOC_GetView(w, page);
  // The class must be checked before the cast below, since DOC_GetView hands back an untyped
  // pointer; a null view fails here too.
  if (classOf(view) != OBJCLASS_PAGE_VIEW) return API_ERR_NO_OBJECT;
  const DisplayBlock& d = static_cast<PageViewData*>(view)->display;
  api_WriteResult(result, "GetPageDisplayParms", "%d,%d,%d,%d", oneOrZero(d.dspInvert), oneOrZero(d.dspNegative),
                  static_cast<int>(d.dspRotation), d.dspMirror == 4 ? 1 : 0);
  return API_OK;
}

TARVEX_API int32_t DDE_GETRASTERINFOSTRING(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  ElsData* l = layerByText(argc, argv);
  auto* header = l != nullptr ? tarvex::docGet<PROP_RASTER_HEADER>(l) : nullptr;
  const RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  if (info == nullptr) return API_ERR_NO_OBJECT;
  // A header without a description is a success with an empty text, not an error.
  api_WriteResult(result, "GetRasterInfoString", "%s", info->description != nullptr ? info->description : "");
  return API_OK;
}

TARVEX_API int32_t DDE_GETSYMBOLLIST(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  const char* directory = tarvex::systemGet<SPROP_SYMBOL_DIR>();
  if (directory == nullptr) return API_ERR_FAILED;
  // The mask lets every file name through; API_DDEEnumSymbols picks the symbol files by their
  // type.
  char* masks = FLR_CombinePathsAndMasks(directory, "*.*");
  if (masks == nullptr) return API_ERR_FAILED;
  SymbolList list;
  list.names.reserve(API_RESULT_SIZE);
  const int r = FLR_EnumFileList(masks, API_DDEEnumSymbols, 0, &list);
  // Freed before the result is tested, so the failure path releases the masks as well.
  RMM_Free(masks);
  if (r < 0) return API_ERR_FAILED;
  // Without any symbol file the text is just "0", with no comma after it.
  std::string text = std::to_string(list.count) + list.names;
  api_WriteResult(result, "GetSymbolList", "%s", text.c_str());
  return API_OK;
}

TARVEX_API int32_t DDE_REGISTEREXTERNALRESOLVER(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const uint32_t id = ACL_RegisterExternalResolver(argv[0], argId(argv[1]));
  // An id of 0 means the registration failed, so it is never sent as an answer.
  if (id == 0) return API_ERR_FAILED;
  api_WriteResult(result, "RegisterExternalResolver", "%d", static_cast<int>(id));
  return API_OK;
}

}  // extern "C"
