/* User attributes for clients: named values of the system, a document, a
 * page or a layer set, read and deleted. Both halves of each pair; the
 * execute language names the owner by window, page and layer. */
#include <string.h>

#include <algorithm>
#include <string>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace tarvex::api {
namespace {

// The owner id of the system's attributes.
constexpr uint32_t kSystem = 0xFFFFFFFFu;
// The value place of the execute language's read (an answer text).
constexpr uint16_t kAnswerSize = 4096;
// Request block offsets.
constexpr size_t kName = 53;
constexpr size_t kValueOut = 47;

// The object an owner id names: null for the system; -8 in *status when
// the id names nothing, or a document window where one is refused.
void* ownerObject(uint32_t id, bool refuseWindow, int32_t* status) {
  *status = API_OK;
  if (id == kSystem) return nullptr;
  void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(id));
  if (o == nullptr || (refuseWindow && OBJ_GetClass(o) == OBJCLASS_DOCWIN)) *status = API_ERR_NO_OBJECT;
  return o;
}

int32_t setAttribute(uint32_t ownerId, const char* name, uint32_t length, const void* value) {
  int32_t status = API_OK;
  void* owner = ownerObject(ownerId, true, &status);
  if (status != API_OK) return status;
  return TSL_SetUserAttribute(owner, name, length, value) != 0 ? API_ERR_FAILED : API_OK;
}

// The value within size bytes: a value of size bytes or more is cut to
// size - 1 bytes and terminated and its length answered as size.
int32_t getAttribute(uint32_t ownerId, const char* name, uint16_t size, uint16_t* length, unsigned char* value) {
  *length = 0;
  if (size > 0) value[0] = 0;
  int32_t status = API_OK;
  void* owner = ownerObject(ownerId, true, &status);
  if (status != API_OK) return status;
  uint32_t stored = 0;
  const auto* data = static_cast<const unsigned char*>(TSL_GetUserAttribute(owner, name, &stored));
  if (data == nullptr) return API_ERR_FAILED;
  if (size == 0) return API_OK;
  if (stored >= size) {
    memcpy(value, data, size);
    value[size - 1] = 0;
    *length = size;
  } else {
    memcpy(value, data, stored);
    value[stored] = 0;
    *length = static_cast<uint16_t>(stored);
  }
  return API_OK;
}

int32_t deleteAttribute(uint32_t ownerId, const char* name) {
  int32_t status = API_OK;
  void* owner = ownerObject(ownerId, false, &status);
  if (status != API_OK) return status;
  // Deleting what is not there is refused.
  uint32_t stored = 0;
  if (TSL_GetUserAttribute(owner, name, &stored) == nullptr) return API_ERR_FAILED;
  return TSL_DeleteUserAttribute(owner, name) != 0 ? API_ERR_FAILED : API_OK;
}

// The owner of an execute-language command: `ids` are the arguments
// before the name (window, then optional page and layer). Set and get take
// a layer only for a layer id other than 0 and the document for page 0;
// delete takes any layer argument, and the window's current page for page
// 0 (the document only when no page is given).
int32_t ownerOfArgs(char** ids, int32_t count, bool forDelete, uint32_t* owner) {
  const uint32_t window = argId(ids[0]);
  const uint32_t pageId = count > 1 ? argId(ids[1]) : 0;
  if (count > 2 && (forDelete || argId(ids[2]) != 0)) {
    DocwinData* w = window != kSystem ? docwinById(window) : nullptr;
    ElsData* layer = w != nullptr ? loadedLayer(w, pageId, argId(ids[2])) : nullptr;
    if (layer == nullptr) return API_ERR_NO_OBJECT;
    *owner = objectIdOf(layer);
    return API_OK;
  }
  if (window == kSystem) {
    *owner = kSystem;
    return API_OK;
  }
  void* page = pageOfDocwin(docwinById(window), pageId);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  const bool document = forDelete ? count < 2 : pageId == 0;
  *owner = objectIdOf(document ? OBJ_GetRoot(page) : page);
  return API_OK;
}

}  // namespace

int32_t plainSetUserAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetUserAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 4) || !b.holds(row.at("length"), 2)) return API_ERR_INVALID_ARGUMENT;
  const std::string name = b.text(row.at("name"));
  const size_t valueAt = kName + name.size() + 1;
  const uint16_t length = b.get16(row.at("length"));
  // The name must end inside the block and the value fit in it.
  if (!b.holds(row.at("name"), name.size() + 1) || !b.holds(valueAt, length)) return API_ERR_INVALID_ARGUMENT;
  return setAttribute(b.get32(row.at("object")), name.c_str(), length, b.at(valueAt));
}

int32_t plainGetUserAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetUserAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 6)) return API_ERR_INVALID_ARGUMENT;
  const std::string name = b.text(row.at("name"));
  if (!b.holds(row.at("name"), name.size() + 1)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t size = b.get16(row.at("size"));
  if (!b.holds(kValueOut, size)) return API_ERR_INVALID_ARGUMENT;
  std::string value(size + 1u, '\0');
  uint16_t length = 0;
  const int32_t r = getAttribute(b.get32(row.at("object")), name.c_str(), size, &length,
                                 reinterpret_cast<unsigned char*>(value.data()));
  if (r == API_OK) {
    b.put16(blocks::kArgs, length);
    b.putBytes(kValueOut, value.data(), std::min<size_t>(size, static_cast<size_t>(length) + 1));
  }
  return r;
}

int32_t plainDeleteUserAttribute(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDeleteUserAttribute;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 4)) return API_ERR_INVALID_ARGUMENT;
  const std::string name = b.text(row.at("name"));
  if (!b.holds(row.at("name"), name.size() + 1)) return API_ERR_INVALID_ARGUMENT;
  return deleteAttribute(b.get32(row.at("object")), name.c_str());
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_SETUSERATTRIBUTE(int32_t argc, char** argv, char*) {
  if (argc < 3 || argc > 5) return API_ERR_ARGUMENT_COUNT;
  uint32_t owner = 0;
  const int32_t r = ownerOfArgs(argv, argc - 2, false, &owner);
  if (r != API_OK) return r;
  const char* value = argv[argc - 1] != nullptr ? argv[argc - 1] : "";
  // A text value is kept with its terminator.
  return setAttribute(owner, argv[argc - 2] != nullptr ? argv[argc - 2] : "", static_cast<uint32_t>(strlen(value) + 1),
                      value);
}

TARVEX_API int32_t DDE_GETUSERATTRIBUTE(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  uint32_t owner = 0;
  int32_t r = ownerOfArgs(argv, argc - 1, false, &owner);
  if (r != API_OK) return r;
  std::string value(kAnswerSize + 1u, '\0');
  uint16_t length = 0;
  r = getAttribute(owner, argv[argc - 1] != nullptr ? argv[argc - 1] : "", kAnswerSize, &length,
                   reinterpret_cast<unsigned char*>(value.data()));
  if (r == API_OK) api_WriteResult(result, "GetUserAttribute", "%s", value.c_str());
  return r;
}

TARVEX_API int32_t DDE_DELETEUSERATTRIBUTE(int32_t argc, char** argv, char*) {
  if (argc < 2 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  uint32_t owner = 0;
  const int32_t r = ownerOfArgs(argv, argc - 1, true, &owner);
  if (r != API_OK) return r;
  return deleteAttribute(owner, argv[argc - 1] != nullptr ? argv[argc - 1] : "");
}

}  // extern "C"
