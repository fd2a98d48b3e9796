/* Saving for clients: a document, page or layer of a document window saved
 * in place or under a new name and format, or a copy exported while the
 * object keeps its own file. Every road ends in the document manager's
 * two steps: the files and format named, then written (a file is written
 * beside its target and takes its place once complete). */
#include <stdio.h>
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

// Flags: overwrite an existing file; export a layer (save a copy).
constexpr uint16_t kOverwrite = 0x1, kExport = 0x2;
// Save modes: in place, under the given name, a copy under it.
constexpr int32_t kInPlace = 1, kUnderName = 2, kCopy = 3;
// Client format codes of documents and pages, and the formats they name.
constexpr int32_t kSingleFile = 601, kComponentFiles = 602, kMultiPageTiff = 603, kDcx = 604;
// The layer format the client's code 9 converts to: it cannot be written.
constexpr int32_t kUnwritable = 9;
// The file record state of unsaved changes.
constexpr uint32_t kModifiedState = 2;
// "Keep the header's rotation" for the preparation.
constexpr uint16_t kKeepRotation = 0xFFFF;
// Layer kinds: raster.
constexpr uint32_t kRasterKind = 1;

void copyText(char* to, size_t size, const char* from) { snprintf(to, size, "%s", from != nullptr ? from : ""); }

ComponentList* componentListOf(void* node) { return tarvex::docGet<PROP_COMPONENT_LIST>(node); }

FileSpec specOf(const FileRecord& r) {
  FileSpec spec{};
  copyText(spec.name, sizeof spec.name, r.fileName);
  copyText(spec.directory, sizeof spec.directory, r.directory);
  spec.volume = r.volume;
  return spec;
}

void markModified(DasData* node, ComponentList* list) {
  ACL_SetState(&node->file, kModifiedState, 0);
  if (list != nullptr) ACL_SetState(&list->file, kModifiedState, 0);
}

// True when a layer under the node reads its data from the file: a
// component list written there would replace the data it refers to (a
// document opened from a multi-page TIFF has the TIFF as its list's file).
bool readsDataFrom(void* node, const FileSpec& target) {
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (ElsData* l = asLayerObject(c)) {
      if (FLR_CompareFilenames(&target, nullptr, nullptr, &l->file) != 0) return true;
    } else if (isTreeNode(c) && readsDataFrom(c, target)) {
      return true;
    }
  }
  return false;
}

// A document, set or page saved in place or under a new name.
int32_t saveNode(DocwinData* w, DasData* node, const std::string& file, const std::string& title, uint16_t flags,
                 int32_t apiFormat) {
  ComponentList* list = componentListOf(node);
  int32_t format = 0;
  switch (apiFormat) {
    case kSingleFile: format = DOC_FORMAT_QMF; break;
    case kComponentFiles: format = DOC_FORMAT_DAS_M; break;
    case kMultiPageTiff: format = DOC_FORMAT_MULTIPAGE_TIFF; break;
    case kDcx: format = DOC_FORMAT_DCX; break;
    default: return API_ERR_UNKNOWN_FORMAT;
  }
  if ((apiFormat == kMultiPageTiff || apiFormat == kDcx) && list != nullptr) return API_ERR_UNKNOWN_FORMAT;
  if (format == DOC_FORMAT_DAS_M) {
    // Refused before anything changes: the list would overwrite its own
    // pages' data.
    FileSpec target = specOf(node->file);
    if (!file.empty()) {
      FileSpec parts{};
      if (FLR_SplitPath(file.c_str(), parts.directory, parts.name) != 0 || parts.name[0] == '\0')
        return API_ERR_FILE_NAME;
      copyText(target.name, sizeof target.name, parts.name);
      if (parts.directory[0] != '\0') copyText(target.directory, sizeof target.directory, parts.directory);
    }
    if (readsDataFrom(node, target)) return API_ERR_FAILED;
  }
  if (!file.empty()) {
    FileSpec parts{};
    if (FLR_SplitPath(file.c_str(), parts.directory, parts.name) != 0 || parts.name[0] == '\0')
      return API_ERR_FILE_NAME;
    copyText(node->file.fileName, sizeof node->file.fileName, parts.name);
    if (parts.directory[0] != '\0') copyText(node->file.directory, sizeof node->file.directory, parts.directory);
    if (list != nullptr) {
      copyText(list->file.fileName, sizeof list->file.fileName, node->file.fileName);
      copyText(list->file.directory, sizeof list->file.directory, node->file.directory);
    }
    markModified(node, list);
  }
  if (!title.empty()) {
    DOC_SetProperty(node, PROP_NAME, reinterpret_cast<intptr_t>(title.c_str()));
    markModified(node, list);
  }
  FileSpec spec = specOf(node->file);
  const int32_t mode = file.empty() ? kInPlace : kUnderName;
  if (TSL_PrepareObjectForSave(node, &spec, format, title.empty() ? nullptr : title.c_str(), 0, nullptr) != 0 ||
      TSL_SaveObject(node, mode, flags & kOverwrite) != 0)
    return API_ERR_FAILED;
  if (format == DOC_FORMAT_DAS_M && list != nullptr && DOC_CountUndeletedChildren(node) == 1) {
    // A page of one layer is written once more through a view of it, with
    // the header's own rotation.
    if (DOC_GetView(w, node) == nullptr) {
      if (DOC_ResolveUnknown(node, nullptr) != 0 || DOC_LoadAllData(node) != 0 || DOC_NewView(w, node) == nullptr)
        return API_ERR_FAILED;
    }
    markModified(node, list);
    spec = specOf(node->file);
    if (TSL_PrepareObjectForSave(node, &spec, DOC_FORMAT_DAS_M, node->name, kKeepRotation, nullptr) != 0 ||
        TSL_SaveObject(node, kUnderName, flags & kOverwrite) != 0)
      return API_ERR_FAILED;
  }
  return API_OK;
}

// A layer saved in place, under a new name or as a copy; rotation in
// quarter turns, -1 for the layer's own.
int32_t saveLayer(ElsData* layer, const std::string& file, const std::string& title, uint16_t flags,
                  int32_t apiFormat, int32_t rotation) {
  const int32_t mode = file.empty() ? kInPlace : ((flags & kExport) != 0 ? kCopy : kUnderName);
  RastHeaderInfo* info = layer->kind == kRasterKind && layer->rasterHeader != nullptr
                             ? HEL_QueryUsefulInfo(layer->rasterHeader)
                             : nullptr;
  FileSpec spec{};
  int32_t format = -1;
  if (!file.empty()) {
    if (FLR_SplitPath(file.c_str(), spec.directory, spec.name) != 0 || spec.name[0] == '\0') return API_ERR_FILE_NAME;
    format = TSL_FFConvertFromAPI(apiFormat);
    if (format == kUnwritable || format < 0) return API_ERR_UNKNOWN_FORMAT;
  } else {
    spec = specOf(layer->file);
    spec.volume = 0;
    if (info != nullptr) {
      int32_t index = 0;
      if (CFG_HelToCfgHeader(info->formatId, info->dataType, &index) == 0 && index > 0) format = index;
    }
    // A layer without a header of its own keeps the format it has.
    if (format < 0) format = static_cast<int32_t>(layer->currentFormat);
  }
  const std::string name = title.empty() ? std::string(layer->name) : title;
  uint16_t turn = kKeepRotation;
  if (rotation != -1)
    turn = static_cast<uint16_t>(static_cast<int16_t>((static_cast<int64_t>(rotation) * 90) % 360));
  else if (info != nullptr)
    turn = static_cast<uint16_t>(info->rotation);
  if (layer->kind == kRasterKind) {
    // A colour or grey raster goes only into a format that can hold it.
    int32_t helFormat = 0, dataType = 0;
    CFG_CfgToHelHeader(format, &helFormat, &dataType, nullptr);
    const auto* colours = tarvex::docViewGet<VPROP_PALETTE>(nullptr, layer);
    if (colours != nullptr && colours->bitsPerPixel > 1 && HEL_TestAttrib(helFormat, dataType, 1) == 0)
      return API_ERR_UNKNOWN_FORMAT;
  }
  if (TSL_PrepareObjectForSave(layer, &spec, format, name.c_str(), turn, nullptr) != 0 ||
      TSL_SaveObject(layer, mode, flags & kOverwrite) != 0)
    return API_ERR_FAILED;
  return API_OK;
}

// The save-object worker: a node or a layer shown by a document window.
int32_t saveObject(uint32_t windowId, uint32_t objectId, uint16_t flags, int32_t apiFormat, const std::string& file,
                   const std::string& title) {
  void* wo = windowId != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(windowId)) : nullptr;
  if (wo == nullptr || OBJ_GetClass(wo) != OBJCLASS_DOCWIN) return API_ERR_NO_DOCWIN;
  void* o = objectId != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(objectId)) : nullptr;
  if (o == nullptr) return API_ERR_NO_OBJECT;
  if (isTreeNode(o)) return saveNode(static_cast<DocwinData*>(wo), static_cast<DasData*>(o), file, title, flags, apiFormat);
  if (ElsData* l = asLayerObject(o)) return saveLayer(l, file, title, flags, apiFormat, -1);
  return API_ERR_NO_OBJECT;
}

std::string arg(char** argv, int i) { return argv[i] != nullptr ? argv[i] : ""; }

// The common rules of the execute forms: "save as" needs a file name.
bool saveAsWithoutName(char** argv, int saveAs, int file) {
  return argShort(argv[saveAs]) == 1 && arg(argv, file).empty();
}

// The client format code of a document or page selector, or 0.
int32_t nodeFormat(int32_t selector, bool page) {
  switch (selector) {
    case 0: return kComponentFiles;
    case 1: return kSingleFile;
    case 2: return page ? 0 : kMultiPageTiff;
    case 3: return page ? 0 : kDcx;
    default: return 0;
  }
}

// The page a page command names (window's current page or one by id).
int32_t pageCommand(int32_t argc, char** argv, int formatArg, int overwriteArg, bool keepIdentity) {
  if (argc != 6 && argc != 7) return API_ERR_ARGUMENT_COUNT;
  if (saveAsWithoutName(argv, 1, 2)) return API_ERR_INVALID_ARGUMENT;
  const int32_t format = nodeFormat(argShort(argv[formatArg]), true);
  if (format == 0) return API_ERR_UNKNOWN_FORMAT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, argc == 7 ? argId(argv[6]) : 0);
  if (page == nullptr || !isTreeNode(page)) return keepIdentity ? -44 : API_ERR_NO_OBJECT;
  const uint16_t flags = argShort(argv[overwriteArg]) != 0 ? kOverwrite : 0;
  auto* node = static_cast<DasData*>(page);
  if (!keepIdentity) return saveNode(w, node, arg(argv, 2), arg(argv, 3), flags, format);
  // An export: the page keeps its file and name whatever the save did.
  char directory[sizeof node->file.directory], fileName[sizeof node->file.fileName], name[sizeof node->name];
  memcpy(directory, node->file.directory, sizeof directory);
  memcpy(fileName, node->file.fileName, sizeof fileName);
  memcpy(name, node->name, sizeof name);
  const int32_t r = saveNode(w, node, arg(argv, 2), arg(argv, 3), flags, format);
  memcpy(node->file.directory, directory, sizeof directory);
  memcpy(node->file.fileName, fileName, sizeof fileName);
  DOC_SetProperty(node, PROP_NAME, reinterpret_cast<intptr_t>(name));
  return r;
}

// "SaveLayer" and "ExportLayer": the layer by position (1-1023) among the
// current page's children or by id.
int32_t layerCommand(int32_t argc, char** argv, uint16_t extraFlags) {
  if (argc != 8 && argc != 9) return API_ERR_ARGUMENT_COUNT;
  if (saveAsWithoutName(argv, 2, 3)) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  const uint32_t id = argId(argv[1]);
  ElsData* layer = id >= 1 && id <= 1023 ? asLayerObject(nthChild(w->currentPage, id - 1))
                                         : asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(id)));
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  if (DOC_LoadAllData(layer) != 0) return API_ERR_FAILED;
  const uint16_t flags = static_cast<uint16_t>((argShort(argv[5]) != 0 ? kOverwrite : 0) | extraFlags);
  return saveLayer(layer, arg(argv, 3), arg(argv, 4), flags, argShort(argv[6]), argShort(argv[7]));
}

}  // namespace

int32_t plainSaveObject(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSaveObject;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), blocks::kSaveObject.at("fileName") + 1 - blocks::kArgs))
    return API_ERR_INVALID_ARGUMENT;
  // The title must end inside its field, the file name inside the block.
  const size_t titleLength =
      strnlen(reinterpret_cast<const char*>(b.at(row.at("title"))), row.end("title") - row.at("title"));
  if (titleLength == row.end("title") - row.at("title")) return API_ERR_INVALID_ARGUMENT;
  const std::string file = b.text(row.at("fileName"));
  if (!b.holds(row.at("fileName"), file.size() + 1)) return API_ERR_INVALID_ARGUMENT;
  const std::string title(reinterpret_cast<const char*>(b.at(row.at("title"))), titleLength);
  return saveObject(b.get32(row.at("docwin")), b.get32(row.at("object")), b.get16(row.at("flags")),
                    b.get16(row.at("format")), file, title);
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_SAVEDOCUMENT(int32_t argc, char** argv, char*) {
  if (argc != 6) return API_ERR_ARGUMENT_COUNT;
  if (saveAsWithoutName(argv, 1, 2)) return API_ERR_INVALID_ARGUMENT;
  const int32_t format = nodeFormat(argShort(argv[4]), false);
  if (format == 0) return API_ERR_UNKNOWN_FORMAT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  if (w->currentPage == nullptr) return API_ERR_NO_OBJECT;
  void* document = OBJ_GetParent(w->currentPage);
  if (document == nullptr || !isTreeNode(document)) document = w->currentPage;
  const uint16_t flags = argShort(argv[5]) != 0 ? kOverwrite : 0;
  return saveNode(w, static_cast<DasData*>(document), arg(argv, 2), arg(argv, 3), flags, format);
}

TARVEX_API int32_t DDE_SAVEPAGE(int32_t argc, char** argv, char*) { return pageCommand(argc, argv, 4, 5, false); }

TARVEX_API int32_t DDE_EXPORTPAGE(int32_t argc, char** argv, char*) { return pageCommand(argc, argv, 5, 4, true); }

TARVEX_API int32_t DDE_SAVELAYER(int32_t argc, char** argv, char*) { return layerCommand(argc, argv, 0); }

TARVEX_API int32_t DDE_EXPORTLAYER(int32_t argc, char** argv, char*) { return layerCommand(argc, argv, kExport); }

// The older single command: the page's only layer, or the page.
TARVEX_API int32_t DDE_SAVE(int32_t argc, char** argv, char*) {
  if (argc != 5) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr || docwinViewWindow(w) == nullptr) return API_ERR_NO_DOCWIN;
  void* page = w->currentPage;
  if (page == nullptr) return API_ERR_NO_OBJECT;
  void* only = DOC_CountUndeletedChildren(page) == 1 ? DOC_GetLastUndeletedChild(page) : nullptr;
  void* object = asLayerObject(only) != nullptr ? only : page;
  const int32_t format = object == page ? DOC_FORMAT_DAS_M : 0;
  FileSpec spec{};
  if (argShort(argv[1]) == 0) {
    ComponentList* list = componentListOf(page);
    // A page without a list of its own has nowhere to be saved in place.
    if (list == nullptr) return API_ERR_FAILED;
    spec = FileSpec{};
    snprintf(spec.name, sizeof spec.name, "%s", list->file.fileName);
    snprintf(spec.directory, sizeof spec.directory, "%s", list->file.directory);
  } else if (!arg(argv, 2).empty()) {
    FLR_SplitPath(argv[2], spec.directory, spec.name);
  }
  // A nonzero overwrite asks before an existing file is replaced; a refusal
  // or a failed write is answered as such, like the other save commands.
  if (TSL_PrepareObjectForSave(object, &spec, format, static_cast<DasData*>(page)->name, kKeepRotation, nullptr) != 0 ||
      TSL_SaveObject(object, 2, argShort(argv[4]) != 0 ? 1 : 0) != 0)
    return API_ERR_FAILED;
  return API_OK;
}

}  // extern "C"
