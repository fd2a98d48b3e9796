/* Reading, writing, seeking and status of streams, dispatched on the kind of
 * their storage (file, memory, structured storage, structured-storage
 * stream), and the 16384-byte read buffer that readers of many small items
 * attach; requests of 16384 bytes or more go around it. */
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "stream_internal.h"
#include "tarvex16.h"

namespace {

using flr::isStream;
using flr::kBufferSize;

// Counts above this are cut, so that a byte count always fits the result.
constexpr uint32_t kMaxCount = 0x7FFFFFFFu;

/* ---- unbuffered access to the storage behind a stream ---- */

int32_t fileRead(Stream* s, void* buffer, uint32_t count) {
  DWORD got = 0;
  if (!s->file || !ReadFile(s->file, buffer, count, &got, nullptr)) return -1;
  return int32_t(got);
}

// A failed write is remembered with its cause, which the save service
// reports when it gives the file up.
int32_t fileWrite(Stream* s, const void* buffer, uint32_t count) {
  DWORD put = 0;
  if (!s->file || !WriteFile(s->file, buffer, count, &put, nullptr)) {
    if (s->writeError == 0) s->writeError = s->file ? GetLastError() : DWORD{ERROR_INVALID_HANDLE};
    if (s->writeError == 0) s->writeError = ERROR_WRITE_FAULT;
    return -1;
  }
  return int32_t(put);
}

// The file pointer moved by offset from origin; -1 (reported) on failure.
int32_t fileSeek(Stream* s, int32_t offset, int32_t origin) {
  DWORD method = origin == FLR_SEEK_SET ? FILE_BEGIN : origin == FLR_SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (s->file) {
    LONG high = offset < 0 ? -1 : 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = SetFilePointer(s->file, offset, &high, method);
    bool failed = low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS;
    if (!failed && high == 0 && low <= kMaxCount) return int32_t(low);
  }
  flr::reportError(505, FLR_ERR_SEEK, 2438, 0, "flrstrm", __LINE__);
  return -1;
}

int32_t rawRead(Stream* s, void* buffer, uint32_t count, bool huge) {
  count = std::min(count, kMaxCount);
  switch (s->kind) {
    case FLR_KIND_FILE:
      return fileRead(s, buffer, count);
    case FLR_KIND_MEMORY: {
      int32_t n = flr::memRead(s->storage, uint32_t(s->position), buffer, count);
      if (n > 0) s->position += n;
      return n;
    }
    case FLR_KIND_OLE_STREAM:
      return huge ? flr::ole::streamHugeRead(s->ole, buffer, count) : flr::ole::streamRead(s->ole, buffer, count);
    default:
      return -1;
  }
}

int32_t rawWrite(Stream* s, const void* buffer, uint32_t count, bool huge) {
  count = std::min(count, kMaxCount);
  switch (s->kind) {
    case FLR_KIND_FILE:
      return fileWrite(s, buffer, count);
    case FLR_KIND_MEMORY: {
      if (!buffer && count > 0) return -1;
      int32_t n = flr::memWrite(s->storage, uint32_t(s->position), buffer, count);
      if (n > 0) s->position += n;
      return n;
    }
    case FLR_KIND_OLE_STREAM:
      return huge ? flr::ole::streamHugeWrite(s->ole, buffer, count) : flr::ole::streamWrite(s->ole, buffer, count);
    default:
      return -1;
  }
}

int32_t rawSeek(Stream* s, int32_t offset, int32_t origin) {
  if (origin < FLR_SEEK_SET || origin > FLR_SEEK_END) return -1;
  switch (s->kind) {
    case FLR_KIND_FILE:
      return fileSeek(s, offset, origin);
    case FLR_KIND_MEMORY:
      return flr::memSeek(s, offset, origin);
    case FLR_KIND_OLE_STREAM:
      return flr::ole::streamSeek(s->ole, offset, origin);
    default:
      return -1;
  }
}

// Size of the data behind a stream, or -1.
int64_t rawSize(Stream* s) {
  switch (s->kind) {
    case FLR_KIND_FILE: {
      DWORD high = 0;
      DWORD low = s->file ? GetFileSize(s->file, &high) : INVALID_FILE_SIZE;
      if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
      return int64_t(uint64_t(high) << 32 | low);
    }
    case FLR_KIND_MEMORY:
      return s->storage->memory ? int64_t(s->storage->memory->length) : -1;
    case FLR_KIND_OLE_STREAM: {
      FileStat st{};
      return flr::ole::streamStat(s->ole, &st) == 0 ? int64_t(st.size) : -1;
    }
    default:
      return -1;
  }
}

/* ---- the read buffer ---- */

uint32_t held(const flr::StreamBuffer* b) { return b->end - b->next; }

void emptyBuffer(flr::StreamBuffer* b) { b->next = b->end = 0; }

// Reads through the buffer. Huge reads take what the buffer holds and read
// the rest directly; other reads refill the buffer for requests below its size.
int32_t bufferedRead(Stream* s, void* buffer, uint32_t count, bool huge) {
  flr::StreamBuffer* b = s->buffer;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = std::min(count, held(b));
  if (done) {
    std::memcpy(out, b->block + b->next, done);
    b->next += done;
    b->position += int32_t(done);
  }
  uint32_t rest = count - done;
  if (rest == 0) return int32_t(done);
  if (huge || rest >= kBufferSize) {
    int32_t n = rawRead(s, out + done, rest, huge);
    emptyBuffer(b);
    if (n < 0) return -1;
    b->position += n;
    return int32_t(done) + n;
  }
  if (s->kind != FLR_KIND_FILE && s->kind != FLR_KIND_OLE_STREAM) return -1;
  int32_t n = rawRead(s, b->block, kBufferSize, false);
  if (n < 0) {
    emptyBuffer(b);
    return -1;
  }
  b->next = 0;
  b->end = uint32_t(n);
  uint32_t more = std::min(rest, uint32_t(n));
  std::memcpy(out + done, b->block, more);
  b->next = more;
  b->position += int32_t(more);
  return int32_t(done + more);
}

int32_t bufferedSeek(Stream* s, int32_t offset, int32_t origin) {
  flr::StreamBuffer* b = s->buffer;
  if (origin == FLR_SEEK_CUR && offset == 0) return b->position;
  int64_t bufferStart = int64_t(b->position) - b->next;
  int64_t storagePosition = int64_t(b->position) + held(b);
  if (origin == FLR_SEEK_SET || origin == FLR_SEEK_CUR) {
    int64_t target = origin == FLR_SEEK_SET ? int64_t(offset) : int64_t(b->position) + offset;
    if (target >= bufferStart && target <= storagePosition) {
      b->next = uint32_t(target - bufferStart);
      b->position = int32_t(target);
      return b->position;
    }
  } else if (origin != FLR_SEEK_END) {
    return -1;
  }
  int32_t result;
  if (origin == FLR_SEEK_CUR) {
    // The storage stands at the buffer's end: move it by the distance from there.
    int64_t distance = int64_t(b->position) + offset - storagePosition;
    if (distance < INT32_MIN || distance > INT32_MAX) return -1;
    result = rawSeek(s, int32_t(distance), FLR_SEEK_CUR);
  } else {
    result = rawSeek(s, offset, origin);
  }
  if (result < 0) {
    // The storage did not move: the buffer and the position stay as they were.
    if (s->kind == FLR_KIND_OLE_STREAM) flr::reportError(505, FLR_ERR_SEEK, 2438, 0, "flrstrm", __LINE__);
    return -1;
  }
  emptyBuffer(b);
  b->position = result;
  return result;
}

// Before a write on a buffered stream: put the storage back at the stream's
// position and drop the buffer, so that the bytes land where the reader stands.
bool syncForWrite(Stream* s) {
  flr::StreamBuffer* b = s->buffer;
  uint32_t ahead = held(b);
  if (ahead > 0 && rawSeek(s, -int32_t(ahead), FLR_SEEK_CUR) < 0) return false;
  emptyBuffer(b);
  return true;
}

int32_t writeAny(Stream* s, const void* buffer, uint32_t count, bool huge) {
  if (!isStream(s)) return -1;
  if (count == 0) return 0;
  if (!buffer) return -1;
  if (s->buffer) {
    if (!syncForWrite(s)) return -1;
    int32_t n = rawWrite(s, buffer, count, huge);
    if (n > 0) s->buffer->position += n;
    return n;
  }
  return rawWrite(s, buffer, count, huge);
}

int32_t readAny(Stream* s, void* buffer, uint32_t count, bool huge) {
  if (!isStream(s) || (!buffer && count > 0)) return -1;
  if (count == 0) return 0;
  count = std::min(count, kMaxCount);
  if (s->buffer) return bufferedRead(s, buffer, count, huge);
  return rawRead(s, buffer, count, huge);
}

// The stream's current position, or -1.
int32_t positionOf(Stream* s) {
  if (s->buffer) return s->buffer->position;
  if (s->kind == FLR_KIND_MEMORY) return s->position;
  if (s->kind == FLR_KIND_FILE || s->kind == FLR_KIND_OLE_STREAM) return rawSeek(s, 0, FLR_SEEK_CUR);
  return -1;
}

}  // namespace

TARVEX_API int32_t FLR_Read(Stream* stream, void* buffer, uint32_t count) {
  return readAny(stream, buffer, count, false);
}

TARVEX_API int32_t flr_ReadInPlace(Stream* stream, uint32_t count, const void** data) {
  if (!isStream(stream) || data == nullptr) return -1;
  if (stream->kind != FLR_KIND_MEMORY || stream->buffer != nullptr) return -2;
  if (stream->position < 0) return -1;
  const uint8_t* p = nullptr;
  const int32_t n = flr::memView(stream->storage, uint32_t(stream->position), std::min(count, kMaxCount), &p);
  if (n > 0) {
    *data = p;
    stream->position += n;
  }
  return n;
}

TARVEX_API int32_t FLR_HugeRead(Stream* stream, void* buffer, uint32_t count) {
  return readAny(stream, buffer, count, true);
}

TARVEX_API int32_t FLR_Write(Stream* stream, const void* buffer, uint32_t count) {
  return writeAny(stream, buffer, count, false);
}

TARVEX_API int32_t FLR_HugeWrite(Stream* stream, const void* buffer, uint32_t count) {
  return writeAny(stream, buffer, count, true);
}

TARVEX_API int32_t FLR_Seek(Stream* stream, int32_t offset, int32_t origin) {
  if (!isStream(stream)) return -1;
  if (origin < FLR_SEEK_SET || origin > FLR_SEEK_END) return -1;
  if (stream->buffer) return bufferedSeek(stream, offset, origin);
  return rawSeek(stream, offset, origin);
}

// At the end when the position is at or past the size of the data. (A seek
// one byte forward cannot tell: files may be positioned past their end, and
// a memory storage would grow by a zero byte.)
TARVEX_API int FLR_IsEof(Stream* stream) {
  if (!isStream(stream)) return 1;
  int32_t position = positionOf(stream);
  int64_t size = rawSize(stream);
  if (position < 0 || size < 0) return 1;
  return int64_t(position) >= size ? 1 : 0;
}

TARVEX_API int FLR_Stat(Stream* stream, FileStat* status) {
  if (!isStream(stream) || !status) return -1;
  switch (stream->kind) {
    case FLR_KIND_FILE: {
      FILETIME written{};
      DWORD high = 0;
      SetLastError(ERROR_SUCCESS);
      DWORD low = stream->file ? GetFileSize(stream->file, &high) : INVALID_FILE_SIZE;
      bool ok = stream->file && !(low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) &&
                GetFileTime(stream->file, nullptr, nullptr, &written);
      DWORD attributes = ok ? GetFileAttributes(stream->hostPath) : INVALID_FILE_ATTRIBUTES;
      if (!ok || attributes == INVALID_FILE_ATTRIBUTES) {
        flr::reportError(-1, FLR_ERR_STAT, 2439, 0, "flrstrm", __LINE__);
        return -1;
      }
      std::memset(status, 0, sizeof(*status));
      status->size = low;
      status->writeTime = flr::dosDateTime(written);
      status->attributes = attributes;
      return 0;
    }
    case FLR_KIND_MEMORY:
      status->reserved = 0;
      status->size = stream->storage->memory ? stream->storage->memory->length : 0;
      return 0;
    case FLR_KIND_OLE_STREAM:
      return flr::ole::streamStat(stream->ole, status) == 0 ? 0 : -1;
    default:
      return -1;
  }
}

TARVEX_API HANDLE FLR_GetFileHandle(Stream* stream) {
  if (!isStream(stream) || stream->kind != FLR_KIND_FILE) return nullptr;
  return stream->file;
}

TARVEX_API void FLR_Buffer(Stream* stream) {
  if (!isStream(stream) || stream->buffer || stream->kind == FLR_KIND_MEMORY) return;
  int32_t position = rawSeek(stream, 0, FLR_SEEK_CUR);
  if (position < 0) return;
  auto* b = new (std::nothrow) flr::StreamBuffer{nullptr, 0, 0, position};
  if (!b) return;
  b->block = static_cast<uint8_t*>(RMM_Alloc(kBufferSize, 1));
  if (!b->block) {
    delete b;
    return;
  }
  stream->buffer = b;
}

TARVEX_API int FLR_CloseBuffer(Stream* stream) {
  if (!isStream(stream) || !stream->buffer) return 0;
  flr::StreamBuffer* b = stream->buffer;
  // Go on unbuffered at the reader's position, not at the buffer's end. A
  // storage that cannot go back keeps its buffer: the position stays valid.
  if (held(b) > 0 && rawSeek(stream, -int32_t(held(b)), FLR_SEEK_CUR) < 0) return -1;
  RMM_Free(b->block);
  delete b;
  stream->buffer = nullptr;
  return 0;
}

TARVEX_API int32_t flr_GetByte(Stream* stream) {
  if (isStream(stream) && stream->buffer) {
    flr::StreamBuffer* b = stream->buffer;
    if (b->next < b->end) {
      b->position += 1;
      return b->block[b->next++];
    }
  }
  // Memory streams take no buffer: the byte comes from the storage as a
  // one-byte read would take it, without the read's layers.
  if (isStream(stream) && stream->kind == FLR_KIND_MEMORY) {
    const int32_t byte = flr::memByte(stream->storage, uint32_t(stream->position));
    if (byte < 0) return FLR_ERR_GET;
    stream->position += 1;
    return byte;
  }
  uint8_t byte = 0;
  return FLR_Read(stream, &byte, 1) == 1 ? int32_t(byte) : FLR_ERR_GET;
}

TARVEX_API int flr_IsBuffered(Stream* stream) {
  return isStream(stream) && stream->buffer ? 1 : 0;
}

TARVEX_API int flr_BufferUnget(Stream* stream, uint32_t count) {
  if (!isStream(stream) || !stream->buffer) return -1;
  flr::StreamBuffer* b = stream->buffer;
  if (count > b->next) return -1;
  b->next -= count;
  b->position -= int32_t(count);
  return 0;
}

TARVEX_API int flr_BufferInfo(Stream* stream, uint32_t* heldBytes, int32_t* storagePosition) {
  if (!isStream(stream) || !stream->buffer) return -1;
  if (heldBytes) *heldBytes = held(stream->buffer);
  if (storagePosition) *storagePosition = rawSeek(stream, 0, FLR_SEEK_CUR);
  return 0;
}
