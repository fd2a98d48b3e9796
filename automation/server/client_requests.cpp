/* Client requests: a client's request block is read from its process (the
 * copy that came with the message), the plain handler named in it runs on
 * a copy, the copy is written back and the result posted to the client's
 * thread. Also the API data objects that carry notification records and
 * query answers across processes, and the handlers that reach them. */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "server_internal.h"
#include "tarvexplat.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::api {
namespace {

namespace bo = tarvex::bo;

// Serves calls whose parameters lie in another process's memory, and keeps the objects through
// which larger answers are fetched. A request names its handler as text; the command table is
// searched first and the rows here second. A handler sees only a local copy of the block, reads
// its arguments at fixed offsets and leaves its answer behind the header. Data objects are created
// on the server side and known to clients by id: a client asks for the size, fetches the payload
// and then destroys the object. Once a header has been read, a result is posted for every outcome,
// including an unknown name.
constexpr size_t kHeaderSize = 45;
constexpr size_t kNameAt = 8;
// The name field spans bytes 8 to 40, which is 33 bytes or 32 characters and a terminator. The
// four-byte thread id follows at 41 and ends the header at 45.
constexpr size_t kNameEnd = 41;
constexpr size_t kThreadAt = 41;

// The data part of an API data object, right after the object's header
// (in the same block).
struct DataObject {
  uint16_t kind;
  uint32_t reserved;
  uint32_t docwinId;
  uint16_t length;
  // First byte of a payload that runs on past the struct. The object is allocated with its length
  // added, so sizeof does not tell its real extent.
  unsigned char payload[1];
};

// Every access to a data object passes through here. The class check keeps an id of some other
// object from being read as one, and a null object gives null, so callers can pass a lookup's
// result straight in.
DataObject* dataOf(void* object) {
  if (object == nullptr || OBJ_GetClass(object) != kDataObjectClass) return nullptr;
  return reinterpret_cast<DataObject*>(static_cast<unsigned char*>(object) + sizeof(ObjectHeader));
}

// The handlers that have no command of the execute language.
struct PlainRow {
  const char* name;
  ApiPlainHandler handler;
};

int32_t plainGetAPIDataSize(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetAPIDataSize;
  ApiBlock b(block);
  if (!b.holds(row.at("objectId"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint16_t length = 0;
  const int32_t r = api_GetDataObjectSize(b.get32(row.at("objectId")), &length);
  // The answer goes right behind the header, and only on success; on an error the block stays as
  // the client sent it.
  if (r == API_OK) b.put16(kHeaderSize, length);
  return r;
}

int32_t plainGetAPIData(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetAPIData;
  ApiBlock b(block);
  if (!b.holds(row.at("objectId"), 6)) return API_ERR_INVALID_ARGUMENT;
  const uint32_t id = b.get32(row.at("objectId"));
  // The bytes copied go no further than the block holds.
  const size_t room = b.size() > 47 ? b.size() - 47 : 0;
  // The copied count takes bytes 45 and 46 and the payload starts at 47. A block of 60 bytes has
  // room for 13, so a stated capacity of 100 is cut to 13.
  const uint16_t maximum = static_cast<uint16_t>(std::min<size_t>(b.get16(row.at("capacity")), room));
  std::vector<unsigned char> bytes(maximum);
  uint16_t copied = 0;
  const int32_t r = api_GetDataObjectPayload(id, maximum, &copied, bytes.data());
  if (r != API_OK) return r;
  b.put16(kHeaderSize, copied);
  b.putBytes(47, bytes.data(), copied);
  return API_OK;
}

int32_t plainDestroyAPIData(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kDestroyAPIData;
  ApiBlock b(block);
  if (!b.holds(row.at("objectId"), 4)) return API_ERR_INVALID_ARGUMENT;
  return api_DestroyDataObject(b.get32(row.at("objectId")));
}

int32_t plainNothing(unsigned char*, uint32_t) { return API_OK; }

// Searched from top to bottom, so the order of rows is free. A name that the command table also
// has a plain handler for never reaches its row here.
constexpr PlainRow kPlainOnly[] = {
    {"GetAPIDataSize", plainGetAPIDataSize},
    {"GetAPIData", plainGetAPIData},
    {"DestroyAPIData", plainDestroyAPIData},
    {"RegisterAdvise", plainRegisterAdvise},
    {"UnregisterAdvise", plainUnregisterAdvise},
    {"SetAdviseResult", plainSetAdviseResult},
    {"SetPropertyDouble", plainSetPropertyDouble},
    {"SetPropertyString", plainSetPropertyString},
    {"GetPropertyString", plainGetPropertyString},
    {"AllocateLocationID", plainAllocateLocationID},
    {"FreeLocationID", plainFreeLocationID},
    {"SetProductSwitch", plainSetProductSwitch},
    {"GetProductSwitch", plainGetProductSwitch},
    {"FlushWorklist", plainFlushWorklist},
    {"GetDocumentWindowRefresh", plainGetDocumentWindowRefresh},
    {"PlaceHotspotBLOB", plainPlaceHotspotBLOB},
    {"SaveObject", plainSaveObject},
    {"DeleteTVObject", plainDeleteTVObject},
    {"GetVectorObjectCount", plainGetVectorObjectCount},
    {"GetFirstVectorObjectID", plainGetFirstVectorObjectID},
    {"GetNextVectorObjectID", plainGetNextVectorObjectID},
    {"GetVectorObjectDescSize", plainGetVectorObjectDescSize},
    {"GetVectorObjectDescription", plainGetVectorObjectDescription},
    {"PlaceVectorObject", plainPlaceVectorObject},
    {"Startup", plainNothing},
    {"Shutdown", plainNothing},
};

// The handler name of a header: it must end inside its field.
bool nameOfHeader(const unsigned char* header, char* name) {
  const char* field = reinterpret_cast<const char*>(header + kNameAt);
  const size_t n = strnlen(field, kNameEnd - kNameAt);
  // A count equal to the field's width means no terminator was found. Refusing it keeps the copy
  // and its terminator within the caller's 33-byte buffer.
  if (n == kNameEnd - kNameAt || n == 0) return false;
  memcpy(name, field, n);
  name[n] = '\0';
  return true;
}

// Windows gives every process that registers this string the same message number, so client and
// server agree on it without a shared constant.
UINT resultMessage() { return RegisterWindowMessage("TA_API:CmdResult"); }

}  // namespace

ApiPlainHandler plainOnlyHandler(const char* name) {
  if (name == nullptr) return nullptr;
  for (const PlainRow& r : kPlainOnly)
    if (strcasecmp(r.name, name) == 0) return r.handler;
  return nullptr;
}

ApiPlainHandler anyPlainHandler(const char* name) {
  ApiPlainHandler h = tablePlainHandler(name);
  return h != nullptr ? h : plainOnlyHandler(name);
}

}  // namespace tarvex::api

using namespace tarvex::api;
namespace bo = tarvex::bo;

extern "C" {

TARVEX_API void* api_CreateDataObject(uint16_t kind, uint32_t docwinId, uint16_t length, const void* data) {
  // The length is at most 65535, so the sum cannot overflow 32 bits.
  const uint32_t size = static_cast<uint32_t>(sizeof(ObjectHeader) + sizeof(DataObject) + length);
  void* object = OBJ_Create(kDataObjectClass, OBJ_FLAG_WITH_ID, size, nullptr);
  DataObject* d = dataOf(object);
  if (d == nullptr) return nullptr;
  d->kind = kind;
  d->reserved = 0;
  d->docwinId = docwinId;
  d->length = length;
  // Without data the length is still recorded but the payload is not written here.
  if (length != 0 && data != nullptr) memcpy(d->payload, data, length);
  return object;
}

TARVEX_API int32_t api_GetDataObjectSize(uint32_t id, uint16_t* length) {
  const DataObject* d = dataOf(OBJ_GetObjectFromID(id));
  if (d == nullptr) return API_ERR_NO_OBJECT;
  if (length != nullptr) *length = d->length;
  return API_OK;
}

TARVEX_API int32_t api_GetDataObjectPayload(uint32_t id, uint16_t maximum, uint16_t* copied, void* buffer) {
  const DataObject* d = dataOf(OBJ_GetObjectFromID(id));
  if (d == nullptr) return API_ERR_NO_OBJECT;
  // A short buffer is no error: with 10 bytes stored and a maximum of 4, 4 are copied and the call
  // succeeds. The full length comes from api_GetDataObjectSize.
  const uint16_t n = std::min(maximum, d->length);
  if (n != 0 && buffer != nullptr) memcpy(buffer, d->payload, n);
  if (copied != nullptr) *copied = buffer != nullptr ? n : 0;
  return API_OK;
}

TARVEX_API int32_t api_DestroyDataObject(uint32_t id) {
  void* object = OBJ_GetObjectFromID(id);
  if (dataOf(object) == nullptr) return API_ERR_NO_OBJECT;
  // Called while the object is still valid, so it has to stay ahead of the destruction.
  dataObjectGone(object);
  OBJ_DestroyObject(object);
  return API_OK;
}

TARVEX_API void* api_CopyDataObjectPayload(void* object, uint32_t limit) {
  const DataObject* d = dataOf(object);
  // A payload over the limit is refused whole, not cut as in api_GetDataObjectPayload.
  if (d == nullptr || d->length > limit) return nullptr;
  // The extra byte means an empty payload still asks for memory, so null keeps meaning failure.
  void* copy = RMM_CallocName(1, d->length + 1u, __FILE__, __LINE__);
  if (copy != nullptr && d->length != 0) memcpy(copy, d->payload, d->length);
  return copy;
}

TARVEX_API const unsigned char* api_DataObjectPayload(void* object, uint16_t* length) {
  const DataObject* d = dataOf(object);
  if (length != nullptr) *length = d != nullptr ? d->length : 0;
  // This points into the object itself and is good only until the object is destroyed. The payload
  // has no terminator of its own, so the length is needed to read it.
  return d != nullptr ? d->payload : nullptr;
}

TARVEX_API int32_t API_DestroyObject(uint32_t) { return API_OK; }

// One client request. The block is the copy that came with the message;
// what the handler leaves in the server's copy goes back to the client's
// block only while the client still waits for it.
TARVEX_API int32_t API_Dispatch(WPARAM processId, LPARAM requestAddress) {
  // Writing to another process needs the operation right as well as the write right.
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE,
                               static_cast<DWORD>(processId));
  // The thread to answer is named in the header, so nothing can be posted before that has been
  // read; the error goes to the caller alone.
  if (process == nullptr) return static_cast<int32_t>(GetLastError());
  const auto* address = reinterpret_cast<const void*>(requestAddress);
  unsigned char header[kHeaderSize] = {};
  if (!ReadProcessMemory(process, address, header, sizeof header, nullptr)) {
    CloseHandle(process);
    return static_cast<int32_t>(GetLastError());
  }
  // This result stands when the stated size is below 45, the copy cannot be allocated or the full
  // block cannot be read.
  int32_t result = API_ERR_NO_MEMORY_OR_LINK;
  char name[kNameEnd - kNameAt + 1] = {};
  ApiPlainHandler handler = nameOfHeader(header, name) ? anyPlainHandler(name) : nullptr;
  if (handler == nullptr) {
    result = API_ERR_NO_COMMAND;
  } else {
    // The block states its own size in its first two bytes, which limits a request to 65535 bytes.
    const uint16_t size = bo::getU16(header);
    std::vector<unsigned char> copy;
    if (size >= kHeaderSize && tarvex::allocates([&] { copy.assign(size, 0); }) &&
        ReadProcessMemory(process, address, copy.data(), size, nullptr)) {
      // Marks which process is being served while the handler runs; each begin needs its end
      // before the next request.
      beginServing(static_cast<DWORD>(processId));
      result = handler(copy.data(), bo::getU32(copy.data()));
      endServing();
      // The block is written back before the result is posted, so a client woken by the message
      // finds the answer already there.
      WriteProcessMemory(process, const_cast<void*>(address), copy.data(), size, nullptr);
    }
  }
  // The thread id is taken from the header read first, so nothing a handler writes into its copy
  // changes who is answered. Widening through intptr_t keeps the sign, so a negative error code is
  // still negative when the client narrows it to 32 bits.
  PostThreadMessage(bo::getU32(header + kThreadAt), resultMessage(), static_cast<WPARAM>(static_cast<intptr_t>(result)),
                    0);
  CloseHandle(process);
  return 0;
}

}  // extern "C"
