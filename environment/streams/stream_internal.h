/* Storage objects and streams of the environment layer: the private records
 * behind StorageObject and Stream, shared by the stream, memory-storage and
 * file-utility sources of this library. Not part of any exported header. */
#ifndef TARVEX_STREAM_INTERNAL_H
#define TARVEX_STREAM_INTERNAL_H

#include <cstdint>
#include <vector>

#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace flr {

constexpr uint16_t kStorageClass = OBJCLASS_STORAGE;
constexpr uint16_t kStreamClass = OBJCLASS_STREAM;
constexpr uint32_t kBufferSize = 16384;
constexpr uint32_t kMinChunk = 32000;
// Largest memory storage: a bound on what a seek or write may make a
// memory storage allocate.
constexpr uint32_t kMemoryLimit = 0x40000000u;
constexpr uint32_t kOleNameSize = 514;

struct MemoryChunk {
  uint32_t offset;    // position of the chunk's first byte in the data
  uint32_t capacity;
  uint32_t used;
  uint8_t* block;     // capacity bytes, the first used of them written
};

struct MemoryData {
  std::vector<MemoryChunk> chunks;
  uint32_t length = 0;
};

struct StreamBuffer {
  uint8_t* block;     // kBufferSize bytes
  uint32_t next;      // index of the next byte to deliver
  uint32_t end;       // index after the last valid byte
  int32_t position;   // stream position of the byte at next
};

}  // namespace flr

struct StorageObject {
  ObjectHeader header;
  StorageKind kind;
  uint16_t flags;
  uint32_t reserved[2];
  FileSpec file;                // kind 0
  flr::MemoryData* memory;      // kind 1
  Stream* parent;               // kinds 2 and 3: the containing storage stream
  char name[flr::kOleNameSize]; // kinds 2 and 3
};

struct Stream {
  ObjectHeader header;
  StorageKind kind;
  uint16_t flags;
  StorageObject* storage;       // one reference held
  flr::StreamBuffer* buffer;
  uint32_t reserved[2];
  HANDLE file;                  // kind 0: null until opened
  int32_t position;             // kind 1
  StreamOpenMode mode;          // the mode it was opened in
  void* ole;                    // kind 2: storage handle; kind 3: stream handle
  char hostPath[FLR_FULLNAME_SIZE];  // kind 0: the path opened
  DWORD writeError;             // kind 0: the last error of the first failed write, 0 while none failed
};

namespace flr {

// The class test reads the object header in place: it runs for every byte
// of a buffered read.
inline uint16_t classOf(const void* object) {
  return OBJ_CLASS_OF(static_cast<const ObjectHeader*>(object)->classWord);
}
inline bool isStorage(const void* object) { return object && classOf(object) == kStorageClass; }
inline bool isStream(const void* object) { return object && classOf(object) == kStreamClass; }
// The storage behind a storage or a stream, or null.
inline StorageObject* storageOf(void* object) {
  if (isStorage(object)) return static_cast<StorageObject*>(object);
  if (isStream(object)) return static_cast<Stream*>(object)->storage;
  return nullptr;
}

// Memory storage operations (memstore.cpp).
// Gives an empty memory storage its first chunk of exactly capacity bytes
// (the data a stream is opened over: no room is kept for appending).
bool memReserveExact(StorageObject* storage, uint32_t capacity);
int32_t memWrite(StorageObject* storage, uint32_t position, const void* data, uint32_t count);
int32_t memRead(StorageObject* storage, uint32_t position, void* data, uint32_t count);
// Up to count bytes at position without a copy: *data points at them inside
// one chunk. The count (0 at the end of the data), or -1.
int32_t memView(StorageObject* storage, uint32_t position, uint32_t count, const uint8_t** data);
int32_t memSeek(Stream* stream, int32_t offset, int32_t origin);
// The byte at position, or -1 past the end of the data.
int32_t memByte(StorageObject* storage, uint32_t position);
void memEmpty(StorageObject* storage);

// Reports with the message services (report.cpp).
void reportError(int32_t routine, int32_t code, int32_t msgid, intptr_t a1, const char* file,
                 int32_t line);
void logMessage(int32_t msgid, const char* file, int32_t line);

// Host path of a FileSpec with the case-insensitive fallback (paths.cpp).
bool hostPathOf(const FileSpec* spec, char* out);
// MS-DOS date << 16 | time of a FILETIME, in local time.
uint32_t dosDateTime(const FILETIME& time);

// The OLE services, through the table set by flr_SetOleHooks (olehooks.cpp):
// each answers as the OLE_ function of the same name unless a test stands in.
namespace ole {
int isStorageFile(const char* name);
int openStorageFile(void* parent, const char* name, int32_t mode, void** storage);
int closeStorage(void* storage);
int openStreamInStorage(void* storage, const char* name, int32_t mode, void** stream);
int closeStream(void* stream);
int32_t streamRead(void* stream, void* buffer, uint32_t count);
int32_t streamHugeRead(void* stream, void* buffer, uint32_t count);
int32_t streamWrite(void* stream, const void* buffer, uint32_t count);
int32_t streamHugeWrite(void* stream, const void* buffer, uint32_t count);
int32_t streamSeek(void* stream, int32_t offset, int32_t origin);
int streamStat(void* stream, FileStat* status);
}  // namespace ole

}  // namespace flr

#endif
