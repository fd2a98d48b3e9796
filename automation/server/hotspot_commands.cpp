/* Hotspots for clients: one or all hotspots of a layer activated (the
 * clients hear every activation between a begin and an end marker),
 * hotspots deleted, their data, icon and id changed, and a hotspot moved
 * between documents as a binary copy (the group written as a symbol file
 * into memory, and such a copy read into another vector layer). */
#include <string.h>

#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

constexpr int32_t kNoLayer = -45;
// The markers sent as the hotspot id round the activations of a layer.
constexpr char kBeginList[] = "TVBegin Hotspot List";
constexpr char kEndList[] = "TVEnd Hotspot List";
// Icon numbers of the hotspot icon library.
constexpr int32_t kFirstIcon = 1, kLastIcon = 100;
// The work field of the execute language's copy: its hexadecimal text
// fills at most 4094 characters of the answer.
constexpr uint16_t kCopyField = 2047;
// The layer state bit of unsaved changes.
constexpr int32_t kModified = 1;

// A text of the block that must end inside it: false when it does not,
// else the text and the offset just past its terminator.
bool endedText(const ApiBlock& b, size_t offset, std::string* text, size_t* next) {
  if (offset >= b.size()) return false;
  const char* p = reinterpret_cast<const char*>(b.at(offset));
  const size_t n = strnlen(p, b.size() - offset);
  if (n == b.size() - offset) return false;
  text->assign(p, n);
  *next = offset + n + 1;
  return true;
}

// Element walks that pass hidden elements but not deleted ones.
constexpr uint32_t kLiveElements = 0x793D;

ElsData* layerById(uint32_t id) { return id != 0 ? asLayerObject(OBJ_GetObjectFromID(static_cast<ObjectId>(id))) : nullptr; }

bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8; }

// The layer's hotspot group of the id that is not deleted, or null. The
// object services still find a deleted group (it stays in the layer's tree,
// flagged, so that undoing the deletion can bring it back); for a client a
// deleted hotspot is gone.
GroupElement* liveGroup(ElsData* layer, const std::string& id) {
  void* view = DOC_GetView(nullptr, layer);
  if (view == nullptr) return nullptr;
  const FindCriteria criteria[] = {{1, ELT_GROUP}, {2, reinterpret_cast<intptr_t>(id.c_str())}, {5, 0}, {0, 0}};
  ElementRecord** found = EEL_FindObjectByCriteria(view, criteria, nullptr, kLiveElements);
  if (found == nullptr) return nullptr;
  ElementRecord* first = found[0];
  RMM_Free(found);
  return reinterpret_cast<GroupElement*>(first);
}

int32_t activateAll(uint32_t windowId, uint32_t layerId) {
  DocwinData* w = docwinById(windowId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  API_NotifyHotspotActivated(w, layer, nullptr, kBeginList, nullptr, 0);
  const int32_t n = TSL_ActivateAllHotspots(w, layer);
  API_NotifyHotspotActivated(w, layer, nullptr, kEndList, nullptr, 0);
  return n > 0 ? API_OK : API_ERR_FAILED;
}

int32_t activateOne(uint32_t windowId, uint32_t layerId, const std::string& id) {
  DocwinData* w = docwinById(windowId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return TSL_ActivateHotspot(w, layer, id.c_str()) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t deleteHotspot(uint32_t layerId, const std::string& id) {
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  GroupElement* group = liveGroup(layer, id);
  if (group == nullptr) return API_ERR_FAILED;
  // A deleted group of the same id ahead of this one would be what the
  // object service finds: flag the live one itself then.
  if (TSL_GetHotspotGroup(layer, id.c_str()) != group) {
    EEL_DeleteObject(&group->hdr);
    return API_OK;
  }
  return TSL_DestroyHotspot(layer, id.c_str()) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t setData(uint32_t layerId, const std::string& id, const std::string& data) {
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return TSL_SetHotspotData(layer, id.c_str(), data.c_str()) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t setIcon(uint32_t layerId, const std::string& id, int32_t icon) {
  if (icon < kFirstIcon || icon > kLastIcon) return API_ERR_INVALID_ARGUMENT;
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return TSL_SetHotspotIconNumber(layer, id.c_str(), icon) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t setId(uint32_t layerId, const std::string& id, const std::string& newId) {
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  // A deleted hotspot cannot be renamed, nor a live one behind a deleted
  // group of the same id (the object service would rename the deleted one).
  GroupElement* group = liveGroup(layer, id);
  if (group == nullptr || TSL_GetHotspotGroup(layer, id.c_str()) != group) return API_ERR_FAILED;
  return TSL_SetHotspotID(layer, id.c_str(), newId.c_str()) != 0 ? API_ERR_FAILED : API_OK;
}

// A memory storage and its read-write stream, both gone with the owner.
class MemoryStream {
 public:
  MemoryStream() : storage_(FLR_CreateMemoryStorage()) {
    if (storage_ != nullptr && FLR_Open(storage_, FLR_MODE_READWRITE, &stream_) != 0) stream_ = nullptr;
  }
  ~MemoryStream() {
    if (stream_ != nullptr) FLR_Close(stream_);
    if (storage_ != nullptr) OBJ_DestroyObject(storage_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  Stream* stream() const { return stream_; }

 private:
  StorageObject* storage_;
  Stream* stream_ = nullptr;
};

// The hotspot's group as a symbol file in the caller's field.
int32_t copyOut(uint32_t layerId, const std::string& id, uint16_t capacity, unsigned char* field, uint16_t* length) {
  *length = 0;
  ElsData* layer = layerById(layerId);
  if (layer == nullptr) return kNoLayer;
  GroupElement* group = liveGroup(layer, id);
  if (group == nullptr) return API_ERR_INVALID_ARGUMENT;
  MemoryStream m;
  if (m.stream() == nullptr) return API_ERR_NO_MEMORY;
  if (EFL_WriteObject(layer, &group->hdr, m.stream(), "BLOB", "BLOB") != 0)
    return API_ERR_FAILED;
  const int32_t end = FLR_Seek(m.stream(), 0, FLR_SEEK_END);
  // A copy whose length does not fit the 16-bit count is refused rather
  // than handed out cut.
  if (end < 0 || end > UINT16_MAX) return API_ERR_FAILED;
  if (end > capacity) return API_ERR_FAILED;
  if (FLR_Seek(m.stream(), 0, FLR_SEEK_SET) != 0) return API_ERR_FAILED;
  if (end > 0 && FLR_Read(m.stream(), field, static_cast<uint32_t>(end)) != end) return API_ERR_FAILED;
  *length = static_cast<uint16_t>(end);
  return API_OK;
}

// A symbol file read into a vector layer, which is marked modified.
int32_t copyIn(uint32_t layerId, const unsigned char* copy, uint16_t length) {
  ElsData* layer = layerById(layerId);
  if (layer == nullptr || !isVectorKind(layer->kind)) return kNoLayer;
  MemoryStream m;
  if (m.stream() == nullptr) return API_ERR_NO_MEMORY;
  if (length != 0 && FLR_Write(m.stream(), copy, length) != length) return API_ERR_NO_MEMORY;
  if (FLR_Seek(m.stream(), 0, FLR_SEEK_SET) != 0) return API_ERR_FAILED;
  if (EFL_ReadTVFile(layer, m.stream()) < 0) return API_ERR_FAILED;
  return TSL_SetObjectState(layer, kModified) < 0 ? API_ERR_FAILED : API_OK;
}

}  // namespace

int32_t plainActivateAllHotspots(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kActivateAllHotspots;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  return activateAll(b.get32(row.at("docwin")), b.get32(row.at("p1")));
}

int32_t plainActivateHotspot(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kActivateHotspot;
  ApiBlock b(block);
  std::string id;
  size_t next = 0;
  if (!b.holds(row.at("docwin"), 8) || !endedText(b, row.at("hotspotId"), &id, &next)) return API_ERR_INVALID_ARGUMENT;
  return activateOne(b.get32(row.at("docwin")), b.get32(row.at("layer")), id);
}

int32_t plainDeleteHotspot(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDeleteHotspot;
  ApiBlock b(block);
  std::string id;
  size_t next = 0;
  if (!b.holds(row.at("layer"), 4) || !endedText(b, row.at("hotspotId"), &id, &next)) return API_ERR_INVALID_ARGUMENT;
  return deleteHotspot(b.get32(row.at("layer")), id);
}

int32_t plainSetHotspotData(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetHotspotData;
  ApiBlock b(block);
  std::string id, data;
  size_t next = 0, end = 0;
  if (!b.holds(row.at("layer"), 4) || !endedText(b, row.at("hotspotId"), &id, &next) ||
      !endedText(b, next, &data, &end))
    return API_ERR_INVALID_ARGUMENT;
  return setData(b.get32(row.at("layer")), id, data);
}

int32_t plainSetHotspotIcon(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetHotspotIcon;
  ApiBlock b(block);
  std::string id;
  size_t next = 0;
  if (!b.holds(row.at("layer"), 6) || !endedText(b, row.at("hotspotId"), &id, &next)) return API_ERR_INVALID_ARGUMENT;
  return setIcon(b.get32(row.at("layer")), id, b.get16(row.at("icon")));
}

int32_t plainSetHotspotID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetHotspotID;
  ApiBlock b(block);
  std::string id, newId;
  size_t next = 0, end = 0;
  if (!b.holds(row.at("layer"), 4) || !endedText(b, row.at("hotspotId"), &id, &next) ||
      !endedText(b, next, &newId, &end))
    return API_ERR_INVALID_ARGUMENT;
  return setId(b.get32(row.at("layer")), id, newId);
}

int32_t plainGetHotspotBLOB(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetHotspotBLOB;
  ApiBlock b(block);
  std::string id;
  size_t field = 0;
  if (!b.holds(row.at("object"), 8) || !endedText(b, row.at("hotspotId"), &id, &field)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t capacity = b.get16(row.at("size"));
  // The copy field must lie inside the block.
  if (!b.holds(field, capacity)) return API_ERR_INVALID_ARGUMENT;
  std::vector<unsigned char> copy(capacity);
  uint16_t length = 0;
  const int32_t r = copyOut(b.get32(row.at("object")), id, capacity, copy.data(), &length);
  if (r != API_OK) return r;
  b.putBytes(field, copy.data(), length);
  b.put16(51, length);
  return API_OK;
}

int32_t plainPlaceHotspotBLOB(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPlaceHotspotBLOB;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 6)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t length = b.get16(row.at("length"));
  if (!b.holds(row.at("data"), length)) return API_ERR_INVALID_ARGUMENT;
  return copyIn(b.get32(row.at("object")), b.at(row.at("data")), length);
}

}  // namespace tarvex::api

using namespace tarvex::api;

namespace {

std::string arg(char** argv, int i) { return argv[i] != nullptr ? argv[i] : ""; }

// The layer of a window's page that an execute-language command names
// (window 0 the active one, page 0 the current one), or null.
ElsData* namedLayer(char** argv, int window, int layer, const char* page) {
  DocwinData* w = docwinById(argId(argv[window]));
  return w != nullptr ? loadedLayer(w, page != nullptr ? argId(page) : 0, argId(argv[layer])) : nullptr;
}

}  // namespace

extern "C" {

TARVEX_API int32_t DDE_ACTIVATEALLHOTSPOTS(int32_t argc, char** argv, char*) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* layer = namedLayer(argv, 0, 1, argc == 3 ? argv[2] : nullptr);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return activateAll(objectIdOf(w), objectIdOf(layer));
}

TARVEX_API int32_t DDE_ACTIVATEHOTSPOT(int32_t argc, char** argv, char*) {
  if (argc < 3 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* layer = namedLayer(argv, 0, 1, argc == 4 ? argv[3] : nullptr);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return activateOne(objectIdOf(w), objectIdOf(layer), arg(argv, 2));
}

// No layer is named: the active edit layer of the window's page.
TARVEX_API int32_t DDE_DELETEHOTSPOT(int32_t argc, char** argv, char*) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, argc == 3 ? argId(argv[2]) : 0);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  auto* layer = asLayerObject(tarvex::docViewGet<VPROP_EDIT_LAYER>(w, page));
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return deleteHotspot(objectIdOf(layer), arg(argv, 1));
}

TARVEX_API int32_t DDE_SETHOTSPOTDATA(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  ElsData* layer = namedLayer(argv, 0, 1, nullptr);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return setData(objectIdOf(layer), arg(argv, 2), arg(argv, 3));
}

TARVEX_API int32_t DDE_SETHOTSPOTICON(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  const int32_t icon = argShort(argv[3]);
  if (icon < kFirstIcon || icon > kLastIcon) return API_ERR_INVALID_ARGUMENT;
  ElsData* layer = namedLayer(argv, 0, 1, nullptr);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return setIcon(objectIdOf(layer), arg(argv, 2), icon);
}

TARVEX_API int32_t DDE_SETHOTSPOTID(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  ElsData* layer = namedLayer(argv, 0, 1, nullptr);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  return setId(objectIdOf(layer), arg(argv, 2), arg(argv, 3));
}

// Renames the hotspot and sets its data.
TARVEX_API int32_t DDE_SETHOTSPOT(int32_t argc, char** argv, char*) {
  if (argc != 5) return API_ERR_ARGUMENT_COUNT;
  ElsData* layer = namedLayer(argv, 0, 1, nullptr);
  if (layer == nullptr) return API_ERR_FAILED;
  return TSL_SetHotspot(layer, arg(argv, 2).c_str(), arg(argv, 3).c_str(), arg(argv, 4).c_str()) != 0
             ? API_ERR_FAILED
             : API_OK;
}

// The copy answered as hexadecimal text, two upper-case digits a byte.
TARVEX_API int32_t DDE_GETHOTSPOTBLOB(int32_t argc, char** argv, char* result) {
  if (argc < 3 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  ElsData* layer = namedLayer(argv, 0, 2, argc == 4 ? argv[3] : nullptr);
  if (layer == nullptr) return API_ERR_NO_OBJECT;
  std::vector<unsigned char> copy(kCopyField);
  uint16_t length = 0;
  const int32_t r = copyOut(objectIdOf(layer), arg(argv, 1), kCopyField, copy.data(), &length);
  if (r != API_OK) return r;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size_t{length} * 2);
  for (uint16_t i = 0; i < length; ++i) {
    hex.push_back(kDigits[copy[i] >> 4]);
    hex.push_back(kDigits[copy[i] & 0xF]);
  }
  api_WriteResult(result, "GetHotspotBLOB", "%s", hex.c_str());
  return API_OK;
}

}  // extern "C"
