/* The structured-storage helpers through which the environment layer's
 * storage streams read and write compound files: storages and streams
 * opened by mode number (1 read, 2 write, 3 read and write, 10 create),
 * plain reads, writes, seeks and the size, and a stream copied out to a
 * file. Handles are the storage and stream objects themselves. */
#include <cstring>
#include <memory>

#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace tarvex::ole {
namespace {

// The longest name handed on, in wide characters.
constexpr int kMaxNameChars = 513;
// The copy buffer of a stream extracted to a file.
constexpr uint32_t kExtractBlock = 65000;

enum OpenMode : int32_t { kRead = 1, kWrite = 2, kReadWrite = 3, kCreate = 10 };

// One open mode spelled three ways: for a compound file opened by its path, for a storage inside a
// parent, and for a stream. Structured storage accepts inner elements only with
// STGM_SHARE_EXCLUSIVE, so the looser deny-write sharing appears in topLevel alone.
struct Flags {
  DWORD topLevel;
  DWORD inside;
  DWORD stream;
};

// An unknown mode such as 0 or 4 gives false and leaves f as it was. No set asks for
// STGM_TRANSACTED, so storages work in direct mode and writers need no Commit.
bool flagsOf(int32_t mode, Flags& f) {
  switch (mode) {
    case kRead: f = {STGM_READ | STGM_SHARE_DENY_WRITE, STGM_READ | STGM_SHARE_EXCLUSIVE, STGM_READ | STGM_SHARE_EXCLUSIVE}; return true;
    case kWrite: f = {STGM_WRITE | STGM_SHARE_DENY_WRITE, STGM_WRITE | STGM_SHARE_EXCLUSIVE, STGM_WRITE | STGM_SHARE_EXCLUSIVE}; return true;
    case kReadWrite:
      f = {STGM_READWRITE | STGM_SHARE_DENY_WRITE, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGM_READWRITE | STGM_SHARE_EXCLUSIVE};
      return true;
    // STGM_CREATE replaces an existing element of the same name. Access is write only, so a handle
    // made with mode 10 cannot be read back.
    case kCreate:
      f = {STGM_CREATE | STGM_SHARE_DENY_WRITE | STGM_WRITE, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE,
           STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE};
      return true;
    default: return false;
  }
}

// The caller's name as wide characters; false when it does not convert.
bool wideName(const char* name, WCHAR (&out)[kMaxNameChars + 1]) {
  if (!name) return false;
  // The length -1 converts the terminator too, so n counts it and an empty name still passes with
  // n = 1. A name too long for the buffer makes the call return 0.
  const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name, -1, out, kMaxNameChars + 1);
  return n > 0;
}

// Sharing and lock conflicts keep a status of their own, so a caller can tell a busy file from
// other failures, which all become -1.
int statusOf(HRESULT hr) {
  if (SUCCEEDED(hr)) return 0;
  return hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION ? OLE_ERR_SHARING : -1;
}

// The cast from void* is unchecked: a handle must be exactly the interface pointer that the
// matching open function stored.
IStorage* storageOf(void* handle) { return static_cast<IStorage*>(handle); }
IStream* streamOf(void* handle) { return static_cast<IStream*>(handle); }

struct Releaser {
  void operator()(IUnknown* object) const {
    if (object) object->Release();
  }
};
using StoragePtr = std::unique_ptr<IStorage, Releaser>;
using StreamPtr = std::unique_ptr<IStream, Releaser>;

}  // namespace
}  // namespace tarvex::ole

using namespace tarvex::ole;

TARVEX_API int OLE_IsStorageFile(const char* name) {
  WCHAR wide[kMaxNameChars + 1];
  if (!wideName(name, wide)) return 0;
  // StgIsStorageFile answers S_FALSE for other files, which SUCCEEDED would accept, hence the
  // exact comparison.
  return StgIsStorageFile(wide) == S_OK ? 1 : 0;
}

// With a parent, name is an element inside it; without one, a file path. *storage is written only
// on success, and the caller then owns one reference, given back through OLE_CloseStorage.
TARVEX_API int OLE_OpenStorageFile(void* parent, const char* name, int32_t mode, void** storage) {
  Flags flags{};
  if (!storage || !flagsOf(mode, flags)) return -1;
  WCHAR wide[kMaxNameChars + 1];
  if (!wideName(name, wide)) return -1;
  // The probe applies only to existing files named by path: an element name is no path, and a file
  // to be created may not exist yet.
  if (!parent && mode != kCreate && OLE_IsStorageFile(name) != 1) return -1;
  IStorage* opened = nullptr;
  HRESULT hr;
  if (mode == kCreate)
    hr = parent ? storageOf(parent)->CreateStorage(wide, flags.inside, 0, 0, &opened)
                : StgCreateDocfile(wide, flags.topLevel, 0, &opened);
  else
    hr = parent ? storageOf(parent)->OpenStorage(wide, nullptr, flags.inside, nullptr, 0, &opened)
                : StgOpenStorage(wide, nullptr, flags.topLevel, nullptr, 0, &opened);
  const int status = statusOf(hr);
  if (status == 0) *storage = opened;
  return status;
}

TARVEX_API int OLE_CloseStorage(void* storage) {
  if (storage) storageOf(storage)->Release();
  return 0;
}

TARVEX_API int OLE_OpenStreamInStorage(void* storage, const char* name, int32_t mode, void** stream) {
  Flags flags{};
  if (!storage || !stream || !flagsOf(mode, flags)) return -1;
  WCHAR wide[kMaxNameChars + 1];
  if (!wideName(name, wide)) return -1;
  IStream* opened = nullptr;
  const HRESULT hr = mode == kCreate ? storageOf(storage)->CreateStream(wide, flags.stream, 0, 0, &opened)
                                     : storageOf(storage)->OpenStream(wide, nullptr, flags.stream, 0, &opened);
  const int status = statusOf(hr);
  if (status == 0) *stream = opened;
  return status;
}

TARVEX_API int OLE_CloseStream(void* stream) {
  if (stream) streamOf(stream)->Release();
  return 0;
}

TARVEX_API int OLE_StreamStat(void* stream, FileStat* status) {
  if (!stream || !status) return -1;
  STATSTG stat{};
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  if (FAILED(streamOf(stream)->Stat(&stat, STATFLAG_NONAME))) return -1;
  status->size = uint32_t(stat.cbSize);
  return 0;
}

// Returns the bytes actually read, which can be fewer than count near the end of the stream.
TARVEX_API int32_t OLE_StreamRead(void* stream, void* buffer, uint32_t count) {
  if (!stream) return -1;
  ULONG read = 0;
  if (FAILED(streamOf(stream)->Read(buffer, count, &read))) return -1;
  return int32_t(read);
}

TARVEX_API int32_t OLE_StreamHugeRead(void* stream, void* buffer, uint32_t count) {
  return OLE_StreamRead(stream, buffer, count);
}

TARVEX_API int32_t OLE_StreamWrite(void* stream, const void* buffer, uint32_t count) {
  if (!stream) return -1;
  ULONG written = 0;
  if (FAILED(streamOf(stream)->Write(buffer, count, &written))) return -1;
  return int32_t(written);
}

TARVEX_API int32_t OLE_StreamHugeWrite(void* stream, const void* buffer, uint32_t count) {
  return OLE_StreamWrite(stream, buffer, count);
}

// Origins count from 1 while the STREAM_SEEK values start at 0, so they are mapped. The result is
// the new position: offset -4 from origin 3 in a 100-byte stream gives 96.
TARVEX_API int32_t OLE_StreamSeek(void* stream, int32_t offset, int32_t origin) {
  if (!stream) return -1;
  DWORD from = 0;
  switch (origin) {
    case 1: from = STREAM_SEEK_SET; break;
    case 2: from = STREAM_SEEK_CUR; break;
    case 3: from = STREAM_SEEK_END; break;
    default: return -1;
  }
  uint64_t position = 0;
  if (FAILED(streamOf(stream)->Seek(int64_t(offset), from, &position))) return -1;
  return int32_t(uint32_t(position));
}

TARVEX_API int32_t OLE_ExtractStreamToFile(const char* storageFile, const WCHAR* streamName, const char* outputFile) {
  WCHAR wide[kMaxNameChars + 1];
  if (!wideName(storageFile, wide) || !streamName || !outputFile) return -1;
  IStorage* rawStorage = nullptr;
  if (FAILED(StgOpenStorage(wide, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &rawStorage))) return -1;
  // Owned from here on, so every later return releases it; the stream, declared afterwards, is
  // released first.
  StoragePtr storage(rawStorage);
  IStream* rawStream = nullptr;
  if (FAILED(storage->OpenStream(streamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &rawStream))) return -1;
  StreamPtr stream(rawStream);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kExtractBlock]);
  FileSpec spec{};
  // Everything that can fail on the input side is settled before the output is created, so a
  // missing stream leaves an existing output file untouched.
  if (!buffer || flr_PathToFileSpec(outputFile, &spec) != 0) return -1;
  Stream* out = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_CREATE, &out) != 0 || !out) return -1;
  bool ok = true;
  // A 150000-byte stream is copied as 65000, 65000 and 20000 bytes; the next read returns 0 and
  // ends the loop.
  for (;;) {
    ULONG read = 0;
    if (FAILED(stream->Read(buffer.get(), kExtractBlock, &read))) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (FLR_Write(out, buffer.get(), read) != int32_t(read)) {
      ok = false;
      break;
    }
  }
  // A failed close also fails the copy, and the file is closed before a partial result is deleted.
  if (FLR_Close(out) != 0) ok = false;
  if (!ok) {
    FLR_DeleteFile(&spec);
    return -1;
  }
  return 0;
}
