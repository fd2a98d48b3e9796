/* Document identifiers: the short identifier made from a file name, the
 * identifier stored inside a document file, the entity identifier of logs,
 * and the sort of a linked list of file records by name. */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace com {
namespace {

constexpr int32_t kNoId = COM_ERR_NOID;
// Longest name an entity identifier takes of a node or layer.
constexpr int kEntityNameBytes = 80;
// The identifier tag of tagged document files.
constexpr uint8_t kIdentifierTag = 1;
// Versions of the native multi-page format (type 6).
constexpr int kRawQmfVersion = 1;
constexpr int kTaggedQmfVersion = 32;
// TFL_ReadFileType answers the version byte as a signed 8-bit value; below
// that range lie its status codes.
constexpr int kLowestVersion = -128;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// True for a byte that continues a UTF-8 sequence.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Copies text into out of size bytes, cut before a character that does not
// fit; the length copied.
size_t copyCut(char* out, size_t size, std::string_view text) {
  if (size == 0) return 0;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n < text.size()) {
    while (n > 0 && isContinuation(text[n])) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

std::string makeId(std::string_view name) {
  size_t start = name.size();
  while (start > 0 && !isSeparator(name[start - 1])) --start;
  const std::string_view last = name.substr(start);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  std::string id(last.substr(0, dot));
  id += "  (";
  id += last.substr(dot + 1);
  id += ")";
  return id;
}

// Edit files keep their name in the bytes right after the file id.
bool isEditFileType(TaggedFileType type) {
  switch (type) {
    case TFL_TYPE_e:
    case TFL_TYPE_E:
    case TFL_TYPE_R:
    case TFL_TYPE_Y:
    case TFL_TYPE_h:
    case TFL_TYPE_A:
      return true;
    default:
      return false;
  }
}

int32_t readEditName(Stream* stream, char* buffer, int32_t size) {
  const int32_t got = FLR_Read(stream, buffer, static_cast<uint32_t>(size));
  if (got != size || buffer[0] == '\0') return kNoId;
  buffer[size - 1] = '\0';
  return 0;
}

int32_t readIdentifierTag(Stream* stream, char* buffer, int32_t size) {
  uint8_t tag = 0;
  TagValueType type = TFL_NONE;
  uint32_t length = 0;
  if (TFL_ReadTagType(stream, &tag, &type, &length) != 0 || tag != kIdentifierTag) return kNoId;
  if (TFL_ReadInfo(stream, buffer, static_cast<uint32_t>(size), length, 1) != 0) return kNoId;
  return 0;
}

int32_t readNativeMultipage(Stream* stream, int version, char* buffer, int32_t size) {
  if (version == kRawQmfVersion) return DAS_GetQmurfId(stream, buffer, size) == 0 ? 0 : kNoId;
  if (version >= kTaggedQmfVersion) return QDF_GetId(stream, buffer, size) == 0 ? 0 : kNoId;
  return -1;
}

int32_t readStoredId(Stream* stream, char* buffer, int32_t size) {
  TaggedFileType type = 0;
  const int version = TFL_ReadFileType(stream, &type);
  if (version == TFL_ERR_SHORTREAD) return -1;
  if (version < kLowestVersion) return kNoId;  // not a tagged file
  if (type == 21 || type == TFL_TYPE_P) return kNoId;
  if (type == TFL_TYPE_X) return readNativeMultipage(stream, version, buffer, size);
  if (isEditFileType(type)) return readEditName(stream, buffer, size);
  return readIdentifierTag(stream, buffer, size);
}

}  // namespace
}  // namespace com

extern "C" {

TARVEX_API int32_t COM_MakeID(const char* fileName, char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (fileName == nullptr) return 0;
  return static_cast<int32_t>(com::copyCut(out, COM_ID_SIZE, com::makeId(fileName)));
}

TARVEX_API char* COM_MakeID2(void* record, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  buffer[0] = '\0';
  const FileRecord* file = record != nullptr ? doc_FileRecordOf(record) : nullptr;
  if (file == nullptr) return nullptr;
  const std::string_view name(file->fileName, strnlen(file->fileName, sizeof file->fileName));
  std::string id = com::makeId(name);
  const char* label = ETX_FtxtQueryLabel(file);
  if (label != nullptr) id += label;
  com::copyCut(buffer, static_cast<size_t>(size), id);
  return label != nullptr ? buffer : nullptr;
}

TARVEX_API int32_t COM_GetID(const FileSpec* file, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return -1;
  buffer[0] = '\0';
  Stream* stream = nullptr;
  if (file == nullptr || FLR_OpenFile(file, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return -1;
  const int32_t result = com::readStoredId(stream, buffer, size);
  FLR_Close(stream);
  if (result != 0) buffer[0] = '\0';
  return result;
}

TARVEX_API void COM_LinSort(ComSortRecord* records, int32_t count, ComSortRecord** head) {
  if (head == nullptr) return;
  *head = nullptr;
  if (records == nullptr || count <= 0) return;
  ComSortRecord* first = &records[0];
  for (int32_t i = 1; i < count; ++i) {
    ComSortRecord* record = &records[i];
    // The records before it in the array lead the list, already in order.
    ComSortRecord* at = first;
    for (int32_t k = 0; k < i && at != nullptr && at != record; ++k, at = at->next) {
      if (std::strncmp(at->name, record->name, sizeof record->name) <= 0) continue;
      if (record->previous != nullptr) record->previous->next = record->next;
      if (record->next != nullptr) record->next->previous = record->previous;
      record->previous = at->previous;
      record->next = at;
      if (at->previous != nullptr) at->previous->next = record;
      at->previous = record;
      if (at == first) first = record;
      break;
    }
  }
  *head = first;
}

TARVEX_API int32_t COM_SetEntityIdentifier(char* buffer, void* object, void*, const ElsData* layer, void*) {
  if (buffer == nullptr) return 0;
  const char* document = "n/a";
  if (object != nullptr) {
    void* page = tarvex::tslGet<PROP_CURRENT_PAGE>(object);
    const char* name = page != nullptr ? tarvex::tslGet<PROP_NAME>(page) : nullptr;
    if (name != nullptr) document = name;
  }
  const char* layerName = layer != nullptr ? layer->name : "n/a";
  const int n = std::snprintf(buffer, COM_ENTITY_ID_SIZE, "DOC:%.*s PG:n/a LYR:%.*s LST:n/a ",
                              com::kEntityNameBytes, document, com::kEntityNameBytes, layerName);
  return n < 0 ? 0 : n;
}

}  // extern "C"
