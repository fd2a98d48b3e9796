/* One drawing attribute of the selected element of a vector layer read and
 * changed as text, and every text of a vector layer written to a file,
 * each with its terminating zero. The file is written beside its target
 * and takes the target's place once complete. */
#include <string.h>

#include <algorithm>
#include <string>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_replace.h"

namespace tarvex::api {
namespace {

constexpr int32_t kNoLayer = -45;
constexpr int32_t kBadUnit = 255;
constexpr size_t kTextAt = 59;
constexpr int32_t kLastAttribute = 25;
// The unit of a value text when the execute form gives none: dots.
constexpr int32_t kDefaultUnit = 3;

ElsData* layerOfId(uint32_t id) { return asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(id))); }

int32_t setObjectAttribute(uint32_t layerId, uint32_t selector, int32_t attribute, const std::string& text,
                           int32_t unit) {
  ElsData* layer = layerOfId(layerId);
  if (layer == nullptr) return kNoLayer;
  if (unit != 1 && unit != 2 && unit != 3) return kBadUnit;
  if (selector != 0 || EEL_ObjectsSelected(layer) == 0) return API_ERR_NO_OBJECT;
  int32_t value[2] = {0, 0};
  if (parseToolAttribute(attribute, unit, text.c_str(), value) < 0) return API_ERR_INVALID_ARGUMENT;
  return TSL_SetObjectAttribute(layer, 0, attribute, value, unit) == 0 ? API_OK : API_ERR_INVALID_ARGUMENT;
}

int32_t getObjectAttribute(uint32_t layerId, uint32_t selector, int32_t attribute, std::string* text) {
  ElsData* layer = layerOfId(layerId);
  if (layer == nullptr) return kNoLayer;
  if (selector != 0) return API_ERR_NO_OBJECT;
  if (attribute < 1 || attribute > kLastAttribute) return API_ERR_INVALID_ARGUMENT;
  int32_t value[2] = {0, 0};
  int32_t unit = 0;
  if (TSL_GetObjectAttribute(layer, 0, attribute, value, &unit) != 0) return API_ERR_INVALID_ARGUMENT;
  return formatToolAttribute(attribute, value, unit, text);
}

// The layer's texts written to the file: the number of strings in *count.
// A file that cannot be written answers -1 and leaves any earlier file
// of that name as it was.
int32_t extractText(uint32_t layerId, const std::string& fileName, int32_t option, uint32_t* count) {
  *count = 0;
  ElsData* layer = layerOfId(layerId);
  if (layer == nullptr) return kNoLayer;
  if (fileName.empty()) return API_ERR_FILE_NAME;
  FileSpec spec{};
  if (FLR_SplitPath(fileName.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
  ReplacingFile file(spec);
  if (file.stream() == nullptr) return API_ERR_FAILED;
  const int32_t n = TSL_ExtractText(layer, file.stream(), option);
  if (!file.commit()) return API_ERR_FAILED;
  *count = static_cast<uint32_t>(std::max(n, 0));
  return API_OK;
}

// The layer of an execute form: window (0 the active one), layer position
// or id and page (0 the current one); 0 when there is none.
uint32_t executeLayer(const char* docwin, const char* layer, const char* page) {
  DocwinData* w = docwinById(argId(docwin));
  if (w == nullptr) return 0;
  return objectIdOf(loadedLayer(w, page != nullptr ? argId(page) : 0, argId(layer)));
}

}  // namespace

int32_t plainSetObjectAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetObjectAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 12)) return API_ERR_INVALID_ARGUMENT;
  // The value text ends inside the block.
  if (!b.holds(row.at("text"), 1) ||
      strnlen(reinterpret_cast<const char*>(b.at(row.at("text"))), b.size() - kTextAt) == b.size() - kTextAt)
    return API_ERR_INVALID_ARGUMENT;
  return setObjectAttribute(b.get32(row.at("object")), b.get32(row.at("p1")), b.get16(row.at("p2")),
                            b.text(row.at("text")), b.get16(row.at("p3")));
}

int32_t plainGetObjectAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetObjectAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 14)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t size = b.get16(row.at("size"));
  if (size != 0 && !b.holds(kTextAt, size)) return API_ERR_INVALID_ARGUMENT;
  std::string text;
  const int32_t r = getObjectAttribute(b.get32(row.at("object")), b.get32(row.at("p1")), b.get16(row.at("p2")), &text);
  if (r != API_OK) return r;
  if (size == 0) return API_ERR_FAILED;
  const size_t n = std::min<size_t>(text.size(), size - 1u);
  b.putBytes(kTextAt, text.data(), n);
  const char zero = 0;
  b.putBytes(kTextAt + n, &zero, 1);
  return API_OK;
}

int32_t plainExtractText(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kExtractText;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8) || !b.holds(row.at("fileName"), 1)) return API_ERR_INVALID_ARGUMENT;
  // The file name ends inside the block.
  if (strnlen(reinterpret_cast<const char*>(b.at(row.at("fileName"))), b.size() - 53) == b.size() - 53)
    return API_ERR_INVALID_ARGUMENT;
  uint32_t count = 0;
  const int32_t r = extractText(b.get32(row.at("docwin")), b.text(row.at("fileName")),
                                static_cast<int32_t>(b.get32(row.at("p1"))), &count);
  if (r == API_OK) b.put32(blocks::kArgs, count);
  return r;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_SETOBJECTATTRIBUTE(int32_t argc, char** argv, char*) {
  if (argc < 5 || argc > 7) return API_ERR_ARGUMENT_COUNT;
  const uint32_t layer = executeLayer(argv[0], argv[1], argc == 7 ? argv[6] : nullptr);
  if (layer == 0) return API_ERR_NO_OBJECT;
  const int32_t unit = argc >= 6 ? argShort(argv[5]) : kDefaultUnit;
  return setObjectAttribute(layer, argId(argv[2]), argShort(argv[3]), argv[4] != nullptr ? argv[4] : "", unit);
}

TARVEX_API int32_t DDE_GETOBJECTATTRIBUTE(int32_t argc, char** argv, char* result) {
  if (argc != 4 && argc != 5) return API_ERR_ARGUMENT_COUNT;
  const uint32_t layer = executeLayer(argv[0], argv[1], argc == 5 ? argv[4] : nullptr);
  if (layer == 0) return API_ERR_NO_OBJECT;
  std::string text;
  const int32_t r = getObjectAttribute(layer, argId(argv[2]), argShort(argv[3]), &text);
  if (r != API_OK) return r;
  if (result == nullptr) return API_ERR_FAILED;
  api_WriteResult(result, "GetObjectAttribute", "%s", text.c_str());
  return API_OK;
}

TARVEX_API int32_t DDE_EXTRACTTEXT(int32_t argc, char** argv, char* result) {
  if (argc != 4 && argc != 5) return API_ERR_ARGUMENT_COUNT;
  const uint32_t layer = executeLayer(argv[0], argv[1], argc == 5 ? argv[4] : nullptr);
  if (layer == 0) return API_ERR_NO_OBJECT;
  uint32_t count = 0;
  const int32_t r =
      extractText(layer, argv[3] != nullptr ? argv[3] : "", static_cast<int32_t>(argId(argv[2])), &count);
  if (r == API_OK) api_WriteResult(result, "ExtractText", "%lu", static_cast<unsigned long>(count));
  return r;
}

}  // extern "C"
