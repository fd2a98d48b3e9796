/* Storage objects and the opening and closing of streams on them: file,
 * memory, structured-storage and structured-storage stream storages (object
 * class 1793), streams (class 1802), the destroy step the object services
 * call for both classes, and the names and flags behind a storage. */
#include <cstring>
#include <new>

#include "stream_internal.h"
#include "tarvex16.h"

namespace {

using flr::isStorage;
using flr::isStream;

// Returns a storage with only its kind set. The creators and destroyStorage read fields such as
// memory and parent without setting them first, so they depend on OBJ_Create handing out a cleared
// record.
StorageObject* newStorage(StorageKind kind) {
  auto* storage = static_cast<StorageObject*>(
      OBJ_Create(flr::kStorageClass, 0, uint32_t(sizeof(StorageObject)), nullptr));
  if (storage) storage->kind = kind;
  return storage;
}

// Modes FLR_Open accepts at all; everything else (6, 7, 12, any value with
// bit 0x8000) is refused before the kind is looked at.
constexpr bool knownMode(StreamOpenMode mode) {
  // The refusals of a single kind of storage come later in FLR_Open; passing here does not mean
  // that the storage takes the mode.
  switch (mode) {
    case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 10: case 11:
      return true;
    default:
      return false;
  }
}

// Refuses a name that does not fit instead of cutting it, since a shortened name could match
// another element. With a size of 514, a name of 513 characters fits with its terminator and one
// of 514 fails.
bool copyName(char* out, size_t size, const char* name) {
  if (!name) return false;
  size_t n = std::strlen(name);
  if (n >= size) return false;
  std::memcpy(out, name, n + 1);
  return true;
}

// Opens the file of a kind 0 storage for a new stream. 0, -501 or -1.
int openFile(Stream* stream, StreamOpenMode mode) {
  DWORD access = 0, disposition = 0;
  bool atEnd = false;
  switch (mode) {
    case FLR_MODE_READ: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    // CREATE_ALWAYS discards the contents of an existing file, while OPEN_ALWAYS in the read-write
    // modes below keeps them and creates the file only when it is missing.
    case FLR_MODE_WRITE: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case FLR_MODE_READWRITE:
    case FLR_MODE_READWRITE8: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
    // Both modes that start at the end need an existing file: OPEN_EXISTING makes the open fail
    // with -1 when there is none.
    case FLR_MODE_APPEND: access = GENERIC_WRITE; disposition = OPEN_EXISTING; atEnd = true; break;
    case FLR_MODE_READWRITE_END:
      access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_EXISTING; atEnd = true; break;
    case FLR_MODE_CREATE: access = GENERIC_READ | GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    default:
      flr::reportError(-1, FLR_ERR_MODE, 2434, mode, "flrstrm", __LINE__);
      return FLR_ERR_MODE;
  }
  // The path is stored in the stream, not in a local buffer, because FLR_Stat later asks for the
  // file's attributes by this path.
  if (!flr::hostPathOf(&stream->storage->file, stream->hostPath)) return -1;
  HANDLE h = CreateFile(stream->hostPath, access, FILE_SHARE_READ, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return -1;
  // Stored before the move to the end, so that when the move fails destroyStream finds the handle
  // and closes it.
  stream->file = h;
  // INVALID_SET_FILE_POINTER can also be the low half of a real position. Only the last error
  // tells the two apart, so it has to be cleared before the call.
  SetLastError(ERROR_SUCCESS);
  if (atEnd && SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS) {
    return -1;
  }
  return 0;
}

// Sets the starting position and, for the modes that begin afresh, empties the storage. The data
// belongs to the storage and not to the stream, so other streams open on the same storage see the
// change.
int openMemory(Stream* stream, StreamOpenMode mode) {
  StorageObject* storage = stream->storage;
  switch (mode) {
    case FLR_MODE_WRITE:
    case FLR_MODE_DELETE:
    case FLR_MODE_CREATE:
      flr::memEmpty(storage);
      stream->position = 0;
      return 0;
    case FLR_MODE_APPEND:
    case FLR_MODE_READWRITE_END:
      stream->position = int32_t(storage->memory->length);
      return 0;
    case FLR_MODE_TEST_STORAGE:
      stream->position = 0;
      // The 1 is an answer, not a failure: FLR_Open gives up only on negative results, so the
      // caller gets an open stream along with it.
      return 1;
    default:
      stream->position = 0;
      return 0;
  }
}

// Translates the sharing error into this layer's code and passes other statuses on unchanged.
int oleStatus(int status) { return status == OLE_ERR_SHARING ? FLR_ERR_SHARING : status; }

}  // namespace

/* ==== creating storages ==== */

TARVEX_API StorageObject* FLR_CreateFileStorage(const FileSpec* spec, uint32_t reserved1,
                                                uint32_t reserved2) {
  if (!spec) return nullptr;
  StorageObject* storage = newStorage(FLR_KIND_FILE);
  if (!storage) return nullptr;
  // The spec is copied, so the caller may drop its own after the call.
  storage->file = *spec;
  // The last byte of both fields is forced to zero because FLR_GetBaseFilename and FLR_GetPath
  // measure them with strlen.
  storage->file.name[FLR_NAME_SIZE - 1] = '\0';
  storage->file.directory[FLR_DIR_SIZE - 1] = '\0';
  storage->reserved[0] = reserved1;
  storage->reserved[1] = reserved2;
  return storage;
}

TARVEX_API StorageObject* FLR_CreateMemoryStorage(void) {
  StorageObject* storage = newStorage(FLR_KIND_MEMORY);
  if (!storage) return nullptr;
  storage->memory = new (std::nothrow) flr::MemoryData();
  if (!storage->memory) {
    // The storage already exists as an object here, so it goes back through the object services;
    // destroyStorage skips the null memory pointer.
    OBJ_DestroyObject(storage);
    return nullptr;
  }
  return storage;
}

namespace {

// Common to both structured-storage kinds. A null or overlong name gives null, and the parent's
// kind must have been checked by the caller.
StorageObject* newOleStorage(StorageKind kind, Stream* parent, const char* name) {
  if (!name) return nullptr;
  StorageObject* storage = newStorage(kind);
  if (!storage) return nullptr;
  if (!copyName(storage->name, sizeof(storage->name), name)) {
    OBJ_DestroyObject(storage);
    return nullptr;
  }
  if (parent) {
    // The storage holds its own reference on the containing stream, so the parent's handle stays
    // open while the child can still use it. destroyStorage gives the reference back.
    OBJ_AddReference(parent);
    storage->parent = parent;
  }
  return storage;
}

}  // namespace

TARVEX_API StorageObject* FLR_CreateOleStgStorage(Stream* parent, const char* name) {
  // The parent is optional: without one the name is the path of a compound file on disk, with one
  // it is the name of an element inside the parent.
  if (parent && (!isStream(parent) || parent->kind != FLR_KIND_OLE_STORAGE)) return nullptr;
  return newOleStorage(FLR_KIND_OLE_STORAGE, parent, name);
}

TARVEX_API StorageObject* FLR_CreateOleStrmStorage(Stream* parent, const char* name) {
  // Here a parent is required, and isStream also turns down null. FLR_Open relies on this when it
  // reads storage->parent->ole without a test.
  if (!isStream(parent) || parent->kind != FLR_KIND_OLE_STORAGE) return nullptr;
  return newOleStorage(FLR_KIND_OLE_STREAM, parent, name);
}

// Each full name becomes a file storage (its drive letter in the volume);
// the list holds the creator's reference of every storage. A storage that
// cannot be made or listed releases the whole list: no partial list.
TARVEX_API void* FLR_FnameListToStorageList(const char* const* names) {
  if (!names) return nullptr;
  void* list = OBJ_CreateList();
  if (!list) return nullptr;
  // The array ends at a null pointer, and an empty one gives an empty list. List positions are 16
  // bits wide: index 0xFFFE, the 65535th name, is the last accepted, and one more name fails the
  // whole call.
  for (uint32_t i = 0; names[i]; ++i) {
    FileSpec spec;
    StorageObject* storage = nullptr;
    if (i > 0xFFFE || flr_PathToFileSpec(names[i], &spec) != 0 ||
        !(storage = FLR_CreateFileStorage(&spec, 0, 0)) ||
        OBJ_ListInsertObject(list, uint16_t(i), storage) != 0) {
      // A storage that was made but not inserted is not reached through the list, so it is
      // released separately.
      OBJ_DestroyObject(storage);
      OBJ_DestroyListAndObjects(list);
      return nullptr;
    }
  }
  return list;
}

/* ==== opening and closing ==== */

TARVEX_API int FLR_Open(StorageObject* storage, StreamOpenMode mode, Stream** out) {
  // Cleared before any check, so that each failing path leaves the caller with null and not with
  // an old pointer.
  if (out) *out = nullptr;
  if (!knownMode(mode)) return -1;
  if (!isStorage(storage) || !out) return -1;

  // Structured-storage tests and deletes answer without making a stream.
  // Both name the compound file by its host path, as opening it does.
  if (storage->kind == FLR_KIND_OLE_STORAGE) {
    if (mode == FLR_MODE_TEST_STORAGE || mode == FLR_MODE_DELETE) {
      char host[FLR_FULLNAME_SIZE];
      // Testing and deleting work on whole files only; a storage inside another one has no host
      // path and is refused.
      if (storage->parent || flr_ResolvePath(storage->name, host, 0) != 0) return -1;
      if (mode == FLR_MODE_TEST_STORAGE) return flr::ole::isStorageFile(host);
      // Only a compound file is deleted, never another file of that name.
      if (flr::ole::isStorageFile(host) != 1) return -1;
      return DeleteFile(host) ? 0 : -1;
    }
    // A structured storage has no append or start-at-end mode; the same four modes are accepted
    // for the streams inside one.
    if (mode != FLR_MODE_READ && mode != FLR_MODE_WRITE && mode != FLR_MODE_READWRITE &&
        mode != FLR_MODE_CREATE) {
      return -1;
    }
  } else if (storage->kind == FLR_KIND_OLE_STREAM) {
    if (mode != FLR_MODE_READ && mode != FLR_MODE_WRITE && mode != FLR_MODE_READWRITE &&
        mode != FLR_MODE_CREATE) {
      return -1;
    }
  } else if (storage->kind == FLR_KIND_FILE) {
    // Files report a refused mode through the message services and answer FLR_ERR_MODE, where the
    // other kinds answer a plain -1.
    if (mode == FLR_MODE_DELETE || mode == FLR_MODE_TEST_STORAGE) {
      flr::reportError(-1, FLR_ERR_MODE, 2434, mode, "flrstrm", __LINE__);
      return FLR_ERR_MODE;
    }
  } else if (storage->kind != FLR_KIND_MEMORY) {
    return -1;
  }

  auto* stream = static_cast<Stream*>(
      OBJ_Create(flr::kStreamClass, 0, uint32_t(sizeof(Stream)), nullptr));
  if (!stream) return FLR_ERR_NOSTREAM;
  stream->kind = storage->kind;
  stream->mode = mode;
  stream->storage = storage;
  // Taken before the open is tried: destroyStream releases the stream's storage whatever happened,
  // so a failed open must already own the reference it gives back.
  OBJ_AddReference(storage);

  int result = 0;
  switch (storage->kind) {
    case FLR_KIND_FILE:
      result = openFile(stream, mode);
      break;
    case FLR_KIND_MEMORY:
      result = openMemory(stream, mode);
      break;
    case FLR_KIND_OLE_STORAGE: {
      // An inner storage is opened through the handle of its containing stream under its plain
      // name; a top-level one has no parent handle and needs its name resolved to a host path.
      void* parent = storage->parent ? storage->parent->ole : nullptr;
      void* handle = nullptr;
      char host[FLR_FULLNAME_SIZE];
      const char* name = storage->name;
      if (!storage->parent) {
        if (flr_ResolvePath(storage->name, host, 0) != 0) {
          result = -1;
          break;
        }
        name = host;
      }
      result = oleStatus(flr::ole::openStorageFile(parent, name, mode, &handle));
      if (result == 0) stream->ole = handle;
      break;
    }
    case FLR_KIND_OLE_STREAM: {
      void* handle = nullptr;
      result = oleStatus(flr::ole::openStreamInStorage(storage->parent->ole, storage->name, mode, &handle));
      if (result == 0) stream->ole = handle;
      break;
    }
  }
  // Destroying the half-opened stream also closes a file handle already stored and drops its
  // reference on the storage. The caller's own reference is untouched.
  if (result < 0) {
    OBJ_DestroyObject(stream);
    return result;
  }
  *out = stream;
  return result;
}

namespace {

/* Opens a stream on a storage made for it and lets go of the caller's
 * reference: the stream keeps the storage alive. A storage that could not
 * be made answers -1. */
int openOnNewStorage(StorageObject* storage, StreamOpenMode mode, Stream** out) {
  if (!storage) return -1;
  int result = FLR_Open(storage, mode, out);
  OBJ_DestroyObject(storage);
  return result;
}

}  // namespace

TARVEX_API int FLR_OpenFile(const FileSpec* spec, StreamOpenMode mode, Stream** out) {
  // Needed although FLR_Open clears it too: when the storage cannot be made, FLR_Open is not
  // called.
  if (out) *out = nullptr;
  return openOnNewStorage(FLR_CreateFileStorage(spec, 0, 0), mode, out);
}

TARVEX_API int FLR_OpenMemory(const void* data, StreamOpenMode mode, uint32_t length,
                              Stream** out) {
  if (out) *out = nullptr;
  StorageObject* storage = FLR_CreateMemoryStorage();
  if (!storage) return FLR_ERR_NOSTREAM;
  // A local stream is used so that a null out still works: the open and the write are carried out
  // and the stream is closed at the end.
  Stream* stream = nullptr;
  int result = FLR_Open(storage, mode, &stream);
  OBJ_DestroyObject(storage);
  if (result < 0 || !stream) return result < 0 ? result : FLR_ERR_NOSTREAM;
  if (length > 0) {
    // Streams over given data are mostly read: their chunk is the data's
    // size, not the 32000 bytes kept for growing storages (fuzzing and the
    // probes open many small ones). Writing on appends chunks as usual.
    if (data) flr::memReserveExact(stream->storage, length);
    // Data is required once a length is given, and a partial write counts as failure. The write
    // does not look at the stream's mode, so a stream opened for reading can be filled this way.
    if (!data || FLR_HugeWrite(stream, data, length) != int32_t(length)) {
      FLR_Close(stream);
      return FLR_ERR_NOSTREAM;
    }
    // The new stream reads from the start of the data written.
    if (FLR_Seek(stream, 0, FLR_SEEK_SET) != 0) {
      FLR_Close(stream);
      return FLR_ERR_NOSTREAM;
    }
  }
  if (out) *out = stream;
  else FLR_Close(stream);
  return result;
}

TARVEX_API int FLR_OpenOleStorageFile(const char* fullName, StreamOpenMode mode, Stream** out) {
  if (out) *out = nullptr;
  // No parent is passed, which makes fullName the path of a compound file.
  return openOnNewStorage(FLR_CreateOleStgStorage(nullptr, fullName), mode, out);
}

TARVEX_API int FLR_OpenOleStorageInStorageFile(Stream* open, const char* name, StreamOpenMode mode,
                                               Stream** out) {
  if (out) *out = nullptr;
  if (!isStream(open)) return -1;
  Stream* parent = nullptr;
  // An open storage is itself the parent. For an open stream the storage containing it is used, so
  // the new storage lies beside that stream. File and memory streams leave parent null and are
  // refused.
  if (open->kind == FLR_KIND_OLE_STORAGE) parent = open;
  else if (open->kind == FLR_KIND_OLE_STREAM) parent = open->storage->parent;
  if (!parent) return -1;
  return openOnNewStorage(FLR_CreateOleStgStorage(parent, name), mode, out);
}

TARVEX_API int FLR_OpenOleStreamInStorage(Stream* parent, const char* name, StreamOpenMode mode,
                                          Stream** out) {
  if (out) *out = nullptr;
  // The parent is checked while the storage is made: a null one, or one that is not an open
  // structured storage, gives no storage and so -1.
  return openOnNewStorage(FLR_CreateOleStrmStorage(parent, name), mode, out);
}

TARVEX_API int FLR_IsOleStorageFile(const FileSpec* spec) {
  char host[FLR_FULLNAME_SIZE];
  if (!spec || !flr::hostPathOf(spec, host)) return 0;
  // Only an answer of exactly 1 counts as yes, so error statuses become 0. FLR_Open in test mode
  // passes the status on as it is.
  return flr::ole::isStorageFile(host) == 1 ? 1 : 0;
}

TARVEX_API int FLR_Close(Stream* stream) {
  // Closing null succeeds, while an object of another class is refused with -1 and keeps its
  // reference.
  if (!stream) return 0;
  if (!isStream(stream)) return -1;
  OBJ_DestroyObject(stream);
  return 0;
}

/* ==== destroying ==== */

namespace {

int destroyStorage(StorageObject* storage) {
  switch (storage->kind) {
    case FLR_KIND_FILE:
      // The file is closed by the time it is deleted, because every stream on the storage holds a
      // reference and destroyStream gives it up only after closing its handle.
      if (storage->flags & FLR_FLAG_TEMPORARY) FLR_DeleteFile(&storage->file);
      break;
    case FLR_KIND_MEMORY:
      if (storage->memory) {
        // The chunks hold raw block pointers that deleting the MemoryData would not free, so
        // emptying has to come first.
        flr::memEmpty(storage);
        delete storage->memory;
        storage->memory = nullptr;
      }
      break;
    default:
      if (storage->parent) {
        Stream* parent = storage->parent;
        // Detached before the release, which may destroy the parent stream and in turn its
        // storage, and so on outwards. The child's handle was closed earlier, so inner elements
        // close before the ones that contain them.
        storage->parent = nullptr;
        OBJ_DestroyObject(parent);
      }
      break;
  }
  return 0;
}

int destroyStream(Stream* stream) {
  int result = 0;
  // The buffer holds only bytes read ahead, so there is nothing to write out. Its block comes from
  // RMM_Alloc and the record from new, and each is freed its own way.
  if (stream->buffer) {
    RMM_Free(stream->buffer->block);
    delete stream->buffer;
    stream->buffer = nullptr;
  }
  switch (stream->kind) {
    case FLR_KIND_FILE:
      if (stream->file) {
        if (!CloseHandle(stream->file)) {
          flr::reportError(502, FLR_ERR_CLOSE, 2436, 0, "flrstrm", __LINE__);
          // The failure is kept for the answer but does not stop the rest: the handle is cleared
          // and the storage is still released below.
          result = -1;
        }
        stream->file = nullptr;
      }
      break;
    case FLR_KIND_OLE_STORAGE:
      // The ole field holds a storage handle for one kind and a stream handle for the other, so
      // the kind decides which service closes it.
      if (stream->ole) flr::ole::closeStorage(stream->ole);
      stream->ole = nullptr;
      break;
    case FLR_KIND_OLE_STREAM:
      if (stream->ole) flr::ole::closeStream(stream->ole);
      stream->ole = nullptr;
      break;
    default:
      break;
  }
  // A failed close still releases the storage.
  if (stream->storage) {
    StorageObject* storage = stream->storage;
    // Last step on purpose: releasing the storage can delete a temporary file or close the parent,
    // and both need this stream's handle closed.
    stream->storage = nullptr;
    OBJ_DestroyObject(storage);
  }
  return result;
}

}  // namespace

TARVEX_API int FLR_DestroyObject(void* object) {
  // Chooses by the class in the object header. An object of another class is left alone and
  // answers 0; -1 comes only from a file handle that failed to close.
  if (isStorage(object)) return destroyStorage(static_cast<StorageObject*>(object));
  if (isStream(object)) return destroyStream(static_cast<Stream*>(object));
  return 0;
}

/* ==== names and flags ==== */

TARVEX_API char* FLR_GetFullFilename(void* object, char* out) {
  if (!out) return nullptr;
  // Emptied before the object is looked at, so a caller that passes something other than a file
  // gets an empty string as well as null.
  out[0] = '\0';
  StorageObject* storage = flr::storageOf(object);
  if (!storage || storage->kind != FLR_KIND_FILE) return nullptr;
  if (FLR_FullFileName(out, storage->file.directory, storage->file.name) != 0) return nullptr;
  return out;
}

TARVEX_API char* FLR_GetBaseFilename(void* object, char* out) {
  StorageObject* storage = flr::storageOf(object);
  if (!out || !storage || storage->kind != FLR_KIND_FILE) return nullptr;
  // There is no size argument: out must have room for the name and its terminator, at most
  // FLR_NAME_SIZE bytes. When the object is refused, out is left as it was.
  std::memcpy(out, storage->file.name, std::strlen(storage->file.name) + 1);
  return out;
}

TARVEX_API char* FLR_GetPath(void* object, char* out) {
  StorageObject* storage = flr::storageOf(object);
  if (!out || !storage || storage->kind != FLR_KIND_FILE) return nullptr;
  // The same holds for the directory, which needs up to FLR_DIR_SIZE bytes.
  std::memcpy(out, storage->file.directory, std::strlen(storage->file.directory) + 1);
  return out;
}

TARVEX_API int16_t FLR_GetVRefNum(void* object) {
  StorageObject* storage = flr::storageOf(object);
  if (!storage || storage->kind != FLR_KIND_FILE) return 0;
  return int16_t(storage->file.volume);
}

// Replaces all the flags, so adding one means reading them first. A stream and its storage keep
// separate flags: destroyStorage looks at the storage's, so FLR_FLAG_TEMPORARY set on a stream
// does not delete the file.
TARVEX_API int FLR_SetFlags(void* object, uint16_t flags) {
  if (isStorage(object)) {
    static_cast<StorageObject*>(object)->flags = flags;
    return 0;
  }
  if (isStream(object)) {
    static_cast<Stream*>(object)->flags = flags;
    return 0;
  }
  return -1;
}

TARVEX_API uint16_t FLR_GetFlags(void* object) {
  if (isStorage(object)) return static_cast<StorageObject*>(object)->flags;
  if (isStream(object)) return static_cast<Stream*>(object)->flags;
  return 0;
}

// The failure answer is -1 and not 0, because 0 is the kind of a file storage.
TARVEX_API int flr_GetKind(void* object) {
  if (isStorage(object)) return static_cast<StorageObject*>(object)->kind;
  if (isStream(object)) return static_cast<Stream*>(object)->kind;
  return -1;
}
